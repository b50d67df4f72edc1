#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelTocEntry.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "samples/CvSampleStreamManager.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelGuidText.h"
#include "support/TestDirs.h"
#include "support/TestRegistry.h"
#include "model/BankFixtures.h"

namespace {
using namespace bank_fixture;

// Object by object: each object's own chunk body (a sample's carries its
// attributes, markers and frames), streamed or not; null where a number is free.
std::vector<std::vector<uint8_t>> Snapshot(CCorvelData& bank) {
  std::vector<std::vector<uint8_t>> out;
  for (int32_t i = 0; i < bank.presets->GetCount(); ++i)
    if (CCorvelPreset* p = bank.presets->GetPreset(i)) out.push_back(Body([&](CCorvelStream* s) { p->Write(s, CCorvelPreset::kTag); }));
    else out.emplace_back();
  for (int32_t i = 0; i < bank.samples->GetCount(); ++i)
    if (CCorvelSample* smp = bank.samples->GetSample(i)) out.push_back(Body([&](CCorvelStream* s) { smp->Write(s, kCvTagOwnSample, 0); }));
    else out.emplace_back();
  for (int32_t i = 0; i < bank.multisetups->GetCount(); ++i)
    if (CCorvelMultiSetup* m = bank.multisetups->GetMultiSetup(i)) out.push_back(Body([&](CCorvelStream* s) { m->Write(s, CCorvelMultiSetup::kTag); }));
    else out.emplace_back();
  out.push_back(Body([&](CCorvelStream* s) { bank.currentMultiSetup->Write(s, CCorvelMultiSetup::kCurrentTag); }));
  return out;
}

struct SaveOpenCase {
  const char* name;
  bool streaming;
};

class BankRoundTrip : public ::testing::TestWithParam<SaveOpenCase> {};

TEST_P(BankRoundTrip, SavedBankOpensEqualAndResavesIdentically) {
  TempDir dir;
  const auto path = dir / "Bank.tqb";
  CCorvelDataManager manager(GetParam().streaming, 64, 22050, nullptr);
  FillBank(*manager.GetBank());
  const auto before = Snapshot(*manager.GetBank());
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "SamplePool" / "BankSL001.kbl"));
  EXPECT_TRUE(std::filesystem::exists(dir / "SamplePool" / "BankSL003.kbl"));
  const auto first = ReadAll(path);
  const auto pool3 = ReadAll(dir / "SamplePool" / "BankSL003.kbl");

  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(path), nullptr), 0);
  CCorvelData* opened = manager.GetBank();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->samples->GetSample(1)->IsStreamed(), GetParam().streaming);
  EXPECT_EQ(Snapshot(*opened), before);
  // A zone that starts inside a streamed sample has its region pinned and its tempo refreshed.
  EXPECT_EQ(opened->presets->GetPreset(2)->GetVoices()->GetVoice(0)->GetZones()->GetZone(0)->beatIndex, 0);

  // Unchanged: the same bytes, and no pool file is written again.
  const auto poolTime = std::filesystem::last_write_time(dir / "SamplePool" / "BankSL003.kbl");
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  EXPECT_EQ(ReadAll(path), first);
  EXPECT_EQ(ReadAll(dir / "SamplePool" / "BankSL003.kbl"), pool3);
  EXPECT_EQ(std::filesystem::last_write_time(dir / "SamplePool" / "BankSL003.kbl"), poolTime);
  EXPECT_FALSE(std::filesystem::exists(dir / "SamplePool" / "BankSL003.kbt"));

  // Mode 1 gives the same bytes as mode 2.
  CCorvelDataManager other(GetParam().streaming, 64, 22050, nullptr);
  ASSERT_EQ(other.OpenBank(new CCorvelPCFile(path), nullptr), 0);
  ASSERT_EQ(other.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwn, nullptr), 0);
  EXPECT_EQ(ReadAll(path), first);
}

