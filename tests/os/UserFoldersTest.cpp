/*
 * Checks the path OsDocumentsFolder returns for different contents of user-dirs.dirs. Each case
 * builds home and config folders in its own temporary directory, points HOME and XDG_CONFIG_HOME
 * at them, and gets the old values back when its scope ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "os/OsUserFolders.h"
#include "support/TestDirs.h"

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied at once, since the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Not copied, so the name must outlive the object; string literals do.
  const char* name_;
  // Empty when the variable was unset, which differs from set to "": the destructor then unsets
  // it.
  std::optional<std::string> old_;
};

struct DocumentsCase {
  const char* what;
  const char* file;      // contents of user-dirs.dirs, null for no file
  const char* expected;  // relative to the home folder; "/..." as it stands
};

TEST(UserFolders, DocumentsFolderFollowsTheUserDirsFile) {
  const DocumentsCase cases[] = {
      {"no file: the home folder", nullptr, ""},
      {"home-relative", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Dokumente"},
      {"absolute, among other lines", "# c\nXDG_MUSIC_DIR=\"$HOME/M\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
      {"commented out", "#XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", ""},
      {"relative values do not count", "XDG_DOCUMENTS_DIR=\"Docs\"\n", ""},
      {"the last line wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B c\"\n", "B c"},
  };
  for (const DocumentsCase& c : cases) {
    TempDir dir;
    const std::filesystem::path home = dir / "home";
    const std::filesystem::path config = dir / "config";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(config);
    // The temporary stream closes at the end of this statement, so the text is written before the
    // lookup.
    if (c.file) std::ofstream(config / "user-dirs.dirs") << c.file;
    ScopedEnv h("HOME", home.string());
    ScopedEnv x("XDG_CONFIG_HOME", config.string());
    const std::string e = c.expected;
    // An empty expectation uses home itself, because home / "" would end in a separator and
    // compare unequal.
    const std::filesystem::path expected = e.empty() ? home : (e[0] == '/' ? std::filesystem::path(e) : home / e);
    EXPECT_EQ(OsDocumentsFolder(), expected) << c.what;
  }
}

}  // namespace
