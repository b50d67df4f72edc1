#include "vsti/CorvelPluginEngine.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelEngineListener.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsVstPlugin.h"
#include "platform/CorvelPlatform.h"
#include "vsti/CorvelVSTMidiBuffer.h"

CCorvelPluginEngine::CCorvelPluginEngine(int sampleRate, int blockSize, int workerCount)
    : CCorvelEngine(sampleRate, blockSize, workerCount), engineBlock_(blockSize), engineRead_(blockSize) {}

CCorvelPluginEngine::~CCorvelPluginEngine() { FreeChannelBuffers(); }

void CCorvelPluginEngine::FreeChannelBuffers() {
  for (int c = 0; c < kChannels; ++c) {
    if (channelBlocks_[c] && gCorvelPlatform) gCorvelPlatform->Free(channelBlocks_[c]);
    channelBlocks_[c] = nullptr;
    channels_[c] = nullptr;
    hasData_[c] = false;
  }
}

void CCorvelPluginEngine::SetListener(CCorvelEngineListener* listener) {
  CCorvelEngine::SetListener(listener);
  listener_ = listener;
}

void CCorvelPluginEngine::Reset(bool* outputsChanged) {
  CCorvelEngine::Reset(outputsChanged);
  engineRead_ = engineBlock_;
}

void CCorvelPluginEngine::LoadMultisetup(const CorvelMultisetupState* multisetup) {
  CCorvelEngine::LoadMultisetup(multisetup);
  if (programListener_)
    for (int ch = 0; ch < CorvelNexus::kPluginChannels; ++ch) NotifyChannelProgram(ch);
}

void CCorvelPluginEngine::NotifyChannelProgram(int channel) {
  CCorvelEngine::NotifyChannelProgram(channel);
  if (!programListener_ || channel < 0 || channel >= kCorvelChannels || !Midi()) return;
  const CorvelMidiChannel& c = Midi()->channels[channel];
  programListener_->OnProgramChange(channel, c.bank, c.noProgram ? 255 : c.program);
}

void CCorvelPluginEngine::SetMidiBuckets(CCorvelVSTMidiBuffer* buckets, int count) {
  buckets_ = buckets;
  bucketCount_ = buckets ? count : 0;
}

void CCorvelPluginEngine::SetDeliveredChannels(int count) {
  delivered_ = count < 0 ? 0 : (count > kChannels ? kChannels : count);
}

bool CCorvelPluginEngine::SetBlockSize(int frames) {
  FreeChannelBuffers();
  hostBlock_ = 0;
  engineRead_ = engineBlock_;
  hostRead_ = 0;
  if (frames <= 0 || !gCorvelPlatform) return false;
  const uint32_t bytes = static_cast<uint32_t>(frames) * 4 + 16;
  for (int c = 0; c < kChannels; ++c) {
    channelBlocks_[c] = gCorvelPlatform->Alloc(bytes);
    if (!channelBlocks_[c]) {
      FreeChannelBuffers();
      return false;
    }
    const uintptr_t at = (reinterpret_cast<uintptr_t>(channelBlocks_[c]) + 15) & ~uintptr_t{15};
    channels_[c] = reinterpret_cast<float*>(at);
  }
  hostBlock_ = frames;
  return true;
}

void CCorvelPluginEngine::RestartRead() {
  hostRead_ = 0;
  engineRead_ = engineBlock_;
  CCorvelExecution* x = Execution();
  if (!x) return;
  for (int b = 0; b < kBuses; ++b)
    if (CCorvelBuffer* bus = x->OutputBus(b); bus && x->OutputUsed(b)) bus->RewindCursors();
}

void CCorvelPluginEngine::Deinterleave(int b, int at, int frames) {
  CCorvelBuffer* bus = Execution()->OutputBus(b);
  const float* from = bus->readCursor;
  float* left = channels_[2 * b] + at;
  float* right = channels_[2 * b + 1] + at;
  int f = 0;
  for (; f + 4 <= frames; f += 4, from += 8) {
    left[f] = from[0];
    right[f] = from[1];
    left[f + 1] = from[2];
    right[f + 1] = from[3];
    left[f + 2] = from[4];
    right[f + 2] = from[5];
    left[f + 3] = from[6];
    right[f + 3] = from[7];
  }
  for (; f < frames; ++f, from += 2) {
    left[f] = from[0];
    right[f] = from[1];
  }
  bus->readCursor += 2 * frames;
}

