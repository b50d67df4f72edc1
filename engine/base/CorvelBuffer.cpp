/*
 * Holds blocks of audio samples and mixes, scales, ramps and measures them in place. CCorvelBuffer
 * does the work with plain loops over frames that are mono or interleaved left/right;
 * CCorvelSSEBuffer redoes the heavier operations four floats at a time and falls back to the base
 * for mono/stereo mismatches and some mono cases. A few inner loops exist in an SSE and an AVX2
 * build, and one flag shared by all buffers picks between them. The read cursor links two calls:
 * MixStereoAt leaves it where MixStereoFromCursor picks up.
 */
#include "engine/base/CorvelBuffer.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/base/CorvelWideTarget.h"
#include "platform/CorvelPlatform.h"

namespace {
// Rounds up to the next multiple of 16 and leaves an aligned address as it is: 0x1009 becomes
// 0x1010. Callers must allocate up to 15 spare bytes and keep the raw pointer, since that one is
// what gets freed.
float* AlignUp16(void* p) {
  return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15});
}

namespace sse {
// The same loop source is included twice with a different switch. Its namespace is what lets both
// builds define the same function names.
#define CV_BUFFER_WIDE 0
#include "engine/base/CorvelBufferLoops.inc"
#undef CV_BUFFER_WIDE
}  // namespace sse

CORVEL_WIDE_BEGIN
namespace avx2 {
#define CV_BUFFER_WIDE 1
#include "engine/base/CorvelBufferLoops.inc"
#undef CV_BUFFER_WIDE
}  // namespace avx2
CORVEL_WIDE_END

// Chosen once when the library loads; tests and benchmarks may turn it off.
bool gCvWide = CorvelCpuHasAvx2();

// n counts floats, not frames, here and in AddScaledInto, so stereo callers pass twice their frame
// count.
void AddInto(float* out, const float* in, int n) {
  if (gCvWide)
    avx2::CvAddInto(out, in, n);
  else
    sse::CvAddInto(out, in, n);
}

void AddScaledInto(float* out, const float* in, float g, int n) {
  if (gCvWide)
    avx2::CvAddScaledInto(out, in, g, n);
  else
    sse::CvAddScaledInto(out, in, g, n);
}
}  // namespace

// Returns the state actually in force: asking for the wide loops on a CPU without AVX2 yields
// false and keeps the SSE ones.
bool CorvelUseWideBuffers(bool on) {
  gCvWide = on && CorvelCpuHasAvx2();
  return gCvWide;
}
bool CorvelWideBuffers() { return gCvWide; }

float* CorvelMixZoneFrames(const float* source, float* w, int n, bool stereo, const CorvelZoneGains& gains, bool add) {
  if (gCvWide) return avx2::CvMixZoneFrames(source, w, n, stereo, gains, add);
  return sse::CvMixZoneFrames(source, w, n, stereo, gains, add);
}

// Memory is sized for stereo even when the buffer starts mono. With 64 frames, 132 * 16 = 2112
// bytes are allocated and 1048 cleared, while the stereo samples take 512. A negative frame count
// becomes zero.
CCorvelBuffer::CCorvelBuffer(int f, bool s) : frames(f < 0 ? 0 : f), stereo(s) {
  count = frames * (stereo ? 2 : 1);
  // A block too long for one allocation leaves the buffer without data, as
  // a failed allocation does.
  const uint64_t bytes = (2 * static_cast<uint64_t>(frames) + 4) * 16;
  rawBlock = bytes <= UINT32_MAX ? gCorvelPlatform->Alloc(static_cast<uint32_t>(bytes)) : nullptr;
  data = rawBlock ? AlignUp16(rawBlock) : nullptr;
  if (data) std::memset(data, 0, (2 * static_cast<size_t>(frames) + 3) * sizeof(float) * 2);
  readCursor = writeCursor = data;
}

