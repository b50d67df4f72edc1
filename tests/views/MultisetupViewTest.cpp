// The multisetup view over a real hub and bank: the live mix shown and
// changed one undo step at a time, the pages and the single strip, preset
// and channel stepping, the engine's reports, the activity lights, the page
// kept in the memory's bridge, and the view in the whole program.
#include <gtest/gtest.h>
#include <cstring>

#include <QApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "commands/K7MultisetupCommands.h"
#include "commands/K7ParameterCommands.h"
#include "engine/core/CorvelEngine.h"
#include "effects/FxPlugin.h"
#include "model/CorvelEffect.h"
#include "model/CorvelFilter.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "support/ProgramSession.h"
#include "support/TestDirs.h"
#include "tests/views/EditorViewRig.h"
#include "views/multisetup/CCorvelMultisetupView.h"
#include "support/Screenshots.h"

namespace fs = std::filesystem;

namespace {
using V = ControlValue;
using View = CCorvelMultisetupView;

// Keeps a real hub with a filled memory, a plain window and the view under test alive together.
// The window is the parent widget, but the rig also holds the view as a raw pointer, so a test
// that builds another view must store it back in view for the destructor to find. Creation can
// give null, which is why the tests assert view before they use it.
struct MultiRig {
  BridgeRig rig;
  QWidget window;
  View* view = nullptr;
  // With secondPreset the memory also has a preset at number 1 beside number 0. Stepping, category
  // and drop tests count on both.
  explicit MultiRig(bool secondPreset = true) {
    FillMemory(rig);
    // No device plays the engine here: a read of the live mix need not wait for a block.
    if (CCorvelEngine* e = rig.hub->Engine(); e && e->Execution()) e->Execution()->SetLiveMixWaitSteps(0);
    if (secondPreset) AddSecondPreset(rig, -6.0f);
    window.resize(690, 570);
    view = static_cast<View*>(View::Class()->create(&window, rig.doc.get()));
    if (view) view->BindNodeView(rig.Bridge());
  }
  // The destructor body runs before the members go, so the view is deleted while its window and
  // the hub it is bound to still exist.
  ~MultiRig() { delete view; }
  const View::Controls& c() const { return view->Ctl(); }
  CCorvelEngine* engine() const { return rig.hub->Engine(); }
  // Takes the engine's channel index, counted from 0. The same channel is part ch + 1 in Live and
  // SetLive: channel(5) and Live(6, ...) speak of one strip.
  CorvelMidiChannel& channel(int ch) const { return engine()->Midi()->channels[ch]; }
  // A value of the live mix as the multisetup Get command gives it (part = channel + 1).
  ControlValue Live(int part, int number) {
    // One record serves as question and answer: param says which value is wanted and the command
    // fills in value. The command is run directly instead of being submitted to the hub, so the
    // read does not pass through the history the undo checks look at.
    ParamRecord r;
    r.param = number;
    K7GetMultisetupParametersCommand get(rig.hub, static_cast<int16_t>(part), 1, &r);
    EXPECT_TRUE(get.Do());
    return r.value;
  }
  // Changes the mix through the hub without touching a control, so a test calls RereadValues
  // before it looks at the sliders. A failed ASSERT here leaves this helper but not the calling
  // test, which goes on with the old value.
  void SetLive(int part, int number, V value) {
    ParamRecord r{number, value};
    ASSERT_TRUE(rig.hub->Submit(new K7SetMultisetupParametersCommand(rig.hub, static_cast<uint16_t>(part), 1, &r), false));
  }
};

// Several passes, because handling one event can post another that a single pass may leave
// waiting.
void Pump(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) QApplication::processEvents();
}

// Waits (bounded) until the condition holds, pumping events. The bound only
// ends a wait for what never comes: a loaded machine under the thread
// sanitizer may take seconds over what takes a few milliseconds here, so a
// wait that is to succeed keeps the default, and only a wait for what must
// not happen gives a short time of its own.
template <class F>
bool WaitFor(F condition, int ms = 30000) {
  // The steady clock is used so that a change of the system time can neither cut the wait short
  // nor stretch it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents();
    if (condition()) return true;
    // The pause gives the lights, meter and device threads time to run. A wait of 300 ms comes to
    // at most about 60 looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last pass and look after the deadline, so a condition that came true during the final
  // pause still counts.
  QApplication::processEvents();
  return condition();
}

// Until the view's timer has shown what the engine reported.
void Settle(MultiRig& r) {
  // First waits until the view has taken the pending reports, then pumps for whatever events the
  // taking caused. A report made from another thread must be in before this is called, otherwise
  // the wait can end too early.
  EXPECT_TRUE(WaitFor([&] { return !r.view->EngineReportsPending(); })) << "the reports were never taken";
  Pump();
}

// Counts the multisetup messages that reach a window.
struct MultisetupEventCount : QObject {
  // Number of counted messages since construction. The count is kept on the GUI thread, where Qt
  // delivers events to a filter, so it needs no lock.
  int count = 0;
  // Looks at events on their way to the watched window and returns false, so each goes on to its
  // receiver and the count does not alter what is being tested.
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t == UWM_MULTISETUP_PROGRAM_CHANGED || t == UWM_MULTISETUP_VOLUME_CHANGED || t == UWM_MULTISETUP_PAN_CHANGED ||
        t == UWM_MULTISETUP_CONTROLLER_CHANGED || t == UWM_MULTISETUP_TEMPO_CHANGED ||
        t == UWM_MULTISETUP_MASTER_VOLUME_CHANGED)
      ++count;
    return false;
  }
};

}  // namespace

TEST(MultisetupView, ShowsTheLiveMixPageByPageAndTheMasterSettings) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  // Part 4 is channel 3, and 323 is the parameter the row's volume slider is bound to, as the Id
  // checks below confirm.
  r.SetLive(1 + 3, 323, V::Int(77));   // channel 3
  // Part 51 is channel 50. Page 4 starts at channel 48, so the value has to turn up in row 50 - 48
  // = 2.
  r.SetLive(1 + 50, 324, V::Int(-20));  // channel 50, on page 4
  // The tuning is no channel's value: it is set by the system parameters command, which takes no
  // part number.
  ParamRecord tune{183, V::Int(-35)};
  ASSERT_TRUE(r.rig.hub->Submit(new K7SetSystemParametersCommand(r.rig.hub, 1, &tune), false));
  r.view->ChooseChannelTab(1);
  r.view->RereadValues();
  EXPECT_EQ(r.c().rows[3].volume->Value(0).AsInt(), 77);
  EXPECT_EQ(r.c().rows[3].volumeEdit->text(), QStringLiteral("77"));
  EXPECT_EQ(r.c().tune->Value(0).AsInt(), -35);

  // Page 4: row 0 is channel 48, row 15 channel 63.
  r.view->ChooseChannelTab(4);
  // Pages 1 to 4 hold 16 channels each, so page 4 starts at (4 - 1) * 16 = 48. The controls of the
  // 16 rows are bound anew to other channels when the page turns, which the Id checks show.
  EXPECT_EQ(r.view->FirstStripChannel(), 48);
  EXPECT_EQ(r.c().rows[0].volume->Id(0), View::ParamId(323, 48));
  EXPECT_EQ(r.c().rows[15].aux->Id(0), View::ParamId(322, 63));
  EXPECT_EQ(r.c().rows[2].pan->Value(0).AsInt(), -20);
  EXPECT_EQ(r.c().rows[0].number->State(), 48) << "channel 48 is not the current one";
  r.view->SelectChannel(50);
  // The state carries two facts in one number: the channel index, plus 64 when that channel is
  // current. Channel 50 goes from 50 to 114, while channel 48 above stays at plain 48.
  EXPECT_EQ(r.c().rows[2].number->State(), 50 + 64) << "the current channel's number is highlighted";
  EXPECT_EQ(r.c().volume->Id(0), View::ParamId(323, 50)) << "the single strip follows the current channel";
  EXPECT_EQ(r.c().controller[12]->Id(0), View::ParamId(677, 50));
}

