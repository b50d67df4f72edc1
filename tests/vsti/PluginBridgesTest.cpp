// The instances' browser trees in one process: each bridge answers to its
// own instance's frame, the MIDI program names are the memory's preset
// folder and follow a rename and a bank opened through the memory's bridge,
// and the status bar describes the node the frame shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CorvelDoc.h"
#include "app/CorvelFrameList.h"
#include "app/CorvelMessageBox.h"
#include "app/CCorvelStatusBar.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "app/CCorvelSplitter.h"
#include "browser/bridges/plugin/CorvelPluginBridges.h"
#include "browser/panes/CCorvelTreeView.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "dialogs/CAcquireDialog.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "resources/CorvelResources.h"
#include "support/TestRegistry.h"
#include "tests/vsti/VstTestHost.h"
#include "tests/host/HubBank.h"
#include "vsti/CorvelPluginFrame.h"
#include "vsti/CorvelVstEditor.h"
#include "vsti/CorvelVstInstrument.h"

namespace {
// Stands in for the host: the version query gets 2400 and every other opcode gets 0, so the
// instrument receives no further information from its host in these tests.
intptr_t QuietHost(OsVstEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == kOsVstHostVersion ? 2400 : 0;
}

// The two vectors grow together, so entry k of both belongs to the same update. An update without
// an object stores a null node. The nodes are kept as plain addresses for comparison and are not
// read through.
struct HintLog : CorvelDocView {
  void OnUpdate(int hint, const CCorvelHint* object) override {
    hints.push_back(hint);
    nodes.push_back(object ? object->node : nullptr);
  }
  std::vector<int> hints;
  std::vector<const void*> nodes;
};


// Presets at numbers 0, 5 and 130 (bank LSB 1, program 2), named in code.
int32_t SaveThreePresetBank(const std::filesystem::path& path) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  CCorvelData& bank = *manager.GetBank();
  SineBank::Fill(bank);
  const struct {
    int number;
    const char16_t* name;
  } presets[] = {{0, u"Sine"}, {5, u"Pad"}, {130, u"Bell"}};
  for (const auto& p : presets) {
    CCorvelPreset* preset = bank.presets->GetPreset(p.number);
    // A null answer means the number has no preset yet, so one is created and put there. A preset
    // that is already at the number is kept and merely renamed.
    if (!preset) {
      preset = new CCorvelPreset();
      bank.presets->ReplaceAt(preset, p.number);
    }
    // The length is counted in UTF-16 units without the terminator, for example 4 for "Sine".
    preset->SetName(p.name, static_cast<int32_t>(std::char_traits<char16_t>::length(p.name)));
  }
  return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
}

class PluginBridgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These cases drive the instrument's windows from this thread.
    if (QtApplicationOnAnotherThread()) {
      // The skip returns from SetUp, and the test body does not run in this process. TearDown
      // still runs, which is harmless because it just installs empty scripts.
      RunsAlone();
      GTEST_SKIP() << "ran in a process of its own";
    }
    // Qt reads the platform name when the application object is constructed, so the variables have
    // to be set before a test opens its first instrument. The offscreen platform needs no display.
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Points the documents folder into the test's own directory, so a lookup through this variable
    // does not lead to the user's real documents.
    setenv("XDG_DOCUMENTS_DIR", (reg_.dir() / "Documents").c_str(), 1);
    ASSERT_EQ(SaveThreePresetBank(reg_.dir() / "Three.tqb"), 0);
    // Answers message boxes without showing one. The lambda reads answer_ at the moment of the
    // question, so a test can change the reply halfway, and asked_ counts the questions.
    CorvelSetMessageBoxScript([this](const CorvelMessageBoxRequest&) {
      ++asked_;
      return answer_;
    });
  }
  // The scripts are set through free functions and outlast a test, while their lambdas hold the
  // fixture's address or references to a test's locals. They are cleared here so that no later
  // question calls into objects that are gone.
  void TearDown() override {
    CorvelSetMessageBoxScript({});
    CorvelSetFileDialogScript({});
  }

  // Hands over an instrument that is already open. Calling close() is left to the test, because
  // some cases check what remains after it.
  std::unique_ptr<CCorvelVstInstrument> Open() {
    auto instrument = std::make_unique<CCorvelVstInstrument>(&QuietHost, nullptr);
    instrument->open();
    return instrument;
  }
  static CCorvelVstEditor* Editor(CCorvelVstInstrument* i) { return static_cast<CCorvelVstEditor*>(i->getEditor()); }
  // Gives null when the instrument has no editor or when the editor's tree is of another type, so
  // the tests check the result before using it.
  static CCorvelPluginBridges* Tree(CCorvelVstInstrument* i) {
    return Editor(i) ? dynamic_cast<CCorvelPluginBridges*>(Editor(i)->Tree()) : nullptr;
  }
  // The bridge of the preset node at a position of the memory's preset folder.
  static CCorvelUiBridge* PresetBridge(CCorvelPluginBridges* tree, int pos) {
    CorvelNode* memory = tree->Root()->FindChildByKind(kNodeInstrument);
    CorvelNode* folder = memory ? memory->FindChildByKind(kNodeMemoryPresets) : nullptr;
    // The folder's children are asked for only after EnsurePopulated has succeeded. The position
    // counts children, not preset numbers: in the three-preset bank, position 1 is "Pad", whose
    // number is 5.
    if (!folder || !folder->EnsurePopulated() || pos >= static_cast<int>(folder->Children().size())) return nullptr;
    return tree->Map()->Find(folder->Children()[pos]);
  }
  // The first call, for index 0, fetches the count, and then each index is asked in turn. A full
  // memory gives 3 and three names. An empty one gives 1, but the '?' put into the name survives,
  // so the loop stops and the list is empty. A name that really began with '?' would end the list
  // too.
  static std::vector<std::string> ProgramNames(CCorvelVstInstrument* i, int channel = 0) {
    std::vector<std::string> names;
    OsVstMidiProgramName p{};
    const int count = i->getMidiProgramName(channel, &p);
    for (int k = 0; k < count; ++k) {
      // Cleared for each index so that the name of the previous program cannot pass for an answer.
      p = OsVstMidiProgramName{};
      p.thisProgramIndex = k;
      p.name[0] = '?';  // an empty memory answers 1 and fills nothing
      if (i->getMidiProgramName(channel, &p) != count || p.name[0] == '?') break;
      names.push_back(p.name);
    }
    return names;
  }

  TestRegistry reg_;
  // Questions are declined unless a test sets kIdsYes, so a save offer a test did not plan for is
  // turned down.
  int answer_ = kIdsNo;
  int asked_ = 0;
};
}  // namespace

TEST_F(PluginBridgesTest, TheFrameShowsTheMemoryThroughItsBridges) {
  auto instrument = Open();
  CCorvelPluginBridges* tree = Tree(instrument.get());
  ASSERT_NE(tree, nullptr);
  CCorvelInstrumentUiBridge* memory = tree->Memory();
  ASSERT_NE(memory, nullptr);
  CCorvelPluginFrame* frame = Editor(instrument.get())->Frame();
  EXPECT_EQ(frame->GetCurrentNodeUi(), memory) << "the route ends in the memory's bridge";
  EXPECT_EQ(memory->GetMainFrame()->Window(), frame);
  EXPECT_EQ(memory->Document(), frame->Document());
  EXPECT_EQ(memory->NodeKind(), kNodeInstrument);
  EXPECT_EQ(memory->OwnerUi(), tree->Map()->Find(tree->Root()));
  // The root has a bridge but no line in the tree, and the memory is that bridge's child.
  EXPECT_FALSE(static_cast<CorvelFrameNodeUi*>(tree->Map()->Find(tree->Root()))->ShownInTree());
  EXPECT_EQ(memory->ChildUiOfKind(kNodeMemoryPresets), tree->Map()->Find(memory->Node()->FindChildByKind(kNodeMemoryPresets)));
  EXPECT_EQ(memory->ChildUiOfKind(kNodeMemoryPreset), nullptr) << "presets lie in the folder, not the memory";
  // The frame's left pane is the instance's own browser over its own tree.
  auto* browser = dynamic_cast<CCorvelTabView*>(frame->Splitter()->LeftPane());
  ASSERT_NE(browser, nullptr);
  auto* page = dynamic_cast<CCorvelLeftSplitterView*>(browser->Page(0));
  ASSERT_NE(page, nullptr);
  // The browser is nested: the left pane is a tab view, its page 0 is a splitter, and the last row
  // of that splitter is the tree.
  auto* trees = dynamic_cast<CCorvelTreeView*>(page->Rows().back());
  ASSERT_NE(trees, nullptr);
  ASSERT_EQ(trees->topLevelItemCount(), 3);
  // The first top-level item belongs to a child of the memory, so the visible tree begins below
  // the memory itself.
  EXPECT_EQ(tree->Map()->Find(CCorvelUiBridge::NodeOfItem(trees->topLevelItem(0)))->Owner(), memory);
  instrument->close();
}

