// The voice zones view's own controls: value texts and typed characters,
// the original-key band measured on rendered images, and the waveform's
// two-value protocol as the view sees it.
#include <QPaintEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/CRestrictedEdit.h"
#include "controls/CDibToolTip.h"
#include "tests/views/WaveformRig.h"
#include "views/voicezones/CVoiceZoneDirectionDisplay.h"
#include "views/voicezones/CVoiceZoneWaveDisplay.h"
#include "views/voicezones/VoiceZoneButtons.h"
#include "views/voicezones/VoiceZoneFields.h"
#include "views/voicezones/VoiceZoneControls.h"
#include "support/Screenshots.h"

namespace fs = std::filesystem;
using V = ControlValue;

namespace {

// A parent that keeps the regions it was asked to repaint.
class PaintRecorder : public QWidget {
 public:
  PaintRecorder() { resize(300, 40); }
  // Grows with each paint event and is not emptied here, so a test that wants only the paints of
  // one step clears it just before that step.
  std::vector<QRegion> painted;

 protected:
  // The region is noted before drawing. The white fill gives the grabbed pictures a fixed neutral
  // ground, where red does not exceed green.
  void paintEvent(QPaintEvent* e) override {
    painted.push_back(e->region());
    QPainter(this).fillRect(e->rect(), Qt::white);
  }
};

// The columns of an image where some pixel is strongly red.
std::vector<int> RedColumns(const QImage& img) {
  std::vector<int> cols;
  // Columns are visited left to right, so the result is ascending: its front is the leftmost red
  // column and its back the rightmost.
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y) {
      const QColor c = img.pixelColor(x, y);
      // Red must lead the stronger of the other two channels by more than 60. A pixel of (200,
      // 120, 100) leads by 80 and counts, while white or any grey leads by 0 and does not.
      if (c.red() - std::max(c.green(), c.blue()) > 60) {
        cols.push_back(x);
        // Leaves the row loop only, so a column enters the list once however many red pixels it
        // holds.
        break;
      }
    }
  return cols;
}

// A key range control that keeps the regions it repainted.
class RecordingKeyRange : public CVoiceZoneKeyRangeControl {
 public:
  using CVoiceZoneKeyRangeControl::CVoiceZoneKeyRangeControl;
  std::vector<QRegion> painted;

 protected:
  void paintEvent(QPaintEvent* e) override {
    painted.push_back(e->region());
    CVoiceZoneKeyRangeControl::paintEvent(e);
  }
};

// Puts a key range and the original-key overlay at the same position in one parent. The overlay is
// created second, so Qt stacks it above the range, and coordinates in one are valid in the other.
struct KeyRowRig {
  KeyRowRig() {
    ViewsTestApplication();
    range = new RecordingKeyRange(&parent);
    range->Create(&parent, {4, 4}, 10);
    overlay = new CVoiceZoneOriginalKeyOverlay(&parent);
    overlay->Create(&parent, {4, 4}, 11);
    overlay->LinkKeyRange(range);
    parent.resize(range->width() + 8, range->height() + 8);
    parent.show();
    // Delivers the first show and paint events now, so that they do not arrive in the middle of a
    // test's own measurement.
    QApplication::processEvents();
  }
  // The columns of the row where the parent's picture differs from the bare range.
  std::vector<int> BandColumns() {
    // Grabs the row twice through the parent, first without and then with the overlay, so any
    // differing pixel comes from the overlay alone. The overlay is left shown, and toggling it may
    // also add entries to the range's list of painted regions.
    overlay->hide();
    const QImage bare = parent.grab(QRect(range->pos(), range->size())).toImage();
    overlay->show();
    const QImage shown = parent.grab(QRect(range->pos(), range->size())).toImage();
    std::vector<int> cols;
    for (int x = 0; x < bare.width(); ++x)
      for (int y = 0; y < bare.height(); ++y)
        if (bare.pixel(x, y) != shown.pixel(x, y)) {
          const QColor c = shown.pixelColor(x, y), b = bare.pixelColor(x, y);
          // Compares the red excess with that of the same pixel in the bare picture rather than
          // with a fixed limit, so a translucent tint passes over light and dark ground alike. A
          // white pixel has an excess of 0, and tinted to (255, 155, 155) it has 100.
          EXPECT_GT(c.red() - c.green(), b.red() - b.green()) << "the band is red, at " << x;
          cols.push_back(x);
          break;
        }
    return cols;
  }
  PaintRecorder parent;
  // Both controls are plain pointers because they are built with the parent widget, which deletes
  // its children when the rig goes.
  RecordingKeyRange* range;
  CVoiceZoneOriginalKeyOverlay* overlay;
};
}  // namespace

// --- value texts and typed characters -------------------------------------------------

