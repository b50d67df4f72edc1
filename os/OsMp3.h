#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

// An MPEG audio file decoded to interleaved signed 16-bit samples at the
// stream's own rate and channel count (libmpg123). The length is exact: the
// whole file is scanned when it is opened.
class OsMp3Decoder {
 public:
  OsMp3Decoder();
  ~OsMp3Decoder();
  OsMp3Decoder(const OsMp3Decoder&) = delete;
  OsMp3Decoder& operator=(const OsMp3Decoder&) = delete;

  // False when the file cannot be opened or holds no MPEG audio.
  bool Open(const std::filesystem::path& path);
  void Close();

  int32_t GetRate() const { return rate_; }
  int32_t GetChannels() const { return channels_; }
  // Frames (samples per channel) the file decodes to.
  int64_t GetLength() const { return length_; }

  // Decodes at most `frames` frames as interleaved 16-bit samples of
  // GetChannels() channels into destination. Returns the frames delivered:
  // 0 at the end, -1 on a decoding error.
  int64_t Read(int16_t* destination, int64_t frames);

 private:
  void* handle_ = nullptr;  // mpg123_handle
  int32_t rate_ = 0;
  int32_t channels_ = 0;
  int64_t length_ = 0;
};
