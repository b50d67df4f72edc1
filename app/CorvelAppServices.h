#pragma once
// The process-wide services that later parts of the program fill in: the
// library index and the opening of a bank file from the command line or the
// recent-file list. Start-up works with the small stand-ins here until then.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "model/UCvEffectCreator.h"

// The application's library index (librarian/CorvelWinLibIndex): made at
// start-up, none when it could not be made.
class CCorvelWinLibIndex;
extern CCorvelWinLibIndex* gCorvelLibraryIndex;

class CCorvelDoc;

// Opens a bank file into the sampler's memory.
class VCorvelDocumentOpener {
 public:
  virtual ~VCorvelDocumentOpener() = default;
  // False when the file could not be opened (the opener has told the user).
  virtual bool OpenDocumentFile(CCorvelDoc* doc, const std::filesystem::path& path) = 0;
};

// Loads the file through the hub, with message 188 when that fails.
class CorvelPlainBankOpener : public VCorvelDocumentOpener {
 public:
  bool OpenDocumentFile(CCorvelDoc* doc, const std::filesystem::path& path) override;
};

// The user's documents folder: $XDG_DOCUMENTS_DIR, else ~/Documents.
std::filesystem::path CorvelDocumentsFolder();

class CCorvelExplorerApp;

// The parts of the program above the application (the browser's tree and its
// bridges) join it here: once the engine runs, and before the frame closes.
class VCorvelProgramExtension {
 public:
  virtual ~VCorvelProgramExtension() = default;
  virtual void OnEngineStarted(CCorvelExplorerApp* app) = 0;
  virtual void OnFrameClosing(CCorvelExplorerApp* app) = 0;
};
using CorvelProgramExtensionFactory = std::unique_ptr<VCorvelProgramExtension> (*)();
// Set by the layer that provides it when the program starts; none: nothing joins.
void CorvelSetProgramExtensionFactory(CorvelProgramExtensionFactory factory);
CorvelProgramExtensionFactory CorvelGetProgramExtensionFactory();