// Follows a value from the control to the engine and back by undo. No events are pumped between
// the gesture and the engine checks, so the change must have arrived by the time SetValue returns.
TEST(MultisetupView, AGestureIsOneUndoStepPerObjectAndReachesTheEngine) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->ChooseChannelTab(1);
  CCorvelMultiChannelVolumeSlider* slider = r.c().rows[5].volume;
  // Each SetValue call here counts as a finished gesture of its own. The slider's 127 becomes 1.0
  // in the engine and its 0 becomes 0.0, so the two calls cover both ends of the range.
  slider->SetValue(0, V::Int(127), true, true);
  EXPECT_FLOAT_EQ(r.channel(5).volume, 1.0f);
  EXPECT_EQ(r.Live(6, 323).AsInt(), 127);
  slider->SetValue(0, V::Int(0), true, true);
  EXPECT_FLOAT_EQ(r.channel(5).volume, 0.0f);
  // Two gestures were made, 127 and then 0. One undo must bring back 127 and not the value from
  // before the first.
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(r.Live(6, 323).AsInt(), 127) << "undo takes back one gesture";
  // Asks the view to read again explicitly, so the slider check does not depend on events that
  // have not been pumped.
  r.view->RereadValues();
  EXPECT_EQ(slider->Value(0).AsInt(), 127);

  // A master setting goes through the system settings.
  r.c().transpose->SetValue(0, V::Int(3), true, true);
  // The record starts with a default value, so the 3 can come from nowhere but the command.
  ParamRecord t{184, V()};
  ASSERT_TRUE(K7GetSystemParametersCommand(r.rig.hub, 1, &t).Do());
  EXPECT_EQ(t.value.AsInt(), 3);
}

TEST(MultisetupView, PagesShowAndHideTheirControls) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  // Qt reports a child widget as visible only when its window is shown. Without this the positive
  // isVisible checks would fail whatever the page.
  r.window.show();
  r.view->ChooseChannelTab(0);
  // Tab 0 is the single strip, which has no place for effect tab 0. Choosing it therefore moves
  // the effect tab to 1 and disables tab 0, and a multi-channel page enables it again.
  EXPECT_EQ(r.view->EffectTab(), 1) << "the single strip shows an aux effect beside it";
  EXPECT_FALSE(r.c().effectTabs->TabEnabled(0));
  // The page state follows both tabs: 0 is the single strip, 1 the rows with their output buttons,
  // 2 the rows with an effect panel in place of those buttons.
  EXPECT_EQ(r.c().stripPage->State(), 0);
  EXPECT_FALSE(r.c().rows[0].volume->isVisible());
  EXPECT_TRUE(r.c().volume->isVisible());
  EXPECT_TRUE(r.c().effects[0].type->isVisible());
  EXPECT_FALSE(r.c().effects[1].type->isVisible());

  r.view->ChooseChannelTab(2);
  r.view->ChooseEffectTab(0);
  EXPECT_TRUE(r.c().effectTabs->TabEnabled(0));
  EXPECT_EQ(r.c().stripPage->State(), 1);
  EXPECT_TRUE(r.c().rows[0].volume->isVisible());
  EXPECT_TRUE(r.c().rows[0].outputButton->isVisible());
  EXPECT_FALSE(r.c().volume->isVisible());
  for (const auto& e : r.c().effects) EXPECT_FALSE(e.type->isVisible());

  // Effect tabs count from 1 for the effects while the array counts from 0, so tab 3 shows
  // effects[2].
  r.view->ChooseEffectTab(3);
  EXPECT_EQ(r.c().stripPage->State(), 2);
  EXPECT_TRUE(r.c().rows[0].volume->isVisible());
  EXPECT_FALSE(r.c().rows[0].outputButton->isVisible()) << "the effect panel takes the outputs' place";
  EXPECT_TRUE(r.c().effects[2].type->isVisible());
  EXPECT_EQ(r.view->SectionTemplateName(0), QStringLiteral("Effects 4"));
  EXPECT_EQ(r.view->SectionTemplateName(-1), QStringLiteral("Multisetup"));
}

// Walks the program number through its edges: -1 stands for no preset and is the lowest value
// stepping reaches, 32767 is the highest a typed number gives.
TEST(MultisetupView, PresetSteppingAndTypedNumbers) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->SelectChannel(2);
  // The program comes first and the channel second: channel 2 is given no preset.
  r.rig.hub->SetChannelPreset(-1, 2, false);
  ASSERT_EQ(r.view->ChannelProgram(2), -1);
  r.view->StepPreset(false);
  EXPECT_EQ(r.view->ChannelProgram(2), -1) << "previous from none stays none";
  // From none, the next step lands on preset 0, and from 0 a step back gives none again, so -1
  // behaves as the place just before 0.
  r.view->StepPreset(true);
  EXPECT_EQ(r.view->ChannelProgram(2), 0);
  EXPECT_EQ(r.c().presetEdit->text(), QStringLiteral("P0000"));
  EXPECT_EQ(r.c().bankProgram->WindowText(), QStringLiteral("000:000"));
  r.view->StepPreset(false);
  EXPECT_EQ(r.view->ChannelProgram(2), -1);
  // The four dashes are the Unicode minus sign U+2212 and not the ASCII hyphen, so a comparison
  // with a plain hyphen would fail.
  EXPECT_EQ(r.c().presetEdit->text(), QString::fromUtf16(u"P\u2212\u2212\u2212\u2212"));

  // A leading P is skipped, 99999 is cut to 32767, and a P without digits also ends at 32767.
  // P0001 has to stay the last case, because the checks after the loop start from program 1.
  const struct {
    const char* typed;
    int program;
  } typed[] = {{"P0013", 13}, {"99999", 32767}, {"P", 32767}, {"", 32767}, {"P0001", 1}};
  for (const auto& t : typed) {
    r.c().presetEdit->setText(QString::fromLatin1(t.typed));
    // Setting the text alone tells the view nothing. The end-of-gesture notification is what makes
    // it read the box and set the channel's program.
    SendControlCommand(r.c().presetEdit, View::kIdPresetEdit, kNotifyGestureEnd);
    EXPECT_EQ(r.view->ChannelProgram(2), t.program) << t.typed;
  }
  EXPECT_EQ(r.Live(3, 321).AsInt(), 1) << "the typed preset is the multisetup's";
  // The key notification comes from the same edit box as a typed number, with another code. It
  // steps from the 1 the loop left to 2, as a step of its own that the undo below takes back.
  SendControlCommand(r.c().presetEdit, View::kIdPresetEdit, View::kNotifyKeyUp);
  EXPECT_EQ(r.view->ChannelProgram(2), 2) << "the up key steps as the increment button";
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(r.Live(3, 321).AsInt(), 1);
}

TEST(MultisetupView, TypedAndSteppedChannelsStayInRange) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  // Typed numbers count from 1 and are held within 1 to 64 before they become an index: 17 gives
  // 16, 65 is cut to 64 and gives 63, and 0 is raised to 1 and gives 0. The box is then rewritten
  // with two digits. The last case leaves channel 63 current for the checks after the loop.
  const struct {
    const char* typed;
    int channel;
  } cases[] = {{"0", 0}, {"65", 63}, {"17", 16}, {"", 0}, {"64", 63}};
  for (const auto& t : cases) {
    r.c().channelEdit->setText(QString::fromLatin1(t.typed));
    SendControlCommand(r.c().channelEdit, View::kIdChannelEdit, kNotifyGestureEnd);
    EXPECT_EQ(r.view->SingleChannel(), t.channel) << t.typed;
    EXPECT_EQ(r.c().channelEdit->text(), QString::asprintf("%02d", t.channel + 1));
  }
  // The page of strips follows the typed channel: 63 lies on the page that starts at 48.
  EXPECT_EQ(r.view->FirstStripChannel(), 48);
  EXPECT_EQ(r.engine()->Midi()->inputRing.basicChannel, 63) << "the current channel is the one the user plays";
  // At channel 63 the next button stays there instead of wrapping round to 0, and the previous
  // button then goes to 62.
  SendControlCommand(r.c().nextChannel, View::kIdNextChannel, kNotifyClicked);
  EXPECT_EQ(r.view->SingleChannel(), 63);
  SendControlCommand(r.c().previousChannel, View::kIdPreviousChannel, kNotifyClicked);
  EXPECT_EQ(r.view->SingleChannel(), 62);
}

