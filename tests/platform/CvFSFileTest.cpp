/*
 * Runs CCorvelCvFSFile against a volume held in memory. The fixture stores one file that opens and
 * one whose Prepare fails; the tests set fields of the volume between calls to shorten or fail
 * reads. The volume counts the file objects it hands out and their Close calls, so a test can tell
 * that a file was closed once and deleted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/CorvelCvFSFile.h"

namespace {
// A volume in memory. Files count themselves so that leaks and double
// deletes show; reads can be made to fail or to come back short.
struct FakeVolume : VCvFSVolume {
  struct Entry {
    std::vector<uint8_t> data;
    int32_t prepareResult = 0;
  };
  std::map<std::u16string, Entry> files;  // key: folders joined with '/', then '/', then the name
  int live = 0;
  int closes = 0;
  int32_t readResult = 0;
  uint32_t maxPerRead = 0xFFFFFFFFu;

  struct File : VCvFSFile {
    FakeVolume* volume;
    Entry* entry;
    // Keeps a plain pointer into the map: std::map leaves its nodes in place when others are
    // added, but erasing the entry would leave it dangling. The volume must outlive the file, as
    // the destructor counts down in it.
    File(FakeVolume* v, Entry* e) : volume(v), entry(e) { ++volume->live; }
    ~File() override { --volume->live; }
    uint32_t GetLength() override { return static_cast<uint32_t>(entry->data.size()); }
    int32_t Prepare() override { return entry->prepareResult; }
    void Close() override { ++volume->closes; }
    int32_t Read(uint32_t position, uint32_t bytes, void* destination, uint32_t* done) override {
      *done = 0;
      if (volume->readResult != 0) return volume->readResult;
      // A position at the very end is no error and gives 0 bytes; beyond it the read fails, with
      // the count already set to 0.
      if (position > entry->data.size()) return 1;
      // At 550 with 600 asked and a cap of 300 this gives 300; at 850 without a cap, the 150 left
      // of 1000.
      const uint32_t n = std::min({bytes, volume->maxPerRead, static_cast<uint32_t>(entry->data.size() - position)});
      std::memcpy(destination, entry->data.data() + position, n);
      *done = n;
      return 0;
    }
  };

  static std::u16string Key(const std::vector<std::u16string>& folders, const std::u16string& name) {
    std::u16string key;
    for (const auto& f : folders) key += f + u"/";
    return key + name;
  }
  int32_t OpenFile(const std::vector<std::u16string>& folders, const std::u16string& name, VCvFSFile** file) override {
    auto it = files.find(Key(folders, name));
    // On failure the caller's pointer is left alone. On success the caller owns the new object and
    // has to delete it; the volume keeps no pointer.
    if (it == files.end()) return 5;
    *file = new File(this, &it->second);
    return 0;
  }
};

struct CvFSFixture : ::testing::Test {
  FakeVolume volume;
  const std::vector<std::u16string> folders{u"BANKS", u"PIANO"};
  CvFSFixture() {
    std::vector<uint8_t> data(1000);
    // The value follows from the position and repeats after 256: at 550 stands 550 - 512 = 38.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    volume.files[FakeVolume::Key(folders, u"GRAND.B7K")].data = data;
    volume.files[FakeVolume::Key(folders, u"BROKEN.B7K")] = {data, 3};
  }
};

TEST_F(CvFSFixture, ReadsSequentiallyAndMovesThePosition) {
  CCorvelCvFSFile f(&volume, folders, u"GRAND.B7K");
  EXPECT_EQ(f.GetPath(), std::filesystem::path("GRAND.B7K"));
  EXPECT_EQ(f.GetSize(), 0);
  uint8_t buf[600];
  EXPECT_EQ(f.Read(buf, 4), -1);
  ASSERT_TRUE(f.Open(3));
  EXPECT_FALSE(f.Open(0));
  EXPECT_EQ(volume.live, 1);
  EXPECT_EQ(f.GetSize(), 1000);
  EXPECT_EQ(f.Read(buf, 10), 10);
  EXPECT_EQ(buf[9], 9);
  f.Seek(500);
  f.Skip(100);
  f.Back(50);
  EXPECT_EQ(f.Tell(), 550);
  volume.maxPerRead = 300;  // the volume delivers less than asked
  // The position moves by what was delivered, not by what was asked: 550 + 300 = 850.
  EXPECT_EQ(f.Read(buf, 600), 300);
  EXPECT_EQ(buf[0], static_cast<uint8_t>(550));
  EXPECT_EQ(f.Tell(), 850);
  volume.maxPerRead = 0xFFFFFFFFu;
  EXPECT_EQ(f.Read(buf, 600), 150);
  EXPECT_EQ(f.Read(buf, 600), 0);
  f.Rewind();
  EXPECT_EQ(f.Tell(), 0);

  volume.readResult = 7;
  EXPECT_EQ(f.Read(buf, 10), -1);
  EXPECT_EQ(f.Tell(), 0);
  volume.readResult = 0;
  f.Seek(-4);
  EXPECT_EQ(f.Read(buf, 10), -1);  // before the start: refused, not passed on
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(volume.live, 0);
  EXPECT_EQ(volume.closes, 1);
}

TEST_F(CvFSFixture, OpenFailuresLeaveNoFileBehind) {
  CCorvelCvFSFile broken(&volume, folders, u"BROKEN.B7K");
  EXPECT_TRUE(broken.Exists());
  // OpenFile has handed out an object before Prepare returns 3, so the failing Open must delete
  // it, or live would be 1 at the end.
  EXPECT_FALSE(broken.Open(0));  // prepare failed
  CCorvelCvFSFile missing(&volume, folders, u"NONE.B7K");
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.Open(0));
  CCorvelCvFSFile elsewhere(&volume, {u"BANKS"}, u"GRAND.B7K");
  EXPECT_FALSE(elsewhere.Exists());
  EXPECT_EQ(volume.live, 0);
  CCorvelCvFSFile noVolume(nullptr, folders, u"GRAND.B7K");
  EXPECT_FALSE(noVolume.Exists());
  EXPECT_FALSE(noVolume.Open(0));
}

TEST_F(CvFSFixture, ReadOnlyWithoutPool) {
  {
    CCorvelCvFSFile f(&volume, folders, u"GRAND.B7K");
    ASSERT_TRUE(f.Open(1));  // the mode is ignored: the medium is read-only
    // A full copy, so that a change in the stored bytes shows as well as a changed number of
    // files.
    const auto before = volume.files;
    EXPECT_EQ(f.Write("x", 1), -1);
    EXPECT_FALSE(f.Delete());
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(volume.files.size(), before.size());
    EXPECT_EQ(volume.files.at(FakeVolume::Key(folders, u"GRAND.B7K")).data,
              before.at(FakeVolume::Key(folders, u"GRAND.B7K")).data);
    uint8_t b[4];
    EXPECT_EQ(f.GetSectorSize(), -1);
    EXPECT_EQ(f.ReadFramesAt(b, 4, false, 2, 0), -1);
    EXPECT_EQ(f.CreatePoolFile(CorvelGuid{}, 1, true, false), nullptr);
    EXPECT_EQ(f.CreateSiblingFile(), nullptr);
    EXPECT_FALSE(f.PoolFileExists(CorvelGuid{}, 1));
    EXPECT_FALSE(f.IsRomSetInstalled(CorvelGuid{}));
    EXPECT_FALSE(f.IsPoolFileOf(&f));
    EXPECT_EQ(f.GetPoolSize(), 0u);
    EXPECT_EQ(f.GetNextFreePoolNumber(), -1);
    EXPECT_FALSE(f.DeletePool());
    EXPECT_FALSE(f.CommitPoolFile());
    // 42 is a marker: the call must leave the variable as it was.
    uint64_t time = 42;
    f.GetFileTime(&time);
    EXPECT_EQ(time, 42u);
  }
  // The destructor closed and deleted the open file.
  EXPECT_EQ(volume.live, 0);
  EXPECT_EQ(volume.closes, 1);
}

}  // namespace
