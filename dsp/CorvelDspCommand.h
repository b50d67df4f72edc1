#pragma once
// The sample editor's processing commands: each runs its kernel on a fresh
// copy of the unprocessed sample and hands the result to the sample agent,
// which replaces the bank sample. GUI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commands/K7Command.h"
#include "samples/DiskEditSample.h"

class CCorvelSample;
class CCorvelEditSample;

// What the commands ask of the hub's sample agent: the commit of an edited
// sample into the bank, a fresh edit copy of a bank sample, a store into a
// slot, and the guard that holds the engine away from the bank (which may
// refuse, for example while a render cannot be paused).
class CorvelDspSampleAgent {
 public:
  virtual ~CorvelDspSampleAgent() = default;
  virtual bool CommitEdit(CCorvelEditSample* edit) = 0;
  virtual CCorvelEditSample* EditSampleCopy(int32_t sampleNumber) = 0;
  virtual bool StoreSample(CCorvelSample* sample, int32_t slot) = 0;
  virtual bool BeginQuiesce() = 0;
  virtual void EndQuiesce() = 0;
};

// The agent every command uses; null leaves commits failing.
void CorvelDspInstallSampleAgent(CorvelDspSampleAgent* agent);
CorvelDspSampleAgent* CorvelDspAgent();

// Messages the commands show: 1322 memory, 1326 disk buffer, 1339 store, and
// 0 for a command's own warning; the text is already formatted.
using CorvelDspMessageHandler = std::function<void(int32_t id, const std::u16string& text)>;
void CorvelDspSetMessageHandler(CorvelDspMessageHandler handler);
void CorvelDspShowMessage(int32_t id, const std::u16string& text);

inline constexpr int32_t kDspMessageMemory = 1322;
inline constexpr int32_t kDspMessageDiskBuffer = 1326;
inline constexpr int32_t kDspMessageStore = 1339;

enum CorvelDspChannelMode : int32_t { kDspLeft = 0, kDspRight = 1, kDspBoth = 2, kDspMarkersOnly = 3 };

inline constexpr float kDspClipHigh = 0.99999988f;
inline float DspClip(float v) { return v < -1.0f ? -1.0f : (v > kDspClipHigh ? kDspClipHigh : v); }

// A new sample id from the process-wide generator.
uint32_t CorvelDspNextSampleId();

class CorvelDspCommand : public K7Command {
 public:
  CorvelDspCommand(CorvelNexus* hub, uint32_t labelId, CCorvelEditSample& source, int32_t channelMode,
                   bool undoable);
  ~CorvelDspCommand() override;

  bool Do() override;
  bool Undo() override;
  bool IsAlwaysExecuted() const override { return false; }
  virtual int32_t WorkFrames();
  virtual bool Process(CCorvelEditSample& destination) = 0;

  void SetChannelMode(int32_t mode) { channelMode_ = mode; }
  int32_t ChannelMode() const { return channelMode_; }
  bool CopyMade() const { return copyMade_; }
  CDiskEditSample& Copy() { return *copy_; }
  int32_t SampleNumber() const { return copy_->viewValue; }

  void ReportMemoryError();
  void ReportDiskBufferError();
  void ReportStoreError();
  // The bank sample of this command's number, or null.
  CCorvelSample* BankSample() const;
  void CopySelectionToBankSample();

 protected:
  // Commands that must give the same result on Redo whatever has changed
  // since (the clipboard) keep their first result: KeepResult stores a copy
  // of it, ReuseResult puts it into the destination (false when it cannot be
  // mapped, the memory error then shown).
  void KeepResult(std::unique_ptr<CDiskEditSample>& kept, CCorvelEditSample& destination);
  bool ReuseResult(CDiskEditSample& kept, CCorvelEditSample& destination);
  // Whether channel ch of a sample with that layout takes part.
  bool TakesPart(const CCorvelSample& sample, int32_t ch) const;
  int32_t Channels(const CCorvelSample& sample) const { return sample.IsStereo() ? 2 : 1; }
  void SetChangeKind(int32_t kind);

 private:
  bool ShowsProgress(int32_t frames);
  bool CancelCheck();

  std::unique_ptr<CDiskEditSample> copy_;
  bool copyMade_ = false;
  int32_t channelMode_;
};

// Message 1322 for sample `number` under the sample's name ("???" without one).
void CorvelDspReportMemoryError(int32_t number, const CCorvelSample* sample);

// Maps a disk edit sample for one kernel and unmaps it on every way out.
class DspMappedCopy {
 public:
  explicit DspMappedCopy(CDiskEditSample& copy) : copy_(copy), ok_(copy.IsMapped() || copy.MapFile()) {
    if (ok_) copy_.UpdateFramePointers();
  }
  ~DspMappedCopy() {
    if (ok_) copy_.UnmapFile();
  }
  DspMappedCopy(const DspMappedCopy&) = delete;
  DspMappedCopy& operator=(const DspMappedCopy&) = delete;
  bool ok() const { return ok_; }

 private:
  CDiskEditSample& copy_;
  bool ok_;
};

// The first non-empty sample of the bank clipboard, or null.
CCorvelSample* GetClipboardSample();

// Runs fn with the engine held away from the bank; false (fn not run) when
// there is no bank sample or the guard refuses.
bool DspWithQuiesce(const std::function<void()>& fn);
