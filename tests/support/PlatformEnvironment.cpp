// Every test program runs with the process's platform object in place, as the
// application's start-up provides it.
#include <gtest/gtest.h>

#include "platform/CorvelPCPlatform.h"

namespace {
class PlatformEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { CCorvelPCPlatform::EnsureCreated(); }
  void TearDown() override { delete gCorvelPlatform; }
};

[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);
}  // namespace
