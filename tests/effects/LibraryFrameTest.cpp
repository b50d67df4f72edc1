// What every effect library shows the host: its identity, its parameter
// descriptions, its settings block, and the start of a processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "EffectRig.h"

namespace {

using fxtest::Effect;

// What one library must report. The tests take their loop bounds and block sizes from here and not
// from the library, so a parameter added to an effect fails until its row is changed too.
struct LibraryCase {
  const char* library;
  const char16_t* name;
  uint8_t id[16];
  uint32_t typeId;  // 0 where no stored id is known
  int params;
  // The size GetState must return. It doesn't follow from params alone: fx_eq4 has 48 for 11
  // parameters, which is 4 * (11 + 1), but the same sum for the compressor's 5 would give 24 and
  // not 28.
  int stateBytes;
  int quickParams;
  // Compared with hasMixParam; mixParamIndex must be 0 whether or not there is a mix.
  int32_t hasMix;
  bool infoBeyondUntouched = false;  // an index beyond the count gets nothing written, not even itself
  // True when the processor reads the host's tempo, exactly once a block; false means it must not
  // ask at all.
  bool tempoSynced = false;
};

// The first entry is the library's file name without its extension. The two flags at the end are
// false when left off, but tempoSynced can't be given without the one before it, hence the "false,
// true" pairs.
const LibraryCase kLibraries[] = {
    {"fx_erverb", u"Early Reflections Reverb",
     {0xE6, 0x49, 0x32, 0xF6, 0xE8, 0x46, 0x60, 0x4D, 0xBF, 0xA2, 0x14, 0x2E, 0xD9, 0xDA, 0x7A, 0xF0}, 0x92F99C2Cu,
     12, 56, 3, 1},
    {"fx_reverb", u"Reverb",
     {0x3C, 0x19, 0xC2, 0x5C, 0xB5, 0x56, 0x85, 0x46, 0x84, 0xCB, 0x67, 0x2C, 0x78, 0xE0, 0xB6, 0x8B}, 0, 9, 40, 3, 1},
    {"fx_eq4", u"EQ - 4 Band",
     {0x81, 0x90, 0x5A, 0xAA, 0xF6, 0x06, 0x33, 0x49, 0xAA, 0xF1, 0xEF, 0x91, 0x5A, 0x6F, 0xBC, 0xCB}, 0x2B41B85Fu,
     11, 48, 4, 1},
    {"compressor", u"Compressor",
     {0xc6, 0x0c, 0xaa, 0xb7, 0x52, 0xbb, 0x52, 0x48, 0xb6, 0x34, 0xe5, 0xc8, 0xe7, 0x01, 0xe0, 0xee}, 0, 5, 28, 0, 0},
    {"fx_wavera_bpm", u"Wavera BPM",
     {0x84, 0xDF, 0x10, 0xD9, 0xD2, 0xFE, 0x6A, 0x4F, 0x9A, 0x75, 0xC0, 0xE9, 0x41, 0xF6, 0x8A, 0x08}, 0, 7, 28, 4, 1,
     false, true},
    {"twin", u"Twin (mono)",
     {0x15, 0x6a, 0x2d, 0x6c, 0x42, 0x81, 0x5e, 0x45, 0x8a, 0x22, 0xd4, 0x4a, 0x78, 0x88, 0xf6, 0x2e}, 0, 10, 48, 4, 1},
    {"tube", u"Tube",
     {0x91, 0x03, 0x76, 0x77, 0x61, 0xf6, 0x5d, 0x4f, 0xa5, 0x39, 0x33, 0xb9, 0x40, 0x7e, 0x42, 0x3f}, 0, 6, 28, 3, 1,
     true},
    {"fx_pitch", u"Pitch Shifter (mono)",
     {0xeb, 0x91, 0xd3, 0x67, 0xe4, 0x74, 0x42, 0x4a, 0xb4, 0x75, 0x63, 0x0d, 0xa0, 0x2f, 0x5f, 0x92}, 0, 4, 20, 4, 1},
    {"growl", u"Growl",
     {0xb7, 0x7a, 0x35, 0xfe, 0xf4, 0x26, 0x86, 0x48, 0xb9, 0xa6, 0x30, 0x08, 0x53, 0x90, 0x99, 0xc7}, 0, 5, 24, 3, 1},
    {"fx_monoverb", u"Reverb Lite (mono)",
     {0xf3, 0x6d, 0x64, 0x21, 0x61, 0x63, 0x38, 0x4d, 0x81, 0x22, 0x9d, 0x30, 0x93, 0xea, 0x46, 0xc2}, 0, 7, 32, 3, 1},
    {"limiter", u"Limiter",
     {0xe3, 0x0a, 0xab, 0xc0, 0xb7, 0x46, 0xf6, 0x49, 0xa4, 0xf6, 0xbe, 0x73, 0xc8, 0x25, 0x43, 0x50}, 0, 4, 24, 0, 0},
    {"fx_ringer", u"Ring Modulator",
     {0x51, 0x4a, 0xf1, 0x1c, 0xf6, 0x33, 0xfb, 0x4a, 0x88, 0xcc, 0x7f, 0x32, 0x6f, 0x56, 0xec, 0x9a}, 0, 3, 20, 3, 1,
     true},
    {"Gribble", u"Gribble",
     {0x2c, 0x8b, 0xf1, 0x7b, 0xb5, 0xa8, 0xd9, 0x4e, 0x8f, 0xea, 0xa1, 0x9b, 0xdc, 0x6c, 0x73, 0x01}, 0, 4, 20, 3, 1},
    {"chorus", u"Chorus",
     {0xe0, 0x61, 0x78, 0xd5, 0x8d, 0x04, 0xa7, 0x42, 0xaf, 0xe9, 0x8a, 0x0b, 0x8c, 0x37, 0x10, 0xd3}, 0, 6, 28, 3, 1},
    {"fx_chorus_delay_mono", u"Chorus / Delay (mono)",
     {0x4b, 0xb7, 0xba, 0x73, 0xbe, 0xad, 0xfd, 0x4c, 0x85, 0xd7, 0xa8, 0x2d, 0xf9, 0xf1, 0x81, 0x17}, 0, 7, 32, 4, 1,
     true},
    {"delay", u"Delay",
     {0x9d, 0x3a, 0x20, 0x03, 0x22, 0xf1, 0xe5, 0x42, 0xae, 0xba, 0xb0, 0x60, 0xe0, 0x8b, 0xc0, 0x0c}, 0, 6, 28, 2, 1},
    {"fx_delay_mono", u"Delay (mono)",
     {0x73, 0x95, 0xae, 0x8c, 0xbf, 0xf0, 0x48, 0x45, 0xaf, 0x17, 0x4a, 0xa1, 0x47, 0x53, 0x20, 0x07}, 0, 5, 24, 3, 1,
     true},
    {"fx_delay_bpm", u"Delay (BPM)",
     {0x28, 0xd2, 0xb7, 0xe4, 0x40, 0xf8, 0xb6, 0x44, 0x8a, 0xdf, 0xf4, 0x0c, 0xfd, 0x67, 0x2b, 0x7b}, 0, 6, 28, 4, 1,
     false, true},
    {"flanger", u"Flanger",
     {0xd5, 0x38, 0x58, 0x46, 0x71, 0x99, 0x41, 0x41, 0x97, 0xe0, 0x83, 0xb4, 0x9e, 0x10, 0x9c, 0x27}, 0, 6, 28, 4, 1,
     true},
    {"fx_flanger_bpm", u"Flanger (BPM)",
     {0xab, 0x22, 0xbe, 0x46, 0xa7, 0xfa, 0xb0, 0x41, 0xbe, 0x38, 0xbd, 0xdf, 0x36, 0x39, 0xce, 0x14}, 0, 7, 28, 4, 1,
     false, true},
};

class LibraryFrame : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryFrame, NamesItselfWithItsGuid) {
  const LibraryCase& c = GetParam();
  Effect fx(c.library);
  ASSERT_TRUE(fx.Loaded()) << c.library;
  FxInfo info;
  // Filling the struct first keeps a field the library forgot to write from passing by luck, above
  // all mixParamIndex, whose expected value is 0.
  std::memset(&info, 0x5A, sizeof info);
  fx.data()->GetInfo(&info);
  EXPECT_EQ(std::u16string(info.name), std::u16string(c.name));
  EXPECT_EQ(std::memcmp(info.id, c.id, 16), 0);
  if (c.typeId) EXPECT_EQ(fxtest::Crc32(info.id, 16), c.typeId);
  EXPECT_EQ(info.hasMixParam, c.hasMix);
  EXPECT_EQ(info.mixParamIndex, 0);
  int count = -1;
  fx.data()->GetParamCount(&count);
  EXPECT_EQ(count, c.params);
  fx.data()->GetQuickParamCount(&count);
  EXPECT_EQ(count, c.quickParams);
}

