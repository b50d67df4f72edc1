// The voice processing view over a real bank: the identifiers of the first
// selected voice, one "Edit Voice" step for all selected voices, the filter
// knobs following the filter type and designer stage, the modulator and cord
// pages, the loop knob's counting, the selection by MIDI notes and groups,
// the page settings kept per preset, the cord rows' amounts and names as
// drawn, and the view in the whole program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "browser/panes/CCorvelTreeView.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "samples/CorvelSample.h"
#include "support/ProgramSession.h"
#include "support/TestDirs.h"
#include "tests/bridges/PresetPartsRig.h"
#include "views/voiceprocessing/CCorvelVoiceProcessingView.h"
#include "views/voiceprocessing/VoiceProcessingParams.h"
#include "support/Screenshots.h"

namespace fs = std::filesystem;
using namespace VoiceParam;
using V = ControlValue;

namespace {
// The view with its protected hooks in reach.
class ProbeView : public CCorvelVoiceProcessingView {
 public:
  using CCorvelVoiceProcessingView::CCorvelVoiceProcessingView;
  using CCorvelVoiceProcessingView::OnMidiEditMode;
  using CCorvelVoiceProcessingView::OnMidiMessage;
  using CCorvelVoiceProcessingView::PrepareChanges;
  using CCorvelVoiceProcessingView::BindParameters;
  using CCorvelVoiceProcessingView::UpdateControlStates;
};

// Ten voices over the keyboard: voice i covers 12i..12i+11 in group 1 + i % 2,
// with one zone; voices 3 (36..64) and 4 (48..60) cover key 60 too.
std::vector<VoiceSpec> TenVoices() {
  std::vector<VoiceSpec> v;
  for (int i = 0; i < 10; ++i) v.push_back({1 + i % 2, 12 * i, 12 * i + 11, {{60 + i}}});
  // Voice 3 was 36..47 and voice 4 was 48..59 until here. With voice 5 at 60..71, three voices now
  // meet at key 60, but only 3 and 5 at key 64; the MIDI test counts on these overlaps.
  v[3].high = 64;
  v[4].high = 60;
  return v;
}

// The window owns the view, which is why the view is a plain pointer without a delete. Members are
// destroyed in reverse order, so the window and its view go before parts, while the document the
// view was given still exists.
struct ViewRig {
  PresetPartsRig parts;
  QWidget window;
  ProbeView* view = nullptr;
  explicit ViewRig(const std::vector<VoiceSpec>& voices = TenVoices(), bool bind = true) {
    // The bank is built first, since the view takes the document and the binding below takes a
    // bridge that comes from the preset's nodes. With bind false the view is created but left
    // without a node.
    parts.Build(voices);
    window.resize(690, 570);
    view = new ProbeView(parts.rig.doc.get(), &window);
    // The ASSERT macros cannot be used in a constructor, so a failed OnCreate is reported here and
    // the rig goes on.
    EXPECT_TRUE(view->OnCreate());
    if (bind) view->BindNodeView(parts.Processing());
  }
  // The tests keep this reference across page changes and rebinding, so they read the view's
  // present pointers and not a copy taken earlier.
  const CCorvelVoiceProcessingView::Controls& c() const { return view->Ctl(); }
  CMemoryVoiceZonesUiBridge* Zones() const { return parts.Zones(); }
  // This reads the voice in the bank, past the controls, so a check with it proves that an edit
  // was stored and not merely shown.
  int Param(int voice, int id) const { return ReadParam(parts.Preset()->GetVoices()->GetVoice(voice), id); }
  float FloatParam(int voice, int id) const {
    CorvelValue x;
    parts.Preset()->GetVoices()->GetVoice(voice)->Param(id, x, 0, nullptr, nullptr);
    return x.AsFloat();
  }
  // The fourth argument of Param's call is the direction's neighbour to mind: 1 in third place
  // writes x, where the readers above pass 0 to have x filled. The write stands between the
  // EngineQuiesce and its Reattach. The view is not told, so a test that wants the controls to
  // show the value calls RereadValues.
  void Write(int voice, int id, const CorvelValue& value) {
    EngineQuiesce change(parts.rig.hub, true);
    CorvelValue x = value;
    parts.Preset()->GetVoices()->GetVoice(voice)->Param(id, x, 1, nullptr, nullptr);
    change.Reattach(true);
  }
  // The selection is set behind the view's back, so the view is brought up to date by hand. The
  // ids are bound to the new first voice before the values are read, because reading through the
  // old ids would show the former voice. The control states come last, as they depend on both.
  void Select(std::initializer_list<uint16_t> voices) {
    Zones()->SetSelectedVoices(CorvelNumberSet(voices));
    view->BindParameters();
    view->RereadValues();
    view->UpdateControlStates();
  }
  // A menu button's choice as the user makes it.
  static void Choose(CDibChoiceButton* b, int value) { b->SetValue(0, V::Int(value), true, false); }
  // This stands in for typing followed by Return; the cord amount test sends real key events
  // instead.
  static void Type(CDibLinkedEdit* edit, const QString& text) {
    edit->setText(text);
    edit->Commit();
  }
};

// Most tests do not show the window, so isVisible would be false for every control. isVisibleTo
// asks whether the control would be seen if its parent were, which is what the pages decide.
bool Shown(QWidget* w) { return w->isVisibleTo(w->parentWidget()); }

// The columns in which two drawings of a control differ: with its text and
// without, they are the text's ink.
struct Ink {
  // Both stay -1 when the drawings do not differ, and Width is then 0. Both ends are included
  // otherwise, so ink from column 3 to column 7 is 5 wide.
  int first = -1, last = -1;
  int Width() const { return first < 0 ? 0 : last - first + 1; }
};
// Both images must have the same size, as bare is read at drawn's coordinates. A gray difference
// of 48 or less is passed over, which leaves out the faintest edge pixels of smoothed text.
Ink InkColumns(const QImage& drawn, const QImage& bare) {
  Ink ink;
  for (int x = 0; x < drawn.width(); ++x)
    for (int y = 0; y < drawn.height(); ++y)
      if (std::abs(qGray(drawn.pixel(x, y)) - qGray(bare.pixel(x, y))) > 48) {
        // One differing pixel settles the column, hence the break. Columns come from left to
        // right, so first is set once and last moves on with each inked column.
        if (ink.first < 0) ink.first = x;
        ink.last = x;
        break;
      }
  return ink;
}
// The light inside of a box's well along its middle row, between the rims.
Ink WellInside(const QImage& bare) {
  // The walk goes inwards from both edges until a pixel is at least 150 gray. It needs the drawing
  // without text, since a dark letter on the middle row could pass for rim, and that row lies
  // clear of the upper and lower rims.
  const int y = bare.height() / 2;
  Ink inside{0, bare.width() - 1};
  while (inside.first < bare.width() && qGray(bare.pixel(inside.first, y)) < 150) ++inside.first;
  while (inside.last > 0 && qGray(bare.pixel(inside.last, y)) < 150) --inside.last;
  return inside;
}
// The text drawn alone in the font, with room to spare, and the same blank
// without it.
std::pair<QImage, QImage> DrawnAlone(const QString& text, const QFont& font) {
  // The text starts 20 pixels in and its baseline is at 50, so ink left of the start or below the
  // baseline is still caught. The copy shares its pixels with blank only until the painter writes,
  // so blank stays white.
  QImage blank(600, 80, QImage::Format_RGB32);
  blank.fill(Qt::white);
  QImage drawn = blank;
  QPainter p(&drawn);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(20, 50, text);
  // The return copies the image before the painter's destructor would run, so the painting is
  // ended first.
  p.end();
  return {drawn, blank};
}
// The span of the text's ink drawn alone in the font.
int InkWidthAlone(const QString& text, const QFont& font) {
  const auto [drawn, blank] = DrawnAlone(text, font);
  return InkColumns(drawn, blank).Width();
}
// The height of the text's first stroke: the rows in which two drawings
// differ in the first column where they differ at all (for a name that
// starts with L, the letter's stem: the font's capital height).
int FirstStrokeHeight(const QImage& drawn, const QImage& bare) {
  for (int x = 0; x < drawn.width(); ++x) {
    int first = -1, last = -1;
    for (int y = 0; y < drawn.height(); ++y)
      if (std::abs(qGray(drawn.pixel(x, y)) - qGray(bare.pixel(x, y))) > 48) {
        if (first < 0) first = y;
        last = y;
      }
    // The first column with a difference ends the search, and later letters have no say. Rows are
    // counted with both ends: 10 to 21 gives 12.
    if (first >= 0) return last - first + 1;
  }
  return 0;
}
// A display or an edit drawn with its text and drawn with none.
std::pair<QImage, QImage> Drawings(QWidget* w) {
  // The widget must be a text display or a line edit, since the text is read and set through one
  // of these two casts.
  auto* display = dynamic_cast<CDibTextDisplay*>(w);
  auto* edit = qobject_cast<QLineEdit*>(w);
  const QString text = display ? display->WindowText() : edit->text();
  const auto put = [&](const QString& t) { display ? display->SetWindowText(t) : edit->setText(t); };
  // The same widget is grabbed with and without its text, so rim and well cancel out and only the
  // letters differ. The text is put back afterwards, because callers go on to use the control.
  const QImage drawn = w->grab().toImage();
  put(QString());
  const QImage bare = w->grab().toImage();
  put(text);
  return {drawn, bare};
}
int ChoiceValue(const ChoiceList& choices, const char* label) {
  for (const ChoiceEntry& c : choices)
    if (c.label == QLatin1String(label)) return c.value.AsInt();
  // The function returns a value, so it cannot use ASSERT. An unknown label fails the test here,
  // and the caller carries on with 0.
  ADD_FAILURE() << "no choice " << label;
  return 0;
}
// The cord rows of the shown page, as the view draws them.
QImage CordRows(CCorvelVoiceProcessingView* view) { return view->grab().toImage().copy(445, 240, 245, 255); }
}  // namespace

