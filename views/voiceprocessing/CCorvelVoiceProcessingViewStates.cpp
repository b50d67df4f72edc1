// The voice processing view's handlers and the updaters that keep its pages
// and the modes of its controls in step with the values shown.
#include <algorithm>

#include "app/CorvelChildControl.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelSample.h"
#include "views/voiceprocessing/CCorvelVoiceProcessingView.h"
#include "views/voiceprocessing/VoiceProcessingParams.h"

namespace {
// isVisibleTo asks whether a widget would show if its parent did, so the comparison also holds
// while the view itself is hidden. Widgets already in the wanted state are left alone, and null
// entries are skipped.
void Show(std::initializer_list<QWidget*> widgets, bool shown) {
  for (QWidget* w : widgets)
    if (w && w->isVisibleTo(w->parentWidget()) != shown) w->setVisible(shown);
}
void Enable(std::initializer_list<QWidget*> widgets, bool enabled) {
  for (QWidget* w : widgets)
    if (w) w->setEnabled(enabled);
}
// A label's caption bitmap switched, its size following the new frame.
void SwitchBitmap(CDibIndicator* label, int bitmapId) {
  if (!label || label->BitmapId() == bitmapId) return;
  label->SetBitmap(bitmapId, 0);
  label->ApplyRegion();
  label->update();
}
// QRect built from two points includes both corners, so this is 235 by 291 pixels. It is in
// unscrolled view coordinates, as RepaintArea expects.
constexpr QRect kCordsArea(QPoint(451, 201), QPoint(685, 491));
}  // namespace

// --- binding to a node -----------------------------------------------------------------------

VoiceProcessingPageState CCorvelVoiceProcessingView::ReadPageState() const {
  // The bridge's record has general field names; here mode is the designer stage, pages the steps,
  // closed the snap flags, open the show-all flags and scroll the grid modes. ReleaseNodeView
  // writes the same mapping, so the two must change together. Values 0 and 1 are not touched,
  // since they belong to another view.
  VoiceProcessingPageState s;
  if (!presetBridge_) return s;
  const CMemoryPresetUiBridge::GlobalsViewState& r = presetBridge_->viewState;
  // The clamps keep the pages and the stage within what the controls offer: a stored cord page of
  // 7 becomes 3, and a stage of 0 becomes 1.
  s.cordPage = std::clamp(r.values[2], 0, 3);
  s.modulatorPage = std::clamp(r.values[3], 0, 6);
  s.designerStage = std::clamp(r.mode, 1, 6);
  for (size_t g = 0; g < 3; ++g) {
    s.step[g] = std::clamp(r.pages[g], 1, 64);
    s.snap[g] = r.closed[g];
    s.showAll[g] = r.open[g];
    s.gridMode[g] = r.scroll[g];
  }
  return s;
}

// Another kind of bridge leaves the members as they are. The voice zones bridge comes from the
// processing bridge's own link if it has one, and from a search otherwise.
void CCorvelVoiceProcessingView::TakeBridge(CCorvelUiBridge* ui) {
  auto* vp = dynamic_cast<CMemoryVoiceProcessingUiBridge*>(ui);
  if (!vp) return;
  vpBridge_ = vp;
  presetBridge_ = dynamic_cast<CMemoryPresetUiBridge*>(vp->Owner());
  voiceZones_ = vp->VoiceZones() ? vp->VoiceZones() : CMemoryVoiceProcessingUiBridge::FindVoiceZonesBridge(vp);
  presetNode_ = voiceZones_ ? voiceZones_->PresetNode() : nullptr;
  // An empty selection would leave no first voice to show, so all voices are selected; -1 stands
  // for every group.
  if (voiceZones_ && voiceZones_->SelectedVoices().empty()) voiceZones_->SelectAllVoices(-1);
}

