#pragma once
#include <cstdint>
#include <filesystem>

#include "os/OsMapping.h"
#include "samples/CorvelEditSample.h"

// An edit sample whose float frames live in a temporary file in the
// recording folder, mapped into memory while someone works on them. The file
// has no header: per channel one block of 4 zero floats, the frames and 64
// zero floats, the right block after the left. The file is deleted with the
// sample.
class CDiskEditSample : public CCorvelEditSample {
 public:
  // Copies the float frames of the source into a new file; left unmapped.
  CDiskEditSample(CCorvelSample& source, bool* ok);
  // Builds the file from interleaved float frames (the recorder's file) and
  // maps it. A stream shorter than the frames is a failure.
  CDiskEditSample(int32_t frameCount, int32_t channelCount, CCorvelStream* stream, bool* ok);
  // Sizes a new file, maps it and fills it from the source (16-bit frames are
  // widened to floats); unmapped again when asked. Without a file, only the
  // attributes are taken.
  CDiskEditSample(CCorvelSample& source, bool* ok, bool unmapAfter, bool noFile);
  ~CDiskEditSample() override;
  CDiskEditSample(const CDiskEditSample&) = delete;
  CDiskEditSample& operator=(const CDiskEditSample&) = delete;

  float* LeftFloats() override;
  float* RightFloats() override;
  // Never reads past the file's channel block; bytes asked for beyond it
  // read as zero.
  void CopyRawChannel(void* destination, uint32_t bytes, int32_t channel) override;

  bool MapFile();
  // The block pointers are left to the caller.
  void UnmapFile();
  void UpdateFramePointers();
  void MakeTempFileName();
  bool HasRoomOnDisk();
  // A new in-memory edit sample of frameCount frames with this one's frames
  // (cut off or padded with zeros); null on failure.
  CCorvelEditSample* CopyResized(int32_t frameCount, int32_t unused, bool adjustMarkers);
  // The selection as a plain sample named "New Sample"; null on failure.
  CCorvelSample* CopyToNewSample();

  bool IsMapped() const { return view_ != nullptr; }
  bool IsReady() const { return ready_; }
  const std::filesystem::path& GetTempPath() const { return tempPath_; }
  // Bytes of one channel block in the file.
  int64_t ChannelBlockBytes() const { return (static_cast<int64_t>(frameCount) + kGuardFloats) * 4; }

  static constexpr int32_t kLeadFloats = 4;
  static constexpr int32_t kTailFloats = 64;
  static constexpr int32_t kGuardFloats = kLeadFloats + kTailFloats;

 private:
  int32_t Channels() const { return IsStereo() ? 2 : 1; }

  std::filesystem::path tempPath_;
  void* view_ = nullptr;
  OsMappedFile mapping_;
  bool ready_ = false;
};
