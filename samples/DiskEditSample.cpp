/*
 * Keeps an edit sample's float frames in a temporary file and moves them between that file, other
 * samples and a recorder's stream. The constructors pick a file name, check the disk room and
 * write the frames, and ready_ records whether the whole job succeeded. Work on the frames needs
 * MapFile followed by UpdateFramePointers, because leftBlock and rightBlock are plain addresses
 * inside the view and are worthless once UnmapFile has run. The copying methods work in either
 * state: CopyResized reads the file directly when no view exists, and CopyToNewSample maps it for
 * the length of the call.
 */
#include "samples/DiskEditSample.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "os/OsFile.h"
#include "os/OsWritableMapping.h"
#include "platform/CorvelPlatform.h"
#include "platform/CorvelRecordingDirectory.h"
#include "samples/CorvelSampleEdits.h"

namespace {

// A raw file written float by float through a buffer; remembers whether
// every float went out.
class FloatWriter {
 public:
  explicit FloatWriter(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "wb")) { ok_ = file_; }
  ~FloatWriter() { Close(); }
  // After the first short write nothing more goes out, so callers can write the whole file and ask
  // Close once for the verdict.
  void Put(const float* values, size_t n) {
    if (ok_ && n && std::fwrite(values, 4, n, file_) != n) ok_ = false;
  }
  void Zeros(size_t n) {
    static const float zeros[64] = {};
    while (n > 0) {
      const size_t k = std::min<size_t>(n, 64);
      Put(zeros, k);
      n -= k;
    }
  }
  // Sizes the file by writing its last float only.
  void SizeTo(int64_t bytes) {
    // Seeking past the end and writing there makes the file grow; on POSIX systems the skipped
    // bytes read back as zeros, which is what leaves the unwritten guard floats silent.
    if (!ok_ || bytes < 4 || std::fseek(file_, static_cast<long>(bytes - 4), SEEK_SET) != 0) {
      ok_ = false;
      return;
    }
    Zeros(1);
  }
  bool Close() {
    // fclose writes out what is still buffered, so a full disk may show only here. The cleared
    // pointer lets the destructor call Close again without effect, and the verdict is kept.
    if (file_ && std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
    return ok_;
  }

 private:
  std::FILE* file_;
  bool ok_;
};

}  // namespace

CDiskEditSample::CDiskEditSample(CCorvelSample& source, bool* ok) {
  CopyAttributes(source);
  const float* left = source.GetLeftFloats();
  const float* right = IsStereo() ? source.GetRightFloats() : nullptr;
  const bool floats = source.width == 4 && left && (!IsStereo() || right);
  width = 4;
  bytesPerChannel = 4 * frameCount;
  MakeTempFileName();
  if (floats && !tempPath_.empty() && HasRoomOnDisk()) {
    FloatWriter out(tempPath_);
    for (int32_t c = 0; c < Channels(); ++c) {
      out.Zeros(kLeadFloats);
      out.Put(c ? right : left, static_cast<size_t>(frameCount));
      out.Zeros(kTailFloats);
    }
    ready_ = out.Close();
  }
  leftBlock = rightBlock = nullptr;
  if (ok) *ok = ready_;
}

CDiskEditSample::CDiskEditSample(int32_t frames, int32_t channels, CCorvelStream* stream, bool* ok) {
  viewValue = 0;
  viewFlag = 1;
  frameCount = std::max(frames, 0);
  width = 4;
  bytesPerChannel = 4 * frameCount;
  channelFlags = channels > 1 ? kCvChannelStereo : kCvChannelMono;
  MakeTempFileName();
  if (stream && !tempPath_.empty() && HasRoomOnDisk()) {
    FloatWriter out(tempPath_);
    const int32_t interleaved = channels > 1 ? 2 : 1;
    constexpr int32_t kChunkFrames = 4096;
    std::vector<float> in(static_cast<size_t>(kChunkFrames) * interleaved);
    std::vector<float> channel(kChunkFrames);
    bool complete = true;
    // The stream is interleaved but the file holds one channel after the other, so the stream is
    // read from its start once per channel.
    for (int32_t c = 0; c < interleaved && complete; ++c) {
      out.Zeros(kLeadFloats);
      stream->Seek(0);
      for (int32_t f = 0; f < frameCount && complete; f += kChunkFrames) {
        const int32_t n = std::min(kChunkFrames, frameCount - f);
        const auto bytes = static_cast<int32_t>(n * interleaved * 4);
        // A recording shorter than its frame count must not pass for one
        // that ends in silence.
        if (stream->Read(in.data(), static_cast<uint32_t>(bytes)) != bytes) {
          complete = false;
          break;
        }
        for (int32_t k = 0; k < n; ++k) channel[k] = in[static_cast<size_t>(k * interleaved + c)];
        out.Put(channel.data(), static_cast<size_t>(n));
      }
      out.Zeros(kTailFloats);
    }
    // A short read is no write error, so the writer alone would report success; both verdicts are
    // needed.
    ready_ = out.Close() && complete;
  }
  leftBlock = rightBlock = nullptr;
  if (ready_ && MapFile()) UpdateFramePointers();
  if (ok) *ok = ready_ && IsMapped();
}

