#include "browser/bridges/CorvelBridgeShell.h"

#include "browser/CorvelSystemNodes.h"

#include <QApplication>

#include "app/BusyCursor.h"
#include "app/CCorvelSplitter.h"
#include "app/CCorvelStatusBar.h"
#include "app/CMainFrame.h"
#include "app/CorvelExplorerApp.h"
#include "browser/CorvelLibraryNodes.h"
#include "browser/CorvelMemoryNodes.h"
#include "librarian/CorvelWinLibIndex.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CMainFrameBridgeHost.h"

namespace {
// Bank files the program is asked to open (command line, recent files, a
// second start) go through the memory's bridge with its questions.
class BridgeOpener : public VCorvelDocumentOpener {
 public:
  explicit BridgeOpener(CCorvelInstrumentUiBridge* bridge) : bridge_(bridge) {}
  bool OpenDocumentFile(CCorvelDoc*, const std::filesystem::path& path) override {
    return bridge_->OpenPath(path, false);
  }

 private:
  CCorvelInstrumentUiBridge* bridge_;
};

// The Library reads the program's index and reports in the frame's first status pane.
void ConnectLibrary(CMainFrame* frame) {
  CorvelLibraryServices& library = LibraryServices();
  library.index = gCorvelLibraryIndex;
  library.showStatus = [frame](const std::u16string& text) {
    if (CCorvelStatusBar* bar = frame->StatusBar()) {
      bar->showMessage(QString::fromStdU16String(text));
      bar->repaint();
    }
  };
  library.busy = [busy = std::shared_ptr<BusyCursor>()](bool on) mutable {
    busy = on ? std::make_shared<BusyCursor>(0) : nullptr;
  };
  // A bank of the Library is the same file node the Desktop shows, so its
  // bridge, contents and drags are the file-system ones.
  library.makeBankNode = [](CorvelNode* folder, const std::filesystem::path& path, CorvelTag tag) -> CorvelNode* {
    return new CorvelSystemTqFileNode(folder, path, tag);
  };
}

CorvelBridgeShell::BrowserMaker& Maker() {
  static CorvelBridgeShell::BrowserMaker maker;
  return maker;
}

// The executable links this library whole, so the shell joins at its start.
[[maybe_unused]] const bool gRegistered = (CorvelBridgeShell::Register(), true);
}  // namespace

void CorvelBridgeShell::SetBrowserMaker(BrowserMaker maker) { Maker() = std::move(maker); }

void CorvelBridgeShell::Register() {
  CorvelSetProgramExtensionFactory(
      []() -> std::unique_ptr<VCorvelProgramExtension> { return std::make_unique<CorvelBridgeShell>(); });
}

CorvelBridgeShell::CorvelBridgeShell() = default;
CorvelBridgeShell::~CorvelBridgeShell() {
  if (doc_) doc_->RemoveView(this);
  TearDown();
}

void CorvelBridgeShell::OnEngineStarted(CCorvelExplorerApp* app) {
  CMainFrame* frame = app ? app->MainFrame() : nullptr;
  CCorvelDoc* doc = app ? app->Document() : nullptr;
  if (!frame || !doc || !doc->Hub()) return;
  app_ = app;
  doc_ = doc;
  doc_->AddView(this);
  host_ = std::make_unique<CMainFrameBridgeHost>(frame, [frame] { return CMainFrameBridgeHost::FocusedView(frame); });
  map_ = std::make_unique<CCorvelUiBridgeMap>(host_.get());
  root_ = std::make_unique<CorvelRootNode>();
  CreateUiBridgeForNode(root_.get(), nullptr, map_.get());
  root_->AddClient(map_.get());
  root_->ConnectHub(doc->Hub());
  auto* memory = dynamic_cast<CCorvelInstrumentUiBridge*>(map_->Find(root_->FindChildByKind(kNodeInstrument)));
  if (!memory) return;
  frame->SetInstrumentNodeUi(memory);
  if (Maker()) Maker()(frame, doc, map_.get(), root_.get());
  ConnectLibrary(frame);
  frame->SetCloseQuery([memory] { return memory->QuerySaveChanges(); });
  app->SetDocumentOpener(std::make_unique<BridgeOpener>(memory));
}

void CorvelBridgeShell::OnUpdate(int hint, const CCorvelHint*) {
  if (hint != kHintDocumentDestroyed) return;
  // The document is going and its hub with it: the tree goes first. The
  // document is iterating its views, so this one stays in its list.
  doc_ = nullptr;
  TearDown();
}

void CorvelBridgeShell::OnFrameClosing(CCorvelExplorerApp*) {
  if (doc_) doc_->RemoveView(this);
  doc_ = nullptr;
  TearDown();
}

void CorvelBridgeShell::TearDown() {
  if (!root_ && !map_ && !host_) return;
  if (CMainFrame* frame = app_ ? app_->MainFrame() : nullptr) {
    // The browser's items name the nodes: it goes before them.
    frame->SetTreeSelector(nullptr);
    if (frame->Splitter() && frame->Splitter()->LeftPane() &&
        frame->Splitter()->LeftPane()->property("corvelBrowser").toBool())
      frame->Splitter()->SetLeftPane(new QWidget);
    frame->SetInstrumentNodeUi(nullptr);
    frame->SetCloseQuery(nullptr);
    frame->SetCurrentNodeUi(nullptr);
  }
  if (app_) app_->SetDocumentOpener(std::make_unique<CorvelPlainBankOpener>());
  if (host_) host_->SetClosing(true);
  LibraryServices() = {};
  root_.reset();  // the nodes tell the map as they go
  map_.reset();
  host_.reset();
}
