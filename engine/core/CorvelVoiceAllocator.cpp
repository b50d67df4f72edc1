// Note handling of the real-time engine: voice selection over presets, links,
// windows, solo modes and assign groups, the voice pool with stealing, and the
// admission of pending voices against the CPU budget.
#include "engine/core/CorvelVoiceAllocator.h"

#include <cstdlib>

#include "engine/filter/CorvelFilterPlugin.h"
#include "engine/voice/CorvelModelBank.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"

namespace {
constexpr int kVoices = CCorvelVoiceAllocator::kVoices;
constexpr int kChannels = CCorvelExecution::kChannels;
constexpr int kMaxNoteVoices = 32;
// Links come from the bank file and may form cycles that start no voices. A
// preset already on the path from the played preset plays its voices but its
// links are not followed again, the walk goes no deeper than this, and one
// note follows at most kMaxLinkPasses links in all: the work of a note-on
// stays bounded whatever the bank holds.
constexpr int kMaxLinkDepth = CCorvelVoiceAllocator::kMaxLinkDepth;
constexpr int kMaxLinkPasses = 64;

int ModeOf(const CCorvelVoice* v) {
  const CCorvelOscillator* o = v ? v->GetOscillator() : nullptr;
  return o ? o->keyMode : 0;
}
bool ReleaseTriggerOf(const CCorvelVoice* v) {
  const CCorvelOscillator* o = v ? v->GetOscillator() : nullptr;
  return o && o->releaseTrigger;
}
bool LatchOf(const CCorvelVoice* v) {
  const CCorvelOscillator* o = v ? v->GetOscillator() : nullptr;
  return o && o->keyLatch;
}
int ClampKey(int k) { return k < 0 ? 0 : (k > 127 ? 127 : k); }
float AbsNoise(uint32_t seed) { return std::abs(static_cast<int>(static_cast<int16_t>(seed & 0xFFFF))) / 32768.0f; }
}  // namespace

// --- pool ------------------------------------------------------------------------

void CCorvelVoiceAllocator::CreateVoicePool() {
  const int flag = gCorvelPlatform->HasSSE();
  oscillatorCreator_ = x_.creator_->CreateOscillatorCreator(flag);
  for (int i = 0; i < kVoices; ++i) {
    zonePlayers_[i] = new CCorvelRTSampleZone(*x_.creator_, oscillatorCreator_);
    zonePool_.Append(zonePlayers_[i]);
  }
  for (CorvelVoiceScratch& s : scratch_) {
    s.oscillator = x_.creator_->CreateBuffer(flag, x_.blockSize_, true);
    s.filter = x_.creator_->CreateBuffer(flag, x_.blockSize_, true);
    if (!s.oscillator || !s.filter) {
      x_.valid_ = false;
      return;
    }
    s.oscillator->denormalPattern = x_.denormalPattern_;
  }
  scratch_[0].bus = x_.creator_->CreateBuffer(flag, x_.blockSize_, true);
  if (!scratch_[0].bus) {
    x_.valid_ = false;
    return;
  }
  for (int k = 0; k < CorvelRenderShare::kMaxWorkers; ++k) x_.share_.scratch[k] = &scratch_[1 + k];
  for (int k = 1; k < CCorvelRTVoice::kGroup; ++k) groupScratch_[k] = &scratch_[k + CorvelRenderShare::kMaxWorkers];
  for (int i = 0; i < kVoices; ++i) {
    CCorvelBuffer* b = x_.creator_->CreateBuffer(flag, x_.blockSize_, true);
    CCorvelRTFilter* filter = x_.creator_->CreateFilter(flag, x_.midi_, x_.filterTypes_.get(), x_.sampleRate_, x_.blockSize_);
    if (!b || !filter) {
      delete b;
      delete filter;
      x_.valid_ = false;
      return;
    }
    voicePool_[i] = new CCorvelRTVoice(&x_, x_.midi_, x_.tables_.get(), x_.blockSize_, b, scratch_[0].oscillator,
                                       &zonePool_, filter, scratch_[0].filter);
    free_.Append(voicePool_[i]);
  }
  for (int c = 0; c < kChannels; ++c) x_.channels_[c].player = new CCorvelRTPreset(&x_, x_.midi_, c, x_.blockSize_);
}

