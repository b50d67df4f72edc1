// The voice zones view's own commands: opening the voice processing view,
// stepping and choosing the selection, voice groups, sorting, clearing the
// solos and mutes, and the waveform panel's zoom, units, markers and snap.
#include <QMouseEvent>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>

#include "app/CMainFrame.h"
#include "app/CorvelMessageBox.h"
#include "browser/CorvelMemoryNodes.h"
#include "commands/K7NoteMarkerVoiceCommands.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7SortCommands.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelSampleAgents.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace {
constexpr uint32_t kLabelNewGroup = 16412;
// Zoom is a signed power-of-two scale on which smaller means further in. It runs 4, 2, 1, -1, -2
// down to -16, so 1 and -1 are neighbouring steps and zero is not one of them.
constexpr int kZoomMin = -16, kZoomMax = 0x40000;
constexpr int kZoomInButtonId = 107, kZoomOutButtonId = 108;
// In a parameter id, kNone in the zone place addresses the voice itself rather than one of its
// zones.
constexpr uint16_t kNone = CCorvelVoiceZonesView::kNone;

constexpr uint64_t Pid(int number, uint32_t voice, uint32_t zone) { return VoiceZoneParamId(number, voice, zone); }

// Voices sort by sample name as criterion 7, zones as 6.
constexpr int kVoiceCriteria[8] = {0, 7, 1, 2, 3, 4, 5, 6};
// Both tables are indexed by the command id less the first id of its range, with no further check,
// so the number of entries has to match the range. For example, kCmdSortZonesFirst + 2 gives
// criterion 1.
constexpr int kZoneCriteria[7] = {0, 6, 1, 2, 3, 4, 5};
}  // namespace

// Takes ownership of the command in every case: it is deleted here when there is no processor.
// Callers can therefore pass a new command directly, but must not touch it after a false result.
bool CCorvelVoiceZonesView::Submit(Command* command) {
  if (!command || !Processor()) {
    delete command;
    return false;
  }
  return Processor()->Submit(command, true);
}

// Halves a positive zoom and doubles a negative one, hopping from 1 straight to -1, because 1 / 2
// would give 0 and the steps would stick there. At -16 the result -32 is clamped back to -16.
int CCorvelVoiceZonesView::ZoomStepIn(int zoom) {
  const int z = zoom == 1 ? -1 : zoom > 1 ? zoom / 2 : 2 * zoom;
  return std::clamp(z, kZoomMin, kZoomMax);
}

// The mirror of ZoomStepIn: -4 goes to -2, -1, 1 and then 2. At kZoomMax the doubled value is
// clamped back, so a step at either end changes nothing.
int CCorvelVoiceZonesView::ZoomStepOut(int zoom) {
  const int z = zoom == -1 ? 1 : zoom > 0 ? 2 * zoom : zoom / 2;
  return std::clamp(z, kZoomMin, kZoomMax);
}

// Has to run after every change of zoom, including those the waveform makes itself when it fits or
// shows a range, or a button stays enabled at the end of the scale.
void CCorvelVoiceZonesView::UpdateZoomButtons() {
  if (!d_.wave) return;
  d_.zoomIn->setEnabled(d_.wave->Zoom() > kZoomMin);
  d_.zoomOut->setEnabled(d_.wave->Zoom() < kZoomMax);
}

void CCorvelVoiceZonesView::SetZoom(int zoom) {
  if (!d_.wave) return;
  d_.wave->SetZoom(zoom, false);
  UpdateZoomButtons();
}