// --- identifiers and the one undo step ------------------------------------------------------

TEST(VoiceProcessingView, TheFirstSelectedVoicesIdsAndOneEditVoiceStepForEverySelectedVoice) {
  ViewRig r;
  // Voices 3 and 7 are neither the first of the bank nor neighbours, so an id fixed to voice 0 or
  // a write to a whole range would show up.
  r.Select({3, 7});
  const auto& c = r.c();
  // The index picks one value of a control that carries several, such as the filter plot or an
  // envelope graph; the number is the parameter expected in that value's id.
  struct Case {
    ValuedControl* control;
    int index, number;
  };
  // Amounts 557 and 590 lie eleven cords apart, which makes three numbers to a cord. Counting on
  // from cord 19's source at 272 would put cord 25's amount at 292, not 557, so the cord numbers
  // do not form one run and cannot be computed from a single base.
  for (const Case& k : {Case{c.transpose, 0, kTranspose}, Case{c.cord[18].source, 0, 272},
                        Case{c.cord[24].amount, 0, 557}, Case{c.cord[35].amount, 0, 590},
                        Case{c.fg[1].rate, 0, 5097}, Case{c.fg[1].display, 0, 5102},
                        Case{c.fg[2].display, 128, FgParam(kFgLength, 2)}, Case{c.envelope[2].graph, 11, 665},
                        Case{c.lfo[1].tempoSync, 0, 676}, Case{c.send[3], 0, 378}, Case{c.glideGraphic, 0, 64},
                        Case{c.lfo[1].graphic, 0, 111}, Case{c.filterPlot, 0, 553}, Case{c.filterPlot, 9, 381},
                        Case{c.filterPlot, 38, 409}}) {
    // An id names one voice only, the first selected; voice 7 appears in none of them. That an
    // edit reaches voice 7 as well is therefore checked below by its stored value.
    const uint64_t id = k.control->Id(k.index);
    EXPECT_EQ(EditorParamNumber(id), k.number);
    EXPECT_EQ(EditorParamIndex1(id), 3) << "the first selected voice, for " << k.number;
    EXPECT_EQ(EditorParamIndex2(id), 0xFFFF);
    EXPECT_EQ(id >> 48, 0u);
  }
  // The two voices start from different values, so the undo at the end must restore each one's own
  // and not a common one.
  r.Write(3, kTranspose, CorvelValue::Int(5));
  r.Write(7, kTranspose, CorvelValue::Int(-2));
  r.view->RereadValues();
  EXPECT_EQ(c.transposeEdit->text(), "+5") << "the first voice's value, not marked mixed";
  EXPECT_FALSE(c.transpose->IsMixed());

  ViewRig::Type(c.transposeEdit, "12");
  EXPECT_EQ(r.Param(3, kTranspose), 12);
  EXPECT_EQ(r.Param(7, kTranspose), 12);
  // Voice 4 lies between the two selected voices, so it would change if the selection were taken
  // as a range.
  EXPECT_EQ(r.Param(4, kTranspose), 0) << "an unselected voice keeps its value";
  ASSERT_NE(r.parts.rig.hub->PeekUndo(), nullptr);
  EXPECT_EQ(r.parts.rig.hub->PeekUndo()->label, static_cast<uint32_t>(CCorvelVoiceProcessingView::kLabelEditVoice));
  EXPECT_EQ(QString::fromStdU16String(CorvelString(CCorvelVoiceProcessingView::kLabelEditVoice)), "Edit Voice");
  ASSERT_TRUE(r.parts.rig.hub->Undo());
  EXPECT_EQ(r.Param(3, kTranspose), 5);
  EXPECT_EQ(r.Param(7, kTranspose), -2) << "one step undoes both voices";
}

