/*
 * Keeps the waveform's selection and two stored values, its start and end frames, in step.
 * SetValue moves one end from outside, Notify stores both ends and tells the listener, and a click
 * without a drag makes a selection on release.
 */
#include "views/voicezones/CVoiceZoneWaveDisplay.h"

#include <QMouseEvent>
#include <algorithm>

CVoiceZoneWaveDisplay::CVoiceZoneWaveDisplay(QWidget* parent) : CWaveformDisplay(false, false, parent), ValuedControl(2) {}

void CVoiceZoneWaveDisplay::SetValue(int index, const ControlValue& value, bool byUser, bool) {
  if (index != 0 && index != 1) return;
  const int frame = value.AsInt();
  const int start = index == 0 ? frame : SelectionStart();
  const int end = index == 1 ? frame : SelectionEnd();
  Notify(kWaveSelectionBegin, byUser);
  SetSelection(start, end, LeftSelected(), RightSelected());
  Invalidate();
  Notify(kWaveSelectionChanged, byUser);
  Notify(kWaveSelectionEnd, byUser);
  // Runs after Notify has stored both ends, so this slot finishes with the frame as passed in.
  StoreValue(index, ControlValue::Int(frame));
}

void CVoiceZoneWaveDisplay::Notify(int code, bool send) {
  switch (code) {
    case kWaveSelectionBegin:
      // Without send the listener hears nothing, yet a change still updates the stored values.
      if (send) ValuedControl::Notify(100, kAnyValueIndex);
      break;
    case kWaveSelectionChanged:
      if (HasSelection()) {
        StoreValue(0, ControlValue::Int(SelectionStart()));
        StoreValue(1, ControlValue::Int(SelectionEnd()));
      }
      break;
    case kWaveSelectionEnd:
      if (send) {
        ValuedControl::Notify(101, kAnyValueIndex);
        ValuedControl::Notify(102, kAnyValueIndex);
      }
      break;
    default:
      break;
  }
  // The selection replaces the cursor here: the view shows no edit cursor.
  if (EditCursor() >= 0) SetEditCursor(-1, false);
}

void CVoiceZoneWaveDisplay::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !HoldsCapture()) return CWaveformDisplay::mouseReleaseEvent(e);
  if (!HasSelection()) {
    const int x = std::clamp(e->position().toPoint().x(), 0, std::max(0, width() - 1));
    const int zoom = Zoom();
    // Zoom is frames per pixel, or pixels per frame when negative. At x 10, zoom 4 adds 40 frames
    // and zoom -4 adds 2.
    const int f = zoom >= 0 ? FirstVisibleFrame() + x * zoom : FirstVisibleFrame() - x / zoom;
    SetSelection(f, f + 1, true, true);
    // If the selection is still exactly that one frame step, the click takes the whole sample
    // instead.
    if (SelectionStart() == f && SelectionEnd() == f + 1) SetSelection(0, FrameCount() - 1, true, true);
    Notify(kWaveSelectionChanged, true);
  }
  // The base ends the drag (102 to the view), then drops the drag state and capture.
  CWaveformDisplay::mouseReleaseEvent(e);
}
