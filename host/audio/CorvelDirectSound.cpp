/*
 * Keeps a ring of 16-bit stereo segments filled with engine output. Open creates the buffer, lays
 * out the segments and starts the timer. Each tick that finds no other running calls
 * ServiceSegments, which compares the next segment with the play and write positions and has
 * FillSegment render into it if it is free. The thread started by Open renders nothing; it only
 * waits for the stop event. next_ carries the ring position from tick to tick.
 */
#include "host/audio/CorvelDirectSound.h"

#include <cstring>

#include "engine/core/CorvelEngine.h"
#include "engine/base/CvUtil.h"
#include "engine/base/CorvelBuffer.h"
#include "host/hub/CorvelSettings.h"
#include "os/OsAlsaOutput.h"

namespace {
// One tick at a time in the process: a tick that finds the previous one still
// running does nothing.
std::atomic<bool> gTickBusy{false};

class AlsaDsBuffer : public CCorvelDsBuffer {
 public:
  explicit AlsaDsBuffer(std::string device) : device_(std::move(device)) {}
  bool Create(int rate, uint32_t bytes, uint32_t periodFrames) override {
    return pcm_.Create(device_, rate, bytes, periodFrames) == OsPlayBuffer::kOk;
  }
  void GetCurrentPosition(uint32_t* play, uint32_t* write) override { pcm_.GetCurrentPosition(play, write); }
  bool Lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* regionBytes) override {
    return pcm_.Lock(offset, bytes, region, regionBytes, nullptr, nullptr);
  }
  void Unlock() override { pcm_.Unlock(); }
  bool Play() override { return pcm_.Play() == OsPlayBuffer::kOk; }
  void Stop() override { pcm_.Stop(); }
  void SetStopNotification(OsEvent* event) override { pcm_.SetStopNotification(event); }

 private:
  std::string device_;
  OsPlayBuffer pcm_;
};
}  // namespace

std::unique_ptr<CCorvelDsBuffer> CorvelCreateAlsaDsBuffer(const std::string& device) {
  return std::make_unique<AlsaDsBuffer>(device);
}

std::string CorvelDirectSoundDevice() {
  const std::u16string name = CorvelReadSettingString(u"ALSA Device", u"");
  std::string out;
  // Each UTF-16 unit outside ASCII becomes one '?', so a surrogate pair gives two.
  for (char16_t c : name) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out.empty() ? std::string("default") : out;
}

CorvelDsSegment CorvelDsSegmentAt(int i, uint32_t blockFrames) {
  // Four bytes a frame, two 16-bit channels: with 256 frames a segment has 1024 bytes and segment
  // 2 starts at 2048.
  const uint32_t size = blockFrames * 4;
  return {static_cast<uint32_t>(i) * size, size};
}

bool CorvelDsSegmentFree(const CorvelDsSegment& s, uint32_t play, uint32_t write) {
  const uint32_t start = s.start;
  const uint32_t end = s.start + s.size;
  if (write >= start && write < end) return false;
  if (play >= start && play < end) return false;
  // The span from play to write is taken and may wrap. With 1024-byte segments, play 100 and write
  // 600 leave segment 1 free, as 1024 > 600. Wrapped, with play 3000 and write 200, segment 1 is
  // free again, but segment 2 holds the play position.
  if (write >= play) return end <= play || start > write;
  return write < start && end <= play;
}

int16_t CorvelFloatTo16(float x) {
  if (!(x >= -1.0f)) return -32768;  // NaN lands here too
  if (x >= 1.0f) return 32767;
  // Truncates toward zero: 0.5 gives 16383. Exactly -1 gives -32767; only values below it, and
  // NaN, reach -32768.
  return static_cast<int16_t>(static_cast<double>(x) * 32767.0);
}

CCorvelDirectSound::CCorvelDirectSound(void* window, CCorvelEngine* engine, int sampleRate, int blockFrames,
                                       std::unique_ptr<CCorvelDsBuffer> buffer)
    : window_(window), engine_(engine), sampleRate_(sampleRate), blockFrames_(blockFrames), buffer_(std::move(buffer)) {}

