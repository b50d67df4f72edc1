// RIFF WAVE reading and writing.
#include <algorithm>
#include <climits>

#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"
#include "platform/CorvelChunk.h"
#include "samples/CvChunkHelpers.h"

namespace {
constexpr CorvelTag kRiff = CorvelMakeTag("RIFF");
constexpr CorvelTag kWave = CorvelMakeTag("WAVE");
constexpr CorvelTag kFmt = CorvelMakeTag("fmt ");
constexpr CorvelTag kData = CorvelMakeTag("data");
constexpr CorvelTag kSmpl = CorvelMakeTag("smpl");
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The extensible format's body beyond the plain 16 bytes: extension size,
// valid bits, channel mask, then the sub-format's GUID, whose first two bytes
// are a plain format code and the rest this fixed tail.
constexpr uint32_t kExtensibleBytes = 40;
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t kSmplHeaderBytes = 36;
constexpr uint32_t kSmplLoopBytes = 24;

int32_t ToFrame(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT_MAX - 1)); }
}  // namespace

void CCorvelSample::WriteWav(CCorvelStream* s, int32_t outWidth) {
  const uint32_t savedOrder = s->GetByteOrder();
  s->SetByteOrder(kCorvelLittleEndian);
  const uint32_t h = outWidth == 2 ? 2 : 3;
  const uint16_t channels = IsStereo() ? 2 : 1;
  CCorvelTagWriter file(s, kRiff);
  s->WriteTag(kWave);
  {
    CCorvelTagWriter fmt(s, kFmt);
    s->WriteNumber(kFormatPcm);
    s->WriteNumber(channels);
    s->WriteNumber(rate);
    s->WriteNumber(static_cast<uint32_t>(channels * h * rate));
    s->WriteNumber(static_cast<uint16_t>(channels * h));
    s->WriteNumber(static_cast<uint16_t>(8 * h));
    s->WriteNumber(uint16_t{0});
  }
  if (loopMode != 0) {
    CCorvelTagWriter smpl(s, kSmpl);
    const CCvSampleLoopZone* zone = loopZones ? loopZones->Item(0) : nullptr;
    const float period = rate ? 1.0f / static_cast<float>(rate) * 1.0e9f : 0.0f;
    s->WriteNumber(kCvWavManufacturer);
    s->WriteNumber(kCvWavProduct);
    s->WriteNumber(static_cast<uint32_t>(static_cast<int32_t>(period)));
    s->WriteNumber(uint32_t{60});
    s->WriteNumber(uint32_t{0});
    s->WriteNumber(uint32_t{0});
    s->WriteNumber(uint32_t{0});
    s->WriteNumber(uint32_t{1});
    s->WriteNumber(uint32_t{0});
    s->WriteNumber(uint32_t{0});
    s->WriteNumber(static_cast<uint32_t>(loopMode - 1 + (loopInRelease ? 32 : 0)));
    s->WriteNumber(static_cast<uint32_t>(zone ? zone->start : 0));
    s->WriteNumber(static_cast<uint32_t>(zone ? zone->end - 1 : frameCount));
    s->WriteNumber(uint32_t{0});
    s->WriteNumber(uint32_t{0});
  }
  const uint32_t dataBytes = static_cast<uint32_t>(channels) * static_cast<uint32_t>(frameCount) * h;
  s->WriteTag(kData);
  s->WriteNumber(dataBytes);
  WriteFramesAs(s, static_cast<int32_t>(h));
  if (dataBytes & 1) s->WriteNumber(uint8_t{0});
  file.Close();  // the size field takes the file's byte order
  s->SetByteOrder(savedOrder);
}

