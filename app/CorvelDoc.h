#pragma once
// The program's one document: it owns the hub, keeps the engine, audio and
// MIDI settings in the settings store, starts and restarts the engine, answers
// the audio driver's reset requests and brings audio back after the JACK
// server went away.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CorvelAsioMessage.h"
#include "app/CorvelMessageBox.h"
#include "host/audio/CorvelASIO.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsWake.h"

class CCorvelExplorerApp;
class CorvelNode;

// The hint the document passes to its views; the code travels beside it.
struct CCorvelHint {
  CorvelNode* node = nullptr;
  int64_t value = 0;
};
enum CorvelHintCode : int {
  kHintNodeRefreshed = 1,
  kHintDocumentDestroyed = 6,
  kHintEngineStopping = 10,
  kHintEngineRestarted = 11,
  kHintSettingsChanged = 12,
};

class CorvelDocView {
 public:
  virtual ~CorvelDocView() = default;
  virtual void OnUpdate(int hint, const CCorvelHint* object) = 0;
};

// The settings record's value names, in the order the document reads them.
const std::vector<std::u16string>& CorvelEngineSettingNames();
// The 23 controller slots' value names: "Controller A" .. "Thumbswitch".
std::u16string CorvelControllerSettingName(int slot);
// The engine's controller-table entry of a settings slot.
int CorvelControllerEntryOfSlot(int slot);

// Loads the message text and shows it with the one button "OK".
int ShowFormattedMessage(int messageId, CorvelSystemIcon icon);

class CCorvelDoc : public QObject, public CCorvelASIOListener, public AsioMessageObserver {
 public:
  // The driver's messages (a reset when the device changes) are rare: the
  // audio thread leaves them in atomics and wakes the GUI thread through a
  // descriptor it watches, so an idle program sleeps. Where no such
  // descriptor can be had, they are polled this often instead.
  static constexpr int kDriverPollMs = 100;
  static constexpr int kServerRetryMs = 500;
  static constexpr int kMidiRetries = 20;

  // The plug-in's document takes the rate and block size from the host and
  // starts a plug-in engine; it has no audio or MIDI input devices.
  explicit CCorvelDoc(CCorvelExplorerApp* app, bool pluginForm = false);
  ~CCorvelDoc() override;

  CorvelNexus* Hub() const { return hub_.get(); }
  void SetHub(std::unique_ptr<CorvelNexus> hub) { hub_ = std::move(hub); }

  bool LoadSettings(int sampleRate, int bufferSize);
  void SaveSettings();
  bool RestartEngine(const AudioStartSettings& settings);
  // Shows what a start result asks for; tried names the device of a failed
  // start (see CorvelAudioDeviceTried).
  bool ReportEngineStart(int result, const std::u16string& tried = {});
  // The record LoadSettings starts the engine with.
  AudioStartSettings ReadStartSettings(int sampleRate, int bufferSize);

  // Driver thread: recorded for the GUI thread's poll, nothing else.
  void OnDriverResetRequest(double rate) override;
  long OnDriverMessage(long selector, long value) override;
  // GUI thread.
  void Update(AsioMessageSubject* subject, AsioMessage message) override;
  // What the GUI timer runs: hands recorded driver messages on and checks
  // whether the JACK server went away or is back.
  void PollDriver();
  bool WaitingForServer() const { return waitingForServer_; }
  bool DriverMessagesPending() const { return pendingSelectors_.load() != 0; }

  void SetPathName(const std::filesystem::path& path, bool addToRecent);
  const std::u16string& PathName() const { return path_; }
  std::u16string Title() const;
  bool IsModified() const;
  void SetModifiedFlag(bool modified);

  void AddView(CorvelDocView* v);
  void RemoveView(CorvelDocView* v);
  void UpdateAllViews(int hint, const CCorvelHint* object = nullptr);

  bool PluginForm() const { return pluginForm_; }
  int ControllerNumber(int slot) const;
  void SetControllerNumber(int slot, int number);

 private:
  void ApplySettings();
  // The values SaveSettings stores, in the order it stores them.
  struct SettingValue {
    std::u16string name;
    bool isText = false;
    uint32_t number = 0;
    std::u16string text;
    bool operator==(const SettingValue&) const = default;
  };
  std::vector<SettingValue> CurrentSettings() const;
  // The start ended without audio only because no JACK server runs.
  bool OnlyServerMissing(const AudioStartSettings& s, int result) const;
  void StartServerWait();
  void RetryServer();

  CCorvelExplorerApp* app_;
  bool pluginForm_;
  // The plug-in's: the values as its engine last started with them.
  std::vector<SettingValue> pluginBaseline_;
  std::unique_ptr<CorvelNexus> hub_;
  std::u16string path_;
  std::vector<CorvelDocView*> views_;
  QTimer driverPoll_;
  // Driver messages wake the GUI thread through this; it polls only without one.
  OsWake driverWake_;
  std::unique_ptr<QSocketNotifier> driverNotifier_;
  QTimer serverRetry_;
  // Selector bits 1..31 of driver messages not yet handed on.
  std::atomic<uint32_t> pendingSelectors_{0};
  std::atomic<long> pendingValue_{0};
  bool waitingForServer_ = false;
  // What the settings say while audio waits for the server.
  AudioStartSettings lastSettings_;
  int asioIndex_ = 0;
  bool keepAsio_ = false;
  int midiRetries_ = 0;
};
