// The preset globals view over a real bank: its controls' value texts and
// typed values, the preset's values read through Get commands, a knob drag
// as one undo step, the pages kept per preset, the key window's coupling,
// and the view in the whole program when the browser selects a preset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "commands/K7ParameterCommands.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "support/ProgramSession.h"
#include "support/TestDirs.h"
#include "tests/views/PresetGlobalsRig.h"
#include "views/presetglobals/CCorvelPresetGlobalsView.h"
#include "support/Screenshots.h"

using namespace CorvelParamId;
namespace fs = std::filesystem;

namespace {
// Drives the preset globals controls at three depths. The first tests build a control alone, or
// with its linked edit, and check ranges, curves and the text each value turns into. The view
// tests go through PresetRig, acting on a control by mouse or by setText and Commit, then
// comparing the control, its edit and the bank, with undo bringing all of them back. The last test
// starts the program and reaches the same view by a click in the tree.
QString EditText(QWidget* w) { return static_cast<CDibLinkedEdit*>(w)->text(); }

}  // namespace

// --- the controls -------------------------------------------------------------------------

TEST(PresetGlobalsControls, ValueTextsOfTheSharedFormats) {
  struct Case {
    QString text, expected;
  };
  // Cord amounts drop a decimal at three digits, so 100 shows as 100.0 but 50 as 50.00. Wet/dry
  // rounds to whole percent, 49.5 giving 50%. For a controller -1 means Off, while 0 is an
  // ordinary amount.
  for (const Case& c : {Case{FormatCordAmount(V::Float(-100.0f)), "-100.0"}, Case{FormatCordAmount(V::Float(50.0f)), "+50.00"},
                        Case{FormatCordAmount(V::Float(99.99f)), "+99.99"}, Case{FormatWetDry(V::Float(49.5f)), "50%"},
                        Case{FormatWetDry(V::Float(-49.5f)), "-50%"}, Case{FormatWetDry(V::Int(7)), "7%"},
                        Case{FormatSignedTenths(V::Float(-6.24f)), "-6.2"}, Case{FormatSignedTenths(V::Float(3.0f)), "+3.0"},
                        Case{FormatControllerAmount(V::Int(-1)), "Off"}, Case{FormatControllerAmount(V::Int(0)), "0"}})
    EXPECT_EQ(c.text, c.expected);
}

// A control with its edit in a parent of their own; the text typed into the edit.
template <class Control, class Edit = CCorvelPresetGlobalsEdit>
struct Typed {
  // Declared first because members initialise in order and both initialisers below take its
  // address. As the Qt parent it also deletes the two widgets, so nothing here does.
  QWidget parent;
  Control* control = new Control(&parent);
  Edit* edit = new Edit(&parent);
  // Both widgets are created before they are linked, and the redraw comes last so that a test can
  // read the edit's text before typing anything.
  Typed() {
    control->Create(&parent, {0, 0}, 1);
    edit->Create(&parent, {40, 0}, 2);
    LinkEdit(edit, control);
    control->Redraw();
  }
  // setText only places the characters. Commit applies them to the control, which may clamp them,
  // and the edit is then rewritten from the result; that is why tests check both the value and the
  // text.
  void Type(const QString& t) {
    edit->setText(t);
    edit->Commit();
  }
};

TEST(PresetGlobalsControls, ControllerAmountsTakeOffInAnyCaseAndClampNumbers) {
  Typed<CCorvelPresetGlobalsControllerKnob> k;
  EXPECT_EQ(k.edit->text(), "Off") << "a new controller has no initial value";
  // The default is not the starting value: 63 is the middle of the range from -1 to 127, whereas
  // the knob starts at Off.
  EXPECT_EQ(k.control->Default(0), V::Int(63));
  struct Case {
    const char* typed;
    int value;
    const char* shown;
  };
  // Every row expects a different value from the row before, so a commit that did nothing would
  // fail instead of passing on the old value. The last number does not fit in 32 bits and must
  // clamp to 127, not wrap.
  for (const Case& c : {Case{"64", 64, "64"}, Case{"OFF", -1, "Off"}, Case{"12", 12, "12"}, Case{"off", -1, "Off"},
                        Case{"200", 127, "127"}, Case{"oFf", -1, "Off"}, Case{"99999999999", 127, "127"}}) {
    k.Type(QString::fromLatin1(c.typed));
    EXPECT_EQ(k.control->Value(0), V::Int(c.value)) << c.typed;
    EXPECT_EQ(k.edit->text(), QString::fromLatin1(c.shown)) << c.typed;
  }
}

