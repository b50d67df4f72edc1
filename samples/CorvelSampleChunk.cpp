// The sample chunk body (own form K8S1, older form K6S1): header, frame
// blocks and the extension chunks with the marker lists. The body is always
// little-endian; only the frames may be big-endian on request.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"
#include "platform/CorvelChunk.h"
#include "samples/CvChunkHelpers.h"
#include "samples/CvSampleConvert.h"

namespace {

constexpr uint32_t kOwnVersion = 0x20000;
constexpr uint32_t kFirstOwnVersion = 0x10000;
constexpr int64_t kOwnHeaderBytes = 185;
constexpr int64_t kFirstOwnHeaderBytes = 181;
constexpr int64_t kOldHeaderBytes = 92;
constexpr int64_t kOldHeaderAfterVersion = 96;

constexpr CorvelTag kTagBeats = CorvelMakeTag("KSR2");
constexpr CorvelTag kTagBeatsBare = CorvelMakeTag("KQSR");
constexpr CorvelTag kTagBeat = CorvelMakeTag("KSr1");
constexpr CorvelTag kTagOnsets = CorvelMakeTag("KQNO");
constexpr CorvelTag kTagZones = CorvelMakeTag("KQLZ");
constexpr CorvelTag kTagInfo = CorvelMakeTag("INFO");
constexpr CorvelTag kTagMark = CorvelMakeTag("MARK");

// Reads a sub-chunk header and checks it lies inside [.., limit); false (and
// status 6) on a wrong tag or a body that runs past the limit.
bool OpenSubChunk(CCorvelStream* s, CorvelTag expected, int64_t limit, int64_t* end) {
  const int64_t start = s->Tell();
  CorvelTag tag = 0;
  uint32_t size = 0;
  if (start + 8 > limit || !s->ReadTag(tag) || tag != expected || !s->ReadNumber(size) ||
      s->Tell() + static_cast<int64_t>(size) > limit) {
    s->SetStatus(kCorvelCannotOpen);
    s->Seek(start);
    return false;
  }
  *end = s->Tell() + size;
  return true;
}

void ReadWideField(CCorvelStream* s, char16_t* field) {
  for (int i = 0; i < 32; ++i) {
    uint16_t c = 0;
    s->ReadNumber(c);
    field[i] = static_cast<char16_t>(c);
  }
  gCorvelPlatform->CleanWideField(field, 32);
}

void WriteWideField(CCorvelStream* s, const char16_t* field) {
  for (int i = 0; i < 32; ++i) s->WriteNumber(static_cast<uint16_t>(field[i]));
}

}  // namespace

CCorvelSample::CCorvelSample(CCorvelStream* stream, CorvelTag tag, const CorvelGuid& romSet, int32_t pool,
                             int32_t mode, int64_t bodyLength) {
  InitDefaults();
  poolNumber = pool;
  romSetId = romSet;
  const uint32_t savedOrder = stream->GetByteOrder();
  stream->SetByteOrder(kCorvelLittleEndian);
  const int64_t bodyStart = stream->Tell();
  const int64_t available = std::max<int64_t>(stream->GetSize() - bodyStart, 0);
  if (bodyLength < 0 || bodyLength > available) bodyLength = available;

  ReadHeader(stream, tag, bodyLength);
  if (stream->GetStatus() != kCorvelOk) {
    stream->SetByteOrder(savedOrder);
    return;
  }
  if (poolNumber != -1) {
    dataStream = stream;
    stream->AddRef();
  }
  if (mode == kCvReadHeaderOnly) {
    stream->SetByteOrder(savedOrder);
    return;
  }
  if (mode == kCvReadBigEndianFrames) stream->SetByteOrder(kCorvelBigEndian);
  if (mode == kCvReadModeFour) modeFour = 1;
  ReadFrameBlock(stream, bodyStart + layoutOffsets[0], 0);
  if (layoutOffsets[1] != layoutOffsets[0])
    ReadFrameBlock(stream, bodyStart + layoutOffsets[1], 1);
  else
    rightBlock = leftBlock;
  stream->SetByteOrder(kCorvelLittleEndian);
  if (extensionOffset != 0) {
    stream->Seek(bodyStart + extensionOffset);
    ReadExtensions(stream, bodyStart + bodyLength);
  }
  ValidateLoops();
  stream->SetByteOrder(savedOrder);
}

