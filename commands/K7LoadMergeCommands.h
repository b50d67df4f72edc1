#pragma once
// Opening a bank in place of the one in memory, or merging the objects of a
// bank file (all, or chosen entries) into it, from the ordinary file system
// or from a volume of the older samplers' disks and CD-ROMs. A merge can be
// undone: it removes exactly the objects it added.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/K7Command.h"
#include "model/CorvelTocEntry.h"

class VCvDIODevice;

inline constexpr uint32_t kLabelMerge = 16413;
// Messages of a load's outcome (rich text; the name takes the place of "%s").
inline constexpr int kMsgSampleLinksMissing = 343;
inline constexpr int kMsgNotEnoughMemory = 292;
inline constexpr int kMsgCannotOpen = 188;
// A bank that opened without some of the objects its table of contents
// lists ("%s" the name, then the count).
inline constexpr int kMsgObjectsNotRead = 1353;

// Shows a load message; its arguments (the name first) are escaped for rich
// text already. The application installs the sink; without one nothing is
// shown.
using K7LoadMessageSink = void (*)(int messageId, const std::vector<std::u16string>& args);
void K7SetLoadMessageSink(K7LoadMessageSink sink);
// The text with backslashes and braces escaped and characters outside 7 bits
// written as \uN?, as rich text takes it.
std::u16string K7EscapeRichText(std::u16string_view text);

class K7LoadMergeCommand : public K7ObjCommand {
 public:
  static constexpr uint16_t kNoProgram = 0xFFFF;
  using Positions = std::vector<uint16_t>;

  ~K7LoadMergeCommand() override;
  bool Do() override;
  bool Undo() override;

  bool IsMerge() const { return merge_; }
  const Positions& AddedPresets() const { return addedPresets_; }
  const Positions& AddedSamples() const { return addedSamples_; }
  const Positions& AddedMultisetups() const { return addedMultisetups_; }
  uint16_t SavedProgram() const { return savedProgram_; }

  // The command's result for a load status, with the user's message.
  bool ReportLoadStatus(const std::u16string& name, int32_t status);

 protected:
  K7LoadMergeCommand(CorvelNexus* hub, bool merge, bool assign);
  virtual bool Load() = 0;
  void ClearLists();

 private:
  struct Occupied {
    Positions presets, samples, multisetups;
  };
  Occupied TakeOccupied() const;
  // Removes the objects at the added positions, as Undo does.
  void RemoveAdded();

  bool merge_;
  Positions addedPresets_, addedSamples_, addedMultisetups_;
  bool assign_;
  uint16_t savedProgram_ = kNoProgram;
  // A channel that played no preset saves kNoProgram too, and gets none back.
  bool programSaved_ = false;
};

class K7LoadFileObjectsCommand : public K7LoadMergeCommand {
 public:
  K7LoadFileObjectsCommand(CorvelNexus* hub, bool merge, bool assign) : K7LoadMergeCommand(hub, merge, assign) {}
  ~K7LoadFileObjectsCommand() override;
  std::u16string path;
  CCorvelTocEntryList entries;  // none: the whole file

 protected:
  bool Load() override;
};

class K7LoadCdObjectsCommand : public K7LoadMergeCommand {
 public:
  K7LoadCdObjectsCommand(CorvelNexus* hub, bool merge, bool assign) : K7LoadMergeCommand(hub, merge, assign) {}
  ~K7LoadCdObjectsCommand() override;
  std::shared_ptr<VCvDIODevice> device;
  std::u16string folderName;
  std::u16string bankName;
  CCorvelTocEntryList entries;

  // The bank name as the program shows it: the nine characters a file name
  // cannot hold become hyphens.
  static std::u16string DisplayName(std::u16string_view bankName);

 protected:
  bool Load() override;
};
