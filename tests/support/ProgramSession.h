#pragma once
// The whole program in a test, as its user has it: started on a bank of its
// own (the sine bank unless the test writes another), with a home, settings
// and a JACK server name of the test's own, the splash closed and the
// browser found; then what the user does: clicks on the tree's nodes, keys
// to whatever has the focus, menu items picked as the menus show them; and
// at the end the window closed with the unsaved-changes question answered.
// For the test programs that link the browser's panes (and so the whole
// program's windows).
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/CCorvelSplitter.h"
#include "app/CDibSplash.h"
#include "app/CMainFrame.h"
#include "browser/CorvelNode.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "browser/panes/CCorvelTreeView.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "support/PumpEvents.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/bridges/ProgramRig.h"

class ProgramSession {
 public:
  static constexpr const char16_t* kUnsavedQuestion = u"The contents of the sampler's memory have changed.";

  // jackServer: a name no server has, so that the program plays nowhere and meets no other run.
  explicit ProgramSession(const char* jackServer = "tarrow-program-test-no-server") : jackServer_(jackServer) {
    BridgeTestApplication();
  }
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;
  ~ProgramSession() { Close(); }

  // Writes a bank at the path it is given: 0 for success.
  using BankMaker = std::function<int(const std::filesystem::path&)>;
  // Starts the program on the bank makeBank writes (none: the sine bank),
  // shows its frame at size and closes the splash.
  ::testing::AssertionResult Start(const BankMaker& makeBank = {}, const std::string& bankName = "Sine.tqb",
                                   QSize size = QSize(1100, 700)) {
    if (app_) return ::testing::AssertionFailure() << "started twice";
    if (!home_) home_ = std::make_unique<HomeScope>();
    if (!settings_) settings_ = std::make_unique<ProgramSettings>(jackServer_);
    bank = files_.path() / bankName;
    if (const int status = makeBank ? makeBank(bank) : SineBank::Save(bank); status != 0)
      return ::testing::AssertionFailure() << "the bank was not written: " << status;
    CorvelBridgeShell::Register();
    CorvelInstallBrowser();
    app_ = std::make_unique<QuietApp>();
    app_->SetScreenQuery(std::make_unique<WideScreen>());
    if (!app_->InitInstance({QString::fromStdString(bank.string())}))
      return ::testing::AssertionFailure() << "the program did not start";
    return Shown(size);
  }

 private:
  // The started program's frame found, shown at size and active, the splash closed.
  ::testing::AssertionResult Shown(QSize size) {
    frame_ = app_->MainFrame();
    if (!frame_) return ::testing::AssertionFailure() << "no main window";
    browser_ = dynamic_cast<CCorvelTabView*>(frame_->Splitter()->LeftPane());
    auto* page = browser_ ? dynamic_cast<CCorvelLeftSplitterView*>(browser_->Page(0)) : nullptr;
    if (!page) return ::testing::AssertionFailure() << "the left pane holds no browser";
    header_ = dynamic_cast<CInstrumentListView*>(page->Rows()[0]);
    tree_ = dynamic_cast<CCorvelInstrumentTreeView*>(page->Rows()[1]);
    if (!header_ || !tree_) return ::testing::AssertionFailure() << "the browser's page has no header or tree";
    frame_->resize(size);
    frame_->show();
    // The splash takes the first click to close itself.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<CDibSplash*>(w)) w->close();
    Pump();
    // Active, as the window its user works in is: the focus and the keys arrive there.
    if (!Activate()) return ::testing::AssertionFailure() << "the main window did not become active";
    return ::testing::AssertionSuccess();
  }

 public:

