// The Preferences pages as the user meets them: the lists and their entries,
// the ranges and corrections of the edits, which controls are live, Apply,
// Use Defaults, Clear Now, and the folder and editor choosers.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <functional>

#include "app/CRegistryKey.h"
#include "app/CorvelDialogFields.h"
#include "browser/bridges/CCorvelSettingsPropertySheet.h"
#include "browser/bridges/CRecordingDirectoryDialog.h"
#include "commands/K7ObjectCommands.h"
#include "controls/CorvelCurveControls.h"
#include "engine/core/CorvelCreator.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/CorvelMidiSink.h"
#include "host/midi/VostraneMidiSystem.h"
#include "os/OsAsioDriver.h"
#include "platform/CorvelPlatform.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"

namespace {
using Sheet = CCorvelSettingsPropertySheet;

// Opens Preferences on the rig's bridge; the user plays on the shown sheet,
// starting at the page of an index. OK only when the user presses it.
void WithSheet(BridgeRig& r, int page, const std::function<void(Sheet&)>& user,
               const std::function<void(Sheet&)>& before = nullptr) {
  // The count catches a script that is never called: without it the user's checks would be skipped
  // and the test would pass having looked at nothing.
  int runs = 0;
  CorvelSetPreferencesScript([&](Sheet& s) {
    ++runs;
    // This has to come before BuildPages, so that values planted here are what the controls are
    // built from and corrected against.
    if (before) before(s);
    s.BuildPages();
    s.show();
    s.SetActivePage(page);
    // Lets the show and the page change work through their events, so that the user finds the
    // controls in their settled state.
    QApplication::processEvents();
    user(s);
    s.hide();
  });
  r.Bridge()->OnPreferences();
  // The script captures locals of this call by reference, so it is taken away before they go out
  // of scope; a later OnPreferences would otherwise call into a dead frame.
  CorvelSetPreferencesScript(nullptr);
  EXPECT_EQ(runs, 1);
}

// Gives the entries in list order, so that one comparison checks count, order and wording
// together.
QStringList Texts(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// Types a text into an edit and leaves it, as a user does.
void Type(QLineEdit* edit, const QString& text) {
  // A fatal check in a helper leaves only the helper. The calling test goes on and fails at its
  // own next check of the field.
  ASSERT_NE(edit, nullptr);
  edit->setText(text);
  // setText does not emit editingFinished, so a range correction made on leaving the field has to
  // be provoked here; the callers compare the text only after this.
  CorvelLeaveField(edit);
}

// Writes prefs_<name>.png into the build directory for a person to look at. Only the saving is
// checked; the picture is compared with nothing.
void Shoot(Sheet& s, const char* name) {
  QApplication::processEvents();
  const auto path = std::filesystem::path(TARROW_BINARY_DIR) / (std::string("prefs_") + name + ".png");
  EXPECT_TRUE(s.grab().save(QString::fromStdString(path.string())));
}

// Falls back to one processor when no platform is set, so that the expectations built on it still
// have a number.
int Processors() { return gCorvelPlatform ? gCorvelPlatform->GetProcessorCount() : 1; }
}  // namespace

TEST(PreferencePages, TheAudioPageListsTheDriversByTheirLinuxNamesWithRatesAndBufferSizes) {
  BridgeRig r;
  WithSheet(r, 0, [&](Sheet& s) {
    CCorvelAudioPropertiesPage& a = s.audio;
    auto* type = a.Control<QComboBox>(545);
    ASSERT_NE(type, nullptr);
    // The plain output first, then every driver by its index.
    ASSERT_EQ(type->count(), static_cast<int>(OsAsioDrivers().size()) + 1);
    EXPECT_EQ(type->itemText(0), QStringLiteral("ALSA"));
    // Each row carries a driver index as its data and -1 stands for the plain output, so a
    // driver's row is its index plus one: JACK is row 1 with index 0.
    EXPECT_EQ(type->itemData(0).toInt(), -1);
    EXPECT_EQ(type->itemText(1), QStringLiteral("JACK"));
    EXPECT_EQ(type->itemData(1).toInt(), 0);
    EXPECT_EQ(type->currentIndex(), 0) << "the rig plays through the ALSA output";
    for (const QString& t : Texts(type)) EXPECT_FALSE(t.contains(QStringLiteral("DirectSound")) || t.contains(QStringLiteral("ASIO")));

    auto* rate = a.Control<QComboBox>(548);
    EXPECT_EQ(Texts(rate), (QStringList{QStringLiteral("44.1 kHz"), QStringLiteral("48.0 kHz"), QStringLiteral("96.0 kHz"),
                                        QStringLiteral("192.0 kHz")}));
    EXPECT_EQ(rate->currentData().toInt(), 48000);

    // The list ends at 10 msec, so its length grows with the rate: 480 frames at 48 kHz and 1920
    // at 192 kHz are both 10.0 msec. The star marks the preferred size, which stays 128 frames
    // while its time shrinks, as 128 / 44100 gives 2.9 msec and 128 / 192000 gives 0.7.
    struct Case {
      int rateIndex;
      int count;
      const char* last;
      const char* preferred;
    } cases[] = {{0, 18, "440 (10.0 msec)", "* 128 (2.9 msec)"},
                 {1, 19, "480 (10.0 msec)", "* 128 (2.7 msec)"},
                 {3, 26, "1920 (10.0 msec)", "* 128 (0.7 msec)"}};
    auto* buffer = a.Control<QComboBox>(547);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.rateIndex);
      // Choosing a rate refills the buffer list in the same control, which is why the buffer
      // pointer taken before the loop stays good for every case.
      rate->setCurrentIndex(c.rateIndex);
      ASSERT_EQ(buffer->count(), c.count);
      EXPECT_EQ(buffer->itemText(c.count - 1), QString::fromLatin1(c.last));
      EXPECT_TRUE(Texts(buffer).contains(QString::fromLatin1(c.preferred)));
      // 12 frames last 12 * 1000 / rate msec, hence the 12000.0; at 44.1 kHz that is 0.27, shown
      // as 0.3.
      EXPECT_EQ(buffer->itemText(0), QStringLiteral("12 (%1 msec)").arg(12000.0 / rate->currentData().toInt(), 0, 'f', 1));
    }
    Shoot(s, "audio");
  }, [](Sheet& s) { s.audio.values.bufferSize = 512; });
}

