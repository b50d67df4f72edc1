// The links view's controls: the volume's and the windows' value texts and
// typed values, the row strips' shape following their frame, the link
// number display, the preset button's display text and its picker, and a
// screenshot of a few rows built from them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "browser/bridges/CItemSelectDialog.h"
#include "views/links/CorvelLinksControls.h"
#include "support/Screenshots.h"

namespace fs = std::filesystem;

namespace {
using V = ControlValue;

}  // namespace

// The ties tell the rounding rules apart: -2.5 gives -3 and -0.5 gives -1, where rounding half to
// even would give -2 and 0. Zero has a plus sign, even when it comes from -0.49. A bool counts as
// 0 or 1, and no value as 0.
TEST(LinksControls, VolumeTextRoundsHalfAwayFromZero) {
  const struct {
    V value;
    const char* text;
  } cases[] = {
      {V::Float(-96.0f), "-96"}, {V::Float(0.4f), "+0"},  {V::Float(9.5f), "+10"}, {V::Float(-0.5f), "-1"},
      {V::Float(0.49f), "+0"},   {V::Float(-0.49f), "+0"}, {V::Float(10.0f), "+10"}, {V::Int(-7), "-7"},
      {V::Double(-2.5), "-3"},   {V::Bool(true), "+1"},   {V::None(), "+0"},
  };
  CCorvelLinksVolumeSlider slider;
  for (const auto& c : cases) {
    // A fresh string for each case, so text left by the case before cannot pass.
    QString out;
    slider.FormatValue(c.value, out);
    EXPECT_EQ(out, QString::fromLatin1(c.text)) << c.text;
  }
}

TEST(LinksControls, VolumeSliderRangeAndTypedText) {
  CCorvelLinksVolumeSlider slider;
  EXPECT_EQ(slider.Value(0), V::Float(0.0f));
  const QString allowed = slider.AllowedCharacters();
  for (QChar c : QStringLiteral("+-0123456789")) EXPECT_TRUE(allowed.contains(c)) << c.toLatin1();
  // The value is a float, but it is typed as whole decibels, so no point, comma or exponent is
  // accepted.
  for (QChar c : QStringLiteral(".,aeE")) EXPECT_FALSE(allowed.contains(c)) << c.toLatin1();
  // Typed text is read in the value's kind, then held to the range.
  slider.SetModelValue(V::Float(0.0f));
  // The model value set above is a float, so the text is parsed to a float; an Int of -12 would
  // not be equal.
  EXPECT_EQ(slider.ParseText(QStringLiteral("-12")), V::Float(-12.0f));
  // Both ends clamp: 40 comes back as 10 and -200 as -96.
  slider.SetValue(0, V::Float(40.0f), false, false);
  EXPECT_EQ(slider.Value(0), V::Float(10.0f));
  slider.SetValue(0, V::Float(-200.0f), false, false);
  EXPECT_EQ(slider.Value(0), V::Float(-96.0f));
}

// On the key bar, indices 0 and 2 are written as notes and 1 and 3 as plain numbers. The octave is
// the key divided by 12, less 2: 60 gives C3, 72 gives C4 and 0 gives C-2. The velocity and CC
// cases are plain numbers.
TEST(LinksControls, WindowBarsNameTheirEnds) {
  CCorvelLinksKeyRangeControl keys;
  CCorvelLinksVelocityRangeControl velocity;
  CCorvelLinksCcRangeControl cc;
  const struct {
    CDibSpanControl* control;
    int index;
    int value;
    const char* text;
  } cases[] = {
      {&keys, 0, 60, "C3"},     {&keys, 2, 72, "C4"},     {&keys, 1, 5, "5"},   {&keys, 3, 12, "12"},
      {&keys, 0, 0, "C-2"},     {&velocity, 0, 60, "60"}, {&velocity, 2, 127, "127"},
      {&cc, 1, 0, "0"},         {&cc, 2, 100, "100"},
  };
  for (const auto& c : cases) {
    QString out;
    c.control->FormatValue(c.index, V::Int(c.value), out);
    EXPECT_EQ(out, QString::fromLatin1(c.text)) << c.index << " " << c.value;
  }
  // The casts give the braced list one element type; two different pointer types would not
  // compile.
  for (CDibSpanControl* control : {static_cast<CDibSpanControl*>(&keys), static_cast<CDibSpanControl*>(&velocity)}) {
    EXPECT_EQ(control->ParseText(0, QStringLiteral("64")), V::Int(64));
    const QString allowed = control->AllowedCharacters(0);
    EXPECT_FALSE(allowed.contains(QLatin1Char('.')));
    EXPECT_TRUE(allowed.contains(QLatin1Char('9')));
  }
}