TEST_F(PluginBridgesTest, ProgramNamesFollowABankOpenedAndARenameThroughTheBridge) {
  auto instrument = Open();
  CCorvelPluginBridges* tree = Tree(instrument.get());
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(ProgramNames(instrument.get()).empty()) << "an empty memory names no program";

  ASSERT_TRUE(tree->OpenBank((reg_.dir() / "Three.tqb").u16string()));
  EXPECT_EQ(ProgramNames(instrument.get()), (std::vector<std::string>{"Sine", "Pad", "Bell"}));
  // Index 2 is "Bell". The return value is the number of programs, not the index, and the channel
  // asked here is 3, where ProgramNames used 0. Preset 130 splits into 1 * 128 + 2.
  OsVstMidiProgramName p{};
  p.thisProgramIndex = 2;
  EXPECT_EQ(instrument->getMidiProgramName(3, &p), 3);
  EXPECT_EQ(p.midiProgram, 2);
  EXPECT_EQ(p.midiBankLsb, 1) << "preset 130 is bank 1, program 2";
  EXPECT_EQ(p.midiBankMsb, 0);

  HintLog log;
  Editor(instrument.get())->Document()->AddView(&log);
  CCorvelUiBridge* pad = PresetBridge(tree, 1);
  ASSERT_NE(pad, nullptr);
  EXPECT_TRUE(pad->Rename(u"Strings"));
  EXPECT_EQ(ProgramNames(instrument.get()), (std::vector<std::string>{"Sine", "Strings", "Bell"}));
  // Stops the test before back() is called on an empty vector, which would be undefined. Just the
  // last hint is compared, so a rename may send others before it.
  ASSERT_FALSE(log.hints.empty());
  EXPECT_EQ(log.hints.back(), kHintNodeRenamed);
  EXPECT_EQ(log.nodes.back(), pad->Node());
  Editor(instrument.get())->Document()->RemoveView(&log);

  // A project restored later opens its bank through the same bridge.
  std::filesystem::copy_file(reg_.dir() / "Three.tqb", reg_.dir() / "Other.tqb");
  // The rename was made in memory and not written to Three.tqb, so the copy still holds "Pad". Its
  // return in the names shows that the file was read, and the different file name shows which one.
  Editor(instrument.get())->LoadBank((reg_.dir() / "Other.tqb").u16string());
  EXPECT_EQ(ProgramNames(instrument.get()), (std::vector<std::string>{"Sine", "Pad", "Bell"}));
  EXPECT_EQ(std::filesystem::path(Editor(instrument.get())->Hub()->fileName), reg_.dir() / "Other.tqb");
  instrument->close();
}

TEST_F(PluginBridgesTest, TwoInstancesKeepTheirOwnTreesFramesAndHints) {
  auto first = Open(), second = Open();
  CCorvelPluginBridges *a = Tree(first.get()), *b = Tree(second.get());
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(b->OpenBank((reg_.dir() / "Three.tqb").u16string()));
  EXPECT_TRUE(ProgramNames(first.get()).empty());
  EXPECT_EQ(ProgramNames(second.get()).size(), 3u);

  // The first frame stays the main window; the second's bridges still answer to theirs.
  ASSERT_EQ(CorvelFrameList::MainWindow(), Editor(first.get())->Frame());
  EXPECT_EQ(b->Memory()->GetMainFrame()->Window(), Editor(second.get())->Frame());
  EXPECT_EQ(a->Memory()->GetMainFrame()->Window(), Editor(first.get())->Frame());

  HintLog logA, logB;
  Editor(first.get())->Document()->AddView(&logA);
  Editor(second.get())->Document()->AddView(&logB);
  // The hint must reach one document with its number unchanged and the second memory's node as its
  // object, and leave the first document's log empty.
  b->BroadcastMemoryHint(48);
  EXPECT_TRUE(logA.hints.empty());
  ASSERT_EQ(logB.hints.size(), 1u);
  EXPECT_EQ(logB.hints[0], 48);
  EXPECT_EQ(logB.nodes[0], b->Memory()->Node());
  Editor(first.get())->Document()->RemoveView(&logA);
  Editor(second.get())->Document()->RemoveView(&logB);

  // The first instance goes; the second's tree and names stay whole.
  first->close();
  EXPECT_EQ(b->Memory()->GetMainFrame()->Window(), Editor(second.get())->Frame());
  EXPECT_EQ(ProgramNames(second.get()).size(), 3u);
  second->close();
}

