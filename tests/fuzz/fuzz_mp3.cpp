// A compressed audio file decoded into a sample (whole or its format only).
#include "FuzzSupport.h"
#include "samples/CorvelMp3Reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in(data, size);
  const auto path = fuzz::Folder() / "Input.mp3";
  fuzz::WriteFile(path, in.data, in.size);
  CCorvelAMSPlugins::CMP3Reader reader;
  CCorvelSample sample;
  if (sample.ReadCompressedFile(path, &reader, (in.selector & 1) ? 2 : 0) > 0) fuzz::ExerciseSample(&sample);
  return 0;
}
