/*
 * Keeps private copies of bank objects in lists that are created on first use and deleted together
 * by Clear. CopyObjects looks objects up in a manager's bank and hands each to the Copy method of
 * its type, which duplicates it and gives the copy to a list. Presets, samples and multisetups go
 * through Store to a fixed position, while voices, links and zones are appended. A copy that its
 * list refuses is deleted on the spot, so ownership is settled before a Copy method returns.
 */
#include "model/CorvelClipboard.h"

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "samples/CorvelSample.h"

CCorvelClipboard* gCorvelClipboard = nullptr;

CCorvelClipboard::CCorvelClipboard() { gCorvelClipboard = this; }

CCorvelClipboard::~CCorvelClipboard() {
  // A clipboard created later has taken over the global pointer, so only the one still registered
  // resets it.
  if (gCorvelClipboard == this) gCorvelClipboard = nullptr;
  Clear();
}

void CCorvelClipboard::Clear() {
  delete presets;
  delete voices;
  delete links;
  delete zones;
  delete samples;
  delete multiSetups;
  presets = nullptr;
  voices = links = nullptr;
  zones = nullptr;
  samples = nullptr;
  multiSetups = nullptr;
}

void CCorvelClipboard::Store(CCorvelList* list, CCorvelObject* copy, int32_t number) {
  if (!list->ReplaceAt(copy, number)) delete copy;
}

void CCorvelClipboard::CopyPreset(const CCorvelPreset* preset, int32_t number) {
  if (preset) Store(Ensure(presets), new CCorvelPreset(*preset), number);
}

bool CCorvelClipboard::CopySample(const CCorvelSample* sample, int32_t number) {
  if (!sample) return true;
  Ensure(samples);
  auto* copy = new CCorvelSample(*sample);
  // A copy that ran out of frame memory is dropped rather than kept silent.
  const bool framesHeld = copy->leftBlock && (copy->channelFlags != kCvChannelStereo || copy->rightBlock);
  // A streamed sample may lack frame blocks. Otherwise the left block is required, and a stereo
  // copy with a left block but no right one is dropped too.
  if (!copy->IsStreamed() && !framesHeld) {
    delete copy;
    return false;
  }
  Store(samples, copy, number);
  return true;
}

void CCorvelClipboard::CopyMultiSetup(const CCorvelMultiSetup* multi, int32_t number) {
  if (multi) Store(Ensure(multiSetups), new CCorvelMultiSetup(*multi), number);
}

// The list comes in by reference so that Ensure can create it in the member itself.
void CCorvelClipboard::AppendVoice(CCorvelVoiceList*& list, const CCorvelVoice* voice) {
  if (!voice) return;
  auto* copy = new CCorvelVoice(*voice);  // zones included
  if (!Ensure(list)->Append(copy)) delete copy;
}

void CCorvelClipboard::CopyVoice(const CCorvelVoice* voice) { AppendVoice(voices, voice); }
void CCorvelClipboard::CopyLink(const CCorvelVoice* link) { AppendVoice(links, link); }

void CCorvelClipboard::CopyZone(const CCorvelSampleZone* zone) {
  if (!zone) return;
  auto* copy = new CCorvelSampleZone(*zone);
  if (!Ensure(zones)->Append(copy)) delete copy;
}

bool CCorvelClipboard::CopyObjects(CCorvelDataManager* manager, CorvelTag type, const std::set<int32_t>& numbers,
                                   int32_t presetNumber, int32_t voiceNumber) {
  CCorvelData* bank = manager ? manager->GetBank() : nullptr;
  if (!bank) return true;
  bool copied = true;
  const CCorvelPreset* preset = bank->presets->GetPreset(presetNumber);
  for (int32_t n : numbers) {
    switch (type) {
      case kPresets: CopyPreset(bank->presets->GetPreset(n), n); break;
      // CopySample stands first in the condition so that it still runs after an earlier sample has
      // failed; the failure stays in the result.
      case kSamples: copied = CopySample(bank->samples->GetSample(n), n) && copied; break;
      case kMultiSetups: CopyMultiSetup(bank->multisetups->GetMultiSetup(n), n); break;
      case kVoices:
        if (preset) CopyVoice(preset->GetVoices()->GetVoice(n));
        break;
      case kLinks:
        if (preset) CopyLink(preset->GetLinks()->GetVoice(n));
        break;
      case kZones: {
        const CCorvelVoice* voice = preset ? preset->GetVoices()->GetVoice(voiceNumber) : nullptr;
        if (voice) CopyZone(voice->GetZone(n));
        break;
      }
      default: return true;
    }
  }
  return copied;
}

void CCorvelClipboard::SetSample(CCorvelSample* sample) {
  // Takes ownership of the sample. It must not be one this clipboard already holds, since Clear
  // would delete it before it is stored.
  Clear();
  samples = new CCorvelSampleList;
  if (!samples->ReplaceAt(sample, 1)) delete sample;
}
