#pragma once
// The document templates: the main one creates the program's one document;
// the three others only carry the strings of the bank file types, which the
// file associations and the bank type names read.
#include <memory>
#include <string>
#include <vector>

class CCorvelDoc;
class CCorvelExplorerApp;

class CCorvelDocTemplate {
 public:
  // The fields of a template's document string, in their order.
  enum DocStringIndex {
    kWindowTitle = 0,
    kDocName,
    kFileNewName,
    kFilterName,
    kFilterExt,
    kRegFileTypeId,
    kRegFileTypeName,
    kFieldCount,
  };

  explicit CCorvelDocTemplate(int resourceId);

  int ResourceId() const { return resourceId_; }
  // The field, or empty when the string has fewer fields.
  std::u16string GetDocString(DocStringIndex index) const;

  // Creates the document under a busy cursor; null, after message 61700,
  // when it cannot be made or its new-document initialisation fails.
  std::unique_ptr<CCorvelDoc> OpenDocumentFile(CCorvelExplorerApp* app);
  // "Untitled", with no number.
  static std::u16string DefaultTitle();
  int UntitledCount() const { return untitledCount_; }

 private:
  int resourceId_;
  std::vector<std::u16string> fields_;
  int untitledCount_ = 0;
};

// The four templates in the order they are registered: 101 (the main one),
// 104, 102, 103.
std::vector<CCorvelDocTemplate>& CorvelDocTemplates();
