#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "librarian/CvLegacyTimers.h"

// Status codes of the older media's device and file-system layer (0 success;
// a positive value is the errno of a failing system call).
enum CvDIOStatus : int32_t {
  kCvDIOOk = 0,
  kCvDIOGeneralFailure = -10001,
  kCvDIOAborted = -10003,
  kCvDIOAbortFailed = -10004,
  kCvDIONoMemory = -10005,
  kCvDIOIllegalMode = -10006,
  kCvDIOBufferAlignment = -10007,
  kCvDIOInvalid = -10009,
  kCvDIOUnitAttention = -11000,
  kCvDIONotReady = -11001,
  kCvDIOHardwareError = -11002,
  kCvDIOMediumError = -11003,
  kCvDIODataProtect = -11004,
  kCvDIOVolumeOverflow = -11005,
  kCvDIOEndOfMedium = -12000,
  kCvDIOFilemark = -12001,
  kCvDIOMiscompare = -12002,
};

// Device kinds.
enum : int { kCvDIODisk = 0, kCvDIOCdRom = 1 };

// A transfer buffer.
class VCvDIOBuffer {
 public:
  virtual ~VCvDIOBuffer() = default;
  virtual uint32_t GetSize() = 0;
  virtual uint8_t* GetData() = 0;
};

// A buffer whose data starts on a multiple of mask + 1 bytes.
class CCvDIOAlignedBuffer : public VCvDIOBuffer {
 public:
  // Null when the memory cannot be had or size + mask overflows.
  static CCvDIOAlignedBuffer* Create(uint32_t size, uint32_t mask);
  uint32_t GetSize() override { return size_; }
  uint8_t* GetData() override { return data_; }

 private:
  CCvDIOAlignedBuffer() = default;
  std::unique_ptr<uint8_t[]> raw_;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// A disk or CD-ROM unit (or an image file of one), read block by block.
// Devices are shared: the device list, the volumes mounted on a device and the
// files read from them each hold it, so a rescan never frees one in use.
class VCvDIODevice {
 public:
  virtual ~VCvDIODevice() = default;
  virtual int GetKind() = 0;
  virtual const std::u16string& GetDescription() = 0;
  // A text that stays the same for the same unit, by which the browser finds
  // the device of a drive.
  virtual const std::u16string& GetLocation() = 0;
  virtual int32_t Acquire() = 0;
  virtual int32_t Release() = 0;
  virtual bool IsOpen() = 0;
  virtual int32_t GetBlockSize(uint32_t* length) = 0;
  // Number of blocks on the medium.
  virtual int32_t GetBlockCount(uint64_t* blocks) = 0;
  // count blocks from lba into buffer at byte offset; the buffer must hold them.
  virtual int32_t Read(uint32_t lba, uint32_t count, VCvDIOBuffer* buffer, uint32_t offset) = 0;
  virtual int32_t AllocateBuffer(uint32_t count, VCvDIOBuffer** buffer) = 0;
  virtual int32_t FreeBuffer(VCvDIOBuffer* buffer) = 0;
  // Makes block lba available in the device's 16-block cache: *data points at
  // it and *blocks is how many of the count requested follow it there. The
  // pointer is good only until the next cached read of any thread or the idle
  // close; readers that share the device use ReadBytes.
  virtual int32_t ReadCached(uint32_t lba, uint32_t count, const uint8_t** data, uint32_t* blocks) = 0;
  // Copies bytes from byte position of the medium through the cache, under the
  // cache's lock, so the streamer and the browser may read the same device.
  virtual int32_t ReadBytes(uint64_t position, uint32_t bytes, void* destination) = 0;
};

// Maps fixed-format SCSI sense data to a status.
int32_t MapSenseData(const uint8_t* sense, uint32_t length);

// The common device: use count with idle close, block-size checks, transfers
// and the cache. A concrete device supplies the medium's block size and count
// and the transfer of whole blocks; those run with a use held.
class CCvDIODevice : public VCvDIODevice, protected CvIdleUse {
 public:
  static constexpr uint32_t kCacheBlocks = 16;

  ~CCvDIODevice() override;
  int GetKind() override { return kind_; }
  const std::u16string& GetDescription() override { return description_; }
  const std::u16string& GetLocation() override { return location_; }
  int32_t Acquire() override { return AcquireUse(); }
  int32_t Release() override { return ReleaseUse(); }
  bool IsOpen() override { return UseHeld(); }
  int32_t GetBlockSize(uint32_t* length) override;
  int32_t GetBlockCount(uint64_t* blocks) override;
  int32_t Read(uint32_t lba, uint32_t count, VCvDIOBuffer* buffer, uint32_t offset) override;
  int32_t AllocateBuffer(uint32_t count, VCvDIOBuffer** buffer) override;
  int32_t FreeBuffer(VCvDIOBuffer* buffer) override;
  int32_t ReadCached(uint32_t lba, uint32_t count, const uint8_t** data, uint32_t* blocks) override;
  int32_t ReadBytes(uint64_t position, uint32_t bytes, void* destination) override;

  // Run once when the device is found; a device whose Identify fails is dropped.
  virtual int32_t Identify();
  // Closes the access path now, whatever uses are held.
  void CloseNow() { CloseUseNow(); }
  // Hands the current use to the idle timer.
  int32_t ReleaseLater(uint32_t milliseconds) { return ReleaseUseLater(milliseconds); }

 protected:
  CCvDIODevice(int kind, uint32_t alignmentMask);
  virtual int32_t OpenHandle() { return 0; }
  // Frees the cache; concrete devices close their access path too.
  virtual int32_t CloseHandle();
  // The medium's block length and number of blocks.
  virtual int32_t QueryCapacity(uint32_t* length, uint64_t* blocks) = 0;
  // count (at most TransferLimit) blocks of length bytes from lba.
  virtual int32_t TransferBlocks(uint32_t lba, uint32_t count, uint32_t length, uint8_t* destination) = 0;
  void FreeCache();

  int kind_;
  std::u16string description_;
  std::u16string location_;
  uint32_t alignmentMask_;

 private:
  int32_t OpenUse() override { return OpenHandle(); }
  int32_t CloseUse() override { return CloseHandle(); }
  int32_t CheckedBlockSize(uint32_t* length, uint64_t* blocks = nullptr);
  int32_t ReadLocked(uint32_t lba, uint32_t count, uint32_t length, VCvDIOBuffer* buffer, uint32_t offset);
  int32_t CachedLocked(uint32_t lba, uint32_t count, uint32_t length, uint64_t mediumBlocks, const uint8_t** data,
                       uint32_t* blocks);

  struct Slot {
    int64_t tag = -1;  // block held in this slot, -1 none
    uint32_t offset = 0;
  };
  std::mutex cacheLock_;
  Slot directory_[kCacheBlocks];
  std::unique_ptr<VCvDIOBuffer> cache_;
  uint32_t cacheBlockLength_ = 0;
};

// The process-wide list of found devices.
std::vector<std::shared_ptr<VCvDIODevice>>& LegacyDevices();
