#include "host/hub/CorvelPCAudioFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "os/OsThread.h"

CCorvelPCAudioFile::CCorvelPCAudioFile(std::filesystem::path path) : path_(std::move(path)) {}

CCorvelPCAudioFile::~CCorvelPCAudioFile() {
  StopWriter(10000);
  if (writer_.joinable()) writer_.detach();  // a writer stuck in the kernel ends on its own
  Close();
}

int CCorvelPCAudioFile::Open() {
  status_.store(0);
  Close();
  const int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
  fd_ = ::open(path_.c_str(), flags | O_DIRECT, 0600);
  direct_ = fd_ >= 0;
  // Some file systems (tmpfs on some kernels) refuse direct I/O.
  if (fd_ < 0 && errno == EINVAL) fd_ = ::open(path_.c_str(), flags, 0600);
  if (fd_ < 0) status_.store(6);
  return status_.load();
}

void CCorvelPCAudioFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void CCorvelPCAudioFile::CloseAndDelete() {
  Close();
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

bool CCorvelPCAudioFile::Submit(const void* data, uint32_t bytes, std::atomic<bool>* busy) {
  const uint32_t head = head_.load(std::memory_order_relaxed);
  if (head - tail_.load(std::memory_order_acquire) >= kRingEntries) {
    overrun_.store(true, std::memory_order_release);
    status_.store(5, std::memory_order_release);
    if (busy) busy->store(false, std::memory_order_release);
    return false;
  }
  ring_[head % kRingEntries] = Entry{data, bytes, busy};
  head_.store(head + 1, std::memory_order_release);
  wake_.release();
  return true;
}

bool CCorvelPCAudioFile::StartWriter() {
  if (writer_.joinable() || fd_ < 0) return false;
  stop_.store(false);
  stopped_.store(false);
  writer_ = std::thread([this] { DoWrite(); });
  return true;
}

bool CCorvelPCAudioFile::StopWriter(int waitMs) {
  if (!writer_.joinable()) return true;
  stop_.store(true, std::memory_order_release);
  wake_.release();
  for (int waited = 0; !stopped_.load(std::memory_order_acquire); ++waited) {
    if (waited >= waitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  writer_.join();
  return true;
}

bool CCorvelPCAudioFile::WriteAll(const uint8_t* data, size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = ::write(fd_, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL && direct_) {
      // The file system took the open but not the write: on through the cache.
      direct_ = false;
      if (::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_DIRECT) != 0) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool CCorvelPCAudioFile::WriteEntry(const Entry& e) {
  const uint64_t at = bytesWritten_.load(std::memory_order_relaxed);
  // A direct write must be a whole number of units: a short last buffer is
  // written padded and the file cut back to the frames it holds.
  const uint32_t padded = direct_ ? (e.bytes + kDirectUnit - 1) / kDirectUnit * kDirectUnit : e.bytes;
  bool ok = WriteAll(static_cast<const uint8_t*>(e.data), padded);
  if (ok && padded != e.bytes) ok = ::ftruncate(fd_, static_cast<off_t>(at + e.bytes)) == 0 &&
                                    ::lseek(fd_, static_cast<off_t>(at + e.bytes), SEEK_SET) >= 0;
  // No flush after each buffer: direct writes reach the device as they
  // return, and a flush waits for the file system's journal, which a busy
  // machine can hold longer than the one buffer the audio side has in hand
  // (the take then ends as though the disk had fallen behind). The file is
  // the take's own temporary one and is read back in this process.
  if (ok) bytesWritten_.store(at + e.bytes, std::memory_order_release);
  return ok;
}

void CCorvelPCAudioFile::DoWrite() {
  OsSetThreadName("CCorvelPCAudioFile::DoWrite");
  for (;;) {
    const bool stopping = stop_.load(std::memory_order_acquire);
    // Everything handed over before the stop is written: the recording's
    // last buffer included.
    while (tail_.load(std::memory_order_relaxed) != head_.load(std::memory_order_acquire)) {
      const uint32_t tail = tail_.load(std::memory_order_relaxed);
      const Entry e = ring_[tail % kRingEntries];
      if (status_.load(std::memory_order_acquire) == 0 && fd_ >= 0 && !WriteEntry(e))
        status_.store(5, std::memory_order_release);
      if (e.busy) e.busy->store(false, std::memory_order_release);
      tail_.store(tail + 1, std::memory_order_release);
    }
    if (stopping) break;
    wake_.acquire();
  }
  stopped_.store(true, std::memory_order_release);
}
