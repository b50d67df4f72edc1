// The multisetup page's controls: their ranges, value mappings, texts, the
// single-strip edits' keys, the master meters fed readings, and one picture
// of the family.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/CorvelChildControl.h"
#include "app/CorvelMessageEndpoints.h"
#include "browser/bridges/CItemSelectDialog.h"
#include "engine/core/CorvelEngine.h"
#include "tests/views/EditorViewRig.h"
#include "tests/views/WaveformRig.h"
#include "views/multisetup/CorvelMultisetupControls.h"

namespace fs = std::filesystem;
using V = ControlValue;

namespace {
// Exercises the multisetup page's controls one at a time, without the page: values go in through
// Transform, SetValue, typed text, key events or meter taps, and come out as values, texts and the
// WM_COMMAND messages a parent receives. App prepares the application and the skins and has to
// come before the first control; the test that needs an engine builds a BridgeRig and registers
// the skins itself. CommandParent stands in for the page as the receiver of notifications. The
// meters share one MultiMeterTaps, which the tests write by hand in place of the engine. The last
// test puts the controls on one widget and saves a picture.
struct App {
  App() {
    ViewsTestApplication();
    RegisterMultisetupSkins();
  }
};

// Records the WM_COMMAND codes and ids its children send.
class CommandParent : public CorvelMessageWindow<QWidget> {
 public:
  // The handler is installed in the constructor, so messages sent while a child is being created
  // are recorded too. Tests that count exact codes clear the lists first.
  CommandParent() {
    OnMessage(WM_COMMAND, [this](quintptr w, qintptr) {
      codes.push_back(CommandCode(w));
      ids.push_back(CommandControlId(w));
      return qintptr{0};
    });
  }
  // Filled in pairs: codes[i] and ids[i] belong to the same message.
  std::vector<int> codes, ids;
};

// Sends a key press without a release, straight to the widget and synchronously, so the result can
// be checked on the next line. A line edit inserts the event's text, not its key code, so a test
// that types a character must pass text as well.
void Key(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, m, text);
  QApplication::sendEvent(w, &press);
}

// The kind has to match as well as the number, so Int(1) and Float(1) differ. Two values without a
// kind are equal, and their number is not read.
bool Same(const ControlValue& a, const ControlValue& b) {
  return a.kind == b.kind && (!a.HasKind() || a.AsDouble() == b.AsDouble());
}
}  // namespace

// The taper is checked at points that lie on straight segments. For example, -20 dB sits at -48
// and -50 dB at -70, so -35 dB, halfway between them, sits at -59. Above 0 dB the position equals
// the dB value.
TEST(MultisetupControls, MasterVolumeTaperBothWays) {
  App app;
  CCorvelMultiMasterVolumeSlider slider;
  struct Case {
    float db, position;
  } toSlider[] = {{-83.0f, -94.0f}, {-10.0f, -24.0f}, {-60.0f, -81.0f}, {-96.0f, -96.0f}, {-70.0f, -92.0f},
                  {-20.0f, -48.0f}, {0.0f, 0.0f},     {5.0f, 5.0f},     {-120.0f, -96.0f}, {25.0f, 10.0f}};
  // The last two cases lie outside the range and are held to its ends: -120 dB goes to -96 and 25
  // dB to 10.
  for (const Case& c : toSlider) {
    const V v = slider.Transform(0, V::Float(c.db), true);
    EXPECT_EQ(v.kind, kCorvelValueFloat);
    EXPECT_NEAR(v.AsFloat(), c.position, 1e-4) << c.db << " dB";
  }
  // The fields keep their order, dB first, so here the second number is the input and the first is
  // the expected result. Positions -200 and 40 are held to -96 and 10 dB.
  const Case toDb[] = {{-35.0f, -59.0f}, {-83.0f, -94.0f}, {-96.0f, -200.0f}, {10.0f, 40.0f}, {-50.0f, -70.0f}};
  for (const Case& c : toDb) EXPECT_NEAR(slider.Transform(0, V::Float(c.position), false).AsFloat(), c.db, 1e-4) << c.position;
  // Any kind comes in as a float and leaves as one.
  const V fromInt = slider.Transform(0, V::Int(-10), true);
  EXPECT_EQ(fromInt.kind, kCorvelValueFloat);
  EXPECT_NEAR(fromInt.AsFloat(), -24.0f, 1e-4);
  EXPECT_NEAR(slider.Transform(0, V::Double(-83.0), true).AsFloat(), -94.0f, 1e-4);
}

