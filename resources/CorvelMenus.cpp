/*
 * Holds the menus as constant tables and finds one by its id. Item arrays are wrapped into popups,
 * popups into bars named kMenu plus the id, and kMenus lists the bars for the two functions at the
 * end. The levels are joined by pointers and counts, so a submenu's items and popup have to be
 * declared above the item that opens it. A new menu needs two steps, a kMenu bar and an entry in
 * kMenus; without the entry it compiles but cannot be found. The tables live as long as the
 * program, so callers neither copy nor free them.
 */
#include "resources/CorvelMenus.h"

#include <iterator>

namespace {
using Item = CorvelMenuItemResource;
using Popup = CorvelMenuPopupResource;
// It is the command 0 that makes a separator, not the empty text, so no real command may use the
// number 0. The text is an empty string and not null, which keeps text non-null in all items here.
constexpr Item kSeparator{0, ""};
constexpr uint8_t kChecked = kMenuItemChecked;

// Commands the menus share.
constexpr Item kRename{32786, "Rena&me\tF2"};
// These shared items are constants copied into each array that names them. Changing a number or a
// text here changes all the menus that use the constant.
constexpr Item kDelete{32789, "&Delete"};
constexpr Item kProperties{32794, "Prope&rties"};
// The label Merge stands on several different commands: 32830 here for an object, 32927 for a bank
// file, 32814 in the memory's menu and 32806 in the drop menus. Pick the constant by its number,
// not by its text.
constexpr Item kMergeObject{32830, "&Merge"};
// Cancel has a command of its own, 32799. With 0 it would turn into a separator.
constexpr Item kCancelDrop{32799, "Cancel"};

// --- context menus ---------------------------------------------------------------------

const Item kCdBank[] = {{32926, "&Load"}, {32927, "&Merge"}};
const Item kLibraryFolder[] = {{32925, "&Update Library..."}};
// New Folder is command 32802 here and in kListSpace, so one command serves both the folder itself
// and the list's empty space.
const Item kSystemFolder[] = {{32785, "E&xplore"}, kSeparator, kRename, kDelete, kSeparator, {32802, "&New Folder"},
                              kSeparator, {32781, "Re&fresh\tF5"}, kSeparator, kProperties};
// Load and Merge are the commands of kCdBank, 32926 and 32927; a bank file adds renaming, deleting
// and properties to them.
const Item kBankFile[] = {{32926, "&Load"}, {32927, "&Merge"}, kSeparator, kRename, kDelete, kSeparator, kProperties};
// Import and Acquire have numbers of their own here, 32974 and 32975. The memory's menus use 32788
// and 32779 under the same words, so the command tells whether an audio file in the browser was
// meant.
const Item kAudioFile[] = {{32974, "&Import..."}, {32975, "Ac&quire..."}, {32976, "&Audition"}, kSeparator,
                           kRename,           kDelete,               kSeparator,           kProperties};
// Import Samples and Acquire Samples are the same commands as in kSamplesFolder, kSamplesBar and
// the import drop menus, 32788 and 32779; only the wording differs.
const Item kMemory[] = {{32810, "Open &Bank...\tCtrl+O"}, {32814, "&Merge...\tCtrl+M"}, {32812, "Save &As..."},
                        kSeparator, {32788, "&Import Samples..."}, {32779, "Ac&quire Samples...\tCtrl+Q"},
                        kSeparator, {32803, "&Preferences..."}};
// Samples, presets and other objects of a bank that is not in the memory.
const Item kExternalSample[] = {{32942, "&Audition"}, kMergeObject};
const Item kExternalPreset[] = {{32943, "&Audition on Current Channel"}, kMergeObject};
// The three external arrays each serve two menus, one with a plain title (363, 364, 365) and one
// whose title has an access key (367, 366, 368). An edit to one of them therefore shows up in
// both.
const Item kExternalObject[] = {kMergeObject};
// The list's empty space: its view modes, and what may come into the folder.
const Item kListSpace[] = {{59409, "Lar&ge Icons"}, {59408, "S&mall Icons"}, {59410, "&List"}, {59411, "&Details"},
                           kSeparator, {57637, "&Paste\tCtrl+V"}, kSeparator, {32802, "&New Folder"}};
// Store is 32872 here but 32869 in kInstrumentDrop, and Export is 32973 and not the 32908 of
// kExportObject.
const Item kMultisetup[] = {{32872, "&Store..."}, {32973, "&Export..."}};

// A preset's parts: the voices and zones, the links and the voice processing.
#define TARROW_GO_TO_VIEWS                                                                   \
  {33308, "Go to Preset Globals View\tAlt+G"}, {33309, "Go to Voice/Zone View\tAlt+V"}, \
      {33310, "Go to Links View\tAlt+L"}, {33311, "Go to Voice Processing View\tAlt+P"}
// Del is shown on both delete items, 32787 for voices and 32836 for zones. The text binds no key,
// so this table does not decide which of the two the key runs.
const Item kPresetVoices[] = {{32795, "&New Voice\tCtrl+W"},
                              {32787, "&Delete Voices\tDel"},
                              {32839, "D&uplicate Voices"},
                              kSeparator,
                              {32835, "New Sa&mple Zone\tAlt+W"},
                              {32836, "Delete Sample &Zones\tDel"},
                              {32840, "Du&plicate Sample Zones"},
                              kSeparator,
                              {32857, "&Combine Voices"},
                              {32856, "E&xpand Voice"},
                              kSeparator,
                              TARROW_GO_TO_VIEWS};
// Command 32795 is the common "new" command: it reads New Link here, New Voice in kPresetVoices,
// New Preset in kPresetsFolder and plain New in kObjectsFolder. The number alone does not say what
// is made; that depends on where the menu was opened.
const Item kPresetLinks[] = {{32795, "&New Link\tCtrl+W"}, {32905, "&Delete Links\tDel"},
                             {32842, "D&uplicate Links\tCtrl+U"}, {32817, "&Subsume Links"}, kSeparator,
                             TARROW_GO_TO_VIEWS};
const Item kLinksNode[] = {{32795, "&New Link\tCtrl+W"}};
// The links view's rows: a link row, an empty row, and a preset dragged onto either.
const Item kLinkRow[] = {{32792, "&Open Preset\tCtrl+Enter"}, kSeparator,
                         {57635, "Cu&t\tCtrl+X", kMenuItemGrayed}, {57634, "&Copy\tCtrl+C", kMenuItemGrayed},
                         {57637, "&Paste\tCtrl+V", kMenuItemGrayed}, kSeparator,
                         {32905, "&Delete Links\tDel"}, {32842, "D&uplicate Links\tCtrl+U"},
                         {32817, "&Subsume Links"}};
// Paste starts grayed here and in kLinkRow. The tables are constant, so enabling it can only be
// done on the menu built from them.
const Item kEmptyLinkRow[] = {{57637, "&Paste\tCtrl+V", kMenuItemGrayed}, {32795, "&New Link\tCtrl+W"}};
// A drop that replaces what a row holds, one that makes a new voice, one that adds zones.
const Item kSelectDrop[] = {{32806, "&Select", kChecked}, kCancelDrop};
// Command 32806 is the default of several drops: Select, New Voice, New Zones and Merge. Code that
// receives it has to know the drop target, since the number is the same for all of them.
const Item kVoiceDrop[] = {{32806, "&New Voice", kChecked}, kCancelDrop};
const Item kZoneDrop[] = {{32806, "&New Zones", kChecked}, kCancelDrop};
// Unlike its neighbours, this drop takes the common "new" command 32795, the same as New Link in
// kPresetLinks.
const Item kLinkDrop[] = {{32795, "&New Link", kChecked}, kCancelDrop};
// The placeholder is 40000 here and 40100 in kTemplateItems. The numbers must stay apart because
// kVoiceProcessing opens both lists from one menu; 40000 to 40099 leaves 100 numbers before the
// second list begins.
const Item kVoiceProcessingTemplateItems[] = {{40000, "No Templates"},
                                             kSeparator,
                                             {32939, "&More Templates..."},
                                             {32940, "&Save Voice Processing Template..."},
                                             {32780, "&Organize Templates..."}};
// kEditorSection repeats these items as a flat list and not as a submenu, so a change here has to
// be made there as well.
const Item kTemplateItems[] = {{40100, "No Templates"},
                               {32909, "&More Templates..."},
                               kSeparator,
                               {32833, "&Save as Template..."},
                               {32778, "&Organize Templates..."}};
// The count comes from the array, separators included, and is 5 here. Adding an item needs no
// other edit. std::size works on an array only, so the items cannot be reached through a plain
// pointer at this place.
const Popup kVoiceProcessingTemplates{"&Voice Processing Templates", kVoiceProcessingTemplateItems,
                                      static_cast<int>(std::size(kVoiceProcessingTemplateItems))};
// One popup object opened from two places, kVoiceProcessing and kPresetBar. Both items hold its
// address and repeat its title as their own text, so a new title has to be entered three times.
const Popup kTemplates{"&Templates", kTemplateItems, static_cast<int>(std::size(kTemplateItems))};
// A submenu item writes out flags as 0 only because submenu is the field after it. The last entry
// is a macro of four items, which lets kPresetVoices, kPresetLinks and this menu end with the same
// list.
const Item kVoiceProcessing[] = {{kMenuSubmenu, "&Voice Processing Templates", 0, &kVoiceProcessingTemplates},
                                 {kMenuSubmenu, "&Templates", 0, &kTemplates},
                                 kSeparator,
                                 TARROW_GO_TO_VIEWS};
#undef TARROW_GO_TO_VIEWS
// The memory's folders and objects.
constexpr Item kCutGrayed{57635, "Cu&t\tCtrl+X", kMenuItemGrayed};
// The grayed items have the same commands as the enabled Cut, Copy and Paste elsewhere, for
// example in kSampleWave. Only the flag differs, so a handler sees no difference between them.
constexpr Item kCopyGrayed{57634, "&Copy\tCtrl+C", kMenuItemGrayed};
constexpr Item kPasteGrayed{57637, "&Paste\tCtrl+V", kMenuItemGrayed};
// Duplicating has one command for each kind of thing: 32906 for the memory's objects, 32842 for
// links, 32839 for voices and 32840 for zones. The first two both show Ctrl+U.
constexpr Item kDuplicate{32906, "Dup&licate\tCtrl+U"};
constexpr Item kCategory{32913, "&Category..."};
constexpr Item kExportObject{32908, "E&xport..."};
// It has the same label as kExportObject but another command, 32907 against 32908. Mixing the two
// up compiles and looks right in the menu, yet sends the wrong command.
constexpr Item kExportSample{32907, "E&xport..."};
constexpr Item kExternalEdit{32972, "&External Edit\tCtrl+E"};
constexpr Item kDeleteUnused{32845, "&Delete Unused Samples..."};
const Item kPresetsFolder[] = {{32795, "&New Preset\tCtrl+W"}};
// Menu 111 uses this array and menu 323 uses kPresetsFolder. An item meant for both has to be
// added to both.
const Item kPresetsBar[] = {{32795, "&New Preset\tCtrl+W"}, kCategory};
const Item kObjectsFolder[] = {{32795, "&New\tCtrl+W"}};
const Item kSamplesFolder[] = {{32788, "&Import..."}, {32779, "Ac&quire..."}, kSeparator, {57637, "&Paste\tCtrl+V"},
                               kSeparator, kDeleteUnused};
// The batch operations: the Edit items of the samples menu.
#define TARROW_BATCH_ITEMS                                                                                        \
  {32877, "&Reverse"}, {32880, "Adjust &Gain..."}, {32904, "&Convert to Stereo"}, {32903, "C&onvert to Mono..."}, \
      {32876, "&Normalize"}, {32879, "S&wap Channels"}, {32881, "&DC Filter"}, kSeparator,                         \
      {32898, "Con&vert Sample Rate..."}, {32899, "Time Co&mpress/Expand..."}, {32900, "&Pitch Shift..."},       \
      {32901, "B&it Reduction..."}, {33304, "&Spectramesh..."}, {32987, "&Beat Analysis..."}
// The 13 commands here also stand in kSampleEditItems or its Beats submenu, with the same numbers.
// A handler therefore gets, say, 32877 for Reverse both from the samples menu and from the sample
// editor, and has to find out which samples are meant.
const Item kBatchItems[] = {TARROW_BATCH_ITEMS};
const Popup kBatchEdit{"Edi&t", kBatchItems, static_cast<int>(std::size(kBatchItems))};
// Has the import, acquire and delete commands of kSamplesFolder, but no Paste, and adds the
// category, export and external edit items. The batch operations hang below as a submenu.
const Item kSamplesBar[] = {{32788, "&Import..."}, {32779, "Ac&quire..."}, kSeparator, kCategory, kExportSample,
                            kExternalEdit, kSeparator, kDeleteUnused, kSeparator,
                            {kMenuSubmenu, "Edi&t", 0, &kBatchEdit}};
const Item kMemoryPreset[] = {kRename, kSeparator, kCutGrayed, kCopyGrayed, kPasteGrayed, kDelete, kDuplicate,
                              kSeparator, kCategory, kExportObject, kSeparator, {32790, "&Select on Current Channel"}};
// The last four items are the commands of TARROW_GO_TO_VIEWS, 33308 to 33311, written out because
// their labels differ. A renumbered view command has to be changed in both places.
const Item kPresetBar[] = {{32910, "S&wap Effects"}, {32977, "Capture &MIDI Controllers"}, kSeparator,
                           {kMenuSubmenu, "&Templates", 0, &kTemplates}, kSeparator,
                           kExportObject, kSeparator, {33308, "Preset &Globals\tAlt+G"},
                           {33309, "&Voices and Zones\tAlt+V"}, {33310, "&Links\tAlt+L"},
                           {33311, "Voice &Processing"}};
// Audition is 32944 for a sample in the memory, 32942 in kExternalSample and 32976 for an audio
// file, so the command itself tells where the sound comes from.
const Item kMemorySample[] = {{32944, "&Audition"}, kSeparator, kRename, kSeparator, kCutGrayed, kCopyGrayed,
                              kPasteGrayed, kDelete, kDuplicate, kSeparator, kCategory, kExportSample,
                              kExternalEdit};
#undef TARROW_BATCH_ITEMS

// --- the sample editor: its bar's four popups and its rulers' and waveform's menus ------

const Item kSnapItems[] = {{32998, "&No Snap"}, {32953, "Snap to &Zero Crossings"}, {32997, "Snap to &Markers"}};
// None of the three snap choices is marked as current. The table cannot change, so such a mark can
// only be put on the menu built from it.
const Popup kSnap{"&Snap", kSnapItems, static_cast<int>(std::size(kSnapItems))};
const Item kBeatsItems[] = {{32987, "&Beat Analysis...\tCtrl+B"},
                            {33302, "Shift Beats \u00BC Beat &Left\tShift+<-"},
                            {33303, "Shift Beats \u00BC Beat &Right\tShift+->"},
                            {33001, "&Clear Beats"},
                            kSeparator,
                            {33312, "Export Tempo Map..."}};
// Stands before kSampleEditItems because the last item there takes its address, as another one
// does with kSnap.
const Popup kBeats{"&Beats", kBeatsItems, static_cast<int>(std::size(kBeatsItems))};
// Truncate, Fade, Loop Processing and Centrisol stand here but not in the batch list, and the
// order and access keys differ too. That is why the shared operations are written out again and
// not taken from one macro.
const Item kSampleEditItems[] = {kExportSample,
                                 kExternalEdit,
                                 kSeparator,
                                 {32895, "Select &All\tCtrl+A"},
                                 {32894, "Selec&t Loop\tCtrl+L"},
                                 {32888, "Go to &Beginning of Selection\t["},
                                 {32889, "Go to E&nd of Selection\t]"},
                                 {kMenuSubmenu, "&Snap", 0, &kSnap},
                                 kSeparator,
                                 {32874, "&Truncate"},
                                 {32875, "&Fade..."},
                                 {32876, "&Normalize"},
                                 {32877, "&Reverse"},
                                 {32879, "S&wap Channels"},
                                 {32880, "Adjust &Gain..."},
                                 {32881, "&DC Filter"},
                                 kSeparator,
                                 {32898, "Con&vert Sample Rate..."},
                                 {32899, "Ti&me Compress/Expand..."},
                                 {32900, "&Pitch Shift..."},
                                 {32901, "B&it Reduction..."},
                                 {32902, "&Loop Processing..."},
                                 {32903, "C&onvert to Mono..."},
                                 {32904, "&Convert to Stereo"},
                                 kSeparator,
                                 {33304, "Spectrames&h..."},
                                 {33307, "Centrisol..."},
                                 kSeparator,
                                 {kMenuSubmenu, "&Beats", 0, &kBeats}};
// The two columns are only a layout of the source. The items run left to right and then down: Play
// from Cursor, Play from Start, Stop, Loop Play, separator and so on.
const Item kTransportItems[] = {{32884, "Play from &Cursor\tSpace"}, {32883, "&Play from Start\tCtrl+Space"},
                                {32882, "&Stop"},                    {32885, "&Loop Play"},
                                kSeparator,                          {32886, "&Go to Start\tHome"},
                                {32887, "Go to &End\tEnd"},          {32828, "Go to Loop Sta&rt\tCtrl+Home"},
                                {32829, "Go to Loop En&d\tCtrl+End"}, kSeparator,
                                {32951, "A&udition From MIDI"}};
// The units 41001 to 41006 are the same commands as in the ruler menus, but the zoom steps are
// not: 32890 and 32891 here, 41010 and 41009 on the time ruler, 41012 and 41011 on the level
// ruler. The unit and Show items have no checked flag; in these tables only drop menus use it.
const Item kDisplayItems[] = {{32890, "&Zoom In\tPage Up"},
                              {32891, "Zoom &Out\tPage Down"},
                              {32896, "Zoom In &Vertically\tCtrl+Page Up"},
                              {32897, "Zoom Out Ve&rtically\tCtrl+Page Down"},
                              {32892, "Zoom to &Selection\tF10"},
                              {32893, "Zoom to &All\tF11"},
                              {32952, "Zoo&m to Sample\tF12"},
                              kSeparator,
                              {41001, "&Display Time in Samples"},
                              {41002, "Display Time in Se&conds"},
                              {41006, "Display Time in &Bar:Beats"},
                              kSeparator,
                              {41003, "Display Level in &Percent"},
                              {41004, "Display &Level in Decimal"},
                              {41005, "Display Level i&n dB"},
                              kSeparator,
                              {41013, "Show &Grid"},
                              {41019, "Autoscroll"},
                              {41017, "Show &Note Markers"},
                              {41016, "Show &Loop Markers"},
                              {41018, "Show &Zero Crossing Threshold"}};
// The loop-point keys: the Left Ctrl key of the start's is plain Ctrl here;
// the toolkit cannot tell the right Ctrl key from the left, so Ctrl+Alt
// stands for it.
const Item kSampleLoopItems[] = {{32995, "Make &Loop from Selection\tCtrl+Shift+L"},
                                 {32996, "&Duplicate Loop\tCtrl+Shift+D"},
                                 {32999, "D&elete Current Loop"},
                                 {33000, "Dele&te All Loops"},
                                 kSeparator,
                                 {32823, "&Move Start to Previous Zero\tCtrl+ <-"},
                                 {32824, "Move &Start to Next Zero\tCtrl+ ->"},
                                 {32825, "Move End to &Previous Zero\tCtrl+Alt+ <-"},
                                 {32826, "Move End to &Next Zero\tCtrl+Alt+ ->"},
                                 kSeparator,
                                 {32819, "&Autocorrelate Loop\tCtrl+K"}};
// The one bar with more than one popup, written by hand because TARROW_MENU makes bars of a single
// popup. The name has to be kMenu265, since TARROW_ENTRY(265) builds it from the id; the count
// then comes out as 4.
const Popup kMenu265[] = {{"&Sample Edit", kSampleEditItems, static_cast<int>(std::size(kSampleEditItems))},
                          {"&Transport", kTransportItems, static_cast<int>(std::size(kTransportItems))},
                          {"&Display", kDisplayItems, static_cast<int>(std::size(kDisplayItems))},
                          {"Sample &Loop", kSampleLoopItems, static_cast<int>(std::size(kSampleLoopItems))}};
// Read across and then down, as in kTransportItems. Zoom In has the higher number, 41010 against
// 41009 for Zoom Out, so the numbers do not follow the order of the items.
const Item kSampleTimeRuler[] = {{41010, "&Zoom In"},           {41009, "Zoom &Out"},
                                 kSeparator,                    {41001, "&Samples"},
                                 {41002, "Se&conds"},           {41006, "&Bar:Beats"},
                                 kSeparator,                    {41016, "Show &Loop Markers"},
                                 {41017, "Show &Note Markers"}, {41015, "Show &Beat Markers"},
                                 kSeparator,                    {41007, "S&elect\tCtrl-Click"},
                                 {41008, "&Go To"},             {41020, "&Add Loop"},
                                 {41021, "Add &Note Marker"},   {41022, "Add Beat &Marker"},
                                 {41023, "&Delete"},            {41024, "Beat &Parameters..."},
                                 {41014, "Show Al&ways"}};
// The first three choices after the zoom steps are the level units of kDisplayItems under shorter
// names, so choosing a unit here or there sends the same command.
const Item kSampleLevelRuler[] = {{41012, "&Zoom In"}, {41011, "Zoom &Out"}, kSeparator, {41003, "&Percent"},
                                  {41004, "&Decimal"}, {41005, "d&B"},       kSeparator,
                                  {41018, "&Show Zero Crossing Threshold"}};
// The zoom commands are those of the time ruler, 41010 and 41009. Delete is 32789, the number of
// kDelete written out, so a change to that constant does not reach this menu.
const Item kSampleWave[] = {{41010, "&Zoom In"},      {41009, "Zoom &Out"},       kSeparator,
                            {57635, "Cu&t"},          {57634, "&Copy"},           {57637, "&Paste"},
                            {32789, "&Delete"},       {32895, "Select &All"},     kSeparator,
                            {41020, "&Add Loop"},     {41021, "Add &Note Marker"}, {41022, "Add Beat &Marker"},
                            {41013, "Show &Grid"}};
// Load is 32920 for a multisetup in the memory, 32870 when one is dropped and 32926 for a bank
// file.
const Item kMemoryMultisetup[] = {{32920, "&Load"}, kSeparator, kRename, kSeparator, kCutGrayed, kCopyGrayed,
                                  kPasteGrayed, kDelete, kDuplicate};
const Item kInstrumentDrop[] = {{32869, "&Store", kChecked}, kCancelDrop};

// --- drop menus: the checked item is what a drop takes without asking ------------------

const Item kCopyMoveDrop[] = {{32797, "&Copy", kChecked}, {32800, "&Move"}, kCancelDrop};
// A drop menu has exactly one checked item, and it is the first. A second one would leave it open
// which command the drop takes. Merge is a mere choice here but the default in kMergeDrop, under
// the same number, 32806.
const Item kOpenMergeDrop[] = {{32805, "&Open", kChecked}, {32806, "&Merge"}, kCancelDrop};
const Item kMergeDrop[] = {{32806, "&Merge", kChecked}, kCancelDrop};
const Item kMultisetupDrop[] = {{32870, "&Load", kChecked}, kCancelDrop};
const Item kImportDrop[] = {{32788, "&Import...", kChecked}, kCancelDrop};
const Item kImportAcquireDrop[] = {{32788, "&Import...", kChecked}, {32779, "Ac&quire..."}, kCancelDrop};
// Sends the same command as kImportDrop, 32788; only the dots after the label are missing. Any
// difference in what follows has to come from the thing dropped, not from the number.
const Item kRawImportDrop[] = {{32788, "&Import", kChecked}, kCancelDrop};

// --- the skinned controls' value menu ----------------------------------------------------

const Item kPotContext[] = {{9006, "&Default\tAlt+Click"}};
// The big keyboard's range pictures, in the order of their range masks.
const Item kKeyboardRange[] = {{32982, "&Full MIDI"}, {32981, "&Piano"}, {32984, "&Three Octave"},
                               {32983, "QK &61"},     {32985, "QK &49"}, {32986, "QK &25"}};

// --- an editor view's section: its templates (the list starts at 40100), copy and paste ---

const Item kEditorSection[] = {{40100, "No Templates"},          {32909, "&More Templates..."},
                               kSeparator,                       {32833, "&Save as Template..."},
                               {32778, "&Organize Templates..."}, kSeparator,
                               {57634, "&Copy\tCtrl+C"},          {57637, "&Paste\tCtrl+V"}};

// The voice zones view: a voice row, a zone row, a one-zone voice's row
// (both), an empty row, and the region page's time ruler and waveform.
const Item kSortVoiceItems[] = {{32957, "By &Sample Number"}, {32958, "By Sample &Name"}, {32959, "By &Low Key"},
                                {32960, "By &High Key"},      {32961, "By &Original Key"}, {32962, "By &Volume"},
                                {32963, "By &Pan"},           {32964, "By &Group"}};
// Runs parallel to kSortVoiceItems with each command 8 higher: By Pan is 32963 for voices and
// 32971 for zones. By Group, 32964, has no counterpart here. Keep the two orders alike when adding
// a sort key.
const Item kSortZoneItems[] = {{32965, "By &Sample Number"}, {32966, "By Sample &Name"}, {32967, "By &Low Key"},
                               {32968, "By &High Key"},      {32969, "By &Original Key"}, {32970, "By &Volume"},
                               {32971, "By &Pan"}};
// Opened from kVoiceRow and kVoiceZoneRow; kSortZones is opened from those two and from kZoneRow.
const Popup kSortVoices{"Sort Vo&ices", kSortVoiceItems, static_cast<int>(std::size(kSortVoiceItems))};
const Popup kSortZones{"Sort Zon&es", kSortZoneItems, static_cast<int>(std::size(kSortZoneItems))};
// A macro and not an array, because one array cannot be spliced into the initializer of another.
// It serves kVoiceRow as a flat list and kZonesVoiceItems as a submenu. It ends without a comma,
// so whatever follows it has to bring one.
#define TARROW_VOICE_ITEMS                                                                                      \
  {32792, "&Open Voices\tCtrl+Enter"}, kSeparator, {57635, "Cu&t\tCtrl+X"}, {57634, "&Copy\tCtrl+C"},          \
      {57637, "&Paste\tCtrl+V"}, kSeparator, {32795, "&New Voice\tCtrl+W"}, {32787, "&Delete Voices\tDel"},       \
      {32839, "D&uplicate Voices"}, {32857, "&Combine Voices"}, {32856, "E&xpand Voice"}, kSeparator,             \
      {32911, "New &Group"}, {32912, "Select G&roup"}, {32827, "Select &All\tCtrl+A"}, kSeparator,                \
      {32796, "C&lear All Solos and Mutes"}
// Used in the same two ways, flat in kZoneRow and as a submenu through kZonesZoneItems.
#define TARROW_ZONE_ITEMS                                                                                    \
  {32837, "Open &Sample\tAlt+Enter"}, kSeparator, {32835, "New Sa&mple Zone\tAlt+W"},                       \
      {32836, "Delete Sample &Zones\tDel"}, {32840, "Du&plicate Sample Zones"}
const Item kZonesVoiceItems[] = {TARROW_VOICE_ITEMS};
const Item kZonesZoneItems[] = {TARROW_ZONE_ITEMS};
const Popup kZonesVoice{"&Voice", kZonesVoiceItems, static_cast<int>(std::size(kZonesVoiceItems))};
const Popup kZonesZone{"&Sample Zone", kZonesZoneItems, static_cast<int>(std::size(kZonesZoneItems))};
// The macro gives 17 items, separators included; with one more separator and two submenus the
// popup counts 20.
const Item kVoiceRow[] = {TARROW_VOICE_ITEMS, kSeparator, {kMenuSubmenu, "Sort Vo&ices", 0, &kSortVoices},
                          {kMenuSubmenu, "Sort Zon&es", 0, &kSortZones}};
const Item kZoneRow[] = {TARROW_ZONE_ITEMS, kSeparator, {kMenuSubmenu, "Sort Zon&es", 0, &kSortZones}};
// A row that is both voice and zone keeps the two lists in submenus. In one flat list their access
// keys would meet, such as the P of Paste and the P of Duplicate Sample Zones.
const Item kVoiceZoneRow[] = {{kMenuSubmenu, "&Voice", 0, &kZonesVoice},
                              {kMenuSubmenu, "&Sample Zone", 0, &kZonesZone},
                              kSeparator,
                              {kMenuSubmenu, "Sort Vo&ices", 0, &kSortVoices},
                              {kMenuSubmenu, "Sort Zon&es", 0, &kSortZones}};
#undef TARROW_VOICE_ITEMS
#undef TARROW_ZONE_ITEMS
// Paste is enabled here from the start, unlike the one in kEmptyLinkRow.
const Item kEmptyVoiceRow[] = {{32795, "&New Voice\tCtrl+W"}, {57637, "&Paste\tCtrl+V"}};
// A part of kSampleTimeRuler with the same commands: the units and the marker switches, without
// zooming and without the items that add or delete markers.
const Item kZonesTimeRuler[] = {{41001, "&Samples"}, {41002, "Se&conds"}, {41006, "&Bar:Beats"}, kSeparator,
                                {41015, "Show &Beat Markers"}, {41016, "Show &Loop Markers"},
                                {41017, "Show &Note Markers"}};
const Item kRegionEditor[] = {{33306, "Region Explode (Create Voices from Note &Markers)..."}};

// Makes a bar of one popup and names it by pasting the id to kMenu: TARROW_MENU(108, ...) defines
// kMenu108, whose popup counts 2 items. The semicolon is part of the macro, so its uses have none.
// Using an id twice defines the same name twice and does not compile.
#define TARROW_MENU(id, title, items) \
  const Popup kMenu##id[] = {{title, items, static_cast<int>(std::size(items))}};
// These lines alone tie an id to its items, and a wrong array still compiles. The ids need no
// order, since the lookup compares them one by one.
TARROW_MENU(108, "CD Bank", kCdBank)
TARROW_MENU(109, "Library Folder", kLibraryFolder)
TARROW_MENU(110, "System Folder", kSystemFolder)
TARROW_MENU(168, "Memory", kMemory)
TARROW_MENU(173, "Bank File", kBankFile)
TARROW_MENU(263, "&Multisetup", kMultisetup)
TARROW_MENU(363, "External Sample", kExternalSample)
TARROW_MENU(364, "External Preset", kExternalPreset)
TARROW_MENU(365, "External Object", kExternalObject)
TARROW_MENU(366, "&Preset", kExternalPreset)
TARROW_MENU(367, "&Sample", kExternalSample)
TARROW_MENU(368, "&Multisetup", kExternalObject)
TARROW_MENU(370, "Audio File", kAudioFile)
TARROW_MENU(166, "ListView Space", kListSpace)
TARROW_MENU(195, "&Voice Processing", kVoiceProcessing)
TARROW_MENU(253, "&Preset", kPresetVoices)
TARROW_MENU(255, "&Links", kPresetLinks)
TARROW_MENU(256, "Links", kLinksNode)
TARROW_MENU(245, "Link Row", kLinkRow)
TARROW_MENU(261, "Empty Link Row", kEmptyLinkRow)
TARROW_MENU(196, "Select Drop", kSelectDrop)
TARROW_MENU(198, "Link Drop", kLinkDrop)
TARROW_MENU(200, "Voice Drop", kVoiceDrop)
TARROW_MENU(201, "Zone Drop", kZoneDrop)
TARROW_MENU(167, "Open/Merge Drop", kOpenMergeDrop)
TARROW_MENU(172, "Merge Drop", kMergeDrop)
TARROW_MENU(262, "Multisetup Drop", kMultisetupDrop)
TARROW_MENU(267, "Copy/Move Drop", kCopyMoveDrop)
TARROW_MENU(268, "Import Drop", kImportDrop)
TARROW_MENU(270, "Import/Acquire Drop", kImportAcquireDrop)
TARROW_MENU(1263, "Raw Import Drop", kRawImportDrop)
TARROW_MENU(9005, "Pot Context", kPotContext)
TARROW_MENU(111, "&Presets", kPresetsBar)
TARROW_MENU(112, "&Samples", kSamplesBar)
TARROW_MENU(113, "Samples Folder", kSamplesFolder)
TARROW_MENU(191, "Multisetup", kMemoryMultisetup)
TARROW_MENU(258, "Objects Folder", kObjectsFolder)
TARROW_MENU(260, "&Preset", kPresetBar)
TARROW_MENU(10000, "Horizontal ruler", kSampleTimeRuler)
TARROW_MENU(10001, "Vertical ruler", kSampleLevelRuler)
TARROW_MENU(320, "Wave Context", kSampleWave)
TARROW_MENU(323, "Presets Folder", kPresetsFolder)
TARROW_MENU(359, "Instrument Drop", kInstrumentDrop)
TARROW_MENU(360, "Sample", kMemorySample)
TARROW_MENU(361, "Preset", kMemoryPreset)
TARROW_MENU(237, "Editor Section", kEditorSection)
TARROW_MENU(1262, "Keyboard Range", kKeyboardRange)
TARROW_MENU(192, "Voice", kVoiceRow)
TARROW_MENU(254, "Zone", kZoneRow)
TARROW_MENU(269, "Voice with Sample Zone", kVoiceZoneRow)
TARROW_MENU(259, "Empty Voice Row", kEmptyVoiceRow)
TARROW_MENU(194, "Horizontal ruler", kZonesTimeRuler)
TARROW_MENU(277, "&Region Editor", kRegionEditor)
#undef TARROW_MENU

#define TARROW_ENTRY(id) \
  { id, kMenu##id, static_cast<int>(std::size(kMenu##id)) }
const CorvelMenuResource kMenus[] = {
    TARROW_ENTRY(108), TARROW_ENTRY(109), TARROW_ENTRY(110), TARROW_ENTRY(168), TARROW_ENTRY(173),
    TARROW_ENTRY(263), TARROW_ENTRY(363), TARROW_ENTRY(364), TARROW_ENTRY(365), TARROW_ENTRY(366),
    TARROW_ENTRY(367), TARROW_ENTRY(368), TARROW_ENTRY(370), TARROW_ENTRY(167), TARROW_ENTRY(172),
    TARROW_ENTRY(262), TARROW_ENTRY(267), TARROW_ENTRY(268), TARROW_ENTRY(270), TARROW_ENTRY(1263),
    TARROW_ENTRY(166), TARROW_ENTRY(9005),
    TARROW_ENTRY(195), TARROW_ENTRY(253), TARROW_ENTRY(255), TARROW_ENTRY(256),
    TARROW_ENTRY(111), TARROW_ENTRY(112), TARROW_ENTRY(113), TARROW_ENTRY(191), TARROW_ENTRY(258),
    TARROW_ENTRY(260), TARROW_ENTRY(265), TARROW_ENTRY(323), TARROW_ENTRY(359), TARROW_ENTRY(360),
    TARROW_ENTRY(361), TARROW_ENTRY(237),
    TARROW_ENTRY(1262),
    TARROW_ENTRY(245), TARROW_ENTRY(261), TARROW_ENTRY(196), TARROW_ENTRY(198),
    TARROW_ENTRY(192), TARROW_ENTRY(254), TARROW_ENTRY(269), TARROW_ENTRY(259), TARROW_ENTRY(194), TARROW_ENTRY(277),
    TARROW_ENTRY(200), TARROW_ENTRY(201), TARROW_ENTRY(10000), TARROW_ENTRY(10001), TARROW_ENTRY(320),
};
#undef TARROW_ENTRY
}  // namespace

// Walks kMenus from the top and returns the first entry with the id. The result points into the
// constant table and stays valid for the whole run; it is not the caller's to free.
const CorvelMenuResource* CorvelFindMenuResource(int id) {
  // The entry is taken by reference because its address is returned; the address of a loop copy
  // would be dead after the return.
  for (const CorvelMenuResource& m : kMenus)
    if (m.id == id) return &m;
  // An id that is not in the table, such as 264, ends here, so callers have to check for null
  // before they read popups.
  return nullptr;
}

// Returns the first entry of the table, and the others follow it in the order of kMenus. Without
// the count a caller cannot tell where the table ends.
const CorvelMenuResource* CorvelMenuResources(int* count) {
  // count may be null and is then left out. The number is that of menus, not of popups: the bar
  // 265 counts once although it has four.
  if (count) *count = static_cast<int>(std::size(kMenus));
  return kMenus;
}
