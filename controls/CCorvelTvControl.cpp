/*
 * Builds a scrolling list of parameter rows, lays out their child controls and paints the row
 * backgrounds behind them. Adding a row creates its controls, stores the row, scrolls back to the
 * top and places everything again. Scrolling changes only firstVisible_, from which layout, hit
 * testing and painting all work out their positions, so these three must agree on the one-pixel
 * border and the row height. Value changes from the row controls are forwarded to the parent,
 * while commands end in the panel. Create has to run before rows are added, because it sets the
 * number of visible rows.
 */
#include "controls/CCorvelTvControl.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "app/CMemDC.h"
#include "controls/CorvelSkins.h"

namespace {
// The row texts' colour (ARGB).
constexpr QRgb kTvTextColour = 0xFF3D6C72;
}  // namespace

// Both tables fill TvPanelLayout by position, and the leading fields are all int, so two swapped
// ids still compile and merely show the wrong skin.
const TvPanelLayout kMultiTvLayout = {
    4214, 4224, 4225, 4226, 4227, 4228, 4228,
    {4229, 4230, 4231, kSkinListScrollTrack, kSkinListScrollThumb, kSkinListScrollStartArrow, kSkinListScrollEndArrow,
     0x000DEFE9, 0x00B5B694, 0x60C0C0C0, false},
    {4, 2}, {2, 14}, {112, 2}, {140, 2}, {2, 14}, {1, 13},
};

const TvPanelLayout kPresetTvLayout = {
    4493, 4501, 4503, 4502, 4494, 4504, 4228,
    {4498, 4499, 4500, kSkinListScrollTrack, kSkinListScrollThumb, kSkinListScrollStartArrow, kSkinListScrollEndArrow,
     0x000DEFE9, 0x00B5B694, 0x60C0C0C0, false},
    {4, 2}, {2, 14}, {149, 2}, {177, 2}, {2, 14}, {1, 13},
};

// --- slider -------------------------------------------------------------------------

CCorvelTvSlider::CCorvelTvSlider(int bitmapId, QWidget* parent) : CorvelSliderMidi<CDibFilledSlider>(bitmapId, parent) {
  StoreValue(0, Transform(0, Value(0), true));
}

// Call it with the parameter's own range already set: going logarithmic reads minimum and maximum
// from the slider and then replaces them with 0..1. A range of 0..10 gives an offset of 0.05 and a
// top of 10.05. The step becomes a hundredth of the travel, whatever was set before.
void CCorvelTvSlider::SetLinear(bool linear) {
  if (linear == linear_) return;
  if (!linear) {
    const float minimum = Minimum(0).AsFloat();
    logOffset_ = minimum > 0.05f ? minimum : 0.05f;
    logTop_ = logOffset_ + Maximum(0).AsFloat();
    SetRange(ControlValue::Float(0.0f), ControlValue::Float(1.0f));
    SetSensitivity(0.01f);
  }
  linear_ = linear;
  update();
}

// The two directions are inverses, and shifting by the offset keeps the logarithm defined at value
// 0. With offset 0.05 and top 10.05, the value 0 maps to position 0 and 10 to position 1, while
// position 0.5 gives 0.05 * sqrt(201) - 0.05, about 0.66.
ControlValue CCorvelTvSlider::Transform(int, const ControlValue& value, bool toControl) {
  if (linear_) return value;
  const double g = logOffset_, f = logTop_, e = value.AsFloat();
  if (toControl) return ControlValue::Float(static_cast<float>(std::log10((g + e) / g) / std::log10(f / g)));
  return ControlValue::Float(static_cast<float>(g * std::pow(f / g, e) - g));
}

void CCorvelTvSlider::FormatValue(const ControlValue& modelValue, QString& out) {
  const bool unsignedRange = Minimum(0).AsFloat() >= 0.0f;
  QString text = QString::asprintf(unsignedRange ? "%.2f" : "%+.2f", static_cast<double>(modelValue.AsFloat()));
  // Extra digits are cut, not rounded: 1234.56 shows as 1234.5. When the cut falls just behind the
  // point, as in 12345.67, the bare point goes too and 12345 is left.
  text.truncate(6);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  out = text;
}

QString CCorvelTvSlider::AllowedCharacters() {
  return Minimum(0).AsFloat() >= 0.0f ? QStringLiteral(".0123456789") : QStringLiteral("+-.0123456789");
}

// --- trigger ---------------------------------------------------------------------------

CTvTriggerButton::CTvTriggerButton(QWidget* parent) : CDibButton(kSkinTvTrigger, 0, 1, 1, 1, 3, parent) {
  pulse_.setSingleShot(true);
  pulse_.setInterval(kPulseMs);
  QObject::connect(&pulse_, &QTimer::timeout, this, [this] { EndPulse(); });
}

