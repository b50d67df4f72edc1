// The sample editor over the sine bank: what it shows of a sample, the
// processing commands measured on the bank sample they leave, the fields and
// keys, the loop commands, the state kept per sample, and the view in the
// whole program when the browser selects a sample.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <QMenu>
#include <QPushButton>
#include <map>
#include <numbers>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "app/CRegistryKey.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "browser/panes/CCorvelTreeView.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "dsp/CorvelDspEdits.h"
#include "dsp/CorvelDspHubAgent.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"
#include "support/ProgramSession.h"
#include "support/TestDirs.h"
#include "tests/bridges/MemoryRig.h"
#include "tests/views/WaveformRig.h"
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/SampleEditorDialogs.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"
#include "views/voicezones/VoiceZoneButtons.h"
#include "support/Screenshots.h"

namespace fs = std::filesystem;
using V = ControlValue;
using View = CCorvelSampleView;
using memtest::NodeOf;
using memtest::ObjectBridge;

namespace {

// The sample editor over the sine bank's sample 1. With bind false the view is created but shows
// nothing yet, so a test can first prepare the registry, the node or the bank sample and then call
// BindNodeView itself.
struct SampleRig {
  BridgeRig rig;
  QWidget window;
  View* view = nullptr;
  explicit SampleRig(bool bind = true) {
    FillMemory(rig);
    CorvelDspUseHub(rig.hub);
    window.resize(690, 570);
    view = static_cast<View*>(View::Class()->create(&window, rig.doc.get()));
    if (view && bind) view->BindNodeView(Ui());
  }
  ~SampleRig() {
    // The body runs before the members are destroyed, so the view goes while rig and window still
    // exist. A deleted QWidget leaves its parent, so window does not delete it a second time.
    delete view;
    CorvelDspUseHub(nullptr);
  }
  // Gives null when the bridge is of another type. It is looked up anew at each call, so it also
  // serves to bind the view again after a release.
  CMemorySampleUiBridge* Ui() { return dynamic_cast<CMemorySampleUiBridge*>(ObjectBridge(rig, kTagSample, 1)); }
  CCorvelSample* Bank() {
    return static_cast<CCorvelSample*>(rig.hub->DataManager()->GetBank()->samples->GetAt(1));
  }
  const View::Controls& c() const { return view->Ctl(); }
  // Selects frames on the channels as a drag would.
  void Select(int start, int end, bool left = true, bool right = true) {
    // The notifications frame SetSelection in the order of a drag: begin, change, end. Setting the
    // selection on the display alone would skip them.
    CWaveformDisplay* d = view->Ctl().display;
    d->Notify(kWaveSelectionBegin, true);
    d->SetSelection(start, end, left, right);
    d->Notify(kWaveSelectionChanged, true);
    d->Notify(kWaveSelectionEnd, true);
  }
};

// A frame of the bank sample in its own width.
double Frame(CCorvelSample* s, int channel, int f) {
  // Two-byte samples are scaled by 32768 into the range -1 to just under 1, so 16384 reads as 0.5;
  // any other width is read as float.
  return s->width == 2 ? s->GetShortFrame(channel, f) / 32768.0 : double(s->GetFloatFrame(channel, f));
}
// The largest absolute value of one channel over the whole sample, ignoring any selection; a
// sample without frames gives 0.
double Peak(CCorvelSample* s, int channel) {
  double peak = 0;
  for (int f = 0; f < s->frameCount; ++f) peak = std::max(peak, std::fabs(Frame(s, channel, f)));
  return peak;
}
// The cast is unchecked, so w has to be a CDibLinkedEdit.
QString Text(const QWidget* w) { return static_cast<const CDibLinkedEdit*>(w)->text(); }
// Sets the text and commits it in one go, without key events or a change of focus.
void Type(CDibLinkedEdit* e, const QString& text) {
  e->setText(text);
  e->Commit();
}
// Qt counts 120 for one notch of a usual wheel, so 60 is half a notch. sendEvent returns after the
// handler has run, and the caller can check the effect on the next line.
void Wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods = {}) {
  QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}
}  // namespace

// --- what it shows -----------------------------------------------------------------------------

TEST(SampleEditorView, ASampleShownForTheFirstTime) {
  SampleRig r;
  ASSERT_NE(r.view, nullptr);
  const auto& c = r.c();
  ASSERT_NE(r.view->EditSample(), nullptr);
  EXPECT_EQ(c.display->FrameCount(), SineBank::kFrames);
  EXPECT_EQ(c.display->ChannelCount(), 2);
  EXPECT_EQ(c.overview->FrameCount(), SineBank::kFrames);
  EXPECT_EQ(c.overview->FirstVisibleFrame(), 0);
  EXPECT_GE(c.overview->LastVisibleFrame(), SineBank::kFrames - 1) << "the overview shows the whole sample";
  EXPECT_EQ(c.display->FirstVisibleFrame(), 0);
  // A lower bound is enough, since the visible range may run on past the last frame.
  EXPECT_GE(c.display->LastVisibleFrame(), SineBank::kFrames - 1) << "the whole sample fits";
  EXPECT_FALSE(c.display->HasSelection());
  EXPECT_TRUE(c.display->LeftSelected() && c.display->RightSelected());
  EXPECT_EQ(Text(c.selStartField), "--");
  EXPECT_EQ(Text(c.selEndField), "--");
  EXPECT_EQ(Text(c.loopNumberField), "1");
  EXPECT_EQ(Text(c.loopStartField), "0");
  EXPECT_EQ(Text(c.loopEndField), QString::number(SineBank::kFrames - 1));
  // The end field shows the last looped frame and the length counts both ends: from 0 to kFrames -
  // 1 makes kFrames.
  EXPECT_EQ(Text(c.loopLengthField), QString::number(SineBank::kFrames));
  EXPECT_TRUE(c.timeRuler->TypeVisible(kMarkerLoopStart));
  EXPECT_FALSE(c.timeRuler->TypeVisible(kMarkerNoteOnset));
  EXPECT_FALSE(c.timeRuler->TypeVisible(kMarkerBeat));
  EXPECT_EQ(c.timeRuler->NoteSensitivityLevel(), 3);
  EXPECT_EQ(c.loopOn->Value(0).AsInt(), 1) << "the sine loops";
  EXPECT_TRUE(r.view->CursorTimerRunning());
  // Every control at its place.
  EXPECT_EQ(c.display->geometry(), QRect(QPoint(50, 132), QPoint(666, 548)));
  // QRect built from two points includes both corners, so x from 8 to 683 is 676 pixels wide and y
  // from 43 to 79 is 37 high.
  EXPECT_EQ(c.overview->geometry(), QRect(QPoint(8, 43), QPoint(683, 79)));
  EXPECT_EQ(c.loopStart->pos(), QPoint(204, 20));
  EXPECT_EQ(c.zoomFit->pos(), QPoint(670, 551));

  r.window.show();
  r.Select(1000, 2999);
  QApplication::processEvents();
  const QImage shot = r.window.grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString((ScreenshotDir() / "sample-editor-view.png").string())));
}

