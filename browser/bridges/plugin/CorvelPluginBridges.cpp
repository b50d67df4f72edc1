/*
 * Builds and tears down one browser tree per plug-in frame and carries the frame's bank requests
 * to the bridge of the memory node. Loading the library registers a maker, which builds a tree for
 * a frame whose document has a hub; the tree enters a shared list in its constructor and leaves it
 * as the last act of its destructor. Lookups from a frame or a bridge back to its tree go through
 * that list. Bank calls fetch the memory bridge anew through root and map, and answer false or do
 * nothing without it.
 */
#include "browser/bridges/plugin/CorvelPluginBridges.h"

#include <algorithm>
#include <vector>

#include "app/CorvelFrameList.h"
#include "app/CCorvelSplitter.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CMainFrameBridgeHost.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "dialogs/CorvelDialogsLink.h"
#include "vsti/CorvelPluginFrame.h"

namespace {
// Held inside a function so that it is built at the first call, whatever the order of start-up
// initialisers. The pointers are not owned.
std::vector<CCorvelPluginBridges*>& Trees() {
  static std::vector<CCorvelPluginBridges*> trees;
  return trees;
}

// The presets as the memory's preset folder shows them, asked anew on every
// call: nothing holds a node across a bank reload.
class CorvelPresetFolderList : public VCorvelVstPresetList {
 public:
  explicit CorvelPresetFolderList(CorvelRootNode* root) : root_(root) {}
  bool Exists() const override { return Folder() != nullptr; }
  int Count() const override {
    CorvelNode* folder = Folder();
    if (!folder) return 0;
    const auto& c = folder->Children();
    return static_cast<int>(std::count_if(c.begin(), c.end(), [](CorvelNode* n) { return IsPreset(n); }));
  }
  bool At(int pos, std::u16string* name, int* number) const override {
    CorvelNode* folder = Folder();
    if (!folder || pos < 0) return false;
    // The count runs down on presets alone. With pos 1 and the children preset, folder, preset,
    // the first preset lowers pos to 0, the folder is passed over and the second preset answers.
    for (CorvelNode* n : folder->Children()) {
      if (!IsPreset(n) || pos-- > 0) continue;
      const auto* preset = static_cast<const CorvelMemoryPresetNode*>(n);
      if (name) *name = preset->Name();
      if (number) *number = preset->Number();
      return true;
    }
    return false;
  }

 private:
  static bool IsPreset(const CorvelNode* n) { return n && n->GetKind() == kNodeMemoryPreset; }
  // Null when any step fails: no root, no memory node, no preset folder, or a node that will not
  // populate.
  CorvelNode* Folder() const {
    CorvelNode* memory = root_ ? root_->FindChildByKind(kNodeInstrument) : nullptr;
    if (!memory || !memory->EnsurePopulated()) return nullptr;
    CorvelNode* folder = memory->FindChildByKind(kNodeMemoryPresets);
    return folder && folder->EnsurePopulated() ? folder : nullptr;
  }
  CorvelRootNode* root_;
};

// The plug-in links this library whole, so the trees join at its load.
[[maybe_unused]] const bool gRegistered = (CCorvelPluginBridges::Register(), true);
}  // namespace

void CCorvelPluginBridges::Register() {
  CorvelSetPluginTreeMaker([](CCorvelPluginFrame* frame) -> std::unique_ptr<VCorvelPluginTree> {
    // Here, after every start-up registration of the library has run: the
    // dialogs' own installs the program's recorders, which the plug-in lacks.
    CorvelWithdrawRecorders();
    // The constructor follows the document to its hub unchecked, so this test must come first.
    if (!frame || !frame->Document() || !frame->Document()->Hub()) return nullptr;
    return std::make_unique<CCorvelPluginBridges>(frame);
  });
  CorvelSetBridgeFrameFinder(&CCorvelPluginBridges::OwnFrame);
}

CCorvelPluginBridges::CCorvelPluginBridges(CCorvelPluginFrame* frame) : frame_(frame) {
  Trees().push_back(this);
  host_ = std::make_unique<CMainFrameBridgeHost>(frame, [frame] { return CMainFrameBridgeHost::FocusedView(frame); });
  map_ = std::make_unique<CCorvelUiBridgeMap>(host_.get());
  root_ = std::make_unique<CorvelRootNode>();
  CreateUiBridgeForNode(root_.get(), nullptr, map_.get());
  // The map becomes a client before the hub is connected, so it already listens to whatever the
  // connection changes in the tree.
  root_->AddClient(map_.get());
  root_->ConnectHub(frame->Document()->Hub());
  presets_ = std::make_unique<CorvelPresetFolderList>(root_.get());
  if (CCorvelInstrumentUiBridge* memory = Memory()) frame->SetInstrumentNodeUi(memory);
  CorvelInstallFrameBrowser(frame, frame->Document(), map_.get(), root_.get());
}

CCorvelPluginBridges::~CCorvelPluginBridges() {
  // The frame drops its borrowed pointers while the bridges still exist.
  if (frame_) {
    CorvelRemoveFrameBrowser(frame_);
    frame_->SetInstrumentNodeUi(nullptr);
    frame_->SetCurrentNodeUi(nullptr);
  }
  host_->SetClosing(true);
  root_.reset();  // the nodes tell the map as they go, and the map the frame
  map_.reset();
  host_.reset();
  // Last, because a bridge may still ask for its frame while the nodes go. The tree is then listed
  // with map_ already null once the map's own reset has begun, which OwnFrame tests for.
  std::erase(Trees(), this);
}

CCorvelInstrumentUiBridge* CCorvelPluginBridges::Memory() const {
  CorvelNode* memory = root_ ? root_->FindChildByKind(kNodeInstrument) : nullptr;
  return memory ? dynamic_cast<CCorvelInstrumentUiBridge*>(map_->Find(memory)) : nullptr;
}

CCorvelPluginBridges* CCorvelPluginBridges::OfFrame(const CMainFrame* frame) {
  for (CCorvelPluginBridges* t : Trees())
    if (t->frame_ == frame) return t;
  return nullptr;
}

CorvelBridgeFrame* CCorvelPluginBridges::OwnFrame(const CCorvelUiBridge* bridge) {
  if (!bridge) return nullptr;
  CCorvelPluginBridges* own = nullptr;
  CorvelFrameList::FindFrame([&](CMainFrame* f) {
    CCorvelPluginBridges* t = OfFrame(f);
    if (!t || !t->map_ || t->map_->Find(bridge->Node()) != bridge) return false;
    own = t;
    return true;
  });
  return own ? own->host_.get() : nullptr;
}

bool CCorvelPluginBridges::OpenBank(const std::u16string& path) {
  CCorvelInstrumentUiBridge* memory = Memory();
  return memory && !path.empty() && memory->OpenPath(std::filesystem::path(path), false);
}

bool CCorvelPluginBridges::SaveAskingName() {
  CCorvelInstrumentUiBridge* memory = Memory();
  CorvelNexus* hub = memory ? memory->Hub() : nullptr;
  // The direct write to the current file is skipped: Save As always runs.
  return hub && memory->SaveAs(std::filesystem::path(hub->fileName), kSaveModeOwn);
}

void CCorvelPluginBridges::BroadcastMemoryHint(int code) {
  if (CCorvelInstrumentUiBridge* memory = Memory()) memory->BroadcastHint(code, 0);
}
