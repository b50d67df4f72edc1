#pragma once
// A drag out of a browser view carried to a point of a window and dropped
// there, as the platform's drag loop does with the pointer: the widget under
// the point that takes drops (or the nearest of its parents that does) gets
// the enter, a move and the drop. For platforms without a drag loop of their
// own (offscreen); set for the scope of one object.
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <functional>

#include "browser/bridges/CCorvelUiBridge.h"

class PointerDrag {
 public:
  // before runs inside the drag, before the pointer moves.
  PointerDrag(QWidget* window, QPoint at, std::function<void()> before = {}) {
    CorvelSetDragLoop([this, window, at, before = std::move(before)](QDrag* drag, Qt::DropActions offered) {
      ++drags;
      if (before) before();
      return DropAt(window, at, drag->mimeData(), offered);
    });
  }
  ~PointerDrag() { CorvelSetDragLoop(nullptr); }
  PointerDrag(const PointerDrag&) = delete;
  PointerDrag& operator=(const PointerDrag&) = delete;

  static Qt::DropAction DropAt(QWidget* window, QPoint at, const QMimeData* data, Qt::DropActions offered) {
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    while (target && !target->acceptDrops()) target = target->parentWidget();
    if (!target) return Qt::IgnoreAction;
    const QPoint local = target->mapFrom(window, at);
    QDragEnterEvent enter(local, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(local, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(target, &leave);
      return Qt::IgnoreAction;
    }
    QDropEvent drop(QPointF(local), offered, data, Qt::NoButton, Qt::NoModifier);
    drop.setDropAction(move.dropAction());
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }

  int drags = 0;  // drags started while set
};
