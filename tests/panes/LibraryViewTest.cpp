// The Library's page over a real index: read on the first showing, filtered
// by category and name through its form, and the offer to update an empty one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/CorvelMessages.h"
#include "browser/panes/CCorvelListView.h"
#include "browser/panes/CCorvelTreeView.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "tests/bridges/LibraryRig.h"

namespace fs = std::filesystem;

namespace {
// Three presets over two banks, one in Keys and two in Strings. "PIANO C3" stands in the other
// list of its bank, so a search for "piano" must still give one row in the presets folder.
const std::vector<LibraryBank> kBanks = {
    {"Piano.tqb",
     {{{0, u"Grand Piano", u"Keys"}, {1, u"Warm Strings", u"Strings"}}, {{1, u"PIANO C3", u"Keys", 1024, false}}}},
    {"orchestra.tqb", {{{0, u"Cello", u"Strings"}}, {}}},
};

// The contexts and the page made from them hold raw pointers into this rig, so each test declares
// it before the page, which is then destroyed first.
struct PageRig {
  explicit PageRig(const std::vector<LibraryBank>& banks) : lib(banks, false) {}
  LibraryRig lib;
  std::vector<int> routed;
  // Builds a fresh context on each call. The route callback captures this, so the rig must stay
  // where it is while a page can still send commands; it records the id and reports it as handled.
  CorvelBrowserContext Context() {
    CorvelBrowserContext c;
    c.doc = lib.r.doc.get();
    c.map = &lib.r.map;
    c.root = lib.r.root.get();
    c.route = [this](int id) {
      routed.push_back(id);
      return true;
    };
    return c;
  }
};

int Count(const std::vector<int>& hints, int code) { return static_cast<int>(std::count(hints.begin(), hints.end(), code)); }

// One handled event can post another, so a single pass might stop short of the last one. The
// passes do not wait for timers.
void RunEvents() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Reads the rows through a new list view on each call, so the result reflects what the folder
// holds now and not what an older view kept. The names are sorted, so the tests say nothing about
// row order.
QStringList PresetRows(PageRig& r) {
  CCorvelListView list(r.lib.r.doc.get(), nullptr);
  list.BindNodeView(r.lib.FolderBridge(kNodeLibraryPresetsFolder));
  list.InitialUpdate();
  QStringList names;
  for (int i = 0; i < list.List()->topLevelItemCount(); ++i) names << list.List()->topLevelItem(i)->text(0);
  names.sort();
  return names;
}
}  // namespace

