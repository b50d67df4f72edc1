// Audio files dropped from the shell on the voice zones view: they are
// imported into free sample numbers and used by the zone or voice they land
// on, all as one undo step; files that are no audio are refused while dragging.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>
#include <cmath>
#include <fstream>

#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelSystemNodes.h"
#include "librarian/CvDIOImageDevice.h"
#include "librarian/CvFSK6Volume.h"
#include "tests/browser/CdDriveStandIn.h"
#include "tests/librarian/LegacyImage.h"
#include "dsp/CorvelDspCommand.h"
#include "host/hub/CorvelSampleAgents.h"
#include "samples/CorvelEditSample.h"
#include "tests/host/HubBank.h"
#include "support/TestDirs.h"
#include "tests/bridges/PresetPartsRig.h"
#include "tests/bridges/ProgramRig.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace fs = std::filesystem;

namespace {
using View = CCorvelVoiceZonesView;

// Writes the low byte first, as a RIFF file needs, whatever the byte order of the machine.
void Put32(std::ofstream& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Negative samples arrive as their two's complement bits, so the same two bytes serve header
// fields and audio data.
void Put16(std::ofstream& o, uint16_t v) {
  o.put(static_cast<char>(v & 0xFF));
  o.put(static_cast<char>(v >> 8));
}

// A mono 16-bit 44.1 kHz Wave file of a 440 Hz tone.
void WriteWave(const fs::path& path, int frames) {
  std::ofstream o(path, std::ios::binary);
  o.write("RIFF", 4);
  // The RIFF size leaves out its own 8 bytes of tag and length: 36 bytes of remaining header plus
  // 2 bytes a frame. For 4410 frames that is 36 + 8820 = 8856.
  Put32(o, 36 + 2u * static_cast<uint32_t>(frames));
  o.write("WAVEfmt ", 8);
  // The format block is 16 bytes: PCM, one channel, the rate, the bytes a second (44100 * 2 =
  // 88200), 2 bytes a frame, 16 bits. These fields depend on one another, so a change of rate,
  // width or channels must be carried through them all and through both data sizes.
  Put32(o, 16);
  Put16(o, 1);
  Put16(o, 1);
  Put32(o, 44100);
  Put32(o, 88200);
  Put16(o, 2);
  Put16(o, 16);
  o.write("data", 4);
  Put32(o, 2u * static_cast<uint32_t>(frames));
  for (int i = 0; i < frames; ++i)
    Put16(o, static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / 44100.0))));
}

// The URLs keep the order of the list, which the tests rely on when they check which zone got
// which file. The caller owns the result and must keep it alive through the drag and drop calls.
std::unique_ptr<QMimeData> FileDrag(const std::vector<fs::path>& files) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const fs::path& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
  data->setUrls(urls);
  return data;
}

// Preset 0: a one-zone voice and a voice of two zones.
struct FileDropRig {
  PresetPartsRig parts;
  QWidget window;
  View* view = nullptr;
  TempDir dir;
  FileDropRig() {
    parts.Build({{1, 0, 127, {{60}}}, {2, 36, 96, {{48, 0, 59}, {60, 60, 127}}}});
    parts.rig.Bridge()->OnRefresh();
    if (CorvelNode* node = parts.PresetNode()) node->EnsurePopulated();
    window.resize(690, 570);
    view = static_cast<View*>(View::Class()->create(&window, parts.rig.doc.get()));
    if (view) view->BindNodeView(parts.Zones());
    // A streamed bank takes new samples only once it is on disk: the first
    // drop asks for the save, which is given a name here.
    parts.rig.boxes.Answer(u"The bank must be saved", kIdsOk);
    parts.rig.files.Choose(dir / "Dropped.tqb");
  }
  CCorvelVoice* Voice(int v) const { return parts.Preset()->GetVoices()->GetVoice(v); }
  CCorvelSample* Sample(int n) const { return parts.Bank().samples->GetSample(n); }
  // Looks in the browser's tree rather than the bank, so a test can check separately that a new
  // sample is listed. Null means that the folder or the number is not there.
  CorvelNode* SampleNode(int n) const {
    CorvelMemoryFolderNode* folder = parts.rig.Instrument()->FindMemoryFolder(CorvelMakeTag("K6S1"));
    return folder ? folder->FindChildByNumber(static_cast<uint16_t>(n)) : nullptr;
  }
  // Has to be asked before the drop: it gives the number the import is expected to take, and after
  // the drop that number is in use.
  int FreeNumber() const { return parts.Bank().samples->FindFreeRun(1); }
};

