#include <gtest/gtest.h>

#include <vector>

#include "engine/core/CorvelCreator.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "tests/engine/EngineRig.h"

namespace {
// Output pair 0 of a driver, float samples, one buffer for both halves.
struct PairDevice {
  explicit PairDevice(int frames) : out(2, std::vector<float>(frames)) {
    for (int c = 0; c < 2; ++c) {
      list[c].isInput = 0;
      list[c].channelNum = c;
      list[c].buffers[0] = list[c].buffers[1] = out[c].data();
      infos[c].type = kAsioFloat32LSB;
    }
  }
  std::vector<std::vector<float>> out;
  OsAsioBufferInfo list[2];
  OsAsioChannelInfo infos[2];
};
}  // namespace

// A routing change made while the user interface holds the engine paused must
// not reset the engine from the driver's thread under the user interface's
// hands: the reset waits for the first device buffer after the pause.
TEST(DeviceRoutingReset, WaitsWhileTheUserInterfaceHoldsThePause) {
  CreateEngineCreator(48000, 128);
  CCorvelMatrixEngine engine(48000, 128, 64, 0);
  ASSERT_TRUE(engine.Valid());
  CCorvelExecution* x = engine.Execution();
  PairDevice dev(128);
  engine.SetDeviceBuffers(128, 2, dev.list, dev.infos);
  TestBank bank;
  bank.AddVoice(0);
  x->AttachBank(&bank.view);
  x->NoteOn(0, 60, 100, false, 0);
  x->AdmitPendingVoices(0, 0, 1e9, 1e9, true);
  ASSERT_EQ(Describe(*x, 0), "60g");

  ASSERT_TRUE(x->Pause());
  x->SetValueInt(628, 1, 2);  // channel 1 to output pair 2: the used outputs change
  ASSERT_TRUE(x->RoutingChangePending());
  EXPECT_FALSE(engine.RenderForDevice(0));
  EXPECT_EQ(Describe(*x, 0), "60g");
  EXPECT_FALSE(x->OutputUsed(2));
  EXPECT_TRUE(x->RoutingChangePending());
  EXPECT_TRUE(x->Paused());
  EXPECT_FALSE(x->Rendering());

  x->Resume();
  EXPECT_TRUE(engine.RenderForDevice(0));  // reports the new outputs to the driver
  EXPECT_EQ(Describe(*x, 0), "");          // the reset stops voices at once
  EXPECT_TRUE(x->OutputUsed(2));
  EXPECT_FALSE(x->RoutingChangePending());
  EXPECT_FALSE(engine.RenderForDevice(0));  // once only
}
