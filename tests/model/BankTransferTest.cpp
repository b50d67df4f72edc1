// Objects moving between bank files through the data manager: merging a
// bank file, previewing one object of it, exporting a selection and saving in
// the older format, each checked by opening what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "samples/CvSampleStreamManager.h"
#include "support/TestDirs.h"

namespace {

// Given to the data managers and to the stream manager that the older-format test builds itself,
// so both ways of reading a bank work with the same value.
constexpr int32_t kPreload = 2048;

// A 16-bit sample whose frames tell it apart from every other `seed`.
CCorvelSample* Tone(const std::u16string& name, int32_t frames, bool stereo, int seed) {
  auto* s = new CCorvelSample;
  // The allocation below is passed no sizes, so width, frame count, byte count and channel flags
  // have to be set before it, and the frames can be written after it.
  s->width = 2;
  s->frameCount = frames;
  s->bytesPerChannel = 2 * frames;
  s->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  s->AllocateFrameBlocks(nullptr);
  // The remainder keeps each value between -15000 and 14999, inside 16 bits. With seed 2, the left
  // channel starts at 2474 - 15000 = -12526 and rises by 9 a frame; a right channel would start
  // 991 higher.
  for (int c = 0; c < (stereo ? 2 : 1); ++c)
    for (int32_t f = 0; f < frames; ++f) s->SetShortFrame(c, f, static_cast<int16_t>((f * (7 + seed) + c * 991 + seed * 1237) % 30000 - 15000));
  s->SetName(name.data(), static_cast<uint32_t>(name.size()));
  return s;
}

// A few frames of every channel, read through a copy (streamed samples give
// their frames only that way).
std::vector<int16_t> Probe(const CCorvelSample* s) {
  // An empty slot gives an empty list, so comparing it with a real sample fails instead of
  // crashing.
  if (!s) return {};
  CCorvelSample copy(*s);
  std::vector<int16_t> out;
  // Takes the first two frames, the middle one and the last: 4 values for mono, 8 for stereo. A
  // 3000-frame sample is read at 0, 1, 1500 and 2999, so a shift, a cut end or a lost channel
  // shows without comparing whole samples.
  for (int c = 0; c < (copy.IsStereo() ? 2 : 1); ++c)
    for (int32_t f : {0, 1, copy.frameCount / 2, copy.frameCount - 1}) out.push_back(copy.GetShortFrame(c, f));
  return out;
}

// One voice whose zones play `samples`, and one link voice per target.
CCorvelPreset* Preset(const std::u16string& name, std::vector<int16_t> samples, std::vector<int16_t> links = {}) {
  auto* p = new CCorvelPreset;
  p->SetName(name.data(), static_cast<int32_t>(name.size()));
  // Relies on a new preset already having a voice 0. Zones it starts with are deleted first,
  // because ShapeOf lists each zone and they would appear beside the requested ones.
  CCorvelVoice* voice = p->GetVoices()->GetVoice(0);
  while (voice->GetZoneCount() > 0) delete voice->GetZones()->RemoveAt(0);
  // Order and repeats are kept: {0, 1, 2, 0} makes four zones, which lets the merge test see that
  // a sample used twice is renumbered in both places.
  for (int16_t s : samples) {
    auto* zone = new CCorvelSampleZone;
    zone->sampleIndex = s;
    voice->GetZones()->AppendZone(zone);
  }
  for (int16_t target : links) {
    // A link is a voice whose oscillator is flagged and names another preset by number. It goes
    // into the preset's separate link list, not among the voices with zones.
    auto* link = new CCorvelVoice;
    link->GetOscillator()->linkFlag = 1;
    link->GetOscillator()->linkTarget = target;
    p->GetLinks()->Append(link);
  }
  return p;
}

// What a bank holds, by number: presets with their zones' samples and links,
// samples with their names and frames, multisetups with their part presets.
struct Shape {
  struct PresetShape {
    std::u16string name;
    std::vector<int32_t> zoneSamples;
    std::vector<int32_t> links;
    bool operator==(const PresetShape&) const = default;
  };
  struct SampleShape {
    std::u16string name;
    std::vector<int16_t> frames;
    bool operator==(const SampleShape&) const = default;
  };
  // Keyed by slot number, so an object that moved to another number makes two shapes unequal even
  // if its content is the same. Empty slots have no entry.
  std::map<int32_t, PresetShape> presets;
  std::map<int32_t, SampleShape> samples;
  std::map<int32_t, std::vector<int32_t>> multis;  // the first three parts' presets
  // Compares the three maps member by member. A field that is not copied into the shape, such as a
  // pool number or tempo, goes unnoticed here and needs its own check.
  bool operator==(const Shape&) const = default;
};

// Found by GoogleTest through the argument's type, so a failed comparison prints readable banks.
// Names are narrowed character by character, which suits the plain ASCII names used here.
void PrintTo(const Shape& shape, std::ostream* os) {
  auto text = [](const std::u16string& t) { return std::string(t.begin(), t.end()); };
  for (const auto& [i, p] : shape.presets) {
    *os << "\n preset " << i << " " << text(p.name) << " zones";
    for (int32_t z : p.zoneSamples) *os << " " << z;
    *os << " links";
    for (int32_t l : p.links) *os << " " << l;
  }
  for (const auto& [i, s] : shape.samples) *os << "\n sample " << i << " " << text(s.name) << " " << s.frames.size() << " frames, first " << (s.frames.empty() ? 0 : s.frames[0]);
  // Reads three elements unchecked, so whoever fills this map must store three parts, as ShapeOf
  // and the merge expectations do.
  for (const auto& [i, m] : shape.multis) *os << "\n multisetup " << i << " parts " << m[0] << " " << m[1] << " " << m[2];
}

// Flattens a bank into plain values. The result holds no pointers into the bank, so it stays
// usable after the bank is changed, replaced or closed.
Shape ShapeOf(const CCorvelData& bank) {
  Shape shape;
  for (int32_t i = 0; i < bank.presets->GetCount(); ++i) {
    const CCorvelPreset* p = bank.presets->GetPreset(i);
    if (!p) continue;
    // Creates the entry at once, so a preset without zones or links still counts as present.
    Shape::PresetShape& ps = shape.presets[i];
    p->GetName(ps.name);
    for (int32_t v = 0; v < p->GetVoices()->GetCount(); ++v)
      if (const CCorvelVoice* voice = p->GetVoices()->GetVoice(v))
        for (int32_t z = 0; z < voice->GetZoneCount(); ++z) ps.zoneSamples.push_back(voice->GetZone(z)->sampleIndex);
    for (int32_t l = 0; l < p->GetLinks()->GetCount(); ++l)
      ps.links.push_back(p->GetLinks()->GetVoice(l)->GetOscillator()->linkTarget);
  }
  // Frames are taken through Probe, so shapes of a streamed bank and of one loaded in memory can
  // be compared directly.
  for (int32_t i = 0; i < bank.samples->GetCount(); ++i)
    if (const CCorvelSample* s = bank.samples->GetSample(i)) shape.samples[i] = {s->GetName(), Probe(s)};
  for (int32_t i = 0; i < bank.multisetups->GetCount(); ++i)
    if (const CCorvelMultiSetup* m = bank.multisetups->GetMultiSetup(i))
      shape.multis[i] = {m->parts[0].presetNumber, m->parts[1].presetNumber, m->parts[2].presetNumber};
  return shape;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // A missing folder reads as an empty one, since a directory iterator would throw on it.
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets callers compare with a list written in ascending
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

// Saves `fill`'s bank at `path` and opens it again, so that its samples come
// from pool files (streamed or loaded) as in a bank the user opened.
void SaveAndOpen(CCorvelDataManager& manager, const std::filesystem::path& path,
                 const std::function<void(CCorvelData&)>& fill) {
  // Starts from a new bank so that `fill` does not add to what the manager held before. The
  // function returns void because the ASSERT macros return from it on failure.
  manager.NewBank();
  fill(*manager.GetBank());
  // The save and the open each get a file object of their own on the same path.
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(path), nullptr), 0);
}

