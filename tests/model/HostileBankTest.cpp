// Damaged and unusual bank, pool and sample-set files found by fuzzing the
// readers, each read the way the program reads it, and the file objects the
// data manager is handed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelModulator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelGuidText.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "samples/CvSampleStreamManager.h"
#include "support/TestDirs.h"
#include "support/TestRegistry.h"

namespace {

using model_test::Build;
using model_test::Bytes;

const std::filesystem::path kData = std::filesystem::path(TARROW_TEST_DATA_DIR) / "hostile";

Bytes DataFile(const std::string& name) {
  std::ifstream in(kData / name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every frame of every channel, read through a copy (a streamed sample gives
// its frames only that way, reading through its file).
std::vector<int16_t> Frames(const CCorvelSample* s) {
  if (!s) return {};
  CCorvelSample copy(*s);
  std::vector<int16_t> out;
  for (int c = 0; c < (copy.IsStereo() ? 2 : 1); ++c)
    for (int32_t f = 0; f < copy.frameCount; ++f) out.push_back(copy.GetShortFrame(c, f));
  return out;
}

// The first sample of the bank, or null.
CCorvelSample* FirstSample(CCorvelData* bank) {
  for (int32_t i = 0; bank && i < bank->samples->GetCount(); ++i)
    if (CCorvelSample* s = bank->samples->GetSample(i)) return s;
  return nullptr;
}

// A bank file whose sample is a sample chunk inside it, merged and previewed
// with streaming on: the sample streams from the merged file, which must
// live as long as it does.
class InlineSampleBank : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(kData / "bank-inline-samples-merge.tqb", path);
    CCorvelDataManager resident(false, 64, 2048, nullptr);
    ASSERT_EQ(resident.OpenBank(new CCorvelPCFile(path), nullptr), 0);
    expected = Frames(FirstSample(resident.GetBank()));
    ASSERT_FALSE(expected.empty());
  }
  TempDir dir;
  std::filesystem::path path = dir / "Inline.tqb";
  std::vector<int16_t> expected;
};

TEST_F(InlineSampleBank, MergedSampleReadsFromItsFileAfterTheMerge) {
  for (bool selected : {false, true}) {
    CCorvelDataManager manager(true, 64, 2048, nullptr);
    CCorvelTocEntryList selection;
    selection.Append(new CCorvelTocEntry(kCvTagOwnSample, 1));
    CCorvelFile* file = new CCorvelPCFile(path);
    ASSERT_TRUE(CorvelSucceeded(manager.MergeBankFile(&file, selected ? &selection : nullptr, nullptr)));
    EXPECT_EQ(file, nullptr);
    CCorvelSample* merged = FirstSample(manager.GetBank());
    ASSERT_NE(merged, nullptr) << selected;
    EXPECT_TRUE(merged->IsStreamed()) << selected;
    EXPECT_EQ(Frames(merged), expected) << selected;
    // A save takes the frames out of the merged file into a pool file.
    ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(dir / "Saved.tqb"), kCorvelWriteOwnSave, nullptr), 0) << selected;
    EXPECT_EQ(Frames(FirstSample(manager.GetBank())), expected) << selected;
  }
}

TEST_F(InlineSampleBank, PreviewedSampleReadsFromItsFileAfterThePreview) {
  CCorvelDataManager manager(true, 64, 2048, nullptr);
  CCorvelFile* file = new CCorvelPCFile(path);
  ASSERT_TRUE(CorvelSucceeded(manager.PreviewObjectFromFile(&file, new CCorvelTocEntry(kCvTagOwnSample, 1), nullptr)));
  EXPECT_EQ(file, nullptr);
  ASSERT_NE(manager.GetPreviewBank(), nullptr);
  const CCorvelSample* previewed = manager.GetPreviewBank()->samples->GetSample(manager.GetPreviewSampleIndex());
  ASSERT_NE(previewed, nullptr);
  EXPECT_TRUE(const_cast<CCorvelSample*>(previewed)->IsStreamed());
  EXPECT_EQ(Frames(previewed), expected);
  manager.DiscardPreviewObjects();
  // A second preview of the same file works the same way once the first is gone.
  file = new CCorvelPCFile(path);
  ASSERT_TRUE(CorvelSucceeded(manager.PreviewObjectFromFile(&file, new CCorvelTocEntry(kCvTagOwnSample, 1), nullptr)));
  EXPECT_EQ(Frames(manager.GetPreviewBank()->samples->GetSample(manager.GetPreviewSampleIndex())), expected);
}

