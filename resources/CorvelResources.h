#pragma once
// The program's texts, compiled in: the string table and the rich-text
// messages, looked up by their ids.
#include <cstddef>
#include <string>
#include <string_view>

// The 8-bit RTF text of message id; empty when the program has none.
std::string_view CorvelRtfResource(int id);
// The string-table entry of id; false, leaving text as it was, when there is none.
bool CorvelLoadString(int id, std::u16string* text);
// The entry, or an empty text.
std::u16string CorvelString(int id);
// From here on the plug-in library's own entries answer where they differ
// (its name); the settings key keeps the program's name.
void CorvelSelectPluginStrings();

// Ids of the string table used by code.
enum CorvelStringId : int {
  kIdsOk = 1198,
  kIdsCancel = 1199,
  kIdsYes = 1200,
  kIdsNo = 1201,
  kIdsNone = 413,
  kIdsUntitled = 336,
  kIdsNewPreset = 16600,
  kIdsNewMultisetup = 16602,
  kIdsApplicationName = 57344,
  kIdsBusLabel = 126,
  kIdsBusShortLabel = 127,
  kIdsShortProductName = 1255,
  kIdsCompanyName = 57348,
  kIdsMainTemplate = 101,
  kIdsTarrowBankTemplate = 102,
  kIdsFloppyBankTemplate = 103,
  kIdsQvxBankTemplate = 104,
  kIdsFrameworkUntitled = 61443,
  kIdsFailedToCreateDocument = 61700,
};

// Ids of messages used by code.
enum CorvelMessageId : int {
  kMsgScreenTooSmall = 134,
  kMsgSampleRateChanged = 146,
  kMsgLowColorDepth = 147,
  kMsgLibraryNotOpened = 198,
  kMsgAudioNotInitialized = 291,
};