TEST(MultisetupView, CategorySteppingSkipsOtherCategoriesExactly) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  {
    // The bank's presets are changed inside this object's scope, with Reattach as the last step
    // after the final edit. Further changes to the bank belong between the two.
    EngineQuiesce change(r.rig.hub, true);
    CCorvelData* bank = r.rig.hub->DataManager()->GetBank();
    // Three near misses of one word, put at numbers 2, 3 and 4: the second differs in case and the
    // third by a trailing blank. Only number 2 equals the category given to preset 0.
    const char16_t* cats[] = {u"Bass", u"bass", u"Bass "};
    for (int i = 0; i < 3; ++i) {
      auto* p = new CCorvelPreset();
      // The length is passed along with the text, so the trailing blank counts: 5 for the third
      // entry, 4 for the others.
      p->SetCategory(cats[i], static_cast<int32_t>(std::char_traits<char16_t>::length(cats[i])));
      ASSERT_TRUE(bank->presets->ReplaceAt(p, 2 + i));
    }
    auto* p0 = static_cast<CCorvelPreset*>(bank->presets->GetAt(0));
    p0->SetCategory(u"Bass", 4);
    change.Reattach(true);
  }
  r.view->SelectChannel(0);
  // Stepping compares with the category of the preset the channel has now, so the walk must start
  // from a preset that carries it.
  r.view->SetSingleChannelPreset(0);
  EXPECT_EQ(r.view->Category(), QStringLiteral("Bass"));
  r.view->ToggleCategoryStepping();
  EXPECT_EQ(r.c().categoryIndicator->State(), 1);
  // Passes over number 1, whose category is another one, and lands on 2.
  r.view->StepPreset(true);
  EXPECT_EQ(r.view->ChannelProgram(0), 2);
  // Numbers 3 and 4 are looked at and refused, and with nothing left the program stays 2 instead
  // of falling back to a plain step to 3.
  r.view->StepPreset(true);
  EXPECT_EQ(r.view->ChannelProgram(0), 2) << "no later preset of exactly that category: the channel keeps its preset";
  // The same rule works backwards: 1 is skipped again and 0 is reached.
  r.view->StepPreset(false);
  EXPECT_EQ(r.view->ChannelProgram(0), 0);
  r.view->ToggleCategoryStepping();
  r.view->StepPreset(true);
  EXPECT_EQ(r.view->ChannelProgram(0), 1) << "stepping off: every preset";
}

// Calls the view's report methods as the engine would and checks what the view's timer makes of
// them. Channel 4 is current, so its values must show twice, in row 4 and in the single strip.
TEST(MultisetupView, TheEnginesReportsArePackedAndShown) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->ChooseChannelTab(1);
  r.view->SelectChannel(4);
  // The scale is lopsided: 64 steps to the left of the centre but 63 to the right. The three cases
  // are both ends and the centre, where a rounding error would show.
  const struct {
    float value;
    int pan;
  } pans[] = {{0.0f, -64}, {0.5f, 0}, {1.0f, 63}};
  for (const auto& p : pans) {
    r.view->OnPanChange(4, p.value);
    Settle(r);
    EXPECT_EQ(r.c().rows[4].pan->Value(0).AsInt(), p.pan) << p.value;
    EXPECT_EQ(r.c().pan->Value(0).AsInt(), p.pan);
  }
  r.view->OnVolumeChange(4, 1.0f);
  Settle(r);
  EXPECT_EQ(r.c().rows[4].volume->Value(0).AsInt(), 127);
  // Bank and program are packed into one number, 128 programs to a bank: 1 * 128 + 5 = 133.
  r.view->OnProgramChange(3, 1, 5);
  Settle(r);
  EXPECT_EQ(r.c().rows[3].presetButton->Value(0).AsInt(), 133);
  // A program of -1 means none whatever the bank. Packing it with bank 7 would give 7 * 128 - 1 =
  // 895.
  r.view->OnProgramChange(3, 7, -1);
  Settle(r);
  EXPECT_EQ(r.c().rows[3].presetButton->Value(0).AsInt(), -1);
  // The controllers are shown for the current channel alone. The report for channel 4 moves its
  // slider, while the one for channel 5 must leave slider 3 at 0.
  r.view->OnControllerChange(4, 2, 1.0f);
  r.view->OnControllerChange(5, 3, 1.0f);  // not the current channel
  r.view->OnTempoChange(98.5f);
  Settle(r);
  EXPECT_EQ(r.c().controller[2]->Value(0).AsInt(), 127);
  EXPECT_EQ(r.c().controller[3]->Value(0).AsInt(), 0);
  EXPECT_NEAR(r.c().tempo->Value(0).AsFloat(), 98.5f, 0.01f);

  // The engine reports on the audio thread, which must not allocate or lock:
  // a report posts nothing, and the view's own timer shows the newest value.
  MultisetupEventCount posted;
  // Installed before the first report, so that a message posted by any of them would be counted
  // when Settle pumps the events.
  r.view->installEventFilter(&posted);
  // The older of two reports for one channel. It is overtaken by the 0.0 from the thread before
  // the view has looked, and only the later one may show.
  r.view->OnVolumeChange(6, 1.0f);
  // Stands in for the audio thread. It is joined at once, so all its reports are in before the
  // checks, and since no events are pumped meanwhile the view's timer cannot have fired.
  std::thread([&] {
    r.view->OnVolumeChange(6, 0.0f);
    r.view->OnProgramChange(7, 0, 2);
    r.view->OnTempoChange(131.0f);
    r.view->OnMasterVolumeChange(-6.0f);
    // There are 64 channels, 0 to 63, so 99 must be refused before it is used as an index.
    r.view->OnProgramChange(99, 0, 1);  // no such channel: dropped
  }).join();
  // The 127 is what the strip showed before these reports; neither of the two for channel 6 has
  // been displayed yet.
  EXPECT_EQ(r.c().rows[6].volume->Value(0).AsInt(), 127) << "nothing is shown before the view looks";
  Settle(r);
  EXPECT_EQ(posted.count, 0) << "a report posted a message";
  EXPECT_EQ(r.c().rows[6].volume->Value(0).AsInt(), 0) << "the newest of two reports";
  EXPECT_EQ(r.c().rows[7].presetButton->Value(0).AsInt(), 2);
  EXPECT_NEAR(r.c().tempo->Value(0).AsFloat(), 131.0f, 0.01f);
  // The slider holds its taper's position; the model value is the level in dB.
  EXPECT_NEAR(r.c().masterVolume->Transform(0, r.c().masterVolume->Value(0), false).AsFloat(), -6.0f, 0.05f);
  // Settle has already emptied what was reported, so a direct look finds nothing new.
  EXPECT_FALSE(r.view->TakeEngineReports()) << "each report is shown once";
  r.view->removeEventFilter(&posted);

  // With nothing reported for a while the view stops looking, and the next
  // report, from another thread, wakes it and is shown.
  EXPECT_TRUE(WaitFor([&] { return r.view->EngineReportsAsleep(); })) << "the look never slept";
  // Row 6 stands at 0 from the reports above, so the wait for 127 cannot be met by an old value.
  std::thread([&] { r.view->OnVolumeChange(6, 1.0f); }).join();
  EXPECT_TRUE(WaitFor([&] { return r.c().rows[6].volume->Value(0).AsInt() == 127; })) << "a report wakes the look";
  EXPECT_FALSE(r.view->EngineReportsAsleep());
}