// Does nothing until the controls exist. The tab strips are set only when their page differs,
// while the stage, steps and display settings are set each time.
void CCorvelVoiceProcessingView::ApplyPageSettings(const VoiceProcessingPageState& s, bool pages) {
  if (!c_.stage) return;
  if (pages) {
    if (c_.cordTabs->Selected() != s.cordPage) c_.cordTabs->SetSelected(s.cordPage);
    if (c_.modTabs->Selected() != s.modulatorPage) c_.modTabs->SetSelected(s.modulatorPage);
  }
  SetControlSilently(c_.stage, ControlValue::Int(s.designerStage));
  for (size_t g = 0; g < 3; ++g) {
    FunctionGenerator& fg = c_.fg[g];
    SetControlSilently(fg.step, ControlValue::Int(s.step[g]));
    fg.display->SnapToGridOn = s.snap[g];
    SetControlSilently(fg.grid, ControlValue::Int(s.snap[g] ? 1 : 0));
    SetControlSilently(fg.showAll, ControlValue::Int(s.showAll[g] ? 1 : 0));
    // ShowAll has to be set before RecalcLayout, which lays the display out by it.
    fg.display->ShowAll = s.showAll[g];
    fg.display->RecalcLayout();
    fg.display->update();
    fg.display->SetGridMode(s.gridMode[g]);
    SetControlSilently(fg.gridMenu, ControlValue::Int(s.gridMode[g]));
  }
}

// Runs in a fixed order: take the bridge, read its stored pages, apply them, bind and read the
// values, then apply the pages again. An unknown object resets pageState_ to its defaults and
// leaves the two tab strips where they are.
void CCorvelVoiceProcessingView::BindTo(CCorvelUiBridge* ui) {
  const bool known = dynamic_cast<CMemoryVoiceProcessingUiBridge*>(ui) != nullptr;
  if (known) {
    TakeBridge(ui);
    pageState_ = ReadPageState();
    // The stage and steps decide what the filter knobs and step controls
    // are bound to: they are set before the binding reads them.
    ApplyPageSettings(pageState_, true);
  } else {
    pageState_ = VoiceProcessingPageState();
  }
  // A bridge that is already bound is not selected again, but its page settings and control states
  // are still brought up to date below.
  if (known && ui != BoundUi()) {
    OnNodeSelected(ui);
    if (Processor()) {
      play_.hub = Processor();
      play_.SetChannelNumber(Processor()->CurrentMidiChannel());
    }
  }
  // Again after the reading: the displays' layouts follow their lengths.
  ApplyPageSettings(pageState_, known);
  if (known && c_.stage) UpdateControlStates();
}

void CCorvelVoiceProcessingView::BindNodeView(CorvelFrameNodeUi* ui) { BindTo(dynamic_cast<CCorvelUiBridge*>(ui)); }

// The object arrives as an integer handle and is looked up in the handle table; if the lookup or
// the cast gives null, BindTo takes its unknown-object path.
void CCorvelVoiceProcessingView::OnBindNodeView(quintptr uiObject) {
  BindTo(dynamic_cast<CCorvelUiBridge*>(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(uiObject)));
}

// Stores the pages in the form ReadPageState reads back. They are taken from the live controls and
// not from pageState_, which holds only what was last applied. Nothing is stored when looking up
// the preset's node no longer returns this same bridge.
void CCorvelVoiceProcessingView::ReleaseNodeView() {
  if (presetBridge_ && c_.stage && presetBridge_->FindBridge(presetBridge_->Node()) == presetBridge_) {
    CMemoryPresetUiBridge::GlobalsViewState& r = presetBridge_->viewState;
    r.values[2] = CordPage();
    r.values[3] = ModulatorPage();
    r.mode = c_.stage->Value(0).AsInt();
    for (size_t g = 0; g < 3; ++g) {
      const FunctionGenerator& fg = c_.fg[g];
      r.pages[g] = fg.step->Value(0).AsInt();
      r.closed[g] = fg.display->SnapToGridOn;
      r.open[g] = fg.display->ShowAll;
      r.scroll[g] = fg.display->GridMode();
    }
  }
  CCorvelEditorView::ReleaseNodeView();
}

// --- refreshing ---------------------------------------------------------------------------------

