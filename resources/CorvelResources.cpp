/*
 * Looks up the program's texts by number, plain strings in UTF-16 and longer messages in RTF. Each
 * kind has its own table and its own numbers, so one id may name a string and also a message.
 * CorvelString goes through CorvelLoadString, which tries the plug-in's table first once
 * CorvelSelectPluginStrings has been called; messages ignore that switch. Parts of both tables
 * come from .inc files included inside the initializers, so those hold bare entries, each ending
 * with a comma.
 */
#include "resources/CorvelResources.h"

#include <iterator>

namespace {
// text points to a literal that ends with a zero and lives as long as the program. A zero inside a
// text would cut it short when it is copied into a string.
struct StringEntry {
  int id;
  const char16_t* text;
};

// The table is unsorted and searched from the top. If an id appears twice the compiler says
// nothing and the first entry wins, so an entry written here hides one from an .inc file included
// below it. The document strings need all six line breaks even where fields are empty: 102 has an
// empty document name, then TQ Bank as the new-file name and .tqb as the extension.
const StringEntry kStrings[] = {
    // Document strings: window title, document name, new-file name, filter
    // name, filter extension, registered type id, registered type name.
    {101, u"Tarrow\n\n\n\n\n\n"},
    {102, u"Tarrow\n\nTQ Bank\nTarrow Bank Files (*.tqb)\n.tqb\nTarrow.BankFile\nTarrow Bank File"},
    {103, u"Tarrow\n\n\n\n.b7k\nQVX.FloppyBankFile\nQVX Floppy Bank File"},
    {104, u"Tarrow\n\nQVX Bank\nQVX Bank Files (*.k7b)\n.k7b\nQVX.BankFile\nQVX Bank File"},
    {126, u"%s Bus %d"},
    {127, u"%s %d"},
    {336, u"Untitled"},
    {340, u"&Enter a New ID"},
    {341, u"&Use the Next Available ID"},
    {342, u"&Remove"},
    {344, u"&Don't Remove"},
    {413, u"<None>"},
    {1198, u"OK"},
    {1199, u"Cancel"},
    {1200, u"&Yes"},
    {1201, u"&No"},
    {1205, u"&Overwrite"},
    {1206, u"Enter a &New Name"},
    {1208, u"Yes to &All"},
    {1209, u"No to A&ll"},
    {1210, u"&Delete Existing Regions"},
    {1211, u"&Rename"},
    {1212, u"Overwrite &All"},
    {1255, u"TarV"},
    {1256, u"&Skip"},
    {10009, u"Copy of %s"},
    {10010, u"Copy (%d) of %s"},
    {16418, u"Beat Analysis"},
    {16506, u"Sample Rate Conversion"},
    {16511, u"Time Compression/Expansion"},
    {16512, u"Pitch Shift"},
    {16523, u"Spectramesh"},
    {16524, u"Centrisol"},
    {16600, u"New Preset"},
    {16602, u"New Multisetup"},
    {57344, u"Tarrow"},
    {57348, u"Quenfor Professional"},
    {61443, u"Untitled"},
    {61700, u"Failed to create empty document."},
#include "resources/CorvelBankStrings.inc"
#include "resources/CorvelLibraryCdStrings.inc"
#include "resources/CorvelPeripheryStrings.inc"
#include "resources/CorvelImportStrings.inc"
#include "resources/CorvelBrowserStrings.inc"
#include "resources/CorvelTemplateStrings.inc"
#include "resources/CorvelPickerStrings.inc"
#include "resources/CorvelPresetPartStrings.inc"
#include "resources/CorvelSystemStrings.inc"
#include "resources/CorvelMemoryBridgeStrings.inc"
#include "resources/CorvelControlStrings.inc"
#include "resources/CorvelPlotStrings.inc"
#include "resources/CorvelVoiceZonesStrings.inc"
#include "resources/CorvelAcquireStrings.inc"
#include "resources/CorvelKeyboardStrings.inc"
#include "resources/CorvelPromptStrings.inc"
#include "resources/CorvelPreferencesStrings.inc"
    // The plug-in's questions when the host stores and restores its project.
    {113, u"The bank file cannot be found.\n\nThe bank file used by this project,\n%s,\nno longer exists. If you wish, you "
          u"can search elsewhere for the bank\nor select another bank. \n\nWould you like to locate the bank?\n\n"},
    {197, u"The contents of the sampler's memory have changed.\n\nDo you want to save your changes?\n"},
    {205, u"The bank must be reloaded in order for the new streaming settings to take effect.\n\nWould you like to "
          u"reload the bank now?\n"},
    {1220, u"Preferences"},
    {53248, u"   "},
    {53249, u"   "},
    {53250, u"       "},
    {53252, u"       "},
    {53254, u" MIDI "},
};

// Where the plug-in's own table differs from the program's.
const StringEntry kPluginStrings[] = {
    {57344, u"Tarrow VSTi"},
};
// Starts as false and is only ever set to true here. It is a plain bool without a lock, so it has
// to be set before other threads read strings.
bool gPluginStrings = false;

// Each message: MS Sans Serif at 9 points, a bold headline, an empty
// paragraph, the body.
#define TARROW_RTF_HEAD "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 MS Sans Serif;}}\\f0\\fs18 "

// The last brace closes the one that TARROW_RTF_HEAD opens, and each message has to end with it.
// \li360\fi-360 indents the steps by a quarter inch and pulls the first line back, so that the
// step number stands at the margin. The text has two places for a name, so whoever formats it must
// supply two.
const char kRtf134[] = TARROW_RTF_HEAD
    "{\\b %s requires a screen resolution of 1024 x 768 or better.}\\par\n"
    "\\par\n"
    "To change the screen resolution:\\par\n"
    "\\pard\\li360\\fi-360 1.\\tab Open the Display settings of your desktop.\\par\n"
    "2.\\tab Set the Resolution to 1024 x 768 or larger.\\par\n"
    "3.\\tab Apply the setting and start %s again.\\par\n"
    "}";

// %ld takes a long; passing an int for the rate would not match the format.
const char kRtf146[] = TARROW_RTF_HEAD
    "{\\b The requested sample rate is not available.}\\par\n"
    "\\par\n"
    "This device does not support the selected sample rate. The sample rate will be set to %ld Hz instead.\\par\n"
    "}";

// \line breaks the line inside a paragraph, where \par would end it.
const char kRtf147[] = TARROW_RTF_HEAD
    "{\\b %s requires high-color graphics capabilities.}\\par\n"
    "\\par\n"
    "Your system is currently set to display a maximum of 256 colors. This program requires \\line\n"
    "a color depth of 15 bits (32768 colors) or better.\\par\n"
    "\\par\n"
    "If you do not change the color depth, the program will function properly, but the results won't be pretty.\\par\n"
    "\\par\n"
    "To change the color depth:\\par\n"
    "\\pard\\li360\\fi-360 1.\\tab Open the Display settings of your desktop.\\par\n"
    "2.\\tab Set the color depth to 16 bits or more.\\par\n"
    "3.\\tab Apply the setting.\\par\n"
    "}";

const char kRtf188[] = TARROW_RTF_HEAD
    "{\\b The file could not be opened.}\\par\n"
    "}";

// Has the same headline as message 188, but gives lack of memory as the reason and has a place for
// the file's name.
const char kRtf292[] = TARROW_RTF_HEAD
    "{\\b The file could not be opened.}\\par\n"
    "\\par\n"
    "There is not enough available memory to open\\par\n"
    "'%s'.\\par\n"
    "Try enabling sample streaming, lowering the sample pre-roll time,\\par\n"
    "or quitting unneeded applications.\\par\n"
    "}";

const char kRtf343[] = TARROW_RTF_HEAD
    "{\\b One or more sample link files could not be found.}\\par\n"
    "\\par\n"
    "An error occurred while opening one or more sample link files from the SamplePool folder.\\par\n"
    "These may have been removed or renamed, or the files could be invalid.\\par\n"
    "}";

const char kRtf198[] = TARROW_RTF_HEAD
    "{\\b The Library's database could not be opened.}\\par\n"
    "\\par\n"
    "Please ensure that the library database, VostraneSQL.so over SQLite 3, is installed beside the program.\\par\n"
    "}";

const char kRtf291[] = TARROW_RTF_HEAD
    "{\\b The audio system could not be initialized.}\\par\n"
    "\\par\n"
    "There was a problem initializing the audio system. This could happen \\par\n"
    "for any number of reasons.\\par\n"
    "\\par\n"
    "You should check your audio settings in the Preferences dialog.\\par\n"
    "With JACK chosen, check that the JACK server is running (jack_lsp lists its ports).\\par\n"
    "With ALSA chosen, check that the ALSA device exists (aplay -L lists the devices)\\par\n"
    "and that no other program holds it.\\par\n"
    "}";
// The undo framework's messages about a batch of commands.
const char kRtf109[] = TARROW_RTF_HEAD
    "{\\b The Undo command could not be completed.}\\par\n"
    "\\par\n"
    "There may be insufficient memory or disk space.\\par\n"
    "Please restart the application.\\par\n"
    "}";

// Ends with a question, unlike 109 and 111, so it has to be shown with a way to answer yes or no.
const char kRtf110[] = TARROW_RTF_HEAD
    "{\\b Only part of this command completed successfully.}\\par\n"
    "\\par\n"
    "There may be insufficient memory or disk space to complete the command.\\par\n"
    "\\par\n"
    "Would you like to keep the partial results? (The Undo command will be available).\\par\n"
    "}";

const char kRtf111[] = TARROW_RTF_HEAD
    "{\\b The command could not be completed.}\\par\n"
    "\\par\n"
    "There may be insufficient memory or disk space.\\par\n"
    "}";

#include "resources/CorvelBankMessages.inc"
#include "resources/CorvelMemoryBridgeMessages.inc"
#include "resources/CorvelSmallDialogMessages.inc"
#include "resources/CorvelAcquireMessages.inc"
#include "resources/CorvelRecordMessages.inc"
#include "resources/CorvelVoiceDialogMessages.inc"
#include "resources/CorvelPresetViewMessages.inc"
#include "resources/CorvelVoiceZonesMessages.inc"
#undef TARROW_RTF_HEAD

struct RtfEntry {
  int id;
  std::string_view text;
};
// sizeof counts the closing zero of the array, so 1 is taken off to get the text's length. This
// works only while the messages are arrays; for a pointer, sizeof would give the pointer's size
// and cut the text to a few characters.
const RtfEntry kRtf[] = {
    {134, {kRtf134, sizeof kRtf134 - 1}}, {146, {kRtf146, sizeof kRtf146 - 1}}, {147, {kRtf147, sizeof kRtf147 - 1}},
    {188, {kRtf188, sizeof kRtf188 - 1}}, {198, {kRtf198, sizeof kRtf198 - 1}}, {291, {kRtf291, sizeof kRtf291 - 1}},
    {292, {kRtf292, sizeof kRtf292 - 1}}, {343, {kRtf343, sizeof kRtf343 - 1}},
    {109, {kRtf109, sizeof kRtf109 - 1}}, {110, {kRtf110, sizeof kRtf110 - 1}}, {111, {kRtf111, sizeof kRtf111 - 1}},
#include "resources/CorvelBankMessageIds.inc"
#include "resources/CorvelMemoryBridgeMessageIds.inc"
#include "resources/CorvelSmallDialogMessageIds.inc"
#include "resources/CorvelAcquireMessageIds.inc"
#include "resources/CorvelRecordMessageIds.inc"
#include "resources/CorvelVoiceDialogMessageIds.inc"
#include "resources/CorvelPresetViewMessageIds.inc"
#include "resources/CorvelVoiceZonesMessageIds.inc"
};
}  // namespace

