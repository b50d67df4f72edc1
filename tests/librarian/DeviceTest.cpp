/*
 * Checks the device layer from sense decoding up to cached reads, against a SCSI unit in memory
 * and against image files on disk. The SCSI tests share one FakeUnit between the test and the
 * device's transport: the test sets its answers, runs an operation, then compares the commands and
 * the open and close counts the unit recorded. Later tests build a directory tree for enumeration
 * and real files for the image device. The idle delay is global to the process, so tests that
 * shorten it depend on its being put back afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "librarian/FakeScsi.h"
#include "librarian/FaultyImage.h"
#include "librarian/LegacyImage.h"
#include "support/TestDirs.h"
#include "librarian/CvDIOImageDevice.h"
#include "librarian/CvDIOSCSIDevice.h"

using namespace legacy_test;

namespace {

// Polls every 2 ms and returns true as soon as the condition holds, or false once ms has passed. A
// slow machine thus only makes a test slower, where a fixed sleep could make it fail.
template <class Pred>
bool WaitFor(Pred pred, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Keeps every test's idle close at the real 10 s unless it asks otherwise.
struct DeviceFixture : ::testing::Test {
  // Each device from Make gets its own transport on this one unit, so a test can change the unit's
  // answers after the device exists.
  std::shared_ptr<FakeUnit> unit = std::make_shared<FakeUnit>();
  void TearDown() override { SetLegacyIdleDelayForTests(10000); }
  std::shared_ptr<CCvDIOSCSIDevice> Make(int kind, CCvDIOSCSIDevice::Address a = {}, std::string node = "") {
    return std::make_shared<CCvDIOSCSIDevice>(kind, a, 3, std::make_unique<FakeTransport>(unit), node);
  }
  // Fills each block with the low byte of its number, so any byte read tells its block: block 37
  // is all 37. The pattern repeats after 256 blocks. The medium is sized with the block length in
  // force at the call.
  void FillMedium(uint32_t blocks) {
    unit->medium.resize(size_t{blocks} * unit->blockLength);
    for (uint32_t b = 0; b < blocks; ++b)
      std::memset(&unit->medium[size_t{b} * unit->blockLength], static_cast<int>(b & 0xFF), unit->blockLength);
  }
};

// With key 0 the flag bits decide, and 0x80 wins over 0x40, as the 0xC0 row shows. The other rows
// leave the flags clear and go by key, and response codes other than 0x70 give the general error
// -10001.
TEST(SenseData, MapsFixedFormatByKeyAndFlags) {
  struct Case {
    uint8_t response, key, flags;
    int32_t expected;
  } cases[] = {
      {0x70, 0, 0, 0},           {0x70, 0, 0x80, -12001}, {0x70, 0, 0x40, -12000}, {0x70, 0, 0x20, -10009},
      {0x70, 0, 0xC0, -12001},   {0x70, 1, 0, 0},         {0x70, 2, 0, -11001},    {0x70, 3, 0, -11003},
      {0x70, 4, 0, -11002},      {0x70, 5, 0, -10009},    {0x70, 6, 0, -11000},    {0x70, 7, 0, -11004},
      {0x70, 8, 0, -11003},      {0x70, 9, 0, -10001},    {0x70, 10, 0, -10003},   {0x70, 11, 0, -10003},
      {0x70, 12, 0, 0},          {0x70, 13, 0, -11005},   {0x70, 14, 0, -12002},   {0x70, 15, 0, -10001},
      {0xF0, 3, 0, -11003},      // the valid bit is not part of the response code
      {0x71, 3, 0, -10001},      // deferred error
      {0x72, 3, 0, -10001},      // descriptor format
  };
  for (const Case& c : cases) {
    const auto s = FakeUnit::Sense(c.key, c.flags, c.response);
    EXPECT_EQ(MapSenseData(s.data(), static_cast<uint32_t>(s.size())), c.expected)
        << "response " << int(c.response) << " key " << int(c.key) << " flags " << int(c.flags);
  }
  // The key sits in byte 2, so two bytes of sense cannot hold one. A null pointer gets the same
  // answer even with a plausible length.
  const uint8_t shortSense[2] = {0x70, 0};
  EXPECT_EQ(MapSenseData(shortSense, 2), -10001);
  EXPECT_EQ(MapSenseData(nullptr, 18), -10001);
}

// Trailing blanks are cut from vendor and product, but an all-blank product is kept whole. A node
// path takes precedence as the location. Without one the address is shown, shortened to its first
// and third numbers when the other two are 0: {2, 0, 3, 0} gives 2:3.
TEST_F(DeviceFixture, IdentifyBuildsDescriptionAndLocation) {
  struct Case {
    std::string vendor, product;
    CCvDIOSCSIDevice::Address address;
    std::string node;
    std::u16string description, location;
  } cases[] = {
      {"ABCD    ", "ELEVENCHARS     ", {2, 0, 3, 0}, "", u"ABCD ELEVENCHARS", u"SCSI 2:3"},
      {"ABCD    ", std::string(16, ' '), {1, 0, 4, 2}, "", u"ABCD " + std::u16string(16, u' '), u"SCSI 1:0:4:2"},
      {"VENDOR12", "X", {0, 0, 1, 0}, "/dev/sr0", u"VENDOR12 X", u"/dev/sr0"},
  };
  for (const Case& c : cases) {
    unit->vendor = c.vendor;
    unit->product = c.product;
    auto d = Make(1, c.address, c.node);
    ASSERT_EQ(d->Identify(), 0);
    EXPECT_EQ(d->GetDescription(), c.description);
    EXPECT_EQ(d->GetLocation(), c.location);
    ASSERT_FALSE(unit->cdbs.empty());
    const std::vector<uint8_t> inquiry{0x12, 0, 0, 0, 255, 0};
    EXPECT_EQ(unit->cdbs.back(), inquiry);
    unit->Forget();
  }
  // A sense answer comes back as its mapped negative code, while an error from opening the
  // transport is passed on unchanged as a positive errno.
  unit->QueueSense(2);
  EXPECT_EQ(Make(1)->Identify(), -11001);
  unit->openError = 13;  // EACCES: the node is not ours to read
  EXPECT_EQ(Make(1)->Identify(), 13);
}

TEST_F(DeviceFixture, DisksReadWithRead10AndCdUnitsWithReadCd) {
  FillMedium(64);
  struct Case {
    int kind;
    bool unitIsCd;
    std::vector<uint8_t> cdb;
  } cases[] = {
      {0, false, {0x28, 0, 0, 0, 0, 37, 0, 0, 11, 0}},
      {1, true, {0xBE, 0, 0, 0, 0, 37, 0, 0, 11, 0x10, 0, 0}},
  };
  for (const Case& c : cases) {
    unit->isCd = c.unitIsCd;
    auto d = Make(c.kind);
    const uint8_t* data = nullptr;
    uint32_t run = 0;
    // The request is for 4 blocks, but the miss reads on to the end of the 16-block group: 48 - 37
    // = 11 blocks, the 11 in both expected commands. The run still reports 4, though the data
    // behind it reaches block 47.
    ASSERT_EQ(d->ReadCached(37, 4, &data, &run), 0) << c.kind;
    EXPECT_EQ(run, 4u);
    EXPECT_EQ(data[0], 37);
    EXPECT_EQ(data[11 * 2048 - 1], 47);
    std::vector<std::vector<uint8_t>> reads;
    // READ CAPACITY is left out, since the device may ask for the block length before it reads.
    for (const auto& cdb : unit->cdbs)
      if (cdb[0] != 0x25) reads.push_back(cdb);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0], c.cdb);
    unit->Forget();
  }
}

TEST_F(DeviceFixture, BlockSizeMustBeAPowerOfTwoFrom512To64K) {
  struct Case {
    uint32_t length;
    bool accepted;
  } cases[] = {{512, true},  {2048, true},  {65536, true},       {0, false},
               {256, false}, {3000, false}, {131072, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    // The medium is filled at 512 bytes a block and only the reported length changes afterwards,
    // so the 0xFFFFFFFF case does not try to allocate a huge medium.
    unit->blockLength = 512;
    FillMedium(16);
    unit->blockLength = c.length;
    auto d = Make(0);
    // Starts at 1 so that the 0 expected on refusal must have been written by the call.
    uint32_t length = 1;
    EXPECT_EQ(d->GetBlockSize(&length), c.accepted ? 0 : -10001) << c.length;
    EXPECT_EQ(length, c.accepted ? c.length : 0u);
    VCvDIOBuffer* b = nullptr;
    EXPECT_EQ(d->AllocateBuffer(1, &b) == 0, c.accepted) << c.length;
    d->FreeBuffer(b);
    if (!c.accepted) {
      const uint8_t* data = nullptr;
      uint32_t run = 0;
      EXPECT_EQ(d->ReadCached(0, 1, &data, &run), -10001);
      EXPECT_EQ(unit->CountOf(0x28), 0u) << "no read with a block length not believed";
    }
    unit->Forget();
  }
}

// Each refused call breaks one size rule, and the command count shows that none of them reached
// the unit. The valid read at the end shows the same buffer still works.
TEST_F(DeviceFixture, SizesThatOverflowOrMissTheBufferAreRefused) {
  unit->blockLength = 65536;
  FillMedium(4);
  auto d = Make(0);
  VCvDIOBuffer* b = nullptr;
  EXPECT_EQ(d->AllocateBuffer(0x10000, &b), -10009);  // 4 GiB does not fit 32 bits
  EXPECT_EQ(b, nullptr);
  ASSERT_EQ(d->AllocateBuffer(2, &b), 0);
  // The buffer holds two blocks: three do not fit, and neither do two placed at an offset of 1.
  EXPECT_EQ(d->Read(0, 3, b, 0), -10009);
  EXPECT_EQ(d->Read(0, 2, b, 1), -10009);
  // 0x10001 blocks of 65536 bytes wrap to 65536 in 32 bits, which would pass for a single block
  // that fits the buffer.
  EXPECT_EQ(d->Read(0, 0x10001, b, 0), -10009);
  // The end of this range, 0xFFFFFFFF + 2, wraps round to block 1.
  EXPECT_EQ(d->Read(0xFFFFFFFFu, 2, b, 0), -10009);
  EXPECT_EQ(d->Read(0, 1, nullptr, 0), -10009);
  EXPECT_EQ(unit->CountOf(0x28), 0u);
  EXPECT_EQ(d->Read(1, 2, b, 0), 0);
  EXPECT_EQ(b->GetData()[0], 1);
  EXPECT_EQ(b->GetData()[65536], 2);
  d->FreeBuffer(b);
}

// Groups are 16 blocks, aligned to multiples of 16. The READ CD count tells hits from misses: a
// hit must leave it unchanged, and a miss must add one command that runs from the requested block
// to the end of its group.
TEST_F(DeviceFixture, CacheReadsToTheEndOfTheGroupAndServesLaterBlocksFromMemory) {
  FillMedium(100);
  auto d = Make(1);
  const uint8_t* data = nullptr;
  uint32_t run = 0;
  ASSERT_EQ(d->ReadCached(37, 20, &data, &run), 0);
  EXPECT_EQ(run, 11u);  // blocks 37..47 of the group 32..47
  EXPECT_EQ(data[0], 37);
  EXPECT_EQ(unit->CountOf(0xBE), 1u);
  ASSERT_EQ(d->ReadCached(40, 3, &data, &run), 0);
  EXPECT_EQ(run, 3u);
  EXPECT_EQ(data[0], 40);
  EXPECT_EQ(data[3 * 2048 - 1], 42);
  EXPECT_EQ(unit->CountOf(0xBE), 1u) << "block 40 came from slot 8";
  ASSERT_EQ(d->ReadCached(36, 1, &data, &run), 0);  // before the cached run: a miss
  EXPECT_EQ(data[0], 36);
  EXPECT_EQ(unit->CountOf(0xBE), 2u);
  ASSERT_EQ(d->ReadCached(48, 16, &data, &run), 0);
  EXPECT_EQ(run, 16u);
  EXPECT_EQ(unit->cdbs.back(), (std::vector<uint8_t>{0xBE, 0, 0, 0, 0, 48, 0, 0, 16, 0x10, 0, 0}));

  // The last group is read only to the medium's last block (99), and a block
  // past it is refused without a command.
  ASSERT_EQ(d->ReadCached(97, 16, &data, &run), 0);
  EXPECT_EQ(run, 3u);
  EXPECT_EQ(data[3 * 2048 - 1], 99);
  EXPECT_EQ(unit->cdbs.back(), (std::vector<uint8_t>{0xBE, 0, 0, 0, 0, 97, 0, 0, 3, 0x10, 0, 0}));
  const size_t readsBefore = unit->CountOf(0xBE);
  EXPECT_EQ(d->ReadCached(100, 1, &data, &run), -10009);
  EXPECT_EQ(unit->CountOf(0xBE), readsBefore);

  // A failed miss leaves no slot claiming data it does not hold.
  unit->QueueSense(3);
  ASSERT_EQ(d->ReadCached(70, 1, &data, &run), -11003);
  ASSERT_EQ(d->ReadCached(70, 1, &data, &run), 0);
  EXPECT_EQ(data[0], 70);

  uint8_t bytes[5000];
  // The read starts 48 bytes before the end of block 47, so bytes 0..47 come from it, 48..2095
  // from block 48, 2096..4143 from block 49 and the rest from block 50.
  ASSERT_EQ(d->ReadBytes(2048 * 47 + 2000, sizeof bytes, bytes), 0);  // across groups 32..47 and 48..63
  EXPECT_EQ(bytes[0], 47);
  EXPECT_EQ(bytes[47], 47);
  EXPECT_EQ(bytes[48], 48);
  EXPECT_EQ(bytes[4999], 50);
}

// Sense key 6 allows one more attempt, so one queued answer is absorbed and two reach the caller,
// with two commands sent in both cases. The counts also show that GetBlockSize asks the unit again
// after an earlier success.
TEST_F(DeviceFixture, UnitAttentionIsRetriedOnce) {
  FillMedium(16);
  auto d = Make(1);
  uint32_t length = 0;
  unit->QueueSense(6);
  EXPECT_EQ(d->GetBlockSize(&length), 0);
  EXPECT_EQ(unit->CountOf(0x25), 2u);
  unit->Forget();
  unit->QueueSense(6);
  unit->QueueSense(6);
  EXPECT_EQ(d->GetBlockSize(&length), -11000);
  EXPECT_EQ(unit->CountOf(0x25), 2u);
  // Key 5 must fail at once: the queue is empty after this answer, so a second attempt would
  // succeed and return 0.
  unit->QueueSense(5);
  EXPECT_EQ(d->GetBlockSize(&length), -10009);
}

// Each operation uses the device briefly, and the close waits for 500 ms without use. The test
// needs its burst of reads to take less than that, or the unit would be opened more than once.
TEST_F(DeviceFixture, StaysOpenAfterItsLastUseUntilTheIdleDelay) {
  SetLegacyIdleDelayForTests(500);
  FillMedium(64);
  auto d = Make(1);
  ASSERT_EQ(d->Identify(), 0);
  const uint8_t* data = nullptr;
  uint32_t run = 0;
  for (uint32_t b = 0; b < 64; b += 16) ASSERT_EQ(d->ReadCached(b, 16, &data, &run), 0);
  EXPECT_TRUE(d->IsOpen());
  EXPECT_EQ(unit->opens, 1) << "a burst of operations opens the unit once";
  EXPECT_TRUE(WaitFor([&] { return !d->IsOpen(); }));
  EXPECT_FALSE(unit->open);
  EXPECT_EQ(unit->closes, 1);
  // The cache went with the close: the next read goes to the unit again.
  unit->Forget();
  ASSERT_EQ(d->ReadCached(0, 1, &data, &run), 0);
  EXPECT_EQ(unit->CountOf(0xBE), 1u);
  // Forget clears the recorded commands but not the open count, so this is the first opening plus
  // the one after the idle close.
  EXPECT_EQ(unit->opens, 2);

  // A use held across operations keeps it open past the delay.
  ASSERT_EQ(d->Acquire(), 0);
  // 700 ms is longer than the 500 ms delay, so a timer that ignored the held use would have closed
  // the unit by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_TRUE(unit->open);
  EXPECT_EQ(d->Release(), 0);
  EXPECT_TRUE(WaitFor([&] { return !unit->open; }));
}

TEST_F(DeviceFixture, AFailedOpenSchedulesNoRelease) {
  SetLegacyIdleDelayForTests(50);
  FillMedium(16);
  auto d = Make(1);
  ASSERT_EQ(d->Acquire(), 0);  // another thread's operation in progress
  unit->openError = 5;
  // Closed meanwhile by nobody: the held use keeps it open, so this opens nothing.
  uint32_t length = 0;
  // Success here proves that no open was tried, because openError is already set and would have
  // been returned.
  EXPECT_EQ(d->GetBlockSize(&length), 0);
  EXPECT_EQ(d->Release(), 0);
  EXPECT_TRUE(WaitFor([&] { return !d->IsOpen(); }));
  // Now opening fails: no use is counted and none is handed to the timer, so
  // a use taken right after is not dropped by a stray release.
  EXPECT_EQ(d->GetBlockSize(&length), 5);
  unit->openError = 0;
  ASSERT_EQ(d->Acquire(), 0);
  // Four times the 50 ms delay, long enough for a release wrongly scheduled by the failed open to
  // fire and drop the use just taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(d->IsOpen());
  EXPECT_TRUE(unit->open);
  EXPECT_EQ(d->Release(), 0);
}

// The expected name has 37 characters, while a Linux kernel thread name holds 15, so CvThreadName
// must give more than the kernel keeps.
TEST(LegacyTimers, WorkerThreadsKeepTheirFullNames) {
  for (CvLegacyQueue which : {CvLegacyQueue::kDevices, CvLegacyQueue::kVolumes}) {
    CCvUtilTimerQueue* q = nullptr;
    ASSERT_EQ(EnsureLegacyTimerQueue(which, &q), 0);
    struct Seen {
      std::mutex lock;
      std::string name;
      std::atomic<bool> done{false};
    } seen;
    CvUtilTimerNode node;
    node.user = &seen;
    // Runs on the queue's worker thread, which makes pthread_self the thread under test.
    node.callback = [](void* user) {
      auto* s = static_cast<Seen*>(user);
      std::lock_guard<std::mutex> g(s->lock);
      s->name = CvThreadName(pthread_self());
      s->done = true;
    };
    ASSERT_EQ(q->Add(&node), 0);
    ASSERT_EQ(q->Schedule(&node, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return seen.done.load(); }));
    // The callback sets done while it still holds the lock. Taking the lock here waits until the
    // callback has let go of seen, which lives on this stack frame.
    std::lock_guard<std::mutex> g(seen.lock);
    EXPECT_EQ(seen.name, "CCvUtilWinTimerTask::WorkerThreadGlue");
  }
}

// --- enumeration --------------------------------------------------------------

struct SysTree {
  // Stands in for the kernel's directory of SCSI units. Unit makes one entry named by its address,
  // with a type file and plain directories where the kernel has links.
  TempDir dir;
  std::filesystem::path sys = dir / "scsi_device";
  void Unit(const std::string& hctl, int type, std::vector<std::string> links) {
    const auto device = sys / hctl / "device";
    std::filesystem::create_directories(device);
    std::ofstream(device / "type") << type << "\n";
    for (const auto& l : links) std::filesystem::create_directories(device / l);
  }
};

TEST(Enumeration, ListsEachDiskAndCdUnitOnceThroughItsBlockNode) {
  SysTree tree;
  tree.Unit("0:0:0:0", 0, {"block/sda", "scsi_generic/sg0"});
  tree.Unit("0:0:1:0", 5, {"block/sr0", "scsi_generic/sg1"});
  tree.Unit("1:0:0:0", 1, {"scsi_generic/sg2"});  // a tape: not ours
  tree.Unit("2:0:3:0", 5, {"block:sr1", "scsi_generic:sg3"});  // an older kernel's links
  tree.Unit("3:0:5:0", 0, {"scsi_generic/sg4"});  // no block node
  tree.Unit("4:0:0:0", 5, {"block/sr2"});         // INQUIRY fails: dropped
  std::filesystem::create_directories(tree.sys / "not-a-unit");

  std::vector<std::string> nodes;
  // Notes each node that is opened and gives it a unit of its own. The sense answer queued for sr2
  // makes its INQUIRY fail, so that node is tried but yields no device.
  auto factory = [&](const std::filesystem::path& node) {
    nodes.push_back(node.string());
    auto unit = std::make_shared<FakeUnit>();
    if (node.filename() == "sr2") unit->canned.push_back({2, FakeUnit::Sense(4)});
    return std::make_unique<FakeTransport>(unit);
  };
  std::vector<std::shared_ptr<VCvDIODevice>> found;
  ASSERT_EQ(EnumeratePassThroughDevices(found, tree.sys, "/dev", factory), 0);
  // Five nodes are tried and four devices remain. The tape is passed over before any transport is
  // made, and the disk without a block node falls back to its generic node, with its SCSI address
  // as location.
  EXPECT_EQ(nodes, (std::vector<std::string>{"/dev/sda", "/dev/sr0", "/dev/sr1", "/dev/sg4", "/dev/sr2"}));
  ASSERT_EQ(found.size(), 4u);
  std::vector<std::u16string> locations;
  std::vector<int> kinds;
  for (auto& d : found) {
    locations.push_back(d->GetLocation());
    kinds.push_back(d->GetKind());
  }
  EXPECT_EQ(locations, (std::vector<std::u16string>{u"/dev/sda", u"/dev/sr0", u"/dev/sr1", u"SCSI 3:5"}));
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 1, 0}));

  // The global list is rebuilt, not added to.
  ASSERT_EQ(RescanLegacyDevicesFrom(tree.sys, "/dev", factory), 0);
  ASSERT_EQ(RescanLegacyDevicesFrom(tree.sys, "/dev", factory), 0);
  EXPECT_EQ(LegacyDevices().size(), 4u);
  // The list is global, so it is emptied to keep these fake units out of later tests.
  LegacyDevices().clear();
}

// A system without the SCSI tree counts as one without devices: the result is 0 and the list stays
// empty.
TEST(Enumeration, AspiFindsNothingAndAMissingTreeIsNoError) {
  std::vector<std::shared_ptr<VCvDIODevice>> found;
  EXPECT_EQ(EnumerateAspiDevices(found), 0);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(EnumeratePassThroughDevices(found, "/nonexistent/scsi_device", "/dev"), 0);
  EXPECT_TRUE(found.empty());
}

// A plain file stands in for the device node. It can be opened, but the SCSI request fails, which
// shows that errors of the system call come back as positive errno values.
TEST(SgTransport, OpensReadOnlyAndReportsWhatTheKernelRefuses) {
  TempDir dir;
  const auto path = dir / "plain.bin";
  std::ofstream(path) << "not a device";
  OsSgTransport t(path);
  ASSERT_EQ(t.Open(), 0);
  EXPECT_TRUE(t.IsOpen());
  uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  uint8_t data[36];
  OsScsiRequest rq;
  rq.cdb = cdb;
  rq.cdbLength = 6;
  rq.data = data;
  rq.length = 36;
  OsScsiReply reply;
  EXPECT_GT(t.Execute(rq, &reply), 0);  // a plain file knows no SG_IO
  t.Close();
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(t.Execute(rq, &reply), EBADF);
  OsSgTransport missing(dir / "sg99");
  EXPECT_EQ(missing.Open(), ENOENT);

  // A read-only file opens: no write access is asked for.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  OsSgTransport readOnly(path);
  EXPECT_EQ(readOnly.Open(), 0);
}

// --- image files ----------------------------------------------------------------

TEST(ImageDevice, BlockSizeAndKindFollowTheExtension) {
  TempDir dir;
  struct Case {
    std::string name;
    int kind;
    uint32_t block;
  } cases[] = {{"disc.iso", 1, 2048}, {"DISC.ISO", 1, 2048}, {"disk.img", 0, 512}, {"disk.raw", 0, 512}};
  for (const Case& c : cases) {
    const auto path = dir / c.name;
    std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
    // Starts nonzero so that the 0 checked below must have been stored by the call.
    int32_t status = 1;
    auto d = OpenLegacyImage(path, &status);
    ASSERT_EQ(status, 0) << c.name;
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetKind(), c.kind);
    uint32_t block = 0;
    uint64_t count = 0;
    EXPECT_EQ(d->GetBlockSize(&block), 0);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(d->GetBlockCount(&count), 0);
    // The 8192 bytes make 4 blocks of 2048 or 16 blocks of 512.
    EXPECT_EQ(count, 8192u / c.block);
    EXPECT_EQ(d->GetDescription(), std::u16string(c.name.begin(), c.name.end()));
    const std::string abs = std::filesystem::absolute(path).lexically_normal().string();
    EXPECT_EQ(d->GetLocation(), std::u16string(abs.begin(), abs.end()));
  }
  int32_t status = 0;
  EXPECT_EQ(OpenLegacyImage(dir / "missing.iso", &status), nullptr);
  EXPECT_EQ(status, ENOENT);
}

TEST(ImageDevice, FailedAndShortReadsAreReportedAndNotCached) {
  TempDir dir;
  const auto path = dir / "disk.img";
  const auto bytes = Pattern(512 * 40, 7);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  auto d = std::make_shared<FaultyImage>(path);
  ASSERT_EQ(d->Identify(), 0);
  const uint8_t* data = nullptr;
  uint32_t run = 0;
  // Byte 2563 lies in block 5, outside the two blocks asked for but inside the read that runs from
  // block 3 to the end of its group. An error in the part read ahead thus fails the whole request.
  d->failAt = 512 * 5 + 3;
  EXPECT_EQ(d->ReadCached(3, 2, &data, &run), -11003);
  d->shortRead = true;
  EXPECT_EQ(d->ReadCached(3, 2, &data, &run), -10009);
  // The same request now has to succeed with the right bytes, which it could not if either failed
  // read had left its blocks marked as cached.
  ASSERT_EQ(d->ReadCached(3, 2, &data, &run), 0);
  EXPECT_EQ(run, 2u);
  EXPECT_EQ(0, std::memcmp(data, &bytes[512 * 3], 1024));
  // The last group is cut at the end of the image: reading past it is refused.
  EXPECT_EQ(d->ReadCached(40, 1, &data, &run), -10009);
  uint8_t out[600];
  // The image has 20480 bytes and this read would end at 20668. The next one ends at 20156 and
  // crosses from block 38 into block 39.
  EXPECT_EQ(d->ReadBytes(512 * 39 + 100, 600, out), -10009);
  ASSERT_EQ(d->ReadBytes(512 * 38 + 100, 600, out), 0);
  EXPECT_EQ(0, std::memcmp(out, &bytes[512 * 38 + 100], 600));
}

// The streamer and the browser read the same device while the idle close runs
// on the timer thread; every byte must still come from where it was asked.
TEST(ImageDevice, ReadersOnTwoThreadsAndTheIdleCloseShareTheCache) {
  // With a delay of 1 ms the device closes in the readers' 2 ms pauses, so closing and reopening
  // mix with the reads.
  SetLegacyIdleDelayForTests(1);
  TempDir dir;
  const auto path = dir / "disc.iso";
  const auto bytes = Pattern(2048 * 200, 3);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  auto d = OpenLegacyImage(path);
  ASSERT_TRUE(d);
  std::atomic<int> bad{0}, failed{0};
  auto reader = [&](uint32_t seed) {
    uint32_t x = seed;
    std::vector<uint8_t> got(9000);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
      x = x * 1664525u + 1013904223u;
      // The start stays below the image size less 9000 and the length is at most 9000, so every
      // read lies inside the image and any failure is a real one.
      const uint64_t at = x % (bytes.size() - got.size());
      const uint32_t n = 1 + (x >> 8) % 9000;
      if (d->ReadBytes(at, n, got.data()) != 0)
        ++failed;
      else if (std::memcmp(got.data(), &bytes[at], n) != 0)
        ++bad;
      if ((x & 7) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let it go idle
    }
  };
  std::thread a(reader, 1), b(reader, 2);
  a.join();
  b.join();
  SetLegacyIdleDelayForTests(10000);
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(failed.load(), 0);
}

}  // namespace
