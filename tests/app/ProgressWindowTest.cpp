/*
 * Drives the progress dialog with simulated clicks and keys, to check that a long operation on the
 * GUI thread can be cancelled while other input stays out. Each test builds a Frame, a window with
 * two counted ways of starting work, and takes its dialog through Begin, then SetPosition or Step,
 * then End. The return value of those checkpoint calls is how an operation learns of a cancel.
 * LongOperation packs the sequence for tests that inject input between steps. TestQtApplication
 * comes first because Qt widgets need an application object.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <thread>

#include "app/BusyCursor.h"
#include "app/CProgressWnd.h"
#include "tests/app/AppRig.h"

namespace {
// A frame with a button and a shortcut that would each start an operation.
struct Frame {
  // Declared first because the initializer of shortcut already uses the window as its parent.
  QMainWindow window;
  QPushButton* start = new QPushButton(QStringLiteral("Start"));
  QAction* shortcut = new QAction(QStringLiteral("Open"), &window);
  CCorvelProgressDialog* progress;
  int started = 0, shortcuts = 0;
  Frame() {
    window.setCentralWidget(start);
    window.resize(600, 400);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // With this context the shortcut fires from whichever window of the application is active, so
    // a test can't pass merely because the progress window took the focus.
    shortcut->setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(shortcut);
    QObject::connect(start, &QPushButton::clicked, [this] { ++started; });
    QObject::connect(shortcut, &QAction::triggered, [this] { ++shortcuts; });
    window.show();
    window.activateWindow();
    // Key and shortcut delivery depends on the active window, so the tests wait for it. This is an
    // EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
    progress = new CCorvelProgressDialog(&window, QStringLiteral("Tarrow"));
  }
};

// A long operation on the GUI thread: one step of work, then a checkpoint.
// Returns the step at which it saw the cancel, or -1 when it ran to the end.
int LongOperation(CorvelProgressClient* progress, int steps, const std::function<void(int)>& during = {}) {
  progress->Begin(steps, true);
  int stoppedAt = -1;
  for (int i = 0; i < steps; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Runs before the checkpoint of the same step, so a cancel injected at step i is returned as
    // i, not i + 1.
    if (during) during(i);
    if (progress->SetPosition(i)) {
      stoppedAt = i;
      break;
    }
  }
  // Reached after a cancel as well as after a full run, so the window is closed either way.
  progress->End();
  return stoppedAt;
}
}  // namespace

TEST(ProgressWindow, CancelStopsTheOperationAtItsNextCheckpoint) {
  TestQtApplication();
  Frame f;
  int cancelledAfter = -1;
  // Each step sleeps at least 1 ms, so a missed cancel would run for 5 s or more and return -1
  // instead of 30.
  const int stopped = LongOperation(f.progress, 5000, [&](int i) {
    if (i == 30) {
      QTest::mouseClick(f.progress->CancelButton(), Qt::LeftButton);
      cancelledAfter = i;
    }
  });
  EXPECT_EQ(stopped, cancelledAfter) << "the checkpoint right after the press reports it";
  EXPECT_TRUE(f.progress->Cancelled());
  EXPECT_FALSE(f.progress->isVisible());
  // The latch holds until the next Begin.
  EXPECT_TRUE(f.progress->SetPosition(40));
  EXPECT_TRUE(f.progress->Step());
  // A new Begin clears the latch, so a cancelled dialog can be used again.
  f.progress->Begin(10, true);
  EXPECT_FALSE(f.progress->SetPosition(1));
  f.progress->End();
}

// While it runs, the pumping delivers the user's clicks and keys to no other
// window: nothing can start a second operation inside the first.
TEST(ProgressWindow, OtherInputIsBlockedWhileItRunsAndReturnsAfterwards) {
  TestQtApplication();
  Frame f;
  // Before: both ways of starting work.
  QTest::mouseClick(f.start, Qt::LeftButton);
  QTest::keyClick(&f.window, Qt::Key_K, Qt::ControlModifier);
  // Shows that both inputs work at all; without this, unchanged counts during the operation would
  // prove nothing.
  ASSERT_EQ(f.started, 1);
  ASSERT_EQ(f.shortcuts, 1);

  const int stopped = LongOperation(f.progress, 400, [&](int i) {
    if (i == 5) {
      QTest::mouseClick(f.start, Qt::LeftButton);
      QTest::keyClick(&f.window, Qt::Key_K, Qt::ControlModifier);
      // Space presses a push button from the keyboard, so it would also raise the started count.
      QTest::keyClick(f.start, Qt::Key_Space);
      EXPECT_FALSE(f.window.close()) << "the frame stays while the operation uses its document";
      EXPECT_TRUE(f.progress->Running());
    }
    if (i == 10) QTest::keyClick(f.progress, Qt::Key_Escape);  // Esc cancels like the button
  });
  // Stopping at 10 and not at 5 also shows that the blocked input and the refused close were not
  // taken for a cancel.
  EXPECT_EQ(stopped, 10);
  EXPECT_EQ(f.started, 1);
  EXPECT_EQ(f.shortcuts, 1);
  EXPECT_FALSE(f.progress->Running());

  QTest::mouseClick(f.start, Qt::LeftButton);
  QTest::keyClick(&f.window, Qt::Key_K, Qt::ControlModifier);
  // Exactly 2: the input blocked during the run is not replayed once it ends.
  EXPECT_EQ(f.started, 2);
  EXPECT_EQ(f.shortcuts, 2);
  EXPECT_TRUE(f.window.close());
}

TEST(ProgressWindow, EscDoesNothingWhileCancelIsDisabled) {
  TestQtApplication();
  Frame f;
  // The second argument decides whether the user may cancel.
  f.progress->Begin(20, false);
  EXPECT_FALSE(f.progress->CancelEnabled());
  QTest::keyClick(f.progress, Qt::Key_Escape);
  // The Esc must neither latch a cancel, seen here, nor hide the window, checked next.
  EXPECT_FALSE(f.progress->SetPosition(1));
  EXPECT_TRUE(f.progress->isVisible());
  f.progress->End();
  EXPECT_FALSE(f.progress->isVisible());
}

TEST(ProgressWindow, StepsRangesKeepOpenAndText) {
  TestQtApplication();
  Frame f;
  f.progress->Begin(10, true);
  EXPECT_EQ(f.progress->Bar()->maximum(), 10);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(f.progress->Step());
    EXPECT_EQ(f.progress->Position(), i);
    EXPECT_EQ(f.progress->Bar()->value(), i);
  }
  // Keep-open makes End leave the window up and Running true, so several operations can share one
  // window.
  f.progress->SetKeepOpen(true);
  EXPECT_TRUE(f.progress->GetKeepOpen());
  f.progress->End();
  EXPECT_TRUE(f.progress->isVisible()) << "kept open across the run of operations";
  EXPECT_TRUE(f.progress->Running());
  f.progress->SetKeepOpen(false);
  EXPECT_FALSE(f.progress->isVisible()) << "clearing keep-open closes it at once";
  EXPECT_FALSE(f.progress->Running());

  // Text beyond 511 characters is cut off, not refused.
  f.progress->SetText(std::u16string(600, u'x'));
  EXPECT_EQ(f.progress->Text().size(), 511);
  // The label must hold the string as given, with the ampersand not doubled and the tags not
  // stripped.
  f.progress->SetText(u"Loading &Bank <b>1</b>...");
  EXPECT_EQ(f.progress->Label()->text(), "Loading &Bank <b>1</b>...");
}

// The progress updates are the busy cursor's checkpoints too.
TEST(ProgressWindow, ProgressUpdatesShowADueBusyCursor) {
  TestQtApplication();
  Frame f;
  BusyCursor busy(30);
  f.progress->Begin(100, true);
  // Leaves as soon as the cursor shows; otherwise it goes on for at least 100 x 2 ms. The sleep
  // runs no event loop, so the SetPosition call is what gives the cursor its chance.
  for (int i = 0; i < 100 && !busy.Showing(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    f.progress->SetPosition(i);
  }
  f.progress->End();
  EXPECT_TRUE(busy.Showing());
}

TEST(ProgressWindow, Screenshot) {
  TestQtApplication();
  Frame f;
  f.progress->Begin(100, true);
  f.progress->SetText(u"Loading Grand Piano.tqb...");
  f.progress->SetPosition(42);
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  // Saving an image does not create missing folders; an existing folder is no error here.
  std::filesystem::create_directories(out);
  EXPECT_TRUE(f.progress->grab().save(QString::fromStdString((out / "progress-window.png").string())));
  EXPECT_EQ(f.progress->width(), 410);
  f.progress->End();
}
