#pragma once
// The menu buttons: a skinned button that opens a popup menu below itself;
// the chosen item sets the button's value. The program's menu button builds
// its popup from its choices, checks the current one, lays long lists out in
// columns and steps through the choices with the arrow keys.
#include <QMenu>
#include <memory>

#include "controls/CDibButton.h"

// The command id of a choice's item, and the int value a chosen id stands for.
inline constexpr int kChoiceCommandBase = 0x8000;
int ChoiceCommandId(const ControlValue& v);
int ChoiceFromCommandId(int id);
// How many items one column of the popup holds for n choices.
int ChoiceItemsPerColumn(int n);
// The action property that marks the first item of a new column.
inline constexpr char kMenuColumnBreak[] = "corvelColumnBreak";

class CDibMenuButton : public CDibChoiceButton {
 public:
  CDibMenuButton(int bitmapId, int maskId, int focusInset, QWidget* parent = nullptr);

  // A new popup for one showing.
  virtual std::unique_ptr<QMenu> MakeMenu() = 0;
  // A command of the button's popup (or its Alt-click); true when handled.
  virtual bool OnMenuCommand(int id);
  // Shows the popup below the button; returns when it closes.
  void ShowMenu();

  void ActivateFromDisplay(Qt::KeyboardModifiers modifiers) override;
  // The owner's menu (not owned), shown instead of a made one; null makes one each time.
  void SetMenu(QMenu* menu) { menu_ = menu; }
  void SetSubMenuPosition(int position) { subMenu_ = position; }
  // The popup while it is shown, else null.
  QMenu* OpenMenu() const { return open_; }

 protected:
  // The popup is about to show: the program's main window updates its items' states.
  virtual void OnInitMenuPopup(QMenu* popup);
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  // The menu of a showing: the owner's or a made one (kept in made), then the sub-menu.
  QMenu* TakeMenu(std::unique_ptr<QMenu>& made);
  // Alt-click: the first item's command, without showing anything.
  void ChooseFirst();
  int subMenu_ = -1;
  QMenu* menu_ = nullptr;
  QMenu* open_ = nullptr;
};


class CCorvelMenuButton : public CDibMenuButton, public ChoiceOwner {
 public:
  explicit CCorvelMenuButton(QWidget* parent = nullptr);
  std::unique_ptr<QMenu> MakeMenu() override;
  void UpdateDisplay() override;
  bool OnMenuCommand(int id) override;

 protected:
  void OnInitMenuPopup(QMenu*) override {}
  void keyPressEvent(QKeyEvent* e) override;
};

class CCorvelDropdownMenuButton : public CCorvelMenuButton {
 public:
  using CCorvelMenuButton::CCorvelMenuButton;
};
