// The sample editor's menu commands: the processing of the selection, the
// clipboard and selection, playback, navigation, zoom and display, loops and
// their update states.
#include <algorithm>
#include <cmath>

#include <QApplication>

#include "app/BusyCursor.h"
#include "app/CRegistryKey.h"
#include "platform/CorvelAppKeys.h"
#include "app/CorvelExplorerApp.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CMemoryFolderUiBridges.h"
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "commands/K7MarkerCommands.h"
#include "dsp/CorvelDspAnalysisCommands.h"
#include "dsp/CorvelDspEdits.h"
#include "dsp/CorvelDspLoops.h"
#include "dsp/CorvelDspProcessCommands.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelClipboard.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"
#include "views/sampleeditor/SampleEditorDialogs.h"

namespace {
constexpr int kLabelAddLoops = 16419;
// Compared with the stored "Gain" setting when Adjust Gain runs. A value of -96 or lower is not
// taken as a real gain but as a request for silence, which has its own branch in
// OnProcessingCommand.
constexpr int32_t kGainSilenceDb = -96;
constexpr int kLabelDeleteAllLoops = 16420;

// The samples folder's bridge: the processing operations and their settings
// dialogs are the ones its batch runs on many samples.
CMemorySamplesUiBridge* SamplesFolder(CCorvelUiBridge* sample) {
  // Gives null without a sample bridge, and also when the owner is some other kind of bridge.
  // Callers must test the result; OnProcessingCommand then drops the command without changing the
  // sample.
  return sample ? dynamic_cast<CMemorySamplesUiBridge*>(sample->Owner()) : nullptr;
}

// One or more samples are enough here, which is what Spectramesh asks for. Paste has a stricter
// test of its own in OnUpdateCommand: exactly one.
bool ClipboardHoldsSample() {
  return gCorvelClipboard && CorvelCountEntries(gCorvelClipboard->samples) > 0;
}
}  // namespace

// Used twice: OnUpdateCommand greys the menu items with it, and OnProcessingCommand asks it again
// before running, so a command that reaches the view by another way than the menu meets the same
// conditions. A new condition belongs here, not in one of the two callers.
bool CCorvelSampleView::ProcessingEnabled(int id) const {
  const bool editable = !ReadOnly();
  // Swapping channels and Centrisol go by the channels the display shows, while the mono and
  // stereo conversions below ask the edit copy itself.
  const bool stereoDisplay = c_.display && c_.display->ChannelCount() == 2;
  switch (id) {
    case kCmdTruncate: return editable && HasValidSelection();
    case kCmdSwapChannels:
    case kCmdCentrisol: return editable && stereoDisplay;
    case kCmdToMono: return editable && edit_ && edit_->IsStereo();
    case kCmdToStereo: return editable && edit_ && !edit_->IsStereo();
    case kCmdSpectramesh: return editable && ClipboardHoldsSample();
    case kCmdLoopProcessing: return editable && edit_ && edit_->loopMode != 0;
    // The other operations, such as fade, normalize and reverse, need only a writable sample; they
    // stay enabled without a selection.
    default: return editable;
  }
}

