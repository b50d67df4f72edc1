/*
 * Draws the skins of the voice processing view in code, registers them under numeric ids and
 * builds the view's small controls on top of them. The helpers lay a control's frames side by
 * side, or one below another for tab strips, and the frame count a constructor hands to its base
 * has to match what the helper drew. Controls that use these skins take their id through Skin,
 * which registers the whole set on first use, so no start-up call is needed. The switch buttons
 * add value translation: Transform converts between the parameter's value and the lit state.
 */
#include "views/voiceprocessing/VoiceProcessingFace.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <vector>

#include "controls/CorvelSkins.h"

namespace {

// Black at alpha 0xE6, which is 230 of 255. The edits pass it through QColor::fromRgba because the
// plain QColor(QRgb) constructor ignores alpha and would make the text opaque.
constexpr QRgb kVoiceTextColour = 0xE6000000;
constexpr uint32_t kNoTabStopStyles = 0x00010000 | 0x100;
const QColor kLabelGrey(0x8d, 0x99, 0xa6);
const QColor kLabelLit(0xe8, 0xf6, 0xff);
const QColor kLabelBack(0x2a, 0x31, 0x3a);
const QColor kWell(0xc9, 0xd3, 0xdc);
const QColor kWellRim(0x55, 0x61, 0x6e);

// Two frames of a caption side by side: grey, then highlighted.
// The caption's lettering, as large as fits the frame.
void FitFont(QPainter& p, const QString& text, int frameWidth, int height) {
  QFont font = p.font();
  font.setBold(true);
  font.setStretch(QFont::SemiCondensed);
  // Sizes are tried from height - 1 downwards and the first that leaves a pixel spare is kept. If
  // none fits, the loop ends with size 5 set and the text may be wider than its frame. The size is
  // set afresh on each call, so an earlier caption on the same painter has no influence.
  for (int size = height - 1; size >= 5; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).horizontalAdvance(text) <= frameWidth - 1) break;
  }
  p.setFont(font);
}

QImage Caption(const QString& text, int frameWidth, int height = 10) {
  QImage image(frameWidth * 2, height, QImage::Format_RGB32);
  image.fill(kLabelBack);
  QPainter p(&image);
  FitFont(p, text, frameWidth, height);
  // Both frames use the one font fitted above, so the letters stay in place when the label lights
  // up and only the colour changes.
  for (int frame = 0; frame < 2; ++frame) {
    p.setPen(frame ? kLabelLit : kLabelGrey);
    p.drawText(QRect(frame * frameWidth, 0, frameWidth, height), Qt::AlignCenter, text);
  }
  return image;
}

// Two different captions, one per frame (the loop label's counting modes).
QImage TwoCaptions(const QString& first, const QString& second, int frameWidth) {
  // Caption leaves the lit version of the first text in frame 1, so that frame is cleared before
  // the second text goes in. Both frames end up grey: here the frame number selects a wording, not
  // a highlight.
  QImage image = Caption(first, frameWidth);
  QPainter p(&image);
  p.fillRect(QRect(frameWidth, 0, frameWidth, image.height()), kLabelBack);
  FitFont(p, second, frameWidth, image.height());
  p.setPen(kLabelGrey);
  p.drawText(QRect(frameWidth, 0, frameWidth, image.height()), Qt::AlignCenter, second);
  return image;
}

// A light well the black value text sits on.
QImage Well(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kLabelBack);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kWellRim, 1));
  p.setBrush(kWell);
  // The half pixel offset puts the one pixel pen on pixel centres, so the rim fills the outermost
  // pixels exactly instead of being smeared over two by the antialiasing.
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 2, 2);
  return image;
}

