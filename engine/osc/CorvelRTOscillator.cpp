/*
 * Plays one sample for a voice, block by block, moving a fractional phase through the frames at a
 * pitch ratio and wrapping it inside a loop window. Setup binds the data, derives the window,
 * start phase and ratio; SetPitch, SelectLoop and Release then adjust this state between calls to
 * Render. Render picks a loop by data width, channels, quality, direction and mode. Loop changes
 * are usually queued in loopChange and committed at a wrap, and a sample without a loop ends in a
 * short tail window that wraps silently. Interpolation near the sample's ends reads private edge
 * copies, which must be refreshed whenever the loop moves.
 */
#include "engine/osc/CorvelRTOscillator.h"

#include <cmath>
#include <cstring>

#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelTables.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillatorLoops.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelSampleZone.h"
#include "platform/CorvelPlatform.h"

namespace {

// The channel whose edge copy belongs to a data pointer of this oscillator.
int ChannelOf(const CCorvelRTOscillator& o, const void* data) {
  // A mono sample has equal left and right pointers and so answers 0, which makes both lanes share
  // the first edge copy.
  const void* right = o.format == 2 ? static_cast<const void*>(o.right16) : static_cast<const void*>(o.rightFloat);
  const void* left = o.format == 2 ? static_cast<const void*>(o.left16) : static_cast<const void*>(o.leftFloat);
  return data && data == right && right != left ? 1 : 0;
}

// The slot of frame k in the edge copy of a channel, or null when the frame is
// read from the sample itself.
template <typename T>
T* EdgeSlot(unsigned char* store, int n, int k) {
  // A short sample is stored in one run, frame k at slot k + 4. A longer one keeps two windows of
  // 16 slots: frames -4..11, then n-8..n+7. With n = 1000, frame 992 is in slot 16 and frame 1007
  // in slot 31.
  T* e = reinterpret_cast<T*>(store);
  if (n < CCorvelRTOscillator::kSmallSample) return k >= -4 && k <= n + 7 ? e + k + 4 : nullptr;
  if (k >= -4 && k <= 11) return e + k + 4;
  if (k >= n - 8 && k <= n + 7) return e + 16 + (k - (n - 8));
  return nullptr;
}

// The edge copy takes precedence over the sample, because its guard frames may have been rewritten
// for the current loop while the sample's own frames stay untouched.
template <typename T>
T EdgeGet(unsigned char* store, const T* data, int n, int k) {
  const T* s = EdgeSlot<T>(store, n, k);
  return s ? *s : data[k];
}

// Reads data from index -4 up to n + 7, so the channel block must have four readable frames before
// its first frame and eight after its last.
template <typename T>
void FillEdge(unsigned char* store, const T* data, int n) {
  if (!data) return;
  const int last = n < CCorvelRTOscillator::kSmallSample ? n + 7 : 11;
  for (int k = -4; k <= last; ++k) *EdgeSlot<T>(store, n, k) = data[k];
  if (n >= CCorvelRTOscillator::kSmallSample)
    for (int k = n - 8; k <= n + 7; ++k) *EdgeSlot<T>(store, n, k) = data[k];
}

// Makes interpolation continuous across the loop seam. When the loop starts within the first four
// frames, the frames before 0 take the four that precede the loop end: with e = 100 these are
// 96..99. When it ends near the sample's end, frames n..n+3 repeat frames 0..3.
template <typename T>
void RefreshEdge(unsigned char* store, const T* data, int n, double s, double e) {
  if (!data) return;
  if (s <= 3) {
    const int ei = static_cast<int>(e);
    for (int k = 0; k < 4; ++k) *EdgeSlot<T>(store, n, k - 4) = EdgeGet<T>(store, data, n, ei - 4 + k);
  }
  if (e >= n - 4)
    for (int k = 0; k < 4; ++k) *EdgeSlot<T>(store, n, n + k) = EdgeGet<T>(store, data, n, k);
}

// Zeroes the four frames after the end, so a kernel reaching past the last frame blends into
// silence instead of into the start of a loop.
template <typename T>
void ClearEdgeEnd(unsigned char* store, const T* data, int n) {
  if (!data) return;
  for (int k = 0; k < 4; ++k) *EdgeSlot<T>(store, n, n + k) = 0;
}

}  // namespace

// --- creation ------------------------------------------------------------------

CCorvelRTOscillator::CCorvelRTOscillator(UCvRTOscillatorCreator* c, int rate, int frames)
    : creator(c),
      engineRate(rate),
      engineRateReciprocal(rate > 0 ? 1.0 / rate : 0.0),
      framesPerRender(frames) {
  RefreshTables();
  gCorvelPlatform->ZeroBytes(&segments, sizeof(segments));
}

// Without a creator or tables the earlier pointers stay in place. Setup, Repitch and Render call
// this, so a table change at the creator takes effect with the next block at the latest.
void CCorvelRTOscillator::RefreshTables() {
  const CCorvelRateTables* t = creator ? creator->Tables() : nullptr;
  if (!t) return;
  coarseTable = t->coarse;
  fineTable = t->fine;
  bandLimitedTable = t->bandLimited;
  maxStreamedRatio = t->maxStreamedRatio;
}

// --- set-up --------------------------------------------------------------------

void CCorvelRTOscillator::Setup(const CCorvelSampleZone* z, const CCorvelOscillator* b, CCorvelSample* s, float k,
                                bool sync) {
  RefreshTables();
  zone = z;
  block = b;
  key = k;
  tempoSync = sync;
  const float chorusAmount = b ? b->chorusAmount : 0.0f;
  // Speed mode and chorus exclude each other, and speed wins. A tempo-synced voice is in speed
  // mode even when the block's own speed setting is 0.
  speed = (b && b->speed != 0) || sync;
  chorus = chorusAmount != 0 && !speed && !sync;
  sample = s;
  stereo = s && s->channelFlags == kCvChannelStereo;
  gate = true;
  wrapCount = 0;
  soundingLimit = 1;
  wholeRangeLoop = false;
  // The sinc loops dereference the band-limited table without a check, so high quality is refused
  // when there is none.
  highQuality = creator && creator->GetHighQuality() && bandLimitedTable;
  tailLength = 64;
  // This has to run before the start offset, scale and ratio are set: it provides the play range,
  // the sample format and the loop length that they depend on. It can also clear speed for reverse
  // playback.
  BindSampleData();
  // A new sample may be shorter than the last one played here: the phase
  // starts inside its frames until a start offset is set.
  SetStartOffset(0);
  // Brings 16-bit samples to the range -1..1. It also undoes the zero scale that the end of an
  // earlier playback may have left behind.
  scale = format == 2 ? 1.0f / 32768.0f : 1.0f;
  if (s) baseRatio = ratio = rightRatio = InitialPitchRatio();
  speedTransposeRatio = tempoRatio = timelineRate = 1;
  // No grain of an earlier playback may decide this one's loop selection.
  grains = CCvRTSliceGrains{};
  sliceList = s ? s->beatMarkers : nullptr;
  // Speed mode works on slices, so without beat markers it is dropped, and the chorus that it had
  // suppressed is allowed again.
  if (!sliceList || sliceList->GetCount() == 0) {
    speed = false;
    tempoSync = false;
    chorus = chorusAmount != 0;
  } else {
    // sliceList came from s, so s is not null here. A ratio within 0.003 of 1 selects the linear
    // fade, any other the sine fade.
    fadeTable = (ratio > 1 - 0.003 && ratio < 1 + 0.003) ? s->linearFade : s->sineFade;
  }
}

