#pragma once
// Changes of a voice or zone list that a playing voice may be walking: each
// runs inside the quiesce guard, since growing a list may move its storage.
#include <cstdint>

#include "commands/K7Command.h"
#include "platform/CorvelList.h"

// Inserts a clone of item at position (padding past the end); false, with the
// list as found, when the clone or the insert fails.
inline bool K7InsertClone(K7EngineLink* link, CCorvelList* list, CCorvelObject* item, int32_t position) {
  CCorvelObject* clone = list->CloneItem(item);
  if (!clone) return false;
  K7QuiesceScope hold(link, false);
  if (hold.Held() && list->InsertAt(clone, position)) return true;
  delete clone;
  return false;
}

// Appends a clone of item; its number, -1 when it could not.
inline int32_t K7AppendClone(K7EngineLink* link, CCorvelList* list, CCorvelObject* item) {
  const int32_t count = list->GetCount();
  return K7InsertClone(link, list, item, count) ? list->IndexOf(list->GetAt(count)) : -1;
}

// Silences the engine and deletes the entry at position, closing it; nothing
// when the position lies past the end. False, with the list as found, when
// the engine could not be held.
inline bool K7DeleteEntry(K7EngineLink* link, CCorvelList* list, int32_t position) {
  if (position >= list->GetCount()) return true;
  if (link) link->Silence();
  K7QuiesceScope hold(link, false);
  if (!hold.Held()) return false;
  delete list->RemoveAt(position);
  return true;
}
