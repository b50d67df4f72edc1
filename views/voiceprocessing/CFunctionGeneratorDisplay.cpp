/*
 * Keeps 129 values in the base control and draws and edits them through rectangles worked out
 * beforehand. Each mouse edit goes through SetValue, which stores the value, brings the geometry
 * up to date, repaints and, for user edits, notifies. Painting, hit testing and the length marker
 * read the same bars_ and flags_, so RecalcLayout has to run after the size or ShowAll changes;
 * setting ShowAll alone moves nothing. A press opens a gesture, moves edit inside it, and
 * EndCapture closes it.
 */
#include "views/voiceprocessing/CFunctionGeneratorDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "controls/CorvelSkins.h"

namespace {
const QColor kGridColour(32, 32, 32, 200);
const QColor kInactiveColour(224, 224, 224, 200);
const QColor kActiveColour(181, 255, 255, 230);
constexpr int kMarkerTolerance = 2;

// Rounds half away from zero.
int Round(float v) { return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f); }

// The skin: a dark well with a faint centre line and the flag row's groove.
QImage Skin() {
  QImage image(321, 121, QImage::Format_RGB32);
  image.fill(QColor(0x1c, 0x22, 0x29));
  QPainter p(&image);
  p.setPen(QColor(0x3a, 0x44, 0x50));
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  // The same arithmetic as in RecalcLayout: at 121 pixels high h is 52 and c is 54, so the printed
  // line lies under the bars' base row. The groove starts at row 112 and encloses the flag boxes,
  // rows 114 to 118.
  const int h = (image.height() - CFunctionGeneratorDisplay::kMargins) / 2, c = h + 2;
  p.setPen(QColor(0x30, 0x3a, 0x45));
  p.drawLine(1, c, image.width() - 2, c);
  p.fillRect(QRect(1, c + h + 6, image.width() - 2, 9), QColor(0x24, 0x2b, 0x33));
  return image;
}

// Called while the base constructor's arguments are evaluated, so the skin is registered before
// the base class receives its number.
int RegisteredSkin() {
  static const bool done = (CorvelRegisterSkin(CFunctionGeneratorDisplay::kSkin, Skin), true);
  (void)done;
  return CFunctionGeneratorDisplay::kSkin;
}

// The interval patterns of the grid modes, in display units.
const std::vector<int>& Pattern(int mode) {
  static const std::vector<int> kPatterns[] = {
      {}, {1}, {12}, {4, 3, 5}, {3, 4, 5}, {2, 2, 1, 2, 2, 2, 1}, {2, 1, 2, 2, 2, 2, 1}};
  return mode >= 0 && mode < 7 ? kPatterns[mode] : kPatterns[0];
}
}  // namespace

// Values 0 to 63 are the step levels, 64 to 127 their flags, and 128 is the zero-based last step,
// where 63 means that all steps are in use.
CFunctionGeneratorDisplay::CFunctionGeneratorDisplay(QWidget* parent)
    : CDibValuedControl(RegisteredSkin(), 0, 129, parent), bars_(kSteps), flags_(kSteps) {
  for (int i = 0; i < kSteps; ++i) {
    SetLimits(i, ControlValue::Float(-1.0f), ControlValue::Float(1.0f));
    SetDefault(i, ControlValue::Float(0.0f));
    StoreValue(i, ControlValue::Float(0.0f));
    SetLimits(kFlagIndex + i, ControlValue::Int(0), ControlValue::Int(1));
    SetDefault(kFlagIndex + i, ControlValue::Int(0));
    StoreValue(kFlagIndex + i, ControlValue::Int(0));
  }
  SetLimits(kLastStepIndex, ControlValue::Int(0), ControlValue::Int(kSteps - 1));
  SetDefault(kLastStepIndex, ControlValue::Int(kSteps - 1));
  StoreValue(kLastStepIndex, ControlValue::Int(kSteps - 1));
  // Alt-painting's random values differ from run to run.
  std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  // Moves must arrive without a button held too, since they drive the hover, the tooltip and the
  // resize cursor.
  setMouseTracking(true);
}