// Lists the solo and mute parameters of the whole preset, for clearing them and for finding out
// whether any is set. Each voice gives two ids, and a voice of several zones two more per zone:
// zone counts {1, 3} give 2 + 2 + 6 = 10 ids.
std::vector<uint64_t> CCorvelVoiceZonesView::CollectSoloMuteIds() const {
  std::vector<uint64_t> ids;
  const std::vector<int> counts = ZoneCounts();
  for (size_t v = 0; v < counts.size(); ++v) {
    ids.push_back(Pid(870, static_cast<uint32_t>(v), kNone));
    ids.push_back(Pid(869, static_cast<uint32_t>(v), kNone));
    // A voice of one zone is covered by its voice ids alone.
    if (counts[v] < 2) continue;
    for (int k = 0; k < counts[v]; ++k) {
      ids.push_back(Pid(872, static_cast<uint32_t>(v), static_cast<uint32_t>(k)));
      ids.push_back(Pid(871, static_cast<uint32_t>(v), static_cast<uint32_t>(k)));
    }
  }
  return ids;
}

// Returns -1 without a preset or a selection, 0 when the selected voices differ, and otherwise the
// group they have in common. Groups 3 and 3 give 3, while 3 and 5 give 0. Callers should treat
// only a positive result as a group.
int CCorvelVoiceZonesView::SharedGroup() const {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  CorvelMemoryPresetNode* node = ui ? ui->PresetNode() : nullptr;
  if (!node || ui->SelectedVoices().empty()) return -1;
  const int group = node->GetVoiceGroup(*ui->SelectedVoices().begin());
  for (uint16_t v : ui->SelectedVoices())
    if (node->GetVoiceGroup(v) != group) return 0;
  return group;
}

// Moves a zone selection within its voice, or a voice selection when no zone is selected. The step
// starts from the edge of the selection that faces the direction: with zones 1 to 3 selected, next
// goes to 4 and previous to 0. The result is a single item, and there is no wrapping at the ends.
void CCorvelVoiceZonesView::StepItem(bool next) {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || ui->SelectedVoices().empty()) return;
  const CorvelNumberSet& voices = ui->SelectedVoices();
  const CorvelNumberSet& zones = ui->SelectedZones();
  if (!zones.empty()) {
    const uint16_t voice = *voices.begin();
    // Without a preset node the count is 0, so the range test below refuses every step.
    const int count = ui->PresetNode() ? ui->PresetNode()->GetZoneCount(voice) : 0;
    const int z = next ? *zones.rbegin() + 1 : *zones.begin() - 1;
    // The test is made on the signed value, before the cast: -1 as a uint16_t would be 65535.
    if (z < 0 || z >= count) return;
    ui->SetSelectedZones(voice, {static_cast<uint16_t>(z)});
  } else {
    const int count = static_cast<int>(ZoneCounts().size());
    const int v = next ? *voices.rbegin() + 1 : *voices.begin() - 1;
    if (v < 0 || v >= count) return;
    ui->SetSelectedVoices({static_cast<uint16_t>(v)});
  }
  // Runs only once the bridge holds the new selection, since a refused step has already returned
  // above.
  OnSelectionChanged(true);
}

// Puts all selected voices into one free group. Each voice gets its own parameter command, and
// they are submitted together as one nested command. Nothing happens when no group is free.
void CCorvelVoiceZonesView::NewGroup() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  const int preset = Preset();
  if (!ui || preset < 0 || !Processor() || ui->SelectedVoices().empty()) return;
  const int group = ui->FindFreeGroup();
  if (group < 0) return;
  CommandList list;
  // Parameter 37 carries the group number. All the commands are given a pointer to this one
  // record, so it has to outlive the loop.
  const ParamRecord record{37, CorvelValue::Int(group)};
  for (uint16_t v : ui->SelectedVoices())
    list.push_back(std::make_unique<K7SetVoiceParametersCommand>(Processor(), static_cast<uint16_t>(preset), v, 1,
                                                                 nullptr, &record));
  // The controls are read again only after the change went through; a refused command leaves them
  // as they are.
  if (!Submit(new NestedCommand(kLabelNewGroup, list))) return;
  ApplyParameterBlock(Bindings(), false);
  AfterValuesRead();
  MarkMixedSelection();
  RefreshObjectState();
  UpdateControlStates();
}

