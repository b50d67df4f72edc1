#pragma once
// The main window. It owns the document; closing it deletes the document,
// which saves the settings and stops the engine. It holds the browser and
// the current node's view in a splitter, the six toolbars, the status bar,
// the menus and the hidden progress window, routes every command, and sizes
// itself to the view it shows.
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "app/CMainFrameBars.h"
#include "app/CorvelGoToCommands.h"
#include "app/CorvelCommandTarget.h"
#include "app/CorvelDoc.h"
#include "app/CorvelNodeView.h"
#include "app/CorvelStatusPace.h"
#include "app/CorvelViewHistory.h"

class CCoolMenuManager;
class CCorvelSplitter;
class CCorvelStatusBar;
class CorvelProgressClient;
class CorvelStatusPaneRules;
class QAction;
class QMenu;
class QToolBar;

// The progress window as the frame holds it; the window itself comes with
// the window toolkit.
class VCorvelFrameProgressWindow {
 public:
  virtual ~VCorvelFrameProgressWindow() = default;
  virtual QWidget* Window() = 0;
  // The bar stands at its upper bound.
  virtual bool AtUpperBound() const = 0;
  virtual bool IsKeptOpen() const = 0;
  // What the data side reports to; null when the window takes no reports.
  virtual CorvelProgressClient* Client() { return nullptr; }
};
// Makes the frame's progress window: owner, caption. Without a factory the
// frame makes the program's own (CCorvelProgressDialog).
using CorvelProgressWindowFactory =
    std::function<std::unique_ptr<VCorvelFrameProgressWindow>(QWidget* owner, const QString& caption)>;
void CorvelSetProgressWindowFactory(CorvelProgressWindowFactory factory);

// Told the frame's new size after each fit.
class CorvelFrameSizeObserver {
 public:
  virtual ~CorvelFrameSizeObserver() = default;
  virtual void OnFrameSize(QSize size) = 0;
};

// Command ids the frame handles or places in its menus.
enum CorvelFrameCommand : int {
  kCmdKeyboard = 32988,
  kCmdAllSoundOff = 32804,
  kCmdViewSmallIcons = 59408,
  kCmdViewLargeIcons = 59409,
  kCmdViewList = 59410,
  kCmdViewDetails = 59411,
  kCmdBack = 32782,
  kCmdForward = 32783,
  kCmdUp = 32784,
  kCmdToolbars = 32777,
  kCmdExit = 57665,
  kCmdToggleBarFirst = 65472,  // + the bar's position in the bars' menu
};

// What the frame asks of the floating keyboard it shows.
class CorvelFloatingKeyboardLink {
 public:
  virtual ~CorvelFloatingKeyboardLink() = default;
  // The key the pointer holds down is let go (its note ends).
  virtual void ReleaseHeldKey() = 0;
};

class CMainFrame : public QMainWindow, public CorvelDocView, public CorvelCommandTarget {
 public:
  static constexpr int kDefaultViewWidth = 690;
  static constexpr int kDefaultViewHeight = 570;
  static constexpr int kStatusTimerMs = CorvelStatusPace::kBusyMs;

  explicit CMainFrame(std::unique_ptr<CCorvelDoc> doc);
  ~CMainFrame() override;

  CCorvelDoc* Document() const { return doc_.get(); }
  CCorvelSplitter* Splitter() const { return splitter_; }
  const std::vector<QToolBar*>& ToolBars() const { return toolbars_; }
  VCorvelFrameProgressWindow* ProgressWindow() const { return progress_.get(); }
  CCorvelStatusBar* StatusBar() const { return status_; }
  // One tick of the status timer: the meters while the frame and its bar are
  // visible and not minimized, then the indicator panes. Says whether
  // anything on the bar moves.
  bool UpdateStatusBar();
  // The status tick's pace: slower while nothing moves.
  CorvelStatusPace* StatusPace() const { return statusPace_; }

  // Sizes the frame to the right pane's preferred client size (690 x 570
  // when the view names none), no larger than the screen's work area, and
  // tells the size observers.
  void FitToView();
  void RefreshTitle();
  void OnUpdate(int hint, const CCorvelHint* object) override;
  // Deletes the document once; the window stays until it is destroyed.
  void CloseDocument();

  // The node UI objects the route asks after the active view: the current
  // history entry, else (at the history's end) the one set here, else the
  // instrument node's.
  void SetCurrentNodeUi(CorvelFrameNodeUi* ui) {
    current_ = ui;
    toolbarsDue_ = true;
  }
  CorvelFrameNodeUi* GetCurrentNodeUi() const;
  void SetInstrumentNodeUi(CorvelFrameNodeUi* ui) { instrument_ = ui; }

  // Shows ui's node: its object menus, the title, its selection in the
  // browser, its view; with push, records it in the history first.
  void SelectNode(CorvelFrameNodeUi* ui, bool push, bool postRefresh);
  // A UI object that goes: out of the history and the route.
  void ForgetNodeUi(CorvelFrameNodeUi* ui);
  // Empties the history and shows the instrument node, recorded.
  void ResetHistory();
  const CorvelViewHistory& History() const { return history_; }
  bool Navigating() const { return navigating_; }
  // Selects ui in the browser's tree; the browser sets it.
  void SetTreeSelector(std::function<void(CorvelFrameNodeUi*)> f) { treeSelector_ = std::move(f); }
  // Reads the browser's Library again after an update; the browser sets it.
  void SetLibraryRefresher(std::function<void()> f) { libraryRefresher_ = std::move(f); }
  void RefreshLibrary() {
    if (libraryRefresher_) libraryRefresher_();
  }
  // Asked last, after the frame's own commands.
  void SetApplicationTarget(CorvelCommandTarget* t) { application_ = t; }

