#pragma once
// The two exports of an effect library. Each library's one source file
// names its descriptor and processor with FX_EXPORT_FACTORIES; everything
// else in the library stays hidden.
#include <new>

#include "effects/FxPlugin.h"

namespace fx {

// The processor side every effect shares: the typed descriptor, and the
// answer to whether construction got every buffer.
template <class Desc>
class Processor : public CFxRT {
 public:
  Processor(CvFxRTMaster* host_, CFxData* data_, int sampleRate_, int blockFrames_)
      : CFxRT(host_, data_, sampleRate_, blockFrames_), desc(dynamic_cast<Desc*>(data_)) {}

  Desc* desc;  // null when the descriptor is not this library's
};

template <class Desc>
CFxData* CreateDescriptor() noexcept {
  try {
    return new (std::nothrow) Desc();
  } catch (...) {
    return nullptr;
  }
}

// Builds the processor; when every buffer is there (Ready) it applies every
// parameter once, so it starts from the descriptor's settings. A rate or a
// block size the processor cannot run at counts as not ready. An exception
// never leaves the library: what was taken is freed and the answer is null.
template <class Proc>
CFxRT* CreateProcessor(CFxData* data, CvFxRTMaster* host, int sampleRate, int blockFrames, bool* ok) noexcept {
  Proc* p = nullptr;
  try {
    p = new (std::nothrow) Proc(host, data, sampleRate, blockFrames);
    if (!p) return nullptr;
    const bool ready = sampleRate > 0 && blockFrames >= 0 && p->Ready();
    if (ok) *ok = ready;
    if (ready && data) {
      int count = 0;
      data->GetParamCount(&count);
      for (int i = 0; i < count; ++i) p->ParamChanged(i);
    }
    return p;
  } catch (...) {
    delete p;
    return nullptr;
  }
}

}  // namespace fx

#define FX_EXPORT_FACTORIES(DescType, ProcType)                                                        \
  extern "C" __attribute__((visibility("default"))) CFxData* DataFactory() {                         \
    return fx::CreateDescriptor<DescType>();                                                          \
  }                                                                                                   \
  extern "C" __attribute__((visibility("default"))) CFxRT* RTFactory(                                \
      CFxData* data, CvFxRTMaster* host, int sampleRate, int blockFrames, bool* ok) {                 \
    return fx::CreateProcessor<ProcType>(data, host, sampleRate, blockFrames, ok);                    \
  }
