// What gets into the memory from outside through its bridge: audio files
// dropped from other programs as a text/uri-list (written by sox, read back
// by soxi), objects of bank files dragged from the program's own windows,
// and drags whose token names no running drag.
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <cstdio>
#include <fstream>

#include "browser/bridges/CorvelImportDrops.h"
#include "dsp/CorvelDspCommand.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/host/HubBank.h"
#include "tests/support/FileFaults.h"

namespace {
using std::filesystem::path;

int Count(CCorvelList* list) {
  int n = 0;
  for (int32_t i = 0; i < list->GetCount(); ++i) n += list->GetAt(i) != nullptr;
  return n;
}
int Samples(CorvelNexus* hub) { return Count(hub->DataManager()->GetBank()->samples); }
int Presets(CorvelNexus* hub) { return Count(hub->DataManager()->GetBank()->presets); }

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// A sine tone written by sox; the frame count soxi reads back from it.
long WriteTone(const path& file, int hz, double seconds) {
  Run("sox -n -r 44100 -c 1 -b 16 '" + file.string() + "' synth " + std::to_string(seconds) + " sine " +
      std::to_string(hz) + " 2>&1");
  return std::atol(Run("soxi -s '" + file.string() + "' 2>/dev/null").c_str());
}

QByteArray UriList(const std::vector<path>& files) {
  QByteArray out;
  for (const path& f : files) out += QUrl::fromLocalFile(QString::fromStdString(f.string())).toEncoded() + "\r\n";
  return out;
}

QMimeData* ShellDrop(const std::vector<path>& files) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/uri-list"), UriList(files));
  return data;
}

// The memory opens a saved bank first, so that streamed samples have their
// own-format file on disk.
void OpenSineBank(BridgeRig& r, const path& bank) {
  ASSERT_EQ(SineBank::Save(bank), 0);
  ASSERT_TRUE(r.Bridge()->OpenPath(bank, false));
  ASSERT_EQ(Samples(r.hub), 1);
}

// A bank or audio file on disk and objects of a bank, as the file browser shows them.
class TestFileNode final : public CorvelNode {
 public:
  TestFileNode(CorvelNode* parent, path file, int kind = kNodeSystemTqFile)
      : CorvelNode(parent, kTagNone, 0), file_(std::move(file)), kind_(kind) {
    AssignName(file_.filename().u16string());
  }
  int GetKind() const override { return kind_; }
  std::u16string GetPath() const override { return file_.u16string(); }

 private:
  path file_;
  int kind_;
};

class TestObjectNode final : public CorvelNode, public CorvelBankObjectInterface {
 public:
  TestObjectNode(CorvelNode* parent, int kind, CorvelTag tag, CorvelNode* bank, uint16_t number)
      : CorvelNode(parent, tag, 0), kind_(kind), bank_(bank), number_(number) {
    AssignName(u"Object");
  }
  int GetKind() const override { return kind_; }
  CorvelNode* GetBankNode() const override { return bank_; }
  std::u16string GetCategory() const override { return {}; }
  uint16_t GetObjectNumber() const override { return number_; }
  uint32_t GetObjectSize() const override { return 0; }

 private:
  int kind_;
  CorvelNode* bank_;
  uint16_t number_;
};

// The sine bank in memory and a second bank file to take objects from.
struct MemoryAndBankFile {
  BridgeRig r;
  TempDir dir;
  path one = dir.path() / "One.tqb";
  MemoryAndBankFile() {
    OpenSineBank(r, dir.path() / "Sine.tqb");
    EXPECT_EQ(SineBank::Save(one, 660.0), 0);
  }
};

template <class T, class... A>
T* Add(A&&... args) {
  auto* n = new T(std::forward<A>(args)...);
  n->Attach();
  return n;
}

}  // namespace

