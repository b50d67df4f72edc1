// The voice processing view's panel, drawn in code: the section groups with
// the printed captions of the controls that keep their place on every page.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "controls/CorvelSkins.h"

namespace {
const QColor kPanelTop(0x3b, 0x44, 0x4f);
const QColor kPanelBottom(0x30, 0x38, 0x42);
const QColor kGroup(0x28, 0x2f, 0x38);
const QColor kGroupLine(0x4a, 0x55, 0x62);
const QColor kCaption(0xa9, 0xb6, 0xc4);

void Group(QPainter& p, int l, int t, int r, int b) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kGroupLine, 1));
  p.setBrush(kGroup);
  p.drawRoundedRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1), 5, 5);
}

void Caption(QPainter& p, int x, int y, int w, const char* text) {
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(8);
  p.setFont(f);
  p.setPen(kCaption);
  p.drawText(QRect(x, y, w, 10), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromLatin1(text));
}

QImage Background() {
  QImage image(690, 570, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 570);
  g.setColorAt(0, kPanelTop);
  g.setColorAt(1, kPanelBottom);
  p.fillRect(image.rect(), g);
  Group(p, 10, 20, 222, 81);    // tuning
  Group(p, 159, 81, 222, 159);  // bend
  Group(p, 12, 97, 151, 170);   // Tempocoil
  Group(p, 10, 173, 183, 296);  // key
  Group(p, 188, 162, 305, 296); // glide
  Group(p, 225, 20, 300, 159);  // chorus
  // The filter's group is wide at the top, beside the amplifier, and narrow
  // below it, where the cords' group begins.
  {
    QPainterPath wide, narrow;
    wide.addRoundedRect(QRectF(310.5, 6.5, 487 - 310 - 1, 199 - 6 - 1), 5, 5);
    narrow.addRoundedRect(QRectF(310.5, 6.5, 449 - 310 - 1, 297 - 6 - 1), 5, 5);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kGroupLine, 1));
    p.setBrush(kGroup);
    p.drawPath(wide.united(narrow));
  }
  Group(p, 489, 5, 689, 199);   // amplifier
  Group(p, 451, 201, 687, 493); // cords
  Group(p, 4, 298, 447, 494);   // modulators
  Group(p, 4, 496, 687, 568);   // selection and keyboard
  Caption(p, 156, 34, 50, "FIXED PITCH");
  Caption(p, 14, 156, 44, "SPEED (%)");
  Caption(p, 102, 110, 50, "LOOP START");
  Caption(p, 14, 231, 44, "DELAY");
  Caption(p, 138, 231, 44, "OFFSET");
  Caption(p, 70, 186, 70, "LATCH");
  Caption(p, 70, 218, 70, "TEMPO DELAY");
  Caption(p, 12, 255, 32, "GROUP");
  Caption(p, 12, 276, 32, "MODE");
  Caption(p, 190, 262, 28, "RATE");
  Caption(p, 262, 34, 36, "AMOUNT");
  Caption(p, 262, 74, 36, "WIDTH");
  Caption(p, 262, 114, 36, "ITD");
  Caption(p, 492, 62, 60, "VOLUME (dB)");
  Caption(p, 620, 62, 60, "PAN");
  Caption(p, 508, 76, 46, "WET/DRY");
  Caption(p, 622, 76, 50, "ENV DEPTH");
  Caption(p, 505, 112, 50, "MAIN");
  Caption(p, 545, 112, 50, "SEND 1");
  Caption(p, 582, 112, 50, "SEND 2");
  Caption(p, 619, 112, 50, "SEND 3");
  Caption(p, 596, 187, 56, "CLASSIC");
  Caption(p, 460, 236, 70, "SOURCE");
  Caption(p, 544, 236, 56, "AMOUNT");
  Caption(p, 603, 236, 70, "DESTINATION");
  Caption(p, 8, 501, 32, "GROUP");
  return image;
}
}  // namespace

void RegisterVoiceProcessingBackground() {
  static const bool done = (CorvelRegisterSkin(4602, Background), true);
  (void)done;
}
