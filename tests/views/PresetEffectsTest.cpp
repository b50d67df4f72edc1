// The preset globals view's cords, controller labels and commands: the cord
// pickers' lists and texts, labels read from the preset and stored as the
// edit loses the focus, the warning before an effect goes on a preset that
// many channels play, Swap Effects and Capture MIDI Controllers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <cstring>
#include <filesystem>

#include "commands/K7MultisetupCommands.h"
#include "commands/K7ParameterCommands.h"
#include "engine/core/CorvelMidi.h"
#include "effects/FxPlugin.h"
#include "host/hub/CorvelNexus.h"
#include "model/UCvEffectCreator.h"
#include "tests/views/PresetGlobalsRig.h"

namespace fs = std::filesystem;

namespace {
// The label that the undo entry of a cord pick, a controller label edit or a capture carries,
// compared with PeekUndo()->label. Swap Effects is told apart by its own label, 16411.
constexpr uint32_t kEditPreset = 16387;

// Reads controller label i of preset 0 the way the program does, as a command through the hub. The
// wrapper copies the inner command's label out while Do runs, so the test never reads the command
// after handing it over. As the target is a local string, this relies on Submit having run Do by
// the time it returns.
std::u16string Label(PresetRig& r, uint16_t i) {
  struct Read : Command {
    K7GetPresetControllerLabelCommand inner;
    std::u16string* out;
    Read(CorvelNexus* hub, uint16_t i, std::u16string* o) : inner(hub, 0, i), out(o) {}
    bool Do() override {
      const bool ok = inner.Do();
      *out = inner.label;
      return ok;
    }
    // A read changes nothing, so there is nothing to take back.
    bool Undo() override { return false; }
  };
  std::u16string text;
  EXPECT_TRUE(r.rig.hub->Submit(new Read(r.rig.hub, i, &text), false));
  return text;
}

// Sends the event straight to the widget and returns once it is handled. The widget needs no real
// focus and the window need not be shown, so the tests don't depend on the desktop's focus.
void FocusOut(QWidget* w) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w, &out);
}

// Channels [0, count) play preset 0, the others nothing.
void PlayPresetOn(PresetRig& r, int count) {
  CCorvelMidi* midi = r.rig.hub->Midi();
  ASSERT_NE(midi, nullptr);
  // Every channel is written, so nothing is left from the rig's own set-up: with a count of 17,
  // channels 0 to 16 have noProgram false and the rest true. The fields are set directly and not
  // by commands, so the undo history stays as it was.
  for (int m = 0; m < kCorvelChannels; ++m) {
    midi->channels[m].noProgram = m >= count;
    midi->channels[m].bank = 0;
    midi->channels[m].program = 0;
  }
}

// Asks for parameter 321 of the part that plays the channel. Parts count from 1 and channels from
// 0, so channel 0 is read as part 1. The tests below take -1 as a part without a preset.
ControlValue PartPreset(PresetRig& r, int channel) {
  ParamRecord record{321, {}};
  EXPECT_TRUE(r.rig.hub->Submit(
      new K7GetMultisetupParametersCommand(r.rig.hub, static_cast<int16_t>(channel + 1), 1, &record), false));
  return record.value;
}
}  // namespace

TEST(PresetEffects, CordPickersOfferTheirListsAndEditTheCords) {
  PresetRig r;
  // The values go in before Rebind, which is what brings the controls up to date with them. The
  // first cord's source and destination are the first two parameters of the cord range.
  SetBankValues(r.rig, 0, {{kPresetCords.first, V::Int(17)}, {kPresetCords.first + 1, V::Int(68)}});
  r.view->Rebind();
  const auto& c = r.c();
  EXPECT_EQ(r.view->CordSources().size(), 34u);
  // An ASSERT, as entries 10 and 17 are indexed next and a shorter list would be read past its
  // end. Entries 10 to 17 are the modulation inputs, four for FX A and then four for FX B.
  ASSERT_EQ(r.view->CordDestinations().size(), 18u);
  // No effects on the preset: their modulation inputs are unused.
  EXPECT_EQ(r.view->CordDestinations()[10].label, QStringLiteral("FX A Mod 1 (unused)"));
  EXPECT_EQ(r.view->CordDestinations()[17].value, V::Int(159));
  EXPECT_EQ(r.view->CordDestinations()[17].label, QStringLiteral("FX B Mod 4 (unused)"));
  EXPECT_EQ(c.cordSourceName[0]->WindowText(), QStringLiteral("Mod Wheel"));
  EXPECT_EQ(c.cordDestinationName[0]->WindowText(), QStringLiteral("Post-FX Main Send"));
  // Only the shown page's cords have their pickers up.
  EXPECT_FALSE(c.cordSource[0]->isHidden());
  // isHidden and not isVisible: the rig's window isn't shown here, and a child of an unshown
  // window is never visible, whichever page is up. Cord 0 is on the first page and cord 8 on the
  // second.
  EXPECT_TRUE(c.cordDestination[8]->isHidden());
  r.view->ShowCordPage(1);
  EXPECT_TRUE(c.cordSource[0]->isHidden());
  EXPECT_FALSE(c.cordDestinationName[8]->isHidden());
  // A pick is one Edit Preset step.
  c.cordSource[8]->SetValue(0, V::Int(18), true, false);
  // A cord takes three parameters with its source first, so cord 8's source is at 8 x 3 = 24 past
  // the start of the range.
  EXPECT_EQ(r.Bank(0, kPresetCords.first + 24), V::Int(18));
  EXPECT_EQ(c.cordSourceName[8]->WindowText(), QStringLiteral("Pressure"));
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kEditPreset);
}

