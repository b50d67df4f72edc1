// How the user works with the links view's rows: the selection by clicks,
// Select All and Open Preset, scrolling the selection into view, the row
// menus, the row outlines and the presets dropped from the browser.
#include <QContextMenuEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <memory>

#include "app/CMainFrame.h"
#include "app/CorvelChildControl.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryLinksUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "commands/K7LinkCommands.h"
#include "model/CorvelClipboard.h"
#include "resources/CorvelResources.h"
#include "views/links/CCorvelLinksView.h"

namespace {
// The sides of row 0, with right and bottom exclusive. Each further row lies kRowStep lower, and
// as 67 - 51 is also 16, the rows touch without gaps.
constexpr int kRowLeft = 5, kRowTop = 51, kRowRight = 669, kRowBottom = 67, kRowStep = 16;
// Alpha comes first in a QRgb: 0xC8 is 200 of 255, so the controls under an outline still show
// through a little.
constexpr QRgb kOutlineColour = 0xC8D42456;
constexpr int kLinkPresetParameter = 23;
// The commands of the right-drag menus.
constexpr int kCmdDropNewLink = 32795;
constexpr int kCmdDropSelect = 32806;

// Widening char by char is enough here, because std::to_string of an int gives only ASCII digits
// and perhaps a minus sign.
std::u16string Decimal(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Returns the first submenu of a loaded menu bar, or null when the bar is null or has none, so
// callers need only one test.
QMenu* FirstPopupOf(QMenu* bar) {
  if (!bar) return nullptr;
  for (QAction* a : bar->actions())
    if (a->menu()) return a->menu();
  return nullptr;
}

bool IsLinkClipboardCommand(int id) { return id == 57635 || id == 57634 || id == 57637; }

// The dragged bridges of a memory preset drag, while its drag runs.
const std::vector<CCorvelUiBridge*>* DraggedPresets(const QByteArray& data) {
  // An empty list is turned into null as well, so a non-null result has at least one entry and the
  // drop code may call front() on it.
  const auto* list = CCorvelUiBridgeDataSource::FromPayload(data);
  return list && !list->empty() ? list : nullptr;
}
}  // namespace

CCorvelLinksView::Outlines::Outlines(CCorvelLinksView* view) : QWidget(view), view_(view) {
  // The overlay lies over the row controls, so it must let the mouse through to them and must not
  // fill its own background, or it would hide them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
}

void CCorvelLinksView::Outlines::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The overlay moves with the controls: it paints in unscrolled coordinates.
  view_->DrawOverlay(p);
}

// --- rows ----------------------------------------------------------------------------------

QRect CCorvelLinksView::RowRect(int row) {
  // QRect's two-corner constructor takes inclusive corners, hence the -1. Row 0 covers y 51 to 66
  // and row 1 covers y 67 to 82.
  return QRect(QPoint(kRowLeft, kRowTop + kRowStep * row), QPoint(kRowRight - 1, kRowBottom - 1 + kRowStep * row));
}

int CCorvelLinksView::RowAt(const QPoint& clientPoint) const {
  // The scroll position is added before the test because RowRect is unscrolled. Client y 70 is row
  // 1 when unscrolled, but with the view scrolled down by 16 it becomes 86, which is row 2.
  const QPoint p = DocumentPoint(clientPoint);
  for (int r = 0; r < kRows; ++r)
    if (RowRect(r).contains(p)) return r;
  return -1;
}

void CCorvelLinksView::InvalidateRow(int row, bool erase) {
  if (row < 0 || row >= kRows) return;
  // The outline lies one pixel above the row and reaches its bottom.
  const QRect r = RowRect(row).adjusted(0, -1, 0, 1);
  // The overlay takes the unscrolled rectangle, while the view's own update below needs client
  // coordinates and so subtracts the scroll position.
  if (outlines_) outlines_->update(r);
  if (erase) update(r.translated(-ScrollPosition()));
}

