// The sample editor's answers to its controls, keys and the wheel: zoom,
// scrolling, the loop and selection fields, loop editing by fields, marker
// drags and Ctrl-arrows, double clicks and the sensitivity row.
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/BusyCursor.h"
#include "app/CorvelChildControl.h"
#include "app/CorvelMessages.h"
#include "commands/K7MarkerCommands.h"
#include "dsp/CorvelDspLoops.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelSampleAgents.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/CWaveformOverviewRuler.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"
#include "views/voicezones/VoiceZoneButtons.h"

namespace {
// Outside the length field and its range, this is compared with last frame minus first frame, not
// with a frame count. An unlocked loop starting at 100 can be nudged to end no earlier than 108.
constexpr int kMinLoopFrames = 8;
// Spinner values arrive as int, float or double. Fractions are cut toward zero, so 2.9 gives 2 and
// -0.5 gives 0.
int IntOf(const ControlValue& v) {
  if (v.kind == kCorvelValueFloat || v.kind == kCorvelValueDouble) return static_cast<int>(std::trunc(v.AsDouble()));
  return v.AsInt();
}
// A null spinner is skipped, so callers can refresh an absent field without a check of their own.
void SetQuiet(CDibSpinner* s, int v) {
  if (s) s->SetValue(0, ControlValue::Int(v), false, false);
}
// A missing button reads as off.
bool On(const CDibButton* b) { return b && IntOf(b->Value(0)) != 0; }
}  // namespace

// --- the current loop -----------------------------------------------------------------------

CCorvelSampleView::LoopMarkers CCorvelSampleView::CurrentLoopMarkers() {
  // Finds a loop by counting start markers in list order, then pairs it with the first later end
  // marker of the same owner. The result points into markers_, so it must not be kept across
  // anything that rebuilds that vector. Callers may test start alone, since both pointers are set
  // or both are null.
  LoopMarkers m;
  if (currentLoop_ < 0) return m;
  int n = 0;
  for (size_t i = 0; i < markers_.size(); ++i) {
    if (markers_[i].type != kMarkerLoopStart) continue;
    // The count is compared before it is raised. With currentLoop_ at 1, the first start marker
    // compares 0 and is passed over, and the second compares 1 and is taken.
    if (n++ != currentLoop_) continue;
    m.start = &markers_[i];
    for (size_t j = i + 1; j < markers_.size(); ++j)
      if (markers_[j].type == kMarkerLoopEnd && markers_[j].owner == m.start->owner) {
        m.end = &markers_[j];
        break;
      }
    break;
  }
  // A start without its end is reported as no loop at all, which is what lets callers dereference
  // end after testing start.
  if (!m.end) m.start = nullptr;
  return m;
}

// Shows the zero-based index as a one-based number, so "no loop" (-1) reads 0. It also moves the
// highlight to the two markers owned by the current zone. With the index out of range the owner
// stays null and the highlight goes from all loop markers.
void CCorvelSampleView::UpdateLoopNumberField() {
  if (!c_.loopNumber) return;
  SetQuiet(c_.loopNumber, currentLoop_ + 1);
  const void* owner = nullptr;
  if (edit_ && edit_->loopZones && currentLoop_ >= 0 && currentLoop_ < edit_->loopZones->GetCount())
    owner = edit_->loopZones->GetAt(currentLoop_);
  for (WaveformMarker& m : markers_)
    if (m.type == kMarkerLoopStart || m.type == kMarkerLoopEnd) m.highlighted = owner && m.owner == owner;
  c_.timeRuler->update();
  c_.display->update();
}

// Copies the current loop's markers into the three fields, with -1 standing for "no loop". Both
// end frames belong to the loop, hence the + 1: a loop from 100 to 199 has length 100.
void CCorvelSampleView::UpdateLoopFields() {
  if (!c_.loopStart) return;
  LoopMarkers m = CurrentLoopMarkers();
  if (!m.start) {
    SetQuiet(c_.loopStart, -1);
    SetQuiet(c_.loopEnd, -1);
    SetQuiet(c_.loopLength, -1);
    return;
  }
  SetQuiet(c_.loopStart, m.start->frame);
  SetQuiet(c_.loopEnd, m.end->frame);
  SetQuiet(c_.loopLength, m.end->frame - m.start->frame + 1);
}

// Refreshes the length alone, for callers that have already dealt with the start and end fields.
void CCorvelSampleView::UpdateLoopLengthField() {
  LoopMarkers m = CurrentLoopMarkers();
  SetQuiet(c_.loopLength, m.start ? m.end->frame - m.start->frame + 1 : -1);
}

// Recomputes what the loop spinners may reach. Each limit depends on the loop's other end, so this
// has to run again once a loop has changed, another is chosen or the lock is toggled. Without a
// loop, or in a sample of eight frames or fewer, the old ranges stay.
void CCorvelSampleView::UpdateLoopFieldRanges() {
  if (!c_.loopStart || !c_.display) return;
  const int frames = c_.display->FrameCount();
  LoopMarkers m = CurrentLoopMarkers();
  if (!m.start || frames <= kMinLoopFrames) return;
  const int s = m.start->frame, e = m.end->frame;
  // With the length locked, both ends travel together and the limits are where the whole loop
  // meets the sample's edges. For 1000 frames and a length of 100, the start runs 0 to 900 and the
  // end 99 to 999.
  if (lengthLock_) {
    const int length = e - s + 1;
    c_.loopStart->SetRange(ControlValue::Int(0), ControlValue::Int(std::max(frames - length, 0)));
    c_.loopEnd->SetRange(ControlValue::Int(std::min(length - 1, frames - 1)), ControlValue::Int(frames - 1));
  } else {
    // A loop keeps at least eight frames: each end stays clear of the other.
    c_.loopStart->SetRange(ControlValue::Int(0), ControlValue::Int(std::max(e - kMinLoopFrames, 0)));
    c_.loopEnd->SetRange(ControlValue::Int(std::min(s + kMinLoopFrames, frames - 1)), ControlValue::Int(frames - 1));
  }
  // The longest loop runs from the present start to the last frame: a start of 100 in 1000 frames
  // allows 900. The inner max keeps the upper limit from falling below the lower one when the
  // start is near the sample's end.
  c_.loopLength->SetRange(ControlValue::Int(kMinLoopFrames), ControlValue::Int(std::max(frames - s, kMinLoopFrames)));
}

