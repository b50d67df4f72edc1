// The multisetup view's reactions: its tabs, the single strip's steppers and
// edits, clicks in the strip rows, the engine's posted reports, the preview
// blinking, binding and release, and the activity lights and meters.
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

#include "app/CorvelChildControl.h"
#include "app/CorvelExplorerApp.h"
#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "engine/core/CorvelEngine.h"
#include "app/CorvelMessages.h"
#include "host/audio/CorvelASIO.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "engine/base/CvUtil.h"
#include "resources/CorvelResources.h"
#include "views/multisetup/CCorvelMultisetupView.h"

namespace {
// Presets are split for display as bank = preset >> 7 and program = preset & 0x7F, so the top
// value 32767 reads as bank 255, program 127.
constexpr int kMaxPreset = 32767;
const QChar kMinus(0x2212);

// Reads just the digits at the very start: "12a" gives 12, while "a12" and an empty text give -1.
// The value is capped at 1000000 after each digit, so a long run of digits can't overflow the int:
// the largest intermediate is 10000009.
int LeadingInt(const QString& text) {
  int v = 0, i = 0;
  bool any = false;
  while (i < text.size() && text[i].isDigit()) {
    any = true;
    v = std::min(v * 10 + text[i].digitValue(), 1000000);
    ++i;
  }
  return any ? v : -1;
}
}  // namespace

// --- binding and release ---------------------------------------------------------------------

void CCorvelMultisetupView::TakeState(CCorvelInstrumentUiBridge* bridge) {
  instrumentBridge_ = bridge;
  previewShown_ = false;
  // Without an instrument bridge the view falls back to the single strip with the first effects
  // page. Effect tab 0 isn't used here, since the single strip has no outputs page beside it. The
  // channel and the stepping flags keep their values.
  if (!bridge) {
    channelTab_ = 0;
    effectTab_ = 1;
    return;
  }
  const MultisetupViewState& s = bridge->multisetupViewState;
  categoryStepping_ = s.categoryStepping;
  // Saved tabs are clamped before use, because later code computes channels from them.
  channelTab_ = std::clamp(s.channelTab, 0, 4);
  effectTab_ = std::clamp(s.effectTab, 0, 3);
  CorvelInstrumentNode* instrument = bridge->Instrument();
  CorvelNexus* hub = instrument ? instrument->Hub() : nullptr;
  // The current channel comes from the hub, not from the saved view state, so the view follows
  // whatever channel is current there.
  singleChannel_ = hub ? std::clamp(hub->CurrentMidiChannel(), 0, kChannels - 1) : 0;
  // Tabs 1 to 4 show channels from 0, 16, 32 and 48. On tab 0 the strips take the block of 16 that
  // holds the current channel: channel 37 gives 37 - 5 = 32.
  SetFirstStripChannel(channelTab_ != 0 ? (channelTab_ - 1) * 16 : singleChannel_ - singleChannel_ % 16);
}

void CCorvelMultisetupView::BindNodeView(CorvelFrameNodeUi* ui) {
  auto* bridge = dynamic_cast<CCorvelInstrumentUiBridge*>(ui);
  // The state is taken before the base class binds, so that what the base does already meets the
  // right tabs and channel. A ui object of another kind casts to null, and the view is then bound
  // without an instrument.
  TakeState(bridge);
  CCorvelEditorView::BindNodeView(ui);
  // The bridge's state came in before the controls: it needs the hub now found.
  if (bridge) {
    category_.clear();
    // The name lookup leaves its outputs alone when the preset isn't found, hence the clear before
    // it; otherwise the previous instrument's category would stay in use for stepping.
    GetPresetNameAndCategory(ChannelProgram(singleChannel_), nullptr, &category_);
  }
  AttachObservers();
  if (!previewTimer_) previewTimer_ = startTimer(kPreviewTimerMs);
  StartReportsTimer();
  // The channel tabs stand for the whole set of controls: while they don't exist, binding stops at
  // the state, observers and timers.
  if (c_.channelTabs) {
    BindStripRows(true);
    BindSingleChannel(true);
    RereadValues();
    RefreshLayout();
    UpdateControlStates();
    update(StripArea(false));
  }
}

void CCorvelMultisetupView::OnBindNodeView(quintptr uiObject) {
  // The number is looked up in the handle table, not cast to a pointer.
  BindNodeView(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(uiObject));
}

void CCorvelMultisetupView::ReleaseNodeView() {
  if (previewTimer_) killTimer(previewTimer_);
  previewTimer_ = 0;
  if (reportsTimer_) killTimer(reportsTimer_);
  reportsTimer_ = 0;
  // With this flag down, a wake that is still pending in the notifier is ignored by its slot, so
  // it can't restart the timer on a released view.
  reportsAsleep_ = false;
  reports_.Awake();
  if (Processor()) Processor()->EndPreview();
  // Saving has to come before the base class releases the node view: SaveState writes nothing
  // unless the bridge is still the bound one.
  SaveState();
  DetachObservers();
  CCorvelEditorView::ReleaseNodeView();
}

void CCorvelMultisetupView::SaveState() {
  // The state goes back only to the bridge it was taken for. Once another or no ui is bound,
  // nothing is written.
  if (!instrumentBridge_ || instrumentBridge_ != BoundUi()) return;
  MultisetupViewState& s = instrumentBridge_->multisetupViewState;
  s.channelTab = channelTab_;
  s.effectTab = effectTab_;
  s.categoryStepping = categoryStepping_;
}

void CCorvelMultisetupView::OnFrameSizeChanged(bool shown) {
  CorvelNexus* hub = Processor();
  if (!hub) return;
  // Until StartMeters has added its clients there is nothing to refresh, and after Shutdown the
  // refresher must stay stopped until OnHint11 brings the view back.
  if (shutDown_ || !metersAdded_) return;
  meterRefresher_->Start(shown);
}

void CCorvelMultisetupView::OnIdleUpdate() {
  OnDeferredUpdate();
  // The flag is lowered before the layout runs, so a request made during RefreshLayout is kept for
  // the next idle pass.
  if (effectsDeferred_) {
    effectsDeferred_ = false;
    RefreshLayout();
  }
  // The meters clear their clip marks by themselves when the user asked for it.
  CCorvelExplorerApp* app = CCorvelExplorerApp::Instance();
  const bool autoClear = app && app->autoClearClipIndicators;
  if (c_.meterLeft) c_.meterLeft->SetAutoClear(autoClear);
  if (c_.meterRight) c_.meterRight->SetAutoClear(autoClear);
}

