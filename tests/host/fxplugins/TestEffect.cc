// A small effect library for the registry and hosting tests: one gain
// parameter (index 0, linear) applied to both channels. Compile definitions
// make the variants a registry must cope with.
#include <cstring>
#include <new>

#include "effects/FxPlugin.h"

// C linkage keeps the factory names unmangled and default visibility exports them, so a loader can
// look them up by name.
#define FX_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef FX_GUID_FIRST
#define FX_GUID_FIRST 0x11
#endif

namespace {

const uint8_t kGuid[16] = {FX_GUID_FIRST, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                           0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};

class GainData : public CFxData {
 public:
  void GetInfo(FxInfo* info) override {
    FxCopyText(info->name, FX_NAME);
    std::memcpy(info->id, kGuid, sizeof kGuid);
    info->hasMixParam = 0;
    info->mixParamIndex = 0;
  }
  void GetParamCount(int* count) override { *count = 1; }
  // The block is a heap copy of the gain that has to come back through FreeState. A failed
  // allocation gives a null block and size 0.
  int GetState(void** block) override {
    auto* copy = new (std::nothrow) float(gain);
    *block = copy;
    return copy ? static_cast<int>(sizeof(float)) : 0;
  }
  void FreeState(void* block) override { delete static_cast<float*>(block); }
  // A block that is not exactly one float is ignored and the current gain stays.
  void SetState(const void* data, int size) override {
    if (size == static_cast<int>(sizeof(float))) std::memcpy(&gain, data, sizeof(float));
  }
  void GetParamInfo(int index, FxParamInfo* info) override {
    // The index is echoed even for an unknown parameter; the other fields are then left as the
    // caller had them.
    info->index = index;
    if (index != 0) return;
    FxCopyText(info->name, u"Gain");
    FxCopyText(info->units, u"");
    info->kind = kFxKindContinuous;
    info->valueType = kFxValueFloat;
    info->min.f = 0;
    info->max.f = 4;
    info->step.f = 0.01f;
    info->defaultValue.f = 1;
    FxCopyText(info->description, u"Linear gain");
  }
  void GetValue(int index, FxValue* value) override {
    if (index == 0) *value = FxValue::Float(gain);
  }
  // The value is stored unclamped, and GainRT keeps its old gain until ParamChanged(0) copies the
  // new one.
  void SetValue(int index, FxValue value) override {
    if (index == 0) gain = value.value.f;
  }

  float gain = 1.0f;  // the settings block
};

class GainRT : public CFxRT {
 public:
  GainRT(CFxData* d, CvFxRTMaster* h, int rate, int frames) : CFxRT(h, d, rate, frames) {}
  void Process(float* frames) override {
    // Quick parameter 0 adds to the gain, as a host source drives it.
    const float g = gain_ + (host ? host->GetSourceValue(0) : 0.0f);
    // Frames are interleaved stereo, hence two samples for each frame.
    for (int i = 0; i < 2 * blockFrames; ++i) frames[i] *= g;
  }
  // Limits the setting to the 0..4 that GetParamInfo declares: -1 becomes 0 and 5 becomes 4. The
  // host source is added later in Process, so the sum can leave that range.
  void ParamChanged(int index) override {
    if (index != 0 || !data) return;
    const float g = static_cast<GainData*>(data)->gain;
    gain_ = g < 0 ? 0 : (g > 4 ? 4 : g);
  }

 private:
  float gain_ = 1.0f;
};

}  // namespace

FX_EXPORT CFxData* DataFactory() {
#if defined(FX_NULL_DATA)
  return nullptr;
#else
#if defined(FX_DATA_ONCE)
  // Answers the registry's look at load time, then never again.
  static int calls = 0;
  if (++calls > 1) return nullptr;
#endif
  return new (std::nothrow) GainData;
#endif
}

#if !defined(FX_NO_RT)
FX_EXPORT CFxRT* RTFactory(CFxData* data, CvFxRTMaster* host, int sampleRate, int blockFrames, bool* ok) {
  auto* p = new (std::nothrow) GainRT(data, host, sampleRate, blockFrames);
  if (!p) return nullptr;
#if defined(FX_RT_FAILS)
  *ok = false;
#else
  *ok = true;
  // Takes over a gain already set in data; otherwise the effect would run at 1 until the next
  // change.
  p->ParamChanged(0);
#endif
  return p;
}
#endif
