// The bank file dialogs, the messages' texts and the audio-file preview.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "app/CorvelWindowUtils.h"
#include "app/CorvelRtfText.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/MciPreview.h"
#include "engine/core/CorvelExecution.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/host/HubBank.h"

namespace {
bool Matches(const QString& nameFilter, const QString& file) {
  // The patterns inside the last parentheses, as the dialog reads them.
  const QString inside = nameFilter.section(QLatin1Char('('), -1).chopped(1);
  for (const QString& p : inside.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p)).match(file).hasMatch()) return true;
  return false;
}
}  // namespace

TEST(FileDialogs, BankFiltersMatchWithoutRegardToCase) {
  BridgeTestApplication();
  const QStringList filters = CorvelNameFilters(QString::fromStdU16String(CorvelString(239)));
  ASSERT_EQ(filters.size(), 3);
  EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Bank Files (*.k7b *.tqb *.b7k) (")));
  EXPECT_TRUE(filters[1].startsWith(QStringLiteral("Tarrow Bank Files (*.tqb) ("))) << "the user reads the extensions";
  const struct {
    const char* file;
    bool all, own, legacy;
  } cases[] = {{"bank.k7b", true, false, true}, {"BANK.K7B", true, false, true}, {"Bank.Tqb", true, true, false},
               {"floppy.B7K", true, false, true}, {"notes.txt", false, false, false}, {"k7b", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Matches(filters[0], c.file), c.all);
    EXPECT_EQ(Matches(filters[1], c.file), c.own);
    EXPECT_EQ(Matches(filters[2], c.file), c.legacy);
  }
  // The open dialog's type list shows each type with its extensions, not its case-free patterns.
  CorvelFileDialogRequest open;
  open.filter = QString::fromStdU16String(CorvelString(239));
  CAdaptableExtensionFileDialog dialog(nullptr, open);
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 3);
  EXPECT_EQ(types->itemText(1).trimmed(), QStringLiteral("Tarrow Bank Files (*.tqb)"));
  EXPECT_EQ(types->itemText(2).trimmed(), QStringLiteral("QVX Bank Files (*.k7b *.b7k)"));
  EXPECT_EQ(CorvelFilterPattern(QString::fromStdU16String(CorvelString(243)), 2), QStringLiteral("*.b7k"));
  EXPECT_TRUE(CorvelFilterPattern(QStringLiteral("A|*.a||"), 2).isEmpty());
}

TEST(FileDialogs, TheTypedNameFollowsTheChosenType) {
  const struct {
    const char *name, *pattern, *result, *defaultExt;
  } cases[] = {{"Take 1.wav", "*.aif;*.aiff", "Take 1.aif", "aif;*.aiff"},
               {"Take.1", "*.aif;*.aiff", "Take.aif", "aif;*.aiff"},
               {"", "*.aif;*.aiff", ".aif", "aif;*.aiff"},
               {"name.wav", "*.*", "name.", "*"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString ext;
    EXPECT_EQ(CAdaptableExtensionFileDialog::FollowType(c.name, c.pattern, &ext), QString(c.result));
    EXPECT_EQ(ext, QString(c.defaultExt));
  }
}

TEST(FileDialogs, TheSaveDialogRefusesRomBanksAndAsksBeforeOverwriting) {
  BridgeRig r;
  TempDir dir;
  const auto bank = dir.path() / "Existing.tqb";
  ASSERT_EQ(SineBank::Save(bank), 0);
  EXPECT_TRUE(CCorvelSaveBankDialog::ConfirmName(dir.path() / "New.tqb"));
  EXPECT_TRUE(r.boxes.shown.empty());
  EXPECT_FALSE(CCorvelSaveBankDialog::ConfirmName(bank));  // the default: a new name
  ASSERT_EQ(r.boxes.shown.size(), 1u);
  const CorvelMessageBoxRequest& asked = r.boxes.shown[0];
  EXPECT_EQ(asked.buttons, (std::vector<int>{1205, 1206}));
  EXPECT_EQ(asked.defaultId, 1206);
  EXPECT_EQ(asked.cancelId, 1206);
  EXPECT_EQ(asked.icon, CorvelSystemIcon::kWarning) << "overwriting is a warning, not a mere question";
  r.boxes.Answer(u"already exists", 1205);
  EXPECT_TRUE(CCorvelSaveBankDialog::ConfirmName(bank));

  // The window itself, with the bank's folder and the proposed name.
  CorvelSetFileDialogScript(nullptr);
  CorvelFileDialogRequest req;
  req.kind = CorvelFileDialogRequest::kSave;
  req.title = QString::fromStdU16String(CorvelString(1219));
  req.filter = QString::fromStdU16String(CorvelString(243));
  req.defaultExt = QStringLiteral("k7b");
  req.initial = dir.path() / "Existing.k7b";
  std::ofstream(dir.path() / "OLD.K7B") << "a bank in capitals";  // listed all the same
  CCorvelSaveBankDialog dialog(nullptr, req);
  dialog.resize(640, 420);
  dialog.show();
  QApplication::processEvents();
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QStringLiteral("Existing.k7b"));
  // Choosing the floppy type rewrites the typed name.
  dialog.OnTypeChange(2);
  EXPECT_EQ(edit->text(), QStringLiteral("Existing.b7k"));
  EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("b7k"));
  // A type picked from the list, the one shown as well, names the file with its extension.
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  for (int pick : {0, 0, 1}) {
    SCOPED_TRACE(pick);
    types->setCurrentIndex(pick);
    emit types->activated(pick);  // as the list's popup tells a pick
    emit types->textActivated(types->itemText(pick));
    EXPECT_EQ(edit->text(), pick == 0 ? QStringLiteral("Existing.k7b") : QStringLiteral("Existing.b7k"));
  }
  const QString shot = QString::fromStdString((std::filesystem::path(TARROW_BINARY_DIR) / "bridges_save_dialog.png").string());
  EXPECT_TRUE(dialog.grab().save(shot));
  dialog.close();
}

