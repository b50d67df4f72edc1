#include <gtest/gtest.h>

#include <memory>

#include "tests/browser/NodeRig.h"

namespace {
std::vector<std::u16string> Names(const CorvelNode& n) {
  std::vector<std::u16string> out;
  for (const CorvelNode* c : n.Children()) out.push_back(c->Name());
  return out;
}
}  // namespace

TEST(NodeTree, AttachAppendsAndTellsTheParentsObserversAndTheRootsClientsOnce) {
  RecordingClient client;
  CorvelRootNode root;
  root.AddClient(&client);
  auto* folder = new TestNode(&root, u"Folder");
  new TestNode(folder, u"a");
  RecordingObserver observer;
  folder->AddObserver(&observer);
  new TestNode(folder, u"b");
  EXPECT_EQ(Names(*folder), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(observer.heard, (std::vector<Heard>{{"children", TestNode::kKind, u"Folder"}}));
  ASSERT_EQ(client.heard.size(), 3u);
  EXPECT_EQ(client.heard.back(), (Heard{"added", TestNode::kKind, u"Folder\\b"}));
  EXPECT_TRUE(folder->Children()[1]->IsAttached());
  EXPECT_EQ(folder->Children()[1]->GetIndexInParent(), 1);
  EXPECT_EQ(root.GetIndexInParent(), -1);
  folder->RemoveObserver(&observer);
}

// The clients hear of the deepest nodes first, each while it and its
// ancestors are whole: the node answers its own kind and path.
TEST(NodeTree, DeletingAParentReportsTheChildrenLastFirstThenTheParentWhileAllAreWhole) {
  RecordingClient client;
  auto root = std::make_unique<CorvelRootNode>();
  root->AddClient(&client);
  auto* instrument = new CorvelInstrumentNode(root.get(), nullptr);
  auto* folder = new TestNode(instrument, u"Folder");
  for (const char16_t* n : {u"a", u"b", u"c"}) new TestNode(folder, n);
  RecordingObserver observer;
  folder->AddObserver(&observer);
  instrument->AddObserver(&observer);
  client.heard.clear();

  CorvelNode::Delete(folder);
  EXPECT_EQ(client.heard, (std::vector<Heard>{{"removed", TestNode::kKind, u"Folder\\c"},
                                              {"removed", TestNode::kKind, u"Folder\\b"},
                                              {"removed", TestNode::kKind, u"Folder\\a"},
                                              {"removed", TestNode::kKind, u"Folder"}}));
  // The folder's observers heard each child go, the instrument node's the folder.
  EXPECT_EQ(observer.heard.size(), 4u);
  EXPECT_EQ(observer.heard.back(), (Heard{"children", kNodeInstrument, u""}));
  EXPECT_TRUE(instrument->Children().empty());
  instrument->RemoveObserver(&observer);

  // The root as a member takes its subtree along, still telling the clients.
  new TestNode(instrument, u"Last");
  client.heard.clear();
  root.reset();
  EXPECT_EQ(client.heard, (std::vector<Heard>{{"removed", TestNode::kKind, u"Last"},
                                              {"removed", kNodeInstrument, u""}}));
}

TEST(NodeTree, PathsJoinNamesBelowTheRootsChildrenWithOneSeparator) {
  CorvelRootNode root;
  auto* top = new TestNode(&root, u"Top");
  auto* drive = new TestNode(top, u"C:\\");
  auto* folder = new TestNode(drive, u"Samples");
  auto* file = new TestNode(folder, u"kick.wav");
  EXPECT_EQ(root.GetPath(), u"");
  EXPECT_EQ(top->GetPath(), u"Top");
  EXPECT_EQ(drive->GetPath(), u"Top\\C:\\");
  EXPECT_EQ(file->GetPath(), u"Top\\C:\\Samples\\kick.wav");

  EXPECT_EQ(root.FindByPath(u"Top\\C:\\Samples\\kick.wav"), file);
  EXPECT_EQ(root.FindByPath(u"Top\\C:\\Samples"), folder);
  EXPECT_EQ(root.FindByPath(u""), &root);
  EXPECT_EQ(root.FindByPath(u"Top\\C:\\Samples\\snare.wav"), nullptr);
  EXPECT_EQ(root.FindByPath(u"top"), nullptr);  // case counts
  // A child whose path is no prefix of the wanted one is not searched.
  file->probes = 0;
  auto* other = new TestNode(&root, u"Other");
  auto* deep = new TestNode(other, u"x");
  EXPECT_EQ(root.FindByPath(u"Top\\C:\\Samples\\kick.wav"), file);
  EXPECT_EQ(root.FindByPath(u"Other\\x"), deep);
  EXPECT_EQ(root.FindChildByKind(TestNode::kKind), top);
  EXPECT_EQ(root.FindChildByKind(kNodeLibrary), nullptr);
}

TEST(NodeTree, SetNameRemovesOnlyTrailingBlanks) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"Pad  ", u"Pad"},          {u"   ", u""},     {u"  Lead", u"  Lead"},
      {u"Bass\t", u"Bass\t"},      {u"", u""},        {u"Ström  ", u"Ström"},
      {u"弦楽器 ", u"弦楽器"},     {u"a b ", u"a b"}, {u"x\u3000", u"x\u3000"},  // only U+0020 is a blank
  };
  CorvelRootNode root;
  auto* node = new TestNode(&root, u"");
  for (const auto& c : cases) {
    node->SetName(c.in);
    EXPECT_EQ(node->Name(), c.out);
  }
}

