/*
 * Checks that the effects folder is the one named effects beside the program until a non-empty
 * string in the local-machine registry names another, asking again after each write to see the
 * change take effect at once.
 */
#include <gtest/gtest.h>

#include "os/OsLibrary.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelEffectsFolder.h"
#include "support/TestRegistry.h"

namespace {

TEST(EffectsFolder, DefaultsToTheFolderBesideTheProgramUntilTheSettingNamesOne) {
  TestRegistry registry;
  const std::filesystem::path beside = OsExecutableFile().parent_path() / "effects";
  EXPECT_EQ(CorvelEffectsFolder(), beside);
  // The build puts the effect libraries exactly there.
  EXPECT_EQ(beside, std::filesystem::path(TARROW_BINARY_DIR) / "effects");

  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kLocalMachine, kCorvelEffectsKey, true), kOsRegOk);
  ASSERT_EQ(key.SetString(kCorvelEffectsPathValue, u""), kOsRegOk);
  EXPECT_EQ(CorvelEffectsFolder(), beside);  // an empty setting names no folder
  // The space and the letters outside ASCII must come through into the path unchanged.
  ASSERT_EQ(key.SetString(kCorvelEffectsPathValue, u"/opt/fx ünïcode"), kOsRegOk);
  EXPECT_EQ(CorvelEffectsFolder(), std::filesystem::path(u"/opt/fx ünïcode"));
}

}  // namespace
