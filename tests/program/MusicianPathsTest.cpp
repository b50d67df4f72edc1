// What a musician does most, through the program's own windows, with what it
// plays measured on the blocks its engine renders: velocity layers set in
// the voices and zones view, tuning tables chosen in the preset's globals,
// each heard live and again after the bank was saved and reopened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <vector>

#include "app/CCorvelStatusBar.h"
#include "app/CorvelDoc.h"
#include "app/CorvelExplorerApp.h"
#include "browser/bridges/CMemoryVoiceZonesUiBridge.h"
#include "browser/CorvelMemoryNodes.h"
#include "commands/K7ParameterCommands.h"
#include "controls/CDibButton.h"
#include "controls/CDibKeyboard.h"
#include "controls/CDibTabControl.h"
#include "controls/CDibTextDisplay.h"
#include "views/voicezones/VoiceZoneFields.h"
#include "dialogs/CFloatingKeyboardDialog.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "samples/CvSampleStreamManager.h"
#include "platform/CorvelPlatform.h"
#include "support/FileFaults.h"
#include "support/ProgramSession.h"
#include "tests/program/MasterReverb.h"
#include "tests/host/HubBank.h"
#include "views/multisetup/CCorvelMultisetupView.h"
#include "views/presetglobals/CCorvelPresetGlobalsView.h"
#include "views/voiceprocessing/CCorvelVoiceProcessingView.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace fs = std::filesystem;

namespace {
// The program's engine rendered block by block on the test's thread: the
// program runs without an audio device here, so nothing else renders.
// Notes arrive through the first MIDI input, as a keyboard's do.
class Ear {
 public:
  explicit Ear(ProgramSession& program) : hub_(program.Hub()) {
    if (Ok()) hub_->Engine()->realTime = false;
  }
  bool Ok() const { return hub_ && hub_->Engine() && hub_->Execution() && hub_->Execution()->OutputBus(0); }
  int Rate() const { return hub_->Engine()->SampleRate(); }
  void Send(uint8_t status, uint8_t a, uint8_t b) {
    const uint8_t m[4] = {status, a, b, 0};
    hub_->Sink(0)->OnShortMessage(m, 0);
  }
  // Appends the main output's left channel of each block (none: dropped).
  // A routing change waiting for the next block is applied first, as the
  // audio drivers do.
  void Render(int blocks, std::vector<float>* left) {
    for (int i = 0; i < blocks; ++i) {
      hub_->Engine()->ApplyRoutingChange(nullptr);
      hub_->Engine()->ProcessBlock();
      const CCorvelBuffer* b = hub_->Execution()->OutputBus(0);
      if (left)
        for (int f = 0; f < b->frames; ++f) left->push_back(b->data[2 * f]);
    }
  }
  int Blocks(double seconds) const {
    return static_cast<int>(std::ceil(seconds * Rate() / hub_->Execution()->OutputBus(0)->frames));
  }
  // A note held for seconds on the channel: its left output from 50 ms on,
  // then released and left to end.
  std::vector<float> Note(int channel, int key, int velocity, double seconds = 0.4) {
    std::vector<float> out;
    Send(static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity));
    Render(Blocks(0.05), nullptr);
    Render(Blocks(seconds), &out);
    Send(static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0);
    Render(Blocks(0.3), nullptr);
    return out;
  }

 private:
  CorvelNexus* hub_;
};

// Amplitude of the sine at hz in x, through a Hann window, whose side lobes
// keep the other layers' sines out of the measure.
double Amplitude(const std::vector<float>& x, double hz, double rate) {
  const double w = 2 * std::numbers::pi * hz / rate, c = 2 * std::cos(w);
  const double n = static_cast<double>(x.size());
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
    const double s = x[i] * hann + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
  return 4 * std::sqrt(re * re + im * im) / n;
}
double Db(double amplitude) { return 20 * std::log10(amplitude + 1e-15); }

// A bank of one preset whose voices each play a looped sine of their own
// frequency over the whole keyboard (key 60 at the sine's pitch), on the
// channel SineBank gives its preset.
ProgramSession::BankMaker LayeredBank(std::vector<double> frequencies) {
  return [frequencies](const fs::path& path) -> int {
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    CCorvelData& bank = *manager.GetBank();
    auto* preset = new CCorvelPreset();
    while (preset->GetVoices()->GetCount() > 0) delete preset->GetVoices()->RemoveAt(0);
    for (size_t i = 0; i < frequencies.size(); ++i) {
      bank.samples->ReplaceAt(SineBank::MakeSine(frequencies[i]), static_cast<int32_t>(i + 1));
      auto* voice = new CCorvelVoice();
      voice->classicResponse = 0;
      voice->GetZone(0)->sampleIndex = static_cast<int32_t>(i + 1);
      voice->GetZone(0)->originalKey = 60;
      voice->GetEnvelope(0)->SetSegmentFromTime(SineBank::kReleaseSeconds, 4);
      preset->GetVoices()->Append(voice);
    }
    bank.presets->ReplaceAt(preset, 0);
    bank.currentMultiSetup->parts[SineBank::kChannel].presetNumber = 0;
    return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
  };
}

// Text typed into an edit, then Enter, as the user types it.
void Type(ProgramSession& program, QLineEdit* edit, const QString& text) {
  QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
  edit->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
  program.Pump();
}

