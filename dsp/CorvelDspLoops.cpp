/*
 * Crossfades and levels a loop in the audio itself, and edits loop points and loop settings
 * without touching the audio. The loop process works through the normal destination path:
 * WorkFrames fixes the length, then Process runs the static kernel on the destination in place.
 * The marker commands instead go through Run, which lets each command's Apply change the bank
 * sample while the engine is held, forward for do and backward for undo. Zone ends are exclusive
 * throughout, while the loop points command takes an inclusive last frame.
 */
#include "dsp/CorvelDspLoops.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dsp/CorvelAutoCorrelator.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "samples/CorvelEditSample.h"

namespace {

constexpr double kHalfPi = 1.57079632679489661923;

// Gives null for a sample without zones and for an index out of range, so callers must test the
// result before use.
CCvSampleLoopZone* ZoneOf(const CCorvelSample& sample, int32_t index) {
  if (!sample.loopZones || index < 0 || index >= sample.loopZones->GetCount()) return nullptr;
  return sample.loopZones->Item(index);
}

}  // namespace

// ---- Loop Processing ----

CorvelDspLoopProcess::CorvelDspLoopProcess(CorvelNexus* hub, CCorvelEditSample& source, int32_t loopIndex,
                                           bool compress, bool truncate, int32_t crossfadeLength, bool linear)
    : CorvelDspCommand(hub, 16517, source, kDspBoth, true),
      loop_(loopIndex),
      compress_(compress),
      truncate_(truncate),
      crossfade_(crossfadeLength),
      linear_(linear) {}

int32_t CorvelDspLoopProcess::WorkFrames() {
  if (!truncate_) return Copy().frameCount;
  const CCvSampleLoopZone* zone = ZoneOf(Copy(), loop_);
  // Truncation keeps everything up to the loop's end: an end of 800 in 1000 frames gives 800. A
  // missing zone gives 0.
  return zone ? std::clamp(zone->end, 0, Copy().frameCount) : 0;
}

// Compares the peaks of the first and last eighth and ramps the gain across the whole block.
// Blocks under 500 frames and blocks with a silent end are left as they are, the latter because
// the ratio would divide by zero.
float CorvelDspLoopProcess::LevelMatch(float* frames, int32_t count) {
  if (count * 4 < 2000) return 1.0f;
  const int32_t q = count / 8;
  float a = 0.0f, b = 0.0f;
  for (int32_t i = 0; i < q; ++i) {
    a = std::max(a, std::fabs(frames[i]));
    b = std::max(b, std::fabs(frames[count - q + i]));
  }
  if (q == 0 || b == 0.0f) return 1.0f;
  // With peaks of 0.5 at the start and 0.25 at the end, the ratio is 2; over 1000 frames the step
  // is 0.001, so the gain runs from 1 to 1.999 at the last frame.
  const float step = (a / b - 1.0f) / count;
  float g = 1.0f;
  for (int32_t i = 0; i < count; ++i) {
    frames[i] *= g;
    g += step;
  }
  return a / b;
}

bool CorvelDspLoopProcess::Process(CCorvelEditSample& destination) {
  return ProcessLoop(destination, Copy().frameCount, loop_, compress_, truncate_, crossfade_, linear_);
}

// Returns false before changing anything when the zone is missing, has fewer than three frames or
// lies outside the source length. A crossfade of zero or less still succeeds, after any level
// matching.
bool CorvelDspLoopProcess::ProcessLoop(CCorvelSample& destination, int32_t f, int32_t loop, bool compress,
                                       bool truncate, int32_t crossfade, bool linear) {
  const CCvSampleLoopZone* zone = ZoneOf(destination, loop);
  if (!zone) return false;
  const int32_t s = zone->start, e = zone->end;
  if ((e - 1) - s < 2 || s < 0 || e > f) return false;
  // The fade reads the frames before the loop's start, so it can't be longer than they are, nor
  // reach back to the loop's first frame. For a loop from 100 to 1000 the limit is 100, even if
  // 256 is asked for.
  const int32_t w = s < (e - 1) - s ? s : (e - 1) - s;
  const int32_t channels = (destination.IsStereo() ? 2 : 1);
  if (compress)
    for (int32_t ch = 0; ch < channels; ++ch) {
      float* p = destination.Floats(ch);
      const float r = LevelMatch(p + s, e - s);
      // The frames behind the loop get the ratio reached at its end; without this the level would
      // jump there. A truncated result has no such frames.
      if (r != 1.0f && !truncate)
        for (int32_t i = e; i < f; ++i) p[i] = DspClip(p[i] * r);
    }
  const int32_t n = std::min(w, crossfade);
  if (n <= 0) return true;
  // The crossfade's last step lands on frame e, one past the loop; when that
  // frame is not part of the result (truncated, or the loop ends the sample)
  // the fade stops at the loop's last frame.
  const int32_t last = e < destination.frameCount ? n : n - 1;
  for (int32_t ch = 0; ch < channels; ++ch) {
    float* p = destination.Floats(ch);
    for (int32_t k = 0; k <= last; ++k) {
      // Blends the loop's tail into the audio just before its start, so that the jump back to
      // frame s continues what was heard. With n = 3 the linear weights for k = 0, 1, 2 are 0,
      // 0.25 and 0.5.
      const float q = p[e - n + k], before = p[s - n + k];
      double v;
      if (linear) {
        const double t = static_cast<double>(k) / (n + 1);
        v = (1.0 - t) * q + t * before;
      } else {
        const double t = k * (kHalfPi / (n + 1));
        v = std::cos(t) * q + std::sin(t) * before;
      }
      p[e - n + k] = static_cast<float>(v);
    }
    for (int32_t i = e - n; i < e; ++i) p[i] = DspClip(p[i]);
    if (truncate) continue;
    // Fades from the loop's opening frames back to the original audio behind the loop. It starts
    // entirely on frame s, which follows on from the blended tail, and is shortened when fewer
    // than n frames remain.
    const int32_t m = std::min(n, f - e);
    for (int32_t k = 0; k < m; ++k) {
      double v;
      if (linear) {
        const double t = static_cast<double>(k) / m;
        v = (1.0 - t) * p[s + k] + t * p[e + k];
      } else {
        const double t = k * (kHalfPi / m);
        v = std::cos(t) * p[s + k] + std::sin(t) * p[e + k];
      }
      p[e + k] = DspClip(static_cast<float>(v));
    }
  }
  return true;
}

