/*
 * Carries eight opaque bytes between the stream and the record, either as a tagged chunk with a
 * version or bare.
 */
#include "model/CorvelK7Effect.h"

#include "platform/CorvelChunk.h"

void CCorvelK7Effect::Read(CCorvelStream* stream) {
  CCorvelTagReader reader(stream, kTag);
  if (!reader.IsValid()) return;
  uint32_t version = 0;
  stream->ReadNumber(version);
  ReadRecord(stream);
}

void CCorvelK7Effect::ReadRecord(CCorvelStream* stream) {
  uint8_t b[8] = {};
  // A short read changes nothing, so the record is never half new.
  if (stream->Read(b, 8) != 8) return;
  for (int i = 0; i < 4; ++i) {
    bytes[i] = b[i];
    block[i] = b[4 + i];
  }
}

void CCorvelK7Effect::Write(CCorvelStream* stream) const {
  CCorvelTagWriter writer(stream, kTag);
  stream->WriteNumber<uint32_t>(1);
  stream->Write(bytes, 4);
  stream->Write(block, 4);
}