void CCorvelVoiceProcessingView::GroupRefresh(const std::function<void(ControlBindings&)>& binder) {
  // The binder runs twice. The first run fills a scratch table, which gives the list of ids to
  // read and limits the broadcast to the controls of this group; the second run puts the same
  // bindings into the view's own table.
  ControlBindings scratch;
  binder(scratch);
  const std::vector<uint64_t> ids = scratch.ListIds();
  std::vector<ControlValue> values(ids.size());
  const size_t n = ids.size();
  // ReadValues is given ids of one object at a time, so the list is cut into runs of equal object.
  // Ids belonging to objects A, A, B give two reads, of two values and of one. An object that
  // comes back later in the list starts a new run.
  for (size_t i = 0; i < n;) {
    size_t end = i;
    while (end < n && EditorParamObject(ids[end]) == EditorParamObject(ids[i])) ++end;
    // A run that can't be read leaves its controls showing what they had, and the next runs still
    // go ahead.
    if (ReadValues(ids.data() + i, values.data() + i, static_cast<int>(end - i)))
      scratch.Broadcast(ids.data() + i, values.data() + i, static_cast<int>(end - i), nullptr);
    i = end;
  }
  binder(Bindings());
}

// Only the value at index 0 is re-read, so a control with several values, such as an envelope
// graph, needs RefreshControl instead. The broadcast goes through the view's table and so reaches
// the edit box bound to the same parameter as well as the knob.
void CCorvelVoiceProcessingView::RefreshValue(ValuedControl* control) {
  if (!control || control->Count() < 1 || control->Id(0) == kUnboundId) return;
  const uint64_t id = control->Id(0);
  ControlValue value;
  if (ReadValues(&id, &value, 1)) Bindings().Broadcast(&id, &value, 1, nullptr);
}

// Takes unscrolled view coordinates. Callers that start from a child's geometry, which is already
// scrolled, add ScrollPosition first so that the subtraction here cancels out.
void CCorvelVoiceProcessingView::RepaintArea(const QRect& viewRect) {
  const QRect area = viewRect.translated(-ScrollPosition());
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QRect r = w->geometry().intersected(area);
    // The overlap is moved into the child's own coordinates: an area starting at y 151 over a
    // child placed at y 140 repaints that child from its row 11.
    if (!r.isEmpty()) w->update(r.translated(-w->pos()));
  }
  update(area);
}

// The stage spinner serves as the sign that the controls have been made. The pages come before the
// modes, and each updater reads the controls afresh, so calling this again with nothing changed
// gives the same state.
void CCorvelVoiceProcessingView::UpdateControlStates() {
  if (!c_.stage) return;
  UpdateVoiceSelection();
  ShowFilterPage();
  ShowModulatorPage();
  ShowCordPage();
  UpdateKeyDelayTempoMode();
  UpdateLfoTempoModes();
  UpdateEnvelopeModes();
  UpdateFunctionGeneratorTempoModes();
  UpdateLoopMode();
}

// --- pages -------------------------------------------------------------------------------------

void CCorvelVoiceProcessingView::ShowModulatorPage() {
  // Pages 0 to 2 are the envelopes, page 3 holds both LFOs and the lags, and pages 4 to 6 are the
  // function generators. The background has one frame for each of these three kinds, so page 5
  // gives frame 2. A page out of range hides all the groups.
  if (!c_.modTabs) return;
  const int page = ModulatorPage();
  const bool inRange = page >= 0 && page <= 6;
  const int frame = !inRange ? 0 : page <= 2 ? 0 : page == 3 ? 1 : 2;
  if (c_.modPages->State() != frame) c_.modPages->SetState(frame);
  // Painting is held back while the many widgets are switched, so that no half-changed page is
  // drawn; it must be turned on again before the repaint below.
  setUpdatesEnabled(false);
  const bool lfos = page == 3;
  // The loop has no index, so the address of the element tells which of the two pictures in
  // graphics_ belongs to it.
  for (const Lfo& l : c_.lfo)
    Show({l.label, l.rate, l.rateEdit, l.delay, l.delayEdit, l.vary, l.varyEdit, l.shape, l.shapeDisplay,
          graphics_[&l == &c_.lfo[0] ? kGraphicLfo1 : kGraphicLfo2], l.keySync, l.tempoSync},
         lfos);
  Show({c_.lagLabel, c_.lag[0], c_.lagEdit[0], c_.lag[1], c_.lagEdit[1]}, lfos);
  Show({c_.envelopeLabel}, inRange && page <= 2);
  for (int e = 0; e < 3; ++e) {
    const Envelope& env = c_.envelope[static_cast<size_t>(e)];
    const bool shown = page == e;
    Show({env.graph, env.bpm, env.repeat, env.repeatDisplay}, shown);
    for (size_t s = 0; s < 6; ++s) Show({env.time[s], env.timeEdit[s], env.level[s], env.levelEdit[s]}, shown);
  }
  Show({c_.fgLabel}, page >= 4 && page <= 6);
  for (int g = 0; g < 3; ++g) {
    const FunctionGenerator& fg = c_.fg[static_cast<size_t>(g)];
    Show({fg.display, fg.rate, fg.rateEdit, fg.tempo, fg.syncDisplay, fg.sync, fg.smooth, fg.directionDisplay,
          fg.direction, fg.lengthEdit, fg.length, fg.stepEdit, fg.step, fg.valueEdit, fg.value, fg.flag, fg.showAll,
          fg.grid, fg.gridDisplay, fg.gridMenu},
         page == 4 + g);
  }
  setUpdatesEnabled(true);
  RepaintArea(c_.modPages->geometry().translated(ScrollPosition()));
}

