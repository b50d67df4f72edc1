#pragma once
#include <cstdint>

#include "platform/CorvelList.h"
#include "platform/CorvelTypes.h"

class CCorvelSample;
class CCorvelStream;
class CCvSampleStreamManager;

// The bank's samples by sample number. Null entries keep the numbers of the
// samples that follow; number 0 is never handed out as a free number.
class CCorvelSampleList : public CCorvelList {
 public:
  CCorvelSampleList() = default;
  ~CCorvelSampleList() override = default;
  // Samples come from the factory, never from the list.
  CCorvelObject* CreateItem() override { return nullptr; }
  // A plain in-memory copy, whatever the class of the sample.
  CCorvelObject* CloneItem(CCorvelObject* item) override;
  void WriteItems(CCorvelStream*) override {}
  int32_t FindFreeIndex() override;

  CCorvelSample* GetSample(int32_t index) const;
};

// Owned objects that are neither read nor cloned (the hub's handles).
class CCvSharedPtrHandleList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }
  void WriteItems(CCorvelStream*) override {}
};

// Sample load modes of the factory.
enum CvSampleLoadMode : int32_t {
  kCvLoadInMemory = 0,
  kCvLoadStreamed = 1,
  kCvLoadHeaderOnly = 2,
  kCvLoadBigEndian = 3,
  kCvLoadModeFour = 4,
};

// CCorvelSample::CreateFromBank makes the sample of a sample chunk body at
// the stream's position: an in-memory sample for modes 0, 2, 3 and 4, a
// disk-streamed one for mode 1, none for any other mode (nothing is read
// then). A sample that could be made is returned even when reading failed;
// the failure is the stream's status. bodyLength bounds the body (-1: up to
// the stream's end).
