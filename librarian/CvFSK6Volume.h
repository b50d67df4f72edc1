#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "librarian/CvDIODevice.h"
#include "librarian/CvLegacyTimers.h"
#include "platform/CvFSVolume.h"

// A folder path on a volume: empty (the top level, which holds folders) or one
// folder name (which holds files).
using CvFSPath = std::vector<std::u16string>;

// A mounted volume of the older samplers' file system. It holds its device,
// and the files made from it hold the volume, so a remount or a device rescan
// never frees what a kept file still reads through.
class CCvFSVolume : public VCvFSVolume, protected CvIdleUse, public std::enable_shared_from_this<CCvFSVolume> {
 public:
  ~CCvFSVolume() override;
  VCvDIODevice* GetDevice() const { return device_.get(); }
  const std::shared_ptr<VCvDIODevice>& GetDeviceRef() const { return device_; }
  const std::u16string& GetName() const { return name_; }
  const std::u16string& GetDescription() const { return description_; }
  const std::u16string& GetLocation() const { return location_; }
  int32_t Acquire() { return AcquireUse(); }
  int32_t Release() { return ReleaseUse(); }
  bool IsOpen() const { return UseHeld(); }

  virtual int32_t ListFolders(const CvFSPath& path, std::vector<std::u16string>* names) = 0;
  virtual int32_t ListFiles(const CvFSPath& path, std::vector<std::u16string>* names) = 0;
  int32_t IsEmpty(const CvFSPath& path, bool* empty);
  virtual int32_t GetFileType(const CvFSPath& path, const std::u16string& name, std::u16string* type) = 0;
  virtual int32_t FileLength(const CvFSPath& path, const std::u16string& name, uint32_t* length) = 0;
  virtual int32_t GetFileAttribute(const CvFSPath& path, const std::u16string& name, uint8_t* attribute) = 0;

  // Makes the volumes' timer queue and reads what the volume needs of its device.
  virtual int32_t Initialize();
  void CloseNow() { CloseUseNow(); }
  int32_t ReleaseLater(uint32_t milliseconds) { return ReleaseUseLater(milliseconds); }

 protected:
  explicit CCvFSVolume(std::shared_ptr<VCvDIODevice> device);
  virtual int32_t DoOpen() { return 0; }
  virtual int32_t DoClose() { return 0; }

  std::shared_ptr<VCvDIODevice> device_;
  std::u16string name_, description_, location_;

 private:
  int32_t OpenUse() override { return DoOpen(); }
  int32_t CloseUse() override { return DoClose(); }
};

class CCvFSK6Volume;

// A file of such a volume; Prepare (Open) finds its clusters, then it reads
// through the device's cache.
class CCvFSK6File : public VCvFSFile {
 public:
  struct Run {
    uint32_t fileIndex;    // first cluster of the run, counted in the file from 0
    uint32_t count;        // clusters in the run
    uint32_t diskCluster;  // first cluster of the run on the volume
  };
  ~CCvFSK6File() override = default;
  CCvFSK6Volume* GetVolume() const { return volume_; }
  const std::u16string& GetType() const { return type_; }
  uint32_t GetLength() override { return length_; }
  uint8_t GetAttribute() const { return entry_[17]; }
  int32_t Open() { return Prepare(); }
  int32_t Prepare() override;
  void Close() override {}
  int32_t Read(uint32_t position, uint32_t bytes, void* destination, uint32_t* done) override;
  // The bytes at position, at most max of them, in a window of the file's own
  // (good until the next MapRange or Read of this file).
  int32_t MapRange(uint32_t position, uint32_t max, const uint8_t** data, uint32_t* available);
  const std::vector<Run>& GetRuns() const { return runs_; }

 private:
  friend class CCvFSK6Volume;
  CCvFSK6File(CCvFSK6Volume* volume, std::shared_ptr<CCvFSVolume> keep, const uint8_t* entry, uint32_t length);
  // Where position lies on the medium and how many bytes of its run follow.
  int32_t Locate(uint32_t position, uint64_t* mediumByte, uint64_t* inRun);