void CCorvelVoiceProcessingView::ShowCordPage() {
  if (!c_.cordTabs) return;
  const int page = CordPage();
  if (c_.cordNumbers->State() != page) c_.cordNumbers->SetState(page);
  setUpdatesEnabled(false);
  // The 36 cords fill four pages of nine: cord 17 gives 17 / 9 = 1 and shows on page 1, cord 18 on
  // page 2.
  for (int k = 0; k < kCordCount; ++k) {
    const Cord& cord = c_.cord[static_cast<size_t>(k)];
    Show({cord.source, cord.sourceDisplay, cord.destination, cord.destinationDisplay, cord.amount, cord.amountEdit},
         k / 9 == page);
  }
  setUpdatesEnabled(true);
  RepaintArea(kCordsArea);
}

// Derives the page from the type and shape the controls now show, so those must be refreshed
// before this is called. The wheels and knobs then get the type, since their scale and text depend
// on it.
void CCorvelVoiceProcessingView::ShowFilterPage() {
  if (!c_.filterType) return;
  const int type = ReadControlInt(c_.filterType);
  int category = FilterCategory(type);
  // Only category 10 depends on the designer shape as well; the refined result decides which of
  // the designer layouts is shown.
  if (category == 10) category = RefineDesignerCategory(category, ReadControlInt(c_.shape));
  filterCategory_ = category;
  // A type without a category shows the empty frame, as "No Filter" does.
  const int frame = std::max(category, 0);
  if (c_.filterPage->State() != frame) c_.filterPage->SetState(frame);
  // Category 6 shows the wheels and all three knobs of both rows. Category 11 shows the wheels,
  // knobs 2 and 3 and the stage and shape controls, while category 10 leaves those knobs out.
  // Category 9 has the wheels alone, and 0 or -1 shows none of these.
  const bool wheels = category >= 1 && category <= 12;
  const bool morph = category >= 5 && category <= 8;
  const bool designer = category >= 10 && category <= 12;
  const bool outer = morph || category == 11 || category == 12;
  Show({c_.frequency, c_.frequencyEdit, c_.gain, c_.gainEdit}, wheels);
  for (size_t row = 0; row < 2; ++row) {
    Show({c_.parm[row][0], c_.parmEdit[row][0]}, morph);
    Show({c_.parm[row][1], c_.parmEdit[row][1], c_.parm[row][2], c_.parmEdit[row][2]}, outer);
  }
  Show({c_.stage, c_.stageEdit, c_.shape, c_.shapeDisplay}, designer);
  RepaintArea(c_.filterPage->geometry().translated(ScrollPosition()));
  for (CCorvelFilterFloatWheel* w : {static_cast<CCorvelFilterFloatWheel*>(c_.frequency),
                                     static_cast<CCorvelFilterFloatWheel*>(c_.gain)}) {
    w->FilterType = type;
    w->ApplyFilterType();
    w->Redraw();
  }
  for (size_t row = 0; row < 2; ++row)
    for (CCorvelFilterIntKnob* k : c_.parm[row]) {
      k->FilterType = type;
      k->ApplyFilterType();
      k->Redraw();
    }
  // The third knob of each row reads Q in percent in the LP/HP designer, decibels elsewhere.
  const bool percent = category == 12;
  for (size_t row = 0; row < 2; ++row) {
    auto* third = static_cast<CCorvelFilterParm3Knob*>(c_.parm[row][2]);
    // The bitmap and region are set again only when the unit really changes.
    if (third->PercentMode == percent) continue;
    third->PercentMode = percent;
    third->SetBitmap(percent ? 4319 : 4320, 4321);
    third->ApplyRegion();
    third->Redraw();
  }
}

