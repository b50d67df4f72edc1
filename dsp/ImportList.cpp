/*
 * Backs the rows of the import and acquisition lists and turns import rows into load commands.
 * ReadAudioFile is the common way to a file: it picks a reader by extension, then by content for
 * wave and AIFF, and serves header reads as well as the full read for pitch detection. Cell texts
 * are kept beside their values and rebuilt by the setters, so changing a value without its setter
 * leaves the shown text stale. SampleImportLoader puts one load command per row between an opening
 * and a closing command and reports the sample numbers it gave out.
 */
#include "dsp/ImportList.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "dsp/PitchDetector.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "dsp/CorvelDspCommand.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMp3Reader.h"
#include "samples/CorvelSample.h"
#include "samples/RexImport.h"

namespace {

constexpr const char16_t* kNoteNames[12] = {u"C", u"C#", u"D", u"D#", u"E", u"F", u"F#", u"G", u"G#", u"A", u"A#", u"B"};
constexpr char16_t kKeyChars[] = u"ABCDEFGabcdefg1234567890-#";
// Pitch detection needs this much sound to measure anything.
constexpr double kShortestPitchSeconds = 0.055;

std::u16string Ascii(const char* text) {
  std::u16string out;
  // The step through unsigned char keeps bytes above 127 from being sign-extended.
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

std::u16string Decimal(int64_t v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v));
  return Ascii(buffer);
}

// The decimal integer a text starts with (after blanks), 0 for none.
int32_t ReadDecimal(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t v = 0;
  // Capping after each digit keeps v from overflowing however many digits follow; a number beyond
  // the limit gives 2147483647.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) v = std::min<int64_t>(v * 10 + (text[i] - u'0'), INT32_MAX);
  return static_cast<int32_t>(negative ? -v : v);
}

// The key an edited original-key cell gives: a note name, or a key number
// typed as digits; clamped into 0..127 (a text that is neither gives 0).
int32_t EditedKey(std::u16string_view text) {
  // Note names go first: "C3" gives 60. "60" is no note name and is read as a number, "200" is
  // clamped to 127, and "C9" lies above the key range and gives 0.
  const int32_t named = ParseNoteNameText(text);
  if (named >= 0) return named;
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  const bool number = i < text.size() && ((text[i] >= u'0' && text[i] <= u'9') || text[i] == u'-');
  return std::clamp(number ? ReadDecimal(text) : 0, 0, 127);
}

// "12.5 KB": bytes below 1 KB as they are, else three significant digits of
// the largest unit that leaves at least one.
std::u16string FormatByteSize(int64_t bytes) {
  if (bytes < 1024) return Decimal(bytes) + u" bytes";
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes) / 1024.0;
  int u = 0;
  while (v >= 1024.0 && u < 3) {
    v /= 1024.0;
    ++u;
  }
  char buffer[32];
  // 1536 bytes print as 1.50 KB, 12800 as 12.5 KB and 153600 as 150 KB.
  std::snprintf(buffer, sizeof buffer, v < 10 ? "%.2f %s" : v < 100 ? "%.1f %s" : "%.0f %s", v, units[u]);
  return Ascii(buffer);
}

enum class AudioKind { kWaveOrAiff, kMp3, kRex };

AudioKind KindOf(std::u16string_view path) {
  // Only the extension counts here. Everything but .mp3 and .rx2 goes down the wave and AIFF path,
  // where ReadAudioFile looks at the content.
  const std::u16string_view e = K7PathExtension(path);
  if (K7SameNoCase(e, u".mp3")) return AudioKind::kMp3;
  if (K7SameNoCase(e, u".rx2")) return AudioKind::kRex;
  return AudioKind::kWaveOrAiff;
}

