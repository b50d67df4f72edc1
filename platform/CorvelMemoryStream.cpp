/*
 * Presents a memory block as a byte stream with one position shared by reading and writing. size_
 * caches the block's length: it is taken at construction and refreshed only by Resize, so the
 * block must not be resized elsewhere while the stream is in use. Write, Seek and SetLength grow
 * it through Resize, which refuses read-only streams and zeroes the added bytes.
 */
#include "platform/CorvelMemoryStream.h"

#include <cstring>

CCorvelMemoryStream::CCorvelMemoryStream(CCorvelHandle* block, bool ownsBlock, bool readOnly)
    : block_(block), ownsBlock_(ownsBlock ? 1 : 0), readOnly_(readOnly ? 1 : 0) {
  if (block_ && block_->IsValid()) size_ = block_->GetSize();
}

CCorvelMemoryStream::CCorvelMemoryStream(const void* data, uint32_t bytes)
    // The handle only ever serves reads: a read-only stream never resizes or writes it.
    : block_(new CCorvelPtrHandle(const_cast<void*>(data), data ? bytes : 0)), ownsBlock_(1), readOnly_(1) {
  size_ = data ? bytes : 0;
}

CCorvelMemoryStream::~CCorvelMemoryStream() {
  if (ownsBlock_) delete block_;
}

const uint8_t* CCorvelMemoryStream::GetData() const {
  return block_ && block_->IsValid() ? static_cast<const uint8_t*>(block_->GetData()) : nullptr;
}

// Sets the block's size to `bytes` and zeroes whatever it gained.
bool CCorvelMemoryStream::Resize(uint64_t bytes) {
  if (readOnly_ || !block_ || bytes > 0xFFFFFFFFu) return false;
  const uint32_t old = block_->IsValid() ? block_->GetSize() : 0;
  if (!block_->SetSize(static_cast<uint32_t>(bytes))) return false;
  size_ = block_->GetSize();
  if (size_ > old) std::memset(static_cast<uint8_t*>(block_->GetData()) + old, 0, size_ - old);
  return true;
}

int32_t CCorvelMemoryStream::Read(void* destination, uint32_t bytes) {
  if (position_ >= size_) return -1;
  uint32_t n = size_ - position_;
  if (bytes < n) n = bytes;
  // Keeps the count within the signed result; a longer request is served in part.
  if (n > 0x7FFFFFFFu) n = 0x7FFFFFFFu;
  if (n) std::memcpy(destination, GetData() + position_, n);
  position_ += n;
  return static_cast<int32_t>(n);
}

int32_t CCorvelMemoryStream::Write(const void* source, uint32_t bytes) {
  if (bytes > 0x7FFFFFFFu) bytes = 0x7FFFFFFFu;
  // Adding in 64 bits stops the sum from wrapping, so Resize can refuse an end beyond 32 bits.
  const uint64_t end = static_cast<uint64_t>(position_) + bytes;
  // A write that cannot get its room copies nothing and says so, instead of
  // writing past the block.
  if (readOnly_ || !block_ || (end > size_ && !Resize(end))) {
    status_ = kCorvelNoStream;
    return -1;
  }
  if (bytes) std::memcpy(static_cast<uint8_t*>(block_->GetData()) + position_, source, bytes);
  position_ = static_cast<uint32_t>(end);
  return static_cast<int32_t>(bytes);
}

int32_t CCorvelMemoryStream::ReadFramesAt(void*, uint32_t, uint32_t, uint32_t, int64_t) { return 0; }

void CCorvelMemoryStream::Seek(int64_t position) {
  if (position < 0) return;
  if (position <= size_) {
    position_ = static_cast<uint32_t>(position);
  } else if (readOnly_) {
    position_ = size_;
  } else if (Resize(static_cast<uint64_t>(position))) {
    position_ = static_cast<uint32_t>(position);
  }
}

// Unlike Seek, this never grows the block. On a writable 100-byte stream, skipping from 0 to 300
// only moves the position: a read there returns -1, and a 4-byte write grows the block to 304,
// zeroing the gap first.
void CCorvelMemoryStream::Skip(int64_t bytes) {
  int64_t p = static_cast<int64_t>(position_) + bytes;
  if (p < 0) p = 0;
  if (readOnly_ && p > size_) p = size_;
  if (p > 0xFFFFFFFFll) p = 0xFFFFFFFFll;
  position_ = static_cast<uint32_t>(p);
}

void CCorvelMemoryStream::Back(int64_t bytes) {
  if (bytes < 0) return;
  // Stops at the start: going back 30 from position 10 gives 0.
  position_ = bytes < position_ ? position_ - static_cast<uint32_t>(bytes) : 0;
}

bool CCorvelMemoryStream::SetLength(uint32_t bytes) { return Resize(bytes); }
