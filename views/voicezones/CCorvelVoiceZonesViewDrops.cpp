// Samples of the sampler's memory dropped on the voice zones view: on an
// empty row or a key of the keyboard they make a new voice, on a voice row
// new zones of that voice, on a zone (or a one-zone voice, one sample) that
// zone's new sample. Audio files dropped from the shell are imported into
// free sample numbers first, in the same undo step. One drop is one undo step.
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <algorithm>

#include "app/CorvelMessageBox.h"
#include "browser/CorvelFileTypes.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "dsp/ImportBatch.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "browser/CorvelTextUtil.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7VoiceCommands.h"
#include "commands/K7ZoneCommands.h"
#include "host/hub/CorvelNexus.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace {
constexpr int kMaxDropItems = 254;
constexpr int kMessageVoiceLimit = 151, kMessageZoneLimit = 152;
constexpr int kBankSampleLimit = 32767;
// The drop menus and their one command: replace a sample, a new voice, new zones.
constexpr int kSelectDropMenu = 196, kVoiceDropMenu = 200, kZoneDropMenu = 201;
constexpr int kCmdDropTake = 32806;

bool IsImportableAudio(const std::u16string& path) {
  const char16_t* ext = FindExtension(path.c_str());
  const CorvelTag t = ext ? FileTypeFromExtension(ext) : CorvelMakeTag("null");
  return t == CorvelMakeTag("WAVE") || t == CorvelMakeTag("AIFF") || t == CorvelMakeTag("REX2") ||
         t == CorvelMakeTag("MP3 ");
}

// The memory samples a drag carries; empty when it carries anything else.
std::vector<const CorvelMemorySampleNode*> DroppedSamples(const QByteArray& data) {
  std::vector<const CorvelMemorySampleNode*> out;
  const std::vector<CCorvelUiBridge*>* list = CCorvelUiBridgeDataSource::FromPayload(data);
  if (!list) return out;
  for (CCorvelUiBridge* b : *list) {
    const auto* node = b ? dynamic_cast<const CorvelMemorySampleNode*>(b->Node()) : nullptr;
    if (!node) return {};
    out.push_back(node);
  }
  return out;
}
}  // namespace

void CCorvelVoiceZonesView::OnCreateHook() {
  DropHandlerEntry samples;
  samples.dragOver = [this](const QByteArray& data, const QPoint& point) {
    const auto nodes = DroppedSamples(data);
    return nodes.empty() ? 0 : DropFeedback(point, static_cast<int>(nodes.size()));
  };
  samples.drop = [this](const QByteArray& data, const QPoint& point, int) {
    const auto nodes = DroppedSamples(data);
    const bool done = !nodes.empty() && DropConfirmed(point) && DropSamples(nodes, point);
    SetDropRow(-1);
    dragTimer_.stop();
    return done ? 1 : 0;
  };
  AddDropHandler(CorvelNodeFormatOfKind(kNodeMemorySample), std::move(samples));

  DropHandlerEntry files;
  files.dragOver = [this](const QByteArray& data, const QPoint& point) {
    return DragOverFiles(CorvelLocalFilesOfUriList(data), point);
  };
  files.drop = [this](const QByteArray& data, const QPoint& point, int) {
    const bool done = DropConfirmed(point) && DropFiles(CorvelLocalFilesOfUriList(data), point);
    SetDropRow(-1);
    dragTimer_.stop();
    return done ? 1 : 0;
  };
  AddDropHandler(QStringLiteral("text/uri-list"), std::move(files));
}

int CCorvelVoiceZonesView::DragOverFiles(const std::vector<std::u16string>& files, const QPoint& point) {
  if (files.empty() || !std::all_of(files.begin(), files.end(), IsImportableAudio)) return 0;
  // The bank holds at most so many samples; the files would all become new ones.
  if (!Processor() || Processor()->WouldExceedSampleLimit(static_cast<int>(files.size()))) return 0;
  return DropFeedback(point, static_cast<int>(files.size()));
}