TEST(VoiceProcessingView, ModesOfASeveralValueBatchComeFirst) {
  ViewRig r;
  // Every change carries the same value, so only the parameter numbers can decide the order.
  // PrepareChanges reorders the array in place, and the numbers are then read back from it.
  auto order = [&](std::vector<int> numbers) {
    std::vector<ParameterChange> changes;
    for (int n : numbers) changes.push_back({n, V::Int(0)});
    r.view->PrepareChanges(changes.data(), static_cast<int>(changes.size()));
    std::vector<int> out;
    for (const ParameterChange& p : changes) out.push_back(p.parameter);
    return out;
  };
  // The numbers 676, 675, 673, 671 and 669 move to the front in falling order, and 630, 631, 105
  // follow in the order they were given. Number 676 is the second LFO's tempo switch, and such a
  // switch changes the range of its knobs, so it has to be in force before their values arrive.
  EXPECT_EQ(order({630, 669, 631, 675, 105, 671, 676, 673}), (std::vector<int>{676, 675, 673, 671, 669, 630, 631, 105}));
  EXPECT_EQ(order({630, 631, 673}), (std::vector<int>{673, 630, 631}));
  EXPECT_EQ(order({669}), (std::vector<int>{669})) << "a single value is left alone";
}

// --- filter ---------------------------------------------------------------------------------

TEST(VoiceProcessingView, TheFilterKnobsFollowTypeShapeAndStage) {
  ViewRig r;
  const auto& c = r.c();
  // The result lists the first row's three knobs and then the second row's, so {0, 1, 1, 0, 1, 1}
  // means the first knob of both rows is hidden.
  auto knobs = [&] {
    std::vector<int> shown;
    for (size_t row = 0; row < 2; ++row)
      for (size_t k = 0; k < 3; ++k) shown.push_back(Shown(c.parm[row][k]) ? 1 : 0);
    return shown;
  };
  ViewRig::Choose(c.filterType, 108);
  EXPECT_EQ(r.Param(0, kFilterType), 108);
  // Type 108 is the designer, whose category depends on the shape of the shown stage: 10 with the
  // shape Off here, and 12 once shape 2 is chosen below.
  EXPECT_EQ(r.view->ShownFilterCategory(), 10);
  EXPECT_TRUE(Shown(c.stage) && Shown(c.stageEdit) && Shown(c.shape) && Shown(c.shapeDisplay));
  EXPECT_EQ(knobs(), (std::vector<int>{0, 0, 0, 0, 0, 0})) << "the shape Off shows no knob";
  EXPECT_TRUE(Shown(c.frequency));

  ViewRig::Choose(c.shape, 2);
  EXPECT_EQ(r.Param(0, 384), 2) << "the shape button carries stage 1's type";
  EXPECT_EQ(r.view->ShownFilterCategory(), 12);
  EXPECT_EQ(knobs(), (std::vector<int>{0, 1, 1, 0, 1, 1}));
  // The parameters run against the knobs from left to right: 381 then 380 in the first row, 383
  // then 382 in the second.
  EXPECT_EQ(EditorParamNumber(c.parm[0][1]->Id(0)), 381);
  EXPECT_EQ(EditorParamNumber(c.parm[0][2]->Id(0)), 380);
  EXPECT_EQ(EditorParamNumber(c.parm[1][1]->Id(0)), 383);
  EXPECT_EQ(EditorParamNumber(c.parm[1][2]->Id(0)), 382);
  // A hidden knob must lose its id too, or it would stay tied to the parameter of an earlier
  // filter type.
  EXPECT_EQ(c.parm[0][0]->Id(0), kUnboundId);
  auto* third = static_cast<CCorvelFilterParm3Knob*>(c.parm[0][2]);
  EXPECT_TRUE(third->PercentMode);
  EXPECT_EQ(third->BitmapId(), 4319);

  // Stage 3 has its own five numbers, and its own shape (Off here).
  c.stage->SetValue(0, V::Int(3), true, false);
  // Each stage lies five numbers after the one before: stage 3's shape is 384 + 2 * 5 = 394, and
  // the last knob is 382 + 10 = 392.
  EXPECT_EQ(EditorParamNumber(c.shape->Id(0)), 394);
  EXPECT_EQ(EditorParamNumber(c.parm[1][2]->Id(0)), 392);
  // Stage 1 still has shape 2, but the category and the knobs go by the stage shown, so they
  // return to 10 and to hidden.
  EXPECT_EQ(r.view->ShownFilterCategory(), 10);
  EXPECT_FALSE(Shown(c.parm[0][1]));

  struct Case {
    int type, category;
    bool wheels, firstKnobs;
  };
  // The types follow one another on the same view, so each must also clear away what the former
  // one showed. Type 127 has category 0 and no controls, 200 belongs to no category and gives -1,
  // and of these four only 96 and its kind show the first knobs.
  for (const Case& k : {Case{127, 0, false, false}, Case{48, 2, true, false}, Case{96, 5, true, true},
                        Case{140, 9, true, false}, Case{200, -1, false, false}}) {
    ViewRig::Choose(c.filterType, k.type);
    EXPECT_EQ(r.view->ShownFilterCategory(), k.category) << k.type;
    EXPECT_EQ(Shown(c.frequency), k.wheels) << k.type;
    EXPECT_EQ(Shown(c.gainEdit), k.wheels) << k.type;
    EXPECT_EQ(Shown(c.parm[1][0]), k.firstKnobs) << k.type;
    EXPECT_EQ(Shown(c.parm[1][2]), k.firstKnobs) << k.type;
    EXPECT_FALSE(Shown(c.stage)) << k.type;
    EXPECT_FALSE(third->PercentMode) << k.type;
  }
  ViewRig::Choose(c.filterType, 96);
  // The six knobs of type 96 span six numbers, from 87 at the first knob to 92 at the last, while
  // the shape button, which belongs to the designer, is unbound.
  EXPECT_EQ(EditorParamNumber(c.parm[0][0]->Id(0)), 87);
  EXPECT_EQ(EditorParamNumber(c.parm[1][2]->Id(0)), 92);
  EXPECT_EQ(c.shape->Id(0), kUnboundId);

  // An undo brings the designer back: the knobs follow it, not only the page.
  ViewRig::Choose(c.filterType, 108);
  ViewRig::Choose(c.filterType, 96);
  ASSERT_TRUE(r.parts.rig.hub->Undo());
  // The undo changes the stored filter type, and these two calls then bring the view after it. The
  // stage is a setting of the view and not of the voice, so the undo leaves it at 3.
  r.view->RereadValues();
  r.view->UpdateControlStates();
  EXPECT_EQ(r.Param(0, kFilterType), 108);
  EXPECT_EQ(EditorParamNumber(c.shape->Id(0)), 394) << "stage 3 is still shown";
  EXPECT_EQ(c.parm[0][0]->Id(0), kUnboundId);
  EXPECT_EQ(r.view->ShownFilterCategory(), 10);
}

