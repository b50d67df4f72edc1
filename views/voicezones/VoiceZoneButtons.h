#pragma once
// The voice zones view's buttons: the row toggles (expand, mute, solo) and
// the waveform panel's zoom buttons.
#include "controls/CDibButton.h"

enum VoiceZoneButtonSkin : int {
  kSkinZoomInButton = 4317,
  kSkinZoomOutButton = 4318,
  kSkinZoneExpandButton = 4406,
  kSkinZoneMuteButton = 4416,
  kSkinZoneSoloButton = 4417,
};

// Puts the buttons' skins under their ids (once).
void RegisterVoiceZoneButtonSkins();

// A toggle of one value 0 or 1; the skin's rows are off, on, mixed.
class CVoiceZoneToggleButton : public CDibButton {
 public:
  CVoiceZoneToggleButton(int bitmapId, QWidget* parent);
};
class CVoiceZoneExpandButton : public CVoiceZoneToggleButton {
 public:
  explicit CVoiceZoneExpandButton(QWidget* parent = nullptr) : CVoiceZoneToggleButton(kSkinZoneExpandButton, parent) {}
};
class CVoiceZoneMuteButton : public CVoiceZoneToggleButton {
 public:
  explicit CVoiceZoneMuteButton(QWidget* parent = nullptr) : CVoiceZoneToggleButton(kSkinZoneMuteButton, parent) {}
};
class CVoiceZoneSoloButton : public CVoiceZoneToggleButton {
 public:
  explicit CVoiceZoneSoloButton(QWidget* parent = nullptr) : CVoiceZoneToggleButton(kSkinZoneSoloButton, parent) {}
};

// Push buttons: a release over the button sends 104.
class CZoomInButton : public CDibButton {
 public:
  explicit CZoomInButton(QWidget* parent = nullptr);
};
class CZoomOutButton : public CDibButton {
 public:
  explicit CZoomOutButton(QWidget* parent = nullptr);
};