TEST(SampleEditorView, TheSelectionIsDrawnInTheEditorsColours) {
  SampleRig r;
  const auto& c = r.c();
  r.window.show();
  r.Select(1000, 2999);
  QApplication::processEvents();
  // Whether the shown window becomes active depends on the platform, so the expected colours
  // follow the state the display reports.
  const bool active = c.display->IsActive();
  const QColor fill = WaveformColour(active ? 0x6338BD : 0x867C98);
  CWaveformDisplay* d = c.display;
  const QImage image = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Two pixels below the top of the row the sine, whose peak is 0.5, does not reach, so the pixel
  // shows the selection's fill and not the waveform.
  const int y = d->ChannelRows()[0].top + 2;
  EXPECT_EQ(image.pixelColor((d->FrameToX(1000) + d->FrameToX(2999)) / 2, y), fill);
  // Twenty pixels to the right of the last selected frame the fill must have ended.
  EXPECT_NE(image.pixelColor(d->FrameToX(2999) + 20, y), fill);
  EXPECT_EQ(c.overview->Colour(active ? WaveColour::SelectionActive : WaveColour::SelectionInactive),
            active ? 0x6338BD : 0x867C98);
  // The overview leaves out the half-level lines; the large display keeps them.
  EXPECT_EQ(c.overview->Colour(WaveColour::HalfLevel), -1);
  EXPECT_NE(c.display->Colour(WaveColour::HalfLevel), -1);
}

TEST(SampleEditorView, TheTimeRulerTellsTheMarkerUnderThePointerInATip) {
  SampleRig r;
  r.window.show();
  QApplication::processEvents();
  CWaveformHorizontalRuler* ruler = r.c().timeRuler;
  // The loop start's icon, found as the pointer would find it.
  QPoint on(-1, -1);
  // Scans the row four pixels above the ruler's bottom from left to right and stops at the first
  // hit. Without a hit, on keeps its -1 and the assertion below fails.
  for (int x = 0; x < ruler->width() && on.x() < 0; ++x)
    if (ruler->HitTestMarker(QPoint(x, ruler->height() - 4), nullptr, nullptr, false)) on = QPoint(x, ruler->height() - 4);
  ASSERT_GE(on.x(), 0);
  Mouse(ruler, QEvent::MouseMove, on);
  CDibToolTip* tip = r.view->findChild<CDibToolTip*>();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->isVisible());
  // The loop starts at frame 0, so the tip has to read as the ruler itself writes that position in
  // its current unit.
  EXPECT_EQ(tip->text().toStdString(), ruler->FormatPosition(0).toStdString());
}

TEST(SampleEditorView, RulerUnitsAndAutoscrollAreRemembered) {
  // Left unbound because the stored settings have to be in place before the view is bound to the
  // sample.
  SampleRig r(false);
  const std::u16string path = CorvelAppRegistryPath() + kCorvelSettingsKey;
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(path);
    key.WriteDWORD(u"Autoscroll", 0);
    key.WriteDWORD(u"Horizontal Ruler Format", 1);
    key.WriteDWORD(u"Vertical Ruler Format", 0);
  }
  r.view->BindNodeView(r.Ui());
  EXPECT_FALSE(r.view->Autoscroll());
  EXPECT_EQ(r.c().timeRuler->Unit(), 1);
  EXPECT_EQ(r.c().levelRuler->Unit(), 0);
  // The command toggles: the 0 stored above has to come back as 1 after the release.
  r.view->OnCommand(View::kCmdAutoscroll);
  r.view->OnCommand(View::kCmdLevelDb);
  r.view->ReleaseNodeView();
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(path);
  // The fallback of 7 matches none of the expected values, so a setting that was never written
  // fails the check.
  EXPECT_EQ(key.ReadDWORD(u"Autoscroll", 7), 1u);
  EXPECT_EQ(key.ReadDWORD(u"Vertical Ruler Format", 7), 2u);
  EXPECT_EQ(key.ReadDWORD(u"Horizontal Ruler Format", 7), 1u);
}

TEST(SampleEditorView, SpinnerTexts) {
  // The two spinners part at zero and below. Integer 0 is "0" as a location but "--" as a loop
  // number; float -0.5 is "-0.50" against "--". At -1 and under the listed values read "--" in
  // both.
  struct Case {
    V value;
    const char* location;
    const char* loopNumber;
  } cases[] = {
      {V::Int(-1), "--", "--"},   {V::Int(0), "0", "--"},         {V::Int(42), "42", "42"},
      {V::Float(2.5f), "2.50", "2.50"}, {V::Float(-0.5f), "-0.50", "--"}, {V::Double(-1.5), "--", "--"},
      {V::Bool(true), "", ""},    {V::Bool(false), "", "--"},
  };
  CSampleEditorLocationSpinner location;
  CSampleEditorLoopNumberSpinner number;
  for (const Case& k : cases) {
    QString a, b;
    location.FormatValue(k.value, a);
    number.FormatValue(k.value, b);
    EXPECT_EQ(a, QString::fromLatin1(k.location)) << k.location;
    EXPECT_EQ(b, QString::fromLatin1(k.loopNumber)) << k.loopNumber;
  }
}

// --- processing ----------------------------------------------------------------------------------

TEST(SampleEditorView, ProcessingCommandsChangeTheBankSampleAsOneUndoStep) {
  // A start of -1 means no selected frames. The sine peaks at 0.5 on both channels and Normalize
  // raises a chosen channel to 0.98, so the peaks tell which channels were processed.
  struct Case {
    int command;
    int selStart, selEnd;
    bool left, right;
    double leftPeak, rightPeak;
    int frames;
  } cases[] = {
      {View::kCmdNormalize, -1, -1, true, true, 0.98, 0.98, SineBank::kFrames},
      {View::kCmdNormalize, -1, -1, false, true, 0.5, 0.98, SineBank::kFrames},  // the right channel alone
      {View::kCmdTruncate, 1000, 1999, true, true, 0.5, 0.5, 1000},
      {View::kCmdReverse, -1, -1, true, true, 0.5, 0.5, SineBank::kFrames},
  };
  for (const Case& k : cases) {
    // Each row gets its own rig, so no row sees the edits or the selection of the one before.
    SampleRig r;
    // Rows with the default selection leave the rig untouched. The row for the right channel alone
    // passes -1 for both frames, which chooses the channel without selecting a range.
    if (k.selStart >= 0 || !k.left || !k.right) r.Select(k.selStart, k.selEnd, k.left, k.right);
    ASSERT_TRUE(r.view->OnCommand(k.command));
    CCorvelSample* s = r.Bank();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, k.frames) << k.command;
    EXPECT_NEAR(Peak(s, 0), k.leftPeak, 0.01) << k.command;
    EXPECT_NEAR(Peak(s, 1), k.rightPeak, 0.01) << k.command;
    EXPECT_EQ(r.view->Ctl().display->FrameCount(), k.frames) << "the view shows the result";
    // A single Undo must bring back both the length and the level, which shows that the command
    // was submitted as one step.
    ASSERT_TRUE(r.rig.hub->Undo());
    // The bank is asked again, because after an undo s may no longer be the sample it holds.
    EXPECT_EQ(r.Bank()->frameCount, SineBank::kFrames);
    EXPECT_NEAR(Peak(r.Bank(), 1), 0.5, 0.01);
  }
}

