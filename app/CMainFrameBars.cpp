// The main frame's bars: their buttons, which of them show and whether the
// toolbars are flat (one bit set kept in the settings store), the bars'
// context menu, the Toolbars dialog, and the frame's stored position.
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "app/CCoolMenuManager.h"
#include "app/CCorvelStatusBar.h"
#include "app/CMainFrame.h"
#include "app/CMainFrameBars.h"
#include "app/CRegistryKey.h"
#include "app/CorvelIcons.h"
#include "platform/CorvelAppKeys.h"

namespace {
std::u16string SettingsPath() { return CorvelAppRegistryPath() + kCorvelSettingsKey; }
std::u16string KeyboardPath() { return SettingsPath() + u"\\Floating Keyboard"; }

// The bars in the order the dialog and the context menu list them.
struct BarEntry {
  const char* name;
  uint32_t bit;
  int resource;  // 0: the status bar
};
constexpr BarEntry kBars[kCorvelBarCount] = {{"Status", 0x4, 0},           {"Standard", 0x2, 101},
                                             {"Sample Edit", 0x400, 290},  {"Sample Zoom", 0x200, 298},
                                             {"Sample Transport", 0x800, 294}, {"MIDI Mode", 0x8, 405},
                                             {"Sample View", 0x1000, 10007}};
constexpr uint32_t kFlatBit = 0x1;

// The placement record as the store keeps it: 44 bytes, each field 4 bytes
// in this machine's order.
struct StoredPlacement {
  int32_t length = kCorvelPlacementBytes;
  int32_t flags = 0;
  int32_t showCmd = 1;
  int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(StoredPlacement) == kCorvelPlacementBytes);
constexpr int32_t kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3, kShowMinNoActive = 7;

QToolBar* BarOf(const std::vector<QToolBar*>& bars, int resource) {
  for (QToolBar* b : bars)
    if (b->property("resource").toInt() == resource) return b;
  return nullptr;
}
}  // namespace

QString CorvelBarName(int position) {
  return position >= 0 && position < kCorvelBarCount ? QString::fromUtf8(kBars[position].name) : QString();
}
uint32_t CorvelBarBit(int position) { return position >= 0 && position < kCorvelBarCount ? kBars[position].bit : 0; }

QPoint CorvelRestorablePosition(const QByteArray& stored, const QRect& workArea, int captionHeight, bool* ok) {
  *ok = false;
  StoredPlacement p;
  if (stored.size() != kCorvelPlacementBytes) return {};
  std::memcpy(&p, stored.constData(), sizeof p);
  if (p.length != kCorvelPlacementBytes) return {};
  // Widened to the left by the work area's width and up by a caption, so a
  // frame dragged partly off the left or top edge comes back where it was.
  const int left = workArea.left(), right = workArea.left() + workArea.width();
  const int wideLeft = 2 * left - right, wideTop = workArea.top() - captionHeight;
  const int bottom = workArea.top() + workArea.height();
  if (p.left < wideLeft || p.left >= right || p.top < wideTop || p.top >= bottom) return {};
  *ok = true;
  return {p.left, p.top};
}

void CMainFrame::FillToolBars() {
  for (QToolBar* bar : toolbars_) {
    const CorvelToolbarResource* resource = CorvelToolbarResourceOf(bar->property("resource").toInt());
    if (!resource) continue;
    bar->setIconSize(kCorvelToolbarImageSize);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const int id : resource->commands) {
      if (id == 0) {
        bar->addSeparator();
        continue;
      }
      QAction* menuAction = FindCommandAction(id);
      QString text = menuAction ? menuAction->text() : CorvelToolbarTip(id);
      text.remove(QLatin1Char('&'));
      QAction* a = MakeAction(id, text, bar);
      a->setIcon(CorvelToolbarIcon(id));
      a->setToolTip(CorvelToolbarTip(id));
      bar->addAction(a);
    }
  }
  // One row per band: each bar is the last of its row and takes the row's width.
  for (const int first : {405, 10007, 294, 298, 290})
    if (QToolBar* bar = BarOf(toolbars_, first)) insertToolBarBreak(bar);
  status_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(status_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowBarsMenu(status_->mapToGlobal(at)); });
}

void CMainFrame::ApplyToolbarStates(uint32_t states) {
  toolbarStates_ = states;
  for (const BarEntry& e : kBars) {
    QWidget* bar = e.resource == 0 ? static_cast<QWidget*>(status_) : BarOf(toolbars_, e.resource);
    if (bar) bar->setVisible((states & e.bit) != 0);
  }
  const bool flat = (states & kFlatBit) != 0;
  for (QToolBar* bar : toolbars_) {
    bar->setProperty("flat", flat);
    for (QToolButton* b : bar->findChildren<QToolButton*>()) b->setAutoRaise(flat);
    bar->update();
  }
  FitToView();
}

void CMainFrame::ReadToolbarStates() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsPath());
  if (!key.IsOpen()) return;
  ApplyToolbarStates(key.ReadDWORD(u"Toolbar States", toolbarStates_));
}