void CCorvelLinksView::SetRowHighlight(int row, bool on) {
  // An unchanged state returns early, so the loops that refresh all rows after a change repaint
  // only the rows that differ.
  if (row < 0 || row >= kRows || highlights_[static_cast<size_t>(row)] == on) return;
  highlights_[static_cast<size_t>(row)] = on;
  InvalidateRow(row, !on);
}

void CCorvelLinksView::UpdateRowHighlight(int row) {
  if (row < 0 || row >= kRows) return;
  const uint16_t link = rowTable_[static_cast<size_t>(row)];
  // The highlight is derived from the bridge's selected link numbers, not kept per row. It must
  // therefore be worked out again whenever the selection or the row table changes.
  SetRowHighlight(row, link != kNoLink && links_ && links_->SelectedLinks().count(link) > 0);
}

void CCorvelLinksView::DrawOverlay(QPainter& p) {
  QPen pen(QColor::fromRgba(kOutlineColour));
  pen.setWidth(1);
  p.save();
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  for (int r = 0; r < kRows; ++r) {
    // The row table is checked again, so a row that has lost its link shows no outline even while
    // its flag is still set.
    const bool highlighted = highlights_[static_cast<size_t>(r)] && rowTable_[static_cast<size_t>(r)] != kNoLink;
    // drawRect with a one pixel pen covers one pixel more than the given size each way, so 663 by
    // 15 paints 664 by 16. For row 0 that is y 50 to 65, one pixel above the row's rectangle.
    if (highlighted || r == dropRow_) p.drawRect(QRect(5, 50 + kRowStep * r, 663, 15));
  }
  p.restore();
}

// --- selection ------------------------------------------------------------------------------

void CCorvelLinksView::SelectRow(int row, bool shift, bool ctrl, bool keepSelected) {
  if (row < 0 || row >= kRows || !links_) return;
  const uint16_t link = rowTable_[static_cast<size_t>(row)];
  if (link == kNoLink) return;
  // The selection holds link numbers, and so does anchor_. Both stay meaningful when scrolling
  // puts other links on the rows.
  const CorvelNumberSet& selected = links_->SelectedLinks();
  if (ctrl) {
    // The only link stays as it is: the preset always has it to edit.
    if (LinkCount() != 1) {
      if (selected.count(link)) {
        // The toggle edits a copy and hands the bridge the whole new set, as the current one is
        // only readable here.
        CorvelNumberSet rest = selected;
        rest.erase(link);
        links_->SetSelectedLinks(rest);
      } else {
        links_->AddSelectedLinks({link});
      }
      anchor_ = link;
    }
  } else if (shift) {
    if (anchor_ < 0) {
      // The nearest selected link, looking both ways at once.
      int lo = std::max(link - 1, 0), hi = link + 1;
      // Steps outwards from the clicked link and tests the lower side first, so it wins a tie. For
      // link 10 with 7 and 12 selected, 9 and 11 fail, then 8 fails and 12 becomes the anchor.
      // When both sides have reached their limits the anchor is 0, which also ends the loop when
      // nothing is selected.
      for (;;) {
        if (selected.count(static_cast<uint16_t>(lo))) {
          anchor_ = lo;
          break;
        }
        if (selected.count(static_cast<uint16_t>(hi))) {
          anchor_ = hi;
          break;
        }
        lo = std::max(lo - 1, 0);
        hi = std::min(hi + 1, kPresetPartLimit - 1);
        if (lo == 0 && hi == kPresetPartLimit - 1) {
          anchor_ = 0;
          break;
        }
      }
    }
    // The range replaces the selection and the anchor stays, so a further shift click spans from
    // the same link. Anchor 12 and link 10 select 10, 11 and 12. A shift click on the anchor
    // itself changes nothing.
    if (anchor_ != link) {
      CorvelNumberSet range;
      for (int i = std::min<int>(anchor_, link); i <= std::max<int>(anchor_, link); ++i)
        range.insert(static_cast<uint16_t>(i));
      links_->SetSelectedLinks(range);
    }
  } else if (!(keepSelected && selected.count(link))) {
    links_->SetSelectedLinks({link});
    anchor_ = link;
  }
  for (int r = 0; r < kRows; ++r) UpdateRowHighlight(r);
}

