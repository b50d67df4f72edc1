#pragma once
// The editor view of the processing blocks of a preset's selected voices:
// tuning, Tempocoil, bend, key, glide, chorus, the filter, the amplifier, the
// three envelopes, two LFOs, two lags, three function generators and the 36
// cords. The controls show the first selected voice; one change writes every
// selected voice as one "Edit Voice" step. The selection is the preset's
// voice zones bridge's, shared with the voice zones view; the pages, the
// designer stage and the function generators' display settings are kept per
// preset in the preset's bridge.
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/CDibButton.h"
#include "controls/CDibKeyboard.h"
#include "browser/bridges/CMemoryVoiceZonesUiBridge.h"
#include "controls/CDibMenuButton.h"
#include "controls/CDibToolTip.h"
#include "controls/CorvelKnobs.h"
#include "views/base/CCorvelEditorView.h"
#include "views/voiceprocessing/CFunctionGeneratorDisplay.h"
#include "views/voiceprocessing/VoiceProcessingControls.h"
#include "views/voiceprocessing/VoiceProcessingFace.h"
#include "views/voiceprocessing/VoiceProcessingGraphics.h"

class CMemoryPresetUiBridge;
class CMemoryVoiceProcessingUiBridge;
class CorvelMemoryPresetNode;

// The view's page settings of one preset, kept in the preset bridge's record
// (the first two fields belong to the preset globals view).
struct VoiceProcessingPageState {
  int cordPage = 0;
  int modulatorPage = 0;
  int designerStage = 1;
  std::array<int, 3> step{1, 1, 1};
  std::array<bool, 3> snap{false, false, false};
  std::array<bool, 3> showAll{true, true, true};
  std::array<int, 3> gridMode{0, 0, 0};
};

class CCorvelVoiceProcessingView : public CCorvelEditorView {
 public:
  static constexpr int kBackground = 4602;
  static constexpr int kVoiceGroupMenuId = 100, kSelectionId = 102, kCordTabsId = 103, kModulatorTabsId = 104,
                       kDesignerStageId = 105, kStepSpinnerId = 106, kFgDisplayId = 109, kShowAllId = 112,
                       kGridSnapId = 115, kGridMenuId = 118, kCordSourceId = 121, kCordDestinationId = 157;
  static constexpr int kCmdSelectAll = 32827;
  static constexpr int kLabelEditVoice = 16386;
  static constexpr int kCordCount = 36;
  enum SectionIndex : int {
    kSectionTuning,
    kSectionBend,
    kSectionTempocoil,
    kSectionKey,
    kSectionGlide,
    kSectionChorus,
    kSectionCords,
    kSectionFilter,
    kSectionAmplifier,
    kSectionEnvelope,
    kSectionLfo1,
    kSectionLfo2,
    kSectionLags,
    kSectionFunctionGenerator,
    kSectionCount
  };

  CCorvelVoiceProcessingView(CCorvelDoc* doc, QWidget* parent);
  ~CCorvelVoiceProcessingView() override;
  static const CorvelViewClass* Class();

  void BindNodeView(CorvelFrameNodeUi* ui) override;
  void OnBindNodeView(quintptr uiObject) override;
  void ReleaseNodeView() override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;

  // The preset edited (the preset node's number), or -1.
  int Preset() const;
  CMemoryVoiceZonesUiBridge* VoiceZones() const { return voiceZones_; }
  int ModulatorPage() const;
  int CordPage() const;
  // The filter category shown now (-1: the type has none).
  int ShownFilterCategory() const { return filterCategory_; }
  // The key the next note is compared with (255: none).
  uint8_t PendingKey() const { return keys_.RememberedKey(); }

  // The state updaters; each derives what it sets from the current values.
  void ShowModulatorPage();
  void ShowCordPage();
  void ShowFilterPage();
  void UpdateLfoTempoModes();
  void UpdateEnvelopeModes();
  void UpdateFunctionGeneratorTempoModes();
  void UpdateKeyDelayTempoMode();
  void UpdateLoopMode();
  void UpdateVoiceSelection();

  // The handlers of the view's own controls and commands.
  void OnDesignerStageChanged();
  void OnStepChanged(int id);
  void OnShowAllClicked(int id);
  void OnGridSnapClicked(int id);
  void OnGridModeSelected(int id);
  void OnCordTabChanged();
  void OnModulatorTabChanged();
  void OnGroupSelected();
  void OnVoiceSelectionDoubleClicked();
  void OnSelectAll();
  bool CanCopy() const;
  bool CanPasteSection();

  // The binders, each adding to the table it is given.
  void BindEnvelopes(ControlBindings& b);
  void BindFunctionGenerators(ControlBindings& b);
  void BindFunctionGeneratorStep(ControlBindings& b, int row);
  void BindCords(ControlBindings& b);
  void BindFilterKnobs(ControlBindings& b);
  void RebuildEnvelopeRepeatMenus();

