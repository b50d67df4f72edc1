/*
 * Ties one instance's document, frame and browser tree to the host's editor window. Attach builds
 * the document with its hub, then the frame, and the tree follows once the engine has started. The
 * host's open and close only move the frame's native window in and out of the host's, so the
 * document stays loaded while the editor is closed.
 */
#include "vsti/CorvelVstEditor.h"

#include <strings.h>

#include <QApplication>
#include <QWindow>
#include <filesystem>

#include "app/CorvelDoc.h"
#include "os/OsVstPlugin.h"
#include "vsti/CorvelPluginFrame.h"
#include "vsti/CorvelPluginQt.h"
#include "vsti/CorvelPluginTree.h"
#include "vsti/CorvelVstNexus.h"

CCorvelVstEditor::CCorvelVstEditor(OsVstPlugin* instrument, CCorvelExplorerApp* app)
    : instrument_(instrument), app_(app) {}

CCorvelVstEditor::~CCorvelVstEditor() { CloseDocument(); }

CCorvelDoc* CCorvelVstEditor::Document() const { return frame_ ? frame_->Document() : nullptr; }
CorvelNexus* CCorvelVstEditor::Hub() const { return Document() ? Document()->Hub() : nullptr; }

bool CCorvelVstEditor::IsCakewalk(const char* product) { return product && strncasecmp(product, "Cakewalk", 8) == 0; }

bool CCorvelVstEditor::Attach(int sampleRate, int blockSize, bool startEngine) {
  CloseDocument();
  if (!CorvelPluginApplication()) return false;
  auto doc = std::make_unique<CCorvelDoc>(app_, true);
  doc->SetHub(std::make_unique<CorvelVstNexus>());
  frame_ = std::make_unique<CCorvelPluginFrame>(std::move(doc));
  char product[256] = {};
  instrument_->getHostProductString(product);
  Document()->Hub()->hostIsCakewalk = IsCakewalk(product);
  const bool started = startEngine && Document()->LoadSettings(sampleRate, blockSize);
  if (started) EngineStarted();
  // The host sizes its window from the rectangle before the frame is first shown.
  frame_->FitToView();
  const QSize size = frame_->size();
  // The order is top, left, bottom, right: a frame 900 wide and 600 high gives {0, 0, 600, 900}.
  rect_ = {0, 0, static_cast<int16_t>(size.height()), static_cast<int16_t>(size.width())};
  return started;
}

void CCorvelVstEditor::EngineStarted() {
  if (tree_ || !frame_) return;
  tree_ = CorvelMakePluginTree(frame_.get());
  if (VCorvelPluginTree* tree = tree_.get()) frame_->SetMemorySaver([tree] { return tree->SaveAskingName(); });
}

void CCorvelVstEditor::CloseDocument() {
  // Needs frame_ to detach the native window, so it runs before the resets.
  close();
  // The saver captured a bare pointer to the tree; left in place, it would dangle while the frame
  // is torn down.
  if (frame_) frame_->SetMemorySaver({});
  tree_.reset();
  frame_.reset();
}

bool CCorvelVstEditor::getRect(OsVstRect** rect) {
  if (!frame_) return false;
  *rect = &rect_;
  return true;
}

bool CCorvelVstEditor::open(void* window) {
  systemWindow_ = window;
  if (!frame_ || !window) return false;
  // Opening twice releases the earlier wrapper first, or host_ would be overwritten and that
  // wrapper leaked.
  if (host_) close();
  QWindow* host = QWindow::fromWinId(reinterpret_cast<WId>(window));
  if (!host) return false;  // a platform without foreign windows
  frame_->winId();          // the frame's own native window, made now
  QWindow* own = frame_->windowHandle();
  if (!own) {
    // The wrapper from fromWinId belongs to the caller, and close() cannot free it because host_
    // is not set yet.
    delete host;
    return false;
  }
  own->setParent(host);
  frame_->move(0, 0);
  frame_->show();
  host_ = host;
  return true;
}

void CCorvelVstEditor::close() {
  if (!frame_ || !host_) return;
  frame_->hide();
  // The host's window is Qt's parent of the frame's: the frame leaves it
  // before the wrapper goes, which would take its children along.
  if (QWindow* own = frame_->windowHandle()) own->setParent(nullptr);
  delete host_;
  host_ = nullptr;
}

void CCorvelVstEditor::idle() { CorvelPluginProcessEvents(); }

void CCorvelVstEditor::LoadBank(const std::u16string& path) {
  if (path.empty() || !Hub()) return;
  if (tree_) {
    tree_->OpenBank(path);
    return;
  }
  // Without a tree the hub only loads the file, so the document's path and modified flag are set
  // here.
  Hub()->LoadFile(std::filesystem::path(path));
  if (CCorvelDoc* doc = Document()) {
    doc->SetPathName(std::filesystem::path(path), true);
    doc->SetModifiedFlag(false);
  }
}