// The result says whether the id is one of the processing commands, not whether the sample
// changed. A disabled command, a cancelled dialog or an operation with nothing to do also returns
// true, which keeps OnCommand from offering the id to the later handlers. Each branch follows the
// same order: ask for settings, stop the audition, then build the command from the edit copy and
// hand it to ExecuteDspCommand.
bool CCorvelSampleView::OnProcessingCommand(int id) {
  switch (id) {
    case kCmdTruncate:
    case kCmdFade:
    case kCmdLoopProcessing:
    case kCmdNormalize:
    case kCmdReverse:
    case kCmdSwapChannels:
    case kCmdDcFilter:
    case kCmdToStereo:
    case kCmdAdjustGain:
    case kCmdSampleRate:
    case kCmdTimeCompress:
    case kCmdPitchShift:
    case kCmdBitReduction:
    case kCmdToMono:
    case kCmdSpectramesh:
    case kCmdCentrisol: break;
    default: return false;
  }
  // Beyond this test edit_ is set, so the branches below dereference it without asking again.
  if (!edit_ || !ProcessingEnabled(id)) return true;
  CorvelDspCommand* command = nullptr;
  // These two take their settings straight from the dialog's values and need no folder bridge,
  // unlike the operations at the end of the method.
  if (id == kCmdFade || id == kCmdLoopProcessing) {
    SampleEditorDialogRequest request;
    request.command = id;
    request.edit = edit_.get();
    request.loopIndex = currentLoop_;
    SampleEditorDialogValues values;
    // Cancel leaves before the audition is stopped, so a playing sample goes on undisturbed.
    if (!CorvelRunSampleEditorDialog(this, request, &values)) return true;
    BusyCursor busy(kBusyDelayMs);
    UpdateCursorFromPlayer();
    if (id == kCmdFade)
      ExecuteDspCommand(new CorvelDspFadeCommand(Hub(), *edit_, values.v[0], values.v[1], values.v[2]), true);
    else
      ExecuteDspCommand(new CorvelDspLoopProcess(Hub(), *edit_, currentLoop_, values.v[0] != 0, values.v[1] != 0,
                                                 values.v[2], values.v[3] != 0),
                        true);
    return true;
  }
  if (id == kCmdSampleRate) {
    // The dialog of this sample (its lengths at the new rate) asks for the rate.
    SampleEditorDialogRequest request;
    request.command = id;
    request.edit = edit_.get();
    request.loopIndex = currentLoop_;
    SampleEditorDialogValues values;
    // The rate is the divisor on the next line, so a sample with rate 0 leaves here together with
    // a cancelled dialog.
    if (!CorvelRunSampleEditorDialog(this, request, &values) || edit_->rate == 0) return true;
    // New rate over old rate: going from 44100 to 22050 gives 0.5, and from 44100 to 88200 gives
    // 2.0.
    const double ratio = static_cast<double>(values.v[0]) / static_cast<double>(edit_->rate);
    if (ratio == 1.0 || ratio <= 0.0) return true;  // the same rate converts nothing
    // Paints the whole window at once, before the conversion keeps the event loop busy; a plain
    // update() would wait until the conversion was over.
    if (QWidget* frame = window()) frame->repaint();
    BusyCursor busy(kBusyDelayMs);
    UpdateCursorFromPlayer();
    ExecuteDspCommand(new CorvelDspSRCCommand(Hub(), *edit_, ratio), true);
    return true;
  }
  // Needs no dialog: the range is the selection, and ProcessingEnabled has already made sure that
  // there is a valid one.
  if (id == kCmdTruncate) {
    BusyCursor busy(kBusyDelayMs);
    UpdateCursorFromPlayer();
    ExecuteDspCommand(new CorvelDspTruncateCommand(Hub(), *edit_), true);
    return true;
  }
  if (id == kCmdToMono || id == kCmdSpectramesh) {
    // The dialog opens at what was chosen last; only the choice comes back.
    SampleEditorDialogRequest request;
    request.command = id;
    request.edit = edit_.get();
    SampleEditorDialogValues values;
    if (!CorvelRunSampleEditorDialog(this, request, &values)) return true;
    BusyCursor busy(kBusyDelayMs);
    UpdateCursorFromPlayer();
    // Both dialogs return a percentage that becomes a factor from it, but To Mono counts from the
    // other end: a value of 30 gives 0.70 there and 0.30 for Spectramesh.
    if (id == kCmdToMono)
      ExecuteDspCommand(new CorvelDspStereoToMonoCommand(Hub(), *edit_, static_cast<float>(100 - values.v[0]) * 0.01f),
                        true);
    else
      ExecuteDspCommand(new CorvelDspConvolveCommand(Hub(), *edit_, static_cast<float>(values.v[0]) * 0.01f), true);
    return true;
  }
  // From here on the folder's bridge supplies the settings dialogs and builds most of the
  // commands, so without it nothing below can run.
  CMemorySamplesUiBridge* folder = SamplesFolder(sampleUi_);
  if (!folder) return true;
  if (id == kCmdCentrisol) {
    // The preview plays the edit sample's own selection, so the audition stops first.
    UpdateCursorFromPlayer();
    bool ok = false;
    {
      // The preview works on the edit copy, so this block ends its life before the real command is
      // built and executed; ExecuteDspCommand makes that copy anew.
      std::unique_ptr<CorvelDspVoxPreview> preview;
      {
        // The inner block limits the busy cursor to the making of the preview; it must be over
        // when the dialog opens and waits for the user.
        BusyCursor busy(kBusyDelayMs);
        preview = std::make_unique<CorvelDspVoxPreview>(Hub(), *edit_);
      }
      // The dialog is gone when this returns; it stops the preview as it ends.
      ok = CorvelRunSampleOperationDialog(this, id, preview.get());
    }
    if (!ok) return true;
    repaint();
    BusyCursor busy(kBusyDelayMs);
    UpdateCursorFromPlayer();
    if (auto* built = dynamic_cast<CorvelDspCommand*>(folder->CreateBatchCommand(id, *edit_)))
      ExecuteDspCommand(built, true);
    return true;
  }
  // Operations with a dialog ask for their settings first; Cancel changes nothing.
  if (id == kCmdAdjustGain) {
    // The dialog shows how far the selection can be raised before it clips.
    SampleEditorDialogRequest request;
    request.command = id;
    request.edit = edit_.get();
    // 1 for a two-channel display, 0 for mono.
    request.bar = c_.display->ChannelCount() == 2 ? 1 : 0;
    {
      BusyCursor busy(2000);
      request.selectionText = HeadroomText();
    }
    SampleEditorDialogValues values;
    if (!CorvelRunSampleEditorDialog(this, request, &values)) return true;
  } else if (id == kCmdTimeCompress) {
    // The dialog works in seconds of what is compressed: the selection, or the whole sample.
    const int s0 = edit_->selectionStart, e0 = edit_->selectionEnd;
    // The selection's end is its last frame, hence the + 1: 100 to 199 is 100 frames. A selection
    // of a single frame fails e0 > s0 and counts as none, so the whole sample is taken.
    const int frames = s0 >= 0 && e0 > s0 ? e0 - s0 + 1 : edit_->frameCount;
    SampleEditorDialogRequest request;
    request.command = id;
    request.edit = edit_.get();
    // A sample without a rate is measured as if at 44100, which avoids a division by zero. At that
    // rate 22050 frames show as 0.5 seconds.
    request.seconds = static_cast<float>(frames) / static_cast<float>(edit_->rate ? edit_->rate : 44100);
    SampleEditorDialogValues values;
    if (!CorvelRunSampleEditorDialog(this, request, &values)) return true;
  } else if (!SampleCommandSection(id).empty() && !folder->AskSampleCommandSettings(id)) {
    // Reached only when the command has a settings section and its dialog was cancelled. A command
    // with an empty section has nothing to ask and goes straight on.
    return true;
  }
  // Reads a setting from the command's own section under the current user's settings, or gives the
  // fallback when it is absent. The registry holds unsigned values, so the casts carry negative
  // numbers through: -96 is stored as 0xFFFFFFA0 and comes back as -96.
  auto stored = [&](const char16_t* name, int32_t fallback) {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.Open(CorvelAppRegistryPath() + kCorvelSettingsKey + u"\\" + SampleCommandSection(id));
    return static_cast<int32_t>(key.ReadDWORD(name, static_cast<uint32_t>(fallback)));
  };
  // No change of pitch is no command (and no undo step).
  if (id == kCmdPitchShift && stored(u"Tuning", 0) == 0) return true;
  BusyCursor busy(kBusyDelayMs);
  UpdateCursorFromPlayer();
  ::Command* built = nullptr;
  // For anything above -96 the folder builds the gain command like the others. At or below it the
  // command is made here with -1000 dB, a factor of 10 to the power -50, which is smaller than a
  // float can hold. The two normalize settings are still passed along.
  if (id == kCmdAdjustGain && stored(u"Gain", 0) <= kGainSilenceDb)
    // The gain's lowest step reads "-inf": the selection becomes silent.
    built = new CorvelDspAdjustGainCommand(Hub(), 16504, *edit_, -1000.0f, stored(u"Normalize", 0) != 0,
                                           stored(u"Normalize Separately", 0) != 0);
  else
    built = folder->CreateBatchCommand(id, *edit_);
  // The folder returns the general command type, but ExecuteDspCommand takes only DSP commands.
  // The cast gives null both when no command was built and when it is of another kind.
  command = dynamic_cast<CorvelDspCommand*>(built);
  if (!command) {
    // Frees a command of another kind, which nobody else will take; when none was built, deleting
    // null does nothing.
    delete built;
    return true;  // nothing to do (the same rate, no change of pitch)
  }
  ExecuteDspCommand(command, true);
  return true;
}

