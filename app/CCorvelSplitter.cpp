/*
 * Builds a two-pane client area whose bar ignores the mouse, and swaps the widgets in it. Index 0
 * is the left pane and index 1 the right, and the methods find their widgets by these positions,
 * so the order of inserting and deleting matters. The right pane falls back to a CNullView when a
 * requested view cannot be made.
 */
#include "app/CCorvelSplitter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>

namespace {
class BrowserPlaceholder : public QWidget {
 public:
  explicit BrowserPlaceholder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CCorvelTabView"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
  }
};
}  // namespace

CorvelFixedSplitterHandle::CorvelFixedSplitterHandle(Qt::Orientation o, QSplitter* parent) : QSplitterHandle(o, parent) {
  setCursor(Qt::ArrowCursor);
}
// The base class is not called, so no drag starts, and accepting the event keeps it from going on
// to the splitter.
void CorvelFixedSplitterHandle::mousePressEvent(QMouseEvent* e) { e->accept(); }
void CorvelFixedSplitterHandle::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void CorvelFixedSplitterHandle::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void CorvelFixedSplitterHandle::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

CNullView::CNullView(CCorvelDoc* doc, QWidget* parent) : CorvelNodeView(Class(), doc, parent) {
  setObjectName(QStringLiteral("CNullView"));
}

// Averages each channel with integer division: 255 and 240 give 247.
QColor CNullView::PaneColour(const QPalette& palette) {
  const QColor w = palette.color(QPalette::Base), b = palette.color(QPalette::Button);
  return QColor((w.red() + b.red()) / 2, (w.green() + b.green()) / 2, (w.blue() + b.blue()) / 2);
}

void CNullView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), PaneColour(palette()));
}

// The static record gives the class one fixed address, which ReplaceView compares to recognise a
// view's class.
const CorvelViewClass* CNullView::Class() {
  static const CorvelViewClass c{"CNullView",
                                 [](QWidget* parent, CCorvelDoc* doc) { return new CNullView(doc, parent); }};
  return &c;
}

CCorvelSplitter::CCorvelSplitter(CCorvelDoc* doc, QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setChildrenCollapsible(false);
  setOpaqueResize(false);
  auto* left = new BrowserPlaceholder(this);
  left->resize(kLeftWidth, kPaneHeight);
  addWidget(left);
  CorvelNodeView* right = CNullView::Class()->create(this, doc);
  right->resize(kRightWidth, kPaneHeight);
  addWidget(right);
  setStretchFactor(0, 0);
  setStretchFactor(1, 1);
  setSizes({kLeftWidth, kRightWidth});
}

CCorvelSplitter::~CCorvelSplitter() {
  // The view goes before the browser, which views may still be talking to.
  delete RightView();
}

QSplitterHandle* CCorvelSplitter::createHandle() { return new CorvelFixedSplitterHandle(orientation(), this); }

void CCorvelSplitter::SetLeftPane(QWidget* browser) {
  QWidget* old = widget(0);
  // The old widget moves to index 1 and the view to 2 until the old one is deleted, which brings
  // the view back to 1. Passing the current widget again deletes nothing.
  insertWidget(0, browser);
  const QList<int> s = sizes();
  if (old && old != browser) delete old;
  if (s.size() == 2) setSizes({kLeftWidth, s[1]});
}

CorvelNodeView* CCorvelSplitter::RightView() const {
  return count() > 1 ? dynamic_cast<CorvelNodeView*>(widget(1)) : nullptr;
}

CorvelNodeView* CCorvelSplitter::ReplaceView(const CorvelViewClass* viewClass, CCorvelDoc* doc) {
  CorvelNodeView* old = RightView();
  if (!viewClass || !old || (old->ViewClass() == viewClass && old->Document() == doc)) return old;
  setUpdatesEnabled(false);
  // The sizes are read before the deletion, since the splitter shares out the space again when a
  // pane goes.
  const QSize size = old->size();
  const int leftWidth = sizes().value(0, kLeftWidth);
  // Focus leaves while the old view is still whole, so its focus-out handling does not run on a
  // half-destroyed object.
  if (QWidget* f = QApplication::focusWidget(); f && (f == old || old->isAncestorOf(f))) f->clearFocus();
  // The old view must go before the new one is added, so that the new one lands at index 1, where
  // RightView looks.
  delete old;
  CorvelNodeView* view = viewClass->create ? viewClass->create(this, doc) : nullptr;
  // A view that cannot be made leaves the empty view in its place: the pane
  // keeps its side of the splitter, and the next node's view replaces it.
  CorvelNodeView* placed = view ? view : CNullView::Class()->create(this, doc);
  placed->resize(size);
  addWidget(placed);
  setSizes({leftWidth, size.width()});
  setUpdatesEnabled(true);
  update();
  return view;
}
