// The application's settings, its file types on the desktop and the type
// names by which it knows banks and audio files.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/CCorvelDocTemplate.h"
#include "app/CorvelAppSettings.h"
#include "app/CorvelFileTypes.h"
#include "os/OsRegistry.h"
#include "tests/app/AppRig.h"

namespace {
// A missing file gives an empty string rather than an error, so a test that looks for text in a
// file that was not written fails in its own expectation.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// Makes the parent folders first, because a test may write into a config folder that does not
// exist yet. The stream is a temporary that closes at the end of its statement, so the next read
// sees the text. Spit(p, Slurp(p) + "x") appends, since the old text is read before the file is
// truncated.
void Spit(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Points the user's data and config folders at a test's own for its run.
class XdgFolders {
 public:
  // dir_ is a member, so it exists before this body runs. Each old value is copied into a string
  // at once, because a later setenv may invalidate the pointer that getenv gave.
  XdgFolders() {
    for (int i = 0; i < 2; ++i) {
      const char* v = std::getenv(kNames[i]);
      saved_[i] = v ? v : "";
    }
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  // A variable that was unset was saved as an empty string and comes back set but empty, which the
  // XDG base directory rules treat the same as unset. The body runs before dir_ is destroyed, so
  // by then the variables no longer name that folder.
  ~XdgFolders() {
    for (int i = 0; i < 2; ++i) setenv(kNames[i], saved_[i].c_str(), 1);
  }
  const TempDir& dir() const { return dir_; }

 private:
  // The index ties kNames to saved_, and both loops count to two. The constructor spells the names
  // once more when it sets them, so a further variable has to be added in each of these places.
  static constexpr const char* kNames[2] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};
  TempDir dir_;
  std::string saved_[2];
};
}  // namespace

// Rows are compared with the templates by position, so the order 101, 104, 102, 103 is checked
// along with the strings. BuildExtensionLists gives the bank type names in the same order,
// beginning with the empty name of 101.
TEST(ShellSettings, TheDocumentTemplatesCarryTheBankTypes) {
  struct Case {
    int resource;
    const char16_t *newName, *filter, *ext, *typeId, *typeName;
  } cases[] = {
      {101, u"", u"", u"", u"", u""},
      {104, u"QVX Bank", u"QVX Bank Files (*.k7b)", u".k7b", u"QVX.BankFile", u"QVX Bank File"},
      {102, u"TQ Bank", u"Tarrow Bank Files (*.tqb)", u".tqb", u"Tarrow.BankFile", u"Tarrow Bank File"},
      {103, u"", u"", u".b7k", u"QVX.FloppyBankFile", u"QVX Floppy Bank File"},
  };
  const auto& templates = CorvelDocTemplates();
  ASSERT_EQ(templates.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    const CCorvelDocTemplate& t = templates[i];
    SCOPED_TRACE(c.resource);
    EXPECT_EQ(t.ResourceId(), c.resource);
    EXPECT_EQ(t.GetDocString(CCorvelDocTemplate::kWindowTitle), u"Tarrow");
    EXPECT_EQ(t.GetDocString(CCorvelDocTemplate::kDocName), u"");
    EXPECT_EQ(t.GetDocString(CCorvelDocTemplate::kFileNewName), c.newName);
    EXPECT_EQ(t.GetDocString(CCorvelDocTemplate::kFilterName), c.filter);
    EXPECT_EQ(t.GetDocString(CCorvelDocTemplate::kFilterExt), c.ext);
    EXPECT_EQ(t.GetDocString(CCorvelDocTemplate::kRegFileTypeId), c.typeId);
    EXPECT_EQ(t.GetDocString(CCorvelDocTemplate::kRegFileTypeName), c.typeName);
  }
  EXPECT_EQ(CCorvelDocTemplate::DefaultTitle(), u"Untitled");
}

TEST(ShellSettings, EverySettingHasItsDefaultAndReadsBackWhatWasWritten) {
  TestRegistry reg;
  CorvelAppSettings fresh;
  fresh.Load();
  EXPECT_EQ(fresh.livetraceMidiInput, u"");
  EXPECT_TRUE(fresh.loadLastFile);
  EXPECT_FALSE(fresh.autoClearClipIndicators);
  EXPECT_FALSE(fresh.expandTreeItemsWhenSelected);
  EXPECT_TRUE(fresh.selectPresetInMultiMode);
  EXPECT_EQ(fresh.objectNumberMode, 0);
  EXPECT_EQ(fresh.knobTracking, 0);

  // Each value flipped from its default, written and read back raw and through Load.
  CorvelAppSettings s;
  s.loadLastFile = false;
  s.autoClearClipIndicators = true;
  s.expandTreeItemsWhenSelected = true;
  s.selectPresetInMultiMode = false;
  s.objectNumberMode = 2;
  s.knobTracking = 3;
  // The input's name travels as a separate argument: s.livetraceMidiInput is left at its default,
  // and the name read back further down is the one passed here.
  SaveAppSettings(s, u"V-DSP In 2");
  struct Case {
    const char16_t* name;
    uint32_t value;
  } cases[] = {
      {u"Load Last File on Startup", 0},      {u"Auto-clear Clip Indicators", 1},
      {u"Expand Tree Items When Selected", 1}, {u"Select Preset When Editing in Multi Mode", 0},
      {u"Show Object Numbers", 2},            {u"Knob Tracking", 3},
  };
  for (const Case& c : cases) {
    // Reading by name checks the stored spelling apart from Load; a name misspelt alike in saving
    // and loading would pass a round trip unnoticed. v starts at 0, so for the two settings stored
    // as 0 it is the returned true that shows the value was there.
    uint32_t v = 0;
    EXPECT_TRUE(ReadSettingDword(c.name, &v));
    EXPECT_EQ(v, c.value) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
  CorvelAppSettings back;
  back.Load();
  EXPECT_EQ(back.livetraceMidiInput, u"V-DSP In 2");
  EXPECT_FALSE(back.loadLastFile);
  EXPECT_TRUE(back.autoClearClipIndicators);
  EXPECT_TRUE(back.expandTreeItemsWhenSelected);
  EXPECT_FALSE(back.selectPresetInMultiMode);
  EXPECT_EQ(back.objectNumberMode, 2);
  EXPECT_EQ(back.knobTracking, 3);

  // No bound input is written as "<None>", so the next start binds none.
  SaveAppSettings(s, u"");
  EXPECT_EQ(ReadSettingString(u"Livetrace MIDI Input"), u"<None>");
}

TEST(ShellSettings, TheRecordingFolderEndsInASeparatorAndIsMade) {
  TestRegistry reg;
  // Nothing is stored yet, so this is the fallback folder, and asking for it has to leave it
  // existing on disk.
  const std::filesystem::path unset = GetRecordingDirectory();
  EXPECT_EQ(unset.string().back(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(unset));

  // Two levels are missing here, so the folder must be made together with its parent. The setting
  // is stored without a final separator: ".../takes/today" comes back as ".../takes/today/".
  const std::filesystem::path wanted = reg.dir().path() / "takes" / "today";
  WriteSettingString(u"Recording Directory", wanted.u16string());
  const std::filesystem::path got = GetRecordingDirectory();
  EXPECT_EQ(got.string(), wanted.string() + "/");
  EXPECT_TRUE(std::filesystem::is_directory(wanted));
  EXPECT_EQ(GetAppRegistryPath(), u"Software\\Quenfor Professional\\Tarrow");
  EXPECT_EQ(GetFamilyRegistryPath(), u"Software\\Quenfor Professional\\Tarrow Family");
}

TEST(ShellSettings, TheTemplatesKeyIsCopiedIntoTheFamilyKey) {
  TestRegistry reg;
  const std::u16string from = GetAppRegistryPath() + u"\\Templates\\";
  const std::u16string to = GetFamilyRegistryPath() + u"\\Templates\\";
  CopyTemplatesKey();  // no application templates: the family key stays absent
  // Open without its third argument fails on a missing key, while passing true makes the key, as
  // the setup below relies on. The probe therefore cannot create the key whose absence it checks.
  OsRegistryKey probe;
  EXPECT_NE(probe.Open(OsRegistryHive::kCurrentUser, to), kOsRegOk);

  OsRegistryKey k;
  // The setup covers three cases: a value in a subkey, a value present on both sides with
  // different text, and a value that the family key alone has.
  ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, from + u"Voice", true), kOsRegOk);
  k.SetDword(u"Cutoff", 7);
  ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, from, true), kOsRegOk);
  k.SetString(u"Shared", u"new");
  ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, to, true), kOsRegOk);
  k.SetString(u"Shared", u"old");
  k.SetString(u"Own", u"kept");
  CopyTemplatesKey();

  ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, to), kOsRegOk);
  std::u16string text;
  // The copy is a merge. Shared goes from "old" to "new" because the application's value wins, and
  // Own survives because the target is not emptied first.
  EXPECT_EQ(k.GetString(u"Shared", &text), kOsRegOk);
  EXPECT_EQ(text, u"new");
  EXPECT_EQ(k.GetString(u"Own", &text), kOsRegOk);
  EXPECT_EQ(text, u"kept");
  uint32_t v = 0;
  // This subkey was not on the family side before, so finding 7 in it shows that the copy descends
  // into subkeys and makes them.
  ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, to + u"Voice"), kOsRegOk);
  EXPECT_EQ(k.GetDword(u"Cutoff", &v), kOsRegOk);
  EXPECT_EQ(v, 7u);
}

