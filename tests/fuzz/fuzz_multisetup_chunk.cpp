// A multisetup chunk body in each of its forms, then written back.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in(data, size);
  static const CorvelTag kTags[] = {CCorvelMultiSetup::kTag, CCorvelMultiSetup::kCurrentTag,
                                    CCorvelMultiSetup::kLegacyTag, CCorvelMultiSetup::kVstTag};
  // Any selector is valid: 6 gives index 2, the legacy form. The seed writer numbers its forms in
  // this table's order.
  const CorvelTag tag = kTags[in.selector % 4];
  CCorvelStream* s = fuzz::NewStream(in.data, in.size);
  {
    CCorvelMultiSetup multi(s, tag, static_cast<int64_t>(in.size));
    // All four forms are written whichever one was read, so a setup read in one form is also
    // converted to the others.
    for (CorvelTag as : kTags) {
      auto out = fuzz::NewWriter();
      multi.Write(out.get(), as);
    }
  }
  fuzz::Release(s);
  return 0;
}
