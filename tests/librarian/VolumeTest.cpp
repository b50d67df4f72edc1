/*
 * Checks mounting, listing, reading, idle closing and lifetime of volumes on disk images made by
 * the tests themselves. Build makes an image in memory, a test may then patch its bytes, and Mount
 * saves it, wraps it in a FaultyImage and returns the one volume found on it. File contents come
 * back through ReadAll or through a file object the test opens itself, and are compared with the
 * patterns that went in. The idle delay, the volume registry and the timer queue are reached
 * through free functions and outlive a single test, so the fixture resets them after each one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "librarian/CvFSK6Volume.h"
#include "librarian/FaultyImage.h"
#include "librarian/LegacyImage.h"
#include "platform/CorvelCvFSFile.h"
#include "support/TestDirs.h"

using namespace legacy_test;

namespace {

// Polls every 2 ms until the predicate holds or the time is up. The predicate is tried before the
// clock, so it runs at least once even with a limit of 0.
template <class Pred>
bool WaitFor(Pred pred, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Widens byte by byte without decoding, so it is right for ASCII names only.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The device is declared after the folder, so it is destroyed first, and a test's own volumes are
// gone before TearDown runs.
struct VolumeFixture : ::testing::Test {
  TempDir dir;
  void TearDown() override {
    // Some tests shorten the delay to 500 or 1 ms; without this the next test would inherit it.
    SetLegacyIdleDelayForTests(10000);
    CleanupLegacyVolumes();
  }
  // Saves the image under the name (its extension picks the device block
  // size) and mounts it; the device is kept in `device`.
  std::shared_ptr<FaultyImage> device;
  // Returns null when the device cannot be identified, when it does not carry exactly one volume,
  // or when that volume is of another class; the corrupt-image test relies on this. The checks in
  // between are non-fatal because a fatal assertion cannot be used in a function that returns a
  // value. Mounting again under the same name rewrites the image file and replaces the device.
  std::shared_ptr<CCvFSK6Volume> Mount(const Image& image, const std::string& name = "disk.img") {
    image.Save(dir / name);
    device = std::make_shared<FaultyImage>(dir / name);
    if (device->Identify() != 0) return nullptr;
    EXPECT_EQ(device->Acquire(), 0);
    EXPECT_EQ(MountLegacyVolumes(device), 0);
    auto& list = FindLegacyVolumes(device.get());
    EXPECT_EQ(device->Release(), 0);
    if (list.size() != 1) return nullptr;
    return std::dynamic_pointer_cast<CCvFSK6Volume>(list[0]);
  }
  // Opens, prepares and reads a whole file in one go. A failure to open or prepare gives an empty
  // vector with the status set, so callers must check the status to tell it from an empty file.
  static std::vector<uint8_t> ReadAll(CCvFSK6Volume& v, const std::string& folder, const std::string& name,
                                      int32_t* status) {
    VCvFSFile* raw = nullptr;
    *status = v.OpenFile({U(folder)}, U(name), &raw);
    // Takes ownership before the status check, so the file is freed on every return path.
    std::unique_ptr<VCvFSFile> f(raw);
    if (*status) return {};
    if ((*status = f->Prepare())) return {};
    std::vector<uint8_t> out(f->GetLength());
    uint32_t done = 0;
    *status = f->Read(0, static_cast<uint32_t>(out.size()), out.data(), &done);
    // Cut to what was really read, so a short read shows up as a difference in size.
    out.resize(done);
    return out;
  }
};

// Covers an empty file, one of exactly one 512-byte block, one with scattered clusters and one
// with a partly filled end. SPLIT needs four 32768-byte clusters (3 * 32768 = 98304, leaving 1696)
// and gets 9, 10, 4 and 20, so its chain also runs backwards. Other tests pick entries by index,
// such as files[3] for SPLIT and files[0] for GRAND, so the order must stay.
std::vector<Folder> SampleFolders() {
  Folder pianos{"PIANOS", {}};
  pianos.files.push_back({"GRAND", Pattern(67684, 1)});
  pianos.files.push_back({"EMPTY", {}, "K7S0", 0x01});
  pianos.files.push_back({"ONE BLOCK", Pattern(512, 2)});
  pianos.files.push_back({"SPLIT", Pattern(100000, 3), "K7B0", 0x21, {9, 10, 4, 20}});
  Folder strings{"STRINGS", {}};
  strings.files.push_back({"VIOLIN", Pattern(70000, 4)});
  // Names that fill all 16 characters and differ only in the last one.
  strings.files.push_back({"STRING SECTION 1", Pattern(3000, 7), "K7S0", 0x01});
  strings.files.push_back({"STRING SECTION 2", Pattern(90000, 8)});
  return {pianos, strings, Folder{"EMPTYFOLDER", {}}};
}

// Volume blocks smaller and larger than the device's, clusters of one and two
// default sizes: listing and reading give the bytes that were written.
TEST_F(VolumeFixture, MountsListsAndReadsAcrossBlockAndClusterSizes) {
  // The shifts scale 256-byte blocks and 32768-byte clusters: {4, 1} means 4096-byte blocks and
  // 65536-byte clusters. With .iso, shifts 0 and 1 give volume blocks smaller than the device's
  // 2048 bytes and shift 3 gives equal ones.
  struct Case {
    std::string image;  // .iso: 2048-byte device blocks, .img: 512
    uint8_t blockShift, clusterShift;
  } cases[] = {{"d.iso", 1, 0}, {"d.img", 1, 0}, {"d.img", 3, 0}, {"d.iso", 3, 1}, {"d.img", 4, 1}, {"d.iso", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image + " B=" + std::to_string(256 << c.blockShift) + " C=" + std::to_string(32768 << c.clusterShift));
    const auto folders = SampleFolders();
    auto v = Mount(Build(folders, {c.blockShift, c.clusterShift}), c.image);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->BlockLength(), 256u << c.blockShift);
    EXPECT_EQ(v->GetLocation(), device->GetLocation());
    EXPECT_EQ(v->GetDescription(), device->GetDescription());
    std::vector<std::u16string> names;
    ASSERT_EQ(v->ListFolders({}, &names), 0);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"PIANOS", u"STRINGS", u"EMPTYFOLDER"}));
    // The same vector is passed again, so the exact comparison also shows that a listing replaces
    // old contents and does not append.
    ASSERT_EQ(v->ListFiles({u"PIANOS"}, &names), 0);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"GRAND", u"EMPTY", u"ONE BLOCK", u"SPLIT"}));
    bool empty = false;
    EXPECT_EQ(v->IsEmpty({u"EMPTYFOLDER"}, &empty), 0);
    EXPECT_TRUE(empty);
    EXPECT_EQ(v->IsEmpty({u"STRINGS"}, &empty), 0);
    EXPECT_FALSE(empty);
    // The empty path is the root, which is not empty because it holds folders.
    EXPECT_EQ(v->IsEmpty({}, &empty), 0);
    EXPECT_FALSE(empty);
    for (const Folder& f : folders)
      for (const File& file : f.files) {
        SCOPED_TRACE(file.name);
        // Starts at 1 so that the empty file passes only if the call really writes 0.
        uint32_t length = 1;
        ASSERT_EQ(v->FileLength({U(f.name)}, U(file.name), &length), 0);
        EXPECT_EQ(length, file.data.size());
        std::u16string type;
        ASSERT_EQ(v->GetFileType({U(f.name)}, U(file.name), &type), 0);
        EXPECT_EQ(type, U(file.type));
        uint8_t attribute = 0;
        ASSERT_EQ(v->GetFileAttribute({U(f.name)}, U(file.name), &attribute), 0);
        EXPECT_EQ(attribute, file.attribute);
        int32_t status = 1;
        EXPECT_EQ(ReadAll(*v, f.name, file.name, &status), file.data);
        EXPECT_EQ(status, 0);
      }
  }
}

TEST_F(VolumeFixture, LengthRunsAndReadsFollowTheEntryAndTheChain) {
  Folder f{"F", {}};
  f.files.push_back({"CHAIN", Pattern(4 * 32768, 5), "K7B0", 0x21, {5, 6, 7, 12}});
  f.files.push_back({"GRAND", Pattern(67684, 6)});
  Image im = Build({f});
  // 3 clusters, 5 blocks in the last, 100 bytes in the last block.
  const uint32_t grand = im.fileEntry[0][1];
  EXPECT_EQ(im.bytes[grand + 20], 3);
  EXPECT_EQ(im.bytes[grand + 22], 5);
  EXPECT_EQ(im.bytes[grand + 24], 100);
  auto v = Mount(im);
  ASSERT_TRUE(v);
  uint32_t length = 0;
  ASSERT_EQ(v->FileLength({u"F"}, u"GRAND", &length), 0);
  // Cluster and block counts include the last, partly filled one, so one is taken off each: (3 -
  // 1) * 64 + (5 - 1) = 132 full blocks, 132 * 512 + 100 = 67684 bytes.
  EXPECT_EQ(length, (2u * 64 + 4) * 512 + 100);

  VCvFSFile* raw = nullptr;
  ASSERT_EQ(v->OpenFile({u"F"}, u"CHAIN", &raw), 0);
  // The cast to the concrete class is needed to reach GetRuns.
  std::unique_ptr<CCvFSK6File> file(static_cast<CCvFSK6File*>(raw));
  EXPECT_EQ(file->GetType(), u"K7B0");
  EXPECT_EQ(file->GetAttribute(), 0x21);
  ASSERT_EQ(file->Open(), 0);
  // Neighbouring clusters merge into one run: 5, 6, 7 become a run of three from file cluster 0,
  // and the jump to 12 starts a second at file cluster 3.
  ASSERT_EQ(file->GetRuns().size(), 2u);
  EXPECT_EQ(file->GetRuns()[0].fileIndex, 0u);
  EXPECT_EQ(file->GetRuns()[0].count, 3u);
  EXPECT_EQ(file->GetRuns()[0].diskCluster, 5u);
  EXPECT_EQ(file->GetRuns()[1].fileIndex, 3u);
  EXPECT_EQ(file->GetRuns()[1].count, 1u);
  EXPECT_EQ(file->GetRuns()[1].diskCluster, 12u);
  uint8_t buf[100];
  uint32_t done = 0;
  // Offset 3 * 32768 is the first byte of the fourth cluster, so it must come straight from disk
  // cluster 12.
  ASSERT_EQ(file->Read(3 * 32768, 16, buf, &done), 0);
  EXPECT_EQ(done, 16u);
  EXPECT_EQ(0, std::memcmp(buf, &im.bytes[im.ClusterByte(12)], 16));
  // Across the jump from cluster 7 to 12.
  const auto data = Pattern(4 * 32768, 5);
  ASSERT_EQ(file->Read(3 * 32768 - 50, 100, buf, &done), 0);
  EXPECT_EQ(done, 100u);
  EXPECT_EQ(0, std::memcmp(buf, &data[3 * 32768 - 50], 100));
  // Reads are cut at the end of the file: 20 bytes are left here, and a read starting exactly at
  // the end succeeds with 0 bytes.
  ASSERT_EQ(file->Read(4 * 32768 - 20, 100, buf, &done), 0);
  EXPECT_EQ(done, 20u);
  ASSERT_EQ(file->Read(4 * 32768, 100, buf, &done), 0);
  EXPECT_EQ(done, 0u);

  const uint8_t* mapped = nullptr;
  uint32_t available = 0;
  // A mapping is one contiguous piece of the medium, so it can be shorter than asked and a caller
  // must go by the available count. Here 98304 - 65546 = 32758 bytes remain before the jump.
  ASSERT_EQ(file->MapRange(2 * 32768 + 10, 1u << 20, &mapped, &available), 0);
  EXPECT_EQ(available, 32768u - 10);  // to the end of the first run
  EXPECT_EQ(0, std::memcmp(mapped, &data[2 * 32768 + 10], available));
  ASSERT_EQ(file->MapRange(5, 7, &mapped, &available), 0);
  EXPECT_EQ(available, 7u);
  // Unlike Read, mapping at the very end is an error.
  EXPECT_EQ(file->MapRange(4 * 32768, 7, &mapped, &available), -10009);
}

TEST_F(VolumeFixture, FolderListingStopsAtTheLastMarkAndNamesMatchWithoutPadding) {
  std::vector<Folder> folders{{"ONE", {}}, {"TWO", {}, 0x40 | 0x80}, {"THREE", {}}, {"FOUR", {}}};
  folders[0].files.push_back({"BANK", Pattern(10, 1)});
  folders.push_back({"HIDDEN", {}, 0x00});
  Image im = Build(folders);
  // Bit 0x40 in byte 17 of a folder entry ends the listing, with that folder still included: THREE
  // is listed, FOUR and HIDDEN behind it are not.
  im.bytes[im.folderEntry[1] + 17] = 0x80;  // only the third marks the end
  im.bytes[im.folderEntry[2] + 17] = 0x40;
  auto v = Mount(im);
  ASSERT_TRUE(v);
  std::vector<std::u16string> names;
  ASSERT_EQ(v->ListFolders({}, &names), 0);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"ONE", u"TWO", u"THREE"}));
  // Folders do not nest and the root holds no files, yet both questions succeed with an empty
  // list, which also clears the three names from before.
  ASSERT_EQ(v->ListFolders({u"ONE"}, &names), 0);
  EXPECT_TRUE(names.empty());
  ASSERT_EQ(v->ListFiles({}, &names), 0);
  EXPECT_TRUE(names.empty());
  uint32_t length = 0;
  EXPECT_EQ(v->FileLength({u"ONE"}, u"BANK", &length), 0);  // "ONE" padded with 13 spaces on the medium
  // Each lookup must miss: a path too deep or empty, a trailing space that a padded name on the
  // medium might seem to match, unknown names, and a character too big for one byte.
  struct Case {
    CvFSPath path;
    std::u16string name;
  } missing[] = {{{u"ONE", u"BANK"}, u"BANK"}, {{}, u"BANK"}, {{u"ONE "}, u"BANK"},  {{u"ONE"}, u"BANK "},
                 {{u"NONE"}, u"BANK"},         {{u"ONE"}, u"NONE"}, {{u"ON\u0100"}, u"BANK"}};
  for (const Case& c : missing) EXPECT_EQ(v->FileLength(c.path, c.name, &length), -10009);
  // Folders are found whether listed or not, as the medium has them.
  EXPECT_EQ(v->ListFiles({u"HIDDEN"}, &names), 0);
  EXPECT_EQ(v->ListFiles({u"ONE", u"TWO"}, &names), -10009);
}

// Every corrupt variant gives a clear status at once: no hang, no read outside
// the tables or the medium (the sanitizer build watches the latter).
TEST_F(VolumeFixture, CorruptVolumesAreRefused) {
  // A fills exactly three clusters, and the cases below count on these being clusters 1, 2 and 3.
  const auto folders = [] {
    Folder f{"F", {}};
    f.files.push_back({"A", Pattern(3 * 32768, 1)});
    f.files.push_back({"B", Pattern(1000, 2)});
    return std::vector<Folder>{f};
  }();
  // The columns show where damage surfaces. A bad chain is noticed only by Prepare, since listing
  // and length use the entry alone; bad size fields also break the length; a bad directory block
  // breaks the listing too. A bad header stops the mount, and the zeros in those rows are never
  // compared. Limits are probed just past the edge: 65 of 64 blocks, 513 of 512 bytes, and a block
  // shift of 8, which gives 65536-byte blocks in 32768-byte clusters.
  struct Case {
    const char* what;
    std::function<void(Image&)> corrupt;
    bool mounts;
    int32_t list, length, prepare;  // statuses of ListFiles(F), FileLength(F, A), Prepare of A
  } cases[] = {
      {"intact", [](Image&) {}, true, 0, 0, 0},
      {"looping chain", [](Image& im) { im.SetNext(2, 1); }, true, 0, 0, -10009},
      {"chain on itself", [](Image& im) { im.SetNext(1, 1); }, true, 0, 0, -10009},
      {"chain past the table", [](Image& im) { im.SetNext(1, 0x7000); }, true, 0, 0, -10009},
      {"chain to cluster 0", [](Image& im) { im.SetNext(1, 0); }, true, 0, 0, -10009},
      {"chain shorter than the file", [](Image& im) { im.SetNext(2, 0x7FFF); }, true, 0, 0, -10009},
      {"first cluster past the table", [](Image& im) { im.Put16(im.fileEntry[0][0] + 18, 500); }, true, 0, 0, -10009},
      {"directory block out of range", [](Image& im) { im.Put16(im.folderEntry[0] + 18, im.clusterTable); }, true,
       -10009, -10009, -10009},
      {"directory block before the area", [](Image& im) { im.Put16(im.folderEntry[0] + 18, 0); }, true, -10009,
       -10009, -10009},
      {"no clusters", [](Image& im) { im.Put16(im.fileEntry[0][0] + 20, 0); }, true, 0, -10009, -10009},
      {"last cluster blocks 0", [](Image& im) { im.Put16(im.fileEntry[0][0] + 22, 0); }, true, 0, -10009, -10009},
      {"last cluster blocks past the cluster", [](Image& im) { im.Put16(im.fileEntry[0][0] + 22, 65); }, true, 0,
       -10009, -10009},
      {"last block bytes past the block", [](Image& im) { im.Put16(im.fileEntry[0][0] + 24, 513); }, true, 0,
       -10009, -10009},
      {"data past the medium", [](Image& im) { im.bytes.resize(im.ClusterByte(3) + 100); }, true, 0, 0, -10009},
      {"cluster table past the volume", [](Image& im) { im.Put32(24, 0x00FFFFFF); }, false, 0, 0, 0},
      {"cluster table too long", [](Image& im) { im.Put16(28, 0xFFFF); }, false, 0, 0, 0},
      {"folder table past the volume", [](Image& im) { im.Put32(8, 0xFFFFFFF0); }, false, 0, 0, 0},
      {"directory area past the volume", [](Image& im) { im.Put16(20, 0xFFFF); }, false, 0, 0, 0},
      {"block shift too big", [](Image& im) { im.bytes[41] = 9; }, false, 0, 0, 0},
      {"blocks bigger than clusters", [](Image& im) { im.bytes[41] = 8; }, false, 0, 0, 0},
      {"cluster shift too big", [](Image& im) { im.bytes[40] = 31; }, false, 0, 0, 0},
      {"no magic", [](Image& im) { im.bytes[3] = '2'; }, false, 0, 0, 0},
      {"nothing but the header block", [](Image& im) { im.bytes.resize(512); }, false, 0, 0, 0},
      {"empty medium", [](Image& im) { im.bytes.clear(); }, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case because the corruption edits the image in place.
    Image im = Build(folders);
    c.corrupt(im);
    auto v = Mount(im);
    ASSERT_EQ(v != nullptr, c.mounts);
    if (!v) continue;
    std::vector<std::u16string> names;
    EXPECT_EQ(v->ListFiles({u"F"}, &names), c.list);
    uint32_t length = 0;
    EXPECT_EQ(v->FileLength({u"F"}, u"A", &length), c.length);
    VCvFSFile* raw = nullptr;
    const int32_t opened = v->OpenFile({u"F"}, u"A", &raw);
    std::unique_ptr<VCvFSFile> f(raw);
    // The error may come from OpenFile or from Prepare; f is touched only when opening succeeded.
    EXPECT_EQ(opened == 0 ? f->Prepare() : opened, c.prepare);
    // Only the intact image gets here; it proves that the refusals come from the damage and not
    // from the base image.
    if (c.prepare == 0) {
      int32_t status = 1;
      EXPECT_EQ(ReadAll(*v, "F", "A", &status), Pattern(3 * 32768, 1));
      EXPECT_EQ(status, 0);
    }
  }
}

TEST_F(VolumeFixture, StaysOpenForTheIdleDelayWithoutReReadingItsTables) {
  // The calls up to the first wait must fit into this delay, or the tables would be read again and
  // the read counts differ.
  SetLegacyIdleDelayForTests(500);
  auto v = Mount(Build(SampleFolders()));
  ASSERT_TRUE(v);
  std::vector<std::u16string> names;
  ASSERT_EQ(v->ListFiles({u"PIANOS"}, &names), 0);
  EXPECT_TRUE(v->IsOpen());
  const int reads = device->reads;
  ASSERT_EQ(v->ListFiles({u"STRINGS"}, &names), 0);
  uint32_t length = 0;
  ASSERT_EQ(v->FileLength({u"PIANOS"}, u"GRAND", &length), 0);
  EXPECT_EQ(device->reads, reads) << "the tables stayed in memory";
  EXPECT_TRUE(WaitFor([&] { return !v->IsOpen(); }));
  ASSERT_EQ(v->ListFiles({u"STRINGS"}, &names), 0);
  // More reads than before show that the idle close dropped the tables and this listing loaded
  // them again.
  EXPECT_GT(device->reads, reads) << "reopened after the idle close";

  // Tables that cannot be read leave the volume closed; the next use tries again.
  EXPECT_TRUE(WaitFor([&] { return !v->IsOpen() && !device->IsOpen(); }));
  // The fault is never cleared here, yet the second listing below succeeds, so it strikes once.
  device->failAt = 512;  // the folder table
  EXPECT_EQ(v->ListFiles({u"STRINGS"}, &names), -11003);
  EXPECT_FALSE(v->IsOpen());
  EXPECT_EQ(v->ListFiles({u"STRINGS"}, &names), 0);
}

// The bank file of a loaded CD bank is kept for streaming: a remount and a
// device rescan must not free the volume or the device under it.
TEST_F(VolumeFixture, AKeptFileOutlivesRemountAndRescan) {
  const auto folders = SampleFolders();
  auto v = Mount(Build(folders), "cd.iso");
  ASSERT_TRUE(v);
  CCorvelCvFSFile kept(v, {u"PIANOS"}, u"SPLIT");
  ASSERT_TRUE(kept.Open(kCorvelOpenRead));
  // Weak pointers watch both objects without keeping them alive.
  std::weak_ptr<CCvFSVolume> weakVolume = v;
  std::weak_ptr<FaultyImage> weakDevice = device;
  v.reset();
  LegacyDevices().clear();
  ASSERT_EQ(MountLegacyVolumes(device), 0);  // the old volume leaves the registry
  device.reset();
  // The test's own reference and the registry's are gone by now, so the kept file is what holds
  // the old volume.
  EXPECT_FALSE(weakVolume.expired());
  EXPECT_FALSE(weakDevice.expired());
  ShutdownLegacyVolumes();
  std::vector<uint8_t> got(100000);
  // Reading must still work after the shutdown. SPLIT is used because its scattered clusters need
  // the file's run list as well as the device.
  kept.Seek(0);
  ASSERT_EQ(kept.Read(got.data(), 100000), 100000);
  EXPECT_EQ(got, folders[0].files[3].data);
  kept.Close();
}

TEST_F(VolumeFixture, ShutdownEmptiesTheRegistryBeforeTheQueueGoes) {
  auto v = Mount(Build(SampleFolders()));
  ASSERT_TRUE(v);
  std::vector<std::u16string> names;
  ASSERT_EQ(v->ListFolders({}, &names), 0);  // open, with its idle release pending
  // Serves only as a lookup key after the shutdown; the fixture still holds the device, so the
  // pointer stays valid.
  VCvDIODevice* key = device.get();
  v.reset();
  ShutdownLegacyVolumes();
  EXPECT_EQ(LegacyTimerQueue(CvLegacyQueue::kVolumes), nullptr);
  EXPECT_TRUE(FindLegacyVolumes(key).empty());
  // A later mount makes the queue again.
  auto again = Mount(Build(SampleFolders()));
  ASSERT_TRUE(again);
  // Listing again opens the new volume, so the remade registry and queue are really used.
  ASSERT_EQ(again->ListFolders({}, &names), 0);
  EXPECT_EQ(names.size(), 3u);
}

// The streamer reads a kept bank file while the browser lists and reads the
// same device, with both idle closes running as fast as they can.
TEST_F(VolumeFixture, StreamerAndBrowserReadTheSameDevice) {
  // With 1 ms, closes can fall between almost any two calls of either thread.
  SetLegacyIdleDelayForTests(1);
  const auto folders = SampleFolders();
  auto v = Mount(Build(folders), "cd.iso");
  ASSERT_TRUE(v);
  CCorvelCvFSFile streamed(v, {u"PIANOS"}, u"GRAND");
  ASSERT_TRUE(streamed.Open(kCorvelOpenRead));
  // Both threads count failures here, and the total is checked once after the join.
  std::atomic<int> bad{0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  std::thread streamer([&] {
    const auto& want = folders[0].files[0].data;
    std::vector<uint8_t> got(5000);
    uint32_t at = 0;
    while (std::chrono::steady_clock::now() < end) {
      streamed.Seek(at);
      const int32_t n = streamed.Read(got.data(), 5000);
      // A result of 0 or less counts as bad before the compare, so a negative n never becomes a
      // huge size.
      if (n <= 0 || std::memcmp(got.data(), &want[at], static_cast<size_t>(n)) != 0) ++bad;
      // Wraps at 67684 - 5000 = 62684, so at + 5000 stays inside the file. The eighth step gives
      // 63352 - 62684 = 668, so later rounds read at other offsets.
      at = (at + 7919) % (static_cast<uint32_t>(want.size()) - 5000);
    }
  });
  int browsed = 0;
  // No fatal assertion may stand between the thread's start and its join: returning early would
  // destroy a joinable thread and end the program.
  while (std::chrono::steady_clock::now() < end) {
    std::vector<std::u16string> names;
    if (v->ListFiles({u"STRINGS"}, &names) != 0 || names.size() != folders[1].files.size()) ++bad;
    int32_t status = 1;
    // ReadAll is evaluated first, so status already holds its result when it is tested.
    if (ReadAll(*v, "STRINGS", "VIOLIN", &status) != folders[1].files[0].data || status) ++bad;
    ++browsed;
  }
  streamer.join();
  EXPECT_EQ(bad.load(), 0);
  // Guards against a pass in which the browsing loop never ran.
  EXPECT_GT(browsed, 0);
}

}  // namespace