// Reads the zone's sample number, parameter 38, and looks that number up in the memory's samples
// folder. Returns null when the value cannot be read, is negative, or has no node in the folder.
CorvelNode* CCorvelVoiceZonesView::FindZoneSampleNode(uint32_t voice, uint32_t zone) {
  const uint64_t id = Pid(38, voice, zone);
  ControlValue number;
  // The sign has to be tested before the number is narrowed below, or -1 would be looked up as
  // sample 65535.
  if (!ReadValues(&id, &number, 1) || !number.HasKind() || number.AsInt() < 0) return nullptr;
  CCorvelUiBridge* ui = BoundUi();
  CorvelInstrumentNode* instrument = ui ? ui->FindInstrumentNode() : nullptr;
  CorvelMemoryFolderNode* folder = instrument ? instrument->FindMemoryFolder(CorvelMakeTag("K6S1")) : nullptr;
  return folder ? folder->FindChildByNumber(static_cast<uint16_t>(number.AsInt())) : nullptr;
}

// Accepts null, so callers can pass on the result of a failed lookup. It also does nothing when
// the view's top window is not the main frame.
void CCorvelVoiceZonesView::ShowSampleNode(CorvelNode* node) {
  CCorvelUiBridge* ui = BoundUi();
  auto* frame = dynamic_cast<CMainFrame*>(window());
  if (CCorvelUiBridge* sample = node && ui ? ui->FindBridge(node) : nullptr; sample && frame)
    frame->SelectNode(sample, true, false);
}

// The result tells whether the id belongs to a sample display, not whether a sample was opened: a
// display without a sample still returns true. Row displays have consecutive ids, so
// kRowSampleDisplayId + 2 means the third entry of Rows().
bool CCorvelVoiceZonesView::OpenSampleOfDisplay(int id) {
  CorvelNode* node = nullptr;
  if (id == kDetailSampleDisplayId) {
    // The sample the detail area's button shows.
    const ControlValue v = d_.sample ? d_.sample->Value(0) : ControlValue();
    CCorvelUiBridge* ui = BoundUi();
    CorvelInstrumentNode* instrument = ui ? ui->FindInstrumentNode() : nullptr;
    CorvelMemoryFolderNode* folder = instrument ? instrument->FindMemoryFolder(CorvelMakeTag("K6S1")) : nullptr;
    if (folder && v.HasKind() && v.AsInt() >= 0) node = folder->FindChildByNumber(static_cast<uint16_t>(v.AsInt()));
  } else if (id >= kRowSampleDisplayId && id < kRowSampleDisplayId + kRows) {
    const VoiceZoneRow& row = Rows()[static_cast<size_t>(id - kRowSampleDisplayId)];
    // A row that shows no zone leaves the node null, and then nothing opens.
    if (row.zoneRow) node = FindZoneSampleNode(row.voice, row.zone);
  } else {
    return false;
  }
  ShowSampleNode(node);
  return true;
}

// The tip is empty for a row out of range, a row without a zone, or a zone whose sample has no
// node or bridge.
QString CCorvelVoiceZonesView::SampleTipOfRow(int r) {
  if (r < 0 || r >= kRows || !Rows()[static_cast<size_t>(r)].zoneRow) return {};
  CorvelNode* node = FindZoneSampleNode(Rows()[static_cast<size_t>(r)].voice, Rows()[static_cast<size_t>(r)].zone);
  CCorvelUiBridge* sample = node && BoundUi() ? BoundUi()->FindBridge(node) : nullptr;
  return sample ? QString::fromStdU16String(sample->GetDescription()).left(79) : QString();
}

