#include "app/CorvelAppServices.h"

#include <cstdlib>
#include <system_error>

#include "app/CorvelDoc.h"
#include "app/CorvelMessageBox.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelDataManager.h"

CCorvelWinLibIndex* gCorvelLibraryIndex = nullptr;

bool CorvelPlainBankOpener::OpenDocumentFile(CCorvelDoc* doc, const std::filesystem::path& path) {
  CorvelNexus* hub = doc ? doc->Hub() : nullptr;
  const int32_t status = hub ? hub->LoadFile(path) : kCorvelCannotOpen;
  if (CorvelSucceeded(status)) {
    doc->SetPathName(path, true);
    return true;
  }
  ShowFormattedMessage(188, CorvelSystemIcon::kWarning);
  return false;
}

std::filesystem::path CorvelDocumentsFolder() {
  if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d && *d) return d;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / "Documents";
}

namespace {
CorvelProgramExtensionFactory gProgramExtensionFactory = nullptr;
}
void CorvelSetProgramExtensionFactory(CorvelProgramExtensionFactory factory) { gProgramExtensionFactory = factory; }
CorvelProgramExtensionFactory CorvelGetProgramExtensionFactory() { return gProgramExtensionFactory; }
