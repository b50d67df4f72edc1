// The sample editor's selection, navigation and zoom commands as the user
// sees them on the display and the overview, and the processing commands
// whose dialogs ask before they run or preview the edit sample itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <filesystem>

#include "dsp/CorvelDspAnalysisCommands.h"
#include "dsp/CorvelDspHubAgent.h"
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "samples/CorvelEditSample.h"
#include "tests/bridges/MemoryRig.h"
#include "tests/views/SampleEditorRig.h"
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"
#include "views/sampleeditor/SampleEditorDialogs.h"

using View = CCorvelSampleView;
using memtest::ObjectBridge;

namespace {
struct EditorRig : SampleEditorRig {
  CWaveformOverview* Overview() const { return view->Ctl().overview; }
  // A loop over frames 1000 to 1999 made the current one.
  void MakeLoop() {
    Select(1000, 1999);
    view->OnCommand(View::kCmdMakeLoopFromSelection);
    // The selection is dropped again so that a test starts with a current loop but nothing
    // selected.
    Display()->ClearSelection(true);
  }
};

}  // namespace

TEST(SampleEditorCommands, SelectLoopSelectsAndZoomsToTheLoop) {
  EditorRig r;
  ASSERT_NE(r.view, nullptr);
  r.MakeLoop();
  ASSERT_GE(r.view->CurrentLoop(), 0);
  // Taken before the command, as the measure for the zoom checks at the end.
  const int wholeCount = r.Display()->VisibleCount();
  ASSERT_TRUE(r.view->OnCommand(View::kCmdSelectLoop));
  const int s = r.Display()->SelectionStart(), e = r.Display()->SelectionEnd();
  EXPECT_EQ(s, 1000);
  EXPECT_GE(e, 1999);
  EXPECT_TRUE(r.Display()->LeftSelected() && r.Display()->RightSelected());
  EXPECT_LE(r.Display()->FirstVisibleFrame(), s);
  EXPECT_GE(r.Display()->LastVisibleFrame(), e) << "the whole loop is in view";
  EXPECT_LT(r.Display()->VisibleCount(), wholeCount) << "zoomed in on it";
  // For the selection 1000..1999 the limit is 2 * 1000, so fewer than 2000 frames may be visible.
  EXPECT_LT(r.Display()->VisibleCount(), 2 * (e - s + 1)) << "the loop fills most of the window";
}