INSTANTIATE_TEST_SUITE_P(Modes, BankRoundTrip, ::testing::Values(SaveOpenCase{"streamed", true}, SaveOpenCase{"inMemory", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A saved bank with the chunk list in hand for damaging.
struct SavedBank {
  SavedBank() {
    CCorvelDataManager manager(true, 64, 22050, nullptr);
    FillBank(*manager.GetBank());
    EXPECT_EQ(manager.SaveBank(new CCorvelPCFile(path()), kCorvelWriteOwnSave, nullptr), 0);
    bytes = ReadAll(path());
  }
  std::filesystem::path path() const { return dir / "Bank.tqb"; }
  // Offsets of the chunks after the FORM header.
  std::vector<size_t> Chunks() const {
    std::vector<size_t> at;
    for (size_t p = 12; p + 8 <= bytes.size();) {
      at.push_back(p);
      p += 8 + ((bytes[p + 4] << 24) | (bytes[p + 5] << 16) | (bytes[p + 6] << 8) | bytes[p + 7]);
    }
    return at;
  }
  std::string TagAt(size_t p) const { return std::string(bytes.begin() + p, bytes.begin() + p + 4); }
  TempDir dir;
  std::vector<uint8_t> bytes;
};

struct Opened {
  int32_t status;
  int32_t presets = 0, samples = 0, multisetups = 0;
};

Opened OpenWithData(const std::filesystem::path& path) {
  auto* file = new CCorvelPCFile(path);
  auto* stream = new CCorvelFileStream(file, true, kCorvelOpenReadAhead);
  stream->AddRef();
  CCvSampleStreamManager sm(22050);
  Opened o{};
  {
    CCorvelData bank(stream, kCvLoadInMemory, &sm, nullptr, nullptr);
    o.status = stream->GetStatus() != 0 ? stream->GetStatus() : bank.result;
    for (int32_t i = 0; i < bank.presets->GetCount(); ++i) o.presets += bank.presets->GetAt(i) != nullptr;
    for (int32_t i = 0; i < bank.samples->GetCount(); ++i) o.samples += bank.samples->GetAt(i) != nullptr;
    for (int32_t i = 0; i < bank.multisetups->GetCount(); ++i) o.multisetups += bank.multisetups->GetAt(i) != nullptr;
  }
  CCorvelStream::Release(stream);
  return o;
}

// A walk that ends early (a damaged tag, a FORM size too small, a file cut
// between chunks) keeps what it read, and succeeds with warnings when the
// table of contents lists objects it never reached, counting them.
TEST(BankFile, DamagedBanksEndWithTheirStatusAndTheObjectsReadSoFar) {
  SavedBank saved;
  const auto chunks = saved.Chunks();
  // TOC2, K8P1, K8P1, K8SL, K8SL, KVS1, KVS1, KVSl
  ASSERT_EQ(chunks.size(), 8u);
  ASSERT_EQ(saved.TagAt(chunks[1]), "K8P1");
  ASSERT_EQ(saved.TagAt(chunks[3]), "K8SL");
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    Opened expected;
    int32_t unread;  // -1: not counted (the load failed or listed nothing it lacks)
  } cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}, {0, 2, 2, 2}, 0},
      {"invalidTagEndsTheWalk", [&](std::vector<uint8_t>& b) { b[chunks[3]] = 0x07; }, {7, 2, 0, 0}, 4},
      {"flippedTagByte", [&](std::vector<uint8_t>& b) { b[chunks[1] + 1] ^= 0x80; }, {7, 0, 0, 0}, 6},
      {"formTooSmall", [&](std::vector<uint8_t>& b) {
         const uint32_t size = static_cast<uint32_t>(chunks[2]);
         b[4] = size >> 24; b[5] = size >> 16; b[6] = size >> 8; b[7] = size;
       }, {7, 1, 0, 0}, 5},
      {"duplicatePresetSkipped", [&](std::vector<uint8_t>& b) { b[chunks[2] + 8] = 0; b[chunks[2] + 9] = 0; },
       {7, 1, 2, 2}, 1},
      {"truncatedInsideAChunk", [&](std::vector<uint8_t>& b) { b.resize(chunks[5] + 20); }, {4, 2, 2, 0}, -1},
      {"truncatedBetweenChunks", [&](std::vector<uint8_t>& b) { b.resize(chunks[5] + 3); }, {7, 2, 2, 0}, 2},
      {"cutAtAChunkBoundary", [&](std::vector<uint8_t>& b) { b.resize(chunks[1]); }, {7, 0, 0, 0}, 6},
      {"notABank", [](std::vector<uint8_t>& b) { b[8] = 'X'; }, {2, 0, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = saved.bytes;
    c.damage(b);
    WriteAll(saved.path(), b);
    const Opened o = OpenWithData(saved.path());
    EXPECT_EQ(o.status, c.expected.status) << c.name;
    EXPECT_EQ(o.presets, c.expected.presets) << c.name;
    EXPECT_EQ(o.samples, c.expected.samples) << c.name;
    EXPECT_EQ(o.multisetups, c.expected.multisetups) << c.name;
    if (c.unread < 0) continue;
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    EXPECT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), c.expected.status) << c.name;
    EXPECT_EQ(manager.UnreadObjects(), c.unread) << c.name;
  }
  // A table of contents that claims the rest of the file reads as entries
  // it bounds, none of which has its object: nothing opens without a word.
  std::vector<uint8_t> b = saved.bytes;
  b[chunks[0] + 4] = 0x7F;
  WriteAll(saved.path(), b);
  const Opened huge = OpenWithData(saved.path());
  EXPECT_EQ(huge.status, kCorvelWarnings);
  EXPECT_EQ(huge.presets + huge.samples + huge.multisetups, 0);
}

// An open checks the file's header and table of contents before it lets the
// bank in memory go: a file that is no bank, or one cut inside its table of
// contents or an object, leaves the open bank as it was.
TEST(DataManager, AFileThatIsNoBankLeavesTheOpenBankOpen) {
  SavedBank saved;
  const auto chunks = saved.Chunks();
  std::vector<uint8_t> random(3000);
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>(i * 7919 + 13);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t status;
  } cases[] = {
      {"empty", {}, kCorvelNotABank},
      {"random", random, kCorvelNotABank},
      {"header only", {saved.bytes.begin(), saved.bytes.begin() + 8}, kCorvelNotABank},
      {"cut inside the table of contents", {saved.bytes.begin(), saved.bytes.begin() + chunks[0] + 20}, kCorvelNoStream},
      {"cut inside an object", {saved.bytes.begin(), saved.bytes.begin() + chunks[3] + 11}, kCorvelNoStream},
  };
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), 0);
  CCorvelData* open = manager.GetBank();
  CCorvelFile* openFile = manager.GetBankFile();
  for (const char* extension : {".tqb", ".k7b"}) {
    for (const auto& c : cases) {
      const auto path = saved.dir / (std::string("Bad") + extension);
      WriteAll(path, c.bytes);
      CCorvelPCFile probe(path);
      EXPECT_EQ(CCorvelDataManager::CheckBankFile(&probe), c.status) << c.name;
      EXPECT_EQ(manager.OpenBank(new CCorvelPCFile(path), nullptr), c.status) << c.name;
      EXPECT_EQ(manager.GetBank(), open) << c.name;
      EXPECT_EQ(manager.GetBankFile(), openFile) << c.name;
    }
  }
  CCorvelPCFile good(saved.path());
  EXPECT_EQ(CCorvelDataManager::CheckBankFile(&good), 0);
  // The bank that stayed still plays its streamed sample.
  CCorvelSample copy(*manager.GetBank()->samples->GetSample(3));
  EXPECT_EQ(copy.frameCount, 70000);
}

