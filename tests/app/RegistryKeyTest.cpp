/*
 * Checks the registry key wrapper on defaults, stored forms, creation, enumeration and deletion.
 * Every test first makes a TestRegistry, which starts without the keys of earlier tests and, being
 * declared first, outlives the key objects. The wrapper reports through LastResult, where 0 is
 * success, while its reads hand back the caller's default on failure. Store goes below the wrapper
 * to plant raw values of a chosen type and length.
 */
#include <gtest/gtest.h>

#include "app/CRegistryKey.h"
#include "support/TestRegistry.h"

namespace {
const std::u16string kKey = u"Software\\Quenfor Professional\\Tarrow\\Settings";

// A failed ASSERT leaves only this helper: the test is marked as failed, but the caller goes on.
void Store(const std::u16string& name, uint32_t type, const std::vector<uint8_t>& bytes) {
  OsRegistryKey k;
  // The last argument lets the open create the key, which a fresh test registry does not have.
  ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, kKey, true), kOsRegOk);
  ASSERT_EQ(k.SetValue(name, type, bytes.data(), bytes.size()), kOsRegOk);
}
std::vector<uint8_t> Utf16(const std::u16string& s, bool terminator = true) {
  std::vector<uint8_t> b;
  // Low byte first, as the registry stores text: u'T' (0x0054) becomes 54 00.
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminator) b.insert(b.end(), {0, 0});
  return b;
}
}  // namespace

// What each stored form of a value reads as, against the reader's default.
TEST(RegistryKey, ReadsFallBackToTheDefault) {
  TestRegistry reg;
  // The stored type does not matter, only the bytes do. A number takes up to four bytes over the
  // low end of the default: 80 BB 00 over 44100 (0x0000AC44) gives 0x0000BB80, which is 48000.
  // Longer values leave the default. Text ends at the first zero character; 511 characters are
  // read whole, while 600 give the default and are not cut.
  struct Case {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> bytes;
    std::u16string text;  // ReadString with default "default"
    uint32_t dword;       // ReadDWORD with default 44100
  } cases[] = {
      {"a text", kOsRegString, Utf16(u"Tarrow"), u"Tarrow", 44100},
      {"an empty text (two bytes, read into the low half)", kOsRegString, Utf16(u""), u"default", 0},
      {"three bytes (read into the low bytes)", kOsRegDword, {0x80, 0xBB, 0}, u"\xBB80", 48000},
      {"no bytes", kOsRegDword, {}, u"default", 44100},
      {"a text of 600 characters", kOsRegString, Utf16(std::u16string(600, u'x')), u"default", 44100},
      {"a text of 511 characters", kOsRegString, Utf16(std::u16string(511, u'y')), std::u16string(511, u'y'), 44100},
      {"a text with a zero inside", kOsRegString, Utf16(std::u16string(u"ab\0cd", 5)), u"ab", 44100},
      {"four bytes", kOsRegDword, {0x80, 0xBB, 0, 0}, u"\xBB80", 48000},
      {"four bytes of another type", kOsRegBinary, {0x22, 0x56, 0, 0}, u"\x5622", 22050},
      {"eight bytes", kOsRegBinary, {1, 0, 0, 0, 0, 0, 0, 0}, u"\x0001", 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row uses the same name, so each one replaces the value of the row before.
    Store(u"Value", c.type, c.bytes);
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.Open(kKey);
    ASSERT_EQ(key.LastResult(), 0);
    EXPECT_EQ(key.ReadString(u"Value", u"default"), c.text);
    EXPECT_EQ(key.ReadDWORD(u"value", 44100), c.dword);  // names compare without case
  }
}

TEST(RegistryKey, AMissingKeyGivesDefaultsAndKeepsItsError) {
  TestRegistry reg;
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(kKey);
  EXPECT_NE(key.LastResult(), 0);
  EXPECT_EQ(key.ReadDWORD(u"Sample Rate", 44100), 44100u);
  // A read that falls back to its default does not clear the error of the failed open.
  EXPECT_NE(key.LastResult(), 0);
  EXPECT_EQ(key.ReadString(u"Audio Type", u"ASIO"), u"ASIO");
  key.WriteDWORD(u"Sample Rate", 1);  // no key open: the write fails quietly
  EXPECT_NE(key.LastResult(), 0);
}

TEST(RegistryKey, OnlyOpenForWriteCreatesMissingParents) {
  TestRegistry reg;
  const std::u16string path = u"Software\\A\\B\\C";
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    // Opening for read and write fails on a missing path and leaves no key open.
    key.OpenReadWrite(path);
    EXPECT_NE(key.LastResult(), 0);
    EXPECT_FALSE(key.IsOpen());
  }
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(path);
    ASSERT_EQ(key.LastResult(), 0);
    EXPECT_EQ(key.SubKeyPath(), path);
    key.WriteDWORD(u"n", 7);
    key.WriteString(u"s", u"text");
  }
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  // Key paths compare without case too. This is a new object, so the values come from the registry
  // and not from the writer's state.
  key.OpenReadWrite(u"software\\a\\b\\c");
  ASSERT_EQ(key.LastResult(), 0);
  EXPECT_EQ(key.ReadDWORD(u"N", 0), 7u);
  // A string is stored with its terminator.
  size_t size = 64;
  uint8_t bytes[64];
  ASSERT_TRUE(key.ReadBinary(u"s", bytes, &size));
  // Four characters and the terminator at two bytes each make 10. The size goes in as the buffer's
  // capacity and comes back as the length stored.
  EXPECT_EQ(size, 10u);
  size = 4;
  // A buffer of 4 bytes is too small for the 10 stored, and the read fails instead of returning a
  // part.
  EXPECT_FALSE(key.ReadBinary(u"s", bytes, &size));
}

