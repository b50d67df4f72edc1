// The marker band of the time ruler: icons, visibility and note filtering,
// beat-label thinning, dragging, Ctrl+click selection and the tooltip.
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cstdio>

#include "samples/CorvelMarkers.h"
#include "views/sampleeditor/CWaveformDisplay.h"
#include "views/sampleeditor/WaveformRulerTip.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"

namespace {
constexpr int kTipTextLimit = 80;

struct MarkerIconIds {
  int normal, selected;
};
// By marker type 0 .. 5.
constexpr MarkerIconIds kMarkerIconIds[kMarkerTypeCount] = {
    {kIconMarkerBarBeat, kIconMarkerBarBeat},
    {kIconMarkerBeat, kIconMarkerBeat},
    {kIconMarkerLoopStart, kIconMarkerLoopStartSelected},
    {kIconMarkerLoopEnd, kIconMarkerLoopEndSelected},
    {kIconMarkerNoteOnset, kIconMarkerNoteOnset},
    {kIconMarkerDefault, kIconMarkerDefault},
};

bool IsBeat(const WaveformMarker& m) { return m.type == kMarkerBarBeat || m.type == kMarkerBeat; }

// The bar of a "bar:1" label; false for any other beat.
bool FirstBeatOfBar(const std::string& label, int* bar) {
  int b = 0, beat = 0;
  char tail = 0;
  // The %c catches anything after the beat: "12:1" converts two fields and passes, "12:1a"
  // converts three and fails, and "12:3" fails by its beat number. The bar is written only on
  // success.
  if (std::sscanf(label.c_str(), "%d:%d%c", &b, &beat, &tail) != 2 || beat != 1) return false;
  *bar = b;
  return true;
}
}  // namespace

void CWaveformHorizontalRuler::LoadMarkerIcons() {
  // Filled regions mean the icons are loaded. The guard also keeps a later resize or paint from
  // resetting typeVisible_ to true.
  if (!markerRegions_.empty()) return;
  iconSize_ = height() > 32 ? 32 : 16;
  for (int t = 0; t < kMarkerTypeCount; ++t) {
    WaveformRulerIcon normal(kMarkerIconIds[t].normal, iconSize_);
    WaveformRulerIcon selected(kMarkerIconIds[t].selected, iconSize_);
    markerRegions_[t] = normal.Region();
    markerIcons_[t] = std::move(normal);
    selectedMarkerIcons_[t] = std::move(selected);
    typeVisible_[t] = true;
  }
}

void CWaveformHorizontalRuler::FreeIcons() {
  markerIcons_.clear();
  selectedMarkerIcons_.clear();
  markerRegions_.clear();
}

bool CWaveformHorizontalRuler::TypeVisible(int type) const {
  auto it = typeVisible_.find(type);
  return it != typeVisible_.end() && it->second;
}

void CWaveformHorizontalRuler::InvalidateBoth() {
  if (display_) display_->update();
  update();
}

// Stores the flag even without a display, then recomputes what depends on it. Calling it with an
// unchanged value therefore serves as a refresh, which is how ApplyMarkerVisibility and the
// sensitivity setters use it.
void CWaveformHorizontalRuler::SetMarkerTypeVisible(int type, bool visible) {
  typeVisible_[type] = visible;
  if (!display_ || !display_->MarkerList()) return;
  if (type == kMarkerNoteOnset) {
    ApplyNoteFilter();
    return;
  }
  if (type == kMarkerBeat) ThinBeatLabels();
  InvalidateBoth();
}

void CWaveformHorizontalRuler::ApplyMarkerVisibility() {
  for (int t = 0; t < kMarkerTypeCount; ++t) SetMarkerTypeVisible(t, TypeVisible(t));
}

void CWaveformHorizontalRuler::ApplyNoteFilter() {
  WaveformMarkerList* list = display_ ? display_->MarkerList() : nullptr;
  if (!list) return;
  for (WaveformMarker& m : *list) {
    if (m.type != kMarkerNoteOnset || !m.owner) continue;
    const auto* onset = static_cast<const CCvNoteOnset*>(m.owner);
    // In fine mode a sensitivity of 0.5 passes strengths from about 0.505 up, and 1 passes any
    // strength that is not negative. showAlways overrides both modes.
    const bool passes = coarseSensitivity_ ? onset->MatchesResolution(noteSensitivityLevel_)
                                           : onset->strength * 0.99f >= 1.0f - noteSensitivity_;
    m.hidden = !(onset->showAlways || passes);
  }
}

