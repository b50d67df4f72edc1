#include "app/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <QToolBar>

#include "app/CCoolMenuManager.h"
#include "app/CCorvelSplitter.h"
#include "app/CCorvelStatusBar.h"
#include "app/CProgressWnd.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelIcons.h"
#include "app/CorvelMenuResource.h"
#include "app/CorvelMessages.h"
#include "engine/core/CorvelEngine.h"
#include "host/hub/CorvelNexus.h"
#include "platform/CorvelAppKeys.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

CorvelProgressWindowFactory& ProgressFactory() {
  static CorvelProgressWindowFactory f;
  return f;
}

// The program's own progress window as the frame holds it.
class FrameProgress : public VCorvelFrameProgressWindow {
 public:
  FrameProgress(QWidget* owner, const QString& caption) : window_(new CCorvelProgressDialog(owner, caption)) {}
  ~FrameProgress() override { delete window_; }
  QWidget* Window() override { return window_; }
  bool AtUpperBound() const override { return window_->Position() >= window_->Upper(); }
  bool IsKeptOpen() const override { return window_->GetKeepOpen(); }
  CorvelProgressClient* Client() override { return window_; }

 private:
  CCorvelProgressDialog* window_;
};

// A menu's prompts reach the status bar on their own only from the bar's
// pop-ups: a context menu is a window of its own, where the prompt event
// stops. This hook brings the prompt of any menu inside the frame to the
// frame's status bar, and gives the items of each such menu their prompts as
// it opens.
class MenuPrompts : public QObject {
 public:
  explicit MenuPrompts(QMainWindow* frame) : frame_(frame) { qApp->installEventFilter(this); }
  ~MenuPrompts() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::StatusTip && t != QEvent::Show && t != QEvent::Hide && t != QEvent::MouseMove) return false;
    QStatusBar* bar = frame_->statusBar();
    // The bar's pop-ups and the buttons tell the frame itself.
    if (watched == frame_ && t == QEvent::StatusTip) {
      Show(bar, static_cast<QStatusTipEvent*>(e)->tip());
      return true;
    }
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || !Inside(menu)) return false;
    if (t == QEvent::Show) {
      CorvelGivePrompts(menu);
    } else if (t == QEvent::Hide) {
      Show(bar, QString());
    } else if (t == QEvent::MouseMove) {
      // A grey item never becomes the menu's current one, yet it says what it would do.
      QAction* a = menu->actionAt(static_cast<QMouseEvent*>(e)->position().toPoint());
      if (a && !a->isEnabled() && !a->isSeparator()) Show(bar, a->statusTip());
    } else {
      Show(bar, static_cast<QStatusTipEvent*>(e)->tip());
      return true;
    }
    return false;
  }

  // Without a prompt the pane says the program is ready.
  static void Show(QStatusBar* bar, const QString& prompt) {
    if (bar) bar->showMessage(prompt.isEmpty() ? QString::fromLatin1(kIdleMessage) : prompt);
  }
  static constexpr char kIdleMessage[] = "Ready";

 private:
  bool Inside(const QObject* o) const {
    for (; o; o = o->parent())
      if (o == frame_) return true;
    return false;
  }
  QMainWindow* frame_;
};

constexpr int kSeparator = 0;
struct MenuItem {
  int id;  // kSeparator for a separator line
  const char* text;
};
struct Popup {
  const char* title;
  std::vector<MenuItem> items;
};

