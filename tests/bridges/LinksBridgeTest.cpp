// The bridge of a preset's links: the link selection the links view works
// on, and the link commands, each one undo step.
#include <functional>

#include "tests/bridges/PresetPartsRig.h"

namespace {
using Set = CorvelNumberSet;

// Preset 0: one voice, links to preset 1 (two voices), to nowhere, to
// preset 1 again and to preset 2 (one voice).
struct LinksRig : PresetPartsRig {
  LinksRig() {
    Build({{1, 0, 127, {{60}}}, {1, 0, 127, {{61}}}}, {}, 1);
    Build({{1, 0, 127, {{62}}}}, {}, 2);
    Build({{1, 0, 127, {{70}}}}, {1, 16383, 1, 2});
  }
  CMemoryLinksUiBridge& L() { return *Links(); }
};
const char* const kLinks = "v1|1,16383,1,2";
}  // namespace

TEST(LinksBridge, IndexShiftingFollowsInsertedAndRemovedLinks) {
  LinksRig r;
  auto& l = r.L();
  l.SetSelectedLinks({1, 3});
  l.AddSelectedLinks({0});
  EXPECT_EQ(l.SelectedLinks(), (Set{0, 1, 3}));
  l.OnLinkInserted(1);
  EXPECT_EQ(l.SelectedLinks(), (Set{0, 1, 2, 4}));
  // An unselected link still moves the higher numbers down.
  l.SetSelectedLinks({1, 3});
  l.OnLinkRemoved(0);
  EXPECT_EQ(l.SelectedLinks(), (Set{0, 2}));
  l.OnLinkRemoved(2);
  EXPECT_EQ(l.SelectedLinks(), (Set{0}));
  EXPECT_EQ(l.viewPage, 0);
  EXPECT_EQ(l.viewFirstRow, 0);
}

TEST(LinksBridge, TheFrameShowsThePresetAndItsLinkCount) {
  LinksRig r;
  const std::u16string preset = r.Links()->Owner()->GetDisplayName();
  EXPECT_EQ(r.Links()->GetDescription(), preset + u" (4 links)");
  r.Build({{1, 0, 127, {{70}}}}, {2});
  EXPECT_EQ(r.Links()->GetDescription(), preset + u" (1 link)");
  EXPECT_EQ(r.Links()->GetDisplayName(), u"Links");
}

