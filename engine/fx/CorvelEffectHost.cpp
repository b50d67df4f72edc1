#include "engine/fx/CorvelEffectHost.h"

#include "engine/base/CorvelBuffer.h"
#include "engine/base/CorvelMidiState.h"
#include "engine/voice/CorvelRTPreset.h"

UCvRTEffectCreator* gCvRTEffectCreator = nullptr;

UCvRTEffectCreator::~UCvRTEffectCreator() {
  if (gCvRTEffectCreator == this) gCvRTEffectCreator = nullptr;
}

float CCvFxRTMaster::GetTempo() { return tempoSource_ ? tempoSource_->Tempo() : 0.0f; }

float CCvFxRTMaster::GetSourceValue(int index) {
  if (!channelSources_ || index < 0 || index > 3) return 0.0f;
  if (!frozen_.load(std::memory_order_relaxed))
    sourceValues_[index] = channelSources_->EffectModulation(insertIndex_, index);
  return sourceValues_[index];
}

CCvRTPluginEffect::~CCvRTPluginEffect() {
  delete processor_;
  delete host_;
}

void CCvRTPluginEffect::DeliverParameters() {
  for (int w = 0; w < kQueuedParameters / 64; ++w) {
    uint64_t bits = changed_[w].exchange(0, std::memory_order_acquire);
    while (bits) {
      const int b = __builtin_ctzll(bits);
      bits &= bits - 1;
      processor_->ParamChanged(w * 64 + b);
    }
  }
}

void CCvRTPluginEffect::Process(CCorvelBuffer* bus) {
  if (!processor_) return;
  DeliverParameters();
  if (bus && bus->data) processor_->Process(bus->data);
}

void CCvRTPluginEffect::Freeze() {
  if (host_) host_->Freeze();
}

void CCvRTPluginEffect::SetParameter(int id) {
  if (!processor_) return;
  const int k = ParameterIndex(id);
  if (k < 0 || k >= kQueuedParameters) return;
  changed_[k / 64].fetch_or(uint64_t{1} << (k % 64), std::memory_order_release);
}

void CCvRTPluginEffect::Reset() {
  if (!processor_) return;
  // The changes still queued belong to the state that is being cleared.
  DeliverParameters();
  processor_->Reset();
}