const std::vector<Popup>& MenuTable() {
  static const std::vector<Popup> menus = {
      {"&File",
       {{32809, "&New\tCtrl+N"}, {32810, "&Open...\tCtrl+O"}, {32814, "&Merge...\tCtrl+M"}, {kSeparator, ""},
        {32811, "&Save\tCtrl+S"}, {32812, "Save &As..."}, {32816, "&Export..."}, {32928, "Save &Text Listing..."},
        {kSeparator, ""}, {32788, "&Import Samples..."}, {32779, "Ac&quire Samples...\tCtrl+Q"}, {kSeparator, ""},
        {32925, "&Update Library..."}, {kSeparator, ""}, {57616, "Recent File"}, {kSeparator, ""},
        {kCmdExit, "E&xit"}}},
      {"&Edit",
       {{57643, "&Undo\tCtrl+Z"}, {57644, "&Redo\tCtrl+Y"}, {kSeparator, ""}, {57635, "Cu&t\tCtrl+X"},
        {57634, "&Copy\tCtrl+C"}, {57637, "&Paste\tCtrl+V"}, {32789, "&Delete\tDel"}, {32906, "Dup&licate\tCtrl+U"},
        {kSeparator, ""}, {32827, "Select &All\tCtrl+A"}}},
      {"&View",
       {{59409, "Lar&ge Icons"}, {59408, "S&mall Icons"}, {59410, "&List"}, {59411, "&Details"}, {kSeparator, ""},
        {32922, "&Hide Object Numbers"}, {32923, "&Show Object Numbers"}, {32924, "Show &Bank and Program Numbers"},
        {kSeparator, ""}, {32777, "&Toolbars..."}, {32988, "&Keyboard\tF9"}, {kSeparator, ""},
        {32781, "Re&fresh\tF5"}}},
      {"&Options",
       {{32803, "P&references..."}, {kSeparator, ""}, {32948, "&Multi Mode"}, {32949, "&Poly Mode"},
        {32950, "&Omni Mode"}, {kSeparator, ""}, {32804, "&All Sound Off\tCtrl+Pause"}}},
      {"&Help",
       {{57667, "&Help Topics"}, {33313, "A&dvanced Applications Guide"}, {kSeparator, ""},
        {32956, "Quenfor Professional on the &Web"}, {32954, "&Purchase Sound Sets"}, {kSeparator, ""},
        {57664, "&About %s"}}},
  };
  return menus;
}

struct Accelerator {
  QKeyCombination key;
  int id;
};
const std::vector<Accelerator>& AcceleratorTable() {
  using namespace Qt;
  constexpr Qt::KeyboardModifiers NONE = Qt::NoModifier;
  static const std::vector<Accelerator> keys = {
      {NONE | Key_Delete, 32789}, {NONE | Key_F1, 57670}, {NONE | Key_F2, 32786}, {NONE | Key_F5, 32781}, {NONE | Key_F9, 32988},
      {NONE | Key_F10, 32892}, {NONE | Key_F11, 32893}, {NONE | Key_F12, 32952}, {CTRL | Key_Q, 32779}, {CTRL | Key_Pause, 32804},
      {CTRL | Key_M, 32814}, {CTRL | Key_N, 32809}, {CTRL | Key_O, 32810}, {CTRL | Key_S, 32811},
      {CTRL | Key_U, 32906}, {CTRL | Key_C, 57634}, {CTRL | Key_Insert, 57634}, {CTRL | Key_X, 57635},
      {SHIFT | Key_Delete, 57635}, {CTRL | Key_V, 57637}, {SHIFT | Key_Insert, 57637}, {CTRL | Key_Y, 57644},
      {CTRL | Key_Z, 57643}, {ALT | Key_Backspace, 57643}, {CTRL | Key_E, 32972}, {CTRL | Key_W, 32795},
      {CTRL | Key_Return, 32792}, {CTRL | Key_F5, 32834}, {CTRL | Key_B, 32987}, {CTRL | Key_K, 32819},
      {CTRL | Key_L, 32894}, {CTRL | Key_A, 32827}, {CTRL | Key_Down, 32993}, {CTRL | Key_Up, 32994},
      {CTRL | Key_P, 32790}, {ALT | Key_Left, 32782}, {ALT | Key_Right, 32783}, {ALT | Key_W, 32835},
      {ALT | Key_Return, 32837}, {ALT | Key_G, 33308}, {ALT | Key_V, 33309}, {ALT | Key_L, 33310},
      {ALT | Key_P, 33311}, {SHIFT | Key_F1, 57669}, {SHIFT | Key_Left, 33302}, {SHIFT | Key_Right, 33303},
      {CTRL | SHIFT | Key_D, 32996}, {CTRL | SHIFT | Key_L, 32995},
  };
  return keys;
}

bool IsMnemonicKey(QKeyCombination key) {
  return key.keyboardModifiers() == Qt::AltModifier && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z;
}

// The command of an accelerator that is also a mnemonic's key; 0 for another key.
int MnemonicAccelerator(QKeyCombination key) {
  if (!IsMnemonicKey(key)) return 0;
  for (const Accelerator& k : AcceleratorTable())
    if (k.key == key) return k.id;
  return 0;
}

constexpr int kCmdUndo = 57643, kCmdRedo = 57644;

// Whether the key is one of the undo and redo accelerators.
bool IsUndoRedoKey(QKeyCombination key) {
  for (const Accelerator& k : AcceleratorTable())
    if (k.key == key && (k.id == kCmdUndo || k.id == kCmdRedo)) return true;
  return false;
}

