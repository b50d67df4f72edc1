// The effect parameter panel: rows by parameter kind, the scrolling window of
// visible rows, the logarithmic slider's mapping and its six-character
// value, the trigger's pulse, the relay of the row controls' changes and the
// rows' hover tips.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <cmath>

#include "controls/CCorvelTvControl.h"
#include "tests/controls/ControlInput.h"
#include "tests/controls/ControlRig.h"

namespace {

using V = ControlValue;

// A panel inside a recording parent of the same size. The parent is declared first, so the panel
// is destroyed before it.
struct Panel {
  explicit Panel(const TvPanelLayout& layout = kMultiTvLayout, int skin = kSkinMultiTvPanel) : tv(skin, layout) {
    ControlTestApplication();
    tv.Create(&parent, QPoint(0, 0), 7);
    parent.resize(tv.size());
  }
  void AddRows(int n) {
    for (int i = 0; i < n; ++i) tv.AddTriggerRow({QStringLiteral("Row %1").arg(i), QStringLiteral("Tip %1").arg(i)});
  }
  RecordingParent parent;
  CCorvelTvControl tv;
};

TEST(TvPanel, TheScrollBarCoversTheRowsThatDoNotFit) {
  for (const TvPanelLayout* layout : {&kMultiTvLayout, &kPresetTvLayout}) {
    // Each layout is paired with its own skin; the row and scroll expectations are the same for
    // both.
    Panel p(*layout, layout == &kMultiTvLayout ? kSkinMultiTvPanel : kSkinPresetTvPanel);
    EXPECT_EQ(p.tv.VisibleRows(), 8);
    EXPECT_EQ(p.tv.Scrollbar().x() + p.tv.Scrollbar().width(), p.tv.width());
    p.AddRows(3);
    // Three rows fit into the eight visible ones, so there is nothing to scroll.
    EXPECT_EQ(p.tv.Scrollbar().Maximum(0), V::Int(0));
    p.AddRows(8);
    EXPECT_EQ(p.tv.Scrollbar().Minimum(0), V::Int(0));
    // 3 + 8 = 11 rows, of which 8 show, so the last possible first row is 11 - 8 = 3.
    EXPECT_EQ(p.tv.Scrollbar().Maximum(0), V::Int(3));
  }
  Panel p;
  p.AddRows(11);
  p.parent.show();
  // The user scrolls to the end: rows 3 to 10 show, row 3 at the top.
  p.tv.Scrollbar().SetValue(0, V::Int(3), true, false);
  EXPECT_EQ(p.tv.FirstVisibleRow(), 3);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(p.tv.Row(i).name->isVisible(), i >= 3) << i;
  EXPECT_EQ(p.tv.Row(3).name->pos(), QPoint(1 + 4, 1 + 2));
  // Row 10 sits in the eighth slot, 10 - 3 = 7 slots of 25 pixels below the top one, which puts
  // its trigger at y = 1 + 175 + 13 = 189.
  EXPECT_EQ(p.tv.Row(10).trigger->pos(), QPoint(1 + 1, 1 + 7 * 25 + 13));
  // A new row starts the list from the top again.
  p.AddRows(1);
  EXPECT_EQ(p.tv.FirstVisibleRow(), 0);
  EXPECT_EQ(p.tv.Scrollbar().Position(), 0);
  EXPECT_TRUE(p.tv.Row(0).name->isVisible());

  // The guarded pointer turns null when the widget is destroyed. No events run between ClearRows
  // and the check, so the row's controls have to be deleted at once, not merely hidden or queued
  // for deletion.
  QPointer<QWidget> name = p.tv.Row(0).name.get();
  p.tv.ClearRows();
  EXPECT_EQ(p.tv.RowCount(), 0);
  EXPECT_TRUE(name.isNull());
  EXPECT_EQ(p.tv.Scrollbar().Maximum(0), V::Int(0));
}

TEST(TvPanel, ALogarithmicSliderSpreadsDecadesEvenly) {
  Panel p;
  // The numbers are minimum, maximum, value and sensitivity; the final 1 asks for the logarithmic
  // scale and a 0 for the linear one.
  p.tv.AddContinuousRow({QStringLiteral("Time"), QStringLiteral("ms"), QString(), 0.0f, 1000.0f, 10.0f, 1.0f, 1});
  // This reference is used again after a second row is added, so adding rows must not move or
  // replace the existing sliders.
  CCorvelTvSlider& s = *p.tv.Row(0).slider;
  EXPECT_FALSE(s.Linear());
  // The offset is added to the value before the logarithm is taken, which keeps a minimum of 0
  // within its domain.
  EXPECT_FLOAT_EQ(s.LogOffset(), 0.05f);
  EXPECT_FLOAT_EQ(s.LogTop(), 1000.05f);
  // The slider itself runs from 0 to 1; Transform converts from model value to position with true
  // and back with false.
  EXPECT_EQ(s.Minimum(0), V::Float(0.0f));
  EXPECT_EQ(s.Maximum(0), V::Float(1.0f));
  EXPECT_NEAR(s.Transform(0, V::Float(0.0f), true).AsFloat(), 0.0, 1e-6);
  EXPECT_NEAR(s.Transform(0, V::Float(1000.0f), true).AsFloat(), 1.0, 1e-6);
  // (10 + 0.05) / 0.05 = 201 and (1000 + 0.05) / 0.05 = 20001, so 10 ms sits a little past the
  // middle of the slider, at about 0.535, where a linear scale would put it at 0.01.
  const double ten = std::log10(201.0) / std::log10(20001.0);
  EXPECT_NEAR(ten, 0.535, 0.001);
  EXPECT_NEAR(s.Transform(0, V::Float(10.0f), true).AsFloat(), ten, 1e-5);
  EXPECT_NEAR(s.Transform(0, V::Float(static_cast<float>(ten)), false).AsFloat(), 10.0, 1e-3);
  // The row's slider starts where its value belongs, and the edit shows the model value.
  EXPECT_NEAR(s.Value(0).AsFloat(), ten, 1e-5);
  EXPECT_EQ(p.tv.Row(0).edit->text(), QStringLiteral("10.00"));

  // A linear row keeps the model's units.
  p.tv.AddContinuousRow({QStringLiteral("Mix"), QStringLiteral("%"), QString(), -50.0f, 50.0f, -3.5f, 0.5f, 0});
  CCorvelTvSlider& linear = *p.tv.Row(1).slider;
  EXPECT_TRUE(linear.Linear());
  EXPECT_EQ(linear.Value(0), V::Float(-3.5f));
  EXPECT_FLOAT_EQ(linear.Sensitivity(), 0.5f);
  // The range from -50 to 50 needs signs, while the 0 to 1000 row accepts none.
  EXPECT_EQ(linear.AllowedCharacters(), QStringLiteral("+-.0123456789"));
  EXPECT_EQ(s.AllowedCharacters(), QStringLiteral(".0123456789"));
}

TEST(TvPanel, ValuesShowInSixCharacters) {
  Panel p;
  p.tv.AddContinuousRow({QStringLiteral("A"), QString(), QString(), 0.0f, 20000.0f, 0.0f, 1.0f, 0});
  p.tv.AddContinuousRow({QStringLiteral("B"), QString(), QString(), -10.0f, 10.0f, 0.0f, 1.0f, 0});
  struct Case {
    int row;
    float value;
    const char* shown;
  };
  // Digits are cut, not rounded: 1234.567 gives 1234.5. 12345.678 loses its point as well, because
  // the point would be the sixth character with nothing after it. Small values keep two decimals.
  // Row 1 reaches below zero, so its positive values carry a plus sign. -123.456 lies outside that
  // row's range and is still shown, so formatting does not clamp.
  const Case cases[] = {{0, 1234.567f, "1234.5"}, {0, 12345.678f, "12345"}, {0, 0.5f, "0.50"},
                        {1, -3.5f, "-3.50"},      {1, 3.5f, "+3.50"},      {1, -123.456f, "-123.4"}};
  for (const Case& c : cases) {
    QString out;
    p.tv.Row(c.row).slider->FormatValue(V::Float(c.value), out);
    EXPECT_EQ(out, QLatin1String(c.shown)) << c.value;
  }
  // The edit takes the longest of them whole.
  p.tv.Row(0).slider->SetModelValue(V::Float(12345.678f));
  // Setting the model value refreshes the edit through the same formatting.
  EXPECT_EQ(p.tv.Row(0).edit->text(), QStringLiteral("12345"));
  p.tv.Row(0).slider->SetModelValue(V::Float(1234.567f));
  EXPECT_EQ(p.tv.Row(0).edit->text(), QStringLiteral("1234.5"));
}

TEST(TvPanel, ATriggerIsAPulseThatEndsAfterAMomentOrAtTheRelease) {
  ControlTestApplication();
  RecordingParent parent;
  CTvTriggerButton trigger;
  trigger.Create(&parent, QPoint(0, 0), 9);
  // The trigger stands alone here, without a panel to relay for it, so the parent records its
  // notices directly.
  trigger.SetId(0, 42);
  parent.show();
  input::Press(&trigger, QPoint(5, 5));
  // The direct click, then the value's change to 1.
  const std::vector<Notice> pressed = {{false, kNotifyClicked}, {true, kNotifyClicked}};
  EXPECT_EQ(parent.notices, pressed);
  EXPECT_EQ(trigger.Value(0), V::Int(1));
  EXPECT_TRUE(trigger.Pressed());
  // Still held: the value returns to 0 after the pulse, unannounced.
  QTest::qWait(300);
  // The button has not been released yet, so it is the elapsed time that ends the pulse.
  EXPECT_EQ(trigger.Value(0), V::Int(0));
  EXPECT_FALSE(trigger.Pressed());
  input::Release(&trigger, QPoint(5, 5));
  // Focus notices are dropped because they are not part of the pulse. The list was not cleared
  // after the press, so equality with the same two entries shows that neither the return to 0 nor
  // the release announced anything.
  parent.notices.erase(std::remove_if(parent.notices.begin(), parent.notices.end(),
                                      [](const Notice& n) { return n.code == kNotifySetFocus; }),
                       parent.notices.end());
  EXPECT_EQ(parent.notices, pressed);

  // A quick click ends the pulse at the release.
  input::Click(&trigger, QPoint(5, 5));
  // No wait comes before this check, so the release itself has to reset the value.
  EXPECT_EQ(trigger.Value(0), V::Int(0));
  EXPECT_FALSE(trigger.Pulsing());
}

TEST(TvPanel, RowChangesReachTheOwnerWithItsAnswer) {
  Panel p;
  // An answer of the parent's own, which can be recognised when it comes back through the panel to
  // the control that notified.
  p.parent.answer = 77;
  // Values and texts pair up by position: 5 is Fast, 2 is Slow and 9 is Off. The 2 before the
  // lists is the current value.
  p.tv.AddListRow({QStringLiteral("Mode"), QStringLiteral("How it runs"), 2, {5, 2, 9},
                   {QStringLiteral("Fast"), QStringLiteral("Slow"), QStringLiteral("Off")}});
  p.tv.AddTriggerRow({QStringLiteral("Reset"), QString()});
  CCorvelCombo& combo = *p.tv.Row(0).combo;
  // The first entry shows until the owner sets a value; the current value is only the default.
  EXPECT_EQ(combo.WindowText(), QStringLiteral("Fast"));
  EXPECT_EQ(combo.Value(0), V::Int(5));
  EXPECT_EQ(combo.Default(0), V::Int(2));
  EXPECT_EQ(p.tv.RowOf(&combo), 0);
  EXPECT_EQ(p.tv.RowOf(p.tv.Row(1).trigger.get()), 1);

  // Giving the combo an id binds it, and its notices then reach the owner. The trigger below gets
  // none.
  combo.SetId(0, 1234);
  EXPECT_EQ(combo.Notify(kNotifyValueChanged, 0), 77);
  // Stops the test here if nothing was relayed, since the next check reads the first sender.
  ASSERT_EQ(p.parent.senders.size(), 1u);
  EXPECT_EQ(p.parent.senders[0], static_cast<ValuedControl*>(&combo));
  // An unbound control's command stays in the panel.
  p.parent.Clear();
  p.tv.Row(1).trigger->Notify(kNotifyClicked, 0);
  EXPECT_TRUE(p.parent.notices.empty());
}

TEST(TvPanel, TheTipIsTheHoveredRowsOwn) {
  Panel p;
  p.tv.AddTriggerRow({QStringLiteral("A"), QStringLiteral("First")});
  p.tv.AddTriggerRow({QStringLiteral("B"), QString(100, QLatin1Char('x'))});
  // Rows are 25 pixels high starting at y = 1, so y = 6 is in row 0, y = 31 in row 1, and y = 56
  // would be in a row 2 that does not exist.
  EXPECT_EQ(p.tv.TipAt(1 + 5), QStringLiteral("First"));
  // TipAt also records the row it found, so each check of the hovered row depends on the call
  // before it.
  EXPECT_EQ(p.tv.HoveredRow(), 0);
  // The tip of 100 characters comes back at the limit's length.
  EXPECT_EQ(p.tv.TipAt(1 + 25 + 5).size(), CCorvelTvControl::kTipLimit);
  EXPECT_EQ(p.tv.TipAt(1 + 2 * 25 + 5), QString());  // beyond the last row
  EXPECT_EQ(p.tv.HoveredRow(), -1);
}

// Saves a picture of each layout with every kind of row for viewing by eye; the test itself checks
// only the size.
TEST(TvPanel, Look) {
  for (const TvPanelLayout* layout : {&kMultiTvLayout, &kPresetTvLayout}) {
    Panel p(*layout, layout == &kMultiTvLayout ? kSkinMultiTvPanel : kSkinPresetTvPanel);
    p.tv.AddContinuousRow({QStringLiteral("Decay Time"), QStringLiteral("ms"), QString(), 0, 1000, 250, 1, 1});
    p.tv.AddContinuousRow({QStringLiteral("Pan"), QStringLiteral("%"), QString(), -100, 100, -30, 1, 0});
    p.tv.AddListRow({QStringLiteral("Bypass"), QString(), 0, {0, 1}, {QStringLiteral("Off"), QStringLiteral("On")}});
    p.tv.AddTriggerRow({QStringLiteral("Reset Delay Lines"), QString()});
    // Seven more rows make eleven, three beyond the visible eight, so the pictures show a panel
    // that can scroll.
    for (int i = 0; i < 7; ++i)
      p.tv.AddContinuousRow({QStringLiteral("Band %1 Gain").arg(i + 1), QStringLiteral("dB"), QString(), -24, 24,
                             static_cast<float>(i * 3), 0.1f, 0});
    p.parent.show();
    const QImage shot = p.parent.grab().toImage();
    shot.scaled(shot.size() * 3).save(input::ShotPath(layout == &kMultiTvLayout ? "tv_multi.png" : "tv_preset.png"));
    // Holds because the rig sizes the parent to the panel.
    EXPECT_EQ(shot.size(), p.tv.size());
  }
}

}  // namespace
