#pragma once
// The program's file types on the desktop, and the type names by which it
// recognises bank and audio files.
//
// The associations of the bank templates become a shared-mime-info package
// and a desktop entry in the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), with the program as the default application of each type
// in the user's mimeapps.list ($XDG_CONFIG_HOME, else ~/.config). Every start
// compares them with what the program would write and rewrites whatever
// differs, so the program takes its types back from another one.
//
// Whether a file is a bank or an audio file is decided by its extension
// (compared without case) through the program's own table of type names, so
// that nothing depends on which desktop, if any, the program runs under.
#include <filesystem>
#include <string>
#include <vector>

struct CorvelFileTypeFiles {
  std::filesystem::path mimePackage;   // <data>/mime/packages/tarrow.xml
  std::filesystem::path desktopEntry;  // <data>/applications/tarrow.desktop
  std::filesystem::path mimeApps;      // <config>/mimeapps.list
};
CorvelFileTypeFiles CorvelFileTypeLocations();

// The MIME type the program gives a template's type id, e.g.
// "application/x-tarrow-bankfile" for "Tarrow.BankFile".
std::string CorvelMimeTypeOfTypeId(const std::u16string& typeId);

// Writes the package, the desktop entry and the default-application lines
// for program (the command the desktop starts), each only when it differs;
// then, when anything was written and the tools are installed, updates the
// user's MIME database and desktop-entry cache. Returns how many of the
// three files were written. Failures are not reported.
int RegisterFileTypes(const std::filesystem::path& program);

// The type name the program gives an extension (with its dot, any case):
// the bank templates' names and those of the audio types; empty for others.
std::u16string CorvelRegisteredTypeName(const std::u16string& extension);

// The bank type names (one per template, empty entries kept) and the audio
// type names of ".wav", ".aif", ".aiff", ".rx2" and ".mp3" (only the named).
void BuildExtensionLists(std::vector<std::u16string>* bankTypeNames, std::vector<std::u16string>* audioTypeNames);

// True when the file's extension has a type name that one of names equals.
bool ItemHasListedExtension(const std::filesystem::path& file, const std::vector<std::u16string>& names);
