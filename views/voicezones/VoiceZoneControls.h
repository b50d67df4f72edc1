#pragma once
// The voice zones view's own controls: thin kit subclasses that fix a skin,
// a range, a default and a value text, plus the band that marks a zone's
// original key over the key range control of its row.
#include <QPointer>
#include <QRect>

#include "controls/CDibControl.h"
#include "controls/CDibSpinner.h"
#include "controls/CorvelKnobs.h"
#include "controls/CorvelRanges.h"
#include "controls/CorvelSliders.h"

enum VoiceZoneSkin : int {
  kSkinZoneVolumeSliderTrack = 4421,
};

// Puts the view's own skins under their ids (once).
void RegisterVoiceZoneSkins();

// The typed characters of the view's numeric fields.
inline constexpr char kZoneUnsignedDigits[] = "0123456789";
inline constexpr char kZoneVolumeChars[] = "-.0123456789";

class CVoiceZoneGroupSpinner : public CCorvelSpinner {
 public:
  explicit CVoiceZoneGroupSpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QString::fromLatin1(kZoneUnsignedDigits); }
};

class CVoiceZoneCoarseTuneSpinner : public CCorvelSpinner {
 public:
  explicit CVoiceZoneCoarseTuneSpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QString::fromLatin1(kSignedDigits); }
  void FormatValue(const ControlValue& v, QString& out) override;
};

class CVoiceZoneVolumeSpinner : public CCorvelSpinner {
 public:
  explicit CVoiceZoneVolumeSpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QString::fromLatin1(kZoneVolumeChars); }
  void FormatValue(const ControlValue& v, QString& out) override;
};

class CVoiceZonePanSpinner : public CCorvelSpinner {
 public:
  explicit CVoiceZonePanSpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QString::fromLatin1(kSignedDigits); }
  void FormatValue(const ControlValue& v, QString& out) override;
};

class CVoiceZoneRegionSpinner : public CCorvelSpinner {
 public:
  explicit CVoiceZoneRegionSpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QString::fromLatin1(kZoneUnsignedDigits); }
};

// Shows whole decibels, rounded half away from zero.
class CVoiceZoneVolumeSlider : public CCorvelSlider {
 public:
  explicit CVoiceZoneVolumeSlider(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QString::fromLatin1(kSignedDigits); }
};

class CVoiceZoneVolumeKnob : public CCorvelUnipolarKnob {
 public:
  explicit CVoiceZoneVolumeKnob(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QStringLiteral("+-0123456789."); }
};

class CVoiceZonePanKnob : public CCorvelBipolarKnob {
 public:
  explicit CVoiceZonePanKnob(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QString::fromLatin1(kSignedDigits); }
};

// The key slot of a band over a key window of width w: keys 21..108 fill 88
// equal slots; an empty rectangle for a key outside them.
QRect OriginalKeyBand(int key, int width, int height);

// Marks the original key with a half-transparent red band over the key
// range control beneath; the mouse passes through to that control.
class CVoiceZoneOriginalKeyOverlay : public CDibValuedControl {
 public:
  explicit CVoiceZoneOriginalKeyOverlay(QWidget* parent = nullptr);
  void LinkKeyRange(CVoiceZoneKeyRangeControl* range) { range_ = range; }
  CVoiceZoneKeyRangeControl* KeyRange() const { return range_; }
  // Disabled and transparent to the mouse, so the range beneath is edited.
  bool Create(QWidget* parent, const QPoint& point, int id);
  // Never notifies; repaints the parent under the old band, then itself.
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPointer<CVoiceZoneKeyRangeControl> range_;
};
