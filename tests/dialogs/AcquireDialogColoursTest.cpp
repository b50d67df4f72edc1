// The Acquire dialog's waveform colours: its own selection colours on the
// main display, the desktop scheme's shadow between the rows of both
// displays (followed when the scheme changes), no half-level lines in the
// overview.
#include <gtest/gtest.h>

#include <QApplication>

#include "dialogs/CAcquireDialog.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/dialogs/ImportDialogRig.h"
#include "views/sampleeditor/CWaveformDisplay.h"
#include "views/sampleeditor/CWaveformOverview.h"

namespace {
int32_t ColorrefOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
}  // namespace

TEST(AcquireDialogColours, SelectionAndSeparatorColoursFollowTheScheme) {
  BridgeTestApplication();
  TestRegistry registry;
  TempDir dir;
  ScriptedBoxes boxes;
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  ASSERT_EQ(key.SetString(u"Recording Directory", dir.path().u16string()), kOsRegOk);
  CAcquireDialog d(nullptr, u"", false, nullptr);
  CWaveformDisplay* main = d.Display();
  CWaveformDisplay* overview = d.Overview();
  EXPECT_EQ(main->Colour(WaveColour::SelectionActive), 0xA7FFFE);
  EXPECT_EQ(main->Colour(WaveColour::SelectedWaveActive), 0xCFCFF1);
  // The inactive ones and the overview's selection keep the display's own.
  EXPECT_EQ(main->Colour(WaveColour::SelectionInactive), 0xC0C0C0);
  EXPECT_EQ(overview->Colour(WaveColour::SelectionActive), 0x8000C0);
  EXPECT_EQ(overview->Colour(WaveColour::HalfLevel), -1);
  EXPECT_EQ(main->Colour(WaveColour::HalfLevel), 0xC0C0C0);
  for (CWaveformDisplay* w : {main, overview})
    EXPECT_EQ(w->Colour(WaveColour::Separator), ColorrefOf(d.palette().color(QPalette::Dark)));

  QPalette scheme = d.palette();
  scheme.setColor(QPalette::Dark, QColor(0x12, 0x34, 0x56));
  d.setPalette(scheme);
  QApplication::processEvents();
  for (CWaveformDisplay* w : {main, overview}) EXPECT_EQ(w->Colour(WaveColour::Separator), 0x563412);
}