TEST_F(PluginBridgesTest, ABridgeNoOpenFrameHoldsAnswersToNone) {
  auto instrument = Open();  // the frame finder is installed
  ASSERT_NE(Tree(instrument.get()), nullptr);
  CCorvelUiBridgeMap map(nullptr);
  CorvelRootNode root;
  CCorvelUiBridge* loose = CreateUiBridgeForNode(&root, nullptr, &map);
  ASSERT_NE(loose, nullptr);
  // An instrument with a frame is open at this point, so null shows that the bridge does not fall
  // back to some other frame.
  EXPECT_EQ(loose->GetMainFrame(), nullptr);
  EXPECT_EQ(loose->Document(), nullptr);
  std::vector<CCorvelUiBridge*> selection{loose};
  // The query takes the bridge itself out of the selection it is given.
  loose->SelectionQuery(&selection);
  EXPECT_TRUE(selection.empty());
  EXPECT_TRUE(loose->Rename(u"Elsewhere")) << "renames without a frame to tell";
  EXPECT_EQ(root.Name(), u"Elsewhere");
  instrument->close();
}

TEST_F(PluginBridgesTest, TheStatusBarDescribesTheNodeShownAndGoneNodesLeaveTheHistory) {
  auto instrument = Open();
  CCorvelPluginBridges* tree = Tree(instrument.get());
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->OpenBank((reg_.dir() / "Three.tqb").u16string()));
  CCorvelPluginFrame* frame = Editor(instrument.get())->Frame();
  frame->show();
  CCorvelUiBridge* bell = PresetBridge(tree, 2);
  ASSERT_NE(bell, nullptr);
  frame->SelectNode(bell, true, false);
  frame->UpdateStatusBar();
  EXPECT_EQ(frame->StatusBar()->PaneText(CCorvelStatusBar::kPaneDescription), bell->Description());
  // Without this, the comparison above would also hold if both texts were empty.
  EXPECT_FALSE(bell->Description().isEmpty());
  frame->SelectNode(tree->Memory(), true, false);
  frame->UpdateStatusBar();
  EXPECT_EQ(frame->StatusBar()->PaneText(CCorvelStatusBar::kPaneDescription), tree->Memory()->Description());

  // Opening another bank rebuilds the presets: no bridge of the old ones stays in the history.
  const CorvelFrameNodeUi* old = bell;
  ASSERT_TRUE(tree->OpenBank((reg_.dir() / "Three.tqb").u16string()));
  for (CorvelFrameNodeUi* ui : frame->History().Entries()) EXPECT_NE(ui, old);
  // Runs once more after the old nodes have gone, to show that the update copes with the rebuilt
  // tree.
  frame->UpdateStatusBar();
  instrument->close();
}

