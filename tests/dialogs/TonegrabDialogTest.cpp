// The auto-sampler's dialog over a hub without an output device: the plan
// it builds from its fields, the run it starts with the recording and the
// stop after the last note, the fields that hold each other's ranges, and
// its templates. The engine's clock is the test's, so a plan of minutes
// plays in a moment.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/CorvelMessageBox.h"
#include "dialogs/CTonegrabDialog.h"
#include "dialogs/TonegrabRegions.h"
#include "dialogs/Tonegrabber.h"
#include "dsp/CTonegrab.h"
#include "os/OsRegistry.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelSample.h"
#include "tests/dialogs/DialogRig.h"
#include "tests/dialogs/RecordRig.h"
#include "views/templates/TemplateStore.h"

namespace {
class TonegrabDialogTest : public DialogTest {
 protected:
  void TearDown() override {
    CTonegrabDialog::SetNameAsker({});
    DialogTest::TearDown();
  }
  DocumentsScope documents;
  // The plan's fields set at once, as a template applies them.
  static void SetPlan(CTonegrabDialog& d, int low, int high, int interval, int lowVelocity, int highVelocity,
                      int count) {
    d.ControlsToMap();
    d.Number(u"Low Note") = low;
    d.Number(u"High Note") = high;
    d.Number(u"Note Interval") = interval;
    d.Number(u"Low Velocity") = lowVelocity;
    d.Number(u"High Velocity") = highVelocity;
    d.Number(u"Velocity Count") = count;
    d.MapToControls();
    d.UpdateControls();
  }
};
}  // namespace

TEST_F(TonegrabDialogTest, FirstUseAndTheFieldsHeldToTheirRanges) {
  RecordRig r;
  {
    CTonegrabDialog d(r.manager.get(), nullptr);
    d.InitDialog();
    EXPECT_EQ(d.ChannelSpin()->Pos(), 1);
    EXPECT_EQ(d.LowNoteEdit()->text(), QStringLiteral("C-2"));
    EXPECT_EQ(d.HighNoteEdit()->text(), QStringLiteral("C-2"));
    EXPECT_EQ(d.IntervalSpin()->Pos(), 1);
    EXPECT_EQ(d.HighVelocityEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(d.KeyDownEdit()->text(), QStringLiteral("1.0"));
    EXPECT_EQ(d.KeyUpEdit()->text(), QStringLiteral("0.0"));
    EXPECT_EQ(d.PauseEdit()->text(), QStringLiteral("1.0"));
    EXPECT_FALSE(d.KeyScaleBox()->isChecked());
    // One layer: the low velocity is not asked, and the high one may go down to 1.
    EXPECT_FALSE(d.LowVelocityEdit()->isEnabled());
    EXPECT_FALSE(d.LowVelocityLabel()->isEnabled());
    EXPECT_EQ(d.HighVelocitySpin()->Minimum(), 1);

    SetPlan(d, 36, 96, 3, 20, 100, 3);
    EXPECT_TRUE(d.LowVelocityEdit()->isEnabled());
    struct Case {
      QLineEdit* edit;
      const char* typed;
      const char* shown;
    } cases[] = {
        {d.LowVelocityEdit(), "200", "100"},  // at most the high velocity
        {d.KeyDownEdit(), "0.5", "1.0"},
        {d.PauseEdit(), "75", "30.0"},
        {d.KeyUpEdit(), "2.34", "2.3"},
        {d.LowNoteEdit(), "C8", "C6"},   // at most the high note, 96
        {d.HighNoteEdit(), "C0", "C6"},  // at least the low note, now 96 as well
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      TypeAndLeave(c.edit, QString::fromLatin1(c.typed));
      EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.shown));
    }
    EXPECT_EQ(d.KeyDownSpin()->Pos(), 10);
    EXPECT_EQ(d.PauseSpin()->Pos(), 300);
    EXPECT_EQ(d.KeyUpSpin()->Pos(), 23);
    // The arrows of a duration step its tenths and write seconds.
    d.KeyUpSpin()->Step(1);
    EXPECT_EQ(d.KeyUpEdit()->text(), QStringLiteral("2.4"));
    d.PauseSpin()->Step(1);
    EXPECT_EQ(d.PauseEdit()->text(), QStringLiteral("30.0"));
    d.NameEdit()->setText(QStringLiteral("Strings"));
    d.accept();
  }
  int32_t value = 0;
  ASSERT_TRUE(Stored(u"Tonegrab", u"Key Up Duration", &value));
  EXPECT_EQ(value, 24);
  ASSERT_TRUE(Stored(u"Tonegrab", u"Key Gap Duration", &value));
  EXPECT_EQ(value, 300);
  ASSERT_TRUE(Stored(u"Tonegrab", u"High Note", &value));
  EXPECT_EQ(value, 96);
  // Stored values out of range are held to it when shown.
  Store(u"Tonegrab", u"MIDI Channel", 40);
  Store(u"Tonegrab", u"Key Down Duration", 5);
  CTonegrabDialog again(r.manager.get(), nullptr);
  again.InitDialog();
  EXPECT_EQ(again.ChannelSpin()->Pos(), 16);
  EXPECT_EQ(again.KeyDownEdit()->text(), QStringLiteral("1.0"));
  EXPECT_EQ(again.NameEdit()->text(), QStringLiteral("Strings"));
  again.accept();
}

