#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A file on a volume of the older samplers' disks and CD-ROMs. The caller
// owns the object: Close ends its use, then the caller deletes it.
class VCvFSFile {
 public:
  virtual ~VCvFSFile() = default;
  // The file's length in bytes.
  virtual uint32_t GetLength() = 0;
  // Loads what reading needs (the file's cluster runs); 0 on success.
  virtual int32_t Prepare() = 0;
  virtual void Close() = 0;
  // Reads bytes at position into destination; done receives the bytes read.
  // 0 on success, non-zero on failure.
  virtual int32_t Read(uint32_t position, uint32_t bytes, void* destination, uint32_t* done) = 0;
};

// A volume of such a medium.
class VCvFSVolume {
 public:
  virtual ~VCvFSVolume() = default;
  // folders: the path from the volume's root as a list of names. 0 and a new
  // file in *file when folder and file are found (the caller owns the file),
  // non-zero otherwise.
  virtual int32_t OpenFile(const std::vector<std::u16string>& folders, const std::u16string& name,
                           VCvFSFile** file) = 0;
};