CFunctionGeneratorDisplay::~CFunctionGeneratorDisplay() {
  // The QPointer is null here if the tooltip was destroyed first.
  if (tooltip_) tooltip_->DelTool(this);
}

bool CFunctionGeneratorDisplay::Create(QWidget* parent, const QPoint& point, int id) {
  // Reached by the pointer only.
  const bool ok = CDibControl::Create(parent, point, id, kControlVisible);
  RecalcLayout();
  return ok;
}

float CFunctionGeneratorDisplay::RandomValue() {
  return static_cast<float>(std::rand() % 32768) * 2.0f * (1.0f / 32767.0f) - 1.0f;
}

int CFunctionGeneratorDisplay::LastStep() const {
  const ControlValue& v = Value(kLastStepIndex);
  // Always a valid index into bars_; a missing value counts as the full length.
  return v.HasKind() ? std::clamp(v.AsInt(), 0, kSteps - 1) : kSteps - 1;
}

float CFunctionGeneratorDisplay::StepValue(int step) const {
  const ControlValue& v = Value(step);
  return v.kind >= kCorvelValueFloat && v.kind <= kCorvelValueDouble ? v.AsFloat() : 0.0f;
}

bool CFunctionGeneratorDisplay::StepFlag(int step) const {
  const ControlValue& v = Value(kFlagIndex + step);
  return v.HasKind() && v.AsInt() != 0;
}

// --- layout -----------------------------------------------------------------------------------

void CFunctionGeneratorDisplay::RecalcLayout() {
  // One pixel column is held back for the marker after the last step. At 321 pixels wide in
  // show-all mode each column gets 320 / 64 = 5 pixels.
  const int w = width() - 1;
  columnWidth_ = static_cast<float>(w) / static_cast<float>(ColumnCount());
  halfHeight_ = (height() - kMargins) / 2;
  centre_ = halfHeight_ + 2;
  RecalcBars();
}

void CFunctionGeneratorDisplay::RecalcBars() {
  const int W = width();
  float x = 0.0f;
  for (int i = 0; i < kSteps; ++i) {
    QRect& bar = bars_[static_cast<size_t>(i)];
    QRect& box = flags_[static_cast<size_t>(i)];
    // Columns past the right edge get null rectangles, which hit testing and painting skip. The
    // first column after the visible ones can still start on the edge pixel; it has zero width
    // without being null, so painting tests the width as well.
    if (x >= static_cast<float>(W)) {
      bar = QRect();
      box = QRect();
      continue;
    }
    // Edges are rounded from the running sum, so neighbours share an edge and rounding does not
    // pile up: 60 columns over 320 pixels start at 0, 5, 11, 16.
    const int left = Round(x);
    x += columnWidth_;
    const int right = std::min(Round(x), W - 1);
    // Edges as the drawing uses them: right and bottom exclusive.
    bar.setCoords(left, 0, right - 1, 0);
    const int top = centre_ + halfHeight_ + 8;
    box.setCoords(left, top, right - 1, top + 5 - 1);
    RecalcBar(i);
  }
}

bool CFunctionGeneratorDisplay::RecalcBar(int step) {
  QRect& bar = bars_[static_cast<size_t>(step)];
  if (bar.isNull() && flags_[static_cast<size_t>(step)].isNull()) return false;
  const int left = bar.left(), right = bar.right() + 1;
  const float v = StepValue(step);
  // With halfHeight_ 52 and centre_ 54, a value of 0.5 fills rows 28 to 54, -0.5 fills rows 54 to
  // 80, and 0 just row 54. The extra 1 below the centre makes equal values up and down equally
  // tall.
  int top = centre_, bottom = centre_ - Round(static_cast<float>(halfHeight_) * v) + (v < 0 ? 1 : 0);
  if (bottom < top) std::swap(top, bottom);
  bottom = std::max(bottom, top + 1);
  bottom = std::max(bottom, centre_ + 1);
  bar.setCoords(left, top, right - 1, bottom - 1);
  return left < width();
}

// --- the grid ---------------------------------------------------------------------------------

