#pragma once
#include <cstdint>

#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"
#include "platform/CorvelStream.h"
#include "platform/CorvelTypes.h"

// A chunk is a four-character tag, a 32-bit body length in the stream's byte
// order, and the body (no padding after an odd length).
constexpr int64_t kCorvelChunkHeaderSize = 8;
// Passed as the expected tag, a reader accepts whatever chunk comes next.
constexpr CorvelTag kCorvelAnyTag = 0;

// Writes a chunk header whose length is filled in when the chunk closes, so
// a writer can emit the header before it knows the body's length. Closes
// once: by Close or, at the latest, when the scope ends (also when an
// exception leaves it), so every chunk on the way out of a failed write still
// gets its length. The stream's status tells the caller whether it all went.
class CCorvelTagWriter {
 public:
  CCorvelTagWriter(CCorvelStream* stream, CorvelTag tag);
  ~CCorvelTagWriter() { Close(); }

  CCorvelTagWriter(const CCorvelTagWriter&) = delete;
  CCorvelTagWriter& operator=(const CCorvelTagWriter&) = delete;

  void Close();
  int64_t GetBodyStart() const { return bodyStart_; }

 private:
  CCorvelStream* stream_;
  int64_t sizeField_ = -1;
  int64_t bodyStart_ = -1;
  bool open_ = false;
};

// Reads a chunk header and remembers where the chunk ends, so that closing
// leaves the stream exactly behind the chunk however much of the body was
// understood (longer bodies of later versions are skipped).
//
// A header that is not the expected tag, is cut short, or whose length runs
// past the end of the stream or of the parent chunk makes the reader invalid
// with stream status 6; the stream then goes back to where the reader started
// and the caller reads nothing of the chunk. With kCorvelAnyTag, meeting the
// end of the stream or of the parent cleanly is not an error: the reader is
// invalid, IsAtEnd() is true and the status is untouched.
class CCorvelTagReader {
 public:
  CCorvelTagReader(CCorvelStream* stream, CorvelTag expected, const CCorvelTagReader* parent = nullptr);
  ~CCorvelTagReader() { Close(); }

  CCorvelTagReader(const CCorvelTagReader&) = delete;
  CCorvelTagReader& operator=(const CCorvelTagReader&) = delete;

  bool IsValid() const { return valid_; }
  bool IsAtEnd() const { return atEnd_; }
  CorvelTag GetTag() const { return tag_; }
  // Body length; 0 for an invalid reader.
  int64_t GetLength() const { return valid_ ? end_ - bodyStart_ : 0; }
  int64_t GetStart() const { return start_; }
  int64_t GetBodyStart() const { return bodyStart_; }
  // For an invalid reader, where it started.
  int64_t GetChunkEnd() const { return end_; }
  // Body bytes between the stream's position and the chunk's end.
  int64_t GetRemaining() const;

  // Seeks to the chunk's end (to the start after an invalid header). Further
  // calls do nothing.
  void Close();

 private:
  void Open(CorvelTag expected, const CCorvelTagReader* parent);
  void Fail(bool atEnd);

  CCorvelStream* stream_;
  CorvelTag tag_ = 0;
  int64_t start_ = 0;
  int64_t bodyStart_ = 0;
  int64_t end_ = 0;
  bool valid_ = false;
  bool atEnd_ = false;
  bool closed_ = false;
};

// A chunk of the older bank format that the program keeps without
// interpreting it, named by its table-of-contents entry.
class CCorvelChunk : public CCorvelObject {
 public:
  static constexpr uint32_t kNameBytes = 18;

  CCorvelChunk() = default;
  ~CCorvelChunk() override;
  CCorvelChunk(const CCorvelChunk&) = delete;
  CCorvelChunk& operator=(const CCorvelChunk&) = delete;

  void SetName(const uint8_t name[kNameBytes]);
  const uint8_t* GetName() const { return name_; }
  // Copies the body; false (and no body) when memory runs out.
  bool SetBody(const void* data, uint32_t bytes);
  bool HasBody() const { return hasBody_ != 0; }
  uint32_t GetBodyLength() const { return bodyLength_; }
  const uint8_t* GetBody() const { return body_; }

 private:
  void FreeBody();

  uint8_t name_[kNameBytes] = {};
  uint32_t bodyLength_ = 0;
  uint8_t* body_ = nullptr;
  uint8_t hasBody_ = 0;
};

// Kept chunks by the object index of their table-of-contents entry.
class CCorvelChunkList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return new CCorvelChunk; }
  // Kept chunks are never copied: a clone is an empty chunk.
  CCorvelObject* CloneItem(CCorvelObject*) override { return new CCorvelChunk; }

  // Puts a new chunk with the name (and no body) at `index`, deleting what
  // was there. A negative index stores nothing. The chunk, or null.
  CCorvelChunk* SetChunk(const uint8_t name[CCorvelChunk::kNameBytes], int32_t index);
  CCorvelChunk* GetChunk(int32_t index) const { return GetAtAs<CCorvelChunk>(index); }
};

// One sample of a ROM sample set that a bank uses.
class CCorvelSampleLink : public CCorvelObject {
 public:
  CCorvelSampleLink(const CorvelGuid& setId, int32_t sampleNumber, int32_t sampleIndex)
      : setId_(setId), sampleNumber_(sampleNumber), sampleIndex_(sampleIndex) {}

  const CorvelGuid& GetSetId() const { return setId_; }
  // Number of the sample within its set.
  int32_t GetSampleNumber() const { return sampleNumber_; }
  // Index of the bank's sample that the set's sample fills.
  int32_t GetSampleIndex() const { return sampleIndex_; }

 private:
  CorvelGuid setId_;
  int32_t sampleNumber_;
  int32_t sampleIndex_;
};

// The links into one ROM sample set, each at its sample number in the set.
class CCorvelSampleLinkList : public CCorvelList {
 public:
  explicit CCorvelSampleLinkList(const CorvelGuid& setId) : setId_(setId) {}

  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject* item) override;

  const CorvelGuid& GetSetId() const { return setId_; }
  CCorvelSampleLink* GetLink(int32_t sampleNumber) const { return GetAtAs<CCorvelSampleLink>(sampleNumber); }

 private:
  CorvelGuid setId_;
};

// The sample links of a bank grouped by ROM sample set, so each set's samples
// load in one pass.
class CCvSampleLinkStreamList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }

  // Records that the bank's sample `sampleIndex` is sample `sampleNumber` of
  // the set. A number already linked keeps its first link. True when a link
  // was added.
  bool AddLink(const CorvelGuid& setId, int32_t sampleNumber, int32_t sampleIndex);
  CCorvelSampleLinkList* GetGroup(int32_t index) const { return GetAtAs<CCorvelSampleLinkList>(index); }
  CCorvelSampleLinkList* FindGroup(const CorvelGuid& setId) const;
};