// Lead (4) links Layer (1), which links Top (7); Other (0) stands alone.
void FillLinkedBank(CCorvelData& bank) {
  bank.presets->ReplaceAt(Preset(u"Other", {5}), 0);
  bank.presets->ReplaceAt(Preset(u"Layer", {3}, {7}), 1);
  // Following the links from here gives presets 4, 1 and 7 with samples 2, 6, 3 and 8. Sample 6 is
  // reached twice, through Lead and Top, and must still be exported once.
  bank.presets->ReplaceAt(Preset(u"Lead", {2, 6}, {1}), 4);
  bank.presets->ReplaceAt(Preset(u"Top", {8, 6}), 7);
  bank.samples->ReplaceAt(Tone(u"Kick", 3000, false, 2), 2);
  bank.samples->ReplaceAt(Tone(u"Pad", 5000, true, 3), 3);
  // Played by Other alone, so an export of Lead has to leave it out, and the sample-only case can
  // ask for it by itself.
  bank.samples->ReplaceAt(Tone(u"Unused", 2500, false, 5), 5);
  bank.samples->ReplaceAt(Tone(u"Snare", 4000, false, 6), 6);
  bank.samples->ReplaceAt(Tone(u"Bell", 3500, true, 8), 8);
  for (int32_t m : {0, 2}) {
    auto* multi = new CCorvelMultiSetup;
    // Multisetup 0 names preset 0 and multisetup 2 names preset 7, so the two can be told apart
    // after an export.
    multi->parts[0].presetNumber = static_cast<int16_t>(m == 0 ? 0 : 7);
    bank.multisetups->ReplaceAt(multi, m);
  }
  // Differs from the 120 that the export cases expect when the current multisetup was not
  // selected, which shows whether it was carried over.
  bank.currentMultiSetup->tempo = 133.0f;
}

