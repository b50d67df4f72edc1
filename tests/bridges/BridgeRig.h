#pragma once
// A document with a hub that runs without an output device (engine and bank
// exist), the node tree over it with a bridge per node, a frame that records
// what the bridges ask of it, and scripted message boxes and file dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CorvelDoc.h"
#include "app/CorvelMessageBox.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"
#include "support/TestRegistry.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "tests/host/HubBank.h"

QApplication& BridgeTestApplication();

struct RecordingFrame : CorvelBridgeFrame {
  QWidget* Window() override { return &window; }
  CCorvelDoc* Document() override { return doc; }
  void SetProgressText(const QString& t) override { progress.push_back(t); }
  void SetProgressClientOn(bool on) override { progressOn.push_back(on); }
  void ResetHistory() override { ++historyResets; }
  void SetSuppressRemovalHints(bool on) override { suppress = on; }
  bool SuppressRemovalHints() const override { return suppress; }
  void SetIdleTitle() override { ++idleTitles; }
  void SelectObjects(std::vector<CCorvelUiBridge*>* list) override { *list = selection; }
  void SelectNode(CCorvelUiBridge* b) override { selected = b; }
  void ExpandNode(CorvelNode* n) override { expanded.push_back(n); }
  void RefreshSystemFolder(const std::filesystem::path& p) override { refreshed.push_back(p); }
  bool SendToNodeView(int command) override {
    nodeViewCommands.push_back(command);
    return false;
  }

  QWidget window;
  CCorvelDoc* doc = nullptr;
  std::vector<QString> progress;
  std::vector<bool> progressOn;
  int historyResets = 0;
  bool suppress = false;
  int idleTitles = 0;
  std::vector<CCorvelUiBridge*> selection;
  CCorvelUiBridge* selected = nullptr;
  std::vector<CorvelNode*> expanded;
  std::vector<std::filesystem::path> refreshed;
  std::vector<int> nodeViewCommands;
};

struct HintLog : CorvelDocView {
  void OnUpdate(int hint, const CCorvelHint*) override { hints.push_back(hint); }
  bool Saw(int hint) const { return std::find(hints.begin(), hints.end(), hint) != hints.end(); }
  std::vector<int> hints;
};

// Answers boxes by the message's headline (the first rule whose text it
// holds), else with the box's cancel button; keeps what it was shown.
class ScriptedBoxes {
 public:
  ScriptedBoxes() {
    CorvelSetMessageBoxScript([this](const CorvelMessageBoxRequest& r) {
      shown.push_back(r);
      for (auto it = rules.begin(); it != rules.end(); ++it)
        if (r.text.find(it->first) != std::u16string::npos) {
          const int answer = it->second;
          if (once) rules.erase(it);
          return answer;
        }
      if (r.cancelId >= 0) return r.cancelId;
      return r.buttons.empty() ? -1 : r.buttons.front();
    });
  }
  ~ScriptedBoxes() { CorvelSetMessageBoxScript(nullptr); }
  void Answer(const std::u16string& headline, int button) { rules.push_back({headline, button}); }
  int Count(const std::u16string& headline) const {
    int n = 0;
    for (const auto& r : shown) n += r.text.find(headline) != std::u16string::npos;
    return n;
  }
  std::vector<std::pair<std::u16string, int>> rules;
  std::vector<CorvelMessageBoxRequest> shown;
  bool once = false;  // a rule answers one box only
};

// Each dialog takes the next answer (an empty one cancels); none left cancels.
class ScriptedFiles {
 public:
  ScriptedFiles() {
    CorvelSetFileDialogScript([this](const CorvelFileDialogRequest& r) {
      requests.push_back(r);
      if (answers.empty()) return std::vector<std::filesystem::path>{};
      auto a = answers.front();
      answers.pop_front();
      return a;
    });
  }
  ~ScriptedFiles() { CorvelSetFileDialogScript(nullptr); }
  void Choose(std::filesystem::path p) { answers.push_back({std::move(p)}); }
  void Cancel() { answers.push_back({}); }
  std::deque<std::vector<std::filesystem::path>> answers;
  std::vector<CorvelFileDialogRequest> requests;
};

struct BridgeRig {
  TestRegistry registry;
  std::unique_ptr<CCorvelDoc> doc;
  CorvelNexus* hub = nullptr;
  RecordingFrame frame;
  HintLog hints;
  CCorvelUiBridgeMap map{&frame};
  std::unique_ptr<CorvelRootNode> root;
  ScriptedBoxes boxes;
  ScriptedFiles files;

  BridgeRig() {
    BridgeTestApplication();
    {
      OsRegistryKey key;
      EXPECT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
      EXPECT_EQ(key.SetString(u"ALSA Device", u"tarrow_no_such_pcm"), kOsRegOk);
    }
    doc = std::make_unique<CCorvelDoc>(nullptr);
    doc->SetHub(std::make_unique<CorvelNexus>());
    hub = doc->Hub();
    AudioStartSettings s;
    s.audioType = kCorvelAudioDirectSound;
    s.sampleRate = 48000;
    s.bufferSize = 128;
    EXPECT_EQ(hub->Start(s), 2);
    frame.doc = doc.get();
    doc->AddView(&hints);
    root = std::make_unique<CorvelRootNode>();
    CreateUiBridgeForNode(root.get(), nullptr, &map);
    root->AddClient(&map);
    root->ConnectHub(hub);
  }
  ~BridgeRig() {
    root.reset();
    doc->RemoveView(&hints);
  }
  CorvelInstrumentNode* Instrument() const {
    return static_cast<CorvelInstrumentNode*>(root->FindChildByKind(kNodeInstrument));
  }
  CCorvelInstrumentUiBridge* Bridge() const {
    return static_cast<CCorvelInstrumentUiBridge*>(map.Find(Instrument()));
  }
  CorvelCommandUpdate Update(int id) const {
    CorvelCommandUpdate u;
    u.id = id;
    Bridge()->OnUpdateCommand(&u);
    return u;
  }
};

// The sine bank in memory (and an unused second sample at 3 when asked),
// with the memory's tree brought up to date.
inline void FillMemory(BridgeRig& r, bool unused = false) {
  {
    EngineQuiesce change(r.hub, true);
    ASSERT_TRUE(change.Held());
    SineBank::Fill(*r.hub->DataManager()->GetBank());
    if (unused) r.hub->DataManager()->GetBank()->samples->ReplaceAt(SineBank::MakeSine(), 3);
    change.Reattach(true);
  }
  r.Bridge()->OnRefresh();
}

// The nodes' bridges dragged by a data source of their own; the drag runs
// until the object goes (or its source's EndDrag).
struct Drag {
  CCorvelUiBridgeDataSource source;
  int allowed = 0;
  std::unique_ptr<QMimeData> data;
  Drag(BridgeRig& r, std::initializer_list<CorvelNode*> nodes) {
    for (CorvelNode* n : nodes) source.Bridges().push_back(r.map.Find(n));
    data.reset(source.MakeDragData(&allowed));
  }
};
