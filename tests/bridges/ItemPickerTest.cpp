// The item pickers: the rows of a memory folder or a Library folder as the
// browser lists them, the first selection, the preview and its undoing, and
// the size, sort, columns and view style kept per picker title.
#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QSizeGrip>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/CRegistryKey.h"
#include "app/CorvelWindowUtils.h"
#include "browser/bridges/CItemSelectDialog.h"
#include "engine/core/CorvelEngine.h"
#include "model/CorvelPreset.h"
#include "tests/bridges/LibraryRig.h"
#include "support/Screenshots.h"

namespace {

using Names = std::vector<std::u16string>;

// Presets 0 "Sine", 3 "alpha", 7 "Zeta" and 12 "mid" in memory; channel 2 plays preset 0.
void FillPresets(BridgeRig& r) {
  {
    // The bank is changed only while this object holds the engine, so Held() is checked before the
    // first write. A fatal failure here leaves only this helper, but as SetUp calls it, GoogleTest
    // then skips the test body.
    EngineQuiesce change(r.hub, true);
    ASSERT_TRUE(change.Held());
    CCorvelData* bank = r.hub->DataManager()->GetBank();
    // Fill comes first because it supplies the preset 0 that the next line renames.
    SineBank::Fill(*bank);
    bank->presets->GetPreset(0)->SetName(u"Sine", 4);
    const std::pair<int, std::u16string> more[] = {{3, u"alpha"}, {7, u"Zeta"}, {12, u"mid"}};
    for (const auto& [number, name] : more) {
      // The new preset goes into the given slot as a bare pointer, and nothing here deletes it
      // afterwards.
      auto* p = new CCorvelPreset;
      p->SetName(name.data(), static_cast<int32_t>(name.size()));
      bank->presets->ReplaceAt(p, number);
    }
    change.Reattach(true);
  }
  // The refresh waits for the inner block to end, so the engine hold is already released when the
  // bridges reread the bank.
  r.Bridge()->OnRefresh();
}

// Gives the object numbers in the order the rows stand, so one comparison checks both content and
// sorting. A row without a node, such as the none row, gives -1.
std::vector<int> Values(const CItemSelectDialog& d) {
  std::vector<int> out;
  for (int i = 0; i < d.List()->topLevelItemCount(); ++i) {
    const CorvelNode* n = CCorvelUiBridge::NodeOfItem(d.List()->topLevelItem(i));
    out.push_back(n ? n->ObjectNumber() : -1);
  }
  return out;
}
// Gives a row index, not an object number, and -1 when nothing is selected.
int SelectedRow(const CItemSelectDialog& d) {
  const QList<QTreeWidgetItem*> s = d.List()->selectedItems();
  return s.isEmpty() ? -1 : d.List()->indexOfTopLevelItem(s.front());
}
// Making an item current also selects it in the tree's default selection mode, which is what sets
// off the preview.
void Highlight(CItemSelectDialog& d, int row) { d.List()->setCurrentItem(d.List()->topLevelItem(row)); }
void ClickHeader(CItemSelectDialog& d, int column) {
  // Pending layout has to run first, or the section positions could be stale. The click lands 4
  // pixels inside the left edge of the section, in viewport coordinates.
  QApplication::processEvents();
  QHeaderView* h = d.List()->header();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 4, 4));
}
// 0xDEAD goes along as the fallback, a number none of the tests expects, so a value that was never
// stored can't pass for a saved one.
uint32_t Setting(const std::u16string& path, const std::u16string& name) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(path);
  return key.ReadDWORD(name, 0xDEAD);
}
void Save(const CItemSelectDialog& d, const QString& name) {
  // grab() is not a const method of QWidget, hence the cast. A picture that can't be written fails
  // the test but lets it run on.
  EXPECT_TRUE(const_cast<CItemSelectDialog&>(d).grab().save(ScreenshotPath((name + QStringLiteral(".png")).toStdString())));
}

// GoogleTest builds a new fixture for each test, so bank, channel and frame start afresh and no
// test sees the previews of another.
class Pickers : public ::testing::Test {
 protected:
  void SetUp() override { FillPresets(r); }
  int Program(int channel) const { return r.hub->Engine()->GetChannelProgram(channel); }
  BridgeRig r;
};