void CCorvelRTOscillator::BindSampleData() {
  // Clearing the pointers first means that each early return below without bound data leads Render
  // to its silent branch, not to a previous sample's memory.
  left16 = right16 = nullptr;
  leftFloat = rightFloat = nullptr;
  if (!sample) {
    endStop = true;
    return;
  }
  format = sample->width;
  streamed = sample->IsStreamed();
  frameCount = sample->frameCount > 0 ? sample->frameCount : 0;
  // The window comes before the stream lookup because playStart decides which buffers are looked
  // up first.
  InitLoopWindow();
  if (streamed) {
    // Readers and cache may still refer to the previous sample, so they are emptied before the
    // first lookup.
    streamReaders[0] = streamReaders[1] = nullptr;
    streamCache = CvStreamFetchCache{};
    sample->Touch();
    sample->FindBufferAt(&streamReaders[0], playStart, 0);
    if (stereo) sample->FindBufferAt(&streamReaders[1], playStart, 1);
    return;
  }
  // Only the two frame widths the loops read are bound; any other width would
  // have them read past the channel block, so it plays silence.
  if (format != 2 && format != 4) return;
  void* l = sample->GetChannelData(0);
  void* r = stereo ? sample->GetChannelData(1) : l;
  // A stereo sample missing either channel binds neither, so the stereo loops never run with one
  // null pointer. A mono sample leaves right equal to left, which later code tests to avoid
  // handling the same data twice.
  if (stereo && !r) l = nullptr;
  if (!l) r = nullptr;
  if (format == 2) {
    left16 = static_cast<const int16_t*>(l);
    right16 = static_cast<const int16_t*>(r);
  } else {
    leftFloat = static_cast<const float*>(l);
    rightFloat = static_cast<const float*>(r);
  }
  FillEdges();
}

void CCorvelRTOscillator::FillEdges() {
  // For mono only the first store is filled; the second stays zero, and EdgeValue redirects
  // channel 1 to the first.
  std::memset(edge, 0, sizeof(edge));
  const int n = frameCount;
  if (format == 2) {
    FillEdge<int16_t>(edge[0], left16, n);
    if (right16 != left16) FillEdge<int16_t>(edge[1], right16, n);
  } else {
    FillEdge<float>(edge[0], leftFloat, n);
    if (rightFloat != leftFloat) FillEdge<float>(edge[1], rightFloat, n);
  }
}

float CCorvelRTOscillator::EdgeValue(int channel, int frame) const {
  // Constness is cast away only to share the EdgeGet template; nothing is written. The result is
  // the raw frame value, so 16-bit data is still unscaled, and an unbound channel gives 0.
  auto* store = const_cast<unsigned char*>(edge[channel]);
  const bool own = channel == 1 && (format == 2 ? right16 != left16 : rightFloat != leftFloat);
  if (channel == 1 && !own) store = const_cast<unsigned char*>(edge[0]);
  if (format == 2) {
    const int16_t* d = channel == 1 ? right16 : left16;
    return d ? EdgeGet<int16_t>(store, d, frameCount, frame) : 0.0f;
  }
  const float* d = channel == 1 ? rightFloat : leftFloat;
  return d ? EdgeGet<float>(store, d, frameCount, frame) : 0.0f;
}

// Derives the play range and the loop window from the zone, its play mode and the sample's own
// loop. Ends are exclusive throughout, while the zone's endFrame is inclusive. All later wrapping
// relies on the fields set here agreeing with each other.
void CCorvelRTOscillator::InitLoopWindow() {
  const int n = frameCount;
  const int32_t rs = zone ? zone->startFrame : -1;
  const int32_t re = zone ? zone->endFrame : -1;
  // A start below -1 or a negative end cannot name frames: the whole sample plays.
  hasRange = rs >= 0 && re >= 0;
  if (hasRange) {
    // An endFrame of 999 in a sample of 2000 frames gives playEnd 1000. An endFrame of 5000 is
    // past the data and gives playEnd 2000.
    double pe = re;
    if (!(n > re)) pe = n - 1;
    playEnd = pe + 1;
    double ps = rs;
    // A start at or beyond the end falls back to the last playable frame, so the range keeps at
    // least one frame.
    if (ps > 0 && ps >= playEnd) ps = playEnd - 1;
    playStart = ps;
    // One past playEnd, so that ShiftLoopWindow can treat a window ending exactly at playEnd as
    // still fitting.
    rangeLimit = playEnd + 1;
    rangeLength = playEnd - playStart;
  } else {
    playStart = 0;
    rangeLimit = rangeLength = n + 1.0;
    playEnd = n;
  }
  if (playEnd < 64) tailLength = static_cast<int32_t>(playEnd);
  loopChange.index = 0;
  reverse = false;
  sampleLoopOn = sample && sample->loopMode != 0;
  double s = 0, e = n;
  // Without a sample the loop defaults to all frames.
  auto firstLoop = [&] {
    int32_t a = 0, b = n;
    if (sample) sample->GetLoopRange(&a, &b);
    s = a;
    e = b;
  };
  // Mode 1 plays backward with the sample's loop, 2 and 3 loop the whole play range forward and
  // backward, 4 ignores loops, and the rest use the sample's loop. Backward modes turn speed off
  // before the timeline fields below are set.
  switch (zone ? zone->PlayMode() : 0) {
    case 1:
      reverse = true;
      speed = false;
      firstLoop();
      break;
    case 2:
    case 3:
      reverse = zone->PlayMode() == 3;
      if (reverse) speed = false;
      sampleLoopOn = true;
      wholeRangeLoop = true;
      s = std::trunc(playStart);
      e = std::trunc(playEnd);
      break;
    case 4:
      sampleLoopOn = false;
      s = playStart;
      e = playEnd;
      break;
    default:
      firstLoop();
      break;
  }
  // A loop from a file may lie outside the frames; keep it inside them so the
  // kernels never read past the channel block, and at least one frame long.
  if (e > n) e = n;
  if (s < 0) s = 0;
  // An empty or inverted loop shrinks to the frame before its end: 500..500 becomes 499..500.
  if (s >= e && e >= 1) s = e - 1;
  loopEnd = e;
  loopStart = s;
  loopLength = e - s;
  if (sampleLoopOn) {
    looping = true;
    // endStop means that playback finishes after release. It is false only when the sample keeps
    // looping through its release.
    endStop = !(sample && sample->loopInRelease);
  } else {
    looping = false;
    // Without a loop the last tailLength frames become the window. The phase still wraps there,
    // but WrapForwardStep has set the scale to 0 by then, so the repeat is silent. With playEnd
    // 1000 and a tail of 64 the window is 936..1000.
    loopLength = tailLength;
    endStop = true;
    loopChange.index = kNoLoop;
    PlaceTailWindow();
  }
  if (speed) {
    timelineLoopEnd = loopEnd;
    timelineLoopLength = loopLength;
  }
  loopChange.pending = false;
  // Current and new bounds start out equal to the live window, because the wrap arithmetic and the
  // stream fetches read them even when no change is pending.
  loopChange.currentStart = loopChange.newStart = loopStart;
  loopChange.currentEnd = loopChange.newEnd = loopEnd;
  if (speed) {
    // Copied only after the bounds above are filled in, so the timeline starts from the same
    // window as the phase.
    speedLoopChange = loopChange;
    loopSliceIndex = loopFirstSlice = zone ? zone->beatIndex : 0;
    // A loop that starts in a later slice than the zone restarts its slices
    // there, not at the zone's start slice, which lies outside the loop.
    if (looping && SliceAt(loopStart) > loopFirstSlice) loopFirstSlice = SliceAt(loopStart);
  }
}