// --- modes ---------------------------------------------------------------------------------------

void CCorvelVoiceProcessingView::UpdateLfoTempoModes() {
  // The mode and range of each knob are set before its value is read again, so the value lands on
  // the right scale: 1 to 25 for the rate in tempo mode, 0.08 to 18.01 otherwise. Refreshing first
  // would place it on the old range.
  if (!c_.stage) return;
  for (const Lfo& l : c_.lfo) {
    const bool tempo = ReadControlInt(l.tempoSync) != 0;
    l.rate->TempoMode = tempo;
    l.rate->SetRange(ControlValue::Float(tempo ? 1.0f : 0.08f), ControlValue::Float(tempo ? 25.0f : 18.01f));
    l.rate->SetModelDefault(ControlValue::Float(tempo ? 1.0f : 4.08f));
    l.rate->Redraw();
    l.delay->TempoMode = tempo;
    l.delay->SetRange(ControlValue::Float(0.0f), ControlValue::Float(tempo ? 25.0f : 21.694f));
    l.delay->SetModelDefault(ControlValue::Float(0.0f));
    l.delay->Redraw();
    // Vary has no use in tempo mode; it is disabled but stays visible, as visibility belongs to
    // ShowModulatorPage.
    Enable({l.vary, l.varyEdit}, !tempo);
    RefreshValue(l.rate);
    RefreshValue(l.delay);
  }
}

void CCorvelVoiceProcessingView::RebuildEnvelopeRepeatMenus() {
  if (!c_.keyMode) return;
  // The release-trigger key modes leave the envelopes nothing to repeat.
  const bool releaseTrigger = ReadControlInt(c_.keyMode) > 8;
  for (size_t e = 0; e < 3; ++e) {
    // The first envelope gets the same kind of list whatever the key mode. With key mode 8 the
    // other two get the other kind, and with 9 all three are alike.
    repeatChoices_[e] = EnvelopeRepeatChoices(e == 0 || releaseTrigger);
    if (c_.envelope[e].repeat) c_.envelope[e].repeat->RefreshDisplay();
  }
}

// The repeat lists are rebuilt first, because refreshing the repeat button then looks its value up
// in the new list.
void CCorvelVoiceProcessingView::UpdateEnvelopeModes() {
  if (!c_.stage) return;
  RebuildEnvelopeRepeatMenus();
  for (const Envelope& env : c_.envelope) {
    RefreshValue(env.repeat);
    // Only the value 2 means tempo-based times; every other value keeps the ordinary time axis.
    const bool bpm = ReadControlInt(env.bpm) == 2;
    env.graph->SetBpmMode(bpm);
    // All six knobs change mode before the first one is refreshed, so no value is shown while the
    // set is in mixed modes.
    for (CCorvelEnvelopeTimeKnob* t : env.time) t->SetBpmMode(bpm);
    for (CCorvelEnvelopeTimeKnob* t : env.time) RefreshValue(t);
    // The graph's times are held on the axis of the mode: all of them again.
    RefreshControl(env.graph);
  }
  // The three label bitmaps have consecutive ids, so page 2 takes the first id plus 2. On other
  // pages the label is hidden and falls back to the first.
  const int page = ModulatorPage();
  SwitchBitmap(c_.envelopeLabel, page >= 0 && page <= 2 ? kSkinAmpEnvelopeLabel + page : kSkinAmpEnvelopeLabel);
}

