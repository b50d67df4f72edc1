// "Save Samples" and "Save Samples To Files": their choices kept in the
// settings store, the states of the preset options for one region, the
// format list inside the folder browser, and files written in the chosen
// formats by the program's writers, read back by Python's wave and aifc.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "dialogs/CAcquireSaveDialogs.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/dialogs/ImportDialogRig.h"
#include "tests/host/HubBank.h"

namespace {
using std::filesystem::path;

// Opens the two saving dialogs again and again over one settings store and checks which choices
// come back, then writes real files in the formats the second one offers. Each test holds one
// Store for its whole length, so a dialog that has ended leaves its settings to the next one
// built. The first test tells accepting from rejecting. The second stores a format's text, lets a
// scripted folder choice answer the dialog, writes a sine sample in the format the dialog reports
// and has Python read the file's properties back.
struct Store {
  Store() { BridgeTestApplication(); }
  TestRegistry registry;
  TempDir dir;
};
}  // namespace

// Four dialogs follow one another: the first stores its choices, the second reads them for a
// single region and stores an empty name, the third is cancelled and the fourth shows that the
// cancelled change was not kept.
TEST(SaveSamplesDialog, ChoicesComeBackAndOneRegionInOneVoiceStretchesBothWays) {
  Store s;
  {
    // The second argument is the number of regions, which sets both the count in the label and
    // whether one voice fixes the stretch.
    CAcquireSaveDialog d(nullptr, 3);
    EXPECT_EQ(d.CountLabel()->text(), QStringLiteral("Saving 3 regions as samples."));
    EXPECT_EQ(d.Options().name->text(), QStringLiteral("New Preset"));  // nothing stored yet
    EXPECT_FALSE(d.Options().name->isEnabled());
    d.Options().normalize->SelectValue(1);
    d.Options().autoloop->SelectValue(9);
    d.Options().buildPreset->click();
    d.Options().placement->SelectValue(1);
    EXPECT_TRUE(d.Options().start->isEnabled());
    // 36 is 3 * 12 + 0, so the next dialog shows it as C in octave 3 - 2 = 1.
    d.Options().start->SetKey(36);
    d.Options().stretch->SelectValue(2);
    d.Options().singleVoice->click();
    EXPECT_TRUE(d.Options().stretch->isEnabled());  // three regions: any stretch
    d.Options().name->setText(QStringLiteral("Takes"));
    d.show();
    QApplication::processEvents();
    Screenshot(d, "dialogs_save_samples.png");
    d.accept();
  }
  // With one region and the stored single voice, the stretch comes up as "Up and Down" and locked
  // at once, without a click.
  CAcquireSaveDialog one(nullptr, 1);
  EXPECT_EQ(one.Options().name->text(), QStringLiteral("Takes"));  // this dialog restores the name
  EXPECT_EQ(one.Options().normalize->currentText(), QStringLiteral("Absolute"));
  EXPECT_EQ(one.Options().autoloop->currentText(), QStringLiteral("1/8 + crossfade"));
  EXPECT_EQ(one.Options().placement->currentText(), QStringLiteral("White Keys"));
  EXPECT_EQ(one.Options().start->Key(), 36);
  EXPECT_EQ(one.Options().start->text(), QStringLiteral("C1"));
  EXPECT_TRUE(one.Options().singleVoice->isChecked());
  EXPECT_EQ(one.Options().stretch->currentText(), QStringLiteral("Up and Down"));
  EXPECT_FALSE(one.Options().stretch->isEnabled());
  one.Options().name->clear();
  one.accept();
  // An empty stored name starts as "New Preset"; Cancel stores nothing.
  CAcquireSaveDialog again(nullptr, 2);
  EXPECT_EQ(again.Options().name->text(), QStringLiteral("New Preset"));
  again.Options().normalize->SelectValue(0);
  again.reject();
  // Still "Absolute", the value the second dialog stored again when it was accepted; the 0 chosen
  // before the rejection is gone.
  CAcquireSaveDialog last(nullptr, 2);
  EXPECT_EQ(last.Options().normalize->currentText(), QStringLiteral("Absolute"));
}

