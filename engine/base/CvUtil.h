#pragma once
// Thread naming, a mutex behind an interface and a timer queue whose one-shot
// timers fire on a worker thread. Operations return 0, an errno value, or
// kCvUtilNoMemory when one of their parts cannot be made.
#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

constexpr int kCvUtilNoMemory = -10005;

// The platform's thread naming (OsSetThreadName) under the engine's names.
void SetThreadName(const char* name);
// The full name registered for a thread, empty when it has none.
std::string CvThreadName(pthread_t thread);
// Real-time priority when the process may have it; otherwise nothing changes.
void SetTimeCriticalPriority();

class VCvUtilMutex {
 public:
  virtual ~VCvUtilMutex() {}
  virtual int Create() = 0;
  virtual int Lock() = 0;
  virtual int Unlock() = 0;
};

// Re-entrant for its owner, with priority inheritance where the system has it,
// so a short hold by a low-priority thread never stalls a real-time one long.
class CCvUtilMutex : public VCvUtilMutex {
 public:
  ~CCvUtilMutex() override;
  int Create() override;
  int Lock() override;
  int Unlock() override;

 private:
  pthread_mutex_t mutex_{};
  bool created_ = false;
};

// A timer record owned by its caller and linked into one queue.
struct CvUtilTimerNode {
  void (*callback)(void* user) = nullptr;
  void* user = nullptr;
  int64_t due = 0;  // 100 ns units of the system time; 0 = not scheduled
  CvUtilTimerNode* next = nullptr;
};

class VCvUtilTimerTask {
 public:
  virtual ~VCvUtilTimerTask() {}
  virtual int Start() = 0;
  virtual int Arm(uint32_t milliseconds) = 0;
  virtual int Cancel() = 0;
  virtual int GetState() = 0;  // 0 idle, 1 armed, 2 due and not yet served
};

class CCvUtilTimerTask : public VCvUtilTimerTask {
 public:
  CCvUtilTimerTask(void (*callback)(void*), void* user) : callback_(callback), user_(user) {}
  ~CCvUtilTimerTask() override;
  int Start() override;
  int Arm(uint32_t milliseconds) override;
  int Cancel() override;
  int GetState() override;

 private:
  void Run();
  void (*callback_)(void*);
  void* user_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool quit_ = false;
  bool armed_ = false;
  bool serving_ = false;
  std::chrono::steady_clock::time_point due_;
  bool idle_ = true;
};

class VCvUtilTimerQueue {
 public:
  virtual ~VCvUtilTimerQueue() {}
  virtual int Init() = 0;
  virtual VCvUtilMutex* GetMutex() = 0;
  virtual int Add(CvUtilTimerNode* node) = 0;
  virtual int Remove(CvUtilTimerNode* node, bool* found) = 0;
  virtual int Schedule(CvUtilTimerNode* node, uint32_t milliseconds) = 0;
};

class CCvUtilTimerQueue : public VCvUtilTimerQueue {
 public:
  ~CCvUtilTimerQueue() override;
  int Init() override;
  VCvUtilMutex* GetMutex() override { return mutex_; }
  int Add(CvUtilTimerNode* node) override;
  int Remove(CvUtilTimerNode* node, bool* found) override;
  int Schedule(CvUtilTimerNode* node, uint32_t milliseconds) override;

 private:
  static void Fire(void* self);
  int Rearm();
  VCvUtilMutex* mutex_ = nullptr;
  VCvUtilTimerTask* task_ = nullptr;
  CvUtilTimerNode* head_ = nullptr;
};