void CCorvelLinksView::OnSelectAll() {
  if (!node_ || !links_) return;
  CorvelNumberSet all;
  for (int i = 0; i < LinkCount(); ++i) all.insert(static_cast<uint16_t>(i));
  links_->SetSelectedLinks(all);
  for (int r = 0; r < kRows; ++r) UpdateRowHighlight(r);
  ScrollSelectionIntoView();
}

void CCorvelLinksView::ScrollSelectionIntoView() {
  UpdateScrollRange();
  if (links_ && !links_->SelectedLinks().empty()) {
    // The set is ordered, so its two ends decide whether all of it is in view. With links 0 to 30
    // shown and 5 and 40 selected, 40 is outside and the view scrolls to 5.
    const int first = *links_->SelectedLinks().begin(), last = *links_->SelectedLinks().rbegin();
    const int top = firstShown_, bottom = firstShown_ + kRows - 1;
    if (first < top || first > bottom || last < top || last > bottom)
      scrollbar_.SetValue(0, ControlValue::Int(first), true, false);
  }
  RebindAfterScroll();
}

void CCorvelLinksView::RebindAfterScroll() {
  // Does nothing while the position is the one already bound. Code that needs the rows bound again
  // at the same position must first make firstShown_ differ, as OnObjectsAddedDeleted does.
  if (scrollbar_.Position() == firstShown_) return;
  firstShown_ = scrollbar_.Position();
  FillRowTable();
  BindParameters();
  // Only what is shown is read: one read per link of the rows.
  ApplyParameterBlock(Bindings(), false);
  AfterValuesRead();
  UpdateControlStates();
  // The rows may now stand for other links, so the highlights are refreshed after the row table
  // has been filled.
  for (int r = 0; r < kRows; ++r) UpdateRowHighlight(r);
}

// --- opening the linked preset --------------------------------------------------------------

CorvelNode* CCorvelLinksView::LinkedPresetNode(int row) const {
  if (row < 0 || row >= kRows || rowTable_[static_cast<size_t>(row)] == kNoLink || !links_) return nullptr;
  // The preset number comes from the row's control, so this works only for links that are on a
  // row; OnOpenPreset reads the parameter instead.
  return MemoryPresetNode(rows_[static_cast<size_t>(row)]->preset.Value(0).AsInt());
}

CorvelNode* CCorvelLinksView::MemoryPresetNode(int number) const {
  // The range test must come before the cast to uint16_t below, which would otherwise turn a
  // number such as 65536 into preset 0.
  if (number < 0 || number > 0xFFFF || !links_) return nullptr;
  CorvelInstrumentNode* instrument = links_->FindInstrumentNode();
  CorvelNode* folder = instrument ? instrument->FindMemoryFolder(CCorvelClipboard::kPresets) : nullptr;
  if (!folder) return nullptr;
  // The folder's children are looked up by number, so it has to be populated before the search.
  folder->EnsurePopulated();
  return folder->FindChildByNumber(static_cast<uint16_t>(number));
}

void CCorvelLinksView::OpenNode(CorvelNode* node) {
  // A null node is allowed and ends in doing nothing, so callers pass on the result of a failed
  // lookup unchecked.
  CCorvelUiBridge* ui = node && links_ ? links_->FindBridge(node) : nullptr;
  CorvelBridgeFrame* frame = links_ ? links_->GetMainFrame() : nullptr;
  if (ui && frame) frame->SelectNode(ui);
}

void CCorvelLinksView::OpenLinkedPreset(int row) { OpenNode(LinkedPresetNode(row)); }