// The bank saved by its key (Ctrl+S), the program closed, and started again on that file.
::testing::AssertionResult SaveAndReopen(ProgramSession& first, ProgramSession& second) {
  first.Key(Qt::Key_S, Qt::ControlModifier);
  if (first.Hub()->modified) return ::testing::AssertionFailure() << "Ctrl+S left the bank unsaved";
  const fs::path saved = first.bank;
  if (!first.Close()) return ::testing::AssertionFailure() << "the program did not close";
  // The bank's folder as it is: the file and the sample pool beside it.
  return second.Start([saved](const fs::path& to) {
    std::error_code e;
    for (const fs::directory_entry& entry : fs::directory_iterator(saved.parent_path(), e))
      fs::copy(entry.path(), to.parent_path() / entry.path().filename(),
               fs::copy_options::overwrite_existing | fs::copy_options::recursive, e);
    return e || !fs::exists(to) ? 1 : 0;
  }, saved.filename().string());
}
}  // namespace

// --- velocity layers ----------------------------------------------------------------------

namespace {
struct VelocityWindow {
  int low, lowFade, high, highFade;
};
// The window's gain at velocity v, from the trapezoid's rule: a quarter sine
// over each fade in steps of 128 / fade.
double WindowGainAt(const VelocityWindow& w, int v) {
  auto quarter = [](int i) { return std::sin((std::clamp(i, 0, 127) + 1) / 128.0 * std::numbers::pi / 2); };
  if (v < w.low || v > w.high) return 0;
  if (v < w.low + w.lowFade) return quarter((128 / w.lowFade) * (v - w.low));
  if (v > w.high - w.highFade) return quarter((128 / w.highFade) * (w.high - v));
  return 1;
}

// Each voice's velocity window typed into the details of the voices and
// zones view, the voice chosen by a click on its row.
void TypeVelocityWindows(ProgramSession& program, const std::vector<VelocityWindow>& windows) {
  ASSERT_TRUE(program.Click(program.Child(program.Preset(0), kNodePresetVoiceZones)));
  auto* view = program.Shown<CCorvelVoiceZonesView>();
  ASSERT_NE(view, nullptr);
  for (size_t v = 0; v < windows.size(); ++v) {
    SCOPED_TRACE(v);
    view->ClickRow(static_cast<int>(v), false, false, false);
    program.Pump();
    const auto& edits = view->DetailControls().windowEdit;
    // VEL is the second row of the details: LOW, FADE, HIGH, FADE.
    const int values[4] = {windows[v].low, windows[v].lowFade, windows[v].high, windows[v].highFade};
    // The low end last when it rises, so the range never closes on the way.
    for (int i : {2, 3, 1, 0}) Type(program, edits[4 + i], QString::number(values[i]));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(edits[4 + i]->text(), QString::number(values[i])) << i;
  }
}

// Plays each velocity and compares every layer's level with its window's
// gain, against the same voice at full velocity and full window.
void ExpectLayers(ProgramSession& program, const std::vector<double>& hz, const std::vector<VelocityWindow>& windows,
                  const std::vector<double>& fullLevel) {
  Ear ear(program);
  ASSERT_TRUE(ear.Ok());
  for (int velocity : {1, 20, 40, 45, 50, 63, 64, 70, 85, 100, 127}) {
    SCOPED_TRACE(velocity);
    const std::vector<float> x = ear.Note(SineBank::kChannel, 60, velocity);
    for (size_t v = 0; v < hz.size(); ++v) {
      SCOPED_TRACE(hz[v]);
      const double heard = Amplitude(x, hz[v], ear.Rate());
      // The velocity's own curve is the same for every layer: what sets the
      // layers apart is the window.
      const double expected = WindowGainAt(windows[v], velocity) * fullLevel[static_cast<size_t>(velocity)];
      if (expected == 0)
        EXPECT_LT(Db(heard), -100) << "a layer outside its window is silent";
      else
        EXPECT_NEAR(Db(heard), Db(expected), 0.1);
    }
  }
}

// The level of a one-voice full-window sine at every velocity, as the program plays it.
std::vector<double> FullWindowLevels(ProgramSession& program) {
  Ear ear(program);
  std::vector<double> level(128, 0.0);
  if (!ear.Ok()) return level;
  for (int velocity : {1, 20, 40, 45, 50, 63, 64, 70, 85, 100, 127})
    level[static_cast<size_t>(velocity)] = Amplitude(ear.Note(SineBank::kChannel, 60, velocity), SineBank::kFrequency, ear.Rate());
  return level;
}
}  // namespace

