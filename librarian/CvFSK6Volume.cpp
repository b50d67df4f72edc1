/*
 * Mounts and reads volumes whose first block begins with "VOS3". Mounting hands that block to a
 * volume, whose Initialize checks the geometry against the medium. While the volume is in use its
 * folder, directory and cluster tables are in memory, and lookups return pointers into them that
 * are good only within that use. An opened file keeps a copy of its entry; Prepare must turn its
 * cluster chain into runs before Read or MapRange can find any data. The registry holds the
 * mounted volumes by device and closes them before it lets them go.
 */
#include "librarian/CvFSK6Volume.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// A table bigger than this is no table of a real volume; reading it would only
// tie up memory.
constexpr uint64_t kMaxTableBytes = 32u << 20;
// The window MapRange fills per call.
constexpr uint32_t kMapWindow = 64 * 1024;

uint16_t LE16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// Stops at the first zero or after max bytes. Callers pass 17 for table entries, whose byte 16
// TerminateNames has set to zero.
std::u16string NameText(const uint8_t* bytes, size_t max) {
  std::u16string s;
  for (size_t i = 0; i < max && bytes[i]; ++i) s.push_back(static_cast<char16_t>(bytes[i]));
  return s;
}

// Names are single bytes on the medium; a character that has no byte never
// matches. At most 16 bytes are kept.
bool NameBytes(const std::u16string& name, char out[17]) {
  // The 17th byte stays zero, so even a name of 16 characters is a terminated string for strcmp.
  std::memset(out, 0, 17);
  for (size_t i = 0; i < name.size() && i < 16; ++i) {
    if (name[i] == 0 || name[i] > 0xFF) return false;
    out[i] = static_cast<char>(name[i]);
  }
  return true;
}

// Entries in memory end their name with zeros: byte 16 and the trailing spaces.
void TerminateNames(uint8_t* table, uint32_t bytes) {
  // "AB" padded with 14 spaces becomes "AB" followed by zeros, which lets names be compared as C
  // strings. The inner loop stops at byte 1, so a name of nothing but spaces keeps its first one.
  for (uint32_t at = 0; at + 32 <= bytes; at += 32) {
    uint8_t* e = table + at;
    e[16] = 0;
    for (int i = 15; i >= 1 && e[i] == ' '; --i) e[i] = 0;
  }
}
}  // namespace

// --- base volume --------------------------------------------------------------

CCvFSVolume::CCvFSVolume(std::shared_ptr<VCvDIODevice> device)
    : CvIdleUse(CvLegacyQueue::kVolumes), device_(std::move(device)) {}

CCvFSVolume::~CCvFSVolume() = default;

int32_t CCvFSVolume::Initialize() {
  // Only the status matters here: a volume cannot be initialized without the queue its idle close
  // is timed on.
  CCvUtilTimerQueue* q = nullptr;
  return EnsureLegacyTimerQueue(CvLegacyQueue::kVolumes, &q);
}

int32_t CCvFSVolume::IsEmpty(const CvFSPath& path, bool* empty) {
  if (!empty) return kCvDIOInvalid;
  *empty = true;
  std::vector<std::u16string> names;
  if (int32_t r = ListFolders(path, &names)) return r;
  // One folder is enough to settle the answer, so files are listed only where there are no
  // folders.
  if (!names.empty()) {
    *empty = false;
    return 0;
  }
  ListFiles(path, &names);
  *empty = names.empty();
  return 0;
}

// --- volume of the older format -----------------------------------------------

CCvFSK6Volume::CCvFSK6Volume(std::shared_ptr<VCvDIODevice> device, const uint8_t* header)
    : CCvFSVolume(std::move(device)) {
  // Copied because the mounting code frees its buffer afterwards. The caller must have checked
  // that header really has kHeaderBytes bytes.
  std::memcpy(header_, header, kHeaderBytes);
}

// Called here because DoClose is virtual and needs tables_ and device_ still in place.
CCvFSK6Volume::~CCvFSK6Volume() { CloseNow(); }

uint32_t CCvFSK6Volume::Field32(int at) const {
  return uint32_t{header_[at]} | (uint32_t{header_[at + 1]} << 8) | (uint32_t{header_[at + 2]} << 16) |
         (uint32_t{header_[at + 3]} << 24);
}
uint16_t CCvFSK6Volume::Field16(int at) const { return LE16(header_ + at); }