TEST_P(LibraryFrame, DescribesEachParameterAndOnlyTheIndexBeyond) {
  const LibraryCase& c = GetParam();
  Effect fx(c.library);
  ASSERT_TRUE(fx.Loaded());
  // Starts true for fx_erverb, fx_reverb and fx_monoverb, which answer for index 0 as effects with
  // lists do, whether or not the loop below finds a list in them.
  bool hasLists = std::string(c.library).find("verb") != std::string::npos;
  for (int i = 0; i < c.params; ++i) {
    FxParamInfo info;
    std::memset(&info, 0x5A, sizeof info);
    fx.data()->GetParamInfo(i, &info);
    EXPECT_EQ(info.index, i);
    EXPECT_GT(std::u16string(info.name).size(), 0u);
    // Units may be empty, unlike the name and description, but must end inside the field. Left
    // unwritten, the 0x5A filling would hold no terminator and read as too long.
    EXPECT_LT(std::u16string(info.units).size(), 128u);
    EXPECT_GT(std::u16string(info.description).size(), 0u);
    FxValue v;
    fx.data()->GetValue(i, &v);
    EXPECT_EQ(v.type, info.valueType);
    if (info.kind == kFxKindTrigger) {
      // A momentary action: no stored value, and setting one changes nothing.
      EXPECT_EQ(info.valueType, kFxValueNone);
      EXPECT_EQ(info.min.i, 0);
      EXPECT_EQ(info.max.i, 1);
      fx.SetInt(i, 5);
      fx.data()->GetValue(i, &v);
      EXPECT_EQ(v.type, kFxValueNone);
      EXPECT_EQ(v.value.i, 0);
    } else if (info.valueType == kFxValueFloat) {
      EXPECT_LT(info.min.f, info.max.f);
    } else {
      // Whatever is neither a trigger nor a float has to be a list. Its max is the last entry's
      // index and not the count, so a max of 4 goes with 5 entries, 0 to 4.
      ASSERT_EQ(info.kind, kFxKindList);
      hasLists = true;
      EXPECT_EQ(info.min.i, 0);
      int entries = 0;
      fx.data()->GetEnumCount(i, &entries);
      EXPECT_EQ(entries, info.max.i + 1);
      char16_t name[kFxTextUnits];
      for (int e = 0; e < entries; ++e) {
        fx.data()->GetEnumName(i, e, name);
        EXPECT_GT(std::u16string(name).size(), 0u);
      }
    }
  }
  // Index 0 is never a list: effects with lists (and the reverbs) answer 0
  // entries for it, effects without keep the framework's answer and write
  // nothing.
  int entries = 99;
  // 99 is a mark no effect would answer with here, so it tells "wrote 0" from "wrote nothing"; the
  // u'x' below does the same for the name.
  fx.data()->GetEnumCount(0, &entries);
  EXPECT_EQ(entries, hasLists ? 0 : 99);
  char16_t text[kFxTextUnits] = {u'x', 0};
  fx.data()->GetEnumName(0, 0, text);
  EXPECT_EQ(text[0], hasLists ? 0 : u'x');

  FxParamInfo beyond;
  std::memset(&beyond, 0x5A, sizeof beyond);
  fx.data()->GetParamInfo(c.params, &beyond);
  EXPECT_EQ(beyond.index, c.infoBeyondUntouched ? 0x5A5A5A5A : c.params);
  EXPECT_EQ(beyond.kind, 0x5A5A5A5A);
  EXPECT_EQ(beyond.name[0], 0x5A5A);
  // The value has to survive both an index one past the last and a negative one.
  FxValue untouched = FxValue::Int(77);
  fx.data()->GetValue(c.params, &untouched);
  fx.data()->GetValue(-1, &untouched);
  EXPECT_EQ(untouched.value.i, 77);

  char16_t quick[kFxTextUnits] = {u'x', 0};
  fx.data()->GetQuickParamName(c.quickParams, quick);
  EXPECT_EQ(quick[0], 0);
}

