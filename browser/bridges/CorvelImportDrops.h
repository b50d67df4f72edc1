#pragma once
// How audio files and bank objects get into the memory from outside: the
// import options, the dialogs the import and the acquisition run (installed
// by the program's dialogs; without one the import takes its defaults), and
// the drop menus of the memory with the command each one picks by itself.
#include <QByteArray>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dsp/ImportList.h"

class CCorvelInstrumentUiBridge;
class QWidget;

// The two maps the import dialog keeps: a missing name reads as 0 or as the
// empty text.
struct CorvelImportOptions {
  std::map<std::u16string, int> numbers;
  std::map<std::u16string, std::u16string> texts;
  int Number(const std::u16string& name) const;
  std::u16string Text(const std::u16string& name) const;
};

// Runs the import dialog over one row per file; the dialog may change the
// rows' keys, drop rows and fill the options. False: cancelled.
using CorvelImportDialogRunner = std::function<bool(QWidget* owner, ImportRows* rows, CorvelImportOptions* options)>;
void CorvelSetImportDialog(CorvelImportDialogRunner runner);

// Runs the acquisition dialog for the bridge, the file (may be empty) and the list flag.
using CorvelAcquireDialogRunner =
    std::function<void(QWidget* owner, CCorvelInstrumentUiBridge* bridge, const std::u16string& file, bool list)>;
void CorvelSetAcquireDialog(CorvelAcquireDialogRunner runner);

enum CorvelDropMenu : int {
  kDropMenuOpenMerge = 167,
  kDropMenuMerge = 172,
  kDropMenuMultisetup = 262,
  kDropMenuImport = 268,
  kDropMenuImportAcquire = 270,
};
enum CorvelDropCommand : int {
  kCmdDropOpen = 32805,
  kCmdDropMerge = 32806,
  kCmdDropLoadMultisetup = 32870,
};
// The checked item of a drop menu: what a drop does without the menu.
int CorvelDropMenuDefault(int menuId);

// The local files of a text/uri-list, in order; anything not a file is left out.
std::vector<std::u16string> CorvelLocalFilesOfUriList(const QByteArray& data);
