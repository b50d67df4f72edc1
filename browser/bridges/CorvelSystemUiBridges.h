#pragma once
// The bridges of the file-system nodes: the Desktop, Computer, drives,
// folders, bank files and audio files, and the folders and objects of a bank
// file's contents. They give the lists their columns, texts and orders, run
// Explore, Properties, New Folder, Delete and Rename on the items, open bank
// files in the memory and take drops into folders.
#include <QByteArray>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CorvelMessages.h"
#include "browser/bridges/CCorvelUiBridge.h"

class CorvelSystemNode;

enum CorvelSystemCommand : int {
  kCmdExplore = 32785,
  kCmdSystemRename = 32786,
  kCmdSystemDelete = 32789,
  kCmdProperties = 32794,
  kCmdDropCopy = 32797,
};

// The bridge of a file-system node kind, or null for other kinds.
std::unique_ptr<CCorvelUiBridge> CreateSystemBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                    CCorvelUiBridgeMap* map, const char* className);

// Whether the kind is one of a bank file's three folders.
bool IsSystemBankFolderKind(int kind);

// How Explore shows a folder and how Properties shows an item; without one
// installed the desktop's file manager opens the folder's file URL and the
// program's own properties window shows the item.
using CorvelExploreHandler = std::function<void(const std::filesystem::path& folder)>;
void CorvelSetExploreHandler(CorvelExploreHandler handler);
using CorvelPropertiesHandler = std::function<void(QWidget* owner, const std::filesystem::path& item)>;
void CorvelSetPropertiesHandler(CorvelPropertiesHandler handler);
// The program's own properties window of an item (name, type, location,
// size, modified; a bank's pool files), not yet shown; the caller owns it.
QWidget* CorvelCreatePropertiesWindow(QWidget* owner, const std::filesystem::path& item);

// What every file-system item shares: its columns and row texts, the shell
// commands of its menus, and a rename on disk.
class CorvelMountWatch;

class CCorvelSystemUiBridge : public CCorvelKindUiBridge {
 public:
  CCorvelSystemUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map, const char* className);

  // Renames the item in its folder; a name that would leave the folder or
  // replace another item is refused. A bank takes its pool files along.
  bool Rename(const std::u16string& text) override;
  bool CanEditColumn(int column) const override;
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;

  void Explore();
  void Properties();
  // Whether Explore and Properties may show the item.
  virtual bool ShellCommandsAllowed() const { return true; }
  // Makes "New Folder" (or the first free "New Folder (n)") in the item and
  // asks the focused browser view to edit its name; the new node, or null.
  CorvelNode* NewFolder();
  // Sends the active view's selected items (a bank with its own pool files) to the trash.
  void Delete();
  bool CanDelete() const;

  CorvelSystemNode* SystemNode() const;
  // Whether the node is the file the memory's bank was read from or saved to.
  static bool IsMemoryBankFile(const CorvelNode* node);
  std::filesystem::path FsPath() const;
  // The handle the browser views find the bridge by in posted messages.
  quintptr Handle() const { return handle_.Value(); }

  static int CompareByName(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareBySize(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareByType(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareByModified(const CorvelNode* a, const CorvelNode* b, bool ascending);

 protected:
  // Re-reads the node and its populated children.
  void Reread();

 private:
  CorvelObjectHandle handle_{static_cast<CCorvelUiBridge*>(this)};
};

class CCorvelDesktopUiBridge : public CCorvelSystemUiBridge {
 public:
  using CCorvelSystemUiBridge::CCorvelSystemUiBridge;
};

// Computer: its list shows the drives with their sizes; a medium inserted or
// ejected adds or takes away its drive at once.
class CCorvelMyComputerUiBridge : public CCorvelSystemUiBridge {
 public:
  CCorvelMyComputerUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map, const char* className);
  ~CCorvelMyComputerUiBridge() override;
  // The mounts changed: the drives follow, and the views hear of it.
  void OnMountsChanged();
  const CorvelMountWatch* MountWatch() const { return watch_.get(); }
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
  static int CompareByTotalSpace(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareByFreeSpace(const CorvelNode* a, const CorvelNode* b, bool ascending);

 private:
  std::unique_ptr<CorvelMountWatch> watch_;
};

class CCorvelSystemDriveUiBridge : public CCorvelSystemUiBridge {
 public:
  CCorvelSystemDriveUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                             const char* className);
  // A drive that holds an older sampler's volume is not asked about its disk.
  bool HoldsLegacyVolume() const;
  bool ShellCommandsAllowed() const override;
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
  std::u16string GetDescription() const override;
};

// A folder: what is dropped on it is copied, moved or written there as new banks.
class CCorvelSystemFolderUiBridge : public CCorvelSystemUiBridge {
 public:
  using CCorvelSystemUiBridge::CCorvelSystemUiBridge;
  std::u16string GetDescription() const override;
  void RegisterDropHandlers() override;

  // The drops; each gives the drop effect (0 nothing, 1 copied, 2 moved).
  // A moved bank's node goes, and its entry of dragged is cleared.
  int OnDropBankFiles(std::vector<CCorvelUiBridge*>& dragged, int command);
  int OnDropFiles(const std::vector<std::u16string>& paths, int command);
  int OnDropBankObjects(const std::vector<CCorvelUiBridge*>& dragged);
  int OnDropK7CdBanks(const std::vector<CCorvelUiBridge*>& dragged);
  int OnDropK7CdObjects(const std::vector<CCorvelUiBridge*>& dragged);
  // A free path in the folder for a file made of a bank or an object: its
  // name with its type's extension, made legal, then "Copy of ..." while the
  // name is taken.
  std::filesystem::path MakeTargetPath(const std::u16string& name, uint32_t type) const;
};

// A bank file: Load and Merge open it in the memory through the memory's bridge.
class CCorvelSystemBankFileUiBridge : public CCorvelSystemUiBridge {
 public:
  static constexpr int kCmdLoad = 32926;
  static constexpr int kCmdMerge = 32927;
  CCorvelSystemBankFileUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                const char* className);
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
  std::u16string GetDescription() const override;
};