  // A section's template name; -1 the view's.
  std::u16string SectionTemplateName(int section);
  // The identifier of a voice parameter of the first selected voice.
  uint64_t Id(int parameter) const;

  struct Envelope {
    CCorvelEnvelopeDisplay* graph = nullptr;
    CCorvelEnvelopeBpmButton* bpm = nullptr;
    CCorvelDropdownMenuButton* repeat = nullptr;
    CCorvelGlideCurveDisplay* repeatDisplay = nullptr;
    std::array<CCorvelEnvelopeTimeKnob*, 6> time{};
    std::array<CCorvelVoiceProcessingMediumEdit*, 6> timeEdit{};
    std::array<CCorvelEnvelopeLevelKnob*, 6> level{};
    std::array<CCorvelVoiceProcessingMediumEdit*, 6> levelEdit{};
  };
  struct Lfo {
    CCorvelLfoLabel* label = nullptr;
    CCorvelLfoFrequencyKnob* rate = nullptr;
    CCorvelVoiceProcessingMediumEdit* rateEdit = nullptr;
    CCorvelLfoDelayKnob* delay = nullptr;
    CCorvelVoiceProcessingMediumEdit* delayEdit = nullptr;
    CCorvelLfoVaryKnob* vary = nullptr;
    CCorvelVoiceProcessingMediumEdit* varyEdit = nullptr;
    CCorvelLfoWaveshapeButton* shape = nullptr;
    CCorvelLfoWaveshapeDisplay* shapeDisplay = nullptr;
    CCorvelLfoWaveshapeGraphic* graphic = nullptr;
    CCorvelLfoKeySyncButton* keySync = nullptr;
    CCorvelVoiceSwitchButton* tempoSync = nullptr;
  };
  struct FunctionGenerator {
    CFunctionGeneratorDisplay* display = nullptr;
    CCorvelLfoFrequencyKnob* rate = nullptr;
    CCorvelVoiceProcessingSmallEdit* rateEdit = nullptr;
    CCorvelVoiceSwitchButton* tempo = nullptr;
    CFunctionGeneratorSyncButton* sync = nullptr;
    CFunctionGeneratorDirectionDisplay* syncDisplay = nullptr;
    CCorvelVoiceSwitchButton* smooth = nullptr;
    CFunctionGeneratorDirectionButton* direction = nullptr;
    CFunctionGeneratorDirectionDisplay* directionDisplay = nullptr;
    CFunctionGeneratorLengthSpinner* length = nullptr;
    CCorvelVoiceProcessingTinyEdit* lengthEdit = nullptr;
    CFunctionGeneratorStepSpinner* step = nullptr;
    CCorvelVoiceProcessingTinyEdit* stepEdit = nullptr;
    CFunctionGeneratorValueSpinner* value = nullptr;
    CCorvelVoiceProcessingValueEdit* valueEdit = nullptr;
    CCorvelVoiceSwitchButton* flag = nullptr;
    CCorvelVoiceSwitchButton* showAll = nullptr;
    CCorvelVoiceSwitchButton* grid = nullptr;
    CFunctionGeneratorGridButton* gridMenu = nullptr;
    CCorvelCordSourceDisplay* gridDisplay = nullptr;
  };
  struct Cord {
    CCorvelDropdownMenuButton* source = nullptr;
    CCorvelCordSourceDisplay* sourceDisplay = nullptr;
    CCorvelCordKnob* amount = nullptr;
    CCorvelVoiceProcessingMediumEdit* amountEdit = nullptr;
    CCorvelDropdownMenuButton* destination = nullptr;
    CCorvelCordDestinationDisplay* destinationDisplay = nullptr;
  };
  // The controls of the current build (null before the first).
  struct Controls {
    CCorvelVoiceSelectionDisplay* selection = nullptr;
    CCorvelDropdownMenuButton* groupMenu = nullptr;
    CCorvelVoiceGroupDisplay* groupDisplay = nullptr;
    CBigKeyboard* keyboard = nullptr;
    CCorvelTuneLabel* tuneLabel = nullptr;
    CCorvelTransposeKnob* transpose = nullptr;
    CCorvelCoarseTuneKnob* coarse = nullptr;
    CCorvelFineTuneKnob* fine = nullptr;
    CCorvelVoiceProcessingMediumEdit* transposeEdit = nullptr;
    CCorvelVoiceProcessingMediumEdit* coarseEdit = nullptr;
    CCorvelVoiceProcessingMediumEdit* fineEdit = nullptr;
    CCorvelVoiceSwitchButton* fixedPitch = nullptr;
    CCorvelTempocoilLabel* tempocoilLabel = nullptr;
    CCorvelSpeedKnob* speed = nullptr;
    CCorvelVoiceProcessingMediumEdit* speedEdit = nullptr;
    CCorvelLoopLabel* loopLabel = nullptr;
    CCorvelLoopKnob* loop = nullptr;
    CCorvelVoiceProcessingMediumEdit* loopEdit = nullptr;
    CCorvelVoiceSwitchButton* loopStart = nullptr;
    CCorvelBendLabel* bendLabel = nullptr;
    CCorvelBendUpKnob* bendUp = nullptr;
    CCorvelVoiceProcessingSmallEdit* bendUpEdit = nullptr;
    CCorvelBendDownKnob* bendDown = nullptr;
    CCorvelVoiceProcessingSmallEdit* bendDownEdit = nullptr;
    CCorvelKeyLabel* keyLabel = nullptr;
    CCorvelVoiceSwitchButton* keyLatch = nullptr;
    CCorvelVoiceSwitchButton* keyDelayMode = nullptr;
    CCorvelKeyDelayKnob* keyDelay = nullptr;
    CCorvelVoiceProcessingMediumEdit* keyDelayEdit = nullptr;
    CCorvelStartOffsetKnob* startOffset = nullptr;
    CCorvelVoiceProcessingMediumEdit* startOffsetEdit = nullptr;
    CCorvelAssignGroupButton* assignGroup = nullptr;
    CCorvelKeyGroupModeDisplay* assignGroupDisplay = nullptr;
    CCorvelKeyModeButton* keyMode = nullptr;
    CCorvelKeyGroupModeDisplay* keyModeDisplay = nullptr;
    CCorvelGlideLabel* glideLabel = nullptr;
    CCorvelGlideRateKnob* glideRate = nullptr;
    CCorvelVoiceProcessingMediumEdit* glideRateEdit = nullptr;
    CCorvelGlideCurveButton* glideCurve = nullptr;
    CCorvelGlideCurveDisplay* glideCurveDisplay = nullptr;
    CCorvelGlideCurveGraphic* glideGraphic = nullptr;
    CCorvelFilterLabel* filterLabel = nullptr;
    CCorvelFilterTypeButton* filterType = nullptr;
    CCorvelFilterTypeTextDisplay* filterTypeDisplay = nullptr;
    CCorvelFilterTypeDisplay* filterPlot = nullptr;
    CCorvelFilterPage* filterPage = nullptr;
    CCorvelFilterFrequencyWheel* frequency = nullptr;
    CCorvelVoiceProcessingLargeEdit* frequencyEdit = nullptr;
    CCorvelFilterGainWheel* gain = nullptr;
    CCorvelVoiceProcessingLargeEdit* gainEdit = nullptr;
    // [row][knob]: knob 1, 2 and 3 of each row.
    std::array<std::array<CCorvelFilterIntKnob*, 3>, 2> parm{};
    std::array<std::array<CCorvelVoiceProcessingMediumEdit*, 3>, 2> parmEdit{};
    CCorvelFilterDesignerStageSpinner* stage = nullptr;
    CCorvelVoiceProcessingSmallEdit* stageEdit = nullptr;
    CCorvelFilterDesignerShapeButton* shape = nullptr;
    CCorvelVoiceGroupDisplay* shapeDisplay = nullptr;
    CCorvelAmpLabel* ampLabel = nullptr;
    CCorvelAmpVolumeWheel* volume = nullptr;
    CCorvelVoiceProcessingMediumEdit* volumeEdit = nullptr;
    CCorvelAmpPanWheel* pan = nullptr;
    CCorvelVoiceProcessingMediumEdit* panEdit = nullptr;
    CCorvelAmpWetDryKnob* wetDry = nullptr;
    CCorvelVoiceProcessingMediumEdit* wetDryEdit = nullptr;
    CCorvelAmpEnvDepthKnob* envDepth = nullptr;
    CCorvelVoiceProcessingMediumEdit* envDepthEdit = nullptr;
    std::array<CCorvelAmpSendKnob*, 4> send{};
    std::array<CCorvelVoiceProcessingMediumEdit*, 4> sendEdit{};
    CCorvelAmpResponseButton* response = nullptr;
    CCorvelChorusLabel* chorusLabel = nullptr;
    CCorvelChorusAmountKnob* chorusAmount = nullptr;
    CCorvelVoiceProcessingMediumEdit* chorusAmountEdit = nullptr;
    CCorvelChorusWidthKnob* chorusWidth = nullptr;
    CCorvelVoiceProcessingMediumEdit* chorusWidthEdit = nullptr;
    CCorvelChorusItdKnob* chorusItd = nullptr;
    CCorvelVoiceProcessingMediumEdit* chorusItdEdit = nullptr;
    CCorvelModulatorTabs* modTabs = nullptr;
    CCorvelModulatorPages* modPages = nullptr;
    std::array<Lfo, 2> lfo{};
    CCorvelLagLabel* lagLabel = nullptr;
    std::array<CCorvelLagRateKnob*, 2> lag{};
    std::array<CCorvelVoiceProcessingMediumEdit*, 2> lagEdit{};
    CCorvelEnvelopeLabel* envelopeLabel = nullptr;
    std::array<Envelope, 3> envelope{};
    CFunctionGeneratorLabel* fgLabel = nullptr;
    std::array<FunctionGenerator, 3> fg{};
    CCorvelCordsLabel* cordsLabel = nullptr;
    CCorvelCordTabs* cordTabs = nullptr;
    CCorvelCordNumbersLabel* cordNumbers = nullptr;
    std::array<Cord, kCordCount> cord{};
  };
  const Controls& Ctl() const { return c_; }

