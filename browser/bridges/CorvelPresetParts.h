#pragma once
// What the bridges of a preset's parts (voices and zones, links) share: the
// numbered selections they keep while the views report each object a command
// adds or takes away, their ruled command tables, and where pasted voices,
// zones or links go.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/CorvelCommandTarget.h"
#include "platform/CorvelTypes.h"

class CCorvelDataManager;
class CCorvelList;
class Command;
class CorvelNexus;
class QWidget;

using CorvelNumberSet = std::set<uint16_t>;

// An object was inserted at n: the numbers at or above it grow by one and n
// joins the set.
CorvelNumberSet CorvelShiftForInsert(const CorvelNumberSet& numbers, uint16_t n);
// The object at n went: n leaves the set and the numbers above it shrink by one.
CorvelNumberSet CorvelShiftForRemove(const CorvelNumberSet& numbers, uint16_t n);

// The numbers, shown from 1, appended as runs ("1-3, 5"); the fourth run is
// cut to its first number and "...", and nothing follows it.
void CorvelAppendNumberRanges(std::u16string* text, const CorvelNumberSet& numbers);

// The entries of a clipboard list that hold an object; 0 for no list.
int CorvelFilledEntries(const CCorvelList* list);

// Where a paste of voices (K7V1), zones (K7Z1) or links (K7L1) goes.
struct CorvelPartPasteRequest {
  CCorvelDataManager* data = nullptr;
  CorvelTag kind = 0;
  CorvelNumberSet selection;
  uint16_t preset = 0;
  uint16_t voice = 0xFFFF;  // zones: the voice they go into
  int lowKey = 60;          // the lowest key of the pasted objects
};
struct CorvelPartPasteAnswer {
  CorvelNumberSet targets;  // one per filled clipboard entry, ascending
  int lowKey = 60;
  bool newGroup = false;
};

// The paste dialog's part: true with the answer on OK, false on Cancel. A
// test, or the dialog once it is there, installs itself; null takes the
// placement the dialog opens with (the start of the selection, else after
// the last object, the copied spacing kept, the keys where they are and a
// new group for voices).
using CorvelPartPasteRunner =
    std::function<bool(QWidget* parent, const CorvelPartPasteRequest& request, CorvelPartPasteAnswer* answer)>;
void CorvelSetPartPasteRunner(CorvelPartPasteRunner runner);
bool CorvelRunPartPaste(QWidget* parent, const CorvelPartPasteRequest& request, CorvelPartPasteAnswer* answer);
// The placement the dialog opens with: start at slot `first` for every filled
// entry of the clipboard list, keeping their spacing.
CorvelNumberSet CorvelPasteTargets(const CCorvelList* clipboard, int first);
// Each target with the clipboard entry it takes: the filled entries in list
// order, as many as there are targets and entries.
std::vector<std::pair<uint16_t, int32_t>> CorvelPairTargets(const CorvelNumberSet& targets, const CCorvelList* list);

// Runs the command through the hub's history; false (the command deleted)
// without a hub.
bool CorvelSubmitToHub(CorvelNexus* hub, Command* command);

// A command of a bridge and its enable rule; the command, reached while its
// rule says no, does nothing.
template <typename Bridge>
struct CorvelRuledCommand {
  int id;
  void (Bridge::*handler)();
  bool (Bridge::*enabled)() const;
};
template <typename Bridge, size_t N>
void CorvelAddRuledCommands(CorvelCommandMap& map, Bridge* bridge, const CorvelRuledCommand<Bridge> (&rows)[N]) {
  for (const CorvelRuledCommand<Bridge>& r : rows) {
    const auto handler = r.handler;
    const auto enabled = r.enabled;
    map.Add({r.id,
             [bridge, handler, enabled] {
               if ((bridge->*enabled)()) (bridge->*handler)();
             },
             [bridge, enabled] { return (bridge->*enabled)(); }, nullptr, nullptr});
  }
}