namespace {
// One of each numeric control of the view.
struct ZoneNumberControls {
  // The structured bindings in the two tests below take these members by position. Reordering them
  // silently swaps the names there, and adding or removing one stops both tests from compiling.
  CVoiceZoneGroupSpinner group;
  CVoiceZoneCoarseTuneSpinner coarse;
  CVoiceZoneVolumeSpinner volume;
  CVoiceZonePanSpinner pan;
  CVoiceZoneRegionSpinner region;
  CVoiceZoneVolumeSlider slider;
  CVoiceZoneVolumeKnob volumeKnob;
  CVoiceZonePanKnob panKnob;
};
}  // namespace

TEST(VoiceZoneControls, ValueTextsAndTypedCharacters) {
  ViewsTestApplication();
  struct Case {
    const char* what;
    // The controls have different types, so each row hides its control behind two callables and
    // one loop can check them all.
    std::function<QString(const V&)> text;
    std::function<QString()> chars;
    V value;
    const char* expected;
    const char* typed;
  };
  ZoneNumberControls z;
  // Binds by reference, since widgets cannot be copied and the lambdas below must reach the
  // controls held in z.
  auto& [group, coarse, volume, pan, region, slider, volumeKnob, panKnob] = z;
  // Makes a function that formats a value with one given control. It captures the control by
  // reference, so z has to outlive the table of cases.
  auto textOf = [](auto& c) {
    return [&c](const V& v) {
      QString s;
      c.FormatValue(v, s);
      return s;
    };
  };
  auto charsOf = [](auto& c) { return [&c] { return c.AllowedCharacters(); }; };
  // The character sets are compared as whole strings, so their order counts as well as their
  // content. The slider rows fix its rounding to whole numbers, with halves going away from zero:
  // -12.5 gives -13, 2.5 gives +3 and -12.4 gives -12. Coarse tune writes a plus sign even for 0.
  const Case cases[] = {
      {"group", textOf(group), charsOf(group), V::Int(7), "7", "0123456789"},
      {"coarse up", textOf(coarse), charsOf(coarse), V::Int(12), "+12", "+-0123456789"},
      {"coarse down", textOf(coarse), charsOf(coarse), V::Int(-72), "-72", "+-0123456789"},
      {"coarse zero", textOf(coarse), charsOf(coarse), V::Int(0), "+0", "+-0123456789"},
      {"volume spinner", textOf(volume), charsOf(volume), V::Float(-12.5f), "-12.5", "-.0123456789"},
      {"pan spinner", textOf(pan), charsOf(pan), V::Int(-64), "-64", "+-0123456789"},
      {"region", textOf(region), charsOf(region), V::Int(10000), "10000", "0123456789"},
      {"slider half away", textOf(slider), charsOf(slider), V::Float(-12.5f), "-13", "+-0123456789"},
      {"slider below half", textOf(slider), charsOf(slider), V::Float(-12.4f), "-12", "+-0123456789"},
      {"slider positive", textOf(slider), charsOf(slider), V::Float(2.5f), "+3", "+-0123456789"},
      {"volume knob", textOf(volumeKnob), charsOf(volumeKnob), V::Float(-6.25f), "-6.25", "+-0123456789."},
      {"pan knob", textOf(panKnob), charsOf(panKnob), V::Int(-5), "-5", "+-0123456789"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text(c.value), QString::fromLatin1(c.expected)) << c.what;
    EXPECT_EQ(c.chars(), QString::fromLatin1(c.typed)) << c.what;
  }
}

TEST(VoiceZoneControls, RangesDefaultsAndTypedValues) {
  ViewsTestApplication();
  ZoneNumberControls z;
  auto& [group, coarse, volume, pan, region, slider, volumeKnob, panKnob] = z;
  struct Case {
    const char* what;
    // The base type is enough here, because limits, default and value are all read through its
    // interface.
    ValuedControl* c;
    V low, high, def;
  };
  const Case cases[] = {
      {"group", &group, V::Int(1), V::Int(99), V::Int(1)},
      {"coarse", &coarse, V::Int(-72), V::Int(24), V::Int(0)},
      {"volume", &volume, V::Float(-96.0f), V::Float(10.0f), V::Float(0.0f)},
      {"pan", &pan, V::Int(-64), V::Int(63), V::Int(0)},
      {"region", &region, V::Int(0), V::Int(10000), V::Int(0)},
      {"slider", &slider, V::Float(-96.0f), V::Float(10.0f), V::Float(0.0f)},
      {"volume knob", &volumeKnob, V::Float(-96.0f), V::Float(10.0f), V::Float(0.0f)},
      {"pan knob", &panKnob, V::Int(-64), V::Int(63), V::Int(0)},
  };
  // Has to run before the typed values further down: the last check in the loop expects each
  // control still to hold its default, and the group spinner is changed afterwards.
  for (const Case& c : cases) {
    EXPECT_EQ(c.c->Minimum(0), c.low) << c.what;
    EXPECT_EQ(c.c->Maximum(0), c.high) << c.what;
    EXPECT_EQ(c.c->Default(0), c.def) << c.what;
    EXPECT_EQ(c.c->Value(0), c.def) << c.what;
  }
  // A typed volume keeps its tenth; the group spinner clamps what is typed.
  EXPECT_FLOAT_EQ(volume.ParseText(QStringLiteral("-12.5")).AsFloat(), -12.5f);
  struct Typed {
    const char* text;
    int expected;
  };
  // The group range is 1 to 99, so 150 ends at 99 and 0 ends at 1, while 42 lies inside and stays
  // as typed.
  for (const Typed& t : {Typed{"150", 99}, Typed{"0", 1}, Typed{"42", 42}}) {
    // The third argument marks the change as the user's. Parsing and storing are checked as a
    // pair, so the test does not care which of the two applies the limits.
    group.SetValue(0, group.ParseText(QString::fromLatin1(t.text)), true, false);
    EXPECT_EQ(group.Value(0), V::Int(t.expected)) << t.text;
  }
}