TEST(PreferencePages, AStoredBufferSizeTheListDoesNotHoldBecomesThePreferredOne) {
  BridgeRig r;
  WithSheet(
      r, 0,
      [&](Sheet& s) {
        // 512 frames at 48 kHz last about 10.7 msec, and the list stops at 480. The replacement
        // must reach both the shown entry and the page's values, or the page would show one size
        // and hold another.
        EXPECT_EQ(s.audio.Control<QComboBox>(547)->currentText(), QStringLiteral("* 128 (2.7 msec)"));
        EXPECT_EQ(s.audio.values.bufferSize, 128);
      },
      [](Sheet& s) { s.audio.values.bufferSize = 512; });  // beyond 10 ms at 48 kHz
}

TEST(PreferencePages, TheAudioPageHoldsItsNumbersToTheirRanges) {
  BridgeRig r;
  WithSheet(r, 0, [&](Sheet& s) {
    CCorvelAudioPropertiesPage& a = s.audio;
    // The lower limit of control 1364 is 2, so on a machine with one processor the range becomes 2
    // to 2 instead of ending below its start.
    const int machine = std::max(2, Processors());
    // Limits are in the arrows' own units, not always the edit's: 535 counts half seconds, so its
    // 1 to 120 is the 0.5 to 60.0 that edit 533 shows.
    struct Range {
      int spin, low, high;
    } ranges[] = {{539, 16, 256}, {535, 1, 120}, {552, 10, 80}, {554, -30, 12}, {543, 1, 19}, {1364, 2, machine}};
    for (const Range& g : ranges) {
      SCOPED_TRACE(g.spin);
      auto* spin = a.Control<CorvelUpDown>(g.spin);
      ASSERT_NE(spin, nullptr);
      EXPECT_EQ(spin->Minimum(), g.low);
      EXPECT_EQ(spin->Maximum(), g.high);
    }
    // Text outside a range goes to the nearer limit, and the pre-roll keeps one decimal, so 2.24
    // becomes 2.2. The empty text in the last row stands for the machine's own upper limit, filled
    // in by the loop below.
    struct Typed {
      int edit;
      const char* text;
      const char* shown;
    } typed[] = {{533, "0.2", "0.5"}, {533, "75", "60.0"}, {533, "2.24", "2.2"}, {534, "5", "16"},
                 {534, "300", "256"}, {534, "64", "64"},    {550, "95", "80"},    {550, "3", "10"},
                 {553, "-40", "-30"}, {553, "20", "12"},    {553, "-6", "-6"},    {537, "0", "1"},
                 {537, "25", "19"},   {1363, "1", "2"},     {1363, "999", ""}};
    for (const Typed& t : typed) {
      SCOPED_TRACE(std::to_string(t.edit) + " " + t.text);
      auto* edit = a.Control<QLineEdit>(t.edit);
      Type(edit, QString::fromLatin1(t.text));
      const QString shown = *t.shown ? QString::fromLatin1(t.shown) : QString::number(machine);
      EXPECT_EQ(edit->text(), shown);
    }
    // The pre-roll's arrows step half seconds and stop at 0.5 and 60.0.
    auto* preroll = a.Control<QLineEdit>(533);
    auto* arrows = a.Control<CorvelUpDown>(535);
    Type(preroll, QStringLiteral("1"));
    EXPECT_EQ(preroll->text(), QStringLiteral("1.0"));
    // The position is in half seconds, so 1.0 is position 2 and one step up gives 1.5.
    EXPECT_EQ(arrows->Pos(), 2);
    arrows->Step(1);
    EXPECT_EQ(preroll->text(), QStringLiteral("1.5"));
    // Two of the five steps reach 0.5 from 1.5; the other three press against the lower limit and
    // must change nothing.
    for (int i = 0; i < 5; ++i) arrows->Step(-1);
    EXPECT_EQ(preroll->text(), QStringLiteral("0.5"));
    Type(preroll, QStringLiteral("60"));
    arrows->Step(1);
    EXPECT_EQ(preroll->text(), QStringLiteral("60.0"));
    // The edits take only the characters of their numbers.
    EXPECT_EQ(static_cast<CRestrictedEdit*>(a.Control<QLineEdit>(553))->AllowedCharacters().substr(0, 12),
              u"0123456789-+");
  });
}

