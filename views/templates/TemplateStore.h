#pragma once
// The templates of each kind live as files in the kind's folder below the
// user's templates folder; "template.toc" in that folder remembers the order
// the user wants them listed in. Nothing is kept in memory: every scan reads
// the folder and its table again.
#include <string>
#include <vector>

// Makes sure the kind folder exists, then appends the kind's template names
// in list order: first those the table names (once each, only with a file),
// then the others in code-unit order. The list's length afterwards.
int ScanTemplateFolder(const std::u16string& kind, std::vector<std::u16string>& list);
// Replaces the kind's table by the names in the order given; false when it
// cannot be written (the old table then stays).
bool WriteTemplateToc(const std::u16string& kind, const std::vector<std::u16string>& names);
// True when the template's file was deleted.
bool DeleteTemplateFile(const std::u16string& kind, const std::u16string& name);
// True when the file was renamed; false, nothing changed, when the new name
// exists already, the old file is missing or a name is no file name.
bool RenameTemplateFile(const std::u16string& kind, const std::u16string& oldName, const std::u16string& newName);