// --- the engine's reports ---------------------------------------------------------------------

// The audio thread reports: the values are only stored, and the view's own
// timer shows them (TakeEngineReports).
void CCorvelMultisetupView::OnProgramChange(int channel, int bank, int program) {
  // Bank and program are packed into one preset number: bank 2, program 5 gives 2 * 128 + 5 = 261.
  // The masks keep the result within 0 to 8388607, so a negative number is left free to mean "no
  // program".
  reports_.Program(channel, program < 0 ? -1 : (bank & 0xFFFF) * 128 + (program & 0x7F));
}
void CCorvelMultisetupView::OnVolumeChange(int channel, float value) { reports_.Volume(channel, value); }
void CCorvelMultisetupView::OnPanChange(int channel, float value) { reports_.Pan(channel, value); }
void CCorvelMultisetupView::OnControllerChange(int channel, int index, float value) {
  reports_.Controller(channel, index, value);
}
void CCorvelMultisetupView::OnTempoChange(float bpm) { reports_.Tempo(bpm); }
void CCorvelMultisetupView::OnMasterVolumeChange(float db) { reports_.MasterVolume(db); }

// The result says whether anything had been reported; timerEvent uses it to decide when the timer
// may go to sleep.
bool CCorvelMultisetupView::TakeEngineReports() { return reports_.Take(this); }

void CCorvelMultisetupView::StartReportsTimer() {
  // The notifier is made once and then kept for later bindings. If the wake object has no
  // descriptor there is no notifier, and timerEvent then keeps the timer running, as nothing could
  // wake it.
  if (!reportsNotifier_ && reportsWake_.Fd() >= 0) {
    reports_.SetWake(&reportsWake_);
    reportsNotifier_ = std::make_unique<QSocketNotifier>(reportsWake_.Fd(), QSocketNotifier::Read);
    connect(reportsNotifier_.get(), &QSocketNotifier::activated, this, [this] {
      // The descriptor is cleared first: a read notifier goes on firing for as long as its
      // descriptor stays readable.
      reportsWake_.Clear();
      if (!reportsAsleep_) return;  // unbound meanwhile
      reportsAsleep_ = false;
      // The notifier exists by now, so this call just resets the sleep state and restarts the
      // timer. The reports are then taken at once, without waiting for the first tick.
      StartReportsTimer();
      TakeEngineReports();
    });
  }
  // Starting is safe to repeat: it ends any sleep and restarts the quiet count, but a running
  // timer is kept, not doubled.
  reportsAsleep_ = false;
  reportsQuiet_ = 0;
  reports_.Awake();
  if (!reportsTimer_) reportsTimer_ = startTimer(kReportsTickMs);
}

void CCorvelMultisetupView::Update(AsioMessageSubject*, AsioMessage message) {
  // A driver reset may bring other outputs: the output lists are rebuilt at idle time.
  if (message.selector != 3) return;
  RequestRefresh(kPendingObjects);
}

namespace {
void SetFromModel(ValuedControl* c, const ControlValue& v) {
  // A missing control is accepted, so callers can pass row members without checking them.
  if (!c) return;
  // Transform with true turns the model's value into the control's own; NavigateToPreset uses
  // false for the way back.
  c->SetValue(0, c->Transform(0, v, true), false, false);
  c->SetMixed(false);
  c->Redraw();
}
}  // namespace

void CCorvelMultisetupView::OnProgramChanged(int channel, int program) {
  if (!c_.channelTabs) return;
  // A report may concern any channel, so it is first turned into a row of the visible page: with
  // the page starting at 16, channel 20 is row 4 and channel 3 gives -13, which is skipped.
  const int row = channel - firstStripChannel_;
  if (row >= 0 && row < kRows) SetFromModel(c_.rows[static_cast<size_t>(row)].presetButton, ControlValue::Int(program));
  if (channel == singleChannel_) {
    RefreshObjectState();
    // The controller knobs show values of the current channel, and these may differ under the new
    // program, so they are read again.
    for (CCorvelMultiOffsetKnob* k : c_.controller) RefreshControl(k);
  }
}

void CCorvelMultisetupView::OnVolumeChanged(int channel, int volume) {
  if (!c_.channelTabs) return;
  const int row = channel - firstStripChannel_;
  if (row >= 0 && row < kRows) SetFromModel(c_.rows[static_cast<size_t>(row)].volume, ControlValue::Int(volume));
  if (channel == singleChannel_) SetFromModel(c_.volume, ControlValue::Int(volume));
}

void CCorvelMultisetupView::OnPanChanged(int channel, int pan) {
  if (!c_.channelTabs) return;
  const int row = channel - firstStripChannel_;
  if (row >= 0 && row < kRows) SetFromModel(c_.rows[static_cast<size_t>(row)].pan, ControlValue::Int(pan));
  if (channel == singleChannel_) SetFromModel(c_.pan, ControlValue::Int(pan));
}

void CCorvelMultisetupView::OnControllerChanged(int channel, int slot, int value) {
  // Controllers appear just in the single strip, so reports for other channels are dropped. The
  // slot is checked because it indexes the knob array.
  if (!c_.channelTabs || channel != singleChannel_ || slot < 0 || slot >= kControllers) return;
  SetFromModel(c_.controller[static_cast<size_t>(slot)], ControlValue::Int(value));
}

void CCorvelMultisetupView::OnTempoChanged(double tempo) {
  SetFromModel(c_.tempo, ControlValue::Float(static_cast<float>(tempo)));
}

void CCorvelMultisetupView::OnMasterVolumeChanged(double volume) {
  SetFromModel(c_.masterVolume, ControlValue::Float(static_cast<float>(volume)));
}

// --- pages and channels -----------------------------------------------------------------------

void CCorvelMultisetupView::ChooseChannelTab(int tab) {
  channelTab_ = std::clamp(tab, 0, 4);
  // The single strip has no outputs page beside it.
  if (channelTab_ == 0 && effectTab_ == 0) effectTab_ = 1;
  ShowChannelPage();
}

