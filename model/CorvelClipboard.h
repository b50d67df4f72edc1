#pragma once
#include <cstdint>
#include <set>

#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelSampleList.h"

class CCorvelDataManager;
class CCorvelSample;

// Copies of bank objects for copy and paste inside the program, one per
// process (gCorvelClipboard). Presets, samples and multisetups keep their
// object numbers as list positions; voices, links and zones keep their copy
// order. Nothing held refers to bank objects. GUI thread only.
class CCorvelClipboard {
 public:
  static constexpr CorvelTag kPresets = CorvelMakeTag("K7P1");
  static constexpr CorvelTag kVoices = CorvelMakeTag("K7V1");
  static constexpr CorvelTag kLinks = CorvelMakeTag("K7L1");
  static constexpr CorvelTag kZones = CorvelMakeTag("K7Z1");
  static constexpr CorvelTag kSamples = CorvelMakeTag("K6S1");
  static constexpr CorvelTag kMultiSetups = CorvelMakeTag("K7Ma");

  // Becomes the process-wide clipboard.
  CCorvelClipboard();
  CCorvelClipboard(const CCorvelClipboard&) = delete;
  CCorvelClipboard& operator=(const CCorvelClipboard&) = delete;
  virtual ~CCorvelClipboard();

  void Clear();
  void CopyPreset(const CCorvelPreset* preset, int32_t number);
  // Kept only when the copy is streamed or got frame memory for its channels;
  // false when a sample was given but no copy could be kept (out of memory).
  bool CopySample(const CCorvelSample* sample, int32_t number);
  void CopyMultiSetup(const CCorvelMultiSetup* multi, int32_t number);
  void CopyVoice(const CCorvelVoice* voice);
  void CopyLink(const CCorvelVoice* link);
  void CopyZone(const CCorvelSampleZone* zone);
  // The selected objects of the manager's bank, numbers in ascending order;
  // numbers that name nothing are skipped. False when a selected sample could
  // not be copied (the others are copied all the same).
  bool CopyObjects(CCorvelDataManager* manager, CorvelTag type, const std::set<int32_t>& numbers,
                   int32_t presetNumber, int32_t voiceNumber);
  // Clears, then holds the given sample itself at entry 1.
  void SetSample(CCorvelSample* sample);

  CCorvelPresetList* presets = nullptr;
  CCorvelVoiceList* voices = nullptr;
  CCorvelVoiceList* links = nullptr;
  CCorvelSampleZoneList* zones = nullptr;
  CCorvelSampleList* samples = nullptr;
  CCorvelMultiSetupList* multiSetups = nullptr;

 private:
  template <typename List>
  static List* Ensure(List*& list) {
    if (!list) list = new List;
    return list;
  }
  static void Store(CCorvelList* list, CCorvelObject* copy, int32_t number);
  void AppendVoice(CCorvelVoiceList*& list, const CCorvelVoice* voice);
};

extern CCorvelClipboard* gCorvelClipboard;
