// The view history and the frame's navigation: Back, Forward, Up and the
// four Go to commands over a small tree of node UI objects.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CorvelMessages.h"
#include "app/CorvelViewHistory.h"
#include "tests/app/AppRig.h"

namespace {
// A node UI object of the tree a test builds: named, with a kind and an owner.
class TreeUi : public CorvelFrameNodeUi {
 public:
  TreeUi(std::string name, int kind, TreeUi* owner, bool shown = true)
      : name(std::move(name)), kind(kind), owner(owner), shown(shown) {
    if (owner) owner->children.push_back(this);
  }
  const CorvelViewClass* ViewClass() const override { return nullptr; }
  CorvelFrameNodeUi* OwnerUi() const override { return owner; }
  bool ShownInTree() const override { return shown; }
  int NodeKind() const override { return kind; }
  CorvelFrameNodeUi* ChildUiOfKind(int k) const override {
    for (TreeUi* c : children)
      if (c->kind == k) return c;
    return nullptr;
  }
  std::string name;
  int kind;
  TreeUi* owner;
  bool shown;
  std::vector<TreeUi*> children;
};

std::string Names(const CorvelViewHistory& h) {
  std::string s;
  for (CorvelFrameNodeUi* ui : h.Entries()) s += static_cast<TreeUi*>(ui)->name;
  return s;
}
}  // namespace

TEST(ViewHistory, RecordBackForwardAndRemoveAsATable) {
  TreeUi a("a", 0, nullptr), b("b", 0, nullptr), c("c", 0, nullptr), d("d", 0, nullptr);
  std::map<char, TreeUi*> ui = {{'a', &a}, {'b', &b}, {'c', &c}, {'d', &d}};
  // Each step: an operation ('r' record, '<' back, '>' forward, 'x' remove)
  // with its node, then the entries, the position and what the step showed.
  struct Step {
    char op, node;
    const char* entries;
    int position;
    char shown;  // 0: nothing
  };
  const Step steps[] = {
      {'<', 0, "", -1, 0},    {'>', 0, "", -1, 0},    // an empty history goes nowhere
      {'r', 'a', "a", 0, 0},  {'r', 'b', "ab", 1, 0},  {'r', 'c', "abc", 2, 0},
      {'>', 0, "abc", 2, 0},  // at the last entry
      {'<', 0, "abc", 1, 'b'}, {'<', 0, "abc", 0, 'a'}, {'<', 0, "abc", 0, 0},  // at the first
      {'>', 0, "abc", 1, 'b'}, {'r', 'd', "abd", 2, 0},                          // c is dropped
      {'x', 'd', "ab", -1, 0},                                                   // the last: to the end
      {'<', 0, "ab", 1, 'b'},  {'x', 'b', "a", -1, 0},
      {'>', 0, "a", 0, 'a'},   // from the end Forward shows the first
      {'r', 'b', "ab", 1, 0},  {'r', 'a', "aba", 2, 0}, {'<', 0, "aba", 1, 'b'},
      {'x', 'a', "b", 0, 0},   // every entry of a goes; the current one stays
      {'r', 'c', "bc", 1, 0},  {'<', 0, "bc", 0, 'b'},
      {'x', 'b', "c", 0, 0},   // the current entry goes: the next one is current
  };
  CorvelViewHistory h;
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    CorvelFrameNodeUi* shown = nullptr;
    switch (s.op) {
      case 'r': h.Record(ui[s.node]); break;
      case '<': shown = h.Back(); break;
      case '>': shown = h.Forward(); break;
      case 'x': h.Remove(ui[s.node]); break;
    }
    EXPECT_EQ(Names(h), s.entries);
    EXPECT_EQ(h.Position(), s.position);
    EXPECT_EQ(shown, s.shown ? ui[s.shown] : nullptr);
  }
}