// Gives a sample only when the selection points to one zone: a single voice with at most one zone
// selected, whose row shows a zone.
CorvelNode* CCorvelVoiceZonesView::SelectedZoneSampleNode() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || ui->SelectedVoices().size() != 1 || ui->SelectedZones().size() > 1) return nullptr;
  uint16_t voice, zone;
  ui->GetSelectedItem(&voice, &zone, 0);
  const int r = RowOf(voice, zone);
  if (r < 0 || !Rows()[static_cast<size_t>(r)].zoneRow) return nullptr;
  // The zone is taken from the row, not from the selection, so a selected voice whose row also
  // stands for its zone leads to that zone's sample.
  return FindZoneSampleNode(voice, Rows()[static_cast<size_t>(r)].zone);
}

// A command known here returns true even when its conditions fail and nothing happens, which keeps
// the base class from trying it too. The sort commands come first because they are handled as id
// ranges.
bool CCorvelVoiceZonesView::OnCommand(int id) {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || !tabs_) return CCorvelEditorView::OnCommand(id);
  const int preset = Preset();
  if (id >= kCmdSortVoicesFirst && id <= kCmdSortVoicesLast) {
    if (preset >= 0 && Processor())
      Submit(new K7SortVoicesCommand(Processor(), static_cast<uint16_t>(preset), kVoiceCriteria[id - kCmdSortVoicesFirst]));
    return true;
  }
  if (id >= kCmdSortZonesFirst && id <= kCmdSortZonesLast) {
    // Zones are sorted inside one voice, so no voice or several selected voices sort nothing.
    if (preset >= 0 && Processor() && ui->SelectedVoices().size() == 1)
      Submit(new K7SortZonesCommand(Processor(), static_cast<uint16_t>(preset), *ui->SelectedVoices().begin(),
                                    kZoneCriteria[id - kCmdSortZonesFirst]));
    return true;
  }
  switch (id) {
    case kCmdOpenVoices: {
      CMemoryVoiceProcessingUiBridge* processing = nullptr;
      if (CorvelNode* presetNode = ui->PresetNode())
        if (CorvelNode* node = presetNode->FindChildByKind(kNodePresetVoiceProcessing))
          processing = dynamic_cast<CMemoryVoiceProcessingUiBridge*>(ui->FindBridge(node));
      if (auto* frame = dynamic_cast<CMainFrame*>(window()); frame && processing && !ui->SelectedVoices().empty())
        frame->SelectNode(processing, true, false);
      return true;
    }
    case kCmdOpenSample: ShowSampleNode(SelectedZoneSampleNode()); return true;
    case kCmdSelectAll:
      // Here -1 sets no limit to a group; kCmdSelectGroup passes a group number instead.
      ui->SelectAllVoices(-1);
      OnSelectionChanged(true);
      return true;
    case kCmdPreviousItem:
    case kCmdNextItem:
      StepItem(id == kCmdNextItem);
      return true;
    case kCmdNewGroup:
      NewGroup();
      return true;
    case kCmdSelectGroup:
      // Only the first selected voice is asked. OnUpdateCommand enables the command just when all
      // selected voices share a group, so any of them would give the same answer. Group 0 selects
      // nothing.
      if (const int group = ui->PresetNode() && !ui->SelectedVoices().empty()
                                ? ui->PresetNode()->GetVoiceGroup(*ui->SelectedVoices().begin())
                                : -1;
          group > 0) {
        ui->SelectAllVoices(group);
        OnSelectionChanged(true);
      }
      return true;
    case kCmdClearSolosMutes: {
      const std::vector<uint64_t> ids = CollectSoloMuteIds();
      // The zeros run parallel to the ids, one for each, and everything is cleared in a single
      // change.
      const std::vector<ControlValue> zeros(ids.size(), ControlValue::Int(0));
      ChangeParameters(ids.data(), zeros.data(), static_cast<int>(ids.size()), kNotifyClicked, nullptr);
      return true;
    }
    case kCmdZoomIn:
      SetZoom(ZoomStepIn(d_.wave->Zoom()));
      return true;
    case kCmdZoomOut:
      SetZoom(ZoomStepOut(d_.wave->Zoom()));
      return true;
    case kCmdZoomSelection:
      // The waveform chooses the zoom for the range itself, bypassing SetZoom, so the buttons are
      // updated by hand.
      d_.wave->ShowRange(d_.wave->SelectionStart(), d_.wave->SelectionEnd());
      UpdateZoomButtons();
      return true;
    case kCmdZoomAll:
      d_.wave->ZoomToFit();
      UpdateZoomButtons();
      return true;
    case kCmdZoomSample: {
      // Zooms in on the edit cursor if it is in view, otherwise on the middle of what is visible:
      // with frames 1000 to 1999 showing and the cursor elsewhere, that is frame 1499.
      const int first = d_.wave->FirstVisibleFrame(), cursor = d_.wave->EditCursor();
      const int c = cursor >= 0 && cursor >= first && cursor <= first + d_.wave->VisibleCount()
                        ? cursor
                        : (first + d_.wave->LastVisibleFrame()) / 2;
      // A range of one frame asks for the closest view around that point.
      d_.wave->ShowRange(c, c + 1);
      UpdateZoomButtons();
      return true;
    }
    case kCmdTimeSamples:
    case kCmdTimeSeconds:
    case kCmdTimeBeats:
      // The units 0, 1 and 2 are samples, seconds and beats. OnUpdateCommand compares against the
      // same numbers and SaveRulerFormats stores them, so renumbering them would change the
      // meaning of saved settings.
      d_.timeRuler->SetUnit(id == kCmdTimeSamples ? 0 : id == kCmdTimeSeconds ? 1 : 2);
      d_.timeRuler->Update();
      return true;
    case kCmdLevelPercent:
    case kCmdLevelDecimal:
    case kCmdLevelDb:
      // Relies on the three level commands having consecutive ids in the order percent, decimal,
      // decibels, which gives the units 0, 1 and 2.
      d_.levelRuler->SetUnit(id - kCmdLevelPercent);
      d_.levelRuler->Update();
      update();
      return true;
    case kCmdShowNoteMarkers:
      d_.timeRuler->SetMarkerTypeVisible(4, !d_.timeRuler->TypeVisible(4));
      return true;
    case kCmdShowLoopMarkers:
      // Each of the two types is flipped from its own state; the menu's check mark follows type 2.
      for (int type : {2, 3}) d_.timeRuler->SetTypeVisibleFlag(type, !d_.timeRuler->TypeVisible(type));
      d_.timeRuler->update();
      d_.wave->update();
      return true;
    case kCmdShowBeatMarkers:
      // Types 1 and 0 are switched together here, and the check mark follows type 1.
      d_.timeRuler->SetMarkerTypeVisible(1, !d_.timeRuler->TypeVisible(1));
      d_.timeRuler->SetTypeVisibleFlag(0, !d_.timeRuler->TypeVisible(0));
      d_.timeRuler->update();
      d_.wave->update();
      return true;
    case kCmdNoSnap:
    case kCmdSnapZero:
    case kCmdSnapMarkers:
      d_.wave->SetSnapMode(id == kCmdNoSnap ? 0 : id == kCmdSnapZero ? 1 : 2);
      return true;
    case kCmdShowThreshold:
      return true;
    case kCmdRegionExplode:
      RegionExplode();
      return true;
    default:
      return CCorvelEditorView::OnCommand(id);
  }
}

