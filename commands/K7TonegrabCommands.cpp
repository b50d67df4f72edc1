#include "commands/K7TonegrabCommands.h"

#include "model/CorvelData.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {
// The amplifier envelope's segment that the key-up sample's length sets.
constexpr int32_t kReleaseSegment = 4;

void SetTrigger(CCorvelVoice& voice, int32_t mode, CCorvelData* bank, CCorvelPreset* preset) {
  CorvelValue value = CorvelValue::Int(mode);
  voice.Param(CorvelParamId::kOscKeyMode, value, 1, bank, preset);
}

void SetReleaseTime(CCorvelVoice& voice, double seconds) {
  if (CCorvelEnvelope* amp = voice.GetEnvelope(0)) amp->SetSegmentFromTime(seconds, kReleaseSegment);
}

// Key-up settings; the envelope follows the length of the first zone's
// sample, when that names a sample of the bank.
void MakeKeyUp(CCorvelVoice& voice, CCorvelData* bank, CCorvelPreset* preset) {
  SetTrigger(voice, kKeyUpTriggerMode, bank, preset);
  voice.group = kKeyUpGroup;
  const CCorvelSampleZone* zone = voice.GetZone(0);
  CCorvelSampleList* samples = bank ? bank->samples : nullptr;
  if (!zone || !samples || zone->sampleIndex < 0 || zone->sampleIndex >= samples->GetCount()) return;
  const CCorvelSample* sample = samples->GetSample(zone->sampleIndex);
  if (sample && sample->GetRate() > 0)
    SetReleaseTime(voice, static_cast<double>(sample->GetFrameCount()) / sample->GetRate());
}
}  // namespace

// --- split --------------------------------------------------------------------------

TonegrabSplitVoiceCommand::TonegrabSplitVoiceCommand(CorvelNexus* hub, uint16_t preset)
    : K7ObjCommand(hub, kTagVoice), preset_(preset) {
  label = 0;
  modifiesDocument = true;
}

bool TonegrabSplitVoiceCommand::Do() {
  CCorvelPreset* preset = PresetAt(preset_);
  CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
  CCorvelVoice* source = voices ? voices->GetVoice(source_) : nullptr;
  if (!source) return false;
  // Zones leave both voices here while a note may be playing them.
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  CCorvelObject* clone = voices->CloneItem(source);
  if (!clone || !voices->Append(clone)) {
    delete clone;
    return false;
  }
  const int32_t index = voices->IndexOf(clone);
  new_ = static_cast<uint16_t>(index);
  SetRecords(kChangeAdded, preset_, new_, -1);
  undoChange.kind = kChangeDeleted;

  auto* copy = static_cast<CCorvelVoice*>(clone);
  const int32_t n = source->GetZoneCount();
  const int32_t half = n / 2;
  for (int32_t i = n - 1; i >= half; --i) delete source->GetZones()->RemoveAt(i);
  for (int32_t i = 0; i < half && copy->GetZoneCount() > 0; ++i) delete copy->GetZones()->RemoveAt(0);
  MakeKeyUp(*copy, Bank(), preset);
  return true;
}

bool TonegrabSplitVoiceCommand::Undo() {
  CCorvelPreset* preset = PresetAt(preset_);
  CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
  CCorvelVoice* source = voices ? voices->GetVoice(source_) : nullptr;
  CCorvelVoice* added = new_ != kNoVoiceNumber && voices ? voices->GetVoice(new_) : nullptr;
  if (!source || !added || !source->GetZones() || !added->GetZones()) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  CCorvelSampleZoneList* from = added->GetZones();
  // A zone the source cannot take back stays in the new voice and goes with it.
  for (int32_t i = 0; i < from->GetCount();) {
    auto* zone = static_cast<CCorvelSampleZone*>(from->GetAt(i));
    if (zone && source->GetZones()->AppendZone(zone))
      from->RemoveAt(i);
    else
      ++i;
  }
  delete voices->RemoveAt(new_);
  new_ = kNoVoiceNumber;
  return true;
}

// --- key-up voices ----------------------------------------------------------------

TonegrabMultiVoiceKeyUpCommand::TonegrabMultiVoiceKeyUpCommand(CorvelNexus* hub, uint16_t preset)
    : K7ObjCommand(hub, kTagVoice), preset_(preset) {
  label = 0;
  modifiesDocument = true;
}

bool TonegrabMultiVoiceKeyUpCommand::Walk(bool keyUp) {
  CCorvelPreset* preset = PresetAt(preset_);
  CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
  if (!voices) return false;
  const int32_t n = voices->GetCount();
  bool changed = false;
  for (int32_t i = n / 2; i < n; ++i) {
    CCorvelVoice* voice = voices->GetVoice(i);
    if (!voice) continue;
    SetRecords(kChangeReloaded, preset_, i, -1);
    if (keyUp) {
      MakeKeyUp(*voice, Bank(), preset);
    } else {
      SetTrigger(*voice, kNormalTriggerMode, Bank(), preset);
      voice->group = 0;
      SetReleaseTime(*voice, kNewVoiceReleaseSeconds);
    }
    changed = true;
  }
  return changed;
}
