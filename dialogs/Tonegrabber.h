#pragma once
// The auto-sampler's plan as its dialog builds it: the keys from the low to
// the high note in interval steps (the high note always last), the velocity
// layers and the times; and the plan's values kept as a named template of
// the kind "Tonegrab".
#include <string>
#include <vector>

#include "dsp/CTonegrabProgram.h"
#include "views/templates/TemplateFile.h"

class Tonegrabber : public CTonegrabProgram {
 public:
  explicit Tonegrabber(const TonegrabParameters& parameters);
  std::u16string Name() const override { return name_; }
  int NoteCount() const override { return static_cast<int>(notes_.size()); }
  const std::vector<int>& Notes() const { return notes_; }

 private:
  std::vector<int> notes_;
  std::u16string name_;
};

struct TonegrabTemplate : TemplateEntry {
  static constexpr char16_t kKind[] = u"Tonegrab";
  enum ValueId : int32_t {
    kLowNote = 0x3000,
    kHighNote,
    kNoteInterval,
    kLowVelocity,
    kHighVelocity,
    kVelocityCount,
    kKeyDownTime,
    kKeyUpTime,
    kPauseTime,
    kKeyScaling,
  };

  TonegrabTemplate();
  TonegrabTemplate(const std::u16string& templateName, const TonegrabParameters& parameters);

  void StoreParameters(const TonegrabParameters& parameters);
  // Reads the named template of the kind into parameters; ids the file does
  // not hold read 0. A count of 1 or less is one layer at the high velocity.
  // The status of the read.
  int LoadParameters(const std::u16string& templateName, TonegrabParameters* parameters);

  // A value by id: ints as they are, floats and doubles truncated, bools 0
  // or 1; an id not held is put in as 0.
  int32_t GetInt(int32_t id);
  float GetFloat(int32_t id);
};
