// "Import Samples" over WAVE and AIFF files written by sox: the rows' keys
// from file names and from the measured pitch of synthesised tones, the
// list sorted and edited in place, the preset options' states, the settings
// kept, and the import through the memory's bridge as one undo step.
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <fstream>

#include "app/CRestrictedEdit.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "dialogs/CSampleImportDialog.h"
#include "dialogs/CorvelDialogsLink.h"
#include "dsp/ImportBatch.h"
#include "model/CorvelPreset.h"
#include "model/CorvelTrapWin.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/dialogs/ImportDialogRig.h"

namespace {
using std::filesystem::path;

// Runs the import dialog over tone files that sox writes into a folder of the test's own, first by
// itself and then through the memory's bridge. The tests call the dialog's handlers and click its
// buttons directly, then read the rows back with Keys and Column, which follow the list's present
// order, so a comparison depends on how the list was last sorted. MemoryImport adds an open bank,
// whose samples and presets are counted before and after an import, an undo and a redo. A dialog
// that a bridge call opens is answered by an action registered before that call.
std::u16string U(const path& p) { return p.u16string(); }

// The program's key exists from its first start.
struct ImportFiles {
  // Both members are built before the constructor's body runs, so the registry is in place when
  // the body opens the key.
  TestRegistry registry;
  TempDir dir;
  ImportFiles() {
    // The handle closes at the end of the constructor; the dialogs open the store for themselves
    // later.
    OsRegistryKey key;
    // The last argument, true, lets the key be made when it is not there yet; with false, a
    // missing one fails to open. EXPECT is used since googletest's ASSERT macros return from the
    // function and cannot stand in a constructor.
    EXPECT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  }
  // Sawtooth tones, as rich in harmonics as an instrument's notes.
  std::vector<std::u16string> Tones(const std::vector<std::pair<std::string, double>>& named) {
    // The paths come back in the order of the argument, not sorted, so a test can hand the dialog
    // an unsorted list on purpose.
    std::vector<std::u16string> out;
    for (const auto& [name, hz] : named) {
      const path p = dir.path() / name;
      // A tone that could not be written is reported but its path is still returned; the checks on
      // the dialog may then fail as a consequence. Look at this message first.
      EXPECT_GT(WriteTone(p, hz, 0.5, 1, "sawtooth"), 0) << "sox could not write " << name;
      out.push_back(U(p));
    }
    return out;
  }
};

// Reads the keys from the rows' data, while Column reads the texts the list shows. Both go from
// the top row down, so sorting changes what they return even when no key has changed.
std::vector<int> Keys(const CSampleImportDialog& d) {
  std::vector<int> keys;
  for (int i = 0; i < d.ItemCount(); ++i) keys.push_back(d.RowAt(i)->GetOriginalKey());
  return keys;
}
std::vector<QString> Column(const CSampleImportDialog& d, int column) {
  std::vector<QString> texts;
  for (int i = 0; i < d.ItemCount(); ++i) texts.push_back(d.Entry(i)->text(column));
  return texts;
}

// The editors end when they lose the focus, which only an active window gives.
void ShowActive(QWidget& w) {
  // The window has to be visible before it can be activated, and activation arrives from the
  // window system later, hence the wait.
  w.show();
  w.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Counts the slots that hold an object, because a slot may be null: four slots with one null give
// 3, where GetCount gives 4.
int Count(CCorvelList* list) {
  int n = 0;
  for (int32_t i = 0; i < list->GetCount(); ++i) n += list->GetAt(i) != nullptr;
  return n;
}
}  // namespace

// The single file's name without its extension becomes the preset's name, while two files give
// "New Preset". The states of the preset options are checked in the order in which a user would
// unlock them.
TEST(SampleImportDialog, FirstUseShowsTheDefaultsAndOneFileNamesThePreset) {
  ImportFiles f;
  const auto one = f.Tones({{"Grand Piano C3.wav", 261.63}});
  CSampleImportDialog d(one);
  d.show();
  ASSERT_EQ(d.ItemCount(), 1);
  EXPECT_EQ(d.List()->columnCount(), 4);
  EXPECT_EQ(d.List()->headerItem()->text(1), QStringLiteral("Original Key"));
  // Every heading shows whole, with the arrow of a sort by its column too.
  for (int c = 0; c < d.List()->columnCount(); ++c) {
    d.List()->header()->setSortIndicator(c, Qt::AscendingOrder);
    d.List()->header()->setSortIndicatorShown(true);
    EXPECT_GE(d.List()->header()->sectionSize(c), d.List()->header()->sectionSizeHint(c)) << c;
  }
  EXPECT_EQ(d.Entry(0)->text(0), QStringLiteral("Grand Piano C3.wav"));
  EXPECT_EQ(d.Entry(0)->text(3), QStringLiteral("Mono"));
  EXPECT_EQ(d.Options().name->text(), QStringLiteral("Grand Piano C3"));
  EXPECT_EQ(d.Method()->currentText(), QStringLiteral("Embedded Info"));
  EXPECT_EQ(d.Options().normalize->currentText(), QStringLiteral("Off"));
  EXPECT_EQ(d.Options().autoloop->currentText(), QStringLiteral("Off"));
  EXPECT_FALSE(d.Options().buildPreset->isChecked());
  EXPECT_EQ(d.Options().placement->currentText(), QStringLiteral("Original Key"));
  EXPECT_EQ(d.Options().stretch->currentText(), QStringLiteral("Off"));
  EXPECT_FALSE(d.Options().singleVoice->isChecked());
  EXPECT_EQ(d.Options().start->Key(), 0);
  // Preset options follow "Build Preset"; the start key only for placements that count from it.
  EXPECT_FALSE(d.Options().name->isEnabled());
  // click() emits the button's clicked signal as a user's click does; setChecked() would change
  // the state without it.
  d.Options().buildPreset->click();
  EXPECT_TRUE(d.Options().name->isEnabled());
  EXPECT_FALSE(d.Options().start->isEnabled());
  // Value 1 places the samples from a start key upwards, so the start key opens. Value 0 is
  // "Original Key", where every sample sits on its own key and a start has no meaning.
  d.Options().placement->SelectValue(1);
  EXPECT_TRUE(d.Options().start->isEnabled());
  d.Options().placement->SelectValue(0);
  EXPECT_FALSE(d.Options().start->isEnabled());
  // One sample in one voice: the stretch is both ways and cannot be changed.
  d.Options().singleVoice->click();
  EXPECT_EQ(d.Options().stretch->currentText(), QStringLiteral("Up and Down"));
  EXPECT_FALSE(d.Options().stretch->isEnabled());
  d.OnCancel();

  const auto two = f.Tones({{"a.wav", 440}, {"b.aif", 220}});
  CSampleImportDialog several(two);
  EXPECT_EQ(several.ItemCount(), 2);
  EXPECT_EQ(several.Options().name->text(), QStringLiteral("New Preset"));
  several.OnCancel();
}

// Note names count from C-2 as key 0, so a key is (octave + 2) * 12 plus the semitone: A1 is 3 *
// 12 + 9 = 45, C#4 is 6 * 12 + 1 = 73 and F2 is 4 * 12 + 5 = 53. Measured pitch counts from 440 Hz
// as key 69, so 220 Hz, an octave lower, is 57. The white keys skip 22, the black key between A
// and B.
TEST(SampleImportDialog, KeysComeFromFileNamesPitchAndTheCountingMethods) {
  ImportFiles f;
  // Tones whose names say another key than they sound: the method decides.
  const auto files = f.Tones({{"Bass A1.wav", 220.0}, {"Lead C#4.aif", 440.0}, {"Pad F2.wav", 880.0}});
  CSampleImportDialog d(files);
  d.show();
  struct Case {
    int method;
    std::vector<int> keys;  // in name order
  } cases[] = {
      {kKeyFromFileName, {45, 73, 53}},  // A1, C#4, F2
      {kKeyFromPitch, {57, 69, 81}},     // 220, 440 and 880 Hz measured
      {kKeyNextChromatic, {21, 22, 23}},
      {kKeyNextWhite, {21, 23, 24}},
      {kKeyAutoBalance, {21, 50, 79}},  // 88 / 3 = 29 apart
  };
  for (const Case& c : cases) {
    d.Method()->SelectValue(c.method);
    // With no row selected the button sets the keys of all the rows. A selection left over would
    // limit it to the selected ones.
    d.List()->clearSelection();
    d.SetKeysButton()->click();
    // Setting keys sorts the list by key, so the rows may have moved. By file name the keys then
    // read 45, 53, 73 from the top, which is not the order of the files.
    EXPECT_EQ(d.SortColumn(), 1) << c.method;
    // Back to name order to compare.
    d.SetSortColumn(0);
    // Back in name order the same keys read 45, 73, 53. It is also the order from which the next
    // method in the table starts counting.
    d.SortItems();
    EXPECT_EQ(Keys(d), c.keys) << "method " << c.method;
  }
  // This reads the state the last case left, so auto-balance has to stay last in the table. 50 is
  // 4 * 12 + 2, hence D in octave 4 - 2 = 2, and 79 is 6 * 12 + 7, hence G4.
  EXPECT_EQ(Column(d, 1), (std::vector<QString>{"A-1", "D2", "G4"}));  // the auto-balanced keys as notes
  d.OnCancel();
}

// Eight rows share the 88 piano keys from 21 up: 88 / 8 = 11 apart, which ends at 21 + 7 * 11 =
// 98. After that a counting method runs on part of the list, where it has to start above the keys
// of the rows it leaves alone.
TEST(SampleImportDialog, CountingMethodsContinueAboveTheRowsLeftOut) {
  ImportFiles f;
  std::vector<std::pair<std::string, double>> named;
  for (char c = '0'; c < '8'; ++c) named.push_back({std::string("t") + c + ".wav", 300.0});
  const auto files = f.Tones(named);
  CSampleImportDialog d(files);
  d.show();
  d.Method()->SelectValue(kKeyAutoBalance);
  d.SetKeysButton()->click();
  EXPECT_EQ(Keys(d), (std::vector<int>{21, 32, 43, 54, 65, 76, 87, 98}));

  // Five rows up to key 60, two of them selected: those two go above 60.
  d.Method()->SelectValue(kKeyNextChromatic);
  // Removes the last row until five are left. The selection is cleared first so that one row goes
  // at a time and the count cannot drop below five.
  while (d.ItemCount() > 5) {
    d.List()->clearSelection();
    d.Entry(d.ItemCount() - 1)->setSelected(true);
    d.DeleteSelectedItems();
  }
  const int set[] = {56, 60, 40, 58, 50};
  // Keys set on the rows directly do not sort the list, so the indexes selected below still mean
  // the rows given 40 and 50.
  for (int i = 0; i < 5; ++i) d.RowAt(i)->SetOriginalKey(set[i]);
  d.List()->clearSelection();
  d.Entry(2)->setSelected(true);  // 40
  d.Entry(4)->setSelected(true);  // 50
  // The rows left out hold 56, 60 and 58. The highest is 60, so the two selected become 61 and 62,
  // and the sort by key then puts them last.
  d.SetKeysButton()->click();
  EXPECT_EQ(Keys(d), (std::vector<int>{56, 58, 60, 61, 62}));
  // Keys never pass 127.
  d.List()->clearSelection();
  // Three rows stay at 125, so the two selected ones get 126 and 127, the top of the key range.
  for (int i = 0; i < 5; ++i) d.RowAt(i)->SetOriginalKey(125);
  d.Entry(4)->setSelected(true);
  d.Entry(3)->setSelected(true);
  d.SetKeysButton()->click();
  EXPECT_EQ(Keys(d), (std::vector<int>{125, 125, 125, 126, 127}));
  d.OnCancel();
}

// Covers the order of the rows and the editor that opens over a cell. The handlers for header and
// cell clicks are called directly; the typing goes through real key events.
TEST(ImportListDialog, HeaderClicksSortAndCellsAreEditedInPlace) {
  ImportFiles f;
  const auto files = f.Tones({{"b.wav", 100}, {"c.aif", 100}, {"a.wav", 100}});
  // One second of 16-bit stereo at 44100 Hz is 44100 * 2 * 2 = 176400 bytes of audio, meant to
  // make this the largest file for the sort by size.
  RunCommand("sox -n -r 44100 -c 2 -b 16 '" + (f.dir.path() / "long.wav").string() + "' synth 1.0 sine 300");
  CSampleImportDialog d(files);
  // A file added later is sorted in with the others: the list was built from b, c, a and reads a,
  // b, c, long.
  d.InsertFiles({U(f.dir.path() / "long.wav")});
  d.resize(760, 420);
  ShowActive(d);
  EXPECT_EQ(Column(d, 0), (std::vector<QString>{"a.wav", "b.wav", "c.aif", "long.wav"}));
  d.OnColumnClick(0);  // the sort column again: descending
  EXPECT_EQ(Column(d, 0), (std::vector<QString>{"long.wav", "c.aif", "b.wav", "a.wav"}));
  d.OnColumnClick(0);
  EXPECT_EQ(Column(d, 0).front(), QStringLiteral("a.wav"));
  // Just the last row is compared, since the three tones are not told apart by their size here.
  d.OnColumnClick(2);  // another column: ascending, by size
  EXPECT_FALSE(d.SortDescending());
  EXPECT_EQ(Column(d, 0).back(), QStringLiteral("long.wav"));
  EXPECT_EQ(d.Entry(3)->text(3), QStringLiteral("Stereo"));

  // Column 0 is no cell to edit; the key cell is.
  d.OnListClick(0, 0);
  EXPECT_EQ(d.OpenCellEditor(), nullptr);
  const QString before = d.Entry(0)->text(1);
  d.OnListClick(0, 1);
  CInPlaceEdit* edit = d.OpenCellEditor();
  ASSERT_NE(edit, nullptr);
  // No text is selected by the test, and yet the field ends up with "99" alone: what the cell held
  // gives way to the typing, and x, y and z are dropped one by one.
  QTest::keyClicks(edit, "xyz99");  // letters outside the key characters are refused
  EXPECT_EQ(edit->text(), QStringLiteral("99"));
  // Escape leaves the cell as it was. The events run before the editor is asked for, so that its
  // closing is complete.
  QTest::keyClick(edit, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(d.OpenCellEditor(), nullptr);
  EXPECT_EQ(d.Entry(0)->text(1), before);

  // Return, Tab and the keypad's Enter all take the value over. A number above the range is held
  // to 127, which is 10 * 12 + 7 and shows as G8; a note may be typed in lower case; a plain
  // number shows as its note.
  struct {
    const char* typed;
    Qt::Key end;
    const char* shown;
    int key;
  } edits[] = {{"200", Qt::Key_Return, "G8", 127}, {"c#3", Qt::Key_Tab, "C#3", 61}, {"45", Qt::Key_Enter, "A1", 45}};
  for (const auto& e : edits) {
    // The list is sorted by size at this point, so a new key gives the row no reason to move and
    // row 1 can be read again below.
    d.OnListClick(1, 1);
    ASSERT_NE(d.OpenCellEditor(), nullptr);
    d.OpenCellEditor()->selectAll();
    QTest::keyClicks(d.OpenCellEditor(), e.typed);
    if (std::string(e.typed) == "c#3") Screenshot(d, "dialogs_import_cell_edit.png");
    QTest::keyClick(d.OpenCellEditor(), e.end);
    QApplication::processEvents();
    EXPECT_EQ(d.Entry(1)->text(1), QString::fromLatin1(e.shown)) << e.typed;
    EXPECT_EQ(d.RowAt(1)->GetOriginalKey(), e.key) << e.typed;
  }
  d.OnCancel();
}

// Covers what counts as a target of a command and what the Delete key takes away. With three rows
// one voice leaves the stretch free; it becomes fixed when the deletion leaves a single row.
TEST(ImportListDialog, DeleteRemovesTheSelectedRowsAndOneLeftInOneVoiceStretchesBothWays) {
  ImportFiles f;
  const auto files = f.Tones({{"a.wav", 100}, {"b.wav", 100}, {"c.wav", 100}});
  CSampleImportDialog d(files);
  d.show();
  d.Options().buildPreset->click();
  d.Options().singleVoice->click();
  EXPECT_TRUE(d.Options().stretch->isEnabled());
  std::vector<ImportListItem*> rows;
  // Before the test touches the selection no row is reported as unselected, and the three rows are
  // the targets.
  d.GetUnselectedItems(&rows);
  EXPECT_TRUE(rows.empty());
  d.GetTargetItems(&rows);
  EXPECT_EQ(rows.size(), 3u);

  d.List()->clearSelection();
  // Delete with nothing selected removes nothing, although commands such as setting keys then work
  // on all rows.
  QTest::keyClick(d.List(), Qt::Key_Delete);
  EXPECT_EQ(d.ItemCount(), 3);
  d.Entry(0)->setSelected(true);
  d.Entry(2)->setSelected(true);
  d.GetUnselectedItems(&rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->GetName(), u"b.wav");
  d.List()->setFocus();
  // The two rows are selected together and go in one step, so the index of the second does not
  // shift under the test.
  QTest::keyClick(d.List(), Qt::Key_Delete);
  ASSERT_EQ(d.ItemCount(), 1);
  EXPECT_EQ(d.RowAt(0)->GetName(), u"b.wav");
  QApplication::processEvents();  // the posted change of the list
  EXPECT_EQ(d.Options().stretch->currentText(), QStringLiteral("Up and Down"));
  EXPECT_FALSE(d.Options().stretch->isEnabled());
  d.OnCancel();
}

// The first dialog is changed and cancelled, the second changed and confirmed, the third reads
// what was kept. The first two end in blocks of their own, so each is gone before the store is
// looked at again.
TEST(SampleImportDialog, OkKeepsTheChoicesAndCancelWritesNothing) {
  ImportFiles f;
  const auto files = f.Tones({{"a.wav", 100}, {"b.wav", 100}});
  {
    CSampleImportDialog d(files);
    d.Method()->SelectValue(kKeyFromPitch);
    d.Options().autoloop->SelectValue(5);
    d.OnCancel();
  }
  EXPECT_FALSE(OsRegistryKey().Open(OsRegistryHive::kCurrentUser, PersistentDialog::SectionPath(u"Import Samples"),
                                    false) == kOsRegOk);
  {
    CSampleImportDialog d(files);
    d.Method()->SelectValue(kKeyFromPitch);
    d.Options().normalize->SelectValue(2);
    d.Options().autoloop->SelectValue(5);
    d.Options().buildPreset->setChecked(true);
    d.Options().placement->SelectValue(2);
    d.Options().stretch->SelectValue(3);
    // Two rows keep the stretch as chosen. With one row a single voice would force "Up and Down",
    // and "Down Only" could not come back below.
    d.Options().singleVoice->setChecked(true);
    d.Options().start->SetKey(48);
    // 48 is 4 * 12 + 0, so the field shows C in octave 4 - 2 = 2.
    EXPECT_EQ(d.Options().start->text(), QStringLiteral("C2"));
    d.Options().name->setText(QStringLiteral("Strings"));
    d.OnOK();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.TakeResultRows().size(), 2u);
  }
  // Built over two files again, for the same reason: the stored stretch would not show with one.
  CSampleImportDialog again(files);
  EXPECT_EQ(again.Method()->currentText(), QStringLiteral("Pitch Detect"));
  EXPECT_EQ(again.Options().normalize->currentText(), QStringLiteral("Relative"));
  EXPECT_EQ(again.Options().autoloop->currentText(), QStringLiteral("1/3 + crossfade"));
  EXPECT_TRUE(again.Options().buildPreset->isChecked());
  EXPECT_EQ(again.Options().placement->currentText(), QStringLiteral("Chromatic"));
  EXPECT_EQ(again.Options().stretch->currentText(), QStringLiteral("Down Only"));
  EXPECT_TRUE(again.Options().singleVoice->isChecked());
  EXPECT_EQ(again.Options().start->Key(), 48);
  // The name is stored but each import starts from its own.
  EXPECT_EQ(again.Text(u"Preset Name"), u"Strings");
  EXPECT_EQ(again.Options().name->text(), QStringLiteral("New Preset"));
  again.OnCancel();
}

// The dialog starts with an empty list and gets its rows from the drop alone.
TEST(SampleImportDialog, DroppedFilesJoinTheListAndFilesThatAreNoAudioAreTold) {
  BridgeRig r;
  TempDir dir;
  // The junk file's stream is a temporary, closed at the end of its statement, so the text is on
  // the disk before the dialog reads it.
  const path tone = dir.path() / "tone.wav", junk = dir.path() / "junk.wav";
  ASSERT_GT(WriteTone(tone, 440, 0.2), 0);
  { std::ofstream(junk) << "not audio"; }
  CorvelInstallImportDialogs();  // with the processing messages shown in the program's box
  CSampleImportDialog d(std::vector<std::u16string>{});
  // The junk comes first to show that a bad file does not stop the rest: two paths give one
  // message, one row and a result of 1.
  EXPECT_EQ(d.OnDropFiles({U(junk), U(tone)}), 1);
  EXPECT_EQ(r.boxes.Count(u"This file cannot be imported."), 1);
  EXPECT_EQ(d.ItemCount(), 1);
  d.OnCancel();
}

// The program's memory over a saved sine bank, with the real import dialog installed.
class MemoryImport : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so every one starts from a freshly saved bank.
  // The bank pointer is fetched last because the data manager has this bank only once the file is
  // open.
  void SetUp() override {
    CorvelInstallImportDialogs();
    ASSERT_EQ(SineBank::Save(dir.path() / "Sine.tqb"), 0);
    ASSERT_TRUE(r.Bridge()->OpenPath(dir.path() / "Sine.tqb", false));
    bank = r.hub->DataManager()->GetBank();
  }
  // The installed dialog is shared by the whole program; it is taken out so that it does not stay
  // in place for later tests.
  void TearDown() override { CorvelSetImportDialog(nullptr); }
  BridgeRig r;
  TempDir dir;
  // Borrowed from the data manager, never deleted here.
  CCorvelData* bank = nullptr;
};