// Sets the menu state to match the conditions OnCommand works under. A case that returns true
// without writing to the update leaves the state as the caller prepared it.
bool CCorvelVoiceZonesView::OnUpdateCommand(CorvelCommandUpdate* u) {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!u || !ui || !tabs_) return CCorvelEditorView::OnUpdateCommand(u);
  const CorvelNumberSet& voices = ui->SelectedVoices();
  const int id = u->id;
  if (id >= kCmdSortVoicesFirst && id <= kCmdSortVoicesLast) return true;
  if (id >= kCmdSortZonesFirst && id <= kCmdSortZonesLast) {
    // With fewer than two zones there is nothing to put in order.
    u->enabled = voices.size() == 1 && ui->PresetNode() && ui->PresetNode()->GetZoneCount(*voices.begin()) >= 2;
    return true;
  }
  // Marks an entry as one of a set of alternatives as well as checking or clearing it.
  auto radio = [u](bool on) {
    u->checked = on;
    u->radio = true;
  };
  switch (id) {
    case kCmdOpenVoices:
      u->enabled = !voices.empty();
      return true;
    case kCmdOpenSample:
      // Uses the same lookup as the command itself, so the entry is enabled exactly when a sample
      // node can be found.
      u->enabled = SelectedZoneSampleNode() != nullptr;
      return true;
    case kCmdSelectAll:
    case kCmdPreviousItem:
    case kCmdNextItem:
    case kCmdZoomAll:
    case kCmdZoomSample:
      return true;
    case kCmdNewGroup:
      u->enabled = !voices.empty() && ui->FindFreeGroup() != -1;
      return true;
    case kCmdSelectGroup: {
      const int group = SharedGroup();
      // Both 0, for differing groups, and -1, for no selection, disable the entry and give it the
      // text without a number.
      u->enabled = group > 0;
      u->text = group > 0 ? QString::fromStdU16String(CorvelString(1225)).replace(QStringLiteral("%d"), QString::number(group))
                          : QString::fromStdU16String(CorvelString(1224));
      return true;
    }
    case kCmdClearSolosMutes: {
      u->enabled = false;
      // The values are read one at a time so that the search can end at the first solo or mute
      // that is on. An id that cannot be read counts as off.
      for (uint64_t one : CollectSoloMuteIds()) {
        ControlValue v;
        if (ReadValues(&one, &v, 1) && v.AsInt() != 0) {
          u->enabled = true;
          break;
        }
      }
      return true;
    }
    case kCmdZoomIn:
      // For whole numbers this is the same limit as Zoom() > kZoomMin in UpdateZoomButtons; the
      // two must change together.
      u->enabled = d_.wave->Zoom() >= -15;
      return true;
    case kCmdZoomOut:
      u->enabled = d_.wave->Zoom() < kZoomMax;
      return true;
    case kCmdZoomSelection:
      u->enabled = d_.wave->HasSelection() && d_.wave->SelectionStart() >= 0 &&
                   d_.wave->SelectionStart() <= d_.wave->SelectionEnd();
      return true;
    case kCmdTimeSamples:
      radio(d_.timeRuler->Unit() == 0);
      return true;
    case kCmdTimeSeconds:
      radio(d_.timeRuler->Unit() == 1);
      return true;
    case kCmdTimeBeats:
      radio(d_.timeRuler->Unit() == 2);
      return true;
    case kCmdLevelPercent:
    case kCmdLevelDecimal:
    case kCmdLevelDb:
      radio(d_.levelRuler->Unit() == id - kCmdLevelPercent);
      return true;
    case kCmdShowBeatMarkers:
      // Beat markers can be switched only while the time ruler counts in beats.
      u->enabled = d_.timeRuler->Unit() == 2;
      u->checked = d_.timeRuler->TypeVisible(1);
      return true;
    case kCmdShowLoopMarkers:
      u->checked = d_.timeRuler->TypeVisible(2);
      return true;
    case kCmdShowNoteMarkers:
      u->checked = d_.timeRuler->TypeVisible(4);
      return true;
    case kCmdShowThreshold:
      u->enabled = false;
      u->checked = false;
      return true;
    case kCmdRegionExplode:
      // Stricter than the checks in RegionExplode itself: the menu also wants exactly one voice
      // and at most one zone selected.
      u->enabled = voices.size() == 1 && ui->SelectedZones().size() <= 1 && editedSample_ >= 0 && Processor() &&
                   Processor()->EditAgent().Sample() && RegionNoteMarkers() > 0;
      return true;
    case kCmdNoSnap:
      radio(d_.wave->SnapMode() == 0);
      return true;
    case kCmdSnapZero:
      u->checked = d_.wave->SnapMode() == 1;
      return true;
    case kCmdSnapMarkers:
      u->checked = d_.wave->SnapMode() == 2;
      return true;
    default:
      return CCorvelEditorView::OnUpdateCommand(u);
  }
}