// Reads the file's header (headerOnly) or the whole file into the sample;
// false when the file is missing or does not read.
bool ReadAudioFile(const std::u16string& path, CCorvelSample* sample, bool headerOnly) {
  const std::filesystem::path p(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return false;
  const int32_t mode = headerOnly ? kCvReadHeaderOnly : kCvReadAll;
  switch (KindOf(path)) {
    case AudioKind::kMp3: {
      CCorvelAMSPlugins::CMP3Reader reader;
      return sample->ReadCompressedFile(p, &reader, mode) > 0;
    }
    case AudioKind::kRex: {
      if (!headerOnly) {
        auto* file = new CCorvelPCFile(p);
        const bool ok = RexImport::ImportStream(sample, file);
        delete file;
        return ok;
      }
      CCorvelFileStream stream(new CCorvelPCFile(p), true, kCorvelOpenRead);
      if (stream.GetStatus() != kCorvelOk) return false;
      const int32_t answer = RexImport::ImportFile(sample, &stream, RexImport::kModeInfo);
      return answer >= 1 && answer <= 3;
    }
    case AudioKind::kWaveOrAiff:
      break;
  }
  CCorvelFileStream stream(new CCorvelPCFile(p), true, kCorvelOpenRead);
  if (stream.GetStatus() != kCorvelOk) return false;
  // The form is taken from the content, so an AIFF file named .wav still reads as AIFF. Whether
  // the reading succeeded is judged afterwards from the stream's status.
  const CorvelTag form = sample->ProbeAudioFile(&stream);
  if (form == CorvelMakeTag("WAVE"))
    sample->ReadWav(&stream, mode);
  else if (form == CorvelMakeTag("AIFF"))
    sample->ReadAiff(&stream, mode);
  else
    return false;
  return stream.GetStatus() == kCorvelOk;
}

float PitchOfChannel(CCorvelSample& sample, int32_t first, int32_t frames) {
  // At 44100 Hz the limit is 2425.5 frames, so 2425 are refused and 2426 are measured. The 0
  // returned here means no pitch, which NearestKey turns into key 20.
  if (frames <= 0 || sample.GetRate() == 0 || frames < kShortestPitchSeconds * sample.GetRate()) return 0.0f;
  PitchDetector detector;
  const int rate = static_cast<int>(sample.GetRate());
  if (sample.GetWidth() == 2) {
    const auto* data = static_cast<const int16_t*>(sample.GetChannelData(0));
    return data ? detector.DetectFromPcm16(frames, rate, data + first) : 0.0f;
  }
  if (const float* data = sample.GetLeftFloats()) return detector.DetectFromFloat(frames, rate, data + first);
  // Other widths: a float copy to measure.
  CCorvelEditSample copy(sample, 0);
  const float* floats = copy.GetLeftFloats();
  return floats && copy.GetFrameCount() >= first + frames ? detector.DetectFromFloat(frames, rate, floats + first)
                                                          : 0.0f;
}

// Shared by all acquisition rows: each new one takes the number for its name and advances it,
// until ResetRegionCounter sets it anew.
int32_t gRegionCounter = 1;

}  // namespace

// --- note names -----------------------------------------------------------------

std::u16string FormatNoteNameText(int key) {
  if (key < 0 || key > 127) return {};
  // Octaves start at -2, so key 0 is C-2, key 60 is C3 and key 127 is G8. Names use sharps only,
  // though ParseNoteNameText also reads flats.
  return kNoteNames[key % 12] + Decimal(key / 12 - 2);
}