TEST(PreferencePages, TheAudioPageEnablesWhatTheChosenDriverAndSwitchesAllow) {
  BridgeRig r;
  WithSheet(r, 0, [&](Sheet& s) {
    CCorvelAudioPropertiesPage& a = s.audio;
    auto on = [&](int id) { return a.Control<QWidget>(id)->isEnabled(); };
    // The first three columns are what is set, the last three what must then be live. The
    // optimal-size box and the buffer list are live by driver, the streaming controls by their own
    // switch.
    struct Case {
      int type;  // 0 ALSA, 1 JACK
      bool optimal, streaming;
      bool optimalLive, bufferLive, streamingLive;
    } cases[] = {
        {0, true, false, false, true, false},  // the ALSA output keeps its buffer list, whatever the box says
        {1, true, true, false, false, true},   // the JACK server's period is the size, whatever the box said
        {1, false, true, false, false, true},
    };
    for (const Case& c : cases) {
      // Packs the case into one number for the failure message: type 1 with optimal off and
      // streaming on gives 4 + 0 + 1 = 5.
      SCOPED_TRACE(c.type * 4 + c.optimal * 2 + c.streaming);
      a.Control<QComboBox>(545)->setCurrentIndex(c.type);
      a.Control<QCheckBox>(669)->setChecked(c.optimal);
      a.Control<QCheckBox>(532)->setChecked(c.streaming);
      // setChecked does not emit clicked, so the states are worked out by an explicit call instead
      // of relying on the page's handlers.
      a.UpdateControlStates();
      EXPECT_EQ(on(669), c.optimalLive);
      EXPECT_EQ(on(547), c.bufferLive);
      EXPECT_EQ(on(670), c.bufferLive);
      for (int id : {533, 535, 541, 534, 539, 540}) EXPECT_EQ(on(id), c.streamingLive) << id;
      // Neither output has a driver panel; the VST group is the plug-in's.
      for (int id : {546, 641, 642, 537, 543}) EXPECT_FALSE(on(id)) << id;
    }
    // With a single processor there is nothing to share out, so the box and the edit below are
    // expected dead; the test holds on either kind of machine.
    const bool several = Processors() > 1;
    EXPECT_EQ(on(1362), several);
    a.Control<QCheckBox>(1362)->setChecked(true);
    a.values.multipleProcessors = true;
    a.UpdateControlStates();
    EXPECT_EQ(on(1363), several);
    // Only the value is turned off while the box stays checked. That 1363 goes dead all the same
    // shows that the enabling follows the page's value, not the box.
    a.values.multipleProcessors = false;
    a.UpdateControlStates();
    EXPECT_FALSE(on(1363));
    EXPECT_FALSE(on(1365));
  });
}

TEST(PreferencePages, ApplyWorksInPlaceOrRestartsAndThenOnlyOkLeaves) {
  BridgeRig r;
  // Kept to tell a change in place from a restart by comparing addresses. Once a restart has
  // happened this pointer must not be followed, so the later checks ask the hub again.
  CCorvelEngine* engine = r.hub->Engine();
  WithSheet(r, 0, [&](Sheet& s) {
    ASSERT_NE(s.ApplyButton(), nullptr);
    EXPECT_TRUE(s.ApplyButton()->isEnabled()) << "a shown page counts as changed";
    EXPECT_TRUE(s.CancelButton()->isEnabled());
    Type(s.audio.Control<QLineEdit>(550), QStringLiteral("30"));
    Type(s.audio.Control<QLineEdit>(553), QStringLiteral("-6"));
    s.ApplyButton()->click();
    EXPECT_EQ(r.hub->Engine(), engine) << "in place: no restart";
    EXPECT_EQ(engine->Budget().limit, 30);
    // Turns the linear gain back into decibels: a gain of about 0.501 is 20 * log10(0.501) = -6.0.
    EXPECT_NEAR(20.0 * std::log10(r.hub->Execution()->HeadroomGain()), -6.0, 0.01);
    EXPECT_TRUE(r.hints.Saw(kHintSettingsChanged));
    // What Apply has put into effect can't be taken back by leaving, so Cancel goes dead and OK is
    // the one way out.
    EXPECT_FALSE(s.CancelButton()->isEnabled());
    // Neither Cancel nor the window's close leaves the sheet now.
    s.CancelButton()->click();
    static_cast<QDialog&>(s).reject();
    EXPECT_TRUE(s.isVisible());
    s.close();
    EXPECT_TRUE(s.isVisible());
    // A new rate restarts the engine; here the ALSA device is missing, and
    // the message names it.
    s.audio.Control<QComboBox>(548)->setCurrentIndex(2);
    s.ApplyButton()->click();
    // The hub must come back with an execution even though the device could not be opened, and the
    // new rate and the 30 applied earlier must both survive the restart.
    ASSERT_NE(r.hub->Execution(), nullptr);
    EXPECT_EQ(r.hub->Execution()->SampleRate(), 96000);
    EXPECT_EQ(r.hub->Engine()->Budget().limit, 30);
    EXPECT_EQ(r.boxes.Count(u"The audio system could not be initialized."), 1);
    // Guards the back() below, which has no meaning on an empty list.
    ASSERT_FALSE(r.boxes.shown.empty());
    const std::u16string& text = r.boxes.shown.back().text;
    EXPECT_NE(text.find(u"the ALSA device \"tarrow_no_such_pcm\""), std::u16string::npos);
    EXPECT_EQ(text.find(u"Windows"), std::u16string::npos);
  });
}

namespace {
// An input that opens and starts without fail and never delivers a message: the handler passed to
// Open is ignored, and only the open state is kept.
class SilentInput : public OsMidiInDevice {
 public:
  explicit SilentInput(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  // The comma sets the flag first and then returns the success code; Close does the same with
  // false.
  int Open(OsMidiInHandler*) override { return open_ = true, kOsMidiOk; }
  int Start() override { return kOsMidiOk; }
  int Stop() override { return kOsMidiOk; }
  int Close() override { return open_ = false, kOsMidiOk; }
  bool IsOpen() const override { return open_; }

 private:
  std::string name_;
  bool open_ = false;
};

// Inputs that come and go as the test says.
class ChangingBackend : public OsMidiBackend {
 public:
  // Keeps a pointer to the test's list, not a copy, so a name pushed later turns up at the next
  // listing. The list has to outlive the backend.
  explicit ChangingBackend(std::vector<std::string>* names) : names_(names) {}
  std::vector<std::string> InputNames() override { return *names_; }
  std::vector<std::string> OutputNames() override { return {}; }
  std::unique_ptr<OsMidiInDevice> CreateInput(const std::string& n) override { return std::make_unique<SilentInput>(n); }
  std::unique_ptr<OsMidiOutDevice> CreateOutput(const std::string&) override { return nullptr; }

