/*
 * Builds Qt mouse and key events on the stack and delivers them with sendEvent, so the widget has
 * handled each one before the call returns. Press, Move, Release and Drag all go through Mouse,
 * and TypeAndEnter goes through Key.
 */
#pragma once
// Simulated mouse and key input for the control tests.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

namespace input_rig {

inline void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton) {
  // The held buttons are those left after the event: none on a release, but still the left one on
  // a default move, so Move alone counts as dragging.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
  QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, p, mods);
}
inline void Move(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) { Mouse(w, QEvent::MouseMove, p, mods); }
inline void Release(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseButtonRelease, p); }
inline void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Press(w, from, mods);
  Move(w, to, mods);
  Release(w, to);
}
inline void Key(QWidget* w, QEvent::Type type, int key, const QString& text = QString()) {
  QKeyEvent e(type, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &e);
}
// Types text into an edit and presses Enter.
inline void TypeAndEnter(QWidget* edit, const QString& text) {
  // Key code 0 leaves the text to carry the character. "12" sends six events, Return's pair
  // included.
  for (QChar c : text) {
    Key(edit, QEvent::KeyPress, 0, QString(c));
    Key(edit, QEvent::KeyRelease, 0, QString(c));
  }
  Key(edit, QEvent::KeyPress, Qt::Key_Return);
  Key(edit, QEvent::KeyRelease, Qt::Key_Return);
}

}  // namespace input_rig
using namespace input_rig;