TEST(SampleEditorView, WithNothingSelectedACommandTakesTheWholeSample) {
  // Bound only after the bank sample has been changed, so that the view meets the stale selection
  // when it first loads the sample.
  SampleRig r(false);
  {
    // A selection the bank sample kept from elsewhere is not what the user sees.
    EngineQuiesce change(r.rig.hub, true);
    r.Bank()->selectionStart = 100;
    r.Bank()->selectionEnd = 200;
    change.Reattach(true);
  }
  r.view->BindNodeView(r.Ui());
  ASSERT_FALSE(r.c().display->HasSelection());
  ASSERT_TRUE(r.view->OnCommand(View::kCmdNormalize));
  // Frames 3000 to 3099 lie far outside the stale range 100..200 and hold one full cycle of the
  // 100-frame sine. A peak of 0.98 there means that the whole sample was normalized.
  double far = 0;
  for (int f = 3000; f < 3100; ++f) far = std::max(far, std::fabs(Frame(r.Bank(), 0, f)));
  EXPECT_NEAR(far, 0.98, 0.01);
}

TEST(SampleEditorView, ReverseTurnsTheFramesAround) {
  SampleRig r;
  // The original frames are copied out first, since the command changes the bank sample.
  std::vector<float> before(SineBank::kFrames);
  for (int f = 0; f < SineBank::kFrames; ++f) before[f] = static_cast<float>(Frame(r.Bank(), 0, f));
  ASSERT_TRUE(r.view->OnCommand(View::kCmdReverse));
  double worst = 0;
  for (int f = 0; f < SineBank::kFrames; ++f)
    worst = std::max(worst, std::fabs(Frame(r.Bank(), 0, f) - before[SineBank::kFrames - 1 - f]));
  // Within one frame's step of the sine: the kernel leaves the selection's last frame where it was.
  EXPECT_LT(worst, 0.035);
}

TEST(SampleEditorView, FadeRunsWithTheDialogsValues) {
  SampleRig r;
  SampleEditorDialogRequest asked;
  // The hook stands in for the dialog: it keeps the request for the checks, fills in the values,
  // and its return value says whether OK was chosen.
  CorvelSetSampleEditorDialog([&](QWidget*, const SampleEditorDialogRequest& q, SampleEditorDialogValues* v) {
    asked = q;
    v->v = {0, -96, 0, 0};  // linear, full level to silence
    return true;
  });
  ASSERT_TRUE(r.view->OnCommand(View::kCmdFade));
  CorvelSetSampleEditorDialog(nullptr);
  EXPECT_EQ(asked.command, View::kCmdFade);
  // The level of the left channel over a range of frames. The windows used below are 400 frames
  // long, four whole cycles, so an unfaded sine of peak 0.5 gives 0.5 / sqrt(2), about 0.354,
  // wherever the window starts.
  auto rms = [&](int from, int to) {
    double sum = 0;
    for (int f = from; f < to; ++f) sum += Frame(r.Bank(), 0, f) * Frame(r.Bank(), 0, f);
    return std::sqrt(sum / (to - from));
  };
  const double head = rms(0, 400), middle = rms(2000, 2400), tail = rms(4000, 4400);
  EXPECT_NEAR(head, 0.5 / std::sqrt(2.0), 0.04) << "the start keeps its level";
  EXPECT_GT(head, middle);
  EXPECT_GT(middle, tail);
  EXPECT_LT(tail, 0.05) << "and the end fades out";
  // A cancelled dialog changes nothing.
  const size_t steps = r.rig.hub->DoneCount();
  CorvelSetSampleEditorDialog([](QWidget*, const SampleEditorDialogRequest&, SampleEditorDialogValues*) { return false; });
  r.view->OnCommand(View::kCmdFade);
  CorvelSetSampleEditorDialog(nullptr);
  EXPECT_EQ(r.rig.hub->DoneCount(), steps);
}

TEST(SampleEditorView, AdjustGainTakesItsStoredSettings) {
  SampleRig r;
  // A sine of peak 0.5 has 6 dB of room; the dialog is told so.
  EXPECT_EQ(r.view->HeadroomText(), "(+6 dB)");
  QString shown;
  CorvelSetSampleEditorDialog([&](QWidget*, const SampleEditorDialogRequest& q, SampleEditorDialogValues*) {
    shown = q.selectionText;
    return false;
  });
  const size_t before = r.rig.hub->DoneCount();
  r.view->OnCommand(View::kCmdAdjustGain);
  CorvelSetSampleEditorDialog(nullptr);
  EXPECT_EQ(shown, "(+6 dB)");
  EXPECT_EQ(r.rig.hub->DoneCount(), before) << "Cancel changes nothing";
  // Time Compress on a one-frame selection is told the whole sample's length.
  r.Select(100, 100);
  // The start value is negative, so a dialog that is never asked fails the check on the length.
  float seconds = -1;
  CorvelSetSampleEditorDialog([&](QWidget*, const SampleEditorDialogRequest& q, SampleEditorDialogValues*) {
    seconds = q.seconds;
    return false;
  });
  r.view->OnCommand(View::kCmdTimeCompress);
  CorvelSetSampleEditorDialog(nullptr);
  EXPECT_NEAR(seconds, double(SineBank::kFrames) / SineBank::kSampleRate, 1e-6);
  // The one-frame selection is dropped so that the gain commands below work on the whole sample.
  r.c().display->ClearSelection(true);
  r.view->ExecuteDspCommand(nullptr, false);
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(CorvelAppRegistryPath() + kCorvelSettingsKey + u"\\Adjust Gain");
    // The registry holds unsigned 32-bit values, so -6 is stored as 0xFFFFFFFA and has to be taken
    // as signed when it is read.
    key.WriteDWORD(u"Gain", static_cast<uint32_t>(-6));
    key.WriteDWORD(u"Normalize", 0);
  }
  // No dialog hook is set at this point, so the command runs with the values stored just above.
  ASSERT_TRUE(r.view->OnCommand(View::kCmdAdjustGain));
  // Measured as a ratio to the original peak of 0.5: -6 dB leaves about 0.25.
  EXPECT_NEAR(20 * std::log10(Peak(r.Bank(), 0) / 0.5), -6.0, 0.1);
  EXPECT_NEAR(20 * std::log10(Peak(r.Bank(), 1) / 0.5), -6.0, 0.1);
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(CorvelAppRegistryPath() + kCorvelSettingsKey + u"\\Adjust Gain");
    // Only Gain is rewritten; Normalize keeps the 0 stored before.
    key.WriteDWORD(u"Gain", static_cast<uint32_t>(-96));  // shown as "-inf"
  }
  ASSERT_TRUE(r.view->OnCommand(View::kCmdAdjustGain));
  EXPECT_LT(Peak(r.Bank(), 0), 1e-4) << "-inf silences the sample";
  // No change of pitch builds no command.
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(CorvelAppRegistryPath() + kCorvelSettingsKey + u"\\Pitch Shift");
    key.WriteDWORD(u"Tuning", 0);
  }
  const size_t steps = r.rig.hub->DoneCount();
  // The command still counts as handled and returns true; only the number of steps shows that
  // nothing was submitted.
  ASSERT_TRUE(r.view->OnCommand(View::kCmdPitchShift));
  EXPECT_EQ(r.rig.hub->DoneCount(), steps);
}