bool CCorvelVoiceZonesView::DropFiles(std::vector<std::u16string> files, const QPoint& point) {
  // A file that does not read is told (with its name) and left out; the others still go in.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const std::u16string& f) { return !IsImportableAudio(f) || !ProbeSampleFile(f, true); }),
              files.end());
  CorvelNexus* hub = Processor();
  CCorvelUiBridge* ui = BoundUi();
  CorvelInstrumentNode* instrument = ui ? ui->FindInstrumentNode() : nullptr;
  auto* memory = instrument ? dynamic_cast<CCorvelInstrumentUiBridge*>(ui->FindBridge(instrument)) : nullptr;
  if (files.empty() || !hub || !memory || hub->WouldExceedSampleLimit(static_cast<int>(files.size()))) return false;
  if (!memory->EnsureNativeBankOnDisk()) return false;
  CCorvelData* bank = hub->DataManager() ? hub->DataManager()->GetBank() : nullptr;
  if (!bank || !bank->samples) return false;
  const int32_t first = bank->samples->FindFreeRun(static_cast<int32_t>(files.size()));
  if (first < 1 || first + static_cast<int32_t>(files.size()) - 1 > kBankSampleLimit) return false;

  ImportRows rows;
  for (const std::u16string& f : files) rows.push_back(std::make_unique<SampleListItem>(f));
  CommandList list;
  std::vector<uint16_t> numbers;
  K7PostImportSettings asRead;
  asRead.owner = hub;
  SampleImportLoader loader;
  if (!loader.BuildLoadCommands(rows, hub, static_cast<uint16_t>(first), list, &numbers, asRead, nullptr)) return false;
  const int key = KeyAt(point);
  std::vector<int> keys;
  for (const std::u16string& f : files) keys.push_back(key >= 0 ? key : ParseNoteNameFromString(GetFileDisplayName(f)));
  if (!ApplyDroppedSamples(RowAt(point), key, list, numbers, keys)) return false;
  // The new samples go into the browser's samples folder and this view's sample choices.
  memory->OnRefresh();
  RefreshObjects(CorvelMakeTag("K6S1"));
  return true;
}

void CCorvelVoiceZonesView::SetDropRow(int row) {
  if (row == dropRow_) return;
  dropRow_ = row;
  if (outlines_) outlines_->update();
}

void CCorvelVoiceZonesView::dragMoveEvent(QDragMoveEvent* e) {
  if (e->buttons() != Qt::NoButton) rightDrag_ = (e->buttons() & Qt::RightButton) != 0;
  CCorvelEditorView::dragMoveEvent(e);
}

bool CCorvelVoiceZonesView::DropConfirmed(const QPoint& point) {
  // A right-button drag asks what to do; Cancel, or leaving the menu, drops nothing.
  return !rightDrag_ || dropMenu_ < 0 || CorvelAskDropMenu(dropMenu_, mapToGlobal(point)) == kCmdDropTake;
}

void CCorvelVoiceZonesView::SetDropMenu(int menu) {
  dropMenu_ = menu;
  if (CCorvelUiBridge* ui = BoundUi()) ui->dropMenuId = menu;
}

void CCorvelVoiceZonesView::dragLeaveEvent(QDragLeaveEvent* e) {
  SetDropRow(-1);
  dragTimer_.stop();
  CCorvelEditorView::dragLeaveEvent(e);
}

int CCorvelVoiceZonesView::KeyAt(const QPoint& point) const {
  if (!d_.keyboard || d_.keyboard->isHidden() || !d_.keyboard->geometry().contains(point)) return -1;
  return d_.keyboard->KeyFromPoint(d_.keyboard->mapFrom(this, point));
}

int CCorvelVoiceZonesView::DropFeedback(const QPoint& point, int count) {
  SetDropMenu(-1);
  if (count < 1 || count > kMaxDropItems) return 0;
  const int r = RowAt(point);
  if (r < 0) {
    SetDropRow(-1);
    if (count != 1 || KeyAt(point) < 0) return 0;
    SetDropMenu(kVoiceDropMenu);
    return 1;
  }
  const VoiceZoneRow& row = rows_[static_cast<size_t>(r)];
  if (row.Empty()) {
    SetDropRow(-1);
    SetDropMenu(kVoiceDropMenu);
    return 1;
  }
  if (!row.voiceRow && count != 1) {
    SetDropRow(-1);
    return 0;  // a zone takes one sample
  }
  // One sample on a zone, or on a voice of one zone, replaces that zone's sample.
  SetDropMenu(row.voiceRow && !(row.zoneRow && count == 1) ? kZoneDropMenu : kSelectDropMenu);
  SetDropRow(r);
  return 1;
}