TEST(PresetEffects, ControllerLabelsAreReadAndStoredOnEveryFocusLoss) {
  PresetRig r;
  // Puts a label in place without an undo entry, so the history counts below are of the focus
  // losses alone.
  ASSERT_TRUE(r.rig.hub->Submit(new K7SetPresetControllerLabelCommand(r.rig.hub, 0, 3, u"Cutoff"), false));
  r.view->Rebind();
  EXPECT_EQ(r.c().label[3]->text(), QStringLiteral("Cutoff"));
  auto* edit = r.c().label[5];
  edit->setText(QStringLiteral("Resonance!"));
  EXPECT_EQ(edit->text(), QStringLiteral("Resonanc")) << "eight characters at most";
  FocusOut(edit);
  EXPECT_EQ(Label(r, 5), u"Resonanc");
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kEditPreset);
  FocusOut(edit);
  EXPECT_EQ(r.rig.hub->HistorySize(), 2u) << "unchanged text is still a step";
  // Two steps were made, so two undos are needed. The first takes back the rewrite of the same
  // text, the second brings back the empty label.
  ASSERT_TRUE(r.rig.hub->Undo());
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(Label(r, 5), u"");
}

// Each case changes one thing from the first: the effect slot, the type, or the number of
// channels. 17 channels ask and 16 don't, so the limit lies between them, and a type of -1 goes
// through unasked even on 17.
TEST(PresetEffects, AnEffectOnAPresetManyChannelsPlayAsksFirst) {
  const uint64_t fxA = MakeEditorParamId(901, 0, 0), fxB = MakeEditorParamId(4997, 0, 0);
  const struct {
    int channels;
    uint64_t id;
    float type;
    bool asked;
  } cases[] = {
      {17, fxA, 12345.0f, true}, {17, fxB, 12345.0f, true}, {17, fxA, -1.0f, false}, {16, fxA, 12345.0f, false}};
  for (const auto& c : cases) {
    // A new rig for each case, so that history, channels and message boxes start afresh and the
    // count of 0 after a refusal holds.
    PresetRig r;
    PlayPresetOn(r, c.channels);
    // Drops any box raised while the rig was built; only those from the change itself are counted.
    r.rig.boxes.shown.clear();
    const V value = V::Float(c.type);
    r.view->ChangeParameters(&c.id, &value, 1, kNotifyChoiceChanged, nullptr);
    ASSERT_EQ(r.rig.boxes.shown.size(), c.asked ? 1u : 0u) << c.channels << " channels, type " << c.type;
    if (c.asked) {
      EXPECT_NE(r.rig.boxes.shown[0].text.find(u"in use on 17 MIDI channels"), std::u16string::npos);
      EXPECT_EQ(r.rig.hub->HistorySize(), 0u) << "Cancel refuses the change";
    }
  }
}