// --- pages ------------------------------------------------------------------------------------

TEST(VoiceProcessingView, ModulatorAndCordPagesShowTheirControlsOnly) {
  ViewRig r;
  const auto& c = r.c();
  struct Case {
    int page, frame, envelope, fg;
    bool lfos;
  };
  // Pages 0 to 2 are the envelopes on frame 0, page 3 holds the LFOs on frame 1, and the
  // generators follow on frame 2, so page 5 is generator 1 counted from zero. Page 9 does not
  // exist: it falls back to frame 0 and shows none of these controls. An index of -1 matches no
  // loop value, so every control of that kind must be hidden.
  for (const Case& k : {Case{0, 0, 0, -1, false}, Case{2, 0, 2, -1, false}, Case{3, 1, -1, -1, true},
                        Case{5, 2, -1, 1, false}, Case{9, 0, -1, -1, false}}) {
    c.modTabs->SetSelected(k.page);
    r.view->OnModulatorTabChanged();
    EXPECT_EQ(c.modPages->State(), k.frame) << k.page;
    for (int e = 0; e < 3; ++e) {
      EXPECT_EQ(Shown(c.envelope[static_cast<size_t>(e)].graph), e == k.envelope) << k.page;
      EXPECT_EQ(Shown(c.envelope[static_cast<size_t>(e)].level[5]), e == k.envelope) << k.page;
    }
    for (int g = 0; g < 3; ++g) EXPECT_EQ(Shown(c.fg[static_cast<size_t>(g)].display), g == k.fg) << k.page;
    EXPECT_EQ(Shown(c.lfo[1].rate), k.lfos);
    EXPECT_EQ(Shown(c.lag[0]), k.lfos);
    EXPECT_EQ(Shown(c.envelopeLabel), k.envelope >= 0);
  }
  c.modTabs->SetSelected(1);
  r.view->OnModulatorTabChanged();
  // The three envelopes share one label whose bitmap changes with the page, and the generators do
  // the same with theirs. The section's template name follows the page as well.
  EXPECT_EQ(c.envelopeLabel->BitmapId(), kSkinFilterEnvelopeLabel);
  EXPECT_EQ(r.view->SectionTemplateName(CCorvelVoiceProcessingView::kSectionEnvelope), u"Filter Envelope");
  c.modTabs->SetSelected(6);
  r.view->OnModulatorTabChanged();
  EXPECT_EQ(c.fgLabel->BitmapId(), kSkinFunctionGenerator3Label);
  EXPECT_EQ(r.view->SectionTemplateName(CCorvelVoiceProcessingView::kSectionFunctionGenerator),
            u"Function Generator 3");

  c.cordTabs->SetSelected(2);
  r.view->OnCordTabChanged();
  for (int k = 0; k < CCorvelVoiceProcessingView::kCordCount; ++k) {
    // A page holds nine cords, so page 2 starts at index 2 * 9 = 18 and ends at 26; the names
    // count from one.
    const bool shown = k >= 18 && k <= 26;  // cords 19 to 27
    EXPECT_EQ(Shown(c.cord[static_cast<size_t>(k)].amount), shown) << k;
    EXPECT_EQ(Shown(c.cord[static_cast<size_t>(k)].destinationDisplay), shown) << k;
  }
  EXPECT_EQ(c.cordNumbers->State(), 2);
  EXPECT_EQ(r.view->SectionTemplateName(CCorvelVoiceProcessingView::kSectionCords), u"Cords 19 - 27");
  EXPECT_EQ(r.view->SectionTemplateName(CCorvelVoiceProcessingView::kSectionLfo2), u"LFO 2");
  // A section of -1 means that none is current, and the name is then that of the whole view.
  EXPECT_EQ(r.view->SectionTemplateName(-1), u"Voice Processing");
}

TEST(VoiceProcessingView, TempoSwitchesChangeTheRangesTheirKnobsSpeak) {
  ViewRig r;
  const auto& c = r.c();
  // The rate runs to 18.01 on its own clock and to 25 in tempo mode. A switch that stored its
  // parameter without changing the range would leave the knob speaking the wrong scale, so both
  // are checked.
  EXPECT_FLOAT_EQ(c.lfo[0].rate->Maximum(0).AsFloat(), 18.01f);
  EXPECT_TRUE(c.lfo[0].vary->isEnabled());
  c.lfo[0].tempoSync->SetValue(0, V::Int(1), true, false);
  EXPECT_EQ(r.Param(0, kLfo[0].tempoSync), 1);
  EXPECT_TRUE(c.lfo[0].rate->TempoMode);
  EXPECT_FLOAT_EQ(c.lfo[0].rate->Maximum(0).AsFloat(), 25.0f);
  EXPECT_FLOAT_EQ(c.lfo[0].delay->Maximum(0).AsFloat(), 25.0f);
  EXPECT_FALSE(c.lfo[0].vary->isEnabled());
  EXPECT_FALSE(c.lfo[1].rate->TempoMode) << "the other LFO keeps its mode";
  c.keyDelayMode->SetValue(0, V::Int(1), true, false);
  EXPECT_EQ(c.keyDelay->Maximum(0), V::Int(25));
  // The switch is set to its control value 1, and the voice must receive 2, because 1 in the
  // parameter stands for seconds.
  c.envelope[1].bpm->SetValue(0, V::Int(1), true, false);
  EXPECT_EQ(r.Param(0, kEnvelope[1].mode), 2) << "the BPM switch stores tempo as 2";
  EXPECT_TRUE(c.envelope[1].graph->BpmMode());
  EXPECT_TRUE(c.envelope[1].time[3]->BpmMode());
  EXPECT_FALSE(c.envelope[0].graph->BpmMode());

  // Repeat is never offered to the Amp envelope, and to the others not in the release-trigger key modes.
  auto repeatGrayed = [&](size_t e) { return c.envelope[e].repeat->Choices()[1].grayed; };
  // Entry 1 of the repeat menu is the choice being grayed. It is grayed for envelope 0 whatever
  // the key mode, and for the other two it follows the key mode: 9 grays it and 8 gives it back.
  EXPECT_TRUE(repeatGrayed(0));
  EXPECT_FALSE(repeatGrayed(1));
  ViewRig::Choose(c.keyMode, 9);
  EXPECT_TRUE(repeatGrayed(1));
  EXPECT_TRUE(repeatGrayed(2));
  ViewRig::Choose(c.keyMode, 8);
  EXPECT_FALSE(repeatGrayed(2));
}