void CCorvelSample::ReadHeader(CCorvelStream* s, CorvelTag tag, int64_t bodyLength) {
  uint32_t version = 0;
  if (tag == kCvTagOwnSample) s->ReadNumber(version);
  int64_t headerBytes = version == 0 ? (tag == kCvTagOwnSample ? kOldHeaderAfterVersion : kOldHeaderBytes)
                                     : (version > kFirstOwnVersion ? kOwnHeaderBytes : kFirstOwnHeaderBytes);
  if (bodyLength < headerBytes) {
    s->SetStatus(kCorvelCannotOpen);
    return;
  }
  std::memset(name, 0, sizeof name);
  if (version != 0) {
    ReadWideField(s, name);
  } else {
    char utf8[17] = {};
    s->Read(utf8, 16);
    if (gCorvelPlatform->Utf8ToWide(name, utf8, 16) == 0) std::memset(name, 0, sizeof name);
    gCorvelPlatform->CleanWideField(name, 32);
  }
  s->ReadNumber(id);
  for (uint32_t& o : layoutOffsets) s->ReadNumber(o);
  s->ReadNumber(rate);
  s->ReadNumber(headerWord);
  if (version != 0) {
    s->ReadNumber(loopMode);
    s->ReadNumber(headerOptionA);
    s->ReadNumber(loopInRelease);
    s->ReadNumber(headerOptionB);
    s->ReadNumber(channelFlags);
    uint16_t w = 0;
    s->ReadNumber(w);
    width = static_cast<int16_t>(w);
    ReadWideField(s, category);
    if (version > kFirstOwnVersion) s->ReadNumber(extensionOffset);
  } else {
    uint8_t packed = 0, zero = 0;
    s->ReadNumber(packed);
    s->ReadNumber(zero);
    loopMode = packed & 3;
    headerOptionA = (packed >> 2) & 1;
    loopInRelease = (packed >> 3) & 1;
    headerOptionB = (packed >> 4) & 1;
    channelFlags = (packed >> 5) & 3;
    s->ReadNumber(legacyWords[0]);
    s->ReadNumber(legacyWords[1]);
    s->Skip(24);
    poolNumber = -1;
    width = 2;
  }
  if (s->GetStatus() != kCorvelOk) return;
  // Everything below divides by the width and sizes allocations from the
  // offsets and the rate, so a body that does not describe frames inside
  // itself (or a rate no sample plays at) is refused.
  if ((width != 2 && width != 4) || !CvIsSupportedRate(rate)) {
    s->SetStatus(kCorvelCannotOpen);
    return;
  }
  const int64_t w = width;
  const int channel = (channelFlags & 1) ? 0 : 1;
  const int64_t start = layoutOffsets[channel];
  const int64_t end = layoutOffsets[2 + channel];
  const int64_t bytes = end - start + w;
  auto inside = [&](int64_t blockStart) { return blockStart >= headerBytes && blockStart + bytes <= bodyLength; };
  if (bytes < 0 || bytes > 0x7FFFFFFF || !inside(start) ||
      (channelFlags == kCvChannelStereo && !inside(layoutOffsets[1])) ||
      (extensionOffset != 0 && (extensionOffset < headerBytes || extensionOffset >= bodyLength))) {
    s->SetStatus(kCorvelCannotOpen);
    return;
  }
  frameCount = static_cast<int32_t>(bytes / w);
  bytesPerChannel = static_cast<int32_t>(bytes);
  if (version <= kFirstOwnVersion && loopMode != 0) {
    const int64_t loopStart = static_cast<int64_t>(layoutOffsets[4 + channel]) - start;
    const int64_t loopEnd = static_cast<int64_t>(layoutOffsets[6 + channel]) - start + w;
    loopZones->AppendItem(new CCvSampleLoopZone(static_cast<int32_t>(std::clamp<int64_t>(loopStart / w, -1, frameCount)),
                                                static_cast<int32_t>(std::clamp<int64_t>(loopEnd / w, -1, frameCount + 1))));
  }
  storageFlags = 0;
  if (channelFlags == kCvChannelRightOnly && layoutOffsets[1] != 0) layoutOffsets[0] = layoutOffsets[1];
  if (channelFlags == kCvChannelMono && layoutOffsets[0] != 0) layoutOffsets[1] = layoutOffsets[0];
}

