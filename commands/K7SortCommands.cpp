#include "commands/K7SortCommands.h"

#include <functional>
#include <vector>

#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {
template <typename T>
using Less = std::function<bool(const T*, const T*)>;

// Straight insertion for every length. The keys are strict but not strict
// weak orders (a voice without zones, or a zone whose sample is missing, is
// ordered against nothing), which a library sort may walk out of the
// sequence over; this one only ever scans between the sequence's ends, and
// keeps equal and unordered neighbours in their order.
template <typename T>
void InsertionSort(std::vector<T*>& s, const Less<T>& less) {
  for (size_t i = 1; i < s.size(); ++i) {
    T* x = s[i];
    size_t j = i;
    if (less(x, s[0])) {
      j = 0;
    } else {
      while (j > 0 && less(x, s[j - 1])) --j;
    }
    for (size_t k = i; k > j; --k) s[k] = s[k - 1];
    s[j] = x;
  }
}

// The list's objects in order; false when an entry is empty.
template <typename T>
bool Collect(const CCorvelList& list, std::vector<T*>& out) {
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    auto* item = list.GetAtAs<T>(i);
    if (!item) return false;
    out.push_back(item);
  }
  return true;
}

// Puts the sorted objects back; an order the list already had comes back
// reversed. Every entry is emptied first, so storing never grows the list.
template <typename T>
void WriteBack(CCorvelList& list, const std::vector<T*>& sorted, const std::vector<T*>& before) {
  const bool reverse = sorted == before;
  const size_t n = sorted.size();
  for (size_t i = 0; i < n; ++i) list.DetachAt(static_cast<int32_t>(i));
  for (size_t i = 0; i < n; ++i) list.ReplaceAt(sorted[i], static_cast<int32_t>(reverse ? n - 1 - i : i));
}

// Sample names compare as unsigned 16-bit units, a prefix before the longer name.
bool NameLess(const CCorvelSampleList* samples, const CCorvelSampleZone* a, const CCorvelSampleZone* b) {
  if (!samples || !a || !b) return false;
  auto find = [&](const CCorvelSampleZone* z) -> const CCorvelSample* {
    return z->sampleIndex >= 0 && z->sampleIndex < samples->GetCount() ? samples->GetSample(z->sampleIndex) : nullptr;
  };
  const CCorvelSample* sa = find(a);
  const CCorvelSample* sb = find(b);
  return sa && sb && sa->GetName() < sb->GetName();
}

bool ZoneLess(int32_t criterion, const CCorvelSampleList* samples, const CCorvelSampleZone* a,
              const CCorvelSampleZone* b) {
  if (!a || !b) return false;
  switch (criterion) {
    case 0: return a->sampleIndex < b->sampleIndex;
    case 1: return a->GetKeyWindow() && b->GetKeyWindow() && a->GetKeyWindow()->low < b->GetKeyWindow()->low;
    case 2: return a->GetKeyWindow() && b->GetKeyWindow() && a->GetKeyWindow()->high < b->GetKeyWindow()->high;
    case 3: return static_cast<int8_t>(a->originalKey) < static_cast<int8_t>(b->originalKey);
    case 4: return a->gain < b->gain;
    case 5: return a->pan < b->pan;
    case 6: return NameLess(samples, a, b);
    default: return false;
  }
}

// Only single-zone voices carry a zone's key: a voice of several zones comes
// before every single-zone voice, which follow in their zones' order.
bool SingleZoneLess(const CCorvelVoice* a, const CCorvelVoice* b,
                    const std::function<bool(const CCorvelSampleZone*, const CCorvelSampleZone*)>& less) {
  if (!a->GetZones() || !b->GetZones() || b->GetZoneCount() != 1) return false;
  const CCorvelSampleZone* zb = b->GetZone(0);
  if (!zb) return false;
  if (a->GetZoneCount() > 1) return true;
  const CCorvelSampleZone* za = a->GetZoneCount() == 1 ? a->GetZone(0) : nullptr;
  return za && less(za, zb);
}

