// AIFF reading and writing (uncompressed, big-endian).
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"
#include "platform/CorvelChunk.h"
#include "samples/CvChunkHelpers.h"

namespace {
constexpr CorvelTag kForm = CorvelMakeTag("FORM");
constexpr CorvelTag kAiff = CorvelMakeTag("AIFF");
constexpr CorvelTag kComm = CorvelMakeTag("COMM");
constexpr CorvelTag kInst = CorvelMakeTag("INST");
constexpr CorvelTag kMark = CorvelMakeTag("MARK");
constexpr CorvelTag kSsnd = CorvelMakeTag("SSND");
constexpr uint16_t kBeginMarker = 0;
constexpr uint16_t kEndMarker = 1;

void WriteMarker(CCorvelStream* s, uint16_t id, uint32_t position, const char (&label)[9]) {
  s->WriteNumber(id);
  s->WriteNumber(position);
  s->WriteNumber(uint8_t{9});
  s->Write(label, 9);
}
}  // namespace

void CCorvelSample::WriteExtendedRate(CCorvelStream* s, uint32_t r) {
  uint8_t bytes[10] = {};
  if (r != 0) {
    int log2 = 31;
    while (!(r >> log2)) --log2;
    uint32_t mantissa = r;
    for (int i = 0; i < 32 && !(mantissa & 0x80000000u); ++i) mantissa <<= 1;
    bytes[0] = 0x40;
    bytes[1] = static_cast<uint8_t>(std::min(log2 - 1, 32));
    bytes[2] = static_cast<uint8_t>(mantissa >> 24);
    bytes[3] = static_cast<uint8_t>(mantissa >> 16);
    bytes[4] = static_cast<uint8_t>(mantissa >> 8);
    bytes[5] = static_cast<uint8_t>(mantissa);
  }
  s->Write(bytes, 10);
}

uint32_t CCorvelSample::ReadExtendedRate(CCorvelStream* s) {
  uint8_t bytes[10] = {};
  s->Read(bytes, 10);
  uint32_t m = static_cast<uint32_t>(bytes[2]) << 24 | static_cast<uint32_t>(bytes[3]) << 16 |
               static_cast<uint32_t>(bytes[4]) << 8 | bytes[5];
  const auto n = static_cast<uint8_t>(30 - bytes[1]);
  uint32_t out = 0;
  for (int i = 0; i < n; ++i) {
    out = m & 1;
    m >>= 1;
  }
  return m + out;
}

void CCorvelSample::WriteAiff(CCorvelStream* s, int32_t outWidth) {
  const uint32_t savedOrder = s->GetByteOrder();
  s->SetByteOrder(kCorvelBigEndian);
  const uint32_t h = outWidth == 2 ? 2 : 3;
  const uint16_t channels = IsStereo() ? 2 : 1;
  CCorvelTagWriter file(s, kForm);
  s->WriteTag(kAiff);
  {
    CCorvelTagWriter comm(s, kComm);
    s->WriteNumber(channels);
    s->WriteNumber(static_cast<uint32_t>(frameCount));
    s->WriteNumber(static_cast<uint16_t>(8 * h));
    WriteExtendedRate(s, rate);
  }
  if (loopMode != 0) {
    {
      CCorvelTagWriter inst(s, kInst);
      const uint8_t head[6] = {static_cast<uint8_t>(rootKey), 0, 0, 127, 0, 127};
      s->Write(head, 6);
      s->WriteNumber(uint16_t{0});
      s->WriteNumber(static_cast<uint16_t>(loopMode));
      s->WriteNumber(kBeginMarker);
      s->WriteNumber(kEndMarker);
      s->WriteNumber(static_cast<uint16_t>(loopInRelease ? loopMode : 0));
      s->WriteNumber(static_cast<uint16_t>(loopInRelease ? kBeginMarker : 0));
      s->WriteNumber(static_cast<uint16_t>(loopInRelease ? kEndMarker : 0));
    }
    CCorvelTagWriter mark(s, kMark);
    const CCvSampleLoopZone* zone = loopZones ? loopZones->Item(0) : nullptr;
    s->WriteNumber(uint16_t{2});
    WriteMarker(s, kBeginMarker, static_cast<uint32_t>(zone ? zone->start : 0), "beg loop");
    WriteMarker(s, kEndMarker, static_cast<uint32_t>(zone ? zone->end - 1 : frameCount), "end loop");
  }
  const uint32_t soundBytes = static_cast<uint32_t>(channels) * static_cast<uint32_t>(frameCount) * h + 8;
  s->WriteTag(kSsnd);
  s->WriteNumber(soundBytes);
  s->WriteNumber(uint32_t{0});
  s->WriteNumber(uint32_t{0});
  WriteFramesAs(s, static_cast<int32_t>(h));
  if (soundBytes & 1) s->WriteNumber(uint8_t{0});
  file.Close();  // the size field takes the file's byte order
  s->SetByteOrder(savedOrder);
}

