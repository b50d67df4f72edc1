#pragma once
// The memory's samples folder: its columns and comparators, and what is
// particular to samples on top of the folder base: imports dropped on it, a
// Delete and a Cut that warn about samples presets still play, Delete Unused
// Samples and the export of the selected samples into a folder.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/bridges/CMemoryFolderUiBridges.h"

enum CorvelMemorySamplesCommand : int {
  kCmdDeleteUnusedSamples = 32845,
  kCmdExportSamples = 32907,
  kCmdExternalEdit = 32972,
};

// The operations the samples folder runs on every selected sample at once.
enum CorvelBatchCommand : int {
  kCmdBatchNormalize = 32876,
  kCmdBatchReverse = 32877,
  kCmdBatchSwapChannels = 32879,
  kCmdBatchAdjustGain = 32880,
  kCmdBatchDcFilter = 32881,
  kCmdBatchSampleRate = 32898,
  kCmdBatchTimex = 32899,
  kCmdBatchPitchShift = 32900,
  kCmdBatchBitReduction = 32901,
  kCmdBatchToMono = 32903,
  kCmdBatchToStereo = 32904,
  kCmdBatchBeatAnalysis = 32987,
  kCmdBatchSpectramesh = 33304,
  kCmdBatchCentrisol = 33307,
};
inline constexpr int kHintBatchProcessed = 8;

class Command;
class CCorvelEditSample;
class CorvelDspVoxPreview;

// The settings section of an operation with a dialog; empty for the others.
std::u16string SampleCommandSection(int id);
// Runs the operation's dialog, which stores its values under its section;
// false: cancelled. Centrisol's gets a live preview of a single sample (or
// null). Installed by the program's dialogs; without one the stored values
// (or their defaults) are taken.
using CorvelSampleOperationDialogRunner = std::function<bool(QWidget* owner, int id, CorvelDspVoxPreview* preview)>;
void CorvelSetSampleOperationDialog(CorvelSampleOperationDialogRunner runner);
// Runs the installed dialog; true (the stored values taken) without one.
bool CorvelRunSampleOperationDialog(QWidget* owner, int id, CorvelDspVoxPreview* preview);

// The folder and file kind a sample export writes: 0 Wave 24-bit, 1 AIFF
// 24-bit, 2 Wave 16-bit, 3 AIFF 16-bit. False: cancelled.
using CorvelSampleExportDialogRunner = std::function<bool(QWidget* owner, const std::u16string& title,
                                                          const std::filesystem::path& start,
                                                          std::filesystem::path* folder, int* format)>;
// Installed by the program's dialogs; without one the folder is asked with
// the plain folder dialog and the samples are written as 24-bit Wave files.
void CorvelSetSampleExportDialog(CorvelSampleExportDialogRunner runner);

// Columns of a list of names in a message: the count by 12, rounded, at
// least 1 and at most most (0: no limit).
int CorvelMessageListColumns(int count, int most);

class CMemorySamplesUiBridge : public CMemoryFolderUiBridge {
 public:
  CMemorySamplesUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  const char* ClassName() const override { return "CMemorySamplesUiBridge"; }
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;

  static int CompareSizes(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareChannels(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareRates(const CorvelNode* a, const CorvelNode* b, bool ascending);

  // Delete and Cut ask for each selected sample a preset still plays.
  void OnDelete() override;
  void OnCut() override;
  // The selection without the samples the user keeps; all of it when nothing is in use.
  std::vector<CCorvelUiBridge*> ConfirmDelete(const std::vector<CCorvelUiBridge*>& selection) const;
  void OnDeleteUnused();
  bool CanExport() const;
  // Writes each selected sample into the chosen folder; the number written.
  int OnExport();
  void OnExternalEdit();
  void RegisterDropHandlers() override;

  // The batch: the operation's settings asked once, then one processing
  // command per selected sample, all of them one undo step.
  bool RunSampleCommand(int id);
  bool CanRunSampleCommand() const;
  bool CanRunSampleCommand(int id) const;
  bool AskSampleCommandSettings(int id);
  // The processing command of one sample's edit copy, or null.
  Command* CreateBatchCommand(int id, CCorvelEditSample& copy) const;
  static int GetSampleCommandLabel(int id);
};