TEST(ImportDrop, ThreeAudioFilesDroppedFromTheShellImportAsOneUndoStep) {
  BridgeRig r;
  TempDir dir;
  OpenSineBank(r, dir.path() / "Sine.tqb");
  CCorvelInstrumentUiBridge* b = r.Bridge();
  const struct {
    const char* name;
    int hz;
    double seconds;
  } tones[] = {{"low.wav", 220, 0.25}, {"mid.wav", 440, 0.5}, {"high.wav", 880, 0.125}};
  std::vector<path> files;
  std::vector<long> frames;
  for (const auto& t : tones) {
    files.push_back(dir.path() / t.name);
    frames.push_back(WriteTone(files.back(), t.hz, t.seconds));
    ASSERT_GT(frames.back(), 0) << "sox could not write " << t.name;
  }
  const size_t history = r.hub->HistorySize();

  std::unique_ptr<QMimeData> drop(ShellDrop(files));
  EXPECT_EQ(b->OnDragOver(drop.get(), true, false, false), kDropCopy);
  EXPECT_EQ(b->dropMenuId, kDropMenuImport);
  b->OnDrop(drop.get(), kDropCopy, kDropCopy);

  ASSERT_EQ(Samples(r.hub), 4);
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
  EXPECT_EQ(Presets(r.hub), 1);  // without the dialog no preset is built
  // Each sample holds its file's frames as soxi counts them.
  CCorvelSampleList* list = r.hub->DataManager()->GetBank()->samples;
  std::vector<long> got;
  for (int32_t i = 0; i < list->GetCount(); ++i)
    if (CCorvelSample* s = list->GetSample(i); s && i != 1) got.push_back(static_cast<long>(s->GetFrameCount()));
  std::sort(got.begin(), got.end());
  std::sort(frames.begin(), frames.end());
  EXPECT_EQ(got, frames);
  // The memory's samples folder shows them, selected in the list.
  EXPECT_EQ(r.Instrument()->FindMemoryFolder(kTagSample)->Children().size(), 4u);

  EXPECT_EQ(r.Update(kCmdUndo).text, QStringLiteral("&Undo Import\tCtrl+Z"));
  ASSERT_TRUE(b->OnCommand(kCmdUndo));
  EXPECT_EQ(Samples(r.hub), 1);
}

TEST(ImportDrop, ShellDropsAreRefusedOrFilteredByTheirFiles) {
  BridgeRig r;
  TempDir dir;
  OpenSineBank(r, dir.path() / "Sine.tqb");
  CCorvelInstrumentUiBridge* b = r.Bridge();
  const path tone = dir.path() / "tone.wav";
  ASSERT_GT(WriteTone(tone, 440, 0.1), 0);
  const path text = dir.path() / "notes.txt";
  std::ofstream(text) << "not audio";
  const path broken = dir.path() / "broken.wav";
  std::ofstream(broken) << "RIFF garbage that is no wave";
  const path bank2 = dir.path() / "Two.tqb";
  ASSERT_EQ(SineBank::Save(bank2, 882.0), 0);

  const struct {
    const char* what;
    std::vector<path> files;
    int effect, menu;
  } cases[] = {
      {"one audio file offers import and acquire", {tone}, kDropCopy, kDropMenuImportAcquire},
      {"an unknown type among audio files refuses all", {tone, text}, kDropNone, -1},
      {"a file of unknown type", {text}, kDropNone, -1},
      {"one bank opens or merges", {bank2}, kDropCopy, kDropMenuOpenMerge},
      {"two banks are refused", {bank2, bank2}, kDropNone, -1},
      {"nothing but a non-file URL", {}, kDropNone, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    b->dropMenuId = -1;
    std::unique_ptr<QMimeData> drop(ShellDrop(c.files));
    if (c.files.empty()) drop->setData(QStringLiteral("text/uri-list"), "http://example.org/a.wav\r\n");
    EXPECT_EQ(b->OnDragOver(drop.get(), true, false, false), c.effect);
    if (c.menu >= 0) {
      EXPECT_EQ(b->dropMenuId, c.menu);
    }
  }

  // A file that does not read is told and skipped; the rest goes in.
  std::vector<int32_t> told;
  CorvelDspSetMessageHandler([&](int32_t id, const std::u16string&) { told.push_back(id); });
  std::unique_ptr<QMimeData> drop(ShellDrop({broken, tone}));
  ASSERT_EQ(b->OnDragOver(drop.get(), true, false, false), kDropCopy);
  b->OnDrop(drop.get(), kDropCopy, kDropCopy);
  CorvelDspSetMessageHandler(nullptr);
  EXPECT_EQ(told, std::vector<int32_t>{136});
  EXPECT_EQ(Samples(r.hub), 2);

  // A left-button drop of a bank merges it when the menu says so; the
  // default of its menu opens it after the question.
  std::unique_ptr<QMimeData> bankDrop(ShellDrop({bank2}));
  ASSERT_EQ(b->OnDragOver(bankDrop.get(), true, false, false), kDropCopy);
  r.hub->modified = false;
  b->OnDrop(bankDrop.get(), kDropCopy, kDropCopy);
  EXPECT_EQ(r.hub->fileName, bank2.u16string());
  EXPECT_EQ(Samples(r.hub), 1);
}

TEST(ImportDrop, StreamingIntoAnUnsavedBankAsksForASaveAndCancelImportsNothing) {
  BridgeRig r;
  TempDir dir;
  const path tone = dir.path() / "tone.wav";
  ASSERT_GT(WriteTone(tone, 440, 0.1), 0);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  ASSERT_TRUE(r.hub->DataManager()->IsStreaming());
  r.boxes.once = true;
  r.boxes.Answer(u"The bank must be saved", kIdsCancel);
  // Cancel in the box.
  EXPECT_FALSE(b->ImportAudioFiles({tone.u16string()}, false, false));
  EXPECT_EQ(r.boxes.Count(u"The bank must be saved before adding samples."), 1);
  EXPECT_EQ(Samples(r.hub), 0);
  // OK, then a Save As that is cancelled.
  r.boxes.Answer(u"The bank must be saved", kIdsOk);
  r.files.Cancel();
  EXPECT_FALSE(b->ImportAudioFiles({tone.u16string()}, false, false));
  EXPECT_EQ(Samples(r.hub), 0);
  // OK and a name: the bank is written and the import goes in.
  r.boxes.Answer(u"The bank must be saved", kIdsOk);
  r.files.Choose(dir.path() / "New.tqb");
  EXPECT_TRUE(b->ImportAudioFiles({tone.u16string()}, false, false));
  EXPECT_EQ(Samples(r.hub), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "New.tqb"));
}