TEST(LibraryPage, TheFirstShowingReadsTheIndexAndListsNothingUntilASearch) {
  PageRig r(kBanks);
  CCorvelLibraryView page(r.Context(), nullptr);
  ASSERT_TRUE(page.Create());
  // A fatal check, since the casts below index the rows by position.
  ASSERT_EQ(page.Rows().size(), 3u);
  auto* filter = dynamic_cast<CCorvelLibraryFilterView*>(page.Rows()[1]);
  auto* tree = dynamic_cast<CCorvelLibraryTreeView*>(page.Rows()[2]);
  ASSERT_TRUE(filter && tree);
  EXPECT_TRUE(r.lib.library->Children().empty()) << "nothing is read before the page shows";

  CorvelSendMessage(&page, UWM_TAB_PAGE_CHANGED);
  ASSERT_FALSE(r.lib.library->Children().empty());
  // The folders themselves appear in the tree from the first reading, even though the entries
  // under them are still hidden.
  EXPECT_EQ(tree->topLevelItemCount(), static_cast<int>(r.lib.library->Children().size()));
  EXPECT_TRUE(PresetRows(r).isEmpty()) << "every entry starts hidden";
  EXPECT_TRUE(r.lib.r.boxes.shown.empty());

  // The categories, sorted, after "<Any>".
  QStringList categories;
  // Below, value(0) gives an empty string for an empty list, so a combo box with no items fails
  // the check and does not stop the program.
  for (int i = 0; i < filter->Categories()->count(); ++i) categories << filter->Categories()->itemText(i);
  EXPECT_EQ(categories.value(0), "<Any>");
  EXPECT_TRUE(categories.contains("Keys"));
  EXPECT_TRUE(categories.contains("Strings"));

  // An empty search shows every entry; Return presses the button.
  filter->SearchEdit()->clear();
  QTest::keyClick(filter->SearchEdit(), Qt::Key_Return);
  EXPECT_EQ(PresetRows(r), (QStringList{"Cello", "Grand Piano", "Warm Strings"}));
  // The match ignores case and may fall anywhere in the name: "piano" finds "Grand Piano", while
  // "Cello" and "Warm Strings" drop out.
  filter->SearchEdit()->setText("piano");
  QTest::mouseClick(filter->SearchButton(), Qt::LeftButton);
  EXPECT_EQ(PresetRows(r), (QStringList{"Grand Piano"}));

  // The same text in other letters searches nothing again.
  r.lib.r.hints.hints.clear();
  filter->SearchEdit()->setText("PIANO");
  QTest::mouseClick(filter->SearchButton(), Qt::LeftButton);
  // The hints were emptied just before the click, so those of the earlier searches do not count
  // here.
  EXPECT_EQ(Count(r.lib.r.hints.hints, 16), 0);

  // A category narrows; "<Any>" lifts it.
  filter->SearchEdit()->clear();
  // The text goes first, so that the category is the only condition left on the rows.
  QTest::mouseClick(filter->SearchButton(), Qt::LeftButton);
  // Looked up by its text, because only the place of "<Any>" at index 0 is fixed by the checks
  // above.
  const int strings = filter->Categories()->findText("Strings");
  filter->Categories()->setCurrentIndex(strings);
  // Setting the index from code does not emit Qt's activated signal, so the handler is called
  // directly.
  filter->OnCategoryChosen();
  // One row comes from each bank: the category cuts across banks.
  EXPECT_EQ(PresetRows(r), (QStringList{"Cello", "Warm Strings"}));
  filter->Categories()->setCurrentIndex(0);
  filter->OnCategoryChosen();
  EXPECT_EQ(PresetRows(r).size(), 3);

  // A second showing reads nothing again and asks nothing.
  const size_t folders = r.lib.library->Children().size();
  CorvelSendMessage(&page, UWM_TAB_PAGE_CHANGED);
  EXPECT_EQ(r.lib.library->Children().size(), folders);
  // The record of boxes is never emptied in this test, so this covers every step since the page
  // was made.
  EXPECT_TRUE(r.lib.r.boxes.shown.empty());

  page.resize(240, 500);
  page.show();
  // Layout and painting need the events to run before the page is grabbed.
  RunEvents();
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  // Checks only that the picture could be written; what it shows is not compared.
  EXPECT_TRUE(page.grab().save(QString::fromStdString((out / "library-page.png").string())));
}

TEST(LibraryPage, AnEmptyIndexOffersTheUpdateEachTimeThePageShows) {
  PageRig r({});
  CCorvelLibraryView page(r.Context(), nullptr);
  ASSERT_TRUE(page.Create());
  // The answer has to be in place before the message, because the box opens while the message is
  // being handled.
  r.lib.r.boxes.Answer(u"The Library has not been initialized.", kIdsNo);
  CorvelSendMessage(&page, UWM_TAB_PAGE_CHANGED);
  EXPECT_EQ(r.lib.r.boxes.Count(u"The Library has not been initialized."), 1);
  // Lets a command that was only posted arrive, so that the empty list below really means No sent
  // nothing.
  RunEvents();
  EXPECT_TRUE(r.routed.empty());
  CorvelSendMessage(&page, UWM_TAB_PAGE_CHANGED);
  EXPECT_EQ(r.lib.r.boxes.Count(u"The Library has not been initialized."), 2);
  // Drops the No rule, leaving Yes as the only answer in force.
  r.lib.r.boxes.rules.clear();
  r.lib.r.boxes.Answer(u"The Library has not been initialized.", kIdsYes);
  CorvelSendMessage(&page, UWM_TAB_PAGE_CHANGED);
  RunEvents();
  // Exactly one command over three showings: the two No answers added none.
  EXPECT_EQ(r.routed, (std::vector<int>{CCorvelLibraryView::kCmdUpdateLibrary}));
}

