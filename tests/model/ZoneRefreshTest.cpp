// The bank-wide passes that keep zones and samples in line: each zone's beat
// index and tempo from its sample's beat markers, the samples that zone modes
// 1 and 3 need whole in memory, and the regions a streamed sample is told to
// keep (the zones that start inside it, or the whole sample).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "model/BankFixtures.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "model/CorvelRouting.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelStreamSample.h"
#include "support/TestDirs.h"

namespace {
using namespace bank_fixture;

// A sample that reports what the passes asked of it.
class SpySample : public CCorvelSample {
 public:
  explicit SpySample(bool streamedSample) : streamed_(streamedSample) {}
  bool MakeResident(bool detach) override {
    residentCalls.push_back(detach);
    return true;
  }
  bool IsStreamed() override { return streamed_; }
  void PreloadLoops(CCorvelList* regions) override {
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int32_t i = 0; regions && i < regions->GetCount(); ++i)
      if (auto* r = dynamic_cast<CCvPinRegion*>(regions->GetAt(i))) got.emplace_back(r->start, r->end);
    preloads.push_back(got);
  }
  std::vector<bool> residentCalls;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> preloads;

 private:
  bool streamed_;
};

CCvBeatMarker* Marker(int32_t position, double tempo = 0) {
  auto* m = new CCvBeatMarker(position);
  m->tempo = tempo;
  m->isTempoPoint = tempo != 0;
  return m;
}

// Beat markers at 0 (tempo point 120), 500, 1000 (tempo point 90) and 1500.
void AddBeatMarkers(CCorvelSample* s) {
  for (CCvBeatMarker* m : {Marker(0, 120), Marker(500), Marker(1000, 90), Marker(1500)}) s->beatMarkers->Append(m);
}

CCorvelSampleZone* AddZone(CCorvelVoice* voice, int32_t sample, int32_t start, int32_t end = -1, int32_t mode = 0) {
  auto* zone = new CCorvelSampleZone;
  zone->sampleIndex = sample;
  zone->startFrame = start;
  zone->endFrame = end;
  zone->mode = mode;
  voice->GetZones()->AppendZone(zone);
  return zone;
}

// A voice of its own in a new preset (the one a new preset comes with), or
// another in an existing one.
CCorvelVoice* AddVoice(CCorvelData& bank, int32_t preset) {
  if (CCorvelPreset* p = bank.presets->GetPreset(preset)) {
    auto* voice = new CCorvelVoice;
    p->GetVoices()->Append(voice);
    return voice;
  }
  auto* p = new CCorvelPreset;
  bank.presets->ReplaceAt(p, preset);
  return p->GetVoices()->GetVoice(0);
}

// Both passes that refresh zone tempos give each zone the beat marker at or
// after its start and the tempo in force there.
TEST(ZoneRefresh, EachZoneTakesTheBeatAndTempoOfItsSampleAtItsStart) {
  struct Case {
    const char* what;
    int32_t sample, start;
    int32_t beat;
    double tempo;
  };
  const Case cases[] = {
      {"on the tempo point at 1000", 1, 1000, 2, 90},
      {"between markers: the next, the tempo before it", 1, 400, 1, 120},
      {"from the sample's start: the first tempo point", 1, -1, 0, 120},
      {"past the last marker: beat 0, the last tempo point", 1, 1600, 0, 90},
      {"a sample without markers, tempo 0", 2, 700, 0, 0},
      {"a sample without markers: the sample's tempo", 3, 700, 0, 100},
      {"no sample under the number: left as it was", 9, 700, 7, 33},
  };
  const std::function<void(CCorvelData&)> passes[] = {[](CCorvelData& b) { b.RefreshZoneTempos(); },
                                                      [](CCorvelData& b) { b.RebuildSampleZoneLinks(-1); }};
  for (const auto& pass : passes) {
    CCorvelData bank;
    CCorvelSample* marked = MakeSample(2000, false, 2, u"Beats");
    marked->tempo = 140;
    AddBeatMarkers(marked);
    bank.samples->ReplaceAt(marked, 1);
    bank.samples->ReplaceAt(MakeSample(2000, false, 2, u"Plain"), 2);
    CCorvelSample* timed = MakeSample(2000, false, 2, u"Timed");
    timed->tempo = 100;
    bank.samples->ReplaceAt(timed, 3);
    CCorvelVoice* voice = AddVoice(bank, 0);
    std::vector<CCorvelSampleZone*> zones;
    for (const Case& c : cases) {
      zones.push_back(AddZone(voice, c.sample, c.start));
      zones.back()->beatIndex = 7;
      zones.back()->tempo = 33;
    }
    pass(bank);
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(zones[i]->beatIndex, cases[i].beat) << cases[i].what;
      EXPECT_EQ(zones[i]->tempo, cases[i].tempo) << cases[i].what;
    }
  }
}

