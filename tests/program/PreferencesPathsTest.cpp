// Preferences as a musician meets it on a JACK server: the audio page shows
// the server's rate and period, offers no other, and says whose they are.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/CorvelDoc.h"
#include "app/CorvelExplorerApp.h"
#include "browser/bridges/CCorvelSettingsPropertySheet.h"
#include "engine/core/CorvelExecution.h"
#include "host/audio/CorvelASIO.h"
#include "support/JackServerScope.h"
#include "support/ProgramSession.h"

namespace {
// A null combo gives an empty list, because the loop condition tests c before it asks for a count.
QStringList Texts(const QComboBox* c) {
  QStringList out;
  for (int i = 0; c && i < c->count(); ++i) out << c->itemText(i);
  return out;
}
}  // namespace

TEST(ProgramPreferences, UnderJackTheAudioPageShowsTheServersRateAndPeriodAndOffersNoOther) {
  JackServerScope server("tarrow-program-prefs-");
  TARROW_REQUIRE_JACK_SERVER(server);
  // Declared after the server, so it is destroyed first and the server outlives the program using
  // it.
  ProgramSession program(server.Name().c_str());
  ASSERT_TRUE(program.Start());
  CorvelNexus* hub = program.Hub();
  // Asio() is tested before Running() because it may still be null while the program starts; the
  // rate below is read only once the driver runs.
  ASSERT_TRUE(program.PumpUntil(
      [&] { return !program.App()->Document()->DriverMessagesPending() && hub->Asio() && hub->Asio()->Running(); },
      15000));
  const int rate = hub->Execution()->SampleRate();

  // Each default is the opposite of what the checks below expect, so a handler that returns early
  // fails the test instead of passing unnoticed.
  struct Seen {
    bool sheet = false;
    QStringList jackRates, jackSizes, alsaRates;
    bool rateLive = true, sizeLive = true, optimalLive = true, optimal = false;
    bool noteShown = false, noteHiddenOnAlsa = false, alsaRateLive = false;
    QString note;
  } seen;
  // Set up before the menu choice that opens the sheet, since the results are checked as soon as
  // that choice returns.
  program.WhenModal([&](QWidget* modal) {
    auto* sheet = dynamic_cast<CCorvelSettingsPropertySheet*>(modal);
    if (!sheet) return;
    seen.sheet = true;
    CCorvelAudioPropertiesPage& a = sheet->audio;
    auto* type = a.Control<QComboBox>(545);
    auto* rates = a.Control<QComboBox>(548);
    auto* sizes = a.Control<QComboBox>(547);
    auto* note = a.Control<QLabel>(CCorvelAudioPropertiesPage::kServerNote);
    if (!type || !rates || !sizes || !note) return;
    seen.jackRates = Texts(rates);
    seen.jackSizes = Texts(sizes);
    seen.rateLive = rates->isEnabled();
    seen.sizeLive = sizes->isEnabled();
    seen.optimalLive = a.Control<QWidget>(669)->isEnabled();
    seen.optimal = a.Control<QCheckBox>(669)->isChecked();
    // Visibility is asked relative to the sheet, so the answer depends on the note and the widgets
    // between them, not on the sheet being on screen.
    seen.noteShown = note->isVisibleTo(sheet);
    seen.note = note->text();
    QApplication::processEvents();
    sheet->grab().save(QString::fromStdString(
        (std::filesystem::path(TARROW_BINARY_DIR) / "screenshots" / "prefs-audio-jack.png").string()));
    // The ALSA output: every rate of the page again, and the note goes.
    type->setCurrentIndex(0);
    // Read with no event loop turn in between, so the page has to refill its lists while the index
    // change is being signalled.
    seen.alsaRates = Texts(rates);
    seen.alsaRateLive = rates->isEnabled();
    seen.noteHiddenOnAlsa = !note->isVisibleTo(sheet);
    // Back to JACK, and OK: nothing to restart.
    type->setCurrentIndex(1);
    if (QPushButton* ok = sheet->OkButton()) ok->click();
  });
  // Kept to compare by address afterwards: an engine replaced by a restart would normally show as
  // another pointer.
  const CCorvelEngine* engine = hub->Engine();
  ASSERT_TRUE(program.Choose({"Options", "Preferences..."}));
  ASSERT_TRUE(seen.sheet);
  // Comparing whole lists also proves there is no second entry. At 48000 Hz the texts are "48.0
  // kHz" and "* 256 (5.3 msec)", as 256 * 1000 / 48000 = 5.33. The rate is read from the program,
  // but the period of 256 is fixed here and must match the server's.
  EXPECT_EQ(seen.jackRates, QStringList{QString::asprintf("%3.1f kHz", rate * 0.001)});
  EXPECT_EQ(seen.jackSizes, QStringList{QString::asprintf("* %d (%0.1f msec)", 256, 256 * 1000.0 / rate)});
  EXPECT_FALSE(seen.rateLive);
  EXPECT_FALSE(seen.sizeLive);
  EXPECT_FALSE(seen.optimalLive);
  EXPECT_TRUE(seen.optimal);
  EXPECT_TRUE(seen.noteShown);
  EXPECT_TRUE(seen.note.contains(QStringLiteral("JACK server"))) << seen.note.toStdString();
  EXPECT_TRUE(seen.note.contains(QStringLiteral("256 frames"))) << seen.note.toStdString();
  EXPECT_EQ(seen.alsaRates.size(), 4);
  EXPECT_TRUE(seen.alsaRateLive);
  EXPECT_TRUE(seen.noteHiddenOnAlsa);
  EXPECT_EQ(hub->Engine(), engine) << "the server's own rate and period restart nothing";
  EXPECT_EQ(hub->Execution()->SampleRate(), rate);
  EXPECT_TRUE(program.Close());
}
