#pragma once
// The voice zones view's edit boxes and text displays: each fixes its skin
// and ink; the number displays let clicks fall through to the view.
#include "controls/CDibButton.h"
#include "controls/CDibEdit.h"
#include "controls/CDibTextDisplay.h"

// Puts the fields' skins under their ids (once).
void RegisterVoiceZoneFieldSkins();

inline constexpr QRgb kZoneNumberInk = 0xE6141414;
inline constexpr QRgb kZoneFieldInk = 0xE6000000;

class CVoiceZoneEdit : public CDibLinkedEdit {
 public:
  CVoiceZoneEdit(int bitmapId, QWidget* parent);
};

#define TARROW_ZONE_EDIT(name, skin)                                                     \
  class name : public CVoiceZoneEdit {                                                   \
   public:                                                                               \
    explicit name(QWidget* parent = nullptr) : CVoiceZoneEdit(skin, parent) {}           \
  };
TARROW_ZONE_EDIT(CVoiceZoneGroupEdit, 4410)
TARROW_ZONE_EDIT(CVoiceZoneSmallEdit, 4405)
TARROW_ZONE_EDIT(CVoiceZoneSmallerEdit, 4446)
TARROW_ZONE_EDIT(CVoiceZoneMediumEdit, 4430)
TARROW_ZONE_EDIT(CVoiceZoneMediumishEdit, 4444)
TARROW_ZONE_EDIT(CVoiceZoneLargishEdit, 4445)
TARROW_ZONE_EDIT(CVoiceZoneLargeEdit, 4407)
TARROW_ZONE_EDIT(CVoiceZoneRegionEdit, 4428)
#undef TARROW_ZONE_EDIT

// A display the user cannot reach: disabled, no tab stop, clicks go to the view.
class CVoiceZonePassiveDisplay : public CDibTextDisplay {
 public:
  CVoiceZonePassiveDisplay(int bitmapId, bool transparent, uint32_t align, QWidget* parent);
  bool Create(QWidget* parent, const QPoint& point, int id);

 private:
  uint32_t align_;
};
class CVoiceZoneVoiceNumberDisplay : public CVoiceZonePassiveDisplay {
 public:
  explicit CVoiceZoneVoiceNumberDisplay(QWidget* parent = nullptr);
};
class CVoiceZoneZoneNumberDisplay : public CVoiceZonePassiveDisplay {
 public:
  explicit CVoiceZoneZoneNumberDisplay(QWidget* parent = nullptr);
};
class CVoiceZoneSelectionDisplay : public CVoiceZonePassiveDisplay {
 public:
  explicit CVoiceZoneSelectionDisplay(QWidget* parent = nullptr);
};

// The names shown for a menu or picker button; a click reaches the button.
class CVoiceZoneSampleDisplay : public CDibButtonTextDisplay {
 public:
  explicit CVoiceZoneSampleDisplay(QWidget* parent = nullptr);
};
class CVoiceZoneCcSourceDisplay : public CDibButtonTextDisplay {
 public:
  explicit CVoiceZoneCcSourceDisplay(QWidget* parent = nullptr);
};
class CVoiceZoneSelectedSampleDisplay : public CDibButtonTextDisplay {
 public:
  explicit CVoiceZoneSelectedSampleDisplay(QWidget* parent = nullptr);
};
