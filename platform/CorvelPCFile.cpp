#include "platform/CorvelPCFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "os/OsMemory.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelGuidText.h"
#include "platform/CorvelPCPlatform.h"

namespace {
// The cause of the first refused write since the last reset. Of any thread:
// an import loads and stores its samples on worker threads.
std::atomic<int> gFirstWriteError{0};

void NoteWriteError() {
  int none = 0;
  gFirstWriteError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
}
constexpr char kPoolFolderName[] = "SamplePool";
constexpr char kPoolSuffix[] = ".kbl";
constexpr char kTemporaryPoolSuffix[] = ".kbt";
constexpr int32_t kMaxTransfer = std::numeric_limits<int32_t>::max();
// Gathered writes: each block goes to the disk in one call once it leaves
// memory, so a save makes a few calls per block however small its fields.
constexpr int32_t kWriteBlockSize = 128 * 1024;
constexpr size_t kWriteBlocks = 8;

// Positioned frame reads come from the disk streamer's thread while the GUI
// thread may read another file that shares the read-ahead buffer, so they go
// through a page-aligned block of the calling thread's own instead.
class ThreadBounceBlock {
 public:
  ~ThreadBounceBlock() { OsFreePages(block_); }
  void* Get() {
    if (!block_) block_ = OsAllocPages(CCorvelPCPlatform::kIoBlockSize);
    return block_;
  }

 private:
  void* block_ = nullptr;
};
thread_local ThreadBounceBlock tBounceBlock;

uint32_t IoBlockSize() { return gCorvelPlatform ? gCorvelPlatform->GetIoBlockSize() : CCorvelPCPlatform::kIoBlockSize; }

void SwapElements(void* data, int64_t bytes, uint32_t elementSize) {
  if (elementSize < 2 || elementSize > 8) return;
  auto* p = static_cast<uint8_t*>(data);
  for (int64_t i = 0; i + elementSize <= bytes; i += elementSize) std::reverse(p + i, p + i + elementSize);
}
}  // namespace

CCvPCReadBuffer::CCvPCReadBuffer() {
  if (!gCorvelPlatform) return;
  const uint32_t size = gCorvelPlatform->GetIoBlockSize();
  memory_ = gCorvelPlatform->AllocPages(size);
  if (memory_) size_ = size;
}

CCvPCReadBuffer::~CCvPCReadBuffer() {
  if (memory_ && gCorvelPlatform) gCorvelPlatform->FreePages(memory_);
}

void CCvPCReadBuffer::Release(CCvPCReadBuffer* buffer) {
  if (buffer && --buffer->refCount_ < 1) delete buffer;
}

bool CorvelFindRomSet(const CorvelGuid& setId, std::filesystem::path* filePath) {
  if (filePath) filePath->clear();
  OsRegistryKey sets;
  if (sets.Open(OsRegistryHive::kLocalMachine, kCorvelRomSetsKey, false, kOsRegRead) != kOsRegOk) return false;
  std::u16string name;
  for (uint32_t i = 0;; ++i) {
    if (sets.EnumSubKey(i, &name) != kOsRegOk) return false;
    CorvelGuid id;
    if (CorvelGuidFromString(name, &id) && id == setId) break;
  }
  OsRegistryKey set;
  if (set.Open(OsRegistryHive::kLocalMachine, std::u16string(kCorvelRomSetsKey) + name, false, kOsRegRead) != kOsRegOk)
    return false;
  std::u16string file, dll;
  const bool haveFile = set.GetString(u"FilePath", &file) == kOsRegOk && !file.empty();
  const bool haveDll = set.GetString(u"DllPath", &dll) == kOsRegOk && !dll.empty();
  if (filePath && haveFile) *filePath = std::filesystem::path(file);
  return haveFile && haveDll;
}

CCorvelPCFile::CCorvelPCFile(const std::filesystem::path& path, CCvPCReadBuffer* shared)
    : path_(path),
      sectorSize_(static_cast<int32_t>(OsDirectIoAlignment(path))),
      bufferSize_(static_cast<int32_t>(IoBlockSize())),
      shared_(shared) {
  if (shared_) shared_->AddRef();
}