void CCorvelMultisetupView::ChooseEffectTab(int tab) {
  effectTab_ = std::clamp(tab, 0, 3);
  // Tab 0 is the outputs page, which belongs to the strip rows, so the rows are bound again. The
  // other tabs need just the control states and a repaint.
  if (effectTab_ <= 0) {
    ShowChannelPage();
    return;
  }
  UpdateControlStates();
  update(StripArea(true));
}

void CCorvelMultisetupView::ShowChannelPage() {
  if (channelTab_ != 0) {
    // Tests whether the page really changes: tab 2 gives 32, which equals 16 + 16 when the strips
    // already start at channel 16. Choosing the same tab again thus keeps the lights' afterglow.
    if (channelTab_ * 16 != firstStripChannel_ + 16) {
      SetFirstStripChannel(channelTab_ * 16 - 16);
      // The counters belong to the lights thread, so this asks for a clear, which LightsTick
      // carries out, and doesn't touch them from here.
      lightsClear_.store(true);
    }
    // Activity gathered so far is taken and dropped, so that old messages don't light rows of the
    // page now shown.
    for (CorvelMidiActivityObserver& o : activityObservers_) o.Take();
  }
  if (!c_.channelTabs) return;
  BindStripRows(true);
  BindSingleChannel(true);
  ApplyParameterBlock(Bindings(), false);
  UpdateControlStates();
}

int CCorvelMultisetupView::ChannelProgram(int channel) const {
  CCorvelEngine* engine = Engine();
  // Without an engine the result is -1, the same value as for a channel that has no program, so
  // callers need no separate case.
  return engine ? engine->GetChannelProgram(channel) : -1;
}

void CCorvelMultisetupView::SelectChannel(int channel) {
  channel = std::clamp(channel, 0, kChannels - 1);
  singleChannel_ = channel;
  // The strips follow the channel: selecting 20 makes them start at 20 - 4 = 16.
  SetFirstStripChannel(channel - channel % 16);
  CorvelNexus* hub = Processor();
  if (hub) {
    // A running preview is ended before the basic channel moves, since it plays as the program of
    // the channel being left.
    hub->EndPreview();
    CCorvelEngine* engine = hub->Engine();
    CCorvelMidi* midi = engine ? engine->Midi() : nullptr;
    if (midi && midi->inputRing.basicChannel != channel) {
      // Both rings get the new channel together, so that they don't disagree about the basic
      // channel.
      midi->inputRing.basicChannel = midi->userRing.basicChannel = channel;
      // In a nonzero channel mode the sounding notes are stopped when the basic channel moves;
      // their note-offs could otherwise miss them.
      if (midi->inputRing.channelMode != 0 && engine->Execution()) engine->Execution()->AllNotesOff();
    }
  }
  category_.clear();
  GetPresetNameAndCategory(ChannelProgram(channel), nullptr, &category_);
  if (!c_.channelTabs) return;
  UpdateControlStates();
  BindSingleChannel(true);
  RereadValues();
}

void CCorvelMultisetupView::SetSingleChannelPreset(int preset) {
  const uint64_t id = ParamId(321, static_cast<uint16_t>(singleChannel_));
  const ControlValue v = ControlValue::Int(preset);
  // The change is sent as a finished gesture and then given to the hub. The controls and the
  // category are refreshed after both, so that they read the new program.
  ChangeParameters(&id, &v, 1, kNotifyGestureEnd, nullptr);
  if (CorvelNexus* hub = Processor()) hub->SetChannelPreset(preset, singleChannel_, false);
  ApplyParameterBlock(Bindings(), false);
  RefreshObjectState();
  category_.clear();
  // The stepping category follows the preset just set. A caller that wants to keep its own
  // category has to put it back afterwards, as OnCategoryButton does.
  GetPresetNameAndCategory(ChannelProgram(singleChannel_), nullptr, &category_);
}

void CCorvelMultisetupView::StepPreset(bool upwards) {
  const int a = ChannelProgram(singleChannel_);
  int b;
  // Category stepping needs both the channel's flag and a known category; with an empty category
  // the step goes to the neighbouring number.
  if (categoryStepping_[static_cast<size_t>(singleChannel_)] && !category_.isEmpty())
    b = FindPresetInCategory(a, upwards);
  else
    b = std::max(std::min(upwards ? a + 1 : a - 1, kMaxPreset), -1);
  // -2 means no match in the category. At the ends the clamp gives the old number back: 32767
  // upwards stays 32767 and -1 downwards stays -1, so nothing is set. From 0 downwards the channel
  // gets -1, no preset.
  if (b != -2 && b != a) SetSingleChannelPreset(b);
}

void CCorvelMultisetupView::StepChannel(bool upwards) {
  // The channels don't wrap round: a step past the first or the last one does nothing.
  if (upwards && singleChannel_ < kChannels - 1) SelectChannel(singleChannel_ + 1);
  if (!upwards && singleChannel_ > 0) SelectChannel(singleChannel_ - 1);
}

void CCorvelMultisetupView::ToggleCategoryStepping() {
  uint8_t& flag = categoryStepping_[static_cast<size_t>(singleChannel_)];
  flag = flag ? 0 : 1;
  // Switching on reads the category from the channel's present program, so stepping stays among
  // presets like the one now loaded.
  if (flag) {
    category_.clear();
    GetPresetNameAndCategory(ChannelProgram(singleChannel_), nullptr, &category_);
  }
  UpdateControlStates();
}

int CCorvelMultisetupView::FindPresetInCategory(int from, bool upwards) const {
  CorvelNexus* hub = Processor();
  CCorvelData* bank = hub && hub->DataManager() ? hub->DataManager()->GetBank() : nullptr;
  // Failure is -2 and not -1, because StepPreset treats -1 as a valid target, a channel with no
  // preset.
  if (!bank || !bank->presets) return -2;
  const int count = bank->presets->GetCount();
  // The search starts beside the given number, so the preset itself is not found again. From -1
  // upwards it begins at 0 and covers the whole bank; from 0 downwards it begins at -1, which is
  // the end, and finds nothing.
  int i = std::max(upwards ? from + 1 : from - 1, -1);
  const int end = upwards ? count : -1;
  if (i == end) return -2;
  const std::u16string wanted = category_.toStdU16String();
  for (; i != end; i += upwards ? 1 : -1) {
    if (i < 0 || i >= count) continue;
    auto* p = static_cast<CCorvelPreset*>(bank->presets->GetAt(i));
    if (!p) continue;
    std::u16string c;
    p->GetCategory(c);
    if (c == wanted) return i;
  }
  return -2;
}