// --- the Tempocoil loop -------------------------------------------------------------------------

TEST(VoiceProcessingView, TheLoopKnobCountsTheLoopsOfASingleZonesSample) {
  ViewRig r;
  const auto& c = r.c();
  auto setLoops = [&](int n) {
    // The sample's loop list is replaced between the EngineQuiesce and its Reattach. A negative
    // count leaves the sample without a list, which is not the same as an empty list: the cases
    // below expect label frame 0 for the one and frame 1 for the other.
    EngineQuiesce change(r.parts.rig.hub, true);
    CCorvelSample* s = r.parts.Bank().samples->GetSample(1);
    ASSERT_NE(s, nullptr);
    delete s->loopZones;
    s->loopZones = n < 0 ? nullptr : new CCvSampleLoopZoneList();
    for (int i = 0; i < n; ++i) s->loopZones->AppendItem(new CCvSampleLoopZone(100 * i, 100 * i + 50));
    change.Reattach(true);
  };
  struct Case {
    int loops;
    std::initializer_list<uint16_t> voices;
    int count, frame;
    float step;
  };
  // Four loops give a step of 100 / 4 * 1.01 = 25.25 and one loop gives 100, while a count of 0
  // gives 1. In the last row the sample still has four loops, but two selected voices mean more
  // than one zone, so the knob counts none.
  for (const Case& k : {Case{4, {2}, 4, 1, 100.0f / 4 * 1.01f}, Case{1, {2}, 1, 1, 100.0f},
                        Case{0, {2}, 0, 1, 1.0f}, Case{-1, {2}, 0, 0, 1.0f}, Case{4, {2, 5}, 0, 0, 1.0f}}) {
    setLoops(k.loops);
    // The loops are set before the selection, because it is Select that makes the view look at the
    // sample again.
    r.Select(k.voices);
    EXPECT_EQ(c.loop->LoopCount, k.count) << k.loops;
    EXPECT_EQ(c.loopLabel->State(), k.frame) << k.loops;
    EXPECT_FLOAT_EQ(c.loop->Sensitivity(), k.step) << k.loops;
  }
}

// --- selection ------------------------------------------------------------------------------------

TEST(VoiceProcessingView, NotesSelectVoicesAndTheKeyboardMarksTheirRange) {
  ViewRig r;
  auto selected = [&] {
    const CorvelNumberSet& s = r.Zones()->SelectedVoices();
    return std::vector<int>(s.begin(), s.end());
  };
  r.view->OnMidiEditMode(true);
  // The lowest byte is the status, 0x90 for a note on; then come the key, 0x3C or 60, and the
  // velocity, 0x7F. The first note of an edit selects every voice on its key and leaves that key
  // pending.
  EXPECT_TRUE(r.view->OnMidiMessage(0x7F3C90));
  EXPECT_EQ(selected(), (std::vector<int>{3, 4, 5})) << "every voice on key 60";
  EXPECT_EQ(r.view->PendingKey(), 60);
  EXPECT_EQ(EditorParamIndex1(r.c().transpose->Id(0)), 3);
  EXPECT_TRUE(r.view->OnMidiMessage(0x7F3C90));
  EXPECT_EQ(selected(), (std::vector<int>{3}));
  // The status 0x91 is a note on for the next MIDI channel, and it steps on just as 0x90 did, so
  // the channel plays no part here.
  EXPECT_TRUE(r.view->OnMidiMessage(0x7F3C91));
  EXPECT_EQ(selected(), (std::vector<int>{4})) << "the same key again steps on";
  EXPECT_EQ(EditorParamIndex1(r.c().transpose->Id(0)), 4) << "the controls follow the new first voice";
  EXPECT_EQ(r.c().selection->WindowText(), QString::fromStdU16String([&] {
              std::u16string t;
              r.Zones()->FormatVoiceSelection(&t, nullptr, nullptr);
              return t;
            }()));
  // Voice 4 covers 48..60, and both ends are marked while their neighbours 47 and 61 are not.
  EXPECT_EQ(r.c().keyboard->keyStates[47], 0);
  EXPECT_EQ(r.c().keyboard->keyStates[48], 1);
  EXPECT_EQ(r.c().keyboard->keyStates[60], 1);
  EXPECT_EQ(r.c().keyboard->keyStates[61], 0);

  // Entering the edit mode again drops the pending steps, so key 60 counts as a first note once
  // more. The different key 0x40, or 64, then closes a range instead of stepping.
  r.view->OnMidiEditMode(true);
  EXPECT_TRUE(r.view->OnMidiMessage(0x7F3C90));
  EXPECT_TRUE(r.view->OnMidiMessage(0x7F4090));
  EXPECT_EQ(selected(), (std::vector<int>{3, 4, 5})) << "the voices meeting 60..64";
  // The range is complete and no key is pending; 255 cannot be mistaken for a key, as MIDI keys
  // end at 127.
  EXPECT_EQ(r.view->PendingKey(), 255);
  // None of these starts a note: 0x80 is a note off, the sum's lowest byte is 0xEC, and a note on
  // with velocity 0 counts as a note off in MIDI.
  for (uint32_t other : {0x403C80u, 0x00403Cu + 0xB0u, 0x003C90u})
    EXPECT_FALSE(r.view->OnMidiMessage(other)) << std::hex << other;

  // The last voice covers 108..119; a range past 127 marks up to 127 only.
  r.Select({9});
  EXPECT_EQ(r.c().keyboard->keyStates[119], 1);
  EXPECT_EQ(r.c().keyboard->keyStates[120], 0);
}