CCorvelPCFile::~CCorvelPCFile() {
  Close();
  CCvPCReadBuffer::Release(shared_);
}

bool CCorvelPCFile::Exists() { return OsFileExists(path_); }

bool CCorvelPCFile::Delete() {
  Close();
  return OsDeleteFile(path_);
}

bool CCorvelPCFile::Open(int32_t mode) {
  if (file_.IsOpen()) return false;
  OsFileAccess access;
  switch (mode) {
    case kCorvelOpenReadAhead: access = OsFileAccess::kRead; break;
    case kCorvelOpenWrite: access = OsFileAccess::kWrite; break;
    case kCorvelOpenReadWrite: access = OsFileAccess::kReadWrite; break;
    case kCorvelOpenRead: access = OsFileAccess::kRead; break;
    default: return false;
  }
  if (mode == kCorvelOpenWrite && exclusive_) access = OsFileAccess::kCreateNew;
  if (!file_.Open(path_, access, mode == kCorvelOpenReadAhead)) {
    if (access != OsFileAccess::kRead) NoteWriteError();
    return false;
  }
  access_ = static_cast<uint32_t>(mode);
  gathering_ = mode == kCorvelOpenWrite && gatherWrites_;
  writtenOut_.clear();
  writeFailed_ = false;
  writePosition_ = 0;
  buffered_ = mode == kCorvelOpenReadAhead;
  if (!shared_) shared_ = new CCvPCReadBuffer();
  if (shared_ && !shared_->GetMemory()) {
    CCvPCReadBuffer::Release(shared_);
    shared_ = nullptr;
  }
  if (shared_) {
    buffer_ = static_cast<uint8_t*>(shared_->GetMemory());
    bufferSize_ = static_cast<int32_t>(shared_->GetSize());
  } else {
    auto* platform = dynamic_cast<CCorvelPCPlatform*>(gCorvelPlatform);
    buffer_ = platform ? static_cast<uint8_t*>(platform->GetScratchBlock()) : nullptr;
    bufferSize_ = static_cast<int32_t>(CCorvelPCPlatform::kIoBlockSize);
  }
  ForgetBlock();
  return true;
}

void CCorvelPCFile::ForgetBlock() {
  if (shared_ && shared_->GetHolder() == this) shared_->SetHolder(nullptr);
  offset_ = -1;
  blockCounter_ = 0;
  valid_ = 0;
  loadFailed_ = false;
}

void CCorvelPCFile::Close() {
  if (gathering_ && !WriteOutAll()) writeFailed_ = true;
  gathering_ = false;
  writeBlocks_.clear();
  file_.Close();
  ForgetBlock();
}

CCorvelPCFile::WriteBlock* CCorvelPCFile::BlockFor(int64_t index) {
  for (WriteBlock& b : writeBlocks_)
    if (b.index == index) return &b;
  WriteBlock* slot = nullptr;
  if (writeBlocks_.size() < kWriteBlocks) {
    slot = &writeBlocks_.emplace_back();
    slot->data = std::make_unique<uint8_t[]>(kWriteBlockSize);
  } else {
    slot = &*std::min_element(writeBlocks_.begin(), writeBlocks_.end(),
                              [](const WriteBlock& a, const WriteBlock& b) { return a.lastUse < b.lastUse; });
    if (!WriteOut(*slot)) return nullptr;
  }
  slot->index = index;
  slot->low = slot->high = 0;
  std::memset(slot->data.get(), 0, kWriteBlockSize);
  return slot;
}

bool CCorvelPCFile::WriteOut(WriteBlock& block) {
  if (block.low >= block.high) return true;
  const int64_t at = block.index * kWriteBlockSize + block.low;
  const size_t bytes = static_cast<size_t>(block.high - block.low);
  if (file_.WriteAt(block.data.get() + block.low, bytes, at) != static_cast<int64_t>(bytes)) {
    NoteWriteError();
    writeFailed_ = true;
    return false;
  }
  block.low = block.high = 0;
  writtenOut_.insert(block.index);
  return true;
}