TEST_F(Pickers, TheFirstSelectionIsTheCallersValueOrNone) {
  // The last field is a row index. The none row takes index 0 in the multi picker, so preset 12 is
  // row 4 there, while preset 7 is row 2 in the links picker, which has no such row.
  struct Case {
    bool multi;
    int value;
    std::vector<int> rows;
    int selected;
  } cases[] = {
      {true, -1, {-1, 0, 3, 7, 12}, 0},  // the none row
      {false, -1, {0, 3, 7, 12}, -1},    // no row
      {false, 7, {0, 3, 7, 12}, 2},
      {true, 12, {-1, 0, 3, 7, 12}, 4},
      {false, 5, {0, 3, 7, 12}, -1},     // a number no row has
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::unique_ptr<CBridgeItemSelectDialog> d;
    if (c.multi)
      d = std::make_unique<CCorvelMultiPresetSelectDialog>(&r.frame.window, &r.map, r.Instrument(), 2);
    else
      d = std::make_unique<CCorvelLinksPresetSelectDialog>(&r.frame.window, &r.map, r.Instrument());
    // The value has to be in place before show(), because the selection checked right after it
    // already follows from it.
    d->selectedValue = CorvelItemValue::Int(c.value);
    d->show();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Select Preset"));
    EXPECT_EQ(d->Label()->text(), QStringLiteral("&Presets:"));
    EXPECT_EQ(Values(*d), c.rows);
    EXPECT_EQ(SelectedRow(*d), c.selected);
    if (c.multi) EXPECT_EQ(d->List()->topLevelItem(0)->text(0), QStringLiteral("<None>"));
    d->reject();
  }
  CVoiceZoneSampleSelectDialog samples(&r.frame.window, &r.map, r.Instrument());
  // Number and row differ here too: sample 1 is the only sample and stands in row 0.
  samples.selectedValue = CorvelItemValue::Int(1);
  samples.show();
  EXPECT_EQ(samples.windowTitle(), QStringLiteral("Select Sample"));
  EXPECT_EQ(samples.Label()->text(), QStringLiteral("&Samples:"));
  EXPECT_EQ(Values(samples), (std::vector<int>{1}));
  EXPECT_EQ(SelectedRow(samples), 0);
  samples.accept();
  EXPECT_EQ(samples.selectedValue.ToInt(), 1);
}

TEST_F(Pickers, HighlightedPresetsPlayOnTheChannelUntilThePickerCloses) {
  // Everything below compares against this starting program, so the test stops if the channel
  // doesn't play preset 0.
  ASSERT_EQ(Program(2), 0);
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    CCorvelMultiPresetSelectDialog d(&r.frame.window, &r.map, r.Instrument(), 2);
    d.selectedValue = CorvelItemValue::Int(0);
    d.show();
    EXPECT_EQ(Program(2), 0) << "opening previews nothing";
    // Rows stand as -1, 0, 3, 7, 12, so row 2 previews preset 3 and the none row previews -1. The
    // first pair is spelled out to let the compiler deduce the element type. Row 3 comes last,
    // which is why OK returns 7.
    for (const auto& [row, program] : {std::pair{2, 3}, {4, 12}, {0, -1}, {3, 7}}) {
      Highlight(d, row);
      EXPECT_EQ(Program(2), program);
    }
    if (ok) {
      // OK hands the choice back only through selectedValue; the channel itself returns to its old
      // program, just as after Cancel.
      d.accept();
      EXPECT_EQ(d.result(), QDialog::Accepted);
      EXPECT_EQ(d.selectedValue.ToInt(), 7);  // the view applies it itself
    } else {
      d.reject();
    }
    EXPECT_EQ(Program(2), 0);
    // Previews must not mark the bank as changed, whichever way the picker closes.
    EXPECT_FALSE(r.hub->modified);
  }
  // A highlighted row deselected again: Cancel still undoes its preview.
  CCorvelMultiPresetSelectDialog d(&r.frame.window, &r.map, r.Instrument(), 2);
  d.selectedValue = CorvelItemValue::Int(0);
  d.show();
  Highlight(d, 3);
  ASSERT_EQ(Program(2), 7);
  // This clears the selection but not the preview, so undoing it can't depend on a row still being
  // selected when the picker closes.
  d.List()->selectionModel()->clearSelection();
  d.reject();
  EXPECT_EQ(d.selectedValue.ToInt(), 0);
  EXPECT_EQ(Program(2), 0);
}

