/*
 * Runs one driver through open, start, stop and release, and passes its callbacks to the engine.
 * Open fills the channel tables and settles the rate, Start builds the buffer list and hands it to
 * the engine, and BufferSwitch then renders on the driver's thread. The static callbacks find
 * their object through gInstance. running_ permits rendering and inCallback_ makes the stopping
 * thread wait. If that wait runs out, stuck_ stays set and the driver and its buffers are kept.
 */
#include "host/audio/CorvelASIO.h"

#include <pthread.h>

#include <cstring>

#include "engine/core/CorvelExecution.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "os/OsClock.h"
#include "os/OsJackDriver.h"

namespace {
// Driver callbacks carry no user value.
std::atomic<CCorvelASIO*> gInstance{nullptr};
}  // namespace

bool CCorvelASIO::RateIsTheServers() const { return dynamic_cast<const OsJackDriver*>(driver_.get()) != nullptr; }

bool IsUsableAsioDriverName(const std::string& name) {
  return name != "ASIO Multimedia" && name != "ASIO DirectX Full Duplex";
}

bool GetAsioDriverClsid(int index, std::string* id) {
  auto& drivers = OsAsioDrivers();
  if (index < 0 || static_cast<size_t>(index) >= drivers.size()) return false;
  if (!IsUsableAsioDriverName(drivers[static_cast<size_t>(index)].name)) return false;
  if (id) *id = drivers[static_cast<size_t>(index)].id;
  return !drivers[static_cast<size_t>(index)].id.empty();
}

bool IsMakerHardwareDriver(const std::string&) { return false; }

int FindDefaultAsioDriver() {
  auto& drivers = OsAsioDrivers();
  for (size_t i = 0; i < drivers.size(); ++i)
    if (IsMakerHardwareDriver(drivers[i].id)) return static_cast<int>(i);
  // Also the answer for an empty driver list; GetAsioDriverClsid then refuses index 0, so Open
  // returns 1.
  return 0;
}

CCorvelASIO* CCorvelASIO::Instance() { return gInstance.load(); }

CCorvelASIO::CCorvelASIO(void* window, int driverIndex, int recordPair, int sampleRate)
    : window_(window), driverIndex_(driverIndex), recordPair_(recordPair), sampleRate_(sampleRate) {
  gInstance.store(this);
}

CCorvelASIO::~CCorvelASIO() {
  Close(true);
  CCorvelASIO* self = this;
  // Clears the registration only if it is still this object's, so destroying an older instance
  // does not cut off a newer one.
  gInstance.compare_exchange_strong(self, nullptr);
}

void CCorvelASIO::ReleaseDriver() {
  if (stuck_) {
    // A callback may still run in the driver: it is left alive on purpose.
    (void)driver_.release();
    return;
  }
  driver_.reset();
}

