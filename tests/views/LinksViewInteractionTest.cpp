// The links view's rows under the user's hands: clicks and their selection,
// Select All and scrolling, the link list changing under the view, Open
// Preset, the row menus, presets dropped from the browser, and the page and
// first row kept in the links node between visits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QMenu>
#include <QMouseEvent>
#include <filesystem>

#include "browser/bridges/CItemSelectDialog.h"
#include "model/CorvelClipboard.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "tests/views/LinksRig.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kNewLink = 16399;

CMemoryLinksUiBridge* Links(LinksRig& r) { return dynamic_cast<CMemoryLinksUiBridge*>(r.LinksUi()); }

void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers mods) {
  QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, Qt::LeftButton, mods);
  QApplication::sendEvent(w, &e);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, Qt::NoButton,
                 mods);
  QApplication::sendEvent(w, &up);
}

// A point of a row that no control covers: just right of the row's left edge.
QPoint RowBackdrop(int row) { return {6, 58 + 16 * row}; }

// The dragged data of memory presets while the drag runs.
struct PresetDrag {
  CCorvelUiBridgeDataSource source;
  std::unique_ptr<QMimeData> data;
  QByteArray payload;
  PresetDrag(LinksRig& r, std::vector<uint16_t> presets) {
    for (uint16_t p : presets) source.Bridges().push_back(PresetUi(r.rig, p));
    data.reset(source.MakeDragData(nullptr));
    payload = data->data(CorvelNodeFormatOfKind(kNodeMemoryPreset));
  }
};

// Records the popups a view opens and answers with the item of a command (0: none).
struct MenuScript {
  std::vector<std::vector<std::pair<int, bool>>> shown;  // command, enabled
  int answer = 0;
  MenuScript() {
    CorvelSetMenuTracker([this](QMenu* popup, const QPoint&) -> QAction* {
      shown.emplace_back();
      QAction* picked = nullptr;
      for (QAction* a : popup->actions()) {
        if (a->isSeparator()) continue;
        shown.back().push_back({a->data().toInt(), a->isEnabled()});
        if (a->data().toInt() == answer && a->isEnabled()) picked = a;
      }
      return picked;
    });
  }
  ~MenuScript() { CorvelSetMenuTracker(nullptr); }
  bool Has(size_t menu, int command, bool enabled) const {
    for (auto [c, e] : shown.at(menu))
      if (c == command) return e == enabled;
    return false;
  }
};

std::vector<uint16_t> Selection(LinksRig& r) {
  const CorvelNumberSet& s = Links(r)->SelectedLinks();
  return {s.begin(), s.end()};
}
}  // namespace

TEST(LinksViewInput, ClicksSelectAsCtrlAndShiftSay) {
  const struct {
    int links;
    std::vector<uint16_t> before;
    int row;
    Qt::KeyboardModifiers mods;
    std::vector<uint16_t> after;
  } cases[] = {
      {1, {0}, 0, Qt::ControlModifier, {0}},         // the only link stays
      {1, {}, 0, Qt::ControlModifier, {}},           // and is not added either
      {2, {0}, 1, Qt::ControlModifier, {0, 1}},      // with two, Ctrl toggles
      {2, {0, 1}, 0, Qt::ControlModifier, {1}},
      {9, {3}, 7, Qt::ShiftModifier, {3, 4, 5, 6, 7}},  // the nearest selected link anchors
      {9, {}, 7, Qt::ShiftModifier, {0, 1, 2, 3, 4, 5, 6, 7}},
      {9, {1, 2, 5}, 4, Qt::NoModifier, {4}},
      {9, {1}, 20, Qt::NoModifier, {1}},  // an empty row changes nothing
  };
  for (const auto& c : cases) {
    LinksRig r(c.links);
    Links(r)->SetSelectedLinks({c.before.begin(), c.before.end()});
    for (int row = 0; row < CCorvelLinksView::kRows; ++row) r.view->UpdateRowHighlight(row);
    r.window.show();
    Press(r.view, RowBackdrop(c.row), c.mods);
    EXPECT_EQ(Selection(r), c.after) << c.links << " links, row " << c.row;
    for (int row = 0; row < c.links; ++row)
      EXPECT_EQ(r.view->RowHighlighted(row), std::count(c.after.begin(), c.after.end(), row) == 1)
          << c.links << " links, row " << c.row << ", highlight of " << row;
  }
}

