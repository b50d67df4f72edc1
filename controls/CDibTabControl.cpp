/*
 * Keeps one selected tab, finds tabs by equal slices of the width, and draws the strip picture
 * that belongs to the selection. Mouse and arrow keys both end in Choose, which repaints and
 * notifies the parent, while SetSelected only schedules a repaint. Disabled tabs are passed over
 * by both routes.
 */
#include "controls/CDibTabControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "app/CMemDC.h"

CDibTabControl::CDibTabControl(int bitmapId, int tabCount, bool enableStates, QWidget* parent)
    : CDibControl(parent), count_(std::max(tabCount, 1)), enableStates_(enableStates) {
  SetBitmap(bitmapId, 0);
  SetGrid(count_, enableStates ? 2 : 1);
  if (enableStates) enabled_.assign(static_cast<size_t>(count_), 1u);
}

void CDibTabControl::SetSelected(int tab) {
  // Stored unchecked; paintEvent clamps its own copy for drawing.
  selected_ = tab;
  update();
}

void CDibTabControl::SetTabEnabled(int tab, bool enabled) {
  if (!enableStates_ || tab < 0 || tab >= count_) return;
  enabled_[static_cast<size_t>(tab)] = enabled ? 1u : 0u;
  update();
}

bool CDibTabControl::TabEnabled(int tab) const {
  if (!enableStates_ || tab < 0 || tab >= count_) return true;
  return enabled_[static_cast<size_t>(tab)] != 0;
}

QRect CDibTabControl::TabRect(int tab) const {
  // Whole pixels only: 100 wide with 3 tabs gives 33 each, and the last column belongs to no tab.
  const int w = width() / count_;
  return {tab * w, 0, w, height()};
}

int CDibTabControl::HitTest(const QPoint& p) const {
  for (int i = 0; i < count_; ++i)
    if (TabEnabled(i) && TabRect(i).contains(p)) return i;
  return -1;
}

void CDibTabControl::Choose(int tab) {
  selected_ = tab;
  // Painted at once, so the new tab already shows while the parent handles the command.
  repaint();
  SendControlCommand(this, DialogId(), kNotifyClicked);
}

void CDibTabControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibControl::mousePressEvent(e);
  e->accept();
  const int hit = HitTest(e->position().toPoint());
  if (hit < 0 || hit == selected_) return;
  // A value being typed is finished before the page changes: the edit loses the focus and gets it back.
  if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    edit->clearFocus();
    edit->setFocus(Qt::OtherFocusReason);
  }
  Choose(hit);
}

void CDibTabControl::keyPressEvent(QKeyEvent* e) {
  int direction = 0;
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: direction = -1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: direction = 1; break;
    default: return CDibControl::keyPressEvent(e);
  }
  e->accept();
  // Skips disabled tabs and stops at the ends without wrapping: from tab 1 with tab 2 disabled,
  // Right chooses tab 3.
  for (int i = selected_ + direction; i >= 0 && i < count_; i += direction)
    if (TabEnabled(i)) {
      Choose(i);
      return;
    }
}

void CDibTabControl::paintEvent(QPaintEvent*) {
  QPainter target(this);
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  const int row = std::clamp(selected_, 0, count_ - 1);
  DrawFrame(p, rect(), 0, row, true);
  if (enableStates_ && Image()) {
    const QSize f = GetFrameSize();
    for (int i = 0; i < count_; ++i) {
      if (TabEnabled(i) && isEnabled()) continue;
      const QRect dest = TabRect(i).adjusted(2, 2, -2, -2);
      // The disabled look is read from the same place one frame to the right, in the selected row.
      // With 200 by 20 frames and row 1, the spot at (2, 2) comes from (202, 22).
      Image()->Draw(p, dest, dest.translated(f.width(), row * f.height()), false);
    }
  }
  if (hasFocus()) DrawFocusRect(p, TabRect(row).adjusted(2, 2, -2, -2));
}
