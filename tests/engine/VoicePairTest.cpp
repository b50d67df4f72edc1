// Two voices whose filters run in one pass render each exactly as alone:
// the paired filter run against each filter's own, and whole voices of two
// channels on their own outputs, together and one at a time.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "FilterTestRig.h"
#include "RenderRig.h"

namespace {

struct PairSettings {
  int type;
  float frequency, resonance;
  // Modulation of each block; a filter that holds still turns static.
  float sweep;
  int endBlock;  // the block from which the zone runs on its saved coefficients, or -1
};

// Runs one filter pair for 60 stereo blocks of noise, each through the pass
// that takes both and through a filter of its own, and counts the blocks the
// pass took.
int RunPair(const PairSettings& a, const PairSettings& b) {
  FilterRig pairA(44100, true), pairB(44100, true), aloneA(44100, true), aloneB(44100, true);
  const PairSettings* settings[4] = {&a, &b, &a, &b};
  FilterRig* rigs[4] = {&pairA, &pairB, &aloneA, &aloneB};
  for (int i = 0; i < 4; ++i) {
    for (int s = 0; s < 6; ++s) {
      CorvelVoiceFilterBlock::Stage& st = rigs[i]->block.stages[s];
      st.shape = s < 4 ? 1 : 0;
      st.frequencyA = static_cast<uint8_t>(20 + 10 * s + 3 * (i & 1));
      st.frequencyB = 100;
      st.gainA = 90;
    }
    rigs[i]->Start(settings[i]->type, settings[i]->frequency, settings[i]->resonance);
  }
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const size_t n = 2 * FilterRig::kBlock;
  std::vector<float> inA(n), inB(n), out[4];
  for (std::vector<float>& o : out) o.resize(n);
  int paired = 0;
  for (int blk = 0; blk < 60; ++blk) {
    for (float& v : inA) v = noise(rng);
    for (float& v : inB) v = 0.5f * noise(rng);
    bool ended[4];
    for (int i = 0; i < 4; ++i) {
      const PairSettings& p = *settings[i];
      CCorvelRTFilter& f = *rigs[i]->filter;
      f.SetFrequencyModulation(p.sweep * static_cast<float>(std::min(blk, 15)));
      f.BeginBlock();
      ended[i] = p.endBlock >= 0 && blk >= p.endBlock;
    }
    const bool took = pairA.filter->ProcessStereoPair(pairA.zone, inA.data(), out[0].data(), ended[0],
                                                      *pairB.filter, pairB.zone, inB.data(), out[1].data(), ended[1]);
    if (took) {
      ++paired;
    } else {
      pairA.filter->Process(pairA.zone, inA.data(), out[0].data(), true, ended[0]);
      pairB.filter->Process(pairB.zone, inB.data(), out[1].data(), true, ended[1]);
    }
    aloneA.filter->Process(aloneA.zone, inA.data(), out[2].data(), true, ended[2]);
    aloneB.filter->Process(aloneB.zone, inB.data(), out[3].data(), true, ended[3]);
    for (FilterRig* r : rigs) r->filter->CommitTarget();
    EXPECT_EQ(out[0], out[2]) << "block " << blk;
    EXPECT_EQ(out[1], out[3]) << "block " << blk;
    if (::testing::Test::HasFailure()) break;
  }
  return paired;
}

TEST(FilterPair, EachVoiceOfThePairFiltersAsAlone) {
  struct Case {
    const char* name;
    PairSettings a, b;
    bool allPaired;  // every block shares the pass
  } cases[] = {
      {"one section, both sweeping", {0, 0.3f, 0.2f, 0.02f, -1}, {0, 0.7f, 0.8f, -0.03f, -1}, false},
      {"one section, both still", {0, 0.3f, 0.2f, 0.0f, -1}, {0, 0.6f, 0.9f, 0.0f, -1}, false},
      {"two sections", {1, 0.4f, 0.5f, 0.01f, -1}, {1, 0.2f, 0.1f, 0.02f, -1}, false},
      {"designer type", {131, 0.5f, 0.3f, 0.02f, -1}, {131, 0.8f, 0.6f, 0.01f, -1}, false},
      {"both ended", {0, 0.3f, 0.2f, 0.02f, 0}, {0, 0.7f, 0.8f, 0.0f, 0}, true},
      // The pass refuses these blocks: the caller filters each on its own.
      {"one ends while the other ramps", {0, 0.3f, 0.2f, 0.02f, 5}, {0, 0.7f, 0.8f, 0.02f, -1}, false},
      {"section counts differ", {0, 0.3f, 0.2f, 0.02f, -1}, {1, 0.7f, 0.8f, 0.02f, -1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int paired = RunPair(c.a, c.b);
    if (c.allPaired) EXPECT_EQ(paired, 60);
    const bool sameSections = c.a.type == c.b.type;
    if (sameSections) EXPECT_GT(paired, 0);
    else EXPECT_EQ(paired, 0);
  }
}

// Channel 0 plays to output 0 and channel 1 to output 1, each a filtered
// stereo voice of its own settings, with the audio thread rendering every
// voice (a worker that is never asked): the render list pairs them.
struct PairRig {
  TestClock clock;
  TestBank bank;
  std::unique_ptr<CCorvelEngine> engine;

  PairRig() {
    bank.samples.ReplaceAt(MakeSineSample({441, 1323, 3087}, 6000), 1);
    struct Voice {
      int program, type;
      float frequency, resonance;
    } voices[] = {{0, 0, 0.35f, 0.7f}, {1, 0, 0.6f, 0.2f}, {2, 1, 0.5f, 0.4f}};
    for (const Voice& s : voices) {
      CCorvelVoice* v = bank.AddVoice(s.program);
      v->classicResponse = 0;
      v->GetZone(0)->sampleIndex = 1;
      v->GetZone(0)->originalKey = 60;
      v->GetFilter()->type = static_cast<uint8_t>(s.type);
      v->GetFilter()->frequency = s.frequency;
      v->GetFilter()->gain = s.resonance;
    }
    engine = std::make_unique<CCorvelEngine>(44100, RenderRig::kBlock, 1);
    engine->SetClock(TestClock::Read, &clock);
    engine->realTime = false;
    engine->Execution()->AttachBank(&bank.view);
    engine->Execution()->ForceHeavyLoad(false);
    engine->Execution()->SetValueInt(628, 1, 1);
  }
  void Send(std::initializer_list<uint8_t> bytes, int32_t offset) {
    std::vector<uint8_t> b(bytes);
    engine->Midi()->userRing.WriteMessage(0, b.data(), static_cast<int>(b.size()), &offset);
  }
  // Plays the notes asked for (channel 1 on the given program), started and
  // ended inside blocks, and returns output 0 (output 1 into other).
  std::vector<float> Play(bool first, bool second, int program, std::vector<float>* other) {
    Send({0xC1, static_cast<uint8_t>(program)}, 0);
    std::vector<float> out;
    for (int block = 0; block < 120; ++block) {
      if (block == 2 && first) Send({0x90, 60, 100}, 37);
      if (block == 3 && second) Send({0x91, 67, 90}, 90);
      if (block == 80 && first) Send({0x80, 60, 64}, 5);
      if (block == 90 && second) Send({0x81, 67, 64}, 100);
      engine->ProcessBlock();
      const CCorvelBuffer* a = engine->Execution()->OutputBus(0);
      const CCorvelBuffer* b = engine->Execution()->OutputBus(1);
      out.insert(out.end(), a->data, a->data + 2 * RenderRig::kBlock);
      if (b) other->insert(other->end(), b->data, b->data + 2 * RenderRig::kBlock);
    }
    return out;
  }
};

double Energy(const std::vector<float>& v) {
  double e = 0;
  for (float x : v) e += static_cast<double>(x) * x;
  return e;
}

TEST(VoicePair, VoicesRenderedTogetherSoundEachAsAlone) {
  // Program 1: the same filter type as channel 0's voice at other settings,
  // so the pair shares the pass; program 2: another type, rendered apart.
  for (int program : {1, 2}) {
    SCOPED_TRACE(program);
    std::vector<float> unused, bothSecond, aloneSecond;
    const std::vector<float> both = PairRig().Play(true, true, program, &bothSecond);
    const std::vector<float> aloneFirst = PairRig().Play(true, false, program, &unused);
    PairRig().Play(false, true, program, &aloneSecond);
    ASSERT_EQ(both.size(), aloneFirst.size());
    ASSERT_EQ(bothSecond.size(), both.size());
    ASSERT_EQ(aloneSecond.size(), both.size());
    EXPECT_GT(Energy(aloneFirst), 1.0);
    EXPECT_GT(Energy(aloneSecond), 1.0);
    EXPECT_TRUE(both == aloneFirst);
    EXPECT_TRUE(bothSecond == aloneSecond);
  }
}

}  // namespace
