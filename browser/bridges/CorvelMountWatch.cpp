#include "browser/bridges/CorvelMountWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileSystemWatcher>
#include <QSocketNotifier>

CorvelMountWatch::CorvelMountWatch(const std::filesystem::path& table, std::function<void()> changed)
    : changed_(std::move(changed)) {
  // The kernel's mount tables live under /proc; they never change as files do.
  const std::string text = table.string();
  if (text.rfind("/proc/", 0) == 0) {
    fd_ = ::open(text.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Fire(); });
    return;
  }
  files_ = std::make_unique<QFileSystemWatcher>();
  files_->addPath(QString::fromStdString(text));
  connect(files_.get(), &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
    // A file written anew by rename is a new file: watch it again.
    if (!files_->files().contains(path)) files_->addPath(path);
    Fire();
  });
}

CorvelMountWatch::~CorvelMountWatch() {
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool CorvelMountWatch::Watching() const { return notifier_ || (files_ && !files_->files().isEmpty()); }

void CorvelMountWatch::Fire() {
  if (changed_) changed_();
}
