// A bank read from memory, whole or as a selection, with its table of
// contents and bank information.
#include "FuzzSupport.h"
#include "samples/CvSampleStreamManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in(data, size);
  const int32_t mode = fuzz::LoadMode(in.selector);
  CCvSampleStreamManager manager(2048);
  CCorvelStream* s = fuzz::NewStream(in.data, in.size);
  {
    CCorvelTocEntryList toc;
    CCorvelData::ReadToc(s, &toc);
    bool rom = false;
    CCorvelData::ReadRomFlag(s, &rom);
    s->Rewind();
  }
  CCorvelTocEntryList selection;
  if (in.selector & 0x08) {
    selection.Append(new CCorvelTocEntry(CCorvelPreset::kTag, static_cast<int16_t>(in.selector >> 4)));
    selection.Append(new CCorvelTocEntry(kCvTagOwnSample, static_cast<int16_t>(in.selector >> 5)));
  }
  {
    CCorvelData bank(s, mode, &manager, (in.selector & 0x08) ? &selection : nullptr, nullptr);
    // What is kept of a bank is only what was read without a failure.
    if (CorvelSucceeded(s->GetStatus())) fuzz::ExerciseBank(&bank);
  }
  fuzz::Release(s);
  return 0;
}
