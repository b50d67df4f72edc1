#include "views/voicezones/VoiceZoneGridControls.h"

#include <QLinearGradient>
#include <QPainter>

#include "controls/CorvelSkins.h"

namespace {
const QColor kPanelTop(0x3b, 0x44, 0x4f);
const QColor kPanelBottom(0x30, 0x38, 0x42);
const QColor kGroup(0x28, 0x2f, 0x38);
const QColor kGroupLine(0x4a, 0x55, 0x62);
const QColor kCaption(0xa9, 0xb6, 0xc4);
const QColor kHeading(0xdc, 0xe4, 0xec);
const QColor kLit(0x5f, 0xb0, 0xe0);
const QColor kWell(0xd8, 0xdc, 0xe0);
const QColor kWellRim(0x52, 0x5d, 0x6a);
const QColor kStripA(0x34, 0x3c, 0x46);
const QColor kBar(0x22, 0x28, 0x30);

QFont SkinFont(int pixels, bool bold = false) {
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

void Text(QPainter& p, const QRect& r, const QString& s, int pixels = 9, Qt::Alignment a = Qt::AlignCenter,
          QColor c = kCaption, bool bold = false) {
  p.setPen(c);
  p.setFont(SkinFont(pixels, bold));
  p.drawText(r, a, s);
}

void Group(QPainter& p, const QRect& r) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kGroupLine, 1));
  p.setBrush(kGroup);
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  p.setRenderHint(QPainter::Antialiasing, false);
}

// A light field the skinned edits and displays sit in, one pixel larger all round.
void Well(QPainter& p, int x, int y, int w, int h = 12) {
  p.setPen(kWellRim);
  p.setBrush(kWell);
  p.drawRect(x - 1, y - 1, w + 1, h + 1);
}

QImage Background() {
  QImage image(690, 570, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 570);
  g.setColorAt(0, kPanelTop);
  g.setColorAt(1, kPanelBottom);
  p.fillRect(image.rect(), g);
  Group(p, QRect(3, 22, 684, 326));  // the grid
  auto head = [&](int x, const char* s) {
    Text(p, QRect(x, 32, 80, 14), QString::fromLatin1(s), 8, Qt::AlignLeft | Qt::AlignVCenter);
  };
  head(8, "M");
  head(19, "S");
  head(42, "VOICE:ZONE");
  head(99, "GRP");
  head(126, "SAMPLE");
  head(280, "DIR");
  return image;
}

QImage Tabs() {
  static const char* const kLabels[kZonePageCount] = {"MIX/TUNE", "KEY WIN",  "VEL WIN",  "RT WIN",
                                                      "CC WIN 1", "CC WIN 2", "CC WIN 3", "CC WIN 4",
                                                      "CC WIN 5", "REGION",   "DETAILS"};
  QImage image(627, 17 * kZonePageCount, QImage::Format_RGB32);
  QPainter p(&image);
  for (int sel = 0; sel < kZonePageCount; ++sel) {
    const int y = 17 * sel;
    p.fillRect(QRect(0, y, 627, 17), kPanelTop);
    for (int t = 0; t < kZonePageCount; ++t) {
      const QRect r(t * 57, y, 57, 17);
      const bool on = t == sel;
      p.setPen(kGroupLine);
      p.setBrush(on ? kLit.darker(160) : kGroup);
      p.drawRect(r.adjusted(0, 1, -1, -1));
      Text(p, r, QString::fromLatin1(kLabels[t]), 9, Qt::AlignCenter, on ? kHeading : kCaption, on);
    }
  }
  return image;
}

QImage GridLabels() {
  QImage image(354 * 7, 26, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), kGroup);
  auto columns = [&](int frame, std::initializer_list<std::pair<int, const char*>> heads, int w = 0) {
    for (auto [x, s] : heads)
      Text(p, QRect(354 * frame + x, 6, w ? w : 80, 16), QString::fromLatin1(s), 8, Qt::AlignLeft | Qt::AlignVCenter);
  };
  columns(0, {{40, "VOLUME"}, {172, "PAN"}, {240, "X'POSE"}, {276, "COARSE"}, {316, "FINE"}});
  // A keyboard over the key range's span, keys 21..108, each key over its
  // slot of the row range controls (which sit two pixels right of the labels).
  {
    const int x0 = 354 + 2, w = 351;
    p.fillRect(QRect(x0, 4, w, 20), Qt::white);
    for (int k = 21; k <= 108; ++k) {
      const int x = x0 + (k - 21) * w / 88;
      const int pc = k % 12;
      if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10) p.fillRect(QRect(x, 4, w / 88, 12), Qt::black);
      if (pc == 0) p.fillRect(QRect(x, 4, 1, 20), QColor(0x80, 0x80, 0x80));
    }
  }
  columns(2, {{120, "VELOCITY WINDOW"}}, 140);
  columns(3, {{120, "REALTIME WINDOW"}}, 140);
  columns(4, {{6, "SOURCE"}, {200, "WINDOW"}});
  columns(5, {{130, "SAMPLE REGION"}}, 140);
  columns(6, {{3, "LOW"}, {36, "FADE"}, {70, "HIGH"}, {103, "FADE"}, {135, "OR KEY"}, {171, "VOL"}, {206, "PAN"},
              {240, "X'POSE"}, {276, "COARSE"}, {312, "FINE"}});
  return image;
}

