// The region list of the acquire dialog and the markers that stand for its
// rows on the waveform: rows and markers are made and removed together, and
// a row's frames, selection and lock always equal its markers'.
#include <QHeaderView>

#include "app/BusyCursor.h"
#include "app/CRestrictedEdit.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "dialogs/CAcquireDialog.h"
#include "dialogs/CorvelSmallDialogs.h"
#include "dialogs/TonegrabRegions.h"
#include "dsp/CTonegrab.h"
#include "host/audio/CorvelASIO.h"
#include "host/hub/CorvelNexus.h"
#include "dsp/ImportBatch.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelSample.h"
#include "views/sampleeditor/CWaveformDisplay.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"

namespace {
constexpr int kNameLimit = 32;
constexpr int kIdsDeleteExistingRegions = 1210;
constexpr int kFirstKey = 21;

GateRegion RegionOf(const AcquisitionListItem* row) { return {row->Start(), row->End()}; }
}  // namespace

// The cast relies on this list holding only AcquisitionListItem rows; an entry without a row gives
// null, which callers check.
AcquisitionListItem* CAcquireDialog::Region(int item) const { return static_cast<AcquisitionListItem*>(RowAt(item)); }

int CAcquireDialog::FindItem(const AcquisitionListItem* row) const {
  for (int i = 0; i < ItemCount(); ++i)
    if (RowAt(i) == row) return i;
  return -1;
}

// Copies from the row to its markers, never back, so the row must be changed first. Either marker
// may be absent.
void CAcquireDialog::SyncMarkers(AcquisitionListItem* row) {
  WaveformMarker *start = nullptr, *end = nullptr;
  FindRegionMarkers(markers_, row, &start, &end);
  for (WaveformMarker* m : {start, end})
    if (m) {
      m->highlighted = row->IsSelected();
      m->locked = row->IsChecked();
    }
}

AcquisitionListItem* CAcquireDialog::AddRegion(const GateRegion& region, bool highlighted) {
  auto owned = std::make_unique<AcquisitionListItem>();
  owned->SetRecording(Source());
  owned->SetSelected(true);
  owned->SetStart(region.first);
  owned->SetEnd(region.last);
  return AddRow(std::move(owned), highlighted);
}

// Takes over the row and returns a plain pointer to it, or null if no entry was made; the list
// keeps the ownership. The pointer is fetched before the move because owned is empty afterwards.
AcquisitionListItem* CAcquireDialog::AddRow(std::unique_ptr<AcquisitionListItem> owned, bool highlighted) {
  AcquisitionListItem* row = owned.get();
  ImportListEntry* entry = AppendRow(std::move(owned));
  if (!entry) return nullptr;
  AppendRegionMarkers(markers_, row, {row->Start(), row->End()}, highlighted, false);
  // Changing flags or check state makes the tree widget report an item change; while syncing_ is
  // set, OnListItemChanged ignores it. The selection below is made outside the guard so that
  // OnListStateChanged can see it.
  syncing_ = true;
  entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
  entry->setCheckState(0, Qt::Unchecked);
  syncing_ = false;
  entry->setSelected(true);
  regionsUnsaved_ = true;
  return row;
}

void CAcquireDialog::BuildTonegrabRegions() {
  const CTonegrabProgram* plan = CTonegrab::CurrentProgram();
  if (!plan) return;
  // The take lags the notes by the driver's input buffer.
  CorvelNexus* hub = bridge_ ? bridge_->Hub() : nullptr;
  // Without a hub or an ASIO driver there is no delay to allow for, so 0 is passed on.
  const int buffer = hub && hub->Asio() ? hub->Asio()->PreferredBufferSize() : 0;
  // The leading colons pick the free function of the same name; without them the call would mean
  // this method.
  for (auto& row : ::BuildTonegrabRegions(*plan, static_cast<int>(EngineRate()), buffer, Source())) {
    if (AddRow(std::move(row), true)) regionsUnsaved_ = true;
  }
  UpdateControls();
}

