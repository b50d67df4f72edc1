// The status bar against an engine whose block render times the test sets
// through the engine's clock: the CPU meter's load and red state, the disk
// meter without streaming, the voices, and the indicator panes.
#include <gtest/gtest.h>

#include <poll.h>

#include <QTest>
#include <filesystem>

#include "app/CCorvelStatusBar.h"
#include "app/CMainFrame.h"
#include "app/CorvelWindowUtils.h"
#include "platform/CorvelPCPlatform.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelParamIds.h"
#include "tests/app/AppRig.h"
#include "tests/host/OfflineHub.h"

namespace {
// A block's render time as the test wants it: the block's first reading of
// the clock (its start) gives the block's own start time, every later one
// (its end, and whatever reads the clock between) that time plus the
// render time.
struct StepClock {
  uint64_t start = 1'000'000;
  uint64_t took = 0;
  bool first = true;
  void Arm(uint64_t microseconds) {
    start += 1'000'000;
    took = microseconds;
    first = true;
  }
  static uint64_t Read(void* c) {
    auto* s = static_cast<StepClock*>(c);
    if (s->first) {
      s->first = false;
      return s->start;
    }
    return s->start + s->took;
  }
};

class DescribedNodeUi : public CorvelFrameNodeUi {
 public:
  const CorvelViewClass* ViewClass() const override { return nullptr; }
  QString Description() const override { return QStringLiteral("Preset P000 Sine"); }
};

class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
    TestQtApplication();
    // A start-up test before this one may have deleted the program's
    // singletons, the platform among them.
    CCorvelPCPlatform::EnsureCreated();
    SetSetting(u"ALSA Device", u"tarrow_no_such_pcm");
    auto doc = std::make_unique<CCorvelDoc>(nullptr);
    doc->SetHub(std::make_unique<CorvelNexus>());
    AudioStartSettings s = OfflineHub::Settings();
    s.streaming = false;
    ASSERT_EQ(doc->Hub()->Start(s), 2);
    hub_ = doc->Hub();
    hub_->Engine()->realTime = false;
    hub_->Engine()->SetClock(&StepClock::Read, &clock_);
    frame_ = std::make_unique<CMainFrame>(std::move(doc));
    frame_->FitToView();
    frame_->show();
    bar_ = frame_->StatusBar();
    ASSERT_NE(bar_, nullptr);
    bar_->SetTickSource([this] { return ticks_; });
  }
  // Blocks that each took the given microseconds to render.
  void Blocks(int count, int microseconds) {
    for (int i = 0; i < count; ++i) {
      clock_.Arm(static_cast<uint64_t>(microseconds));
      hub_->Engine()->ProcessBlock();
    }
  }
  void Tick(int32_t at) {
    ticks_ = at;
    frame_->UpdateStatusBar();
  }
  // The engine's block time in microseconds.
  int BlockTime() const { return hub_->Engine()->Budget().blockTime; }

  TestRegistry reg_;
  StepClock clock_;
  CorvelNexus* hub_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  CCorvelStatusBar* bar_ = nullptr;
  int32_t ticks_ = 10'000;
};
}  // namespace

