// The Paste dialog: what it proposes for a clipboard and a selection, the
// target numbers OK hands the caller (gaps kept or closed, preset parts
// numbered from 1 on screen), the low key's range for voices and zones, the
// refusal of occupied targets, and the hooks that give Cancel no answer.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <memory>

#include "app/CRestrictedEdit.h"
#include "browser/bridges/CMemoryFolderUiBridges.h"
#include "browser/bridges/CorvelPresetParts.h"
#include "dialogs/CorvelPasteObjectsDialog.h"
#include "model/CorvelClipboard.h"
#include "model/CorvelData.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "tests/dialogs/DialogRig.h"

namespace {
// Checks how the Paste dialog turns a clipboard, a selection and its controls into target numbers
// and a low key. Tests build presets, voices and zones in memory and copy them to the fixture's
// clipboard. The dialog is not handed that clipboard, so it has to be filled before InitDialog.
// After accept, the answer is read from targets and lowKey. The last test goes through the two
// CorvelRun functions instead, with a script pressing the button.
constexpr CorvelTag kPreset = CorvelMakeTag("K7P1"), kVoice = CorvelMakeTag("K7V1"), kZone = CorvelMakeTag("K7Z1"),
                    kLink = CorvelMakeTag("K7L1");

void Write(CCorvelVoice* v, int id, int value) {
  CorvelValue x = CorvelValue::Int(value);
  v->Param(id, x, 1, nullptr, nullptr);
}
void Write(CCorvelSampleZone* z, int id, int value) {
  CorvelValue x = CorvelValue::Int(value);
  z->Param(id, x, 1, nullptr, nullptr);
}

// The zones a new voice comes with are removed, so its keys are just those the test gives it. The
// caller takes over the returned pointer.
CCorvelVoice* MakeVoice(int low, int high) {
  auto* v = new CCorvelVoice();
  v->GetZones()->DeleteAll();
  Write(v, 45, low);
  Write(v, 47, high);
  return v;
}

class PasteDialog : public DialogTest {
 protected:
  void TearDown() override {
    // The script is set through a static function and would otherwise still answer for dialogs in
    // later tests.
    CorvelOperationDialog::SetScript({});
    DialogTest::TearDown();
  }
  // Presets at these numbers in the bank.
  void BankPresets(std::initializer_list<int> numbers) {
    for (int n : numbers) bank.presets->ReplaceAt(new CCorvelPreset(), n);
  }
  void CopyPresets(std::initializer_list<int> numbers) {
    // The same blank preset is copied under several numbers; for the placement only the numbers
    // and the gaps between them matter.
    CCorvelPreset p;
    for (int n : numbers) clipboard.CopyPreset(&p, n);
  }
  // Preset 0 with this many voices spanning the whole keyboard.
  CCorvelPreset* PresetWithVoices(int count) {
    auto* p = new CCorvelPreset();
    p->GetVoices()->DeleteAll();
    for (int i = 0; i < count; ++i) p->GetVoices()->Append(MakeVoice(0, 127));
    bank.presets->ReplaceAt(p, 0);
    return p;
  }

  CCorvelData bank;
  CCorvelClipboard clipboard;
};

TEST_F(PasteDialog, BankObjectsKeepOrCloseTheirGaps) {
  // The copied numbers 3, 4, 7 lie 0, 1 and 4 above the first. From 10 that gives 10, 11, 14, or
  // 10, 11, 12 with gaps closed. For the selection {2, 5} the start is 2, or 6 after its end. The
  // typed 40000 is held to 32767, but the limit is on the start alone: the others follow at 32768
  // and 32771.
  struct Case {
    std::set<uint16_t> selection;
    int placement;  // radio chosen: 0 start of selection, 1 after its end, 2 the typed number
    const char* typed;
    bool closeGaps;
    std::set<int32_t> targets;
  } cases[] = {
      {{}, 2, "10", false, {10, 11, 14}},     {{}, 2, "10", true, {10, 11, 12}},
      {{2, 5}, 0, nullptr, false, {2, 3, 6}}, {{2, 5}, 1, nullptr, false, {6, 7, 10}},
      {{2, 5}, 1, nullptr, true, {6, 7, 8}},  {{}, 2, "40000", false, {32767, 32768, 32771}},
  };
  CopyPresets({3, 4, 7});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "selection");
    CCorvelPasteDialog d(nullptr, &bank, kPreset, c.selection, 0, 0xFFFF);
    d.InitDialog();
    EXPECT_EQ(d.pasting_->text(), "Pasting 3 presets...");
    EXPECT_EQ(d.startingAt_->text(), "&Starting at preset");
    EXPECT_TRUE(d.closeGapsCheck_->isEnabled());
    EXPECT_FALSE(d.newGroupCheck_->isVisibleTo(&d));
    EXPECT_FALSE(d.lowKeyEdit_->isVisibleTo(&d));
    if (c.typed) TypeAndLeave(d.startEdit_, c.typed);
    (c.placement == 0 ? d.atBeginning_ : c.placement == 1 ? d.afterEnd_ : d.startingAt_)->setChecked(true);
    d.closeGapsCheck_->setChecked(c.closeGaps);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.targets, c.targets);
  }
}