// After an update of the index the page reads it again: what the update found
// is listed, under the search the user had typed.
TEST(LibraryPage, AnUpdateIsReadAgainUnderTheSearchInForce) {
  PageRig r(kBanks);
  CCorvelLibraryView page(r.Context(), nullptr);
  ASSERT_TRUE(page.Create());
  auto* filter = dynamic_cast<CCorvelLibraryFilterView*>(page.Rows()[1]);
  ASSERT_TRUE(filter);

  // Not read yet: the refresh leaves that to the page's first showing.
  CorvelRefreshLibrary(r.Context());
  EXPECT_TRUE(r.lib.library->Children().empty());

  CorvelSendMessage(&page, UWM_TAB_PAGE_CHANGED);
  // Of the three presets only "Cello" contains the letter, in either case.
  filter->SearchEdit()->setText("c");
  QTest::mouseClick(filter->SearchButton(), Qt::LeftButton);
  EXPECT_EQ(PresetRows(r), (QStringList{"Cello"}));

  // "Clavinet" matches the search in force and "Organ" does not, so the two show whether the
  // refresh reads new entries and still filters them.
  WriteOwnBank(r.lib.root / "more.tqb", {{{0, u"Clavinet", u"Keys"}, {1, u"Organ", u"Keys"}}, {}});
  ASSERT_EQ(r.lib.index->StartUpdate(r.lib.root), 0);
  // Starts as running so that the loop asks for the status at least once. The update goes on in
  // the background, hence the polling.
  int state = kLibUpdateRunning;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (state == kLibUpdateRunning && std::chrono::steady_clock::now() < deadline) {
    r.lib.index->GetStatus(&state, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // After the deadline the state is still running, and the test ends here instead of comparing a
  // half-read index.
  ASSERT_EQ(state, kLibUpdateIdle);
  r.lib.r.hints.hints.clear();
  CorvelRefreshLibrary(r.Context());
  // Counted from the clear above: one refresh sends each of these two hints once, not once per
  // entry.
  EXPECT_EQ(Count(r.lib.r.hints.hints, 13), 1);
  EXPECT_EQ(Count(r.lib.r.hints.hints, 14), 1);
  EXPECT_EQ(PresetRows(r), (QStringList{"Cello", "Clavinet"}));
  filter->SearchEdit()->clear();
  QTest::mouseClick(filter->SearchButton(), Qt::LeftButton);
  // "Organ" appears only now, which shows it had been read by the refresh and merely hidden.
  EXPECT_EQ(PresetRows(r), (QStringList{"Cello", "Clavinet", "Grand Piano", "Organ", "Warm Strings"}));
}

// A preset of one name in two banks: the Library's tree shows each entry by
// its name alone, as it shows every entry, and the list shows the name in
// its Name column with the bank in its own column, where the two are told
// apart.
TEST(LibraryPage, TwinNamesInTheResultsAreShownByTheirNamesAlone) {
  // The twins also share their number and category, so only the bank tells them apart.
  PageRig r({{"Piano.tqb", {{{0, u"Grand Piano", u"Keys"}, {1, u"Cello", u"Strings"}}, {}}},
             {"Other.tqb", {{{0, u"Grand Piano", u"Keys"}}, {}}}});
  CCorvelLibraryView page(r.Context(), nullptr);
  ASSERT_TRUE(page.Create());
  auto* filter = dynamic_cast<CCorvelLibraryFilterView*>(page.Rows()[1]);
  auto* tree = dynamic_cast<CCorvelLibraryTreeView*>(page.Rows()[2]);
  ASSERT_TRUE(filter && tree);
  CorvelSendMessage(&page, UWM_TAB_PAGE_CHANGED);
  filter->SearchEdit()->clear();
  QTest::mouseClick(filter->SearchButton(), Qt::LeftButton);
  page.resize(240, 500);
  page.show();
  tree->expandAll();
  RunEvents();

  // Collects the children of the "Presets" folder alone. A string list keeps duplicates, so both
  // twins must be there to match.
  QStringList labels;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0) == "Presets")
      for (int k = 0; k < tree->topLevelItem(i)->childCount(); ++k) labels << tree->topLevelItem(i)->child(k)->text(0);
  labels.sort();
  EXPECT_EQ(labels, (QStringList{"Cello", "Grand Piano", "Grand Piano"}));

  CCorvelListView list(r.lib.r.doc.get(), nullptr);
  list.BindNodeView(r.lib.FolderBridge(kNodeLibraryPresetsFolder));
  list.InitialUpdate();
  QStringList rows;
  for (int i = 0; i < list.List()->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list.List()->topLevelItem(i);
    // Only the file name of the second column is kept, so the expected text does not depend on the
    // directory in which the rig keeps its banks.
    rows << row->text(0) + " | " + QString::fromStdString(fs::path(row->text(1).toStdString()).filename().string());
  }
  // Sorting the joined text puts the twins in order of their banks, "Other.tqb" before
  // "Piano.tqb", whatever order the list has.
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"Cello | Piano.tqb", "Grand Piano | Other.tqb", "Grand Piano | Piano.tqb"}));

  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(page.grab().save(QString::fromStdString((out / "library-page-twins.png").string())));
}