TEST(BankFile, PoolFilesMissingOrNotABank) {
  SavedBank saved;
  const auto pool = saved.dir / "SamplePool" / "BankSL003.kbl";
  const auto good = ReadAll(pool);
  std::filesystem::remove(pool);
  {
    CCorvelDataManager manager(true, 64, 22050, nullptr);
    EXPECT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), kCorvelWarnings);
    CCorvelSample* placeholder = manager.GetBank()->samples->GetSample(3);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetName(), u"<missing>");
    EXPECT_TRUE(placeholder->storageFlags & kCvStorageChanged);
  }
  std::vector<uint8_t> notBank = good;
  notBank[8] = 'Q';
  WriteAll(pool, notBank);
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  EXPECT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), kCorvelNotABank);
  EXPECT_EQ(manager.GetBank(), nullptr);
  EXPECT_EQ(manager.GetBankFile(), nullptr);
}

class CancellingProgress : public CorvelProgressClient {
 public:
  void SetText(const std::u16string&) override {}
  void SetKeepOpen(bool) override {}
  bool GetKeepOpen() override { return false; }
  void Begin(int32_t r, bool c) override {
    range = r;
    cancellable = c;
  }
  bool SetPosition(int32_t p) override {
    positions.push_back(p);
    return static_cast<int32_t>(positions.size()) >= cancelAfter;
  }
  bool Step() override { return false; }
  void End() override { ++ends; }
  int32_t range = 0, ends = 0, cancelAfter = 3;
  bool cancellable = false;
  std::vector<int32_t> positions;
};

TEST(BankFile, CancelThroughTheProgressClient) {
  SavedBank saved;
  CancellingProgress progress;
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  EXPECT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), &progress), kCorvelCancelled);
  EXPECT_EQ(progress.range, 10000);
  EXPECT_TRUE(progress.cancellable);
  EXPECT_EQ(progress.ends, 1);
  EXPECT_EQ(manager.GetBank(), nullptr);
}

TEST(BankFile, ChangedSampleReplacesItsPoolFileOnlyWhenWritten) {
  SavedBank saved;
  const auto pool = saved.dir / "SamplePool" / "BankSL003.kbl";
  const auto before = ReadAll(pool);
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), 0);
  CCorvelSample* s = manager.GetBank()->samples->GetSample(3);
  s->SetFloatFrame(0, 10, 0.25f);
  s->storageFlags |= kCvStorageChanged;
  // The pool folder cannot take the temporary file: the save fails and the good copy stays.
  std::filesystem::permissions(saved.dir / "SamplePool", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool locked = !std::ofstream(saved.dir / "SamplePool" / "probe");
  if (locked) {
    EXPECT_NE(manager.SaveBank(new CCorvelPCFile(saved.path()), kCorvelWriteOwnSave, nullptr), 0);
    EXPECT_EQ(ReadAll(pool), before);
    EXPECT_TRUE(manager.GetBank()->samples->GetSample(3)->storageFlags & kCvStorageChanged);
  }
  std::filesystem::permissions(saved.dir / "SamplePool", std::filesystem::perms::owner_all);
  std::filesystem::remove(saved.dir / "SamplePool" / "probe");
  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), 0);
  s = manager.GetBank()->samples->GetSample(3);
  s->SetFloatFrame(0, 10, 0.25f);
  s->storageFlags |= kCvStorageChanged;
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(saved.path()), kCorvelWriteOwnSave, nullptr), 0);
  // The new data went under the lowest free number; the old file went once
  // the bank file naming the new one was in place.
  EXPECT_EQ(PoolLinks(ReadAll(saved.path())), (std::map<int, uint32_t>{{1, 1}, {3, 2}}));
  EXPECT_EQ(EntriesOf(saved.dir / "SamplePool"), (std::vector<std::string>{"BankSL001.kbl", "BankSL002.kbl"}));
  EXPECT_EQ(manager.GetBank()->samples->GetSample(3)->dataStream->GetPath(), saved.dir / "SamplePool" / "BankSL002.kbl");
  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), 0);
  EXPECT_EQ(manager.GetBank()->samples->GetSample(3)->GetFloatFrame(0, 10), 0.25f);
}

