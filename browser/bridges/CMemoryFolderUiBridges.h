#pragma once
// The bridges of the memory's three folders (presets, samples, multisetups).
// The folder base carries the object commands the three share: New,
// Category, Duplicate, Cut, Copy, Paste and Delete. Each user command that
// changes the bank is one nested command, so one Undo takes all of it back.
// The bridges of the folder's objects pass what they do not handle up here,
// so Delete on a preset selected in the list runs here too.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/CorvelListColumns.h"
#include "commands/framework/Command.h"

class CCorvelData;
class CCorvelList;
class CorvelMemoryFolderNode;
class CorvelNexus;
class QWidget;

enum CorvelMemoryFolderCommand : int {
  kCmdNewObject = 32795,
  kCmdCategory = 32913,
  kCmdDuplicate = 32906,
  kCmdCut = 57635,
  kCmdCopy = 57634,
  kCmdPaste = 57637,
  kCmdDelete = 32789,
};

// A folder holds at most this many objects.
inline constexpr int kMemoryFolderLimit = 32767;
inline constexpr int kHintFolderObjectsChanged = 15;

// What the Category dialog is given and what it answers: the categories in
// use (sorted, no duplicates) and the text to start with; on OK the text.
using CorvelCategoryDialogRunner = std::function<bool(QWidget* owner, const std::set<std::u16string>& categories,
                                                      const std::u16string& start, std::u16string* text)>;
// Installed by the program's dialogs; without one the start text is taken as
// if the user had confirmed it.
void CorvelSetCategoryDialog(CorvelCategoryDialogRunner runner);

// What the Paste dialog works on, for a memory folder (preset and voice -1).
struct CorvelPasteRequest {
  CCorvelData* bank = nullptr;
  CorvelTag tag = 0;
  std::set<uint16_t> selection;
  int32_t preset = -1;
  int32_t voice = -1;
};
// On OK the target numbers, one per non-empty clipboard entry.
using CorvelPasteDialogRunner =
    std::function<bool(QWidget* owner, const CorvelPasteRequest& request, std::set<int32_t>* targets)>;
// Installed by the program's dialogs; without one the dialog's first choice
// is taken: at the start of the selection (or past the end of the bank's
// list without one), keeping the entries' spacing, moving what is in the way.
void CorvelSetPasteDialog(CorvelPasteDialogRunner runner);

// The targets of the non-empty entries of a clipboard list pasted from
// start: each keeps its distance from the first entry, or with closeGaps
// they follow one another.
std::set<int32_t> CorvelPasteTargets(const CCorvelList* clipboard, int32_t start, bool closeGaps);
// The clipboard's list of a folder tag, or null.
CCorvelList* CorvelClipboardListOfTag(CorvelTag tag);
// The non-empty entries of a list (0 for none).
int CorvelCountEntries(const CCorvelList* list);

class CMemoryFolderUiBridge : public CCorvelUiBridge {
 public:
  static constexpr int kLabelEditCategory = 16405;
  static constexpr int kLabelDuplicate = 16407;
  static constexpr int kLabelPaste = 16409;
  static constexpr int kLabelDelete = 16385;

  CMemoryFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);

  // The status text: the folder's name and its number of objects.
  std::u16string GetDescription() const override;
  // The rows of the folder's objects in ascending number, as its list view
  // shows them; the item pickers fill their lists with it after InsertColumns.
  virtual void FillObjectList(QTreeWidget* list);

  static int CompareNumbers(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareCategories(const CorvelNode* a, const CorvelNode* b, bool ascending);

  // The string id of the word for one of the folder's objects ("Preset").
  int objectWord = 0;

  CorvelTag FolderTag() const;
  CorvelNexus* Hub() const;
  CorvelMemoryFolderNode* Folder() const;
  int ObjectCount() const;

  // The handlers and their enable rules.
  void OnNew();
  void OnCategory();
  void OnDuplicate();
  void OnCopy();
  virtual void OnCut();
  virtual void OnDelete();
  void OnPaste();
  bool CanNew() const;
  bool CanCategory() const;
  bool CanDuplicate() const;
  bool CanCutCopy() const;
  bool CanPaste() const;
  bool CanDelete() const;

  // The start text of the Category dialog: the selection's common category.
  static std::u16string CommonCategory(const std::vector<CCorvelUiBridge*>& selection);
  // The non-empty categories of the folder's objects, sorted.
  std::set<std::u16string> CategoriesInUse() const;
  // Deletes the memory objects of the selection as one undo step.
  bool DeleteObjects(const std::vector<CCorvelUiBridge*>& selection);
  bool PasteObjects(const std::set<uint16_t>& selection);
  // Appends the renumbering that frees every number from the lowest to the
  // highest target, moving what is in the way upward in its order; the
  // highest number an object is moved to, -1 when none moves.
  int32_t MakeRoomForPaste(CommandList* commands, const CCorvelList* objects, const std::set<int32_t>& targets) const;

 protected:
  // The active view's selection, and whether it names objects of this folder
  // (not the folder itself).
  std::vector<CCorvelUiBridge*> Selection() const;
  bool IsValid(const std::vector<CCorvelUiBridge*>& selection) const;
  // The numbers of the selection's memory objects.
  static std::set<int32_t> NumbersOf(const std::vector<CCorvelUiBridge*>& selection);
  // Submits the commands as one step; false when there were none or Do failed.
  bool SubmitNested(int label, CommandList& commands);
  // Re-sorts the folder's children and tells the views its objects changed.
  void AfterObjectsChanged();
  // Shows the node in the frame and opens it in every tree.
  void ShowNewNode(CorvelNode* node);
};

class CMemoryPresetsUiBridge : public CMemoryFolderUiBridge {
 public:
  CMemoryPresetsUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  const char* ClassName() const override { return "CMemoryPresetsUiBridge"; }
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
  void RegisterDropHandlers() override;
};

class CMemoryMultisetupsUiBridge : public CMemoryFolderUiBridge {
 public:
  CMemoryMultisetupsUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  const char* ClassName() const override { return "CMemoryMultisetupsUiBridge"; }
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
  void RegisterDropHandlers() override;
};


// The drop handler of the memory's bridge for a dragged node kind, run for a
// folder: the folder shows the merge menu after a right-button drag.
void CorvelAddMergeDrop(CCorvelUiBridge* folder, int kind);
// The memory's own node dropped on a multisetup slot: the live mix is
// stored there (number -1: the first free one), with the default name.
void CorvelAddStoreMultisetupDrop(CCorvelUiBridge* target, int32_t number);

// The memory folders' and objects' bridge of a node kind, or null.
std::unique_ptr<CCorvelUiBridge> CreateMemoryUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                      CCorvelUiBridgeMap* map);