CCorvelDirectSound::~CCorvelDirectSound() {
  // The tick goes first, so no render runs while the rest is taken down.
  timer_.Stop();
  if (buffer_) buffer_->Stop();
  // Must come before Join, since the thread ends only once this event is set.
  stopEvent_.Set();
  if (fillThread_) fillThread_->Join();
  fillThread_.reset();
  buffer_.reset();
}

bool CCorvelDirectSound::Open(bool startTick) {
  (void)window_;
  if (!engine_ || sampleRate_ <= 0 || blockFrames_ <= 0) return false;
  if (!buffer_) buffer_ = CorvelCreateAlsaDsBuffer(CorvelDirectSoundDevice());
  if (!buffer_ || !buffer_->Create(sampleRate_, BufferBytes(), static_cast<uint32_t>(blockFrames_))) return false;
  for (int i = 0; i < kSegments; ++i) segments_[i] = CorvelDsSegmentAt(i, static_cast<uint32_t>(blockFrames_));
  buffer_->SetStopNotification(&stopEvent_);
  fillThread_ = std::make_unique<OsThread>();
  // A thread that fails to start is dropped, so the destructor has nothing to join, and Open
  // carries on.
  if (!fillThread_->Start([this] { FillThreadGlue(this); })) fillThread_.reset();
  timerSet_ = startTick && timer_.Start(1, &CCorvelDirectSound::TimerProc, this, kTickThreadName, true);
  return buffer_->Play();
}

uint32_t CCorvelDirectSound::FillThreadGlue(CCorvelDirectSound* self) {
  SetThreadName(kThreadName);
  SetTimeCriticalPriority();
  self->stopEvent_.Wait();
  self->doneEvent_.Set();
  return 0;
}

void CCorvelDirectSound::TimerProc(void* p) {
  // A skipped tick loses no segment: next_ is unchanged, and the next tick reads the positions
  // afresh.
  if (gTickBusy.exchange(true, std::memory_order_acq_rel)) return;
  static_cast<CCorvelDirectSound*>(p)->ServiceSegments();
  gTickBusy.store(false, std::memory_order_release);
}

int CCorvelDirectSound::ServiceSegments() {
  int filled = 0;
  // At most checkCount_ + 1 segments a call, which bounds the work of one tick. The positions are
  // read again each time because they move on during rendering, and the first busy segment ends
  // the loop so that segments are filled in order.
  for (int step = 0; step < checkCount_ + 1; ++step) {
    uint32_t play = 0, write = 0;
    buffer_->GetCurrentPosition(&play, &write);
    if (!CorvelDsSegmentFree(segments_[next_], play, write)) break;
    FillSegment(next_);
    ++filled;
    next_ = (next_ + 1) % kSegments;
  }
  return filled;
}

void CCorvelDirectSound::FillSegment(int segment) {
  const CorvelDsSegment& s = segments_[segment];
  void* region = nullptr;
  uint32_t bytes = 0;
  if (!buffer_->Lock(s.start, s.size, &region, &bytes)) return;
  auto* out = static_cast<uint8_t*>(region);
  const uint32_t blockBytes = static_cast<uint32_t>(blockFrames_) * 4;
  // Only whole blocks are rendered; a segment is one block long, so a full region takes one pass
  // and a shorter one none.
  for (uint32_t at = 0; at + blockBytes <= bytes; at += blockBytes) {
    CCorvelExecution* x = engine_->Execution();
    bool changed = false;
    engine_->ApplyRoutingChange(&changed);
    engine_->ProcessBlock();
    const CCorvelBuffer* bus = x ? x->OutputBus(0) : nullptr;
    uint8_t* p = out + at;
    for (int i = 0; i < 2 * blockFrames_; ++i) {
      // Without bus data the block is silence, though the engine has still advanced by one block.
      const int16_t v = bus && bus->data ? CorvelFloatTo16(bus->data[i]) : 0;
      // Low byte first: 16383 is 0x3FFF and is stored as FF, 3F.
      p[2 * i] = static_cast<uint8_t>(v & 0xFF);
      p[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
  }
  buffer_->Unlock();
}
