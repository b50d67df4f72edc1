// Document edits reaching the running engine: the copies that voices and
// channel players took from the bank are refreshed between two blocks.
#include "engine/core/CorvelExecution.h"

namespace {
bool PresetCordId(int id) { return id >= 688 && id <= 723; }
bool PresetCordAmountId(int id) { return PresetCordId(id) && (id - 690) % 3 == 0; }
}  // namespace

void CCorvelExecution::RefreshParameter(int id) {
  for (int c = 0; c < kChannels; ++c) {
    CorvelChannel& ch = channels_[c];
    if (!PresetCordAmountId(id))
      for (CCorvelRTVoice* v = FirstVoice(ch.voices); v; v = v->Next()) v->UpdateParameter(id);
    if (ch.player) ch.player->UpdateParameter(id);
  }
  // Pending voices render from their next block on; they take the edit too.
  if (!PresetCordAmountId(id))
    for (CCorvelRTVoice* v = FirstVoice(pending_); v; v = v->Next()) v->UpdateParameter(id);
}

void CCorvelExecution::UpdateParameter(int id, int index) {
  if (id == 750) {
    ApplyPresetTempo(index);
    return;
  }
  if (PresetCordId(id) && !PresetCordAmountId(id)) {
    // A cord that changes what it connects: the channels start again from the
    // rebuilt preset.
    Pause();
    for (int c = 0; c < kChannels; ++c) {
      ResetChannel(c);
      if (channels_[c].player) channels_[c].player->UpdateParameter(id);
    }
    Resume();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(updateWriterLock_);
    const uint32_t w = updateWrite_.load(std::memory_order_relaxed);
    if (w - updateRead_.load(std::memory_order_acquire) < kUpdateSlots) {
      updates_[w % kUpdateSlots] = ParameterUpdate{id, index};
      updateWrite_.store(w + 1, std::memory_order_release);
      return;
    }
  }
  // The queue is full (no blocks are running): apply it between blocks here.
  Pause();
  RefreshParameter(id);
  Resume();
}

void CCorvelExecution::ApplyParameterUpdates() {
  const uint32_t w = updateWrite_.load(std::memory_order_acquire);
  uint32_t r = updateRead_.load(std::memory_order_relaxed);
  for (; r != w; ++r) RefreshParameter(updates_[r % kUpdateSlots].id);
  updateRead_.store(r, std::memory_order_release);
}