TEST(PresetGlobalsControls, TheTempoKnobsBottomNotchIsOff) {
  Typed<CCorvelPresetTempoKnob> k;
  // Off has two forms: the knob rests at 19, one below its lowest tempo of 20, while the preset
  // stores 0.
  EXPECT_EQ(k.control->Value(0), V::Float(19.0f)) << "starts at the off notch";
  EXPECT_EQ(k.edit->text(), "Off");
  struct Case {
    const char* typed;
    float model;
    const char* shown;
  };
  for (const Case& c : {Case{"19.5", 0.0f, "Off"}, Case{"20", 20.0f, "20.00"}, Case{"300", 240.0f, "240.00"},
                        Case{"128.25", 128.25f, "128.25"}, Case{"5", 0.0f, "Off"}}) {
    k.Type(QString::fromLatin1(c.typed));
    // Transform with false turns the knob's position into the preset's value. Typed 19.5 lies
    // below 20 and so becomes 0, and 300 is first held at 240.
    EXPECT_EQ(k.control->Transform(0, k.control->Value(0), false), V::Float(c.model)) << c.typed;
    EXPECT_EQ(k.edit->text(), QString::fromLatin1(c.shown)) << c.typed;
  }
  // The preset's 0 shows at the bottom, anything else as it is.
  k.control->SetModelValue(V::Float(0.0f));
  EXPECT_EQ(k.control->Value(0), V::Float(19.0f));
  k.control->SetModelValue(V::Float(90.0f));
  EXPECT_EQ(k.control->Value(0), V::Float(90.0f));
}

TEST(PresetGlobalsControls, TheRampKnobMovesAlongItsTimeCurve) {
  Typed<CCorvelPresetGlobalsRampKnob> k;
  // SetModelValue takes seconds, but Value gives a position from 0 to 1. 1000 seconds is beyond
  // the end of the curve, so the knob stops at 1.0, which reads 163.60.
  k.control->SetModelValue(V::Float(1000.0f));
  k.control->Redraw();
  EXPECT_EQ(k.control->Value(0), V::Float(1.0f)) << "clamped to the full position";
  EXPECT_EQ(k.edit->text(), "163.60");
  k.control->SetModelValue(V::Float(0.0f));
  EXPECT_NEAR(k.control->Value(0).AsFloat(), 0.0f, 1e-6);
  // Typed seconds land on the curve and read back as the same seconds.
  k.Type("1.5");
  EXPECT_NEAR(k.control->Value(0).AsFloat(), RampPositionOfSeconds(1.5), 1e-5);
  EXPECT_EQ(k.edit->text(), "1.50");
  // The edit takes texts as long as the seconds of the knob's ends.
  k.Type("100.25");
  EXPECT_EQ(k.edit->text(), "100.25");
  EXPECT_NEAR(RampSecondsOfPosition(k.control->Value(0).AsFloat()), 100.25, 1e-3);
  // The curve doubles in time for equal steps of position far from zero.
  const double a = RampSecondsOfPosition(0.8) + 0.07, b = RampSecondsOfPosition(0.9) + 0.07,
               c = RampSecondsOfPosition(1.0) + 0.07;
  // Adding 0.07 to the seconds leaves a plain exponential, in which equal steps of position give
  // equal ratios. Without the offset the ratio from 0.8 to 0.9 would differ from that from 0.9 to
  // 1.0.
  EXPECT_NEAR(b / a, c / b, 1e-9);
  // A position, not seconds: half of the knob's travel.
  EXPECT_EQ(k.control->Default(0), V::Float(0.5f));
}

