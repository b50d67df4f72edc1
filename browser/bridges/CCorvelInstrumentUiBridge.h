#pragma once
// The bridge of the sampler's memory. It opens, merges, saves and exports
// banks with their questions and dialogs, and carries the program's File,
// Edit and Options commands: undo and redo, the MIDI modes, the auditions and
// the Go to view commands.
#include <filesystem>
#include <string>
#include <vector>

#include "app/CorvelGoToCommands.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/MciPreview.h"

class CorvelInstrumentNode;
class CorvelNexus;

enum CorvelInstrumentCommand : int {
  kCmdNew = 32809,
  kCmdOpen = 32810,
  kCmdMerge = 32814,
  kCmdSave = 32811,
  kCmdSaveAs = 32812,
  kCmdExport = 32816,
  kCmdSaveTextListing = 32928,
  kCmdImportSamples = 32788,
  kCmdImportSelectedFiles = 32974,
  kCmdAcquireSamples = 32779,
  kCmdAcquireSelectedFile = 32975,
  kCmdMergeObject = 32830,
  kCmdAuditionSample = 32942,
  kCmdAuditionMemorySample = 32944,
  kCmdAuditionAudioFile = 32976,
  kCmdAuditionOnCurrentChannel = 32943,
  kCmdPlayFromStart = 32883,
  kCmdPlaySpace = 33305,
  kCmdStop = 32882,
  kCmdUndo = 57643,
  kCmdRedo = 57644,
  kCmdPreferences = 32803,
  kCmdMultiMode = 32948,
  kCmdPolyMode = 32949,
  kCmdOmniMode = 32950,
  kCmdStoreMultisetup = 32872,
  kCmdExportMultisetupBank = 32973,
  kCmdChannelPane = 53248,
};

// Write modes of a bank save.
enum CorvelSaveMode : int { kSaveModeOwn = 2, kSaveModeRom = 3, kSaveModeLegacy = 4, kSaveModeFloppy = 7 };
// The mode a Save As or Export name asks for: "k7b" 4, "b7k" 7 (any case), a
// ".reg" name whose stem is a braced GUID 3 (the ROM export), else 2.
int CorvelWriteModeOfPath(const std::filesystem::path& path);
// Whether the name's stem is a GUID in registry form, with braces.
bool CorvelIsBracedGuid(const std::u16string& text);
// The ROM export answers every ".reg" name whose stem is a braced GUID.
bool IsRomExportUnlocked(const std::filesystem::path& path);

class CCorvelInstrumentUiBridge : public CCorvelUiBridge {
 public:
  static constexpr int kSampleLimit = 32767;
  static constexpr int kDeleteLabel = 16385;

  CCorvelInstrumentUiBridge(CorvelInstrumentNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  ~CCorvelInstrumentUiBridge() override;
  const char* ClassName() const override { return "CCorvelInstrumentUiBridge"; }

  CorvelNexus* Hub() const;
  CorvelInstrumentNode* Instrument() const;

  bool QuerySaveChanges();
  bool OpenPath(const std::filesystem::path& path, bool merge);
  bool OpenNode(CorvelNode* node, bool merge);
  bool LoadBank(const std::filesystem::path& path, bool merge);
  void AfterLoad(bool ok, bool merge, bool addToRecent);
  bool Save();
  // type 4: Export, any other: Save As.
  bool SaveAs(const std::filesystem::path& current, int type);
  bool WriteBank(const std::filesystem::path& path, int mode);
  bool SaveRomImage(const std::filesystem::path& path);

  // Stops whatever sounds: the engine's audition or the file preview. True
  // when something was stopped.
  bool StopAnyAudition();
  bool AuditionSounds() const;
  MciPreview& Preview() { return preview_; }

  // The selection of the active view.
  std::vector<CCorvelUiBridge*> QuerySelection() const;

  // The handlers of the command table.
  void OnNew();
  void OnOpen(bool merge);
  void OnImportSamples();
  void OnSaveTextListing();
  void OnPreferences();
  void OnUndo(bool redo);
  void SetMidiMode(int mode);
  void OnGoToView(int kind);
  // The preset node Go to view shows, or null.
  CorvelNode* GoToTarget(int kind) const;
  void OnPlay();
  void OnAuditionMemorySample();
  void OnAuditionAudioFile();
  void OnAuditionOnCurrentChannel();
  // The caption of the undo or redo item.
  std::u16string UndoCaption(bool redo) const;
  bool CanUndo() const;
  bool CanRedo() const;
  int SampleCount() const;
  bool IsRomBank() const;
  QString ChannelPaneText() const;

 private:
  void BuildCommandTable();
  // A row whose handler comes later: it says so.
  void NotYetAvailable(const char16_t* what) const;
  void ExpandPresets();
  void WriteBankDirectory(const std::filesystem::path& chosenFile) const;

  MciPreview preview_;
};