int32_t CCvFSK6Volume::Initialize() {
  if (!device_) return kCvDIOInvalid;
  if (int32_t r = CCvFSVolume::Initialize()) return r;
  if (int32_t r = device_->GetBlockSize(&deviceBlock_)) return r;
  uint64_t deviceBlocks = 0;
  if (int32_t r = device_->GetBlockCount(&deviceBlocks)) return r;
  // The size of the medium in bytes, the limit against which table and cluster positions are
  // checked.
  mediumBytes_ = deviceBlocks * deviceBlock_;
  // Shifts beyond these give blocks of more than 64 KiB or clusters of more
  // than 1 GiB, which no such volume has and whose sizes would not fit.
  const uint32_t blockShift = header_[41] & 31, clusterShift = header_[40] & 31;
  if (blockShift > 8 || clusterShift > 15) return kCvDIOInvalid;
  // With shifts of 1 for blocks and 0 for clusters, blocks have 512 bytes and clusters 32 KiB,
  // giving 16 entries of 32 bytes per block and 64 blocks per cluster.
  blockLength_ = 256u << blockShift;
  clusterLength_ = 32768u << clusterShift;
  // Both sizes are powers of two, so this also makes the division below exact and at least 1. It
  // matters for 64 KiB blocks with 32 KiB clusters.
  if (clusterLength_ < blockLength_) return kCvDIOInvalid;
  entriesPerBlock_ = blockLength_ / 32;
  blocksPerCluster_ = clusterLength_ / blockLength_;
  // Every table must lie on the medium.
  const int starts[3] = {8, 16, 24};
  // Each offset holds a 32-bit start block followed by a 16-bit block count. The products are made
  // in 64 bits, so a large start block cannot wrap and seem to fit.
  for (int at : starts) {
    const uint64_t bytes = uint64_t{Field16(at + 4)} * blockLength_;
    if (bytes > kMaxTableBytes || uint64_t{Field32(at)} * blockLength_ + bytes > mediumBytes_) return kCvDIOInvalid;
  }
  description_ = device_->GetDescription();
  location_ = device_->GetLocation();
  return 0;
}

// A table is read as whole device blocks; it starts inside the first of them
// when volume blocks are smaller than device blocks.
int32_t CCvFSK6Volume::ReadTable(int which, uint32_t first, uint32_t blocks) {
  Table& t = tables_[which];
  const uint64_t startByte = uint64_t{first} * blockLength_;
  const uint64_t bytes = uint64_t{blocks} * blockLength_;
  if (bytes > kMaxTableBytes || startByte + bytes > mediumBytes_ || deviceBlock_ == 0) return kCvDIOInvalid;
  t = Table{};
  // An empty table is no error: it has no buffer and 0 bytes, so the loops over it do not run.
  if (bytes == 0) return 0;
  // Rounds the start down and the end up to device blocks. Four volume blocks of 256 bytes from
  // block 10 cover bytes 2560 to 3583; with 2048-byte device blocks that is one block, number 1,
  // and the table starts 512 bytes into it.
  const uint64_t firstDevice = startByte / deviceBlock_;
  const uint64_t endDevice = (startByte + bytes + deviceBlock_ - 1) / deviceBlock_;
  // Device block addresses are 32 bits wide, so the end may be 2^32 at most, just after the last
  // address.
  if (endDevice > (uint64_t{1} << 32)) return kCvDIOInvalid;
  const uint32_t count = static_cast<uint32_t>(endDevice - firstDevice);
  if (int32_t r = device_->AllocateBuffer(count, &t.buffer)) return r;
  // On failure the buffer stays in t, where DoClose finds and frees it.
  if (int32_t r = device_->Read(static_cast<uint32_t>(firstDevice), count, t.buffer, 0)) return r;
  t.start = static_cast<uint32_t>(startByte - firstDevice * deviceBlock_);
  t.bytes = static_cast<uint32_t>(bytes);
  // The cluster table holds links and not names; stripping spaces and zeroing bytes would destroy
  // them.
  if (which != kClusters) TerminateNames(t.data(), t.bytes);
  return 0;
}

int32_t CCvFSK6Volume::DoOpen() {
  int32_t r = ReadTable(kFolders, Field32(8), Field16(12));
  if (r == 0) r = ReadTable(kDirectory, Field32(16), Field16(20));
  if (r == 0) r = ReadTable(kClusters, Field32(24), Field16(28));
  // Frees the tables read before the failure, so an open leaves either all three in memory or
  // none.
  if (r != 0) DoClose();
  return r;
}

