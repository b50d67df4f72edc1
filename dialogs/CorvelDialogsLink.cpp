// The dialogs join the program at start-up (the executables link this library
// whole): the import of samples and the sample folder's batch operations ask
// through them, the memory folders their categories and pastes, the preset
// parts their pastes; the About command shows the program's own box and
// Update Library its lists.
#include "dialogs/CorvelDialogsLink.h"

#include "app/CorvelExplorerApp.h"
#include "app/CorvelMessageBox.h"
#include "browser/CorvelLibraryNodes.h"
#include "browser/bridges/CMemoryFolderUiBridges.h"
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "browser/bridges/CorvelPresetParts.h"
#include "dialogs/CAcquireDialog.h"
#include "dialogs/CAcquireRecordDialog.h"
#include "dialogs/TonegrabRegions.h"
#include "dialogs/CSampleImportDialog.h"
#include "dialogs/CorvelCentrisolDialog.h"
#include "dialogs/CorvelCategoryDialogs.h"
#include "dialogs/CorvelLibraryUpdateDialogs.h"
#include "dialogs/CorvelOperationDialogs.h"
#include "dialogs/CorvelPasteObjectsDialog.h"
#include "dialogs/CorvelSmallDialogs.h"
#include "dialogs/CorvelTemplateDialogs.h"
#include "dsp/CorvelDspCommand.h"
#include "resources/CorvelResources.h"
#include "views/base/CCorvelEditorView.h"

namespace {
bool RunImportDialog(QWidget* owner, ImportRows* rows, CorvelImportOptions* options) {
  CSampleImportDialog dialog(std::move(*rows), owner);
  rows->clear();
  if (dialog.exec() != QDialog::Accepted) return false;
  *rows = dialog.TakeResultRows();
  options->numbers.clear();
  options->texts.clear();
  for (const auto& [name, value] : dialog.Numbers()) options->numbers[name] = value;
  for (const auto& [name, text] : dialog.Texts()) options->texts[name] = text;
  return true;
}
}  // namespace

void CorvelInstallImportDialogs() {
  CorvelSetImportDialog(&RunImportDialog);
  CorvelSetAcquireDialog(CorvelRunAcquireDialog);
  CAcquireDialog::SetRecordRunner([](QWidget* owner, AcquisitionManager* manager) {
    CAcquireRecordDialog record(manager, owner);
    record.exec();
    return record.HasRecorded();
  });
  CAcquireDialog::SetTonegrabRunner([](QWidget* owner, AcquisitionManager* manager) {
    CAcquireDialog::TonegrabOutcome outcome;
    outcome.wholeRun = CorvelRunTonegrab(manager, owner, nullptr, &outcome.recorded);
    return outcome;
  });
  // What the processing reports while a dialog works (a dropped file that is
  // no audio) reaches the user in the program's box.
  CorvelDspSetMessageHandler([](int32_t, const std::u16string& text) {
    ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel});
  });
  CorvelSetSampleOperationDialog([](QWidget* owner, int id, CorvelDspVoxPreview* preview) {
    const std::u16string section = SampleCommandSection(id);
    if (preview && section == u"Centrisol") return CorvelRunCentrisolDialog(owner, preview);
    return CorvelRunSettingsDialog(owner, section);
  });
  CorvelSetCategoryDialog(CorvelRunCategoryDialog);
  CCorvelEditorView::SetTemplateDialogs(CorvelAskTemplateName, CorvelChooseTemplate);
  CorvelSetPasteDialog(CorvelRunPasteDialog);
  CorvelSetPartPasteRunner(CorvelRunPartPasteDialog);
  CCorvelExplorerApp::AboutBoxRunner() = CorvelRunAboutBox;
  CCorvelExplorerApp::LibraryUpdateRunner() = [](QWidget* owner) {
    return CorvelRunLibraryUpdate(owner, LibraryServices().index);
  };
}

namespace {
[[maybe_unused]] const bool gLinked = (CorvelInstallImportDialogs(), true);
}  // namespace