TEST_P(LibraryFrame, StateRoundTripsAndOnlyItsExactSizeIsTaken) {
  const LibraryCase& c = GetParam();
  // The first effect is given new settings and saved; the second keeps its starting settings until
  // a block of the right size reaches it.
  Effect a(c.library), b(c.library);
  ASSERT_TRUE(a.Loaded() && b.Loaded());
  // Move every parameter somewhere inside its range, away from its start.
  for (int i = 0; i < c.params; ++i) {
    // The fraction grows with the index, so neighbours land at different points of their ranges:
    // 0.3 for parameter 0, 0.347 for 1 and 0.817 for 11, the highest index in the table. Lists go
    // to their last entry, and a trigger ignores the set.
    FxParamInfo info;
    a.data()->GetParamInfo(i, &info);
    if (info.valueType == kFxValueFloat)
      a.SetFloat(i, info.min.f + (info.max.f - info.min.f) * (0.3f + 0.047f * static_cast<float>(i)));
    else
      a.SetInt(i, info.max.i);
  }
  void* block = nullptr;
  const int size = a.data()->GetState(&block);
  ASSERT_EQ(size, c.stateBytes);
  ASSERT_NE(block, nullptr);

  b.data()->SetState(block, size - 1);  // a block of another size is someone else's
  b.data()->SetState(block, size + 1);
  for (int i = 0; i < c.params; ++i) {
    FxValue va, vb;
    a.data()->GetValue(i, &va);
    b.data()->GetValue(i, &vb);
    FxParamInfo info;
    b.data()->GetParamInfo(i, &info);
    // Only floats can prove that the wrong sizes were refused: a trigger reads the same in both
    // effects, and a list may already start at its last entry.
    if (info.valueType == kFxValueFloat) EXPECT_NE(va.value.f, vb.value.f) << "parameter " << i;
  }
  b.data()->SetState(block, size);
  for (int i = 0; i < c.params; ++i) {
    FxValue va, vb;
    a.data()->GetValue(i, &va);
    b.data()->GetValue(i, &vb);
    EXPECT_EQ(va.type, vb.type);
    EXPECT_EQ(va.value.i, vb.value.i) << "parameter " << i;
  }
  void* again = nullptr;
  // Saving again must give the same bytes, which also covers any words of the block that no
  // parameter reads back.
  ASSERT_EQ(b.data()->GetState(&again), size);
  EXPECT_EQ(std::memcmp(block, again, static_cast<size_t>(size)), 0);
  // Each block goes back to the descriptor that made it, and only now, because the comparison
  // above still reads both.
  a.data()->FreeState(block);
  b.data()->FreeState(again);
}