// The bank starts with one sample and some presets, whose number is taken as found. The import
// must add three samples and one preset in a single step, which one undo takes back and one redo
// restores.
TEST_F(MemoryImport, OkImportsAsOneUndoStepAndCancelImportsNothing) {
  ASSERT_EQ(Count(bank->samples), 1);
  const int presets = Count(bank->presets);
  std::vector<std::u16string> files;
  for (auto [name, hz] : {std::pair{"low.wav", 220.0}, {"mid.aif", 440.0}, {"high.wav", 880.0}}) {
    files.push_back(U(dir.path() / name));
    ASSERT_GT(WriteTone(dir.path() / name, hz, 0.5, 1, "sawtooth"), 0);
  }

  // Cancel: nothing imported.
  WhenShown<CSampleImportDialog>([](CSampleImportDialog& d) { d.OnCancel(); });
  EXPECT_FALSE(r.Bridge()->ImportAudioFiles(files, true, true));
  EXPECT_EQ(Count(bank->samples), 1);
  // Taken after the cancelled import, so the difference below belongs to the confirmed one alone.
  const size_t history = r.hub->HistorySize();

  // OK: keys by pitch, one row left out, a preset over the keyboard.
  bool shot = false;
  WhenShown<CSampleImportDialog>([&](CSampleImportDialog& d) {
    EXPECT_EQ(d.ItemCount(), 3);
    d.Method()->SelectValue(kKeyFromPitch);
    d.SetKeysButton()->click();
    d.Options().buildPreset->click();
    d.Options().name->setText(QStringLiteral("Tones"));
    d.Options().stretch->SelectValue(1);
    d.resize(780, 440);
    // Lets the layout follow the new size before the picture is taken.
    QApplication::processEvents();
    // The flag stays false if the action never ran or no picture was written, and is checked once
    // the import is back.
    shot = !Screenshot(d, "dialogs_import_samples.png").empty();
    d.ImportButton()->click();
  });
  ASSERT_TRUE(r.Bridge()->ImportAudioFiles(files, true, true));
  EXPECT_TRUE(shot);
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
  EXPECT_EQ(Count(bank->samples), 4);
  ASSERT_EQ(Count(bank->presets), presets + 1);
  // The preset's three voices cover the keyboard from the lowest piano key up, without gaps.
  CCorvelPreset* preset = nullptr;
  // The new preset's slot is not assumed, so it is looked up by name; null slots are skipped.
  for (int32_t i = 0; i < bank->presets->GetCount(); ++i)
    if (CCorvelPreset* p = bank->presets->GetPreset(i)) {
      std::u16string name;
      p->GetName(name);
      if (name == u"Tones") preset = p;
    }
  ASSERT_NE(preset, nullptr);
  std::vector<std::pair<int, int>> ranges;
  for (int32_t v = 0; v < preset->GetVoices()->GetCount(); ++v) {
    int32_t low = 0, high = 0;
    preset->GetVoices()->GetVoice(v)->GetKeyWindow()->LowParam(low, 0);
    preset->GetVoices()->GetVoice(v)->GetKeyWindow()->HighParam(high, 0);
    ranges.push_back({low, high});
  }
  // The order of the voices is not assumed either. Sorting the pairs puts the lowest range first,
  // which the checks for gaps and for the measured keys both need.
  std::sort(ranges.begin(), ranges.end());
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges.front().first, 21);
  EXPECT_EQ(ranges.back().second, 108);
  for (size_t i = 1; i < ranges.size(); ++i) EXPECT_EQ(ranges[i].first, ranges[i - 1].second + 1);
  // Each voice holds the key measured from its tone.
  const int measured[] = {57, 69, 81};
  // Ranges and tones both rise, so they are compared index by index: the first range runs from 21
  // and must reach 57, the last must begin at or below 81 and ends at 108.
  for (size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_LE(ranges[i].first, measured[i]);
    EXPECT_GE(ranges[i].second, measured[i]);
  }

  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdUndo));
  EXPECT_EQ(Count(bank->samples), 1);
  EXPECT_EQ(Count(bank->presets), presets);
  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdRedo));
  EXPECT_EQ(Count(bank->samples), 4);
  EXPECT_EQ(Count(bank->presets), presets + 1);
}

