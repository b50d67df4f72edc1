/*
 * Cuts the engine's fixed blocks into device buffers of another size and translates samples
 * between floats and device formats. RenderForDevice fills the float channels from the output
 * buses; ConvertBuffers turns them into device bytes and fetches the record input, which the
 * following RenderForDevice passes on. blockPosition_ carries the split from one call to the next,
 * and written_, zero_ and sounded_ spare silent channels work. SetDeviceBuffers has to come first,
 * as both steps return at once while deviceFrames_ is 0.
 */
#include "host/audio/CorvelMatrixEngine.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "engine/base/CorvelBuffer.h"
#include "platform/CorvelPlatform.h"

namespace {
// Product truncated towards zero, after the clip.
template <class T>
T Scaled(float x, double scale, T low, T high) {
  // The comparison is negated so that NaN, for which >= is false, ends here too instead of
  // reaching the cast, where it would be undefined. With scale 32768, 0.5 gives 16384 and 0.99999
  // gives 32767.67, cut to 32767.
  if (!(x >= -1.0f)) return low;
  if (x >= 1.0f) return high;
  return static_cast<T>(static_cast<double>(x) * scale);
}

void Put16(uint8_t* p, int16_t v, bool big) {
  const auto u = static_cast<uint16_t>(v);
  p[big ? 1 : 0] = static_cast<uint8_t>(u);
  p[big ? 0 : 1] = static_cast<uint8_t>(u >> 8);
}

void Put32(uint8_t* p, int32_t v, bool big) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
}  // namespace

int CorvelDeviceSampleBytes(int32_t type) {
  switch (type) {
    case kAsioInt16LSB:
    case kAsioInt16MSB:
      return 2;
    case kAsioInt24LSB:
      return 3;
    case kAsioInt32LSB24:
    case kAsioInt32MSB24:
    case kAsioInt32LSB:
    case kAsioFloat32LSB:
      return 4;
    default:
      // ConvertBuffers multiplies by this when it silences a channel, so for an unknown type it
      // touches no bytes.
      return 0;
  }
}

void CorvelConvertToDevice(const float* in, void* out, int frames, int32_t type) {
  auto* p = static_cast<uint8_t*>(out);
  // One loop per type: the device's float type, the one JACK plays, runs
  // every period on every written channel.
  switch (type) {
    case kAsioInt16LSB:
    case kAsioInt16MSB:
      for (int i = 0; i < frames; ++i)
        Put16(p + 2 * i, Scaled<int16_t>(in[i], 32768.0, -32767, 32767), type == kAsioInt16MSB);
      return;
    case kAsioInt24LSB:
      for (int i = 0; i < frames; ++i) {
        const int32_t v = Scaled<int32_t>(in[i], 8388608.0, -8388352, 8388352);
        for (int k = 0; k < 3; ++k) p[3 * i + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
      }
      return;
    // The same 24-bit range, but right-aligned in four bytes with the sign extended into the top
    // one: -0.5 is stored as 00 00 C0 FF in the LSB form.
    case kAsioInt32LSB24:
    case kAsioInt32MSB24:
      for (int i = 0; i < frames; ++i)
        Put32(p + 4 * i, Scaled<int32_t>(in[i], 8388608.0, -8388352, 8388352), type == kAsioInt32MSB24);
      return;
    case kAsioInt32LSB:
      for (int i = 0; i < frames; ++i)
        Put32(p + 4 * i, Scaled<int32_t>(in[i], 2147418112.0, -2147418112, 2147418112), false);
      return;
    case kAsioFloat32LSB: {
      // Four at a time: NaN is masked to zero before the clip.
      const __m128 low = _mm_set1_ps(-1.0f), high = _mm_set1_ps(1.0f);
      int i = 0;
      for (; i + 4 <= frames; i += 4) {
        __m128 x = _mm_loadu_ps(in + i);
        // A NaN lane compares as unordered with itself and is masked to 0. Without this _mm_max_ps
        // would return its second operand for NaN, and the device would get -1 instead of silence.
        x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
        _mm_storeu_ps(reinterpret_cast<float*>(p) + i, _mm_min_ps(_mm_max_ps(x, low), high));
      }
      for (; i < frames; ++i) {
        const float x = in[i];
        const float v = x != x ? 0.0f : (x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x));
        std::memcpy(p + 4 * i, &v, 4);
      }
      return;
    }
    default:
      return;
  }
}

