// Moving a streamed sample's frames between its source and memory or another
// stream, and attaching a source in place of reading frames. Writing into a
// bank never holds a whole streamed sample in memory: planes are copied block
// by block and audio-file frames converted chunk by chunk.
#include <algorithm>
#include <cstring>

#include "platform/CorvelPlatform.h"
#include "samples/CorvelStreamSample.h"

namespace {
// At 65536 frames a chunk, 16-bit stereo needs 262144 bytes in each scratch buffer of
// WriteInterleaved, however long the sample is.
constexpr int32_t kChunkFrames = 1 << 16;

// Holds a block from the platform's allocator for a scope.
struct ScratchBlock {
  // A size that doesn't fit in 32 bits leaves data null instead of being cut down to a smaller
  // block, so callers test data before use.
  explicit ScratchBlock(uint64_t bytes)
      : data(bytes <= 0xFFFFFFFFull ? static_cast<uint8_t*>(gCorvelPlatform->Alloc(static_cast<uint32_t>(bytes)))
                                    : nullptr) {}
  ~ScratchBlock() {
    if (data) gCorvelPlatform->Free(data);
  }
  // A copy would free the same block a second time.
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  uint8_t* data;
};

// Bytes are gathered from the least significant up. Big-endian 12 34 takes p[1] first, then p[0]
// shifted by 8, giving 0x1234. The result isn't sign-extended; callers cast it.
uint32_t GetField(const uint8_t* p, int32_t n, bool little) {
  uint32_t v = 0;
  for (int32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[little ? i : n - 1 - i]) << (8 * i);
  return v;
}

// One audio-file sample in the in-memory width: 8-bit (unsigned in WAV,
// signed in AIFF) and 16-bit become 16-bit, 24- and 32-bit become float.
void ConvertFileSample(const uint8_t* p, int32_t fileWidth, bool little, bool isFloat, uint8_t* out) {
  switch (fileWidth) {
    case 1: {
      // Byte order stands in for the file kind here. Unsigned 0, 128 and 255 become -32640, 0 and
      // 32385, so the product always fits 16 bits.
      const auto v = static_cast<int16_t>(little ? (p[0] - 128) * 255 : static_cast<int8_t>(p[0]) * 255);
      std::memcpy(out, &v, 2);
      break;
    }
    case 2: {
      const auto v = static_cast<int16_t>(GetField(p, 2, little));
      std::memcpy(out, &v, 2);
      break;
    }
    case 3: {
      // Shifting up by 8 brings the 24-bit sign to bit 31, and the signed shift back spreads it:
      // 0xFFFFFF becomes 0xFFFFFF00, then -1.
      const auto v = static_cast<int32_t>(GetField(p, 3, little) << 8) >> 8;
      const auto x = static_cast<float>(v * (1.0 / 8388607.0));
      std::memcpy(out, &x, 4);
      break;
    }
    default: {
      const uint32_t v = GetField(p, 4, little);
      float x;
      // GetField has already undone the file's byte order, so a float only needs its bits copied;
      // an integer is scaled to about -1 to 1.
      if (isFloat)
        std::memcpy(&x, &v, 4);
      else
        x = static_cast<float>(static_cast<int32_t>(v) * (1.0 / 2147483647.0));
      std::memcpy(out, &x, 4);
    }
  }
}

// Pads the stream to a multiple of 4 with zero bytes.
int64_t AlignToFour(CCorvelStream* s) {
  static const uint8_t zeros[4] = {};
  const int64_t p = s->Tell();
  // At position 10, p & 3 is 2, so two zeros are written and 12 is returned. Callers record that
  // as the start of a plane.
  if (p & 3) s->Write(zeros, static_cast<uint32_t>(4 - (p & 3)));
  return s->Tell();
}

// Keeps a stream's byte order and status across a read of a sample's source.
struct SourceScope {
  // The old order and status are saved before the body changes them. Clearing the status makes
  // Failed report only errors raised within the scope.
  SourceScope(CCorvelStream* s, uint32_t order) : stream(s), savedOrder(s->GetByteOrder()), savedStatus(s->GetStatus()) {
    s->ClearStatus();
    s->SetByteOrder(order);
  }
  // The old status comes back here and hides a failed read, so Failed must be asked before the
  // scope ends.
  ~SourceScope() {
    stream->SetByteOrder(savedOrder);
    stream->SetStatus(savedStatus);
  }
  bool Failed() const { return stream->GetStatus() != kCorvelOk; }
  CCorvelStream* stream;
  uint32_t savedOrder;
  int32_t savedStatus;
};
}  // namespace