TEST(DataManager, StatusesOfMissingFilesAndMissingSelections) {
  TempDir dir;
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  EXPECT_EQ(manager.OpenBank(nullptr, nullptr), kCorvelNoFile);
  CCorvelData* before = manager.GetBank();
  EXPECT_EQ(manager.OpenBank(new CCorvelPCFile(dir / "none.tqb"), nullptr), kCorvelNoFile);
  EXPECT_EQ(manager.GetBank(), before);  // a file that is not there lets no bank go
  manager.NewBank();
  EXPECT_EQ(manager.ImportAudioFileSample(new CCorvelPCFile(dir / "none.wav"), u"x", 1), kCorvelNoFile);
  EXPECT_EQ(manager.ImportAudioFileSample(nullptr, u"x", 1), kCorvelNoFile);
  EXPECT_EQ(manager.SaveLegacyBank(nullptr, 3, nullptr), kCorvelNotABank);
  SavedBank saved;
  CCorvelFile* file = new CCorvelPCFile(saved.path());
  EXPECT_EQ(manager.MergeBankFile(&file, nullptr, nullptr), kCorvelOk);
  EXPECT_EQ(file, nullptr);
  file = new CCorvelPCFile(dir / "none.tqb");
  EXPECT_EQ(manager.PreviewObjectFromFile(&file, new CCorvelTocEntry(CCorvelPreset::kTag, 0), nullptr),
            kCorvelNoFile);
  EXPECT_EQ(manager.ExportObjects(new CCorvelPCFile(dir / "e.tqb"), 2, nullptr, nullptr), kCorvelCannotWrite);
  EXPECT_FALSE(std::filesystem::exists(dir / "e.tqb"));
}

TEST(DataManager, StreamBufferPoolFollowsTheBank) {
  SavedBank saved;
  struct Case {
    bool streaming;
    int32_t limit;
    int64_t buffers;
  };
  const int64_t io = gCorvelPlatform->GetIoBlockSize();
  const int64_t big = (70000 - 22050) * 4 * 2 + io;    // the stereo float sample
  const int64_t small = (150000 - 22050) * 2 + io;     // the mono 16-bit one
  const Case cases[] = {{false, 64, 16}, {true, 0, 16}, {true, 1, big / io + 16}, {true, 64, (big + small) / io + 16}};
  for (const Case& c : cases) {
    CCorvelDataManager manager(c.streaming, c.limit, 22050, nullptr);
    ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), 0);
    EXPECT_EQ(manager.GetStreamManager()->GetBufferCount(), c.buffers) << c.streaming << " " << c.limit;
  }
}

TEST(DataManager, ImportedWavStreamsFromItsNewPoolFile) {
  SavedBank saved;
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), 0);
  // A 16-bit stereo WAV written by the sample itself.
  std::unique_ptr<CCorvelSample> source(MakeSample(90000, true, 2, u"src"));
  const auto wav = saved.dir / "in.wav";
  {
    CCorvelFileStream out(new CCorvelPCFile(wav), true, kCorvelOpenWrite);
    source->WriteWav(&out, 2);
  }
  EXPECT_EQ(manager.ImportAudioFileSample(new CCorvelPCFile(wav), u"Imported", 5), 0);
  CCorvelSample* s = manager.GetBank()->samples->GetSample(5);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->IsStreamed());
  EXPECT_EQ(s->GetName(), u"Imported");
  EXPECT_TRUE(std::filesystem::exists(saved.dir / "SamplePool" / "BankSL005.kbl"));
  CCorvelSample copy(*s);
  for (int32_t f : {0, 1, 45000, 89999}) EXPECT_EQ(copy.GetShortFrame(1, f), source->GetShortFrame(1, f));
}

// An import lets in only what the bank can store and read back, and no save
// reports success for a bank its reader would refuse.
TEST(DataManager, ImportAndSaveKeepToTheRatesASampleChunkStores) {
  SavedBank saved;
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), 0);
  const auto wav = saved.dir / "in.wav";
  auto writeWav = [&](uint32_t rate, int32_t frames) {
    std::unique_ptr<CCorvelSample> source(MakeSample(frames, false, 2, u"src"));
    source->rate = rate;
    CCorvelFileStream out(new CCorvelPCFile(wav), true, kCorvelOpenWrite);
    source->WriteWav(&out, 2);
  };
  for (uint32_t rate : {0u, 500u, 999u, 800000u}) {
    writeWav(rate, 100);
    EXPECT_FALSE(CorvelSucceeded(manager.ImportAudioFileSample(new CCorvelPCFile(wav), u"Rate", 9))) << rate;
    EXPECT_EQ(manager.GetBank()->samples->GetSample(9), nullptr) << rate;
  }
  // A header with no frames, and the 13 bytes of a header cut short.
  writeWav(44100, 0);
  EXPECT_FALSE(CorvelSucceeded(manager.ImportAudioFileSample(new CCorvelPCFile(wav), u"Empty", 9)));
  WriteAll(wav, {'R', 'I', 'F', 'F', 5, 0, 0, 0, 'W', 'A', 'V', 'E', 0});
  EXPECT_FALSE(CorvelSucceeded(manager.ImportAudioFileSample(new CCorvelPCFile(wav), u"Cut", 9)));
  EXPECT_EQ(manager.GetBank()->samples->GetSample(9), nullptr);

  // A sample whose rate no reader takes fails every save, the old file kept.
  manager.GetBank()->samples->GetSample(3)->rate = 500;
  manager.GetBank()->samples->GetSample(3)->storageFlags |= kCvStorageChanged;
  const auto legacy = saved.dir / "Old.tqb";
  WriteAll(legacy, {1, 2, 3});
  EXPECT_FALSE(CorvelSucceeded(manager.SaveLegacyBank(new CCorvelPCFile(legacy), kCorvelWriteLegacy, nullptr)));
  EXPECT_EQ(ReadAll(legacy), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(CorvelSucceeded(manager.SaveBank(new CCorvelPCFile(saved.path()), kCorvelWriteOwnSave, nullptr)));
  EXPECT_EQ(ReadAll(saved.path()), saved.bytes);
}

// The samples of FillBank, each the way it is written, by number.
std::map<int, std::vector<uint8_t>> ExpectedSamples() {
  CCorvelData bank;
  FillBank(bank);
  return {{1, SampleBody(bank.samples->GetSample(1))}, {3, SampleBody(bank.samples->GetSample(3))}};
}

