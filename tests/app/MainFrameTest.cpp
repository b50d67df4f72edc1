// The main frame: its splitter, its size that follows the view, its menus
// and the command route.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitterHandle>
#include <QTest>
#include <QToolBar>
#include <fstream>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "tests/app/AppRig.h"

namespace {
// A view whose wish for its size a test sets.
class SizedView : public CorvelNodeView {
 public:
  SizedView(const CorvelViewClass* c, CCorvelDoc* doc, QWidget* parent) : CorvelNodeView(c, doc, parent) {}
  QSize QueryViewSize() const override { return wish; }
  void BindNodeView(CorvelFrameNodeUi* ui) override { bound = ui; }
  bool OnCommand(int id) override { return id == 57643 && (handled = true); }
  bool OnUpdateCommand(CorvelCommandUpdate* u) override {
    if (u->id != 57643) return false;
    u->text = QStringLiteral("&Undo Rename");
    return true;
  }
  static QSize wish;
  CorvelFrameNodeUi* bound = nullptr;
  bool handled = false;
};
QSize SizedView::wish;

const CorvelViewClass kSizedView{"SizedView", [](QWidget* p, CCorvelDoc* d) { return new SizedView(&kSizedView, d, p); }};
const CorvelViewClass kOtherView{"OtherView", [](QWidget* p, CCorvelDoc* d) { return new SizedView(&kOtherView, d, p); }};
const CorvelViewClass kFailingView{"FailingView", [](QWidget*, CCorvelDoc*) -> CorvelNodeView* { return nullptr; }};

class FakeNodeUi : public CorvelFrameNodeUi {
 public:
  const CorvelViewClass* ViewClass() const override { return viewClass; }
  uint32_t NodeFlags() const override { return flags; }
  int ListMode() const override { return mode; }
  void SetListMode(int m) override { mode = m; }
  bool OnCommand(int id) override { return id == 57634 && ++copies; }
  bool OnUpdateCommand(CorvelCommandUpdate* u) override {
    if (u->id != 57634) return false;
    u->enabled = canCopy;
    u->text = QStringLiteral("&Copy Preset");
    return true;
  }
  std::vector<QMenu*> CreateObjectMenus(QWidget* parent) override {
    std::vector<QMenu*> m;
    for (const QString& t : objectMenus) m.push_back(new QMenu(t, parent));
    return m;
  }
  const CorvelViewClass* viewClass = &kSizedView;
  uint32_t flags = 0;
  int mode = 0;
  bool canCopy = true;
  int copies = 0;
  QStringList objectMenus;
};

struct FrameRig {
  FrameRig() {
    setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
    TestQtApplication();
    frame = std::make_unique<CMainFrame>(std::make_unique<CCorvelDoc>(nullptr));
    frame->FitToView();
    frame->show();
  }
  TestRegistry reg;
  std::unique_ptr<CMainFrame> frame;
};

QStringList MenuTitles(CMainFrame& f) {
  QStringList t;
  for (QAction* a : f.menuBar()->actions()) t << a->text();
  return t;
}
}  // namespace

TEST(MainFrame, TheSplitterPanesHaveTheirSizesAndTheBarDoesNotMove) {
  FrameRig rig;
  CCorvelSplitter* s = rig.frame->Splitter();
  ASSERT_EQ(s->count(), 2);
  EXPECT_TRUE(s->NoDrag());
  EXPECT_EQ(s->LeftPane()->width(), 250);
  EXPECT_EQ(s->RightView()->size(), QSize(690, 570));
  EXPECT_EQ(s->LeftPane()->height(), 570);
  EXPECT_TRUE(s->RightView()->IsNullView());

  QSplitterHandle* bar = s->handle(1);
  EXPECT_NE(bar->cursor().shape(), Qt::SplitHCursor);
  const QList<int> before = s->sizes();
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 10));
  QTest::mouseMove(bar, QPoint(80, 10));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(80, 10));
  EXPECT_EQ(s->sizes(), before);
}

