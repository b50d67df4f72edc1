#pragma once
// What a dialog remembers of the values the user last chose: two maps keyed
// by value name, kept per user in the dialog's own section below the
// application key's "\Settings". The dialog names its section and moves its
// values between its controls and the maps; loading and saving are here.
#include <cstdint>
#include <map>
#include <string>

class PersistentDialog {
 public:
  using NumberMap = std::map<std::u16string, int32_t>;
  using TextMap = std::map<std::u16string, std::u16string>;

  virtual ~PersistentDialog() = default;

  // The defaults, then every readable number and text value of the section
  // over them. A missing section leaves the defaults.
  virtual void Load();
  // Every entry of both maps into the section, numbers first; values of the
  // section that neither map holds stay as they are.
  virtual void Save();
  virtual void ControlsToMap() = 0;
  virtual void MapToControls() = 0;
  // An empty name makes loading and saving do nothing.
  virtual std::u16string GetSectionName() const = 0;
  virtual void SetDefaults() {}

  // Find-or-insert: a name read for the first time is 0 or the empty text
  // from then on, and is saved with the rest.
  int32_t& Number(const std::u16string& name) { return numbers_[name]; }
  std::u16string& Text(const std::u16string& name) { return texts_[name]; }
  // Leaves a number out of the next save (the section keeps what it holds).
  void EraseNumber(const std::u16string& name) { numbers_.erase(name); }
  const NumberMap& Numbers() const { return numbers_; }
  const TextMap& Texts() const { return texts_; }

  // The section's path below the user's root.
  static std::u16string SectionPath(const std::u16string& section);

  static constexpr size_t kNameBufferChars = 1024;  // terminator included
  static constexpr size_t kTextBufferChars = 1024;  // terminator included

 private:
  NumberMap numbers_;
  TextMap texts_;
};
