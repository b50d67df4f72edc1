#pragma once
// The instance's editor: its document, its main frame and the engine. Attach
// makes the document with its own hub and the frame (hidden, without caption
// and borders), and starts the engine at the host's rate and block size; the
// host's editor window then holds the frame while it is open. The host's
// window handle is an X11 window id.
#include <memory>
#include <string>

#include "os/OsVstPlugin.h"

class CCorvelDoc;
class CCorvelExplorerApp;
class CCorvelPluginFrame;
class CorvelNexus;
class QWindow;
class VCorvelPluginTree;

class CCorvelVstEditor : public OsVstEditor {
 public:
  CCorvelVstEditor(OsVstPlugin* instrument, CCorvelExplorerApp* app);
  ~CCorvelVstEditor() override;

  // False when no Qt application could be had, no document made or the
  // engine did not start.
  // startEngine false: the document and frame only, for a host whose rate
  // the engine cannot play.
  bool Attach(int sampleRate, int blockSize, bool startEngine = true);
  // The engine has started after a restart: the browser tree, when the
  // instance has none yet.
  void EngineStarted();
  // Closes the editor and destroys the frame, whose document saves the
  // settings and stops the engine.
  void CloseDocument();

  // The host's editor calls: the frame's size measured at Attach, top and
  // left 0; the frame embedded in the host's window and shown; hidden and
  // taken out again.
  bool getRect(OsVstRect** rect) override;
  bool open(void* window) override;
  void close() override;
  // Runs the plug-in's own Qt events: the host's loop does not.
  void idle() override;

  // Opens the bank in place of the memory's contents; nothing for an empty path.
  void LoadBank(const std::u16string& path);

  CCorvelDoc* Document() const;
  CCorvelPluginFrame* Frame() const { return frame_.get(); }
  // The instance's browser tree and bridges; null until the engine runs.
  VCorvelPluginTree* Tree() const { return tree_.get(); }
  CorvelNexus* Hub() const;
  bool IsOpen() const { return host_ != nullptr; }

  // Whether the host's product string begins with "Cakewalk", in any case.
  static bool IsCakewalk(const char* product);

 private:
  OsVstPlugin* instrument_;
  CCorvelExplorerApp* app_;
  std::unique_ptr<CCorvelPluginFrame> frame_;
  // Goes before the frame: its nodes name the document's hub.
  std::unique_ptr<VCorvelPluginTree> tree_;
  OsVstRect rect_{};
  void* systemWindow_ = nullptr;
  // The host's window as Qt knows it while the frame is its child.
  QWindow* host_ = nullptr;
};