TEST_F(Pickers, AClickOnAColumnSortsItAndTheSortColumnIsKept) {
  // Both openings go through the same steps, so a difference between them can only come from what
  // was stored in between.
  auto open = [&] {
    auto d = std::make_unique<CCorvelLinksPresetSelectDialog>(&r.frame.window, &r.map, r.Instrument());
    d->selectedValue = CorvelItemValue::Int(7);
    d->show();
    return d;
  };
  auto d = open();
  // The memory folder's own sort by the column it opens with.
  EXPECT_EQ(d->SortColumn(), 1);
  ClickHeader(*d, 0);
  EXPECT_EQ(d->SortColumn(), 0);
  EXPECT_TRUE(d->SortAscending());
  // Names compare without regard to case. By character code the capitals of Sine and Zeta would
  // put them before alpha.
  EXPECT_EQ(Values(*d), (std::vector<int>{3, 12, 0, 7}));  // alpha, mid, Sine, Zeta
  ClickHeader(*d, 0);
  EXPECT_FALSE(d->SortAscending());
  EXPECT_EQ(Values(*d), (std::vector<int>{7, 0, 12, 3}));
  // The cast is unchecked and relies on the picker's list having this header class. The header
  // keeps its own column and direction, which must agree with the dialog's.
  auto* sorted = static_cast<CSortedHeaderCtrl*>(d->List()->header());
  EXPECT_EQ(sorted->SortColumn(), 0);
  EXPECT_FALSE(sorted->Ascending());
  // Sorting kept the selection and previewed nothing.
  EXPECT_EQ(Values(*d)[static_cast<size_t>(SelectedRow(*d))], 7);
  Save(*d, QStringLiteral("picker-sorted"));
  d->reject();
  // The picker was cancelled, so the sort column is kept without OK. It opened with column 1, so
  // the 0 can only come from the clicks.
  EXPECT_EQ(Setting(d->SettingsPath(), u"Sort Column"), 0u);

  // Reopened: the same column, ascending again.
  d = open();
  EXPECT_EQ(d->SortColumn(), 0);
  EXPECT_TRUE(d->SortAscending());
  EXPECT_EQ(Values(*d), (std::vector<int>{3, 12, 0, 7}));
  d->reject();
}

