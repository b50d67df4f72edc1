#pragma once
// The skinned edit boxes: a restricted edit drawn over its skin, and the
// linked edit that types (and steps with the arrow keys) the value of a
// potentiometer, spinner or range control.
#include <QColor>
#include <QPoint>

#include "app/CRestrictedEdit.h"
#include "controls/CDibCache.h"
#include "controls/CDibControl.h"

class DibLinkedEditClient;

class CDibEdit : public CRestrictedEdit, public DibWindow {
 public:
  CDibEdit(int bitmapId, const QColor& textColour, QWidget* parent = nullptr);
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible | kControlTabStop);
  int DialogId() const { return id_; }
  // The typed text is final (Enter, or the focus leaves).
  virtual void Commit() = 0;
  // An equal text is not set again, so the caret and selection stay. A new
  // text shows from its first character (a sign before all), also where the
  // edit is narrower than the text.
  void SetWindowText(const QString& t) override;
  // The whole text selected, shown from its first character.
  void SelectAllFromStart();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  // Tab and Shift+Tab move on, Escape is swallowed; true when the key was one of those.
  bool NavigationKey(QKeyEvent* e);

 private:
  int id_ = 0;
};

class CDibLinkedEdit : public CDibEdit {
 public:
  CDibLinkedEdit(int bitmapId, const QColor& textColour, QWidget* parent = nullptr);
  void SetClient(DibLinkedEditClient* client) { client_ = client; }
  DibLinkedEditClient* Client() const { return client_; }
  void Commit() override;

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  DibLinkedEditClient* client_ = nullptr;
  bool stepping_ = false;
};

// Links the edit and the control both ways, as the owner does.
void LinkEdit(CDibLinkedEdit* edit, DibLinkedEditClient* control, int index = 0);
