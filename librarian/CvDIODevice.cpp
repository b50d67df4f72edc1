/*
 * Reads blocks and byte ranges from a block device into aligned buffers and turns SCSI sense data
 * into status codes. A read enters through WithUse, has the unit's geometry checked by
 * CheckedBlockSize, and ends in ReadLocked, which issues the TransferBlocks commands. ReadCached
 * and ReadBytes reach ReadLocked through CachedLocked, whose 16-block window and tag directory are
 * shared state; both hold cacheLock_ around that call. Read and AllocateBuffer leave the cache
 * alone.
 */
#include "librarian/CvDIODevice.h"

#include <cstring>
#include <limits>
#include <new>

namespace {
// One command moves at most this many bytes; bigger reads are split, as
// adapters and the kernel refuse long transfers.
constexpr uint32_t kMaxTransferBytes = 64 * 1024;
constexpr uint32_t kMinBlock = 512;
constexpr uint32_t kMaxBlock = 64 * 1024;
}  // namespace

CCvDIOAlignedBuffer* CCvDIOAlignedBuffer::Create(uint32_t size, uint32_t mask) {
  const uint64_t total = static_cast<uint64_t>(size) + mask;
  if (total > std::numeric_limits<uint32_t>::max()) return nullptr;
  auto* b = new (std::nothrow) CCvDIOAlignedBuffer;
  if (!b) return nullptr;
  b->raw_.reset(new (std::nothrow) uint8_t[total ? total : 1]);
  if (!b->raw_) {
    delete b;
    return nullptr;
  }
  const uintptr_t raw = reinterpret_cast<uintptr_t>(b->raw_.get());
  // The mask is an alignment minus one, and the allocation has that many spare bytes, so rounding
  // up still leaves size bytes. With mask 0x1FF, a raw address of 0x1010 becomes 0x1200, which
  // skips 496 of the 511 spare bytes.
  b->data_ = reinterpret_cast<uint8_t*>((raw + mask) & ~static_cast<uintptr_t>(mask));
  b->size_ = size;
  return b;
}

int32_t MapSenseData(const uint8_t* sense, uint32_t length) {
  // The top bit of byte 0 is masked off because it is a validity flag, not part of the response
  // code. Only 0x70, current errors in fixed format, has its key read from byte 2 here; deferred
  // (0x71) and descriptor formats end as a general failure.
  if (!sense || length < 3 || (sense[0] & 0x7F) != 0x70) return kCvDIOGeneralFailure;
  const uint8_t flags = sense[2];
  switch (flags & 0x0F) {
    case 0:
      // With no sense key the flag bits decide, and the order matters: 0xC0 has both upper bits
      // set and reports the filemark.
      if (flags & 0x80) return kCvDIOFilemark;
      if (flags & 0x40) return kCvDIOEndOfMedium;
      if (flags & 0x20) return kCvDIOInvalid;
      return kCvDIOOk;
    // Key 1 is a recovered error: the command did complete, so it must not fail the read.
    case 1:
    case 12: return kCvDIOOk;
    case 2: return kCvDIONotReady;
    case 3:
    case 8: return kCvDIOMediumError;
    case 4: return kCvDIOHardwareError;
    case 5: return kCvDIOInvalid;
    case 6: return kCvDIOUnitAttention;
    case 7: return kCvDIODataProtect;
    case 10:
    case 11: return kCvDIOAborted;
    case 13: return kCvDIOVolumeOverflow;
    case 14: return kCvDIOMiscompare;
    default: return kCvDIOGeneralFailure;  // 9 and 15
  }
}

// --- device -------------------------------------------------------------------

CCvDIODevice::CCvDIODevice(int kind, uint32_t alignmentMask)
    : CvIdleUse(CvLegacyQueue::kDevices), kind_(kind), alignmentMask_(alignmentMask) {}

CCvDIODevice::~CCvDIODevice() = default;

int32_t CCvDIODevice::Identify() {
  CCvUtilTimerQueue* q = nullptr;
  return EnsureLegacyTimerQueue(CvLegacyQueue::kDevices, &q);
}

int32_t CCvDIODevice::CloseHandle() {
  FreeCache();
  return 0;
}

void CCvDIODevice::FreeCache() {
  std::lock_guard<std::mutex> guard(cacheLock_);
  cache_.reset();
  cacheBlockLength_ = 0;
  // Block addresses are compared as non-negative 64-bit values, so a tag of -1 matches none of
  // them.
  for (Slot& s : directory_) s.tag = -1;
}