bool CCorvelMultisetupView::GetPresetNameAndCategory(int preset, QString* name, QString* category) const {
  // A number outside the range counts as "no preset": it gets a fixed text as name and an empty
  // category, and the call succeeds.
  if (preset < 0 || preset > kMaxPreset) {
    if (name) *name = QString::fromStdU16String(CorvelString(413));
    if (category) category->clear();
    return true;
  }
  CorvelNexus* hub = Processor();
  CCorvelData* bank = hub && hub->DataManager() ? hub->DataManager()->GetBank() : nullptr;
  auto* p = bank && bank->presets ? static_cast<CCorvelPreset*>(bank->presets->GetAt(preset)) : nullptr;
  // For a number in range with no preset behind it, both outputs are left untouched. Callers
  // therefore clear or newly create their strings first.
  if (!p) return false;
  std::u16string text;
  if (name) {
    p->GetName(text);
    *name = QString::fromStdU16String(text);
  }
  if (category) {
    p->GetCategory(text);
    *category = QString::fromStdU16String(text);
  }
  return true;
}

void CCorvelMultisetupView::ShowSinglePreset(int preset) {
  if (!c_.presetEdit) return;
  if (preset < 0) {
    // With no preset the number fields show minus signs in place of digits: P and four of them,
    // and three on each side of the colon.
    c_.presetEdit->setText(QStringLiteral("P") + QString(4, kMinus));
    c_.bankProgram->SetWindowText(QString(3, kMinus) + QLatin1Char(':') + QString(3, kMinus));
  } else {
    c_.presetEdit->setText(FormatMultiPresetNumber(preset));
    // Preset 300 is shown as bank 300 >> 7 = 2 and program 300 & 0x7F = 44.
    c_.bankProgram->ShowBankProgram(preset >> 7, preset & 0x7F);
  }
  // Both strings start empty, so a number without a preset in the bank blanks the two displays and
  // leaves no old text behind.
  QString name, category;
  GetPresetNameAndCategory(preset, &name, &category);
  c_.presetDisplay->SetWindowText(name);
  c_.categoryDisplay->SetWindowText(category);
}

void CCorvelMultisetupView::OnPresetEditDone() {
  QString text = c_.presetEdit->text();
  // Anything before the first digit is skipped, so "P0012" is read as 12.
  int i = 0;
  while (i < text.size() && !text[i].isDigit()) ++i;
  const int v = LeadingInt(text.mid(i));
  // A text without digits changes nothing. A number above the limit is lowered to 32767, and the
  // preset already set is not set again.
  if (v < 0) return;
  const int p = std::min(v, kMaxPreset);
  if (p != ChannelProgram(singleChannel_)) SetSingleChannelPreset(p);
}

void CCorvelMultisetupView::OnChannelEditDone() {
  // The field counts channels from 1: "17" selects channel 16. An empty text or "0" ends up at
  // channel 0, and a number too high ends up at the last channel.
  const int v = std::max(LeadingInt(c_.channelEdit->text()), 0);
  const int channel = std::clamp(v - 1, 0, kChannels - 1);
  if (channel != singleChannel_) SelectChannel(channel);
  else UpdateControlStates();
}

QRect CCorvelMultisetupView::GetRowRect(int row) const {
  if (channelTab_ != 0) {
    // Rows are 17 pixels high and start at 36. Row 3 spans 36 + 51 = 87 to 53 + 51 - 1 = 103; both
    // are inside, since a QRect built from two points includes its bottom right one.
    const int top = 36 + 17 * (row % 16);
    int right = width() - 1;
    // Beside an effects page the rows end 13 pixels left of the first effect's type control, so
    // clicks on the effects don't choose a channel.
    if (effectTab_ != 0 && c_.effects[0].type) right = c_.effects[0].type->x() - 1 - 12;
    return QRect(QPoint(0, top), QPoint(right, 53 + 17 * (row % 16) - 1));
  }
  // In the single strip just the current channel's row has an area, the strip itself. The others
  // return an empty rectangle, which contains no point, so RowAt finds either that row or none.
  if (row != singleChannel_ % 16 || !c_.stripPage) return {};
  return StripArea(false);
}

int CCorvelMultisetupView::RowAt(const QPoint& p) const {
  for (int r = 0; r < kRows; ++r)
    if (GetRowRect(r).contains(p)) return r;
  return -1;
}

void CCorvelMultisetupView::OnRowClick(const QPoint& viewPoint) {
  CCorvelEngine* engine = Engine();
  // Clicks choose a channel on the row pages alone, and not while a nonzero channel mode is set.
  // OnFocusControl keeps to the same conditions.
  if (channelTab_ == 0 || !Processor() || (engine && engine->Midi() && engine->Midi()->inputRing.channelMode != 0)) return;
  const int row = RowAt(viewPoint);
  if (row >= 0 && firstStripChannel_ + row != singleChannel_) SelectChannel(firstStripChannel_ + row);
}

void CCorvelMultisetupView::OnFocusControl() {
  QWidget* w = FocusedControl();
  if (!w || channelTab_ == 0) return;
  CCorvelEngine* engine = Engine();
  if (engine && engine->Midi() && engine->Midi()->inputRing.channelMode != 0) return;
  // The control's bottom right pixel decides which row it belongs to, mapped to the view because
  // RowAt works in view coordinates.
  const QPoint corner = w->mapTo(this, QPoint(w->width() - 1, w->height() - 1));
  const int row = RowAt(corner);
  if (row >= 0 && firstStripChannel_ + row != singleChannel_) SelectChannel(firstStripChannel_ + row);
}