// Goes through the format in three parts: choosing it in the browser, finding it again from a
// stored text and writing with it, and a stored text that fits none.
TEST(ExportDialog, TheFormatIsKeptWhenChosenAndTheFilesAreWrittenInIt) {
  Store s;
  ScriptedFiles files;
  const QString title = QStringLiteral(
      "Exporting 2 regions as audio files.\nSelect the folder in which to save the files.");
  {
    CAcquisitionExportDialog d(title, s.dir.path(), nullptr);
    // Builds the browser without running it, so the test can reach the list inside. The list is
    // asked for after this call.
    QFileDialog* browser = d.CreateBrowser();
    ASSERT_NE(d.FormatList(), nullptr);
    EXPECT_EQ(d.FormatList()->count(), 4);
    // Nothing is stored yet, so the first format is selected.
    EXPECT_EQ(d.FormatList()->currentIndex(), 0);
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Save Samples To Files"));
    EXPECT_GE(browser->minimumWidth(), d.MinimumWidth());
    browser->resize(720, 460);
    browser->show();
    QApplication::processEvents();
    // Chosen and then cancelled: the choice is stored already.
    d.FormatList()->setCurrentIndex(3);
    // Setting the index from code does not make Qt emit activated, which is sent for a user's
    // choice, so the test sends it itself.
    emit d.FormatList()->activated(3);
    Screenshot(*browser, "dialogs_export_files.png");
    browser->reject();
    EXPECT_EQ(d.FormatIndex(), 3);
  }
  OsRegistryKey key;
  // Opened without leave to create, so success alone shows that the choice made the section.
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, PersistentDialog::SectionPath(u"Save Samples To Files"), false),
            kOsRegOk);
  std::u16string stored;
  ASSERT_EQ(key.GetString(u"Save As", &stored), kOsRegOk);
  EXPECT_EQ(stored, u"AIFF (16-bit)");

  // Each format as a caller writes it, read back by an independent reader.
  const std::unique_ptr<CCorvelSample> sine(SineBank::MakeSine());
  // The rows stand in the order of the dialog's list, because the loop compares its own count with
  // the index found. The texts are cut short or in another case on purpose: a beginning is enough
  // and case does not matter. The width is in bytes, so 24 bits are 3.
  const struct {
    const char16_t* text;
    const char* module;
    int width;
  } formats[] = {{u"Wave (24", "wave", 3}, {u"aiff (24-bit)", "aifc", 3}, {u"WAVE (16", "wave", 2},
                 {u"AIFF (16-bit)", "aifc", 2}};
  int index = 0;
  for (const auto& f : formats) {
    {
      // The key is closed at the end of this block, before the dialog looks for the text.
      OsRegistryKey w;
      ASSERT_EQ(w.Open(OsRegistryHive::kCurrentUser, PersistentDialog::SectionPath(u"Save Samples To Files"), true),
                kOsRegOk);
      ASSERT_EQ(w.SetString(u"Save As", f.text), kOsRegOk);  // a stored beginning picks its format
    }
    const path folder = s.dir.path() / ("out" + std::to_string(index));
    std::filesystem::create_directories(folder);
    // Queues the folder that DoModal will get as the user's answer. A chosen folder gives 1, a
    // cancelled browser 2.
    files.Choose(folder);
    CAcquisitionExportDialog d(title, s.dir.path(), nullptr);
    ASSERT_EQ(d.DoModal(), 1);
    EXPECT_EQ(d.Path(), folder);
    ASSERT_EQ(d.FormatIndex(), index);
    const ExportFileFormat format = CAcquisitionExportDialog::FormatOf(d.FormatIndex());
    const path file = folder / (std::u16string(u"Region 1") + format.extension);
    {
      // The stream lives in its own block so that it is gone, and the file complete, before Python
      // opens it.
      CCorvelFileStream out(new CCorvelPCFile(file), true, kCorvelOpenWrite);
      if (format.type == CorvelMakeTag("WAVE"))
        sine->WriteWav(&out, format.bytesPerSample);
      else
        sine->WriteAiff(&out, format.bytesPerSample);
    }
    // The option keeps Python's warnings about old modules out of the output, while the
    // redirection lets a real error appear in the compared text.
    const std::string got = RunCommand("python3 -W ignore -c \"import " + std::string(f.module) + " as m; r = m.open('" +
                                       file.string() + "', 'rb'); print(r.getnchannels(), r.getsampwidth(), "
                                       "r.getframerate(), r.getnframes())\" 2>&1");
    // Channels, bytes per sample, rate and frames on one line: a 24-bit file starts with "2 3", a
    // 16-bit one with "2 2".
    EXPECT_EQ(got, std::to_string(2) + " " + std::to_string(f.width) + " " + std::to_string(SineBank::kSampleRate) +
                       " " + std::to_string(SineBank::kFrames) + "\n")
        << file;
    ++index;
  }
  // A stored text no format begins with: no selection, and the callers write the first format.
  {
    OsRegistryKey w;
    ASSERT_EQ(w.Open(OsRegistryHive::kCurrentUser, PersistentDialog::SectionPath(u"Save Samples To Files"), true),
              kOsRegOk);
    ASSERT_EQ(w.SetString(u"Save As", u"FLAC"), kOsRegOk);
  }
  CAcquisitionExportDialog d(title, s.dir.path(), nullptr);
  files.Cancel();
  EXPECT_EQ(d.DoModal(), 2);
  // No selection is reported as -1, and FormatOf takes that as the first format: 3 bytes per
  // sample and ".wav".
  EXPECT_EQ(d.FormatIndex(), -1);
  EXPECT_EQ(CAcquisitionExportDialog::FormatOf(d.FormatIndex()).bytesPerSample, 3);
  EXPECT_EQ(std::u16string(CAcquisitionExportDialog::FormatOf(-1).extension), u".wav");
}
