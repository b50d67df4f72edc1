// The record panel and the Record Audio dialog over a hub without an output
// device: the test hands the engine its record input block by block, as the
// device's thread would, and measures the take the dialog leaves behind.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <sys/resource.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <chrono>
#include <cmath>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/CorvelMessageBox.h"
#include "dialogs/CAcquireRecordDialog.h"
#include "engine/base/CorvelBuffer.h"
#include "host/audio/CorvelASIO.h"
#include "host/hub/AcquisitionManager.h"
#include "host/hub/CorvelPCRecordFile.h"
#include "os/OsAsioDriver.h"
#include "os/OsRegistry.h"
#include "platform/CorvelTypes.h"
#include "samples/CorvelSample.h"
#include "support/JackServerScope.h"
#include "support/TestDirs.h"
#include "tests/dialogs/DialogRig.h"
#include "tests/dialogs/RecordRig.h"

namespace {
float Peak(const float* x, int32_t n) {
  float p = 0;
  for (int32_t i = 0; i < n; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

class RecordDialogTest : public DialogTest {};
}  // namespace

TEST(RecordPanelValues, LevelCurveAndGain) {
  struct Case {
    int level;
    float db;
  } cases[] = {
      {10, 10.0f}, {25, 10.0f}, {-96, -96.0f}, {-200, -96.0f}, {-59, -35.0f}, {0, 0.0f}, {-92, -70.0f}, {-94, -83.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_NEAR(RecordLevelToDecibels(c.level), c.db, 1e-4);
    EXPECT_NEAR(RecordLevelToGain(c.level), std::pow(10.0, c.db / 20.0), 1e-5 * std::pow(10.0, c.db / 20.0));
  }
}

TEST(RecordPanelValues, ClockAndBudget) {
  struct Clock {
    double seconds;
    const char16_t *m, *s, *h;
  } clocks[] = {
      {61.5, u"01", u"01", u"50"},
      {3725.25, u"02", u"05", u"25"},
      {0, u"00", u"00", u"00"},
      // A fraction that rounds up to a whole second carries into it.
      {59.996, u"01", u"00", u"00"},
  };
  for (const Clock& c : clocks) {
    SCOPED_TRACE(c.seconds);
    const RecordClockText t = FormatRecordClock(std::llround(c.seconds * 48000), 48000);
    EXPECT_EQ(t.minutes, c.m);
    EXPECT_EQ(t.seconds, c.s);
    EXPECT_EQ(t.hundredths, c.h);
  }
  EXPECT_EQ(RecordDiskBudgetFromFree(3000000000u), int64_t{1} << 30);
  EXPECT_EQ(RecordDiskBudgetFromFree(1000000000u), 500000000);
  // A folder that is no volume at all gives nothing to record into.
  EXPECT_EQ(RecordDiskBudget(u"/nonexistent/tarrow/folder"), 0);
}

// A take that ends early says why: a disk that fell behind, a write that
// failed, or buffers that could not be had, each with its own message.
TEST(RecordPanelValues, EachWayATakeFailsHasAMessageOfItsCause) {
  struct Case {
    int status;
    bool overrun;
    const char16_t* headline;
  } cases[] = {
      {5, true, u"the disk did not keep up with the recording"},
      {5, false, u"the recorded data could not be written"},
      {kCorvelCannotWrite, false, u"the recorded data could not be written"},
      {kCorvelNoMemory, false, u"Recording failed due to a lack of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status * 10 + c.overrun);
    std::u16string text;
    ASSERT_TRUE(LoadMessageText(&text, RecordFailureMessage(c.status, c.overrun)));
    EXPECT_NE(text.find(c.headline), std::u16string::npos);
  }
}

// Without a driver there is no input pair: Record, Play and Stop stay off,
// and the settings of first use are applied and saved back as they stand.
TEST_F(RecordDialogTest, FirstUseWithoutDriverAndSavingOnCancel) {
  RecordRig r;
  r.o.hub.Engine()->inputGainTarget = 0.25f;
  r.o.hub.Engine()->monitoring = true;
  {
    CAcquireRecordDialog d(r.manager.get(), nullptr);
    d.InitDialog();
    EXPECT_EQ(d.InputList()->count(), 0);
    EXPECT_FALSE(d.RecordButton()->isEnabled());
    EXPECT_FALSE(d.PlayButton()->isEnabled());
    EXPECT_FALSE(d.StopButton()->isEnabled());
    EXPECT_TRUE(d.DoneButton()->isEnabled());
    EXPECT_FALSE(d.MonitorBox()->isChecked());
    EXPECT_FALSE(r.o.hub.Engine()->monitoring);
    EXPECT_EQ(d.SliderLevel(), 0);
    EXPECT_FLOAT_EQ(r.o.hub.Engine()->inputGainTarget, 1.0f);
    EXPECT_TRUE(d.RecordingLabel()->isHidden());
    EXPECT_FALSE(d.HasRecorded());
    // The user turns the monitor on and the level up, then cancels.
    d.MonitorBox()->click();
    EXPECT_TRUE(r.o.hub.Engine()->monitoring);
    d.LevelSlider()->setValue(-86 - 10);
    EXPECT_NEAR(r.o.hub.Engine()->inputGainTarget, std::pow(10.0, 0.5), 1e-5);
    d.reject();
  }
  int32_t value = 0;
  ASSERT_TRUE(Stored(u"Record Audio", u"Monitor", &value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(Stored(u"Record Audio", u"Level", &value));
  EXPECT_EQ(value, 10);
}

TEST_F(RecordDialogTest, StoredLevelsBeyondTheRangeSitAtTheEnds) {
  struct Case {
    int stored;
    int position;
    double db;
  } cases[] = {{25, -96, 10.0}, {-200, 10, -96.0}, {-59, -27, -35.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    RecordRig r;
    Store(u"Record Audio", u"Level", c.stored);
    CAcquireRecordDialog d(r.manager.get(), nullptr);
    d.InitDialog();
    EXPECT_EQ(d.LevelSlider()->value(), c.position);
    EXPECT_NEAR(r.o.hub.Engine()->inputGainTarget, std::pow(10.0, c.db / 20.0), 1e-4 * std::pow(10.0, c.db / 20.0));
    d.accept();
  }
}

// Record, Stop, Play: the take holds what the input carried, at the level
// the slider set, and as long as the blocks the engine was handed.
TEST_F(RecordDialogTest, RecordStopAndPlayLeaveTheTakeWithTheManager) {
  RecordRig r;
  CAcquireRecordDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  d.ApplyLevel(-59);  // -35 dB
  r.o.hub.Engine()->inputGain = r.o.hub.Engine()->inputGainTarget;  // no ramp from the old gain
  d.OnRecord();
  ASSERT_TRUE(d.Recording());
  EXPECT_TRUE(d.HasRecorded());
  EXPECT_FALSE(d.RecordingLabel()->isHidden());
  EXPECT_FALSE(d.DoneButton()->isEnabled());
  EXPECT_FALSE(d.InputList()->isEnabled());
  EXPECT_FALSE(d.CloseAllowed());
  r.Blocks(200, 0.8f);
  d.OnTimer();
  EXPECT_EQ(d.RecordedLength(), 200 * kBlock);
  d.reject();  // refused while recording
  EXPECT_TRUE(d.Recording());
  d.OnStop();
  EXPECT_FALSE(d.Recording());
  EXPECT_TRUE(d.RecordingLabel()->isHidden());
  EXPECT_TRUE(messages.empty());
  CCorvelSample* take = r.manager->SourceSample();
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->frameCount, 200 * kBlock);
  EXPECT_EQ(d.RecordedLength(), 200 * kBlock);
  const double gain = std::pow(10.0, -35.0 / 20.0);
  EXPECT_NEAR(Peak(take->LeftFloats(), take->frameCount), 0.8 * gain, 0.01 * 0.8 * gain);
  EXPECT_NEAR(Peak(take->RightFloats(), take->frameCount), 0.4 * gain, 0.01 * 0.4 * gain);
  // The clock shows the take's length only while it records or plays.
  d.UpdateTimeDisplay();
  EXPECT_EQ(d.HundredthsDisplay()->WindowText(), QStringLiteral("00"));
  EXPECT_TRUE(d.DoneButton()->isEnabled());

  // A second take replaces the first.
  d.OnRecord();
  r.Blocks(50, 0.1f);
  d.OnStop();
  ASSERT_NE(r.manager->SourceSample(), nullptr);
  EXPECT_EQ(r.manager->SourceSample()->frameCount, 50 * kBlock);
  d.accept();
  EXPECT_TRUE(d.HasRecorded());
  EXPECT_NE(r.manager->SourceSample(), nullptr);  // the take outlives the dialog
}

// Stop leaves the take's whole length on the clock, blocks recorded since
// the clock's last tick included: 375 blocks of 128 frames at 48 kHz are
// one second.
TEST_F(RecordDialogTest, TheClockKeepsTheTakesLengthAfterStop) {
  RecordRig r;
  CAcquireRecordDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  ASSERT_EQ(r.o.hub.Engine()->SampleRate(), 48000);
  d.OnRecord();
  ASSERT_TRUE(d.Recording());
  r.Blocks(200, 0.5f);
  d.OnTimer();
  auto clock = [&d] {
    return d.MinutesDisplay()->WindowText() + ':' + d.SecondsDisplay()->WindowText() + ':' +
           d.HundredthsDisplay()->WindowText();
  };
  EXPECT_EQ(clock(), QStringLiteral("00:00:53")) << "200 blocks while recording";
  r.Blocks(175, 0.5f);
  d.OnStop();
  ASSERT_FALSE(d.Recording());
  ASSERT_NE(r.manager->SourceSample(), nullptr);
  ASSERT_EQ(r.manager->SourceSample()->frameCount, 48000);
  EXPECT_EQ(clock(), QStringLiteral("00:01:00"));
  d.OnTimer();
  EXPECT_EQ(clock(), QStringLiteral("00:01:00")) << "and keeps it while nothing records or plays";
}

// The recording folder's volume refuses the take's writes (here the file
// size the process may write): the take ends, keeps what reached the file,
// and the message names the failed write, not a lack of memory.
TEST_F(RecordDialogTest, AWriteThatFailsEndsTheTakeAndSaysSo) {
  RecordRig r;
  CAcquireRecordDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  d.OnRecord();
  ASSERT_TRUE(d.Recording());
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // One conversion buffer (8192 frames of 8 bytes) fits; the second does not.
  small.rlim_cur = 96 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int64_t perBuffer = CCorvelPCRecordFile::FramesPerBuffer(kRate);
  r.Blocks(static_cast<int>(3 * perBuffer / kBlock), 0.5f);
  d.OnStop();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(d.Recording());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"the recorded data could not be written"), std::u16string::npos);
  EXPECT_EQ(messages[0].find(u"memory"), std::u16string::npos);
  ASSERT_NE(r.manager->SourceSample(), nullptr);
  EXPECT_EQ(r.manager->SourceSample()->frameCount, perBuffer);
  d.accept();
}

// The budget used up stops the recording on the next tick, keeping what was
// recorded; the free-space text never shows less than nothing.
TEST_F(RecordDialogTest, AnExhaustedBudgetStopsTheRecordingAtTheNextTick) {
  RecordRig r;
  CAcquireRecordDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  EXPECT_GT(d.DiskBudget(), 0);
  EXPECT_TRUE(d.FreeSpaceLabel()->text().contains(QStringLiteral("free")));
  d.OnRecord();
  ASSERT_TRUE(d.Recording());
  d.SetDiskBudget(int64_t{CAcquireRecordDialogBase::kBytesPerFrame} * 10 * kBlock);
  r.Blocks(20, 0.5f);
  EXPECT_LT(d.RemainingBudget(), 0);
  d.UpdateFreeSpaceDisplay(d.RemainingBudget());
  EXPECT_TRUE(d.FreeSpaceLabel()->text().startsWith(QStringLiteral("0 ")));
  EXPECT_TRUE(d.FreeSpaceLabel()->text().endsWith(QStringLiteral("(0 sec)")));
  d.OnTimer();
  EXPECT_FALSE(d.Recording());
  ASSERT_NE(r.manager->SourceSample(), nullptr);
  EXPECT_EQ(r.manager->SourceSample()->frameCount, 20 * kBlock);
  d.accept();
}

// A driver reset during a recording ends it as Stop would; a reset while
// idle only rebuilds the list and applies the settings again.
TEST_F(RecordDialogTest, ADriverResetStopsTheRecording) {
  RecordRig r;
  AsioMessageSubject subject;
  CAcquireRecordDialogBase::SetAsioSubject(&subject);
  {
    CAcquireRecordDialog d(r.manager.get(), nullptr);
    d.InitDialog();
    d.OnRecord();
    r.Blocks(10, 0.5f);
    subject.NotifyAsioMessage({kAsioResetRequest + 1, 0});
    EXPECT_TRUE(d.Recording());
    d.MonitorBox()->setChecked(true);
    subject.NotifyAsioMessage({kAsioResetRequest, 0});
    EXPECT_FALSE(d.Recording());
    ASSERT_NE(r.manager->SourceSample(), nullptr);
    EXPECT_EQ(r.manager->SourceSample()->frameCount, 10 * kBlock);
    // The controls' values went through the maps and back onto the engine.
    EXPECT_TRUE(r.o.hub.Engine()->monitoring);
    d.accept();
  }
  EXPECT_EQ(subject.ObserverCount(), 0u);
  CAcquireRecordDialogBase::SetAsioSubject(nullptr);
}

// The meters read the engine's input peaks; the left one takes the snapshot
// and asks for a new measurement. A click on either clears both clip lights.
TEST_F(RecordDialogTest, MetersShowTheInputPeaksInDecibels) {
  RecordRig r;
  CCorvelRecordMeter lone(0);
  float level = 1, peak = 1;
  EXPECT_FALSE(lone.GetLevels(level, peak));
  CAcquireRecordDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  CCorvelEngine* e = r.o.hub.Engine();
  d.Refresher().Start(false);  // the test reads the meters itself
  e->inputPeaks[0] = 0.5f;
  e->inputPeaks[1] = 0.0f;
  e->clearPeaksRequest = false;
  ASSERT_TRUE(d.Meter(0)->GetLevels(level, peak));
  EXPECT_NEAR(level, -6.0206f, 1e-3);
  EXPECT_TRUE(e->clearPeaksRequest);
  ASSERT_TRUE(d.Meter(1)->GetLevels(level, peak));
  EXPECT_EQ(level, -96.0f);
  // The record input's real peak after a loud block lights the clip zone.
  e->clearPeaksRequest = false;
  r.Blocks(1, 1.5f);
  d.Meter(0)->Update();
  d.Meter(1)->Update();
  EXPECT_TRUE(d.Meter(0)->ClipLit());
  EXPECT_FALSE(d.Meter(1)->ClipLit());  // the right carries half
  e->inputPeaks[1] = 1.0f;
  d.Meter(0)->Update();
  d.Meter(1)->Update();
  ASSERT_TRUE(d.Meter(1)->ClipLit());
  d.Meter(1)->resize(10, 100);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 50), QPointF(5, 50), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(d.Meter(1), &press);
  EXPECT_FALSE(d.Meter(0)->ClipLit());
  EXPECT_FALSE(d.Meter(1)->ClipLit());
  // The bar gives the upper decibels most of its length.
  EXPECT_NEAR(d.Meter(0)->MapPosition(0.5f), 0.0625f, 1e-6);
  d.accept();
}

// Closing while the audio is stopped (the refresher held) still ends the
// refresher's thread at once.
TEST_F(RecordDialogTest, ClosingWhileTheAudioIsStoppedEndsTheRefresher) {
  RecordRig r;
  CAcquireRecordDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  EXPECT_TRUE(d.Refresher().Running());
  d.Update(&r.o.hub, kCorvelNexusAudioStopping);
  EXPECT_FALSE(d.Refresher().Running());
  EXPECT_TRUE(d.Refresher().HasThread());
  const auto t0 = std::chrono::steady_clock::now();
  d.accept();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_FALSE(d.Refresher().HasThread());
}

TEST_F(RecordDialogTest, Screenshot) {
  RecordRig r;
  CAcquireRecordDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  d.MinutesDisplay()->SetWindowText(QStringLiteral("01"));
  EXPECT_TRUE(Shot(d, "record_audio"));
  d.accept();
}

namespace {
// A hub on the test's JACK server, recording into a folder of the test's own.
struct JackRecordHub {
  TestRegistry registry;
  TempDir folder;
  CorvelNexus hub;
  int started = -1;
  JackRecordHub() {
    SetSetting(u"Recording Directory", folder.path().u16string());
    AudioStartSettings s;
    s.audioType = kCorvelAudioAsio;
    s.asioDeviceIndex = 0;
    s.sampleRate = 48000;
    s.bufferSize = 256;
    started = hub.Start(s);
  }
  ~JackRecordHub() { hub.Stop(); }
};

// The full names of the server's ports whose names end with the given text,
// as another JACK client lists them.
std::vector<std::string> ServerPorts(const char* pattern) {
  std::vector<std::string> names;
  jack_status_t status{};
  jack_client_t* probe = jack_client_open("tarrow-ports-probe", JackNoStartServer, &status);
  if (!probe) return names;
  if (const char** ports = jack_get_ports(probe, pattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput)) {
    for (const char** p = ports; *p; ++p) names.emplace_back(*p);
    jack_free(ports);
  }
  jack_client_close(probe);
  return names;
}
}  // namespace

// With a driver: each input pair named by its client and its two ports, so
// that no two entries read alike; the stored one found by the list's prefix
// search without case, a lost one replaced by the first pair and by its name
// when the dialog closes, and the input let go on closing.
TEST_F(RecordDialogTest, TheInputPairsOfADriverAndTheStoredChoice) {
  JackServerScope server("tarrow-record-");
  TARROW_REQUIRE_JACK_SERVER(server);
  JackRecordHub j;
  CorvelNexus& hub = j.hub;
  ASSERT_EQ(j.started, 0);
  ASSERT_NE(hub.Asio(), nullptr);
  AcquisitionManager manager(&hub);
  // The names sort as text: pair 5 (in_11, in_12) comes after pair 0.
  const std::vector<int> order = {0, 5, 6, 7, 1, 2, 3, 4};
  struct Case {
    const char16_t* stored;
    int pair;
  } cases[] = {{u"", 0}, {u"TARROW:IN_11", 5}, {u"in_", 0}, {u"Gone", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.stored).toStdString());
    {
      OsRegistryKey key;
      ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, PersistentDialog::SectionPath(u"Record Audio"), true), kOsRegOk);
      ASSERT_EQ(key.SetString(u"Input", c.stored), kOsRegOk);
    }
    CAcquireRecordDialog d(&manager, nullptr);
    d.InitDialog();
    ASSERT_EQ(d.InputList()->count(), 8);
    std::vector<int> pairs;
    std::set<QString> names;
    for (int i = 0; i < d.InputList()->count(); ++i) {
      const int pair = d.InputList()->itemData(i).toInt();
      pairs.push_back(pair);
      names.insert(d.InputList()->itemText(i));
      std::u16string name;
      ASSERT_TRUE(hub.GetInputName(pair, &name, nullptr));
      EXPECT_EQ(d.InputList()->itemText(i).toStdU16String(), name);
      if (i > 0) EXPECT_LE(QString::compare(d.InputList()->itemText(i - 1), d.InputList()->itemText(i), Qt::CaseInsensitive), 0);
    }
    EXPECT_EQ(pairs, order);
    EXPECT_EQ(names.size(), 8u) << "two entries read alike";
    EXPECT_EQ(d.SelectedInputPair(), c.pair);
    EXPECT_EQ(hub.Asio()->RecordPair(), c.pair);
    // The chosen entry names the two ports the program records from, as
    // the server lists them: "client:first+second".
    const std::string first = "in_" + std::to_string(2 * c.pair + 1), second = "in_" + std::to_string(2 * c.pair + 2);
    const std::vector<std::string> ports = ServerPorts((":" + first + "$").c_str());
    ASSERT_EQ(ports.size(), 1u);
    const std::string client = ports[0].substr(0, ports[0].find(':'));
    EXPECT_EQ(ServerPorts((":" + second + "$").c_str()), std::vector<std::string>{client + ":" + second});
    const QString shown = QString::fromStdString(client + ":" + first + "+" + second);
    EXPECT_EQ(d.InputList()->currentText(), shown);
    if (c.pair == 5) EXPECT_TRUE(Shot(d, "record_audio_jack_inputs"));
    EXPECT_TRUE(hub.Engine()->recordInputOn);
    EXPECT_TRUE(d.RecordButton()->isEnabled());
    EXPECT_FALSE(d.PlayButton()->isEnabled());
    EXPECT_FALSE(d.StopButton()->isEnabled());
    d.accept();
    EXPECT_EQ(hub.Asio()->RecordPair(), -1);
    EXPECT_FALSE(hub.Engine()->recordInputOn);
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, PersistentDialog::SectionPath(u"Record Audio")), kOsRegOk);
    std::u16string saved;
    ASSERT_EQ(key.GetString(u"Input", &saved), kOsRegOk);
    EXPECT_EQ(saved, shown.toStdU16String());
  }
}

// A take on a JACK server, through the dialog as the user makes it: Record,
// then Stop after 2.5 s of input. The take runs its whole length and nothing
// is reported, however the server's blocks fall against the writer's.
TEST_F(RecordDialogTest, ATakeOnAJackServerRunsItsWholeLength) {
  JackServerScope server("tarrow-take-");
  TARROW_REQUIRE_JACK_SERVER(server);
  JackRecordHub j;
  ASSERT_EQ(j.started, 0);
  AcquisitionManager manager(&j.hub);
  CAcquireRecordDialog d(&manager, nullptr);
  d.InitDialog();
  ASSERT_TRUE(d.RecordButton()->isEnabled());
  d.OnRecord();
  ASSERT_TRUE(d.Recording());
  constexpr int64_t kFrames = 48000 * 5 / 2;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (d.Recording() && manager.GetPosition() < kFrames && std::chrono::steady_clock::now() < until) {
    d.OnTimer();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(d.Recording()) << "the take ended by itself";
  d.OnStop();
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? std::string() : QString::fromStdU16String(messages[0]).toStdString());
  ASSERT_NE(manager.SourceSample(), nullptr);
  EXPECT_GE(manager.SourceSample()->frameCount, kFrames);
  d.accept();
}