TEST_F(Pickers, SizeStyleAndColumnWidthsAreKeptPerTitle) {
  auto open = [&] {
    auto d = std::make_unique<CCorvelMultiPresetSelectDialog>(&r.frame.window, &r.map, r.Instrument(), 2);
    d->show();
    // Layout has to settle before sizes and column widths are read.
    QApplication::processEvents();
    return d;
  };
  auto d = open();
  const QSize smallest = d->MinimumClientSize();
  EXPECT_EQ(d->size(), smallest) << "nothing saved yet";
  EXPECT_EQ(d->minimumSize(), smallest);
  EXPECT_EQ(d->Style(), kPickerDetails);
  // Measured before anything is changed or stored; the last part of the test expects this width
  // back.
  const int bridgeWidth = d->List()->columnWidth(0);
  d->resize(smallest.width() + 120, smallest.height() + 80);
  QApplication::processEvents();
  // The buttons keep to the right edge, the list grows with the window.
  EXPECT_EQ(d->OkButton()->geometry().right(), smallest.width() + 120 - 7 - 1);
  // QRect::bottom() is the last row inside the rectangle, one less than top plus height. The list
  // therefore ends 7 pixels above the window's edge, and the extra -1 comes from that counting.
  EXPECT_EQ(d->List()->geometry().bottom(), smallest.height() + 80 - 7 - 1);
  // The grip sits in the very corner: with 120 and 80 pixels added, the last pixel is at 119 and
  // 79 beyond the smallest size.
  EXPECT_EQ(d->SizeGrip()->geometry().bottomRight(), QPoint(smallest.width() + 119, smallest.height() + 79));
  Save(*d, QStringLiteral("picker-details"));
  d->List()->setColumnWidth(0, 210);
  // Small Icons from the toolbar; its radio mark follows.
  QAction* small = nullptr;
  // Actions are told apart by the command number in their data, so the search doesn't depend on
  // their order in the toolbar.
  for (QAction* a : d->Toolbar()->actions())
    if (a->data().toInt() == kCmdPickerSmallIcons) small = a;
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->toolTip(), QStringLiteral("Small Icons"));
  small->trigger();
  EXPECT_EQ(d->Style(), kPickerSmallIcons);
  EXPECT_TRUE(d->IconView()->isVisible());
  EXPECT_FALSE(d->List()->isVisible());
  // The view styles exclude each other, so every other action must be unchecked.
  for (QAction* a : d->Toolbar()->actions()) EXPECT_EQ(a->isChecked(), a == small) << a->data().toInt();
  Save(*d, QStringLiteral("picker-small-icons"));
  d->OnCommand(kCmdPickerLargeIcons);
  QApplication::processEvents();
  Save(*d, QStringLiteral("picker-large-icons"));
  d->OnCommand(kCmdPickerList);
  EXPECT_EQ(d->Style(), kPickerList);
  QApplication::processEvents();
  Save(*d, QStringLiteral("picker-list"));
  // Back to small icons before closing, since the last style is the one that gets stored.
  d->OnCommand(kCmdPickerSmallIcons);
  d->reject();
  EXPECT_EQ(Setting(d->SettingsPath(), u"Width"), static_cast<uint32_t>(smallest.width() + 120));
  // The list is hidden while the icons show, yet the width its column was given earlier is stored.
  EXPECT_EQ(Setting(d->SettingsPath(), u"Column 0 Width"), 210u);
  EXPECT_EQ(Setting(d->SettingsPath(), u"Style"), 2u);

  // The links picker shares the title, and so the settings.
  CCorvelLinksPresetSelectDialog links(&r.frame.window, &r.map, r.Instrument());
  links.show();
  EXPECT_EQ(links.size(), QSize(smallest.width() + 120, smallest.height() + 80));
  EXPECT_EQ(links.Style(), kPickerSmallIcons);
  EXPECT_EQ(links.List()->columnWidth(0), 210);
  // Closed before the values below are written, because this picker keeps its settings under the
  // same path.
  links.reject();

  // A saved size below the smallest is raised to it; a width of 0 keeps the folder's.
  {
    // The cancelled dialog still exists until d is reassigned, so its path can be asked for. The
    // block closes the key before the next picker reads it.
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(d->SettingsPath());
    key.WriteDWORD(u"Width", 50);
    key.WriteDWORD(u"Height", 0xFFFFFFFFu);
    key.WriteDWORD(u"Column 0 Width", 0);
    key.WriteDWORD(u"Style", 7);  // only the style bits count
  }
  d = open();
  EXPECT_EQ(d->width(), smallest.width());
  // Read as a signed number, 0xFFFFFFFF would be -1 and end up at the smallest height. It counts
  // as very large instead and is cut to at most 16384.
  EXPECT_GT(d->height(), smallest.height());
  EXPECT_LE(d->height(), 16384);
  EXPECT_EQ(d->List()->columnWidth(0), bridgeWidth);
  EXPECT_EQ(d->Style(), kPickerList);
  d->resize(10, 10);
  // expandedTo() takes the larger width and the larger height, so the sizes are equal only if
  // neither side fell below the smallest.
  EXPECT_EQ(d->size().expandedTo(smallest), d->size()) << "never below the smallest size";
  d->reject();
}

