#include "app/CSingleInstanceApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char kTag[4] = {'T', 'R', 'W', '1'};
constexpr char kAccepted = 1;
constexpr int kHandOverMs = 5000;
constexpr int kMaxMessageBytes = 4 + 4 + CSingleInstanceApp::kMaxArguments * (4 + 4 * CSingleInstanceApp::kMaxArgumentChars);

// A folder only this user can enter: the runtime folder the session gives,
// else one of our own under /tmp (refused when someone else owns it).
QString UserFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (!runtime.isEmpty() && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
    return QString::fromLocal8Bit(runtime);
  const QString own = QDir::tempPath() + QStringLiteral("/tarrow-%1").arg(::getuid());
  const QByteArray path = QFile::encodeName(own);
  ::mkdir(path.constData(), 0700);
  if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
    return own;
  return {};
}

void PutU32(QByteArray* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool GetU32(const QByteArray& in, int at, uint32_t* v) {
  if (at < 0 || in.size() - at < 4) return false;
  *v = 0;
  for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return true;
}

// Only a peer running as this user may hand over a command line.
bool PeerIsThisUser(const QLocalSocket* socket) {
  struct ucred cred = {};
  socklen_t size = sizeof cred;
  const int fd = static_cast<int>(socket->socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  return cred.uid == ::getuid();
}
}  // namespace

CSingleInstanceApp::CSingleInstanceApp(QString folder) : folder_(folder.isEmpty() ? UserFolder() : std::move(folder)) {}

CSingleInstanceApp::~CSingleInstanceApp() { FrameClosed(); }

QString CSingleInstanceApp::SocketPath() const {
  return folder_.isEmpty() ? QString() : folder_ + QStringLiteral("/tarrow-%1.socket").arg(::getuid());
}

QString CSingleInstanceApp::LockPath() const {
  return folder_.isEmpty() ? QString() : folder_ + QStringLiteral("/tarrow-%1.lock").arg(::getuid());
}

bool CSingleInstanceApp::TakeLock() {
  if (lockFd_ >= 0) return true;
  const QByteArray path = QFile::encodeName(LockPath());
  if (path.isEmpty()) return false;
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The lock goes with the process: a crashed program leaves none behind.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd_ = fd;
  return true;
}

bool CSingleInstanceApp::InitApplication(const QStringList& arguments) {
  // Without a private folder there is nothing to share: run on our own.
  if (folder_.isEmpty() || TakeLock()) return true;
  // Relative paths name files in this start's folder, not the running one's.
  QStringList absolute = arguments;
  for (int i = 1; i < absolute.size(); ++i)
    if (!absolute[i].startsWith(QLatin1Char('-'))) absolute[i] = QFileInfo(absolute[i]).absoluteFilePath();
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    // A hand-over that fails starts this process normally.
    if (socket.waitForConnected(kPollMs)) return !HandOver(&socket, absolute);
    // The running program closed meanwhile: this one takes its place.
    if (TakeLock()) return true;
    if (waited.elapsed() >= waitMs_) return true;
    QThread::msleep(kPollMs);
  }
}

bool CSingleInstanceApp::HandOver(QLocalSocket* socket, const QStringList& arguments) {
  socket->write(Encode(arguments));
  if (!socket->waitForBytesWritten(kHandOverMs)) return false;
  while (socket->bytesAvailable() < 1)
    if (!socket->waitForReadyRead(kHandOverMs)) return false;
  char reply = 0;
  return socket->read(&reply, 1) == 1 && reply == kAccepted;
}

QByteArray CSingleInstanceApp::Encode(const QStringList& arguments) {
  QByteArray out(kTag, 4);
  const int count = static_cast<int>(std::min<qsizetype>(arguments.size(), kMaxArguments));
  PutU32(&out, static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    const QByteArray text = arguments[i].left(kMaxArgumentChars).toUtf8();
    PutU32(&out, static_cast<uint32_t>(text.size()));
    out.append(text);
  }
  return out;
}

bool CSingleInstanceApp::Parse(const QByteArray& bytes, QStringList* arguments, int* used) {
  arguments->clear();
  *used = 0;
  if (bytes.size() < 8 || std::memcmp(bytes.constData(), kTag, 4) != 0) return false;
  uint32_t count = 0;
  GetU32(bytes, 4, &count);
  if (count > static_cast<uint32_t>(kMaxArguments)) return false;
  int at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t size = 0;
    if (!GetU32(bytes, at, &size) || size > static_cast<uint32_t>(4 * kMaxArgumentChars)) return false;
    at += 4;
    if (bytes.size() - at < static_cast<int>(size)) return false;
    arguments->append(QString::fromUtf8(bytes.constData() + at, static_cast<int>(size)));
    at += static_cast<int>(size);
  }
  *used = at;
  return true;
}

bool CSingleInstanceApp::FrameCreated(std::function<void(const QStringList&)> open) {
  if (lockFd_ < 0) return false;
  open_ = std::move(open);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a program that crashed: we hold the lock, so it is stale.
  QLocalServer::removeServer(SocketPath());
  if (!server_->listen(SocketPath())) {
    server_.reset();
    return false;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &CSingleInstanceApp::OnConnection);
  return true;
}

void CSingleInstanceApp::OnConnection() {
  while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket)) {
      socket->abort();
      continue;
    }
    // A peer that says nothing useful in time is dropped.
    QTimer::singleShot(kHandOverMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      const QByteArray bytes = socket->peek(kMaxMessageBytes + 1);
      QStringList arguments;
      int used = 0;
      if (!Parse(bytes, &arguments, &used)) {
        if (bytes.size() > kMaxMessageBytes) socket->abort();
        return;  // more to come, or never complete: the timer ends it
      }
      socket->read(used);
      socket->write(&kAccepted, 1);
      socket->flush();
      socket->disconnectFromServer();
      if (open_) open_(arguments);
    });
  }
}

void CSingleInstanceApp::FrameClosed() {
  server_.reset();
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}