void CFunctionGeneratorDisplay::SetGridMode(int mode) {
  if (mode == gridMode_) return;
  gridMode_ = mode;
  BuildGridLines();
  update();
}

void CFunctionGeneratorDisplay::BuildGridLines() {
  gridLines_.clear();
  const std::vector<int>& pattern = Pattern(gridMode_);
  if (pattern.empty()) return;
  // From -36 display units, a whole number of octaves below the range, so
  // that every pattern stays aligned to the octaves.
  double d = -1.0 - 4.0 * (1.0 / 32.0);
  // All steps are multiples of 1/32, which binary holds exactly, so the lines do not drift. Octave
  // mode gives -0.75, -0.375, 0, 0.375 and 0.75. The rising order is what SnapToGrid's binary
  // search relies on.
  for (size_t k = 0; d <= 1.0; k = (k + 1) % pattern.size()) {
    if (d >= -1.0) gridLines_.push_back(static_cast<float>(d));
    d += pattern[k] / 32.0;
  }
}

float CFunctionGeneratorDisplay::SnapToGrid(float v) const {
  if (!SnapToGridOn || gridLines_.empty()) return v;
  auto it = std::lower_bound(gridLines_.begin(), gridLines_.end(), v);
  // Values beyond the outer lines are pulled in to them: in octave mode 1.0 becomes 0.75.
  if (it == gridLines_.begin()) return gridLines_.front();
  if (it == gridLines_.end()) return gridLines_.back();
  const float upper = *it, lower = *(it - 1);
  return upper - v < v - lower ? upper : lower;
}

// --- hits ------------------------------------------------------------------------------------

CFunctionGeneratorDisplay::Hit CFunctionGeneratorDisplay::HitTest(const QPoint& p) const {
  Hit hit;
  for (int i = 0; i < kSteps; ++i) {
    const QRect& bar = bars_[static_cast<size_t>(i)];
    if (bar.isNull()) continue;
    // Accepts one pixel past the bar and stops at the first match, so a shared edge belongs to the
    // left column: with 5-pixel columns x = 5 is step 0.
    if (p.x() >= bar.left() && p.x() <= bar.right() + 1) {
      if (i < ColumnCount()) hit.step = i;
      break;
    }
  }
  if (hit.step < 0) return hit;
  hit.inBars = p.y() >= centre_ - halfHeight_ && p.y() <= centre_ + halfHeight_;
  const QRect& box = flags_[static_cast<size_t>(hit.step)];
  hit.inFlags = p.y() >= box.top() && p.y() <= box.bottom() + 1;
  return hit;
}

bool CFunctionGeneratorDisplay::IsOnLengthMarker(int x) const {
  if (!ShowAll) return false;
  const QRect& last = bars_[static_cast<size_t>(LastStep())];
  return !last.isNull() && std::abs(x - (last.right() + 1)) < kMarkerTolerance;
}

float CFunctionGeneratorDisplay::PointValue(int y) const {
  if (halfHeight_ <= 0) return 0.0f;
  // The inverse of RecalcBar: with the centre at 54, row 28 gives 26 / 52 = 0.5. The clamp lets a
  // drag run above or below the bars and hold the extreme value.
  return std::clamp(static_cast<float>(centre_ - y) / static_cast<float>(halfHeight_), -1.0f, 1.0f);
}

// --- values ------------------------------------------------------------------------------------

void CFunctionGeneratorDisplay::SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) {
  if (index < 0 || index >= Count()) return;
  // Only user edits are clamped; a value set by the program is stored as given. The mouse handlers
  // pass asGesture as false because the press and EndCapture already bracket the drag.
  ControlValue v = byUser ? Clamp(value, Minimum(index), Maximum(index)) : value;
  if (byUser && asGesture) Notify(kNotifyGestureBegin, kAnyValueIndex);
  StoreValue(index, v);
  if (index < kSteps) {
    if (RecalcBar(index)) {
      const QRect& bar = bars_[static_cast<size_t>(index)];
      // Covers the column from row 0 down, not just the new bar, so that what a taller old bar
      // covered is cleared.
      update(QRect(QPoint(bar.left(), 0), QPoint(bar.right(), centre_ + halfHeight_)));
    }
  } else if (index < kLastStepIndex) {
    update(flags_[static_cast<size_t>(index - kFlagIndex)]);
  } else {
    // With ShowAll off the last step decides the number of columns, so every column may move.
    RecalcLayout();
    update();
  }
  if (byUser) {
    // The view reads all the display's values: the message names no step.
    Notify(kNotifyValueChanged, kAnyValueIndex);
    if (asGesture) Notify(kNotifyGestureEnd, kAnyValueIndex);
  }
}

