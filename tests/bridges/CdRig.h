#pragma once
// A legacy CD-ROM image in a temporary folder, read through the legacy-media
// layer, and shown under a drive node in a bridge rig's tree.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "browser/CorvelK7CdNodes.h"
#include "librarian/CvDIOImageDevice.h"
#include "librarian/CvFSK6Volume.h"
#include "librarian/CvLegacyTimers.h"
#include "librarian/LegacyImage.h"
#include "model/CorvelData.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"

class DriveStandIn final : public CorvelNode, public CorvelLegacyDeviceSource {
 public:
  DriveStandIn(CorvelNode* parent, std::shared_ptr<VCvDIODevice> device)
      : CorvelNode(parent, kTagNone, kNodeExpandable), device_(std::move(device)) {
    Attach();
  }
  int GetKind() const override { return 91; }
  std::shared_ptr<VCvDIODevice> LegacyDevice() const override { return device_; }

 private:
  std::shared_ptr<VCvDIODevice> device_;
};

// The bank as the older format writes it.
inline std::vector<uint8_t> LegacyBankBytes(CCorvelData& bank) {
  CCorvelMemoryStream out(new CCorvelPtrHandle(uint32_t{0}, uint32_t{256}), true);
  EXPECT_TRUE(bank.Write(&out, kCorvelWriteLegacy, 0, nullptr, false, nullptr));
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

inline int CountOccupied(const CCorvelList* list) {
  int n = 0;
  for (int32_t i = 0; list && i < list->GetCount(); ++i) n += list->GetAt(i) != nullptr;
  return n;
}

// The sine bank in memory and a disc whose folder "BANKS" holds the files,
// of which one is a bank.
class CdImageTest : public ::testing::Test {
 protected:
  void Mount(std::vector<legacy_test::File> files) {
    legacy_test::Build({legacy_test::Folder{"BANKS", std::move(files)}}).Save(dir / "cd.iso");
    device = OpenLegacyImage(dir / "cd.iso");
    ASSERT_TRUE(device);
    FillMemory(r);
    drive = new DriveStandIn(r.root.get(), device);
    folder = new CorvelK7CdFolderNode(drive, u"BANKS");
    ASSERT_TRUE(folder->EnsurePopulated());
    ASSERT_EQ(folder->Children().size(), 1u);
    bank = static_cast<CorvelK7CdBankNode*>(folder->Children()[0]);
    ASSERT_TRUE(bank->EnsurePopulated());
  }
  void TearDown() override {
    SetLegacyIdleDelayForTests(10000);
    CleanupLegacyVolumes();
  }
  CCorvelData* Memory() const { return r.hub->DataManager()->GetBank(); }

  BridgeRig r;
  TempDir dir;
  std::shared_ptr<VCvDIODevice> device;
  DriveStandIn* drive = nullptr;
  CorvelK7CdFolderNode* folder = nullptr;
  CorvelK7CdBankNode* bank = nullptr;
};
