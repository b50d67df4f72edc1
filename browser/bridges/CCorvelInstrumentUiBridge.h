#pragma once
// The bridge of the sampler's memory. It opens, merges, saves and exports
// banks with their questions and dialogs, and carries the program's File,
// Edit and Options commands: undo and redo, the MIDI modes, the auditions and
// the Go to view commands.
#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CorvelGoToCommands.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/MciPreview.h"

class CorvelInstrumentNode;
class CorvelK7CdBankNode;
class CorvelNexus;
class QLocale;

// The listing's date line: the asctime form with a two-digit day of the month.
std::u16string CorvelListingDate(const std::tm& when);
struct ImportSettings;
struct CorvelImportOptions;
class ImportListItem;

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

// The page the multisetup view showed of the memory, kept as long as the memory's node.
struct MultisetupViewState {
  int channelTab = 0;
  int effectTab = 1;
  std::array<uint8_t, 64> categoryStepping{};
};

class CCorvelInstrumentUiBridge : public CCorvelUiBridge {
 public:
  MultisetupViewState multisetupViewState;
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
  // A bank on a legacy CD-ROM, read through its drive's raw device.
  bool LoadCdBank(CorvelK7CdBankNode* bank, bool merge);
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
  // The auditions and previews of a selection; each uses the first entry
  // only and does nothing when its node is not of the kind it needs.
  void AuditionBankSample(const std::vector<CCorvelUiBridge*>& selection);
  void PreviewBankPreset(const std::vector<CCorvelUiBridge*>& selection);
  void AuditionMemorySample(const std::vector<CCorvelUiBridge*>& selection);
  // A sample or preset of a bank on a legacy CD-ROM, read through its drive;
  // the bank's file stays open on the disc while the preview uses it.
  void AuditionK7CdSample(const std::vector<CCorvelUiBridge*>& selection);
  void PreviewK7CdPreset(const std::vector<CCorvelUiBridge*>& selection);
  // program: bank × 128 + program, on the engine's current MIDI channel.
  void SelectPresetOnCurrentChannel(int program);
  MciPreview& Preview() { return preview_; }

  // The selection of the active view.
  std::vector<CCorvelUiBridge*> QuerySelection() const;

  // What gets into the memory from outside: imports, acquisitions, drops
  // and merges of objects from bank files.
  void RegisterDropHandlers() override;
  bool ImportAudioFiles(const std::vector<std::u16string>& files, bool select, bool dialog);
  void AcquireSamples(const std::u16string& file, bool list);
  bool EnsureNativeBankOnDisk();
  // Loads the rows' files as samples with the import options (the dialog's
  // "Autoloop", "Normalize", "Build Preset", "Preset Name" ... values) as one
  // undoable import, then shows what it made; false when nothing was imported.
  bool ImportRowsWithOptions(std::vector<std::unique_ptr<ImportListItem>>& rows, const CorvelImportOptions& options, bool select, bool putOnChannel);
  void ShowImportedObjects(const ImportSettings& settings, bool select, bool putOnChannel);
  bool MergeBankObjects(const std::vector<CCorvelUiBridge*>& selection, bool keepNumber);
  bool MergeEntriesFromFile(const std::u16string& path, const std::vector<CCorvelUiBridge*>& group, bool keepNumber);
  // Objects of one legacy CD bank (the first entry's), as one undoable merge.
  bool MergeK7CdObjects(const std::vector<CCorvelUiBridge*>& selection, bool keepNumber);

  // The handlers of the command table.
  void OnNew();
  void OnOpen(bool merge);
  void OnImportSamples();
  void OnSaveTextListing();
  // The listing of the memory as the tree shows it, CRLF and UTF-8; false
  // (after message 188) when the file could not be written.
  bool WriteTextListing(const std::filesystem::path& path);
  std::string BuildTextListing(const std::tm& when, const QLocale& locale) const;

  // Multisetup store and bank export. number -1 takes the first free slot;
  // no name stores "New Multisetup".
  void OnStoreMultisetup();
  bool StoreMultisetup(int32_t number, const std::u16string* name);
  void OnExportMultisetupBank();
  // The presets the live channels play, each once, ascending.
  std::set<uint16_t> LiveMultisetupPresets() const;
  // "Bank Directory", or the user's company folder.
  static std::filesystem::path BankDirectoryFolder();
  // A folder kept as a string value of the settings (empty: the fallback),
  // and a folder stored there.
  static std::filesystem::path SettingsFolderValue(const char16_t* name, const std::u16string& fallback);
  static void WriteSettingsFolderValue(const char16_t* name, const std::filesystem::path& folder);
  void OnPreferences();
  void OnUndo(bool redo);
  void SetMidiMode(int mode);
  void OnGoToView(int kind);
  // The preset node Go to view shows, or null.
  CorvelNode* GoToTarget(int kind) const;
  void OnPlay();
  void OnAuditionSample();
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
