/*
 * Tests CCorvelFileStream first over FakeFile, where the log and the count of live objects show
 * which file calls it makes and what it deletes, then over real files in a temporary folder. The
 * stream turns failures of the file into a status that outlasts the call, so the order of calls,
 * ClearStatus and checks matters. The flag after the file pointer says whether the stream also
 * deletes the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "FakeFile.h"
#include "platform/CorvelChunk.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "support/TestDirs.h"

namespace {

struct CorvelFileStreamTest : ::testing::Test {
  FakeDisk disk;
  // Returns a bare pointer; passing true with it hands it to the stream, which then deletes it.
  FakeFile* NewFile(const std::string& name) { return new FakeFile(&disk, name); }
  void Put(const std::string& name, std::vector<uint8_t> bytes) { disk.files[name] = std::move(bytes); }
};

TEST_F(CorvelFileStreamTest, WithoutAFileEverythingReportsOrDoesNothing) {
  CCorvelFileStream s(nullptr, true, kCorvelOpenRead);
  EXPECT_EQ(s.GetStatus(), kCorvelNoStream);
  // Cleared before the next call so that a status seen afterwards can come from that call alone.
  s.ClearStatus();
  uint8_t b[4];
  EXPECT_EQ(s.Read(b, 4), -1);
  EXPECT_EQ(s.GetStatus(), kCorvelNoStream);
  s.ClearStatus();
  EXPECT_EQ(s.Write(b, 4), -1);
  EXPECT_EQ(s.GetStatus(), kCorvelNoStream);
  s.ClearStatus();
  EXPECT_EQ(s.Tell(), -1);
  EXPECT_EQ(s.GetStatus(), kCorvelNoStream);
  s.ClearStatus();
  EXPECT_EQ(s.GetSize(), -1);
  EXPECT_EQ(s.GetStatus(), kCorvelNoStream);
  s.ClearStatus();
  s.Rewind();  // nothing to rewind: the status is not cleared either
  s.Seek(3);
  s.Skip(3);
  s.Back(3);
  s.DeleteFile();
  EXPECT_EQ(s.GetStatus(), 0);
  EXPECT_EQ(s.ReadFramesAt(b, 4, 1, 2, 0), -1);
  EXPECT_EQ(s.GetSectorSize(), 0);
  EXPECT_EQ(s.OpenPoolStream(CorvelGuid{}, 1, kCorvelOpenRead, false), nullptr);
  EXPECT_EQ(s.OpenSiblingStream(kCorvelOpenRead), nullptr);
  EXPECT_FALSE(s.PoolFileExists(CorvelGuid{}, 1));
  EXPECT_FALSE(s.IsRomSetInstalled(CorvelGuid{}));
  EXPECT_EQ(s.GetNextFreePoolNumber(), -1);
  EXPECT_FALSE(s.Reopen(kCorvelOpenRead));
  EXPECT_FALSE(s.CommitPoolFile());
  EXPECT_TRUE(s.GetPath().empty());
}

TEST_F(CorvelFileStreamTest, MissingFileFailsToOpenThenEveryReadFails) {
  CCorvelFileStream s(NewFile("missing"), true, kCorvelOpenRead);
  EXPECT_EQ(s.GetStatus(), kCorvelCannotOpen);
  uint8_t b[4];
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.Read(b, 4), -1);
    // The first read replaces the status of the failed open, and a second one fails the same way.
    EXPECT_EQ(s.GetStatus(), kCorvelNoStream);
  }
}

TEST_F(CorvelFileStreamTest, BadModeIsAnOpenFailure) {
  Put("bank", {1, 2});
  CCorvelFileStream s(NewFile("bank"), true, 7);
  EXPECT_EQ(s.GetStatus(), kCorvelCannotOpen);
  // bank exists, so the mode alone is the cause, and it is turned down before the file's Open is
  // reached.
  EXPECT_TRUE(disk.log.empty());
}

TEST_F(CorvelFileStreamTest, RewindClearsAFailedReadsStatus) {
  // Read big-endian, the stream's order here, these bytes make 1 * 256 = 256.
  Put("bank", {0, 0, 1, 0});
  CCorvelFileStream s(NewFile("bank"), true, kCorvelOpenReadAhead);
  ASSERT_EQ(s.GetStatus(), 0);
  disk.failReads = true;
  uint32_t v;
  EXPECT_FALSE(s.ReadNumber(v));
  EXPECT_EQ(s.GetStatus(), kCorvelNoStream);
  disk.failReads = false;
  // Rewind both clears the status and goes back to 0, so the number is read from its first byte.
  s.Rewind();
  EXPECT_EQ(s.GetStatus(), 0);
  EXPECT_TRUE(s.ReadNumber(v));
  EXPECT_EQ(v, 256u);
  // The end of the file is not a failure.
  uint8_t b;
  EXPECT_EQ(s.Read(&b, 1), 0);
  EXPECT_EQ(s.GetStatus(), 0);
}

TEST_F(CorvelFileStreamTest, OpenFileIsRewoundAndOnlyClosedWhenNotOwned) {
  Put("bank", {5, 6, 7});
  FakeFile file(&disk, "bank");
  ASSERT_TRUE(file.Open(kCorvelOpenRead));
  file.Seek(2);
  // Drops the entry for the Open above, so the log below holds just the stream's own calls: a
  // rewind and a close, with no second open that would empty the file in write mode.
  disk.log.clear();
  {
    CCorvelFileStream s(&file, false, kCorvelOpenWrite);
    EXPECT_EQ(s.GetStatus(), 0);
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_EQ(s.GetFile(), &file);
  }
  EXPECT_EQ(disk.log, (std::vector<std::string>{"rewind bank", "close bank"}));
  EXPECT_EQ(disk.files["bank"].size(), 3u);  // not truncated by the write mode
  EXPECT_FALSE(file.IsOpen());

  const int before = disk.alive;
  { CCorvelFileStream s(NewFile("bank"), true, kCorvelOpenRead); }
  EXPECT_EQ(disk.alive, before);
}

TEST_F(CorvelFileStreamTest, ReadFramesAtAsksForSwapUnlessLittleEndian) {
  Put("bank", {1, 2, 3, 4, 5, 6});
  CCorvelFileStream s(NewFile("bank"), true, kCorvelOpenRead);
  uint8_t b[4];
  disk.log.clear();
  EXPECT_EQ(s.ReadFramesAt(b, 4, kCorvelLittleEndian, 2, 2), 4);
  EXPECT_EQ(b[0], 3);
  // The read above ended at 6, the end of the file; -1 reads on from there, hence 0 bytes.
  EXPECT_EQ(s.ReadFramesAt(b, 2, kCorvelBigEndian, 4, -1), 0);
  EXPECT_EQ(disk.log, (std::vector<std::string>{"frames 0 2 2", "frames 1 4 -1"}));
  disk.failReads = true;
  EXPECT_EQ(s.ReadFramesAt(b, 4, kCorvelLittleEndian, 2, 0), -1);
  EXPECT_EQ(s.GetStatus(), 0);  // the streamer's failures stay out of the bank stream's status
}

TEST_F(CorvelFileStreamTest, PoolStreams) {
  Put("bank", {});
  CCorvelFileStream s(NewFile("bank"), true, kCorvelOpenRead);
  CorvelGuid id;
  id.bytes[0] = 9;
  disk.log.clear();

  // Reading a pool file that is not there: no stream, and the file object is gone.
  const int before = disk.alive;
  EXPECT_EQ(s.OpenPoolStream(id, 3, kCorvelOpenRead, false), nullptr);
  EXPECT_EQ(disk.alive, before);
  // The fields are the set id's first byte, the number, createFolder and temporary: opening for
  // reading asks for no folder.
  EXPECT_EQ(disk.log.front(), "pool 9 3 0 0");

  // Writing creates it.
  std::unique_ptr<CCorvelStream> w(s.OpenPoolStream(id, 3, kCorvelOpenWrite, true));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetStatus(), 0);
  EXPECT_EQ(w->GetRefCount(), 0);
  EXPECT_EQ(w->GetByteOrder(), kCorvelBigEndian);
  EXPECT_TRUE(w->WriteNumber<uint16_t>(0x0A0B));
  EXPECT_TRUE(w->CommitPoolFile());
  // A new stream starts with a reference count of 0, so plain deletion ends it. It is gone before
  // the bytes are checked and the file is opened again.
  w.reset();
  EXPECT_EQ(disk.files["bank.pool3"], (std::vector<uint8_t>{0x0A, 0x0B}));
  EXPECT_TRUE(s.PoolFileExists(id, 3));

  std::unique_ptr<CCorvelStream> r(s.OpenPoolStream(id, 3, kCorvelOpenReadAhead, false));
  ASSERT_NE(r, nullptr);
  uint16_t v = 0;
  EXPECT_TRUE(r->ReadNumber(v));
  EXPECT_EQ(v, 0x0A0B);

  // The file found no pool file at all: a stream that says so.
  std::unique_ptr<CCorvelStream> none(s.OpenPoolStream(id, -1, kCorvelOpenWrite, false));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetStatus(), kCorvelNoStream);
}

TEST_F(CorvelFileStreamTest, SiblingReopenAndForwarding) {
  Put("bank", {1, 2, 3});
  CCorvelFileStream s(NewFile("bank"), true, kCorvelOpenRead);
  std::unique_ptr<CCorvelStream> sib(s.OpenSiblingStream(kCorvelOpenRead));
  ASSERT_NE(sib, nullptr);
  EXPECT_EQ(sib->GetPath(), "bank");
  EXPECT_EQ(sib->GetSize(), 3);

  disk.log.clear();
  // The unknown mode is refused before the file is closed, so the open file is left as it was.
  EXPECT_FALSE(s.Reopen(9));
  EXPECT_TRUE(disk.log.empty());
  EXPECT_TRUE(s.Reopen(kCorvelOpenReadWrite));
  EXPECT_EQ(disk.log, (std::vector<std::string>{"close bank", "open bank 2"}));

  CorvelGuid rom;
  rom.bytes[0] = 1;
  EXPECT_TRUE(s.IsRomSetInstalled(rom));
  EXPECT_EQ(s.GetNextFreePoolNumber(), 42);
  EXPECT_EQ(s.GetSectorSize(), 512);
  s.DeleteFile();
  EXPECT_EQ(disk.files.count("bank"), 0u);
}

TEST_F(CorvelFileStreamTest, DeletesThroughEitherBase) {
  const int before = disk.alive;
  CCorvelObject* o = new CCorvelFileStream(NewFile("x"), true, kCorvelOpenWrite);
  delete o;
  CCorvelStream* st = new CCorvelFileStream(NewFile("y"), true, kCorvelOpenWrite);
  // From 0 to 1, so that Release brings the count back to 0 and deletes the stream and with it the
  // file.
  st->AddRef();
  CCorvelStream::Release(st);
  EXPECT_EQ(disk.alive, before);
}

}  // namespace

// The same operations over a real file on disk.
namespace {

// Goes round the stream classes and reads in binary mode, so line ends are not translated. A file
// that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(CorvelFileStreamOnDisk, ChunksWrittenAndWalkedBack) {
  TempDir dir;
  const auto path = dir / "Bank.k8b";
  {
    CCorvelFileStream s(new CCorvelPCFile(path), true, kCorvelOpenWrite);
    ASSERT_EQ(s.GetStatus(), 0);
    CCorvelTagWriter form(&s, CorvelMakeTag("FORM"));
    s.WriteTag(CorvelMakeTag("K8B0"));
    for (uint16_t i = 0; i < 3000; ++i) {  // crosses many read-ahead blocks
      CCorvelTagWriter c(&s, CorvelMakeTag("ITEM"));
      s.WriteNumber(i);
    }
    // Closed by hand so that the status checked next covers filling in the length, too.
    form.Close();
    EXPECT_EQ(s.GetStatus(), 0);
  }
  const auto bytes = FileBytes(path);
  // Each ITEM takes 8 + 2 = 10 bytes. FORM's length leaves out its own 8: 30012 - 8 = 30004, which
  // is 0x7534.
  ASSERT_EQ(bytes.size(), 12u + 3000u * 10u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0, 0x75, 0x34}));

  for (int32_t mode : {kCorvelOpenReadAhead, kCorvelOpenRead}) {
    CCorvelFileStream s(new CCorvelPCFile(path), true, mode);
    ASSERT_EQ(s.GetStatus(), 0) << mode;
    CCorvelTagReader form(&s, CorvelMakeTag("FORM"));
    ASSERT_TRUE(form.IsValid()) << mode;
    s.Skip(4);
    // Serves as the next value and as the count, so 3000 at the end shows that the chunks came in
    // order and none was lost.
    uint16_t expected = 0;
    for (;;) {
      CCorvelTagReader c(&s, kCorvelAnyTag, &form);
      if (!c.IsValid()) break;
      uint16_t v = 0;
      s.ReadNumber(v);
      if (v != expected) break;
      ++expected;
    }
    EXPECT_EQ(expected, 3000) << mode;
    EXPECT_EQ(s.GetStatus(), 0) << mode;
    form.Close();
    EXPECT_EQ(s.Tell(), s.GetSize()) << mode;
  }
}

TEST(CorvelFileStreamOnDisk, MissingFileAndPoolStreams) {
  TempDir dir;
  {
    CCorvelFileStream missing(new CCorvelPCFile(dir / "none.k8b"), true, kCorvelOpenRead);
    EXPECT_EQ(missing.GetStatus(), kCorvelCannotOpen);
    uint8_t b;
    EXPECT_EQ(missing.Read(&b, 1), -1);
    EXPECT_EQ(missing.GetStatus(), kCorvelNoStream);
  }
  const auto path = dir / "Bank.k8b";
  { CCorvelFileStream w(new CCorvelPCFile(path), true, kCorvelOpenWrite); }
  CCorvelFileStream bank(new CCorvelPCFile(path), true, kCorvelOpenReadAhead);
  ASSERT_EQ(bank.GetStatus(), 0);
  const CorvelGuid own{};
  EXPECT_EQ(bank.OpenPoolStream(own, 1, kCorvelOpenRead, false), nullptr);
  // A failed open for reading must not create the pool folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir / "SamplePool"));
  {
    std::unique_ptr<CCorvelStream> pool(bank.OpenPoolStream(own, 1, kCorvelOpenWrite, false));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetStatus(), 0);
    EXPECT_TRUE(pool->WriteNumber<uint32_t>(0x01020304));
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "SamplePool"));
  EXPECT_TRUE(bank.PoolFileExists(own, 1));
  std::unique_ptr<CCorvelStream> pool(bank.OpenPoolStream(own, 1, kCorvelOpenRead, false));
  ASSERT_NE(pool, nullptr);
  // Written as 0x01020304 in big-endian order; read here from the file itself, without the
  // stream's help.
  EXPECT_EQ(FileBytes(pool->GetPath()), (std::vector<uint8_t>{1, 2, 3, 4}));
  uint32_t v = 0;
  EXPECT_TRUE(pool->ReadNumber(v));
  EXPECT_EQ(v, 0x01020304u);
}

}  // namespace