// The order matters: the dragged marker is let go before its storage is removed, and the markers
// go while the row that identifies them still exists.
void CAcquireDialog::DeleteItem(int item) {
  ImportListEntry* entry = Entry(item);
  if (!entry) return;
  if (auto* row = static_cast<AcquisitionListItem*>(entry->Row())) {
    if (dragged_ && dragged_->owner == row) dragged_ = nullptr;
    RemoveRegionMarkers(markers_, row);
    display_->update();
    timeRuler_->update();
    entry->DeleteRow();
  }
  syncing_ = true;
  // takeTopLevelItem only detaches the entry and hands it to the caller, hence the delete. The
  // guard keeps OnListStateChanged from walking the list in the middle of the removal.
  delete list_->takeTopLevelItem(item);
  syncing_ = false;
  // Posted rather than called, so that a run of deletions is finished before the list change is
  // dealt with.
  CorvelPostMessage(this, UWM_ACQUIRE_LIST_CHANGED);
}

// Removes from the end so that no remaining entry has to shift. Clearing the markers afterwards
// also drops those that belong to no row.
void CAcquireDialog::DeleteAllItems() {
  while (ItemCount() > 0) DeleteItem(ItemCount() - 1);
  markers_.clear();
}

void CAcquireDialog::DeleteSelectedItems() {
  // Each deletion shifts the indexes behind it, so the search starts again from the top until no
  // selected entry is left.
  for (;;) {
    int first = -1;
    for (int i = 0; i < ItemCount() && first < 0; ++i)
      if (Entry(i)->isSelected()) first = i;
    if (first < 0) break;
    DeleteItem(first);
  }
  UpdateControls();
}

void CAcquireDialog::OnListStateChanged() {
  if (syncing_) return;
  bool changed = false;
  for (int i = 0; i < ItemCount(); ++i) {
    AcquisitionListItem* row = Region(i);
    const bool selected = Entry(i)->isSelected();
    // Only rows whose stored state differs from the list are touched, and without a difference the
    // waveform is not redrawn.
    if (!row || row->IsSelected() == selected) continue;
    row->SetSelected(selected);
    SyncMarkers(row);
    changed = true;
  }
  if (changed) Invalidate();
  UpdateControls();
}

void CAcquireDialog::OnListItemChanged(QTreeWidgetItem* item) {
  if (syncing_) return;
  auto* entry = static_cast<ImportListEntry*>(item);
  auto* row = static_cast<AcquisitionListItem*>(entry->Row());
  if (!row) return;
  const bool locked = entry->checkState(0) == Qt::Checked;
  // Item changes that leave the lock box alone, such as a new text, end here.
  if (row->IsChecked() == locked) return;
  row->SetChecked(locked);
  SyncMarkers(row);
  Invalidate();
}

void CAcquireDialog::SortByStartColumn() { OnColumnClick(2); }

void CAcquireDialog::SelectRow(int item) {
  ImportListEntry* entry = Entry(item);
  if (!entry) return;
  list_->clearSelection();
  UpdateControls();
  entry->setSelected(true);
  // NoUpdate makes the entry current without letting that change the selection just set.
  list_->setCurrentItem(entry, 0, QItemSelectionModel::NoUpdate);
  list_->scrollToItem(entry);
}

// The range comes from the markers, so a row that lacks one of its two leaves the view alone.
void CAcquireDialog::ShowRegion(const AcquisitionListItem* row) {
  WaveformMarker *start = nullptr, *end = nullptr;
  FindRegionMarkers(markers_, row, &start, &end);
  if (start && end) display_->ShowRange(start->frame, end->frame);
  UpdateControls();
}

// --- regions from the waveform ----------------------------------------------------

void CAcquireDialog::OnSelectionEnded() {
  // A selection whose start and end are the same frame is still accepted; a negative start or a
  // reversed one is not.
  if (display_->HasSelection() && display_->SelectionStart() >= 0 &&
      display_->SelectionEnd() >= display_->SelectionStart()) {
    const int s = display_->SelectionStart();
    const int e = display_->SelectionEnd();
    bool reaches = false;
    for (int i = 0; i < ItemCount() && !reaches; ++i)
      if (AcquisitionListItem* row = Region(i)) reaches = SelectionReachesInto(s, e, RegionOf(row));
    // A drag that reaches into an existing region adds nothing. Otherwise the old selection is
    // cleared first, so that the new region ends up as the only selected one.
    if (!reaches) {
      list_->clearSelection();
      UpdateControls();
      if (AddRegion({s, e}, true)) {
        SortByStartColumn();
        regionsUnsaved_ = true;
        Invalidate();
      }
    }
  }
  // The display never keeps a selection: a drag made a region or nothing.
  display_->ClearSelection(false);
  display_->update();
  UpdateControls();
}

