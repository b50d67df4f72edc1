// The function generator's step editor: its columns and bars, the interval
// grids and snapping, painting values and flags with the mouse (one
// notification however many steps a move fills), dragging the length, the
// tip texts, and the envelope graph's time scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <filesystem>

#include "app/CorvelChildControl.h"
#include "app/CorvelMessages.h"
#include "tests/bridges/BridgeRig.h"
#include "views/voiceprocessing/CFunctionGeneratorDisplay.h"
#include "views/voiceprocessing/VoiceProcessingGraphics.h"

namespace fs = std::filesystem;
using V = ControlValue;

namespace {
// The display's parent, counting the notifications by code.
class Parent : public QWidget {
 public:
  // The codes are kept in arrival order; a test clears the list to count only what follows.
  std::vector<int> codes;
  int Count(int code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }

 protected:
  // Command messages arrive as Qt events and end here. Everything else must reach QWidget, or the
  // parent would stop behaving as a widget.
  bool event(QEvent* e) override {
    if (e->type() == WM_COMMAND) {
      codes.push_back(CommandCode(static_cast<CorvelMessageEvent*>(e)->wParam));
      return true;
    }
    return QWidget::event(e);
  }
};

struct DisplayRig {
  Parent parent;
  // Handed its parent at construction and never deleted by the rig.
  CFunctionGeneratorDisplay* d;
  DisplayRig() {
    BridgeTestApplication();
    parent.resize(400, 200);
    d = new CFunctionGeneratorDisplay(&parent);
    d->Create(&parent, {0, 0}, 109);
  }
  // The length is stored as the zero-based index of the last step, so 15 means 16 columns. Passing
  // false as the third argument keeps the set-up from notifying the parent.
  void SetLast(int step) { d->SetValue(CFunctionGeneratorDisplay::kLastStepIndex, V::Int(step), false, false); }
  // The middle of a step's column at a y.
  QPoint At(int step, int y) const { return {(d->Bar(step).left() + d->Bar(step).right()) / 2, y}; }
  // The y of a value in the bar area.
  int Y(float v) const { return d->CentreY() - static_cast<int>(std::lround(v * d->HalfHeight())); }
  // Step 0's box serves for every step, which relies on the flag boxes lying in one row.
  int FlagY() const { return d->FlagBox(0).top() + 2; }
  // Qt reports the button that changed and the buttons still held separately: a move changes none,
  // a release leaves none held. Moves are sent with the left button held even when no press came
  // before, so a drag has to start from a press.
  void Send(QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = {}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), d->mapToGlobal(QPointF(p)), button, held, mods);
    QApplication::sendEvent(d, &e);
  }
  float Value(int step) const { return d->StepValue(step); }
};
}  // namespace