bool CCorvelPCFile::WriteOutAll() {
  // In file order, so that the file grows from its start.
  std::vector<WriteBlock*> order;
  for (WriteBlock& b : writeBlocks_) order.push_back(&b);
  std::sort(order.begin(), order.end(), [](const WriteBlock* a, const WriteBlock* b) { return a->index < b->index; });
  bool ok = !writeFailed_;
  for (WriteBlock* b : order) ok = WriteOut(*b) && ok;
  return ok;
}

int32_t CCorvelPCFile::GatherWrite(const void* source, uint32_t bytes) {
  if (writeFailed_) return -1;
  const auto* in = static_cast<const uint8_t*>(source);
  uint32_t done = 0;
  while (done < bytes) {
    const int64_t position = writePosition_ + done;
    const int64_t index = position / kWriteBlockSize;
    const auto within = static_cast<int32_t>(position % kWriteBlockSize);
    const auto take = static_cast<int32_t>(std::min<int64_t>(bytes - done, kWriteBlockSize - within));
    WriteBlock* block = BlockFor(index);
    if (!block) return -1;
    // One run of written bytes per block. The file was made empty at its
    // open, so a gap in a block never written out holds zeros, as the block
    // does; in one that was, the run goes to the disk first.
    if (block->low < block->high && (within > block->high || within + take < block->low) &&
        writtenOut_.count(index) && !WriteOut(*block))
      return -1;
    std::memcpy(block->data.get() + within, in + done, static_cast<size_t>(take));
    if (block->low >= block->high) {
      block->low = within;
      block->high = within + take;
    } else {
      block->low = std::min(block->low, within);
      block->high = std::max(block->high, within + take);
    }
    block->lastUse = ++writeClock_;
    done += static_cast<uint32_t>(take);
  }
  writePosition_ += bytes;
  return static_cast<int32_t>(bytes);
}

bool CCorvelPCFile::Flush() {
  if (!file_.IsOpen()) return !writeFailed_;
  bool ok = gathering_ ? WriteOutAll() : !writeFailed_;
  if (!file_.Sync()) {
    NoteWriteError();
    ok = false;
  }
  if (!ok) writeFailed_ = true;
  return ok;
}

bool CCorvelPCFile::LoadBlock(int64_t block) {
  const int64_t B = bufferSize_;
  ++blockLoads_;
  blockCounter_ = static_cast<int32_t>(block + 1);
  if (shared_) shared_->SetHolder(this);
  const int64_t n = file_.SeekTo(block * B) < 0 ? -1 : file_.Read(buffer_, static_cast<size_t>(B));
  if (n < 0) {
    // Reads fail until the position is set again, rather than answering
    // the end of the data from an empty block.
    valid_ = 0;
    offset_ = 0;
    loadFailed_ = true;
    return false;
  }
  valid_ = static_cast<int32_t>(n);
  loadFailed_ = false;
  return true;
}

bool CCorvelPCFile::ReclaimBlock() {
  if (offset_ < 0 || loadFailed_ || !shared_ || shared_->GetHolder() == this) return true;
  const int32_t offset = offset_;
  if (!LoadBlock(blockCounter_ - 1)) return false;
  offset_ = std::min(offset, valid_);
  return true;
}

int32_t CCorvelPCFile::Read(void* destination, uint32_t bytes) {
  if (!file_.IsOpen() || !buffer_) return -1;
  if (bytes > static_cast<uint32_t>(kMaxTransfer)) return -1;
  if (!buffered_) {
    const int64_t n = file_.Read(destination, bytes);
    return n < 0 ? -1 : static_cast<int32_t>(n);
  }
  if (loadFailed_ || !ReclaimBlock()) return -1;
  if (offset_ < 0) {
    blockCounter_ = 0;
    if (!LoadBlock(0)) return -1;
    offset_ = 0;
  }
  if (offset_ >= valid_) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t copied = 0;
  while (copied < bytes) {
    const uint32_t take = std::min(bytes - copied, static_cast<uint32_t>(valid_ - offset_));
    std::memcpy(out + copied, buffer_ + offset_, take);
    copied += take;
    offset_ += static_cast<int32_t>(take);
    if (offset_ < valid_) break;  // the request is served
    if (valid_ < bufferSize_) break;  // a short block: the end of the file
    // The block is used up: the next one comes in now, so that the position
    // stays inside a loaded block and the end of the file shows as offset
    // equal to valid bytes.
    if (!LoadBlock(blockCounter_)) return -1;
    offset_ = 0;
    if (valid_ == 0) break;
  }
  return static_cast<int32_t>(copied);
}