void CCorvelVoiceAllocator::VisitRealtimeMemory(void (*visit)(const void*, size_t)) const {
  for (const CCorvelRTVoice* v : voicePool_) {
    if (!v) continue;
    visit(v, sizeof *v);
    CorvelVisitBufferMemory(v->bus.buffer, visit);
    if (v->Filter()) visit(v->Filter(), sizeof(CCorvelRTFilter));
  }
  for (const CCorvelRTSampleZone* z : zonePlayers_)
    if (z) visit(z, sizeof *z);
  for (const CorvelVoiceScratch& s : scratch_) {
    CorvelVisitBufferMemory(s.oscillator, visit);
    CorvelVisitBufferMemory(s.filter, visit);
    CorvelVisitBufferMemory(s.bus, visit);
  }
}

void CCorvelVoiceAllocator::DestroyVoicePool() {
  // The lists would delete their voices; the pool owns them.
  free_.Clear();
  pending_.Clear();
  for (int c = 0; c < kChannels; ++c) x_.channels_[c].voices.Clear();
  admitted_.store(0, std::memory_order_relaxed);
  for (CCorvelRTVoice*& v : voicePool_) {
    delete v;  // gives its zone players back to the pool
    v = nullptr;
  }
  for (int k = 0; k < CorvelRenderShare::kMaxWorkers; ++k) x_.share_.scratch[k] = nullptr;
  for (const CorvelVoiceScratch*& s : groupScratch_) s = nullptr;
  for (CorvelVoiceScratch& s : scratch_) {
    delete s.oscillator;
    delete s.filter;
    delete s.bus;
    s = CorvelVoiceScratch{};
  }
  zonePool_.Clear();
  for (CCorvelRTSampleZone*& z : zonePlayers_) {
    delete z;
    z = nullptr;
  }
  delete oscillatorCreator_;
  oscillatorCreator_ = nullptr;
  for (int c = 0; c < kChannels; ++c) {
    delete x_.channels_[c].player;
    x_.channels_[c].player = nullptr;
  }
}

void CCorvelVoiceAllocator::SeedNoise(uint64_t clock) {
  noise_[0].SeedFromClock(clock);
  noise_[1].SeedFromClock(clock + 1);
  for (CCorvelRTVoice* v : voicePool_)
    if (v) v->SeedNoise(clock);
}

bool CCorvelVoiceAllocator::OnLinkPath(int index, int depth) const {
  for (int d = 0; d < depth && d < kMaxLinkDepth; ++d)
    if (linkPath_[d] == index) return true;
  return false;
}

int CCorvelVoiceAllocator::GroupLimit(int g) {
  if (g <= 0 || g > 51) return 0;
  if (g <= 2) return 16;
  if (g <= 6) return 8;
  if (g <= 10) return 4;
  if (g <= 14) return 2;
  if (g <= 23) return 1;
  static const int kKeyLimits[7] = {8, 6, 5, 4, 3, 2, 1};
  return kKeyLimits[(g - 24) / 4];
}

// --- windows ---------------------------------------------------------------------

float CCorvelVoiceAllocator::KeyWindow(const void* window, int value) const {
  return CorvelTrapWindowGain(*x_.tables_, static_cast<const CCorvelTrapWin*>(window), value);
}

float CCorvelVoiceAllocator::WindowGain(const CCorvelPreset* preset, const CCorvelVoice* record, int channel,
                                   int key) const {
  if (!record || !x_.ValidChannel(channel)) return 1.0f;
  const CorvelChannel& c = x_.channels_[channel];
  const CorvelMidiChannel* m = x_.midi_ ? &x_.midi_->channels[channel] : nullptr;
  float gain = 1.0f;
  for (int i = 0; i < CCorvelVoice::kControllerWindows; ++i) {
    const CCorvelCCTrapWin* w = record->GetControllerWindow(i);
    if (!w) break;
    const int source = w->controller;
    if (source == 0) continue;
    float v = 1.0f;
    auto cycleValue = [](const int* counters, int s) { return counters[s] / static_cast<float>(s + 1); };
    if (source == 8) {
      v = preset && preset->windowEnable ? c.keyCCKey / 127.0f : 0.0f;
    } else if (m && source == 17) {
      v = m->modWheel;
    } else if (m && source == 18) {
      v = m->pressure;
    } else if (m && source == 19) {
      v = m->pedal;
    } else if (m && (source == 20 || source == 21)) {
      v = m->controllers[source - 20];
    } else if (m && source >= 32 && source <= 37) {
      v = m->controllers[source - 30];
    } else if (m && source >= 40 && source <= 47) {
      v = m->controllers[source - 32];
    } else if (m && (source == 22 || source == 23)) {
      v = m->footswitches[source - 22];
    } else if (m && (source == 24 || source == 25)) {
      v = m->flipFlops[source - 24];
    } else if (m && source == 38) {
      v = m->footswitches[2];
    } else if (m && source == 39) {
      v = m->flipFlops[2];
    } else if (source == 100) {
      v = noteRandom_;
    } else if (source >= 192 && source <= 194) {
      v = cycleValue(c.cycle, source - 192);
    } else if (source >= 200 && source <= 202) {
      v = key >= 0 && key < 128 ? cycleValue(c.keyCycle[key], source - 200) : 0.0f;
    }
    gain *= KeyWindow(w, static_cast<int>(v * 127 + 0.5f));
  }
  return gain;
}

