// The time ruler: its tick spacing, labels and positions in frames, seconds
// and bars and beats, measured against the display's frame-to-pixel mapping
// and on the rendered strip.
#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "tests/views/RulerRig.h"

namespace {

struct EnglishLocale {
  EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  ~EnglishLocale() { QLocale::setDefault(QLocale::c()); }
};

int ParseFrames(const std::string& label) {
  std::string digits;
  for (char c : label)
    if (c != ',') digits += c;
  return std::stoi(digits);
}

std::vector<std::pair<int, RulerTick>> LongTicks(const WaveformRuler& r) {
  std::vector<std::pair<int, RulerTick>> out;
  for (const auto& [x, t] : r.ticks)
    if (t.longTick) out.emplace_back(x, t);
  return out;
}

// The smallest of 2, 5, 10, 20, 50, ... that is at least n.
int64_t SeriesStepAtLeast(int64_t n) {
  for (int64_t g = 1;; g *= 10)
    for (int64_t m : {2, 5, 10})
      if (m * g >= n) return m * g;
}

}  // namespace

TEST(WaveformTimeRuler, FrameTicksFollowTheMappingAtEveryZoom) {
  EnglishLocale locale;
  RulerRig rig(400000);
  CWaveformHorizontalRuler& t = *rig.time;
  CWaveformDisplay& d = *rig.display;
  for (int zoom : {-8, -2, 1, 3, 16, 100, 500}) {
    SCOPED_TRACE(zoom);
    d.SetZoom(zoom, true);
    d.SetScrollPosition(zoom > 0 ? 1234 * zoom : 777);
    const int w = t.MeasureLabelWidth() + 4;
    const int64_t need = zoom >= 0 ? int64_t{w} * zoom : std::lround(static_cast<float>(w) / -zoom);
    EXPECT_EQ(t.MajorStep(), SeriesStepAtLeast(need));
    const auto longs = LongTicks(t);
    ASSERT_GE(longs.size(), 3u);
    int previous = -1;
    for (const auto& [x, tick] : longs) {
      const int f = ParseFrames(tick.label);
      EXPECT_EQ(f % t.MajorStep(), 0);
      EXPECT_EQ(x, d.FrameToX(f));
      if (previous >= 0) EXPECT_EQ(f - previous, t.MajorStep());
      previous = f;
    }
    // Labels never overlap: a major step is at least as wide as one label.
    EXPECT_GE(longs[2].first - longs[1].first, w - 1);
    // The first labelled tick is at or left of the display's first frame.
    EXPECT_LE(ParseFrames(longs[0].second.label), d.FirstVisibleFrame());
  }
}

TEST(WaveformTimeRuler, RenderedTicksStandAtTheirFrames) {
  EnglishLocale locale;
  RulerRig rig(400000);
  rig.display->SetZoom(20, true);
  rig.display->SetScrollPosition(30000);
  const QImage image = RulerRig::Render(rig.time);
  const std::vector<int> columns = RulerRig::ColumnsOf(image, image.height() - 1, kRulerTestColour);
  std::vector<int> expected;
  for (const auto& [x, tick] : rig.time->ticks)
    if (x >= 0 && x + rig.time->DisplayOffset() < image.width()) expected.push_back(x + rig.time->DisplayOffset());
  EXPECT_EQ(columns, expected);
  // Long ticks reach up to row 2 (under the labels), short ones only the lowest 4 rows.
  for (const auto& [x, tick] : rig.time->ticks) {
    if (x < 0) continue;
    const int X = x + rig.time->DisplayOffset();
    EXPECT_EQ(image.pixel(X, 20) == kRulerTestColour, tick.longTick) << X;
    EXPECT_EQ(image.pixel(X, image.height() - 4), kRulerTestColour) << X;
  }
  // The label of each long tick stands right of it.
  const auto longs = LongTicks(*rig.time);
  const int X = longs[1].first + rig.time->DisplayOffset();
  bool ink = false;
  for (int x = X + 2; x < X + 12; ++x)
    for (int y = 0; y < 12; ++y) ink = ink || (qRed(image.pixel(x, y)) > 128 && qGreen(image.pixel(x, y)) < 128);
  EXPECT_TRUE(ink);
}

