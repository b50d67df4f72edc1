/*
 * Turns each basic sample edit into a command object that is built with its source and settings
 * and later fills a destination sample in Process. Cut, paste and truncate also override
 * WorkFrames, because their result can differ in length; commands without an override of their own
 * use the inherited length. Delete and normalize only feed fixed arguments to the cut and gain
 * commands. Copy works the other way round: its work is in Do, while its Process and Undo change
 * nothing. The paste settings live outside the commands, so they outlast any single paste.
 */
#pragma once
// The sample editor's everyday edits as processing commands.
#include <cstdint>
#include <memory>

#include "dsp/CorvelDspCommand.h"

class CorvelDspCutCommand : public CorvelDspCommand {
 public:
  CorvelDspCutCommand(CorvelNexus* hub, CCorvelEditSample& source, bool copyToClipboard = true,
                      uint32_t labelId = 16513);
  // WorkFrames sizes the destination that Process then fills, so a change to how many frames one
  // of them keeps must be made in the other too.
  int32_t WorkFrames() override;
  bool Process(CCorvelEditSample& destination) override;

 private:
  bool copyToClipboard_;
};

// Shares WorkFrames and Process with the cut; only the clipboard flag, which is off here, and the
// label differ.
class CorvelDspDeleteCommand : public CorvelDspCutCommand {
 public:
  CorvelDspDeleteCommand(CorvelNexus* hub, CCorvelEditSample& source)
      : CorvelDspCutCommand(hub, source, false, 16516) {}
};

class CorvelDspCopyCommand : public CorvelDspCommand {
 public:
  CorvelDspCopyCommand(CorvelNexus* hub, CCorvelEditSample& source);
  bool Do() override;
  // Touches neither the sample nor the clipboard, so what was copied stays available after an
  // undo.
  bool Undo() override { return true; }
  // Succeeds without writing to the destination, since a copy has no processed result.
  bool Process(CCorvelEditSample&) override { return true; }
};

// The paste dialog's settings, kept for the process.
struct CorvelDspPasteSettings {
  int32_t mode = 0;  // 0 insert, 1 linear mix, 2 equal power mix
  int32_t mixAmount = 50;
  int32_t crossfadeType = 0;  // 0 linear, 1 equal power
};
// Hands out a reference, so callers read and change the settings in place.
CorvelDspPasteSettings& DspPasteSettings();

class CorvelDspPasteCommand : public CorvelDspCommand {
 public:
  CorvelDspPasteCommand(CorvelNexus* hub, CCorvelEditSample& source, int32_t crossfadeLength);
  ~CorvelDspPasteCommand() override;
  int32_t WorkFrames() override;
  bool Process(CCorvelEditSample& destination) override;
  int32_t CrossfadeLength() const { return crossfade_; }
  // Gives 0 until a paste has set the length, because the field starts at zero.
  int32_t PastedLength() const { return pasted_; }

 private:
  bool Insert(CCorvelEditSample& destination, CCorvelEditSample& paste);
  bool Mix(CCorvelEditSample& destination, CCorvelEditSample& paste);

  int32_t mode_;
  int32_t mix_;
  int32_t crossfade_;
  int32_t crossfadeType_;
  double ratio_ = 1.0;
  int32_t pasted_ = 0;
  // Owned by the command and freed with it.
  std::unique_ptr<CDiskEditSample> cached_;
};

class CorvelDspSwapChannelsCommand : public CorvelDspCommand {
 public:
  CorvelDspSwapChannelsCommand(CorvelNexus* hub, CCorvelEditSample& source)
      : CorvelDspCommand(hub, 16505, source, kDspBoth, true) {}
  bool Process(CCorvelEditSample& destination) override;
};

class CorvelDspAdjustGainCommand : public CorvelDspCommand {
 public:
  // The label is a parameter so that a derived command can reuse this processing under its own
  // name.
  CorvelDspAdjustGainCommand(CorvelNexus* hub, uint32_t labelId, CCorvelEditSample& source, float gainDb,
                             bool normalize, bool separately)
      : CorvelDspCommand(hub, labelId, source, kDspBoth, true),
        gainDb_(gainDb),
        normalize_(normalize),
        separately_(separately) {}
  bool Process(CCorvelEditSample& destination) override;

 private:
  float gainDb_;
  bool normalize_;
  bool separately_;
};

// A gain change of 0 dB with normalize on and separately off; a change to the base's Process
// therefore affects this command as well.
class CorvelDspNormalizeCommand : public CorvelDspAdjustGainCommand {
 public:
  CorvelDspNormalizeCommand(CorvelNexus* hub, CCorvelEditSample& source)
      : CorvelDspAdjustGainCommand(hub, 16501, source, 0.0f, true, false) {}
};

class CorvelDspReverseCommand : public CorvelDspCommand {
 public:
  CorvelDspReverseCommand(CorvelNexus* hub, CCorvelEditSample& source)
      : CorvelDspCommand(hub, 16500, source, kDspBoth, true) {}
  bool Process(CCorvelEditSample& destination) override;
};

class CorvelDspDcFilterCommand : public CorvelDspCommand {
 public:
  CorvelDspDcFilterCommand(CorvelNexus* hub, CCorvelEditSample& source)
      : CorvelDspCommand(hub, 16509, source, kDspBoth, true) {}
  bool Process(CCorvelEditSample& destination) override;
};

class CorvelDspBitReductionCommand : public CorvelDspCommand {
 public:
  // The depth is forced into 1 to 16 here, so Process can rely on that range: 0 becomes 1, 12
  // stays 12 and 24 becomes 16.
  CorvelDspBitReductionCommand(CorvelNexus* hub, CCorvelEditSample& source, int32_t bits)
      : CorvelDspCommand(hub, 16510, source, kDspBoth, true), bits_(bits < 1 ? 1 : (bits > 16 ? 16 : bits)) {}
  bool Process(CCorvelEditSample& destination) override;

 private:
  int32_t bits_;
};

class CorvelDspStereoToMonoCommand : public CorvelDspCommand {
 public:
  CorvelDspStereoToMonoCommand(CorvelNexus* hub, CCorvelEditSample& source, float leftWeight)
      : CorvelDspCommand(hub, 16508, source, kDspBoth, true), x_(leftWeight) {}
  bool Process(CCorvelEditSample& destination) override;

 private:
  float x_;
};

class CorvelDspMonoToStereoCommand : public CorvelDspCommand {
 public:
  CorvelDspMonoToStereoCommand(CorvelNexus* hub, CCorvelEditSample& source)
      : CorvelDspCommand(hub, 16507, source, kDspBoth, true) {}
  bool Process(CCorvelEditSample& destination) override;
};

class CorvelDspFadeCommand : public CorvelDspCommand {
 public:
  // The two levels are whole decibels, start before end; swapping the arguments reverses the
  // direction of the fade.
  CorvelDspFadeCommand(CorvelNexus* hub, CCorvelEditSample& source, int32_t startDb, int32_t endDb, int32_t shape)
      : CorvelDspCommand(hub, 16503, source, kDspBoth, true), startDb_(startDb), endDb_(endDb), shape_(shape) {}
  bool Process(CCorvelEditSample& destination) override;

 private:
  int32_t startDb_, endDb_, shape_;
};

class CorvelDspTruncateCommand : public CorvelDspCommand {
 public:
  CorvelDspTruncateCommand(CorvelNexus* hub, CCorvelEditSample& source)
      : CorvelDspCommand(hub, 16502, source, kDspBoth, true) {}
  int32_t WorkFrames() override;
  bool Process(CCorvelEditSample& destination) override;
};
