#include "commands/K7ImportCommands.h"

#include <system_error>
#include <utility>

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelProgressClient.h"
#include "samples/CorvelMp3Reader.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"
#include "samples/CvSampleStreamManager.h"

namespace {

CorvelProgressClient* ProgressOf(K7EngineLink* link) { return link ? link->Progress() : nullptr; }

CCorvelData* BankOf(K7EngineLink* link) {
  CCorvelDataManager* manager = link ? link->DataManager() : nullptr;
  return manager ? manager->GetBank() : nullptr;
}

}  // namespace

std::u16string_view K7PathExtension(std::u16string_view path) {
  const size_t sep = path.find_last_of(u"\\:/");
  const size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string_view::npos || (sep != std::u16string_view::npos && dot < sep)) return {};
  return path.substr(dot);
}

bool K7SameNoCase(std::u16string_view a, std::u16string_view b) {
  auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (low(a[i]) != low(b[i])) return false;
  return true;
}

// --- pre-load -----------------------------------------------------------------

K7LibPreLoadAudioCommand::K7LibPreLoadAudioCommand(CorvelNexus* hub, int32_t fileCount)
    : K7LibCommand(hub), fileCount_(fileCount) {}

K7LibPreLoadAudioCommand::~K7LibPreLoadAudioCommand() {
  // A batch torn down half way still gives the bank back.
  Release();
}

bool K7LibPreLoadAudioCommand::Hold() {
  K7EngineLink* link = Link();
  if (holding_ || !link) return true;
  engineHeld_ = link->HasEngine();
  if (engineHeld_ && !link->BeginQuiesce(true)) {
    engineHeld_ = false;
    return false;
  }
  holding_ = true;
  CCorvelDataManager* manager = link->DataManager();
  if (CCvSampleStreamManager* streams = manager ? manager->GetStreamManager() : nullptr) {
    streams->StopStreaming();
    streams->AllocBuffers(0);
  }
  return true;
}

void K7LibPreLoadAudioCommand::Release() {
  K7EngineLink* link = Link();
  if (!holding_ || !link) return;
  holding_ = false;
  if (CCorvelDataManager* manager = link->DataManager(); manager && manager->GetStreamManager())
    manager->UpdateStreamBuffers();
  if (engineHeld_) link->EndQuiesce();
  engineHeld_ = false;
}

bool K7LibPreLoadAudioCommand::Do() {
  if (CorvelProgressClient* progress = ProgressOf(Link())) progress->Begin(fileCount_, false);
  return Hold();
}

bool K7LibPreLoadAudioCommand::Undo() {
  Release();
  return true;
}

// --- load ---------------------------------------------------------------------

K7LibLoadAudioCommand::K7LibLoadAudioCommand(CorvelNexus* hub, std::u16string path, std::u16string name,
                                             uint16_t slot, const K7PostImportSettings& settings)
    : K7LibCommand(hub), path_(std::move(path)), name_(std::move(name)), slot_(slot), settings_(settings) {}

K7LibLoadAudioCommand::K7LibLoadAudioCommand(CorvelNexus* hub, std::u16string path, std::u16string name,
                                             uint16_t slot)
    : K7LibLoadAudioCommand(hub, std::move(path), std::move(name), slot, K7PostImportSettings{hub}) {}

K7LibLoadAudioCommand::~K7LibLoadAudioCommand() {
  if (!IsTemporaryPath(path_)) return;
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(path_), ec);
}

bool K7LibLoadAudioCommand::IsTemporaryPath(std::u16string_view path) { return K7PathExtension(path) == u".tmp"; }

int32_t K7LibLoadAudioCommand::Import(CCorvelDataManager* manager) {
  const std::filesystem::path path(path_);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return kImportMissingFile;
  const std::u16string_view extension = K7PathExtension(path_);
  if (K7SameNoCase(extension, u".mp3")) {
    CCorvelAMSPlugins::CMP3Reader reader;
    return manager->ImportCompressedSample(path, name_, slot_, &reader);
  }
  if (K7SameNoCase(extension, u".rx2")) return manager->ImportRexSample(new CCorvelPCFile(path), name_, slot_);
  return manager->ImportAudioFileSample(new CCorvelPCFile(path), name_, slot_);
}

