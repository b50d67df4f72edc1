/*
 * Drives disks and CD-ROM units by SCSI commands sent through a transport, and finds such units on
 * the system. A command object carries one CDB with its data buffer and turns the reply into a
 * status; the device builds its INQUIRY, READ CAPACITY and read commands on it, and the base class
 * calls these while a use is held. Enumeration wraps each suitable unit in a device and keeps
 * those whose Identify succeeds. A rescan empties the process-wide list and fills it again.
 */
#include "librarian/CvDIOSCSIDevice.h"

#include <cstring>
#include <new>
#include <string>

namespace {
constexpr uint32_t kReplyBuffer = 256;
// Transfers on Linux go through the block layer, which wants whole pages for
// mapping user memory directly.
constexpr uint32_t kPageMask = 4095;

std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}

// INQUIRY text field: trailing spaces go, unless nothing but spaces is there.
// A reply shorter than the field leaves zeros, which end it.
std::u16string InquiryField(const uint8_t* bytes, size_t count) {
  std::u16string s;
  for (size_t i = 0; i < count && bytes[i]; ++i) s.push_back(static_cast<char16_t>(bytes[i]));
  const size_t end = s.find_last_not_of(u' ');
  if (end != std::u16string::npos) s.erase(end + 1);
  return s;
}

// Stores the low bytes of value, most significant first, so 0x012345 in 3 bytes becomes 01 23 45.
// Higher bits are dropped silently, which is why callers check the range beforehand.
void PutBE(uint8_t* at, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) at[i] = static_cast<uint8_t>(value);
}

// The bytes are widened before the shift, since a promoted int would overflow for a first byte of
// 0x80 or more.
uint32_t GetBE32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}
}  // namespace

// --- command ------------------------------------------------------------------

CCvDIOSCSICommand::CCvDIOSCSICommand(OsScsiTransport* transport, uint8_t* data, uint32_t length)
    : transport_(transport), data_(data), length_(length) {}

void CCvDIOSCSICommand::SetDirection(int direction) {
  direction_ = direction == 0 ? OsScsiDirection::kIn : direction == 1 ? OsScsiDirection::kOut : OsScsiDirection::kNone;
}

int32_t CCvDIOSCSICommand::ExecuteOnce(bool* unitAttention) {
  *unitAttention = false;
  // A device may be built with a null transport; its commands then fail here instead of crashing.
  if (!transport_) return kCvDIOGeneralFailure;
  OsScsiRequest request;
  request.cdb = cdb_;
  request.cdbLength = cdbLength_;
  request.data = data_;
  request.length = length_;
  request.direction = direction_;
  request.timeoutMs = 10000;
  OsScsiReply reply;
  if (int e = transport_->Execute(request, &reply)) return e;
  // Status 0 is GOOD, but a fault noted by the transport still fails the command, as the data may
  // not have arrived.
  if (reply.status == 0) return reply.transportError ? kCvDIOGeneralFailure : 0;
  // Status 2 is CHECK CONDITION, which comes with sense data. In fixed format byte 0 holds 0x70
  // below its top bit and the low half of byte 2 is the sense key, 6 for UNIT ATTENTION; fewer
  // than three bytes hold no key. A deferred error (0x71) does not count, so it is not retried.
  if (reply.status != 2) return kCvDIOGeneralFailure;  // busy, reservation conflict, ...
  *unitAttention = reply.senseLength >= 3 && (reply.sense[0] & 0x7F) == 0x70 && (reply.sense[2] & 0x0F) == 6;
  return MapSenseData(reply.sense, reply.senseLength);
}

int32_t CCvDIOSCSICommand::Execute() {
  bool unitAttention = false;
  const int32_t r = ExecuteOnce(&unitAttention);
  if (!unitAttention) return r;
  // The request is built afresh from the same fields, so the CDB and buffer set by the caller
  // serve both attempts.
  return ExecuteOnce(&unitAttention);
}

// --- device -------------------------------------------------------------------