void CWaveformHorizontalRuler::SetNoteSensitivity(float s) {
  if (s == noteSensitivity_) return;
  noteSensitivity_ = s;
  // Filters again only when this mode is in force; otherwise the value waits until
  // SetCoarseSensitivity switches over.
  if (!coarseSensitivity_) SetMarkerTypeVisible(kMarkerNoteOnset, TypeVisible(kMarkerNoteOnset));
}

void CWaveformHorizontalRuler::SetNoteSensitivityLevel(int n) {
  if (n == noteSensitivityLevel_) return;
  noteSensitivityLevel_ = n;
  if (coarseSensitivity_) SetMarkerTypeVisible(kMarkerNoteOnset, TypeVisible(kMarkerNoteOnset));
}

void CWaveformHorizontalRuler::SetCoarseSensitivity(bool b) {
  if (b == coarseSensitivity_) return;
  coarseSensitivity_ = b;
  SetMarkerTypeVisible(kMarkerNoteOnset, TypeVisible(kMarkerNoteOnset));
}

// Goes through the beats in list order, each kept beat deciding which of the following ones are
// hidden. With beats 10 pixels apart, four to a bar, and d = 60, the start of bar 1 is kept; bar 2
// lies 40 pixels on and is too close, so J becomes 2 and bar 3 at 80 is kept. J starts at 1 again
// for the next kept beat.
void CWaveformHorizontalRuler::ThinBeatLabels() {
  WaveformMarkerList* list = display_ ? display_->MarkerList() : nullptr;
  if (!list) return;
  WaveformMarkerList& l = *list;
  const size_t n = l.size();
  const int d = majorStep_;
  // Beats at most one frame after the given one are passed over, as they stand at practically the
  // same place.
  auto nextBeatAfter = [&](size_t from, int frame) -> size_t {
    for (size_t j = from + 1; j < n; ++j)
      if (IsBeat(l[j]) && l[j].frame > frame + 1) return j;
    return n;
  };
  size_t i = 0;
  while (i < n) {
    if (!IsBeat(l[i])) {
      ++i;
      continue;
    }
    l[i].hidden = false;
    const int x0 = display_->FrameToX(l[i].frame);
    const size_t next = nextBeatAfter(i, l[i].frame);
    if (next == n) {
      ++i;
      continue;
    }
    if (display_->FrameToX(l[next].frame) - x0 >= d) {
      i = next;
      continue;
    }
    // Too close: keep only first beats of bars, every J-th bar, J doubling
    // until the kept label stands far enough off.
    int J = 1;
    size_t candidate = next;
    size_t lastFound = n;
    for (;;) {
      size_t found = n;
      // The search begins after candidate, so the candidate itself, already known to be too close,
      // is hidden with the other beats before found.
      for (size_t k = candidate + 1; k < n; ++k) {
        int bar = 0;
        // J = 2 lets bars 1, 3 and 5 through, J = 4 bars 1, 5 and 9.
        if (IsBeat(l[k]) && FirstBeatOfBar(l[k].label, &bar) && (bar - 1) % J == 0) {
          found = k;
          break;
        }
      }
      for (size_t k = candidate; k < found; ++k)
        if (IsBeat(l[k])) l[k].hidden = true;
      // lastFound may still name a bar start from an earlier round, which the loop above has just
      // hidden; the test after this loop covers that case too.
      if (found == n) break;
      lastFound = found;
      if (display_->FrameToX(l[found].frame) - x0 < d - 1) {
        J *= 2;
        candidate = found;
        continue;
      }
      break;
    }
    // With no further bar start everything after was hidden: nothing is left to keep.
    if (lastFound == n || (l[lastFound].hidden)) break;
    i = lastFound;
  }
}

// --- painting

bool CWaveformHorizontalRuler::InVisibleRange(int frame) const {
  const int64_t first = display_->FirstVisibleFrame();
  return frame >= first && frame <= first + display_->VisibleCount();
}