TEST(VoiceProcessingView, GroupsAndSelectAllRefreshWhatTheFirstVoiceDecides) {
  ViewRig r;
  const auto& c = r.c();
  ASSERT_EQ(c.groupMenu->Choices().size(), 3u) << "All, 1 and 2";
  EXPECT_EQ(c.groupMenu->Choices()[0].label, "All");
  EXPECT_EQ(r.Zones()->SelectedGroup(), -1) << "an empty selection became every voice";
  ViewRig::Choose(c.groupMenu, 2);
  // The rig puts voice i in group 1 + i % 2, so group 2 holds the odd voices and the first
  // selected voice moves from 0 to 1.
  EXPECT_EQ(r.Zones()->SelectedVoices(), (CorvelNumberSet{1, 3, 5, 7, 9}));
  EXPECT_EQ(EditorParamIndex1(c.transpose->Id(0)), 1);
  ViewRig::Choose(c.groupMenu, 1);
  EXPECT_EQ(EditorParamIndex1(c.transpose->Id(0)), 0);
  // The value changes in the bank without the view's knowledge. Select All widens the selection
  // from the even voices to all ten, but voice 0 stays first, so the edit keeps its old text; only
  // a new first voice brings a new reading.
  r.Write(0, kTranspose, CorvelValue::Int(7));
  ASSERT_TRUE(r.view->OnCommand(CCorvelVoiceProcessingView::kCmdSelectAll));
  EXPECT_EQ(r.Zones()->SelectedVoices().size(), 10u);
  EXPECT_EQ(c.transposeEdit->text(), "+0") << "the first voice stayed: the values are not re-read";
  EXPECT_EQ(c.groupDisplay->WindowText(), "All");

  SendControlCommand(c.selection, CCorvelVoiceProcessingView::kSelectionId, kNotifyDoubleClicked);
  EXPECT_EQ(r.parts.rig.frame.selected, r.Zones()) << "a double click shows the voice zones of the preset";

  CorvelCommandUpdate paste;
  paste.id = CCorvelEditorView::kCmdPaste;
  // A true result says only that the view answers for this command; whether it can be used now is
  // in enabled.
  ASSERT_TRUE(r.view->OnUpdateCommand(&paste));
  EXPECT_FALSE(paste.enabled) << "no current section";
  CorvelCommandUpdate copy;
  copy.id = CCorvelEditorView::kCmdCopy;
  r.view->SelectSection(CCorvelVoiceProcessingView::kSectionChorus);
  ASSERT_TRUE(r.view->OnUpdateCommand(&copy));
  EXPECT_TRUE(copy.enabled);
}

TEST(VoiceProcessingView, PaintingAStepShowsItInTheStepControlsAndWritesTheGenerator) {
  ViewRig r;
  const auto& c = r.c();
  c.modTabs->SetSelected(5);
  r.view->OnModulatorTabChanged();
  r.window.show();
  CFunctionGeneratorDisplay* d = c.fg[1].display;
  ASSERT_TRUE(Shown(d));
  const QRect bar = d->Bar(5);
  // The point lies in the middle of the bar, half of the half height above the centre line, which
  // stands for a value of +0.5. Screen y grows downwards, hence the subtraction.
  const QPoint p((bar.left() + bar.right()) / 2, d->CentreY() - d->HalfHeight() / 2);
  const size_t undoBefore = r.parts.rig.hub->DoneCount();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), d->mapToGlobal(QPointF(p)), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(d, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), d->mapToGlobal(QPointF(p)), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(d, &release);
  EXPECT_EQ(c.fg[1].step->Value(0), V::Int(6)) << "the step painted, 1-based";
  // The painted value comes from a whole pixel row, so it is compared with some room, unlike the
  // spinner's -0.25 below.
  EXPECT_NEAR(c.fg[1].value->Value(0).AsFloat(), 0.5f, 0.05f);
  EXPECT_EQ(EditorParamNumber(c.fg[1].value->Id(0)), FgParam(kFgValue + 5, 1)) << "rebound at the gesture's end";
  EXPECT_NEAR(r.FloatParam(0, FgParam(kFgValue + 5, 1)), 0.5f, 0.05f);
  EXPECT_NEAR(r.FloatParam(9, FgParam(kFgValue + 5, 1)), 0.5f, 0.05f) << "every selected voice";
  // Only generator 1 is painted; the same step of generator 0 must keep its 0.
  EXPECT_FLOAT_EQ(r.FloatParam(0, FgParam(kFgValue + 5, 0)), 0.0f) << "the other generators keep theirs";
  EXPECT_EQ(r.parts.rig.hub->DoneCount(), undoBefore + 1) << "the press is one step";
  // The value spinner now edits that step.
  c.fg[1].value->SetValue(0, V::Float(-0.25f), true, true);
  EXPECT_FLOAT_EQ(r.FloatParam(0, FgParam(kFgValue + 5, 1)), -0.25f);
  EXPECT_FLOAT_EQ(d->StepValue(5), -0.25f) << "the display shows the spinner's change";
}

// --- the page settings per preset ----------------------------------------------------------------

TEST(VoiceProcessingView, EachPresetKeepsItsPagesStageAndDisplaySettings) {
  ViewRig r(TenVoices(), false);
  // A null bridge is accepted and leaves the view unbound, so the defaults checked below come from
  // the first real binding.
  r.view->BindNodeView(nullptr);
  EXPECT_EQ(r.view->BoundUi(), nullptr) << "nothing is bound";

  r.view->BindNodeView(r.parts.Processing());
  const auto& c = r.c();
  ASSERT_NE(c.stage, nullptr);
  EXPECT_EQ(c.stage->Value(0), V::Int(1));
  for (const auto& fg : c.fg) {
    EXPECT_EQ(fg.step->Value(0), V::Int(1));
    EXPECT_TRUE(fg.display->ShowAll);
    EXPECT_FALSE(fg.display->SnapToGridOn);
    EXPECT_EQ(fg.display->GridMode(), 0);
  }
  // Every setting is moved off its default, so that a later match can only come from what was kept
  // for this preset.
  c.modTabs->SetSelected(5);
  r.view->OnModulatorTabChanged();
  c.cordTabs->SetSelected(3);
  r.view->OnCordTabChanged();
  c.stage->SetValue(0, V::Int(4), true, false);
  c.fg[1].step->SetValue(0, V::Int(9), true, false);
  // The step control counts from 1 and the parameters from 0, so step 9 binds the value spinner to
  // kFgValue + 8.
  EXPECT_EQ(EditorParamNumber(c.fg[1].value->Id(0)), FgParam(kFgValue + 8, 1));
  c.fg[1].showAll->SetValue(0, V::Int(0), true, false);
  c.fg[1].grid->SetValue(0, V::Int(1), true, false);
  ViewRig::Choose(c.fg[1].gridMenu, 2);
  EXPECT_FALSE(c.fg[1].display->ShowAll);
  EXPECT_TRUE(c.fg[1].display->SnapToGridOn);
  EXPECT_EQ(c.fg[1].display->GridMode(), 2);

  // Another preset has its own settings.
  r.parts.Build({{1, 0, 127, {{60}}}}, {}, 1);
  CorvelNode* other = r.parts.PresetNode(1);
  ASSERT_NE(other, nullptr);
  auto* otherUi = dynamic_cast<CMemoryVoiceProcessingUiBridge*>(
      r.parts.rig.map.Find(other->FindChildByKind(kNodePresetVoiceProcessing)));
  ASSERT_NE(otherUi, nullptr);
  // The old node is released before the other is bound, the order in which this test changes
  // presets both times.
  r.view->ReleaseNodeView();
  r.view->BindNodeView(otherUi);
  EXPECT_EQ(r.view->Preset(), 1);
  EXPECT_EQ(r.view->ModulatorPage(), 0);
  EXPECT_EQ(r.view->CordPage(), 0);
  EXPECT_EQ(c.stage->Value(0), V::Int(1));
  EXPECT_TRUE(c.fg[1].display->ShowAll);

  r.view->ReleaseNodeView();
  r.view->BindNodeView(r.parts.Processing());
  EXPECT_EQ(r.view->ModulatorPage(), 5);
  EXPECT_TRUE(Shown(c.fg[1].display));
  EXPECT_EQ(r.view->CordPage(), 3);
  // Page 3 begins at cord index 3 * 9 = 27, so this checks that the page's controls are shown and
  // not just its number restored.
  EXPECT_TRUE(Shown(c.cord[27].amount));
  EXPECT_EQ(c.stage->Value(0), V::Int(4));
  EXPECT_EQ(c.fg[1].step->Value(0), V::Int(9));
  EXPECT_EQ(EditorParamNumber(c.fg[1].value->Id(0)), FgParam(kFgValue + 8, 1)) << "bound to the step shown";
  EXPECT_FALSE(c.fg[1].display->ShowAll);
  EXPECT_TRUE(c.fg[1].display->SnapToGridOn);
  EXPECT_EQ(c.fg[1].display->GridMode(), 2);
  EXPECT_EQ(c.fg[1].gridDisplay->WindowText(), "Octaves");
  EXPECT_EQ(c.fg[0].display->GridMode(), 0);

  // Binding the bridge already bound keeps the binding and still restores the settings.
  c.fg[1].display->SetGridMode(4);
  r.view->BindNodeView(r.parts.Processing());
  EXPECT_EQ(c.fg[1].display->GridMode(), 2);
}