void CCorvelSample::ReadFrameBlock(CCorvelStream* s, int64_t position, int32_t channel) {
  s->Seek(position);
  const uint64_t bytes = static_cast<uint64_t>(width) * kCvSpareFrames + static_cast<uint64_t>(bytesPerChannel);
  uint8_t*& block = channel == 0 ? leftBlock : rightBlock;
  if (gCorvelPlatform->GetAvailablePhysicalMemory() < bytes || bytes > 0xFFFFFFFFull) {
    s->SetStatus(kCorvelNoMemory);
    return;
  }
  block = static_cast<uint8_t*>(gCorvelPlatform->AllocLargeBlock(static_cast<uint32_t>(bytes)));
  if (!block) {
    s->SetStatus(kCorvelNoMemory);
    return;
  }
  uint8_t* data = block + kCvGuardFrames * width;
  if (s->Read(data, bytesPerChannel) != bytesPerChannel) {
    s->SetStatus(kCorvelNoStream);
    return;
  }
  if (s->GetByteOrder() != kCorvelLittleEndian)
    for (int32_t i = 0; i < frameCount; ++i) gCorvelPlatform->SwapToStreamOrder(data + i * width, width, 0);
}

void CCorvelSample::ReadExtensions(CCorvelStream* s, int64_t limit) {
  int64_t position = s->Tell();
  while (position + 8 <= limit) {
    s->Seek(position);
    CorvelTag tag = 0;
    uint32_t size = 0;
    s->ReadTag(tag);
    if (!CvTagIsPrintable(tag)) break;
    s->ReadNumber(size);
    if (size == 0 || s->GetStatus() != kCorvelOk) break;
    const int64_t chunkEnd = position + 8 + static_cast<int64_t>(size);
    if (chunkEnd > limit) {
      s->SetStatus(kCorvelCannotOpen);
      break;
    }
    int64_t infoEnd = 0, markEnd = 0;
    if (tag == kTagBeats || tag == kTagBeatsBare) {
      if (OpenSubChunk(s, kTagInfo, chunkEnd, &infoEnd)) {
        uint32_t version = 0, kind = 0, flag = 0, tempoBits = 0, count = 0;
        s->ReadNumber(version);
        s->ReadNumber(kind);
        s->ReadNumber(flag);
        s->ReadNumber(tempoBits);
        s->ReadNumber(count);
        s->Seek(infoEnd);
        CCvBeatMarkerList* list = kind == 1 ? beatMarkers : kind == 2 ? halfBeatMarkers : kind == 3 ? quarterBeatMarkers : nullptr;
        if (kind == 1) {
          std::memcpy(&tempo, &tempoBits, 4);
          triplet = flag != 0 ? 1 : 0;
        }
        if (list && OpenSubChunk(s, kTagMark, chunkEnd, &markEnd)) {
          const uint64_t least = tag == kTagBeats ? 8 + CCvBeatMarker::kMinBodyBytes : CCvBeatMarker::kMinBodyBytes;
          if (count * least > static_cast<uint64_t>(markEnd - s->Tell())) {
            s->SetStatus(kCorvelCannotOpen);
          } else {
            for (uint32_t i = 0; i < count; ++i) {
              int64_t beatEnd = markEnd;
              if (tag == kTagBeats && !OpenSubChunk(s, kTagBeat, markEnd, &beatEnd)) break;
              if (s->Tell() + static_cast<int64_t>(CCvBeatMarker::kMinBodyBytes) > beatEnd) {
                s->SetStatus(kCorvelCannotOpen);
                break;
              }
              // A marker outside the frames belongs to no beat of this sample.
              CCvBeatMarker* marker = CCvBeatMarker::Read(s);
              if (marker && HoldsFrame(marker->position))
                list->InsertSorted(marker);
              else
                delete marker;
              if (tag == kTagBeats) s->Seek(beatEnd);
            }
          }
        }
      }
    } else if (tag == kTagOnsets || tag == kTagZones) {
      uint32_t count = 0;
      const int32_t statusBefore = s->GetStatus();
      if (OpenSubChunk(s, kTagInfo, chunkEnd, &infoEnd)) {
        uint32_t version = 0;
        s->ReadNumber(version);
        s->ReadNumber(count);
        s->Seek(infoEnd);
      } else {
        s->SetStatus(statusBefore);  // a missing INFO only means no markers
      }
      if (OpenSubChunk(s, kTagMark, chunkEnd, &markEnd)) {
        const uint64_t each = tag == kTagOnsets ? CCvNoteOnset::kBodyBytes : CCvSampleLoopZone::kBodyBytes;
        if (count * each > static_cast<uint64_t>(markEnd - s->Tell())) {
          s->SetStatus(kCorvelCannotOpen);
        } else if (tag == kTagOnsets) {
          for (uint32_t i = 0; i < count; ++i) noteOnsets->InsertByPosition(CCvNoteOnset::Read(s));
        } else {
          for (uint32_t i = 0; i < count; ++i)
            loopZones->AppendItem(CCvSampleLoopZoneList::Read(s));
        }
      }
    }
    position = chunkEnd;
  }
  RefreshMarkerGrid();
}

