// The program's menus on the browser's nodes: each node kind's context menu
// with its items in the states the commands give them, the object menus, and
// drops that ask which command to run.
#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <fstream>

#include <QMenuBar>

#include "app/CMainFrame.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "resources/CorvelMenus.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"

namespace fs = std::filesystem;

namespace {
class KindNode final : public CorvelNode {
 public:
  KindNode(CorvelNode* parent, int kind, const std::u16string& name)
      : CorvelNode(parent, kTagNone, 0), kind_(kind) {
    AssignName(name);
  }
  int GetKind() const override { return kind_; }

 private:
  int kind_;
};

fs::path Screenshots() {
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  return out;
}

// The menu as it opens: each item in the state and caption its command gives
// it through the route of the node's bridge, its owners and the memory's bridge.
void ApplyRoute(QMenu* menu, CCorvelUiBridge* node, CCorvelUiBridge* memory) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const CorvelCommandUpdate u = CorvelCommandRoute({node, memory}).Update(a->data().toInt());
    a->setEnabled(u.enabled);
    if (u.text) a->setText(*u.text);
  }
}

// Each item as its text after a state, '+' enabled or '.' grayed; "-" a separator.
QStringList Items(QMenu* menu, CCorvelUiBridge* node, CCorvelUiBridge* memory) {
  ApplyRoute(menu, node, memory);
  QStringList out;
  for (QAction* a : menu->actions())
    out << (a->isSeparator() ? QStringLiteral("-") : (a->isEnabled() ? "+" : ".") + a->text());
  return out;
}

struct MenuRig {
  BridgeRig rig;
  MenuRig() {
    if (rig.hub->Engine()) rig.hub->Engine()->realTime = false;
    FillMemory(rig);
  }
  CCorvelUiBridge* Add(int kind, const std::u16string& name = u"n") {
    auto* n = new KindNode(rig.root.get(), kind, name);
    n->Attach();
    return rig.map.Find(n);
  }
};
}  // namespace