TEST(VoiceProcessingView, AfterTheDocumentWentTheViewReachesNothing) {
  ViewRig r;
  r.view->OnUpdate(6, nullptr);
  // The update clears the control pointers, so the calls that follow must manage without controls,
  // zones or a bound node.
  EXPECT_EQ(r.c().stage, nullptr);
  EXPECT_EQ(r.view->VoiceZones(), nullptr);
  r.view->ReleaseNodeView();
  EXPECT_FALSE(r.view->OnMidiMessage(0x7F3C90));
  r.view->UpdateControlStates();
  CorvelCommandUpdate all;
  all.id = CCorvelVoiceProcessingView::kCmdSelectAll;
  // The command is still answered, but as disabled, since there are no voices left to select.
  ASSERT_TRUE(r.view->OnUpdateCommand(&all));
  EXPECT_FALSE(all.enabled);
  // The view is deleted here to run its destructor in this state. A deleted QWidget leaves its
  // parent's list of children, so the window does not delete it again.
  delete r.view;
}

// --- the screenshots and the program ---------------------------------------------------------------

TEST(VoiceProcessingView, Screenshots) {
  ViewRig r;
  const auto& c = r.c();
  // The designer with a shape other than Off puts the stage, the shape and the knobs into the
  // pictures.
  ViewRig::Choose(c.filterType, 108);
  ViewRig::Choose(c.shape, 1);
  struct Shot {
    int page;
    const char* name;
  };
  for (const Shot& s : {Shot{0, "voice-processing-view.png"}, Shot{3, "voice-processing-lfos.png"},
                        Shot{4, "voice-processing-function-generator.png"}}) {
    c.modTabs->SetSelected(s.page);
    r.view->OnModulatorTabChanged();
    // A grab renders the widget without its window being shown, and the size is that given to the
    // view's window by the rig.
    const QImage shot = r.view->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(690, 570));
    EXPECT_TRUE(shot.save(QString::fromStdString((ScreenshotDir() / s.name).string())));
  }
}

TEST(VoiceProcessingInTheProgram, SelectingAVoiceProcessingNodeShowsTheView) {
  ProgramSession program("tarrow-views-test-no-server");
  ASSERT_TRUE(program.Start());
  QTreeWidgetItem* preset = program.Preset(0);
  ASSERT_NE(preset, nullptr) << "the presets folder lists the bank's preset";
  ASSERT_TRUE(program.Click(program.Child(preset, kNodePresetVoiceProcessing))) << "the preset has its voice processing";

  auto* ui = dynamic_cast<CMemoryVoiceProcessingUiBridge*>(program.CurrentUi());
  ASSERT_NE(ui, nullptr) << "the frame shows the voice processing node";
  auto* view = program.Shown<CCorvelVoiceProcessingView>();
  ASSERT_NE(view, nullptr) << "the right-hand pane is the voice processing view";
  EXPECT_EQ(view->BoundUi(), ui);
  EXPECT_TRUE(view->isVisible());
  ASSERT_NE(view->VoiceZones(), nullptr);
  // The test selected no voice itself; showing the node has to fill an empty selection.
  EXPECT_FALSE(view->VoiceZones()->SelectedVoices().empty()) << "the preset's voices are selected";
  EXPECT_FALSE(view->Ctl().selection->WindowText().isEmpty());
  EXPECT_TRUE(program.Screenshot("main-frame-voice-processing.png"));
  EXPECT_TRUE(program.Close());
}

// --- the cord rows ------------------------------------------------------------------------------

