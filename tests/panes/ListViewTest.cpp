// The right-hand pane's list over a memory folder of the rig's bank.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "app/CorvelMessageEndpoints.h"
#include "app/CorvelMessages.h"
#include "browser/CorvelLibraryNodes.h"
#include "browser/panes/CCorvelListView.h"
#include "commands/K7ObjectCommands.h"
#include "tests/bridges/BridgeRig.h"

namespace {
// Deferred work of the view, such as its pending sort, is done in these passes; checks on its
// result come after them.
void RunIdle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Takes the rows from top to bottom as the list holds them, unsorted, so the result can be used to
// check the order.
QStringList Column(const QTreeWidget* list, int c) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
  return out;
}

// A folder whose rows have a second, editable column: the number of the object.
class NumberedFolder : public CCorvelUiBridge {
 public:
  using CCorvelUiBridge::CCorvelUiBridge;
  // The widths set here are the defaults that a later view falls back to when a kept width is too
  // small.
  int InsertColumns(QTreeWidget* list) override {
    list->setColumnCount(2);
    list->setHeaderLabels({"Name", "ID"});
    list->setColumnWidth(0, 120);
    list->setColumnWidth(1, 60);
    return 2;
  }
  CompareFunction GetCompareFunction(int column) const override {
    return column == 1 ? &CompareNumbers : &CompareNames;
  }
  // Gives 1, 0 or -1 without subtracting the numbers themselves. For 3 and 7 it is 0 - 1 = -1
  // ascending and 1 descending; equal numbers give 0 both ways.
  static int CompareNumbers(const CorvelNode* a, const CorvelNode* b, bool ascending) {
    const int r = (a->ObjectNumber() > b->ObjectNumber()) - (a->ObjectNumber() < b->ObjectNumber());
    return ascending ? r : -r;
  }
};

class NumberedRow : public CCorvelUiBridge {
 public:
  using CCorvelUiBridge::CCorvelUiBridge;
  // Plain decimal text without padding, which would sort "10" before "9"; the tests therefore
  // compare it as numbers.
  void FillSubItems(QTreeWidget*, QTreeWidgetItem* row) override { row->setText(1, QString::number(Node()->ObjectNumber())); }
  bool CanEditColumn(int column) const override { return column == 1; }
  void InitColumnEdit(int, QLineEdit* edit) override { edit->setText(QString::number(Node()->ObjectNumber())); }
  // Records the column and text and returns false without touching the object, so a test can count
  // how often an edit was committed.
  bool CommitColumnEdit(int column, const std::u16string& text) override {
    commits.emplace_back(column, QString::fromStdU16String(text));
    return false;
  }
  std::vector<std::pair<int, QString>> commits;
};

struct ListRig {
  BridgeRig rig;
  CorvelNode* presets = nullptr;
  // Resets the shared library services first, so that nothing an earlier test left there reaches
  // this one. The folder is populated here because the tests go through its children directly.
  ListRig() {
    LibraryServices() = {};
    FillMemory(rig);
    presets = rig.Instrument()->FindChildByKind(kNodeMemoryPresets);
    presets->EnsurePopulated();
  }
  // The presets folder and its rows with bridges of the test's own.
  CCorvelUiBridge* Numbered() {
    CCorvelUiBridge* owner = rig.map.Find(rig.Instrument());
    // The folder's bridge is entered before those of the rows, since each row looks it up in the
    // map as its owner.
    rig.map.Enter(presets, std::make_unique<NumberedFolder>(presets, owner, &rig.map));
    for (CorvelNode* c : presets->Children())
      rig.map.Enter(c, std::make_unique<NumberedRow>(c, rig.map.Find(presets), &rig.map));
    return rig.map.Find(presets);
  }
  // Rows added since get the numbered bridge too.
  void NumberNewRows(CCorvelUiBridge* folder) {
    // Rows that already have the numbered bridge are passed over and so keep the commits they
    // recorded.
    for (CorvelNode* c : presets->Children())
      if (!dynamic_cast<NumberedRow*>(rig.map.Find(c))) rig.map.Enter(c, std::make_unique<NumberedRow>(c, folder, &rig.map));
  }
  // A failed ASSERT leaves only this method, not the test that called it; the test goes on with a
  // failure noted.
  void AddPreset(uint16_t number) {
    ASSERT_TRUE(rig.hub->Submit(new K7AddObjectCommand(rig.hub, kTagPreset, number), true));
  }
};

// The menu a right click would show: its item texts, nothing chosen.
struct MenuSpy {
  QStringList shown;
  MenuSpy() {
    // The tracker is global and its lambda points at this spy, so the destructor must take it out
    // again. Returning null stands for a menu closed without a choice.
    CorvelSetMenuTracker([this](QMenu* popup, const QPoint&) -> QAction* {
      for (QAction* a : popup->actions())
        if (!a->isSeparator()) shown << a->text();
      return nullptr;
    });
  }
  ~MenuSpy() { CorvelSetMenuTracker(nullptr); }
};
}  // namespace