 protected:
  void CreateControls() override;
  void ConnectControls() override;
  void BindParameters() override;
  void UpdateControlStates() override;
  int TemplateTitleId() override { return 422; }
  bool ReadValues(const uint64_t* ids, ControlValue* values, int count) override;
  Command* CreateSetCommand(int count, const ParameterChange* changes, uint16_t index1, uint16_t index2) override;
  void AfterControlNotify(ValuedControl* control, int code, int index) override;
  void RefreshObjectState() override;
  // The filter knobs follow a type the bank changed under them (an undo, a load).
  void AfterValuesRead() override;
  void OnMidiEditMode(bool on) override;
  bool OnMidiMessage(uint32_t message) override;
  void OnHint10() override;
  void OnHint11() override;
  void AfterSectionApplied(int section) override;
  void PrepareChanges(ParameterChange* changes, int count) override;
  std::u16string SectionTitleText(int section) override;
  std::u16string TemplateSectionTitle(int section) override { return SectionTemplateName(section); }
  void AfterFontsAssigned() override;
  // The controls and the bridges are about to go: nothing may reach them after.
  void Shutdown() override;
  void OnBoundNodeGone() override;
  bool event(QEvent* e) override;

 private:
  class LabelHeading;
  // The plotted pictures, made, linked and bound by kind.
  enum GraphicKind : int { kGraphicGlide, kGraphicFilter, kGraphicLfo1, kGraphicLfo2 };
  void CreateGraphic(GraphicKind kind, QPoint at);
  void ConnectGraphics();
  void BindGraphic(ControlBindings& b, GraphicKind kind);
  void DetachFilterPlot();
  void AttachFilterPlot();
  void TakeBridge(CCorvelUiBridge* ui);
  // Binds a voice processing bridge (anything else binds nothing) and restores its preset's pages.
  void BindTo(CCorvelUiBridge* ui);
  // The stage, steps and display settings silently; with pages the two tab strips too.
  void ApplyPageSettings(const VoiceProcessingPageState& state, bool pages);
  VoiceProcessingPageState ReadPageState() const;
  // The binders' common run: read the temporary table's ids object by object and show them.
  void GroupRefresh(const std::function<void(ControlBindings&)>& binder);
  // Re-reads a control's first bound value and shows it in every control bound to it.
  void RefreshValue(ValuedControl* control);
  // Re-reads the bound values and the states after the selection changed.
  void RereadForSelection(int firstBefore);
  int FirstSelectedVoice() const;
  // The filter knobs rebound for the type now read, re-read and shown.
  void RebindFilterKnobs();
  // Invalidates the children over a view rectangle.
  void RepaintArea(const QRect& viewRect);
  // The labels' heading adapters, made with the controls.
  std::vector<std::unique_ptr<LabelHeading>> headings_;

  Controls c_;
  CMemoryVoiceProcessingUiBridge* vpBridge_ = nullptr;
  CMemoryPresetUiBridge* presetBridge_ = nullptr;
  CorvelMemoryPresetNode* presetNode_ = nullptr;
  CMemoryVoiceZonesUiBridge* voiceZones_ = nullptr;
  ChoiceList groupChoices_;
  std::array<ChoiceList, 3> repeatChoices_;
  KeyboardPlayState play_;
  VoiceProcessingPageState pageState_;
  std::array<QWidget*, 4> graphics_{};  // by GraphicKind; null until made
  CVoiceKeySelection keys_;
  QPointer<CDibToolTip> tooltip_;
  int filterCategory_ = -1;
};

// Reads a control's value converted towards the parameter, as an int.
int ReadControlInt(ValuedControl* control, int index = 0);
// Sets a control silently from a parameter-side value.
void SetControlSilently(ValuedControl* control, const ControlValue& parameterValue, int index = 0);
