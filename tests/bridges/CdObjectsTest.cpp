// Single objects of a bank on a legacy CD-ROM image (fragmented on the disc):
// merged into the memory by a drop and by the Merge command as one undo step,
// a sample auditioned and a preset previewed as heard at the hub's output,
// and a bank and its objects dragged out to other programs as files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <chrono>
#include <thread>

#include "browser/bridges/CorvelImportDrops.h"
#include "engine/core/CorvelMidi.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "tests/bridges/CdRig.h"
#include "tests/bridges/OutputProbe.h"

namespace {
constexpr double kCdHz = 882.0;  // the memory's own bank plays 441 Hz
constexpr uint16_t kSecondPreset = 128;

// The sine bank at kCdHz with a second preset (on the same sample) and names
// for everything, in the older format.
std::vector<uint8_t> CdSineBank() {
  CCorvelData bank;
  SineBank::Fill(bank, kCdHz);
  auto* second = new CCorvelPreset(*bank.presets->GetPreset(0));
  bank.presets->ReplaceAt(second, kSecondPreset);
  const std::u16string names[] = {u"Sine Lead", u"Sine Pad", u"Sine Wave"};
  bank.presets->GetPreset(0)->SetName(names[0].data(), static_cast<int32_t>(names[0].size()));
  second->SetName(names[1].data(), static_cast<int32_t>(names[1].size()));
  bank.samples->GetSample(1)->SetName(names[2].data(), static_cast<uint32_t>(names[2].size()));
  return LegacyBankBytes(bank);
}

class CdObjects : public CdImageTest {
 protected:
  void SetUp() override {
    bankBytes = CdSineBank();
    Mount({{"SINE:1", bankBytes, "K7B0", 0x21, {6, 2, 9, 3}}});  // fragmented
    ASSERT_EQ(bank->Children().size(), 2u);
    const auto& presets = bank->Children()[0]->Children();
    const auto& samples = bank->Children()[1]->Children();
    ASSERT_EQ(presets.size(), 2u);
    ASSERT_EQ(samples.size(), 1u);
    lead = presets[0];
    pad = presets[1];
    wave = samples[0];
  }
  int Presets() const { return CountOccupied(Memory()->presets); }
  int Samples() const { return CountOccupied(Memory()->samples); }
  int CurrentChannel() const { return r.hub->CurrentMidiChannel(); }
  int CurrentProgram() const { return r.hub->Engine()->GetChannelProgram(CurrentChannel()); }
  // The preset slots of the memory not in before.
  std::vector<int> NewPresets(const std::vector<int>& before) const {
    std::vector<int> out;
    for (int32_t i = 0; i < Memory()->presets->GetCount(); ++i)
      if (Memory()->presets->GetAt(i) && std::find(before.begin(), before.end(), i) == before.end()) out.push_back(i);
    return out;
  }
  // The nodes' bridges selected in the active view, then the command on the memory's bridge.
  void Run(std::initializer_list<CorvelNode*> nodes, int command) {
    r.frame.selection.clear();
    for (CorvelNode* n : nodes) r.frame.selection.push_back(r.map.Find(n));
    r.Bridge()->OnCommand(command);
  }

  std::vector<uint8_t> bankBytes;
  CorvelNode* lead = nullptr;
  CorvelNode* pad = nullptr;
  CorvelNode* wave = nullptr;
};

TEST_F(CdObjects, APresetDroppedOnTheMemoryMergesAsOneUndoStep) {
  const int presets = Presets(), samples = Samples();
  const int program = CurrentProgram();
  Drag drag(r, {lead});
  EXPECT_EQ(r.Bridge()->OnDragOver(drag.data.get(), true, false, false), kDropCopy);
  EXPECT_EQ(r.Bridge()->dropMenuId, kDropMenuMerge);
  const size_t history = r.hub->HistorySize();
  EXPECT_EQ(r.Bridge()->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
  // The preset with the sample it plays, in one step.
  EXPECT_EQ(Presets(), presets + 1);
  EXPECT_EQ(Samples(), samples + 1);
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
  EXPECT_TRUE(r.hub->modified);
  ASSERT_FALSE(r.frame.progress.empty());
  EXPECT_EQ(r.frame.progress.back(), QStringLiteral("Merging objects from SINE:1..."));
  // A drop does not keep the number: the current channel plays what it did.
  EXPECT_EQ(CurrentProgram(), program);
  EXPECT_EQ(r.Instrument()->FindMemoryFolder(kTagPreset)->Children().size(), static_cast<size_t>(presets + 1));

  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdUndo));
  EXPECT_EQ(Presets(), presets);
  EXPECT_EQ(Samples(), samples);
  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdRedo));
  EXPECT_EQ(Presets(), presets + 1);
  EXPECT_EQ(Samples(), samples + 1);
  EXPECT_TRUE(r.boxes.shown.empty());
}

