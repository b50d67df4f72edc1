#pragma once
// What the engine reads of the bank and writes into a multisetup. The hub
// adapts the data manager's bank and the current multisetup to these records,
// so the engine depends on the fields it uses and not on the bank classes.
#include <cstdint>
#include <memory>
#include <vector>

constexpr int kCorvelChannels = 64;

class CCorvelEffect;
class CCorvelPreset;
class CCorvelSample;

// The settings of a master effect as a multisetup stores them: the effect type
// and the descriptor's saved state.
struct CorvelEffectSettings {
  uint8_t guid[16] = {};
  std::vector<uint8_t> state;
};

struct CorvelMultisetupPart {
  int16_t program = -1;  // bank * 128 + program, -1 none
  int8_t volume = 127;
  int8_t pan = 0;
  int8_t controllers[16] = {};
  int8_t sendMode = 0;
  int8_t outputBus = -1;
  uint8_t filterType = 255;
  bool insertAEnable = true;
  bool insertBEnable = true;
};

struct CorvelMultisetupState {
  CorvelMultisetupPart parts[kCorvelChannels];
  float tempo = 120.0f;
  int8_t auxOutputs[3] = {-1, -1, -1};
  bool masterEnable[3] = {true, true, true};
  std::shared_ptr<const CorvelEffectSettings> masterEffects[3];
  int16_t tempoFollow[kCorvelChannels];
  CorvelMultisetupState() {
    for (int16_t& t : tempoFollow) t = -1;
  }
};

// The attached bank as the engine sees it: presets by program number.
class CCorvelEngineBank {
 public:
  virtual ~CCorvelEngineBank() {}
  virtual bool HasPreset(int program) const = 0;
  // Initial controller value k (0..15), -1 for none.
  virtual int PresetController(int program, int k) const = 0;
  virtual float PresetTempo(int program) const = 0;  // 0 none
  // The key-controller window's low key when the window is on, else -1.
  virtual int PresetKeyControlKey(int program) const = 0;
  // The bank objects the voices play; none by default, so a bank that only
  // answers the questions above plays nothing.
  virtual const CCorvelPreset* GetPreset(int program) const {
    (void)program;
    return nullptr;
  }
  // The preset's insert effect record of slot 0 (A) or 1 (B), none by
  // default. The running effect shares its descriptor, so an edit stored
  // there reaches the effect when the engine passes the parameter on.
  virtual CCorvelEffect* PresetEffect(int program, int slot) const {
    (void)program;
    (void)slot;
    return nullptr;
  }
  virtual CCorvelSample* GetSample(int index) const {
    (void)index;
    return nullptr;
  }
};
