#pragma once
#include <filesystem>
#include <functional>
#include <memory>

#include "librarian/CvDIODevice.h"
#include "os/OsScsi.h"

// One SCSI command of a device: its CDB, direction and transfer.
class CCvDIOSCSICommand {
 public:
  CCvDIOSCSICommand(OsScsiTransport* transport, uint8_t* data, uint32_t length);
  uint8_t* GetCdb() { return cdb_; }
  uint32_t GetTransferLength() const { return length_; }
  // 0 in (read), 1 out (write), any other value no transfer.
  void SetDirection(int direction);
  void SetCdbLength(uint8_t length) { cdbLength_ = length; }
  // A UNIT ATTENTION (a medium change, a reset) is answered by sending the
  // command once more; a second one is returned.
  int32_t Execute();

 private:
  int32_t ExecuteOnce(bool* unitAttention);
  OsScsiTransport* transport_;
  uint8_t* data_;
  uint32_t length_;
  uint8_t cdb_[16] = {};
  uint8_t cdbLength_ = 16;
  OsScsiDirection direction_ = OsScsiDirection::kNone;
};

// A unit reached by SCSI commands through a transport (SG_IO on Linux).
class CCvDIOSCSIDevice : public CCvDIODevice {
 public:
  struct Address {
    int host = 0, channel = 0, target = 0, lun = 0;
  };
  // blockNode: the unit's block device node, empty when it has none; the
  // location text is made from it.
  CCvDIOSCSIDevice(int kind, Address address, uint32_t alignmentMask, std::unique_ptr<OsScsiTransport> transport,
                   std::filesystem::path blockNode);
  ~CCvDIOSCSIDevice() override;

  // INQUIRY: vendor, product, description and location.
  int32_t Identify() override;
  const std::u16string& GetVendor() const { return vendor_; }
  const std::u16string& GetProduct() const { return product_; }

 protected:
  int32_t OpenHandle() override;
  int32_t CloseHandle() override;
  int32_t QueryCapacity(uint32_t* length, uint64_t* blocks) override;
  int32_t TransferBlocks(uint32_t lba, uint32_t count, uint32_t length, uint8_t* destination) override;

 private:
  Address address_;
  std::unique_ptr<OsScsiTransport> transport_;
  std::filesystem::path blockNode_;
  std::u16string vendor_, product_;
};

using CvScsiTransportFactory = std::function<std::unique_ptr<OsScsiTransport>(const std::filesystem::path& node)>;

// The units the kernel lists under sysRoot, once each, as identified devices
// appended to out. Disks and CD-ROMs only.
int32_t EnumeratePassThroughDevices(std::vector<std::shared_ptr<VCvDIODevice>>& out,
                                    const std::filesystem::path& sysRoot = "/sys/class/scsi_device",
                                    const std::filesystem::path& devRoot = "/dev",
                                    const CvScsiTransportFactory& factory = nullptr);
// ASPI has no counterpart here: it finds nothing and reports no error.
int32_t EnumerateAspiDevices(std::vector<std::shared_ptr<VCvDIODevice>>& out);
// Rebuilds the device list. Volumes and files keep the old devices they use.
int32_t RescanLegacyDevices();
int32_t RescanLegacyDevicesFrom(const std::filesystem::path& sysRoot, const std::filesystem::path& devRoot,
                                const CvScsiTransportFactory& factory);
