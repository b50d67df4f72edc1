// The sample editor's clipboard commands and its marker commands: beat
// analysis, shifting and clearing beats, single markers under the right
// click, and the export of the tempo map as a MIDI file.
#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "app/BusyCursor.h"
#include "app/CRegistryKey.h"
#include "app/CorvelMenuResource.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "commands/K7MarkerCommands.h"
#include "dsp/CorvelDspEdits.h"
#include "host/hub/CorvelNexus.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"
#include "views/sampleeditor/SampleEditorDialogs.h"

namespace {
// Turns editor command ids into command objects: sample edits go through ExecuteDspCommand, marker
// changes through SubmitCommand. OnClipboardCommand and OnMarkerCommand return false for ids they
// don't handle and true for their own, even when nothing could be done. A right click runs
// BuildContextMenu, which stores the frame, marker and level under the pointer through
// SetContextPoint; the marker commands read that stored context later, so it has to be set before
// they run. Paste, beat parameters and tempo map export fill a request and pass through
// CorvelRunSampleEditorDialog, which calls an installed runner or falls back to defaults. The
// settings path built here serves the export folder and the stored sample rate.
std::u16string SettingsPath() { return CorvelAppRegistryPath() + kCorvelSettingsKey; }

// Writes the bytes beside the target and puts them in its place only once they are complete.
bool WriteWhole(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  // The suffix is appended to the full name, so "Song.mid" is first written as "Song.mid.part" in
  // the same folder. Staying in one folder keeps the later rename on one volume.
  std::filesystem::path temporary = path;
  temporary += ".part";
  {
    // The stream lives in its own block so that it is closed before the rename below; Windows
    // refuses to rename a file that is still open this way.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // The stream buffers its output, so a full disk may only show up at the flush. The file is
    // closed before the removal because an open file can't be deleted on Windows.
    if (!out.flush()) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  // rename replaces an existing target, so the old file keeps its full content until this point.
  std::filesystem::rename(temporary, path, ec);
  if (ec) std::filesystem::remove(temporary, ec);
  return !ec;
}
}  // namespace

// --- the clipboard ------------------------------------------------------------------------------

bool CCorvelSampleView::CutCoversWholeSample() const {
  // selectionEnd is the last selected frame, not one past it: with 1000 frames, 0 to 999 covers
  // the sample. A selection in just one of the two channels doesn't count as the whole.
  return edit_ && edit_->selectionStart <= 0 && edit_->selectionEnd >= edit_->frameCount - 1 &&
         c_.display->LeftSelected() && c_.display->RightSelected();
}

bool CCorvelSampleView::OnClipboardCommand(int id) {
  if (id != kCmdCut && id != kCmdDelete && id != kCmdCopy && id != kCmdPaste) return false;
  // The id belongs to this method, so true is returned although nothing is done.
  if (!edit_ || ReadOnly()) return true;
  CWaveformDisplay* d = c_.display;
  if (id == kCmdCopy) {
    if (!HasValidSelection()) return true;
    BusyCursor busy(kBusyDelayMs);
    UpdateCursorFromPlayer();
    refreshScope_ = 1;
    ExecuteDspCommand(new CorvelDspCopyCommand(Hub(), *edit_), true);
    return true;
  }
  if (id == kCmdPaste) {
    if (!GetClipboardSample()) return true;
    const int cursor = std::max(d->EditCursor(), 0);
    UpdateCursorFromPlayer();
    int start, end;
    // With both ends negative the paste is an insertion: a cursor at 500 gives 500 to 500.
    // Otherwise a missing end is filled in: 200 and -1 in a sample of 1000 frames give 200 to 999.
    if (edit_->selectionStart < 0 && edit_->selectionEnd < 0) {
      start = end = cursor;
    } else {
      start = std::max(edit_->selectionStart, 0);
      end = edit_->selectionEnd < 0 ? edit_->frameCount - 1 : edit_->selectionEnd;
    }
    edit_->selectionStart = start;
    edit_->selectionEnd = end;
    SampleEditorDialogRequest request;
    request.command = kCmdPaste;
    request.edit = edit_.get();
    request.clipboard = GetClipboardSample();
    SampleEditorDialogValues values;
    if (!CorvelRunSampleEditorDialog(this, request, &values)) return true;
    BusyCursor busy(kBusyDelayMs);
    // The range is set again after the dialog, so the command starts from the range worked out
    // above whatever became of the selection meanwhile.
    edit_->selectionStart = start;
    edit_->selectionEnd = end;
    edit_->SetChannelFlags(d->LeftSelected() ? 1 : 0, d->RightSelected() ? 1 : 0);
    // The paste's mode, mix and crossfade type are the process-wide paste settings.
    ExecuteDspCommand(new CorvelDspPasteCommand(Hub(), *edit_, values.v[0]), true);
    // An insertion leaves no selection behind; the cursor goes to the insertion point in both the
    // display and the overview. A selection of a single frame has equal ends too and takes this
    // path.
    if (start == end) {
      c_.display->ClearSelection(true);
      c_.display->SetEditCursor(start, true);
      c_.overview->SetEditCursor(start, true);
    }
    return true;
  }
  // Cut and delete refuse to empty the sample: when the selection covers all frames in both
  // channels, the command ends here with no change.
  if (!HasValidSelection() || CutCoversWholeSample()) return true;
  BusyCursor busy(kBusyDelayMs);
  UpdateCursorFromPlayer();
  if (id == kCmdCut)
    ExecuteDspCommand(new CorvelDspCutCommand(Hub(), *edit_, true), true);
  else
    ExecuteDspCommand(new CorvelDspDeleteCommand(Hub(), *edit_), true);
  // SelectionStart is raised to 0 so that a negative value never becomes the cursor position.
  const int at = std::max(c_.display->SelectionStart(), 0);
  c_.display->SetEditCursor(at, true);
  c_.overview->SetEditCursor(at, true);
  // The view scrolls only when the cursor would lie outside the visible frames; otherwise it stays
  // where it is.
  if (at < c_.display->FirstVisibleFrame() || at > c_.display->FirstVisibleFrame() + c_.display->VisibleCount())
    c_.display->SetScrollPosition(at);
  return true;
}

// --- markers --------------------------------------------------------------------------------------

int CCorvelSampleView::ContextFrame() const { return contextMarker_ ? contextMarker_->frame : contextFrame_; }

// Keeps the marker only if it is an element of markers_, compared by address; a pointer from
// elsewhere leaves contextMarker_ null. The stored pointer aims into that vector, so it must not
// be used after the vector's elements have moved or been replaced.
void CCorvelSampleView::SetContextPoint(int frame, const WaveformMarker* marker, float level) {
  contextFrame_ = frame;
  contextLevel_ = level;
  contextMarker_ = nullptr;
  if (marker)
    for (WaveformMarker& m : markers_)
      if (&m == marker) contextMarker_ = &m;
}

bool CCorvelSampleView::OnMarkerCommand(int id) {
  CorvelNexus* hub = Hub();
  // The clamp matters because of the unsigned type: -1 would otherwise turn into 65535.
  const uint16_t number = static_cast<uint16_t>(std::max(SampleNumber(), 0));
  switch (id) {
    case kCmdBeatAnalysis: {
      // The batch command comes from the folder that owns the sample. Without a sample bridge, or
      // with an owner of another type, folder is null and the command does nothing, as it does
      // when the settings are declined.
      CMemorySamplesUiBridge* folder = sampleUi_ ? dynamic_cast<CMemorySamplesUiBridge*>(sampleUi_->Owner()) : nullptr;
      if (!folder || !edit_ || !folder->AskSampleCommandSettings(kCmdBatchBeatAnalysis)) return true;
      BusyCursor busy(0);
      SubmitCommand(folder->CreateBatchCommand(kCmdBatchBeatAnalysis, *edit_), 4);
      return true;
    }
    case kCmdShiftBeatsLeft:
    case kCmdShiftBeatsRight:
      if (edit_ && edit_->beatMarkers && edit_->beatMarkers->GetCount() > 0)
        SubmitCommand(new CorvelShiftBeatsCommand(hub, number, id == kCmdShiftBeatsRight), 4);
      return true;
    case kCmdClearBeats:
      if (edit_) SubmitCommand(new CorvelClearBeatAndNoteMarkersCommand(hub, number), 4);
      return true;
    case kCmdMarkerSelect:
      if (contextMarker_) c_.display->SelectMarkerRegion(*contextMarker_, false);
      return true;
    case kCmdMarkerGoTo:
      // The context frame is -1 after a right click on the level ruler, where there is no position
      // to go to. When a marker was hit, its exact frame is used instead of the pointer's.
      if (ContextFrame() >= 0) {
        c_.display->SetEditCursor(ContextFrame(), true);
        c_.overview->SetEditCursor(ContextFrame(), true);
      }
      return true;
    case kCmdAddNoteMarker: {
      if (!edit_ || ContextFrame() < 0) return true;
      CCvNoteOnset onset(ContextFrame(), c_.timeRuler->NoteSensitivity());
      onset.showAlways = false;
      SubmitCommand(new CorvelAddNoteMarkerCommand(hub, number, onset), 3);
      return true;
    }
    case kCmdAddBeatMarker: {
      if (!edit_ || !hub || ContextFrame() < 0) return true;
      CCvBeatMarker beat(ContextFrame());
      // The first beat of a sample starts the bars: four beats to the bar from here.
      if (!edit_->beatMarkers || edit_->beatMarkers->GetCount() == 0) {
        // Bit 2 of attributes is the flag that kCmdBeatParameters offers as its first value. Later
        // beats are added without these settings.
        beat.isTempoPoint = true;
        beat.attributes = 2;
        beat.beatsPerBar = 4;
      }
      SubmitCommand(new CorvelAddBeatMarkerCommand(hub, number, beat), 2);
      return true;
    }
    case kCmdDeleteMarker: {
      if (!contextMarker_ || !edit_) return true;
      // The marker is copied and contextMarker_ cleared before the command is submitted, so no
      // pointer into markers_ outlives the deletion.
      const WaveformMarker m = *contextMarker_;
      contextMarker_ = nullptr;
      // owner carries no type of its own, so the marker type decides the cast, and the two must
      // agree. Whatever is neither beat nor loop is treated as a note onset.
      if (m.type == kMarkerBarBeat || m.type == kMarkerBeat) {
        SubmitCommand(new CorvelDeleteBeatMarkerCommand(hub, number, *static_cast<const CCvBeatMarker*>(m.owner)), 2);
      } else if (m.type == kMarkerLoopStart || m.type == kMarkerLoopEnd) {
        // The start and end markers of a loop share one zone, so deleting either removes the whole
        // loop.
        const auto* zone = static_cast<const CCvSampleLoopZone*>(m.owner);
        // The cursor is taken from the player only while this sample is playing, and not when
        // loopPlay_ and active_ are both set.
        if (IsAuditioningThisSample() && (!loopPlay_ || !active_)) UpdateCursorFromPlayer();
        SubmitCommand(new CorvelDeleteLoopCommand(hub, number, *zone), 1);
      } else {
        SubmitCommand(new CorvelDeleteNoteMarkerCommand(hub, number, *static_cast<const CCvNoteOnset*>(m.owner)), 3);
      }
      return true;
    }
    case kCmdShowMarkerAlways: {
      if (!contextMarker_ || contextMarker_->type != kMarkerNoteOnset) return true;
      const auto* onset = static_cast<const CCvNoteOnset*>(contextMarker_->owner);
      // The command gets both the onset as it is and the changed copy; the onset itself isn't
      // altered here.
      CCvNoteOnset changed = *onset;
      changed.showAlways = !onset->showAlways;
      SubmitCommand(new CorvelSetNoteMarkerCommand(hub, number, *onset, changed), 3);
      return true;
    }
    case kCmdExportTempoMap: ExportTempoMap(); return true;
    case kCmdBeatParameters: {
      if (!contextMarker_ || !edit_ || !edit_->beatMarkers || !hub ||
          (contextMarker_->type != kMarkerBeat && contextMarker_->type != kMarkerBarBeat))
        return true;
      const auto* b = static_cast<const CCvBeatMarker*>(contextMarker_->owner);
      int bar = 0, beat = 0;
      // The label has the form bar:beat. "5:3" gives bar 5 and beat 3, since atoi stops at the
      // colon; a label without a colon leaves both at 0.
      if (const size_t colon = contextMarker_->label.find(':'); colon != std::string::npos) {
        bar = std::atoi(contextMarker_->label.c_str());
        beat = std::atoi(contextMarker_->label.c_str() + colon + 1);
      }
      SampleEditorDialogRequest request;
      request.command = id;
      request.edit = edit_.get();
      request.bar = bar;
      request.beat = beat;
      const int granularity = edit_->beatMarkers->TempoGranularityAt(b->position);
      // The display returns an index that is used on markers_ below, so both must hold the markers
      // in the same order. A negative index means no beat follows.
      const int next = c_.display->FindAdjacentMarker(kMarkerBeat, b->position, true, false);
      const bool last = next < 0;
      const bool granularityChanges =
          last || edit_->beatMarkers->TempoGranularityAt(markers_[static_cast<size_t>(next)].frame) != granularity;
      SampleEditorDialogValues values;
      // The fourth value proposes a bar number: "5:1" starts bar 5 and proposes 5, while "5:3"
      // lies inside it and proposes 6. The fifth is 1 when no beat follows or the next beat has
      // another granularity: 4 here and 4 there gives 0, 4 and 2 gives 1.
      values.v = {(b->attributes & 2) ? 1 : 0, edit_->beatMarkers->BeatsPerBarAt(b->position), (b->attributes & 1) ? 1 : 0,
                  beat == 1 ? bar : bar + 1, granularityChanges ? 1 : 0, granularity};
      if (!CorvelRunSampleEditorDialog(this, request, &values)) return true;
      // The changed beat is built anew, so what isn't copied here falls back to the constructor's
      // values. Position and tempo come from the old beat and can't be edited in this dialog.
      CCvBeatMarker changed(b->position);
      changed.tempo = b->tempo;
      changed.isTempoPoint = b->isTempoPoint;
      changed.beatsPerBar = values.v[1];
      changed.attributes = static_cast<uint16_t>((values.v[2] ? 1 : 0) | (values.v[0] ? 2 : 0));
      // The bar number is kept only when its flag is set; otherwise 0 is stored.
      changed.barNumber = values.v[2] ? values.v[3] : 0;
      int passed = 0;
      // A granularity is passed only if the user asked for one, and the beat then becomes a tempo
      // point. Without it 0 is passed, and a beat that was a tempo point stays one.
      if (values.v[4]) {
        changed.isTempoPoint = true;
        passed = values.v[5];
      }
      SubmitCommand(new CorvelSetBeatMarkerCommand(hub, number, *b, changed, passed), 2);
      return true;
    }
    default: return false;
  }
}

// Returns true only if WriteWhole reported success; a cancel or an empty map gives false.
bool CCorvelSampleView::ExportTempoMap() {
  if (!Hub() || !edit_) return false;
  std::u16string name = node_ ? node_->Name() : std::u16string();
  if (name.empty()) {
    // The 32-character field need not end in a null.
    const std::u16string_view field(edit_->name, std::size(edit_->name));
    name = std::u16string(field.substr(0, std::min(field.find(u'\0'), field.size())));
  }
  const std::u16string proposed = CorvelExportFileName(name + u" - Tempo", u".mid");
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SettingsPath());
  const std::u16string folder = key.IsOpen() ? key.ReadString(u"Export Directory", u"") : u"";
  int first = edit_->selectionStart, last = edit_->selectionEnd;
  // One missing end is enough to export the whole sample.
  if (first < 0 || last < 0) {
    first = 0;
    last = edit_->frameCount - 1;
  }
  SampleEditorDialogRequest request;
  request.command = kCmdExportTempoMap;
  request.edit = edit_.get();
  request.proposed = std::filesystem::path(folder) / std::filesystem::path(proposed);
  // last is the final frame itself, while the span is given the frame after it: 0 to 999 is shown
  // as 0 to 1000.
  request.selectionText = c_.timeRuler ? c_.timeRuler->FormatSpan(first, last + 1) : QString();
  SampleEditorDialogValues values;
  const bool ok = CorvelRunSampleEditorDialog(this, request, &values) && !values.path.empty();
  bool written = false;
  if (ok) {
    BusyCursor busy(kBusyDelayMs);
    CCorvelMemoryStream stream(new CCorvelPtrHandle(uint32_t{0}, uint32_t{4096}), true);
    // The fourth dialog value is raised to at least 1, so 0 counts as 1.
    if (edit_->beatMarkers) edit_->beatMarkers->ExportTempoMap(&stream, first, last, std::max(values.v[0], 1));
    // If nothing was exported, no file is created and an existing one is left alone.
    if (stream.GetSize() > 0) written = WriteWhole(values.path, stream.GetData(), static_cast<size_t>(stream.GetSize()));
  }
  // After a cancel the proposal had no folder of its own: the stored folder becomes empty.
  const std::filesystem::path used = ok ? values.path : std::filesystem::path(proposed);
  // The folder is stored whenever a path was chosen, and the next export reads it back as its
  // proposal.
  if (key.IsOpen()) key.WriteString(u"Export Directory", used.parent_path().u16string());
  return written;
}