TEST(WaveformTimeRuler, FollowsScrollAndZoom) {
  RulerRig rig(400000);
  CWaveformDisplay& d = *rig.display;
  d.SetZoom(10, true);
  d.SetScrollPosition(0);
  const std::string first = LongTicks(*rig.time).front().second.label;
  d.SetScrollPosition(50000);
  const auto longs = LongTicks(*rig.time);
  EXPECT_NE(longs.front().second.label, first);
  for (const auto& [x, tick] : longs) EXPECT_EQ(x, d.FrameToX(ParseFrames(tick.label)));
  // Zooming in shrinks the step.
  const int wide = rig.time->MajorStep();
  d.SetZoom(2, false);
  EXPECT_LT(rig.time->MajorStep(), wide);
  for (const auto& [x, tick] : LongTicks(*rig.time)) EXPECT_EQ(x, d.FrameToX(ParseFrames(tick.label)));
}

TEST(WaveformTimeRuler, SubdivisionsHalveAsTheStepNarrows) {
  QLocale::setDefault(QLocale::c());  // labels without grouping, the narrowest
  RulerRig rig(2000000);
  CWaveformDisplay& d = *rig.display;
  // Zooms whose major step spans different pixel widths; each gives the
  // largest of 10, 5, 2, 1 parts that are 8 pixels or wider.
  std::set<int> seen;
  // Narrower labels give narrower steps, down to parts too thin to draw.
  for (int pixelSize : {12, 5, 2, 1})
  for (int zoom = 1; zoom <= 400; zoom += 3) {
    QFont font = rig.time->font();
    font.setPixelSize(pixelSize);
    rig.time->setFont(font);
    d.SetZoom(zoom, true);
    const int step = rig.time->MajorStep();
    const int pixels = d.FrameToX(2 * step) - d.FrameToX(step);
    int expected = std::min(step, 10);
    while (pixels / expected < 8 && expected > 1) expected /= 2;
    ASSERT_EQ(rig.time->Subdivisions(), expected) << zoom;
    seen.insert(expected);
    // Between two long ticks lie subdivisions - 1 short ones.
    const auto longs = LongTicks(*rig.time);
    int shorts = 0;
    for (const auto& [x, tick] : rig.time->ticks) shorts += !tick.longTick && x > longs[1].first && x < longs[2].first;
    ASSERT_EQ(shorts, expected - 1) << zoom;
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 5, 10}));
}

TEST(WaveformTimeRuler, SecondsLabelsAndSteps) {
  struct Case {
    int rate;
    int zoom;
  };
  for (const Case c : {Case{44100, 32}, Case{44100, 4}, Case{48000, 200}, Case{22050, 1}, Case{96000, 8}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " zoom " << c.zoom);
    RulerRig rig(c.rate * 40);
    rig.time->SetSampleRate(c.rate);
    rig.time->SetUnit(kTimeUnitSeconds);
    rig.display->SetZoom(c.zoom, true);
    rig.display->SetScrollPosition(c.rate * 3 + 17);
    rig.time->Update();
    const float stepSeconds = rig.time->MajorStepSeconds();
    const int ms = static_cast<int>(std::lround(stepSeconds * 1000));
    int mantissa = ms;
    while (mantissa % 10 == 0 && mantissa > 10) mantissa /= 10;
    EXPECT_TRUE(mantissa == 1 || mantissa == 2 || mantissa == 5) << ms;
    EXPECT_EQ(rig.time->MajorStep(), static_cast<int>(std::lround(ms * c.rate / 1000.0)));
    const auto longs = LongTicks(*rig.time);
    ASSERT_GE(longs.size(), 3u);
    for (const auto& [x, tick] : longs) {
      const double seconds = std::stod(tick.label);
      EXPECT_EQ(x, rig.display->FrameToX(static_cast<int>(std::lround(seconds * c.rate))));
      EXPECT_NEAR(std::fmod(seconds * 1000 + 0.25, ms), 0.25, 0.5) << tick.label;
    }
  }
  // 50 ms at 44100 Hz is 2205 frames.
  RulerRig rig(44100 * 10);
  rig.time->SetUnit(kTimeUnitSeconds);
  for (int zoom = 1; zoom < 400 && rig.time->MajorStepSeconds() != 0.05f; ++zoom) rig.display->SetZoom(zoom, true);
  ASSERT_FLOAT_EQ(rig.time->MajorStepSeconds(), 0.05f);
  EXPECT_EQ(rig.time->MajorStep(), 2205);
  const auto longs = LongTicks(*rig.time);
  EXPECT_EQ(longs[1].first, rig.display->FrameToX(rig.display->FirstVisibleFrame() / 2205 * 2205 + 2205));
}

