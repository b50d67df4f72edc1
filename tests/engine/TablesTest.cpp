/*
 * Acquires the lookup tables for a sample rate and block size and compares chosen entries with
 * closed formulas or listed constants, so a changed table shows up as a number and not as a sound.
 * Most cases start from the same 44100 / 128 set, which equal requests share. The band-limited
 * cases rebuild expected kernel values from the prototype curves and check how they are laid out
 * in memory. The last two tests follow the tables into the factories and a whole engine, where the
 * oscillator class depends on the factory, the flag and the platform.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include <memory>

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelCreator.h"
#include "engine/osc/CorvelRTSSEOscillator.h"
#include "engine/voice/CorvelRTSampleZone.h"

namespace {

// Seconds per block at 44100 / 128, about 2.9 ms. Per-block increments below are this duration
// divided by a time, or multiplied by a rate.
const double kD = 128.0 / 44100.0;

std::shared_ptr<const CCorvelRateTables> Tables44() { return CCorvelRateTables::Acquire(44100, 128); }

TEST(RateTables, RefusesZeroRateAndBlock) {
  EXPECT_EQ(CCorvelRateTables::Acquire(0, 128), nullptr);
  EXPECT_EQ(CCorvelRateTables::Acquire(44100, 0), nullptr);
  EXPECT_EQ(CCorvelRateTables::Acquire(-1, 128), nullptr);
}

TEST(RateTables, SharedPerRateAndBlockAndKeptByHolders) {
  auto a = CCorvelRateTables::Acquire(44100, 128);
  auto b = CCorvelRateTables::Acquire(44100, 128);
  auto c = CCorvelRateTables::Acquire(48000, 256);
  // Both sets have to be alive at once, or the address comparisons below would prove nothing.
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  // 0.01 s is about 3.445 blocks here, giving 3528; at 48000 / 256 it is 1.875 blocks, giving
  // 1920.
  EXPECT_NEAR(a->lag->data[20], 1024 * (0.01 / kD), 1e-3);
  EXPECT_NEAR(c->lag->data[20], 1024 * (0.01 / (256.0 / 48000)), 1e-3);
}

TEST(RateTables, FactoryRebuildLeavesOtherEnginesTablesAlone) {
  ASSERT_TRUE(CreateEngineCreator(44100, 128));
  ASSERT_TRUE(RecreateEngineCreator(44100, 128));
  // Taken before the rebuild and held across it, so the envelope check further down reads the old
  // set after the factory has moved on.
  auto held = CorvelCurrentCreator()->Tables();  // what an engine built now keeps
  UCorvelCreator* before = CorvelCurrentCreator();
  EXPECT_TRUE(RecreateEngineCreator(44100, 128));
  EXPECT_EQ(CorvelCurrentCreator(), before);  // same rate and block: untouched
  ASSERT_TRUE(RecreateEngineCreator(48000, 256));
  EXPECT_EQ(CorvelCurrentCreator()->SampleRate(), 48000);
  EXPECT_EQ(CorvelCurrentCreator()->BlockSize(), 256);
  EXPECT_NEAR(CorvelCurrentCreator()->Tables()->blockDuration, 256.0 / 48000, 1e-15);
  // The first engine's tables are still those of 44100 / 128.
  EXPECT_NEAR(held->envelope->data[1], kD / 0.012, 1e-12);
  // A refused rebuild returns false and leaves the previous factory in place, still at 48000.
  EXPECT_FALSE(RecreateEngineCreator(0, 256));
  EXPECT_EQ(CorvelCurrentCreator()->SampleRate(), 48000);
  DestroyEngineCreator();
  EXPECT_EQ(CorvelCurrentCreator(), nullptr);
}

TEST(RateTables, EnvelopeLfoLagAgainstFormulas) {
  auto t = Tables44();
  EXPECT_EQ(t->envelope->data[0], 1.0);
  EXPECT_NEAR(t->envelope->data[1], 0.2418, 1e-4);
  EXPECT_NEAR(t->envelope->data[127], kD / 163.6, 1e-9);
  // Past entry 127 the time doubles every 12 entries: 163.6 s becomes 327.2 s at 139, and 163.6 *
  // 2^(128/12) is the 265931.58 s of entry 255.
  EXPECT_NEAR(t->envelope->data[139], kD / 327.2, 1e-9);
  EXPECT_NEAR(t->envelope->data[255], kD / 265931.583592, 1e-12);
  // Twice the last listed rate times the block duration: 2 * 18.147 * 128 / 44100 is about 0.1053.
  EXPECT_NEAR(t->lfo->data[127], 0.10535, 1e-4);
  EXPECT_EQ(t->lag->data[0], 1.0f);
  // Long blocks cap envelope increments at 1.
  auto longBlock = CCorvelRateTables::Acquire(44100, 1024);
  // A block of 1024 frames lasts about 0.0232 s, longer than the 0.012 s of entry 1, so the
  // uncapped increment would be about 1.93.
  for (int i = 1; i <= 1; ++i) EXPECT_EQ(longBlock->envelope->data[i], 1.0);
}

TEST(RateTables, AmplitudeAndSine) {
  auto t = Tables44();
  EXPECT_NEAR(t->dbToGain->Lookup(8.0 / 9.0), 1.0, 1e-4);  // 0 dB between two entries
  EXPECT_NEAR(t->dbToGain->data[511], std::pow(10.0, 12.0 / 20), 1e-9);
  EXPECT_EQ(t->dbToGain->data[0], 0.0);
  EXPECT_NEAR(t->dbToGain->indexScale, 511.0 * 8 / 9, 1e-12);
  EXPECT_NEAR(t->tesselAmp->data[511], std::pow(10.0, -0.796 / 20), 1e-9);
  EXPECT_NEAR(t->SineLookup(0.5f), -1.0f, 1e-5);
  // Exact equality holds because phase 0 falls on an entry; the phases below are interpolated and
  // need a tolerance.
  EXPECT_EQ(t->SineLookup(0.0f), t->sine->data[512]);
  for (float x : {-0.9f, -0.3f, 0.1f, 0.77f})
    EXPECT_NEAR(t->SineLookup(x), std::sin(M_PI + M_PI * x), 1e-4) << x;
}

TEST(RateTables, PanTables) {
  auto t = Tables44();
  for (int k = 0; k < 64; ++k) EXPECT_EQ(t->classicMonoPan->data[k], 0.0f) << k;  // below 32/127
  float first, second;
  // The two gains read the table from opposite ends. At 0 the classic law gives the first output
  // the top entry; the GM law at 1 gives the top entry to the second.
  t->ClassicMonoPanGains(0.0f, &first, &second);
  EXPECT_EQ(first, t->classicMonoPan->data[256]);
  EXPECT_EQ(second, t->classicMonoPan->data[0]);
  t->GMPanGains(1.0f, &first, &second);
  EXPECT_EQ(first, t->gmPan->data[0]);
  EXPECT_EQ(second, t->gmPan->data[256]);
  // At the centre both sides read this entry, 0.7071, so the summed power stays 1.
  EXPECT_NEAR(t->gmPan->data[128], std::sin(M_PI / 4), 1e-6);
  EXPECT_EQ(t->pan->data[0], 0.0f);
  EXPECT_NEAR(t->pan->data[256], std::pow(10.0, 0.965 / 20), 1e-6);
}

TEST(RateTables, TempoSyncAndEnvelopeTempo) {
  auto t = Tables44();
  // Entries are per beat per minute. At 120 the increment is 2 * kD, two cycles a second or one
  // per beat.
  EXPECT_NEAR(t->modDelay->tempoSync[9] * 120, 2 * kD, 1e-12);
  // Indices outside 0..24 are clamped to the nearest end.
  EXPECT_EQ(t->modDelay->TempoSync(99), t->modDelay->tempoSync[24]);
  EXPECT_EQ(t->modDelay->TempoSync(-4), t->modDelay->tempoSync[0]);
  // The divisor is 60 times a length in beats: 0.0625 beats here, which lasts 0.03125 s at 120
  // beats per minute, and 64 beats at entry 127.
  EXPECT_NEAR(t->envelopeTempo->data[7], kD / (60 * 0.0625), 1e-12);
  EXPECT_NEAR(t->envelopeTempo->data[127], kD / (60 * 64), 1e-12);
  EXPECT_NEAR(t->envelopeTempo->data[2], kD * 8 / 21, 1e-12);
}

struct PitchCase {
  int key, tuning;
  double pitch;
};

TEST(RateTables, KeyToPitch) {
  auto t = Tables44();
  // Pitches are in semitones and need not rise with the key: tuning 7 maps 60 to 62 but 61 to 60.
  // Tuning 14 halves the steps around 60, so key 62 gives 61. Keys are clamped to 0..127, and the
  // unknown tuning 99 leaves key 60 unchanged.
  const PitchCase cases[] = {
      {60, 0, 60},     {60, 11, 60},    {61, 11, 61},    {72, 11, 60},
      {60, 14, 60},    {62, 14, 61},    {69, 1, 68.8436}, {60, 99, 60},
      {60, 6, 58.6135}, {60, 13, 60},   {60, 15, 60},    {-5, 0, 0},
      {300, 0, 127},   {60, 7, 62},     {61, 7, 60},
  };
  for (const auto& c : cases) EXPECT_NEAR(t->KeyToPitch(c.key, c.tuning), c.pitch, 1e-3) << c.key << "/" << c.tuning;
  // Vallotti and Young entries are given as deviations.
  EXPECT_NEAR(t->KeyToPitch(61, 5), 61 - 0.058650017, 1e-6);
}

TEST(RateTables, WindowGain) {
  auto t = Tables44();
  // Low edge, two fade widths, high edge. With zero widths both edges belong to the window.
  const int8_t hard[4] = {20, 0, 0, 40};
  EXPECT_EQ(t->WindowGain(19, hard), 0.0);
  EXPECT_EQ(t->WindowGain(20, hard), 1.0);
  EXPECT_EQ(t->WindowGain(40, hard), 1.0);
  EXPECT_EQ(t->WindowGain(41, hard), 0.0);
  const int8_t full[4] = {0, 0, 0, 127};
  // Keys are clamped to 0..127 before the comparison, so a window covering the full range passes
  // any key.
  EXPECT_EQ(t->WindowGain(-50, full), 1.0);
  EXPECT_EQ(t->WindowGain(500, full), 1.0);
  const int8_t faded[4] = {20, 16, 16, 100};
  EXPECT_EQ(t->WindowGain(20, faded), t->trapWin->data[0]);
  // Eight keys into a fade of 16 is halfway, entry 64 of the fade curve; key 92 is equally far
  // from the high edge, 100.
  EXPECT_EQ(t->WindowGain(28, faded), t->trapWin->data[64]);
  EXPECT_EQ(t->WindowGain(92, faded), t->trapWin->data[64]);
}

TEST(RateTables, Gamelan) {
  auto t = Tables44();
  // The additional 2 is not applied to every key: key 2 gives 3.373, above the 2.28 of key 3.
  EXPECT_FLOAT_EQ(t->gamelan->data[2], 1.373f + 2);
  EXPECT_FLOAT_EQ(t->gamelan->data[3], 2.28f);
  EXPECT_FLOAT_EQ(t->gamelan->data[127], static_cast<float>(120 + 6.874) + 2);
}

TEST(RateTables, CurvesAndSmoothing) {
  auto t = Tables44();
  EXPECT_EQ(t->cc7Log->data[127], 127 * 0.007874016f);
  EXPECT_EQ(t->cc7Log->data[1], 6 * 0.007874016f);
  EXPECT_NEAR(t->coarse->data[76], 2.0f, 1e-6);
  EXPECT_NEAR(t->fine->data[400], std::exp2(1.0 / 12), 1e-6);
  // 1 % of the lag table's range sits between entries 0 and 1.
  const float p = 20 * 0.01f;
  EXPECT_FLOAT_EQ(t->filterSmoothDivisor, t->lag->data[0] + (t->lag->data[1] - t->lag->data[0]) * p);
  EXPECT_DOUBLE_EQ(t->maxStreamedRatio, 32.0);
  auto big = CCorvelRateTables::Acquire(44100, 4096);
  // A quarter of 98304 frames divided by the block gives 6 here. At 128 frames it would give 192,
  // so the 32 above is a ceiling.
  EXPECT_DOUBLE_EQ(big->maxStreamedRatio, 0.25 * 98304 / 4096);
}

TEST(BandLimitedTable, PrototypesInterleavingAndGuards) {
  auto t = Tables44();
  const CCorvelBandLimitedTable& bl = *t->bandLimited;
  for (int k = 0; k < 7; ++k) {
    EXPECT_NEAR(CCorvelBandLimitedTable::Prototype(k, 0), CorvelTableData::kBandPointZero[k], 1e-12);
    EXPECT_NEAR(CCorvelBandLimitedTable::Prototype(k, 511), 0.0, 1e-3);
    int signChanges = 0;
    for (int p = 1; p < 512; ++p)
      if ((CCorvelBandLimitedTable::Prototype(k, p) < 0) != (CCorvelBandLimitedTable::Prototype(k, p - 1) < 0))
        ++signChanges;
    // Few sign changes mean a smooth kernel; a mistyped coefficient would tend to add ripples.
    EXPECT_LE(signChanges, 3) << k;
    EXPECT_NEAR(bl.bandLimit[k], std::exp2(3.0 * (k + 1) / 12), 1e-6);
    const float* tab = bl.tables[k];
    EXPECT_FLOAT_EQ(tab[0], CorvelTableData::kBandPointZero[k]);  // phase 0, tap 0
    // Tap n of phase j is the resampled kernel at j + 4096 n.
    for (int j : {0, 1, 1000, 4095})
      for (int n = 0; n < 4; ++n) {
        // Stretches the 512 prototype points over 16384 positions so that both ends coincide.
        const double at = 511.0 * (j + 4096 * n) / 16383;
        const int i = static_cast<int>(at);
        // Phase 4095, tap 3 is position 16383, which maps to exactly 511; interpolating there
        // would ask for point 512.
        const double expect = i >= 511 ? CCorvelBandLimitedTable::Prototype(k, 511)
                                       : CCorvelBandLimitedTable::Prototype(k, i) +
                                             (CCorvelBandLimitedTable::Prototype(k, i + 1) -
                                              CCorvelBandLimitedTable::Prototype(k, i)) * (at - i);
        EXPECT_NEAR(tab[4 * j + n], expect, 1e-6);
      }
    // Row 4096 continues the table: its tap g is the same kernel position as tap g + 1 of phase 0.
    // Interpolating upwards from phase 4095 therefore needs no wrap.
    for (int g = 0; g < 3; ++g) EXPECT_EQ(tab[16384 + g], tab[1 + g]);
  }
  EXPECT_NEAR(bl.bandLimit[0], 1.189, 1e-3);
  EXPECT_NEAR(bl.bandLimit[6], 3.364, 1e-3);
}

// The 256-bit 16-bit loops read the paired rows in place of the kernel's own
// and must give its products exactly: every entry is the kernel's times 2^-16,
// normal or zero, so that neither rounding nor a flush to zero can tell them
// apart.
TEST(BandLimitedTable, PairedRowsAreTheKernelRowsScaledExactly) {
  auto t = Tables44();
  const CCorvelBandLimitedTable& bl = *t->bandLimited;
  for (int k = 0; k < 7; ++k) {
    const float* tab = bl.tables[k];
    const float* paired = bl.pairedRows[k];
    ASSERT_NE(paired, nullptr);
    int wrong = 0;
    for (int j = 0; j <= 4096; ++j)
      for (int n = 0; n < 8; ++n) {
        const float p = paired[8 * j + n];
        // Row j pairs the four taps of phase j with those of phase 4096 - j. For j = 1000 these
        // are entries 4000..4003 and 12384..12387. The loop includes j = 4096, so there are 4097
        // rows.
        const float h = tab[n < 4 ? 4 * j + n : 16384 - 4 * j + n - 4];
        // Mismatches are counted so that a bad band reports once and not up to 32776 times.
        if (p * 65536.0f != h || (p != 0 && std::fabs(p) < FLT_MIN)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "band " << k;
  }
}

TEST(RateTables, ConstantListsHaveTheirEndpoints) {
  using namespace CorvelTableData;
  EXPECT_EQ(kEnvelopeTimes[127], 163.6);
  EXPECT_EQ(kLfoRates[127], 18.147);
  EXPECT_EQ(kGlideTimes[127], 32.738);
  EXPECT_EQ(kDelayTimes[127], 21.694);
  EXPECT_EQ(kTesselCurve[97], -1.203);
  EXPECT_EQ(kTesselCurve[98], -0.796);
  EXPECT_EQ(kPanCurve[55], 0.858);
  EXPECT_EQ(kPanCurve[56], 0.913);
  EXPECT_EQ(kPanCurve[61], 0.913);
  EXPECT_EQ(kPanCurve[62], 0.965);
  EXPECT_EQ(ClassicMonoPanCurve(33), -59.19);
  // From here the classic curve is the pan curve shifted by 32: 34 reads entry 2, and 90 reads
  // entry 58, on the 0.913 plateau.
  EXPECT_EQ(ClassicMonoPanCurve(34), kPanCurve[2]);
  EXPECT_EQ(ClassicMonoPanCurve(90), 0.913);
  EXPECT_EQ(kCC7LogCurve[126], 126);
}

}  // namespace

// The factory's oscillator parts: the vectorised classes only from the PC
// factory and only for flag 1; the engine's zone players get them whenever the
// platform reports SSE.
TEST(EngineFactory, OscillatorPartsFollowTheFlag) {
  auto tables = Tables44();
  UCorvelCreator base(44100, 128, tables);
  UCorvelPCCreator pc(44100, 128, tables);
  struct Case {
    UCorvelCreator* factory;
    // Flag 2 shows that the PC factory tests for exactly 1, not for any nonzero value.
    int flag;
    bool vectorised;
  } cases[] = {{&base, 1, false}, {&base, 0, false}, {&pc, 1, true}, {&pc, 0, false}, {&pc, 2, false}};
  for (const Case& c : cases) {
    std::unique_ptr<UCvRTOscillatorCreator> creator(c.factory->CreateOscillatorCreator(c.flag));
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->Tables(), tables.get());
    EXPECT_EQ(dynamic_cast<UCvRTSSEOscillatorCreator*>(creator.get()) != nullptr, c.vectorised) << c.flag;
    // Declared after the creator and so destroyed before it, since the oscillator keeps a pointer
    // to its creator.
    std::unique_ptr<CCorvelRTOscillator> osc(c.factory->CreateOscillator(c.flag, creator.get(), 44100, 128));
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(dynamic_cast<CCorvelRTSSEOscillator*>(osc.get()) != nullptr, c.vectorised) << c.flag;
    EXPECT_EQ(osc->creator, creator.get());
  }
}

TEST(EngineFactory, EngineZonePlayersUseThePlatformsVariant) {
  CCorvelExecution x(44100, 128, nullptr, 0);
  ASSERT_TRUE(x.Valid());
  const bool sse = gCorvelPlatform->HasSSE() == 1;
  EXPECT_EQ(dynamic_cast<UCvRTSSEOscillatorCreator*>(x.OscillatorCreator()) != nullptr, sse);
  int players = 0;
  // No note has been played, so every zone player is still on the free list and the count must
  // equal the voice limit.
  for (const CCorvelRTSampleZone* z = x.FreeZonePlayers().First(); z; z = z->Next(), ++players) {
    EXPECT_EQ(dynamic_cast<CCorvelRTSSEOscillator*>(z->oscillator1) != nullptr, sse);
    EXPECT_EQ(dynamic_cast<CCorvelRTSSEOscillator*>(z->oscillator2) != nullptr, sse);
    EXPECT_EQ(z->oscillator1->creator, x.OscillatorCreator());
  }
  EXPECT_EQ(players, CCorvelExecution::kVoices);
}