// A strip of tabs, one row per selected tab.
QImage TabStrip(const QStringList& captions, int width, int rowHeight) {
  const int n = static_cast<int>(captions.size());
  QImage image(width, rowHeight * n, QImage::Format_RGB32);
  image.fill(kLabelBack);
  QPainter p(&image);
  // The list must not be empty, since its size is the divisor. The division drops the remainder:
  // 366 / 7 gives tabs of 52, and the last 2 columns stay in the background colour.
  const int tab = width / n;
  for (int row = 0; row < n; ++row)
    for (int t = 0; t < n; ++t) {
      const QRect r(t * tab, row * rowHeight, tab, rowHeight);
      // The tab whose number equals the row is the selected one and gets the light well with black
      // text. Leaving out the top line and the right column keeps a one pixel gap between
      // neighbours.
      p.fillRect(r.adjusted(0, 1, -1, 0), t == row ? kWell : kLabelBack.lighter(130));
      FitFont(p, captions[t], tab - 2, rowHeight - 4);
      p.setPen(t == row ? QColor(Qt::black) : kLabelGrey);
      p.drawText(r, Qt::AlignCenter, captions[t]);
    }
  return image;
}

// Numbers run down a frame and then on into the next: frame 2, row 4 shows 9 * 2 + 4 + 1 = 23. The
// 28 pixel step is the distance between cord rows, so it has to follow their layout.
QImage CordNumbers() {
  const int w = 11, h = 233;
  QImage image(w * 4, h, QImage::Format_RGB32);
  image.fill(kLabelBack);
  QPainter p(&image);
  for (int frame = 0; frame < 4; ++frame)
    for (int row = 0; row < 9; ++row) {
      const QString number = QString::number(9 * frame + row + 1);
      FitFont(p, number, w, 10);
      p.setPen(kLabelGrey);
      p.drawText(QRect(frame * w, row * 28, w, 10), Qt::AlignCenter, number);
    }
  return image;
}

// A caption at its place on a page, in view coordinates: the page's own
// place is taken off.
struct PlacedCaption {
  // The text is a bare pointer that is not owned, so it has to outlive the page lists; the tables
  // below use string literals.
  int x, y, width;
  const char* text;
};

// drawn: the width of each frame that shows (its frame line included); 0 for all of it.
QImage PlacedPages(const std::vector<std::vector<PlacedCaption>>& pages, QPoint at, int w, int h, int drawn = 0) {
  const int n = static_cast<int>(pages.size());
  QImage image(w * n, h, QImage::Format_RGB32);
  image.fill(kLabelBack);
  QPainter p(&image);
  for (int k = 0; k < n; ++k) {
    p.setPen(kWellRim);
    // QPainter draws a rectangle's right and bottom lines one pixel outside its QRect, so the
    // rectangle is shrunk by one to keep the rim within its own frame.
    p.drawRect(QRect(k * w, 0, drawn > 0 ? drawn : w, h).adjusted(0, 0, -1, -1));
    for (const PlacedCaption& c : pages[static_cast<size_t>(k)]) {
      const QString text = QString::fromLatin1(c.text);
      // View coordinates become image coordinates by taking off the page's origin and adding the
      // frame's offset. KEY SYNC at (52, 326), on frame 1 of the 439 wide modulator pages with
      // origin (6, 318), lands at (439 + 52 - 6, 8) = (485, 8). A caption moved in the view
      // therefore needs its new view position here, not an image position.
      const QRect cell(k * w + c.x - at.x(), c.y - at.y(), c.width, 9);
      FitFont(p, text, c.width, 9);
      p.setPen(kLabelGrey);
      p.drawText(cell, Qt::AlignCenter, text);
    }
  }
  return image;
}

