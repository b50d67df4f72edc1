#pragma once
// Command routing: each window or object that handles commands is a command
// target; a command, or the question how its menu item and button look, goes
// to the targets of a route in order until one answers.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// How a command's menu item or toolbar button is shown; a target that
// answers the update fills what its rule decides and leaves the rest.
struct CorvelCommandUpdate {
  int id = 0;
  bool enabled = true;
  std::optional<bool> checked;  // unset: the item has no mark
  bool radio = false;           // a checked item shows a radio mark, not a tick
  std::optional<QString> text;  // unset: the item keeps its caption
};

class CorvelCommandTarget {
 public:
  virtual ~CorvelCommandTarget() = default;
  // True when the target handled the command.
  virtual bool OnCommand(int id) = 0;
  // True when the target has a rule for the command and applied it.
  virtual bool OnUpdateCommand(CorvelCommandUpdate* update) = 0;
};

// A target of a table: each command a handler and its enable, check and
// caption rules, any of which may be empty.
class CorvelCommandMap : public CorvelCommandTarget {
 public:
  struct Entry {
    int id;
    std::function<void()> handler;
    std::function<bool()> enabled;
    std::function<bool()> checked;
    std::function<QString()> caption;
    bool radio = false;
  };
  void Add(Entry e) { entries_.push_back(std::move(e)); }
  // A command the map knows but without a handler counts as unhandled.
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;

 private:
  const Entry* Find(int id) const;
  std::vector<Entry> entries_;
};

// The targets in the order they are asked; empty slots are skipped.
class CorvelCommandRoute {
 public:
  explicit CorvelCommandRoute(std::vector<CorvelCommandTarget*> targets) : targets_(std::move(targets)) {}
  bool Command(int id) const;
  // A command no target answers is shown disabled, as it would do nothing.
  CorvelCommandUpdate Update(int id) const;

 private:
  std::vector<CorvelCommandTarget*> targets_;
};
