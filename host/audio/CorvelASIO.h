#pragma once
// Hosts one low-latency driver: opens it, agrees on rate and buffer size,
// creates buffers only for the output pairs the engine uses plus an optional
// stereo record input, and renders and converts inside the driver's buffer
// switch, on the driver's thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "os/OsAsioDriver.h"

class CCorvelMatrixEngine;

class CCorvelASIOListener {
 public:
  virtual ~CCorvelASIOListener() = default;
  virtual void OnDriverResetRequest(double rate) = 0;
  virtual long OnDriverMessage(long selector, long value) = 0;
};

// The default driver's index: the first of the maker's own hardware, else 0.
int FindDefaultAsioDriver();
bool GetAsioDriverClsid(int index, std::string* id);
bool IsUsableAsioDriverName(const std::string& name);
// Without the maker's device-enumeration component nothing is the maker's hardware.
bool IsMakerHardwareDriver(const std::string& id);

class CCorvelASIO {
 public:
  static constexpr int kMaxChannels = 130;
  static constexpr int kCallbackWaitSteps = 100;
  static constexpr uint32_t kCallbackWaitMs = 100;

  CCorvelASIO(void* window, int driverIndex, int recordPair, int sampleRate);
  virtual ~CCorvelASIO();
  CCorvelASIO(const CCorvelASIO&) = delete;
  CCorvelASIO& operator=(const CCorvelASIO&) = delete;

  // 0 success, 1 failure, 2 the driver ran at another rate than the one asked for.
  int Open(bool acceptDriverRate);
  bool Start(CCorvelMatrixEngine* engine);
  void Close(bool stopFirst);
  // Stops the driver, waits for a running callback and disposes the buffers;
  // the driver stays open. False when the callback did not end in time, in
  // which case the buffers and everything they reach are kept.
  bool StopAndDispose();
  void ReleaseDriver();

  static void OnBufferSwitch(int32_t index, int32_t processNow);
  static void OnSampleRateDidChange(double rate);
  static long OnAsioMessage(int32_t selector, int32_t value, void* message, double* opt);
  static OsAsioTime* OnBufferSwitchTimeInfo(OsAsioTime* params, int32_t index, int32_t processNow);
  static CCorvelASIO* Instance();

  OsAsioDriver* Driver() const { return driver_.get(); }
  bool HasDriver() const { return driver_ != nullptr; }
  int SampleRate() const { return sampleRate_; }
  int PreferredBufferSize() const { return preferredSize_; }
  int OutputChannels() const { return outputCount_; }
  int InputChannels() const { return inputCount_; }
  int OutputBufferCount() const { return outputBuffers_; }
  int InputBufferCount() const { return inputBuffers_; }
  const OsAsioChannelInfo& OutputInfo(int c) const { return outputInfos_[c]; }
  const OsAsioChannelInfo& InputInfo(int c) const { return inputInfos_[c]; }
  const OsAsioBufferInfo& BufferEntry(int i) const { return buffers_[i]; }
  bool MakerHardware() const { return makerHardware_; }
  const std::string& DriverName() const { return driverName_; }
  // A JACK server's clients run at the server's rate, whatever they ask for:
  // that rate is the rate, and no choice was refused.
  bool RateIsTheServers() const;
  int RecordPair() const { return recordPair_; }
  void SetRecordPair(int pair) { recordPair_ = pair; }
  bool Running() const { return running_.load(); }
  void SetRunning(bool on) { running_.store(on); }
  bool InCallback() const { return inCallback_.load(); }
  // A callback that did not end within the wait: nothing it may use was freed.
  bool CallbackStuck() const { return stuck_; }
  bool error = false;
  // Set when Open could not open the driver; whoever tells the user clears it.
  bool openFailed = false;
  CCorvelASIOListener* listener = nullptr;

 private:
  void BufferSwitch(int32_t index);
  bool WaitForCallback();

  void* window_;
  std::string driverId_;
  std::unique_ptr<OsAsioDriver> driver_;
  int driverIndex_;
  int recordPair_;
  std::string driverName_;
  int32_t driverVersion_ = 0;
  int inputCount_ = 0, outputCount_ = 0;
  int outputBuffers_ = 0, inputBuffers_ = 0;
  int sampleRate_;
  int preferredSize_ = 0;
  std::atomic<bool> inCallback_{false};
  std::atomic<bool> running_{false};
  bool makerHardware_ = false;
  OsAsioError outputReady_ = 0;
  OsAsioCallbacks callbacks_;
  // The two buffers of a stereo pair of outputs or inputs, from entry n on.
  void AddBufferPair(int& n, int pair, bool input);

  OsAsioBufferInfo buffers_[kMaxChannels];
  OsAsioChannelInfo bufferInfos_[kMaxChannels];
  OsAsioChannelInfo outputInfos_[kMaxChannels];
  OsAsioChannelInfo inputInfos_[kMaxChannels];
  int32_t inputLatency_ = 0, outputLatency_ = 0;
  std::atomic<CCorvelMatrixEngine*> engine_{nullptr};
  bool buffersCreated_ = false;
  bool stuck_ = false;
};
