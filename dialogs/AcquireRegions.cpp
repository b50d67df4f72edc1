/*
 * Holds the window-free calculations for cutting a recording into regions: unit conversions, the
 * level gate, edge limits, marker pairs, names, scroll targets and wheel steps. ScanLevelGate
 * takes its level as a linear amplitude and its times in frames, which GateThresholdFromTenths and
 * MillisecondsToFrames produce. The marker functions rely on each region's start marker standing
 * directly before its end marker. Apart from WheelNotches, which carries a remainder between
 * calls, nothing here keeps state.
 */
#include "dialogs/AcquireRegions.h"

#include <algorithm>
#include <cmath>

// The product is formed in double, so it cannot overflow 32 bits on the way: 20 ms at 44100 gives
// 882 frames.
int32_t MillisecondsToFrames(int32_t ms, uint32_t rate) {
  return static_cast<int32_t>(std::llround(static_cast<double>(ms) * rate * 0.001));
}

// -300 tenths are -30 dB, and 10 to the power of -1.5 gives about 0.0316.
float GateThresholdFromTenths(int32_t tenths) {
  const float db = static_cast<float>(tenths) * 0.1f;
  return std::fabs(std::pow(10.0f, db * 0.05f));
}

double GateDecibelsFromThreshold(float threshold) {
  // A threshold of 0 (or less) has no level: the floor of the range.
  const double db = threshold > 0.0f ? 20.0 * std::log10(static_cast<double>(threshold)) : -96.0;
  // Levels above 0 dB pass unchanged; the limit applies at the bottom alone.
  return db < -96.0 ? -96.0 : db;
}

int32_t DecibelsToTenths(double db) { return static_cast<int32_t>(std::llround(db * 10.0)); }

std::vector<GateRegion> ScanLevelGate(const float* left, const float* right, int32_t frames, float level,
                                      int32_t pre, int32_t hold) {
  std::vector<GateRegion> found;
  if (!left || frames <= 0) return found;
  pre = std::max(pre, 0);
  hold = std::max(hold, 0);
  // The comparison is strict: a sample exactly at the level counts as quiet, so at level 0 just
  // pure zeros are quiet.
  auto loud = [&](int32_t i) { return std::fabs(left[i]) > level || (right && std::fabs(right[i]) > level); };
  auto keep = [&](int32_t first, int32_t last) {
    last = std::clamp(last, 0, frames - 1);
    // The end must lie more than 8 frames after the start, so the shortest region kept has 10
    // frames, such as 100 to 109.
    if (last > first + kRegionMargin) found.push_back({first, last});
  };
  bool idle = true;
  int32_t countdown = 0, first = 0;
  for (int32_t i = 0; i < frames; ++i) {
    const bool isLoud = loud(i);
    if (idle) {
      if (isLoud) {
        idle = false;
        countdown = hold;
        // The widened start may reach back into the region before it, since regions are not merged
        // when pre is longer than the quiet between them.
        first = std::max(0, i - pre);
      }
      continue;
    }
    if (hold == 0) {
      // Without a hold the region ends as soon as the signal is quiet: its
      // last loud frame plus the margin.
      if (!isLoud || i == frames - 1) {
        // A quiet frame i means the signal ended one frame earlier; a loud one gets here at the
        // end of the source and is itself the end.
        keep(first, (isLoud ? i : i - 1) + pre);
        idle = true;
      }
      continue;
    }
    if (isLoud) countdown = hold;
    --countdown;
    if (countdown == 0 || i == frames - 1) {
      // Cut short by the end of the source, the region ends where its hold
      // would have ended it: the loud frames of its last hold stay in.
      keep(first, i + countdown - hold + pre);
      idle = true;
    }
  }
  return found;
}

// For a region 100 to 200 and a margin of 8, a start is held to 0..192 and an end to
// 108..frameCount - 1.
int32_t ClampRegionEdge(bool start, int32_t typed, const GateRegion& region, int32_t frameCount, int32_t margin) {
  int32_t low = 0, high = 0;
  if (start) {
    high = region.last - margin;
  } else {
    low = region.first + margin;
    high = frameCount - 1;
  }
  // A region shorter than the margin (or a source gone) leaves no room: the
  // nearer end of what there is.
  if (high < low) high = low;
  // With high raised to low, one value remains: a start in a region ending at frame 5 becomes 0
  // whatever was typed.
  return std::min(std::max(typed, low), high);
}

// --- markers -----------------------------------------------------------------

