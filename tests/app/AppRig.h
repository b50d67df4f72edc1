#pragma once
// What the program's tests share: one headless Qt application on a
// 1600-pixel screen, a message box script that records and answers, a screen
// that reports what a test asks for, settings values written into the test's
// own store, and a MIDI backend of named ports that open and do nothing.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/CRegistryKey.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelMessageBox.h"
#include "os/OsMidiPorts.h"
#include "platform/CorvelAppKeys.h"
#include "support/PumpEvents.h"
#include "support/TestRegistry.h"

// Made once per test program, before any window.
QApplication& TestQtApplication();

// Answers every box with its cancel button (else its first) and keeps what it was shown.
class ScriptedMessageBox {
 public:
  ScriptedMessageBox() {
    CorvelSetMessageBoxScript([this](const CorvelMessageBoxRequest& r) {
      shown.push_back(r);
      if (r.cancelId >= 0) return r.cancelId;
      return r.buttons.empty() ? -1 : r.buttons.front();
    });
  }
  ~ScriptedMessageBox() { CorvelSetMessageBoxScript(nullptr); }
  // Ids of the messages shown, found by their headlines.
  bool Showed(const std::u16string& headline) const {
    for (const auto& r : shown)
      if (r.text.find(headline) != std::u16string::npos) return true;
    return false;
  }
  std::vector<CorvelMessageBoxRequest> shown;
};

class FixedScreen : public CorvelScreenQuery {
 public:
  FixedScreen(int width, int depth) : width_(width), depth_(depth) {}
  int Width() const override { return width_; }
  int ColorDepth() const override { return depth_; }

 private:
  int width_, depth_;
};

inline std::u16string SettingsKeyPath() { return CorvelAppRegistryPath() + kCorvelSettingsKey; }

inline void WriteSettingDword(const std::u16string& name, uint32_t value) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SettingsKeyPath());
  key.WriteDWORD(name, value);
}
inline void WriteSettingString(const std::u16string& name, const std::u16string& value) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SettingsKeyPath());
  key.WriteString(name, value);
}
inline bool ReadSettingDword(const std::u16string& name, uint32_t* value) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsKeyPath());
  *value = key.ReadDWORD(name, 0xDEADBEEF);
  return key.LastResult() == 0;
}
inline std::u16string ReadSettingString(const std::u16string& name) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsKeyPath());
  return key.ReadString(name, u"(missing)");
}

// Named MIDI inputs that open, start and stop without a device behind them.
// A test plays into an open input through the handler it was opened with,
// as its device's own thread would.
class NamedMidiBackend : public OsMidiBackend {
 public:
  explicit NamedMidiBackend(std::vector<std::string> inputs)
      : inputs_(std::move(inputs)), handlers_(std::make_shared<std::map<std::string, OsMidiInHandler*>>()) {}
  std::vector<std::string> InputNames() override { return inputs_; }
  std::vector<std::string> OutputNames() override { return {}; }
  std::unique_ptr<OsMidiInDevice> CreateInput(const std::string& name) override;
  std::unique_ptr<OsMidiOutDevice> CreateOutput(const std::string&) override { return nullptr; }
  // The handler of the open input of this name; null while it is closed.
  OsMidiInHandler* OpenHandler(const std::string& name) const {
    const auto it = handlers_->find(name);
    return it == handlers_->end() ? nullptr : it->second;
  }

 private:
  std::vector<std::string> inputs_;
  std::shared_ptr<std::map<std::string, OsMidiInHandler*>> handlers_;
};

