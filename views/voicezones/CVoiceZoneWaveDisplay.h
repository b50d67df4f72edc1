#pragma once
// The region page's waveform: a selection that reads as two values (start
// and end frame), reported to the view once per gesture, at its end. A
// plain click selects the whole sample.
#include "controls/ControlValue.h"
#include "views/sampleeditor/CWaveformDisplay.h"

class CVoiceZoneWaveDisplay : public CWaveformDisplay, public ValuedControl {
 public:
  explicit CVoiceZoneWaveDisplay(QWidget* parent = nullptr);

  // ValuedControl: 0 the selection start, 1 its end; the other end and the
  // channel flags stay.
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  QWidget* ControlWindow() override { return this; }
  int ControlId() const override { return GetDlgCtrlID(); }

  // The display's own codes become the value protocol's: 100 at a drag's
  // start, 101 and 102 at its end; the values follow the selection.
  void Notify(int code, bool send) override;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};
