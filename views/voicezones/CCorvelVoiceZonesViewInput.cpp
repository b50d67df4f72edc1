// The voice zones view under the mouse: clicks on rows choose the voices and
// zones (Ctrl adds or removes one, Shift a span from the anchor), a press on
// a row's control chooses that row unless it is already chosen, the wheel
// zooms the waveform panel, and a drag held over the rows scrolls the grid
// at its ends and opens a voice it rests on.
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <memory>

#include "app/CMainFrame.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace {
// Ten ticks of 75 ms make about 750 ms of rest before a voice opens; the tick that first records
// the pointer's place is not counted.
constexpr int kHoverTicks = 10;
constexpr int kDragTimerMs = 75;

// The selected number nearest to n, the lower side first, within 0..last; fallback when none.
int NearestSelected(const CorvelNumberSet& set, int n, int last, int fallback) {
  // The search starts one step away, so n itself is never returned here, even when it is selected.
  // With 2 and 8 selected and n at 5, d reaches 3 and 2 is returned, as the lower side is tested
  // first.
  for (int d = 1; n - d >= 0 || n + d <= last; ++d) {
    if (n - d >= 0 && set.count(static_cast<uint16_t>(n - d))) return n - d;
    if (n + d <= last && set.count(static_cast<uint16_t>(n + d))) return n + d;
  }
  return fallback;
}

// Both ends are included and may come in either order: Span(5, 3) gives 3, 4 and 5.
CorvelNumberSet Span(int a, int b) {
  CorvelNumberSet s;
  for (int i = std::min(a, b); i <= std::max(a, b); ++i) s.insert(static_cast<uint16_t>(i));
  return s;
}
}  // namespace

// Shared by presses on the grid and, with fromChild set, by presses on a row's control. Ctrl is
// tested before Shift, so both together act as Ctrl. The anchors are the fixed ends of later Shift
// spans, with -1 for none. An empty row returns early; past that check every path reports a
// selection change, even if nothing moved.
void CCorvelVoiceZonesView::ClickRow(int r, bool shift, bool ctrl, bool fromChild) {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || r < 0 || r >= kRows) return;
  const VoiceZoneRow& row = rows_[static_cast<size_t>(r)];
  if (row.Empty()) return;
  const auto v = static_cast<int>(row.voice);
  const auto voice = static_cast<uint16_t>(v);
  if (row.voiceRow) {
    // A zone anchor does not outlive a click on a voice row; the next Shift click on a zone looks
    // for a new one.
    anchorZone_ = -1;
    if (ctrl) {
      if (!ui->IsVoiceSelected(voice)) {
        ui->AddSelectedVoices({voice});
      } else {
        // With no zones selected, Ctrl on the only selected voice leaves it selected.
        const bool only = ui->SelectedZones().empty() ? ui->SelectedVoices().size() == 1 : ui->SelectedZones().size() == 1;
        if (!only) {
          CorvelNumberSet voices = ui->SelectedVoices();
          voices.erase(voice);
          ui->SetSelectedVoices(voices);
        }
      }
      // The anchor moves here even when the click removed the voice, so the next Shift span starts
      // from this row.
      anchorVoice_ = v;
    } else if (shift) {
      // Without an anchor, the nearest other selected voice becomes one, or voice 0 if there is
      // none. With 3 and 9 selected, Shift on 5 anchors at 3 and selects 3 to 5.
      if (anchorVoice_ < 0) anchorVoice_ = NearestSelected(ui->SelectedVoices(), v, kPresetPartLimit - 1, 0);
      // Shift leaves the anchor where it is, so repeated Shift clicks grow or shrink the span from
      // the same voice.
      if (anchorVoice_ != v) ui->SetSelectedVoices(Span(anchorVoice_, v));
    } else if (!(fromChild && ui->IsVoiceSelected(voice))) {
      ui->SetSelectedVoices({voice});
      anchorVoice_ = v;
    }
  } else {
    const auto z = static_cast<int>(row.zone);
    const auto zone = static_cast<uint16_t>(z);
    if (ctrl) {
      // Unlike the voice case, the last zone can be removed too, which passes an empty set.
      if (ui->IsZoneSelected(voice, zone)) {
        CorvelNumberSet zones = ui->SelectedZones();
        zones.erase(zone);
        ui->SetSelectedZones(voice, zones);
      } else {
        ui->AddSelectedZones(voice, {zone});
      }
      anchorVoice_ = v;
      anchorZone_ = z;
    } else if (shift) {
      // A zone anchor only has meaning inside its own voice, so Shift in another voice drops it.
      if (anchorVoice_ != v) {
        anchorVoice_ = v;
        anchorZone_ = -1;
      }
      if (anchorZone_ < 0) {
        // If this voice is not selected, the selected zones belong to another voice and must not
        // serve as anchors. The empty set then gives zone 0, so Shift on zone 4 selects 0 to 4.
        const CorvelNumberSet zones = ui->IsVoiceSelected(voice) ? ui->SelectedZones() : CorvelNumberSet();
        anchorZone_ = NearestSelected(zones, z, kVoiceZoneLimit - 1, 0);
      }
      if (anchorZone_ != z) ui->SetSelectedZones(voice, Span(anchorZone_, z));
    } else if (!(fromChild && ui->IsZoneSelected(voice, zone))) {
      ui->SetSelectedZones(voice, {zone});
      anchorVoice_ = v;
      anchorZone_ = z;
    }
  }
  OnSelectionChanged(false);
}