// Makes current the loop with these frames, found by value so that its index need not be known.
// The end here is a zone's end, one past the last frame a marker shows. If several zones match,
// the last wins; if none does, the current loop stays. The fields and the audition are refreshed
// in either case.
void CCorvelSampleView::SelectLoopByRange(int start, int end) {
  if (edit_ && edit_->loopZones)
    for (int i = 0; i < edit_->loopZones->GetCount(); ++i) {
      const CCvSampleLoopZone* z = edit_->loopZones->Item(i);
      if (z && z->start == start && z->end == end) currentLoop_ = i;
    }
  UpdateLoopNumberField();
  UpdateLoopFields();
  SyncAuditionLoop();
}

// Remembers the loop as it stands before an edit. CommitLoopPoints compares the markers with these
// two frames to tell whether anything moved, so calling this in the middle of a drag would make
// the drag look like no change.
void CCorvelSampleView::CacheCurrentLoop() {
  LoopMarkers m = CurrentLoopMarkers();
  cacheStart_ = m.start ? m.start->frame : -1;
  cacheLast_ = m.end ? m.end->frame : -1;
}

// Takes the current loop as the new starting point and hands it to whatever is playing. The cache
// is filled before the early returns because committing depends on it even when the audition is
// left alone.
void CCorvelSampleView::SyncAuditionLoop() {
  CacheCurrentLoop();
  // Loop Play repeats the selection, whichever loop is current.
  if (loopPlay_ && active_) return;
  if (OwnAuditionSounds()) {
    if (cacheStart_ >= 0) Hub()->EditAgent().SetAuditionRange(cacheStart_, cacheLast_);
    return;
  }
  if (!edit_) return;
  // For an edit sample the play range is the loop the audition repeats. The
  // loop flag stays the one the copy came with: a playback that left the
  // loop out cleared the copy's own.
  if (cacheFlag_ && cacheStart_ >= 0 && cacheLast_ < edit_->frameCount && cacheStart_ < cacheLast_ - 4)
    edit_->SetPlayRange(cacheStart_, cacheLast_);
}

// Lets a sounding audition follow the markers while they are still being moved. It works on copies
// of the two frames and leaves the markers and the cached loop untouched, so the later commit
// still sees the edit.
void CCorvelSampleView::RefreshAuditionLoop() {
  if (!OwnAuditionSounds()) return;
  LoopMarkers m = CurrentLoopMarkers();
  if (!m.start) return;
  const int frames = edit_->frameCount;
  int s = m.start->frame, e = m.end->frame;
  // The end that moved is the one whose marker left the loop's own frame.
  bool endMoved = true;
  if (edit_->loopZones)
    for (int i = 0; i < edit_->loopZones->GetCount(); ++i)
      if (const CCvSampleLoopZone* z = edit_->loopZones->Item(i); z && z == m.start->owner) endMoved = s == z->start;
  // The audition's loop keeps eight frames: the moving end pushes the other
  // one back, and at the sample's edge the loop stops against it.
  if (e - s < kMinLoopFrames) {
    // With the end dragged to 103 against a start of 100, the end becomes 108. If the sample has
    // just 105 frames, the end stops at 104 and the start is pushed back to 96.
    if (endMoved) {
      e = s + kMinLoopFrames;
      if (e > frames - 1) {
        e = frames - 1;
        s = std::max(e - kMinLoopFrames, 0);
      }
    } else {
      // The mirror case: a start dragged to 5 against an end of 7 would give -1, so the loop
      // becomes 0 to 8, or stops at the last frame of a shorter sample.
      s = e - kMinLoopFrames;
      if (s < 0) {
        s = 0;
        e = std::min(kMinLoopFrames, frames - 1);
      }
    }
  }
  if (loopPlay_ && active_) return;
  Hub()->EditAgent().SetAuditionRange(s, e);
}

// Shows the display's selection in its two fields, or -1 in both when there is none. With a
// selection, each field's range is limited by the other: 200 to 400 in 1000 frames lets the start
// reach 392 and the end go down to 208.
void CCorvelSampleView::UpdateSelectionFields() {
  if (!c_.selStart || !c_.display) return;
  const int frames = c_.display->FrameCount();
  if (HasValidSelection()) {
    const int s = c_.display->SelectionStart(), e = c_.display->SelectionEnd();
    c_.selStart->SetRange(ControlValue::Int(0), ControlValue::Int(std::max(e - kMinLoopFrames, 0)));
    c_.selEnd->SetRange(ControlValue::Int(std::min(s + kMinLoopFrames, std::max(frames - 1, 0))),
                        ControlValue::Int(std::max(frames - 1, 0)));
    SetQuiet(c_.selStart, s);
    SetQuiet(c_.selEnd, e);
  } else {
    c_.selStart->SetRange(ControlValue::Int(0), ControlValue::Int(std::max(frames - 2, 0)));
    c_.selEnd->SetRange(ControlValue::Int(0), ControlValue::Int(std::max(frames - 1, 0)));
    SetQuiet(c_.selStart, -1);
    SetQuiet(c_.selEnd, -1);
  }
}

// The one spinner serves two scales: a level in coarse mode, otherwise a fraction shown in
// hundredths, so 0.5 reads 50. The handler of kIdSensitivity does the reverse and must keep to the
// same scales.
void CCorvelSampleView::ShowSensitivity() {
  if (!c_.sensitivity) return;
  const int v = On(c_.coarse) ? c_.timeRuler->NoteSensitivityLevel()
                              : static_cast<int>(c_.timeRuler->NoteSensitivity() * 100.0f);
  SetQuiet(c_.sensitivity, v);
}