CorvelWindowGate CCorvelVoiceAllocator::Gate(const CCorvelPreset* preset, const CCorvelVoice* voice, int channel,
                                        int key, int velocity) const {
  CorvelWindowGate g;
  g.key = KeyWindow(voice->GetKeyWindow(), ClampKey(key));
  g.velocity = KeyWindow(voice->GetVelocityWindow(), velocity);
  g.controller = WindowGain(preset, voice, channel, key);
  return g;
}

bool CCorvelVoiceAllocator::WindowsAdmit(const CCorvelPreset* preset, const CCorvelVoice* voice, int channel, int key,
                                    int velocity) const {
  if (!voice) return false;
  return KeyWindow(voice->GetKeyWindow(), ClampKey(key)) > 0 &&
         KeyWindow(voice->GetVelocityWindow(), velocity) > 0 && WindowGain(preset, voice, channel, key) > 0;
}

// --- held keys -------------------------------------------------------------------

int CCorvelVoiceAllocator::LowestHeldKey(int channel) const {
  if (!x_.ValidChannel(channel)) return -1;
  for (int k = 0; k < 128; ++k)
    if (x_.channels_[channel].noteOnTime[k] != 0) return k;
  return -1;
}

int CCorvelVoiceAllocator::HighestHeldKey(int channel) const {
  if (!x_.ValidChannel(channel)) return -1;
  for (int k = 127; k >= 0; --k)
    if (x_.channels_[channel].noteOnTime[k] != 0) return k;
  return -1;
}

int CCorvelVoiceAllocator::LastHeldKey(int channel, bool fallBack) const {
  if (!x_.ValidChannel(channel)) return -1;
  const CorvelChannel& c = x_.channels_[channel];
  int best = -1;
  uint64_t latest = 0;
  for (int k = 0; k < 128; ++k)
    if (c.noteOnTime[k] > latest) {
      latest = c.noteOnTime[k];
      best = k;
    }
  if (best == -1 && fallBack) return c.lastKey;
  return best;
}

// --- note-on ---------------------------------------------------------------------

