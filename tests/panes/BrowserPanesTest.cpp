// The browser's panes over a real node tree: a document with a hub and the
// sine bank, the bridges, and a frame stand-in that records what the panes
// send it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelMessageEndpoints.h"
#include "app/CorvelMessages.h"
#include "browser/panes/CCorvelListView.h"
#include "browser/panes/CCorvelTreeView.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "browser/CorvelLibraryNodes.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "commands/K7ObjectCommands.h"
#include "platform/CorvelPCPlatform.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPCFile.h"
#include "support/ByteBuilder.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"
#include "support/ProgramSession.h"
#include "support/Screenshots.h"

namespace fs = std::filesystem;

namespace {
// The main frame as the panes see it: it keeps the UI objects it was told to show.
class FrameStandIn : public CorvelMessageWindow<QWidget> {
 public:
  FrameStandIn() {
    OnMessage(UWM_SELECT_NODE, [this](quintptr w, qintptr) {
      selected.push_back(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(w));
      return 0;
    });
    OnMessage(UWM_REFRESH_PANE, [this](quintptr, qintptr) {
      ++refreshes;
      return 0;
    });
  }
  std::vector<CorvelFrameNodeUi*> selected;
  int refreshes = 0;
};

struct Home {
  TempDir dir;
  std::string old;
  Home() {
    if (const char* h = std::getenv("HOME")) old = h;
    setenv("HOME", dir.path().c_str(), 1);
    fs::create_directories(dir / "Samples");
    std::ofstream(dir / "Samples" / "hat.wav") << "x";
  }
  ~Home() { setenv("HOME", old.c_str(), 1); }
};

struct PanesRig {
  Home home;
  BridgeRig rig;
  FrameStandIn frame;
  std::vector<int> routed;
  CorvelFrameNodeUi* current = nullptr;

  PanesRig() {
    LibraryServices() = {};
    FillMemory(rig);
  }
  CorvelBrowserContext Context() {
    CorvelBrowserContext c;
    c.frame = &frame;
    c.doc = rig.doc.get();
    c.map = &rig.map;
    c.root = rig.root.get();
    c.route = [this](int id) {
      routed.push_back(id);
      return true;
    };
    c.currentUi = [this] { return current; };
    return c;
  }
  CorvelNode* Folder(int kind) const { return rig.Instrument()->FindChildByKind(kind); }
};

QStringList TopTexts(const QTreeWidget& tree) {
  QStringList out;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) out << tree.topLevelItem(i)->text(0);
  return out;
}

QStringList ChildTexts(const QTreeWidgetItem* item) {
  QStringList out;
  for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
  return out;
}

// Names of a node's children in the node tree's order.
QStringList NodeNames(const CorvelNode* node) {
  QStringList out;
  for (const CorvelNode* c : node->Children()) out << QString::fromStdU16String(c->Name());
  return out;
}

void RunIdle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

TEST(BrowserTrees, EachTreeShowsOnlyItsOwnRootsNodes) {
  PanesRig r;
  CCorvelInstrumentTreeView memory(r.Context(), nullptr);
  CCorvelSystemTreeView system(r.Context(), nullptr);
  CCorvelLibraryTreeView library(r.Context(), nullptr);
  memory.OnUpdate(0, nullptr);
  system.OnUpdate(0, nullptr);
  library.OnUpdate(0, nullptr);
  // The memory itself is not shown: its folders stand at the top.
  EXPECT_EQ(TopTexts(memory), NodeNames(r.rig.Instrument()));
  EXPECT_EQ(memory.topLevelItemCount(), 3);
  ASSERT_EQ(system.topLevelItemCount(), 1);
  EXPECT_EQ(CCorvelUiBridge::NodeOfItem(system.topLevelItem(0))->GetKind(), kNodeDesktop);
  for (int i = 0; i < library.topLevelItemCount(); ++i)
    EXPECT_NE(CCorvelUiBridge::NodeOfItem(library.topLevelItem(i))->GetKind(), kNodeInstrument);
  // A node of another tree has no item here.
  EXPECT_EQ(memory.FindItem(r.rig.root->FindChildByKind(kNodeDesktop)), nullptr);
  EXPECT_EQ(memory.FindItem(r.rig.Instrument()), memory.invisibleRootItem());
  EXPECT_NE(system.FindItem(r.rig.root->FindChildByKind(kNodeDesktop)), system.invisibleRootItem());
}

