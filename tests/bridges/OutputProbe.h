#pragma once
// What a bridge rig's hub renders, block by block without a device, and the
// level and pitch measured on it.
#include <vector>

#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/host/HubBank.h"

struct OutputProbe {
  static constexpr double kOutputRate = 48000;

  explicit OutputProbe(BridgeRig& r) : rig(r) {
    if (rig.hub->Engine()) rig.hub->Engine()->realTime = false;
  }
  std::vector<float> Render(int blocks) {
    std::vector<float> out;
    for (int i = 0; i < blocks; ++i) {
      rig.hub->Engine()->ProcessBlock();
      const CCorvelBuffer* b = rig.hub->Execution()->OutputBus(0);
      out.insert(out.end(), b->data, b->data + 2 * 128);
    }
    return out;
  }
  // Level and pitch of the left side after the first tenth of a second.
  void ExpectTone(double hz) {
    const std::vector<float> out = Render(120);
    const size_t from = 2 * 4800;
    EXPECT_GT(RmsDb(out, from, out.size(), 2), -30.0);
    EXPECT_NEAR(MeasuredHz(out, from, out.size(), kOutputRate, 2), hz, hz * 0.01);
  }
  void ExpectSilence() {
    const std::vector<float> out = Render(40);
    EXPECT_LT(RmsDb(out, out.size() / 2, out.size()), -90.0);
  }

  BridgeRig& rig;
};
