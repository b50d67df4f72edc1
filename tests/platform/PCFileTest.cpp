#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <vector>

#include "os/OsFile.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "support/FileFaults.h"
#include "support/TestDirs.h"

namespace {
constexpr int64_t B = CCorvelPCPlatform::kIoBlockSize;

uint8_t ByteAt(int64_t i) { return static_cast<uint8_t>(i * 7 + (i >> 8) + (i >> 16)); }

void MakeFile(const std::filesystem::path& p, int64_t size) {
  std::vector<uint8_t> v(static_cast<size_t>(size));
  for (int64_t i = 0; i < size; ++i) v[static_cast<size_t>(i)] = ByteAt(i);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), size);
}

// Reads 4 bytes and tells whether they are the file's bytes at position.
::testing::AssertionResult ReadsFileAt(CCorvelPCFile& f, int64_t position) {
  uint8_t got[4] = {};
  const int32_t n = f.Read(got, 4);
  if (n != 4) return ::testing::AssertionFailure() << "Read gave " << n << " at " << position;
  for (int i = 0; i < 4; ++i)
    if (got[i] != ByteAt(position + i)) return ::testing::AssertionFailure() << "wrong byte at " << position + i;
  return ::testing::AssertionSuccess();
}

class RefuseDirect {
 public:
  explicit RefuseDirect(bool on) { OsFileRefuseDirectIoForTests(on); }
  ~RefuseDirect() { OsFileRefuseDirectIoForTests(false); }
};

// The sequential read modes: 0 through the read-ahead buffer (cache bypassed,
// or refused as on some file systems), 3 direct.
struct ModeCase {
  int32_t mode;
  bool refuseDirect;
  const char* name;
};
const ModeCase kModes[] = {{0, false, "ReadAhead"}, {0, true, "ReadAheadRefused"}, {3, false, "Direct"}};

class PCFileModes : public ::testing::TestWithParam<ModeCase> {
 protected:
  PCFileModes() : refuse_(GetParam().refuseDirect) {}
  // A file of the given size, opened in the case's mode.
  CCorvelPCFile& OpenNew(int64_t size) {
    MakeFile(dir_ / "k.tqb", size);
    file_ = std::make_unique<CCorvelPCFile>(dir_ / "k.tqb");
    EXPECT_TRUE(file_->Open(GetParam().mode));
    return *file_;
  }

 private:
  RefuseDirect refuse_;
  TempDir dir_;
  std::unique_ptr<CCorvelPCFile> file_;
};

TEST_P(PCFileModes, SmallPiecesAcrossBlocksThenEnd) {
  const ModeCase c = GetParam();
  CCorvelPCFile& f = OpenNew(100000);
  ASSERT_TRUE(f.IsOpen());
  for (int64_t i = 0; i < 25000; ++i) ASSERT_TRUE(ReadsFileAt(f, i * 4));
  EXPECT_EQ(f.Tell(), 100000);
  uint8_t extra[4];
  EXPECT_EQ(f.Read(extra, 4), 0);
  EXPECT_EQ(f.Read(extra, 4), 0);
  EXPECT_EQ(f.GetBlockLoads(), c.mode == 0 ? 2 : 0);
  EXPECT_EQ(f.IsDirect(), c.mode == 0 && !c.refuseDirect);
}

TEST_P(PCFileModes, FileOfExactlyOneBlockEndsCleanly) {
  CCorvelPCFile& f = OpenNew(B);
  ASSERT_TRUE(f.IsOpen());
  std::vector<uint8_t> all(static_cast<size_t>(B) + 10);
  EXPECT_EQ(f.Read(all.data(), static_cast<uint32_t>(all.size())), B);
  EXPECT_EQ(all[static_cast<size_t>(B) - 1], ByteAt(B - 1));
  EXPECT_EQ(f.Tell(), B);
  EXPECT_EQ(f.Read(all.data(), 4), 0);
}