TEST(LinksViewInput, APressOnAControlKeepsSeveralSelectedRowsButNotOnTheNumber) {
  LinksRig r(4);
  r.window.show();
  auto* links = Links(r);
  auto& row1 = r.view->RowControls(1);
  links->SetSelectedLinks({0, 1, 2});
  Press(&row1.volume, {5, 5}, Qt::NoModifier);
  EXPECT_EQ(Selection(r), (std::vector<uint16_t>{0, 1, 2})) << "a control of a selected row edits them all";
  Press(&r.view->RowControls(3).volume, {5, 5}, Qt::NoModifier);
  EXPECT_EQ(Selection(r), (std::vector<uint16_t>{3})) << "a control of an unselected row selects only it";
  links->SetSelectedLinks({0, 1, 2});
  // The number and the strips let presses through to the view.
  Press(r.view, row1.number.geometry().center(), Qt::NoModifier);
  EXPECT_EQ(Selection(r), (std::vector<uint16_t>{1})) << "the number is the row's backdrop";
  EXPECT_EQ(r.view->Anchor(), 1);
}

TEST(LinksViewInput, SelectAllAndTheScrollBarMoveTheRows) {
  LinksRig r(40);
  auto& bar = r.view->Scrollbar();
  EXPECT_EQ(bar.Maximum(0), V::Int(9));
  // The bar notifies as the user moves it; the rows follow at the idle pass.
  bar.SetValue(0, V::Int(5), true, false);
  EXPECT_EQ(r.view->RowLink(0), 0) << "not before the idle pass";
  r.view->OnIdleUpdate();
  EXPECT_EQ(r.view->FirstShownLink(), 5);
  for (int row : {0, 30}) {
    EXPECT_EQ(r.view->RowLink(row), 5 + row);
    EXPECT_EQ(r.view->RowControls(row).number.WindowText(), QString::number(6 + row));
  }
  // Link 6 (-6 dB in link 1's place) shows its own value after the rebinding.
  r.SetLink(6, {{24, V::Float(-20.0f)}});
  bar.SetValue(0, V::Int(4), true, false);
  r.view->OnIdleUpdate();
  EXPECT_EQ(r.view->RowControls(2).volume.Value(0), V::Float(-20.0f));
  r.view->OnSelectAll();
  EXPECT_EQ(Selection(r).size(), 40u);
  EXPECT_EQ(r.view->RowLink(0), 0) << "the selection never fits: the rows start at its first link";
  for (int row = 0; row < CCorvelLinksView::kRows; ++row) EXPECT_TRUE(r.view->RowHighlighted(row));
}

TEST(LinksViewInput, TheSelectionFollowsLinksAddedAndDeleted) {
  LinksRig r(4);
  auto* links = Links(r);
  // The last of four, alone: its neighbour takes over.
  links->SetSelectedLinks({3});
  ASSERT_TRUE(r.rig.hub->Submit(new K7DeleteLinkCommand(r.rig.hub, 0, 3), true));
  r.view->OnIdleUpdate();
  EXPECT_EQ(Selection(r), (std::vector<uint16_t>{2}));
  EXPECT_TRUE(r.view->RowHighlighted(2));
  EXPECT_EQ(r.view->RowLink(3), CCorvelLinksView::kNoLink);
  // A deletion before a selected link moves the selection with its link.
  links->SetSelectedLinks({2});
  ASSERT_TRUE(r.rig.hub->Submit(new K7DeleteLinkCommand(r.rig.hub, 0, 0), true));
  r.view->OnIdleUpdate();
  EXPECT_EQ(Selection(r), (std::vector<uint16_t>{1}));
  // A new link joins the selection.
  ASSERT_TRUE(r.rig.hub->Submit(new K7AddLinkCommand(r.rig.hub, 0, 1), true));
  r.view->OnIdleUpdate();
  EXPECT_EQ(Selection(r), (std::vector<uint16_t>{1, 2}));
  EXPECT_TRUE(r.view->RowHighlighted(2));
  EXPECT_EQ(r.view->RowLink(2), 2);
  // The only link left, deleted: nothing stays selected.
  LinksRig one(1);
  Links(one)->SetSelectedLinks({0});
  ASSERT_TRUE(one.rig.hub->Submit(new K7DeleteLinkCommand(one.rig.hub, 0, 0), true));
  one.view->OnIdleUpdate();
  EXPECT_TRUE(Selection(one).empty());
}