// An amount shows with its sign and two decimals, one decimal from 100 on;
// each row's edit draws its whole text inside its well, takes it whole when
// typed, stops at its length, and the voice stores what was typed.
TEST(VoiceProcessingView, EachCordAmountEditShowsAndTakesTheWholeAmount) {
  ViewRig r;
  r.Select({1});
  const auto& c = r.c();
  struct Case {
    float amount;
    const char* text;
  };
  // From 100 on one decimal is dropped, so "-100.0" is as long as "-99.99" and six characters is
  // the longest text. There are nine amounts for the nine rows of the first cord page.
  const Case cases[] = {{-100.0f, "-100.0"}, {-99.99f, "-99.99"}, {-24.5f, "-24.50"}, {-1.0f, "-1.00"}, {0.0f, "+0.00"},
                        {0.5f, "+0.50"},     {24.0f, "+24.00"},  {99.99f, "+99.99"},  {100.0f, "+100.0"}};
  for (size_t k = 0; k < std::size(cases); ++k)
    r.Write(1, CordSource(static_cast<int>(k) + 1) + 2, CorvelValue::Float(cases[k].amount));
  r.view->RereadValues();
  // The picture is taken before the loop below empties and refills the edits.
  const QImage before = CordRows(r.view);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& t = cases[k];
    SCOPED_TRACE(t.text);
    CDibLinkedEdit* edit = c.cord[k].amountEdit;
    ASSERT_TRUE(Shown(edit));
    EXPECT_EQ(edit->text(), t.text);
    const auto [drawn, bare] = Drawings(edit);
    const Ink ink = InkColumns(drawn, bare), inside = WellInside(bare);
    // The same text drawn alone, without a box to clip it, gives the width to reach; one pixel is
    // allowed for rounding at the edges.
    EXPECT_GE(ink.Width(), InkWidthAlone(edit->text(), edit->font()) - 1) << "the whole text is drawn";
    EXPECT_GT(ink.first, inside.first);
    EXPECT_LT(ink.last, inside.last);
  }
  EXPECT_TRUE(before.save(QString::fromStdString((ScreenshotDir() / "voice-processing-cords-read.png").string())));

  // Typed as the user types: every amount again, from the other end, into a cleared edit.
  r.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
  for (size_t k = 0; k < std::size(cases); ++k) {
    // Row k now takes case 8 - k, so an edit that ignored the keys would keep its old text and
    // fail. Only the middle row, k = 4, gets its own amount again.
    const Case& t = cases[std::size(cases) - 1 - k];
    SCOPED_TRACE(t.text);
    CDibLinkedEdit* edit = c.cord[k].amountEdit;
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    // Selecting the whole text makes the first key typed replace it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromLatin1(t.text));
    EXPECT_EQ(edit->text(), t.text) << "the whole amount is taken";
    // Only a text already at the length limit must refuse a further digit; "+0.50" would still
    // have room for one.
    if (edit->text().size() == 6) {
      QTest::keyClicks(edit, QStringLiteral("5"));
      EXPECT_EQ(edit->text(), t.text) << "nothing after the longest amount";
    }
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_NEAR(r.FloatParam(1, CordSource(static_cast<int>(k) + 1) + 2), t.amount, 1e-3);
    EXPECT_EQ(edit->text(), t.text);
  }
  // The focus leaves the last edit, so that its cursor is not in the picture.
  c.cord[0].source->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(CordRows(r.view).save(QString::fromStdString((ScreenshotDir() / "voice-processing-cords-typed.png").string())));
}

// A name too long for its box is drawn narrower and then smaller, but never
// below two thirds of the control's font: the first letter of the longest
// cord destination stands at least two thirds as tall as in that font.
TEST(VoiceProcessingView, TheLongestCordDestinationIsDrawnAtNoLessThanTwoThirdsOfTheFont) {
  ViewRig r;
  r.Select({1});
  const auto& c = r.c();
  auto* display = static_cast<CDibTextDisplay*>(c.cord[0].destinationDisplay);
  const QFontMetrics metrics(display->TextFont());
  QString longest;
  // The width in the display's own font decides, not the number of letters. An empty text has
  // width 0, so the first label already replaces it.
  for (const ChoiceEntry& e : CordDestinationChoices())
    if (metrics.horizontalAdvance(e.label) > metrics.horizontalAdvance(longest)) longest = e.label;
  ViewRig::Choose(c.cord[0].destination, ChoiceValue(CordDestinationChoices(), longest.toUtf8().constData()));
  ASSERT_TRUE(Shown(display));
  ASSERT_EQ(display->WindowText(), longest);
  // If the name fitted its box without shrinking, the height check below would prove nothing, so
  // the test stops here.
  ASSERT_GT(metrics.horizontalAdvance(longest), display->width()) << "the name is fitted at all";
  const auto [drawn, bare] = Drawings(display);
  const int height = FirstStrokeHeight(drawn, bare), full = [&] {
    const auto [alone, blank] = DrawnAlone(longest, display->TextFont());
    return FirstStrokeHeight(alone, blank);
  }();
  // A full height of 0 would let any height pass the comparison below.
  ASSERT_GT(full, 0);
  // The two thirds are compared in whole numbers: for a full height of 12, 8 passes with 24
  // against 24, and 7 fails with 21.
  EXPECT_GE(3 * height, 2 * full) << longest.toStdString() << ": " << height << " of " << full << " pixels";
}

// A cord's source and destination names, A, V, W, X, T and the quote among
// their first letters, start inside their boxes' left rims with the room the
// view's other displays leave there, and end inside the right rims, the
// longest name too.
TEST(VoiceProcessingView, EachCordDisplayStartsItsNameInsideItsBox) {
  ViewRig r;
  r.Select({1});
  const auto& c = r.c();
  struct Case {
    const char* source;
    const char* destination;
  };
  // Nine pairs fill the nine rows of the first cord page, so every display measured below is
  // shown.
  const Case cases[] = {{"Velocity +", "Amp Volume"},     {"Amp Env +", "'Sample Start"}, {"Xfade Random", "Wet/Dry Mix"},
                        {"T'switch", "Amp Env Attack"},   {"White Noise", "Filter Frequency"},
                        {"Velocity <", "Absolute Value"}, {"Absolute Value", "Amp Pan"},
                        {"Amp Env <", "Loop Select (Continuous)"},   {"Velocity ~", "'Filter Resonance"}};
  for (size_t k = 0; k < std::size(cases); ++k) {
    ViewRig::Choose(c.cord[k].source, ChoiceValue(CordSourceChoices(), cases[k].source));
    ViewRig::Choose(c.cord[k].destination, ChoiceValue(CordDestinationChoices(), cases[k].destination));
  }
  // Another display of the view, wide enough for every name, shows each as well.
  CDibTextDisplay* other = c.keyModeDisplay;
  const QString kept = other->WindowText();
  for (size_t k = 0; k < std::size(cases); ++k)
    for (CDibTextDisplay* d : {static_cast<CDibTextDisplay*>(c.cord[k].sourceDisplay),
                               static_cast<CDibTextDisplay*>(c.cord[k].destinationDisplay)}) {
      SCOPED_TRACE(d->WindowText().toStdString());
      ASSERT_TRUE(Shown(d));
      const auto [drawn, bare] = Drawings(d);
      const Ink ink = InkColumns(drawn, bare), inside = WellInside(bare);
      // Without ink the first column would be -1, and the comparisons with the rims would say
      // nothing about the name.
      ASSERT_GE(ink.first, 0);
      EXPECT_GT(ink.first, inside.first) << "a well column lies between the rim and the first letter";
      EXPECT_LT(ink.last, inside.last);
      // The same name goes into the wider display, so the letter's own side space is equal in both
      // and only the room left by the box can differ. Each is measured from its own rim.
      other->SetWindowText(d->WindowText());
      const auto [otherDrawn, otherBare] = Drawings(other);
      const Ink otherInk = InkColumns(otherDrawn, otherBare);
      // A name drawn narrower to fit may start a pixel nearer.
      EXPECT_NEAR(ink.first - inside.first, otherInk.first - WellInside(otherBare).first, 1)
          << "the room the other display leaves";
    }
  other->SetWindowText(kept);
  EXPECT_TRUE(CordRows(r.view).save(QString::fromStdString((ScreenshotDir() / "voice-processing-cord-names.png").string())));
}