TEST_P(PCFileModes, MovesAcrossBlocks) {
  CCorvelPCFile& f = OpenNew(600000);
  ASSERT_TRUE(f.IsOpen());
  struct Step {
    char op;  // S seek, K skip, B back, R rewind, Z rewind then skip
    int64_t n;
    int64_t tell;
  };
  // Each step is followed by a read of 4 bytes there, which moves the position on by 4.
  const Step steps[] = {
      {'S', 200000, 200000}, {'K', 300000 - 4, 500000}, {'B', 10 + 4, 499990},
      {'S', B - 2, B - 2},              // a read that straddles two blocks
      {'B', 8, B - 6},                  // back into the previous block
      {'K', 3 * B, 4 * B - 2},          // over whole blocks without reading them
      {'S', 5, 5},                      // back to the first block
      {'R', 0, 0},
      {'Z', B + 1, B + 1},              // from the start of a file with no block loaded
  };
  for (const Step& s : steps) {
    switch (s.op) {
      case 'S': f.Seek(s.n); break;
      case 'K': f.Skip(s.n); break;
      case 'B': f.Back(s.n); break;
      case 'R': f.Rewind(); break;
      case 'Z': f.Rewind(); f.Skip(s.n); break;
    }
    ASSERT_EQ(f.Tell(), s.tell) << s.op << " " << s.n;
    ASSERT_TRUE(ReadsFileAt(f, s.tell)) << s.op << " " << s.n;
  }
}

TEST_P(PCFileModes, RewindAfterReadsStartsOver) {
  CCorvelPCFile& f = OpenNew(200000);
  ASSERT_TRUE(f.IsOpen());
  std::vector<uint8_t> buf(150000);
  ASSERT_EQ(f.Read(buf.data(), 150000), 150000);
  f.Rewind();
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_TRUE(ReadsFileAt(f, 0));
}

INSTANTIATE_TEST_SUITE_P(Modes, PCFileModes, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PCFile, OpenCloseAndClosedFileAnswers) {
  TempDir dir;
  MakeFile(dir / "k.tqb", 5000);
  CCorvelPCFile f(dir / "k.tqb");
  EXPECT_EQ(f.GetSize(), 5000);
  EXPECT_FALSE(f.IsOpen());  // the size query leaves it closed
  uint64_t time = 0;
  f.GetFileTime(&time);
  EXPECT_EQ(time, OsFileLastWriteTime(dir / "k.tqb"));
  EXPECT_NE(time, 0u);
  EXPECT_FALSE(f.IsOpen());
  uint8_t b[4];
  EXPECT_EQ(f.Read(b, 4), -1);
  EXPECT_EQ(f.Write(b, 4), -1);
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_EQ(f.ReadFramesAt(b, 4, false, 2, 0), -1);
  f.Seek(10);  // nothing to move

  ASSERT_TRUE(f.Open(0));
  EXPECT_FALSE(f.Open(3));
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_EQ(f.GetSize(), 5000);
  EXPECT_EQ(f.Write(b, 4), -1);  // read-only mode
  f.Close();
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_FALSE(f.Open(7));
  EXPECT_TRUE(f.Open(3));
  f.Close();

  CCorvelPCFile missing(dir / "none.tqb");
  EXPECT_FALSE(missing.Exists());
  EXPECT_EQ(missing.GetSize(), 0);
  time = 1;
  missing.GetFileTime(&time);
  EXPECT_EQ(time, 0u);
  for (int32_t mode : {0, 2, 3}) EXPECT_FALSE(missing.Open(mode));
}

TEST(PCFile, WriteThenReadBackAndDelete) {
  TempDir dir;
  CCorvelPCFile f(dir / "w.bin");
  ASSERT_TRUE(f.Open(1));
  EXPECT_EQ(f.Write("abcdef", 6), 6);
  EXPECT_EQ(f.Tell(), 6);
  f.Seek(2);
  EXPECT_EQ(f.Write("XY", 2), 2);
  f.Close();
  ASSERT_TRUE(f.Open(2));
  char got[7] = {};
  EXPECT_EQ(f.Read(got, 6), 6);
  EXPECT_STREQ(got, "abXYef");
  f.Back(3);
  EXPECT_EQ(f.Tell(), 3);
  f.Skip(1);
  EXPECT_EQ(f.Read(got, 6), 2);
  EXPECT_TRUE(f.Delete());
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(f.Exists());
}

