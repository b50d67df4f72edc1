/*
 * Sets up the controls of the preset page and turns their values into text and back. The knobs,
 * wheel and sliders mostly fix a range, step and format, while the ramp and tempo knobs also
 * convert between the preset's units and their own position through Transform. The small buttons,
 * spinner and tabs paint themselves and handle their own presses. In the valued ones, a user's
 * change goes through SetValue as one gesture and StoreAndNotify, whose result decides the
 * repaint. A menu button and its display hold pointers to each other, so that a change in one
 * redraws the other.
 */
#include "views/presetglobals/CorvelPresetGlobalsControls.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/CRestrictedEdit.h"
#include "controls/CorvelSkins.h"

namespace {
// The view's palette: the kit's slate and blue, a light ink for the texts.
const QColor kEditInk(0xe8, 0xf0, 0xf6);
const QColor kFace(0x2f, 0x37, 0x41);
const QColor kFaceRim(0x1e, 0x23, 0x2a);
const QColor kAccent(0x5f, 0xb0, 0xe0);
const QColor kInk(0xd6, 0xdd, 0xe4);
const QColor kDim(0x8a, 0x95, 0xa2);

// The offset keeps the logarithm finite at zero seconds. The top is taken before the offset is
// subtracted, so the longest time is 163.67 - 0.07 = 163.6 seconds.
constexpr double kRampOffset = 0.07;
constexpr double kRampTop = 163.67;
// One step of the knob below the lowest real tempo, so that "Off" has a place of its own on the
// scale.
constexpr float kTempoOff = 19.0f;
constexpr float kTempoLowest = 20.0f;

QString OffText() { return QStringLiteral("Off"); }

// Leaves its own pen, brush and antialiasing set on the painter, so callers must choose theirs
// again before they draw on top.
void DrawFace(QPainter& p, const QRect& r, bool lit) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kFaceRim, 1));
  p.setBrush(lit ? kAccent.darker(150) : kFace);
  // The half-pixel inset centres the one-pixel rim on whole pixels and keeps it inside r.
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}
}  // namespace

QString FormatSignedTenths(const ControlValue& v) { return QString::asprintf("%+.1f", static_cast<double>(v.AsFloat())); }

// Dropping a decimal near the ends keeps the text at six characters or fewer: -99.99 gives
// "-99.99" and 100 gives "+100.0".
QString FormatCordAmount(const ControlValue& v) {
  const double a = v.AsDouble();
  return QString::asprintf(std::fabs(a) > 99.99 ? "%+.1f" : "%+.2f", a);
}

QString FormatWetDry(const ControlValue& v) { return QString::asprintf("%d%%", RoundHalfAway(v.AsDouble())); }

QString FormatControllerAmount(const ControlValue& v) {
  return v.AsInt() == -1 ? OffText() : QString::asprintf("%d", v.AsInt());
}

// Does not limit the number to the knob's range: "300" comes back as 300.
ControlValue ParseControllerAmount(const QString& text) {
  const QString t = text.trimmed();
  if (t.compare(OffText(), Qt::CaseInsensitive) == 0) return ControlValue::Int(-1);
  bool ok = false;
  // Text that is no number, empty text and a number too long for 64 bits all leave ok false and
  // count as 0.
  const long long n = t.toLongLong(&ok);
  // Beyond an int the kit's clamp could not see the sign: hold it at the int's edge.
  const long long held = std::clamp<long long>(ok ? n : 0, INT32_MIN, INT32_MAX);
  // Without the hold above, this cast would wrap: 5000000000 would become 705032704 instead of
  // 2147483647.
  return ControlValue::Int(static_cast<int32_t>(held));
}

double RampPositionOfSeconds(double seconds) {
  return std::log((std::max(seconds, 0.0) + kRampOffset) / kRampOffset) / std::log(kRampTop / kRampOffset);
}

// The exact inverse of RampPositionOfSeconds for times from 0 up; both must use the same two
// constants or a value would shift each time it is shown and stored.
double RampSecondsOfPosition(double position) {
  return kRampOffset * std::pow(kRampTop / kRampOffset, position) - kRampOffset;
}

// --- knobs, wheel and slider ---------------------------------------------------------