// Builds the expected content of an export by picking numbers out of the full bank. `at` throws
// for a number the bank lacks, so a mistyped expectation fails instead of adding an empty object.
Shape Only(const Shape& all, std::set<int32_t> presets, std::set<int32_t> samples, std::set<int32_t> multis) {
  Shape part;
  for (int32_t p : presets) part.presets[p] = all.presets.at(p);
  for (int32_t s : samples) part.samples[s] = all.samples.at(s);
  for (int32_t m : multis) part.multis[m] = all.multis.at(m);
  return part;
}

// `copy` writes no terminator; the fifth byte, zeroed beforehand, provides it. Text beyond four
// characters is dropped.
CorvelTag Tag(const std::string& t) {
  char text[5] = {};
  t.copy(text, 4);
  return CorvelMakeTag(text);
}

struct ExportCase {
  const char* name;
  bool streaming;
  // Tag and number of each entry handed to the export. The sets below are the expected result,
  // which can be larger: selecting preset 4 alone brings presets 1 and 7 too.
  std::vector<std::pair<std::string, int16_t>> selection;
  std::set<int32_t> presets, samples, multis;
  // Tempo expected in the reopened export: 133 when the current multisetup was selected, otherwise
  // 120.
  float currentTempo;
};

// Prints just the case name, keeping failure messages short.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class ExportSelection : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportSelection, ReopenedExportHoldsTheSelectionAndWhatItNeedsAtTheirNumbers) {
  const ExportCase& c = GetParam();
  TempDir dir;
  CCorvelDataManager manager(c.streaming, 64, kPreload, nullptr);
  SaveAndOpen(manager, dir / "Bank.tqb", FillLinkedBank);
  CCorvelData* bank = manager.GetBank();
  // Taken before the export, as it serves twice: to show that the open bank did not change, and as
  // the source of the expected export.
  const Shape all = ShapeOf(*bank);
  const auto bankPool = Names(dir / "SamplePool");
  // Pool numbers and storage flags are not part of Shape, so they are recorded separately. A
  // changed value would tie the open bank's samples to the wrong files at its next save.
  std::map<int32_t, std::pair<int32_t, uint8_t>> poolAndFlags;
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
    if (CCorvelSample* s = bank->samples->GetSample(i)) poolAndFlags[i] = {s->poolNumber, s->storageFlags};

  CCorvelTocEntryList selection;
  for (const auto& [tag, index] : c.selection) selection.Append(new CCorvelTocEntry(Tag(tag), index));
  // A folder of its own gives the export its own SamplePool, so the listing below holds no files
  // of the original bank.
  std::filesystem::create_directory(dir / "out");
  const auto exported = dir / "out" / "Export.tqb";
  ASSERT_EQ(manager.ExportObjects(new CCorvelPCFile(exported), kCorvelWriteOwnSave, &selection, nullptr), 0);

  // The bank is as it was, down to the pool files its samples belong to.
  EXPECT_EQ(ShapeOf(*bank), all);
  for (const auto& [i, kept] : poolAndFlags) {
    EXPECT_EQ(bank->samples->GetSample(i)->poolNumber, kept.first) << i;
    EXPECT_EQ(bank->samples->GetSample(i)->storageFlags, kept.second) << i;
  }
  EXPECT_EQ(Names(dir / "SamplePool"), bankPool);
  EXPECT_EQ(manager.GetBankFile()->GetPath(), dir / "Bank.tqb");
  // Every exported sample has a pool file of the export.
  std::vector<std::string> pool;
  // Sample 2 gives ExportSL002.kbl. The fixed "00" fits one-digit numbers, and the set's ascending
  // order matches the sorted listing.
  for (int32_t s : c.samples) pool.push_back("ExportSL00" + std::to_string(s) + ".kbl");
  EXPECT_EQ(Names(dir / "out" / "SamplePool"), pool);

  // A second manager that loads into memory, whichever way the first worked, so the check rests on
  // the written files and not on state of the exporting manager.
  CCorvelDataManager reader(false, 64, kPreload, nullptr);
  ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(exported), nullptr), 0);
  EXPECT_EQ(ShapeOf(*reader.GetBank()), Only(all, c.presets, c.samples, c.multis));
  EXPECT_FLOAT_EQ(reader.GetBank()->currentMultiSetup->tempo, c.currentTempo);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, ExportSelection,
    ::testing::Values(
        // The samples of the linked presets and the presets they link in turn,
        // whichever number comes first.
        ExportCase{"presetWithItsLinksStreamed", true, {{"K8P1", 4}}, {1, 4, 7}, {2, 3, 6, 8}, {}, 120.0f},
        ExportCase{"presetKindInMemory", false, {{"PRST", 4}}, {1, 4, 7}, {2, 3, 6, 8}, {}, 120.0f},
        ExportCase{"presetWithMultisetups", true, {{"K8P1", 7}, {"KVSl", 0}, {"KVS0", 2}}, {7}, {6, 8}, {2}, 133.0f},
        ExportCase{"sampleOnly", true, {{"SMPL", 5}}, {}, {5}, {}, 120.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportSelectionFile, FirstEntryWaveWritesOneWavFile) {
  TempDir dir;
  CCorvelDataManager manager(true, 64, kPreload, nullptr);
  SaveAndOpen(manager, dir / "Bank.tqb", FillLinkedBank);
  // Sample 3 is stereo, so this is 8 values, and a WAV with swapped or missing channels would not
  // match.
  const std::vector<int16_t> frames = Probe(manager.GetBank()->samples->GetSample(3));
  struct Case {
    const char* name;
    int16_t index;
    int32_t status;
  } cases[] = {{"present", 3, 0}, {"empty", 4, kCorvelCannotWrite}};
  // Slot 4 holds no sample, so that case must report kCorvelCannotWrite and leave no file behind.
  for (const Case& c : cases) {
    CCorvelTocEntryList selection;
    selection.Append(new CCorvelTocEntry(CorvelMakeTag("WAVE"), c.index));
    // A second entry that could be exported, to show that a WAVE entry in first place decides the
    // format and the preset is not written as a bank.
    selection.Append(new CCorvelTocEntry(CCorvelPreset::kTag, 4));
    const auto wav = dir / (std::string(c.name) + ".wav");
    EXPECT_EQ(manager.ExportObjects(new CCorvelPCFile(wav), kCorvelWriteOwnSave, &selection, nullptr), c.status) << c.name;
    if (c.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(wav)) << c.name;
      continue;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "SamplePool" / (std::string(c.name) + "SL003.kbl")));
    CCorvelSample back;
    CCorvelFileStream in(new CCorvelPCFile(wav), true, kCorvelOpenRead);
    // The format is identified first and the same stream is then read as WAV; going on after a
    // wrong answer would make the later failures meaningless.
    ASSERT_EQ(back.ProbeAudioFile(&in), CorvelMakeTag("WAVE")) << c.name;
    back.ReadWav(&in, 0);
    EXPECT_EQ(in.GetStatus(), 0) << c.name;
    EXPECT_EQ(Probe(&back), frames) << c.name;
  }
}