void CorvelConvertFromDevice(const void* in, float* out, int frames, int32_t type) {
  const auto* p = static_cast<const uint8_t*>(in);
  for (int i = 0; i < frames; ++i) {
    switch (type) {
      case kAsioInt16LSB:
      case kAsioInt16MSB: {
        const uint8_t* q = p + 2 * i;
        const uint16_t u = type == kAsioInt16MSB ? static_cast<uint16_t>((q[0] << 8) | q[1])
                                                 : static_cast<uint16_t>(q[0] | (q[1] << 8));
        out[i] = static_cast<float>(static_cast<int16_t>(u) * (1.0 / 32767));
        break;
      }
      case kAsioInt24LSB: {
        const uint8_t* q = p + 3 * i;
        // The bytes go to the top of the word, so the sample's sign bit becomes the int's and
        // needs no extending: 00 00 40 gives 0x40000000, which scales to 0.5.
        const auto v = static_cast<int32_t>((static_cast<uint32_t>(q[0]) << 8) | (static_cast<uint32_t>(q[1]) << 16) |
                                            (static_cast<uint32_t>(q[2]) << 24));
        out[i] = static_cast<float>(v * (1.0 / 2147483648.0));
        break;
      }
      case kAsioInt32LSB:
        out[i] = static_cast<float>(Get32(p + 4 * i) * (1.0 / 2147483648.0));
        break;
      case kAsioInt32LSB24:
        out[i] = static_cast<float>(Get32(p + 4 * i) * (1.0 / 8388607));
        break;
      case kAsioFloat32LSB: {
        float v;
        std::memcpy(&v, p + 4 * i, 4);
        out[i] = v != v ? 0.0f : v;
        break;
      }
      default:
        return;
    }
  }
}

// blockPosition_ starts at the block's end, meaning that nothing is left over, so the first
// RenderForDevice processes a fresh block. The third argument is ignored; deviceChannels is capped
// at the size of the arrays.
CCorvelMatrixEngine::CCorvelMatrixEngine(int sampleRate, int blockSize, int, int workers, int deviceChannels)
    : CCorvelEngine(sampleRate, blockSize, workers),
      blockPosition_(blockSize),
      channelCount_(deviceChannels < kDeviceChannels ? deviceChannels : kDeviceChannels) {}

CCorvelMatrixEngine::~CCorvelMatrixEngine() { FreeBuffers(); }

void CCorvelMatrixEngine::FreeBuffers() {
  for (float*& r : record_) {
    gCorvelPlatform->Free(r);
    r = nullptr;
  }
  for (int c = 0; c < kDeviceChannels; ++c) {
    gCorvelPlatform->Free(allocations_[c]);
    allocations_[c] = nullptr;
    channels_[c] = nullptr;
  }
}

// Frees the buffers first, so it must not overlap RenderForDevice or ConvertBuffers on another
// thread. The rest of the current block is dropped, and a negative size counts as 0.
void CCorvelMatrixEngine::SetDeviceBufferSize(int frames) {
  FreeBuffers();
  deviceFrames_ = frames > 0 ? frames : 0;
  blockPosition_ = Execution() ? Execution()->BlockSize() : 0;
  paddedFrames_ = deviceFrames_ + 16;
  const uint32_t bytes = static_cast<uint32_t>(paddedFrames_) * 4;
  for (float*& r : record_) {
    r = static_cast<float*>(gCorvelPlatform->Alloc(bytes));
    if (r) std::memset(r, 0, bytes);
  }
  for (int c = 0; c < channelCount_; ++c) {
    // The 16 extra bytes leave room to round the address up to a multiple of 16: one ending in 0x8
    // moves up by 8. A failed allocation leaves the channel null, and the device gets silence for
    // it.
    allocations_[c] = gCorvelPlatform->Alloc(bytes + 16);
    if (!allocations_[c]) continue;
    const auto a = (reinterpret_cast<uintptr_t>(allocations_[c]) + 15) & ~static_cast<uintptr_t>(15);
    channels_[c] = reinterpret_cast<float*>(a);
    std::memset(channels_[c], 0, bytes);
  }
  std::memset(written_, 0, sizeof written_);
  std::memset(zero_, 1, sizeof zero_);
  std::memset(sounded_, 0, sizeof sounded_);
}

