#include "os/OsScsi.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <tuple>

int OsSgTransport::Open() {
  if (fd_ >= 0) return 0;
  const int fd = ::open(node_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno ? errno : EIO;
  fd_ = fd;
  return 0;
}

void OsSgTransport::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int OsSgTransport::Execute(const OsScsiRequest& request, OsScsiReply* reply) {
  *reply = OsScsiReply{};
  if (fd_ < 0) return EBADF;
  if (!request.cdb || request.cdbLength == 0 || request.cdbLength > 16) return EINVAL;
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  switch (request.direction) {
    case OsScsiDirection::kIn: io.dxfer_direction = SG_DXFER_FROM_DEV; break;
    case OsScsiDirection::kOut: io.dxfer_direction = SG_DXFER_TO_DEV; break;
    case OsScsiDirection::kNone: io.dxfer_direction = SG_DXFER_NONE; break;
  }
  if (request.direction == OsScsiDirection::kNone || !request.data) {
    io.dxfer_direction = SG_DXFER_NONE;
  } else {
    io.dxferp = request.data;
    io.dxfer_len = request.length;
  }
  io.cmd_len = request.cdbLength;
  io.cmdp = const_cast<unsigned char*>(request.cdb);
  io.sbp = reply->sense;
  io.mx_sb_len = sizeof reply->sense;
  io.timeout = request.timeoutMs;
  if (::ioctl(fd_, SG_IO, &io) < 0) return errno ? errno : EIO;
  reply->status = io.status;
  reply->senseLength = std::min<uint8_t>(io.sb_len_wr, sizeof reply->sense);
  // Sense data the driver collected counts as a check condition even where the
  // status byte was not passed up.
  if (reply->status == 0 && (io.driver_status & 0x08) && reply->senseLength > 0) reply->status = 2;
  reply->transportError = io.host_status != 0 || ((io.driver_status & 0x0F) != 0 && (io.driver_status & 0x0F) != 0x08);
  return 0;
}

namespace {
bool ParseHctl(const std::string& name, OsScsiUnit* unit) {
  int h, c, t, l;
  char tail;
  if (std::sscanf(name.c_str(), "%d:%d:%d:%d%c", &h, &c, &t, &l, &tail) != 4) return false;
  if (h < 0 || c < 0 || t < 0 || l < 0) return false;
  unit->host = h;
  unit->channel = c;
  unit->target = t;
  unit->lun = l;
  return true;
}

// The one child name of a class folder ("block/sda"), or of an older kernel's
// "block:sda" link, in the unit's device folder.
std::string ClassChild(const std::filesystem::path& deviceDir, const std::string& cls) {
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(deviceDir / cls, ec)) names.push_back(e.path().filename());
  if (names.empty()) {
    for (const auto& e : std::filesystem::directory_iterator(deviceDir, ec)) {
      const std::string n = e.path().filename();
      if (n.rfind(cls + ":", 0) == 0) names.push_back(n.substr(cls.size() + 1));
    }
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}
}  // namespace

std::vector<OsScsiUnit> OsListScsiUnits(const std::filesystem::path& sysRoot, const std::filesystem::path& devRoot) {
  std::vector<OsScsiUnit> units;
  std::set<std::tuple<int, int, int, int>> seen;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(sysRoot, ec)) {
    OsScsiUnit unit;
    if (!ParseHctl(entry.path().filename(), &unit)) continue;
    if (!seen.insert({unit.host, unit.channel, unit.target, unit.lun}).second) continue;
    const auto deviceDir = entry.path() / "device";
    std::ifstream typeFile(deviceDir / "type");
    int type = -1;
    if (typeFile >> type) unit.type = type;
    const std::string block = ClassChild(deviceDir, "block");
    if (!block.empty()) unit.blockNode = devRoot / block;
    const std::string sg = ClassChild(deviceDir, "scsi_generic");
    if (!sg.empty()) unit.sgNode = devRoot / sg;
    units.push_back(std::move(unit));
  }
  std::sort(units.begin(), units.end(), [](const OsScsiUnit& a, const OsScsiUnit& b) {
    return std::tie(a.host, a.channel, a.target, a.lun) < std::tie(b.host, b.channel, b.target, b.lun);
  });
  return units;
}