std::vector<std::vector<PlacedCaption>> ModulatorCaptions() {
  std::vector<PlacedCaption> envelope = {{264, 321, 27, "BPM"},   {347, 321, 66, "MODE"},
                                         {212, 358, 70, "TIME (sec)"}, {212, 419, 70, "LEVEL (%)"}};
  const char* const stages[] = {"ATTACK 1", "ATTACK 2", "DECAY 1", "DECAY 2", "RELEASE 1", "RELEASE 2"};
  // One caption per stage, 37 apart and 36 wide, so the last starts at 210 + 37 * 5 = 395. The
  // stages array is local, but the pointers copied out of it refer to literals and stay valid
  // after the return.
  for (int s = 0; s < 6; ++s) envelope.push_back({210 + 37 * s, 474, 36, stages[s]});
  std::vector<PlacedCaption> lfos;
  for (int i = 0; i < 2; ++i) {
    // The second LFO repeats the first one's layout 191 pixels to the right, so its FREQ caption
    // sits at 152 + 191 = 343.
    const int dx = 191 * i;
    lfos.push_back({52 + dx, 326, 40, "KEY SYNC"});
    lfos.push_back({126 + dx, 326, 27, "BPM"});
    lfos.push_back({21 + dx, 362, 80, "SHAPE"});
    lfos.push_back({152 + dx, 362, 36, "FREQ (Hz)"});
    lfos.push_back({152 + dx, 402, 36, "DELAY"});
    lfos.push_back({152 + dx, 442, 36, "VARI (%)"});
  }
  lfos.push_back({398, 344, 40, "LAG 1"});
  lfos.push_back({398, 403, 40, "LAG 2"});
  const std::vector<PlacedCaption> generator = {
      {155, 325, 36, "SHOW ALL"}, {223, 325, 30, "GRID"},   {370, 342, 36, "RATE (Hz)"}, {405, 353, 38, "BPM"},
      {346, 389, 47, "SYNC"},     {405, 388, 38, "SMOOTH"}, {346, 421, 47, "DIRECTION"}, {405, 420, 38, "END STEP"},
      {343, 462, 24, "STEP"},     {372, 462, 28, "VALUE"},  {407, 462, 34, "TRIG"}};
  return {envelope, lfos, generator};
}

// The filter page of each category: what its wheels and knob rows set.
std::vector<std::vector<PlacedCaption>> FilterCaptions() {
  auto wheels = [](const char* first, const char* second) {
    return std::vector<PlacedCaption>{{321, 116, 90, first}, {321, 152, 90, second}};
  };
  // The page is taken by value, so adding the two row captions changes a copy. That lets the
  // designer page below serve on its own and as the start of two further pages.
  auto rows = [](std::vector<PlacedCaption> page, int x, int width, const char* first, const char* second) {
    page.push_back({x, 189, width, first});
    page.push_back({x, 285, width, second});
    return page;
  };
  const auto designer = [&] {
    std::vector<PlacedCaption> page = wheels("MORPH (%)", "GAIN (dB)");
    page.push_back({323, 208, 40, "STAGE"});
    page.push_back({322, 241, 40, "SHAPE"});
    return page;
  }();
  // A page's position in this list is its frame number, so the order must follow the filter
  // categories. There are 13 pages, and that count is repeated in the mask skin and in
  // CCorvelFilterPage; adding a category means changing all three.
  return {{},
          wheels("FREQ (Hz)", "Q (%)"),
          wheels("FREQ (Hz)", "RES (%)"),
          wheels("FREQ (Hz)", "GAIN (dB)"),
          wheels("MORPH (%)", "BODY SIZE (%)"),
          rows(wheels("MORPH (%)", "GAIN (dB)"), 322, 130, "EQ SECTION 1: LOW  HIGH  GAIN", "EQ SECTION 2: LOW  HIGH  GAIN"),
          rows(wheels("Fc/MORPH (%)", "LPF Q (%)"), 322, 130, "EQ SECTION 1: LOW  HIGH  GAIN",
               "EQ SECTION 2: LOW  HIGH  GAIN"),
          rows(wheels("MORPH (%)", "EXPRESSION (%)"), 322, 130, "EQ SECTION 1: LOW  HIGH  GAIN",
               "EQ SECTION 2: LOW  HIGH  GAIN"),
          rows(wheels("MORPH (%)", "PEAK (dB)"), 322, 130, "LOW MORPH: FREQ  SHELF  PEAK", "HIGH MORPH: FREQ  SHELF  PEAK"),
          wheels("MORPH (%)", "Q (%)"),
          designer,
          rows(designer, 366, 88, "LO MORPH: FREQ  GAIN", "HI MORPH: FREQ  GAIN"),
          rows(designer, 366, 88, "LO MORPH: FREQ  Q (%)", "HI MORPH: FREQ  Q (%)")};
}

