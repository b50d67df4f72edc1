/*
 * Draws a strip of five arrows as a skin and shows the one that matches a zone's playback
 * direction. The constructor registers the skin, ShowChoice picks the frame, and a left press goes
 * to the linked button or, without one, out as a command.
 */
#include "views/voicezones/CVoiceZoneDirectionDisplay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/CorvelSkins.h"

namespace {
constexpr int kFrameW = 18, kFrameH = 12, kFrames = 5;

// Forward, backward, forward loop, backward loop, one-shot.
bool RegisterArrows() {
  CorvelRegisterSkin(kSkinZoneDirectionArrows, [] {
    QImage img(kFrameW * kFrames, kFrameH, QImage::Format_RGB32);
    img.fill(QColor(0xd8, 0xde, 0xe4));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x24, 0x2a);
    for (int f = 0; f < kFrames; ++f) {
      const int x0 = f * kFrameW;
      // Frames 1 and 3 point left. For frame 3, x0 is 54, so the tip is at 57 and the base at 61.
      const bool back = f == 1 || f == 3;
      p.setPen(QPen(ink, 1.2));
      p.drawLine(x0 + 3, 6, x0 + 15, 6);
      QPainterPath head;
      const int tip = back ? x0 + 3 : x0 + 15, base = back ? x0 + 7 : x0 + 11;
      head.moveTo(tip, 6);
      head.lineTo(base, 3);
      head.lineTo(base, 9);
      head.closeSubpath();
      p.fillPath(head, ink);
      // Arc angles are in sixteenths of a degree, so 180 * 16 is the upper half circle.
      if (f == 2 || f == 3) p.drawArc(QRect(x0 + 4, 1, 10, 8), 0, 180 * 16);  // the loop over the arrow
      if (f == 4) p.drawLine(x0 + 16, 2, x0 + 16, 10);                      // the stop bar
    }
    return img;
  });
  return true;
}
}  // namespace

// The comma expression registers the skin before the base class receives its number; the static
// makes that happen once, however many displays are built.
CVoiceZoneDirectionDisplay::CVoiceZoneDirectionDisplay(QWidget* parent)
    : CDibIndicator((static_cast<void>([] {
                       static const bool done = RegisterArrows();
                       return done;
                     }()),
                     kSkinZoneDirectionArrows),
                    0, kFrames, parent) {}

void CVoiceZoneDirectionDisplay::ShowChoice(const QString& label, const ControlValue& value, bool mixed) {
  label_ = mixed ? QString() : label;
  // Frame -1 stands for no arrow, used for mixed or unset values.
  const int frame = mixed || !value.HasKind() ? -1 : value.AsInt();
  if (frame != State()) SetState(frame);
}

void CVoiceZoneDirectionDisplay::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibIndicator::mousePressEvent(e);
  if (button_)
    button_->ActivateFromDisplay(e->modifiers());
  else
    SendControlCommand(this, DialogId(), 104);
}