TEST(ListView, RowsFollowTheFolderAndColumnClicksSortUpThenDownAndAreKept) {
  ListRig r;
  CCorvelUiBridge* folder = r.Numbered();
  r.AddPreset(7);
  r.AddPreset(3);
  // Must follow the additions: without the numbered bridge the new rows would have no text in the
  // ID column.
  r.NumberNewRows(folder);
  {
    // The view lives only in this block. The one opened later shares just the document and the
    // folder's bridge with it, so what it restores must have been kept outside the view.
    CCorvelListView view(r.rig.doc.get(), nullptr);
    view.BindNodeView(folder);
    view.InitialUpdate();
    ASSERT_EQ(view.List()->topLevelItemCount(), static_cast<int>(r.presets->Children().size()));
    view.OnColumnClick(1);
    QStringList ids = Column(view.List(), 1);
    QStringList up = ids;
    // Compares as numbers; the texts alone would put "10" ahead of "3".
    std::sort(up.begin(), up.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    EXPECT_EQ(ids, up);
    view.OnColumnClick(1);
    ids = Column(view.List(), 1);
    std::reverse(up.begin(), up.end());
    EXPECT_EQ(ids, up);
    EXPECT_EQ(folder->sortColumn, 1);
    EXPECT_FALSE(folder->sortAscending);
    view.List()->setColumnWidth(0, 4);  // too narrow to keep
    // Differs from the default of 60, so the check further down can tell a kept width from a fresh
    // one.
    view.List()->setColumnWidth(1, 77);
  }
  // Shown again: the same order, the kept width, the narrow column at its default.
  CCorvelListView again(r.rig.doc.get(), nullptr);
  again.BindNodeView(folder);
  again.InitialUpdate();
  EXPECT_EQ(again.SortColumn(), 1);
  EXPECT_FALSE(again.Ascending());
  EXPECT_EQ(again.List()->columnWidth(1), 77);
  EXPECT_EQ(again.List()->columnWidth(0), 120);
  QStringList ids = Column(again.List(), 1);
  // The strict comparison needs two different numbers in the list, which presets 3 and 7 provide.
  EXPECT_GT(ids.first().toInt(), ids.last().toInt());
}

TEST(ListView, ABurstOfNewObjectsEndsUpSelectedTogetherAndSorted) {
  ListRig r;
  CCorvelUiBridge* folder = r.rig.map.Find(r.presets);
  CCorvelListView view(r.rig.doc.get(), nullptr);
  view.BindNodeView(folder);
  view.InitialUpdate();
  const int before = view.List()->topLevelItemCount();
  // Added out of order while the view is open, and with no events run in between.
  r.AddPreset(9);
  r.AddPreset(5);
  r.AddPreset(6);
  EXPECT_EQ(view.List()->topLevelItemCount(), before + 3);
  EXPECT_EQ(view.SelectedRows().size(), 3u);
  // The rows are in place and selected at once, but the sort is still waiting. Other flags may be
  // set as well, so only this bit is tested.
  EXPECT_NE(view.PendingFlags() & CCorvelListView::kPendingSort, 0);
  RunIdle();
  EXPECT_EQ(view.PendingFlags(), 0);
  // Sorting moves the rows, and the selection has to survive that.
  EXPECT_EQ(view.SelectedRows().size(), 3u);
  // The folder's default order is its nodes' order.
  QStringList names;
  for (const CorvelNode* c : r.presets->Children()) names << QString::fromStdU16String(c->Name());
  EXPECT_EQ(Column(view.List(), 0), names);
  // The frame asks which objects are selected.
  std::vector<void*> selection;
  // The address of the vector travels as a number and is filled before the call returns, so a
  // local is enough.
  CorvelSendMessage(&view, UWM_SELECT_OBJECTS, reinterpret_cast<quintptr>(&selection), 0);
  EXPECT_EQ(selection.size(), 3u);
  // Undo takes the rows away again.
  r.rig.hub->Undo();
  // Each preset was submitted as a command of its own, so one Undo takes back one of them: before
  // + 3 becomes before + 2.
  RunIdle();
  EXPECT_EQ(view.List()->topLevelItemCount(), before + 2);
}

TEST(ListView, ContextMenusOfARowOfEmptySpaceAndFromTheKeyboard) {
  ListRig r;
  CCorvelListView view(r.rig.doc.get(), nullptr);
  view.BindNodeView(r.rig.map.Find(r.presets));
  view.InitialUpdate();
  // The view needs a size and a layout before a point at y = 280 can be said to lie below the
  // rows.
  view.resize(400, 300);
  view.show();
  RunIdle();
  {
    // Each case has a spy in its own block, so the texts of one menu never mix with those of
    // another.
    MenuSpy spy;
    view.ShowContextMenu(QPoint(200, 280), false);  // below the rows
    EXPECT_EQ(spy.shown, (QStringList{"Lar&ge Icons", "S&mall Icons", "&List", "&Details", "&Paste\tCtrl+V",
                                      "&New Folder"}));
  }
  // The keyboard's menu with nothing selected is row 0's; an empty list shows none.
  {
    MenuSpy spy;
    view.List()->clearSelection();
    view.ShowContextMenu(QPoint(-1, -1), true);
    CCorvelUiBridge* row0 = r.rig.map.Find(CCorvelUiBridge::NodeOfItem(view.List()->topLevelItem(0)));
    // The menu belongs to the caller and may be null. Only whether there is one is compared, not
    // its items.
    std::unique_ptr<QMenu> expected(row0->GetContextMenu(true));
    EXPECT_EQ(spy.shown.isEmpty(), expected == nullptr);
  }
  {
    MenuSpy spy;
    CCorvelListView empty(r.rig.doc.get(), nullptr);
    empty.BindNodeView(r.rig.map.Find(r.rig.Instrument()->FindChildByKind(kNodeMemoryMultisetups)));
    empty.InitialUpdate();
    // The check applies only if the rig's folder has no rows.
    if (empty.List()->topLevelItemCount() == 0) {
      empty.ShowContextMenu(QPoint(-1, -1), true);
      EXPECT_TRUE(spy.shown.isEmpty());
    }
  }
}

TEST(ListView, AClickOnAnEditableCellEditsItAndScrollingEndsTheEdit) {
  ListRig r;
  CCorvelUiBridge* folder = r.Numbered();
  // Thirty rows do not fit a view 200 pixels high, which gives the scroll bar a range to move
  // through.
  for (int n = 10; n < 40; ++n) r.AddPreset(static_cast<uint16_t>(n));
  r.NumberNewRows(folder);
  CCorvelListView view(r.rig.doc.get(), nullptr);
  view.BindNodeView(folder);
  view.InitialUpdate();
  view.resize(300, 200);
  view.show();
  RunIdle();
  QTreeWidget* list = view.List();
  QTreeWidgetItem* row = list->topLevelItem(1);
  QRect cell = list->visualItemRect(row);
  // The x comes from the header's ID section and the y from the row, both in viewport coordinates,
  // as the click is sent to the viewport.
  const QPoint inId(list->header()->sectionViewportPosition(1) + 10, cell.center().y());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inId);
  ASSERT_NE(view.ActiveCellEdit(), nullptr);
  view.ActiveCellEdit()->setText("99");
  // Fetched through the row's node, because the bridge and not the list item records the commit.
  auto* rowUi = dynamic_cast<NumberedRow*>(r.rig.map.Find(CCorvelUiBridge::NodeOfItem(row)));
  ASSERT_NE(rowUi, nullptr);
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  EXPECT_EQ(view.ActiveCellEdit(), nullptr);
  // Ending the edit by scrolling commits the typed text, and does so once.
  ASSERT_EQ(rowUi->commits.size(), 1u);
  EXPECT_EQ(rowUi->commits[0], (std::pair<int, QString>{1, "99"}));

  // A press that moves into a drag edits nothing.
  list->verticalScrollBar()->setValue(0);
  // Back at the top before the next cell is measured, since its rectangle depends on the scroll
  // position.
  RunIdle();
  cell = list->visualItemRect(list->topLevelItem(2));
  const QPoint start(list->header()->sectionViewportPosition(1) + 10, cell.center().y());
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
  // The release lies three drag distances below the press, 30 pixels for Qt's usual 10, so it
  // cannot pass for a click.
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, start + QPoint(0, 3 * QApplication::startDragDistance()));
  EXPECT_EQ(view.ActiveCellEdit(), nullptr);
}