bool CWaveformHorizontalRuler::MarkerDrawable(const WaveformMarker& m) const {
  return TypeVisible(m.type) && !m.hidden && InVisibleRange(m.frame);
}

void CWaveformHorizontalRuler::DrawMarkerIcon(QPainter& p, const WaveformMarker& m, QPoint at) const {
  const auto& icons = m.highlighted ? selectedMarkerIcons_ : markerIcons_;
  auto it = icons.find(m.type);
  if (it == icons.end() || it->second.IsNull()) return;
  if (m.locked)
    it->second.DrawDisabled(p, at, palette().color(QPalette::Light), palette().color(QPalette::Dark));
  else
    it->second.Draw(p, at);
  if (m.type == kMarkerNoteOnset && m.owner && static_cast<const CCvNoteOnset*>(m.owner)->showAlways) {
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(at.x() + 10, at.y() + 25, at.x() + 23, at.y() + 25);
  }
}

void CWaveformHorizontalRuler::PaintMarkers(QPainter& p) {
  const WaveformMarkerList* list = display_->MarkerList();
  if (!list) return;
  p.save();
  p.setFont(markerFont_);
  p.setPen(QColor::fromRgba(colour_));
  const int top = height() - iconSize_;
  // Highlighted markers are held back and drawn last, so they lie on top of the others;
  // HitTestMarker prefers them accordingly.
  std::vector<const WaveformMarker*> highlighted;
  for (size_t i = 0; i < list->size(); ++i) {
    const WaveformMarker& m = (*list)[i];
    const int X = display_->FrameToX(m.frame) + displayOffset_ - iconSize_ / 2;
    const bool beat = IsBeat(m);
    const bool drawable = MarkerDrawable(m) && (!beat || unit_ == kTimeUnitBarsBeats);
    if (drawable) {
      if (m.highlighted)
        highlighted.push_back(&m);
      else
        DrawMarkerIcon(p, m, QPoint(X, top));
    }
    // The tempo text does not depend on drawable, so it stays when the icons of the beat's type
    // are switched off.
    if (unit_ != kTimeUnitBarsBeats || !beat || m.hidden || !m.owner) continue;
    const auto* owner = static_cast<const CCvBeatMarker*>(m.owner);
    if (!owner->isTempoPoint) continue;
    int right = width();
    for (size_t j = 0; j < list->size(); ++j) {
      const WaveformMarker& o = (*list)[j];
      if (IsBeat(o) && !o.hidden && o.frame > m.frame) {
        right = display_->FrameToX(o.frame) + displayOffset_ - 2;
        break;
      }
    }
    const int left = X + iconSize_ / 2 + 2 + (drawable ? 6 : 0);
    char text[48];
    std::snprintf(text, sizeof text, "%0.2f BPM", owner->tempo);
    // DrawMarkerIcon can leave a black pen behind, so the colour is set again.
    p.setPen(QColor::fromRgba(colour_));
    p.drawText(QRect(left, top + 4, std::max(right - left, 0), 9), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromLatin1(text));
  }
  for (const WaveformMarker* m : highlighted)
    DrawMarkerIcon(p, *m, QPoint(display_->FrameToX(m->frame) + displayOffset_ - iconSize_ / 2, top));
  p.restore();
}

// --- hit test and drag range