 private:
  std::vector<std::string>* names_;
};

// Made before the rig, gone after it: the hub's sinks are bound to its inputs.
struct MidiScope {
  // Declared before the system so that it is destroyed after it; the backend the system owns
  // points at this list.
  std::vector<std::string> names{"Keys A", "Pads B"};
  CVostraneMidiSystem system;
  MidiScope() {
    system.Init(std::make_unique<ChangingBackend>(&names));
    gVostraneMidiSystem = &system;
  }
  // The body runs before the members are destroyed, so the global never points at a system that is
  // half gone.
  ~MidiScope() { gVostraneMidiSystem = nullptr; }
};
}  // namespace

TEST(PreferencePages, TheMidiPageListsTheInputsThereAreNowAndKeepsTheBoundOnes) {
  MidiScope midi;
  BridgeRig r;
  CVostraneMidiInputWin* keys = midi.system.FindInput(u"Keys A");
  ASSERT_NE(keys, nullptr);
  CorvelMidiSink* first = r.hub->Sink(0);
  ASSERT_NE(first, nullptr);
  // Binding by hand takes all three steps: the sink's own pointer, the system's list of sinks and
  // the open count. Leaving out the last would make the count of 0 expected after OK prove
  // nothing.
  first->input = keys;
  midi.system.AddInputSink(keys, first);
  midi.system.OpenInput(keys);
  midi.names.push_back("Late C");  // a port that came after start-up
  WithSheet(r, 1, [&](Sheet& s) {
    CCorvelMidiPropertiesPage& m = s.midi;
    // All five pickers must offer the same list, including the port added after Init, so the page
    // has to ask the backend afresh when it is built.
    for (int id : {556, 558, 641, 642, 562}) {
      SCOPED_TRACE(id);
      auto* picker = m.Control<QComboBox>(id);
      ASSERT_NE(picker, nullptr);
      EXPECT_EQ(Texts(picker), (QStringList{QStringLiteral("<None>"), QStringLiteral("Keys A"), QStringLiteral("Pads B"),
                                            QStringLiteral("Late C")}));
      EXPECT_TRUE(picker->isEnabled());
    }
    EXPECT_EQ(m.Control<QComboBox>(556)->currentText(), QStringLiteral("Keys A"));
    EXPECT_EQ(m.Control<QComboBox>(558)->currentText(), QStringLiteral("<None>"));
    // The sink holds a bare pointer to its input. If the refresh made a new object for a port that
    // is still there, that pointer would be left hanging.
    EXPECT_EQ(midi.system.FindInput(u"Keys A"), keys) << "the bound input is the same object";
    // Row 3 is Late C and row 0 is <None>. Picker 558 belongs to sink 1 and 556 to sink 0, so one
    // OK must both bind and unbind.
    m.Control<QComboBox>(558)->setCurrentIndex(3);
    m.Control<QComboBox>(556)->setCurrentIndex(0);
    Shoot(s, "midi");
    s.OkButton()->click();
  });
  EXPECT_EQ(first->input, nullptr);
  // Unbinding has to give back the open made by the test, from 1 to 0, while the input itself
  // stays known to the system.
  EXPECT_EQ(midi.system.OpenCount(keys), 0);
  CVostraneMidiInputWin* late = midi.system.FindInput(u"Late C");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(r.hub->Sink(1)->input, late);
  EXPECT_EQ(midi.system.OpenCount(late), 1);
}

namespace {
// A backend with an input port of the program's own, as JACK has.
class OwnPortBackend : public ChangingBackend {
 public:
  using ChangingBackend::ChangingBackend;
  std::string OwnInputName() override { return "Tarrow:midi_in"; }
};
}  // namespace

// The program's own input port is no source the page lists: a first sink
// bound to it shows <None>, and OK with <None> leaves it bound, so that what
// a patchbay connects to the port still plays.
TEST(PreferencePages, NoneOnTheFirstInputKeepsTheOwnPortBound) {
  // The same order as in MidiScope: names, then system, so that the backend's pointer stays good
  // until the system is gone.
  std::vector<std::string> names{"Keys A"};
  CVostraneMidiSystem system;
  system.Init(std::make_unique<OwnPortBackend>(&names));
  gVostraneMidiSystem = &system;
  {
    // The rig lives in an inner block so that its hub, whose sinks are bound to inputs of the
    // system, is gone before the global is cleared and the system destroyed.
    BridgeRig r;
    CVostraneMidiInputWin* own = system.InputForSetting(0, u"");
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(system.IsOwnInput(own));
    // Only the first input falls back to the own port when no source is chosen; the second,
    // checked below, gets none at all.
    EXPECT_EQ(system.InputForSetting(0, u"<None>", u"<None>"), own);
    EXPECT_EQ(system.InputForSetting(1, u""), nullptr);
    CorvelMidiSink* first = r.hub->Sink(0);
    ASSERT_NE(first, nullptr);
    first->input = own;
    system.AddInputSink(own, first);
    system.OpenInput(own);
    WithSheet(r, 1, [&](Sheet& s) {
      auto* picker = s.midi.Control<QComboBox>(556);
      EXPECT_EQ(Texts(picker), (QStringList{QStringLiteral("<None>"), QStringLiteral("Keys A")}));
      EXPECT_EQ(picker->currentText(), QStringLiteral("<None>"));
      s.OkButton()->click();
    });
    EXPECT_EQ(first->input, own);
    // Still exactly one open: OK with nothing changed must neither close the port nor open it a
    // second time.
    EXPECT_EQ(system.OpenCount(own), 1);
    // Picking a source and then <None> again comes back to the own port.
    CVostraneMidiInputWin* keys = system.FindInput(u"Keys A");
    WithSheet(r, 1, [&](Sheet& s) {
      s.midi.Control<QComboBox>(556)->setCurrentIndex(1);
      s.OkButton()->click();
    });
    EXPECT_EQ(first->input, keys);
    WithSheet(r, 1, [&](Sheet& s) {
      s.midi.Control<QComboBox>(556)->setCurrentIndex(0);
      s.OkButton()->click();
    });
    EXPECT_EQ(first->input, own);
    // Had the own port not been closed on the way to Keys A, its return would make this 2.
    // Together with the 0 for the other input it shows that each switch releases what it leaves.
    EXPECT_EQ(system.OpenCount(own), 1);
    EXPECT_EQ(system.OpenCount(keys), 0);
  }
  gVostraneMidiSystem = nullptr;
}

TEST(PreferencePages, TheMidiPageShowsItsCurvesSensitivityAndTempoChannel) {
  BridgeRig r;
  WithSheet(r, 1, [&](Sheet& s) {
    CCorvelMidiPropertiesPage& m = s.midi;
    auto* velocity = m.Control<QComboBox>(599);
    // Linear and the 23 numbered curves, so a row's index is also its curve number.
    ASSERT_EQ(velocity->count(), 24);
    EXPECT_EQ(velocity->itemText(0), QStringLiteral("Linear"));
    EXPECT_EQ(velocity->itemText(1), QStringLiteral("Curve 1"));
    EXPECT_EQ(velocity->itemText(23), QStringLiteral("Curve 23"));
    auto* volume = m.Control<QComboBox>(598);
    EXPECT_EQ(Texts(volume),
              (QStringList{QStringLiteral("Linear"), QStringLiteral("Inverse Square"), QStringLiteral("Logarithmic")}));
    // The two drawings must follow their lists at once, without Apply.
    velocity->setCurrentIndex(5);
    volume->setCurrentIndex(2);
    EXPECT_EQ(m.Control<CCorvelCurveControl>(600)->Curve(), 5);
    EXPECT_EQ(m.Control<CCorvelCurveControl>(601)->Curve(), 2);

    auto* slider = m.Control<QSlider>(564);
    auto* sensitivity = m.Control<QLineEdit>(566);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 31);
    EXPECT_EQ(slider->tickInterval(), 4);
    // The slider runs against the number: its position is 31 minus the sensitivity. 12 sits at 19,
    // and 40 is first held to 31 and so sits at 0.
    struct Typed {
      const char* text;
      const char* shown;
      int position;
    } typed[] = {{"40", "31", 0}, {"-5", "0", 31}, {"12", "12", 19}};
    for (const Typed& t : typed) {
      SCOPED_TRACE(t.text);
      Type(sensitivity, QString::fromLatin1(t.text));
      EXPECT_EQ(sensitivity->text(), QString::fromLatin1(t.shown));
      EXPECT_EQ(slider->value(), t.position);
    }
    // The other direction, from slider to edit: 31 - 10 = 21. This is also the value checked in
    // the engine after OK.
    slider->setValue(10);
    EXPECT_EQ(sensitivity->text(), QStringLiteral("21"));

    auto* tempo = m.Control<QLineEdit>(1324);
    auto* arrows = m.Control<CorvelUpDown>(1325);
    EXPECT_EQ(arrows->Minimum(), 0);
    EXPECT_EQ(arrows->Maximum(), 64);
    Type(tempo, QStringLiteral("70"));
    EXPECT_EQ(tempo->text(), QStringLiteral("64"));
    // 0 is shown as Off. One step down from 1 reaches it, and a further step has to stay there.
    Type(tempo, QStringLiteral("1"));
    arrows->Step(-1);
    EXPECT_EQ(tempo->text(), QStringLiteral("Off"));
    arrows->Step(-1);
    EXPECT_EQ(tempo->text(), QStringLiteral("Off"));
    // An external tempo source leaves no channel to choose.
    auto* external = m.Control<QCheckBox>(643);
    // Starts from a known state, because click toggles: the first click then checks the box and
    // the second clears it, which leaves the tempo channel in force for the OK below.
    external->setChecked(false);
    external->click();
    for (int id : {640, 1324, 1325}) EXPECT_FALSE(m.Control<QWidget>(id)->isEnabled()) << id;
    external->click();
    for (int id : {640, 1324, 1325}) EXPECT_TRUE(m.Control<QWidget>(id)->isEnabled()) << id;
    s.OkButton()->click();
  });
  CCorvelMidi* midi = r.hub->Midi();
  ASSERT_NE(midi, nullptr);
  // The field's lowest position, shown as Off, reaches the engine as -1.
  EXPECT_EQ(midi->presetTempoChannel, -1) << "Off";
  EXPECT_EQ(midi->inputRing.velocityCurve, 5);
  EXPECT_EQ(midi->volumeCurve, 2);
  // The engine holds the sensitivity as a fraction of the full 31, so 21 becomes about 0.677.
  EXPECT_NEAR(midi->volumeSensitivity, 21.0f / 31.0f, 1e-5);
}