CCorvelPresetGlobalsVolumeWheel::CCorvelPresetGlobalsVolumeWheel(QWidget* parent)
    : CCorvelSkinnyWheel(kSkinPresetVolumeWheel, parent) {
  SetRange(ControlValue::Float(-96.0f), ControlValue::Float(10.0f));
  StoreValue(0, ControlValue::Float(0.0f));
  SetSensitivity(1.0f);
  SetPageStep(12);
}

void CCorvelPresetGlobalsVolumeWheel::FormatValue(const ControlValue& v, QString& out) {
  // A value without a kind leaves out as the caller passed it; the other FormatValue methods here
  // that test HasKind do the same.
  if (v.HasKind()) out = FormatSignedTenths(v);
}

CCorvelPresetGlobalsTransposeKnob::CCorvelPresetGlobalsTransposeKnob(QWidget* parent) : CCorvelBipolarKnob(parent) {
  SetRange(ControlValue::Int(-12), ControlValue::Int(12));
  StartAt(ControlValue::Int(0));
  SetSensitivity(1.0f);
  SetPageStep(2);
}

void CCorvelPresetGlobalsTransposeKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatSignedInt(v);
}

CCorvelPresetGlobalsLagKnob::CCorvelPresetGlobalsLagKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  SetRange(ControlValue::Float(0.0f), ControlValue::Float(10.0f));
  StoreValue(0, ControlValue::Float(0.0f));
  SetSensitivity(0.01f);
  SetPageStep(10);
}

CCorvelPresetGlobalsRampKnob::CCorvelPresetGlobalsRampKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  // The range is in positions along the curve, not seconds; Transform converts at the border with
  // the preset.
  SetRange(ControlValue::Float(0.0f), ControlValue::Float(1.0f));
  SetDefault(0, ControlValue::Float(0.5f));  // a position, not seconds
  StoreValue(0, ControlValue::Float(0.0f));
  SetSensitivity(0.01f);
  SetPageStep(10);
}

ControlValue CCorvelPresetGlobalsRampKnob::Transform(int, const ControlValue& value, bool toControl) {
  // A value without a kind has no number to convert, so it passes through unchanged.
  if (!value.HasKind()) return value;
  const double v = value.AsDouble();
  return ControlValue::Float(static_cast<float>(toControl ? RampPositionOfSeconds(v) : RampSecondsOfPosition(v)));
}

// Converts both ends of the range to seconds before formatting them; measured on the raw ends 0
// and 1, the limit could be too short for a time such as 163.6.
int CCorvelPresetGlobalsRampKnob::GetTextLimit(CDibLinkedEdit*) {
  QString low, high;
  FormatValue(Transform(0, Minimum(0), false), low);
  FormatValue(Transform(0, Maximum(0), false), high);
  return static_cast<int>(std::max(low.size(), high.size()));
}

CCorvelPresetGlobalsControllerKnob::CCorvelPresetGlobalsControllerKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  // -1 is the "Off" notch below the amounts 0 to 127, matching what ParseControllerAmount returns
  // for "Off".
  SetRange(ControlValue::Int(-1), ControlValue::Int(127));
  StoreValue(0, ControlValue::Int(-1));
  SetSensitivity(1.0f);
  SetPageStep(16);
}

void CCorvelPresetGlobalsControllerKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatControllerAmount(v);
}

CCorvelPresetGlobalsCordKnob::CCorvelPresetGlobalsCordKnob(QWidget* parent) : CCorvelSmallBipolarKnob(parent) {
  SetRange(ControlValue::Float(-100.0f), ControlValue::Float(100.0f));
  StartAt(ControlValue::Float(0.0f));
  SetSensitivity(1.0f);
  SetPageStep(10);
}

void CCorvelPresetGlobalsCordKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatCordAmount(v);
}

CCorvelPresetPostFxSendKnob::CCorvelPresetPostFxSendKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  SetRange(ControlValue::Int(0), ControlValue::Int(100));
  StoreValue(0, ControlValue::Int(0));
  SetSensitivity(1.0f);
  SetPageStep(10);
}

CCorvelPresetTempoKnob::CCorvelPresetTempoKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  SetRange(ControlValue::Float(kTempoOff), ControlValue::Float(240.0f));
  // The middle of the range: (19 + 240) / 2 = 129.5.
  SetDefault(0, ControlValue::Float(129.5f));
  // Goes through Transform because the preset's 0 lies outside the knob's range and has to become
  // 19.
  StoreValue(0, Transform(0, ControlValue::Float(0.0f), true));
  SetSensitivity(1.0f);
  SetPageStep(10);
}