// Rows are 16 pixels high and start at y 51; the 8 aims at a row's middle. Row 1 gives 51 + 16 + 8
// = 75. The tests use row 10, y 219, as an empty row, since the preset's rows end well above it.
QPoint RowPoint(int r) { return QPoint(200, 51 + 16 * r + 8); }

// A bank file on disk as the file browser shows it, and its one sample's node.
CorvelNode* BankFileSample(FileDropRig& r, const fs::path& bank, double frequency) {
  // An ASSERT cannot stand in a function that returns a value, so a failed save is only recorded
  // here. The null returned further down is what the callers assert on.
  EXPECT_EQ(SineBank::Save(bank, frequency), 0);
  auto* file = new CorvelSystemTqFileNode(r.parts.rig.root.get(), bank, CorvelMakeTag("K8B0"));
  // The tree fills level by level: the file's node must be populated before its samples folder can
  // be found, and that folder before its children can be read.
  file->EnsurePopulated();
  CorvelNode* samples = file->FindChildByKind(kNodeSystemBankSamples);
  if (!samples || !samples->EnsurePopulated() || samples->Children().empty()) return nullptr;
  return samples->Children().front();
}

// The pitch of a bank sample's first channel, from the zero crossings of its
// frames as the hub reads them (a streamed sample keeps them on disk).
double Pitch(CorvelNexus* hub, int number) {
  SampleIpcAgentBase agent(hub);
  std::unique_ptr<CCorvelEditSample> copy(agent.EditSampleCopy(number));
  // A sample that cannot be read gives 0, which is far from any pitch the tests expect, so the
  // comparison fails without reading a null pointer or dividing by zero.
  if (!copy || copy->frameCount < 2 || !copy->Floats(0)) return 0.0;
  const float* f = copy->Floats(0);
  int crossings = 0;
  // A frame of exactly zero counts as positive, so a pass through zero is counted once even when a
  // frame lands on it.
  for (int i = 1; i < copy->frameCount; ++i) crossings += (f[i - 1] < 0) != (f[i] < 0);
  // A period has two crossings. A 440 Hz tone of 3000 frames at 44100 Hz crosses about 59 times:
  // 59 / 2 * 44100 / 3000 is about 434. One crossing is worth about 7 Hz at that length, which is
  // why the tests allow 15.
  return crossings / 2.0 * copy->rate / copy->frameCount;
}

// A library row: a sample of a bank file the index names.
class LibrarySampleStandIn final : public CorvelNode, public CorvelBankObjectInterface {
 public:
  LibrarySampleStandIn(CorvelNode* parent, CorvelNode* bank, uint16_t number)
      : CorvelNode(parent, CorvelMakeTag("K8SL"), 0), bank_(bank), number_(number) {
    // The name matters: the test expects the dropped zone's key to come from the E3 in it.
    AssignName(u"Strings E3");
    Attach();
  }
  int GetKind() const override { return kNodeLibrarySample; }
  CorvelNode* GetBankNode() const override { return bank_; }
  std::u16string GetCategory() const override { return {}; }
  uint16_t GetObjectNumber() const override { return number_; }
  uint32_t GetObjectSize() const override { return 0; }
  // Public so that a test can set it to null, which plays a bank file that has gone from the
  // browser.
  CorvelNode* bank_;

 private:
  uint16_t number_;
};
}  // namespace

