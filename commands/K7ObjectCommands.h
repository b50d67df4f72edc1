#pragma once
// Renaming, re-categorising, creating and deleting presets, samples and
// multisetups. They keep their numbers: a deleted one leaves an empty entry,
// which the next new one of its kind fills first.
#include <cstdint>
#include <string>

#include "commands/K7Command.h"

class CCorvelData;
class CCorvelList;
class CCorvelObject;

// The bank's list of presets, samples or multisetups by tag; none for
// another tag or without a bank.
CCorvelList* K7ObjectList(CCorvelData* bank, CorvelTag tag);

inline constexpr uint32_t kLabelRename = 16384;
inline constexpr uint32_t kLabelDelete = 16385;
inline constexpr uint32_t kLabelNewObject = 16401;
inline constexpr uint32_t kLabelEditCategory = 16405;
inline constexpr int kTextNewPreset = 16600;
inline constexpr int kTextNewMultisetup = 16602;

// The texts of the string table the commands use; the application installs
// its table's lookup, without one the English texts stand.
using K7TextSource = std::u16string (*)(int id);
void K7SetTextSource(K7TextSource source);
std::u16string K7Text(int id);

// The texts a command holds: at most this many characters.
inline constexpr size_t kObjectTextChars = 32;

// A text of a top-level object: Do writes the new text and Undo the old one.
class K7ObjectTextCommand : public K7ObjCommand {
 public:
  bool Do() override { return Write(newText_); }
  bool Undo() override { return Write(oldText_); }
  const std::u16string& NewText() const { return newText_; }

 protected:
  K7ObjectTextCommand(CorvelNexus* hub, CorvelTag tag, uint16_t number, std::u16string_view oldText,
                      std::u16string_view newText, uint32_t labelId, int32_t kind);
  virtual bool Write(const std::u16string& text) = 0;
  uint16_t number_;

 private:
  std::u16string oldText_, newText_;
};

class K7SetObjectNameCommand : public K7ObjectTextCommand {
 public:
  K7SetObjectNameCommand(CorvelNexus* hub, CorvelTag tag, uint16_t number, std::u16string_view oldText,
                         std::u16string_view newText)
      : K7ObjectTextCommand(hub, tag, number, oldText, newText, kLabelRename, kChangeName) {}

 private:
  bool Write(const std::u16string& text) override;
};

class K7SetObjectCategoryCommand : public K7ObjectTextCommand {
 public:
  K7SetObjectCategoryCommand(CorvelNexus* hub, CorvelTag tag, uint16_t number, std::u16string_view oldText,
                             std::u16string_view newText)
      : K7ObjectTextCommand(hub, tag, number, oldText, newText, kLabelEditCategory, kChangeCategory) {}

 private:
  bool Write(const std::u16string& text) override;
};

class K7AddObjectCommand : public K7ObjCommand {
 public:
  static constexpr uint16_t kNotPlaced = 0xFFFF;
  K7AddObjectCommand(CorvelNexus* hub, CorvelTag tag, uint16_t requested, std::u16string name = {});
  bool Do() override;
  bool Undo() override;
  uint16_t ActualNumber() const { return actual_; }

 private:
  uint16_t requested_;
  uint16_t actual_ = kNotPlaced;
  std::u16string name_;
};

class K7DeleteObjectCommand : public K7ObjCommand {
 public:
  K7DeleteObjectCommand(CorvelNexus* hub, CorvelTag tag, uint16_t number);
  ~K7DeleteObjectCommand() override;
  bool Do() override;
  bool Undo() override;
  // Hands the removed object over (none for a sample, which stays in the
  // bank's detached-samples list).
  CCorvelObject* ReleaseRemoved();

 private:
  uint16_t number_;
  CCorvelObject* removed_ = nullptr;
};
