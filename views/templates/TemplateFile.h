#pragma once
// A template: a named set of parameter values of one kind of editor section,
// kept as a small XML file in the kind's folder so that it can be applied to
// any section of that kind later. The values are stored under their path
// names, relative to the section's block when the section has one, so that a
// template saved from one envelope, LFO or effect serves the others.
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "controls/ControlValue.h"

struct TemplateEntry {
  std::u16string name;          // the file name without ".xml"
  std::u16string module;        // the template kind, also the kind folder's name
  std::u16string sectionTitle;  // the section instance saved from or applied to; not stored
  std::map<int32_t, ControlValue> values;
  std::vector<std::u16string> labels;  // label i belongs to initial controller i + 1

  void SetValue(int32_t number, const ControlValue& value) { values[number] = value; }
};

// What reading a template file or table of contents came to.
enum TemplateStatus : int {
  kTemplateOk = 0,
  kTemplateMissing = 1,      // no such file, or it cannot be read
  kTemplateMalformed = 2,    // not well-formed XML
  kTemplateTooLarge = 3,     // larger than any template the program writes could be
  kTemplateNoParser = 4,     // the XML library could not start
  kTemplateBadName = 5,      // a name or kind that is no single file name
  kTemplateWriteFailed = 6,  // the folder or the file could not be written
};

// The most labels a template carries, and the largest file read.
inline constexpr size_t kTemplateMaxLabels = 16;
inline constexpr uintmax_t kTemplateMaxFileBytes = 4u << 20;

// The user's templates folder, and a kind's folder in it.
std::filesystem::path GetTemplatesFolder();
std::filesystem::path TemplateKindFolder(const std::u16string& kind);
// True for a text usable as one file or folder name: not empty, no "/",
// no NUL, not "." or "..".
bool IsTemplateFileName(const std::u16string& name);
// The file of a template; empty when kind or name is not a usable name.
std::filesystem::path TemplateFilePath(const std::u16string& kind, const std::u16string& name);

// Writes the entry's file in its kind folder (made when missing), replacing
// an old file of that name only once the new one is complete.
int SaveTemplateFile(const TemplateEntry& entry);
// Adds the values and labels of the file named by name and module, read
// under sectionTitle. A file that cannot be read adds nothing; a parse
// failure also shows the parse message.
int LoadTemplateFile(TemplateEntry& entry);

// The parse of one file, held until the next parse; the document or null.
// status (when given) tells why there is none.
xercesc::DOMDocument* ParseTemplateDocument(const std::filesystem::path& path, int* status = nullptr);
// The first element named tag below the root, in document order; else the
// root itself; null without a document.
xercesc::DOMElement* FindFirstElement(xercesc::DOMDocument* document, const char16_t* tag);
// A leaf's value by its "type" attribute.
ControlValue ReadTypedValue(const xercesc::DOMElement* leaf);
// The braced GUID text of an effect type value.
std::u16string EffectTypeToGuidText(const ControlValue& value);
bool IsEffectTypeNumber(int32_t number);

// The text forms of the file: value texts and entity references.
std::string TemplateValueText(const ControlValue& value);
std::string TemplateEscape(const std::string& text);