// Towards the knob, 0 becomes 19 and other tempos stay as they are. Back towards the preset,
// anything below 20 becomes 0, so a knob resting at 19.5 still stores no tempo.
ControlValue CCorvelPresetTempoKnob::Transform(int, const ControlValue& value, bool toControl) {
  if (!value.HasKind()) return value;
  const float v = value.AsFloat();
  if (toControl) return ControlValue::Float(v == 0.0f ? kTempoOff : v);
  return ControlValue::Float(v < kTempoLowest ? 0.0f : v);
}

void CCorvelPresetTempoKnob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // The test against the lowest tempo covers both forms of "Off", the preset's 0 and the knob's
  // 19.
  out = v.AsFloat() < kTempoLowest ? OffText() : QString::asprintf("%0.2f", static_cast<double>(v.AsFloat()));
}

CCorvelPresetWetDrySlider::CCorvelPresetWetDrySlider(QWidget* parent)
    : CDibFilledSlider(kSkinPresetWetDrySlider, parent) {
  SetSensitivity(1.0f);
  SetPageStep(10);
}

// --- edits ---------------------------------------------------------------------------

namespace {
void CentreEdit(CDibEdit* e) { e->setAlignment(Qt::AlignCenter); }
}  // namespace

CCorvelPresetGlobalsEdit::CCorvelPresetGlobalsEdit(QWidget* parent)
    : CDibLinkedEdit(kSkinPresetGlobalsEdit, kEditInk, parent) {
  CentreEdit(this);
}
CCorvelPresetGlobalsCordEdit::CCorvelPresetGlobalsCordEdit(QWidget* parent)
    : CDibLinkedEdit(kSkinPresetCordEdit, kEditInk, parent) {
  CentreEdit(this);
}
CCorvelPresetGlobalsLabelEdit::CCorvelPresetGlobalsLabelEdit(QWidget* parent)
    : CDibEdit(kSkinPresetLabelEdit, kEditInk, parent) {
  CentreEdit(this);
}

// The base class finishes its own handling first; then the command goes out under this edit's
// dialog id, whether or not the text has changed.
void CCorvelPresetGlobalsLabelEdit::focusOutEvent(QFocusEvent* e) {
  CDibEdit::focusOutEvent(e);
  SendControlCommand(this, DialogId(), kNotifyKillFocus);
}

CCorvelPresetCordSourceDisplay::CCorvelPresetCordSourceDisplay(QWidget* parent)
    : CDibButtonTextDisplay(kSkinPresetCordSourceDisplay, kEditInk.rgba(), false, parent) {}

CCorvelPresetCordDestinationDisplay::CCorvelPresetCordDestinationDisplay(QWidget* parent)
    : CDibButtonTextDisplay(kSkinPresetCordDestinationDisplay, kEditInk.rgba(), false, parent) {}

CCorvelPresetGlobalsKeyCCWinEdit::CCorvelPresetGlobalsKeyCCWinEdit(QWidget* parent)
    : CDibLinkedEdit(kSkinPresetKeyCCWinEdit, kEditInk, parent) {
  CentreEdit(this);
}

// --- indicator -----------------------------------------------------------------------

PresetIndicator::PresetIndicator(int bitmapId, QWidget* parent) : QWidget(parent), image_(CorvelSkinBitmap(bitmapId)) {
  // Clicks fall through to the widget underneath, so a heading never takes them itself.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Takes its size from the skin, which holds two frames side by side: an image 200 pixels wide
// gives a widget 100 wide.
void PresetIndicator::Create(QWidget* parent, const QPoint& point) {
  setParent(parent);
  setGeometry(QRect(point, QSize(image_.width() / 2, image_.height())));
  show();
}

void PresetIndicator::SetShownState(int state) {
  if (state == frame_) return;
  frame_ = state;
  update();
}

void PresetIndicator::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  // The frame number picks the source column: at a width of 100, frame 1 copies the pixels from
  // 100 to 199. The state must therefore be 0 or 1.
  p.drawImage(QPoint(0, 0), image_, QRect(frame_ * width(), 0, width(), height()));
}

// --- stand-ins ------------------------------------------------------------------------