int ParseNoteNameText(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  if (i >= text.size()) return -1;
  static constexpr int kLetters[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  // Folds lower case to upper. Anything above g ends up above G and is refused by the next line.
  const char16_t letter = text[i] >= u'a' ? static_cast<char16_t>(text[i] - u'a' + u'A') : text[i];
  if (letter < u'A' || letter > u'G') return -1;
  int note = kLetters[letter - u'A'];
  ++i;
  // The letter has been consumed, so a b here is a flat: "bb3" is B flat, key 70. The note may
  // leave 0..11, which the octave sum absorbs: "Cb3" is -1 + 60 = 59 and "B#3" is 12 + 60 = 72.
  if (i < text.size() && text[i] == u'#') {
    ++note;
    ++i;
  } else if (i < text.size() && text[i] == u'b') {
    --note;
    ++i;
  }
  const bool below = i < text.size() && text[i] == u'-';
  if (below) ++i;
  int octave = 0, digits = 0;
  for (; i < text.size() && digits < 2 && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
    octave = octave * 10 + (text[i] - u'0');
  // An octave digit is required, and nothing but blanks may follow, so "C" and "C3x" both give -1.
  if (digits == 0) return -1;
  while (i < text.size() && text[i] == u' ') ++i;
  if (i != text.size()) return -1;
  const int key = note + 12 * ((below ? -octave : octave) + 2);
  return key >= 0 && key <= 127 ? key : -1;
}

// --- columns ----------------------------------------------------------------------

const ImportListColumn kImportColumns[kImportListColumns] = {
    {u"Name", 156, 0, nullptr},
    {u"Original Key", 71, 1, kKeyChars},
    {u"Size", 49, 2, nullptr},
    {u"Channels", 56, 0, nullptr},
};

const ImportListColumn kAcquireColumns[kImportListColumns] = {
    {u"Name", 132, 0,
     u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 '\"#$%^&()_-+=.,[]{}@"},
    {u"Original Key", 72, 1, kKeyChars},
    {u"Start", 56, 2, u"0123456789"},
    {u"End", 56, 2, u"0123456789"},
};

// --- rows -------------------------------------------------------------------------

void ImportListItem::ShowKey() { keyText_ = originalKey_ < 0 ? kNotSetText : FormatNoteNameText(originalKey_); }

SampleListItem::SampleListItem(std::u16string path) {
  name_ = std::move(path);
  CCorvelSample header;
  int64_t bytes = 0;
  bool stereo = false;
  if (ReadAudioFile(name_, &header, true)) {
    stereo = header.IsStereo();
    // The size of the decoded audio, not of the file: 44100 stereo frames of width 2 make 176400
    // bytes. Widening first keeps the product in 64 bits. An unreadable file stays at 0 bytes,
    // mono and key 60.
    bytes = static_cast<int64_t>(header.GetWidth()) * header.GetFrameCount() * (stereo ? 2 : 1);
    originalKey_ = std::clamp(header.rootKey, 0, 127);
  } else {
    originalKey_ = 60;
  }
  value_ = bytes;
  second_ = stereo ? u"Stereo" : u"Mono";
  std::error_code ec;
  const auto fileBytes = std::filesystem::file_size(std::filesystem::path(name_), ec);
  third_ = FormatByteSize(ec ? 0 : static_cast<int64_t>(fileBytes));
  ShowKey();
}

void SampleListItem::AcceptEdit(int32_t, std::u16string* text) {
  if (!text) return;
  // Each edit is taken as a key, whatever the column. The normalised name goes back to the cell,
  // so typing 61 shows C#3.
  SetOriginalKey(EditedKey(*text));
  *text = keyText_;
}

void SampleListItem::SetOriginalKey(int32_t key) {
  originalKey_ = std::clamp(key, 0, 127);
  ShowKey();
}

int32_t SampleListItem::GetKeyFromSampleInfo() const {
  // MP3 and REX files give 60 without being read. For the others the header is read again, so a
  // key edited in the row does not affect the answer.
  if (KindOf(name_) != AudioKind::kWaveOrAiff) return 60;
  CCorvelSample header;
  return ReadAudioFile(name_, &header, true) ? std::clamp(header.rootKey, 0, 127) : 60;
}

std::u16string SampleListItem::GetName() const {
  const size_t sep = name_.find_last_of(u"\\/");
  return sep == std::u16string::npos ? name_ : name_.substr(sep + 1);
}

float SampleListItem::DetectPitch() const {
  CCorvelSample sample;
  if (!ReadAudioFile(name_, &sample, false)) return 0.0f;
  return PitchOfChannel(sample, 0, sample.GetFrameCount());
}

std::u16string SampleListItem::ColumnText(int32_t column) const {
  switch (column) {
    case 0: return GetName();
    case 1: return keyText_;
    case 2: return Decimal(value_);
    case 3: return second_;
    default: return {};
  }
}

AcquisitionListItem::AcquisitionListItem() {
  name_ = u"Region " + Decimal(gRegionCounter++);
  SetStart(0);
  SetEnd(0);
  ShowKey();
}

void AcquisitionListItem::ResetRegionCounter(int32_t next) { gRegionCounter = next; }

bool AcquisitionListItem::IsColumnEditable(int32_t column) const {
  if (column == 0 || column == 1) return true;
  return (column == 2 || column == 3) && !checked_;
}

void AcquisitionListItem::AcceptEdit(int32_t column, std::u16string* text) {
  if (!text) return;
  switch (column) {
    case 0: name_ = *text; break;
    case 1:
      SetOriginalKey(EditedKey(*text));
      *text = keyText_;
      break;
    // Start and end are stored as typed; DetectPitch clamps them to the recording when it needs
    // real frames.
    case 2: SetStart(ReadDecimal(*text)); break;
    case 3: SetEnd(ReadDecimal(*text)); break;
    default: break;
  }
}

void AcquisitionListItem::SetOriginalKey(int32_t key) {
  // A negative key leaves the present one in place, where SampleListItem would clamp it to 0.
  if (key < 0) return;
  originalKey_ = key;
  ShowKey();
}

void AcquisitionListItem::SetStart(int32_t frame) {
  value_ = frame;
  second_ = Decimal(frame);
}

void AcquisitionListItem::SetEnd(int32_t frame) {
  end_ = frame;
  third_ = Decimal(frame);
}

float AcquisitionListItem::DetectPitch() const {
  if (!recording_) return 0.0f;
  // With 1000 frames recorded, 200..5000 measures 200..1000. Clamping the end against first keeps
  // the length from going negative when the end lies before the start.
  const int32_t first = std::clamp(Start(), 0, recording_->GetFrameCount());
  const int32_t last = std::clamp(end_, first, recording_->GetFrameCount());
  return PitchOfChannel(*recording_, first, last - first);
}

int64_t AcquisitionListItem::GetSizeBytes() const {
  // Counts 4 bytes per frame and channel. The cast comes before the subtraction so that extreme
  // frame numbers do not overflow int32_t.
  const int64_t bytes = (static_cast<int64_t>(end_) - Start()) * 4;
  return recording_ && recording_->IsStereo() ? bytes * 2 : bytes;
}

std::u16string AcquisitionListItem::ColumnText(int32_t column) const {
  switch (column) {
    case 0: return name_;
    case 1: return keyText_;
    case 2: return second_;
    case 3: return third_;
    default: return {};
  }
}

// --- sorting ----------------------------------------------------------------------

int CompareImportRows(int32_t column, const ImportListItem* a, const ImportListItem* b, bool descending) {
  if (!a || !b) return 0;
  int r = 0;
  switch (column) {
    case 0: r = a->GetName().compare(b->GetName()); break;
    case 1: r = a->GetOriginalKey() - b->GetOriginalKey(); break;
    case 2: {
      // The sign is taken from the 64-bit difference, because narrowing it to int could change the
      // sign for large sizes.
      const int64_t d = a->GetSizeBytes() - b->GetSizeBytes();
      r = d < 0 ? -1 : d > 0 ? 1 : 0;
      break;
    }
    case 3: r = a->ColumnText(3).compare(b->ColumnText(3)); break;
    default: break;
  }
  return descending ? -r : r;
}

int CompareAcquireRows(int32_t column, const AcquisitionListItem* a, const AcquisitionListItem* b, bool descending) {
  if (!a || !b) return 0;
  int r = 0;
  switch (column) {
    case 0: r = a->GetName().compare(b->GetName()); break;
    case 1: r = a->GetOriginalKey() > b->GetOriginalKey() ? 1 : 0; break;
    case 2: r = a->Start() > b->Start() ? 1 : 0; break;
    case 3: r = a->End() > b->End() ? 1 : 0; break;
    default: break;
  }
  return descending ? -r : r;
}

void SortImportRows(ImportRows& rows, int32_t column, bool descending, bool acquireList) {
  const auto compare = [acquireList](int32_t c, const ImportListItem* a, const ImportListItem* b, bool d) {
    if (!acquireList) return CompareImportRows(c, a, b, d);
    // A row that is no AcquisitionListItem casts to null, and CompareAcquireRows treats null as
    // equal.
    return CompareAcquireRows(c, dynamic_cast<const AcquisitionListItem*>(a), dynamic_cast<const AcquisitionListItem*>(b),
                              d);
  };
  // Stable, so rows that compare equal keep their order from an earlier sort by another column.
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    return ImportRowBefore(compare, column, a.get(), b.get(), descending);
  });
}

// --- probing and loading ------------------------------------------------------------

bool ProbeSampleFile(const std::u16string& path, bool warn) {
  CCorvelSample header;
  // A header without frames is refused, as the import refuses it; the REX
  // import's own answer stands for its loops.
  const bool ok =
      ReadAudioFile(path, &header, true) && (KindOf(path) == AudioKind::kRex || header.GetFrameCount() > 0);
  // A file that ends early still counts as readable: with warn set the user gets a notice, and the
  // answer stays true.
  if (!warn || (ok && !header.EndedEarly())) return ok;
  std::u16string shown;
  for (char16_t c : path) {
    shown += c;
    if (c == u'\\') shown += c;
  }
  if (ok) {
    // What is there is imported; the user is told it is not all the file said.
    CorvelDspShowMessage(kMsgImportFileEndsEarly,
                         u"This file ends before its audio data does.\nThe file " + shown + u"\nholds " +
                             CvGroupedDecimal(header.GetFrameCount()) + u" of the " +
                             CvGroupedDecimal(header.statedFrames) + u" frames it states; only those are imported.");
  } else if (header.unsupportedRate) {
    CorvelDspShowMessage(kMsgCannotImportFile, u"This file cannot be imported.\nThe file " + shown +
                                                   u"\nhas a sample rate of " + CvGroupedDecimal(header.GetRate()) +
                                                   u" Hz; a sample's rate must be " + CvGroupedDecimal(kCvMinRate) +
                                                   u" to " + CvGroupedDecimal(kCvMaxRate) + u" Hz.");
  } else {
    CorvelDspShowMessage(kMsgCannotImportFile, u"This file cannot be imported.\nThe file " + shown +
                                                   u"\nis not a valid audio file, or is of an unsupported format.");
  }
  return ok;
}

std::u16string ImportSampleName(std::u16string_view rowName) {
  const size_t sep = rowName.find_last_of(u"\\/");
  std::u16string_view name = sep == std::u16string_view::npos ? rowName : rowName.substr(sep + 1);
  // The dot is searched after the folder is cut off, so dots in folder names do not matter. Only
  // the last one counts: Snare.v2.wav becomes Snare.v2.
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  return std::u16string(name);
}

bool SampleImportLoader::BuildLoadCommands(const ImportRows& rows, CorvelNexus* document, uint16_t firstNumber,
                                           CommandList& commands, std::vector<uint16_t>* used,
                                           const K7PostImportSettings& keyDown, const K7PostImportSettings* keyUp) {
  const auto count = static_cast<int32_t>(rows.size());
  auto opener = std::make_unique<K7LibPreLoadAudioCommand>(document, count);
  // Kept because opener is empty after the move. The closing command takes this pointer, so the
  // two commands belong together and the opening one must not be dropped from the list alone.
  K7LibPreLoadAudioCommand* pre = opener.get();
  commands.push_back(std::move(opener));
  bool all = true;
  // Wider than the uint16_t it starts from, so that passing 65535 is noticed instead of wrapping
  // to 0.
  uint32_t number = firstNumber;
  for (int32_t i = 0; i < count && all; ++i) {
    const ImportListItem* row = rows[static_cast<size_t>(i)].get();
    if (!row || number > 0xFFFF) {
      all = false;
      break;
    }
    // With keyUp given, 8 rows use keyDown for 0..3 and keyUp for 4..7; of 5 rows the last three
    // use keyUp.
    const K7PostImportSettings& settings = keyUp && i >= count / 2 ? *keyUp : keyDown;
    commands.push_back(std::make_unique<K7LibLoadAudioCommand>(document, row->GetPath(),
                                                               ImportSampleName(row->GetPath()),
                                                               static_cast<uint16_t>(number), settings));
    // Pushed in row order, since BuildImportCommands looks the numbers up by row index.
    if (used) used->push_back(static_cast<uint16_t>(number));
    ++number;
  }
  // Added after a failure too, so the opening command always has its counterpart in the list.
  commands.push_back(std::make_unique<K7LibPostLoadAudioCommand>(document, pre));
  return all;
}