TEST(PreferencePages, TheControllersPageListsTheNamedRowsAndUsesTheDefaultsOnlyWhenApplied) {
  BridgeRig r;
  ASSERT_NE(r.hub->Midi(), nullptr);
  r.doc->SetControllerNumber(20, 4);  // a footswitch on a controller its list lacks
  std::vector<int> before;
  // Taken after the footswitch was changed, so the check after Cancel also covers the odd
  // controller 4.
  for (int slot = 0; slot < kCorvelControllerSlots; ++slot) before.push_back(r.doc->ControllerNumber(slot));
  auto look = [&](Sheet& s) {
    CCorvelControllerPropertiesPage& c = s.controllers;
    for (int slot = 0; slot < kCorvelControllerSlots; ++slot) {
      SCOPED_TRACE(slot);
      auto* combo = c.Control<QComboBox>(CCorvelControllerPropertiesPage::kCombos[slot]);
      ASSERT_NE(combo, nullptr);
      // The first 20 slots offer Off, Pitch Wheel, Channel Pressure and the 128 controllers, 131
      // rows in all, so controller n is in row n + 3: 001 in row 4 and 127 in row 130.
      if (slot < 20) {
        ASSERT_EQ(combo->count(), 131);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("Off"));
        EXPECT_EQ(combo->itemText(1), QStringLiteral("Pitch Wheel"));
        EXPECT_EQ(combo->itemText(2), QStringLiteral("Channel Pressure"));
        EXPECT_EQ(combo->itemText(4), QStringLiteral("001 (Mod Wheel)"));
        EXPECT_EQ(combo->itemText(6), QStringLiteral("003 (Undefined)"));
        EXPECT_EQ(combo->itemText(130), QStringLiteral("127 (Poly Mode On)"));
        // The pitch wheel is no numbered controller; its value lies outside 0 to 127 and so cannot
        // be mistaken for one.
        EXPECT_EQ(combo->itemData(1).toInt(), 1001);
      } else {
        // The remaining slots are switches with a shorter list, where controller n is in row n -
        // 63: 64 in row 1 and 97 in row 34.
        ASSERT_EQ(combo->count(), 35);  // Off and 64..97
        EXPECT_EQ(combo->itemText(1), QStringLiteral("064 (Sustain)"));
        EXPECT_EQ(combo->itemText(34), QStringLiteral("097 (Data Decrement)"));
      }
    }
    // A number the list lacks leaves the picker with no selection instead of showing some other
    // controller as if it were set.
    EXPECT_EQ(c.Control<QComboBox>(589)->currentIndex(), -1) << "controller 4 is no switch";
  };
  // Use Defaults, then Cancel: nothing changes.
  WithSheet(r, 2, [&](Sheet& s) {
    look(s);
    // The button fills the pickers only. The document is not touched until Apply or OK, which is
    // why Cancel is still live afterwards.
    s.controllers.Control<QPushButton>(544)->click();
    for (int slot = 0; slot < kCorvelControllerSlots; ++slot)
      EXPECT_EQ(s.controllers.Control<QComboBox>(CCorvelControllerPropertiesPage::kCombos[slot])->currentData().toInt(),
                CorvelDefaultControllerNumber(slot));
    EXPECT_TRUE(s.CancelButton()->isEnabled());
    Shoot(s, "controllers");
  });
  for (int slot = 0; slot < kCorvelControllerSlots; ++slot) EXPECT_EQ(r.doc->ControllerNumber(slot), before[slot]);
  // Use Defaults, then OK.
  WithSheet(r, 2, [&](Sheet& s) {
    s.controllers.Control<QPushButton>(544)->click();
    s.OkButton()->click();
  });
  for (int slot = 0; slot < kCorvelControllerSlots; ++slot)
    EXPECT_EQ(r.doc->ControllerNumber(slot), CorvelDefaultControllerNumber(slot)) << slot;
}