std::map<int, std::vector<uint8_t>> SamplesOf(CCorvelData& bank) {
  std::map<int, std::vector<uint8_t>> out;
  for (int32_t i = 0; i < bank.samples->GetCount(); ++i)
    if (CCorvelSample* s = bank.samples->GetSample(i)) out[i] = SampleBody(s);
  return out;
}

// A bank file that holds its sample chunks itself (as a sample-set file
// does): opened with streaming on, its samples stream from the bank file.
void WriteSelfContainedBank(const std::filesystem::path& path) {
  CCorvelData bank;
  FillBank(bank);
  CCorvelFileStream out(new CCorvelPCFile(path), true, kCorvelOpenWrite);
  ASSERT_TRUE(bank.WriteRomSetFile(&out));
}

TEST(BankSave, SamplesStreamingFromTheOldBankFileSurviveASaveOverIt) {
  TempDir dir;
  const auto path = dir / "Bank.tqb";
  WriteSelfContainedBank(path);
  const auto expected = ExpectedSamples();
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(path), nullptr), 0);
  CCorvelData* bank = manager.GetBank();
  ASSERT_TRUE(bank->samples->GetSample(1)->IsStreamed());
  // One sample leaves the bank before the save (a delete that can be undone)
  // and keeps streaming from the old file.
  auto* detached = dynamic_cast<CCorvelSample*>(bank->samples->DetachAt(3));
  detached->Unregister();
  bank->detachedSamples->Append(detached);

  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  EXPECT_EQ(EntriesOf(dir.path()), (std::vector<std::string>{"Bank.tqb", "SamplePool"}));
  EXPECT_EQ(EntriesOf(dir / "SamplePool"), std::vector<std::string>{"BankSL001.kbl"});
  EXPECT_EQ(manager.GetBankFile()->GetPath(), path);
  EXPECT_EQ(PoolLinks(ReadAll(path)), (std::map<int, uint32_t>{{1, 1}}));
  CCorvelSample* saved = bank->samples->GetSample(1);
  ASSERT_TRUE(saved->IsStreamed());
  EXPECT_EQ(saved->dataStream->GetPath(), dir / "SamplePool" / "BankSL001.kbl");
  EXPECT_EQ(SampleBody(saved), expected.at(1));
  EXPECT_EQ(SampleBody(detached), expected.at(3));

  // Put back and saved again: its frames come from the old file, now gone by name.
  ASSERT_TRUE(bank->ReclaimDetachedSample(detached));
  bank->samples->ReplaceAt(detached, 3);
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  CCorvelDataManager reader(true, 64, 22050, nullptr);
  ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(path), nullptr), 0);
  EXPECT_EQ(SamplesOf(*reader.GetBank()), expected);
}

TEST(BankSave, MarkedDetachedSampleDeletesOnlyAPoolFile) {
  TempDir dir;
  const auto path = dir / "Bank.tqb";
  WriteSelfContainedBank(path);
  const auto bytes = ReadAll(path);
  {
    CCorvelDataManager manager(true, 64, 22050, nullptr);
    ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(path), nullptr), 0);
    CCorvelData* bank = manager.GetBank();
    auto* detached = dynamic_cast<CCorvelSample*>(bank->samples->DetachAt(3));
    detached->Unregister();
    bank->detachedSamples->Append(detached);
    manager.MarkFileSamples(0, nullptr);  // its file is to go once the sample does
  }
  // The sample read from the bank file itself, which is no pool file of its own.
  EXPECT_EQ(ReadAll(path), bytes);
}

// A sample that claims frames it does not hold: writing it fails half-way.
CCorvelSample* FramelessSample() {
  auto* s = new CCorvelSample;
  s->width = 2;
  s->frameCount = 3000;
  s->bytesPerChannel = 6000;
  s->storageFlags |= kCvStorageChanged;
  return s;
}

TEST(BankSave, FailedSaveLeavesTheOldBankFileAsItWas) {
  struct Case {
    const char* name;
    std::function<CCorvelSample*(const std::filesystem::path& dir)> newSample;
  } cases[] = {
      {"poolFileCannotBeCreated",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directories(dir / "SamplePool" / "BankSL005.kbt" / "inside");
         return MakeSample(3000, false, 2, u"New");
       }},
      {"sampleFramesUnreadable", [](const std::filesystem::path&) { return FramelessSample(); }},
  };
  for (const Case& c : cases) {
    SavedBank saved;
    CCorvelDataManager manager(true, 64, 22050, nullptr);
    ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), 0) << c.name;
    manager.GetBank()->samples->ReplaceAt(c.newSample(saved.dir.path()), 5);
    EXPECT_NE(manager.SaveBank(new CCorvelPCFile(saved.path()), kCorvelWriteOwnSave, nullptr), 0) << c.name;
    EXPECT_EQ(ReadAll(saved.path()), saved.bytes) << c.name;
    EXPECT_EQ(EntriesOf(saved.dir.path()), (std::vector<std::string>{"Bank.tqb", "SamplePool"})) << c.name;
    // The bank in memory still plays from the old files.
    EXPECT_EQ(manager.GetBankFile()->GetPath(), saved.path()) << c.name;
    EXPECT_EQ(SampleBody(manager.GetBank()->samples->GetSample(3)), ExpectedSamples().at(3)) << c.name;
  }
}