// Works as UpdateLfoTempoModes does, for the rate alone. The label follows the page in the same
// way as the envelopes' label: page 5 takes the first id plus 1.
void CCorvelVoiceProcessingView::UpdateFunctionGeneratorTempoModes() {
  if (!c_.stage) return;
  for (const FunctionGenerator& fg : c_.fg) {
    const bool tempo = ReadControlInt(fg.tempo) != 0;
    fg.rate->TempoMode = tempo;
    fg.rate->SetRange(ControlValue::Float(tempo ? 1.0f : 0.08f), ControlValue::Float(tempo ? 25.0f : 18.01f));
    fg.rate->SetModelDefault(ControlValue::Float(tempo ? 1.0f : 4.08f));
    fg.rate->Redraw();
    RefreshValue(fg.rate);
  }
  const int page = ModulatorPage();
  SwitchBitmap(c_.fgLabel, page >= 4 && page <= 6 ? kSkinFunctionGenerator1Label + page - 4
                                                  : kSkinFunctionGenerator1Label);
}

// The same parameter is read in two ways: an index from 0 to 25 in tempo mode, and a number up to
// 10000 otherwise. The range therefore has to change before the value is shown again.
void CCorvelVoiceProcessingView::UpdateKeyDelayTempoMode() {
  if (!c_.keyDelay) return;
  const bool tempo = ReadControlInt(c_.keyDelayMode) != 0;
  c_.keyDelay->TempoMode = tempo;
  c_.keyDelay->SetRange(ControlValue::Int(0), ControlValue::Int(tempo ? 25 : 10000));
  c_.keyDelay->SetModelDefault(ControlValue::Int(0));
  c_.keyDelay->Redraw();
  RefreshValue(c_.keyDelay);
}

// The loop knob can step through loops only when exactly one voice is selected and that voice has
// exactly one zone with a usable sample. In other cases it falls back to no loops, a sensitivity
// of 1 and label frame 0.
void CCorvelVoiceProcessingView::UpdateLoopMode() {
  if (!c_.loop) return;
  int loops = 0, frame = 0;
  float step = 1.0f;
  if (voiceZones_ && voiceZones_->SelectedVoices().size() == 1 && Processor()) {
    CCorvelData* bank = Processor()->DataManager() ? Processor()->DataManager()->GetBank() : nullptr;
    CCorvelPreset* preset = bank && bank->presets && Preset() >= 0 && Preset() < bank->presets->GetCount()
                                ? bank->presets->GetPreset(Preset())
                                : nullptr;
    const int number = FirstSelectedVoice();
    CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
    CCorvelVoice* voice = voices && number < voices->GetCount() ? voices->GetVoice(number) : nullptr;
    // If the selected voice can't be found, the knob and label keep their present state and are
    // not reset.
    if (!voice) return;
    CCorvelSampleZone* zone = voice->GetZoneCount() == 1 ? voice->GetZone(0) : nullptr;
    const int sampleIndex = zone ? zone->sampleIndex : -1;
    CCorvelSample* sample = sampleIndex >= 0 && bank->samples && sampleIndex < bank->samples->GetCount()
                                ? bank->samples->GetSample(sampleIndex)
                                : nullptr;
    if (sample && sample->loopZones) {
      loops = sample->loopZones->GetCount();
      // The full travel of 100 is shared among the loops, and with more than one the step is made
      // one percent larger: four loops give 25 * 1.01 = 25.25, a single loop exactly 100. A sample
      // with an empty loop list keeps 1 but still gets label frame 1.
      step = loops > 0 ? 100.0f / static_cast<float>(loops) : 1.0f;
      if (loops > 1) step *= 1.01f;
      frame = 1;
    }
  }
  c_.loop->LoopCount = loops;
  c_.loop->SetSensitivity(step);
  c_.loop->Redraw();
  if (c_.loopLabel->State() != frame) c_.loopLabel->SetState(frame);
}