// A bank opened from its file has its zones' tempos from the markers its
// samples brought along.
TEST(ZoneRefresh, AnOpenedBanksZonesCarryTheirSamplesTempos) {
  TempDir dir;
  const auto path = dir / "Beats.tqb";
  {
    CCorvelDataManager writer(false, 64, 22050, nullptr);
    CCorvelData& bank = *writer.GetBank();
    CCorvelSample* marked = MakeSample(2000, false, 2, u"Beats");
    AddBeatMarkers(marked);
    bank.samples->ReplaceAt(marked, 1);
    CCorvelVoice* voice = AddVoice(bank, 0);
    AddZone(voice, 1, 1000, 1800);  // a zone's range is stored whole or not at all
    AddZone(voice, 1, -1);
    ASSERT_EQ(writer.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  }
  for (const bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "streaming" : "in memory");
    CCorvelDataManager reader(streaming, 64, 22050, nullptr);
    ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(path), nullptr), 0);
    CCorvelSampleZoneList* zones = reader.GetBank()->presets->GetPreset(0)->GetVoices()->GetVoice(0)->GetZones();
    ASSERT_GE(zones->GetCount(), 2);  // after the zone a new voice comes with
    const int32_t last = zones->GetCount() - 1;
    EXPECT_EQ(zones->GetZone(last - 1)->beatIndex, 2);
    EXPECT_EQ(zones->GetZone(last - 1)->tempo, 90);
    EXPECT_EQ(zones->GetZone(last)->beatIndex, 0);
    EXPECT_EQ(zones->GetZone(last)->tempo, 120);
  }
}

// Zone modes 1 and 3 play a sample whole: the resident pass loads it into
// memory for good and marks it to be read back whole after a save; the
// other modes leave their samples as they are.
TEST(ZoneRefresh, TheResidentPassHoldsTheSamplesOfModesOneAndThreeWhole) {
  CCorvelData bank;
  std::vector<SpySample*> spies;
  CCorvelVoice* voice = AddVoice(bank, 0);
  for (int32_t mode = 0; mode <= 4; ++mode) {
    spies.push_back(new SpySample(true));
    bank.samples->ReplaceAt(spies.back(), mode + 1);
    AddZone(voice, mode + 1, -1, -1, mode);
  }
  AddZone(voice, 9, -1, -1, 3);  // no sample under its number
  bank.MakeZoneSamplesResident();
  for (int32_t mode = 0; mode <= 4; ++mode) {
    const bool whole = mode == 1 || mode == 3;
    EXPECT_EQ(spies[mode]->residentCalls, whole ? std::vector<bool>{true} : std::vector<bool>{}) << "mode " << mode;
    EXPECT_EQ(spies[mode]->modeFour, whole ? 1 : 0) << "mode " << mode;
  }
}