namespace {
// Fills the memory and then deletes a preset and a sample, so that the history holds exactly two
// commands; the history tests count on that number.
void RecordTwoCommands(BridgeRig& r) {
  FillMemory(r, true);
  ASSERT_TRUE(r.hub->Submit(new K7DeleteObjectCommand(r.hub, kTagPreset, 0), true));
  ASSERT_TRUE(r.hub->Submit(new K7DeleteObjectCommand(r.hub, kTagSample, 3), true));
  ASSERT_EQ(r.hub->HistorySize(), 2u);
}
}  // namespace

TEST(PreferencePages, TheOtherSettingsPageCorrectsTheHistorySizeAndClearsTheHistoryAtOnce) {
  BridgeRig r;
  RecordTwoCommands(r);
  WithSheet(r, 3, [&](Sheet& s) {
    auto* size = s.other.Control<QLineEdit>(1337);
    // Three characters still let 999 through, above the limit of 500, so the correction on leaving
    // the field is needed as well.
    EXPECT_EQ(size->maxLength(), 3);
    auto* arrows = s.other.Control<CorvelUpDown>(1338);
    EXPECT_EQ(arrows->Minimum(), 1);
    EXPECT_EQ(arrows->Maximum(), 500);
    // An empty field counts as too low and becomes 1, just as 0 does.
    struct Typed {
      const char* text;
      const char* shown;
    } typed[] = {{"0", "1"}, {"", "1"}, {"999", "500"}, {"250", "250"}};
    for (const Typed& t : typed) {
      SCOPED_TRACE(t.text);
      Type(size, QString::fromLatin1(t.text));
      EXPECT_EQ(size->text(), QString::fromLatin1(t.shown));
    }
    // Clear Now acts on the hub directly and not through the page's values, so the history is
    // empty before any Apply. Cancel stays live, yet has nothing to restore.
    s.other.Control<QPushButton>(1336)->click();
    EXPECT_EQ(r.hub->HistorySize(), 0u) << "at once";
    EXPECT_EQ(r.hub->DoneCount(), 0u);
    EXPECT_TRUE(s.CancelButton()->isEnabled());
    Shoot(s, "other");
  });
  EXPECT_EQ(r.hub->HistorySize(), 0u) << "Cancel does not bring it back";
}

TEST(PreferencePages, ALowerHistorySizeDropsTheOldestCommandsWhenApplied) {
  BridgeRig r;
  RecordTwoCommands(r);
  // Kept to be compared by address: after the limit falls to 1, the command left must be this one
  // and not the older of the two.
  const Command* newest = r.hub->PeekUndo();
  WithSheet(r, 3, [&](Sheet& s) {
    Type(s.other.Control<QLineEdit>(1337), QStringLiteral("1"));
    s.OkButton()->click();
  });
  EXPECT_EQ(r.hub->HistoryLimit(), 1u);
  EXPECT_EQ(r.hub->HistorySize(), 1u);
  EXPECT_EQ(r.hub->PeekUndo(), newest);
}

