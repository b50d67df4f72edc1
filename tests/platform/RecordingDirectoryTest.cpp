/*
 * Checks that recordings go to the folder set in the user's registry or, with no setting or an
 * empty one, to the folder in TMPDIR, and checks the registry paths built from the application
 * name. TMPDIR and that name belong to the whole process, so the tests put them back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelRecordingDirectory.h"
#include "support/TestRegistry.h"

namespace {
class TmpDirEnv {
 public:
  explicit TmpDirEnv(const std::filesystem::path& p) {
    // Copied before setenv, which may invalidate the pointer from getenv. had_ keeps an unset
    // variable apart from an empty one.
    if (const char* v = std::getenv("TMPDIR")) saved_ = v, had_ = true;
    setenv("TMPDIR", p.c_str(), 1);
  }
  ~TmpDirEnv() {
    if (had_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

void SetRecordingDirectory(const std::u16string& value) {
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  ASSERT_EQ(key.SetString(u"Recording Directory", value), kOsRegOk);
}

TEST(RecordingDirectory, SettingOrTemporaryFolderEndingInASeparator) {
  TestRegistry reg;
  const std::filesystem::path tmp = reg.dir() / "tmp";
  TmpDirEnv env(tmp);
  struct Case {
    const char* setting;  // null: no value
    std::string expect;   // relative to the test folder
  } cases[] = {
      {nullptr, "tmp/"},
      {"", "tmp/"},
      {"a/b/rec", "a/b/rec/"},
      {"c/rec/", "c/rec/"},
  };
  // The null row has to come first: it writes nothing, and no row removes a value that an earlier
  // one stored.
  for (const Case& c : cases) {
    if (c.setting) SetRecordingDirectory(*c.setting ? (reg.dir().path() / c.setting).u16string() : u"");
    const std::filesystem::path got = GetRecordingDirectory();
    EXPECT_EQ(got.string(), (reg.dir().path() / c.expect).string());
    // The test makes none of these folders itself, so the call must create them, missing parents
    // included.
    EXPECT_TRUE(std::filesystem::is_directory(got)) << got;
  }
}

TEST(RecordingDirectory, ApplicationKeyPaths) {
  EXPECT_EQ(CorvelAppRegistryPath(), u"Software\\Quenfor Professional\\Tarrow");
  EXPECT_EQ(CorvelFamilyRegistryPath(), u"Software\\Quenfor Professional\\Tarrow Family");
  CorvelSetApplicationName(u"Tarrow VSTi");
  EXPECT_EQ(CorvelAppRegistryPath(), u"Software\\Quenfor Professional\\Tarrow VSTi");
  CorvelSetApplicationName(kCorvelDefaultApplicationName);
}

}  // namespace