void CCorvelRTOscillator::PlaceTailWindow() {
  if (!reverse) {
    loopEnd = playEnd;
    loopStart = playEnd - tailLength;
  } else {
    loopStart = playStart;
    loopEnd = playStart + tailLength;
  }
}

// Converts semitones to a frequency ratio as the product of a whole-semitone entry and an
// interpolated fraction, since adding semitones multiplies ratios. Missing tables give 1, meaning
// no transposition.
float CCorvelRTOscillator::CoarseFine(float semitones) const {
  if (!coarseTable || !fineTable) return 1.0f;
  if (!(semitones == semitones)) semitones = 0;
  // Limiting before the cast keeps the integer conversion defined even for infinite input.
  if (semitones > 256) semitones = 256;
  if (semitones < -256) semitones = -256;
  // The cast truncates toward zero, so the fraction keeps the sign: -3.25 splits into -3 and -0.25
  // and reads coarse entry 61. With a fine table whose last index is 200, that fraction lands at
  // position 75.
  int i = static_cast<int>(semitones);
  const float f = semitones - static_cast<float>(i);
  if (i < -64) i = -64;
  if (i > 63) i = 63;
  const float coarse = coarseTable->data[i + 64];
  const float* d = fineTable->data;
  const int last = fineTable->last;
  const float pos = (f + 1.0f) * (last * 0.5f);
  const int fi = static_cast<int>(pos);
  float fine;
  // Both ends are handled apart so that the interpolation never reads the entry after the last.
  if (pos < 0)
    fine = d[0];
  else if (fi >= last)
    fine = d[last];
  else
    fine = d[fi] + (d[fi + 1] - d[fi]) * (pos - static_cast<float>(fi));
  return coarse * fine;
}

// A wrap subtracts loopLength just once, so a step longer than the loop would leave the phase
// beyond its end. Streamed samples have a further ceiling from the rate tables. loopLength must
// therefore be set before a ratio is computed.
float CCorvelRTOscillator::LimitRatio(float r) const {
  if (streamed && r > maxStreamedRatio) r = static_cast<float>(maxStreamedRatio);
  if (r > loopLength) r = static_cast<float>(loopLength);
  return r;
}

float CCorvelRTOscillator::InitialPitchRatio() {
  rateFactor = 1;
  // A sample recorded at 44100 and played by an engine at 48000 gets a factor of 0.91875, which
  // keeps its pitch.
  if (sample && sample->rate != engineRate) rateFactor = static_cast<float>(sample->rate * engineRateReciprocal);
  float semitones = (block ? block->fineTune : 0.0f) + (zone ? zone->fineTune : 0.0f);
  // Fixed pitch drops the key distance but keeps the tunings. Key 72 over an original key of 60
  // adds 12 semitones; without a zone the original key counts as 60.
  if (!(block && block->fixedPitch)) semitones += key - static_cast<float>(zone ? zone->originalKey : 60);
  semitones += block ? block->coarseTune : 0;
  return LimitRatio(rateFactor * CoarseFine(semitones));
}

// Adjusts a start position that lies beyond the loop in the direction of travel. If playback may
// end, the loop is given up and the window reaches to the edge of the play range; otherwise the
// position moves to the loop start. It can thus change looping as well as p.
void CCorvelRTOscillator::KeepInLoop(double& p) {
  if (!reverse) {
    if (p > loopEnd) {
      if (endStop) {
        looping = false;
        loopEnd = playEnd;
      } else {
        p = loopStart;
      }
    }
  } else if (p < loopStart) {
    if (endStop) {
      looping = false;
      loopStart = playStart;
    } else {
      p = loopStart;
    }
  }
}

void CCorvelRTOscillator::SetStartOffset(float o) {
  const double n = frameCount;
  // Positions come from the play range as clamped to the sample, so a range
  // naming frames past the sample's end cannot place the phase outside it.
  const double first = hasRange ? playStart : 0.0;
  const double last = hasRange ? playEnd - 1 : n - 1;
  double p = reverse ? last : first;
  // The plain start is placed first, so the phase is valid even when no offset follows or speed
  // mode ignores it.
  KeepInLoop(p);
  phase = rightPhase = p;
  if (!speed && o != 0) {
    // The offset is a fraction of the range. For frames 400..1399, an offset of 0.25 starts at 650
    // going forward and at 1149 in reverse.
    double d = o * rangeLength;
    if (d < 0) d = 0;
    if (d > rangeLength) d = rangeLength;
    p = reverse ? last - d : first + d;
    KeepInLoop(p);
    phase = rightPhase = p;
  }
  startPosition = phase;
}

