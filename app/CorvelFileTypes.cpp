/*
 * Registers the program's bank types with the desktop for the current user and maps file
 * extensions to type names. Registration reads the document templates once, renders a MIME
 * package, a desktop entry and the user's default-application list from them, writes those that
 * differ from what is on disk, and then has the desktop's tools rebuild their databases. The
 * lookups read the templates afresh on each call and add a fixed table of audio types. The lists
 * hold type names, not extensions, so a file matches when its extension's name is in the list.
 */
#include "app/CorvelFileTypes.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <system_error>

#include "app/CCorvelDocTemplate.h"

namespace {
// Serves both as the file's name in the applications folder and as the value written to the
// default list; the two must match for the desktop to find the entry.
constexpr char kDesktopFileName[] = "tarrow.desktop";

std::filesystem::path EnvFolder(const char* variable, const char* underHome) {
  // A relative value counts as unset, as the XDG base directory rules require.
  if (const char* v = std::getenv(variable); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / underHome;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

QByteArray XmlText(const std::u16string& s) { return Q(s).toHtmlEscaped().toUtf8(); }

// The program's path as one argument of a desktop entry's Exec line: quoted,
// with the characters that are special inside quotes escaped, then with the
// backslashes of the entry's own string escaping doubled; '%' is doubled so
// that no part of the path reads as a field code.
QByteArray ExecArgument(const std::filesystem::path& program) {
  // With the path /opt/a$b the loop gives "/opt/a\$b" and the final replace "/opt/a\\$b". The
  // replace has to come last because it must also double the backslashes the loop added; a
  // backslash in the path itself ends up as four.
  QByteArray quoted = "\"";
  for (const char c : program.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    if (c == '\n' || c == '\r') continue;  // an entry's value is one line
    quoted += c;
  }
  quoted += '"';
  return quoted.replace("\\", "\\\\");
}

struct BankType {
  std::string mime;
  std::u16string name, extension;
};

std::vector<BankType> BankTypes() {
  std::vector<BankType> types;
  for (const CCorvelDocTemplate& t : CorvelDocTemplates()) {
    const std::u16string id = t.GetDocString(CCorvelDocTemplate::kRegFileTypeId);
    // A template without a type id has nothing to build a MIME type from, so it is not registered.
    if (id.empty()) continue;
    std::u16string name = t.GetDocString(CCorvelDocTemplate::kRegFileTypeName);
    // The extension keeps its leading dot, which both the glob pattern and the lookup by extension
    // count on.
    types.push_back({CorvelMimeTypeOfTypeId(id), name.empty() ? id : name,
                     Lower(t.GetDocString(CCorvelDocTemplate::kFilterExt))});
  }
  return types;
}

QByteArray MimePackage(const std::vector<BankType>& types) {
  QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const BankType& t : types) {
    x += "  <mime-type type=\"" + QByteArray::fromStdString(t.mime) + "\">\n";
    x += "    <comment>" + XmlText(t.name) + "</comment>\n";
    if (!t.extension.empty()) x += "    <glob pattern=\"*" + XmlText(t.extension) + "\"/>\n";
    x += "  </mime-type>\n";
  }
  return x + "</mime-info>\n";
}

QByteArray DesktopEntry(const std::vector<BankType>& types, const std::filesystem::path& program) {
  QByteArray mimes;
  // Each type ends with a semicolon, the last one too, as desktop entry lists are written.
  for (const BankType& t : types) mimes += QByteArray::fromStdString(t.mime) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tarrow\n"
         "Comment=Software sampler\n"
         "Exec=" + ExecArgument(program) + " %f -ns\n"
         "Terminal=false\n"
         "Categories=AudioVideo;Audio;Music;\n"
         "MimeType=" + mimes + "\n";
}

// The list with each of the types' default set to the program, other lines
// and sections kept as they were.
QByteArray MimeApps(const QByteArray& old, const std::vector<BankType>& types) {
  QList<QByteArray> lines = old.split('\n');
  // A final newline leaves an empty last element. Dropping it, and adding one newline back at the
  // end, keeps an already registered list byte for byte the same, so it is not written again.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  // The section's entries lie between its header and end, which is the next header or the end of
  // the list.
  qsizetype section = -1, end = lines.size();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray l = lines[i].trimmed();
    if (!l.startsWith('[')) continue;
    if (section >= 0) {
      end = i;
      break;
    }
    if (l == "[Default Applications]") section = i;
  }
  if (section < 0) {
    if (!lines.isEmpty() && !lines.back().trimmed().isEmpty()) lines.append(QByteArray());
    lines.append("[Default Applications]");
    section = lines.size() - 1;
    end = lines.size();
  }
  for (const BankType& t : types) {
    const QByteArray key = QByteArray::fromStdString(t.mime);
    const QByteArray line = key + "=" + kDesktopFileName;
    bool found = false;
    // No break after a match: repeated lines for the same type all get the program's value.
    for (qsizetype i = section + 1; i < end; ++i) {
      const qsizetype eq = lines[i].indexOf('=');
      if (eq > 0 && lines[i].left(eq).trimmed() == key) {
        lines[i] = line;
        found = true;
      }
    }
    // Moving end along keeps the new line inside the section, so a second template with the same
    // MIME type finds it instead of adding another.
    if (!found) lines.insert(end++, line);
  }
  return lines.join('\n') + "\n";
}

QByteArray ReadAll(const std::filesystem::path& file) {
  QFile f(QString::fromStdString(file.string()));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the file through a temporary beside it when its contents differ;
// true when it was written.
bool WriteIfChanged(const std::filesystem::path& file, const QByteArray& contents) {
  // False means either unchanged or failed. A failure to create the folder is not checked here,
  // since opening the new file then fails as well.
  QFile old(QString::fromStdString(file.string()));
  if (old.open(QIODevice::ReadOnly) && old.readAll() == contents) return false;
  old.close();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  QSaveFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(contents);
  return f.commit();
}

// Runs an installed tool with its arguments, no shell between.
void RunTool(const char* name, const std::filesystem::path& folder) {
  // A tool that is not installed is skipped silently.
  const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(name));
  if (exe.isEmpty()) return;
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(exe, {QString::fromStdString(folder.string())});
  // Blocks the caller for up to 15 seconds; the second wait lets a killed process end before p is
  // destroyed.
  if (!p.waitForFinished(15000)) p.kill();
  p.waitForFinished(1000);
}

struct AudioType {
  const char16_t* extension;
  const char16_t* name;
};
// ".aif" and ".aiff" share their name, as they share their format.
constexpr AudioType kAudioTypes[] = {
    {u".wav", u"WAV Audio"}, {u".aif", u"AIFF Audio"}, {u".aiff", u"AIFF Audio"},
    {u".rx2", u"REX2 Loop"}, {u".mp3", u"MP3 Audio"},
};
}  // namespace