// --- loop editing -----------------------------------------------------------------------------

void CCorvelSampleView::SetLoopPoint(int which, int b) {
  // Moves one end of the current loop (0 for the start, otherwise the end), carries the other
  // along if the length is locked, and brings the result into view. Nothing is committed here:
  // callers follow up with CommitLoopPoints once the edit is finished. A negative frame, which an
  // empty field holds, is ignored.
  LoopMarkers m = CurrentLoopMarkers();
  if (b < 0 || !m.start) return;
  WaveformMarker* moved = which == 0 ? m.start : m.end;
  // Kept for the scrolling below, which needs to know where the marker was.
  const int old = moved->frame;
  const int frames = c_.display->FrameCount();
  if (!lengthLock_) {
    moved->frame = b;
  } else {
    // The length is read from its field and not from the markers. During a ruler drag the dragged
    // marker has already moved, so the distance between the markers is no longer the locked
    // length.
    const int length = IntOf(c_.loopLength->Value(0));
    if (which == 1) {
      // With length 100 in 1000 frames, an end asked for at 50 becomes 99, so the start lands on
      // 0, and one asked for at 1500 becomes 999 with the start at 900.
      m.end->frame = std::min(std::max(b, length - 1), frames - 1);
      m.start->frame = m.end->frame - (length - 1);
    } else if (b < frames - length) {
      m.start->frame = b;
      m.end->frame = b + length - 1;
    } else {
      // A start too near the end of the sample parks the loop against it: length 100 in 1000
      // frames, asked to start at 950, gives 900 to 999.
      m.start->frame = frames - length;
      m.end->frame = frames - 1;
    }
  }
  SetQuiet(c_.loopEnd, m.end->frame);
  SetQuiet(c_.loopStart, m.start->frame);
  const int g = c_.display->FirstVisibleFrame(), v = c_.display->VisibleCount();
  // Three cases follow. If the new frame is in view, a repaint is enough. If neither the old nor
  // the new one is, the display jumps to the new frame.
  if (b >= g && b <= g + v) {
    c_.display->update();
    c_.timeRuler->update();
  } else if (old < g || old > g + v) {
    c_.display->GoToFrame(b, false);
    c_.overview->GoToFrame(b, false);
  } else {
    // The marker was in view and has just left it, so the display scrolls by the same distance and
    // the marker keeps its place on screen. With the first visible frame at 1000, a move from 1900
    // to 2100 scrolls to 1200.
    c_.display->SetScrollPosition(std::max(g + b - old, 0));
  }
  RefreshAuditionLoop();
}

// Moves one end of the loop to the next zero crossing in the given direction. With commit false
// the markers move but no command is made, so a run of nudges can end in a single commit.
void CCorvelSampleView::NudgeLoopPoint(int which, bool forward, bool commit) {
  LoopMarkers m = CurrentLoopMarkers();
  if (!m.start) return;
  const int from = which == 0 ? m.start->frame : m.end->frame;
  int z = c_.display->FindZeroCrossing(from, 0, forward);
  // In stereo the nearer crossing of the two channels wins. Forward from 1000 with crossings at
  // 1040 and 1025 goes to 1025; backward with 960 and 975 goes to 975. A negative result means
  // that channel has none, and the other one decides.
  if (c_.display->ChannelCount() == 2) {
    const int z1 = c_.display->FindZeroCrossing(from, 1, forward);
    if (z < 0) z = z1;
    else if (z1 >= 0) z = forward ? std::min(z, z1) : std::max(z, z1);
  }
  if (z < 0) return;
  // A step that would bring the ends closer than the minimum is dropped, not shortened. A locked
  // loop needs no such test, because both ends move together.
  if (!lengthLock_ && ((which == 0 && m.end->frame - z < kMinLoopFrames) ||
                       (which == 1 && z - m.start->frame < kMinLoopFrames)))
    return;
  SetLoopPoint(which, z);
  if (commit) CommitLoopPoints();
}

bool CCorvelSampleView::HasZeroCrossingForLoopPoint(bool start, bool forward) const {
  if (ReadOnly()) return false;
  // CurrentLoopMarkers hands out pointers that can be written through, so it is not const. Here
  // they are just read, and the view stays unchanged.
  auto* self = const_cast<CCorvelSampleView*>(this);
  LoopMarkers m = self->CurrentLoopMarkers();
  if (!m.start) return true;
  return c_.display->FindZeroCrossing(start ? m.start->frame : m.end->frame, 0, forward) >= 0;
}

// Turns moved markers into a command. If the loop still has the cached frames nothing is made, so
// a gesture that ends where it began, or a second call after the same edit, leaves no command
// behind.
void CCorvelSampleView::CommitLoopPoints() {
  LoopMarkers m = CurrentLoopMarkers();
  if (!m.start || !edit_ || (m.start->frame == cacheStart_ && m.end->frame == cacheLast_)) return;
  BusyCursor busy(kBusyDelayMs);
  // The frames are copied before the command runs, and m is not used after it, so it does not
  // matter if the markers are rebuilt meanwhile.
  const int s = m.start->frame, e = m.end->frame;
  refreshScope_ = 1;
  ExecuteDspCommand(new CorvelDspLoopPoints(Hub(), *edit_, s, e, currentLoop_), false);
  // Selects the loop again by its new frames, which also refreshes the cache. The markers hold the
  // last frame and the zones the one after it, hence e + 1.
  SelectLoopByRange(s, e + 1);
}

// --- zoom -------------------------------------------------------------------------------------

void CCorvelSampleView::ZoomInStep() {
  const int z = c_.display->Zoom();
  // Zoom runs 4, 2, 1, -1, -2, -4 on the way in: positive values are halved and negative ones
  // doubled. The step from 1 to -1 is written out because 1 / 2 would give 0, the value
  // ZoomToFitButton uses for fitting the sample.
  const int next = z == 1 ? -1 : z > 1 ? z / 2 : z * 2;
  c_.display->SetZoom(std::clamp(next, kWaveZoomMin, kWaveZoomMax), false);
}

