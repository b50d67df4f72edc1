#pragma once
// The audio driver over a JACK client. The server owns the sample rate and the
// buffer size: only the server's rate is accepted, and the preferred (and only)
// buffer size is the server's. The client never starts a server; without one,
// init fails. Ports are registered when buffers are created and unregistered
// when they are disposed, both on the caller's thread; the process callback
// fetches every port's buffer afresh in each cycle and hands it to the host
// through the buffer list as half 0.
#include <atomic>
#include <string>
#include <vector>

#include "os/OsAsioDriver.h"

struct _jack_client;
struct _jack_port;

// Whether a JACK server answers now (one that is not started on demand).
bool OsJackServerRunning();

class OsJackDriver : public OsAsioDriver {
 public:
  static constexpr const char* kDriverName = "JACK";
  static constexpr int32_t kOutputChannels = 64;
  static constexpr int32_t kInputChannels = 16;

  // clientName: the name the client asks the server for.
  explicit OsJackDriver(std::string clientName = "Tarrow");
  ~OsJackDriver() override;

  bool init(void* window) override;
  void getDriverName(char name[32]) override;
  int32_t getDriverVersion() override { return 1; }
  void getErrorMessage(char text[124]) override;
  OsAsioError start() override;
  OsAsioError stop() override;
  OsAsioError getChannels(int32_t* inputs, int32_t* outputs) override;
  OsAsioError getLatencies(int32_t* input, int32_t* output) override;
  OsAsioError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity) override;
  OsAsioError canSampleRate(double rate) override;
  OsAsioError getSampleRate(double* rate) override;
  OsAsioError setSampleRate(double rate) override;
  OsAsioError getChannelInfo(OsAsioChannelInfo* info) override;
  OsAsioError createBuffers(OsAsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                            const OsAsioCallbacks* callbacks) override;
  OsAsioError disposeBuffers() override;
  OsAsioError controlPanel() override { return kAsioNotPresent; }
  OsAsioError outputReady() override { return kAsioNotPresent; }

  // The full JACK name of a channel's port ("client:out_1"), empty when it has none.
  std::string PortName(bool isInput, int32_t channel) const;
  const std::string& ClientName() const { return actualName_; }
  // Once in the driver's life, after start: the ports of output channels
  // first.. (as many as the server has playback ports, at most count) are
  // connected to the server's first playback ports, so that a new user
  // hears sound. A port that is already connected is left as it is; what
  // is connected later is the user's. The number of connections made.
  int ConnectToPlayback(int32_t first, int32_t count);
  // Set on JACK's thread when the server shut the client down.
  bool ServerGone() const { return gone_.load(); }

 private:
  // The name both input channels of a pair show: the client's and the ports'.
  void InputPairName(int32_t channel, char out[32]) const;
  static int Process(uint32_t frames, void* self);
  static int BufferSizeChanged(uint32_t frames, void* self);
  static int SampleRateChanged(uint32_t rate, void* self);
  static void Shutdown(void* self);
  static void ChannelName(bool isInput, int32_t channel, char out[32]);

  std::string requestedName_;
  std::string actualName_;
  std::string error_;
  _jack_client* client_ = nullptr;
  std::vector<_jack_port*> ports_;  // one per buffer entry
  OsAsioBufferInfo* infos_ = nullptr;
  int32_t count_ = 0;
  OsAsioCallbacks callbacks_;
  std::atomic<bool> active_{false};
  std::atomic<bool> gone_{false};
  bool playbackConnected_ = false;
  uint32_t bufferSize_ = 0;
  uint32_t sampleRate_ = 0;
};