void CCorvelSample::ReadAiff(CCorvelStream* s, int32_t mode) {
  s->SetByteOrder(kCorvelBigEndian);
  statedFrames = 0;
  unsupportedRate = 0;
  int64_t end = 0;
  if (!CvOpenOuterChunk(s, kForm, kAiff, end)) return;
  CorvelTag tag = 0;
  uint16_t beginId = 0xFFFF, endId = 0xFFFF;
  int64_t soundPosition = -1, soundBytes = 0, markPosition = -1, markBytes = 0;
  bool haveCommon = false;
  uint32_t frames = 0;
  for (int64_t p = s->Tell(); p + 8 <= end;) {
    s->Seek(p);
    uint32_t size = 0;
    s->ReadTag(tag);
    s->ReadNumber(size);
    const bool last = !CvTagIsPrintable(tag);
    const int64_t body = p + 8;
    const int64_t bodyBytes = std::min<int64_t>(size, end - body);
    p = body + static_cast<int64_t>(size) + (size & 1);
    if (tag == kComm) {
      uint16_t count = 0, bits = 0;
      if (bodyBytes < 18) {
        s->SetStatus(kCorvelNoObject);
        return;
      }
      s->ReadNumber(count);
      if (count == 0 || count > 2) {
        s->SetStatus(kCorvelNoObject);
        return;
      }
      channelFlags = count == 2 ? kCvChannelStereo : kCvChannelMono;
      s->ReadNumber(frames);
      s->ReadNumber(bits);
      // Sizes that are not whole bytes are stored in the next whole byte.
      width = static_cast<int16_t>((bits + 7) / 8);
      // AIFF holds integers only: 4-byte samples (25 to 31 bits) are not floats.
      floatData = 0;
      if (bits < 8 || bits > 31) {
        s->SetStatus(kCorvelNoObject);
        return;
      }
      rate = ReadExtendedRate(s);
      haveCommon = true;
    } else if (tag == kSsnd) {
      soundPosition = body;
      soundBytes = bodyBytes;
    } else if (tag == kMark) {
      markPosition = body;
      markBytes = bodyBytes;
    } else if (tag == kInst && bodyBytes >= 20) {
      uint8_t head[6] = {};
      uint16_t gain = 0, sustainMode = 0, releaseMode = 0, skip = 0;
      s->Read(head, 6);
      rootKey = static_cast<int8_t>(head[0]);
      s->ReadNumber(gain);
      s->ReadNumber(sustainMode);
      s->ReadNumber(beginId);
      s->ReadNumber(endId);
      s->ReadNumber(releaseMode);
      s->ReadNumber(skip);
      s->ReadNumber(skip);
      if (sustainMode) loopMode = 1;
      if (releaseMode) loopInRelease = 1;
    }
    if (last) break;
  }
  if (!haveCommon) return;
  if (!CvIsSupportedRate(rate)) {
    unsupportedRate = 1;
    s->SetStatus(kCorvelNoObject);
    return;
  }
  statedFrames = frames;
  // A frame count beyond the sound data present is cut to what is there.
  const int64_t frameBytes = static_cast<int64_t>(width) * (IsStereo() ? 2 : 1);
  int64_t soundOffset = 0;
  if (soundPosition >= 0) {
    uint32_t offset = 0;
    s->Seek(soundPosition);
    s->ReadNumber(offset);
    soundOffset = offset;
    const int64_t present = std::max<int64_t>(soundBytes - 8 - soundOffset, 0) / frameBytes;
    frames = static_cast<uint32_t>(std::min<int64_t>(frames, present));
  } else {
    frames = 0;
  }
  frameCount = static_cast<int32_t>(std::min<int64_t>(frames, INT_MAX / 4 - kCvSpareFrames));
  bytesPerChannel = width * frameCount;

  if (markPosition >= 0 && markBytes >= 2) {
    s->Seek(markPosition);
    uint16_t count = 0;
    s->ReadNumber(count);
    int64_t used = 2;
    int32_t found = 0;
    int64_t loopStart = 0, loopEnd = static_cast<int64_t>(frameCount) - 1;
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t id = 0;
      uint32_t position = 0;
      uint8_t length = 0;
      if (used + 7 > markBytes) break;
      s->ReadNumber(id);
      s->ReadNumber(position);
      s->ReadNumber(length);
      const int64_t nameBytes = length + ((length & 1) ? 0 : 1);
      if (length >= 128 || used + 7 + nameBytes > markBytes) break;
      s->Skip(nameBytes);
      used += 7 + nameBytes;
      ++found;
      if (id == beginId && position < static_cast<uint32_t>(std::max(frameCount - 1, 0))) loopStart = position;
      if (id == endId && position < static_cast<uint32_t>(frameCount)) loopEnd = position;
    }
    if (found > 0) SetLoop(static_cast<int32_t>(loopStart), static_cast<int32_t>(loopEnd));
  }
  if (soundPosition >= 0 && mode != kCvReadHeaderOnly) {
    s->Seek(soundPosition + 8 + soundOffset);
    ReadAudioFrames(s);
  }
  ValidateLoops();
}
