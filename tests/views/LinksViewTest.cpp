// The links view over a preset with links made by the link commands: the
// rows show the links' values, empty rows hide, the pages rebind the
// controller controls, and a slider drag is one "Edit Link" undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryLinksUiBridge.h"
#include "commands/K7LinkCommands.h"
#include "tests/views/LinksRig.h"
#include "views/links/CCorvelLinksView.h"
#include "support/Screenshots.h"

namespace fs = std::filesystem;

// Drives the links view through page switches and mouse events and compares its row controls with
// the link values read back from the rig. Each test builds its own LinksRig with a chosen number
// of links. The controls of a row stay the same objects whichever page is open, so a test can hold
// one reference across ShowPage and watch it being bound to other parameters. An edit runs from
// the control to the link and into the hub's history, and Undo has to bring back both the link and
// the control.
TEST(LinksView, RowsShowTheLinksValuesAndEmptyRowsHide) {
  LinksRig r(3);
  ASSERT_NE(r.view, nullptr);
  ASSERT_NE(r.LinksUi(), nullptr);
  EXPECT_EQ(r.view->Preset(), 0);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(r.view->RowLink(row), row);
  EXPECT_EQ(r.view->RowLink(3), CCorvelLinksView::kNoLink);
  auto& second = r.view->RowControls(1);
  EXPECT_EQ(second.volume.Value(0), V::Float(-6.0f));
  EXPECT_EQ(second.volumeEdit.text(), QStringLiteral("-6"));
  EXPECT_EQ(second.transpose.Value(0), V::Int(7));
  EXPECT_EQ(second.number.WindowText(), QStringLiteral("2"));
  EXPECT_EQ(second.preset.Value(0), V::Int(1));
  // The preset list holds the presets of memory, each by its number and description.
  ASSERT_EQ(second.preset.Choices().size(), 2u);
  EXPECT_EQ(second.preset.Choices()[1].value, V::Int(1));
  EXPECT_EQ(second.presetName.WindowText(), QString::fromStdU16String(PresetUi(r.rig, 1)->GetDescription()));
  EXPECT_FALSE(second.volume.isHidden());
  EXPECT_TRUE(second.keyBar.isHidden()) << "the key window is on its own page";
  EXPECT_EQ(second.parameters.MaskFrame(), 1);
  // Three links fill rows 0 to 2, so row 3 is the first empty one. Its controls still exist and
  // are only hidden.
  for (QWidget* w : r.view->RowControls(3).controls) EXPECT_TRUE(w->isHidden());
  EXPECT_EQ(r.rig.hub->HistorySize(), 0u) << "reading records nothing";
}

TEST(LinksView, PagesShowTheirControlsAndRebindTheControllerWindow) {
  LinksRig r(2);
  r.view->ShowPage(1);
  auto& row = r.view->RowControls(1);
  EXPECT_FALSE(row.keyBar.isHidden());
  EXPECT_TRUE(row.volume.isHidden());
  EXPECT_EQ(row.keyBar.Value(0), V::Int(36));
  EXPECT_EQ(row.keyBar.Value(2), V::Int(84));
  // Key 36 reads C1, so octaves are counted as 36 / 12 - 2 = 1.
  EXPECT_EQ(row.keyEdits[0]->text(), QStringLiteral("C1"));
  EXPECT_EQ(row.parameters.MaskFrame(), 2);
  // Controller window 3: its own source and window numbers.
  r.SetLink(1, {{540, V::Int(17)}, {609, V::Int(90)}});
  // On page 5 the same row controls read window 3: parameter 540 feeds the source and 609 feeds
  // cc[2].
  r.view->ShowPage(5);
  EXPECT_EQ(row.parameters.MaskFrame(), 4);
  EXPECT_EQ(row.source.Value(0), V::Int(17));
  EXPECT_EQ(row.sourceName.WindowText(), QStringLiteral("Mod Wheel"));
  EXPECT_EQ(row.cc[2].Value(0), V::Int(90));
  EXPECT_FALSE(row.ccBar.isHidden());
  r.view->ShowPage(0);
  // The 90 was stored for window 3 alone, so seeing it here would mean the control had kept its
  // binding from page 5.
  EXPECT_NE(row.cc[2].Value(0), V::Int(90)) << "back on window 1";
}

