#pragma once
#include <cstdint>

#include "platform/CorvelChunk.h"
#include "platform/CorvelStream.h"
#include "platform/CorvelTypes.h"

// Small chunk helpers shared by the bank blocks.

constexpr CorvelTag kCorvelListTag = CorvelMakeTag("LIST");

// Keeps the first failure of a chain of operations.
inline void CorvelReportStatus(CCorvelStream* stream, int32_t status) {
  if (CorvelSucceeded(stream->GetStatus())) stream->SetStatus(status);
}

// Every byte of a tag in 0x20..0x7F.
inline bool CorvelIsValidTag(CorvelTag tag) {
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t b = (tag >> shift) & 0xFF;
    if (b < 0x20 || b > 0x7F) return false;
  }
  return true;
}

// A LIST chunk with its type; the list closes with the writer.
class CCorvelListWriter {
 public:
  CCorvelListWriter(CCorvelStream* stream, CorvelTag type) : writer_(stream, kCorvelListTag) { stream->WriteTag(type); }
  void Close() { writer_.Close(); }

 private:
  CCorvelTagWriter writer_;
};

// The header of an object chunk as the bank reader found it: tag, the size
// field (which counts the 16-bit object index and the body) and the index.
// Object readers are called with the stream behind the index.
struct CorvelObjectChunkHeader {
  CorvelTag tag = 0;
  uint32_t size = 0;
  int32_t index = 0;
  // Where the body ends, given the position right behind the index.
  int64_t BodyEnd(int64_t bodyStart) const { return bodyStart + (size >= 2 ? size - 2 : 0); }
};

// Walks the chunks between the stream's position and `end`, calling
// visit(reader) for each with the stream at the chunk's body; the stream is
// then placed behind the chunk. A tag byte outside 0x20..0x7F, or a chunk that
// runs past `end`, sets status 6 and ends the walk; so does a visit that
// returns false. Returns whether the walk reached `end` cleanly.
template <typename Visit>
bool CorvelWalkChunks(CCorvelStream* stream, int64_t end, Visit visit) {
  for (;;) {
    const int64_t at = stream->Tell();
    if (at >= end) return true;
    if (end - at < kCorvelChunkHeaderSize) {
      CorvelReportStatus(stream, kCorvelCannotOpen);
      return false;
    }
    CCorvelTagReader chunk(stream, kCorvelAnyTag);
    if (!chunk.IsValid()) return false;
    if (!CorvelIsValidTag(chunk.GetTag()) || chunk.GetChunkEnd() > end) {
      CorvelReportStatus(stream, kCorvelCannotOpen);
      return false;
    }
    if (!visit(chunk)) return false;
    if (!CorvelSucceeded(stream->GetStatus())) return false;
  }
}