// An audio file: dragged out, other programs get the file itself.
class CCorvelSystemAudioFileUiBridge : public CCorvelSystemUiBridge {
 public:
  CCorvelSystemAudioFileUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                 const char* className);
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
  std::u16string GetDescription() const override;
  void OfferDragData(QMimeData* data) override;
  bool RenderFileContents(QByteArray* out) override;
};

// --- a bank file's contents -------------------------------------------------------------

// The presets, samples and multisetups folders of a bank file: named by
// their kind, listing the objects of the file's table of contents.
class CCorvelSystemBankFolderUiBridge : public CCorvelKindUiBridge {
 public:
  CCorvelSystemBankFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                  const char* className);
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
  std::u16string GetDescription() const override;
  static int CompareByNumber(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareBySize(const CorvelNode* a, const CorvelNode* b, bool ascending);
};
class CCorvelSystemBankPresetsUiBridge : public CCorvelSystemBankFolderUiBridge {
 public:
  using CCorvelSystemBankFolderUiBridge::CCorvelSystemBankFolderUiBridge;
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
};
class CCorvelSystemBankSamplesUiBridge : public CCorvelSystemBankFolderUiBridge {
 public:
  using CCorvelSystemBankFolderUiBridge::CCorvelSystemBankFolderUiBridge;
  int InsertColumns(QTreeWidget* list) override;
};
class CCorvelSystemBankMultisetupsUiBridge : public CCorvelSystemBankFolderUiBridge {
 public:
  using CCorvelSystemBankFolderUiBridge::CCorvelSystemBankFolderUiBridge;
};

// An object of a bank file: its number and size, from the table of contents.
class CCorvelSystemBankObjectUiBridge : public CCorvelKindUiBridge {
 public:
  CCorvelSystemBankObjectUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                  const char* className, int sizeUnit);
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
  std::u16string GetDescription() const override;
  int SizeUnit() const { return sizeUnit_; }

 private:
  int sizeUnit_;
};
class CCorvelSystemBankPresetUiBridge : public CCorvelSystemBankObjectUiBridge {
 public:
  CCorvelSystemBankPresetUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                  const char* className);
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
};
class CCorvelSystemBankSampleUiBridge : public CCorvelSystemBankObjectUiBridge {
 public:
  CCorvelSystemBankSampleUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                  const char* className);
  void UpdateIcons() override;
};
class CCorvelSystemBankMultisetupUiBridge : public CCorvelSystemBankObjectUiBridge {
 public:
  CCorvelSystemBankMultisetupUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                      const char* className);
};