TEST(ProgramVelocityLayers, EachLayerPlaysTheVelocitiesOfItsWindowWithItsFadesAndKeepsThemInTheBank) {
  std::vector<double> full;
  {
    ProgramSession program;
    ASSERT_TRUE(program.Start());
    full = FullWindowLevels(program);
    ASSERT_GT(full[127], 0.1) << "the sine plays at full velocity";
    EXPECT_TRUE(program.Close());
  }
  const std::vector<double> hz = {441.0, 661.5, 882.0};
  struct Case {
    const char* name;
    std::vector<VelocityWindow> windows;
  };
  const Case cases[] = {
      {"two layers split at 64", {{1, 0, 63, 0}, {64, 0, 127, 0}}},
      {"three layers crossfaded", {{0, 0, 50, 10}, {41, 10, 90, 10}, {81, 10, 127, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<VelocityWindow>& windows = c.windows;
    const std::vector<double> used(hz.begin(), hz.begin() + static_cast<long>(windows.size()));
    ProgramSession program;
    ASSERT_TRUE(program.Start(LayeredBank(used)));
    TypeVelocityWindows(program, windows);
    EXPECT_TRUE(program.Screenshot("voice-zones-velocity-layers.png"));
    ExpectLayers(program, used, windows, full);
    ProgramSession reopened;
    ASSERT_TRUE(SaveAndReopen(program, reopened));
    SCOPED_TRACE("after the bank was saved and reopened");
    ExpectLayers(reopened, used, windows, full);
    EXPECT_TRUE(reopened.Close());
  }
}

// --- tuning tables ------------------------------------------------------------------------

namespace {
// The frequency of x from its first to its last rising zero crossing, each
// placed between its two frames: the mean period of every cycle heard.
double MeanHz(const std::vector<float>& x, double rate) {
  double first = -1, last = -1;
  int cycles = -1;
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++cycles;
    }
  return cycles > 0 ? rate * cycles / (last - first) : 0;
}
double Cents(double hz, double reference) { return 1200 * std::log2(hz / reference); }

// A menu button's entry chosen as the user chooses it: the button pressed,
// the entry of the text clicked in the menu that opens.
bool ChooseFromMenu(QWidget* button, const QString& text) {
  bool chosen = false;
  QTimer::singleShot(0, [&] {
    ProgramSession::PumpUntil([] { return dynamic_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 5000);
    auto* menu = dynamic_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions())
      if (a->text() == text) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        chosen = true;
        return;
      }
    menu->close();
  });
  QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
  QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
  ProgramSession::Pump();
  return chosen;
}

// A key's pitch, in semitones on the key scale, under each tuning: the
// deviations from equal temperament as their frequency ratios give them.
double Ratio(double r, int pitchClass) { return 12 * std::log2(r) - pitchClass; }
struct TuningCase {
  const char* name;
  int key;
  double pitch;
};
const TuningCase kTunings[] = {
    {"Equal Temperament", 69, 69.0},
    {"Just C", 69, 69 + Ratio(5.0 / 3, 9)},  // A 15.6 cents flat
    {"Just C", 64, 64 + Ratio(5.0 / 4, 4)},  // E 13.7 cents flat
    {"Just C", 60, 60.0},
    {"Just C 2", 66, 66 + Ratio(45.0 / 32, 6)},
    {"Just C minor", 63, 63 + Ratio(6.0 / 5, 3)},
    {"Just C 3", 62, 62 + Ratio(10.0 / 9, 2)},
    {"Vallotti and Young", 71, 71 - 0.09774971},
    {"19-Tone", 60, 60 * 0.631578947368421 + 20.71875},
    {"19-Tone", 72, 72 * 0.631578947368421 + 20.71875},
    {"Gamelan", 60, 62.0},
    {"Gamelan", 64, 60 + 4.46 + 2},
    {"Werkmeister", 61, 61 + Ratio(256.0 / 243, 1)},
    {"Kirnberger", 68, 68 + Ratio(128.0 / 81, 8)},
    {"Scarlatti", 64, 64 + Ratio(5.0 / 4, 4)},
    {"Repeating Octave", 72, 60.0},
    {"Al Farabi 12", 61, 61 + Ratio(18.0 / 17, 1)},
    {"22-Tone", 66, 66 * 0.5454545454545454 + 27.27272727},
    {"24-Tone", 62, 61.0},
    {"36-Tone", 63, 61.0},
};

// Plays the case's key and compares its pitch with the tuning's, the sine
// sounding 441 Hz on key 60 of equal temperament.
void ExpectPitch(Ear& ear, const TuningCase& t) {
  SCOPED_TRACE(std::string(t.name) + " key " + std::to_string(t.key));
  const double hz = MeanHz(ear.Note(SineBank::kChannel, t.key, 127), ear.Rate());
  const double expected = SineBank::kFrequency * std::pow(2.0, (t.pitch - 60) / 12);
  EXPECT_NEAR(Cents(hz, expected), 0.0, 0.3) << hz << " Hz, the tuning gives " << expected << " Hz";
}
}  // namespace

TEST(ProgramTuning, EachTuningTableRetunesTheKeysItNamesLiveAndAfterTheBankIsReopened) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.Click(program.Preset(0)));
  auto* view = program.Shown<CCorvelPresetGlobalsView>();
  ASSERT_NE(view, nullptr) << "a click on the preset shows its globals";
  Ear ear(program);
  ASSERT_TRUE(ear.Ok());
  for (const TuningCase& t : kTunings) {
    ASSERT_TRUE(ChooseFromMenu(view->Ctl().tuning, QString::fromLatin1(t.name))) << t.name;
    EXPECT_EQ(view->Ctl().tuning->CurrentText(), QString::fromLatin1(t.name));
    ExpectPitch(ear, t);
  }
  ASSERT_TRUE(ChooseFromMenu(view->Ctl().tuning, QStringLiteral("Just C")));
  ProgramSession reopened;
  ASSERT_TRUE(SaveAndReopen(program, reopened));
  SCOPED_TRACE("after the bank was saved and reopened");
  Ear again(reopened);
  ASSERT_TRUE(again.Ok());
  for (const TuningCase& t : kTunings)
    if (std::string(t.name) == "Just C") ExpectPitch(again, t);
  EXPECT_TRUE(reopened.Close());
}

