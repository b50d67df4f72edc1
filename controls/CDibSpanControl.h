#pragma once
// The base of the controls that carry several values, each typed in a linked
// edit box of its own and shown in the owner's tracking tip while dragged:
// the range controls and the envelope. It keeps the edits, the tip and its
// hide timer, and reads a pointer's place along the control's axis.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <vector>

#include "controls/CDibControl.h"
#include "controls/CDibEdit.h"
#include "controls/CDibPotentiometer.h"
#include "controls/CDibToolTip.h"

class CDibSpanControl : public CDibValuedControl, public DibLinkedEditClient, public ToolTipInterface, public DibTipTool {
 public:
  CDibSpanControl(int bitmapId, int valueCount, int hideTimerId, QWidget* parent = nullptr);
  ~CDibSpanControl() override;

  // A span control is reached by a click or through its edits, never by Tab.
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible);

  // The owner's tip window (not owned) and this control's record in it.
  void SetToolTip(CDibToolTip* tip) { tooltip_ = tip; }
  DibToolInfo& ToolInfo() { return toolInfo_; }
  CDibLinkedEdit* LinkedEdit(int index) const;
  bool Vertical() const { return vertical_; }
  bool Dragging() const { return captured_; }
  int HideTimerId() const { return hideTimerId_; }
  bool HideTimerRunning() const { return hideTimer_.isActive(); }

  // DibLinkedEditClient: an edit not attached to any index gets the defaults.
  void AttachEdit(CDibLinkedEdit* edit, int index) override;
  int GetTextLimit(CDibLinkedEdit*) override { return 3; }
  QString GetAllowedCharacters(CDibLinkedEdit* edit) override;
  void CommitText(CDibLinkedEdit* edit, const QString& text) override;
  void BeginEdit(CDibLinkedEdit* edit) override;
  void StepBy(CDibLinkedEdit* edit, int n, bool large) override;
  void EndEdit(CDibLinkedEdit* edit) override;
  void ResetToDefault(CDibLinkedEdit*) override {}
  using ValuedControl::ResetToDefault;

  virtual QString AllowedCharacters(int index);
  // Leading decimal digits as an int (0 when there are none).
  virtual ControlValue ParseText(int index, const QString& text);
  // "%d" of the value as an int.
  virtual void FormatValue(int index, const ControlValue& value, QString& out);

 protected:
  // The index of an attached edit, -1 when it is not one of this control's.
  int EditIndex(const CDibLinkedEdit* edit) const;
  // The edit's text becomes the value's (empty while mixed), set and
  // repainted only when it differs.
  void RefreshEdit(int index);
  void RefreshEdits();
  // The place of p along the axis: x, or the distance up from the bottom row.
  int AxisPosition(const QPoint& p) const;
  // The client length along the axis.
  int AxisLength() const;
  void SetVertical(bool v) { vertical_ = v; }

  // The tracking tip's part of a drag: on at the press, following each step,
  // hidden 500 ms after the release.
  void StartTip();
  void UpdateTip();
  void StartHideTimer();
  // A drag of the whole control: 100 and the tip at the press, 102 and the
  // tip's hide timer at the release.
  void BeginDrag();
  void EndDrag();
  bool captured_ = false;
  // The resize cursor along the axis over an edge, the default elsewhere.
  void SetEdgeCursor(bool overEdge);
  // "low - high" through FormatValue; nothing while mixed.
  void JoinEnds(int lowIndex, int highIndex, QString& out);

  void contextMenuEvent(QContextMenuEvent* e) override;
  void paintDisabledVeil(QPainter& p);

 private:
  void OnHideTimer();
  std::vector<QPointer<CDibLinkedEdit>> edits_;
  QPointer<CDibToolTip> tooltip_;
  DibToolInfo toolInfo_;
  QTimer hideTimer_;
  int hideTimerId_;
  bool vertical_ = false;
};

// Rounds a × b / c to the nearest integer, halves away from zero; 0 when c is 0.
int DibMulDiv(int a, int b, int c);