void CCorvelVoiceZonesView::mousePressEvent(QMouseEvent* e) {
  // A negative row means the point is outside the rows, and the base class gets the press. A left
  // press on an empty row is still accepted here, although ClickRow does nothing with it.
  const int r = RowAt(e->position().toPoint());
  if (e->button() == Qt::LeftButton && r >= 0) {
    ClickRow(r, e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier, false);
    e->accept();
    return;
  }
  CCorvelEditorView::mousePressEvent(e);
}

bool CCorvelVoiceZonesView::eventFilter(QObject* watched, QEvent* e) {
  // A press on a row's own control chooses the row first, then the control takes it.
  if (e->type() == QEvent::MouseButtonPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    auto* me = static_cast<QMouseEvent*>(e);
    // Only direct children of the view count. The position is relative to the control, so it is
    // mapped to the view before the row is looked up.
    if (w && w->parentWidget() == this && me->button() == Qt::LeftButton) {
      const int r = RowAt(w->mapTo(this, me->position().toPoint()));
      if (r >= 0)
        ClickRow(r, me->modifiers() & Qt::ShiftModifier, me->modifiers() & Qt::ControlModifier, true);
    }
  }
  return CCorvelEditorView::eventFilter(watched, e);
}

// Closing a voice whose zones are selected clears those zones first, while the voice is still
// open, so that no selected zone is left hidden. Voice numbers outside expanded_ are ignored.
void CCorvelVoiceZonesView::SetVoiceExpanded(int voice, bool expanded) {
  if (voice < 0 || static_cast<size_t>(voice) >= expanded_.size()) return;
  if (CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
      ui && !expanded && ui->IsVoiceSelected(static_cast<uint16_t>(voice)) && !ui->SelectedZones().empty()) {
    ui->SetSelectedZones(static_cast<uint16_t>(voice), {});
    OnSelectionChanged(false);
  }
  SetExpanded(voice, expanded);
}

// Finds the screen row that shows a voice, or one of its zones, in rows_ as last filled; -1 means
// it is scrolled away or its voice is collapsed. Passing kNone as the zone asks for the voice's
// own row. One row can be both a voice row and a zone row.
int CCorvelVoiceZonesView::RowOf(uint32_t voice, uint32_t zone) const {
  for (int r = 0; r < kRows; ++r) {
    const VoiceZoneRow& row = rows_[static_cast<size_t>(r)];
    if (row.Empty() || row.voice != voice) continue;
    if (zone == VoiceZoneRow::kNone ? row.voiceRow : (row.zone == zone && row.zoneRow)) return r;
  }
  return -1;
}