  CCvFSK6Volume* volume_;
  std::shared_ptr<CCvFSVolume> keep_;  // empty when the volume is not shared-owned
  std::shared_ptr<VCvDIODevice> device_;
  uint8_t entry_[32];
  std::u16string type_;
  uint32_t length_;
  std::vector<Run> runs_;
  std::vector<uint8_t> window_;
};

// The volume whose block 0 starts with "VOS3".
class CCvFSK6Volume : public CCvFSVolume {
 public:
  static constexpr uint32_t kHeaderBytes = 44;
  static constexpr uint32_t kEndOfChain = 0x7FFF;
  // header: the first 44 bytes of the medium.
  CCvFSK6Volume(std::shared_ptr<VCvDIODevice> device, const uint8_t* header);
  ~CCvFSK6Volume() override;

  int32_t Initialize() override;
  int32_t ListFolders(const CvFSPath& path, std::vector<std::u16string>* names) override;
  int32_t ListFiles(const CvFSPath& path, std::vector<std::u16string>* names) override;
  int32_t GetFileType(const CvFSPath& path, const std::u16string& name, std::u16string* type) override;
  int32_t FileLength(const CvFSPath& path, const std::u16string& name, uint32_t* length) override;
  int32_t GetFileAttribute(const CvFSPath& path, const std::u16string& name, uint8_t* attribute) override;
  int32_t OpenFile(const std::vector<std::u16string>& folders, const std::u16string& name, VCvFSFile** file) override;

  uint32_t BlockLength() const { return blockLength_; }
  uint32_t ClusterLength() const { return clusterLength_; }
  uint32_t DeviceBlockLength() const { return deviceBlock_; }

 protected:
  int32_t DoOpen() override;
  int32_t DoClose() override;

 private:
  friend class CCvFSK6File;
  struct Table {
    VCvDIOBuffer* buffer = nullptr;
    uint32_t start = 0;  // first byte of the table in the buffer
    uint32_t bytes = 0;
    uint8_t* data() const { return buffer ? buffer->GetData() + start : nullptr; }
  };
  enum { kFolders, kDirectory, kClusters };
  uint32_t Field32(int at) const;
  uint16_t Field16(int at) const;
  int32_t ReadTable(int which, uint32_t first, uint32_t blocks);
  int32_t FindFolder(const CvFSPath& path, const uint8_t** folder);
  int32_t DirectoryBlock(uint16_t number, const uint8_t** block);
  int32_t FindFile(const uint8_t* folder, const std::u16string& name, const uint8_t** entry);
  int32_t FindEntry(const CvFSPath& path, const std::u16string& name, const uint8_t** entry);
  int32_t EntryLength(const uint8_t* entry, uint32_t* length) const;
  int32_t BuildClusterRuns(uint32_t firstCluster, uint32_t clusters, std::vector<CCvFSK6File::Run>* runs);
  uint64_t ClusterByte(uint32_t cluster) const;

  uint8_t header_[kHeaderBytes];
  uint32_t blockLength_ = 0;       // B
  uint32_t entriesPerBlock_ = 0;   // B / 32
  uint32_t deviceBlock_ = 0;       // D
  uint32_t clusterLength_ = 0;     // C
  uint32_t blocksPerCluster_ = 0;  // C / B
  uint64_t mediumBytes_ = 0;
  Table tables_[3];
};

using CvFSVolumeList = std::vector<std::shared_ptr<CCvFSVolume>>;

// Mounts the device's volumes anew (at most one, at block 0); always 0. The
// caller holds a use of the device around mounting and finding.
int32_t MountLegacyVolumes(const std::shared_ptr<VCvDIODevice>& device);
// The device's volumes, an empty list made when it has none yet.
CvFSVolumeList& FindLegacyVolumes(VCvDIODevice* device);
// Closes and lets go of every volume in the registry and empties it.
void CleanupLegacyVolumes();
// The exit step: the registry is emptied, then the volumes' timer queue goes.
void ShutdownLegacyVolumes();
