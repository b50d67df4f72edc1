#pragma once
// From a list of rows to bank samples and, when asked, a new preset that maps
// them over the keyboard, all as one undoable "Import": the strategies that
// give each row an original key, the stretchers that turn the keys into key
// ranges, the batch builder, and the finishing of each imported sample.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/K7ImportCommands.h"
#include "dsp/ImportList.h"

class CommandProcessor;

// --- original keys ----------------------------------------------------------------

class KeyAssignment {
 public:
  virtual ~KeyAssignment() = default;
  virtual int32_t Assign(const ImportListItem& row, int32_t previous) = 0;
};

enum KeyAssignmentType : int32_t {
  kKeyFromSampleInfo = 0,
  kKeyFromFileName = 1,
  kKeyFromPitch = 2,
  kKeyAutoBalance = 3,
  kKeyNextWhite = 4,
  kKeyNextChromatic = 5,
};

class KeyPitchFromSampleInfo : public KeyAssignment {
 public:
  int32_t Assign(const ImportListItem& row, int32_t) override { return row.GetKeyFromSampleInfo(); }
};

// The note name that the expression of the setting "Orig. Key RegEx" finds in
// the row's name; braces mark the part that is the note name.
class KeyPitchFromFileName : public KeyAssignment {
 public:
  static constexpr char16_t kDefaultExpression[] = u"{[A-Ga-g][#b]?[-]?[0-9]?[0-9]}";
  int32_t Assign(const ImportListItem& row, int32_t) override;
  // The key a name gives under an expression: 60 without a match (or an
  // expression that does not parse), -1 for a match that is no note name.
  static int32_t KeyFromName(const std::u16string& name, const std::u16string& expression);
};

class KeyPitchDetect : public KeyAssignment {
 public:
  int32_t Assign(const ImportListItem& row, int32_t) override { return NearestKey(row.DetectPitch()); }
  // The key of the equal-tempered table (A4 = key 69 = 440 Hz) nearest to
  // the frequency; 20 for 0 (nothing detected), 127 above the table.
  static int32_t NearestKey(float hz);
};

class KeyNextAutoBalancePitch : public KeyAssignment {
 public:
  explicit KeyNextAutoBalancePitch(int32_t rows) : rows_(rows) {}
  int32_t Assign(const ImportListItem&, int32_t previous) override;

 private:
  int32_t rows_;
};

class KeyNextWhiteKeyPitch : public KeyAssignment {
 public:
  int32_t Assign(const ImportListItem&, int32_t previous) override;
};

class KeyNextChromaticPitch : public KeyAssignment {
 public:
  int32_t Assign(const ImportListItem&, int32_t previous) override;
};

class OriginalKeyAssigner {
 public:
  explicit OriginalKeyAssigner(int32_t type = kKeyNextChromatic, int32_t rowCount = 0);
  void SetStrategy(int32_t type);
  void SetPrevious(int32_t key) { previous_ = key; }
  int32_t Previous() const { return previous_; }
  void operator()(ImportListItem& row);

 private:
  std::unique_ptr<KeyAssignment> strategy_;
  int32_t previous_ = -1;
  int32_t rows_;
  int32_t type_ = kKeyNextChromatic;
};

// --- key ranges -----------------------------------------------------------------------

inline constexpr int32_t kLowestPianoKey = 21;
inline constexpr int32_t kHighestPianoKey = 108;

class AKeyStretcher {
 public:
  explicit AKeyStretcher(const ImportRows& rows) : rows_(rows) {}
  virtual ~AKeyStretcher() = default;
  // Sets the range of row i: the row's key alone here.
  virtual void Stretch(size_t i);
  int32_t Low() const { return low_; }
  int32_t High() const { return high_; }

 protected:
  int32_t KeyOf(size_t i) const { return rows_[i]->GetOriginalKey(); }
  bool AllKeysEqual() const;
  const ImportRows& rows_;
  int32_t high_ = 0, low_ = 0;
};

class AUpDownKeyStretcher : public AKeyStretcher {
 public:
  using AKeyStretcher::AKeyStretcher;
  void Stretch(size_t i) override;
};

class AUpOnlyKeyStretcher : public AKeyStretcher {
 public:
  using AKeyStretcher::AKeyStretcher;
  void Stretch(size_t i) override;
};

class ADownOnlyKeyStretcher : public AKeyStretcher {
 public:
  using AKeyStretcher::AKeyStretcher;
  void Stretch(size_t i) override;
};

// --- the batch ----------------------------------------------------------------------

struct ImportSettings {
  CorvelNexus* document = nullptr;
  int32_t normalizeMode = 0;  // 0 none, 1 each channel, 2 both channels together
  int32_t loopMode = 0;       // 0..9
  bool createPreset = false;
  std::u16string presetName;
  int32_t keyAssignmentMode = 0;  // 0 keep the rows' keys, 1 white keys, other chromatic
  int32_t keyStretchMode = 0;     // 1 up and down, 2 up only, 3 down only, other none
  bool oneVoiceManyZones = false;
  int32_t startKey = 60;
  std::vector<int32_t> createdPresets;  // appended to
  std::vector<uint16_t> usedSamples;    // cleared and filled

  // Where the batch is submitted; null: the document.
  CommandProcessor* processor = nullptr;
  // Makes the command that turns the key-up half of a new preset into key-up
  // voices (zoneMode: derive a key-up voice from voice 0); empty: the
  // Tonegrab voice commands.
  std::function<Command*(CorvelNexus* document, uint16_t preset, bool zoneMode)> makeKeyUpCommand;
  // Told once a batch went in (the browser re-reads its folders and views).
  std::function<void()> imported;
};

// The loop fraction and refinement of a loop mode.
struct ImportLoop {
  float fraction;
  bool refine;
};
ImportLoop LoopOfMode(int32_t loopMode);

std::unique_ptr<AKeyStretcher> MakeKeyStretcher(const ImportSettings& settings, const ImportRows& rows);
void AssignKeys(const ImportSettings& settings, ImportRows& rows);

inline constexpr int32_t kMsgImportNoMemory = 204;
// True when the import was submitted and went in.
bool BuildImportCommands(ImportSettings& settings, ImportRows& rows, SampleLoader& loader);

// Finishes an imported bank sample: normalise, fade in, loop (and refine and
// level-match the loop), then stores it back. False when the sample is
// missing, empty or cannot be stored.
bool ProcessImportedSample(CorvelNexus* document, int32_t sampleNumber, float loopFraction, bool refineLoopStart,
                           bool compressLoop, int32_t normalizeMode, float fadeInSeconds);
// The same as the load steps call it.
bool ProcessImportedSampleWith(CorvelNexus* owner, int32_t slot, const K7PostImportSettings& settings);