void AppendRegionMarkers(WaveformMarkerList& markers, const void* owner, const GateRegion& region,
                         bool highlighted, bool locked) {
  // The order of this pair matters, because RegionPartner finds the other end by looking at the
  // neighbouring element.
  for (const auto& [type, frame] : {std::pair{kMarkerLoopStart, region.first}, std::pair{kMarkerLoopEnd, region.last}}) {
    WaveformMarker m;
    m.type = type;
    m.frame = frame;
    m.owner = owner;
    m.highlighted = highlighted;
    m.locked = locked;
    markers.push_back(m);
  }
}

// The pointers lead into the list itself and go stale once markers are added or removed. Either
// output may be null, and the first match of each type wins.
void FindRegionMarkers(WaveformMarkerList& markers, const void* owner, WaveformMarker** start,
                       WaveformMarker** end) {
  if (start) *start = nullptr;
  if (end) *end = nullptr;
  for (WaveformMarker& m : markers) {
    if (m.owner != owner) continue;
    if (m.type == kMarkerLoopStart && start && !*start) *start = &m;
    if (m.type == kMarkerLoopEnd && end && !*end) *end = &m;
  }
}

void RemoveRegionMarkers(WaveformMarkerList& markers, const void* owner) {
  // Without this check a null owner would remove the markers that belong to no row.
  if (!owner) return;
  std::erase_if(markers, [owner](const WaveformMarker& m) { return m.owner == owner; });
}

// The marker must be an element of this very list, since its position is worked out from its
// address; a copy yields null. Types are compared, owners are not.
const WaveformMarker* RegionPartner(const WaveformMarkerList& markers, const WaveformMarker* marker) {
  if (!marker || markers.empty() || marker < markers.data() || marker >= markers.data() + markers.size())
    return nullptr;
  const size_t i = static_cast<size_t>(marker - markers.data());
  if (marker->type == kMarkerLoopEnd && i > 0 && markers[i - 1].type == kMarkerLoopStart) return &markers[i - 1];
  if (marker->type == kMarkerLoopStart && i + 1 < markers.size() && markers[i + 1].type == kMarkerLoopEnd)
    return &markers[i + 1];
  return nullptr;
}

// --- names -------------------------------------------------------------------

std::u16string RegionNamePrefix(const std::u16string& base) {
  if (base.empty()) return u"Region ";
  // Both "Kick" and "Kick " give "Kick ", so a number can follow directly.
  return base.back() == u' ' ? base : base + u' ';
}

// The extension goes through the same replacement: "A/B" with ".wav" becomes "A-B.wav".
std::u16string RegionFileName(const std::u16string& name, const std::u16string& extension) {
  std::u16string out = name + extension;
  for (char16_t& c : out)
    if (c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos) c = u'-';
  return out;
}

// Unlike RegionFileName this keeps characters such as ":" and "?", but also replaces 0x7F.
std::u16string TypedFileName(const std::u16string& typed, const std::u16string& extension) {
  std::u16string out = typed + extension;
  for (char16_t& c : out)
    if (c < 0x20 || c == 0x7F || c == u'/') c = u'-';
  return out;
}

// --- navigation --------------------------------------------------------------

int32_t HorizontalScrollTarget(int code, int32_t pos, int32_t minimum, int32_t limit, int32_t page, int32_t step,
                               int32_t track) {
  step = std::max(step, 1);
  switch (code) {
    // A line step is not held to the range: from 3 with a step of 10 it returns -7. The page steps
    // below do stop at the ends.
    case kScrollLineBack: return pos > minimum ? pos - step : pos;
    case kScrollLineForward: return pos < limit ? pos + step : pos;
    case kScrollPageBack: return pos > minimum ? std::max(pos - page, minimum) : pos;
    case kScrollPageForward: return pos < limit ? std::min(pos + page, limit) : pos;
    case kScrollThumbPosition:
    case kScrollThumbTrack: return track;
    case kScrollToStart: return minimum;
    case kScrollToEnd: return limit;
    default: return pos;
  }
}

// Three deltas of 50 give 0, 0 and 1 notch with 30 left over. Division truncates towards zero, so
// -130 gives -1 and leaves -10. The cast reads the low 16 bits as signed, turning 65416 into -120.
int32_t WheelNotches::Take(int32_t delta) {
  const int32_t sum = remainder + static_cast<int16_t>(delta);
  const int32_t notches = sum / 120;
  remainder = sum - 120 * notches;
  return notches;
}
