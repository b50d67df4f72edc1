/*
 * Reads and writes template files, in which nested XML elements spell out a parameter's path and
 * an index attribute holds a numeric path part. Saving turns parameter numbers into paths, groups
 * neighbouring values under shared elements and replaces the file in one step. Loading parses the
 * file into a DOM tree, rebuilds the paths by walking it and turns them back into numbers. Both
 * directions take a path prefix and an index offset from the entry's section title, so the title
 * has to be set before either call. One parser serves all reads and owns the document it returns.
 */
#include "views/templates/TemplateFile.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <QSaveFile>
#include <QString>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <system_error>

#include "app/CorvelAppSettings.h"
#include "app/CorvelMessageBox.h"
#include "model/UCvEffectCreator.h"
#include "platform/CorvelGuidText.h"
#include "resources/CorvelResources.h"
#include "views/templates/TemplatePaths.h"

using namespace xercesc;

namespace {

std::string Utf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }
// Xerces may hand back null for a missing text; it becomes an empty string here.
std::u16string FromXml(const XMLCh* s) { return s ? std::u16string(s) : std::u16string(); }

// Nested templates are a few levels deep; anything deeper is not ours and is
// not followed, so that a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 32;

// Xerces has to be initialised before a parser is created. If that fails, parser_ stays null and
// ParseTemplateDocument reports kTemplateNoParser.
class TemplateParser {
 public:
  TemplateParser() {
    try {
      XMLPlatformUtils::Initialize();
    } catch (const XMLException& e) {
      ShowMessageBox(u"Error during Xerces-c Initialization.\n  Exception message:" + FromXml(e.getMessage()), 0,
                     CorvelSystemIcon::kNone, {kIdsOk});
      return;
    }
    parser_ = std::make_unique<XercesDOMParser>();
    // Templates are plain data: no DTD, no outside entities, no namespaces.
    parser_->setValidationScheme(XercesDOMParser::Val_Never);
    parser_->setDoNamespaces(false);
    parser_->setDoSchema(false);
    parser_->setLoadExternalDTD(false);
    parser_->setDisableDefaultEntityResolution(true);
    // Entities are expanded into plain text nodes, where LeafText looks for them, instead of being
    // wrapped in reference nodes.
    parser_->setCreateEntityReferenceNodes(false);
    parser_->setErrorHandler(&errors_);
  }
  XercesDOMParser* Get() { return parser_.get(); }

 private:
  // Declared before parser_ so that it is destroyed after it: the parser holds a plain pointer to
  // this handler.
  HandlerBase errors_;  // throws at every error, so that a bad file never yields a half document
  std::unique_ptr<XercesDOMParser> parser_;
};

// Created at the first use and kept, so a failed initialisation is reported once and not retried.
TemplateParser& SharedTemplateParser() {
  static TemplateParser parser;
  return parser;
}

void ShowParseError(const std::filesystem::path& path, const std::u16string& message) {
  ShowMessageBox(u"Error while parsing " + path.u16string() + u"\n  Exception message:" + message, 0,
                 CorvelSystemIcon::kNone, {kIdsOk});
}

const char* SkipBlank(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')) ++p;
  return p;
}

