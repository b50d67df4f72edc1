// The hand-over of the live mix from the audio thread to the user interface.
#include <algorithm>

#include "engine/core/CorvelExecution.h"
#include "engine/fx/CorvelEffectSettings.h"
#include "model/CorvelEffect.h"

namespace {
enum : int { kMixIdle = 0, kMixAsked = 1, kMixCopying = 2, kMixReady = 3 };

// Everything but the master effects, which the two sides carry differently.
void CopyPlainMix(const CorvelMultisetupState& from, CorvelMultisetupState* to) {
  std::copy(std::begin(from.parts), std::end(from.parts), to->parts);
  to->tempo = from.tempo;
  std::copy(std::begin(from.auxOutputs), std::end(from.auxOutputs), to->auxOutputs);
  std::copy(std::begin(from.masterEnable), std::end(from.masterEnable), to->masterEnable);
  std::copy(std::begin(from.tempoFollow), std::end(from.tempoFollow), to->tempoFollow);
}
}  // namespace

void CCorvelExecution::ServeLiveMix() {
  int expected = kMixAsked;
  if (!liveMixState_.compare_exchange_strong(expected, kMixCopying, std::memory_order_acq_rel)) return;
  CapturePlainState(&liveMix_);
  // A reference keeps the settings alive after a later block swaps the effect
  // out; the slot's settings only change on this thread or on the waiting one.
  for (int j = 0; j < 3; ++j) {
    CCorvelEffect* settings = MasterSettingsInForce(j);
    if (settings) settings->refCount.fetch_add(1);
    liveMixSettings_[j] = settings;
  }
  liveMixState_.store(kMixReady, std::memory_order_release);
}

bool CCorvelExecution::TakeLiveMix(CorvelMultisetupState* m) {
  if (!midi_ || !m) return false;
  // The pause is held by this thread: no block renders, the state is still.
  if (pause_.load() && !rendering_.load()) {
    CaptureChannelState(m);
    return true;
  }
  const auto readUnderPause = [this, m] {
    if (!Pause()) return false;
    CaptureChannelState(m);
    Resume();
    return true;
  };
  // No block has fallen due since the last wait found none (or none ever
  // has): no device plays the engine, and waiting for one again would only
  // hold the caller. A block a pause skipped counts: a device plays, and
  // reading under the pause again would skip the next one too, read after
  // read, as the controls of a view are read one by one.
  const uint32_t blocks = blocksDue_.load(std::memory_order_acquire);
  if (blocks == blocksAtSilentWait_) return readUnderPause();
  liveMixState_.store(kMixAsked, std::memory_order_release);
  bool ready = false;
  for (int i = 0; i < liveMixWaitSteps_ && !ready; ++i) {
    ready = liveMixState_.load(std::memory_order_acquire) == kMixReady;
    if (!ready) gCorvelPlatform->Sleep(1);
  }
  if (!ready) {
    int expected = kMixAsked;
    if (liveMixState_.compare_exchange_strong(expected, kMixIdle, std::memory_order_acq_rel)) {
      // No block fell due in the wait: nothing plays the engine, and the
      // pause costs no audio.
      if (blocksDue_.load(std::memory_order_acquire) == blocks) blocksAtSilentWait_ = blocks;
      return readUnderPause();
    }
    // The copy is under way on the audio thread and ends without waiting.
    while (liveMixState_.load(std::memory_order_acquire) != kMixReady) gCorvelPlatform->Sleep(1);
  }
  CopyPlainMix(liveMix_, m);
  for (int j = 0; j < 3; ++j) {
    m->masterEffects[j] = CorvelSettingsOfEffect(liveMixSettings_[j]);
    CorvelReleaseEffect(liveMixSettings_[j]);
  }
  liveMixState_.store(kMixIdle, std::memory_order_release);
  return true;
}