// A worked layout: a height of 117 gives a half height of 50 and a centre of 52, so bars can reach
// from y 2 to y 102. A width of 257 gives columns 4 wide for 64 steps and 16 wide for 16.
TEST(FunctionGeneratorDisplay, ColumnsFollowTheLengthOrShowAll) {
  DisplayRig r;
  const int w = r.d->width(), c = r.d->CentreY();
  EXPECT_EQ(r.d->HalfHeight(), (r.d->height() - 17) / 2);
  EXPECT_EQ(c, r.d->HalfHeight() + 2);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(r.d->Bar(i).top(), c) << "a value of 0 is one line at the centre";
    EXPECT_EQ(r.d->Bar(i).height(), 1);
    EXPECT_FALSE(r.d->StepFlag(i));
  }
  EXPECT_FLOAT_EQ(r.d->ColumnWidth(), (w - 1) / 64.0f);
  r.SetLast(15);
  EXPECT_FLOAT_EQ(r.d->ColumnWidth(), (w - 1) / 16.0f) << "16 columns share the width";
  // Step 16 is still laid out, with no width left, while the steps after it have null rectangles.
  // Code that walks the bars has to expect both forms.
  EXPECT_LE(r.d->Bar(16).width(), 0) << "the first step past the last has no width";
  EXPECT_TRUE(r.d->Bar(17).isNull());
  EXPECT_TRUE(r.d->FlagBox(63).isNull());
  EXPECT_EQ(r.d->HitTest({w - 3, c}).step, 15);
  r.d->ShowAll = true;
  // ShowAll is a plain field, so the layout changes only when it is recalculated; setting the last
  // step needed no such call.
  r.d->RecalcLayout();
  EXPECT_FLOAT_EQ(r.d->ColumnWidth(), (w - 1) / 64.0f);
  EXPECT_FALSE(r.d->Bar(40).isNull());
  // QRect::right() is the last pixel inside the bar, so one more is the first pixel past it. The
  // marker still answers one pixel further right, but not two.
  const int marker = r.d->Bar(15).right() + 1;
  EXPECT_TRUE(r.d->IsOnLengthMarker(marker + 1));
  EXPECT_FALSE(r.d->IsOnLengthMarker(marker + 2));
  // A full positive value reaches half the height above the centre, a full negative one below.
  r.d->SetValue(3, V::Float(1.0f), false, false);
  r.d->SetValue(4, V::Float(-1.0f), false, false);
  // Both bars include the centre line itself: with the centre at 52 and a half height of 50 they
  // cover 2 to 52 and 52 to 102.
  EXPECT_EQ(r.d->Bar(3).top(), c - r.d->HalfHeight());
  EXPECT_EQ(r.d->Bar(3).bottom(), c);
  EXPECT_EQ(r.d->Bar(4).top(), c);
  EXPECT_EQ(r.d->Bar(4).bottom(), c + r.d->HalfHeight());
}

TEST(FunctionGeneratorDisplay, GridLinesStayOnOctavesAndSnapToTheNearer) {
  DisplayRig r;
  // Grid lines are fractions of a 32 semitone range, so 0.375 becomes 12. Rounding removes the
  // float error and lets the lists be compared as integers.
  auto units = [&] {
    std::vector<int> out;
    for (float g : r.d->GridLines()) out.push_back(static_cast<int>(std::lround(g * 32)));
    return out;
  };
  struct Case {
    int mode;
    std::vector<int> lines;
  };
  std::vector<int> semitones;
  for (int u = -32; u <= 32; ++u) semitones.push_back(u);
  // Mode 2 has the octaves only. Mode 3 repeats 0, 4 and 7 above every octave, below zero as well:
  // -32 is -36 + 4 and -29 is -36 + 7, so its negative lines do not mirror the positive ones.
  // Modes 9 and 0 have no lines.
  for (const Case& k : {Case{1, semitones}, Case{2, {-24, -12, 0, 12, 24}},
                        Case{3, {-32, -29, -24, -20, -17, -12, -8, -5, 0, 4, 7, 12, 16, 19, 24, 28, 31}},
                        Case{9, {}}, Case{0, {}}}) {
    r.d->SetGridMode(k.mode);
    EXPECT_EQ(units(), k.lines) << k.mode;
  }
  r.d->SetGridMode(2);
  r.d->SnapToGridOn = true;
  // Mode 2's lines are -0.75, -0.375, 0, 0.375 and 0.75. The value 0.2 is 0.175 from 0.375 but 0.2
  // from 0, so it goes up; 0.1875 is exactly half way. Values past the outermost line come back to
  // it.
  EXPECT_FLOAT_EQ(r.d->SnapToGrid(0.2f), 0.375f);
  EXPECT_FLOAT_EQ(r.d->SnapToGrid(0.1875f), 0.0f) << "a tie goes to the lower line";
  EXPECT_FLOAT_EQ(r.d->SnapToGrid(0.95f), 0.75f);
  EXPECT_FLOAT_EQ(r.d->SnapToGrid(-0.99f), -0.75f);
  // A press anywhere in a column stores a line's value.
  for (float v : {0.9f, 0.3f, -0.5f, 0.05f}) {
    r.Send(QEvent::MouseButtonPress, r.At(10, r.Y(v)));
    r.Send(QEvent::MouseButtonRelease, r.At(10, r.Y(v)));
    const float stored = r.Value(10);
    // Exact comparison works because multiples of 0.375 have no rounding error as floats.
    EXPECT_TRUE(stored == -0.75f || stored == -0.375f || stored == 0.0f || stored == 0.375f || stored == 0.75f)
        << v << " stored " << stored;
  }
  r.d->SnapToGridOn = false;
  r.Send(QEvent::MouseButtonPress, r.At(10, r.Y(0.5f)));
  // Y() rounds to a whole pixel, so the stored value can be off by up to one pixel's worth, 0.02
  // at a half height of 50.
  EXPECT_NEAR(r.Value(10), 0.5f, 1.0f / r.d->HalfHeight()) << "unsnapped, the raw position";
}