CDiskEditSample::CDiskEditSample(CCorvelSample& source, bool* ok, bool unmapAfter, bool noFile) {
  CopyAttributes(source);
  leftBlock = rightBlock = nullptr;
  // Without a path MapFile refuses and the destructor deletes nothing, so this object is ready
  // only as a carrier of attributes.
  if (noFile) {
    tempPath_.clear();
    ready_ = true;
    if (ok) *ok = true;
    return;
  }
  const int16_t sourceWidth = source.width;
  bool sized = false;
  MakeTempFileName();
  if ((sourceWidth == 2 || sourceWidth == 4) && !tempPath_.empty() && HasRoomOnDisk()) {
    FloatWriter out(tempPath_);
    // The full size must exist before mapping. Mono with 1000 frames takes (1000 + 68) * 4 = 4272
    // bytes, stereo twice that.
    out.SizeTo(Channels() * ChannelBlockBytes());
    sized = out.Close();
  }
  if (sized && MapFile()) {
    UpdateFramePointers();
    const int64_t block = ChannelBlockBytes();
    bool filled = true;
    for (int32_t c = 0; c < Channels(); ++c) {
      uint8_t* to = c ? rightBlock : leftBlock;
      if (source.IsStreamed()) {
        // A streamed source is asked for its raw block, spare frames included, hence no offset
        // here, unlike the memcpy below. The minimum keeps the copy inside this channel's block in
        // the file.
        const int64_t raw = static_cast<int64_t>(sourceWidth) * (static_cast<int64_t>(frameCount) + kCvSpareFrames);
        source.CopyRawChannel(to, static_cast<uint32_t>(std::min(raw, block)), c);
      } else if (const void* from = source.GetChannelData(c)) {
        std::memcpy(to + kCvGuardFrames * sourceWidth, from, static_cast<size_t>(sourceWidth) * frameCount);
      } else {
        filled = false;
      }
    }
    if (sourceWidth == 2) {
      for (int32_t c = 0; c < Channels(); ++c) {
        uint8_t* b = c ? rightBlock : leftBlock;
        auto* shorts = reinterpret_cast<int16_t*>(b);
        // Both pointers name the same bytes: the 16-bit frames fill the lower half of the block
        // and are widened in place. Float 5 covers shorts 10 and 11, both already converted by
        // then, and index k stays index k, so the frames keep their place behind the lead.
        auto* floats = reinterpret_cast<float*>(b);
        // Downwards, so that no 16-bit sample is overwritten before it is read.
        for (int64_t k = frameCount + kGuardFloats - 1; k >= 0; --k) floats[k] = CvShortToFloat(shorts[k]);
      }
      width = 4;
      bytesPerChannel *= 2;
    }
    if (!IsStereo()) rightBlock = leftBlock;
    ValidateLoops();
    ready_ = filled;
    if (unmapAfter) {
      UnmapFile();
      leftBlock = rightBlock = nullptr;
    }
  }
  if (ok) *ok = ready_;
}

CDiskEditSample::~CDiskEditSample() {
  // The view is released before the file is deleted, as some systems refuse to delete a mapped
  // file.
  UnmapFile();
  if (!tempPath_.empty()) OsDeleteFile(tempPath_);
  // The blocks were the file's, not pages of the heap.
  leftBlock = rightBlock = nullptr;
}

float* CDiskEditSample::LeftFloats() {
  return view_ ? reinterpret_cast<float*>(static_cast<uint8_t*>(view_) + kLeadFloats * 4) : nullptr;
}

float* CDiskEditSample::RightFloats() {
  if (!view_ || !IsStereo()) return nullptr;
  // In a stereo file of 1000 frames the right channel's first frame lies at byte 4272 + 16 = 4288.
  return reinterpret_cast<float*>(static_cast<uint8_t*>(view_) + ChannelBlockBytes() + kLeadFloats * 4);
}

void CDiskEditSample::CopyRawChannel(void* destination, uint32_t bytes, int32_t channel) {
  const uint8_t* block = ChannelBlock(channel);
  if (!destination || !block) return;
  const auto have = static_cast<uint32_t>(std::min<int64_t>(bytes, ChannelBlockBytes()));
  std::memcpy(destination, block, have);
  if (bytes > have) std::memset(static_cast<uint8_t*>(destination) + have, 0, bytes - have);
}

bool CDiskEditSample::MapFile() {
  if (view_) return true;
  if (tempPath_.empty()) return false;
  void* view = nullptr;
  OsMappedFile record;
  // A file shorter than its channel blocks is refused, since the pointers worked out from the view
  // would run past its end. view_ is set only on success, so a failed call leaves the sample
  // unmapped and may be repeated.
  if (!OsMapFileReadWrite(tempPath_, &view, &record) || record.size < Channels() * ChannelBlockBytes()) {
    OsUnmapFile(view, &record);
    return false;
  }
  view_ = view;
  mapping_ = record;
  return true;
}

void CDiskEditSample::UnmapFile() {
  if (!view_) return;
  OsUnmapFile(view_, &mapping_);
  view_ = nullptr;
  mapping_ = OsMappedFile{};
}

