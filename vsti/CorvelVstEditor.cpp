#include "vsti/CorvelVstEditor.h"

#include <strings.h>

#include "app/CorvelDoc.h"
#include "os/OsVstPlugin.h"
#include "vsti/CorvelVstNexus.h"

CCorvelVstEditor::CCorvelVstEditor(OsVstPlugin* instrument, CCorvelExplorerApp* app)
    : instrument_(instrument), app_(app) {}

CCorvelVstEditor::~CCorvelVstEditor() { CloseDocument(); }

CorvelNexus* CCorvelVstEditor::Hub() const { return doc_ ? doc_->Hub() : nullptr; }

bool CCorvelVstEditor::IsCakewalk(const char* product) { return product && strncasecmp(product, "Cakewalk", 8) == 0; }

bool CCorvelVstEditor::Attach(int sampleRate, int blockSize) {
  doc_ = std::make_unique<CCorvelDoc>(app_, true);
  doc_->SetHub(std::make_unique<CorvelVstNexus>());
  char product[256];
  instrument_->getHostProductString(product);
  doc_->Hub()->hostIsCakewalk = IsCakewalk(product);
  return doc_->LoadSettings(sampleRate, blockSize);
}

void CCorvelVstEditor::CloseDocument() { doc_.reset(); }
