#pragma once
// The live mix and the stored multisetups: reading and writing the engine's
// mix values, loading a stored multisetup into the engine, and storing the
// live mix into the bank's list. The live mix is always taken as the audio
// thread hands it over at the end of a block.
#include <cstdint>
#include <memory>
#include <string>

#include "commands/K7Command.h"

class CCorvelMultiSetup;

inline constexpr uint32_t kLabelEditMultisetup = 16402;
inline constexpr uint32_t kLabelLoadMultisetup = 16403;
inline constexpr uint32_t kLabelStoreMultisetup = 16404;

// Part numbers: 0 the multisetup as a whole, 1..64 the parts (for the aux
// outputs 1..3 the aux buses); the engine and the model take number - 1.
class K7GetMultisetupParametersCommand : public K7ObjCommand {
 public:
  K7GetMultisetupParametersCommand(CorvelNexus* hub, int16_t part, uint16_t count, ParamRecord* records);
  // Fills every record; true only when each received a value.
  bool Do() override;

 private:
  int16_t part_;
  uint16_t count_;
  ParamRecord* records_;
};

class K7SetMultisetupParametersCommand : public K7ObjCommand {
 public:
  // The old values are the live ones of the moment the command is built.
  K7SetMultisetupParametersCommand(CorvelNexus* hub, uint16_t part, uint16_t count, const ParamRecord* newValues);
  bool Do() override { return Apply(newValues_); }
  bool Undo() override { return Apply(oldValues_); }

 private:
  bool Apply(const ParamRecords& values);
  uint16_t part_;
  ParamRecords oldValues_, newValues_;
};

class K7LoadMultisetupCommand : public K7ObjCommand {
 public:
  K7LoadMultisetupCommand(CorvelNexus* hub, uint16_t index);
  ~K7LoadMultisetupCommand() override;
  bool Do() override;
  // Back to the live mix saved by the last Do, which the command keeps.
  bool Undo() override;

 private:
  uint16_t index_;
  std::unique_ptr<CCorvelMultiSetup> saved_;
};

class K7WriteMultisetupCommand : public K7ObjCommand {
 public:
  K7WriteMultisetupCommand(CorvelNexus* hub, uint16_t index, std::u16string name);
  ~K7WriteMultisetupCommand() override;
  bool Do() override;
  bool Undo() override;

 private:
  void Record(ChangeRecord* record, int32_t kind) const;
  uint16_t index_;
  std::u16string name_;
  std::unique_ptr<CCorvelMultiSetup> replaced_;
  bool hadReplaced_ = false;
};
