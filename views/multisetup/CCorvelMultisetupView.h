#pragma once
// The editor view of the sampler's memory: the 64-channel mixer of the live
// multisetup (per channel its preset, volume, pan, the two insert switches,
// the aux switch and the output pair), the current channel's controllers and
// overrides, the three aux effects, and the master settings. Channels are
// shown sixteen strips to a page, or as one large strip of the current
// channel. Values are read through Get commands and written through the
// multisetup and system Set commands, one undo step per gesture. What the
// engine changes by itself (programs after a bank load, the tempo) comes back
// through the engine listener, whose reports the view's timer picks up; a worker thread drives the
// strips' MIDI activity lights and the kit's refresher the meters.
#include <QFont>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/CorvelAsioMessage.h"
#include "app/CorvelMessageEndpoints.h"
#include "engine/core/CorvelEngineListener.h"
#include "host/hub/CorvelMidiSink.h"
#include "views/base/CCorvelEditorView.h"
#include "views/multisetup/CorvelMultisetupControls.h"
#include "views/multisetup/MultisetupCategoryChooser.h"
#include "views/multisetup/MultisetupEngineReports.h"

class CCorvelEffect;
class CCorvelInstrumentUiBridge;

// The background of the page, with its painted labels.
inline constexpr int kSkinMultisetupBackground = 4209;