TEST(MainFrame, TheFrameFollowsItsViewWithinTheWorkArea) {
  FrameRig rig;
  FakeNodeUi ui;
  const QSize work = rig.frame->screen()->availableGeometry().size();
  struct Case {
    QSize wish, view;
  } cases[] = {
      {{400, 300}, {400, 300}}, {{0, 300}, {690, 570}}, {{400, 0}, {690, 570}}, {{800, 640}, {800, 640}}};
  QSize lastOuter;
  struct Watch : CorvelFrameSizeObserver {
    QSize told;
    void OnFrameSize(QSize s) override { told = s; }
  } watch;
  rig.frame->AddSizeObserver(&watch);
  for (const Case& c : cases) {
    SizedView::wish = c.wish;
    ui.viewClass = ui.viewClass == &kSizedView ? &kOtherView : &kSizedView;  // a new view each time
    rig.frame->ShowNodeView(&ui, false);
    QCoreApplication::processEvents();
    auto* v = dynamic_cast<SizedView*>(rig.frame->Splitter()->RightView());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->bound, &ui);
    EXPECT_EQ(v->size(), c.view) << c.wish.width() << "x" << c.wish.height();
    EXPECT_EQ(rig.frame->Splitter()->LeftPane()->width(), 250);
    // The frame is the view plus the browser, the bar and the bars above and below.
    EXPECT_EQ(rig.frame->width() - v->width(), 250 + rig.frame->Splitter()->handleWidth());
    EXPECT_GT(rig.frame->height(), v->height());
    EXPECT_EQ(watch.told, rig.frame->size());
    EXPECT_EQ(rig.frame->minimumSize(), rig.frame->maximumSize());  // the user cannot resize it
  }
  // Larger than the work area: as large as the work area, no larger.
  SizedView::wish = QSize(5000, 4000);
  ui.viewClass = &kOtherView == ui.viewClass ? &kSizedView : &kOtherView;
  rig.frame->ShowNodeView(&ui, false);
  EXPECT_EQ(rig.frame->size(), work);
  rig.frame->RemoveSizeObserver(&watch);
}

TEST(MainFrame, TheRightPaneKeepsAViewOfTheSameClassAndAnEmptyOneWhenOneFails) {
  FrameRig rig;
  CCorvelSplitter* s = rig.frame->Splitter();
  CorvelNodeView* first = s->ReplaceView(&kSizedView, rig.frame->Document());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(s->ReplaceView(&kSizedView, rig.frame->Document()), first);
  EXPECT_EQ(s->ReplaceView(nullptr, rig.frame->Document()), first);
  EXPECT_EQ(s->ReplaceView(&kFailingView, rig.frame->Document()), nullptr);
  EXPECT_EQ(s->count(), 2) << "the pane keeps its side of the splitter";
  ASSERT_NE(s->RightView(), nullptr);
  EXPECT_TRUE(s->RightView()->IsNullView());
  rig.frame->FitToView();  // an empty pane sizes like the default view
  EXPECT_EQ(rig.frame->Splitter()->width(), 250 + s->handleWidth() + 690);
  EXPECT_EQ(rig.frame->Splitter()->height(), 570);
  // The next view takes the pane again.
  CorvelNodeView* next = s->ReplaceView(&kSizedView, rig.frame->Document());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(s->RightView(), next);
  EXPECT_EQ(s->count(), 2);
}