// The destination: presets at 0 and 1, samples at 1 and 5, one multisetup.
void FillDestination(CCorvelData& bank) {
  bank.presets->ReplaceAt(Preset(u"A0", {1}), 0);
  bank.presets->ReplaceAt(Preset(u"A1", {5}), 1);
  bank.samples->ReplaceAt(Tone(u"A one", 3000, false, 11), 1);
  CCorvelSample* shared = Tone(u"Shared", 2000, false, 12);
  // Sample objects otherwise draw their own identity numbers. Giving this one and its twin in
  // FillSource the same number, name and frames makes them the same sample to the merge.
  shared->id = 0x5EED;
  bank.samples->ReplaceAt(shared, 5);
  bank.multisetups->ReplaceAt(new CCorvelMultiSetup, 0);
}

// The bank merged in: sample 1 equals the destination's 5; presets 0 and 2
// link each other; a multisetup names both.
void FillSource(CCorvelData& bank) {
  bank.samples->ReplaceAt(Tone(u"X", 2600, true, 20), 0);
  CCorvelSample* shared = Tone(u"Shared", 2000, false, 12);
  shared->id = 0x5EED;
  bank.samples->ReplaceAt(shared, 1);
  bank.samples->ReplaceAt(Tone(u"Y", 2400, false, 22), 2);
  // Sample 0 is used twice and the link to preset 2 is answered by a link back, so the merge must
  // follow a cycle without looping or adding a preset twice.
  bank.presets->ReplaceAt(Preset(u"B0", {0, 1, 2, 0}, {2}), 0);
  bank.presets->ReplaceAt(Preset(u"B2", {2}, {0}), 2);
  auto* multi = new CCorvelMultiSetup;
  multi->parts[0].presetNumber = 0;
  multi->parts[1].presetNumber = 2;
  // A part without a preset; the merge must leave -1 alone and not renumber it.
  multi->parts[2].presetNumber = -1;
  bank.multisetups->ReplaceAt(multi, 0);
}