TEST(LinksViewInput, OpenPresetOpensTheSelectedLinksOwnPreset) {
  LinksRig r(3);
  r.SetLink(0, {{23, V::Int(0)}});
  r.SetLink(2, {{23, V::Int(-1)}});
  r.SetLink(1, {{23, V::Int(1)}});
  auto* links = Links(r);
  CorvelCommandUpdate u;
  u.id = CCorvelLinksView::kCmdOpenPreset;
  links->SetSelectedLinks({0, 1});
  ASSERT_TRUE(r.view->OnUpdateCommand(&u));
  EXPECT_FALSE(u.enabled) << "two links name no one preset";
  const struct {
    uint16_t link;
    CCorvelUiBridge* opened;
  } cases[] = {{0, PresetUi(r.rig, 0)}, {1, PresetUi(r.rig, 1)}, {2, nullptr}};
  for (const auto& c : cases) {
    r.rig.frame.selected = nullptr;
    links->SetSelectedLinks({c.link});
    r.view->OnCommand(CCorvelLinksView::kCmdOpenPreset);
    EXPECT_EQ(r.rig.frame.selected, c.opened) << c.link;
  }
  // The number is read anew for the command, while the rows still show the old one.
  r.SetLink(0, {{23, V::Int(1)}});
  links->SetSelectedLinks({0});
  r.view->OnCommand(CCorvelLinksView::kCmdOpenPreset);
  EXPECT_EQ(r.rig.frame.selected, PresetUi(r.rig, 1));
  // A double click on a row opens its link's preset; on an empty row nothing.
  r.window.show();
  r.rig.frame.selected = nullptr;
  EXPECT_EQ(r.view->LinkedPresetNode(3), nullptr) << "an empty row";
  EXPECT_EQ(r.view->LinkedPresetNode(1), PresetUi(r.rig, 1)->Node());
  r.window.show();
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(RowBackdrop(1)), QPointF(r.view->mapToGlobal(RowBackdrop(1))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(r.view, &twice);
  EXPECT_EQ(r.rig.frame.selected, PresetUi(r.rig, 1));
}

TEST(LinksViewInput, TheRowMenusCarryTheLinkCommands) {
  LinksRig r(3);
  r.window.show();
  MenuScript menus;
  auto* links = Links(r);
  links->SetSelectedLinks({0});
  const QPoint row1 = r.view->mapToGlobal(RowBackdrop(1));
  menus.answer = 32905;  // Delete Links
  r.view->OnContextMenuAt(row1);
  ASSERT_EQ(menus.shown.size(), 1u);
  EXPECT_TRUE(menus.Has(0, CCorvelLinksView::kCmdOpenPreset, true));
  EXPECT_TRUE(menus.Has(0, 57634, true)) << "Copy: a link is selected";
  EXPECT_TRUE(menus.Has(0, 32905, true));
  EXPECT_EQ(Selection(r), (std::vector<uint16_t>{0})) << "the menu's row is outlined, not selected";
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, 16400u) << "the selected link went";
  r.view->OnIdleUpdate();
  EXPECT_EQ(r.view->RowLink(2), CCorvelLinksView::kNoLink);
  EXPECT_FALSE(r.view->RowHighlighted(1)) << "the outline goes with the menu";
  // An empty row: New Link.
  menus.answer = 32795;
  r.view->OnContextMenuAt(r.view->mapToGlobal(RowBackdrop(10)));
  ASSERT_EQ(menus.shown.size(), 2u);
  EXPECT_TRUE(menus.Has(1, 32795, true));
  EXPECT_FALSE(menus.Has(1, 57637, true)) << "nothing to paste";
  r.view->OnIdleUpdate();
  EXPECT_EQ(r.view->RowLink(2), 2);
  EXPECT_EQ(Selection(r), (std::vector<uint16_t>{2})) << "the new link is the selection";
  // Outside the rows: no menu.
  r.view->OnContextMenuAt(r.view->mapToGlobal(QPoint(300, 560)));
  EXPECT_EQ(menus.shown.size(), 2u);
}

