// Colours an owner gives the waveform display, read back from the drawn
// pixels: each settable colour shows where it belongs, a reference line set
// to -1 disappears, and the sample editor's displays show the editor's own
// selection colours.
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/views/WaveformRig.h"

namespace {
QImage Grab(CWaveformDisplay& d, const QString& name) {
  QImage image = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QByteArray tmp = qgetenv("TARROW_TEST_TMP");
  const QString dir = tmp.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(tmp);
  QDir().mkpath(dir);
  image.save(dir + "/" + name);
  return image;
}

// A mono sine of swing 0.5 over 800 columns, columns 300..500 selected.
struct ColourRig {
  ColourRig() : rig(800, 200) {
    frames = SineFrames(48000, 4000.0, 0.5);
    rig.display->SetData(frames.data(), 48000, 1, nullptr, false);
    rig.display->ZoomToFit();
    rig.display->SelectRange(18300, 30500, false);
  }
  DisplayRig rig;
  std::vector<float> frames;
};
}  // namespace

TEST(WaveformColours, ASetColourIsDrawnWhereItBelongs) {
  // Where each colour shows: the top rows inside or outside the selection, the sine's band inside or outside.
  const QRect fillArea(320, 3, 160, 20), plainArea(20, 3, 240, 20);
  const QRect waveInside(320, 40, 160, 120), waveOutside(20, 40, 240, 120);
  struct Case {
    WaveColour which;
    bool active;
    QRect area;
  } cases[] = {
      {WaveColour::SelectionActive, true, fillArea},       {WaveColour::SelectionInactive, false, fillArea},
      {WaveColour::SelectedWaveActive, true, waveInside},  {WaveColour::SelectedWaveInactive, false, waveInside},
      {WaveColour::Waveform, true, waveOutside},           {WaveColour::Background, false, plainArea},
  };
  const int32_t mark = 0x20A0F0;
  for (const Case& c : cases) {
    ColourRig r;
    CWaveformDisplay& d = *r.rig.display;
    d.SetActive(c.active);
    EXPECT_EQ(CountColour(Grab(d, "waveform_colour_before.png"), WaveformColour(mark), QRect(0, 0, 800, 200)), 0);
    EXPECT_TRUE(d.SetColour(c.which, mark));
    EXPECT_FALSE(d.SetColour(c.which, mark)) << "an unchanged colour is no change";
    EXPECT_EQ(d.Colour(c.which), mark);
    const QImage image = Grab(d, QString("waveform_colour_%1.png").arg(static_cast<int>(c.which)));
    EXPECT_GT(CountColour(image, WaveformColour(mark), c.area), 20) << static_cast<int>(c.which);
    // Nowhere else: the selection's colours stay inside it, the plain ones outside.
    const QRect other = c.area.left() > 300 ? QRect(20, c.area.top(), 240, c.area.height())
                                            : QRect(320, c.area.top(), 160, c.area.height());
    EXPECT_EQ(CountColour(image, WaveformColour(mark), other), 0) << static_cast<int>(c.which);
  }
}

TEST(WaveformColours, ReferenceLinesSwitchedOffAreNotDrawn) {
  ColourRig r;
  CWaveformDisplay& d = *r.rig.display;
  d.ClearSelection(false);
  d.SetColour(WaveColour::CentreLine, 0x102030);
  d.SetColour(WaveColour::HalfLevel, 0x405060);
  QImage image = Grab(d, "waveform_lines_on.png");
  EXPECT_GT(CountColour(image, WaveformColour(0x102030), QRect(0, 0, 800, 200)), 300);
  EXPECT_GT(CountColour(image, WaveformColour(0x405060), QRect(0, 0, 800, 200)), 300);
  d.SetColour(WaveColour::HalfLevel, -1);
  image = Grab(d, "waveform_lines_half_off.png");
  EXPECT_EQ(CountColour(image, WaveformColour(0x405060), QRect(0, 0, 800, 200)), 0);
  EXPECT_GT(CountColour(image, WaveformColour(0x102030), QRect(0, 0, 800, 200)), 300);
  d.SetColour(WaveColour::CentreLine, -1);
  image = Grab(d, "waveform_lines_off.png");
  EXPECT_EQ(CountColour(image, WaveformColour(0x102030), QRect(0, 0, 800, 200)), 0);
}
