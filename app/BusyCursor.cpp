#include "app/BusyCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QMetaObject>
#include <QThread>
#include <system_error>

namespace {
// Innermost open busy cursor of the GUI thread, and whether ours is on Qt's override stack.
BusyCursor* gInnermost = nullptr;
bool gApplied = false;

bool OnGuiThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
}  // namespace

BusyCursor::BusyCursor(int delayMs, const char16_t* cursorFile)
    : delay_(delayMs), deadline_(Clock::now() + std::chrono::milliseconds(delayMs > 0 ? delayMs : 0)) {
  fileCursor_ = LoadCursorFile(cursorFile);
  if (!OnGuiThread()) return;  // a busy cursor belongs to the GUI thread; elsewhere it does nothing
  outer_ = gInnermost;
  gInnermost = this;
  if (delay_ <= 0) {
    Show();
    return;
  }
  try {
    delayThread_ = std::thread([this] { WaitOutDelay(); });
  } catch (const std::system_error&) {
    Show();  // without a thread the cursor shows at once
  }
}

void BusyCursor::WaitOutDelay() {
  std::unique_lock<std::mutex> lock(stopLock_);
  if (stopEvent_.wait_until(lock, deadline_, [this] { return stopped_; })) return;  // the operation ended first
  // The queued checkpoint finds this busy cursor only while it is open.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { BusyCursor::Checkpoint(); }, Qt::QueuedConnection);
}

BusyCursor::~BusyCursor() {
  if (delayThread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(stopLock_);
      stopped_ = true;
    }
    stopEvent_.notify_all();
    delayThread_.join();
  }
  if (!OnGuiThread()) return;
  // Scopes end in reverse order; unlink wherever this one is, to be safe.
  for (BusyCursor** p = &gInnermost; *p; p = &(*p)->outer_)
    if (*p == this) {
      *p = outer_;
      break;
    }
  showing_ = false;
  Apply();
}

void BusyCursor::Checkpoint() {
  if (!OnGuiThread() || !gInnermost) return;
  const Clock::time_point now = Clock::now();
  bool changed = false;
  for (BusyCursor* b = gInnermost; b; b = b->outer_)
    if (!b->showing_ && now >= b->deadline_) {
      b->showing_ = true;
      changed = true;
    }
  if (changed) Apply();
}

void BusyCursor::Show() {
  showing_ = true;
  Apply();
}

void BusyCursor::Apply() {
  const BusyCursor* shown = gInnermost;
  while (shown && !shown->showing_) shown = shown->outer_;
  if (!shown) {
    if (gApplied) QGuiApplication::restoreOverrideCursor();
    gApplied = false;
    return;
  }
  const QCursor cursor = shown->fileCursor_ ? *shown->fileCursor_ : QCursor(Qt::WaitCursor);
  if (gApplied)
    QGuiApplication::changeOverrideCursor(cursor);
  else
    QGuiApplication::setOverrideCursor(cursor);
  gApplied = true;
}

std::optional<QCursor> BusyCursor::LoadCursorFile(const char16_t* name) {
  if (!name || !*name || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  const QString file = QString::fromUtf16(name);
  // Only a plain file name: the cursors live in one folder beside the program.
  if (file.contains(QLatin1Char('/')) || file == QLatin1String("..")) return std::nullopt;
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/Cursors/") + file;
  QPixmap image;
  if (!image.load(path)) return std::nullopt;
  return QCursor(image);
}