// A file object that tells when it is deleted.
class WatchedFile : public CCorvelPCFile {
 public:
  WatchedFile(const std::filesystem::path& path, bool* gone) : CCorvelPCFile(path), gone_(gone) {}
  ~WatchedFile() override { *gone_ = true; }

 private:
  bool* gone_;
};

TEST(HandedFiles, OlderFormatSaveDeletesTheFileItRefuses) {
  TempDir dir;
  for (int32_t mode : {-1, 0, int32_t{kCorvelWriteOwn}, int32_t{kCorvelWriteOwnSave}, int32_t{kCorvelWriteRomBank}, 5, 6, 8}) {
    CCorvelDataManager manager(true, 64, 2048, nullptr);
    bool gone = false;
    EXPECT_EQ(manager.SaveLegacyBank(new WatchedFile(dir / "Old.tqb", &gone), mode, nullptr), kCorvelNotABank) << mode;
    EXPECT_TRUE(gone) << mode;
    EXPECT_FALSE(std::filesystem::exists(dir / "Old.tqb")) << mode;
  }
  // A file that is taken is written and deleted as well.
  CCorvelDataManager manager(true, 64, 2048, nullptr);
  bool gone = false;
  EXPECT_EQ(manager.SaveLegacyBank(new WatchedFile(dir / "Old.tqb", &gone), kCorvelWriteLegacy, nullptr), 0);
  EXPECT_TRUE(gone);
  EXPECT_TRUE(std::filesystem::exists(dir / "Old.tqb"));
}

// Adds an onset a frame after the sample's first beat (a beat at 0 when it
// has none) and rebuilds the grid: the onset is classified when the
// tolerance is a real number of frames.
bool ClassifiesOnsetNearFirstBeat(CCorvelSample* s) {
  if (!s || !s->beatMarkers || !s->noteOnsets || s->frameCount < 2) return false;
  if (s->beatMarkers->GetCount() == 0) s->beatMarkers->InsertSorted(new CCvBeatMarker(0));
  if (!s->beatMarkers->Item(0)) return false;
  const int32_t at = s->beatMarkers->Item(0)->position + 1;
  s->noteOnsets->AppendItem(new CCvNoteOnset(at, 1));
  s->RefreshMarkerGrid();
  return s->noteOnsets->Item(s->noteOnsets->GetCount() - 1)->metricLevel != -1;
}

constexpr int32_t kLoadModes[] = {kCvLoadInMemory, kCvLoadStreamed, kCvLoadBigEndian, kCvLoadModeFour};

TEST(HostilePoolFile, TinyTempoStillGivesATolerance) {
  Bytes bytes = DataFile("pool-file-tiny-tempo.kbl");
  CCvSampleStreamManager manager(2048);
  for (int32_t mode : kLoadModes) {
    CCorvelData bank;
    auto* pool = new CCorvelMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    bank.LoadFromPoolStream(pool, 1, mode, &manager, 1);
    CCorvelSample* s = bank.samples->GetSample(1);
    ASSERT_NE(s, nullptr) << mode;
    EXPECT_LT(s->tempo, 1e-30f) << mode;
    EXPECT_TRUE(ClassifiesOnsetNearFirstBeat(s)) << mode;
  }
}

// Sample-set files read through a bank whose samples link to the set.
class HostileRomSet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CorvelGuidFromString(kSetName, &setId));
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kLocalMachine, std::u16string(kCorvelRomSetsKey) + kSetName, true), kOsRegOk);
    key.SetString(u"FilePath", setFile().u16string());
    key.SetString(u"DllPath", u"/opt/vostrane/rom.so");
    // Samples 1 and 3 of the bank are the set's samples 1 and 3.
    Build chunks;
    for (uint32_t n : {1u, 3u}) {
      Build link;
      link.U16(n).U32(n);
      for (uint8_t b : setId.bytes) link.U8(b);
      chunks.Chunk("KQSL", link);
    }
    Build form;
    form.Tag("K8B0").Raw(chunks.out);
    Build file;
    file.Chunk("FORM", form);
    std::ofstream(bankPath, std::ios::binary).write(reinterpret_cast<const char*>(file.out.data()),
                                                    static_cast<std::streamsize>(file.out.size()));
  }
  std::filesystem::path setFile() const { return reg.dir() / "Set.kbl"; }
  void UseSetFile(const std::string& name) { std::filesystem::copy_file(kData / name, setFile()); }
  // Reads the bank as the data manager does, keeping what was read.
  std::unique_ptr<CCorvelData> Read(int32_t mode, int32_t* status) {
    auto* stream = new CCorvelFileStream(new CCorvelPCFile(bankPath), true, kCorvelOpenReadAhead);
    stream->AddRef();
    auto bank = std::make_unique<CCorvelData>(stream, mode, &manager, nullptr, nullptr);
    *status = stream->GetStatus();
    CCorvelStream::Release(stream);
    return bank;
  }
  static constexpr const char16_t* kSetName = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
  TestRegistry reg;
  TempDir dir;
  std::filesystem::path bankPath = dir / "Linked.tqb";
  CorvelGuid setId;
  CCvSampleStreamManager manager{2048};
};