TEST(BrowserTrees, ExpandingFillsTheFolderFromItsNodeAndAnEmptyFolderLosesItsButton) {
  PanesRig r;
  CCorvelInstrumentTreeView tree(r.Context(), nullptr);
  tree.OnUpdate(0, nullptr);
  QTreeWidgetItem* presets = tree.FindItem(r.Folder(kNodeMemoryPresets));
  ASSERT_NE(presets, nullptr);
  presets->setExpanded(true);
  EXPECT_EQ(ChildTexts(presets), NodeNames(r.Folder(kNodeMemoryPresets)));
  EXPECT_GT(presets->childCount(), 0);

  QTreeWidgetItem* multis = tree.FindItem(r.Folder(kNodeMemoryMultisetups));
  ASSERT_NE(multis, nullptr);
  if (r.Folder(kNodeMemoryMultisetups)->Children().empty()) {
    multis->setExpanded(true);
    EXPECT_FALSE(multis->isExpanded());
    EXPECT_EQ(multis->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
}

TEST(BrowserTrees, SelectingAnItemTellsTheFrameAndTheFramesChoiceSelectsQuietly) {
  PanesRig r;
  CCorvelInstrumentTreeView tree(r.Context(), nullptr);
  tree.OnUpdate(0, nullptr);
  QTreeWidgetItem* samples = tree.FindItem(r.Folder(kNodeMemorySamples));
  ASSERT_NE(samples, nullptr);
  tree.setCurrentItem(samples);
  ASSERT_EQ(r.frame.selected.size(), 1u);
  EXPECT_EQ(r.frame.selected[0], r.rig.map.Find(r.Folder(kNodeMemorySamples)));
  // Selecting populates the node without opening it.
  EXPECT_TRUE(r.Folder(kNodeMemorySamples)->HasFlag(kNodePopulated));

  tree.SelectUiObject(r.rig.map.Find(r.Folder(kNodeMemoryPresets)));
  EXPECT_EQ(tree.currentItem(), tree.FindItem(r.Folder(kNodeMemoryPresets)));
  EXPECT_EQ(r.frame.selected.size(), 1u) << "the frame's own choice is not reported back";
  tree.SelectUiObject(nullptr);
  EXPECT_EQ(tree.currentItem(), nullptr);

  // Keys: Backspace goes back, Delete deletes, through the frame.
  QTest::keyClick(&tree, Qt::Key_Backspace);
  QTest::keyClick(&tree, Qt::Key_Delete);
  EXPECT_EQ(r.routed, (std::vector<int>{32782, 32789}));
}

TEST(BrowserTrees, NewObjectsAreAppendedAndStandInTreeOrderAfterTheIdlePass) {
  PanesRig r;
  CCorvelInstrumentTreeView tree(r.Context(), nullptr);
  tree.OnUpdate(0, nullptr);
  CorvelNode* presets = r.Folder(kNodeMemoryPresets);
  QTreeWidgetItem* item = tree.FindItem(presets);
  item->setExpanded(true);
  const int before = item->childCount();
  // Numbers below and above the existing ones: the folder keeps ascending numbers.
  ASSERT_TRUE(r.rig.hub->Submit(new K7AddObjectCommand(r.rig.hub, kTagPreset, 40, u"Late"), true));
  ASSERT_TRUE(r.rig.hub->Submit(new K7AddObjectCommand(r.rig.hub, kTagPreset, 20, u"Middle"), true));
  ASSERT_EQ(static_cast<int>(presets->Children().size()), before + 2);
  item = tree.FindItem(presets);
  EXPECT_EQ(item->childCount(), before + 2);
  EXPECT_NE(tree.PendingFlags() & CCorvelTreeView::kPendingSort, 0);
  EXPECT_FALSE(tree.updatesEnabled()) << "drawing waits for the idle pass";
  RunIdle();
  EXPECT_EQ(tree.PendingFlags(), 0);
  EXPECT_TRUE(tree.updatesEnabled());
  EXPECT_EQ(ChildTexts(tree.FindItem(presets)), NodeNames(presets));

  // Undo removes the item again.
  r.rig.hub->Undo();
  RunIdle();
  EXPECT_EQ(ChildTexts(tree.FindItem(presets)), NodeNames(presets));
}

TEST(BrowserTrees, TheIdlePassesReSortKeepsTheCaretAndTellsTheFrameNothing) {
  PanesRig r;
  CCorvelInstrumentTreeView tree(r.Context(), nullptr);
  tree.OnUpdate(0, nullptr);
  CorvelNode* presets = r.Folder(kNodeMemoryPresets);
  tree.FindItem(presets)->setExpanded(true);
  ASSERT_TRUE(r.rig.hub->Submit(new K7AddObjectCommand(r.rig.hub, kTagPreset, 40, u"Late"), true));
  RunIdle();
  // A preset numbered before the last is appended after it, then sorted before it.
  ASSERT_TRUE(r.rig.hub->Submit(new K7AddObjectCommand(r.rig.hub, kTagPreset, 20, u"Middle"), true));
  QTreeWidgetItem* folder = tree.FindItem(presets);
  QTreeWidgetItem* added = folder->child(folder->childCount() - 1);
  ASSERT_EQ(NodeNames(presets).indexOf(added->text(0)), folder->childCount() - 2) << "appended, not yet sorted";
  tree.SelectUiObject(r.rig.map.Find(CCorvelUiBridge::NodeOfItem(added)));
  ASSERT_EQ(tree.currentItem(), added);
  const size_t told = r.frame.selected.size();
  RunIdle();
  EXPECT_EQ(ChildTexts(tree.FindItem(presets)), NodeNames(presets));
  EXPECT_EQ(tree.currentItem(), added) << "the caret stays on the row it was on";
  EXPECT_EQ(r.frame.selected.size(), told) << "the frame goes on showing what it showed";
}

TEST(BrowserTrees, ARebuildBeforeTheIdlePassLetsGoOfTheRowsItRemoves) {
  // An import adds objects (a resort of their folder waits for the idle pass)
  // and its refresh then rebuilds the memory's rows; the pass that follows
  // must sort what is shown now, not the rows taken away (ASan saw this).
  PanesRig r;
  CCorvelInstrumentTreeView tree(r.Context(), nullptr);
  tree.OnUpdate(0, nullptr);
  CorvelNode* presets = r.Folder(kNodeMemoryPresets);
  tree.FindItem(presets)->setExpanded(true);
  ASSERT_TRUE(r.rig.hub->Submit(new K7AddObjectCommand(r.rig.hub, kTagPreset, 20, u"Middle"), true));
  ASSERT_NE(tree.PendingFlags() & CCorvelTreeView::kPendingSort, 0);
  tree.setCurrentItem(tree.FindItem(presets)->child(0));
  CCorvelHint hint{r.rig.Instrument(), 0};
  r.rig.doc->UpdateAllViews(1, &hint);
  RunIdle();
  EXPECT_EQ(tree.PendingFlags(), 0);
  EXPECT_EQ(TopTexts(tree), NodeNames(r.rig.Instrument()));
  QTreeWidgetItem* rebuilt = tree.FindItem(presets);
  ASSERT_NE(rebuilt, nullptr);
  rebuilt->setExpanded(true);
  EXPECT_EQ(ChildTexts(rebuilt), NodeNames(presets));
}

TEST(BrowserTrees, TheMemorysReplacementClearsOnlyTheSamplerTree) {
  PanesRig r;
  CCorvelInstrumentTreeView memory(r.Context(), nullptr);
  CCorvelSystemTreeView system(r.Context(), nullptr);
  memory.OnUpdate(0, nullptr);
  system.OnUpdate(0, nullptr);
  ASSERT_GT(memory.topLevelItemCount(), 0);
  CCorvelHint hint{r.rig.Instrument(), 0};
  r.rig.doc->UpdateAllViews(9, &hint);
  EXPECT_EQ(memory.topLevelItemCount(), 0);
  EXPECT_EQ(system.topLevelItemCount(), 1);
  // The refresh that follows a load fills it again.
  r.rig.doc->UpdateAllViews(1, &hint);
  EXPECT_EQ(TopTexts(memory), NodeNames(r.rig.Instrument()));
}

TEST(BrowserTrees, RenamingAFolderInPlaceGoesThroughItsBridge) {
  PanesRig r;
  CCorvelSystemTreeView tree(r.Context(), nullptr);
  tree.OnUpdate(0, nullptr);
  QTreeWidgetItem* desktop = tree.topLevelItem(0);
  desktop->setExpanded(true);
  QTreeWidgetItem* folder = nullptr;
  for (int i = 0; i < desktop->childCount(); ++i)
    if (desktop->child(i)->text(0) == "Samples") folder = desktop->child(i);
  ASSERT_NE(folder, nullptr);
  tree.setCurrentItem(folder);
  // Whether a folder of the disk may be renamed is its node's flag; the
  // command's enable rule follows it.
  EXPECT_EQ(tree.CanEditLabel(), CCorvelUiBridge::NodeOfItem(folder)->HasFlag(kNodeRenamable));
  // A memory folder may not be renamed.
  CCorvelInstrumentTreeView memory(r.Context(), nullptr);
  memory.OnUpdate(0, nullptr);
  memory.setCurrentItem(memory.topLevelItem(0));
  EXPECT_FALSE(memory.CanEditLabel());
  EXPECT_FALSE(memory.OnCommand(CCorvelTreeView::kCmdRename));
}

TEST(BrowserTrees, CommonAncestorOfItems) {
  PanesRig r;
  CCorvelInstrumentTreeView tree(r.Context(), nullptr);
  tree.OnUpdate(0, nullptr);
  QTreeWidgetItem* presets = tree.FindItem(r.Folder(kNodeMemoryPresets));
  presets->setExpanded(true);
  ASSERT_GE(presets->childCount(), 1);
  QTreeWidgetItem* a = presets->child(0);
  QTreeWidgetItem* samples = tree.FindItem(r.Folder(kNodeMemorySamples));
  QTreeWidgetItem* top = tree.invisibleRootItem();
  EXPECT_EQ(tree.CommonAncestor(a, a), a);
  EXPECT_EQ(tree.CommonAncestor(a, presets), presets);
  EXPECT_EQ(tree.CommonAncestor(presets, a), presets);
  EXPECT_EQ(tree.CommonAncestor(a, samples), top);
  EXPECT_EQ(tree.CommonAncestor(nullptr, a), top);
}

TEST(BankHeader, ShowsTheBankAndSelectsTheMemory) {
  PanesRig r;
  CInstrumentListView header(r.Context(), nullptr);
  header.OnUpdate(0, nullptr);
  ASSERT_EQ(header.topLevelItemCount(), 1);
  const QString name = QString::fromStdU16String(r.rig.Instrument()->Name());
  // A new bank shows the hub's default name, a bank without a name "Untitled".
  EXPECT_EQ(header.topLevelItem(0)->text(0), name + "\r\n(Untitled.tqb)");
  r.rig.hub->fileName.clear();
  EXPECT_EQ(header.FormatBankTitle(), name + "\r\n(Untitled)");
  r.rig.hub->fileName = u"/tmp/banks/Strings.tqb";
  CCorvelHint hint{r.rig.Instrument(), 0};
  header.OnUpdate(4, &hint);
  EXPECT_EQ(header.topLevelItem(0)->text(0), name + "\r\n(Strings.tqb)");

  CCorvelUiBridge* memory = r.rig.map.Find(r.rig.Instrument());
  header.SelectUiObject(memory);
  EXPECT_TRUE(header.topLevelItem(0)->isSelected());
  EXPECT_TRUE(r.frame.selected.empty());
  header.SelectUiObject(r.rig.map.Find(r.Folder(kNodeMemoryPresets)));
  EXPECT_FALSE(header.topLevelItem(0)->isSelected());

  header.resize(220, 40);
  header.show();
  QApplication::processEvents();
  const QPoint row = header.visualItemRect(header.topLevelItem(0)).center();
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, row);
  ASSERT_EQ(r.frame.selected.size(), 1u);
  EXPECT_EQ(r.frame.selected[0], memory);
  EXPECT_FALSE(header.RowHighlighted());
}

TEST(BrowserTabs, ThreePagesWithFixedRowsAndEqualTabs) {
  PanesRig r;
  CCorvelTabView tabs(r.Context(), nullptr);
  ASSERT_EQ(tabs.PageCount(), 3);
  EXPECT_EQ(tabs.TabBar()->tabText(0), "Sampler");
  EXPECT_EQ(tabs.TabBar()->tabText(1), "System");
  EXPECT_EQ(tabs.TabBar()->tabText(2), "Library");
  EXPECT_EQ(tabs.TabBar()->shape(), QTabBar::RoundedSouth);
  tabs.resize(250, 570);
  tabs.show();
  QApplication::processEvents();
  const int w0 = tabs.TabBar()->tabRect(0).width();
  for (int i = 1; i < 3; ++i) EXPECT_NEAR(tabs.TabBar()->tabRect(i).width(), w0, 1);
  auto* sampler = dynamic_cast<CCorvelLeftSplitterView*>(tabs.Page(0));
  ASSERT_NE(sampler, nullptr);
  ASSERT_EQ(sampler->Rows().size(), 2u);
  auto* header = dynamic_cast<CInstrumentListView*>(sampler->Rows()[0]);
  auto* tree = dynamic_cast<CCorvelInstrumentTreeView*>(sampler->Rows()[1]);
  ASSERT_TRUE(header && tree);
  EXPECT_EQ(header->topLevelItemCount(), 1);
  EXPECT_EQ(TopTexts(*tree), NodeNames(r.rig.Instrument()));
  // The bar between the rows takes no drag.
  const QList<int> before = sampler->Splitter()->sizes();
  QSplitterHandle* bar = sampler->Splitter()->handle(1);
  QTest::mousePress(bar, Qt::LeftButton, {}, bar->rect().center());
  QTest::mouseMove(bar, bar->rect().center() + QPoint(0, 80));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->rect().center() + QPoint(0, 80));
  EXPECT_EQ(sampler->Splitter()->sizes(), before);
  EXPECT_EQ(bar->cursor().shape(), Qt::ArrowCursor);

  // The frame's choice reaches every page's rows.
  tabs.SelectUiObject(r.rig.map.Find(r.Folder(kNodeMemoryPresets)));
  EXPECT_EQ(tree->currentItem(), tree->FindItem(r.Folder(kNodeMemoryPresets)));
  EXPECT_FALSE(header->topLevelItem(0)->isSelected());

  tree->FindItem(r.Folder(kNodeMemoryPresets))->setExpanded(true);
  tree->FindItem(r.Folder(kNodeMemorySamples))->setExpanded(true);
  RunIdle();
  EXPECT_TRUE(tabs.grab().save(QString::fromStdString((ScreenshotDir() / "browser-panes.png").string())));
}

