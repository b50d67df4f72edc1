#pragma once
// A strip of tabs drawn from one skin: a picture of the whole strip for each
// selected tab (one row each), and with enable states a second column with
// the disabled look. The selection changes by mouse or arrow keys and goes
// to the parent as WM_COMMAND 104; setting it from code sends nothing.
#include <vector>

#include "controls/CDibControl.h"

class CDibTabControl : public CDibControl {
 public:
  CDibTabControl(int bitmapId, int tabCount, bool enableStates, QWidget* parent = nullptr);

  int TabCount() const { return count_; }
  int Selected() const { return selected_; }
  // From code: repaints, notifies nothing.
  void SetSelected(int tab);
  bool HasEnableStates() const { return enableStates_; }
  // Only with enable states; other tabs or strips count as enabled.
  void SetTabEnabled(int tab, bool enabled);
  bool TabEnabled(int tab) const;
  QRect TabRect(int tab) const;
  // The first enabled tab under p; -1 when none.
  int HitTest(const QPoint& p) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // The user's selection: repaint at once, then tell the parent.
  void Choose(int tab);

  int count_;
  int selected_ = 0;
  bool enableStates_;
  std::vector<unsigned> enabled_;
};