// --- the mouse -------------------------------------------------------------------------------

void CFunctionGeneratorDisplay::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  const Hit hit = HitTest(p);
  if (hit.step < 0 || (!hit.inBars && !hit.inFlags)) return;
  captured_ = true;
  // Near the marker this and draggingLength_ can both be true; flags are tested first at the press
  // and in each move, so they win.
  paintingFlags_ = hit.inFlags;
  draggingLength_ = IsOnLengthMarker(p.x());
  HoveredStep = hit.step;
  Notify(kNotifyGestureBegin, kAnyValueIndex);
  if (paintingFlags_) {
    // The first box decides: the inverse of its flag is painted into the boxes the drag enters, so
    // a stroke sets or clears throughout instead of toggling box by box.
    flagPaint_ = !StepFlag(hit.step);
    SetValue(kFlagIndex + hit.step, ControlValue::Int(flagPaint_ ? 1 : 0), true, false);
  } else if (!draggingLength_) {
    const float v = SnapToGrid(AltClick(e) ? RandomValue() : PointValue(p.y()));
    if (v != StepValue(hit.step)) SetValue(hit.step, ControlValue::Float(v), true, false);
  }
}

void CFunctionGeneratorDisplay::mouseMoveEvent(QMouseEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
  const QPoint p = e->position().toPoint();
  const Hit hit = HitTest(p);
  const int prev = HoveredStep;
  // Off the columns hit.step is -1 and the stroke pauses. When the pointer returns, prev is -1, so
  // the gap is not filled.
  if (!ctrl || HoveredStep == -1) HoveredStep = hit.step;
  const int hovered = HoveredStep;
  if (hovered != -1 && captured_) {
    if (paintingFlags_) {
      // Flags are painted only on entering another box; otherwise each small Alt move would draw a
      // new random flag.
      if (prev != hovered) {
        const bool f = alt ? RandomValue() > 0 : flagPaint_;
        if (prev != -1 && std::abs(prev - hovered) != 1)
          for (int m = std::min(prev, hovered); m <= std::max(prev, hovered); ++m)
            SetValue(kFlagIndex + m, ControlValue::Int(f ? 1 : 0), false, false);
        SetValue(kFlagIndex + hovered, ControlValue::Int(f ? 1 : 0), true, false);
      }
    } else if (draggingLength_) {
      SetValue(kLastStepIndex, ControlValue::Int(hit.step), true, false);
    } else {
      float f = alt ? RandomValue() : PointValue(p.y());
      if (prev != -1 && shift) f = StepValue(prev);
      if (prev != -1 && std::abs(prev - hovered) >= 2) {
        // A fast drag skips columns: they are filled on the line between the two.
        const float a = StepValue(prev);
        // From 0 at step 3 to 1 at step 7, steps 4, 5 and 6 get 0.25, 0.5 and 0.75 before
        // snapping. They are stored silently, and the closing call for the hovered step notifies
        // for the whole run.
        const int dir = prev < hovered ? 1 : -1;
        for (int m = prev; m != hovered; m += dir)
          SetValue(m, ControlValue::Float(SnapToGrid(a + (f - a) * static_cast<float>(m - prev) /
                                                             static_cast<float>(hovered - prev))),
                   false, false);
        SetValue(hovered, ControlValue::Float(SnapToGrid(f)), true, false);
      } else {
        const float snapped = SnapToGrid(f);
        if (snapped != StepValue(hovered)) SetValue(hovered, ControlValue::Float(snapped), true, false);
      }
    }
  } else if (hovered != -1) {
    // With no drag under way, a step counts as hovered over its filled bar or the flag row, not
    // over the empty well.
    const bool onBar = hit.inBars && bars_[static_cast<size_t>(hovered)].contains(p);
    if (!onBar && !hit.inFlags) HoveredStep = -1;
  }
  UpdateCursor(p.x());
  // Set before the tooltip calls, because NeedTipText builds its text from this point.
  tipPoint_ = p;
  if (tooltip_) {
    if (prev == -1 && HoveredStep != -1) {
      tooltip_->AddTool(this, &toolInfo_);
      tooltip_->TrackActivate(this, true);
    }
    if (HoveredStep == -1 && prev != -1) tooltip_->TrackActivate(this, false);
    if (HoveredStep != -1) tooltip_->Update();
  }
}

