/*
 * Manages a sample in memory: its defaults, copies, channel blocks, selection, loops and backing
 * stream. Each channel block holds bytesPerChannel plus 76 spare frames, and frame 0 lies 4 frames
 * into it. A mono sample has both block pointers on one block, which freeing and copying must take
 * into account. Width, bytesPerChannel and the channel count must be settled before blocks are
 * allocated, so the copying constructors run InitDefaults, then CopyAttributes, then the
 * allocation. ValidateLoops comes last, because it needs the final frame count and the blocks.
 */
#include "samples/CorvelSample.h"

#include <algorithm>
#include <cstring>

#include "platform/CorvelPlatform.h"

CCorvelSample::CCorvelSample() { InitDefaults(); }

CCorvelSample::CCorvelSample(const CCorvelSample& other)
    : CCorvelSampleSelection(), CCorvelObject() {
  InitDefaults();
  CopyAttributes(other);
  // The cast is there because the channel accessors are virtual and not const; the copy only reads
  // from the other sample.
  CopyFramesFrom(const_cast<CCorvelSample*>(&other));
}

// Cuts out frames first to last, both included: 100 to 199 gives 100 frames, at width 2 that is
// 200 bytes per channel. A last before first gives an empty sample.
CCorvelSample::CCorvelSample(const CCorvelSample* other, int32_t first, int32_t last, bool takeLeft, bool takeRight) {
  InitDefaults();
  if (other) CopyAttributes(*other);
  frameCount = last - first + 1;
  if (frameCount < 1) frameCount = 0;
  // CopyAttributes brought the byte count of the whole source, so it is worked out anew for the
  // range.
  bytesPerChannel = width * frameCount;
  if (!other) {
    channelFlags = kCvChannelMono;
    return;
  }
  // The tail goes before the front, as cutting the front first would move the tail's positions.
  // From 1000 frames, keeping 100 to 199 removes 800 frames at 200, then 100 at 0.
  if (other->frameCount - last != 1) ShiftMarkersForDelete(last + 1, other->frameCount - last - 1);
  if (first != 0) ShiftMarkersForDelete(0, first);
  RefreshMarkerGrid();
  ComputeMarkerTempos();

  auto* src = const_cast<CCorvelSample*>(other);
  // The result is stereo only when the source is stereo and both sides are taken; otherwise the
  // one side chosen lands in channel 0.
  const bool stereo = other->IsStereo() && takeLeft && takeRight;
  channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  // A range that reaches outside the source gets no blocks, so the copies below stay within the
  // source's frames.
  if (frameCount > 0 && first >= 0 && last < other->frameCount && AllocateBlocks(nullptr, stereo)) {
    const auto* left = static_cast<const uint8_t*>(src->GetChannelData(takeLeft ? 0 : 1));
    if (left) std::memcpy(GetChannelData(0), left + static_cast<int64_t>(first) * width, bytesPerChannel);
    if (stereo) {
      const auto* right = static_cast<const uint8_t*>(src->GetChannelData(1));
      if (right) std::memcpy(GetChannelData(1), right + static_cast<int64_t>(first) * width, bytesPerChannel);
    }
  }
  ValidateLoops();
}

// Virtual calls made from here reach this class's versions, not those of a derived class, whose
// own destructor has already run.
CCorvelSample::~CCorvelSample() {
  ReleaseDataStream();
  FreeFrames();
  FreeLists();
  FreeFades();
}

// Clearing the pointers lets InitDefaults and the destructor both call this without a double
// delete.
void CCorvelSample::FreeLists() {
  delete beatMarkers;
  delete halfBeatMarkers;
  delete quarterBeatMarkers;
  delete loopZones;
  delete noteOnsets;
  delete gridPoints;
  beatMarkers = halfBeatMarkers = quarterBeatMarkers = gridPoints = nullptr;
  loopZones = nullptr;
  noteOnsets = nullptr;
}

void CCorvelSample::FreeFades() {
  if (linearFade) gCorvelPlatform->Free(linearFade);
  if (sineFade) gCorvelPlatform->Free(sineFade);
  linearFade = sineFade = nullptr;
  fadeLength = 0;
}

