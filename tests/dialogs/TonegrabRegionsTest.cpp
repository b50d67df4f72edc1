// The take of an auto-sampling run cut by the plan's timing: the regions'
// order, names, keys, velocity ranges, and frames measured against a take
// whose notes sound exactly where the plan played them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/TonegrabRegions.h"
#include "dialogs/Tonegrabber.h"
#include "samples/CorvelEditSample.h"
#include "tests/dialogs/TonegrabTake.h"

namespace {
constexpr int kRate = 44100;
constexpr int kBuffer = 256;

TonegrabParameters Plan(int count, int lowVelocity, float keyUp) {
  TonegrabParameters p;
  p.lowNote = 36;
  p.highNote = 96;
  p.noteInterval = 12;
  p.lowVelocity = lowVelocity;
  p.highVelocity = 127;
  p.velocityCount = count;
  p.keyDownTime = 1.0f;
  p.keyUpTime = keyUp;
  p.pauseTime = 1.0f;
  p.name = u"Harp";
  return p;
}

std::unique_ptr<CCorvelEditSample> Take(const CTonegrabProgram& plan, int quiet = 0, int32_t limit = 0) {
  return TonegrabTake(plan, kRate, kBuffer, quiet, limit);
}

std::vector<std::u16string> Names(const std::vector<std::unique_ptr<AcquisitionListItem>>& rows) {
  std::vector<std::u16string> names;
  for (const auto& r : rows) names.push_back(r->GetName());
  return names;
}
}  // namespace

TEST(TonegrabRegions, OneRegionPerNoteAndLayerInTheOrderPlayed) {
  Tonegrabber plan(Plan(2, 64, 0.0f));
  ASSERT_EQ(plan.VelocityAt(0), 64);
  auto take = Take(plan);
  const auto rows = BuildTonegrabRegions(plan, kRate, kBuffer, take.get());
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(Names(rows), (std::vector<std::u16string>{u"Harp C1 64", u"Harp C2 64", u"Harp C3 64", u"Harp C4 64", u"Harp C5 64",
                                                       u"Harp C6 64", u"Harp C1 127", u"Harp C2 127", u"Harp C3 127", u"Harp C4 127",
                                                       u"Harp C5 127", u"Harp C6 127"}));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const AcquisitionListItem& r = *rows[i];
    EXPECT_EQ(r.GetOriginalKey(), 36 + 12 * static_cast<int>(i % 6));
    EXPECT_EQ(r.GetLowVelocity(), i < 6 ? 0 : 95);
    EXPECT_EQ(r.GetHighVelocity(), i < 6 ? 94 : 127);
    EXPECT_FALSE(r.IsKeyUp());
    EXPECT_TRUE(r.IsSelected());
    EXPECT_EQ(r.Recording(), take.get());
    // The region is the note: it starts at the note-on (to the frame), its
    // first frame sounds, and it lasts the key-down time.
    EXPECT_NEAR(r.Start(), (static_cast<double>(kBuffer + kRate / 1000) / kRate + 2.0 * i) * kRate, 1.0);
    const float* sound = i % 2 ? take->RightFloats() : take->LeftFloats();
    EXPECT_GT(std::fabs(sound[r.Start()]), 0.1f);
    EXPECT_EQ(r.End() - r.Start(), kRate);
  }
  // The first starts after one buffer and a millisecond of latency.
  EXPECT_EQ(rows[0]->Start(), 300);
}

TEST(TonegrabRegions, ReleasesFollowAndOneLayerNamesByKeyAlone) {
  Tonegrabber plan(Plan(2, 64, 0.5f));
  auto take = Take(plan);
  const auto rows = BuildTonegrabRegions(plan, kRate, kBuffer, take.get());
  ASSERT_EQ(rows.size(), 24u);
  for (size_t i = 12; i < 24; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(rows[i]->IsKeyUp());
    EXPECT_EQ(rows[i]->GetName(), rows[i - 12]->GetName() + u" up");
    // The release begins where the key went up: after the key-down time from the note-on.
    const int32_t noteOn = rows[i - 12]->Start();
    EXPECT_NEAR(rows[i]->Start(), noteOn + kRate, 2);
    EXPECT_EQ(rows[i]->End() - rows[i]->Start(), kRate / 2);
  }

  Tonegrabber single(Plan(1, 1, 0.0f));
  auto one = Take(single);
  const auto layer = BuildTonegrabRegions(single, kRate, kBuffer, one.get());
  ASSERT_EQ(layer.size(), 6u);
  EXPECT_EQ(layer[0]->GetName(), u"Harp C1");
  EXPECT_EQ(layer[5]->GetName(), u"Harp C6");
  EXPECT_EQ(layer[0]->GetLowVelocity(), 0);
  EXPECT_EQ(layer[0]->GetHighVelocity(), 127);
}

// A quiet attack moves the start on, at most 1/16 s; the end stays. A take
// shorter than the plan gives no region past its end.
TEST(TonegrabRegions, QuietAttacksAndShortTakes) {
  Tonegrabber plan(Plan(1, 1, 0.0f));
  struct Case {
    int quiet;
    int shift;
  } cases[] = {{0, 0}, {1000, 1000}, {kRate / 8, kRate / 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quiet);
    auto take = Take(plan, c.quiet);
    const auto rows = BuildTonegrabRegions(plan, kRate, kBuffer, take.get());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0]->Start(), 300 + c.shift);
    EXPECT_EQ(rows[0]->End(), 300 + kRate);
  }
  auto take = Take(plan, 0, 3 * kRate);  // the first note, and part of the second
  const auto rows = BuildTonegrabRegions(plan, kRate, kBuffer, take.get());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]->End(), 3 * kRate - 1);
  EXPECT_TRUE(BuildTonegrabRegions(plan, kRate, kBuffer, nullptr).empty());
}