void CAcquireDialog::OnWaveformDoubleClick(int x) {
  if (!display_->HasData()) return;
  const int frame = display_->XToFrame(std::clamp(x, 0, std::max(display_->width() - 1, 0)));
  for (int i = 0; i < ItemCount(); ++i) {
    AcquisitionListItem* row = Region(i);
    // Both edges belong to the region: one from 100 to 200 is hit at frame 200 too. Where several
    // match, the first in list order is taken.
    if (row && row->Start() <= frame && frame <= row->End()) {
      SelectRow(i);
      ShowRegion(row);
      return;
    }
  }
}

// A click on the name always shows the region; editing starts only if the row is also the current
// one and the sole selection. Clicks on the lock box or on other columns do nothing here.
void CAcquireDialog::OnListClickAt(int item, int column, bool onLockBox) {
  AcquisitionListItem* row = Region(item);
  if (!row || column != 0 || onLockBox) return;
  ShowRegion(row);
  // A press on the name of the row that is already current edits it.
  if (Entry(item) == list_->currentItem() && Entry(item)->isSelected() && list_->selectedItems().size() == 1) {
    CInPlaceEdit* edit =
        CInPlaceEdit::EditCell(list_, item, 0, [this](const CorvelEndLabelEdit& end) { OnEndLabelEdit(end); });
    if (edit) {
      edit->setMaxLength(kNameLimit);
      labelEditor_ = edit;
    }
  }
}

// Column 0 takes the typed name from the entry into the row. For column 2, the start, and column
// 3, the end, the frame is read from the row, limited, and then written back to row, marker and
// cell.
void CAcquireDialog::OnItemEdited(int item, int column) {
  ImportListEntry* entry = Entry(item);
  auto* row = entry ? static_cast<AcquisitionListItem*>(entry->Row()) : nullptr;
  if (!row) return;
  if (column == 0) {
    row->SetName(entry->text(0).toStdU16String());
    return;
  }
  if (column != 2 && column != 3) return;
  const bool start = column == 2;
  // Without a recording the limit passed on is 0 frames.
  const int frames = Source() ? Source()->GetFrameCount() : 0;
  const int frame = ClampRegionEdge(start, start ? row->Start() : row->End(), RegionOf(row), frames);
  if (start)
    row->SetStart(frame);
  else
    row->SetEnd(frame);
  WaveformMarker *first = nullptr, *last = nullptr;
  FindRegionMarkers(markers_, row, &first, &last);
  if (WaveformMarker* m = start ? first : last) m->frame = frame;
  // Limiting may have changed the frame, so the cell is filled again from the row.
  entry->UpdateRow();
  Invalidate();
}

// --- markers on the time ruler ----------------------------------------------------

void CAcquireDialog::OnMarkerGrabbed() {
  dragged_ = timeRuler_->DraggedMarker();
  if (!dragged_) return;
  const WaveformMarker* partner = RegionPartner(markers_, dragged_);
  // Markers are compared by address, so exactly the grabbed one and its partner light up, and all
  // others go dark. Without a partner only the grabbed one does.
  for (WaveformMarker& m : markers_) m.highlighted = &m == dragged_ || &m == partner;
  update();
  const int item = FindItem(static_cast<const AcquisitionListItem*>(dragged_->owner));
  if (item >= 0) SelectRow(item);
}

void CAcquireDialog::OnMarkerMoved() {
  const WaveformMarker* m = timeRuler_->DraggedMarker();
  // If the ruler no longer reports a dragged marker, the one remembered by OnMarkerGrabbed is
  // used.
  if (!m) m = dragged_;
  if (!m) return;
  const int item = FindItem(static_cast<const AcquisitionListItem*>(m->owner));
  AcquisitionListItem* row = Region(item);
  if (!row) return;
  // The loop marker types stand for the edges of a region here; other markers change no frames.
  if (m->type == kMarkerLoopStart)
    row->SetStart(m->frame);
  else if (m->type == kMarkerLoopEnd)
    row->SetEnd(m->frame);
  Entry(item)->UpdateRow();
  // repaint draws at once instead of waiting for the event loop, so the numbers keep up with the
  // drag.
  list_->viewport()->repaint();
}

void CAcquireDialog::OnMarkerReleased() { dragged_ = nullptr; }

// --- the gate -----------------------------------------------------------------------