TEST(ContextMenus, EachNodeKindShowsItsItemsInTheStatesOfTheirCommands) {
  MenuRig m;
  // Delete waits for a selection of items that may be deleted; the views start Rename.
  const QStringList systemFolder{"+E&xplore", "-", ".Rena&me\tF2", ".&Delete", "-",
                                 "+&New Folder", "-", "+Re&fresh\tF5", "-", "+Prope&rties"};
  const struct {
    int kind;
    int menu;
    QStringList items;
  } cases[] = {
      {kNodeSystemFolder, 110, systemFolder},
      {kNodeSystemDrive, 110, systemFolder},
      {kNodeDesktop, 110, systemFolder},
      {kNodeSystemTqFile, 173, {"+&Load", "+&Merge", "-", ".Rena&me\tF2", ".&Delete", "-", "+Prope&rties"}},
      // An audio file is auditioned through Play until its preview is open.
      {kNodeSystemAudioFile,
       370,
       {"+&Import...", "+Ac&quire...", ".&Audition", "-", ".Rena&me\tF2", ".&Delete", "-", "+Prope&rties"}},
      {kNodeSystemBankSample, 363, {"+&Audition", "+&Merge"}},
      {kNodeLibrarySample, 363, {"+&Audition", "+&Merge"}},
      {kNodeSystemBankPreset, 364, {"+&Audition on Current Channel", "+&Merge"}},
      {kNodeLibraryPreset, 364, {"+&Audition on Current Channel", "+&Merge"}},
      {kNodeSystemBankMultisetup, 365, {"+&Merge"}},
      {kNodeK7CdBank, 108, {"+&Load", "+&Merge"}},
      // Update Library is the document's, past the bridges.
      {kNodeLibraryBanksFolder, 109, {".&Update Library..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CCorvelUiBridge* b = m.Add(c.kind);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->contextMenuId, c.menu);
    m.rig.frame.selection = {b};
    std::unique_ptr<QMenu> menu(b->GetContextMenu(false));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QString::fromUtf8(CorvelFindMenuResource(c.menu)->popups[0].title));
    EXPECT_EQ(Items(menu.get(), b, m.rig.Bridge()), c.items);
  }

  // A list row's menu loses New Folder and the separator it leaves doubled.
  CCorvelUiBridge* folder = m.Add(kNodeSystemFolder);
  std::unique_ptr<QMenu> row(folder->GetContextMenu(true));
  ASSERT_TRUE(row);
  QStringList texts;
  for (QAction* a : row->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(texts, (QStringList{"E&xplore", "-", "Rena&me\tF2", "&Delete", "-", "Re&fresh\tF5", "-", "Prope&rties"}));

  // The memory's own menu: its file commands, all enabled with room for samples.
  m.rig.frame.selection = {m.rig.Bridge()};
  std::unique_ptr<QMenu> memory(m.rig.Bridge()->GetContextMenu(false));
  ASSERT_TRUE(memory);
  EXPECT_EQ(Items(memory.get(), m.rig.Bridge(), nullptr),
            (QStringList{"+Open &Bank...\tCtrl+O", "+&Merge...\tCtrl+M", "+Save &As...", "-", "+&Import Samples...",
                         "+Ac&quire Samples...\tCtrl+Q", "-", "+&Preferences..."}));

  // Two items selected: the one-item commands gray, Merge takes them all.
  CCorvelUiBridge* sample = m.Add(kNodeSystemBankSample);
  m.rig.frame.selection = {sample, sample};
  std::unique_ptr<QMenu> two(sample->GetContextMenu(true));
  EXPECT_EQ(Items(two.get(), sample, m.rig.Bridge()), (QStringList{".&Audition", "+&Merge"}));

  // While a sample sounds the audition items offer to stop it.
  CorvelNode* memorySample = m.rig.Instrument()->FindMemoryFolder(kTagSample)->FindChildByNumber(1);
  ASSERT_NE(memorySample, nullptr);
  m.rig.frame.selection = {m.rig.map.Find(memorySample)};
  m.rig.Bridge()->OnCommand(kCmdAuditionMemorySample);
  ASSERT_TRUE(m.rig.hub->Execution()->AuditionActive());
  m.rig.frame.selection = {sample};
  std::unique_ptr<QMenu> sounding(sample->GetContextMenu(false));
  EXPECT_EQ(Items(sounding.get(), sample, m.rig.Bridge()), (QStringList{"+&Stop Audition", "+&Merge"}));
  ApplyRoute(sounding.get(), sample, m.rig.Bridge());
  EXPECT_TRUE(sounding->grab().save(QString::fromStdString((Screenshots() / "context-menu-sample.png").string())));
  EXPECT_TRUE(m.rig.Bridge()->StopAnyAudition());

  CCorvelUiBridge* audio = m.Add(kNodeSystemAudioFile, u"take.wav");
  m.rig.frame.selection = {audio};
  std::unique_ptr<QMenu> shot(audio->GetContextMenu(false));
  ApplyRoute(shot.get(), audio, m.rig.Bridge());
  EXPECT_TRUE(shot->grab().save(QString::fromStdString((Screenshots() / "context-menu-audio-file.png").string())));
}

TEST(ObjectMenus, ObjectsOfBanksOutsideTheMemoryPutTheirMenuIntoTheMenuBar) {
  MenuRig m;
  QWidget bar;
  const struct {
    int kind;  // 0: the memory
    const char* title;
    QStringList items;
  } cases[] = {
      {kNodeSystemBankSample, "&Sample", {"&Audition", "&Merge"}},
      {kNodeLibraryPreset, "&Preset", {"&Audition on Current Channel", "&Merge"}},
      {kNodeSystemBankMultisetup, "&Multisetup", {"&Merge"}},
      {0, "&Multisetup", {"&Store...", "&Export..."}},
      {kNodeSystemFolder, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CCorvelUiBridge* b = c.kind ? m.Add(c.kind) : m.rig.Bridge();
    const std::vector<QMenu*> popups = b->CreateObjectMenus(&bar);
    if (!c.title) {
      EXPECT_TRUE(popups.empty());
      continue;
    }
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->parent(), &bar);
    EXPECT_EQ(popups[0]->title(), QString::fromUtf8(c.title));
    QStringList texts;
    for (QAction* a : popups[0]->actions()) texts << a->text();
    EXPECT_EQ(texts, c.items);
    delete popups[0];
  }
}

TEST(DropMenus, ADropThatAsksShowsItsMenuAndRunsThePickedCommand) {
  MenuRig m;
  TempDir dir;
  const fs::path wave = dir / "take.wav";
  std::ofstream(wave) << "RIFF";
  std::vector<std::u16string> acquired;
  CorvelSetAcquireDialog([&](QWidget*, CCorvelInstrumentUiBridge*, const std::u16string& file, bool) {
    acquired.push_back(file);
  });
  // The user's pick, and what the shown menu held.
  int pick = 0;
  QStringList shown;
  QString shownDefault;
  CorvelSetMenuTracker([&](QMenu* popup, const QPoint&) -> QAction* {
    shown.clear();
    QAction* picked = nullptr;
    for (QAction* a : popup->actions()) {
      shown << (a->isEnabled() ? QString() : QStringLiteral(".")) + a->text() + (a->isChecked() ? "*" : "");
      if (a->data().toInt() == pick) picked = a;
    }
    shownDefault = popup->defaultAction() ? popup->defaultAction()->text() : QString();
    static int shot = 0;
    if (shot++ == 0)
      EXPECT_TRUE(popup->grab().save(QString::fromStdString((Screenshots() / "drop-menu-import.png").string())));
    return picked;
  });

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(wave.string()))});
  CCorvelInstrumentUiBridge* b = m.rig.Bridge();
  const int samples = m.rig.hub->DataManager()->GetBank()->samples->GetCount();
  // A right drag asks; Acquire is run for the one file.
  ASSERT_EQ(b->OnDragOver(&files, false, true, false), kDropCopy);
  EXPECT_EQ(b->dropMenuId, kDropMenuImportAcquire);
  pick = kCmdAcquireSamples;
  EXPECT_EQ(b->OnDrop(&files, kDropCopy, kDropCopy), 1);
  EXPECT_EQ(shown, (QStringList{"&Import...", "Ac&quire...", "Cancel"}));
  EXPECT_EQ(shownDefault, QStringLiteral("&Import..."));
  EXPECT_EQ(acquired, std::vector<std::u16string>{wave.u16string()});
  // Cancel, or a menu left without a pick, drops nothing.
  for (int nothing : {int(kCmdDropCancel), 0}) {
    pick = nothing;
    acquired.clear();
    EXPECT_EQ(b->OnDrop(&files, kDropCopy, kDropCopy), 0);
    EXPECT_TRUE(acquired.empty());
  }
  EXPECT_EQ(m.rig.hub->DataManager()->GetBank()->samples->GetCount(), samples);
  EXPECT_TRUE(m.rig.boxes.shown.empty());

  // A folder's Copy/Move menu grays Move when the drag may not move.
  CCorvelUiBridge* folder = m.Add(kNodeSystemFolder);
  int dropped = 0;
  folder->AddDropHandler(QStringLiteral("application/x-test"),
                         {[](const QByteArray&) { return int(kDropCopy); },
                          [&](const QByteArray&, int, int command) {
                            dropped = command;
                            return true;
                          }});
  QMimeData data;
  data.setData(QStringLiteral("application/x-test"), "x");
  ASSERT_EQ(folder->OnDragOver(&data, false, true, false), kDropCopy);
  pick = kCmdDropMove;
  EXPECT_EQ(folder->OnDrop(&data, kDropCopy, kDropCopy | kDropMove), 1);
  EXPECT_EQ(dropped, kCmdDropMove);
  EXPECT_EQ(shown, (QStringList{"&Copy", "&Move", "Cancel"}));
  EXPECT_EQ(shownDefault, QStringLiteral("&Copy"));
  pick = 32797;
  EXPECT_EQ(folder->OnDrop(&data, kDropCopy, kDropCopy), 1);
  EXPECT_EQ(shown, (QStringList{"&Copy", ".&Move", "Cancel"}));
  EXPECT_EQ(dropped, 32797);
  // A left drag takes the checked item without asking.
  shown.clear();
  ASSERT_EQ(folder->OnDragOver(&data, true, false, false), kDropCopy);
  EXPECT_EQ(folder->OnDrop(&data, kDropCopy, kDropCopy | kDropMove), 1);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(dropped, 32797);

  CorvelSetMenuTracker(nullptr);
  CorvelSetAcquireDialog(nullptr);
}

