// A standard MIDI file, from memory and through a stream.
#include "FuzzSupport.h"
#include "samples/CvMidiFileReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    CCvMidiFileReader reader;
    reader.Read(data, size);
  }
  CCorvelStream* s = fuzz::NewStream(data, size);
  {
    CCvMidiFileReader reader;
    reader.Read(s);
  }
  fuzz::Release(s);
  return 0;
}