// Shows the selection as text, as the group in the menu and as marked keys. The menu is set
// silently, so that showing a group isn't taken for the user choosing one.
void CCorvelVoiceProcessingView::UpdateVoiceSelection() {
  if (!c_.selection || !voiceZones_) return;
  std::u16string text;
  // These starting values describe an empty range, so no key is marked unless FormatVoiceSelection
  // sets them.
  int lowest = 0, highest = -1;
  voiceZones_->FormatVoiceSelection(&text, &lowest, &highest);
  c_.selection->SetWindowText(QString::fromStdU16String(text));
  SetControlSilently(c_.groupMenu, ControlValue::Int(voiceZones_->SelectedGroup()));
  c_.keyboard->keyStates.fill(0);
  c_.keyboard->update();
  // The range is cut to the 128 MIDI keys, which are also the valid indexes here: 36 to 140 marks
  // keys 36 to 127.
  for (int k = std::max(lowest, 0); k <= std::min(highest, 127); ++k) {
    c_.keyboard->keyStates[static_cast<size_t>(k)] = 1;
    c_.keyboard->update(c_.keyboard->GetKeyRect(k));
  }
}

// --- handlers ------------------------------------------------------------------------------------

void CCorvelVoiceProcessingView::OnDesignerStageChanged() {
  GroupRefresh([this](ControlBindings& b) { BindFilterKnobs(b); });
  ShowFilterPage();
}

void CCorvelVoiceProcessingView::OnStepChanged(int id) {
  const int row = id - kStepSpinnerId;
  GroupRefresh([this, row](ControlBindings& b) { BindFunctionGeneratorStep(b, row); });
}

void CCorvelVoiceProcessingView::OnShowAllClicked(int id) {
  // The cast to an unsigned type turns an id below the first one into a huge number, so the single
  // test against 2 rejects ids on both sides. The two handlers below rely on the same thing.
  const size_t row = static_cast<size_t>(id - kShowAllId);
  if (row > 2) return;
  FunctionGenerator& fg = c_.fg[row];
  fg.display->ShowAll = ReadControlInt(fg.showAll) != 0;
  fg.display->RecalcLayout();
  fg.display->update();
}

void CCorvelVoiceProcessingView::OnGridSnapClicked(int id) {
  const size_t row = static_cast<size_t>(id - kGridSnapId);
  if (row > 2) return;
  c_.fg[row].display->SnapToGridOn = ReadControlInt(c_.fg[row].grid) != 0;
}

void CCorvelVoiceProcessingView::OnGridModeSelected(int id) {
  const size_t row = static_cast<size_t>(id - kGridMenuId);
  if (row > 2) return;
  c_.fg[row].display->SetGridMode(ReadControlInt(c_.fg[row].gridMenu));
}

void CCorvelVoiceProcessingView::OnCordTabChanged() {
  ShowCordPage();
  GroupRefresh([this](ControlBindings& b) { BindCords(b); });
}

// The pages are switched first, then the envelopes and generators are bound again and read. The
// mode updaters come last because they take the modes from the controls just refreshed.
void CCorvelVoiceProcessingView::OnModulatorTabChanged() {
  ShowModulatorPage();
  GroupRefresh([this](ControlBindings& b) {
    BindEnvelopes(b);
    BindFunctionGenerators(b);
    for (int g = 0; g < 3; ++g) BindFunctionGeneratorStep(b, g);
  });
  UpdateEnvelopeModes();
  UpdateLfoTempoModes();
  UpdateFunctionGeneratorTempoModes();
}

void CCorvelVoiceProcessingView::OnGroupSelected() {
  if (!voiceZones_ || !c_.groupMenu) return;
  const int group = ReadControlInt(c_.groupMenu);
  if (group == voiceZones_->SelectedGroup()) return;
  // The first voice must be noted before the selection changes. If it is still the same
  // afterwards, the values shown are still right and only the selection display is updated;
  // otherwise everything bound is read again.
  const int before = FirstSelectedVoice();
  voiceZones_->SelectAllVoices(group);
  if (FirstSelectedVoice() == before)
    UpdateVoiceSelection();
  else
    RereadForSelection(before);
}