TEST_F(PasteDialog, EmptySelectionStartsAtTheNumberWithTheSelectionRadiosOff) {
  BankPresets({0, 1});
  CopyPresets({5});
  CCorvelPasteDialog d(nullptr, &bank, kPreset, {}, 0, 0xFFFF);
  d.InitDialog();
  EXPECT_TRUE(d.startingAt_->isChecked());
  EXPECT_FALSE(d.atBeginning_->isEnabled());
  EXPECT_FALSE(d.afterEnd_->isEnabled());
  EXPECT_EQ(d.pasting_->text(), "Pasting 1 preset...");
  // One entry has no gaps to close.
  EXPECT_FALSE(d.closeGapsCheck_->isEnabled());
  // The number proposed follows the bank's presets 0 and 1; the copied preset's own number, 5,
  // plays no part.
  EXPECT_EQ(d.startEdit_->text(), "2");
  EXPECT_TRUE(Shot(d, "paste_presets"));
}

TEST_F(PasteDialog, OccupiedTargetsRefusedUnlessMovingIsAllowed) {
  BankPresets({0, 1, 2});
  CopyPresets({0});
  for (bool move : {false, true}) {
    SCOPED_TRACE(move);
    messages.clear();
    // Presets 0 to 2 exist and 1 is selected, so pasting at the selection or right after it meets
    // an occupied number.
    CCorvelPasteDialog d(nullptr, &bank, kPreset, {1}, 0, 0xFFFF);
    d.InitDialog();
    d.moveExistingCheck_->setChecked(move);
    d.accept();
    EXPECT_EQ(d.result() == QDialog::Accepted, move);
    EXPECT_EQ(messages.size(), move ? 0u : 1u);
    if (!move) {
      EXPECT_NE(messages[0].find(u"Some of the target locations"), std::u16string::npos);
      // A refused OK must not leave half an answer behind, and the same dialog has to remain
      // usable for another try.
      EXPECT_TRUE(d.targets.empty());
      // Free targets then pass.
      TypeAndLeave(d.startEdit_, "3");
      d.startingAt_->setChecked(true);
      d.accept();
      EXPECT_EQ(d.result(), QDialog::Accepted);
      EXPECT_EQ(d.targets, (std::set<int32_t>{3}));
    }
  }
}

TEST_F(PasteDialog, VoicesNumberedFromOneOnScreenAndFromZeroInTheAnswer) {
  PresetWithVoices(4);
  clipboard.CopyVoice(std::unique_ptr<CCorvelVoice>(MakeVoice(40, 50)).get());
  CCorvelPasteDialog d(nullptr, &bank, kVoice, {}, 0, 0xFFFF);
  d.lowKey = 40;
  d.InitDialog();
  EXPECT_EQ(d.pasting_->text(), "Pasting 1 voice...");
  EXPECT_EQ(d.startEdit_->text(), "5");
  EXPECT_EQ(d.startSpin_->Minimum(), 1);
  // Four voices take the places 1 to 4 on screen, so 5 is the place after the last one and the
  // highest allowed; a paste cannot leave a hole. The answer for it is index 4.
  EXPECT_EQ(d.startSpin_->Maximum(), 5);
  EXPECT_FALSE(d.moveExistingCheck_->isVisibleTo(&d));
  EXPECT_TRUE(d.newGroupCheck_->isEnabled());
  EXPECT_TRUE(d.newGroupCheck_->isChecked());
  EXPECT_TRUE(Shot(d, "paste_voices"));
  d.accept();
  EXPECT_EQ(d.targets, (std::set<int32_t>{4}));
}

