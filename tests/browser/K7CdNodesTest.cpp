#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelMemoryNodes.h"
#include "librarian/CvDIODevice.h"
#include "librarian/CvDIOImageDevice.h"
#include "librarian/CvFSK6Volume.h"
#include "librarian/CvLegacyTimers.h"
#include "librarian/LegacyImage.h"
#include "librarian/LibraryTree.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "support/TestDirs.h"
#include "tests/browser/CdDriveStandIn.h"

namespace fs = std::filesystem;

namespace {

// Polls every 5 ms for up to ten seconds. The condition is tested before the deadline, so one that
// already holds returns without sleeping.
template <class Pred>
bool WaitFor(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<std::u16string> Names(const CorvelNode* node) {
  std::vector<std::u16string> out;
  for (const CorvelNode* c : node->Children()) out.push_back(c->Name());
  return out;
}

// A disc with two folders: BANKS has a text file and two files of bank types, EMPTY has a text
// file alone. Members are destroyed in reverse order, so the tree goes before the device, and the
// directory holding the image goes last.
class CdNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace legacy_test;
    // Presets 127 and 128 lie on either side of the step from one bank of 128 programs to the
    // next. The trailing spaces of the first name are expected to be gone in the listing.
    bankBytes = LegacyBank({{{0, u"Grand   ", u""}, {127, u"Upright", u""}, {128, u"Honky", u""}},
                            {{1, u"Low C", u"", 40000, false}}});
    Folder banks{"BANKS", {}};
    banks.files.push_back({"OTHER", Pattern(5000, 9), "TEXT"});
    banks.files.push_back({"PIANO:1", bankBytes, "K7B0", 0x21, {7, 3, 4, 11}});  // fragmented on the disc
    // A bank by its type but filled with pattern bytes, so it is listed although its contents
    // cannot be read as a bank.
    banks.files.push_back({"ROM SET", Pattern(3000, 4), "K8B0"});
    Folder empty{"EMPTY", {}};
    empty.files.push_back({"README", Pattern(100, 2), "TEXT"});
    Build({banks, empty}).Save(dir / "cd.iso");
    device = OpenLegacyImage(dir / "cd.iso");
    // A fatal failure in SetUp keeps the test body from running, so the tests use device and drive
    // without checking them.
    ASSERT_TRUE(device);
    drive = new DriveStandIn(&tree, device);
  }
  void TearDown() override {
    // One test shortens this delay to 50 ms; left so, it would carry over into the tests that
    // follow.
    SetLegacyIdleDelayForTests(10000);
    CleanupLegacyVolumes();
  }

  TempDir dir;
  std::vector<uint8_t> bankBytes;
  std::shared_ptr<VCvDIODevice> device;
  CorvelRootNode tree;
  // Made with new and not deleted here; its constructor attaches it to the tree.
  DriveStandIn* drive = nullptr;
};

TEST_F(CdNodes, AFolderListsItsBanksAndABankItsPresetsAndSamples) {
  auto* folder = new CorvelK7CdFolderNode(drive, u"BANKS");
  EXPECT_EQ(folder->Flags(), 0x20414u);
  ASSERT_TRUE(folder->EnsurePopulated());
  // Only files of a bank type, in directory order.
  ASSERT_EQ(Names(folder), (std::vector<std::u16string>{u"PIANO:1", u"ROM SET"}));
  auto* bank = static_cast<CorvelK7CdBankNode*>(folder->Children()[0]);
  EXPECT_EQ(bank->GetKind(), kNodeK7CdBank);
  EXPECT_EQ(bank->TypeTag(), CorvelMakeTag("K7B0"));
  EXPECT_EQ(bank->FileLength(), bankBytes.size());
  EXPECT_EQ(bank->Flags(), 0x20114u);

  ASSERT_TRUE(bank->EnsurePopulated());
  ASSERT_EQ(bank->Children().size(), 2u);
  const CorvelNode* presets = bank->Children()[0];
  const CorvelNode* samples = bank->Children()[1];
  EXPECT_EQ(presets->GetKind(), kNodeK7CdBankPresets);
  EXPECT_EQ(samples->GetKind(), kNodeK7CdBankSamples);
  // The populated bit is masked out because these folders already carry it.
  EXPECT_EQ(presets->Flags() & ~kNodePopulated, 0x20844u);
  // The folders came with their bank, from the contents read once.
  EXPECT_TRUE(presets->HasFlag(kNodePopulated));
  ASSERT_EQ(Names(presets), (std::vector<std::u16string>{u"Grand", u"Upright", u"Honky"}));
  ASSERT_EQ(Names(samples), (std::vector<std::u16string>{u"Low C"}));

  struct Row {
    const char16_t* id;
    const char16_t* bankProgram;
  } rows[] = {{u"P000", u"000:000"}, {u"P127", u"000:127"}, {u"P128", u"001:000"}};
  // The text is the number divided by 128 and the remainder: 127 gives 000:127, 128 gives 001:000.
  // The id keeps the undivided number.
  for (size_t i = 0; i < 3; ++i) {
    auto* p = static_cast<const CorvelK7CdBankPresetNode*>(presets->Children()[i]);
    EXPECT_EQ(p->IdText(), rows[i].id);
    EXPECT_EQ(p->BankProgramText(), rows[i].bankProgram);
    EXPECT_EQ(p->Flags(), 0x20204u);
    EXPECT_EQ(p->GetBankNode(), bank);
  }
  auto* low = static_cast<const CorvelK7CdBankSampleNode*>(samples->Children()[0]);
  EXPECT_EQ(low->IdText(), u"S001");
  EXPECT_GE(low->GetObjectSize(), 80000u);  // 40000 frames of 16 bits
  EXPECT_EQ(low->GetCategory(), u"");

  // Refreshing reads the disc again and lists everything once.
  for (int i = 0; i < 2; ++i) {
    bank->Refresh();
    // The loop walks a copy of the child list, so a refresh that changes the bank's own list
    // cannot upset it.
    for (CorvelNode* c : std::vector<CorvelNode*>(bank->Children())) c->RefreshPopulated(false);
  }
  ASSERT_EQ(bank->Children().size(), 2u);
  // The folders are fetched from the bank again, since the pointers taken before the refresh may
  // be out of date. Entries added a second time would show as more than three presets.
  EXPECT_EQ(bank->Children()[0]->Children().size(), 3u);
  EXPECT_EQ(bank->Children()[1]->Children().size(), 1u);

  // A bank of the program's own format is shown; what the reader cannot read gives two empty folders.
  auto* rom = static_cast<CorvelK7CdBankNode*>(folder->Children()[1]);
  // Populating succeeds even with unreadable contents, unlike a folder that is not on the disc,
  // which fails.
  ASSERT_TRUE(rom->EnsurePopulated());
  ASSERT_EQ(rom->Children().size(), 2u);
  EXPECT_TRUE(rom->Children()[0]->Children().empty());
  EXPECT_TRUE(rom->Children()[1]->Children().empty());
}