TEST(WaveformTimeRuler, SecondsFormDependsOnTheSampleLength) {
  EnglishLocale locale;
  struct Case {
    int frames;
    const char* text;
  };
  for (const Case c : {Case{static_cast<int>(59.9 * 44100), "12.500"}, Case{60 * 44100, "0:12.500"},
                       Case{200 * 44100, "0:12.500"}}) {
    RulerRig rig(c.frames);
    rig.time->SetUnit(kTimeUnitSeconds);
    EXPECT_EQ(rig.time->FormatPosition(static_cast<int>(12.5 * 44100)).toStdString(), c.text);
  }
  RulerRig rig(200 * 44100);
  rig.time->SetUnit(kTimeUnitSeconds);
  EXPECT_EQ(rig.time->FormatPosition(static_cast<int>(125.25 * 44100)).toStdString(), "2:05.250");
  EXPECT_EQ(rig.time->FormatSpan(0, 44100).toStdString(), "0:01.000 seconds");
  rig.time->SetUnit(kTimeUnitFrames);
  EXPECT_EQ(rig.time->FormatSpan(100, 1100).toStdString(), "1,000 samples");
}

TEST(WaveformTimeRuler, BarsAndBeats) {
  EnglishLocale locale;
  RulerRig rig(200000);
  rig.time->SetUnit(kTimeUnitBarsBeats);
  // Without beat markers: no ticks, plain sample positions.
  rig.time->Update();
  EXPECT_TRUE(rig.time->ticks.empty());
  EXPECT_EQ(rig.time->FormatPosition(1500).toStdString(), "1,500 samples");
  rig.AddBeats(1000, 5000, 30);
  rig.beats[4]->attributes = 1;  // bar 2 renumbers: its label is bold
  rig.UseMarkers();
  rig.display->SetZoom(50, true);
  rig.time->Update();
  EXPECT_EQ(rig.time->MajorStep(), rig.time->MeasureLabelWidth() + 4);
  EXPECT_EQ(rig.time->FormatPosition(1000 + 9 * 5000 + 100).toStdString(), "3:2 + 100 samples");
  EXPECT_EQ(rig.time->FormatPosition(1000 + 9 * 5000).toStdString(), "3:2");
  EXPECT_EQ(rig.time->FormatPosition(999).toStdString(), "999 samples");
  EXPECT_EQ(rig.time->FormatSpan(1000, 6000).toStdString(), "1:1 - 1:2");
  // A labelled tick on every beat, at the display's x of its frame.
  int labelled = 0;
  for (const WaveformMarker& m : rig.markers) {
    const int x = rig.display->FrameToX(m.frame);
    ASSERT_TRUE(rig.time->ticks.count(x)) << m.label;
    EXPECT_EQ(rig.time->ticks[x].label, m.label);
    EXPECT_EQ(rig.time->ticks[x].bold, m.label == "2:1");
    ++labelled;
  }
  EXPECT_EQ(labelled, 30);
  // 100 pixels between beats: four parts each.
  const int x1 = rig.display->FrameToX(1000), x2 = rig.display->FrameToX(6000);
  for (int k = 1; k < 4; ++k) {
    const int s = x1 + (x2 - x1) * k / 4;
    ASSERT_TRUE(rig.time->ticks.count(s));
    EXPECT_FALSE(rig.time->ticks[s].longTick);
  }
  // Beats crowded together are thinned: then no short ticks.
  rig.display->SetZoom(2000, true);
  rig.time->Update();
  bool anyShort = false, anyHidden = false;
  for (const auto& [x, tick] : rig.time->ticks) anyShort = anyShort || !tick.longTick;
  for (const WaveformMarker& m : rig.markers) anyHidden = anyHidden || m.hidden;
  EXPECT_TRUE(anyHidden);
  EXPECT_FALSE(anyShort);
}

