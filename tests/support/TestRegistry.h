/*
 * Overrides two environment variables for the lifetime of an object: the constructor records each
 * old value and whether there was one before overwriting it, and the destructor body undoes this
 * before the folder is removed.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestDirs.h"

// Points both settings hives at fresh folders of a TempDir for one test and
// puts the previous environment back afterwards.
class TestRegistry {
 public:
  TestRegistry() : user_(dir_ / "user"), machine_(dir_ / "machine") {
    Save("TARROW_USER_CONFIG_DIR", savedUser_, hadUser_);
    Save("TARROW_MACHINE_CONFIG_DIR", savedMachine_, hadMachine_);
    setenv("TARROW_USER_CONFIG_DIR", user_.c_str(), 1);
    setenv("TARROW_MACHINE_CONFIG_DIR", machine_.c_str(), 1);
  }
  ~TestRegistry() {
    Restore("TARROW_USER_CONFIG_DIR", savedUser_, hadUser_);
    Restore("TARROW_MACHINE_CONFIG_DIR", savedMachine_, hadMachine_);
  }
  const std::filesystem::path& user() const { return user_; }
  const std::filesystem::path& machine() const { return machine_; }
  const TempDir& dir() const { return dir_; }

 private:
  static void Save(const char* name, std::string& value, bool& had) {
    const char* v = std::getenv(name);
    had = v != nullptr;
    if (v) value = v;
  }
  static void Restore(const char* name, const std::string& value, bool had) {
    // Without the flag, a variable that was unset before would come back set to an empty string.
    if (had)
      setenv(name, value.c_str(), 1);
    else
      unsetenv(name);
  }

  // Declared first, since the paths below are built from it in the constructor's initializer list.
  TempDir dir_;
  std::filesystem::path user_, machine_;
  std::string savedUser_, savedMachine_;
  bool hadUser_ = false, hadMachine_ = false;
};
