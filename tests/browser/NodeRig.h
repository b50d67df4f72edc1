#pragma once
// Nodes of a kind of their own for the tree operations, and a client and an
// observer that write down what they hear.
#include <ostream>
#include <string>
#include <vector>

#include "browser/CorvelMemoryNodes.h"
#include "browser/CorvelNode.h"

// A node that stands for a number; its populate makes `childCount` children.
class TestNode final : public CorvelNode {
 public:
  static constexpr int kKind = 90;
  TestNode(CorvelNode* parent, std::u16string name, int32_t number = -1, uint32_t flags = 0)
      : CorvelNode(parent, kTagNone, flags), number_(number) {
    SetName(name);
    Attach();
  }
  int GetKind() const override { return kKind; }
  int32_t ObjectNumber() const override {
    ++probes;
    return number_;
  }
  bool Populate() override {
    ++populates;
    for (int i = 0; i < childCount; ++i) {
      std::u16string name = u"c";
      name += static_cast<char16_t>(u'0' + i);
      new TestNode(this, name, i, childFlags);
    }
    return populateResult;
  }
  void UpdateFromObject() override { ++updates; }

  int childCount = 0;
  uint32_t childFlags = 0;
  bool populateResult = true;
  int populates = 0;
  int updates = 0;
  mutable int probes = 0;

 private:
  int32_t number_;
};

// What the clients and observers hear, with what the node tells of itself at
// that moment.
struct Heard {
  std::string what;
  int kind;
  std::u16string path;
  bool operator==(const Heard&) const = default;
};
inline void PrintTo(const Heard& h, std::ostream* os) {
  *os << h.what << " kind " << h.kind << " path ";
  for (char16_t c : h.path) *os << (c < 128 ? static_cast<char>(c) : '?');
}

class RecordingClient : public CorvelNodeUiClient {
 public:
  void OnNodeAdded(CorvelNode* n) override { heard.push_back({"added", n->GetKind(), n->GetPath()}); }
  void OnNodeRemoved(CorvelNode* n) override {
    // The node is asked what it is, as the frame does when it drops the bridge.
    heard.push_back({"removed", n->GetKind(), n->GetPath()});
  }
  void OnNodeChanged(CorvelNode* n, const ChangeRecord& r) override {
    heard.push_back({"changed", n->GetKind(), n->GetPath()});
    records.push_back(r);
  }
  std::vector<Heard> heard;
  std::vector<ChangeRecord> records;
};

class RecordingObserver : public CorvelNodeObserver {
 public:
  void Update(CorvelNode* subject, CorvelNodeEvent) override {
    heard.push_back({"children", subject->GetKind(), subject->GetPath()});
  }
  std::vector<Heard> heard;
};
