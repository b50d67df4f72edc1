// The preset globals view's cords, controller labels and commands: the cord
// pickers' lists and texts, labels read from the preset and stored as the
// edit loses the focus, the warning before an effect goes on a preset that
// many channels play, Swap Effects and Capture MIDI Controllers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <filesystem>

#include "commands/K7MultisetupCommands.h"
#include "commands/K7ParameterCommands.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/CorvelNexus.h"
#include "tests/views/PresetGlobalsRig.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kEditPreset = 16387;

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
    bool Undo() override { return false; }
  };
  std::u16string text;
  EXPECT_TRUE(r.rig.hub->Submit(new Read(r.rig.hub, i, &text), false));
  return text;
}

void FocusOut(QWidget* w) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w, &out);
}

// Channels [0, count) play preset 0, the others nothing.
void PlayPresetOn(PresetRig& r, int count) {
  CCorvelMidi* midi = r.rig.hub->Midi();
  ASSERT_NE(midi, nullptr);
  for (int m = 0; m < kCorvelChannels; ++m) {
    midi->channels[m].noProgram = m >= count;
    midi->channels[m].bank = 0;
    midi->channels[m].program = 0;
  }
}

ControlValue PartPreset(PresetRig& r, int channel) {
  ParamRecord record{321, {}};
  EXPECT_TRUE(r.rig.hub->Submit(
      new K7GetMultisetupParametersCommand(r.rig.hub, static_cast<int16_t>(channel + 1), 1, &record), false));
  return record.value;
}
}  // namespace

TEST(PresetEffects, CordPickersOfferTheirListsAndEditTheCords) {
  PresetRig r;
  SetBankValues(r.rig, 0, {{kPresetCords.first, V::Int(17)}, {kPresetCords.first + 1, V::Int(68)}});
  r.view->Rebind();
  const auto& c = r.c();
  EXPECT_EQ(r.view->CordSources().size(), 34u);
  ASSERT_EQ(r.view->CordDestinations().size(), 18u);
  // No effects on the preset: their modulation inputs are unused.
  EXPECT_EQ(r.view->CordDestinations()[10].label, QStringLiteral("FX A Mod 1 (unused)"));
  EXPECT_EQ(r.view->CordDestinations()[17].value, V::Int(159));
  EXPECT_EQ(r.view->CordDestinations()[17].label, QStringLiteral("FX B Mod 4 (unused)"));
  EXPECT_EQ(c.cordSourceName[0]->WindowText(), QStringLiteral("Mod Wheel"));
  EXPECT_EQ(c.cordDestinationName[0]->WindowText(), QStringLiteral("Post-FX Main Send"));
  // Only the shown page's cords have their pickers up.
  EXPECT_FALSE(c.cordSource[0]->isHidden());
  EXPECT_TRUE(c.cordDestination[8]->isHidden());
  r.view->ShowCordPage(1);
  EXPECT_TRUE(c.cordSource[0]->isHidden());
  EXPECT_FALSE(c.cordDestinationName[8]->isHidden());
  // A pick is one Edit Preset step.
  c.cordSource[8]->SetValue(0, V::Int(18), true, false);
  EXPECT_EQ(r.Bank(0, kPresetCords.first + 24), V::Int(18));
  EXPECT_EQ(c.cordSourceName[8]->WindowText(), QStringLiteral("Pressure"));
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kEditPreset);
}

TEST(PresetEffects, ControllerLabelsAreReadAndStoredOnEveryFocusLoss) {
  PresetRig r;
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
  ASSERT_TRUE(r.rig.hub->Undo());
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(Label(r, 5), u"");
}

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
    PresetRig r;
    PlayPresetOn(r, c.channels);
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
  PlayPresetOn(r, 20);
  const int current = r.rig.hub->CurrentMidiChannel();
  ASSERT_LT(current, 20);
  r.rig.boxes.Answer(u"overload", 342);
  const uint64_t fxA = MakeEditorParamId(901, 0, 0);
  const V value = V::Float(12345.0f);
  const uint32_t before = static_cast<uint32_t>(r.rig.hub->HistorySize());
  r.view->ChangeParameters(&fxA, &value, 1, kNotifyChoiceChanged, nullptr);
  ASSERT_EQ(r.rig.boxes.shown.size(), 1u);
  ASSERT_EQ(r.rig.hub->HistorySize(), before + 1) << "one undo step";
  for (int m = 0; m < 20; ++m)
    if (m != current) EXPECT_EQ(PartPreset(r, m).AsInt(), -1) << m;
  EXPECT_NE(PartPreset(r, current).AsInt(), -1) << "the channel played keeps it";
  ASSERT_TRUE(r.rig.hub->Undo());
  for (int m = 0; m < 20; ++m) EXPECT_NE(PartPreset(r, m).AsInt(), -1) << m;
}

TEST(PresetEffects, CaptureTakesTheCurrentChannelsControllers) {
  PresetRig r;
  CCorvelMidi* midi = r.rig.hub->Midi();
  ASSERT_NE(midi, nullptr);
  const int channel = r.rig.hub->CurrentMidiChannel();
  for (int i = 0; i < 16; ++i) midi->channels[channel].controllers[i] = 0.0f;
  midi->channels[channel].controllers[0] = 0.5f;
  midi->channels[channel].controllers[15] = 1.0f;
  r.view->OnCommand(CCorvelPresetGlobalsView::kCmdCaptureMidiControllers);
  EXPECT_EQ(r.Bank(0, 2), V::Int(64)) << "0.5 x 127 rounds away from zero";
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
  ASSERT_TRUE(r.rig.hub->Submit(new K7SetPresetControllerLabelCommand(r.rig.hub, 0, 0, u"Bright"), false));
  SetBankValues(r.rig, 0, {{kPresetCords.first, V::Int(17)}, {kPresetCords.first + 1, V::Int(140)}});
  r.view->Rebind();
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((out / "preset-globals-cords.png").string())));
}