void CCorvelRTOscillator::SetPitch(float m, float w) {
  // Once a sample without a loop has wrapped into its tail, its ratio stays fixed.
  // SetSpeedTranspose applies the same rule.
  if (endStop && wrapCount != 0 && !looping) return;
  if (chorus) {
    // The width is split around the common pitch: w = 0.2 lowers the left ratio by 0.05 semitone
    // and raises the right one by as much.
    ratio = LimitRatio(baseRatio * CoarseFine(m - w / 4));
    rightRatio = LimitRatio(baseRatio * CoarseFine(m + w / 4));
    return;
  }
  ratio = LimitRatio(baseRatio * CoarseFine(m));
  if (speed && !tempoSync) UpdateSpeedRatio();
}

void CCorvelRTOscillator::SetSpeedTranspose(float x) {
  if (!speed || (endStop && wrapCount != 0 && !looping)) return;
  if (x < -1) x = -1;
  if (x > 1) x = 1;
  // The input of -1..1 spans one octave down to one octave up.
  speedTransposeRatio = CoarseFine(12 * x);
  UpdateSpeedRatio();
}

// Sets how fast the timeline moves through the slices, apart from the pitch ratio. Tempo sync
// bases it on tempoRatio, otherwise it follows the pitch. The result is held between half and
// twice the pitch ratio: with ratio 1, a wanted rate of 3 becomes 2.
void CCorvelRTOscillator::UpdateSpeedRatio() {
  const double v = (tempoSync ? rateFactor * tempoRatio : ratio) * speedTransposeRatio;
  timelineRate = v;
  if (v > 2.0 * ratio) timelineRate = 2.0 * ratio;
  if (v < 0.5 * ratio) timelineRate = 0.5 * ratio;
  // While timeline and pitch run within 0.003 of each other the linear fade is used, otherwise the
  // sine fade.
  if (sample) fadeTable = (ratio - 0.003 < timelineRate && timelineRate < ratio + 0.003) ? sample->linearFade : sample->sineFade;
}

// Picks one of the sample's loop zones by a position from 0 to 1 and either commits it at once or
// leaves it pending for the next wrap. Force commits regardless of the phase; force with jump also
// restarts at the new loop's start.
void CCorvelRTOscillator::SelectLoop(float x, bool jump, bool force) {
  if (!sample || !zone || zone->PlayMode() == 4) return;
  const CCvSampleLoopZoneList* zones = sample->loopZones;
  // Selection is ignored after release, with chorus, and when the whole range is looped, since the
  // loop is not taken from the zones then.
  if (!zones || zones->GetCount() == 0 || !gate || sample->loopMode == 0 || chorus || wholeRangeLoop) return;
  const int n = zones->GetCount();
  // With four zones, 0.6 selects index 2; 1.0 would give 4 and is held at 3.
  int index = static_cast<int>(n * x);
  if (index < 0) index = 0;
  if (index > n - 1) index = n - 1;
  const CCvSampleLoopZone* lz = zones->Item(index);
  if (!lz) return;
  // Loops outside the frames or the play range are rejected before any state changes, so the
  // current loop carries on.
  if (lz->start < 0 || lz->end > frameCount || lz->start >= lz->end) return;
  if (hasRange && !(lz->end <= playEnd && lz->start >= playStart)) return;
  const int32_t oldIndex = loopChange.index;
  loopChange.index = index;
  // The live window is stored as the current one because the wrap needs the old start to carry the
  // phase over to the new loop.
  loopChange.currentStart = loopStart;
  loopChange.currentEnd = loopEnd;
  loopChange.newStart = lz->start;
  loopChange.newEnd = lz->end;
  loopChange.pending = true;
  loopChange.jump = jump;
  if (speed) speedLoopChange = loopChange;
  // The distance the phase covers in one block, used to see whether the new bound would be crossed
  // before the next call.
  const double reach = framesPerRender * static_cast<double>(ratio);
  bool now = false;
  if (speed) {
    now = grains.LoopChangeFitsNow(lz->end, reach);
  } else if (jump) {
    now = oldIndex == kNoLoop;
  } else if (!reverse) {
    // A loop that ends earlier can be taken at once only if this block stays short of its end.
    // With an end moving from 5000 to 3000 and a reach of 64, phase 2900 commits now, but phase
    // 3100 waits for the wrap at 5000.
    if (lz->end < loopChange.currentEnd) now = phase + reach < lz->end;
  } else {
    if (lz->start > loopChange.currentStart) now = phase + reach > lz->start;
  }
  if (!now && !force) return;
  CommitPendingLoop();
  if (speed) {
    speedLoopChange.pending = false;
    timelineLoopCount = 0;
    timelineLoopEnd = speedLoopChange.currentEnd = speedLoopChange.newEnd;
    speedLoopChange.currentStart = speedLoopChange.newStart;
    timelineLoopLength = speedLoopChange.newEnd - speedLoopChange.newStart;
  }
  // Checked again after the commit, because ShiftLoopWindow may have moved the window out of the
  // play range.
  const bool inside = !hasRange || (loopEnd <= playEnd && loopStart >= playStart);
  if (hasRange && !(sample->loopMode != 0 && inside)) {
    SetLooping(false);
    loopChange.pending = false;
    // SetLooping has just replaced the window by the tail, so the stored bounds are rewritten to
    // match it.
    loopChange.currentStart = loopChange.newStart = loopEnd - loopLength;
    loopChange.currentEnd = loopChange.newEnd = loopEnd;
  }
  if (!streamed) {
    // The guard frames still belong to the previous window. A tail needs silence after the end, a
    // loop needs its frames joined across the seam.
    if (endStop && !looping)
      ClearEndGuardFrames();
    else
      RefreshGuardFrames(loopStart, loopEnd);
  }
  if (force && jump && inside && sample->loopMode != 0) {
    loopSliceIndex = loopFirstSlice;
    startPosition = phase = rightPhase = loopStart;
  }
}

void CCorvelRTOscillator::CommitPendingLoop() {
  // Cleared before ShiftLoopWindow runs, which then updates both the current and the new bounds;
  // left set, it would move only the new ones.
  loopChange.pending = false;
  // Wraps are counted per window, since Sounding uses the count to tell whether the present window
  // has been passed.
  wrapCount = 0;
  loopStart = loopChange.currentStart = loopChange.newStart;
  loopEnd = loopChange.currentEnd = loopChange.newEnd;
  loopLength = loopChange.newEnd - loopChange.newStart;
  if (loopShift != 0) ShiftLoopWindow();
  if (speed) {
    // Going to the tail returns the slices to the zone's first one.
    if (loopChange.index == kNoLoop) {
      loopSliceIndex = loopFirstSlice = zone ? zone->beatIndex : 0;
    } else if (looping && !wholeRangeLoop) {
      // The selected loop zone's first slice is the one its start lies in.
      loopFirstSlice = SliceAt(loopStart);
    }
  }
}