// Restores the units stored by SaveRulerFormats. If the settings key does not open, the rulers
// keep the units they have; if only a value is missing, that ruler falls back to samples or
// decibels.
void CCorvelVoiceZonesView::LoadRulerFormats() {
  if (!d_.timeRuler) return;
  OsRegistryKey key;
  if (key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false) != kOsRegOk) return;
  uint32_t time = 0, level = 2;
  // The default is assigned again on failure, so the result does not depend on whether a failed
  // read touched the variable.
  if (key.GetDword(u"Horizontal Ruler Format", &time) != kOsRegOk) time = 0;
  if (key.GetDword(u"Vertical Ruler Format", &level) != kOsRegOk) level = 2;
  d_.timeRuler->SetUnit(static_cast<int>(time));
  d_.levelRuler->SetUnit(static_cast<int>(level));
  d_.timeRuler->update();
  d_.levelRuler->update();
}

void CCorvelVoiceZonesView::SaveRulerFormats() {
  if (!d_.timeRuler) return;
  OsRegistryKey key;
  if (key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true) != kOsRegOk) return;
  key.SetDword(u"Horizontal Ruler Format", static_cast<uint32_t>(d_.timeRuler->Unit()));
  key.SetDword(u"Vertical Ruler Format", static_cast<uint32_t>(d_.levelRuler->Unit()));
}

