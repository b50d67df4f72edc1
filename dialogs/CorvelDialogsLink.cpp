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
#include "dialogs/CAcquireSaveDialogs.h"
#include "dialogs/CCreateVoicesFromNotesDialog.h"
#include "dialogs/CTonegrabDialog.h"
#include "dialogs/CFloatingKeyboardDialog.h"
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
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/SampleEditorDialogs.h"
#include "dialogs/CorvelBeatDialogs.h"
#include "dialogs/CorvelCrossfadeDialogs.h"
#include "dialogs/CorvelLevelDialogs.h"
#include "dialogs/CorvelRateDialogs.h"
#include "views/multisetup/MultisetupCategoryChooser.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"
#include "dialogs/CorvelTimexDialogs.h"

namespace {
// Shows the import dialog on the caller's rows and reports whether OK was pressed. The rows are
// moved in, not copied, so after Cancel the caller's list stays empty while its options are
// untouched.
bool RunImportDialog(QWidget* owner, ImportRows* rows, CorvelImportOptions* options) {
  CSampleImportDialog dialog(std::move(*rows), owner);
  // A moved-from list is in no defined state; clearing it makes sure the caller finds an empty one
  // on Cancel.
  rows->clear();
  if (dialog.exec() != QDialog::Accepted) return false;
  *rows = dialog.TakeResultRows();
  // Emptied first, so that a name left from an earlier import and not reported by this dialog does
  // not linger beside the new values.
  options->numbers.clear();
  options->texts.clear();
  for (const auto& [name, value] : dialog.Numbers()) options->numbers[name] = value;
  for (const auto& [name, text] : dialog.Texts()) options->texts[name] = text;
  return true;
}
}  // namespace

// Undoes just the two runners set in CorvelInstallImportDialogs. It has to run after that
// function, since a later installation would put both back.
void CorvelWithdrawRecorders() {
  CAcquireDialog::SetRecordRunner(nullptr);
  CAcquireDialog::SetTonegrabRunner(nullptr);
}