// --- the context menus ------------------------------------------------------------------------------

namespace {
// The menus of the time ruler, the level ruler and the waveform.
constexpr int kTimeRulerMenu = 10000, kLevelRulerMenu = 10001, kWaveMenu = 320;
}  // namespace

std::unique_ptr<QMenu> CCorvelSampleView::BuildContextMenu(QPoint viewPoint) {
  if (!c_.display) return nullptr;
  // childAt returns the innermost widget, so the loop climbs until it reaches a direct child of
  // this view, which can be compared with the panes.
  QWidget* child = childAt(viewPoint);
  while (child && child->parentWidget() != this) child = child->parentWidget();
  const int menuId = child == static_cast<QWidget*>(c_.timeRuler)    ? kTimeRulerMenu
                     : child == static_cast<QWidget*>(c_.levelRuler) ? kLevelRulerMenu
                     : child == static_cast<QWidget*>(c_.display)    ? kWaveMenu
                                                                     : 0;
  if (!menuId) return nullptr;
  // The frame under the pointer, and a marker of the time ruler under its x.
  int frame = -1;
  const WaveformMarker* marker = nullptr;
  if (child == static_cast<QWidget*>(c_.display) || child == static_cast<QWidget*>(c_.timeRuler)) {
    const int x = viewPoint.x() - c_.display->geometry().left();
    // The inner max keeps the upper bound from falling below 0 in an empty sample, as clamp
    // requires; the frame is then 0.
    frame = std::clamp(c_.display->XToFrame(x), 0, std::max(c_.display->FrameCount() - 1, 0));
    WaveformMarker* hit = nullptr;
    int grab = 0;
    // The height is fixed near the ruler's lower edge, so only the x position decides. That way a
    // click in the waveform also finds the marker above it.
    const QPoint rulerPoint(viewPoint.x() - c_.timeRuler->geometry().left(), c_.timeRuler->height() - 2);
    if (c_.timeRuler->HitTestMarker(rulerPoint, &hit, &grab, false)) marker = hit;
  }
  // The level under the pointer, in the display's channel row at the pointer's height.
  float level = -2.0f;
  if (child == static_cast<QWidget*>(c_.display) || child == static_cast<QWidget*>(c_.levelRuler)) {
    const int y = viewPoint.y() - c_.display->geometry().top();
    const std::vector<WaveRect>& rows = c_.display->ChannelRows();
    // A row includes its top but not its bottom, so rows that touch never both match. Outside the
    // rows the level stays at -2.
    for (size_t r = 0; r < rows.size(); ++r)
      if (y >= rows[r].top && y < rows[r].bottom) level = c_.display->YToLevel(y, static_cast<int>(r));
  }
  SetContextPoint(frame, marker, level);
  std::unique_ptr<QMenu> bar(CorvelMenuFromResource(menuId));
  QMenu* popup = nullptr;
  for (QAction* a : bar ? bar->actions() : QList<QAction*>())
    if ((popup = a->menu())) break;
  if (!popup) return nullptr;
  // The popup is taken out of the bar, which is destroyed on return. Giving it this view as parent
  // keeps the bar from deleting it, and passing the window flags along keeps it a popup, since
  // setParent without them would reset them.
  std::unique_ptr<QMenu> menu(popup);
  menu->setParent(this, menu->windowFlags());
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    // Entries carry their command id in the action's data. Only the popup's own entries are
    // visited, not those of nested submenus.
    CorvelCommandUpdate u;
    u.id = a->data().toInt();
    if (OnUpdateCommand(&u)) CorvelApplyCommandUpdate(a, u);
  }
  return menu;
}