TEST(LinksView, ASliderDragIsOneEditLinkStep) {
  LinksRig r(2);
  r.window.show();
  auto& slider = r.view->RowControls(1).volume;
  const QPoint start(slider.width() / 2, slider.height() / 2);
  SendMouse(&slider, QEvent::MouseButtonPress, start);
  QPoint last = start;
  // Each offset counts from the press point, so the drag ends 40 pixels to the left. Several moves
  // are sent because a history entry per move would then show as a count above one.
  for (int dx : {-10, -20, -30, -40}) {
    last = start + QPoint(dx, 0);
    SendMouse(&slider, QEvent::MouseMove, last);
  }
  SendMouse(&slider, QEvent::MouseButtonRelease, last);
  const V dragged = slider.Value(0);
  EXPECT_LT(dragged.AsFloat(), -6.0f);
  EXPECT_EQ(r.Link(1, 24), dragged);
  EXPECT_EQ(r.Link(0, 24), V::Float(0.0f)) << "the other link is untouched";
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kEditLink);
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(r.Link(1, 24), V::Float(-6.0f));
  EXPECT_EQ(slider.Value(0), V::Float(-6.0f));
  EXPECT_EQ(r.view->RowControls(1).volumeEdit.text(), QStringLiteral("-6"));
}

TEST(LinksView, Screenshot) {
  LinksRig r(3);
  r.window.show();
  const QImage page0 = r.view->grab().toImage();
  EXPECT_TRUE(page0.save(QString::fromStdString((ScreenshotDir() / "links-view.png").string())));
  r.view->ShowPage(1);
  EXPECT_TRUE(r.view->grab().save(QString::fromStdString((ScreenshotDir() / "links-view-key-win.png").string())));
}

TEST(LinksView, ScrollRangeFollowsTheLinkCount) {
  // The view has 31 rows, so the maximum is the link count less 31: 31 links give 0 and 32 give 1.
  for (auto [links, maximum] : {std::pair{31, 0}, std::pair{32, 1}}) {
    LinksRig r(links);
    EXPECT_EQ(r.view->Scrollbar().Maximum(0), V::Int(maximum)) << links;
    EXPECT_EQ(r.view->Scrollbar().Page(), 31);
    EXPECT_EQ(r.view->RowLink(30), 30);
  }
}

TEST(LinksView, WindowFadesNeverOverlap) {
  LinksRig r(2);
  r.SetLink(1, {{28, V::Int(10)}, {29, V::Int(5)}, {30, V::Int(60)}, {31, V::Int(20)}});
  r.view->ShowPage(1);
  auto& row = r.view->RowControls(1);
  // Each limit leaves room for the other three values, here ends 10 and 60 with fades 5 and 20.
  // The low end stops at 60 - 20 - 5 = 35, the low fade at 60 - 20 - 10 = 30, the high end starts
  // at 10 + 5 + 20 = 35, and the high fade stops at 60 - 10 - 5 = 45.
  const struct {
    ValuedControl* spinner;
    int minimum, maximum;
  } cases[] = {{&row.keyEnds[0], 0, 35}, {&row.keyFades[0], 0, 30}, {&row.keyEnds[1], 35, 127}, {&row.keyFades[1], 0, 45}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.spinner->Minimum(0), V::Int(c.minimum));
    EXPECT_EQ(c.spinner->Maximum(0), V::Int(c.maximum));
  }
}

TEST(LinksView, ADragOnOneOfSeveralSelectedLinksMovesThemAllInOneStep) {
  LinksRig r(3);
  r.SetLink(0, {{24, V::Float(-95.0f)}});
  r.SetLink(2, {{24, V::Float(8.0f)}});
  auto* links = dynamic_cast<CMemoryLinksUiBridge*>(r.LinksUi());
  ASSERT_NE(links, nullptr);
  // The dragged row has to be part of this selection for the other two links to follow it.
  links->SetSelectedLinks({0, 1, 2});
  r.view->ShowPage(0);
  r.window.show();
  auto& slider = r.view->RowControls(1).volume;
  const QPoint start(slider.width() / 2, slider.height() / 2);
  SendMouse(&slider, QEvent::MouseButtonPress, start);
  QPoint last = start;
  for (int dx : {-10, -20, -30}) {
    last = start + QPoint(dx, 0);
    SendMouse(&slider, QEvent::MouseMove, last);
  }
  SendMouse(&slider, QEvent::MouseButtonRelease, last);
  // The shift is measured on the dragged link, as its size depends on the slider's geometry. It
  // must pass 2 dB down so that link 0, at -95, is sure to reach the floor of -96.
  const float moved = r.Link(1, 24).AsFloat() - -6.0f;
  EXPECT_LT(moved, -2.0f);
  EXPECT_NEAR(r.Link(2, 24).AsFloat(), 8.0f + moved, 1e-3);
  EXPECT_EQ(r.Link(0, 24), V::Float(-96.0f)) << "held to the bottom of the range";
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kEditLink);
  ASSERT_TRUE(r.rig.hub->Undo());
  // Link 0 moved by only 1 dB before it was held, so undo has to restore its stored value; adding
  // the common shift back would overshoot -95.
  EXPECT_EQ(r.Link(0, 24), V::Float(-95.0f));
  EXPECT_EQ(r.Link(1, 24), V::Float(-6.0f));
  EXPECT_EQ(r.Link(2, 24), V::Float(8.0f));
}