// Fills the hooks through which other parts of the program reach the dialogs. It runs while static
// objects are still being set up, before a QApplication exists, so it may only store functions: a
// widget made here directly would abort the program. The lambdas capture nothing for that reason
// and build their dialogs when called.
void CorvelInstallImportDialogs() {
  CorvelSetImportDialog(&RunImportDialog);
  CorvelSetAcquireDialog(CorvelRunAcquireDialog);
  // The answer is whether something was recorded, not how the dialog was closed, so the result of
  // exec is dropped.
  CAcquireDialog::SetRecordRunner([](QWidget* owner, AcquisitionManager* manager) {
    CAcquireRecordDialog record(manager, owner);
    record.exec();
    return record.HasRecorded();
  });
  // Two results travel separately: the return value tells of the whole run, and the recorded part
  // is filled in through the pointer.
  CAcquireDialog::SetTonegrabRunner([](QWidget* owner, AcquisitionManager* manager) {
    CAcquireDialog::TonegrabOutcome outcome;
    outcome.wholeRun = CorvelRunTonegrab(manager, owner, nullptr, &outcome.recorded);
    return outcome;
  });
  // What the processing reports while a dialog works (a dropped file that is
  // no audio) reaches the user in the program's box.
  CorvelDspSetMessageHandler([](int32_t, const std::u16string& text) {
    // The single button carries both the default and the cancel flag, so either way of dismissing
    // the box gives the same answer.
    ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel});
  });
  // The command number is turned into a section name first. Centrisol gets its own dialog only
  // when there is a preview to play; without one it takes the general settings dialog like the
  // other sections.
  CorvelSetSampleOperationDialog([](QWidget* owner, int id, CorvelDspVoxPreview* preview) {
    const std::u16string section = SampleCommandSection(id);
    if (preview && section == u"Centrisol") return CorvelRunCentrisolDialog(owner, preview);
    return CorvelRunSettingsDialog(owner, section);
  });
  CorvelSetCategoryDialog(CorvelRunCategoryDialog);
  // Export of memory samples: the folder and the file format in one dialog.
  CorvelSetSampleExportDialog([](QWidget* owner, const std::u16string& title, const std::filesystem::path& start,
                                 std::filesystem::path* folder, int* format) {
    CAcquisitionExportDialog d(QString::fromStdU16String(title), start, owner);
    // DoModal answers 1 for OK here; folder and format are written only then.
    if (d.DoModal() != 1) return false;
    *folder = d.Path();
    *format = d.FormatIndex();
    return true;
  });
  // The sample editor's Fade, Loop Processing and Paste.
  CorvelSetSampleEditorDialog([](QWidget* owner, const SampleEditorDialogRequest& r, SampleEditorDialogValues* out) {
    // Each branch runs one dialog and packs its values into out->v by position, so the order of
    // the slots is a contract with the code that builds the command. Cancel returns false before
    // out is written. A command that matches no branch reaches the final return with out as the
    // caller filled it.
    if (r.command == CCorvelSampleView::kCmdFade) {
      CFadeDialog d(owner);
      if (d.exec() != QDialog::Accepted) return false;
      // Params reads the process-wide fade settings, which the dialog's accept has just stored.
      out->v = {d.Params().startDb, d.Params().endDb, d.Params().shape, 0, 0, 0};
    } else if (r.command == CCorvelSampleView::kCmdLoopProcessing && r.edit) {
      CLoopDialog d(owner, *r.edit, r.loopIndex);
      if (d.exec() != QDialog::Accepted) return false;
      const CorvelLoopProcessParams p = d.Params();
      // The flags become 1 or 0. The fourth slot is 1 for linear, the reverse of the stored
      // crossfade type, where linear is 0.
      out->v = {p.compress, p.truncate, p.crossfadeLength, p.linear, 0, 0};
    } else if (r.command == CCorvelSampleView::kCmdSampleRate && r.edit) {
      CSampleRateConvertDialog d(owner, *r.edit, r.loopIndex);
      if (d.exec() != QDialog::Accepted) return false;
      out->v = {d.newRate, 0, 0, 0, 0, 0};
    } else if (r.command == CCorvelSampleView::kCmdPaste && r.edit) {
      CPasteDialog d(owner, *r.edit, r.clipboard);
      if (d.exec() != QDialog::Accepted) return false;
      // Only the length is passed on; mode, mix and crossfade type stay in the process-wide paste
      // settings.
      out->v = {d.CrossfadeLength(), 0, 0, 0, 0, 0};
    } else if (r.command == CCorvelSampleView::kCmdAdjustGain) {
      CAdjustGainDialog d(owner);  // stores its values under its section on OK
      // Set before exec, because the dialog reads both while it opens. The request has no fields
      // of its own for them: bar carries the stereo flag and selectionText the headroom label.
      d.stereo = r.bar;
      d.headroom = r.selectionText;
      return d.exec() == QDialog::Accepted;
    } else if (r.command == CCorvelSampleView::kCmdToMono) {
      CStereoToMonoDialog d(owner);
      if (d.Run() != QDialog::Accepted) return false;
      // Only the first slot is written, as the raw percentage 0 to 100; the other slots keep what
      // the caller put there.
      out->v[0] = d.mix;
    } else if (r.command == CCorvelSampleView::kCmdSpectramesh) {
      CConvolveDialog d(owner);
      if (d.Run() != QDialog::Accepted) return false;
      out->v[0] = d.intensity;
    } else if (r.command == CCorvelSampleView::kCmdTimeCompress) {
      TimexDialog d(owner, r.seconds);  // stores its values under its section on OK
      return d.exec() == QDialog::Accepted;
    } else if (r.command == CCorvelSampleView::kCmdExportTempoMap) {
      CTempoMapDialog d(owner, QString::fromStdU16String(r.proposed.u16string()), QStringLiteral("MIDI Files|*.mid||"));
      d.selectionText = r.selectionText;
      // OK without a file counts as Cancel, which also keeps front() below from being called on an
      // empty list.
      const bool ok = d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty();
      if (!ok) return false;
      out->v[0] = d.repeatCount;
      out->path = std::filesystem::path(d.selectedFiles().front().toStdU16String());
    } else if (r.command == CCorvelSampleView::kCmdBeatParameters) {
      CBeatParametersDialog d(owner, r.bar, r.beat);
      // Here out->v is input as well: three pairs of a change flag and its value, which seed the
      // dialog and are replaced in the same order on OK.
      d.beatsPerBarChanges = out->v[0];
      d.beatsPerBar = out->v[1];
      d.barNumberingChanges = out->v[2];
      d.barNumber = out->v[3];
      d.tempoGranularityChanges = out->v[4];
      d.tempoGranularity = out->v[5];
      if (d.exec() != QDialog::Accepted) return false;
      out->v = {d.beatsPerBarChanges, d.beatsPerBar, d.barNumberingChanges, d.barNumber, d.tempoGranularityChanges,
                d.tempoGranularity};
    }
    return true;
  });
  CCorvelEditorView::SetTemplateDialogs(CorvelAskTemplateName, CorvelChooseTemplate);
  CorvelSetMultisetupCategoryChooser(
      [](QWidget* owner, const std::set<std::u16string>& categories, std::u16string* choice) {
        CCategoryFilterDialog dialog(owner);
        // The dialog borrows the caller's set through a pointer; both live until exec has
        // returned.
        dialog.categories = &categories;
        dialog.category = *choice;
        if (dialog.exec() != QDialog::Accepted) return false;
        *choice = dialog.category;
        return true;
      });
  CCorvelVoiceZonesView::SetExplodeDialog([](QWidget* owner, int noteCount, VoiceZoneExplodeChoice* choice) {
    CCreateVoicesFromNotesDialog dialog(owner, noteCount);
    // Only path and tempo are preset from the caller's choice. On OK all five values are replaced
    // by position, so their order must match the fields of VoiceZoneExplodeChoice.
    dialog.midiFilePath = choice->path;
    dialog.tempo = choice->tempo;
    if (dialog.exec() != QDialog::Accepted) return false;
    *choice = {dialog.startKey, dialog.placement, dialog.exportMidiFile, dialog.midiFilePath, dialog.tempo};
    return true;
  });
  CorvelSetPasteDialog(CorvelRunPasteDialog);
  CorvelSetPartPasteRunner(CorvelRunPartPasteDialog);
  CCorvelExplorerApp::AboutBoxRunner() = CorvelRunAboutBox;
  // Hands back the window itself instead of running it, so it is made on the heap and outlives
  // this call.
  CCorvelExplorerApp::FloatingKeyboardFactory() = [](QWidget* owner, CorvelNexus* hub) -> QWidget* {
    return new CFloatingKeyboardDialog(owner, hub);
  };
  CCorvelExplorerApp::LibraryUpdateRunner() = [](QWidget* owner) {
    // The index is looked up at each run, not when the hook is set at start-up.
    return CorvelRunLibraryUpdate(owner, LibraryServices().index);
  };
}

namespace {
// The comma expression calls the installer for its effect and yields true. The order of such
// initialisers between source files is not fixed, so every hook set there must be usable before
// other files' static objects exist.
[[maybe_unused]] const bool gLinked = (CorvelInstallImportDialogs(), true);
}  // namespace