TEST_F(Pickers, APickerOverALibraryFolderShowsTheBrowsersColumns) {
  LibraryRig lib({{"Piano.tqb", {{{0, u"Grand", u"Keys"}, {4, u"Pad", u"Pads"}}, {}}}});
  CCorvelUiBridge* presets = lib.FolderBridge(kNodeLibraryPresetsFolder);
  ASSERT_NE(presets, nullptr);
  // The last argument asks for the none row: two presets in the folder make three rows.
  CBridgeItemSelectDialog d(&lib.r.frame.window, 355, 333, presets, true);
  d.selectedValue = CorvelItemValue::Int(4);
  d.show();
  QApplication::processEvents();
  ASSERT_EQ(d.List()->columnCount(), 3);
  EXPECT_EQ(d.List()->headerItem()->text(2), QStringLiteral("Category"));
  ASSERT_EQ(d.List()->topLevelItemCount(), 3);
  EXPECT_EQ(d.List()->topLevelItem(0)->text(0), QStringLiteral("<None>"));
  // Sorted by its bank (column 1) at opening; the none row stays on top.
  ClickHeader(d, 2);
  // A second click on the same header turns the order to descending, so Pads comes before Keys and
  // Grand ends up in row 2.
  ClickHeader(d, 2);
  EXPECT_EQ(d.List()->topLevelItem(0)->text(0), QStringLiteral("<None>"));
  EXPECT_EQ(d.List()->topLevelItem(1)->text(2), QStringLiteral("Pads"));
  EXPECT_EQ(d.List()->topLevelItem(2)->text(1).toStdU16String(), (lib.root / "Piano.tqb").u16string());
  // The selection follows the preset, not the row it had before sorting.
  EXPECT_EQ(d.List()->selectedItems().front()->text(0), QStringLiteral("Pad"));
  Save(d, QStringLiteral("picker-library"));
  d.accept();
  EXPECT_EQ(d.selectedValue.ToInt(), 4);
}

TEST_F(Pickers, WithoutAFolderTheListIsEmptyAndOkKeepsTheCallersValue) {
  CBridgeItemSelectDialog d(&r.frame.window, 356, 332, nullptr, false);
  d.selectedValue = CorvelItemValue::Int(9);
  // The modal run, ended by OK from inside it.
  QTimer::singleShot(0, &d, [&d] { d.OkButton()->click(); });
  // The zero timer fires only once an event loop runs, and DoModal() starts one. It has to be
  // queued beforehand, as this call returns only when the dialog has closed.
  EXPECT_EQ(d.DoModal(), QDialog::Accepted);
  EXPECT_EQ(d.List()->topLevelItemCount(), 0);
  // With no row to select, accepting has nothing to write over the 9.
  EXPECT_EQ(d.selectedValue.ToInt(), 9);
}

TEST(PickerValues, EqualityFollowsTheKindAndTipsFollowTheLineBreak) {
  CorvelItemValue f1, f2, none1, none2;
  // Kind 1 compares the float in the payload. Both 0.5 and 0.25 are exact in binary, so plain
  // equality is reliable here.
  f1.kind = f2.kind = 1;
  f1.payload.f = 0.5f;
  f2.payload.f = 0.5f;
  none1.kind = 9;
  none2.kind = 9;
  none2.payload.i = 77;  // a kind without a payload type compares by kind alone
  EXPECT_TRUE(f1 == f2);
  EXPECT_TRUE(none1 == none2);
  EXPECT_FALSE(CorvelItemValue::Int(1) == CorvelItemValue::Int(2));
  // Different kinds are unequal whatever their payloads hold.
  EXPECT_FALSE(CorvelItemValue::Int(0) == f1);
  f2.payload.f = 0.25f;
  EXPECT_FALSE(f1 == f2);

  EXPECT_EQ(CorvelCommandTip(kCmdPickerLargeIcons), QStringLiteral("Large Icons"));
  EXPECT_EQ(CorvelCommandTip(kCmdPickerDetails), QStringLiteral("Details"));
  EXPECT_EQ(CorvelCommandTip(413), QString()) << "no line break, no tip";
  // Numbers without a tip give an empty text too. QString compares null and empty as equal, so
  // these checks don't tell the two apart.
  EXPECT_EQ(CorvelCommandTip(0), QString());
  EXPECT_EQ(CorvelCommandTip(12345), QString());
}

}  // namespace