int CCorvelASIO::Open(bool acceptDriverRate) {
  auto& drivers = OsAsioDrivers();
  if (!GetAsioDriverClsid(driverIndex_, &driverId_) || !drivers[static_cast<size_t>(driverIndex_)].create) {
    error = openFailed = true;
    driver_.reset();
    return 1;
  }
  driver_ = drivers[static_cast<size_t>(driverIndex_)].create();
  if (!driver_) {
    error = openFailed = true;
    return 1;
  }
  makerHardware_ = IsMakerHardwareDriver(driverId_);
  if (!driver_->init(window_)) {
    driver_.reset();
    error = openFailed = true;
    return 1;
  }
  char name[32] = {};
  driver_->getDriverName(name);
  driverName_.assign(name, strnlen(name, sizeof name));
  driverVersion_ = driver_->getDriverVersion();
  int32_t ins = 0, outs = 0;
  if (driver_->getChannels(&ins, &outs) != kAsioOk) error = openFailed = true;
  inputCount_ = ins < 0 ? 0 : (ins > kMaxChannels ? kMaxChannels : ins);
  outputCount_ = outs < 0 ? 0 : (outs > kMaxChannels ? kMaxChannels : outs);
  for (int c = 0; c < outputCount_; ++c) {
    outputInfos_[c] = OsAsioChannelInfo{};
    outputInfos_[c].channel = c;
    outputInfos_[c].isInput = 0;
    driver_->getChannelInfo(&outputInfos_[c]);
  }
  for (int c = 0; c < inputCount_; ++c) {
    inputInfos_[c] = OsAsioChannelInfo{};
    inputInfos_[c].channel = c;
    inputInfos_[c].isInput = 1;
    driver_->getChannelInfo(&inputInfos_[c]);
  }
  // A pair of inputs is named by the characters its two names share at the same places.
  for (int c = 0; c + 1 < inputCount_; c += 2) {
    char common[32] = {};
    int k = 0;
    for (int i = 0; i < 32; ++i)
      if (inputInfos_[c].name[i] == inputInfos_[c + 1].name[i]) common[k++] = inputInfos_[c].name[i];
    if (common[0] != 0) {
      std::memcpy(inputInfos_[c].name, common, 32);
      std::memcpy(inputInfos_[c + 1].name, common, 32);
    }
  }
  if (driver_->getLatencies(&inputLatency_, &outputLatency_) != kAsioOk) error = true;
  double current = 0;
  // When the caller accepts the driver's rate, or the driver cannot run at the asked one, the
  // driver's own rate replaces sampleRate_.
  if (!acceptDriverRate && driver_->canSampleRate(sampleRate_) == kAsioOk) {
    driver_->getSampleRate(&current);
    driver_->setSampleRate(sampleRate_);
    // current was read before the change: a driver found at 44100 and asked for 48000 returns 2
    // here, ahead of the buffer size query, while one already at 48000 goes on.
    if (static_cast<int>(current) != sampleRate_) return 2;
  } else {
    driver_->getSampleRate(&current);
    driver_->setSampleRate(current);
    sampleRate_ = static_cast<int>(current);
  }
  int32_t mn = 0, mx = 0, pref = 0, gran = 0;
  if (driver_->getBufferSize(&mn, &mx, &pref, &gran) != kAsioOk) error = true;
  preferredSize_ = pref;
  return 0;
}

void CCorvelASIO::AddBufferPair(int& n, int pair, bool input) {
  for (int side = 0; side < 2 && n < kMaxChannels; ++side) {
    // Both arrays are filled at the same index because the engine receives them together; pair 3
    // gives channels 6 and 7.
    buffers_[n].isInput = input ? 1 : 0;
    buffers_[n].channelNum = 2 * pair + side;
    bufferInfos_[n].channel = 2 * pair + side;
    bufferInfos_[n].isInput = input ? 1 : 0;
    driver_->getChannelInfo(&bufferInfos_[n]);
    ++n;
    ++(input ? inputBuffers_ : outputBuffers_);
  }
}

bool CCorvelASIO::Start(CCorvelMatrixEngine* engine) {
  if (!engine || !driver_ || stuck_) return false;
  engine_.store(engine);
  error = false;
  outputBuffers_ = inputBuffers_ = 0;
  std::memset(static_cast<void*>(buffers_), 0, sizeof buffers_);
  for (auto& b : bufferInfos_) b = OsAsioChannelInfo{};
  CCorvelExecution* x = engine->Execution();
  int n = 0;
  // An odd last output belongs to no pair: 5 outputs give pairs 0 and 1. Without an Execution no
  // outputs are added.
  for (int p = 0; x && p < outputCount_ / 2; ++p)
    if (x->OutputPairInUse(p)) AddBufferPair(n, p, false);
  if (recordPair_ >= 0 && 2 * recordPair_ + 1 < inputCount_) AddBufferPair(n, recordPair_, true);
  callbacks_.bufferSwitch = &CCorvelASIO::OnBufferSwitch;
  callbacks_.sampleRateDidChange = &CCorvelASIO::OnSampleRateDidChange;
  callbacks_.asioMessage = &CCorvelASIO::OnAsioMessage;
  callbacks_.bufferSwitchTimeInfo = &CCorvelASIO::OnBufferSwitchTimeInfo;
  if (driver_->createBuffers(buffers_, n, preferredSize_, &callbacks_) != kAsioOk) {
    error = true;
    outputBuffers_ = inputBuffers_ = 0;
    n = 0;
  } else {
    buffersCreated_ = true;
  }
  // Allocation happens here, on the GUI thread, never in a callback.
  engine->SetDeviceBuffers(preferredSize_, n, buffers_, bufferInfos_);
  // The engine must hold its buffers by now, because the driver may call back before start
  // returns; such early calls render nothing until running_ is set.
  if (!error && driver_->start() != kAsioOk) error = true;
  if (!error) running_.store(true);
  return running_.load();
}

