/*
 * Puts toolbar images on the frame's menu items while its menus are open and takes them off again
 * afterwards. LoadToolbar cuts image strips into images_ and fills commandMap_, through which
 * ConvertMenu gets from an action's stored command id to its icon. An event filter on the
 * application notices menus showing and hiding, but acts only while HookWindow has given it a
 * frame. A palette or style change of that frame rebuilds the icons, because the disabled ones
 * have palette colours painted in.
 */
#include "app/CCoolMenuManager.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace {
const char kCommandProperty[] = "corvelCommandId";
const QRgb kMaskColour = qRgb(192, 192, 192);

// Walks up the parent chain, so a submenu at any depth below the container counts, and so does the
// container itself.
bool Within(const QObject* o, const QWidget* container) {
  for (; o; o = o->parent())
    if (o == container) return true;
  return false;
}
}  // namespace

CSubclassWnd::CSubclassWnd() = default;
CSubclassWnd::~CSubclassWnd() { HookWindow(nullptr); }

// One object hooks one window at a time, so the filter leaves the previous window first. hooked_
// is a QPointer and turns null when its window is destroyed.
bool CSubclassWnd::HookWindow(QWidget* window) {
  if (hooked_) hooked_->removeEventFilter(this);
  hooked_ = window;
  // The filter installed last sees the events first, as the newest hook should.
  if (window) window->installEventFilter(this);
  return true;
}

bool CSubclassWnd::WindowProc(QEvent*) { return false; }

bool CSubclassWnd::eventFilter(QObject* watched, QEvent* e) {
  if (watched == hooked_) return WindowProc(e);
  return QObject::eventFilter(watched, e);
}

void SetCommandId(QAction* action, int id) {
  if (action) action->setProperty(kCommandProperty, id);
}

// A missing property converts to 0, and LoadToolbar never maps 0, so an action without a command
// finds no image.
int CommandId(const QAction* action) { return action ? action->property(kCommandProperty).toInt() : 0; }

CCoolMenuManager::CCoolMenuManager() {
  // The frame's menus are separate windows: their show and hide come through the application.
  if (qApp) qApp->installEventFilter(this);
}

CCoolMenuManager::~CCoolMenuManager() {
  if (qApp) qApp->removeEventFilter(this);
  for (const QPointer<QMenu>& m : converted_)
    if (m) ConvertMenu(m, false);
}

bool CCoolMenuManager::LoadToolbar(int id, const CorvelToolbarResource* resource) {
  if (!resource || resource->bitmap.isNull() || resource->imageWidth <= 0 || resource->imageHeight <= 0) return false;
  const QSize size(resource->imageWidth, resource->imageHeight);
  // The first toolbar fixes the image size for the later ones until Destroy clears it. Images of
  // 16 x 15 give buttons of 20 x 19.
  if (images_.empty() && imageSize_.isEmpty()) {
    imageSize_ = size;
    buttonSize_ = size + QSize(4, 4);
  } else if (size != imageSize_) {
    return false;
  }
  // The strip's grey is its transparent colour.
  QImage strip = resource->bitmap.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < strip.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < strip.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (kMaskColour & 0xFFFFFF)) line[x] = 0;
  }
  const int first = static_cast<int>(images_.size());
  const int count = strip.width() / size.width();
  for (int i = 0; i < count; ++i) {
    const QImage image = strip.copy(i * size.width(), 0, size.width(), size.height());
    QIcon icon(QPixmap::fromImage(image));
    icon.addPixmap(QPixmap::fromImage(EmbossedImage(image)), QIcon::Disabled);
    images_.push_back(icon);
  }
  // Separators have no image in the strip, so the index advances only on real commands: with 20
  // images already loaded, commands {7, 0, 9} map 7 to 20 and 9 to 21. A command already mapped
  // still uses up its position, which keeps the following ones aligned.
  int index = first;
  for (uint16_t command : resource->commands) {
    if (command == 0) continue;
    auto it = commandMap_.find(command);
    if ((it == commandMap_.end() || it->second < 0) && index < first + count) commandMap_[command] = index;
    ++index;
  }
  toolbars_.push_back(id);
  // Only the pointer is kept and Refresh reads through it, so the resource must outlive every
  // later refresh.
  resources_[id] = resource;
  return true;
}

void CCoolMenuManager::Destroy() {
  images_.clear();
  commandMap_.clear();
  imageSize_ = buttonSize_ = QSize();
  toolbars_.clear();
}

void CCoolMenuManager::Refresh() {
  // Both are copied first, since Destroy empties toolbars_ and LoadToolbar writes to both members.
  // The old order is kept because the earliest toolbar sets the size and wins a shared command.
  const std::vector<int> toolbars = toolbars_;
  const auto resources = resources_;
  Destroy();
  for (int id : toolbars) {
    auto it = resources.find(id);
    LoadToolbar(id, it == resources.end() ? nullptr : it->second);
  }
}

int CCoolMenuManager::ImageIndex(int command) const {
  auto it = commandMap_.find(command);
  return it == commandMap_.end() ? -1 : it->second;
}

QIcon CCoolMenuManager::Image(int index) const {
  return index >= 0 && index < static_cast<int>(images_.size()) ? images_[static_cast<size_t>(index)] : QIcon();
}