// Feeds MIDI bytes straight into a port's sink and watches the lights of the page shown. Each page
// of 16 rows belongs to one port, so the same note counts or not depending on the page.
TEST(MultisetupView, ActivityLightsFollowThePortOfThePageShown) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  EXPECT_TRUE(r.view->LightsRunning());
  CorvelMidiSink* port1 = r.rig.hub->Sink(1);
  ASSERT_NE(port1, nullptr);
  const uint8_t note[3] = {0x94, 60, 100};  // channel 5 of the second port: multisetup channel 20
  r.view->ChooseChannelTab(1);
  port1->OnShortMessage(note, 0);
  // A fixed pause instead of WaitFor, because the check is that nothing happens: the lights thread
  // gets time to notice the note, and Pump then delivers whatever it sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Pump();
  for (const auto& row : r.c().rows) EXPECT_EQ(row.light->State(), 0) << "page 1 - 16 shows the first port";

  r.view->ChooseChannelTab(2);
  // The note is sent anew for the page now shown. Multisetup channel 20 is row 20 - 16 = 4 there.
  // No note-off follows, so the light has to go out by itself.
  port1->OnShortMessage(note, 0);
  EXPECT_TRUE(WaitFor([&] { return r.c().rows[4].light->State() == 1; })) << "row 4 lights";
  EXPECT_EQ(r.c().rows[5].light->State(), 0);
  EXPECT_TRUE(WaitFor([&] { return r.c().rows[4].light->State() == 0; })) << "and goes dark after the afterglow";

  // MIDI timing clock is a single byte without a channel, so it cannot pick a row by number. It
  // has a fixed one, row 8, on its port's page.
  const uint8_t clock[1] = {0xF8};
  port1->OnShortMessage(clock, 0);
  EXPECT_TRUE(WaitFor([&] { return r.c().rows[8].light->State() == 1; })) << "clock lights row 8 of its port's page";

  // All dark again, the lights thread sleeps until the next message.
  EXPECT_TRUE(WaitFor([&] { return r.c().rows[8].light->State() == 0; }));
  // The count is taken after the last light went dark. Up to two more ticks are allowed, for those
  // already under way before the thread goes to sleep.
  const uint64_t ticks = r.view->LightsTicks();
  // This wait is meant to fail, so it takes its full 300 ms. The short bound keeps it from costing
  // the default half minute.
  EXPECT_FALSE(WaitFor([&] { return r.view->LightsTicks() > ticks + 2; }, 300)) << "ticks while all is dark";
  port1->OnShortMessage(note, 0);
  EXPECT_TRUE(WaitFor([&] { return r.c().rows[4].light->State() == 1; })) << "a message wakes it";

  // Stopping twice: the second has nothing left to do.
  r.view->Shutdown();
  // Shutting down ends the lights thread and the meter refresher's thread and takes the view off
  // the ports. The sinks belong to the hub and live on, so no observer may stay registered with
  // them.
  EXPECT_FALSE(r.view->LightsRunning());
  EXPECT_FALSE(r.view->MeterRefresher().HasThread());
  r.view->Shutdown();
  EXPECT_EQ(port1->ObserverCount(), 0u);
}

// The output meters move on a note and fall back to rest after it; while
// they rest and the outputs are silent their refresher sleeps, and the first
// block that sounds wakes it. A thread of the test plays the device's part.
TEST(MultisetupView, TheMetersMoveOnANoteFallToRestAndSleepUntilTheNextOne) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  r.window.show();
  // Set for the aux numbers 0 to 2 before Reset, and all of it before the device thread starts, so
  // the engine is not being reconfigured while blocks are rendered.
  for (int aux = 0; aux < 3; ++aux) r.engine()->SetValue(CorvelParamId::kMasterOutput, aux, CorvelValue::Int(0));
  bool outputsChanged = false;
  r.engine()->Reset(&outputsChanged);
  // Written by the test's thread and read by the device thread, hence atomic.
  std::atomic<bool> playing{true};
  // Renders a block about every 2 ms, as a device would ask for them. It works on the rig's
  // engine, so it has to be joined before the rig goes.
  std::thread device([&] {
    while (playing.load()) {
      r.engine()->ProcessBlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  PeriodicRefresher& refresher = r.view->MeterRefresher();
  const CDibBarMeter* left = r.c().meterLeft;
  ASSERT_NE(left, nullptr);
  // Rest is the exact floor value of -96 dB for the level and the peak alike. Waiting for both
  // matters, since either may arrive there later than the other.
  const auto atRest = [&] { return left->Level() == -96.0f && left->Peak() == -96.0f; };
  // The second round starts from a refresher that has already been woken once, so it shows that it
  // falls asleep again and can be woken again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(WaitFor([&] { return refresher.Asleep(); })) << "the refresher sleeps while all is silent";
    // Read once the refresher sleeps. Any refresh during the following 300 ms raises the count and
    // fails the check.
    const uint64_t refreshes = refresher.Refreshes();
    EXPECT_FALSE(WaitFor([&] { return refresher.Refreshes() > refreshes; }, 300)) << "refreshes while asleep";
    // A note-on for key 60 at full velocity: the upper half of the status byte is the message, the
    // lower half the channel. The matching 0x80 message below ends the same key.
    const uint8_t on[3] = {0x90 | SineBank::kChannel, 60, 127};
    r.rig.hub->Sink(0)->OnShortMessage(on, 0);
    // The threshold of -60 lies well above the resting -96, so the level must have risen clearly
    // and not just left the floor.
    EXPECT_TRUE(WaitFor([&] { return left->Level() > -60.0f; })) << "the note shows on the meter";
    EXPECT_FALSE(refresher.Asleep());
    const uint8_t off[3] = {0x80 | SineBank::kChannel, 60, 0};
    r.rig.hub->Sink(0)->OnShortMessage(off, 0);
    EXPECT_TRUE(WaitFor(atRest)) << "the meter falls back to rest (level " << left->Level() << ")";
  }
  // The flag is cleared before the join. The other way round, the join would wait for a loop that
  // does not end.
  playing = false;
  device.join();
}

// The preview display's timer runs while a preset preview is on and until
// its end is shown, and not at all while nothing is previewed.
TEST(MultisetupView, ThePreviewTimerRunsOnlyWhileAPreviewIsOnOrShown) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  // The timer may still be running right after the view is bound, so the test waits for quiet
  // before it starts a preview.
  EXPECT_TRUE(WaitFor([&] { return !r.view->PreviewTimerRunning(); })) << "a timer with nothing to show";
  TempDir dir;
  const fs::path bank = dir.path() / "Preview.tqb";
  ASSERT_EQ(SineBank::Save(bank), 0);
  // Plays preset 0 from the bank file in the temporary folder, not from the memory.
  r.rig.hub->PreviewBankPreset(bank, 0);
  ASSERT_TRUE(r.rig.hub->PresetPreviewActive());
  // Checked without pumping events: the timer has to be running by the time the call that starts
  // the preview returns.
  EXPECT_TRUE(r.view->PreviewTimerRunning()) << "a preview starts it";
  // The timer is watched for 1.2 seconds, during which it may not stop while the preview lasts.
  EXPECT_FALSE(WaitFor([&] { return !r.view->PreviewTimerRunning(); }, 1200)) << "it stopped under a preview";
  // The timer may outlast the preview until the end has been displayed, so its stop is waited for
  // and not expected at once.
  r.rig.hub->EndPreview();
  EXPECT_TRUE(WaitFor([&] { return !r.view->PreviewTimerRunning(); })) << "the end is shown, then it stops";
}

TEST(MultisetupView, ThePageAndTheCategoryFlagsSurviveAnotherView) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->ChooseChannelTab(3);
  r.view->ChooseEffectTab(2);
  r.view->SelectChannel(35);
  r.view->ToggleCategoryStepping();
  // The view is released before it is deleted, and the new one is bound to the same bridge. The
  // page and the flags travel by that bridge, as the two views have nothing else of their own in
  // common.
  r.view->ReleaseNodeView();
  EXPECT_EQ(r.rig.hub->Sink(0)->ObserverCount(), 0u) << "a released view watches no port";
  delete r.view;
  // Stored in the rig so that its destructor deletes the new view and not the old one a second
  // time.
  r.view = static_cast<View*>(View::Class()->create(&r.window, r.rig.doc.get()));
  ASSERT_NE(r.view, nullptr);
  r.view->BindNodeView(r.rig.Bridge());
  EXPECT_EQ(r.view->ChannelTab(), 3);
  EXPECT_EQ(r.view->EffectTab(), 2);
  EXPECT_EQ(r.view->SingleChannel(), 35) << "the current channel restarts from the hub's";
  // The flags are kept for each channel. Channel 35 is the one that was current when stepping was
  // switched on.
  EXPECT_EQ(r.view->CategoryStepping()[35], 1);
  // Page 3 starts at (3 - 1) * 16 = 32, so row 0 is bound to channel 32: the restored page has
  // reached the controls and not just the tab.
  EXPECT_EQ(r.c().rows[0].volume->Id(0), View::ParamId(323, 32));
}

// Checks that both pictures can be taken and written. What they show is not compared with
// anything.
TEST(MultisetupView, Screenshot) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  r.window.show();
  r.view->ChooseChannelTab(1);
  r.view->ChooseEffectTab(0);
  Pump();
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((ScreenshotDir() / "multisetup-view-strips.png").string())));
  r.view->ChooseChannelTab(0);
  Pump();
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((ScreenshotDir() / "multisetup-view-single.png").string())));
}