void CCorvelLinksView::OnOpenPreset() {
  // Just one link must be selected, the same condition under which OnUpdateCommand enables the
  // command. That link may be scrolled out of view, so no row is used.
  if (!links_ || links_->SelectedLinks().size() != 1) return;
  const uint16_t link = *links_->SelectedLinks().begin();
  // Read anew: the link may have been relinked since the rows were read.
  const uint64_t id = MakeEditorParamId(kLinkPresetParameter, link, 0xFFFF);
  ControlValue number;
  if (ReadValues(&id, &number, 1)) OpenNode(MemoryPresetNode(number.AsInt()));
}

bool CCorvelLinksView::OnCommand(int id) {
  if (id == kCmdSelectAll) {
    OnSelectAll();
    return true;
  }
  if (id == kCmdOpenPreset) {
    OnOpenPreset();
    return true;
  }
  // Cut, Copy and Paste here are the links', not a section's.
  if (IsLinkClipboardCommand(id)) return links_ && links_->OnCommand(id);
  return CCorvelEditorView::OnCommand(id);
}

bool CCorvelLinksView::OnUpdateCommand(CorvelCommandUpdate* update) {
  if (update && update->id == kCmdSelectAll) {
    update->enabled = links_ && LinkCount() > 0;
    return true;
  }
  if (update && update->id == kCmdOpenPreset) {
    update->enabled = links_ && links_->SelectedLinks().size() == 1;
    return true;
  }
  if (update && IsLinkClipboardCommand(update->id)) {
    // When the bridge is missing or does not answer, the command is disabled and still reported as
    // handled, so the base class never enables it for something else.
    if (links_ && links_->OnUpdateCommand(update)) return true;
    update->enabled = false;
    return true;
  }
  return CCorvelEditorView::OnUpdateCommand(update);
}

// --- changes of the link list and the idle pass ------------------------------------------

void CCorvelLinksView::OnObjectsAddedDeleted(const ChangeRecord& record) {
  if (!links_ || record.address.type != kTagLink || record.address.index != Preset()) return;
  const int32_t link = record.address.subIndex;
  // Checked before the cast to uint16_t, so that a negative or too large sub-index cannot wrap
  // round to another link's number.
  if (link < 0 || link >= kPresetPartLimit) return;
  const auto index = static_cast<uint16_t>(link);
  if (record.kind == kChangeAdded) {
    // The links after an inserted one move up by one; the new one joins the selection.
    links_->OnLinkInserted(index);
    links_->AddSelectedLinks({index});
  } else if (record.kind == kChangeDeleted) {
    links_->OnLinkRemoved(index);
    const int count = LinkCount();
    // If the deletion emptied the selection, the link now at the same number is chosen, or the
    // last one. With index 4 and a count of 4 that is link 3.
    if (links_->SelectedLinks().empty() && count > 0)
      links_->SetSelectedLinks({static_cast<uint16_t>(std::min<int>(index, count - 1))});
  } else {
    return;
  }
  firstShown_ = -1;  // the next rebinding always runs
  pending_ |= kPendingSelection;
  // The rows are not rebound here but in the idle pass, so several links added or deleted in a row
  // cost one rebinding.
  CorvelKickIdle(this);
}

void CCorvelLinksView::OnIdleUpdate() {
  CCorvelEditorView::OnIdleUpdate();
  if (pending_ & kPendingSelection) {
    // The bit is cleared before the work, so a request raised during it is kept for the next pass.
    pending_ &= ~kPendingSelection;
    for (int r = 0; r < kRows; ++r) UpdateRowHighlight(r);
    ScrollSelectionIntoView();
  }
  if (pending_ & kPendingScroll) {
    pending_ &= ~kPendingScroll;
    RebindAfterScroll();
  }
}

// --- mouse ----------------------------------------------------------------------------------