QImage SampleStrip() {
  QImage image(213, 16 * 4, QImage::Format_RGB32);
  QPainter p(&image);
  for (int f = 0; f < 4; ++f) {
    const int y = 16 * f;
    p.fillRect(QRect(0, y, 213, 16), f == 3 ? kGroup : kStripA);
    p.setPen(kBar);
    p.drawLine(0, y + 15, 212, y + 15);
    if (f == 0 || f == 1) Well(p, 2, y + 2, 13);
    if (f == 0) Text(p, QRect(30, y, 180, 16), QStringLiteral("* Multisample *"), 9, Qt::AlignLeft | Qt::AlignVCenter);
    if (f == 1 || f == 2) {
      Well(p, 29, y + 2, 134);
      Well(p, 181, y + 2, 20);
    }
  }
  return image;
}

QImage PageStrip() {
  QImage image(354, 16 * 9, QImage::Format_RGB32);
  QPainter p(&image);
  for (int f = 0; f < 9; ++f) {
    const int y = 16 * f;
    p.fillRect(QRect(0, y, 354, 16), f == 0 ? kGroup : kStripA);
    p.setPen(kBar);
    p.drawLine(0, y + 15, 353, y + 15);
    auto bar = [&](int x, int w) { p.fillRect(QRect(x, y + 3, w, 10), kBar); };
    switch (f) {
      case 1:
      case 2:
        bar(2, 138);
        bar(149, 80);
        Well(p, 311, y + 2, 33);
        if (f == 2) {
          Well(p, 241, y + 2, 24);
          Well(p, 276, y + 2, 24);
        }
        break;
      case 3:
        for (int k = 24; k <= 108; k += 12) p.fillRect(QRect(2 + (k - 21) * 351 / 88, y + 10, 1, 5), kCaption);
        bar(2, 351);
        break;
      case 4:
        bar(2, 351);
        break;
      case 5:
        Well(p, 5, y + 2, 103);
        bar(126, 226);
        break;
      default: {
        // The number fields of the details page; which are wells depends on the row kind.
        static const int kX[10] = {3, 37, 69, 103, 135, 169, 204, 240, 275, 310};
        static const int kW[10] = {24, 20, 24, 20, 24, 24, 24, 24, 24, 33};
        for (int i = 0; i < 10; ++i) {
          const bool shown = f == 8 || (f == 6 && i != 7 && i != 8) || (f == 7 && i != 4);
          if (shown && f != 0) Well(p, kX[i], y + 2, kW[i]);
        }
        break;
      }
    }
  }
  return image;
}

QImage DetailPanel() {
  QImage image(685 * 5, 163, QImage::Format_RGB32);
  QPainter p(&image);
  for (int f = 0; f < 5; ++f) {
    const int x = 685 * f;
    p.fillRect(QRect(x, 0, 685, 163), kPanelBottom);
    Group(p, QRect(x + 1, 1, 683, 161));
    auto cap = [&](int cx, int cy, const char* s, int w = 60) {
      Text(p, QRect(x + cx, cy, w, 11), QString::fromLatin1(s), 8, Qt::AlignLeft | Qt::AlignVCenter);
    };
    // Positions are the detail controls' less the panel's (3, 351).
    cap(10, 12, "SAMPLE");
    if (f == 0 || f == 3) Text(p, QRect(x + 10, 25, 130, 12), QStringLiteral("* Multisample *"), 9,
                               Qt::AlignLeft | Qt::AlignVCenter);
    if (f == 1 || f == 2 || f == 4)
      Text(p, QRect(x + 157, 12, 38, 11), QStringLiteral("ORIG. KEY"), 7, Qt::AlignLeft | Qt::AlignVCenter);
    if (f == 0 || f == 2)
      Text(p, QRect(x + 196, 12, 40, 11), QStringLiteral("GROUP"), 7, Qt::AlignLeft | Qt::AlignVCenter);
    if (f == 1 || f == 2 || f == 4) cap(157, 42, "DIRECTION");
    if (f == 4) {
      cap(10, 42, "REGION START", 80);
      cap(89, 42, "REGION END", 80);
      cap(250, 146, "SENS.");
    }
    cap(7, 97, "MUTE", 34);
    cap(7, 127, "SOLO", 34);
    if (f != 3) {
      static const char* const kKnobs[5] = {"VOLUME", "PAN", "FINE TUNE", "COARSE", "X'POSE"};
      static const int kKnobX[5] = {52, 107, 163, 219, 273};  // the knobs' left edges in the view
      const int knobs = (f == 1 || f == 4) ? 3 : 5;
      for (int k = 0; k < knobs; ++k)
        Text(p, QRect(x + kKnobX[k] - 3 + 13 - 28, 97, 56, 11), QString::fromLatin1(kKnobs[k]), 8, Qt::AlignCenter);
    }
    if (f == 0 || f == 1 || f == 2) {
      static const char* const kRows[8] = {"KEY", "VEL", "RT", "CC1", "CC2", "CC3", "CC4", "CC5"};
      static const int kD[4] = {0, 41, 86, 127};
      static const char* const kCols[4] = {"LOW", "FADE", "HIGH", "FADE"};
      for (int c = 0; c < 4; ++c) cap(501 + kD[c], 14, kCols[c], 40);
      const int rows = f == 1 ? 2 : 8;
      for (int w = 0; w < rows; ++w) cap(470, 28 + 15 * w, kRows[w], 30);
      if (f != 1) cap(336, 60, "SOURCE", 60);
    }
  }
  return image;
}