void CCorvelRTOscillator::SetLooping(bool on) {
  if (on) {
    looping = true;
    endStop = !(sample && sample->loopInRelease);
    return;
  }
  // The tail window replaces the loop, and the index is cleared so that SelectLoop knows no loop
  // is active.
  looping = false;
  loopLength = tailLength;
  endStop = true;
  loopChange.index = kNoLoop;
  PlaceTailWindow();
}

// Moves the window by loopShift while keeping its length. A loop 100..300 shifted by -150 becomes
// 0..200. With rangeLimit 1001, shifting it by 800 would end at 1100, so it is placed at
// 800..1000.
void CCorvelRTOscillator::ShiftLoopWindow() {
  const double s = loopShift;
  if (s + loopStart >= 0) {
    if (s + loopEnd >= rangeLimit) {
      loopEnd = rangeLimit - 1;
      loopStart = loopEnd - loopLength;
    } else {
      loopStart = std::trunc(loopStart + s);
      loopEnd = std::trunc(loopEnd + s);
    }
  } else {
    loopStart = 0;
    loopEnd = loopLength;
  }
  if (!loopChange.pending) {
    loopChange.currentStart = loopChange.newStart = loopStart;
    loopChange.currentEnd = loopChange.newEnd = loopEnd;
  } else {
    // While a change is pending the current bounds must stay as they are, because the next wrap
    // measures from them.
    loopChange.newStart = loopStart;
    loopChange.newEnd = loopEnd;
  }
}

// Lets a loop that stops on release run on to its end. The tail is queued as a pending change: at
// the next wrap the phase passes the old loop end and continues toward the end of the play range.
void CCorvelRTOscillator::Release() {
  gate = false;
  if (endStop && looping) {
    // Sounding stays true for a released loop only while this count is 0, so earlier passes must
    // not end the voice before the tail is played.
    wrapCount = 0;
    if (!reverse) {
      loopChange.newStart = playEnd - tailLength;
      loopChange.newEnd = playEnd;
    } else {
      loopChange.newStart = playStart;
      loopChange.newEnd = playStart + tailLength;
    }
    loopChange.index = kNoLoop;
    loopChange.pending = true;
    if (speed) {
      timelineLoopCount = 0;
      speedLoopChange = loopChange;
    }
  }
  if (!streamed) ClearEndGuardFrames();
}

// Changes the key of a playing voice without touching its phase or loop. Modulation applied by
// SetPitch is not included until that is called again.
void CCorvelRTOscillator::Repitch(float k) {
  RefreshTables();
  key = k;
  if (sample) baseRatio = ratio = rightRatio = InitialPitchRatio();
}

// Tells whether the oscillator still has something to play. A loop that continues in release never
// ends by itself here. A released loop ends at its first wrap in the final window, and a sample
// without a loop gets one more, silent pass through its tail.
bool CCorvelRTOscillator::Sounding() const {
  if (!endStop) return true;
  if (looping) return gate || wrapCount == 0;
  return wrapCount <= soundingLimit;
}

// --- render --------------------------------------------------------------------

bool CCorvelRTOscillator::Render(CCorvelBuffer* out, bool* miss) {
  RefreshTables();
  bool m = false;
  out->RewindCursors();
  // Chorus needs two lanes even for a mono sample.
  out->SetStereo(stereo || chorus);
  // Streaming is tested first, so it takes precedence over reverse. Only these paths can report a
  // miss.
  if (streamed && sample) {
    m = stereo ? RenderStereoStream(out) : RenderMonoStream(out);
  } else if (reverse) {
    if (left16)
      stereo ? (highQuality ? ReverseSincStereo16(out) : ReverseLinearStereo16(out))
             : (highQuality ? ReverseSincMono16(out) : ReverseLinearMono16(out));
    else if (leftFloat)
      stereo ? (highQuality ? ReverseSincStereoFloat(out) : ReverseLinearStereoFloat(out))
             : (highQuality ? ReverseSincMonoFloat(out) : ReverseLinearMonoFloat(out));
    else
      out->Clear();
  } else if (left16) {
    stereo ? RenderStereo16(out) : RenderMono16(out);
  } else if (leftFloat) {
    stereo ? RenderStereoFloat(out) : RenderMonoFloat(out);
  } else {
    out->Clear();
  }
  if (miss) *miss = m;
  return Sounding();
}

void CCorvelRTOscillator::WrapForwardStep(double& p, double& E) {
  ++wrapCount;
  // Past the play range with no loop to hold it, the voice is muted rather than stopped, and the
  // phase keeps wrapping in the tail.
  if (endStop && p >= playEnd && (!looping || !gate)) scale = 0;
  const double oldEnd = E;
  if (loopChange.pending) {
    // A jump always moves the phase unless the target is the tail; otherwise it moves only if the
    // new end is not later. From loop 100..200 to 300..400, a jump takes phase 203 to 303, whereas
    // without one it stays at 203 and plays on to 400.
    const bool move = loopChange.jump ? loopChange.index != kNoLoop : !(loopChange.newEnd > loopChange.currentEnd);
    if (move) p = p - loopLength - loopChange.currentStart + loopChange.newStart;
    CommitPendingLoop();
    E = loopEnd;
  } else {
    p -= loopLength;
  }
  // The old end is used since the frames just played came from there and should precede the new
  // start. For the tail nothing is refreshed, which keeps the zeroed frames after the end.
  if (!(endStop && !looping)) RefreshGuardFrames(loopStart, oldEnd);
}

namespace {

template <typename T>
using CvLaneLoop = void (CCorvelRTOscillator::*)(CCorvelBuffer*, const T*&, int, float, double&);

// With chorus each oscillator renders one lane at a stride of two: the right
// lane from the second sample of the buffer, after its start delay, from the
// right channel when there is one.
template <typename T>
void RenderLane(CCorvelRTOscillator& o, CCorvelBuffer* out, const T* left, const T* right, CvLaneLoop<T> sinc,
                CvLaneLoop<T> linear) {
  const CvLaneLoop<T> loop = o.highQuality ? sinc : linear;
  if (o.rightLane) {
    out->readCursor = out->writeCursor = out->data + 1;
    const int n = o.ConsumeLaneAdvance(out);
    // Zero means that the whole block was spent on the lane's start delay and is already filled
    // with silence.
    if (n == 0) return;
    const T* d = right;
    (o.*loop)(out, d, n, o.rightRatio, o.rightPhase);
    return;
  }
  const int n = o.ConsumeLaneDelay(out);
  if (n == 0) return;
  const T* d = left;
  (o.*loop)(out, d, n, o.ratio, o.phase);
}

}  // namespace