// Whether the widget holds text typed and not yet taken as its value.
bool HoldsUncommittedText(QWidget* w) {
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->findChild<QLineEdit*>() && spin->findChild<QLineEdit*>()->isModified();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit() && combo->lineEdit()->isModified();
  auto* edit = qobject_cast<QLineEdit*>(w);
  return edit && edit->isModified();
}

// The toolbars by title and resource, in the order the frame keeps them, and
// the order of their bands.
struct ToolBarInfo {
  const char* title;
  int resource;
};
constexpr ToolBarInfo kToolBars[] = {{"Standard", 101},         {"Sample Edit", 290}, {"Sample Zoom", 298},
                                     {"Sample Transport", 294}, {"Sample View", 10007}, {"MIDI Mode", 405}};
constexpr int kBandOrder[] = {101, 405, 10007, 294, 298, 290};

constexpr int ListModeOf(int id) {
  switch (id) {
    case kCmdViewSmallIcons: return 2;
    case kCmdViewLargeIcons: return 0;
    case kCmdViewList: return 3;
    default: return 1;
  }
}
}  // namespace

void CorvelSetProgressWindowFactory(CorvelProgressWindowFactory factory) { ProgressFactory() = std::move(factory); }

CMainFrame::CMainFrame(std::unique_ptr<CCorvelDoc> doc) : doc_(std::move(doc)) {
  splitter_ = new CCorvelSplitter(doc_.get(), this);
  setCentralWidget(splitter_);
  BuildMenus();
  BuildBars();
  FillToolBars();
  // The menus show each command's toolbar image beside its text.
  menuManager_ = std::make_unique<CCoolMenuManager>();
  menuManager_->HookWindow(this);
  for (const int bar : {101, 169, 290, 298, 294, 405, 10007}) menuManager_->LoadToolbar(bar, CorvelToolbarResourceOf(bar));
  menuPrompts_ = std::make_unique<MenuPrompts>(this);

  commands_.Add({kCmdKeyboard,
                 [this] {
                   if (keyboard_) {
                     delete keyboard_;
                     keyboard_ = nullptr;
                   } else if (keyboardFactory_) {
                     keyboard_ = keyboardFactory_(this);
                     if (keyboard_) keyboard_->show();
                   } else if (CCorvelExplorerApp::FloatingKeyboardFactory()) {
                     // The plug-in's frames make theirs the program's way.
                     keyboard_ = CCorvelExplorerApp::FloatingKeyboardFactory()(this, doc_ ? doc_->Hub() : nullptr);
                     if (keyboard_) keyboard_->show();
                   }
                 },
                 nullptr, [this] { return keyboard_ != nullptr; }, nullptr});
  commands_.Add({kCmdAllSoundOff,
                 [this] {
                   if (doc_ && doc_->Hub() && doc_->Hub()->Engine()) doc_->Hub()->Engine()->Silence(true);
                   if (auto* keys = dynamic_cast<CorvelFloatingKeyboardLink*>(keyboard_)) keys->ReleaseHeldKey();
                 },
                 nullptr, nullptr, nullptr});
  for (const int id : {kCmdViewSmallIcons, kCmdViewLargeIcons, kCmdViewList, kCmdViewDetails})
    commands_.Add({id, [this, id] { SetListMode(ListModeOf(id)); },
                   [this] { return GetCurrentNodeUi() && (GetCurrentNodeUi()->NodeFlags() & kCorvelNodeShowsList) != 0; },
                   [this, id] { return GetCurrentNodeUi() && GetCurrentNodeUi()->ListMode() == ListModeOf(id); }, nullptr,
                   true});
  AddNavigationCommands();
  commands_.Add({kCmdToolbars, [this] { OnToolbars(); }, nullptr, nullptr, nullptr});

  statusPace_ = new CorvelStatusPace(this, [this] {
    TickToolBars();
    return UpdateStatusBar();
  });
  // Asleep while the engine is idle and the meters stand at zero: nothing
  // shown then changes without an event of this thread or the engine's
  // first sign of activity, and either wakes it.
  statusPace_->SetSleep(
      [this] {
        if (toolbarsDue_) return false;
        CorvelNexus* hub = doc_ ? doc_->Hub() : nullptr;
        CCorvelEngine* engine = hub ? hub->Engine() : nullptr;
        if (engine && engine->Active()) return false;
        return !status_ || (status_->CpuLoad() == 0 && status_->DiskLoad() == 0 && !status_->CpuOverloaded() &&
                            !status_->DiskOverloaded());
      },
      [this]() -> const OsWake* {
        CorvelNexus* hub = doc_ ? doc_->Hub() : nullptr;
        if (!hub) return nullptr;
        if (CCorvelEngine* engine = hub->Engine()) {
          // The shortest render the CPU meter shows as 1 %.
          const float reciprocal = engine->Budget().blockTimeReciprocal;
          const double least = reciprocal > 0 ? std::ceil(0.005 / reciprocal) : 2147483647.0;
          engine->WakeOnActivity(&hub->ActivityWake(), static_cast<int32_t>(std::min(least, 2147483647.0)));
        }
        return &hub->ActivityWake();
      },
      [this] {
        toolbarsDue_ = true;
        CorvelNexus* hub = doc_ ? doc_->Hub() : nullptr;
        if (CCorvelEngine* engine = hub ? hub->Engine() : nullptr) engine->WakeOnActivity(nullptr, 0);
      });
  statusPace_->Start();

  progress_ = ProgressFactory() ? ProgressFactory()(this, Q(CorvelApplicationName()))
                                : std::make_unique<FrameProgress>(this, Q(CorvelApplicationName()));
  if (progress_ && progress_->Window()) progress_->Window()->hide();
  if (doc_) doc_->AddView(this);
  RefreshTitle();
  RestoreBarsAndPlacement();
  // Keys reach the focused control before the window's shortcuts: the
  // filter decides the few that belong to the program first.
  qApp->installEventFilter(this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w->window() != this) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  const QKeyCombination key = k->keyCombination();
  // A key's command is asked whether it can run when the key is pressed, as
  // its menu item is when the menu opens: a state the menu showed last time
  // must not decide it.
  if (e->type() == QEvent::ShortcutOverride)
    for (QAction* a : keyActions_)
      if (a->shortcuts().contains(QKeySequence(key))) ApplyUpdate(a);
  // An accelerator wins over a menu mnemonic of its key while its command
  // can run; otherwise the key opens the menu.
  if (const int id = MnemonicAccelerator(key); id != 0 && RouteUpdate(id).enabled) {
    e->accept();
    if (e->type() == QEvent::KeyPress && !k->isAutoRepeat()) RouteCommand(id);
    return true;
  }
  // A control whose value is committed keeps no undo of its own: the
  // program's undo and redo keys reach the program. Text still being typed
  // keeps the edit's own.
  if (e->type() == QEvent::ShortcutOverride && IsUndoRedoKey(key) && !HoldsUncommittedText(w)) {
    e->ignore();
    return true;
  }
  return false;
}

