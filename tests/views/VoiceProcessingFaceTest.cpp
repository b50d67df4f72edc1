// The voice processing view's labels, edits, displays and switch buttons:
// the switches' lit state against the parameter and what a click writes, the
// labels' frames, and a screenshot of the families.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "controls/CorvelSkins.h"
#include "views/voiceprocessing/VoiceProcessingFace.h"

namespace fs = std::filesystem;

namespace {
using V = ControlValue;

// Lit (control 1) for a parameter value, and the parameter a control value writes.
int Lit(CDibButton& b, const V& parameter) {
  // The parameter goes in and the control's side comes out: for the tempo switch a parameter of 2
  // reads back as 1. The result is read with AsInt, so the helper is used with integer parameters.
  b.SetModelValue(parameter);
  return b.Value(0).AsInt();
}
}  // namespace

TEST(VoiceProcessingFace, SwitchesLightAgainstTheirParameter) {
  // A zero parameter lights both switches and a nonzero one leaves them dark, so 0.5f gives 0. The
  // rows run through int, float, bool and double because the control value keeps the parameter's
  // kind, and the checks therefore compare AsDouble with 0.0 instead of reading an int.
  struct {
    V parameter;
    int lit;
  } const inverted[] = {{V::Int(0), 1}, {V::Int(1), 0}, {V::Float(0.0f), 1}, {V::Float(0.5f), 0},
                        {V::Bool(false), 1}, {V::Double(1.0), 0}};
  for (const auto& row : inverted) {
    CCorvelAmpResponseButton response;
    CCorvelLfoKeySyncButton sync;
    // A new button is dark before a parameter reaches it, so a lit one below is the work of
    // SetModelValue.
    EXPECT_EQ(static_cast<int>(response.Value(0).AsDouble() != 0.0), 0);
    response.SetModelValue(row.parameter);
    sync.SetModelValue(row.parameter);
    EXPECT_EQ(response.Value(0).kind, row.parameter.kind);
    EXPECT_EQ(response.Value(0).AsDouble() != 0.0, row.lit == 1) << row.parameter.AsDouble();
    EXPECT_EQ(sync.Value(0).AsDouble() != 0.0, row.lit == 1) << row.parameter.AsDouble();
    // What the control gives back is the parameter again.
    EXPECT_EQ(response.Transform(0, response.Value(0), false).AsDouble() != 0.0, row.parameter.AsDouble() != 0.0);
  }
  // Three parameter values share two faces: 2 is lit, while 1 and 0 both read as dark. Dark writes
  // 1 on the way back, so a parameter of 0 does not survive a round trip through the control.
  CCorvelEnvelopeBpmButton bpm;
  EXPECT_EQ(Lit(bpm, V::Int(2)), 1);
  EXPECT_EQ(Lit(bpm, V::Int(1)), 0);
  EXPECT_EQ(Lit(bpm, V::Int(0)), 0);
  EXPECT_EQ(bpm.Transform(0, V::Int(1), false).AsInt(), 2);  // switched on: tempo
  EXPECT_EQ(bpm.Transform(0, V::Int(0), false).AsInt(), 1);  // switched off: seconds
  // A control value that is neither 0 nor 1, here 5, writes 0, which is neither tempo nor seconds.
  EXPECT_EQ(bpm.Transform(0, V::Int(5), false).AsInt(), 0);
}

TEST(VoiceProcessingFace, LabelsKeepTwoFramesAcrossBitmaps) {
  // The window is declared before the controls so that it is destroyed after them. A QWidget
  // deletes the children it still has, and these live on the stack.
  QWidget window;
  CCorvelEnvelopeLabel envelope;
  ASSERT_TRUE(envelope.Create(&window, QPoint(10, 20), 300));
  EXPECT_EQ(envelope.size(), QSize(76, 10));
  // Changing the picture must leave the label where Create put it.
  envelope.SetBitmap(kSkinAuxEnvelopeLabel, 0);
  EXPECT_EQ(envelope.pos(), QPoint(10, 20));
  CFunctionGeneratorLabel generator;
  ASSERT_TRUE(generator.Create(&window, QPoint(0, 40), 301));
  EXPECT_EQ(generator.size(), QSize(104, 10));
  CCorvelVoiceProcessingMediumEdit edit;
  ASSERT_TRUE(edit.Create(&window, QPoint(0, 60), 302));
  EXPECT_EQ(edit.size(), QSize(30, 12));
  CCorvelVoiceSelectionDisplay selection;
  ASSERT_TRUE(selection.Create(&window, QPoint(0, 80), 102));
  EXPECT_EQ(selection.size(), QSize(211, 11));
  // The display takes no keyboard focus, neither by a click nor by Tab.
  EXPECT_EQ(selection.focusPolicy(), Qt::NoFocus);
}