TEST(PresetGlobalsControls, RangesStepsAndDefaultsOfTheKnobs) {
  // Must outlive the controls below, which are on the stack. Locals are destroyed in reverse
  // order, so each control leaves its parent first; a Qt parent destroyed earlier would try to
  // delete them.
  QWidget parent;
  CCorvelPresetGlobalsVolumeWheel volume(&parent);
  EXPECT_EQ(volume.Minimum(0), V::Float(-96.0f));
  EXPECT_EQ(volume.Maximum(0), V::Float(10.0f));
  EXPECT_EQ(volume.Value(0), V::Float(0.0f));
  // The middle of the range, (-96 + 10) / 2 = -43, and not the 0 the wheel starts at.
  EXPECT_EQ(volume.Default(0), V::Float(-43.0f));
  EXPECT_EQ(volume.PageStep(), 12);
  CCorvelPresetGlobalsTransposeKnob transpose(&parent);
  EXPECT_EQ(transpose.Step(0, 3), V::Int(3));
  EXPECT_EQ(transpose.Maximum(0), V::Int(12));
  CCorvelPresetGlobalsLagKnob lag(&parent);
  EXPECT_EQ(lag.Value(0), V::Float(0.0f));
  EXPECT_EQ(lag.Default(0), V::Float(5.0f));
  EXPECT_NEAR(lag.Step(0, 1).AsFloat(), 0.01f, 1e-6);
  CCorvelPresetPostFxSendKnob send(&parent);
  EXPECT_EQ(send.Value(0), V::Int(0));
  EXPECT_EQ(send.Default(0), V::Int(50));
  CCorvelPresetGlobalsCordKnob cord(&parent);
  EXPECT_EQ(cord.Minimum(0), V::Float(-100.0f));
  EXPECT_EQ(cord.Default(0), V::Float(0.0f));
  QString text;
  transpose.FormatValue(V::Float(-3.7f), text);
  EXPECT_EQ(text, "-3") << "a float transpose is truncated toward zero";
  volume.FormatValue(V::Float(-6.04f), text);
  EXPECT_EQ(text, "-6.0");
  // The sets follow each knob's range and type: a sign only where values can be negative, a point
  // only where they are floats.
  EXPECT_EQ(volume.AllowedCharacters(), "+-0123456789.");
  EXPECT_EQ(transpose.AllowedCharacters(), "+-0123456789");
  EXPECT_EQ(lag.AllowedCharacters(), "0123456789.");
}

// --- the view -----------------------------------------------------------------------------

TEST(PresetGlobalsView, ShowsThePresetsValuesFromTheBank) {
  PresetRig r;
  // The rig leaves its view null if creation fails, and c() dereferences it, so the test has to
  // stop here.
  ASSERT_NE(r.view, nullptr);
  const auto& c = r.c();
  EXPECT_EQ(r.view->Preset(), 0);
  EXPECT_EQ(r.view->size(), QSize(690, 570));
  // The rig's list does not set the volume, so the expected value is read from the bank.
  EXPECT_NEAR(c.volume->Value(0).AsFloat(), r.Bank(0, kPresetVolume).AsFloat(), 1e-3);
  EXPECT_EQ(c.volumeEdit->text(), FormatSignedTenths(r.Bank(0, kPresetVolume)));
  EXPECT_EQ(c.transpose->Value(0), V::Int(5));
  EXPECT_EQ(c.transposeEdit->text(), "+5");
  EXPECT_EQ(c.tuning->CurrentText(), "Just C minor");
  EXPECT_EQ(c.tempoEdit->text(), "120.00");
  EXPECT_NE(c.lockTempo->Value(0).AsInt(), 0);
  EXPECT_NE(c.windowOn->Value(0).AsInt(), 0);
  EXPECT_EQ(c.low->Value(0), V::Int(36));
  EXPECT_EQ(c.lowEdit->text(), FormatNoteName(36));
  EXPECT_EQ(c.highEdit->text(), FormatNoteName(96));
  EXPECT_EQ(EditText(c.lagEdit[0]), "2.50");
  EXPECT_EQ(EditText(c.polyKeyTimerEdit), "1.00");
  // Controller edits start at parameter id 2: the rig wrote 64 to id 2, and the next edit shows id
  // 3.
  EXPECT_EQ(EditText(c.controllerEdit[0]), "64");
  EXPECT_EQ(EditText(c.controllerEdit[1]), FormatControllerAmount(r.Bank(0, 3)));
  // The rig wrote this amount to the third id of the cord range, so a cord's amount is not its
  // first parameter.
  EXPECT_EQ(EditText(c.cordEdit[0]), "+50.00");
  EXPECT_EQ(EditText(c.sendEdit[1]), "30");
  EXPECT_EQ(r.rig.hub->HistorySize(), 0u) << "reading records nothing";
}