TEST(PresetEffects, RemoveTakesThePresetOffTheOtherChannelsInTheSameStep) {
  PresetRig r;
  // The fewest channels that ask: each part's change waits for the engine.
  PlayPresetOn(r, 17);
  const int current = r.rig.hub->CurrentMidiChannel();
  // The current channel must be one of the 17 that play the preset. Otherwise the loop below would
  // skip none of them, and the check that the current one keeps its preset would have no ground.
  ASSERT_LT(current, 17);
  // The answer has to be set up beforehand, as the box comes up inside ChangeParameters and is
  // answered before that returns.
  r.rig.boxes.Answer(u"overload", 342);
  const uint64_t fxA = MakeEditorParamId(901, 0, 0);
  const V value = V::Float(12345.0f);
  const uint32_t before = static_cast<uint32_t>(r.rig.hub->HistorySize());
  r.view->ChangeParameters(&fxA, &value, 1, kNotifyChoiceChanged, nullptr);
  ASSERT_EQ(r.rig.boxes.shown.size(), 1u);
  ASSERT_EQ(r.rig.hub->HistorySize(), before + 1) << "one undo step";
  for (int m = 0; m < 17; ++m)
    if (m != current) EXPECT_EQ(PartPreset(r, m).AsInt(), -1) << m;
  EXPECT_NE(PartPreset(r, current).AsInt(), -1) << "the channel played keeps it";
  // One undo has to bring back the preset on all 16 other channels, as their changes belong to the
  // same step as the effect.
  ASSERT_TRUE(r.rig.hub->Undo());
  for (int m = 0; m < 17; ++m) EXPECT_NE(PartPreset(r, m).AsInt(), -1) << m;
}

TEST(PresetEffects, CaptureTakesTheCurrentChannelsControllers) {
  PresetRig r;
  CCorvelMidi* midi = r.rig.hub->Midi();
  ASSERT_NE(midi, nullptr);
  const int channel = r.rig.hub->CurrentMidiChannel();
  // Controllers are held as floats from 0 to 1. All 16 are zeroed first, so that the one left
  // untouched, read as parameter 3, is known to give 0.
  for (int i = 0; i < 16; ++i) midi->channels[channel].controllers[i] = 0.0f;
  midi->channels[channel].controllers[0] = 0.5f;
  midi->channels[channel].controllers[15] = 1.0f;
  r.view->OnCommand(CCorvelPresetGlobalsView::kCmdCaptureMidiControllers);
  EXPECT_EQ(r.Bank(0, 2), V::Int(64)) << "0.5 x 127 rounds away from zero";
  // The controllers' parameter numbers don't run on without a gap: the first two are 2 and 3,
  // while the last, index 15, is 524. Full scale gives 1.0 x 127 = 127.
  EXPECT_EQ(r.Bank(0, 524), V::Int(127));
  EXPECT_EQ(r.Bank(0, 3), V::Int(0));
  EXPECT_EQ(r.c().controller[0]->Value(0), V::Int(64));
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kEditPreset);
}

TEST(PresetEffects, SwapEffectsIsOneStepAndTheScreenshot) {
  PresetRig r;
  r.window.show();
  r.view->OnCommand(CCorvelPresetGlobalsView::kCmdSwapEffects);
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, 16411u);
  // From here on the test only dresses the page for the picture, after the history has been
  // checked. The label and cords are set first and Rebind then shows them.
  ASSERT_TRUE(r.rig.hub->Submit(new K7SetPresetControllerLabelCommand(r.rig.hub, 0, 0, u"Bright"), false));
  SetBankValues(r.rig, 0, {{kPresetCords.first, V::Int(17)}, {kPresetCords.first + 1, V::Int(140)}});
  r.view->Rebind();
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  // Saving doesn't create a missing folder and would fail. A folder that already exists is no
  // error, so repeated runs work.
  fs::create_directories(out);
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((out / "preset-globals-cords.png").string())));
}