// Stored banks are outside input: whatever their bytes, the processor runs on
// sound settings and makes sound output.
TEST_P(LibraryFrame, HostileStateGivesSoundSettings) {
  const LibraryCase& c = GetParam();
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  // Besides the values that aren't finite, 3e38 lies just under the float maximum, so nearly any
  // gain overflows it, and 1e-40 is subnormal.
  const float floats[] = {kNan, kInf, -kInf, 3e38f, -3e38f, 1e-40f};
  // As list entries these lie far outside any range. Read as floats, the first and last are NaN
  // and the middle one is negative zero.
  const int32_t ints[] = {0x7FFFFFFF, static_cast<int32_t>(0x80000000u), -1};
  std::vector<std::vector<uint8_t>> blocks;
  for (float f : floats) {
    std::vector<uint8_t> b(static_cast<size_t>(c.stateBytes));
    // One pattern fills every 4-byte word, whatever the effect keeps there, so the test needs no
    // knowledge of the layouts.
    for (size_t at = 0; at + 4 <= b.size(); at += 4) std::memcpy(&b[at], &f, 4);
    blocks.push_back(b);
  }
  for (int32_t v : ints) {
    std::vector<uint8_t> b(static_cast<size_t>(c.stateBytes));
    for (size_t at = 0; at + 4 <= b.size(); at += 4) std::memcpy(&b[at], &v, 4);
    blocks.push_back(b);
  }
  // Each block is used both ways: set before the start in its own round, and restored into a
  // running processor in the round before. The last of the nine is followed by the first.
  for (size_t k = 0; k < blocks.size(); ++k) {
    SCOPED_TRACE("block " + std::to_string(k));
    Effect fx(c.library);
    ASSERT_TRUE(fx.Loaded());
    fx.data()->SetState(blocks[k].data(), c.stateBytes);
    ASSERT_TRUE(fx.Start(48000, 128));
    std::vector<float> s = fxtest::Noise(24000, 0.5f);
    fx.Run(s);
    // Restoring into a running processor: the host tells every parameter.
    fx.data()->SetState(blocks[(k + 1) % blocks.size()].data(), c.stateBytes);
    for (int i = 0; i < c.params; ++i) fx.rt()->ParamChanged(i);
    std::vector<float> t = fxtest::Noise(24000, 0.5f, 7);
    fx.Run(t);
    for (const std::vector<float>* out : {&s, &t})
      for (float v : *out) {
        // The noise peaks at 0.5, so a lift of 60 dB, a factor of 1000, brings it to about 500,
        // well under the limit.
        ASSERT_TRUE(std::isfinite(v));
        // Four bands of +15 dB may lift a tone by 60 dB; the compressor's
        // expansion stops at +24 dB.
        ASSERT_LT(std::fabs(v), 1e4f);
      }
  }
}