struct LabelSkin {
  int id;
  const char* caption;
  int frameWidth;
};

bool RegisterAll() {
  static const LabelSkin kLabels[] = {
      {4633, "TUNE", 21},         {4634, "TEMPOCOIL", 48},         {4603, "BEND", 22},
      {4623, "KEY", 16},          {4622, "GLIDE", 25},             {4604, "CHORUS", 32},
      {4614, "FILTER", 32},       {4600, "AMPLIFIER", 47},         {4635, "LFO 1", 25},
      {4636, "LFO 2", 25},        {4637, "LAGS", 24},              {4638, "AMP ENVELOPE", 76},
      {4639, "FILTER ENVELOPE", 76}, {4640, "AUX ENVELOPE", 76},   {4641, "FUNCTION GENERATOR 1", 104},
      {4642, "FUNCTION GENERATOR 2", 104}, {4643, "FUNCTION GENERATOR 3", 104}, {4607, "CORDS", 31}};
  for (const LabelSkin& l : kLabels) {
    const QString text = QString::fromLatin1(l.caption);
    const int width = l.frameWidth;
    // What is registered is a function that draws the image, not the image itself. It captures
    // text and width by value because the loop's locals are gone once the loop has moved on.
    CorvelRegisterSkin(l.id, [text, width] { return Caption(text, width); });
  }
  CorvelRegisterSkin(4627, [] { return TwoCaptions(QStringLiteral("LOOP (%)"), QStringLiteral("LOOP (n)"), 40); });
  // Columns are skin id, width and height.
  static const int kWells[][3] = {{4624, 35, 12}, {4628, 30, 12}, {4632, 24, 12}, {4612, 18, 12}, {4644, 26, 12},
                                  {4631, 211, 11}, {4617, 19, 12}, {4601, 122, 12}, {4621, 62, 12}, {4625, 82, 12},
                                  {4608, 68, 12}, {4605, 64, 12}, {4610, 47, 12}};
  for (const auto& w : kWells) {
    const int width = w[1], height = w[2];
    CorvelRegisterSkin(w[0], [width, height] { return Well(width, height); });
  }
  CorvelRegisterSkin(4606, CordNumbers);
  CorvelRegisterSkin(4630, [] {
    return TabStrip({"AMP ENV", "FILTER ENV", "AUX ENV", "LFO/LAGS", "FN GEN 1", "FN GEN 2", "FN GEN 3"}, 366, 16);
  });
  // The ranges match the four frames of CordNumbers, nine cords to a tab.
  CorvelRegisterSkin(4609, [] { return TabStrip({"01-09", "10-18", "19-27", "28-36"}, 172, 17); });
  CorvelRegisterSkin(4629, [] { return PlacedPages(ModulatorCaptions(), QPoint(6, 318), 439, 174); });
  // The filter's pages are drawn, and take the mouse, only inside the narrow
  // part of its group: the last columns of each frame lie under the cords'
  // group, whose border they would cover.
  constexpr int kFilterPageWidth = 139, kFilterPageDrawn = 131;
  CorvelRegisterSkin(4615, [] {
    return PlacedPages(FilterCaptions(), QPoint(316, 108), kFilterPageWidth, 183, kFilterPageDrawn);
  });
  CorvelRegisterSkin(4616, [] {
    QImage mask(kFilterPageWidth * 13, 183, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QPainter p(&mask);
    // Black covers the same 131 columns that PlacedPages frames on skin 4615, and the last 8
    // columns of each frame stay white. Both skins use the same two constants, so picture and mask
    // cannot drift apart.
    for (int k = 0; k < 13; ++k) p.fillRect(QRect(k * kFilterPageWidth, 0, kFilterPageDrawn, 183), Qt::black);
    return mask;
  });
  return true;
}

// Called inside base class initialisers, so the skins are registered before the base constructor
// receives the id, which comes back unchanged.
int Skin(int id) {
  RegisterVoiceProcessingFaceSkins();
  return id;
}

}  // namespace

