#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Raw SCSI access to disk and CD-ROM units through the kernel's SG_IO, and the
// list of units the kernel knows.

enum class OsScsiDirection { kNone, kIn, kOut };

struct OsScsiRequest {
  const uint8_t* cdb = nullptr;
  uint8_t cdbLength = 0;
  void* data = nullptr;
  uint32_t length = 0;
  OsScsiDirection direction = OsScsiDirection::kIn;
  uint32_t timeoutMs = 10000;
};

struct OsScsiReply {
  uint8_t status = 0;          // SCSI status byte: 0 good, 2 check condition
  bool transportError = false;  // the adapter or driver failed the request
  uint8_t senseLength = 0;
  uint8_t sense[32] = {};
};

// One path to a unit. Execute needs the path open.
class OsScsiTransport {
 public:
  virtual ~OsScsiTransport() = default;
  // 0 or the errno of the failing call.
  virtual int Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // 0 when the request reached the unit (its outcome is in reply), else errno.
  virtual int Execute(const OsScsiRequest& request, OsScsiReply* reply) = 0;
};

// SG_IO on a device node (/dev/sg*, /dev/sr*, /dev/sd*), opened read-only and
// non-blocking so that a drive without a medium still opens and a reader never
// takes write access to a medium it only reads.
class OsSgTransport : public OsScsiTransport {
 public:
  explicit OsSgTransport(std::filesystem::path node) : node_(std::move(node)) {}
  ~OsSgTransport() override { Close(); }
  OsSgTransport(const OsSgTransport&) = delete;
  OsSgTransport& operator=(const OsSgTransport&) = delete;

  int Open() override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  int Execute(const OsScsiRequest& request, OsScsiReply* reply) override;
  const std::filesystem::path& Node() const { return node_; }

 private:
  std::filesystem::path node_;
  int fd_ = -1;
};

// A unit from the kernel's SCSI device class, once per host:channel:target:lun.
struct OsScsiUnit {
  int host = 0, channel = 0, target = 0, lun = 0;
  int type = -1;                   // peripheral device type: 0 disk, 5 CD-ROM
  std::filesystem::path blockNode;  // /dev/sdX or /dev/srN, empty when none
  std::filesystem::path sgNode;     // /dev/sgN, empty when none
};

// Units under sysRoot (normally /sys/class/scsi_device), nodes named under
// devRoot (normally /dev), in host, channel, target, lun order.
std::vector<OsScsiUnit> OsListScsiUnits(const std::filesystem::path& sysRoot = "/sys/class/scsi_device",
                                        const std::filesystem::path& devRoot = "/dev");
