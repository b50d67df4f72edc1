/*
 * Pairs operation dialogs with the settings section names they go by and runs them modally. Asking
 * whether a section has a dialog and running it both go through Make, so the two answers cannot
 * drift apart.
 */
#include "dialogs/CorvelOperationDialogs.h"

#include <memory>

#include "dialogs/CorvelBeatDialogs.h"
#include "dialogs/CorvelCentrisolDialog.h"
#include "dialogs/CorvelLevelDialogs.h"
#include "dialogs/CorvelRateDialogs.h"
#include "dialogs/CorvelTimexDialogs.h"

namespace {
// The comparison is exact, case and spaces included; a name that matches nothing gives null. The
// caller owns the result.
std::unique_ptr<CorvelOperationDialog> Make(QWidget* owner, const std::u16string& section) {
  if (section == u"Adjust Gain") return std::make_unique<CAdjustGainDialog>(owner);
  if (section == u"Stereo To Mono") return std::make_unique<CStereoToMonoDialog>(owner);
  if (section == u"Time Compress") return std::make_unique<CBatchTimexDialog>(owner);
  if (section == u"Pitch Shift") return std::make_unique<CPitchChangeDialog>(owner);
  if (section == u"Bit Reduction") return std::make_unique<CBitReductionDialog>(owner);
  if (section == u"Spectramesh") return std::make_unique<CConvolveDialog>(owner);
  if (section == u"Sample Rate Convert") return std::make_unique<CBatchSampleRateConvertDialog>(owner);
  if (section == u"Centrisol") return std::make_unique<VoxExtractDialog>(owner, nullptr);
  if (section == u"Beat Analysis") return std::make_unique<CBeatAnalysisDialog>(owner);
  return nullptr;
}
}  // namespace

// Builds the whole dialog without an owner and destroys it at the end of the expression, so this
// needs a running QApplication.
bool CorvelHasSettingsDialog(const std::u16string& section) { return Make(nullptr, section) != nullptr; }

bool CorvelRunSettingsDialog(QWidget* owner, const std::u16string& section) {
  std::unique_ptr<CorvelOperationDialog> dialog = Make(owner, section);
  if (!dialog) return true;
  return dialog->Run() == QDialog::Accepted;
}