TEST(BrowserInTheProgram, TheFrameShowsTheBrowserAndFollowsItsChoice) {
  ProgramSession program("tarrow-panes-test-no-server");
  ASSERT_TRUE(program.Start({}, "Sine.tqb", QSize(1000, 640))) << "the left pane holds the browser";
  CMainFrame* frame = program.Frame();
  CInstrumentListView* header = program.Header();
  CCorvelInstrumentTreeView* tree = program.Tree();
  EXPECT_TRUE(header->topLevelItem(0)->text(0).endsWith("(Sine.tqb)"));
  ASSERT_EQ(tree->topLevelItemCount(), 3);

  // A click on a folder: the frame shows it, and its history has it.
  QTreeWidgetItem* presets = nullptr;
  for (int i = 0; i < 3; ++i)
    if (CCorvelUiBridge::NodeOfItem(tree->topLevelItem(i))->GetKind() == kNodeMemoryPresets)
      presets = tree->topLevelItem(i);
  ASSERT_NE(presets, nullptr);
  ASSERT_TRUE(program.Click(presets));
  RunIdle();
  auto* presetsUi = dynamic_cast<CCorvelUiBridge*>(program.CurrentUi());
  ASSERT_NE(presetsUi, nullptr);
  EXPECT_EQ(presetsUi->Node()->GetKind(), kNodeMemoryPresets);
  // The right-hand pane lists the folder.
  auto* list = program.Shown<CCorvelListView>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Bridge(), presetsUi);
  EXPECT_EQ(list->List()->topLevelItemCount(), static_cast<int>(presetsUi->Node()->Children().size()));
  presets->setExpanded(true);
  RunIdle();
  EXPECT_GT(presets->childCount(), 0);
  // The frame's own choice (the memory, as Back to the start would show it) moves the tree's selection.
  frame->SelectNode(header->MemoryUi(), false, false);
  EXPECT_EQ(tree->currentItem(), nullptr);
  EXPECT_TRUE(header->topLevelItem(0)->isSelected());
  frame->SelectNode(presetsUi, false, false);
  EXPECT_EQ(tree->currentItem(), presets);
  EXPECT_FALSE(header->topLevelItem(0)->isSelected());
  EXPECT_TRUE(program.Screenshot("main-frame-browser.png"));
  EXPECT_TRUE(program.Close());
}