CorvelFileTypeFiles CorvelFileTypeLocations() {
  const std::filesystem::path data = EnvFolder("XDG_DATA_HOME", ".local/share");
  const std::filesystem::path config = EnvFolder("XDG_CONFIG_HOME", ".config");
  return {data / "mime" / "packages" / "tarrow.xml", data / "applications" / kDesktopFileName,
          config / "mimeapps.list"};
}

// Letters and digits stay, separators become '-', anything else is dropped: "Foo.Bank 2" gives
// "application/x-foo-bank2".
std::string CorvelMimeTypeOfTypeId(const std::u16string& typeId) {
  std::string mime = "application/x-";
  for (const char16_t c : Lower(typeId)) {
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
      mime += static_cast<char>(c);
    else if (c == u'.' || c == u'-' || c == u'_')
      mime += '-';
  }
  return mime;
}

// Returns how many of the three files were written, 0 to 3. The tools run after the writes because
// they read those folders.
int RegisterFileTypes(const std::filesystem::path& program) {
  const std::vector<BankType> types = BankTypes();
  const CorvelFileTypeFiles at = CorvelFileTypeLocations();
  const bool mime = WriteIfChanged(at.mimePackage, MimePackage(types));
  const bool desktop = WriteIfChanged(at.desktopEntry, DesktopEntry(types, program));
  const bool apps = WriteIfChanged(at.mimeApps, MimeApps(ReadAll(at.mimeApps), types));
  std::error_code ec;
  // Two levels up from the package file, since the tool takes the folder that contains "packages".
  const std::filesystem::path mimeFolder = at.mimePackage.parent_path().parent_path();
  // The database is built again when the package changed or was never built.
  if (mime || !std::filesystem::exists(mimeFolder / "mime.cache", ec)) RunTool("update-mime-database", mimeFolder);
  if (desktop) RunTool("update-desktop-database", at.desktopEntry.parent_path());
  return int(mime) + int(desktop) + int(apps);
}

std::u16string CorvelRegisteredTypeName(const std::u16string& extension) {
  const std::u16string ext = Lower(extension);
  // Turns away an empty extension and a lone dot; bank types are then tried before audio types, so
  // they win a shared extension.
  if (ext.size() < 2 || ext[0] != u'.') return {};
  for (const BankType& t : BankTypes())
    if (t.extension == ext) return t.name;
  for (const AudioType& a : kAudioTypes)
    if (ext == a.extension) return a.name;
  return {};
}

// The bank list gets one entry per template, empty where it has no name. "AIFF Audio" can appear
// twice in the audio list, once for each extension.
void BuildExtensionLists(std::vector<std::u16string>* bankTypeNames, std::vector<std::u16string>* audioTypeNames) {
  bankTypeNames->clear();
  for (const CCorvelDocTemplate& t : CorvelDocTemplates())
    bankTypeNames->push_back(t.GetDocString(CCorvelDocTemplate::kRegFileTypeName));
  audioTypeNames->clear();
  for (const AudioType& a : kAudioTypes) {
    const std::u16string name = CorvelRegisteredTypeName(a.extension);
    if (!name.empty()) audioTypeNames->push_back(name);
  }
}

bool ItemHasListedExtension(const std::filesystem::path& file, const std::vector<std::u16string>& names) {
  const std::u16string name = CorvelRegisteredTypeName(file.extension().u16string());
  // Must come before the loop: an unknown extension would otherwise match an empty entry in the
  // bank list. "Kick.WAV" becomes ".wav", then "WAV Audio", and is looked up by that name.
  if (name.empty()) return false;
  for (const std::u16string& n : names)
    if (n == name) return true;
  return false;
}
