// Merging one bank into another with renumbering, and the placing of an
// export selection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/CorvelBankMerge.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelTocEntry.h"
#include "samples/CorvelSample.h"

namespace {

// Both factory overrides return null, so this list holds and gives up the samples a test places in
// it but can never make or duplicate one itself.
class SampleList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }
};

// Lists() hands out the addresses of the three members, so a Bank must outlive every merge or
// export call that uses the result.
struct Bank {
  CCorvelPresetList presets;
  SampleList samples;
  CCorvelMultiSetupList multis;
  CorvelBankLists Lists() { return {&presets, &samples, &multis}; }
};

// The pool number is nonzero by default so that a test can see whether a merge reset it. The id
// comes from the first character alone, so samples that should count as different need names with
// different first letters.
CCorvelSample* NamedSample(const std::u16string& name, int32_t pool = 7) {
  auto* s = new CCorvelSample;
  s->SetName(name.data(), static_cast<uint32_t>(name.size()));
  s->poolNumber = pool;
  s->id = name[0];  // equal samples carry the same id
  return s;
}

// A preset whose one voice has a zone per sample number.
CCorvelPreset* PresetPlaying(std::vector<int16_t> samples) {
  auto* p = new CCorvelPreset;
  // The preset is expected to bring voice 0 with it. Any zones that voice starts with are deleted
  // first, so that zone positions match the positions in the argument and ZoneSamples can be
  // compared as a whole vector.
  CCorvelVoice* voice = p->GetVoices()->GetVoice(0);
  while (voice->GetZoneCount() > 0) delete voice->GetZones()->RemoveAt(0);
  for (int16_t s : samples) {
    auto* z = new CCorvelSampleZone;
    z->sampleIndex = s;
    voice->GetZones()->AppendZone(z);
  }
  return p;
}

// A link is a voice kept in the preset's link list; its oscillator carries the flag and the number
// of the preset it points to. That number is what a merge has to rewrite.
void AddLink(CCorvelPreset* p, int16_t target) {
  auto* link = new CCorvelVoice;
  link->GetOscillator()->linkFlag = 1;
  link->GetOscillator()->linkTarget = target;
  p->GetLinks()->Append(link);
}

// Reads voice 0 only, the one that PresetPlaying fills.
std::vector<int32_t> ZoneSamples(const CCorvelPreset* p) {
  std::vector<int32_t> out;
  const CCorvelVoice* v = p->GetVoices()->GetVoice(0);
  for (int32_t z = 0; z < v->GetZoneCount(); ++z) out.push_back(v->GetZone(z)->sampleIndex);
  return out;
}

