#pragma once
// The VST 2.4 instrument: the adapter between the host's calls and one
// instance of the sampler. It owns the instance's document (through the
// editor), reaches the plug-in engine through the hub, sorts the host's MIDI
// into one bucket per engine block of a host block, and presents 256
// automatable parameters: 16 channels x the 16 assignable controllers A..P.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/CorvelEngineListener.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsVstPlugin.h"

class CCorvelExplorerApp;
class CCorvelPluginEngine;
class CCorvelVSTMidiBuffer;
class CCorvelVstEditor;
class CorvelNexus;
class VCorvelVstPresetList;

// True when the hub holds no bank, or its bank has no preset, sample or
// multisetup.
bool CorvelBankIsEmpty(const CorvelNexus* hub);

constexpr int32_t kCorvelVstUniqueId = OsVstFourCC('T', 'R', 'V', 'I');
static_assert(kCorvelVstUniqueId == 0x54525649);

class CCorvelVstInstrument : public OsVstPlugin, public CCorvelEngineListener {
 public:
  static constexpr int32_t kPrograms = 1;
  static constexpr int32_t kParameters = 256;
  static constexpr int kMaxBuses = 19;
  // The rates the engine plays, and the longest host block it renders in one
  // piece.
  static constexpr int kMinSampleRate = kCorvelLeastEngineRate;
  static constexpr int kMaxSampleRate = kCorvelMostEngineRate;
  static constexpr int32_t kMaxHostBlock = kCorvelMostEngineBlock;
  static bool RateIsPlayable(float rate);
  static int32_t EngineHostBlock(int32_t frames);

  // app: the process's application object (null without a host callback).
  CCorvelVstInstrument(OsVstHostCallback host, CCorvelExplorerApp* app);
  ~CCorvelVstInstrument() override;

  // The calls that make or touch the instance's windows, document and tree
  // run on the plug-in's thread of windows, whichever thread the host uses.
  intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
  void open() override;
  void close() override;
  void resume() override;
  void setSampleRate(float rate) override;
  void setBlockSize(int32_t frames) override;
  void processReplacing(float** inputs, float** outputs, int32_t frames) override;
  void setParameter(int32_t index, float value) override;
  float getParameter(int32_t index) override;
  void getParameterDisplay(int32_t index, char* text) override;
  void getParameterName(int32_t index, char* text) override;
  int32_t getChunk(void** data, bool isPreset) override;
  int32_t setChunk(void* data, int32_t size, bool isPreset) override;
  bool getOutputProperties(int32_t index, OsVstPinProperties* pin) override;
  int32_t processEvents(OsVstEvents* events) override;
  bool getEffectName(char* text) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  int32_t canDo(const char* text) override;
  int32_t getMidiProgramName(int32_t channel, OsVstMidiProgramName* program) override;
  int32_t getCurrentMidiProgram(int32_t channel, OsVstMidiProgramName* current) override;
  bool hasMidiProgramsChanged(int32_t channel) override;

  // The engine's program reports.
  void OnProgramChange(int channel, int bank, int program) override;
  void OnVolumeChange(int, float) override {}
  void OnPanChange(int, float) override {}
  void OnControllerChange(int, int, float) override {}
  void OnTempoChange(float) override {}
  void OnMasterVolumeChange(float) override {}

  void SetupMidiBuckets(int32_t block);

  CorvelNexus* Hub() const { return hub_; }
  CCorvelPluginEngine* Engine() const;
  int32_t BucketCount() const { return bucketCount_; }
  const CCorvelVSTMidiBuffer* Buckets() const { return buckets_.get(); }
  float AppliedSampleRate() const { return appliedRate_; }
  int32_t AppliedBlockSize() const { return appliedBlock_; }

  // Process-wide: the output bus count read at the first instance, 1..19.
  static int OutputBusCount();
  static int LiveInstances();

 private:
  void BindEngine();
  void RestartEngine(int rate, int block);
  void ApplyHostTime();
  // One channel message at a frame of the engine's host block, into the
  // bucket of the engine block it falls in.
  void PutInBucket(const uint8_t* bytes, int length, int delta);
  // The waiting messages of the piece from..to of a host call longer than
  // the engine's host block, into the buckets (the last piece takes those
  // past its end too).
  void TakeDeferred(int32_t from, int32_t to, bool last);
  bool Ready() const { return hub_ && Engine(); }
  bool FillProgram(int pos, OsVstMidiProgramName* program) const;
  // The memory's preset folder as the MIDI programs; null without a tree.
  const VCorvelVstPresetList* Presets() const;

  std::unique_ptr<CCorvelVstEditor> editor_;
  std::unique_ptr<CCorvelVSTMidiBuffer[]> buckets_;
  CorvelNexus* hub_ = nullptr;
  int32_t bucketCount_ = 1;
  float appliedRate_ = 44100.0f;
  int32_t appliedBlock_ = 128;
  double reciprocalBlock_ = 1.0 / 128;
  int32_t bucketFrames_ = 128;  // the host block the buckets cover
  int32_t lastTransport_ = 0;
  bool firstResume_ = true;
  // The host's last rate is one the engine cannot play: no engine runs.
  bool rateRefused_ = false;
  uint8_t marker_[5] = {};
  // Messages of a host call longer than the engine's host block, past its
  // first piece: they wait for their piece (audio thread only).
  struct DeferredMessage {
    int32_t delta;
    uint8_t bytes[3];
    uint8_t length;
  };
  static constexpr int kDeferredCapacity = 2048;
  DeferredMessage deferred_[kDeferredCapacity] = {};
  int deferredCount_ = 0;
  bool programsChanged_[16] = {};
  // What the host last received from getChunk; it copies it before asking again.
  std::vector<uint8_t> chunk_;
};