TEST(MultisetupInTheProgram, ClickingTheSamplersMemoryShowsTheMixer) {
  ProgramSession program("tarrow-views-test-no-server");
  ASSERT_TRUE(program.Start());
  ASSERT_EQ(program.Header()->topLevelItemCount(), 1);
  ASSERT_TRUE(program.ClickMemory());

  // The dynamic cast gives null when the frame shows any other kind of user interface bridge, so
  // this also checks what the click on the memory led to.
  auto* ui = dynamic_cast<CCorvelInstrumentUiBridge*>(program.CurrentUi());
  ASSERT_NE(ui, nullptr) << "the frame shows the sampler's memory";
  auto* view = program.Shown<View>();
  ASSERT_NE(view, nullptr) << "the right-hand pane is the multisetup view";
  // The frame's current bridge, the one the view is bound to and the one it takes for the
  // instrument must be a single object.
  EXPECT_EQ(view->BoundUi(), ui);
  EXPECT_EQ(view->InstrumentBridge(), ui);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->LightsRunning());
  EXPECT_FALSE(view->PresetItems().empty());
  EXPECT_TRUE(program.Screenshot("main-frame-multisetup.png"));
  EXPECT_TRUE(program.Close());
}

// A reverb chosen for AUX FX 1 while the bus's output is still Off, as a new
// multisetup has it: the row's mix, bypass and panel take edits as for a
// heard effect, and a click on the Decay box puts the focus there, so that
// a typed value sets the decay and leaves the effect's drop-down alone.
TEST(MultisetupInTheProgram, AnEffectOnABusWithoutOutputsIsEditedAsAHeardOne) {
  ProgramSession program("tarrow-views-test-no-server");
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.ClickMemory());
  auto* view = program.Shown<View>();
  ASSERT_NE(view, nullptr);
  // The whole test rests on this starting point. With outputs already set it would exercise the
  // ordinary case.
  ASSERT_FALSE(view->AuxHasOutputs(0)) << "Off, as a new multisetup has it";
  const View::EffectRow& row = view->Ctl().effects[0];
  view->ChooseEffectTab(1);
  // The effect is looked up by its text, so the test does not depend on its place in the list. The
  // -1 remains when it is missing and is caught by the assertion below.
  int reverb = -1;
  for (int i = 0; i < row.type->ItemCount(); ++i)
    if (row.type->GetItemText(i) == QStringLiteral("Reverb")) reverb = i;
  ASSERT_GE(reverb, 0) << "the effects list has the Reverb";
  // The effect is swapped in at a block's start; without an audio device
  // the test renders the blocks.
  CCorvelEngine* engine = program.Hub()->Engine();
  ASSERT_NE(engine, nullptr);
  engine->realTime = false;
  row.type->SelectIndex(reverb, true);
  // Each look applies the routing and renders one block, then asks whether the panel has rows.
  // Rendering inside the condition is what moves the load forward; waiting alone would not.
  ASSERT_TRUE(program.PumpUntil([&] {
    engine->ApplyRoutingChange(nullptr);
    engine->ProcessBlock();
    return row.panel->RowCount() > 0;
  }, 10000)) << "the reverb's panel was built";
  program.Pump();
  // Two different conditions are checked here: the mix slider needs an effect chosen in the
  // drop-down, the bypass needs a panel with rows. The missing outputs may block neither and are
  // told by the tool tip alone.
  EXPECT_TRUE(row.wetDry->isEnabled()) << "an effect is present";
  EXPECT_EQ(row.wetDryLabel->State(), 1);
  EXPECT_TRUE(row.bypass->isEnabled()) << "the panel has rows";
  EXPECT_TRUE(row.panel->isEnabled());
  EXPECT_EQ(row.type->toolTip(), QStringLiteral("AUX 1 has no outputs: choose them under AUX OUTPUTS"));
  EXPECT_TRUE(program.Screenshot("main-frame-multisetup-aux-off.png"));

  // Found by its label among the panel's rows. A row may lack a name or an edit box, so both are
  // checked before the text is read.
  CDibLinkedEdit* decay = nullptr;
  for (int i = 0; i < row.panel->RowCount(); ++i)
    if (const TvRow& r = row.panel->Row(i); r.name && r.edit && r.name->WindowText() == QStringLiteral("Decay"))
      decay = r.edit.get();
  ASSERT_NE(decay, nullptr);
  ASSERT_TRUE(decay->isVisible());
  // A real mouse click instead of a call to set the focus, because the click's way to the focus is
  // what is being tested.
  QTest::mouseClick(decay, Qt::LeftButton, {}, decay->rect().center());
  program.Pump();
  EXPECT_EQ(QApplication::focusWidget(), decay) << "the click takes the focus to the box";
  // Selects the old text, so that the typed 0.5 replaces it instead of being added to it. Return
  // then finishes the entry.
  program.Key(Qt::Key_A, Qt::ControlModifier);
  for (Qt::Key k : {Qt::Key_0, Qt::Key_Period, Qt::Key_5, Qt::Key_Return}) program.Key(k);
  // Had the keys gone to the drop-down, they could have picked another entry, so its selection is
  // compared with the one made at the start.
  EXPECT_EQ(row.type->SelectedIndex(), reverb) << "the effect stays the Reverb";
  EXPECT_EQ(row.type->GetItemText(row.type->SelectedIndex()), QStringLiteral("Reverb"));
  EXPECT_NEAR(decay->text().toDouble(), 0.5, 1e-6) << decay->text().toStdString();
  EXPECT_TRUE(program.Close());
}

TEST(MultisetupView, TheCategoryFilterChoosesTheFirstPresetOfItsCategoryOrStepsThemAll) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  ASSERT_TRUE(r.rig.Bridge()->FindInstrumentNode());
  auto* presets = r.rig.Instrument()->FindMemoryFolder(CorvelMakeTag("K7P1"));
  ASSERT_NE(presets, nullptr);
  ASSERT_GE(presets->Children().size(), 2u);
  {
    EngineQuiesce change(r.rig.hub, true);
    auto* p1 = static_cast<CCorvelPreset*>(r.rig.hub->DataManager()->GetBank()->presets->GetAt(1));
    ASSERT_NE(p1, nullptr);
    // Gives the category to preset 1, so the expected choice differs from preset 0, which the
    // channel starts with.
    p1->SetCategory(u"Pads", 4);
    change.Reattach(true);
  }
  // The bank was edited directly and not by a command, so the bridge is refreshed before the
  // button gathers the categories from it.
  r.rig.Bridge()->OnRefresh();
  std::set<std::u16string> offered;
  std::u16string answer = u"Pads";
  bool accept = true;
  // Replaces the dialog by a function that notes what was offered and gives the prepared answer.
  // The return value tells accept from cancel. It is set on the class and holds references to this
  // test's locals, so it has to be taken out again at the end.
  View::SetCategoryChooser([&](QWidget*, const std::set<std::u16string>& cats, std::u16string* choice) {
    offered = cats;
    *choice = answer;
    return accept;
  });
  r.view->SelectChannel(1);
  r.view->SetSingleChannelPreset(0);
  // Accepting a category does two things at once: the channel gets the first preset of that
  // category, 0 becoming 1, and category stepping goes on for this channel.
  SendControlCommand(r.c().categoryButton, View::kIdCategoryButton, kNotifyClicked);
  EXPECT_EQ(offered.count(u"Pads"), 1u) << "the memory's categories are offered";
  EXPECT_EQ(r.view->ChannelProgram(1), 1) << "the category's first preset";
  EXPECT_EQ(r.view->CategoryStepping()[1], 1);

  // The answer changes together with the cancel. A view that used the answer without looking at
  // the return value would switch stepping off here and fail.
  accept = false;
  answer = u"";
  SendControlCommand(r.c().categoryButton, View::kIdCategoryButton, kNotifyClicked);
  EXPECT_EQ(r.view->CategoryStepping()[1], 1) << "cancel changes nothing";
  accept = true;
  SendControlCommand(r.c().categoryButton, View::kIdCategoryButton, kNotifyClicked);
  EXPECT_EQ(r.view->CategoryStepping()[1], 0) << "<All> switches stepping off";
  EXPECT_EQ(r.view->ChannelProgram(1), 1) << "and keeps the preset";
  // Takes out the function before the variables it refers to go out of scope. The chooser is
  // shared by all views of the class, so later tests would otherwise call into it.
  View::SetCategoryChooser(nullptr);
}