// Tries the processing, clipboard and marker handlers first and stops at the one that claims the
// id; then comes the switch below, and last the base class. Without a display the controls are not
// there yet, so the base class gets the command at once. Most cases repeat the conditions of
// OnUpdateCommand, as a command may arrive without its menu state having been asked.
bool CCorvelSampleView::OnCommand(int id) {
  if (!c_.display) return CCorvelEditorView::OnCommand(id);
  if (OnProcessingCommand(id) || OnClipboardCommand(id) || OnMarkerCommand(id)) return true;
  CWaveformDisplay* d = c_.display;
  const int frames = d->FrameCount();
  switch (id) {
    case kCmdSelectAll:
    case kCmdSelectAllToo:
      // Frames are selected by first and last index, so an empty sample is skipped; it would give
      // a last frame of -1.
      if (frames > 0) BracketSelection(0, frames - 1, d->EditCursor(), true, true);
      return true;
    case kCmdSelectLoop: {
      LoopMarkers m = CurrentLoopMarkers();
      // A null start means that there is no current loop. Only the start is tested, so
      // CurrentLoopMarkers must set both markers or neither.
      if (!m.start) return true;
      BracketSelection(m.start->frame, m.end->frame, d->EditCursor(), true, true);
      d->ShowRange(m.start->frame, m.end->frame);
      return true;
    }
    case kCmdGoToStart: GoToFrameWithCursors(0); return true;
    case kCmdGoToEnd:
      if (frames > 0) GoToFrameWithCursors(frames - 1);
      return true;
    case kCmdGoToSelectionStart:
    case kCmdGoToSelectionEnd:
      // Only the large display's cursor: the overview keeps its own.
      if (HasValidSelection()) d->GoToFrame(id == kCmdGoToSelectionStart ? d->SelectionStart() : d->SelectionEnd(), true);
      return true;
    case kCmdGoToLoopStart:
    case kCmdGoToLoopEnd: {
      LoopMarkers m = CurrentLoopMarkers();
      // -1 stands for no current loop and is filtered out on the next line.
      const int f = !m.start ? -1 : id == kCmdGoToLoopStart ? m.start->frame : m.end->frame;
      if (f >= 0) GoToFrameWithCursors(f);
      return true;
    }
    case kCmdZoomIn: ZoomInStep(); return true;
    case kCmdContextZoomIn:
    case kCmdContextZoomOut: {
      const int z = d->Zoom();
      // Positive zooms are frames per pixel and negative ones pixels per frame, so 0 has no
      // meaning and the steps jump over it. Zooming in runs 4, 2, 1, -1, -2, -4; zooming out runs
      // the same way back.
      const int next = id == kCmdContextZoomIn ? (z == 1 ? -1 : z > 1 ? z / 2 : z * 2) : (z == -1 ? 1 : z > 0 ? z * 2 : z / 2);
      d->SetZoom(std::clamp(next, kWaveZoomMin, kWaveZoomMax), false);
      // Puts the clicked frame in the middle: frame 1000 with 400 frames visible scrolls to 800,
      // and a frame near the start stops at 0. While the display follows playback the position is
      // left to it.
      if (!d->FollowingPlay() && ContextFrame() >= 0) d->SetScrollPosition(std::max(ContextFrame() - d->VisibleCount() / 2, 0));
      // Comes last, so that whoever handles the notification finds both the new zoom and the new
      // scroll position.
      d->Notify(kWaveZoomChanged, true);
      return true;
    }
    case kCmdContextLevelZoomIn:
    case kCmdContextLevelZoomOut: {
      const int level = d->VerticalLevel() + (id == kCmdContextLevelZoomIn ? 1 : -1);
      // The clicked level comes to the middle of the rows (the middle shows minus the offset).
      const float offset = contextLevel_ > -2.0f ? -contextLevel_ : d->VerticalOffset();
      // A step outside 0 to 9 keeps the present level, but the offset is still applied: zooming in
      // at level 9 only moves the clicked level to the middle.
      d->SetVerticalView(offset, level >= 0 && level <= 9 ? level : d->VerticalLevel());
      update();
      return true;
    }
    case kCmdZoomToSample: {
      // Starts from the middle of the visible range; the edit cursor replaces it only when it is
      // in view, so the display does not jump to a cursor somewhere else.
      int target = (d->FirstVisibleFrame() + d->LastVisibleFrame()) / 2;
      const int cursor = d->EditCursor();
      if (cursor >= 0 && cursor >= d->FirstVisibleFrame() && cursor <= d->FirstVisibleFrame() + d->VisibleCount())
        target = cursor;
      // Asks for a range of just two neighbouring frames, which brings the display as close as
      // ShowRange will go.
      d->ShowRange(target, target + 1);
      return true;
    }
    // With Ctrl held this equals Play From Start, without it Play From Cursor.
    case kCmdPlayToggleKey: TogglePlayback(QApplication::keyboardModifiers() & Qt::ControlModifier, 60); return true;
    case kCmdMidiAudition: {
      CCorvelExplorerApp* app = CCorvelExplorerApp::Instance();
      if (!app) return true;
      // The flag belongs to the application, not to this view, so the other sample views see the
      // change too. The hub's MIDI inputs always get the opposite: switching the MIDI audition on
      // disables them, switching it off enables them again and first stops what is playing.
      const bool was = app->auditionFromMidi;
      app->auditionFromMidi = !was;
      if (was) UpdateCursorFromPlayer();
      if (Hub()) Hub()->SetMidiInputsEnabled(was);
      return true;
    }
    case kCmdDuplicateLoop: {
      const WaveformMarker* lit = nullptr;
      for (const WaveformMarker& m : markers_)
        if (m.type == kMarkerLoopStart && m.highlighted) {
          lit = &m;
          break;
        }
      if (!lit || !DuplicateFits()) return true;
      const auto* z = static_cast<const CCvSampleLoopZone*>(lit->owner);
      // Taken out as plain numbers before AddLoops changes the loops, so the selection afterwards
      // does not have to read through z again.
      const int s = z->start, e = z->end;
      // The copy has the same length and begins on the last frame of the original. A loop with
      // start 100 and end 200 covers frames 100 to 199; its copy gets 199 and 299 and covers 199
      // to 298.
      AddLoops({{e - 1, 2 * e - s - 1}});
      // The new loop's index is not known here, so it is found by its range, which must be the
      // same pair that was added.
      SelectLoopByRange(e - 1, 2 * e - s - 1);
      return true;
    }
    case kCmdAutocorrelateLoop: {
      if (!edit_ || lengthLock_ || !edit_->loopMode) return true;
      BusyCursor busy(kBusyDelayMs);
      // Set before the command runs, so that the refresh it causes already sees it; 1 is also the
      // scope that the other loop commands pass to SubmitCommand. The false on the next line lets
      // a playing audition go on.
      refreshScope_ = 1;
      ExecuteDspCommand(new CorvelDspAutocorrelateLoop(Hub(), *edit_, currentLoop_), false);
      return true;
    }
    case kCmdShowGrid:
      gridShown_ = !gridShown_;
      d->SetGridEnabled(gridShown_);
      d->update();
      return true;
    case kCmdZoomOut: ZoomOutStep(); return true;
    case kCmdZoomInVertically: LevelZoom(1); return true;
    case kCmdZoomOutVertically: LevelZoom(-1); return true;
    case kCmdZoomToSelection:
      if (HasValidSelection()) d->ShowRange(d->SelectionStart(), d->SelectionEnd());
      return true;
    case kCmdZoomToAll: d->ZoomToFit(); return true;
    case kCmdPlayFromCursor: TogglePlayback(false, 60); return true;
    case kCmdPlayFromStart: TogglePlayback(true, 60); return true;
    case kCmdStop: UpdateCursorFromPlayer(); return true;
    case kCmdLoopPlay:
      // Playback stops before the flag turns, so no audition runs on with a loop chosen under the
      // old setting.
      UpdateCursorFromPlayer();
      loopPlay_ = !loopPlay_;
      UpdateControlStates();
      return true;
    case kCmdNoSnap: d->SetSnapMode(kSnapNone); return true;
    case kCmdSnapZero: d->SetSnapMode(kSnapZeroCrossing); return true;
    case kCmdSnapMarkers: d->SetSnapMode(kSnapMarkers); return true;
    case kCmdTimeSamples:
    case kCmdTimeSeconds:
    case kCmdTimeBars:
      // 0, 1 and 2 are the ruler's unit numbers; OnUpdateCommand compares with the same ones, and
      // unit 2 also decides whether beat markers can be shown.
      c_.timeRuler->SetUnit(id == kCmdTimeSamples ? 0 : id == kCmdTimeSeconds ? 1 : 2);
      c_.timeRuler->Update();
      return true;
    case kCmdLevelPercent:
    case kCmdLevelDecimal:
    case kCmdLevelDb:
      c_.levelRuler->SetUnit(id == kCmdLevelPercent ? 0 : id == kCmdLevelDecimal ? 1 : 2);
      c_.levelRuler->Update();
      c_.timeRuler->update();
      return true;
    case kCmdShowLoopMarkers:
    case kCmdShowNoteMarkers:
    case kCmdShowBeatMarkers: {
      const int type = id == kCmdShowLoopMarkers ? kMarkerLoopStart : id == kCmdShowNoteMarkers ? kMarkerNoteOnset
                                                                                                 : kMarkerBeat;
      // Only one type is asked, and its partner is set to the same value: loop starts with loop
      // ends, beats with bar beats. Setting just one of a pair would let them drift apart.
      const bool shown = !c_.timeRuler->TypeVisible(type);
      c_.timeRuler->SetMarkerTypeVisible(type, shown);
      if (type == kMarkerLoopStart) c_.timeRuler->SetMarkerTypeVisible(kMarkerLoopEnd, shown);
      if (type == kMarkerBeat) c_.timeRuler->SetMarkerTypeVisible(kMarkerBarBeat, shown);
      d->update();
      return true;
    }
    case kCmdShowThreshold:
      c_.levelRuler->SetShowThreshold(!c_.levelRuler->ShowsThreshold());
      c_.levelRuler->update();
      d->update();
      return true;
    case kCmdAutoscroll:
      autoscroll_ = !autoscroll_;
      update();
      SaveSettings();
      return true;
    case kCmdMakeLoopFromSelection: {
      if (!HasValidSelection() || ReadOnly()) return true;
      // The selection ends on its last frame, a loop one past it: selecting 100 to 199 makes the
      // loop 100, 200.
      const int s = d->SelectionStart(), e = d->SelectionEnd() + 1;
      AddLoops({{s, e}});
      SelectLoopByRange(s, e);
      return true;
    }
    case kCmdDeleteCurrentLoop: {
      if (!edit_ || !edit_->loopZones || currentLoop_ < 0 || currentLoop_ >= edit_->loopZones->GetCount()) return true;
      // With Loop Play on in the active view the audition repeats the selection, not this loop, so
      // it may go on; otherwise it is stopped before its loop disappears.
      if (IsAuditioningThisSample() && (!loopPlay_ || !active_)) UpdateCursorFromPlayer();
      const CCvSampleLoopZone* z = edit_->loopZones->Item(currentLoop_);
      SubmitCommand(new CorvelDeleteLoopCommand(Hub(), static_cast<uint16_t>(SampleNumber()), *z), 1);
      return true;
    }
    case kCmdDeleteAllLoops: {
      if (!edit_ || !edit_->loopZones || currentLoop_ < 0) return true;
      CommandList all;
      // Each command is given the loop zone itself rather than an index, so removing one loop does
      // not shift what the next command refers to. Wrapped in one NestedCommand they are undone in
      // a single step.
      for (int i = 0; i < edit_->loopZones->GetCount(); ++i)
        all.emplace_back(new CorvelDeleteLoopCommand(Hub(), static_cast<uint16_t>(SampleNumber()),
                                                     *edit_->loopZones->Item(i)));
      SubmitCommand(new NestedCommand(kLabelDeleteAllLoops, all), 1);
      return true;
    }
    // The first argument picks the loop's start (0) or end (1), the second the direction to search
    // for a zero crossing, and the last commits the move at once.
    case kCmdLoopStartPrevZero: NudgeLoopPoint(0, false, true); return true;
    case kCmdLoopStartNextZero: NudgeLoopPoint(0, true, true); return true;
    case kCmdLoopEndPrevZero: NudgeLoopPoint(1, false, true); return true;
    case kCmdLoopEndNextZero: NudgeLoopPoint(1, true, true); return true;
    case kCmdAddLoop: {
      const int f = ContextFrame();
      // Leaves at least nine frames after the clicked one, the same limit that OnUpdateCommand
      // uses to grey the item.
      if (f < 0 || f >= frames - 9) return true;
      const int z = d->Zoom();
      // About 20 pixels' worth of frames at the present zoom, but at least 8. At zoom 4 that is 80
      // frames; at zoom -4 it would be 5, so 8 is used.
      const int w = std::max(z < 0 ? static_cast<int>(std::lround(20.0 / -z)) : 20 * z, 8);
      // Cut off at the sample's last frame. Clicking at 1000 with a width of 80 gives a last frame
      // of 1080 and the loop 1000, 1081. Together with the test above, a new loop has at least
      // nine frames.
      const int last = std::min(f + w, frames - 1);
      AddLoops({{f, last + 1}});
      SelectLoopByRange(f, last + 1);
      return true;
    }
    default: break;
  }
  return CCorvelEditorView::OnCommand(id);
}

