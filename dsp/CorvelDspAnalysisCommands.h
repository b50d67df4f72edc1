#pragma once
// The commands that analyse a sample (Beat Analysis) or work on the balance
// of its channels (Centrisol), and the live looping preview of the latter.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "commands/K7MarkerCommands.h"
#include "dsp/BeatAnalysis.h"
#include "dsp/Centrisol.h"
#include "dsp/CorvelDspCommand.h"

inline constexpr uint32_t kLabelBeatAnalysis = 16418;

// Runs the tempo detector over a bank sample and sets its tempo, beat
// markers with bar starts, slice markers and (when asked) note markers.
// Undo is the whole-list one: the markers and onsets of construction time
// come back; the detected tempo stays.
class CorvelDspBeatAnalysisCommand : public ACorvelBeatsCommand {
 public:
  CorvelDspBeatAnalysisCommand(CorvelNexus* hub, int32_t sampleNumber, int32_t tempoLow, int32_t tempoHigh,
                               int32_t trackingMode, int32_t rhythmTemplate, int32_t beatsPerBar,
                               bool createNoteMarkers, bool createBeatMarkers);
  bool Do() override;
  bool Undo() override;

 private:
  void Restored(CCorvelSample* sample) override;

  BeatAnalysisSettings settings_;
  float detected_ = 0.0f;  // the sample's tempo when Undo began
};

// Extracts or suppresses a pan position of a stereo selection.
class CorvelDspVoxCommand : public CorvelDspCommand {
 public:
  CorvelDspVoxCommand(CorvelNexus* hub, CCorvelEditSample& source, const CentrisolSettings& settings = {});
  bool Process(CCorvelEditSample& destination) override;
  // Called with the frame offset of each processed hop while a preview runs.
  virtual void OnProgress(int32_t) {}
  const CentrisolSettings& Settings() const { return settings_; }

  enum State : int32_t { kIdle = 0, kStarted = 1, kPlaying = 2, kStopRequested = 3 };
  int32_t State() const { return state_.load(); }

 protected:
  // The kernel's preview hook; the command makes one pass without one.
  virtual CentrisolPreviewHop* PreviewHop() { return nullptr; }

  CentrisolSettings settings_;
  std::atomic<int32_t> state_{kIdle};
};

// What the preview asks of the audition: Start from the preview thread; Stop
// (release, poll the audition flag every 5 ms at most 100 times, clear the
// auditioned sample), the flag and the play position in frames.
class CorvelDspPreviewAudition {
 public:
  virtual ~CorvelDspPreviewAudition() = default;
  virtual void Start(CCorvelSample* sample, int32_t key) = 0;
  virtual void Stop() = 0;
  virtual bool Active() = 0;
  virtual double PlayPosition() = 0;
};
// The audition every preview uses; null: previews run without being heard.
void CorvelDspInstallPreviewAudition(CorvelDspPreviewAudition* audition);

// The settings the dialog changes while the preview runs, word by word, read
// by the preview thread at every hop.
class CentrisolLiveSettings {
 public:
  CentrisolLiveSettings() { Store(CentrisolSettings{}); }
  void Store(const CentrisolSettings& s);
  CentrisolSettings Load() const;

 private:
  std::atomic<float> pan_, gainDb_;
  std::atomic<int32_t> lowHz_, highHz_, width_, sweep_, pitch_;
  std::atomic<bool> normalize_, crossfade_;
};

// Runs the kernel on a worker thread over a looping copy of the selection
// while the user changes the settings and listens.
class CorvelDspVoxPreview : public CorvelDspVoxCommand, private CentrisolPreviewHop {
 public:
  CorvelDspVoxPreview(CorvelNexus* hub, CCorvelEditSample& source);
  ~CorvelDspVoxPreview() override;

  // Only when idle and there is a preview sample.
  bool Start();
  // Ends the thread and the audition; only while started or playing.
  void Stop();
  void OnProgress(int32_t offset) override;

  CentrisolLiveSettings& Live() { return live_; }
  // The looping copy of the selection being processed, or null when the
  // selection is not stereo or could not be read.
  CCorvelEditSample* PreviewSample() const { return preview_.get(); }
  void ThreadHook();

 private:
  CentrisolPreviewHop* PreviewHop() override { return State() != kIdle ? this : nullptr; }
  bool OnHop(int32_t offset, CentrisolSettings& settings) override;

  std::unique_ptr<CCorvelEditSample> preview_;
  CentrisolLiveSettings live_;
  std::thread thread_;
  std::atomic<bool> auditioning_{false};
};
