#pragma once
// The rows of the import and acquire lists: audio files to import, or regions
// cut from a recording. A row keeps what its list shows (name, original key,
// size or start and end), takes in-place edits, sorts, and answers what key
// assignment and the import batch ask of it. The loaders turn a list of rows
// into the load steps of one import. No windows here: the dialogs show the
// texts these rows hold.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/K7ImportCommands.h"

class CCorvelSample;

// Key 60 is "C3", 0 "C-2", 127 "G8"; any other value gives an empty text.
std::u16string FormatNoteNameText(int key);
// The key a note name names ("C3", "c#3", "Db-1", "G8"), -1 for a text that
// is not a note name or names a key outside 0..127.
int ParseNoteNameText(std::u16string_view text);

inline constexpr char16_t kNotSetText[] = u"<not set>";

// The columns of the two lists.
struct ImportListColumn {
  const char16_t* title;
  int32_t width;
  int32_t alignment;  // 0 left, 1 centred, 2 right
  // Characters an edit of the column takes; null: not editable.
  const char16_t* allowed;
};
inline constexpr int32_t kImportListColumns = 4;
extern const ImportListColumn kImportColumns[kImportListColumns];
extern const ImportListColumn kAcquireColumns[kImportListColumns];

class ImportListItem {
 public:
  virtual ~ImportListItem() = default;
  virtual bool IsColumnEditable(int32_t column) const = 0;
  // Takes the edited text of a column; *text becomes what the edit shows now.
  virtual void AcceptEdit(int32_t column, std::u16string* text) = 0;
  virtual void SetOriginalKey(int32_t key) = 0;
  virtual int32_t GetOriginalKey() const { return originalKey_; }
  virtual int32_t GetKeyFromSampleInfo() const = 0;
  virtual std::u16string GetName() const = 0;
  // The fundamental in Hz, 0 when nothing could be measured.
  virtual float DetectPitch() const = 0;
  virtual int64_t GetSizeBytes() const = 0;
  virtual int32_t GetLowVelocity() const { return 0; }
  virtual int32_t GetHighVelocity() const { return 127; }
  virtual bool IsKeyUp() const { return false; }

  // The file the row's sample is read from (a file row's full path).
  const std::u16string& GetPath() const { return name_; }
  // The list's texts of columns 0..3.
  virtual std::u16string ColumnText(int32_t column) const = 0;
  const std::u16string& KeyText() const { return keyText_; }

 protected:
  void ShowKey();

  std::u16string name_;  // a file row's full path
  std::u16string keyText_;
  int32_t originalKey_ = -1;
  std::u16string second_;
  int64_t value_ = 0;
  std::u16string third_;
};

using ImportRows = std::vector<std::unique_ptr<ImportListItem>>;

// A file to import. Only the file's header is read when the row is made.
class SampleListItem : public ImportListItem {
 public:
  explicit SampleListItem(std::u16string path);
  bool IsColumnEditable(int32_t) const override { return true; }
  void AcceptEdit(int32_t column, std::u16string* text) override;
  void SetOriginalKey(int32_t key) override;
  int32_t GetKeyFromSampleInfo() const override;
  std::u16string GetName() const override;
  float DetectPitch() const override;
  int64_t GetSizeBytes() const override { return value_; }
  std::u16string ColumnText(int32_t column) const override;

  const std::u16string& ChannelsText() const { return second_; }
  const std::u16string& FileSizeText() const { return third_; }
};

// A region of a recording, named "Region n" from a process-wide counter.
class AcquisitionListItem : public ImportListItem {
 public:
  AcquisitionListItem();
  AcquisitionListItem(const AcquisitionListItem& other) = default;
  AcquisitionListItem& operator=(const AcquisitionListItem&) = delete;
  // The acquire dialog starts its regions at 1 again.
  static void ResetRegionCounter(int32_t next = 1);

