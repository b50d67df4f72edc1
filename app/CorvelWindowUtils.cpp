/*
 * Holds widgets and helpers for the program's windows: a tabbed page container, a header that
 * draws its own sort mark, MIDI port boxes, and functions for numbers, names and icons. In the
 * container, AddPage and a resize go through LayoutTabs, which gives the pages one common area,
 * while a tab change goes through OnSelChange, which shows one page and tells it. The header's
 * sort and pressed columns are state that paintSection reads at each repaint.
 */
#include "app/CorvelWindowUtils.h"

#include <QStyleOptionTab>
#include <QStylePainter>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTabBar>
#include <algorithm>

#include "app/CCoolMenuManager.h"
#include "app/CRegistryKey.h"
#include "app/CorvelMessages.h"
#include "host/midi/VostraneMidiSystem.h"
#include "resources/CorvelResources.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
// QString stores UTF-16 already, so the cast changes only the type of the code unit. Passing the
// size keeps embedded nulls.
std::u16string U(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())); }

// Today's light button faces would hide a mark of edges alone: the inside is filled in the mid tone.
void FillTriangle(QPainter* painter, QPoint a, QPoint b, QPoint c) {
  // Fills without an outline, since the caller draws the edges over it. The painter is left with
  // neither pen nor brush, so a pen must be set before the next line.
  painter->setPen(Qt::NoPen);
  painter->setBrush(QApplication::palette().color(QPalette::Mid));
  const QPoint points[] = {a, b, c};
  painter->drawPolygon(points, 3);
  painter->setBrush(Qt::NoBrush);
}
}  // namespace

namespace {
// Tabs of one width when the view asks for it (fixed-width tabs), else as
// wide as their text.
class CorvelTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;
  // In pixels; zero or less keeps QTabBar's own width.
  int fixedWidth = 0;

 protected:
  QSize tabSizeHint(int index) const override {
    QSize s = QTabBar::tabSizeHint(index);
    if (fixedWidth > 0) s.setWidth(fixedWidth);
    return s;
  }
  // QTabBar squeezes tabs towards this minimum when room is short; returning the full hint keeps
  // them at their width.
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
  void paintEvent(QPaintEvent* e) override {
    if (!ownerDraw) {
      QTabBar::paintEvent(e);
      return;
    }
    // The style draws each tab's shape, the owner its image and text.
    QStylePainter p(this);
    for (int i = 0; i < count(); ++i) {
      QStyleOptionTab option;
      initStyleOption(&option, i);
      // Emptied so that nothing of them can show beneath what the owner draws.
      option.text.clear();
      option.icon = QIcon();
      p.drawControl(QStyle::CE_TabBarTabShape, option);
      // Saved around the call so that a pen, font or clip set for one tab does not reach the next.
      p.save();
      ownerDraw(p, i, tabRect(i), i == currentIndex());
      p.restore();
    }
  }

 public:
  // Gets the tab's index, its rectangle and whether it is current; while empty, the bar paints
  // itself as usual.
  std::function<void(QPainter&, int, const QRect&, bool)> ownerDraw;
};

bool BottomTabs(const QTabBar* tabs) {
  return tabs->shape() == QTabBar::RoundedSouth || tabs->shape() == QTabBar::TriangularSouth;
}
}  // namespace

void CTabView::SetTabPainter(std::function<void(QPainter&, int, const QRect&, bool)> draw) {
  // The constructor creates tabs_ as a CorvelTabBar, which is what makes this cast valid.
  static_cast<CorvelTabBar*>(tabs_)->ownerDraw = std::move(draw);
  tabs_->update();
}

void CTabView::SetTabWidth(int width) {
  static_cast<CorvelTabBar*>(tabs_)->fixedWidth = width;
  tabs_->updateGeometry();
  LayoutTabs();
}

CTabView::CTabView(QWidget* parent) : QWidget(parent), tabs_(new CorvelTabBar(this)) {
  tabs_->setDrawBase(true);
  tabs_->setExpanding(false);
  QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { OnSelChange(index); });
}

CTabView::~CTabView() {
  // Last to first, as they were stacked.
  while (!pages_.empty()) {
    // A deleted child leaves its parent's child list, so QWidget's destructor does not delete it a
    // second time.
    delete pages_.back();
    pages_.pop_back();
  }
}