TEST(BridgeMessages, ArgumentsOfRichTextAreEscapedAndSizesFollowTheLocale) {
  BridgeTestApplication();
  const std::u16string name = u"C:\\Banks\\{Pads} \u00e9\u4e2d.tqb";
  const std::u16string text = CorvelFormatMessage(162, {name});
  ASSERT_TRUE(CorvelIsRtf(text));
  std::string eight;
  for (char16_t c : text) {
    ASSERT_LT(c, 0x100);  // rich text is 8-bit
    eight.push_back(static_cast<char>(c));
  }
  QTextDocument doc;
  CorvelRenderRtf(eight, &doc);
  EXPECT_TRUE(doc.toPlainText().contains(QString::fromStdU16String(name))) << doc.toPlainText().toStdString();
  EXPECT_EQ(CorvelFormatString(426, {u"A.tqb"}), u"Saving A.tqb...");
  // As the user sees it.
  CTcxMsgBox box(nullptr, CorvelMakeMessageBoxRequest(text, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel}));
  box.show();
  QApplication::processEvents();
  EXPECT_TRUE(box.TextControl()->toPlainText().contains(QString::fromStdU16String(name)));
  EXPECT_TRUE(box.grab().save(
      QString::fromStdString((std::filesystem::path(TARROW_BINARY_DIR) / "bridges_message_162.png").string())));
  box.close();

  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const struct {
    int64_t bytes;
    const char16_t* text;
  } sizes[] = {{0, u"0 bytes"},
               {1023, u"1,023 bytes"},
               {1024, u"1 KB"},
               {700000, u"683 KB"},
               {1024 * 1024, u"1 MB"},
               {int64_t(2) * 1024 * 1024 * 1024, u"2,048 MB"}};
  for (const auto& s : sizes) EXPECT_EQ(FormatByteSize(s.bytes, 1), s.text) << s.bytes;
  QLocale::setDefault(QLocale::c());
}

TEST(AudioPreview, AFilePlaysThroughTheRunningAuditionAndRestartsOnPlay) {
  BridgeRig r;
  TempDir dir;
  const auto wav = dir.path() / "Tone.WAV";
  {
    std::unique_ptr<CCorvelSample> s(SineBank::MakeSine());
    CCorvelFileStream out(new CCorvelPCFile(wav), true, kCorvelOpenWrite);
    s->WriteWav(&out, 2);
  }
  EXPECT_EQ(MciPreview::DeviceType(wav), u"waveaudio");
  EXPECT_EQ(MciPreview::DeviceType("a.mp3"), u"mpegvideo");
  EXPECT_EQ(MciPreview::DeviceType("a.aif"), u"mpegvideo");
  MciPreview preview(r.hub);
  EXPECT_EQ(preview.Play(), MciPreview::kErrorNotOpen);
  preview.Open(dir.path() / "missing.wav");
  EXPECT_FALSE(preview.IsOpen());
  EXPECT_EQ(preview.Path(), dir.path() / "missing.wav");
  const std::u16string firstAlias = preview.Alias();
  preview.Open(wav);
  ASSERT_TRUE(preview.IsOpen());
  EXPECT_NE(preview.Alias(), firstAlias);
  EXPECT_EQ(preview.Play(), 0);
  EXPECT_TRUE(preview.IsPlaying());
  EXPECT_TRUE(r.hub->Execution()->AuditionActive());
  EXPECT_EQ(preview.Play(), 0);  // from the start again
  EXPECT_TRUE(preview.IsPlaying());
  // The bridge's Stop ends it and closes the preview.
  EXPECT_TRUE(r.Bridge()->AuditionSounds());
  preview.Close();
  EXPECT_FALSE(preview.IsPlaying());
  EXPECT_FALSE(r.hub->Execution()->AuditionActive());
}