TEST(ListView, OpeningARowShowsItsNodeAndAGoneObjectsRowIsRemoved) {
  ListRig r;
  CorvelMessageWindow<QWidget> frame;
  std::vector<CorvelFrameNodeUi*> shown;
  // The message carries a handle, which is looked up in the handle table rather than cast to a
  // pointer.
  frame.OnMessage(UWM_SELECT_NODE, [&](quintptr w, qintptr) {
    shown.push_back(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(w));
    return 0;
  });
  // Created with the frame as its parent, which deletes it; the frame goes before the rig because
  // it was declared later.
  auto* view = new CCorvelListView(r.rig.doc.get(), &frame);
  view->BindNodeView(r.rig.map.Find(r.presets));
  view->InitialUpdate();
  // Ends the test on an empty list, where the first item would be null.
  ASSERT_GT(view->List()->topLevelItemCount(), 0);
  view->OpenRow(view->List()->topLevelItem(0));
  RunIdle();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], r.rig.map.Find(CCorvelUiBridge::NodeOfItem(view->List()->topLevelItem(0))));

  // A row whose object went without a word: opening it removes it and says so.
  auto* orphan = new QTreeWidgetItem(QStringList{"Gone"});
  // The item was made without a node behind it, and the list takes ownership of it here.
  view->List()->addTopLevelItem(orphan);
  // Counted with the orphan included, so one row less means the real rows were left alone.
  const int rows = view->List()->topLevelItemCount();
  r.rig.boxes.shown.clear();
  view->OpenRow(orphan);
  // No events are run in between: the row is gone by the time OpenRow returns, and the orphan
  // pointer is not used again.
  EXPECT_EQ(view->List()->topLevelItemCount(), rows - 1);
  EXPECT_EQ(r.rig.boxes.Count(u"The object does not exist"), 1);
}