// The third argument of Transform gives the direction: true from parameter to control, false back.
// Both aux buttons store "on" as -1 and show it as 1. They differ on unknown values: the first
// treats 3 as off, while the single one answers None. Bypass is inverted and keeps the kind of its
// input, so Float(0.5), being nonzero, becomes Float(0).
TEST(MultisetupControls, AuxAndBypassMappings) {
  App app;
  CCorvelMultiAuxButton aux;
  CCorvelMultiSingleAuxButton single;
  CCorvelMultiBypassButton bypass;
  struct Case {
    ValuedControl* control;
    V in;
    bool toControl;
    V out;
  } cases[] = {
      {&aux, V::Int(-1), true, V::Int(1)},          {&aux, V::Int(0), true, V::Int(0)},
      {&aux, V::Int(3), true, V::Int(0)},           {&aux, V::Int(1), false, V::Int(-1)},
      {&aux, V::Int(0), false, V::Int(0)},          {&single, V::Int(-1), true, V::Int(1)},
      {&single, V::Int(0), true, V::Int(0)},        {&single, V::Int(2), true, V::None()},
      {&single, V::Int(1), false, V::Int(-1)},      {&single, V::Int(0), false, V::Int(0)},
      {&single, V::Int(5), false, V::None()},       {&bypass, V::Int(0), true, V::Int(1)},
      {&bypass, V::Int(4), false, V::Int(0)},       {&bypass, V::Float(0.0f), true, V::Float(1.0f)},
      {&bypass, V::Float(0.5f), true, V::Float(0.0f)}, {&bypass, V::Double(0.0), false, V::Double(1.0)},
      {&bypass, V::Bool(true), true, V::Bool(false)},
  };
  for (const Case& c : cases) {
    const V got = c.control->Transform(0, c.in, c.toControl);
    EXPECT_TRUE(Same(got, c.out)) << c.in.AsDouble() << (c.toControl ? " to the control" : " to the parameter");
  }
  // A value the single aux button does not know leaves its state alone.
  single.SetValue(0, single.Transform(0, V::Int(-1), true), false, false);
  // 7 is neither -1 nor 0, so Transform yields None, and SetValue with None must keep the 1 set
  // just before.
  single.SetValue(0, single.Transform(0, V::Int(7), true), false, false);
  EXPECT_EQ(single.Value(0).AsInt(), 1);
}

// A newly built control has to start on its default, so the same expected value is used for
// Default and Value. The comparison includes the kind: tempo and master volume hold floats, the
// others integers.
TEST(MultisetupControls, RangesDefaultsAndPageSteps) {
  App app;
  CCorvelMultiChannelVolumeSlider volume;
  CCorvelMultiChannelPanSlider pan;
  CCorvelMultiSingleVolumeWheel wheel;
  CCorvelMultiSinglePanWheel panWheel;
  CCorvelMultiOffsetKnob offset;
  CCorvelMultiTempoKnob tempo;
  CCorvelMultiTuneKnob tune;
  CCorvelMultiTransposeKnob transpose;
  CCorvelMultiLimitReleaseKnob release;
  CCorvelMultiMasterVolumeSlider master;
  struct Case {
    const char* name;
    CDibPotentiometer* control;
    V minimum, maximum, def;
    int page;
  } cases[] = {
      {"volume", &volume, V::Int(0), V::Int(127), V::Int(100), 16},
      {"pan", &pan, V::Int(-64), V::Int(63), V::Int(0), 16},
      {"single volume", &wheel, V::Int(0), V::Int(127), V::Int(100), 16},
      {"single pan", &panWheel, V::Int(-64), V::Int(63), V::Int(0), 16},
      {"offset", &offset, V::Int(0), V::Int(127), V::Int(0), 16},
      {"tempo", &tempo, V::Float(20.0f), V::Float(240.0f), V::Float(120.0f), 10},
      {"tune", &tune, V::Int(-100), V::Int(100), V::Int(0), 10},
      {"transpose", &transpose, V::Int(-12), V::Int(12), V::Int(0), 2},
      {"release", &release, V::Int(0), V::Int(100), V::Int(50), 10},
      {"master", &master, V::Float(-96.0f), V::Float(10.0f), V::Float(0.0f), 6},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Same(c.control->Minimum(0), c.minimum)) << c.name;
    EXPECT_TRUE(Same(c.control->Maximum(0), c.maximum)) << c.name;
    EXPECT_TRUE(Same(c.control->Default(0), c.def)) << c.name;
    EXPECT_TRUE(Same(c.control->Value(0), c.def)) << c.name;
    EXPECT_EQ(c.control->PageStep(), c.page) << c.name;
    EXPECT_EQ(c.control->Sensitivity(), 1.0f) << c.name;
  }
}