TEST_F(CdObjects, TheMergeCommandTakesTheWholeSelectionInOneStep) {
  const int presets = Presets(), samples = Samples();
  const size_t history = r.hub->HistorySize();
  Run({lead, pad, wave}, kCmdMergeObject);
  EXPECT_EQ(Presets(), presets + 2);
  EXPECT_EQ(Samples(), samples + 1) << "both presets play the one sample";
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdUndo));
  EXPECT_EQ(Presets(), presets);
  EXPECT_EQ(Samples(), samples);
  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdRedo));
  EXPECT_EQ(Presets(), presets + 2);
  EXPECT_TRUE(r.boxes.shown.empty());
}

TEST_F(CdObjects, KeepingTheNumberPutsTheMergedPresetOnTheCurrentChannelUntilUndone) {
  std::vector<int> before;
  for (int32_t i = 0; i < Memory()->presets->GetCount(); ++i)
    if (Memory()->presets->GetAt(i)) before.push_back(i);
  const int program = CurrentProgram();
  ASSERT_TRUE(r.Bridge()->MergeK7CdObjects({r.map.Find(pad)}, true));
  const std::vector<int> added = NewPresets(before);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(CurrentProgram(), added.front());
  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdUndo));
  EXPECT_EQ(CurrentProgram(), program);
  EXPECT_TRUE(NewPresets(before).empty());
}

TEST_F(CdObjects, ObjectsOfAnotherBankOrWithoutADeviceMergeNothing) {
  const int presets = Presets();
  // A bank node of the same names under a drive without a device.
  auto* noDrive = new DriveStandIn(r.root.get(), nullptr);
  auto* folder = new CorvelK7CdFolderNode(noDrive, u"BANKS");
  auto* orphanBank = new CorvelK7CdBankNode(folder, u"SINE:1", 1000, kCorvelFormLegacy);
  auto* presetsFolder = new CorvelK7CdBankPresetsNode(orphanBank);
  presetsFolder->AddEntry(static_cast<CorvelK7CdBankObjectNode*>(lead)->Entry());
  CorvelNode* orphan = presetsFolder->Children().front();
  EXPECT_FALSE(r.Bridge()->MergeK7CdObjects({r.map.Find(orphan)}, false));
  // Only the first entry's bank is read: another bank's object is left out.
  const size_t history = r.hub->HistorySize();
  EXPECT_TRUE(r.Bridge()->MergeK7CdObjects({r.map.Find(pad), r.map.Find(orphan)}, false));
  EXPECT_EQ(Presets(), presets + 1);
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
  // Neither does anything without a device, nor says anything.
  r.Bridge()->AuditionK7CdSample({r.map.Find(orphan)});
  r.Bridge()->PreviewK7CdPreset({r.map.Find(orphan)});
  EXPECT_FALSE(r.hub->Execution()->AuditionActive());
  EXPECT_FALSE(r.hub->PresetPreviewActive());
  EXPECT_TRUE(r.boxes.shown.empty());
}

