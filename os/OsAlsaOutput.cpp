/*
 * Plays a ring of 16-bit stereo audio through ALSA from a writer thread. Create opens the PCM and
 * sizes the ring, Lock hands out pointers straight into it, and Play starts WriterLoop, which
 * copies one period at a time and passes it to WriteToDevice. Caller and writer share the ring
 * without a mutex: play_ tells the caller how far the writer has got. Stop joins the thread before
 * it drops the stream.
 */
#include "os/OsAlsaOutput.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <ctime>

#include "os/OsClock.h"
#include "os/OsEvent.h"
#include "os/OsLog.h"

namespace {
snd_pcm_t* Pcm(void* p) { return static_cast<snd_pcm_t*>(p); }

void SleepMicroseconds(uint64_t us) {
  timespec t{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000L};
  while (nanosleep(&t, &t) != 0) {
  }
}
}  // namespace

OsPlayBuffer::~OsPlayBuffer() {
  Stop();
  if (pcm_) snd_pcm_close(Pcm(pcm_));
}

int OsPlayBuffer::Create(const std::string& device, int rate, uint32_t bufferBytes, uint32_t periodFrames) {
  // A second Create keeps the first device and geometry and ignores its arguments.
  if (pcm_) return kOk;
  // Whole periods let the writer copy each one without wrapping: 7680 bytes hold exactly four
  // periods of 480 frames (1920 bytes).
  if (rate <= 0 || periodFrames == 0 || bufferBytes == 0 || bufferBytes % (periodFrames * kBytesPerFrame) != 0) {
    error_ = "bad buffer geometry";
    return kBadArgument;
  }
  snd_pcm_t* pcm = nullptr;
  OsRouteAlsaMessages();
  int err = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) {
    error_ = std::string("cannot open ") + device + ": " + snd_strerror(err);
    return kDeviceFailed;
  }
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  unsigned int r = static_cast<unsigned int>(rate);
  snd_pcm_uframes_t period = periodFrames;
  // Two to four periods in the device: enough to ride over scheduling jitter,
  // short enough that the ring stays the latency that counts.
  snd_pcm_uframes_t deviceBuffer = static_cast<snd_pcm_uframes_t>(periodFrames) * 4;
  int dir = 0;
  // The rate must match exactly, while period and buffer size may move to near values; the first
  // refusal ends the chain with its code in err.
  if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
      (err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0 ||
      (err = snd_pcm_hw_params_set_channels(pcm, hw, 2)) < 0 ||
      (err = snd_pcm_hw_params_set_rate(pcm, hw, r, 0)) < 0 ||
      (err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0 ||
      (err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &deviceBuffer)) < 0 ||
      (err = snd_pcm_hw_params(pcm, hw)) < 0) {
    error_ = std::string("format refused: ") + snd_strerror(err);
    snd_pcm_close(pcm);
    return kFormatFailed;
  }
  snd_pcm_hw_params_get_buffer_size(hw, &deviceBuffer);
  // Set only once the format is accepted, so a failed Create can be tried again.
  pcm_ = pcm;
  rate_ = rate;
  periodFrames_ = periodFrames;
  deviceBufferFrames_ = deviceBuffer;
  ring_.assign(bufferBytes, 0);
  period_.assign(static_cast<size_t>(periodFrames) * 2, 0);
  play_.store(0);
  return kOk;
}

void OsPlayBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
  const uint32_t size = BufferBytes();
  const uint32_t p = play_.load(std::memory_order_acquire);
  if (play) *play = p;
  if (write) *write = size ? (p + periodFrames_ * kBytesPerFrame) % size : 0;
}

bool OsPlayBuffer::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                        uint32_t* secondBytes) {
  const uint32_t size = BufferBytes();
  if (!first || !firstBytes || size == 0 || offset >= size || bytes > size) return false;
  // In a 7680-byte ring, offset 5760 and 3840 bytes give 1920 bytes up to the end and 1920 from
  // the start.
  const uint32_t head = bytes < size - offset ? bytes : size - offset;
  *first = ring_.data() + offset;
  *firstBytes = head;
  if (second) *second = head < bytes ? ring_.data() : nullptr;
  if (secondBytes) *secondBytes = bytes - head;
  return true;
}