TEST(LinksControls, StripShapeFollowsItsFrame) {
  QWidget view;
  view.resize(700, 100);
  // The strips are declared after the view and so are destroyed before it, which leaves the view
  // no stack object to delete as a child.
  CCorvelLinksParametersStrip parameters;
  CCorvelLinksPresetStrip preset;
  parameters.Create(&view, {180, 51}, -1);
  preset.Create(&view, {5, 51}, -1);
  EXPECT_EQ(parameters.size(), QSize(493, 16));
  EXPECT_EQ(preset.size(), QSize(159, 16));
  // Either being disabled or refusing focus is enough here.
  EXPECT_FALSE(parameters.isEnabled() && parameters.focusPolicy() != Qt::NoFocus);

  // KEY WIN's frame, then CC WIN 2's: the mask and the window's shape change with it.
  parameters.SetPage(2);
  parameters.SetState(2);
  EXPECT_EQ(parameters.MaskId(), kSkinLinksParametersMask + 2);
  // The region is copied, so it can still be compared after the next page replaces the mask.
  const QRegion keyShape = parameters.mask();
  parameters.SetPage(3);
  EXPECT_EQ(parameters.MaskId(), kSkinLinksParametersMask + 3);
  EXPECT_NE(parameters.mask(), keyShape);
  // Only the visible shape narrows, from 493 to 380; the widget stays 493 wide, as checked below.
  EXPECT_EQ(parameters.mask().boundingRect().width(), 380);
  parameters.SetPage(4);
  EXPECT_EQ(parameters.MaskId(), kSkinLinksParametersMask + 4);
  EXPECT_EQ(parameters.mask().boundingRect().width(), 493);
  // The window keeps the frame's size through the changes.
  EXPECT_EQ(parameters.size(), QSize(493, 16));

  // Back to an empty row: frame 0 of both.
  parameters.SetPage(0);
  // Page 1 comes first so that going to 0 is a real change for the preset strip.
  preset.SetPage(1);
  preset.SetPage(0);
  EXPECT_EQ(parameters.MaskId(), kSkinLinksParametersMask);
  EXPECT_EQ(preset.MaskId(), kSkinLinksPresetMask);
  // A frame outside the strip changes nothing.
  parameters.SetPage(5);
  // Page 4 was accepted above and 5 is not, so the parameters strip ends at frame 4 and keeps
  // frame 0 here.
  EXPECT_EQ(parameters.MaskFrame(), 0);
}

TEST(LinksControls, LinkNumberDisplayIsRightAlignedAndDisabled) {
  QWidget view;
  CCorvelLinksLinkNumberDisplay number;
  number.Create(&view, {5, 52}, -1);
  number.SetWindowText(QStringLiteral("%1").arg(12));
  EXPECT_FALSE(number.isEnabled());
  EXPECT_EQ(number.focusPolicy(), Qt::NoFocus);
  // Masked because the style may hold other bits too.
  EXPECT_EQ(number.StaticStyle() & kStaticRight, kStaticRight);
  EXPECT_TRUE(number.Transparent());
  EXPECT_EQ(number.TextColour(), 0xE6141414u);
  EXPECT_EQ(number.size(), QSize(29, 13));
}

// The button holds the value and the display shows its name; linking them also sends clicks on the
// display to the button. The choices are keyed by preset number, not by position: 3 is the second
// entry.
struct PresetButtonRig {
  QWidget view;
  CCorvelLinksPresetDisplay display;
  CCorvelLinksPresetButton button;
  ChoiceList presets{{V::Int(0), QStringLiteral("Sine Lead")}, {V::Int(3), QStringLiteral("Warm Pad")}};
  PresetButtonRig() {
    view.resize(300, 40);
    display.Create(&view, {5, 2}, 10);
    button.Create(&view, {122, 2}, 11);
    LinkDisplay(&display, &button);
    // The button keeps a pointer to this list, so the list has to outlive its use and later edits
    // to it are seen.
    button.SetSharedChoices(&presets);
    button.SetDefault(0, V::Int(0));
  }
};

TEST(LinksControls, PresetButtonWritesTheNameOfItsPreset) {
  PresetButtonRig r;
  const struct {
    V value;
    bool mixed;
    const char* text;
  } cases[] = {
      {V::Int(3), false, "Warm Pad"},
      {V::Int(0), false, "Sine Lead"},
      {V::Int(16383), false, ""},  // a new link's preset, not in memory
      {V::Float(3.0f), false, ""},  // another kind is another value
      {V::Int(3), true, ""},
  };
  // The empty results come after a real name, so they also show that the old text is cleared when
  // no choice matches.
  for (const auto& c : cases) {
    r.button.SetMixed(c.mixed);
    r.button.SetValue(0, c.value, false, false);
    r.button.UpdateDisplay();
    EXPECT_EQ(r.display.WindowText(), QString::fromUtf8(c.text)) << c.text;
  }
  // A list refilled after the presets changed: the button rewrites its name.
  r.button.SetMixed(false);
  r.button.SetValue(0, V::Int(3), false, false);
  // The list is edited in place and tells nobody, so the name on screen changes only with the
  // UpdateDisplay call that follows.
  r.presets[1].label = QStringLiteral("Warmer Pad");
  r.button.UpdateDisplay();
  EXPECT_EQ(r.display.WindowText(), QStringLiteral("Warmer Pad"));
}