bool CCorvelVoiceZonesView::DropSamples(const std::vector<const CorvelMemorySampleNode*>& nodes, const QPoint& point) {
  std::vector<uint16_t> numbers;
  std::vector<int> keys;
  const int key = KeyAt(point);
  for (const CorvelMemorySampleNode* n : nodes) {
    numbers.push_back(n->Number());
    keys.push_back(key >= 0 ? key : ParseNoteNameFromString(n->Name()));
  }
  CommandList list;
  return ApplyDroppedSamples(RowAt(point), key, list, numbers, keys);
}

bool CCorvelVoiceZonesView::AppendZoneCommands(CommandList& list, const std::vector<uint16_t>& numbers,
                                              const std::vector<int>& keys, uint16_t voice, int firstZone,
                                              bool setKeyRange) {
  const int preset = Preset();
  const int n = static_cast<int>(numbers.size());
  if (firstZone + n > kVoiceZoneLimit) {
    ShowFormattedMessage(kMessageZoneLimit, CorvelSystemIcon::kWarning);
    return false;
  }
  const auto p = static_cast<uint16_t>(preset);
  for (int i = 0; i < n; ++i) {
    const auto z = static_cast<uint16_t>(firstZone + i);
    if (z != 0) list.push_back(std::make_unique<K7AddSampleZoneCommand>(Processor(), p, voice));
    const size_t k = static_cast<size_t>(i);
    ParamRecord zone[2] = {{38, CorvelValue::Int(numbers[k])}, {44, CorvelValue::Int(keys[k])}};
    list.push_back(
        std::make_unique<K7SetSampleZoneParametersCommand>(Processor(), p, voice, z, keys[k] >= 0 ? 2 : 1, zone));
    if (keys[k] >= 0 && setKeyRange) {
      const ParamRecord window[2] = {{45, CorvelValue::Int(keys[k])}, {47, CorvelValue::Int(keys[k])}};
      list.push_back(std::make_unique<K7SetVoiceParametersCommand>(Processor(), p, voice, 2, nullptr, window));
    }
  }
  return true;
}

bool CCorvelVoiceZonesView::ApplyDroppedSamples(int r, int key, CommandList& list, const std::vector<uint16_t>& numbers,
                                               const std::vector<int>& keys) {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  CorvelMemoryPresetNode* node = ui ? ui->PresetNode() : nullptr;
  const int preset = Preset();
  if (!node || preset < 0 || !Processor() || numbers.empty()) return false;
  const auto p = static_cast<uint16_t>(preset);
  const VoiceZoneRow row = r >= 0 ? rows_[static_cast<size_t>(r)] : VoiceZoneRow{};
  if (r < 0 && key < 0) return false;
  bool ok = true;
  if (key >= 0 || row.Empty()) {
    if (node->GetVoiceCount() + node->GetLinkCount() >= kPresetPartLimit) {
      ShowFormattedMessage(kMessageVoiceLimit, CorvelSystemIcon::kWarning);
      return false;
    }
    list.push_back(std::make_unique<K7AddVoiceCommand>(Processor(), p));
    ok = AppendZoneCommands(list, numbers, keys, static_cast<uint16_t>(node->GetVoiceCount()), 0, key >= 0);
    if (ok) ui->ClearSelection();
  } else if (!row.voiceRow || (row.zoneRow && numbers.size() == 1)) {
    const ParamRecord sample{38, CorvelValue::Int(numbers.front())};
    list.push_back(std::make_unique<K7SetSampleZoneParametersCommand>(Processor(), p, static_cast<uint16_t>(row.voice),
                                                                      static_cast<uint16_t>(row.zone), 1, &sample));
  } else {
    const auto voice = static_cast<uint16_t>(row.voice);
    ok = AppendZoneCommands(list, numbers, keys, voice, node->GetZoneCount(voice), false);
    if (ok) ui->SetSelectedVoices({voice});
  }
  if (!ok || list.empty()) return false;
  const uint32_t label = list.front()->label;
  if (!Processor()->Submit(new NestedCommand(label, list), true)) return false;
  RereadValues();
  UpdateRowSelectedFlags();
  OnSelectionChanged(false);
  UpdateControlStates();
  return true;
}
