#include <functional>
#include <memory>
#include <string>

#include "commands/K7LinkCommands.h"
#include "commands/K7ObjectCommands.h"
#include "commands/K7ZoneCommands.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelParamIds.h"
#include "tests/commands/K7Fixture.h"

namespace {
namespace Pid = CorvelParamId;

// Preset 0 links presets 1 and 2.
class LinkCommands : public K7Fixture {
 protected:
  void SetUp() override {
    K7Fixture::SetUp();
    Reset();
  }
  CCorvelVoiceList* Links() { return Preset(0)->GetLinks(); }
  void Reset() {
    Links()->DeleteAll();
    for (int target : {1, 2}) Links()->Append(LinkTo(target));
  }
  static CCorvelVoice* LinkTo(int target) {
    auto* link = new CCorvelVoice();
    link->GetOscillator()->linkFlag = 1;
    link->GetOscillator()->linkTarget = static_cast<int16_t>(target);
    return link;
  }
  // The linked presets in list order, "-" for an empty entry.
  std::string Targets() {
    std::string s;
    for (int i = 0; i < Links()->GetCount(); ++i) {
      CCorvelVoice* link = Links()->GetVoice(i);
      s += link ? std::to_string(link->GetOscillator()->linkTarget) : std::string("-");
    }
    return s;
  }
};

ParamRecord Rec(int32_t id, CorvelValue v = {}) { return ParamRecord{id, v}; }
}  // namespace

TEST_F(LinkCommands, DoUndoRedoOfTheListEdits) {
  std::unique_ptr<CCorvelVoice> clip(LinkTo(7));
  struct Case {
    const char* what;
    std::function<std::unique_ptr<K7ObjCommand>()> make;
    uint32_t label;
    std::string afterDo, afterUndo;  // "12" before
    std::string doCalls, undoCalls;
    int doKind;
    ObjectAddress doAddress;
  } cases[] = {
      {"add names the preset given, even a missing one",
       [] { return std::make_unique<K7AddLinkCommand>(nullptr, 0, 40); }, kLabelNewLink, "1240", "12",
       "silence; quiesce; resume", "silence; quiesce; resume", kChangeAdded, {kTagLink, 0, 2, -1}},
      {"duplicate of the last appends its copy", [] { return std::make_unique<K7DuplicateLinkCommand>(nullptr, 0, 1); },
       kLabelDuplicateLinks, "122", "12", "quiesce; resume", "silence; quiesce; resume", kChangeAdded,
       {kTagLink, 0, 2, -1}},
      {"delete moves the later ones down", [] { return std::make_unique<K7DeleteLinkCommand>(nullptr, 0, 0); },
       kLabelDelete, "2", "12", "silence; quiesce; resume", "quiesce; resume", kChangeDeleted, {kTagLink, 0, 0, -1}},
      {"paste inserts before", [&clip] { return std::make_unique<K7PasteLinkCommand>(nullptr, *clip, 0, 1); },
       kLabelPaste, "172", "12", "quiesce; resume", "silence; quiesce; resume", kChangeAdded, {kTagLink, 0, 1, -1}},
      {"paste past the end pads", [&clip] { return std::make_unique<K7PasteLinkCommand>(nullptr, *clip, 0, 4); },
       kLabelPaste, "12--7", "12--", "quiesce; resume", "silence; quiesce; resume", kChangeAdded,
       {kTagLink, 0, 4, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    std::unique_ptr<K7ObjCommand> cmd = c.make();
    EXPECT_EQ(cmd->label, c.label);
    EXPECT_TRUE(cmd->undoable);
    for (int round = 0; round < 2; ++round) {  // the second round is the Redo
      link.calls.clear();
      ASSERT_TRUE(cmd->Do());
      EXPECT_EQ(Targets(), c.afterDo);
      EXPECT_EQ(link.Calls(), c.doCalls);
      EXPECT_EQ(cmd->doChange.kind, c.doKind);
      ExpectAddress(cmd->doChange.address, c.doAddress);
      link.calls.clear();
      ASSERT_TRUE(cmd->Undo());
      EXPECT_EQ(Targets(), c.afterUndo);
      EXPECT_EQ(link.Calls(), c.undoCalls);
      EXPECT_EQ(link.quiesced, 0);
      // The voices are not touched by a link edit.
      EXPECT_EQ(Preset(0)->GetVoices()->GetCount(), 1);
    }
  }
}

TEST_F(LinkCommands, EditsOfAMissingLinkFail) {
  std::unique_ptr<CCorvelVoice> clip(LinkTo(7));
  EXPECT_FALSE(K7AddLinkCommand(nullptr, 9, 1).Do());
  EXPECT_FALSE(K7DuplicateLinkCommand(nullptr, 0, 2).Do());
  EXPECT_FALSE(K7DeleteLinkCommand(nullptr, 0, 2).Do());
  EXPECT_FALSE(K7DeleteLinkCommand(nullptr, 0, 0).Undo());
  EXPECT_FALSE(K7PasteLinkCommand(nullptr, *clip, 9, 0).Do());
  EXPECT_EQ(Targets(), "12");
}

TEST_F(LinkCommands, SetWritesTheLinkAndUndoPutsTheOldValuesBack) {
  Links()->GetVoice(1)->group = 2;
  ParamRecord before[] = {Rec(Pid::kVoiceGroup)};
  ASSERT_TRUE(K7GetLinkParametersCommand(nullptr, 0, 1, 1, before).Do());
  ParamRecord r[] = {Rec(Pid::kVoiceGroup, CorvelValue::Int(5))};
  ParamRecord stale[] = {Rec(Pid::kVoiceGroup, CorvelValue::Int(99))};
  K7SetLinkParametersCommand set(nullptr, 0, 1, 1, stale, r);
  EXPECT_EQ(set.label, kLabelEditVoice);
  EXPECT_TRUE(set.undoable);
  ExpectAddress(set.doChange.address, {kTagLink, 0, 1, -1});
  EXPECT_EQ(set.doChange.kind, kChangeParameters);
  EXPECT_EQ(set.doChange.data, nullptr);
  for (int round = 0; round < 2; ++round) {
    link.calls.clear();
    ASSERT_TRUE(set.Do());
    EXPECT_EQ(link.Calls(), "update 37/0");
    ParamRecord now[] = {Rec(Pid::kVoiceGroup)};
    ASSERT_TRUE(K7GetLinkParametersCommand(nullptr, 0, 1, 1, now).Do());
    EXPECT_EQ(now[0].value.AsInt(), 5);
    EXPECT_EQ(Preset(0)->GetVoices()->GetVoice(0)->group, 0);  // the voice is not the link
    ASSERT_TRUE(set.Undo());
    ASSERT_TRUE(K7GetLinkParametersCommand(nullptr, 0, 1, 1, now).Do());
    EXPECT_EQ(now[0].value.AsInt(), before[0].value.AsInt());
    EXPECT_EQ(Links()->GetVoice(1)->group, 2);
  }
  link.engine = false;
  EXPECT_FALSE(set.Do());
  ParamRecord missing[] = {Rec(Pid::kVoiceGroup)};
  EXPECT_FALSE(K7GetLinkParametersCommand(nullptr, 0, 2, 1, missing).Do());
}