TEST(PresetGlobalsView, AKnobDragIsOneEditPresetStepAndUndoRestoresBankAndKnob) {
  PresetRig r;
  auto* knob = r.c().transpose;
  SendMouse(knob, QEvent::MouseButtonPress, QPoint(13, 2));
  QPoint last(13, 2);
  for (double f : {0.6, 0.7, 0.8, 0.9}) {
    last = KnobSweepPoint(f);
    SendMouse(knob, QEvent::MouseMove, last);
  }
  // Released where the last move ended, so the release itself adds no movement.
  SendMouse(knob, QEvent::MouseButtonRelease, last);
  const int dragged = knob->Value(0).AsInt();
  EXPECT_GT(dragged, 5);
  EXPECT_EQ(r.Bank(0, kPresetTranspose), V::Int(dragged));
  EXPECT_EQ(r.c().transposeEdit->text(), FormatSignedInt(V::Int(dragged)));
  // Four moves leave one history entry, so a single undo returns to the 5 from before the press
  // and not to the value of an earlier move.
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kLabelEditPreset);
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(r.Bank(0, kPresetTranspose), V::Int(5));
  EXPECT_EQ(knob->Value(0), V::Int(5));
  EXPECT_EQ(r.c().transposeEdit->text(), "+5");
  EXPECT_EQ(r.Bank(1, kPresetTranspose), V::Int(0)) << "the other preset is untouched";
}

TEST(PresetGlobalsView, TypedAndClickedValuesReachTheBank) {
  PresetRig r;
  const auto& c = r.c();
  c.tempoEdit->setText("19.5");
  c.tempoEdit->Commit();
  EXPECT_EQ(r.Bank(0, kInitialTempo), V::Float(0.0f));
  EXPECT_EQ(c.tempoEdit->text(), "Off");
  c.controllerEdit[0]->setText("oFF");
  c.controllerEdit[0]->Commit();
  EXPECT_EQ(r.Bank(0, 2), V::Int(-1));
  EXPECT_EQ(EditText(c.controllerEdit[0]), "Off");
  SendMouse(c.lockTempo, QEvent::MouseButtonPress, QPoint(5, 5));
  EXPECT_EQ(r.Bank(0, kLockTempo).AsInt(), 0);
  // Two commits and one click, one entry each; the undo below takes back only the click.
  EXPECT_EQ(r.rig.hub->HistorySize(), 3u);
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_NE(r.Bank(0, kLockTempo).AsInt(), 0);
  EXPECT_NE(c.lockTempo->Value(0).AsInt(), 0);
}