TEST(VoiceZonesFileDrops, AFileOnAZoneBecomesItsSampleInOneStep) {
  FileDropRig r;
  ASSERT_NE(r.view, nullptr);
  const fs::path wave = r.dir / "Bell C3.wav";
  WriteWave(wave, 4410);
  const int number = r.FreeNumber();
  ASSERT_EQ(r.Sample(number), nullptr);
  // Kept from before the drop, to check that undo puts the old sample back and does not merely
  // remove the new one.
  const int oldSample = r.Voice(0)->GetZone(0)->sampleIndex;
  auto drag = FileDrag({wave});
  EXPECT_EQ(r.view->OnDragOver(drag.get(), Qt::LeftButton, RowPoint(0)), kDropCopy);

  // Read after the drag over and just before the drop, so the difference is the drop's own steps.
  const size_t before = r.parts.rig.hub->HistorySize();
  EXPECT_NE(r.view->OnDropEx(drag.get(), kDropCopy, kDropCopy, RowPoint(0)), 0);
  ASSERT_NE(r.Sample(number), nullptr) << "the file was imported into a free number";
  EXPECT_EQ(r.Sample(number)->GetFrameCount(), 4410) << "the whole file";
  EXPECT_NE(r.SampleNode(number), nullptr) << "the browser lists the new sample";
  EXPECT_EQ(r.Voice(0)->GetZone(0)->sampleIndex, number);
  EXPECT_EQ(r.Voice(0)->GetZoneCount(), 1);
  EXPECT_EQ(r.view->DropRow(), -1);
  EXPECT_EQ(r.parts.rig.hub->HistorySize(), before + 1) << "import and zone change are one step";

  ASSERT_TRUE(r.parts.rig.hub->Undo());
  EXPECT_EQ(r.Voice(0)->GetZone(0)->sampleIndex, oldSample);
  EXPECT_EQ(r.Sample(number), nullptr) << "undo takes the imported sample out again";
}

TEST(VoiceZonesFileDrops, FilesOnAVoiceOrAnEmptyRowMakeZonesOrAVoice) {
  FileDropRig r;
  ASSERT_NE(r.view, nullptr);
  const fs::path a = r.dir / "Bell C3.wav", b = r.dir / "Tone.wav";
  WriteWave(a, 2205);
  WriteWave(b, 2205);
  // Two files need two numbers in a row, so the run is asked for with length 2, before the drop
  // uses it.
  const int first = r.parts.Bank().samples->FindFreeRun(2);

  // Two files on the voice of two zones: its zones 2 and 3, in drop order.
  auto two = FileDrag({a, b});
  // The voice is not expanded, so row 1 is the whole voice and the files are added to its zones 0
  // and 1 instead of replacing one.
  EXPECT_NE(r.view->OnDropEx(two.get(), kDropCopy, kDropCopy, RowPoint(1)), 0);
  ASSERT_EQ(r.Voice(1)->GetZoneCount(), 4);
  EXPECT_EQ(r.Voice(1)->GetZone(2)->sampleIndex, first);
  EXPECT_EQ(r.Voice(1)->GetZone(3)->sampleIndex, first + 1);
  EXPECT_EQ(r.Voice(1)->GetZone(2)->originalKey, 60) << "the key named in the file's name";

  // One on an empty row: a new voice.
  auto one = FileDrag({a});
  // The same file goes in a second time, and the new voice lands after the two of the rig, at
  // index 2.
  EXPECT_NE(r.view->OnDropEx(one.get(), kDropCopy, kDropCopy, RowPoint(10)), 0);
  ASSERT_EQ(r.parts.Preset()->GetVoices()->GetCount(), 3);
  EXPECT_NE(r.Sample(r.Voice(2)->GetZone(0)->sampleIndex), nullptr);
  EXPECT_EQ(r.Voice(2)->GetZone(0)->originalKey, 60);
}

TEST(VoiceZonesFileDrops, FilesThatAreNoAudioAreRefused) {
  FileDropRig r;
  ASSERT_NE(r.view, nullptr);
  const fs::path wave = r.dir / "Tone.wav", text = r.dir / "notes.txt";
  WriteWave(wave, 1000);
  std::ofstream(text) << "not a sample";
  struct Case {
    std::vector<fs::path> files;
    // One file that is no audio is enough to refuse the whole drag, even beside a good one.
    int effect;
  } cases[] = {{{wave}, kDropCopy}, {{text}, kDropNone}, {{wave, text}, kDropNone}};
  // Row 10 takes the Wave file in the first case, so the refusals that follow come from the files
  // and not from the place.
  for (const Case& c : cases) {
    auto drag = FileDrag(c.files);
    EXPECT_EQ(r.view->OnDragOver(drag.get(), Qt::LeftButton, RowPoint(10)), c.effect) << c.files.back();
  }
  const int voices = r.parts.Preset()->GetVoices()->GetCount();
  auto mixed = FileDrag({text});
  // The drop is called without a drag over before it for this data, so it has to refuse the file
  // by itself.
  EXPECT_EQ(r.view->OnDropEx(mixed.get(), kDropCopy, kDropCopy, RowPoint(10)), 0);
  EXPECT_EQ(r.parts.Preset()->GetVoices()->GetCount(), voices);
}

