/*
 * Keeps the list of templates in a kind's folder: scanning, saving the order, deleting and
 * renaming. The files present decide which templates exist, while the table of contents only
 * decides their order. Deleting and renaming therefore leave the table alone, and the next scan
 * drops names whose file is gone.
 */
#include "views/templates/TemplateStore.h"

#include <xercesc/dom/DOM.hpp>

#include <QSaveFile>
#include <QString>
#include <filesystem>
#include <set>
#include <system_error>

#include "views/templates/TemplateFile.h"

using namespace xercesc;

namespace {
constexpr char16_t kTocName[] = u"template.toc";
constexpr char16_t kTemplateExtension[] = u".xml";

std::string Utf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }
}  // namespace

int ScanTemplateFolder(const std::u16string& kind, std::vector<std::u16string>& list) {
  std::filesystem::path folder = TemplateKindFolder(kind);
  if (folder.empty()) return static_cast<int>(list.size());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);

  std::set<std::u16string> names;
  const std::u16string ext = kTemplateExtension;
  // An error ends the walk but keeps the names found so far. The size test skips a file called
  // just ".xml", so no name is empty.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::u16string file = it->path().filename().u16string();
    if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0)
      names.insert(file.substr(0, file.size() - ext.size()));
  }

  std::filesystem::path toc = folder / std::filesystem::path(std::u16string(kTocName));
  if (std::filesystem::exists(toc, ec)) {
    if (DOMDocument* doc = ParseTemplateDocument(toc)) {
      // In the table written below, toc is the root itself, which this call reaches through its
      // fallback to the root.
      DOMElement* root = FindFirstElement(doc, u"toc");
      for (DOMElement* item = root ? root->getFirstElementChild() : nullptr; item;
           item = item->getNextElementSibling()) {
        if (std::u16string(item->getTagName()) != u"item") continue;
        std::u16string text;
        for (DOMNode* n = item->getFirstChild(); n; n = n->getNextSibling())
          if (n->getNodeType() == DOMNode::TEXT_NODE) {
            text = n->getNodeValue();
            break;
          }
        // Erasing the name makes a repeated item count once and leaves in the set just the files
        // the table does not list. An item without text matches nothing.
        if (auto found = names.find(text); found != names.end()) {
          list.push_back(text);
          names.erase(found);
        }
      }
    }
  }
  // Unlisted templates follow in the set's sorted order. The count returned includes entries the
  // caller already had in the list.
  list.insert(list.end(), names.begin(), names.end());
  return static_cast<int>(list.size());
}

bool WriteTemplateToc(const std::u16string& kind, const std::vector<std::u16string>& names) {
  std::filesystem::path folder = TemplateKindFolder(kind);
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string text = "<?xml version=\"1.0\" ?>\r\n<toc>\r\n";
  for (const std::u16string& name : names) text += "<item>" + TemplateEscape(Utf8(name)) + "</item>\r\n";
  text += "</toc>\r\n";
  // The old table stays until the new one is complete on disk.
  QSaveFile f(QString::fromStdU16String((folder / std::filesystem::path(std::u16string(kTocName))).u16string()));
  if (!f.open(QIODevice::WriteOnly)) return false;
  // A short write must be cancelled, or commit would replace the old table with a cut one.
  if (f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

bool DeleteTemplateFile(const std::u16string& kind, const std::u16string& name) {
  std::filesystem::path file = TemplateFilePath(kind, name);
  if (file.empty()) return false;
  std::error_code ec;
  // A file that was not there also gives false, though ec stays clear.
  return std::filesystem::remove(file, ec) && !ec;
}

bool RenameTemplateFile(const std::u16string& kind, const std::u16string& oldName, const std::u16string& newName) {
  std::filesystem::path from = TemplateFilePath(kind, oldName), to = TemplateFilePath(kind, newName);
  if (from.empty() || to.empty()) return false;
  std::error_code ec;
  // The target is checked first because a rename can silently replace an existing file. A renamed
  // template not yet in the table is listed among the unlisted ones at the end.
  if (!std::filesystem::is_regular_file(from, ec) || std::filesystem::exists(to, ec)) return false;
  std::filesystem::rename(from, to, ec);
  return !ec;
}