  // Closes the frame as its close box does, answering the unsaved-changes
  // question with answer, and ends the program. Says whether the frame closed.
  bool Close(int answer = kIdsNo) { return End(answer, false); }
  // Closes the program as Close does and starts it again on the same bank,
  // home and settings, as its user does the next day.
  ::testing::AssertionResult Restart(QSize size = QSize(1100, 700)) {
    if (!End(kIdsNo, true)) return ::testing::AssertionFailure() << "the program did not close";
    CCorvelPCPlatform::EnsureCreated();
    app_ = std::make_unique<QuietApp>();
    app_->SetScreenQuery(std::make_unique<WideScreen>());
    if (!app_->InitInstance({QString::fromStdString(bank.string())}))
      return ::testing::AssertionFailure() << "the program did not start again";
    return Shown(size);
  }
  // Ends the program as Close does; with keepSettings its home and settings
  // stay for the next start.
  bool End(int answer, bool keepSettings) {
    if (!app_) return true;
    bool closed = true;
    if (frame_) {
      boxes.Answer(kUnsavedQuestion, answer);
      closed = frame_->close();
    }
    app_->ExitInstance();
    app_.reset();
    frame_ = nullptr;
    tree_ = nullptr;
    header_ = nullptr;
    browser_ = nullptr;
    if (!keepSettings) {
      settings_.reset();
      home_.reset();
    }
    return closed;
  }

  CCorvelExplorerApp* App() const { return app_.get(); }
  CMainFrame* Frame() const { return frame_; }
  CCorvelTabView* Browser() const { return browser_; }
  CInstrumentListView* Header() const { return header_; }
  CCorvelInstrumentTreeView* Tree() const { return tree_; }
  CorvelNexus* Hub() const { return frame_ && frame_->Document() ? frame_->Document()->Hub() : nullptr; }
  CorvelFrameNodeUi* CurrentUi() const { return frame_ ? frame_->GetCurrentNodeUi() : nullptr; }
  QWidget* RightView() const { return frame_ ? frame_->Splitter()->RightView() : nullptr; }
  template <class View>
  View* Shown() const {
    return dynamic_cast<View*>(RightView());
  }

  // The tree's top-level folder of the kind, opened; null when it has none.
  QTreeWidgetItem* Folder(int kind) { return Opened(FolderAsItIs(kind)); }
  // The folder as it stands, neither opened nor closed.
  QTreeWidgetItem* FolderAsItIs(int kind) const {
    for (int i = 0; tree_ && i < tree_->topLevelItemCount(); ++i)
      if (CorvelNode* n = CCorvelUiBridge::NodeOfItem(tree_->topLevelItem(i)); n && n->GetKind() == kind)
        return tree_->topLevelItem(i);
    return nullptr;
  }
  // The first child of parent of the kind, parent opened; null when it has none.
  QTreeWidgetItem* Child(QTreeWidgetItem* parent, int kind) {
    if (!Opened(parent)) return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
      if (CorvelNode* n = CCorvelUiBridge::NodeOfItem(parent->child(i)); n && n->GetKind() == kind) return parent->child(i);
    return nullptr;
  }
  // The index-th entry of a top-level folder (presets, samples, ...).
  QTreeWidgetItem* Entry(int folderKind, int index = 0) {
    QTreeWidgetItem* folder = Folder(folderKind);
    return folder && index < folder->childCount() ? folder->child(index) : nullptr;
  }
  QTreeWidgetItem* Preset(int index = 0) { return Entry(kNodeMemoryPresets, index); }

