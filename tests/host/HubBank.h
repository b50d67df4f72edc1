#pragma once
// A bank of one preset built in code (one voice, one zone over a looped
// sine), saved through a data manager into a folder, and measurements on
// what the hub's engine renders of it.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <vector>

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelModulator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"

struct SineBank {
  static constexpr int kSampleRate = 44100;
  static constexpr double kFrequency = 441.0;  // 100 frames a cycle
  static constexpr int kFrames = 4400;         // 44 whole cycles, so the loop is seamless
  static constexpr double kPeak = 0.5;
  static constexpr double kReleaseSeconds = 0.02;
  static constexpr int kChannel = 2;  // the channel the multisetup gives the preset

  // Level of the held note on each side: the sine's RMS, the centre of the
  // equal-power pan law (-3 dB) and the headroom.
  static double ExpectedDb(int headroomDb) {
    return 20 * std::log10(kPeak / std::sqrt(2.0)) - 10 * std::log10(2.0) - headroomDb;
  }

  // A stereo 16-bit sample of frames frames at kSampleRate, both channels
  // wave(frame) (-1..1), the four guard frames either side included; null
  // when its frames cannot be had.
  static CCorvelSample* MakeStereo(int frames, const std::function<double(int)>& wave) {
    auto* s = new CCorvelSample();
    s->width = 2;
    s->frameCount = frames;
    s->bytesPerChannel = 2 * frames;
    s->channelFlags = kCvChannelStereo;
    s->rate = kSampleRate;
    if (!s->AllocateFrameBlocks(nullptr)) {
      delete s;
      return nullptr;
    }
    for (int c = 0; c < 2; ++c)
      for (int f = -4; f < frames + 4; ++f) s->SetShortFrame(c, f, static_cast<int16_t>(std::lround(wave(f) * 32767)));
    return s;
  }

  // frequency: a whole number of cycles must fit kFrames (a multiple of 10.0227 Hz).
  static CCorvelSample* MakeSine(double frequency = kFrequency) {
    CCorvelSample* s = MakeStereo(kFrames, [frequency](int f) {
      return kPeak * std::sin(2 * std::numbers::pi * frequency * f / kSampleRate);
    });
    if (!s) return nullptr;
    s->SetLoop(0, kFrames - 1);
    s->loopMode = 1;
    return s;
  }
  // seconds of the sine, not looped: it plays on from frame to frame.
  static CCorvelSample* MakeLongSine(int seconds) {
    return MakeStereo(seconds * kSampleRate, [](int f) { return kPeak * std::sin(2 * std::numbers::pi * kFrequency * f / kSampleRate); });
  }

  // Fills the bank: preset 0 plays the sine at its own pitch on key 60, and
  // the current multisetup puts it on kChannel.
  static void Fill(CCorvelData& bank, double frequency = kFrequency) {
    bank.samples->ReplaceAt(MakeSine(frequency), 1);
    auto* preset = new CCorvelPreset();
    while (preset->GetVoices()->GetCount() > 0) delete preset->GetVoices()->RemoveAt(0);
    auto* voice = new CCorvelVoice();
    voice->classicResponse = 0;  // the decibel amplifier law: full level at velocity 127
    voice->GetZone(0)->sampleIndex = 1;
    voice->GetZone(0)->originalKey = 60;
    voice->GetEnvelope(0)->SetSegmentFromTime(kReleaseSeconds, 4);
    preset->GetVoices()->Append(voice);
    bank.presets->ReplaceAt(preset, 0);
    bank.currentMultiSetup->parts[kChannel].presetNumber = 0;
  }

  // Saves the bank into path with a data manager of its own; the status.
  static int32_t Save(const std::filesystem::path& path, double frequency = kFrequency) {
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    Fill(*manager.GetBank(), frequency);
    return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
  }
  // The same bank with its preset sending all of itself to aux bus 1.
  static int32_t SaveSendingToAux1(const std::filesystem::path& path) {
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    Fill(*manager.GetBank());
    auto* preset = static_cast<CCorvelPreset*>(manager.GetBank()->presets->GetAt(0));
    if (!preset) return -1;
    preset->sends[1] = 1.0f;
    return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
  }
  // The same bank with seconds of the sine, unlooped, in place of the looped one.
  static int32_t SaveLong(const std::filesystem::path& path, int seconds) { return SaveWith(path, MakeLongSine(seconds)); }

  // Saves the bank with sample (taken over) in slot 1 where the sine was; the status.
  static int32_t SaveWith(const std::filesystem::path& path, CCorvelSample* sample) {
    if (!sample) return -1;
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    Fill(*manager.GetBank());
    manager.GetBank()->samples->ReplaceAt(sample, 1);
    return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
  }
};

// The sine's left-channel frames as a bank should hold them, from the
// formula and not from anything the program wrote.
inline std::vector<int16_t> SineFrames(double frequency = SineBank::kFrequency) {
  std::vector<int16_t> f;
  for (int i = 0; i < SineBank::kFrames; ++i)
    f.push_back(static_cast<int16_t>(
        std::lround(SineBank::kPeak * std::sin(2 * std::numbers::pi * frequency * i / SineBank::kSampleRate) * 32767)));
  return f;
}

// RMS in dB of x[from, to).
inline double RmsDb(const std::vector<float>& x, size_t from, size_t to, size_t stride = 1) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from; i < to && i < x.size(); i += stride, ++n) sum += double(x[i]) * x[i];
  return n ? 10 * std::log10(sum / n + 1e-30) : -300;
}

// Frequency from the median spacing of the rising zero crossings of
// x[from, to), interpolated between samples; a seam (a loop point) moves one
// spacing and not the result.
inline double MeasuredHz(const std::vector<float>& x, size_t from, size_t to, double rate, size_t stride = 1) {
  std::vector<double> at, spacing;
  for (size_t i = from + stride; i < to && i < x.size(); i += stride) {
    const float a = x[i - stride], b = x[i];
    if (a < 0 && b >= 0) at.push_back(double(i - stride - from) / stride + a / double(a - b));
  }
  for (size_t k = 1; k < at.size(); ++k) spacing.push_back(at[k] - at[k - 1]);
  if (spacing.empty()) return 0;
  std::nth_element(spacing.begin(), spacing.begin() + spacing.size() / 2, spacing.end());
  return rate / spacing[spacing.size() / 2];
}