// Positioned frame reads, as the disk streamer makes them, in the read-ahead
// mode (through the buffer) and in the direct mode.
struct FramesCase {
  int32_t mode;
  bool refuseDirect;
};

class PCFileFrames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(PCFileFrames, CopiesWhatWasReadAndRefusesOversize) {
  const FramesCase c = GetParam();
  RefuseDirect refuse(c.refuseDirect);
  TempDir dir;
  const int64_t size = 3 * B + 1000;
  MakeFile(dir / "p.kbl", size);
  CCorvelPCFile f(dir / "p.kbl");
  ASSERT_TRUE(f.Open(c.mode));
  std::vector<uint8_t> dst(static_cast<size_t>(B) * 2);
  // Also into a page-aligned destination, which a direct read of whole
  // sectors fills without the bounce block.
  std::unique_ptr<uint8_t, decltype(&std::free)> aligned(
      static_cast<uint8_t*>(std::aligned_alloc(4096, static_cast<size_t>(B) * 2)), &std::free);
  ASSERT_TRUE(aligned);

  struct Read {
    int64_t position;
    uint32_t bytes;
    int32_t expect;
  };
  const Read reads[] = {
      {0, 4096, 4096},
      {B, static_cast<uint32_t>(B), static_cast<int32_t>(B)},  // a whole block
      {3 * B, 8192, 1000},                                       // short at the end: only what is there
      {4096 + 6, 100, 100},                                      // not on a sector
      {size, 4096, 0},                                           // at the end
      {size + 8192, 4096, 0},                                    // past the end
      {0, static_cast<uint32_t>(B) + 4096, -1},                  // more than a block
      {-5, 4096, -1},
  };
  for (uint8_t* d : {dst.data(), aligned.get()}) {
    for (const Read& r : reads) {
      std::fill(d, d + 2 * B, 0xEE);
      const int64_t tell = f.Tell();
      const int32_t got = f.ReadFramesAt(d, r.bytes, false, 2, r.position);
      ASSERT_EQ(got, r.expect) << "at " << r.position;
      for (int32_t i = 0; i < got; ++i) ASSERT_EQ(d[i], ByteAt(r.position + i));
      // Bytes beyond those read keep what the caller had there.
      EXPECT_EQ(d[std::max(got, 0)], 0xEE) << "at " << r.position;
      if (c.mode == 0) {
        EXPECT_EQ(f.Tell(), tell);  // the sequential state is untouched
      }
    }
  }

  // Position -1 reads on from the file position into the caller's memory,
  // also more than a block (a streamed sample's head).
  ASSERT_EQ(f.ReadFramesAt(dst.data(), 4096, false, 2, 8192), 4096);
  std::fill(dst.begin(), dst.end(), 0xEE);
  ASSERT_EQ(f.ReadFramesAt(dst.data(), static_cast<uint32_t>(B) + 8192, false, 2, -1), B + 8192);
  for (int64_t i = 0; i < B + 8192; i += 997) ASSERT_EQ(dst[static_cast<size_t>(i)], ByteAt(8192 + 4096 + i));

  // The swap flag reverses each element.
  ASSERT_EQ(f.ReadFramesAt(dst.data(), 8, true, 4, 0), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[static_cast<size_t>(i)], ByteAt((i / 4) * 4 + 3 - i % 4));
}

INSTANTIATE_TEST_SUITE_P(Modes, PCFileFrames,
                         ::testing::Values(FramesCase{0, false}, FramesCase{0, true}, FramesCase{3, false}),
                         [](const auto& info) {
                           return std::string(info.param.mode == 0 ? "ReadAhead" : "Direct") +
                                  (info.param.refuseDirect ? "Refused" : "");
                         });

