#pragma once
// Duplicating, renumbering and pasting whole presets, samples and
// multisetups, named by their tag and number. The lists grow and shrink only
// inside the quiesce guard, so the engine never walks a list while it moves,
// and a preset taken out leaves no channel bound to it.
#include <cstdint>
#include <memory>
#include <string>

#include "commands/K7Command.h"

class CCorvelList;
class CCorvelObject;

inline constexpr uint32_t kLabelDuplicateObjects = 16407;
inline constexpr uint32_t kLabelRenumberObjects = 16408;

// "Copy of " and at most this many characters of the source's name.
inline constexpr size_t kCopyNameChars = 24;
std::u16string K7CopyName(std::u16string_view name);

class K7DuplicateObjectCommand : public K7ObjCommand {
 public:
  static constexpr uint16_t kNotPlaced = 0xFFFF;
  K7DuplicateObjectCommand(CorvelNexus* hub, CorvelTag tag, uint16_t source);
  bool Do() override;
  bool Undo() override;
  uint16_t CopyNumber() const { return copy_; }

 private:
  uint16_t source_;
  uint16_t copy_ = kNotPlaced;
};

class K7RenumberObjectCommand : public K7ObjCommand {
 public:
  K7RenumberObjectCommand(CorvelNexus* hub, CorvelTag tag, uint16_t oldNumber, uint16_t newNumber);
  bool Do() override { return Move(old_, new_); }
  bool Undo() override { return Move(new_, old_); }

 private:
  // Moves the object from number `from` to the free number `to` and rewrites
  // the references; false, changing nothing, when `to` holds another object.
  bool Move(uint16_t from, uint16_t to);
  uint16_t old_, new_;
};

class K7PasteObjectCommand : public K7ObjCommand {
 public:
  // The private copy is taken at once, so the clipboard may change later.
  K7PasteObjectCommand(CorvelNexus* hub, CorvelTag tag, CCorvelList* sourceList, uint16_t source, uint16_t target);
  ~K7PasteObjectCommand() override;
  bool Do() override;
  bool Undo() override;

 private:
  CCorvelObject* copy_ = nullptr;
  uint16_t target_;
};
