#pragma once
// One recording at a time from the engine's record input: the record input
// goes into a temporary file, becomes the source sample, and chosen regions
// of it are written as WAV or AIFF files for the acquisition dialog to import.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/hub/CorvelSampleAgents.h"
#include "platform/CorvelTypes.h"

class CorvelNexus;
class CCorvelPCAudioFile;
class CCorvelPCRecordFile;
class CCorvelSample;

struct AcquisitionRegion {
  std::filesystem::path path;
  int32_t first = 0, last = 0;  // frames, inclusive
  CorvelTag type = 0;           // "WAVE" or "AIFF"
  int32_t writerOption = 2;     // the writers' sample width: 2 16-bit, otherwise 24-bit
};

class AcquisitionManager {
 public:
  explicit AcquisitionManager(CorvelNexus* hub);
  ~AcquisitionManager();
  AcquisitionManager(const AcquisitionManager&) = delete;
  AcquisitionManager& operator=(const AcquisitionManager&) = delete;

  // False without an engine, while recording, or when the temporary file
  // cannot be made in the recording folder.
  bool StartRecording();
  // Ends a recording: every frame recorded, the last partial buffer
  // included, is in the file when it returns. Then RecordingStatus tells
  // whether the recording is whole.
  bool Stop();
  // 0 the recording is whole; 5 a write failed or the disk fell behind (the
  // file holds the frames up to there); 6 the file could not be created.
  int RecordingStatus() const { return status_; }
  bool Overrun() const { return overrun_; }
  // The temporary file becomes the source sample (when keep) and is removed.
  void FinishRecording(bool keep);
  // The recording's frames while recording; while the source sample plays,
  // the frame it plays; otherwise 0.
  int64_t GetPosition() const;
  // Plays frames start..end of the source sample through the audition, once;
  // start >= end plays the whole sample. False without an engine.
  bool PlayRange(int32_t start, int32_t end);
  bool Recording() const { return recording_; }
  bool WriteRegions(const std::vector<AcquisitionRegion>& regions);

  // An audition sample (a recording, or a file loaded through the holder)
  // plays the range PlayRange gives it; any other plays whole.
  CCorvelSample* SourceSample() const { return holder_.Sample(); }
  void SetSourceSample(std::unique_ptr<CCorvelSample> sample);
  EditSampleHolder& Holder() { return holder_; }
  // How long Stop waits for the engine's block that ends the recording.
  void SetEngineWait(int ms) { engineWaitMs_ = ms; }
  const std::filesystem::path& TemporaryPath() const { return tempPath_; }
  const std::filesystem::path& RecordingFolder() const { return folder_; }
  uint64_t BytesWritten() const { return bytesWritten_; }
  // Frames the engine handed the last recording.
  int64_t FramesRecorded() const { return framesRecorded_; }

 private:
  void DeleteFiles();

  CorvelNexus* hub_;
  // Owns the source sample; destroyed after the files, with the hub alive.
  EditSampleHolder holder_;
  std::filesystem::path folder_;
  std::filesystem::path tempPath_;
  std::unique_ptr<CCorvelPCAudioFile> audioFile_;
  std::unique_ptr<CCorvelPCRecordFile> recordFile_;
  std::atomic<bool> ended_{false};
  bool recording_ = false;
  int status_ = 0;
  bool overrun_ = false;
  uint64_t bytesWritten_ = 0;
  int64_t framesRecorded_ = 0;
  int engineWaitMs_ = 10000;
};
