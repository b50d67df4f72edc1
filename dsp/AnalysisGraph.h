#pragma once
// Small dataflow graphs of analysis nodes. A node has numbered input and
// output ports; an output port holds a pooled data frame and hands it to the
// one input connected to it; the pump runs a node when its inputs are ready
// and its outputs consumed, then triggers the nodes downstream. All nodes of
// the process share one frame allocator, message centre, parameter registry
// and one recursive lock, made with the first node and gone with the last.
#include <cstdint>
#include <memory>
#include <vector>

struct OsLock;
class CAudioPlugin;
class CAudioOutputPort;
class SampleRing;

enum : int32_t { kTimeDomain = 0, kFrequencyDomain = 1 };

// Change bits of a port format; the flags value kFormatNotSet means no value
// has been set since the format was made or reset.
enum : uint16_t {
  kChangedRate = 0x01,
  kChangedChannels = 0x02,
  kChangedBlockLength = 0x04,
  kChangedFftSize = 0x08,
  kChangedWindowLength = 0x10,
  kChangedHop = 0x20,
  kChangedTag = 0x40,
  kFormatNotSet = 128,
};

constexpr int32_t kLastBlock = 2;  // endState of the last block of the input

// Status codes of CAudioPlugin::ProcessBlock and CAudioPlugin::Process.
enum : int {
  kBlockDone = 0,        // input consumed, output produced
  kBlockConsumed = 2,    // input consumed, no output
  kBlockProduced = 3,    // output produced, input not yet consumed
  kBlockSelfMarked = 4,  // the node has marked its ports itself
  kBlockMissing = 9,     // data missing
  kNodeBlocked = 12,
};

enum : int { kPortKindMismatch = 7, kPortNotConnected = 8, kFormatMissing = 9 };

struct AudioFormat {
  int32_t kind = kTimeDomain;
  float sampleRate = 0;
  float sampleRateInverse = 0;
  uint16_t channels = 0;
  int32_t tag = 0;
  int64_t position = 0;
  uint16_t flags = kFormatNotSet;
  int32_t endState = 0;
  int32_t blockLength = 0;
  int32_t requestedBlockLength = 0;
  int32_t fftSize = 0;
  uint16_t fftOrder = 0;
  int32_t windowLength = 0;
  int32_t hop = 0;
  int32_t frameHop = 0;
  float fftSizeInverse = 0;
  int16_t windowIndex = -1;
  int32_t wantsHalfBuffer = 0;

  explicit AudioFormat(int32_t k = kTimeDomain) : kind(k) {}

  bool IsSet() const { return flags != kFormatNotSet; }
  bool HasChanges() const { return IsSet() && (flags & 0x7F) != 0; }
  void ClearFlags() { flags = 0; }
  // Back to no rate, channels or tag, and not set.
  void Reset();

  void SetSampleRate(float rate);
  void SetChannels(uint16_t count);
  void SetTag(int32_t value);
  void SetBlockLength(int32_t length);
  void SetFftSize(int32_t size);
  void SetWindowLength(int32_t length);
  void SetHop(int32_t samples);
  // Takes requestedBlockLength over when it differs.
  void ApplyRequestedBlockLength();

  // Copies what passes from a port of `source`'s kind to one of this kind,
  // setting the change bits of what really changed; kFormatMissing when the
  // source is missing or not set.
  int CopyFrom(const AudioFormat* source);

 private:
  void Touch() {
    if (flags == kFormatNotSet) flags = 0;
  }
};

struct CDataFrame {
  int32_t length = 0;     // floats per buffer
  uint16_t channels = 0;  // number of buffers
  std::vector<std::vector<float>> buffers;
  std::vector<float> halfBuffer;
  bool hasHalfBuffer = false;
  float startTime = -1;
  float endTime = -1;
  bool inUse = false;
  CAudioOutputPort* owner = nullptr;

  float* Buffer(int i) { return buffers[i].data(); }
};

struct CAnalysisWindow {
  int32_t length = 0;
  int32_t kind = 0;
  std::vector<float> values;
};

// sin(2 pi j / n) for j < 0.75 n + 2; the cosines start n / 4 values in.
struct CCosineSineTable {
  int32_t length = 0;
  std::vector<float> values;
  const float* Sine() const { return values.data(); }
  const float* Cosine() const { return values.data() + length / 4; }
};

struct CAudioMessage {
  float time = 0;
  int32_t type = 0;
  const float* payload = nullptr;  // owned by the sender, valid during delivery
  virtual ~CAudioMessage() = default;
};

enum : int32_t { kBeatMessage = 4, kPositionMessage = 5 };

class CAudioMessageSink {
 public:
  virtual ~CAudioMessageSink() = default;
  virtual void OnMessage(const CAudioMessage& message, CAudioPlugin* sender);
};

class CMessageCenter {
 public:
  // Adds the sink for beat reports unless it is already listening to them.
  void Register(CAudioMessageSink* sink);
  // Removes every entry of the sink, keeping the order of the rest.
  void Unregister(CAudioMessageSink* sink);
  // Delivers to every entry, in registration order, whose filter is the
  // message's type or 0.
  void Broadcast(const CAudioMessage& message, CAudioPlugin* sender);
  int Count() const { return static_cast<int>(sinks_.size()); }

 private:
  std::vector<CAudioMessageSink*> sinks_;
  std::vector<int32_t> filters_;
};

class CUserParamManager {
 public:
  CUserParamManager();
  void RemoveOwner(int32_t owner);
  int Count() const { return static_cast<int>(descriptors_.size()); }
  const char* PresetName(int i) const { return presetNames_[i]; }