// Sends the click first, then raises the value to 1 and starts the timer. Setting holding_ is what
// lets the matching EndPulse through.
void CTvTriggerButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  SendControlCommand(this, DialogId(), kNotifyClicked);
  setFocus(Qt::MouseFocusReason);
  holding_ = true;
  SetValue(0, ControlValue::Int(1), true, false);
  pulse_.start();
  SetPressed(true);
}

void CTvTriggerButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) EndPulse();
}

// Released after 40 ms, the pulse ends there and the timer is stopped before it fires. Held for
// 300 ms, it ends at 100 ms and the later release finds nothing to do. A single-shot timer is
// already inactive when it reports its timeout, so holding_ must be tested as well.
void CTvTriggerButton::EndPulse() {
  // The release and the timer both end the pulse; only the first of them counts.
  if (!holding_ && !pulse_.isActive()) return;
  holding_ = false;
  SetValue(0, ControlValue::Int(0), false, false);
  SetPressed(false);
  pulse_.stop();
}

// --- rows --------------------------------------------------------------------------------

std::vector<QWidget*> TvRow::Windows() const {
  // The row keeps ownership; these pointers are good only until the row is destroyed, for instance
  // by ClearRows.
  std::vector<QWidget*> out;
  for (QWidget* w : std::initializer_list<QWidget*>{name.get(), slider.get(), edit.get(), units.get(), combo.get(),
                                                     trigger.get()})
    if (w) out.push_back(w);
  return out;
}

// --- panel ----------------------------------------------------------------------------------

CCorvelTvControl::CCorvelTvControl(int bitmapId, const TvPanelLayout& layout, int trackBitmapId, int thumbBitmapId,
                                   QWidget* parent)
    : CDibControl(parent),
      scrollbar_(trackBitmapId, thumbBitmapId, kSkinListScrollEndArrow, kSkinListScrollStartArrow, 0, 0),
      layout_(layout) {
  // Has to come before the bitmap is set and the strip acquired, since both look up skins by id.
  CorvelEnsureTvSkins();
  SetBitmap(bitmapId, 0);
  strip_ = CDibCache::Acquire(layout_.rowStripBitmap, 0);
  font_ = QFont(QStringLiteral("Tahoma"));
  font_.setPixelSize(11);
  font_.setWeight(QFont::Normal);
  // Without tracking, Qt sends move events only while a button is held, and hovered_ would not
  // follow the pointer.
  setMouseTracking(true);
}

CCorvelTvControl::~CCorvelTvControl() {
  if (strip_) CDibCache::Release(layout_.rowStripBitmap, 0);
  // The row controls are also Qt children of the panel. Destroying them here, before the QWidget
  // base goes, takes them off its child list, so they are not deleted twice.
  rows_.clear();
}

int CCorvelTvControl::RowHeight() const {
  // Never below 1, because Create and RowAt divide by it.
  return strip_ && !strip_->Bitmap().isNull() ? std::max(1, strip_->Size().height()) : 1;
}

bool CCorvelTvControl::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  CDibControl::Create(parent, point, id, style);
  scrollbar_.Create(this, QPoint(0, 0), kScrollbarId, kControlVisible | kControlTabStop);
  const QSize skin = GetFrameSize();
  const int barWidth = scrollbar_.GetFrameSize().width();
  scrollbar_.setGeometry(skin.width() - barWidth, 0, barWidth, skin.height());
  // Two pixels go to the border above and below, and a partial row is not counted: a skin 213 high
  // with rows of 30 shows 211 / 30 = 7.
  visibleRows_ = std::max(0, (skin.height() - 2) / RowHeight());
  ResetScroll();
  return true;
}

// Fills the slot before creating the control, so the row owns it from the start; the returned
// pointer is only borrowed. The id is -1 for all of them, which is why RowOf tells controls apart
// by address.
template <class Control>
Control* CCorvelTvControl::Place(std::unique_ptr<Control>& slot, std::unique_ptr<Control> control, const QPoint& at,
                                 uint32_t style) {
  slot = std::move(control);
  slot->Create(this, at, -1, style);
  slot->SetControlFont(font_, false);
  return slot.get();
}

CDibTextDisplay* CCorvelTvControl::MakeName(TvRow& row, int bitmapId, const QString& text) {
  auto* name = Place(row.name, std::make_unique<CDibTextDisplay>(bitmapId, kTvTextColour, false), layout_.namePosition);
  name->SetWindowText(text);
  return name;
}

