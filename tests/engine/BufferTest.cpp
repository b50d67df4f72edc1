/*
 * Checks the plain buffer class against its vectorised subclass, and the vector loops against each
 * other and against scalar arithmetic. The parameterised test feeds identical random data to both
 * classes and accepts small rounding differences. The single tests pin exact results: gain
 * shortcuts, mono and stereo mixes, cursors, peaks. The last test demands equal bits, and so
 * depends on a switch between wide and narrow loops that outlives the buffers it is used with.
 * Fixed seeds let a test rebuild the same input at will instead of keeping copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/CorvelBuffer.h"

namespace {

// Fills just the count samples in use, so two buffers of the same layout get the same values from
// the same seed, whichever class they are.
void FillRandom(CCorvelBuffer& b, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < b.count; ++i) b.data[i] = u(rng);
}

// Two destinations with equal content and two sources with equal content, differing only in class.
// The members are held by the base type so that one operation can be applied to either side.
struct Pair {
  std::unique_ptr<CCorvelBuffer> plain, sse, plainSrc, sseSrc;
  Pair(int frames, bool stereo, bool srcStereo) {
    plain = std::make_unique<CCorvelBuffer>(frames, stereo);
    sse = std::make_unique<CCorvelSSEBuffer>(frames, stereo);
    plainSrc = std::make_unique<CCorvelBuffer>(frames, srcStereo);
    sseSrc = std::make_unique<CCorvelSSEBuffer>(frames, srcStereo);
    FillRandom(*plain, 1);
    FillRandom(*sse, 1);
    FillRandom(*plainSrc, 2);
    FillRandom(*sseSrc, 2);
  }
};

struct OpCase {
  const char* name;
  std::function<void(CCorvelBuffer& self, CCorvelBuffer& src)> op;
};

class BufferAgreement : public ::testing::TestWithParam<std::tuple<int, bool, bool>> {};

TEST_P(BufferAgreement, PlainAndVectorisedAgree) {
  // Static, so the lambdas below can name it without a capture. 256 entries cover the largest
  // case, 128 stereo frames.
  static float kPattern[256];
  for (int i = 0; i < 256; ++i) kPattern[i] = (i & 1) ? -1e-9f : 1e-9f;
  // CopyFrom and MixRamped run only when both layouts match; otherwise the buffers stay as filled
  // and still compare equal. MixScaled and Add also run with mixed layouts.
  const OpCase ops[] = {
      {"Clear", [](CCorvelBuffer& s, CCorvelBuffer&) { s.Clear(); }},
      {"CopyFrom", [](CCorvelBuffer& s, CCorvelBuffer& src) { if (s.stereo == src.stereo) s.CopyFrom(src); }},
      {"AddDenormalGuard", [](CCorvelBuffer& s, CCorvelBuffer&) { s.denormalPattern = kPattern; s.AddDenormalGuard(); }},
      {"MixScaled", [](CCorvelBuffer& s, CCorvelBuffer& src) { s.MixScaled(src, 0.37f); }},
      {"MixScaled1", [](CCorvelBuffer& s, CCorvelBuffer& src) { s.MixScaled(src, 1.0f); }},
      {"MixRamped", [](CCorvelBuffer& s, CCorvelBuffer& src) { if (s.stereo == src.stereo) s.MixRamped(src, 0.2f, 0.003f); }},
      {"ScaleRamped", [](CCorvelBuffer& s, CCorvelBuffer&) { s.ScaleRamped(0.9f, 0.4f, -0.002f, 0.001f); }},
      {"ScaleRampedEqual", [](CCorvelBuffer& s, CCorvelBuffer&) { s.ScaleRamped(0.6f, 0.6f, 0, 0); }},
      {"Scale", [](CCorvelBuffer& s, CCorvelBuffer&) { s.Scale(-0.7f); }},
      {"Scale0", [](CCorvelBuffer& s, CCorvelBuffer&) { s.Scale(0.0f); }},
      {"Add", [](CCorvelBuffer& s, CCorvelBuffer& src) { s.Add(src); }},
  };
  const auto [frames, stereo, srcStereo] = GetParam();
  for (const OpCase& c : ops) {
    // A fresh pair for each operation, so a difference is reported under the operation that caused
    // it and does not carry into the next.
    Pair p(frames, stereo, srcStereo);
    c.op(*p.plain, *p.plainSrc);
    c.op(*p.sse, *p.sseSrc);
    for (int i = 0; i < p.plain->count; ++i)
      ASSERT_NEAR(p.plain->data[i], p.sse->data[i], 1e-5f) << c.name << " sample " << i;
    // Peaks are read after the operation, on its result. A mono buffer has no left and right pairs
    // to read.
    float pl, pr, sl, sr;
    if (stereo) {
      p.plain->StereoPeaks(&pl, &pr);
      p.sse->StereoPeaks(&sl, &sr);
      EXPECT_NEAR(pl, sl, 1e-5f) << c.name;
      EXPECT_NEAR(pr, sr, 1e-5f) << c.name;
    }
  }
}

// Sixteen layouts. The counts 1 and 7 do not fill groups of four floats: 7 mono frames leave 3
// over, 7 stereo frames (14 floats) leave 2.
INSTANTIATE_TEST_SUITE_P(Layouts, BufferAgreement,
                         ::testing::Combine(::testing::Values(1, 7, 64, 128), ::testing::Bool(), ::testing::Bool()));

TEST(Buffer, ShortcutsAreExact) {
  for (bool vectorised : {false, true}) {
    std::unique_ptr<CCorvelBuffer> b(vectorised ? new CCorvelSSEBuffer(32, true) : new CCorvelBuffer(32, true));
    FillRandom(*b, 3);
    // The copy is compared by bytes because a float comparison would take -0 and +0 as equal.
    std::vector<float> before(b->data, b->data + b->count);
    b->Scale(1.0f);
    EXPECT_EQ(std::memcmp(before.data(), b->data, b->count * sizeof(float)), 0);
    CCorvelBuffer src(32, true);
    FillRandom(src, 4);
    b->MixScaled(src, 0.0f);
    EXPECT_EQ(std::memcmp(before.data(), b->data, b->count * sizeof(float)), 0);
    // Makes each sample strictly negative, since a plain multiplication such as -0.5 * 0 would
    // yield -0 and fail the sign check below.
    for (int i = 0; i < b->count; ++i) b->data[i] = -std::fabs(b->data[i]) - 1e-3f;
    b->Scale(0.0f);
    for (int i = 0; i < b->count; ++i) ASSERT_FALSE(std::signbit(b->data[i])) << i;  // +0, not -0
  }
}

TEST(Buffer, ChannelCombinations) {
  for (bool vectorised : {false, true}) {
    std::unique_ptr<CCorvelBuffer> st(vectorised ? new CCorvelSSEBuffer(8, true) : new CCorvelBuffer(8, true));
    std::unique_ptr<CCorvelBuffer> mono(vectorised ? new CCorvelSSEBuffer(8, false) : new CCorvelBuffer(8, false));
    // Frame f holds f + 1, so at half gain frame 2 must read 1.5 on both sides. These values are
    // exact in binary, which permits exact comparison.
    for (int f = 0; f < 8; ++f) mono->data[f] = static_cast<float>(f + 1);
    st->MixScaled(*mono, 0.5f);
    for (int f = 0; f < 8; ++f) {
      EXPECT_EQ(st->data[2 * f], 0.5f * (f + 1));
      EXPECT_EQ(st->data[2 * f + 1], 0.5f * (f + 1));
    }
    // A stereo source leaves a mono destination unchanged in these three operations; it is not
    // folded down.
    std::vector<float> monoBefore(mono->data, mono->data + 8);
    mono->Add(*st);
    mono->MixScaled(*st, 0.3f);
    mono->Multiply(*st);
    EXPECT_EQ(std::vector<float>(mono->data, mono->data + 8), monoBefore);
  }
}

TEST(Buffer, RampsAndCursors) {
  CCorvelBuffer dst(8, true), src(8, true);
  src.Fill(1.0f);
  float gain = 0.0f;
  // From frame 4 the gains are 0, 0.25, 0.5 and 0.75. The stepped gain, 1.0, is written back so
  // that the next block can continue the ramp.
  dst.MixStereoAt(src, &gain, 0.25f, 4);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(dst.data[2 * f], 0.0f);
  for (int f = 4; f < 8; ++f) EXPECT_FLOAT_EQ(dst.data[2 * f + 1], 0.25f * (f - 4));
  EXPECT_FLOAT_EQ(gain, 1.0f);
  EXPECT_EQ(src.readCursor, src.data + 8);
  CCorvelBuffer next(8, true);
  // Takes up the source at frame 4, where the previous mix left its read cursor, but writes from
  // the start of its own buffer and stops after 4 frames.
  next.MixStereoFromCursor(src, gain, 0.0f, 4);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(next.data[2 * f], 1.0f);
  EXPECT_EQ(next.data[8], 0.0f);
  // Start at the end touches nothing and leaves the cursor at the start.
  CCorvelBuffer untouched(8, true);
  gain = 1.0f;
  untouched.MixStereoAt(src, &gain, 0.0f, 8);
  EXPECT_EQ(src.readCursor, src.data);
  EXPECT_EQ(untouched.Peak(), 0.0f);
  // Accumulate through the write cursor.
  untouched.RewindCursors();
  untouched.AccumulateFrame(0.5f, -0.5f);
  // Each call moves on by one stereo frame, so this one fills samples 2 and 3 and returns the
  // position after them.
  float* c = untouched.AccumulateFrame(0.25f, 0.75f);
  EXPECT_EQ(c, untouched.data + 4);
  EXPECT_EQ(untouched.data[3], 0.75f);
}

TEST(Buffer, PeaksAndModeChange) {
  CCorvelBuffer b(16, true);
  EXPECT_EQ(b.Peak(), 0.0f);
  b.Fill(-0.25f);
  // An odd index is a right sample, so only the right peak rises; peaks are absolute values.
  b.data[5] = -0.9f;
  EXPECT_FLOAT_EQ(b.Peak(), 0.9f);
  float l, r;
  b.StereoPeaks(&l, &r);
  EXPECT_FLOAT_EQ(l, 0.25f);
  EXPECT_FLOAT_EQ(r, 0.9f);
  // Going mono halves count from 32 to 16 but keeps the storage: Clear then reaches sample 15 and
  // leaves sample 16 as it was.
  b.SetStereo(false);
  EXPECT_EQ(b.count, 16);
  b.Clear();
  EXPECT_EQ(b.data[15], 0.0f);
  EXPECT_EQ(b.data[16], -0.25f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 16, 0u);
}

// The per-voice loops on 256-bit and on 128-bit vectors, and a zone's mix
// against its sums written out frame by frame: the same bits, over frame
// counts that leave every kind of remainder after the vector groups.
TEST(Buffer, WideAndNarrowLoopsGiveTheSameBits) {
  // The result tells whether wide loops can be compared here. If not, the narrow loops are still
  // checked against the written-out sums.
  const bool wide = CorvelUseWideBuffers(true);
  struct Run {
    std::vector<float> bus, voice;
  };
  // Runs one operation on freshly seeded buffers and returns both, because operation 0 changes the
  // voice and the others mix into the bus.
  auto run = [](bool w, int frames, bool srcStereo, int op) {
    CorvelUseWideBuffers(w);
    CCorvelSSEBuffer bus(frames, true), voice(frames, srcStereo);
    FillRandom(bus, 3);
    FillRandom(voice, 4);
    static float pattern[256];
    for (int i = 0; i < 256; ++i) pattern[i] = (i & 1) ? -1e-9f : 1e-9f;
    voice.denormalPattern = pattern;
    float g = 0.37f;
    switch (op) {
      case 0: voice.AddDenormalGuard(); break;
      case 1: g = 1.0f; bus.MixStereoAt(voice, &g, 0.0f, 0); break;
      // Starts part of the way in: with 7 frames the mix begins at frame 2 and covers 5.
      case 2: bus.MixStereoAt(voice, &g, 0.0f, frames / 3); break;
      case 3: bus.MixStereoAt(voice, &g, 0.002f, 1); break;
      case 4: bus.MixStereoFromCursor(voice, 1.0f, 0.0f, frames); break;
      case 5: bus.MixStereoFromCursor(voice, g, 0.0f, frames); break;
      default: {
        // Operations 6 and 7 hold the gains, 8 and 9 ramp them; even numbers add to the bus, odd
        // ones overwrite it.
        const bool held = op < 8;
        // Positional order is ll, rr, lr, rl, then their steps in the same order. It must match
        // the scalar gains and steps further down.
        const CorvelZoneGains z{0.8f, 0.6f, 0.25f, -0.15f, held ? 0 : 1e-3f, held ? 0 : -2e-3f, held ? 0 : 3e-3f, 0};
        float* end = CorvelMixZoneFrames(voice.data, bus.data, frames, srcStereo, z, op % 2 == 0);
        EXPECT_EQ(end, bus.data + 2 * frames);
      }
    }
    return Run{std::vector<float>(bus.data, bus.data + bus.count), std::vector<float>(voice.data, voice.data + voice.count)};
  };
  for (int frames : {1, 2, 3, 5, 7, 8, 64, 127, 128}) {
    for (bool srcStereo : {false, true}) {
      for (int op = 0; op < 10; ++op) {
        if (op >= 1 && op <= 5 && !srcStereo) continue;  // a voice's bus into a channel is stereo
        const Run narrow = run(false, frames, srcStereo, op);
        if (wide) {
          const Run w = run(true, frames, srcStereo, op);
          EXPECT_EQ(0, std::memcmp(w.bus.data(), narrow.bus.data(), w.bus.size() * sizeof(float)))
              << "op " << op << " frames " << frames << " stereo " << srcStereo;
          EXPECT_EQ(0, std::memcmp(w.voice.data(), narrow.voice.data(), w.voice.size() * sizeof(float)))
              << "op " << op << " frames " << frames << " stereo " << srcStereo;
        }
        if (op >= 6) {
          // The gains written out, stepped frame by frame where they ramp:
          // left a*ll + b*rl, right a*lr + b*rr.
          CCorvelBuffer bus(frames, true), voice(frames, srcStereo);
          FillRandom(bus, 3);
          FillRandom(voice, 4);
          const bool held = op < 8;
          float ll = 0.8f, rr = 0.6f, lr = 0.25f, rl = -0.15f;
          for (int f = 0; f < frames; ++f) {
            // A mono voice uses only ll and rr: a sample of 0.5 gives 0.4 left and 0.3 right in
            // frame 0. The cross gains apply to stereo alone.
            const float a = srcStereo ? voice.data[2 * f] : voice.data[f];
            const float b = srcStereo ? voice.data[2 * f + 1] : 0.0f;
            const float l = srcStereo ? a * ll + b * rl : a * ll;
            const float r = srcStereo ? a * lr + b * rr : a * rr;
            const bool add = op % 2 == 0;
            // The voice's sum is formed first and then added to the bus. Another grouping could
            // round differently and break the bit comparison.
            const float wl = add ? bus.data[2 * f] + l : l, wr = add ? bus.data[2 * f + 1] + r : r;
            EXPECT_EQ(0, std::memcmp(&wl, &narrow.bus[2 * f], sizeof(float))) << "op " << op << " frame " << f;
            EXPECT_EQ(0, std::memcmp(&wr, &narrow.bus[2 * f + 1], sizeof(float))) << "op " << op << " frame " << f;
            // Stepped after use, so frame 0 has the starting gains. Repeated addition is
            // deliberate here: start + f * step can round to other bits.
            if (!held) {
              ll += 1e-3f;
              rr += -2e-3f;
              lr += 3e-3f;
            }
          }
        }
      }
    }
  }
  CorvelUseWideBuffers(true);
}

}  // namespace
