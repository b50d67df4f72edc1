// The sliders and wheels: pixels to values along the travel, the thumb and
// the fill, the mixed looks, the standard slider's MIDI edit and the pan wheel.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>

#include "controls/CorvelSkins.h"
#include "controls/CorvelSliders.h"
#include "tests/controls/ControlRig.h"

namespace {

using V = ControlValue;

// The range -64 to 63 holds 128 values, which leaves the last of the 129 frames, column 128, for
// the mixed look.
constexpr int kWideWheel = 7010;   // 129 frames of 130 x 11
constexpr int kTallTrack = 7011;   // 20 x 100, one frame
constexpr int kFillBar = 7012;     // 2 x 2 frames of 100 x 10: empty and filled, enabled and disabled
// The colours differ from one another, so a single pixel tells whether it shows the empty bar, the
// filled bar or the bare track.
const QColor kEmpty(10, 20, 30), kFilled(200, 180, 40), kTrackColour(60, 70, 80);

void RegisterSliderSkins() {
  CorvelRegisterSkin(kWideWheel, [] {
    QImage image(130 * 129, 11, QImage::Format_RGB32);
    image.fill(kTrackColour);
    return image;
  });
  CorvelRegisterSkin(kTallTrack, [] {
    QImage image(20, 100, QImage::Format_RGB32);
    image.fill(kTrackColour);
    return image;
  });
  // Left column empty, right column filled. The rectangles are 20 high and cover both rows, so
  // enabled and disabled frames look alike here.
  CorvelRegisterSkin(kFillBar, [] {
    QImage image(200, 20, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 100, 20, kEmpty);
    p.fillRect(100, 0, 100, 20, kFilled);
    return image;
  });
}

// Delivers a press and a release at the same point directly to the widget, without a move in
// between. As in real Qt events, the held buttons include the left one during the press and are
// empty at the release. sendEvent returns after handling, so the event can live on the stack.
void Click(QWidget* w, QPoint p) {
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}

// The fixture is built anew for each test and outlives the test body's locals, so the controls
// leave the parent before it is destroyed. SetUp registers the skins before the body builds a
// control from them.
class Sliders : public ::testing::Test {
 protected:
  void SetUp() override { RegisterSliderSkins(); }
  RecordingParent parent;
};

TEST_F(Sliders, AWheelMapsItsTravelOntoTheRange) {
  CCorvelSkinnyWheel wheel(kWideWheel);
  wheel.Create(&parent, QPoint(0, 0), 1);
  wheel.SetRange(V::Int(-64), V::Int(63));
  EXPECT_FALSE(wheel.Vertical());
  EXPECT_EQ(wheel.Travel(), 128);
  // The travel starts at x = 1. Pixel 66 is 65 steps in, and 65 * 127 / 128 is about 64.5, which
  // lands on -64 + 64 = 0. Pixel 0 lies before the travel and clamps to -64.
  for (auto [x, expected] : {std::pair{1, -64}, {66, 0}, {129, 63}, {0, -64}}) {
    Click(&wheel, QPoint(x, 5));
    EXPECT_EQ(wheel.Value(0), V::Int(expected)) << x;
  }
  int column = 0, row = 0;
  wheel.SetMixed(true);
  wheel.FrameFromValue(wheel.Value(0), &column, &row);
  EXPECT_EQ(column, 128);  // the mixed look
}

TEST_F(Sliders, AVerticalSliderHasItsMinimumAtTheBottomAndDrawsItsThumbThere) {
  CDibSliderLite slider(kTallTrack, kSkinSliderThumb, kSkinSliderThumbMask);
  slider.Create(&parent, QPoint(0, 0), 2);
  slider.SetRange(V::Float(0), V::Float(1));
  EXPECT_TRUE(slider.Vertical());
  EXPECT_EQ(slider.ThumbSize(), 12);
  // The thumb takes 12 of the 100 pixels, leaving 88 to travel. The clicks below at 97 and 3 fall
  // within half a thumb of the ends, so they give values at or near the limits.
  EXPECT_EQ(slider.Travel(), 88);
  Click(&slider, QPoint(10, 97));
  EXPECT_LT(slider.Value(0).AsFloat(), 0.05f);
  Click(&slider, QPoint(10, 3));
  EXPECT_FLOAT_EQ(slider.Value(0).AsFloat(), 1.0f);
  slider.SetModelValue(V::Float(0));
  EXPECT_EQ(slider.ThumbColumn(V::Float(0.5f)), 32);
  const QImage low = slider.grab().toImage();
  // At the minimum the thumb covers rows 88 to 99. Row 94 is inside it, while row 10 shows bare
  // track.
  EXPECT_NE(low.pixelColor(10, 94), kTrackColour);  // the thumb sits at the bottom
  EXPECT_EQ(low.pixelColor(10, 10), kTrackColour);
  slider.SetMixed(true);
  slider.repaint();
  const QImage mixed = slider.grab().toImage();
  EXPECT_EQ(mixed.pixelColor(10, 94), kTrackColour);  // a mixed slider hides its thumb
}

TEST_F(Sliders, AFilledSliderFillsFromItsStartOrItsOrigin) {
  CDibFilledSlider bar(kFillBar);
  bar.Create(&parent, QPoint(0, 0), 3);
  bar.SetRange(V::Float(-1), V::Float(1));
  EXPECT_FALSE(bar.Vertical());
  EXPECT_EQ(bar.Travel(), 100);
  int p0 = -1, p1 = -1;
  bar.SetModelValue(V::Float(0.5f));
  ASSERT_TRUE(bar.FillSpan(&p0, &p1));
  // On a range from -1 to 1, the value 0.5 lies at (0.5 + 1) / 2 = 75 percent of the 100 pixels.
  // Centred, the fill starts at the pixel of 0, which is 50.
  EXPECT_EQ(std::pair(p0, p1), std::pair(0, 75));
  bar.SetCentred(true);
  bar.FillSpan(&p0, &p1);
  EXPECT_EQ(std::pair(p0, p1), std::pair(50, 75));
  bar.SetModelValue(V::Float(0));
  bar.FillSpan(&p0, &p1);
  EXPECT_EQ(std::pair(p0, p1), std::pair(50, 52));  // a two-pixel mark at the origin
  bar.repaint();
  const QImage mark = bar.grab().toImage();
  EXPECT_EQ(mark.pixelColor(51, 5), kFilled);
  EXPECT_EQ(mark.pixelColor(60, 5), kEmpty);
  // A range that does not straddle 0 fills from its middle.
  bar.SetRange(V::Float(0), V::Float(1));
  bar.SetModelValue(V::Float(0.75f));
  bar.FillSpan(&p0, &p1);
  EXPECT_EQ(std::pair(p0, p1), std::pair(50, 75));
  // The range holds floats, so an integer value gives no span and FillSpan reports false. The two
  // outputs are not read after that.
  bar.SetModelValue(V::Int(1));  // another kind fills nothing
  EXPECT_FALSE(bar.FillSpan(&p0, &p1));
}

TEST_F(Sliders, AMidiEditOfTheStandardSliderIsOneGesture) {
  CCorvelSlider slider(kTallTrack, 0, kSkinSliderThumb, kSkinSliderThumbMask);
  slider.Create(&parent, QPoint(0, 0), 4);
  slider.SetId(0, 12);
  slider.SetRange(V::Int(0), V::Int(127));
  slider.SetModelValue(V::Int(100));
  MidiInterface* midi = &slider;
  midi->BeginMidiEdit();
  // The increment moves the value from 100 to 101, and the data entry with a last byte of 0 sets
  // it to 0. Those two messages cause the two change codes between the begin and the end.
  // HandleMidi returns false for the data entry although the slider used it, so its result does
  // not tell whether the value changed.
  const unsigned char up[3] = {0xB0, 96, 0}, entry[3] = {0xB0, 6, 0}, note[3] = {0x90, 60, 100};
  EXPECT_TRUE(midi->HandleMidi(up));
  EXPECT_FALSE(midi->HandleMidi(entry));  // the view sees data entry too
  EXPECT_FALSE(midi->HandleMidi(note));   // notes are the view's
  // If this took effect during the edit, the value checked after EndMidiEdit would be 5 instead of
  // 0.
  slider.SetModelValue(V::Int(5));        // the program does not move it meanwhile
  midi->EndMidiEdit();
  EXPECT_EQ(slider.Value(0), V::Int(0));
  EXPECT_EQ(parent.Codes(), (std::vector<int>{100, 101, 101, 102}));
}

TEST_F(Sliders, ThePanWheelShowsSignedValuesAndTakesASignTyped) {
  CCorvelSkinnyPanWheel pan;
  pan.Create(&parent, QPoint(0, 0), 5);
  EXPECT_EQ(pan.GetFrameSize(), QSize(85, 11));
  // Two pixels less than the frame's width, as with the wide wheel, where 130 gives 128.
  EXPECT_EQ(pan.Travel(), 83);
  EXPECT_EQ(pan.WindowText(), QStringLiteral("+0"));
  CDibLinkedEdit edit(0, Qt::black);
  LinkEdit(&edit, &pan);
  EXPECT_TRUE(pan.GetAllowedCharacters(&edit).contains(QLatin1Char('-')));
  pan.CommitText(&edit, QStringLiteral("-64"));
  EXPECT_EQ(edit.text(), QStringLiteral("-64"));
  // The wheel's upper limit is 63, so 90 is clamped and the edit is rewritten with the stored
  // value. The click further down then has to move it from one end of the range to the other.
  pan.CommitText(&edit, QStringLiteral("+90"));
  EXPECT_EQ(edit.text(), QStringLiteral("+63"));
  EXPECT_EQ(pan.GetTextLimit(&edit), 3);
  Click(&pan, QPoint(1, 5));
  EXPECT_EQ(pan.Value(0), V::Int(-64));
}

}  // namespace