TEST_F(CdObjects, ACdSampleSoundsAtItsPitchAndASecondAuditionStopsIt) {
  OutputProbe out(r);
  const int samples = Samples();
  SetLegacyIdleDelayForTests(50);
  Run({wave}, kCmdAuditionSample);
  ASSERT_TRUE(r.hub->Execution()->AuditionActive());
  EXPECT_EQ(r.Update(kCmdAuditionSample).text, QString::fromStdU16String(CorvelString(1234)));
  // The older format's samples are read whole: the audition plays on after
  // the disc's idle close.
  for (int i = 0; i < 500 && device->IsOpen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(device->IsOpen()) << "nothing holds the disc once the sample is read";
  out.ExpectTone(kCdHz);
  Run({wave}, kCmdAuditionSample);
  EXPECT_FALSE(r.hub->Execution()->AuditionActive());
  out.ExpectSilence();
  EXPECT_EQ(r.hub->DataManager()->GetPreviewSampleIndex(), -1);
  EXPECT_EQ(Samples(), samples);
  EXPECT_TRUE(r.boxes.shown.empty());
}

TEST_F(CdObjects, ACdPresetPlaysOnThePreviewChannelUntilItIsEnded) {
  OutputProbe out(r);
  const int presets = Presets();
  const int channel = r.hub->CurrentMidiChannel();
  const int program = r.hub->Engine()->GetChannelProgram(channel);
  Run({pad}, kCmdAuditionOnCurrentChannel);
  ASSERT_TRUE(r.hub->PresetPreviewActive());
  EXPECT_TRUE(r.hints.Saw(kHintPresetPreview));
  const uint8_t on[4] = {static_cast<uint8_t>(0x90 | channel), 60, 127, 0};
  r.hub->Sink(0)->OnShortMessage(on, 0);
  out.ExpectTone(kCdHz);
  Run({pad}, kCmdAuditionOnCurrentChannel);  // "Stop Audition"
  EXPECT_FALSE(r.hub->PresetPreviewActive());
  EXPECT_EQ(r.hub->Engine()->GetChannelProgram(channel), program);
  EXPECT_EQ(Presets(), presets);
  out.ExpectSilence();
  EXPECT_TRUE(r.boxes.shown.empty());
}

// The bank as the program's reader takes it from a file.
std::unique_ptr<CCorvelData> ReadBank(const QString& path) {
  CCorvelPCFile file(std::filesystem::path(path.toStdString()));
  CCorvelFileStream stream(&file, false, kCorvelOpenRead);
  if (stream.GetStatus() != kCorvelOk) return nullptr;
  auto bank = std::make_unique<CCorvelData>(&stream, 0, nullptr, nullptr, nullptr);
  return stream.GetStatus() == kCorvelOk ? std::move(bank) : nullptr;
}

TEST_F(CdObjects, DraggedOutTheBankAndObjectsBecomeFilesOnlyWhenATargetAsks) {
  auto copying = [this] {
    int n = 0;
    for (const QString& t : r.frame.progress) n += t.startsWith(QStringLiteral("Copying"));
    return n;
  };
  Drag drag(r, {bank, lead, wave});
  // Other programs see files offered, and nothing is read off the disc yet.
  EXPECT_TRUE(drag.data->hasFormat(QStringLiteral("text/uri-list")));
  EXPECT_TRUE(drag.data->formats().contains(QStringLiteral("text/uri-list")));
  EXPECT_EQ(copying(), 0);
  // The program's own windows take the nodes, never the files: a drag over
  // the memory (which takes files from other programs) reads nothing.
  EXPECT_EQ(r.Bridge()->OnDragOver(drag.data.get(), true, false, false), kDropNone);
  EXPECT_EQ(copying(), 0);

  const QList<QUrl> urls = drag.data->urls();
  ASSERT_EQ(urls.size(), 3);
  EXPECT_EQ(copying(), 1);
  const QString folder = QFileInfo(urls[0].toLocalFile()).absolutePath();
  EXPECT_TRUE(folder.startsWith(QDir::tempPath()));
  const QString names[] = {QStringLiteral("SINE-1.k7b"), QStringLiteral("Sine Lead.tqb"),
                           QStringLiteral("Sine Wave.tqb")};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(QFileInfo(urls[i].toLocalFile()).fileName(), names[i]);
    EXPECT_EQ(QFileInfo(urls[i].toLocalFile()).absolutePath(), folder);
  }
  // The bank is the disc's file byte for byte.
  QFile whole(urls[0].toLocalFile());
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), bankBytes);
  // Each object is a bank of the older format that holds that object.
  std::unique_ptr<CCorvelData> preset = ReadBank(urls[1].toLocalFile());
  ASSERT_TRUE(preset);
  EXPECT_EQ(CountOccupied(preset->presets), 1);
  ASSERT_NE(preset->presets->GetPreset(0), nullptr);
  std::u16string name;
  preset->presets->GetPreset(0)->GetName(name);
  EXPECT_EQ(name, u"Sine Lead");
  EXPECT_NE(preset->currentMultiSetup, nullptr);
  std::unique_ptr<CCorvelData> sample = ReadBank(urls[2].toLocalFile());
  ASSERT_TRUE(sample);
  EXPECT_EQ(CountOccupied(sample->presets), 0);
  EXPECT_EQ(CountOccupied(sample->samples), 1);
  ASSERT_NE(sample->samples->GetSample(1), nullptr);
  EXPECT_EQ(sample->samples->GetSample(1)->frameCount, SineBank::kFrames);

  // The program takes its own file back, whatever its name says of the format.
  const int presets = Presets();
  EXPECT_TRUE(r.Bridge()->OpenPath(std::filesystem::path(urls[1].toLocalFile().toStdString()), true));
  EXPECT_EQ(Presets(), presets + 1);

  // A second request gets the same files without reading the disc again.
  EXPECT_EQ(drag.data->urls(), urls);
  EXPECT_EQ(copying(), 1);
  QDir(folder).removeRecursively();

  // Data that outlives its drag names no files.
  Drag ended(r, {bank});
  ended.source.EndDrag();
  EXPECT_TRUE(ended.data->urls().isEmpty());
  EXPECT_EQ(copying(), 1);
}

TEST_F(CdObjects, AnObjectOfABankOfAnotherFormatOffersNoFile) {
  // Only a bank of the older format can be written around one object.
  auto* other = new CorvelK7CdBankNode(bank->Parent(), u"SINE:1", bank->FileLength(), CorvelMakeTag("K6B0"));
  auto* presetsFolder = new CorvelK7CdBankPresetsNode(other);
  presetsFolder->AddEntry(static_cast<CorvelK7CdBankObjectNode*>(lead)->Entry());
  Drag drag(r, {presetsFolder->Children().front()});
  EXPECT_TRUE(drag.data->urls().isEmpty());
}
}  // namespace
