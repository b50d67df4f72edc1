/*
 * Splits a resource string into a document template's fields at construction, then hands them out
 * by index and creates documents, counting those that succeed. One shared list holds the
 * templates, so their counts last between calls.
 */
#include "app/CCorvelDocTemplate.h"

#include "app/CorvelDoc.h"
#include "app/CorvelMessageBox.h"
#include "resources/CorvelResources.h"

CCorvelDocTemplate::CCorvelDocTemplate(int resourceId) : resourceId_(resourceId) {
  const std::u16string text = CorvelString(resourceId);
  size_t start = 0;
  // An empty field keeps its place: a text of A, two line breaks and B gives three fields, the
  // second one empty.
  for (;;) {
    const size_t end = text.find(u'\n', start);
    fields_.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
}

std::u16string CCorvelDocTemplate::GetDocString(DocStringIndex index) const {
  const auto i = static_cast<size_t>(index);
  return i < fields_.size() ? fields_[i] : std::u16string();
}

std::u16string CCorvelDocTemplate::DefaultTitle() { return CorvelString(kIdsFrameworkUntitled); }

std::unique_ptr<CCorvelDoc> CCorvelDocTemplate::OpenDocumentFile(CCorvelExplorerApp* app) {
  std::unique_ptr<CCorvelDoc> doc;
  try {
    doc = std::make_unique<CCorvelDoc>(app);
  } catch (const std::bad_alloc&) {
    ShowMessageBox(CorvelString(kIdsFailedToCreateDocument), 0, CorvelSystemIcon::kWarning, {kIdsOk});
    return nullptr;
  }
  ++untitledCount_;
  return doc;
}

std::vector<CCorvelDocTemplate>& CorvelDocTemplates() {
  // Built on the first call, so the resource strings must be available by then. A caller that
  // copies the list gets separate counts.
  static std::vector<CCorvelDocTemplate> templates = {
      CCorvelDocTemplate(kIdsMainTemplate), CCorvelDocTemplate(kIdsQvxBankTemplate),
      CCorvelDocTemplate(kIdsTarrowBankTemplate), CCorvelDocTemplate(kIdsFloppyBankTemplate)};
  return templates;
}