void CCorvelMatrixEngine::SetDeviceBuffers(int frames, int count, OsAsioBufferInfo* list, OsAsioChannelInfo* infos) {
  bufferCount_ = count;
  list_ = list;
  infos_ = infos;
  SetDeviceBufferSize(frames);
}

void CCorvelMatrixEngine::Reset(bool* outputsChanged) {
  bool changed = false;
  // A refused reset (a block did not end within the pause) changed nothing:
  // the frames of the block the device is reading from stay where they are.
  if (!Execution() || !Execution()->Reset(&changed)) {
    if (outputsChanged) *outputsChanged = false;
    return;
  }
  AfterReset(changed, outputsChanged);
}

bool CCorvelMatrixEngine::ApplyRoutingChange(bool* outputsChanged) {
  bool changed = false;
  if (!CCorvelEngine::ApplyRoutingChange(&changed)) {
    if (outputsChanged) *outputsChanged = false;
    return false;
  }
  AfterReset(changed, outputsChanged);
  return true;
}

void CCorvelMatrixEngine::AfterReset(bool changed, bool* outputsChanged) {
  if (bufferCount_ == 0) changed = true;
  if (outputsChanged) *outputsChanged = changed;
  // Marks the block as used up, so frames rendered before the reset are skipped rather than played
  // after it.
  blockPosition_ = Execution() ? Execution()->BlockSize() : 0;
}

// Interleaves both record channels, from device frame from on, at the bus's write cursor. count is
// in floats, so a frame needs two free places, and frames that no longer fit are dropped.
void CCorvelMatrixEngine::AppendRecord(int from, int frames) {
  CCorvelBuffer* in = RecordInput();
  if (!recordInputOn || !in || !in->data || !record_[0] || !record_[1]) return;
  float* w = in->writeCursor;
  float* end = in->data + in->count;
  for (int i = 0; i < frames && w + 2 <= end; ++i) {
    *w++ = record_[0][from + i];
    *w++ = record_[1][from + i];
  }
  in->writeCursor = w;
}

