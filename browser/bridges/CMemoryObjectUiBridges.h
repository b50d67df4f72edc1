#pragma once
// The bridges of the memory's single presets, samples and multisetups: their
// list rows and tree texts, in-place editing of the ID, bank:program and
// category, renaming, and each kind's own commands (Select on Current
// Channel and Export of a preset, Export and audition of a sample, Load of a
// multisetup). Every change of the bank runs as an undoable command; the
// exports write files and leave the bank as it is.
//
// As the framework reads them, GetDisplayName is the node's text in the tree
// and GetDescription the text the frame's status bar shows.
#include <cstdint>
#include <filesystem>
#include <string>

#include "browser/CorvelSampleFiles.h"
#include "browser/bridges/CCorvelUiBridge.h"

class CCorvelSample;
class CorvelMemoryObjectNode;
class CorvelNexus;

enum CorvelMemoryObjectCommand : int {
  kCmdSelectOnCurrentChannel = 32790,
  kCmdExportPreset = 32908,
  kCmdExportSample = 32907,
  kCmdAuditionSampleSpace = 33305,
  kCmdLoadMultisetup = 32920,
};

// The object-number display mode of the tree texts: 0 names only, 1 the
// object numbers, 2 presets by bank and program. The application's setting;
// without an application, the stored setting.
int CorvelObjectNumberMode();

// Reads "bank:program" as the edit gives it (an integer, any one character,
// an integer); false unless the bank is 0 to 255 and the program 0 to 127.
bool CorvelParseBankProgram(const std::u16string& text, int32_t* number);

class CMemoryObjectUiBridge : public CCorvelUiBridge {
 public:
  static constexpr int kMsgBadBankProgram = 137;
  static constexpr int kMsgIdTaken = 139;

  CMemoryObjectUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);

  // "P%0*d", "S%0*d" or "M%0*d" at the folder's width.
  virtual std::u16string FormatObjectId(int number) const = 0;

  bool Rename(const std::u16string& text) override;
  // A sample's and a multisetup's edits: the ID (column 1) and the category
  // (column 2); a preset has its own.
  bool CanEditColumn(int column) const override { return column == 1 || column == 2; }
  std::u16string GetAllowedCharacters(int column) const override;
  int GetMaxTextLength(int column) const override;
  bool CommitColumnEdit(int column, const std::u16string& text) override;
  void InitColumnEdit(int column, QLineEdit* edit) override;
  std::u16string GetDisplayName() const override;
  std::u16string GetDescription() const override;

  // Moves the object to another number, asking when that one is taken or
  // not valid. The node and this bridge are made anew on success: the
  // caller must not use them afterwards.
  bool Renumber(int64_t number);
  // Digits of the zero-padded IDs: 3, one more for each decade of the
  // folder's highest number above 999.
  int GetIdDigits() const;

  CorvelMemoryObjectNode* Object() const;
  CorvelNexus* Hub() const { return hub_; }

 protected:
  std::u16string FormatId(const char16_t* prefix, int number) const;
  // The category edit shared by the kinds.
  bool ApplyCategory(const std::u16string& text);

 private:
  CorvelNexus* hub_ = nullptr;
};

class CMemoryPresetUiBridge : public CMemoryObjectUiBridge {
 public:
  // The preset globals view's own record, kept while the preset is shown elsewhere.
  struct GlobalsViewState {
    int32_t values[4] = {0, 0, 0, 0};
    int32_t mode = 1;
    int32_t pages[3] = {1, 1, 1};
    bool closed[3] = {false, false, false};
    bool open[3] = {true, true, true};
    int32_t scroll[3] = {0, 0, 0};
  };

  CMemoryPresetUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  const char* ClassName() const override { return "CMemoryPresetUiBridge"; }
  std::u16string FormatObjectId(int number) const override { return FormatId(u"P", number); }
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
  bool CanEditColumn(int column) const override { return column > 0; }
  std::u16string GetAllowedCharacters(int column) const override;
  int GetMaxTextLength(int column) const override;
  bool CommitColumnEdit(int column, const std::u16string& text) override;
  std::u16string GetDisplayName() const override;

  void OnSelectOnCurrentChannel();
  // Asks for a file and writes a bank holding this preset (and what it
  // needs); false when nothing was written.
  bool OnExport();

  GlobalsViewState viewState;
};

class CMemorySampleUiBridge : public CMemoryObjectUiBridge {
 public:
  // The sample editor's display, restored when the sample is shown again.
  struct PanelState {
    int32_t origin[3] = {0, 0, 0};
    int32_t selectionStart = -1;
    int32_t selectionEnd = -1;
    int32_t cursor = -1;
    bool showLoop = true;
    bool showMarkers = true;
    bool snap = false;
    int32_t scroll = 0;
    float zoom = 1.0f / 512;
    float gain = 0.75f;
    int32_t grid = 3;
    bool flags[6] = {true, true, false, true, false, false};
    int32_t markerMode = 0;
    bool beats = false;
    bool loopPlay = false;
  };

  CMemorySampleUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  const char* ClassName() const override { return "CMemorySampleUiBridge"; }
  std::u16string FormatObjectId(int number) const override { return FormatId(u"S", number); }
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
  // The tree text, cut to 22 characters and "..." past 24, with the size,
  // rate and bits of the sample.
  std::u16string GetDescription() const override;

  bool CanExport() const;
  // The editor's display of a sample with beat markers.
  void ShowBeats();
  // Asks for a WAV or AIFF file and writes the sample into it; false when
  // nothing was written.
  bool OnExport();

  PanelState panelState;
};

class CMemoryMultisetupUiBridge : public CMemoryObjectUiBridge {
 public:
  CMemoryMultisetupUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  const char* ClassName() const override { return "CMemoryMultisetupUiBridge"; }
  std::u16string FormatObjectId(int number) const override { return FormatId(u"M", number); }
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
  void RegisterDropHandlers() override;
  bool OnLoad();
};

// The file name an object is exported under: its name and the extension,
// every character a file name may not hold made "-".
std::u16string CorvelExportFileName(const std::u16string& name, const char16_t* extension);
