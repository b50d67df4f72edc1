/*
 * Passes each range control's skin and axis to its base class, and decides whether an end reads as
 * a note name or as plain text.
 */
#include "controls/CorvelRanges.h"

#include "app/CRestrictedEdit.h"

CCorvelRangeControl::CCorvelRangeControl(int bitmapId, int axisLow, int axisHigh, bool noteNames, QWidget* parent)
    : CDibRangeControl(bitmapId, kSkinRangeColourStrip, 0x60000000u, 0, 0, 0, axisLow, axisHigh, parent),
      noteNames_(noteNames) {}

void CCorvelRangeControl::FormatValue(int index, const ControlValue& value, QString& out) {
  // Indexes other than the two ends keep the base class's text, even on a key range.
  if (noteNames_ && (index == kLow || index == kHigh))
    out = FormatNoteName(value.AsInt());
  else
    CDibRangeControl::FormatValue(index, value, out);
}

CVoiceZoneRegionControl::CVoiceZoneRegionControl(QWidget* parent) : CDibSimpleRangeControl(0, kSkinRangeColourStrip, 0, parent) {
  StoreValue(0, ControlValue::Int(0));
  StoreValue(1, ControlValue::Int(0));
}
