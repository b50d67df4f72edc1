// The program with its browser tree: a bank named on the command line opens
// through the memory's bridge, and the frame's menus reach its commands.
#include <cstdlib>

#include "app/CMainFrame.h"
#include "app/CorvelExplorerApp.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "platform/CorvelPCPlatform.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/bridges/ProgramRig.h"

TEST(BridgeShell, TheProgramOpensBanksAndRoutesItsFileCommandsToTheMemorysBridge) {
  BridgeTestApplication();
  ProgramSettings settings("tarrow-bridges-test-no-server");
  ScriptedBoxes boxes;
  ScriptedFiles files;
  TempDir dir;
  const std::filesystem::path bank = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(bank), 0);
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