  // A click on the item as the user makes it; false when there is none.
  bool Click(QTreeWidgetItem* item) {
    if (!item || !tree_) return false;
    tree_->scrollToItem(item);
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualItemRect(item).center());
    Pump();
    return true;
  }
  // A click on the sampler's memory in the browser's header.
  bool ClickMemory() {
    if (!header_ || header_->topLevelItemCount() == 0) return false;
    QTest::mouseClick(header_->viewport(), Qt::LeftButton, {}, header_->visualItemRect(header_->topLevelItem(0)).center());
    Pump();
    return true;
  }

  // A key pressed and released where the focus is (the frame when nothing has it).
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A window manager gives the frame back its activation when a dialog of
    // its own closes; the offscreen screen has none to do it.
    if (!QApplication::activeWindow()) Activate();
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow() ? QApplication::activeWindow() : frame_;
    QTest::keyClick(target, key, modifiers);
    Pump();
  }
  // Makes the frame the active window again (after a window of its own was closed).
  bool Activate() {
    if (!frame_) return false;
    frame_->activateWindow();
    return QTest::qWaitForWindowActive(frame_);
  }

  // The item at path ({"Edit", "Undo"}: texts without their '&' and key) of
  // the menu bar, asked for its state as when its menu opens; null when the
  // menus have none.
  QAction* MenuItem(std::initializer_list<QString> path) {
    if (!frame_ || path.size() == 0) return nullptr;
    QList<QAction*> actions = frame_->menuBar()->actions();
    QAction* found = nullptr;
    for (const QString& step : path) {
      found = nullptr;
      // An item whose text names what it acts on ("Undo Import") is found by
      // its first words too, where no item is named so exactly ("Save"
      // beside "Save Text Listing...").
      QAction* byFirstWords = nullptr;
      for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        if (PlainText(a->text()) == step) {
          found = a;
          break;
        }
        if (PlainText(a->text()).startsWith(step + ' ')) byFirstWords = a;
      }
      if (!found) found = byFirstWords;
      if (!found) return nullptr;
      if (QMenu* m = found->menu()) {
        emit m->aboutToShow();
        actions = m->actions();
      }
    }
    return found;
  }
  // Picks the item, as a click on it does; false when it is missing or greyed.
  bool Choose(std::initializer_list<QString> path) {
    QAction* a = MenuItem(path);
    if (!a || !a->isEnabled() || a->menu()) return false;
    a->trigger();
    Pump();
    return true;
  }
  // A right click on the tree's item and a click on the entry of the menu
  // that opens; false when no menu opened or it has no such entry enabled.
  bool ChooseFromTreeMenu(QTreeWidgetItem* item, const QString& entry) {
    if (!item || !tree_) return false;
    tree_->scrollToItem(item);
    bool chosen = false;
    // The menu runs its own loop: the entry is clicked from inside it.
    QTimer::singleShot(0, tree_, [&chosen, entry] {
      PumpUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; });
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions())
        if (!chosen && a->isEnabled() && PlainText(a->text()) == entry) {
          chosen = true;
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        }
      if (menu->isVisible()) menu->close();
    });
    const QPoint at = tree_->visualItemRect(item).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree_->viewport(), &e);
    Pump();
    return chosen;
  }
  static QString PlainText(QString text) {
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    return text;
  }

  // The next modal window the program opens (a dialog's exec()) is handed
  // to answer once it shows; answer closes it as the user would. A dialog
  // that is not answered within ms is rejected, so that the test goes on.
  void WhenModal(std::function<void(QWidget*)> answer, int ms = 10000) {
    auto* timer = new QTimer(frame_);
    // Shared with the timer's slot, so that a wait the test never saw end
    // goes with the frame's timer.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, answer = std::move(answer), ms] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal && waited->elapsed() < ms) return;
      timer->stop();
      timer->deleteLater();
      if (!modal) return;
      if (modal->isVisible()) answer(modal);
    });
    timer->start();
  }

  // Runs the GUI's events: a few rounds, or until done holds or ms pass.
  static void Pump(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) QApplication::processEvents();
  }
  static bool PumpUntil(const std::function<bool()>& done, int ms = 5000) { return ::PumpUntil(done, ms); }

  // The frame as its user sees it, saved under the build's screenshots folder.
  bool Screenshot(const std::string& name) const {
    const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(out);
    return frame_ && frame_->grab().save(QString::fromStdString((out / name).string()));
  }

  ScriptedBoxes boxes;
  ScriptedFiles files;
  std::filesystem::path bank;

 private:
  // HOME of the test's own while the program runs (it keeps files there).
  struct HomeScope {
    TempDir dir;
    std::string old = std::getenv("HOME") ? std::getenv("HOME") : "";
    HomeScope() { setenv("HOME", dir.path().c_str(), 1); }
    ~HomeScope() { setenv("HOME", old.c_str(), 1); }
  };
  QTreeWidgetItem* Opened(QTreeWidgetItem* item) {
    if (!item) return nullptr;
    if (!item->isExpanded()) {
      item->setExpanded(true);
      Pump();
    }
    return item;
  }

  const char* jackServer_;
  TempDir files_;
  std::unique_ptr<HomeScope> home_;
  std::unique_ptr<ProgramSettings> settings_;
  std::unique_ptr<QuietApp> app_;
  CMainFrame* frame_ = nullptr;
  CCorvelTabView* browser_ = nullptr;
  CInstrumentListView* header_ = nullptr;
  CCorvelInstrumentTreeView* tree_ = nullptr;
};