namespace {
// A list of regions, whose first column is edited as the item's label.
class RegionList : public CImportListDialog {
 public:
  // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
  RegionList()
      : CImportListDialog(kAcquireColumns,
                          +[](int32_t c, const ImportListItem* a, const ImportListItem* b, bool descending) {
                            return CompareAcquireRows(c, dynamic_cast<const AcquisitionListItem*>(a),
                                                      dynamic_cast<const AcquisitionListItem*>(b), descending);
                          },
                          nullptr) {
    // Called from this constructor's body, where virtual calls already reach the overrides below;
    // during the base's constructor they would not.
    InitListDialog();
  }
  void ControlsToMap() override {}
  void MapToControls() override {}
  std::u16string GetSectionName() const override { return {}; }
  // Keeps the row and column of each report in the order of arrival, so a test can check both the
  // cells and their sequence.
  void OnItemEdited(int item, int column) override { edited.push_back({item, column}); }
  std::vector<std::pair<int, int>> edited;
};
}  // namespace

TEST(ImportListDialog, AnEditableFirstColumnIsEditedAsALabelOfSixteenCharacters) {
  BridgeTestApplication();
  // The counter behind the region names is shared by all items, so it is reset for the rows to be
  // "Region 1" and "Region 2" whatever ran before.
  AcquisitionListItem::ResetRegionCounter(1);
  RegionList d;
  for (int i = 0; i < 2; ++i) {
    auto row = std::make_unique<AcquisitionListItem>();
    row->SetStart(i * 100);
    row->SetEnd(i * 100 + 99);
    // The dialog takes the row over; the pointer is empty afterwards.
    d.AppendRow(std::move(row));
  }
  d.resize(400, 200);
  ShowActive(d);
  EXPECT_EQ(d.Entry(1)->text(0), QStringLiteral("Region 2"));
  CInPlaceEdit* label = d.BeginLabelEdit(1);
  ASSERT_NE(label, nullptr);
  label->selectAll();
  // Without the star the text is "KickDrum Take Number Nine", and its first sixteen characters,
  // blanks included, end after "Nu".
  QTest::keyClicks(label, "Kick*Drum Take Number Nine");  // '*' is no name character
  EXPECT_EQ(label->text(), QStringLiteral("KickDrum Take Nu"));
  QTest::keyClick(label, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(d.Entry(1)->text(0), QStringLiteral("KickDrum Take Nu"));
  // A frame cell takes digits and rewrites the row's texts.
  d.OnListClick(0, 3);
  ASSERT_NE(d.OpenCellEditor(), nullptr);
  d.OpenCellEditor()->selectAll();
  // The x is refused, which leaves 42.
  QTest::keyClicks(d.OpenCellEditor(), "4x2");
  QTest::keyClick(d.OpenCellEditor(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(d.Entry(0)->text(3), QStringLiteral("42"));
  // A region's key cell takes a key number too.
  d.OnListClick(0, 1);
  ASSERT_NE(d.OpenCellEditor(), nullptr);
  d.OpenCellEditor()->selectAll();
  QTest::keyClicks(d.OpenCellEditor(), "61");
  QTest::keyClick(d.OpenCellEditor(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(d.Entry(0)->text(1), QStringLiteral("C#3"));
  // One report for each finished edit, in the order made: the label of row 1, then the frame and
  // the key of row 0.
  EXPECT_EQ(d.edited, (std::vector<std::pair<int, int>>{{1, 0}, {0, 3}, {0, 1}}));
  // The dialog goes with an editor open: nothing is reported.
  d.OnListClick(1, 1);
  // Makes sure an editor is open when the scope ends. The derived part, with its list of reports,
  // is destroyed before the base.
  ASSERT_NE(d.OpenCellEditor(), nullptr);
}

// The same dialog is reached by two other ways, the menu command and a drop, and both have to hand
// it the two files.
TEST_F(MemoryImport, FileImportSamplesAndShellDropsOpenTheDialog) {
  const path a = dir.path() / "a.wav", b = dir.path() / "b.aif";
  ASSERT_GT(WriteTone(a, 440, 0.2), 0);
  ASSERT_GT(WriteTone(b, 330, 0.2), 0);

  // File > Import Samples: the chosen files are the dialog's rows; the first is left out.
  r.files.answers.push_back({a, b});
  // The chooser's answer is queued already, so the command goes from the chosen files straight to
  // the dialog.
  WhenShown<CSampleImportDialog>([](CSampleImportDialog& d) {
    ASSERT_EQ(d.ItemCount(), 2);
    d.List()->clearSelection();
    d.Entry(0)->setSelected(true);
    d.DeleteSelectedItems();
    d.OnOK();
  });
  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdImportSamples));
  // The bank's own sample and the one row that was kept make 2.
  EXPECT_EQ(Count(bank->samples), 2);

  // Dropped from the shell: the dialog opens over the dropped files.
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(a.string())),
                 QUrl::fromLocalFile(QString::fromStdString(b.string()))});
  // The test owns the data, and the bridge gets a bare pointer; it has to live until the events
  // below have run.
  std::unique_ptr<QMimeData> drop(data);
  int rows = 0;
  WhenShown<CSampleImportDialog>([&](CSampleImportDialog& d) {
    rows = d.ItemCount();
    d.OnCancel();
  });
  ASSERT_EQ(r.Bridge()->OnDragOver(drop.get(), true, false, false), kDropCopy);
  r.Bridge()->OnDrop(drop.get(), kDropCopy, kDropCopy);
  QApplication::processEvents();
  // A cancelled dialog leaves the bank as if nothing had opened, so the row count taken inside the
  // action is the proof that it did.
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(Count(bank->samples), 2);  // cancelled
}
