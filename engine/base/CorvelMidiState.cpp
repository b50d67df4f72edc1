#include "engine/base/CorvelMidiState.h"

#include <cmath>

CCorvelMidiState::CCorvelMidiState() {
  for (uint8_t& o : filterTypeOverrides) o = 255;
}

void CCorvelMidiState::StoreTempo(float bpm) {
  if (!(bpm == bpm)) bpm = 20;
  if (bpm < 20) bpm = 20;
  if (bpm > 240) bpm = 240;
  tempo_.store(bpm, std::memory_order_relaxed);
}

void CCorvelMidiState::ResetPrograms() {
  for (CorvelMidiChannel& c : channels) {
    c.bank = 0;
    c.program = 0;
    c.noProgram = false;
    c.tempoFollow = -1;
  }
}

void CCorvelMidiState::ResetControllers() {
  for (int ch = 0; ch < kCorvelChannels; ++ch) ResetChannelControllers(ch);
}

void CCorvelMidiState::ResetChannelControllers(int channel) {
  if (channel < 0 || channel >= kCorvelChannels) return;
  CorvelMidiChannel& c = channels[channel];
  for (float& p : c.polyPressure) p = 0;
  c.volume = 1.0f;
  c.expression = 1.0f;
  c.pan = 0.5f;
  filterTypeOverrides[channel] = 255;
  for (float& v : c.controllers) v = 0;
  c.pressure = c.pitchWheel = c.modWheel = c.pedal = 0;
  for (int i = 0; i < 3; ++i) c.footswitches[i] = c.flipFlops[i] = 0;
}

float CCorvelMidiState::PanFromByte(int p) { return p < 0 ? p / 64.0f * 0.5f + 0.5f : p / 63.0f * 0.5f + 0.5f; }

int8_t CCorvelMidiState::PanToByte(float pan) {
  const double d = static_cast<double>(pan) - 0.5;
  const double v = d >= 0 ? std::trunc(d * 126 + 0.5) : std::trunc(d * 128 - 0.5);
  return static_cast<int8_t>(v < -64 ? -64 : (v > 63 ? 63 : v));
}

void CCorvelMidiState::ApplyMultisetup(const CorvelMultisetupState* m) {
  if (!m) return;
  for (int ch = 0; ch < kCorvelChannels; ++ch) {
    const CorvelMultisetupPart& part = m->parts[ch];
    CorvelMidiChannel& c = channels[ch];
    if (part.program == -1) {
      c.noProgram = true;
    } else {
      c.bank = static_cast<uint16_t>((part.program >> 7) & 0x3FFF);
      c.program = static_cast<uint8_t>(part.program & 0x7F);
    }
    c.volume = part.volume * (1.0f / 127);
    c.pan = PanFromByte(part.pan);
    for (int k = 0; k < 16; ++k) c.controllers[k] = part.controllers[k] * (1.0f / 127);
    filterTypeOverrides[ch] = part.filterType;
    c.tempoFollow = m->tempoFollow[ch];
  }
  StoreTempo(m->tempo);
}

void CCorvelMidiState::CaptureMultisetup(CorvelMultisetupState* m) const {
  if (!m) return;
  for (int ch = 0; ch < kCorvelChannels; ++ch) {
    CorvelMultisetupPart& part = m->parts[ch];
    const CorvelMidiChannel& c = channels[ch];
    part.program = c.noProgram ? int16_t{-1} : static_cast<int16_t>(c.bank * 128 + c.program);
    part.volume = static_cast<int8_t>(std::lround(c.volume * 127));
    part.pan = PanToByte(c.pan);
    for (int k = 0; k < 16; ++k) part.controllers[k] = static_cast<int8_t>(std::lround(c.controllers[k] * 127));
    part.filterType = filterTypeOverrides[ch];
    m->tempoFollow[ch] = static_cast<int16_t>(c.tempoFollow < -1 ? -1 : (c.tempoFollow > 1 ? 1 : c.tempoFollow));
  }
  m->tempo = Tempo();
}
