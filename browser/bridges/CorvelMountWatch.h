#pragma once
// Tells when the mounted file systems change (a medium inserted or ejected,
// a drive mounted or unmounted): the kernel marks the process's mount table
// with a priority event, so nothing is polled. A table that is a plain file
// (as a test writes one) is watched for changes of the file instead.
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QSocketNotifier;

class CorvelMountWatch : public QObject {
 public:
  CorvelMountWatch(const std::filesystem::path& table, std::function<void()> changed);
  ~CorvelMountWatch() override;
  // Whether a change can be told at all (the table could be opened).
  bool Watching() const;

 private:
  void Fire();

  std::function<void()> changed_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QFileSystemWatcher> files_;
};
