// Two voices whose filters run in one pass render each exactly as alone:
// the paired filter run against each filter's own, and whole voices of two
// channels on their own outputs, together and one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FilterTestRig.h"
#include "engine/base/CorvelBuffer.h"
#include "RenderRig.h"

namespace {

struct PairSettings {
  int type;
  float frequency, resonance;
  // Modulation of each block; a filter that holds still turns static.
  float sweep;
  int endBlock;  // the block from which the zone runs on its saved coefficients, or -1
};

// Runs filters of the given settings for 60 stereo blocks of noise, each
// through the shared passes and through a filter of its own, and counts the
// zones the passes took.
int RunGroup(std::vector<PairSettings> settings) {
  const size_t count = settings.size();
  std::vector<std::unique_ptr<FilterRig>> shared, alone;
  for (size_t i = 0; i < count; ++i)
    for (auto* list : {&shared, &alone}) {
      list->push_back(std::make_unique<FilterRig>(44100, true));
      FilterRig& r = *list->back();
      for (int s = 0; s < 6; ++s) {
        CorvelVoiceFilterBlock::Stage& st = r.block.stages[s];
        st.shape = s < 4 ? 1 : 0;
        st.frequencyA = static_cast<uint8_t>(20 + 10 * s + 3 * static_cast<int>(i));
        st.frequencyB = 100;
        st.gainA = 90;
      }
      r.Start(settings[i].type, settings[i].frequency, settings[i].resonance);
    }
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const size_t n = 2 * FilterRig::kBlock;
  std::vector<std::vector<float>> in(count, std::vector<float>(n)), out = in, expect = in;
  int taken = 0;
  for (int blk = 0; blk < 60; ++blk) {
    std::vector<CorvelFilterRun> runs;
    for (size_t i = 0; i < count; ++i) {
      const PairSettings& p = settings[i];
      for (float& v : in[i]) v = noise(rng) / static_cast<float>(i + 1);
      for (FilterRig* r : {shared[i].get(), alone[i].get()}) {
        r->filter->SetFrequencyModulation(p.sweep * static_cast<float>(std::min(blk, 15)));
        r->filter->BeginBlock();
      }
      const bool ended = p.endBlock >= 0 && blk >= p.endBlock;
      runs.push_back(CorvelFilterRun{shared[i]->filter.get(), &shared[i]->zone, in[i].data(), out[i].data(), ended});
      alone[i]->filter->Process(alone[i]->zone, in[i].data(), expect[i].data(), true, ended);
    }
    // As a group render takes them: a zone no pass takes is filtered alone.
    for (size_t r = 0; r < count;) {
      const int took = runs[r].filter->ProcessStereoRuns(runs.data() + r, static_cast<int>(count - r));
      if (took == 0) runs[r].filter->Process(*runs[r].zone, runs[r].in, runs[r].out, true, runs[r].ended);
      taken += took;
      r += took > 0 ? static_cast<size_t>(took) : 1;
    }
    for (size_t i = 0; i < count; ++i) {
      shared[i]->filter->CommitTarget();
      alone[i]->filter->CommitTarget();
      EXPECT_EQ(out[i], expect[i]) << "zone " << i << " block " << blk;
    }
    if (::testing::Test::HasFailure()) break;
  }
  return taken;
}

// One-section zones, each sweeping at its own settings and rate.
std::vector<PairSettings> Sweeping(int count) {
  std::vector<PairSettings> zones;
  for (int i = 0; i < count; ++i)
    zones.push_back({1, 0.2f + 0.07f * static_cast<float>(i), 0.1f * static_cast<float>(i % 9),
                     (i % 2 ? -0.01f : 0.02f) * static_cast<float>(1 + i % 3), -1});
  return zones;
}

TEST(FilterPair, EachVoiceOfASharedPassFiltersAsAlone) {
  // Type 1 has one section, type 0 two, type 131 six.
  const PairSettings lowA{1, 0.3f, 0.2f, 0.02f, -1}, lowB{1, 0.7f, 0.8f, -0.03f, -1};
  const PairSettings stillA{1, 0.3f, 0.2f, 0.0f, -1}, stillB{1, 0.6f, 0.9f, 0.0f, -1};
  const PairSettings endedA{1, 0.3f, 0.2f, 0.02f, 0}, endedB{1, 0.7f, 0.8f, 0.0f, 0};
  const PairSettings endsLater{1, 0.3f, 0.2f, 0.02f, 5}, twoSections{0, 0.4f, 0.5f, 0.01f, -1};
  const PairSettings twoSectionsB{0, 0.2f, 0.1f, 0.02f, -1}, designer{131, 0.5f, 0.3f, 0.02f, -1};
  const PairSettings designerB{131, 0.8f, 0.6f, 0.01f, -1};
  struct Case {
    const char* name;
    std::vector<PairSettings> zones;
    int least, most;  // zones the passes take over the 60 blocks
    int leastWide = 0;  // where 256-bit lanes take more
  } cases[] = {
      {"one section, both sweeping", {lowA, lowB}, 2, 120},
      {"one section, both still", {stillA, stillB}, 2, 120},
      {"two sections", {twoSections, twoSectionsB}, 2, 120},
      {"designer type", {designer, designerB}, 2, 120},
      {"both ended", {endedA, endedB}, 120, 120},
      {"four of one section", {lowA, lowB, stillA, stillB}, 4, 240},
      {"four ended", {endedA, endedB, endedA, endedB}, 240, 240},
      {"four of two sections", {twoSections, twoSectionsB, twoSections, twoSectionsB}, 4, 240},
      {"three", {lowA, lowB, stillB}, 2, 180},
      {"three of one section, sweeping", {lowA, lowB, {1, 0.5f, 0.4f, 0.01f, -1}}, 2, 180},
      {"three of one section, still", {stillA, stillB, stillA}, 2, 180},
      {"three of one section, ended", {endedA, endedB, endedA}, 120, 180},
      // Up to eight of one section share two quads of 256-bit lanes, the
      // lanes short of eight filled with copies of the last run.
      {"five of one section, sweeping", Sweeping(5), 200, 300, 250},
      {"six of one section, still", {stillA, stillB, stillA, stillB, stillA, stillB}, 300, 360},
      {"seven ended", {endedA, endedB, endedA, endedB, endedA, endedB, endedA}, 360, 420, 420},
      {"eight of one section, sweeping", Sweeping(8), 400, 480},
      {"nine of one section, sweeping", Sweeping(9), 400, 540},
      // The passes refuse these: the caller filters each on its own.
      {"one ends while the other ramps", {endsLater, lowA}, 0, 120},
      {"section counts differ", {lowA, twoSections}, 0, 0},
      {"one section among others", {twoSections, lowA, twoSectionsB}, 0, 0},
  };
  // Four runs of one section take 256-bit vectors where the processor has
  // them, and 128-bit ones otherwise.
  const bool wide = CorvelUseWideBuffers(true);
  for (bool w : {false, true}) {
    if (w && !wide) continue;
    CorvelUseWideBuffers(w);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (w ? ", 256-bit" : ", 128-bit"));
      const int taken = RunGroup(c.zones);
      EXPECT_GE(taken, w ? std::max(c.least, c.leastWide) : c.least);
      EXPECT_LE(taken, c.most);
    }
  }
  CorvelUseWideBuffers(true);
}

