#pragma once
// The engine of the low-latency path: one float buffer per device channel,
// the engine's fixed block turned into whatever buffer size the driver asks
// for, the device's stereo input handed to the record input, and the
// conversions between floats and the driver's sample types.
#include <cstdint>

#include "engine/core/CorvelEngine.h"
#include "os/OsAsioDriver.h"

// One device buffer of floats in a driver's sample type, and back.
// Integer types clip at full scale; NaN counts as below -1. The float type
// carries the value itself, clipped to -1..1, with NaN as silence.
void CorvelConvertToDevice(const float* in, void* out, int frames, int32_t type);
void CorvelConvertFromDevice(const void* in, float* out, int frames, int32_t type);
// Bytes per sample of a type; 0 for types this host does not write.
int CorvelDeviceSampleBytes(int32_t type);

class CCorvelMatrixEngine : public CCorvelEngine {
 public:
  static constexpr int kDeviceChannels = 134;

  CCorvelMatrixEngine(int sampleRate, int blockSize, int channels, int workers, int deviceChannels = kDeviceChannels);
  ~CCorvelMatrixEngine() override;

  void Reset(bool* outputsChanged) override;
  bool ApplyRoutingChange(bool* outputsChanged) override;
  void SetDeviceBufferSize(int frames) override;
  // The host's buffer list (outputs, then inputs) and its channel infos.
  void SetDeviceBuffers(int frames, int count, OsAsioBufferInfo* list, OsAsioChannelInfo* infos);

  bool RenderForDevice(int index);
  void ConvertBuffers(int index);

  int DeviceFrames() const { return deviceFrames_; }
  const float* DeviceChannel(int c) const { return c >= 0 && c < channelCount_ ? channels_[c] : nullptr; }
  bool Written(int c) const { return c >= 0 && c < channelCount_ && written_[c]; }
  // The channel's buffer holds only zeros: the device gets silence without a conversion.
  bool Silent(int c) const { return c >= 0 && c < channelCount_ && zero_[c]; }
  float* RecordBuffer(int side) { return record_[side & 1]; }

 private:
  void FreeBuffers();
  // After either reset: the next device buffer starts a new block.
  void AfterReset(bool changed, bool* outputsChanged);
  void AppendRecord(int from, int frames);
  void CopyOutputs(int at, int frames, bool markWritten);

  int paddedFrames_ = 16;
  int deviceFrames_ = 0;
  float* channels_[kDeviceChannels] = {};
  void* allocations_[kDeviceChannels] = {};
  float* record_[2] = {};
  int blockPosition_;
  int bufferCount_ = 0;
  int channelCount_;
  uint8_t written_[kDeviceChannels] = {};
  // A channel's whole buffer is zeros; this buffer's frames so far brought
  // sound into it. Silence is written only over what is not zero already.
  uint8_t zero_[kDeviceChannels] = {};
  uint8_t sounded_[kDeviceChannels] = {};
  OsAsioBufferInfo* list_ = nullptr;
  OsAsioChannelInfo* infos_ = nullptr;
};
