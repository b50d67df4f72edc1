// The bridge base: the factory, command routing, tree and list support,
// context menus, and the drag data that names a drag of this process.
#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>

#include "tests/bridges/BridgeRig.h"

namespace {
// A node of any kind, for the factory and the list and tree rows.
class KindNode final : public CorvelNode {
 public:
  KindNode(CorvelNode* parent, int kind, uint32_t flags, const std::u16string& name)
      : CorvelNode(parent, kTagNone, flags), kind_(kind) {
    AssignName(name);
  }
  int GetKind() const override { return kind_; }
  using CorvelNode::AssignName;

 private:
  int kind_;
};

struct Tree {
  RecordingFrame frame;
  CCorvelUiBridgeMap map{&frame};
  CorvelRootNode root;
  Tree() {
    BridgeTestApplication();
    CreateUiBridgeForNode(&root, nullptr, &map);
    root.AddClient(&map);
  }
  ~Tree() {
    root.DeleteChildren();
    root.RemoveClient(&map);
  }
  KindNode* Add(CorvelNode* parent, int kind, uint32_t flags = 0, const std::u16string& name = u"n") {
    auto* n = new KindNode(parent, kind, flags, name);
    n->Attach();
    return n;
  }
};
}  // namespace

TEST(BridgeFactory, EachKindGetsItsClassAndKindsWithoutOneGetNone) {
  Tree t;
  const struct {
    int kind;
    const char* name;  // null: no bridge
    int contextMenu, dropMenu;
  } cases[] = {
      {kNodeMemorySample, "CMemorySampleUiBridge", 360, -1},
      {kNodeSystemFolder, "CCorvelSystemFolderUiBridge", 110, 267},
      {kNodeSystemK6File, "CCorvelSystemBankFileUiBridge", 173, -1},
      {kNodeSystemTqFile, "CCorvelSystemBankFileUiBridge", 173, -1},
      {kNodeSystemAudioFile, "CCorvelSystemAudioFileUiBridge", 370, -1},
      {kNodeLibrarySample, "CCorvelLibrarySampleUiBridge", 363, -1},
      {2, nullptr, -1, -1},
      {13, nullptr, -1, -1},
      {26, nullptr, -1, -1},
      {52, nullptr, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    KindNode* n = t.Add(&t.root, c.kind);
    CCorvelUiBridge* b = t.map.Find(n);
    if (!c.name) {
      EXPECT_EQ(b, nullptr);
      continue;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->ClassName(), c.name);
    EXPECT_EQ(b->contextMenuId, c.contextMenu);
    EXPECT_EQ(b->dropMenuId, c.dropMenu);
    EXPECT_EQ(b->Owner(), t.map.Find(&t.root));
    EXPECT_TRUE(b->shownInTree);
  }
  EXPECT_FALSE(t.map.Find(&t.root)->shownInTree);
  // Nodes of one class share their format; another class has its own.
  KindNode* a = t.Add(&t.root, kNodeMemorySample);
  EXPECT_EQ(t.map.Find(a)->NodeFormat(), t.map.Find(t.root.Children().front())->NodeFormat());
  EXPECT_NE(t.map.Find(a)->NodeFormat(), t.map.Find(&t.root)->NodeFormat());
  // A removed node's bridge goes with it.
  const size_t before = t.map.Size();
  CorvelNode::Delete(a);
  EXPECT_EQ(t.map.Size(), before - 1);
}

TEST(BridgeRouting, CommandsClimbToTheFirstBridgeThatHasThem) {
  Tree t;
  KindNode* folder = t.Add(&t.root, kNodeSystemFolder, kNodeExpandable);
  KindNode* file = t.Add(folder, kNodeSystemAudioFile);
  CCorvelUiBridge* b = t.map.Find(file);
  // Refresh of the base reaches every node; an unknown command reaches none.
  EXPECT_TRUE(b->OnCommand(kCmdRefresh));
  EXPECT_FALSE(b->OnCommand(12345));
  CorvelCommandUpdate u;
  u.id = 12345;
  EXPECT_FALSE(b->OnUpdateCommand(&u));
}

TEST(BridgeRows, ListRowsSkipHiddenAndBridgelessChildrenAndKeepTheTreeOrder) {
  Tree t;
  KindNode* folder = t.Add(&t.root, kNodeSystemFolder, kNodeExpandable | kNodePopulated);
  KindNode* b = t.Add(folder, kNodeSystemAudioFile, 0, u"b");
  KindNode* hidden = t.Add(folder, kNodeSystemAudioFile, 0, u"hidden");
  t.Add(folder, 13, 0, u"no bridge");
  KindNode* a = t.Add(folder, kNodeSystemAudioFile, 0, u"A");
  t.map.Find(hidden)->hidden = true;
  QTreeWidget list;
  CCorvelUiBridge* fb = t.map.Find(folder);
  fb->FillListView(&list, true);
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(CCorvelUiBridge::NodeOfItem(list.topLevelItem(0)), b);
  EXPECT_EQ(CCorvelUiBridge::NodeOfItem(list.topLevelItem(1)), a);
  // The child order holds whatever the direction; names sort without case.
  EXPECT_EQ(CCorvelUiBridge::CompareByChildOrder(b, a, false), -1);
  EXPECT_EQ(CCorvelUiBridge::CompareByChildOrder(a, b, true), 1);
  EXPECT_EQ(CCorvelUiBridge::CompareByChildOrder(a, a, true), 0);
  EXPECT_LT(CCorvelUiBridge::CompareNames(a, b, true), 0);
  EXPECT_GT(CCorvelUiBridge::CompareNames(a, b, false), 0);
  EXPECT_EQ(CCorvelUiBridge::CompareNames(a, nullptr, true), 0);
  CCorvelUiBridge::SortRows(&list, &CCorvelUiBridge::CompareNames, true);
  EXPECT_EQ(CCorvelUiBridge::NodeOfItem(list.topLevelItem(0)), a);

  // Children indicator: an expandable node not yet populated has children;
  // a populated one only through a shown, unhidden child.
  KindNode* empty = t.Add(&t.root, kNodeSystemFolder, kNodeExpandable);
  EXPECT_TRUE(t.map.Find(empty)->HasTreeChildren());
  empty->SetFlags(kNodePopulated);
  EXPECT_FALSE(t.map.Find(empty)->HasTreeChildren());
  KindNode* only = t.Add(empty, kNodeSystemAudioFile);
  EXPECT_TRUE(t.map.Find(empty)->HasTreeChildren());
  t.map.Find(only)->hidden = true;
  EXPECT_FALSE(t.map.Find(empty)->HasTreeChildren());
}

TEST(BridgeMenus, AListRowsMenuLosesNewFolderAndTheSeparatorsItLeavesDoubled) {
  Tree t;
  CorvelSetMenuLoader([](int id) -> QMenu* {
    if (id != 173) return nullptr;
    auto* bar = new QMenu;
    QMenu* popup = bar->addMenu(QStringLiteral("Bank File"));
    popup->addAction(QStringLiteral("&Open"))->setData(1);
    popup->addSeparator();
    popup->addAction(QStringLiteral("&New Folder"))->setData(kCmdNewFolder);
    popup->addSeparator();
    popup->addAction(QStringLiteral("&Delete"))->setData(2);
    popup->addSeparator();
    popup->addAction(QStringLiteral("&New Folder"))->setData(kCmdNewFolder);
    return bar;
  });
  KindNode* file = t.Add(&t.root, kNodeSystemTqFile);
  auto texts = [](QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
  };
  std::unique_ptr<QMenu> tree(t.map.Find(file)->GetContextMenu(false));
  ASSERT_TRUE(tree);
  EXPECT_EQ(texts(tree.get()).count(QStringLiteral("&New Folder")), 2);
  std::unique_ptr<QMenu> row(t.map.Find(file)->GetContextMenu(true));
  ASSERT_TRUE(row);
  EXPECT_EQ(texts(row.get()), (QStringList{"&Open", "-", "&Delete"}));
  EXPECT_EQ(t.map.Find(&t.root)->GetContextMenu(true), nullptr);
  CorvelSetMenuLoader(nullptr);
}

TEST(BridgeDrag, TheDragDataNamesItsBridgesOnlyWhileItsDragRuns) {
  Tree t;
  KindNode* a = t.Add(&t.root, kNodeSystemAudioFile, kNodeDeletable, u"take: 1");
  KindNode* b = t.Add(&t.root, kNodeSystemAudioFile, 0, u"loop.wav");
  CCorvelUiBridgeDataSource source;
  int allowed = 0;
  EXPECT_EQ(source.MakeDragData(&allowed), nullptr);  // nothing to drag
  source.Bridges() = {t.map.Find(a), t.map.Find(b)};
  std::unique_ptr<QMimeData> data(source.MakeDragData(&allowed));
  ASSERT_TRUE(data);
  EXPECT_EQ(allowed, kDropCopy);  // b may not be deleted: no move
  const QByteArray payload = data->data(t.map.Find(a)->NodeFormat());
  const auto* list = CCorvelUiBridgeDataSource::FromPayload(payload);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size(), 2u);
  // Another process's data, or data of a forged token, names nothing.
  QByteArray forged = payload;
  forged[20] = static_cast<char>(forged[20] ^ 0x5A);
  EXPECT_EQ(CCorvelUiBridgeDataSource::FromPayload(forged), nullptr);
  EXPECT_EQ(CCorvelUiBridgeDataSource::FromPayload(QByteArray(8, '\0')), nullptr);
  // Files dragged out: one per node, one time stamp, an extension added once
  // and characters a file name cannot hold replaced.
  const auto files = source.FileDescriptors();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].time, files[1].time);
  EXPECT_EQ(files[0].name.find(u':'), std::u16string::npos);
  EXPECT_EQ(files[1].name, u"loop.wav");
  EXPECT_FALSE(source.RenderFileContents(2, nullptr));
  source.EndDrag();
  EXPECT_EQ(CCorvelUiBridgeDataSource::FromPayload(payload), nullptr);
  // With every node deletable the drag may move.
  source.Bridges() = {t.map.Find(a)};
  std::unique_ptr<QMimeData> again(source.MakeDragData(&allowed));
  EXPECT_EQ(allowed, kDropCopy | kDropMove);
}