void CCorvelSampleView::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu = BuildContextMenu(e->pos());
  if (!menu) return;  // nothing outside the display and the rulers
  // exec blocks until the menu closes and returns null when it is dismissed. The chosen action
  // belongs to the menu, which therefore stays alive until OnCommand returns.
  if (QAction* chosen = menu->exec(e->globalPos())) OnCommand(chosen->data().toInt());
}

// --- the dialogs' seam -----------------------------------------------------------------------------

namespace {
// The runner is created on first use and stays empty until CorvelSetSampleEditorDialog fills it,
// so the order in which other statics are built doesn't matter.
CorvelSampleEditorDialogRunner& DialogRunner() {
  static CorvelSampleEditorDialogRunner runner;
  return runner;
}
}  // namespace

void CorvelSetSampleEditorDialog(CorvelSampleEditorDialogRunner runner) { DialogRunner() = std::move(runner); }

// An installed runner decides everything, including the result. Without one, true means accepted:
// commands not named below go on with the values the caller filled in, as beat parameters does.
// Only a cancelled save dialog gives false.
bool CorvelRunSampleEditorDialog(QWidget* owner, const SampleEditorDialogRequest& request,
                                 SampleEditorDialogValues* values) {
  if (DialogRunner()) return DialogRunner()(owner, request, values);
  // The dialogs' first values: a linear fade to silence, a loop left as it is, a paste without crossfade.
  // Adjust Gain without its dialog takes the values stored under its section.
  if (request.command == CCorvelSampleView::kCmdFade) values->v = {0, -96, 0, 0, 0, 0};
  if (request.command == CCorvelSampleView::kCmdLoopProcessing) values->v = {0, 0, 0, 1, 0, 0};
  if (request.command == CCorvelSampleView::kCmdPaste) values->v = {};
  if (request.command == CCorvelSampleView::kCmdSampleRate) {
    // The rate last chosen (the sample's own when none was).
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.Open(SettingsPath() + u"\\Sample Rate Convert");
    const int32_t rate = request.edit ? static_cast<int32_t>(request.edit->GetRate()) : 0;
    // A missing registry value falls back to the sample's rate: at 44100 with nothing stored,
    // 44100 is used. Without a sample the fallback is 0.
    values->v[0] = key.IsOpen() ? static_cast<int32_t>(key.ReadDWORD(u"Sample Rate", static_cast<uint32_t>(rate))) : rate;
  }
  if (request.command == CCorvelSampleView::kCmdExportTempoMap) {
    // Without the program's dialog the plain save dialog asks, and the map is written once.
    CorvelFileDialogRequest r;
    r.kind = CorvelFileDialogRequest::kSave;
    r.filter = QStringLiteral("MIDI Files|*.mid||");
    r.defaultExt = QStringLiteral("mid");
    r.confirmOverwrite = true;
    r.initial = request.proposed;
    const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(owner, r);
    // An empty list means the user cancelled; ExportTempoMap then writes nothing.
    if (chosen.empty()) return false;
    values->v[0] = 1;
    values->path = chosen.front();
  }
  return true;
}