void CCorvelMultisetupView::Update(CorvelNexus*, CorvelNexusEvent event) {
  // Bound, the view shows the preview from its next tick on.
  if (event == kCorvelNexusPreviewStarted && BoundUi() && !previewTimer_) previewTimer_ = startTimer(kPreviewTimerMs);
}

void CCorvelMultisetupView::OnPreviewTimer() {
  CorvelNexus* hub = Processor();
  if (!hub || !c_.presetDisplay) return;
  const int row = singleChannel_ - firstStripChannel_;
  StripRow* shown = row >= 0 && row < kRows ? &c_.rows[static_cast<size_t>(row)] : nullptr;
  // After a preview has ended, the first tick restores the real preset in the row and in the
  // single strip, and the next tick stops the timer. Stopping at once would leave the blinking
  // text as it last was.
  if (!hub->PresetPreviewActive()) {
    if (!previewShown_) {
      // Nothing previewed and nothing shown: no tick until a preview begins.
      if (previewTimer_) killTimer(previewTimer_);
      previewTimer_ = 0;
      return;
    }
    previewShown_ = false;
    if (shown) RefreshControl(shown->presetButton);
    ShowSinglePreset(ChannelProgram(singleChannel_));
    return;
  }
  previewShown_ = true;
  c_.presetEdit->setText({});
  c_.bankProgram->SetWindowText({});
  CDibTextDisplay* target = channelTab_ == 0 ? static_cast<CDibTextDisplay*>(c_.presetDisplay)
                                             : shown ? static_cast<CDibTextDisplay*>(shown->presetDisplay) : nullptr;
  if (!target) return;
  // The blinking has no state of its own: a tick that finds text clears it, and a tick that finds
  // none writes the name.
  if (!target->WindowText().isEmpty()) {
    target->SetWindowText({});
    return;
  }
  // The preview's preset is the channel's program while it plays.
  QString name;
  GetPresetNameAndCategory(ChannelProgram(singleChannel_), &name, nullptr);
  target->SetWindowText(name);
}

// --- category filter, navigation, drops -----------------------------------------------------

namespace {
MultisetupCategoryChooser& Chooser() {
  // A local static is built at its first use, so a chooser can be installed even while other
  // statics are still being set up.
  static MultisetupCategoryChooser chooser;
  return chooser;
}
}  // namespace

void CorvelSetMultisetupCategoryChooser(MultisetupCategoryChooser chooser) { Chooser() = std::move(chooser); }

void CCorvelMultisetupView::OnCategoryButton() {
  CorvelInstrumentNode* instrument = BoundUi() ? BoundUi()->FindInstrumentNode() : nullptr;
  CorvelMemoryFolderNode* presets = instrument ? instrument->FindMemoryFolder(CorvelMakeTag("K7P1")) : nullptr;
  // With no chooser installed, or no preset folder in the memory, the button does nothing.
  if (!presets || !Chooser()) return;
  std::set<std::u16string> categories;
  for (CorvelNode* child : presets->Children())
    if (auto* object = dynamic_cast<CorvelMemoryObjectNode*>(child); object && !object->Category().empty())
      categories.insert(object->Category());
  std::u16string choice = category_.toStdU16String();
  // A false result leaves the category and the stepping flag as they were. Otherwise an empty
  // choice turns category stepping off for this channel.
  if (!Chooser()(this, categories, &choice)) return;
  categoryStepping_[static_cast<size_t>(singleChannel_)] = choice.empty() ? 0 : 1;
  const QString chosen = QString::fromStdU16String(choice);
  if (chosen != category_) {
    // The category has to be set before the search, because FindPresetInCategory compares with
    // this member.
    category_ = chosen;
    if (!chosen.isEmpty()) {
      const int first = FindPresetInCategory(-1, true);
      if (first != -2) SetSingleChannelPreset(first);
      // Setting the preset reads the category again from the channel's program, so the user's
      // choice is put back here.
      category_ = chosen;
    }
  }
  UpdateControlStates();
}

void CCorvelMultisetupView::NavigateToPreset(int row) {
  int preset = ChannelProgram(singleChannel_);
  if (row >= 0 && row < kRows) {
    CCorvelMultiPresetButton* b = c_.rows[static_cast<size_t>(row)].presetButton;
    // The row's number is taken from its button and turned back into a model value; a button
    // without a value counts as no preset. A row outside the page, such as -1, means the current
    // channel.
    preset = b && b->Value(0).HasKind() ? b->Transform(0, b->Value(0), false).AsInt() : -1;
  }
  // The upper bound matters because the number is cast to 16 bits below: 65536 would wrap to 0 and
  // select the wrong node.
  if (preset < 0 || preset > 0xFFFF) return;
  CCorvelUiBridge* bound = BoundUi();
  CorvelInstrumentNode* instrument = bound ? bound->FindInstrumentNode() : nullptr;
  CorvelMemoryFolderNode* presets = instrument ? instrument->FindMemoryFolder(CorvelMakeTag("K7P1")) : nullptr;
  CorvelNode* node = presets ? presets->FindChildByNumber(static_cast<uint16_t>(preset)) : nullptr;
  CCorvelUiBridge* ui = node ? bound->FindBridge(node) : nullptr;
  CorvelBridgeFrame* frame = bound ? bound->GetMainFrame() : nullptr;
  if (ui && frame) frame->SelectNode(ui);
}

namespace {
// The dragged memory preset's number, or -1 when the drag holds anything else.
int DraggedMemoryPreset(const QByteArray& data) {
  const std::vector<CCorvelUiBridge*>* bridges = CCorvelUiBridgeDataSource::FromPayload(data);
  if (!bridges || bridges->size() != 1 || !bridges->front()) return -1;
  auto* object = dynamic_cast<CorvelMemoryObjectNode*>(bridges->front()->Node());
  return object && object->GetKind() == kNodeMemoryPreset ? object->Number() : -1;
}
}  // namespace

int CCorvelMultisetupView::OnPresetDragOver(const QByteArray& data, const QPoint& point) {
  // A drop is offered just over a strip and for a single memory preset; the 0 refuses it.
  if (RowAt(point) < 0 || DraggedMemoryPreset(data) < 0) return 0;
  if (BoundUi()) BoundUi()->dropMenuId = 196;
  return 1;
}