// Pointers to folders, directory blocks and entries end here, so what must last longer has to be
// copied within the use.
int32_t CCvFSK6Volume::DoClose() {
  for (int i = kClusters; i >= kFolders; --i) {
    if (tables_[i].buffer) device_->FreeBuffer(tables_[i].buffer);
    tables_[i] = Table{};
  }
  return 0;
}

int32_t CCvFSK6Volume::ListFolders(const CvFSPath& path, std::vector<std::u16string>* names) {
  if (!names) return kCvDIOInvalid;
  names->clear();
  // Folders lie only in the root, so a path that names one has no subfolders; that is an empty
  // list and not an error.
  if (!path.empty()) return 0;
  return WithUse([&] {
    const Table& t = tables_[kFolders];
    for (uint32_t at = 0; at + 32 <= t.bytes; at += 32) {
      const uint8_t* e = t.data() + at;
      // Byte 17 carries the flags: an entry with 0x80 or 0x40 is listed, and 0x40 also marks the
      // last one. The name is therefore added before the loop is left.
      if (e[17] & 0xC0) names->push_back(NameText(e, 17));
      if (e[17] & 0x40) break;
    }
    return 0;
  });
}

int32_t CCvFSK6Volume::FindFolder(const CvFSPath& path, const uint8_t** folder) {
  char name[17];
  // Folders are one level deep, so a path must be exactly one name.
  if (path.size() != 1 || !NameBytes(path[0], name)) return kCvDIOInvalid;
  const Table& t = tables_[kFolders];
  for (uint32_t at = 0; at + 32 <= t.bytes; at += 32) {
    const uint8_t* e = t.data() + at;
    if (std::strcmp(reinterpret_cast<const char*>(e), name) == 0) {
      *folder = e;
      return 0;
    }
  }
  return kCvDIOInvalid;
}

// A folder's directory block number must name a block of the directory area.
int32_t CCvFSK6Volume::DirectoryBlock(uint16_t number, const uint8_t** block) {
  const uint32_t first = Field32(16), count = Field16(20);
  // Numbers count from the start of the volume: with the area at block 40, number 43 is its fourth
  // block. The lower bound is tested first because the unsigned difference would wrap.
  if (number < first || number - first >= count) return kCvDIOInvalid;
  const uint64_t at = uint64_t{number - first} * blockLength_;
  // The area's size in the header is not enough; the block must also be within the table as it was
  // loaded.
  if (at + blockLength_ > tables_[kDirectory].bytes) return kCvDIOInvalid;
  *block = tables_[kDirectory].data() + at;
  return 0;
}

int32_t CCvFSK6Volume::FindFile(const uint8_t* folder, const std::u16string& name, const uint8_t** entry) {
  char wanted[17];
  if (!NameBytes(name, wanted)) return kCvDIOInvalid;
  for (int i = 0; i < 7; ++i) {
    // A folder has seven 16-bit directory block numbers from byte 18 on. 0xFFFF is an unused
    // place, and used ones may follow it.
    const uint16_t number = LE16(folder + 18 + 2 * i);
    if (number == 0xFFFF) continue;
    const uint8_t* block = nullptr;
    // A bad block number ends the whole search, even if a later block holds the name.
    if (int32_t r = DirectoryBlock(number, &block)) return r;
    for (uint32_t k = 0; k < entriesPerBlock_; ++k) {
      const uint8_t* e = block + 32 * k;
      // Bit 0x80 of byte 26 marks an entry in use; others may still carry an old name and must not
      // match.
      if ((e[26] & 0x80) && std::strncmp(reinterpret_cast<const char*>(e), wanted, 16) == 0) {
        *entry = e;
        return 0;
      }
    }
  }
  return kCvDIOInvalid;
}

