#include "commands/K7NoteMarkerVoiceCommands.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "model/CorvelData.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "model/CvSafeBankWrite.h"
#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {
constexpr size_t kTrackNameChars = 32;
constexpr size_t kTrackNameBytes = 32;

bool IsBlackKey(int32_t key) {
  const int32_t k = ((key % 12) + 12) % 12;
  return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

int8_t KeyOf(int32_t key) { return static_cast<int8_t>(std::clamp(key, 0, 127)); }

// Appends one code point as UTF-8; false, with text as it was, when the
// bytes would pass the limit.
bool AppendUtf8(std::string& text, uint32_t cp, size_t limit) {
  char b[4];
  size_t n;
  if (cp < 0x80) {
    b[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    b[0] = static_cast<char>(0xC0 | (cp >> 6));
    b[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (cp >> 12));
    b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | (cp >> 18));
    b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  if (text.size() + n > limit) return false;
  text.append(b, n);
  return true;
}
}  // namespace

K7CreateVoicesFromNoteMarkersCommand::K7CreateVoicesFromNoteMarkersCommand(
    CorvelNexus* hub, uint16_t preset, uint16_t sample, uint16_t templateVoice, K7FrameRegion region,
    float sensitivity, int32_t gridDivision, uint8_t gridMode, int32_t startKey, bool whiteKeysOnly,
    std::u16string midiPath, double tempo)
    : K7PresetSnapshotCommand(hub, kTagVoice, preset),
      sample_(sample),
      template_(templateVoice),
      region_(region),
      sensitivity_(sensitivity),
      gridDivision_(gridDivision),
      gridMode_(gridMode),
      startKey_(startKey),
      whiteKeysOnly_(whiteKeysOnly),
      midiPath_(std::move(midiPath)),
      tempo_(tempo) {
  label = kLabelCreateVoicesFromNoteMarkers;
}

std::string K7CreateVoicesFromNoteMarkersCommand::TrackName(const std::u16string& name) {
  std::string text;
  const size_t chars = std::min(name.size(), kTrackNameChars);
  for (size_t i = 0; i < chars; ++i) {
    uint32_t cp = name[i];
    if (cp == 0) break;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < chars && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // half a pair has no UTF-8 form
    }
    if (!AppendUtf8(text, cp, kTrackNameBytes)) break;
  }
  return text;
}

CCorvelVoice* K7CreateVoicesFromNoteMarkersCommand::MakeSegmentVoice(int32_t key, int32_t first, int32_t last) const {
  const CCorvelVoice* model = VoiceAt(PresetIndex(), template_);
  if (!model) return nullptr;
  auto* voice = new CCorvelVoice(*model);
  if (CCorvelSampleZoneList* zones = voice->GetZones()) {
    // The first zone that exists stays; empty entries go with the others.
    int32_t kept = 0;
    while (kept < zones->GetCount() && !zones->GetAt(kept)) ++kept;
    for (int32_t i = zones->GetCount() - 1; i >= 0; --i)
      if (i != kept) delete zones->RemoveAt(i);
  }
  if (CCorvelSampleZone* zone = voice->GetZone(0)) {
    if (zone->sampleIndex != static_cast<int16_t>(sample_)) zone->ClearRange();
    zone->sampleIndex = static_cast<int16_t>(sample_);
    zone->originalKey = static_cast<uint8_t>(KeyOf(key));
    if (first < 0 || last < 0) {
      zone->ClearRange();
    } else {
      zone->startFrame = first;
      zone->endFrame = last;
    }
    if (CCorvelTrapWin* w = zone->GetKeyWindow()) w->SetFull();
  }
  if (CCorvelTrapWin* w = voice->GetKeyWindow()) *w = CCorvelTrapWin(KeyOf(key), 0, 0, KeyOf(key));
  return voice;
}

bool K7CreateVoicesFromNoteMarkersCommand::Do() {
  CCorvelPreset* preset = Target();
  CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
  CCorvelSampleList* samples = Samples();
  CCorvelSample* sample = samples ? samples->GetSample(sample_) : nullptr;
  if (!voices || !sample) return false;
  midiStatus_ = kCorvelOk;
  SilenceEngine();
  doChange = ChangeRecord{true, kChangeAdded, ObjectAddress{kTagVoice, PresetIndex(), -1, -1}, nullptr, 0};
  undoChange = ChangeRecord{true, kChangeDeleted, ObjectAddress{kTagVoice, PresetIndex(), -1, -1}, nullptr, 0};
  TakeSnapshot(*preset);

  // One slice per position, the first record met at a position kept.
  std::map<int32_t, CCvNoteOnset> slices;
  if (const CCvNoteOnsetList* markers = sample->noteOnsets) {
    CCvNoteOnset start(region_.start, 1.0f);
    slices.emplace(start.position, start);
    for (int32_t i = 0; i < markers->GetCount(); ++i) {
      const CCvNoteOnset* m = markers->Item(i);
      if (!m || m->position <= region_.start || m->position >= region_.end) continue;
      const bool passes = m->showAlways ||
                          (gridMode_ == 0 ? m->strength >= 1.0f - sensitivity_ : m->MatchesResolution(gridDivision_));
      if (passes) slices.emplace(m->position, *m);
    }
  }

  CCvNoteOnsetList notes;
  int32_t added = 0;
  int32_t key = startKey_;
  if (whiteKeysOnly_ && IsBlackKey(key)) ++key;
  {
    K7QuiesceScope hold(Link(), false);
    if (!hold.Held()) return false;
    for (auto it = slices.begin(); it != slices.end() && key <= 127; ++it) {
      CCvNoteOnset& slice = it->second;
      slice.key = static_cast<uint8_t>(KeyOf(key));
      notes.AppendItem(new CCvNoteOnset(slice));
      const auto next = std::next(it);
      const int32_t last = (next != slices.end() ? next->first : region_.end) - 1;
      if (CCorvelVoice* voice = MakeSegmentVoice(key, slice.position, last)) {
        if (voices->Append(voice))
          ++added;
        else
          delete voice;
      }
      key += (whiteKeysOnly_ && IsBlackKey(key + 1)) ? 2 : 1;
    }
    if (added > 0) preset->UpdateVoiceSolo();
  }

  if (!midiPath_.empty() && notes.GetCount() > 0) midiStatus_ = WriteMidiFile(notes, *sample);
  if (CCorvelData* bank = Bank()) bank->RebuildSampleZoneLinks(sample_);
  return added > 0;
}

int32_t K7CreateVoicesFromNoteMarkersCommand::WriteMidiFile(const CCvNoteOnsetList& notes,
                                                             const CCorvelSample& sample) const {
  // Ticks follow the engine's rate; without an engine the sample's own rate
  // keeps the file in time with the slices rather than writing it timeless.
  K7EngineLink* link = Link();
  int32_t rate = link ? link->SampleRate() : 0;
  if (rate <= 0) rate = static_cast<int32_t>(sample.GetRate());
  const std::string name = TrackName(sample.GetName());
  CCvSafeBankWrite file{std::filesystem::path(midiPath_)};
  const int32_t status = file.Write([&](CCorvelStream* stream) {
    notes.WriteMidiFile(stream, name.c_str(), rate, region_.end, tempo_);
    return true;
  });
  if (status != kCorvelOk) return status;
  return file.Commit() ? kCorvelOk : kCorvelCannotWrite;
}

bool K7CreateVoicesFromNoteMarkersCommand::Undo() {
  if (!HoldsSnapshot() || !Presets()) return false;
  return RestoreSnapshot();
}