// Children numbered 0, 2, 4 ...: the probe halves its way towards the number,
// then walks one child at a time, at most 100 steps of one.
TEST(NodeTree, FindChildByNumberProbesAsItHalves) {
  const struct {
    int children;
    int wanted;
    bool found;
    int probes;
  } cases[] = {
      {0, 0, false, 0},     // empty: no probe
      {1, 0, true, 1},      // one child: position 0
      {1, 2, false, 1},     // walks off the end at once
      {1000, 1000, true, 1},
      {1000, 0, true, 15},       // 500, 250, 125, 63, 32, 17, 10, then one at a time down to 0
      {1000, 1998, true, 14},    // the last child
      {1000, 1001, false, 106},  // six probes with steps above one, then 100 of one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.children * 10000 + c.wanted);
    CorvelRootNode root;
    auto* folder = new TestNode(&root, u"f");
    std::vector<TestNode*> kids;
    for (int i = 0; i < c.children; ++i) kids.push_back(new TestNode(folder, u"n", 2 * i));
    for (TestNode* k : kids) k->probes = 0;
    CorvelNode* found = folder->FindChildByNumber(static_cast<uint16_t>(c.wanted));
    EXPECT_EQ(found != nullptr, c.found);
    if (found) EXPECT_EQ(found->ObjectNumber(), c.wanted);
    int probes = 0;
    for (TestNode* k : kids) probes += k->probes;
    if (found) probes -= 1;  // the check above
    EXPECT_EQ(probes, c.probes);
  }
}

TEST(NodeTree, EnsurePopulatedBuildsOnceAndPopulatesAutoChildrenInTheSamePass) {
  CorvelRootNode root;
  auto* node = new TestNode(&root, u"n", -1, kNodeExpandable);
  node->childCount = 3;
  node->childFlags = kNodeAutoPopulate;
  EXPECT_TRUE(node->EnsurePopulated());
  EXPECT_TRUE(node->HasFlag(kNodePopulated));
  EXPECT_EQ(node->Children().size(), 3u);
  for (CorvelNode* c : node->Children()) EXPECT_TRUE(c->HasFlag(kNodePopulated));  // 0x40: populated too
  EXPECT_EQ(node->updates, 1);

  // Populated: no change, even with stale children.
  node->childCount = 5;
  EXPECT_TRUE(node->EnsurePopulated());
  EXPECT_EQ(node->populates, 1);
  EXPECT_EQ(node->Children().size(), 3u);

  // A populate that fails leaves the flag clear and runs again next time.
  auto* failing = new TestNode(&root, u"f");
  failing->populateResult = false;
  failing->childCount = 1;
  EXPECT_FALSE(failing->EnsurePopulated());
  EXPECT_FALSE(failing->HasFlag(kNodePopulated));
  EXPECT_EQ(failing->Children().size(), 1u);
  EXPECT_FALSE(failing->EnsurePopulated());
  EXPECT_EQ(failing->populates, 2);
  EXPECT_EQ(failing->Children().size(), 1u);  // the old child went first
}

TEST(NodeTree, RefreshPopulatedRebuildsOnlyWhatWasPopulated) {
  CorvelRootNode root;
  auto* never = new TestNode(&root, u"never");
  never->childCount = 2;
  never->RefreshPopulated(false);
  EXPECT_EQ(never->updates, 1);
  EXPECT_EQ(never->populates, 0);
  EXPECT_TRUE(never->Children().empty());

  never->RefreshPopulated(true);  // forced
  EXPECT_EQ(never->populates, 1);
  EXPECT_EQ(never->Children().size(), 2u);

  auto* built = new TestNode(&root, u"built");
  built->childCount = 1;
  built->EnsurePopulated();
  CorvelNode* old = built->Children()[0];
  RecordingClient client;
  root.AddClient(&client);
  built->childCount = 2;
  built->RefreshPopulated(false);
  EXPECT_EQ(built->Children().size(), 2u);
  EXPECT_EQ(client.heard.front(), (Heard{"removed", TestNode::kKind, u"built\\c0"}));
  EXPECT_EQ(client.heard.size(), 3u);
  EXPECT_NE(built->Children()[0], nullptr);
  (void)old;

  built->DeleteChildren();
  EXPECT_FALSE(built->HasFlag(kNodePopulated));
  EXPECT_TRUE(built->Children().empty());
  root.RemoveClient(&client);
}

// An observer that changes the tree while it is told: it deletes a child
// (which tells it again) and then leaves the list.
TEST(NodeTree, AnObserverMayChangeTheTreeAndLeaveWhileItIsTold) {
  struct Pruner : CorvelNodeObserver {
    void Update(CorvelNode* subject, CorvelNodeEvent) override {
      ++told;
      if (told == 1) CorvelNode::Delete(subject->Children().front());
      subject->RemoveObserver(this);
    }
    int told = 0;
  } pruner;
  RecordingObserver after;
  CorvelRootNode root;
  auto* folder = new TestNode(&root, u"f");
  new TestNode(folder, u"a");
  folder->AddObserver(&pruner);
  folder->AddObserver(&after);
  new TestNode(folder, u"b");
  EXPECT_EQ(pruner.told, 2);  // the add, then the delete it made
  EXPECT_EQ(Names(*folder), (std::vector<std::u16string>{u"b"}));
  EXPECT_EQ(after.heard.size(), 2u);
  new TestNode(folder, u"c");
  EXPECT_EQ(pruner.told, 2);
  EXPECT_EQ(after.heard.size(), 3u);
  folder->RemoveObserver(&after);
}