int32_t CCorvelPCFile::Write(const void* source, uint32_t bytes) {
  if (!file_.IsOpen() || bytes > static_cast<uint32_t>(kMaxTransfer)) return -1;
  if (gathering_) return GatherWrite(source, bytes);
  const int64_t n = file_.Write(source, bytes);
  if (n != static_cast<int64_t>(bytes)) NoteWriteError();
  return n < 0 ? -1 : static_cast<int32_t>(n);
}

int64_t CCorvelPCFile::GetSize() {
  if (gathering_ && !WriteOutAll()) return -1;
  if (file_.IsOpen()) return file_.Size();
  OsFile probe;
  if (!probe.Open(path_, OsFileAccess::kRead)) return 0;
  const int64_t size = probe.Size();
  return size < 0 ? 0 : size;
}

int64_t CCorvelPCFile::Tell() {
  if (!file_.IsOpen()) return -1;
  if (gathering_) return writePosition_;
  if (!buffered_) return file_.Tell();
  if (offset_ < 0) return 0;
  return static_cast<int64_t>(blockCounter_ - 1) * bufferSize_ + offset_;
}

void CCorvelPCFile::SeekBuffered(int64_t position) {
  if (position < 0) position = 0;
  const int64_t block = position / bufferSize_;
  const int32_t within = static_cast<int32_t>(position % bufferSize_);
  if (offset_ >= 0 && !loadFailed_ && blockCounter_ == block + 1 && (!shared_ || shared_->GetHolder() == this)) {
    offset_ = within;
    return;
  }
  if (LoadBlock(block)) offset_ = std::min(within, valid_);
}

void CCorvelPCFile::Seek(int64_t position) {
  if (!file_.IsOpen()) return;
  if (gathering_)
    writePosition_ = std::max<int64_t>(position, 0);
  else if (buffered_)
    SeekBuffered(position);
  else
    file_.SeekTo(position);
}

void CCorvelPCFile::Skip(int64_t bytes) {
  if (!file_.IsOpen()) return;
  if (gathering_)
    writePosition_ = std::max<int64_t>(writePosition_ + bytes, 0);
  else if (buffered_)
    SeekBuffered(Tell() + bytes);
  else
    file_.SeekBy(bytes);
}

void CCorvelPCFile::Back(int64_t bytes) {
  if (!file_.IsOpen()) return;
  if (gathering_)
    writePosition_ = std::max<int64_t>(writePosition_ - bytes, 0);
  else if (buffered_)
    SeekBuffered(std::max<int64_t>(0, Tell() - bytes));
  else
    file_.SeekBy(-bytes);
}

void CCorvelPCFile::Rewind() {
  writePosition_ = 0;
  if (file_.IsOpen()) file_.SeekTo(0);
  ForgetBlock();
}