TEST(MenuResources, EveryMenuHasPopupsWithCommandsAndAtMostOneDefault) {
  int count = 0;
  const CorvelMenuResource* menus = CorvelMenuResources(&count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(menus[i].id);
    EXPECT_EQ(CorvelFindMenuResource(menus[i].id), &menus[i]);  // each id once
    ASSERT_GE(menus[i].count, 1);
    for (int p = 0; p < menus[i].count; ++p) {
      const CorvelMenuPopupResource& popup = menus[i].popups[p];
      ASSERT_GE(popup.count, 1);
      int checked = 0;
      for (int k = 0; k < popup.count; ++k) {
        checked += (popup.items[k].flags & kMenuItemChecked) != 0;
        if (popup.items[k].command != 0) EXPECT_NE(std::string(popup.items[k].text), "");
      }
      EXPECT_LE(checked, 1);
      EXPECT_NE(popup.items[0].command, 0);
      EXPECT_NE(popup.items[popup.count - 1].command, 0);
    }
  }
  EXPECT_EQ(CorvelFindMenuResource(12345), nullptr);
  EXPECT_EQ(CorvelLoadMenu(12345), nullptr);
}

TEST(ObjectMenus, TheFrameShowsTheCurrentNodesObjectMenuBetweenViewAndOptions) {
  MenuRig m;
  CMainFrame frame(std::make_unique<CCorvelDoc>(nullptr));
  auto titles = [&] {
    QStringList out;
    for (QAction* a : frame.menuBar()->actions()) out << a->text();
    return out;
  };
  frame.SelectNode(m.rig.Bridge(), true, false);
  EXPECT_EQ(titles(), (QStringList{"&File", "&Edit", "&View", "&Multisetup", "&Options", "&Help"}));
  QMenu* multisetup = frame.menuBar()->actions().at(3)->menu();
  ASSERT_NE(multisetup, nullptr);
  multisetup->adjustSize();
  EXPECT_TRUE(multisetup->grab().save(QString::fromStdString((Screenshots() / "object-menu-multisetup.png").string())));
  // Another node's object menu takes its place; a node without one leaves the five.
  frame.SelectNode(m.Add(kNodeSystemBankPreset), true, false);
  EXPECT_EQ(titles(), (QStringList{"&File", "&Edit", "&View", "&Preset", "&Options", "&Help"}));
  frame.SelectNode(m.Add(kNodeSystemFolder), true, false);
  EXPECT_EQ(titles(), (QStringList{"&File", "&Edit", "&View", "&Options", "&Help"}));
  frame.ResetHistory();
  frame.SetCurrentNodeUi(nullptr);
  frame.SetInstrumentNodeUi(nullptr);
}