TEST(LinksViewInput, DraggedPresetsMakeOrRelinkLinks) {
  LinksRig r(2);
  r.window.show();
  PresetDrag one(r, {0}), two(r, {0, 1});
  const QPoint link1 = RowBackdrop(1), empty = RowBackdrop(5);
  // Over a link row one preset outlines it; two are refused there.
  EXPECT_EQ(r.view->OnDragOverPreset(one.payload, link1), kDropCopy);
  EXPECT_EQ(r.view->DropRow(), 1);
  EXPECT_EQ(r.view->OnDragOverPreset(one.payload, RowBackdrop(0)), kDropCopy);
  EXPECT_EQ(r.view->DropRow(), 0) << "the outline follows the pointer";
  EXPECT_EQ(r.view->OnDragOverPreset(two.payload, link1), kDropNone);
  EXPECT_EQ(r.view->OnDragOverPreset(two.payload, empty), kDropCopy);
  EXPECT_EQ(r.view->DropRow(), -1) << "an empty row is not outlined";
  EXPECT_EQ(r.view->OnDragOverPreset(one.payload, QPoint(300, 560)), kDropNone);
  // Onto a link: relinked in one Edit Link step.
  EXPECT_EQ(r.view->OnDropPreset(one.payload, link1), 1);
  EXPECT_EQ(r.Link(1, 23), V::Int(0));
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kEditLink);
  // Onto an empty row: a new link per preset, one New Link step, and they are the selection.
  Links(r)->SetSelectedLinks({0});
  EXPECT_EQ(r.view->OnDropPreset(two.payload, empty), 1);
  r.view->OnIdleUpdate();
  EXPECT_EQ(r.view->RowLink(3), 3);
  EXPECT_EQ(r.Link(2, 23), V::Int(0));
  EXPECT_EQ(r.Link(3, 23), V::Int(1));
  EXPECT_EQ(r.rig.hub->HistorySize(), 2u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kNewLink);
  EXPECT_EQ(Selection(r), (std::vector<uint16_t>{2, 3}));
  ASSERT_TRUE(r.rig.hub->Undo());
  r.view->OnIdleUpdate();
  EXPECT_EQ(r.view->RowLink(2), CCorvelLinksView::kNoLink) << "both links go with one undo";
}

TEST(LinksViewInput, ADropPastTheLimitIsRefusedWithTheRoomLeft) {
  LinksRig r(2);
  auto* node = Links(r)->PresetNode();
  {
    // Voices up to room for two more links.
    EngineQuiesce change(r.rig.hub, true);
    ASSERT_TRUE(change.Held());
    CCorvelVoiceList* voices = node->GetPreset()->GetVoices();
    while (voices->GetCount() + node->GetLinkCount() < CCorvelLinksView::kPresetPartLimit - 2)
      ASSERT_TRUE(voices->Append(new CCorvelVoice));
    change.Reattach(true);
  }
  PresetDrag three(r, {1, 1, 1});
  r.rig.boxes.shown.clear();
  EXPECT_EQ(r.view->OnDropPreset(three.payload, RowBackdrop(30)), 0);
  ASSERT_EQ(r.rig.boxes.shown.size(), 1u);
  const std::u16string& text = r.rig.boxes.shown[0].text;
  EXPECT_NE(text.find(u"room for 2 more"), std::u16string::npos);
  EXPECT_NE(text.find(u"3 presets were dropped"), std::u16string::npos);
  EXPECT_EQ(node->GetLinkCount(), 2);
  EXPECT_EQ(r.rig.hub->HistorySize(), 0u);
  // Two fit.
  PresetDrag two(r, {1, 1});
  EXPECT_EQ(r.view->OnDropPreset(two.payload, RowBackdrop(30)), 1);
  EXPECT_EQ(node->GetLinkCount(), 4);
}

