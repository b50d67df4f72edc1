#pragma once
// The program's own messages between its windows, threads and processes.
// Each is a Qt event type registered at static initialisation; its GUID name
// is its identity outside the process (the single-instance hand-over sends
// the name, and the receiver looks the type up again). A message carries two
// numbers as the old window messages did, and a result for those that are sent.
//
// Threads: the GUI thread and worker threads post with CorvelPostMessage
// (QCoreApplication::postEvent is safe from any thread). The audio thread, the
// JACK process thread and MIDI callbacks never post: they push into a
// CorvelMessageRing, which a GUI timer drains.
//
// A message that names a node carries the node's handle, never its address:
// the handler finds the node through CorvelHandleTable and drops the message
// when the node is gone. Windows (QObjects) need nothing: Qt discards the
// events posted to an object when it is deleted.
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// Every registered message, in the order of the program's table.
#define CORVEL_MESSAGES(X)                                                      \
  X(UWM_BIND_NODE_VIEW, "{F866349F-E44F-4f6b-9E57-0C56AD9C2E49}")               \
  X(UWM_RELEASE_NODE_VIEW, "{7DC9B8BC-6B93-46d5-8A4C-F41D53E36464}")            \
  X(UWM_SELECT_NODE, "{517C7191-9591-4a03-BDD6-E650C22FF568}")                  \
  X(UWM_SET_TOOLBAR_STATES, "{8D4C9347-F148-45f7-B966-28515D5CC20C}")           \
  X(UWM_EDIT_NEW_ITEM_LABEL, "{F0A5CE1B-2E6D-4da9-890D-D4CE935B2221}")          \
  X(UWM_RESTORE_PLACEMENT, "{0B280798-2860-4dfa-8F74-3A6FDF91149D}")            \
  X(UWM_QUERY_VIEW_SIZE, "{B70B2AB0-24AC-4edd-8298-E2D31DC63075}")              \
  X(UWM_SHOW_MESSAGE, "{B04CEBCD-FE8E-43b5-959D-2BE7BCDA9665}")                 \
  X(UWM_MIDI_TO_EDITOR, "{5E081E7D-D6C1-483a-8AAC-32C865D4BABA}")               \
  X(UWM_MIDI_TO_SAMPLE_VIEW, "{3FC65F36-E5DB-4b7b-82F1-BD61527030A2}")          \
  X(UWM_MODIFIER_STATE, "{ADB2EFAA-8EAC-45b5-AC51-64BEC58A5977}")               \
  X(UWM_IDLE_UPDATE, "{20FC1904-32C7-44ff-B418-C8EF7B4BBAF1}")                  \
  X(UWM_EXPAND_NODE, "{99EC0F4F-ECB2-4270-9671-A35B4D707FCF}")                  \
  X(UWM_SELECT_OBJECTS, "{2585C070-95EA-4867-8EE5-B355502C63E9}")               \
  X(UWM_OBJECT_NUMBERS_CHANGED, "{3CFBB2B6-64A6-4c98-A84C-14B1454EAC63}")       \
  X(UWM_FRAME_SIZE_CHANGED, "{24FC8864-BE4A-4a5e-80A2-74C2B6648EB0}")           \
  X(UWM_ASIO_MESSAGE, "{DE59C595-422B-44e5-8FB8-26A5F0EA5188}")                 \
  X(UWM_REFRESH_PANE, "{0BFC60BF-91A7-41aa-A59F-D14FB0033D3C}")                 \
  X(UWM_RESET_HISTORY, "{0A5F98C5-087F-4100-82C7-F6F8B69E636C}")                \
  X(UWM_SELECT_LIST_ITEMS, "{7040A9BA-46F4-4f3f-96C5-607D54E57BC1}")            \
  X(UWM_LIBRARY_UPDATED, "{CC8FAE70-1AE8-4bb8-AC33-502DDF0F73B8}")              \
  X(UWM_SAMPLE_EDITED, "{CAA2FDD3-141A-4cae-9BDE-1AFBB1843929}")                \
  X(UWM_MIDI_INPUT, "{3F018272-DC50-41ef-B15C-59F3B7ED64C6}")                   \
  X(UWM_ACQUIRE_LIST_CHANGED, "{075041EE-632B-4317-9C39-A71488F7BF86}")         \
  X(UWM_IMPORT_LIST_CHANGED, "{EC45573A-D41F-4d75-AAE9-9EFB17E5D971}")          \
  X(UWM_MULTISETUP_FX_PANEL_CHANGED, "{666877AE-26F0-49bf-BE3D-9F720A4DFE58}")  \
  X(UWM_MULTISETUP_PROGRAM_CHANGED, "{8575784A-DC1D-421c-B9E5-AA5E06615147}")   \
  X(UWM_MULTISETUP_VOLUME_CHANGED, "{3654C78C-7D1D-4add-B338-FBFEC87A0251}")    \
  X(UWM_MULTISETUP_PAN_CHANGED, "{50D2553D-5976-4a7d-8500-F52151721F41}")       \
  X(UWM_MULTISETUP_CONTROLLER_CHANGED, "{A530F3B9-1394-416c-A8AF-729CA68E168D}") \
  X(UWM_MULTISETUP_TEMPO_CHANGED, "{6825BCF3-CB18-4432-A167-E36DE0ED0C4F}")     \
  X(UWM_MULTISETUP_MASTER_VOLUME_CHANGED, "{1ABB03C2-2A5A-4975-8FD4-4FEAB8A18997}") \
  X(UWM_PRESET_FX_PANEL_CHANGED, "{F7874829-2C52-467a-BE9F-0CC7C89818F6}")      \
  X(UWM_CONTROL_VALUE_CHANGED, "{8E844096-9E01-485f-88D0-C72854613949}")        \
  X(UWM_OPEN_FILES, "{6C72BA92-AABA-40d2-81BA-110EE8D48FED}")                   \
  X(UWM_TAB_PAGE_CHANGED, "{52F18AA1-83BE-4af1-B9A9-DB8693041378}")

