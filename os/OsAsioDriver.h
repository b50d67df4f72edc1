#pragma once
// An audio driver in the shape of an ASIO driver: channels with names and
// sample types, a preferred buffer size, sample-rate queries, buffers created
// for chosen channels, and callbacks on the driver's own thread (buffer switch,
// rate change, messages). The host code is written against this interface;
// os/OsJackDriver.h provides it over a JACK client, and tests over fakes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using OsAsioError = int32_t;
enum : OsAsioError {
  kAsioOk = 0,
  kAsioSuccess = 0x3f4847a0,
  kAsioNotPresent = -1000,
  kAsioHWMalfunction = -999,
  kAsioInvalidParameter = -998,
  kAsioInvalidMode = -997,
  kAsioSPNotAdvancing = -996,
  kAsioNoClock = -995,
  kAsioNoMemory = -994,
};

// Sample types of a channel's buffers.
enum OsAsioSampleType : int32_t {
  kAsioInt16MSB = 0,
  kAsioInt32MSB24 = 11,
  kAsioInt16LSB = 16,
  kAsioInt24LSB = 17,
  kAsioInt32LSB = 18,
  kAsioFloat32LSB = 19,
  kAsioInt32LSB24 = 27,
};

// Message selectors of the host's message callback.
enum : int32_t {
  kAsioSelectorSupported = 1,
  kAsioEngineVersion = 2,
  kAsioResetRequest = 3,
  kAsioBufferSizeChange = 4,
  kAsioResyncRequest = 5,
  kAsioLatenciesChanged = 6,
};

struct OsAsioBufferInfo {
  int32_t isInput = 0;
  int32_t channelNum = 0;
  void* buffers[2] = {nullptr, nullptr};
};

struct OsAsioChannelInfo {
  int32_t channel = 0;
  int32_t isInput = 0;
  int32_t isActive = 0;
  int32_t channelGroup = 0;
  int32_t type = kAsioFloat32LSB;
  char name[32] = {};
};

struct OsAsioTime;  // time information is not provided; the pointer passes through

struct OsAsioCallbacks {
  void (*bufferSwitch)(int32_t index, int32_t processNow) = nullptr;
  void (*sampleRateDidChange)(double rate) = nullptr;
  long (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt) = nullptr;
  OsAsioTime* (*bufferSwitchTimeInfo)(OsAsioTime* params, int32_t index, int32_t processNow) = nullptr;
};

class OsAsioDriver {
 public:
  virtual ~OsAsioDriver() = default;
  virtual bool init(void* window) = 0;
  virtual void getDriverName(char name[32]) = 0;
  virtual int32_t getDriverVersion() = 0;
  virtual void getErrorMessage(char text[124]) = 0;
  virtual OsAsioError start() = 0;
  virtual OsAsioError stop() = 0;
  virtual OsAsioError getChannels(int32_t* inputs, int32_t* outputs) = 0;
  virtual OsAsioError getLatencies(int32_t* input, int32_t* output) = 0;
  virtual OsAsioError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity) = 0;
  virtual OsAsioError canSampleRate(double rate) = 0;
  virtual OsAsioError getSampleRate(double* rate) = 0;
  virtual OsAsioError setSampleRate(double rate) = 0;
  virtual OsAsioError getChannelInfo(OsAsioChannelInfo* info) = 0;
  // The entries' buffer pointers are valid only inside a buffer switch of the
  // driver's thread, which may refresh them before every call.
  virtual OsAsioError createBuffers(OsAsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                    const OsAsioCallbacks* callbacks) = 0;
  virtual OsAsioError disposeBuffers() = 0;
  virtual OsAsioError controlPanel() = 0;
  virtual OsAsioError outputReady() = 0;
};

// The installed drivers, in a fixed order; an index is a position in it.
struct OsAsioDriverEntry {
  std::string name;
  std::string id;  // stands where a driver's class id stands
  std::function<std::unique_ptr<OsAsioDriver>()> create;
};
// The JACK entry is always first; tests may add their own behind it.
std::vector<OsAsioDriverEntry>& OsAsioDrivers();