// Finds the highest absolute value over the channels in the range and turns its distance from full
// scale, 1.0, into decibels. Three blanks are returned when there is no edit copy or a channel has
// no data. Every frame of the range is visited, which is why the Adjust Gain branch calls it under
// a busy cursor.
QString CCorvelSampleView::HeadroomText() const {
  if (!edit_) return QStringLiteral("   ");
  int first = edit_->selectionStart, last = edit_->selectionEnd;
  if (first < 0 || last < first) {
    first = 0;
    last = edit_->frameCount - 1;
  }
  // A selection of one frame is treated like none, and the whole sample is measured.
  if (first == last) {
    first = 0;
    last = edit_->frameCount - 1;
  }
  float peak = 0.0f;
  for (int ch = 0; ch < (edit_->IsStereo() ? 2 : 1); ++ch) {
    const float* p = edit_->Floats(ch);
    if (!p) return QStringLiteral("   ");
    for (int f = std::max(first, 0); f <= last && f < edit_->frameCount; ++f) peak = std::max(peak, std::fabs(p[f]));
  }
  // A silent selection can be raised without end.
  if (peak <= 0.0f) return QStringLiteral("(+inf dB)");
  // The cast drops the fraction, so for a peak below full scale the text does not promise more
  // than there is: 0.5 is 6.02 dB away and shows as +6, 0.25 shows as +12.
  return QString::asprintf("(+%d dB)", static_cast<int>(-20.0 * std::log10(static_cast<double>(peak))));
}