bool CCorvelVoiceAllocator::NoteOnPass(int channel, int key, int velocity, bool overloaded, int frameOffset,
                                  bool releasePass, bool linkPass, bool unlatched, int presetIndex, int keyOffset,
                                  float gain, float pan, float tune, float random, int depth) {
  // The preset: the channel's, or the link's target on a link pass.
  if (!x_.ValidChannel(channel) || !x_.bank_ || key < 0 || key > 127) return false;
  CorvelChannel& c = x_.channels_[channel];
  const int index = linkPass ? presetIndex : c.program;
  if (depth == 0) linkPasses_ = 0;
  const CCorvelPreset* preset = x_.PresetAt(index);
  if (!preset) return false;
  const bool topLevel = !linkPass;
  const bool normal = !releasePass && !linkPass;
  // A played key: the key-controller window takes it, or a latched key lets go.
  if (normal) {
    if (preset->windowEnable && key >= preset->windowLow && key <= preset->windowHigh) {
      c.keyCCKey = key;
      c.keyCCValue = (key - preset->windowLow) * preset->windowScale;
      // The sounding notes follow the window at once, not from their next start.
      for (CCorvelRTVoice* v = FirstVoice(c.voices); v; v = v->Next()) v->keyCCWindow = c.keyCCValue;
      return false;
    }
    c.noteBlock[key] = 0;
    noteVoices_ = 0;
    if (c.latch[key]) {
      CCorvelRTVoice* found = nullptr;
      for (CCorvelRTVoice* v = FirstVoice(c.voices); v && !found; v = v->Next())
        if (v->key == key && v->latch) found = v;
      c.latch[key] = false;
      if (found) {
        x_.NoteOff(channel, key, velocity, overloaded);
        unlatched = true;
      }
    }
  } else if (topLevel) {
    // A release pass is a note of its own for the per-note limit.
    noteVoices_ = 0;
  }
  // Transposition.
  const int t = x_.masterTranspose_.load(std::memory_order_relaxed) + preset->transpose + keyOffset;
  const int kPrime = key + t;
  // The first pass of a note: the preset's volume, channel-start modulators, fresh randoms.
  const float incomingGain = gain;
  if (topLevel) {
    gain = preset->volume;
    if (c.heldKeys == 0) {
      c.firstKeyBlock = x_.blockCounter;
      if (c.player) c.player->TriggerModulators();
    }
    noise_[0].Advance();
    noise_[1].Advance();
    noteRandom_ = AbsNoise(noise_[1].seed);
    random = AbsNoise(noise_[0].seed);
  }
  // A start offset outside the block starts at its beginning.
  if (frameOffset < 0 || frameOffset >= x_.blockSize_) frameOffset = 0;
  // Voices whose windows pass the note, within the per-note limit.
  bool solo = false;
  bool full = false;
  const CCorvelVoiceList* voices = preset->GetVoices();
  for (int i = 0; voices && i < voices->GetCount() && !full; ++i) {
    const CCorvelVoice* V = voices->GetVoice(i);
    if (!V) continue;
    const int mode = ModeOf(V);
    const int windowVelocity = releasePass && mode == 10 ? c.noteVelocity[key] : velocity;
    const CorvelWindowGate g = Gate(preset, V, channel, kPrime, windowVelocity);
    if (!g.Open()) continue;
    const float keyGain = g.key, velocityGain = g.velocity, controllerGain = g.controller;
    if (noteVoices_++ >= kMaxNoteVoices) {
      full = true;
      break;
    }
    // Release-trigger voices of linked presets wait for the release pass like
    // those of the played preset, so this applies to every note-on pass.
    if (!releasePass) {
      if (ReleaseTriggerOf(V)) {
        c.releaseTrigger = true;
        continue;
      }
      if (LatchOf(V)) {
        if (unlatched) continue;
        c.latch[key] = true;
      }
    } else if (!ReleaseTriggerOf(V)) {
      continue;
    }
    const float amplitude = controllerGain * velocityGain * keyGain;
    switch (mode) {
      case 0:
        AllocateVoice(V, channel, key, frameOffset, t, velocity / 127.0f, amplitude, gain, pan, tune, random,
                      preset, nullptr);
        break;
      case 9:
        AllocateVoice(V, channel, key, 0, t, velocity / 127.0f, amplitude, gain, pan, tune, random, preset,
                      nullptr);
        break;
      case 10:
        AllocateVoice(V, channel, key, 0, t, c.noteVelocity[key] / 127.0f, amplitude, gain, pan, tune, random,
                      preset, nullptr);
        break;
      default:
        SoloNoteOn(V, preset, channel, key, kPrime, frameOffset, t, static_cast<float>(velocity), amplitude, gain,
                   pan, tune, random);
        solo = true;
        break;
    }
  }
  if (solo)
    for (CCorvelRTVoice* v = FirstVoice(c.voices); v; v = v->Next())
      if (v->fadeMark && !v->fading) FadeVoice(v);
  // Links, each preset once on the walk and no deeper than the link depth.
  if (!full && depth < kMaxLinkDepth && (topLevel || (index != lastLinkedPreset_ && !OnLinkPath(index, depth)))) {
    lastLinkedPreset_ = index;
    linkPath_[depth] = index;
    const CCorvelVoiceList* links = preset->GetLinks();
    for (int i = 0; links && i < links->GetCount() && linkPasses_ < kMaxLinkPasses; ++i) {
      const CCorvelVoice* L = links->GetVoice(i);
      const CCorvelOscillator* lo = L ? L->GetOscillator() : nullptr;
      if (!lo) break;
      const CorvelWindowGate g = Gate(preset, L, channel, kPrime, velocity);
      if (!g.Open()) continue;
      const CCorvelAmp* amp = L->GetAmp();
      const float volume = amp ? amp->gain : 1.0f;
      const float linkPan = amp ? amp->pan : 0.5f;
      ++linkPasses_;
      NoteOnPass(channel, key, velocity, overloaded, frameOffset, releasePass, true, unlatched, lo->linkTarget,
                 keyOffset + lo->transpose, g.Product() * volume * incomingGain, pan + linkPan - 0.5f,
                 tune + lo->fineTune, random, depth + 1);
      if (noteVoices_ > kMaxNoteVoices) break;
    }
  }
  // Held key: it counts as held even when the per-note limit cut the voices short.
  if (normal && !unlatched) {
    uint64_t now = x_.midi_ ? x_.midi_->Now() : 1;
    if (now == 0) now = 1;
    c.noteOnTime[key] = now;
    c.noteBlock[key] = x_.blockCounter;
    ++c.heldKeys;
    c.lastKey = key;
    c.noteVelocity[key] = static_cast<uint8_t>(velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity));
    for (int i = 0; i < 3; ++i) {
      c.cycle[i] = (c.cycle[i] + 1) % (i + 2);
      // Keys transposed out of 0..127 have no counters.
      if (kPrime >= 0 && kPrime < 128) c.keyCycle[kPrime][i] = (c.keyCycle[kPrime][i] + 1) % (i + 2);
    }
  }
  return true;
}

