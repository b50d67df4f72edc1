// The program with its browser tree: a bank named on the command line opens
// through the memory's bridge, and the frame's menus reach its commands.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CorvelExplorerApp.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "commands/K7LoadMergeCommands.h"
#include "dsp/CorvelDspCommand.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelTocEntry.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/bridges/ProgramRig.h"

// The program with its own settings, scripted boxes and file dialogs, and a
// bank to open.
class BridgeShell : public ::testing::Test {
 protected:
  void SetUp() override {
    BridgeTestApplication();
    ASSERT_EQ(SineBank::Save(bank), 0);
  }
  ProgramSettings settings{"tarrow-bridges-test-no-server"};
  ScriptedBoxes boxes;
  ScriptedFiles files;
  TempDir dir;
  const std::filesystem::path bank = dir.path() / "Sine.tqb";
};

TEST_F(BridgeShell, TheProgramOpensBanksAndRoutesItsFileCommandsToTheMemorysBridge) {
  CorvelBridgeShell::Register();
  {
    QuietApp app;
    app.SetScreenQuery(std::make_unique<WideScreen>());
    ASSERT_TRUE(app.InitInstance({QString::fromStdString(bank.string())}));
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    CorvelNexus* hub = frame->Document()->Hub();
    EXPECT_EQ(hub->fileName, bank.u16string());
    EXPECT_EQ(frame->Document()->PathName(), bank.u16string());
    EXPECT_EQ(frame->RouteUpdate(kCmdUndo).text, QStringLiteral("&Undo \tCtrl+Z"));
    EXPECT_FALSE(frame->RouteUpdate(kCmdUndo).enabled);
    EXPECT_TRUE(frame->RouteUpdate(kCmdSave).enabled);
    files.Choose(dir.path() / "Out.k7b");
    EXPECT_TRUE(frame->RouteCommand(kCmdExport));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "Out.k7b"));
    EXPECT_EQ(frame->Document()->PathName(), bank.u16string());
    // With the memory changed, closing asks first; Cancel keeps the window and the bank.
    hub->modified = true;
    boxes.Answer(u"The contents of the sampler's memory have changed.", kIdsCancel);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(boxes.Count(u"The contents of the sampler's memory have changed."), 1);
    ASSERT_NE(frame->Document(), nullptr);
    EXPECT_TRUE(frame->Document()->IsModified());
    boxes.rules.clear();
    boxes.Answer(u"The contents of the sampler's memory have changed.", kIdsNo);
    // The user closes the window: the document and its hub go, the tree before them.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(boxes.Count(u"The contents of the sampler's memory have changed."), 2);
    EXPECT_EQ(frame->Document(), nullptr);
    app.ExitInstance();
  }
}

namespace {
std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
void SaveBoxShot(const CorvelMessageBoxRequest& shown, const char* name) {
  CTcxMsgBox box(nullptr, shown);
  box.show();
  QApplication::processEvents();
  EXPECT_TRUE(box.grab().save(QString::fromStdString((std::filesystem::path(TARROW_BINARY_DIR) / name).string())));
  box.close();
}
int PresentSamples(CorvelNexus* hub) {
  CCorvelData* bank = hub->DataManager()->GetBank();
  return bank ? bank->samples->CountPresent() : -1;
}
}  // namespace

