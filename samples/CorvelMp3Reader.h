#pragma once
#include <cstdint>

// Decodes compressed audio files into 16-bit frames, one channel per
// destination. Paths are UTF-8.
class CCorvelMP3Reader {
 public:
  // Frames delivered; without a left destination, the frames the file holds.
  // capacityFrames is what each destination holds (negative: the file's
  // length, as Query reports it); nothing is written beyond it. A mono read
  // fills the left destination only.
  virtual int32_t Read(const char* path, int32_t* rate, int32_t* channels, int16_t* left, int16_t* right,
                       int32_t capacityFrames = -1) = 0;
  // Rate, channels and frame count without decoding into memory; 0 frames
  // when the file cannot be read.
  virtual int32_t Query(const char* path, int32_t* rate, int32_t* channels) = 0;

 protected:
  ~CCorvelMP3Reader() = default;
};

namespace CCorvelAMSPlugins {
// MPEG audio through the platform's decoder; a WAV file handed over instead
// is read through the WAV reader.
class CMP3Reader : public CCorvelMP3Reader {
 public:
  int32_t Read(const char* path, int32_t* rate, int32_t* channels, int16_t* left, int16_t* right,
               int32_t capacityFrames = -1) override;
  int32_t Query(const char* path, int32_t* rate, int32_t* channels) override;
};
}  // namespace CCorvelAMSPlugins