TEST_F(PluginBridgesTest, TheProjectsSaveOfferSavesThroughTheBridgeAskingForAName) {
  auto instrument = Open();
  CCorvelPluginBridges* tree = Tree(instrument.get());
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->OpenBank((reg_.dir() / "Three.tqb").u16string()));
  CorvelNexus* hub = Editor(instrument.get())->Hub();
  const std::filesystem::path target = reg_.dir() / "Saved.tqb";
  int dialogs = 0;
  std::filesystem::path offered;
  CorvelSetFileDialogScript([&](const CorvelFileDialogRequest& r) -> std::vector<std::filesystem::path> {
    ++dialogs;
    offered = r.initial;
    return {target};
  });
  // The bank was just loaded and has no changes, so the flag is set by hand to bring up the save
  // offer.
  hub->modified = true;
  answer_ = kIdsYes;
  void* data = nullptr;
  // Asking for the chunk is what triggers the offer: the message box is answered with yes, then
  // the file dialog script supplies the target. The chunk itself must still come back with a size
  // above 0.
  EXPECT_GT(instrument->getChunk(&data, false), 0);
  EXPECT_EQ(dialogs, 1) << "Save As runs although the bank has a file of its own";
  EXPECT_EQ(offered.filename(), "Three.tqb");
  // The bank's own format goes into a folder of the bank's name.
  EXPECT_EQ(std::filesystem::path(hub->fileName), target / "Saved.tqb");
  EXPECT_TRUE(std::filesystem::is_regular_file(hub->fileName));
  EXPECT_FALSE(hub->modified);

  // A cancelled Save As leaves the changes marked unsaved.
  CorvelSetFileDialogScript([&](const CorvelFileDialogRequest&) -> std::vector<std::filesystem::path> { return {}; });
  hub->modified = true;
  // The message box still answers yes, but the dialog returns no path. The host gets its chunk all
  // the same, so cancelling the save does not spoil the project's own data.
  EXPECT_GT(instrument->getChunk(&data, false), 0);
  EXPECT_TRUE(hub->modified);
  instrument->close();
}

TEST_F(PluginBridgesTest, AFramesCloseRequestSavesTheMemoryThroughTheBridge) {
  auto instrument = Open();
  CCorvelPluginBridges* tree = Tree(instrument.get());
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->OpenBank((reg_.dir() / "Three.tqb").u16string()));
  CorvelNexus* hub = Editor(instrument.get())->Hub();
  int dialogs = 0;
  CorvelSetFileDialogScript([&](const CorvelFileDialogRequest&) -> std::vector<std::filesystem::path> {
    ++dialogs;
    return {reg_.dir() / "Closed.tqb"};
  });
  hub->modified = true;
  answer_ = kIdsYes;
  // QWidget::close returns false when the widget refuses the close event. The memory is saved
  // during the request, yet the frame stays open until the instrument closes.
  EXPECT_FALSE(Editor(instrument.get())->Frame()->close()) << "the frame stays with its instance";
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(hub->fileName));
  // The chosen path becomes a folder and the bank file lies inside it, which is why the parent
  // path is compared.
  EXPECT_EQ(std::filesystem::path(hub->fileName).parent_path(), reg_.dir() / "Closed.tqb");
  EXPECT_FALSE(hub->modified);
  instrument->close();
}

TEST_F(PluginBridgesTest, TheAcquireDialogsRecordAndTonegrabStayEnabledAndDoNothing) {
  auto instrument = Open();
  CCorvelPluginBridges* tree = Tree(instrument.get());
  ASSERT_NE(tree, nullptr);
  CCorvelInstrumentUiBridge* memory = tree->Memory();
  ASSERT_NE(memory, nullptr);
  bool shown = false;
  std::vector<std::string> acted;
  // Queued before the command because the modal dialog keeps OnCommand from returning. The timer
  // fires inside the dialog's own event loop, and the captured locals are still alive then.
  QTimer::singleShot(0, [&] {
    auto* d = dynamic_cast<CAcquireDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    shown = true;
    for (int id : {CAcquireDialog::kIdRecord, CAcquireDialog::kIdTonegrab}) {
      QPushButton* b = d->Button(id);
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
      const int before = asked_;
      // A recorder would open its own window (or say no inputs are there) in
      // place of the next click's answer.
      b->click();
      QApplication::processEvents();
      // A button counts as having acted if a message box was asked or if another modal window, or
      // none, has replaced the dialog.
      if (asked_ != before || QApplication::activeModalWidget() != d) acted.push_back(b->text().toStdString());
      // Closes a window that came up over the dialog, so the next button is tried with the dialog
      // in front again.
      if (QApplication::activeModalWidget() != d) QApplication::activeModalWidget()->close();
    }
    // Ends the modal loop, which lets OnCommand return to the test.
    d->OnCancel();
  });
  memory->OnCommand(kCmdAcquireSamples);
  EXPECT_TRUE(shown) << "the Acquire dialog showed";
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(acted.empty()) << acted.front();
  instrument->close();
}