CCvDIOSCSIDevice::CCvDIOSCSIDevice(int kind, Address address, uint32_t alignmentMask,
                                   std::unique_ptr<OsScsiTransport> transport, std::filesystem::path blockNode)
    : CCvDIODevice(kind, alignmentMask),
      address_(address),
      transport_(std::move(transport)),
      blockNode_(std::move(blockNode)) {}

// Closes while transport_ and this class's CloseHandle still exist; the base destructor could
// reach neither.
CCvDIOSCSIDevice::~CCvDIOSCSIDevice() { CloseNow(); }

int32_t CCvDIOSCSIDevice::OpenHandle() { return transport_ ? transport_->Open() : kCvDIOGeneralFailure; }

int32_t CCvDIOSCSIDevice::CloseHandle() {
  // The base part frees the cache, so blocks of a medium that may be changed meanwhile are not
  // served after a reopen.
  CCvDIODevice::CloseHandle();
  if (transport_) transport_->Close();
  return 0;
}

int32_t CCvDIOSCSIDevice::Identify() {
  if (int32_t r = CCvDIODevice::Identify()) return r;
  return WithUse([&]() -> int32_t {
    std::unique_ptr<VCvDIOBuffer> buffer(CCvDIOAlignedBuffer::Create(kReplyBuffer, alignmentMask_));
    if (!buffer) return kCvDIONoMemory;
    // Zeroed so that a short reply leaves zeros, which end the text fields in InquiryField, and
    // not stray memory.
    std::memset(buffer->GetData(), 0, kReplyBuffer);
    CCvDIOSCSICommand command(transport_.get(), buffer->GetData(), kReplyBuffer);
    uint8_t* cdb = command.GetCdb();
    // INQUIRY is a 6-byte command. Its length is written to the single byte 4, so the 256-byte
    // buffer is announced as 255.
    cdb[0] = 0x12;
    cdb[4] = static_cast<uint8_t>(command.GetTransferLength() < 255 ? command.GetTransferLength() : 255);
    command.SetCdbLength(6);
    command.SetDirection(0);
    if (int32_t r = command.Execute()) return r;
    // Standard INQUIRY data has 8 bytes of vendor at offset 8 and 16 of product at offset 16.
    vendor_ = InquiryField(buffer->GetData() + 8, 8);
    product_ = InquiryField(buffer->GetData() + 16, 16);
    description_ = vendor_;
    if (!product_.empty()) description_ += u" " + product_;
    if (!blockNode_.empty()) {
      location_ = Widen(blockNode_.string());
    } else {
      // Without a block node the address makes the location: host 1, target 3 gives "SCSI 1:3".
      // Channel and lun are written only if one of them is not zero, as in "SCSI 1:0:3:2".
      std::string l = "SCSI " + std::to_string(address_.host) + ":";
      if (address_.channel != 0 || address_.lun != 0)
        l += std::to_string(address_.channel) + ":" + std::to_string(address_.target) + ":" + std::to_string(address_.lun);
      else
        l += std::to_string(address_.target);
      location_ = Widen(l);
    }
    return 0;
  });
}

// READ CAPACITY (10): the last block's address and the block length.
int32_t CCvDIOSCSIDevice::QueryCapacity(uint32_t* length, uint64_t* blocks) {
  std::unique_ptr<VCvDIOBuffer> buffer(CCvDIOAlignedBuffer::Create(kReplyBuffer, alignmentMask_));
  if (!buffer) return kCvDIONoMemory;
  std::memset(buffer->GetData(), 0, kReplyBuffer);
  CCvDIOSCSICommand command(transport_.get(), buffer->GetData(), kReplyBuffer);
  command.GetCdb()[0] = 0x25;
  command.SetCdbLength(10);
  command.SetDirection(0);
  // The reply names the last block, so the count is one more: 0x0003FFFF means 262144 blocks. The
  // address is widened before the addition, as 0xFFFFFFFF would otherwise give 0 blocks.
  if (int32_t r = command.Execute()) return r;
  *blocks = uint64_t{GetBE32(buffer->GetData())} + 1;
  *length = GetBE32(buffer->GetData() + 4);
  return 0;
}