void CCorvelVoiceZonesView::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click on a voice opens its processing.
  const int r = RowAt(e->position().toPoint());
  // The row is tested before it is used as an index. Rows that show only a zone, other buttons and
  // clicks outside the rows go to the base class.
  if (e->button() == Qt::LeftButton && r >= 0 && Rows()[static_cast<size_t>(r)].voiceRow) {
    // The command works from the current selection, not from the row that was clicked.
    OnCommand(kCmdOpenVoices);
    e->accept();
    return;
  }
  CCorvelEditorView::mouseDoubleClickEvent(e);
}

namespace {
// Holds one runner for all views, created on first use. It is empty until SetExplodeDialog
// provides one, and until then RegionExplode does nothing.
VoiceZoneExplodeRunner& ExplodeDialog() {
  static VoiceZoneExplodeRunner runner;
  return runner;
}
constexpr char16_t kExportDirectory[] = u"Export Directory";
}  // namespace

void CCorvelVoiceZonesView::SetExplodeDialog(VoiceZoneExplodeRunner runner) { ExplodeDialog() = std::move(runner); }

// Counts the visible note onsets in the region, with the start included and the end left out: for
// a region from 100 to 200, a marker at 100 counts and one at 200 does not. Returns 0 while there
// is no waveform, marker list or region control.
int CCorvelVoiceZonesView::RegionNoteMarkers() const {
  if (!d_.wave || !d_.wave->MarkerList() || !d_.regionStart) return 0;
  const int s = d_.regionStart->Value(0).AsInt(), e = d_.regionEnd->Value(0).AsInt();
  return static_cast<int>(std::count_if(markers_.begin(), markers_.end(), [s, e](const WaveformMarker& m) {
    return m.type == kMarkerNoteOnset && !m.hidden && m.frame >= s && m.frame < e;
  }));
}

double CCorvelVoiceZonesView::TempoAtRegion(const CCorvelSample& sample, int start) {
  // This value stands when the sample has no beat markers or none of those visited is a tempo
  // point.
  double tempo = sample.tempo;
  const CCvBeatMarkerList* points = sample.beatMarkers;
  const int n = points ? points->GetCount() : 0;
  for (int i = 0; i < n; ++i) {
    const CCvBeatMarker* m = points->Item(i);
    if (!m) continue;
    if (m->isTempoPoint) tempo = m->tempo;
    if (m->position >= start) break;
  }
  return tempo;
}