TEST(RegistryKey, EnumerationsEndWith259) {
  TestRegistry reg;
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(u"Software\\E\\One");
  key.OpenForWrite(u"Software\\E\\Two");
  // Opened last so that the two values land in E itself; each open replaces the key held before.
  key.OpenForWrite(u"Software\\E");
  key.WriteDWORD(u"first", 1);
  key.WriteString(u"second", u"2");
  key.Open(u"Software\\E");
  std::u16string name, cls;
  uint32_t type = 0;
  std::vector<std::u16string> keys, values;
  for (uint32_t i = 0; key.EnumKey(i, &name, &cls) == 0; ++i) keys.push_back(name);
  // The loop stops at any nonzero result, so this confirms that it reached the end and did not hit
  // another error.
  EXPECT_EQ(key.LastResult(), CRegistryKey::kNoMoreItems);
  EXPECT_NE(key.LastWriteTime(), 0u);
  for (uint32_t i = 0; key.EnumValue(i, &name, &type) == 0; ++i) values.push_back(name);
  EXPECT_EQ(key.LastResult(), CRegistryKey::kNoMoreItems);
  // For these names the order of creation and the alphabetical order are the same, so the check
  // does not tell them apart.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"One", u"Two"}));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"first", u"second"}));
}

TEST(RegistryKey, DeleteKeyRemovesATreeBelowTheOpenKeyOrItsParent) {
  TestRegistry reg;
  CRegistryKey key(CorvelRegistryRoot::kClassesRoot);
  key.OpenForWrite(u"Tarrow.Bank\\Shell\\Open\\Command");
  // A null name addresses the key's unnamed default value.
  key.WriteString(nullptr, u"\"Tarrow\" \"%1\" /ns");
  key.Open(u"Tarrow.Bank");
  // Shell still holds Open and Command, so this succeeds only if the whole tree is removed.
  EXPECT_TRUE(key.DeleteKey(u"Shell"));
  key.Open(u"Tarrow.Bank\\Shell");
  EXPECT_NE(key.LastResult(), 0);
  // The parent is made, the missing last part is not found.
  EXPECT_FALSE(key.DeleteKey(u"Missing\\Parent\\Leaf"));
  // Looks from the other root: what is written under the classes root appears in the user's
  // Software\Classes. The path began at the root, not at Tarrow.Bank, as the open before it had
  // failed.
  CRegistryKey check(CorvelRegistryRoot::kCurrentUser);
  check.Open(u"Software\\Classes\\Missing\\Parent");
  EXPECT_EQ(check.LastResult(), 0);
}

TEST(RegistryKey, AFailedConnectionHoldsNothing) {
  TestRegistry reg;
  CRegistryKey key(CorvelRegistryRoot::kUsers);
  EXPECT_FALSE(key.Connected());
  EXPECT_TRUE(key.RootName().empty());
  // On a connected root this would create the key; here it only sets an error, and the read after
  // it still gives its default.
  key.OpenForWrite(u"Software");
  EXPECT_NE(key.LastResult(), 0);
  EXPECT_EQ(key.ReadDWORD(u"x", 5), 5u);
  CRegistryKey user(CorvelRegistryRoot::kCurrentUser);
  EXPECT_EQ(user.RootName(), u"HKEY_CURRENT_USER");
  EXPECT_FALSE(user.ComputerName().empty());
}