TEST(PresetGlobalsView, AnotherPresetShowsItsOwnValuesAndKeepsItsPages) {
  PresetRig r;
  const auto& c = r.c();
  // Cords 9-16 and FX B for preset 0.
  SendMouse(c.cordTabs, QEvent::MouseButtonPress, QPoint(c.cordTabs->width() - 5, 5));
  // Five pixels from the right edge falls on the last tab, whatever the width.
  SendMouse(c.fxTabs, QEvent::MouseButtonPress, QPoint(c.fxTabs->width() - 5, 5));
  EXPECT_EQ(r.view->CordPage(), 1);
  EXPECT_EQ(r.view->EffectPage(), 1);
  // The rig never shows its window, so isVisible would be false for every control. isVisibleTo
  // tells whether the control would appear if the view were shown.
  EXPECT_FALSE(c.cordAmount[0]->isVisibleTo(r.view)) << "cords 1-8 are hidden on the second page";
  EXPECT_TRUE(c.cordAmount[8]->isVisibleTo(r.view));
  EXPECT_EQ(c.cordAmount[8]->pos(), c.cordAmount[0]->pos()) << "both pages share the rows";
  EXPECT_EQ(c.cordNumbers->ShownState(), 1);
  EXPECT_EQ(r.view->TemplateSectionTitle(CCorvelPresetGlobalsView::kSectionCords), "Preset Cords 09 - 09");
  EXPECT_EQ(r.view->TemplateSectionTitle(CCorvelPresetGlobalsView::kSectionEffects), "Effects B");

  r.view->ReleaseNodeView();
  // The same view and controls are bound again, so the reference c stays valid, and whatever was
  // left from preset 0 must be replaced.
  r.view->BindNodeView(PresetUi(r.rig, 1));
  EXPECT_EQ(r.view->Preset(), 1);
  EXPECT_NEAR(c.volume->Value(0).AsFloat(), -12.0f, 1e-3);
  EXPECT_EQ(c.transpose->Value(0), V::Int(0));
  EXPECT_EQ(c.tempoEdit->text(), "Off");
  EXPECT_EQ(EditText(c.cordEdit[0]), "+0.00");
  EXPECT_EQ(r.view->CordPage(), 0);
  EXPECT_TRUE(c.cordAmount[0]->isVisibleTo(r.view));
  EXPECT_EQ(r.view->TemplateSectionTitle(CCorvelPresetGlobalsView::kSectionCords), "Preset Cords 01 - 01");
  // An edit here goes to preset 1 only.
  c.volumeEdit->setText("-3");
  c.volumeEdit->Commit();
  EXPECT_NEAR(r.Bank(1, kPresetVolume).AsFloat(), -3.0f, 1e-3);
  EXPECT_NEAR(r.Bank(0, kPresetVolume).AsFloat(), 0.0f, 1e-3);

  r.view->ReleaseNodeView();
  r.view->BindNodeView(PresetUi(r.rig, 0));
  // The page comes back although preset 1 showed page 0 in between, so it is remembered by preset
  // and not by the view alone.
  EXPECT_EQ(r.view->CordPage(), 1);
  EXPECT_EQ(r.view->EffectPage(), 1);
  EXPECT_EQ(c.fxTabs->Value(), 1);
  EXPECT_FALSE(c.cordAmount[0]->isVisibleTo(r.view));
  EXPECT_EQ(c.transpose->Value(0), V::Int(5));
}