TEST(VoiceProcessingFace, ScreenshotOfTheFamilies) {
  QWidget window;
  window.resize(460, 170);
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(0x20, 0x26, 0x2c));
  window.setPalette(palette);
  int y = 6, id = 200;
  // The lambda holds y and id by reference: setting y starts a new row, and the ids run on from
  // 200 without a repeat.
  auto place = [&](CDibControl* c, int x) { c->Create(&window, QPoint(x, y), id++); };
  CDibIndicator* labels[] = {new CCorvelTuneLabel,   new CCorvelTempocoilLabel, new CCorvelBendLabel,
                             new CCorvelKeyLabel,    new CCorvelGlideLabel,     new CCorvelChorusLabel,
                             new CCorvelFilterLabel, new CCorvelAmpLabel};
  int x = 6;
  for (CDibIndicator* l : labels) {
    place(l, x);
    // The width is read after place, because Create is given no size and the control has its own
    // only from then on.
    x += l->width() + 8;
  }
  labels[1]->SetState(1);  // the current section
  y = 24, x = 6;
  CDibIndicator* more[] = {new CCorvelLfoLabel, new CCorvelLagLabel, new CCorvelEnvelopeLabel,
                           new CFunctionGeneratorLabel, new CCorvelCordsLabel, new CCorvelLoopLabel};
  for (CDibIndicator* l : more) {
    place(l, x);
    x += l->width() + 8;
  }
  more[5]->SetState(1);  // loop numbers
  y = 44, x = 6;
  CCorvelVoiceProcessingEdit* edits[] = {new CCorvelVoiceProcessingLargeEdit, new CCorvelVoiceProcessingMediumEdit,
                                         new CCorvelVoiceProcessingSmallEdit, new CCorvelVoiceProcessingTinyEdit,
                                         new CCorvelVoiceProcessingValueEdit};
  // Each text belongs to the edit at the same index, and the loop's 5 is the length of both
  // arrays, so the three change together.
  const char* texts[] = {"1068", "-12.5", "24", "64", "+12.0"};
  for (int i = 0; i < 5; ++i) {
    edits[i]->Create(&window, QPoint(x, y), id++);
    edits[i]->setText(QString::fromLatin1(texts[i]));
    x += edits[i]->width() + 8;
  }
  y = 64, x = 6;
  auto* selection = new CCorvelVoiceSelectionDisplay;
  selection->Create(&window, QPoint(x, y), 102);
  selection->SetWindowText(QStringLiteral("Voice 1 of 3: Grand Piano"));
  y = 84;
  CCorvelVoiceMenuDisplay* displays[] = {new CCorvelVoiceGroupDisplay,     new CCorvelKeyGroupModeDisplay,
                                         new CCorvelGlideCurveDisplay,     new CCorvelLfoWaveshapeDisplay,
                                         new CCorvelCordSourceDisplay,     new CCorvelCordDestinationDisplay};
  const char* entries[] = {"1", "Poly All", "Log-linear 3", "Fifth + Octave", "Mod Wheel", "Pitch"};
  x = 6;
  // The 6 is the length of both displays and entries; a display added above needs its entry and a
  // new bound.
  for (int i = 0; i < 6; ++i) {
    place(displays[i], x);
    displays[i]->SetWindowText(QString::fromLatin1(entries[i]));
    x += displays[i]->width() + 6;
  }
  y = 104, x = 6;
  auto* response = new CCorvelAmpResponseButton;
  place(response, x);
  // The three values put both faces in the picture: 0 lights the response button, 1 leaves the key
  // sync button dark, and 2 lights the tempo switch.
  response->SetModelValue(V::Int(0));
  auto* sync = new CCorvelLfoKeySyncButton;
  place(sync, x + 40);
  sync->SetModelValue(V::Int(1));
  auto* bpm = new CCorvelEnvelopeBpmButton;
  place(bpm, x + 80);
  bpm->SetModelValue(V::Int(2));
  window.show();
  QApplication::processEvents();
  const fs::path dir = fs::path(TARROW_BINARY_DIR) / "screenshots";
  // Saving does not make the folder and returns false without it, which would fail the check
  // below. A folder that already exists is no error here.
  fs::create_directories(dir);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / "voice-processing-face.png").string())));
}

TEST(VoiceProcessingFace, PagesAndTabStrips) {
  QWidget window;
  window.resize(460, 460);
  CCorvelModulatorTabs tabs;
  ASSERT_TRUE(tabs.Create(&window, QPoint(4, 4), 400));
  EXPECT_EQ(tabs.size(), QSize(366, 16));
  EXPECT_EQ(tabs.TabCount(), 7);
  CCorvelCordTabs cords;
  ASSERT_TRUE(cords.Create(&window, QPoint(4, 24), 401));
  EXPECT_EQ(cords.size(), QSize(172, 17));
  cords.SetSelected(2);
  CCorvelModulatorPages pages;
  // The positions follow from the sizes checked here: the pages end at 46 + 174 = 220, above the
  // filter page at 224, which ends at 4 + 139 = 143, left of the numbers at 150. Those end at 224
  // + 233 = 457, just inside the window's 460.
  ASSERT_TRUE(pages.Create(&window, QPoint(4, 46), 402));
  EXPECT_EQ(pages.size(), QSize(439, 174));
  pages.SetState(1);
  CCorvelFilterPage filter;
  ASSERT_TRUE(filter.Create(&window, QPoint(4, 224), 403));
  EXPECT_EQ(filter.size(), QSize(139, 183));
  CCorvelCordNumbersLabel numbers;
  ASSERT_TRUE(numbers.Create(&window, QPoint(150, 224), 404));
  EXPECT_EQ(numbers.size(), QSize(11, 233));
  // Frame 2 matches the cord tab selected above, so the picture shows the strip and the numbers of
  // the same page.
  numbers.SetState(2);
  window.show();
  QApplication::processEvents();
  const fs::path dir = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / "voice-processing-pages.png").string())));
}