// Frees what the sample holds before setting defaults, so it also works on a sample in use. In a
// constructor this relies on the field initializers having made the pointers null.
void CCorvelSample::InitDefaults() {
  selectionStart = selectionEnd = playFirst = playEnd = -1;
  viewValue = 0;
  viewFlag = 0;
  firstChannel = secondChannel = 1;
  std::memset(name, 0, sizeof name);
  std::memset(category, 0, sizeof category);
  id = gCorvelPlatform->Random32();
  std::memset(layoutOffsets, 0, sizeof layoutOffsets);
  extensionOffset = 0;
  rate = 44100;
  headerWord = 0;
  loopMode = headerOptionA = loopInRelease = headerOptionB = channelFlags = 0;
  legacyWords[0] = legacyWords[1] = 0;
  FreeFrames();
  bytesPerChannel = 0;
  frameCount = 0;
  width = 2;
  rootKey = 60;
  floatData = 1;
  audioFile = 0;
  useCount.store(0, std::memory_order_relaxed);
  poolNumber = -1;
  romSetId = CorvelGuid{};
  storageFlags = kCvStorageChanged;
  // Drops only the reference; unlike ReleaseDataStream, this does not delete a backing file.
  ReleaseStreamReference();
  modeFour = 0;
  FreeLists();
  // From here on the lists exist, if empty; SetLoop uses loopZones without a null check.
  loopZones = new CCvSampleLoopZoneList;
  beatMarkers = new CCvBeatMarkerList;
  noteOnsets = new CCvNoteOnsetList;
  halfBeatMarkers = new CCvBeatMarkerList;
  quarterBeatMarkers = new CCvBeatMarkerList;
  gridPoints = new CCvBeatMarkerList;
  triplet = 0;
  tempo = 0.0f;
  FreeFades();
}

// Copies everything but frames, stream and pool number. The other sample must be a different
// object, since each list here is deleted before the other's is copied.
void CCorvelSample::CopyAttributes(const CCorvelSample& other) {
  CopySelectionFrom(other);
  std::memmove(name, other.name, sizeof name);
  std::memmove(category, other.category, sizeof category);
  // A copy gets an id of its own, so IsSameSample tells it from its source even when all else
  // matches.
  id = gCorvelPlatform->Random32();
  std::memcpy(layoutOffsets, other.layoutOffsets, sizeof layoutOffsets);
  rate = other.rate;
  headerWord = other.headerWord;
  loopMode = other.loopMode;
  headerOptionA = other.headerOptionA;
  headerOptionB = other.headerOptionB;
  loopInRelease = other.loopInRelease;
  channelFlags = other.channelFlags;
  legacyWords[0] = other.legacyWords[0];
  legacyWords[1] = other.legacyWords[1];
  width = other.width;
  bytesPerChannel = other.bytesPerChannel;
  frameCount = other.frameCount;
  // The blocks and the stream stay with the other sample.
  leftBlock = rightBlock = nullptr;
  dataStream = nullptr;
  poolNumber = -1;
  storageFlags |= kCvStorageChanged;
  modeFour = other.modeFour;
  extensionOffset = other.extensionOffset;
  triplet = other.triplet;
  tempo = other.tempo;
  rootKey = other.rootKey;
  floatData = other.floatData;

  delete loopZones;
  // Lists are copied in depth, and a missing one becomes an empty list, so neither sample can
  // change or free the other's.
  loopZones = other.loopZones ? new CCvSampleLoopZoneList(*other.loopZones) : new CCvSampleLoopZoneList;
  delete beatMarkers;
  beatMarkers = other.beatMarkers ? new CCvBeatMarkerList(*other.beatMarkers) : new CCvBeatMarkerList;
  delete halfBeatMarkers;
  halfBeatMarkers = other.halfBeatMarkers ? new CCvBeatMarkerList(*other.halfBeatMarkers) : new CCvBeatMarkerList;
  delete quarterBeatMarkers;
  quarterBeatMarkers =
      other.quarterBeatMarkers ? new CCvBeatMarkerList(*other.quarterBeatMarkers) : new CCvBeatMarkerList;
  delete noteOnsets;
  noteOnsets = other.noteOnsets ? new CCvNoteOnsetList(*other.noteOnsets) : new CCvNoteOnsetList;
  RefreshMarkerGrid();
}

bool CCorvelSample::AllocateFrameBlocks(CCorvelStream* statusStream) {
  return AllocateBlocks(statusStream, IsStereo());
}

