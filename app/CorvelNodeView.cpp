/*
 * Keeps one program-wide list of view classes that is searched by name, and ties each node UI
 * object's lifetime to its entry in the handle table.
 */
#include "app/CorvelNodeView.h"

#include <cstring>
#include <vector>

#include "app/CorvelMessages.h"

namespace {
// The static is built on first use, so a registration made during static initialisation finds it
// ready.
std::vector<const CorvelViewClass*>& ViewClasses() {
  static std::vector<const CorvelViewClass*> classes;
  return classes;
}
}  // namespace

void CorvelRegisterViewClass(const CorvelViewClass* viewClass) {
  if (viewClass && !CorvelViewClassNamed(viewClass->name)) ViewClasses().push_back(viewClass);
}

const CorvelViewClass* CorvelViewClassNamed(const char* name) {
  if (!name) return nullptr;
  for (const CorvelViewClass* c : ViewClasses())
    if (std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}

CorvelFrameNodeUi::CorvelFrameNodeUi() : handle_(CorvelHandleTable::Instance().Add(this)) {}
CorvelFrameNodeUi::~CorvelFrameNodeUi() { CorvelHandleTable::Instance().Remove(handle_); }
