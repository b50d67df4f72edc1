#pragma once
// An instance's browser tree and the bridges of its nodes. The bridges sit
// above the plug-in, so they join it through a maker they install at load;
// without one an instance has no tree: no preset folder, and bank files open
// straight into the hub.
#include <functional>
#include <memory>
#include <string>

#include "vsti/CorvelVstPresetList.h"

class CCorvelPluginFrame;

class VCorvelPluginTree {
 public:
  virtual ~VCorvelPluginTree() = default;
  // Opens the bank in place of the memory's contents through the memory's
  // bridge, with its questions. True when it was loaded.
  virtual bool OpenBank(const std::u16string& path) = 0;
  // Saves the memory under a name the Save As dialog asks for. True when saved.
  virtual bool SaveAskingName() = 0;
  // Sends the hint for the memory node to the views of the tree's frame.
  virtual void BroadcastMemoryHint(int code) = 0;
  // The presets of the memory's preset folder, in the folder's order.
  virtual const VCorvelVstPresetList* Presets() const = 0;
};

using CorvelPluginTreeMaker = std::function<std::unique_ptr<VCorvelPluginTree>(CCorvelPluginFrame* frame)>;
void CorvelSetPluginTreeMaker(CorvelPluginTreeMaker maker);
// Null without a maker, or when the frame has no document with a hub.
std::unique_ptr<VCorvelPluginTree> CorvelMakePluginTree(CCorvelPluginFrame* frame);
