// Beat Analysis (remembered, its tempo range linked) and Beat Parameters
// (three groups that each change something from a marker on).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "dialogs/CorvelBeatDialogs.h"
#include "tests/dialogs/DialogRig.h"

namespace {

using BeatAnalysisDialog = DialogTest;

// Plays a user on the two beat dialogs and compares what the controls show, what the dialogs'
// members and Params() hold, and what is stored. The analysis dialog takes its values from the
// "Beat Analysis" section in InitDialog() and writes them back on accept, so a second dialog in
// the same test starts from what the first one left. The parameters dialog gets its bar and beat
// from the constructor and is read back through the member pointers in its groups. Values have to
// be stored before InitDialog() runs.
TEST_F(BeatAnalysisDialog, FirstUse) {
  CBeatAnalysisDialog d(nullptr);
  d.InitDialog();
  EXPECT_EQ(d.lowEdit_->text(), "40");
  EXPECT_EQ(d.highEdit_->text(), "240");
  EXPECT_EQ(d.variation_->currentText(), "Normal");
  EXPECT_EQ(d.beatsEdit_->text(), "4");
  EXPECT_EQ(d.meter_->currentText(), "Auto");
  EXPECT_TRUE(d.notes_->isChecked());
  EXPECT_TRUE(d.beats_->isChecked());
  // Each spin is bounded by the other's value, one step apart: 240 - 1 = 239 for the low end, 40 +
  // 1 = 41 for the high end.
  EXPECT_EQ(d.lowSpin_->Maximum(), 239);
  EXPECT_EQ(d.highSpin_->Minimum(), 41);
  EXPECT_TRUE(Shot(d, "beat_analysis"));
}

TEST_F(BeatAnalysisDialog, StoredValuesHeldToTheirRanges) {
  // In the first row the tempos go to the nearest limit, 20 to 40 and 300 to 240, but 0 beats per
  // bar falls back to the first-use value 4. The second row is in range and comes through
  // unchanged.
  struct Case {
    int32_t low, high, perBar, variation, notes, beats;
    const char *lowShown, *highShown, *perBarShown, *variationShown;
    bool notesOn, beatsOn;
  } cases[] = {
      {20, 300, 0, 2, 0, 0, "40", "240", "4", "Constant", false, true},
      {90, 150, 3, 1, 1, 0, "90", "150", "3", "Fast", true, false},
  };
  for (const Case& c : cases) {
    TestRegistry fresh;
    Store(u"Beat Analysis", u"Low Tempo", c.low);
    Store(u"Beat Analysis", u"High Tempo", c.high);
    Store(u"Beat Analysis", u"Beats Per Bar", c.perBar);
    Store(u"Beat Analysis", u"Tempo Variability", c.variation);
    Store(u"Beat Analysis", u"Create Note Markers", c.notes);
    Store(u"Beat Analysis", u"Create Beat Markers", c.beats);
    CBeatAnalysisDialog d(nullptr);
    d.InitDialog();
    EXPECT_EQ(d.lowEdit_->text(), c.lowShown);
    EXPECT_EQ(d.highEdit_->text(), c.highShown);
    EXPECT_EQ(d.beatsEdit_->text(), c.perBarShown);
    EXPECT_EQ(d.variation_->currentText(), c.variationShown);
    EXPECT_EQ(d.notes_->isChecked(), c.notesOn);
    EXPECT_EQ(d.beats_->isChecked(), c.beatsOn);
  }
}

TEST_F(BeatAnalysisDialog, TempoRangeLinkedAndOneMarkerKindKept) {
  CBeatAnalysisDialog d(nullptr);
  d.InitDialog();
  // The order matters: lowering the high tempo to 120 first brings the low limit down to 119, so
  // the 150 typed next is cut. Against the initial 240 it would have been in range.
  TypeAndLeave(d.highEdit_, "120");
  TypeAndLeave(d.lowEdit_, "150");
  EXPECT_EQ(d.lowEdit_->text(), "119");
  EXPECT_EQ(d.highSpin_->Minimum(), 120);
  d.lowSpin_->Step(1);  // already at the top of its linked range
  EXPECT_EQ(d.lowEdit_->text(), "119");
  d.highSpin_->Step(1);
  EXPECT_EQ(d.highTempo, 121);
  EXPECT_EQ(d.lowSpin_->Maximum(), 120);
  // Both boxes start ticked. Unticking notes leaves beats on; unticking beats, by then the last
  // one, ticks notes again, so one marker kind remains.
  d.notes_->click();
  EXPECT_TRUE(d.beats_->isChecked());
  d.beats_->click();
  EXPECT_TRUE(d.notes_->isChecked());
  EXPECT_FALSE(d.beats_->isChecked());
  d.meter_->setCurrentIndex(2);
  d.variation_->setCurrentIndex(2);
  d.accept();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  const CorvelBeatAnalysisParams p = d.Params();
  EXPECT_EQ(p.tempoLow, 119);
  EXPECT_EQ(p.tempoHigh, 121);
  EXPECT_EQ(p.trackingMode, 2);
  EXPECT_EQ(p.rhythmTemplate, 2);
  EXPECT_EQ(p.beatsPerBar, 4);
  EXPECT_TRUE(p.createNoteMarkers);
  EXPECT_FALSE(p.createBeatMarkers);
  int32_t v = 0;
  ASSERT_TRUE(Stored(u"Beat Analysis", u"Meter", &v));
  EXPECT_EQ(v, 2);
  ASSERT_TRUE(Stored(u"Beat Analysis", u"Create Beat Markers", &v));
  EXPECT_EQ(v, 0);
  CBeatAnalysisDialog next(nullptr);
  next.InitDialog();
  EXPECT_EQ(next.variation_->currentText(), "Constant");
  EXPECT_EQ(next.lowEdit_->text(), "119");
  // Enter on a number that never left its field still gives a usable range.
  TypeAndEnter(next, next.beatsEdit_, "40");
  // A number above the range is cut to the upper limit, 12.
  EXPECT_EQ(next.Params().beatsPerBar, 12);
  next.reject();
}

TEST_F(BeatAnalysisDialog, CancelStoresNothing) {
  CBeatAnalysisDialog d(nullptr);
  d.InitDialog();
  TypeAndLeave(d.lowEdit_, "60");
  d.reject();
  int32_t v = 0;
  // No value at all may exist, which also shows that InitDialog() does not write its defaults to
  // the store.
  EXPECT_FALSE(Stored(u"Beat Analysis", u"Low Tempo", &v));
}

// ---- Beat Parameters ----

using BeatParametersDialog = DialogTest;

TEST_F(BeatParametersDialog, TitleAndGroups) {
  {
    CBeatParametersDialog d(nullptr, 0, 0);
    d.InitDialog();
    EXPECT_EQ(d.title_->text(), "Parameters for <unknown beat>");
  }
  CBeatParametersDialog d(nullptr, 12, 3);
  d.InitDialog();
  EXPECT_EQ(d.title_->text(), "Parameters for 12:3");
  for (const auto& g : d.groups_) {
    EXPECT_FALSE(g.edit->isEnabled());
    EXPECT_TRUE(g.edit->text().isEmpty());
  }
  d.groups_[1].check->click();
  EXPECT_TRUE(d.groups_[1].edit->isEnabled());
  EXPECT_EQ(d.groups_[1].edit->text(), "4");
  // Group 0 fills its edit from the constructor's bar, 12, while group 1 showed 4 without being
  // given anything.
  d.groups_[0].check->click();
  EXPECT_EQ(d.groups_[0].edit->text(), "12");
  EXPECT_TRUE(Shot(d, "beat_parameters"));
}

TEST_F(BeatParametersDialog, OkReadsOnlyTheCheckedGroupsHeldToTheirRanges) {
  struct Case {
    int group;
    const char* typed;
    int32_t value;
  } cases[] = {{1, "99", 32}, {2, "0", 1}, {0, "-5", -5}, {0, "9999", 999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CBeatParametersDialog d(nullptr, 2, 1);
    d.InitDialog();
    d.groups_[c.group].check->click();
    TypeAndEnter(d, d.groups_[c.group].edit, c.typed);
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // value and flag are pointers to members of the dialog, so one loop can read whichever field
    // belongs to the group.
    EXPECT_EQ(d.*(d.groups_[c.group].value), c.value);
    EXPECT_EQ(d.*(d.groups_[c.group].flag), 1);
  }
  // The bar number takes a sign but no letters.
  CBeatParametersDialog d(nullptr, 2, 1);
  EXPECT_TRUE(d.groups_[0].edit->Accepts(u'-'));
  EXPECT_FALSE(d.groups_[0].edit->Accepts(u'x'));
  // A group unchecked again empties its edit and keeps its member.
  d.InitDialog();
  // Set before the tick, because ticking the group is what copies the member into the edit.
  d.beatsPerBar = 7;
  d.groups_[1].check->click();
  EXPECT_EQ(d.groups_[1].edit->text(), "7");
  d.groups_[1].edit->setText("9");
  d.groups_[1].check->click();
  EXPECT_TRUE(d.groups_[1].edit->text().isEmpty());
  d.accept();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  // The emptied edit holds no number, yet accept raises no message: an unticked group is not
  // checked.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(d.beatsPerBarChanges, 0);
  EXPECT_EQ(d.beatsPerBar, 7);
}

}  // namespace