#define CORVEL_DECLARE_MESSAGE(name, guid) extern const QEvent::Type name;
CORVEL_MESSAGES(CORVEL_DECLARE_MESSAGE)
#undef CORVEL_DECLARE_MESSAGE

// The registration name of a message type; empty for a type that is none of them.
QString CorvelMessageName(QEvent::Type type);
// The type registered under name (compared without case, as GUIDs are);
// QEvent::None for a name the program does not know, so that a name from
// another process cannot reach a handler it was not meant for.
QEvent::Type CorvelMessageByName(const QString& name);
// The program's code name ("UWM_OPEN_FILES") of a type, for diagnostics.
const char* CorvelMessageCodeName(QEvent::Type type);

class CorvelMessageEvent : public QEvent {
 public:
  CorvelMessageEvent(QEvent::Type type, quintptr wParam, qintptr lParam)
      : QEvent(type), wParam(wParam), lParam(lParam) {}
  quintptr wParam;
  qintptr lParam;
  qintptr result = 0;  // the answer of a sent message
};

// A message as a record, for the rings and for handlers outside a QObject.
struct CorvelMessage {
  QEvent::Type type = QEvent::None;
  quintptr wParam = 0;
  qintptr lParam = 0;
};

// Synchronous: the receiver's handler runs now; returns its result (0 unless it set one).
qintptr CorvelSendMessage(QObject* to, QEvent::Type type, quintptr wParam = 0, qintptr lParam = 0);
// Sends to every descendant of the window, deep, parents before their children.
void CorvelSendMessageToDescendants(QObject* window, QEvent::Type type, quintptr wParam = 0, qintptr lParam = 0);
// Queued to the receiver's thread (the GUI thread for every window); safe
// from any thread but the real-time ones. False when there is no receiver.
bool CorvelPostMessage(QObject* to, QEvent::Type type, quintptr wParam = 0, qintptr lParam = 0);

// Messages to the GUI thread itself rather than to a window (MIDI input,
// driver messages, library updates): one handler per type, run on the GUI
// thread in the order the messages were posted.
class CorvelThreadMessages : public QObject {
 public:
  using Handler = std::function<void(const CorvelMessage&)>;
  static CorvelThreadMessages& Instance();  // made on the GUI thread on first use
  void SetHandler(QEvent::Type type, Handler handler);  // null removes it
  // Queued like CorvelPostMessage; a type without a handler is dropped when it arrives.
  static bool Post(QEvent::Type type, quintptr wParam = 0, qintptr lParam = 0);

 protected:
  bool event(QEvent* e) override;

 private:
  std::map<int, Handler> handlers_;
};

