#pragma once
// The range controls of the links and voice zones views: the key, velocity
// and controller ranges, differing in skin, shown span and how ends read.
#include "controls/CDibRangeControl.h"
#include "controls/CorvelSpanSkins.h"

// A range control of the views: line colour 0x60000000, the kit's colour strip.
class CCorvelRangeControl : public CDibRangeControl {
 public:
  CCorvelRangeControl(int bitmapId, int axisLow, int axisHigh, bool noteNames, QWidget* parent = nullptr);
  // The ends as note names on a key range, every value as "%d" otherwise.
  void FormatValue(int index, const ControlValue& value, QString& out) override;

 private:
  bool noteNames_;
};

#define TARROW_RANGE(name, skin, low, high, notes) \
  class name : public CCorvelRangeControl {         \
   public:                                          \
    explicit name(QWidget* parent = nullptr) : CCorvelRangeControl(skin, low, high, notes, parent) {} \
  };
TARROW_RANGE(CCorvelLinksKeyRangeControl, kSkinLinksKeyRange, 21, 108, true)
TARROW_RANGE(CCorvelLinksVelocityRangeControl, kSkinLinksVelocityRange, 0, 127, false)
TARROW_RANGE(CCorvelLinksCcRangeControl, kSkinLinksCcRange, 0, 127, false)
TARROW_RANGE(CVoiceZoneKeyRangeControl, kSkinZoneKeyRange, 21, 108, true)
TARROW_RANGE(CVoiceZoneVelocityRangeControl, kSkinZoneVelocityRange, 0, 127, false)
TARROW_RANGE(CVoiceZoneCcRangeControl, kSkinZoneCcRange, 0, 127, false)
#undef TARROW_RANGE

// One row's region of the voice zones grid: both ends start at 0.
class CVoiceZoneRegionControl : public CDibSimpleRangeControl {
 public:
  explicit CVoiceZoneRegionControl(QWidget* parent = nullptr);
};
