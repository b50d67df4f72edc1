#pragma once
// An instance's browser tree in the plug-in: the root with the memory, the
// map of bridges and the frame as the bridges see it. Every bridge answers to
// the frame whose tree holds it, found among the open frames; a bridge whose
// frame has gone answers to none.
#include <memory>

#include "vsti/CorvelPluginTree.h"

class CCorvelInstrumentUiBridge;
class CCorvelUiBridge;
class CCorvelUiBridgeMap;
class CMainFrame;
class CMainFrameBridgeHost;
class CorvelBridgeFrame;
class CorvelRootNode;

class CCorvelPluginBridges : public VCorvelPluginTree {
 public:
  explicit CCorvelPluginBridges(CCorvelPluginFrame* frame);
  ~CCorvelPluginBridges() override;
  CCorvelPluginBridges(const CCorvelPluginBridges&) = delete;
  CCorvelPluginBridges& operator=(const CCorvelPluginBridges&) = delete;

  bool OpenBank(const std::u16string& path) override;
  bool SaveAskingName() override;
  void BroadcastMemoryHint(int code) override;
  const VCorvelVstPresetList* Presets() const override { return presets_.get(); }

  CorvelRootNode* Root() const { return root_.get(); }
  CCorvelUiBridgeMap* Map() const { return map_.get(); }
  CCorvelInstrumentUiBridge* Memory() const;

  // The tree of the frame, or null.
  static CCorvelPluginBridges* OfFrame(const CMainFrame* frame);
  // The bridge's own frame: the first open frame whose tree gives this very
  // bridge for the bridge's node.
  static CorvelBridgeFrame* OwnFrame(const CCorvelUiBridge* bridge);
  // Installs the maker and the frame finder; the plug-in's load does it.
  static void Register();

 private:
  CCorvelPluginFrame* frame_;
  std::unique_ptr<CMainFrameBridgeHost> host_;
  std::unique_ptr<CCorvelUiBridgeMap> map_;
  std::unique_ptr<CorvelRootNode> root_;
  std::unique_ptr<VCorvelVstPresetList> presets_;
};