TEST(PreferencePages, TheFolderAndEditorChoosersStartWhereTheSettingIsAndTakeLocalFoldersOnly) {
  BridgeRig r;
  TempDir dir;
  const std::filesystem::path takes = dir.path() / "takes";
  std::filesystem::create_directories(takes);
  // The answers are handed out in the order they are queued, one for each dialog opened: three for
  // the folder button, then one for the editor button.
  r.files.Choose(takes);
  r.files.Choose("/proc");  // not a disk of this machine
  r.files.Cancel();
  r.files.Choose("/usr/bin/env");
  WithSheet(
      r, 3,
      [&](Sheet& s) {
        auto* folder = s.other.Control<QLineEdit>(671);
        EXPECT_TRUE(folder->isReadOnly());
        EXPECT_TRUE(s.other.Control<QLineEdit>(675)->isReadOnly());
        auto* browse = s.other.Control<QPushButton>(673);
        browse->click();
        EXPECT_EQ(folder->text(), QString::fromStdString(takes.string()));
        browse->click();
        // The refused folder must leave the earlier choice standing, as must the cancelled dialog
        // after it.
        EXPECT_EQ(folder->text(), QString::fromStdString(takes.string())) << "/proc cannot be confirmed";
        browse->click();  // cancelled
        EXPECT_EQ(folder->text(), QString::fromStdString(takes.string()));
        s.other.Control<QPushButton>(676)->click();
        EXPECT_EQ(s.other.Control<QLineEdit>(675)->text(), QStringLiteral("/usr/bin/env"));
        s.OkButton()->click();
      },
      [](Sheet& s) { s.other.values.recordingDirectory = u"/tmp/"; });
  // A refused or cancelled dialog still counts as a request, hence four. The check also guards the
  // indexing below.
  ASSERT_EQ(r.files.requests.size(), 4u);
  const CorvelFileDialogRequest& first = r.files.requests[0];
  EXPECT_EQ(first.kind, CorvelFileDialogRequest::kFolder);
  EXPECT_EQ(first.title, QStringLiteral("Select a directory to use for temporary recording and undo files."));
  // The folder planted before the pages were built, so the first browse starts at the setting and
  // not at some fixed place.
  EXPECT_EQ(first.initial, std::filesystem::path("/tmp/"));
  EXPECT_EQ(r.files.requests[1].initial, takes) << "the next browse starts at the folder chosen";
  const CorvelFileDialogRequest& editor = r.files.requests[3];
  EXPECT_EQ(editor.kind, CorvelFileDialogRequest::kOpen);
  EXPECT_EQ(editor.title, QStringLiteral("Locate Audio Editor"));
  EXPECT_FALSE(editor.filter.contains(QStringLiteral(".exe")));
  // The same rule asked directly: an existing folder on disk is taken, while a kernel file system
  // and a path that does not exist are not.
  EXPECT_TRUE(CRecordingDirectoryDialog::CanChoose(takes));
  EXPECT_FALSE(CRecordingDirectoryDialog::CanChoose("/proc"));
  EXPECT_FALSE(CRecordingDirectoryDialog::CanChoose(dir.path() / "missing"));
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(CorvelAppRegistryPath() + kCorvelSettingsKey);
  // Read back from the registry, to show that OK stored the choices and did not just keep them on
  // the page.
  EXPECT_EQ(key.ReadString(u"Recording Directory", u""), QString::fromStdString(takes.string()).toStdU16String());
  EXPECT_EQ(key.ReadString(u"Audio Editor", u""), u"/usr/bin/env");
}

TEST(PreferencePages, ThePluginBuildOffersNoDeviceAndNeverRestarts) {
  BridgeRig r;
  CCorvelDoc plugin(nullptr, true);
  // The rig's frame is lent another document for this test, and the sheet then behaves as it does
  // in the plug-in.
  r.frame.doc = &plugin;
  CCorvelEngine* engine = r.hub->Engine();
  WithSheet(r, 0, [&](Sheet& s) {
    CCorvelAudioPropertiesPage& a = s.audio;
    EXPECT_EQ(a.Control<QComboBox>(545)->count(), 0);
    auto* buffer = a.Control<QComboBox>(547);
    ASSERT_EQ(buffer->count(), 1);
    // The only entry is the block size worked out from the current creator, not a list to choose
    // from, so it also carries no star.
    const int block = ChooseBlockSize(CorvelCurrentCreator()->BlockSize(), 48000);
    EXPECT_EQ(buffer->currentData().toInt(), block);
    EXPECT_FALSE(buffer->currentText().startsWith(QLatin1Char('*')));
    // Under the rig's own document a new rate restarts the engine; here the same choice must leave
    // it running.
    a.Control<QComboBox>(548)->setCurrentIndex(2);
    Type(a.Control<QLineEdit>(550), QStringLiteral("40"));
    Type(a.Control<QLineEdit>(537), QStringLiteral("3"));  // the buses the plug-in keeps for its next start
    s.SetActivePage(1);
    for (int id : {556, 558, 641, 642, 562, 557, 563}) EXPECT_FALSE(s.midi.Control<QWidget>(id)->isEnabled()) << id;
    s.OkButton()->click();
  });
  // The same engine by address, and still it has the new limit: what can change in place does so
  // without a restart.
  EXPECT_EQ(r.hub->Engine(), engine);
  EXPECT_EQ(engine->Budget().limit, 40);
  // plugin is declared after the rig and so is destroyed first; without this the frame would point
  // at a dead document while the rig is taken down.
  r.frame.doc = r.doc.get();
  EXPECT_EQ(r.boxes.Count(u"will not take effect until the next time you start " + CorvelApplicationName()), 1);
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(CorvelAppRegistryPath() + kCorvelSettingsKey);
  // The fallbacks, 0 here and 99 below, differ from the expected values, so a value that was never
  // written fails the check instead of passing by chance.
  EXPECT_EQ(key.ReadDWORD(u"Output Buses", 0), 3u);
  EXPECT_EQ(key.ReadDWORD(u"Extra Threads", 99), 0u);
}