// The parameter is the managers' streaming flag, so each merge and preview runs with streamed
// samples and with samples in memory.
class BankMerge : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Lives only during SetUp. The tests work from the saved file and from sourceShape, not from a
    // source bank that is still open.
    CCorvelDataManager source(GetParam(), 64, kPreload, nullptr);
    // Keeps the source's SamplePool apart from the destination's, whose listing is checked after
    // the save.
    std::filesystem::create_directory(dir / "other");
    SaveAndOpen(source, sourcePath(), FillSource);
    sourceShape = ShapeOf(*source.GetBank());
    SaveAndOpen(manager, dir / "A.tqb", FillDestination);
    destinationShape = ShapeOf(*manager.GetBank());
  }
  std::filesystem::path sourcePath() const { return dir / "other" / "B.tqb"; }
  // The destination with the source's presets and the samples they play.
  Shape Merged(bool withMultisetup) const {
    // Begins with the destination unchanged, so the comparison also proves that the merge did not
    // move or alter what was there.
    Shape expected = destinationShape;
    // Samples from 1 up, the equal one folded into the destination's 5.
    expected.samples[2] = sourceShape.samples.at(0);
    // Sample map, old to new: 0 to 2, 1 to 5, 2 to 3. B0's zones {0, 1, 2, 0} therefore become {2,
    // 5, 3, 2}. Renumbering a zone twice would show, since 0 would go to 2 and then on to 3.
    expected.samples[3] = sourceShape.samples.at(2);
    // Presets into the first free numbers; zones, links and parts follow once.
    expected.presets[2] = {u"B0", {2, 5, 3, 2}, {3}};
    // Preset map: 0 to 2 and 2 to 3, so B0's link to 2 becomes 3 and B2's link to 0 becomes 2.
    expected.presets[3] = {u"B2", {3}, {2}};
    // Number 0 is taken in the destination, so the multisetup lands at 1. Its parts {0, 2, -1}
    // follow the preset map and become {2, 3, -1}.
    if (withMultisetup) expected.multis[1] = {2, 3, -1};
    return expected;
  }

  // Declared before the manager, and so destroyed after it: the folder object outlives the manager
  // that has files open in it.
  TempDir dir;
  CCorvelDataManager manager{GetParam(), 64, kPreload, nullptr};
  Shape sourceShape, destinationShape;
};