bool CWaveformHorizontalRuler::HitTestMarker(QPoint point, WaveformMarker** out, int* grabOffset,
                                             bool onlyUnlocked) const {
  if (out) *out = nullptr;
  WaveformMarkerList* list = display_ ? display_->MarkerList() : nullptr;
  if (!list || list->empty()) return false;
  const int top = height() - iconSize_;
  auto iconX = [&](const WaveformMarker& m) { return display_->FrameToX(m.frame) + displayOffset_; };
  auto hits = [&](const WaveformMarker& m) {
    auto r = markerRegions_.find(m.type);
    return r != markerRegions_.end() && r->second.contains(point - QPoint(iconX(m) - iconSize_ / 2, top));
  };
  // Runs from the end because later markers are painted over earlier ones.
  for (size_t i = list->size(); i-- > 0;) {
    WaveformMarker& m = (*list)[i];
    if (!InVisibleRange(m.frame) || m.hidden || !TypeVisible(m.type)) continue;
    if (onlyUnlocked && m.locked) continue;
    // Beats are drawn only in bars and beats; what cannot be seen is not picked.
    if (IsBeat(m) && unit_ != kTimeUnitBarsBeats) continue;
    if (!hits(m)) continue;
    WaveformMarker* answer = &m;
    // A highlighted marker is painted on top, so one earlier in the list under the same point
    // wins. The scan stops at the first marker that the point misses.
    if (!m.highlighted)
      for (size_t j = i; j-- > 0;) {
        if (!hits((*list)[j])) break;
        if ((*list)[j].highlighted) {
          answer = &(*list)[j];
          break;
        }
      }
    if (out) *out = answer;
    // An icon at 100 pressed at 103 gives -3; MoveDraggedMarker adds this to the pointer, so the
    // icon does not jump.
    if (grabOffset) *grabOffset = iconX(*answer) - point.x();
    return true;
  }
  return false;
}

void CWaveformHorizontalRuler::GetMarkerRegion(const WaveformMarker& m, int* minimum, int* maximum) const {
  // The default range is the whole sample. A beat may move halfway to each neighbour: between
  // beats at 1000 and 3000, one at 2000 gets 1500 to 2500. This needs the list in frame order, as
  // the last earlier beat and the first later one are taken as neighbours.
  int lo = 0, hi = display_ ? display_->FrameCount() - 1 : 0;
  const WaveformMarkerList* list = display_ ? display_->MarkerList() : nullptr;
  if (list && IsBeat(m)) {
    const WaveformMarker* previous = nullptr;
    for (const WaveformMarker& o : *list)
      if (IsBeat(o) && o.frame < m.frame) previous = &o;
    for (const WaveformMarker& o : *list)
      if (IsBeat(o) && o.frame > m.frame) {
        hi = static_cast<int>((static_cast<int64_t>(m.frame) + o.frame) / 2);
        break;
      }
    if (previous) lo = static_cast<int>((static_cast<int64_t>(previous->frame) + m.frame) / 2);
  } else if (list && (m.type == kMarkerLoopStart || m.type == kMarkerLoopEnd)) {
    if (const WaveformMarker* partner = display_->FindPartnerLoopMarker(m)) {
      // The two loop markers stay loopMargin_ frames apart: with the end at 5000 and a margin of
      // 1, the start may reach 4999.
      if (m.type == kMarkerLoopStart)
        hi = partner->frame - loopMargin_;
      else
        lo = partner->frame + loopMargin_;
    }
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
}

// --- mouse

bool CWaveformHorizontalRuler::StillListed(const WaveformMarker* m) const {
  const WaveformMarkerList* list = display_ ? display_->MarkerList() : nullptr;
  if (!list || !m || list->empty()) return false;
  const WaveformMarker* begin = list->data();
  // dragged_ points into the list's storage, which may change during a drag. The range test must
  // come before m is read; type and owner are then compared with those noted at the press.
  if (m < begin || m >= begin + list->size()) return false;
  return m->type == draggedType_ && m->owner == draggedOwner_;
}

void CWaveformHorizontalRuler::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !display_) return CStatic::mousePressEvent(e);
  const QPoint point = e->position().toPoint();
  lastPointer_ = point;
  // Ctrl+click only selects and starts no drag, so locked markers are accepted and
  // draggingAllowed_ is not asked.
  if (e->modifiers() & Qt::ControlModifier) {
    WaveformMarker* m = nullptr;
    if (HitTestMarker(point, &m, nullptr, false) && m)
      display_->SelectMarkerRegion(*m, e->modifiers() & Qt::ShiftModifier);
    return;
  }
  if (!draggingAllowed_) return;
  WaveformMarker* m = nullptr;
  int grab = 0;
  if (!HitTestMarker(point, &m, &grab, true) || !m) return;
  dragged_ = m;
  draggedType_ = m->type;
  draggedOwner_ = m->owner;
  grabOffset_ = grab;
  GetMarkerRegion(*m, &dragMinimum_, &dragMaximum_);
  if (dragTimer_) killTimer(dragTimer_);
  dragTimer_ = startTimer(kDragTimerMs);
  // Sent last, when the dragged marker and its range are set, so the parent can already narrow the
  // range with SetDragRange in its handler.
  SendCommandToParent(kRulerDragBegin);
}