bool CCorvelVoiceAllocator::SoloNoteOn(const CCorvelVoice* V, const CCorvelPreset* preset, int channel, int key,
                                  int kPrime, int frameOffset, int t, float velocity, float amplitude, float gain,
                                  float pan, float tune, float random) {
  CorvelChannel& c = x_.channels_[channel];
  const int mode = ModeOf(V);
  const int iv = static_cast<int>(velocity);
  bool allowed = true;
  CCorvelRTVoice* predecessor = nullptr;
  for (CCorvelRTVoice* q = FirstVoice(c.voices); q; q = q->Next()) {
    if (ModeOf(q->bankVoice) != mode) continue;
    if ((mode == 3 || mode == 6) && q->gate && q->key > 0 && q->key < key) {
      allowed = false;
      break;
    }
    if ((mode == 4 || mode == 7) && q->gate && q->key > 0 && q->key > key) {
      allowed = false;
      break;
    }
    if ((mode == 11 || mode == 12) && c.heldKeys > 0) break;
    if (q->bankVoice == V && !q->fading) {
      if (mode == 1) {
        q->fadeMark = false;
        q->EndZones();  // faded out, not cut: the old note ends without a click
        predecessor = q;
      } else {
        q->Retrigger(key, t, velocity / 127.0f, LastHeldKey(channel, true));
        allowed = false;
      }
    } else if (!WindowsAdmit(preset, q->bankVoice, channel, kPrime, iv)) {
      if (!q->fading) {
        q->fadeMark = true;
        predecessor = q;
      }
    }
  }
  if (!allowed) return false;
  CancelPendingSolo(V, kPrime, iv, channel);
  if ((mode == 11 || mode == 12) && c.heldKeys > 0) return false;
  if (mode == 11)
    AllocateVoice(V, channel, key, 0, t, velocity / 127.0f, amplitude, gain, pan, tune, random, preset, nullptr);
  else if (mode == 12)
    AllocateVoice(V, channel, key, 0, t, c.noteVelocity[key] / 127.0f, amplitude, gain, pan, tune, random, preset,
                  nullptr);
  else
    AllocateVoice(V, channel, key, frameOffset, t, velocity / 127.0f, amplitude, gain, pan, tune, random, preset,
                  predecessor);
  return true;
}

// --- note-off --------------------------------------------------------------------