TEST_P(BankMerge, RenumberedObjectsSurviveASaveAndReopen) {
  CCorvelFile* file = new CCorvelPCFile(sourcePath());
  // Without a selection the whole bank is merged. The call takes the file by address and clears
  // the caller's pointer, so the test must not delete it.
  ASSERT_EQ(manager.MergeBankFile(&file, nullptr, nullptr), 0);
  EXPECT_EQ(file, nullptr);
  CCorvelData* bank = manager.GetBank();

  const Shape expected = Merged(true);
  EXPECT_EQ(ShapeOf(*bank), expected);
  // Slot 0 is free in the destination, yet merged samples skip it and start at the first free
  // number from 1.
  EXPECT_EQ(bank->samples->GetAt(0), nullptr);
  // The merged samples want pool files of this bank; its own keep theirs.
  for (int32_t i : {2, 3}) EXPECT_EQ(bank->samples->GetSample(i)->poolNumber, -1) << i;
  // The pool number equals the sample number here because the destination was saved and reopened
  // in SetUp.
  for (int32_t i : {1, 5}) EXPECT_EQ(bank->samples->GetSample(i)->poolNumber, i) << i;

  // Saving over the bank's own path must write files for the two merged samples while the bank's
  // existing pool files are in use.
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(dir / "A.tqb"), kCorvelWriteOwnSave, nullptr), 0);
  EXPECT_EQ(Names(dir / "SamplePool"),
            (std::vector<std::string>{"ASL001.kbl", "ASL002.kbl", "ASL003.kbl", "ASL005.kbl"}));
  for (bool streaming : {true, false}) {
    CCorvelDataManager reader(streaming, 64, kPreload, nullptr);
    ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(dir / "A.tqb"), nullptr), 0);
    EXPECT_EQ(ShapeOf(*reader.GetBank()), expected) << streaming;
  }
  // The merged file is untouched.
  CCorvelDataManager again(GetParam(), 64, kPreload, nullptr);
  ASSERT_EQ(again.OpenBank(new CCorvelPCFile(sourcePath()), nullptr), 0);
  EXPECT_EQ(ShapeOf(*again.GetBank()), sourceShape);
}

TEST_P(BankMerge, SelectedPresetBringsItsSamplesAndLinks) {
  // B2 with the sample it plays, and B0, which it links, with B0's samples.
  CCorvelTocEntryList selection;
  selection.Append(new CCorvelTocEntry(CCorvelPreset::kTag, 2));
  CCorvelFile* file = new CCorvelPCFile(sourcePath());
  ASSERT_EQ(manager.MergeBankFile(&file, &selection, nullptr), 0);
  // Equal to the full merge except for the multisetup: it names B2, but a selected preset brings
  // what it needs, not what refers to it.
  EXPECT_EQ(ShapeOf(*manager.GetBank()), Merged(false));
}

