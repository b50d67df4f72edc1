// The links view's skins, drawn in code: the page tabs, the column captions
// of the four page kinds, the row strips with the masks of their frames, the
// text wells of the displays and edits, and the volume track.
#include <QLinearGradient>
#include <QPainter>

#include "controls/CorvelSkins.h"
#include "views/links/CorvelLinksControls.h"

namespace {
const QColor kRow(0xc9, 0xd1, 0xda);
const QColor kRowEdge(0x8a, 0x96, 0xa3);
const QColor kWell(0xee, 0xf1, 0xf4);
const QColor kWellRim(0x6f, 0x7b, 0x88);
const QColor kCaption(0xdc, 0xe4, 0xec);
const QColor kTab(0x3b, 0x44, 0x4f);
const QColor kTabLit(0x5f, 0xb0, 0xe0);

// The order is the tab order. The array is sized by kPages: a name too many does not compile,
// while a name too few leaves a null entry and so a tab without text.
const char* const kPageNames[CCorvelLinksTabs::kPages] = {"MIX/TUNE", "KEY WIN",  "VEL WIN",  "CC WIN 1",
                                                          "CC WIN 2", "CC WIN 3", "CC WIN 4", "CC WIN 5"};

QFont SkinFont(int pixels, bool bold = false) {
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

QImage Well(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  // The whole image is filled with the rim colour and then covered except for one pixel on each
  // side: a 29 x 13 well keeps a 27 x 11 interior.
  p.fillRect(image.rect(), kWellRim);
  p.fillRect(image.rect().adjusted(1, 1, -1, -1), kWell);
  return image;
}

QImage Tabs() {
  const int w = 57, h = 16, n = CCorvelLinksTabs::kPages;
  // One row per selected tab, each showing the whole bar: 8 x 57 = 456 pixels wide and 8 x 16 =
  // 128 high. With tab 3 selected the row starts at y = 48, and its lit cell at x = 171.
  QImage image(w * n, h * n, QImage::Format_RGB32);
  QPainter p(&image);
  p.setFont(SkinFont(9, true));
  for (int selected = 0; selected < n; ++selected)
    for (int tab = 0; tab < n; ++tab) {
      const QRect cell(tab * w, selected * h, w, h);
      p.fillRect(cell, kWellRim);
      // The inset leaves a rim at the left, top and right but none at the bottom, so the tab stays
      // open towards the page.
      p.fillRect(cell.adjusted(1, 1, -1, 0), tab == selected ? kTabLit : kTab);
      p.setPen(tab == selected ? QColor(Qt::white) : kCaption);
      p.drawText(cell, Qt::AlignCenter, QString::fromLatin1(kPageNames[tab]));
    }
  return image;
}

// The captions over the parameter columns: volume, tuning, key or velocity
// window, controller window.
QImage Labels() {
  const int w = 492, h = 27;
  QImage image(w, h * 4, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), kTab);
  p.setFont(SkinFont(9, true));
  p.setPen(kCaption);
  const QStringList frames[4] = {
      {"VOLUME", "PAN", "X'POSE", "FINE"},
      {"LOW", "FADE", "HIGH", "FADE"},
      {"LOW", "FADE", "HIGH", "FADE", "WINDOW"},
      {"SOURCE", "LOW", "FADE", "HIGH", "FADE", "WINDOW"},
  };
  // Left edges that belong to the captions above, entry by entry. Shorter rows are filled up with
  // zeros, which are not drawn because the loop stops at the number of captions in the frame.
  const int columns[4][6] = {{90, 252, 392, 442}, {3, 37, 69, 103}, {3, 37, 69, 103, 137}, {1, 134, 168, 200, 234, 267}};
  for (int f = 0; f < 4; ++f)
    for (int c = 0; c < frames[f].size(); ++c) p.drawText(QPoint(columns[f][c], f * h + 18), frames[f][c]);
  // The key window page has a keyboard over the bar.
  for (int key = 0; key < 52; ++key) {
    // Multiplying before dividing spreads the keys over the full 351 pixels: key 51 starts at 137
    // + 344 = 481. With the division first, each step would be 6 pixels and that key would start
    // at 443. The added h puts the keyboard in the second frame.
    const QRect white(137 + key * 351 / 52, h + 6, 351 / 52, 18);
    p.fillRect(white, QColor(Qt::white));
    p.setPen(kWellRim);
    p.drawRect(white);
  }
  return image;
}

QImage Strip(int w, int frames) {
  QImage image(w, 16 * frames, QImage::Format_RGB32);
  QPainter p(&image);
  for (int f = 0; f < frames; ++f) {
    const QRect cell(0, f * 16, w, 16);
    // Frame 0 is the plain dark row without gradient or edge line; the later frames all get the
    // same lit look.
    if (f == 0) {
      p.fillRect(cell, kTab);
      continue;
    }
    QLinearGradient g(0, cell.top(), 0, cell.bottom());
    g.setColorAt(0, kRow.lighter(108));
    g.setColorAt(1, kRow);
    p.fillRect(cell, g);
    p.setPen(kRowEdge);
    p.drawLine(cell.bottomLeft(), cell.bottomRight());
  }
  return image;
}

// The part of a frame that shows: all of a row frame, less its right end on
// the narrow pages, so that the view shows beneath where no column sits.
QImage StripMask(int w, int visibleWidth) {
  QImage image(w, 16, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // Black is the part that stays visible and white the part cut away: with 380 of 493 pixels
  // visible, the right 113 go.
  p.fillRect(QRect(0, 0, visibleWidth, 16), Qt::black);
  return image;
}

QImage Background() {
  QImage image(690, 570, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 570);
  g.setColorAt(0, QColor(0x3b, 0x44, 0x4f));
  g.setColorAt(1, QColor(0x30, 0x38, 0x42));
  p.fillRect(image.rect(), g);
  p.setPen(kWellRim);
  p.drawRect(QRect(4, 5, 458, 17));
  p.setFont(SkinFont(9, true));
  p.setPen(kCaption);
  p.drawText(QPoint(8, 44), QStringLiteral("LINK"));
  p.drawText(QPoint(60, 44), QStringLiteral("PRESET"));
  return image;
}

QImage VolumeTrack() {
  QImage image(188, 12, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), kRow);
  p.fillRect(QRect(2, 5, 184, 2), kWellRim);
  return image;
}

bool RegisterAll() {
  CorvelRegisterSkin(kSkinLinksBackground, Background);
  CorvelRegisterSkin(kSkinLinksTabs, Tabs);
  CorvelRegisterSkin(kSkinLinksLabels, Labels);
  CorvelRegisterSkin(kSkinLinksPresetStrip, [] { return Strip(159, 2); });
  CorvelRegisterSkin(kSkinLinksParametersStrip, [] { return Strip(493, 5); });
  // The mask has to be as wide as the strip it cuts, 159 here and 493 for the parameters strip,
  // and its ids must be consecutive because SetPage adds the frame to the first one.
  for (int f = 0; f < 2; ++f) CorvelRegisterSkin(kSkinLinksPresetMask + f, [] { return StripMask(159, 159); });
  // Visible width per frame; frame 3 is the one that ends early.
  const int shown[5] = {493, 493, 493, 380, 493};
  for (int f = 0; f < 5; ++f) {
    // The closure gets its own copy of the width, so it does not depend on the loop's variables
    // when the skin is drawn.
    const int width = shown[f];
    CorvelRegisterSkin(kSkinLinksParametersMask + f, [width] { return StripMask(493, width); });
  }
  CorvelRegisterSkin(kSkinLinksNumberDisplay, [] { return Well(29, 13); });
  CorvelRegisterSkin(kSkinLinksPresetDisplay, [] { return Well(115, 12); });
  CorvelRegisterSkin(kSkinLinksCcSourceDisplay, [] { return Well(115, 12); });
  CorvelRegisterSkin(kSkinLinksLargeEdit, [] { return Well(32, 12); });
  CorvelRegisterSkin(kSkinLinksMediumEdit, [] { return Well(24, 12); });
  CorvelRegisterSkin(kSkinLinksSmallEdit, [] { return Well(20, 12); });
  CorvelRegisterSkin(kSkinLinksVolumeTrack, VolumeTrack);
  return true;
}
}  // namespace

void RegisterLinksSkins() {
  // A function-local static is initialised once, even with several threads calling, so every
  // control's constructor may call this freely. RegisterAll returns a bool just to serve as the
  // initialiser.
  static const bool done = RegisterAll();
  (void)done;
}