void CWaveformHorizontalRuler::MoveDraggedMarker(QPoint pointer) {
  if (!dragged_ || !display_ || !StillListed(dragged_)) return;
  const int target = pointer.x() + grabOffset_;
  const int oldX = display_->FrameToX(dragged_->frame) + displayOffset_;
  // Without this test a press with no motion could shift the marker, as many frames can share one
  // pixel.
  if (target == oldX) return;
  // std::clamp requires an upper bound that is not below the lower one; a crossed range pins the
  // marker to dragMinimum_.
  const int f = std::clamp(display_->XToFrame(target - displayOffset_), dragMinimum_, std::max(dragMinimum_, dragMaximum_));
  if (f != dragged_->frame) {
    dragged_->frame = f;
    SendCommandToParent(kRulerDragChanged);
  }
  // A moved beat changes labels and ticks across the ruler and needs a full Update; otherwise the
  // strip between old and new place is enough. With 16 pixel icons, a move from 100 to 110
  // repaints 83 to 127.
  if (!IsBeat(*dragged_) || unit_ != kTimeUnitBarsBeats) {
    const int newX = display_->FrameToX(dragged_->frame) + displayOffset_;
    const int a = std::min(oldX, newX), b = std::max(oldX, newX);
    update(QRect(a - iconSize_ - 1, 0, b - a + 2 * (iconSize_ + 1) + 1, height()));
    display_->update(QRect(a - displayOffset_ - 1, 0, b - a + 3, display_->height()));
  } else {
    Update();
  }
}

void CWaveformHorizontalRuler::mouseMoveEvent(QMouseEvent* e) {
  const QPoint point = e->position().toPoint();
  lastPointer_ = point;
  MoveDraggedMarker(point);
  TrackTip();
}

// Serves a pointer held still beyond the edge, where no move events arrive. Scrolling goes first
// because it changes which frame lies under the pointer.
void CWaveformHorizontalRuler::OnDragTimer(QPoint pointer) {
  if (!dragged_ || !display_) return;
  lastPointer_ = pointer;
  // The display scrolls towards a pointer beyond its edges, the marker with it.
  display_->AutoScrollToward(display_->mapFromGlobal(mapToGlobal(pointer)));
  MoveDraggedMarker(pointer);
  TrackTip();
}

void CWaveformHorizontalRuler::timerEvent(QTimerEvent* e) {
  if (e->timerId() != dragTimer_) return CStatic::timerEvent(e);
  OnDragTimer(lastPointer_);
}

void CWaveformHorizontalRuler::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CStatic::mouseReleaseEvent(e);
  if (dragTimer_) killTimer(dragTimer_);
  dragTimer_ = 0;
  if (dragged_) {
    // Cleared before the message, so a parent handling it finds DraggedMarker already null. A
    // release without a drag sends nothing.
    dragged_ = nullptr;
    SendCommandToParent(kRulerDragEnd);
  }
}

// --- tooltip

QString CWaveformHorizontalRuler::TipTextAt(QPoint point) const {
  WaveformMarker* m = nullptr;
  // Beats give an empty text, which TrackTip takes as nothing to show; locked markers do get a
  // tip.
  if (!HitTestMarker(point, &m, nullptr, false) || !m || IsBeat(*m)) return {};
  return FormatPosition(m->frame).left(kTipTextLimit);
}

QString CWaveformHorizontalRuler::NeedTipText() { return TipTextAt(lastPointer_); }

void CWaveformHorizontalRuler::TrackTip() {
  TrackRulerTip(tooltip_, this, &tool_, !TipTextAt(lastPointer_).isEmpty());
}

void CWaveformHorizontalRuler::EndTip() { EndRulerTip(tooltip_, this); }

void CWaveformHorizontalRuler::leaveEvent(QEvent* e) {
  EndTip();
  CStatic::leaveEvent(e);
}