// Checks the highlighted loop, the one kCmdDuplicateLoop copies, and must use the same arithmetic
// as that command. Serves both the menu state and the command itself.
bool CCorvelSampleView::DuplicateFits() const {
  const WaveformMarker* lit = nullptr;
  for (const WaveformMarker& m : markers_)
    if (m.type == kMarkerLoopStart && m.highlighted) {
      lit = &m;
      break;
    }
  if (!lit || !edit_ || !edit_->loopZones) return false;
  const auto* z = static_cast<const CCvSampleLoopZone*>(lit->owner);
  const int s = z->start, e = z->end;
  // 2 * e - s - 2 is the last frame of the copy, and it must lie before the sample's last frame.
  // For the loop 100, 200 that is 298, so the sample needs at least 300 frames.
  if (2 * e - s - 2 >= edit_->frameCount - 1) return false;
  for (int i = 0; i < edit_->loopZones->GetCount(); ++i) {
    const CCvSampleLoopZone* o = edit_->loopZones->Item(i);
    // Refuses when a loop with exactly the copy's range exists already: for 100, 200 that is one
    // with start 199 and end 299. Loops that merely overlap it are no obstacle.
    if (o->start + 1 == e && o->end + 1 == 2 * e - s) return false;
  }
  return true;
}

// Ranges go into the commands as they are, without a check against the sample's length or the
// loops already there; callers see to that. Without a hub, a bound sample or a range nothing is
// submitted.
void CCorvelSampleView::AddLoops(const std::vector<std::pair<int, int>>& ranges) {
  if (!Hub() || SampleNumber() < 0 || ranges.empty()) return;
  CommandList adds;
  for (const auto& [s, e] : ranges)
    adds.emplace_back(new CorvelAddLoopCommand(Hub(), static_cast<uint16_t>(SampleNumber()), CCvSampleLoopZone(s, e)));
  SubmitCommand(new NestedCommand(kLabelAddLoops, adds), 1);
}