// Only the raw block is owned. The denormal pattern belongs to someone else, so its pointer is
// dropped and not freed.
CCorvelBuffer::~CCorvelBuffer() {
  gCorvelPlatform->Free(rawBlock);
  rawBlock = nullptr;
  data = nullptr;
  denormalPattern = nullptr;
}

// Changes how the samples are interpreted, without reallocating or converting them. What was there
// before is read in the new layout.
void CCorvelBuffer::SetStereo(bool s) {
  stereo = s;
  count = frames * (s ? 2 : 1);
}

void CCorvelBuffer::Clear() {
  for (int i = 0; i < count; ++i) data[i] = 0.0f;
}

void CCorvelBuffer::Fill(float value) {
  for (int i = 0; i < count; ++i) data[i] = value;
}

// Copies as many floats as this buffer counts and converts nothing, so the source must have the
// same layout and at least as many frames.
void CCorvelBuffer::CopyFrom(const CCorvelBuffer& source) {
  std::memcpy(data, source.data, count * sizeof(float));
}

// The pattern must cover at least count floats. Without one, the call does nothing.
void CCorvelBuffer::AddDenormalGuard() {
  if (!denormalPattern) return;
  for (int i = 0; i < count; ++i) data[i] += denormalPattern[i];
}

// Adds one stereo frame at the write cursor and moves past it. There is no bounds check: the
// caller places the cursor and stops at the end of the block.
float* CCorvelBuffer::AccumulateFrame(float left, float right) {
  writeCursor[0] += left;
  writeCursor[1] += right;
  writeCursor += 2;
  return writeCursor;
}

// A mono source goes equally into both sides of a stereo buffer. A stereo source into a mono
// buffer matches neither branch and adds nothing; Add and Multiply treat the pair the same way.
void CCorvelBuffer::MixScaled(const CCorvelBuffer& source, float gain) {
  if (gain == 1.0f) return Add(source);
  if (gain == 0.0f) return;
  if (stereo == source.stereo) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
      data[i] += gain * source.data[i];
      data[i + 1] += gain * source.data[i + 1];
      data[i + 2] += gain * source.data[i + 2];
      data[i + 3] += gain * source.data[i + 3];
    }
    for (; i < count; ++i) data[i] += gain * source.data[i];
  } else if (stereo) {
    for (int f = 0; f < frames; ++f) {
      const float v = gain * source.data[f];
      data[2 * f] += v;
      data[2 * f + 1] += v;
    }
  }
}

// Places the source's first frame at startFrame and drops what no longer fits. With 64 frames and
// a start of 16, source frames 0 to 47 land on 16 to 63 and the read cursor stops at frame 48,
// leaving 16 for MixStereoFromCursor. Both buffers must be stereo.
void CCorvelBuffer::MixStereoAt(CCorvelBuffer& source, float* gain, float step, int startFrame) {
  if (startFrame < 0) startFrame = 0;
  const int n = frames - startFrame;
  // A start at or past the end mixes nothing now. The cursor goes back to the first frame and the
  // gain stays untouched, so the whole source is still to come.
  if (n <= 0) {
    source.readCursor = source.data;
    return;
  }
  // A voice's bus into another bus: never the same frames.
  float* __restrict out = data + 2 * startFrame;
  const float* __restrict in = source.data;
  // The ramp runs on a local copy and is written back as the gain of the next unmixed frame: 0.5
  // with a step of 0.01 over 48 frames returns about 0.98.
  float g = *gain;
  if (step == 0.0f && g == 1.0f) {
    AddInto(out, in, 2 * n);
  } else if (step == 0.0f) {
    AddScaledInto(out, in, g, 2 * n);
  } else {
    for (int i = 0; i < n; ++i) {
      out[2 * i] += g * in[2 * i];
      out[2 * i + 1] += g * in[2 * i + 1];
      g += step;
    }
  }
  *gain = g;
  source.readCursor = source.data + 2 * n;
}

