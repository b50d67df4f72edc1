#pragma once
// The undoable edit: a command with Do and Undo, the record through which it
// reports what it changed, and the two composites (a batch that is one undo
// step, and a chain of successive edits of one thing). Everything here runs
// on the GUI thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CorvelTypes.h"

// Object kinds named in commands, change records and the clipboard.
inline constexpr CorvelTag kTagPreset = CorvelMakeTag("K7P1");
inline constexpr CorvelTag kTagVoice = CorvelMakeTag("K7V1");
inline constexpr CorvelTag kTagZone = CorvelMakeTag("K7Z1");
inline constexpr CorvelTag kTagLink = CorvelMakeTag("K7L1");
inline constexpr CorvelTag kTagMultisetup = CorvelMakeTag("K7Ma");
inline constexpr CorvelTag kTagSample = CorvelMakeTag("K6S1");
inline constexpr CorvelTag kTagMultisetupParams = CorvelMakeTag("KVS0");
inline constexpr CorvelTag kTagSystem = CorvelMakeTag("SYS ");
inline constexpr CorvelTag kTagNone = CorvelMakeTag("null");

struct ObjectAddress {
  CorvelTag type = static_cast<CorvelTag>(-1);
  int32_t index = -1;
  int32_t subIndex = -1;
  int32_t subSubIndex = -1;
};

enum ChangeKind : int32_t {
  kChangeNone = -1,
  kChangeAdded = 0,
  kChangeDeleted = 1,
  kChangeName = 2,
  kChangeCategory = 3,
  kChangeParameters = 4,
  kChangeSampleData = 5,
  kChangeRenumbered = 6,
  kChangeReloaded = 7,
  kChangeOrder = 8,
  kChangeLoops = 9,
};

struct ChangeRecord {
  bool notify = true;
  int32_t kind = kChangeNone;
  ObjectAddress address;
  const void* data = nullptr;
  int32_t count = 0;
};

class CommandUpdateSubscriber {
 public:
  virtual ~CommandUpdateSubscriber() = default;
  virtual void Notify(const ChangeRecord& record) = 0;
};

class Command {
 public:
  virtual ~Command() = default;
  virtual bool Do() = 0;
  virtual bool Undo() = 0;
  virtual bool IsAlwaysExecuted() const { return false; }
  virtual void SetNotifyFlags(bool on);

  // Hands the do or undo record to the subscriber, when there is one.
  void DeliverDo();
  void DeliverUndo();

  ChangeRecord doChange;
  ChangeRecord undoChange;
  uint32_t label = 0;
  bool done = false;
  bool cancelled = false;
  bool undoable = true;
  CommandUpdateSubscriber* subscriber = nullptr;
  bool modifiesDocument = false;
};

using CommandList = std::vector<std::unique_ptr<Command>>;

// A batch of children that runs, and is undone, as one step.
class NestedCommand : public Command {
 public:
  // Takes the children over; the caller's list is left empty.
  NestedCommand(uint32_t labelId, CommandList& children);
  bool Do() override;
  bool Undo() override;
  void SetNotifyFlags(bool on) override;
  const CommandList& Children() const { return children_; }

 private:
  CommandList children_;
};

// Successive edits of one thing, each already done when it is appended. Undo
// restores the state before the first, Do sets the last again.
class ChainedCommand : public Command {
 public:
  ChainedCommand() = default;
  // Runs the command; keeps it when it succeeded, deletes it otherwise.
  bool Append(Command* command);
  bool Do() override;
  bool Undo() override;
  void SetNotifyFlags(bool on) override;
  size_t Size() const { return chain_.size(); }

 private:
  CommandList chain_;
};

// Message boxes a composite shows: 109 an undo failed, 110 a batch partly
// failed (yes keeps the partial results), 111 a batch failed whole. The
// application installs the handler that shows them; without one the partial
// results are kept.
enum CommandMessageButton : int { kCommandButtonOk = 1198, kCommandButtonYes = 1200, kCommandButtonNo = 1201 };
using CommandMessageHandler = int (*)(int messageId);
void SetCommandMessageHandler(CommandMessageHandler handler);
int ShowCommandMessage(int messageId);