// The expected texts fix the rounding of each control. Transpose cuts the fraction, so -3.9 reads
// -3, while wet/dry rounds halves away from zero, so 49.5 reads 50% and -2.5 reads -3%. Tune,
// transpose and master put a plus sign on positive values, and tune does so on zero too.
TEST(MultisetupControls, ValueTextsAndTypedCharacters) {
  App app;
  CCorvelMultiTuneKnob tune;
  CCorvelMultiTransposeKnob transpose;
  CCorvelMultiMasterVolumeSlider master;
  CCorvelMultiWetDrySlider wetDry;
  CCorvelMultiChannelVolumeSlider volume;
  CCorvelMultiTempoKnob tempo;
  CCorvelMultiChannelPanSlider pan;
  CCorvelMultiSinglePanWheel panWheel;
  struct Case {
    CDibPotentiometer* control;
    V value;
    const char* text;
  } cases[] = {
      {&tune, V::Int(-37), "-37"},        {&tune, V::Int(0), "+0"},           {&transpose, V::Int(5), "+5"},
      {&transpose, V::Float(-3.9f), "-3"}, {&master, V::Float(-6.04f), "-6.0"}, {&master, V::Float(10.0f), "+10.0"},
      {&wetDry, V::Float(49.5f), "50%"},  {&wetDry, V::Float(-2.5f), "-3%"},   {&wetDry, V::Int(12), "12%"},
      {&volume, V::Int(100), "100"},      {&tempo, V::Float(120.0f), "120.00"}, {&pan, V::Int(-64), "-64"},
  };
  // FormatValue prints the number it is given and does not apply the taper: -6.04 on the master
  // reads -6.0.
  for (const Case& c : cases) {
    QString out;
    c.control->FormatValue(c.value, out);
    EXPECT_EQ(out, QString::fromLatin1(c.text));
  }
  // Compared as whole strings, so the order of the characters counts too. Signs appear where the
  // range goes below zero, and the decimal point only for tempo and master volume.
  const struct {
    CDibPotentiometer* control;
    const char* chars;
  } allowed[] = {{&tune, "+-0123456789"},  {&transpose, "+-0123456789"}, {&master, "+-0123456789."},
                 {&tempo, "0123456789."},  {&pan, "1234567890+-"},       {&panWheel, "1234567890+-"},
                 {&volume, "012345456789"}};
  for (const auto& a : allowed) EXPECT_EQ(a.control->AllowedCharacters(), QString::fromLatin1(a.chars));

  // Numbers are padded with zeros to a fixed width: four digits after the P, two for a channel,
  // three each for bank and program.
  const struct {
    QString got;
    const char* want;
  } strip[] = {{FormatMultiPresetNumber(7), "P0007"},
               {FormatMultiPresetNumber(1234), "P1234"},
               {FormatMultiChannelNumber(3), "03"},
               {FormatMultiChannelNumber(64), "64"},
               {FormatMultiBankProgram(2, 5), "002:005"},
               {FormatMultiBankProgram(127, 127), "127:127"}};
  for (const auto& s : strip) EXPECT_EQ(s.got, QString::fromLatin1(s.want));
}

