#pragma once
// The sample editor's rate, time and pitch changes and its convolution with
// the clipboard sample, as processing commands over the shared kernels.
#include <cstdint>
#include <memory>

#include "dsp/CorvelDspCommand.h"

// Converts the whole sample to a new rate: ratio = new rate / old rate.
class CorvelDspSRCCommand : public CorvelDspCommand {
 public:
  CorvelDspSRCCommand(CorvelNexus* hub, CCorvelEditSample& source, double ratio)
      : CorvelDspCommand(hub, 16506, source, kDspBoth, true), ratio_(ratio) {}
  int32_t WorkFrames() override;
  bool Process(CCorvelEditSample& destination) override;

 private:
  double ratio_;
};

// Convolves the selection with the clipboard sample as an impulse response.
// The first result is kept, so that Redo gives it again whatever the
// clipboard holds by then.
class CorvelDspConvolveCommand : public CorvelDspCommand {
 public:
  // intensity: 1 fully processed, 0 the selection as it was.
  CorvelDspConvolveCommand(CorvelNexus* hub, CCorvelEditSample& source, float intensity = 1.0f);
  ~CorvelDspConvolveCommand() override;
  bool Process(CCorvelEditSample& destination) override;

 private:
  float intensity_;
  std::unique_ptr<CDiskEditSample> cached_;
};

// The frames a command works on: the selection, or the whole sample when
// there is none or it is only a position (start equal to end).
struct DspSelectedRange {
  int32_t start = 0;
  int32_t end = -1;
  int32_t count = 0;
  bool whole = true;
};
DspSelectedRange DspRangeOf(const CCorvelSample& sample);

// Changes the pitch of the selection by a number of cents: mode 0 nudges the
// sample rate, 1 resamples (the length changes with the pitch), 2 keeps the
// length (stretched in time first, then resampled back).
class CorvelDspNerithRetuneCommand : public CorvelDspCommand {
 public:
  enum Mode : int32_t { kNudgeRate = 0, kResample = 1, kConstantTime = 2 };
  CorvelDspNerithRetuneCommand(CorvelNexus* hub, CCorvelEditSample& source, int32_t cents, int32_t mode,
                               int32_t preset);
  int32_t WorkFrames() override;
  bool Process(CCorvelEditSample& destination) override;
  float Ratio() const { return ratio_; }

 private:
  bool ProcessResample(CCorvelEditSample& destination);
  bool ProcessConstantTime(CCorvelEditSample& destination);

  int32_t mode_;
  float ratio_;
  int32_t preset_;
};

// Changes the length of the selection by a ratio (new length = old length x
// ratio) without changing its pitch, with one of the time-stretch presets.
class CorvelDspTimexCommand : public CorvelDspCommand {
 public:
  CorvelDspTimexCommand(CorvelNexus* hub, CCorvelEditSample& source, float ratio, int32_t preset)
      : CorvelDspCommand(hub, 16511, source, kDspBoth, true), ratio_(ratio), preset_(preset) {}
  int32_t WorkFrames() override;
  bool Process(CCorvelEditSample& destination) override;

 private:
  float ratio_;
  int32_t preset_;
};
