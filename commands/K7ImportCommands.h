#pragma once
// Importing audio files into bank sample slots. A batch is a NestedCommand
// whose first child is the pre-load step, then one load step per file and the
// post-load step; builders may append a new preset and the voices and zones
// that play the new samples. The first and the last step always run, so the
// engine is held away from the bank and given it back, and the progress bar
// opened and closed, even when a file fails. GUI thread only.
#include <cstdint>
#include <filesystem>
#include <string>

#include "commands/K7Command.h"

class CCorvelSample;

inline constexpr uint32_t kLabelImport = 16406;

struct K7PostImportSettings;

// Finishes bank sample `slot` after its file was read (normalise, fade in,
// loop); false when the sample is missing or cannot be stored back. The
// sample-processing layer supplies it.
using K7ImportPostProcessor = bool (*)(CorvelNexus* owner, int32_t slot, const K7PostImportSettings& settings);

// What is done to a sample once its file is read; all zero does nothing.
struct K7PostImportSettings {
  CorvelNexus* owner = nullptr;
  // Above 0: the last part of the sample of that fraction loops.
  float loopFraction = 0.0f;
  // Search a better loop start (used with a fraction below 1).
  bool refineLoopStart = false;
  // Bring the loop's end to the level of its start.
  bool compressLoop = false;
  // 0 none, 1 each channel to a peak of 0.98, 2 both channels by one factor.
  int32_t normalizeMode = 0;
  float fadeInSeconds = 0.0f;
  K7ImportPostProcessor process = nullptr;

  bool AnyWork() const {
    return loopFraction != 0.0f || refineLoopStart || compressLoop || normalizeMode != 0 || fadeInSeconds > 0.0f;
  }
};

// Holds the engine away from the bank for the whole batch and sizes the
// progress bar to the number of files.
class K7LibPreLoadAudioCommand : public K7LibCommand {
 public:
  K7LibPreLoadAudioCommand(CorvelNexus* hub, int32_t fileCount);
  ~K7LibPreLoadAudioCommand() override;
  bool Do() override;
  // Gives the bank back as the post-load step does: the batch's Undo ends
  // here, after its load steps restored their slots.
  bool Undo() override;
  bool IsAlwaysExecuted() const override { return true; }

  int32_t FileCount() const { return fileCount_; }
  bool Holding() const { return holding_; }

  // The engine held away from the bank and the streams stopped, their
  // buffers freed; Release sizes the buffers for the bank as it is now and
  // attaches it again. Each does nothing when already in that state. Hold is
  // false, holding nothing, when the engine cannot be paused.
  bool Hold();
  void Release();

 private:
  int32_t fileCount_;
  bool holding_ = false;
  bool engineHeld_ = false;
};

// Reads one audio file into one bank slot, keeping the sample it replaces in
// the bank's detached-samples list for Undo.
class K7LibLoadAudioCommand : public K7LibCommand {
 public:
  K7LibLoadAudioCommand(CorvelNexus* hub, std::u16string path, std::u16string name, uint16_t slot,
                        const K7PostImportSettings& settings);
  K7LibLoadAudioCommand(CorvelNexus* hub, std::u16string path, std::u16string name, uint16_t slot);
  // A file whose extension is exactly ".tmp" was made for this import: it
  // goes with the command, which is the last that may read it again.
  ~K7LibLoadAudioCommand() override;
  bool Do() override;
  bool Undo() override;

  const std::u16string& Path() const { return path_; }
  const std::u16string& Name() const { return name_; }
  uint16_t Slot() const { return slot_; }
  const K7PostImportSettings& Settings() const { return settings_; }
  // The data manager's status of the last read (0 success), or the reason
  // the step failed before or after it.
  int32_t LastStatus() const { return status_; }

  // Whether the path's extension (from the last "." after the last "\", ":"
  // or "/") is ".tmp" in exactly that case.
  static bool IsTemporaryPath(std::u16string_view path);

 private:
  int32_t Import(class CCorvelDataManager* manager);
  // Puts the slot back as Do found it.
  void RestoreSlot(class CCorvelData* bank);

  std::u16string path_, name_;
  uint16_t slot_;
  CCorvelSample* replaced_ = nullptr;  // in the bank's detached-samples list
  K7PostImportSettings settings_;
  int32_t status_ = 0;
};

// Sizes the streaming buffers for the new samples, gives the bank back to the
// engine and closes the progress bar.
class K7LibPostLoadAudioCommand : public K7LibCommand {
 public:
  // The batch's pre-load step, which holds the engine away from the bank.
  K7LibPostLoadAudioCommand(CorvelNexus* hub, K7LibPreLoadAudioCommand* opener);
  bool Do() override;
  // Holds the engine away again and frees the buffers sized for the samples
  // that the load steps' Undo is about to take out.
  bool Undo() override;
  bool IsAlwaysExecuted() const override { return true; }

 private:
  K7LibPreLoadAudioCommand* opener_;
};

// The extension of a path from its last "." after the last "\", ":" or "/";
// empty when the file name has none.
std::u16string_view K7PathExtension(std::u16string_view path);
// Whether two texts are equal with ASCII letters compared without case.
bool K7SameNoCase(std::u16string_view a, std::u16string_view b);

// Status codes a load step reports besides the data manager's.
inline constexpr int32_t kImportNoBank = -1;
inline constexpr int32_t kImportMissingFile = -2;
inline constexpr int32_t kImportPostProcessFailed = -3;
// The engine could not be held away from the bank (a block did not end).
inline constexpr int32_t kImportEngineBusy = -4;
