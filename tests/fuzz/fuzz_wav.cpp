// A WAV file read into a sample in memory or into a streamed one (whole or
// its format only).
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadAudioFile(data, size, false);
  return 0;
}