// Sets the enabled, checked and radio states and some texts without changing the view. True means
// the id is handled here; other ids, and all of them while there is no display, go to the base
// class.
bool CCorvelSampleView::OnUpdateCommand(CorvelCommandUpdate* u) {
  if (!c_.display) return CCorvelEditorView::OnUpdateCommand(u);
  CWaveformDisplay* d = c_.display;
  const int id = u->id;
  switch (id) {
    case kCmdTruncate:
    case kCmdFade:
    case kCmdNormalize:
    case kCmdReverse:
    case kCmdSwapChannels:
    case kCmdAdjustGain:
    case kCmdDcFilter:
    case kCmdSampleRate:
    case kCmdTimeCompress:
    case kCmdPitchShift:
    case kCmdBitReduction:
    case kCmdLoopProcessing:
    case kCmdToMono:
    case kCmdToStereo:
    case kCmdSpectramesh:
    case kCmdCentrisol:
      u->enabled = ProcessingEnabled(id);
      if (id == kCmdReverse) u->text = d->ChannelCount() == 1 ? QStringLiteral("&Reverse") : QStringLiteral("&Reverse...");
      return true;
    case kCmdSelectAll:
    case kCmdSelectAllToo:
    case kCmdZoomToAll: u->enabled = true; return true;
    case kCmdSelectLoop:
    case kCmdDeleteCurrentLoop:
    case kCmdDeleteAllLoops: u->enabled = currentLoop_ >= 0 && edit_; return true;
    case kCmdGoToSelectionStart:
    case kCmdGoToSelectionEnd:
    case kCmdZoomToSelection: u->enabled = HasValidSelection(); return true;
    case kCmdContextZoomIn:
    // Matches the doubling steps of the zoom: from -8 one more step leads to -16, and there the
    // item turns off.
    case kCmdZoomIn: u->enabled = d->Zoom() >= -15; return true;
    case kCmdContextZoomOut:
    // 0x20000 can still be doubled once; at 0x40000 the item turns off.
    case kCmdZoomOut: u->enabled = d->Zoom() < 0x40000; return true;
    case kCmdContextLevelZoomIn:
    case kCmdZoomInVertically: u->enabled = d->VerticalLevel() < 9; return true;
    case kCmdContextLevelZoomOut:
    case kCmdZoomOutVertically: u->enabled = d->VerticalLevel() > 0; return true;
    case kCmdShowGrid: u->checked = gridShown_; return true;
    case kCmdZoomToSample: u->enabled = true; return true;
    case kCmdMidiAudition:
      u->checked = CCorvelExplorerApp::Instance() && CCorvelExplorerApp::Instance()->auditionFromMidi;
      return true;
    case kCmdDuplicateLoop: u->enabled = !ReadOnly() && DuplicateFits(); return true;
    case kCmdAutocorrelateLoop: u->enabled = !ReadOnly() && !lengthLock_ && edit_ && edit_->loopMode != 0; return true;
    // Both play items ask whether this sample sounds, and playWhole_ decides which of the two
    // carries the check mark.
    case kCmdPlayFromCursor: u->checked = IsAuditioningThisSample() && !playWhole_; return true;
    case kCmdPlayFromStart: u->checked = IsAuditioningThisSample() && playWhole_; return true;
    case kCmdLoopPlay: u->checked = loopPlay_; return true;
    case kCmdNoSnap:
    case kCmdSnapZero:
    case kCmdSnapMarkers:
      u->radio = true;
      u->checked = d->SnapMode() == (id == kCmdNoSnap ? 0 : id == kCmdSnapZero ? 1 : 2);
      return true;
    case kCmdTimeSamples:
    case kCmdTimeSeconds:
    case kCmdTimeBars:
      u->radio = true;
      u->checked = c_.timeRuler->Unit() == (id == kCmdTimeSamples ? 0 : id == kCmdTimeSeconds ? 1 : 2);
      if (id == kCmdTimeBars) u->enabled = edit_ && edit_->beatMarkers && edit_->beatMarkers->GetCount() > 0;
      return true;
    case kCmdLevelPercent:
    case kCmdLevelDecimal:
    case kCmdLevelDb:
      u->radio = true;
      u->checked = c_.levelRuler->Unit() == (id == kCmdLevelPercent ? 0 : id == kCmdLevelDecimal ? 1 : 2);
      return true;
    case kCmdShowLoopMarkers: u->checked = c_.timeRuler->TypeVisible(kMarkerLoopStart); return true;
    case kCmdShowNoteMarkers: u->checked = c_.timeRuler->TypeVisible(kMarkerNoteOnset); return true;
    case kCmdShowBeatMarkers:
      // Beat markers can be switched only while the time ruler counts in bars; in the other units
      // the item is grey and unchecked, whatever the stored visibility.
      u->enabled = c_.timeRuler->Unit() == 2;
      u->checked = c_.timeRuler->Unit() == 2 && c_.timeRuler->TypeVisible(kMarkerBeat);
      return true;
    case kCmdShowThreshold: u->checked = c_.levelRuler->ShowsThreshold(); return true;
    case kCmdAutoscroll: u->checked = autoscroll_; return true;
    case kCmdMakeLoopFromSelection: {
      bool exists = false;
      if (edit_ && edit_->loopZones && HasValidSelection())
        for (int i = 0; i < edit_->loopZones->GetCount(); ++i) {
          const CCvSampleLoopZone* z = edit_->loopZones->Item(i);
          // Compares with the loop the command would add, its end one past the selection, so the
          // same loop cannot be made twice from the menu.
          exists = exists || (z->start == d->SelectionStart() && z->end == d->SelectionEnd() + 1);
        }
      u->enabled = !ReadOnly() && HasValidSelection() && !exists;
      return true;
    }
    case kCmdLoopStartPrevZero: u->enabled = HasZeroCrossingForLoopPoint(true, false); return true;
    case kCmdLoopStartNextZero: u->enabled = HasZeroCrossingForLoopPoint(true, true); return true;
    case kCmdLoopEndPrevZero: u->enabled = HasZeroCrossingForLoopPoint(false, false); return true;
    case kCmdLoopEndNextZero: u->enabled = HasZeroCrossingForLoopPoint(false, true); return true;
    case kCmdCut:
    // Cutting or deleting must leave some of the sample over, so a selection that covers all of it
    // disables both.
    case kCmdDelete: u->enabled = !ReadOnly() && HasValidSelection() && !CutCoversWholeSample(); return true;
    case kCmdCopy: u->enabled = !ReadOnly() && HasValidSelection(); return true;
    case kCmdPaste:
      u->enabled = !ReadOnly() && gCorvelClipboard && CorvelCountEntries(gCorvelClipboard->samples) == 1;
      return true;
    case kCmdBeatAnalysis:
    case kCmdMarkerGoTo: u->enabled = true; return true;
    case kCmdShiftBeatsLeft:
    case kCmdShiftBeatsRight: u->enabled = edit_ && edit_->beatMarkers && edit_->beatMarkers->GetCount() > 0; return true;
    case kCmdClearBeats:
      u->enabled = edit_ && ((edit_->beatMarkers && edit_->beatMarkers->GetCount() > 0) ||
                             (edit_->noteOnsets && edit_->noteOnsets->GetCount() > 0));
      return true;
    case kCmdExportTempoMap: u->enabled = !ReadOnly() && (!edit_ || edit_->tempo > 0); return true;
    case kCmdMarkerSelect: u->enabled = contextMarker_ != nullptr; return true;
    case kCmdAddNoteMarker: u->enabled = !contextMarker_ || contextMarker_->type != kMarkerNoteOnset; return true;
    case kCmdAddBeatMarker:
      u->enabled = !contextMarker_ || (contextMarker_->type != kMarkerBeat && contextMarker_->type != kMarkerBarBeat);
      return true;
    case kCmdDeleteMarker:
      u->enabled = contextMarker_ != nullptr;
      // Relies on the numeric order of the marker types: those up to kMarkerBeat are beats, those
      // after it up to kMarkerLoopEnd are loops, and the rest are notes. A new type has to be
      // placed accordingly.
      u->text = !contextMarker_ ? QStringLiteral("&Delete")
                : contextMarker_->type <= kMarkerBeat ? QStringLiteral("&Delete Beat Marker")
                : contextMarker_->type <= kMarkerLoopEnd ? QStringLiteral("&Delete Loop")
                                                        : QStringLiteral("&Delete Note Marker");
      return true;
    case kCmdBeatParameters:
      u->enabled = contextMarker_ && (contextMarker_->type == kMarkerBeat || contextMarker_->type == kMarkerBarBeat);
      return true;
    case kCmdShowMarkerAlways:
      u->enabled = contextMarker_ && contextMarker_->type == kMarkerNoteOnset;
      // The owner may be read as a note onset only for a marker of that type. u->enabled, set just
      // above, has established this, and && keeps the cast from being used otherwise.
      u->checked = u->enabled && static_cast<const CCvNoteOnset*>(contextMarker_->owner)->showAlways;
      return true;
    case kCmdAddLoop: u->enabled = ContextFrame() >= 0 && ContextFrame() < d->FrameCount() - 9; return true;
    default: break;
  }
  return CCorvelEditorView::OnUpdateCommand(u);
}