void CCorvelSampleView::ZoomOutStep() {
  const int z = c_.display->Zoom();
  // The same ladder in the other direction. -1 goes straight to 1, since -1 / 2 would also give 0.
  const int next = z == -1 ? 1 : z > 0 ? z * 2 : z / 2;
  c_.display->SetZoom(std::clamp(next, kWaveZoomMin, kWaveZoomMax), false);
}

void CCorvelSampleView::LevelZoom(int step) {
  const int level = c_.display->VerticalLevel() + step;
  // Vertical levels run from 0 to 9. A step beyond either end does nothing.
  if (level < 0 || level > 9) return;
  c_.display->SetVerticalZoom(level);
  c_.timeRuler->update();
}

void CCorvelSampleView::GoToFrameWithCursors(int frame) {
  c_.display->GoToFrame(frame, true);
  // The overview shows the whole sample: there is nothing to centre.
  c_.overview->SetEditCursor(frame, true);
}

void CCorvelSampleView::ZoomToFitButton() {
  c_.display->SetZoom(0, false);
  // At level 0 the vertical view is left as it is. Otherwise it is reset and the display's zoom
  // notification is handled by a direct call, which brings the buttons and the vertical scroll bar
  // into line.
  if (c_.display->VerticalLevel() != 0) {
    c_.display->SetVerticalView(0.0f, 0);
    c_.levelRuler->Update();
    OnNotification(kIdDisplay, kWaveVerticalZoomChanged);
  }
}

bool CCorvelSampleView::OnWheel(int delta, bool ctrl, QPoint viewPoint) {
  // Without a sample shown there is nothing to zoom or scroll: the wheel is
  // left to the windows under the view.
  if (!c_.display || !c_.display->HasData()) return false;
  // A wheel notch is 120 units, but fine wheels and touchpads send less. The rest is carried over:
  // three turns of 50 add up to 150, which gives one step and leaves 30. Turning back works the
  // same way, as the division cuts toward zero.
  const int total = wheelRemainder_ + delta;
  const int n = total / 120;
  wheelRemainder_ = total - 120 * n;
  // Too little for a step yet, but still counted as handled so that the parent does not scroll on
  // the same movement.
  if (n == 0) return true;
  if (ctrl) {
    c_.hscroll->ScrollByWheel(3 * n);
    return true;
  }
  CWaveformDisplay* d = c_.display;
  const bool in = n > 0;
  const int cursor = d->EditCursor();
  const QRect dr = d->geometry(), orr = c_.overview->geometry();
  // Picks the point the zoom holds on to: first the edit cursor if it is in view, then the frame
  // under the pointer in the display, then the one under it in the overview. Just the sign of n is
  // used, so a fast turn zooms one step per event.
  if (cursor >= 0 && cursor >= d->FirstVisibleFrame() && cursor <= d->LastVisibleFrame())
    d->ZoomStep(cursor, in, true);
  else if (dr.contains(viewPoint))
    d->ZoomAroundFocus(viewPoint.x() - dr.left(), in);
  else if (orr.contains(viewPoint))
    d->ZoomStep(c_.overview->XToFrame(viewPoint.x() - orr.left()), in, false);
  else if (in)
    d->ZoomIn();
  else
    d->ZoomOut(true);
  return true;
}

// --- selection ---------------------------------------------------------------------------------

bool CCorvelSampleView::HasValidSelection() const {
  const CWaveformDisplay* d = c_.display;
  // At least one channel has to be selected. The end frame belongs to the selection, so equal
  // start and end is a valid selection of one frame.
  return d && (d->LeftSelected() || d->RightSelected()) && d->SelectionStart() >= 0 &&
         d->SelectionEnd() >= d->SelectionStart();
}

// Sets a selection from code with the begin, changed and end notices around it. The changed notice
// has to come after SetSelection, because OnDisplaySelectionChanged takes no arguments and reads
// the new range back from the display.
void CCorvelSampleView::BracketSelection(int start, int end, int cursor, bool left, bool right) {
  CWaveformDisplay* d = c_.display;
  d->Notify(kWaveSelectionBegin, true);
  d->SetSelection(start, end, left, right);
  d->SetEditCursor(cursor, false);
  d->Notify(kWaveSelectionChanged, true);
  d->Notify(kWaveSelectionEnd, true);
  d->update();
  UpdateSelectionFields();
}

// Builds a selection from the two fields, where -1 means empty. One empty field is filled from the
// sample's edge: in 1000 frames, a start of 200 without an end selects 200 to 999. With both
// empty, -1 is passed for each, which HasValidSelection does not count as a selection.
void CCorvelSampleView::ApplySelectionFields() {
  if (!c_.display || !c_.display->HasData()) return;
  int s = IntOf(c_.selStart->Value(0)), e = IntOf(c_.selEnd->Value(0));
  const int last = c_.display->FrameCount() - 1;
  if (s < 0) {
    if (e >= 0) s = 0;
  } else if (e < 0) {
    e = last;
  }
  BracketSelection(s, e, c_.display->EditCursor(), c_.display->LeftSelected(), c_.display->RightSelected());
}