// The first frame gets the unstepped gain, and the final gain is not handed back. While ramping,
// both buffers must share a layout; only the constant-gain path handles mono into stereo.
void CCorvelBuffer::MixRamped(const CCorvelBuffer& source, float gain, float step) {
  if (step == 0.0f) return MixScaled(source, gain);
  float g = gain;
  if (stereo) {
    for (int f = 0; f < frames; ++f) {
      data[2 * f] += g * source.data[2 * f];
      data[2 * f + 1] += g * source.data[2 * f + 1];
      g += step;
    }
  } else {
    for (int f = 0; f < frames; ++f) {
      data[f] += g * source.data[f];
      g += step;
    }
  }
}

// Writes from the start of this buffer, reading where the source's cursor stands. The cursor is
// not advanced, so a second call mixes the same frames again.
void CCorvelBuffer::MixStereoFromCursor(const CCorvelBuffer& source, float gain, float step, int n) {
  if (n > frames) n = frames;
  const float* in = source.readCursor;
  float g = gain;
  if (step == 0.0f && g == 1.0f) {
    AddInto(data, in, 2 * n);
  } else if (step == 0.0f) {
    AddScaledInto(data, in, g, 2 * n);
  } else {
    for (int i = 0; i < n; ++i) {
      data[2 * i] += g * in[2 * i];
      data[2 * i + 1] += g * in[2 * i + 1];
      g += step;
    }
  }
}

void CCorvelBuffer::ScaleRamped(float gl, float gr, float sl, float sr) {
  // Scale knows a single gain, so the shortcut also needs both sides to be equal.
  if (sl == 0.0f && sr == 0.0f && gl == gr) return Scale(gl);
  if (stereo) {
    for (int f = 0; f < frames; ++f) {
      data[2 * f] *= gl;
      data[2 * f + 1] *= gr;
      gl += sl;
      gr += sr;
    }
  } else {
    for (int f = 0; f < frames; ++f) {
      data[f] *= gl;
      gl += sl;
    }
  }
}

void CCorvelBuffer::Scale(float gain) {
  if (gain == 1.0f) return;
  // Clearing before the multiplication matters for infinities and NaNs, which times zero would
  // give NaN instead of silence.
  if (gain == 0.0f) Clear();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    data[i] *= gain;
    data[i + 1] *= gain;
    data[i + 2] *= gain;
    data[i + 3] *= gain;
  }
  for (; i < count; ++i) data[i] *= gain;
}

void CCorvelBuffer::Add(const CCorvelBuffer& source) {
  if (stereo == source.stereo) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
      data[i] += source.data[i];
      data[i + 1] += source.data[i + 1];
      data[i + 2] += source.data[i + 2];
      data[i + 3] += source.data[i + 3];
    }
    for (; i < count; ++i) data[i] += source.data[i];
  } else if (stereo) {
    for (int f = 0; f < frames; ++f) {
      data[2 * f] += source.data[f];
      data[2 * f + 1] += source.data[f];
    }
  }
}

void CCorvelBuffer::Multiply(const CCorvelBuffer& source) {
  if (stereo == source.stereo) {
    for (int i = 0; i < count; ++i) data[i] *= source.data[i];
  } else if (stereo) {
    for (int f = 0; f < frames; ++f) {
      data[2 * f] *= source.data[f];
      data[2 * f + 1] *= source.data[f];
    }
  }
}

// A NaN sample fails the comparison and is passed over; an empty buffer gives 0.
float CCorvelBuffer::Peak() const {
  double peak = 0;
  for (int i = 0; i < count; ++i) {
    const double a = gCorvelPlatform->Fabs(data[i]);
    if (a > peak) peak = a;
  }
  return static_cast<float>(peak);
}