void CCorvelVoiceAllocator::NoteOff(int channel, int key, int releaseVelocity, bool overloaded) {
  CorvelChannel& c = x_.channels_[channel];
  // Held key: a steal or a shed clears the key's note-on time while the key
  // is still down, so every note-off counts, whatever that time says; the
  // floor at 0 takes up note-offs of keys that were never counted.
  if (!c.latch[key]) {
    c.noteOnTime[key] = 0;
    c.noteBlock[key] = x_.blockCounter - c.noteBlock[key];
    if (--c.heldKeys < 0) {
      c.heldKeys = 0;
      c.firstKeyBlock = 0;
    }
  }
  // Voices of the key: solo voices are marked to fade, the others released.
  const float r = releaseVelocity / 127.0f;
  bool soloFound = false;
  for (CCorvelRTVoice* p = FirstVoice(c.voices); p; p = p->Next()) {
    if (p->key != key || !p->gate || p->releaseTriggerVoice || (p->latch && c.latch[key])) continue;
    const int mode = p->mode;
    if (mode >= 5 && mode <= 8) {
      if (!p->fading) p->fadeMark = true;
      soloFound = true;
    } else if (mode <= 4) {
      p->Release(r);
    }
  }
  // Solo return: a held key takes over, or the marked voices release.
  if (soloFound) {
    const bool returned =
        SoloReturn(channel, key, releaseVelocity, overloaded, false, -1, 0, 1.0f, 0.5f, 0.0f, 0.0f, 0);
    for (CCorvelRTVoice* p = FirstVoice(c.voices); p; p = p->Next()) {
      if (!p->fadeMark) continue;
      if (!returned)
        p->Release(r);
      else if (!p->fading)
        FadeVoice(p);
    }
  }
  // Voices of the key still waiting for admission go back.
  for (CCorvelRTVoice* v = FirstVoice(pending_); v;) {
    CCorvelRTVoice* next = v->Next();
    if (v->channel == channel && v->key == key) ReturnPending(v);
    v = next;
  }
  // Release-trigger voices start on the key's release.
  if (c.releaseTrigger)
    NoteOnPass(channel, key, releaseVelocity, overloaded, 0, true, false, false, -1, 0, 1.0f, 0.5f, 0.0f, 0.0f, 0);
}

bool CCorvelVoiceAllocator::SoloReturn(int channel, int releasedKey, int velocity, bool overloaded, bool linkPass,
                                  int presetIndex, int keyOffset, float gain, float pan, float tune, float random,
                                  int depth) {
  CorvelChannel& c = x_.channels_[channel];
  if (depth == 0) linkPasses_ = 0;
  const CCorvelPreset* preset = x_.PresetAt(linkPass ? presetIndex : c.program);
  if (!preset || !x_.bank_) return false;
  const int t = x_.masterTranspose_.load(std::memory_order_relaxed) + preset->transpose + keyOffset;
  if (!linkPass) {
    gain = preset->volume;
    noise_[0].Advance();
    random = AbsNoise(noise_[0].seed);
  }
  bool result = false;
  int w = -1;
  const CCorvelVoiceList* voices = preset->GetVoices();
  for (int i = 0; voices && i < voices->GetCount(); ++i) {
    const CCorvelVoice* B = voices->GetVoice(i);
    if (!B) continue;
    const int mode = ModeOf(B);
    if (mode == 5 || mode == 8)
      w = LastHeldKey(channel, false);
    else if (mode == 6)
      w = LowestHeldKey(channel);
    else if (mode == 7)
      w = HighestHeldKey(channel);
    else
      continue;
    if (w < 1) continue;
    const CorvelWindowGate g = Gate(preset, B, channel, w + t, c.noteVelocity[releasedKey]);
    if (!g.Open()) continue;
    CCorvelRTVoice* taker = nullptr;
    CCorvelRTVoice* lastMarked = nullptr;
    for (CCorvelRTVoice* q = FirstVoice(c.voices); q; q = q->Next()) {
      if (!q->fadeMark) continue;
      lastMarked = q;
      if (!taker && q->key == releasedKey && q->bankVoice == B && q->gate) taker = q;
    }
    if (taker) {
      taker->Retrigger(w, taker->transpose, taker->velocity, releasedKey);
      // It carries on the note, so the marked voices' fade passes it by.
      taker->fadeMark = false;
    } else {
      CancelPendingBankVoice(B, channel);
      AllocateVoice(B, channel, w, 0, t, c.noteVelocity[w] / 127.0f, g.Product(), gain, pan, tune, random, preset,
                    lastMarked);
    }
    result = true;
  }
  if (!linkPass) {
    if (w > 0) c.lastKey = w;
  }
  // Only the played preset's links return to held keys; a linked preset's
  // links are not followed.
  if (!linkPass && depth < kMaxLinkDepth) {
    const CCorvelVoiceList* links = preset->GetLinks();
    for (int i = 0; links && i < links->GetCount() && linkPasses_ < kMaxLinkPasses; ++i) {
      const CCorvelVoice* L = links->GetVoice(i);
      const CCorvelOscillator* lo = L ? L->GetOscillator() : nullptr;
      if (!lo) break;
      const CorvelWindowGate g = Gate(preset, L, channel, releasedKey + t, velocity);
      if (!g.Open()) continue;
      const CCorvelAmp* amp = L->GetAmp();
      ++linkPasses_;
      result = SoloReturn(channel, releasedKey, velocity, overloaded, true, lo->linkTarget,
                          keyOffset + lo->transpose, g.Product() * (amp ? amp->gain : 1.0f) * gain,
                          pan + (amp ? amp->pan : 0.5f) - 0.5f, tune + lo->fineTune, random, depth + 1) ||
               result;
    }
  }
  return result;
}