// Channels 0 to 3 play to outputs 0 to 3, each a filtered stereo voice of
// its own settings, with the audio thread rendering every voice (a worker
// that is never asked): the render list groups them.
struct GroupRig {
  static constexpr int kChannels = 4;
  TestClock clock;
  TestBank bank;
  std::unique_ptr<CCorvelEngine> engine;

  GroupRig() {
    bank.samples.ReplaceAt(MakeSineSample({441, 1323, 3087}, 6000), 1);
    // Programs 0 to 3 share the one-section type at their own settings;
    // program 4 has a type of two sections.
    struct Voice {
      int type;
      float frequency, resonance;
    } voices[] = {{1, 0.35f, 0.7f}, {1, 0.6f, 0.2f}, {1, 0.45f, 0.9f}, {1, 0.8f, 0.0f}, {0, 0.5f, 0.4f}};
    for (int program = 0; program < 5; ++program) {
      CCorvelVoice* v = bank.AddVoice(program);
      v->classicResponse = 0;
      v->GetZone(0)->sampleIndex = 1;
      v->GetZone(0)->originalKey = 60;
      v->GetFilter()->type = static_cast<uint8_t>(voices[program].type);
      v->GetFilter()->frequency = voices[program].frequency;
      v->GetFilter()->gain = voices[program].resonance;
    }
    engine = std::make_unique<CCorvelEngine>(44100, RenderRig::kBlock, 1);
    engine->SetClock(TestClock::Read, &clock);
    engine->realTime = false;
    engine->Execution()->AttachBank(&bank.view);
    engine->Execution()->ForceHeavyLoad(false);
    for (int ch = 1; ch < kChannels; ++ch) engine->Execution()->SetValueInt(628, ch, ch);
  }
  void Send(std::initializer_list<uint8_t> bytes, int32_t offset) {
    std::vector<uint8_t> b(bytes);
    engine->Midi()->userRing.WriteMessage(0, b.data(), static_cast<int>(b.size()), &offset);
  }
  // Plays a note on each channel in playing (on its program), started and
  // ended inside blocks; returns each output.
  std::vector<std::vector<float>> Play(std::initializer_list<int> playing, const int* programs) {
    std::vector<std::vector<float>> out(kChannels);
    for (int ch : playing) Send({static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(programs[ch])}, 0);
    for (int block = 0; block < 120; ++block) {
      for (int ch : playing) {
        const auto status = static_cast<uint8_t>(ch);
        if (block == 2 + ch) Send({static_cast<uint8_t>(0x90 | status), static_cast<uint8_t>(60 + 5 * ch), 100}, 37 * ch);
        if (block == 80 + 4 * ch) Send({static_cast<uint8_t>(0x80 | status), static_cast<uint8_t>(60 + 5 * ch), 64}, 29 * ch);
      }
      engine->ProcessBlock();
      for (int ch = 0; ch < kChannels; ++ch) {
        const CCorvelBuffer* b = engine->Execution()->OutputBus(ch);
        if (b) out[ch].insert(out[ch].end(), b->data, b->data + 2 * RenderRig::kBlock);
      }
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
  struct Case {
    const char* name;
    int programs[GroupRig::kChannels];
  } cases[] = {
      {"four of one type", {0, 1, 2, 3}},
      {"one of another type among them", {0, 4, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::vector<float>> together = GroupRig().Play({0, 1, 2, 3}, c.programs);
    for (int ch = 0; ch < GroupRig::kChannels; ++ch) {
      const std::vector<std::vector<float>> alone = GroupRig().Play({ch}, c.programs);
      ASSERT_EQ(alone[ch].size(), together[ch].size()) << ch;
      EXPECT_GT(Energy(alone[ch]), 1.0) << ch;
      EXPECT_TRUE(alone[ch] == together[ch]) << ch;
    }
  }
}

// One channel rendered by the audio thread alone: its voices render in
// groups of eight, also those that started inside a block and carry the end
// of each block over into the next. Ten filtered notes (a whole group and a
// part of the next), most starting and ending inside blocks, sound together
// as the sum of each played alone.
struct ChannelRig {
  static constexpr int kNotes = 10;
  static constexpr int kBlocks = 90;
  TestClock clock;
  TestBank bank;
  std::unique_ptr<CCorvelEngine> engine;

  ChannelRig() {
    bank.samples.ReplaceAt(MakeSineSample({441, 1323, 3087}, 1500), 1);
    CCorvelVoice* v = bank.AddVoice(0);
    v->classicResponse = 0;
    v->GetZone(0)->sampleIndex = 1;
    v->GetZone(0)->originalKey = 60;
    v->GetFilter()->type = 1;
    v->GetFilter()->frequency = 0.45f;
    v->GetFilter()->gain = 0.6f;
    ShapeEnvelope(v->GetEnvelope(0), 0.004, 0.8f, 0.02);
    engine = std::make_unique<CCorvelEngine>(44100, RenderRig::kBlock, 0);
    engine->SetClock(TestClock::Read, &clock);
    engine->realTime = false;
    engine->Execution()->AttachBank(&bank.view);
  }
  // Plays the notes whose bit is set in `which`; bus 0's frames.
  std::vector<float> Play(unsigned which) {
    // Starts and ends at frames inside blocks (0 is a block's first frame).
    const int startBlock[kNotes] = {2, 2, 3, 3, 3, 5, 6, 6, 7, 7}, startAt[kNotes] = {0, 37, 91, 0, 5, 127, 64, 1, 50, 0};
    const int endBlock[kNotes] = {40, 41, 41, 50, 52, 52, 60, 61, 45, 62}, endAt[kNotes] = {13, 0, 99, 127, 1, 64, 3, 0, 77, 2};
    std::vector<float> out;
    for (int block = 0; block < kBlocks; ++block) {
      for (int n = 0; n < kNotes; ++n) {
        if (!((which >> n) & 1)) continue;
        const auto key = static_cast<uint8_t>(55 + 3 * n);
        if (block == startBlock[n]) Send({0x90, key, 100}, startAt[n]);
        if (block == endBlock[n]) Send({0x80, key, 64}, endAt[n]);
      }
      engine->ProcessBlock();
      const CCorvelBuffer* b = engine->Execution()->OutputBus(0);
      out.insert(out.end(), b->data, b->data + 2 * RenderRig::kBlock);
    }
    return out;
  }
  void Send(std::initializer_list<uint8_t> bytes, int32_t offset) {
    std::vector<uint8_t> b(bytes);
    engine->Midi()->userRing.WriteMessage(0, b.data(), static_cast<int>(b.size()), &offset);
  }
};

TEST(VoicePair, NotesStartingInsideBlocksSoundInAGroupAsAlone) {
  const std::vector<float> together = ChannelRig().Play((1u << ChannelRig::kNotes) - 1);
  std::vector<double> sum(together.size(), 0.0);
  for (int n = 0; n < ChannelRig::kNotes; ++n) {
    const std::vector<float> alone = ChannelRig().Play(1u << n);
    ASSERT_EQ(alone.size(), together.size());
    EXPECT_GT(Energy(alone), 0.02) << "note " << n;
    for (size_t i = 0; i < alone.size(); ++i) sum[i] += alone[i];
  }
  double peak = 0, error = 0;
  size_t at = 0;
  for (size_t i = 0; i < sum.size(); ++i) {
    peak = std::max(peak, std::fabs(sum[i]));
    if (std::fabs(sum[i] - together[i]) > error) error = std::fabs(sum[i] - together[i]), at = i;
  }
  ASSERT_GT(peak, 0.05);
  ASSERT_LT(peak, 0.6) << "the limiter would act on the sum";
  // Only the order of the float additions differs.
  EXPECT_LT(error, 1e-6) << "at frame " << at / 2;
}

}  // namespace
