/*
 * Delivers audio files as separate 16-bit channels and fills a sample with them. Read looks at the
 * first 12 bytes: a WAV file goes through the sample's own WAV reader, anything else through the
 * platform decoder in chunks. Both ways store rate and channel count first, and without a left
 * destination they stop there with the file's length. ReadCompressedFile relies on this: one call
 * sizes the sample's blocks, a second fills them.
 */
#include "samples/CorvelMp3Reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "os/OsMp3.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleEdits.h"

namespace {

// Bytes 4 to 7 are not compared; a file shorter than 12 bytes counts as no WAV.
bool IsWaveFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  if (!in.read(head, sizeof head)) return false;
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

// The WAV reader's sample of the file (header only, or with its frames);
// null when the file is no readable WAV.
std::unique_ptr<CCorvelSample> ReadWave(const char* path, bool frames) {
  CCorvelFileStream stream(new CCorvelPCFile(path), true, kCorvelOpenRead);
  if (stream.GetStatus() != kCorvelOk) return nullptr;
  auto sample = std::make_unique<CCorvelSample>();
  sample->ReadWav(&stream, frames ? kCvReadAll : kCvReadHeaderOnly);
  if (stream.GetStatus() != kCorvelOk || sample->frameCount <= 0) return nullptr;
  // ReadWaveInto indexes the channel data without a null check, so a sample without blocks must
  // not get through.
  if (frames && !sample->HasFrames()) return nullptr;
  return sample;
}

void StoreFormat(int32_t* out, int32_t value) {
  if (out) *out = value;
}

int32_t ReadWaveInto(const char* path, int32_t* rate, int32_t* channels, int16_t* left, int16_t* right,
                     int32_t capacity) {
  auto s = ReadWave(path, left != nullptr);
  // On failure rate and channels keep what the caller put in them.
  if (!s) return 0;
  const int32_t count = s->IsStereo() ? 2 : 1;
  StoreFormat(rate, static_cast<int32_t>(s->rate));
  StoreFormat(channels, count);
  if (!left) return s->frameCount;
  const int32_t frames = capacity >= 0 ? std::min(capacity, s->frameCount) : s->frameCount;
  int16_t* out[2] = {left, count == 2 ? right : nullptr};
  for (int32_t c = 0; c < 2; ++c) {
    if (!out[c]) continue;
    // Frames of 2 bytes are copied as they are; other widths are read as floats and converted.
    for (int32_t f = 0; f < frames; ++f)
      out[c][f] = s->width == 2 ? s->GetShortFrame(c, f) : CvFloatToShort(s->GetFloatFrame(c, f));
  }
  return frames;
}

// Caps a long file at the 32-bit limit: 3,000,000,000 frames become 2,147,483,647.
int32_t FramesOf(int64_t length) { return static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)); }

}  // namespace

namespace CCorvelAMSPlugins {

int32_t CMP3Reader::Query(const char* path, int32_t* rate, int32_t* channels) {
  return Read(path, rate, channels, nullptr, nullptr);
}

int32_t CMP3Reader::Read(const char* path, int32_t* rate, int32_t* channels, int16_t* left, int16_t* right,
                         int32_t capacity) {
  if (!path) return 0;
  // The header decides alone: a WAV file that fails in its reader gives 0 and is not tried with
  // the decoder.
  if (IsWaveFile(path)) return ReadWaveInto(path, rate, channels, left, right, capacity);
  OsMp3Decoder decoder;
  if (!decoder.Open(path)) return 0;
  const int32_t count = decoder.GetChannels();
  StoreFormat(rate, decoder.GetRate());
  StoreFormat(channels, count);
  const int32_t frames = FramesOf(decoder.GetLength());
  if (!left) return frames;
  const int32_t limit = capacity >= 0 ? std::min(capacity, frames) : frames;
  constexpr int32_t kChunkFrames = 4096;
  std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * count);
  int32_t done = 0;
  while (done < limit) {
    // Asking for no more than what is left keeps the writes within the destinations. With a limit
    // of 10000 and full chunks the requests are 4096, 4096 and 1808.
    const int64_t got = decoder.Read(chunk.data(), std::min(kChunkFrames, limit - done));
    if (got <= 0) break;
    for (int64_t f = 0; f < got; ++f) {
      // The chunk is interleaved: in stereo, frame 3 has its left value at index 6 and its right
      // one at 7.
      left[done + f] = chunk[static_cast<size_t>(f * count)];
      if (count == 2 && right) right[done + f] = chunk[static_cast<size_t>(f * count + 1)];
    }
    done += static_cast<int32_t>(got);
  }
  return done;
}

}  // namespace CCorvelAMSPlugins

int32_t CCorvelSample::ReadCompressedFile(const std::filesystem::path& path, CCorvelMP3Reader* reader, int32_t mode) {
  if (!reader) return 0;
  const std::string text = path.string();
  width = 2;
  int32_t fileRate = 0, channels = 0;
  const int32_t frames = mode == kCvReadHeaderOnly ? reader->Query(text.c_str(), &fileRate, &channels)
                                                   : reader->Read(text.c_str(), &fileRate, &channels, nullptr, nullptr);
  frameCount = std::max(frames, 0);
  bytesPerChannel = 2 * frameCount;
  rate = static_cast<uint32_t>(std::max(fileRate, 0));
  channelFlags = channels == 2 ? kCvChannelStereo : kCvChannelMono;
  if (mode == kCvReadHeaderOnly || frameCount == 0) return frameCount;
  // AllocateBlocks sizes the blocks from width and bytesPerChannel, and IsStereo reads
  // channelFlags, so all three are set above.
  if (!AllocateBlocks(nullptr, IsStereo())) return 0;
  // Passing frameCount as capacity keeps a file that has grown since the first call from writing
  // past the blocks.
  const int32_t delivered =
      reader->Read(text.c_str(), &fileRate, &channels, static_cast<int16_t*>(GetChannelData(0)),
                   IsStereo() ? static_cast<int16_t*>(GetChannelData(1)) : nullptr, frameCount);
  // A file that decodes shorter the second time (it changed, or a frame is
  // damaged) keeps only the frames that really came.
  if (delivered >= 0 && delivered < frameCount) {
    frameCount = delivered;
    bytesPerChannel = 2 * frameCount;
  }
  // Runs after the count is final, since it fits the loops to frameCount and zeroes the guard
  // frames right behind the last frame.
  ValidateLoops();
  return delivered;
}
