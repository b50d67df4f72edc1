/*
 * Presents an image file as a block device for the base class, which counts uses, checks requests
 * and caches, while the code here opens the file, turns its size into a block count and moves
 * whole blocks. The file's extension alone decides both the device kind and the block length.
 * OpenLegacyImage builds a device and identifies it before handing it out, so a caller gets either
 * a device that has been opened once or null.
 */
#include "librarian/CvDIOImageDevice.h"

#include <cctype>
#include <cerrno>
#include <new>

namespace {
bool IsCdImage(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // tolower is defined only for unsigned char values and EOF, hence the cast for bytes above 0x7F.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".iso";
}

std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}
}  // namespace

// The base takes its kind from path before the move empties it. blockLength_ reads path_, which
// works because path_ is declared ahead of it. The mask 15 starts buffers on multiples of 16
// bytes.
CCvDIOImageDevice::CCvDIOImageDevice(std::filesystem::path path)
    : CCvDIODevice(IsCdImage(path) ? kCvDIOCdRom : kCvDIODisk, 15),
      path_(std::move(path)),
      blockLength_(IsCdImage(path_) ? 2048 : 512) {}

// Closing has to happen here: once the base destructor runs, a virtual call no longer reaches this
// class's CloseHandle.
CCvDIOImageDevice::~CCvDIOImageDevice() { CloseNow(); }

int32_t CCvDIOImageDevice::Identify() {
  if (int32_t r = CCvDIODevice::Identify()) return r;
  return WithUse([&] {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path_, ec);
    description_ = Widen(path_.filename().string());
    location_ = Widen((ec ? path_ : absolute).lexically_normal().string());
    return 0;
  });
}

int32_t CCvDIOImageDevice::OpenHandle() {
  // Cleared so that a failure which sets no errno is reported as ENOENT and not as some earlier
  // error.
  errno = 0;
  if (file_.Open(path_, OsFileAccess::kRead)) return 0;
  return errno ? errno : ENOENT;
}

int32_t CCvDIOImageDevice::CloseHandle() {
  CCvDIODevice::CloseHandle();
  file_.Close();
  return 0;
}

// A tail shorter than a block is not counted: a disk image of 1,000,000 bytes has 1953 blocks, and
// its last 64 bytes cannot be read.
int32_t CCvDIOImageDevice::QueryCapacity(uint32_t* length, uint64_t* blocks) {
  const int64_t size = file_.Size();
  if (size < 0) return kCvDIOMediumError;
  *length = blockLength_;
  *blocks = static_cast<uint64_t>(size) / blockLength_;
  return 0;
}

int64_t CCvDIOImageDevice::ReadImageAt(void* destination, size_t bytes, int64_t offset) {
  return file_.ReadAt(destination, bytes, offset);
}

// A block past the end of the image is refused as a unit refuses an address
// beyond its last block; a failing read is a medium error.
int32_t CCvDIOImageDevice::TransferBlocks(uint32_t lba, uint32_t count, uint32_t length, uint8_t* destination) {
  // Both products are made in 64 bits: block 2097152 of 2048 bytes starts at 4 GiB, which would
  // wrap to 0 in 32.
  const uint64_t bytes = static_cast<uint64_t>(count) * length;
  const int64_t offset = static_cast<int64_t>(static_cast<uint64_t>(lba) * length);
  errno = 0;
  const int64_t got = ReadImageAt(destination, static_cast<size_t>(bytes), offset);
  if (got < 0) return kCvDIOMediumError;
  if (static_cast<uint64_t>(got) < bytes) return kCvDIOInvalid;
  return 0;
}

std::shared_ptr<VCvDIODevice> OpenLegacyImage(const std::filesystem::path& path, int32_t* status) {
  std::shared_ptr<CCvDIOImageDevice> device(new (std::nothrow) CCvDIOImageDevice(path));
  int32_t r = device ? device->Identify() : kCvDIONoMemory;
  if (status) *status = r;
  if (r != 0) return nullptr;
  return device;
}
