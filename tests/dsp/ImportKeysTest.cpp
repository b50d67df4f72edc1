// Note names, original-key strategies, key ranges and the list rows' edits
// and sort orders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/ImportBatch.h"
#include "dsp/ImportList.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "samples/CorvelSample.h"
#include "support/TestRegistry.h"

namespace {

// A row with a key and a pitch of its own.
class KeyRow : public AcquisitionListItem {
 public:
  explicit KeyRow(int key, float hz = 0, std::u16string name = u"row") : hz_(hz) {
    SetOriginalKey(key);
    SetName(std::move(name));
  }
  float DetectPitch() const override { return hz_; }

 private:
  float hz_;
};

ImportRows RowsWithKeys(const std::vector<int>& keys) {
  ImportRows rows;
  for (int k : keys) rows.push_back(std::make_unique<KeyRow>(k));
  return rows;
}

std::vector<int> Keys(const ImportRows& rows) {
  std::vector<int> keys;
  for (const auto& r : rows) keys.push_back(r->GetOriginalKey());
  return keys;
}

std::vector<std::pair<int, int>> Ranges(int mode, const std::vector<int>& keys) {
  ImportRows rows = RowsWithKeys(keys);
  ImportSettings s;
  s.keyStretchMode = mode;
  auto stretcher = MakeKeyStretcher(s, rows);
  std::vector<std::pair<int, int>> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    stretcher->Stretch(i);
    out.emplace_back(stretcher->Low(), stretcher->High());
  }
  return out;
}

using Ranges_t = std::vector<std::pair<int, int>>;

}  // namespace

TEST(ImportKeys, NoteNamesFormatAndParseBothWays) {
  struct Case {
    int key;
    const char16_t* text;
  };
  for (const Case& c : {Case{60, u"C3"}, Case{61, u"C#3"}, Case{11, u"B-2"}, Case{0, u"C-2"}, Case{127, u"G8"},
                        Case{69, u"A3"}, Case{128, u""}, Case{-1, u""}}) {
    EXPECT_EQ(FormatNoteNameText(c.key), c.text) << c.key;
    if (*c.text) EXPECT_EQ(ParseNoteNameText(c.text), c.key) << c.key;
  }
  struct Parse {
    const char16_t* text;
    int key;
  };
  for (const Parse& p : {Parse{u"c3", 60}, Parse{u"Db3", 61}, Parse{u"e-1", 16}, Parse{u" G8 ", 127},
                         Parse{u"G#8", -1}, Parse{u"C", -1}, Parse{u"H3", -1}, Parse{u"C3x", -1}, Parse{u"", -1},
                         Parse{u"C-3", -1}, Parse{u"C10", -1}}) {
    EXPECT_EQ(ParseNoteNameText(p.text), p.key) << std::string(p.text, p.text + std::char_traits<char16_t>::length(p.text));
  }
}

TEST(ImportKeys, SteppingStrategiesFollowThePreviousKey) {
  struct Case {
    const char* name;
    int assignment;  // settings mode: 1 white, 2 chromatic
    int start;
    int rows;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"white from a black key", 1, 61, 5, {62, 64, 65, 67, 69}},
      {"white across the octave", 1, 69, 4, {69, 71, 72, 74}},
      {"white from key 0", 1, 0, 3, {0, 2, 4}},
      {"chromatic to the top", 2, 126, 3, {126, 127, 127}},
      {"chromatic from 20", 5, 20, 3, {20, 21, 22}},
  };
  for (const Case& c : cases) {
    ImportRows rows = RowsWithKeys(std::vector<int>(static_cast<size_t>(c.rows), 40));
    ImportSettings s;
    s.keyAssignmentMode = c.assignment;
    s.startKey = c.start;
    AssignKeys(s, rows);
    EXPECT_EQ(Keys(rows), c.keys) << c.name;
  }
  // Mode 0 keeps the rows' keys.
  ImportRows kept = RowsWithKeys({50, 40});
  ImportSettings s;
  AssignKeys(s, kept);
  EXPECT_EQ(Keys(kept), (std::vector<int>{50, 40}));

  // Auto-balance over 8 rows steps by 11 keys from where the assigner starts.
  ImportRows eight = RowsWithKeys(std::vector<int>(8, 0));
  OriginalKeyAssigner balance(kKeyAutoBalance, 8);
  balance.SetPrevious(20);
  for (auto& r : eight) balance(*r);
  EXPECT_EQ(Keys(eight), (std::vector<int>{31, 42, 53, 64, 75, 86, 97, 108}));
}