bool CCorvelLinksView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    auto it = rowOf_.find(watched);
    auto* me = static_cast<QMouseEvent*>(e);
    if (it != rowOf_.end() && me->button() == Qt::LeftButton) {
      // On a control of the row the selection of several rows stays, so
      // that the control edits them all. A press the control leaves comes
      // on to the view, which must not take it again.
      filteredPress_ = {true, me->globalPosition().toPoint()};
      SelectRow(it->second, me->modifiers() & Qt::ShiftModifier, me->modifiers() & Qt::ControlModifier, true);
    }
  }
  return CCorvelEditorView::eventFilter(watched, e);
}

void CCorvelLinksView::mousePressEvent(QMouseEvent* e) {
  const bool seen = filteredPress_.first && filteredPress_.second == e->globalPosition().toPoint();
  // The mark is used up by one press, so a later click at the same point is not taken for one that
  // the filter has already handled.
  filteredPress_.first = false;
  if (e->button() == Qt::LeftButton && !seen)
    SelectRow(RowAt(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier,
              false);
  CCorvelEditorView::mousePressEvent(e);
}

void CCorvelLinksView::mouseDoubleClickEvent(QMouseEvent* e) {
  // A point outside the rows gives -1, which LinkedPresetNode answers with null, so nothing opens.
  if (e->button() == Qt::LeftButton) OpenLinkedPreset(RowAt(e->position().toPoint()));
  CCorvelEditorView::mouseDoubleClickEvent(e);
}

void CCorvelLinksView::contextMenuEvent(QContextMenuEvent* e) { OnContextMenuAt(e->globalPos()); }

void CCorvelLinksView::OnContextMenuAt(const QPoint& screenPoint) {
  const int row = RowAt(mapFromGlobal(screenPoint));
  if (row < 0) return;
  const bool link = rowTable_[static_cast<size_t>(row)] != kNoLink;
  // Outlined while its menu is up; the selection itself stays.
  if (link && !highlights_[static_cast<size_t>(row)]) SetRowHighlight(row, true);
  // The loaded bar must live until the end of the method, because the popup and the chosen action
  // are reached through it.
  std::unique_ptr<QMenu> bar(CorvelLoadMenu(link ? kLinkMenu : kEmptyRowMenu));
  QMenu* popup = FirstPopupOf(bar.get());
  if (!popup) return;
  auto* frame = dynamic_cast<CMainFrame*>(window());
  for (QAction* item : popup->actions()) {
    if (item->isSeparator() || !item->data().isValid()) continue;
    CorvelCommandUpdate u;
    u.id = item->data().toInt();
    // The view is asked first and the bridge second. An item that neither of them knows keeps the
    // state it was loaded with.
    if (OnUpdateCommand(&u) || (links_ && links_->OnUpdateCommand(&u))) item->setEnabled(u.enabled);
  }
  QAction* chosen = CorvelTrackMenu(popup, screenPoint);
  if (chosen && chosen->data().isValid()) {
    const int command = chosen->data().toInt();
    // The command goes to the main frame first, then to the view and last to the bridge, and stops
    // at the first that handles it.
    if (!frame || !frame->RouteCommand(command))
      if (!OnCommand(command) && links_) links_->OnCommand(command);
  }
  // Takes back the temporary outline and also shows any selection change the command made.
  for (int r = 0; r < kRows; ++r) UpdateRowHighlight(r);
}

// --- drops of presets -----------------------------------------------------------------------

void CCorvelLinksView::OnCreateHook() {
  DropHandlerEntry entry;
  entry.dragOver = [this](const QByteArray& data, const QPoint& point) { return OnDragOverPreset(data, point); };
  entry.drop = [this](const QByteArray& data, const QPoint& point, int) { return OnDropPreset(data, point); };
  AddDropHandler(CorvelNodeFormatOfKind(kNodeMemoryPreset), std::move(entry));
}

void CCorvelLinksView::ClearDropRow() {
  if (dropRow_ < 0) return;
  const int old = dropRow_;
  dropRow_ = -1;
  InvalidateRow(old, true);
}

int CCorvelLinksView::OnDragOverPreset(const QByteArray& data, const QPoint& clientPoint) {
  const int row = RowAt(clientPoint);
  if (row != dropRow_) ClearDropRow();
  const auto* dragged = DraggedPresets(data);
  if (row < 0 || !dragged || !node_) return kDropNone;
  // An empty row takes any number of presets, one new link for each. A link row, below, takes
  // exactly one, because a link holds a single preset number, and only such a row is outlined as
  // the target.
  if (rowTable_[static_cast<size_t>(row)] == kNoLink) return kDropCopy;
  if (dragged->size() != 1) return kDropNone;
  if (dropRow_ != row) {
    dropRow_ = row;
    InvalidateRow(row, false);
  }
  return kDropCopy;
}

int CCorvelLinksView::OnDropPreset(const QByteArray& data, const QPoint& clientPoint) {
  const int row = RowAt(clientPoint);
  ClearDropRow();
  const auto* dragged = DraggedPresets(data);
  if (row < 0 || !dragged || !node_ || !links_ || !Processor()) return 0;
  const bool empty = rowTable_[static_cast<size_t>(row)] == kNoLink;
  // After a right-button drag the menu must return the one command that fits the row; any other
  // answer, or none, cancels the drop.
  if (rightDrag_ && CorvelAskDropMenu(empty ? kLinkDropMenu : kSelectDropMenu, mapToGlobal(clientPoint)) !=
                        (empty ? kCmdDropNewLink : kCmdDropSelect))
    return 0;
  if (empty) {
    const int links = LinkCount(), voices = node_->GetVoiceCount(), count = static_cast<int>(dragged->size());
    // Links and voices share one limit per preset. With 2000 links, 40 voices and 10 dragged
    // presets the sum is 2050, over 2048, so nothing is added and the message gets 8 and 10.
    if (links + voices + count > kPresetPartLimit) {
      CorvelShowMessage(kMsgNoRoomForLinks, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel},
                        {Decimal(kPresetPartLimit - links - voices), Decimal(count)});
      return 0;
    }
    // The new links become the selection as they come in.
    links_->SetSelectedLinks({});
    CommandList commands;
    for (CCorvelUiBridge* b : *dragged) {
      auto* preset = b ? dynamic_cast<CorvelMemoryPresetNode*>(b->Node()) : nullptr;
      if (preset)
        commands.push_back(std::make_unique<K7AddLinkCommand>(Processor(), static_cast<uint16_t>(Preset()),
                                                              static_cast<uint16_t>(preset->Number())));
    }
    if (commands.empty()) return 0;
    // All new links go in as a single nested command rather than one by one.
    return Processor()->Submit(new NestedCommand(kLabelNewLink, commands), true) ? 1 : 0;
  }
  CCorvelUiBridge* first = dragged->front();
  auto* preset = first ? dynamic_cast<CorvelMemoryPresetNode*>(first->Node()) : nullptr;
  if (!preset) return 0;
  const uint64_t id = rows_[static_cast<size_t>(row)]->preset.Id(0);
  const ControlValue value = ControlValue::Int(preset->Number());
  // Dropping on a link row sets that row's preset parameter through the same call path as an edit,
  // so no new link is made.
  ChangeParameters(&id, &value, 1, kNotifyClicked, nullptr);
  return 1;
}

void CCorvelLinksView::dragMoveEvent(QDragMoveEvent* e) {
  // The button is remembered from the last move that reported one, because it may already be
  // released when the drop arrives and has to choose whether to show the menu.
  if (e->buttons() != Qt::NoButton) rightDrag_ = e->buttons() & Qt::RightButton;
  CCorvelEditorView::dragMoveEvent(e);
}

void CCorvelLinksView::dragLeaveEvent(QDragLeaveEvent* e) {
  ClearDropRow();
  CCorvelEditorView::dragLeaveEvent(e);
}
