#include "commands/framework/CommandProcessor.h"

CommandProcessor::~CommandProcessor() { ClearHistory(); }

bool CommandProcessor::Submit(Command* command, bool record) {
  if (!command) return false;
  std::unique_ptr<Command> owned(command);
  const bool result = owned->Do();
  owned->DeliverDo();
  owned->SetNotifyFlags(false);
  if (!(result && record && owned->undoable && limit_ != 0)) return result;
  // A full history loses its oldest entry before the redo tail is looked at.
  if (history_.size() >= limit_) {
    history_.erase(history_.begin());
    if (done_ > 0) --done_;
  }
  history_.resize(done_);  // drops the redo tail (all of it when nothing is done)
  history_.push_back(std::move(owned));
  done_ = history_.size();
  return result;
}

bool CommandProcessor::Undo() {
  if (done_ == 0) return false;
  Command& command = *history_[done_ - 1];
  if (!command.undoable) return false;
  const bool result = command.Undo();
  if (result) command.DeliverUndo();
  --done_;
  // A command whose undo failed, and everything after it, cannot be trusted.
  if (!result) history_.resize(done_);
  return result;
}

bool CommandProcessor::Redo() {
  if (done_ >= history_.size()) return false;
  Command& command = *history_[done_];
  const bool result = command.Do();
  command.DeliverDo();
  command.SetNotifyFlags(false);
  if (!result) {
    // What was not done must not be undone next, nor what was done after it
    // be redone over a state it never followed: the entry and the tail go.
    history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(done_), history_.end());
    return false;
  }
  ++done_;
  return true;
}

void CommandProcessor::ClearHistory() {
  history_.clear();
  done_ = 0;
}

Command* CommandProcessor::PeekRedo() const { return done_ < history_.size() ? history_[done_].get() : nullptr; }

void CommandProcessor::SetHistoryLimit(uint32_t limit) {
  while (history_.size() > limit) {
    history_.erase(history_.begin());
    if (done_ > 0) --done_;
  }
  limit_ = limit;
}