TEST(VoiceZoneControls, KeyRangeTextsAreNoteNamesAtTheEnds) {
  ViewsTestApplication();
  CVoiceZoneKeyRangeControl keys;
  struct Case {
    int index;
    V value;
    const char* expected;
  };
  // Indexes 0 and 2 are the low and high ends and give note names; 1 and 3 are the fades and give
  // plain numbers. Octaves count from -2 at key 0: 60 / 12 - 2 is 3, hence C3, and 21 is 9
  // semitones into octave -1, hence A-1. The fraction of 60.9 is dropped, not rounded up to the
  // next key.
  const Case cases[] = {{0, V::Int(60), "C3"}, {1, V::Int(2), "2"}, {2, V::Int(72), "C4"},
                        {3, V::Int(0), "0"},   {0, V::Float(60.9f), "C3"}, {2, V::Int(21), "A-1"}};
  for (const Case& c : cases) {
    QString s;
    keys.FormatValue(c.index, c.value, s);
    EXPECT_EQ(s, QString::fromLatin1(c.expected)) << c.index;
  }
}

// --- the original key band --------------------------------------------------------------

TEST(VoiceZoneControls, OriginalKeyBandFillsOneOfEightyEightSlots) {
  struct Case {
    int key, width;
    QRect band;
  };
  // Key 21 has slot 0 and key 108 slot 87, and a slot starts at width * (key - 21) / 88 in whole
  // numbers. For key 60 at width 226 that is 226 * 39 / 88 = 100, and the next slot starts at 102,
  // so the band is 2 wide. Keys outside 21 to 108 give a default rectangle.
  const Case cases[] = {{21, 176, QRect(0, 0, 2, 14)},   {108, 176, QRect(174, 0, 2, 14)},
                        {60, 226, QRect(100, 0, 2, 14)}, {20, 176, QRect()},
                        {109, 176, QRect()},             {-1, 176, QRect()}};
  for (const Case& c : cases) EXPECT_EQ(OriginalKeyBand(c.key, c.width, 14), c.band) << c.key;
}

TEST(VoiceZoneControls, OverlayPaintsItsBandOverTheRangeBeneath) {
  KeyRowRig r;
  const int w = r.overlay->width();
  // With at least as many pixels as slots, each slot is one pixel wide or more. In a narrower row
  // some slots would round to nothing and the painted keys could not be measured.
  ASSERT_GT(w, 88);
  // The range is opened over all 88 slots, so the three painted keys are measured on top of the
  // range's own band.
  r.range->SetValue(0, V::Int(21), false, false);
  r.range->SetValue(2, V::Int(108), false, false);
  struct Case {
    int key;
    bool painted;
  };
  for (const Case& c : {Case{21, true}, Case{108, true}, Case{60, true}, Case{20, false}, Case{109, false}}) {
    r.overlay->SetValue(0, V::Int(c.key), false, false);
    const std::vector<int> red = r.BandColumns();
    if (!c.painted) {
      EXPECT_TRUE(red.empty()) << c.key;
      continue;
    }
    // Stops here on an empty list, because front and back of an empty vector are undefined.
    ASSERT_FALSE(red.empty()) << c.key;
    EXPECT_EQ(red.front(), w * (c.key - 21) / 88) << c.key;
    // A band ends one pixel before the next slot starts, so neighbouring bands neither overlap nor
    // leave a gap. At width 226, key 60 covers 100 to 226 * 40 / 88 - 1 = 101.
    EXPECT_EQ(red.back(), w * (c.key - 20) / 88 - 1) << c.key;
  }
}