TEST(BridgeDrop, HandlersAnswerTheirFormatAndReadOnlyNodesRefuse) {
  Tree t;
  KindNode* folder = t.Add(&t.root, kNodeSystemFolder);
  CCorvelUiBridge* fb = t.map.Find(folder);
  int dropped = 0;
  fb->AddDropHandler(QStringLiteral("application/x-test"),
                     {[](const QByteArray& d) { return d == "yes" ? int(kDropCopy) : 0; },
                      [&](const QByteArray&, int, int command) {
                        dropped = command;
                        return true;
                      }});
  QMimeData yes, no;
  yes.setData(QStringLiteral("application/x-test"), "yes");
  no.setData(QStringLiteral("application/x-test"), "no");
  EXPECT_EQ(fb->OnDragOver(&yes, false, true, false), kDropCopy);
  EXPECT_TRUE(fb->rightDrag);
  EXPECT_EQ(fb->OnDragOver(&no, true, false, false), 0);
  EXPECT_FALSE(fb->rightDrag);
  // Without a drop menu a left drag drops with no command.
  fb->dropMenuId = -1;
  EXPECT_EQ(fb->OnDrop(&yes, kDropCopy, kDropCopy), 1);
  EXPECT_EQ(dropped, -1);
  // A drop menu's checked item is the command of a left drag, and is
  // unchecked once used; a checked "Cancel" drops nothing.
  int checked = kCmdDropMove;
  CorvelSetMenuLoader([&](int id) -> QMenu* {
    if (id != 267) return nullptr;
    auto* bar = new QMenu;
    QMenu* popup = bar->addMenu(QStringLiteral("Copy/Move Drop"));
    for (int item : {32801, int(kCmdDropMove), int(kCmdDropCancel)}) {
      QAction* a = popup->addAction(QString::number(item));
      a->setData(item);
      a->setCheckable(true);
      a->setChecked(item == checked);
    }
    return bar;
  });
  fb->dropMenuId = 267;
  EXPECT_EQ(fb->OnDrop(&yes, kDropCopy, kDropCopy | kDropMove), 1);
  EXPECT_EQ(dropped, kCmdDropMove);
  checked = kCmdDropCancel;
  dropped = 0;
  EXPECT_EQ(fb->OnDrop(&yes, kDropCopy, kDropCopy | kDropMove), 0);
  EXPECT_EQ(dropped, 0);
  CorvelSetMenuLoader(nullptr);
  folder->SetFlags(kNodeReadOnly);
  EXPECT_EQ(fb->OnDragOver(&yes, true, false, false), 0);
}