TEST(LinksViewInput, ThePageAndFirstRowWaitInTheLinksNode) {
  LinksRig r(40);
  r.view->ShowPage(3);
  r.view->Scrollbar().SetValue(0, V::Int(7), true, false);
  r.view->OnIdleUpdate();
  r.view->ReleaseNodeView();
  EXPECT_EQ(Links(r)->viewPage, 3);
  EXPECT_EQ(Links(r)->viewFirstRow, 7);
  // Another view of the same node starts where this one stood.
  auto* again = static_cast<CCorvelLinksView*>(CCorvelLinksView::Class()->create(&r.window, r.rig.doc.get()));
  ASSERT_NE(again, nullptr);
  again->BindNodeView(r.LinksUi());
  EXPECT_EQ(again->Page(), 3);
  EXPECT_EQ(again->RowLink(0), 7);
  EXPECT_FALSE(again->RowControls(0).ccBar.isHidden());
  // So does this one when it comes back to the node from another.
  r.view->BindNodeView(PresetUi(r.rig, 1));
  EXPECT_EQ(r.view->RowLink(0), CCorvelLinksView::kNoLink) << "no links node, no rows";
  r.view->BindNodeView(r.LinksUi());
  EXPECT_EQ(r.view->RowLink(0), 7);
  EXPECT_EQ(r.view->RowControls(0).number.WindowText(), QStringLiteral("8"));
  delete again;
}

TEST(LinksViewInput, ScreenshotOfOutlinedRows) {
  LinksRig r(6);
  r.window.show();
  Links(r)->SetSelectedLinks({1, 2});
  r.view->OnIdleUpdate();
  r.view->OnSelectAll();
  Links(r)->SetSelectedLinks({1, 2});
  for (int row = 0; row < CCorvelLinksView::kRows; ++row) r.view->UpdateRowHighlight(row);
  PresetDrag one(r, {0});
  r.view->OnDragOverPreset(one.payload, RowBackdrop(4));
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(r.window.grab().save(QString::fromStdString((out / "links-view-outlines.png").string())));
  r.view->ClearDropRow();
}

TEST(LinksViewInput, ARightDragAsksWhatTheDropShouldDo) {
  LinksRig r(1);
  r.window.show();
  MenuScript menus;
  PresetDrag one(r, {0});
  const QPoint empty = RowBackdrop(4), link = RowBackdrop(0);
  QDragEnterEvent right(empty, Qt::CopyAction, one.data.get(), Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(r.view, &right);
  EXPECT_TRUE(right.isAccepted());
  menus.answer = 32799;  // Cancel
  EXPECT_EQ(r.view->OnDropPreset(one.payload, empty), 0);
  ASSERT_EQ(menus.shown.size(), 1u);
  EXPECT_TRUE(menus.Has(0, 32795, true)) << "New Link";
  EXPECT_EQ(Links(r)->PresetNode()->GetLinkCount(), 1);
  menus.answer = 32795;
  EXPECT_EQ(r.view->OnDropPreset(one.payload, empty), 1);
  EXPECT_EQ(Links(r)->PresetNode()->GetLinkCount(), 2);
  // Onto a link the question is whether to relink it.
  menus.answer = 32806;  // Select
  EXPECT_EQ(r.view->OnDropPreset(one.payload, link), 1);
  ASSERT_EQ(menus.shown.size(), 3u);
  EXPECT_TRUE(menus.Has(2, 32799, true)) << "Cancel";
  EXPECT_EQ(r.Link(0, 23), V::Int(0));
}

TEST(LinksViewInput, ThePresetPickersListTheLinksOwnMemory) {
  LinksRig r(1);
  auto picker = r.view->RowControls(0).preset.CreateDialog();
  ASSERT_NE(picker, nullptr);
  CorvelNode* presets = r.rig.Instrument()->FindMemoryFolder(CCorvelClipboard::kPresets);
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(picker->Folder(), r.rig.map.Find(presets));
}
