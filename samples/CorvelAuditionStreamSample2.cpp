#include "samples/CorvelAuditionStreamSample2.h"

#include <cstring>

#include "os/OsRealtime.h"
#include "samples/CorvelStreamSample.h"

CCorvelAuditionStreamSample2::CCorvelAuditionStreamSample2(CCorvelSample& bank) {
  CopyAttributes(bank);
  auto* streamed = dynamic_cast<CCorvelStreamSample*>(&bank);
  // Interleaved frames of an imported audio file are no channel planes: such
  // a sample gets no frames rather than wrong ones.
  if (!streamed || !bank.dataStream || bank.audioFile || !gCorvelPlatform) return;
  const std::filesystem::path path = bank.dataStream->GetPath();
  if (path.empty() || !gCorvelPlatform->MapFileReadOnly(path, &view_, &mapping_) || !view_) {
    view_ = nullptr;
    return;
  }
  // The file comes from outside: every channel must lie inside the mapping.
  const int64_t bytes = static_cast<int64_t>(width) * frameCount;
  auto inside = [&](int32_t position) {
    return position >= 0 && bytes >= 0 && position + bytes <= static_cast<int64_t>(mapping_.size);
  };
  const int32_t left = streamed->channelPosition[0];
  const int32_t right = IsStereo() ? streamed->channelPosition[1] : left;
  if ((width != 2 && width != 4) || !inside(left) || !inside(right)) return;
  auto* base = static_cast<uint8_t*>(view_);
  leftBlock = base + left;
  rightBlock = IsStereo() ? base + right : leftBlock;
}

CCorvelAuditionStreamSample2::~CCorvelAuditionStreamSample2() {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(frameCount > 0 ? frameCount : 0);
  for (int32_t c = 0; c < 2; ++c) {
    if (!locked_[c]) continue;
    OsUnlockRealtimeMemory(ChannelBlock(c), bytes);
    OsForgetLockedBytes(locked_[c]);
  }
  leftBlock = rightBlock = nullptr;  // inside the mapping, not ours to free
  if (view_) gCorvelPlatform->UnmapFile(view_, &mapping_);
}

void* CCorvelAuditionStreamSample2::GetChannelData(int32_t channel) { return ChannelBlock(channel); }

void CCorvelAuditionStreamSample2::CopyRawChannel(void* destination, uint32_t, int32_t channel) {
  const uint8_t* frames = ChannelBlock(channel);
  if (!destination || !frames) return;
  std::memcpy(static_cast<uint8_t*>(destination) + kCvGuardFrames * width, frames,
              static_cast<size_t>(width) * static_cast<size_t>(frameCount));
}

template <typename T>
T CCorvelAuditionStreamSample2::GetFrame(int32_t channel, int32_t index, const T (&guard)[2][4],
                                         const T (&tail)[2][kTailFrames]) {
  const int32_t c = channel == 1 ? 1 : 0;
  if (index < -4) return 0;
  if (index < 0) return guard[c][index + 4];
  if (index < frameCount) {
    const uint8_t* frames = ChannelBlock(c);
    if (!frames || width != static_cast<int16_t>(sizeof(T))) return 0;
    T value;
    std::memcpy(&value, frames + static_cast<size_t>(index) * sizeof(T), sizeof(T));
    return value;
  }
  const int64_t k = static_cast<int64_t>(index) - frameCount;
  return k < kTailFrames - 1 ? tail[c][k] : T{0};
}

template <typename T>
void CCorvelAuditionStreamSample2::SetFrame(int32_t channel, int32_t index, T value, T (&guard)[2][4],
                                            T (&tail)[2][kTailFrames]) {
  const int32_t c = channel == 1 ? 1 : 0;
  if (index < -4) return;
  if (index < 0) {
    guard[c][index + 4] = value;
    return;
  }
  if (index < frameCount) return;  // the mapping is read-only
  const int64_t k = static_cast<int64_t>(index) - frameCount;
  if (k < kTailFrames) tail[c][k] = value;
}

float CCorvelAuditionStreamSample2::GetFloatFrame(int32_t channel, int32_t index) {
  return GetFrame(channel, index, floatGuard_, floatTail_);
}
void CCorvelAuditionStreamSample2::SetFloatFrame(int32_t channel, int32_t index, float value) {
  SetFrame(channel, index, value, floatGuard_, floatTail_);
}
int16_t CCorvelAuditionStreamSample2::GetShortFrame(int32_t channel, int32_t index) {
  return GetFrame(channel, index, shortGuard_, shortTail_);
}
void CCorvelAuditionStreamSample2::SetShortFrame(int32_t channel, int32_t index, int16_t value) {
  SetFrame(channel, index, value, shortGuard_, shortTail_);
}

void CCorvelAuditionStreamSample2::FaultInFrames(int32_t first, int32_t end) {
  first = first < 0 ? 0 : first;
  end = end > frameCount || end < 0 ? frameCount : end;
  if (first >= end) return;
  constexpr size_t kStep = 4096;  // no larger than a page
  for (int32_t c = 0; c < (IsStereo() && rightBlock != leftBlock ? 2 : 1); ++c) {
    const uint8_t* frames = ChannelBlock(c);
    if (!frames) continue;
    // Locked, the pages stay in memory for as long as this copy is played,
    // however the machine runs short: the audio thread never faults one in.
    // The whole channel, once, as the range played may be widened.
    if (locked_[c]) continue;
    locked_[c] = OsTryLockMemory(frames, static_cast<size_t>(width) * static_cast<size_t>(frameCount));
    if (locked_[c]) continue;
    // Past the lock limit the pages are at least read in before the start.
    const size_t from = static_cast<size_t>(first) * static_cast<size_t>(width);
    const size_t to = static_cast<size_t>(end) * static_cast<size_t>(width);
    uint8_t sum = 0;
    for (size_t b = from; b < to; b += kStep) sum = static_cast<uint8_t>(sum + *static_cast<const volatile uint8_t*>(frames + b));
    sum = static_cast<uint8_t>(sum + *static_cast<const volatile uint8_t*>(frames + to - 1));
    touched_ = sum;
  }
}