TEST_F(StatusBarTest, TheCpuMeterShowsThePeakLoadAndStaysRedHalfASecondPastTheCap) {
  ASSERT_EQ(hub_->Engine()->Budget().limit, 60);
  // One 60 % block: at the cap, not past it.
  Blocks(1, BlockTime() * 60 / 100 + 1);
  Blocks(3, 100);
  Tick(10'000);
  EXPECT_EQ(bar_->CpuLoad(), 60);
  EXPECT_FALSE(bar_->CpuOverloaded());
  // The peak was taken: a tick with only fast blocks since shows their load.
  Blocks(2, BlockTime() / 10);
  Tick(10'100);
  EXPECT_EQ(bar_->CpuLoad(), 10);

  struct Step {
    int32_t at;
    int slowBlockPercent;  // 0: only fast blocks since the last tick
    int load;
    bool red;
  };
  const Step steps[] = {
      {20'000, 61, 61, true},  // one block past the cap among fast ones
      {20'100, 0, 10, true},   {20'400, 0, 10, true}, {20'500, 0, 10, true},  // until 500 ms have passed
      {20'501, 0, 10, false},  {20'600, 95, 95, true}, {21'101, 0, 10, false},
      {21'200, 150, 150, true},  // a block longer than the block time runs past 100
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    if (s.slowBlockPercent) Blocks(1, BlockTime() * s.slowBlockPercent / 100 + 1);
    Blocks(2, BlockTime() / 10);
    Tick(s.at);
    EXPECT_EQ(bar_->CpuLoad(), s.load);
    EXPECT_EQ(bar_->CpuOverloaded(), s.red);
  }
  // Without streaming the disk meter stands at 0.
  EXPECT_EQ(bar_->DiskLoad(), 0);
  EXPECT_FALSE(bar_->DiskOverloaded());
  // A voice whose streamed data came too late turns it red for half a second.
  hub_->Execution()->MarkStreamMiss();
  Tick(22'000);
  EXPECT_TRUE(bar_->DiskOverloaded());
  EXPECT_FALSE(hub_->Execution()->StreamMiss()) << "read and cleared";
  Tick(22'300);
  EXPECT_TRUE(bar_->DiskOverloaded());
  Tick(22'501);
  EXPECT_FALSE(bar_->DiskOverloaded());

  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  Blocks(1, BlockTime() * 72 / 100 + 1);
  Tick(30'000);
  QCoreApplication::processEvents();
  EXPECT_TRUE(bar_->grab().save(QString::fromStdString((out / "status-bar-cpu-red.png").string())));
}

TEST_F(StatusBarTest, ATickThatChangesNothingRepaintsNothing) {
  Blocks(2, BlockTime() / 4);
  Tick(10'000);
  const int cpu = bar_->MeterInvalidations(CCorvelStatusBar::kPaneCpu);
  const int disk = bar_->MeterInvalidations(CCorvelStatusBar::kPaneDisk);
  const int voices = bar_->VoiceTextSets();
  for (int i = 1; i <= 5; ++i) {
    Blocks(2, BlockTime() / 4);
    Tick(10'000 + 100 * i);
  }
  EXPECT_EQ(bar_->CpuLoad(), 25);
  EXPECT_EQ(bar_->MeterInvalidations(CCorvelStatusBar::kPaneCpu), cpu);
  EXPECT_EQ(bar_->MeterInvalidations(CCorvelStatusBar::kPaneDisk), disk);
  EXPECT_EQ(bar_->VoiceTextSets(), voices);
  Blocks(2, BlockTime() / 2);
  Tick(11'000);
  EXPECT_EQ(bar_->MeterInvalidations(CCorvelStatusBar::kPaneCpu), cpu + 1);
}

// An idle engine's meter wobbles by a percent or two: a load that draws the
// same bar is shown without repainting the pane.
TEST_F(StatusBarTest, TheCpuMeterRepaintsOnlyWhenItsBarDrawsOtherwise) {
  const QRect pane = bar_->PaneWidget(CCorvelStatusBar::kPaneCpu)->rect();
  const auto bar = [&](int load) { return bar_->MeterBarWidth(pane, QStringLiteral("CPU"), load); };
  int same = -1;
  for (int load = 1; load < 20 && same < 0; ++load)
    if (bar(load + 1) == bar(load)) same = load;
  ASSERT_GE(same, 1) << "a pane wide enough to give a percent more than a pixel";
  Blocks(2, BlockTime() * same / 100);
  Tick(10'000);
  ASSERT_EQ(bar_->CpuLoad(), same);
  const int painted = bar_->MeterInvalidations(CCorvelStatusBar::kPaneCpu);
  Blocks(2, BlockTime() * (same + 1) / 100);
  Tick(10'100);
  EXPECT_EQ(bar_->CpuLoad(), same + 1) << "the load is still taken";
  EXPECT_EQ(bar_->MeterInvalidations(CCorvelStatusBar::kPaneCpu), painted);
  Blocks(2, BlockTime() * (same + 10) / 100);
  Tick(10'200);
  EXPECT_EQ(bar_->MeterInvalidations(CCorvelStatusBar::kPaneCpu), painted + 1);
}

TEST_F(StatusBarTest, AHiddenFrameLeavesThePeaksForTheFirstTickAfter) {
  Blocks(2, BlockTime() / 10);
  Tick(10'000);
  ASSERT_EQ(bar_->CpuLoad(), 10);
  frame_->hide();
  Blocks(1, BlockTime() * 70 / 100 + 1);
  Blocks(1, BlockTime() * 40 / 100 + 1);
  Tick(10'100);
  EXPECT_EQ(bar_->CpuLoad(), 10) << "not read while hidden";
  frame_->show();
  Blocks(2, BlockTime() / 10);
  Tick(10'200);
  EXPECT_EQ(bar_->CpuLoad(), 70) << "the largest peak of the whole hidden time";
  EXPECT_TRUE(bar_->CpuOverloaded());
}

TEST_F(StatusBarTest, VoicesMemoryDescriptionAndTheMidiIndicator) {
  ASSERT_EQ(SineBank::Save(reg_.dir() / "Sine.tqb"), 0);
  ASSERT_EQ(hub_->LoadFile(reg_.dir() / "Sine.tqb"), 0);
  ASSERT_TRUE(hub_->memoryChanged);
  Tick(10'000);
  const QString memory = QString::fromStdU16String(FormatByteSize(hub_->DataManager()->GetSampleMemorySize(), 1));
  EXPECT_EQ(bar_->PaneText(CCorvelStatusBar::kPaneMemory), memory);
  EXPECT_NE(memory, QStringLiteral("0 bytes"));
  EXPECT_FALSE(hub_->memoryChanged) << "the pane clears the flag";
  EXPECT_EQ(bar_->PaneText(CCorvelStatusBar::kPaneVoices), QStringLiteral("0"));

  // A note sounds: one voice, shown once, not set again while it stays one.
  const uint8_t on[4] = {0x90 | SineBank::kChannel, 60, 100, 0};
  hub_->Sink(0)->OnShortMessage(on, 0);
  Blocks(4, 100);
  Tick(10'100);
  EXPECT_EQ(bar_->PaneText(CCorvelStatusBar::kPaneVoices), QStringLiteral("1"));
  const int sets = bar_->VoiceTextSets();
  Blocks(4, 100);
  Tick(10'200);
  EXPECT_EQ(bar_->VoiceTextSets(), sets);

  // The description of the current node; none without one.
  EXPECT_EQ(bar_->PaneText(CCorvelStatusBar::kPaneDescription), QString());
  DescribedNodeUi ui;
  frame_->SetCurrentNodeUi(&ui);
  Tick(10'300);
  EXPECT_EQ(bar_->PaneText(CCorvelStatusBar::kPaneDescription), QStringLiteral("Preset P000 Sine"));

  // " MIDI " while Ctrl+Alt is held, at once; nothing after.
  EXPECT_EQ(bar_->PaneText(CCorvelStatusBar::kPaneMidi), QString());
  frame_->SetModifierState(true);
  EXPECT_EQ(bar_->PaneText(CCorvelStatusBar::kPaneMidi), QStringLiteral(" MIDI "));
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame_->grab().save(QString::fromStdString((out / "main-frame-status-panes.png").string())));
  frame_->SetModifierState(false);
  EXPECT_EQ(bar_->PaneText(CCorvelStatusBar::kPaneMidi), QString());
  frame_->SetCurrentNodeUi(nullptr);
}

TEST_F(StatusBarTest, TheStatusTickRestsWhileNothingMovesAndHurriesForSoundLoadOrInput) {
  CorvelStatusPace* pace = frame_->StatusPace();
  ASSERT_NE(pace, nullptr);
  ASSERT_TRUE(pace->Active());
  EXPECT_EQ(pace->Interval(), CorvelStatusPace::kBusyMs);
  ASSERT_EQ(SineBank::Save(reg_.dir() / "Sine.tqb"), 0);
  ASSERT_EQ(hub_->LoadFile(reg_.dir() / "Sine.tqb"), 0);
  // Ticks of an idle engine, its CPU meter wobbling below the quiet mark.
  auto idleTicks = [&](int count) {
    for (int i = 0; i < count; ++i) {
      Blocks(2, BlockTime() * (i % 2 ? 3 : 0) / 100);
      ticks_ += 100;
      pace->Tick();
    }
  };
  idleTicks(2 * CorvelStatusPace::kQuietTicks);
  EXPECT_EQ(pace->Interval(), CorvelStatusPace::kRestMs);
  EXPECT_EQ(bar_->CpuLoad(), 3) << "the wobble is still shown";

  // A note: the first tick that sees its voice hurries; it stays busy while
  // the voice sounds and rests a quiet second after it ended.
  const uint8_t on[4] = {0x90 | SineBank::kChannel, 60, 100, 0};
  hub_->Sink(0)->OnShortMessage(on, 0);
  Blocks(4, 100);
  ticks_ += 250;
  pace->Tick();
  EXPECT_EQ(pace->Interval(), CorvelStatusPace::kBusyMs);
  idleTicks(3 * CorvelStatusPace::kQuietTicks);
  EXPECT_EQ(pace->Interval(), CorvelStatusPace::kBusyMs) << "a held voice keeps the tick busy";
  const uint8_t off[4] = {0x80 | SineBank::kChannel, 60, 0, 0};
  hub_->Sink(0)->OnShortMessage(off, 0);
  for (int i = 0; i < 4000 && hub_->Engine()->SoundingVoices() > 0; ++i) Blocks(1, 100);
  ASSERT_EQ(hub_->Engine()->SoundingVoices(), 0);
  idleTicks(CorvelStatusPace::kQuietTicks + 1);
  EXPECT_EQ(pace->Interval(), CorvelStatusPace::kRestMs);

  // Load without a voice (an effect's tail, a busy machine) above the mark.
  Blocks(1, BlockTime() * 20 / 100);
  ticks_ += 250;
  pace->Tick();
  EXPECT_EQ(pace->Interval(), CorvelStatusPace::kBusyMs);
  idleTicks(2 * CorvelStatusPace::kQuietTicks);
  ASSERT_EQ(pace->Interval(), CorvelStatusPace::kRestMs);

  // Input hurries it at once, and a quiet second later it rests again.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(bar_, &press);
  EXPECT_EQ(pace->Interval(), CorvelStatusPace::kBusyMs);
  EXPECT_TRUE(pace->Active());
  idleTicks(CorvelStatusPace::kQuietTicks);
  EXPECT_EQ(pace->Interval(), CorvelStatusPace::kRestMs);

  // A stopped tick stays stopped whatever comes.
  pace->Stop();
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(bar_, &click);
  EXPECT_FALSE(pace->Active());
}

// An idle program's tick sleeps once the meters stand at zero, and wakes at
// the engine's first sound or sign of load and at any event of the GUI
// thread but painting; its first tick after asks the toolbars again. An aux
// bus routed to the outputs keeps nothing awake once its return is silent.
TEST_F(StatusBarTest, TheStatusTickSleepsWhileTheEngineIsIdleAndWakesAtItsFirstSignOfActivity) {
  CorvelStatusPace* pace = frame_->StatusPace();
  ASSERT_EQ(SineBank::Save(reg_.dir() / "Sine.tqb"), 0);
  ASSERT_EQ(hub_->LoadFile(reg_.dir() / "Sine.tqb"), 0);
  for (int aux = 0; aux < 3; ++aux) hub_->Engine()->SetValue(CorvelParamId::kMasterOutput, aux, CorvelValue::Int(0));
  bool outputsChanged = false;
  hub_->Engine()->Reset(&outputsChanged);
  // Ticks until the tick sleeps; the meters it showed last.
  auto tickToSleep = [&](int renderPercent) {
    Blocks(2, BlockTime() * renderPercent / 100);
    for (int i = 0; i < 4 * CorvelStatusPace::kQuietTicks && !pace->Asleep(); ++i) {
      QCoreApplication::processEvents();
      ticks_ += pace->Interval();
      pace->Tick();
      Blocks(2, 0);
    }
    return pace->Asleep();
  };
  ASSERT_TRUE(tickToSleep(30));
  EXPECT_EQ(bar_->CpuLoad(), 0) << "the meter fell to zero before the tick slept";
  EXPECT_FALSE(pace->Active());
  const int asked = frame_->ToolBarUpdates();

  // Painting leaves it asleep; a block at the idle render time too.
  bar_->repaint();
  Blocks(4, 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(pace->Asleep());

  // A note wakes it through the engine; its voice shows at the next tick.
  const uint8_t on[4] = {0x90 | SineBank::kChannel, 60, 100, 0};
  hub_->Sink(0)->OnShortMessage(on, 0);
  Blocks(2, 100);
  QTRY_VERIFY_WITH_TIMEOUT(!pace->Asleep(), 10'000);
  EXPECT_TRUE(pace->Active());
  ticks_ += pace->Interval();
  pace->Tick();
  EXPECT_EQ(bar_->PaneText(CCorvelStatusBar::kPaneVoices), QStringLiteral("1"));
  EXPECT_GT(frame_->ToolBarUpdates(), asked) << "the first tick after asks the toolbars";
  EXPECT_FALSE(tickToSleep(0)) << "no sleep while a voice sounds";
  const uint8_t off[4] = {0x80 | SineBank::kChannel, 60, 0, 0};
  hub_->Sink(0)->OnShortMessage(off, 0);
  for (int i = 0; i < 4000 && hub_->Engine()->Active(); ++i) Blocks(1, 100);
  ASSERT_FALSE(hub_->Engine()->Active());

  // The first block whose load the CPU meter would show wakes it.
  ASSERT_TRUE(tickToSleep(0));
  Blocks(1, BlockTime() * 2 / 100);
  QTRY_VERIFY_WITH_TIMEOUT(!pace->Asleep(), 10'000);
  ticks_ += pace->Interval();
  pace->Tick();
  EXPECT_EQ(bar_->CpuLoad(), 2);

  // Any other event of the GUI thread wakes it.
  ASSERT_TRUE(tickToSleep(0));
  QObject target;
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_FALSE(pace->Asleep());
  EXPECT_TRUE(pace->Active());

  // Stopped while asleep, it leaves the engine without its wake.
  ASSERT_TRUE(tickToSleep(0));
  pace->Stop();
  EXPECT_FALSE(pace->Asleep());
  hub_->ActivityWake().Clear();
  hub_->Sink(0)->OnShortMessage(on, 0);
  Blocks(2, 100);
  pollfd fd{hub_->ActivityWake().Fd(), POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 0), 0) << "nothing woke";
  hub_->Sink(0)->OnShortMessage(off, 0);
}

TEST(ByteSize, UnitsByModeAndSize) {
  TestQtApplication();
  struct Case {
    int64_t size;
    int mode;
    const char* text;
  } cases[] = {
      {1023, 1, "1,023 bytes"}, {1024, 1, "1 KB"},           {1048575, 1, "1,023 KB"},
      {1048576, 1, "1 MB"},     {5000000000, 1, "4,768 MB"}, {5000000000, 5, "4 GB"},
      {5000, 2, "5,000 bytes"}, {5000, 3, "4 KB"},           {0, 1, "0 bytes"},
      {12345, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QString::fromStdU16String(FormatByteSize(c.size, c.mode)).toStdString(), c.text) << c.size << " " << c.mode;
}

// The toolbar buttons' states while the status tick rests: at the next tick
// after a command or a document change, within a second when nothing tells
// the frame; the buttons are not asked at every resting tick.
TEST_F(StatusBarTest, ToolbarStatesShowPromptlyWhileTheTickRests) {
  struct FlagTarget : CorvelCommandTarget {
    int id = -1;
    bool enabled = true;
    bool OnCommand(int) override { return true; }
    bool OnUpdateCommand(CorvelCommandUpdate* u) override {
      if (u->id != id) return false;
      u->enabled = enabled;
      return true;
    }
  } target;
  frame_->SetApplicationTarget(&target);
  // A button whose state the application target alone decides.
  QAction* button = nullptr;
  for (QToolBar* bar : frame_->ToolBars())
    for (QAction* a : bar->actions()) {
      if (button || a->isSeparator() || !a->data().isValid()) continue;
      target.id = a->data().toInt();
      target.enabled = false;
      const bool off = !frame_->RouteUpdate(a->data().toInt()).enabled;
      target.enabled = true;
      if (off && frame_->RouteUpdate(a->data().toInt()).enabled) button = a;
    }
  ASSERT_NE(button, nullptr);
  target.id = button->data().toInt();
  CorvelStatusPace* pace = frame_->StatusPace();
  auto restingTick = [&] {
    Blocks(2, 0);
    ticks_ += CorvelStatusPace::kRestMs;
    pace->Tick();
  };
  for (int i = 0; i < 2 * CorvelStatusPace::kQuietTicks; ++i) restingTick();
  ASSERT_TRUE(pace->Resting());
  EXPECT_TRUE(button->isEnabled());

  const int asked = frame_->ToolBarUpdates();
  target.enabled = false;
  int ticks = 0;
  while (button->isEnabled() && ticks < 12) {
    restingTick();
    ++ticks;
  }
  EXPECT_FALSE(button->isEnabled());
  EXPECT_LE(ticks * CorvelStatusPace::kRestMs, 1000) << "shown within a second";
  for (int i = 0; i < 8; ++i) restingTick();
  EXPECT_LE(frame_->ToolBarUpdates() - asked, (ticks + 8) / 2);

  const int unknownCommand = 59999;
  target.enabled = true;
  frame_->RouteCommand(unknownCommand);
  restingTick();
  EXPECT_TRUE(button->isEnabled()) << "at the tick after a command";
  target.enabled = false;
  frame_->OnUpdate(0, nullptr);
  restingTick();
  EXPECT_FALSE(button->isEnabled()) << "at the tick after a document change";

  // A loud meter hurries the tick, which does not ask the buttons each time.
  const int beforeLoud = frame_->ToolBarUpdates();
  for (int i = 0; i < 10; ++i) {
    Blocks(2, BlockTime() / 2);
    ticks_ += CorvelStatusPace::kBusyMs;
    pace->Tick();
  }
  EXPECT_EQ(pace->Interval(), CorvelStatusPace::kBusyMs);
  EXPECT_LE(frame_->ToolBarUpdates() - beforeLoud, 2);

  // Input: the ticks of the next second ask, the first one at once.
  restingTick();
  target.enabled = true;
  QTest::keyClick(frame_.get(), Qt::Key_Shift);
  pace->Tick();
  EXPECT_TRUE(button->isEnabled()) << "at the tick after input";
  frame_->SetApplicationTarget(nullptr);
}
