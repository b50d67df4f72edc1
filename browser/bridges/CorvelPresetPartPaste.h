#pragma once
// What the bridges of a preset's parts (voices and zones, links) share: the
// numbered selections they keep while the views report each object a command
// adds or takes away, and the question where pasted voices, zones or links go.
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "platform/CorvelTypes.h"

class CCorvelDataManager;
class CCorvelList;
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