// Reads the number at the start of the text whatever the locale: " +12.5dB" gives 12.5, and text
// without a number gives 0. std::from_chars accepts neither leading blanks nor a plus sign, so
// both are skipped first.
double LeadingDouble(const std::string& text) {
  const char* p = SkipBlank(text.data(), text.data() + text.size());
  const char* end = text.data() + text.size();
  if (p < end && *p == '+') ++p;
  double d = 0;
  auto r = std::from_chars(p, end, d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range in either direction: the nearest a double holds.
    bool negative = p < end && *p == '-';
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return r.ec == std::errc() ? d : 0.0;
}

// Held to the 32-bit range in two steps: text too big even for a long long is caught by the error
// code, and one like "3000000000" parses and is then cut to INT32_MAX. "12.7" gives 12.
int32_t LeadingInt(const std::string& text) {
  const char* p = SkipBlank(text.data(), text.data() + text.size());
  const char* end = text.data() + text.size();
  if (p < end && *p == '+') ++p;
  long long v = 0;
  auto r = std::from_chars(p, end, v);
  if (r.ec == std::errc::result_out_of_range) return p < end && *p == '-' ? INT32_MIN : INT32_MAX;
  if (r.ec != std::errc()) return 0;
  if (v < INT32_MIN) return INT32_MIN;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Returns the first text or CDATA child alone; text after a comment inside the element is not
// joined to it. An element without text gives an empty string.
std::string LeafText(const DOMElement* leaf) {
  for (const DOMNode* n = leaf->getFirstChild(); n; n = n->getNextSibling())
    if (n->getNodeType() == DOMNode::TEXT_NODE || n->getNodeType() == DOMNode::CDATA_SECTION_NODE)
      return Utf8(FromXml(n->getNodeValue()));
  return {};
}

// The writer puts a line break between a start tag and its text, which has to go before a label or
// GUID is used. Blanks a label itself began with go too.
std::u16string TrimLeading(std::u16string s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n')) ++i;
  return s.substr(i);
}

bool HasElementChild(const DOMElement* e) { return e->getFirstElementChild() != nullptr; }

// Extends pathSoFar by the element's name and index and descends until an element has no child
// elements. For example, a label element inside initial-controller with index 2 has the path
// "initial-controller/2/label". pathSoFar is either empty or ends in a slash.
void ReadTemplateElements(const DOMElement* element, const std::u16string& pathSoFar, int offset, int depth,
                          TemplateEntry& entry) {
  if (depth > kMaxDepth) return;
  for (const DOMElement* child = element->getFirstElementChild(); child; child = child->getNextElementSibling()) {
    std::u16string name = FromXml(child->getTagName());
    std::u16string index = FromXml(child->getAttribute(u"index"));
    if (!index.empty()) {
      // Stored indices are relative to the section, and the offset brings them back: a stored 3
      // with an offset of 2 becomes 5. The sum is made in long long because LeadingInt can return
      // INT32_MAX. With no offset the index text is used as it stands.
      if (offset != 0)
        index = QString::number(static_cast<long long>(LeadingInt(Utf8(index))) + offset).toStdU16String();
      name += u"/" + index;
    }
    std::u16string path = pathSoFar + name;
    if (HasElementChild(child)) {
      ReadTemplateElements(child, path + u"/", offset, depth + 1, entry);
      continue;
    }
    std::u16string type = FromXml(child->getAttribute(u"type"));
    // A string leaf is taken as a label without looking at its path, so labels keep the order they
    // have in the file.
    if (type == u"string") {
      if (entry.labels.size() < kTemplateMaxLabels)
        entry.labels.push_back(TrimLeading(QString::fromStdString(LeafText(child)).toStdU16String()));
      continue;
    }
    int32_t number = TemplatePathToIdW(path);
    // A path that belongs to no parameter is passed over, and the rest of the file is still read.
    if (number == -1) continue;
    // Effect types are stored as GUID text but held in the entry as a float code, so they bypass
    // ReadTypedValue. Text that is no GUID is treated as an empty GUID.
    if (IsEffectTypeNumber(number)) {
      CorvelGuid guid{};
      std::u16string text = TrimLeading(QString::fromStdString(LeafText(child)).toStdU16String());
      if (!CorvelGuidFromString(text, &guid)) guid = CorvelGuid{};
      entry.SetValue(number, ControlValue::Float(CorvelEffectTypeCode(guid)));
    } else {
      entry.SetValue(number, ReadTypedValue(child));
    }
  }
}

// These names are the ones ReadTypedValue recognises, so the two have to change together. Null
// leaves the type attribute out.
const char* TypeName(const ControlValue& v) {
  switch (v.kind) {
    case kCorvelValueFloat: return "float";
    case kCorvelValueInt: return "long";
    case kCorvelValueBool: return "bool";
    case kCorvelValueDouble: return "double";
    default: return nullptr;
  }
}

// The writer of one file: the stack of open groups and the text so far.
class TemplateWriter {
 public:
  TemplateWriter(std::string prefix, int offset) : prefix_(std::move(prefix)), offset_(offset) {}

  void Line(const std::string& s) { out_ += s + "\r\n"; }
  void StartTag(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::string s = "<" + name + " ";
    for (const auto& [k, v] : attributes) s += k + "=\"" + TemplateEscape(v) + "\" ";
    Line(s + ">");
  }

  // Writes one value, reusing the groups left open by the previous one. The path is cut into names
  // with optional indices; groups both paths share stay open, the others are closed and the
  // missing ones opened. After "initial-controller/1/label", the path "initial-controller/2/label"
  // closes the first group and opens one with index 2. Values in any order give well-formed XML,
  // but sorted ones give fewer groups.
  void Value(const std::string& fullPath, const char* type, const std::string& text) {
    std::string path = prefix_.empty() ? fullPath : TemplateRelativePath(fullPath);
    std::vector<std::string> parts;
    SplitTemplatePath(path, &parts);
    struct Pair {
      std::string name;
      int index;
      bool hasIndex;
    };
    std::vector<Pair> pairs;
    for (size_t i = 0; i < parts.size(); ++i) {
      Pair p{parts[i], 0, false};
      // A part that begins with a digit is the index of the name before it. It becomes an
      // attribute because an XML element name cannot begin with a digit.
      if (i + 1 < parts.size() && !parts[i + 1].empty() && parts[i + 1][0] >= '0' && parts[i + 1][0] <= '9') {
        p.index = TemplateIndexToStored(std::atoi(parts[i + 1].c_str()), offset_);
        p.hasIndex = true;
        ++i;
      }
      pairs.push_back(p);
    }
    if (pairs.empty()) return;
    // The last pair is the value's own element, so it is written anew each time and is not kept
    // open.
    size_t groups = pairs.size() - 1, depth = 0;
    while (depth < groups && depth < open_.size() && open_[depth].name == pairs[depth].name &&
           open_[depth].index == pairs[depth].index && open_[depth].hasIndex == pairs[depth].hasIndex)
      ++depth;
    CloseTo(depth);
    for (size_t i = depth; i < groups; ++i) {
      if (pairs[i].hasIndex)
        StartTag(pairs[i].name, {{"index", std::to_string(pairs[i].index)}});
      else
        StartTag(pairs[i].name, {});
      open_.push_back({pairs[i].name, pairs[i].index, pairs[i].hasIndex});
    }
    const Pair& leaf = pairs.back();
    std::vector<std::pair<std::string, std::string>> attributes;
    if (leaf.hasIndex) attributes.emplace_back("index", std::to_string(leaf.index));
    if (type) attributes.emplace_back("type", type);
    StartTag(leaf.name, attributes);
    // The closing tag follows the text directly, so no trailing blank becomes part of a label.
    Line(TemplateEscape(text) + "</" + leaf.name + ">");
  }

  // Closes the innermost group first, until depth groups are left open.
  void CloseTo(size_t depth) {
    while (open_.size() > depth) {
      Line("</" + open_.back().name + ">");
      open_.pop_back();
    }
  }
  const std::string& Text() const { return out_; }

 private:
  struct Open {
    std::string name;
    int index;
    bool hasIndex;
  };
  std::string prefix_;
  int offset_;
  std::vector<Open> open_;
  std::string out_;
};

}  // namespace

// The empty last part makes the path end in a separator.
std::filesystem::path GetTemplatesFolder() { return GetUserCompanyFolder() / "Tarrow Family" / "Templates" / ""; }

bool IsTemplateFileName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c == u'/' || c == 0) return false;
  return true;
}

