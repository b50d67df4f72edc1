#pragma once
// Watches one folder (not its subtree) for files written and closed or moved
// into it, through inotify; a stop from another thread ends a wait at once.
#include <filesystem>

class OsFolderWatch {
 public:
  enum Result { kChanged, kStopped, kFailed };

  OsFolderWatch();
  ~OsFolderWatch();
  OsFolderWatch(const OsFolderWatch&) = delete;
  OsFolderWatch& operator=(const OsFolderWatch&) = delete;

  bool Open(const std::filesystem::path& folder);
  // Waits without limit for a change or the stop.
  Result Wait();
  // Waits the milliseconds unless stopped first; true when stopped.
  bool SleepUnlessStopped(int milliseconds);
  // From any thread; the next (or current) wait returns kStopped. Stays set until Reset.
  void Stop();
  void Reset();

 private:
  int inotify_ = -1;
  int stop_ = -1;  // an eventfd
};
