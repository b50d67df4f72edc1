// The sample editor view's controls and their skins, drawn in code: the
// panel with the captions of its fields, the wells of the edit boxes and of
// the tempo display, and the zoom-to-fit button.
#include "views/sampleeditor/SampleEditorControls.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "controls/CorvelSkins.h"

namespace {
const QColor kPanelTop(0x3b, 0x44, 0x4f);
const QColor kPanelBottom(0x2c, 0x33, 0x3c);
const QColor kGroup(0x28, 0x2f, 0x38);
const QColor kGroupLine(0x4a, 0x55, 0x62);
const QColor kCaption(0xa9, 0xb6, 0xc4);
const QColor kWell(0x1a, 0x1f, 0x25);
const QColor kWellRim(0x52, 0x5d, 0x6a);
const QColor kInk(0xe8, 0xf0, 0xf6);

void Caption(QPainter& p, int x, int y, const char* text, int w = 0) {
  QFont f(QStringLiteral("Sans"));
  // A size in pixels does not vary with the screen's resolution, so the captions keep fitting the
  // fixed coordinates used in Background.
  f.setPixelSize(9);
  p.setFont(f);
  p.setPen(kCaption);
  // Without a width the text starts at x, and y + 9 is its baseline, since drawing at a point
  // places the baseline there. With a width it is centred in a box 11 pixels high.
  if (w <= 0)
    p.drawText(QPoint(x, y + 9), QString::fromLatin1(text));
  else
    p.drawText(QRect(x, y, w, 11), Qt::AlignCenter, QString::fromLatin1(text));
}

void Group(QPainter& p, int l, int t, int r, int b) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kGroupLine, 1));
  p.setBrush(kGroup);
  // r and b are exclusive edges, and the half pixel puts the one-pixel pen on pixel centres: l = 4
  // and r = 400 draw from 4.5 to 399.5, which colours columns 4 to 399.
  p.drawRoundedRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1), 4, 4);
  // Switched off again because the caller goes on using the same painter.
  p.setRenderHint(QPainter::Antialiasing, false);
}

QImage Background() {
  QImage image(690, 570, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 570);
  g.setColorAt(0, kPanelTop);
  g.setColorAt(1, kPanelBottom);
  // A new QImage holds undefined pixels, so the gradient has to cover all of it before the groups
  // and captions go on top.
  p.fillRect(image.rect(), g);
  // The field row, the overview and the waveform with its rulers.
  Group(p, 4, 3, 400, 40);
  Group(p, 402, 3, 520, 40);
  Group(p, 522, 3, 686, 40);
  Group(p, 4, 40, 688, 92);
  Group(p, 2, 92, 690, 568);
  Caption(p, 13, 8, "LOOP", 33);
  Caption(p, 49, 8, "REL", 33);
  Caption(p, 98, 8, "NUM", 30);
  Caption(p, 147, 8, "LOOP START", 56);
  Caption(p, 222, 8, "LOOP END", 56);
  Caption(p, 297, 8, "LENGTH", 56);
  Caption(p, 368, 8, "LOCK", 33);
  Caption(p, 424, 8, "TEMPO", 56);
  Caption(p, 480, 8, "3/4", 33);
  Caption(p, 531, 8, "SEL START", 74);
  Caption(p, 606, 8, "SEL END", 74);
  Caption(p, 8, 556, "NOTE SENS");
  Caption(p, 155, 556, "CRS");
  return image;
}

QImage Well(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // The format has no transparency, so the corners outside the rounded frame take the colour of
  // the group around the well.
  image.fill(kGroup);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kWellRim, 1));
  p.setBrush(kWell);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 2.5, 2.5);
  return image;
}

// Released, pressed and disabled: a frame around a filled square.
QImage ZoomCenter() {
  const int w = 15, h = 15;
  // The three states lie side by side in one image of 45 by 15 pixels, cell f starting at x = 15 *
  // f.
  QImage image(w * 3, h, QImage::Format_RGB32);
  QPainter p(&image);
  for (int f = 0; f < 3; ++f) {
    const QRect cell(f * w, 0, w, h);
    p.fillRect(cell, f == 1 ? kWellRim : kGroupLine);
    // Filling again one pixel further in leaves the first colour as a rim.
    p.fillRect(cell.adjusted(1, 1, -1, -1), f == 1 ? kWell : kGroup);
    const QColor mark = f == 2 ? kGroupLine : kInk;
    p.setPen(mark);
    // The outline covers pixels 3 to 11 of the cell, because drawRect reaches one past the
    // rectangle's width of 8. That leaves 3 pixels free on each side, and the 3 by 3 square below
    // sits in its centre.
    p.drawRect(cell.adjusted(3, 3, -4, -4));
    p.fillRect(cell.adjusted(6, 6, -6, -6), mark);
  }
  return image;
}

QImage WaveBackground() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(QColor(0xf4, 0xf6, 0xf8));
  return image;
}