void CMainFrame::RestoreWindowPosition() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsPath());
  QByteArray stored(kCorvelPlacementBytes + 4, '\0');
  size_t size = static_cast<size_t>(stored.size());
  if (!key.IsOpen() || !key.ReadBinary(u"Window Placement", stored.data(), &size)) return;
  stored.resize(static_cast<qsizetype>(size));
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  bool ok = false;
  const QPoint at = CorvelRestorablePosition(stored, screen->availableGeometry(),
                                             style()->pixelMetric(QStyle::PM_TitleBarHeight), &ok);
  if (ok) move(at);
}

void CMainFrame::SaveWindowState() {
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(SettingsPath());
    if (key.IsOpen()) {
      key.WriteDWORD(u"Toolbar States", toolbarStates_);
      StoredPlacement p;
      const bool normal = !isMinimized() && !isMaximized();
      // The normal position is the window's client area; the record keeps
      // the frame's corner, as move() takes it.
      const QPoint border = geometry().topLeft() - frameGeometry().topLeft();
      const QRect r = normal ? frameGeometry() : QRect(normalGeometry().topLeft() - border, normalGeometry().size());
      // A frame closed while minimized comes back as a normal window.
      p.showCmd = isMaximized() ? kShowMaximized : kShowNormal;
      static_assert(kShowMinimized != kShowNormal && kShowMinNoActive != kShowNormal);
      p.left = r.left();
      p.top = r.top();
      p.right = r.left() + r.width();
      p.bottom = r.top() + r.height();
      key.WriteBinary(u"Window Placement", &p, sizeof p);
    }
  }
  CRegistryKey keyboard(CorvelRegistryRoot::kCurrentUser);
  keyboard.OpenForWrite(KeyboardPath());
  if (keyboard.IsOpen()) keyboard.WriteDWORD(u"Show", keyboard_ && keyboard_->isVisible() ? 1 : 0);
}

void CMainFrame::RestoreBarsAndPlacement() {
  ReadToolbarStates();
  RestoreWindowPosition();
  CRegistryKey keyboard(CorvelRegistryRoot::kCurrentUser);
  keyboard.Open(KeyboardPath());
  if (keyboard.IsOpen() && keyboard.ReadDWORD(u"Show", 0) != 0)
    QTimer::singleShot(0, this, [this] { RouteCommand(kCmdKeyboard); });
}

void CMainFrame::OnToggleBar(int id) {
  ApplyToolbarStates(toolbarStates_ ^ CorvelBarBit(id - kCmdToggleBarFirst));
}

QMenu* CMainFrame::CreateBarsMenu() {
  auto* menu = new QMenu(this);
  for (int pos = 0; pos < kCorvelBarCount; ++pos) {
    QAction* a = menu->addAction(CorvelBarName(pos));
    a->setData(kCmdToggleBarFirst + pos);
    a->setCheckable(true);
    a->setChecked((toolbarStates_ & kBars[pos].bit) != 0);
    connect(a, &QAction::triggered, this, [this, pos] { OnToggleBar(kCmdToggleBarFirst + pos); });
  }
  menu->addSeparator();
  menu->addAction(MakeAction(kCmdToolbars, QStringLiteral("&Toolbars..."), menu));
  return menu;
}

QMenu* CMainFrame::createPopupMenu() { return CreateBarsMenu(); }

void CMainFrame::ShowBarsMenu(const QPoint& globalAt) {
  QMenu* menu = CreateBarsMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalAt);
}

// --- the Toolbars dialog ----------------------------------------------------------------

CToolbarDialog::CToolbarDialog(uint32_t states, std::function<void(uint32_t)> changed, QWidget* owner)
    : QDialog(owner), states_(states), changed_(std::move(changed)) {
  setWindowTitle(QStringLiteral("Toolbars"));
  auto* layout = new QVBoxLayout(this);
  for (int pos = 0; pos < kCorvelBarCount; ++pos) {
    auto* box = new QCheckBox(CorvelBarName(pos), this);
    box->setChecked((states & kBars[pos].bit) != 0);
    checks_.push_back(box);
    layout->addWidget(box);
  }
  flat_ = new QCheckBox(QStringLiteral("&Flat Toolbars"), this);
  flat_->setChecked((states & kFlatBit) != 0);
  layout->addWidget(flat_);
  auto* done = new QPushButton(QStringLiteral("&Done"), this);
  done->setDefault(true);
  layout->addWidget(done);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  for (QCheckBox* box : checks_) connect(box, &QCheckBox::toggled, this, [this] { Rebuild(); });
  connect(flat_, &QCheckBox::toggled, this, [this] { Rebuild(); });
}

void CToolbarDialog::Rebuild() {
  // The whole set is built anew from the checks; other bits stay as they were.
  uint32_t s = states_ & ~kFlatBit;
  for (int pos = 0; pos < kCorvelBarCount; ++pos) s = checks_[static_cast<size_t>(pos)]->isChecked() ? s | kBars[pos].bit : s & ~kBars[pos].bit;
  if (flat_->isChecked()) s |= kFlatBit;
  states_ = s;
  if (changed_) changed_(s);
}

void CMainFrame::OnToolbars() {
  CToolbarDialog dialog(toolbarStates_, [this](uint32_t s) { ApplyToolbarStates(s); }, this);
  if (ToolbarDialogScript())
    ToolbarDialogScript()(dialog);
  else
    dialog.exec();
  SaveWindowState();
}

std::function<void(CToolbarDialog&)>& ToolbarDialogScript() {
  static std::function<void(CToolbarDialog&)> script;
  return script;
}
