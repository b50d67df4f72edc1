/*
 * Tests how a bank file names, numbers, creates, commits, measures and deletes its sample pool
 * files, and how registered ROM sets replace those paths. Pool files lie in a SamplePool folder
 * beside the bank, named after the bank with SL and a number; a file is written as .kbt and
 * becomes .kbl through CommitPoolFile. For the GUID of a registered set the path comes from the
 * registry instead, whatever the number. Tests that need real files build them in temporary
 * folders, and the last test covers the text form of GUIDs on its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelGuidText.h"
#include "platform/CorvelPCFile.h"
#include "support/TestRegistry.h"

namespace {
// The stream is a temporary, so it is flushed and closed before the function returns and the file
// can be read at once. An existing file is replaced.
void WriteText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CorvelGuid Guid(const char16_t* text) {
  CorvelGuid g;
  // ASSERT macros cannot be used in a function that returns a value, so malformed text is reported
  // here and the test goes on.
  EXPECT_TRUE(CorvelGuidFromString(text, &g));
  return g;
}

// A bank file in a fresh folder, with its pool folder.
struct Bank {
  // Must stay the first member: pool and file are initialised from it, in order of declaration.
  TempDir dir;
  std::filesystem::path pool = dir / "SamplePool";
  CCorvelPCFile file{dir / "Piano.tqb"};
  Bank() {
    WriteText(dir / "Piano.tqb", "bank");
    std::filesystem::create_directory(pool);
  }
  void AddPoolFiles(std::initializer_list<const char*> names, const std::string& content = "12345") {
    for (const char* n : names) WriteText(pool / n, content);
  }
};

TEST(PoolFile, Names) {
  // Numbers are padded to at least three digits and never cut: 7 gives 007, 1234 stays 1234. The
  // temporary flag changes nothing but the extension.
  struct Case {
    int32_t number;
    bool temporary;
    const char* name;
  } cases[] = {{7, false, "PianoSL007.kbl"}, {1234, false, "PianoSL1234.kbl"}, {7, true, "PianoSL007.kbt"},
               {1, false, "PianoSL001.kbl"}};
  CCorvelPCFile bank("/x/Banks/Piano.tqb");
  for (const Case& c : cases)
    EXPECT_EQ(bank.GetPoolFilePath(CorvelGuid{}, c.number, c.temporary), std::filesystem::path("/x/Banks/SamplePool") / c.name);
}

TEST(PoolFile, CreatePoolFileMakesTheFolderOnlyWhenAsked) {
  TempDir dir;
  CCorvelPCFile bank(dir / "Piano.tqb");
  // This call and the next differ in the third argument alone, so that argument decides whether
  // the folder is made.
  std::unique_ptr<CCorvelFile> first(bank.CreatePoolFile(CorvelGuid{}, 2, false, true));
  EXPECT_FALSE(std::filesystem::exists(dir / "SamplePool"));
  std::unique_ptr<CCorvelFile> second(bank.CreatePoolFile(CorvelGuid{}, 2, true, true));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "SamplePool"));
  EXPECT_EQ(second->GetPath(), dir / "SamplePool" / "PianoSL002.kbt");
  // Creating the object does not open it; the .kbt file appears once Open(1) is called.
  EXPECT_FALSE(second->IsOpen());
  EXPECT_FALSE(bank.PoolFileExists(CorvelGuid{}, 2));
  ASSERT_TRUE(second->Open(1));
  EXPECT_EQ(second->Write("x", 1), 1);
  EXPECT_FALSE(bank.PoolFileExists(CorvelGuid{}, 2));  // only the finished name counts
  EXPECT_TRUE(second->CommitPoolFile());
  EXPECT_TRUE(bank.PoolFileExists(CorvelGuid{}, 2));
}

TEST(PoolFile, NextFreeNumber) {
  // The answer is the lowest free number from 1 up, so gaps are filled: with 001 and 003 present
  // it is 2.
  struct Case {
    std::vector<const char*> present;
    int32_t expect;
  } cases[] = {
      {{}, 1},
      {{"PianoSL001.kbl", "PianoSL003.kbl"}, 2},
      {{"PianoSL001.kbl", "PianoSL002.kbl", "PianoSL003.kbl"}, 4},
      {{"PianoSL002.kbl"}, 1},
      // A pool file still being written (by this save or another) holds its
      // number: the save that writes it gives it the final name later.
      {{"PianoSL001.kbt"}, 2},
      // Other banks' files in the shared pool folder, and one not numbered.
      {{"PianoSL001.kbl", "OtherSL002.kbl", "OtherSL003.kbl", "PianoSLx.kbl"}, 2},
  };
  for (const Case& c : cases) {
    // A fresh bank for each row, so that files of one row cannot take numbers in the next.
    Bank bank;
    // Added one at a time because AddPoolFiles takes an initializer_list, which cannot be made
    // from a vector.
    for (const char* n : c.present) bank.AddPoolFiles({n});
    EXPECT_EQ(bank.file.GetNextFreePoolNumber(), c.expect) << c.present.size();
  }
  Bank none;
  std::filesystem::remove(none.pool);
  // A missing pool folder counts as an empty one.
  EXPECT_EQ(none.file.GetNextFreePoolNumber(), 1);
}

TEST(PoolFile, SizeAndDeleteCoverOnlyThisBanksPool) {
  Bank bank;
  bank.AddPoolFiles({"PianoSL001.kbl", "PianoSL002.kbl"}, "12345");
  bank.AddPoolFiles({"OtherSL001.kbl"}, "1234567890");
  bank.AddPoolFiles({"PianoSL003.kbt"}, "123");
  // Two finished files of 5 bytes each. The 3 bytes in the .kbt file and the other bank's 10 are
  // left out.
  EXPECT_EQ(bank.file.GetPoolSize(), 10u);
  EXPECT_TRUE(bank.file.DeletePool());
  EXPECT_FALSE(std::filesystem::exists(bank.pool / "PianoSL001.kbl"));
  EXPECT_FALSE(std::filesystem::exists(bank.pool / "PianoSL002.kbl"));
  EXPECT_TRUE(std::filesystem::exists(bank.pool / "OtherSL001.kbl"));
  // Zero although OtherSL001.kbl still holds 10 bytes, which shows that the earlier 10 came from
  // the two Piano files.
  EXPECT_EQ(bank.file.GetPoolSize(), 0u);

  Bank alone;
  alone.AddPoolFiles({"PianoSL001.kbl"});
  EXPECT_TRUE(alone.file.DeletePool());
  // With its last file gone the folder goes too. In the first bank it had to stay for the other
  // bank's file.
  EXPECT_FALSE(std::filesystem::exists(alone.pool));
  EXPECT_TRUE(alone.file.DeletePool());  // nothing left: still true
}

TEST(PoolFile, IsPoolFileOf) {
  CCorvelPCFile bank("/c/Banks/Piano.tqb");
  // The folder must be the SamplePool right beside the bank: the second row fails because its
  // SamplePool lies under Other.
  struct Case {
    const char* path;
    bool expect;
  } cases[] = {
      {"/c/Banks/SamplePool/PianoSL001.kbl", true},
      {"/c/Banks/Other/SamplePool/x.kbl", false},
      {"/c/Banks/samplepool/PianoSL001.kbl", false},  // exact text
      {"/c/Banks/PianoSL001.kbl", false},
  };
  for (const Case& c : cases) {
    CCorvelPCFile pool(c.path);
    EXPECT_EQ(pool.IsPoolFileOf(&bank), c.expect) << c.path;
  }
  EXPECT_FALSE(bank.IsPoolFileOf(nullptr));
}

TEST(PoolFile, CommitReplacesTheOldFile) {
  Bank bank;
  bank.AddPoolFiles({"PianoSL002.kbl"}, "old");
  std::unique_ptr<CCorvelFile> pool(bank.file.CreatePoolFile(CorvelGuid{}, 2, true, true));
  ASSERT_TRUE(pool->Open(1));
  ASSERT_EQ(pool->Write("new data", 8), 8);
  // Committed while still open, with the position at byte 8. The object then takes the final name,
  // and the read below must start again at byte 0.
  ASSERT_TRUE(pool->CommitPoolFile());
  EXPECT_EQ(pool->GetPath(), bank.pool / "PianoSL002.kbl");
  EXPECT_FALSE(std::filesystem::exists(bank.pool / "PianoSL002.kbt"));
  EXPECT_EQ(ReadText(bank.pool / "PianoSL002.kbl"), "new data");
  // Open again for reading and writing, at the start.
  EXPECT_TRUE(pool->IsOpen());
  char got[8];
  EXPECT_EQ(pool->Read(got, 8), 8);
  // Writing after the read proves that the file was not reopened for reading alone. The content
  // was compared above, so the extra byte does no harm there.
  EXPECT_EQ(pool->Write("!", 1), 1);
}

TEST(PoolFile, FailedCommitKeepsTheOldFile) {
  Bank bank;
  bank.AddPoolFiles({"PianoSL004.kbl"}, "old");
  // The written file has gone missing: nothing may replace the old one.
  std::unique_ptr<CCorvelFile> lost(bank.file.CreatePoolFile(CorvelGuid{}, 4, true, true));
  // This object was never opened, so no .kbt file exists to take the final name. The object must
  // also keep its temporary path after the failure.
  EXPECT_FALSE(lost->CommitPoolFile());
  EXPECT_EQ(ReadText(bank.pool / "PianoSL004.kbl"), "old");
  EXPECT_EQ(lost->GetPath(), bank.pool / "PianoSL004.kbt");

  // The final name is taken by a folder that cannot be replaced.
  std::filesystem::create_directories(bank.pool / "PianoSL005.kbl" / "inside");
  std::unique_ptr<CCorvelFile> blocked(bank.file.CreatePoolFile(CorvelGuid{}, 5, true, true));
  ASSERT_TRUE(blocked->Open(1));
  ASSERT_EQ(blocked->Write("abc", 3), 3);
  EXPECT_FALSE(blocked->CommitPoolFile());
  // The written data survives under the temporary name, and the file is open again after the
  // failed commit.
  EXPECT_EQ(ReadText(bank.pool / "PianoSL005.kbt"), "abc");
  EXPECT_TRUE(blocked->IsOpen());
  EXPECT_TRUE(std::filesystem::is_directory(bank.pool / "PianoSL005.kbl" / "inside"));
}

class RomSets : public ::testing::Test {
 protected:
  // A null argument leaves the value out altogether, which is a different case from storing an
  // empty string. The ASSERT leaves just this helper when it fails, not the calling test.
  void Register(const char16_t* guid, const char16_t* filePath, const char16_t* dllPath) {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kLocalMachine, std::u16string(kCorvelRomSetsKey) + guid, true), kOsRegOk);
    if (filePath) key.SetString(u"FilePath", filePath);
    if (dllPath) key.SetString(u"DllPath", dllPath);
  }
  TestRegistry reg;
};

TEST_F(RomSets, InstalledOnlyWithBothPaths) {
  const std::u16string romFile = (reg.dir() / "Roms" / "Strings.kbl").u16string();
  // A key whose name is no GUID must not disturb the lookup of the others.
  Register(u"not a guid", u"/nowhere", u"/nowhere");
  Register(u"{00000001-0002-0003-0405-060708090A0B}", romFile.c_str(), u"/opt/rom.so");
  // Registered with lower-case digits but looked up below in upper case, so the match must not
  // depend on letter case.
  Register(u"{10000001-0002-0003-0405-060708090a0b}", u"/roms/NoDll.kbl", nullptr);
  Register(u"{20000001-0002-0003-0405-060708090A0B}", u"/roms/EmptyDll.kbl", u"");
  Register(u"{30000001-0002-0003-0405-060708090A0B}", nullptr, u"/opt/rom.so");

  CCorvelPCFile bank(reg.dir() / "Piano.tqb");
  struct Case {
    const char16_t* guid;
    bool installed;
    std::filesystem::path path;
  } cases[] = {
      {u"{00000001-0002-0003-0405-060708090A0B}", true, std::filesystem::path(romFile)},
      {u"{10000001-0002-0003-0405-060708090A0B}", false, "/roms/NoDll.kbl"},
      {u"{20000001-0002-0003-0405-060708090A0B}", false, "/roms/EmptyDll.kbl"},
      {u"{30000001-0002-0003-0405-060708090A0B}", false, ""},
      {u"{40000001-0002-0003-0405-060708090A0B}", false, ""},
  };
  for (const Case& c : cases) {
    const CorvelGuid id = Guid(c.guid);
    // Installed needs both values present and not empty, while the path needs FilePath alone. The
    // NoDll set therefore has a path without being installed.
    EXPECT_EQ(bank.IsRomSetInstalled(id), c.installed);
    // Every pool number of a set names the set's one file.
    EXPECT_EQ(bank.GetPoolFilePath(id, 1, false), c.path);
    EXPECT_EQ(bank.GetPoolFilePath(id, 99, true), c.path);
  }

  const CorvelGuid strings = Guid(u"{00000001-0002-0003-0405-060708090A0B}");
  // Installed is a matter of the registry, existing a matter of the disk: this set is registered,
  // but its file has not been written yet.
  EXPECT_FALSE(bank.PoolFileExists(strings, 1));
  // Asking for the folder creates the parent of the registered file, Roms, without which the
  // WriteText below could not create it.
  std::unique_ptr<CCorvelFile> rom(bank.CreatePoolFile(strings, 3, true, false));
  EXPECT_TRUE(std::filesystem::is_directory(reg.dir() / "Roms"));
  WriteText(rom->GetPath(), "samples");
  EXPECT_TRUE(bank.PoolFileExists(strings, 1));
  // An unknown set still yields an object rather than null; its path is empty and Open fails.
  std::unique_ptr<CCorvelFile> missing(bank.CreatePoolFile(Guid(u"{40000001-0002-0003-0405-060708090A0B}"), 1, true, false));
  EXPECT_TRUE(missing->GetPath().empty());
  EXPECT_FALSE(missing->Open(0));
}

TEST_F(RomSets, NoMachineStoreMeansNoSets) {
  CCorvelPCFile bank(reg.dir() / "Piano.tqb");
  EXPECT_FALSE(bank.IsRomSetInstalled(Guid(u"{00000001-0002-0003-0405-060708090A0B}")));
  // A lookup must not create the machine store as a side effect.
  EXPECT_FALSE(std::filesystem::exists(reg.machine()));
}

TEST(GuidText, RegistryForm) {
  CorvelGuid g;
  ASSERT_TRUE(CorvelGuidFromString(u"{00112233-4455-6677-8899-AABBCCDDEEFF}", &g));
  // The first three groups are stored with their lowest byte first, so 00112233 becomes 33 22 11
  // 00. The last two keep the order in which they are written.
  const uint8_t bytes[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(std::memcmp(g.bytes, bytes, 16), 0);
  EXPECT_EQ(CorvelGuidToString(g), u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // In order: empty text, no braces, one digit too few, a wrong separator, a character that is no
  // hex digit, and text after the closing brace.
  for (const char16_t* bad : {u"", u"00112233-4455-6677-8899-AABBCCDDEEFF", u"{00112233-4455-6677-8899-AABBCCDDEEF}",
                              u"{00112233-4455-6677-8899_AABBCCDDEEFF}", u"{0011223G-4455-6677-8899-AABBCCDDEEFF}",
                              u"{00112233-4455-6677-8899-AABBCCDDEEFF}x"})
    EXPECT_FALSE(CorvelGuidFromString(bad, &g));
}

}  // namespace