TEST(Merge, TwoBanksWithRenumberedSamplesPresetsLinksAndParts) {
  Bank dest;
  dest.presets.ReplaceAt(new CCorvelPreset, 0);
  dest.presets.ReplaceAt(new CCorvelPreset, 1);
  dest.samples.ReplaceAt(NamedSample(u"A"), 1);
  // The pointer is kept to show later that folding leaves the destination's own object in slot 5
  // and drops the source's equal one.
  CCorvelSample* b = NamedSample(u"B");
  dest.samples.ReplaceAt(b, 5);
  dest.multis.ReplaceAt(new CCorvelMultiSetup, 0);

  Bank src;
  // The merge moves the objects themselves, so these pointers stay usable afterwards and identify
  // where each sample went.
  CCorvelSample* x = NamedSample(u"X");
  CCorvelSample* y = NamedSample(u"Y");
  src.samples.ReplaceAt(x, 0);
  src.samples.ReplaceAt(NamedSample(u"B"), 1);  // the same sample as the destination's 5
  src.samples.ReplaceAt(y, 2);
  // Sample 0 appears twice, so every zone that plays it has to be renumbered, not just the first.
  CCorvelPreset* p0 = PresetPlaying({0, 1, 2, 0});
  CCorvelPreset* p2 = PresetPlaying({2});
  AddLink(p2, 0);
  AddLink(p2, 2);
  AddLink(p0, 9);  // names no preset of the source
  src.presets.ReplaceAt(p0, 0);
  src.presets.ReplaceAt(p2, 2);
  auto* multi = new CCorvelMultiSetup;
  multi->parts[0].presetNumber = 0;
  multi->parts[1].presetNumber = 2;
  multi->parts[2].presetNumber = -1;
  src.multis.ReplaceAt(multi, 0);

  CorvelMergeBank(dest.Lists(), src.Lists());

  // Samples: numbers from 1, the equal one folded into the destination's.
  EXPECT_EQ(dest.samples.GetAt(2), x);
  // Slot 1 is taken and X has filled 2, so Y gets 3. It does not go beyond 5, because gaps are
  // filled first.
  EXPECT_EQ(dest.samples.GetAt(3), y);
  EXPECT_EQ(dest.samples.GetAt(5), b);
  // The count is the highest used number plus one, not the number of objects: four samples sit at
  // 1, 2, 3 and 5, which gives 6.
  EXPECT_EQ(dest.samples.GetCount(), 6);
  // A sample that moves in loses its pool number 7, while the destination's own sample keeps its
  // number even though an equal one was folded into it.
  EXPECT_EQ(x->poolNumber, -1);
  EXPECT_EQ(b->poolNumber, 7);
  // Zone of X: 0 -> 2, and not again 2 -> 3 when Y moves.
  EXPECT_EQ(ZoneSamples(p0), (std::vector<int32_t>{2, 5, 3, 2}));
  // Y's old number 2 is also X's new number. The zone must be mapped from its old value, 2 -> 3,
  // and not be taken for one that already plays X.
  EXPECT_EQ(ZoneSamples(p2), (std::vector<int32_t>{3}));

  // Presets: 0 -> 2, 2 -> 3; references follow once.
  EXPECT_EQ(dest.presets.GetAt(2), p0);
  EXPECT_EQ(dest.presets.GetAt(3), p2);
  // The link to 0 becomes 2 and stops there, although 2 is itself an old preset number that maps
  // to 3. Rewriting in place, one preset after another, would give 3.
  EXPECT_EQ(p2->GetLinks()->GetVoice(0)->GetOscillator()->linkTarget, 2);
  EXPECT_EQ(p2->GetLinks()->GetVoice(1)->GetOscillator()->linkTarget, 3);
  // A target that matches no source preset has no new number, so it stays 9.
  EXPECT_EQ(p0->GetLinks()->GetVoice(0)->GetOscillator()->linkTarget, 9);
  EXPECT_EQ(multi->parts[0].presetNumber, 2);
  EXPECT_EQ(multi->parts[1].presetNumber, 3);
  // The negative part number names no preset and passes through unchanged.
  EXPECT_EQ(multi->parts[2].presetNumber, -1);
  EXPECT_EQ(dest.multis.GetAt(1), multi);

  // Every source slot must be empty afterwards, including that of the folded sample. Otherwise an
  // object would sit in two lists when both banks are destroyed.
  for (CCorvelList* l : {static_cast<CCorvelList*>(&src.presets), static_cast<CCorvelList*>(&src.samples),
                         static_cast<CCorvelList*>(&src.multis)})
    for (int32_t i = 0; i < l->GetCount(); ++i) EXPECT_EQ(l->GetAt(i), nullptr);
}

// Slot 0 is free here, yet the sample goes to 1, while the preset does take 0. The zone therefore
// changes from 0 to 1.
TEST(Merge, SamplesIntoAnEmptyBankStartAtOne) {
  Bank dest, src;
  CCorvelSample* s = NamedSample(u"S");
  src.samples.ReplaceAt(s, 0);
  src.presets.ReplaceAt(PresetPlaying({0}), 0);
  CorvelMergeBank(dest.Lists(), src.Lists());
  EXPECT_EQ(dest.samples.GetAt(0), nullptr);
  EXPECT_EQ(dest.samples.GetAt(1), s);
  EXPECT_EQ(ZoneSamples(dest.presets.GetPreset(0)), (std::vector<int32_t>{1}));
}