void RegisterVoiceProcessingFaceSkins() {
  // The static initialiser runs once, however many controls are built, and C++ makes a concurrent
  // first call wait for it.
  static const bool done = RegisterAll();
  (void)done;
}

CCorvelVoiceSectionLabel::CCorvelVoiceSectionLabel(int bitmapId, QWidget* parent)
    : CDibIndicator(Skin(bitmapId), 0, 2, parent) {}

#define TARROW_SECTION_LABEL(Name, Id) \
  Name::Name(QWidget* parent) : CCorvelVoiceSectionLabel(Id, parent) {}
// The LFO, envelope and function generator labels start with the first caption of their group. The
// other captions of a group have the same frame width (25, 76 and 104), so a switched label still
// fits its place.
TARROW_SECTION_LABEL(CCorvelTuneLabel, 4633)
TARROW_SECTION_LABEL(CCorvelTempocoilLabel, 4634)
TARROW_SECTION_LABEL(CCorvelBendLabel, 4603)
TARROW_SECTION_LABEL(CCorvelKeyLabel, 4623)
TARROW_SECTION_LABEL(CCorvelGlideLabel, 4622)
TARROW_SECTION_LABEL(CCorvelChorusLabel, 4604)
TARROW_SECTION_LABEL(CCorvelFilterLabel, 4614)
TARROW_SECTION_LABEL(CCorvelAmpLabel, 4600)
TARROW_SECTION_LABEL(CCorvelLfoLabel, 4635)
TARROW_SECTION_LABEL(CCorvelLagLabel, 4637)
TARROW_SECTION_LABEL(CCorvelEnvelopeLabel, kSkinAmpEnvelopeLabel)
TARROW_SECTION_LABEL(CFunctionGeneratorLabel, kSkinFunctionGenerator1Label)
TARROW_SECTION_LABEL(CCorvelCordsLabel, 4607)
TARROW_SECTION_LABEL(CCorvelLoopLabel, 4627)
#undef TARROW_SECTION_LABEL

CCorvelVoiceProcessingEdit::CCorvelVoiceProcessingEdit(int bitmapId, QWidget* parent)
    : CDibLinkedEdit(Skin(bitmapId), QColor::fromRgba(kVoiceTextColour), parent) {}

#define TARROW_VOICE_EDIT(Name, Id) \
  Name::Name(QWidget* parent) : CCorvelVoiceProcessingEdit(Id, parent) {}
TARROW_VOICE_EDIT(CCorvelVoiceProcessingLargeEdit, 4624)
TARROW_VOICE_EDIT(CCorvelVoiceProcessingMediumEdit, 4628)
TARROW_VOICE_EDIT(CCorvelVoiceProcessingSmallEdit, 4632)
TARROW_VOICE_EDIT(CCorvelVoiceProcessingTinyEdit, 4612)
TARROW_VOICE_EDIT(CCorvelVoiceProcessingValueEdit, 4644)
#undef TARROW_VOICE_EDIT

CCorvelVoiceSelectionDisplay::CCorvelVoiceSelectionDisplay(QWidget* parent)
    : CDibTextDisplay(Skin(4631), kVoiceTextColour, false, parent) {}

// Clears the two style bits from the normal visible style and keeps the others. Declaring Create
// here also hides the base's overloads, so an ordinary call on this class cannot pass a style of
// its own.
bool CCorvelVoiceSelectionDisplay::Create(QWidget* parent, const QPoint& point, int id) {
  return CDibTextDisplay::Create(parent, point, id, kControlVisible & ~kNoTabStopStyles);
}