// The old blocks go first, so a failure leaves the sample without frames. For 1000 stereo frames
// of width 4, a block takes 4 * 76 + 4000 = 4304 bytes, and 8608 are checked against the available
// memory.
bool CCorvelSample::AllocateBlocks(CCorvelStream* statusStream, bool stereo) {
  FreeFrames();
  const uint64_t bytes = static_cast<uint64_t>(width > 0 ? width : 0) * kCvSpareFrames +
                         static_cast<uint64_t>(bytesPerChannel > 0 ? bytesPerChannel : 0);
  const uint32_t channels = stereo ? 2 : 1;
  // The sum is 64-bit so that it can't wrap before this test; the allocator takes a 32-bit size.
  if (width <= 0 || bytes > 0xFFFFFFFFull || bytes * channels > gCorvelPlatform->GetAvailablePhysicalMemory()) {
    if (statusStream) statusStream->SetStatus(kCorvelNoMemory);
    return false;
  }
  leftBlock = static_cast<uint8_t*>(gCorvelPlatform->AllocLargeBlock(static_cast<uint32_t>(bytes)));
  if (leftBlock && stereo) {
    rightBlock = static_cast<uint8_t*>(gCorvelPlatform->AllocLargeBlock(static_cast<uint32_t>(bytes)));
    // Frees the left block too and clears both pointers, so the test below reports the failure.
    if (!rightBlock) FreeFrames();
  } else {
    // Mono shares one block, so channel 1 reads the same frames as channel 0.
    rightBlock = leftBlock;
  }
  if (!leftBlock) {
    if (statusStream) statusStream->SetStatus(kCorvelNoMemory);
    return false;
  }
  return true;
}

void CCorvelSample::FreeFrames() {
  // Without this a mono sample's shared block would be freed twice.
  if (rightBlock == leftBlock) rightBlock = nullptr;
  if (leftBlock) gCorvelPlatform->FreePages(leftBlock);
  if (rightBlock) gCorvelPlatform->FreePages(rightBlock);
  leftBlock = rightBlock = nullptr;
}

bool CCorvelSample::HasFrames() {
  if (!GetChannelData(0)) return false;
  return !IsStereo() || GetChannelData(1) != nullptr;
}

// Points at frame 0, past the 4 guard frames: 8 bytes into the block at width 2, 16 at width 4.
void* CCorvelSample::GetChannelData(int32_t channel) {
  uint8_t* block = ChannelBlock(channel);
  return block ? block + kCvGuardFrames * width : nullptr;
}

int64_t CCorvelSample::GetDataBytes() {
  const int64_t bytes = static_cast<int64_t>(width) * frameCount;
  return IsStereo() ? bytes * 2 : bytes;
}

// Reports the first zone only; without one, the whole sample from 0 to frameCount.
void CCorvelSample::GetLoopRange(int32_t* start, int32_t* end) {
  const CCvSampleLoopZone* zone = loopZones ? loopZones->Item(0) : nullptr;
  if (start) *start = zone ? zone->start : 0;
  if (end) *end = zone ? zone->end : frameCount;
}

void CCorvelSample::SetLoop(int32_t start, int32_t last) {
  if (loopZones->GetCount() > 0) delete loopZones->TakeAt(0);
  // The caller's last frame is included, the zone's end is not: 100 to 199 is stored as 100 to
  // 200.
  loopZones->AppendItem(new CCvSampleLoopZone(start, last + 1));
}

// Into 0 .. frame count - 1, the last bound applied last: an empty sample
// clamps every frame to -1, before its first frame, so that nothing of it
// reads as selected.
static int32_t ClampToFrames(int32_t frame, int32_t frameCount) { return std::min(std::max(frame, 0), frameCount - 1); }

void CCorvelSample::SetSelectionStart(int32_t frame) {
  frame = ClampToFrames(frame, frameCount);
  selectionStart = frame;
  // Keeps the end after the start: with nothing selected in 1000 frames, a start of 300 sets the
  // end to 301.
  if (!(frame < selectionEnd)) selectionEnd = frame + 1;
}

void CCorvelSample::SetSelectionEnd(int32_t frame) {
  frame = ClampToFrames(frame, frameCount);
  selectionEnd = frame;
  if (!(frame > selectionStart)) selectionStart = frame - 1;
}

// Both ends count, so 300 to 399 is 100 frames. Without a selection the whole sample counts.
int32_t CCorvelSample::GetSelectionLength() const {
  if (selectionStart < 0) return frameCount;
  if (selectionStart == selectionEnd) return 0;
  return selectionEnd - selectionStart + 1;
}