TEST_F(CdNodes, WithoutADeviceOrFolderNothingIsListed) {
  // EMPTY does hold a file, but not of a bank type: an empty listing counts as success.
  auto* none = new CorvelK7CdFolderNode(drive, u"EMPTY");
  EXPECT_TRUE(none->EnsurePopulated());
  EXPECT_TRUE(none->Children().empty());
  auto* missing = new CorvelK7CdFolderNode(drive, u"NOWHERE");
  EXPECT_FALSE(missing->EnsurePopulated());
  auto* nodevice = new DriveStandIn(&tree, nullptr);
  auto* orphan = new CorvelK7CdFolderNode(nodevice, u"BANKS");
  EXPECT_FALSE(orphan->EnsurePopulated());
  // A failed populate leaves the flag clear, so the node does not pass for an empty folder.
  EXPECT_FALSE(orphan->HasFlag(kNodePopulated));
}

TEST_F(CdNodes, AnOpenBankFileKeepsTheDeviceOpenPastTheIdleClose) {
  auto* folder = new CorvelK7CdFolderNode(drive, u"BANKS");
  ASSERT_TRUE(folder->EnsurePopulated());
  auto* bank = static_cast<CorvelK7CdBankNode*>(folder->Children()[0]);
  SetLegacyIdleDelayForTests(50);
  std::unique_ptr<CorvelCdBankFile> file{bank->OpenBankFile()};
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Open(0));
  std::vector<uint8_t> read(bankBytes.size());
  // Halving rounds down and the second read takes the remainder, so an odd length is covered too:
  // 9 bytes would be read as 4 and 5.
  const int32_t half = static_cast<int32_t>(read.size() / 2);
  ASSERT_EQ(file->Read(read.data(), half), half);
  // A preview that waits between its reads far longer than the idle delay.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(device->IsOpen()) << "the idle close cut off an open file";
  const int32_t rest = static_cast<int32_t>(read.size()) - half;
  ASSERT_EQ(file->Read(read.data() + half, rest), rest);
  EXPECT_EQ(read, bankBytes);  // every cluster of the fragmented file, in order
  file->Close();
  // Polled, because the device may close some time after the file does.
  EXPECT_TRUE(WaitFor([&] { return !device->IsOpen(); })) << "a closed file keeps the device";
}

TEST(CdBankTypes, TheFirstFourCharactersNameABank) {
  // Characters after the fourth do not count, so K8B0xyz passes, while K7B is too short. K7P1 is a
  // known file type, but not a bank's.
  struct Case {
    const char16_t* type;
    bool bank;
  } cases[] = {{u"K7B0", true}, {u"K6B0", true}, {u"K7Br", true}, {u"K8B0xyz", true},
               {u"K7P1", false}, {u"K7B", false}, {u"", false}, {u"TEXT", false}};
  for (const Case& c : cases) EXPECT_EQ(CorvelIsLegacyBankType(c.type), c.bank) << std::string(c.type, c.type + std::char_traits<char16_t>::length(c.type));
}

}  // namespace

namespace {
TEST_F(CdNodes, DrivesPairWithUnitsByTheirLocationAndUnmountedUnitsStandAlone) {
  auto& list = LegacyDevices();
  // Remembers where the list ended, so that the erase below removes what was added here and leaves
  // earlier units in place. The checks in between do not return early, so the erase is reached
  // even when one fails.
  const size_t before = list.size();
  list.push_back(device);
  const std::u16string location = device->GetLocation();
  EXPECT_EQ(CorvelLegacyDeviceForDrive(location), device);
  std::u16string other = location;
  // Swaps the last character for a different one, x for o and o for anything else, so the text
  // keeps its length but cannot match.
  other.back() = other.back() == u'o' ? u'x' : u'o';
  EXPECT_EQ(CorvelLegacyDeviceForDrive(other), nullptr);  // exact text only
  EXPECT_EQ(CorvelLegacyDeviceForDrive(u""), nullptr);
  // The argument holds the locations already mounted. The device is listed while its own location
  // is absent from them and drops out once it is given.
  std::vector<std::shared_ptr<VCvDIODevice>> alone = CorvelUnmountedLegacyUnits({u"/dev/sda1"});
  EXPECT_NE(std::find(alone.begin(), alone.end(), device), alone.end());
  alone = CorvelUnmountedLegacyUnits({location});
  EXPECT_EQ(std::find(alone.begin(), alone.end(), device), alone.end());
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(before), list.end());
}
}  // namespace