// An import into a streaming bank whose disk refuses the samples' pool file
// adds nothing and says what failed and why.
TEST(ImportDrop, AnImportTheDiskRefusesSaysWhyAndAddsNothing) {
  struct Case {
    OsFileOp op;
    int error;
    std::u16string cause;
  };
  const Case cases[] = {
      {OsFileOp::kWrite, ENOSPC, u"There is not enough room on the disk."},
      {OsFileOp::kOpen, EROFS, u"The disk is read-only."},
      {OsFileOp::kSync, EACCES, u"You do not have permission to write to this folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    BridgeRig r;
    TempDir dir;
    CCorvelInstrumentUiBridge* b = r.Bridge();
    ASSERT_TRUE(r.hub->DataManager()->IsStreaming());
    ASSERT_TRUE(b->WriteBank(dir.path() / "Bank.tqb", kSaveModeOwn));
    const path tone = dir.path() / "tone.wav";
    ASSERT_GT(WriteTone(tone, 440, 0.1), 0);
    const size_t boxes = r.boxes.shown.size();
    {
      SeamScope seam;
      Seam::error = c.error;
      // The pool file is the import's only write: the sample file is only read.
      if (c.op == OsFileOp::kOpen)
        Seam::FailOn(c.op, ".kbl");
      else
        Seam::FailNthOf(c.op, 1);
      EXPECT_FALSE(b->ImportAudioFiles({tone.u16string()}, false, false));
    }
    EXPECT_EQ(Samples(r.hub), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".kbl") << e.path();
    ASSERT_EQ(r.boxes.shown.size(), boxes + 1);
    const std::u16string& text = r.boxes.shown.back().text;
    EXPECT_NE(text.find(u"could not be imported"), std::u16string::npos) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(c.cause), std::u16string::npos) << std::string(text.begin(), text.end());
    EXPECT_TRUE(b->ImportAudioFiles({tone.u16string()}, false, false));
    EXPECT_EQ(Samples(r.hub), 1);
  }
}