int32_t CCvFSK6Volume::ListFiles(const CvFSPath& path, std::vector<std::u16string>* names) {
  if (!names) return kCvDIOInvalid;
  names->clear();
  if (path.empty()) return 0;
  return WithUse([&]() -> int32_t {
    const uint8_t* folder = nullptr;
    if (int32_t r = FindFolder(path, &folder)) return r;
    for (int i = 0; i < 7; ++i) {
      const uint16_t number = LE16(folder + 18 + 2 * i);
      if (number == 0xFFFF) continue;
      const uint8_t* block = nullptr;
      // Names gathered from earlier blocks are dropped, so the caller gets the full list or none
      // of it.
      if (int32_t r = DirectoryBlock(number, &block)) {
        names->clear();
        return r;
      }
      for (uint32_t k = 0; k < entriesPerBlock_; ++k)
        if (block[32 * k + 26] & 0x80) names->push_back(NameText(block + 32 * k, 17));
    }
    return 0;
  });
}

int32_t CCvFSK6Volume::FindEntry(const CvFSPath& path, const std::u16string& name, const uint8_t** entry) {
  const uint8_t* folder = nullptr;
  if (int32_t r = FindFolder(path, &folder)) return r;
  return FindFile(folder, name, entry);
}

// The length from the entry's counts; counts that describe no file of this
// volume's geometry make the entry unusable.
int32_t CCvFSK6Volume::EntryLength(const uint8_t* e, uint32_t* length) const {
  const uint32_t clusters = LE16(e + 20), lastBlocks = LE16(e + 22), lastBytes = LE16(e + 24);
  // A zero in either of the first two counts would wrap in the subtractions below. lastBytes may
  // equal blockLength_, meaning a full last block.
  if (clusters == 0 || lastBlocks == 0 || lastBlocks > blocksPerCluster_ || lastBytes > blockLength_)
    return kCvDIOInvalid;
  // All clusters but the last are full, as are all blocks but the last in that one. With 512-byte
  // blocks and 64 per cluster, counts of 3, 5 and 100 give (2 * 64 + 4) * 512 + 100 = 67684 bytes.
  const uint64_t bytes =
      (uint64_t{clusters - 1} * blocksPerCluster_ + (lastBlocks - 1)) * blockLength_ + lastBytes;
  if (bytes > UINT32_MAX) return kCvDIOInvalid;
  *length = static_cast<uint32_t>(bytes);
  return 0;
}

int32_t CCvFSK6Volume::GetFileType(const CvFSPath& path, const std::u16string& name, std::u16string* type) {
  if (!type) return kCvDIOInvalid;
  type->clear();
  return WithUse([&]() -> int32_t {
    const uint8_t* e = nullptr;
    if (int32_t r = FindEntry(path, name, &e)) return r;
    // The type is the four bytes from 28 on, taken as they are, with any spaces or zeros.
    for (int i = 0; i < 4; ++i) type->push_back(static_cast<char16_t>(e[28 + i]));
    return 0;
  });
}

int32_t CCvFSK6Volume::FileLength(const CvFSPath& path, const std::u16string& name, uint32_t* length) {
  if (!length) return kCvDIOInvalid;
  *length = 0;
  return WithUse([&]() -> int32_t {
    const uint8_t* e = nullptr;
    if (int32_t r = FindEntry(path, name, &e)) return r;
    return EntryLength(e, length);
  });
}

int32_t CCvFSK6Volume::GetFileAttribute(const CvFSPath& path, const std::u16string& name, uint8_t* attribute) {
  if (!attribute) return kCvDIOInvalid;
  *attribute = 0;
  return WithUse([&]() -> int32_t {
    const uint8_t* e = nullptr;
    if (int32_t r = FindEntry(path, name, &e)) return r;
    *attribute = e[17];
    return 0;
  });
}

int32_t CCvFSK6Volume::OpenFile(const std::vector<std::u16string>& folders, const std::u16string& name,
                                VCvFSFile** file) {
  if (!file) return kCvDIOInvalid;
  *file = nullptr;
  return WithUse([&]() -> int32_t {
    const uint8_t* e = nullptr;
    if (int32_t r = FindEntry(folders, name, &e)) return r;
    uint32_t length = 0;
    if (int32_t r = EntryLength(e, &length)) return r;
    // The file shares ownership of its volume, so it can go on reading after a remount drops the
    // volume from the list. The pointer is null if no shared_ptr owns the volume; then nothing but
    // the caller keeps it alive.
    std::shared_ptr<CCvFSVolume> keep = weak_from_this().lock();
    *file = new (std::nothrow) CCvFSK6File(this, std::move(keep), e, length);
    return *file ? 0 : kCvDIONoMemory;
  });
}

