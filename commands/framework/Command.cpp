/*
 * Runs batches and chains of edits as single undo steps and hands their change records to a
 * subscriber. A batch takes its children through Do, delivery and the clearing of their notify
 * flags, then decides from the results whether to keep, ask or roll back; its Undo walks them
 * backwards. A chain runs a command when it is appended, and later redoes only the last and undoes
 * only the first. The message handler is one process-wide pointer that may be null.
 */
#include "commands/framework/Command.h"

namespace {
CommandMessageHandler gHandler = nullptr;
}

void SetCommandMessageHandler(CommandMessageHandler handler) { gHandler = handler; }

int ShowCommandMessage(int messageId) {
  if (gHandler) return gHandler(messageId);
  return messageId == 110 ? kCommandButtonYes : kCommandButtonOk;
}

void Command::SetNotifyFlags(bool on) { doChange.notify = undoChange.notify = on; }

void Command::DeliverDo() {
  if (subscriber) subscriber->Notify(doChange);
}

void Command::DeliverUndo() {
  if (subscriber) subscriber->Notify(undoChange);
}

// --- NestedCommand ------------------------------------------------------------------

NestedCommand::NestedCommand(uint32_t labelId, CommandList& children) : children_(std::move(children)) {
  children.clear();
  label = labelId;
  for (const auto& c : children_)
    if (c && c->modifiesDocument) modifiesDocument = true;
}

bool NestedCommand::Do() {
  bool result = true;
  cancelled = false;
  int successes = 0;
  for (auto& child : children_) {
    if (!child) continue;
    // Cleared before the skip test, so a child left out of this run does not keep a true flag from
    // an earlier one and get undone.
    child->done = false;
    const bool always = child->IsAlwaysExecuted();
    if (!always && (cancelled || !result)) {
      if (cancelled) result = false;
      continue;
    }
    const bool ok = child->Do();
    child->DeliverDo();
    child->SetNotifyFlags(false);
    child->done = ok;
    modifiesDocument = modifiesDocument || child->modifiesDocument;
    // An always-executed child counts neither as success nor as failure: its result reaches done,
    // so Undo covers it, but not the verdict on the batch.
    if (always) continue;
    cancelled = child->cancelled;
    result = ok;
    if (ok) ++successes;
  }
  if (result) return true;
  if (cancelled) {
    if (successes > 0) Undo();
    return false;
  }
  // With children A, B and C, where A succeeds and B fails without cancelling, C is skipped and
  // successes is 1, so message 110 decides. Had A failed, successes would be 0 and 111 is shown.
  if (successes > 0) {
    if (ShowCommandMessage(110) == kCommandButtonYes) return true;
    Undo();
    return false;
  }
  ShowCommandMessage(111);
  return false;
}

bool NestedCommand::Undo() {
  bool status = true;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    Command* child = it->get();
    if (!child || !child->done || !(status || child->IsAlwaysExecuted())) continue;
    status = child->Undo();
    if (status)
      child->DeliverUndo();
    else
      ShowCommandMessage(109);
  }
  return status;
}

void NestedCommand::SetNotifyFlags(bool on) {
  Command::SetNotifyFlags(on);
  for (auto& c : children_)
    if (c) c->SetNotifyFlags(on);
}

// --- ChainedCommand -----------------------------------------------------------------

bool ChainedCommand::Append(Command* command) {
  if (!command) return false;
  std::unique_ptr<Command> owned(command);
  if (!owned->Do()) return false;
  owned->SetNotifyFlags(true);
  label = owned->label;
  modifiesDocument = modifiesDocument || owned->modifiesDocument;
  chain_.push_back(std::move(owned));
  return true;
}

bool ChainedCommand::Do() {
  bool result = true;
  if (!chain_.empty()) {
    Command& last = *chain_.back();
    result = last.Do();
    last.DeliverDo();
    last.SetNotifyFlags(false);
    modifiesDocument = modifiesDocument || last.modifiesDocument;
  }
  SetNotifyFlags(false);
  return result;
}

bool ChainedCommand::Undo() {
  if (chain_.empty()) return true;
  Command& first = *chain_.front();
  const bool ok = first.Undo();
  if (ok) first.DeliverUndo();
  return ok;
}

void ChainedCommand::SetNotifyFlags(bool on) {
  Command::SetNotifyFlags(on);
  for (auto& c : chain_) c->SetNotifyFlags(on);
}