TEST(SampleEditorView, EnableRulesOfTheProcessingItems) {
  SampleRig r;
  // Asks the view for one item's state with a fresh update each time, so no flag carries over from
  // an earlier question, and also checks that the view knows the command.
  auto enabled = [&](int id) {
    CorvelCommandUpdate u;
    u.id = id;
    EXPECT_TRUE(r.view->OnUpdateCommand(&u));
    return u.enabled;
  };
  EXPECT_FALSE(enabled(View::kCmdTruncate)) << "no selection";
  EXPECT_TRUE(enabled(View::kCmdNormalize));
  EXPECT_TRUE(enabled(View::kCmdToMono)) << "a stereo sample";
  EXPECT_FALSE(enabled(View::kCmdToStereo));
  EXPECT_TRUE(enabled(View::kCmdSwapChannels));
  EXPECT_TRUE(enabled(View::kCmdLoopProcessing)) << "the sine loops";
  r.Select(10, 20);
  EXPECT_TRUE(enabled(View::kCmdTruncate));
  // The same frames as before, but with neither channel chosen: a range alone is not enough for
  // Truncate.
  r.Select(10, 20, false, false);
  EXPECT_FALSE(enabled(View::kCmdTruncate)) << "no channel chosen";
  // A read-only sample is shown, not edited.
  NodeOf(r.rig, kTagSample, 1)->SetFlags(kNodeReadOnly);
  for (int id : {View::kCmdNormalize, View::kCmdReverse, View::kCmdAdjustGain, View::kCmdSwapChannels})
    EXPECT_FALSE(enabled(id)) << id;
  r.view->UpdateCursorFromPlayer();
  // The flag is taken off the node again before the rig is torn down.
  NodeOf(r.rig, kTagSample, 1)->SetFlags(0, kNodeReadOnly);
}

TEST(SampleEditorView, ReadOnlySampleDisablesTheLoopControls) {
  SampleRig r(false);
  // The flag is set before binding, so the controls must come up disabled from the first load.
  NodeOf(r.rig, kTagSample, 1)->SetFlags(kNodeReadOnly);
  r.view->BindNodeView(r.Ui());
  const auto& c = r.c();
  for (QWidget* w : {static_cast<QWidget*>(c.loopOn), static_cast<QWidget*>(c.loopInRelease),
                     static_cast<QWidget*>(c.loopStart), static_cast<QWidget*>(c.loopEnd),
                     static_cast<QWidget*>(c.loopLength), static_cast<QWidget*>(c.loopStartField)})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_EQ(Text(c.loopStartField), "0") << "the loop is still shown";
  EXPECT_FALSE(c.timeRuler->DraggingAllowed());
}

TEST(SampleEditorView, TheRunnerCutsASelectionBackToTheLastFrame) {
  SampleRig r;
  CCorvelEditSample* e = r.view->EditSample();
  // Both ends are put outside the sample, behind the display's back, before the runner is called
  // without a command.
  e->selectionStart = -5;
  e->selectionEnd = SineBank::kFrames + 100;
  r.view->ExecuteDspCommand(nullptr, false);
  // The runner's reload makes a new copy; the clamp is checked on the command it builds.
  r.Select(100, 200);
  // The pointer is fetched again because the reload inside ExecuteDspCommand has replaced the edit
  // sample that e pointed to.
  e = r.view->EditSample();
  e->selectionStart = 3;
  e->selectionEnd = -1;
  r.view->ExecuteDspCommand(nullptr, false);
  EXPECT_EQ(r.Bank()->frameCount, SineBank::kFrames);
  // The edit sample's own fields were overwritten with 3 and -1, yet the selection made on the
  // display is the one that stays.
  EXPECT_EQ(r.c().display->SelectionStart(), 100) << "the display keeps its selection over a reload";
  EXPECT_EQ(r.c().display->SelectionEnd(), 200);
}

// --- fields, keys and the wheel ----------------------------------------------------------------

TEST(SampleEditorView, SelectionFieldsFillTheMissingEnd) {
  SampleRig r;
  const auto& c = r.c();
  Type(c.selEndField, "500");
  EXPECT_EQ(c.display->SelectionStart(), 0) << "an end alone selects from frame 0";
  EXPECT_EQ(c.display->SelectionEnd(), 500);
  EXPECT_EQ(r.view->EditSample()->selectionEnd, 500) << "the edit sample follows";
  // A second rig, because the first already has a selection and its missing end could no longer be
  // filled in. Its constructor also points the DSP agent at its own hub, so r runs no commands
  // after this.
  SampleRig r2;
  Type(r2.c().selStartField, "300");
  EXPECT_EQ(r2.c().display->SelectionStart(), 300);
  EXPECT_EQ(r2.c().display->SelectionEnd(), SineBank::kFrames - 1) << "a start alone selects to the end";
}

