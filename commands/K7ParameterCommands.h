#pragma once
// Reading and writing parameters of the master settings, presets (with their
// two effects and controller labels), voices and sample zones. A Get runs
// outside the history and fills the records in place; a Set keeps the old
// values so that it can be undone.
#include <cstdint>
#include <memory>
#include <string>

#include "commands/K7Command.h"

class CCorvelSampleZone;

inline constexpr uint32_t kLabelEditMaster = 16410;
inline constexpr uint32_t kLabelEditPreset = 16387;
inline constexpr uint32_t kLabelEditVoice = 16386;

// Effect-type changes wait for the effect loader in steps of this many ms.
inline constexpr int32_t kEffectLoadPollMs = 10;
inline constexpr int32_t kEffectLoadPolls = 500;
// Polls until neither insert nor master effects wait for the loader (one
// sleep at least, then as long as the polls last).
void K7WaitForEffectLoader(K7EngineLink* link);

class K7GetSystemParametersCommand : public K7ObjCommand {
 public:
  K7GetSystemParametersCommand(CorvelNexus* hub, int32_t count, ParamRecord* records);
  bool Do() override;

 private:
  int32_t count_;
  ParamRecord* records_;
};

class K7SetSystemParametersCommand : public K7ObjCommand {
 public:
  K7SetSystemParametersCommand(CorvelNexus* hub, int32_t count, const ParamRecord* newValues);
  bool Do() override { return Write(newValues_); }
  bool Undo() override { return Write(oldValues_); }

 private:
  bool Write(const ParamRecords& values);
  ParamRecords oldValues_, newValues_;
};

class K7GetPresetParametersCommand : public K7ObjCommand {
 public:
  K7GetPresetParametersCommand(CorvelNexus* hub, uint16_t preset, int32_t count, ParamRecord* records);
  bool Do() override;

 private:
  uint16_t preset_;
  int32_t count_;
  ParamRecord* records_;
};

class K7SetPresetParametersCommand : public K7ObjCommand {
 public:
  K7SetPresetParametersCommand(CorvelNexus* hub, uint16_t preset, int32_t count, const ParamRecord* newValues);
  bool Do() override { return Write(newValues_); }
  bool Undo() override { return Write(oldValues_); }

 private:
  bool Write(const ParamRecords& values);
  void WaitForEffectLoader();
  uint16_t preset_;
  ParamRecords oldValues_, newValues_;
};

class K7GetPresetControllerLabelCommand : public K7ObjCommand {
 public:
  K7GetPresetControllerLabelCommand(CorvelNexus* hub, uint16_t preset, uint16_t controller);
  bool Do() override;
  std::u16string label;

 private:
  uint16_t preset_, controller_;
};

class K7SetPresetControllerLabelCommand : public K7ObjCommand {
 public:
  K7SetPresetControllerLabelCommand(CorvelNexus* hub, uint16_t preset, uint16_t controller, std::u16string newLabel);
  bool Do() override;
  bool Undo() override;

 private:
  bool Write(const std::u16string& text);
  uint16_t preset_, controller_;
  std::u16string oldLabel_, newLabel_;
};

class K7GetVoiceParametersCommand : public K7ObjCommand {
 public:
  K7GetVoiceParametersCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice, int32_t count,
                              ParamRecord* records);
  bool Do() override;

 protected:
  // The same on an entry of the preset's link list.
  K7GetVoiceParametersCommand(CorvelNexus* hub, CorvelTag tag, bool link, uint16_t preset, uint16_t voice,
                              int32_t count, ParamRecord* records);

 private:
  bool link_;
  uint16_t preset_, voice_;
  int32_t count_;
  ParamRecord* records_;
};

class K7SetVoiceParametersCommand : public K7ObjCommand {
 public:
  // No old values: the voice's current ones are read. The same array for
  // both makes a command that cannot be undone.
  K7SetVoiceParametersCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice, int32_t count,
                              const ParamRecord* oldValues, const ParamRecord* newValues);
  bool Do() override { return Write(newValues_); }
  bool Undo() override { return Write(oldValues_); }

 protected:
  // The same on an entry of the preset's link list.
  K7SetVoiceParametersCommand(CorvelNexus* hub, bool link, uint16_t preset, uint16_t voice, int32_t count,
                              const ParamRecord* oldValues, const ParamRecord* newValues);

 private:
  bool Write(const ParamRecords& values);
  bool link_;
  uint16_t preset_, voice_;
  ParamRecords oldValues_, newValues_;
};

class K7GetSampleZoneParametersCommand : public K7ObjCommand {
 public:
  K7GetSampleZoneParametersCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice, uint16_t zone,
                                   int32_t count, ParamRecord* records);
  bool Do() override;

 private:
  uint16_t preset_, voice_, zone_;
  int32_t count_;
  ParamRecord* records_;
};

class K7SetSampleZoneParametersCommand : public K7ObjCommand {
 public:
  K7SetSampleZoneParametersCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice, uint16_t zone,
                                   int32_t count, const ParamRecord* newValues);
  ~K7SetSampleZoneParametersCommand() override;
  bool Do() override;
  bool Undo() override;

 private:
  // Puts a copy of the snapshot in the zone's place; the caller holds the guard.
  void RestoreSnapshot();
  // Gives the zone, which plays the snapshot's sample as the snapshot does,
  // the snapshot's settings with the render held off between two blocks: the
  // voices that play it play on. False when the render could not be held.
  bool UndoInPlace(CCorvelSampleZone& zone);
  // After a refused pause at record `count`: takes back what the records
  // before it wrote where that needs no pause.
  void RevertWritten(size_t count);
  // Gives the zone back the snapshot's value of the parameter (of a key or
  // velocity window, the whole window, whose fields hold each other in).
  void RestoreValue(CCorvelSampleZone* zone, int32_t param);
  uint16_t preset_, voice_, zone_;
  ParamRecords newValues_;
  std::unique_ptr<CCorvelSampleZone> snapshot_;
};
