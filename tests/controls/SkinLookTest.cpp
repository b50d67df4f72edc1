// The program's own skins as the user sees them: a panel of knobs in their
// states, saved as a picture for a look, and checked for the differences a
// user relies on (value, mixed, disabled, focus).
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>

#include "controls/CorvelKnobs.h"
#include "controls/CorvelSkins.h"
#include "controls/CorvelSliders.h"
#include "tests/controls/ControlRig.h"

namespace {

using V = ControlValue;

// Builds the full path for a saved picture. TARROW_TEST_TMP picks the folder, and an unset or
// empty variable falls back to the system's temporary directory. The folder is created first
// because saving an image does not create missing directories.
QString ShotPath(const char* name) {
  const QByteArray dir = qgetenv("TARROW_TEST_TMP");
  const QString folder = dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + QLatin1String(name);
}

// Children of a Qt widget are deleted with their parent, so the panel is declared before the
// controls placed on it. Locals die in reverse order, and the controls are gone before the panel
// is destroyed.
TEST(SkinLook, KnobsShowTheirValueMixedAndDisabledStates) {
  RecordingParent panel;
  panel.setAutoFillBackground(true);
  QPalette pal = panel.palette();
  pal.setColor(QPalette::Window, QColor(0xdf, 0xe3, 0xe8));
  panel.setPalette(pal);
  panel.resize(300, 90);
  std::vector<std::unique_ptr<CDibKnob>> knobs;
  // Takes ownership of the knob and returns a plain pointer, which stays valid when the vector
  // grows because the knobs themselves do not move. The id comes from the vector's size before the
  // knob is added, so the ten knobs get 600 to 609.
  auto add = [&](CDibKnob* k, int x, int y, int value, bool mixed = false, bool enabled = true) {
    k->Create(&panel, QPoint(x, y), 600 + static_cast<int>(knobs.size()));
    k->SetRange(V::Int(0), V::Int(100));
    k->SetModelValue(V::Int(value));
    k->SetMixed(mixed);
    k->setEnabled(enabled);
    knobs.emplace_back(k);
    return k;
  };
  add(new CCorvelUnipolarKnob, 10, 10, 0);
  add(new CCorvelUnipolarKnob, 45, 10, 50);
  add(new CCorvelUnipolarKnob, 80, 10, 100);
  add(new CCorvelBipolarKnob, 115, 10, 25);
  add(new CCorvelBipolarKnob, 150, 10, 80);
  // Same class, range and value as knobs[1], so the value cannot account for a difference between
  // the two pictures. The disabled knob on the next line follows the same rule.
  CDibKnob* mixed = add(new CCorvelUnipolarKnob, 185, 10, 50, true);
  CDibKnob* disabled = add(new CCorvelUnipolarKnob, 220, 10, 50, false, false);
  add(new CCorvelSmallUnipolarKnob, 10, 50, 30);
  add(new CCorvelSmallBipolarKnob, 40, 50, 70);
  add(new CCorvelSmallBipolarKnob, 70, 50, 50, true);
  CCorvelFineTuneKnob fine;
  fine.Create(&panel, QPoint(110, 50), 700);
  CDibLinkedEdit edit(0, QColor(0x23, 0x2a, 0x33));
  edit.Create(&panel, QPoint(140, 55), 701);
  edit.resize(60, 18);
  LinkEdit(&edit, &fine);
  // Set after the link, so the edit has to follow the knob. The check at the end expects two
  // decimals: -12.5 reads "-12.50".
  fine.SetModelValue(V::Float(-12.5f));
  panel.show();
  panel.activateWindow();
  // Keyboard focus reaches a widget only in an active window, so the test stops here if the panel
  // does not become active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  knobs[1]->setFocus();
  QApplication::processEvents();

  const QImage shot = panel.grab().toImage();
  ASSERT_TRUE(shot.save(ShotPath("tarrow_controls_knobs.png")));
  // Both sides grow by four, 260 x 85 to 1040 x 340, and the default fast scaling keeps hard pixel
  // edges for a close look.
  const QImage large = panel.grab(QRect(0, 0, 260, 85)).toImage().scaled(1040, 340);
  large.save(ShotPath("tarrow_controls_knobs_x4.png"));

  // Each state draws its own face.
  const QImage half = knobs[1]->grab().toImage();
  EXPECT_NE(mixed->grab().toImage(), half);
  EXPECT_NE(disabled->grab().toImage(), half);
  EXPECT_NE(knobs[0]->grab().toImage(), knobs[2]->grab().toImage());
  EXPECT_EQ(edit.text(), QStringLiteral("-12.50"));
}

TEST(SkinLook, WheelsAndSlidersShowTheirValues) {
  // A view's own track for the standard slider: a slot across the control.
  constexpr int kTrack = 7020;
  // The skin has to be registered before the sliders that name its id are built. Its slot runs
  // from x = 4 to 135, which leaves four pixels of background at either end of the 140.
  CorvelRegisterSkin(kTrack, [] {
    QImage image(140, 12, QImage::Format_RGB32);
    image.fill(QColor(0xdf, 0xe3, 0xe8));
    QPainter p(&image);
    p.fillRect(QRect(4, 5, 132, 3), QColor(0x37, 0x40, 0x4b));
    return image;
  });
  RecordingParent panel;
  panel.setAutoFillBackground(true);
  QPalette pal = panel.palette();
  pal.setColor(QPalette::Window, QColor(0xdf, 0xe3, 0xe8));
  panel.setPalette(pal);
  panel.resize(300, 110);
  std::vector<std::unique_ptr<CCorvelSkinnyPanWheel>> wheels;
  // Wheels are 16 pixels apart and 11 high, so five pixels of panel show between neighbours.
  for (int i = 0; i < 4; ++i) {
    wheels.push_back(std::make_unique<CCorvelSkinnyPanWheel>());
    wheels.back()->Create(&panel, QPoint(10, 10 + 16 * i), 800 + i);
  }
  wheels[0]->SetModelValue(V::Int(-64));
  wheels[1]->SetModelValue(V::Int(0));
  wheels[2]->SetModelValue(V::Int(40));
  wheels[3]->SetMixed(true);
  CCorvelSlider slider(kTrack, 0, kSkinSliderThumb, kSkinSliderThumbMask);
  slider.Create(&panel, QPoint(120, 10), 810);
  slider.SetRange(V::Int(0), V::Int(127));
  slider.SetModelValue(V::Int(100));
  CCorvelSlider low(kTrack, 0, kSkinSliderThumb, kSkinSliderThumbMask);
  low.Create(&panel, QPoint(120, 30), 811);
  low.SetRange(V::Int(0), V::Int(127));
  low.SetModelValue(V::Int(0));
  CCorvelSlider off(kTrack, 0, kSkinSliderThumb, kSkinSliderThumbMask);
  off.Create(&panel, QPoint(120, 50), 812);
  off.SetRange(V::Int(0), V::Int(127));
  off.SetModelValue(V::Int(64));
  off.setEnabled(false);
  CDibLinkedEdit edit(0, QColor(0x23, 0x2a, 0x33));
  edit.Create(&panel, QPoint(100, 75), 813);
  edit.resize(40, 18);
  LinkEdit(&edit, wheels[2].get());
  // The wheel got its value before the edit was linked, so it is redrawn to bring the text "+40"
  // into the edit.
  wheels[2]->Redraw();
  panel.show();
  QApplication::processEvents();
  const QImage shot = panel.grab().toImage();
  ASSERT_TRUE(shot.save(ShotPath("tarrow_controls_sliders.png")));
  shot.scaled(shot.size() * 3).save(ShotPath("tarrow_controls_sliders_x3.png"));
  EXPECT_EQ(edit.text(), QStringLiteral("+40"));
  EXPECT_NE(wheels[0]->grab().toImage(), wheels[1]->grab().toImage());
  EXPECT_NE(slider.grab().toImage(), low.grab().toImage());
}

}  // namespace