CMainFrame::~CMainFrame() {
  // No engine is left holding the tick's wake-up.
  if (statusPace_) statusPace_->Stop();
  CloseDocument();
  delete keyboard_;
  menuPrompts_.reset();
  menuManager_.reset();
  progress_.reset();
}

QAction* CMainFrame::MakeAction(int id, const QString& text, QWidget* owner) {
  auto* a = new QAction(text, owner);
  a->setData(id);
  SetCommandId(a, id);
  CorvelGivePrompt(a);
  connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
  return a;
}

void CMainFrame::BuildMenus() {
  const QString app = Q(CorvelApplicationName());
  for (const Popup& p : MenuTable()) {
    QMenu* m = menuBar()->addMenu(QString::fromUtf8(p.title));
    menus_.push_back(m);
    for (const MenuItem& item : p.items) {
      if (item.id == kSeparator) {
        m->addSeparator();
        continue;
      }
      // The key shown after the tab is the accelerator's, set below.
      QString text = QString::fromUtf8(item.text).section(QLatin1Char('\t'), 0, 0);
      text.replace(QStringLiteral("%s"), app);
      m->addAction(MakeAction(item.id, text, m));
      if (item.id == kCmdRecentFileFirst)
        connect(m, &QMenu::aboutToShow, this, [this, m] { RefreshRecentFiles(m); });
    }
    connect(m, &QMenu::aboutToShow, this, [this, m] { PrepareMenu(m); });
  }
  for (const Accelerator& k : AcceleratorTable()) {
    // Alt and a letter is also a menu's mnemonic: the frame's key filter
    // gives it to the accelerator first (see eventFilter).
    if (IsMnemonicKey(k.key)) continue;
    QAction* a = FindCommandAction(k.id);
    if (!a) {
      a = MakeAction(k.id, QString(), this);
      addAction(a);
    }
    QList<QKeySequence> keys = a->shortcuts();
    keys.append(QKeySequence(k.key));
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    if (std::find(keyActions_.begin(), keyActions_.end(), a) == keyActions_.end()) keyActions_.push_back(a);
  }
}

