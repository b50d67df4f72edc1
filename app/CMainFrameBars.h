#pragma once
// The bars the frame lists in its bars' menu and the Toolbars dialog, and the
// check of a stored frame position against the screen.
#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QToolBar>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;

// A toolbar that asks for no more width than its smallest form, so that the
// frame follows its view rather than its longest bar; a bar that does not fit
// shows the rest of its buttons behind its extension arrow.
class CorvelToolBar : public QToolBar {
 public:
  using QToolBar::QToolBar;
  QSize sizeHint() const override {
    return {minimumSizeHint().width(), QToolBar::sizeHint().height()};
  }
};

inline constexpr int kCorvelBarCount = 7;
inline constexpr int kCorvelPlacementBytes = 44;
inline constexpr uint32_t kCorvelDefaultToolbarStates = 0x1E0F;  // every bar shown, toolbars flat

// Position 0 the status bar, then the six toolbars.
QString CorvelBarName(int position);
uint32_t CorvelBarBit(int position);
// The stored normal position's top-left corner, ok when the record is whole
// and the corner lies in the work area widened by its width to the left and
// by a caption upwards.
QPoint CorvelRestorablePosition(const QByteArray& stored, const QRect& workArea, int captionHeight, bool* ok);

// Every change of a check sends the whole new set at once.
class CToolbarDialog : public QDialog {
 public:
  CToolbarDialog(uint32_t states, std::function<void(uint32_t)> changed, QWidget* owner);
  const std::vector<QCheckBox*>& Checks() const { return checks_; }
  QCheckBox* FlatCheck() const { return flat_; }
  uint32_t States() const { return states_; }

 private:
  void Rebuild();
  uint32_t states_;
  std::function<void(uint32_t)> changed_;
  std::vector<QCheckBox*> checks_;
  QCheckBox* flat_ = nullptr;
};

// In place of the modal run (tests): the script plays the user.
std::function<void(CToolbarDialog&)>& ToolbarDialogScript();
