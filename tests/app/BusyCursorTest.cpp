#include <gtest/gtest.h>

#include <QGuiApplication>
#include <thread>

#include "app/BusyCursor.h"
#include "app/CorvelMessages.h"
#include "tests/app/AppRig.h"

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool WaitShown() { return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor; }

// A GUI-thread operation that checks in every few milliseconds until its time is up.
void Work(std::chrono::milliseconds length, const std::function<void()>& atCheckpoint = {}) {
  const auto end = Clock::now() + length;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(2ms);
    BusyCursor::Checkpoint();
    if (atCheckpoint) atCheckpoint();
  }
}
}  // namespace

TEST(BusyCursor, ShowsOnlyAfterItsDelayAndUntilItsScopeEnds) {
  TestQtApplication();
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    // Shorter than the delay: nothing on screen at any checkpoint.
    BusyCursor busy(500);
    bool everShown = false;
    Work(50ms, [&] { everShown |= QGuiApplication::overrideCursor() != nullptr; });
    EXPECT_FALSE(everShown);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    const auto start = Clock::now();
    BusyCursor busy(120);
    Clock::duration firstShown{};
    Work(400ms, [&] {
      if (firstShown == Clock::duration{} && WaitShown()) firstShown = Clock::now() - start;
    });
    EXPECT_TRUE(busy.Showing());
    EXPECT_GE(firstShown, 120ms) << "never before the delay";
    EXPECT_LT(firstShown, 400ms);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the end of the scope restores the cursor";
}

TEST(BusyCursor, ADelayOfZeroShowsAtOnce) {
  TestQtApplication();
  for (int delay : {0, -5}) {
    BusyCursor busy(delay);
    EXPECT_TRUE(WaitShown()) << delay;
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(BusyCursor, ACursorFileThatDoesNotLoadGivesTheWaitCursor) {
  TestQtApplication();
  for (const char16_t* name : {u"HOURGLAS.ANI", u"../../etc/passwd", u""}) {
    BusyCursor busy(0, name);
    EXPECT_FALSE(busy.HasFileCursor());
    EXPECT_TRUE(WaitShown());
  }
}

// The checkpoint only looks at the clock: it delivers nothing, so an
// operation cannot be re-entered through it.
TEST(BusyCursor, ACheckpointPumpsNoEvents) {
  TestQtApplication();
  int delivered = 0;
  CorvelThreadMessages::Instance().SetHandler(UWM_IDLE_UPDATE, [&](const CorvelMessage&) { ++delivered; });
  {
    BusyCursor busy(1);
    CorvelThreadMessages::Post(UWM_IDLE_UPDATE);
    Work(20ms);
    EXPECT_TRUE(busy.Showing());
    EXPECT_EQ(delivered, 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return delivered == 1; }, 2000));
  CorvelThreadMessages::Instance().SetHandler(UWM_IDLE_UPDATE, nullptr);
}

// Nested busy cursors keep their own deadlines; the inner one's end takes
// down only its own, and the outer one still shows when its time comes.
TEST(BusyCursor, NestedBusyCursorsEachKeepTheirOwnDelay) {
  TestQtApplication();
  const auto start = Clock::now();
  auto outerScope = std::make_unique<BusyCursor>(150);
  BusyCursor& outer = *outerScope;
  {
    BusyCursor inner(0);
    EXPECT_TRUE(inner.Showing());
    EXPECT_TRUE(WaitShown());
    EXPECT_FALSE(outer.Showing());
  }
  if (Clock::now() - start < 150ms) {
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the outer delay has not run out yet";
  }
  {
    BusyCursor inner(10000);
    Work(250ms);
    EXPECT_TRUE(outer.Showing());
    EXPECT_FALSE(inner.Showing());
    EXPECT_TRUE(WaitShown());
  }
  EXPECT_TRUE(WaitShown()) << "the outer one is still open";
  outerScope.reset();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// An operation that waits in an event loop of its own, with no checkpoint,
// still shows the cursor once its delay is over; a delay of 0 needs no thread.
TEST(BusyCursor, AnOperationWaitingInAnEventLoopShowsItAfterTheDelay) {
  TestQtApplication();
  {
    BusyCursor busy(40);
    EXPECT_TRUE(busy.HasDelayThread());
    EXPECT_TRUE(PumpUntil([&] { return WaitShown(); }, 2000));
    EXPECT_TRUE(busy.Showing());
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    BusyCursor longer(10000);
    PumpUntil([] { return false; }, 30);
    EXPECT_FALSE(longer.Showing());
  }
  QCoreApplication::processEvents();  // nothing late from the ended one
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  BusyCursor now(0);
  EXPECT_FALSE(now.HasDelayThread());
}