void CCorvelTvControl::AddContinuousRow(const TvContinuousParam& param) {
  auto row = std::make_unique<TvRow>();
  MakeName(*row, layout_.continuousNameBitmap, param.name);
  auto* units = Place(row->units, std::make_unique<CDibTextDisplay>(layout_.unitsBitmap, kTvTextColour, false),
                      layout_.unitsPosition);
  units->SetWindowText(param.units);
  auto* slider = Place(row->slider, std::make_unique<CCorvelTvSlider>(layout_.sliderBitmap), layout_.sliderPosition);
  slider->SetRange(ControlValue::Float(param.minimum), ControlValue::Float(param.maximum));
  slider->SetSensitivity(param.step);
  slider->SetPageStep(10);
  // Only the value 1 selects logarithmic mode. The range must already be in the parameter's units
  // here, and in that mode the step set above is overridden.
  slider->SetLinear(param.logarithmic != 1);
  // After the mode, so that a logarithmic slider starts at the value's own place.
  slider->SetValue(0, slider->Transform(0, ControlValue::Float(param.value), true), false, false);
  const QColor text = QColor::fromRgb(qRed(kTvTextColour), qGreen(kTvTextColour), qBlue(kTvTextColour));
  row->edit = std::make_unique<CDibLinkedEdit>(layout_.editBitmap, text);
  row->edit->Create(this, layout_.editPosition, -1, kControlVisible | kControlTabStop);
  row->edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Six characters fill the narrow well: the panel's face, condensed.
  QFont editFont = font_;
  editFont.setFamilies({QStringLiteral("DejaVu Sans Condensed"), font_.family()});
  editFont.setStretch(QFont::SemiCondensed);
  editFont.setPixelSize(9);
  editFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  row->edit->setFont(editFont);
  row->edit->setTextMargins(0, 0, 0, 0);
  LinkEdit(row->edit.get(), slider, 0);
  // Asked after the mode is set, because the sign characters depend on the slider's current
  // minimum: a linear -1..1 allows + and -, a logarithmic 0..1 does not.
  row->edit->SetAllowedCharacters(slider->GetAllowedCharacters(row->edit.get()).toStdU16String().c_str());
  slider->Redraw();
  row->tip = param.tip;
  Append(std::move(row));
}

void CCorvelTvControl::AddListRow(const TvListParam& param) {
  auto row = std::make_unique<TvRow>();
  MakeName(*row, layout_.listNameBitmap, param.name);
  auto* combo = Place(row->combo, std::make_unique<CCorvelCombo>(layout_.comboSkin), layout_.comboPosition);
  // Surplus values or texts without a partner are ignored; if either list is empty, the combo gets
  // no items.
  const size_t n = std::min(param.values.size(), param.texts.size());
  for (size_t i = 0; i < n; ++i) {
    combo->AddItem(param.texts[i], ControlValue::Int(param.values[i]));
    if (i == 0) {
      // The first entry is the value (and shows) until the owner pushes one.
      combo->SetModelDefault(ControlValue::Int(param.values[0]));
      combo->SelectIndex(0, false);
    }
  }
  combo->SetModelDefault(ControlValue::Int(param.value));
  row->tip = param.tip;
  Append(std::move(row));
}

void CCorvelTvControl::AddTriggerRow(const TvTriggerParam& param) {
  auto row = std::make_unique<TvRow>();
  MakeName(*row, layout_.triggerNameBitmap, param.name);
  row->trigger = std::make_unique<CTvTriggerButton>();
  row->trigger->Create(this, layout_.triggerPosition, -1, kControlVisible | kControlTabStop);
  row->tip = param.tip;
  Append(std::move(row));
}

void CCorvelTvControl::Append(std::unique_ptr<TvRow> row) {
  rows_.push_back(std::move(row));
  ResetScroll();
  LayOut();
}

void CCorvelTvControl::ClearRows() {
  // An index into rows_, so it must not outlive them.
  hovered_ = -1;
  rows_.clear();
  scrollbar_.SetScrollInfo(0, 0, visibleRows_, 1);
  update();
}

int CCorvelTvControl::RowOf(const QWidget* control) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    for (QWidget* w : rows_[i]->Windows())
      if (w == control) return static_cast<int>(i);
  return -1;
}

void CCorvelTvControl::ResetScroll() {
  // The range ends where the last page is full: 10 rows with 7 visible scroll over 0..3, and fewer
  // rows than fit give 0..0.
  scrollbar_.SetScrollInfo(0, std::max(0, RowCount() - visibleRows_), visibleRows_, 1);
  scrollbar_.SetMixed(false);
  scrollbar_.SetValue(0, ControlValue::Int(0), false, false);
  firstVisible_ = 0;
}