TEST(LinksControls, ClickOnThePresetNameOpensNothingAltResets) {
  PresetButtonRig r;
  r.view.show();
  r.button.SetValue(0, V::Int(3), false, false);
  int dialogs = 0;
  // Any dialog shown while clicking would be a picker: count and close them.
  QTimer watch;
  // A modal dialog would run its own event loop inside the click and hold the test there. The
  // timer still fires in that loop and rejects the dialog, so an unwanted picker becomes a failed
  // count, not a hang.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      ++dialogs;
      static_cast<QDialog*>(w)->reject();
    }
  });
  watch.start(5);
  QTest::mouseClick(&r.display, Qt::LeftButton, {}, {10, 6});
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(r.button.Value(0), V::Int(3));
  // Alt goes back to the default set in the rig, 0, and the display follows without an explicit
  // update.
  QTest::mouseClick(&r.display, Qt::LeftButton, Qt::AltModifier, {10, 6});
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(r.button.Value(0), V::Int(0));
  EXPECT_EQ(r.display.WindowText(), QStringLiteral("Sine Lead"));
}

TEST(LinksControls, PresetPickerBelongsToTheView) {
  PresetButtonRig r;
  std::unique_ptr<CCorvelLinksPresetSelectDialog> picker = r.button.CreateDialog();
  ASSERT_NE(picker, nullptr);
  // The test owns the picker although the view is its parent. The picker is destroyed before the
  // rig and then leaves its parent, so it is deleted only once.
  EXPECT_EQ(picker->parentWidget(), &r.view);
  // Without the sampler's memory the picker has nothing to list from.
  EXPECT_EQ(picker->Folder(), nullptr);
}

TEST(LinksControls, Screenshot) {
  QWidget view;
  view.resize(680, 130);
  view.setAutoFillBackground(true);
  QPalette pal = view.palette();
  pal.setColor(QPalette::Window, QColor(0x30, 0x38, 0x42));
  view.setPalette(pal);
  CCorvelLinksTabs tabs;
  tabs.Create(&view, {5, 2}, 100);
  // The tab, the labels and the parameter strips of the filled rows all use frame 2, so that the
  // picture shows one consistent page.
  tabs.SetSelected(2);
  CCorvelLinksLabels labels;
  labels.Create(&view, {176, 22}, -1);
  labels.SetState(2);
  ChoiceList presets{{V::Int(0), QStringLiteral("Sine Lead")}, {V::Int(3), QStringLiteral("Warm Pad")}};
  struct Row {
    CCorvelLinksPresetStrip presetStrip;
    CCorvelLinksParametersStrip parameters;
    CCorvelLinksLinkNumberDisplay number;
    CCorvelLinksPresetDisplay name;
    CCorvelLinksPresetButton button;
    CCorvelLinksKeyRangeControl keys;
  } rows[3];
  for (int r = 0; r < 3; ++r) {
    // The step equals the strips' height of 16, so the rows touch: 51, 67 and 83.
    const int y = 51 + 16 * r;
    Row& row = rows[r];
    // Qt stacks later siblings on top, so the strips are created first and the row's controls lie
    // over them.
    row.presetStrip.Create(&view, {5, y}, -1);
    row.parameters.Create(&view, {164, y}, -1);
    const int frame = r < 2 ? 1 : 0;
    row.presetStrip.SetPage(frame);
    row.presetStrip.SetState(frame);
    row.parameters.SetPage(r < 2 ? 2 : 0);
    row.parameters.SetState(r < 2 ? 2 : 0);
    // The third row stays empty: strips at frame 0 and no controls.
    if (r == 2) continue;
    row.number.Create(&view, {5, y + 1}, -1);
    row.number.SetWindowText(QString::number(r + 1));
    row.name.Create(&view, {36, y + 2}, -1);
    row.button.Create(&view, {152, y + 2}, -1);
    LinkDisplay(&row.name, &row.button);
    row.button.SetSharedChoices(&presets);
    // Gives 0 and 3, the two numbers in the list.
    row.button.SetValue(0, V::Int(r * 3), false, false);
    row.button.UpdateDisplay();
    row.keys.Create(&view, {180, y + 1}, -1);
    // Row 0 spans 36 to 72, C1 to C4, and row 1 lies an octave higher.
    row.keys.SetValue(0, V::Int(36 + 12 * r), false, false);
    row.keys.SetValue(2, V::Int(72 + 12 * r), false, false);
  }
  CCorvelLinksVolumeSlider slider;
  slider.Create(&view, {180, 110}, -1);
  slider.SetValue(0, V::Float(-6.0f), false, false);
  view.show();
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(rows[0].name.WindowText(), QStringLiteral("Sine Lead"));
  EXPECT_TRUE(shot.save(QString::fromStdString((ScreenshotDir() / "links-controls.png").string())));
}