// Handles for objects that are not QObjects (nodes, node UI objects): a
// posted message carries the handle, and the handler looks it up when the
// message arrives. Handles are never reused during the process, so a stale
// handle finds nothing rather than a newer object at the same address.
class CorvelHandleTable {
 public:
  static CorvelHandleTable& Instance();
  quintptr Add(void* object);
  void Remove(quintptr handle);
  // The object, or null when it is gone.
  void* Find(quintptr handle) const;
  template <class T>
  T* Find(quintptr handle) const {
    return static_cast<T*>(Find(handle));
  }

 private:
  mutable std::mutex lock_;  // a worker may ask for a handle while the GUI removes one
  std::map<quintptr, void*> objects_;
  quintptr next_ = 1;
};

// A member that gives its owner a handle for as long as the owner lives.
class CorvelObjectHandle {
 public:
  explicit CorvelObjectHandle(void* owner) : handle_(CorvelHandleTable::Instance().Add(owner)) {}
  ~CorvelObjectHandle() { CorvelHandleTable::Instance().Remove(handle_); }
  CorvelObjectHandle(const CorvelObjectHandle&) = delete;
  CorvelObjectHandle& operator=(const CorvelObjectHandle&) = delete;
  quintptr Value() const { return handle_; }

 private:
  quintptr handle_;
};

// A fixed ring for one real-time producer (audio, JACK or MIDI callback) and
// the GUI thread as its one consumer: Push never allocates, locks or waits; a
// full ring drops the message and counts it.
template <size_t N>
class CorvelMessageRing {
  static_assert((N & (N - 1)) == 0, "a power of two");

 public:
  bool Push(const CorvelMessage& m) {
    const size_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) == N) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[w & (N - 1)] = m;
    write_.store(w + 1, std::memory_order_release);
    return true;
  }
  bool Pop(CorvelMessage* m) {
    const size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    *m = slots_[r & (N - 1)];
    read_.store(r + 1, std::memory_order_release);
    return true;
  }
  uint32_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::array<CorvelMessage, N> slots_{};
  alignas(64) std::atomic<size_t> write_{0};
  alignas(64) std::atomic<size_t> read_{0};
  std::atomic<uint32_t> dropped_{0};
};

// The GUI timer that empties a ring into a receiver (a window, or the GUI
// thread's handlers when the receiver is null), as sent messages in order.
template <size_t N>
class CorvelRingPump {
 public:
  // A pump made stopped runs from its first Start; one that runs only while
  // messages can come keeps an idle program from waking.
  CorvelRingPump(CorvelMessageRing<N>* ring, QObject* receiver, int intervalMs = 10, bool running = true)
      : ring_(ring), receiver_(receiver) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Drain(); });
    timer_.setInterval(intervalMs);
    if (running) timer_.start();
  }
  void Start() { timer_.start(); }
  void Stop() { timer_.stop(); }
  bool Running() const { return timer_.isActive(); }
  // Drops what is queued unread.
  void Discard() {
    CorvelMessage m;
    while (ring_->Pop(&m)) {
    }
  }
  void Drain() {
    CorvelMessage m;
    while (ring_->Pop(&m)) {
      if (receiver_)
        CorvelSendMessage(receiver_, m.type, m.wParam, m.lParam);
      else
        CorvelSendMessage(&CorvelThreadMessages::Instance(), m.type, m.wParam, m.lParam);
    }
  }

 private:
  CorvelMessageRing<N>* ring_;
  QObject* receiver_;
  QTimer timer_;
};

// The two shell formats of the data that has no file of its own. On Linux
// the objects dragged out of the program become temporary files offered as
// "text/uri-list", which file managers accept; the names stay as the
// program's identity for them.
extern const char* const CF_FILEGROUPDESCRIPTORW;
extern const char* const CF_FILECONTENTS;

class QMimeData;
class QByteArray;
struct CorvelVirtualFile {
  QString name;        // the file's name only; separators are replaced
  QByteArray* contents;  // not owned
};
// Writes each file into a fresh folder below the temporary folder and returns
// drag data naming them as "text/uri-list" (null when a file cannot be
// written; nothing half-written is offered). The folder stays for the drop.
QMimeData* CorvelVirtualFilesMimeData(const std::vector<CorvelVirtualFile>& files);
// The same files, written so; urls gets their addresses. False when a file
// cannot be written, and then no folder is left behind.
bool CorvelWriteVirtualFiles(const std::vector<CorvelVirtualFile>& files, QList<QUrl>* urls);