TEST(SampleEditorCommands, GoToCommandsMoveTheEditCursors) {
  EditorRig r;
  ASSERT_NE(r.view, nullptr);
  r.MakeLoop();
  // Frame 5 is none of the targets below. The two selection rows come first in the table, so a
  // command that wrongly moved the overview's cursor would be seen against it.
  r.Overview()->SetEditCursor(5, false);
  r.Select(300, 700);
  struct Case {
    int command;
    int display;
    int overview;  // -2: the overview keeps its cursor
  } cases[] = {
      {View::kCmdGoToSelectionEnd, 700, -2},
      {View::kCmdGoToSelectionStart, 300, -2},
      {View::kCmdGoToLoopStart, 1000, 1000},
      {View::kCmdGoToEnd, SineBank::kFrames - 1, SineBank::kFrames - 1},
      {View::kCmdGoToStart, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const int overviewBefore = r.Overview()->EditCursor();
    r.view->OnCommand(c.command);
    EXPECT_EQ(r.Display()->EditCursor(), c.display);
    EXPECT_EQ(r.Overview()->EditCursor(), c.overview == -2 ? overviewBefore : c.overview);
  }
  // Kept out of the table because the loop's end is only bounded from below, while the table
  // compares exact frames.
  r.view->OnCommand(View::kCmdGoToLoopEnd);
  EXPECT_GE(r.Display()->EditCursor(), 1999);
  EXPECT_EQ(r.Overview()->EditCursor(), r.Display()->EditCursor()) << "the overview follows the loop's end";
}

TEST(SampleEditorCommands, LevelZoomOfTheRulersMenuCentresTheClickedLevel) {
  EditorRig r;
  ASSERT_NE(r.view, nullptr);
  r.window.show();
  CWaveformDisplay* d = r.Display();
  QWidget* ruler = r.view->Ctl().levelRuler;
  const WaveRect row = d->ChannelRows().front();
  // A right click on the level ruler a quarter of the row's height below its top.
  const int y = row.top + row.Height() / 4;
  const float clicked = d->YToLevel(y, 0);
  // A quarter of the way down the row lies near level 0.5; the check makes sure the click is far
  // enough from zero for centring to be told from a plain zoom.
  ASSERT_GT(clicked, 0.2f);
  // The menu is asked for in the view's coordinates. The x comes from the ruler, while y was
  // measured inside the display and needs the display's top added.
  const QPoint at(ruler->geometry().center().x(), d->geometry().top() + y);
  std::unique_ptr<QMenu> menu = r.view->BuildContextMenu(at);
  ASSERT_NE(menu, nullptr);
  EXPECT_NEAR(r.view->ContextLevel(), clicked, 1e-4);
  r.view->OnCommand(View::kCmdContextLevelZoomIn);
  EXPECT_EQ(d->VerticalLevel(), 1);
  const int middle = row.top + 1 + (row.Height() - 2) / 2;
  // The level one pixel spans, with one pixel left out at the top and bottom of the row. At gain 2
  // and 200 usable pixels it is 2 / (2 * 200) = 0.005, and the check below allows two such pixels.
  const float pixel = 2.0f / (d->VerticalGain() * (row.Height() - 2));
  EXPECT_NEAR(d->YToLevel(middle, 0), clicked, 2 * pixel) << "the clicked level sits in the middle of the row";
  // Zoom Out about the same level goes back to the whole range.
  r.view->OnCommand(View::kCmdContextLevelZoomOut);
  EXPECT_EQ(d->VerticalLevel(), 0);
  EXPECT_EQ(d->VerticalOffset(), 0.0f);
}

TEST(SampleEditorCommands, ConvertToMonoAndSpectrameshAskTheirDialogsAndRunOnOk) {
  EditorRig r;
  ASSERT_NE(r.view, nullptr);
  std::vector<int> asked;
  bool ok = false;
  // The hook captures ok and asked by reference, so the same hook first cancels and later, once ok
  // is set, confirms.
  CorvelSetSampleEditorDialog([&](QWidget*, const SampleEditorDialogRequest& q, SampleEditorDialogValues* v) {
    asked.push_back(q.command);
    v->v[0] = q.command == View::kCmdToMono ? 50 : 100;
    return ok;
  });
  // The engine clipboard holds a sample once frames are copied.
  memtest::Clipboard();
  r.Select(0, 999);
  r.view->OnCommand(View::kCmdCopy);
  r.Display()->ClearSelection(true);
  // Counted after the copy, so that only steps made by the two processing commands can change it.
  const size_t before = r.rig.hub->DoneCount();
  r.view->OnCommand(View::kCmdSpectramesh);
  EXPECT_EQ(r.rig.hub->DoneCount(), before) << "Cancel changes nothing";
  ok = true;
  // The cancelled round was logged as well; without clearing, its entry would stand in front of
  // the two expected ones.
  asked.clear();
  r.view->OnCommand(View::kCmdSpectramesh);
  r.view->OnCommand(View::kCmdToMono);
  // The hook refers to locals that are destroyed before the rig is, so it is taken away here and
  // not left to the rig's destructor.
  CorvelSetSampleEditorDialog(nullptr);
  EXPECT_EQ(asked, (std::vector<int>{View::kCmdSpectramesh, View::kCmdToMono}));
  EXPECT_EQ(r.rig.hub->DoneCount(), before + 2);
  EXPECT_FALSE(r.Bank()->IsStereo()) << "the sample became mono";
}

TEST(SampleEditorCommands, CentrisolPreviewsTheEditSamplesSelectionWithTheAuditionStopped) {
  EditorRig r;
  ASSERT_NE(r.view, nullptr);
  r.Select(1000, 1999);
  r.view->OnCommand(View::kCmdPlayFromStart);
  ASSERT_TRUE(r.view->IsAuditioningThisSample());
  // Both start at values the checks below reject, so a hook that is never called fails the test.
  int previewFrames = -1;
  bool playingThen = true;
  CorvelSetSampleOperationDialog([&](QWidget*, int id, CorvelDspVoxPreview* preview) {
    EXPECT_EQ(id, View::kCmdCentrisol);
    // Recorded inside the hook, because only there can the state at the moment the dialog opens be
    // seen.
    playingThen = r.view->IsAuditioningThisSample();
    // A missing preview or preview sample counts as 0 frames, which the check for 1000 rejects.
    previewFrames = preview && preview->PreviewSample() ? preview->PreviewSample()->frameCount : 0;
    return false;
  });
  r.view->OnCommand(View::kCmdCentrisol);
  EXPECT_FALSE(playingThen) << "the audition stops before the dialog";
  EXPECT_EQ(previewFrames, 1000) << "the preview is the edit sample's selection";

  // OK runs the extraction on the edit sample as one step.
  const size_t before = r.rig.hub->DoneCount();
  CorvelSetSampleOperationDialog([](QWidget*, int, CorvelDspVoxPreview*) { return true; });
  r.view->OnCommand(View::kCmdCentrisol);
  CorvelSetSampleOperationDialog(nullptr);
  EXPECT_EQ(r.rig.hub->DoneCount(), before + 1);
}

TEST(SampleEditorCommands, TheViewIsActiveWhileTheFocusOfItsWindowIsInIt) {
  EditorRig r;
  ASSERT_NE(r.view, nullptr);
  auto* pane = new QLineEdit(&r.window);  // another pane of the same window
  pane->move(0, 0);
  r.window.show();
  // Qt gives keyboard focus only within the active window, so the window is activated before the
  // pane asks for focus and the events are processed.
  QApplication::setActiveWindow(&r.window);
  pane->setFocus();
  QApplication::processEvents();
  r.Select(1000, 2999);
  EXPECT_FALSE(r.view->IsActiveView()) << "not before the user works in it";
  EXPECT_FALSE(r.Display()->IsActive());
  const std::filesystem::path shots = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(shots);
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((shots / "sample-editor-inactive.png").string())));

  r.Display()->setFocus();
  // Focus changes can arrive through the event loop, so the test waits up to five seconds for the
  // view to turn active.
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.view->IsActiveView(); }, 5000));
  EXPECT_TRUE(r.Display()->IsActive()) << "the selection takes the active colours";
  EXPECT_TRUE(r.Overview()->IsActive());
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((shots / "sample-editor-active.png").string())));
  // Active, Play from Cursor plays the selection; inactive, the whole sample.
  r.view->OnCommand(View::kCmdPlayFromCursor);
  EXPECT_EQ(r.view->EditSample()->playFirst, 1000);
  // Stopped so that the next Play from Cursor begins a new audition and sets playFirst afresh.
  r.view->OnCommand(View::kCmdStop);

  pane->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !r.view->IsActiveView(); }, 5000));
  EXPECT_FALSE(r.Display()->IsActive());
  r.view->OnCommand(View::kCmdPlayFromCursor);
  // The selection 1000..2999 is still there; only the focus differs from the first play, which
  // started at 1000.
  EXPECT_EQ(r.view->EditSample()->playFirst, 0);
  r.view->OnCommand(View::kCmdStop);
}