std::filesystem::path TemplateKindFolder(const std::u16string& kind) {
  if (!IsTemplateFileName(kind)) return {};
  return GetTemplatesFolder() / std::filesystem::path(kind);
}

// An empty path means that a name was refused, which callers report as kTemplateBadName. The
// extension is appended to the text, so a name with a dot keeps it: "v1.2" becomes "v1.2.xml".
std::filesystem::path TemplateFilePath(const std::u16string& kind, const std::u16string& name) {
  if (!IsTemplateFileName(kind) || !IsTemplateFileName(name)) return {};
  return TemplateKindFolder(kind) / std::filesystem::path(name + u".xml");
}

// The numbers lie 4096 apart, starting from 901: 901 + 4 * 4096 = 17285.
bool IsEffectTypeNumber(int32_t number) {
  return number == 901 || number == 4997 || number == 9093 || number == 13189 || number == 17285;
}

// Serves both element text and attribute values in double quotes, hence the quote. Going byte by
// byte suits UTF-8, since these four characters do not occur inside a multi-byte sequence.
std::string TemplateEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string TemplateValueText(const ControlValue& v) {
  char buf[64];
  switch (v.kind) {
    case kCorvelValueFloat:
    case kCorvelValueDouble: {
      double d = v.kind == kCorvelValueFloat ? static_cast<double>(v.RawFloat()) : v.RawDouble();
      // Six significant digits, with a point in every locale: 0.1234567 is written as 0.123457, so
      // a value can come back slightly rounded. The longest such text is far shorter than the
      // buffer.
      auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 6);
      return std::string(buf, r.ptr);
    }
    case kCorvelValueInt: return std::to_string(v.RawInt());
    case kCorvelValueBool: return v.RawByte() ? "1" : "0";
    default: return "<unknown>";
  }
}

