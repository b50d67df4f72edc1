#pragma once
// The effect parameter panel: a skinned, vertically scrolling list with one
// row per parameter of an effect. A continuous parameter gets a filled slider
// with a typed value and its units, an on/off or list parameter a drop-down
// combo, a trigger a momentary button. The owner fills the rows from the
// effect's descriptions and binds their controls; the panel passes their
// value notifications on to its own parent and knows nothing of effects.
#include <QFont>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "controls/CDibButton.h"
#include "controls/CDibCombo.h"
#include "controls/CDibEdit.h"
#include "controls/CDibScrollbar.h"
#include "controls/CDibSlider.h"
#include "controls/CDibTextDisplay.h"
#include "controls/CorvelSliders.h"

// The skin and the places of one panel's row controls (each view has one).
struct TvPanelLayout {
  int rowStripBitmap;  // three row backgrounds side by side: continuous, list, trigger
  int continuousNameBitmap;
  int unitsBitmap;
  int editBitmap;
  int sliderBitmap;  // the filled slider, 2 by 2 frames
  int listNameBitmap;
  int triggerNameBitmap;
  ComboSkin comboSkin;
  QPoint namePosition;
  QPoint sliderPosition;
  QPoint editPosition;
  QPoint unitsPosition;
  QPoint comboPosition;
  QPoint triggerPosition;
};

// The multisetup view's and the preset globals view's panels.
extern const TvPanelLayout kMultiTvLayout;
extern const TvPanelLayout kPresetTvLayout;
enum CorvelTvSkinId : int {
  kSkinMultiTvPanel = 4213,   // 187 x 213
  kSkinPresetTvPanel = 4476,  // 224 x 205
  kSkinTvTrigger = 4329,      // 3 by 3 frames of 121 x 12
};
// Puts the panels' skins drawn in code under their ids once per process,
// keeping any a view put there first.
void CorvelEnsureTvSkins();
// The panels' scroll bar.
inline constexpr int kTvScrollTrack = 4325;
inline constexpr int kTvScrollThumb = 4327;

struct TvContinuousParam {
  QString name, units, tip;
  float minimum = 0.0f, maximum = 1.0f, value = 0.0f, step = 0.01f;
  int logarithmic = 0;  // 1: the slider works logarithmically
};
struct TvListParam {
  QString name, tip;
  int value = 0;
  std::vector<int> values;
  std::vector<QString> texts;  // as many as values
};
struct TvTriggerParam {
  QString name, tip;
};

// The slider of a continuous row: linear, or logarithmic over 0..1 with the
// model value shown and typed as the parameter's own number.
class CCorvelTvSlider : public CorvelSliderMidi<CDibFilledSlider> {
 public:
  explicit CCorvelTvSlider(int bitmapId, QWidget* parent = nullptr);
  void SetLinear(bool linear);
  bool Linear() const { return linear_; }
  float LogOffset() const { return logOffset_; }
  float LogTop() const { return logTop_; }

  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
  // Two decimals (signed when the range reaches below 0), at most six characters.
  void FormatValue(const ControlValue& modelValue, QString& out) override;
  QString AllowedCharacters() override;
  // Every value shows in at most six characters, whatever the slider's own units.
  int GetTextLimit(CDibLinkedEdit*) override { return 6; }

 private:
  bool linear_ = true;
  float logOffset_ = 0.0f;
  float logTop_ = 0.0f;
};

// A trigger: a pulse of the value 1 from the press until the release or
// 100 ms, whichever comes first.
class CTvTriggerButton : public CDibButton {
 public:
  static constexpr int kPulseTimer = 7041776;
  static constexpr int kPulseMs = 100;
  explicit CTvTriggerButton(QWidget* parent = nullptr);
  bool Pulsing() const { return pulse_.isActive(); }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent*) override {}

 private:
  void EndPulse();
  QTimer pulse_;
  bool holding_ = false;
};

// One parameter's controls; those its kind does not use are null.
struct TvRow {
  std::unique_ptr<CDibTextDisplay> name;
  std::unique_ptr<CCorvelTvSlider> slider;
  std::unique_ptr<CDibLinkedEdit> edit;
  std::unique_ptr<CDibTextDisplay> units;
  std::unique_ptr<CCorvelCombo> combo;
  std::unique_ptr<CTvTriggerButton> trigger;
  QString tip;
  // Every window of the row.
  std::vector<QWidget*> Windows() const;
};

class CCorvelTvControl : public CDibControl {
 public:
  static constexpr int kScrollbarId = 101;
  static constexpr int kTipLimit = 79;
  CCorvelTvControl(int bitmapId, const TvPanelLayout& layout, int trackBitmapId = kTvScrollTrack,
                   int thumbBitmapId = kTvScrollThumb, QWidget* parent = nullptr);
  ~CCorvelTvControl() override;
  // Also makes the scroll bar at the panel's right edge.
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible | kControlTabStop);

  void AddContinuousRow(const TvContinuousParam& param);
  void AddListRow(const TvListParam& param);
  void AddTriggerRow(const TvTriggerParam& param);
  void ClearRows();

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const TvRow& Row(int i) const { return *rows_[i]; }
  // The row a control of the panel belongs to; -1 for none.
  int RowOf(const QWidget* control) const;
  int VisibleRows() const { return visibleRows_; }
  int FirstVisibleRow() const { return firstVisible_; }
  int HoveredRow() const { return hovered_; }
  CDibScrollbar& Scrollbar() { return scrollbar_; }
  // The row under y (client coordinates); -1 below the last row.
  int RowAt(int y) const;
  // The hover tip of the row under y: empty beyond the last row, at most kTipLimit characters.
  QString TipAt(int y);
  const QFont& PanelFont() const { return font_; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void focusInEvent(QFocusEvent* e) override { QWidget::focusInEvent(e); }
  void focusOutEvent(QFocusEvent* e) override { QWidget::focusOutEvent(e); }

 private:
  int RowHeight() const;
  void Append(std::unique_ptr<TvRow> row);
  void ResetScroll();
  void LayOut();
  void OnScroll();
  // A row control made at a position of the layout, in the panel's font.
  template <class Control>
  Control* Place(std::unique_ptr<Control>& slot, std::unique_ptr<Control> control, const QPoint& at,
                 uint32_t style = kControlVisible | kControlTabStop);
  CDibTextDisplay* MakeName(TvRow& row, int bitmapId, const QString& text);

  CDibScrollbar scrollbar_;
  TvPanelLayout layout_;
  DibImage* strip_ = nullptr;
  int visibleRows_ = 0;
  int firstVisible_ = 0;
  std::vector<std::unique_ptr<TvRow>> rows_;
  QFont font_;
  int hovered_ = -1;
};