TEST(MultisetupView, ARowsPresetLeadsToItsNodeAndAMemoryPresetDropsOnARow) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->ChooseChannelTab(1);
  r.view->SelectChannel(3);
  r.view->SetSingleChannelPreset(1);
  // A row's control id is the base id plus the row number, which is how the view knows which row
  // was double-clicked.
  SendControlCommand(r.c().rows[3].presetDisplay, View::kIdRowPresetDisplay + 3, kNotifyDoubleClicked);
  CorvelNode* presetNode = r.rig.Instrument()->FindMemoryFolder(CorvelMakeTag("K7P1"))->FindChildByNumber(1);
  ASSERT_NE(presetNode, nullptr);
  // The preset's node is looked up in the rig's map of tree items, and the frame must have
  // selected exactly that item.
  EXPECT_EQ(r.rig.frame.selected, r.rig.map.Find(presetNode));
  // Cleared so that the next check can tell a row that selects nothing from one that leaves the
  // old selection.
  r.rig.frame.selected = nullptr;
  SendControlCommand(r.c().rows[4].presetDisplay, View::kIdRowPresetDisplay + 4, kNotifyDoubleClicked);
  EXPECT_EQ(r.rig.frame.selected, nullptr) << "a row without a preset leads nowhere";

  Drag drag(r.rig, {presetNode});
  ASSERT_TRUE(drag.data);
  const QByteArray payload = drag.data->data(CorvelNodeFormatOfKind(kNodeMemoryPreset));
  // The rows begin at y = 36, so 30 lies above them and the drag is refused there.
  EXPECT_EQ(r.view->OnPresetDragOver(payload, QPoint(100, 30)), 0) << "above the first row";
  // Rows are 17 pixels high from y = 36 on. The point's y is 36 + 102 + 8 = 146, and (146 - 36) /
  // 17 is 6 with a remainder of 8, about the middle of row 6.
  const QPoint row6(100, 36 + 17 * 6 + 8);
  EXPECT_EQ(r.view->OnPresetDragOver(payload, row6), 1);
  // The preset is already in the memory, so the drop copies nothing in: it makes the row's channel
  // current and gives it number 1.
  EXPECT_EQ(r.view->OnMemoryPresetDrop(payload, row6), 1);
  EXPECT_EQ(r.view->SingleChannel(), 6);
  EXPECT_EQ(r.view->ChannelProgram(6), 1);
  EXPECT_EQ(r.Live(7, 321).AsInt(), 1);
}

namespace {
// An effect with six parameters: a frequency, an on/off switch, the wet/dry
// mix (at the index the test gives), a stepped amount, a list and a trigger.
class SixParamFx : public CFxData {
 public:
  // The index of the mix among the six parameters, or -1 for an effect that has none.
  explicit SixParamFx(int mixIndex) : mix_(mixIndex) {}
  void GetInfo(FxInfo* info) override {
    *info = FxInfo{};
    info->hasMixParam = mix_ >= 0 ? 1 : 0;
    info->mixParamIndex = mix_;
  }
  void GetParamCount(int* count) override { *count = 6; }
  // Fills in one parameter's description. The index picks from tables of six, so it must lie
  // within 0 to 5, in step with GetParamCount.
  void GetParamInfo(int index, FxParamInfo* p) override {
    *p = FxParamInfo{};
    p->index = index;
    static const char16_t* const kNames[6] = {u"Freq", u"Sync", u"Mix", u"Depth", u"Shape", u"Tap"};
    // The type decides the control the panel builds: 2 and 3 become sliders, 1 and 4 drop-downs, 0
    // a trigger. The tests below expect exactly this mapping.
    static const int kTypes[6] = {2, 1, 2, 3, 4, 0};
    FxCopyText(p->name, kNames[index]);
    FxCopyText(p->units, index == 0 ? u"Hz" : u"");
    p->valueType = kTypes[index];
    // Set for the frequency alone. The panel test expects that parameter's slider to be the one
    // that does not work linearly.
    if (index == 0) p->kind = 10;
    // Type 2 carries its limits in the float members, the other types in the integer ones, so each
    // branch must fill the kind that belongs to the type.
    if (p->valueType == 2) {
      // The mix runs from 0 to 100 and the frequency from 20 to 20000. The test of the wet/dry
      // slider finds this 100 again as the slider's maximum.
      p->min.f = index == 2 ? 0.0f : 20.0f;
      p->max.f = index == 2 ? 100.0f : 20000.0f;
      p->step.f = 1.0f;
      p->defaultValue.f = index == 2 ? 50.0f : 1000.0f;
    } else {
      p->min.i = 0;
      p->max.i = 10;
      p->step.i = 1;
      p->defaultValue.i = index == 4 ? 1 : 0;
    }
  }
  // The list alone has named entries, three of them. This count is the limit for the entry number
  // in GetEnumName.
  void GetEnumCount(int index, int* count) override { *count = index == 4 ? 3 : 0; }
  void GetEnumName(int, int entry, char16_t* name) override {
    static const char16_t* const kShapes[3] = {u"Sine", u"Square", u"Saw"};
    FxCopyText(name, kShapes[entry]);
  }

 private:
  int mix_;
};

// The view with an aux slot the test loads itself.
class SlotView : public CCorvelMultisetupView {
 public:
  using CCorvelMultisetupView::CCorvelMultisetupView;
  AuxSlot state = AuxSlot::kEmpty;
  CCorvelEffect* effect = nullptr;  // the test holds one reference
  int busyCalls = 0;

 protected:
  // Answers for slot 0 with the state the test has set; the other slots are empty. A loaded slot
  // hands out the effect with one more reference, which the caller has to give back. In the other
  // states the pointer stays null and no reference is taken.
  AuxSlot AuxEffectSlot(int k, CCorvelEffect** settings) override {
    *settings = nullptr;
    if (k != 0) return AuxSlot::kEmpty;
    if (state == AuxSlot::kBusy) ++busyCalls;
    if (state != AuxSlot::kLoaded) return state;
    effect->refCount.fetch_add(1);
    *settings = effect;
    return state;
  }
};

// Owns the effect through the unique pointer and deletes the view first, so the view does not
// outlive the effect it was shown. The reference count starts at 1 for the rig itself, so a
// balanced view always brings it back to 1 and not to 0.
struct SlotRig {
  BridgeRig rig;
  QWidget window;
  SlotView* view = nullptr;
  std::unique_ptr<CCorvelEffect> effect;
  explicit SlotRig(int mixIndex) : effect(std::make_unique<CCorvelEffect>(new SixParamFx(mixIndex))) {
    FillMemory(rig);
    if (CCorvelEngine* e = rig.hub->Engine(); e && e->Execution()) e->Execution()->SetLiveMixWaitSteps(0);
    effect->refCount = 1;
    // Built directly instead of through the class's create function, because the overridden slot
    // needs this type. OnCreate is therefore called by hand. The effect and the loaded state are
    // set before the view is bound, so the first filling of the row already finds them.
    view = new SlotView(rig.doc.get(), &window);
    view->OnCreate();
    view->effect = effect.get();
    view->state = CCorvelMultisetupView::AuxSlot::kLoaded;
    view->BindNodeView(rig.Bridge());
  }
  ~SlotRig() { delete view; }
  const CCorvelMultisetupView::EffectRow& row() const { return view->Ctl().effects[0]; }
  // Returns the id of the one control that carries the row's value. The trigger is the last choice
  // without a check of its own, so the row must have one of the three.
  uint64_t RowId(int i) const {
    const TvRow& r = row().panel->Row(i);
    ValuedControl* c = r.slider ? static_cast<ValuedControl*>(r.slider.get())
                       : r.combo ? static_cast<ValuedControl*>(r.combo.get())
                                 : static_cast<ValuedControl*>(r.trigger.get());
    return c->Id(0);
  }
};
}  // namespace