// The reverse of what loading does: the value becomes a float code, and the effect creator looks
// up the GUID for it. Without a creator, or for a code it does not know, the text is that of an
// empty GUID.
std::u16string EffectTypeToGuidText(const ControlValue& value) {
  float code = 0;
  switch (value.kind) {
    case kCorvelValueFloat: code = value.RawFloat(); break;
    case kCorvelValueInt: code = static_cast<float>(value.RawInt()); break;
    case kCorvelValueBool: code = value.RawByte() ? 1.0f : 0.0f; break;
    case kCorvelValueDouble: code = static_cast<float>(value.RawDouble()); break;
    default: break;
  }
  CorvelGuid guid{};
  if (gCvEffectCreator) {
    int32_t index = gCvEffectCreator->IndexOfTypeCode(code);
    if (index >= 0) guid = gCvEffectCreator->GetGuid(index);
  }
  return CorvelGuidToString(guid);
}

// Builds the whole text in memory before touching the file, so the disk sees one write.
int SaveTemplateFile(const TemplateEntry& entry) {
  std::filesystem::path file = TemplateFilePath(entry.module, entry.name);
  if (file.empty()) return kTemplateBadName;
  std::error_code ec;
  // The error code is not looked at here: if the folder is missing afterwards, opening the file
  // fails and that is reported.
  std::filesystem::create_directories(file.parent_path(), ec);

  TemplateWriter w(SectionPathPrefix(Utf8(entry.sectionTitle)), CordIndexOffset(entry.sectionTitle));
  w.Line("<?xml version=\"1.0\" ?>");
  w.StartTag("template", {{"module", Utf8(entry.module)}, {"name", Utf8(entry.name)}});
  for (size_t i = 0; i < entry.labels.size() && i < kTemplateMaxLabels; ++i)
    w.Value("initial-controller/" + std::to_string(i + 1) + "/label", "string", Utf8(entry.labels[i]));
  for (const auto& [number, value] : entry.values) {
    std::string path = TemplateIdToPath(number);
    if (IsEffectTypeNumber(number))
      w.Value(path, "guid", Utf8(EffectTypeToGuidText(value)));
    else
      w.Value(path, TypeName(value), TemplateValueText(value));
  }
  // The groups of the last value are still open and have to be closed before the root element.
  w.CloseTo(0);
  w.Line("</template>");

  // The old file stays until the new one is complete on disk.
  QSaveFile f(QString::fromStdU16String(file.u16string()));
  if (!f.open(QIODevice::WriteOnly)) return kTemplateWriteFailed;
  const std::string& text = w.Text();
  // A short write, as on a full disk, drops the temporary file and leaves the old template in
  // place.
  if (f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    f.cancelWriting();
    return kTemplateWriteFailed;
  }
  return f.commit() ? kTemplateOk : kTemplateWriteFailed;
}

