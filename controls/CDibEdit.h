#pragma once
// The skinned edit boxes: a restricted edit drawn over its skin, in a
// narrower font where its texts would not fit the box, and the linked edit
// that types (and steps with the arrow keys) the value of a potentiometer,
// spinner or range control.
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QStringList>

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
  // The most characters the user may type (0: no limit). A text the program
  // sets is shown whole however long it is; only typing stops at the limit.
  void LimitText(int n);
  // Texts the edit will be given, which its font makes room for beside the
  // one it holds (a linked control's range ends: one font at every value).
  void MakeRoomFor(const QStringList& texts);
  // The font the owner gave; the edit draws in it, or narrower where its
  // texts would not fit.
  const QFont& OwnerFont() const { return ownerFont_; }
  // The width the text has without scrolling.
  int TextRoom() const;

 protected:
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  // Tab and Shift+Tab move on, Escape is swallowed; true when the key was one of those.
  bool NavigationKey(QKeyEvent* e);

 private:
  // Draws in the owner's font, made narrower as far as the texts need.
  void FitFont();
  int id_ = 0;
  int limit_ = 0;
  QStringList roomFor_;
  QFont ownerFont_;
  bool fitting_ = false;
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