TEST_F(PasteDialog, LowKeyRangeKeepsThePastedKeysOnTheKeyboard) {
  // The lowest and highest keys come from the voice and its zones together. The minimum is lowKey
  // less the lowest key, the maximum lowKey plus 127 less the highest. For the zone 36 to 96 with
  // lowKey 50 that is 50 - 36 = 14 and 50 + 31 = 81. Keys spanning 0 to 127 leave no room, so both
  // ends equal lowKey and the field is disabled.
  struct Case {
    CorvelTag kind;
    int low, high, zoneLow, zoneHigh, lowKey;
    int minimum, maximum;
    bool enabled, newGroup;
  } cases[] = {
      {kVoice, 36, 96, 40, 60, 36, 0, 67, true, true},
      {kVoice, 40, 60, 36, 96, 36, 0, 67, true, true},  // a zone wider than its voice
      {kZone, 0, 0, 36, 96, 50, 14, 81, true, false},
      {kLink, 0, 127, 0, 127, 60, 60, 60, false, false},
      {kVoice, 0, 127, 0, 127, 0, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low * 1000 + c.kind % 97);
    // Copies add up on the clipboard, as CopyPresets relies on, so the previous case's object has
    // to go.
    clipboard.Clear();
    CCorvelPreset* p = PresetWithVoices(2);
    auto* zone = new CCorvelSampleZone();
    Write(zone, CCorvelSampleZone::kIdKeyLow, c.zoneLow);
    Write(zone, CCorvelSampleZone::kIdKeyLow + 2, c.zoneHigh);
    CCorvelVoice* v = MakeVoice(c.low, c.high);
    v->GetZones()->Append(zone);
    if (c.kind == kZone)
      clipboard.CopyZone(zone);
    else if (c.kind == kLink)
      clipboard.CopyLink(v);
    else
      clipboard.CopyVoice(v);
    // Deleted before the dialog opens, so the clipboard must hold a copy of its own. The zone was
    // appended to this voice and is not deleted separately.
    delete v;
    CCorvelPasteDialog d(nullptr, &bank, c.kind, {}, 0, 0);
    d.lowKey = c.lowKey;
    d.InitDialog();
    EXPECT_EQ(d.lowKeySpin_->Minimum(), c.minimum);
    EXPECT_EQ(d.lowKeySpin_->Maximum(), c.maximum);
    EXPECT_EQ(d.lowKeyEdit_->isEnabled(), c.enabled);
    EXPECT_EQ(d.newGroupCheck_->isChecked(), c.newGroup);
    // Zones are numbered from 1 as well, so the highest start is one past the zones already in the
    // target voice.
    if (c.kind == kZone) EXPECT_EQ(d.startSpin_->Maximum(), p->GetVoices()->GetVoice(0)->GetZoneCount() + 1);
    if (c.enabled) {
      // A key past the range comes back to its end on leaving the field.
      TypeAndLeave(d.lowKeyEdit_, "G8");  // key 127
      d.accept();
      EXPECT_EQ(d.lowKey, c.maximum);
    }
  }
}

TEST_F(PasteDialog, HooksAnswerOnlyOnOk) {
  CopyPresets({1, 2});
  PresetWithVoices(1);
  clipboard.CopyVoice(std::unique_ptr<CCorvelVoice>(MakeVoice(48, 72)).get());
  for (int result : {QDialog::Accepted, QDialog::Rejected}) {
    SCOPED_TRACE(result);
    // The result is captured by value, because the script is kept beyond this statement and runs
    // inside the hooks below.
    CorvelOperationDialog::SetScript([result](CorvelOperationDialog& d) {
      if (result == QDialog::Accepted) d.accept();
      return result;
    });
    CorvelPasteRequest request;
    request.bank = &bank;
    request.tag = kPreset;
    request.selection = {0};
    // 99 is a marker no paste here would produce; finding it again proves that Cancel left the
    // caller's set alone. On OK, the copied 1 and 2 land at the selected 0 and the number after
    // it.
    std::set<int32_t> targets{99};
    EXPECT_EQ(CorvelRunPasteDialog(nullptr, request, &targets), result == QDialog::Accepted);
    EXPECT_EQ(targets, (result == QDialog::Accepted ? std::set<int32_t>{0, 1} : std::set<int32_t>{99}));

    CorvelPartPasteRequest part;
    part.kind = kVoice;
    part.selection = {0};
    part.lowKey = 48;
    CorvelPartPasteAnswer answer;
    // Another marker: -1 is no key, so a cancelled dialog that wrote its low key back would show.
    answer.lowKey = -1;
    // Without a bank the dialog still places the voices from the selection.
    EXPECT_EQ(CorvelRunPartPasteDialog(nullptr, part, &answer), result == QDialog::Accepted);
    if (result == QDialog::Accepted) {
      EXPECT_EQ(answer.targets, (CorvelNumberSet{0}));
      EXPECT_EQ(answer.lowKey, 48);
      EXPECT_TRUE(answer.newGroup);
    } else {
      EXPECT_EQ(answer.lowKey, -1);
    }
  }
}
}  // namespace
