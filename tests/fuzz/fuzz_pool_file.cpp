// A sample-pool file, read as the bank reader reads a pool sample.
#include "FuzzSupport.h"
#include "samples/CvSampleStreamManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in(data, size);
  CCvSampleStreamManager manager(2048);
  CCorvelData bank;
  CCorvelStream* s = fuzz::NewStream(in.data, in.size);
  if (bank.LoadFromPoolStream(s, 1, fuzz::LoadMode(in.selector), &manager, 1) == kCorvelOk) fuzz::ExerciseBank(&bank);
  fuzz::Release(s);
  return 0;
}