TEST(MultisetupEffects, ThePanelHasARowPerParameterButTheMixWhichTheSliderTakes) {
  SlotRig r(2);
  ASSERT_EQ(r.row().panel->RowCount(), 5);
  // Pairs each row with the parameter it shows. The mix at index 2 gets no row, so rows 0 and 1
  // match their parameters and the later ones are shifted by one: row 2 shows parameter 3.
  const struct {
    int row, entry;
    bool slider, combo, trigger;
  } rows[] = {{0, 0, true, false, false},
              {1, 1, false, true, false},
              {2, 3, true, false, false},
              {3, 4, false, true, false},
              {4, 5, false, false, true}};
  for (const auto& x : rows) {
    const TvRow& tv = r.row().panel->Row(x.row);
    EXPECT_EQ(static_cast<bool>(tv.slider), x.slider) << x.row;
    EXPECT_EQ(static_cast<bool>(tv.combo), x.combo) << x.row;
    EXPECT_EQ(static_cast<bool>(tv.trigger), x.trigger) << x.row;
    // The id follows the parameter and not the row: row 2 shows parameter 3 and has 9094 + 3 =
    // 9097. The gap at 9096 is the mix, which the wet/dry slider below takes.
    EXPECT_EQ(r.RowId(x.row), View::ParamId(9094 + x.entry, View::kMultisetupObject)) << x.row;
  }
  EXPECT_EQ(r.row().wetDry->Id(0), View::ParamId(9096, View::kMultisetupObject));
  EXPECT_FLOAT_EQ(r.row().wetDry->Maximum(0).AsFloat(), 100.0f);
  EXPECT_FALSE(r.row().panel->Row(0).slider->Linear()) << "a frequency works logarithmically";
  EXPECT_EQ(r.row().panel->Row(3).combo->ItemCount(), 3);
  EXPECT_EQ(r.row().panel->Row(3).combo->GetItemText(2), QStringLiteral("Saw"));
  EXPECT_EQ(r.effect->refCount.load(), 1) << "every reference the panel took is given back";
  r.window.show();
  r.view->ChooseChannelTab(2);
  r.view->ChooseEffectTab(1);
  Pump();
  EXPECT_TRUE(r.row().panel->isVisible());
  EXPECT_FALSE(r.view->Ctl().effects[1].panel->isVisible()) << "one panel at a time";
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((ScreenshotDir() / "multisetup-view-effect.png").string())));
}

TEST(MultisetupEffects, WithoutAMixEveryParameterIsARowAndAnEmptySlotHasNone) {
  SlotRig r(-1);
  EXPECT_EQ(r.row().panel->RowCount(), 6);
  // Goes through all bindings, since an unbound slider is known by its absence from them and not
  // by a value of its own.
  for (const auto& e : r.view->Bindings().Entries())
    EXPECT_NE(e.control, static_cast<ValuedControl*>(r.row().wetDry)) << "no mix parameter: the slider stays unbound";
  EXPECT_EQ(r.RowId(5), View::ParamId(9094 + 5, View::kMultisetupObject));

  r.view->state = CCorvelMultisetupView::AuxSlot::kEmpty;
  // The slot's state is changed behind the view's back, so the row has to be refreshed by hand.
  r.view->RefreshEffectRow(0);
  EXPECT_EQ(r.row().panel->RowCount(), 0);
  EXPECT_FALSE(r.row().bypass->isEnabled());
  EXPECT_FALSE(r.row().wetDry->isEnabled()) << "the drop-down shows no effect";
  EXPECT_EQ(r.row().wetDryLabel->State(), 0);

  // A slot the loader is still filling: the rows come at the next idle pass.
  r.view->state = CCorvelMultisetupView::AuxSlot::kBusy;
  // A busy slot cannot be read yet, so the view notes that the row is still owed. The next idle
  // pass tries again, finds the slot loaded and builds all six rows.
  r.view->RefreshEffectRow(0);
  EXPECT_TRUE(r.view->EffectsDeferred());
  r.view->state = CCorvelMultisetupView::AuxSlot::kLoaded;
  r.view->OnIdleUpdate();
  EXPECT_FALSE(r.view->EffectsDeferred());
  EXPECT_EQ(r.row().panel->RowCount(), 6);
  // The panel has been built twice by now, so a reference kept by either pass would show here.
  EXPECT_EQ(r.effect->refCount.load(), 1);
}

// An aux bus whose AUX OUTPUTS entry is Off gets no sends and its effect
// does not run: each control of the row says why, while the effect stays
// as editable as a heard one (its bypass and panel are not greyed). Outputs
// chosen, the tips go; the undo of that choice brings them back. Nothing the
// row stores changes on the way.
TEST(MultisetupEffects, AnAuxBusWithoutOutputsSaysSoOnItsEffectsRow) {
  SlotRig r(2);
  ASSERT_EQ(r.row().panel->RowCount(), 5);
  CCorvelDropdownMenuButton* outputs = r.view->Ctl().auxOutputButton[0];
  ASSERT_NE(outputs, nullptr);
  r.window.resize(r.view->size());
  r.window.show();
  r.view->ChooseEffectTab(1);
  Pump();
  const QString tip = QStringLiteral("AUX 1 has no outputs: choose them under AUX OUTPUTS");
  // Checks the whole row for one of the two states. Switching the outputs may change the tool tips
  // and nothing else, so the enabled states are expected alike in both.
  auto expectRow = [&](bool routed) {
    EXPECT_EQ(r.view->AuxHasOutputs(0), routed);
    EXPECT_TRUE(r.row().bypass->isEnabled()) << "the panel has rows";
    EXPECT_TRUE(r.row().panel->isEnabled());
    // The mix wants an effect named in the drop-down, which this rig's slot does without.
    EXPECT_FALSE(r.row().wetDry->isEnabled());
    // The label's state goes with the mix slider: 0 while the drop-down names no effect.
    EXPECT_EQ(r.row().wetDryLabel->State(), 0);
    EXPECT_TRUE(r.row().type->isEnabled()) << "the effect can be chosen first";
    // The comparison with !routed covers both directions: the tip must be on all four controls
    // without outputs and on none of them with outputs.
    for (QWidget* w : {static_cast<QWidget*>(r.row().type), static_cast<QWidget*>(r.row().wetDry),
                       static_cast<QWidget*>(r.row().bypass), static_cast<QWidget*>(r.row().panel)})
      EXPECT_EQ(w->toolTip() == tip, !routed) << w->metaObject()->className();
    if (routed) EXPECT_TRUE(r.row().bypass->toolTip().contains(QStringLiteral("bypassed")));
    // The other rows speak of their own buses.
    EXPECT_EQ(r.view->Ctl().effects[1].type->toolTip(),
              r.view->AuxHasOutputs(1) ? QString() : QStringLiteral("AUX 2 has no outputs: choose them under AUX OUTPUTS"));
  };
  CCorvelExecution* x = r.rig.hub->Engine()->Execution();
  // -1 is Off, both as the button's value and as the engine's output index for the bus. 0 is the
  // first output pair.
  ASSERT_EQ(outputs->Value(0).AsInt(), -1) << "Off, as a new bank has it";
  {
    SCOPED_TRACE("Off");
    expectRow(false);
  }
  // Remembered before the outputs are touched and compared after the undo, to show that the way
  // there and back stores nothing in these two.
  const ControlValue wet = r.row().wetDry->Value(0), bypass = r.row().bypass->Value(0);
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((ScreenshotDir() / "multisetup-view-aux-no-outputs.png").string())));

  outputs->SetValue(0, ControlValue::Int(0), true, true);
  Pump();
  {
    SCOPED_TRACE("the first output pair");
    expectRow(true);
    EXPECT_EQ(x->Aux(0).outputIndex, 0);
  }
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((ScreenshotDir() / "multisetup-view-aux-outputs.png").string())));

  // No reread is asked for: the undo itself must bring the button, the tips and the engine's
  // output index back.
  ASSERT_TRUE(r.rig.hub->Undo());
  Pump();
  {
    SCOPED_TRACE("undone");
    EXPECT_EQ(outputs->Value(0).AsInt(), -1);
    expectRow(false);
    EXPECT_EQ(x->Aux(0).outputIndex, -1);
  }
  EXPECT_EQ(r.row().wetDry->Value(0), wet) << "the mix is as it was";
  EXPECT_EQ(r.row().bypass->Value(0), bypass) << "and the bypass";
}

// The current channel's controller labels are its preset's as they are, an
// empty one too; "-" stands only for a channel without a preset.
TEST(MultisetupView, TheControllerLabelsAreThePresetsEvenEmpty) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  auto* preset = static_cast<CCorvelPreset*>(r.rig.hub->DataManager()->GetBank()->presets->GetAt(0));
  ASSERT_NE(preset, nullptr);
  // The labels are an array inside the preset, so sizeof covers all of them. Clearing first
  // matters for the copy below, which writes no terminator of its own: the zeros behind the text
  // end it.
  std::memset(preset->controllerLabels, 0, sizeof preset->controllerLabels);
  std::u16string_view cutoff = u"Cutoff";
  std::copy(cutoff.begin(), cutoff.end(), preset->controllerLabels[2]);
  r.view->SelectChannel(3);
  // The preset is chosen after its labels were written, so the view reads the new ones.
  r.view->SetSingleChannelPreset(0);
  Pump();
  for (int j = 0; j < 16; ++j)
    EXPECT_EQ(r.c().controllerLabel[size_t(j)]->WindowText(), j == 2 ? QStringLiteral("Cutoff") : QString()) << j;
  r.view->SetSingleChannelPreset(-1);
  Pump();
  // Without a preset all 16 labels show the dash, label 2 included, so nothing of the former
  // preset stays behind.
  for (int j = 0; j < 16; ++j) EXPECT_EQ(r.c().controllerLabel[size_t(j)]->WindowText(), QStringLiteral("-")) << j;
}

