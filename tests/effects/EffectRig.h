#pragma once
// Loads the effect libraries as the host does, from the effects folder beside
// the program through their two exports, and runs their processors offline
// over whole signals in blocks of a chosen size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/FxPlugin.h"
#include "os/OsLibrary.h"
#include "platform/CorvelEffectsFolder.h"

namespace fxtest {

struct EffectLibrary {
  void* handle = nullptr;
  DataFactoryProc dataFactory = nullptr;
  RTFactoryProc rtFactory = nullptr;
};

// Each library is loaded once per test program and stays loaded.
inline const EffectLibrary& Library(const std::string& name) {
  static std::map<std::string, EffectLibrary> loaded;
  auto it = loaded.find(name);
  if (it != loaded.end()) return it->second;
  EffectLibrary lib;
  OsLibraryError error;
  lib.handle = OsLoadLibrary(CorvelEffectsFolder() / (name + ".so"), &error);
  if (lib.handle) {
    lib.dataFactory = reinterpret_cast<DataFactoryProc>(OsLibrarySymbol(lib.handle, kFxDataFactoryName));
    lib.rtFactory = reinterpret_cast<RTFactoryProc>(OsLibrarySymbol(lib.handle, kFxRTFactoryName));
  }
  return loaded.emplace(name, lib).first->second;
}

// The host object: a tempo and four modulation sources, with the calls counted.
class FakeMaster : public CvFxRTMaster {
 public:
  float GetTempo() override {
    ++tempoCalls;
    return tempo;
  }
  int GetSourceCount() override { return 4; }
  float GetSourceValue(int source) override {
    ++sourceCalls;
    return source >= 0 && source < 4 ? sources[source] : 0;
  }
  void Freeze() override {}

  float tempo = 120;
  float sources[4] = {};
  int tempoCalls = 0;
  int sourceCalls = 0;
};

struct DataDeleter {
  void operator()(CFxData* d) const { delete d; }
};
struct RTDeleter {
  void operator()(CFxRT* p) const { delete p; }
};
using DataPtr = std::unique_ptr<CFxData, DataDeleter>;
using RTPtr = std::unique_ptr<CFxRT, RTDeleter>;

// One effect in use: a descriptor, the host object and, once made, a processor.
class Effect {
 public:
  explicit Effect(const std::string& library) : lib_(Library(library)) {
    if (lib_.dataFactory) data_.reset(lib_.dataFactory());
  }
  bool Loaded() const { return data_ != nullptr && lib_.rtFactory != nullptr; }
  CFxData* data() const { return data_.get(); }
  CFxRT* rt() const { return rt_.get(); }
  FakeMaster& master() { return master_; }
  const EffectLibrary& lib() const { return lib_; }

  void SetFloat(int index, float v) { data_->SetValue(index, FxValue::Float(v)); }
  void SetInt(int index, int32_t v) { data_->SetValue(index, FxValue::Int(v)); }
  // Sets the value and tells a running processor, as the editor and host do.
  void Change(int index, float v) {
    SetFloat(index, v);
    if (rt_) rt_->ParamChanged(index);
  }

  // A processor for the rate and block size; false when it reports failure.
  bool Start(int rate, int block) {
    bool ok = false;
    rate_ = rate;
    block_ = block;
    rt_.reset(lib_.rtFactory(data_.get(), &master_, rate, block, &ok));
    scratch_.assign(static_cast<size_t>(block) * 2, 0.0f);
    return rt_ && ok;
  }
  int rate() const { return rate_; }

  // Interleaved stereo in place, block after block; a short last block is
  // padded with silence.
  void Run(std::vector<float>& frames) {
    const size_t total = frames.size() / 2;
    for (size_t at = 0; at < total; at += static_cast<size_t>(block_)) {
      const size_t n = std::min(total - at, static_cast<size_t>(block_));
      std::fill(scratch_.begin(), scratch_.end(), 0.0f);
      std::memcpy(scratch_.data(), frames.data() + 2 * at, n * 2 * sizeof(float));
      rt_->Process(scratch_.data());
      std::memcpy(frames.data() + 2 * at, scratch_.data(), n * 2 * sizeof(float));
    }
  }

 private:
  const EffectLibrary& lib_;
  DataPtr data_;
  FakeMaster master_;
  RTPtr rt_;
  std::vector<float> scratch_;
  int rate_ = 0;
  int block_ = 0;
};

// --- signals and measurements -------------------------------------------

inline std::vector<float> Silence(size_t frames) { return std::vector<float>(frames * 2, 0.0f); }

inline std::vector<float> Sine(size_t frames, double hz, int rate, float amplitude) {
  std::vector<float> s(frames * 2);
  for (size_t i = 0; i < frames; ++i)
    s[2 * i] = s[2 * i + 1] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return s;
}

inline std::vector<float> Noise(size_t frames, float amplitude, uint32_t seed = 1) {
  std::vector<float> s(frames * 2);
  for (float& v : s) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return s;
}

// RMS of one channel over frames [from, to).
inline double Rms(const std::vector<float>& s, size_t from, size_t to, int channel = 0) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[2 * i + channel]) * s[2 * i + channel];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// An impulse at frame 1000 into three seconds of silence, through a started
// effect: how many of the samples that come out are subnormal.
inline size_t SubnormalsAfterImpulse(Effect& fx) {
  std::vector<float> s = Silence(static_cast<size_t>(fx.rate()) * 3);
  s[2 * 1000] = s[2 * 1000 + 1] = 1.0f;
  fx.Run(s);
  size_t subnormal = 0;
  for (float v : s) subnormal += std::fpclassify(v) == FP_SUBNORMAL;
  return subnormal;
}

inline double Db(double ratio) { return 20 * std::log10(ratio); }

// The standard CRC-32 by which stored banks name an effect type.
inline uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Every rate and block size a host may run the effects at.
struct RunCase {
  int rate;
  int block;
};
inline std::vector<RunCase> AllRuns() {
  std::vector<RunCase> runs;
  for (int rate : {44100, 48000, 96000, 192000})
    for (int block : {1, 32, 128, 512}) runs.push_back({rate, block});
  return runs;
}
inline std::string RunName(const ::testing::TestParamInfo<RunCase>& info) {
  return std::to_string(info.param.rate) + "Hz_" + std::to_string(info.param.block);
}

}  // namespace fxtest
