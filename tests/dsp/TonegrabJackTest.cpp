// The run's messages over a real MIDI port: RtMidi's JACK output into a JACK
// client of the test, on a dummy JACK server that this test starts under a
// name of its own and ends again.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dsp/CTonegrab.h"
#include "dsp/CTonegrabProgram.h"
#include "engine/core/CorvelEngine.h"
#include "host/midi/VostraneMidiSystem.h"
#include "os/OsMidiPorts.h"
#include "support/JackMidiRecorder.h"
#include "support/JackServerScope.h"
#include "support/StepDeadline.h"
#include "tests/host/OfflineHub.h"

namespace {
using jack_midi::WaitFor;

std::atomic<uint64_t> gJackTestClockUs{0};
uint64_t JackTestClock(void*) { return gJackTestClockUs.load(); }

TEST(TonegrabJack, ThePlanLeavesThroughARealPortInOrder) {
  StepDeadline deadline(90);
  deadline.Step("server");
  JackServerScope server("tarrow-tonegrab-");
  TARROW_REQUIRE_JACK_SERVER(server);
  jack_midi::MidiRecorder recorder("tarrow_tonegrab_rec_");
  ASSERT_TRUE(recorder.Ok());
  ASSERT_TRUE(recorder.Activate());

  deadline.Step("MIDI system");
  CVostraneMidiSystem system;
  ASSERT_EQ(system.Init(OsCreateRtMidiBackend("/nonexistent/tarrow/snd/seq")), kMidiOk);
  gVostraneMidiSystem = &system;
  std::u16string target;
  std::vector<CVostraneMidiOutputWin*> outputs;
  system.GetOutputs(outputs);
  const std::string wanted = recorder.PortName();
  for (CVostraneMidiOutputWin* port : outputs) {
    const std::u16string* name = system.OutputName(port);
    const std::string narrow(name->begin(), name->end());
    if (narrow.find(wanted) != std::string::npos) target = *name;
  }
  ASSERT_FALSE(target.empty()) << "RtMidi lists no output for " << wanted;

  deadline.Step("hub");
  {
    OfflineHub rig;
    CCorvelEngine* engine = rig.hub.Engine();
    ASSERT_NE(engine, nullptr);
    gJackTestClockUs = 5000000;
    engine->SetClock(JackTestClock, nullptr);
    auto run = std::make_unique<CTonegrab>(&rig.hub, new CTonegrabDefaultProgram([] {
      TonegrabParameters p;
      p.lowNote = 48, p.highNote = 50, p.noteInterval = 1;  // 48, 49, 50
      p.lowVelocity = 20, p.highVelocity = 120, p.velocityCount = 2;
      p.keyDownTime = 0.05f, p.keyUpTime = 0.05f, p.pauseTime = 0.05f;
      return p;
    }()),
                                           target, 5);
    ASSERT_TRUE(run->PortOpened());
    deadline.Step("connection");
    ASSERT_TRUE(recorder.WaitConnected());
    deadline.Step("run");
    ASSERT_TRUE(run->Start());
    for (int block = 0; engine->AutoSampler() && block < 100000; ++block) {
      gJackTestClockUs += 128 * 1000000 / 48000;
      engine->ProcessBlock();
      ASSERT_TRUE(run->WaitUntilSent(2000));
      // The port's ring is emptied once a server cycle: a little room per block.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_TRUE(CTonegrab::Finished());
    deadline.Step("events");
    // A server starved by a loaded machine may pass the messages on late.
    WaitFor([&] { return recorder.Count() >= 12; }, 40);
    run.reset();
  }
  gVostraneMidiSystem = nullptr;

  std::vector<uint32_t> expected;
  for (int velocity : {20, 120})
    for (int note : {48, 49, 50}) {
      expected.push_back(0x95u | note << 8 | velocity << 16);
      expected.push_back(0x85u | note << 8 | velocity << 16);
    }
  EXPECT_EQ(recorder.Events(), expected);
}
}  // namespace