bool CCorvelASIO::WaitForCallback() {
  // Polls up to 100 times at 100 ms, so a callback gets about 10 seconds to end.
  for (int i = 0; i < kCallbackWaitSteps && inCallback_.load(); ++i) OsSleepMilliseconds(kCallbackWaitMs);
  return !inCallback_.load();
}

bool CCorvelASIO::StopAndDispose() {
  // No driver counts as stopped; after a stuck callback every further call fails without touching
  // the driver.
  if (!driver_ || stuck_) return !stuck_;
  // Cleared before the wait, while BufferSwitch sets inCallback_ before it reads running_. With
  // sequentially consistent atomics, either the callback sees false and skips the engine, or the
  // wait sees the callback. Swapping either order could let a render run on while the buffers are
  // disposed.
  running_.store(false);
  driver_->stop();
  if (!WaitForCallback()) {
    // The buffers, the engine they lead to and the driver stay as they are.
    stuck_ = true;
    return false;
  }
  if (buffersCreated_) driver_->disposeBuffers();
  buffersCreated_ = false;
  outputBuffers_ = inputBuffers_ = 0;
  return true;
}

void CCorvelASIO::Close(bool stopFirst) {
  if (!driver_) return;
  if (stopFirst) StopAndDispose();
  ReleaseDriver();
}

void CCorvelASIO::BufferSwitch(int32_t index) {
  // The driver's thread carries the name of the thread that made it; named
  // once (a call into the kernel, no allocation, no lock), it shows as the
  // audio thread in the system's tools.
  static thread_local bool named = false;
  if (!named) {
    pthread_setname_np(pthread_self(), "CCorvelASIO");
    named = true;
  }
  inCallback_.store(true);
  CCorvelMatrixEngine* engine = engine_.load(std::memory_order_acquire);
  if (running_.load() && engine) {
    const bool changed = engine->RenderForDevice(index);
    engine->ConvertBuffers(index);
    // The listener runs inside the callback, with inCallback_ still set. It must not call
    // StopAndDispose directly from here: that would wait for this very callback until the time ran
    // out and mark the driver stuck.
    if (changed && listener) listener->OnDriverMessage(kAsioResetRequest, 0);
  }
  // The first answer other than kAsioOk ends these calls for the life of the object.
  if (outputReady_ == kAsioOk && driver_) outputReady_ = driver_->outputReady();
  inCallback_.store(false);
}

void CCorvelASIO::OnBufferSwitch(int32_t index, int32_t) {
  if (CCorvelASIO* self = gInstance.load(std::memory_order_acquire)) self->BufferSwitch(index);
}

OsAsioTime* CCorvelASIO::OnBufferSwitchTimeInfo(OsAsioTime* params, int32_t index, int32_t) {
  if (CCorvelASIO* self = gInstance.load(std::memory_order_acquire)) self->BufferSwitch(index);
  return params;
}

void CCorvelASIO::OnSampleRateDidChange(double rate) {
  CCorvelASIO* self = gInstance.load(std::memory_order_acquire);
  // Rate changes are passed on only while running; OnAsioMessage has no such condition and answers
  // 0 without a listener.
  if (self && self->listener && self->driver_ && self->running_.load()) self->listener->OnDriverResetRequest(rate);
}

long CCorvelASIO::OnAsioMessage(int32_t selector, int32_t value, void*, double*) {
  CCorvelASIO* self = gInstance.load(std::memory_order_acquire);
  return self && self->listener ? self->listener->OnDriverMessage(selector, value) : 0;
}