// --- the voice processing view edits the preset the tree selects --------------------------

namespace {
ControlValue VoiceParameter(ProgramSession& program, int preset, int voice, int parameter) {
  ParamRecord r{parameter, {}};
  if (!program.Hub()->Submit(new K7GetVoiceParametersCommand(program.Hub(), static_cast<uint16_t>(preset),
                                                             static_cast<uint16_t>(voice), 1, &r),
                             false))
    return {};
  return r.value;
}
// The preset the tree's current item belongs to: its own number.
int TreePreset(ProgramSession& program) {
  QTreeWidgetItem* item = program.Tree()->currentItem();
  for (CorvelNode* n = item ? CCorvelUiBridge::NodeOfItem(item) : nullptr; n; n = n->Parent())
    if (auto* p = dynamic_cast<CorvelMemoryPresetNode*>(n)) return p->Number();
  return -1;
}
}  // namespace

// Voice Processing of the first preset shown, a new preset made (Ctrl+W),
// its voices and zones opened from the tree, then Alt+P, which goes to the
// views of the preset the current channel plays: the tree, the status bar
// and the view all name the preset the view then edits, and what is typed
// into the view changes that preset's voice and not the other's.
TEST(ProgramVoiceProcessing, AltPFromANewPresetsVoicesAndZonesEditsThePresetTheTreeNames) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    SCOPED_TRACE(attempt);
    ProgramSession program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.Click(program.Child(program.Preset(0), kNodePresetVoiceProcessing)));
    ASSERT_NE(program.Shown<CCorvelVoiceProcessingView>(), nullptr);
    // The current channel plays the first preset.
    program.Hub()->SetChannelPreset(0, program.Hub()->CurrentMidiChannel(), true);
    program.Key(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(program.PumpUntil([&] { return program.Preset(1) != nullptr; })) << "Ctrl+W made a preset";
    ASSERT_TRUE(program.Click(program.Child(program.Preset(1), kNodePresetVoiceZones)));
    ASSERT_NE(program.Shown<CCorvelVoiceZonesView>(), nullptr) << "the new preset's voices and zones";
    const ControlValue fineBefore[2] = {VoiceParameter(program, 0, 0, CorvelParamId::kOscFineTune),
                                        VoiceParameter(program, 1, 0, CorvelParamId::kOscFineTune)};
    program.Key(Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(program.PumpUntil([&] { return program.Shown<CCorvelVoiceProcessingView>() != nullptr; }))
        << "Alt+P shows the voice processing view";
    auto* view = program.Shown<CCorvelVoiceProcessingView>();
    const int named = TreePreset(program);
    ASSERT_EQ(named, 0) << "Alt+P went to the channel's preset";
    EXPECT_EQ(view->Preset(), named) << "the view edits the preset the tree names";
    EXPECT_EQ(view->BoundUi(), dynamic_cast<CCorvelUiBridge*>(program.CurrentUi()))
        << "the commands reach the object the view shows";
    auto* tree = CCorvelUiBridge::NodeOfItem(program.Tree()->currentItem());
    EXPECT_EQ(tree ? tree->GetKind() : -1, kNodePresetVoiceProcessing) << "the tree shows the voice processing";
    if (attempt == 0) EXPECT_TRUE(program.Screenshot("voice-processing-after-alt-p.png"));
    Type(program, view->Ctl().fineEdit, QStringLiteral("30"));
    EXPECT_NEAR(VoiceParameter(program, named, 0, CorvelParamId::kOscFineTune).AsDouble(), 30.0, 1e-3)
        << "the typed fine tune reached the named preset's voice";
    EXPECT_EQ(VoiceParameter(program, 1 - named, 0, CorvelParamId::kOscFineTune), fineBefore[1 - named])
        << "the other preset's voice is as it was";
    EXPECT_TRUE(program.Close());
  }
}

// A preset with no voice has no voice to select: its Voice Processing view
// shows, and what is typed into it is dropped: no voice of any preset
// changes, nothing is offered to undo and the bank stays unchanged.
TEST(ProgramVoiceProcessing, WithNoVoiceSelectedATypedValueIsDropped) {
  ProgramSession program;
  ASSERT_TRUE(program.Start([](const fs::path& path) {
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    SineBank::Fill(*manager.GetBank());
    auto* empty = new CCorvelPreset();
    while (empty->GetVoices()->GetCount() > 0) delete empty->GetVoices()->RemoveAt(0);
    manager.GetBank()->presets->ReplaceAt(empty, 1);
    return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
  }));
  ASSERT_NE(program.Preset(1), nullptr);
  ASSERT_TRUE(program.Click(program.Child(program.Preset(1), kNodePresetVoiceProcessing)));
  auto* view = program.Shown<CCorvelVoiceProcessingView>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Preset(), 1);
  const ControlValue fine = VoiceParameter(program, 0, 0, CorvelParamId::kOscFineTune);
  QAction* undo = program.MenuItem({"Edit", "Undo"});
  ASSERT_NE(undo, nullptr);
  const bool undoBefore = undo->isEnabled();
  Type(program, view->Ctl().fineEdit, QStringLiteral("30"));
  EXPECT_EQ(VoiceParameter(program, 0, 0, CorvelParamId::kOscFineTune), fine) << "the other preset's voice is as it was";
  auto* preset = static_cast<CCorvelPreset*>(program.Hub()->DataManager()->GetBank()->presets->GetAt(1));
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->GetVoices()->GetCount(), 0) << "no voice was made for the edit";
  undo = program.MenuItem({"Edit", "Undo"});
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->isEnabled(), undoBefore) << "nothing to undo";
  EXPECT_FALSE(program.Hub()->modified);
  EXPECT_TRUE(program.Close());
}

