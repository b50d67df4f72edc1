#pragma once
#include <filesystem>
#include <memory>

#include "librarian/CvDIODevice.h"
#include "os/OsFile.h"

// An image file of a medium read as a device: ".iso" is a CD-ROM of 2048-byte
// blocks, anything else (".img") a disk of 512-byte blocks.
class CCvDIOImageDevice : public CCvDIODevice {
 public:
  explicit CCvDIOImageDevice(std::filesystem::path path);
  ~CCvDIOImageDevice() override;

  // Opens the file once to see that it is there; the description is the
  // file's name, the location its absolute path.
  int32_t Identify() override;
  const std::filesystem::path& GetPath() const { return path_; }

 protected:
  int32_t OpenHandle() override;
  int32_t CloseHandle() override;
  int32_t QueryCapacity(uint32_t* length, uint64_t* blocks) override;
  int32_t TransferBlocks(uint32_t lba, uint32_t count, uint32_t length, uint8_t* destination) override;
  // Bytes moved, -1 on failure with errno set; the open file is file_.
  virtual int64_t ReadImageAt(void* destination, size_t bytes, int64_t offset);

  OsFile file_;

 private:
  std::filesystem::path path_;
  uint32_t blockLength_;
};

// An identified device for the image file, null with *status set when the
// file cannot be opened.
std::shared_ptr<VCvDIODevice> OpenLegacyImage(const std::filesystem::path& path, int32_t* status = nullptr);