int32_t CCorvelPCFile::ReadFramesAt(void* destination, uint32_t bytes, bool swap, uint32_t elementSize,
                                    int64_t position) {
  if (!file_.IsOpen() || !destination) return -1;
  if (bytes == 0) return 0;
  if (bytes > static_cast<uint32_t>(kMaxTransfer)) return -1;
  int64_t got;
  if (position == -1) {
    got = file_.Read(destination, bytes);
  } else {
    if (position < 0 || bytes > static_cast<uint32_t>(bufferSize_)) return -1;
    if (buffered_ && bytes > CCorvelPCPlatform::kIoBlockSize) return -1;
    // A read the cache serves, or a direct one in whole aligned units to an
    // aligned destination that ends inside the file, goes straight to the
    // destination; any other direct read takes the bounce block, as a direct
    // read past the end may fill the rest of its last sector with zeros.
    if (buffered_ && file_.IsDirect() &&
        !(file_.IsAligned(destination, bytes, position) && position + bytes <= file_.Size())) {
      void* bounce = tBounceBlock.Get();
      if (!bounce) return -1;
      // A read that bypasses the cache moves whole aligned units; the bounce
      // block holds a whole I/O block, so round the length up and copy what was asked.
      size_t span = bytes;
      const uint32_t align = file_.DirectAlignment();
      if (position % align == 0)
        span = std::min<size_t>((static_cast<size_t>(bytes) + align - 1) / align * align,
                                CCorvelPCPlatform::kIoBlockSize);
      got = file_.ReadAt(bounce, span, position);
      if (got > 0) {
        got = std::min<int64_t>(got, bytes);
        std::memcpy(destination, bounce, static_cast<size_t>(got));
      }
    } else {
      got = file_.ReadAt(destination, bytes, position);
    }
    if (got >= 0) file_.SeekTo(position + got);
  }
  if (got < 0) return -1;
  if (swap) SwapElements(destination, got, elementSize);
  return static_cast<int32_t>(got);
}

std::filesystem::path CCorvelPCFile::GetPoolFolder() const { return PoolBase().parent_path() / kPoolFolderName; }

std::filesystem::path CCorvelPCFile::GetPoolFilePath(const CorvelGuid& setId, int32_t poolNumber,
                                                     bool temporary) const {
  if (!setId.IsZero()) {
    std::filesystem::path romFile;
    CorvelFindRomSet(setId, &romFile);
    return romFile;
  }
  char number[16];
  std::snprintf(number, sizeof number, "SL%03d", poolNumber);
  return GetPoolFolder() / (PoolBase().stem().string() + number + (temporary ? kTemporaryPoolSuffix : kPoolSuffix));
}

CCorvelFile* CCorvelPCFile::CreatePoolFile(const CorvelGuid& setId, int32_t poolNumber, bool createFolder,
                                           bool temporary) {
  const std::filesystem::path path = GetPoolFilePath(setId, poolNumber, temporary);
  if (createFolder && !path.empty()) {
    // One level only; a failure shows when the pool file is opened.
    std::error_code ec;
    if (!std::filesystem::exists(path.parent_path(), ec)) OsCreateFolder(path.parent_path());
  }
  auto* file = new CCorvelPCFile(path, shared_);
  if (temporary) {
    // Committed only once it is on the disk: its writes may gather.
    file->exclusive_ = true;
    file->gatherWrites_ = gatherWrites_;
    file->poolCommit_ = poolCommit_;
  }
  return file;
}

CCorvelFile* CCorvelPCFile::CreateSiblingFile() { return new CCorvelPCFile(path_, shared_); }

bool CCorvelPCFile::PoolFileExists(const CorvelGuid& setId, int32_t poolNumber) {
  return OsFileExists(GetPoolFilePath(setId, poolNumber, false));
}

bool CCorvelPCFile::IsRomSetInstalled(const CorvelGuid& setId) { return CorvelFindRomSet(setId, nullptr); }

bool CCorvelPCFile::IsPoolFileOf(CCorvelFile* other) {
  if (!other) return false;
  return path_.parent_path().native() == (other->GetPath().parent_path() / kPoolFolderName).native();
}

std::vector<std::filesystem::path> CCorvelPCFile::ListPoolFiles() const { return ListPoolFilesEndingIn(kPoolSuffix); }

std::vector<std::filesystem::path> CCorvelPCFile::ListTemporaryPoolFiles() const {
  return ListPoolFilesEndingIn(kTemporaryPoolSuffix);
}