int64_t CCorvelStreamSample::ChannelSourcePosition(int32_t c) const {
  // A negative entry means no explicit position was set; the plane is then found from the sample's
  // body and its layout offset.
  if (channelPosition[c] >= 0) return channelPosition[c];
  return bodyStart_ + layoutOffsets[c];
}

// Brings all frames into memory but leaves streamed set. It returns no status: after a failure the
// frames are freed, so callers test HasFrames.
void CCorvelStreamSample::Load() {
  if (!dataStream || !streamed) return;
  bool failed;
  {
    SourceScope scope(dataStream, audioFile ? fileOrder_ : kCorvelLittleEndian);
    if (audioFile) {
      LoadFileFrames();
    } else {
      FreeFrames();
      ReadFrameBlock(dataStream, ChannelSourcePosition(0), 0);
      // A mono sample has one block, and both pointers name it.
      if (IsStereo())
        ReadFrameBlock(dataStream, ChannelSourcePosition(1), 1);
      else
        rightBlock = leftBlock;
    }
    // Taken inside the scope, whose end puts the stream's earlier status back.
    failed = scope.Failed();
  }
  if (failed || !HasFrames())
    FreeFrames();
  else
    ZeroGuardFrames();
}

void CCorvelStreamSample::LoadFileFrames() {
  FreeFrames();
  dataStream->Seek(channelPosition[0]);
  // CopyFileFrames leaves width at the in-memory size, so the file's own width is restored before
  // its frames are read again.
  width = fileWidth_;
  // The base version is named because this class's override only attaches the stream and reads
  // nothing.
  CCorvelSample::ReadAudioFrames(dataStream);
}

// On failure the sample goes on streaming as before. Without detach the frames are loaded while
// the streaming setup stays in place.
bool CCorvelStreamSample::MakeResident(bool detach) {
  Load();
  if (!HasFrames()) {
    FreeFrames();
    return false;
  }
  if (detach && streamed) {
    // Streaming is torn down before the data stream it reads from is let go.
    ReleaseStreaming();
    // A sample from a pool file keeps that file as its data stream, as every
    // in-memory pool sample does, so that replacing it can still retire it.
    if (audioFile || poolNumber == -1) ReleaseDataStream();
    ResetStreamingFields();
  }
  return true;
}

// Unlike MakeResident, this loads nothing first and releases the data stream whatever kind of
// source it is.
void CCorvelStreamSample::DropStreaming() {
  ReleaseStreaming();
  ReleaseDataStream();
  ResetStreamingFields();
}

void CCorvelStreamSample::WriteInterleaved(CCorvelStream* s) {
  if (!dataStream || !streamed || HasFrames()) return CCorvelSample::WriteInterleaved(s);
  // Audio files take the route through memory. No frames were loaded on entry, so FreeFrames drops
  // only what Load brought in here.
  if (audioFile) {
    Load();
    CCorvelSample::WriteInterleaved(s);
    FreeFrames();
    return;
  }
  const int32_t w = width;
  const int32_t channels = Channels();
  // Holds two planes side by side, each with room for a full chunk: in 16-bit stereo the right
  // channel starts at byte 131072, even when the last chunk is short.
  ScratchBlock planes(static_cast<uint64_t>(kChunkFrames) * w * 2);
  ScratchBlock out(static_cast<uint64_t>(kChunkFrames) * w * 2);
  if (!planes.data || !out.data) {
    s->SetStatus(kCorvelNoMemory);
    return;
  }
  SourceScope scope(dataStream, kCorvelLittleEndian);
  for (int32_t f0 = 0; f0 < frameCount; f0 += kChunkFrames) {
    const int32_t n = std::min(kChunkFrames, frameCount - f0);
    for (int32_t c = 0; c < channels; ++c) {
      const int64_t at = ChannelSourcePosition(c) + static_cast<int64_t>(f0) * w;
      dataStream->Seek(at);
      // A short read is reported on the output stream, since the scope restores the source's own
      // status.
      if (dataStream->Read(planes.data + static_cast<size_t>(c) * kChunkFrames * w, static_cast<uint32_t>(n * w)) !=
          n * w) {
        s->SetStatus(kCorvelNoStream);
        return;
      }
    }
    uint8_t* p = out.data;
    for (int32_t f = 0; f < n; ++f)
      for (int32_t c = 0; c < channels; ++c, p += w) {
        // Frame by frame, one sample is taken from each plane, giving L0 R0 L1 R1, and each is
        // swapped to the output's order in place.
        std::memcpy(p, planes.data + (static_cast<size_t>(c) * kChunkFrames + f) * w, w);
        gCorvelPlatform->SwapToStreamOrder(p, w, s->GetByteOrder());
      }
    s->Write(out.data, static_cast<uint32_t>(p - out.data));
  }
}

