/*
 * Creates the one QApplication before the first test runs and turns the messages that reach the
 * parent window into plain vectors that tests compare. Both handlers append to the same notices
 * list, so it keeps the order in which registered messages and commands arrived.
 */
#include "tests/controls/ControlRig.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <memory>

// QApplication keeps references to argc and argv, so both are static. The platform must be set
// before the constructor reads it.
QApplication& ControlTestApplication() {
  static int argc = 1;
  static char name[] = "test_controls";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    return new QApplication(argc, argv);
  }();
  return *app;
}

namespace {
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ControlTestApplication(); }
};
// Registered during static initialisation; googletest takes ownership and calls SetUp before the
// first test.
[[maybe_unused]] ::testing::Environment* const gQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

RecordingParent::RecordingParent(qintptr answer) : answer(answer) {
  OnMessage(UWM_CONTROL_VALUE_CHANGED, [this](quintptr w, qintptr l) {
    notices.push_back({true, static_cast<int>(w - kCorvelControlGestureBase)});
    senders.push_back(reinterpret_cast<ValuedControl*>(l));
    // Reads the member, not the constructor's parameter, so a test can change the answer between
    // messages.
    return this->answer;
  });
  OnMessage(WM_COMMAND, [this](quintptr w, qintptr) {
    notices.push_back({false, CommandCode(w)});
    commandIds.push_back(CommandControlId(w));
    return qintptr{0};
  });
}

std::vector<int> RecordingParent::Codes() const {
  std::vector<int> out;
  for (const Notice& n : notices) out.push_back(n.code);
  return out;
}

std::vector<qint64>& RecordingParent::TimeCode(int code) {
  // Shared by both handlers, which outlive this call.
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // The returned reference is to this member, so another call empties an earlier result.
  times.clear();
  auto record = [this, clock, code](int got) {
    if (got == code) times.push_back(clock->elapsed());
  };
  OnMessage(UWM_CONTROL_VALUE_CHANGED, [this, record](quintptr w, qintptr) {
    record(static_cast<int>(w - kCorvelControlGestureBase));
    return this->answer;
  });
  OnMessage(WM_COMMAND, [record](quintptr w, qintptr) {
    record(CommandCode(w));
    return qintptr{0};
  });
  return times;
}

std::vector<int> RecordingParent::ValueCodes() const {
  std::vector<int> out;
  for (const Notice& n : notices)
    if (n.code != kNotifySetFocus && n.code != kNotifyKillFocus) out.push_back(n.code);
  return out;
}

// Fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