void CDiskEditSample::UpdateFramePointers() {
  if (!view_) return;
  leftBlock = static_cast<uint8_t*>(view_);
  rightBlock = IsStereo() ? leftBlock + ChannelBlockBytes() : leftBlock;
}

void CDiskEditSample::MakeTempFileName() {
  tempPath_.clear();
  const std::filesystem::path folder = GetRecordingDirectory();
  if (folder.native().size() > 4000) return;  // no room left for a file name
  tempPath_ = OsCreateUniqueFile(folder, "KDS", ".tmp");
}

bool CDiskEditSample::HasRoomOnDisk() {
  const std::filesystem::path folder = tempPath_.empty() ? GetRecordingDirectory() : tempPath_.parent_path();
  // Needs frameCount and the channel flags set first, as the size comes from them. The comparison
  // is strict: exactly enough space is refused.
  return OsAvailableDiskSpace(folder) > static_cast<uint64_t>(Channels() * ChannelBlockBytes());
}

CCorvelEditSample* CDiskEditSample::CopyResized(int32_t n, int32_t /*unused*/, bool adjustMarkers) {
  if (n < 0) return nullptr;
  bool ok = false;
  auto copy = std::make_unique<CCorvelEditSample>(n, IsStereo(), &ok);
  if (!ok) return nullptr;
  // Set aside before CopyAttributes and put back after it, so the copy keeps its own memory and
  // length whatever that call overwrites.
  uint8_t* blocks[2] = {copy->leftBlock, copy->rightBlock};
  const int32_t frames = copy->frameCount, bytes = copy->bytesPerChannel;
  const uint8_t flags = copy->channelFlags;
  const int16_t w = copy->width;
  copy->CopyAttributes(*this);
  copy->leftBlock = blocks[0];
  copy->rightBlock = blocks[1];
  copy->frameCount = frames;
  copy->bytesPerChannel = bytes;
  copy->channelFlags = flags;
  copy->width = w;
  const int32_t f = frameCount;
  if (n < f && adjustMarkers) copy->ShiftMarkersForDelete(n, f - n);
  const int32_t m = std::min(n, f);
  if (view_) {
    MoveFrames(copy->LeftFloats(), GetLeftFloats(), m);
    if (IsStereo()) MoveFrames(copy->RightFloats(), GetRightFloats(), m);
  } else {
    if (tempPath_.empty()) return nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(tempPath_.c_str(), "rb"), std::fclose);
    if (!in) return nullptr;
    for (int32_t c = 0; c < Channels(); ++c) {
      const long at = static_cast<long>(c * ChannelBlockBytes() + kLeadFloats * 4);
      float* to = c ? copy->RightFloats() : copy->LeftFloats();
      if (std::fseek(in.get(), at, SEEK_SET) != 0 || std::fread(to, 4, static_cast<size_t>(m), in.get()) != static_cast<size_t>(m))
        return nullptr;
    }
  }
  for (int32_t c = 0; c < Channels() && n > f; ++c)
    std::fill(copy->Floats(c) + f, copy->Floats(c) + n, 0.0f);
  if (copy->selectionStart == -1 && copy->selectionEnd == -1) {
    copy->selectionStart = 0;
    copy->selectionEnd = n - 1;
    copy->SetChannelFlags(1, 1);
  } else {
    // With n of 600 a selection of 100 to 900 ends at 599, and 700 to 900 becomes 599 to 599.
    // Clamping cannot swap the ends, so the test below catches only a selection that was already
    // reversed or half set, such as 5 to -1.
    copy->selectionStart = std::min(copy->selectionStart, n - 1);
    copy->selectionEnd = std::min(copy->selectionEnd, n - 1);
    if (copy->selectionEnd < copy->selectionStart) {
      copy->selectionStart = 0;
      copy->selectionEnd = n - 1;
    }
  }
  return copy.release();
}

CCorvelSample* CDiskEditSample::CopyToNewSample() {
  uint8_t* saved[2] = {leftBlock, rightBlock};
  // Remembers who mapped the file: a view that existed before the call must survive it, while one
  // made here is dropped again at the end along with the pointers into it.
  const bool mappedHere = !view_;
  if (mappedHere) {
    if (!MapFile()) return nullptr;
    UpdateFramePointers();
  }
  const int32_t first = selectionStart < 0 ? 0 : selectionStart;
  const int32_t last = selectionEnd < 0 ? frameCount - 1 : selectionEnd;
  auto* copy = new CCorvelSample(this, first, last, firstChannel != 0, secondChannel != 0);
  copy->selectionStart = 0;
  copy->selectionEnd = copy->frameCount - 1;
  copy->SetChannelFlags(1, 1);
  static constexpr char16_t kName[] = u"New Sample";
  copy->SetName(kName, static_cast<uint32_t>(std::char_traits<char16_t>::length(kName)));
  copy->storageFlags |= kCvStorageChanged;
  if (!copy->HasFrames()) {
    delete copy;
    copy = nullptr;
  }
  if (mappedHere) {
    UnmapFile();
    leftBlock = saved[0];
    rightBlock = saved[1];
  }
  return copy;
}