TEST(FunctionGeneratorDisplay, AFastDragFillsTheSkippedStepsWithOneNotification) {
  DisplayRig r;
  r.d->SetValue(2, V::Float(-0.5f), false, false);
  r.Send(QEvent::MouseButtonPress, r.At(2, r.Y(-0.5f)));
  EXPECT_EQ(r.parent.Count(kNotifyGestureBegin), 1);
  // Cleared so that the counts below start after the press.
  r.parent.codes.clear();
  r.Send(QEvent::MouseMove, r.At(7, r.Y(0.5f)));
  EXPECT_EQ(r.parent.Count(kNotifyValueChanged), 1) << "one move, one notification";
  // The value is read back because the pixel position may not give exactly 0.5. The skipped steps
  // are checked against this real end point: from -0.5 to 0.5 over five steps, step 3 gets -0.3
  // and step 6 gets 0.3.
  const float end = r.Value(7);
  EXPECT_NEAR(end, 0.5f, 0.03f);
  for (int m = 3; m <= 6; ++m)
    EXPECT_NEAR(r.Value(m), -0.5f + (end + 0.5f) * (m - 2) / 5.0f, 1e-5f) << "on the line, step " << m;
  EXPECT_EQ(r.d->HoveredStep, 7);
  // Shift holds the level of the step before.
  r.Send(QEvent::MouseMove, r.At(8, r.Y(-0.9f)), Qt::ShiftModifier);
  // The pointer's height, -0.9, is ignored and step 8 copies step 7.
  EXPECT_FLOAT_EQ(r.Value(8), end);
  // Ctrl keeps to the step the drag is on.
  r.Send(QEvent::MouseMove, r.At(9, r.Y(0.25f)), Qt::ControlModifier);
  // The pointer is over column 9, yet its height is written to step 8 and step 9 keeps its 0.
  EXPECT_EQ(r.d->HoveredStep, 8);
  EXPECT_NEAR(r.Value(8), 0.25f, 0.03f);
  EXPECT_FLOAT_EQ(r.Value(9), 0.0f);
  r.Send(QEvent::MouseButtonRelease, r.At(9, r.Y(0.25f)));
  EXPECT_EQ(r.parent.Count(kNotifyGestureEnd), 1);
  // Alt paints random values within the range.
  r.Send(QEvent::MouseButtonPress, r.At(20, r.Y(0.0f)), Qt::AltModifier);
  // The value is random, so only its range can be checked.
  EXPECT_LE(std::abs(r.Value(20)), 1.0f);
  r.Send(QEvent::MouseButtonRelease, r.At(20, r.Y(0.0f)));
}