// ---- Settings and loop-zone commands ----

CorvelDspMarkerCommand::CorvelDspMarkerCommand(CorvelNexus* hub, uint32_t labelId, CCorvelEditSample& source)
    : CorvelDspCommand(hub, labelId, source, kDspMarkersOnly, true) {
  SetChangeKind(kChangeLoops);
}

// Shared by do and undo. The flag is set inside the guarded step, so the bank sample is marked as
// changed only when the edit was really applied.
bool CorvelDspMarkerCommand::Run(bool forward) {
  CCorvelSample* bank = BankSample();
  if (!bank) return false;
  return DspWithQuiesce([&] {
    Apply(*bank, forward);
    CopySelectionToBankSample();
    bank->storageFlags |= kCvStorageChanged;
  });
}

bool CorvelDspMarkerCommand::Do() { return Run(true); }
bool CorvelDspMarkerCommand::Undo() { return Run(false); }

CorvelDspLoopPoints::CorvelDspLoopPoints(CorvelNexus* hub, CCorvelEditSample& source, int32_t newStart,
                                         int32_t newLast, int32_t loopIndex)
    : CorvelDspMarkerCommand(hub, 16520, source), newStart_(newStart), newLast_(newLast), loop_(loopIndex) {
  const CCorvelSample* bank = BankSample();
  // The old points come from the bank sample, the one Apply will change; the command's own copy is
  // used only when there is no bank sample.
  if (const CCvSampleLoopZone* zone = ZoneOf(bank ? *bank : Copy(), loop_)) {
    oldStart_ = zone->start;
    oldLast_ = zone->end - 1;
  }
}

void CorvelDspLoopPoints::Apply(CCorvelSample& bank, bool forward) {
  CCvSampleLoopZone* zone = ZoneOf(bank, loop_);
  if (zone) {
    zone->start = forward ? newStart_ : oldStart_;
    // Turns the inclusive last frame into the exclusive end: a last frame of 999 is stored as
    // 1000.
    zone->end = (forward ? newLast_ : oldLast_) + 1;
  }
  if (forward) bank.TrimLoopZones();
  if (bank.loopZones) bank.loopZones->Sort();
  bank.RefreshBeatMarkers();
  if (!forward) return;
  K7EngineLink* link = Link();
  CCorvelDataManager* manager = link ? link->DataManager() : nullptr;
  if (manager && manager->GetBank()) manager->GetBank()->RebuildSampleZoneLinks(SampleNumber());
}

void CorvelDspLoopType::Apply(CCorvelSample& bank, bool forward) {
  if (forward) {
    bank.loopMode = static_cast<uint8_t>(value_);
    bank.TrimLoopZones();
  } else {
    bank.loopMode = Copy().loopMode;
    // Trimming on the way forward may have changed the zones, so undo brings them back together
    // with the mode.
    bank.CopyLoopZones(Copy());
  }
}

void CorvelDspLoopInRls::Apply(CCorvelSample& bank, bool forward) {
  bank.loopInRelease = forward ? static_cast<uint8_t>(value_) : Copy().loopInRelease;
}

void CorvelDspTripletMeterCommand::Apply(CCorvelSample& bank, bool forward) {
  bank.triplet = forward ? static_cast<uint8_t>(value_) : Copy().triplet;
  // The beat markers are refreshed in both directions, after the meter has been set.
  bank.RefreshBeatMarkers();
}

CorvelDspAutocorrelateLoop::CorvelDspAutocorrelateLoop(CorvelNexus* hub, CCorvelEditSample& source,
                                                       int32_t loopIndex)
    : CorvelDspMarkerCommand(hub, 16521, source), loop_(loopIndex) {
  const CCvSampleLoopZone* zone = ZoneOf(source, loop_);
  // Starts from the present loop start, so a search that finds nothing leaves the loop where it
  // is.
  newStart_ = zone ? zone->start : -1;
  CAutoCorrelator search;
  int32_t found = -1;
  if (source.width == 4) {
    found = search.FindLoopStart(source, loop_);
  } else {
    // The search needs float frames, so other widths are converted into a temporary copy. If that
    // conversion fails, the search is skipped.
    auto floats = std::make_unique<CCorvelEditSample>(source, 0);
    if (floats->width == 4 && floats->LeftFloats()) found = search.FindLoopStart(*floats, loop_);
  }
  if (found >= 0) newStart_ = found;
}

void CorvelDspAutocorrelateLoop::Apply(CCorvelSample& bank, bool forward) {
  CCvSampleLoopZone* zone = ZoneOf(bank, loop_);
  if (!zone) return;
  if (forward) {
    // Uses the start found at construction, so a redo doesn't search again and gives the same
    // point.
    zone->start = newStart_;
  } else if (const CCvSampleLoopZone* old = ZoneOf(Copy(), loop_)) {
    zone->start = old->start;
  }
}
