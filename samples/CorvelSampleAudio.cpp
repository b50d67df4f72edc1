// Frames of audio files: reading interleaved frames into the channel blocks
// with conversion to the in-memory widths, writing them as 16- or 24-bit PCM,
// and telling an AIFF stream from a WAV stream.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"
#include "samples/CvSampleConvert.h"

namespace {
constexpr uint32_t kChunkBytes = 1 << 16;

inline void Put24(uint8_t* p, int32_t v, bool little) {
  const auto u = static_cast<uint32_t>(v);
  if (little) {
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
  } else {
    p[0] = static_cast<uint8_t>(u >> 16);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u);
  }
}

inline void Put16(uint8_t* p, int32_t v, bool little) {
  const auto u = static_cast<uint16_t>(v);
  p[little ? 0 : 1] = static_cast<uint8_t>(u);
  p[little ? 1 : 0] = static_cast<uint8_t>(u >> 8);
}

inline uint32_t Get(const uint8_t* p, int32_t n, bool little) {
  uint32_t v = 0;
  for (int32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[little ? i : n - 1 - i]) << (8 * i);
  return v;
}
}  // namespace

int32_t CCorvelSample::WriteFramesAs(CCorvelStream* s, int32_t outWidth) {
  if (width != 2 && width != 4) return width;
  const int32_t channels = IsStereo() ? 2 : 1;
  const void* data[2] = {GetChannelData(0), GetChannelData(1)};
  if (!data[0] || (channels == 2 && !data[1])) {
    s->SetStatus(kCorvelNoStream);
    return 0;
  }
  const int32_t h = outWidth == 2 ? 2 : 3;
  const bool little = s->GetByteOrder() == kCorvelLittleEndian;
  uint8_t out[kChunkBytes];
  const int32_t framesPerChunk = static_cast<int32_t>(kChunkBytes / (h * channels));
  for (int32_t f0 = 0; f0 < frameCount; f0 += framesPerChunk) {
    const int32_t n = std::min(framesPerChunk, frameCount - f0);
    uint8_t* p = out;
    for (int32_t f = f0; f < f0 + n; ++f) {
      for (int32_t c = 0; c < channels; ++c, p += h) {
        if (width == 2) {
          const int32_t v = static_cast<const int16_t*>(data[c])[f];
          if (h == 2)
            Put16(p, v, little);
          else
            Put24(p, v * 256, little);
        } else {
          const float x = static_cast<const float*>(data[c])[f];
          if (h == 2)
            Put16(p, CvFloatToPcm(x, kCvScale16), little);
          else
            Put24(p, CvFloatToPcm(x, kCvScale24), little);
        }
      }
    }
    s->Write(out, static_cast<uint32_t>(p - out));
  }
  return 0;
}

void CCorvelSample::ReadAudioFrames(CCorvelStream* s) {
  const int32_t fileWidth = width;
  if (width == 1) {
    width = 2;
    bytesPerChannel = frameCount * 2;
  } else if (width == 3 || width == 4) {
    width = 4;
    bytesPerChannel = frameCount * 4;
  }
  if (!AllocateFrameBlocks(s)) return;
  ConvertAudioFrames(s, fileWidth);
}

void CCorvelSample::ConvertAudioFrames(CCorvelStream* s, int32_t fileWidth) {
  const int32_t channels = IsStereo() ? 2 : 1;
  void* data[2] = {GetChannelData(0), GetChannelData(1)};
  if (!data[0] || (channels == 2 && !data[1])) {
    s->SetStatus(kCorvelNoStream);
    return;
  }
  if (fileWidth < 1 || fileWidth > 4) return;
  const bool little = s->GetByteOrder() == kCorvelLittleEndian;
  const int32_t frameBytes = fileWidth * channels;
  const int32_t framesPerChunk = static_cast<int32_t>(kChunkBytes / frameBytes);
  uint8_t in[kChunkBytes];
  for (int32_t f0 = 0; f0 < frameCount; f0 += framesPerChunk) {
    const int32_t n = std::min(framesPerChunk, frameCount - f0);
    if (s->Read(in, static_cast<uint32_t>(n * frameBytes)) != n * frameBytes) {
      s->SetStatus(kCorvelNoStream);
      return;
    }
    const uint8_t* p = in;
    for (int32_t f = f0; f < f0 + n; ++f) {
      for (int32_t c = 0; c < channels; ++c, p += fileWidth) {
        switch (fileWidth) {
          case 1:
            static_cast<int16_t*>(data[c])[f] =
                static_cast<int16_t>(little ? (p[0] - 128) * 255 : static_cast<int8_t>(p[0]) * 255);
            break;
          case 2:
            static_cast<int16_t*>(data[c])[f] = static_cast<int16_t>(Get(p, 2, little));
            break;
          case 3: {
            const auto v = static_cast<int32_t>(Get(p, 3, little) << 8) >> 8;
            static_cast<float*>(data[c])[f] = static_cast<float>(v * (1.0 / 8388607.0));
            break;
          }
          default: {
            const uint32_t v = Get(p, 4, little);
            float x;
            if (floatData)
              std::memcpy(&x, &v, 4);
            else
              x = static_cast<float>(static_cast<int32_t>(v) * (1.0 / 2147483647.0));
            static_cast<float*>(data[c])[f] = x;
          }
        }
      }
    }
  }
}

std::u16string CvGroupedDecimal(int64_t n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::u16string out = n < 0 ? u"-" : u"";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
    out += static_cast<char16_t>(digits[i]);
  }
  return out;
}

CorvelTag CCorvelSample::ProbeAudioFile(CCorvelStream* s) {
  // A file whose only fault is its rate is still told by its form, so that
  // its reader can refuse it saying why.
  s->SetStatus(kCorvelOk);
  ReadAiff(s, kCvReadHeaderOnly);
  CorvelTag result = 0;
  if (s->GetStatus() == kCorvelOk || unsupportedRate) result = CorvelMakeTag("AIFF");
  s->Rewind();
  s->ClearStatus();
  if (!result) {
    ReadWav(s, kCvReadHeaderOnly);
    if (s->GetStatus() == kCorvelOk || unsupportedRate) result = CorvelMakeTag("WAVE");
    s->Rewind();
    s->ClearStatus();
  }
  return result;
}
