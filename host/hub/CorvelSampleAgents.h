#pragma once
// The sample agents: through them the sample editor, the browser, the
// sample-processing commands and the import code copy bank samples out,
// audition them and store them back. Every bank change they make runs inside
// the quiesce guard; everything here runs on the user interface's thread.
#include <cstdint>
#include <filesystem>

class CorvelNexus;
class CCorvelSample;
class CCorvelEditSample;

// What a waveform display keeps of the working copy it shows: the two
// channels' frame data and the frame count.
struct CorvelWaveDisplayCache {
  const void* data[2] = {nullptr, nullptr};
  int32_t frames = 0;
};

class SampleIpcAgentBase {
 public:
  explicit SampleIpcAgentBase(CorvelNexus* hub, int32_t index = -1) : hub_(hub), index_(index), engineHub_(hub) {}
  virtual ~SampleIpcAgentBase() = default;
  SampleIpcAgentBase(const SampleIpcAgentBase&) = delete;
  SampleIpcAgentBase& operator=(const SampleIpcAgentBase&) = delete;

  // The bank's sample at index; null without a hub, data manager or bank, or
  // outside the sample list.
  CCorvelSample* GetBankSample(int32_t index) const;
  // A new float copy of bank sample index, which the caller owns; null when
  // there is none, it has no frames, or the engine could not be held away.
  CCorvelEditSample* EditSampleCopy(int32_t index);
  // Puts the sample into the bank at index, keeping the old sample's
  // category and taking the new one's selection and play flags. The sample is
  // taken over whatever the result: on failure it is deleted and the bank
  // keeps the old one. True when the store succeeded.
  bool StoreSample(CCorvelSample* sample, int32_t index);

  CorvelNexus* Hub() const { return hub_; }
  int32_t Index() const { return index_; }
  CCorvelSample* Sample() const { return sample_; }

 protected:
  CorvelNexus* hub_;
  int32_t index_;
  CCorvelSample* sample_ = nullptr;
  CorvelNexus* engineHub_;
};

// An agent that owns its sample: its end stops an audition of it first.
class SampleIpcAgent : public SampleIpcAgentBase {
 public:
  using SampleIpcAgentBase::SampleIpcAgentBase;
  ~SampleIpcAgent() override;

 protected:
  // The audition stop when the sample playing is the agent's own.
  void StopOwnAudition();
};

// The sample editor's agent: one working copy at a time.
class SampleEditAgent : public SampleIpcAgent {
 public:
  explicit SampleEditAgent(CorvelNexus* hub) : SampleIpcAgent(hub, 0) {}

  // The agent's new working copy of bank sample index, or null.
  CCorvelSample* EditSample(int32_t index);
  void ReleaseEditSample();
  // Stores an edited sample back into the bank at the number written in it;
  // the edited sample stays the caller's.
  bool CommitEdit(CCorvelEditSample* edited);
  void SetSelection(int32_t start, int32_t end, bool flagA, bool flagB);
  void Audition(int key);
  void StopAudition();
  // While an audition plays: it loops over start..end.
  void SetAuditionRange(int32_t start, int32_t end);
  // The waveform displays that cache the working copy's frames; cleared
  // whenever the copy goes.
  void SetDisplays(CorvelWaveDisplayCache* first, CorvelWaveDisplayCache* second) {
    displays_[0] = first;
    displays_[1] = second;
  }

 private:
  CorvelWaveDisplayCache* displays_[2] = {nullptr, nullptr};
};

// Auditions a bank sample, or with index 0 the previewed one; the sample is
// borrowed.
class SampleAuditionAgent : public SampleIpcAgent {
 public:
  explicit SampleAuditionAgent(CorvelNexus* hub) : SampleIpcAgent(hub, 0) {}
  ~SampleAuditionAgent() override;

  // Always at key 60, whatever key is asked for.
  void StartAudition(int32_t index, int key);
  void StopAudition();
};

// Copies a bank sample out and stores a result back; the copy is the caller's.
class SampleTransferAgent : public SampleIpcAgentBase {
 public:
  explicit SampleTransferAgent(CorvelNexus* hub) : SampleIpcAgentBase(hub) {}
};

// Owns the audio the acquisition dialog plays and chops: a finished
// recording or a loaded audio file.
class EditSampleHolder {
 public:
  explicit EditSampleHolder(CorvelNexus* hub) : hub_(hub) {}
  ~EditSampleHolder() { Release(); }
  EditSampleHolder(const EditSampleHolder&) = delete;
  EditSampleHolder& operator=(const EditSampleHolder&) = delete;

  void Release();
  // Takes a sample over in place of the one held (an audition of that stops).
  void Adopt(CCorvelSample* sample);
  // The recorder's file of interleaved float frames as a disk-backed stereo
  // sample; null (and nothing held) when the file does not hold the frames.
  CCorvelSample* LoadRecordedSample(const std::filesystem::path& path, int32_t frames, int32_t channels,
                                    uint32_t rate);
  CCorvelSample* Sample() const { return sample_; }
  CorvelNexus* Hub() const { return hub_; }

 private:
  friend CCorvelSample* LoadAuditionSampleFromFile(EditSampleHolder* holder, const std::filesystem::path& path);
  void Forget();
  CCorvelSample* sample_ = nullptr;
  CorvelNexus* hub_;
};

// A WAV, AIFF, MP3 or REX2 file as the holder's audition sample in float
// frames; null (and nothing held) when it cannot be read or its extension
// names no audio type.
CCorvelSample* LoadAuditionSampleFromFile(EditSampleHolder* holder, const std::filesystem::path& path);

// The status of the last store (0 at start-up); the sample editor reads it,
// the processing commands clear it before they store.
int32_t CorvelLastStoreStatus();
void CorvelSetLastStoreStatus(int32_t status);