// Record builds the plan from the fields and starts the run with the
// recording; the first tick after the run's last note stops the recording,
// and the run's end is there for the acquire dialog to see.
TEST_F(TonegrabDialogTest, TheRunPlaysThePlanAndEndsTheRecording) {
  RecordRig r;
  r.UseTestClock(1000000);  // a second a block
  CTonegrabDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  SetPlan(d, 36, 96, 3, 1, 127, 3);
  d.NameEdit()->setText(QStringLiteral("Organ"));
  messages.clear();
  d.OnRecord();
  ASSERT_TRUE(d.Recording());
  ASSERT_NE(d.Run(), nullptr);
  // Without an output the run still plays its plan, and says that the take will be silent.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"no MIDI output"), std::u16string::npos);
  EXPECT_FALSE(d.NameEdit()->isEnabled());
  EXPECT_FALSE(d.LowNoteEdit()->isEnabled());
  EXPECT_TRUE(d.TemplateList()->isEnabled());
  EXPECT_EQ(d.Progress()->maximum(), 63);
  const CTonegrabProgram* plan = CTonegrab::CurrentProgram();
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->Name(), u"Organ");
  EXPECT_EQ(plan->NoteCount(), 21);
  EXPECT_EQ(plan->NoteAt(20), 96);
  EXPECT_EQ(plan->VelocityAt(0), 1);
  EXPECT_EQ(plan->VelocityAt(1), 64);
  EXPECT_EQ(plan->VelocityAt(2), 127);
  EXPECT_FALSE(CTonegrab::Finished());
  // Each note takes 2 s (1 s down, 1 s pause): after 50 s the run is at the 25th.
  r.Blocks(50, 0.5f);
  d.OnTimer();
  EXPECT_TRUE(d.Recording());
  EXPECT_GE(d.Progress()->value(), 22);
  EXPECT_LE(d.Progress()->value(), 25);
  int blocks = 50;
  while (d.Recording() && blocks < 600) {
    r.Blocks(10, 0.5f);
    blocks += 10;
    d.OnTimer();
  }
  EXPECT_FALSE(d.Recording());
  EXPECT_GE(blocks, 126);
  EXPECT_TRUE(CTonegrab::Finished());
  EXPECT_EQ(d.Progress()->value(), d.Progress()->maximum());  // the whole plan was played
  EXPECT_EQ(d.Run(), nullptr);
  EXPECT_TRUE(d.HasRecorded());
  ASSERT_NE(r.manager->SourceSample(), nullptr);
  EXPECT_EQ(r.manager->SourceSample()->frameCount, blocks * kBlock);
  EXPECT_TRUE(d.NameEdit()->isEnabled());
  d.accept();
  EXPECT_EQ(CTonegrab::CurrentProgram(), plan);  // the plan outlives the dialog
}

// A stopped run leaves the end unmarked, so that no incomplete take is cut.
TEST_F(TonegrabDialogTest, StoppingEarlyLeavesTheRunUnfinished) {
  RecordRig r;
  r.UseTestClock(1000000);
  CTonegrabDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  SetPlan(d, 36, 48, 1, 1, 127, 2);
  d.OnRecord();
  ASSERT_TRUE(d.Recording());
  r.Blocks(5, 0.5f);
  d.OnStop();
  EXPECT_FALSE(d.Recording());
  EXPECT_EQ(d.Run(), nullptr);
  EXPECT_FALSE(CTonegrab::Finished());
  ASSERT_NE(r.manager->SourceSample(), nullptr);
  EXPECT_EQ(r.manager->SourceSample()->frameCount, 5 * kBlock);
  // A dialog closed while its run plays takes the run off the engine.
  {
    CTonegrabDialog other(r.manager.get(), nullptr);
    other.InitDialog();
    other.OnRecord();
    ASSERT_NE(other.Run(), nullptr);
    r.Blocks(2, 0.5f);
  }
  EXPECT_EQ(r.o.hub.Engine()->AutoSampler(), nullptr);
  r.Blocks(2, 0.5f);
  d.accept();
}