TEST(MultisetupControls, TypedTransposeAndMasterVolume) {
  App app;
  CommandParent parent;
  CCorvelMultiTransposeKnob transpose;
  CCorvelMultiTransposeEdit edit;
  transpose.Create(&parent, QPoint(0, 0), 1);
  edit.Create(&parent, QPoint(0, 40), 2);
  LinkEdit(&edit, &transpose);
  parent.show();
  // The focus event is sent by hand, so the edit enters its focused state without depending on the
  // window system to activate the window.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(&edit, &focusIn);
  Key(&edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  EXPECT_FALSE(edit.text().contains(QLatin1Char('a'))) << "letters are not typed";
  // setText puts the text in directly, without key events; Commit is what passes it on to the
  // linked knob.
  edit.setText(QStringLiteral("+5"));
  edit.Commit();
  EXPECT_EQ(transpose.Value(0).AsInt(), 5);
  EXPECT_EQ(edit.text(), QStringLiteral("+5"));

  // The master volume's typed dB go through the taper to the slider and back to the text.
  CCorvelMultiMasterVolumeSlider master;
  CCorvelMultiMasterVolumeEdit masterEdit;
  master.Create(&parent, QPoint(0, 80), 3);
  masterEdit.Create(&parent, QPoint(0, 100), 4);
  LinkEdit(&masterEdit, &master);
  masterEdit.setText(QStringLiteral("-10"));
  // -10 dB becomes position -24 on the slider, and the edit is rewritten from that position
  // through the reverse taper, which is why the typed -10 gains a decimal.
  masterEdit.Commit();
  EXPECT_NEAR(master.Value(0).AsFloat(), -24.0f, 1e-4);
  EXPECT_EQ(masterEdit.text(), QStringLiteral("-10.0"));
}

// The edit does not step its own number: Up and Down only send codes 108 and 109 to the parent,
// and Return sends 102. Escape sends nothing, so four keys give three messages.
TEST(MultisetupControls, SingleStripEditKeys) {
  App app;
  CommandParent parent;
  CCorvelMultiSingleChannelEdit channel;
  CCorvelMultiSinglePresetEdit preset;
  channel.Create(&parent, QPoint(0, 0), 103);
  preset.Create(&parent, QPoint(0, 30), 102);
  parent.show();
  channel.setText(FormatMultiChannelNumber(3));
  channel.setFocus();
  // Moving the cursor drops any selection, so the full selection found at the end must come from
  // the keys.
  channel.setCursorPosition(0);
  // Drops whatever creation, setText and setFocus may have sent, so that the lists hold the
  // messages of the four keys alone.
  parent.codes.clear();
  parent.ids.clear();
  Key(&channel, Qt::Key_Up);
  Key(&channel, Qt::Key_Down);
  Key(&channel, Qt::Key_Escape);
  Key(&channel, Qt::Key_Return);
  EXPECT_EQ(parent.codes, (std::vector<int>{108, 109, 102}));
  EXPECT_EQ(parent.ids, (std::vector<int>{103, 103, 103}));
  EXPECT_EQ(channel.selectedText(), channel.text()) << "the whole text is selected";
  EXPECT_EQ(channel.text(), QStringLiteral("03")) << "escape changes nothing";
}

// RunDialog reports whether the dialog was confirmed, not whether the value changed: OK on an
// empty list returns true and leaves the 9 in place.
TEST(MultisetupControls, PresetButtonTakesTheConfirmedPickerChoice) {
  App app;
  CommandParent parent;
  CCorvelMultiPresetButton button;
  button.Create(&parent, QPoint(0, 0), 7);
  button.SetChannel(5);
  button.AddChoice(V::Int(-1), QStringLiteral("<None>"));
  button.AddChoice(V::Int(9), QStringLiteral("Strings"));
  button.SetValue(0, V::Int(9), false, false);
  parent.show();
  // Without a presets folder the picker lists nothing, and OK keeps the value.
  for (const bool ok : {true, false}) {
    // RunDialog blocks in the dialog's own event loop, so the click has to be queued beforehand.
    // The zero timer fires inside that loop, when the picker is the active modal widget.
    QTimer::singleShot(0, [ok] {
      auto* picker = dynamic_cast<CItemSelectDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(picker, nullptr);
      EXPECT_EQ(picker->List()->topLevelItemCount(), 0);
      (ok ? picker->OkButton() : picker->CancelButton())->click();
    });
    EXPECT_EQ(button.RunDialog(), ok);
    EXPECT_EQ(button.Value(0).AsInt(), 9);
  }
  // Here 103 is a notification code, the one the button sends when its value changes; it is not a
  // control id as in the single strip test.
  EXPECT_EQ(std::count(parent.codes.begin(), parent.codes.end(), 103), 0) << "an unchanged choice is no change";
}

// With a picker source the dialog lists <None> first and the presets after it, so item 2 is preset
// 1. Highlighting an item changes the channel's program at once, closing the dialog puts the old
// program back, and the choice survives only as the button's value.
TEST(MultisetupControls, PresetButtonAuditionsAndTakesTheChoiceFromThePresetsFolder) {
  BridgeRig rig;
  FillMemory(rig);
  AddSecondPreset(rig, -6.0f);
  RegisterMultisetupSkins();
  CommandParent parent;
  CCorvelMultiPresetButton button;
  button.Create(&parent, QPoint(0, 0), 7);
  button.SetChannel(2);
  button.SetPickerSource(&rig.map, rig.Instrument());
  button.SetValue(0, V::Int(0), false, false);
  parent.show();
  // Reads the channel the button was given through SetChannel; with another number the audition
  // would go unnoticed.
  auto program = [&rig] { return rig.hub->Engine()->GetChannelProgram(2); };
  const int before = program();
  // Starts at a value the test does not expect, so the check below also fails if the callback
  // never reaches the highlighted item.
  int auditioned = -2;
  QTimer::singleShot(0, [&] {
    auto* picker = dynamic_cast<CItemSelectDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->List()->topLevelItemCount(), 3) << "<None> and the two presets";
    EXPECT_EQ(picker->List()->topLevelItem(0)->text(0), QStringLiteral("<None>"));
    // The program is read right after the highlight and before OK, because the dialog restores it
    // on closing.
    picker->List()->setCurrentItem(picker->List()->topLevelItem(2));
    auditioned = program();
    picker->OkButton()->click();
  });
  EXPECT_TRUE(button.RunDialog());
  EXPECT_EQ(auditioned, 1) << "the highlighted preset plays on the channel";
  EXPECT_EQ(program(), before) << "closing gives the channel back its preset; the view applies the choice";
  EXPECT_EQ(button.Value(0).AsInt(), 1);
  EXPECT_EQ(std::count(parent.codes.begin(), parent.codes.end(), 103), 1);
}