// --- the floating keyboard keeps its channel over an audio restart ------------------------

namespace {
// The level of a note played on the floating keyboard's key, held while
// the blocks are rendered.
double KeyboardNoteDb(ProgramSession& program, Ear& ear, int key) {
  auto* keyboard = dynamic_cast<CFloatingKeyboardDialog*>(program.Frame()->FloatingKeyboard());
  if (!keyboard) return -400;
  CDibStateKeyboard* keys = keyboard->Keyboard();
  const QRect rect = keys->GetKeyRect(key);
  const QPoint at(rect.center().x(), rect.bottom() - 4);
  QTest::mousePress(keys, Qt::LeftButton, {}, at);
  program.Pump();
  std::vector<float> x;
  ear.Render(ear.Blocks(0.05), nullptr);
  ear.Render(ear.Blocks(0.3), &x);
  QTest::mouseRelease(keys, Qt::LeftButton, {}, at);
  program.Pump();
  ear.Render(ear.Blocks(0.3), nullptr);
  return Db(Amplitude(x, SineBank::kFrequency, ear.Rate()));
}
QComboBox* ComboOf(QWidget* dialog, int id) {
  for (QComboBox* c : dialog->findChildren<QComboBox*>())
    if (c->objectName() == QString::number(id)) return c;
  return nullptr;
}
}  // namespace

// The sine's channel (Ch. 3) chosen in the multisetup, the floating keyboard
// plays it; Preferences, another sample rate, Apply: the engine starts
// again, the keyboard still plays Ch. 3, and the sine sounds from its keys.
TEST(ProgramKeyboard, PreferencesApplyWithAnAudioChangeKeepsTheKeyboardsChannel) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.ClickMemory());
  auto* multisetup = program.Shown<CCorvelMultisetupView>();
  ASSERT_NE(multisetup, nullptr);
  multisetup->SelectChannel(SineBank::kChannel);  // as a click on its channel tab
  program.Key(Qt::Key_F9);
  auto* keyboard = dynamic_cast<CFloatingKeyboardDialog*>(program.Frame()->FloatingKeyboard());
  ASSERT_NE(keyboard, nullptr) << "F9 shows the keyboard";
  keyboard->OnCaptionTimer();
  EXPECT_EQ(keyboard->windowTitle().toStdString(), keyboard->CaptionFor(SineBank::kChannel).toStdString()) << "its caption names the channel";
  {
    Ear ear(program);
    ASSERT_TRUE(ear.Ok());
    EXPECT_GT(KeyboardNoteDb(program, ear, 60), -30) << "the keyboard plays the sine's channel";
  }
  const int rateBefore = program.Hub()->Engine()->SampleRate();
  ASSERT_FALSE(program.Hub()->Engine()->realTime) << "the test renders this engine";
  bool applied = false;
  program.WhenModal([&](QWidget* modal) {
    QComboBox* rate = ComboOf(modal, 548);
    if (!rate) return;
    // Another rate than the one the engine runs at ("44.1 kHz", "48.0 kHz", ...).
    for (int i = 0; i < rate->count(); ++i)
      if (std::lround(rate->itemText(i).section(' ', 0, 0).toDouble() * 1000) != rateBefore) {
        rate->setCurrentIndex(i);
        break;
      }
    for (QPushButton* b : modal->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("&Apply") && b->isEnabled()) {
        b->click();
        applied = true;
      }
    for (QPushButton* b : modal->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("OK")) b->click();
    if (modal->isVisible()) modal->close();
  });
  ASSERT_TRUE(program.Choose({"Options", "Preferences..."}));
  ASSERT_TRUE(applied) << "Apply was offered after the rate changed";
  ASSERT_NE(program.Hub()->Engine(), nullptr);
  EXPECT_TRUE(program.Hub()->Engine()->realTime) << "the engine started again: a new one, for a device";
  EXPECT_EQ(program.Hub()->CurrentMidiChannel(), SineBank::kChannel);
  keyboard->OnCaptionTimer();
  EXPECT_EQ(keyboard->windowTitle().toStdString(), keyboard->CaptionFor(SineBank::kChannel).toStdString()) << "the keyboard kept its channel";
  Ear ear(program);
  ASSERT_TRUE(ear.Ok());
  EXPECT_GT(KeyboardNoteDb(program, ear, 60), -30) << "and its keys play the sine";
  EXPECT_TRUE(program.Close());
}

// --- the master limiter ---------------------------------------------------------------------

namespace {
// A chord of 70 keys at full velocity on the sine's channel: the highest
// magnitude of the main output's left channel over its first half second.
float ChordPeak(Ear& ear) {
  for (int k = 30; k < 100; ++k) ear.Send(0x90 | SineBank::kChannel, static_cast<uint8_t>(k), 127);
  std::vector<float> out;
  ear.Render(ear.Blocks(0.5), &out);
  for (int k = 30; k < 100; ++k) ear.Send(0x80 | SineBank::kChannel, static_cast<uint8_t>(k), 0);
  ear.Render(ear.Blocks(0.5), nullptr);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  return peak;
}
}  // namespace

