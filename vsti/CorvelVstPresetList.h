#pragma once
// The presets of the sampler's memory in the order the memory's preset folder
// shows them, as the host's MIDI program names need them.
#include <string>

class VCorvelVstPresetList {
 public:
  virtual ~VCorvelVstPresetList() = default;
  // False when the memory has no preset folder.
  virtual bool Exists() const = 0;
  virtual int Count() const = 0;
  // The preset at position pos: its name and object number.
  virtual bool At(int pos, std::u16string* name, int* number) const = 0;
};