void CCorvelStreamSample::CopyRawChannel(void* destination, uint32_t bytes, int32_t c) {
  if (!dataStream || !streamed || HasFrames()) return CCorvelSample::CopyRawChannel(destination, bytes, c);
  if (!destination) return;
  if (audioFile) {
    Load();
    CCorvelSample::CopyRawChannel(destination, bytes, c);
    FreeFrames();
    return;
  }
  auto* d = static_cast<uint8_t*>(destination);
  // Zeroing everything first leaves the guard frames silent, as well as whatever lies beyond the
  // sample's data.
  std::memset(d, 0, bytes);
  const uint32_t guard = static_cast<uint32_t>(kCvGuardFrames * width);
  if (bytes <= guard) return;
  // The subtraction can't wrap, as sizes up to the guard have returned already. The read is held
  // to both the room left and the channel's length.
  const uint32_t n = std::min<uint32_t>(bytes - guard, static_cast<uint32_t>(bytesPerChannel));
  // The file stays in its streaming mode: the streamer may be reading it.
  SourceScope scope(dataStream, kCorvelLittleEndian);
  dataStream->Seek(ChannelSourcePosition(IsStereo() ? c : 0));
  // After a short read the whole frame area is zeroed, so no partly read sound remains.
  if (dataStream->Read(d + guard, n) != static_cast<int32_t>(n)) std::memset(d + guard, 0, n);
}

void CCorvelStreamSample::CopyBankPlane(CCorvelStream* s, int32_t c) {
  SourceScope scope(dataStream, kCorvelLittleEndian);
  dataStream->Seek(ChannelSourcePosition(c));
  CopyFrameData(dataStream, s, width);
  // The failure is passed to the destination while the scope still shows it.
  if (scope.Failed()) s->SetStatus(kCorvelNoStream);
}

void CCorvelStreamSample::CopyFileFrames(CCorvelStream* s, int64_t* leftPosition, int64_t* rightPosition) {
  const int32_t in = fileWidth_;
  // Widths 1 and 2 are written as 16-bit, 3 and 4 as float, matching ConvertFileSample.
  const int32_t outWidth = in <= 2 ? 2 : 4;
  const int32_t channels = Channels();
  ScratchBlock input(static_cast<uint64_t>(kChunkFrames + 1) * in * channels);
  ScratchBlock output(static_cast<uint64_t>(kChunkFrames) * outWidth);
  if (!input.data || !output.data) {
    s->SetStatus(kCorvelNoMemory);
    return;
  }
  const bool little = fileOrder_ == kCorvelLittleEndian;
  *leftPosition = *rightPosition = AlignToFour(s);
  SourceScope scope(dataStream, fileOrder_);
  for (int32_t c = 0; c < channels; ++c) {
    if (c == 1) *rightPosition = AlignToFour(s);
    // Each channel makes its own pass over the interleaved data, so a stereo file is read twice.
    // That keeps each output plane contiguous without holding the sample in memory.
    dataStream->Seek(channelPosition[0]);
    for (int32_t f0 = 0; f0 < frameCount; f0 += kChunkFrames) {
      const int32_t n = std::min(kChunkFrames, frameCount - f0);
      const int32_t bytes = n * in * channels;
      if (dataStream->Read(input.data, static_cast<uint32_t>(bytes)) != bytes) {
        s->SetStatus(kCorvelNoStream);
        return;
      }
      // Sample c of frame f lies at (f * channels + c) * in: for 24-bit stereo, the right sample
      // of frame 2 starts at byte 15.
      for (int32_t f = 0; f < n; ++f)
        ConvertFileSample(input.data + (static_cast<size_t>(f) * channels + c) * in, in, little, floatData != 0,
                          output.data + static_cast<size_t>(f) * outWidth);
      s->WriteArray(output.data, static_cast<uint32_t>(n * outWidth), static_cast<uint32_t>(outWidth));
    }
  }
  // From here width describes the frames just written, while fileWidth_ still describes the
  // source. The error returns above leave width unchanged.
  width = static_cast<int16_t>(outWidth);
}