TEST(VoiceZonesFileDrops, AFileThatDoesNotReadIsToldAndTheOthersGoIn) {
  FileDropRig r;
  ASSERT_NE(r.view, nullptr);
  const fs::path good = r.dir / "Tone.wav", bad = r.dir / "Broken.wav";
  WriteWave(good, 1000);
  // The name ends in .wav but the content stops after five bytes, so the file passes while
  // dragging and fails only when it is read.
  std::ofstream(bad, std::ios::binary) << "RIFF\x04";
  auto drag = FileDrag({bad, good});
  EXPECT_EQ(r.view->OnDragOver(drag.get(), Qt::LeftButton, RowPoint(0)), kDropCopy) << "names decide while dragging";
  std::vector<int32_t> told;
  // The handler writes into a local vector, so it is taken out again right after the drop.
  CorvelDspSetMessageHandler([&](int32_t id, const std::u16string&) { told.push_back(id); });
  // The broken file comes first in the list, which shows that a failure does not stop the files
  // after it.
  EXPECT_NE(r.view->OnDropEx(drag.get(), kDropCopy, kDropCopy, RowPoint(0)), 0);
  CorvelDspSetMessageHandler(nullptr);
  EXPECT_EQ(told, std::vector<int32_t>{136}) << "the broken file is told";
  const int sample = r.Voice(0)->GetZone(0)->sampleIndex;
  ASSERT_NE(r.Sample(sample), nullptr);
  EXPECT_EQ(r.Sample(sample)->GetFrameCount(), 1000) << "the one file that reads is the zone's sample";

  // Nothing that reads: nothing done, no step.
  const size_t before = r.parts.rig.hub->HistorySize();
  auto only = FileDrag({bad});
  // The message is expected here and already checked above, so this handler only swallows it. What
  // counts now is that the drop returns 0 and leaves the history as it was.
  CorvelDspSetMessageHandler([](int32_t, const std::u16string&) {});
  EXPECT_EQ(r.view->OnDropEx(only.get(), kDropCopy, kDropCopy, RowPoint(10)), 0);
  CorvelDspSetMessageHandler(nullptr);
  EXPECT_EQ(r.parts.rig.hub->HistorySize(), before);
}