  bool IsColumnEditable(int32_t column) const override;
  void AcceptEdit(int32_t column, std::u16string* text) override;
  void SetOriginalKey(int32_t key) override;
  int32_t GetKeyFromSampleInfo() const override { return 60; }
  std::u16string GetName() const override { return name_; }
  float DetectPitch() const override;
  int64_t GetSizeBytes() const override;
  int32_t GetLowVelocity() const override { return lowVelocity_; }
  int32_t GetHighVelocity() const override { return highVelocity_; }
  bool IsKeyUp() const override { return keyUp_; }
  std::u16string ColumnText(int32_t column) const override;

  void SetName(std::u16string name) { name_ = std::move(name); }
  void SetStart(int32_t frame);
  void SetEnd(int32_t frame);
  int32_t Start() const { return static_cast<int32_t>(value_); }
  int32_t End() const { return end_; }
  void SetChecked(bool on) { checked_ = on; }
  bool IsChecked() const { return checked_; }
  void SetSelected(bool on) { selected_ = on; }
  bool IsSelected() const { return selected_; }
  void SetKeyUp(bool on) { keyUp_ = on; }
  void SetVelocityRange(int32_t low, int32_t high) {
    lowVelocity_ = low;
    highVelocity_ = high;
  }
  // The recording the region is cut from; not owned.
  void SetRecording(CCorvelSample* recording) { recording_ = recording; }
  CCorvelSample* Recording() const { return recording_; }

 private:
  int32_t end_ = 0;
  bool checked_ = false, selected_ = false, keyUp_ = false;
  int32_t lowVelocity_ = 0, highVelocity_ = 127;
  CCorvelSample* recording_ = nullptr;
};

// Sort orders of the two lists' columns, negated when descending. The import
// list's answer negative, 0 or positive; the acquire list's name does too, while
// its key, start and end answer only 1 when the first row's value is greater and
// 0 otherwise (so only -1 or 0 when descending).
int CompareImportRows(int32_t column, const ImportListItem* a, const ImportListItem* b, bool descending);
int CompareAcquireRows(int32_t column, const AcquisitionListItem* a, const AcquisitionListItem* b, bool descending);
// Whether a sorts before b by a comparison of either kind above: a before b
// when a compares below b or b above a, a strict weak order in both directions.
template <typename Compare>
bool ImportRowBefore(const Compare& compare, int32_t column, const ImportListItem* a, const ImportListItem* b,
                     bool descending) {
  return compare(column, a, b, descending) < 0 || compare(column, b, a, descending) > 0;
}
// Sorts the rows by a column with one of the comparisons above.
void SortImportRows(ImportRows& rows, int32_t column, bool descending, bool acquireList);

inline constexpr int32_t kMsgCannotImportFile = 136;
inline constexpr int32_t kMsgImportFileEndsEarly = 138;
// Whether the file is there and its header reads; with warn, a file that is
// not shows message 136 (through the processing messages' handler), saying
// why when its rate is one no sample may have, and a file that ends before
// its stated data shows message 138 with the frames it holds (and is kept).
bool ProbeSampleFile(const std::u16string& path, bool warn);

// The sample name a file row gives its sample: its name without the folder
// (up to the last separator) and without the extension (from the last dot).
std::u16string ImportSampleName(std::u16string_view rowName);

// Turns rows into the load steps of one import.
class SampleLoader {
 public:
  virtual ~SampleLoader() = default;
  // Appends the pre-load step, one load step per row at the reserved sample
  // numbers firstNumber, firstNumber + 1, ... and the post-load step; fills
  // `used` with the numbers given out. Rows of the second half take the
  // key-up settings when there are any. False when a step could not be made.
  virtual bool BuildLoadCommands(const ImportRows& rows, CorvelNexus* document, uint16_t firstNumber,
                                 CommandList& commands, std::vector<uint16_t>* used,
                                 const K7PostImportSettings& keyDown, const K7PostImportSettings* keyUp) = 0;
};

class SampleImportLoader : public SampleLoader {
 public:
  bool BuildLoadCommands(const ImportRows& rows, CorvelNexus* document, uint16_t firstNumber, CommandList& commands,
                         std::vector<uint16_t>* used, const K7PostImportSettings& keyDown,
                         const K7PostImportSettings* keyUp) override;
};
