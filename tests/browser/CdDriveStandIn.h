#pragma once
// The drive of a CD-ROM unit as the legacy folders see it, over an image of
// the older samplers' disc, and the bytes of an older-format bank to put on
// such a disc.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "browser/CorvelK7CdNodes.h"
#include "librarian/CvDIODevice.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "tests/librarian/LibraryTree.h"

class DriveStandIn final : public CorvelNode, public CorvelLegacyDeviceSource {
 public:
  DriveStandIn(CorvelNode* parent, std::shared_ptr<VCvDIODevice> device)
      : CorvelNode(parent, kTagNone, kNodeExpandable), device_(std::move(device)) {
    SetName(u"CD");
    Attach();
  }
  int GetKind() const override { return 91; }
  std::shared_ptr<VCvDIODevice> LegacyDevice() const override { return device_; }

 private:
  std::shared_ptr<VCvDIODevice> device_;
};

inline std::vector<uint8_t> LegacyBank(const BankContents& contents) {
  CCorvelData bank;
  FillLibraryBank(bank, contents);
  CCorvelMemoryStream out(new CCorvelPtrHandle(uint32_t{0}, uint32_t{256}), true);
  EXPECT_TRUE(bank.Write(&out, kCorvelWriteLegacy, 0, nullptr, false, nullptr));
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}
