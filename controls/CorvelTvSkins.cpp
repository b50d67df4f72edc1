// The effect parameter panels' skins, drawn in code in the kit's palette: the
// two panels, their row backgrounds, the name, units and value wells, the
// filled sliders, the combos and the trigger button.
#include <QLinearGradient>
#include <QPainter>
#include <mutex>

#include "controls/CCorvelTvControl.h"
#include "controls/CorvelSkins.h"

namespace {

const QColor kRim(0x25, 0x2b, 0x33);
const QColor kPanel(0x37, 0x40, 0x4b);
const QColor kRowLight(0xdc, 0xe3, 0xe6);
const QColor kAccent(0x5f, 0xb0, 0xe0);
const QColor kBodyTop(0x5a, 0x66, 0x75);
const QColor kBodyBottom(0x37, 0x40, 0x4b);

QImage Panel(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), kPanel);
  p.setPen(kRim);
  p.drawRect(0, 0, w - 1, h - 1);
  return image;
}

// Continuous, list and trigger rows side by side, each closed by a divider;
// one shade for all, so that the name wells (shared between kinds) blend in.
QImage RowStrip(int rowWidth) {
  const int h = 25;
  QImage image(rowWidth * 3, h, QImage::Format_RGB32);
  QPainter p(&image);
  for (int kind = 0; kind < 3; ++kind) {
    const QRect cell(kind * rowWidth, 0, rowWidth, h);
    p.fillRect(cell, kRowLight);
    p.setPen(kRowLight.darker(125));
    p.drawLine(cell.left(), h - 1, cell.right(), h - 1);
  }
  return image;
}

// A flat background in the row's colour for the name and units texts.
QImage Flat(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kRowLight);
  return image;
}

// The typed value's well: white, sunk by a dark top edge.
QImage Well(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), Qt::white);
  p.setPen(kRowLight.darker(150));
  p.drawRect(0, 0, w - 1, h - 1);
  return image;
}

// Columns empty and filled, rows enabled and disabled.
QImage FilledSlider(int w, int h) {
  QImage image(w * 2, h * 2, QImage::Format_RGB32);
  QPainter p(&image);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      const QRect cell(column * w, row * h, w, h);
      QColor fill = column == 0 ? kRowLight.darker(135) : kAccent;
      if (row == 1) fill = column == 0 ? kRowLight.darker(115) : kAccent.lighter(140);
      p.fillRect(cell, fill);
      p.setPen(column == 0 ? kRowLight.darker(160) : kAccent.darker(130));
      p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
  return image;
}

// Released, pressed, disabled; a small down arrow on each.
QImage ComboButton(int w, int h) {
  QImage image(w * 3, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int state = 0; state < 3; ++state) {
    const QRect cell(state * w, 0, w, h);
    p.fillRect(cell, state == 1 ? kBodyBottom : kBodyTop);
    const QPointF c = QRectF(cell).center();
    QPolygonF arrow;
    arrow << QPointF(c.x() - 3, c.y() - 1.5) << QPointF(c.x() + 3, c.y() - 1.5) << QPointF(c.x(), c.y() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(state == 2 ? kBodyTop.lighter(130) : QColor(0xee, 0xf2, 0xf6));
    p.drawPolygon(arrow);
  }
  return image;
}

// Rows off, on, mixed; columns released, pressed, disabled.
QImage Trigger() {
  const int w = 121, h = 12;
  QImage image(w * 3, h * 3, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const QRectF cell(column * w, row * h, w, h);
      p.fillRect(cell, kRowLight);
      QLinearGradient shade(cell.topLeft(), cell.bottomLeft());
      const bool lit = row == 1 || column == 1;
      shade.setColorAt(0, lit ? kAccent.lighter(115) : kBodyTop);
      shade.setColorAt(1, lit ? kAccent.darker(115) : kBodyBottom);
      p.setPen(QPen(kRim, 1));
      p.setBrush(shade);
      p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      // A dot in the middle: the button fires once per press.
      p.setPen(Qt::NoPen);
      p.setBrush(column == 2 ? kBodyTop.lighter(140) : QColor(0xee, 0xf2, 0xf6));
      p.drawEllipse(cell.center(), 2.0, 2.0);
      if (column == 2) p.fillRect(cell, QColor(0xc0, 0xc0, 0xc0, 128));
    }
  return image;
}

struct PanelSizes {
  int panel, panelW, panelH;
  int strip, rowW;
  int name, nameW, units, edit, slider, sliderW, listName, listNameW, face, row, button;
};

}  // namespace

void CorvelEnsureTvSkins() {
  static std::once_flag once;
  std::call_once(once, [] {
    const PanelSizes panels[] = {
        {kSkinMultiTvPanel, 187, 213, 4214, 170, 4224, 106, 4225, 4226, 4227, 166, 4228, 160, 4229, 4230, 4231},
        {kSkinPresetTvPanel, 224, 205, 4493, 208, 4501, 143, 4503, 4502, 4494, 204, 4504, 200, 4498, 4499, 4500},
    };
    // A skin the program already has (a view's own) is kept.
    auto put = [](int id, std::function<QImage()> painter) {
      if (CorvelSkinBitmap(id).isNull()) CorvelRegisterSkin(id, std::move(painter));
    };
    for (const PanelSizes& s : panels) {
      put(s.panel, [s] { return Panel(s.panelW, s.panelH); });
      put(s.strip, [s] { return RowStrip(s.rowW); });
      put(s.name, [s] { return Flat(s.nameW, 11); });
      put(s.units, [] { return Flat(28, 11); });
      put(s.edit, [] { return Well(28, 11); });
      put(s.slider, [s] { return FilledSlider(s.sliderW, 9); });
      put(s.listName, [s] { return Flat(s.listNameW, 11); });
      put(s.face, [s] { return CorvelSkinStrip(s.sliderW, 11, kBodyTop, kBodyBottom); });
      put(s.row, [s] { return CorvelSkinStrip(s.sliderW, 13, kBodyBottom, kBodyBottom.darker(110)); });
      put(s.button, [] { return ComboButton(11, 11); });
    }
    put(kSkinTvTrigger, Trigger);
  });
}