TEST(ImportDrop, TheImportDialogsOptionsBuildAPresetPutOnTheCurrentChannel) {
  BridgeRig r;
  TempDir dir;
  OpenSineBank(r, dir.path() / "Sine.tqb");
  std::vector<path> files = {dir.path() / "a.wav", dir.path() / "b.wav"};
  for (const path& f : files) ASSERT_GT(WriteTone(f, 440, 0.1), 0);
  int runs = 0;
  CorvelSetImportDialog([&](QWidget*, ImportRows* rows, CorvelImportOptions* o) {
    ++runs;
    EXPECT_EQ(rows->size(), 2u);
    o->numbers[u"Build Preset"] = 1;
    o->texts[u"Preset Name"] = u"Dropped";
    o->numbers[u"Preset Placement"] = 2;
    return true;
  });
  EXPECT_TRUE(r.Bridge()->ImportAudioFiles({files[0].u16string(), files[1].u16string()}, true, true));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Samples(r.hub), 3);
  ASSERT_EQ(Presets(r.hub), 2);
  // The new preset is shown and plays on the current channel.
  ASSERT_NE(r.frame.selected, nullptr);
  EXPECT_EQ(r.frame.selected->Node()->GetKind(), kNodeMemoryPreset);
  const int channel = r.hub->CurrentMidiChannel();
  EXPECT_EQ(r.hub->Engine()->GetChannelProgram(channel),
            static_cast<int>(static_cast<CorvelMemoryObjectNode*>(r.frame.selected->Node())->Number()));
  // A cancelled dialog imports nothing.
  CorvelSetImportDialog([](QWidget*, ImportRows*, CorvelImportOptions*) { return false; });
  EXPECT_FALSE(r.Bridge()->ImportAudioFiles({files[0].u16string()}, true, true));
  EXPECT_EQ(Samples(r.hub), 3);
  CorvelSetImportDialog(nullptr);
}

