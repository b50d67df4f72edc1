// The display drawn offscreen and measured from its pixels: the waveform's
// extent against the amplitude, the selection's colours, markers, the
// separator and the cursors. The pictures stay in the test folder to look at.
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "samples/CorvelSample.h"
#include "tests/views/WaveformRig.h"

namespace {
QString PicturePath(const char* name) {
  const QByteArray tmp = qgetenv("TARROW_TEST_TMP");
  const QString dir = tmp.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(tmp);
  QDir().mkpath(dir);
  return dir + "/" + name;
}

QImage Grab(CWaveformDisplay& d, const char* name) {
  QImage image = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.save(PicturePath(name));
  return image;
}

// Rows (top, bottom) of the pixels of colour c in the column range, within the row range.
std::pair<int, int> VerticalExtent(const QImage& image, QColor c, int x0, int x1, int y0, int y1) {
  int top = -1, bottom = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (image.pixelColor(x, y) == c) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return {top, bottom};
}

class TickRuler : public FakeTimeRuler {
 public:
  TickRuler() {
    for (int x = 50; x < 800; x += 100) ticks[x] = RulerTick{true, "", false};
    ticks[75] = RulerTick{false, "", false};  // short ticks draw no grid line
  }
};
}  // namespace

TEST(WaveformRender, StereoSampleWithSelectionAndMarkers) {
  DisplayRig rig(800, 302, true);
  CWaveformDisplay& d = *rig.display;
  const int frames = 48000;
  std::vector<float> left = SineFrames(frames, 4000.0, 0.8), right = SquareFrames(frames, 6000, 0.5f);
  d.SetData(left.data(), frames, 2, right.data(), false);
  CCorvelSample s;
  s.loopZones->AppendItem(new CCvSampleLoopZone(12000, 24000));
  s.noteOnsets->AppendItem(new CCvNoteOnset(36000, 0.5f));
  s.beatMarkers->AppendItem(new CCvBeatMarker(6000));
  WaveformMarkerList markers;
  markers.Rebuild(&s);
  TickRuler time;
  FakeLevelRuler level;
  level.showThreshold = true;
  WaveformRulerMap rulers{{kLevelRulerId, &level}, {kTimeRulerId, &time}};
  d.AttachRulers(&rulers);
  d.SetMarkerList(&markers);
  d.ZoomToFit();
  ASSERT_EQ(d.Zoom(), 61);  // 48000 / 798, rounded up
  d.SetActive(true);
  d.SelectRange(18300, 30500, false);  // columns 300 to 500
  const QImage image = Grab(d, "waveform_stereo.png");

  const QColor background = WaveformColour(0x868915), wave = WaveformColour(0xE0E000);
  const QColor selectedWave = WaveformColour(0xC000FF), fill = WaveformColour(0x8000C0);
  const WaveRect r0 = d.ChannelRows()[0], r1 = d.ChannelRows()[1];
  // Left row: the sine's swing of 0.8 outside the selection.
  auto [top, bottom] = VerticalExtent(image, wave, 0, 290, r0.top, r0.bottom);
  EXPECT_NEAR(top, d.LevelToY(0.8f, 0), 1);
  EXPECT_NEAR(bottom, d.LevelToY(-0.8f, 0), 1);
  // Inside the selection the same swing in the selected colour over the fill.
  std::tie(top, bottom) = VerticalExtent(image, selectedWave, 310, 490, r0.top, r0.bottom);
  EXPECT_NEAR(top, d.LevelToY(0.8f, 0), 1);
  EXPECT_NEAR(bottom, d.LevelToY(-0.8f, 0), 1);
  EXPECT_EQ(image.pixelColor(400, r0.top + 3), fill);
  EXPECT_EQ(image.pixelColor(200, r0.top + 3), background);
  // Right row: the square's 0.5.
  std::tie(top, bottom) = VerticalExtent(image, wave, 0, 290, r1.top, r1.bottom);
  EXPECT_NEAR(top, d.LevelToY(0.5f, 1), 1);
  EXPECT_NEAR(bottom, d.LevelToY(-0.5f, 1), 1);
  // The separator between the rows, the centre line in each.
  EXPECT_EQ(image.pixelColor(120, r0.bottom), WaveformColour(0x808080));
  // Markers: the loop's two ends and the onset, in their types' colours; the beat is not drawn.
  for (int m : {12000, 23999}) EXPECT_GT(CountColour(image, WaveformColour(0x309090), QRect(d.FrameToX(m), 0, 1, 302)), 20) << m;
  EXPECT_GT(CountColour(image, WaveformColour(0x807CFF), QRect(d.FrameToX(36000), 0, 1, 302)), 20);
  EXPECT_EQ(CountColour(image, WaveformColour(0x309090), QRect(d.FrameToX(6000), 0, 1, 302)), 0);
  // Grid lines at the long ticks only.
  EXPECT_GT(CountColour(image, WaveformColour(0x48482B), QRect(150, 0, 1, 302)), 20);
  EXPECT_EQ(CountColour(image, WaveformColour(0x48482B), QRect(75, 0, 1, 302)), 0);
  // Threshold lines near the centre of each row.
  EXPECT_GT(CountColour(image, WaveformColour(0xF0CAA6), QRect(0, r0.top, 800, r0.Height())), 0);

  // A right-only selection leaves the left row in the plain colours.
  d.RestoreSelection({18300, 30500, -1, false, true}, false);
  const QImage rightOnly = Grab(d, "waveform_right_only.png");
  EXPECT_EQ(CountColour(rightOnly, selectedWave, QRect(0, r0.top, 800, r0.Height())), 0);
  EXPECT_EQ(rightOnly.pixelColor(400, r0.top + 3), background);
  EXPECT_EQ(rightOnly.pixelColor(400, r1.top + 3), fill);
  EXPECT_GT(CountColour(rightOnly, selectedWave, QRect(310, r1.top, 180, r1.Height())), 0);
  d.AttachRulers(nullptr);
}

