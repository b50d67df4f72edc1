// Every command the program offers, walked as a user finds it: the frame's
// menu bar (with the sample editor's own popups while a sample is shown), its
// keys and toolbars, and the context and drop menus of the views; what the
// status bar says while an item or a button is under the pointer; and the
// progress window the program starts with.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "app/CCoolMenuManager.h"
#include "app/CCorvelSplitter.h"
#include "app/CDibSplash.h"
#include "app/CMainFrame.h"
#include "app/CProgressWnd.h"
#include "app/CorvelIcons.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "browser/panes/CCorvelTreeView.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "host/hub/CorvelNexus.h"
#include "resources/CorvelMenus.h"
#include "support/ProgramSession.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/bridges/ProgramRig.h"
#include "tests/host/HubBank.h"
#include "views/sampleeditor/CCorvelSampleView.h"

namespace fs = std::filesystem;

namespace {
// Where a command is found: a menu resource (by its id), the frame's menu
// bar, its keys, or a toolbar (by its resource id, offset by kToolbar).
constexpr int kMenuBar = -1, kKeys = -2, kToolbar = 1000000;

struct Place {
  int where;
  std::vector<int> commands;
};

// The commands each place holds.
const std::vector<Place>& Places() {
  static const std::vector<Place> places = {
      {kMenuBar, {32809, 32810, 32814, 32811, 32812, 32816, 32928, 32788, 32779, 32925, 57665, 57643, 57644,
                  57635, 57634, 57637, 32789, 32906, 32827, 59409, 59408, 59410, 59411, 32922, 32923, 32924,
                  32777, 32988, 32781, 32803, 32948, 32949, 32950, 32804, 57667, 33313, 32956, 32954, 57664,
                  // the sample editor's four popups, in the bar while a sample is shown
                  32907, 32972, 32895, 32894, 32888, 32889, 32998, 32953, 32997, 32874, 32875, 32876, 32877,
                  32879, 32880, 32881, 32898, 32899, 32900, 32901, 32902, 32903, 32904, 33304, 33307, 32987,
                  33302, 33303, 33001, 33312, 32884, 32883, 32882, 32885, 32886, 32887, 32828, 32829, 32951,
                  32890, 32891, 32896, 32897, 32892, 32893, 32952, 41001, 41002, 41006, 41003, 41004, 41005,
                  41013, 41019, 41017, 41016, 41018, 32995, 32996, 32999, 33000, 32823, 32824, 32825, 32826,
                  32819}},
      {kKeys, {32789, 32781, 32988, 32892, 32893, 32952, 32779, 32804, 32814, 32809, 32810, 32811, 32906,
               57634, 57635, 57637, 57644, 57643, 32972, 32795, 32792, 32987, 32819, 32894, 32827, 32790,
               32782, 32783, 32835, 32837, 33302, 33303, 32996, 32995}},
      {kToolbar + 101, {32782, 32783, 32784}},
      // the time ruler, the level ruler and the waveform of the sample editor
      {10000, {41010, 41009, 41001, 41002, 41006, 41016, 41017, 41015, 41007, 41008, 41020, 41021, 41022, 41023,
               41024, 41014}},
      {10001, {41012, 41011, 41003, 41004, 41005, 41018}},
      {320, {41010, 41009, 57635, 57634, 57637, 32789, 32895, 41020, 41021, 41022, 41013}},
      {265, {32907, 32972, 32874, 32875, 32876, 32877, 32879, 32880, 32881, 32898, 32899, 32900, 32901, 32902,
             32903, 32904, 33304, 33307, 32895, 32894, 32888, 32889, 32998, 32953, 32997, 32987, 33302, 33303,
             33001, 33312, 32884, 32883, 32882, 32885, 32951, 32886, 32887, 32828, 32829, 32890, 32891, 32896,
             32897, 32892, 32893, 32952, 41001, 41002, 41006, 41003, 41004, 41005, 41013, 41019, 41017, 41016,
             41018, 32995, 32996, 32999, 33000, 32823, 32824, 32825, 32826, 32819}},
      // a preset's menu with its templates, the samples folder with its batch operations
      {260, {32910, 32977, 40100, 32909, 32833, 32778, 32908, 33308, 33309, 33310, 33311}},
      {112, {32788, 32779, 32913, 32907, 32972, 32845, 32877, 32880, 32904, 32903, 32876, 32879, 32881, 32898,
             32899, 32900, 32901, 33304, 32987}},
      {237, {40100, 32909, 32833, 32778, 57634, 57637}},
      // the voice zones view's drops and rows
      {196, {32806, 32799}},
      {200, {32806, 32799}},
      {201, {32806, 32799}},
      {192, {32792, 57635, 57634, 57637, 32795, 32787, 32839, 32857, 32856, 32911, 32912, 32827, 32796}},
      {254, {32837, 32835, 32836, 32840}},
      {259, {32795, 57637}},
      // the memory's objects and folders
      {361, {32786, 57635, 57634, 57637, 32789, 32906, 32913, 32908, 32790}},
      {191, {32920, 32786, 57635, 57634, 57637, 32789, 32906}},
      {111, {32795, 32913}},
      {323, {32795}},
      {258, {32795}},
      {359, {32869, 32799}},
      {110, {32785, 32786, 32789, 32802, 32781, 32794}},
      {173, {32926, 32927, 32786, 32789, 32794}},
      {267, {32797, 32800, 32799}},
      {198, {32795, 32799}},
  };
  return places;
}

void Collect(const QMenu* menu, std::set<int>* out) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) Collect(a->menu(), out);
    else if (!a->isSeparator() && a->data().isValid()) out->insert(a->data().toInt());
  }
}

