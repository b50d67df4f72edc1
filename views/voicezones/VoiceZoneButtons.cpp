#include "views/voicezones/VoiceZoneButtons.h"

#include <QPainter>
#include <functional>

#include "controls/CorvelSkins.h"

namespace {
constexpr int kCell = 14;
const QColor kFace(0x2f, 0x37, 0x41), kFacePressed(0x24, 0x2a, 0x32), kRim(0x1e, 0x23, 0x2a);
const QColor kInk(0xd6, 0xdd, 0xe4), kDim(0x6a, 0x74, 0x80);

// columns x rows cells: released, pressed, disabled; mark draws one cell's sign.
QImage ButtonSheet(int rows, const std::function<void(QPainter&, QRect, int row, int column)>& mark) {
  QImage img(3 * kCell, rows * kCell, QImage::Format_RGB32);
  QPainter p(&img);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c) {
      const QRect cell(c * kCell, r * kCell, kCell, kCell);
      p.fillRect(cell, c == 1 ? kFacePressed : kFace);
      p.setPen(kRim);
      p.drawRect(cell.adjusted(0, 0, -1, -1));
      mark(p, cell, r, c);
    }
  return img;
}

void Letter(QPainter& p, QRect cell, const QString& text, QColor colour) {
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(cell, Qt::AlignCenter, text);
}

// The letter plain when off, lit when on, the lit colour dimmed when mixed.
void RegisterLetterToggle(int id, const QString& letter, QColor lit) {
  CorvelRegisterSkin(id, [letter, lit] {
    return ButtonSheet(3, [&](QPainter& p, QRect cell, int row, int column) {
      QColor ink = row == 0 ? kInk : row == 1 ? lit : lit.darker(220);
      if (column == 2) ink = kDim;
      Letter(p, cell, letter, ink);
    });
  });
}

void RegisterZoom(int id, bool in) {
  CorvelRegisterSkin(id, [in] {
    return ButtonSheet(1, [in](QPainter& p, QRect cell, int, int column) {
      p.setPen(QPen(column == 2 ? kDim : kInk, 1.5));
      const QPoint c = cell.center();
      p.drawLine(c + QPoint(-3, 0), c + QPoint(3, 0));
      if (in) p.drawLine(c + QPoint(0, -3), c + QPoint(0, 3));
    });
  });
}
}  // namespace

void RegisterVoiceZoneButtonSkins() {
  static bool done = false;
  if (done) return;
  done = true;
  // Plus to expand, minus to fold, blank while the rows differ.
  CorvelRegisterSkin(kSkinZoneExpandButton, [] {
    return ButtonSheet(3, [](QPainter& p, QRect cell, int row, int column) {
      if (row == 2) return;
      p.setPen(QPen(column == 2 ? kDim : kInk, 1.5));
      const QPoint c = cell.center();
      p.drawLine(c + QPoint(-3, 0), c + QPoint(3, 0));
      if (row == 0) p.drawLine(c + QPoint(0, -3), c + QPoint(0, 3));
    });
  });
  RegisterLetterToggle(kSkinZoneMuteButton, QStringLiteral("M"), QColor(0xe0, 0x40, 0x40));
  RegisterLetterToggle(kSkinZoneSoloButton, QStringLiteral("S"), QColor(0x40, 0xd0, 0x60));
  RegisterZoom(kSkinZoomInButton, true);
  RegisterZoom(kSkinZoomOutButton, false);
}

CVoiceZoneToggleButton::CVoiceZoneToggleButton(int bitmapId, QWidget* parent)
    : CDibButton((RegisterVoiceZoneButtonSkins(), bitmapId), 0, 1, -1, 1, 3, parent) {
  SetLimits(0, ControlValue::Int(0), ControlValue::Int(1));
  SetDefault(0, ControlValue::Int(0));
  StoreValue(0, ControlValue::Int(0));
}

CZoomInButton::CZoomInButton(QWidget* parent)
    : CDibButton((RegisterVoiceZoneButtonSkins(), kSkinZoomInButton), 0, 1, -1, 0, 1, parent) {}

CZoomOutButton::CZoomOutButton(QWidget* parent)
    : CDibButton((RegisterVoiceZoneButtonSkins(), kSkinZoomOutButton), 0, 1, -1, 0, 1, parent) {}
