// Banks and objects of a legacy CD-ROM image dropped on a folder on disk: a
// bank is copied byte for byte under a free name, an object becomes a bank of
// the program's own format in a folder of its name.
#include <fstream>
#include <iterator>

#include "browser/CorvelSystemNodes.h"
#include "browser/bridges/CorvelSystemUiBridges.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelProgressClient.h"
#include "samples/CorvelSampleList.h"
#include "tests/bridges/CdRig.h"

namespace fs = std::filesystem;

namespace {
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CdDrops : public CdImageTest {
 protected:
  void SetUp() override {
    CCorvelData source;
    SineBank::Fill(source);
    const std::u16string name = u"Lead";
    source.presets->GetPreset(0)->SetName(name.data(), static_cast<int32_t>(name.size()));
    bankBytes = LegacyBankBytes(source);
    Mount({{"SINE", bankBytes, "K7B0", 0x21, {3, 1, 2}}});  // fragmented on the disc
    fs::create_directories(dir / "To");
    target = new CorvelSystemFolderNode(r.root.get(), dir / "To");
    target->EnsurePopulated();
    folderBridge = dynamic_cast<CCorvelSystemFolderUiBridge*>(r.map.Find(target));
    ASSERT_NE(folderBridge, nullptr);
  }
  std::vector<uint8_t> bankBytes;
  CorvelSystemFolderNode* target = nullptr;
  CCorvelSystemFolderUiBridge* folderBridge = nullptr;
};
}  // namespace

TEST_F(CdDrops, ABankIsCopiedWholeUnderAFreeName) {
  for (const char* expected : {"SINE.k7b", "Copy of SINE.k7b"}) {
    Drag drag(r, {bank});
    EXPECT_EQ(folderBridge->OnDragOver(drag.data.get(), true, false, false), kDropCopy);
    EXPECT_EQ(folderBridge->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
    EXPECT_EQ(ReadBytes(dir / "To" / expected), bankBytes) << expected;
  }
  // The folder shows the copies; nothing half-written is left.
  std::vector<std::u16string> names;
  for (CorvelNode* c : target->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Copy of SINE.k7b", u"SINE.k7b"}));
}

TEST_F(CdDrops, AnObjectBecomesABankOfTheProgramsOwnFormat) {
  CorvelNode* presets = bank->Children()[0];
  ASSERT_FALSE(presets->Children().empty());
  CorvelNode* lead = presets->Children()[0];
  {
    Drag drag(r, {lead});
    EXPECT_EQ(folderBridge->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
  }
  const fs::path made = dir / "To" / "Lead.tqb" / "Lead.tqb";
  ASSERT_TRUE(fs::exists(made));
  CCorvelFileStream stream(new CCorvelPCFile(made), true, kCorvelOpenRead);
  CCorvelData back(&stream, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(stream.GetStatus(), kCorvelOk);
  EXPECT_EQ(CountOccupied(back.presets), 1);
  EXPECT_EQ(CountOccupied(back.samples), 1);
  EXPECT_NE(back.currentMultiSetup, nullptr);
}

TEST_F(CdDrops, ACancelledCopyLeavesNothingBehind) {
  struct Cancel : CorvelProgressClient {
    void SetText(const std::u16string&) override {}
    void SetKeepOpen(bool) override {}
    bool GetKeepOpen() override { return false; }
    void Begin(int32_t, bool) override { ++begun; }
    bool SetPosition(int32_t) override { return true; }
    bool Step() override { return true; }
    void End() override {}
    int begun = 0;
  } cancel;
  r.hub->progress = &cancel;
  // Two banks in one drag run under the bar, which cancels at once.
  Drag drag(r, {bank, bank});
  EXPECT_EQ(folderBridge->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
  r.hub->progress = nullptr;
  EXPECT_EQ(cancel.begun, 1);
  EXPECT_TRUE(fs::is_empty(dir / "To"));
}