void CCorvelBuffer::StereoPeaks(float* left, float* right) const {
  double l = 0, r = 0;
  for (int f = 0; f + 1 < count; f += 2) {
    const double a = gCorvelPlatform->Fabs(data[f]);
    const double b = gCorvelPlatform->Fabs(data[f + 1]);
    if (a > l) l = a;
    if (b > r) r = b;
  }
  *left = static_cast<float>(l);
  *right = static_cast<float>(r);
}

// --- vectorised ----------------------------------------------------------------

CCorvelSSEBuffer::CCorvelSSEBuffer(int f, bool s) : CCorvelBuffer(f, s) {
  // Sixteen floats plus alignment slack fit in 128 bytes. Clear reads its zeros from floats 12 to
  // 15 and MixScaled overwrites floats 0 to 3, so the two ranges must stay apart.
  rawScratch = gCorvelPlatform->Alloc(128);
  scratch = rawScratch ? AlignUp16(rawScratch) : nullptr;
  if (scratch) {
    for (int i = 0; i < 8; ++i) scratch[i] = 0;
    for (int i = 8; i < 12; ++i) scratch[i] = -1.0f;
    for (int i = 12; i < 16; ++i) scratch[i] = 0.0f;
  }
}

CCorvelSSEBuffer::~CCorvelSSEBuffer() {
  gCorvelPlatform->Free(rawScratch);
  rawScratch = nullptr;
  scratch = nullptr;
}

void CCorvelSSEBuffer::Clear() {
  const __m128 z = _mm_load_ps(scratch + 12);
  const int g = Groups();
  float* const d = data;  // held in a register: the stores cannot move it
  for (int i = 0; i < g; ++i) _mm_store_ps(d + 4 * i, z);
}

void CCorvelSSEBuffer::CopyFrom(const CCorvelBuffer& source) {
  const int g = Groups();
  // Aligned loads fault on an address that is not a multiple of 16, so the source's data must be
  // aligned as the constructor aligns its own.
  for (int i = 0; i < g; ++i) _mm_store_ps(data + 4 * i, _mm_load_ps(source.data + 4 * i));
}

void CCorvelSSEBuffer::AddDenormalGuard() {
  if (!denormalPattern) return;
  if (gCvWide)
    avx2::CvAddPattern(data, denormalPattern, 4 * Groups());
  else
    sse::CvAddPattern(data, denormalPattern, 4 * Groups());
}

void CCorvelSSEBuffer::MixScaled(const CCorvelBuffer& source, float gain) {
  if (gain == 1.0f) return Add(source);
  if (gain == 0.0f) return;
  if (stereo != source.stereo) return CCorvelBuffer::MixScaled(source, gain);
  _mm_store_ps(scratch, _mm_set1_ps(gain));
  const __m128 gv = _mm_load_ps(scratch);
  const int g = Groups();
  for (int i = 0; i < g; ++i) {
    const __m128 s = _mm_load_ps(source.data + 4 * i);
    _mm_store_ps(data + 4 * i, _mm_add_ps(_mm_load_ps(data + 4 * i), _mm_mul_ps(s, gv)));
  }
}

void CCorvelSSEBuffer::MixRamped(const CCorvelBuffer& source, float gain, float step) {
  if (step == 0.0f) return MixScaled(source, gain);
  if (!stereo) return CCorvelBuffer::MixRamped(source, gain, step);
  // One register holds two stereo frames, so each gain appears twice and a group advances by two
  // steps. From 0.5 with step 0.1 the lanes are 0.5, 0.5, 0.6, 0.6, then 0.7, 0.7, 0.8, 0.8.
  __m128 gv = _mm_setr_ps(gain, gain, gain + step, gain + step);
  const __m128 sv = _mm_set1_ps(2 * step);
  const int g = Groups();
  for (int i = 0; i < g; ++i) {
    const __m128 s = _mm_load_ps(source.data + 4 * i);
    _mm_store_ps(data + 4 * i, _mm_add_ps(_mm_load_ps(data + 4 * i), _mm_mul_ps(s, gv)));
    gv = _mm_add_ps(gv, sv);
  }
}

