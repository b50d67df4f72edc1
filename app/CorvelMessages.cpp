#include "app/CorvelMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {
struct Entry {
  const char* code;
  const char* guid;
};
const Entry kEntries[] = {
#define CORVEL_ENTRY(name, guid) {#name, guid},
    CORVEL_MESSAGES(CORVEL_ENTRY)
#undef CORVEL_ENTRY
};
}  // namespace

// Registered here in table order, before any thread starts.
#define CORVEL_DEFINE_MESSAGE(name, guid) \
  const QEvent::Type name = static_cast<QEvent::Type>(QEvent::registerEventType());
CORVEL_MESSAGES(CORVEL_DEFINE_MESSAGE)
#undef CORVEL_DEFINE_MESSAGE

namespace {
const QEvent::Type kTypes[] = {
#define CORVEL_TYPE(name, guid) name,
    CORVEL_MESSAGES(CORVEL_TYPE)
#undef CORVEL_TYPE
};
int IndexOf(QEvent::Type type) {
  for (size_t i = 0; i < std::size(kTypes); ++i)
    if (kTypes[i] == type) return static_cast<int>(i);
  return -1;
}
}  // namespace

const char* const CF_FILEGROUPDESCRIPTORW = "FileGroupDescriptorW";
const char* const CF_FILECONTENTS = "FileContents";

QString CorvelMessageName(QEvent::Type type) {
  const int i = IndexOf(type);
  return i < 0 ? QString() : QString::fromLatin1(kEntries[i].guid);
}

QEvent::Type CorvelMessageByName(const QString& name) {
  for (size_t i = 0; i < std::size(kEntries); ++i)
    if (name.compare(QLatin1String(kEntries[i].guid), Qt::CaseInsensitive) == 0) return kTypes[i];
  return QEvent::None;
}

const char* CorvelMessageCodeName(QEvent::Type type) {
  const int i = IndexOf(type);
  return i < 0 ? "" : kEntries[i].code;
}

qintptr CorvelSendMessage(QObject* to, QEvent::Type type, quintptr wParam, qintptr lParam) {
  if (!to) return 0;
  CorvelMessageEvent e(type, wParam, lParam);
  QCoreApplication::sendEvent(to, &e);
  return e.result;
}

void CorvelSendMessageToDescendants(QObject* window, QEvent::Type type, quintptr wParam, qintptr lParam) {
  if (!window) return;
  // A handler may delete children: walk a guarded copy.
  QList<QPointer<QObject>> children;
  for (QObject* c : window->children()) children.append(c);
  for (const QPointer<QObject>& c : children) {
    if (!c) continue;
    CorvelSendMessage(c, type, wParam, lParam);
    if (c) CorvelSendMessageToDescendants(c, type, wParam, lParam);
  }
}

bool CorvelPostMessage(QObject* to, QEvent::Type type, quintptr wParam, qintptr lParam) {
  if (!to) return false;
  QCoreApplication::postEvent(to, new CorvelMessageEvent(type, wParam, lParam));
  return true;
}

CorvelThreadMessages& CorvelThreadMessages::Instance() {
  // Lives as long as the process, on the GUI thread even when a worker's post makes it.
  static CorvelThreadMessages* instance = [] {
    auto* t = new CorvelThreadMessages;
    if (QCoreApplication::instance()) t->moveToThread(QCoreApplication::instance()->thread());
    return t;
  }();
  return *instance;
}

void CorvelThreadMessages::SetHandler(QEvent::Type type, Handler handler) {
  if (handler)
    handlers_[type] = std::move(handler);
  else
    handlers_.erase(type);
}

bool CorvelThreadMessages::Post(QEvent::Type type, quintptr wParam, qintptr lParam) {
  return CorvelPostMessage(&Instance(), type, wParam, lParam);
}

bool CorvelThreadMessages::event(QEvent* e) {
  auto it = handlers_.find(e->type());
  auto* m = it == handlers_.end() ? nullptr : dynamic_cast<CorvelMessageEvent*>(e);
  if (!m) return QObject::event(e);
  it->second(CorvelMessage{e->type(), m->wParam, m->lParam});
  return true;
}

CorvelHandleTable& CorvelHandleTable::Instance() {
  static CorvelHandleTable table;
  return table;
}

quintptr CorvelHandleTable::Add(void* object) {
  std::lock_guard<std::mutex> g(lock_);
  const quintptr h = next_++;
  objects_[h] = object;
  return h;
}

void CorvelHandleTable::Remove(quintptr handle) {
  std::lock_guard<std::mutex> g(lock_);
  objects_.erase(handle);
}

void* CorvelHandleTable::Find(quintptr handle) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = objects_.find(handle);
  return it == objects_.end() ? nullptr : it->second;
}

bool CorvelWriteVirtualFiles(const std::vector<CorvelVirtualFile>& files, QList<QUrl>* urls) {
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/Tarrow-drag-XXXXXX"));
  if (!dir.isValid() || !urls) return false;
  QList<QUrl> written;
  for (const CorvelVirtualFile& f : files) {
    // Object names come from banks: no separator or dot-only name may lead the file elsewhere.
    QString name = f.name;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("_");
    QString path = dir.filePath(name);
    for (int n = 2; QFile::exists(path); ++n) path = dir.filePath(QStringLiteral("%1 (%2)").arg(name).arg(n));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || (f.contents && out.write(*f.contents) != f.contents->size())) return false;
    written.append(QUrl::fromLocalFile(path));
  }
  dir.setAutoRemove(false);
  *urls = std::move(written);
  return true;
}

QMimeData* CorvelVirtualFilesMimeData(const std::vector<CorvelVirtualFile>& files) {
  QList<QUrl> urls;
  if (!CorvelWriteVirtualFiles(files, &urls)) return nullptr;
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}