void CMainFrame::BuildBars() {
  for (const ToolBarInfo& t : kToolBars) {
    auto* bar = new CorvelToolBar(QString::fromUtf8(t.title), this);
    bar->setObjectName(QString::fromUtf8(t.title));
    bar->setProperty("resource", t.resource);
    bar->setMovable(true);
    toolbars_.push_back(bar);
  }
  for (const int resource : kBandOrder)
    for (QToolBar* bar : toolbars_)
      if (bar->property("resource").toInt() == resource) addToolBar(Qt::TopToolBarArea, bar);
  status_ = new CCorvelStatusBar(this);
  setStatusBar(status_);
  paneRules_ = std::make_unique<CorvelStatusPaneRules>([this] { return doc_ ? doc_->Hub() : nullptr; },
                                                       [this] { return GetCurrentNodeUi(); },
                                                       [this] { return modifierHeld_; });
  statusBar()->showMessage(QString::fromLatin1(MenuPrompts::kIdleMessage));
}

void CMainFrame::RefreshRecentFiles(QMenu* file) {
  QAction* first = nullptr;
  for (QAction* a : file->actions()) {
    const int id = a->data().toInt();
    if (a->isSeparator() || id < kCmdRecentFileFirst || id > kCmdRecentFileLast) continue;
    if (!first && id == kCmdRecentFileFirst) {
      first = a;
    } else {
      file->removeAction(a);
      delete a;
    }
  }
  if (!first) return;
  const CCorvelExplorerApp* app = CCorvelExplorerApp::Instance();
  const std::vector<std::u16string> none;
  const std::vector<std::u16string>& entries = app ? app->RecentFiles().Entries() : none;
  if (entries.empty()) {
    first->setText(QStringLiteral("Recent File"));
    return;
  }
  const QList<QAction*> all = file->actions();
  QAction* before = all.value(all.indexOf(first) + 1, nullptr);
  const size_t count = std::min(entries.size(), static_cast<size_t>(kCmdRecentFileLast - kCmdRecentFileFirst + 1));
  for (size_t i = 0; i < count; ++i) {
    const QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(Q(entries[i]));
    if (i == 0) {
      first->setText(text);
      continue;
    }
    QAction* a = MakeAction(kCmdRecentFileFirst + static_cast<int>(i), text, file);
    file->insertAction(before, a);
  }
}

std::vector<int> CMainFrame::AcceleratorCommands() const {
  std::vector<int> ids;
  for (const Accelerator& k : AcceleratorTable()) ids.push_back(k.id);
  return ids;
}

QAction* CMainFrame::FindCommandAction(int id) const {
  for (QMenu* m : menus_)
    for (QAction* a : m->actions())
      if (!a->isSeparator() && a->data().toInt() == id) return a;
  return nullptr;
}

CorvelNodeView* CMainFrame::ActiveView() const {
  CorvelNodeView* v = splitter_ ? splitter_->RightView() : nullptr;
  return v && !v->IsNullView() ? v : nullptr;
}

bool CMainFrame::RouteCommand(int id) {
  // An edit commits its text when it loses the focus: take the focus away and
  // give it back before the command sees the edit's value.
  if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    edit->clearFocus();
    edit->setFocus();
  }
  toolbarsDue_ = true;
  return CorvelCommandRoute({ActiveView(), GetCurrentNodeUi(), instrument_, const_cast<CMainFrame*>(this), application_})
      .Command(id);
}

CorvelCommandUpdate CMainFrame::RouteUpdate(int id) const {
  return CorvelCommandRoute({ActiveView(), GetCurrentNodeUi(), instrument_, const_cast<CMainFrame*>(this), application_})
      .Update(id);
}

void CMainFrame::ApplyUpdate(QAction* a) const { CorvelApplyCommandUpdate(a, RouteUpdate(a->data().toInt())); }

void CMainFrame::UpdateMenu(QMenu* menu) const {
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && !a->menu()) ApplyUpdate(a);
}

void CMainFrame::PrepareMenu(QMenu* menu) {
  if (!menu) return;
  UpdateMenu(menu);
  if (CorvelNodeView* v = ActiveView()) v->OnInitMenuPopup(menu);
  CorvelGivePrompts(menu);
}