// The first start leaves the master limiter as its settings' default has
// it, off, and the multisetup's switch says so: a loud chord passes at its
// own level, beyond full scale. Switched on there, the same chord never
// reaches full scale, its first frames included.
TEST(ProgramLimiter, TheSwitchSaysWhatTheLimiterDoesAndWhereItIsOnNothingReachesFullScale) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.ClickMemory());
  auto* multisetup = program.Shown<CCorvelMultisetupView>();
  ASSERT_NE(multisetup, nullptr);
  CDibButton* limiter = multisetup->Ctl().limiter;
  ASSERT_NE(limiter, nullptr);
  CCorvelExecution* x = program.Hub()->Execution();
  EXPECT_FALSE(x->Limiter(0).Enabled()) << "the first start's default: off";
  EXPECT_FALSE(limiter->Value(0).HasKind() && limiter->Value(0).AsInt() != 0) << "and the switch shows it off";
  Ear ear(program);
  ASSERT_TRUE(ear.Ok());
  EXPECT_GT(ChordPeak(ear), 1.0f) << "unlimited, the chord passes full scale";

  QTest::mouseClick(limiter, Qt::LeftButton, {}, limiter->rect().center());
  program.Pump();
  ASSERT_TRUE(x->Limiter(0).Enabled()) << "the switch turned the limiter on";
  EXPECT_NE(limiter->Value(0).AsInt(), 0) << "and shows it on";
  EXPECT_TRUE(program.Screenshot("multisetup-limiter-on.png"));
  const float peak = ChordPeak(ear);
  EXPECT_LT(peak, 1.0f) << "limited, nothing reaches full scale";
  EXPECT_GT(peak, 0.63f) << "the transient is caught below full scale, not silenced";
  EXPECT_TRUE(program.Close());
}

// A loud chord that also sends all of itself to a master reverb at a full
// wet mix, set up in the multisetup as a musician sets it (aux bus 1 to the
// first output pair, AUX FX 1 the Reverb). The switch turns the master
// limiter on and the return's own with it. The master limiter holds the dry
// chord alone: the return joins the main output after it, held by its own
// limiter only, so the reverb's tail sounds the same whether the master
// limiter is on or off, and is not pumped by the loud chord before it.
TEST(ProgramLimiter, WhereItIsOnTheMasterReverbsReturnPassesItUntouched) {
  ProgramSession program;
  ASSERT_TRUE(program.Start(SineBank::SaveSendingToAux1));
  ASSERT_TRUE(program.ClickMemory());
  auto* view = program.Shown<CCorvelMultisetupView>();
  ASSERT_NE(view, nullptr);
  Ear ear(program);
  ASSERT_TRUE(ear.Ok());
  ASSERT_TRUE(SetUpMasterReverb(program, *view, [&] { ear.Render(1, nullptr); }));
  CDibButton* limiter = view->Ctl().limiter;
  QTest::mouseClick(limiter, Qt::LeftButton, {}, limiter->rect().center());
  program.Pump();
  CCorvelExecution* x = program.Hub()->Execution();
  ASSERT_TRUE(x->Limiter(0).Enabled()) << "the switch turned the master limiter on";
  ASSERT_TRUE(x->Limiter(1).Enabled()) << "and the return's own";

  // The chord held for a second and released; then the reverb left to die away.
  auto chordAndTail = [&] {
    std::vector<float> out;
    for (int k = 30; k < 100; ++k) ear.Send(0x90 | SineBank::kChannel, static_cast<uint8_t>(k), 127);
    ear.Render(ear.Blocks(1.0), &out);
    for (int k = 30; k < 100; ++k) ear.Send(0x80 | SineBank::kChannel, static_cast<uint8_t>(k), 0);
    ear.Render(ear.Blocks(1.0), &out);
    std::vector<float> after;
    for (int s = 0; s < 60; ++s) {
      after.clear();
      ear.Render(ear.Blocks(0.5), &after);
      float peak = 0;
      for (float v : after) peak = std::max(peak, std::fabs(v));
      if (peak < 1e-7f) break;
    }
    return out;
  };
  const std::vector<float> limited = chordAndTail();
  x->Limiter(0).SetEnabled(false);  // the master limiter alone off
  const std::vector<float> open = chordAndTail();
  ASSERT_EQ(open.size(), limited.size());

  // The reverb's tail, which only the return carries, after the release.
  const size_t tail = open.size() - static_cast<size_t>(0.5 * ear.Rate());
  const double openTail = RmsDb(open, tail, open.size());
  EXPECT_GT(openTail, -60) << "the return was heard";
  EXPECT_NEAR(RmsDb(limited, tail, limited.size()), openTail, 0.2) << "the master limiter left the return alone";
  float openPeak = 0, limitedPeak = 0;
  for (size_t i = 0; i < tail; ++i) {
    openPeak = std::max(openPeak, std::fabs(open[i]));
    limitedPeak = std::max(limitedPeak, std::fabs(limited[i]));
  }
  EXPECT_LT(limitedPeak, openPeak - 0.1f) << "the master limiter held the chord";
  EXPECT_TRUE(program.Close());
}

// --- what the windows say ---------------------------------------------------------------

