/*
 * Lets one thread sleep in poll on two descriptors at once, the inotify watch of a folder and an
 * eventfd that another thread writes to stop it. Open sets up the watch and must succeed before
 * Wait can report changes. The stop is a state: waits look at it without consuming it, and Reset
 * clears it.
 */
#include "os/OsFolderWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

OsFolderWatch::OsFolderWatch() : stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

OsFolderWatch::~OsFolderWatch() {
  if (inotify_ >= 0) close(inotify_);
  if (stop_ >= 0) close(stop_);
}

bool OsFolderWatch::Open(const std::filesystem::path& folder) {
  if (inotify_ >= 0) close(inotify_);
  inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify_ < 0) return false;
  // Editors either rewrite the file in place or write a copy and rename it over.
  if (inotify_add_watch(inotify_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    close(inotify_);
    inotify_ = -1;
    return false;
  }
  return true;
}

OsFolderWatch::Result OsFolderWatch::Wait() {
  if (inotify_ < 0 || stop_ < 0) return kFailed;
  for (;;) {
    // The stop is tested first below, so it wins when a change is pending too.
    pollfd fds[2] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return kFailed;
    }
    if (fds[0].revents & POLLIN) return kStopped;
    if (fds[1].revents & POLLIN) {
      // The events are drained: the caller looks at the file itself.
      alignas(inotify_event) char buffer[4096];
      // The descriptor is non-blocking, so the loop ends once the queue is empty. Events left
      // unread would make the next Wait return at once.
      while (read(inotify_, buffer, sizeof buffer) > 0) {
      }
      return kChanged;
    }
    if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLNVAL)) return kFailed;
  }
}

bool OsFolderWatch::SleepUnlessStopped(int milliseconds) {
  pollfd fd = {stop_, POLLIN, 0};
  for (;;) {
    const int n = poll(&fd, 1, milliseconds);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (fd.revents & POLLIN);
  }
}

void OsFolderWatch::Stop() {
  const uint64_t one = 1;
  if (stop_ >= 0) (void)!write(stop_, &one, sizeof one);
}

void OsFolderWatch::Reset() {
  uint64_t value = 0;
  // Reading sets the eventfd's counter back to 0, however many stops were added. With no stop
  // pending, the non-blocking read returns at once.
  if (stop_ >= 0) (void)!read(stop_, &value, sizeof value);
}
