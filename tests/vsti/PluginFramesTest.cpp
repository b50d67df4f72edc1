// The instances' frames in one process: the frame list, the main-window role
// that follows activation and closing, the save offer of a close request,
// and the Cakewalk repaint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <thread>

#include "app/CorvelDoc.h"
#include "app/CorvelFrameList.h"
#include "app/CorvelMessageBox.h"
#include "dialogs/CFloatingKeyboardDialog.h"
#include "resources/CorvelResources.h"
#include "support/TestRegistry.h"
#include "tests/vsti/VstTestHost.h"
#include "vsti/CorvelPluginFrame.h"
#include "vsti/CorvelPluginQt.h"
#include "vsti/CorvelVstNexus.h"

namespace {
// Builds the document first, with its hub and the Cakewalk flag already set, because ownership
// moves into the frame's constructor. From then on the document is reached through the frame's
// Document().
std::unique_ptr<CCorvelPluginFrame> MakeFrame(bool cakewalk = false) {
  auto doc = std::make_unique<CCorvelDoc>(nullptr, true);
  doc->SetHub(std::make_unique<CorvelVstNexus>());
  doc->Hub()->hostIsCakewalk = cakewalk;
  return std::make_unique<CCorvelPluginFrame>(std::move(doc));
}

// Names the active window and then delivers the change event itself. sendEvent runs the handlers
// before it returns, so callers can check the main-window role on the next line, and the event can
// live on the stack.
void Activate(QWidget* w) {
  QApplication::setActiveWindow(w);
  QEvent activate(QEvent::ActivationChange);
  QApplication::sendEvent(w, &activate);
}

// Keeps this thread's event loop turning for at least ms milliseconds. Qt timers fire only while
// events are processed, so a plain sleep would let no tick through.
void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class PluginFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These cases drive the instrument's windows from this thread.
    if (QtApplicationOnAnotherThread()) {
      RunsAlone();
      GTEST_SKIP() << "ran in a process of its own";
    }
    // Both variables are set before the application is asked for, because Qt picks its platform
    // when the application object is constructed.
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_NE(CorvelPluginApplication(), nullptr);
    // The frame list is shared by the whole process: a frame left over from an earlier case would
    // shift every expectation about order and main window.
    ASSERT_TRUE(CorvelFrameList::Frames().empty());
  }
  TestRegistry reg_;
};
}  // namespace

// An empty string counts as unset for both arguments. A null result means there is nothing to
// override, hence the pointer comparison in the last case.
TEST(PluginQt, ThePlatformIsX11WhereThereIsADisplay) {
  EXPECT_STREQ(CorvelPluginPlatform(nullptr, ":3"), "xcb;offscreen");
  EXPECT_STREQ(CorvelPluginPlatform("", ":3"), "xcb;offscreen");
  EXPECT_STREQ(CorvelPluginPlatform(nullptr, nullptr), "offscreen");
  EXPECT_STREQ(CorvelPluginPlatform(nullptr, ""), "offscreen");
  EXPECT_EQ(CorvelPluginPlatform("wayland", ":3"), nullptr) << "the environment's choice stands";
}

TEST_F(PluginFramesTest, TheMainWindowIsTheFrameActivatedLastAndPassesOnWhenItGoes) {
  // Declarators in one declaration are initialised left to right, which fixes the list order
  // checked next.
  auto first = MakeFrame(), second = MakeFrame(), third = MakeFrame();
  EXPECT_EQ(CorvelFrameList::Frames(), (std::vector<CMainFrame*>{first.get(), second.get(), third.get()}));
  EXPECT_EQ(CorvelFrameList::MainWindow(), first.get()) << "the first frame made";
  second->show();
  Activate(second.get());
  EXPECT_EQ(CorvelFrameList::MainWindow(), second.get());

  // A close request hands the role on, and the frame and its document stay.
  EXPECT_FALSE(second->close());
  // With first and third both open, the role goes to the earlier one in the list.
  EXPECT_EQ(CorvelFrameList::MainWindow(), first.get());
  EXPECT_NE(second->Document(), nullptr);
  EXPECT_EQ(CorvelFrameList::Frames().size(), 3u);

  // A destroyed main window hands it to the first frame left.
  Activate(third.get());
  ASSERT_EQ(CorvelFrameList::MainWindow(), third.get());
  third.reset();
  EXPECT_EQ(CorvelFrameList::MainWindow(), first.get());
  first.reset();
  EXPECT_EQ(CorvelFrameList::Frames(), (std::vector<CMainFrame*>{second.get()}));
  // The frame that refused to close earlier is still listed, so it can take the role again.
  EXPECT_EQ(CorvelFrameList::MainWindow(), second.get());
  second.reset();
  EXPECT_EQ(CorvelFrameList::MainWindow(), nullptr);
}

// The command is a toggle: the first call shows the keyboard and checks the command, the second
// takes it away.
TEST_F(PluginFramesTest, AnInstancesKeyboardCommandShowsTheProgramsFloatingKeyboard) {
  auto frame = MakeFrame();
  ASSERT_TRUE(frame->RouteCommand(kCmdKeyboard));
  auto* keys = dynamic_cast<CFloatingKeyboardDialog*>(frame->FloatingKeyboard());
  ASSERT_NE(keys, nullptr) << "the plug-in has the program's floating keyboard";
  EXPECT_TRUE(keys->isVisible());
  EXPECT_TRUE(frame->RouteUpdate(kCmdKeyboard).checked);
  ASSERT_TRUE(frame->RouteCommand(kCmdKeyboard));
  EXPECT_EQ(frame->FloatingKeyboard(), nullptr);
}

TEST_F(PluginFramesTest, ACloseRequestOffersAModifiedMemoryAndNoClearsTheFlag) {
  std::vector<CorvelMessageBoxRequest> asked;
  // The script holds asked by reference, so it must not outlive this test.
  CorvelSetMessageBoxScript([&](const CorvelMessageBoxRequest& r) {
    asked.push_back(r);
    return kIdsNo;
  });
  auto frame = MakeFrame();
  frame->close();
  EXPECT_TRUE(asked.empty()) << "an unmodified memory is not offered";
  frame->Document()->SetModifiedFlag(true);
  frame->close();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].buttons, (std::vector<int>{kIdsYes, kIdsNo})) << "no Cancel: the close cannot be refused";
  EXPECT_FALSE(frame->Document()->IsModified());
  CorvelSetMessageBoxScript({});
}

TEST_F(PluginFramesTest, ACakewalkHostGetsAFullRepaintTwoTicksAfterTheFrameShows) {
  for (const bool cakewalk : {true, false}) {
    SCOPED_TRACE(cakewalk);
    auto frame = MakeFrame(cakewalk);
    frame->show();
    // Half an interval ends before even the first tick is due. The next wait brings the total to
    // 4.5 intervals, enough to show that the repaint comes once and does not repeat on later
    // ticks.
    PumpFor(CCorvelPluginFrame::kTimerMs / 2);
    EXPECT_EQ(frame->FullRepaints(), 0) << "not before the second tick";
    PumpFor(CCorvelPluginFrame::kTimerMs * 4);
    EXPECT_EQ(frame->FullRepaints(), cakewalk ? 1 : 0);
  }
}