// --- allocation ------------------------------------------------------------------

CCorvelRTVoice* CCorvelVoiceAllocator::AllocateVoice(const CCorvelVoice* voice, int channel, int key, int frameOffset,
                                                int transpose, float velocity, float amplitude, float gain,
                                                float pan, float tune, float random, const CCorvelPreset* preset,
                                                CCorvelRTVoice* predecessor) {
  if (!x_.ValidChannel(channel)) return nullptr;
  // A voice without zone players would start silent: an empty zone pool steals too.
  if (!FirstVoice(free_) || !zonePool_.First()) StealVoice();
  CCorvelRTVoice* v = static_cast<CCorvelRTVoice*>(free_.RemoveFirst());
  if (!v) return nullptr;
  if (v == predecessor) predecessor = nullptr;  // stolen just now
  if (v->bus.buffer) v->bus.buffer->Clear();
  v->bus.finished = false;
  v->bus.startOffset = frameOffset;
  v->Start(voice, preset, channel, key, transpose, velocity, x_.channels_[channel].lastKey, amplitude, gain, pan, tune,
           random, predecessor);
  v->pending = true;
  v->counted = false;
  pending_.Append(v);
  return v;
}

void CCorvelVoiceAllocator::CountGroup(CCorvelRTVoice* v, int delta) {
  const int g = v->group;
  if (g < 1 || g > 51 || !x_.ValidChannel(v->channel)) return;
  CorvelChannel& c = x_.channels_[v->channel];
  int* counter = nullptr;
  if (GroupPerKey(g)) {
    if (v->key < 0 || v->key > 127) return;
    counter = &c.keyGroupCount[v->key][g];
  } else {
    counter = &c.groupCount[g];
  }
  *counter += delta;
  if (*counter < 0) *counter = 0;
}

void CCorvelVoiceAllocator::AdmitPendingVoices(double rate, double measured, double budget, double soft, bool realTime) {
  double estimate = measured;
  double excess = 0;
  for (CCorvelRTVoice* v = FirstVoice(pending_); v;) {
    CCorvelRTVoice* next = v->Next();
    bool admit = true;
    if (realTime) {
      estimate += v->cost * rate;
      admit = estimate < budget;
      if (admit) {
        const int g = v->group;
        if (g >= 1 && g <= 51 && x_.ValidChannel(v->channel)) {
          CorvelChannel& c = x_.channels_[v->channel];
          const bool perKey = GroupPerKey(g) && v->key >= 0 && v->key < 128;
          const int count = perKey ? c.keyGroupCount[v->key][g] : c.groupCount[g];
          if (count >= GroupLimit(g)) {
            if (GroupPerKey(g))
              LimitKeyGroup(v->channel, v->key, g);
            else
              LimitChannelGroup(v->channel, g);
          }
          CountGroup(v, 1);
          v->counted = true;
        }
      }
      if (estimate >= soft) excess += v->cost;
    }
    if (admit) {
      pending_.Remove(v);
      v->pending = false;
      x_.channels_[v->channel].voices.Append(v);
      admitted_.fetch_add(1, std::memory_order_relaxed);
      x_.WakeChannel(v->channel);
    }
    v = next;
  }
  heavyLoad_ = estimate >= 0.2 * budget;
  if (excess > 0) ShedLoad(static_cast<float>(excess));
}

void CCorvelVoiceAllocator::ShedLoad(float excess) {
  for (int pass = 0; pass < 2; ++pass) {
    const bool gated = pass == 1;
    for (int ch = kChannels - 1; ch >= 0; --ch) {
      CorvelChannel& c = x_.channels_[ch];
      for (CCorvelRTVoice* v = FirstVoice(c.voices); v; v = v->Next()) {
        if (v->gate != gated) continue;
        if (!v->fading) {
          c.noteOnTime[v->key] = 0;
          c.noteBlock[v->key] = 0;
          FadeVoice(v);
        }
        excess -= v->cost;
        if (excess <= 0) return;
      }
    }
  }
}

