/*
 * Shows one borrowed tool's current text in a floating label while tracking is on, and answers
 * ordinary hover tips through Qt's own tooltip.
 */
#include "controls/CDibToolTip.h"

#include <QHelpEvent>
#include <QToolTip>

#include <QCursor>
#include <QWidget>

CDibToolTip::CDibToolTip(QWidget* owner) : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMargin(3);
  setStyleSheet(QStringLiteral("QLabel { background: #f4f6f8; color: #232a33; border: 1px solid #5a6675; }"));
  hide();
}

void CDibToolTip::AddTool(DibTipTool* tool, const DibToolInfo* info) {
  tool_ = tool;
  info_ = info;
}

// Tracking has to end before tool_ is cleared, since TrackActivate ignores a tool that is not the
// current one. The pointers are not owned, so a tool must remove itself before it is destroyed.
void CDibToolTip::DelTool(DibTipTool* tool) {
  if (tool != tool_) return;
  TrackActivate(tool, false);
  tool_ = nullptr;
  info_ = nullptr;
}

void CDibToolTip::TrackActivate(DibTipTool* tool, bool on) {
  if (tool != tool_ || !tool_) return;
  tracking_ = on;
  if (on)
    Update();
  else
    hide();
}

void CDibToolTip::Update() {
  if (!tool_ || !tracking_) return;
  setText(tool_->NeedTipText());
  // Place reads the label's width and height, so the new text must be measured first.
  adjustSize();
  Place();
  if (!isVisible()) show();
}

void CDibToolTip::Place() {
  QWidget* anchor = tool_->TipAnchor();
  if (!anchor) return;
  const bool centred = info_ && (info_->flags & TTF_CENTERTIP);
  // Above the control, centred on it, or above the pointer while it drags.
  const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
  const int x = centred ? top.x() : QCursor::pos().x();
  move(x - width() / 2, top.y() - height() - 2);
}

void CorvelShowHoverTip(QWidget* owner, const QHelpEvent* help, const QString& text) {
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), text, owner);
}