TEST_P(BankMerge, PreviewedPresetPlaysAndLeavesNothingBehind) {
  CCorvelData* bank = manager.GetBank();
  // Object pointers, not shapes: discarding a preview must leave the very same objects in place,
  // not equal copies.
  std::vector<CCorvelObject*> before;
  for (int32_t i = 0; i < bank->presets->GetCount(); ++i) before.push_back(bank->presets->GetAt(i));
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i) before.push_back(bank->samples->GetAt(i));

  CCorvelFile* file = new CCorvelPCFile(sourcePath());
  // The entry uses the preset's legacy tag, which has to find preset 2 in this file just as kTag
  // does in the selection test.
  ASSERT_EQ(manager.PreviewObjectFromFile(&file, new CCorvelTocEntry(CCorvelPreset::kLegacyTag, 2), nullptr), 0);
  EXPECT_EQ(file, nullptr);
  // Merged as a selection of B2 is: the preset it links comes first.
  EXPECT_EQ(manager.GetPreviewPresetIndex(), 3);
  EXPECT_EQ(ShapeOf(*bank), Merged(false));
  EXPECT_NE(manager.GetPreviewBank(), nullptr);

  manager.DiscardPreviewObjects();
  EXPECT_EQ(manager.GetPreviewPresetIndex(), -1);
  EXPECT_EQ(manager.GetPreviewBank(), nullptr);
  EXPECT_EQ(ShapeOf(*bank), destinationShape);
  std::vector<CCorvelObject*> after;
  // Slots 0 and 1 are always listed, later ones only when occupied. A leftover preset makes the
  // list longer, while empty slots added at the end are tolerated; samples follow the same rule
  // from slot 6.
  for (int32_t i = 0; i < bank->presets->GetCount(); ++i)
    if (i < 2 || bank->presets->GetAt(i)) after.push_back(bank->presets->GetAt(i));
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
    if (i < 6 || bank->samples->GetAt(i)) after.push_back(bank->samples->GetAt(i));
  EXPECT_EQ(after, before);  // the same objects; the preview's slots are empty again
}

TEST_P(BankMerge, PreviewedSampleStaysInThePreviewBank) {
  CCorvelData* bank = manager.GetBank();
  const int32_t count = bank->samples->GetCount();
  CCorvelFile* file = new CCorvelPCFile(sourcePath());
  ASSERT_EQ(manager.PreviewObjectFromFile(&file, new CCorvelTocEntry(CorvelMakeTag("K6S1"), 2), nullptr), 0);
  EXPECT_EQ(manager.GetPreviewSampleIndex(), 2);
  ASSERT_NE(manager.GetPreviewBank(), nullptr);
  const CCorvelSample* previewed = manager.GetPreviewBank()->samples->GetSample(2);
  ASSERT_NE(previewed, nullptr);
  // The extra parentheses stop the macro from taking the comma inside the braces as an argument
  // separator.
  EXPECT_EQ((Shape::SampleShape{previewed->GetName(), Probe(previewed)}), sourceShape.samples.at(2));
  // The bank keeps only the free slot the sample was shown in.
  EXPECT_EQ(bank->samples->GetCount(), count);
  // Checked before the discard as well as after it: unlike a previewed preset, a previewed sample
  // does not show up among the bank's own samples.
  EXPECT_EQ(ShapeOf(*bank), destinationShape);
  manager.DiscardPreviewObjects();
  EXPECT_EQ(manager.GetPreviewSampleIndex(), -1);
  EXPECT_EQ(ShapeOf(*bank), destinationShape);
}

INSTANTIATE_TEST_SUITE_P(Loading, BankMerge, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("streamed") : std::string("inMemory"); });