void CCorvelSample::Write(CCorvelStream* s, CorvelTag tag, int32_t mode) {
  // The reader refuses a chunk at a rate no sample plays at: writing one
  // would make a file that never opens again.
  if (!CvIsSupportedRate(rate)) {
    s->SetStatus(kCorvelCannotWrite);
    return;
  }
  const uint32_t savedOrder = s->GetByteOrder();
  s->SetByteOrder(kCorvelLittleEndian);
  const int64_t bodyStart = s->Tell();
  const bool old = tag == kCvTagOldSample;
  if (!old) {
    s->WriteNumber(kOwnVersion);
    WriteWideField(s, name);
  } else {
    char16_t terminated[33] = {};
    std::memcpy(terminated, name, sizeof name);
    char field[16] = {};
    if (gCorvelPlatform->WideToUtf8(field, terminated, 16) == 0) std::memset(field, 0, sizeof field);
    s->Write(field, 16);
  }
  s->WriteNumber(id);
  const int64_t tablePosition = s->Tell();
  s->WriteZeros(32);
  s->WriteNumber(rate);
  s->WriteNumber(headerWord);
  int64_t extensionPosition = 0;
  if (!old) {
    s->WriteNumber(loopMode);
    s->WriteNumber(headerOptionA);
    s->WriteNumber(loopInRelease);
    s->WriteNumber(headerOptionB);
    s->WriteNumber(channelFlags);
    int16_t w = width;
    if (audioFile) w = w <= 2 ? 2 : 4;
    s->WriteNumber(static_cast<uint16_t>(w));
    WriteWideField(s, category);
    extensionPosition = s->Tell();
    s->WriteZeros(4);
  } else {
    const uint8_t packed = static_cast<uint8_t>((loopMode & 3) | (headerOptionA & 1) << 2 | (loopInRelease & 1) << 3 |
                                                (headerOptionB & 1) << 4 | (channelFlags & 3) << 5);
    s->WriteNumber(packed);
    s->WriteNumber(uint8_t{0});
    s->WriteNumber(legacyWords[0]);
    s->WriteNumber(legacyWords[1]);
    s->WriteZeros(24);
  }
  if (mode == kCvReadBigEndianFrames) s->SetByteOrder(kCorvelBigEndian);
  int64_t left = 0, right = 0;
  WriteFrameBlocks(s, tag, &left, &right);
  s->SetByteOrder(kCorvelLittleEndian);
  int64_t w = width;
  int64_t frames = frameCount;
  if (old && width == 4) w = 2;
  const int64_t afterFrames = s->Tell();

  bool extensions = false;
  if (!old) {
    CCvBeatMarkerList* beatLists[3] = {beatMarkers, halfBeatMarkers, quarterBeatMarkers};
    for (uint32_t kind = 1; kind <= 3; ++kind) {
      CCvBeatMarkerList* list = beatLists[kind - 1];
      if (!list || list->GetCount() == 0) continue;
      extensions = true;
      CCorvelTagWriter chunk(s, kTagBeats);
      {
        CCorvelTagWriter info(s, kTagInfo);
        uint32_t tempoBits = 0;
        std::memcpy(&tempoBits, &tempo, 4);
        s->WriteNumber(uint32_t{1});
        s->WriteNumber(kind);
        s->WriteNumber(kind == 1 ? uint32_t{triplet != 0} : 0u);
        s->WriteNumber(kind == 1 ? tempoBits : 0u);
        s->WriteNumber(static_cast<uint32_t>(list->GetCount()));
      }
      CCorvelTagWriter mark(s, kTagMark);
      for (int32_t i = 0; i < list->GetCount(); ++i) {
        if (CCvBeatMarker* m = list->Item(i)) {
          CCorvelTagWriter beat(s, kTagBeat);
          m->Write(s);
        }
      }
    }
    auto writeRecords = [&](CorvelTag chunkTag, auto* list) {
      if (!list || list->GetCount() == 0) return;
      extensions = true;
      CCorvelTagWriter chunk(s, chunkTag);
      {
        CCorvelTagWriter info(s, kTagInfo);
        s->WriteNumber(uint32_t{1});
        s->WriteNumber(static_cast<uint32_t>(list->GetCount()));
      }
      CCorvelTagWriter mark(s, kTagMark);
      for (int32_t i = 0; i < list->GetCount(); ++i)
        if (auto* item = list->Item(i)) item->Write(s);
    };
    writeRecords(kTagOnsets, noteOnsets);
    writeRecords(kTagZones, loopZones);
  }

  const int64_t endPosition = s->Tell();
  s->Seek(tablePosition);
  const CCvSampleLoopZone* zone = loopZones ? loopZones->Item(0) : nullptr;
  const int64_t zoneStart = zone ? zone->start : 0;
  const int64_t zoneEnd = zone ? zone->end : 0;
  const int64_t starts[2] = {left - bodyStart, right - bodyStart};
  for (int c = 0; c < 2; ++c) layoutOffsets[c] = static_cast<uint32_t>(starts[c]);
  for (int c = 0; c < 2; ++c) layoutOffsets[2 + c] = static_cast<uint32_t>(starts[c] + (frames - 1) * w);
  for (int c = 0; c < 2; ++c) layoutOffsets[4 + c] = static_cast<uint32_t>(starts[c] + zoneStart * w);
  for (int c = 0; c < 2; ++c) layoutOffsets[6 + c] = static_cast<uint32_t>(starts[c] + (zoneEnd - 1) * w);
  for (uint32_t o : layoutOffsets) s->WriteNumber(o);
  if (!old) {
    extensionOffset = extensions ? static_cast<uint32_t>(afterFrames - bodyStart) : 0;
    s->Seek(extensionPosition);
    s->WriteNumber(extensionOffset);
  }
  storageFlags = 0;
  s->Seek(endPosition);
  s->SetByteOrder(savedOrder);
}