int CCorvelMultisetupView::OnMemoryPresetDrop(const QByteArray& data, const QPoint& point) {
  const int row = RowAt(point);
  if (row < 0) return 0;
  // On the page starting at 16, a drop on row 3 goes to channel 19. In the single strip it goes to
  // the current channel.
  const int channel = channelTab_ == 0 ? singleChannel_ : firstStripChannel_ + row;
  // The channel is selected before the preset is set, because SetSingleChannelPreset writes to the
  // current channel.
  if (channel != singleChannel_) SelectChannel(channel);
  const int preset = DraggedMemoryPreset(data);
  if (preset >= 0) SetSingleChannelPreset(preset);
  return 1;
}

int CCorvelMultisetupView::OnBankPresetDrop(const QByteArray& data, const QPoint& point) {
  const int row = RowAt(point);
  if (row < 0) return 0;
  const int channel = channelTab_ == 0 ? singleChannel_ : firstStripChannel_ + row;
  // Selecting comes before the merge here, as the merge puts a single preset on the current
  // channel.
  if (channel != singleChannel_) SelectChannel(channel);
  const std::vector<CCorvelUiBridge*>* bridges = CCorvelUiBridgeDataSource::FromPayload(data);
  if (!bridges || bridges->empty() || !bridges->front() || !bridges->front()->Node() || !instrumentBridge_) return 1;
  // A preset of another bank plays only from the memory: it is merged there
  // first, one undo step, and the merge puts a single preset on the current
  // channel; the strips then show the channel's new program.
  const std::vector<CCorvelUiBridge*> dragged = *bridges;
  // Objects from a legacy CD bank need a merge of their own, so the first dragged node decides
  // which of the two is called for the whole list.
  const bool merged = CorvelCdBankAbove(dragged.front()->Node()) ? instrumentBridge_->MergeK7CdObjects(dragged, true)
                                                                  : instrumentBridge_->MergeBankObjects(dragged, true);
  if (merged) OnProgramChanged(singleChannel_, ChannelProgram(singleChannel_));
  return 1;
}

void CCorvelMultisetupView::OnCreateHook() {
  // Memory presets are already in place, so their drop just assigns the number; no merge is
  // needed.
  AddDropHandler(CorvelNodeFormatOfKind(kNodeMemoryPreset),
                 {[this](const QByteArray& d, const QPoint& p) { return OnPresetDragOver(d, p); },
                  [this](const QByteArray& d, const QPoint& p, int) { return OnMemoryPresetDrop(d, p); }});
  // Presets of bank files, legacy CD banks and the Library: the drag-over
  // leaves the merge menu to the memory's bridge, the drop merges them.
  for (int kind : {kNodeK7CdBankPreset, kNodeSystemBankPreset, kNodeLibraryPreset})
    AddDropHandler(CorvelNodeFormatOfKind(kind),
                   {[this](const QByteArray& d, const QPoint& p) { return OnPresetDragOver(d, p); },
                    [this](const QByteArray& d, const QPoint& p, int) { return OnBankPresetDrop(d, p); }});
}

// --- notifications ------------------------------------------------------------------------------

bool CCorvelMultisetupView::IsStripPresetButton(const ValuedControl* c) const {
  return std::any_of(c_.rows.begin(), c_.rows.end(), [c](const StripRow& r) { return r.presetButton == c; });
}

bool CCorvelMultisetupView::IsOutputButton(const ValuedControl* control) const {
  if (!control) return false;
  if (control == c_.outputButton) return true;
  for (const StripRow& row : c_.rows)
    if (control == row.outputButton) return true;
  for (CCorvelDropdownMenuButton* b : c_.auxOutputButton)
    if (control == b) return true;
  return false;
}

void CCorvelMultisetupView::AfterControlNotify(ValuedControl* control, int code, int) {
  if (IsStripPresetButton(control)) {
    ApplyParameterBlock(Bindings(), false);
    RefreshObjectState();
    return;
  }
  if (control == c_.filterButton) {
    UpdateFilterGraphic();
    return;
  }
  // Handled before the effect types, since an output choice changes what the aux effects can do
  // and their states are worked out again.
  if (code == kNotifyChoiceChanged && IsOutputButton(control)) {
    // The first output chosen after the driver failed to open tells why
    // nothing will sound there, once.
    CCorvelASIO* asio = Processor() ? Processor()->Asio() : nullptr;
    if (asio && asio->openFailed) {
      // The mark is lowered before the message is posted, so further output choices stay silent.
      // The message is posted, not shown here, so the notification can finish first.
      asio->openFailed = false;
      CorvelPostMessage(this, UWM_SHOW_MESSAGE, kMsgAudioNotInitialized, kIconExclamation);
    }
    UpdateAuxEffectStates();
    return;
  }
  if (code == kNotifyChoiceChanged)
    for (int k = 0; k < kEffects; ++k)
      if (control == c_.effects[static_cast<size_t>(k)].type) {
        RefreshEffectRow(k);
        return;
      }
  // Continuous controls save at the end of the gesture and not at each step, so one drag writes
  // the settings once. The limiter is a switch and saves on its click.
  const bool settings = (code == kNotifyGestureEnd && (control == c_.transpose || control == c_.tune ||
                                                       control == c_.limitRelease || control == c_.masterVolume)) ||
                        (code == kNotifyClicked && control == c_.limiter);
  if (settings) {
    if (Document()) Document()->SaveSettings();
  }
}

