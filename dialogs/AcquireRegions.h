#pragma once
// The arithmetic of the acquire dialog that needs no window: the level gate
// that cuts a recording into regions, the pairs of markers that stand for
// the regions on the waveform, how regions overlap, the names and file names
// made for them, and the steps of its zoom, scroll bars and mouse wheel.
#include <cstdint>
#include <string>
#include <vector>

#include "views/sampleeditor/WaveformMarker.h"

// Frames of a region, both inclusive.
struct GateRegion {
  int32_t first = 0;
  int32_t last = 0;
  bool operator==(const GateRegion&) const = default;
};

// The least distance between a region's start and end while they are
// dragged or typed; also the length a gate region must exceed to be kept.
inline constexpr int32_t kRegionMargin = 8;

inline constexpr int32_t kGateLevelMinimum = -960;  // tenths of a dB
inline constexpr int32_t kGateLevelMaximum = 0;
inline constexpr int32_t kGateMsMaximum = 500;

// ms x rate x 0.001, rounded half away from zero.
int32_t MillisecondsToFrames(int32_t ms, uint32_t rate);
// The gate's linear amplitude for a level in tenths of a decibel.
float GateThresholdFromTenths(int32_t tenths);
// The level in dB of a linear threshold, raised to -96 when below.
double GateDecibelsFromThreshold(float threshold);
// Tenths of a dB rounded half away from zero.
int32_t DecibelsToTenths(double db);

// Scans the frames with the gate: a region opens on the first frame louder
// than the level (either channel), widened by pre frames, and closes once
// the signal has stayed below the level for hold frames; regions of
// kRegionMargin + 1 frames or fewer are dropped. right may be null (mono).
// A hold of 0 closes a region on its first quiet frame.
std::vector<GateRegion> ScanLevelGate(const float* left, const float* right, int32_t frames, float level,
                                      int32_t pre, int32_t hold);

// Inclusive overlap: the gate's test against the regions already there.
inline bool RegionsOverlap(const GateRegion& a, const GateRegion& b) {
  return b.last >= a.first && a.last >= b.first;
}
// Strict overlap: a selection that only touches a region at its edge does
// not reach into it.
inline bool SelectionReachesInto(int32_t start, int32_t end, const GateRegion& region) {
  return region.first < end && start < region.last;
}

// A typed start or end frame held to what a drag of its marker allows: a
// start from 0 to last - margin, an end from first + margin to the last
// frame of the source.
int32_t ClampRegionEdge(bool start, int32_t typed, const GateRegion& region, int32_t frameCount,
                        int32_t margin = kRegionMargin);

// --- markers -----------------------------------------------------------------
// Each region is a start marker (loop start type) right followed by its end
// marker (loop end type), both owned by the region's row; regions follow in
// the order they were made.
void AppendRegionMarkers(WaveformMarkerList& markers, const void* owner, const GateRegion& region,
                         bool highlighted, bool locked);
// The two markers of a row; null where missing.
void FindRegionMarkers(WaveformMarkerList& markers, const void* owner, WaveformMarker** start,
                       WaveformMarker** end);
// Removes exactly the row's two markers.
void RemoveRegionMarkers(WaveformMarkerList& markers, const void* owner);
// The other marker of a region: the start right before an end, the end
// right after a start; null when there is none.
const WaveformMarker* RegionPartner(const WaveformMarkerList& markers, const WaveformMarker* marker);

// --- names -------------------------------------------------------------------
// The base name of "Set Names" with one blank after it; "Region " for none.
std::u16string RegionNamePrefix(const std::u16string& base);
// A row's name as a file name: characters a long file name cannot hold
// become "-".
std::u16string RegionFileName(const std::u16string& name, const std::u16string& extension);
// A name the user typed for a file, with the extension: kept as typed but for
// what a file name cannot hold ("/", NUL) and control characters, which
// become "-", so that the file stays in its folder.
std::u16string TypedFileName(const std::u16string& typed, const std::u16string& extension);

// --- navigation --------------------------------------------------------------
// The scroll bar codes the dialog's bars answer.
enum AcquireScrollCode : int {
  kScrollLineBack = 0,
  kScrollLineForward = 1,
  kScrollPageBack = 2,
  kScrollPageForward = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollToStart = 6,
  kScrollToEnd = 7,
  kScrollEnd = 8,
};
// The horizontal bar's new position: limit is maximum - page + 1.
int32_t HorizontalScrollTarget(int code, int32_t pos, int32_t minimum, int32_t limit, int32_t page, int32_t step,
                               int32_t track);

// Wheel deltas in notches of 120, the rest kept for the next message.
struct WheelNotches {
  int32_t remainder = 0;
  int32_t Take(int32_t delta);
};
