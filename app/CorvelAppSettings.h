#pragma once
// The application's own settings in the application key's "\Settings", the
// paths of the application and family keys, and the user folders named
// after the company.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/CorvelRecordingDirectory.h"  // GetRecordingDirectory, which the platform services share

// "Software\Quenfor Professional\Tarrow".
std::u16string GetAppRegistryPath();
// "Software\Quenfor Professional\Tarrow Family".
std::u16string GetFamilyRegistryPath();
// The user's documents folder with "Quenfor Professional" appended.
std::filesystem::path GetUserCompanyFolder();

struct CorvelAppSettings {
  // The bound Livetrace input: empty for the first "V-DSP" input, "<None>" for none.
  std::u16string livetraceMidiInput;
  bool loadLastFile = true;
  bool autoClearClipIndicators = false;
  bool expandTreeItemsWhenSelected = false;
  bool selectPresetInMultiMode = true;
  int32_t objectNumberMode = 0;  // 0 hidden, 1 object numbers, 2 bank and program numbers
  int32_t knobTracking = 0;
  std::u16string recordingDirectory;  // empty: the temporary-files folder

  // Missing or unreadable values keep their defaults.
  void Load();
};

// Writes the values; the Livetrace input as its port name, or "<None>" when
// none is bound (an empty name would bind the first "V-DSP" input at the next
// start). Failures leave the old values.
void SaveAppSettings(const CorvelAppSettings& settings, const std::u16string& boundLivetraceInput);

// Copies every value and sub-key of the application's "\Templates\" into the
// family key's, overwriting values of the same name; nothing happens when
// the application has no templates.
void CopyTemplatesKey();