void CCorvelSSEBuffer::ScaleRamped(float gl, float gr, float sl, float sr) {
  if (sl == 0.0f && sr == 0.0f && gl == gr) return Scale(gl);
  __m128 gv, sv;
  if (stereo) {
    gv = _mm_setr_ps(gl, gr, gl + sl, gr + sr);
    sv = _mm_setr_ps(2 * sl, 2 * sr, 2 * sl, 2 * sr);
  } else {
    // Mono packs four successive frames in a register, hence four steps per group: from 0 with
    // step 0.1, the lanes 0, 0.1, 0.2, 0.3 are followed by 0.4 to 0.7. The right gain plays no
    // part.
    gv = _mm_setr_ps(gl, gl + sl, gl + 2 * sl, gl + 3 * sl);
    sv = _mm_set1_ps(4 * sl);
  }
  const int g = Groups();
  for (int i = 0; i < g; ++i) {
    _mm_store_ps(data + 4 * i, _mm_mul_ps(_mm_load_ps(data + 4 * i), gv));
    gv = _mm_add_ps(gv, sv);
  }
}

void CCorvelSSEBuffer::Scale(float gain) {
  if (gain == 1.0f) return;
  if (!stereo) return CCorvelBuffer::Scale(gain);
  if (gain == 0.0f) Clear();
  const __m128 gv = _mm_set1_ps(gain);
  const int g = Groups();
  for (int i = 0; i < g; ++i) _mm_store_ps(data + 4 * i, _mm_mul_ps(_mm_load_ps(data + 4 * i), gv));
}

void CCorvelSSEBuffer::Add(const CCorvelBuffer& source) {
  if (stereo != source.stereo) return CCorvelBuffer::Add(source);
  const int g = Groups();
  for (int i = 0; i < g; ++i)
    _mm_store_ps(data + 4 * i, _mm_add_ps(_mm_load_ps(data + 4 * i), _mm_load_ps(source.data + 4 * i)));
}

void CCorvelSSEBuffer::StereoPeaks(float* left, float* right) const {
  // Tracking the lowest and highest value per lane avoids taking absolute values in the loop; the
  // larger of the negated minimum and the maximum is the peak. Lanes 0 and 2 are left, 1 and 3
  // right.
  __m128 mn = _mm_setzero_ps(), mx = _mm_setzero_ps();
  // Rounds down so that nothing beyond count enters the peaks. Five stereo frames make 10 floats:
  // two groups, then floats 8 and 9 by hand.
  const int g = count >> 2;
  for (int i = 0; i < g; ++i) {
    const __m128 v = _mm_load_ps(data + 4 * i);
    mn = _mm_min_ps(mn, v);
    mx = _mm_max_ps(mx, v);
  }
  alignas(16) float lo[4], hi[4];
  _mm_store_ps(lo, mn);
  _mm_store_ps(hi, mx);
  float lane[4];
  for (int k = 0; k < 4; ++k) lane[k] = -lo[k] > hi[k] ? -lo[k] : hi[k];
  // A stereo buffer with an odd frame count leaves one frame past the groups.
  for (int i = 4 * g; i + 1 < count; i += 2) {
    const float a = data[i] < 0 ? -data[i] : data[i];
    const float b = data[i + 1] < 0 ? -data[i + 1] : data[i + 1];
    if (a > lane[0]) lane[0] = a;
    if (b > lane[1]) lane[1] = b;
  }
  *left = lane[0] > lane[2] ? lane[0] : lane[2];
  *right = lane[1] > lane[3] ? lane[1] : lane[3];
}

// Runs when gCvWide is initialised and again whenever the wide loops are requested, so the flag
// cannot become true without AVX2. Until that initialisation the flag is zero and calls take the
// SSE loops.
bool CorvelCpuHasAvx2() {
  // Asked while libraries load, before the runtime may have read the CPU's features.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
