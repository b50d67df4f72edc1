#pragma once
// Fast convolution of a selection with an impulse sample, block by block with
// the real FFT and overlap-add, then normalisation and a dry/wet blend.
#include <memory>

class CCorvelSample;

// The tables and work buffer of one FFT size.
class SpectralFrame {
 public:
  explicit SpectralFrame(int size);
  // Both tables and the buffer exist.
  bool Usable() const { return sine_ && cosine_ && buffer_; }
  int Size() const { return size_; }
  int Order() const { return order_; }
  float* Buffer() { return buffer_.get(); }
  // Copies at most N/2 values (a negative count: N/2) and zeros the rest.
  void Load(const float* block, int count);
  void Forward();
  void Inverse();

 private:
  int size_;
  int order_ = 0;
  std::unique_ptr<float[]> sine_, cosine_, buffer_;
};

// The FFT size for an impulse of `frames` frames: it fills a quarter to a half.
int ConvolutionSize(int frames);

// Convolves the selection of `source` (the unprocessed float frames) with
// `impulse` into `destination` (the same sample to be changed, holding the
// unprocessed frames), for the channels the mode lets take part (0 left,
// 1 right, 2 both), normalises the result to 0.98 and blends it with the
// unprocessed frames by `intensity` (1: fully processed). A stereo impulse
// makes a mono destination stereo; an impulse at another rate is resampled
// first. False when memory runs out.
bool ConvolveSelection(CCorvelSample& source, CCorvelSample& destination, CCorvelSample& impulse, int channelMode,
                       float intensity);