void CCorvelSample::WriteFrameBlocks(CCorvelStream* s, CorvelTag tag, int64_t* leftPosition, int64_t* rightPosition) {
  const bool old = tag == kCvTagOldSample;
  const int32_t outWidth = old ? 2 : width;
  auto align = [&] {
    if (!old) {
      const int64_t p = s->Tell();
      s->WriteZeros(static_cast<uint32_t>((4 - (p & 3)) & 3));
    }
    return s->Tell();
  };
  *leftPosition = *rightPosition = align();
  // Frames the header claims but the sample does not hold fail the write:
  // the chunk would say more than it has.
  if (void* data = GetChannelData(0))
    WriteFrameBlock(s, data, outWidth);
  else if (frameCount > 0)
    s->SetStatus(kCorvelNoStream);
  if (void* data = GetChannelData(1); data && IsStereo()) {
    *rightPosition = align();
    WriteFrameBlock(s, data, outWidth);
  }
}

void CCorvelSample::WriteFrameBlock(CCorvelStream* s, const void* data, int32_t outWidth) {
  if (!data) {
    s->SetStatus(kCorvelNoStream);
    return;
  }
  auto* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(data));
  const uint32_t n = static_cast<uint32_t>(frameCount);
  if (width == 4 && outWidth == 2) {
    int16_t chunk[4096];
    const auto* f = static_cast<const float*>(data);
    for (uint32_t i = 0; i < n;) {
      const uint32_t k = std::min<uint32_t>(n - i, 4096);
      for (uint32_t j = 0; j < k; ++j) chunk[j] = static_cast<int16_t>(CvFloatToPcm(f[i + j], kCvScale16));
      s->WriteArray(chunk, k * 2, 2);
      i += k;
    }
    return;
  }
  s->WriteArray(bytes, n * static_cast<uint32_t>(width), static_cast<uint32_t>(width));
}

void CCorvelSample::CopyFrameData(CCorvelStream* source, CCorvelStream* destination, int32_t w) {
  if (w != width || (w != 2 && w != 4)) {
    destination->SetStatus(kCorvelNoObject);
    return;
  }
  constexpr uint32_t kBlockSamples = 98304;
  std::vector<uint8_t> block(static_cast<size_t>(kBlockSamples) * w);
  uint32_t remaining = static_cast<uint32_t>(frameCount);
  while (remaining > 0) {
    const uint32_t k = std::min(remaining, kBlockSamples);
    if (source->Read(block.data(), k * w) != static_cast<int32_t>(k * w)) {
      destination->SetStatus(kCorvelNoStream);
      return;
    }
    for (uint32_t i = 0; i < k; ++i) {
      gCorvelPlatform->SwapToStreamOrder(&block[i * w], w, source->GetByteOrder());
      gCorvelPlatform->SwapToStreamOrder(&block[i * w], w, destination->GetByteOrder());
    }
    destination->Write(block.data(), k * w);
    remaining -= k;
  }
}