  // Puts the view of ui's class in the right pane, fits the frame to it and
  // binds it; with postRefresh the view becomes active once the events run.
  void ShowNodeView(CorvelFrameNodeUi* ui, bool postRefresh);
  // Replaces the popups between View and Options by ui's object menus.
  void UpdateObjectMenus(CorvelFrameNodeUi* ui);
  // A second start's arguments (the program first): the second is opened.
  void OnOpenFiles(const QStringList& arguments);
  // Ctrl+Alt held or released.
  void SetModifierState(bool held);
  bool ModifierState() const { return modifierHeld_; }

  // Routes through the active view, the current node's UI, the instrument
  // node's UI, the frame and the application.
  bool RouteCommand(int id);
  CorvelCommandUpdate RouteUpdate(int id) const;
  // Asks every item of the menu for its state, as when it opens.
  void UpdateMenu(QMenu* menu) const;
  // What a menu of the bar gets as it opens: its items' states and prompts,
  // then the active view's own additions (a template list).
  void PrepareMenu(QMenu* menu);
  CCoolMenuManager* MenuManager() const { return menuManager_.get(); }
  // Asks every toolbar button for its state.
  void UpdateToolBars() const;
  // The status tick's share of it: every tick for a second after input, the
  // first tick after a command, a document change or another node, and
  // otherwise once every kToolBarRestMs whatever the meters do.
  static constexpr int kToolBarRestMs = 1000;
  void TickToolBars();
  int ToolBarUpdates() const { return toolbarUpdates_; }
  // The menu bar's action of a command, null when it has none.
  QAction* FindCommandAction(int id) const;
  // The commands the keys reach: every accelerator's, also those the key
  // filter gives their keys (Alt and a letter, which menus' mnemonics share).
  std::vector<int> AcceleratorCommands() const;

  void AddSizeObserver(CorvelFrameSizeObserver* o) { sizeObservers_.push_back(o); }
  void RemoveSizeObserver(CorvelFrameSizeObserver* o) { std::erase(sizeObservers_, o); }

  // The frame's own commands.
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;

  // Shows and hides the floating keyboard; without one the command does nothing.
  // Without a factory of its own the frame makes the program's floating keyboard.
  void SetFloatingKeyboardFactory(std::function<QWidget*(QWidget* owner)> f) { keyboardFactory_ = std::move(f); }
  QWidget* FloatingKeyboard() const { return keyboard_; }

  // Which bars show and whether the toolbars are flat, as one bit set kept
  // in the settings store with the frame's position.
  void ApplyToolbarStates(uint32_t states);
  void ReadToolbarStates();
  void RestoreWindowPosition();
  void SaveWindowState();
  uint32_t ToolbarStates() const { return toolbarStates_; }
  void OnToggleBar(int id);
  void OnToolbars();
  // The bars' context menu (the caller owns it).
  QMenu* CreateBarsMenu();
  // Asked before the frame closes; false keeps it open.
  void SetCloseQuery(std::function<bool()> query) { closeQuery_ = std::move(query); }

 protected:
  // UWM_SELECT_NODE and UWM_RESET_HISTORY.
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  QMenu* createPopupMenu() override;

 private:
  void BuildMenus();
  void BuildBars();
  void FillToolBars();
  void RestoreBarsAndPlacement();
  void ShowBarsMenu(const QPoint& globalAt);
  // Puts the recent-file list's entries in place of the File menu's
  // "Recent File" item, which stands grayed while the list is empty.
  void RefreshRecentFiles(QMenu* file);
  QAction* MakeAction(int id, const QString& text, QWidget* owner);
  CorvelNodeView* ActiveView() const;
  void ApplyUpdate(QAction* a) const;
  void SetListMode(int mode);
  void ShowEntry(CorvelFrameNodeUi* ui, bool postRefresh);
  void AddNavigationCommands();
  // The target of a Go to command of the kind (0 the preset itself), null
  // when there is none; preset tells whether the current node lies in a preset.
  CorvelFrameNodeUi* GoToTarget(int kind, bool* preset) const;

  std::unique_ptr<CCorvelDoc> doc_;
  CCorvelSplitter* splitter_ = nullptr;
  std::vector<QToolBar*> toolbars_;
  std::vector<QMenu*> menus_;
  std::vector<QAction*> keyActions_;  // the actions of the accelerators
  std::unique_ptr<VCorvelFrameProgressWindow> progress_;
  std::unique_ptr<CCoolMenuManager> menuManager_;
  std::unique_ptr<QObject> menuPrompts_;
  std::vector<CorvelFrameSizeObserver*> sizeObservers_;
  CorvelCommandMap commands_;
  CorvelFrameNodeUi* current_ = nullptr;
  CorvelFrameNodeUi* instrument_ = nullptr;
  CorvelFrameNodeUi* shownUi_ = nullptr;  // the right pane's view is bound to it
  CorvelCommandTarget* application_ = nullptr;
  CorvelViewHistory history_;
  bool navigating_ = false;
  std::function<void(CorvelFrameNodeUi*)> treeSelector_;
  std::function<void()> libraryRefresher_;
  CorvelStatusPace* statusPace_ = nullptr;
  bool toolbarsDue_ = true;
  int toolbarsAskedMs_ = 0;  // tick time since the buttons were last asked
  int toolbarUpdates_ = 0;
  CCorvelStatusBar* status_ = nullptr;
  std::unique_ptr<CorvelStatusPaneRules> paneRules_;
  bool modifierHeld_ = false;
  std::function<QWidget*(QWidget*)> keyboardFactory_;
  QWidget* keyboard_ = nullptr;
  uint32_t toolbarStates_ = kCorvelDefaultToolbarStates;
  std::function<bool()> closeQuery_;
};