void CCorvelStreamSample::WriteFrameBlocks(CCorvelStream* s, CorvelTag tag, int64_t* leftPosition,
                                           int64_t* rightPosition) {
  const bool old = tag == kCvTagOldSample;
  // The older chunk holds 16-bit frames only: it always goes through memory.
  if (dataStream && streamed && !leftBlock && !rightBlock && !old) {
    if (audioFile) return CopyFileFrames(s, leftPosition, rightPosition);
    // The destination's byte order is kept and put back after the planes, so the caller's next
    // writes use the order it had set.
    const uint32_t order = s->GetByteOrder();
    *leftPosition = *rightPosition = AlignToFour(s);
    CopyBankPlane(s, 0);
    if (IsStereo()) {
      *rightPosition = AlignToFour(s);
      CopyBankPlane(s, 1);
    }
    s->SetByteOrder(order);
    return;
  }
  // True only when this call has to load the frames, so that frames already in memory are not
  // freed at the end.
  const bool loaded = dataStream && streamed && !HasFrames();
  if (loaded) Load();
  if (!HasFrames()) {
    *leftPosition = *rightPosition = s->Tell();
    s->SetStatus(kCorvelNoStream);
    return;
  }
  CCorvelSample::WriteFrameBlocks(s, tag, leftPosition, rightPosition);
  if (loaded) FreeFrames();
}

int32_t CCorvelStreamSample::WriteFramesAs(CCorvelStream* s, int32_t outWidth) {
  if (!dataStream || !streamed || HasFrames()) return CCorvelSample::WriteFramesAs(s, outWidth);
  Load();
  const int32_t result = CCorvelSample::WriteFramesAs(s, outWidth);
  FreeFrames();
  return result;
}

void CCorvelStreamSample::Attach(CCorvelStream* s) {
  channelPosition[0] = channelPosition[1] = -1;
  // Attaching the same stream again takes no second reference; the sample holds one at a time.
  if (dataStream != s) {
    ReleaseStreamReference();
    dataStream = s;
    s->AddRef();
  }
}

// Reads no frames and leaves the stream's position alone: it records width, order and position for
// later reads.
void CCorvelStreamSample::ReadAudioFrames(CCorvelStream* s) {
  fileWidth_ = width;
  fileOrder_ = s->GetByteOrder();
  // The size counts in-memory bytes, not file bytes: 1000 frames take 2000 at 8 bits and 4000 at
  // 24 bits.
  if (width == 1)
    bytesPerChannel = frameCount * 2;
  else if (width == 3 || width == 4)
    bytesPerChannel = frameCount * 4;
  audioFile = 1;
  streamed = 1;
  Attach(s);
  const int64_t at = s->Tell();
  channelPosition[0] = channelPosition[1] = static_cast<int32_t>(std::min<int64_t>(at, 0x7FFFFFFF));
}

void CCorvelStreamSample::ReadAudioFramesAt(CCorvelStream* s, int64_t base, int64_t frame) {
  Attach(s);
  // base is in bytes and frame in frames: base 1000, frame 50 and width 2 give 1100. Larger
  // results are held to the 32-bit field's maximum.
  channelPosition[0] = static_cast<int32_t>(std::min<int64_t>(base + frame * width, 0x7FFFFFFF));
}

void CCorvelStreamSample::AttachHere(CCorvelStream* s) {
  Attach(s);
  const int64_t at = s->Tell();
  channelPosition[0] = static_cast<int32_t>(std::min<int64_t>(at, 0x7FFFFFFF));
  if (IsStereo()) channelPosition[1] = channelPosition[0];
  // Moves past the data as if it had been read: 4000 bytes for 1000 frames of 16-bit stereo.
  s->Skip(static_cast<int64_t>(bytesPerChannel) * (IsStereo() ? 2 : 1));
}