void CCorvelRTOscillator::RenderMono16(CCorvelBuffer* out) {
  // Mono chorus feeds both lanes from the one channel; they differ in ratio and start delay.
  if (chorus) return RenderLane<int16_t>(*this, out, left16, left16, &CCorvelRTOscillator::LaneSinc16,
                                         &CCorvelRTOscillator::LaneLinear16);
  if (speed) return highQuality ? SpeedSincMono16(out) : SpeedLinearMono16(out);
  highQuality ? SincMono16(out) : LinearMono16(out);
}

void CCorvelRTOscillator::RenderMonoFloat(CCorvelBuffer* out) {
  if (chorus) return RenderLane<float>(*this, out, leftFloat, leftFloat, &CCorvelRTOscillator::LaneSincFloat,
                                       &CCorvelRTOscillator::LaneLinearFloat);
  if (speed) return highQuality ? SpeedSincMonoFloat(out) : SpeedLinearMonoFloat(out);
  highQuality ? SincMonoFloat(out) : LinearMonoFloat(out);
}

void CCorvelRTOscillator::RenderStereo16(CCorvelBuffer* out) {
  if (chorus) return RenderLane<int16_t>(*this, out, left16, right16, &CCorvelRTOscillator::LaneSinc16,
                                         &CCorvelRTOscillator::LaneLinear16);
  if (speed) return highQuality ? SpeedSincStereo16(out) : SpeedLinearStereo16(out);
  highQuality ? SincStereo16(out) : LinearStereo16(out);
}

void CCorvelRTOscillator::RenderStereoFloat(CCorvelBuffer* out) {
  if (chorus) return RenderLane<float>(*this, out, leftFloat, rightFloat, &CCorvelRTOscillator::LaneSincFloat,
                                       &CCorvelRTOscillator::LaneLinearFloat);
  if (speed) return highQuality ? SpeedSincStereoFloat(out) : SpeedLinearStereoFloat(out);
  highQuality ? SincStereoFloat(out) : LinearStereoFloat(out);
}

// The dispatchers keep to tail calls for the plain playback, the one of
// almost every streamed block; the chorus lanes take the call below.
bool CCorvelRTOscillator::RenderMonoStream(CCorvelBuffer* out) {
  const bool f16 = format == 2;
  if (chorus) return RenderStreamLane(out, 0);
  if (speed)
    return highQuality ? (f16 ? StreamSpeedSincMono16(out) : StreamSpeedSincMonoFloat(out))
                       : (f16 ? StreamSpeedLinearMono16(out) : StreamSpeedLinearMonoFloat(out));
  return highQuality ? (f16 ? StreamSincMono16(out) : StreamSincMonoFloat(out))
                     : (f16 ? StreamLinearMono16(out) : StreamLinearMonoFloat(out));
}

bool CCorvelRTOscillator::RenderStereoStream(CCorvelBuffer* out) {
  const bool f16 = format == 2;
  if (chorus) return RenderStreamLane(out, rightLane ? 1 : 0);
  if (speed)
    return highQuality ? (f16 ? StreamSpeedSincStereo16(out) : StreamSpeedSincStereoFloat(out))
                       : (f16 ? StreamSpeedLinearStereo16(out) : StreamSpeedLinearStereoFloat(out));
  return highQuality ? (f16 ? StreamSincStereo16(out) : StreamSincStereoFloat(out))
                     : (f16 ? StreamLinearStereo16(out) : StreamLinearStereoFloat(out));
}

bool CCorvelRTOscillator::RenderStreamLane(CCorvelBuffer* out, int c) {
  const bool f16 = format == 2;
  // Taken by reference, so the lane loop advances the phase that belongs to this lane.
  double& p = rightLane ? rightPhase : phase;
  const float r = rightLane ? rightRatio : ratio;
  if (rightLane) out->readCursor = out->writeCursor = out->data + 1;
  const int n = rightLane ? ConsumeLaneAdvance(out) : ConsumeLaneDelay(out);
  // A fully delayed block fetches nothing, so it cannot be a miss.
  if (n == 0) return false;
  return highQuality ? (f16 ? StreamLaneSinc16(out, c, n, r, p) : StreamLaneSincFloat(out, c, n, r, p))
                     : (f16 ? StreamLaneLinear16(out, c, n, r, p) : StreamLaneLinearFloat(out, c, n, r, p));
}

void CCorvelRTOscillator::LinearMono16(CCorvelBuffer* out) {
  CvForwardLoop<int16_t, false>(*this, out, CvLinearKernel{}, left16, 0, left16, framesPerRender, ratio, phase, 1);
}
void CCorvelRTOscillator::LinearMonoFloat(CCorvelBuffer* out) {
  CvForwardLoop<float, false>(*this, out, CvLinearKernel{}, leftFloat, 0, leftFloat, framesPerRender, ratio, phase, 1);
}
void CCorvelRTOscillator::SincMono16(CCorvelBuffer* out) {
  // The kernel is chosen once per block from the ratio, so that higher ratios can use a lower
  // cutoff.
  const CvSincKernel k{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, ratio)]};
  CvForwardLoop<int16_t, false>(*this, out, k, left16, 0, left16, framesPerRender, ratio, phase, 1);
}
void CCorvelRTOscillator::SincMonoFloat(CCorvelBuffer* out) {
  const CvSincKernel k{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, ratio)]};
  CvForwardLoop<float, false>(*this, out, k, leftFloat, 0, leftFloat, framesPerRender, ratio, phase, 1);
}
void CCorvelRTOscillator::LinearStereo16(CCorvelBuffer* out) {
  CvForwardLoop<int16_t, true>(*this, out, CvLinearKernel{}, left16, 0, right16, framesPerRender, ratio, phase, 2);
}
void CCorvelRTOscillator::LinearStereoFloat(CCorvelBuffer* out) {
  CvForwardLoop<float, true>(*this, out, CvLinearKernel{}, leftFloat, 0, rightFloat, framesPerRender, ratio, phase, 2);
}
void CCorvelRTOscillator::SincStereo16(CCorvelBuffer* out) {
  const CvSincKernel k{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, ratio)]};
  CvForwardLoop<int16_t, true>(*this, out, k, left16, 0, right16, framesPerRender, ratio, phase, 2);
}
void CCorvelRTOscillator::SincStereoFloat(CCorvelBuffer* out) {
  const CvSincKernel k{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, ratio)]};
  CvForwardLoop<float, true>(*this, out, k, leftFloat, 0, rightFloat, framesPerRender, ratio, phase, 2);
}