namespace {
// A driver that opens, reports its channels and a period of 100 frames at
// 48 kHz, and never calls back.
class PeriodDriver : public OsAsioDriver {
 public:
  bool init(void*) override { return true; }
  void getDriverName(char name[32]) override { std::snprintf(name, 32, "%s", "Period 100"); }
  int32_t getDriverVersion() override { return 1; }
  void getErrorMessage(char text[124]) override { text[0] = 0; }
  OsAsioError start() override { return kAsioOk; }
  OsAsioError stop() override { return kAsioOk; }
  OsAsioError getChannels(int32_t* inputs, int32_t* outputs) override {
    *inputs = 2;
    *outputs = 2;
    return kAsioOk;
  }
  OsAsioError getLatencies(int32_t* input, int32_t* output) override {
    *input = *output = 100;
    return kAsioOk;
  }
  // Lowest, highest and preferred size are all 100 with no step between them, so there is one size
  // to choose. It is no entry of the usual list, which makes it easy to tell apart.
  OsAsioError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity) override {
    *minSize = *maxSize = *preferred = 100;
    *granularity = 0;
    return kAsioOk;
  }
  // Any rate but 48 kHz is refused, and setSampleRate goes through the same test, so the two
  // cannot disagree.
  OsAsioError canSampleRate(double rate) override { return rate == 48000.0 ? kAsioOk : kAsioNoClock; }
  OsAsioError getSampleRate(double* rate) override {
    *rate = 48000.0;
    return kAsioOk;
  }
  OsAsioError setSampleRate(double rate) override { return canSampleRate(rate); }
  OsAsioError getChannelInfo(OsAsioChannelInfo* info) override {
    info->type = kAsioFloat32LSB;
    // Channels count from 0 while the names count from 1: input channel 0 is "in 1".
    std::snprintf(info->name, 32, "%s %d", info->isInput ? "in" : "out", info->channel + 1);
    return kAsioOk;
  }
  OsAsioError createBuffers(OsAsioBufferInfo* infos, int32_t count, int32_t, const OsAsioCallbacks*) override {
    // Two halves of 100 samples for each channel, laid out as channel * 2 + half, so channel 1's
    // second half is vector 3. The callers get bare pointers into these vectors, which hold until
    // the next createBuffers or the driver's end.
    buffers_.assign(static_cast<size_t>(count) * 2, std::vector<float>(100));
    for (int32_t i = 0; i < count; ++i)
      for (int half = 0; half < 2; ++half) infos[i].buffers[half] = buffers_[static_cast<size_t>(i * 2 + half)].data();
    return kAsioOk;
  }
  OsAsioError disposeBuffers() override { return kAsioOk; }
  OsAsioError controlPanel() override { return kAsioNotPresent; }
  OsAsioError outputReady() override { return kAsioNotPresent; }

 private:
  std::vector<std::vector<float>> buffers_;
};
}  // namespace

TEST(PreferencePages, ADriverOfItsOwnPeriodMarksThatSizeAndChoosesTheBufferItself) {
  // The list is shared by the whole program, so the entry added here is taken off again at the
  // end, where it must still be the last one.
  auto& drivers = OsAsioDrivers();
  drivers.push_back({"Period 100", "{50657269-6F64-0000-0000-000000000100}",
                     [] { return std::unique_ptr<OsAsioDriver>(new PeriodDriver()); }});
  const int index = static_cast<int>(drivers.size()) - 1;
  {
    BridgeRig r;
    // The rig comes up with the plain output already running; it is stopped before the hub is
    // started again on the test's driver.
    r.hub->Stop();
    AudioStartSettings start;
    start.audioType = kCorvelAudioAsio;
    start.asioDeviceIndex = index;
    start.sampleRate = 48000;
    // 128 is asked for together with the driver's own size. The list must then still hold 128, but
    // without the star, which goes to the driver's 100.
    start.bufferSize = 128;
    start.useDriverBufferSize = true;
    ASSERT_EQ(r.hub->Start(start), 0);
    ASSERT_TRUE(r.hub->Asio() && r.hub->Asio()->HasDriver());
    {
      // The stored index has to name the same driver as the one running. The inner block ends the
      // key's life before the sheet opens.
      CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
      key.OpenForWrite(CorvelAppRegistryPath() + kCorvelSettingsKey);
      key.WriteDWORD(u"ASIO Device Index", static_cast<uint32_t>(index));
    }
    WithSheet(r, 0, [&](Sheet& s) {
      CCorvelAudioPropertiesPage& a = s.audio;
      auto* type = a.Control<QComboBox>(545);
      EXPECT_EQ(type->currentText(), QStringLiteral("Period 100"));
      EXPECT_EQ(type->currentData().toInt(), index);
      auto* buffer = a.Control<QComboBox>(547);
      const QStringList sizes = Texts(buffer);
      // 100 frames at 48 kHz last 2.08 msec, shown as 2.1.
      EXPECT_TRUE(sizes.contains(QStringLiteral("* 100 (2.1 msec)"))) << sizes.join(QLatin1Char('|')).toStdString();
      EXPECT_TRUE(sizes.contains(QStringLiteral("128 (2.7 msec)")));
      // The driver's size is put in its place by size, right after 96, and not added at the end.
      EXPECT_EQ(sizes.indexOf(QStringLiteral("* 100 (2.1 msec)")), sizes.indexOf(QStringLiteral("96 (2.0 msec)")) + 1);
      EXPECT_TRUE(a.Control<QCheckBox>(669)->isChecked());
      EXPECT_TRUE(a.Control<QWidget>(669)->isEnabled());
      EXPECT_FALSE(buffer->isEnabled()) << "the driver chooses the size";
      EXPECT_FALSE(a.Control<QWidget>(546)->isEnabled());
      // Back to the ALSA output: the device is restarted without the driver.
      type->setCurrentIndex(0);
      // The choice of the output alone must bring the buffer list back to life, before anything is
      // applied.
      EXPECT_TRUE(buffer->isEnabled());
      s.OkButton()->click();
    });
    // No driver object may be left after the restart, while the engine itself must be running
    // again.
    EXPECT_EQ(r.hub->Asio(), nullptr);
    ASSERT_NE(r.hub->Engine(), nullptr);
  }
  // Only after the rig is gone, since its hub was started by this entry's index.
  drivers.pop_back();
}