void CollectResource(const CorvelMenuPopupResource& popup, std::set<int>* out) {
  for (int i = 0; i < popup.count; ++i) {
    const CorvelMenuItemResource& item = popup.items[i];
    if (item.submenu) CollectResource(*item.submenu, out);
    else if (item.command > 0) out->insert(item.command);
  }
}

// The commands a place offers in the running program.
std::set<int> Offered(CMainFrame& frame, int where) {
  std::set<int> out;
  if (where == kMenuBar) {
    for (QAction* a : frame.menuBar()->actions())
      if (a->menu()) Collect(a->menu(), &out);
  } else if (where == kKeys) {
    for (int id : frame.AcceleratorCommands()) out.insert(id);
  } else if (where >= kToolbar) {
    for (QToolBar* bar : frame.ToolBars())
      if (bar->property("resource").toInt() == where - kToolbar)
        for (QAction* a : bar->actions())
          if (!a->isSeparator()) out.insert(a->data().toInt());
  } else if (const CorvelMenuResource* menu = CorvelFindMenuResource(where)) {
    for (int p = 0; p < menu->count; ++p) CollectResource(menu->popups[p], &out);
  }
  return out;
}

std::string PlaceName(int where) {
  if (where == kMenuBar) return "the menu bar";
  if (where == kKeys) return "the keys";
  if (where >= kToolbar) return "toolbar " + std::to_string(where - kToolbar);
  return "menu " + std::to_string(where);
}

QAction* FindIn(const QMenu* menu, int id) {
  for (QAction* a : menu->actions()) {
    if (QMenu* sub = a->menu()) {
      if (QAction* found = FindIn(sub, id)) return found;
    } else if (a->data().isValid() && a->data().toInt() == id) {
      return a;
    }
  }
  return nullptr;
}

