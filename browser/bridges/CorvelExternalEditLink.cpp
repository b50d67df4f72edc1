#include "browser/bridges/CorvelExternalEditLink.h"

#include "app/CRegistryKey.h"
#include "app/CorvelMessages.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "platform/CorvelAppKeys.h"

namespace {
constexpr int kMsgCannotWriteEditFile = 1342;
}

CorvelSampleEditLink& CorvelSampleEditLink::Instance() {
  static CorvelSampleEditLink* link = new CorvelSampleEditLink;
  return *link;
}

void CorvelSampleEditLink::Update(SampleEditSubject*, CorvelMemorySampleNode* node) {
  // The watch thread: the node lives while its watch runs, so its id may be read.
  if (node) CorvelPostMessage(this, UWM_SAMPLE_EDITED, static_cast<quintptr>(node->EditId()));
}

bool CorvelSampleEditLink::event(QEvent* e) {
  if (e->type() != UWM_SAMPLE_EDITED) return QObject::event(e);
  auto* m = dynamic_cast<CorvelMessageEvent*>(e);
  // A node deleted while the message waited is not found.
  if (CorvelMemorySampleNode* node = m ? CorvelFindSampleNodeByEditId(m->wParam) : nullptr) node->ReimportExternalEdit();
  return true;
}

bool CorvelStartExternalEdit(CorvelMemorySampleNode* node, const std::filesystem::path& editor) {
  if (!node) return false;
  std::filesystem::path program = editor;
  if (program.empty()) {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.Open(CorvelAppRegistryPath() + kCorvelSettingsKey);
    program = std::filesystem::path(key.ReadString(u"Audio Editor", u""));
  }
  CorvelSampleEditLink& link = CorvelSampleEditLink::Instance();
  // Attached before the watch starts, so that no save goes untold.
  node->EditSubject().Attach(&link);
  if (node->StartExternalEdit(program)) return true;
  CorvelShowError(kMsgCannotWriteEditFile);
  return false;
}