TEST(ImportKeys, DetectedPitchGoesToTheNearestKey) {
  struct Case {
    float hz;
    int key;
  };
  for (const Case& c : {Case{440.0f, 69}, Case{27.5f, 21}, Case{12543.855f, 127}, Case{20000.0f, 127},
                        Case{0.0f, 20}, Case{452.0f, 69}, Case{454.0f, 70}, Case{261.0f, 60}, Case{10.0f, 20}}) {
    EXPECT_EQ(KeyPitchDetect::NearestKey(c.hz), c.key) << c.hz;
  }

  ImportRows rows;
  rows.push_back(std::make_unique<KeyRow>(-1, 220.0f));
  OriginalKeyAssigner byPitch(kKeyFromPitch);
  byPitch(*rows[0]);
  EXPECT_EQ(rows[0]->GetOriginalKey(), 57);
}

// Recorded notes whose strongest partials lie far above their fundamental
// (tests/dsp/data): read as the import reads them, "Pitch Detect" gives each
// the key of its fundamental, the organ pipe perhaps an octave up, where its
// spectra put it.
TEST(ImportKeys, PitchDetectGivesRecordedNotesTheKeyOfTheirFundamental) {
  struct Case {
    const char* file;
    std::vector<int> keys;
  };
  for (const Case& c : {Case{"organ-d1-22050.wav", {39, 51}}, Case{"glockenspiel-g7-44100.wav", {79}}}) {
    const std::string path = std::string(TARROW_TEST_DATA_DIR) + "/" + c.file;
    SampleListItem row(std::u16string(path.begin(), path.end()));
    OriginalKeyAssigner byPitch(kKeyFromPitch);
    byPitch(row);
    EXPECT_THAT(c.keys, testing::Contains(row.GetOriginalKey())) << c.file;
  }
}

TEST(ImportKeys, FileNamesGiveTheirNoteThroughTheExpression) {
  TestRegistry reg;
  struct Case {
    const char16_t* name;
    int key;
  };
  for (const Case& c : {Case{u"Piano_C#3.wav", 61}, Case{u"Piano C3.wav", 60}, Case{u"Strings.wav", 60},
                        Case{u"Bass-A1 soft.aif", 45}, Case{u"Lead_d-1.wav", 14}}) {
    KeyRow row(0, 0, c.name);
    OriginalKeyAssigner byName(kKeyFromFileName);
    // Without the program's key the default stands: 60.
    byName(row);
    EXPECT_EQ(row.GetOriginalKey(), 60) << c.key;
  }
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath(), true), kOsRegOk);
  for (const Case& c : {Case{u"Piano_C#3.wav", 61}, Case{u"Piano C3.wav", 60}, Case{u"Strings.wav", 60},
                        Case{u"Bass-A1 soft.aif", 45}, Case{u"Lead_d-1.wav", 14}}) {
    KeyRow row(0, 0, c.name);
    OriginalKeyAssigner byName(kKeyFromFileName);
    byName(row);
    EXPECT_EQ(row.GetOriginalKey(), c.key);
  }
  // A setting of the user's own; a match that is no note name keeps the
  // acquire row's key (a file row would clamp it); a broken expression is no match.
  ASSERT_EQ(key.SetString(u"Orig. Key RegEx", u"key{[0-9]+}"), kOsRegOk);
  KeyRow numbered(33, 0, u"key12.wav");
  OriginalKeyAssigner byName(kKeyFromFileName);
  byName(numbered);
  EXPECT_EQ(numbered.GetOriginalKey(), 33);
  EXPECT_EQ(KeyPitchFromFileName::KeyFromName(u"C3", u"{[A-G"), 60);
  EXPECT_EQ(KeyPitchFromFileName::KeyFromName(u"x_F#2_y", u"_{F#2}_"), 54);
}