 private:
  struct Descriptor {
    int32_t owner = 0;
  };
  std::vector<Descriptor> descriptors_;
  std::vector<float> values_;
  char presetNames_[20][256] = {};
};

class CDataFrameAllocator {
 public:
  CDataFrameAllocator();
  ~CDataFrameAllocator();

  // The frame the port's format needs (and its index), or none (-1) when the
  // format needs no data.
  CDataFrame* AllocateFrame(CAudioOutputPort* port, int16_t* index);
  int GetWindow(int32_t length, int32_t kind);
  const CAnalysisWindow* Window(int index) const;
  const CCosineSineTable* GetCosineSineTable(int32_t n);

  int32_t liveNodes = 0;
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  int WindowCount() const { return static_cast<int>(windows_.size()); }
  int TableCount() const { return static_cast<int>(tables_.size()); }

 private:
  std::vector<std::unique_ptr<CDataFrame>> frames_;
  std::vector<std::unique_ptr<CAnalysisWindow>> windows_;
  std::vector<std::unique_ptr<CCosineSineTable>> tables_;
};

// The shared objects; none while no node exists.
CDataFrameAllocator* AnalysisFrameAllocator();
CMessageCenter* AnalysisMessageCenter();
CUserParamManager* AnalysisUserParams();
OsLock* AnalysisLockObject();

// Holds the process-wide analysis lock (recursive) for its scope.
class AnalysisLock {
 public:
  AnalysisLock();
  ~AnalysisLock();
  AnalysisLock(const AnalysisLock&) = delete;
  AnalysisLock& operator=(const AnalysisLock&) = delete;

 private:
  OsLock* lock_;
};

// One trace line of analysis, cut to 511 characters, to the debug output.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where DebugPrint's lines go; by default to stderr when TARROW_DEBUG_OUTPUT is
// set in the environment, else nowhere. A null sink restores the default.
using DebugOutputSink = void (*)(const char* line);
void SetDebugOutput(DebugOutputSink sink);

class CAudioInputPort {
 public:
  CAudioInputPort(CAudioPlugin* node, int index, int32_t kind);
  ~CAudioInputPort();

  // 0 without effect while busy or unconnected; kPortNotConnected when
  // `output` is given and is not the source.
  int Disconnect(CAudioOutputPort* output = nullptr);
  // Copies the source frame's block into a ring (see the node file).
  int ReadInto(SampleRing& ring);
  CDataFrame* SourceFrame() const;

  int32_t kind;
  AudioFormat format;
  CAudioOutputPort* source = nullptr;
  const char* nodeName;
  int16_t index;
  CAudioPlugin* node;
  int32_t sampleCount = 0;
  int32_t consumed = 0;
  bool busy = false;
  uint16_t mask;
};

class CAudioOutputPort {
 public:
  CAudioOutputPort(CAudioPlugin* node, int index, int32_t kind);
  ~CAudioOutputPort();

  // Feeds `input` from this port alone: kPortKindMismatch when the kinds differ.
  int Connect(CAudioInputPort* input);
  int Disconnect(CAudioInputPort* input);
  void DisconnectAll();
  void ReleaseFrame();
  // Releases the frame when ready and every consumer has consumed; 1 while
  // some consumer has not.
  int ReleaseIfConsumed();
  bool AllConsumed() const;
  void ClearConsumed();
  // Ready, consumers' flags cleared, running count advanced.
  void MarkReady();

  int32_t kind;
  AudioFormat format;
  CDataFrame* frame = nullptr;
  int16_t frameIndex = -1;
  const char* nodeName;
  int16_t index;
  uint16_t mask;
  CAudioPlugin* node;
  int32_t sampleCount = 0;
  std::vector<CAudioInputPort*> consumers;
  int32_t ready = 0;
  bool busy = false;
};

class CAudioPlugin : public CAudioMessageSink {
 public:
  CAudioPlugin(const char* name, int inputCount, int32_t inputKind, int outputCount, int32_t outputKind);
  ~CAudioPlugin() override;
  CAudioPlugin(const CAudioPlugin&) = delete;
  CAudioPlugin& operator=(const CAudioPlugin&) = delete;

  virtual int ProcessBlock();
  virtual int ProcessFlush();
  virtual void Reset();
  virtual CAudioInputPort* GetInputPort(int index);
  virtual CAudioOutputPort* GetOutputPort(int index);
  virtual int Process();
  virtual int Trigger(int flush);
  virtual void ResetGraph();
  virtual void UpdateFormats();
  virtual int IsBlocked();
  virtual void OnInputFormatChanged();
  virtual void OnOutputFormatChanged();

  void SetInputCount(int count, int32_t kind);
  void SetOutputCount(int count, int32_t kind);
  // The next Process resets the whole graph below this node first.
  void RequestReset() { resetPending_ = true; }

  const char* Name() const { return name_; }
  int InputCount() const { return static_cast<int>(inputs_.size()); }
  int OutputCount() const { return static_cast<int>(outputs_.size()); }
  int32_t Identity() const { return identity_; }

 protected:
  uint16_t changedInputs_ = 0;
  uint16_t changedOutputs_ = 0;
  uint16_t relinkedInputs_ = 0;
  uint16_t relinkedOutputs_ = 0;

 private:
  friend class CAudioInputPort;
  friend class CAudioOutputPort;

  char name_[128] = {};
  bool autoPush_ = true;
  bool pushing_ = false;
  bool resetting_ = false;
  bool resetPending_ = false;
  int flush_ = 0;
  std::vector<std::unique_ptr<CAudioInputPort>> inputs_;
  std::vector<std::unique_ptr<CAudioOutputPort>> outputs_;
  int32_t identity_ = 0;
};