// Scrolls only when the first selected voice, or the far end of the selection (last zone, else
// last voice), has no row on screen. A collapsed voice with selected zones is opened on the way.
void CCorvelVoiceZonesView::ScrollSelectionIntoView() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || !scroll_) return;
  UpdateScrollRange();
  if (ui->SelectedVoices().empty()) return;
  // The sets are ordered, so these are the lowest and highest voices; the check above keeps both
  // reads valid.
  const uint16_t vlo = *ui->SelectedVoices().begin(), vhi = *ui->SelectedVoices().rbegin();
  const CorvelNumberSet& zones = ui->SelectedZones();
  const int f = RowOf(vlo, VoiceZoneRow::kNone);
  int g = -1;
  if (!zones.empty()) {
    // Found before the voice opens: the zones of a voice that was collapsed
    // are not on screen, so the grid goes to the zone's line.
    g = RowOf(vlo, *zones.rbegin());
    // Opening the voice adds lines, so the scroll range is worked out again before a position is
    // set.
    if (vlo < expanded_.size() && !expanded_[vlo]) {
      expanded_[vlo] = true;
      top_ = -1;
      UpdateScrollRange();
    }
  } else {
    g = RowOf(vhi, VoiceZoneRow::kNone);
  }
  if (f < 0 || g < 0) {
    // The line is counted over the whole list, not the screen. With zones selected, the first zone
    // is the target rather than its voice.
    const int line = VoiceZoneLineOfItem(ZoneCounts(), expanded_, vlo, zones.empty() ? VoiceZoneRow::kNone : *zones.begin());
    scroll_->SetValue(0, ControlValue::Int(std::max(line, 0)), false, false);
  }
  RefreshRows();
}

void CCorvelVoiceZonesView::wheelEvent(QWheelEvent* e) {
  e->accept();  // the wheel never scrolls the grid
  if (!d_.wave || d_.wave->isHidden()) return;
  // One notch is 120 units, and what is left over is kept for the next event. Two moves of 80 give
  // 0 notches with 80 kept, then 160, which is 1 notch with 40 kept. Division truncates towards
  // zero, so moves the other way add up alike.
  const int sum = wheelRemainder_ + e->angleDelta().y();
  const int notches = sum / 120;
  wheelRemainder_ = sum - 120 * notches;
  if (notches == 0) return;
  if (e->modifiers() & Qt::ControlModifier) {
    d_.waveScroll->ScrollByWheel(3 * notches);
    return;
  }
  const QPoint p = e->position().toPoint();
  // Over the waveform the zoom keeps to the pointer's x; elsewhere in the view it goes one step in
  // or out.
  if (d_.wave->geometry().contains(p))
    d_.wave->ZoomAroundFocus(d_.wave->mapFrom(this, p).x(), notches > 0);
  else
    SetZoom(notches > 0 ? ZoomStepIn(d_.wave->Zoom()) : ZoomStepOut(d_.wave->Zoom()));
  UpdateZoomButtons();
}

void CCorvelVoiceZonesView::dragEnterEvent(QDragEnterEvent* e) {
  hoverCount_ = 0;
  dragTimer_.start(kDragTimerMs);
  CCorvelEditorView::dragEnterEvent(e);
}

void CCorvelVoiceZonesView::OnDragTimer() {
  if (!row_[0].sampleDisplay) return;
  // The scroll offset is added to the pointer and the column alike, so it cancels out in the hit
  // test.
  const QPoint p = mapFromGlobal(QCursor::pos()) + ScrollPosition();
  // The sample column, one pixel taller, row by row.
  const QRect first = row_[0].sampleDisplay->geometry().translated(ScrollPosition()).adjusted(0, 0, 0, 1);
  int r = -1;
  for (int i = 0; i < kRows && r < 0; ++i)
    if (first.translated(0, 16 * i).contains(p)) r = i;
  if (r < 0 || rows_[static_cast<size_t>(r)].Empty()) return;
  const int top = scroll_->Position();
  const int last = scroll_->Maximum(0).AsInt();
  // The first and last screen rows scroll one line per tick while there is somewhere to go. At the
  // end of the range they fall through and can open a voice like other rows.
  if ((r == 0 && top > 0) || (r == kRows - 1 && top < last)) {
    scroll_->SetValue(0, ControlValue::Int(r == 0 ? top - 1 : top + 1), false, false);
    RefreshRows();
    return;
  }
  // Any movement between two ticks starts the rest period again.
  if (p != hoverPoint_) {
    hoverPoint_ = p;
    hoverCount_ = 0;
    return;
  }
  if (++hoverCount_ < kHoverTicks) return;
  hoverCount_ = 0;
  const VoiceZoneRow& row = rows_[static_cast<size_t>(r)];
  if (row.voiceRow && !row.zoneRow && !IsExpanded(static_cast<int>(row.voice))) SetExpanded(static_cast<int>(row.voice), true);
}