PresetToggleButton::PresetToggleButton(const QString& caption, QWidget* parent)
    : CDibValuedControl(0, 0, 1, parent), caption_(caption) {
  SetLimits(0, ControlValue::Bool(false), ControlValue::Bool(true));
  StoreValue(0, ControlValue::Bool(false));
  resize(26, 16);
}

void PresetToggleButton::SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) {
  if (StoreAndNotify(index, value, byUser, asGesture)) update();
}

void PresetToggleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kFaceRim);
  // A mixed value is drawn as unlit, whatever Value(0) holds.
  const bool on = !IsMixed() && Value(0).AsInt() != 0;
  DrawFace(p, rect(), on);
  // The lamp of the latch.
  p.setPen(Qt::NoPen);
  p.setBrush(on ? QColor(0x9f, 0xe0, 0x8a) : QColor(0x44, 0x4c, 0x56));
  p.drawEllipse(QRectF(width() / 2.0 - 3, height() / 2.0 - 3, 6, 6));
  if (hasFocus()) DrawFocusRect(p, rect().adjusted(1, 1, -1, -1));
}

void PresetToggleButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  setFocus();
  // A mixed value turns on at the first click, and flips normally from then on.
  SetValue(0, ControlValue::Bool(Value(0).AsInt() == 0 || IsMixed()), true, true);
}

void PresetToggleButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space) {
    SetValue(0, ControlValue::Bool(Value(0).AsInt() == 0 || IsMixed()), true, true);
    return;
  }
  CDibValuedControl::keyPressEvent(e);
}

PresetMenuButton::PresetMenuButton(QWidget* parent) : CDibValuedControl(0, 0, 1, parent) { resize(16, 16); }

// Replaces the list but keeps a value that is already set, even if no new entry matches it;
// CurrentText is then empty.
void PresetMenuButton::SetEntries(std::vector<Entry> entries) {
  entries_ = std::move(entries);
  if (!entries_.empty()) {
    // The limits come from the first and last entries, so the list must be in rising order of
    // value.
    SetLimits(0, ControlValue::Int(entries_.front().value), ControlValue::Int(entries_.back().value));
    if (!Value(0).HasKind()) StoreValue(0, ControlValue::Int(entries_.front().value));
  }
  Redraw();
}

// Looks the value up by number, not by place in the list. A mixed, unset or unlisted value gives
// an empty text.
QString PresetMenuButton::CurrentText() const {
  if (IsMixed() || !Value(0).HasKind()) return {};
  for (const Entry& e : entries_)
    if (e.value == Value(0).AsInt()) return e.text;
  return {};
}

void PresetMenuButton::SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) {
  if (StoreAndNotify(index, value, byUser, asGesture)) Redraw();
}

// The linked display reads CurrentText only when it paints, so it has to be repainted along with
// the button.
void PresetMenuButton::Redraw() {
  update();
  if (display_) display_->update();
}

void PresetMenuButton::OpenMenu() {
  QMenu menu(this);
  for (const Entry& e : entries_) {
    QAction* a = menu.addAction(e.text);
    // The check mark shows the current entry; a mixed value checks none.
    a->setCheckable(true);
    a->setChecked(!IsMixed() && Value(0).AsInt() == e.value);
    a->setData(e.value);
  }
  // Blocks until the menu closes and returns null when it is dismissed, in which case the value
  // stays untouched. The action carries the entry's value, so the entries need not be numbered
  // from 0.
  QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height())));
  if (chosen) SetValue(0, ControlValue::Int(chosen->data().toInt()), true, true);
}

void PresetMenuButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kFaceRim);
  DrawFace(p, rect(), false);
  // The drop arrow.
  const QPointF c = QRectF(rect()).center();
  QPolygonF arrow{{c.x() - 4, c.y() - 2}, {c.x() + 4, c.y() - 2}, {c.x(), c.y() + 3}};
  p.setPen(Qt::NoPen);
  p.setBrush(isEnabled() ? kInk : kDim);
  p.drawPolygon(arrow);
  if (hasFocus()) DrawFocusRect(p, rect().adjusted(1, 1, -1, -1));
}

void PresetMenuButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OpenMenu();
}

PresetChoiceDisplay::PresetChoiceDisplay(int bitmapId, QWidget* parent)
    : QWidget(parent), image_(CorvelSkinBitmap(bitmapId)) {}