bool CCorvelVoiceAllocator::StealVoice() {
  for (int ch = kChannels - 1; ch >= 0; --ch)
    for (CCorvelRTVoice* v = FirstVoice(x_.channels_[ch].voices); v; v = v->Next())
      if (!v->gate && !v->fading) {
        FreeVoice(v);
        return true;
      }
  for (int ch = kChannels - 1; ch >= 0; --ch)
    for (CCorvelRTVoice* v = FirstVoice(x_.channels_[ch].voices); v; v = v->Next())
      if (v->gate) {
        FreeVoice(v);
        return true;
      }
  return false;
}

// Fades one voice of group g (of one key, or of any key with key -1): the
// oldest released one first, else the oldest held or release-trigger one.
bool CCorvelVoiceAllocator::LimitGroup(int channel, int key, int g) {
  if (!x_.ValidChannel(channel) || g < 1 || g > 51) return false;
  CorvelChannel& c = x_.channels_[channel];
  for (int pass = 0; pass < 2; ++pass)
    for (CCorvelRTVoice* v = FirstVoice(c.voices); v; v = v->Next()) {
      if (v->group != g || v->fading || (key >= 0 && v->key != key)) continue;
      const bool held = v->gate || v->releaseTriggerVoice;
      if (held == (pass == 1)) {
        FadeVoice(v);
        return true;
      }
    }
  return false;
}

bool CCorvelVoiceAllocator::LimitChannelGroup(int channel, int g) { return LimitGroup(channel, -1, g); }

bool CCorvelVoiceAllocator::LimitKeyGroup(int channel, int key, int g) {
  return key >= 0 && LimitGroup(channel, key, g);
}

void CCorvelVoiceAllocator::FadeVoice(CCorvelRTVoice* v) { v->Fade(); }

void CCorvelVoiceAllocator::FreeVoice(CCorvelRTVoice* v) {
  if (!v) return;
  if (x_.ValidChannel(v->channel) && v->key >= 0 && v->key < 128) {
    x_.channels_[v->channel].noteOnTime[v->key] = 0;
    x_.channels_[v->channel].noteBlock[v->key] = 0;
  }
  RetireVoice(v, v->channel);
}

CCorvelRTVoice* CCorvelVoiceAllocator::RetireVoice(CCorvelRTVoice* v, int channel) {
  if (!v) return nullptr;
  CCorvelRTVoice* next = v->Next();
  if (v->pending) {
    pending_.Remove(v);
    v->pending = false;
  } else if (x_.ValidChannel(channel)) {
    if (v->counted) CountGroup(v, -1);
    if (x_.channels_[channel].voices.Remove(v)) admitted_.fetch_sub(1, std::memory_order_relaxed);
  }
  v->counted = false;
  v->ClearZones();
  free_.Append(v);
  return next;
}

void CCorvelVoiceAllocator::ReturnPending(CCorvelRTVoice* v) {
  pending_.Remove(v);
  v->pending = false;
  v->ClearZones();
  free_.Append(v);
}

void CCorvelVoiceAllocator::CancelPendingVoices(int channel) {
  for (CCorvelRTVoice* v = FirstVoice(pending_); v;) {
    CCorvelRTVoice* next = v->Next();
    if (v->channel == channel) ReturnPending(v);
    v = next;
  }
}

void CCorvelVoiceAllocator::CancelPendingBankVoice(const CCorvelVoice* voice, int channel) {
  for (CCorvelRTVoice* v = FirstVoice(pending_); v;) {
    CCorvelRTVoice* next = v->Next();
    if (v->channel == channel && v->bankVoice == voice) ReturnPending(v);
    v = next;
  }
}

void CCorvelVoiceAllocator::CancelPendingSolo(const CCorvelVoice* voice, int key, int velocity, int channel) {
  const int mode = ModeOf(voice);
  for (CCorvelRTVoice* v = FirstVoice(pending_); v;) {
    CCorvelRTVoice* next = v->Next();
    if (v->channel == channel && ModeOf(v->bankVoice) == mode &&
        !(v->bankVoice != voice && WindowsAdmit(v->preset, v->bankVoice, channel, key, velocity)))
      ReturnPending(v);
    v = next;
  }
}
