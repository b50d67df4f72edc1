#pragma once
// One MIDI bucket: the raw bytes the host sent for one engine block of a host
// block, as the engine's MIDI input ring takes them (a note-on behind its
// frame-offset marker 0xF4 and a little-endian 32-bit offset).
#include <cstdint>

class CCorvelVSTMidiBuffer {
 public:
  static constexpr int32_t kCapacity = 1536;

  CCorvelVSTMidiBuffer();
  virtual ~CCorvelVSTMidiBuffer();
  CCorvelVSTMidiBuffer(const CCorvelVSTMidiBuffer&) = delete;
  CCorvelVSTMidiBuffer& operator=(const CCorvelVSTMidiBuffer&) = delete;

  // Appends the bytes when they leave room, as the instrument tests it
  // (length + n below the capacity); false, changing nothing, otherwise.
  bool Append(const uint8_t* bytes, int32_t n);

  uint8_t* buffer = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
};