// Carries the display's selection to the places that depend on it: the fields, the edit sample
// that commands work on, a running Loop Play audition and the overview.
void CCorvelSampleView::OnDisplaySelectionChanged() {
  UpdateSelectionFields();
  if (!edit_) return;
  const int frames = edit_->frameCount;
  CWaveformDisplay* d = c_.display;
  // Only the view's own audition follows the selection: another of the same
  // bank sample (the browser's) plays the bank sample itself, whose range is
  // not the editor's to change.
  const bool live = loopPlay_ && active_ && OwnAuditionSounds();
  if (HasValidSelection()) {
    edit_->selectionStart = d->SelectionStart();
    // The end is held to the edit sample's last frame in case the display reports a later one.
    edit_->selectionEnd = std::min(d->SelectionEnd(), frames - 1);
    edit_->SetChannelFlags(d->LeftSelected() ? 1 : 0, d->RightSelected() ? 1 : 0);
    // Very short selections do not reach the audition: the ends must be at least eight frames
    // apart, so 100 to 107 leaves the old range playing and 100 to 108 replaces it.
    if (live && edit_->selectionEnd - edit_->selectionStart > 7)
      Hub()->EditAgent().SetAuditionRange(edit_->selectionStart, edit_->selectionEnd);
  } else if (live) {
    // With Loop Play running there has to be a range to repeat, so an empty selection becomes the
    // whole sample here.
    edit_->selectionStart = 0;
    edit_->selectionEnd = frames - 1;
    Hub()->EditAgent().SetAuditionRange(0, frames - 1);
  } else {
    // Nothing selected on screen is the whole sample to a command, never a range left in the bank sample.
    edit_->selectionStart = -1;
    edit_->selectionEnd = -1;
  }
  c_.overview->SetSelection(d->SelectionStart(), d->SelectionEnd(), d->LeftSelected(), d->RightSelected());
  c_.overview->update();
}

// Selects the whole sample. Where channels can be selected singly, a double click near the outer
// edge of the two rows takes just that channel.
void CCorvelSampleView::OnDisplayDoubleClick(QPoint viewPoint) {
  CWaveformDisplay* d = c_.display;
  bool left = true, right = true;
  const std::vector<WaveRect>& rows = d->ChannelRows();
  if (d->ChannelCount() == 2 && d->IsChannelSelective() && rows.size() == 2) {
    // The rows are in the display's own coordinates, so the point is first moved there from the
    // view's.
    const QPoint p = viewPoint - d->geometry().topLeft();
    const WaveRect& top = rows[0];
    const WaveRect& bottom = rows[1];
    // The lowest quarter of the bottom row means right alone, the highest quarter of the top row
    // left alone. With rows of 0 to 200 and 200 to 400, that is y from 350 and y below 50;
    // anywhere else selects both.
    if (p.y() >= bottom.top + bottom.Height() * 3 / 4 && p.y() < bottom.bottom)
      left = false;
    else if (p.y() >= top.top && p.y() < top.top + top.Height() / 4)
      right = false;
  }
  BracketSelection(0, d->FrameCount() - 1, -1, left, right);
}

// --- notifications -----------------------------------------------------------------------------