// Clusters count from 1, and header field 32 is the block where cluster 1 starts. With that at
// 100, 64 blocks per cluster and 512-byte blocks, cluster 3 starts at (100 + 2 * 64) * 512 =
// 116736. Cluster 0 would wrap, so callers check it first.
uint64_t CCvFSK6Volume::ClusterByte(uint32_t cluster) const {
  return (uint64_t{Field32(32)} + uint64_t{cluster - 1} * blocksPerCluster_) * blockLength_;
}

// Follows the chain from the first cluster. Every link must name a cluster of
// the table whose data lies on the medium; a chain longer than the table has
// entries loops, and one shorter than the file's cluster count cannot hold it.
int32_t CCvFSK6Volume::BuildClusterRuns(uint32_t firstCluster, uint32_t clusters,
                                        std::vector<CCvFSK6File::Run>* runs) {
  runs->clear();
  return WithUse([&]() -> int32_t {
    const Table& t = tables_[kClusters];
    // Each entry takes two bytes. The cap keeps the end mark itself from ever passing as a cluster
    // number.
    const uint32_t entries = std::min<uint32_t>(t.bytes / 2, kEndOfChain);
    auto valid = [&](uint32_t k) { return k >= 1 && k < entries && ClusterByte(k) + clusterLength_ <= mediumBytes_; };
    uint32_t cluster = firstCluster, fileIndex = 0;
    if (!valid(cluster)) return kCvDIOInvalid;
    for (;;) {
      if (fileIndex >= entries) {
        runs->clear();
        return kCvDIOInvalid;
      }
      // Neighbouring clusters are joined: the chain 5, 6, 7, 12 becomes a run of 3 from disk
      // cluster 5 at file index 0 and a run of 1 from 12 at file index 3.
      if (runs->empty() || cluster != runs->back().diskCluster + runs->back().count)
        runs->push_back({fileIndex, 0, cluster});
      ++runs->back().count;
      ++fileIndex;
      // The top bit is not part of the link and is masked off before the comparison with the end
      // mark.
      const uint32_t next = LE16(t.data() + 2 * cluster) & 0x7FFF;
      if (next == kEndOfChain) break;
      if (!valid(next)) {
        runs->clear();
        return kCvDIOInvalid;
      }
      cluster = next;
    }
    // A chain longer than the entry says is accepted; Read stops at the file's length and does not
    // reach the surplus.
    if (fileIndex < clusters) {
      runs->clear();
      return kCvDIOInvalid;
    }
    return 0;
  });
}

// --- file ---------------------------------------------------------------------

CCvFSK6File::CCvFSK6File(CCvFSK6Volume* volume, std::shared_ptr<CCvFSVolume> keep, const uint8_t* entry,
                         uint32_t length)
    : volume_(volume), keep_(std::move(keep)), device_(volume->GetDeviceRef()), length_(length) {
  // The entry points into the volume's directory table, which may be freed once the current use
  // ends, so the file keeps its own copy.
  std::memcpy(entry_, entry, sizeof entry_);
  for (int i = 0; i < 4; ++i) type_.push_back(static_cast<char16_t>(entry_[28 + i]));
}

// Entry byte 18 holds the first cluster and byte 20 the cluster count. Until this succeeds runs_
// is empty and Locate refuses every position.
int32_t CCvFSK6File::Prepare() { return volume_->BuildClusterRuns(LE16(entry_ + 18), LE16(entry_ + 20), &runs_); }

int32_t CCvFSK6File::Locate(uint32_t position, uint64_t* mediumByte, uint64_t* inRun) {
  const uint32_t c = volume_->clusterLength_;
  // With 32 KiB clusters, position 40000 is byte 7232 of the file's cluster 1. In a run of 3 from
  // disk cluster 5 that is cluster 6, and 2 * 32768 - 7232 = 58304 bytes can be read on from there
  // without a break.
  const uint32_t a = position / c, r = position % c;
  for (const Run& run : runs_) {
    if (a < run.fileIndex || a - run.fileIndex >= run.count) continue;
    const uint32_t into = a - run.fileIndex;
    *mediumByte = volume_->ClusterByte(run.diskCluster + into) + r;
    *inRun = uint64_t{run.count - into} * c - r;
    return 0;
  }
  return kCvDIOInvalid;
}

