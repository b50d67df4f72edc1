// The regions leave the acquire dialog as samples of the bank (temporary
// WAVE files in the recording folder, imported as one undoable "Import") or
// as audio files in a folder the user chooses. Neither changes the list.
#include <fstream>
#include <system_error>

#include "browser/CorvelTextUtil.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "dialogs/CAcquireDialog.h"
#include "dialogs/CAcquireSaveDialogs.h"
#include "dialogs/CorvelSmallDialogs.h"
#include "dsp/ImportBatch.h"
#include "host/hub/AcquisitionManager.h"
#include "platform/CorvelRecordingDirectory.h"
#include "resources/CorvelResources.h"

namespace {
constexpr CorvelTag kWaveTag = 0x57415645;  // "WAVE"
constexpr int32_t k24Bit = 3;
constexpr int kIdsOverwrite = 1205;
constexpr int kIdsRename = 1211;
constexpr int kIdsOverwriteAll = 1212;
constexpr int kExportTitle = 128;

// The length is checked first because a shorter name would make the start of the substr wrap
// around to a huge offset and throw.
bool EndsWithIgnoringCase(const std::u16string& name, const std::u16string& ending) {
  if (name.size() < ending.size()) return false;
  return QString::fromStdU16String(name.substr(name.size() - ending.size()))
             .compare(QString::fromStdU16String(ending), Qt::CaseInsensitive) == 0;
}
}  // namespace

// The one static path is created on the first call and handed out by reference, so a caller that
// assigns to it changes what the next export starts from.
std::filesystem::path& CAcquireDialog::LastExportFolder() {
  static std::filesystem::path folder;
  return folder;
}

// Works in two passes: the rows are first turned into write requests and import rows, then all
// files are written and imported together. Leaving early at any point keeps both unsaved flags as
// they were.
void CAcquireDialog::OnToSampler() {
  if (!bridge_ || !bridge_->EnsureNativeBankOnDisk()) return;
  CAcquireSaveDialog save(this, ItemCount());
  if (save.exec() != QDialog::Accepted) return;
  update();
  const std::filesystem::path folder = GetRecordingDirectory();

  std::vector<AcquisitionRegion> requests;
  ImportRows rows;
  for (int i = 0; i < ItemCount(); ++i) {
    AcquisitionListItem* row = Region(i);
    if (!row) continue;
    std::u16string path = (folder / std::filesystem::path(RegionFileName(row->GetName(), u".tmp"))).u16string();
    MakeUniqueFileName(path);
    // Taken at once, so that the next row's name cannot come out the same.
    std::ofstream(std::filesystem::path(path), std::ios::out | std::ios::trunc).close();
    requests.push_back({std::filesystem::path(path), row->Start(), row->End(), kWaveTag, k24Bit});
    // The import row is a copy named after its temporary file, so the region in the list keeps the
    // name the user sees.
    auto copy = std::make_unique<AcquisitionListItem>(*row);
    copy->SetName(path);
    rows.push_back(std::move(copy));
  }
  CorvelBridgeFrame* frame = bridge_->GetMainFrame();
  if (frame) frame->SetProgressText(QString::fromStdU16String(CorvelString(429)));
  if (!manager_->WriteRegions(requests)) {
    CorvelShowMessage(kMsgCannotImportRegions, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel});
    return;
  }
  CorvelImportOptions options;
  for (const auto& [name, value] : save.Numbers()) options.numbers[name] = value;
  for (const auto& [name, text] : save.Texts()) options.texts[name] = text;
  // The flags fall only once the import has succeeded; after a failure the regions still count as
  // unsaved.
  if (!bridge_->ImportRowsWithOptions(rows, options, selectImported_, putOnChannel_)) return;
  regionsUnsaved_ = false;
  recordingUnprocessed_ = false;
}

void CAcquireDialog::OnToFiles() {
  std::filesystem::path& last = LastExportFolder();
  if (last.empty()) {
    std::error_code ec;
    last = std::filesystem::current_path(ec);
  }
  const QString title = QString::fromStdU16String(
      CorvelFormatString(kExportTitle, {QString::number(ItemCount()).toStdU16String()}));
  CAcquisitionExportDialog browser(title, last, this);
  if (browser.DoModal() != 1) return;
  update();
  const ExportFileFormat format = CAcquisitionExportDialog::FormatOf(browser.FormatIndex());
  const std::u16string extension = format.extension;
  const std::filesystem::path folder = browser.Path();
  // last refers to the static path, so the folder is remembered even if the user cancels at a
  // later question.
  last = folder;

  std::vector<AcquisitionRegion> requests;
  // Declared outside the loop so that one "overwrite all" answer covers the remaining rows too.
  bool overwriteAll = false;
  for (int i = 0; i < ItemCount(); ++i) {
    AcquisitionListItem* row = Region(i);
    if (!row) continue;
    std::u16string name = RegionFileName(row->GetName(), extension);
    // Repeats until the row has a name that is free or may be overwritten. With the extension
    // ".wav", a taken "Kick.wav" renamed to "Snare" becomes "Snare.wav" and goes through the same
    // check again.
    for (;;) {
      const std::filesystem::path path = folder / std::filesystem::path(name);
      std::error_code ec;
      // This overload of exists does not throw; it returns false on an error, so a path that
      // cannot be queried is treated as free.
      const bool take = overwriteAll || !std::filesystem::exists(path, ec);
      if (!take) {
        const int answer =
            CorvelShowMessage(kMsgFileExists, CorvelSystemIcon::kQuestion,
                              {kIdsOverwrite, kIdsOverwriteAll, kIdsRename | kMsgBoxDefault, kIdsCancel | kMsgBoxCancel},
                              {name});
        if (answer == kIdsOverwriteAll) overwriteAll = true;
        if (answer == kIdsRename) {
          CRenameFileDialog rename(this);
          rename.name = name;
          // An empty name would be a hidden file of the extension alone: the question comes again.
          if (rename.Run() == QDialog::Accepted && !rename.name.empty())
            name = TypedFileName(rename.name, EndsWithIgnoringCase(rename.name, extension) ? u"" : extension);
          continue;
        }
        // Cancelling gives up the whole export, not just this row. No region has been written by
        // then, since the loop only collects requests.
        if (answer != kIdsOverwrite && answer != kIdsOverwriteAll) return;
      }
      requests.push_back({path, row->Start(), row->End(), format.type, format.bytesPerSample});
      break;
    }
  }
  // Writing starts only after every name is settled, and the flags are cleared only if it
  // succeeds.
  if (manager_->WriteRegions(requests)) {
    regionsUnsaved_ = false;
    recordingUnprocessed_ = false;
  }
}