TEST(MultisetupView, TheFilterGraphicHoldsACopyOfTheCurrentPresetsFirstFilter) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->SelectChannel(9);
  r.view->SetSingleChannelPreset(0);
  auto* preset = static_cast<CCorvelPreset*>(r.rig.hub->DataManager()->GetBank()->presets->GetAt(0));
  ASSERT_NE(preset, nullptr);
  auto* voice = static_cast<CCorvelVoice*>(preset->GetVoices()->GetAt(0));
  // Both the voice and its filter must exist, otherwise the comparison of the two blocks below
  // would prove nothing.
  ASSERT_TRUE(voice && voice->GetFilter());
  CCorvelFilter* shown = r.c().filterGraphic->FilterBlock();
  ASSERT_NE(shown, nullptr);
  // The pointers must differ. A graphic holding the bank's block would be left with a dangling
  // pointer when the preset is replaced or deleted.
  EXPECT_NE(shown, voice->GetFilter()) << "the graphic never holds the bank's own block";
  // The copy is drawn for the current channel, so the graphic is also told the channel's index.
  EXPECT_EQ(r.c().filterGraphic->ModelIndex(), 9) << "as channel 9 plays it";
  EXPECT_FALSE(r.c().filterGraphic->Dirty());
  r.view->SetSingleChannelPreset(-1);
  EXPECT_EQ(r.c().filterGraphic->FilterBlock(), nullptr) << "no preset, no filter";
}

TEST(MultisetupView, TheEngineStopsAndStartsAgainAndTheDocumentGoesFirst) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  CorvelMidiSink* port0 = r.rig.hub->Sink(0);
  ASSERT_NE(port0, nullptr);
  EXPECT_EQ(port0->ObserverCount(), 1u);
  // Stopping must end the lights thread and take the observer off the port, as the sinks may not
  // call into a view that is waiting for the engine.
  r.view->OnUpdate(kHintEngineStopping, nullptr);
  EXPECT_FALSE(r.view->LightsRunning());
  EXPECT_EQ(port0->ObserverCount(), 0u);
  r.view->OnUpdate(kHintEngineRestarted, nullptr);
  EXPECT_TRUE(r.view->LightsRunning());
  EXPECT_TRUE(r.view->MeterRefresher().Running());
  EXPECT_EQ(port0->ObserverCount(), 1u) << "attached once, however often it starts";
  // A second restart without a stop in between must not register the view again. Two registrations
  // would give a count of 2 and deliver each message twice.
  r.view->OnUpdate(kHintEngineRestarted, nullptr);
  EXPECT_EQ(port0->ObserverCount(), 1u);

  // Reports still queued when the document takes the controls away find nothing.
  r.view->OnVolumeChange(0, 1.0f);
  r.view->OnTempoChange(90.0f);
  // The two reports above have not been shown when the controls go. The pump afterwards lets a
  // timer still pending run, and it must get by without any control.
  r.view->OnUpdate(kHintDocumentDestroyed, nullptr);
  EXPECT_EQ(r.view->Ctl().channelTabs, nullptr);
  Pump();
  EXPECT_FALSE(r.view->LightsRunning());
}

TEST(MultisetupView, AClickInARowSelectsItsChannelOnlyInMultiMode) {
  MultiRig r;
  ASSERT_NE(r.view, nullptr);
  r.window.show();
  r.view->ChooseChannelTab(2);
  r.view->SelectChannel(16);
  Pump();
  // Sent to a control inside the row and not to the view, so the press must select the channel on
  // its way: page 2 starts at 16, and row 5 gives 16 + 5 = 21.
  SendMouse(r.c().rows[5].volume, QEvent::MouseButtonPress, QPoint(2, 2));
  SendMouse(r.c().rows[5].volume, QEvent::MouseButtonRelease, QPoint(2, 2));
  EXPECT_EQ(r.view->SingleChannel(), 21) << "a press on a row's control";
  // Here the press hits the view itself and the row comes from its height: y is 36 + 153 + 4 =
  // 193, and (193 - 36) / 17 gives row 9, channel 16 + 9 = 25.
  SendMouse(r.view, QEvent::MouseButtonPress, QPoint(300, 36 + 17 * 9 + 4));
  EXPECT_EQ(r.view->SingleChannel(), 25) << "a press on the row itself";
  SendMouse(r.view, QEvent::MouseButtonPress, QPoint(300, 30));
  EXPECT_EQ(r.view->SingleChannel(), 25) << "above the first row";

  // The mode is written straight into the engine, which tells the view nothing. Choosing the page
  // again makes the view look at it and set the rows' enabled states.
  r.engine()->Midi()->inputRing.channelMode = 1;  // poly: the current channel is the one played
  r.view->ChooseChannelTab(2);
  EXPECT_FALSE(r.c().rows[0].volume->isEnabled()) << "only the current channel's row is enabled";
  // Row 9 is channel 25, the one selected last.
  EXPECT_TRUE(r.c().rows[9].volume->isEnabled());
  // The same kind of press that worked above, now on row 3. In this mode it must leave channel 25
  // current, while the row's number button further down still selects 16 + 3 = 19.
  SendMouse(r.view, QEvent::MouseButtonPress, QPoint(300, 36 + 17 * 3 + 4));
  EXPECT_EQ(r.view->SingleChannel(), 25);
  SendControlCommand(r.c().rows[3].number, View::kIdRowChannelNumber + 3, kNotifyClicked);
  EXPECT_EQ(r.view->SingleChannel(), 19) << "the channel number selects whatever the mode";
  r.engine()->Midi()->inputRing.channelMode = 0;
}

// A start whose audio driver could not be opened is told once, at the first
// output the user then chooses, and never again after.
TEST(MultisetupView, TheFirstOutputChosenAfterTheDriverFailedToOpenTellsWhy) {
  MultiRig r;
  ASSERT_TRUE(r.view);
  // No JACK server answers to this name: the driver cannot be opened.
  const QByteArray server = qgetenv("JACK_DEFAULT_SERVER");
  // The process id makes the server name differ between test programs that run at the same time.
  qputenv("JACK_DEFAULT_SERVER", QByteArray("tarrow-nobody-") + QByteArray::number(QCoreApplication::applicationPid()));
  // The rig's hub is already running, so it is stopped before it can be started with other
  // settings.
  r.rig.hub->Stop();
  AudioStartSettings s;
  s.audioType = kCorvelAudioAsio;
  s.asioDeviceIndex = 0;
  s.sampleRate = 48000;
  s.bufferSize = 128;
  r.rig.hub->Start(s);
  // Put back as soon as the start has been tried, before any check, so a failing assertion cannot
  // leave the made-up name to the tests that follow.
  qputenv("JACK_DEFAULT_SERVER", server);
  ASSERT_NE(r.rig.hub->Asio(), nullptr);
  // The failed start is just noted in this flag and stays there until the user chooses an output.
  EXPECT_TRUE(r.rig.hub->Asio()->openFailed);

  const std::u16string headline = u"The audio system could not be initialized.";
  // Choosing an output is the moment the message appears. It is counted by its headline, so other
  // boxes would not disturb the count.
  r.c().rows[0].outputButton->SetValue(0, V::Int(1), true, true);
  Pump();
  EXPECT_EQ(r.rig.boxes.Count(headline), 1);
  // Telling clears the flag, and that is what keeps the second choice silent.
  EXPECT_FALSE(r.rig.hub->Asio()->openFailed);
  // A different button on purpose: the message is given once for the failed start and not once for
  // each control.
  r.c().auxOutputButton[0]->SetValue(0, V::Int(1), true, true);
  Pump();
  EXPECT_EQ(r.rig.boxes.Count(headline), 1) << "told once";
}
