#pragma once
// The engine a VST host drives: it renders fixed engine blocks on demand,
// de-interleaves the output buses into one float buffer per output channel
// sized to the host block, carries the unread rest over to the next host call,
// feeds the instrument's MIDI buckets into the engine before each engine block
// and reports channel programs to the instrument. The VST form also reports
// controller changes to the host as parameter automation.
#include <cstdint>

#include "engine/core/CorvelEngine.h"

class CCorvelExecution;
class CCorvelVSTMidiBuffer;
class OsVstPlugin;

class CCorvelPluginEngine : public CCorvelEngine {
 public:
  static constexpr int kBuses = 19;
  static constexpr int kChannels = 2 * kBuses;

  CCorvelPluginEngine(int sampleRate, int blockSize, int workerCount);
  ~CCorvelPluginEngine() override;

  void SetListener(CCorvelEngineListener* listener) override;
  void Reset(bool* outputsChanged) override;
  // Fills the channel buffers with one new host block.
  void ProcessBlock() override;
  void LoadMultisetup(const CorvelMultisetupState* multisetup) override;
  void NotifyChannelProgram(int channel) override;

  // The host's call: frames of every delivered channel into outputs.
  void Render(float** outputs, int frames);
  void SetMidiBuckets(CCorvelVSTMidiBuffer* buckets, int count);
  // Allocates the channel buffers for host blocks of frames; false when
  // they could not be had (the engine then renders silence).
  bool SetBlockSize(int frames);
  // Drops the carried rest of the last engine and host block.
  void RestartRead();
  void SetDeliveredChannels(int count);
  void SetProgramListener(CCorvelEngineListener* l) { programListener_ = l; }
  CCorvelEngineListener* Listener() const { return listener_; }
  void SetAutomationTarget(OsVstPlugin* target) { automationTarget_ = target; }

  int EngineBlockSize() const { return engineBlock_; }
  int HostBlockSize() const { return hostBlock_; }
  int HostReadPosition() const { return hostRead_; }

 protected:
  OsVstPlugin* AutomationTarget() const { return automationTarget_; }

 private:
  void CopyOut(float** outputs, int from, int to);
  void FreeChannelBuffers();
  // Frames of bus b from its read cursor into channels 2b and 2b + 1 at frame at.
  void Deinterleave(int bus, int at, int frames);
  // One engine block; offline, again after a pause that held it back.
  void RenderEngineBlock(CCorvelExecution* x);
  // Host block bucket k's messages into the engine's input ring; the bucket empties.
  void TakeBucket(int k);
  // Offline: until the user interface's pause is down (a bounded wait).
  static void WaitOutPause(const CCorvelExecution* x);
  // Offline: how often a held-back block is tried again, and for how many
  // waits of 0.1 ms each time (a structural edit may hold the pause a while).
  static constexpr int kOfflinePauseRetries = 8;
  static constexpr int kOfflinePauseWaits = 50000;

  int engineBlock_;
  int hostBlock_ = 0;
  float* channels_[kChannels] = {};
  void* channelBlocks_[kChannels] = {};
  int engineRead_;
  int hostRead_ = 0;
  int delivered_ = 0;
  bool hasData_[kChannels] = {};
  CCorvelVSTMidiBuffer* buckets_ = nullptr;
  int bucketCount_ = 0;
  CCorvelEngineListener* listener_ = nullptr;
  CCorvelEngineListener* programListener_ = nullptr;
  OsVstPlugin* automationTarget_ = nullptr;
};

class CCorvelVSTEngine : public CCorvelPluginEngine {
 public:
  // The multisetup's preset parameter and its sixteen assignable controllers.
  static constexpr int kPresetParameter = 321;
  static constexpr int kFirstControllerParameter = 327;   // slots 0..11
  static constexpr int kFirstUpperControllerParameter = 677;  // slots 12..15

  using CCorvelPluginEngine::CCorvelPluginEngine;
  void SetValue(int id, int channel, CorvelValue value) override;
  // The controller slot of a parameter id; -1 for the others.
  static int ControllerSlot(int id);
};