// Links both ways: the display reads its text from the button, and the button repaints the
// display. The button may be null, which leaves the text empty and clicks without effect.
void PresetChoiceDisplay::Create(QWidget* parent, const QPoint& point, PresetMenuButton* button) {
  setParent(parent);
  button_ = button;
  if (button) button->LinkDisplay(this);
  // Without a skin image the display still gets a usable size of 120 by 16.
  setGeometry(QRect(point, image_.isNull() ? QSize(120, 16) : image_.size()));
  show();
}

void PresetChoiceDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!image_.isNull()) p.drawImage(0, 0, image_);
  p.setPen(kEditInk);
  p.drawText(rect().adjusted(5, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, button_ ? button_->CurrentText() : QString());
}

void PresetChoiceDisplay::mousePressEvent(QMouseEvent* e) {
  // The display is a widget of its own, so it checks the button's enabled state before opening the
  // menu for it.
  if (e->button() == Qt::LeftButton && button_ && button_->isEnabled()) button_->OpenMenu();
}

PresetKeySpinner::PresetKeySpinner(QWidget* parent) : CDibPotentiometer(0, 0, parent) {
  SetRange(ControlValue::Int(0), ControlValue::Int(127));
  SetSensitivity(1.0f);
  SetPageStep(12);
  resize(14, 18);
}

// Tries a plain key number first and a note name second, so "60" is key 60. A number outside 0 to
// 127 is returned as typed.
ControlValue PresetKeySpinner::ParseText(const QString& text) {
  bool number = false;
  const int n = text.trimmed().toInt(&number);
  if (number) return ControlValue::Int(n);
  const int key = ::ParseNoteName(text.trimmed());
  // Text that is neither a number nor a note name gives back the current value, so a typing slip
  // changes nothing.
  return key < 0 ? Value(0) : ControlValue::Int(key);
}

void PresetKeySpinner::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatNoteName(v.AsInt());
}

void PresetKeySpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kFaceRim);
  // The lower half takes the spare pixel of an odd height: 19 splits into 9 and 10.
  const QRect up(0, 0, width(), height() / 2), down(0, height() / 2, width(), height() - height() / 2);
  DrawFace(p, up, false);
  DrawFace(p, down, false);
  p.setPen(Qt::NoPen);
  p.setBrush(isEnabled() ? kInk : kDim);
  const QPointF a = QRectF(up).center(), b = QRectF(down).center();
  p.drawPolygon(QPolygonF{{a.x() - 3, a.y() + 2}, {a.x() + 3, a.y() + 2}, {a.x(), a.y() - 2}});
  p.drawPolygon(QPolygonF{{b.x() - 3, b.y() - 2}, {b.x() + 3, b.y() - 2}, {b.x(), b.y() + 2}});
}

// Each left press makes one step, up in the upper half and down in the lower. The class overrides
// the move and release handlers with empty ones, so a press does not go on into a drag.
void PresetKeySpinner::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  setFocus();
  const int n = e->position().y() < height() / 2.0 ? 1 : -1;
  SetValue(0, Step(0, n), true, true);
}

PresetPageTabs::PresetPageTabs(QString first, QString second, QWidget* parent)
    : QWidget(parent), captions_{std::move(first), std::move(second)} {}

void PresetPageTabs::Create(QWidget* parent, const QPoint& point, int id, QSize size) {
  setParent(parent);
  id_ = id;
  setGeometry(QRect(point, size));
  show();
}

// Sends no command, so code can switch the tab without setting off the handling of a click.
bool PresetPageTabs::SetValue(int value) {
  if (value == value_) return false;
  value_ = value;
  update();
  return true;
}

void PresetPageTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width() / 2;
  for (int i = 0; i < 2; ++i) {
    // The second tab takes the spare pixel of an odd width, so no strip is left unpainted.
    const QRect r(i * w, 0, i == 1 ? width() - w : w, height());
    DrawFace(p, r, i == value_);
    p.setPen(i == value_ ? Qt::white : kDim);
    p.drawText(r, Qt::AlignCenter, captions_[i]);
  }
}

void PresetPageTabs::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int tab = e->position().x() < width() / 2.0 ? 0 : 1;
  // The value is set before the command goes out, so a handler that asks Value() gets the new tab.
  // The command is sent even when the pressed tab was already selected.
  SetValue(tab);
  SendControlCommand(this, id_, kNotifyClicked);
}