// The keys a row's key window shows are the keys it plays: its band covers the
// slots of its low to its high key, the slots the original-key band uses, and
// the high end dragged to any pixel stores the key whose slot holds it.
TEST(VoiceZoneControls, TheKeyWindowShowsTheKeysItPlays) {
  KeyRowRig r;
  r.overlay->hide();
  CVoiceZoneKeyRangeControl& c = *r.range;
  const int w = c.width(), h = c.height();
  // Stores the four values one at a time in index order. Going from the row 21..21 to 64..64, the
  // low end passes the old high end for a moment, so the expected bands rely on values set by the
  // program being kept as given.
  auto set = [&](int low, int lowFade, int high, int highFade) {
    const int v[4] = {low, lowFade, high, highFade};
    for (int i = 0; i < 4; ++i) c.SetValue(i, V::Int(v[i]), false, false);
  };
  // The columns where the band is drawn: the picture differs from the bare track.
  auto bandColumns = [&] {
    const QImage shown = c.grab().toImage();
    // The mixed state draws the track without its band, which gives the picture to compare with.
    // It must be switched off again, or the next row and the drags below would start from a mixed
    // control.
    c.SetMixed(true);
    const QImage bare = c.grab().toImage();
    c.SetMixed(false);
    std::vector<int> cols;
    // Only the middle pixel row is compared, which is enough to find the horizontal extent of the
    // band.
    for (int x = 0; x < w; ++x)
      if (shown.pixel(x, h / 2) != bare.pixel(x, h / 2)) cols.push_back(x);
    return cols;
  };
  struct Case {
    int low, lowFade, high, highFade;
    int first, last;  // the shown keys at the band's two ends
  };
  // Fades do not move the shown ends: 48 with fade 4 and 84 with fade 6 still span 48 to 84. Keys
  // beyond the 88 slots are drawn at the nearest end, so 0..127 shows as 21..108 and 10..60 starts
  // at 21.
  const Case cases[] = {{60, 0, 108, 0, 60, 108}, {60, 0, 96, 0, 60, 96}, {60, 0, 97, 0, 60, 97},
                        {21, 0, 21, 0, 21, 21},   {64, 0, 64, 0, 64, 64}, {48, 4, 84, 6, 48, 84},
                        {0, 0, 127, 0, 21, 108},  {10, 0, 60, 0, 21, 60}};
  for (const Case& k : cases) {
    set(k.low, k.lowFade, k.high, k.highFade);
    const std::vector<int> cols = bandColumns();
    ASSERT_FALSE(cols.empty()) << k.low << ".." << k.high;
    EXPECT_EQ(cols.front(), OriginalKeyBand(k.first, w, h).left()) << k.low << ".." << k.high;
    EXPECT_EQ(cols.back(), OriginalKeyBand(k.last, w, h).right()) << k.low << ".." << k.high;
    // The columns are distinct and ascending, so they are contiguous exactly when their count
    // equals the span. Columns 100, 101 and 102 give 3 = 102 - 100 + 1.
    EXPECT_EQ(static_cast<int>(cols.size()), cols.back() - cols.front() + 1) << "one band, no gaps";
  }
  // The high end dragged to every pixel of the row: the key stored is the one
  // under the pointer, its name is what the tip shows, and never a key past C7.
  CDibToolTip tip(&r.parent);
  c.SetToolTip(&tip);
  // Starts at the slot just above the low end of 60, so the dragged high end stays clear of the
  // low one, and runs to the last pixel of the row.
  for (int x = OriginalKeyBand(61, w, h).left(); x < w; ++x) {
    set(60, 0, 108, 0);
    // The edge is read after the reset to 108, so each drag begins at the high end as it is now
    // drawn and no result depends on the drag before it.
    const QPoint from(c.EdgePosition(CDibRangeControl::kHigh), h / 2), to(x, h / 2);
    Mouse(&c, QEvent::MouseButtonPress, from);
    // If the press took hold of something else, the move would change another value and the checks
    // after it would say nothing about the high end.
    ASSERT_EQ(c.DragMode(), CDibRangeControl::kHigh) << "the drawn high end is grabbed";
    Mouse(&c, QEvent::MouseMove, to);
    const int key = c.Value(CDibRangeControl::kHigh).AsInt();
    // Checks the pixel-to-key direction against the key-to-pixel one. At width 226 key 61 owns
    // pixels 102 to 104, so a drag to 103 must store 61.
    EXPECT_TRUE(OriginalKeyBand(key, w, h).contains(to)) << "pixel " << x << " stored " << key;
    EXPECT_EQ(tip.text(), FormatNoteName(key)) << "pixel " << x;
    // Ends the gesture before the next pass sets the values again and presses anew.
    Mouse(&c, QEvent::MouseButtonRelease, to);
  }
  // The loop's last pixel is w - 1, and the slot of key 108 ends at w * 88 / 88 - 1, which is that
  // same pixel.
  EXPECT_EQ(c.Value(CDibRangeControl::kHigh), V::Int(108)) << "the last pixel is C7's";
  QString text;
  c.GetText(text);
  EXPECT_EQ(text, QStringLiteral("C3 - C7"));
}