// Makes voices from the note markers in the region. It prepares a path and a tempo, lets the
// dialog change them, submits one command and then remembers the folder. Cancelling the dialog
// leaves the preset and the settings untouched.
void CCorvelVoiceZonesView::RegionExplode() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  const int preset = Preset();
  CCorvelSample* edit = Processor() ? Processor()->EditAgent().Sample() : nullptr;
  const int notes = RegionNoteMarkers();
  // The conditions are tested here as well, because the call does not depend on the menu entry
  // having been enabled.
  if (!ui || preset < 0 || !edit || editedSample_ < 0 || notes == 0 || !ExplodeDialog()) return;
  const int start = d_.regionStart->Value(0).AsInt();
  // The file is proposed in the folder of the last export, named for the sample.
  OsRegistryKey key;
  // The result is kept because the key is used twice, to read the folder now and to store it at
  // the end. If it does not open, only the remembered folder is lost and the export still runs.
  const bool opened =
      key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true) == kOsRegOk;
  std::u16string folder;
  if (!opened || key.GetString(kExportDirectory, &folder) != kOsRegOk || folder.empty())
    folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdU16String();
  // The empty test has to come first, since back() on an empty string is undefined. A folder such
  // as /music becomes /music/.
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  // The name field holds at most 32 characters and need not end in a zero.
  const std::u16string name(edit->name, std::find(edit->name, edit->name + 32, u'\0'));
  const double tempo = TempoAtRegion(*edit, start);
  VoiceZoneExplodeChoice choice;
  choice.path = QString::fromStdU16String(folder) + QString::fromStdU16String(name) + QStringLiteral(".mid");
  // A sample without a usable tempo is offered at 120.
  choice.tempo = tempo <= 0 ? 120.0 : tempo;
  if (!ExplodeDialog()(this, notes, &choice)) return;
  const uint16_t voice = ui->SelectedVoices().empty() ? kNone : *ui->SelectedVoices().begin();
  const K7FrameRegion region{d_.regionStart->Value(0).AsInt(), d_.regionEnd->Value(0).AsInt()};
  std::u16string midiPath;
  // The dialog's tempo is compared as text with two decimals. A sample at 120.004 shows as 120.00,
  // and if that is left alone 120.004 is passed on; entering 121 passes 121. A sample tempo of 0
  // differs from the offered 120.00, so 120 is passed.
  double passed = tempo;
  if (choice.exportMidiFile) {
    midiPath = choice.path.toStdU16String();
    // A tempo left as shown keeps the sample's own, to the last digit.
    if (QString::asprintf("%0.2f", choice.tempo) != QString::asprintf("%0.2f", tempo)) passed = choice.tempo;
  }
  auto* command = new K7CreateVoicesFromNoteMarkersCommand(
      Processor(), static_cast<uint16_t>(preset), static_cast<uint16_t>(editedSample_), voice, region,
      d_.timeRuler->NoteSensitivity(), d_.timeRuler->NoteSensitivityLevel(),
      static_cast<uint8_t>(d_.beats->Value(0).AsInt() != 0), choice.startKey, choice.placement == 0, midiPath, passed);
  // The order of the two tests matters: when Submit refuses for want of a processor it has deleted
  // the command, and its status must not be read.
  if (Submit(command) && command->MidiFileStatus() != 0)
    ShowMessageBox(u"The MIDI file could not be written.", 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault});
  if (opened) {
    const std::u16string chosen = choice.path.toStdU16String();
    // Only the folder is kept: /music/loop.mid stores /music. This happens after any confirmed
    // dialog, whether or not a MIDI file was asked for.
    key.SetString(kExportDirectory, std::filesystem::path(chosen).parent_path().u16string());
  }
}