void CMainFrame::UpdateToolBars() const {
  for (QToolBar* bar : toolbars_)
    for (QAction* a : bar->actions())
      if (!a->isSeparator() && a->data().isValid()) ApplyUpdate(a);
}

void CMainFrame::TickToolBars() {
  // Asking every button walks the whole route for each: most of an idle
  // program's ticks. What usually decides a state (input, a command, a
  // document change, another node) asks at the next tick; a state that
  // changes behind all of these still shows within a second. A meter that
  // moves hurries the tick but decides no button.
  const bool input = statusPace_ && statusPace_->RecentInput();
  toolbarsAskedMs_ += statusPace_ ? statusPace_->Interval() : kToolBarRestMs;
  if (!toolbarsDue_ && !input && toolbarsAskedMs_ < kToolBarRestMs) return;
  toolbarsDue_ = false;
  toolbarsAskedMs_ = 0;
  ++toolbarUpdates_;
  UpdateToolBars();
}

bool CMainFrame::OnCommand(int id) { return commands_.OnCommand(id); }
bool CMainFrame::OnUpdateCommand(CorvelCommandUpdate* u) {
  return commands_.OnUpdateCommand(u) || (paneRules_ && paneRules_->OnUpdateCommand(u));
}

bool CMainFrame::UpdateStatusBar() {
  if (!status_) return false;
  bool moved = false;
  if (isVisible() && !isMinimized() && status_->isVisible()) moved = status_->UpdateMeters(doc_ ? doc_->Hub() : nullptr);
  moved |= status_->UpdateIndicators([this](int id) { return RouteUpdate(id); });
  return moved;
}

void CMainFrame::SetListMode(int mode) {
  CorvelFrameNodeUi* current = GetCurrentNodeUi();
  if (!current) return;
  current->SetListMode(mode);
  if (CorvelNodeView* v = splitter_->RightView()) v->SetListViewMode(mode);
}

void CMainFrame::FitToView() {
  CorvelNodeView* view = splitter_->RightView();
  QSize want = view ? view->QueryViewSize() : QSize();
  if (want.width() <= 0 || want.height() <= 0) want = QSize(kDefaultViewWidth, kDefaultViewHeight);
  // The frame is as large as the browser, the bar, the view's wish and the
  // bars above and below (also while the right pane is empty); the user
  // does not resize it.
  const int leftWidth = CCorvelSplitter::kLeftWidth;
  if (QWidget* left = splitter_->LeftPane()) left->setFixedWidth(leftWidth);
  splitter_->setFixedSize(leftWidth + splitter_->handleWidth() + want.width(), want.height());
  splitter_->setSizes({leftWidth, want.width()});
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (layout()) layout()->activate();
  QSize outer = sizeHint().expandedTo(minimumSizeHint());
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    // Larger than the work area: the splitter gives up what the frame cannot have.
    const QSize work = screen->availableGeometry().size();
    if (outer.width() > work.width() || outer.height() > work.height()) {
      const QSize cut(std::max(0, outer.width() - work.width()), std::max(0, outer.height() - work.height()));
      splitter_->setFixedSize(splitter_->width() - cut.width(), splitter_->height() - cut.height());
      outer = outer.boundedTo(work);
    }
  }
  setFixedSize(outer);
  if (layout()) layout()->activate();
  splitter_->refresh();
  for (CorvelFrameSizeObserver* o : sizeObservers_) o->OnFrameSize(outer);
}

void CMainFrame::ShowNodeView(CorvelFrameNodeUi* ui, bool postRefresh) {
  if (!ui) return;
  if (CorvelNodeView* v = splitter_->RightView()) v->ReleaseNodeView();
  CorvelNodeView* view = splitter_->ReplaceView(ui->ViewClass(), doc_.get());
  shownUi_ = view ? ui : nullptr;
  FitToView();
  if (!view) return;
  view->BindNodeView(ui);
  view->InitialUpdate();
  if (postRefresh)
    QTimer::singleShot(0, this, [this] {
      if (CorvelNodeView* v = ActiveView()) v->setFocus();
    });
}