// Returns a document owned by the shared parser. It must not be deleted, and it is gone at the
// next call, which empties the pool, so callers copy what they need first. A failure shows a
// message, except when there is no parser, and returns null; status may be null.
xercesc::DOMDocument* ParseTemplateDocument(const std::filesystem::path& path, int* status) {
  auto result = [&](int s) {
    if (status) *status = s;
  };
  XercesDOMParser* parser = SharedTemplateParser().Get();
  if (!parser) {
    result(kTemplateNoParser);
    return nullptr;
  }
  parser->resetDocumentPool();
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    ShowParseError(path, u"The file cannot be read.");
    result(kTemplateMissing);
    return nullptr;
  }
  // Checked before parsing, because the DOM holds the whole file in memory.
  if (size > kTemplateMaxFileBytes) {
    ShowParseError(path, u"The file is too large for a template.");
    result(kTemplateTooLarge);
    return nullptr;
  }
  std::u16string message;
  try {
    parser->parse(path.u16string().c_str());
    DOMDocument* doc = parser->getDocument();
    if (doc && doc->getDocumentElement()) {
      result(kTemplateOk);
      return doc;
    }
    message = u"The file holds no element.";
  } catch (const SAXParseException& e) {
    message = FromXml(e.getMessage());
  } catch (const XMLException& e) {
    message = FromXml(e.getMessage());
  } catch (const DOMException& e) {
    message = FromXml(e.getMessage());
  } catch (...) {
    message = u"Unexpected exception";
  }
  // Frees whatever was built before the failure.
  parser->resetDocumentPool();
  ShowParseError(path, message);
  result(kTemplateMalformed);
  return nullptr;
}

// getElementsByTagName searches below the root and leaves out the root itself. A file whose root
// is the wanted element therefore usually ends at the last line, which returns the root; a root
// with another name is returned too if nothing matches.
xercesc::DOMElement* FindFirstElement(xercesc::DOMDocument* document, const char16_t* tag) {
  if (!document) return nullptr;
  DOMElement* root = document->getDocumentElement();
  if (!root) return nullptr;
  DOMNodeList* list = root->getElementsByTagName(tag);
  if (list && list->getLength() > 0) return static_cast<DOMElement*>(list->item(0));
  return root;
}

// A missing or unknown type gives an empty value. A bool is read as a number, as the writer stores
// it: "1" is true, while the word "true" reads as 0 and so gives false.
ControlValue ReadTypedValue(const xercesc::DOMElement* leaf) {
  std::string text = LeafText(leaf);
  std::u16string type = FromXml(leaf->getAttribute(u"type"));
  if (type == u"float") return ControlValue::Float(static_cast<float>(LeadingDouble(text)));
  if (type == u"long") return ControlValue::Int(LeadingInt(text));
  if (type == u"double") return ControlValue::Double(LeadingDouble(text));
  if (type == u"bool") return ControlValue::Bool(LeadingInt(text) != 0);
  return ControlValue::None();
}

int LoadTemplateFile(TemplateEntry& entry) {
  std::filesystem::path file = TemplateFilePath(entry.module, entry.name);
  if (file.empty()) return kTemplateBadName;
  int offset = CordIndexOffset(entry.sectionTitle);
  std::string prefix = SectionPathPrefix(Utf8(entry.sectionTitle));
  // Puts the section's prefix in front of the relative paths in the file; without a prefix the
  // paths are taken as complete.
  std::u16string base = prefix.empty() ? u"" : QString::fromStdString(prefix + "/").toStdU16String();
  int status = kTemplateOk;
  DOMDocument* doc = ParseTemplateDocument(file, &status);
  if (!doc) return status;
  // A failed read leaves the entry as it was: the values go in only once the file is read.
  TemplateEntry read;
  ReadTemplateElements(FindFirstElement(doc, u"template"), base, offset, 0, read);
  // Values the file does not mention keep what the entry had, and labels are added behind the
  // existing ones, so a caller wanting just the file's content passes a fresh entry.
  for (const auto& [n, v] : read.values) entry.SetValue(n, v);
  entry.labels.insert(entry.labels.end(), read.labels.begin(), read.labels.end());
  return kTemplateOk;
}