// A block length that is no power of two from 512 bytes to 64 KiB is the
// unit's mistake; every size computed from it would be wrong.
int32_t CCvDIODevice::CheckedBlockSize(uint32_t* length, uint64_t* blocks) {
  uint32_t l = 0;
  uint64_t n = 0;
  if (int32_t r = QueryCapacity(&l, &n)) return r;
  // The last test clears the lowest set bit: 4096 & 4095 is 0 and passes, 1536 & 1535 is 1024 and
  // fails. The outputs are written after this check, so a refused length never reaches the caller.
  if (l < kMinBlock || l > kMaxBlock || (l & (l - 1)) != 0) return kCvDIOGeneralFailure;
  *length = l;
  if (blocks) *blocks = n;
  return 0;
}

int32_t CCvDIODevice::GetBlockSize(uint32_t* length) {
  if (!length) return kCvDIOInvalid;
  *length = 0;
  return WithUse([&] { return CheckedBlockSize(length); });
}

int32_t CCvDIODevice::GetBlockCount(uint64_t* blocks) {
  if (!blocks) return kCvDIOInvalid;
  *blocks = 0;
  return WithUse([&] {
    uint32_t length = 0;
    return CheckedBlockSize(&length, blocks);
  });
}

// Expects a length that CheckedBlockSize has accepted, since it divides by it. It does not take
// cacheLock_ itself; CachedLocked calls it with that lock already held.
int32_t CCvDIODevice::ReadLocked(uint32_t lba, uint32_t count, uint32_t length, VCvDIOBuffer* buffer,
                                 uint32_t offset) {
  if (!buffer) return kCvDIOInvalid;
  // In 32 bits, 0x800000 blocks of 512 bytes would wrap to 0 and pass the size check below.
  const uint64_t bytes = static_cast<uint64_t>(count) * length;
  if (static_cast<uint64_t>(offset) + bytes > buffer->GetSize()) return kCvDIOInvalid;
  // A sum of exactly 2^32 is allowed, so block 0xFFFFFFFF can be read; lba then wraps to 0 just as
  // count reaches 0.
  if (static_cast<uint64_t>(lba) + count > (uint64_t{1} << 32)) return kCvDIOInvalid;
  // Blocks of 2048 bytes give 32 per command, so 100 blocks go out as 32, 32, 32 and 4.
  const uint32_t perCommand = length >= kMaxTransferBytes ? 1 : kMaxTransferBytes / length;
  uint8_t* at = buffer->GetData() + offset;
  while (count > 0) {
    const uint32_t n = count < perCommand ? count : perCommand;
    if (int32_t r = TransferBlocks(lba, n, length, at)) return r;
    lba += n;
    count -= n;
    at += static_cast<size_t>(n) * length;
  }
  return 0;
}

int32_t CCvDIODevice::Read(uint32_t lba, uint32_t count, VCvDIOBuffer* buffer, uint32_t offset) {
  return WithUse([&] {
    uint32_t length = 0;
    if (int32_t r = CheckedBlockSize(&length)) return r;
    return ReadLocked(lba, count, length, buffer, offset);
  });
}

int32_t CCvDIODevice::AllocateBuffer(uint32_t count, VCvDIOBuffer** buffer) {
  if (!buffer) return kCvDIOInvalid;
  *buffer = nullptr;
  return WithUse([&]() -> int32_t {
    uint32_t length = 0;
    if (int32_t r = CheckedBlockSize(&length)) return r;
    const uint64_t bytes = static_cast<uint64_t>(count) * length;
    if (bytes > std::numeric_limits<uint32_t>::max()) return kCvDIOInvalid;
    *buffer = CCvDIOAlignedBuffer::Create(static_cast<uint32_t>(bytes), alignmentMask_);
    return *buffer ? 0 : kCvDIONoMemory;
  });
}

int32_t CCvDIODevice::FreeBuffer(VCvDIOBuffer* buffer) {
  delete buffer;
  return 0;
}