// The list takes the new entry, and the returned pointer lets a caller set targetIndex afterwards.
// The array reference admits only four-character tags plus the terminator.
CCorvelTocEntry* Entry(CCorvelTocEntryList& list, const char (&tag)[5], int16_t index) {
  auto* e = new CCorvelTocEntry(CorvelMakeTag(tag), index);
  list.Append(e);
  return e;
}

// Two tags can name the same kind of object: K8SL and SMPL both name sample 4, K8P1 and PRST both
// name preset 1. Each object must still be placed once.
TEST(Merge, SelectedObjectsLandAtTheirTargetsOnce) {
  Bank dest, src;
  CCorvelSample* s = NamedSample(u"S");
  src.samples.ReplaceAt(s, 4);
  CCorvelPreset* p = PresetPlaying({4});
  src.presets.ReplaceAt(p, 1);
  CCorvelTocEntryList selection;
  Entry(selection, "K8SL", 4)->targetIndex = 6;
  Entry(selection, "SMPL", 4)->targetIndex = 6;  // the same sample once more
  // A target of -1 asks for the first free number, which is 0 for a preset. The later entry asking
  // for 3 must not move it again.
  Entry(selection, "K8P1", 1)->targetIndex = -1;
  Entry(selection, "PRST", 1)->targetIndex = 3;
  // Samples go first, while the preset that plays number 4 is still in the source. Its zone has to
  // end at 6, the sample's target.
  CorvelMergeSamples(dest.Lists(), src.Lists(), true, &selection);
  CorvelMergePresets(dest.Lists(), src.Lists(), true, &selection);
  EXPECT_EQ(dest.samples.GetAt(6), s);
  EXPECT_EQ(dest.samples.GetCount(), 7);
  EXPECT_EQ(dest.presets.GetAt(0), p);  // the first entry that names it decides
  // A second placement at 3 would have raised the count to 4.
  EXPECT_EQ(dest.presets.GetCount(), 1);
  EXPECT_EQ(ZoneSamples(p), (std::vector<int32_t>{6}));
}

// A load that gives its samples numbers of their own (a drop that has
// already chosen which zone plays which number): each lands there, in
// whatever order the source holds them, even beside an equal sample.
TEST(Merge, ALoadsTargetNumbersPlaceItsSamplesWhereAsked) {
  Bank dest, src;
  dest.samples.ReplaceAt(NamedSample(u"A"), 1);
  CCorvelSample* a = NamedSample(u"A");  // equal to the one held
  CCorvelSample* b = NamedSample(u"B");
  CCorvelSample* c = NamedSample(u"C");  // asked for no number
  // The source holds b before a, but the target list names a first and gives b the higher number.
  // Placement by position in either list would put them in the wrong slots.
  src.samples.ReplaceAt(b, 2);
  src.samples.ReplaceAt(a, 5);
  src.samples.ReplaceAt(c, 6);
  CCorvelPreset* p = PresetPlaying({5, 2});
  src.presets.ReplaceAt(p, 0);
  CCorvelTocEntryList targets;
  Entry(targets, "K8SL", 5)->targetIndex = 8;
  Entry(targets, "K8SL", 2)->targetIndex = 9;
  Entry(targets, "K8SL", 6)->targetIndex = -1;
  CorvelMergeBank(dest.Lists(), src.Lists(), &targets);
  EXPECT_EQ(dest.samples.GetAt(8), a) << "not folded into the equal sample 1";
  EXPECT_EQ(dest.samples.GetAt(9), b);
  // Number 1 is held by the destination's sample, so the first free one is 2, although a and b sit
  // much higher.
  EXPECT_EQ(dest.samples.GetAt(2), c) << "without a number: the first free";
  EXPECT_EQ(ZoneSamples(p), (std::vector<int32_t>{8, 9})) << "the zones follow";
  // Without targets an equal sample still folds.
  Bank plain, from;
  plain.samples.ReplaceAt(NamedSample(u"A"), 1);
  from.samples.ReplaceAt(NamedSample(u"A"), 3);
  CorvelMergeBank(plain.Lists(), from.Lists());
  // The highest number is still 1, so nothing was added beside the equal sample.
  EXPECT_EQ(plain.samples.GetCount(), 2);
}