TEST(PresetGlobalsView, TheKeyWindowsEndsKeepToTheirSidesAndFollowTheOnButton) {
  PresetRig r;
  const auto& c = r.c();
  // Each end's limit is the other end's current value, here the bank's 36 and 96.
  EXPECT_EQ(c.low->Maximum(0), V::Int(96));
  EXPECT_EQ(c.high->Minimum(0), V::Int(36));
  EXPECT_TRUE(c.low->isEnabled());
  c.lowEdit->setText("C#-1");
  c.lowEdit->Commit();
  // Octaves count from -2, so C#-1 is (-1 + 2) * 12 + 1 = 13.
  EXPECT_EQ(r.Bank(0, kWindowLow), V::Int(13));
  EXPECT_EQ(c.lowEdit->text(), "C#-1") << "the longest note name fits";
  // A plain number is taken as a note number too.
  c.lowEdit->setText("120");
  c.lowEdit->Commit();
  EXPECT_EQ(r.Bank(0, kWindowLow), V::Int(96)) << "the low end stops at the high one";
  c.highEdit->setText("C1");
  c.highEdit->Commit();
  // C1 is note 36, but the low end now stands at 96, so the high end cannot go below that. Equal
  // ends are allowed.
  EXPECT_EQ(r.Bank(0, kWindowHigh), V::Int(96)) << "and the high end at the low one";
  SendMouse(c.windowOn, QEvent::MouseButtonPress, QPoint(5, 5));
  EXPECT_EQ(r.Bank(0, kWindowEnable).AsInt(), 0);
  for (QWidget* w : {static_cast<QWidget*>(c.low), static_cast<QWidget*>(c.lowEdit), static_cast<QWidget*>(c.high),
                     static_cast<QWidget*>(c.highEdit)})
    EXPECT_FALSE(w->isEnabled());
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_TRUE(c.high->isEnabled()) << "undo re-reads the states too";
}

TEST(PresetGlobalsView, SectionsAndTheScreenshot) {
  PresetRig r;
  ASSERT_EQ(r.view->Sections().size(), 8u);
  // A QRect made from two points includes both corners, so this one is 180 by 136.
  EXPECT_EQ(r.view->Sections()[0]->rect, QRect(QPoint(6, 6), QPoint(185, 141)));
  EXPECT_EQ(r.view->Sections()[6]->titleId, 395);
  // -1 names no section and gives the title of the whole template.
  EXPECT_EQ(r.view->TemplateSectionTitle(-1), "Preset");
  EXPECT_EQ(r.view->TemplateSectionTitle(CCorvelPresetGlobalsView::kSectionModulators), "Preset Modulators");
  r.view->SelectSection(3);
  EXPECT_EQ(r.c().heading[3]->ShownState(), 1);
  EXPECT_EQ(r.c().heading[0]->ShownState(), 0);
  const QImage shot = r.view->grab().toImage();
  // A grabbed image is measured in device pixels, so this size holds at a pixel ratio of 1.
  EXPECT_EQ(shot.size(), QSize(690, 570));
  EXPECT_TRUE(shot.save(QString::fromStdString((ScreenshotDir() / "preset-globals-view.png").string())));
}

// --- in the program -------------------------------------------------------------------------

TEST(PresetGlobalsInTheProgram, ClickingAPresetInTheTreeShowsItsGlobals) {
  ProgramSession program("tarrow-views-test-no-server");
  ASSERT_TRUE(program.Start());
  ASSERT_NE(program.Folder(kNodeMemoryPresets), nullptr);
  ASSERT_TRUE(program.Click(program.Preset(0))) << "the presets folder lists the bank's preset";

  auto* ui = dynamic_cast<CMemoryPresetUiBridge*>(program.CurrentUi());
  ASSERT_NE(ui, nullptr) << "the frame shows the preset";
  auto* view = program.Shown<CCorvelPresetGlobalsView>();
  ASSERT_NE(view, nullptr) << "the right-hand pane is the preset's globals";
  EXPECT_EQ(view->BoundUi(), ui);
  EXPECT_EQ(view->Preset(), ui->Object()->Number());
  EXPECT_TRUE(view->isVisible());
  auto* preset = static_cast<CCorvelPreset*>(ui->Hub()->DataManager()->GetBank()->presets->GetAt(
      static_cast<uint16_t>(view->Preset())));
  ASSERT_NE(preset, nullptr);
  CorvelValue volume;
  // The last argument 0 reads the parameter into volume; SetBankValues passes 1 to write.
  CorvelPresetParamById(*preset, kPresetVolume, volume, 0);
  EXPECT_EQ(view->Ctl().volumeEdit->text(), FormatSignedTenths(volume));
  EXPECT_TRUE(program.Screenshot("main-frame-preset-globals.png"));
  EXPECT_TRUE(program.Close());
}