// Qt hands a context menu event that a child ignores on to its parent. The dropdown has to let the
// event through like that, and exactly once.
TEST(MultisetupControls, ARightClickOnTheEffectDropdownGoesToTheView) {
  App app;
  struct MenuParent : QWidget {
    std::vector<QPoint> points;
    void contextMenuEvent(QContextMenuEvent* e) override { points.push_back(e->globalPos()); }
  } parent;
  parent.resize(200, 100);
  CCorvelMultiFxDropdown fx;
  fx.Create(&parent, QPoint(20, 30), 5);
  parent.show();
  // The global position is compared because it is the same for child and parent, while the local
  // one changes by the child's offset on the way up.
  const QPoint global = fx.mapToGlobal(QPoint(4, 4));
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), global);
  QApplication::sendEvent(&fx, &click);
  // Gives a popup that was queued rather than opened directly the chance to appear before the
  // check for one.
  QApplication::processEvents();
  EXPECT_EQ(parent.points, (std::vector<QPoint>{global}));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no list of its own opens";
}

// The left meter takes a snapshot of both held peaks when it updates, and the right meter reads
// that snapshot. The left one therefore has to be updated first, or the right one shows the
// previous reading.
TEST(MultisetupControls, VuMetersReadOneSnapshotAndClearTheirClip) {
  App app;
  MultiMeterTaps taps;
  CCorvelMultiVuMeter left(&taps, 0), right(&taps, 1), none(nullptr, 0);
  taps.heldPeak[0] = 0.5f;
  taps.heldPeak[1] = 0.0f;
  // A peak of 0.5 gives 20 * log10(0.5), about -6.02 dB. Zero has no finite logarithm, so the
  // meter shows its floor of -96 instead.
  left.Update();
  right.Update();
  EXPECT_NEAR(left.Level(), 20.0 * std::log10(0.5), 1e-4);
  EXPECT_EQ(right.Level(), -96.0f) << "a snapshot of exactly 0";
  EXPECT_TRUE(taps.resetRequest.load());
  // The right meter reads the left one's copy, not the engine's held value.
  taps.heldPeak[1] = 1.0f;
  // Only the right meter is refreshed here, so it must still see the 0 from the last snapshot and
  // not the 1.0 just written.
  right.Update();
  EXPECT_EQ(right.Level(), -96.0f);
  none.Update();
  EXPECT_EQ(none.Level(), -96.0f);

  // A full-scale peak lights the clip; with auto-clear it goes out on the 101st refresh after.
  left.SetAutoClear(true);
  taps.heldPeak[0] = 1.0f;
  left.Update();
  EXPECT_EQ(left.Level(), 0.0f);
  EXPECT_TRUE(left.ClipLit());
  // The peak has to drop below full scale, or each refresh would light the clip again and the
  // countdown could not be seen.
  taps.heldPeak[0] = 0.1f;
  for (int i = 1; i <= 100; ++i) {
    left.Update();
    ASSERT_TRUE(left.ClipLit()) << "refresh " << i;
  }
  left.Update();
  EXPECT_FALSE(left.ClipLit()) << "the 101st refresh";
  // Without auto-clear it stays until the meter is reset.
  left.SetAutoClear(false);
  taps.heldPeak[0] = 1.0f;
  left.Update();
  taps.heldPeak[0] = 0.1f;
  // 300 refreshes go well past the 101 after which auto-clear would have put the light out.
  for (int i = 0; i < 300; ++i) left.Update();
  EXPECT_TRUE(left.ClipLit());
  left.Reset();
  EXPECT_FALSE(left.ClipLit());
  // The bar follows x^4 of the normalised level.
  EXPECT_EQ(left.MapPosition(0.5f), 0.0625f);
}