TEST(FunctionGeneratorDisplay, FlagsAndTheLengthMarkerAreDraggedToo) {
  DisplayRig r;
  // Flags are stored after the 64 step values, so step 4's flag has index 68. It is switched on
  // beforehand to show that a drag spreads the state the press produced: toggling each step passed
  // would turn this one off.
  r.d->SetValue(64 + 4, V::Int(1), false, false);
  r.Send(QEvent::MouseButtonPress, r.At(3, r.FlagY()));
  EXPECT_TRUE(r.d->StepFlag(3)) << "the press toggles";
  r.Send(QEvent::MouseMove, r.At(9, r.FlagY()));
  for (int m = 3; m <= 9; ++m) EXPECT_TRUE(r.d->StepFlag(m)) << "passed over, skipped too: " << m;
  EXPECT_FALSE(r.d->StepFlag(10));
  r.Send(QEvent::MouseButtonRelease, r.At(9, r.FlagY()));
  // A new press toggles again, so the lit flag goes out.
  r.Send(QEvent::MouseButtonPress, r.At(4, r.FlagY()));
  EXPECT_FALSE(r.d->StepFlag(4));
  r.Send(QEvent::MouseButtonRelease, r.At(4, r.FlagY()));

  r.SetLast(15);
  r.d->ShowAll = true;
  r.d->RecalcLayout();
  const int marker = r.d->Bar(15).right() + 1;
  r.Send(QEvent::MouseButtonPress, {marker, r.d->CentreY()});
  EXPECT_TRUE(r.d->DraggingLength());
  // At(30) needs a laid-out column, which exists beyond the last step only while all steps are
  // shown.
  r.Send(QEvent::MouseMove, r.At(30, r.d->CentreY()));
  EXPECT_EQ(r.d->LastStep(), 30);
  r.Send(QEvent::MouseButtonRelease, r.At(30, r.d->CentreY()));
  EXPECT_FALSE(r.d->DraggingLength());
  // Without show-all there is no marker, and steps after the last take no press.
  r.d->ShowAll = false;
  r.d->RecalcLayout();
  EXPECT_FALSE(r.d->IsOnLengthMarker(r.d->Bar(30).right() + 1));
}

TEST(FunctionGeneratorDisplay, TheTipNamesTheHoveredStep) {
  DisplayRig r;
  r.d->SetValue(4, V::Float(0.375f), false, false);
  r.d->SetValue(64 + 4, V::Int(1), false, false);
  // The tip depends on the hovered step, which only a mouse move sets, so a position alone gives
  // no text.
  EXPECT_EQ(r.d->TipText({0, 0}), "") << "nothing hovered";
  r.Send(QEvent::MouseMove, r.At(4, r.Y(0.2f)));
  ASSERT_EQ(r.d->HoveredStep, 4);
  // Steps are numbered from 1 in the text, and the stored value is shown, not the one under the
  // pointer: 0.375 * 32 is +12.0, where the pointer's 0.2 would give +6.4. Over the flag box the
  // same step reports its flag.
  EXPECT_EQ(r.d->TipText(r.At(4, r.Y(0.2f))), "Step 5, +12.0");
  EXPECT_EQ(r.d->TipText(r.At(4, r.FlagY())), "Step 5, On");
  // The bar runs from the centre up to 0.375, so a point at -0.8 is in its column but not on it.
  r.Send(QEvent::MouseMove, r.At(4, r.Y(-0.8f)));
  EXPECT_EQ(r.d->HoveredStep, -1) << "off the bar, not hovered";
  r.parent.show();
  const QImage shot = r.d->grab().toImage();
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(shot.save(QString::fromStdString((out / "function-generator-display.png").string())));
}

