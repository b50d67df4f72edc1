/*
 * Tests the program's messages from their names to their delivery: sent and posted between
 * widgets, posted from worker threads, passed through a ring and aimed at objects already deleted.
 * Recorder notes program messages in arrival order and can run a callback on them, so a test can
 * post, pump the event loop until the expected number has arrived, and compare the record. A
 * callback or handler that refers to a test's local data must not be called after that data is
 * gone. The last test turns byte arrays into dragged files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <set>
#include <thread>

#include "app/CorvelMessages.h"
#include "tests/app/AppRig.h"

namespace {
// Records every program message it gets, and answers sent ones with wParam + 1.
class Recorder : public QWidget {
 public:
  struct Got {
    QEvent::Type type;
    quintptr w;
    qintptr l;
  };
  std::vector<Got> got;
  std::function<void(const Got&)> onMessage;

 protected:
  bool event(QEvent* e) override {
    // The cast picks out events that carry wParam and lParam; the rest take the normal widget
    // path.
    if (auto* m = dynamic_cast<CorvelMessageEvent*>(e)) {
      got.push_back({e->type(), m->wParam, m->lParam});
      m->result = static_cast<qintptr>(m->wParam + 1);
      // The record is added first, so the callback gets a reference into got; a message delivered
      // to this recorder during the callback may move it.
      if (onMessage) onMessage(got.back());
      return true;
    }
    return QWidget::event(e);
  }
};

// A node as the tree holds it: not a window, found again by its handle.
struct Node {
  // Ties the handle to this node's life: once the node is destroyed, looking the value up gives
  // null.
  CorvelObjectHandle handle{this};
  int readBack = 0;
};
}  // namespace

TEST(Messages, EachNameHasItsOwnTypeAndIsFoundAgainByName) {
  // Expands the message list into an array of its names, so a message added to the list is covered
  // here without further work.
  const QEvent::Type all[] = {
#define CORVEL_ALL(name, guid) name,
      CORVEL_MESSAGES(CORVEL_ALL)
#undef CORVEL_ALL
  };
  std::set<int> types;
  std::set<QString> names;
  for (QEvent::Type t : all) {
    EXPECT_GE(t, QEvent::User);
    EXPECT_LE(t, QEvent::MaxUser);
    types.insert(t);
    const QString name = CorvelMessageName(t);
    // Upper-cased because lookup ignores case: two GUIDs that differ only in case would clash, and
    // the set then comes out smaller.
    names.insert(name.toUpper());
    EXPECT_EQ(CorvelMessageByName(name), t);
    EXPECT_EQ(CorvelMessageByName(name.toLower()), t) << "GUIDs compare without case";
  }
  EXPECT_EQ(types.size(), std::size(all));
  EXPECT_EQ(names.size(), std::size(all));
  // The names that must mean the same in another process.
  EXPECT_EQ(CorvelMessageName(UWM_OPEN_FILES), "{6C72BA92-AABA-40d2-81BA-110EE8D48FED}");
  EXPECT_EQ(CorvelMessageName(UWM_RESTORE_PLACEMENT), "{0B280798-2860-4dfa-8F74-3A6FDF91149D}");
  EXPECT_EQ(CorvelMessageName(UWM_LIBRARY_UPDATED), "{CC8FAE70-1AE8-4bb8-AC33-502DDF0F73B8}");
  EXPECT_STREQ(CorvelMessageCodeName(UWM_OPEN_FILES), "UWM_OPEN_FILES");
  // A name the program does not know reaches nobody.
  EXPECT_EQ(CorvelMessageByName(QStringLiteral("{00000000-0000-0000-0000-000000000000}")), QEvent::None);
  EXPECT_EQ(CorvelMessageByName(QString()), QEvent::None);
  EXPECT_TRUE(CorvelMessageName(QEvent::MouseButtonPress).isEmpty());
}

TEST(Messages, PostedAndSentBetweenTwoWindowsArriveInOrder) {
  TestQtApplication();
  Recorder a, b;
  // b answers each of a's messages by posting one back; sends run at once.
  b.onMessage = [&](const Recorder::Got& g) {
    // The reply goes only to UWM_SELECT_NODE, so the sent query adds nothing to a's count of 50.
    if (g.type == UWM_SELECT_NODE) CorvelPostMessage(&a, UWM_REFRESH_PANE, g.w, 0);
  };
  for (quintptr i = 0; i < 50; ++i) CorvelPostMessage(&b, UWM_SELECT_NODE, i, static_cast<qintptr>(i) * 2);
  // The event loop has not run yet, so b has none of the 50 posts when this call returns 41 + 1.
  EXPECT_EQ(CorvelSendMessage(&b, UWM_QUERY_VIEW_SIZE, 41, 0), 42) << "a sent message runs before the posted ones";
  ASSERT_EQ(b.got.size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return a.got.size() == 50; }, 5000));
  // One sent plus 50 posted. The sent one sits at index 0, hence the i + 1 below.
  ASSERT_EQ(b.got.size(), 51u);
  for (quintptr i = 0; i < 50; ++i) {
    EXPECT_EQ(b.got[i + 1].type, UWM_SELECT_NODE);
    EXPECT_EQ(b.got[i + 1].w, i);
    EXPECT_EQ(b.got[i + 1].l, static_cast<qintptr>(i) * 2);
    EXPECT_EQ(a.got[i].type, UWM_REFRESH_PANE);
    EXPECT_EQ(a.got[i].w, i);
  }
}

TEST(Messages, AWorkerThreadsPostsArriveOnTheGuiThreadInOrder) {
  TestQtApplication();
  Recorder frame;
  std::vector<bool> onGui;
  // Runs inside the recorder's event handler, so it notes which thread delivers and not which one
  // posted.
  frame.onMessage = [&](const Recorder::Got&) { onGui.push_back(QThread::currentThread() == frame.thread()); };
  constexpr int kCount = 2000;
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) CorvelPostMessage(&frame, UWM_SAMPLE_EDITED, static_cast<quintptr>(i), 0);
  });
  ASSERT_TRUE(PumpUntil([&] { return frame.got.size() == kCount; }, 10000));
  worker.join();
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(frame.got[static_cast<size_t>(i)].w, static_cast<quintptr>(i));
  EXPECT_EQ(std::count(onGui.begin(), onGui.end(), false), 0);
}

TEST(Messages, ThreadMessagesGoToTheirHandlerOnTheGuiThread) {
  TestQtApplication();
  std::vector<std::pair<quintptr, qintptr>> midi;
  CorvelThreadMessages::Instance().SetHandler(UWM_MIDI_INPUT, [&](const CorvelMessage& m) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    midi.emplace_back(m.wParam, m.lParam);
  });
  std::thread driver([] {
    for (int i = 0; i < 100; ++i) CorvelThreadMessages::Post(UWM_MIDI_INPUT, 0x90 + static_cast<quintptr>(i), i);
    CorvelThreadMessages::Post(UWM_LIBRARY_UPDATED);  // no handler: dropped quietly
  });
  driver.join();
  ASSERT_TRUE(PumpUntil([&] { return midi.size() == 100; }, 5000));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(midi[static_cast<size_t>(i)], std::make_pair(0x90 + static_cast<quintptr>(i), qintptr(i)));
  // The receiver outlives this test and the handler refers to the local midi, so it has to be
  // taken out here.
  CorvelThreadMessages::Instance().SetHandler(UWM_MIDI_INPUT, nullptr);
}

// Also when a worker's post is the first use of the GUI thread's receiver.
TEST(Messages, AThreadMessageFromAWorkerFirstStillRunsOnTheGuiThread) {
  TestQtApplication();
  // Posted before this test sets its handler; the handler is looked up when the message is
  // delivered, so setting it before pumping is early enough.
  std::thread([] { CorvelThreadMessages::Post(UWM_ASIO_MESSAGE, 3, 0); }).join();
  std::vector<quintptr> selectors;
  CorvelThreadMessages::Instance().SetHandler(UWM_ASIO_MESSAGE, [&](const CorvelMessage& m) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    selectors.push_back(m.wParam);
  });
  EXPECT_EQ(CorvelThreadMessages::Instance().thread(), QCoreApplication::instance()->thread());
  ASSERT_TRUE(PumpUntil([&] { return selectors.size() == 1; }, 2000));
  EXPECT_EQ(selectors[0], 3u);
  CorvelThreadMessages::Instance().SetHandler(UWM_ASIO_MESSAGE, nullptr);
}

// The real-time side pushes into a ring; the GUI timer hands the messages on in order.
TEST(Messages, ARealTimeRingIsDrainedByTheGuiTimerInOrder) {
  TestQtApplication();
  Recorder view;
  CorvelMessageRing<1024> ring;
  // Declared after the ring and the view it points to, so it is destroyed before them.
  CorvelRingPump<1024> pump(&ring, &view, 5);
  constexpr int kCount = 5000;
  std::atomic<int> pushed{0};
  std::thread midi([&] {
    // Counts up only after a successful push. 5000 messages do not fit in 1024 places at once, so
    // the ring fills unless the pump keeps up, and a refused message is tried again.
    for (int i = 0; i < kCount;) {
      if (ring.Push({UWM_MULTISETUP_VOLUME_CHANGED, static_cast<quintptr>(i), i % 128}))
        ++i, ++pushed;
      else
        std::this_thread::yield();  // the test waits for room; a real-time producer drops instead
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return view.got.size() == kCount; }, 10000));
  midi.join();
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(view.got[static_cast<size_t>(i)].w, static_cast<quintptr>(i));

  CorvelMessageRing<4> small;
  // 0 to 3 fill the four places, 4 and 5 are refused: the oldest are kept and the newest lost.
  for (int i = 0; i < 6; ++i) small.Push({UWM_MIDI_INPUT, static_cast<quintptr>(i), 0});
  EXPECT_EQ(small.Dropped(), 2u) << "a full ring drops, never waits";
  CorvelMessage m;
  for (quintptr i = 0; i < 4; ++i) {
    ASSERT_TRUE(small.Pop(&m));
    EXPECT_EQ(m.wParam, i);
  }
  EXPECT_FALSE(small.Pop(&m));
}

// A message that names a node may arrive after the node is gone; its handle
// then finds nothing and the message is dropped. Windows need no handle: Qt
// discards what was posted to a deleted window.
TEST(Messages, AMessageForADeletedNodeOrWindowIsDropped) {
  TestQtApplication();
  Recorder frame;
  int handled = 0, dropped = 0;
  frame.onMessage = [&](const Recorder::Got& g) {
    // The frame also gets a UWM_IDLE_UPDATE later, whose wParam is not a handle.
    if (g.type != UWM_SAMPLE_EDITED) return;
    if (Node* n = CorvelHandleTable::Instance().Find<Node>(g.w)) {
      ++n->readBack;
      ++handled;
    } else {
      ++dropped;
    }
  };
  auto gone = std::make_unique<Node>();
  Node kept;
  const quintptr goneHandle = gone->handle.Value();
  CorvelPostMessage(&frame, UWM_SAMPLE_EDITED, goneHandle, 0);
  CorvelPostMessage(&frame, UWM_SAMPLE_EDITED, kept.handle.Value(), 0);
  // Destroyed while its message still waits in the queue.
  gone.reset();
  // A new node must not inherit the old handle even if it gets the old address.
  auto newcomer = std::make_unique<Node>();
  EXPECT_NE(newcomer->handle.Value(), goneHandle);
  ASSERT_TRUE(PumpUntil([&] { return handled + dropped == 2; }, 5000));
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(kept.readBack, 1);
  EXPECT_EQ(newcomer->readBack, 0);

  int afterDeletion = 0;
  auto* doomed = new Recorder;
  doomed->onMessage = [&](const Recorder::Got&) { ++afterDeletion; };
  CorvelPostMessage(doomed, UWM_EXPAND_NODE, 1, 0);
  delete doomed;
  // Posted last as an end mark: once it has arrived, a message left for the deleted recorder would
  // have run too.
  CorvelPostMessage(&frame, UWM_IDLE_UPDATE);
  ASSERT_TRUE(PumpUntil([&] { return frame.got.back().type == UWM_IDLE_UPDATE; }, 5000));
  EXPECT_EQ(afterDeletion, 0);
}

TEST(Messages, SentToDescendantsReachesEveryLevel) {
  TestQtApplication();
  Recorder top;
  // Owned by its parent from setParent on, so top deletes both levels.
  auto* child = new Recorder;
  child->setParent(&top);
  auto* grandchild = new Recorder;
  grandchild->setParent(child);
  CorvelSendMessageToDescendants(&top, UWM_OBJECT_NUMBERS_CHANGED);
  EXPECT_TRUE(top.got.empty());
  EXPECT_EQ(child->got.size(), 1u);
  EXPECT_EQ(grandchild->got.size(), 1u);
}

TEST(Messages, DraggedObjectsBecomeFilesInTheirOwnFolder) {
  TestQtApplication();
  QByteArray a("RIFF0000WAVE"), b("second"), c("third");
  // Two of the names try to climb out of the folder; the loop below checks that all three files
  // end up in the folder of the first.
  std::unique_ptr<QMimeData> data(CorvelVirtualFilesMimeData(
      {{QStringLiteral("Kick.wav"), &a}, {QStringLiteral("../../etc/passwd"), &b}, {QStringLiteral(".."), &c}}));
  ASSERT_TRUE(data);
  const QList<QUrl> urls = data->urls();
  ASSERT_EQ(urls.size(), 3);
  const QString folder = QFileInfo(urls[0].toLocalFile()).absolutePath();
  const QByteArray* contents[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    const QString path = urls[i].toLocalFile();
    EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), *contents[i]);
  }
  EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).fileName(), "Kick.wav");
  EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
  QDir(folder).removeRecursively();
}
