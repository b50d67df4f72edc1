// Pictures of a stereo display with its time ruler, level ruler and
// markers in each unit, for the eye.
#include <QLocale>
#include <gtest/gtest.h>

#include "tests/views/RulerRig.h"

TEST(WaveformRulerScreenshot, DisplayWithRulersInEveryUnit) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  RulerRig rig(44100 * 4, 2, 240);
  rig.time->SetColour(0xFF232A33u);
  rig.level->SetColour(0xFF232A33u);
  rig.AddBeats(2000, 11025, 15);
  rig.beats[0]->isTempoPoint = true;
  rig.beats[0]->tempo = 120.0;
  rig.AddLoop(60000, 120000);
  rig.AddOnset(30000, 0.9f, true);
  rig.AddOnset(140000, 0.8f);
  rig.AddMarker(kMarkerDefault, 160000);
  rig.UseMarkers();
  rig.markers.back().highlighted = true;
  for (WaveformMarker& m : rig.markers)
    if (m.type == kMarkerLoopEnd) m.locked = true;  // drawn embossed
  rig.time->SetLoopMargin(8);
  rig.level->SetShowThreshold(true);
  rig.display->SetZeroThreshold(0.1f);
  rig.display->SetZoom(221, true);
  rig.display->RefreshRulers();
  const QString folder = QString::fromLocal8Bit(qgetenv("TARROW_TEST_TMP"));
  const char* names[] = {"frames", "seconds", "bars"};
  for (int unit = 0; unit < 3; ++unit) {
    rig.time->SetUnit(unit);
    rig.level->SetUnit(2 - unit);
    rig.time->Update();
    rig.level->Update();
    const QImage shot = rig.parent.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    if (folder.isEmpty()) continue;
    shot.save(folder + QStringLiteral("/waveform_rulers_%1.png").arg(names[unit]));
    // The left part of the strips, enlarged to see single pixels.
    shot.copy(0, 0, 300, 140).scaled(900, 420).save(folder + QStringLiteral("/waveform_rulers_%1_x3.png").arg(names[unit]));
  }
}
