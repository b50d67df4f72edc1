// The auto-sampler's plan: the keys, layers and times the run plays, and
// the plan's values through a template file and back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dialogs/Tonegrabber.h"
#include "support/TestRegistry.h"
#include "tests/dialogs/RecordRig.h"
#include "views/templates/TemplateStore.h"

namespace {
// Times are the same for every plan here: 2 s down, 0.5 s up and no pause. The expected durations
// in the first two tests are worked out from them, so changing one breaks those numbers.
TonegrabParameters Plan(int low, int high, int interval, int lowVelocity, int highVelocity, int count) {
  TonegrabParameters p;
  p.lowNote = low;
  p.highNote = high;
  p.noteInterval = interval;
  p.lowVelocity = lowVelocity;
  p.highVelocity = highVelocity;
  p.velocityCount = count;
  p.keyDownTime = 2.0f;
  p.keyUpTime = 0.5f;
  p.pauseTime = 0.0f;
  p.name = u"Grab";
  return p;
}

std::vector<int> Keys(const CTonegrabProgram& plan) {
  std::vector<int> keys;
  for (int i = 0; i < plan.NoteCount(); ++i) keys.push_back(plan.NoteAt(i));
  return keys;
}

std::vector<int> Layers(const CTonegrabProgram& plan) {
  std::vector<int> layers;
  for (int i = 0; i < plan.VelocityCount(); ++i) layers.push_back(plan.VelocityAt(i));
  return layers;
}
}  // namespace

// From 36 in steps of 7 the keys reach 92; the next, 99, would pass 96, so 96 itself closes the
// list. A step of 12 lands on 96, which is then not repeated. Layers include both ends: 1 to 127
// in four has steps of 42, giving 1, 43, 85, 127. A single layer takes the high velocity, here 90.
TEST(TonegrabPlan, KeysEndAtTheHighNoteAndLayersSpreadEvenly) {
  struct Case {
    TonegrabParameters p;
    std::vector<int> keys, layers;
  } cases[] = {
      {Plan(36, 96, 7, 1, 127, 3), {36, 43, 50, 57, 64, 71, 78, 85, 92, 96}, {1, 64, 127}},
      {Plan(36, 96, 12, 1, 127, 4), {36, 48, 60, 72, 84, 96}, {1, 43, 85, 127}},
      {Plan(60, 60, 5, 20, 100, 5), {60}, {20, 40, 60, 80, 100}},
      {Plan(40, 50, 20, 30, 90, 1), {40, 50}, {90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p.lowNote);
    Tonegrabber plan(c.p);
    EXPECT_EQ(Keys(plan), c.keys);
    EXPECT_EQ(Layers(plan), c.layers);
    EXPECT_EQ(plan.Name(), u"Grab");
  }
  Tonegrabber chromatic(Plan(36, 96, 3, 1, 127, 3));
  // 60 semitones in steps of 3 make 20 intervals, so 21 keys.
  EXPECT_EQ(chromatic.NoteCount(), 21);
  // A pause of 0 still leaves 50 ms between notes.
  EXPECT_FLOAT_EQ(chromatic.PauseDuration(), 0.05f);
  // A step is the whole time given to one note: 2.0 down, 0.5 up and the 0.05 pause.
  EXPECT_FLOAT_EQ(chromatic.StepDuration(36), 2.55f);
}

TEST(TonegrabPlan, KeyScalingShortensHigherNotes) {
  TonegrabParameters p = Plan(36, 96, 1, 1, 127, 1);
  p.keyScaling = true;
  Tonegrabber scaled(p);
  struct Case {
    int note;
    double factor;
  } cases[] = {{36, 1.0}, {48, 0.8}, {60, 0.64}, {42, std::pow(0.8, 0.5)}, {30, 1.0}};
  // Both durations shrink by 0.8 for each octave above the low note 36, so 60 gets 0.8 * 0.8 =
  // 0.64 and the half octave at 42 the square root of 0.8. Note 30, below the low note, stays at
  // 1.0 and is not lengthened.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_NEAR(scaled.KeyDownDuration(c.note), 2.0 * c.factor, 1e-5);
    EXPECT_NEAR(scaled.KeyUpDuration(c.note), 0.5 * c.factor, 1e-5);
  }
  p.keyScaling = false;
  Tonegrabber plain(p);
  EXPECT_FLOAT_EQ(plain.KeyDownDuration(60), 2.0f);
  EXPECT_FLOAT_EQ(plain.IsKeyScaled(), 0.0f);
}

TEST(TonegrabPlan, TemplatesKeepTheValuesAndMendMissingOnes) {
  TestRegistry registry;
  DocumentsScope documents;
  TonegrabParameters p = Plan(24, 84, 6, 10, 110, 4);
  p.keyScaling = true;
  TonegrabTemplate saved(u"Piano", p);
  ASSERT_EQ(SaveTemplateFile(saved), kTemplateOk);
  std::vector<std::u16string> names;
  ScanTemplateFolder(TonegrabTemplate::kKind, names);
  EXPECT_EQ(names, std::vector<std::u16string>{u"Piano"});

  TonegrabParameters back;
  TonegrabTemplate loader;
  ASSERT_EQ(loader.LoadParameters(u"Piano", &back), kTemplateOk);
  EXPECT_EQ(back.lowNote, 24);
  EXPECT_EQ(back.highNote, 84);
  EXPECT_EQ(back.noteInterval, 6);
  EXPECT_EQ(back.lowVelocity, 10);
  EXPECT_EQ(back.highVelocity, 110);
  EXPECT_EQ(back.velocityCount, 4);
  EXPECT_FLOAT_EQ(back.keyDownTime, 2.0f);
  EXPECT_FLOAT_EQ(back.keyUpTime, 0.5f);
  EXPECT_FLOAT_EQ(back.pauseTime, 0.0f);
  EXPECT_TRUE(back.keyScaling);

  // Counts out of range, and a template that lacks most values.
  struct Case {
    int storedCount;
    int count, lowVelocity;
  } cases[] = {{0, 1, 110}, {1, 1, 110}, {300, 127, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedCount);
    TonegrabTemplate odd(u"Odd", p);
    odd.values[TonegrabTemplate::kVelocityCount] = ControlValue::Int(c.storedCount);
    // Each round saves under the same name, so saving over an existing template must succeed and
    // the load must see the newest count.
    ASSERT_EQ(SaveTemplateFile(odd), kTemplateOk);
    TonegrabTemplate reader;
    ASSERT_EQ(reader.LoadParameters(u"Odd", &back), kTemplateOk);
    EXPECT_EQ(back.velocityCount, c.count);
    EXPECT_EQ(back.lowVelocity, c.lowVelocity);
    EXPECT_EQ(back.highVelocity, 110);
  }
  TonegrabTemplate sparse;
  sparse.name = u"Sparse";
  sparse.SetValue(TonegrabTemplate::kHighNote, ControlValue::Int(72));
  ASSERT_EQ(SaveTemplateFile(sparse), kTemplateOk);
  TonegrabTemplate reader;
  ASSERT_EQ(reader.LoadParameters(u"Sparse", &back), kTemplateOk);
  EXPECT_EQ(back.highNote, 72);
  // back still holds 24 from the loads above, so a 0 here shows that loading also writes the
  // values the template lacks.
  EXPECT_EQ(back.lowNote, 0);
  EXPECT_EQ(back.noteInterval, 0);
  EXPECT_FLOAT_EQ(back.keyDownTime, 0.0f);
  EXPECT_FALSE(back.keyScaling);
  // A missing count comes back as 1, the same lower bound as a stored 0.
  EXPECT_EQ(back.velocityCount, 1);
}