TEST(VoiceEnvelopeDisplay, TimesFollowTheKnobCurveAndTheAxisFollowsTheMode) {
  BridgeTestApplication();
  CCorvelEnvelopeDisplay amp(true);
  struct Case {
    double seconds, position;
  };
  // The position is log((t + 0.07) * 14.285714) divided by the same logarithm at 163.6 seconds.
  // The offset makes the product about 1 at time 0, so the position starts at 0; 1 second lands
  // near 0.35 and 163.6 at 1.
  for (const Case& k : {Case{0.0, std::log(0.07 * 14.285714) / std::log(163.67 * 14.285714)},
                        Case{163.6, 1.0}, Case{1.0, std::log(1.07 * 14.285714) / std::log(163.67 * 14.285714)}}) {
    const ControlValue c = amp.Transform(0, V::Float(static_cast<float>(k.seconds)), true);
    EXPECT_NEAR(c.AsFloat(), k.position, 1e-5) << k.seconds;
    // Positions near the top stand for much more time each, so the tolerance grows with it: 0.001
    // at 0 seconds, about 0.16 at 163.6.
    EXPECT_NEAR(amp.Transform(0, c, false).AsFloat(), k.seconds, 1e-3 * (1 + k.seconds)) << k.seconds;
  }
  EXPECT_EQ(amp.Transform(1, V::Float(50.0f), true), V::Float(50.0f)) << "levels pass unchanged";
  EXPECT_FLOAT_EQ(amp.Minimum(1).AsFloat(), 0.0f) << "the Amp envelope is unipolar";
  CCorvelEnvelopeDisplay aux(false);
  EXPECT_FLOAT_EQ(aux.Minimum(1).AsFloat(), -100.0f);
  aux.SetBpmMode(true);
  EXPECT_EQ(aux.Transform(0, V::Float(60.0f), true), V::Float(60.0f)) << "tempo indices pass unchanged";
  EXPECT_FLOAT_EQ(aux.Maximum(0).AsFloat(), 127.0f);
  aux.SetValue(0, V::Float(60.0f), false, false);
  // The stored 60 is valid on the tempo axis, which ends at 127, but not on the seconds axis,
  // which ends at 1. Leaving tempo mode has to clamp it.
  aux.SetBpmMode(false);
  EXPECT_FLOAT_EQ(aux.Maximum(0).AsFloat(), 1.0f);
  EXPECT_FLOAT_EQ(aux.Value(0).AsFloat(), 1.0f) << "the first time keeps within the seconds axis";
}

// --- the curve tables and graphics ------------------------------------------------------------

TEST(VoiceCurveGraphics, GlideCurvesBlendTheLineIntoTheLogarithm) {
  const uint8_t* line = GlideCurveRow(0);
  const uint8_t* log = GlideCurveRow(8);
  const uint8_t* half = GlideCurveRow(4);
  // The loop reads through all three pointers, so a missing row must end the test here.
  ASSERT_TRUE(line && log && half);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(line[i], i);
    // The mean is cut to a whole number: at 1 the logarithm has 6, so the middle row has 3.
    EXPECT_EQ(half[i], (i + log[i]) / 2) << i;
    EXPECT_GE(log[i], line[i]) << "the logarithm lies above the line";
  }
  EXPECT_EQ((std::vector<int>{log[0], log[1], log[2], log[3], log[4], log[127]}),
            (std::vector<int>{0, 6, 18, 28, 36, 127}));
  EXPECT_EQ(GlideCurveRow(9), nullptr);
  EXPECT_EQ(GlideCurveRow(-1), nullptr);
}