bool CCorvelMultisetupView::HandleCommand(int id, int code) {
  // Row controls have consecutive ids, so the distance from the first id is the row:
  // kIdRowPresetDisplay + 5 is row 5.
  if (id >= kIdRowPresetDisplay && id < kIdRowPresetDisplay + kRows && code == kNotifyDoubleClicked) {
    NavigateToPreset(id - kIdRowPresetDisplay);
    return true;
  }
  if (id >= kIdRowChannelNumber && id < kIdRowChannelNumber + kRows && code == kNotifyClicked) {
    const int channel = firstStripChannel_ + id - kIdRowChannelNumber;
    if (channel != singleChannel_) SelectChannel(channel);
    return true;
  }
  switch (id) {
    case kIdChannelTabs:
      if (code == kNotifyClicked) ChooseChannelTab(c_.channelTabs->Selected());
      return code == kNotifyClicked;
    case kIdEffectTabs:
      if (code == kNotifyClicked) ChooseEffectTab(c_.effectTabs->Selected());
      return code == kNotifyClicked;
    case kIdPreviousPreset:
    case kIdNextPreset:
      if (code == kNotifyClicked) StepPreset(id == kIdNextPreset);
      return code == kNotifyClicked;
    case kIdPreviousChannel:
    case kIdNextChannel:
      if (code == kNotifyClicked) StepChannel(id == kIdNextChannel);
      return code == kNotifyClicked;
    case kIdCategoryButton:
      if (code == kNotifyClicked) OnCategoryButton();
      return code == kNotifyClicked;
    case kIdSinglePresetDisplay:
      if (code == kNotifyDoubleClicked) NavigateToPreset(-1);
      return code == kNotifyDoubleClicked;
    case kIdCategoryIndicator:
      if (code == kNotifyClicked) ToggleCategoryStepping();
      return code == kNotifyClicked;
    case kIdPresetEdit:
    case kIdChannelEdit: {
      // Both fields share their handling: the end of the edit takes the typed number, kNotifyKeyUp
      // steps upwards and kNotifyKeyDown steps downwards.
      const bool preset = id == kIdPresetEdit;
      if (code == kNotifyGestureEnd) preset ? OnPresetEditDone() : OnChannelEditDone();
      else if (code == kNotifyKeyUp || code == kNotifyKeyDown) preset ? StepPreset(code == kNotifyKeyUp) : StepChannel(code == kNotifyKeyUp);
      else return false;
      return true;
    }
    default:
      return false;
  }
}

bool CCorvelMultisetupView::event(QEvent* e) {
  if (e->type() == LightFramesEvent()) {
    ShowLightFrames();
    return true;
  }
  if (CorvelDispatchMultisetupMessage(this, e)) return true;
  if (e->type() == WM_COMMAND) {
    auto* m = static_cast<CorvelMessageEvent*>(e);
    // A command that isn't handled here goes on to the base class, and its result is left alone.
    if (HandleCommand(CommandControlId(m->wParam), CommandCode(m->wParam))) {
      m->result = 1;
      return true;
    }
  }
  if (e->type() == UWM_FRAME_SIZE_CHANGED) {
    auto* m = static_cast<CorvelMessageEvent*>(e);
    OnFrameSizeChanged(m->wParam != 0);
    return true;
  }
  return CCorvelEditorView::event(e);
}

void CCorvelMultisetupView::mousePressEvent(QMouseEvent* e) {
  // The row's channel is chosen before the base class handles the press, so whatever follows from
  // the click applies to the new channel.
  OnRowClick(e->position().toPoint());
  CCorvelEditorView::mousePressEvent(e);
}

bool CCorvelMultisetupView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    auto* m = static_cast<QMouseEvent*>(e);
    // A press on a direct child counts as a click in its row. The position is relative to the
    // child and has to be mapped first. The event is not consumed, so the control still reacts to
    // it.
    if (w && w->parentWidget() == this && m->button() == Qt::LeftButton) OnRowClick(w->mapTo(this, m->position().toPoint()));
  }
  return CCorvelEditorView::eventFilter(watched, e);
}

void CCorvelMultisetupView::contextMenuEvent(QContextMenuEvent* e) {
  // The template menu belongs to the aux effects' section.
  if (effectTab_ > 0) CCorvelEditorView::contextMenuEvent(e);
}

void CCorvelMultisetupView::timerEvent(QTimerEvent* e) {
  if (e->timerId() == previewTimer_) {
    OnPreviewTimer();
    return;
  }
  if (e->timerId() == reportsTimer_) {
    if (TakeEngineReports()) {
      // A report restarts the quiet count, so the timer sleeps just after kReportsQuietTicks empty
      // ticks in a row, and then only if Sleep agrees; if it refuses, the next tick tries again.
      reportsQuiet_ = 0;
    } else if (++reportsQuiet_ >= kReportsQuietTicks && reportsNotifier_ && reports_.Sleep()) {
      // Nothing reported for a while: no look until the next report wakes it.
      killTimer(reportsTimer_);
      reportsTimer_ = 0;
      // A wake arriving between Sleep and this line isn't lost: the notifier's slot runs in this
      // same thread, after the handler has returned, and then finds the flag set.
      reportsAsleep_ = true;
    }
    return;
  }
  CCorvelEditorView::timerEvent(e);
}

void CCorvelMultisetupView::OnHint11() {
  // Brings the view back after Shutdown: observers, lights thread, meters and listener start again
  // before the outputs and values are read.
  shutDown_ = false;
  AttachObservers();
  // A joinable thread is still running, and assigning a new one over it would end the program.
  if (!lightsThread_.joinable()) StartLights();
  StartMeters();
  RegisterListener(true);
  BuildOutputItems();
  RereadValues();
  RefreshLayout();
  for (StripRow& row : c_.rows)
    if (row.outputButton) row.outputButton->RefreshDisplay();
  for (CCorvelDropdownMenuButton* b : c_.auxOutputButton)
    if (b) b->RefreshDisplay();
}

// --- activity ------------------------------------------------------------------------------------

void CCorvelMultisetupView::RegisterListener(bool on) {
  CCorvelEngine* engine = Engine();
  if (!engine) {
    listening_ = false;
    return;
  }
  if (on) engine->SetListener(this);
  else if (listening_) engine->SetListener(nullptr);
  listening_ = on;
}

void CCorvelMultisetupView::AttachObservers() {
  CorvelNexus* hub = Processor();
  if (!hub) return;
  for (int i = 0; i < 4; ++i)
    if (CorvelMidiSink* sink = hub->Sink(i)) sink->Attach(&activityObservers_[static_cast<size_t>(i)]);
  // Raised after the sinks are attached; while it is down, LightsTick returns without taking any
  // flags.
  lightsObserving_.store(true);
  tapHub_.store(hub);
  hub->Detach(this);  // once, however often it is attached
  hub->Attach(this);
}

