#pragma once
// One running program per user: a second start hands its command line to the
// running one and ends before it opens a window. The running program holds a
// lock file from its start until its main frame closes and listens on a local
// socket once the frame exists; both live in the user's runtime folder.
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class CSingleInstanceApp : public QObject {
 public:
  static constexpr int kWaitForWindowMs = 20000;
  static constexpr int kPollMs = 100;
  static constexpr int kMaxArguments = 100;
  static constexpr int kMaxArgumentChars = 1023;

  // folder: where the lock and the socket are made; empty for the user's
  // runtime folder ($XDG_RUNTIME_DIR, else a private folder under /tmp).
  explicit CSingleInstanceApp(QString folder = {});
  ~CSingleInstanceApp() override;

  // arguments: the program's path first, then its command line. True to go
  // on starting (the first start, or a second one that found no window to
  // hand over to within the wait, or whose hand-over failed); false when the
  // running program took the command line and this process should end.
  bool InitApplication(const QStringList& arguments);
  // The frame exists: from now on second starts hand over to open, which is
  // given the arguments as they came (the program's path first).
  bool FrameCreated(std::function<void(const QStringList&)> open);
  // The frame closed: a later start becomes the running program.
  void FrameClosed();

  bool IsRunningInstance() const { return lockFd_ >= 0; }
  QString SocketPath() const;
  QString LockPath() const;
  void SetWaitForWindowMs(int ms) { waitMs_ = ms; }

  // The hand-over's bytes: a tag, the count and each argument as its UTF-8
  // length and bytes. Parse refuses anything past the limits above.
  static QByteArray Encode(const QStringList& arguments);
  static bool Parse(const QByteArray& bytes, QStringList* arguments, int* used);

 private:
  bool TakeLock();
  bool HandOver(QLocalSocket* socket, const QStringList& arguments);
  void OnConnection();

  QString folder_;
  int lockFd_ = -1;
  int waitMs_ = kWaitForWindowMs;
  std::unique_ptr<QLocalServer> server_;
  std::function<void(const QStringList&)> open_;
};