void K7LibLoadAudioCommand::RestoreSlot(CCorvelData* bank) {
  // What this step placed goes where Undo would put it; what it took out
  // comes back. The engine is silent and held away from the bank meanwhile.
  if (auto* placed = static_cast<CCorvelSample*>(bank->samples->DetachAt(slot_))) {
    K7ReleaseStream(placed);
    if (!bank->detachedSamples->Append(placed)) delete placed;
  }
  if (replaced_ && bank->ReclaimDetachedSample(replaced_) && bank->samples->ReplaceAt(replaced_, slot_))
    bank->RefreshZoneTempos();
  replaced_ = nullptr;
}

bool K7LibLoadAudioCommand::Do() {
  K7EngineLink* link = Link();
  if (link) link->Silence();
  doChange.kind = undoChange.kind = kChangeNone;
  CCorvelDataManager* manager = link ? link->DataManager() : nullptr;
  CCorvelData* bank = manager ? manager->GetBank() : nullptr;
  bool ok = false;
  bool replacement = false;
  status_ = kImportNoBank;
  if (link && link->HasEngine() && !link->Quiesced()) {
    // The batch's first step could not hold the engine away: the bank is
    // left as it is while the engine plays it.
    status_ = kImportEngineBusy;
  } else if (bank && bank->samples && bank->detachedSamples) {
    replaced_ = nullptr;
    if (CCorvelSample* old = bank->samples->GetSample(slot_)) {
      K7ReleaseStream(old);
      if (bank->detachedSamples->Append(old)) {
        bank->samples->DetachAt(slot_);
        replaced_ = old;
        replacement = true;
      }
    }
    if (replacement || !bank->samples->GetSample(slot_)) {
      status_ = Import(manager);
      // A file that reads but holds no frames is no sample to play.
      const CCorvelSample* placed = bank->samples->GetSample(slot_);
      if (status_ == kCorvelOk && (!placed || placed->GetFrameCount() <= 0)) status_ = kCorvelNoObject;
      ok = status_ == kCorvelOk;
      if (ok && settings_.AnyWork()) {
        ok = settings_.process && settings_.process(settings_.owner ? settings_.owner : Hub(), slot_, settings_);
        if (!ok) status_ = kImportPostProcessFailed;
      }
      if (!ok) RestoreSlot(bank);
    }
  }
  if (CorvelProgressClient* progress = ProgressOf(link)) progress->Step();
  if (!ok) return false;
  for (ChangeRecord* r : {&doChange, &undoChange}) {
    r->address = ObjectAddress{kTagSample, slot_, -1, -1};
    r->data = nullptr;
    r->count = 0;
  }
  doChange.kind = replacement ? kChangeReloaded : kChangeAdded;
  undoChange.kind = replacement ? kChangeReloaded : kChangeDeleted;
  return true;
}

bool K7LibLoadAudioCommand::Undo() {
  K7EngineLink* link = Link();
  if (link) link->Silence();
  CCorvelData* bank = BankOf(link);
  if (!bank || !bank->samples || !bank->detachedSamples) return false;
  if (link && link->HasEngine() && !link->Quiesced()) return false;
  RestoreSlot(bank);
  return true;
}

// --- post-load ----------------------------------------------------------------

K7LibPostLoadAudioCommand::K7LibPostLoadAudioCommand(CorvelNexus* hub, K7LibPreLoadAudioCommand* opener)
    : K7LibCommand(hub), opener_(opener) {}

bool K7LibPostLoadAudioCommand::Do() {
  if (opener_) opener_->Release();
  if (CorvelProgressClient* progress = ProgressOf(Link())) progress->End();
  return true;
}

bool K7LibPostLoadAudioCommand::Undo() {
  return !opener_ || opener_->Hold();
}