TEST(WaveformTimeRuler, CrowdedBeatLabelsKeepEveryJthBar) {
  RulerRig rig(2000000);
  rig.time->SetUnit(kTimeUnitBarsBeats);
  rig.AddBeats(0, 2000, 400);  // 100 bars of 4 beats
  rig.UseMarkers();
  for (int zoom : {10, 40, 100, 400, 2000}) {
    SCOPED_TRACE(zoom);
    rig.display->SetZoom(zoom, true);
    rig.time->Update();
    const int d = rig.time->MajorStep();
    int previousX = std::numeric_limits<int>::min();
    int kept = 0;
    for (const WaveformMarker& m : rig.markers) {
      if (m.hidden) continue;
      const int x = rig.display->FrameToX(m.frame);
      if (kept > 0) EXPECT_GE(x - previousX, d - 1) << m.label;
      // A label kept beyond the first is a plain beat only where beats have room.
      if (x - previousX < d && kept > 0) EXPECT_NE(m.label.find(":1"), std::string::npos) << m.label;
      previousX = x;
      ++kept;
    }
    EXPECT_GT(kept, 0);
  }
}

TEST(WaveformTimeRuler, NothingIsPaintedLeftOfTheDisplay) {
  RulerRig rig(100000);
  // The ruler reaches over the level ruler; its ticks start at the display's left edge.
  rig.time->setGeometry(0, 0, 860, 40);
  rig.display->AttachRulers(&rig.rulers);
  rig.display->SetZoom(10, true);
  const int step = rig.time->MajorStep();
  rig.display->SetScrollPosition(10 * step + step * 3 / 4);
  ASSERT_EQ(rig.time->DisplayOffset(), 60);
  ASSERT_LT(rig.time->ticks.begin()->first, 0);  // a tick lies left of the display
  const QImage image = RulerRig::Render(rig.time);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(image.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
  EXPECT_FALSE(RulerRig::ColumnsOf(image, image.height() - 1, kRulerTestColour).empty());
}

TEST(WaveformTimeRuler, LowRatesStillStepForward) {
  // At 100 Hz a frame is 10 ms: steps are whole frames of the rate.
  RulerRig rig(5000);
  rig.time->SetSampleRate(100);
  rig.time->SetUnit(kTimeUnitSeconds);
  rig.display->SetZoom(-16, true);
  rig.time->Update();
  EXPECT_GE(rig.time->MajorStep(), 1);
  const auto longs = LongTicks(*rig.time);
  ASSERT_FALSE(longs.empty());
  for (const auto& [x, tick] : longs) EXPECT_EQ(x, rig.display->FrameToX(std::lround(std::stod(tick.label) * 100)));
}

// Labels that would run into each other (a font larger than the one the step
// was chosen for) are left out rather than drawn over one another; the next
// update widens the step so that every label shows again.
TEST(WaveformTimeRuler, LabelsThatWouldRunTogetherAreLeftOut) {
  EnglishLocale locale;
  RulerRig rig(400000);
  CWaveformHorizontalRuler& t = *rig.time;
  rig.display->SetZoom(100, true);
  t.Update();
  auto labelled = [&] {
    size_t n = 0;
    for (const auto& [x, tick] : t.ticks) n += !tick.label.empty() && x >= -40 && x <= rig.display->width();
    return n;
  };
  auto expectApart = [&](const std::vector<CWaveformHorizontalRuler::PaintedLabel>& labels) {
    for (size_t i = 1; i < labels.size(); ++i)
      EXPECT_GT(labels[i].rect.left(), labels[i - 1].rect.right() + 1) << labels[i].text.toStdString();
  };
  EXPECT_EQ(t.LabelLayout().size(), labelled());
  expectApart(t.LabelLayout());
  QFont big = t.font();
  big.setPixelSize(28);
  t.setFont(big);
  const auto crowded = t.LabelLayout();
  expectApart(crowded);
  EXPECT_LT(crowded.size(), labelled());
  EXPECT_GE(crowded.size(), 2u);
  t.Update();
  EXPECT_EQ(t.LabelLayout().size(), labelled());
  expectApart(t.LabelLayout());
}
