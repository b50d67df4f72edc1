/*
 * Runs the source, the half-band split and the windowed transform in small graphs and compares
 * what comes out with values worked out by hand. Each test connects the nodes, hands the source
 * its data, requests a reset and then drives the source, either to the end or one block at a time.
 * Recorders at the far end copy each block or spectrum as it arrives, and the checks read those
 * copies once the run is over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/AnalysisNodes.h"
#include "dsp/ToneMeasure.h"

namespace {

// Keeps every time-domain block it is given.
class BlockRecorder : public CAudioPlugin {
 public:
  BlockRecorder() : CAudioPlugin("Recorder", 1, kTimeDomain, 0, kTimeDomain) {}
  // The frame is only borrowed from the source, so its values are copied before returning. The
  // block length counts samples per channel, hence the product with the channels.
  int ProcessBlock() override {
    CAudioInputPort* in = GetInputPort(0);
    CDataFrame* f = in->SourceFrame();
    if (!f) return kBlockMissing;
    const float* b = f->Buffer(0);
    blocks.emplace_back(b, b + in->format.blockLength * in->format.channels);
    endStates.push_back(in->format.endState);
    rate = in->format.sampleRate;
    return kBlockDone;
  }
  std::vector<std::vector<float>> blocks;
  std::vector<int> endStates;
  float rate = 0;

  // Puts the blocks end to end, so a tone can be measured across block borders. The zeros that pad
  // the last block are included.
  std::vector<float> Joined() const {
    std::vector<float> all;
    for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
};

// Keeps the first channel of every spectrum it is given.
class SpectrumRecorder : public CAudioPlugin {
 public:
  SpectrumRecorder() : CAudioPlugin("Spectra", 1, kFrequencyDomain, 0, kFrequencyDomain) {}
  int ProcessBlock() override {
    CAudioInputPort* in = GetInputPort(0);
    CDataFrame* f = in->SourceFrame();
    if (!f) return kBlockMissing;
    // One channel of a spectrum takes fftSize values, real and imaginary parts together.
    spectra.emplace_back(f->Buffer(0), f->Buffer(0) + in->format.fftSize);
    return kBlockDone;
  }
  std::vector<std::vector<float>> spectra;
};

// A rate with window and hop in milliseconds, then the sizes in samples expected from them.
struct Sizes {
  float rate, windowMs, hopMs;
  int window, fft, hop;
};

}  // namespace

TEST(AnalysisNodes, SourceCutsBlocksAndMarksTheLast) {
  std::vector<float> data(600);
  // Counting from 1 keeps zero out of the data, so a zero in a block can only be padding.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i + 1);
  CTDFloatInputPlugin source;
  BlockRecorder recorder;
  source.GetOutputPort(0)->Connect(recorder.GetInputPort(0));
  source.SetFloatData(data.data(), 1, 600, 1000);
  source.RequestReset();
  source.PumpToEnd();
  ASSERT_EQ(recorder.blocks.size(), 2u);
  EXPECT_EQ(recorder.blocks[1].size(), 512u);
  // Blocks hold 512 samples, which leaves 600 - 512 = 88 for the second; its last real sample is
  // at index 87.
  EXPECT_EQ(recorder.blocks[1][87], 600.0f);
  EXPECT_EQ(recorder.blocks[1][88], 0.0f);  // the short last block is padded with zeros
  EXPECT_EQ(recorder.endStates, (std::vector<int>{0, kLastBlock}));
  EXPECT_EQ(recorder.rate, 1000.0f);
}

TEST(AnalysisNodes, SourceMixesSixteenBitStereoToMono) {
  // Left and right alternate. Full scale is 32768, so the first frame gives 0.5 + 0.25 = 0.75, and
  // the last one nearly cancels to -1/32768.
  const std::vector<int16_t> pcm = {16384, 8192, -16384, 0, 32767, -32768};
  CTDFloatInputPlugin source;
  BlockRecorder recorder;
  source.GetOutputPort(0)->Connect(recorder.GetInputPort(0));
  source.SetPcm16Data(pcm.data(), 2, 3, 8000);
  source.SetMixToMono(true);
  source.RequestReset();
  source.PumpToEnd();
  ASSERT_EQ(recorder.blocks.size(), 1u);
  EXPECT_FLOAT_EQ(recorder.blocks[0][0], 0.75f);  // the sum, not the mean
  EXPECT_FLOAT_EQ(recorder.blocks[0][1], -0.5f);
  EXPECT_NEAR(recorder.blocks[0][2], -1.0 / 32768, 1e-9);
}

TEST(AnalysisNodes, HalfBandSplitHalvesTheRateAndSeparatesTheBands) {
  struct Case {
    double freq;
    double lowGainDb, highGainDb;  // expected, within tolerance
    double tolerance;
  };
  const int rate = 44100;
  // A constant settles to itself below and to nothing above; a low tone
  // stays below, a high one goes above (and far below -40 dB in the low band).
  const Case cases[] = {{0, 0, -200, 0}, {1000, 0, -200, 0.1}, {20000, -200, 0, 0.1}};
  for (const Case& c : cases) {
    std::vector<float> x(rate / 2);
    for (size_t i = 0; i < x.size(); ++i) x[i] = c.freq == 0 ? 0.5f : static_cast<float>(0.5 * std::cos(2 * kTestPi * c.freq * i / rate));
    CTDFloatInputPlugin source;
    CHalfSplitPlugin split;
    BlockRecorder low, high;
    source.GetOutputPort(0)->Connect(split.GetInputPort(0));
    split.GetOutputPort(0)->Connect(low.GetInputPort(0));
    split.GetOutputPort(1)->Connect(high.GetInputPort(0));
    source.SetFloatData(x.data(), 1, static_cast<int>(x.size()), rate);
    source.RequestReset();
    source.PumpToEnd();
    ASSERT_FALSE(low.blocks.empty());
    // A block of 512 gives 256 samples in each band.
    EXPECT_EQ(low.blocks[0].size(), 256u);
    EXPECT_EQ(low.rate, rate / 2.0f);
    const std::vector<float> a = low.Joined(), b = high.Joined();
    // Skips the first 2000 output samples, where the filters are still settling.
    const int n = 4096, from = 2000;
    ASSERT_GE(static_cast<int>(a.size()), from + n);
    // A constant is no tone to measure, so one settled sample of each band is compared directly.
    if (c.freq == 0) {
      EXPECT_NEAR(a[from], 0.5, 1e-5);
      EXPECT_NEAR(b[from], 0.0, 1e-5);
      continue;
    }
    // At half the rate a tone above rate/4 is mirrored to rate/2 - f.
    const double shown = c.freq < rate / 4 ? c.freq : rate / 2.0 - c.freq;
    const double lowAmp = ToneAmplitude(a.data() + from, n, shown, rate / 2.0);
    const double highAmp = ToneAmplitude(b.data() + from, n, shown, rate / 2.0);
    // The -200 in a case only stands for the band that must be quiet; the test asks for less than
    // -40 dB there.
    if (c.lowGainDb == 0) {
      EXPECT_NEAR(Db(lowAmp / 0.5), 0, c.tolerance);
      EXPECT_LT(Db(highAmp / 0.5), -40);
    } else {
      EXPECT_NEAR(Db(highAmp / 0.5), 0, c.tolerance);
      EXPECT_LT(Db(lowAmp / 0.5), -40);
    }
  }
}

TEST(AnalysisNodes, WindowedFftSizes) {
  // 30 ms at 22050 Hz is 661.5 samples, rounded to 662, and the transform takes the next power of
  // two, 1024. A hop time of 0 means half the window: 1200 for 2400.
  const Sizes cases[] = {{44100, 50, 50, 2205, 4096, 2205}, {22050, 30, 2.27f, 662, 1024, 50}, {48000, 50, 0, 2400, 4096, 1200}};
  for (const Sizes& c : cases) {
    std::vector<float> x(8000, 0.1f);
    CTDFloatInputPlugin source;
    CFDAnalysisPlugin analysis;
    SpectrumRecorder spectra;
    source.GetOutputPort(0)->Connect(analysis.GetInputPort(0));
    analysis.GetOutputPort(0)->Connect(spectra.GetInputPort(0));
    analysis.SetWindowTime(c.windowMs, 0);
    analysis.SetHopTime(c.hopMs, 1);
    analysis.UpdateSizes();
    source.SetFloatData(x.data(), 1, static_cast<int>(x.size()), c.rate);
    source.RequestReset();
    source.PumpToEnd();
    // The sizes can be read only after the run, since the rate reaches the analysis with the
    // source's blocks.
    EXPECT_EQ(analysis.WindowLength(), c.window) << c.rate;
    EXPECT_EQ(analysis.FftSize(), c.fft) << c.rate;
    EXPECT_EQ(analysis.Hop(), c.hop) << c.rate;
    EXPECT_EQ(spectra.GetInputPort(0)->format.fftSize, c.fft);
  }
}

TEST(AnalysisNodes, FirstWindowIsCentredOnTheFirstSample) {
  // An impulse at frame 0 lands on the window's centre, which the transform
  // takes as time 0: a flat, purely real spectrum of the window's centre value.
  std::vector<float> x(4096, 0.0f);
  x[0] = 1.0f;
  CTDFloatInputPlugin source;
  CFDAnalysisPlugin analysis;
  SpectrumRecorder spectra;
  source.GetOutputPort(0)->Connect(analysis.GetInputPort(0));
  analysis.GetOutputPort(0)->Connect(spectra.GetInputPort(0));
  analysis.SetWindowTime(23.22f, 0);  // 1024 samples at 44100 Hz
  analysis.SetHopTime(0, 1);
  source.SetFloatData(x.data(), 1, static_cast<int>(x.size()), 44100);
  source.RequestReset();
  source.PumpToEnd();
  // Guards the index 2 used further down.
  ASSERT_GE(spectra.spectra.size(), 3u);
  const std::vector<float>& s = spectra.spectra[0];
  const int n = static_cast<int>(s.size());
  ASSERT_EQ(n, 1024);
  const float centre = AnalysisFrameAllocator()->Window(AnalysisFrameAllocator()->GetWindow(1024, 2))->values[512];
  // The first n/2 + 1 values are the real parts; the imaginary ones lie mirrored from the end, bin
  // k at n - k. Any shift of the impulse off the centre would show there as phase.
  for (int k = 0; k <= n / 2; ++k) EXPECT_NEAR(s[k], centre, 1e-5) << k;
  for (int k = 1; k < n / 2; ++k) EXPECT_NEAR(s[n - k], 0.0f, 1e-5) << k;
  // Two frames on (a window later) the impulse has left the window.
  double power = 0;
  // A hop of 0 gives 512 samples here, so spectrum 2 is centred on sample 1024 and covers 512 to
  // 1535. Spectrum 1 would still hold the impulse at its very edge.
  for (float v : spectra.spectra[2]) power += v * v;
  EXPECT_LT(power, 1e-8);
}

TEST(AnalysisNodes, SourceSeekCrossfadesIntoTheNewPlace) {
  std::vector<float> data(3000);
  // Each value is its index plus 1, so a sample tells which place it was read from.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i + 1);
  CTDFloatInputPlugin source;
  BlockRecorder recorder;
  source.GetOutputPort(0)->Connect(recorder.GetInputPort(0));
  source.SetFloatData(data.data(), 1, 3000, 1000);
  source.Seek(2000);
  // The reset must not discard the pending seek: the first block still fades from the start to
  // sample 2000.
  source.RequestReset();
  source.Process();
  source.Process();
  ASSERT_EQ(recorder.blocks.size(), 2u);
  const std::vector<float>& first = recorder.blocks[0];
  EXPECT_EQ(first[0], 1.0f);                      // starts on the old place
  // At index 511 the old place holds 512 and the new one 2512. A linear fade that is 511/512 done
  // gives about 2508, which the tolerance of nearly 6 allows.
  EXPECT_NEAR(first[511], 2512.0f, 2512.0f / 512 + 1);  // ends almost on the new one
  EXPECT_EQ(recorder.blocks[1][0], 2513.0f);      // and goes on from there
}
