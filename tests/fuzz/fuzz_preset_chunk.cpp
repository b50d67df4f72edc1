// A preset chunk body in the own or the older form, then written back.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in(data, size);
  CorvelObjectChunkHeader header;
  header.tag = (in.selector & 1) ? CCorvelPreset::kLegacyTag : CCorvelPreset::kTag;
  // The size counts two bytes more than the stream holds; the index travels in the header here,
  // not in the body.
  header.size = static_cast<uint32_t>(in.size + 2);
  // Bit 0 has picked the form and the other seven bits give an index of 0 to 127: selector 0x07
  // means the legacy form at index 3.
  header.index = (in.selector >> 1) & 0x7F;
  CCorvelStream* s = fuzz::NewStream(in.data, in.size);
  CCorvelPresetList list;
  if (CCorvelPreset* p = list.ReadPreset(s, header)) {
    auto out = fuzz::NewWriter();
    p->Write(out.get(), CCorvelPreset::kTag);
    auto old = fuzz::NewWriter();
    p->Write(old.get(), CCorvelPreset::kLegacyTag);
  }
  fuzz::Release(s);
  return 0;
}