// After a load with streaming on, a sample that a mode-3 zone plays is held in
// memory while the one a mode-0 zone plays streams; saved and opened again,
// the first comes back whole from its pool file.
TEST(ZoneRefresh, AModeThreeZonesStreamedSampleIsWholeAfterALoadAndItsNextSave) {
  TempDir dir;
  const auto path = dir / "Whole.tqb";
  {
    CCorvelDataManager writer(false, 64, 22050, nullptr);
    CCorvelData& bank = *writer.GetBank();
    bank.samples->ReplaceAt(MakeSample(200000, false, 2, u"Streams"), 1);
    bank.samples->ReplaceAt(MakeSample(200000, false, 2, u"Whole"), 2);
    CCorvelVoice* voice = AddVoice(bank, 0);
    AddZone(voice, 1, -1, -1, 0);
    AddZone(voice, 2, -1, -1, 3);
    ASSERT_EQ(writer.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  }
  const std::unique_ptr<CCorvelSample> twin(MakeSample(200000, false, 2, u"Whole"));
  const std::vector<uint8_t> wholeBody = SampleBody(twin.get());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first load" : "after a save");
    CCorvelDataManager reader(true, 64, 22050, nullptr);
    ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(path), nullptr), 0);
    CCorvelSample* streams = reader.GetBank()->samples->GetSample(1);
    CCorvelSample* whole = reader.GetBank()->samples->GetSample(2);
    ASSERT_TRUE(streams && whole);
    EXPECT_TRUE(streams->IsStreamed());
    EXPECT_FALSE(whole->IsStreamed());
    EXPECT_EQ(whole->modeFour, 1);
    EXPECT_EQ(SampleBody(whole), wholeBody);
    if (round == 0) ASSERT_EQ(reader.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  }
}

// The link rebuild hands each streamed sample the regions its zones start
// at, or, for a voice that may jump anywhere in it (loop start, or a cord to
// the loop-select jump), the whole sample with an empty list; a streamed
// sample only played from its start, a sample in memory and the zones of link
// voices get no call.
TEST(ZoneRefresh, StreamedSamplesAreToldTheRegionsTheirZonesStartAt) {
  enum { kRegions = 1, kFromStart, kLoopStart, kJumpCord, kInMemory, kLinked, kCount };
  auto build = [](CCorvelData& bank, std::vector<SpySample*>& spies) {
    spies.assign(kCount, nullptr);
    for (int i = 1; i < kCount; ++i) {
      spies[i] = new SpySample(i != kInMemory);
      bank.samples->ReplaceAt(spies[i], i);
    }
    CCorvelVoice* plain = AddVoice(bank, 0);
    AddZone(plain, kRegions, 5000, 60000);
    AddZone(plain, kRegions, -1);
    AddZone(plain, kRegions, 90000, -1);
    AddZone(plain, kFromStart, -1);
    AddZone(plain, kInMemory, 4000, 8000);
    CCorvelVoice* looping = AddVoice(bank, 1);
    looping->GetOscillator()->loopStart = 1;
    AddZone(looping, kLoopStart, -1);
    CCorvelVoice* jumping = AddVoice(bank, 2);
    jumping->GetCords()->GetCord(0)->destination = CCorvelRouting::kDestinationLoopSelectJump;
    AddZone(jumping, kJumpCord, -1);
    auto* link = new CCorvelVoice;
    AddZone(link, kLinked, 100, 200);
    bank.presets->GetPreset(0)->GetLinks()->Append(link);
  };
  using Regions = std::vector<std::pair<int32_t, int32_t>>;
  const std::vector<Regions> expected[kCount] = {
      {}, {Regions{{5000, 60000}, {90000, -1}}}, {}, {Regions{}}, {Regions{}}, {}, {}};
  {
    CCorvelData bank;
    std::vector<SpySample*> spies;
    build(bank, spies);
    bank.RebuildSampleZoneLinks(-1);
    for (int i = 1; i < kCount; ++i) EXPECT_EQ(spies[i]->preloads, expected[i]) << "sample " << i;
  }
  // One sample number: only that sample; one past the last position: none.
  for (const int32_t only : {int32_t{kRegions}, int32_t{kJumpCord}, int32_t{kCount}}) {
    CCorvelData bank;
    std::vector<SpySample*> spies;
    build(bank, spies);
    ASSERT_EQ(bank.samples->GetCount(), kCount);
    bank.RebuildSampleZoneLinks(only);
    for (int i = 1; i < kCount; ++i)
      EXPECT_EQ(spies[i]->preloads, i == only ? expected[i] : std::vector<Regions>{}) << "only " << only << ", sample " << i;
  }
}

}  // namespace