// What survives the older format, field by field: the rows where `kept` is
// false are what that format cannot hold.
TEST(OlderFormatSave, ReopenedBankKeepsWhatTheFormatHolds) {
  TempDir dir;
  CCorvelDataManager manager(true, 64, kPreload, nullptr);
  SaveAndOpen(manager, dir / "Bank.tqb", [](CCorvelData& bank) {
    // The values are chosen to hit the limits of the older format: names longer than 16
    // characters, a fractional tempo, a part at index 40 and a multisetup away from number 0.
    CCorvelPreset* p = Preset(u"Grand piano, long name", {2});
    p->SetCategory(u"Keys", 4);
    p->transpose = -7;
    bank.presets->ReplaceAt(p, 3);
    CCorvelSample* s = Tone(u"Low C, a long sample name", 4000, true, 4);
    s->SetCategory(u"Piano", 5);
    s->rate = 32000;
    bank.samples->ReplaceAt(s, 2);
    bank.samples->ReplaceAt(Tone(u"High C", 3000, false, 9), 4);  // read between the other's frames
    auto* multi = new CCorvelMultiSetup;
    multi->tempo = 97.75f;
    multi->parts[0].presetNumber = 3;
    multi->parts[40].presetNumber = 3;
    bank.multisetups->ReplaceAt(multi, 5);
  });
  struct Mode {
    int32_t mode;
    int32_t loadMode;
  } modes[] = {{kCorvelWriteLegacy, kCvLoadInMemory}, {7, kCvLoadBigEndian}};
  // Each save mode is paired with the load mode that reads its result, and both files must pass
  // the same table.
  for (const Mode& m : modes) {
    const auto path = dir / ("Older" + std::to_string(m.mode) + ".k7b");
    ASSERT_EQ(manager.SaveLegacyBank(new CCorvelPCFile(path), m.mode, nullptr), 0) << m.mode;
    EXPECT_FALSE(std::filesystem::exists(dir / ("Older" + std::to_string(m.mode) + "SL002.kbl")));
    auto* stream = new CCorvelFileStream(new CCorvelPCFile(path), true, kCorvelOpenReadAhead);
    // An extra reference for the test itself, so the stream is still valid for the Release after
    // the inner block has ended.
    stream->AddRef();
    {
      // Declared before the bank that uses it, so it is destroyed after that bank.
      CCvSampleStreamManager streams(kPreload);
      CCorvelData back(stream, m.loadMode, &streams, nullptr, nullptr);
      ASSERT_EQ(stream->GetStatus(), 0) << m.mode;
      EXPECT_EQ(back.formType, kCorvelFormLegacy);
      const CCorvelPreset* p = back.presets->GetPreset(3);
      const CCorvelSample* s = back.samples->GetSample(2);
      const CCorvelMultiSetup* multi = back.multisetups->GetMultiSetup(0);  // numbered from 0 in list order
      // The table below dereferences these pointers while it is being built, so a missing object
      // has to end the test here.
      ASSERT_TRUE(p && s && multi) << m.mode;
      std::u16string presetName, presetCategory;
      p->GetName(presetName);
      p->GetCategory(presetCategory);
      const CCorvelSample* original = manager.GetBank()->samples->GetSample(2);
      struct Row {
        const char* field;
        bool kept;
        bool same;
      } rows[] = {
          {"preset transpose", true, p->transpose == -7},
          {"zone sample number", true, p->GetVoices()->GetVoice(0)->GetZone(0)->sampleIndex == 2},
          {"sample frames", true, Probe(s) == Probe(original)},
          {"second sample frames", true, Probe(back.samples->GetSample(4)) == Probe(manager.GetBank()->samples->GetSample(4))},
          {"sample rate", true, s->rate == 32000},
          {"multisetup part preset", true, multi->parts[0].presetNumber == 3},
          {"preset name past 16 bytes", false, presetName == u"Grand piano, long name"},
          {"preset category", false, presetCategory == u"Keys"},
          {"sample name past 16 bytes", false, s->GetName() == original->GetName()},
          {"multisetup number", false, back.multisetups->GetMultiSetup(5) != nullptr},
          {"multisetup tempo fraction", false, multi->tempo == 97.75f},
          {"parts past channel 32", false, multi->parts[40].presetNumber == 3},
      };
      // Works in both directions: a row marked false fails if the field does survive, so a change
      // in what the format keeps has to be entered in the table.
      for (const Row& r : rows) EXPECT_EQ(r.same, r.kept) << m.mode << " " << r.field;
      // The first 16 characters of "Grand piano, long name". The table shows just that the name
      // changed; this pins down how.
      EXPECT_EQ(presetName, u"Grand piano, lon");
      EXPECT_EQ(multi->tempo, 97.0f);
    }
    CCorvelStream::Release(stream);
  }
  // The bank in memory still belongs to its own file and pool.
  EXPECT_EQ(manager.GetBankFile()->GetPath(), dir / "Bank.tqb");
  // The older save must not renumber the open bank's samples, or a later normal save would look
  // for them in the wrong pool files.
  EXPECT_EQ(manager.GetBank()->samples->GetSample(2)->poolNumber, 2);
}

}  // namespace
