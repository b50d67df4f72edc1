// The dialogs join the program at start-up (the executables link this library
// whole): the sample folder's batch operations ask their settings through them,
// the memory folders their categories and pastes, the preset parts their pastes;
// the About command shows the program's own box and Update Library its lists.
#include "browser/bridges/CMemoryFolderUiBridges.h"
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "browser/bridges/CorvelPresetParts.h"
#include "dialogs/CorvelCategoryDialogs.h"
#include "dialogs/CorvelOperationDialogs.h"
#include "dialogs/CorvelPasteObjectsDialog.h"
#include "dialogs/CorvelSmallDialogs.h"
#include "dialogs/CorvelLibraryUpdateDialogs.h"
#include "browser/CorvelLibraryNodes.h"
#include "app/CorvelExplorerApp.h"

namespace {
[[maybe_unused]] const bool gLinked = (CorvelSetSampleOperationDialog([](QWidget* owner, int id, CorvelDspVoxPreview*) {
                                         return CorvelRunSettingsDialog(owner, SampleCommandSection(id));
                                       }),
                                       CorvelSetCategoryDialog(CorvelRunCategoryDialog),
                                       CorvelSetPasteDialog(CorvelRunPasteDialog),
                                       CorvelSetPartPasteRunner(CorvelRunPartPasteDialog),
                                       CCorvelExplorerApp::AboutBoxRunner() = CorvelRunAboutBox,
                                       CCorvelExplorerApp::LibraryUpdateRunner() =
                                           [](QWidget* owner) {
                                             return CorvelRunLibraryUpdate(owner, LibraryServices().index);
                                           },
                                       true);
}  // namespace