void CCorvelTvControl::LayOut() {
  if (!strip_ || strip_->Bitmap().isNull()) return;
  const int h = RowHeight();
  // Matched by index with the windows array in the loop below, so both must keep the same order of
  // name, slider, edit, units, combo and trigger.
  const QPoint TvPanelLayout::*const positions[] = {&TvPanelLayout::namePosition,  &TvPanelLayout::sliderPosition,
                                                     &TvPanelLayout::editPosition,  &TvPanelLayout::unitsPosition,
                                                     &TvPanelLayout::comboPosition, &TvPanelLayout::triggerPosition};
  for (int i = 0; i < RowCount(); ++i) {
    const TvRow& row = *rows_[i];
    // Rows scrolled off the top get a negative origin and are hidden. With rows of 30 and
    // firstVisible_ at 2, row 3 starts at y = 31 and row 1 at -29.
    const QPoint origin(1, 1 + (i - firstVisible_) * h);
    const bool shown = i >= firstVisible_ && i < firstVisible_ + visibleRows_;
    QWidget* const windows[] = {row.name.get(),  row.slider.get(), row.edit.get(),
                                row.units.get(), row.combo.get(),  row.trigger.get()};
    for (int k = 0; k < 6; ++k) {
      if (!windows[k]) continue;
      windows[k]->move(origin + layout_.*positions[k]);
      windows[k]->setVisible(shown);
    }
  }
}

void CCorvelTvControl::OnScroll() {
  const int first = scrollbar_.Position();
  if (first == firstVisible_) return;
  firstVisible_ = first;
  // Moving many child windows one by one would repaint in between, so updates are held back until
  // all are in place; then the panel and every row control are repainted.
  setUpdatesEnabled(false);
  LayOut();
  setUpdatesEnabled(true);
  update();
  for (const auto& row : rows_)
    for (QWidget* w : row->Windows()) w->update();
}

int CCorvelTvControl::RowAt(int y) const {
  const int row = (y - 1) / RowHeight() + firstVisible_;
  // Division truncates toward zero, so y = 0 on the border could pass for the first visible row
  // without the y >= 1 test. With rows of 30 and firstVisible_ at 2, y = 65 gives 64 / 30 + 2 =
  // row 4.
  return y >= 1 && row < RowCount() ? row : -1;
}

QString CCorvelTvControl::TipAt(int y) {
  // Asking for a tip also moves the hovered row, just as a mouse move does.
  hovered_ = RowAt(y);
  return hovered_ < 0 ? QString() : rows_[hovered_]->tip.left(kTipLimit);
}

bool CCorvelTvControl::event(QEvent* e) {
  if (e->type() == UWM_CONTROL_VALUE_CHANGED) {
    // The row controls' changes go on to the owner, whose answer they get back.
    auto* m = static_cast<CorvelMessageEvent*>(e);
    m->result = CorvelSendMessage(parentWidget(), UWM_CONTROL_VALUE_CHANGED, m->wParam, m->lParam);
    return true;
  }
  if (e->type() == WM_COMMAND) {
    auto* m = static_cast<CorvelMessageEvent*>(e);
    // Only a value change of the scroll bar has an effect; any other command is answered with 0
    // and goes no further.
    if (CommandSender(m->lParam) == &scrollbar_ && CommandCode(m->wParam) == kNotifyValueChanged) OnScroll();
    m->result = 0;
    return true;
  }
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QString tip = TipAt(help->pos().y());
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return CDibControl::event(e);
}

void CCorvelTvControl::mouseMoveEvent(QMouseEvent* e) {
  hovered_ = RowAt(e->position().toPoint().y());
  CDibControl::mouseMoveEvent(e);
}

void CCorvelTvControl::showEvent(QShowEvent* e) {
  CDibControl::showEvent(e);
  for (const auto& row : rows_)
    for (QWidget* w : row->Windows()) w->update();
}

void CCorvelTvControl::paintEvent(QPaintEvent*) {
  QPainter target(this);
  // The scroll bar paints itself: the copy leaves its strip alone.
  const int barWidth = scrollbar_.GetFrameSize().width();
  target.setClipRect(QRect(0, 0, width() - barWidth, height()));
  // Declared after target and therefore destroyed before it, which matters because it is given
  // target's address.
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  DrawFrame(p, rect(), 0, 0, true);
  if (!strip_ || strip_->Bitmap().isNull()) return;
  const QSize strip = strip_->Size();
  const int w = strip.width() / 3, h = strip.height();
  const int last = std::min(RowCount(), firstVisible_ + visibleRows_);
  for (int i = firstVisible_; i < last; ++i) {
    const TvRow& row = *rows_[i];
    // A strip 600 wide has frames of 200, so a trigger row copies x from 400 up to 599. Only the
    // background is drawn here; the controls on top are separate widgets.
    const int frame = row.combo ? 1 : row.trigger ? 2 : 0;
    const QRect dest(1, 1 + (i - firstVisible_) * h, w, h);
    strip_->Draw(p, dest, QRect(frame * w, 0, w, h), false);
  }
}