TEST(VoiceZoneControls, OverlayChangeRepaintsTheRangeUnderTheOldBand) {
  KeyRowRig r;
  r.overlay->SetValue(0, V::Int(60), false, false);
  QApplication::processEvents();
  // Drops the paints caused by the rig and by the first key, so that what is recorded from here on
  // comes from the change to 62.
  r.range->painted.clear();
  r.overlay->SetValue(0, V::Int(62), false, false);
  // Qt collects update requests and delivers them from the event loop, so without this call the
  // list would still be empty when it is read.
  QApplication::processEvents();
  // Computed in the overlay's coordinates and compared with regions in the range's, which works
  // because the rig places both at the same point.
  const QRect oldBand = OriginalKeyBand(60, r.overlay->width(), r.overlay->height());
  ASSERT_FALSE(r.range->painted.empty());
  bool covered = false;
  for (const QRegion& region : r.range->painted) covered |= region.contains(oldBand);
  EXPECT_TRUE(covered);
  // The same key again repaints nothing.
  r.range->painted.clear();
  r.overlay->SetValue(0, V::Int(62), false, false);
  QApplication::processEvents();
  EXPECT_TRUE(r.range->painted.empty());
  // A user value is clamped into the key range; the mouse passes to the range.
  r.overlay->SetValue(0, V::Int(300), true, false);
  EXPECT_EQ(r.overlay->Value(0), V::Int(127));
  EXPECT_FALSE(r.overlay->isEnabled());
  EXPECT_TRUE(r.overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// --- the waveform's values ----------------------------------------------------------------

namespace {
struct WaveRig {
  explicit WaveRig(int frames = 5000) : samples(SineFrames(frames, 100.0, 0.5)) {
    ViewsTestApplication();
    parent.resize(520, 120);
    display = new CVoiceZoneWaveDisplay(&parent);
    // An arbitrary id for the display; the wave tests look only at the codes the parent receives.
    display->SetDlgCtrlID(77);
    display->setGeometry(0, 0, 500, 100);
    display->SetData(samples.data(), static_cast<uint32_t>(samples.size()), 1, nullptr, false);
    parent.show();
    // Forgets anything sent while the display was set up, so that a test can compare the complete
    // list with what its own actions cause.
    parent.codes.clear();
  }
  // Declared before the parent and so destroyed after it and the display, which was handed a bare
  // pointer into this vector.
  std::vector<float> samples;
  NotificationRecorder parent;
  CVoiceZoneWaveDisplay* display;
};
}  // namespace

TEST(VoiceZoneWaveDisplay, PlainClickSelectsTheWholeSampleAndReportsItAtTheRelease) {
  WaveRig r;
  Mouse(r.display, QEvent::MouseButtonPress, {120, 50});
  EXPECT_EQ(r.parent.codes, std::vector<int>{100});
  Mouse(r.display, QEvent::MouseButtonRelease, {120, 50});
  // The press sends 100 alone, and the release adds 101 and 102, so a listener hears of the new
  // selection only when the gesture is over.
  EXPECT_EQ(r.parent.codes, (std::vector<int>{100, 101, 102}));
  EXPECT_EQ(r.display->Value(0), V::Int(0));
  // The end is inclusive: 5000 frames run from 0 to 4999.
  EXPECT_EQ(r.display->Value(1), V::Int(4999));
  EXPECT_EQ(r.display->EditCursor(), -1);
  EXPECT_FALSE(r.display->IsDragging());
}

TEST(VoiceZoneWaveDisplay, DragReportsOnceAtItsEnd) {
  WaveRig r;
  const QPoint from(50, 50), to(300, 50);
  Mouse(r.display, QEvent::MouseButtonPress, from);
  Mouse(r.display, QEvent::MouseMove, {150, 50});
  Mouse(r.display, QEvent::MouseMove, to);
  // Two moves have been made by now, so a display that reported each step would already show extra
  // codes.
  EXPECT_EQ(r.parent.codes, std::vector<int>{100}) << "nothing while dragging";
  Mouse(r.display, QEvent::MouseButtonRelease, to);
  EXPECT_EQ(r.parent.codes, (std::vector<int>{100, 101, 102}));
  EXPECT_EQ(r.display->Value(0), V::Int(r.display->SelectionStart()));
  EXPECT_EQ(r.display->Value(1), V::Int(r.display->SelectionEnd()));
  // The drag runs left to right, so the pressed point gives the start and the released point the
  // end, both converted by the display's own mapping.
  EXPECT_EQ(r.display->SelectionStart(), r.display->XToFrame(from.x()));
  EXPECT_EQ(r.display->SelectionEnd(), r.display->XToFrame(to.x()));
}

TEST(VoiceZoneWaveDisplay, ValuesSetTheSelectionEnds) {
  WaveRig r;
  // Selects with both channel flags on, so the later check can show that moving the ends by value
  // leaves the channel choice alone.
  r.display->SetSelection(100, 900, true, true);
  // From the program: nothing is sent.
  r.display->SetValue(0, V::Int(250), false, false);
  // A float is accepted for a frame position and loses its fraction: 1800.7 becomes 1800, not
  // 1801.
  r.display->SetValue(1, V::Float(1800.7f), false, false);
  EXPECT_TRUE(r.parent.codes.empty());
  EXPECT_EQ(r.display->SelectionStart(), 250);
  EXPECT_EQ(r.display->SelectionEnd(), 1800);
  EXPECT_TRUE(r.display->LeftSelected());
  EXPECT_EQ(r.display->Value(0), V::Int(250));
  EXPECT_EQ(r.display->Value(1), V::Int(1800));
  // By the user: one gesture.
  r.display->SetValue(0, V::Int(300), true, false);
  // A single user change sends the same three codes as a whole mouse gesture, so a listener can
  // treat both alike.
  EXPECT_EQ(r.parent.codes, (std::vector<int>{100, 101, 102}));
  EXPECT_EQ(r.display->SelectionStart(), 300);
}

// --- the buttons ------------------------------------------------------------------------

TEST(VoiceZoneButtons, TogglesShowTheirValueRowAndPushButtonsSend104) {
  ViewsTestApplication();
  NotificationRecorder parent;
  parent.resize(200, 40);
  auto* mute = new CVoiceZoneMuteButton(&parent);
  mute->Create(&parent, {2, 2}, 21);
  auto* zoomIn = new CZoomInButton(&parent);
  zoomIn->Create(&parent, {40, 2}, 22);
  parent.show();
  EXPECT_EQ(mute->size(), QSize(14, 14)) << "one frame of the skin";
  // The y of the current frame is the row for the value: 0 when off, 1 when on.
  EXPECT_EQ(mute->CurrentFrame(), QPoint(0, 0));
  const QPoint middle(7, 7);
  Mouse(mute, QEvent::MouseButtonPress, middle);
  Mouse(mute, QEvent::MouseButtonRelease, middle);
  EXPECT_EQ(mute->Value(0), V::Int(1));
  EXPECT_EQ(mute->CurrentFrame(), QPoint(0, 1));
  EXPECT_FALSE(parent.codes.empty()) << "a click is a user change";
  // The value is still 1 at this point, so row 2 shows that the mixed state takes precedence over
  // the value when the frame is chosen.
  mute->SetMixed(true);
  EXPECT_EQ(mute->CurrentFrame().y(), 2) << "the mixed row";
  // Removes what the mute button sent, so the exact comparison below sees only the zoom button.
  parent.codes.clear();
  Mouse(zoomIn, QEvent::MouseButtonPress, middle);
  Mouse(zoomIn, QEvent::MouseButtonRelease, middle);
  // A push button has no value to change, so press and release together give one 104 and none of
  // the codes of a value gesture.
  EXPECT_EQ(parent.codes, std::vector<int>{104});
  EXPECT_EQ(parent.lastControlId, 22);
}

// --- edits and displays ------------------------------------------------------------------

TEST(VoiceZoneFields, SizesInksAndWhoTakesTheClick) {
  ViewsTestApplication();
  NotificationRecorder parent;
  parent.resize(400, 60);
  struct Edit {
    std::unique_ptr<CDibLinkedEdit> edit;
    int width;
  };
  // The array is declared after the parent, so its edits are destroyed first. A child widget
  // deleted before its parent drops out of the parent's list, whereas the other order could delete
  // it twice.
  Edit edits[] = {{std::make_unique<CVoiceZoneGroupEdit>(), 13},   {std::make_unique<CVoiceZoneSmallEdit>(), 24},
                  {std::make_unique<CVoiceZoneSmallerEdit>(), 20}, {std::make_unique<CVoiceZoneMediumEdit>(), 30},
                  {std::make_unique<CVoiceZoneMediumishEdit>(), 24}, {std::make_unique<CVoiceZoneLargishEdit>(), 32},
                  {std::make_unique<CVoiceZoneLargeEdit>(), 33},   {std::make_unique<CVoiceZoneRegionEdit>(), 55}};
  for (Edit& e : edits) {
    e.edit->Create(&parent, {0, 0}, 40);
    EXPECT_EQ(e.edit->size(), QSize(e.width, 12)) << e.width;
  }
  auto* voice = new CVoiceZoneVoiceNumberDisplay(&parent);
  voice->Create(&parent, {0, 20}, 41);
  auto* zone = new CVoiceZoneZoneNumberDisplay(&parent);
  zone->Create(&parent, {40, 20}, 42);
  auto* sample = new CVoiceZoneSampleDisplay(&parent);
  sample->Create(&parent, {80, 20}, 43);
  parent.show();
  struct Display {
    CDibTextDisplay* d;
    QSize size;
    // A QRgb holds alpha, red, green and blue from the top byte down, so 0xE6141414 is a dark grey
    // at alpha 230 of 255.
    QRgb ink;
    bool transparent;
    uint32_t align;
    // Stands for two properties that must agree: the display is enabled, and it does not let the
    // mouse through to what lies beneath.
    bool reachable;
  };
  const Display displays[] = {{voice, {29, 12}, 0xE6141414, true, kStaticRight, false},
                              {zone, {20, 12}, 0xE6141414, true, kStaticLeft, false},
                              {sample, {134, 12}, 0xE6000000, false, kStaticLeft, true}};
  for (const Display& c : displays) {
    EXPECT_EQ(c.d->size(), c.size);
    EXPECT_EQ(c.d->TextColour(), c.ink);
    EXPECT_EQ(c.d->Transparent(), c.transparent);
    // Keeps only the low five bits of the style, so other style flags cannot disturb the
    // comparison of the alignment.
    EXPECT_EQ(c.d->StaticStyle() & 0x1F, c.align);
    EXPECT_EQ(c.d->isEnabled(), c.reachable);
    EXPECT_EQ(!c.d->testAttribute(Qt::WA_TransparentForMouseEvents), c.reachable);
  }
  // Without a linked button a click on the sample's name asks the view (104).
  parent.codes.clear();
  Mouse(sample, QEvent::MouseButtonPress, {10, 6});
  EXPECT_EQ(parent.codes, std::vector<int>{104});
}

TEST(VoiceZoneFields, DirectionDisplayShowsTheArrowOrNothingWhenMixed) {
  ViewsTestApplication();
  NotificationRecorder parent;
  parent.resize(100, 30);
  auto* direction = new CVoiceZoneDirectionDisplay(&parent);
  direction->Create(&parent, {2, 2}, 50);
  parent.show();
  // The last argument says whether the zones differ. The same label and value are passed in both
  // calls, so the change in state and label comes from that flag alone.
  direction->ShowChoice(QStringLiteral("Loop"), V::Int(2), false);
  EXPECT_EQ(direction->State(), 2);
  EXPECT_EQ(direction->Label(), QStringLiteral("Loop"));
  direction->ShowChoice(QStringLiteral("Loop"), V::Int(2), true);
  EXPECT_EQ(direction->State(), -1) << "no arrow while the zones differ";
  EXPECT_TRUE(direction->Label().isEmpty());
  // A press without a menu asks the view; with one it opens the menu.
  Mouse(direction, QEvent::MouseButtonPress, {4, 4});
  EXPECT_EQ(parent.codes, std::vector<int>{104});
  // A minimal linked button that only counts how often the display activates it, so no real menu
  // has to open during the test.
  struct Menu : DibDisplayableButton {
    int activated = 0;
    void RefreshDisplay() override {}
    void ActivateFromDisplay(Qt::KeyboardModifiers) override { ++activated; }
  } menu;
  direction->SetLinkedButton(&menu);
  Mouse(direction, QEvent::MouseButtonPress, {4, 4});
  EXPECT_EQ(menu.activated, 1);
  // Still the one code from the earlier press: with a button linked, the press goes to it and the
  // parent is not notified as well.
  EXPECT_EQ(parent.codes.size(), 1u);
}

// --- the family -------------------------------------------------------------------------

TEST(VoiceZoneControls, Screenshot) {
  ViewsTestApplication();
  QWidget window;
  window.resize(520, 260);
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  // Red is the weakest channel of this background, 59 against 68 and 79, so the red search at the
  // end cannot mistake it for the band.
  pal.setColor(QPalette::Window, QColor(0x3b, 0x44, 0x4f));
  window.setPalette(pal);

  auto* keys = new CVoiceZoneKeyRangeControl(&window);
  keys->Create(&window, {10, 10}, 1);
  keys->SetValue(0, V::Int(48), false, false);
  keys->SetValue(1, V::Int(4), false, false);
  keys->SetValue(2, V::Int(84), false, false);
  keys->SetValue(3, V::Int(6), false, false);
  // Created after the key range and at the same position, so it lies on top of it in the picture.
  auto* overlay = new CVoiceZoneOriginalKeyOverlay(&window);
  overlay->Create(&window, {10, 10}, 2);
  overlay->LinkKeyRange(keys);
  overlay->SetValue(0, V::Int(60), false, false);
  auto* velocity = new CVoiceZoneVelocityRangeControl(&window);
  velocity->Create(&window, {10, 32}, 3);
  velocity->SetValue(0, V::Int(20), false, false);
  velocity->SetValue(1, V::Int(0), false, false);
  velocity->SetValue(2, V::Int(100), false, false);
  velocity->SetValue(3, V::Int(10), false, false);
  auto* cc = new CVoiceZoneCcRangeControl(&window);
  cc->Create(&window, {10, 54}, 4);
  auto* regionBar = new CVoiceZoneRegionControl(&window);
  regionBar->Create(&window, {10, 76}, 5);
  regionBar->SetValue(0, V::Int(2000), false, false);
  regionBar->SetValue(1, V::Int(7000), false, false);

  auto* slider = new CVoiceZoneVolumeSlider(&window);
  slider->Create(&window, {400, 10}, 6);
  slider->SetModelValue(V::Float(-12.5f));
  auto* volumeKnob = new CVoiceZoneVolumeKnob(&window);
  volumeKnob->Create(&window, {400, 36}, 7);
  auto* panKnob = new CVoiceZonePanKnob(&window);
  panKnob->Create(&window, {450, 36}, 8);
  panKnob->SetModelValue(V::Int(-32));
  int x = 380;
  const int spinnerY = 68;
  CCorvelSpinner* spinners[] = {new CVoiceZoneGroupSpinner(&window), new CVoiceZoneCoarseTuneSpinner(&window),
                                new CVoiceZoneVolumeSpinner(&window), new CVoiceZonePanSpinner(&window),
                                new CVoiceZoneRegionSpinner(&window)};
  for (CCorvelSpinner* s : spinners) {
    // The spinners share one id, as do the buttons below, which does no harm because this test
    // finds none of them by id.
    s->Create(&window, {x, spinnerY}, 9);
    x += 24;
  }

  auto* voiceNumber = new CVoiceZoneVoiceNumberDisplay(&window);
  voiceNumber->Create(&window, {380, 96}, 31);
  voiceNumber->SetWindowText(QStringLiteral("12"));
  auto* sampleName = new CVoiceZoneSampleDisplay(&window);
  sampleName->Create(&window, {10, 96}, 32);
  sampleName->SetWindowText(QStringLiteral("Grand Piano C3"));
  auto* edit = new CVoiceZoneSmallEdit(&window);
  edit->Create(&window, {150, 96}, 33);
  edit->setText(QStringLiteral("+12"));
  auto* direction = new CVoiceZoneDirectionDisplay(&window);
  direction->Create(&window, {180, 96}, 34);
  direction->ShowChoice(QStringLiteral("Forward loop"), V::Int(2), false);
  int bx = 412;
  // The order matters: entries 3 and 4 are the second mute and solo buttons, which are switched on
  // below so that the picture shows both states of each.
  CDibButton* buttons[] = {new CVoiceZoneExpandButton(&window), new CVoiceZoneMuteButton(&window),
                           new CVoiceZoneSoloButton(&window),   new CVoiceZoneMuteButton(&window),
                           new CVoiceZoneSoloButton(&window),   new CZoomInButton(&window),
                           new CZoomOutButton(&window)};
  for (CDibButton* b : buttons) {
    b->Create(&window, {bx, 96}, 30);
    bx += 15;
  }
  buttons[3]->SetModelValue(V::Int(1));
  buttons[4]->SetModelValue(V::Int(1));
  // Has to stay in scope until the window is grabbed, since the wave display is given a pointer to
  // these samples.
  std::vector<float> frames = SineFrames(4000, 400.0, 0.7);
  auto* wave = new CVoiceZoneWaveDisplay(&window);
  wave->setGeometry(10, 112, 500, 138);
  wave->SetData(frames.data(), static_cast<uint32_t>(frames.size()), 1, nullptr, false);
  wave->ZoomToFit();
  wave->SetSelection(800, 2400, true, true);

  window.show();
  QApplication::processEvents();
  const QImage shot = window.grab().toImage();
  // A failed write ends the test here, so a pass means that the picture was saved.
  ASSERT_TRUE(shot.save(QString::fromStdString((ScreenshotDir() / "voice_zone_controls.png").string())));
  // The band of key 60 shows through at its slot over the key bar.
  const std::vector<int> red = RedColumns(shot.copy(QRect(keys->pos(), keys->size())));
  // The picture was cropped to the key bar first, so red elsewhere in the window is left out and
  // columns count from the bar's left edge.
  ASSERT_FALSE(red.empty());
  // Only the left edge is checked: 39 slots lie below key 60, so a bar 226 wide would have it at
  // 226 * 39 / 88 = 100.
  EXPECT_EQ(red.front(), keys->width() * (60 - 21) / 88);
}
