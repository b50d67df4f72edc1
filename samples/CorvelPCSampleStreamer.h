#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "os/OsEvent.h"
#include "os/OsThread.h"

class CCvSampleStreamManager;

// What the engine sees of the disk streamer: a wake-up after every rendered
// block, or a serve pass on the calling thread when the engine runs without
// the threaded service.
class CCorvelSampleStreamer {
 public:
  virtual ~CCorvelSampleStreamer() = default;
  virtual void Wake() {}
  virtual void ServeNow(int32_t count) = 0;
};

// The disk streamer thread over one stream manager.
class CCorvelPCSampleStreamer : public CCorvelSampleStreamer {
 public:
  static constexpr uint32_t kStopWaitMilliseconds = 60000;
  static constexpr const char* kThreadName = "CCorvelPCSampleStreamer::DoStream";

  CCorvelPCSampleStreamer();
  ~CCorvelPCSampleStreamer() override;
  CCorvelPCSampleStreamer(const CCorvelPCSampleStreamer&) = delete;
  CCorvelPCSampleStreamer& operator=(const CCorvelPCSampleStreamer&) = delete;

  void Wake() override;
  void ServeNow(int32_t count) override;
  // Serves every read queued now on the calling thread (an offline render
  // that waits for them); false when none was queued.
  bool ServeQueued();

  // Attaches the manager to serve (null detaches). Returns once no serve pass
  // of the thread uses the previous manager any more.
  void SetStreamManager(CCvSampleStreamManager* manager);
  CCvSampleStreamManager* GetStreamManager() const { return manager_.load(std::memory_order_acquire); }
  bool IsThreadRunning() const { return thread_.IsRunning(); }

  int32_t DoStream();

 private:
  std::atomic<CCvSampleStreamManager*> manager_{nullptr};
  std::mutex serving_;  // held by the thread around each pass
  OsEvent wake_;
  OsEvent stop_;
  OsThread thread_;
};