// This meter shows gain reduction, so its level rises as the gain falls: a gain of 0.5 reads as
// 6.02 dB. Unlike the level meters it writes the tap itself, storing 1.0, which stands for no
// reduction, after each reading.
TEST(MultisetupControls, LimitMeterReadsAndResetsTheHeldGain) {
  App app;
  MultiMeterTaps taps;
  CCorvelMultiLimitMeter meter(&taps);
  taps.limiterGain = 0.5f;
  meter.Update();
  EXPECT_NEAR(meter.Level(), 6.0206, 1e-3);
  EXPECT_EQ(meter.Peak(), 0.0f) << "no peak marker";
  EXPECT_FALSE(meter.ClipLit());
  EXPECT_EQ(taps.limiterGain.load(), 1.0f) << "reading resets the held value";
  // Nothing has written the tap since, so the meter reads its own 1.0 and falls back to 0 dB.
  meter.Update();
  EXPECT_EQ(meter.Level(), 0.0f);
  taps.limiterGain = 0.1f;
  // Reset throws the pending 0.1 away unread; an Update would have shown it as 20 dB.
  meter.Reset();
  EXPECT_EQ(taps.limiterGain.load(), 1.0f);
  EXPECT_EQ(meter.Level(), 0.0f);
  // Without the engine nothing is read and the bar stays.
  CCorvelMultiLimitMeter lone(nullptr);
  float level = 3.0f, peak = 3.0f;
  EXPECT_FALSE(lone.GetLevels(level, peak));
  taps.limiterGain = 0.0f;
  // A gain of 0 would mean endless reduction in dB, so the level is held at 20.
  meter.Update();
  EXPECT_EQ(meter.Level(), 20.0f) << "no gain at all shows the full reduction";
  EXPECT_EQ(meter.MapPosition(0.5f), 0.25f);
}