// Reverse playback and the speed mode belong to the vectorised class. Here they
// write silence, so a buffer never carries an earlier block's samples.
void CCorvelRTOscillator::ClearBlock(CCorvelBuffer* out) {
  out->Clear();
  // The cursor is left after the last sample, where a normal render would leave it.
  out->writeCursor = out->data + out->count;
}
void CCorvelRTOscillator::ReverseLinearMono16(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::ReverseLinearStereo16(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::ReverseLinearMonoFloat(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::ReverseLinearStereoFloat(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::ReverseSincMono16(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::ReverseSincMonoFloat(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::ReverseSincStereo16(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::ReverseSincStereoFloat(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::SpeedLinearMono16(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::SpeedLinearStereo16(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::SpeedSincMono16(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::SpeedSincStereo16(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::SpeedLinearMonoFloat(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::SpeedLinearStereoFloat(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::SpeedSincMonoFloat(CCorvelBuffer* out) { ClearBlock(out); }
void CCorvelRTOscillator::SpeedSincStereoFloat(CCorvelBuffer* out) { ClearBlock(out); }
// Silence needs no stream data, so these report no miss.
bool CCorvelRTOscillator::StreamSpeedLinearMono16(CCorvelBuffer* out) { ClearBlock(out); return false; }
bool CCorvelRTOscillator::StreamSpeedSincMono16(CCorvelBuffer* out) { ClearBlock(out); return false; }
bool CCorvelRTOscillator::StreamSpeedSincMonoFloat(CCorvelBuffer* out) { ClearBlock(out); return false; }
bool CCorvelRTOscillator::StreamSpeedLinearStereo16(CCorvelBuffer* out) { ClearBlock(out); return false; }
bool CCorvelRTOscillator::StreamSpeedLinearMonoFloat(CCorvelBuffer* out) { ClearBlock(out); return false; }
bool CCorvelRTOscillator::StreamSpeedLinearStereoFloat(CCorvelBuffer* out) { ClearBlock(out); return false; }
bool CCorvelRTOscillator::StreamSpeedSincStereo16(CCorvelBuffer* out) { ClearBlock(out); return false; }
bool CCorvelRTOscillator::StreamSpeedSincStereoFloat(CCorvelBuffer* out) { ClearBlock(out); return false; }

// Writes silence while the phase moves on and wraps as usual. With a stride of 2 and a width of 1,
// the other lane's samples in the buffer are left alone.
void CCorvelRTOscillator::SkipFramesAt(CCorvelBuffer* out, int n, int stride, int width) {
  float* w = out->writeCursor;
  const double step = ratio;
  for (int j = 0; j < n; ++j) {
    w[0] = 0;
    if (width == 2) w[1] = 0;
    w += stride;
    phase += step;
    if (phase >= loopEnd) {
      phase -= loopLength;
      ++wrapCount;
    }
  }
  out->writeCursor = w;
}
void CCorvelRTOscillator::SkipMono(CCorvelBuffer* out) { SkipFramesAt(out, framesPerRender, 1, 1); }
void CCorvelRTOscillator::SkipStereo(CCorvelBuffer* out) { SkipFramesAt(out, framesPerRender, 2, 2); }
void CCorvelRTOscillator::SkipFrames(CCorvelBuffer* out, int n) { SkipFramesAt(out, n, 2, 1); }

// Uses up a positive laneDelay and returns how many frames remain to be rendered. With 64 frames
// per block and a delay of 100, the first call returns 0 and leaves 36; the second skips 36 and
// returns 28.
int CCorvelRTOscillator::ConsumeLaneDelay(CCorvelBuffer* out) {
  const int d = laneDelay, f = framesPerRender;
  if (d <= 0) return f;
  if (d < f) {
    SkipFrames(out, d);
    laneDelay = 0;
    return f - d;
  }
  laneDelay -= f;
  SkipFrames(out, f);
  return 0;
}

// The counterpart for a negative laneDelay: with -20 and 64 frames, 20 are skipped and 44
// returned. A positive value is ignored here, so one signed field can hold back either lane.
int CCorvelRTOscillator::ConsumeLaneAdvance(CCorvelBuffer* out) {
  const int d = laneDelay, f = framesPerRender;
  if (d >= 0) return f;
  const int a = -d;
  if (a < f) {
    SkipFrames(out, a);
    laneDelay = 0;
    return f - a;
  }
  laneDelay += f;
  SkipFrames(out, f);
  return 0;
}

void CCorvelRTOscillator::LaneLinear16(CCorvelBuffer* out, const int16_t*& d, int n, float r, double& p) {
  CvForwardLoop<int16_t, false>(*this, out, CvLinearKernel{}, d, ChannelOf(*this, d), d, n, r, p, 2);
}
void CCorvelRTOscillator::LaneLinearFloat(CCorvelBuffer* out, const float*& d, int n, float r, double& p) {
  CvForwardLoop<float, false>(*this, out, CvLinearKernel{}, d, ChannelOf(*this, d), d, n, r, p, 2);
}
void CCorvelRTOscillator::LaneSinc16(CCorvelBuffer* out, const int16_t*& d, int n, float r, double& p) {
  // The band follows the lane's own ratio, since chorus tunes the two lanes apart.
  const CvSincKernel k{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, r)]};
  CvForwardLoop<int16_t, false>(*this, out, k, d, ChannelOf(*this, d), d, n, r, p, 2);
}
void CCorvelRTOscillator::LaneSincFloat(CCorvelBuffer* out, const float*& d, int n, float r, double& p) {
  const CvSincKernel k{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, r)]};
  CvForwardLoop<float, false>(*this, out, k, d, ChannelOf(*this, d), d, n, r, p, 2);
}

// --- guard frames --------------------------------------------------------------

void CCorvelRTOscillator::RefreshGuardFrames(double s, double e) {
  if (streamed) return;
  const int n = frameCount;
  // At most one data width is bound, and the helpers return at once on a null pointer, so both can
  // be called without testing the format.
  RefreshEdge<int16_t>(edge[0], left16, n, s, e);
  if (right16 != left16) RefreshEdge<int16_t>(edge[1], right16, n, s, e);
  RefreshEdge<float>(edge[0], leftFloat, n, s, e);
  if (rightFloat != leftFloat) RefreshEdge<float>(edge[1], rightFloat, n, s, e);
}

void CCorvelRTOscillator::ClearEndGuardFrames() {
  if (streamed) return;
  const int n = frameCount;
  ClearEdgeEnd<int16_t>(edge[0], left16, n);
  if (right16 != left16) ClearEdgeEnd<int16_t>(edge[1], right16, n);
  ClearEdgeEnd<float>(edge[0], leftFloat, n);
  if (rightFloat != leftFloat) ClearEdgeEnd<float>(edge[1], rightFloat, n);
}

// --- streaming -----------------------------------------------------------------

int32_t CCorvelRTOscillator::FetchFromSample(int n, double position, float r, int channel, CCvSampleSegments* table) {
  // Hands over both the present and the pending window, so the segments fetched can cover a loop
  // change that falls inside the block.
  CCvLoopState state;
  state.loopStart = loopChange.currentStart;
  state.nextLoopStart = loopChange.newStart;
  state.loopEnd = loopChange.currentEnd;
  state.nextLoopEnd = loopChange.newEnd;
  state.loopIndex = loopChange.index;
  state.switchPending = loopChange.pending ? 1 : 0;
  state.testFlag = loopChange.jump ? 1 : 0;
  return sample->FetchKept(n, position, r, &state, streamReaders, table, channel, &streamCache);
}

int32_t CCorvelRTOscillator::WaitForReads(int32_t flags, int n, double position, float r, int channel,
                                          CCvSampleSegments* table) {
  // Repeats the fetch after each completed wait until no flags remain, at most kStreamReadWaits
  // times. Without a wait object the flags are returned as they came, so the caller does not
  // block.
  CCvStreamReadWait* wait = creator ? creator->ReadWait() : nullptr;
  for (int i = 0; wait && flags != 0 && i < kStreamReadWaits && wait->AwaitReads(); ++i)
    flags = FetchFromSample(n, position, r, channel, table);
  return flags;
}

bool CCorvelRTOscillator::NextStreamBuffer(CvRTStreamCursor& c, int channel, double E, double* newEnd,
                                           const CCvSampleSegments* table) {
  double pos;
  bool wrapped = false;
  int segment;
  *newEnd = E;
  // The cursor counts from its buffer's start. With start 4096, position 904.5 and a loop end of
  // 5000, the absolute position is 5000.5, which is a wrap.
  if (c.position >= E - c.start) {
    pos = c.position + c.start;
    if (endStop && pos >= playEnd && (!looping || !gate)) scale = 0;
    if (loopChange.pending) {
      // This is the same rule as in WrapForwardStep, but the change is not committed here, because
      // the other channel may still need the old bounds.
      const bool move = loopChange.jump ? loopChange.index != kNoLoop : !(loopChange.newEnd > loopChange.currentEnd);
      if (move) pos = pos - loopLength - loopChange.currentStart + loopChange.newStart;
      *newEnd = loopChange.newEnd;
    } else {
      pos -= loopLength;
    }
    // A wrap continues in the segment reserved for the loop start; otherwise the next segment
    // follows on.
    segment = (table ? *table : segments).wrap[channel];
    wrapped = true;
  } else {
    segment = c.segment + 1;
    pos = c.position + c.start;
  }
  if (!LoadCursor(c, channel, segment, pos, *newEnd, table)) {
    // pos is absolute by now, so it is made relative to the cursor again even when the load fails.
    c.position = pos - c.start;
  }
  return wrapped;
}

void CCorvelRTOscillator::AdvanceStreamBuffers(double E, CvRTStreamCursor& c0, CvRTStreamCursor& c1, bool* w0,
                                               bool* w1) {
  double e0 = E, e1 = E;
  *w0 = *w1 = false;
  if (c0.position >= c0.relativeEnd) *w0 = NextStreamBuffer(c0, 0, E, &e0);
  if (c1.position >= c1.relativeEnd) *w1 = NextStreamBuffer(c1, 1, E, &e1);
  // Only the left channel counts, so a stereo wrap is not counted twice.
  if (*w0) ++wrapCount;
  // The commit clears the pending flag and changes loopLength. Doing it after just one channel had
  // wrapped would send the other to a different position.
  if (*w0 && *w1 && loopChange.pending) CommitPendingLoop();
}

bool CCorvelRTOscillator::StreamLinearMono16(CCorvelBuffer* out) {
  return CvStreamLoop<int16_t, false>(*this, out, CvLinearKernel{});
}
bool CCorvelRTOscillator::StreamLinearMonoFloat(CCorvelBuffer* out) {
  return CvStreamLoop<float, false>(*this, out, CvLinearKernel{});
}
bool CCorvelRTOscillator::StreamLinearStereo16(CCorvelBuffer* out) {
  return CvStreamLoop<int16_t, true>(*this, out, CvLinearKernel{});
}
bool CCorvelRTOscillator::StreamLinearStereoFloat(CCorvelBuffer* out) {
  return CvStreamLoop<float, true>(*this, out, CvLinearKernel{});
}
bool CCorvelRTOscillator::StreamSincMono16(CCorvelBuffer* out) {
  return CvStreamLoop<int16_t, false>(*this, out, CvSincKernel{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, ratio)]});
}
bool CCorvelRTOscillator::StreamSincMonoFloat(CCorvelBuffer* out) {
  return CvStreamLoop<float, false>(*this, out, CvSincKernel{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, ratio)]});
}
bool CCorvelRTOscillator::StreamSincStereo16(CCorvelBuffer* out) {
  return CvStreamLoop<int16_t, true>(*this, out, CvSincKernel{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, ratio)]});
}
bool CCorvelRTOscillator::StreamSincStereoFloat(CCorvelBuffer* out) {
  return CvStreamLoop<float, true>(*this, out, CvSincKernel{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, ratio)]});
}
bool CCorvelRTOscillator::StreamLaneLinear16(CCorvelBuffer* out, int c, int n, float r, double& p) {
  return CvStreamLane<int16_t>(*this, out, CvLinearKernel{}, c, n, r, p);
}
bool CCorvelRTOscillator::StreamLaneLinearFloat(CCorvelBuffer* out, int c, int n, float r, double& p) {
  return CvStreamLane<float>(*this, out, CvLinearKernel{}, c, n, r, p);
}
bool CCorvelRTOscillator::StreamLaneSinc16(CCorvelBuffer* out, int c, int n, float r, double& p) {
  // As in the in-memory lanes, the kernel band comes from the ratio passed in, not from the
  // oscillator's main one.
  return CvStreamLane<int16_t>(*this, out, CvSincKernel{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, r)]}, c, n, r, p);
}
bool CCorvelRTOscillator::StreamLaneSincFloat(CCorvelBuffer* out, int c, int n, float r, double& p) {
  return CvStreamLane<float>(*this, out, CvSincKernel{bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, r)]}, c, n, r, p);
}

int CorvelKernelBand(const CCorvelBandLimitedTable* table, float r) {
  // Finds the first band whose limit is not below r. With limits starting 1.0 and 1.5, a ratio of
  // 1.2 gives band 1; a ratio above all six limits gives 6, so the table needs seven kernels.
  int k = 0;
  while (k < 6 && r > table->bandLimit[k]) ++k;
  return k;
}