int32_t CCorvelSample::GetSelectionEndFrame() const { return selectionEnd < 0 ? frameCount - 1 : selectionEnd; }

void CCorvelSample::ClearSelection() {
  selectionStart = selectionEnd = -1;
  firstChannel = secondChannel = 1;
}

// Takes the record as it stands, without the clamping of SetSelectionStart and SetSelectionEnd.
void CCorvelSample::SetSelection(const CvSelectionRange& range) {
  selectionStart = range.start;
  selectionEnd = range.end;
  firstChannel = range.firstChannel;
  secondChannel = range.secondChannel;
}

// This and the next three accessors check nothing: the blocks must exist, the width must match the
// type, and the index must lie within the block.
float CCorvelSample::GetFloatFrame(int32_t channel, int32_t index) {
  return static_cast<float*>(GetChannelData(channel))[index];
}
void CCorvelSample::SetFloatFrame(int32_t channel, int32_t index, float value) {
  static_cast<float*>(GetChannelData(channel))[index] = value;
}
int16_t CCorvelSample::GetShortFrame(int32_t channel, int32_t index) {
  return static_cast<int16_t*>(GetChannelData(channel))[index];
}
void CCorvelSample::SetShortFrame(int32_t channel, int32_t index, int16_t value) {
  static_cast<int16_t*>(GetChannelData(channel))[index] = value;
}

// Null for any width but 4, so frames of another width are not read as floats.
float* CCorvelSample::LeftFloats() { return width == 4 ? static_cast<float*>(GetChannelData(0)) : nullptr; }
float* CCorvelSample::RightFloats() { return width == 4 ? static_cast<float*>(GetChannelData(1)) : nullptr; }

// Fits each zone into the sample with its start before its last frame. In 1000 frames, a zone 950
// to 1200 becomes 950 to 1000, and 500 to 400 becomes 398 to 400.
void CCorvelSample::ValidateLoops() {
  for (int32_t i = 0; loopZones && i < loopZones->GetCount(); ++i) {
    CCvSampleLoopZone* z = loopZones->Item(i);
    if (!z) continue;
    int32_t s = z->start;
    int32_t e = z->end;
    int32_t last = e - 1;
    // Tested before the repairs, while the stored values still show that the zone will change.
    if (s < 0 || last >= frameCount || s >= last) storageFlags |= kCvStorageChanged;
    if (s < 0) s = 0;
    if (last >= frameCount || last <= 0) {
      e = frameCount;
      last = frameCount - 1;
    }
    if (s >= last) s = last - 1;
    if (s < 0) s = 0;  // a sample of fewer than two frames
    z->start = s;
    z->end = e;
  }
  // Streamed samples are left out, and every channel in use must have its block, as zeroing writes
  // into them.
  if (!IsStreamed() && frameCount != 0 && GetChannelData(0) && (!IsStereo() || GetChannelData(1))) ZeroGuardFrames();
}

void CCorvelSample::ZeroGuardFrames() {
  if (width != 2 && width != 4) return;
  for (int32_t c = 0; c < (IsStereo() ? 2 : 1); ++c) {
    auto* data = static_cast<uint8_t*>(GetChannelData(c));
    if (!data) continue;
    std::memset(data - kCvGuardFrames * width, 0, kCvGuardFrames * width);
    // Clears the 4 frames right after the last one, so this must run again whenever frameCount
    // changes. The rest of the spare room keeps its content.
    std::memset(data + static_cast<int64_t>(frameCount) * width, 0, kCvGuardFrames * width);
  }
}

// Starts at the block, not at frame 0, so the byte count has to include the guard frames.
void CCorvelSample::CopyRawChannel(void* destination, uint32_t bytes, int32_t channel) {
  uint8_t* block = ChannelBlock(channel);
  if (!destination || !block) return;
  gCorvelPlatform->MoveBytes(destination, block, bytes);
}

// Width and bytesPerChannel must already match the other sample's, as CopyAttributes leaves them;
// they size both the new blocks and the copy.
void CCorvelSample::CopyFramesFrom(CCorvelSample* other) {
  if (AllocateBlocks(nullptr, other->IsStereo())) {
    const uint32_t bytes = static_cast<uint32_t>(width * kCvSpareFrames + bytesPerChannel);
    other->CopyRawChannel(leftBlock, bytes, 0);
    if (rightBlock != leftBlock) other->CopyRawChannel(rightBlock, bytes, 1);
  }
  ValidateLoops();
}