// --- the waveform panel's settings ------------------------------------------------------------

void CCorvelVoiceZonesView::ApplyPanelState() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || !d_.wave) return;
  const CVoiceZonesViewState::WaveformPanel& w = ui->ViewState().waveform;
  // One stored flag drives two ruler types: flagsC[1] sets 2 and 3, flagsC[4] sets 1 and 0.
  d_.timeRuler->SetTypeVisibleFlag(2, w.flagsC[1]);
  d_.timeRuler->SetTypeVisibleFlag(3, w.flagsC[1]);
  d_.timeRuler->SetMarkerTypeVisible(4, w.flagsC[2]);
  d_.timeRuler->SetMarkerTypeVisible(1, w.flagsC[4]);
  d_.timeRuler->SetTypeVisibleFlag(0, w.flagsC[4]);
  d_.timeRuler->SetNoteSensitivity(w.scale);
  d_.timeRuler->SetNoteSensitivityLevel(w.detail);
  // Comes after both ruler sensitivities are set, because it reads one of them back to fill the
  // spinner.
  SetCoarseSensitivity(w.flagsC[0]);
  // A stored zoom of 0 leaves the waveform's present zoom alone.
  if (w.origin[0] != 0) d_.wave->SetZoom(w.origin[0], true);
  d_.wave->SetScrollPosition(w.origin[1]);
  // A stored mode out of range goes to the nearest valid one, so 7 becomes 2.
  d_.wave->SetSnapMode(std::clamp(w.mode, 0, 2));
  UpdateZoomButtons();
}

void CCorvelVoiceZonesView::StorePanelState() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || !d_.wave) return;
  CVoiceZonesViewState::WaveformPanel& w = ui->ViewState().waveform;
  // Types 3 and 0 are not read, since ApplyPanelState sets them along with 2 and 1.
  w.flagsC[1] = d_.timeRuler->TypeVisible(2);
  w.flagsC[2] = d_.timeRuler->TypeVisible(4);
  w.flagsC[4] = d_.timeRuler->TypeVisible(1);
  w.scale = d_.timeRuler->NoteSensitivity();
  w.flagsC[0] = d_.beats->Value(0).AsInt() != 0;
  // The spinner holds the level only in coarse mode. Otherwise it holds hundredths of the
  // sensitivity, which would overwrite the stored level with a number of another kind.
  if (w.flagsC[0]) w.detail = d_.sensitivity->Value(0).AsInt();
  w.origin[0] = d_.wave->Zoom();
  w.origin[1] = d_.wave->FirstVisibleFrame();
  w.mode = d_.wave->SnapMode();
}

// Puts the check box, spinner and ruler into the same mode, then reloads the spinner from the
// ruler. Outside coarse mode it shows rounded hundredths: 0.256 becomes 25.6, plus 0.5, cut to 26.
void CCorvelVoiceZonesView::SetCoarseSensitivity(bool coarse) {
  if (!d_.sensitivity) return;
  d_.beats->SetValue(0, ControlValue::Int(coarse ? 1 : 0), false, false);
  if (d_.sensitivity->coarse != coarse) {
    d_.sensitivity->coarse = coarse;
    d_.sensitivity->SetCoarseMode();
  }
  d_.timeRuler->SetCoarseSensitivity(coarse);
  // The spinner shows the ruler's setting of the mode it is in.
  d_.sensitivity->SetModelValue(coarse ? ControlValue::Int(d_.timeRuler->NoteSensitivityLevel())
                                       : ControlValue::Int(static_cast<int>(d_.timeRuler->NoteSensitivity() * 100.0f + 0.5f)));
  d_.sensitivity->Redraw();
}

void CCorvelVoiceZonesView::OnSensitivityChanged() {
  if (!d_.sensitivity) return;
  // The same number means a level or hundredths depending on the mode: outside coarse mode 26 is
  // passed on as 0.26.
  const int v = d_.sensitivity->Value(0).AsInt();
  if (d_.beats->Value(0).AsInt() != 0)
    d_.timeRuler->SetNoteSensitivityLevel(v);
  else
    d_.timeRuler->SetNoteSensitivity(static_cast<float>(v) * 0.01f);
}