std::vector<std::filesystem::path> CCorvelPCFile::ListPoolFilesEndingIn(const char* suffix) const {
  const std::string prefix = PoolBase().stem().string() + "SL";
  const size_t suffixLength = std::strlen(suffix);
  std::vector<std::filesystem::path> own;
  for (const auto& file : OsListFolder(GetPoolFolder(), suffix)) {
    const std::string name = file.filename().string();
    if (name.size() <= prefix.size() + suffixLength || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffixLength);
    if (std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
      own.push_back(file);
  }
  return own;
}

uint64_t CCorvelPCFile::GetPoolSize() {
  uint64_t total = 0;
  for (const auto& file : ListPoolFiles()) {
    OsFile f;
    if (!f.Open(file, OsFileAccess::kRead)) continue;
    const int64_t size = f.Size();
    if (size > 0) total += static_cast<uint64_t>(size);
  }
  return total;
}

int32_t CCorvelPCFile::GetNextFreePoolNumber() {
  // The lowest number with neither a finished pool file nor one being
  // written (by this save or another one): a file that cannot be opened
  // still holds its number.
  const CorvelGuid own{};
  int32_t i = 1;
  while (i < std::numeric_limits<int32_t>::max() &&
         (PoolFileExists(own, i) || OsFileExists(GetPoolFilePath(own, i, true))))
    ++i;
  return i;
}

bool CCorvelPCFile::DeletePool() {
  bool ok = true;
  for (const auto& file : ListPoolFiles())
    if (!OsDeleteFile(file)) ok = false;
  // Stays when other banks of the folder keep their pool files in it.
  OsRemoveFolder(GetPoolFolder());
  return ok;
}

bool CCorvelPCFile::CommitPoolFile() {
  std::filesystem::path finalPath = path_;
  finalPath.replace_extension(kPoolSuffix);
  const bool wasOpen = file_.IsOpen();
  const int32_t mode = static_cast<int32_t>(access_);
  // The new file's data reaches the disk before it takes a final name, so
  // that a crash leaves either the old pool file or the new one whole.
  bool synced;
  if (wasOpen) {
    synced = Flush();
  } else {
    OsFile flush;
    synced = !writeFailed_ && flush.Open(path_, OsFileAccess::kRead) && flush.Sync();
  }
  if (!synced) return false;
  if (poolCommit_) {
    poolCommit_->Add(path_, finalPath);
    return true;
  }
  Close();
  if (!OsReplaceFile(path_, finalPath)) {
    NoteWriteError();
    if (wasOpen) Open(mode == kCorvelOpenWrite ? kCorvelOpenReadWrite : mode);
    return false;
  }
  path_ = finalPath;
  exclusive_ = false;
  if (!OsSyncFolder(finalPath.parent_path())) return false;
  return Open(kCorvelOpenReadWrite);
}

void CCvPoolFileCommit::Add(const std::filesystem::path& temporary, const std::filesystem::path& final) {
  entries_.push_back({temporary, final, false});
}

bool CCvPoolFileCommit::Commit() {
  std::vector<std::filesystem::path> folders;
  for (Entry& e : entries_) {
    if (e.renamed) continue;
    if (!OsReplaceFile(e.temporary, e.final)) {
      NoteWriteError();
      return false;
    }
    e.renamed = true;
    if (std::find(folders.begin(), folders.end(), e.final.parent_path()) == folders.end())
      folders.push_back(e.final.parent_path());
  }
  for (const auto& folder : folders)
    if (!OsSyncFolder(folder)) return false;
  return true;
}

void CCvPoolFileCommit::Abandon() {
  for (const Entry& e : entries_) OsDeleteFile(e.renamed ? e.final : e.temporary);
  entries_.clear();
}

void CCorvelPCFile::GetFileTime(uint64_t* time) {
  if (!time) return;
  if (file_.IsOpen()) {
    *time = file_.LastWriteTime();
    return;
  }
  OsFile probe;
  *time = probe.Open(path_, OsFileAccess::kRead) ? probe.LastWriteTime() : 0;
}

void CorvelResetFileWriteError() { gFirstWriteError.store(0); }

int CorvelFirstFileWriteError() { return gFirstWriteError.load(); }