TEST(BridgeRefresh, RenameAndRefreshTellTheViews) {
  BridgeRig r;
  FillMemory(r);
  CorvelNode* presets = r.Instrument()->FindMemoryFolder(kTagPreset);
  CCorvelUiBridge* ui = r.map.Find(presets);
  ASSERT_NE(ui, nullptr);
  r.hints.hints.clear();
  EXPECT_TRUE(ui->Rename(u"Renamed  "));
  EXPECT_EQ(presets->Name(), u"Renamed");
  EXPECT_EQ(r.hints.hints, (std::vector<int>{kHintNodeRenamed}));
  r.hints.hints.clear();
  // Refresh reaches the folder through its own bridge and rebuilds it from the bank.
  EXPECT_TRUE(ui->OnCommand(kCmdRefresh));
  EXPECT_TRUE(r.hints.Saw(kHintNodeRefreshed));
  ASSERT_EQ(presets->Children().size(), 1u);
  EXPECT_NE(r.map.Find(presets->Children().front()), nullptr);
}

TEST(BridgeFactory, TheMemoryFoldersAndAPresetsPartsAreNamedFromTheStringTable) {
  BridgeRig r;
  FillMemory(r);
  CorvelInstrumentNode* memory = r.Instrument();
  const struct {
    int kind;
    const char16_t* name;
  } folders[] = {{kNodeMemoryPresets, u"Presets"}, {kNodeMemorySamples, u"Samples"}, {kNodeMemoryMultisetups, u"Multisetups"}};
  for (const auto& f : folders) {
    CorvelNode* folder = memory->FindChildByKind(f.kind);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Name(), f.name);
    EXPECT_EQ(r.map.Find(folder)->GetDisplayName(), f.name);
  }
  ASSERT_FALSE(memory->FindMemoryFolder(kTagPreset)->Children().empty());
  CorvelNode* preset = memory->FindMemoryFolder(kTagPreset)->Children().front();
  preset->EnsurePopulated();
  const struct {
    int kind;
    const char16_t* name;
  } parts[] = {{kNodePresetVoiceProcessing, u"Voice Processing"},
               {kNodePresetVoiceZones, u"Voices and Zones"},
               {kNodePresetLinks, u"Links"}};
  for (const auto& p : parts) {
    CorvelNode* part = preset->FindChildByKind(p.kind);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Name(), p.name);
  }
  // A Refresh of the memory rebuilds nothing of the names.
  r.Bridge()->OnRefresh();
  EXPECT_EQ(memory->FindChildByKind(kNodeMemoryPresets)->Name(), u"Presets");
}
