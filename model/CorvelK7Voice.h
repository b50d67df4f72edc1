#pragma once
// Readers of the older bank format's fixed-layout records. Each class only
// adds a constructor that reads its record into the own model, so that a
// bank read from an older file is written like any other.
#include <cstdint>

#include "model/CorvelAmp.h"
#include "model/CorvelFilter.h"
#include "model/CorvelModulator.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelRouting.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelTrapWin.h"
#include "model/CorvelVoice.h"

class CCorvelStream;

class CCorvelK7TrapWin : public CCorvelTrapWin {
 public:
  explicit CCorvelK7TrapWin(CCorvelStream* stream);
};

class CCorvelK7SampleZone : public CCorvelSampleZone {
 public:
  static constexpr int32_t kRecordBytes = 22;
  explicit CCorvelK7SampleZone(CCorvelStream* stream);
};

class CCorvelK7Oscillator : public CCorvelOscillator {
 public:
  explicit CCorvelK7Oscillator(CCorvelStream* stream);
};

class CCorvelK7Amp : public CCorvelAmp {
 public:
  explicit CCorvelK7Amp(CCorvelStream* stream);
};

class CCorvelK7Filter : public CCorvelFilter {
 public:
  explicit CCorvelK7Filter(CCorvelStream* stream);
};

class CCorvelK7Envelope : public CCorvelEnvelope {
 public:
  CCorvelK7Envelope(CCorvelStream* stream, uint32_t modulatorNumber);
};

class CCorvelK7LFO : public CCorvelLFO {
 public:
  CCorvelK7LFO(CCorvelStream* stream, uint32_t modulatorNumber);
};

class CCorvelK7Routing : public CCorvelRouting {
 public:
  explicit CCorvelK7Routing(CCorvelStream* stream);
};

class CCorvelK7Voice : public CCorvelVoice {
 public:
  static constexpr int32_t kFixedBytes = 284;
  // Reads one voice record; its zones are read only as far as `end` has room
  // for them (-1: no limit).
  explicit CCorvelK7Voice(CCorvelStream* stream, int64_t end = -1);
};