// Every parameter is thrown between its ends, block after block, with the
// quick-parameter sources swinging too, on loud noise at low and high rates
// (8 kHz, where a band's top may pass half the rate, to 192 kHz) and small
// and large blocks: whatever the settings, nothing turns infinite.
TEST_P(LibraryFrame, EverySettingAtItsEndsKeepsLoudNoiseFinite) {
  const LibraryCase& c = GetParam();
  struct Run {
    int rate, block;
  };
  // Low rates come with small and middling blocks, and the 512-frame block runs at 44.1 kHz.
  const Run runs[] = {{8000, 32}, {11025, 128}, {16000, 16}, {22050, 16}, {44100, 512}, {96000, 64}, {192000, 256}};
  const float amplitudes[] = {1.0f, 1000.0f};  // 0 dBFS and +60 dBFS
  for (const Run& run : runs)
    for (float amplitude : amplitudes) {
      SCOPED_TRACE(std::to_string(run.rate) + " Hz, block " + std::to_string(run.block) + ", amplitude " +
                   std::to_string(amplitude));
      Effect fx(c.library);
      ASSERT_TRUE(fx.Loaded());
      // The ranges are read once, before the start, and serve every block.
      std::vector<FxParamInfo> infos(static_cast<size_t>(c.params));
      for (int i = 0; i < c.params; ++i) fx.data()->GetParamInfo(i, &infos[static_cast<size_t>(i)]);
      ASSERT_TRUE(fx.Start(run.rate, run.block));
      // About a third of a second and eight blocks more: 8000 Hz in blocks of 32 gives 2666 / 32 =
      // 83, so 91 blocks.
      const size_t blocks = static_cast<size_t>(run.rate / 3 / run.block) + 8;
      // A fixed seed, so a failing block fails again on the next run.
      uint32_t pick = 12345;
      for (size_t b = 0; b < blocks; ++b) {
        for (int i = 0; i < c.params; ++i) {
          const FxParamInfo& info = infos[static_cast<size_t>(i)];
          // Half the blocks walk the ends in a counting pattern, the others
          // pick them at random, so both steady and jumping settings run.
          pick = pick * 1664525u + 1013904223u;
          // Even blocks use the bits of the block number: block 6, binary 110, sets parameters 1
          // and 2 high and 0, 3 and 4 low, and 5 repeats 0. Bit 0 is clear in every even block, so
          // parameters 0, 5 and 10 go high only by the random pick of odd blocks.
          const bool high = b % 2 ? (pick >> 16) & 1 : (b >> (static_cast<unsigned>(i) % 5)) & 1;
          if (info.valueType == kFxValueInt)
            fx.SetInt(i, high ? info.max.i : info.min.i);
          else if (info.valueType == kFxValueFloat)
            fx.SetFloat(i, high ? info.max.f : info.min.f);
          // Called for triggers too, which get no value above, so their action is exercised in
          // every block.
          fx.rt()->ParamChanged(i);
        }
        // Each source steps through -1, 0 and 1, one step apart from its neighbour: block 0 gives
        // -1, 0, 1, -1. The remainder becomes a float before 1 is taken off, so 0 gives -1 and
        // doesn't wrap.
        for (int q = 0; q < 4; ++q) fx.master().sources[q] = ((b + static_cast<size_t>(q)) % 3) - 1.0f;
        std::vector<float> s = fxtest::Noise(static_cast<size_t>(run.block), amplitude, 11 + static_cast<uint32_t>(b));
        // Exactly one block is run per pass, so every change of settings falls between two blocks
        // while the processor keeps its history.
        fx.Run(s);
        for (size_t at = 0; at < s.size(); ++at)
          ASSERT_TRUE(std::isfinite(s[at])) << "block " << b << " sample " << at;
      }
    }
}