TEST(ObjectMerge, ObjectsDraggedFromBankFilesMergeOneCommandPerFileAndUndo) {
  BridgeRig r;
  TempDir dir;
  OpenSineBank(r, dir.path() / "Sine.tqb");
  const path one = dir.path() / "One.tqb", two = dir.path() / "Two.tqb";
  ASSERT_EQ(SineBank::Save(one, 660.0), 0);
  ASSERT_EQ(SineBank::Save(two, 882.0), 0);
  CorvelNode* root = r.root.get();
  auto* bankOne = Add<TestFileNode>(root, one);
  auto* bankTwo = Add<TestFileNode>(root, two);
  auto* presetOne = Add<TestObjectNode>(bankOne, kNodeSystemBankPreset, kTagPreset, bankOne, 0);
  auto* sampleOne = Add<TestObjectNode>(bankOne, kNodeSystemBankSample, kTagSample, bankOne, 1);
  auto* presetTwo = Add<TestObjectNode>(bankTwo, kNodeSystemBankPreset, kTagPreset, bankTwo, 0);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  const size_t history = r.hub->HistorySize();

  // Presets of two bank files: one merge command for each file.
  Drag drag(r, {presetOne, presetTwo});
  ASSERT_NE(drag.data, nullptr);
  EXPECT_EQ(b->OnDragOver(drag.data.get(), true, false, false), kDropCopy);
  EXPECT_EQ(b->dropMenuId, kDropMenuMerge);
  EXPECT_EQ(b->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
  EXPECT_EQ(r.hub->HistorySize(), history + 2);
  EXPECT_EQ(Presets(r.hub), 3);
  EXPECT_EQ(Samples(r.hub), 3);  // each preset brings its sample
  ASSERT_FALSE(r.frame.progress.empty());
  EXPECT_EQ(r.frame.progress.back(), QStringLiteral("Merging objects from Two.tqb..."));
  ASSERT_TRUE(b->OnCommand(kCmdUndo));
  ASSERT_TRUE(b->OnCommand(kCmdUndo));
  EXPECT_EQ(Presets(r.hub), 1);
  EXPECT_EQ(Samples(r.hub), 1);

  // The Merge command takes the selection the same way.
  r.frame.selection = {r.map.Find(sampleOne)};
  EXPECT_TRUE(b->OnCommand(kCmdMergeObject));
  EXPECT_EQ(Samples(r.hub), 2);
  EXPECT_EQ(Presets(r.hub), 1);
}

TEST(ObjectMerge, ABankNodeNoLongerInTheTreeIsToldAndItsGroupSkipped) {
  MemoryAndBankFile m;
  BridgeRig& r = m.r;
  const path& one = m.one;
  // Objects that remember a bank node outside their own branch.
  auto* bank = Add<TestFileNode>(r.root.get(), one);
  auto* folder = Add<TestFileNode>(r.root.get(), one);
  auto* preset = Add<TestObjectNode>(folder, kNodeLibraryPreset, kTagPreset, bank, 0);
  CorvelNode::Delete(bank);
  Drag drag(r, {preset});
  EXPECT_EQ(r.Bridge()->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 0);
  EXPECT_EQ(r.boxes.Count(u"The bank file no longer exists."), 1);
  EXPECT_EQ(Presets(r.hub), 1);
}

TEST(DragToken, AForgedOrStaleTokenNamesNoDragAndIsRefused) {
  MemoryAndBankFile m;
  BridgeRig& r = m.r;
  const path& one = m.one;
  auto* bank = Add<TestFileNode>(r.root.get(), one);
  auto* preset = Add<TestObjectNode>(bank, kNodeSystemBankPreset, kTagPreset, bank, 0);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  const QString format = CorvelNodeFormatOfKind(kNodeSystemBankPreset);

  Drag drag(r, {preset});
  const QByteArray payload = drag.data->data(format);
  ASSERT_EQ(payload.size(), 32);
  // The token one further than the running drag's, and a raw pointer where the token goes.
  QByteArray nextToken = payload;
  nextToken[31] = static_cast<char>(nextToken[31] + 1);
  QByteArray pointer = payload;
  const auto address = reinterpret_cast<quintptr>(&drag.source.Bridges());
  for (int i = 0; i < 8; ++i) pointer[24 + i] = static_cast<char>((static_cast<quint64>(address) >> (56 - 8 * i)) & 0xFF);
  const struct {
    const char* what;
    QByteArray bytes;
  } forged[] = {{"another token", nextToken}, {"a pointer", pointer}, {"too short", payload.left(20)}, {"empty", {}}};
  for (const auto& f : forged) {
    SCOPED_TRACE(f.what);
    QMimeData data;
    data.setData(format, f.bytes);
    EXPECT_EQ(b->OnDragOver(&data, true, false, false), kDropNone);
    EXPECT_EQ(b->OnDrop(&data, kDropCopy, kDropCopy), 0);
  }
  EXPECT_EQ(Presets(r.hub), 1);

  // Once its drag ended, the same data names nothing.
  drag.source.EndDrag();
  EXPECT_EQ(b->OnDragOver(drag.data.get(), true, false, false), kDropNone);
  EXPECT_EQ(b->OnDrop(drag.data.get(), kDropCopy, kDropCopy), 0);
  EXPECT_EQ(Presets(r.hub), 1);
}

TEST(MultisetupDrop, AStoredMultisetupDroppedOnTheMemoryLoadsAsOneStep) {
  BridgeRig r;
  TempDir dir;
  OpenSineBank(r, dir.path() / "Sine.tqb");
  CCorvelData* bank = r.hub->DataManager()->GetBank();
  {
    EngineQuiesce change(r.hub, true);
    ASSERT_TRUE(change.Held());
    auto* stored = new CCorvelMultiSetup();
    stored->parts[5].presetNumber = 0;
    bank->multisetups->ReplaceAt(stored, 0);
    bank->currentMultiSetup->parts[5].presetNumber = -1;
    change.Reattach(true);
  }
  r.Bridge()->OnRefresh();
  CorvelNode* folder = r.Instrument()->FindMemoryFolder(kTagMultisetup);
  ASSERT_NE(folder, nullptr);
  folder->EnsurePopulated();
  ASSERT_FALSE(folder->Children().empty());
  Drag drag(r, {folder->Children().front()});
  const size_t history = r.hub->HistorySize();
  ASSERT_NE(r.hub->Engine()->GetChannelProgram(5), 0);
  EXPECT_EQ(r.Bridge()->OnDragOver(drag.data.get(), true, false, false), kDropCopy);
  EXPECT_EQ(r.Bridge()->dropMenuId, kDropMenuMultisetup);
  EXPECT_EQ(r.Bridge()->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
  // The live mix the engine plays is the stored one.
  EXPECT_EQ(r.hub->Engine()->GetChannelProgram(5), 0);
}

TEST(ImportDrop, AShellDropThatWouldPassTheSampleLimitIsRefused) {
  BridgeRig r;
  TempDir dir;
  const path tone = dir.path() / "tone.wav";
  ASSERT_GT(WriteTone(tone, 440, 0.01), 0);
  CCorvelData* bank = r.hub->DataManager()->GetBank();
  {
    EngineQuiesce change(r.hub, true);
    ASSERT_TRUE(change.Held());
    for (int32_t i = 0; i < 32760; ++i) bank->samples->ReplaceAt(new CCorvelSample(), i);
    change.Reattach(true);
  }
  const struct {
    size_t files;
    int effect;
  } cases[] = {{7, kDropCopy}, {8, kDropNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    std::unique_ptr<QMimeData> drop(ShellDrop(std::vector<path>(c.files, tone)));
    EXPECT_EQ(r.Bridge()->OnDragOver(drop.get(), true, false, false), c.effect);
  }
  EXPECT_TRUE(r.Update(kCmdImportSamples).enabled);
}

TEST(ImportDrop, AudioFileNodesDraggedInTheProgramImportTheirFiles) {
  BridgeRig r;
  TempDir dir;
  OpenSineBank(r, dir.path() / "Sine.tqb");
  const path a = dir.path() / "a.wav", b = dir.path() / "b.wav";
  ASSERT_GT(WriteTone(a, 330, 0.05), 0);
  ASSERT_GT(WriteTone(b, 660, 0.05), 0);
  CorvelNode* one = Add<TestFileNode>(r.root.get(), a, kNodeSystemAudioFile);
  CorvelNode* two = Add<TestFileNode>(r.root.get(), b, kNodeSystemAudioFile);
  {
    Drag single(r, {one});
    EXPECT_EQ(r.Bridge()->OnDragOver(single.data.get(), true, false, false), kDropCopy);
    EXPECT_EQ(r.Bridge()->dropMenuId, kDropMenuImportAcquire);
  }
  Drag both(r, {one, two});
  EXPECT_EQ(r.Bridge()->OnDragOver(both.data.get(), true, false, false), kDropCopy);
  EXPECT_EQ(r.Bridge()->dropMenuId, kDropMenuImport);
  const size_t history = r.hub->HistorySize();
  EXPECT_EQ(r.Bridge()->OnDrop(both.data.get(), kDropCopy, both.allowed), 1);
  EXPECT_EQ(Samples(r.hub), 3);
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
}

TEST(ObjectMerge, BankObjectsDroppedOnTheMemoryFoldersMergeThroughTheMemory) {
  MemoryAndBankFile m;
  BridgeRig& r = m.r;
  auto* bank = Add<TestFileNode>(r.root.get(), m.one);
  auto* preset = Add<TestObjectNode>(bank, kNodeSystemBankPreset, kTagPreset, bank, 0);
  auto* sample = Add<TestObjectNode>(bank, kNodeSystemBankSample, kTagSample, bank, 1);
  CorvelInstrumentNode* memory = r.Instrument();
  CCorvelUiBridge* presets = r.map.Find(memory->FindMemoryFolder(kTagPreset));
  CCorvelUiBridge* samples = r.map.Find(memory->FindMemoryFolder(kTagSample));
  // A right-button drag shows the merge menu of the folder; Merge is its default.
  CorvelSetMenuTracker([](QMenu* popup, const QPoint&) { return popup->defaultAction(); });
  Drag presetDrag(r, {preset});
  EXPECT_EQ(presets->OnDragOver(presetDrag.data.get(), false, true, false), kDropCopy);
  EXPECT_EQ(presets->dropMenuId, kDropMenuMerge);
  EXPECT_EQ(presets->OnDrop(presetDrag.data.get(), kDropCopy, presetDrag.allowed), 1);
  EXPECT_EQ(Presets(r.hub), 2);
  // A preset is no sample: the samples folder refuses it, and takes the sample.
  EXPECT_EQ(samples->OnDragOver(presetDrag.data.get(), true, false, false), kDropNone);
  EXPECT_EQ(Samples(r.hub), 2) << "the preset brought its sample";
  Drag sampleDrag(r, {sample});
  const size_t history = r.hub->HistorySize();
  EXPECT_EQ(samples->OnDragOver(sampleDrag.data.get(), true, false, false), kDropCopy);
  EXPECT_EQ(samples->OnDrop(sampleDrag.data.get(), kDropCopy, sampleDrag.allowed), 1);
  CorvelSetMenuTracker(nullptr);
  EXPECT_EQ(r.hub->HistorySize(), history + 1) << "one merge step";
}