QImage Colon() {
  QImage image(2, 13, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(QRect(0, 4, 2, 2), kCaption);
  p.fillRect(QRect(0, 9, 2, 2), kCaption);
  return image;
}
}  // namespace

void DrawVoiceZoneNumberWell(QPainter& p, const QPoint& at) { Well(p, at.x(), at.y(), 53, 11); }

void RegisterVoiceZoneGridSkins() {
  static bool done = false;
  if (done) return;
  done = true;
  CorvelRegisterSkin(kSkinZonesBackground, Background);
  CorvelRegisterSkin(kSkinZoneGridTabs, Tabs);
  CorvelRegisterSkin(kSkinZoneGridLabels, GridLabels);
  CorvelRegisterSkin(kSkinZoneSampleStrip, SampleStrip);
  CorvelRegisterSkin(kSkinZonePageStrip, PageStrip);
  CorvelRegisterSkin(kSkinZoneDetailPanel, DetailPanel);
  CorvelRegisterSkin(kSkinZoneColon, Colon);
}

CVoiceZoneGridTabs::CVoiceZoneGridTabs(QWidget* parent)
    : CDibTabControl((RegisterVoiceZoneGridSkins(), kSkinZoneGridTabs), kZonePageCount, false, parent) {}

CVoiceZoneGridLabels::CVoiceZoneGridLabels(QWidget* parent)
    : CDibPage((RegisterVoiceZoneGridSkins(), kSkinZoneGridLabels), 0, 7, parent) {}

CVoiceZoneParameterPages::CVoiceZoneParameterPages(QWidget* parent)
    : CDibPage((RegisterVoiceZoneGridSkins(), kSkinZoneDetailPanel), 0, 5, parent) {}

CVoiceZoneStripBase::CVoiceZoneStripBase(int bitmapId, int frames, QWidget* parent)
    : CDibPage((RegisterVoiceZoneGridSkins(), bitmapId), 0, 1, parent) {
  SetGrid(frames, 1);
}

void CVoiceZoneStripBase::SetFrame(int frame) {
  if (frame != State()) SetState(frame);
}

CVoiceZoneColonDisplay::CVoiceZoneColonDisplay(QWidget* parent)
    : CDibIndicator((RegisterVoiceZoneGridSkins(), kSkinZoneColon), 0, 1, parent) {}

CVoiceZoneScrollbar::CVoiceZoneScrollbar(QWidget* parent)
    : CDibScrollbar(kSkinZoneScrollTrack, kSkinVerticalThumb, kSkinDownArrow, kSkinUpArrow, kSkinArrowMask, 1, parent) {}

CVoiceZoneWaveScrollbar::CVoiceZoneWaveScrollbar(QWidget* parent)
    : CDibScrollbar(kSkinZoneHScrollTrack, kSkinHorizontalThumb, kSkinRightArrow, kSkinLeftArrow, kSkinArrowMask, 1,
                    parent) {}

CVoiceZoneSampleButton::CVoiceZoneSampleButton(QWidget* parent) : CCorvelDialogButton(parent) {}

std::unique_ptr<CDibChoiceDialog> CVoiceZoneSampleButton::MakeDialog() {
  return maker_ ? maker_(window()) : nullptr;
}