namespace {
// A bank with neither presets nor samples, saved where the program starts from.
int SaveEmptyBank(const fs::path& path) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
}

// A tenth of a second of a mono 16-bit 44.1 kHz Wave file.
fs::path WriteShortWave(const fs::path& path) {
  constexpr uint32_t kFrames = 4410;
  bytes_test::ByteBuilder b(true);
  b.Tag("RIFF").U32(36 + 2 * kFrames).Tag("WAVE").Tag("fmt ").U32(16).U16(1).U16(1).U32(44100).U32(88200).U16(2).U16(16);
  b.Tag("data").U32(2 * kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) b.U16(static_cast<uint16_t>(static_cast<int16_t>((i % 100) * 200 - 10000)));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.out.data()), b.out.size());
  return path;
}

// Whether the tree draws an expander in front of the item, as Qt decides it.
bool HasExpander(const QTreeWidgetItem* item) {
  return item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator ||
         (item->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicatorWhenChildless && item->childCount() > 0);
}
}  // namespace

// A folder's expander goes with its last entry when an undo takes the entry
// away, and comes back when a redo puts it back, whether the folder was open.
TEST(BrowserInTheProgram, AFoldersExpanderGoesWithItsLastEntryAndComesBackWithIt) {
  struct Case {
    const char* what;
    int folder;
    bool open;
  };
  for (const Case& c : {Case{"a new preset", kNodeMemoryPresets, true}, Case{"a new preset", kNodeMemoryPresets, false},
                        Case{"an imported sample", kNodeMemorySamples, true},
                        Case{"an imported sample", kNodeMemorySamples, false}}) {
    SCOPED_TRACE(std::string(c.what) + (c.open ? ", folder open" : ", folder closed"));
    ProgramSession program("tarrow-panes-test-no-server");
    ASSERT_TRUE(program.Start(&SaveEmptyBank, "Empty.tqb", QSize(1000, 640)));
    QTreeWidgetItem* folder = program.FolderAsItIs(c.folder);
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(program.Click(folder));
    // The folder's row may be made again by what follows: its node stays.
    CorvelNode* node = CCorvelUiBridge::NodeOfItem(folder);
    ASSERT_TRUE(node->Children().empty());
    EXPECT_FALSE(HasExpander(folder)) << "an empty folder has none";

    TempDir waves;
    if (c.folder == kNodeMemoryPresets) {
      ASSERT_TRUE(program.Choose({"Presets", "New Preset"}));
    } else {
      program.files.answers.push_back({WriteShortWave(waves / "hat.wav")});
      program.WhenModal([](QWidget* modal) {
        for (QCheckBox* box : modal->findChildren<QCheckBox*>())
          if (box->text() == QStringLiteral("&Build Preset")) box->setChecked(false);
        for (QPushButton* b : modal->findChildren<QPushButton*>())
          if (b->text() == QStringLiteral("Import")) b->click();
      });
      ASSERT_TRUE(program.Choose({"File", "Import Samples..."}));
    }
    ASSERT_TRUE(program.PumpUntil([&] { return node->Children().size() == 1; })) << "the folder got its entry";
    folder = program.FolderAsItIs(c.folder);
    ASSERT_NE(folder, nullptr);
    folder->setExpanded(c.open);
    program.Pump();
    EXPECT_TRUE(HasExpander(folder)) << "the folder holds an entry";

    ASSERT_TRUE(program.Choose({"Edit", "Undo"}));
    ASSERT_TRUE(program.PumpUntil([&] { return node->Children().empty(); }));
    program.Pump(10);
    folder = program.FolderAsItIs(c.folder);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->childCount(), 0);
    EXPECT_FALSE(HasExpander(folder)) << "the undo took the folder's last entry away";
    EXPECT_FALSE(folder->isExpanded());
    if (c.folder == kNodeMemorySamples && c.open)
      EXPECT_TRUE(program.Screenshot("browser-folder-emptied-by-undo.png"));

    ASSERT_TRUE(program.Choose({"Edit", "Redo"}));
    ASSERT_TRUE(program.PumpUntil([&] { return node->Children().size() == 1; }));
    program.Pump(10);
    folder = program.FolderAsItIs(c.folder);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(HasExpander(folder)) << "the redo put the entry back";
    folder->setExpanded(true);
    program.Pump();
    EXPECT_EQ(folder->childCount(), 1);
    EXPECT_TRUE(program.Close());
  }
}

