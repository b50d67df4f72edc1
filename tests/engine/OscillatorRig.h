#pragma once
// Synthetic samples, a scripted streamed sample and a block renderer for the
// oscillator and zone player tests.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "engine/osc/CorvelRTSSEOscillator.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelSampleZone.h"
#include "samples/CorvelSample.h"

namespace osctest {

constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr double kPi = 3.14159265358979323846;

// A sample whose frames come from f(channel, frame) in -1..1; width 2 or 4.
inline std::unique_ptr<CCorvelSample> MakeSample(int frames, int width, bool stereo,
                                                 const std::function<double(int, int)>& f) {
  auto s = std::make_unique<CCorvelSample>();
  s->width = static_cast<int16_t>(width);
  s->floatData = width == 4;
  s->frameCount = frames;
  s->bytesPerChannel = width * frames;
  s->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  s->rate = kRate;
  if (!s->AllocateFrameBlocks(nullptr)) return nullptr;
  for (int c = 0; c < (stereo ? 2 : 1); ++c) {
    void* d = s->GetChannelData(c);
    std::memset(static_cast<char*>(d) - 4 * width, 0, static_cast<size_t>(width) * (frames + 76));
    for (int i = 0; i < frames; ++i) {
      const double v = f(c, i);
      if (width == 2)
        static_cast<int16_t*>(d)[i] = static_cast<int16_t>(std::lround(v * 32767.0));
      else
        static_cast<float*>(d)[i] = static_cast<float>(v);
    }
  }
  return s;
}

inline void SetLoop(CCorvelSample* s, int start, int end) {
  s->loopMode = 1;
  delete s->loopZones->TakeAt(0);
  s->loopZones->AppendItem(new CCvSampleLoopZone(start, end));
}

// A sample that says it streams and serves its own frames in blocks of 256
// frames; call k returns script[k] (2: nothing for this block, 1: late). The
// right channel's blocks start `shift` frames after the left one's, as the
// disk blocks of two channels may.
class ScriptedStreamSample : public CCorvelSample {
 public:
  static constexpr int kSegment = 256;
  std::vector<int32_t> script;
  int shift = 0;
  int calls = 0;
  bool IsStreamed() override { return true; }
  int32_t FetchAll(int32_t n, double x, double step, CCvLoopState* loop, CCvRTSampleBuffer** current,
                   CCvSampleSegments* record) override {
    int32_t r = Fetch(n, x, step, loop, current, record, 0);
    if (IsStereo()) r |= Fetch(n, x, step, loop, current, record, 1);
    return r;
  }
  int32_t Fetch(int32_t n, double x, double step, CCvLoopState* loop, CCvRTSampleBuffer**,
                CCvSampleSegments* record, int32_t channel) override {
    if (channel == 0) ++calls;
    const int32_t flag = calls - 1 < static_cast<int>(script.size()) ? script[calls - 1] : 0;
    if (flag & 2) return flag;
    const int N = frameCount;
    char* base = static_cast<char*>(GetChannelData(channel));
    const int s = channel == 1 ? shift : 0;
    auto place = [&](int k, double pos) {
      const int b = static_cast<int>(pos) < kSegment + s ? 0 : (static_cast<int>(pos) - s) / kSegment;
      const int first = b == 0 ? 0 : b * kSegment + s;
      record->start[channel][k] = first;
      record->end[channel][k] = std::min((b + 1) * kSegment + s, N);
      record->data[channel][k] = base + static_cast<size_t>(first) * width;
    };
    const double stop = x + (n + 4) * step;
    place(0, x);
    record->wrap[channel] = -1;
    bool wrapped = false;
    for (int k = 1; k < 4; ++k) {
      const double s = record->start[channel][k - 1], e = record->end[channel][k - 1];
      const double le = loop->switchPending && !loop->LeavesLoop() ? loop->nextLoopEnd : loop->loopEnd;
      if (!wrapped && s <= le && le <= e && stop > le) {
        place(k, loop->switchPending && loop->LeavesLoop() ? loop->nextLoopStart : loop->loopStart);
        record->wrap[channel] = k;
        wrapped = true;
      } else if (stop > e && e < N) {
        place(k, e);
      } else {
        record->start[channel][k] = s;
        record->end[channel][k] = e;
        record->data[channel][k] = record->data[channel][k - 1];
      }
    }
    return flag;
  }
};

// Kept for the whole run: the tables free their memory through the platform,
// which the test environment deletes before static objects would go.
inline std::shared_ptr<const CCorvelRateTables> Tables() {
  static auto* t = new std::shared_ptr<const CCorvelRateTables>(CCorvelRateTables::Acquire(kRate, kBlock));
  return *t;
}

struct Rig {
  std::unique_ptr<UCvRTOscillatorCreator> creator;
  std::unique_ptr<CCorvelRTOscillator> osc;
  CCorvelSampleZone zone{false};
  CCorvelOscillator block;
  CCorvelBuffer buffer{kBlock, true};

  explicit Rig(int flag, bool highQuality = false) {
    creator.reset(CorvelCreateRTOscillatorCreator(flag, Tables().get()));
    creator->SetHighQuality(highQuality);
    osc.reset(CorvelCreateRTOscillator(flag, creator.get(), kRate, kBlock));
  }
  void Start(CCorvelSample* s, float key = 60, float offset = 0) {
    osc->Setup(&zone, &block, s, key, false);
    osc->SetStartOffset(offset);
  }
  // Renders whole blocks until at least frames frames; each frame's samples
  // (one, or two for a stereo layout) are appended.
  std::vector<float> Render(int frames, std::vector<bool>* sounding = nullptr, std::vector<bool>* misses = nullptr) {
    std::vector<float> out;
    while (static_cast<int>(out.size()) < frames * (osc->stereo || osc->chorus ? 2 : 1)) {
      bool miss = false;
      const bool on = osc->Render(&buffer, &miss);
      if (sounding) sounding->push_back(on);
      if (misses) misses->push_back(miss);
      out.insert(out.end(), buffer.data, buffer.data + buffer.count);
    }
    return out;
  }
};

// Frequency of a rendered tone from its rising zero crossings (interpolated).
inline double MeasureFrequency(const std::vector<float>& y, int from, int stride = 1, int channel = 0) {
  std::vector<double> crossings;
  const int n = static_cast<int>(y.size()) / stride;
  for (int i = from + 1; i < n; ++i) {
    const double a = y[(i - 1) * stride + channel], b = y[i * stride + channel];
    if (a < 0 && b >= 0) crossings.push_back(i - 1 + a / (a - b));
  }
  if (crossings.size() < 3) return 0;
  return kRate * (crossings.size() - 1) / (crossings.back() - crossings.front());
}

inline double Rms(const std::vector<float>& y, int from, int to, int stride = 1, int channel = 0) {
  double s = 0;
  int k = 0;
  for (int i = from; i < to; ++i, ++k) s += double(y[i * stride + channel]) * y[i * stride + channel];
  return k ? std::sqrt(s / k) : 0;
}

}  // namespace osctest
