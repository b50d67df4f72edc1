// The Preferences command: each page's change applied through the sheet,
// written to the settings store, and shown again by the next run.
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>
#include <functional>

#include "app/CRegistryKey.h"
#include "app/CorvelExplorerApp.h"
#include "browser/bridges/CCorvelSettingsPropertySheet.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "samples/CvSampleStreamManager.h"
#include "tests/bridges/BridgeRig.h"

namespace {
// Drives the Preferences command without a user: a script handed to CorvelSetPreferencesScript
// edits the page values on the sheet, and OnPreferences runs it. What follows is checked in the
// settings store, in the running engine behind the hub, and in the values that a second run loads.
// A ScriptedSheet must therefore exist before OnPreferences is called, and its run count shows
// that the checks inside a script really ran. The last test builds the sheet directly to look at
// its tabs and buttons.
std::u16string Settings() { return CorvelAppRegistryPath() + kCorvelSettingsKey; }
// The fallback is a number no test expects, so a value that was never written fails the
// comparison; a fallback of 0 would pass wherever 0 is expected, as for "Load Last File on
// Startup".
uint32_t Stored(const char16_t* name) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(Settings());
  return key.ReadDWORD(name, 0xDEADBEEFu);
}
std::u16string StoredText(const char16_t* name) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(Settings());
  return key.ReadString(name, u"<missing>");
}

// Plays the user: the script sees the loaded sheet; commit presses OK.
struct ScriptedSheet {
  // The script captures this, so the object must stay in place and alive while the command runs.
  // With commit false the sheet ends without OK, which is the cancel case.
  explicit ScriptedSheet(std::function<void(CCorvelSettingsPropertySheet&)> f, bool commit = true) {
    CorvelSetPreferencesScript([this, f, commit](CCorvelSettingsPropertySheet& s) {
      ++runs;
      if (f) f(s);
      if (commit) {
        s.Commit();
        // Copied out here because the sheet is only at hand inside the script, while the test
        // looks at the result after the command has returned.
        cancelDisabled = s.CancelDisabled();
      }
    });
  }
  // Removes the script rather than restoring an earlier one, so two of these should not overlap:
  // the inner one's end would leave the outer one without its script.
  ~ScriptedSheet() { CorvelSetPreferencesScript(nullptr); }
  int runs = 0;
  bool cancelDisabled = false;
};

// Runs the command again and lets check read the freshly loaded values without pressing OK. The
// run count matters: if the script were not called, the expectations in check would be skipped in
// silence.
template <typename Check>
void NextRunShows(BridgeRig& r, Check check) {
  ScriptedSheet look([&](CCorvelSettingsPropertySheet& s) { check(s); }, false);
  r.Bridge()->OnPreferences();
  EXPECT_EQ(look.runs, 1);
}
}  // namespace