TEST_F(HostileRomSet, TinyTempoStillGivesATolerance) {
  UseSetFile("romset-file-tiny-tempo.bin");
  for (int32_t mode : kLoadModes) {
    int32_t status = -1;
    auto bank = Read(mode, &status);
    CCorvelSample* s = bank->samples->GetSample(1);
    ASSERT_NE(s, nullptr) << mode;
    EXPECT_TRUE(ClassifiesOnsetNearFirstBeat(s)) << mode;
  }
}

TEST_F(HostileRomSet, RateNoSamplePlaysAtIsRefused) {
  UseSetFile("romset-file-huge-rate.bin");
  for (int32_t mode : kLoadModes) {
    int32_t status = -1;
    auto bank = Read(mode, &status);
    EXPECT_EQ(status, kCorvelCannotOpen) << mode;
    for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
      if (CCorvelSample* s = bank->samples->GetSample(i)) {
        // The damaged sample is handed back with its header, never with
        // tables sized by its rate.
        if (!CvIsSupportedRate(s->rate)) EXPECT_EQ(s->GetFadeLength(), 0) << mode << " " << i;
        EXPECT_LE(s->GetFadeLength(), static_cast<int32_t>(kCvMaxRate * 0.04 + 0.5)) << mode << " " << i;
      }
  }
  // The data manager reports it and keeps no bank of it.
  CCorvelDataManager dm(true, 64, 2048, nullptr);
  EXPECT_EQ(dm.OpenBank(new CCorvelPCFile(bankPath), nullptr), kCorvelCannotOpen);
}

// Banks whose envelope segment rates and modulator delays are huge: every
// value the engine turns into a table index arrives as a table position.
TEST(HostileModulators, RatesAndDelaysReadFromAFileAreTablePositions) {
  auto position = [](float v) { return v >= 0.0f && v <= 1.0f; };
  for (const char* name : {"bank-envelope-rate-huge.tqb", "bank-modulator-delay-huge.tqb"}) {
    TempDir dir;
    const auto path = dir / "Hostile.tqb";
    std::filesystem::copy_file(kData / name, path);
    CCorvelDataManager manager(false, 64, 2048, nullptr);
    ASSERT_TRUE(CorvelSucceeded(manager.OpenBank(new CCorvelPCFile(path), nullptr))) << name;
    int checked = 0;
    CCorvelData* bank = manager.GetBank();
    for (int32_t p = 0; p < bank->presets->GetCount(); ++p) {
      const CCorvelPreset* preset = bank->presets->GetPreset(p);
      for (int32_t v = 0; preset && v < preset->GetVoices()->GetCount(); ++v) {
        const CCorvelModulatorList* list = preset->GetVoices()->GetVoice(v)->GetModulators();
        for (int32_t m = 0; list && m < list->GetCount(); ++m) {
          const CCorvelModulator* mod = list->GetModulator(m);
          if (!mod) continue;
          ++checked;
          EXPECT_TRUE(position(mod->delay)) << name << " " << mod->delay;
          if (auto* e = dynamic_cast<const CCorvelEnvelope*>(mod))
            for (const CorvelEnvelopeSegment& s : e->segments) EXPECT_TRUE(position(s.rate)) << name << " " << s.rate;
          // A tempo-synced LFO (the voice's clocks) runs by its note value instead.
          if (auto* l = dynamic_cast<const CCorvelLFO*>(mod); l && !l->tempoSync)
            EXPECT_TRUE(position(l->frequency)) << name << " " << l->frequency;
          if (auto* g = dynamic_cast<const CCorvelFuncGen*>(mod)) {
            EXPECT_TRUE(position(g->rate)) << name;
            for (float x : g->stepValues) EXPECT_TRUE(x >= -1.0f && x <= 1.0f) << name;
          }
          if (auto* r = dynamic_cast<const CCorvelRamp*>(mod)) EXPECT_TRUE(position(r->rate)) << name;
        }
      }
    }
    EXPECT_GT(checked, 0) << name;
  }
}

}  // namespace
