// Editing operations of a sample: marker lists follow the audio through
// inserts and stretches, width and channel changes, and the commit of an edit.
#include "samples/CorvelSampleEdits.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"

// Moves a sample's frames and keeps its marker lists in step with them, and converts the channel
// blocks between widths and channel counts. The marker methods change no frames, so a frame edit
// has to be paired with the matching shift, scale or merge. Those three end in
// ComputeMarkerTempos, because tempos follow from marker distances. The conversions to stereo and
// to float replace the channel blocks and then call ValidateLoops.
void MoveFrames(float* destination, const float* source, int32_t count) {
  if (!destination || !source || count <= 0 || destination == source) return;
  // A destination inside the source range would overwrite frames not yet read, so this case copies
  // from the end.
  if (destination >= source && destination < source + count) {
    for (int32_t i = count - 1; i >= 0; --i) destination[i] = source[i];
  } else {
    for (int32_t i = 0; i < count; ++i) destination[i] = source[i];
  }
}

namespace {

// Never returns null: a missing or empty source gives a new empty list.
template <typename L>
L* CopyOfList(const L* other) {
  return other && other->GetCount() > 0 ? new L(*other) : new L;
}

// A marker exactly at `from` moves too: with from 100 and count 50, 100 becomes 150 and 99 stays.
template <typename L>
void ShiftPositions(L* list, int32_t from, int32_t count) {
  for (int32_t i = 0; list && i < list->GetCount(); ++i) {
    auto* m = list->Item(i);
    if (m && m->position >= from) m->position += count;
  }
}

// Truncates towards zero; products beyond the 32-bit range saturate.
int32_t TruncateProduct(double v) {
  if (!(v == v)) return 0;
  // The limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined.
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Maps a position through a stretch of [start, end). With start 100, end 200, factor 1.5 and shift
// 50, 99 stays, 150 becomes 175 and 200 becomes 250.
struct RangeScaler {
  int32_t start, end, shift;
  double factor;
  int32_t Position(int32_t p) const {
    if (p < start) return p;
    if (p < end) return start + TruncateProduct((static_cast<double>(p) - start) * factor);
    return p + shift;
  }
};

template <typename L>
void ScalePositions(L* list, const RangeScaler& scaler) {
  for (int32_t i = 0; list && i < list->GetCount(); ++i) {
    auto* m = list->Item(i);
    if (m) m->position = scaler.Position(m->position);
  }
}

// Inserts clones, so `from` keeps its own markers.
template <typename L>
void MergeByPosition(L* into, const L* from) {
  for (int32_t i = 0; into && from && i < from->GetCount(); ++i) {
    auto* m = from->Item(i);
    if (m) into->InsertByPosition(static_cast<decltype(m)>(into->CloneItem(m)));
  }
}

// One channel block of frame count + spare frames, or null when it cannot be
// had or would not fit the allocator's 32-bit size.
uint8_t* AllocChannelBlock(int32_t width, int32_t frames) {
  // Computed in 64 bits: four bytes times 2^30 frames would wrap in 32 bits and leave room for the
  // spare frames alone.
  const uint64_t bytes = static_cast<uint64_t>(width) * (static_cast<uint64_t>(frames < 0 ? 0 : frames) + kCvSpareFrames);
  if (bytes > 0xFFFFFFFFull) return nullptr;
  return static_cast<uint8_t*>(gCorvelPlatform->AllocLargeBlock(static_cast<uint32_t>(bytes)));
}

}  // namespace

// The old list is deleted before the source is read, so `other` must be a different sample.
void CCorvelSample::CopyLoopZones(const CCorvelSample& other) {
  delete loopZones;
  loopZones = CopyOfList(other.loopZones);
  loopMode = other.loopMode;
  loopInRelease = other.loopInRelease;
}

void CCorvelSample::CopyBeatMarkers(const CCorvelSample& other) {
  delete beatMarkers;
  beatMarkers = CopyOfList(other.beatMarkers);
  delete halfBeatMarkers;
  halfBeatMarkers = CopyOfList(other.halfBeatMarkers);
  delete quarterBeatMarkers;
  quarterBeatMarkers = CopyOfList(other.quarterBeatMarkers);
}

void CCorvelSample::CopyNoteOnsets(const CCorvelSample& other) {
  delete noteOnsets;
  noteOnsets = CopyOfList(other.noteOnsets);
}

// Grid points are not copied here; RefreshMarkerGrid builds them from the beats.
void CCorvelSample::CopyAllMarkers(const CCorvelSample& other) {
  CopyLoopZones(other);
  CopyBeatMarkers(other);
  CopyNoteOnsets(other);
}

void CCorvelSample::ShiftMarkersForInsert(int32_t p, int32_t n) {
  for (int32_t i = 0; loopZones && i < loopZones->GetCount(); ++i) {
    CCvSampleLoopZone* z = loopZones->Item(i);
    if (!z) continue;
    if (z->start >= p) z->start += n;
    // `end` is exclusive, so the last frame decides. For a zone 100 to 200, an insert at 200
    // leaves it alone, one at 150 lengthens it, and one at 100 moves it whole.
    if (z->end - 1 >= p) z->end += n;
  }
  ShiftPositions(noteOnsets, p, n);
  ShiftPositions(beatMarkers, p, n);
  ShiftPositions(halfBeatMarkers, p, n);
  ShiftPositions(quarterBeatMarkers, p, n);
  // The last beat is measured up to frameCount, which must already hold the new length here.
  ComputeMarkerTempos();
}

void CCorvelSample::ScaleMarkersInRange(int32_t s, int32_t e, double x) {
  const int32_t length = e - s;
  // The shift uses the same truncation as the positions, so markers from e onwards follow the
  // stretched range without a gap.
  const RangeScaler scaler{s, e, TruncateProduct(length * x) - length, x};
  for (int32_t i = 0; loopZones && i < loopZones->GetCount(); ++i) {
    CCvSampleLoopZone* z = loopZones->Item(i);
    if (!z) continue;
    const int32_t last = z->end - 1;
    z->start = scaler.Position(z->start);
    // The last frame is scaled and one added to make the end exclusive again: with s 100 and x 2,
    // end 151 becomes 201.
    if (last >= e)
      z->end += scaler.shift;
    else if (last >= s)
      z->end = s + TruncateProduct((static_cast<double>(last) - s) * x) + 1;
  }
  ScalePositions(noteOnsets, scaler);
  ScalePositions(beatMarkers, scaler);
  ScalePositions(halfBeatMarkers, scaler);
  ScalePositions(quarterBeatMarkers, scaler);
  ComputeMarkerTempos();
}

// Positions are taken over unchanged, so those of `other` must already count in this sample's
// frames.
void CCorvelSample::InsertMarkersFrom(const CCorvelSample& other) {
  if (loopZones && other.loopZones) {
    for (int32_t i = 0; i < other.loopZones->GetCount(); ++i) {
      CCvSampleLoopZone* z = other.loopZones->Item(i);
      if (z) loopZones->AppendItem(new CCvSampleLoopZone(*z));
    }
    loopZones->Sort();
  }
  MergeByPosition(noteOnsets, other.noteOnsets);
  MergeByPosition(beatMarkers, other.beatMarkers);
  MergeByPosition(halfBeatMarkers, other.halfBeatMarkers);
  MergeByPosition(quarterBeatMarkers, other.quarterBeatMarkers);
  ComputeMarkerTempos();
}

void CCorvelSample::RefreshBeatMarkers() {
  if (!beatMarkers || beatMarkers->GetCount() == 0 || !beatMarkers->Item(0)) return;
  // The grid takes its tolerance from the tempo as it stands before ComputeMarkerTempos replaces
  // it.
  RefreshMarkerGrid();
  ComputeMarkerTempos();
}

void CCorvelSample::TrimLoopZones() {
  const int32_t last = frameCount - 1;
  int32_t visited = 0;
  for (int32_t i = 0; loopZones && i < loopZones->GetCount(); ++i) {
    CCvSampleLoopZone* z = loopZones->Item(i);
    // A null zone or a negative start ends the walk; later zones stay untouched.
    if (!z || z->start < 0) break;
    const int32_t s = z->start;
    const int32_t l = z->end - 1;
    // Both tests use the old start. In 1000 frames, a zone 995 to 998 becomes 0 to 1000, and a
    // zone 100 to 105 becomes 100 to 1000.
    if (s > frameCount - 10) z->start = 0;
    if (l > last || l < s + 7) z->end = frameCount;
    ++visited;
  }
  // With looping on but no usable zone, the whole sample becomes the loop.
  if (visited == 0 && loopMode != 0) SetLoop(0, last);
}

float* CCorvelSample::ChannelDataAtSelection(int32_t channel) {
  const uint8_t bit = channel == 1 ? 2 : 1;
  if (!(channelFlags & bit)) return nullptr;
  float* data = Floats(channel);
  if (!data) return nullptr;
  return data + (selectionStart < 0 ? 0 : selectionStart);
}

bool CCorvelSample::MakeStereo() {
  if (channelFlags == kCvChannelStereo) return true;
  // Kept until both float pointers are known, so that a failure can put it back.
  uint8_t* previous = rightBlock;
  rightBlock = AllocChannelBlock(width, frameCount);
  float* left = LeftFloats();
  float* right = RightFloats();
  if (!right || !left) {
    // A 16-bit sample cannot take a float copy: keep the right slot as it was
    // rather than leave a mono sample with a second, empty block.
    if (rightBlock) gCorvelPlatform->FreePages(rightBlock);
    rightBlock = previous;
    return false;
  }
  // A mono sample may share one block between both slots, as ConvertToFloat leaves it; freeing it
  // here would destroy the source of the copy below.
  if (previous && previous != leftBlock) gCorvelPlatform->FreePages(previous);
  std::memcpy(right, left, static_cast<size_t>(frameCount) * 4);
  channelFlags = kCvChannelStereo;
  ValidateLoops();
  return true;
}

bool CCorvelSample::ConvertToFloat() {
  if (width == 4) return true;
  const bool stereo = IsStereo();
  // Fetched while width and the block pointers still describe the old data.
  const auto* oldLeft = static_cast<const int16_t*>(GetChannelData(0));
  const auto* oldRight = static_cast<const int16_t*>(GetChannelData(1));
  uint8_t* oldLeftBlock = leftBlock;
  uint8_t* oldRightBlock = rightBlock;
  const bool sixteen = width == 2;
  width = 4;
  bytesPerChannel = 4 * frameCount;

  auto convert = [&](const int16_t* from) -> uint8_t* {
    uint8_t* block = AllocChannelBlock(4, frameCount);
    if (block && from && sixteen) {
      auto* to = reinterpret_cast<float*>(block) + kCvGuardFrames;
      for (int32_t f = 0; f < frameCount; ++f) to[f] = CvShortToFloat(from[f]);
    }
    return block;
  };
  leftBlock = convert(oldLeft);
  rightBlock = stereo ? convert(oldRight) : leftBlock;
  // The old blocks are released only after conversion has read them, and a block shared by both
  // slots only once.
  if (stereo && oldRightBlock && oldRightBlock != oldLeftBlock) gCorvelPlatform->FreePages(oldRightBlock);
  if (oldLeftBlock) gCorvelPlatform->FreePages(oldLeftBlock);
  ValidateLoops();
  return leftBlock && (!stereo || rightBlock);
}

// The caller owns the returned sample; null means no float data or no memory.
CCorvelSample* CCorvelSample::CloneAsPlainSample() {
  const float* left = GetLeftFloats();
  const float* right = IsStereo() ? GetRightFloats() : nullptr;
  if (!left || (IsStereo() && !right)) return nullptr;
  auto* copy = new CCorvelSample;
  copy->CopyAttributes(*this);
  copy->width = viewFlag ? 2 : 4;
  copy->bytesPerChannel = copy->width * frameCount;
  if (!copy->AllocateFrameBlocks(nullptr)) {
    delete copy;
    return nullptr;
  }
  for (int32_t c = 0; c < (IsStereo() ? 2 : 1); ++c) {
    const float* from = c ? right : left;
    void* to = copy->GetChannelData(c);
    if (copy->width == 4) {
      std::memcpy(to, from, static_cast<size_t>(frameCount) * 4);
    } else {
      auto* shorts = static_cast<int16_t*>(to);
      // Full scale is clamped: 1.0 gives 32767 and -1.0 gives -32768.
      for (int32_t f = 0; f < frameCount; ++f) shorts[f] = CvFloatToShort(from[f]);
    }
  }
  return copy;
}