// Opening a file that is no bank, from the command line or File > Open and
// under either bank extension, says what is wrong and leaves the open bank
// open; a bank cut short after some of its objects opens with what it holds
// and says how many objects it lacks.
TEST_F(BridgeShell, AFileThatIsNoBankIsRefusedWithAMessageAndTheOpenBankStays) {
  const std::vector<uint8_t> good = FileBytes(bank);
  std::vector<uint8_t> random(2000);
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>(i * 131 + 7);
  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
    std::u16string says;
  };
  const Bad bad[] = {
      {"random", random, u"is not a valid QVX or Tarrow bank file."},
      {"empty", {}, u"is not a valid QVX or Tarrow bank file."},
      {"header", {good.begin(), good.begin() + 10}, u"is not a valid QVX or Tarrow bank file."},
      {"cut", {good.begin(), good.begin() + 40}, u"is damaged: it ends inside its table of contents"},
  };
  CorvelBridgeShell::Register();
  {
    // The command line names a file that is no bank: the program starts with
    // the empty bank and says why.
    const std::filesystem::path first = dir.path() / "Random.tqb";
    WriteBytes(first, random);
    QuietApp app;
    app.SetScreenQuery(std::make_unique<WideScreen>());
    ASSERT_TRUE(app.InitInstance({QString::fromStdString(first.string())}));
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    CorvelNexus* hub = frame->Document()->Hub();
    EXPECT_EQ(boxes.Count(u"is not a valid QVX or Tarrow bank file."), 1);
    EXPECT_NE(hub->fileName, first.u16string());

    files.Choose(bank);
    ASSERT_TRUE(frame->RouteCommand(kCmdOpen));
    ASSERT_EQ(hub->fileName, bank.u16string());
    ASSERT_EQ(PresentSamples(hub), 1);
    CCorvelData* open = hub->DataManager()->GetBank();
    for (const char* extension : {".tqb", ".k7b"}) {
      for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.name) + extension);
        const std::filesystem::path path = dir.path() / (std::string(b.name) + extension);
        WriteBytes(path, b.bytes);
        boxes.shown.clear();
        files.Choose(path);
        EXPECT_TRUE(frame->RouteCommand(kCmdOpen));
        EXPECT_EQ(boxes.Count(b.says), 1);
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_NE(boxes.shown.front().text.find(K7EscapeRichText(path.u16string())), std::u16string::npos);
        EXPECT_EQ(hub->DataManager()->GetBank(), open);
        EXPECT_EQ(hub->fileName, bank.u16string());
        EXPECT_EQ(frame->Document()->PathName(), bank.u16string());
        EXPECT_EQ(PresentSamples(hub), 1);
      }
    }
    // Cut after its table of contents and its first object: it opens, and
    // the message counts the objects the table lists that are not there.
    const std::filesystem::path cut = dir.path() / "Cut.tqb";
    {
      CCorvelTocEntryList toc;
      CCorvelPCFile whole(bank);
      ASSERT_EQ(CCorvelDataManager::ReadBankToc(&whole, &toc), 0);
      ASSERT_GE(toc.GetCount(), 2);
      WriteBytes(cut, {good.begin(), good.begin() + toc.GetEntry(1)->offset});
    }
    boxes.shown.clear();
    files.Choose(cut);
    EXPECT_TRUE(frame->RouteCommand(kCmdOpen));
    EXPECT_EQ(hub->fileName, cut.u16string());
    const int unread = hub->DataManager()->UnreadObjects();
    EXPECT_GE(unread, 1);
    EXPECT_EQ(boxes.Count(u"Part of the bank could not be read."), 1);
    EXPECT_EQ(boxes.Count(u": " + std::u16string(1, static_cast<char16_t>(u'0' + unread)) + u" of the objects"), 1);
    // As the user sees the two new boxes.
    ASSERT_FALSE(boxes.shown.empty());
    SaveBoxShot(boxes.shown.back(), "bridges_message_1353.png");
    boxes.shown.clear();
    files.Choose(dir.path() / "cut.k7b");
    EXPECT_TRUE(frame->RouteCommand(kCmdOpen));
    ASSERT_EQ(boxes.shown.size(), 1u);
    SaveBoxShot(boxes.shown.back(), "bridges_message_1352.png");

    // Import Samples with a WAV at a rate no bank stores: refused, saying the
    // rate and the range, and nothing comes into the bank.
    const std::filesystem::path wav = dir.path() / "Slow.wav";
    {
      CCorvelSample slow;
      slow.SetName(u"Slow", 4);
      slow.rate = 500;
      slow.channelFlags = kCvChannelMono;
      slow.frameCount = 0;
      CCorvelFileStream out(new CCorvelPCFile(wav), true, kCorvelOpenWrite);
      slow.WriteWav(&out, 2);
    }
    const int samplesBefore = PresentSamples(hub);
    // The processing's reports reach the program's box as its dialogs
    // library routes them (that library is not part of this test).
    CorvelDspSetMessageHandler([](int32_t, const std::u16string& text) {
      ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel});
    });
    boxes.shown.clear();
    files.Choose(wav);
    EXPECT_TRUE(frame->RouteCommand(kCmdImportSamples));
    EXPECT_EQ(boxes.Count(u"has a sample rate of 500 Hz; a sample's rate must be 1,000 to 768,000 Hz."), 1);
    EXPECT_EQ(PresentSamples(hub), samplesBefore);
    if (!boxes.shown.empty()) SaveBoxShot(boxes.shown.back(), "bridges_message_136_rate.png");
    CorvelDspSetMessageHandler(nullptr);
    app.ExitInstance();
  }
}