bool CCorvelSampleView::OnNotification(int id, int code) {
  // True means the notice was dealt with; on false, event() passes the message to the base class.
  // The view also calls this function directly to run the same updates after its own changes.
  if (!c_.display) return false;
  CWaveformDisplay* d = c_.display;
  switch (id) {
    case kIdZoomIn: if (code == kNotifyClicked) ZoomInStep(); return code == kNotifyClicked;
    case kIdZoomOut: if (code == kNotifyClicked) ZoomOutStep(); return code == kNotifyClicked;
    case kIdLevelZoomIn: if (code == kNotifyClicked) LevelZoom(1); return code == kNotifyClicked;
    case kIdLevelZoomOut: if (code == kNotifyClicked) LevelZoom(-1); return code == kNotifyClicked;
    case kIdZoomFit: if (code == kNotifyClicked) ZoomToFitButton(); return code == kNotifyClicked;
    case kIdLoopOn:
    case kIdLoopInRelease:
      if (code != kNotifyClicked) return false;
      if (edit_) {
        BusyCursor busy(kBusyDelayMs);
        UpdateCursorFromPlayer();
        refreshScope_ = 1;
        if (id == kIdLoopOn)
          ExecuteDspCommand(new CorvelDspLoopType(Hub(), *edit_, edit_->loopMode ? 0 : 1), true);
        else
          ExecuteDspCommand(new CorvelDspLoopInRls(Hub(), *edit_, edit_->loopInRelease ? 0 : 1), true);
        UpdateControlStates();
      }
      return true;
    case kIdTriplet:
      if (code != kNotifyClicked) return false;
      if (edit_ && Hub()) {
        BusyCursor busy(kBusyDelayMs);
        refreshScope_ = 2;
        ExecuteDspCommand(new CorvelDspTripletMeterCommand(Hub(), *edit_, edit_->triplet ? 0 : 1), true);
      }
      return true;
    case kIdLengthLock:
      if (code != kNotifyClicked) return false;
      // A locked length cannot be typed, so its field and spinner are disabled. The lock also
      // changes how far the ends may move, so the ranges are worked out again.
      lengthLock_ = !lengthLock_;
      c_.loopLengthField->setEnabled(!lengthLock_);
      c_.loopLength->setEnabled(!lengthLock_);
      UpdateLoopFieldRanges();
      return true;
    case kIdCoarse: {
      if (code != kNotifyClicked) return false;
      const bool coarse = On(c_.coarse);
      if (coarse != c_.sensitivity->coarse) {
        c_.sensitivity->coarse = coarse;
        c_.sensitivity->SetCoarseMode();
        c_.sensitivity->Redraw();
      }
      c_.timeRuler->SetCoarseSensitivity(coarse);
      ShowSensitivity();
      return true;
    }
    case kIdSensitivity:
      if (code != kNotifyValueChanged) return false;
      if (On(c_.coarse))
        c_.timeRuler->SetNoteSensitivityLevel(IntOf(c_.sensitivity->Value(0)));
      else
        c_.timeRuler->SetNoteSensitivity(static_cast<float>(IntOf(c_.sensitivity->Value(0))) * 0.01f);
      return true;
    case kIdLoopNumber:
      if (code != kNotifyValueChanged) return false;
      // Set first, because the updates below all look up the loop through currentLoop_. Shown
      // number 1 is index 0, and 0 selects no loop.
      currentLoop_ = IntOf(c_.loopNumber->Value(0)) - 1;
      UpdateLoopNumberField();
      UpdateLoopFields();
      SyncAuditionLoop();
      UpdateLoopFieldRanges();
      return true;
    case kIdLoopStart:
    case kIdLoopEnd:
    case kIdLoopLength:
      // While a spinner is held, value changes move just the markers. The end of the gesture makes
      // one command for the whole movement.
      if (code == kNotifyGestureEnd) {
        CommitLoopPoints();
        UpdateLoopFieldRanges();
        return true;
      }
      if (code != kNotifyValueChanged || !edit_) return false;
      if (id == kIdLoopStart) {
        const int v = IntOf(c_.loopStart->Value(0));
        SetLoopPoint(0, v);
        c_.loopLength->SetRange(ControlValue::Int(kMinLoopFrames),
                                ControlValue::Int(std::max(edit_->frameCount - v - 1, kMinLoopFrames)));
        UpdateLoopLengthField();
      } else if (id == kIdLoopEnd) {
        SetLoopPoint(1, IntOf(c_.loopEnd->Value(0)));
        UpdateLoopLengthField();
      } else {
        // Changing the length keeps the start and moves the end: start 100 and length 50 give 149.
        // The result is capped at the last frame.
        const int e = std::min(IntOf(c_.loopStart->Value(0)) + IntOf(c_.loopLength->Value(0)) - 1,
                               edit_->frameCount - 1);
        SetLoopPoint(1, e);
      }
      // A typed value arrives without a gesture: it is committed at once.
      if (!c_.loopStart->UpPressed() && !c_.loopStart->DownPressed() && !c_.loopEnd->UpPressed() &&
          !c_.loopEnd->DownPressed() && !c_.loopLength->UpPressed() && !c_.loopLength->DownPressed()) {
        CommitLoopPoints();
        UpdateLoopFieldRanges();
      }
      return true;
    case kIdSelStart:
    case kIdSelEnd:
      if (code != kNotifyValueChanged) return false;
      ApplySelectionFields();
      return true;
    case kIdHScroll:
      if (code != kNotifyValueChanged) return false;
      d->SetScrollPosition(c_.hscroll->Position());
      return true;
    case kIdVScroll:
      if (code != kNotifyValueChanged) return false;
      d->SetVerticalView(static_cast<float>(c_.vscroll->Position()) / kLevelScrollUnits, d->VerticalLevel());
      c_.levelRuler->OnDisplayScrolled();
      d->update();
      return true;
    case kIdOverview: {
      CWaveformOverview* o = c_.overview;
      if (code == kWaveRubberBandEnd) {
        // The band may be drawn in either direction, so its ends are sorted. One that covers a
        // single frame is ignored.
        const WaveRect& band = o->RubberBand();
        const int a = o->XToFrame(band.left), b = o->XToFrame(band.right);
        if (a != b) d->ShowRange(std::min(a, b), std::max(a, b));
        return true;
      }
      if (code == kWaveCursorPlaced) {
        // Centres the display on the clicked frame: with 2000 frames visible, a click at 5000
        // scrolls to 4000. Near the start it stops at 0.
        const int f = o->XToFrame(o->mapFromGlobal(QCursor::pos()).x());
        d->SetScrollPosition(std::max(f - d->VisibleCount() / 2, 0));
        return true;
      }
      if (code == kWaveDoubleClick) {
        d->SetZoom(CWaveformDisplay::ZoomStepFrom(d->Zoom(), true), true);
        // Comes after the zoom because VisibleCount depends on it. While the display follows
        // playback, the scroll position is left to that.
        if (!d->FollowingPlay()) d->SetScrollPosition(std::max(o->DragAnchor() - d->VisibleCount() / 2, 0));
        OnNotification(kIdDisplay, kWaveZoomChanged);
        return true;
      }
      return false;
    }
    case kIdDisplay:
      switch (code) {
        case kWaveScrolled: c_.hscroll->SetValue(0, ControlValue::Int(d->FirstVisibleFrame()), false, false); return true;
        case kWaveSelectionChanged: OnDisplaySelectionChanged(); return true;
        case kWaveDoubleClick: OnDisplayDoubleClick(mapFromGlobal(QCursor::pos())); return true;
        case kWaveZoomChanged:
          UpdateControlStates();
          c_.hscroll->SetValue(0, ControlValue::Int(d->FirstVisibleFrame()), false, false);
          return true;
        case kWaveVerticalZoomChanged:
          UpdateControlStates();
          // The reverse of the kIdVScroll case, which divides by the same kLevelScrollUnits.
          c_.vscroll->SetValue(0, ControlValue::Int(static_cast<int>(kLevelScrollUnits * d->VerticalOffset())), false,
                               false);
          return true;
        default: return false;
      }
    case kIdTimeRuler: {
      const WaveformMarker* dragged = c_.timeRuler->DraggedMarker();
      if (!dragged) return false;
      if (code == kRulerDragBegin && (dragged->type == kMarkerLoopStart || dragged->type == kMarkerLoopEnd)) {
        const WaveformMarker* partner = d->FindPartnerLoopMarker(*dragged);
        for (WaveformMarker& m : markers_)
          if (m.type == kMarkerLoopStart || m.type == kMarkerLoopEnd) m.highlighted = &m == dragged || &m == partner;
        // Grabbing a marker makes its loop the current one. This must be settled before the calls
        // below: SyncAuditionLoop caches that loop's frames, and the commit at the end of the drag
        // compares with them.
        if (edit_ && edit_->loopZones)
          for (int i = 0; i < edit_->loopZones->GetCount(); ++i)
            if (edit_->loopZones->GetAt(i) == dragged->owner) currentLoop_ = i;
        SetQuiet(c_.loopNumber, currentLoop_ + 1);
        UpdateLoopFields();
        SyncAuditionLoop();
        c_.timeRuler->update();
        d->update();
        return true;
      }
      if (code == kRulerDragChanged && (dragged->type == kMarkerLoopStart || dragged->type == kMarkerLoopEnd)) {
        LoopMarkers m = CurrentLoopMarkers();
        // A marker outside the current loop is left alone, though the notice still counts as
        // handled.
        if (!m.start || (dragged != m.start && dragged != m.end)) return true;
        // The ruler has moved one marker; SetLoopPoint brings the other along. The drag is then
        // limited so that neither end can leave the sample. The length here is a distance, one
        // less than the frame count: a loop of 100 to 199 in 1000 frames gives 99, so the end may
        // go from 99 to 999 and the start from 0 to 900.
        if (lengthLock_) {
          SetLoopPoint(dragged == m.end ? 1 : 0, dragged->frame);
          const int length = m.end->frame - m.start->frame, frames = d->FrameCount();
          if (dragged == m.end)
            c_.timeRuler->SetDragRange(length, frames - 1);
          else
            c_.timeRuler->SetDragRange(0, frames - length - 1);
        }
        SetQuiet(c_.loopStart, m.start->frame);
        SetQuiet(c_.loopEnd, m.end->frame);
        UpdateLoopLengthField();
        RefreshAuditionLoop();
        return true;
      }
      if (code == kRulerDragEnd) {
        if (dragged->type == kMarkerLoopStart || dragged->type == kMarkerLoopEnd) {
          // The markers have been moving without a command until now, and letting go makes the
          // change permanent. The ranges follow, as they depend on the new ends.
          CommitLoopPoints();
          UpdateLoopFieldRanges();
        } else if (dragged->type == kMarkerBarBeat || dragged->type == kMarkerBeat) {
          CommitBeatMarkerMove(*dragged);
        } else if (dragged->type == kMarkerNoteOnset) {
          CommitNoteMarkerMove(*dragged);
        }
        return true;
      }
      return false;
    }
    default: return false;
  }
}