TEST(MainFrame, TheCommandTargetAnswersEnableCheckAndCaptionForEachState) {
  FrameRig rig;
  FakeNodeUi ui;
  rig.frame->SetCurrentNodeUi(&ui);
  struct Case {
    uint32_t flags;
    int mode;
    int id;
    bool enabled;
    std::optional<bool> checked;
  } cases[] = {
      {0, 0, kCmdViewLargeIcons, false, true},     {0x400, 0, kCmdViewLargeIcons, true, true},
      {0x400, 0, kCmdViewDetails, true, false},     {0x800, 2, kCmdViewSmallIcons, true, true},
      {0x800, 2, kCmdViewList, true, false},        {0x800, 3, kCmdViewList, true, true},
      {0x800, 1, kCmdViewDetails, true, true},      {0x200, 1, kCmdViewDetails, false, true},
      {0, 0, kCmdKeyboard, true, false},            {0, 0, kCmdAllSoundOff, true, std::nullopt},
      {0, 0, 40000, false, std::nullopt},
  };
  for (const Case& c : cases) {
    ui.flags = c.flags;
    ui.mode = c.mode;
    const CorvelCommandUpdate u = rig.frame->RouteUpdate(c.id);
    EXPECT_EQ(u.enabled, c.enabled) << c.id << " flags " << c.flags;
    EXPECT_EQ(u.checked, c.checked) << c.id << " flags " << c.flags;
  }
  // The node's rule comes before the frame's; the caption changes the menu item when the menu opens.
  QAction* copy = rig.frame->FindCommandAction(57634);
  ASSERT_NE(copy, nullptr);
  for (const bool can : {true, false}) {
    ui.canCopy = can;
    rig.frame->UpdateMenu(qobject_cast<QMenu*>(copy->parent()));
    EXPECT_EQ(copy->isEnabled(), can);
    EXPECT_EQ(copy->text(), QStringLiteral("&Copy Preset"));
  }
  // With no rule anywhere a command is disabled; the menus' radio items follow the list mode.
  ui.flags = 0x400;
  ui.mode = 2;
  QAction* small = rig.frame->FindCommandAction(kCmdViewSmallIcons);
  rig.frame->UpdateMenu(qobject_cast<QMenu*>(small->parent()));
  EXPECT_TRUE(small->isEnabled());
  EXPECT_TRUE(small->isChecked());
  QAction* exit = rig.frame->FindCommandAction(57665);
  rig.frame->UpdateMenu(qobject_cast<QMenu*>(exit->parent()));
  EXPECT_FALSE(exit->isEnabled());  // Exit belongs to the application

  // Commands: the view first, then the node, then the frame.
  SizedView::wish = {};
  rig.frame->ShowNodeView(&ui, false);
  auto* view = dynamic_cast<SizedView*>(rig.frame->Splitter()->RightView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(rig.frame->RouteUpdate(57643).text, QStringLiteral("&Undo Rename"));
  EXPECT_TRUE(rig.frame->RouteCommand(57643));
  EXPECT_TRUE(view->handled);
  EXPECT_TRUE(rig.frame->RouteCommand(57634));
  EXPECT_EQ(ui.copies, 1);
  rig.frame->FindCommandAction(kCmdViewDetails)->trigger();
  EXPECT_EQ(ui.mode, 1);
  EXPECT_FALSE(rig.frame->RouteCommand(40000));

  // The keyboard command shows and hides the keyboard; its mark follows.
  rig.frame->SetFloatingKeyboardFactory([](QWidget* owner) { return new QWidget(owner, Qt::Tool); });
  EXPECT_TRUE(rig.frame->RouteCommand(kCmdKeyboard));
  EXPECT_NE(rig.frame->FloatingKeyboard(), nullptr);
  EXPECT_EQ(rig.frame->RouteUpdate(kCmdKeyboard).checked, true);
  EXPECT_TRUE(rig.frame->RouteCommand(kCmdKeyboard));
  EXPECT_EQ(rig.frame->FloatingKeyboard(), nullptr);
  EXPECT_EQ(rig.frame->RouteUpdate(kCmdKeyboard).checked, false);
  rig.frame->SetCurrentNodeUi(nullptr);
}

namespace {
struct HeldKeyboard : QWidget, CorvelFloatingKeyboardLink {
  explicit HeldKeyboard(QWidget* owner) : QWidget(owner, Qt::Tool) {}
  void ReleaseHeldKey() override { ++released; }
  int released = 0;
};
}  // namespace

TEST(MainFrame, AllSoundOffLetsGoOfTheFloatingKeyboardsHeldKey) {
  FrameRig rig;
  HeldKeyboard* keys = nullptr;
  rig.frame->SetFloatingKeyboardFactory([&](QWidget* owner) { return keys = new HeldKeyboard(owner); });
  EXPECT_TRUE(rig.frame->RouteCommand(kCmdAllSoundOff)) << "without a keyboard it only silences";
  ASSERT_TRUE(rig.frame->RouteCommand(kCmdKeyboard));
  ASSERT_NE(keys, nullptr);
  EXPECT_TRUE(rig.frame->RouteCommand(kCmdAllSoundOff));
  EXPECT_EQ(keys->released, 1);
  rig.frame->RouteCommand(kCmdKeyboard);
}

TEST(MainFrame, MenusToolbarsAndObjectMenus) {
  FrameRig rig;
  EXPECT_EQ(MenuTitles(*rig.frame), (QStringList{"&File", "&Edit", "&View", "&Options", "&Help"}));
  QStringList bars;
  for (QToolBar* b : rig.frame->ToolBars()) bars << b->windowTitle();
  EXPECT_EQ(bars, (QStringList{"Standard", "Sample Edit", "Sample Zoom", "Sample Transport", "Sample View", "MIDI Mode"}));
  struct Key {
    int id;
    QKeySequence key;
  } keys[] = {{32810, QKeySequence(Qt::CTRL | Qt::Key_O)}, {32988, QKeySequence(Qt::Key_F9)},
              {32804, QKeySequence(Qt::CTRL | Qt::Key_Pause)}, {57643, QKeySequence(Qt::ALT | Qt::Key_Backspace)}};
  for (const Key& k : keys) {
    QAction* a = rig.frame->FindCommandAction(k.id);
    ASSERT_NE(a, nullptr) << k.id;
    EXPECT_TRUE(a->shortcuts().contains(k.key)) << k.id;
  }
  EXPECT_EQ(rig.frame->FindCommandAction(57664)->text(), QStringLiteral("&About Tarrow"));

  FakeNodeUi presets;
  presets.objectMenus = {"&Presets"};
  rig.frame->UpdateObjectMenus(&presets);
  EXPECT_EQ(MenuTitles(*rig.frame), (QStringList{"&File", "&Edit", "&View", "&Presets", "&Options", "&Help"}));
  FakeNodeUi plain;
  rig.frame->UpdateObjectMenus(&plain);
  EXPECT_EQ(MenuTitles(*rig.frame), (QStringList{"&File", "&Edit", "&View", "&Options", "&Help"}));
}

TEST(MainFrame, AFinishedProgressWindowIsHiddenWhenTheFrameIsActivated) {
  struct Progress : VCorvelFrameProgressWindow {
    QWidget window;
    bool done = true, kept = false;
    QWidget* Window() override { return &window; }
    bool AtUpperBound() const override { return done; }
    bool IsKeptOpen() const override { return kept; }
  };
  Progress* made = nullptr;
  CorvelSetProgressWindowFactory([&made](QWidget*, const QString& caption) {
    auto p = std::make_unique<Progress>();
    p->window.setWindowTitle(caption);
    made = p.get();
    return p;
  });
  FrameRig rig;
  CorvelSetProgressWindowFactory(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(rig.frame->ProgressWindow(), made);
  EXPECT_FALSE(made->window.isVisible());
  EXPECT_EQ(made->window.windowTitle(), QStringLiteral("Tarrow"));
  struct Case {
    bool done, kept, visibleAfter;
  } cases[] = {{true, false, false}, {false, false, true}, {true, true, true}};
  for (const Case& c : cases) {
    made->done = c.done;
    made->kept = c.kept;
    made->window.show();
    QEvent activate(QEvent::ActivationChange);
    rig.frame->activateWindow();
    QApplication::setActiveWindow(rig.frame.get());
    QApplication::sendEvent(rig.frame.get(), &activate);
    EXPECT_EQ(made->window.isVisible(), c.visibleAfter) << c.done << c.kept;
  }
}

TEST(MainFrame, TheEmptyFrameLooksRight) {
  FrameRig rig;
  QCoreApplication::processEvents();
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(rig.frame->grab().save(QString::fromStdString((out / "main-frame-empty.png").string())));
}

namespace {
// Fails every open, as a file that is no bank does.
class FailingOpener : public VCorvelDocumentOpener {
 public:
  bool OpenDocumentFile(CCorvelDoc*, const std::filesystem::path& path) override {
    asked.push_back(path.string());
    return false;
  }
  std::vector<std::string> asked;
};
}  // namespace

TEST(MainFrame, ARecentFileThatIsGoneLeavesTheListAndOneThatFailsStays) {
  setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
  TestQtApplication();
  TestRegistry reg;
  setenv("XDG_DOCUMENTS_DIR", (reg.dir().path() / "Documents").c_str(), 1);
  ScriptedMessageBox box;
  const std::filesystem::path exists = reg.dir().path() / "notes.txt";
  std::ofstream(exists) << "not a bank";
  const std::filesystem::path gone = reg.dir().path() / "gone.tqb";
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(CorvelAppRegistryPath() + u"\\Recent File List");
    key.WriteString(u"File1", exists.u16string());
    key.WriteString(u"File2", gone.u16string());
  }
  WriteSettingDword(u"Load Last File on Startup", 0);
  CCorvelExplorerApp app;
  app.SetScreenQuery(std::make_unique<FixedScreen>(1600, 32));
  app.SetMidiBackend(std::make_unique<NamedMidiBackend>(std::vector<std::string>{}));
  auto opener = std::make_unique<FailingOpener>();
  FailingOpener* asked = opener.get();
  app.SetDocumentOpener(std::move(opener));
  ASSERT_TRUE(app.InitInstance({}));
  CMainFrame* frame = app.MainFrame();
  ASSERT_EQ(app.RecentFiles().Entries().size(), 2u);

  QMenu* file = qobject_cast<QMenu*>(frame->FindCommandAction(kCmdRecentFileFirst)->parent());
  emit file->aboutToShow();
  QAction* second = frame->FindCommandAction(kCmdRecentFileFirst + 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(frame->FindCommandAction(kCmdRecentFileFirst)->text(),
            QStringLiteral("&1 ") + QString::fromStdString(exists.string()));
  EXPECT_TRUE(second->isEnabled());
  second->trigger();
  EXPECT_EQ(app.RecentFiles().Entries(), std::vector<std::u16string>{exists.u16string()});
  frame->FindCommandAction(kCmdRecentFileFirst)->trigger();
  EXPECT_EQ(app.RecentFiles().Entries(), std::vector<std::u16string>{exists.u16string()});
  EXPECT_EQ(asked->asked, (std::vector<std::string>{gone.string(), exists.string()}));
  EXPECT_EQ(app.OpenDocumentFile(exists), app.Document());
  EXPECT_EQ(app.OpenDocumentFile(gone), nullptr);

  // The list's last entry gone: the item stands grayed again.
  app.OpenRecentFile(0);
  std::filesystem::remove(exists);
  app.OpenRecentFile(0);
  emit file->aboutToShow();
  EXPECT_EQ(frame->FindCommandAction(kCmdRecentFileFirst + 1), nullptr);
  EXPECT_EQ(frame->FindCommandAction(kCmdRecentFileFirst)->text(), QStringLiteral("Recent File"));
  EXPECT_FALSE(frame->FindCommandAction(kCmdRecentFileFirst)->isEnabled());
  app.ExitInstance();
  unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(MainFrame, AMenuCommandSeesTheValueTypedIntoTheFocusedEdit) {
  FrameRig rig;
  auto* edit = new QLineEdit(rig.frame->Splitter()->LeftPane());
  edit->show();
  rig.frame->activateWindow();
  QApplication::setActiveWindow(rig.frame.get());
  edit->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->hasFocus(); }, 2000));
  QString committed;
  QObject::connect(edit, &QLineEdit::editingFinished, [&] { committed = edit->text(); });
  edit->setText(QStringLiteral("4410"));
  QString seen;
  rig.frame->SetFloatingKeyboardFactory([&](QWidget*) {
    seen = committed;  // what the command finds when it runs
    return nullptr;
  });
  EXPECT_TRUE(rig.frame->RouteCommand(kCmdKeyboard));
  EXPECT_EQ(seen, QStringLiteral("4410"));
  EXPECT_TRUE(edit->hasFocus());
}
