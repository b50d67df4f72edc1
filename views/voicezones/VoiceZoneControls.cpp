#include "views/voicezones/VoiceZoneControls.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "controls/CorvelSkins.h"

namespace {
constexpr int kFirstKey = 21;
constexpr int kKeySlots = 88;
const QColor kBand(0xFF, 0x00, 0x00, 0x80);

QString SignedInt(const ControlValue& v) { return QString::asprintf("%+d", v.AsInt()); }
}  // namespace

void RegisterVoiceZoneSkins() {
  static bool done = false;
  if (done) return;
  done = true;
  // A sunken groove the slider's thumb rides in.
  CorvelRegisterSkin(kSkinZoneVolumeSliderTrack, [] {
    QImage img(96, 16, QImage::Format_RGB32);
    img.fill(QColor(0x3b, 0x44, 0x4f));
    QPainter p(&img);
    QLinearGradient g(0, 6, 0, 10);
    g.setColorAt(0, QColor(0x14, 0x18, 0x1d));
    g.setColorAt(1, QColor(0x3a, 0x43, 0x4e));
    p.fillRect(QRect(2, 6, 92, 4), g);
    return img;
  });
}

CVoiceZoneGroupSpinner::CVoiceZoneGroupSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(1), ControlValue::Int(99), ControlValue::Int(1), parent) {}

CVoiceZoneCoarseTuneSpinner::CVoiceZoneCoarseTuneSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(-72), ControlValue::Int(24), ControlValue::Int(0), parent) {}

void CVoiceZoneCoarseTuneSpinner::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = SignedInt(v);
}

CVoiceZoneVolumeSpinner::CVoiceZoneVolumeSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Float(-96.0f), ControlValue::Float(10.0f), ControlValue::Float(0.0f), parent) {}

void CVoiceZoneVolumeSpinner::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = QString::asprintf("%.1f", static_cast<double>(v.AsFloat()));
}

CVoiceZonePanSpinner::CVoiceZonePanSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(-64), ControlValue::Int(63), ControlValue::Int(0), parent) {}

void CVoiceZonePanSpinner::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = SignedInt(v);
}

CVoiceZoneRegionSpinner::CVoiceZoneRegionSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(0), ControlValue::Int(10000), ControlValue::Int(0), parent) {}

CVoiceZoneVolumeSlider::CVoiceZoneVolumeSlider(QWidget* parent)
    : CCorvelSlider((RegisterVoiceZoneSkins(), kSkinZoneVolumeSliderTrack), 0, kSkinSliderThumb, kSkinSliderThumbMask,
                    parent) {
  SetRange(ControlValue::Float(-96.0f), ControlValue::Float(10.0f));
  SetDefault(0, ControlValue::Float(0.0f));
  StoreValue(0, ControlValue::Float(0.0f));
  SetPageStep(12);
}

void CVoiceZoneVolumeSlider::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = QString::asprintf("%+d", RoundHalfAway(v.AsDouble()));
}

CVoiceZoneVolumeKnob::CVoiceZoneVolumeKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  SetRange(ControlValue::Float(-96.0f), ControlValue::Float(10.0f));
  SetDefault(0, ControlValue::Float(0.0f));
  StoreValue(0, ControlValue::Float(0.0f));
}

CVoiceZonePanKnob::CVoiceZonePanKnob(QWidget* parent) : CCorvelBipolarKnob(parent) {
  SetRange(ControlValue::Int(-64), ControlValue::Int(63));
  StartAt(ControlValue::Int(0));
}

// --- original key -----------------------------------------------------------------

QRect OriginalKeyBand(int key, int width, int height) {
  if (key < kFirstKey || key >= kFirstKey + kKeySlots || width <= 0) return {};
  const int left = width * (key - kFirstKey) / kKeySlots;
  const int right = width * (key - kFirstKey + 1) / kKeySlots;
  return QRect(left, 0, right - left, height);
}

CVoiceZoneOriginalKeyOverlay::CVoiceZoneOriginalKeyOverlay(QWidget* parent)
    : CDibValuedControl(kSkinZoneKeyRange, 0, 1, parent) {
  SetLimits(0, ControlValue::Int(0), ControlValue::Int(127));
}

bool CVoiceZoneOriginalKeyOverlay::Create(QWidget* parent, const QPoint& point, int id) {
  const bool made = CDibValuedControl::Create(parent, point, id, kControlVisible);
  setEnabled(false);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // See-through: what lies beneath is painted first.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  return made;
}

void CVoiceZoneOriginalKeyOverlay::SetValue(int index, const ControlValue& value, bool byUser, bool) {
  if (index != 0) return;
  ControlValue v = value;
  if (byUser) v = Clamp(v, Minimum(0), Maximum(0));
  const ControlValue& old = Value(0);
  if (old.HasKind() && old == v) return;
  if (old.HasKind() && parentWidget()) {
    const QRect band = OriginalKeyBand(old.AsInt(), width(), height());
    if (!band.isEmpty()) parentWidget()->update(band.translated(pos()));
  }
  StoreValue(0, v);
  update();
}

void CVoiceZoneOriginalKeyOverlay::paintEvent(QPaintEvent*) {
  if (!Value(0).HasKind()) return;
  const QRect band = OriginalKeyBand(Value(0).AsInt(), width(), height());
  if (band.isEmpty()) return;
  // The window system composes the range beneath before this paint, so its
  // current picture is under the band already; drawing it again here would
  // darken its translucent lines.
  QPainter p(this);
  p.fillRect(band, kBand);
}
