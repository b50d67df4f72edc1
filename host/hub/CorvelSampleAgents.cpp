#include "host/hub/CorvelSampleAgents.h"

#include <algorithm>
#include <memory>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelRTAudition.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelAuditionSample.h"
#include "samples/CorvelAuditionSample2.h"
#include "samples/CorvelAuditionStreamSample2.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMp3Reader.h"
#include "samples/CorvelSampleList.h"
#include "samples/DiskEditSample.h"
#include "samples/RexImport.h"

namespace {
int32_t gLastStoreStatus = 0;

CCorvelData* BankOf(CorvelNexus* hub) {
  CCorvelDataManager* manager = hub ? hub->DataManager() : nullptr;
  return manager ? manager->GetBank() : nullptr;
}

bool AuditionPlaying(CorvelNexus* hub) {
  return CorvelCurrentAuditionSample() && hub && hub->Execution() && hub->Execution()->AuditionActive();
}

// Frames in memory for every channel the sample has.
bool HasFrameData(CCorvelSample& s) {
  return s.GetChannelData(0) && (!s.IsStereo() || s.GetChannelData(1));
}

// An audition copy loops over its play range: until the editor gives it
// one, the range is the sample's own first loop, so a looped sample sounds
// as it does in the bank.
void PlayOwnLoop(CCorvelSample& copy, CCorvelSample& from) {
  if (copy.playFirst >= 0 && copy.playEnd > copy.playFirst) return;
  int32_t start = 0, end = from.frameCount;
  from.CCorvelSample::GetLoopRange(&start, &end);
  copy.playFirst = start;
  copy.playEnd = end;
}

// The audition stop whenever anything is being auditioned.
void StopAnyAudition(CorvelNexus* hub) {
  if (CorvelCurrentAuditionSample() && hub) hub->StopAudition();
}

// The part of a path from the last "." after the last "\", ":" or "/",
// lower-cased; empty when there is none.
std::u16string LowerExtension(const std::filesystem::path& path) {
  const std::u16string p = path.u16string();
  const size_t sep = p.find_last_of(u"\\:/");
  const size_t dot = p.find_last_of(u'.');
  if (dot == std::u16string::npos || (sep != std::u16string::npos && dot < sep)) return {};
  std::u16string ext = p.substr(dot);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

enum class AudioType { kNone, kWave, kAiff, kRex, kMp3 };

AudioType AudioTypeOf(const std::filesystem::path& path) {
  const std::u16string ext = LowerExtension(path);
  if (ext == u".wav") return AudioType::kWave;
  if (ext == u".aiff" || ext == u".aif") return AudioType::kAiff;
  if (ext == u".rx2") return AudioType::kRex;
  if (ext == u".mp3") return AudioType::kMp3;
  return AudioType::kNone;
}
}  // namespace

int32_t CorvelLastStoreStatus() { return gLastStoreStatus; }
void CorvelSetLastStoreStatus(int32_t status) { gLastStoreStatus = status; }

// --- copies and stores -------------------------------------------------------------------

CCorvelSample* SampleIpcAgentBase::GetBankSample(int32_t index) const {
  CCorvelData* bank = BankOf(hub_);
  if (!bank || !bank->samples || index < 0 || index >= bank->samples->GetCount()) return nullptr;
  return bank->samples->GetSample(index);
}

CCorvelEditSample* SampleIpcAgentBase::EditSampleCopy(int32_t index) {
  EngineQuiesce quiesce(hub_, true);
  if (!quiesce.Held()) return nullptr;
  CCorvelSample* source = GetBankSample(index);
  if (!source) return nullptr;
  auto copy = std::make_unique<CCorvelEditSample>(*source, index);
  if (!copy->GetLeftFloats() || (copy->IsStereo() && !copy->GetRightFloats())) return nullptr;
  return copy.release();
}

bool SampleIpcAgentBase::StoreSample(CCorvelSample* sample, int32_t index) {
  if (!sample) return false;
  std::unique_ptr<CCorvelSample> given(sample);
  CCorvelDataManager* manager = hub_ ? hub_->DataManager() : nullptr;
  // Number 0 is never a bank sample.
  if (!manager || !BankOf(hub_) || !BankOf(hub_)->samples || index < 1) {
    gLastStoreStatus = kCorvelNoObject;
    return false;
  }
  // The replaced sample may be deleted: an audition (which may play it or a
  // copy sharing its frames) stops first, and the editor's working copy of
  // that number, which reads its frames in place, goes.
  StopAnyAudition(hub_);
  SampleEditAgent& editor = hub_->EditAgent();
  if (&editor != this && editor.Sample() && editor.Index() == index) editor.ReleaseEditSample();

  EngineQuiesce quiesce(hub_, true);
  if (!quiesce.Held()) {
    gLastStoreStatus = kCorvelCancelled;
    return false;
  }
  const CCorvelSample* old = GetBankSample(index);
  const std::u16string category = old ? old->GetCategory() : std::u16string();
  const int32_t selStart = given->selectionStart, selEnd = given->selectionEnd;
  const uint8_t first = given->GetFirstChannelFlag(), second = given->GetSecondChannelFlag();

  CCorvelSample* holder = given.release();
  gLastStoreStatus = manager->ReplaceSample(&holder, index);
  CCorvelData* bank = BankOf(hub_);
  // A failed store that left the given sample out of the list still owns it.
  if (holder && (!bank || !bank->samples || GetBankSample(index) != holder)) delete holder;
  if (!CorvelSucceeded(gLastStoreStatus)) return false;
  hub_->memoryChanged = true;
  if (CCorvelSample* now = GetBankSample(index)) {
    now->SetCategory(category.data(), static_cast<uint32_t>(std::min<size_t>(category.size(), 32)));
    now->storageFlags |= kCvStorageChanged;
    now->selectionStart = selStart;
    now->selectionEnd = selEnd;
    now->SetChannelFlags(first, second);
  }
  return true;
}

// --- owning agents ------------------------------------------------------------------------

void SampleIpcAgent::StopOwnAudition() {
  if (sample_ && CorvelCurrentAuditionSample() == sample_ && engineHub_) engineHub_->StopAudition();
  // A sample that played out is no longer current but the player may still
  // name it until its next start.
  if (sample_ && engineHub_) engineHub_->ForgetAuditionSample(sample_);
}

SampleIpcAgent::~SampleIpcAgent() {
  StopOwnAudition();
  delete sample_;
  sample_ = nullptr;
}

CCorvelSample* SampleEditAgent::EditSample(int32_t index) {
  StopAnyAudition(engineHub_);
  ReleaseEditSample();
  index_ = index;
  EngineQuiesce quiesce(hub_, true);
  if (!quiesce.Held()) return nullptr;
  CCorvelSample* bankSample = GetBankSample(index);
  if (!bankSample) return nullptr;
  CCorvelSample* copy = bankSample->IsStreamed() ? static_cast<CCorvelSample*>(new CCorvelAuditionStreamSample2(*bankSample))
                                                 : new CCorvelAuditionSample2(*bankSample);
  copy->viewValue = index;
  PlayOwnLoop(*copy, *bankSample);
  if (!copy->IsStreamed() && !HasFrameData(*copy)) {
    delete copy;
    return nullptr;
  }
  sample_ = copy;
  return sample_;
}

void SampleEditAgent::ReleaseEditSample() {
  StopAnyAudition(engineHub_);
  if (sample_ && engineHub_) engineHub_->ForgetAuditionSample(sample_);
  for (CorvelWaveDisplayCache*& d : displays_) {
    if (!d) continue;
    d->data[0] = d->data[1] = nullptr;
    d->frames = 0;
    d = nullptr;
  }
  delete sample_;
  sample_ = nullptr;
}

bool SampleEditAgent::CommitEdit(CCorvelEditSample* edited) {
  ReleaseEditSample();
  if (!edited) return false;
  const int32_t index = edited->viewValue;
  CCorvelSample* plain = edited->CloneAsPlainSample();
  if (!plain) return false;
  return StoreSample(plain, index);
}

void SampleEditAgent::SetSelection(int32_t start, int32_t end, bool flagA, bool flagB) {
  if (!sample_) return;
  const int32_t last = std::max(sample_->frameCount - 1, 0);
  start = std::clamp(start, 0, last);
  end = std::clamp(end, 0, last);
  sample_->selectionStart = start;
  if (sample_->selectionEnd <= start) sample_->selectionEnd = start + 1;
  sample_->selectionEnd = end;
  if (sample_->selectionStart >= end) sample_->selectionStart = end - 1;
  sample_->SetChannelFlags(flagA ? 1 : 0, flagB ? 1 : 0);
}

void SampleEditAgent::Audition(int key) {
  StopAnyAudition(engineHub_);
  if (engineHub_) engineHub_->AuditionSample(sample_, key);
}

void SampleEditAgent::StopAudition() { StopAnyAudition(engineHub_); }

void SampleEditAgent::SetAuditionRange(int32_t start, int32_t end) {
  if (!AuditionPlaying(engineHub_)) return;
  CCorvelSample* playing = CorvelCurrentAuditionSample();
  playing->selectionStart = 0;
  playing->selectionEnd = playing->frameCount - 1;
  playing->SetPlayRange(start, end);
  if (CCorvelRTAudition* player = engineHub_->AuditionPlayer()) player->RefreshLoop();
}

// --- the audition agent -------------------------------------------------------------------

SampleAuditionAgent::~SampleAuditionAgent() {
  StopAudition();
  // Borrowed: the player lets go of it, and nothing is deleted.
  if (sample_ && engineHub_) engineHub_->ForgetAuditionSample(sample_);
  sample_ = nullptr;
}

void SampleAuditionAgent::StartAudition(int32_t index, int /*key*/) {
  if (sample_ && CorvelCurrentAuditionSample() == sample_ && AuditionPlaying(engineHub_)) return;
  StopAnyAudition(engineHub_);
  index_ = index;
  CCorvelSample* sample = nullptr;
  if (index == 0) {
    CCorvelDataManager* manager = hub_ ? hub_->DataManager() : nullptr;
    CCorvelData* preview = manager ? manager->GetPreviewBank() : nullptr;
    const int32_t at = manager ? manager->GetPreviewSampleIndex() : -1;
    if (preview && preview->samples && at >= 0 && at < preview->samples->GetCount())
      sample = preview->samples->GetSample(at);
  } else {
    sample = GetBankSample(index);
  }
  sample_ = sample;
  if (!sample) return;
  sample->selectionStart = sample->selectionEnd = -1;
  sample->SetChannelFlags(1, 1);
  // The player names what it plays by the number the sample carries: a bank
  // sample copied from another carries the other's.
  sample->viewValue = index;
  if (engineHub_) engineHub_->AuditionSample(sample, 60);
}

void SampleAuditionAgent::StopAudition() {
  // A preview that played out by itself still has its objects in the bank:
  // they go whenever the sample is the one last auditioned.
  if (!sample_ || CorvelCurrentAuditionSample() != sample_) return;
  if (engineHub_) engineHub_->StopAudition();
  if (index_ == 0 && hub_ && hub_->DataManager()) {
    // The preview objects are in the bank's lists: the engine is held away
    // while they are taken out; refused, they stay until the next preview.
    EngineQuiesce quiesce(hub_, false);
    if (quiesce.Held()) hub_->DataManager()->DiscardPreviewObjects();
  }
  index_ = -1;
}

// --- the holder ---------------------------------------------------------------------------

void EditSampleHolder::Forget() {
  if (sample_ && hub_) {
    if (CorvelCurrentAuditionSample() == sample_) hub_->StopAudition();
    hub_->ForgetAuditionSample(sample_);
  }
  delete sample_;
  sample_ = nullptr;
}

void EditSampleHolder::Release() {
  StopAnyAudition(hub_);
  Forget();
}

void EditSampleHolder::Adopt(CCorvelSample* sample) {
  if (sample == sample_) return;
  Forget();
  sample_ = sample;
}

CCorvelSample* EditSampleHolder::LoadRecordedSample(const std::filesystem::path& path, int32_t frames,
                                                    int32_t channels, uint32_t rate) {
  Forget();
  CCorvelFileStream stream(new CCorvelPCFile(path), true, kCorvelOpenRead);
  if (stream.GetStatus() != kCorvelOk) return nullptr;
  bool ok = false;
  auto sample = std::make_unique<CDiskEditSample>(frames, channels, &stream, &ok);
  if (!ok || stream.GetStatus() != kCorvelOk) return nullptr;
  sample->rate = rate;
  sample_ = sample.release();
  return sample_;
}

CCorvelSample* LoadAuditionSampleFromFile(EditSampleHolder* holder, const std::filesystem::path& path) {
  if (!holder) return nullptr;
  holder->Forget();
  auto sample = std::make_unique<CCorvelAuditionSample>();
  bool ok = false;
  switch (AudioTypeOf(path)) {
    case AudioType::kMp3: {
      CCorvelAMSPlugins::CMP3Reader reader;
      ok = sample->ReadCompressedFile(path, &reader, 0) > 0 && sample->HasFrames();
      break;
    }
    case AudioType::kRex: {
      CCorvelPCFile file(path);
      ok = RexImport::ImportStream(sample.get(), &file);
      break;
    }
    case AudioType::kWave:
    case AudioType::kAiff: {
      CCorvelFileStream stream(new CCorvelPCFile(path), true, kCorvelOpenRead);
      if (stream.GetStatus() != kCorvelOk) break;
      if (AudioTypeOf(path) == AudioType::kWave)
        sample->ReadWav(&stream, 0);
      else
        sample->ReadAiff(&stream, 0);
      ok = stream.GetStatus() == kCorvelOk && sample->HasFrames();
      break;
    }
    case AudioType::kNone:
      break;
  }
  if (!ok) return nullptr;
  if (sample->width != 4) sample->ConvertFrames(4);
  sample->playFirst = sample->playEnd = -1;
  PlayOwnLoop(*sample, *sample);
  if (!sample->GetLeftFloats() || (sample->IsStereo() && !sample->GetRightFloats())) return nullptr;
  sample->selectionStart = 0;
  sample->selectionEnd = sample->frameCount - 1;
  holder->sample_ = sample.release();
  return holder->sample_;
}

// --- the hub's own agents -----------------------------------------------------------------

SampleEditAgent& CorvelNexus::EditAgent() {
  if (!editAgent_) editAgent_ = std::make_unique<SampleEditAgent>(this);
  return *editAgent_;
}

SampleAuditionAgent& CorvelNexus::AuditionAgent() {
  if (!auditionAgent_) auditionAgent_ = std::make_unique<SampleAuditionAgent>(this);
  return *auditionAgent_;
}

void CorvelNexus::DeleteSampleAgents() {
  auditionAgent_.reset();
  editAgent_.reset();
}