TEST(AudioPreview, TheOpenDialogPlaysTheSelectedFileAndAutoplayIsTheUsersChoice) {
  BridgeRig r;
  TempDir dir;
  const auto wav = dir.path() / "Tone.wav", other = dir.path() / "Other.wav";
  for (const auto& p : {wav, other}) {
    std::unique_ptr<CCorvelSample> s(SineBank::MakeSine());
    CCorvelFileStream out(new CCorvelPCFile(p), true, kCorvelOpenWrite);
    s->WriteWav(&out, 2);
  }
  const QString wavText = QString::fromStdString(wav.string()), otherText = QString::fromStdString(other.string());
  CorvelFileDialogRequest req;
  req.title = QString::fromStdU16String(CorvelString(252));
  req.filter = QString::fromStdU16String(CorvelString(240));
  req.initial = dir.path();
  req.multiple = true;
  {
    CAudioFileDialog dialog(nullptr, req, r.hub);
    dialog.resize(640, 440);
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(dialog.AutoplayBox()->isChecked());  // first use
    EXPECT_FALSE(dialog.PlayButton()->isEnabled());
    EXPECT_FALSE(dialog.StopButton()->isEnabled());
    dialog.OnFileNameChange(wavText);
    ASSERT_TRUE(dialog.PlayButton()->isEnabled());
    EXPECT_TRUE(dialog.StopButton()->isEnabled());
    EXPECT_FALSE(dialog.Preview().IsPlaying());  // Autoplay off: only opened
    dialog.PlayButton()->click();
    EXPECT_TRUE(dialog.Preview().IsPlaying());
    EXPECT_TRUE(r.hub->Execution()->AuditionActive());
    EXPECT_TRUE(dialog.grab().save(
        QString::fromStdString((std::filesystem::path(TARROW_BINARY_DIR) / "bridges_audio_dialog.png").string())));
    dialog.PlayButton()->click();  // from the start again, still playing
    EXPECT_TRUE(dialog.Preview().IsPlaying());
    dialog.StopButton()->click();
    EXPECT_FALSE(r.hub->Execution()->AuditionActive());
    EXPECT_TRUE(dialog.PlayButton()->isEnabled());  // the file stays open
    // A folder closes the preview.
    dialog.OnFileNameChange(QString::fromStdString(dir.path().string()));
    EXPECT_FALSE(dialog.PlayButton()->isEnabled());
    EXPECT_FALSE(dialog.StopButton()->isEnabled());
    dialog.AutoplayBox()->click();
    dialog.close();
  }
  // Autoplay is kept for the next dialog: each selected file plays at once.
  CAudioFileDialog dialog(nullptr, req, r.hub);
  EXPECT_TRUE(dialog.AutoplayBox()->isChecked());
  dialog.OnFileNameChange(wavText);
  EXPECT_TRUE(dialog.Preview().IsPlaying());
  const std::u16string first = dialog.Preview().Alias();
  dialog.OnFileNameChange(otherText);
  EXPECT_TRUE(dialog.Preview().IsPlaying());
  EXPECT_NE(dialog.Preview().Alias(), first);
  EXPECT_EQ(dialog.Preview().Path(), other);
  // Both files chosen at once: no one of them plays, Play and Stop are grey.
  dialog.resize(640, 440);
  dialog.show();
  dialog.selectFile(wavText);
  QApplication::processEvents();
  auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
  ASSERT_NE(list, nullptr);
  // The folder is read in the background.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) >= 2; }, 10000));
  for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
    list->selectionModel()->select(list->model()->index(row, 0, list->rootIndex()),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QApplication::processEvents();
  ASSERT_EQ(dialog.selectedFiles().size(), 2);
  dialog.OnFileNameChange(otherText);
  EXPECT_FALSE(dialog.Preview().IsOpen());
  EXPECT_FALSE(dialog.Preview().IsPlaying());
  EXPECT_FALSE(dialog.PlayButton()->isEnabled());
  EXPECT_FALSE(dialog.StopButton()->isEnabled());
  // The end of the modal run stops what plays.
  QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
  dialog.exec();
  EXPECT_FALSE(r.hub->Execution()->AuditionActive());
  EXPECT_FALSE(dialog.Preview().IsOpen());
}
