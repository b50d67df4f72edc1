#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/CSingleInstanceApp.h"
#include "tests/app/AppRig.h"

namespace {
// Starts the peer program as a second start and runs this process's events
// (the running program's side) until it ends; its exit code.
int RunSecondStart(const QString& folder, const QStringList& args, const QString& workDir = {},
                   int waitMs = CSingleInstanceApp::kWaitForWindowMs) {
  QProcess peer;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TARROW_SINGLE_FOLDER"), folder);
  env.insert(QStringLiteral("TARROW_SINGLE_WAIT_MS"), QString::number(waitMs));
  peer.setProcessEnvironment(env);
  if (!workDir.isEmpty()) peer.setWorkingDirectory(workDir);
  peer.start(QStringLiteral(TARROW_BINARY_DIR "/single_instance_peer"), args);
  if (!peer.waitForStarted(10000)) return -1;
  QElapsedTimer t;
  t.start();
  while (peer.state() != QProcess::NotRunning && t.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    peer.waitForFinished(10);
  }
  return peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -2;
}

// A socket's path must stay short (108 bytes): a folder right under /tmp.
struct ShortDir {
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/tsi-XXXXXX")};
};
QString Folder(const ShortDir& d) { return d.dir.path(); }
}  // namespace

// The running program takes a second start's file, made absolute in the
// second start's folder; with no file the hand-over still happens (count 1).
TEST(SingleInstance, ASecondStartHandsItsFileToTheRunningProgramAndEnds) {
  TestQtApplication();
  ShortDir dir;
  CSingleInstanceApp first(Folder(dir));
  ASSERT_TRUE(first.InitApplication({QStringLiteral("Tarrow")}));
  EXPECT_TRUE(first.IsRunningInstance());
  std::vector<QStringList> handed;
  ASSERT_TRUE(first.FrameCreated([&](const QStringList& a) { handed.push_back(a); }));

  const QString work = Folder(dir);
  EXPECT_EQ(RunSecondStart(Folder(dir), {QStringLiteral("banks/piano.tqb"), QStringLiteral("-ns")}, work), 0);
  ASSERT_EQ(handed.size(), 1u);
  ASSERT_EQ(handed[0].size(), 3);
  EXPECT_EQ(handed[0][1], work + QStringLiteral("/banks/piano.tqb"));
  EXPECT_EQ(handed[0][2], QStringLiteral("-ns"));  // switches stay as they are

  EXPECT_EQ(RunSecondStart(Folder(dir), {}), 0);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[1].size(), 1);
}

// While the first start has no frame yet the second waits; a first that never
// gets one lets it start on its own after the wait; once the frame closed, a
// new start becomes the running program.
TEST(SingleInstance, ASecondStartWaitsForTheFrameAndOtherwiseStartsItself) {
  TestQtApplication();
  ShortDir dir;
  {
    CSingleInstanceApp first(Folder(dir));
    ASSERT_TRUE(first.InitApplication({QStringLiteral("Tarrow")}));
    // No frame within the wait: the second start goes on as a program of its own.
    EXPECT_EQ(RunSecondStart(Folder(dir), {QStringLiteral("/x.tqb")}, {}, 300), 3);

    // The frame comes while the second start waits.
    std::vector<QStringList> handed;
    QTimer::singleShot(400, [&] { first.FrameCreated([&](const QStringList& a) { handed.push_back(a); }); });
    EXPECT_EQ(RunSecondStart(Folder(dir), {QStringLiteral("/y.tqb")}), 0);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].value(1), QStringLiteral("/y.tqb"));

    first.FrameClosed();
    EXPECT_FALSE(first.IsRunningInstance());
    CSingleInstanceApp next(Folder(dir));
    EXPECT_TRUE(next.InitApplication({QStringLiteral("Tarrow")}));
    EXPECT_TRUE(next.IsRunningInstance());
  }
}

// What a peer sends is outside input: the parser takes only well-formed
// messages within the limits, and a half message is no message yet.
TEST(SingleInstance, TheHandOverMessageIsReadOnlyWithinItsLimits) {
  const QString longName(2000, QLatin1Char('a'));
  const QByteArray good = CSingleInstanceApp::Encode({QStringLiteral("Tarrow"), QStringLiteral("/Ba\u00dfe/\u97f3.tqb"), longName});
  QStringList args;
  int used = 0;
  ASSERT_TRUE(CSingleInstanceApp::Parse(good, &args, &used));
  EXPECT_EQ(used, good.size());
  ASSERT_EQ(args.size(), 3);
  EXPECT_EQ(args[1], QStringLiteral("/Ba\u00dfe/\u97f3.tqb"));
  EXPECT_EQ(args[2].size(), CSingleInstanceApp::kMaxArgumentChars);  // cut as handed over

  QByteArray tooMany("TRW1", 4);
  tooMany.append("\x65\0\0\0", 4);  // 101 arguments
  QByteArray hugeLength("TRW1\x01\0\0\0\xff\xff\xff\x7f", 12);
  QByteArray wrongTag = good;
  wrongTag[0] = 'X';
  const struct {
    const char* what;
    QByteArray bytes;
  } bad[] = {{"empty", {}}, {"half", good.left(good.size() - 1)}, {"count", tooMany},
             {"length", hugeLength}, {"tag", wrongTag}};
  for (const auto& b : bad) EXPECT_FALSE(CSingleInstanceApp::Parse(b.bytes, &args, &used)) << b.what;
}