TEST_P(LibraryFrame, PollsEachQuickParameterAndTheTempoOncePerBlockAtMost) {
  const LibraryCase& c = GetParam();
  Effect fx(c.library);
  ASSERT_TRUE(fx.Start(44100, 32));
  std::vector<float> s = fxtest::Noise(32 * 10, 0.1f);
  fx.Run(s);
  // The counts begin with the effect, so a poll during Start would show here as well. For fx_eq4,
  // with four quick parameters, ten blocks make 40 calls.
  EXPECT_EQ(fx.master().sourceCalls, 10 * c.quickParams);
  EXPECT_EQ(fx.master().tempoCalls, c.tempoSynced ? 10 : 0);
  EXPECT_EQ(fx.rt()->QueryReserved1(), 2000);
  EXPECT_EQ(fx.rt()->QueryReserved2(), 0);
  EXPECT_EQ(fx.rt()->sampleRate, 44100);
  EXPECT_EQ(fx.rt()->blockFrames, 32);
}

TEST_P(LibraryFrame, ProcessorWithoutItsOwnDescriptorIgnoresParameterChanges) {
  const LibraryCase& c = GetParam();
  Effect fx(c.library);
  ASSERT_TRUE(fx.Loaded());
  // Declared before the processor, as is the master, so both outlive it. The factory must still
  // return a processor for it; the success flag isn't checked.
  CFxData foreign;  // no descriptor of this library
  bool ok = false;
  fxtest::FakeMaster master;
  fxtest::RTPtr rt(fx.lib().rtFactory(&foreign, &master, 48000, 64, &ok));
  ASSERT_NE(rt, nullptr);
  // Runs from one below the first index to one past the last.
  for (int i = -1; i <= c.params; ++i) rt->ParamChanged(i);
  std::vector<float> s = fxtest::Noise(64, 0.1f);
  // Process takes no length: the buffer has to hold the 64 stereo frames promised to the factory.
  rt->Process(s.data());
  for (float v : s) EXPECT_TRUE(std::isfinite(v));
}

TEST_P(LibraryFrame, RefusesToRunWithoutASampleRate) {
  const LibraryCase& c = GetParam();
  Effect fx(c.library);
  ASSERT_TRUE(fx.Loaded());
  // Start is false both when the factory returns nothing and when it clears the flag, so a library
  // may refuse either way.
  EXPECT_FALSE(fx.Start(0, 64));
  EXPECT_FALSE(fx.Start(-44100, 64));
}

// Every test above runs once for each row of the table.
INSTANTIATE_TEST_SUITE_P(Effects, LibraryFrame, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) {
                           // The library name becomes part of the test's name, where GoogleTest
                           // takes only letters, digits and underscores and no duplicates. A
                           // library with a hyphen in its name would need it replaced here.
                           return std::string(info.param.library);
                         });

}  // namespace