TEST_F(TonegrabDialogTest, TemplatesAreSavedAppliedAndDeleted) {
  RecordRig r;
  CTonegrabDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  // Deleting with no template does nothing and asks nothing.
  d.OnDeleteTemplate();
  EXPECT_TRUE(messages.empty());
  SetPlan(d, 48, 72, 4, 30, 90, 3);
  d.KeyDownSpin()->SetPos(25);
  d.NameEdit()->setText(QStringLiteral("Kept"));
  CTonegrabDialog::SetNameAsker([](QWidget*, std::u16string* name) {
    *name = u"Bass {low}";
    return true;
  });
  d.OnSaveTemplate();
  ASSERT_EQ(d.TemplateList()->count(), 1);
  EXPECT_EQ(d.TemplateList()->currentText(), QStringLiteral("Bass {low}"));

  // A template with no layers to speak of: one layer at its high velocity.
  TonegrabParameters odd;
  odd.lowNote = 40;
  odd.highNote = 60;
  odd.noteInterval = 5;
  odd.lowVelocity = 20;
  odd.highVelocity = 110;
  odd.velocityCount = 0;
  odd.keyDownTime = 3.0f;
  odd.keyUpTime = 0.5f;
  odd.pauseTime = 2.0f;
  ASSERT_EQ(SaveTemplateFile(TonegrabTemplate(u"Aaa", odd)), kTemplateOk);
  d.FillTemplateList();
  ASSERT_EQ(d.TemplateList()->count(), 2);
  EXPECT_EQ(d.TemplateList()->itemText(0), QStringLiteral("Aaa"));
  d.ApplyTemplate(u"Aaa");
  EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("1"));
  EXPECT_EQ(d.HighVelocityEdit()->text(), QStringLiteral("110"));
  EXPECT_EQ(d.LowVelocitySpin()->Pos(), 110);
  EXPECT_FALSE(d.LowVelocityEdit()->isEnabled());
  EXPECT_EQ(d.LowNoteEdit()->text(), QStringLiteral("E1"));
  EXPECT_EQ(d.KeyDownEdit()->text(), QStringLiteral("3.0"));
  EXPECT_EQ(d.PauseEdit()->text(), QStringLiteral("2.0"));
  // What a template does not hold returns to the maps' values.
  EXPECT_EQ(d.NameEdit()->text(), QString());
  d.ApplyTemplate(u"Bass {low}");
  EXPECT_EQ(d.LowNoteEdit()->text(), QStringLiteral("C2"));
  EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("3"));
  EXPECT_EQ(d.KeyDownSpin()->Pos(), 25);

  // No keeps the template; Yes deletes it. The question names it as plain text.
  d.TemplateList()->setCurrentIndex(1);
  CorvelSetMessageBoxScript([this](const CorvelMessageBoxRequest& q) {
    messages.push_back(q.text);
    return kIdsNo;
  });
  d.OnDeleteTemplate();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"Bass \\{low\\}"), std::u16string::npos);
  EXPECT_EQ(d.TemplateList()->count(), 2);
  CorvelSetMessageBoxScript([](const CorvelMessageBoxRequest&) { return kIdsYes; });
  d.TemplateList()->setCurrentIndex(1);
  d.OnDeleteTemplate();
  ASSERT_EQ(d.TemplateList()->count(), 1);
  EXPECT_EQ(d.TemplateList()->itemText(0), QStringLiteral("Aaa"));
  d.accept();
}

TEST_F(TonegrabDialogTest, Screenshot) {
  RecordRig r;
  CTonegrabDialog d(r.manager.get(), nullptr);
  d.InitDialog();
  SetPlan(d, 36, 96, 12, 1, 127, 2);
  d.NameEdit()->setText(QStringLiteral("Piano"));
  EXPECT_TRUE(Shot(d, "tonegrab"));
  d.accept();
}

// The acquire dialog's way in: the dialog runs modally, and only a take of
// a whole run may be cut; its name then goes to a confirmed "Save Samples".
TEST_F(TonegrabDialogTest, RunningTheDialogTellsWhetherTheTakeMayBeCut) {
  RecordRig r;
  r.UseTestClock(1000000);
  Store(u"Save Samples", u"Normalize", 0);  // the user confirmed it once
  struct Case {
    bool record, toEnd, cut;
  } cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record * 2 + c.toEnd);
    QTimer::singleShot(0, [&] {
      auto* d = dynamic_cast<CTonegrabDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->NameEdit()->setText(c.toEnd ? QStringLiteral("Whole") : QStringLiteral("Part"));
      if (c.record) {
        SetPlan(*d, 60, 62, 1, 1, 100, 1);
        d->OnRecord();
        for (int i = 0; i < (c.toEnd ? 40 : 2) && d->Recording(); ++i) {
          r.Blocks(1, 0.5f);
          d->OnTimer();
        }
        if (d->Recording()) d->OnStop();
      }
      d->accept();
    });
    std::u16string name;
    EXPECT_EQ(CorvelRunTonegrab(r.manager.get(), nullptr, &name), c.cut);
    EXPECT_EQ(name, c.toEnd ? u"Whole" : u"Part");
    if (c.record) {
      // One layer: every note at the high velocity, whatever the low one said.
      const CTonegrabProgram* plan = CTonegrab::CurrentProgram();
      ASSERT_NE(plan, nullptr);
      EXPECT_EQ(plan->VelocityCount(), 1);
      EXPECT_EQ(plan->LowVelocity(), 100);
      EXPECT_EQ(plan->VelocityAt(0), 100);
      EXPECT_EQ(plan->NoteCount(), 3);
    }
  }
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, PersistentDialog::SectionPath(u"Save Samples")), kOsRegOk);
  std::u16string preset;
  ASSERT_EQ(key.GetString(u"Preset Name", &preset), kOsRegOk);
  EXPECT_EQ(preset, u"Whole");
}
