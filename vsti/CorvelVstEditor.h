#pragma once
// The instance's document and engine. Attach makes the plug-in's document with
// its own hub and starts the engine at the host's rate and block size; the
// window that the host's editor shows comes with the main frame.
#include <memory>

class CCorvelDoc;
class CCorvelExplorerApp;
class CorvelNexus;
class OsVstPlugin;

class CCorvelVstEditor {
 public:
  CCorvelVstEditor(OsVstPlugin* instrument, CCorvelExplorerApp* app);
  ~CCorvelVstEditor();

  // False when no document could be made or the engine did not start.
  bool Attach(int sampleRate, int blockSize);
  // Closes the document, which saves the settings and stops the engine.
  void CloseDocument();

  CCorvelDoc* Document() const { return doc_.get(); }
  CorvelNexus* Hub() const;

  // Whether the host's product string begins with "Cakewalk", in any case.
  static bool IsCakewalk(const char* product);

 private:
  OsVstPlugin* instrument_;
  CCorvelExplorerApp* app_;
  std::unique_ptr<CCorvelDoc> doc_;
};