TEST(VoiceZonesBankDrops, SamplesOfTwoBankFilesMergeIntoTheNumbersOfTheirPlacesInOneStep) {
  FileDropRig r;
  ASSERT_NE(r.view, nullptr);
  // The two tones lie an octave apart, far more than the 15 Hz allowed below, so samples that
  // landed in each other's numbers would be noticed.
  CorvelNode* high = BankFileSample(r, r.dir / "High.tqb", 882.0);
  CorvelNode* low = BankFileSample(r, r.dir / "Low.tqb", 441.0);
  ASSERT_TRUE(high && low);
  ASSERT_EQ(high->GetKind(), kNodeSystemBankSample);
  const int first = r.parts.Bank().samples->FindFreeRun(2);
  r.view->SetExpanded(1, true);  // rows: voice 0, voice 1, its zones 0 and 1
  Drag drag(r.parts.rig, {high, low});
  ASSERT_NE(drag.data, nullptr);
  // The same two samples are accepted on the voice's row, which can gain zones, and refused on the
  // row of a single zone, which holds one sample.
  EXPECT_EQ(r.view->OnDragOver(drag.data.get(), Qt::LeftButton, RowPoint(1)), kDropCopy);
  EXPECT_EQ(r.view->OnDragOver(drag.data.get(), Qt::LeftButton, RowPoint(2)), kDropNone) << "two to one zone";

  const size_t before = r.parts.rig.hub->HistorySize();
  // Emptied first, so that the text looked for below can only come from this drop.
  r.parts.rig.frame.progress.clear();
  EXPECT_NE(r.view->OnDropEx(drag.data.get(), kDropCopy, kDropCopy, RowPoint(1)), 0);
  const std::vector<QString>& said = r.parts.rig.frame.progress;
  EXPECT_NE(std::find(said.begin(), said.end(), QStringLiteral("Merging samples...")), said.end());
  EXPECT_EQ(r.parts.rig.hub->HistorySize(), before + 1) << "both merges and the zones are one step";
  // Zone i gets item i: the two new zones play the two files' samples in drop order.
  ASSERT_EQ(r.Voice(1)->GetZoneCount(), 4);
  EXPECT_EQ(r.Voice(1)->GetZone(2)->sampleIndex, first);
  EXPECT_EQ(r.Voice(1)->GetZone(3)->sampleIndex, first + 1);
  ASSERT_NE(r.Sample(first), nullptr);
  ASSERT_NE(r.Sample(first + 1), nullptr);
  EXPECT_NEAR(Pitch(r.parts.rig.hub, first), 882.0, 15.0);
  EXPECT_NEAR(Pitch(r.parts.rig.hub, first + 1), 441.0, 15.0);
  EXPECT_NE(r.SampleNode(first + 1), nullptr) << "the browser lists the new samples";

  // One undo has to take back the zones and both merged samples together.
  ASSERT_TRUE(r.parts.rig.hub->Undo());
  EXPECT_EQ(r.Voice(1)->GetZoneCount(), 2);
  EXPECT_EQ(r.Sample(first), nullptr);
  EXPECT_EQ(r.Sample(first + 1), nullptr);
}

TEST(VoiceZonesBankDrops, ALibrarySampleMakesAVoiceAndAGoneBankFileIsTold) {
  FileDropRig r;
  ASSERT_NE(r.view, nullptr);
  CorvelNode* sample = BankFileSample(r, r.dir / "Strings.tqb", 660.0);
  ASSERT_NE(sample, nullptr);
  // Two levels up from the sample: its samples folder, then the bank file's own node.
  CorvelNode* bank = sample->Parent()->Parent();
  // The row holds no audio. It only points at the bank file's node and the sample's number in it,
  // and the drop has to fetch the sample from there, which the pitch check below confirms.
  auto* row = new LibrarySampleStandIn(r.parts.rig.root.get(), bank,
                                       dynamic_cast<CorvelBankObjectInterface*>(sample)->GetObjectNumber());
  Drag drag(r.parts.rig, {row});
  ASSERT_NE(drag.data, nullptr);
  EXPECT_NE(r.view->OnDropEx(drag.data.get(), kDropCopy, kDropCopy, RowPoint(10)), 0);
  ASSERT_EQ(r.parts.Preset()->GetVoices()->GetCount(), 3);
  const int number = r.Voice(2)->GetZone(0)->sampleIndex;
  ASSERT_NE(r.Sample(number), nullptr);
  EXPECT_NEAR(Pitch(r.parts.rig.hub, number), 660.0, 15.0);
  EXPECT_EQ(r.Voice(2)->GetZone(0)->originalKey, 64) << "the key named in the row's name (E3)";

  // The bank file's node went from the browser: told, nothing done.
  row->bank_ = nullptr;
  const size_t before = r.parts.rig.hub->HistorySize();
  // The answer must be in place before the drop, because the box comes up while OnDropEx runs.
  r.parts.rig.boxes.Answer(u"The bank file no longer exists", kIdsOk);
  EXPECT_EQ(r.view->OnDropEx(drag.data.get(), kDropCopy, kDropCopy, RowPoint(10)), 0);
  EXPECT_EQ(r.parts.rig.hub->HistorySize(), before);
  EXPECT_EQ(r.parts.Preset()->GetVoices()->GetCount(), 3);
  EXPECT_EQ(r.parts.rig.boxes.Count(u"The bank file no longer exists"), 1);
}