TEST(Export, SelectionKeepsNumbersAndLeavesTheBankAsItWas) {
  Bank bank;
  std::vector<CCorvelObject*> before;
  // Preset i plays sample i + 1, so preset 2 plays sample 3, which the selection below does not
  // name.
  for (int16_t i = 0; i < 3; ++i) bank.presets.ReplaceAt(PresetPlaying({static_cast<int16_t>(i + 1)}), i);
  bank.samples.ReplaceAt(NamedSample(u"same"), 1);
  bank.samples.ReplaceAt(NamedSample(u"same"), 2);  // equal to 1, still its own object
  bank.samples.ReplaceAt(NamedSample(u"other"), 3);
  bank.multis.ReplaceAt(new CCorvelMultiSetup, 0);
  // Slot 1 stays empty, so the snapshots also cover a null between two objects.
  bank.multis.ReplaceAt(new CCorvelMultiSetup, 2);
  for (CCorvelList* l : {static_cast<CCorvelList*>(&bank.presets), static_cast<CCorvelList*>(&bank.samples),
                         static_cast<CCorvelList*>(&bank.multis)})
    for (int32_t i = 0; i < l->GetCount(); ++i) before.push_back(l->GetAt(i));

  CCorvelTocEntryList selection;
  // No entry gets a target here. Placing the export has to fill in targetIndex itself, equal to
  // the entry's own index.
  Entry(selection, "K8P1", 2);
  Entry(selection, "K8SL", 2);
  Entry(selection, "K8SL", 1);
  Entry(selection, "K8SL", 2);  // named twice: directly and through its preset
  Entry(selection, "SMPL", 2);
  Entry(selection, "KVS0", 2);
  Entry(selection, "KVS0", 2);
  Bank exported;
  CorvelPlaceExportedObjects(exported.Lists(), bank.Lists(), selection);

  for (int32_t e = 0; e < selection.GetCount(); ++e)
    EXPECT_EQ(selection.GetEntry(e)->targetIndex, selection.GetEntry(e)->index);
  // Preset 2 keeps its number, so the exported list has three slots with the first two empty.
  EXPECT_EQ(exported.presets.GetCount(), 3);
  EXPECT_EQ(exported.presets.GetAt(2), bank.presets.GetAt(2));
  EXPECT_EQ(exported.presets.GetAt(0), nullptr);
  EXPECT_EQ(exported.samples.GetAt(1), bank.samples.GetAt(1));
  EXPECT_EQ(exported.samples.GetAt(2), bank.samples.GetAt(2));
  // Only named samples are placed. Sample 3 is left out although the exported preset plays it.
  EXPECT_EQ(exported.samples.GetAt(3), nullptr);
  EXPECT_EQ(exported.multis.GetAt(2), bank.multis.GetAt(2));
  EXPECT_EQ(exported.multis.GetAt(0), nullptr);
  EXPECT_EQ(ZoneSamples(bank.presets.GetPreset(2)), (std::vector<int32_t>{3}));

  std::vector<CCorvelObject*> after;
  for (CCorvelList* l : {static_cast<CCorvelList*>(&bank.presets), static_cast<CCorvelList*>(&bank.samples),
                         static_cast<CCorvelList*>(&bank.multis)})
    for (int32_t i = 0; i < l->GetCount(); ++i) after.push_back(l->GetAt(i));
  // This compares pointers and slots, not contents. The zone check above covers the one number a
  // renumbering step would have changed in the shared preset.
  EXPECT_EQ(after, before);
  // The export shares the bank's objects: empty it without deleting them.
  for (CCorvelList* l : {static_cast<CCorvelList*>(&exported.presets), static_cast<CCorvelList*>(&exported.samples),
                         static_cast<CCorvelList*>(&exported.multis)})
    for (int32_t i = 0; i < l->GetCount(); ++i) l->DetachAt(i);
}

}  // namespace
