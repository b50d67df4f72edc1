/*
 * Writes and reads length-prefixed chunks over a stream, and holds kept chunks and sample links in
 * memory. The writer puts down a zero length and patches it on closing; the reader checks a header
 * against its parent or the stream before it exposes a body, and closing moves the stream behind
 * the chunk. Both report through the stream's status without replacing an earlier failure, so
 * nested chunks can unwind and the first cause survives. Links are grouped by set and stored at
 * their sample number.
 */
#include "platform/CorvelChunk.h"

#include <cstring>
#include <limits>

#include "platform/CorvelPlatform.h"

namespace {

// Keeps the first failure of a chain of operations: a later one must not hide it.
void Report(CCorvelStream* stream, int32_t status) {
  if (CorvelSucceeded(stream->GetStatus())) stream->SetStatus(status);
}

bool IsPrintableTag(CorvelTag tag) {
  uint8_t b[4];
  CorvelTagToBytes(tag, b);
  for (uint8_t c : b)
    if (c < 32) return false;
  return true;
}

}  // namespace

CCorvelTagWriter::CCorvelTagWriter(CCorvelStream* stream, CorvelTag tag) : stream_(stream) {
  if (!stream_) return;
  stream_->WriteTag(tag);
  sizeField_ = stream_->Tell();
  // A placeholder rather than a skip, so the stream's size covers the header
  // even when the body stays empty.
  stream_->WriteNumber<uint32_t>(0);
  bodyStart_ = stream_->Tell();
  open_ = true;
}

void CCorvelTagWriter::Close() {
  if (!open_) return;
  open_ = false;
  const int64_t end = stream_->Tell();
  if (sizeField_ < 0 || bodyStart_ < 0 || end < 0) {
    Report(stream_, kCorvelNoStream);
    return;
  }
  // With the tag at 100, the length field is at 104 and the body at 108; an end at 120 writes 12
  // into the field.
  const int64_t length = end - bodyStart_;
  stream_->Seek(sizeField_);
  if (length >= 0 && length <= std::numeric_limits<uint32_t>::max()) {
    stream_->WriteNumber<uint32_t>(static_cast<uint32_t>(length));
  } else {
    Report(stream_, kCorvelCannotWrite);
  }
  // Returns behind the body, because an enclosing writer takes its own end from this position.
  // Inner writers must therefore close before outer ones.
  stream_->Seek(end);
}

CCorvelTagReader::CCorvelTagReader(CCorvelStream* stream, CorvelTag expected, const CCorvelTagReader* parent)
    : stream_(stream) {
  if (!stream_) {
    closed_ = true;
    return;
  }
  Open(expected, parent);
}

void CCorvelTagReader::Open(CorvelTag expected, const CCorvelTagReader* parent) {
  start_ = bodyStart_ = end_ = stream_->Tell();
  if (start_ < 0) {
    start_ = bodyStart_ = end_ = 0;
    closed_ = true;
    Report(stream_, kCorvelCannotOpen);
    return;
  }
  // The chunk must lie inside its parent, and a top-level chunk inside the stream.
  int64_t limit = std::numeric_limits<int64_t>::max();
  if (parent) {
    if (!parent->IsValid() || start_ < parent->GetBodyStart()) return Fail(false);
    limit = parent->GetChunkEnd();
  } else {
    const int64_t size = stream_->GetSize();
    // A negative size means no known limit, so the header is then checked against the largest
    // position only.
    if (size >= 0) limit = size;
  }
  // Standing exactly at the limit is a clean end only when any tag will do. One to seven bytes
  // left are too few for a header and count as an error in both cases.
  if (start_ == limit) return Fail(expected == kCorvelAnyTag);
  if (start_ > limit || limit - start_ < kCorvelChunkHeaderSize) return Fail(false);

  uint32_t length = 0;
  if (!stream_->ReadTag(tag_) || !stream_->ReadNumber(length)) return Fail(false);
  // Any-tag reading still refuses tags with a byte below 32, so a run of zeros does not pass for a
  // chunk.
  if (expected == kCorvelAnyTag ? !IsPrintableTag(tag_) : tag_ != expected) return Fail(false);
  bodyStart_ = start_ + kCorvelChunkHeaderSize;
  // Subtracting from the limit cannot overflow, as adding the length to the start could. With a
  // body at 108 and a limit of 120, length 12 fits and 13 fails.
  if (static_cast<int64_t>(length) > limit - bodyStart_) return Fail(false);
  end_ = bodyStart_ + length;
  valid_ = true;
}

void CCorvelTagReader::Fail(bool atEnd) {
  valid_ = false;
  atEnd_ = atEnd;
  // Collapsing the range to the start makes the later Close seek there as well.
  bodyStart_ = end_ = start_;
  if (!atEnd) Report(stream_, kCorvelCannotOpen);
  stream_->Seek(start_);
}

int64_t CCorvelTagReader::GetRemaining() const {
  if (!valid_) return 0;
  const int64_t left = end_ - stream_->Tell();
  return left > 0 ? left : 0;
}

void CCorvelTagReader::Close() {
  if (closed_) return;
  closed_ = true;
  stream_->Seek(end_);
}

CCorvelChunk::~CCorvelChunk() { FreeBody(); }

void CCorvelChunk::FreeBody() {
  if (body_) gCorvelPlatform->Free(body_);
  body_ = nullptr;
  bodyLength_ = 0;
  hasBody_ = 0;
}

void CCorvelChunk::SetName(const uint8_t name[kNameBytes]) { std::memcpy(name_, name, kNameBytes); }

bool CCorvelChunk::SetBody(const void* data, uint32_t bytes) {
  // The old body goes before the copy, so `data` must not point into it.
  FreeBody();
  body_ = static_cast<uint8_t*>(gCorvelPlatform->Alloc(bytes));
  if (!body_) return false;
  if (bytes) std::memcpy(body_, data, bytes);
  bodyLength_ = bytes;
  hasBody_ = 1;
  return true;
}

CCorvelChunk* CCorvelChunkList::SetChunk(const uint8_t name[CCorvelChunk::kNameBytes], int32_t index) {
  auto* chunk = new CCorvelChunk;
  chunk->SetName(name);
  if (!ReplaceAt(chunk, index)) {
    // A refused chunk never reached the list, so it is still owned here.
    delete chunk;
    return nullptr;
  }
  return chunk;
}

CCorvelObject* CCorvelSampleLinkList::CloneItem(CCorvelObject* item) {
  auto* link = static_cast<CCorvelSampleLink*>(item);
  return link ? new CCorvelSampleLink(*link) : nullptr;
}

CCorvelSampleLinkList* CCvSampleLinkStreamList::FindGroup(const CorvelGuid& setId) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    CCorvelSampleLinkList* group = GetGroup(i);
    if (group && group->GetSetId() == setId) return group;
  }
  return nullptr;
}

bool CCvSampleLinkStreamList::AddLink(const CorvelGuid& setId, int32_t sampleNumber, int32_t sampleIndex) {
  // The sample number serves as a list index, hence the upper bound.
  if (sampleNumber < 0 || sampleNumber >= kMaxIndex) return false;
  CCorvelSampleLinkList* group = FindGroup(setId);
  if (group && group->GetLink(sampleNumber)) return false;
  if (!group) {
    group = new CCorvelSampleLinkList(setId);
    if (!Append(group)) {
      delete group;
      return false;
    }
  }
  auto* link = new CCorvelSampleLink(setId, sampleNumber, sampleIndex);
  if (!group->ReplaceAt(link, sampleNumber)) {
    delete link;
    return false;
  }
  return true;
}
