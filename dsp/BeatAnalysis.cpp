/*
 * Runs the tempo detector over a sample and turns its answer into a tempo and markers.
 * AnalyseSampleBeats sizes the result arrays from the duration, has InterleavedCopy write the
 * frames to a mapped temporary file, and hands the detector pointers to the arrays and counters.
 * ApplyBeatGrid then deals the grid positions out to three marker lists. The failure returns come
 * before any marker is touched, so a failed run keeps the old ones.
 */
#include "dsp/BeatAnalysis.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "dsp/TempoDetector.h"
#include "os/OsWritableMapping.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"

void ApplyBeatGrid(CCorvelSample& sample, const int32_t* beats, int count, int firstOnBeat, float tempo,
                   int beatsPerBar) {
  if (!sample.beatMarkers || !sample.halfBeatMarkers || !sample.quarterBeatMarkers) return;
  sample.beatMarkers->DeleteAll();
  sample.halfBeatMarkers->DeleteAll();
  sample.quarterBeatMarkers->DeleteAll();
  // Entry k of the grid belongs, by (k - first) mod 4, to the beats, the
  // second slice list, the first slice list or the second slice list again.
  CCvBeatMarkerList* lists[4] = {sample.beatMarkers, sample.quarterBeatMarkers, sample.halfBeatMarkers,
                                 sample.quarterBeatMarkers};
  const int f = std::max(firstOnBeat, 0);
  // The remainder is negative for entries before the first beat, hence the extra + 4 and second %
  // 4. With f = 2, entry 1 gives -1, then 3 (quarter list), and entry 0 gives -2, then 2 (half
  // list).
  auto listOf = [&](int k) { return lists[((k - f) % 4 + 4) % 4]; };
  for (int k = f; k < count; ++k) listOf(k)->AppendItem(new CCvBeatMarker(beats[k]));
  // The entries before the first beat come after the later ones are already in, so they are
  // inserted by position rather than appended. The min keeps the reads inside the array when
  // firstOnBeat exceeds count.
  for (int k = std::min(f, count) - 1; k >= 0; --k) listOf(k)->InsertByPosition(new CCvBeatMarker(beats[k]));
  CCvBeatMarkerList& marks = *sample.beatMarkers;
  // Bars count from the earliest beat marker, which may lie before firstOnBeat: with f = 5, entry
  // 1 is marker 0. A beatsPerBar of 0 or less marks only that one and avoids a modulo by zero.
  for (int j = 0; j < marks.GetCount(); ++j)
    if (CCvBeatMarker* m = marks.Item(j)) m->isTempoPoint = j == 0 || (beatsPerBar > 0 && j % beatsPerBar == 0);
  sample.ComputeMarkerTempos();
  sample.tempo = tempo;
  if (CCvBeatMarker* first = marks.GetCount() > 0 ? marks.Item(0) : nullptr) {
    first->attributes = 2;
    first->beatsPerBar = beatsPerBar;
  }
}

namespace {

// The sample's frames, interleaved in its own format and native byte order,
// in a mapped temporary file removed again with this object.
class InterleavedCopy {
 public:
  InterleavedCopy(CCorvelSample& sample, const std::filesystem::path& folder) {
    const int channels = sample.IsStereo() ? 2 : 1;
    // Widened before multiplying, so a long sample cannot wrap past the limit check below; the
    // handle takes a 32-bit size. An empty sample gives 0 and leaves Ok() false.
    const uint64_t bytes = static_cast<uint64_t>(sample.GetFrameCount()) * sample.GetWidth() * channels;
    if (bytes == 0 || bytes > 0xFFFFFFFFu) return;
    path_ = OsCreateUniqueFile(folder, "KBA", ".tmp");
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::resize_file(path_, bytes, error);
    if (error || !OsMapFileReadWrite(path_, &view_, &record_)) return;
    CCorvelMemoryStream stream(new CCorvelPtrHandle(view_, static_cast<uint32_t>(bytes)), true);
    stream.SetByteOrder(std::endian::native == std::endian::little ? kCorvelLittleEndian : kCorvelBigEndian);
    sample.WriteInterleaved(&stream);
    ok_ = stream.GetStatus() == 0 && stream.Tell() == static_cast<int64_t>(bytes);
  }
  ~InterleavedCopy() {
    // The view goes before the file, as a platform may refuse to delete a file that is still
    // mapped. The error_code overload keeps a failed removal from throwing out of the destructor.
    if (view_) OsUnmapFile(view_, &record_);
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove(path_, error);
  }
  InterleavedCopy(const InterleavedCopy&) = delete;
  InterleavedCopy& operator=(const InterleavedCopy&) = delete;

  bool Ok() const { return ok_; }
  const void* Data() const { return view_; }

 private:
  std::filesystem::path path_;
  void* view_ = nullptr;
  OsMappedFile record_;
  bool ok_ = false;
};

}  // namespace

int AnalyseSampleBeats(CCorvelSample& sample, const BeatAnalysisSettings& settings,
                       const std::filesystem::path& folder) {
  const int frames = sample.GetFrameCount();
  const float seconds = static_cast<float>(frames) / static_cast<float>(sample.GetRate() ? sample.GetRate() : 1);
  std::vector<int32_t> beats;
  std::vector<CvOnsetPair> onsets;
  try {
    // Ten seconds give room for 400 grid entries and 640 onsets. The two counts start as these
    // capacities and are read after the detector has run as the number of entries to use.
    beats.resize(static_cast<size_t>(seconds * 5 * 8));
    onsets.resize(static_cast<size_t>(seconds * 64));
  } catch (const std::bad_alloc&) {
    return kBeatAnalysisMemoryError;
  }
  int32_t beatCount = static_cast<int32_t>(beats.size());
  int32_t onsetCount = static_cast<int32_t>(onsets.size());
  int32_t firstOnBeat = 0;
  float tempo = 0;
  TempoDetector record;
  record.beats = beats.data();
  record.beatCount = &beatCount;
  record.firstOnBeat = &firstOnBeat;
  record.onsets = onsets.data();
  record.onsetCount = &onsetCount;
  record.minimumBpm = static_cast<float>(settings.tempoLow);
  record.maximumBpm = static_cast<float>(settings.tempoHigh);
  record.tempo = &tempo;
  record.rhythmTemplate = settings.meter;
  record.trackingMode = settings.variation;
  {
    // The inner scope ends the mapping and removes the file before the markers are rebuilt.
    const InterleavedCopy copy(sample, folder);
    if (!copy.Ok()) return kBeatAnalysisMemoryError;
    const int channels = sample.IsStereo() ? 2 : 1;
    const int rate = static_cast<int>(sample.GetRate());
    if (sample.GetWidth() == 4)
      record.Detect32(frames, rate, static_cast<const float*>(copy.Data()), channels);
    else
      record.Detect16(frames, rate, static_cast<const int16_t*>(copy.Data()), channels);
  }
  if (settings.createBeatMarkers)
    ApplyBeatGrid(sample, beats.data(), beatCount, firstOnBeat, tempo, settings.beatsPerBar);
  if (settings.createNoteMarkers && sample.noteOnsets) sample.noteOnsets->SetOnsets(onsets.data(), onsetCount);
  // The marker tempos were computed with the grid; the rebuild maps the note
  // markers onto it and keeps the detected tempo.
  sample.RefreshMarkerGrid();
  sample.storageFlags |= kCvStorageChanged;
  return kBeatAnalysisDone;
}