// The pointer moves over an item of an open menu.
void Point(QMenu* menu, QAction* item) {
  const QPointF at = menu->actionGeometry(item).center();
  QMouseEvent move(QEvent::MouseMove, at, menu->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(menu, &move);
}

QMenu* BarPopup(CMainFrame& frame, const QString& title) {
  for (QAction* a : frame.menuBar()->actions())
    if (a->text() == title) return a->menu();
  return nullptr;
}

// The whole program over a bank of one sample, with that sample shown in the
// sample editor.
// The program on the sine bank, its first sample a click away.
class ProgramWithSample : public ProgramSession {
 public:
  ProgramWithSample() : ProgramSession("tarrow-views-commands-no-server") {
    started_ = static_cast<bool>(Start());
    frame = Frame();
  }
  static void Settle() { Pump(); }
  // Clicks the first sample of the memory in the tree; the sample editor, or null.
  CCorvelSampleView* ShowSample() { return Click(Entry(kNodeMemorySamples)) ? Shown<CCorvelSampleView>() : nullptr; }
  bool Started() const { return started_ && frame; }

  CMainFrame* frame = nullptr;

 private:
  bool started_ = false;
};
}  // namespace

TEST(ProgramCommands, EveryCommandIsWhereTheUserLooksForIt) {
  ProgramWithSample p;
  ASSERT_TRUE(p.Started());
  ASSERT_NE(p.ShowSample(), nullptr) << "the right-hand pane is the sample editor";
  QStringList titles;
  for (QAction* a : p.frame->menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Sample Edit", "&Transport", "&Display", "Sample &Loop",
                                 "&Options", "&Help"}));
  for (const Place& place : Places()) {
    const std::set<int> offered = Offered(*p.frame, place.where);
    std::vector<int> missing;
    for (int id : place.commands)
      if (!offered.count(id)) missing.push_back(id);
    EXPECT_TRUE(missing.empty()) << PlaceName(place.where) << " lacks " << ::testing::PrintToString(missing);
  }
}

