// The dialogs join the program at start-up (the executables link this library
// whole): the sample folder's batch operations ask their settings through them.
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "dialogs/CorvelOperationDialogs.h"

namespace {
[[maybe_unused]] const bool gLinked = (CorvelSetSampleOperationDialog([](QWidget* owner, int id, CorvelDspVoxPreview*) {
                                         return CorvelRunSettingsDialog(owner, SampleCommandSection(id));
                                       }),
                                       true);
}  // namespace