CCorvelVoiceMenuDisplay::CCorvelVoiceMenuDisplay(int bitmapId, QWidget* parent)
    : CDibButtonTextDisplay(Skin(bitmapId), kVoiceTextColour, false, parent) {}

#define TARROW_MENU_DISPLAY(Name, Id) \
  Name::Name(QWidget* parent) : CCorvelVoiceMenuDisplay(Id, parent) {}
// The key group mode and filter type displays share skin 4601, so a change to that well shows in
// both.
TARROW_MENU_DISPLAY(CCorvelVoiceGroupDisplay, 4617)
TARROW_MENU_DISPLAY(CCorvelKeyGroupModeDisplay, 4601)
TARROW_MENU_DISPLAY(CCorvelGlideCurveDisplay, 4621)
TARROW_MENU_DISPLAY(CCorvelFilterTypeTextDisplay, 4601)
TARROW_MENU_DISPLAY(CCorvelLfoWaveshapeDisplay, 4625)
TARROW_MENU_DISPLAY(CCorvelCordSourceDisplay, 4608)
TARROW_MENU_DISPLAY(CCorvelCordDestinationDisplay, 4605)
TARROW_MENU_DISPLAY(CFunctionGeneratorDirectionDisplay, 4610)
#undef TARROW_MENU_DISPLAY

CCorvelVoiceSwitchButton::CCorvelVoiceSwitchButton(QWidget* parent)
    : CDibButton(kSkinPlainButton, kSkinPlainButtonMask, 1, 0, 3, 3, parent) {
  SetModelDefault(ControlValue::Int(0));
}

ControlValue InvertSwitchValue(const ControlValue& value) {
  switch (value.kind) {
    case kCorvelValueFloat:
      return ControlValue::Float(value.AsFloat() == 0.0f ? 1.0f : 0.0f);
    case kCorvelValueDouble:
      return ControlValue::Double(value.AsDouble() == 0.0 ? 1.0 : 0.0);
    case kCorvelValueInt:
      return ControlValue::Int(value.AsInt() == 0 ? 1 : 0);
    case kCorvelValueBool:
      return ControlValue::Bool(!value.AsBool());
    default:
      return value;
  }
}

// The direction is ignored because swapping 0 and 1 is its own inverse: a parameter of 0 shows as
// 1, and a control value of 0 is stored as 1.
ControlValue CCorvelInvertedSwitchButton::Transform(int, const ControlValue& value, bool) {
  return InvertSwitchValue(value);
}

// Towards the control, 2 gives 1 and anything else 0. Back again, 0 is stored as 1 and 1 as 2,
// while other control values give 0. A parameter of 0 therefore shows unlit, but would return as 1
// after a round trip.
ControlValue CCorvelEnvelopeBpmButton::Transform(int, const ControlValue& value, bool toControl) {
  if (!value.HasKind()) return value;
  const int v = value.AsInt();
  if (toControl) return ControlValue::Int(v == 2 ? 1 : 0);
  return ControlValue::Int(v == 0 ? 1 : v == 1 ? 2 : 0);
}

CCorvelCordNumbersLabel::CCorvelCordNumbersLabel(QWidget* parent) : CDibIndicator(Skin(4606), 0, 4, parent) {}

CCorvelModulatorPages::CCorvelModulatorPages(QWidget* parent) : CDibPage(Skin(4629), 0, 3, parent) {}
// The mask id needs no Skin call of its own: Skin(4615) registers the full set before the base
// constructor runs.
CCorvelFilterPage::CCorvelFilterPage(QWidget* parent) : CDibPage(Skin(4615), 4616, 13, parent) {}

// The tab counts here must equal the number of captions given to TabStrip, which draws one row and
// one column per caption.
CCorvelModulatorTabs::CCorvelModulatorTabs(QWidget* parent) : CDibTabControl(Skin(4630), 7, false, parent) {}
CCorvelCordTabs::CCorvelCordTabs(QWidget* parent) : CDibTabControl(Skin(4609), 4, false, parent) {}
