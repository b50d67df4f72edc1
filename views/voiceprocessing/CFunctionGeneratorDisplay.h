#pragma once
// The step editor of a function generator: 64 step values drawn as bars up
// or down from a centre line, a row of flag boxes under them, optional grid
// lines at musical intervals, and in show-all mode a marker after the last
// step that the user drags to change the length. Values are painted with the
// mouse (Alt paints random values, Shift holds the previous step's level,
// Ctrl keeps to the step the drag is on); every change reaches the view as
// the kit's value notifications.
#include <QCursor>
#include <QPointer>
#include <QRect>
#include <vector>

#include "controls/CDibControl.h"
#include "controls/CDibToolTip.h"

class CFunctionGeneratorDisplay : public CDibValuedControl, public DibTipTool {
 public:
  static constexpr int kSkin = 4619;
  static constexpr int kSteps = 64;
  static constexpr int kFlagIndex = 64;
  static constexpr int kLastStepIndex = 128;
  static constexpr float kScale = 32.0f;
  static constexpr int kMargins = 17;

  explicit CFunctionGeneratorDisplay(QWidget* parent = nullptr);
  ~CFunctionGeneratorDisplay() override;
  bool Create(QWidget* parent, const QPoint& point, int id);

  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void OnLayout() override { RecalcLayout(); }

  void SetGridMode(int mode);
  int GridMode() const { return gridMode_; }
  const std::vector<float>& GridLines() const { return gridLines_; }
  // The nearest grid line when snapping is on; ties go to the lower line.
  float SnapToGrid(float v) const;
  void RecalcLayout();
  void RecalcBars();
  // Only one step's bar, from its column; false when the column lies outside.
  bool RecalcBar(int step);

  struct Hit {
    int step = -1;
    bool inBars = false;
    bool inFlags = false;
  };
  Hit HitTest(const QPoint& p) const;
  bool IsOnLengthMarker(int x) const;

  // The view's tooltip window (not owned); the display asks for its text itself.
  void SetToolTip(CDibToolTip* tip) { tooltip_ = tip; }
  // The tip text of the hovered step at a client point; empty when none is hovered.
  QString TipText(const QPoint& clientPoint) const;

  int HoveredStep = -1;
  bool SnapToGridOn = true;
  bool ShowAll = false;

  int LastStep() const;
  float StepValue(int step) const;
  bool StepFlag(int step) const;
  int ColumnCount() const { return ShowAll ? kSteps : LastStep() + 1; }
  float ColumnWidth() const { return columnWidth_; }
  int HalfHeight() const { return halfHeight_; }
  int CentreY() const { return centre_; }
  const QRect& Bar(int step) const { return bars_[static_cast<size_t>(step)]; }
  const QRect& FlagBox(int step) const { return flags_[static_cast<size_t>(step)]; }
  bool DraggingLength() const { return draggingLength_; }
  bool PaintingFlags() const { return paintingFlags_; }

  // The uniform random value of Alt-painting, -1..1.
  static float RandomValue();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void BuildGridLines();
  float PointValue(int y) const;
  void EndCapture();
  void UpdateCursor(int x);
  QString NeedTipText() override { return TipText(tipPoint_); }
  QWidget* TipAnchor() override { return this; }

  QPoint tipPoint_;
  DibToolInfo toolInfo_;

  std::vector<QRect> bars_, flags_;
  float columnWidth_ = 1.0f;
  int halfHeight_ = 0;
  int centre_ = 0;
  bool captured_ = false;
  bool draggingLength_ = false;
  bool paintingFlags_ = false;
  bool flagPaint_ = false;
  int gridMode_ = 0;
  std::vector<float> gridLines_;
  bool sizing_ = false;
  QPointer<CDibToolTip> tooltip_;
};