namespace {
// The rows of ink of a grabbed widget: per row of pixels, how many inside
// its rims (the outermost rows and columns) are darker than a light well.
std::vector<int> InkRows(QWidget* w) {
  const QImage image = w->grab().toImage();
  std::vector<int> rows(static_cast<size_t>(image.height()), 0);
  for (int y = 1; y + 1 < image.height(); ++y)
    for (int x = 1; x + 1 < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 170) ++rows[static_cast<size_t>(y)];
  return rows;
}
}  // namespace

// The second LFO panel is captioned "LFO 2"; a sample name's underscore
// and the voice and zone numbers are drawn whole in their rows; a menu
// item's prompt shows whole in the status bar.
TEST(ProgramTexts, CaptionsNamesNumbersAndPromptsShowWhole) {
  ProgramSession program;
  ASSERT_TRUE(program.Start([](const fs::path& path) {
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    SineBank::Fill(*manager.GetBank());
    CCorvelSample* s = manager.GetBank()->samples->GetSample(1);
    s->SetName(u"h1_r60", 6);
    return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
  }));
  ASSERT_TRUE(program.Click(program.Child(program.Preset(0), kNodePresetVoiceZones)));
  auto* zones = program.Shown<CCorvelVoiceZonesView>();
  ASSERT_NE(zones, nullptr);
  const auto& row = zones->RowControls()[0];
  {
    // The name hangs from the display's top: its underscore lies below the
    // baseline, inside the well's bottom rim.
    const std::vector<int> ink = InkRows(row.sampleDisplay);
    const int baseline = QFontMetrics(row.sampleDisplay->DrawnFont()).ascent();
    int below = 0;
    for (int y = baseline; y + 1 < static_cast<int>(ink.size()); ++y) below += ink[static_cast<size_t>(y)];
    EXPECT_GT(below, 0) << "the underscore of h1_r60 is drawn";
    // The numbers are drawn whole: as many rows of ink as the same text in
    // the same face drawn where nothing clips it (a screen that scales the
    // windows grabs each pixel as several rows).
    for (CDibTextDisplay* number : {static_cast<CDibTextDisplay*>(row.voiceNumber), static_cast<CDibTextDisplay*>(row.zoneNumber)}) {
      const std::vector<int> digits = InkRows(number);
      int first = -1, last = -1;
      for (size_t y = 0; y < digits.size(); ++y)
        if (digits[y] > 0) {
          if (first < 0) first = static_cast<int>(y);
          last = static_cast<int>(y);
        }
      ASSERT_GE(first, 0) << "the number is drawn";
      const qreal scale = number->devicePixelRatioF();
      QImage free(QSize(200, 100) * scale, QImage::Format_RGB32);
      free.setDevicePixelRatio(scale);
      free.fill(Qt::white);
      {
        QPainter p(&free);
        p.setFont(number->DrawnFont());
        p.setPen(Qt::black);
        p.drawText(QPointF(10, 50), number->DrawnText());
      }
      int freeFirst = -1, freeLast = -1;
      for (int y = 0; y < free.height(); ++y)
        for (int x = 0; x < free.width(); ++x)
          if (qGray(free.pixel(x, y)) < 170) {
            if (freeFirst < 0) freeFirst = y;
            freeLast = y;
            break;
          }
      EXPECT_GE(last - first, freeLast - freeFirst - 1)
          << "the number " << number->DrawnText().toStdString() << " is whole inside its well";
    }
  }
  EXPECT_TRUE(program.Screenshot("voice-zones-names.png"));

  // A prompt, as hovering the menu item shows it.
  QAction* go = program.MenuItem({"Preset", "Go to Voice Processing View"});
  ASSERT_NE(go, nullptr);
  go->showStatusText(program.Frame());
  auto* bar = dynamic_cast<CCorvelStatusBar*>(program.Frame()->statusBar());
  ASSERT_NE(bar, nullptr);
  program.Pump();
  EXPECT_EQ(bar->currentMessage().toStdString(), go->statusTip().toStdString());
  EXPECT_GE(bar->PromptRoom(bar->PaneWidget(CCorvelStatusBar::kPaneDescription)->isVisible()),
            bar->fontMetrics().horizontalAdvance(go->statusTip()))
      << "the prompt has the room it needs";
  EXPECT_TRUE(program.Screenshot("status-bar-prompt.png"));

  // The LFO/LAGS page of the voice processing.
  ASSERT_TRUE(program.Click(program.Child(program.Preset(0), kNodePresetVoiceProcessing)));
  auto* processing = program.Shown<CCorvelVoiceProcessingView>();
  ASSERT_NE(processing, nullptr);
  EXPECT_EQ(processing->Ctl().lfo[0].label->BitmapId(), 4635);
  EXPECT_EQ(processing->Ctl().lfo[1].label->BitmapId(), 4636) << "the second LFO's own caption";
  CDibTabControl* tabs = processing->Ctl().modTabs;
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(3).center());
  program.Pump();
  EXPECT_TRUE(processing->Ctl().lfo[1].label->isVisible()) << "the LFO/LAGS page shows both LFOs";
  EXPECT_TRUE(program.Screenshot("voice-processing-lfos.png"));
  EXPECT_TRUE(program.Close());
}