void CCorvelMultisetupView::DetachObservers() {
  // Lowered first, so that the lights thread stops taking flags while the observers are being
  // removed.
  lightsObserving_.store(false);
  // The meter refresher may sleep armed on this hub's execution: after this,
  // it arms nothing more, and what it armed is let go.
  if (CorvelNexus* tapped = tapHub_.exchange(nullptr)) {
    tapped->Detach(this);
    if (const CorvelNexus::ExecutionLease x = tapped->LeaseExecution()) x->WakeMetersOnSound(nullptr);
  }
  CorvelNexus* hub = Processor();
  if (!hub) return;
  for (int i = 0; i < 4; ++i)
    if (CorvelMidiSink* sink = hub->Sink(i)) sink->Detach(&activityObservers_[static_cast<size_t>(i)]);
}

void CCorvelMultisetupView::StartMeters() {
  // The clients are added once, however often the view is started again; later calls just start
  // the refresher.
  if (!metersAdded_ && c_.meterLeft) {
    meterRefresher_->AddClient(feeder_.get());
    meterRefresher_->AddClient(c_.meterLeft);
    meterRefresher_->AddClient(c_.meterRight);
    meterRefresher_->AddClient(c_.limitMeter);
    // Asleep while every meter is at rest and the outputs are silent; the
    // first block that sounds wakes it.
    meterRefresher_->SetSleep([this](const OsWake* wake) { return ArmMeterWake(wake); },
                              [this] { ArmMeterWake(nullptr); });
    metersAdded_ = true;
  }
  if (metersAdded_) meterRefresher_->Start(true);
}

void CCorvelMultisetupView::StartLights() {
  {
    std::lock_guard<std::mutex> lock(lightsLock_);
    // The stop flag is left raised by an earlier Shutdown, and a new thread would end at once if
    // it weren't lowered.
    lightsStop_ = false;
  }
  // A signal left over from an earlier Shutdown is dropped before the observers and the new thread
  // use it.
  lightsActivity_.Reset();
  for (CorvelMidiActivityObserver& o : activityObservers_) o.SetWake(&lightsActivity_);
  lightsThread_ = std::thread([this] { LightsThread(); });
}

void CCorvelMultisetupView::LightsThread() {
  SetThreadName("Update MIDI Lights");
  std::unique_lock<std::mutex> lock(lightsLock_);
  for (;;) {
    const bool lit = std::any_of(lightCounters_.begin(), lightCounters_.end(), [](int c) { return c != 0; });
    // The stop flag is the wait's condition, so a true result means the view is stopping, while a
    // timeout is the next tick.
    if (lit) {
      // The afterglow runs at the tick's pace.
      if (lightsWake_.wait_for(lock, std::chrono::milliseconds(kLightTickMs), [this] { return lightsStop_; })) return;
    } else {
      // All dark: nothing changes until a message comes.
      lock.unlock();
      // The lock has to be free during this wait: Shutdown takes it to raise the stop flag and
      // would otherwise block. The flag is checked again afterwards, because the signal may come
      // from Shutdown and not from a message.
      lightsActivity_.Wait();
      lock.lock();
      if (lightsStop_) return;
    }
    lock.unlock();
    LightsTick();
    lock.lock();
  }
}

void CCorvelMultisetupView::LightsTick() {
  lightsTicks_.fetch_add(1, std::memory_order_relaxed);
  if (!lightsObserving_.load()) return;
  // The counters are this thread's; the GUI only asks for them to be cleared.
  if (lightsClear_.exchange(false)) lightCounters_.fill(0);
  // Every port's flags are taken, so that each one wakes the thread again at
  // its next message; the rows show the port of the page.
  const size_t shown = static_cast<size_t>(std::clamp(lightsPort_.load(), 0, 3));
  uint16_t seen = 0;
  for (size_t i = 0; i < activityObservers_.size(); ++i) {
    const uint16_t flags = activityObservers_[i].Take();
    if (i == shown) seen = flags;
  }
  bool changed = false;
  for (int r = 0; r < kRows; ++r) {
    int& counter = lightCounters_[static_cast<size_t>(r)];
    // A message sets the full afterglow, and without one the counter falls by one a tick. From 3
    // it runs 3, 2, 1, 0, so the light is on for three ticks and dark at the fourth.
    counter = (seen >> r) & 1u ? kLightAfterglow : counter >= 2 ? counter - 1 : 0;
    const int frame = counter != 0 ? 1 : 0;
    // The frames are atomic because ShowLightFrames reads them in the GUI thread. The old value
    // tells whether the light changes; a falling counter that is still above 0 causes no repaint.
    if (lightFrames_[static_cast<size_t>(r)].exchange(frame) != frame) changed = true;
  }
  if (!changed) return;
  // The lights are windows of the GUI thread: they take their frames there
  // (event), and a stopping view never waits for a repaint. A plain event
  // Qt makes and hands over, not a functor written here and read there
  // through Qt's own lock, which the thread sanitizer cannot see.
  QCoreApplication::postEvent(this, new QEvent(LightFramesEvent()));
}

QEvent::Type CCorvelMultisetupView::LightFramesEvent() {
  // Registered once, at the first call. Both the lights thread and the GUI thread call this, and
  // the language makes the first setup of a local static safe between threads.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void CCorvelMultisetupView::ShowLightFrames() {
  if (!lightsThread_.joinable()) return;  // stopped since: the lights may be gone
  for (int r = 0; r < kRows; ++r) {
    CCorvelMultiMidiLed* light = c_.rows[static_cast<size_t>(r)].light;
    const int frame = lightFrames_[static_cast<size_t>(r)].load();
    // Each light takes its newest frame, so with several events queued the later ones find the
    // state already right and do nothing.
    if (light && light->State() != frame) light->SetState(frame);
  }
}

void CCorvelMultisetupView::Shutdown() {
  // The sources are cut off first, then the thread is joined and the meters are stopped, so
  // nothing new comes in while the rest winds down.
  RegisterListener(false);
  DetachObservers();
  if (lightsThread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(lightsLock_);
      lightsStop_ = true;
    }
    // The thread may be in either of its two waits: the condition variable ends the timed one
    // during an afterglow, and the activity signal ends the one while all is dark. Without both,
    // the join could hang.
    lightsWake_.notify_all();
    lightsActivity_.Set();
    lightsThread_.join();
  }
  meterRefresher_->Stop();
  shutDown_ = true;
}