bool VoiceLess(int32_t criterion, const CCorvelSampleList* samples, const CCorvelVoice* a, const CCorvelVoice* b) {
  const auto zoneKey = [&](int32_t zoneCriterion) {
    return [=](const CCorvelSampleZone* x, const CCorvelSampleZone* y) { return ZoneLess(zoneCriterion, samples, x, y); };
  };
  const auto windows = [&](auto key) {
    const CCorvelTrapWin* wa = a->GetKeyWindow();
    const CCorvelTrapWin* wb = b->GetKeyWindow();
    return a->GetZones() && b->GetZones() && wa && wb && key(wa) < key(wb);
  };
  switch (criterion) {
    case 0: return SingleZoneLess(a, b, zoneKey(0));
    case 1: return windows([](const CCorvelTrapWin* w) { return w->low; });
    case 2: return windows([](const CCorvelTrapWin* w) { return w->high; });
    case 3: return SingleZoneLess(a, b, zoneKey(3));
    case 4: return a->GetAmp() && b->GetAmp() && a->GetAmp()->level < b->GetAmp()->level;
    case 5: return a->GetAmp() && b->GetAmp() && a->GetAmp()->pan < b->GetAmp()->pan;
    case 6: return static_cast<int8_t>(a->group + 1) < static_cast<int8_t>(b->group + 1);
    case 7: return SingleZoneLess(a, b, zoneKey(6));
    default: return false;
  }
}

template <typename T>
bool SortList(CCorvelList& list, const Less<T>& less, const std::function<void()>& silence, K7EngineLink* link) {
  std::vector<T*> items;
  if (!Collect(list, items)) return false;
  const std::vector<T*> before = items;
  InsertionSort(items, less);
  silence();
  K7QuiesceScope hold(link, false);
  if (!hold.Held()) return false;
  WriteBack(list, items, before);
  return true;
}

ChangeRecord OrderRecord(CorvelTag tag, int32_t preset, int32_t voice) {
  return ChangeRecord{true, kChangeOrder, ObjectAddress{tag, preset, voice, -1}, nullptr, 0};
}
}  // namespace

// --- voices -----------------------------------------------------------------------

K7SortVoicesCommand::K7SortVoicesCommand(CorvelNexus* hub, uint16_t preset, int32_t criterion)
    : K7PresetSnapshotCommand(hub, kTagPreset, preset), criterion_(criterion) {
  label = kLabelSortVoices;
  doChange = undoChange = OrderRecord(kTagVoice, preset, -1);
}

bool K7SortVoicesCommand::Do() {
  CCorvelPreset* preset = Target();
  if (!preset) return false;
  TakeSnapshot(*preset);
  CCorvelVoiceList* voices = preset->GetVoices();
  if (!voices || criterion_ < 0 || criterion_ > 7) return false;
  const CCorvelSampleList* samples = Samples();
  const int32_t criterion = criterion_;
  const Less<CCorvelVoice> less = [=](const CCorvelVoice* a, const CCorvelVoice* b) {
    return VoiceLess(criterion, samples, a, b);
  };
  return SortList(*voices, less, [this] { SilenceEngine(); }, Link());
}

bool K7SortVoicesCommand::Undo() { return RestoreSnapshot(); }

// --- zones ------------------------------------------------------------------------

K7SortZonesCommand::K7SortZonesCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice, int32_t criterion)
    : K7PresetSnapshotCommand(hub, kTagPreset, preset), voice_(voice), criterion_(criterion) {
  label = kLabelSortZones;
  doChange = undoChange = OrderRecord(kTagZone, preset, voice);
}

bool K7SortZonesCommand::Do() {
  CCorvelPreset* preset = Target();
  if (!preset) return false;
  TakeSnapshot(*preset);
  CCorvelVoice* voice = VoiceAt(PresetIndex(), voice_);
  CCorvelSampleZoneList* zones = voice ? voice->GetZones() : nullptr;
  if (!zones || criterion_ < 0 || criterion_ > 6) return false;
  const CCorvelSampleList* samples = Samples();
  const int32_t criterion = criterion_;
  const Less<CCorvelSampleZone> less = [=](const CCorvelSampleZone* a, const CCorvelSampleZone* b) {
    return ZoneLess(criterion, samples, a, b);
  };
  return SortList(*zones, less, [this] { SilenceEngine(); }, Link());
}

bool K7SortZonesCommand::Undo() { return RestoreSnapshot(); }