// --- context menus ----------------------------------------------------------------------------

void CCorvelVoiceZonesView::SelectRowForMenu(int r) {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || r < 0 || r >= kRows) return;
  const VoiceZoneRow& row = rows_[static_cast<size_t>(r)];
  // A row that is both voice and zone selects the voice. A row that is neither changes nothing and
  // reports nothing.
  if (row.voiceRow)
    ui->SetSelectedVoices({static_cast<uint16_t>(row.voice)});
  else if (row.zoneRow)
    ui->SetSelectedZones(static_cast<uint16_t>(row.voice), {static_cast<uint16_t>(row.zone)});
  else
    return;
  OnSelectionChanged(false);
}

// Returns 0 where no menu belongs. The row with both flags is tested first, as either single test
// would also match it. Outside the rows, only the region page has menus.
int CCorvelVoiceZonesView::ContextMenuAt(const QPoint& point) const {
  if (const int r = RowAt(point); r >= 0) {
    const VoiceZoneRow& row = rows_[static_cast<size_t>(r)];
    if (row.voiceRow && row.zoneRow) return kMenuVoiceZoneRow;
    if (row.voiceRow) return kMenuVoiceRow;
    return row.zoneRow ? kMenuZoneRow : kMenuEmptyRow;
  }
  if (page_ != kPageRegion) return 0;
  auto inside = [&](const QWidget* w) {
    return w && w->isVisible() && QRect(w->mapTo(this, QPoint(0, 0)), w->size()).contains(point);
  };
  if (inside(d_.timeRuler)) return kMenuTimeRuler;
  return inside(d_.wave) ? kMenuRegionEditor : 0;
}

void CCorvelVoiceZonesView::OnContextMenuAt(const QPoint& screenPoint) {
  const QPoint point = mapFromGlobal(screenPoint);
  const int menu = ContextMenuAt(point);
  if (menu == 0) return;
  // An unselected row is selected before the item states are asked for, so they and the command
  // apply to it. A selected row keeps the whole selection.
  if (const int r = RowAt(point); r >= 0 && !rows_[static_cast<size_t>(r)].selected) SelectRowForMenu(r);
  // The popup is reached through this menu, which is owned here until the function returns, so the
  // chosen item can still be read after tracking ends.
  std::unique_ptr<QMenu> bar(CorvelLoadMenu(menu));
  const QList<QAction*> tops = bar ? bar->actions() : QList<QAction*>();
  QMenu* popup = tops.isEmpty() ? nullptr : tops.front()->menu();
  if (!popup) return;
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  // Every item, in the submenus too, shows the state its handler gives it.
  std::vector<QMenu*> pending{popup};
  while (!pending.empty()) {
    QMenu* m = pending.back();
    pending.pop_back();
    for (QAction* item : m->actions()) {
      if (item->menu()) pending.push_back(item->menu());
      if (item->isSeparator() || !item->data().isValid()) continue;
      CorvelCommandUpdate u;
      u.id = item->data().toInt();
      // The view is asked first, then the bridge; an item neither answers for keeps its loaded
      // state.
      if (!OnUpdateCommand(&u) && !(ui && ui->OnUpdateCommand(&u))) continue;
      item->setEnabled(u.enabled);
      if (u.checked) {
        item->setCheckable(true);
        item->setChecked(*u.checked);
      }
      if (u.text) item->setText(*u.text);
    }
  }
  QAction* chosen = CorvelTrackMenu(popup, screenPoint);
  if (chosen && chosen->data().isValid() && chosen->isEnabled()) {
    const int command = chosen->data().toInt();
    auto* frame = dynamic_cast<CMainFrame*>(window());
    // The main frame gets the command first, then this view, then the bridge, stopping at the
    // first that takes it. In a window of another type the frame step is skipped.
    if (!frame || !frame->RouteCommand(command))
      if (!OnCommand(command) && ui) ui->OnCommand(command);
  }
  update();
}

void CCorvelVoiceZonesView::contextMenuEvent(QContextMenuEvent* e) {
  OnContextMenuAt(e->globalPos());
  e->accept();
}