// The cache is a direct-mapped window of 16 blocks aligned to 16-block groups:
// a miss reads from lba to the end of its group, never beyond, and never past
// the medium's last block, so that a medium whose size is no multiple of 16
// blocks can still be read to its end.
int32_t CCvDIODevice::CachedLocked(uint32_t lba, uint32_t count, uint32_t length, uint64_t mediumBlocks,
                                   const uint8_t** data, uint32_t* blocks) {
  if (lba >= mediumBlocks) return kCvDIOInvalid;
  // Slot offsets depend on the block length, so a changed length rebuilds buffer and directory
  // together. After a failed allocation cache_ is null, and the next call tries again.
  if (!cache_ || cacheBlockLength_ != length) {
    cache_.reset(CCvDIOAlignedBuffer::Create(kCacheBlocks * length, alignmentMask_));
    if (!cache_) return kCvDIONoMemory;
    cacheBlockLength_ = length;
    for (uint32_t i = 0; i < kCacheBlocks; ++i) directory_[i] = {-1, i * length};
  }
  // Block 37 falls in slot 5. A miss there reads blocks 37 to 47 into slots 5 to 15, or just 37 to
  // 39 on a medium of 40 blocks.
  const uint32_t slot = lba & (kCacheBlocks - 1);
  uint32_t run = 0;
  while (slot + run < kCacheBlocks && directory_[slot + run].tag == static_cast<int64_t>(lba) + run) ++run;
  if (run == 0) {
    // Tags are dropped before the read, so a transfer that fails halfway leaves no slot claiming
    // data it may not hold.
    for (uint32_t i = slot; i < kCacheBlocks; ++i) directory_[i].tag = -1;
    uint32_t n = kCacheBlocks - slot;
    if (lba + uint64_t{n} > mediumBlocks) n = static_cast<uint32_t>(mediumBlocks - lba);
    if (int32_t r = ReadLocked(lba, n, length, cache_.get(), directory_[slot].offset)) return r;
    for (uint32_t i = 0; i < n; ++i) directory_[slot + i].tag = static_cast<int64_t>(lba) + i;
    run = n;
  }
  *data = cache_->GetData() + directory_[slot].offset;
  *blocks = run < count ? run : count;
  return 0;
}

// The pointer handed out lies inside the cache itself, so a later miss or FreeCache ends its use.
// Fewer blocks than asked for may come back; the caller continues from there.
int32_t CCvDIODevice::ReadCached(uint32_t lba, uint32_t count, const uint8_t** data, uint32_t* blocks) {
  if (!data || !blocks) return kCvDIOInvalid;
  *data = nullptr;
  *blocks = 0;
  return WithUse([&] {
    uint32_t length = 0;
    uint64_t mediumBlocks = 0;
    if (int32_t r = CheckedBlockSize(&length, &mediumBlocks)) return r;
    std::lock_guard<std::mutex> guard(cacheLock_);
    return CachedLocked(lba, count, length, mediumBlocks, data, blocks);
  });
}

int32_t CCvDIODevice::ReadBytes(uint64_t position, uint32_t bytes, void* destination) {
  if (bytes == 0) return 0;
  if (!destination) return kCvDIOInvalid;
  return WithUse([&]() -> int32_t {
    uint32_t length = 0;
    uint64_t mediumBlocks = 0;
    if (int32_t r = CheckedBlockSize(&length, &mediumBlocks)) return r;
    // Keeps block numbers within 32 bits for the cast in the loop. The extra 1 covers a range that
    // starts inside a block: 24 bytes at position 500 touch two 512-byte blocks.
    if (position / length + (static_cast<uint64_t>(bytes) + length - 1) / length + 1 > (uint64_t{1} << 32))
      return kCvDIOInvalid;
    auto* out = static_cast<uint8_t*>(destination);
    // The lock is taken per cache window, so a long read of one thread lets
    // the other's short reads in between.
    while (bytes > 0) {
      std::lock_guard<std::mutex> guard(cacheLock_);
      const uint32_t lba = static_cast<uint32_t>(position / length);
      const uint32_t within = static_cast<uint32_t>(position % length);
      const uint64_t wanted = (static_cast<uint64_t>(within) + bytes + length - 1) / length;
      const uint8_t* data = nullptr;
      uint32_t run = 0;
      if (int32_t r = CachedLocked(lba, wanted > kCacheBlocks ? kCacheBlocks : static_cast<uint32_t>(wanted),
                                   length, mediumBlocks, &data, &run))
        return r;
      // At least one block comes back and within is less than length, so every pass copies
      // something. If a later window fails, the bytes already copied stay in the destination.
      const uint64_t there = static_cast<uint64_t>(run) * length - within;
      const uint32_t n = there < bytes ? static_cast<uint32_t>(there) : bytes;
      std::memcpy(out, data + within, n);
      out += n;
      position += n;
      bytes -= n;
    }
    return 0;
  });
}

namespace {
// At exit the devices close before their timer queue goes.
struct DeviceList {
  std::vector<std::shared_ptr<VCvDIODevice>> devices;
  ~DeviceList() {
    // Members are destroyed after this body, so without the explicit clear the list would release
    // its devices after the queue was deleted.
    devices.clear();
    DeleteLegacyTimerQueue(CvLegacyQueue::kDevices);
  }
};
}  // namespace

std::vector<std::shared_ptr<VCvDIODevice>>& LegacyDevices() {
  static DeviceList list;
  return list.devices;
}
