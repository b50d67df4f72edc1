/*
 * Keeps the one process-wide maker in a function-local static, which is constructed on first use,
 * however early that comes.
 */
#include "vsti/CorvelPluginTree.h"

namespace {
CorvelPluginTreeMaker& Maker() {
  static CorvelPluginTreeMaker m;
  return m;
}
}  // namespace

void CorvelSetPluginTreeMaker(CorvelPluginTreeMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<VCorvelPluginTree> CorvelMakePluginTree(CCorvelPluginFrame* frame) {
  return Maker() && frame ? Maker()(frame) : nullptr;
}