void OsPlayBuffer::Unlock() { published_.fetch_add(1, std::memory_order_release); }

int OsPlayBuffer::Play() {
  if (!pcm_) return kNotCreated;
  if (playing_.load()) return kOk;
  quit_.store(false);
  // Stop drops the stream, and a dropped PCM takes frames again only after a prepare.
  snd_pcm_prepare(Pcm(pcm_));
  writer_ = std::make_unique<OsThread>();
  if (!writer_->Start([this] { WriterLoop(); })) {
    writer_.reset();
    return kThreadFailed;
  }
  playing_.store(true, std::memory_order_release);
  return kOk;
}

void OsPlayBuffer::Stop() {
  if (!writer_) return;
  quit_.store(true, std::memory_order_release);
  writer_->Join();
  writer_.reset();
  if (pcm_) snd_pcm_drop(Pcm(pcm_));
  playing_.store(false, std::memory_order_release);
  if (stopEvent_) stopEvent_->Set();
}

bool OsPlayBuffer::WriteToDevice(const int16_t* frames, uint32_t count) {
  while (count > 0 && !quit_.load(std::memory_order_acquire)) {
    const snd_pcm_sframes_t n = snd_pcm_writei(Pcm(pcm_), frames, count);
    if (n == -EAGAIN) continue;
    if (n < 0) {
      // An underrun or a suspend: prepare again and go on with the same frames.
      if (snd_pcm_recover(Pcm(pcm_), static_cast<int>(n), 1) < 0) return false;
      continue;
    }
    // A write may take fewer frames than asked; the pointer moves two samples per frame.
    frames += n * 2;
    count -= static_cast<uint32_t>(n);
  }
  return true;
}

void OsPlayBuffer::WriterLoop() {
  OsSetThreadName("OsPlayBuffer::Writer");
  OsSetTimeCriticalPriority();
  const uint32_t size = BufferBytes();
  const uint32_t chunk = periodFrames_ * kBytesPerFrame;
  uint64_t written = 0;
  const WriterClock clock = clock_;
  const WriterWait wait = wait_;
  void* const context = clockContext_;
  uint64_t base = clock ? clock(context) : OsMicroseconds();
  while (!quit_.load(std::memory_order_acquire)) {
    // Keep at most the device's buffer ahead of the clock. When the device has
    // been blocking us (a real card), the schedule follows it instead.
    const uint64_t now = clock ? clock(context) : OsMicroseconds();
    // At 48000 Hz with 1024 device frames, 1504 written frames are 480 past the buffer, so the
    // next period is due 10000 microseconds after base.
    const uint64_t due = base + (written > deviceBufferFrames_ ? written - deviceBufferFrames_ : 0) * 1000000u /
                                    static_cast<uint64_t>(rate_);
    // When late by more than four periods (40 ms for 480 frames at 48000 Hz), base moves up by the
    // whole delay, so the writer does not rush to catch up; smaller delays are made up by writing
    // without a sleep.
    if (due > now) {
      if (wait)
        wait(due - now, context);
      else
        SleepMicroseconds(due - now);
    } else if (now - due > 4 * static_cast<uint64_t>(periodFrames_) * 1000000u / static_cast<uint64_t>(rate_))
      base += now - due;

    // Only the ordering matters here: a load that sees an Unlock's increment also sees the bytes
    // filled before it.
    published_.load(std::memory_order_acquire);
    const uint32_t p = play_.load(std::memory_order_relaxed);
    std::memcpy(period_.data(), ring_.data() + p, chunk);
    // The cursor moves before the device write, which may block: the device is fed from the copy
    // in period_, so the caller can already refill this chunk.
    play_.store((p + chunk) % size, std::memory_order_release);
    if (!WriteToDevice(period_.data(), periodFrames_)) break;
    written += periodFrames_;
    framesWritten_.store(written, std::memory_order_relaxed);
  }
}