TEST(Preferences, EachPageAppliesIsStoredAndIsReadBack) {
  struct Case {
    const char* page;
    std::function<void(CCorvelSettingsPropertySheet&)> change;
    // What the store must hold, which can differ from what the page was given: a cap of 95 is
    // stored as 80, a velocity curve of 30 as 0.
    std::vector<std::pair<const char16_t*, uint32_t>> stored;
    std::function<void(CCorvelSettingsPropertySheet&)> readBack;
  };
  const std::vector<Case> cases = {
      {"Audio",
       [](CCorvelSettingsPropertySheet& s) {
         s.audio.values.cpuCap = 95;  // clamped to 80
         // Stored without its sign: -3 dB is written as 3, and the next run must turn it back into
         // -3.
         s.audio.values.headroomDb = -3;
         s.audio.values.highQualityInterpolation = !s.audio.values.highQualityInterpolation;
         s.audio.values.sampleBuffers = 20;
       },
       {{u"CPU Cap", 80}, {u"Headroom", 3}, {u"Streaming Max Voice Count", 20}},
       [](CCorvelSettingsPropertySheet& s) {
         EXPECT_EQ(s.audio.values.cpuCap, 80);
         EXPECT_EQ(s.audio.values.headroomDb, -3);
         EXPECT_EQ(s.audio.values.sampleBuffers, 20);
         EXPECT_EQ(s.audio.values.sampleRate, 48000);
       }},
      {"MIDI",
       [](CCorvelSettingsPropertySheet& s) {
         s.midi.values.receiveProgramChanges = false;
         s.midi.values.externalTempo = true;
         s.midi.values.velocityCurve = 30;  // out of range: 0
         s.midi.values.volumeCurve = 2;
         s.midi.values.volumeSensitivity = 15;
         s.midi.values.presetTempoChannel = 3;
       },
       {{u"Receive Program Changes", 0},
        {u"External Tempo", 1},
        {u"Velocity Curve", 0},
        {u"Volume Curve", 2},
        {u"Volume Sensitivity", 15},
        {u"Preset Tempo Channel", 3}},
       [](CCorvelSettingsPropertySheet& s) {
         EXPECT_FALSE(s.midi.values.receiveProgramChanges);
         EXPECT_TRUE(s.midi.values.externalTempo);
         EXPECT_EQ(s.midi.values.volumeCurve, 2);
         EXPECT_EQ(s.midi.values.volumeSensitivity, 15);
         EXPECT_EQ(s.midi.values.presetTempoChannel, 3);
       }},
      {"Controllers",
       [](CCorvelSettingsPropertySheet& s) {
         s.controllers.values.numbers[0] = 74;
         // The lettered names follow the index: 0 is Controller A, and 15 is A plus fifteen
         // letters, Controller P. Index 22 has a name of its own.
         s.controllers.values.numbers[15] = 11;
         s.controllers.values.numbers[22] = 65;
       },
       {{u"Controller A", 74}, {u"Controller P", 11}, {u"Thumbswitch", 65}},
       [](CCorvelSettingsPropertySheet& s) {
         EXPECT_EQ(s.controllers.values.numbers[0], 74);
         EXPECT_EQ(s.controllers.values.numbers[15], 11);
         EXPECT_EQ(s.controllers.values.numbers[22], 65);
       }},
      {"Other Settings",
       [](CCorvelSettingsPropertySheet& s) {
         s.other.values.loadLastFile = false;
         s.other.values.expandTreeItemsWhenSelected = true;
         s.other.values.knobTracking = 2;
         s.other.values.clearHistoryWhenSaving = true;
         s.other.values.historySize = 50;
         // The two texts are checked by the read-back alone, since the stored list compares
         // numbers only.
         s.other.values.recordingDirectory = u"/srv/takes/";
         s.other.values.audioEditor = u"/usr/bin/audacity";
       },
       {{u"Load Last File on Startup", 0},
        {u"Expand Tree Items When Selected", 1},
        {u"Knob Tracking", 2},
        {u"Undo Stack Autoclear", 1},
        {u"Undo Stack Size", 50}},
       [](CCorvelSettingsPropertySheet& s) {
         EXPECT_FALSE(s.other.values.loadLastFile);
         EXPECT_TRUE(s.other.values.expandTreeItemsWhenSelected);
         EXPECT_EQ(s.other.values.knobTracking, 2);
         EXPECT_TRUE(s.other.values.clearHistoryWhenSaving);
         EXPECT_EQ(s.other.values.historySize, 50);
         EXPECT_EQ(s.other.values.recordingDirectory, u"/srv/takes/");
         EXPECT_EQ(s.other.values.audioEditor, u"/usr/bin/audacity");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    BridgeRig r;
    // This global outlives the rig, and the last case sets it to 2, so it is put back for the
    // tests that run afterwards in the same process.
    const int savedTracking = gCorvelKnobTracking;
    {
      // The block ends the first script before NextRunShows installs its own.
      ScriptedSheet user(c.change);
      r.Bridge()->OnPreferences();
      ASSERT_EQ(user.runs, 1);
      EXPECT_TRUE(user.cancelDisabled);
    }
    EXPECT_TRUE(r.hints.Saw(kHintSettingsChanged));
    for (const auto& [name, value] : c.stored) EXPECT_EQ(Stored(name), value) << QString::fromStdU16String(name).toStdString();
    NextRunShows(r, c.readBack);
    // The empty memory offers no reload, whatever changed.
    EXPECT_EQ(r.boxes.Count(u"must be reloaded"), 0);
    gCorvelKnobTracking = savedTracking;
  }
}

TEST(Preferences, PagesReachTheRunningEngine) {
  BridgeRig r;
  {
    ScriptedSheet user([](CCorvelSettingsPropertySheet& s) {
      // -6 dB is a gain of about 0.501; the check below takes 20 * log10 of the gain to get back
      // to decibels.
      s.audio.values.headroomDb = -6;
      s.audio.values.cpuCap = 5;
      s.audio.values.prerollSeconds = 2.0;
      s.midi.values.volumeSensitivity = 62;  // beyond the range: full
      s.midi.values.presetTempoChannel = 4;
      s.other.values.historySize = 7;
    });
    r.Bridge()->OnPreferences();
  }
  CCorvelExecution* x = r.hub->Execution();
  ASSERT_NE(x, nullptr);
  // The headroom the page shows goes back to the headroom, not the master volume.
  EXPECT_NEAR(20.0 * std::log10(x->HeadroomGain()), -6.0, 0.01);
  // The cap of 5 is raised to 10, the counterpart of 95 being lowered to 80.
  EXPECT_EQ(r.hub->Engine()->Budget().limit, 10);
  ASSERT_NE(r.hub->StreamManager(), nullptr);
  // 2.0 seconds at 48000 frames a second make 96000 frames; the store keeps the same span as 2000
  // milliseconds.
  EXPECT_EQ(r.hub->StreamManager()->GetPreloadFrames(), 96000);
  EXPECT_FLOAT_EQ(r.hub->Midi()->volumeSensitivity, 1.0f);
  // The page and the store count channels from 1, the engine from 0, so 4 becomes 3.
  EXPECT_EQ(r.hub->Midi()->presetTempoChannel, 3);
  EXPECT_EQ(r.hub->HistoryLimit(), 7u);
  EXPECT_EQ(Stored(u"Streaming Preroll"), 2000u);
}

TEST(Preferences, CancelChangesNothingButStoresTheValuesAsTheyWere) {
  BridgeRig r;
  // Read before the sheet runs, as the value that both the hub and the store must still have
  // afterwards, not the 3 typed into the page.
  const uint32_t limit = r.hub->HistoryLimit();
  {
    ScriptedSheet user(
        [](CCorvelSettingsPropertySheet& s) {
          s.other.values.historySize = 3;
          s.audio.values.streaming = !s.audio.values.streaming;
        },
        false);
    r.Bridge()->OnPreferences();
    EXPECT_EQ(user.runs, 1);
  }
  EXPECT_EQ(r.hub->HistoryLimit(), limit);
  EXPECT_FALSE(r.hints.Saw(kHintSettingsChanged));
  // No stored folder: the temporary folder is shown and written.
  QString temp = QDir::tempPath();
  // The stored folder ends in a slash, which QDir::tempPath() normally leaves out.
  if (!temp.endsWith(QLatin1Char('/'))) temp += QLatin1Char('/');
  EXPECT_EQ(StoredText(u"Recording Directory"), temp.toStdU16String());
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(Settings());
  // Starts as a marker, so that an empty text read from the store can be told from a variable that
  // was never filled.
  std::u16string editor = u"<missing>";
  EXPECT_TRUE(key.QueryString(u"Audio Editor", &editor));
  EXPECT_EQ(editor, u"");
  EXPECT_EQ(Stored(u"Undo Stack Size"), limit);
}

TEST(Preferences, AStreamingChangeWithSamplesInMemoryOffersAReload) {
  struct Case {
    const char* what;
    std::function<void(CorvelAudioPageValues&)> change;
    bool offered;
  };
  // The pre-roll changes are relative to the loaded value: 0.05 s is too small to ask about, 0.2 s
  // is enough.
  const std::vector<Case> cases = {
      {"pre-roll by 0.05 s", [](CorvelAudioPageValues& v) { v.prerollSeconds += 0.05; }, false},
      {"pre-roll by 0.2 s", [](CorvelAudioPageValues& v) { v.prerollSeconds += 0.2; }, true},
      {"sample buffers", [](CorvelAudioPageValues& v) { v.sampleBuffers += 1; }, true},
      {"streaming switch", [](CorvelAudioPageValues& v) { v.streaming = !v.streaming; }, true},
      {"CPU cap only", [](CorvelAudioPageValues& v) { v.cpuCap = 30; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BridgeRig r;
    FillMemory(r);
    const int samples = r.Bridge()->SampleCount();
    // With nothing in memory no reload is offered, so the cases expecting one need samples.
    ASSERT_GT(samples, 0);
    // Set up beforehand, because the question comes up while OnPreferences is running.
    r.boxes.Answer(u"must be reloaded", kIdsNo);
    ScriptedSheet user([&](CCorvelSettingsPropertySheet& s) { c.change(s.audio.values); });
    r.Bridge()->OnPreferences();
    EXPECT_EQ(r.boxes.Count(u"must be reloaded"), c.offered ? 1 : 0);
    // "No" keeps the bank as it was.
    EXPECT_EQ(r.Bridge()->SampleCount(), samples);
  }
}

TEST(Preferences, TheSheetShowsFourPagesAndLosesCancelOnceApplied) {
  BridgeRig r;
  CCorvelSettingsPropertySheet sheet(r.Bridge(), nullptr);
  // No command loads the values here, so they are filled in by hand before the pages are built.
  sheet.audio.values.sampleRate = 48000;
  sheet.other.values.recordingDirectory = u"/tmp/takes/";
  sheet.BuildPages();
  auto* tabs = sheet.findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  // Stops the test on a wrong count, since the tab indices below rely on it.
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Audio"));
  EXPECT_EQ(tabs->tabText(3), QStringLiteral("Other Settings"));
  EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Preferences"));
  sheet.show();
  QApplication::processEvents();
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    // Lets Qt lay out and paint the newly chosen page before it is grabbed. Only the saving of the
    // picture is checked, not its content.
    QApplication::processEvents();
    const QString shot =
        QString::fromStdString((std::filesystem::path(TARROW_BINARY_DIR) / ("bridges_preferences_" + std::to_string(i) + ".png")).string());
    EXPECT_TRUE(sheet.grab().save(shot));
  }
  sheet.Commit();
  QPushButton* cancel = nullptr;
  // Searches by part of the text, so a shortcut mark in front, as in "&Cancel", does not hide the
  // button.
  for (QPushButton* b : sheet.findChildren<QPushButton*>())
    if (b->text().contains(QStringLiteral("Cancel"))) cancel = b;
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(cancel->isEnabled());
  sheet.close();
}