TEST(WaveformRender, CloseZoomDotsAndHighlightedMarker) {
  DisplayRig rig(400, 150);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> sine = SineFrames(2000, 40.0, 0.6);
  d.SetData(sine.data(), 2000, 1, nullptr, false);
  d.SetZoom(-8, true);
  d.SetScrollPosition(0);
  WaveformMarkerList markers;
  markers.resize(1);
  markers[0].type = kMarkerNoteOnset;
  markers[0].frame = 20;
  markers[0].highlighted = true;
  WaveformMarker hidden;
  hidden.type = kMarkerNoteOnset;
  hidden.frame = 30;
  hidden.hidden = true;
  markers.push_back(hidden);
  FakeTimeRuler time;
  WaveformRulerMap rulers{{kTimeRulerId, &time}};
  d.AttachRulers(&rulers);
  d.SetMarkerList(&markers);
  const QImage image = Grab(d, "waveform_dots.png");
  // A white 3 x 3 dot on every frame.
  for (int k : {3, 10, 25}) {
    const int x = k * 8, y = d.LevelToY(sine[k], 0);
    EXPECT_EQ(image.pixelColor(x - 1, y - 1), QColor(Qt::white)) << k;
    EXPECT_EQ(image.pixelColor(x + 1, y + 1), QColor(Qt::white)) << k;
  }
  EXPECT_GT(CountColour(image, WaveformColour(0xFFFF), QRect(160, 0, 1, 150)), 20);  // highlighted
  EXPECT_EQ(CountColour(image, WaveformColour(0x807CFF), QRect(240, 0, 1, 150)), 0);  // hidden
  // At -3 pixels per frame there are no dots.
  d.SetZoom(-3, true);
  const QImage plain = Grab(d, "waveform_no_dots.png");
  EXPECT_EQ(CountColour(plain, QColor(Qt::white), QRect(0, 0, 400, 150)), 0);
  // Dimmed loop markers turn the highlight grey.
  d.SetLoopMarkersDimmed(true);
  d.SetZoom(-8, true);
  d.SetScrollPosition(0);
  const QImage dimmed = Grab(d, "waveform_dimmed.png");
  EXPECT_EQ(CountColour(dimmed, WaveformColour(0xFFFF), QRect(160, 0, 1, 150)), 0);
  d.AttachRulers(nullptr);
}

TEST(WaveformRender, EmptyDisplayDrawsBackgroundAndReferenceLines) {
  DisplayRig rig(300, 100);
  const QImage image = Grab(*rig.display, "waveform_empty.png");
  EXPECT_EQ(image.pixelColor(10, 10), WaveformColour(0x868915));
  EXPECT_EQ(image.pixelColor(10, rig.display->LevelToY(0.0f, 0)), WaveformColour(0xC0C0C0));
  EXPECT_EQ(CountColour(image, WaveformColour(0xE0E000), QRect(0, 0, 300, 100)), 0);
}

TEST(WaveformRender, PlayCursorAndBlinkingEditCursor) {
  DisplayRig rig(400, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> zeros(4000, 0.0f);
  d.SetData(zeros.data(), 4000, 1, nullptr, false);
  d.SetEditCursor(100, false);
  d.DrawEditCursor();
  EXPECT_TRUE(d.EditCursorShown());
  QImage image = Grab(d, "waveform_edit_cursor.png");
  const QColor inverted = QColor::fromRgb(~WaveformColour(0x868915).rgb() | 0xFF000000);
  EXPECT_EQ(image.pixelColor(100, 10), inverted);
  d.DrawEditCursor();  // a second toggle removes it
  image = Grab(d, "waveform_edit_cursor_off.png");
  EXPECT_EQ(image.pixelColor(100, 10), WaveformColour(0x868915));
  // A play cursor hides the blinking cursor and is drawn inverted itself.
  d.SetPlayCursor(250, false);
  d.DrawEditCursor();
  EXPECT_FALSE(d.EditCursorShown());
  image = Grab(d, "waveform_play_cursor.png");
  EXPECT_EQ(image.pixelColor(250, 10), inverted);
}
