/*
 * Checks file access against real files: direct and ordinary reads, failed opens, and the helpers
 * that list, replace, time and delete files. The read test runs in the build's folder and in
 * tmpfs, each with direct access allowed and refused, and expects the same bytes every time. It
 * writes a known pattern with the standard library and reads it back through OsFile, so a fault in
 * OsFile's own writing cannot hide one in its reading. The refusal switch must be set before the
 * file is opened.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/TestDirs.h"
#include "os/OsFile.h"
#include "os/OsMemory.h"

namespace {
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // The first term alone repeats every 256 bytes. Adding i >> 9 makes neighbouring 512-byte blocks
  // differ, so a read from the wrong sector shows: byte 0 is 0 and byte 512 is 1.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  return v;
}

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                           static_cast<std::streamsize>(data.size()));
}

// Puts the switch back when the test ends, even when an ASSERT returns early, so a refused case
// cannot affect the next one.
class RefuseDirect {
 public:
  explicit RefuseDirect(bool on) { OsFileRefuseDirectIoForTests(on); }
  ~RefuseDirect() { OsFileRefuseDirectIoForTests(false); }
};

struct DirectCase {
  const char* where;  // "build": the build's test folder; "shm": tmpfs
  bool refuse;
};

class OsFileDirect : public ::testing::TestWithParam<DirectCase> {};

// Aligned, unaligned and tail reads give the file's bytes whichever way the
// file system takes direct reads.
TEST_P(OsFileDirect, ReadsAreExactAlignedOrNot) {
  const DirectCase c = GetParam();
  TempDir build;
  std::filesystem::path folder = build.path();
  if (std::string(c.where) == "shm") {
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    folder = "/dev/shm";
  }
  // The process id keeps test runs apart in /dev/shm, which all processes share.
  const auto path = folder / ("osfile-" + std::to_string(getpid()) + ".bin");
  const size_t size = 3 * 65536 + 1000;  // a tail shorter than any alignment
  const auto data = Pattern(size);
  WriteFile(path, data);
  RefuseDirect refuse(c.refuse);

  OsFile f;
  ASSERT_TRUE(f.Open(path, OsFileAccess::kRead, true));
  // Nothing is expected of tmpfs when direct access is allowed, since whether it takes such reads
  // depends on the kernel.
  if (c.refuse) {
    EXPECT_FALSE(f.IsDirect());
  } else if (std::string(c.where) == "build") {
    EXPECT_TRUE(f.IsDirect());
  }
  const uint32_t a = f.DirectAlignment();
  ASSERT_GT(a, 0u);
  // Page memory meets the alignment direct reads need, and the second half leaves room for the
  // shifted buffer and the guard byte after a full 65536-byte request.
  auto* block = static_cast<uint8_t*>(OsAllocPages(65536 * 2));
  ASSERT_NE(block, nullptr);

  struct Read { int64_t offset; size_t bytes; size_t bufferShift; int64_t expect; };
  const Read reads[] = {
      {0, 65536, 0, 65536},
      {static_cast<int64_t>(a) * 3, 65536, 0, 65536},
      {3 * 65536, 65536, 0, 1000},         // the tail, aligned request
      {7, 1000, 0, 1000},                  // unaligned offset
      {static_cast<int64_t>(a), 1000, 1, 1000},  // unaligned buffer and length
      {static_cast<int64_t>(size), 4096, 0, 0},  // at the end
  };
  for (const auto& r : reads) {
    std::memset(block, 0xEE, 65536 * 2);
    const int64_t got = f.ReadAt(block + r.bufferShift, r.bytes, r.offset);
    ASSERT_EQ(got, r.expect) << "offset " << r.offset;
    EXPECT_EQ(std::memcmp(block + r.bufferShift, data.data() + r.offset, static_cast<size_t>(got)), 0);
    // Direct reads may fill whole units past the end of the file, but never
    // beyond the request.
    EXPECT_EQ(block[r.bufferShift + r.bytes], 0xEE);
  }
  // Sequential reads at the file position, through a misaligned step.
  ASSERT_EQ(f.SeekTo(0), 0);
  ASSERT_EQ(f.Read(block, 65536), 65536);
  // The position must advance by the bytes delivered, not by whole alignment units: 65536 + 10
  // gives 65546.
  ASSERT_EQ(f.Read(block + 1, 10), 10);
  EXPECT_EQ(std::memcmp(block + 1, data.data() + 65536, 10), 0);
  EXPECT_EQ(f.Tell(), 65546);
  OsFreePages(block);
  f.Close();
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Folders, OsFileDirect,
                         ::testing::Values(DirectCase{"build", false}, DirectCase{"build", true},
                                           DirectCase{"shm", false}, DirectCase{"shm", true}),
                         [](const auto& info) {
                           // Builds names such as buildRefused; gtest needs them unique and made
                           // of letters, digits or underscores.
                           return std::string(info.param.where) + (info.param.refuse ? "Refused" : "Direct");
                         });

TEST(OsFile, OpenFailsOnMissingFileAndFolder) {
  TempDir dir;
  OsFile f;
  for (bool direct : {false, true}) {
    EXPECT_FALSE(f.Open(dir / "missing", OsFileAccess::kRead, direct));
    // POSIX lets a folder be opened for reading, so Open has to turn it down itself.
    EXPECT_FALSE(f.Open(dir.path(), OsFileAccess::kRead, direct));
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_EQ(f.Read(nullptr, 4), -1);
  EXPECT_EQ(f.Tell(), -1);
}

TEST(OsFile, WriteReplaceListAndTimes) {
  TempDir dir;
  {
    OsFile f;
    ASSERT_TRUE(f.Open(dir / "a.kbt", OsFileAccess::kWrite));
    EXPECT_EQ(f.Write("new!", 4), 4);
    // Overwrites the first byte in place, so the length stays 4.
    EXPECT_EQ(f.WriteAt("N", 1, 0), 1);
    EXPECT_TRUE(f.Sync());
  }
  // The old content is 3 bytes long, so a size of 4 after the replacement shows that the new file
  // took its place.
  WriteFile(dir / "a.kbl", {'o', 'l', 'd'});
  WriteFile(dir / "b.kbl", {});
  std::filesystem::create_directory(dir / "c.kbl");  // a folder is not listed
  // The comparison also fixes the order: the list comes back sorted by name.
  EXPECT_EQ(OsListFolder(dir.path(), ".kbl"), (std::vector<std::filesystem::path>{dir / "a.kbl", dir / "b.kbl"}));
  EXPECT_EQ(OsListFolder(dir.path()).size(), 3u);

  ASSERT_TRUE(OsReplaceFile(dir / "a.kbt", dir / "a.kbl"));
  EXPECT_FALSE(OsFileExists(dir / "a.kbt"));
  EXPECT_EQ(OsFileSize(dir / "a.kbl"), 4);
  // The source is gone after the first move, and a failed replacement must leave the target as it
  // was.
  EXPECT_FALSE(OsReplaceFile(dir / "a.kbt", dir / "a.kbl"));
  EXPECT_EQ(OsFileSize(dir / "a.kbl"), 4);

  // 1601 to 1970 is 11,644,473,600 seconds.
  const struct timespec times[2] = {{0, 0}, {1, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "b.kbl").c_str(), times, 0), 0);
  // Counts 100 ns units from 1601. times[1] is the modification time, 1 s and 500 ns:
  // 11,644,473,601 × 10,000,000 + 5.
  EXPECT_EQ(OsFileLastWriteTime(dir / "b.kbl"), 116444736010000005ull);
  EXPECT_EQ(OsFileLastWriteTime(dir / "none"), 0u);
  // -1 keeps a missing file apart from an empty one, whose size is 0.
  EXPECT_EQ(OsFileSize(dir / "none"), -1);
  EXPECT_TRUE(OsDeleteFile(dir / "b.kbl"));
  EXPECT_FALSE(OsDeleteFile(dir / "b.kbl"));
}

}  // namespace
