#pragma once
// A descriptor another thread makes readable to wake an event loop that
// watches it (a Qt socket notifier): Wake writes eight bytes to an eventfd
// without blocking, allocating or taking a lock, so the audio thread may call
// it; Clear reads them back on the loop's thread. Without an eventfd, Fd is -1
// and the loop polls instead.
class OsWake {
 public:
  OsWake();
  ~OsWake();
  OsWake(const OsWake&) = delete;
  OsWake& operator=(const OsWake&) = delete;
  int Fd() const { return fd_; }
  void Wake() const;
  void Clear() const;

 private:
  int fd_;
};