TEST(PCFile, ReadAheadOnTmpfsFallsBackOrBypasses) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  for (bool refuse : {false, true}) {
    RefuseDirect r(refuse);
    const auto path = std::filesystem::path("/dev/shm") / ("pcfile-" + std::to_string(getpid()) + ".tqb");
    MakeFile(path, 100000);
    {
      CCorvelPCFile f(path);
      ASSERT_TRUE(f.Open(0));
      if (refuse) {
        EXPECT_FALSE(f.IsDirect());
      }
      for (int64_t i = 0; i < 25000; ++i) ASSERT_TRUE(ReadsFileAt(f, i * 4));
      uint8_t b[4];
      EXPECT_EQ(f.Read(b, 4), 0);
      std::vector<uint8_t> dst(8192, 0xEE);
      EXPECT_EQ(f.ReadFramesAt(dst.data(), 8192, false, 2, 98304), 100000 - 98304);
      EXPECT_EQ(dst[0], ByteAt(98304));
      EXPECT_EQ(dst[100000 - 98304], 0xEE);
    }
    std::filesystem::remove(path);
  }
}

TEST(PCFile, FilesMadeFromAFileShareItsBuffer) {
  TempDir dir;
  MakeFile(dir / "k.tqb", 10);
  auto bank = std::make_unique<CCorvelPCFile>(dir / "k.tqb");
  EXPECT_EQ(bank->GetSharedBuffer(), nullptr);
  ASSERT_TRUE(bank->Open(0));
  CCvPCReadBuffer* shared = bank->GetSharedBuffer();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetSize(), CCorvelPCPlatform::kIoBlockSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(shared->GetMemory()) % 4096, 0u);
  std::unique_ptr<CCorvelFile> sibling(bank->CreateSiblingFile());
  std::unique_ptr<CCorvelFile> pool(bank->CreatePoolFile(CorvelGuid{}, 1, false, false));
  EXPECT_EQ(shared->GetRefCount(), 3);
  EXPECT_EQ(sibling->GetPath(), dir / "k.tqb");
  EXPECT_FALSE(sibling->IsOpen());
  bank.reset();
  EXPECT_EQ(shared->GetRefCount(), 2);
  ASSERT_TRUE(sibling->Open(0));
  uint8_t b[10];
  EXPECT_EQ(sibling->Read(b, 10), 10);
  EXPECT_EQ(b[9], ByteAt(9));
}

TEST(PCFile, FilesSharingABufferEachReadTheirOwnBytes) {
  TempDir dir;
  MakeFile(dir / "k.tqb", 3 * B);
  CCorvelPCFile bank(dir / "k.tqb");
  ASSERT_TRUE(bank.Open(0));
  // Two pool files with other contents, made from the bank so they share its buffer.
  std::unique_ptr<CCorvelFile> made[2] = {std::unique_ptr<CCorvelFile>(bank.CreatePoolFile(CorvelGuid{}, 1, false, false)),
                                          std::unique_ptr<CCorvelFile>(bank.CreatePoolFile(CorvelGuid{}, 2, false, false))};
  std::filesystem::create_directories(made[0]->GetPath().parent_path());
  const int64_t shift[2] = {5, 11};  // pool file n holds the bank's bytes from shift[n] on
  for (int n = 0; n < 2; ++n) {
    std::vector<uint8_t> v(static_cast<size_t>(2 * B));
    for (int64_t i = 0; i < 2 * B; ++i) v[static_cast<size_t>(i)] = ByteAt(i + shift[n]);
    std::ofstream(made[n]->GetPath(), std::ios::binary).write(reinterpret_cast<const char*>(v.data()), 2 * B);
    ASSERT_TRUE(made[n]->Open(0));
  }
  auto reads = [&](int who, int64_t position) {
    uint8_t got[4] = {};
    CCorvelFile& f = who < 0 ? static_cast<CCorvelFile&>(bank) : *made[who];
    const int64_t base = who < 0 ? 0 : shift[who];
    if (f.Read(got, 4) != 4) return false;
    for (int i = 0; i < 4; ++i)
      if (got[i] != ByteAt(base + position + i)) return false;
    return true;
  };
  // file (-1 the bank), seek or -1 to read on, position the read starts at
  struct Step {
    int who;
    int64_t seek;
    int64_t at;
  } steps[] = {
      {-1, 100, 100}, {0, 200, 200}, {-1, -1, 104},          // read on after another file's load
      {1, B + 8, B + 8}, {0, 204, 204}, {-1, 100, 100},      // seek inside the own block after others loaded
      {1, -1, B + 12}, {0, B - 2, B - 2}, {-1, -1, 104},     // a read across a block end, then the bank again
      {0, 10, 10},
  };
  for (const Step& st : steps) {
    if (st.seek >= 0) (st.who < 0 ? static_cast<CCorvelFile&>(bank) : *made[st.who]).Seek(st.seek);
    EXPECT_TRUE(reads(st.who, st.at)) << st.who << " at " << st.at;
  }
  // A positioned frame read fills the buffer too; sequential reads go on right.
  std::vector<uint8_t> frames(4096);
  ASSERT_EQ(made[1]->ReadFramesAt(frames.data(), 4096, false, 2, 0), 4096);
  EXPECT_TRUE(reads(0, 14));
  EXPECT_TRUE(reads(-1, 108));
  EXPECT_EQ(made[1]->ReadFramesAt(frames.data(), 4096, false, 2, 8192), 4096);
  EXPECT_TRUE(reads(1, B + 16));
}

}  // namespace

