#include "app/CorvelCommandTarget.h"

const CorvelCommandMap::Entry* CorvelCommandMap::Find(int id) const {
  for (const Entry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

bool CorvelCommandMap::OnCommand(int id) {
  const Entry* e = Find(id);
  if (!e || !e->handler) return false;
  e->handler();
  return true;
}

bool CorvelCommandMap::OnUpdateCommand(CorvelCommandUpdate* u) {
  const Entry* e = Find(u->id);
  if (!e) return false;
  if (e->enabled) u->enabled = e->enabled();
  if (e->checked) {
    u->checked = e->checked();
    u->radio = e->radio;
  }
  if (e->caption) u->text = e->caption();
  return true;
}

bool CorvelCommandRoute::Command(int id) const {
  for (CorvelCommandTarget* t : targets_)
    if (t && t->OnCommand(id)) return true;
  return false;
}

CorvelCommandUpdate CorvelCommandRoute::Update(int id) const {
  CorvelCommandUpdate u;
  u.id = id;
  for (CorvelCommandTarget* t : targets_)
    if (t && t->OnUpdateCommand(&u)) return u;
  u.enabled = false;
  return u;
}
