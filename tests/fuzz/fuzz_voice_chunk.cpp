// A voice chunk body, then written back.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole input is the chunk body, with no selector byte. The voice's scope ends before the
  // stream is released.
  CCorvelStream* s = fuzz::NewStream(data, size);
  {
    CCorvelVoice voice(s);
    auto out = fuzz::NewWriter();
    voice.Write(out.get());
  }
  fuzz::Release(s);
  return 0;
}