bool CCorvelSampleView::event(QEvent* e) {
  if (e->type() == UWM_MIDI_TO_SAMPLE_VIEW) {
    auto* m = static_cast<CorvelMessageEvent*>(e);
    m->result = OnMidiToSampleView(static_cast<uint32_t>(m->wParam));
    return true;
  }
  if (e->type() == WM_COMMAND) {
    auto* m = static_cast<CorvelMessageEvent*>(e);
    // A command that OnNotification does not handle falls through to the base class with its
    // result untouched.
    if (OnNotification(CommandControlId(m->wParam), CommandCode(m->wParam))) {
      m->result = 1;
      return true;
    }
  }
  return CCorvelEditorView::event(e);
}

// --- activation ----------------------------------------------------------------------------------

void CCorvelSampleView::OnFocusChanged(QWidget* old, QWidget* now) {
  // Inside means the view itself or a widget below it; a null widget is outside.
  auto inside = [this](const QWidget* w) { return w && (w == this || isAncestorOf(w)); };
  if (inside(now)) {
    // Remembers which control had the focus, so that OnActivateView can give it back later.
    if (now != this) lastFocus_ = now;
    // Moving between controls of the view is no activation. frameActive_ makes sure that entering
    // is reported once until the focus has left again.
    if (!inside(old) && !frameActive_) {
      frameActive_ = true;
      OnActivateView(true, this, nullptr);
    }
  } else if (inside(old) && now && now->window() == window() && frameActive_) {
    // Another pane of the same window took the focus; a popup or a dialog does not count.
    frameActive_ = false;
    OnActivateView(false, nullptr, this);
  }
}

void CCorvelSampleView::changeEvent(QEvent* e) {
  // Switching windows does not go through OnFocusChanged's pane logic, so it is followed here.
  // Passing the view as both activated and deactivated updates active_ but leaves the displays'
  // active look as it is.
  if (e->type() == QEvent::ActivationChange && frameActive_ && window())
    OnActivateView(window()->isActiveWindow(), this, this);
  CCorvelEditorView::changeEvent(e);
}

void CCorvelSampleView::OnActivateView(bool activate, const QWidget* activated, const QWidget* deactivated) {
  if (activate && c_.display) {
    // Focus is moved just when the window is the active one and no child has it yet, so a control
    // the user has clicked keeps it.
    if (window() && window()->isActiveWindow() && !(QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()))) {
      QWidget* target = lastFocus_;
      // Without a remembered control, the first visible direct child that accepts Tab focus is
      // chosen.
      for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!target && child->isVisible() && child->focusPolicy() & Qt::TabFocus) target = child;
      if (target) target->setFocus(Qt::OtherFocusReason);
    }
    c_.display->SetEditCursor(c_.display->EditCursor(), true);
    c_.overview->SetEditCursor(c_.overview->EditCursor(), true);
  }
  // Set before the early return, since Loop Play and the MIDI audition depend on it even on a mere
  // window switch.
  active_ = activate;
  if (activated == deactivated || !c_.display) return;
  for (CWaveformDisplay* d : {static_cast<CWaveformDisplay*>(c_.display), static_cast<CWaveformDisplay*>(c_.overview)})
    d->SetActive(activate);  // repaints only when it changed
}

// --- keys and the wheel --------------------------------------------------------------------------

bool CCorvelSampleView::HandleKey(QKeyEvent* e) {
  if (!c_.display) return false;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_PageUp: ctrl ? LevelZoom(1) : ZoomInStep(); return true;
    case Qt::Key_PageDown: ctrl ? LevelZoom(-1) : ZoomOutStep(); return true;
    case Qt::Key_End: return OnCommand(ctrl ? kCmdGoToLoopEnd : kCmdGoToEnd);
    case Qt::Key_Home: return OnCommand(ctrl ? kCmdGoToLoopStart : kCmdGoToStart);
    case Qt::Key_BracketLeft: return OnCommand(kCmdGoToSelectionStart);
    case Qt::Key_BracketRight: return OnCommand(kCmdGoToSelectionEnd);
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (!ctrl || (e->modifiers() & Qt::ShiftModifier)) return false;
      // Qt does not tell the two Ctrl keys apart: the loop start moves with Ctrl alone, the end with Ctrl+Alt.
      NudgeLoopPoint((e->modifiers() & Qt::AltModifier) ? 1 : 0,
                     e->key() == Qt::Key_Up || e->key() == Qt::Key_Right, false);
      return true;
    default: return false;
  }
}