// Splits stereo bus p into channels 2p and 2p+1, starting at device frame at. The read cursor
// stays where the copy ended, so the next device buffer can fetch the rest of the block.
// markWritten is false for such leftovers, whose block set written_ when it was new.
void CCorvelMatrixEngine::CopyOutputs(int at, int frames, bool markWritten) {
  CCorvelExecution* x = Execution();
  const bool silent = x->OutputsSilent();
  const int pairs = channelCount_ / 2;
  for (int p = 0; p < pairs; ++p) {
    // The used flags sit together; an unused bus is not touched at all.
    CCorvelBuffer* bus = x->OutputUsed(p) ? x->OutputBus(p) : nullptr;
    if (!bus || !bus->data) {
      if (markWritten) written_[2 * p] = written_[2 * p + 1] = 0;
      // What the buffers of an unused pair hold is not known when it is used again.
      zero_[2 * p] = zero_[2 * p + 1] = 0;
      continue;
    }
    float* __restrict l = channels_[2 * p] ? channels_[2 * p] + at : nullptr;
    float* __restrict r = channels_[2 * p + 1] ? channels_[2 * p + 1] + at : nullptr;
    const float* __restrict src = bus->readCursor;
    const long left = (bus->data + bus->count - src) / 2;
    const int n = frames < left ? frames : static_cast<int>(left < 0 ? 0 : left);
    if (silent) {
      // The frames not written yet in this buffer are zeros where the whole
      // buffer was at its start.
      for (int k = 0; k < 2; ++k)
        if (float* out = k ? r : l; out && !zero_[2 * p + k] && n > 0) std::memset(out, 0, sizeof(float) * n);
    } else if (l && r) {
      sounded_[2 * p] = sounded_[2 * p + 1] = 1;
      int i = 0;
      for (; i + 4 <= n; i += 4) {
        // a holds L0 R0 L1 R1 and b holds L2 R2 L3 R3; the first shuffle takes the even places,
        // the second the odd ones.
        const __m128 a = _mm_loadu_ps(src + 2 * i), b = _mm_loadu_ps(src + 2 * i + 4);
        _mm_storeu_ps(l + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(r + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
      }
      for (; i < n; ++i) {
        l[i] = src[2 * i];
        r[i] = src[2 * i + 1];
      }
    } else if (l || r) {
      sounded_[2 * p] = sounded_[2 * p + 1] = 1;
      float* one = l ? l : r;
      const int lane = l ? 0 : 1;
      for (int i = 0; i < n; ++i) one[i] = src[2 * i + lane];
    }
    if (n > 0) bus->readCursor = const_cast<float*>(src) + 2 * n;
    if (markWritten) written_[2 * p] = written_[2 * p + 1] = 1;
  }
}

// Leftovers of the last block go first, then new blocks until the device buffer is full. With
// blocks of 64 and a device buffer of 100, the first call copies 64 and 36 frames, the next one
// the remaining 28, then 64, then 8. The result tells whether the outputs changed, and is also
// false when nothing could be rendered.
bool CCorvelMatrixEngine::RenderForDevice(int) {
  bool changed = false;
  CCorvelExecution* x = Execution();
  if (!x || !Valid() || deviceFrames_ <= 0) return false;
  // Has to come before n is worked out: an applied change moves blockPosition_ to the block's end,
  // which leaves no old frames to copy.
  ApplyRoutingChange(&changed);
  const int B = x->BlockSize();
  const int D = deviceFrames_;
  int n = B - blockPosition_ < D ? B - blockPosition_ : D;
  if (n < 0) n = 0;
  std::memset(sounded_, 0, sizeof sounded_);
  AppendRecord(0, n);
  CopyOutputs(0, n, false);
  blockPosition_ += n;
  while (n < D) {
    ProcessBlock();
    blockPosition_ = 0;
    // Without the rewind, the next input would be appended behind the block just processed and
    // dropped once the bus is full.
    if (RecordInput()) RecordInput()->RewindCursors();
    // Only a used bus was read from; a reset that changes the used flags
    // rewinds every bus itself.
    for (int p = 0; p < CCorvelExecution::kOutputBuses; ++p)
      if (x->OutputUsed(p))
        if (CCorvelBuffer* bus = x->OutputBus(p)) bus->RewindCursors();
    const int m = n + B > D ? D - n : B;
    AppendRecord(n, m);
    CopyOutputs(n, m, true);
    blockPosition_ += m;
    n += m;
  }
  // Settled after the last copy, because sounded_ has to cover the leftovers and the new blocks
  // together, and CopyOutputs needs zero_ to describe the buffer as this call found it.
  for (int c = 0; c < channelCount_; ++c)
    if (written_[c]) zero_[c] = !sounded_[c];
  return changed;
}

// The lowest bit of index picks one of the device's two buffers. Outputs are taken from the latest
// RenderForDevice, while inputs stored here wait in record_ for the next one.
void CCorvelMatrixEngine::ConvertBuffers(int index) {
  if (!list_ || !infos_ || deviceFrames_ <= 0) return;
  const int half = index & 1;
  int inputSide = 0;
  for (int i = 0; i < bufferCount_; ++i) {
    OsAsioBufferInfo& b = list_[i];
    void* device = b.buffers[half];
    if (!device) continue;
    const int32_t type = infos_[i].type;
    if (b.isInput) {
      // The first two inputs that have a device buffer, in list order, fill record_[0] and
      // record_[1]; their channel numbers play no part.
      if (recordInputOn && inputSide < 2 && record_[inputSide])
        CorvelConvertFromDevice(device, record_[inputSide], deviceFrames_, type);
      ++inputSide;
      continue;
    }
    const int c = b.channelNum;
    // A zero sample is zero bytes in the integer and float types alike, so clearing the device
    // buffer equals converting a channel of zeros.
    if (c >= 0 && c < channelCount_ && written_[c] && channels_[c] && !zero_[c]) {
      CorvelConvertToDevice(channels_[c], device, deviceFrames_, type);
    } else {
      // Nothing wrote this channel in this buffer: silence, not the driver's
      // last contents.
      std::memset(device, 0, static_cast<size_t>(deviceFrames_) * CorvelDeviceSampleBytes(type));
    }
  }
}
