/*
 * Answers SCSI commands from memory so that a device can be tested without hardware. FakeUnit
 * holds the state and FakeTransport is the device's way to it; the shared pointer lets a test keep
 * the unit while transports come and go. Execute records a command, then uses a queued answer if
 * there is one, and otherwise decodes the command itself. Refusals travel as sense data with a
 * return value of 0, because the transport itself worked; a nonzero return means the command never
 * reached the unit.
 */
#pragma once
// A SCSI unit in memory behind the transport interface: it records every CDB
// and answers INQUIRY, READ CAPACITY, READ (10) and READ CD from a medium held
// in memory, or with sense data queued by the test.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/OsScsi.h"

namespace legacy_test {

struct FakeUnit {
  std::mutex lock;
  bool isCd = true;             // a disk refuses READ CD as an unknown command
  uint8_t peripheralType = 5;
  std::string vendor = "QUENFOR ";
  std::string product = "CDROM DRIVE     ";
  uint32_t blockLength = 2048;  // answered by READ CAPACITY
  std::vector<uint8_t> medium;
  std::vector<std::vector<uint8_t>> cdbs;
  int opens = 0, closes = 0;
  bool open = false;
  // A nonzero value is returned by every Open until the test clears it. A unit that is already
  // open is not affected.
  int openError = 0;
  struct Canned {
    uint8_t status;
    std::vector<uint8_t> sense;
  };
  std::deque<Canned> canned;  // answers for the next commands, before the medium's

  // Builds 18 bytes of fixed-format sense. Byte 7 counts the bytes that follow it: 18 - 8 = 10.
  static std::vector<uint8_t> Sense(uint8_t key, uint8_t flags = 0, uint8_t response = 0x70) {
    std::vector<uint8_t> s(18, 0);
    s[0] = response;
    s[2] = static_cast<uint8_t>(key | flags);
    s[7] = 10;
    return s;
  }
  void QueueSense(uint8_t key, uint8_t flags = 0, uint8_t response = 0x70) {
    std::lock_guard<std::mutex> g(lock);
    // Status 2 is CHECK CONDITION, which tells the device to look at the sense data.
    canned.push_back({2, Sense(key, flags, response)});
  }
  size_t CountOf(uint8_t opcode) {
    std::lock_guard<std::mutex> g(lock);
    size_t n = 0;
    for (const auto& c : cdbs) n += c[0] == opcode;
    return n;
  }
  void Forget() {
    std::lock_guard<std::mutex> g(lock);
    cdbs.clear();
  }
};

class FakeTransport : public OsScsiTransport {
 public:
  explicit FakeTransport(std::shared_ptr<FakeUnit> unit) : unit_(std::move(unit)) {}
  int Open() override {
    std::lock_guard<std::mutex> g(unit_->lock);
    if (unit_->openError) return unit_->openError;
    ++unit_->opens;
    unit_->open = true;
    return 0;
  }
  void Close() override {
    std::lock_guard<std::mutex> g(unit_->lock);
    // Only a close that ends an open state is counted, so a repeated Close does not raise the
    // number.
    if (unit_->open) ++unit_->closes;
    unit_->open = false;
  }
  bool IsOpen() const override { return unit_->open; }
  int Execute(const OsScsiRequest& rq, OsScsiReply* reply) override {
    std::lock_guard<std::mutex> g(unit_->lock);
    *reply = OsScsiReply{};
    if (!unit_->open) return 9;  // EBADF
    // Recorded before any answer is chosen, so failed and refused commands count as well.
    unit_->cdbs.emplace_back(rq.cdb, rq.cdb + rq.cdbLength);
    auto* data = static_cast<uint8_t*>(rq.data);
    if (!unit_->canned.empty()) {
      const auto c = unit_->canned.front();
      unit_->canned.pop_front();
      reply->status = c.status;
      reply->senseLength = static_cast<uint8_t>(c.sense.size());
      std::memcpy(reply->sense, c.sense.data(), c.sense.size());
      return 0;
    }
    const uint8_t* cdb = rq.cdb;
    // Reads n bytes, highest first: 0, 0, 0, 37 gives 37.
    auto be = [&](int at, int n) {
      uint32_t v = 0;
      for (int i = 0; i < n; ++i) v = (v << 8) | cdb[at + i];
      return v;
    };
    switch (cdb[0]) {
      case 0x12: {
        std::vector<uint8_t> r(36, 0);
        r[0] = unit_->peripheralType;
        std::memcpy(&r[8], unit_->vendor.data(), std::min<size_t>(8, unit_->vendor.size()));
        std::memcpy(&r[16], unit_->product.data(), std::min<size_t>(16, unit_->product.size()));
        // The reply is cut to the shortest of its 36 bytes, the length named in the command and
        // the caller's buffer.
        std::memcpy(data, r.data(), std::min<size_t>(r.size(), std::min<uint32_t>(cdb[4], rq.length)));
        return 0;
      }
      case 0x25: {
        // A block length of 0 is a case the tests use, so the division has to be guarded.
        const uint32_t blocks = unit_->blockLength ? static_cast<uint32_t>(unit_->medium.size() / unit_->blockLength) : 0;
        // The command reports the last block, not the count. An empty medium therefore answers 0,
        // the same as a medium of one block.
        const uint32_t last = blocks ? blocks - 1 : 0, len = unit_->blockLength;
        const uint8_t r[8] = {uint8_t(last >> 24), uint8_t(last >> 16), uint8_t(last >> 8), uint8_t(last),
                              uint8_t(len >> 24),  uint8_t(len >> 16),  uint8_t(len >> 8),  uint8_t(len)};
        std::memcpy(data, r, 8);
        return 0;
      }
      case 0x28:
        return ReadMedium(be(2, 4), be(7, 2), data, rq.length, reply);
      case 0xBE:
        if (!unit_->isCd) return Refuse(reply, 0x20);
        // READ CD carries a three-byte count from byte 6, where READ (10) has two bytes from byte
        // 7.
        return ReadMedium(be(2, 4), be(6, 3), data, rq.length, reply);
      default:
        return Refuse(reply, 0x20);
    }
  }

 private:
  int Refuse(OsScsiReply* reply, uint8_t asc) {
    auto s = FakeUnit::Sense(5);
    s[12] = asc;
    reply->status = 2;
    reply->senseLength = static_cast<uint8_t>(s.size());
    std::memcpy(reply->sense, s.data(), s.size());
    return 0;
  }
  int ReadMedium(uint32_t lba, uint32_t count, uint8_t* data, uint32_t length, OsScsiReply* reply) {
    // Both products are taken in 64 bits, so a high block number cannot wrap back into the medium.
    const uint64_t from = uint64_t{lba} * unit_->blockLength, bytes = uint64_t{count} * unit_->blockLength;
    // The buffer must match the block count exactly, so a device that computes the two differently
    // is refused with sense key 5.
    if (bytes != length || from + bytes > unit_->medium.size()) return Refuse(reply, 0x21);
    std::memcpy(data, unit_->medium.data() + from, bytes);
    return 0;
  }
  std::shared_ptr<FakeUnit> unit_;
};

}  // namespace legacy_test