void CCorvelSample::WriteInterleaved(CCorvelStream* stream) {
  const bool stereo = IsStereo();
  auto* left = static_cast<uint8_t*>(GetChannelData(0));
  auto* right = static_cast<uint8_t*>(GetChannelData(1));
  if (!left || (stereo && !right)) {
    stream->SetStatus(kCorvelNoStream);
    return;
  }
  uint8_t sample[8];
  for (int32_t f = 0; f < frameCount; ++f) {
    for (int32_t c = 0; c < (stereo ? 2 : 1); ++c) {
      // Swapping happens in this small buffer, so the frames in memory keep their byte order. It
      // holds 8 bytes, the widest frame it can take.
      std::memcpy(sample, (c ? right : left) + static_cast<int64_t>(f) * width, width);
      gCorvelPlatform->SwapToStreamOrder(sample, width, stream->GetByteOrder());
      stream->Write(sample, width);
    }
  }
}

void CCorvelSample::ReleaseStreamReference() {
  if (!dataStream) return;
  CCorvelStream::Release(dataStream);
  dataStream = nullptr;
}

void CCorvelSample::ReleaseDataStream() {
  if (!dataStream) return;
  // The file has to be deleted before the reference goes, because DeleteBackingFile works through
  // dataStream.
  if (storageFlags & kCvStorageWriteAnew) DeleteBackingFile();
  ReleaseStreamReference();
}

void CCorvelSample::ReleasePoolStream() {
  // With another holder of the stream, both the file and this reference stay. A sample without a
  // pool number is left alone as well.
  if (!dataStream || poolNumber == -1 || dataStream->GetRefCount() > 1) return;
  DeleteBackingFile();
  ReleaseStreamReference();
}

void CCorvelSample::DeleteBackingFile() {
  // Only a pool file of its own: a sample read from a bank file's own sample
  // chunks has no pool number, and its file is the bank.
  if (dataStream && romSetId.IsZero() && poolNumber != -1) dataStream->DeleteFile();
}

std::u16string CCorvelSample::GetName() const {
  // A name of 32 characters fills the field and has no terminator, so the scan stops at 32 too.
  size_t n = 0;
  while (n < 32 && name[n]) ++n;
  return std::u16string(name, n);
}

std::u16string CCorvelSample::GetCategory() const {
  size_t n = 0;
  while (n < 32 && category[n]) ++n;
  return std::u16string(category, n);
}

// Cuts the text at 32 characters; null text leaves the name empty. Either way the sample is marked
// as changed.
void CCorvelSample::SetName(const char16_t* text, uint32_t length) {
  std::memset(name, 0, sizeof name);
  if (text) gCorvelPlatform->CopyWideN(name, text, std::min<uint32_t>(length, 32));
  gCorvelPlatform->CleanWideField(name, 32);
  storageFlags |= kCvStorageChanged;
}

void CCorvelSample::SetCategory(const char16_t* text, uint32_t length) {
  std::memset(category, 0, sizeof category);
  if (text) gCorvelPlatform->CopyWideN(category, text, std::min<uint32_t>(length, 32));
  gCorvelPlatform->CleanWideField(category, 32);
  storageFlags |= kCvStorageChanged;
}

// Compares attributes, loop zones, beat markers, note onsets and names, not the frames themselves.
// A missing list on this side makes the samples unequal, even if the other lacks it too.
bool CCorvelSample::IsSameSample(const CCorvelSample& o) const {
  if (id != o.id || rate != o.rate || loopMode != o.loopMode || headerOptionA != o.headerOptionA ||
      headerOptionB != o.headerOptionB || loopInRelease != o.loopInRelease || channelFlags != o.channelFlags ||
      width != o.width || bytesPerChannel != o.bytesPerChannel || frameCount != o.frameCount)
    return false;
  if (!loopZones || !loopZones->IsEqual(o.loopZones)) return false;
  if (!beatMarkers || !beatMarkers->IsEqual(o.beatMarkers)) return false;
  if (!noteOnsets || !noteOnsets->IsEqual(o.noteOnsets)) return false;
  return GetName() == o.GetName() && GetCategory() == o.GetCategory();
}

void CCorvelSample::ReadAudioFramesAt(CCorvelStream* stream, int64_t /*base*/, int64_t frame) {
  stream->Seek(frame);
  ReadAudioFrames(stream);
  // Follows the read so that zones and guard frames fit the frames just read.
  ValidateLoops();
}