void CMainFrame::UpdateObjectMenus(CorvelFrameNodeUi* ui) {
  if (!ui) return;
  QMenuBar* bar = menuBar();
  constexpr int kStandardPopups = 5, kObjectMenusAt = 3;
  while (bar->actions().size() > kStandardPopups) {
    QAction* a = bar->actions().at(kObjectMenusAt);
    QMenu* m = a->menu();
    bar->removeAction(a);
    // A pick in this very menu may have led here (New Preset shows the new
    // preset): the menu goes once its pick has returned.
    if (m) {
      m->hide();
      m->deleteLater();
    }
  }
  const std::vector<QMenu*> popups = ui->CreateObjectMenus(this);
  for (size_t i = 0; i < popups.size(); ++i) {
    QAction* before = bar->actions().at(kObjectMenusAt + static_cast<int>(i));
    QMenu* m = popups[i];
    m->setParent(bar, m->windowFlags());
    bar->insertMenu(before, m);
    connect(m, &QMenu::aboutToShow, this, [this, m] { PrepareMenu(m); });
    for (QMenu* sub : m->findChildren<QMenu*>())
      connect(sub, &QMenu::aboutToShow, this, [this, sub] { PrepareMenu(sub); });
    // The items carry their command ids; a pick (also in a submenu) goes the command's route.
    connect(m, &QMenu::triggered, this, [this](QAction* a) {
      if (a && a->data().isValid()) RouteCommand(a->data().toInt());
    });
  }
  bar->update();
}

void CMainFrame::OnOpenFiles(const QStringList& arguments) {
  if (arguments.size() > 1)
    if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) app->OpenDocumentFile(arguments.at(1).toStdString());
}

void CMainFrame::SetModifierState(bool held) {
  if (held != modifierHeld_) {
    modifierHeld_ = held;
    // The indicator follows at once, not at the next tick.
    if (status_) status_->UpdateIndicators([this](int id) { return RouteUpdate(id); });
  }
  if (CorvelNodeView* v = splitter_->RightView()) v->ModifierStateChanged(held);
}

void CMainFrame::RefreshTitle() {
  const QString app = Q(CorvelApplicationName());
  setWindowTitle(doc_ ? Q(doc_->Title()) + QStringLiteral(" - ") + app : app);
}

void CMainFrame::OnUpdate(int, const CCorvelHint*) { toolbarsDue_ = true; }

void CMainFrame::CloseDocument() {
  if (!doc_) return;
  // The tick lets go of the hub's wake-up before the hub goes.
  if (statusPace_ && (statusPace_->Active() || statusPace_->Asleep())) {
    statusPace_->Stop();
    statusPace_->Start();
  }
  doc_->RemoveView(this);
  doc_.reset();
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  if (closeQuery_ && !closeQuery_()) {
    e->ignore();
    return;
  }
  SaveWindowState();
  if (statusPace_) statusPace_->Stop();
  delete keyboard_;
  keyboard_ = nullptr;
  CloseDocument();
  e->accept();
}

void CMainFrame::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Back in the frame, the memory pane measures again.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && doc_ && doc_->Hub()) doc_->Hub()->memoryChanged = true;
  if (e->type() != QEvent::ActivationChange || !isActiveWindow() || !progress_) return;
  // A finished progress window goes away once the user is back in the frame.
  QWidget* w = progress_->Window();
  if (w && w->isVisible() && progress_->AtUpperBound() && !progress_->IsKeptOpen()) w->hide();
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  const bool restored = !isMinimized() && !isMaximized();
  if (splitter_)
    for (int i = 0; i < splitter_->count(); ++i)
      if (auto* v = dynamic_cast<CorvelNodeView*>(splitter_->widget(i))) v->FrameSizeChanged(restored);
}

// --- history and navigation ------------------------------------------------------------

namespace {
// Kinds of the nodes the Go to commands look for.
constexpr int kKindMemoryPreset = 8;
constexpr int kKindVoiceProcessing = 10;
constexpr int kKindVoiceZones = 11;
constexpr int kKindLinks = 12;
}  // namespace

CorvelFrameNodeUi* CMainFrame::GetCurrentNodeUi() const {
  if (CorvelFrameNodeUi* ui = history_.Current()) return ui;
  return current_ ? current_ : instrument_;
}

void CMainFrame::ShowEntry(CorvelFrameNodeUi* ui, bool postRefresh) {
  UpdateObjectMenus(ui);
  RefreshTitle();
  if (treeSelector_) treeSelector_(ui);
  repaint();
  ShowNodeView(ui, postRefresh);
}

void CMainFrame::SelectNode(CorvelFrameNodeUi* ui, bool push, bool postRefresh) {
  if (!ui) return;
  toolbarsDue_ = true;
  navigating_ = true;
  if (push) history_.Record(ui);
  ShowEntry(ui, postRefresh);
  navigating_ = false;
}

