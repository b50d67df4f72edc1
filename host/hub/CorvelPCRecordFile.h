#pragma once
// The engine's record sink: the audio thread converts each block of the
// record input into one of two page-aligned buffers and hands every full one
// to the audio file's writer. A buffer the writer still holds when the audio
// side comes back to it (a disk stall) ends the recording with status 5; the
// audio side never waits for the writer.
#include <atomic>
#include <cstdint>

#include "engine/core/CorvelEngine.h"

class CCorvelAudioFile;

class CCorvelPCRecordFile : public CCorvelRecordFile {
 public:
  static constexpr int kChannels = 2;
  static constexpr int kBytesPerSample = 4;  // 32-bit float, little-endian

  // ended is set by Finish (the recording-ended signal of the owner).
  CCorvelPCRecordFile(std::atomic<bool>* ended, CCorvelAudioFile* writer, int sampleRate);
  ~CCorvelPCRecordFile() override;
  CCorvelPCRecordFile(const CCorvelPCRecordFile&) = delete;
  CCorvelPCRecordFile& operator=(const CCorvelPCRecordFile&) = delete;

  static int FramesPerBuffer(int sampleRate);
  bool Valid() const { return buffers_[0] && buffers_[1]; }

  // Audio thread.
  bool WriteBlock(CCorvelBuffer& input) override;
  void Finish() override;
  // Hands the frames of the unfinished buffer to the writer; for the GUI
  // side once no block is in the file any more (the engine stopped rendering).
  void SubmitTail();

  int FramesPerBuffer() const { return framesPerBuffer_; }
  int64_t FramesRecorded() const { return framesRecorded_.load(std::memory_order_acquire); }
  // 0, or 5 when a buffer could not be handed over or written.
  int Status() const { return status_.load(std::memory_order_acquire); }
  bool Overrun() const { return overrun_.load(std::memory_order_acquire); }
  int SampleRate() const { return rate_; }

 private:
  bool Hand(int buffer, int frames);

  std::atomic<bool>* ended_;
  CCorvelAudioFile* writer_;
  int rate_;
  int framesPerBuffer_;
  float* buffers_[2] = {};
  std::atomic<bool> busy_[2] = {false, false};
  int current_ = 0;
  int framesInBuffer_ = 0;
  bool tailHanded_ = false;
  std::atomic<int64_t> framesRecorded_{0};
  std::atomic<int> status_{0};
  std::atomic<bool> overrun_{false};
};
