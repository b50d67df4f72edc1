// The wet/dry bars of the multisetup's aux effects and of the preset's
// effects: the lit stretch runs from the bar's left end to the value, as
// the user reads it off the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "tests/views/WaveformRig.h"
#include "views/multisetup/CorvelMultisetupControls.h"
#include "views/presetglobals/CorvelPresetGlobalsControls.h"

namespace {

using V = ControlValue;

// The bars' fill is a bright accent over a dark well: a pixel counts as lit
// by its lightness alone, whichever skin drew it.
struct Lit {
  int count = 0;   // lit pixels along the bar's middle row
  int first = -1;  // the leftmost lit one
};

Lit Measure(QWidget* bar) {
  bar->repaint();
  const QImage shot = bar->grab().toImage();
  Lit lit;
  const int y = shot.height() / 2;
  for (int x = 0; x < shot.width(); ++x)
    if (shot.pixelColor(x, y).lightness() > 0x60) {
      ++lit.count;
      if (lit.first < 0) lit.first = x;
    }
  return lit;
}

template <class Slider>
std::unique_ptr<Slider> MakeBar(QWidget* page) {
  auto bar = std::make_unique<Slider>();
  bar->Create(page, QPoint(4, 4), -1);
  bar->SetRange(V::Float(0.0f), V::Float(100.0f));
  return bar;
}

}  // namespace

TEST(WetDryBars, TheLitLengthFollowsTheValueFromTheLeftEnd) {
  ViewsTestApplication();
  RegisterMultisetupSkins();
  RegisterPresetGlobalsSkins();
  QWidget page;
  page.resize(200, 40);
  const struct {
    const char* name;
    std::unique_ptr<CDibFilledSlider> bar;
  } bars[] = {{"multisetup MIX", MakeBar<CCorvelMultiWetDrySlider>(&page)},
              {"preset D/W", MakeBar<CCorvelPresetWetDrySlider>(&page)}};
  page.show();
  for (const auto& [name, bar] : bars) {
    ASSERT_GT(bar->width(), 20);
    EXPECT_EQ(bar->height(), 10) << name << ": the frame of a two-row skin";
    for (float percent : {0.0f, 36.0f, 100.0f}) {
      bar->SetModelValue(V::Float(percent));
      const Lit lit = Measure(bar.get());
      const double expected = percent / 100.0 * bar->width();
      EXPECT_NEAR(lit.count, expected, 3.0) << name << " at " << percent << "%";
      if (percent > 0.0f) EXPECT_LE(lit.first, 2) << name << ": the fill starts at the left end, at " << percent << "%";
    }
  }
}