class CCorvelMultisetupView : public CCorvelEditorView,
                              public CCorvelEngineListener,
                              public AsioMessageObserver,
                              public CorvelNexusObserver,
                              public VCorvelMultisetupMessages {
 public:
  static constexpr int kChannels = 64;
  static constexpr int kRows = 16;
  static constexpr int kEffects = 3;
  static constexpr int kControllers = 16;
  static constexpr uint16_t kMultisetupObject = 0xFFFF;
  static constexpr uint16_t kSystemObject = 0xFFFE;
  static constexpr int kLightTickMs = 50;
  static constexpr int kLightAfterglow = 5;
  static constexpr int kPreviewTimerMs = 500;
  static constexpr int kReportsTickMs = 50;
  // Looks that find no report before the look sleeps until the next one.
  static constexpr int kReportsQuietTicks = 10;
  enum ControlId : int {
    kIdChannelTabs = 100,
    kIdEffectTabs = 101,
    kIdPresetEdit = 102,
    kIdChannelEdit = 103,
    kIdPreviousPreset = 104,
    kIdNextPreset = 105,
    kIdCategoryButton = 106,
    kIdCategoryIndicator = 107,
    kIdPreviousChannel = 108,
    kIdNextChannel = 109,
    kIdSinglePresetDisplay = 110,
    kIdSingleOutputDisplay = 111,
    kIdRowPresetDisplay = 112,
    kIdRowChannelNumber = 128,
    kIdRowOutputDisplay = 144,
    kIdAuxOutputDisplay = 160,
    kIdWetDrySlider = 163,
  };
  // The edits' arrow keys.
  static constexpr int kNotifyKeyUp = 108;
  static constexpr int kNotifyKeyDown = 109;

  CCorvelMultisetupView(CCorvelDoc* doc, QWidget* parent);
  ~CCorvelMultisetupView() override;
  static const CorvelViewClass* Class();

  // The identifier of a parameter of an object: a channel 0..63 (or an aux
  // bus for 629), the multisetup, or the system settings.
  static constexpr uint64_t ParamId(int number, uint16_t object) {
    return MakeEditorParamId(number, object, 0xFFFF);
  }

  void BindNodeView(CorvelFrameNodeUi* ui) override;
  void OnBindNodeView(quintptr uiObject) override;
  void ReleaseNodeView() override;
  void OnFrameSizeChanged(bool shown) override;
  void OnIdleUpdate() override;

  // --- CCorvelEngineListener: any thread, the audio thread too; stores only ---
  void OnProgramChange(int channel, int bank, int program) override;
  void OnVolumeChange(int channel, float value) override;
  void OnPanChange(int channel, float value) override;
  void OnControllerChange(int channel, int index, float value) override;
  void OnTempoChange(float bpm) override;
  void OnMasterVolumeChange(float db) override;
  // --- AsioMessageObserver ---
  void Update(AsioMessageSubject* subject, AsioMessage message) override;
  // The hub: a preset preview began, which the preview timer shows.
  void Update(CorvelNexus* subject, CorvelNexusEvent event) override;
  // The preview timer runs only while a preview is on or still shown.
  bool PreviewTimerRunning() const { return previewTimer_ != 0; }
  // GUI thread: shows what the engine reported since the last look (the
  // view's timer calls it); false when there was nothing.
  bool TakeEngineReports();
  bool EngineReportsPending() const { return reports_.Pending(); }
  // The reports' look sleeps: no timer runs until the next report.
  bool EngineReportsAsleep() const { return reportsAsleep_; }
  // --- the reported values (and the posted messages), on the GUI thread ---
  void OnProgramChanged(int channel, int program) override;
  void OnVolumeChanged(int channel, int volume) override;
  void OnPanChanged(int channel, int pan) override;
  void OnControllerChanged(int channel, int slot, int value) override;
  void OnTempoChanged(double tempo) override;
  void OnMasterVolumeChanged(double volume) override;
  void OnFxPanelChanged(int) override {}

  // --- pages and the current channel ---
  int ChannelTab() const { return channelTab_; }
  int EffectTab() const { return effectTab_; }
  int SingleChannel() const { return singleChannel_; }
  int FirstStripChannel() const { return firstStripChannel_; }
  // As a click on the tabs does.
  void ChooseChannelTab(int tab);
  void ChooseEffectTab(int tab);
  void ShowChannelPage();
  void SelectChannel(int channel);
  // The program on a channel: bank x 128 + program, -1 none.
  int ChannelProgram(int channel) const;
  void SetSingleChannelPreset(int preset);
  void StepPreset(bool upwards);
  void StepChannel(bool upwards);
  void ToggleCategoryStepping();
  // The next preset of the category text from a number, -2 when none.
  int FindPresetInCategory(int from, bool upwards) const;
  bool GetPresetNameAndCategory(int preset, QString* name, QString* category) const;
  void ShowSinglePreset(int preset);
  // The graphic gets a copy of the first voice's filter of the current channel's preset, or none.
  void UpdateFilterGraphic();
  void OnPresetEditDone();
  void OnChannelEditDone();
  // The hit rectangle of a strip row in view coordinates (empty for none).
  QRect GetRowRect(int row) const;
  // The row under a view point, -1 for none.
  int RowAt(const QPoint& p) const;
  // A click in a row selects its channel while MIDI mode is multi.
  void OnRowClick(const QPoint& viewPoint);
  void OnPreviewTimer();
  const QString& Category() const { return category_; }
  void SetCategory(const QString& c) { category_ = c; }
  const std::array<uint8_t, kChannels>& CategoryStepping() const { return categoryStepping_; }
  const ChoiceList& OutputItems() const { return outputItems_; }
  const ChoiceList& PresetItems() const { return presetItems_; }
  void BuildOutputItems();
  void BuildPresetItems();
  void FillEffectDropdowns();
  CCorvelInstrumentUiBridge* InstrumentBridge() const { return instrumentBridge_; }
  using CategoryChooser = MultisetupCategoryChooser;
  static void SetCategoryChooser(CategoryChooser chooser) { CorvelSetMultisetupCategoryChooser(std::move(chooser)); }
  void OnCategoryButton();
  // Shows the preset of a strip row (-1 the current channel's) as the browser's selection.
  void NavigateToPreset(int row);
  // The drop of memory presets on a row: 0 refused (the bound bridge is asked), 1 taken.
  int OnPresetDragOver(const QByteArray& data, const QPoint& point);
  int OnMemoryPresetDrop(const QByteArray& data, const QPoint& point);
  int OnBankPresetDrop(const QByteArray& data, const QPoint& point);

  // --- the aux effects' rows ---
  // What an aux effect slot offers the view: settings gets one reference when loaded.
  enum class AuxSlot { kNoEngine, kBusy, kEmpty, kLoaded };
  // The panel and wet/dry range of row k from its loaded effect; false when the slot could not be read.
  bool BuildEffectPanel(int k);
  void UnbindEffectRow(int k);
  void RefreshEffectRow(int k);
  // Whether aux bus k's AUX OUTPUTS choice names an output pair (not Off).
  bool AuxHasOutputs(int k) const;
  static QString AuxNoOutputsTip(int k);
  // The aux effect rows' states from their effects and their buses' outputs.
  void UpdateAuxEffectStates();
  bool EffectsDeferred() const { return effectsDeferred_; }

  // --- activity: the light thread, the meters ---
  void Shutdown() override;
  // The hub's inputs are let go while the view still knows the hub.
  void OnBoundNodeGone() override {
    DetachObservers();
    instrumentBridge_ = nullptr;
  }
  bool LightsRunning() const { return lightsThread_.joinable(); }
  // Ticks of the lights thread so far: none while every light is dark and no MIDI comes.
  uint64_t LightsTicks() const { return lightsTicks_.load(); }
  // One tick of the light thread, also for callers that drive it by hand.
  void LightsTick();
  // The lights' frames, shown on the GUI thread when the tick's event comes.
  static QEvent::Type LightFramesEvent();
  void ShowLightFrames();
  const std::array<int, kRows>& LightCounters() const { return lightCounters_; }
  CorvelMidiActivityObserver& ActivityObserver(int port) { return activityObservers_[port]; }
  PeriodicRefresher& MeterRefresher() { return *meterRefresher_; }
  MultiMeterTaps& MeterTaps() { return taps_; }
  // The section's template text.
  QString SectionTemplateName(int section) const;

  struct StripRow {
    CCorvelMultiMidiLed* light = nullptr;
    CCorvelMultiChannelNumber* number = nullptr;
    CCorvelMultiPresetDisplay* presetDisplay = nullptr;
    CCorvelMultiPresetButton* presetButton = nullptr;
    CCorvelMultiChannelVolumeSlider* volume = nullptr;
    CCorvelMultiVolumeEdit* volumeEdit = nullptr;
    CCorvelMultiChannelPanSlider* pan = nullptr;
    CCorvelMultiPanEdit* panEdit = nullptr;
    CCorvelPlainButton* fxA = nullptr;
    CCorvelPlainButton* fxB = nullptr;
    CCorvelMultiOutputDisplay* outputDisplay = nullptr;
    CCorvelDropdownMenuButton* outputButton = nullptr;
    CCorvelMultiAuxButton* aux = nullptr;
  };
  struct EffectRow {
    CCorvelMultiFxDropdown* type = nullptr;
    CCorvelMultiWetDryLabel* wetDryLabel = nullptr;
    CCorvelMultiWetDrySlider* wetDry = nullptr;
    CCorvelMultiBypassButton* bypass = nullptr;
    CCorvelMultiTv* panel = nullptr;
  };
  struct Controls {
    CMultiChannelTabs* channelTabs = nullptr;
    CMultiEffectsTabs* effectTabs = nullptr;
    CCorvelMultiStripPage* stripPage = nullptr;
    // The single strip.
    CCorvelMultiSingleDecrementButton* previousPreset = nullptr;
    CCorvelMultiSingleIncrementButton* nextPreset = nullptr;
    CCorvelMultiSingleCategoryButton* categoryButton = nullptr;
    CCorvelMultiSingleCategoryIndicator* categoryIndicator = nullptr;
    CCorvelMultiSingleDecrementButton* previousChannel = nullptr;
    CCorvelMultiSingleIncrementButton* nextChannel = nullptr;
    CCorvelMultiSinglePresetEdit* presetEdit = nullptr;
    CCorvelMultiSingleChannelEdit* channelEdit = nullptr;
    CCorvelMultiSingleBankProgramDisplay* bankProgram = nullptr;
    CCorvelMultiSinglePresetDisplay* presetDisplay = nullptr;
    CCorvelMultiSingleCategoryDisplay* categoryDisplay = nullptr;
    CCorvelMultiVolumeEdit* volumeEdit = nullptr;
    CCorvelMultiSingleVolumeWheel* volume = nullptr;
    CCorvelMultiSinglePanWheel* pan = nullptr;
    CCorvelMultiVolumeEdit* panEdit = nullptr;
    CCorvelMultiSingleOutputDisplay* outputDisplay = nullptr;
    CCorvelDropdownMenuButton* outputButton = nullptr;
    CCorvelBigPlainButton* fxA = nullptr;
    CCorvelBigPlainButton* fxB = nullptr;
    CCorvelMultiSingleAuxButton* aux = nullptr;
    std::array<StripRow, kRows> rows{};
    std::array<EffectRow, kEffects> effects{};
    std::array<CCorvelMultiOffsetEdit*, kControllers> controllerEdit{};
    std::array<CCorvelMultiOffsetKnob*, kControllers> controller{};
    std::array<CCorvelMultiOffsetDisplay*, kControllers> controllerLabel{};
    // The master area.
    CCorvelMultiFilterGraphic* filterGraphic = nullptr;
    CCorvelMultiFilterButton* filterButton = nullptr;
    CCorvelMultiFilterDisplay* filterDisplay = nullptr;
    CCorvelMultiLockTempoDisplay* lockTempoDisplay = nullptr;
    CCorvelMultiLockTempoButton* lockTempoButton = nullptr;
    CCorvelMultiTuneKnob* tune = nullptr;
    CCorvelMultiTuneEdit* tuneEdit = nullptr;
    CCorvelMultiTransposeKnob* transpose = nullptr;
    CCorvelMultiTransposeEdit* transposeEdit = nullptr;
    CCorvelMultiTempoKnob* tempo = nullptr;
    CCorvelMultiTempoEdit* tempoEdit = nullptr;
    std::array<CCorvelDropdownMenuButton*, kEffects> auxOutputButton{};
    std::array<CCorvelMultiAuxOutputDisplay*, kEffects> auxOutputDisplay{};
    CCorvelMultiMasterVolumeSlider* masterVolume = nullptr;
    CCorvelMultiMasterVolumeEdit* masterVolumeEdit = nullptr;
    CCorvelMultiVuMeter* meterLeft = nullptr;
    CCorvelMultiVuMeter* meterRight = nullptr;
    CCorvelPlainButton* limiter = nullptr;
    CCorvelMultiLimitReleaseKnob* limitRelease = nullptr;
    CCorvelMultiLimitReleaseEdit* limitReleaseEdit = nullptr;
    CCorvelMultiLimitMeter* limitMeter = nullptr;
  };
  const Controls& Ctl() const { return c_; }

 protected:
  void CreateControls() override;
  void ConnectControls() override;
  void BindParameters() override;
  void UpdateControlStates() override;
  int TemplateTitleId() override { return 339; }
  bool ReadValues(const uint64_t* ids, ControlValue* values, int count) override;
  Command* CreateSetCommand(int count, const ParameterChange* changes, uint16_t index1, uint16_t index2) override;
  void AfterControlNotify(ValuedControl* control, int code, int index) override;
  void RefreshObjects(CorvelTag tag) override;
  void RefreshObjectState() override;
  void OnFocusControl() override;
  void OnHint10() override { Shutdown(); }
  void OnHint11() override;
  void AfterFontsAssigned() override;
  void OnCreateHook() override;
  bool RebuildObjectControls() override;
  void RefreshLayout() override;
  void AfterSectionApplied(int section) override;
  virtual AuxSlot AuxEffectSlot(int k, CCorvelEffect** settings);
  bool ValidateChanges(const uint64_t* ids, const ControlValue* values, int count, int code) override;
  std::u16string TemplateSectionTitle(int section) override { return SectionTemplateName(section).toStdU16String(); }
  bool event(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BindStripRows(bool unbindFirst);
  void BindSingleChannel(bool unbindFirst);
  void BindMasterSection();
  void BindEffectRow(int k, ControlBindings& bindings);
  void DeferEffects();
  bool HandleCommand(int id, int code);
  void AttachObservers();
  void DetachObservers();
  void StartLights();
  void LightsThread();
  void StartMeters();
  void RegisterListener(bool on);
  void SaveState();
  void TakeState(CCorvelInstrumentUiBridge* bridge);
  CCorvelEngine* Engine() const;
  void ShowRow(const StripRow& row, bool left, bool right);
  bool IsStripPresetButton(const ValuedControl* c) const;
  // The single strip's, a strip row's or an aux bus's output choice.
  bool IsOutputButton(const ValuedControl* control) const;
  static constexpr int kMsgAudioNotInitialized = 291;
  static constexpr int kIconExclamation = 32515;
  QRect StripArea(bool forEffects) const;

  Controls c_;
  ChoiceList outputItems_, presetItems_;
  CCorvelInstrumentUiBridge* instrumentBridge_ = nullptr;
  int channelTab_ = 1;
  int effectTab_ = 0;
  int singleChannel_ = 0;
  int firstStripChannel_ = 0;
  int shownMode_ = -1;
  bool previewShown_ = false;
  int previewTimer_ = 0;
  int reportsTimer_ = 0;
  MultisetupEngineReports reports_;
  OsWake reportsWake_;
  std::unique_ptr<QSocketNotifier> reportsNotifier_;
  bool reportsAsleep_ = false;
  int reportsQuiet_ = 0;
  void StartReportsTimer();
  std::array<uint8_t, kChannels> categoryStepping_{};
  QString category_;
  QFont viewFont_;
  MultiMeterTaps taps_;
  // Copies the engine's output peaks into the taps ahead of the meters.
  class TapFeeder : public DibMeter {
   public:
    explicit TapFeeder(CCorvelMultisetupView* view) : view_(view) {}
    virtual ~TapFeeder() = default;
    void Update() override;
    void Reset() override;
    bool AtRest() const override;

   private:
    CCorvelMultisetupView* view_;
  };
  // The meter refresher's sleep: armed on the tapped hub's execution under its
  // lease, so that a detach that disarms it never crosses an arm.
  bool ArmMeterWake(const OsWake* wake);
  std::unique_ptr<TapFeeder> feeder_;
  // Made anew with each set of controls, so that it never holds a meter of an earlier set.
  std::unique_ptr<PeriodicRefresher> meterRefresher_;
  bool metersAdded_ = false;
  std::array<CorvelMidiActivityObserver, 4> activityObservers_;
  // The lights thread's own; the GUI shares with it only the atomics below.
  std::array<int, kRows> lightCounters_{};
  std::atomic<int> lightsPort_{0};  // the input whose activity the rows light
  std::atomic<bool> lightsClear_{false};
  // Whether the observers watch a hub's inputs, and the hub: the lights
  // thread ticks and the meter thread reads the engine only then, and neither
  // reads a field of the GUI thread's to know it.
  std::atomic<bool> lightsObserving_{false};
  std::atomic<CorvelNexus*> tapHub_{nullptr};
  void SetFirstStripChannel(int channel) {
    firstStripChannel_ = channel;
    lightsPort_.store(channel / 16);
  }
  std::array<std::atomic<int>, kRows> lightFrames_{};
  std::mutex lightsLock_;
  std::condition_variable lightsWake_;
  // Set by the observers' first activity, and at the stop: with every light
  // dark the thread sleeps on it instead of ticking.
  OsEvent lightsActivity_;
  std::atomic<uint64_t> lightsTicks_{0};
  bool lightsStop_ = false;
  std::thread lightsThread_;
  bool listening_ = false;
  bool shutDown_ = false;
  bool effectsDeferred_ = false;
};