namespace {
// An effect of five parameters: a time, a list, the wet/dry mix as the
// third, a trigger and a rate; its first two are its quick parameters.
class PanelFx : public CFxData {
 public:
  explicit PanelFx(const CorvelGuid& id) : id_(id) {}
  // Naming index 2 as the mix parameter is what makes the page leave it out of the panel's rows
  // and bind it to the wet/dry slider. The id must be the same one the catalogue gives in GetGuid.
  void GetInfo(FxInfo* info) override {
    *info = FxInfo{};
    FxCopyText(info->name, u"Panel Fx");
    std::memcpy(info->id, id_.bytes, 16);
    info->hasMixParam = 1;
    info->mixParamIndex = 2;
  }
  void GetParamCount(int* count) override { *count = 5; }
  void GetParamInfo(int index, FxParamInfo* p) override {
    *p = FxParamInfo{};
    p->index = index;
    p->valueType = kFxValueFloat;
    const char16_t* names[5] = {u"Time", u"Mode", u"Mix", u"Tap", u"Rate"};
    const int kinds[5] = {kFxKindContinuous, kFxKindList, kFxKindContinuous, kFxKindTrigger, kFxKindRate};
    FxCopyText(p->name, names[index]);
    p->kind = kinds[index];
    // The rate, index 4, starts at 0.1 where the others start at 0, and the mix, index 2, runs to
    // 100 where the others end at 10. That 100 is the maximum the test expects on the wet/dry
    // slider.
    p->min.f = index == 4 ? 0.1f : 0.0f;
    p->max.f = index == 2 ? 100.0f : 10.0f;
    p->step.f = 0.1f;
    // The list is the one integer parameter, so its type is set over the float chosen above. Its
    // range of 0 to 2 must match the three names that GetEnumCount and GetEnumName offer.
    if (index == 1) {
      p->valueType = kFxValueInt;
      p->min.i = 0;
      p->max.i = 2;
      p->defaultValue.i = 0;
    }
  }
  void GetEnumCount(int index, int* count) override { *count = index == 1 ? 3 : 0; }
  void GetEnumName(int, int entry, char16_t* name) override {
    const char16_t* names[3] = {u"Room", u"Hall", u"Plate"};
    FxCopyText(name, names[entry]);
  }
  // Fixed values, each within its range: the list at 1 (Hall), the mix at 40 and the rest at 2.0.
  // SetValue drops what it is given, so they hold for the whole test.
  void GetValue(int index, FxValue* v) override {
    *v = index == 1 ? FxValue::Int(1) : FxValue::Float(index == 2 ? 40.0f : 2.0f);
  }
  void SetValue(int, FxValue) override {}
  void GetQuickParamCount(int* count) override { *count = 2; }
  void GetQuickParamName(int index, char16_t* name) override { FxCopyText(name, index == 0 ? u"Time" : u"Mode"); }

 private:
  CorvelGuid id_;
};

class PanelCatalogue : public UCvEffectCreator {
 public:
  // Puts itself in place of the global effect creator and keeps the former one, which the
  // destructor puts back. Other tests thus see the global as it was, provided catalogues are
  // destroyed in the reverse order of their making.
  PanelCatalogue() : previous_(gCvEffectCreator) {
    // Gives sixteen different bytes, 3, 14, 25 and so on up to 3 + 11 x 15 = 168, so none wraps
    // around.
    for (int i = 0; i < 16; ++i) guid_.bytes[i] = static_cast<uint8_t>(3 + 11 * i);
    gCvEffectCreator = this;
  }
  ~PanelCatalogue() override { gCvEffectCreator = previous_; }
  // Makes a new effect at each call and keeps no pointer to it. Index 0 is the only one, in line
  // with Count.
  CFxData* CreateByIndex(int32_t i) override { return i == 0 ? new PanelFx(guid_) : nullptr; }
  int32_t Count() override { return 1; }
  void GetName(int32_t i, std::u16string& text) override {
    if (i == 0) text = u"Panel Fx";
  }
  CorvelGuid GetGuid(int32_t i) override { return i == 0 ? guid_ : CorvelGuid(); }

 private:
  CorvelGuid guid_;
  UCvEffectCreator* previous_;
};
}  // namespace

