// A bank of the older format on a volume image opens through the bank reader
// as it would from a CD-ROM: device, volume, file, bank file, data manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "librarian/CvDIOImageDevice.h"
#include "librarian/CvFSK6Volume.h"
#include "librarian/LegacyImage.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelCvFSFile.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "samples/CorvelSample.h"
#include "support/TestDirs.h"

using namespace legacy_test;

namespace {

// Builds a bank in memory with one preset at index 1 and one sample at index 2, and returns the
// bytes of its legacy form. The test looks for both at the same indexes.
std::vector<uint8_t> LegacyBankBytes() {
  CCorvelData bank;
  auto* p = new CCorvelPreset;
  const std::u16string name = u"Grand piano";
  p->SetName(name.data(), static_cast<int32_t>(name.size()));
  p->transpose = 5;
  bank.presets->ReplaceAt(p, 1);
  auto* s = new CCorvelSample;
  s->width = 2;
  const int32_t frames = 40000;  // more than a cluster of data, so the chain matters
  s->frameCount = frames;
  s->bytesPerChannel = 2 * frames;
  s->channelFlags = kCvChannelMono;
  s->AllocateFrameBlocks(nullptr);
  // The ramp leaves the 16-bit range and the cast wraps it. As 7 is odd, the 40000 values still
  // all differ, so a frame read from the wrong place shows.
  for (int32_t f = 0; f < frames; ++f) s->SetShortFrame(0, f, static_cast<int16_t>(f * 7 - 20000));
  const std::u16string sampleName = u"Low C";
  s->SetName(sampleName.data(), static_cast<uint32_t>(sampleName.size()));
  bank.samples->ReplaceAt(s, 2);
  CCorvelMemoryStream out(new CCorvelPtrHandle(uint32_t{0}, uint32_t{256}), true);
  EXPECT_TRUE(bank.Write(&out, kCorvelWriteLegacy, 0, nullptr, false, nullptr));
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

TEST(BankFromImage, OpensThroughTheVolumeFile) {
  TempDir dir;
  const auto bankBytes = LegacyBankBytes();
  ASSERT_GT(bankBytes.size(), 2u * 32768);
  Folder f{"BANKS", {}};
  f.files.push_back({"OTHER", Pattern(5000, 9)});
  // Fragmented: the bank's clusters are not in disk order.
  f.files.push_back({"PIANO", bankBytes, "K7B0", 0x21, {7, 3, 4, 11}});
  Build({f}).Save(dir / "cd.iso");

  auto device = OpenLegacyImage(dir / "cd.iso");
  ASSERT_TRUE(device);
  // The device is held in use across mounting and the search, and released once the volumes are in
  // hand.
  ASSERT_EQ(device->Acquire(), 0);
  ASSERT_EQ(MountLegacyVolumes(device), 0);
  auto volumes = FindLegacyVolumes(device.get());
  ASSERT_EQ(device->Release(), 0);
  ASSERT_EQ(volumes.size(), 1u);
  std::u16string type;
  ASSERT_EQ(volumes[0]->GetFileType({u"BANKS"}, u"PIANO", &type), 0);
  EXPECT_EQ(type, u"K7B0");

  // The table of contents is read on its own first, through a file object that is gone before the
  // manager opens the bank. Its two entries are the preset and the sample.
  CCorvelTocEntryList toc;
  {
    CCorvelCvFSFile file(volumes[0], {u"BANKS"}, u"PIANO");
    ASSERT_EQ(CCorvelDataManager::ReadBankToc(&file, &toc), 0);
  }
  EXPECT_EQ(toc.GetCount(), 2);

  CCorvelDataManager manager(false, 0, 0, nullptr);
  auto* file = new CCorvelCvFSFile(volumes[0], {u"BANKS"}, u"PIANO");
  // Drops the test's own reference before the bank is opened, so the reads below depend on what
  // the file object holds.
  volumes.clear();
  CleanupLegacyVolumes();  // the manager's kept file holds the volume from here on
  ASSERT_EQ(manager.OpenBank(file, nullptr), 0);
  CCorvelData* bank = manager.GetBank();
  ASSERT_NE(bank, nullptr);
  const CCorvelPreset* p = bank->presets->GetPreset(1);
  ASSERT_NE(p, nullptr);
  std::u16string name;
  p->GetName(name);
  EXPECT_EQ(name, u"Grand piano");
  EXPECT_EQ(p->transpose, 5);
  CCorvelSample* s = bank->samples->GetSample(2);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetFrameCount(), 40000);
  // The first and last frames, and both sides of 32768 bytes (frame 16384) and 65536 bytes (frame
  // 32768) into the sample data. The expected value repeats the wrapping cast of LegacyBankBytes.
  for (int32_t f2 : {0, 1, 16383, 16384, 32767, 39999})
    EXPECT_EQ(s->GetShortFrame(0, f2), static_cast<int16_t>(f2 * 7 - 20000)) << f2;
}

}  // namespace