// The disk streamer's positioned reads run on their own thread while the GUI
// thread reads another file that shares the read-ahead buffer.
TEST(PCFile, PositionedReadsOnAnotherThreadLeaveSharedBufferReadsIntact) {
  TempDir dir;
  MakeFile(dir / "k.tqb", 4 * B);
  CCorvelPCFile bank(dir / "k.tqb");
  ASSERT_TRUE(bank.Open(0));
  std::unique_ptr<CCorvelFile> pool(bank.CreatePoolFile(CorvelGuid{}, 1, false, false));
  std::filesystem::create_directories(pool->GetPath().parent_path());
  MakeFile(pool->GetPath(), 4 * B);
  ASSERT_TRUE(pool->Open(0));
  std::atomic<bool> stop{false};
  std::atomic<int> badFrames{0};
  std::thread streamer([&] {
    std::vector<uint8_t> frames(4096);
    for (int i = 0; !stop.load(); ++i) {
      const int64_t at = (i % 64) * 4096;
      if (pool->ReadFramesAt(frames.data(), 4096, false, 2, at) != 4096) {
        ++badFrames;
        continue;
      }
      for (int k = 0; k < 4096; ++k)
        if (frames[static_cast<size_t>(k)] != ByteAt(at + k)) {
          ++badFrames;
          break;
        }
    }
  });
  int badReads = 0;
  for (int round = 0; round < 20; ++round) {
    bank.Seek(0);
    for (int64_t p = 0; p + 4 <= 4 * B; p += 4)
      if (!ReadsFileAt(bank, p)) ++badReads;
  }
  stop = true;
  streamer.join();
  EXPECT_EQ(badReads, 0);
  EXPECT_EQ(badFrames.load(), 0);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes of mode 1 gather in blocks: whatever the order of seeks and writes
// (patches behind, gaps ahead, more blocks than are held at once, two runs
// with a gap between in a recycled block), the file holds what was aimed at
// each place, and long runs go out in big calls.
TEST(PCFileWrites, GatheredWritesLandWhereTheyWereAimed) {
  TempDir dir;
  const auto path = dir / "gathered.bin";
  std::vector<uint8_t> expected;
  int64_t writes = 0;
  {
    CCorvelPCFile file(path);
    file.SetGatherWrites(true);
    ASSERT_TRUE(file.Open(kCorvelOpenWrite));
    SeamScope seam;
    auto put = [&](int64_t at, size_t n, uint8_t salt) {
      file.Seek(at);
      std::vector<uint8_t> bytes(n);
      for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(salt + i * 7);
      ASSERT_EQ(file.Write(bytes.data(), static_cast<uint32_t>(n)), static_cast<int32_t>(n));
      if (expected.size() < at + n) expected.resize(at + n, 0);
      std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
      EXPECT_EQ(file.Tell(), at + static_cast<int64_t>(n));
    };
    // 1.5 MB in small pieces, with a header patched behind every piece.
    int64_t end = 16;
    for (int i = 0; i < 60000; ++i) {
      put(end, 25, static_cast<uint8_t>(i));
      put(4 + (i % 3) * 4, 4, static_cast<uint8_t>(i * 3));
      end += 25;
    }
    put(end + 300000, 10, 9);  // a gap that stays zeros
    // Two runs in a block new to the file, held in a recycled one: the gap
    // between them is zeros, not what the block held before.
    const int64_t fresh = ((end + 600000) / 131072 + 1) * 131072;
    put(fresh + 100, 10, 3);
    put(fresh + 5000, 10, 4);
    put(131070, 5, 77);        // across a block boundary, long written out
    EXPECT_TRUE(file.Flush());
    writes = Seam::writes;
  }
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_LE(writes, static_cast<int64_t>(expected.size() / 65536 + 8));
}

TEST(PCFileWrites, FlushReportsWhatTheDiskRefused) {
  struct Case {
    const char* name;
    OsFileOp op;
  } cases[] = {{"a write", OsFileOp::kWrite}, {"the fsync", OsFileOp::kSync}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CCorvelPCFile file(dir / "f.bin");
    file.SetGatherWrites(true);
    ASSERT_TRUE(file.Open(kCorvelOpenWrite));
    ASSERT_EQ(file.Write("abcd", 4), 4);
    SeamScope seam;
    Seam::FailNthOf(c.op, 1);
    EXPECT_FALSE(file.Flush());
    EXPECT_FALSE(file.Flush());  // a refused write stays refused
  }
}

// Files not told to gather (exports that check each write's status) still
// write at once: a refused write fails the call itself.
TEST(PCFileWrites, AFileThatDoesNotGatherFailsTheWriteItself) {
  TempDir dir;
  CCorvelPCFile file(dir / "f.bin");
  ASSERT_TRUE(file.Open(kCorvelOpenWrite));
  SeamScope seam;
  Seam::FailNthOf(OsFileOp::kWrite, 1);
  EXPECT_EQ(file.Write("abcd", 4), -1);
}

// A temporary pool file takes its final name only once its data is on the
// disk: a failed fsync, a reopen for the fsync that fails, or a folder sync
// that fails is a failed commit.
TEST(PCFileWrites, PoolFileCommitFailsWhereTheDiskRefused) {
  struct Case {
    const char* name;
    bool closeFirst;
    std::function<void()> fault;
    bool renamed;
  } cases[] = {
      {"fsync of the open file", false, [] { Seam::FailNthOf(OsFileOp::kSync, 1); }, false},
      {"reopen before the fsync", true, [] { Seam::FailNthOf(OsFileOp::kOpen, 1); }, false},
      {"fsync of the reopened file", true, [] { Seam::FailNthOf(OsFileOp::kSync, 1); }, false},
      {"sync of the folder", false, [] { Seam::FailOn(OsFileOp::kSync, "/SamplePool"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CCorvelPCFile bank(dir / "Piano.tqb");
    bank.SetGatherWrites(true);
    std::unique_ptr<CCorvelFile> pool(bank.CreatePoolFile(CorvelGuid{}, 4, true, true));
    ASSERT_TRUE(pool->Open(kCorvelOpenWrite));
    ASSERT_EQ(pool->Write("data", 4), 4);
    if (c.closeFirst) pool->Close();
    SeamScope seam;
    c.fault();
    EXPECT_FALSE(pool->CommitPoolFile());
    EXPECT_EQ(bank.PoolFileExists(CorvelGuid{}, 4), c.renamed);
  }
}