// A record in records_ marks an item as changed. Converting again skips recorded items, so the
// saved state is not overwritten with our own image, and undoing touches recorded items only.
void CCoolMenuManager::ConvertMenu(QMenu* menu, bool convert) {
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    auto record = std::find_if(records_.begin(), records_.end(), [a](const ItemRecord& r) { return r.action == a; });
    if (convert) {
      if (record != records_.end() || a->isSeparator() || a->menu()) continue;
      // An item with an icon of its own is someone else's to draw.
      if (!a->icon().isNull()) continue;
      const QIcon image = Image(ImageIndex(CommandId(a)));
      if (image.isNull()) continue;
      records_.push_back(ItemRecord{a, a->icon(), a->isIconVisibleInMenu()});
      a->setIcon(image);
      a->setIconVisibleInMenu(true);
    } else if (record != records_.end()) {
      a->setIcon(record->icon);
      a->setIconVisibleInMenu(record->iconVisible);
      records_.erase(record);
    }
  }
  if (convert) {
    if (std::find(converted_.begin(), converted_.end(), menu) == converted_.end()) converted_.push_back(menu);
  } else {
    converted_.erase(std::remove(converted_.begin(), converted_.end(), menu), converted_.end());
  }
}

// The left and top edges are corrected last, so a menu larger than the area keeps its top left
// corner visible. In an area from 0 to 1919, a menu 2000 wide first moves to -80, then to 0.
void CCoolMenuManager::KeepOnScreen(QMenu* menu) {
  const QScreen* screen = menu->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect g = menu->geometry();
  if (g.right() > area.right()) g.moveRight(area.right());
  if (g.bottom() > area.bottom()) g.moveBottom(area.bottom());
  if (g.left() < area.left()) g.moveLeft(area.left());
  if (g.top() < area.top()) g.moveTop(area.top());
  if (g.topLeft() != menu->pos()) menu->move(g.topLeft());
}

void CCoolMenuManager::OnInitMenuPopup(QMenu* menu) { ConvertMenu(menu, showButtons); }

void CCoolMenuManager::OnMenuClosed(QMenu*) {
  // The menu loop ends when the last of its pop-ups closes.
  for (const QPointer<QMenu>& m : converted_)
    if (m && m->isVisible()) return;
  // ConvertMenu takes the menu out of converted_ itself, so the loop looks at the front each time;
  // entries whose menu was destroyed are dropped here.
  while (!converted_.empty()) {
    QPointer<QMenu> m = converted_.front();
    if (m)
      ConvertMenu(m, false);
    else
      converted_.erase(converted_.begin());
  }
  records_.erase(std::remove_if(records_.begin(), records_.end(), [](const ItemRecord& r) { return !r.action; }),
                 records_.end());
}

bool CCoolMenuManager::WindowProc(QEvent* e) {
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) Refresh();
  return CSubclassWnd::WindowProc(e);
}

bool CCoolMenuManager::eventFilter(QObject* watched, QEvent* e) {
  if (watched == HookedWindow()) return WindowProc(e);
  if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && HookedWindow()) {
    // Pop-ups of the frame's menu bar and the context menus it owns.
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && Within(menu, HookedWindow())) {
      if (e->type() == QEvent::Show) {
        const QSize placed = menu->size();
        OnInitMenuPopup(menu);
        // The images widen the menu after it was placed to fit the screen:
        // it stays on the screen whole, its key column with it.
        if (menu->size() != placed) KeepOnScreen(menu);
      } else
        OnMenuClosed(menu);
    }
  }
  return false;
}

void FillDitheredRect(QPainter* painter, const QRect& rect) {
  const QPalette pal = QApplication::palette();
  QImage pattern(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      pattern.setPixel(x, y, ((x + y) & 1) ? pal.color(QPalette::Light).rgb() : pal.color(QPalette::Button).rgb());
  painter->fillRect(rect, QBrush(pattern));
}

QImage EmbossedImage(const QImage& image) {
  const QPalette pal = QApplication::palette();
  QImage out(image.size() + QSize(1, 1), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  // The shape: every visible pixel that is not near white.
  QImage shape(image.size(), QImage::Format_ARGB32);
  shape.fill(Qt::transparent);
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      const QRgb p = src.pixel(x, y);
      if (qAlpha(p) > 127 && qGray(p) < 192) shape.setPixel(x, y, 0xFF000000);
    }
  // SourceIn replaces the colour but keeps the shape's alpha, so transparent pixels stay
  // transparent.
  auto tinted = [&](const QColor& c) {
    QImage t = shape;
    QPainter tp(&t);
    tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tp.fillRect(t.rect(), c);
    return t;
  };
  QPainter p(&out);
  // The light copy goes first: where the two overlap the dark one covers it, and the extra row and
  // column of the result hold the shifted edge.
  p.drawImage(QPoint(1, 1), tinted(pal.color(QPalette::Light)));
  p.drawImage(QPoint(0, 0), tinted(pal.color(QPalette::Dark)));
  return out;
}

void DrawEmbossedImage(QPainter* painter, const QImage& image, QPoint position, bool) {
  painter->drawImage(position, EmbossedImage(image));
}