TEST(VoiceCurveGraphics, WaveshapesHoldOneCycleOfTheirShape) {
  struct Sample {
    int shape, index, value;
  };
  // Shape 0 is a triangle moving 32 a sample, so its last sample is one step short of zero at -32.
  // Shape 2 climbs about 16 a sample and drops between 117 and 118, not at the row's end. Shape 4
  // is high up to 85 and low from 86. Shape 15 goes past the 2048 swing, so readers must not take
  // that as a limit.
  for (const Sample& s : {Sample{0, 64, 2048}, Sample{0, 192, -2048}, Sample{0, 255, -32}, Sample{1, 64, 2048},
                          Sample{1, 192, -2048}, Sample{2, 0, 163}, Sample{2, 117, 2035}, Sample{2, 118, -2044},
                          Sample{2, 245, -12}, Sample{2, 255, 147}, Sample{4, 85, 2048}, Sample{4, 86, -2048},
                          Sample{9, 130, 2048}, Sample{10, 255, 0}, Sample{12, 38, 2047}, Sample{13, 21, 2048},
                          Sample{15, 40, -2176}})
    EXPECT_EQ(LfoWaveshapeRow(s.shape)[s.index], s.value) << s.shape << "/" << s.index;
  // Normalised to the full swing; the peak of "Sine 1, 2" holds one less.
  for (auto [shape, peak] : {std::pair{12, 2047}, std::pair{13, 2048}}) {
    const int16_t* row = LfoWaveshapeRow(shape);
    EXPECT_EQ(*std::max_element(row, row + 256), peak) << shape;
    EXPECT_GT(*std::max_element(row, row + 256), 2040) << shape;
  }
  const int16_t* noisy = LfoWaveshapeRow(14);
  EXPECT_GE(*std::min_element(noisy, noisy + 256), -2091);
  EXPECT_LE(*std::max_element(noisy, noisy + 256), 2004);
  // Samples 64 and 192 are a sine's peak and trough, where the noise cannot hide the sign.
  EXPECT_GT(noisy[64], 1000) << "a sine under the noise";
  EXPECT_LT(noisy[192], -1000);
  EXPECT_EQ(LfoWaveshapeRow(16), nullptr);
}

TEST(VoiceCurveGraphics, TheGraphicsPointTheirArtistsAtTheChosenRow) {
  BridgeTestApplication();
  QWidget parent;
  auto* glide = new CCorvelGlideCurveGraphic(&parent);
  glide->Create(&parent, {0, 0}, -1);
  EXPECT_EQ(glide->size(), QSize(99, 57));
  glide->SetValue(0, V::Int(8), false, false);
  auto* glideArtist = dynamic_cast<CorvelPlotArtist*>(glide->Artist());
  ASSERT_NE(glideArtist, nullptr);
  // The addresses are compared: the artist plots the shared row itself, not a copy.
  EXPECT_EQ(glideArtist->Table(), GlideCurveRow(8));
  glide->SetMixed(true);
  glide->SetValue(0, V::Int(2), false, false);
  EXPECT_EQ(glideArtist->Table(), nullptr) << "a mixed curve plots nothing";

  auto* lfo = new CCorvelLfoWaveshapeGraphic(&parent);
  lfo->Create(&parent, {0, 60}, -1);
  lfo->SetValue(0, V::Int(1), false, false);
  auto* lfoArtist = dynamic_cast<CorvelPlotArtist*>(lfo->Artist());
  ASSERT_NE(lfoArtist, nullptr);
  EXPECT_EQ(lfoArtist->Table(), LfoWaveshapeRow(1));
  lfo->SetValue(0, V::Int(CCorvelLfoWaveshapeGraphic::kRandom), false, false);
  // Random has no row of its own, so the table pointer alone cannot tell which picture is shown;
  // the two images below are compared for that.
  EXPECT_EQ(lfoArtist->Table(), LfoWaveshapeRow(1)) << "random keeps the last row";
  const QImage random = lfo->grab().toImage();
  lfo->SetValue(0, V::Int(3), false, false);
  EXPECT_EQ(lfoArtist->Table(), LfoWaveshapeRow(3));
  const QImage square = lfo->grab().toImage();
  EXPECT_NE(random, square) << "the square replaces the random picture at once";
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  // Mixed has to be cleared first, or the saved picture would have no curve.
  glide->SetMixed(false);
  glide->SetValue(0, V::Int(8), false, false);
  EXPECT_TRUE(glide->grab().save(QString::fromStdString((out / "glide-curve-graphic.png").string())));
  EXPECT_TRUE(random.save(QString::fromStdString((out / "lfo-random-graphic.png").string())));
  EXPECT_TRUE(square.save(QString::fromStdString((out / "lfo-square-graphic.png").string())));
}