void CFunctionGeneratorDisplay::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) EndCapture();
}

void CFunctionGeneratorDisplay::EndCapture() {
  // Release, UngrabMouse and Hide may all follow one press; the guard sends a single gesture end.
  if (!captured_) return;
  captured_ = false;
  draggingLength_ = false;
  paintingFlags_ = false;
  Notify(kNotifyGestureEnd, kAnyValueIndex);
}

void CFunctionGeneratorDisplay::leaveEvent(QEvent*) {
  HoveredStep = -1;
  if (tooltip_) {
    tooltip_->TrackActivate(this, false);
    tooltip_->DelTool(this);
  }
}

bool CFunctionGeneratorDisplay::event(QEvent* e) {
  // Another window took the mouse: the gesture ends as at the release.
  if (e->type() == QEvent::UngrabMouse || e->type() == QEvent::Hide) EndCapture();
  return CDibValuedControl::event(e);
}

void CFunctionGeneratorDisplay::UpdateCursor(int x) {
  const bool sizing = IsOnLengthMarker(x);
  if (sizing == sizing_) return;
  sizing_ = sizing;
  setCursor(sizing ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

QString CFunctionGeneratorDisplay::TipText(const QPoint& clientPoint) const {
  if (HoveredStep < 0) return QString();
  QString text;
  if (clientPoint.y() < centre_ + halfHeight_ + 1)
    text = QString::asprintf("Step %d, %+0.1f", HoveredStep + 1, static_cast<double>(kScale * StepValue(HoveredStep)));
  else
    text = QString::asprintf("Step %d, %s", HoveredStep + 1, StepFlag(HoveredStep) ? "On" : "Off");
  return text.left(79);
}

// --- painting ----------------------------------------------------------------------------------

void CFunctionGeneratorDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawFrame(p, rect(), 0, 0, false);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(kGridColour, 1, Qt::DotLine));
  for (float g : gridLines_) {
    // The rounding matches RecalcBar, so a line at 0.5 falls on the top row of a bar at 0.5. Lines
    // are drawn first and the bars cover them.
    const int y = centre_ - Round(static_cast<float>(halfHeight_) * g) + (g < 0 ? 1 : 0);
    p.drawLine(0, y, width() - 1, y);
  }
  const int last = LastStep();
  for (int i = kSteps - 1; i >= 0; --i) {
    const QColor& colour = i <= last ? kActiveColour : kInactiveColour;
    const QRect& bar = bars_[static_cast<size_t>(i)];
    const QRect& box = flags_[static_cast<size_t>(i)];
    if (!bar.isNull() && bar.width() > 0) p.fillRect(bar, colour);
    if (box.isNull() || box.width() <= 0) continue;
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    // An outline reaches one pixel past the rectangle's width and height, hence the -1 to stay
    // inside the box.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (StepFlag(i) && box.width() > 4) p.drawRect(box.adjusted(2, 2, -3, -3));
  }
  if (ShowAll) {
    const QRect& bar = bars_[static_cast<size_t>(last)];
    const int x = bar.right() + 1;
    p.setPen(QPen(kInactiveColour, 1, Qt::DashLine));
    p.drawLine(x, 0, x, height() - 1);
  }
}
