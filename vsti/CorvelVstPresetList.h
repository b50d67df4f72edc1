#pragma once
// The presets of the sampler's memory in the order the memory's preset folder
// shows them, as the host's MIDI program names need them.
#include <cstdint>
#include <string>

class CorvelNexus;

class VCorvelVstPresetList {
 public:
  virtual ~VCorvelVstPresetList() = default;
  // False when the memory has no preset folder.
  virtual bool Exists() const = 0;
  virtual int Count() const = 0;
  // The preset at position pos: its name and object number.
  virtual bool At(int pos, std::u16string* name, int* number) const = 0;
};

// The presets of the hub's bank in object-number order.
class CorvelBankPresetList : public VCorvelVstPresetList {
 public:
  explicit CorvelBankPresetList(const CorvelNexus* hub) : hub_(hub) {}
  bool Exists() const override;
  int Count() const override;
  bool At(int pos, std::u16string* name, int* number) const override;

 private:
  const CorvelNexus* hub_;
};
