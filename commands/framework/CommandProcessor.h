#pragma once
// Runs commands and keeps the bounded undo and redo history.
#include <cstdint>
#include <memory>
#include <vector>

#include "commands/framework/Command.h"

class CommandProcessor {
 public:
  static constexpr uint32_t kDefaultLimit = 100;

  CommandProcessor() = default;
  virtual ~CommandProcessor();
  CommandProcessor(const CommandProcessor&) = delete;
  CommandProcessor& operator=(const CommandProcessor&) = delete;

  // Runs the command and takes it over: recorded, or deleted before returning.
  virtual bool Submit(Command* command, bool record);
  virtual bool Undo();
  virtual bool Redo();

  void ClearHistory();
  Command* PeekRedo() const;
  // The command at the cursor (the one Undo undoes); null before the first entry.
  Command* PeekUndo() const { return done_ > 0 && done_ <= history_.size() ? history_[done_ - 1].get() : nullptr; }
  void SetHistoryLimit(uint32_t limit);
  uint32_t HistoryLimit() const { return limit_; }
  size_t HistorySize() const { return history_.size(); }
  // Entries done so far: the cursor sits on entry DoneCount() - 1.
  size_t DoneCount() const { return done_; }

 private:
  uint32_t limit_ = kDefaultLimit;
  std::vector<std::unique_ptr<Command>> history_;
  size_t done_ = 0;  // 0: before the first entry
};
