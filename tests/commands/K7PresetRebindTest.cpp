// The preset-wide commands on a hub with an engine: after each Do, Undo and
// Redo the channel plays the preset object the bank holds then, never the
// one a command deleted.
#include <functional>
#include <memory>
#include <set>

#include "commands/K7ExpandCombineCommands.h"
#include "commands/K7ObjectCommands.h"
#include "commands/K7SortCommands.h"
#include "commands/K7SubsumeLinksCommand.h"
#include "engine/voice/CorvelRTPreset.h"
#include "host/hub/EngineQuiesce.h"
#include "tests/host/OfflineHub.h"

namespace {
double PlayedHz(OfflineHub& o) {
  o.Send(kNoteOn, 60, 127);
  std::vector<float> out;
  o.Render(40, &out);
  o.Send(kNoteOn, 60, 0);
  o.Render(20, nullptr);
  return MeasuredHz(out, 16 * 2 * kBlock, out.size(), kRate, 2);
}
}  // namespace

TEST(PresetRebind, TheChannelFollowsTheRestoredPreset) {
  OfflineHub o;
  ASSERT_NE(o.hub.Engine(), nullptr);
  CCorvelData* bank = o.hub.DataManager()->GetBank();
  {
    EngineQuiesce change(&o.hub, true);
    ASSERT_TRUE(change.Held());
    SineBank::Fill(*bank);
    // A second voice on another key gives the combine something to merge.
    auto* other = new CCorvelVoice(*bank->presets->GetPreset(0)->GetVoices()->GetVoice(0));
    *other->GetKeyWindow() = CCorvelTrapWin(100, 0, 0, 110);
    bank->presets->GetPreset(0)->GetVoices()->Append(other);
    change.Reattach(true);
  }
  struct Case {
    const char* what;
    std::function<Command*()> make;
  } cases[] = {
      {"expand", [&] { return new K7ExpandVoiceCommand(&o.hub, 0, 0); }},
      {"combine", [&] { return new K7CombineVoicesCommand(&o.hub, 0, std::set<uint16_t>{0, 1}); }},
      {"sort voices", [&] { return new K7SortVoicesCommand(&o.hub, 0, 1); }},
      {"subsume links", [&] { return new K7SubsumeLinksCommand(&o.hub, 0); }},
  };
  auto bound = [&] {
    o.Render(1, nullptr);
    return o.hub.Execution()->Player(SineBank::kChannel)->Preset() == bank->presets->GetPreset(0);
  };
  ASSERT_TRUE(bound());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const struct {
      const char* step;
      std::function<bool()> run;
    } steps[] = {
        {"do", [&] { return o.hub.Submit(c.make(), true); }},
        {"undo", [&] { return o.hub.Undo(); }},
        {"redo", [&] { return o.hub.Redo(); }},
        {"undo again", [&] { return o.hub.Undo(); }},
    };
    for (const auto& s : steps) {
      SCOPED_TRACE(s.step);
      ASSERT_TRUE(s.run());
      EXPECT_TRUE(bound());
      EXPECT_NEAR(PlayedHz(o), SineBank::kFrequency, 0.5);
    }
  }
}

// Deleting the preset a channel plays: the channel lets go of it at once (the
// command may free it later, when its history entry goes), and its Undo binds
// the channel to it again.
TEST(PresetRebind, ADeletedPresetIsLetGoByItsChannel) {
  OfflineHub o;
  ASSERT_NE(o.hub.Engine(), nullptr);
  CCorvelData* bank = o.hub.DataManager()->GetBank();
  {
    EngineQuiesce change(&o.hub, true);
    ASSERT_TRUE(change.Held());
    SineBank::Fill(*bank);
    change.Reattach(true);
  }
  CCorvelPreset* preset = bank->presets->GetPreset(0);
  auto played = [&] {
    o.Render(1, nullptr);
    return o.hub.Execution()->Player(SineBank::kChannel)->Preset();
  };
  ASSERT_EQ(played(), preset);
  ASSERT_TRUE(o.hub.Submit(new K7DeleteObjectCommand(&o.hub, kTagPreset, 0), true));
  EXPECT_NE(played(), preset);
  ASSERT_TRUE(o.hub.Undo());
  EXPECT_EQ(played(), preset);
  EXPECT_NEAR(PlayedHz(o), SineBank::kFrequency, 0.5);
  // Done again and its entry dropped: the preset is freed with no channel on it.
  ASSERT_TRUE(o.hub.Redo());
  o.hub.ClearHistory();
  EXPECT_NE(played(), preset);
  o.Render(20, nullptr);
}
