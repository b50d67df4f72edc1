#pragma once
// A small editor view over a preset of the sine bank: knobs, sliders and an
// edit bound to real preset parameters, two sections with headings, and a
// record of what the base asked of it. The bound preset's number is in bits
// 16-31 of each identifier, so a control of another preset is another run.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/CDibEdit.h"
#include "controls/CorvelKnobs.h"
#include "controls/CorvelSliders.h"
#include "tests/bridges/BridgeRig.h"
#include "views/base/CCorvelEditorView.h"

inline constexpr int kTestBackground = 7601;
inline constexpr int kTestBackgroundWidth = 420;
inline constexpr int kTestBackgroundHeight = 240;
inline constexpr int kTestSliderTrack = 7602;

// A heading that lights up while its section is current.
class TestHeading : public QWidget, public EditorSectionHeading {
 public:
  TestHeading(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {}
  QWidget* HeadingWindow() override { return this; }
  int ShownState() const override { return state_; }
  void SetShownState(int s) override { state_ = s; }
  void OnSectionSelected(bool current) override { hooks.push_back(current); }
  std::vector<bool> hooks;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString title_;
  int state_ = 0;
};

// Text of any length as a tip.
class TipKnob : public CCorvelUnipolarKnob {
 public:
  using CCorvelUnipolarKnob::CCorvelUnipolarKnob;
  void GetText(QString& out) override { out = tip; }
  QString tip;
};

class TestEditorView : public CCorvelEditorView {
 public:
  TestEditorView(CCorvelDoc* doc, QWidget* parent, int background = kTestBackground);
  static const CorvelViewClass* Class();
  using CCorvelEditorView::AddDropHandler;

  // The preset the view edits: the bound preset node's number.
  uint16_t Preset() const;

  // The controls of the current build (null before the first).
  CCorvelBipolarKnob* volume = nullptr;         // preset volume, dB
  CDibLinkedEdit* volumeEdit = nullptr;         // types the volume
  TipKnob* transpose = nullptr;                 // preset transpose
  CCorvelSlider* transposeSlider = nullptr;     // the same parameter again
  CCorvelSlider* windowLow = nullptr;           // key window low, MIDI-capable
  CCorvelSlider* windowHigh = nullptr;          // key window high
  CCorvelUnipolarKnob* otherVolume = nullptr;   // the volume of preset otherPreset
  CCorvelUnipolarKnob* unbound = nullptr;       // bound to nothing
  TestHeading* tuningHeading = nullptr;
  TestHeading* windowHeading = nullptr;
  uint16_t otherPreset = 1;

  // The presets compared for the mixed marks after the bound one.
  std::vector<uint16_t> alsoSelected;
  // Runs whose reads fail: preset numbers.
  std::vector<uint16_t> unreadable;

  // What the base asked.
  std::vector<std::vector<uint64_t>> reads;
  struct SetCall {
    std::vector<ParameterChange> changes;
    uint16_t index1, index2;
  };
  std::vector<SetCall> sets;
  std::vector<int> prepared;  // run lengths PrepareChanges saw
  int creates = 0, stateUpdates = 0, objectRefreshes = 0, rebuilds = 0, midiMessages = 0, gestureBegins = 0;
  std::vector<uint32_t> midi;
  std::function<bool(const uint64_t*, const ControlValue*, int, int)> validate;
  // Section titles by title id, and the view's template title (id -1); empty: the string table's.
  std::map<int, std::u16string> titles;
  std::vector<int> appliedSections;
  // Extra child windows for the font rule, made with the controls.
  std::vector<int> extraHeights;
  std::vector<QWidget*> extras;

 protected:
  void CreateControls() override;
  void ConnectControls() override;
  void BindParameters() override;
  void UpdateControlStates() override { ++stateUpdates; }
  int TemplateTitleId() override { return 0; }
  bool ReadValues(const uint64_t* ids, ControlValue* values, int count) override;
  Command* CreateSetCommand(int count, const ParameterChange* changes, uint16_t index1, uint16_t index2) override;
  void RefreshObjects(CorvelTag) override { ++objectRefreshes; }
  bool RebuildObjectControls() override {
    ++rebuilds;
    return false;
  }
  void MarkMixedSelection() override;
  bool OnMidiMessage(uint32_t message) override {
    midi.push_back(message);
    ++midiMessages;
    return true;
  }
  bool ValidateChanges(const uint64_t* ids, const ControlValue* v, int n, int code) override {
    return !validate || validate(ids, v, n, code);
  }
  void PrepareChanges(ParameterChange*, int count) override { prepared.push_back(count); }
  void OnGestureBegin(ValuedControl*) override { ++gestureBegins; }
  std::u16string SectionTitleText(int section) override {
    const int id = section < 0 ? -1 : section < static_cast<int>(Sections().size()) ? Sections()[static_cast<size_t>(section)]->titleId : 0;
    auto it = titles.find(id);
    return it != titles.end() ? it->second : CCorvelEditorView::SectionTitleText(section);
  }
  void AfterSectionApplied(int section) override { appliedSections.push_back(section); }

 private:
  uint16_t reading_ = 0xFFFF;  // another preset while the mixed marks are read
};

// The bank's value of a preset parameter, read from the model itself.
ControlValue BankPresetValue(BridgeRig& r, uint16_t preset, int parameter);
// A second preset (number 1) of that volume in the bank, and a key window 36..96 for preset 0.
void AddSecondPreset(BridgeRig& r, float volumeDb);
// The memory node's bridge of a preset.
CCorvelUiBridge* PresetUi(BridgeRig& r, uint16_t preset);

// The rig: the bank, a frame window holding the view, the view bound to preset 0.
struct EditorRig {
  BridgeRig rig;
  QWidget window;
  TestEditorView* view = nullptr;
  explicit EditorRig(bool bind = true);
  // Shows the window and makes it active, so that focus changes arrive at once.
  bool Activate();
};

// Mouse events on a widget, at widget coordinates.
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton);
// The point of a 26-pixel knob's sweep at fraction f of its range.
QPoint KnobSweepPoint(double f);
