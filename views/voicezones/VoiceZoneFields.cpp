#include "views/voicezones/VoiceZoneFields.h"

#include <QPainter>

#include "controls/CorvelSkins.h"

namespace {
// A light well the dark ink reads on.
QImage Field(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(0xd8, 0xde, 0xe4));
  QPainter p(&img);
  p.setPen(QColor(0x8a, 0x95, 0xa2));
  p.drawRect(0, 0, w - 1, h - 1);
  return img;
}
// A transparent display's bitmap only sizes it.
QImage Clear(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}
}  // namespace

void RegisterVoiceZoneFieldSkins() {
  static bool done = false;
  if (done) return;
  done = true;
  struct Skin {
    int id, w;
    bool clear;
  };
  const Skin skins[] = {{4410, 13, false}, {4405, 24, false}, {4446, 20, false},  {4430, 30, false},
                        {4444, 24, false}, {4445, 32, false}, {4407, 33, false},  {4428, 55, false},
                        {4420, 29, true},  {4422, 20, true},  {4423, 174, false}, {4413, 134, false},
                        {4402, 103, false}, {4429, 130, false}};
  for (const Skin& s : skins)
    CorvelRegisterSkin(s.id, [s] { return s.clear ? Clear(s.w, 12) : Field(s.w, 12); });
}

CVoiceZoneEdit::CVoiceZoneEdit(int bitmapId, QWidget* parent)
    : CDibLinkedEdit((RegisterVoiceZoneFieldSkins(), bitmapId), QColor::fromRgba(kZoneFieldInk), parent) {}

CVoiceZonePassiveDisplay::CVoiceZonePassiveDisplay(int bitmapId, bool transparent, uint32_t align, QWidget* parent)
    : CDibTextDisplay((RegisterVoiceZoneFieldSkins(), bitmapId), kZoneNumberInk, transparent, parent), align_(align) {}

bool CVoiceZonePassiveDisplay::Create(QWidget* parent, const QPoint& point, int id) {
  const bool made = CDibTextDisplay::Create(parent, point, id, kControlVisible);
  SetStaticStyle(align_);
  setFocusPolicy(Qt::NoFocus);
  setEnabled(false);
  // Disabled windows still swallow clicks in Qt; these belong to the view.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  return made;
}

CVoiceZoneVoiceNumberDisplay::CVoiceZoneVoiceNumberDisplay(QWidget* parent)
    : CVoiceZonePassiveDisplay(4420, true, kStaticRight, parent) {}
CVoiceZoneZoneNumberDisplay::CVoiceZoneZoneNumberDisplay(QWidget* parent)
    : CVoiceZonePassiveDisplay(4422, true, kStaticLeft, parent) {}
CVoiceZoneSelectionDisplay::CVoiceZoneSelectionDisplay(QWidget* parent)
    : CVoiceZonePassiveDisplay(4423, false, kStaticLeft, parent) {}

CVoiceZoneSampleDisplay::CVoiceZoneSampleDisplay(QWidget* parent)
    : CDibButtonTextDisplay((RegisterVoiceZoneFieldSkins(), 4413), kZoneFieldInk, false, parent) {}
CVoiceZoneCcSourceDisplay::CVoiceZoneCcSourceDisplay(QWidget* parent)
    : CDibButtonTextDisplay((RegisterVoiceZoneFieldSkins(), 4402), kZoneFieldInk, false, parent) {}
CVoiceZoneSelectedSampleDisplay::CVoiceZoneSelectedSampleDisplay(QWidget* parent)
    : CDibButtonTextDisplay((RegisterVoiceZoneFieldSkins(), 4429), kZoneFieldInk, false, parent) {}