void CMainFrame::ForgetNodeUi(CorvelFrameNodeUi* ui) {
  history_.Remove(ui);
  if (current_ == ui) current_ = nullptr;
  if (instrument_ == ui) instrument_ = nullptr;
  if (CorvelNodeView* v = splitter_ ? splitter_->RightView() : nullptr) v->ForgetNodeUi(ui);
  if (ui != shownUi_) return;
  // The view lets go at once; what is left shows once the change that
  // removed the node (an undo, a delete, a new bank) has ended.
  shownUi_ = nullptr;
  QTimer::singleShot(0, this, [this] {
    if (shownUi_ || !doc_) return;
    if (CorvelFrameNodeUi* next = GetCurrentNodeUi()) {
      navigating_ = true;
      ShowEntry(next, false);
      navigating_ = false;
    }
  });
}

void CMainFrame::ResetHistory() {
  history_.Reset();
  SelectNode(instrument_, true, false);
}

CorvelFrameNodeUi* CMainFrame::GoToTarget(int kind, bool* preset) const {
  *preset = false;
  CorvelFrameNodeUi* current = GetCurrentNodeUi();
  CorvelFrameNodeUi* p = current;
  while (p && p->NodeKind() != kKindMemoryPreset) p = p->OwnerUi();
  if (!p) return nullptr;
  *preset = true;
  return kind == 0 ? p : p->ChildUiOfKind(kind);
}

void CMainFrame::AddNavigationCommands() {
  const auto show = [this](CorvelFrameNodeUi* ui) {
    if (!ui) return;
    navigating_ = true;
    ShowEntry(ui, false);
    navigating_ = false;
  };
  commands_.Add({kCmdBack, [this, show] { show(history_.Back()); }, [this] { return history_.CanGoBack(); }, nullptr,
                 nullptr});
  commands_.Add({kCmdForward, [this, show] { show(history_.Forward()); }, [this] { return history_.CanGoForward(); },
                 nullptr, nullptr});
  const auto upTarget = [this]() -> CorvelFrameNodeUi* {
    CorvelFrameNodeUi* current = history_.Current();
    CorvelFrameNodeUi* owner = current ? current->OwnerUi() : nullptr;
    return owner && owner->ShownInTree() ? owner : nullptr;
  };
  commands_.Add({kCmdUp, [this, upTarget] { SelectNode(upTarget(), true, false); },
                 [upTarget] { return upTarget() != nullptr; }, nullptr, nullptr});
  const std::pair<int, int> goTo[] = {{kCmdGoToPresetGlobals, 0},
                                      {kCmdGoToVoiceZones, kKindVoiceZones},
                                      {kCmdGoToLinks, kKindLinks},
                                      {kCmdGoToVoiceProcessing, kKindVoiceProcessing}};
  for (const auto& [id, kind] : goTo) {
    commands_.Add({id,
                   [this, kind = kind] {
                     bool inPreset = false;
                     CorvelFrameNodeUi* target = GoToTarget(kind, &inPreset);
                     if (target && target != GetCurrentNodeUi()) SelectNode(target, true, true);
                   },
                   [this, kind = kind] {
                     // A child that is missing counts as a target other than the current node.
                     bool inPreset = false;
                     CorvelFrameNodeUi* target = GoToTarget(kind, &inPreset);
                     return inPreset && target != GetCurrentNodeUi();
                   },
                   nullptr, nullptr});
  }
}

bool CMainFrame::event(QEvent* e) {
  if (e->type() == UWM_SET_TOOLBAR_STATES || e->type() == UWM_RESTORE_PLACEMENT) {
    auto* m = dynamic_cast<CorvelMessageEvent*>(e);
    if (e->type() == UWM_RESTORE_PLACEMENT)
      ReadToolbarStates();
    else if (m)
      ApplyToolbarStates(static_cast<uint32_t>(m->wParam));
    return true;
  }
  if (e->type() == UWM_SELECT_NODE || e->type() == UWM_RESET_HISTORY) {
    auto* m = dynamic_cast<CorvelMessageEvent*>(e);
    if (!m) return QMainWindow::event(e);
    if (e->type() == UWM_RESET_HISTORY) {
      ResetHistory();
    } else if (!navigating_) {
      // A selection the browser makes while a view is being shown starts no
      // second navigation.
      SelectNode(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(m->wParam), true, false);
    }
    return true;
  }
  return QMainWindow::event(e);
}