namespace {
// The popup the next right-click opens, as the user meets it: it must be a
// popup window (a window manager decorates anything else and gives it focus
// like a document window), and one click on the item named runs it.
struct PopupClick {
  bool sawPopup = false;
  bool sawItem = false;
  Qt::WindowType type = Qt::Widget;
  void Arm(const QString& item) {
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, waited, item] {
      QMenu* menu = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
      if (!menu && waited->elapsed() < 5000) return;
      timer->stop();
      timer->deleteLater();
      delete waited;
      if (!menu) return;
      type = menu->windowType();
      sawPopup = QApplication::activePopupWidget() == menu;
      for (QAction* a : menu->actions())
        if (ProgramSession::PlainText(a->text()) == item) {
          sawItem = true;
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
          break;
        }
      // Whatever went wrong, the menu's loop must end for the test to go on.
      if (menu->isVisible()) menu->close();
    });
    timer->start();
  }
};

void RightClick(QAbstractItemView* view, const QRect& itemRect) {
  const QPoint at = itemRect.center();
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &e);
}
}  // namespace

TEST(BrowserInTheProgram, ContextMenusArePopupsThatRunTheirItemOnOneClick) {
  ProgramSession program("tarrow-panes-test-no-server");
  ASSERT_TRUE(program.Start({}, "Sine.tqb", QSize(1000, 640)));
  CCorvelInstrumentTreeView* tree = program.Tree();
  QTreeWidgetItem* presets = program.Folder(kNodeMemoryPresets);
  ASSERT_NE(presets, nullptr);
  const int before = presets->childCount();

  // The tree's folder: New Preset, picked with one click.
  PopupClick onTree;
  onTree.Arm("New Preset");
  RightClick(tree, tree->visualItemRect(presets));
  RunIdle();
  EXPECT_EQ(onTree.type, Qt::Popup);
  EXPECT_TRUE(onTree.sawPopup) << "the menu is the application's active popup";
  EXPECT_TRUE(onTree.sawItem);
  EXPECT_TRUE(ProgramSession::PumpUntil([&] { return presets->childCount() == before + 1; }))
      << "one click ran New Preset";

  // The folder's list on the right: a row's menu is a popup too.
  ASSERT_TRUE(program.Click(presets));
  RunIdle();
  auto* list = program.Shown<CCorvelListView>();
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->List()->topLevelItemCount(), 0);
  PopupClick onList;
  onList.Arm("");
  RightClick(list->List(), list->List()->visualItemRect(list->List()->topLevelItem(0)));
  RunIdle();
  EXPECT_EQ(onList.type, Qt::Popup);
  EXPECT_TRUE(onList.sawPopup);
  // No menu is left on screen.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMenu*>(w)) EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(program.Close());
}