void CCorvelVoiceProcessingView::OnSelectAll() {
  if (!presetNode_ || !voiceZones_) return;
  const int before = FirstSelectedVoice();
  voiceZones_->SelectAllVoices(-1);
  if (FirstSelectedVoice() == before)
    UpdateVoiceSelection();
  else
    RereadForSelection(before);
}

// Goes to the voice zones in the main frame by selecting that node's bridge; without a bridge or a
// frame nothing happens.
void CCorvelVoiceProcessingView::OnVoiceSelectionDoubleClicked() {
  if (!voiceZones_ || !vpBridge_) return;
  CCorvelUiBridge* ui = vpBridge_->FindBridge(voiceZones_->Node());
  if (!ui) return;
  if (CorvelBridgeFrame* frame = vpBridge_->GetMainFrame()) frame->SelectNode(ui);
}

bool CCorvelVoiceProcessingView::CanCopy() const { return CurrentSection() >= 0; }

bool CCorvelVoiceProcessingView::CanPasteSection() {
  // Paste needs a section whatever the clipboard holds.
  return CurrentSection() >= 0 && CanPaste();
}

bool CCorvelVoiceProcessingView::OnCommand(int id) {
  if (id == kCmdSelectAll) {
    OnSelectAll();
    return true;
  }
  return CCorvelEditorView::OnCommand(id);
}

// Only the enabled state of copy and paste is decided here; carrying them out is left to the base
// class, as OnCommand handles nothing but Select All.
bool CCorvelVoiceProcessingView::OnUpdateCommand(CorvelCommandUpdate* update) {
  if (!update) return false;
  switch (update->id) {
    case kCmdSelectAll:
      update->enabled = presetNode_ && voiceZones_;
      return true;
    case kCmdCopy:
      update->enabled = CanCopy();
      return true;
    case kCmdPaste:
      update->enabled = CanPasteSection();
      return true;
    default:
      return CCorvelEditorView::OnUpdateCommand(update);
  }
}

// Notifications from the child controls arrive as WM_COMMAND, with the control id and the code
// packed into wParam. Until the controls exist, they all go to the base class.
bool CCorvelVoiceProcessingView::event(QEvent* e) {
  if (e->type() == WM_COMMAND && c_.stage) {
    auto* m = static_cast<CorvelMessageEvent*>(e);
    const int id = CommandControlId(m->wParam), code = CommandCode(m->wParam);
    // Both the id and the code must match: a step spinner counts only for ids 106 to 108 with a
    // value change. The keyboard's begin, change and end codes become press, slide and release of
    // the played note.
    bool handled = true;
    if (code == kNotifyValueChanged && id == kDesignerStageId)
      OnDesignerStageChanged();
    else if (code == kNotifyValueChanged && id >= kStepSpinnerId && id < kStepSpinnerId + 3)
      OnStepChanged(id);
    else if (code == kNotifyClicked && id >= kShowAllId && id < kShowAllId + 3)
      OnShowAllClicked(id);
    else if (code == kNotifyClicked && id >= kGridSnapId && id < kGridSnapId + 3)
      OnGridSnapClicked(id);
    else if (code == kNotifyChoiceChanged && id >= kGridMenuId && id < kGridMenuId + 3)
      OnGridModeSelected(id);
    else if (code == kNotifyClicked && id == kCordTabsId)
      OnCordTabChanged();
    else if (code == kNotifyClicked && id == kModulatorTabsId)
      OnModulatorTabChanged();
    else if (code == kNotifyChoiceChanged && id == kVoiceGroupMenuId)
      OnGroupSelected();
    else if (code == kNotifyDoubleClicked && id == kSelectionId)
      OnVoiceSelectionDoubleClicked();
    else if (id == CBigKeyboard::kControlId && code == kNotifyGestureBegin)
      play_.Press();
    else if (id == CBigKeyboard::kControlId && code == kNotifyValueChanged)
      play_.Slide();
    else if (id == CBigKeyboard::kControlId && code == kNotifyGestureEnd)
      play_.Release();
    else
      handled = false;
    if (handled) {
      // A handled message is answered with 1 and never reaches the base class; all others are
      // passed on to it.
      m->result = 1;
      return true;
    }
  }
  return CCorvelEditorView::event(e);
}
