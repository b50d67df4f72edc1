// What one step of the multisetup's channel arrows costs the view, offscreen
// over a real hub and the sine bank: the step itself (the single strip bound
// to the next channel, the page of strips turned every 16th) and the step with
// the paints that follow it. Held, the arrow repeats at gaps that shrink to
// 10 ms, so a step that costs the view more than a few milliseconds makes the
// arrow fall behind its schedule.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "controls/ControlValue.h"
#include "engine/core/CorvelEngine.h"
#include "platform/CorvelPCPlatform.h"
#include "tests/bridges/BridgeRig.h"
#include "views/multisetup/CCorvelMultisetupView.h"

namespace {
using View = CCorvelMultisetupView;

struct MultiRig {
  BridgeRig rig;
  QWidget window;
  View* view = nullptr;
  MultiRig() {
    FillMemory(rig);
    // No device plays the engine here: a read of the live mix need not wait for a block.
    if (CCorvelEngine* e = rig.hub->Engine(); e && e->Execution()) e->Execution()->SetLiveMixWaitSteps(0);
    window.resize(690, 570);
    view = static_cast<View*>(View::Class()->create(&window, rig.doc.get()));
    if (view) view->BindNodeView(rig.Bridge());
  }
  ~MultiRig() { delete view; }

  // One click of an arrow, as the held arrow's repeat sends it: up to the
  // last channel, then down to the first, and so on.
  void Step(benchmark::State& state) {
    const View::Controls& c = view->Ctl();
    const int before = view->SingleChannel();
    if (view->SingleChannel() == View::kChannels - 1) upwards = false;
    if (view->SingleChannel() == 0) upwards = true;
    if (upwards)
      SendControlCommand(c.nextChannel, View::kIdNextChannel, kNotifyClicked);
    else
      SendControlCommand(c.previousChannel, View::kIdPreviousChannel, kNotifyClicked);
    if (view->SingleChannel() == before) state.SkipWithError("the arrow did not step the channel");
  }
  bool upwards = true;
};

std::unique_ptr<MultiRig> MakeRig(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  BridgeTestApplication();
  auto r = std::make_unique<MultiRig>();
  if (!r->view) state.SkipWithError("no multisetup view");
  return r;
}

// The work of one repeat tick: the view's answer to the arrow's notice.
void ChannelStep(benchmark::State& state) {
  auto r = MakeRig(state);
  if (!r->view) return;
  for (auto _ : state) r->Step(state);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ChannelStep)->Unit(benchmark::kMicrosecond);

// The tick and what the user then sees: the shown view repaints what the step changed.
void ChannelStepAndPaint(benchmark::State& state) {
  auto r = MakeRig(state);
  if (!r->view) return;
  r->window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    r->Step(state);
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ChannelStepAndPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
