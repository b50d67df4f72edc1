#include "engine/core/CorvelRTAudition.h"

#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelCreator.h"
#include "engine/osc/CorvelRTAuditionOscillator.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelSampleZone.h"
#include "samples/CorvelSample.h"

namespace {
constexpr struct AlreadyHeld {
} kAlreadyHeld;
// Holds the audition lock for a scope (from its entry, or from a try that took it).
class CvAuditionLock {
 public:
  explicit CvAuditionLock(CorvelLockRecord* l) : l_(l) { gCorvelPlatform->EnterLock(l_); }
  CvAuditionLock(CorvelLockRecord* l, AlreadyHeld) : l_(l) {}
  ~CvAuditionLock() { gCorvelPlatform->LeaveLock(l_); }
  CvAuditionLock(const CvAuditionLock&) = delete;
  CvAuditionLock& operator=(const CvAuditionLock&) = delete;

 private:
  CorvelLockRecord* l_;
};
}  // namespace

CCorvelRTAudition::CCorvelRTAudition(CCorvelExecution &engine, int sampleRate, int blockSize)
    : engine_(engine),
      zone_(std::make_unique<CCorvelSampleZone>(false)),
      block_(std::make_unique<CCorvelOscillator>()),
      frames_(blockSize) {
  gCorvelPlatform->InitLock(&lock_);
  // Always the plain class: its loops read through the sample's accessors.
  oscillator_ = std::make_unique<CCorvelRTAuditionOscillator>(engine.OscillatorCreator(), sampleRate, blockSize);
  if (UCorvelCreator *f = engine.Factory()) output_ = f->CreateBuffer(0, blockSize, true);
}

CCorvelRTAudition::~CCorvelRTAudition() {
  Detach();
  delete output_;
  gCorvelPlatform->DeleteLock(&lock_);
}

void CCorvelRTAudition::FillRange() {
  int32_t start = sample_->GetPlayStart();
  // The sample's own end of play (an audition copy's selection ends it): a
  // range asked for is not played on to the end of the sample.
  const int32_t playEnd = sample_->GetPlayEnd();
  int32_t end = (playEnd < sample_->frameCount ? playEnd : sample_->frameCount) - 1;
  if (start < 0) start = -1;
  if (end < 0) end = -1;
  if (start == -1 || end == -1) start = end = -1;
  zone_->startFrame = start;
  zone_->endFrame = end;
}

void CCorvelRTAudition::DetachLocked() {
  if (!sample_) return;
  sample_->ReleaseUse();
  sample_ = nullptr;
  sampleNumber_.store(0, std::memory_order_relaxed);
  playPosition_.store(0.0, std::memory_order_relaxed);
  oscillator_->sample = nullptr;
  started_ = false;
}

void CCorvelRTAudition::Start(CCorvelSample *sample, int key) {
  if (!sample || !Valid()) return;
  // Frames read in place from a file are brought into memory here, so that
  // the audio thread does not fault them in from the disk: all of them, as
  // the range played may be widened while it plays.
  sample->FaultInFrames(0, sample->frameCount);
  CvAuditionLock lock(&lock_);
  DetachLocked();
  sample_ = sample;
  sample_->useCount.fetch_add(1, std::memory_order_relaxed);
  sampleNumber_.store(sample->viewValue, std::memory_order_relaxed);
  FillRange();
  // The key sounds as itself: the sample's root key is the key of its own
  // pitch.
  zone_->originalKey = static_cast<uint8_t>(sample->GetRootKey() & 0x7F);
  oscillator_->Setup(zone_.get(), block_.get(), sample_, static_cast<float>(key), false);
  oscillator_->SetStartOffset(0);
  playPosition_.store(oscillator_->phase, std::memory_order_relaxed);
  started_ = true;
  keepPlaying_ = true;
}

bool CCorvelRTAudition::Render(CCorvelBuffer *bus0) {
  if (!bus0) return true;
  // The audio thread never waits for the user interface: while it holds the
  // player (a start, a loop change) this block is silent and the audition
  // goes on at the next one.
  if (!gCorvelPlatform->TryEnterLock(&lock_)) {
    bus0->Clear();
    return false;
  }
  CvAuditionLock lock(&lock_, kAlreadyHeld);
  if (!sample_ || sample_->frameCount == 0 || !Valid()) {
    bus0->Clear();
    DetachLocked();
    return true;
  }
  const float gain = engine_.GlideTarget() * engine_.HeadroomGain();
  const bool sounding = oscillator_->Render(output_, nullptr);
  playPosition_.store(oscillator_->phase, std::memory_order_relaxed);
  const float *in = output_->data;
  float *o = bus0->data;
  const int n = frames_ < bus0->frames ? frames_ : bus0->frames;
  if (!bus0->stereo) {
    for (int i = 0; i < n; ++i) o[i] = (output_->stereo ? in[2 * i] : in[i]) * gain;
  } else if (output_->stereo) {
    const float gl = sample_->GetFirstChannelFlag() ? gain : 0.0f;
    const float gr = sample_->GetSecondChannelFlag() ? gain : 0.0f;
    for (int i = 0; i < n; ++i) {
      o[2 * i] = in[2 * i] * gl;
      o[2 * i + 1] = in[2 * i + 1] * gr;
    }
  } else {
    for (int i = 0; i < n; ++i) o[2 * i] = o[2 * i + 1] = in[i] * gain;
  }
  if (sounding && keepPlaying_.load()) return false;
  DetachLocked();
  return true;
}

void CCorvelRTAudition::RefreshLoop() {
  CvAuditionLock lock(&lock_);
  if (!started_ || !sample_) return;
  FillRange();
  CCorvelRTAuditionOscillator &o = *oscillator_;
  if (!(o.gate || !o.endStop)) return;
  o.InitLoopWindow();
  if (o.phase >= o.loopEnd || o.phase >= o.playEnd) o.phase = o.rightPhase = o.loopStart;
}

void CCorvelRTAudition::Release() {
  CvAuditionLock lock(&lock_);
  if (sample_) oscillator_->Release();
  keepPlaying_ = false;
}

bool CCorvelRTAudition::Detach(const CCorvelSample *sample) {
  CvAuditionLock lock(&lock_);
  if (!sample_ || (sample && sample != sample_)) return false;
  DetachLocked();
  keepPlaying_ = false;
  return true;
}

double CCorvelRTAudition::PlayPosition() const { return playPosition_.load(std::memory_order_relaxed); }

bool CCorvelRTAudition::Holds(const CCorvelSample *sample) const {
  CvAuditionLock lock(&lock_);
  return sample_ && sample_ == sample;
}
