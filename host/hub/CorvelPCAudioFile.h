#pragma once
// The recording's temporary file and the thread that writes it. The audio
// thread hands over whole buffers through a lock-free ring and never waits;
// the writer thread writes them in order, past the page cache where the file
// system allows it (O_DIRECT) and through it where it refuses.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <semaphore>
#include <thread>

class CCorvelAudioFile {
 public:
  virtual ~CCorvelAudioFile() = default;
  virtual int Open() = 0;
  virtual void Close() = 0;
  virtual void CloseAndDelete() = 0;
  // busy, when given, is cleared once the buffer is written (or dropped).
  virtual bool Submit(const void* data, uint32_t bytes, std::atomic<bool>* busy) = 0;
  virtual int GetStatus() const = 0;
  virtual uint64_t GetBytesWritten() const = 0;
};

class CCorvelPCAudioFile : public CCorvelAudioFile {
 public:
  static constexpr int kRingEntries = 8;
  // The alignment and size unit direct writes need on every file system here.
  static constexpr uint32_t kDirectUnit = 4096;

  explicit CCorvelPCAudioFile(std::filesystem::path path);
  ~CCorvelPCAudioFile() override;
  CCorvelPCAudioFile(const CCorvelPCAudioFile&) = delete;
  CCorvelPCAudioFile& operator=(const CCorvelPCAudioFile&) = delete;

  // 0, or 6 when the file cannot be created.
  int Open() override;
  void Close() override;
  void CloseAndDelete() override;
  // Audio thread. data must stay untouched until busy is cleared; it must be
  // aligned to kDirectUnit and have room up to the next multiple of it (a
  // short last buffer is padded there, and the file cut back to size). False,
  // with the status set, when the ring is full.
  bool Submit(const void* data, uint32_t bytes, std::atomic<bool>* busy) override;
  // 0 ok, 5 a write failed or the writer fell behind.
  int GetStatus() const override { return status_.load(std::memory_order_acquire); }
  uint64_t GetBytesWritten() const override { return bytesWritten_.load(std::memory_order_acquire); }
  // Whether the writer fell behind the audio side (status 5 as well).
  bool Overrun() const { return overrun_.load(std::memory_order_acquire); }
  bool DirectWrites() const { return direct_; }
  const std::filesystem::path& Path() const { return path_; }

  // The writer thread, named "CCorvelPCAudioFile::DoWrite".
  bool StartWriter();
  // Lets the writer write what was handed over and end; false when it did
  // not end within waitMs (it is then left to end on its own).
  bool StopWriter(int waitMs);

 private:
  struct Entry {
    const void* data;
    uint32_t bytes;
    std::atomic<bool>* busy;
  };
  void DoWrite();
  bool WriteEntry(const Entry& e);
  bool WriteAll(const uint8_t* data, size_t bytes);

  std::filesystem::path path_;
  int fd_ = -1;
  bool direct_ = false;
  std::atomic<int> status_{0};
  std::atomic<bool> overrun_{false};
  std::atomic<uint64_t> bytesWritten_{0};
  Entry ring_[kRingEntries] = {};
  std::atomic<uint32_t> head_{0};  // the audio thread's
  std::atomic<uint32_t> tail_{0};  // the writer's
  std::counting_semaphore<> wake_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> stopped_{true};
  std::thread writer_;
};
