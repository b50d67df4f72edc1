#pragma once
// Searches for where audio continues best: the loop-start search of the
// sample editor, and the splice search of the time stretch, which compares
// block averages and refines from coarse to fine.
#include <cstdint>

class CCorvelSample;

class CAutoCorrelator {
 public:
  virtual ~CAutoCorrelator() = default;

  // The start frame of loop zone `index` whose preceding 30 ms best match the
  // 30 ms before the loop's last frame; -1 when the index names no zone. Only
  // the left channel of a float sample is read. The current start is kept
  // when there is nothing to compare (no float frames, or a loop end too
  // close to the first frame).
  int FindLoopStart(CCorvelSample& sample, int index);
};

class CDownsampledAutoCorrelator : public CAutoCorrelator {
 public:
  static constexpr int kReferenceCapacity = 3000;
  static constexpr int kSearchCapacity = 9000;

  // The lag in [from, to] whose following `length` frames of `source` (of
  // `frames` frames) best match the `length` frames at `position`, compared as
  // averages over blocks of `decimation` frames and refined by `mode`. Every
  // search keeps within the two scratch blocks and within the source: the
  // window and then the lag range are narrowed where they would not fit.
  int FindBestLag(const float* source, int frames, int position, int from, int to, int length, int decimation,
                  int mode);

 private:
  float reference_[kReferenceCapacity];
  float search_[kSearchCapacity];
};