bool RegisterAll() {
  CorvelRegisterSkin(kSkinSampleEditorBackground, Background);
  CorvelRegisterSkin(kSkinSampleWaveBackground, WaveBackground);
  CorvelRegisterSkin(kSkinZoomCenterButton, ZoomCenter);
  // A skin maker takes no arguments, so each lambda fixes the size of its well.
  CorvelRegisterSkin(kSkinSampleLargeEdit, [] { return Well(56, 16); });
  CorvelRegisterSkin(kSkinSampleLoopNumberEdit, [] { return Well(25, 16); });
  CorvelRegisterSkin(kSkinSampleSensitivityEdit, [] { return Well(29, 16); });
  CorvelRegisterSkin(kSkinSampleTempoDisplay, [] { return Well(56, 16); });
  // The result exists only so that RegisterSampleEditorSkins can initialise a static with it.
  return true;
}

void Centre(CDibLinkedEdit* e) { e->setAlignment(Qt::AlignCenter); }

// A float or double counts by its value truncated toward zero.
bool Negative(const ControlValue& v) {
  // A value of -0.5 truncates to zero and so does not count as negative, while -1.0 does.
  if (v.kind == kCorvelValueFloat || v.kind == kCorvelValueDouble) return std::trunc(v.AsDouble()) < 0;
  if (v.kind == kCorvelValueInt) return v.AsInt() < 0;
  return false;
}
}  // namespace

void RegisterSampleEditorSkins() {
  // A local static is initialised once, even with several threads, so each constructor below can
  // call this freely and only the first call registers anything.
  static const bool done = RegisterAll();
  (void)done;
}

// The comma expression registers the skins before the base constructor receives the skin's id; a
// call in the constructor body would come after the base had been built.
CZoomCenterButton::CZoomCenterButton(QWidget* parent)
    : CDibButton((RegisterSampleEditorSkins(), kSkinZoomCenterButton), 0, 1, -1, 0, 1, parent) {}

// The scrollbars make no registration call, as their skins are not among those RegisterAll sets
// up.
CCorvelHorizontalScrollbar::CCorvelHorizontalScrollbar(QWidget* parent)
    : CDibScrollbar(kSkinWaveHScrollTrack, kSkinHorizontalThumb, kSkinRightArrow, kSkinLeftArrow, kSkinArrowMask, 0,
                    parent) {}

CCorvelVerticalScrollbar::CCorvelVerticalScrollbar(QWidget* parent)
    : CDibScrollbar(kSkinWaveScrollTrack, kSkinVerticalThumb, kSkinDownArrow, kSkinUpArrow, kSkinArrowMask, 0,
                    parent) {}

CSampleEditorLargeEdit::CSampleEditorLargeEdit(QWidget* parent)
    : CDibLinkedEdit((RegisterSampleEditorSkins(), kSkinSampleLargeEdit), kInk, parent) {
  Centre(this);
}
CSampleEditorLoopNumberEdit::CSampleEditorLoopNumberEdit(QWidget* parent)
    : CDibLinkedEdit((RegisterSampleEditorSkins(), kSkinSampleLoopNumberEdit), kInk, parent) {
  Centre(this);
}
CSampleEditorSensitivityEdit::CSampleEditorSensitivityEdit(QWidget* parent)
    : CDibLinkedEdit((RegisterSampleEditorSkins(), kSkinSampleSensitivityEdit), kInk, parent) {
  Centre(this);
}
// rgb() returns a colour with its alpha in the top byte, so that byte is masked off before 0xE6
// takes its place; otherwise the text would stay fully opaque.
CSampleEditorTempoDisplay::CSampleEditorTempoDisplay(QWidget* parent)
    : CDibTextDisplay((RegisterSampleEditorSkins(), kSkinSampleTempoDisplay), 0xE6000000u | (kInk.rgb() & 0xFFFFFF),
                      false, parent) {
  SetStaticStyle(kStaticCenter);
}

CSampleEditorLocationSpinner::CSampleEditorLocationSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(0), ControlValue::Int(1000000), ControlValue::Int(-1), parent) {}

QString CSampleEditorLocationSpinner::LocationText(const ControlValue& v) {
  // The order of the tests matters: values without a number give an empty text, negative ones give
  // dashes, and only then are digits written. An integer 12 shows as 12, a double 12.5 as 12.50.
  if (!v.HasKind() || v.kind == kCorvelValueBool) return QString();
  if (Negative(v)) return QStringLiteral("--");
  if (v.kind == kCorvelValueInt) return QString::number(v.AsInt());
  return QString::asprintf("%.2f", v.AsDouble());
}

void CSampleEditorLocationSpinner::FormatValue(const ControlValue& v, QString& out) { out = LocationText(v); }

CSampleEditorLoopNumberSpinner::CSampleEditorLoopNumberSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(1), ControlValue::Int(2), ControlValue::Int(1), parent) {}

void CSampleEditorLoopNumberSpinner::FormatValue(const ControlValue& v, QString& out) {
  // Unlike a location, a loop number of zero also counts as none. Fractions are truncated first,
  // so 0.7 shows dashes and 1.5 shows 1.50. A true boolean, or a value without a kind, passes on
  // to LocationText and comes out empty.
  const bool none = v.kind == kCorvelValueBool ? !v.AsBool()
                    : v.kind == kCorvelValueInt ? v.AsInt() <= 0
                    : (v.kind == kCorvelValueFloat || v.kind == kCorvelValueDouble) ? std::trunc(v.AsDouble()) <= 0
                                                                                     : false;
  out = none ? QStringLiteral("--") : CSampleEditorLocationSpinner::LocationText(v);
}