TEST(LinksBridge, EachCommandIsOneUndoStep) {
  const struct {
    const char* what;
    Set selection;
    int command;
    uint32_t label;
    const char* after;
  } cases[] = {
      {"new link", {2}, 32795, 16399, "v1|1,16383,1,2,16383"},
      // Copies are appended from the highest source down.
      {"duplicate links", {1, 3}, 32842, 16398, "v1|1,16383,1,2,2,16383"},
      {"duplicate", {1, 3}, 32906, 16398, "v1|1,16383,1,2,2,16383"},
      {"delete links", {0, 2}, 32905, 16400, "v1|16383,2"},
      {"delete", {3}, 32789, 16400, "v1|1,16383,1"},
      {"cut", {1, 2}, 57635, 16400, "v1|1,2"},
      // Preset 1's two voices twice, preset 2's once; the link to nowhere brings nothing.
      {"subsume", {}, 32817, 16417, "v6|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LinksRig r;
    ASSERT_EQ(r.LinkShape(), kLinks);
    r.L().SetSelectedLinks(c.selection);
    ASSERT_TRUE(r.Enabled(r.Links(), c.command));
    const size_t done = r.rig.hub->DoneCount();
    EXPECT_TRUE(r.Links()->OnCommand(c.command));
    ExpectOneUndoStep(r, done, c.label, kLinks, c.after, [&] { return r.LinkShape(); });
  }
}

TEST(LinksBridge, NewAndDuplicateEmptyTheSelectionDeleteLeavesIt) {
  LinksRig r;
  auto& l = r.L();
  l.SetSelectedLinks({1});
  l.OnCommand(32795);
  EXPECT_TRUE(l.SelectedLinks().empty());
  l.SetSelectedLinks({1});
  l.OnCommand(32842);
  EXPECT_TRUE(l.SelectedLinks().empty());
  l.SetSelectedLinks({1});
  l.OnCommand(32905);
  EXPECT_EQ(l.SelectedLinks(), (Set{1}));
  // Without a selection Delete, Copy and Duplicate are off and do nothing.
  l.SetSelectedLinks({});
  for (int id : {32905, 32789, 57634, 57635, 32842, 32906}) {
    EXPECT_FALSE(r.Enabled(&l, id)) << id;
    const size_t done = r.rig.hub->DoneCount();
    l.OnCommand(id);
    EXPECT_EQ(r.rig.hub->DoneCount(), done) << id;
  }
}

TEST(LinksBridge, PasteAfterCutPutsTheLinksWhereTheDialogSays) {
  LinksRig r;
  auto& l = r.L();
  r.clipboard.CopyVoice(r.Preset()->GetVoices()->GetVoice(0));
  l.SetSelectedLinks({1, 2});
  EXPECT_TRUE(l.OnCommand(57635));
  EXPECT_EQ(r.LinkShape(), "v1|1,2");
  // Copy replaced the voices that were on the clipboard.
  EXPECT_EQ(CorvelFilledEntries(r.clipboard.voices), 0);
  EXPECT_EQ(CorvelFilledEntries(r.clipboard.links), 2);
  EXPECT_TRUE(r.Enabled(&l, 57637));
  l.SetSelectedLinks({1});
  r.AnswerPaste({1, 2}, 0, false);
  const size_t done = r.rig.hub->DoneCount();
  EXPECT_TRUE(l.OnCommand(57637));
  ASSERT_EQ(r.pasteRequests.size(), 1u);
  EXPECT_EQ(r.pasteRequests[0].kind, kTagLink);
  EXPECT_EQ(r.pasteRequests[0].selection, (Set{1}));
  EXPECT_EQ(r.pasteRequests[0].voice, 0xFFFF);
  EXPECT_TRUE(l.SelectedLinks().empty());
  ExpectOneUndoStep(r, done, 16409, "v1|1,2", kLinks, [&] { return r.LinkShape(); });
  // A cancelled paste changes nothing.
  r.CancelPaste();
  EXPECT_TRUE(l.OnCommand(57637));
  EXPECT_EQ(r.LinkShape(), kLinks);
  EXPECT_EQ(r.rig.hub->DoneCount(), done + 1);
}

TEST(LinksBridge, LimitsOfNewDuplicatePasteAndSubsume) {
  LinksRig r;
  auto& l = r.L();
  l.SetSelectedLinks({0});
  l.OnCommand(57634);
  // 1 voice and 2046 links (empty slots count): a paste of one link fits, a duplicate not.
  r.PutLinkAt(2045);
  EXPECT_TRUE(r.Enabled(&l, 57637));
  EXPECT_TRUE(r.Enabled(&l, 32795));
  EXPECT_FALSE(r.Enabled(&l, 32842));
  EXPECT_FALSE(r.Enabled(&l, 32906));
  r.PutLinkAt(2046);
  EXPECT_FALSE(r.Enabled(&l, 32795));
  EXPECT_FALSE(r.Enabled(&l, 57637));

  // Subsume counts the voices the links bring, up to 2048 with this preset's.
  const struct {
    const char* what;
    std::vector<int> links;
    int linkedVoices;  // of preset 1
    bool enabled;
  } cases[] = {
      {"no links", {}, 2, false},
      {"links to nowhere and to itself", {16383, 0, 99}, 2, true},
      {"just fits", {1}, 2047, true},
      {"one too many", {1}, 2048, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    r.Build({{1, 0, 127, {{70}}}}, c.links);
    {
      EngineQuiesce change(r.rig.hub, false);
      CCorvelVoiceList* voices = r.Preset(1)->GetVoices();
      while (voices->GetCount() > c.linkedVoices) delete voices->RemoveAt(voices->GetCount() - 1);
      if (voices->GetCount() < c.linkedVoices) voices->ReplaceAt(new CCorvelVoice(), c.linkedVoices - 1);
      change.Reattach(false);
    }
    EXPECT_EQ(r.Enabled(&l, 32817), c.enabled);
  }
}

// The clipboard's empty entries take no target; the placement the dialog
// opens with keeps the copied spacing.
TEST(LinksBridge, PasteSkipsEmptyClipboardEntries) {
  LinksRig r;
  r.clipboard.links = new CCorvelVoiceList;
  for (int target : {2, -1, 1}) {
    CCorvelVoice* link = nullptr;
    if (target >= 0) {
      link = new CCorvelVoice();
      link->GetOscillator()->linkFlag = 1;
      link->GetOscillator()->linkTarget = static_cast<int16_t>(target);
    }
    r.clipboard.links->ReplaceAt(link, r.clipboard.links->GetCount());
  }
  EXPECT_EQ(CorvelFilledEntries(r.clipboard.links), 2);
  EXPECT_EQ(CorvelPasteTargets(r.clipboard.links, 4), (Set{4, 6}));
  const auto pairs = CorvelPairTargets({0, 1, 9}, r.clipboard.links);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], (std::pair<uint16_t, int32_t>{0, 0}));
  EXPECT_EQ(pairs[1], (std::pair<uint16_t, int32_t>{1, 2}));
  // Without a dialog: after the last link when nothing is selected, the
  // spacing kept (the slot between stays empty).
  CorvelSetPartPasteRunner(nullptr);
  r.L().SetSelectedLinks({});
  EXPECT_TRUE(r.L().OnCommand(57637));
  EXPECT_EQ(r.LinkShape(), "v1|1,16383,1,2,2,-1,1");
}