// Two streamed samples of 5.6 MB: the memory pane counts their heads and
// the stream buffers sized for the rest; File > New then shows the empty
// bank's memory, not the last bank's.
TEST(ProgramStatusPanes, TheMemoryPaneCountsWhatTheBankHoldsAndFollowsANewBank) {
  constexpr int kFrames = 1400000;
  ProgramSession program;
  ASSERT_TRUE(program.Start([](const fs::path& path) {
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    SineBank::Fill(*manager.GetBank());
    for (int i = 1; i <= 2; ++i) {
      auto* s = new CCorvelSample();
      s->width = 2;
      s->frameCount = kFrames;
      s->bytesPerChannel = 2 * kFrames;
      s->channelFlags = kCvChannelStereo;
      s->rate = 44100;
      if (!s->AllocateFrameBlocks(nullptr)) return 1;
      for (int c = 0; c < 2; ++c)
        for (int f = 0; f < kFrames; ++f) s->SetShortFrame(c, f, static_cast<int16_t>((f * 37) % 20000 - 10000));
      manager.GetBank()->samples->ReplaceAt(s, i);
    }
    return static_cast<int>(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr));
  }));
  auto* bar = dynamic_cast<CCorvelStatusBar*>(program.Frame()->statusBar());
  ASSERT_NE(bar, nullptr);
  CCorvelDataManager* bank = program.Hub()->DataManager();
  ASSERT_TRUE(bank->IsStreaming());
  // What the pane should count, from the bank's own sizes: each streamed
  // sample's head in memory, and one I/O block of buffer for every block of
  // what streams (plus the pool's sixteen spare).
  const int64_t block = gCorvelPlatform->GetIoBlockSize();
  int64_t heads = 0, streamed = 0;
  for (int i = 1; i <= 2; ++i) {
    CCorvelSample* s = bank->GetBank()->samples->GetSample(i);
    ASSERT_TRUE(s->IsStreamed());
    EXPECT_LT(s->GetDataBytes(), 1 << 20) << "a head, not the whole sample, is in memory";
    heads += s->GetDataBytes();
    streamed += 4LL * kFrames - s->GetDataBytes() + block;
  }
  const double expectedMb = static_cast<double>(heads + (streamed / block + 16) * block) / (1 << 20);
  program.Frame()->UpdateStatusBar();
  program.Pump();
  const QString shown = bar->PaneText(CCorvelStatusBar::kPaneMemory);
  EXPECT_NEAR(shown.section(' ', 0, 0).toDouble(), expectedMb, 1.0) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("MB"))) << shown.toStdString();

  ASSERT_TRUE(program.Choose({"File", "New"}));
  program.Frame()->UpdateStatusBar();
  program.Pump();
  EXPECT_EQ(bar->PaneText(CCorvelStatusBar::kPaneMemory).toStdString(), "0 bytes") << "the new bank holds no sample";
  EXPECT_TRUE(program.Close());
}

// --- a full disk ------------------------------------------------------------------------

namespace {
// Every entry below a folder, with its bytes for files.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code e;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, e)) {
    std::string bytes = "<folder>";
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    out[fs::relative(entry.path(), folder).string()] = bytes;
  }
  return out;
}
}  // namespace

// A disk without room, as the user meets it: File > Save As to a new bank
// beside the open one, and File > Save over the open bank, each refused by
// the disk with "no space". The box the user sees names the cause, the
// bank's folder is as it was to the byte (the old bank whole, nothing
// half-made beside it), and once there is room the same save works.
TEST(ProgramFullDisk, ASaveTheDiskHasNoRoomForSaysSoAndLeavesTheOldFilesWhole) {
  struct Case {
    const char* name;
    std::initializer_list<QString> menu;
    const char* target;  // for Save As; empty: in place
  };
  const Case cases[] = {
      {"Save As", {"File", "Save As..."}, "Other.tqb"},
      {"Save", {"File", "Save"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramSession program;
    ASSERT_TRUE(program.Start());
    // A change, so that Save has something to write.
    program.Hub()->SetChannelPreset(0, 5, true);
    program.Hub()->modified = true;
    const fs::path folder = program.bank.parent_path();
    const auto before = FolderContents(folder);
    ASSERT_EQ(before.count(program.bank.filename().string()), 1u);
    const size_t boxesBefore = program.boxes.shown.size();
    {
      SeamScope seam;
      Seam::error = ENOSPC;
      Seam::FailNthOf(OsFileOp::kWrite, 1);
      if (*c.target) program.files.Choose(folder / c.target);
      ASSERT_TRUE(program.Choose(c.menu));
      program.Pump();
    }
    ASSERT_EQ(program.boxes.shown.size(), boxesBefore + 1) << "one box says what happened";
    const std::u16string text = program.boxes.shown.back().text;
    const std::string shown(text.begin(), text.end());
    EXPECT_NE(text.find(u"The file could not be saved."), std::u16string::npos) << shown;
    EXPECT_NE(text.find(u"There is not enough room on the disk."), std::u16string::npos) << shown;
    EXPECT_EQ(FolderContents(folder), before) << "the old bank whole and nothing half-made beside it";
    EXPECT_TRUE(program.Hub()->modified) << "the changes are still to be saved";

    if (*c.target) program.files.Choose(folder / c.target);
    ASSERT_TRUE(program.Choose(c.menu));
    program.Pump();
    EXPECT_EQ(program.boxes.shown.size(), boxesBefore + 1) << "with room, the save says nothing";
    EXPECT_FALSE(program.Hub()->modified);
    const fs::path saved = *c.target ? folder / c.target : program.bank;
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_TRUE(program.Close());
  }
}