TEST(VoiceZonesBankDrops, AudioFilesOfTheBrowserAreImportedLikeFilesOfTheShell) {
  FileDropRig r;
  ASSERT_NE(r.view, nullptr);
  const fs::path wave = r.dir / "Bell C3.wav";
  WriteWave(wave, 3000);
  // This drag carries a browser node instead of a URL, yet the outcome checked is the same as for
  // a file from the shell: a free number, the whole length and the zone changed.
  auto* file = new CorvelSystemAudioFileNode(r.parts.rig.root.get(), wave, CorvelMakeTag("WAVE"));
  Drag drag(r.parts.rig, {file});
  ASSERT_NE(drag.data, nullptr);
  const int number = r.FreeNumber();
  EXPECT_NE(r.view->OnDropEx(drag.data.get(), kDropCopy, kDropCopy, RowPoint(0)), 0);
  ASSERT_NE(r.Sample(number), nullptr);
  EXPECT_EQ(r.Sample(number)->GetFrameCount(), 3000);
  EXPECT_EQ(r.Voice(0)->GetZone(0)->sampleIndex, number);
  EXPECT_NEAR(Pitch(r.parts.rig.hub, number), 440.0, 15.0);
}

TEST(VoiceZonesBankDrops, SamplesOfACdBankComeFromTheDiscIntoTheirNumbers) {
  FileDropRig r;
  ASSERT_NE(r.view, nullptr);
  {
    using namespace legacy_test;
    // The samples differ in length, 3000 and 1200 frames, so the frame count alone tells later
    // which one landed in which number.
    Folder banks{"BANKS", {}};
    banks.files.push_back(
        {"PIANO:1", LegacyBank({{}, {{1, u"Low C", u"", 3000, false}, {2, u"High C4", u"", 1200, false}}}), "K7B0"});
    Build({banks}).Save(r.dir / "cd.iso");
  }
  auto device = OpenLegacyImage(r.dir / "cd.iso");
  ASSERT_TRUE(device);
  auto* drive = new DriveStandIn(r.parts.rig.root.get(), device);
  auto* folder = new CorvelK7CdFolderNode(drive, u"BANKS");
  // Folder, bank and samples are opened one after the other, as each level's children can be read
  // only once it is populated.
  ASSERT_TRUE(folder->EnsurePopulated());
  ASSERT_EQ(folder->Children().size(), 1u);
  CorvelNode* bank = folder->Children().front();
  ASSERT_TRUE(bank->EnsurePopulated());
  CorvelNode* samples = bank->FindChildByKind(kNodeK7CdBankSamples);
  ASSERT_TRUE(samples && samples->Children().size() == 2u);
  // Dropped high first: item order, not disc order, decides the numbers.
  Drag drag(r.parts.rig, {samples->Children()[1], samples->Children()[0]});
  ASSERT_NE(drag.data, nullptr);
  const int first = r.parts.Bank().samples->FindFreeRun(2);
  const size_t before = r.parts.rig.hub->HistorySize();
  EXPECT_NE(r.view->OnDropEx(drag.data.get(), kDropCopy, kDropCopy, RowPoint(10)), 0);
  EXPECT_EQ(r.parts.rig.hub->HistorySize(), before + 1);
  ASSERT_EQ(r.parts.Preset()->GetVoices()->GetCount(), 3);
  CCorvelVoice* voice = r.Voice(2);
  // Both samples go into one new voice as its two zones, not into a voice each.
  ASSERT_EQ(voice->GetZoneCount(), 2);
  EXPECT_EQ(voice->GetZone(0)->sampleIndex, first);
  EXPECT_EQ(voice->GetZone(1)->sampleIndex, first + 1);
  ASSERT_NE(r.Sample(first), nullptr);
  ASSERT_NE(r.Sample(first + 1), nullptr);
  EXPECT_EQ(r.Sample(first)->GetFrameCount(), 1200) << "the first dropped";
  EXPECT_EQ(r.Sample(first + 1)->GetFrameCount(), 3000);
  // C4 is an octave above the C3 that gives 60 in the tests above, so 60 + 12 = 72. The zone is
  // the first one because "High C4" was dropped first.
  EXPECT_EQ(voice->GetZone(0)->originalKey, 72) << "C4 in the name";
  CleanupLegacyVolumes();
}