// Places the controls on one page in varied states and saves the result as a picture. The checks
// are few: that the picture exists and can be saved, two nonzero widths, the tab count and the
// filter text.
TEST(MultisetupControls, TheFamilyScreenshot) {
  App app;
  QWidget page;
  page.resize(600, 250);
  page.setAutoFillBackground(true);
  QPalette pal = page.palette();
  pal.setColor(QPalette::Window, QColor(0x3a, 0x44, 0x4e));
  page.setPalette(pal);
  MultiMeterTaps taps;
  taps.heldPeak[0] = 0.7f;
  taps.heldPeak[1] = 0.3f;
  taps.limiterGain = 0.6f;
  // Owns the controls and is declared after page and taps, so it is destroyed before them. If the
  // page went first, it would delete its children and these pointers would delete them a second
  // time; the meters also hold the address of taps.
  std::vector<std::unique_ptr<QWidget>> keep;
  // Creates the control on the page, hands it over to keep and returns it with its own type, so
  // that calls of the concrete class can be chained. The caller must not delete it.
  auto add = [&](auto* w, QPoint at, int id) {
    w->Create(&page, at, id);
    keep.emplace_back(w);
    return w;
  };
  // The four rows differ on purpose: volumes 20, 50, 80 and 110, pans -45, -15, 15 and 45, the LED
  // on in row 1 and aux on in the odd rows.
  for (int row = 0; row < 4; ++row) {
    const int y = 8 + row * 22;
    auto* led = add(new CCorvelMultiMidiLed, QPoint(8, y + 3), -1);
    led->SetState(row == 1 ? 1 : 0);
    add(new CCorvelMultiChannelNumber, QPoint(22, y + 1), -1)->ShowChannel(row, row == 2);
    add(new CCorvelMultiPresetDisplay, QPoint(48, y), -1)->SetWindowText(QStringLiteral("Grand Piano %1").arg(row + 1));
    auto* vol = add(new CCorvelMultiChannelVolumeSlider, QPoint(172, y + 2), -1);
    vol->SetValue(0, V::Int(30 * row + 20), false, false);
    auto* volEdit = add(new CCorvelMultiVolumeEdit, QPoint(276, y), -1);
    LinkEdit(volEdit, vol);
    // The value was set before the edit was linked, so the slider is redrawn once it has an edit
    // to show the value in.
    vol->Redraw();
    auto* pan = add(new CCorvelMultiChannelPanSlider, QPoint(310, y + 2), -1);
    pan->SetValue(0, V::Int(row * 30 - 45), false, false);
    auto* panEdit = add(new CCorvelMultiPanEdit, QPoint(378, y), -1);
    LinkEdit(panEdit, pan);
    pan->Redraw();
    add(new CCorvelMultiAuxButton, QPoint(412, y + 2), -1)->SetValue(0, V::Int(row % 2), false, false);
    add(new CCorvelMultiOutputDisplay, QPoint(440, y), -1)->SetWindowText(QStringLiteral("Main Out"));
  }
  add(new CCorvelMultiSinglePresetEdit, QPoint(8, 104), 102)->setText(FormatMultiPresetNumber(12));
  add(new CCorvelMultiSingleDecrementButton, QPoint(60, 106), 104);
  add(new CCorvelMultiSingleIncrementButton, QPoint(76, 106), 105);
  add(new CCorvelMultiSingleChannelEdit, QPoint(96, 104), 103)->setText(FormatMultiChannelNumber(3));
  add(new CCorvelMultiSingleCategoryButton, QPoint(126, 105), 106);
  add(new CCorvelMultiSingleCategoryIndicator, QPoint(158, 106), 107)->SetState(1);
  add(new CCorvelMultiSinglePresetDisplay, QPoint(8, 124), 110)->SetWindowText(QStringLiteral("Grand Piano 3"));
  add(new CCorvelMultiSingleBankProgramDisplay, QPoint(162, 124), -1)->ShowBankProgram(0, 12);
  add(new CCorvelMultiSingleCategoryDisplay, QPoint(230, 124), -1)->SetWindowText(QStringLiteral("Pianos"));
  add(new CCorvelMultiSingleVolumeWheel, QPoint(8, 146), -1)->SetValue(0, V::Int(100), false, false);
  add(new CCorvelMultiSinglePanWheel, QPoint(100, 146), -1)->SetValue(0, V::Int(-20), false, false);
  add(new CCorvelBigPlainButton, QPoint(192, 142), -1);
  add(new CCorvelMultiSingleAuxButton, QPoint(226, 142), -1)->SetValue(0, V::Int(1), false, false);
  auto* tempo = add(new CCorvelMultiTempoKnob, QPoint(8, 168), -1);
  auto* tempoEdit = add(new CCorvelMultiTempoEdit, QPoint(50, 178), -1);
  LinkEdit(tempoEdit, tempo);
  tempo->Redraw();
  auto* tune = add(new CCorvelMultiTuneKnob, QPoint(100, 168), -1);
  tune->SetValue(0, V::Int(-25), false, false);
  auto* tuneEdit = add(new CCorvelMultiTuneEdit, QPoint(142, 178), -1);
  LinkEdit(tuneEdit, tune);
  tune->Redraw();
  auto* master = add(new CCorvelMultiMasterVolumeSlider, QPoint(290, 146), -1);
  // The slider holds positions, not dB, so -10 dB passes through the taper first and is stored as
  // -24.
  master->SetValue(0, master->Transform(0, V::Float(-10.0f), true), false, false);
  auto* masterEdit = add(new CCorvelMultiMasterVolumeEdit, QPoint(446, 144), -1);
  LinkEdit(masterEdit, master);
  master->Redraw();
  auto* vuL = add(new CCorvelMultiVuMeter(&taps, 0), QPoint(500, 40), -1);
  auto* vuR = add(new CCorvelMultiVuMeter(&taps, 1), QPoint(520, 40), -1);
  auto* limit = add(new CCorvelMultiLimitMeter(&taps), QPoint(290, 172), -1);
  // Left before right again, as the right meter depends on the left one's snapshot. The taps give
  // about -3.1 and -10.5 dB, and 4.4 dB of reduction.
  vuL->Update();
  vuR->Update();
  limit->Update();
  add(new CCorvelMultiBypassButton, QPoint(200, 210), -1)->SetValue(0, V::Int(1), false, false);
  add(new CCorvelMultiWetDryLabel, QPoint(226, 211), -1);
  auto* wet = add(new CCorvelMultiWetDrySlider, QPoint(270, 212), -1);
  wet->SetRange(V::Int(0), V::Int(100));
  wet->SetValue(0, V::Int(60), false, false);
  auto* tabs = add(new CMultiChannelTabs, QPoint(8, 226), 100);
  tabs->SetSelected(2);
  add(new CMultiEffectsTabs, QPoint(360, 226), 101)->SetSelected(1);
  auto* filter = add(new CCorvelMultiFilterButton, QPoint(390, 106), -1);
  filter->AddChoice(V::Int(127), QStringLiteral("No Filter"));
  filter->AddChoice(V::Int(1), QStringLiteral("4 Pole Lowpass"));
  auto* filterDisplay = add(new CCorvelMultiFilterDisplay, QPoint(300, 104), -1);
  // Linked before the value is set, so the display picks up the text of the chosen entry.
  LinkDisplay(filterDisplay, filter);
  filter->SetValue(0, V::Int(1), false, false);
  EXPECT_EQ(filterDisplay->WindowText(), QStringLiteral("4 Pole Lowpass"));
  EXPECT_EQ(tabs->TabCount(), 5);
  page.show();
  // Lets the pending show and layout events run before the page is grabbed.
  QApplication::processEvents();
  const QImage shot = page.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_GT(vuL->width(), 0);
  EXPECT_GT(master->width(), 0);
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  // Does nothing when the folder is already there, so repeated runs simply overwrite the picture.
  fs::create_directories(out);
  EXPECT_TRUE(shot.save(QString::fromStdString((out / "multisetup-controls.png").string())));
}