TEST(ViewHistory, HoldsAtMostAHundredEntries) {
  std::vector<std::unique_ptr<TreeUi>> nodes;
  for (int i = 0; i < 102; ++i) nodes.push_back(std::make_unique<TreeUi>(std::to_string(i) + ",", 0, nullptr));
  CorvelViewHistory h;
  for (int i = 0; i < 101; ++i) h.Record(nodes[static_cast<size_t>(i)].get());
  ASSERT_EQ(h.Entries().size(), 100u);
  EXPECT_EQ(h.Entries().front(), nodes[1].get()) << "the 101st removed the oldest";
  EXPECT_EQ(h.Position(), 99);
  // Full, at the first entry: a new node leaves a history of that node alone.
  while (h.Back()) {
  }
  ASSERT_EQ(h.Position(), 0);
  h.Record(nodes[101].get());
  ASSERT_EQ(h.Entries().size(), 1u);
  EXPECT_EQ(h.Current(), nodes[101].get());
}

namespace {
struct NavRig {
  NavRig() {
    setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
    TestQtApplication();
    frame = std::make_unique<CMainFrame>(std::make_unique<CCorvelDoc>(nullptr));
    frame->SetInstrumentNodeUi(&instrument);
    frame->SetTreeSelector([this](CorvelFrameNodeUi* ui) { selected.push_back(ui); });
  }
  bool Enabled(int id) const { return frame->RouteUpdate(id).enabled; }
  CorvelFrameNodeUi* Current() const { return frame->GetCurrentNodeUi(); }

  TestRegistry reg;
  // root (not shown) > instrument > presets > preset P0 > its three parts, and a sample.
  TreeUi root{"root", 1, nullptr, false};
  TreeUi instrument{"memory", 3, &root};
  TreeUi presets{"presets", 5, &instrument};
  TreeUi preset{"P0", 8, &presets};
  TreeUi processing{"processing", 10, &preset};
  TreeUi zones{"zones", 11, &preset};
  TreeUi links{"links", 12, &preset};
  TreeUi samples{"samples", 4, &instrument};
  std::unique_ptr<CMainFrame> frame;
  std::vector<CorvelFrameNodeUi*> selected;
};
}  // namespace

TEST(FrameNavigation, BackForwardAndUpFollowTheHistory) {
  NavRig rig;
  EXPECT_EQ(rig.Current(), &rig.instrument) << "at the end: the instrument node";
  EXPECT_FALSE(rig.Enabled(kCmdBack));
  EXPECT_FALSE(rig.Enabled(kCmdForward));
  EXPECT_FALSE(rig.Enabled(kCmdUp));
  rig.frame->SelectNode(&rig.instrument, true, false);
  EXPECT_FALSE(rig.Enabled(kCmdUp)) << "the instrument's owner is the root, which the tree does not show";
  rig.frame->SelectNode(&rig.presets, true, false);
  rig.frame->SelectNode(&rig.zones, true, false);
  EXPECT_EQ(rig.selected.back(), &rig.zones) << "selected in the browser";
  ASSERT_TRUE(rig.Enabled(kCmdUp));
  rig.frame->RouteCommand(kCmdUp);
  EXPECT_EQ(rig.Current(), &rig.preset) << "Up from a preset's Voice/Zone view goes to the preset";
  EXPECT_EQ(rig.frame->History().Entries().size(), 4u);

  // Back twice, then a new node: the forward entries go and Forward is off.
  rig.frame->RouteCommand(kCmdBack);
  rig.frame->RouteCommand(kCmdBack);
  EXPECT_EQ(rig.Current(), &rig.presets);
  EXPECT_EQ(rig.frame->History().Entries().size(), 4u) << "Back records nothing";
  EXPECT_TRUE(rig.Enabled(kCmdForward));
  rig.frame->SelectNode(&rig.samples, true, false);
  EXPECT_FALSE(rig.Enabled(kCmdForward));
  EXPECT_EQ(rig.frame->History().Entries().size(), 3u);
  rig.frame->RouteCommand(kCmdBack);
  EXPECT_EQ(rig.Current(), &rig.presets);
  rig.frame->RouteCommand(kCmdForward);
  EXPECT_EQ(rig.Current(), &rig.samples);

  // The current node's UI object goes: the history's end shows the instrument.
  rig.frame->ForgetNodeUi(&rig.samples);
  EXPECT_EQ(rig.Current(), &rig.instrument);
  rig.frame->RouteCommand(kCmdBack);
  EXPECT_EQ(rig.Current(), &rig.presets);

  // UWM_RESET_HISTORY: only the instrument node remains, recorded.
  CorvelSendMessage(rig.frame.get(), UWM_RESET_HISTORY);
  EXPECT_EQ(rig.frame->History().Entries().size(), 1u);
  EXPECT_EQ(rig.Current(), &rig.instrument);
  EXPECT_FALSE(rig.Enabled(kCmdBack));
}