// Disks take READ (10); READ CD is a command of CD units only, which answer it
// with the user data of any sector type.
int32_t CCvDIOSCSIDevice::TransferBlocks(uint32_t lba, uint32_t count, uint32_t length, uint8_t* destination) {
  const uint64_t bytes = static_cast<uint64_t>(count) * length;
  // The command's transfer length is 32 bits wide; a larger product would be cut down by the cast
  // below.
  if (bytes > UINT32_MAX) return kCvDIOInvalid;
  CCvDIOSCSICommand command(transport_.get(), destination, static_cast<uint32_t>(bytes));
  uint8_t* cdb = command.GetCdb();
  if (kind_ == kCvDIOCdRom) {
    // READ CD has three bytes for the block count, at 6 to 8.
    if (count > 0xFFFFFF) return kCvDIOInvalid;
    cdb[0] = 0xBE;
    PutBE(cdb + 2, lba, 4);
    PutBE(cdb + 6, count, 3);
    // Selects the user data alone, without sync, headers or error correction bytes, so each sector
    // fills just its share of the buffer.
    cdb[9] = 0x10;
    command.SetCdbLength(12);
  } else {
    // READ (10) has two bytes for the count, at 7 and 8, so 65535 blocks is the most one command
    // can ask for.
    if (count > 0xFFFF) return kCvDIOInvalid;
    cdb[0] = 0x28;
    PutBE(cdb + 2, lba, 4);
    PutBE(cdb + 7, count, 2);
    command.SetCdbLength(10);
  }
  command.SetDirection(0);
  return command.Execute();
}

// --- enumeration --------------------------------------------------------------

int32_t EnumerateAspiDevices(std::vector<std::shared_ptr<VCvDIODevice>>&) { return 0; }

// A unit whose Identify fails is passed over and the search goes on. Only lack of memory ends it
// early, and the devices appended until then stay in out.
int32_t EnumeratePassThroughDevices(std::vector<std::shared_ptr<VCvDIODevice>>& out,
                                    const std::filesystem::path& sysRoot, const std::filesystem::path& devRoot,
                                    const CvScsiTransportFactory& factory) {
  for (const OsScsiUnit& unit : OsListScsiUnits(sysRoot, devRoot)) {
    int kind;
    // Peripheral device types: 0 is a direct-access disk, 5 a CD or DVD unit.
    if (unit.type == 0)
      kind = kCvDIODisk;
    else if (unit.type == 5)
      kind = kCvDIOCdRom;
    else
      continue;
    // The block node where there is one: it is what the user's drive is, and
    // it is readable where the generic node is kept for the administrator.
    const std::filesystem::path node = unit.blockNode.empty() ? unit.sgNode : unit.blockNode;
    // A unit with neither node offers no way to open it.
    if (node.empty()) continue;
    std::unique_ptr<OsScsiTransport> transport;
    if (factory)
      transport = factory(node);
    else
      transport.reset(new (std::nothrow) OsSgTransport(node));
    if (!transport) return kCvDIONoMemory;
    // The device gets unit.blockNode and not node: a unit reached by its generic node passes an
    // empty path, and Identify then makes the location from the address.
    std::shared_ptr<CCvDIOSCSIDevice> device(new (std::nothrow) CCvDIOSCSIDevice(
        kind, {unit.host, unit.channel, unit.target, unit.lun}, kPageMask, std::move(transport), unit.blockNode));
    if (!device) return kCvDIONoMemory;
    if (device->Identify() == 0) out.push_back(std::move(device));
  }
  return 0;
}

int32_t RescanLegacyDevicesFrom(const std::filesystem::path& sysRoot, const std::filesystem::path& devRoot,
                                const CvScsiTransportFactory& factory) {
  auto& devices = LegacyDevices();
  // This drops only the list's own references, so a device still mounted or being read is
  // destroyed later, by its last holder.
  devices.clear();
  EnumerateAspiDevices(devices);
  EnumeratePassThroughDevices(devices, sysRoot, devRoot, factory);
  return 0;
}

// The null factory makes the enumeration build an OsSgTransport for each node.
int32_t RescanLegacyDevices() { return RescanLegacyDevicesFrom("/sys/class/scsi_device", "/dev", nullptr); }
