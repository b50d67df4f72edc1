#pragma once
// The plug-in's questions around the host's project: whether to save a
// modified memory before the host stores the chunk (or the frame closes), and
// where a bank file went that a restored project names.
#include <QString>
#include <functional>
#include <string>

class CCorvelDoc;
class QWidget;

// A file dialog: owner, initial folder; the chosen path, empty when cancelled.
using CorvelPluginFileDialog = std::function<std::u16string(QWidget* owner, const std::u16string& folder)>;
// Tests put their own in place; an empty one puts the real dialog back.
void CorvelSetPluginSaveDialog(CorvelPluginFileDialog dialog);
void CorvelSetPluginOpenDialog(CorvelPluginFileDialog dialog);

// When the memory is modified, asks whether to save it (Yes, No); Yes saves
// it under a name the Save As dialog asks for, through save when given (the
// memory's bridge, true when saved), else straight from the hub. "No" clears the modified flag
// so that the next chunk does not ask again; a save that failed or was
// cancelled leaves it set, since the changes are still unsaved. True when
// nothing is left unsaved that the user wanted saved.
bool CorvelPluginSaveIfModified(CCorvelDoc* doc, QWidget* owner, const std::function<bool()>& save = {});

// The bank a project names is gone: asks whether to locate it and offers the
// open dialog in the missing file's folder. The chosen path, or empty.
std::u16string CorvelPluginLocateBank(const std::u16string& missing, QWidget* owner);

// A filter string of the string table ("Name|*.a;*.b|...||") as a file
// dialog's filter ("Name (*.a *.b);;...").
QString CorvelDialogFilter(const std::u16string& filter);