TEST(PresetEffects, TheEffectPageShowsItsEffectsParametersAndBindsThemPastTheWetDry) {
  // Declared before the rig, so it is there when the rig is built and is destroyed after it. The
  // rig never outlives the creator it takes effects from.
  PanelCatalogue catalogue;
  PresetRig r;
  {
    // The preset is changed directly and not by a command, so the engine is held for the length of
    // this block. The block closes before the view reads the preset again.
    EngineQuiesce change(r.rig.hub, true);
    ASSERT_TRUE(change.Held());
    auto* preset = static_cast<CCorvelPreset*>(r.rig.hub->DataManager()->GetBank()->presets->GetAt(0));
    preset->SetEffectByIndex(0, 0);
    change.Reattach(true);
  }
  r.view->Rebind();
  r.view->RebuildEffectPage(0);
  const auto& c = r.c();
  // The list offers the program's effects after "<None>" and shows the preset's.
  ASSERT_EQ(c.fxType[0]->ItemCount(), 2);
  EXPECT_EQ(c.fxType[0]->GetItemText(1), QStringLiteral("Panel Fx"));
  EXPECT_EQ(c.fxType[0]->SelectedIndex(), 1);
  EXPECT_EQ(c.fxType[1]->SelectedIndex(), 0) << "FX B is empty";
  // A row per parameter but the wet/dry one, bound past it.
  const CCorvelTvControl& panel = *c.panel[0];
  ASSERT_EQ(panel.RowCount(), 4);
  // A parameter's number is 902 plus its index in the effect. The mix, index 2, is 904 and has no
  // row, so the third row is already index 3 (905) and the fourth index 4 (906).
  EXPECT_EQ(EditorParamNumber(panel.Row(0).slider->Id(0)), 902);
  EXPECT_EQ(EditorParamNumber(panel.Row(1).combo->Id(0)), 903);
  EXPECT_EQ(EditorParamNumber(panel.Row(2).trigger->Id(0)), 905);
  EXPECT_EQ(EditorParamNumber(panel.Row(3).slider->Id(0)), 906);
  EXPECT_EQ(panel.Row(1).combo->GetItemText(2), QStringLiteral("Plate"));
  EXPECT_EQ(EditorParamNumber(c.wetDry[0]->Id(0)), 904);
  EXPECT_TRUE(c.wetDry[0]->isEnabled());
  EXPECT_EQ(c.wetDry[0]->Maximum(0), V::Float(100.0f));
  // No effect: no wet/dry to set, the slider is off and full.
  EXPECT_FALSE(c.wetDry[1]->isEnabled());
  EXPECT_EQ(c.wetDry[1]->Value(0), c.wetDry[1]->Maximum(0));
  EXPECT_EQ(c.panel[1]->RowCount(), 0);
  // The cords' destinations name the quick parameters.
  EXPECT_EQ(r.view->CordDestinations()[10].label, QStringLiteral("FX A Time"));
  // The effect reports two quick parameters, so two of its four modulation inputs get names and
  // the third stays unused.
  EXPECT_EQ(r.view->CordDestinations()[11].label, QStringLiteral("FX A Mode"));
  EXPECT_EQ(r.view->CordDestinations()[12].label, QStringLiteral("FX A Mod 3 (unused)"));
  r.window.show();
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((out / "preset-globals-effect.png").string())));
}

namespace {
// The using lines make the two template methods public members here, so the test can call them
// directly.
struct ExposedPresetView : CCorvelPresetGlobalsView {
  ExposedPresetView(CCorvelDoc* doc, QWidget* parent) : CCorvelPresetGlobalsView(doc, parent) {}
  using CCorvelPresetGlobalsView::ApplyTemplateStrings;
  using CCorvelPresetGlobalsView::CollectTemplateStrings;
};
}  // namespace

TEST(PresetEffects, ATemplatesLabelsChangeInTheTemplatesOwnStep) {
  PresetRig r;
  auto* view = static_cast<ExposedPresetView*>(CCorvelEditorView::Make<ExposedPresetView>(&r.window, r.rig.doc.get()));
  ASSERT_NE(view, nullptr);
  view->BindNodeView(PresetUi(r.rig, 0));
  // One label more than the 16 controllers. The surplus "Spare" must do no harm: label 15 is still
  // "Amount" and only 16 are collected at the end.
  std::vector<std::u16string> labels(17, u"Amount");
  labels[0] = u"Filter";
  labels[16] = u"Spare";
  view->ApplyTemplateStrings(CCorvelPresetGlobalsView::kSectionCords, labels);
  EXPECT_EQ(view->Ctl().label[0]->text(), QString()) << "another section's template has no labels";
  view->ApplyTemplateStrings(CCorvelPresetGlobalsView::kSectionControllers, labels);
  EXPECT_EQ(view->Ctl().label[0]->text(), QStringLiteral("Filter"));
  EXPECT_EQ(r.rig.hub->HistorySize(), 0u) << "the labels wait for the template's values";
  const uint64_t id = MakeEditorParamId(2, 0, 0);
  const V value = V::Int(30);
  // The change of a value is what stores the waiting labels. Parameter 2 and the labels land in
  // one step, so the single undo below brings back both the 64 and the empty labels.
  view->ChangeParameters(&id, &value, 1, kNotifyClicked, nullptr);
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(Label(r, 0), u"Filter");
  EXPECT_EQ(Label(r, 15), u"Amount");
  EXPECT_EQ(r.Bank(0, 2), V::Int(30));
  std::vector<std::u16string> collected;
  view->CollectTemplateStrings(-1, &collected);
  ASSERT_EQ(collected.size(), 16u);
  EXPECT_EQ(collected[0], u"Filter");
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(Label(r, 0), u"");
  EXPECT_EQ(r.Bank(0, 2), V::Int(64));
  EXPECT_EQ(view->Ctl().label[0]->text(), QString()) << "the edits follow the undo";
  // Deleted while the rig, with its window and document, is still alive, as the rig goes only at
  // the end of the test.
  delete view;
}