void CCorvelSample::ReadWav(CCorvelStream* s, int32_t mode) {
  s->SetByteOrder(kCorvelLittleEndian);
  statedFrames = 0;
  unsupportedRate = 0;
  int64_t end = 0;
  if (!CvOpenOuterChunk(s, kRiff, kWave, end)) return;
  CorvelTag tag = 0;
  bool haveFormat = false;
  int64_t dataPosition = -1;
  int64_t dataBytes = 0;
  int64_t statedDataBytes = 0;
  int32_t channels = 0;

  // The frames are read after the walk, so that the format may follow the data
  // and the loop of a sampler chunk anywhere in the file is validated against
  // the final frame count.
  for (int64_t p = s->Tell(); p + 8 <= end;) {
    s->Seek(p);
    uint32_t size = 0;
    s->ReadTag(tag);
    s->ReadNumber(size);
    const bool last = !CvTagIsPrintable(tag);
    const int64_t body = p + 8;
    const int64_t bodyBytes = std::min<int64_t>(size, end - body);
    p = body + static_cast<int64_t>(size) + (size & 1);
    if (tag == kFmt) {
      uint16_t format = 0, count = 0, align = 0, bits = 0;
      uint32_t bytesPerSecond = 0;
      if (bodyBytes < 16) {
        s->SetStatus(kCorvelNoObject);
        return;
      }
      s->ReadNumber(format);
      s->ReadNumber(count);
      s->ReadNumber(rate);
      s->ReadNumber(bytesPerSecond);
      s->ReadNumber(align);
      s->ReadNumber(bits);
      // An extensible header whose sub-format is plain PCM or float holds
      // just what the plain tag would; its valid bits and speaker mask add
      // nothing a one- or two-channel sample keeps.
      if (format == kFormatExtensible && bodyBytes >= kExtensibleBytes) {
        uint16_t extension = 0, validBits = 0, subFormat = 0;
        uint32_t mask = 0;
        uint8_t tail[sizeof kSubFormatTail] = {};
        s->ReadNumber(extension);
        s->ReadNumber(validBits);
        s->ReadNumber(mask);
        s->ReadNumber(subFormat);
        s->Read(tail, sizeof tail);
        if (extension >= 22 && std::equal(tail, tail + sizeof tail, kSubFormatTail)) format = subFormat;
      }
      if ((format != kFormatPcm && format != kFormatFloat) || count == 0 || count > 2) {
        s->SetStatus(kCorvelNoObject);
        return;
      }
      floatData = format == kFormatFloat;
      channels = count;
      channelFlags = count == 2 ? kCvChannelStereo : kCvChannelMono;
      width = static_cast<int16_t>(bits / 8);
      if (width < 1 || width > 4 || align != width * count || (floatData && width != 4)) {
        s->SetStatus(kCorvelNoObject);
        return;
      }
      haveFormat = true;
    } else if (tag == kData) {
      dataPosition = body;
      dataBytes = bodyBytes;
      statedDataBytes = size;
    } else if (tag == kSmpl && bodyBytes >= kSmplHeaderBytes) {
      uint32_t manufacturer = 0, product = 0, period = 0, unity = 0, fraction = 0, smpteFormat = 0, smpteOffset = 0,
               loops = 0, samplerData = 0;
      s->ReadNumber(manufacturer);
      s->ReadNumber(product);
      s->ReadNumber(period);
      s->ReadNumber(unity);
      rootKey = static_cast<int32_t>(std::min<uint32_t>(unity, 127));
      s->ReadNumber(fraction);
      s->ReadNumber(smpteFormat);
      s->ReadNumber(smpteOffset);
      s->ReadNumber(loops);
      if (loops != 0 && bodyBytes >= kSmplHeaderBytes + kSmplLoopBytes) {
        uint32_t cue = 0, type = 0, loopStart = 0, loopEnd = 0;
        s->ReadNumber(samplerData);
        s->ReadNumber(cue);
        s->ReadNumber(type);
        s->ReadNumber(loopStart);
        s->ReadNumber(loopEnd);
        loopMode = 1;
        if (type >= 32 && manufacturer == kCvWavManufacturer) loopInRelease = 1;
        SetLoop(ToFrame(loopStart), ToFrame(loopEnd));
      }
    }
    if (last) break;
  }
  // The rate is held to what a bank's sample chunk may store, so that no
  // import brings in a sample its bank could not be read back with.
  if (haveFormat && !CvIsSupportedRate(rate)) {
    unsupportedRate = 1;
    s->SetStatus(kCorvelNoObject);
    return;
  }
  if (dataPosition < 0) return;
  if (!haveFormat) {
    s->SetStatus(kCorvelNoObject);
    return;
  }
  statedFrames = statedDataBytes / (static_cast<int64_t>(channels) * width);
  bytesPerChannel = static_cast<int32_t>(std::min<int64_t>(dataBytes / channels, INT_MAX));
  frameCount = bytesPerChannel / width;
  if (mode != kCvReadHeaderOnly) {
    s->Seek(dataPosition);
    ReadAudioFrames(s);
  }
  ValidateLoops();
}