// Where the pool folder cannot be made (a file has its name), no sample can
// be written: the save fails and leaves nothing behind.
TEST(BankSave, SaveWhosePoolFolderCannotBeMadeFails) {
  for (bool streaming : {true, false}) {
    SCOPED_TRACE(streaming);
    TempDir dir;
    { std::ofstream(dir / "SamplePool") << "in the way"; }
    CCorvelDataManager manager(streaming, 64, 22050, nullptr);
    FillBank(*manager.GetBank());
    EXPECT_NE(manager.SaveBank(new CCorvelPCFile(dir / "Bank.tqb"), kCorvelWriteOwnSave, nullptr), 0);
    EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"SamplePool"});
    EXPECT_EQ(manager.GetBankFile(), nullptr);
    EXPECT_EQ(SamplesOf(*manager.GetBank()), ExpectedSamples());
  }
}

// A bank stream that can make no pool stream at all (a bank written into
// memory) cannot hold the samples: the save fails as cannot-open, never as a
// bank whose samples link files that were not written.
TEST(BankSave, ABankStreamThatCanMakeNoPoolFileFailsAsCannotOpen) {
  for (const int32_t mode : {kCorvelWriteOwn, kCorvelWriteOwnSave}) {
    SCOPED_TRACE(mode);
    CCorvelData bank;
    FillBank(bank);
    CCorvelMemoryStream out(new CCorvelPtrHandle(uint32_t{0}, uint32_t{4096}), true);
    EXPECT_FALSE(bank.Write(&out, mode, 0, nullptr, false, nullptr));
    EXPECT_EQ(out.GetStatus(), kCorvelCannotOpen);
    EXPECT_EQ(SamplesOf(bank), ExpectedSamples());
  }
}

TEST(BankSave, FailedCopyLeavesTheFileAtItsTargetAsItWas) {
  struct Case {
    const char* name;
    std::function<int32_t(CCorvelDataManager&, CCorvelFile*)> write;
  } cases[] = {
      {"olderFormat", [](CCorvelDataManager& m, CCorvelFile* f) { return m.SaveLegacyBank(f, kCorvelWriteLegacy, nullptr); }},
      {"export", [](CCorvelDataManager& m, CCorvelFile* f) {
         CCorvelTocEntryList selection;
         selection.Append(new CCorvelTocEntry(CCorvelPreset::kTag, 2));
         return m.ExportObjects(f, kCorvelWriteOwnSave, &selection, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SavedBank saved;
    std::filesystem::create_directory(saved.dir / "out");
    const auto path = saved.dir / "out" / "Copy.tqb";
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteAll(path, old);
    CCorvelDataManager manager(true, 64, 22050, nullptr);
    ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(saved.path()), nullptr), 0) << c.name;
    // The streamed sample of preset 2 loses the end of its frames on disk.
    std::filesystem::resize_file(saved.dir / "SamplePool" / "BankSL003.kbl", 150000);
    EXPECT_NE(c.write(manager, new CCorvelPCFile(path)), 0) << c.name;
    EXPECT_EQ(ReadAll(path), old) << c.name;
    for (const auto& name : EntriesOf(saved.dir / "out"))
      EXPECT_TRUE(name == "Copy.tqb" || name == "SamplePool") << c.name << " " << name;
  }
}

TEST(BankSave, NewSampleWhosePoolNumberIsTakenGetsTheNextFreeOne) {
  struct Case {
    const char* name;
    bool throughStore;  // stored by the data manager, or put into the bank and saved
  } cases[] = {{"saved", false}, {"stored", true}};
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir / "Bank.tqb";
    CCorvelDataManager manager(true, 64, 22050, nullptr);
    FillBank(*manager.GetBank());
    ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0) << c.name;
    EXPECT_EQ(PoolLinks(ReadAll(path)), (std::map<int, uint32_t>{{1, 1}, {3, 3}})) << c.name;
    EXPECT_EQ(EntriesOf(dir / "SamplePool"), (std::vector<std::string>{"BankSL001.kbl", "BankSL003.kbl"})) << c.name;
    // Left over from a deleted sample.
    std::filesystem::copy_file(dir / "SamplePool" / "BankSL001.kbl", dir / "SamplePool" / "BankSL002.kbl");
    const auto leftover = ReadAll(dir / "SamplePool" / "BankSL002.kbl");

    std::unique_ptr<CCorvelSample> twin(MakeSample(40000, true, 2, u"Second"));
    CCorvelSample* added = MakeSample(40000, true, 2, u"Second");
    if (c.throughStore) {
      ASSERT_EQ(manager.StoreSample(&added, 2), 0) << c.name;
    } else {
      added->storageFlags |= kCvStorageChanged;
      manager.GetBank()->samples->ReplaceAt(added, 2);
    }
    ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0) << c.name;
    EXPECT_EQ(PoolLinks(ReadAll(path)), (std::map<int, uint32_t>{{1, 1}, {2, 4}, {3, 3}})) << c.name;
    EXPECT_EQ(ReadAll(dir / "SamplePool" / "BankSL002.kbl"), leftover) << c.name;
    CCorvelDataManager reader(true, 64, 22050, nullptr);
    ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(path), nullptr), 0) << c.name;
    EXPECT_EQ(SampleBody(reader.GetBank()->samples->GetSample(2)), SampleBody(twin.get())) << c.name;
  }
}

