#pragma once
// The remembering operation dialogs by their settings section, for callers
// that build the operation from the section's stored values afterwards (the
// batch processing of samples).
#include <QWidget>
#include <string>

// Runs the dialog whose section this is; it stores the user's values on OK.
// True on OK, and for a section without a dialog here (its stored values are
// used as they are); false on Cancel.
bool CorvelRunSettingsDialog(QWidget* owner, const std::u16string& section);
// Whether a dialog of this library keeps its values under the section.
bool CorvelHasSettingsDialog(const std::u16string& section);
