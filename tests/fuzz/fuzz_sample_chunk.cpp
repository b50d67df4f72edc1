// A sample chunk body in either form and every load mode (mode 1 streams it).
#include "FuzzSupport.h"
#include "samples/CorvelSampleList.h"
#include "samples/CvSampleStreamManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in(data, size);
  // The top bit picks the form and the low seven bits the load mode, so 0x80 is the old form with
  // mode value 0.
  const CorvelTag tag = (in.selector & 0x80) ? kCvTagOldSample : kCvTagOwnSample;
  const int32_t mode = fuzz::LoadMode(in.selector & 0x7F);
  CCvSampleStreamManager manager(2048);
  CCorvelStream* s = fuzz::NewStream(in.data, in.size);
  CCorvelSample* sample = CCorvelSample::CreateFromBank(s, mode, tag, &manager, CorvelGuid{}, -1,
                                                        static_cast<int64_t>(in.size));
  // Only a good stream status lets the sample be exercised, but it is deleted either way, while
  // the manager and the stream still exist.
  if (s->GetStatus() == kCorvelOk) fuzz::ExerciseSample(sample);
  delete sample;
  fuzz::Release(s);
  return 0;
}