// A bank saved over another bank's file (Save As, Overwrite) replaces the
// bank file only: the pool files of the bank it overwrote stay byte for
// byte, however often that is done, and the new bank file names and plays
// files of its own.
TEST(BankSave, ABankSavedOverAnothersFileLeavesThatBanksPoolFilesAsTheyWere) {
  auto fill = [](CCorvelData& bank, int samples, int salt) {
    for (int i = 1; i <= samples; ++i)
      bank.samples->ReplaceAt(MakeSample(3000 + 100 * i + salt, i % 2 == 0, 2, u"Note"), i);
  };
  struct Case {
    const char* name;
    bool streaming;
    bool savedFirst;  // the bank has a file of its own before it is saved over the other
    int oldSamples, newSamples, saves;
  } cases[] = {
      {"same size, saved nine times", true, false, 8, 8, 9},
      {"same size, in memory", false, false, 8, 8, 3},
      {"a smaller bank", true, false, 8, 3, 1},
      {"a larger bank", true, false, 2, 5, 2},
      {"a saved bank, saved as the other", true, true, 8, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir / "Bank.tqb";
    {
      CCorvelDataManager old(c.streaming, 64, 22050, nullptr);
      fill(*old.GetBank(), c.oldSamples, 0);
      ASSERT_EQ(old.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
    }
    std::map<std::string, std::vector<uint8_t>> before;
    for (const std::string& name : EntriesOf(dir / "SamplePool")) before[name] = ReadAll(dir / "SamplePool" / name);
    ASSERT_EQ(before.size(), static_cast<size_t>(c.oldSamples));
    const auto keptAsTheyWere = [&] {
      for (const auto& [name, bytes] : before) EXPECT_EQ(ReadAll(dir / "SamplePool" / name), bytes) << name;
    };
    CCorvelData expected;
    fill(expected, c.newSamples, 7);
    for (int save = 0; save < c.saves; ++save) {
      CCorvelDataManager fresh(c.streaming, 64, 22050, nullptr);
      fill(*fresh.GetBank(), c.newSamples, 7);
      if (c.savedFirst) {
        std::filesystem::create_directories(dir / "Other");
        ASSERT_EQ(fresh.SaveBank(new CCorvelPCFile(dir / "Other" / "Other.tqb"), kCorvelWriteOwnSave, nullptr), 0);
      }
      ASSERT_EQ(fresh.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0) << save;
      keptAsTheyWere();
      // The bank in the manager still plays from the files it links to.
      EXPECT_EQ(SamplesOf(*fresh.GetBank()), SamplesOf(expected)) << save;
    }
    const std::vector<std::string> present = EntriesOf(dir / "SamplePool");
    for (const auto& [sample, pool] : PoolLinks(ReadAll(path))) {
      char name[32];
      std::snprintf(name, sizeof name, "BankSL%03u.kbl", pool);
      EXPECT_EQ(before.count(name), 0u) << name;
      EXPECT_NE(std::find(present.begin(), present.end(), name), present.end()) << name;
    }
    CCorvelDataManager reader(c.streaming, 64, 22050, nullptr);
    ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(path), nullptr), 0);
    EXPECT_EQ(SamplesOf(*reader.GetBank()), SamplesOf(expected));
    keptAsTheyWere();
  }
}

class RomBankSave : public ::testing::Test {
 protected:
  void SetUp() override {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kLocalMachine, std::u16string(kCorvelRomSetsKey) + kSetName, true), kOsRegOk);
    key.SetString(u"FilePath", setFile().u16string());
    key.SetString(u"DllPath", u"/opt/vostrane/rom.so");
    ASSERT_TRUE(CorvelGuidFromString(kSetName, &setId));
  }
  std::filesystem::path setFile() const { return reg.dir() / "Roms" / "Strings.kbl"; }
  static constexpr const char16_t* kSetName = u"{6B1C0A2E-0D3F-4E55-9A01-23456789ABCD}";
  TestRegistry reg;
  TempDir dir;
  CorvelGuid setId;
};

TEST_F(RomBankSave, SavedAndReopenedSamplesComeFromTheSet) {
  const auto path = dir / "Rom.tqb";
  const auto expected = ExpectedSamples();
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  FillBank(*manager.GetBank());
  ASSERT_EQ(manager.SaveRomBank(new CCorvelPCFile(path), setId, nullptr), 0);
  EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"Rom.tqb"});
  EXPECT_EQ(EntriesOf(reg.dir() / "Roms"), std::vector<std::string>{"Strings.kbl"});
  bool rom = false;
  EXPECT_EQ(CCorvelDataManager::ReadBankInfo(std::make_unique<CCorvelPCFile>(path).get(), &rom), 0);
  EXPECT_TRUE(rom);
  // The manager holds the bank as read back: samples from the set's file.
  CCorvelSample* s = manager.GetBank()->samples->GetSample(3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->romSetId, setId);
  EXPECT_TRUE(s->IsStreamed());
  EXPECT_EQ(s->dataStream->GetPath(), setFile());
  EXPECT_EQ(SamplesOf(*manager.GetBank()), expected);
  EXPECT_FALSE(manager.CanStreamNewSamples());

  // Saved again in the own format, the links keep naming the set; no pool files.
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "SamplePool"));
  for (bool streaming : {true, false}) {
    CCorvelDataManager reader(streaming, 64, 22050, nullptr);
    ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(path), nullptr), 0);
    EXPECT_EQ(SamplesOf(*reader.GetBank()), expected) << streaming;
    std::u16string name;
    reader.GetBank()->presets->GetPreset(2)->GetName(name);
    EXPECT_EQ(name, u"Strings");
  }
}