int32_t CCvFSK6File::Read(uint32_t position, uint32_t bytes, void* destination, uint32_t* done) {
  if (!done) return kCvDIOInvalid;
  *done = 0;
  // A read at or past the end succeeds with 0 bytes. It also keeps the subtraction below from
  // wrapping.
  if (position >= length_) return 0;
  bytes = std::min(bytes, length_ - position);
  if (bytes && !destination) return kCvDIOInvalid;
  auto* out = static_cast<uint8_t*>(destination);
  while (bytes > 0) {
    uint64_t at = 0, inRun = 0;
    if (int32_t r = Locate(position, &at, &inRun)) return r;
    // Each pass reads up to the end of a run at most, since the next run lies elsewhere on the
    // medium.
    const uint32_t n = inRun < bytes ? static_cast<uint32_t>(inRun) : bytes;
    // If a later pass fails, *done still tells how many bytes were delivered before it.
    if (int32_t r = device_->ReadBytes(at, n, out + *done)) return r;
    *done += n;
    position += n;
    bytes -= n;
  }
  return 0;
}

int32_t CCvFSK6File::MapRange(uint32_t position, uint32_t max, const uint8_t** data, uint32_t* available) {
  if (!data || !available) return kCvDIOInvalid;
  *data = nullptr;
  *available = 0;
  uint64_t at = 0, inRun = 0;
  if (int32_t r = Locate(position, &at, &inRun)) return r;
  // The range ends with the run, max or the window, whichever comes first, so a caller must go by
  // *available and call again for the rest. The next call reuses window_, which ends the pointer
  // given out here.
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({inRun, max, kMapWindow}));
  try {
    window_.resize(n);
  } catch (const std::bad_alloc&) {
    return kCvDIONoMemory;
  }
  if (int32_t r = device_->ReadBytes(at, n, window_.data())) return r;
  *data = window_.data();
  *available = n;
  return 0;
}

// --- registry -----------------------------------------------------------------

namespace {
// The key is a bare pointer; the volumes in its list hold the device, so its address cannot pass
// to another device while they are there.
struct Registry {
  std::map<VCvDIODevice*, CvFSVolumeList> volumes;
  // Clearing alone would not close a volume that an open file still holds, so each is closed
  // explicitly first.
  void Empty() {
    for (auto& [device, list] : volumes)
      for (auto& v : list) v->CloseNow();
    volumes.clear();
  }
  ~Registry() {
    Empty();
    // The queue goes last, after the volumes whose idle closes it times.
    DeleteLegacyTimerQueue(CvLegacyQueue::kVolumes);
  }
};

Registry& TheRegistry() {
  LegacyDevices();  // made first, so the devices outlive the volumes at exit
  static Registry registry;
  return registry;
}
}  // namespace

// A device not yet known gets an empty list, so the reference is good until the registry is
// emptied.
CvFSVolumeList& FindLegacyVolumes(VCvDIODevice* device) { return TheRegistry().volumes[device]; }

// Returns 0 throughout: a medium that cannot be read or carries no such volume just leaves the
// list empty, and callers look there.
int32_t MountLegacyVolumes(const std::shared_ptr<VCvDIODevice>& device) {
  if (!device) return 0;
  CvFSVolumeList& list = FindLegacyVolumes(device.get());
  // Old volumes are closed before block 0 is read again, so a changed medium is not served from
  // tables of the previous one.
  for (auto& v : list) v->CloseNow();
  list.clear();
  VCvDIOBuffer* buffer = nullptr;
  if (device->AllocateBuffer(1, &buffer) != 0) return 0;
  // The size is checked because the volume's constructor copies kHeaderBytes, which a small device
  // block might not hold.
  if (device->Read(0, 1, buffer, 0) == 0 && buffer->GetSize() >= CCvFSK6Volume::kHeaderBytes &&
      std::memcmp(buffer->GetData(), "VOS3", 4) == 0) {
    std::shared_ptr<CCvFSK6Volume> volume(new (std::nothrow) CCvFSK6Volume(device, buffer->GetData()));
    if (volume && volume->Initialize() == 0) list.push_back(std::move(volume));
  }
  // The volume has its own copy of the header, so the buffer can go whether or not the mount
  // succeeded.
  device->FreeBuffer(buffer);
  return 0;
}

void CleanupLegacyVolumes() { TheRegistry().Empty(); }

void ShutdownLegacyVolumes() {
  // Volumes are closed while their timer queue still exists; the reverse order would leave them
  // without it.
  CleanupLegacyVolumes();
  DeleteLegacyTimerQueue(CvLegacyQueue::kVolumes);
}