TEST(ImportKeys, StretchersMeetWithoutOverlapWithinThePiano) {
  struct Case {
    const char* name;
    int mode;
    std::vector<int> keys;
    Ranges_t ranges;
  };
  const Case cases[] = {
      {"up-down, even gap", 1, {60, 64}, {{21, 62}, {63, 108}}},
      {"up-down, odd gap", 1, {60, 63}, {{21, 61}, {62, 108}}},
      {"up-down, three", 1, {57, 64, 72}, {{21, 60}, {61, 68}, {69, 108}}},
      {"up-down, one key", 1, {60, 60, 60}, {{21, 108}, {21, 108}, {21, 108}}},
      {"up-down, falling", 1, {64, 60}, {{21, 108}, {21, 108}}},
      {"up only", 2, {60, 64, 70}, {{60, 63}, {64, 69}, {70, 108}}},
      {"up only, one key", 2, {50, 50}, {{50, 108}, {50, 108}}},
      {"down only", 3, {60, 64, 70}, {{21, 60}, {61, 64}, {65, 70}}},
      {"down only, one key", 3, {50, 50}, {{21, 50}, {21, 50}}},
      {"none", 0, {60, 64}, {{60, 60}, {64, 64}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ranges(c.mode, c.keys), c.ranges) << c.name;
}

TEST(ImportKeys, LoopModesGiveTheirFractionAndRefinement) {
  struct Case {
    int mode;
    float fraction;
    bool refine;
  };
  for (const Case& c : {Case{0, 0, false}, Case{1, 1.0f, false}, Case{2, 0.5f, false}, Case{3, 0.5f, true},
                        Case{4, 0.33333334f, false}, Case{5, 0.33333334f, true}, Case{6, 0.25f, false},
                        Case{7, 0.25f, true}, Case{8, 0.125f, false}, Case{9, 0.125f, true}, Case{12, 0, false}}) {
    const ImportLoop loop = LoopOfMode(c.mode);
    EXPECT_EQ(loop.fraction, c.fraction) << c.mode;
    EXPECT_EQ(loop.refine, c.refine) << c.mode;
  }
}

TEST(ImportRows, AcquireRowsCountEditAndRefuseEditsWhileChecked) {
  AcquisitionListItem::ResetRegionCounter();
  AcquisitionListItem a, b;
  EXPECT_EQ(a.GetName(), u"Region 1");
  EXPECT_EQ(b.GetName(), u"Region 2");
  EXPECT_EQ(a.KeyText(), kNotSetText);
  EXPECT_EQ(a.GetOriginalKey(), -1);
  AcquisitionListItem copy(b);
  EXPECT_EQ(copy.GetName(), u"Region 2");

  std::u16string text = u"A3";
  a.AcceptEdit(1, &text);
  EXPECT_EQ(a.GetOriginalKey(), 69);
  text = u"nonsense";
  a.AcceptEdit(1, &text);
  EXPECT_EQ(a.GetOriginalKey(), 0);  // no note name: key 0
  EXPECT_EQ(text, u"C-2");
  text = u"1200";
  a.AcceptEdit(2, &text);
  text = u"4800";
  a.AcceptEdit(3, &text);
  EXPECT_EQ(a.ColumnText(2), u"1200");
  EXPECT_EQ(a.ColumnText(3), u"4800");
  EXPECT_EQ(a.GetSizeBytes(), 3600 * 4);
  a.SetOriginalKey(-5);  // negative keys are ignored
  EXPECT_EQ(a.GetOriginalKey(), 0);
  a.SetOriginalKey(140);  // and others are not clamped
  EXPECT_EQ(a.GetOriginalKey(), 140);

  for (int column = 0; column < 5; ++column) EXPECT_EQ(a.IsColumnEditable(column), column < 4) << column;
  a.SetChecked(true);
  for (int column = 0; column < 5; ++column) EXPECT_EQ(a.IsColumnEditable(column), column < 2) << column;
  EXPECT_EQ(a.GetKeyFromSampleInfo(), 60);
  EXPECT_EQ(a.DetectPitch(), 0.0f);  // no recording
}

TEST(ImportRows, SampleNamesDropFolderAndExtension) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
  };
  for (const Case& c : {Case{u"C:\\Samples\\Piano C3.wav", u"Piano C3"}, Case{u"/home/u/Piano C3.wav", u"Piano C3"},
                        Case{u"C:\\Samples\\NoDot", u"NoDot"}, Case{u"a.b.c.aif", u"a.b.c"}, Case{u"Piano C3.wav", u"Piano C3"}}) {
    EXPECT_EQ(ImportSampleName(c.path), c.name);
  }
}

TEST(ImportRows, ListsSortByTheirColumns) {
  ImportRows rows;
  rows.push_back(std::make_unique<KeyRow>(64, 0, u"b"));
  rows.push_back(std::make_unique<KeyRow>(60, 0, u"c"));
  rows.push_back(std::make_unique<KeyRow>(62, 0, u"a"));
  SortImportRows(rows, 1, false, false);
  EXPECT_EQ(Keys(rows), (std::vector<int>{60, 62, 64}));
  SortImportRows(rows, 1, true, false);
  EXPECT_EQ(Keys(rows), (std::vector<int>{64, 62, 60}));
  SortImportRows(rows, 0, false, false);
  EXPECT_EQ(rows[0]->GetName(), u"a");
  SortImportRows(rows, 1, false, true);
  EXPECT_EQ(Keys(rows), (std::vector<int>{60, 62, 64}));
  SortImportRows(rows, 1, true, true);
  EXPECT_EQ(Keys(rows), (std::vector<int>{64, 62, 60}));

  const KeyRow low(10), high(20);
  EXPECT_LT(CompareImportRows(1, &low, &high, false), 0);
  EXPECT_GT(CompareImportRows(1, &low, &high, true), 0);
  EXPECT_EQ(CompareAcquireRows(1, &low, &high, false), 0);
  EXPECT_EQ(CompareAcquireRows(1, &high, &low, false), 1);
  EXPECT_EQ(CompareAcquireRows(1, &high, nullptr, false), 0);
}