TEST(FrameNavigation, GoToJumpsFromInsideAPresetToItsViews) {
  NavRig rig;
  struct Case {
    const char* from;
    int command;
    const char* to;  // nullptr: disabled, nothing happens
  };
  const Case cases[] = {
      {"zones", kCmdGoToLinks, "links"},          {"links", kCmdGoToLinks, nullptr},
      {"links", kCmdGoToPresetGlobals, "P0"},      {"P0", kCmdGoToPresetGlobals, nullptr},
      {"P0", kCmdGoToVoiceProcessing, "processing"}, {"processing", kCmdGoToVoiceZones, "zones"},
      {"presets", kCmdGoToLinks, nullptr},        {"samples", kCmdGoToPresetGlobals, nullptr},
  };
  std::map<std::string, TreeUi*> byName;
  for (TreeUi* t : {&rig.instrument, &rig.presets, &rig.preset, &rig.processing, &rig.zones, &rig.links, &rig.samples})
    byName[t->name] = t;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.command));
    rig.frame->SelectNode(byName[c.from], true, false);
    const size_t before = rig.frame->History().Entries().size();
    EXPECT_EQ(rig.Enabled(c.command), c.to != nullptr);
    rig.frame->RouteCommand(c.command);
    EXPECT_EQ(rig.Current(), c.to ? byName[c.to] : byName[c.from]);
    EXPECT_EQ(rig.frame->History().Entries().size(), before + (c.to ? 1 : 0)) << "a jump is recorded";
  }
  // A preset without a Links node: the command is on and does nothing.
  TreeUi lone("P1", 8, &rig.presets);
  rig.frame->SelectNode(&lone, true, false);
  EXPECT_TRUE(rig.Enabled(kCmdGoToLinks));
  rig.frame->RouteCommand(kCmdGoToLinks);
  EXPECT_EQ(rig.Current(), &lone);
}

namespace {
// A view that, while it is being bound, makes the browser select another node.
class SelectingView : public CorvelNodeView {
 public:
  SelectingView(const CorvelViewClass* c, CCorvelDoc* doc, QWidget* parent) : CorvelNodeView(c, doc, parent) {}
  void BindNodeView(CorvelFrameNodeUi*) override {
    if (frame && other) CorvelSendMessage(frame, UWM_SELECT_NODE, other->Value());
  }
  static CMainFrame* frame;
  static CorvelObjectHandle* other;
};
CMainFrame* SelectingView::frame = nullptr;
CorvelObjectHandle* SelectingView::other = nullptr;
const CorvelViewClass kSelectingView{
    "SelectingView", [](QWidget* p, CCorvelDoc* d) { return new SelectingView(&kSelectingView, d, p); }};

class ViewedUi : public TreeUi {
 public:
  using TreeUi::TreeUi;
  const CorvelViewClass* ViewClass() const override { return &kSelectingView; }
};
}  // namespace

TEST(FrameNavigation, ASelectionWhileAViewIsShownStartsNoSecondNavigation) {
  NavRig rig;
  ViewedUi viewed("viewed", 0, nullptr);
  CorvelObjectHandle samples(static_cast<CorvelFrameNodeUi*>(&rig.samples));
  SelectingView::frame = rig.frame.get();
  SelectingView::other = &samples;
  rig.frame->SelectNode(&viewed, true, false);
  EXPECT_EQ(rig.Current(), &viewed);
  EXPECT_EQ(rig.frame->History().Entries().size(), 1u);
  SelectingView::frame = nullptr;
  // Outside a navigation the browser's selection is shown and recorded.
  CorvelSendMessage(rig.frame.get(), UWM_SELECT_NODE, samples.Value());
  EXPECT_EQ(rig.Current(), &rig.samples);
  EXPECT_EQ(rig.frame->History().Entries().size(), 2u);
  SelectingView::other = nullptr;
}
