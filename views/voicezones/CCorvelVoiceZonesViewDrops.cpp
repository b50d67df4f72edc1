// Samples of the sampler's memory dropped on the voice zones view: on an
// empty row or a key of the keyboard they make a new voice, on a voice row
// new zones of that voice, on a zone (or a one-zone voice, one sample) that
// zone's new sample. One drop is one undo step.
#include <QDragLeaveEvent>
#include <algorithm>

#include "app/CorvelMessageBox.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/CorvelTextUtil.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7VoiceCommands.h"
#include "commands/K7ZoneCommands.h"
#include "host/hub/CorvelNexus.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace {
constexpr int kMaxDropItems = 254;
constexpr int kMessageVoiceLimit = 151, kMessageZoneLimit = 152;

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
    const bool done = !nodes.empty() && DropSamples(nodes, point);
    SetDropRow(-1);
    dragTimer_.stop();
    return done ? 1 : 0;
  };
  AddDropHandler(CorvelNodeFormatOfKind(kNodeMemorySample), std::move(samples));
}

void CCorvelVoiceZonesView::SetDropRow(int row) {
  if (row == dropRow_) return;
  dropRow_ = row;
  if (outlines_) outlines_->update();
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
  if (count < 1 || count > kMaxDropItems) return 0;
  const int r = RowAt(point);
  if (r < 0) {
    SetDropRow(-1);
    return count == 1 && KeyAt(point) >= 0 ? 1 : 0;
  }
  const VoiceZoneRow& row = rows_[static_cast<size_t>(r)];
  if (row.Empty()) {
    SetDropRow(-1);
    return 1;
  }
  if (!row.voiceRow && count != 1) {
    SetDropRow(-1);
    return 0;  // a zone takes one sample
  }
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
