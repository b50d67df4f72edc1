// The main frame's side of the bridges: the selection query to the active
// view, the expand message to every window below the frame, the document.
#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "app/CorvelMessages.h"
#include "browser/bridges/CMainFrameBridgeHost.h"
#include "tests/bridges/BridgeRig.h"

namespace {
// A view that answers the selection query with its bridges, and a child
// window that records the nodes it is asked to expand.
class SelectingView : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != UWM_SELECT_OBJECTS) return QObject::event(e);
    auto* list = reinterpret_cast<std::vector<void*>*>(static_cast<CorvelMessageEvent*>(e)->wParam);
    for (CCorvelUiBridge* b : selected) list->push_back(b);
    return true;
  }
  std::vector<CCorvelUiBridge*> selected;
};
class ExpandingTree : public QWidget {
 public:
  using QWidget::QWidget;
  bool event(QEvent* e) override {
    if (e->type() != UWM_EXPAND_NODE) return QWidget::event(e);
    expanded.push_back(reinterpret_cast<CorvelNode*>(static_cast<CorvelMessageEvent*>(e)->wParam));
    return true;
  }
  std::vector<CorvelNode*> expanded;
};

// A document whose engine finds no sound server, in the test's application.
std::unique_ptr<CCorvelDoc> DocumentWithoutServer() {
  BridgeTestApplication();
  setenv("JACK_DEFAULT_SERVER", "tarrow-bridges-test-no-server", 1);
  return std::make_unique<CCorvelDoc>(nullptr);
}

// A main frame with its document, over a settings store of the test's own.
struct FramedHost {
  TestRegistry registry;
  CMainFrame frame{DocumentWithoutServer()};
};
}  // namespace

TEST(FrameHost, TheMainFrameCarriesTheBridgesMessages) {
  FramedHost f;
  CMainFrame& frame = f.frame;
  SelectingView view;
  CMainFrameBridgeHost host(&frame, [&] { return &view; });
  EXPECT_EQ(host.Window(), &frame);
  EXPECT_EQ(host.Document(), frame.Document());

  RecordingFrame other;
  CCorvelUiBridgeMap map(&other);
  CorvelRootNode root;
  CCorvelUiBridge* rootUi = CreateUiBridgeForNode(&root, nullptr, &map);
  view.selected = {rootUi, rootUi};
  std::vector<CCorvelUiBridge*> got{nullptr};
  host.SelectObjects(&got);
  EXPECT_EQ(got, view.selected);

  auto* tree = new ExpandingTree(frame.centralWidget() ? frame.centralWidget() : &frame);
  host.ExpandNode(&root);
  EXPECT_EQ(tree->expanded, (std::vector<CorvelNode*>{&root}));

  // Showing a node makes its bridge the current node UI of the frame.
  host.SelectNode(rootUi);
  EXPECT_EQ(frame.GetCurrentNodeUi(), rootUi);
  host.SetSuppressRemovalHints(true);
  EXPECT_TRUE(host.SuppressRemovalHints());
  frame.SetCurrentNodeUi(nullptr);
}

namespace {
// A view of the right-hand pane that takes the transport's Stop.
class StoppingView : public CorvelNodeView {
 public:
  using CorvelNodeView::CorvelNodeView;
  bool OnCommand(int id) override {
    commands.push_back(id);
    return id == kCmdStop;
  }
  std::vector<int> commands;
};
}  // namespace

TEST(FrameHost, TheNodeViewOnTheRightTakesTheCommandsSentToIt) {
  FramedHost f;
  CMainFrame& frame = f.frame;
  CMainFrameBridgeHost host(&frame, nullptr);
  // The pane's first view takes nothing.
  EXPECT_FALSE(host.SendToNodeView(kCmdStop));
  static const CorvelViewClass kStopping{"StoppingView", [](QWidget* parent, CCorvelDoc* doc) -> CorvelNodeView* {
                                           return new StoppingView(&kStopping, doc, parent);
                                         }};
  auto* view = dynamic_cast<StoppingView*>(frame.Splitter()->ReplaceView(&kStopping, frame.Document()));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(host.SendToNodeView(kCmdStop));
  EXPECT_FALSE(host.SendToNodeView(kCmdPlayFromStart));
  EXPECT_EQ(view->commands, (std::vector<int>{kCmdStop, kCmdPlayFromStart}));
}