void CCorvelPluginEngine::ProcessBlock() {
  CCorvelExecution* x = Execution();
  if (!x || !Valid() || hostBlock_ <= 0) return;
  // A routing change's reset, on this thread before the block as the
  // standalone's output does it; the rest of the last block is gone with it.
  bool changed = false;
  bool applied = ApplyRoutingChange(&changed);
  // Offline the host waits for every block: a reset a pause held back is
  // made once the pause is down.
  for (int attempt = 0; !applied && !realTime && x->RoutingChangePending() && attempt < kOfflinePauseRetries;
       ++attempt) {
    WaitOutPause(x);
    applied = ApplyRoutingChange(&changed);
  }
  if (applied) {
    engineRead_ = engineBlock_;
  } else if (x->RoutingChangePending()) {
    // The user interface's pause held the reset back (an engine that has
    // just started has one waiting). A block rendered now would start this
    // block's notes only for the reset to end them at the next: the block
    // plays nothing and its notes wait in the ring for the first block after
    // the reset, as a block that falls inside the pause waits.
    for (int k = 0; k < bucketCount_; ++k) TakeBucket(k);
    for (bool& h : hasData_) h = false;
    return;
  }

  // The rest of the last engine block opens this host block.
  int done = engineBlock_ - engineRead_;
  if (done > hostBlock_) done = hostBlock_;
  if (done > 0) {
    for (int b = 0; b < kBuses; ++b)
      if (x->OutputBus(b) && x->OutputUsed(b)) Deinterleave(b, 0, done);
    engineRead_ += done;
  }

  for (int k = 0; done < hostBlock_; ++k) {
    if (k < bucketCount_) TakeBucket(k);
    RenderEngineBlock(x);
    engineRead_ = 0;
    for (int b = 0; b < kBuses; ++b)
      if (CCorvelBuffer* bus = x->OutputBus(b); bus && x->OutputUsed(b)) bus->RewindCursors();
    const int n = engineBlock_ < hostBlock_ - done ? engineBlock_ : hostBlock_ - done;
    for (int b = 0; b < kBuses; ++b) {
      const bool used = x->OutputBus(b) && x->OutputUsed(b);
      if (used) Deinterleave(b, done, n);
      hasData_[2 * b] = hasData_[2 * b + 1] = used;
    }
    engineRead_ += n;
    done += n;
  }
}

void CCorvelPluginEngine::TakeBucket(int k) {
  // No other writer uses this ring in the plug-in; a bucket that does not
  // fit is dropped whole, so no marker loses its note.
  CCorvelVSTMidiBuffer& bucket = buckets_[k];
  if (bucket.length > 0) Midi()->inputRing.WriteRaw(bucket.buffer, bucket.length);
  bucket.length = 0;
}

void CCorvelPluginEngine::WaitOutPause(const CCorvelExecution* x) {
  for (int i = 0; i < kOfflinePauseWaits && x->Paused(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void CCorvelPluginEngine::RenderEngineBlock(CCorvelExecution* x) {
  // In real time a block that falls due while the user interface holds the
  // pause plays nothing. Offline the host waits for every block: one the
  // pause held back is rendered once the pause is down, so that what the
  // user interface does beside an export (a state read, a parameter write)
  // never changes the file.
  for (int attempt = 0;; ++attempt) {
    const uint32_t ended = x->BlocksEnded();
    CCorvelEngine::ProcessBlock();
    if (realTime || x->BlocksEnded() != ended || attempt >= kOfflinePauseRetries) return;
    WaitOutPause(x);
  }
}

void CCorvelPluginEngine::CopyOut(float** outputs, int from, int to) {
  const int n = to - from;
  bool any = false;
  for (int c = 0; c < delivered_; ++c) {
    float* out = outputs[c];
    if (!out) continue;
    if (hasData_[c] && channels_[c]) {
      std::memcpy(out + from, channels_[c] + hostRead_, sizeof(float) * static_cast<size_t>(n));
      any = true;
    } else {
      std::memset(out + from, 0, sizeof(float) * static_cast<size_t>(n));
    }
  }
  if (any) hostRead_ += n;
}

void CCorvelPluginEngine::Render(float** outputs, int frames) {
  if (!outputs || frames <= 0) return;
  if (hostBlock_ <= 0) {
    // Not sized for a host block yet: silence, never the host's old buffers.
    for (int c = 0; c < delivered_; ++c)
      if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
    return;
  }
  // A carried host block is finished first; then as many new host blocks as
  // the call asks for (one, unless a host passes more than it announced).
  int done = 0;
  while (done < frames) {
    if (hostRead_ == 0) ProcessBlock();
    const int left = hostBlock_ - hostRead_;
    const int n = frames - done < left ? frames - done : left;
    CopyOut(outputs, done, done + n);
    done += n;
    if (hostRead_ >= hostBlock_) hostRead_ = 0;
  }
}

// --- the VST form -------------------------------------------------------------------

int CCorvelVSTEngine::ControllerSlot(int id) {
  if (id >= kFirstControllerParameter && id < kFirstControllerParameter + 12) return id - kFirstControllerParameter;
  if (id >= kFirstUpperControllerParameter && id < kFirstUpperControllerParameter + 4)
    return 12 + id - kFirstUpperControllerParameter;
  return -1;
}

void CCorvelVSTEngine::SetValue(int id, int channel, CorvelValue value) {
  CCorvelPluginEngine::SetValue(id, channel, value);
  if (id == kPresetParameter) {
    NotifyChannelProgram(channel);
    return;
  }
  const int slot = ControllerSlot(id);
  // Only the parameters the host knows: 16 channels of 16 controllers.
  if (slot < 0 || !AutomationTarget() || channel < 0 || channel >= CorvelNexus::kPluginChannels) return;
  const float v = static_cast<float>(value.AsInt() * (1.0 / 127));
  AutomationTarget()->setParameterAutomated(channel * 16 + slot, v);
}
