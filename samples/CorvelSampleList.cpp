/*
 * Makes, copies, numbers and looks up a bank's samples, with null standing alike for a wrong type,
 * an unknown load mode or a failed allocation.
 */
#include "samples/CorvelSampleList.h"

#include <new>

#include "samples/CorvelSample.h"
#include "samples/CorvelStreamSample.h"

CCorvelObject* CCorvelSampleList::CloneItem(CCorvelObject* item) {
  auto* sample = dynamic_cast<CCorvelSample*>(item);
  return sample ? new (std::nothrow) CCorvelSample(*sample) : nullptr;
}

int32_t CCorvelSampleList::FindFreeIndex() {
  // With a count of 0 or 1, at most number 0 is taken, so 1 is free without a search.
  if (GetCount() <= 1) return 1;
  return FindFreeIndexFrom(1);
}

// The cast turns a null entry into null too, so callers must check the result.
CCorvelSample* CCorvelSampleList::GetSample(int32_t index) const { return dynamic_cast<CCorvelSample*>(GetAt(index)); }

CCorvelSample* CCorvelSample::CreateFromBank(CCorvelStream* stream, int32_t loadMode, CorvelTag tag,
                                             CCvSampleStreamManager* manager, CorvelGuid romSet, int32_t poolNumber,
                                             int64_t bodyLength) {
  switch (loadMode) {
    case kCvLoadInMemory:
    case kCvLoadHeaderOnly:
    case kCvLoadBigEndian:
    case kCvLoadModeFour:
      // Four modes share this class, so the constructor is told which one applies.
      return new (std::nothrow) CCorvelSample(stream, tag, romSet, poolNumber, loadMode, bodyLength);
    case kCvLoadStreamed:
      return new (std::nothrow) CCorvelStreamSample(stream, tag, manager, romSet, poolNumber, bodyLength);
    default:
      return nullptr;
  }
}
