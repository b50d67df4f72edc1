#pragma once
// The audio driver over the process's JACK client (os/OsJackSession.h). The
// server owns the sample rate and the buffer size: only the server's rate is
// accepted, and the preferred (and only) buffer size is the server's. The
// client never starts a server; without one, init fails. A channel's port is
// registered when buffers are first made for it and stays with the client,
// also after the buffers are disposed and the driver closed, so that what is
// connected to it stays; the process callback fetches every port's buffer
// afresh in each cycle and hands it to the host through the buffer list as
// half 0.
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <memory>

#include "os/OsAsioDriver.h"
#include "os/OsJackSession.h"

// Whether a JACK server answers now (one that is not started on demand).
bool OsJackServerRunning();
// The sample rate and period of the server that answers now; false when none does.
bool OsJackServerFormat(int* rate, int* period);

// The name the program's JACK client asks for.
inline constexpr const char* kOsJackClientName = "Tarrow";

class OsJackDriver : public OsAsioDriver, private OsJackCycle {
 public:
  static constexpr const char* kDriverName = "JACK";
  static constexpr int32_t kOutputChannels = 64;
  static constexpr int32_t kInputChannels = 16;

  // clientName: the name the client asks the server for.
  explicit OsJackDriver(std::string clientName = kOsJackClientName);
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
  // hears sound, as a pair: where one of them is connected already (by the
  // user or a patchbay, also one that connects at the same moment) neither
  // is. What is connected later is the user's. The number of connections made.
  int ConnectToPlayback(int32_t first, int32_t count);
  // Set on JACK's thread when the server shut the client down.
  bool ServerGone() const { return session_ && session_->Gone(); }

 private:
  void Cycle(uint32_t frames) override;
  void BufferSize(uint32_t frames) override;
  void SampleRate(uint32_t rate) override;
  void ServerShutdown() override;
  // The name both input channels of a pair show: the client's and the ports'.
  void InputPairName(int32_t channel, char out[32]) const;
  static void ChannelName(bool isInput, int32_t channel, char out[32]);

  std::string requestedName_;
  std::string actualName_;
  std::string error_;
  std::shared_ptr<OsJackSession> session_;
  jack_client_t* client_ = nullptr;
  std::vector<jack_port_t*> ports_;  // one per buffer entry
  std::vector<std::pair<bool, int32_t>> channels_;  // their side and channel
  OsAsioBufferInfo* infos_ = nullptr;
  int32_t count_ = 0;
  OsAsioCallbacks callbacks_;
  std::atomic<bool> active_{false};
  bool playbackConnected_ = false;
  uint32_t bufferSize_ = 0;
  uint32_t sampleRate_ = 0;
};