void CAcquireDialog::OnApplyGate() {
  BusyCursor busy;
  CCorvelSample* source = Source();
  const int frames = source ? source->GetFrameCount() : 0;
  // Each step depends on the one before: no recording means 0 frames, then no left channel, then
  // no right one, and the scan gets a length of 0.
  const float* left = frames > 0 ? source->GetLeftFloats() : nullptr;
  const float* right = left && source->IsStereo() ? source->GetRightFloats() : nullptr;
  const uint32_t rate = EngineRate();
  const std::vector<GateRegion> found =
      ScanLevelGate(left, right, left ? frames : 0, display_->ZeroThreshold(),
                    MillisecondsToFrames(preSpin_->PosFromBuddy(), rate),
                    MillisecondsToFrames(holdSpin_->PosFromBuddy(), rate));
  if (found.empty()) return;

  std::vector<int> overlapped;
  for (int i = 0; i < ItemCount(); ++i) {
    AcquisitionListItem* row = Region(i);
    if (!row) continue;
    for (const GateRegion& r : found)
      if (RegionsOverlap(r, RegionOf(row))) {
        overlapped.push_back(i);
        // One hit is enough. A row overlapping two found regions must be listed once, or its index
        // would be deleted twice.
        break;
      }
  }
  if (!overlapped.empty()) {
    const int answer = CorvelShowMessage(kMsgOverlappingRegions, CorvelSystemIcon::kQuestion,
                                         {kIdsDeleteExistingRegions, kIdsCancel | kMsgBoxDefault | kMsgBoxCancel});
    // Nothing has been changed yet, so any other answer leaves the list as it was.
    if (answer != kIdsDeleteExistingRegions) return;
    // Goes from the highest index down so that the rest stay valid: with 1 and 4 listed, deleting
    // 1 first would move row 4 to 3.
    for (auto it = overlapped.rbegin(); it != overlapped.rend(); ++it) DeleteItem(*it);
  }

  list_->setUpdatesEnabled(false);
  for (const GateRegion& r : found) AddRegion(r, true);
  // Sorted once after all regions are in, with list updates off so that the intermediate states
  // are not drawn.
  SortByStartColumn();
  list_->setUpdatesEnabled(true);
  Invalidate();
  UpdateControls();
  regionsUnsaved_ = true;
}

// --- keys, names, locks and selection -------------------------------------------------

void CAcquireDialog::OnSetKeys() {
  BusyCursor busy;
  // One assigner serves all selected rows in list order, starting from kFirstKey as the previous
  // key.
  OriginalKeyAssigner assigner(kKeyFromPitch, ItemCount());
  assigner.SetStrategy(kKeyFromPitch);
  assigner.SetPrevious(kFirstKey);
  for (int i = 0; i < ItemCount(); ++i)
    if (AcquisitionListItem* row = Region(i); row && Entry(i)->isSelected()) {
      assigner(*row);
      Entry(i)->UpdateRow();
    }
  // Sorting waits until the loop is done, since reordering inside it would make the index skip or
  // repeat rows.
  SortItems();
}

void CAcquireDialog::OnSetNames() {
  CGenerateNamesDialog names(this);
  if (names.Run() != QDialog::Accepted) return;
  update();
  NameRegions(names.baseName, names.includeOriginalKey != 0);
}

void CAcquireDialog::NameRegions(const std::u16string& base, bool includeKey) {
  const std::u16string prefix = RegionNamePrefix(base);
  // Counts only the rows that get a number: if rows 0, 2 and 5 are selected, they end in 1, 2 and
  // 3. With includeKey the counter is not used, and rows with equal key text get equal names.
  int n = 0;
  for (int i = 0; i < ItemCount(); ++i) {
    AcquisitionListItem* row = Region(i);
    if (!row || !Entry(i)->isSelected()) continue;
    row->SetName(prefix + (includeKey ? row->KeyText() : QString::number(++n).toStdU16String()));
    Entry(i)->UpdateRow();
  }
  SortItems();
}

void CAcquireDialog::OnLockAll(bool locked) {
  // syncing_ is not set here, so OnListItemChanged can pass each new lock on to the row and its
  // markers.
  for (int i = 0; i < ItemCount(); ++i) Entry(i)->setCheckState(0, locked ? Qt::Checked : Qt::Unchecked);
  UpdateControls();
}

void CAcquireDialog::OnSelectAll(bool selected) {
  // Likewise left unguarded, so that OnListStateChanged can carry the selection to rows and
  // markers.
  for (int i = 0; i < ItemCount(); ++i) Entry(i)->setSelected(selected);
  UpdateControls();
}
