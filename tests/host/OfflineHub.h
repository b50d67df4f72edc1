#pragma once
// A hub whose output device is missing: the engine, the data manager and the
// sinks exist, and the test renders the engine's blocks itself.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelEngine.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "support/TestRegistry.h"
#include "tests/host/HubBank.h"

namespace offline_hub {
constexpr int kRate = 48000;
constexpr int kBlock = 128;

inline void SetSetting(const std::u16string& name, const std::u16string& value) {
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  ASSERT_EQ(key.SetString(name, value), kOsRegOk);
}

struct OfflineHub {
  TestRegistry registry;
  CorvelNexus hub;

  explicit OfflineHub(AudioStartSettings s = Settings()) {
    SetSetting(u"ALSA Device", u"tarrow_no_such_pcm");
    EXPECT_EQ(hub.Start(s), 2);
    if (hub.Engine()) hub.Engine()->realTime = false;
  }
  static AudioStartSettings Settings() {
    AudioStartSettings s;
    s.audioType = kCorvelAudioDirectSound;
    s.sampleRate = kRate;
    s.bufferSize = kBlock;
    return s;
  }
  static AudioStartSettings Settings(bool streaming, int mostStreamed, int prerollMs) {
    AudioStartSettings s = Settings();
    s.streaming = streaming;
    s.mostStreamedSamples = mostStreamed;
    s.streamingPreroll = prerollMs;
    return s;
  }
  void Send(uint8_t status, uint8_t a, uint8_t b) {
    const uint8_t m[4] = {status, a, b, 0};
    hub.Sink(0)->OnShortMessage(m, 0);
  }
  // Renders blocks and appends output bus 0 (interleaved stereo).
  void Render(int blocks, std::vector<float>* out) {
    for (int i = 0; i < blocks; ++i) {
      hub.Engine()->ProcessBlock();
      const CCorvelBuffer* b = hub.Execution()->OutputBus(0);
      if (out) out->insert(out->end(), b->data, b->data + 2 * kBlock);
    }
  }
  // One held note of the bank's preset, from its fourth block on, then let go.
  std::vector<float> PlayHeldNote() {
    std::vector<float> out;
    Send(0x90 | SineBank::kChannel, 60, 127);
    Render(4, nullptr);
    Render(24, &out);
    Send(0x80 | SineBank::kChannel, 60, 0);
    Render(20, nullptr);
    return out;
  }
  bool ChannelSilent(int channel) const {
    const CCorvelExecution& x = *hub.Execution();
    if (!x.ChannelVoices(channel).IsEmpty()) return false;
    for (const CCorvelRTVoice* v = FirstVoice(x.PendingVoices()); v; v = v->Next())
      if (v->channel == channel) return false;
    return true;
  }
};

// The frames of the first sample of the hub's bank, left channel; none when
// the bank holds no sample.
inline std::vector<int16_t> FirstSampleFrames(CorvelNexus& hub) {
  std::vector<int16_t> f;
  CCorvelData* bank = hub.DataManager()->GetBank();
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
    if (CCorvelSample* s = bank->samples->GetSample(i)) {
      s->MakeResident(true);
      for (int32_t k = 0; k < s->frameCount; ++k) f.push_back(s->GetShortFrame(0, k));
      break;
    }
  return f;
}

constexpr uint8_t kNoteOn = 0x90 | SineBank::kChannel;
constexpr uint8_t kControl = 0xB0 | SineBank::kChannel;
}  // namespace offline_hub
using namespace offline_hub;