// Takes over the page, which is deleted with the container. Only the first page starts shown and
// enabled. An image index outside images_ gives a tab with text alone, and a null page adds
// nothing.
QWidget* CTabView::AddPage(QWidget* page, const QString& title, int image) {
  if (!page) return nullptr;
  const bool first = pages_.empty();
  pages_.push_back(page);
  page->setParent(this);
  // The page is already in the list, so the names start at page1.
  page->setObjectName(QStringLiteral("page%1").arg(pages_.size()));
  if (!first) {
    page->setEnabled(false);
    page->hide();
  } else {
    page->show();
  }
  {
    const QSignalBlocker quiet(tabs_);  // the first tab becomes current without a change to report
    if (image >= 0 && image < static_cast<int>(images_.size()))
      tabs_->addTab(images_[static_cast<size_t>(image)], title);
    else
      tabs_->addTab(title);
  }
  LayoutTabs();
  return page;
}

QWidget* CTabView::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int CTabView::CurrentPage() const { return tabs_->currentIndex(); }

QRect CTabView::DisplayArea() const {
  // Inside a one-pixel border, beside the tabs (above them when they are at the bottom).
  const int tabs = tabs_->sizeHint().height();
  // With 200 by 150 pixels and tabs 24 high, the area is 198 by 125, starting at (1, 1) here and
  // at (1, 24) with the tabs on top. The lower bound of zero covers a container smaller than its
  // tabs.
  if (BottomTabs(tabs_)) return QRect(1, 1, std::max(0, width() - 2), std::max(0, height() - tabs - 1));
  return QRect(1, tabs, std::max(0, width() - 2), std::max(0, height() - tabs - 1));
}

void CTabView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::Dark));
  // drawRect reaches one pixel past the rectangle's right and bottom edges, so growing it only to
  // the left and top puts the border just outside the pages on all four sides: at x 0 and 199 for
  // a width of 200.
  p.drawRect(DisplayArea().adjusted(-1, -1, 0, 0));
}

void CTabView::LayoutTabs() {
  const int tabs = tabs_->sizeHint().height();
  tabs_->setGeometry(0, BottomTabs(tabs_) ? std::max(0, height() - tabs) : 0, width(), tabs);
  update();
  const QRect area = DisplayArea();
  // Hidden pages are sized too, so a tab change needs no new layout.
  for (QWidget* p : pages_) p->setGeometry(area);
}

// Tabs and pages share their indexes. With -1, when no tab is current, all pages are hidden and no
// message goes out.
void CTabView::OnSelChange(int index) {
  for (int i = 0; i < PageCount(); ++i) {
    QWidget* p = pages_[static_cast<size_t>(i)];
    p->setEnabled(i == index);
    p->setVisible(i == index);
  }
  // Sent after the loop, when the page is already enabled and the others are hidden.
  if (QWidget* p = Page(index)) CorvelSendMessage(p, UWM_TAB_PAGE_CHANGED, 0, 0);
}

void CTabView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutTabs();
}

CSortedHeaderCtrl::CSortedHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
}

QSize CSortedHeaderCtrl::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  // Leaves room for the sort mark between its margins. With a space 4 pixels wide the height is at
  // least 22, and the mark runs from 7 to 13.
  s.setHeight(std::max(s.height(), 5 * fontMetrics().horizontalAdvance(QLatin1Char(' ')) + 2));
  return s;
}

// Changes the mark only; no rows are sorted here. A column that matches no section, such as -1,
// shows no mark.
void CSortedHeaderCtrl::SetSort(int column, bool ascending) {
  sortColumn_ = column;
  ascending_ = ascending;
  viewport()->update();
}

// Insets the text by two space widths on either side and keeps six more free for the mark in the
// sorted column. With u = 4, a section from 0 to 99 has its text from 8 to 91, or to 67 when
// sorted. A narrow section can give a width of zero or less, which the caller must test.
QRect CSortedHeaderCtrl::TextRect(int logicalIndex, const QRect& section) const {
  const int u = fontMetrics().horizontalAdvance(QLatin1Char(' '));
  int right = section.right() - 2 * u;
  if (logicalIndex == sortColumn_) right -= 6 * u;
  return QRect(QPoint(section.left() + 2 * u, section.top()), QPoint(right, section.bottom()));
}

void CSortedHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  // Keeps the mark and the shifted content of a pressed column out of the neighbouring sections.
  painter->setClipRect(rect);
  const QPalette pal = palette();
  painter->fillRect(rect, pal.color(QPalette::Button));
  painter->setPen(pal.color(QPalette::Dark));
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  const int u = fontMetrics().horizontalAdvance(QLatin1Char(' '));
  QRect r = rect;
  // Only the text and the mark move while pressed; the background and edge lines stay on rect.
  if (logicalIndex == pressed_) r.translate(1, 2);
  const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
  const int format = model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole).toInt() : 0;
  int align = Qt::AlignVCenter | Qt::TextSingleLine;
  // Left is the fallback, also for a model that gives no alignment, which reads as 0.
  align |= (format & Qt::AlignHCenter) ? Qt::AlignHCenter : (format & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
  const QRect textRect = TextRect(logicalIndex, r);
  if (textRect.width() > 0) {
    painter->setPen(pal.color(QPalette::ButtonText));
    // No mnemonic processing: a column title is shown as it is.
    painter->drawText(textRect, align, fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
  }
  if (logicalIndex == sortColumn_) {
    // The mark lies in the space TextRect kept free: with u = 4 and R = 99, the ascending one
    // spans x 77 to 87 with its apex at 83.
    const int R = r.right();
    const int top = r.top() + 2 * u - 1;
    const int bottom = r.bottom() - 2 * u;
    const QPen lit(Qt::white), shade(pal.color(QPalette::Dark));
    if (ascending_) {
      const QPoint apex(R - 4 * u, top), left(R - 5 * u - 2, bottom), right(R - 3 * u, bottom);
      FillTriangle(painter, apex, left, right);
      painter->setPen(shade);
      painter->drawLine(apex, left);
      painter->setPen(lit);
      painter->drawLine(left, right);
      painter->drawLine(right, apex);
    } else {
      // Pointing down, the base is on top and takes the dark pen together with the left slope.
      const QPoint left(R - 5 * u - 1, top), right(R - 3 * u, top), apex(R - 4 * u - 1, bottom);
      FillTriangle(painter, apex, left, right);
      painter->setPen(shade);
      painter->drawLine(left, right);
      painter->drawLine(left, apex);
      painter->setPen(lit);
      painter->drawLine(right, apex);
    }
  }
  painter->restore();
}

void CSortedHeaderCtrl::mousePressEvent(QMouseEvent* e) {
  // Outside every section this is -1, which matches no column.
  pressed_ = logicalIndexAt(e->position().toPoint());
  QHeaderView::mousePressEvent(e);
  viewport()->update();
}

void CSortedHeaderCtrl::mouseReleaseEvent(QMouseEvent* e) {
  // Cleared before the base class runs, since that emits the click signals and a handler may
  // repaint the header.
  pressed_ = -1;
  QHeaderView::mouseReleaseEvent(e);
  viewport()->update();
}

// Clearing first leaves an empty box for a null system. Each item carries its port as a plain
// pointer that Port casts back. The pointers are not refreshed, so the box must be filled again
// when the ports change.
void CMidiInputComboBox::Fill(const CVostraneMidiSystem* system) {
  clear();
  if (!system) return;
  std::vector<CVostraneMidiInputWin*> ports;
  system->GetInputs(ports);
  for (CVostraneMidiInputWin* p : ports) addItem(Q(p->Name()), QVariant::fromValue(static_cast<void*>(p)));
}

// An index without an item yields an invalid variant, and so null.
CVostraneMidiInputWin* CMidiInputComboBox::Port(int index) const {
  return static_cast<CVostraneMidiInputWin*>(itemData(index).value<void*>());
}

void CMidiOutputComboBox::Fill(const CVostraneMidiSystem* system) {
  clear();
  if (!system) return;
  std::vector<CVostraneMidiOutputWin*> ports;
  system->GetOutputs(ports);
  for (CVostraneMidiOutputWin* p : ports) addItem(Q(p->Name()), QVariant::fromValue(static_cast<void*>(p)));
}

CVostraneMidiOutputWin* CMidiOutputComboBox::Port(int index) const {
  // The cast must name the same type that Fill stored, because a void pointer carries no type to
  // check.
  return static_cast<CVostraneMidiOutputWin*>(itemData(index).value<void*>());
}

bool CVersionInfo::Load() {
  block_ = QCoreApplication::applicationVersion();
  // An empty application version counts as not loaded.
  return !block_.isEmpty();
}

// Answers to FileVersion alone; another name, or a call before Load, gives an empty string.
QString CVersionInfo::GetString(const QString& name) const {
  return name == QLatin1String("FileVersion") ? block_ : QString();
}

void SetComboDroppedWidth(QComboBox* combo, int maximum) {
  if (!combo) return;
  const QFontMetrics fm(combo->font());
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
  // The added character width leaves some room after the longest text. Texts 180 wide and a widest
  // character of 20 ask for 200, which a maximum of 150 cuts to 150.
  combo->view()->setMinimumWidth(std::min(widest + fm.maxWidth(), maximum));
}

// applicationDirPath ends without a slash, so one is added and a file name can follow directly.
std::u16string GetModuleFolder() { return U(QCoreApplication::applicationDirPath() + QLatin1Char('/')); }

std::u16string FormatThousands(uint32_t number, const QLocale& locale) {
  // The number is unsigned throughout: values above 2^31 keep their digits.
  return U(locale.toString(static_cast<qulonglong>(number)));
}

// Mode 1 picks bytes, KB or MB by size and never GB; modes 2 to 5 force bytes, KB, MB and GB in
// that order. Other modes give an empty string.
std::u16string FormatByteSize(int64_t size, int mode, const QLocale& locale) {
  static const char16_t* const kUnits[] = {u" bytes", u" KB", u" MB", u" GB"};
  int unit;
  if (mode == 1)
    unit = size < 1024 ? 0 : size < 1048576 ? 1 : 2;
  else if (mode >= 2 && mode <= 5)
    unit = mode - 2;
  else
    return {};
  int64_t value = size;
  // Each step drops the remainder: 1536 shows as 1 KB in mode 1 and as 0 MB in mode 4.
  for (int i = 0; i < unit; ++i) value /= 1024;
  // Written in full even past 2^31 (a byte count of a large bank), where a
  // 32-bit value would wrap to a negative count.
  return U(locale.toString(static_cast<qlonglong>(value))) + kUnits[unit];
}

// Two lookups: the extension's key yields a class name, and the key of that class yields the
// type's name. If either cannot be opened or read, the result is empty.
std::u16string GetRegisteredTypeName(const std::u16string& extension) {
  if (extension.empty()) return {};
  CRegistryKey ext(CorvelRegistryRoot::kClassesRoot);
  ext.Open(extension);
  std::u16string className;
  if (!ext.IsOpen() || !ext.QueryString(u"", &className) || className.empty()) return {};
  CRegistryKey type(CorvelRegistryRoot::kClassesRoot);
  type.Open(className);
  std::u16string name;
  if (!type.IsOpen() || !type.QueryString(u"", &name)) return {};
  return name;
}

// Tries the name itself, then the unnumbered copy pattern, then the numbered one from 2 upwards
// until a path is free. Each attempt starts from the original name, so the patterns do not nest.
// Nothing is created here.
std::filesystem::path MakeCopyName(const std::filesystem::path& folder, const std::u16string& name) {
  std::filesystem::path path = folder / std::filesystem::path(name);
  // With an error code exists does not throw; a path that cannot be examined counts as free and
  // ends the loop.
  std::error_code ec;
  const QString first = Q(name);
  for (int counter = 1; std::filesystem::exists(path, ec); ++counter) {
    // In the numbered pattern the number goes in before the name, so a name that itself contains
    // %d keeps it.
    QString copy = counter == 1 ? Q(CorvelString(10009)).replace(QLatin1String("%s"), first)
                                : Q(CorvelString(10010)).replace(QLatin1String("%d"), QString::number(counter))
                                      .replace(QLatin1String("%s"), first);
    path = folder / std::filesystem::path(U(copy));
  }
  return path;
}

std::filesystem::path MakeCopyName(int folderStringId, const std::u16string& name) {
  // The text of the string resource serves as the folder's path.
  return MakeCopyName(std::filesystem::path(CorvelString(folderStringId)), name);
}

// The width counts UTF-16 code units, and longer text is returned uncut.
std::u16string PadRight(const std::u16string& text, size_t width) {
  std::u16string out = text;
  if (out.size() < width) out.append(width - out.size(), u' ');
  return out;
}

bool IsDescendantWindow(const QWidget* container, const QWidget* window) {
  if (!container || !window) return false;
  // Starting at the parent means a window is not its own descendant. The walk goes on through
  // top-level windows, so a dialog owned by a child of the container counts, unlike with
  // QWidget::isAncestorOf.
  for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget())
    if (w == container) return true;
  return false;
}

void DrawIconBlended(QPainter* painter, QPoint position, int size, bool highlighted, const QIcon& icon) {
  QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QColor tint = QApplication::palette().color(QPalette::Highlight);
  // A highlighted icon gets the weaker tint, a quarter against a half.
  tint.setAlphaF(highlighted ? 0.25f : 0.5f);
  QPainter p(&image);
  // SourceAtop keeps the image's own alpha, so the tint covers the icon's shape and transparent
  // pixels stay clear.
  p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  p.fillRect(image.rect(), tint);
  // Painting on the image has to end before it is drawn elsewhere.
  p.end();
  painter->drawImage(position, image);
}

void DrawIconDisabled(QPainter* painter, QPoint position, int size, const QIcon& icon) {
  DrawEmbossedImage(painter, icon.pixmap(size, size).toImage(), position);
}