// A selection of one preset takes the samples its zones play along, also
// when they are links into a ROM sample set.
TEST_F(RomBankSave, APresetLoadedAloneBringsItsRomSamples) {
  const auto path = dir / "Rom.tqb";
  const auto expected = ExpectedSamples();
  {
    CCorvelDataManager writer(true, 64, 22050, nullptr);
    FillBank(*writer.GetBank());
    ASSERT_EQ(writer.SaveRomBank(new CCorvelPCFile(path), setId, nullptr), 0);
  }
  struct Case {
    int preset, sample;
  } cases[] = {{0, 1}, {2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    for (bool streaming : {true, false}) {
      SCOPED_TRACE(streaming);
      CCorvelDataManager manager(streaming, 64, 22050, nullptr);
      CCorvelTocEntryList selection;
      selection.Append(new CCorvelTocEntry(CCorvelPreset::kTag, static_cast<int16_t>(c.preset)));
      CCorvelFile* file = new CCorvelPCFile(path);
      ASSERT_EQ(manager.MergeBankFile(&file, &selection, nullptr), 0);
      CCorvelData& bank = *manager.GetBank();
      int presets = 0;
      for (int32_t i = 0; i < bank.presets->GetCount(); ++i) presets += bank.presets->GetPreset(i) != nullptr;
      EXPECT_EQ(presets, 1);
      // The zone's sample is in the bank, from the set, and it is the one alone.
      const std::map<int, std::vector<uint8_t>> samples = SamplesOf(bank);
      ASSERT_EQ(samples.size(), 1u);
      EXPECT_EQ(samples.begin()->second, expected.at(c.sample));
      CCorvelSample* s = bank.samples->GetSample(samples.begin()->first);
      EXPECT_EQ(s->romSetId, setId);
      EXPECT_EQ(s->IsStreamed(), streaming);
      if (streaming) EXPECT_EQ(s->dataStream->GetPath(), setFile());
    }
  }
}

// A disk that fills up after `room` bytes.
class FullDiskStream : public CCorvelMemoryStream {
 public:
  explicit FullDiskStream(int64_t room) : CCorvelMemoryStream(new CCorvelPtrHandle(uint32_t{0}, uint32_t{4096}), true), room_(room) {}
  int32_t Write(const void* source, uint32_t bytes) override {
    if (Tell() + bytes > room_) {
      SetStatus(kCorvelCannotWrite);
      return 0;
    }
    return CCorvelMemoryStream::Write(source, bytes);
  }

 private:
  int64_t room_;
};

TEST(RomSetFile, WriteThatFailsPartWayLeavesEverySampleInTheBank) {
  const auto expected = ExpectedSamples();
  CCorvelData written;
  FillBank(written);
  FullDiskStream whole(int64_t{1} << 30);
  ASSERT_TRUE(written.WriteRomSetFile(&whole));
  EXPECT_TRUE(SamplesOf(written).empty());  // they live in the set's file now
  const int64_t total = whole.GetSize();
  // Out of room at once, inside the first sample, and at the last byte.
  for (int64_t room : {int64_t{16}, total / 4, total - 1}) {
    CCorvelData bank;
    FillBank(bank);
    FullDiskStream out(room);
    EXPECT_FALSE(bank.WriteRomSetFile(&out)) << room;
    EXPECT_EQ(SamplesOf(bank), expected) << room;
  }
}

TEST_F(RomBankSave, SetFileThatCannotBeWrittenLeavesTheBankAsItWas) {
  const auto path = dir / "Rom.tqb";
  // Where the set's folder should be there is a file: the set cannot be written.
  { std::ofstream(reg.dir() / "Roms") << "in the way"; }
  const auto expected = ExpectedSamples();
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  FillBank(*manager.GetBank());
  EXPECT_NE(manager.SaveRomBank(new CCorvelPCFile(path), setId, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(SamplesOf(*manager.GetBank()), expected);
  for (int32_t i : {1, 3}) EXPECT_TRUE(manager.GetBank()->samples->GetSample(i)->romSetId.IsZero()) << i;
  // An own save afterwards still gives the samples pool files of the bank.
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  CCorvelDataManager reader(false, 64, 22050, nullptr);
  ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(path), nullptr), 0);
  EXPECT_EQ(SamplesOf(*reader.GetBank()), expected);
}

TEST_F(RomBankSave, BankFileThatCannotBePutInPlaceKeepsTheSamplesInMemory) {
  const auto path = dir / "Rom.tqb";
  // A folder that is not empty stands where the bank file goes: the set file
  // is written and put in place, the bank file's final rename fails.
  std::filesystem::create_directories(path / "inside");
  const auto expected = ExpectedSamples();
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  FillBank(*manager.GetBank());
  EXPECT_NE(manager.SaveRomBank(new CCorvelPCFile(path), setId, nullptr), 0);
  EXPECT_EQ(SamplesOf(*manager.GetBank()), expected);
  for (int32_t i : {1, 3}) EXPECT_TRUE(manager.GetBank()->samples->GetSample(i)->romSetId.IsZero()) << i;
}

TEST_F(RomBankSave, UnknownSetWritesNothing) {
  const auto path = dir / "Rom.tqb";
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  FillBank(*manager.GetBank());
  CorvelGuid other = setId;
  other.bytes[0] ^= 1;
  EXPECT_EQ(manager.SaveRomBank(new CCorvelPCFile(path), other, nullptr), kCorvelCannotWrite);
  EXPECT_TRUE(EntriesOf(dir.path()).empty());
  EXPECT_TRUE(manager.GetBank()->samples->GetSample(1)->romSetId.IsZero());
}

}  // namespace