// The folders must be redirected before the locations are asked for, or the paths would lead to
// the user's real files. Registration then runs three times: on fresh folders, with nothing
// changed, and after each file was disturbed. The results 3, 0 and 3 count the files written.
TEST(ShellSettings, TheAssociationsAreWrittenAndTakenBackAtTheNextStart) {
  XdgFolders xdg;
  const CorvelFileTypeFiles at = CorvelFileTypeLocations();
  EXPECT_EQ(at.mimePackage, xdg.dir().path() / "data" / "mime" / "packages" / "tarrow.xml");
  EXPECT_EQ(at.desktopEntry, xdg.dir().path() / "data" / "applications" / "tarrow.desktop");
  EXPECT_EQ(at.mimeApps, xdg.dir().path() / "config" / "mimeapps.list");

  // A list of the user's own, which must survive.
  Spit(at.mimeApps, "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\ntext/plain=editor.desktop\n");
  // Quotes, a dollar, a backslash and a percent in the path stay one argument.
  const std::filesystem::path program = "/opt/my \"tar$row\\%/Tarrow";
  EXPECT_EQ(RegisterFileTypes(program), 3);
  const std::string desktop = Slurp(at.desktopEntry);
  // In the file the quote stands as \\", the dollar as \\$ and the backslash as \\\\, because the
  // path is escaped once for the quoting of Exec and once more as a desktop entry string. The
  // percent is doubled, since a single one would begin a field code such as %f.
  EXPECT_NE(desktop.find("Exec=\"/opt/my \\\\\"tar\\\\$row\\\\\\\\%%/Tarrow\" %f -ns\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("MimeType=application/x-qvx-bankfile;application/x-tarrow-bankfile;"
                         "application/x-qvx-floppybankfile;\n"),
            std::string::npos);
  const std::string apps = Slurp(at.mimeApps);
  EXPECT_NE(apps.find("[Added Associations]\ntext/plain=editor.desktop;\n"), std::string::npos) << apps;
  for (const char* line : {"text/plain=editor.desktop\n", "application/x-qvx-bankfile=tarrow.desktop\n",
                           "application/x-tarrow-bankfile=tarrow.desktop\n",
                           "application/x-qvx-floppybankfile=tarrow.desktop\n"})
    EXPECT_NE(apps.find(line), std::string::npos) << line;

  // The package read by an independent reader: Python's XML parser.
  const std::string check =
      "python3 -c \"import sys,xml.etree.ElementTree as E;"
      "n='{http://www.freedesktop.org/standards/shared-mime-info}';"
      "r=E.parse(sys.argv[1]).getroot();"
      "print(';'.join(t.get('type')+'='+t.find(n+'comment').text+'='+"
      "','.join(g.get('pattern') for g in t.findall(n+'glob')) for t in r))\" " +
      at.mimePackage.string();
  // The script prints type=comment=patterns for each type, joined by semicolons on one line.
  // ElementTree puts the namespace into tag names, hence the n prefix in its searches.
  FILE* p = popen(check.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[512] = {};
  const size_t n = fread(buffer, 1, sizeof buffer - 1, p);
  pclose(p);
  EXPECT_EQ(std::string(buffer, n),
            "application/x-qvx-bankfile=QVX Bank File=*.k7b;application/x-tarrow-bankfile=Tarrow Bank File=*.tqb;"
            "application/x-qvx-floppybankfile=QVX Floppy Bank File=*.b7k\n");
  // Where the tool is installed, the user's database now knows the types.
  if (std::filesystem::exists("/usr/bin/update-mime-database")) {
    // globs2 is written by update-mime-database and not by this test, so finding the type there
    // means that the tool has been run on this data folder.
    const std::string globs = Slurp(xdg.dir().path() / "data" / "mime" / "globs2");
    EXPECT_NE(globs.find("application/x-tarrow-bankfile:*.tqb"), std::string::npos) << globs;
  }

  // Nothing changed: nothing is written.
  EXPECT_EQ(RegisterFileTypes(program), 0);

  // Changed by hand, or taken by another program: all of it comes back.
  Spit(at.desktopEntry, Slurp(at.desktopEntry) + "Actions=Edit;\n[Desktop Action Edit]\nExec=other %f\n");
  std::string taken = Slurp(at.mimeApps);
  // The line is known to be present from the checks above; if find returned npos, replace would
  // throw out_of_range.
  taken.replace(taken.find("application/x-tarrow-bankfile=tarrow.desktop"),
                std::string("application/x-tarrow-bankfile=tarrow.desktop").size(),
                "application/x-tarrow-bankfile=other.desktop");
  Spit(at.mimeApps, taken);
  std::filesystem::remove(at.mimePackage);
  EXPECT_EQ(RegisterFileTypes(program), 3);
  EXPECT_EQ(Slurp(at.desktopEntry), desktop);
  // Equality with the first text means that the taken default is put right in its place, with no
  // second line for the type and with the user's own entries untouched.
  EXPECT_EQ(Slurp(at.mimeApps), apps);
  EXPECT_TRUE(std::filesystem::exists(at.mimePackage));
}

// The bank list holds type names, not extensions, so a file matches through the type its extension
// stands for. The last extension counts, in either case: x.K7b is a bank and a.tqb.bak is not. By
// the filesystem library's rules /b/.tqb has no extension, only a name that begins with a dot.
TEST(ShellSettings, BankAndAudioFilesAreKnownByTheirExtensionInAnyCase) {
  std::vector<std::u16string> banks, audio;
  BuildExtensionLists(&banks, &audio);
  EXPECT_EQ(banks, (std::vector<std::u16string>{u"", u"QVX Bank File", u"Tarrow Bank File", u"QVX Floppy Bank File"}));
  EXPECT_EQ(audio.size(), 5u);
  struct Case {
    const char* file;
    bool bank, audio;
  } cases[] = {
      {"/b/a.tqb", true, false},  {"/b/A.TQB", true, false},   {"x.K7b", true, false},
      {"x.b7k", true, false},     {"s.wav", false, true},      {"s.WAV", false, true},
      {"s.aif", false, true},     {"s.AIFF", false, true},     {"loop.rx2", false, true},
      {"song.mp3", false, true},  {"notes.txt", false, false}, {"noextension", false, false},
      {"/b/.tqb", false, false},  {"a.tqb.bak", false, false},
  };
  // Each file is put to both lists, so a bank must also be refused as audio and the other way
  // round.
  for (const Case& c : cases) {
    // The empty entry of the main template never matches an unknown extension.
    EXPECT_EQ(ItemHasListedExtension(c.file, banks), c.bank) << c.file;
    EXPECT_EQ(ItemHasListedExtension(c.file, audio), c.audio) << c.file;
  }
}
