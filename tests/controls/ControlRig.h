#pragma once
// The test program's application (offscreen) and a parent window that
// records every notification its controls send, as the editor views and
// dialogs receive them.
#include <QApplication>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "app/CorvelMessageEndpoints.h"
#include "controls/ControlValue.h"

QApplication& ControlTestApplication();

struct Notice {
  bool registered;  // UWM_CONTROL_VALUE_CHANGED, else WM_COMMAND
  int code;
  friend bool operator==(const Notice& a, const Notice& b) { return a.registered == b.registered && a.code == b.code; }
};

// Answers the registered message with `answer` (0 lets it fall to WM_COMMAND).
class RecordingParent : public CorvelMessageWindow<QWidget> {
 public:
  explicit RecordingParent(qintptr answer = 1);
  std::vector<Notice> notices;
  std::vector<ValuedControl*> senders;  // the registered message's control
  std::vector<int> commandIds;          // WM_COMMAND's control id
  qintptr answer;
  std::vector<qint64> times;
  // The codes alone, of either message.
  std::vector<int> Codes() const;
  // The codes without the focus codes (106, 107).
  std::vector<int> ValueCodes() const;
  // From now on, the milliseconds since this call at which each notification of code came.
  std::vector<qint64>& TimeCode(int code);
  void Clear() {
    notices.clear();
    senders.clear();
    commandIds.clear();
  }
};