// The view points into the constant message and stays valid for the whole run. Places such as %s
// are still in it, as nothing is filled in here.
std::string_view CorvelRtfResource(int id) {
  for (const RtfEntry& e : kRtf)
    if (e.id == id) return e.text;
  // An unknown id gives an empty view whose data pointer is null, so check empty() before using
  // it.
  return {};
}

// A one-way switch; calling it again changes nothing. Strings fetched earlier are copies and keep
// the program's wording, so call it before the first lookup.
void CorvelSelectPluginStrings() { gPluginStrings = true; }

// Returns whether the id exists; text may be null when only that is asked. With the switch set,
// 57344 gives "Tarrow VSTi" and otherwise "Tarrow", while 101 is not in the plug-in's table and
// comes from kStrings either way.
bool CorvelLoadString(int id, std::u16string* text) {
  if (gPluginStrings)
    for (const StringEntry& e : kPluginStrings)
      if (e.id == id) {
        if (text) *text = e.text;
        // Returning at once keeps the program's entry with the same id from overwriting the
        // plug-in's.
        return true;
      }
  for (const StringEntry& e : kStrings)
    if (e.id == id) {
      if (text) *text = e.text;
      return true;
    }
  // On failure the caller's string is left as it was, and CorvelString relies on that.
  return false;
}

// The result of the lookup is dropped: s starts empty and stays so for an unknown id. A missing
// string thus looks like an empty one; call CorvelLoadString where the difference matters.
std::u16string CorvelString(int id) {
  std::u16string s;
  CorvelLoadString(id, &s);
  return s;
}
