/*
 * Drives the message dispatchers through two small widgets and checks what their handlers receive.
 * View and Mixer offer each event to a dispatcher first and let QWidget have what it does not
 * take; the dispatcher unpacks wParam and lParam and calls the matching handler. Sent messages
 * return their answer at once, while posted ones need PumpUntil to run the event loop. The second
 * test also checks the packing helpers that turn engine values into the numbers a message carries.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "app/CorvelMessageEndpoints.h"
#include "tests/app/AppRig.h"

namespace {
// A view of the node pane with a selection of its own.
class View : public QWidget, public VCorvelNodeView {
 public:
  std::vector<void*> selected;
  quintptr bound = 0;
  int idle = 0;
  uint32_t size = 0;
  void OnBindNodeView(quintptr o) override { bound = o; }
  uint32_t OnQueryViewSize() override { return size; }
  void OnIdleUpdate() override { ++idle; }
  // Only appends, so the list must reach it already emptied; the test starts with a stale entry to
  // check that.
  void OnSelectObjects(std::vector<void*>* s) override { s->insert(s->end(), selected.begin(), selected.end()); }

 protected:
  bool event(QEvent* e) override { return CorvelDispatchNodeViewMessage(this, e) || QWidget::event(e); }
};

class Mixer : public QWidget, public VCorvelMultisetupMessages {
 public:
  std::vector<std::string> shown;
  void OnProgramChanged(int c, int p) override { shown.push_back("program " + std::to_string(c) + " " + std::to_string(p)); }
  void OnVolumeChanged(int c, int v) override { shown.push_back("volume " + std::to_string(c) + " " + std::to_string(v)); }
  void OnPanChanged(int c, int p) override { shown.push_back("pan " + std::to_string(c) + " " + std::to_string(p)); }
  void OnControllerChanged(int c, int s, int v) override {
    shown.push_back("controller " + std::to_string(c) + " " + std::to_string(s) + " " + std::to_string(v));
  }
  void OnTempoChanged(double t) override { shown.push_back("tempo " + std::to_string(t)); }
  void OnMasterVolumeChanged(double v) override { shown.push_back("master " + std::to_string(v)); }
  void OnFxPanelChanged(int p) override { shown.push_back("fx " + std::to_string(p)); }

 protected:
  bool event(QEvent* e) override { return CorvelDispatchMultisetupMessage(this, e) || QWidget::event(e); }
};
}  // namespace

TEST(MessageEndpoints, ViewsAnswerTheFramesQueries) {
  TestQtApplication();
  View view;
  int a = 1, b = 2;
  std::vector<void*> list = {&a};  // whatever the caller left in it goes
  // The list's address travels in wParam, which works because the send finishes before the list
  // can go out of scope; posting it would not guarantee that.
  CorvelSendMessage(&view, UWM_SELECT_OBJECTS, reinterpret_cast<quintptr>(&list));
  EXPECT_TRUE(list.empty()) << "no selection: an empty list";
  view.selected = {&b, &a};
  CorvelSendMessage(&view, UWM_SELECT_OBJECTS, reinterpret_cast<quintptr>(&list));
  EXPECT_EQ(list, (std::vector<void*>{&b, &a}));
  EXPECT_EQ(CorvelSendMessage(&view, UWM_QUERY_VIEW_SIZE), 0) << "no preferred size";
  // Two sizes share one value: 300 in the high 16 bits and 640 in the low 16, together 19661440.
  view.size = (300u << 16) | 640u;
  EXPECT_EQ(CorvelSendMessage(&view, UWM_QUERY_VIEW_SIZE), qintptr((300 << 16) | 640));
  CorvelSendMessage(&view, UWM_BIND_NODE_VIEW, 77);
  EXPECT_EQ(view.bound, 77u);
  CorvelPostMessage(&view, UWM_IDLE_UPDATE);
  ASSERT_TRUE(PumpUntil([&] { return view.idle == 1; }, 2000));
  // A bare event that only borrows a message's number carries no numbers: it reaches no handler.
  QEvent bare(UWM_IDLE_UPDATE);
  QCoreApplication::sendEvent(&view, &bare);
  QEvent paint(QEvent::Paint);
  EXPECT_FALSE(CorvelDispatchNodeViewMessage(&view, &paint));
  EXPECT_EQ(view.idle, 1);
}

// The engine listener's values as the messages carry them.
TEST(MessageEndpoints, MultisetupValuesArePackedAndShownInOrder) {
  TestQtApplication();
  struct Pan {
    double engine;
    int shown;
  } pans[] = {{0.0, -64}, {0.5, 0}, {1.0, 63}, {0.25, -32}, {0.75, 32}};
  // The expected pans follow engine * 128 - 64, so 0.25 gives -32, with the top held at 63 where
  // 1.0 would give 64.
  for (const Pan& p : pans) EXPECT_EQ(PackMultisetupPan(p.engine), p.shown) << p.engine;
  struct Volume {
    double engine;
    int shown;
  } volumes[] = {{0.0, 0}, {1.0, 127}, {0.5, 64}, {0.1, 13}};
  // Scaled by 127 and rounded to nearest: 0.5 is 63.5 and gives 64, 0.1 is 12.7 and gives 13.
  for (const Volume& v : volumes) EXPECT_EQ(PackMultisetupVolume(v.engine), v.shown) << v.engine;

  Mixer mixer;
  CorvelPostMessage(&mixer, UWM_MULTISETUP_PROGRAM_CHANGED, 3, 2 * 128 + 5);
  CorvelPostMessage(&mixer, UWM_MULTISETUP_VOLUME_CHANGED, 3, PackMultisetupVolume(1.0));
  CorvelPostMessage(&mixer, UWM_MULTISETUP_PAN_CHANGED, 3, PackMultisetupPan(0.0));
  CorvelPostMessage(&mixer, UWM_MULTISETUP_CONTROLLER_CHANGED, 3, PackControllerChange(11, 100));
  // Fractions travel as whole thousandths, 120.5 as 120500, and are turned back before the handler
  // sees a double.
  CorvelPostMessage(&mixer, UWM_MULTISETUP_TEMPO_CHANGED, 0, PackThousandths(120.5));
  CorvelPostMessage(&mixer, UWM_MULTISETUP_MASTER_VOLUME_CHANGED, 0, PackThousandths(0.8));
  CorvelPostMessage(&mixer, UWM_MULTISETUP_FX_PANEL_CHANGED, 2, 0);
  ASSERT_TRUE(PumpUntil([&] { return mixer.shown.size() == 7; }, 2000));
  EXPECT_EQ(mixer.shown, (std::vector<std::string>{"program 3 261", "volume 3 127", "pan 3 -64", "controller 3 11 100",
                                                   "tempo 120.500000", "master 0.800000", "fx 2"}));
}