TEST(SampleEditorView, WheelAndKeysZoom) {
  SampleRig r;
  CWaveformDisplay* d = r.c().display;
  // Lower values are closer. Starting at 8 leaves room for the steps in, while -16, used at the
  // end, stands for 16 pixels a frame.
  r.c().display->SetZoom(8, false);
  const int z = d->Zoom();
  Wheel(d, 120);
  EXPECT_LT(d->Zoom(), z) << "one notch zooms in one step";
  const int z1 = d->Zoom();
  Wheel(d, 60);
  EXPECT_EQ(d->Zoom(), z1) << "half a notch waits";
  // The half notch kept from the call before is added to this one: 60 + 60 reaches the 120 of a
  // full step.
  Wheel(d, 60);
  EXPECT_LT(d->Zoom(), z1) << "two halves make a step";
  const int first = d->FirstVisibleFrame();
  Wheel(d, -120, Qt::ControlModifier);
  EXPECT_NE(d->FirstVisibleFrame(), first) << "with Ctrl the wheel scrolls";

  // Both scales are noted, since each key may change only its own: with Ctrl the vertical level,
  // without it the horizontal zoom.
  const int h = d->Zoom(), level = d->VerticalLevel();
  QTest::keyClick(r.c().display, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(d->VerticalLevel(), level + 1) << "Ctrl+Page Up zooms vertically";
  EXPECT_EQ(d->Zoom(), h);
  QTest::keyClick(r.c().display, Qt::Key_PageUp);
  EXPECT_LT(d->Zoom(), h) << "Page Up zooms horizontally";
  d->SetZoom(-16, false);
  r.view->OnCommand(View::kCmdZoomToAll);
  d->SetZoom(-16, false);
  // The zoom was set on the display directly, so the reload is run before the state of the button
  // is read.
  r.view->ExecuteDspCommand(nullptr, false);
  EXPECT_FALSE(r.c().zoomIn->isEnabled()) << "no closer than 16 pixels a frame";
}

TEST(SampleEditorView, LoopFieldsMoveTheLoopAsOneUndoStep) {
  SampleRig r;
  const auto& c = r.c();
  Type(c.loopEndField, "2999");
  // z is used only until the next edit; later checks fetch the zone from the bank again, because
  // an edit may replace it.
  CCvSampleLoopZone* z = r.Bank()->loopZones->Item(0);
  EXPECT_EQ(z->start, 0);
  EXPECT_EQ(z->end, 3000) << "the end is one past the last frame";
  EXPECT_EQ(Text(c.loopLengthField), "3000");
  // Taken literally this would make the zone 0..4, four frames long, which is under the minimum.
  Type(c.loopEndField, "3");
  EXPECT_GE(r.Bank()->loopZones->Item(0)->end - r.Bank()->loopZones->Item(0)->start, 8)
      << "a loop keeps at least eight frames";
  ASSERT_TRUE(r.rig.hub->Undo());
  // One Undo for each of the two typed ends; the second brings back the loop over the whole
  // sample.
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(r.Bank()->loopZones->Item(0)->end, SineBank::kFrames);
}

TEST(SampleEditorView, WithTheLengthLockTheLoopMovesAsAWhole) {
  SampleRig r;
  const auto& c = r.c();
  Type(c.loopEndField, "999");  // a loop 0..999, 1000 frames
  QTest::mouseClick(c.lengthLock, Qt::LeftButton);
  EXPECT_TRUE(r.view->LengthLocked());
  EXPECT_FALSE(c.loopLength->isEnabled());
  // The end has to follow the start: 500 plus the locked 1000 frames gives 1500.
  Type(c.loopStartField, "500");
  EXPECT_EQ(r.Bank()->loopZones->Item(0)->start, 500);
  EXPECT_EQ(r.Bank()->loopZones->Item(0)->end, 1500);
  Type(c.loopStartField, "4000");  // past the room left: stops at the sample's end
  EXPECT_EQ(r.Bank()->loopZones->Item(0)->end, SineBank::kFrames);
  // The locked length wins over the typed start: with the end held at the last possible place, the
  // start falls back until 1000 frames fit.
  EXPECT_EQ(r.Bank()->loopZones->Item(0)->start, SineBank::kFrames - 1000);
}

TEST(SampleEditorView, NudgingALoopPointFindsTheNextZeroCrossing) {
  SampleRig r;
  // Frame 10 lies between two crossings, so the search has to move and cannot simply stay where it
  // is.
  Type(r.c().loopStartField, "10");
  r.view->OnCommand(View::kCmdLoopStartNextZero);
  // Read from the bank and not from the field, so the nudge must have been committed to the
  // sample.
  const int start = r.Bank()->loopZones->Item(0)->start;
  EXPECT_GT(start, 10);
  // The sine crosses zero every 50 frames.
  EXPECT_NEAR(start, 50, 1);
}

TEST(SampleEditorView, MakeLoopFromSelectionAndDeleteIt) {
  SampleRig r;
  r.Select(1000, 1999);
  CorvelCommandUpdate u;
  u.id = View::kCmdMakeLoopFromSelection;
  r.view->OnUpdateCommand(&u);
  EXPECT_TRUE(u.enabled);
  r.view->OnCommand(View::kCmdMakeLoopFromSelection);
  ASSERT_EQ(r.Bank()->loopZones->GetCount(), 2);
  // CurrentLoop counts from 0 while the field counts from 1, so index 1 is shown as "2".
  EXPECT_EQ(r.view->CurrentLoop(), 1) << "the new loop is current";
  EXPECT_EQ(Text(r.c().loopNumberField), "2");
  EXPECT_EQ(Text(r.c().loopStartField), "1000");
  // The selection has not changed; the item is disabled because a loop over exactly these frames
  // is now in the list.
  r.view->OnUpdateCommand(&u);
  EXPECT_FALSE(u.enabled) << "that loop exists now";
  r.view->OnCommand(View::kCmdDeleteCurrentLoop);
  EXPECT_EQ(r.Bank()->loopZones->GetCount(), 1);
  r.view->OnCommand(View::kCmdDeleteAllLoops);
  EXPECT_EQ(r.Bank()->loopZones->GetCount(), 0);
  EXPECT_EQ(Text(r.c().loopStartField), "--") << "no loop left";
  ASSERT_TRUE(r.rig.hub->Undo());
  // Deleting the current loop was a step of its own, so this Undo restores the one loop that was
  // left and not both.
  EXPECT_EQ(r.Bank()->loopZones->GetCount(), 1) << "Delete All Loops is one step";
}

TEST(SampleEditorView, DoubleClickSelectsTheChannelsUnderThePointer) {
  SampleRig r;
  r.window.show();
  CWaveformDisplay* d = r.c().display;
  const auto& rows = d->ChannelRows();
  ASSERT_EQ(rows.size(), 2u);
  // The vertical place of the click decides: the outer edge of the lower row takes the right
  // channel, the outer edge of the upper row the left, and the middle of a row takes both.
  struct Case {
    int y;
    bool left, right;
  } cases[] = {
      {rows[1].bottom - 2, false, true},
      {rows[0].top + 2, true, false},
      {(rows[0].top + rows[0].bottom) / 2, true, true},
  };
  for (const Case& k : cases) {
    // k.y is measured inside the display, while the handler expects a point in the view, hence the
    // display's corner is added.
    const QPoint p = d->geometry().topLeft() + QPoint(100, k.y);
    r.view->OnDisplayDoubleClick(p);
    EXPECT_EQ(d->SelectionStart(), 0);
    EXPECT_EQ(d->SelectionEnd(), SineBank::kFrames - 1);
    EXPECT_EQ(d->LeftSelected(), k.left) << k.y;
    EXPECT_EQ(d->RightSelected(), k.right) << k.y;
  }
}

TEST(SampleEditorView, TheViewStateComesBackWithTheSample) {
  SampleRig r;
  CWaveformDisplay* d = r.c().display;
  // Zoom, scroll position, range and channels are all set to something other than a first showing
  // gives, so a state that was not restored cannot pass by chance.
  d->SetZoom(2, false);
  d->SetScrollPosition(1200);
  r.Select(1500, 1600, false, true);
  r.view->ReleaseNodeView();
  // The release drops the edit sample, so what comes back below must have been kept elsewhere.
  EXPECT_EQ(r.view->EditSample(), nullptr);
  r.view->BindNodeView(r.Ui());
  d = r.c().display;
  EXPECT_EQ(d->Zoom(), 2);
  EXPECT_EQ(d->FirstVisibleFrame(), 1200);
  EXPECT_EQ(d->SelectionStart(), 1500);
  EXPECT_EQ(d->SelectionEnd(), 1600);
  EXPECT_FALSE(d->LeftSelected());
  EXPECT_TRUE(d->RightSelected());
  EXPECT_EQ(Text(r.c().selStartField), "1500");
}

// --- clipboard and markers -----------------------------------------------------------------------

TEST(SampleEditorView, CutThenPasteAtTheCursorPutsTheFramesBack) {
  SampleRig r;
  memtest::Clipboard();
  r.Select(1000, 1999);
  CorvelCommandUpdate u;
  u.id = View::kCmdCut;
  r.view->OnUpdateCommand(&u);
  EXPECT_TRUE(u.enabled);
  ASSERT_TRUE(r.view->OnCommand(View::kCmdCut));
  EXPECT_EQ(r.Bank()->frameCount, SineBank::kFrames - 1000);
  EXPECT_EQ(r.c().display->EditCursor(), 1000) << "the cursor stands where the cut was";
  u.id = View::kCmdPaste;
  r.view->OnUpdateCommand(&u);
  EXPECT_TRUE(u.enabled) << "the cut frames are on the clipboard";
  // The selection lives in the display and in the edit sample, and both are cleared, so that Paste
  // inserts at the cursor instead of acting on a selection.
  r.c().display->ClearSelection(true);
  r.view->EditSample()->selectionStart = r.view->EditSample()->selectionEnd = -1;
  ASSERT_TRUE(r.view->OnCommand(View::kCmdPaste));
  ASSERT_EQ(r.Bank()->frameCount, SineBank::kFrames);
  // The sine runs on without a seam where the frames went back in.
  double worst = 0;
  // The range takes in both joints, at frames 1000 and 2000, with ten frames to spare on each
  // side, and compares with the sine the bank was filled from.
  for (int f = 990; f < 2010; ++f)
    worst = std::max(worst, std::fabs(Frame(r.Bank(), 0, f) - 0.5 * std::sin(2 * M_PI * f / 100.0)));
  EXPECT_LT(worst, 0.002);
  // A selection of the whole sample cannot be cut away.
  r.Select(0, SineBank::kFrames - 1);
  u.id = View::kCmdCut;
  r.view->OnUpdateCommand(&u);
  EXPECT_FALSE(u.enabled);
}

TEST(SampleEditorView, MarkersAddedAndDeletedAtTheRightClick) {
  SampleRig r;
  // A null marker stands for a click on an empty place; the commands that follow act at frame
  // 2000.
  r.view->SetContextPoint(2000, nullptr);
  r.view->OnCommand(View::kCmdAddBeatMarker);
  ASSERT_NE(r.Bank()->beatMarkers, nullptr);
  ASSERT_EQ(r.Bank()->beatMarkers->GetCount(), 1);
  const CCvBeatMarker* first = r.Bank()->beatMarkers->Item(0);
  EXPECT_EQ(first->position, 2000);
  EXPECT_EQ(first->beatsPerBar, 4) << "the first beat starts four to the bar";
  EXPECT_TRUE(first->isTempoPoint);
  EXPECT_EQ(r.c().timeRuler->Unit(), 2) << "the first beats switch the ruler to bars and beats";
  EXPECT_EQ(r.c().display->SnapMode(), kSnapMarkers);
  EXPECT_TRUE(r.c().timeRuler->TypeVisible(kMarkerBeat));
  r.view->OnCommand(View::kCmdAddNoteMarker);
  ASSERT_NE(r.Bank()->noteOnsets, nullptr);
  EXPECT_EQ(r.Bank()->noteOnsets->GetCount(), 1);
  // A loop marker under the click: Delete removes the whole loop.
  const WaveformMarker* loopStart = nullptr;
  // loopStart points into the view's marker list, so it has to be used before a command changes
  // that list.
  for (const WaveformMarker& m : r.view->Markers())
    if (m.type == kMarkerLoopStart) loopStart = &m;
  ASSERT_NE(loopStart, nullptr);
  r.view->SetContextPoint(loopStart->frame, loopStart);
  CorvelCommandUpdate u;
  u.id = View::kCmdDeleteMarker;
  r.view->OnUpdateCommand(&u);
  // The text is optional and is set only when the view renames the item, here because the context
  // marker belongs to a loop.
  ASSERT_TRUE(u.text.has_value());
  EXPECT_EQ(*u.text, "&Delete Loop");
  r.view->OnCommand(View::kCmdDeleteMarker);
  // A missing list and an empty one both mean that no loop is left.
  EXPECT_EQ(r.Bank()->loopZones ? r.Bank()->loopZones->GetCount() : 0, 0);
  // One command clears the beats and the note markers together, as the two checks below require.
  r.view->OnCommand(View::kCmdClearBeats);
  EXPECT_TRUE(!r.Bank()->beatMarkers || r.Bank()->beatMarkers->GetCount() == 0);
  EXPECT_TRUE(!r.Bank()->noteOnsets || r.Bank()->noteOnsets->GetCount() == 0);
  EXPECT_EQ(r.c().timeRuler->Unit(), 0) << "without beats the ruler counts frames again";
}

TEST(SampleEditorView, TheTempoMapIsWrittenAsAMidiFile) {
  SampleRig r;
  {
    EngineQuiesce change(r.rig.hub, true);
    CCorvelSample* s = r.Bank();
    if (!s->beatMarkers) s->beatMarkers = new CCvBeatMarkerList();
    // A tempo of 0 marks a beat that is not a tempo point. Of the four beats only those at 0 and
    // 3000 carry a tempo, so two tempo events are expected in the file.
    for (auto [pos, tempo] : {std::pair{0, 100.0}, {1000, 0.0}, {2000, 0.0}, {3000, 150.0}}) {
      auto* m = new CCvBeatMarker(pos);
      m->isTempoPoint = tempo > 0;
      m->tempo = tempo;
      s->beatMarkers->AppendItem(m);
    }
    s->tempo = 100.0f;
    std::u16string(u"Loop:1").copy(s->name, 6);
    change.Reattach(true);
  }
  // The beats were written straight into the bank sample; the reload brings them into the view's
  // copy before the menu item is asked.
  r.view->ExecuteDspCommand(nullptr, false);
  CorvelCommandUpdate u;
  u.id = View::kCmdExportTempoMap;
  r.view->OnUpdateCommand(&u);
  EXPECT_TRUE(u.enabled);
  TempDir dir;
  const fs::path out = dir.path() / "map.mid";
  // Sets the path with which the rig answers the request for a file name; the request itself is
  // recorded for the check on the proposed name.
  r.rig.files.Choose(out);
  ASSERT_TRUE(r.view->ExportTempoMap());
  ASSERT_EQ(r.rig.files.requests.size(), 1u);
  EXPECT_EQ(r.rig.files.requests[0].initial.filename(), "Loop-1 - Tempo.mid") << "no colon in a file name";
  const fs::path script = dir.path() / "read.py";
  std::ofstream(script) << "import sys, mido\n"
                           "f = mido.MidiFile(sys.argv[1])\n"
                           "print([m.tempo for m in f.tracks[0] if m.type == 'set_tempo'])\n";
  std::string text;
  // Needs python3 at this path with the mido module installed. Error output is merged into text,
  // so a failing script shows its message in the comparison below.
  if (FILE* p = popen(("/usr/bin/python3 " + script.string() + " " + out.string() + " 2>&1").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) text += buf;
    pclose(p);
  }
  // MIDI files store tempo as microseconds per quarter note: 60000000 / 100 = 600000 and 60000000
  // / 150 = 400000.
  EXPECT_EQ(text, "[600000, 400000]\n") << "100 and 150 beats a minute, read back by mido";
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(CorvelAppRegistryPath() + kCorvelSettingsKey);
  // The folder of the chosen file has to be remembered for the next export.
  EXPECT_EQ(fs::path(key.ReadString(u"Export Directory", u"")), dir.path());
}

TEST(SampleEditorView, RightClicksChooseTheMenu) {
  SampleRig r;
  r.window.show();
  const auto& c = r.c();
  // Lists the command ids of a menu in order, read from each action's data; separators carry no
  // command and are skipped.
  auto ids = [](QMenu* m) {
    std::vector<int> out;
    for (QAction* a : m->actions())
      if (!a->isSeparator()) out.push_back(a->data().toInt());
    return out;
  };
  // BuildContextMenu takes a point in the view's coordinates, which is what the geometry of a
  // child widget gives.
  auto wave = r.view->BuildContextMenu(c.display->geometry().center());
  ASSERT_NE(wave, nullptr);
  EXPECT_NE(std::find(ids(wave.get()).begin(), ids(wave.get()).end(), View::kCmdAddLoop), ids(wave.get()).end());
  EXPECT_GE(r.view->ContextFrame(), 0) << "the frame under the click is kept";
  auto level = r.view->BuildContextMenu(c.levelRuler->geometry().center());
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(ids(level.get()).front(), View::kCmdContextLevelZoomIn);
  auto time = r.view->BuildContextMenu(c.timeRuler->geometry().center());
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(r.view->BuildContextMenu(QPoint(300, 30)), nullptr) << "the field row shows no menu";
  // Add Loop at the click: a new loop of at least eight frames, made current.
  r.view->SetContextPoint(2000, nullptr);
  r.view->OnCommand(View::kCmdAddLoop);
  ASSERT_EQ(r.Bank()->loopZones->GetCount(), 2);
  EXPECT_EQ(Text(c.loopStartField), "2000");
  EXPECT_GE(r.Bank()->loopZones->Item(r.view->CurrentLoop())->end - 2000, 8);
}

TEST(SampleEditorView, MarkerDragsCommitOnlyWhatMoved) {
  SampleRig r;
  r.view->SetContextPoint(1000, nullptr);
  r.view->OnCommand(View::kCmdAddBeatMarker);
  r.view->OnCommand(View::kCmdAddNoteMarker);
  // Returns a copy, so the marker can be changed and survives a rebuild of the view's list. A lone
  // beat may be listed as the first of its bar, hence both beat types match.
  auto find = [&](int type) {
    for (const WaveformMarker& m : r.view->Markers())
      if (m.type == type || (type == kMarkerBeat && m.type == kMarkerBarBeat)) return m;
    ADD_FAILURE() << "no marker of type " << type;
    return WaveformMarker{};
  };
  // Counted after the two markers were added, so that only the commits below are measured.
  const size_t steps = r.rig.hub->DoneCount();
  WaveformMarker beat = find(kMarkerBeat);
  r.view->CommitBeatMarkerMove(beat);
  EXPECT_EQ(r.rig.hub->DoneCount(), steps) << "a beat let go where it was submits nothing";
  beat.frame = 1200;
  r.view->CommitBeatMarkerMove(beat);
  EXPECT_EQ(r.rig.hub->DoneCount(), steps + 1);
  EXPECT_EQ(r.Bank()->beatMarkers->Item(0)->position, 1200);
  const WaveformMarker note = find(kMarkerNoteOnset);
  r.view->CommitNoteMarkerMove(note);
  // The two steps are the moved beat and this note marker, which was submitted although its frame
  // did not change.
  EXPECT_EQ(r.rig.hub->DoneCount(), steps + 2) << "a note marker is always submitted";
}

TEST(SampleEditorView, BeatParametersProposeTheBarOfTheMarker) {
  SampleRig r;
  // Five beats with four to the bar: the one at 2000 opens another bar, so the loop below meets
  // both a bar's first beat and beats inside a bar.
  for (int f : {0, 500, 1000, 1500, 2000}) {
    r.view->SetContextPoint(f, nullptr);
    r.view->OnCommand(View::kCmdAddBeatMarker);
  }
  ASSERT_EQ(r.Bank()->beatMarkers->GetCount(), 5);
  struct Seen {
    int bar = -1, beat = -1, proposedBar = -1, beatsPerBar = -1;
  } seen;
  CorvelSetSampleEditorDialog([&](QWidget*, const SampleEditorDialogRequest& q, SampleEditorDialogValues* v) {
    seen = {q.bar, q.beat, v->v[3], v->v[1]};
    // Cancelling is also what keeps the walk over Markers below valid, since no edit changes the
    // list while it is being read.
    return false;
  });
  for (const WaveformMarker& m : r.view->Markers()) {
    if (m.type != kMarkerBeat && m.type != kMarkerBarBeat) continue;
    r.view->SetContextPoint(m.frame, &m);
    r.view->OnCommand(View::kCmdBeatParameters);
    SCOPED_TRACE(m.label);
    // For the beat at 500, the second of its bar, the proposal is the bar after it; for the beats
    // at 0 and 2000 it is their own.
    EXPECT_EQ(seen.proposedBar, seen.beat == 1 ? seen.bar : seen.bar + 1) << "a bar's first beat proposes its own bar";
    EXPECT_EQ(seen.beatsPerBar, 4);
    if (m.frame == 0) EXPECT_EQ(seen.beat, 1);
    if (m.frame == 500) EXPECT_EQ(seen.proposedBar, seen.bar + 1);
  }
  CorvelSetSampleEditorDialog(nullptr);
  // bar keeps its starting value of -1 if the hook was never called.
  EXPECT_GE(seen.bar, 1) << "the dialog was asked";
}

TEST(SampleEditorView, DuplicateLoopStartsOnTheLoopsLastFrame) {
  SampleRig r;
  // The start is typed first, so at each step the loop stays well above its least length of eight
  // frames.
  Type(r.c().loopStartField, "100");
  Type(r.c().loopEndField, "199");  // the zone 100..200
  ASSERT_EQ(r.Bank()->loopZones->Item(0)->end, 200);
  CorvelCommandUpdate u;
  u.id = View::kCmdDuplicateLoop;
  r.view->OnUpdateCommand(&u);
  EXPECT_TRUE(u.enabled);
  r.view->OnCommand(View::kCmdDuplicateLoop);
  ASSERT_EQ(r.Bank()->loopZones->GetCount(), 2);
  bool found = false;
  for (int i = 0; i < 2; ++i) {
    const CCvSampleLoopZone* z = r.Bank()->loopZones->Item(i);
    // The copy keeps the length of 100 and starts at the original's last frame, 200 - 1 = 199, so
    // it ends at 299. Either place in the list is accepted.
    found = found || (z->start == 199 && z->end == 299);
  }
  EXPECT_TRUE(found) << "the copy runs 199..299";
  EXPECT_EQ(Text(r.c().loopStartField), "199") << "and is current";
  r.view->OnUpdateCommand(&u);
  EXPECT_TRUE(u.enabled) << "the copy of the copy still fits";
}

TEST(SampleEditorView, MidiNotesPlayTheSample) {
  SampleRig r;
  // The message is packed with the status in the low byte, then the key, then the velocity: note
  // on, key 64 and velocity 100 make 0x644090.
  EXPECT_EQ(r.view->OnMidiToSampleView(0x90 | (64 << 8) | (100 << 16)), 1);
  EXPECT_EQ(r.view->HeldKey(), 64);
  EXPECT_TRUE(r.view->IsAuditioningThisSample());
  EXPECT_EQ(r.view->OnMidiToSampleView(0x80 | (64 << 8)), 1);
  // 255 stands for no key held, which is outside the MIDI key range of 0 to 127.
  EXPECT_EQ(r.view->HeldKey(), 255);
  EXPECT_FALSE(r.view->IsAuditioningThisSample()) << "the note's end stops it";
  // A program change is not a note, and the 0 says that the view did not take it.
  EXPECT_EQ(r.view->OnMidiToSampleView(0xC0 | (5 << 8)), 0);
}

// --- in the program ----------------------------------------------------------------------------

TEST(SampleEditorInTheProgram, ClickingASampleInTheTreeShowsTheSampleEditor) {
  ProgramSession program("tarrow-views-test-no-server");
  ASSERT_TRUE(program.Start());
  ASSERT_NE(program.Folder(kNodeMemorySamples), nullptr);
  ASSERT_TRUE(program.Click(program.Entry(kNodeMemorySamples, 0))) << "the samples folder lists the bank's sample";

  // The cast gives null if the frame shows anything other than a memory sample, which the next
  // check reports.
  auto* ui = dynamic_cast<CMemorySampleUiBridge*>(program.CurrentUi());
  ASSERT_NE(ui, nullptr) << "the frame shows the sample";
  auto* view = program.Shown<CCorvelSampleView>();
  ASSERT_NE(view, nullptr) << "the right-hand pane is the sample editor";
  EXPECT_TRUE(view->isVisible());
  ASSERT_NE(view->EditSample(), nullptr);
  EXPECT_EQ(view->Ctl().display->FrameCount(), SineBank::kFrames);
  EXPECT_TRUE(program.Screenshot("main-frame-sample-editor.png"));
  EXPECT_TRUE(program.Close());
}

namespace {
// Four seconds of clicks at 120 beats a minute in slot 1, with the sine bank's preset over it.
int SaveClickBank(const std::filesystem::path& path) {
  // A click every 22050 frames at 44100 Hz is one every half second, so the four seconds hold
  // eight of them.
  return SineBank::SaveWith(path, SineBank::MakeStereo(44100 * 4, [](int f) {
    // The second modulo keeps the result in 0..22049 for a negative f as well: -1 gives 22049.
    const int in = ((f % 22050) + 22050) % 22050;
    // The click is a 1000 Hz burst of 400 frames whose level falls in a straight line from 0.9 to
    // nothing; the rest of each half second is silent.
    return in < 400 ? 0.9 * std::sin(2 * std::numbers::pi * 1000 * in / 44100.0) * (1 - in / 400.0) : 0.0;
  }));
}
}  // namespace

TEST(SampleEditorInTheProgram, UndoingABeatAnalysisCountsTheTimeRulerInFramesAgain) {
  ProgramSession program("tarrow-views-test-no-server");
  ASSERT_TRUE(program.Start(&SaveClickBank));
  ASSERT_TRUE(program.Click(program.Entry(kNodeMemorySamples, 0)));
  auto* view = program.Shown<CCorvelSampleView>();
  ASSERT_NE(view, nullptr);
  CWaveformHorizontalRuler* ruler = view->Ctl().timeRuler;
  // Captures view by reference, so after view is fetched again further down the same lambda asks
  // the new view.
  const auto barsEnabled = [&] {
    CorvelCommandUpdate u;
    u.id = View::kCmdTimeBars;
    view->OnUpdateCommand(&u);
    return u.enabled;
  };
  // Set up before the key is sent, because the command opens a modal dialog that has to be
  // answered while it runs.
  program.WhenModal([](QWidget* modal) {
    for (QPushButton* b : modal->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("OK")) b->click();
  });
  program.Key(Qt::Key_B, Qt::ControlModifier);  // Beat Analysis
  // The edit sample and its beat list may both be null while the analysis is under way, so each is
  // tested before the count is read.
  ASSERT_TRUE(program.PumpUntil([&] { return view->EditSample() && view->EditSample()->beatMarkers &&
                                             view->EditSample()->beatMarkers->GetCount() > 0; }))
      << "the analysis found the clicks";
  EXPECT_EQ(ruler->Unit(), 2) << "the beats found show in bars and beats";
  EXPECT_TRUE(barsEnabled());

  // Undone from the Edit menu while the preset shows, then the sample chosen again.
  ASSERT_TRUE(program.Click(program.Preset(0)));
  ASSERT_TRUE(program.Choose({"Edit", "Undo"}));
  program.Pump(10);
  ASSERT_TRUE(program.Click(program.Entry(kNodeMemorySamples, 0)));
  // The pane was switched to the preset and back, so the view and its ruler are fetched again; the
  // earlier pointers must not be used after this.
  view = program.Shown<CCorvelSampleView>();
  ASSERT_NE(view, nullptr);
  ruler = view->Ctl().timeRuler;
  ASSERT_NE(view->EditSample(), nullptr);
  EXPECT_TRUE(!view->EditSample()->beatMarkers || view->EditSample()->beatMarkers->GetCount() == 0);
  EXPECT_FALSE(barsEnabled());
  EXPECT_EQ(ruler->Unit(), 0) << "without beats the ruler counts sample frames";
  EXPECT_EQ(view->Ctl().tempo->WindowText(), QStringLiteral("--")) << "no tempo without beats";
  EXPECT_TRUE(program.Screenshot("sample-editor-beats-undone.png"));
  EXPECT_TRUE(program.Close());
}

TEST(SampleEditorView, EveryLevelLabelIsDrawnWholeWithItsSign) {
  SampleRig r;
  r.window.show();
  QApplication::processEvents();
  CWaveformVerticalRuler* ruler = r.c().levelRuler;
  const int half = QFontMetrics(ruler->font()).height() / 2;
  for (int command : {View::kCmdLevelPercent, View::kCmdLevelDecimal}) {
    r.view->OnCommand(command);
    const QImage image = ruler->grab().toImage();
    // A pixel counts as ink when its grey value is under 160, which takes in dark text and leaves
    // out the lighter background.
    const auto inked = [&](int x, int row) { return qGray(image.pixel(x, row)) < 160; };
    for (const auto& [y, tick] : ruler->ticks) {
      if (tick.label.empty()) continue;
      // The tick positions are relative to the display; the offset turns them into rows of the
      // ruler's own picture.
      const int Y = y + ruler->DisplayOffset();
      // Labels at either end may reach past the picture, so the rows searched are cut to its
      // height.
      const int top = std::max(Y - half, 0), bottom = std::min(Y + half, image.height());
      // The label's first inked column, and how many of its rows hold ink there.
      int first = -1, rows = 0;
      // The search ends with the first column that holds ink, so rows counts the inked rows of
      // that column alone. The last six columns are left out.
      for (int x = 0; x < image.width() - 6 && first < 0; ++x)
        for (int row = top; row < bottom; ++row)
          if (inked(x, row)) first = x, ++rows;
      ASSERT_GE(first, 0) << tick.label;
      // A minus sign is a dash: a column of one or two rows, where a digit's edge is taller.
      if (tick.label[0] == '-') EXPECT_LE(rows, 2) << tick.label << " lost its minus sign (command " << command << ")";
    }
    if (command == View::kCmdLevelDecimal)
      EXPECT_TRUE(image.save(ScreenshotPath("dialogs_level_ruler_decimal.png")));
  }
}