void CCorvelSampleView::keyPressEvent(QKeyEvent* e) {
  if (!HandleKey(e)) CCorvelEditorView::keyPressEvent(e);
}

void CCorvelSampleView::keyReleaseEvent(QKeyEvent* e) {
  const int k = e->key();
  // A held key also sends releases marked as auto-repeat. Skipping those gives one command for the
  // whole run.
  if ((k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right) &&
      (e->modifiers() & Qt::ControlModifier) && !e->isAutoRepeat()) {
    CommitLoopPoints();
    return;
  }
  CCorvelEditorView::keyReleaseEvent(e);
}

void CCorvelSampleView::wheelEvent(QWheelEvent* e) {
  // An event left unaccepted goes on to the parent widget, which is how the wheel reaches what
  // lies under the view when no sample is shown.
  e->setAccepted(OnWheel(e->angleDelta().y(), e->modifiers() & Qt::ControlModifier, e->position().toPoint()));
}

// Gives the view's shortcuts and wheel zoom to its direct children, which would otherwise receive
// these events themselves. Returning true keeps the event from the child.
bool CCorvelSampleView::eventFilter(QObject* watched, QEvent* e) {
  auto* w = dynamic_cast<QWidget*>(watched);
  if (w && w->parentWidget() == this) {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      // The typed fields keep their own keys; the shortcuts that are no typing still apply.
      const bool typing = dynamic_cast<CDibLinkedEdit*>(w) &&
                          (k->key() == Qt::Key_Home || k->key() == Qt::Key_End || k->key() == Qt::Key_Left ||
                           k->key() == Qt::Key_Right) && !(k->modifiers() & Qt::ControlModifier);
      if (!typing && HandleKey(k)) return true;
    } else if (e->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      const int key = k->key();
      if ((key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) &&
          (k->modifiers() & Qt::ControlModifier) && !k->isAutoRepeat()) {
        // The counterpart of keyReleaseEvent, for nudges made while a child has the focus.
        CommitLoopPoints();
        return true;
      }
    } else if (e->type() == QEvent::Wheel && w != c_.hscroll && w != c_.vscroll) {
      auto* we = static_cast<QWheelEvent*>(e);
      // The position is relative to the child, while OnWheel compares it with geometries in the
      // view, so it is mapped first. Scroll bars are left out above and keep their own wheel
      // handling.
      if (OnWheel(we->angleDelta().y(), we->modifiers() & Qt::ControlModifier, w->mapToParent(we->position().toPoint())))
        return true;
    }
  }
  return CCorvelEditorView::eventFilter(watched, e);
}

void CCorvelSampleView::CommitBeatMarkerMove(const WaveformMarker& marker) {
  // The marker already has the dragged frame, while its owner still holds the old position. That
  // is how a move is recognised, and why the command can be given both states.
  const auto* beat = static_cast<const CCvBeatMarker*>(marker.owner);
  // A beat let go where it was is no change.
  if (!beat || !Hub() || beat->position == marker.frame) return;
  // The change is made on a copy. The beat itself stays as it was and goes into the command as the
  // state before the move.
  CCvBeatMarker moved = *beat;
  moved.position = marker.frame;
  SubmitCommand(new CorvelSetBeatMarkerCommand(Hub(), static_cast<uint16_t>(SampleNumber()), *beat, moved, 0), 2);
}

void CCorvelSampleView::CommitNoteMarkerMove(const WaveformMarker& marker) {
  const auto* onset = static_cast<const CCvNoteOnset*>(marker.owner);
  if (!onset || !Hub()) return;
  // As with beats, a copy takes the new position and the untouched onset serves as the old state.
  CCvNoteOnset moved = *onset;
  moved.position = marker.frame;
  SubmitCommand(new CorvelSetNoteMarkerCommand(Hub(), static_cast<uint16_t>(SampleNumber()), *onset, moved), 3);
}

// --- MIDI audition ------------------------------------------------------------------------------

int CCorvelSampleView::OnMidiToSampleView(uint32_t packed) {
  // The message is packed with the status in the lowest byte: 0x643C90 is status 0x90, data1 60
  // and data2 100. Data bytes are masked to seven bits, so heldKey_ can use 255 for "no key". The
  // result is 1 for notes and 0 for everything else, the pedal included.
  const int status = static_cast<int>(packed & 0xFF), data1 = static_cast<int>((packed >> 8) & 0x7F),
            data2 = static_cast<int>((packed >> 16) & 0x7F);
  // The status ranges cover all sixteen MIDI channels. Letting go of a key other than the last one
  // pressed changes nothing here. With the pedal down, the cursor update waits for the pedal.
  if (status >= 0x80 && status <= 0x8F) {
    if (data1 == heldKey_) {
      heldKey_ = 255;
      if (!sustain_) UpdateCursorFromPlayer();
    }
    return 1;
  }
  if (status >= 0x90 && status <= 0x9F) {
    UpdateCursorFromPlayer();
    heldKey_ = data1;
    TogglePlayback(!active_ || (QApplication::keyboardModifiers() & Qt::ControlModifier), data1 - 12);
    return 1;
  }
  if (status >= 0xB0 && status <= 0xBF && Hub() && data1 == Hub()->GetControllerNumber(20)) {
    sustain_ = data2 != 0;
    // Lifting the pedal makes up for the update that the key release left out, provided no key is
    // held and this sample is the one sounding.
    if (data2 == 0 && IsAuditioningThisSample() && heldKey_ == 255) UpdateCursorFromPlayer();
  }
  return 0;
}
