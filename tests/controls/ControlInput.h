/*
 * Builds Qt input events by hand and delivers them with sendEvent, so the control's handler has
 * finished when a helper returns and a test can check the result on the next line. The mouse
 * helpers all go through Mouse and the key helpers through Key. Positions are in the widget's own
 * coordinates.
 */
#pragma once
// Simulated mouse, key and wheel input sent straight to a control, and the
// screenshot folder of the control tests.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace input {

// Every type but the release reports the left button as held, so Move acts as a drag.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, held, mods);
  QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, p, mods);
}
// Sends the double click event alone, without the press and release that come before it in real
// use.
inline void DoubleClick(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseButtonDblClick, p); }
inline void Move(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseMove, p); }
inline void Release(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseButtonRelease, p); }
inline void Click(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Press(w, p, mods);
  Mouse(w, QEvent::MouseButtonRelease, p, mods);
}

inline void Key(QWidget* w, QEvent::Type type, int key, bool autoRepeat = false, const QString& text = QString()) {
  QKeyEvent e(type, key, Qt::NoModifier, text, autoRepeat);
  QApplication::sendEvent(w, &e);
}
inline void Tap(QWidget* w, int key, const QString& text = QString()) {
  Key(w, QEvent::KeyPress, key, false, text);
  Key(w, QEvent::KeyRelease, key, false, text);
}
// The delta is the vertical wheel angle; one notch of a common mouse is 120.
inline void Wheel(QWidget* w, int delta) {
  QWheelEvent e(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// An unset or empty variable falls back to the temp folder. The folder is created if needed.
inline QString ShotPath(const char* name) {
  const QByteArray dir = qgetenv("TARROW_TEST_TMP");
  const QString folder = dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + QLatin1String(name);
}

}  // namespace input