TEST(ProgramCommands, TheSampleEditorAnswersEveryCommandOfItsMenus) {
  ProgramWithSample p;
  ASSERT_TRUE(p.Started());
  CCorvelSampleView* view = p.ShowSample();
  ASSERT_NE(view, nullptr);
  // Commands whose item is always enabled have no rule of their own: the view
  // runs them. Any other command the view has no rule for would stand grey.
  const std::set<int> plain = {32882, 32886, 32887, 32828, 32829};
  for (const int menu : {265, 10000, 10001, 320}) {
    std::set<int> ids;
    const CorvelMenuResource* r = CorvelFindMenuResource(menu);
    ASSERT_NE(r, nullptr) << menu;
    for (int i = 0; i < r->count; ++i) CollectResource(r->popups[i], &ids);
    for (const int id : ids) {
      if (plain.count(id)) continue;
      CorvelCommandUpdate u;
      u.id = id;
      EXPECT_TRUE(view->OnUpdateCommand(&u) || p.frame->GetCurrentNodeUi()->OnUpdateCommand(&u))
          << "menu " << menu << ": nothing answers " << id;
    }
  }
  // Items that choose one of several are radio items; the marker switches are ticks.
  QMenu* display = BarPopup(*p.frame, "&Display");
  ASSERT_NE(display, nullptr);
  p.frame->PrepareMenu(display);
  display->popup(p.frame->mapToGlobal(QPoint(400, 30)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(display));
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(display->grab().save(QString::fromStdString((out / "sample-display-menu.png").string())));
  EXPECT_TRUE(p.frame->grab().save(QString::fromStdString((out / "main-frame-sample-menus.png").string())));
  display->close();
  struct Mark {
    int id;
    bool radio;
  } marks[] = {{41001, true}, {41002, true}, {41003, true}, {41005, true}, {41013, false}, {41019, false}};
  for (const Mark& m : marks) {
    QAction* a = FindIn(display, m.id);
    ASSERT_NE(a, nullptr) << m.id;
    EXPECT_TRUE(a->isCheckable()) << m.id;
    EXPECT_EQ(a->actionGroup() != nullptr && a->actionGroup()->isExclusive(), m.radio) << m.id;
  }
}

TEST(ProgramCommands, TheStatusBarSaysWhatTheItemUnderThePointerDoesAndMenusShowButtonImages) {
  ProgramWithSample p;
  ASSERT_TRUE(p.Started());
  CCorvelSampleView* view = p.ShowSample();
  ASSERT_NE(view, nullptr);
  QStatusBar* bar = p.frame->statusBar();

  // An item of a popup of the menu bar: the text before the line break.
  QMenu* edit = BarPopup(*p.frame, "&Sample Edit");
  ASSERT_NE(edit, nullptr);
  edit->popup(p.frame->mapToGlobal(QPoint(300, 30)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
  QAction* truncate = FindIn(edit, 32874);
  ASSERT_NE(truncate, nullptr);
  // While the menu is open its items carry their toolbar buttons' images.
  ASSERT_NE(p.frame->MenuManager(), nullptr);
  EXPECT_GE(p.frame->MenuManager()->ImageIndex(32874), 0) << "Truncate has a button on the Sample Edit toolbar";
  EXPECT_FALSE(truncate->icon().isNull());
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(edit->grab().save(QString::fromStdString((out / "sample-edit-menu.png").string())));
  // Truncate stands grey without a selection; pointed at, it says what it would do.
  ASSERT_FALSE(truncate->isEnabled());
  Point(edit, truncate);
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("Removes sample data outside the selection"));
  QAction* gain = FindIn(edit, 32880);
  ASSERT_NE(gain, nullptr);
  edit->setActiveAction(gain);
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("Adjusts the level of the selection"));
  edit->close();
  ProgramWithSample::Settle();
  EXPECT_TRUE(truncate->icon().isNull()) << "the closed menu's items are as they were";

  // A context menu is a window of its own; its prompts still reach the frame's bar.
  const QPoint onWave = view->Ctl().display->geometry().center();
  std::unique_ptr<QMenu> wave = view->BuildContextMenu(onWave);
  ASSERT_NE(wave, nullptr);
  wave->popup(view->mapToGlobal(onWave));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wave.get()));
  QAction* cut = FindIn(wave.get(), 57635);
  ASSERT_NE(cut, nullptr);
  wave->setActiveAction(cut);
  Point(wave.get(), cut);
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("Cuts the selection and moves it to the Clipboard"));
  QAction* paste = FindIn(wave.get(), 57637);
  ASSERT_NE(paste, nullptr);
  Point(wave.get(), paste);
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("Inserts Clipboard contents"));
  wave->close();
  ProgramWithSample::Settle();
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("Ready")) << "a closed menu leaves no prompt behind";

  // A toolbar button under the pointer.
  QToolButton* back = nullptr;
  for (QToolBar* t : p.frame->ToolBars())
    for (QAction* a : t->actions())
      if (a->data().toInt() == 32782) back = qobject_cast<QToolButton*>(t->widgetForAction(a));
  ASSERT_NE(back, nullptr);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(back, &enter);
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("Goes back"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(back, &leave);
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("Ready"));
}

TEST(ProgramCommands, TheProgressWindowIsMadeHiddenAndHandedToTheHub) {
  ProgramWithSample p;
  ASSERT_TRUE(p.Started());
  VCorvelFrameProgressWindow* progress = p.frame->ProgressWindow();
  ASSERT_NE(progress, nullptr);
  auto* window = dynamic_cast<CCorvelProgressDialog*>(progress->Window());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarrow"));
  ASSERT_NE(p.Hub(), nullptr);
  EXPECT_EQ(p.Hub()->progress, static_cast<CorvelProgressClient*>(window));
}

TEST(ProgramCommands, TheEmptyPaneIsBetweenTheWindowAndTheButtonColours) {
  QPalette palette;
  palette.setColor(QPalette::Base, QColor(255, 255, 255));
  palette.setColor(QPalette::Button, QColor(212, 208, 199));
  EXPECT_EQ(CNullView::PaneColour(palette), QColor(233, 231, 227));
  BridgeTestApplication();
  CNullView view(nullptr, nullptr);
  view.setPalette(palette);
  view.resize(40, 30);
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(20, 15)), QColor(233, 231, 227));
}
