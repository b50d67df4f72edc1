#include "dsp/CorvelDspAnalysisCommands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/base/CvUtil.h"
#include "model/CorvelData.h"
#include "platform/CorvelRecordingDirectory.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {

CorvelDspPreviewAudition* gAudition = nullptr;

constexpr int32_t kPreviewLead = 10000;  // frames processed ahead of what is heard
constexpr int32_t kPreviewKey = 60;

}  // namespace

// ---- Beat Analysis ----

CorvelDspBeatAnalysisCommand::CorvelDspBeatAnalysisCommand(CorvelNexus* hub, int32_t sampleNumber,
                                                           int32_t tempoLow, int32_t tempoHigh,
                                                           int32_t trackingMode, int32_t rhythmTemplate,
                                                           int32_t beatsPerBar, bool createNoteMarkers,
                                                           bool createBeatMarkers)
    : ACorvelBeatsCommand(hub, kLabelBeatAnalysis, static_cast<uint16_t>(sampleNumber & 0xFFFF)) {
  settings_.tempoLow = tempoLow;
  settings_.tempoHigh = tempoHigh;
  settings_.variation = trackingMode;
  settings_.meter = rhythmTemplate;
  settings_.beatsPerBar = beatsPerBar;
  settings_.createNoteMarkers = createNoteMarkers;
  settings_.createBeatMarkers = createBeatMarkers;
}

bool CorvelDspBeatAnalysisCommand::Do() {
  CCorvelSample* sample = Sample();
  if (!sample) return false;
  int status = kBeatAnalysisMemoryError;
  if (!DspWithQuiesce([&] {
        status = AnalyseSampleBeats(*sample, settings_, GetRecordingDirectory());
        if (status == kBeatAnalysisDone && Bank()) Bank()->RefreshZoneTempos();
      }))
    return false;
  if (status != kBeatAnalysisDone) {
    CorvelDspReportMemoryError(sample_, sample);
    return false;
  }
  return true;
}

bool CorvelDspBeatAnalysisCommand::Undo() {
  if (CCorvelSample* sample = Sample()) detected_ = sample->tempo;
  return ACorvelBeatsCommand::Undo();
}

void CorvelDspBeatAnalysisCommand::Restored(CCorvelSample* sample) {
  // The marker tempos are recomputed from the markers put back; the sample's
  // tempo stays the detected one, and the zones follow both.
  sample->tempo = detected_;
  if (Bank()) Bank()->RefreshZoneTempos();
}

// ---- Centrisol ----

CorvelDspVoxCommand::CorvelDspVoxCommand(CorvelNexus* hub, CCorvelEditSample& source,
                                         const CentrisolSettings& settings)
    : CorvelDspCommand(hub, 16524, source, kDspBoth, true), settings_(settings) {}

bool CorvelDspVoxCommand::Process(CCorvelEditSample& destination) {
  if (!destination.IsStereo()) return false;
  CDiskEditSample& c = Copy();
  DspMappedCopy mapped(c);
  CentrisolPreviewHop* preview = PreviewHop();
  if (!mapped.ok() || !CentrisolProcess(c, destination, settings_, preview)) {
    // A preview thread shows no window; its dialog finds it not playing.
    if (!preview) ReportMemoryError();
    return false;
  }
  return true;
}

void CorvelDspInstallPreviewAudition(CorvelDspPreviewAudition* audition) { gAudition = audition; }

void CentrisolLiveSettings::Store(const CentrisolSettings& s) {
  pan_ = s.pan;
  gainDb_ = s.gainDb;
  lowHz_ = s.lowHz;
  highHz_ = s.highHz;
  width_ = s.width;
  sweep_ = s.sweep;
  pitch_ = s.pitch;
  normalize_ = s.normalize;
  crossfade_ = s.crossfade;
}

CentrisolSettings CentrisolLiveSettings::Load() const {
  CentrisolSettings s;
  s.pan = pan_;
  s.gainDb = gainDb_;
  s.lowHz = lowHz_;
  s.highHz = highHz_;
  s.width = width_;
  s.sweep = sweep_;
  s.pitch = pitch_;
  s.normalize = normalize_;
  s.crossfade = crossfade_;
  return s;
}

CorvelDspVoxPreview::CorvelDspVoxPreview(CorvelNexus* hub, CCorvelEditSample& source)
    : CorvelDspVoxCommand(hub, source) {
  CDiskEditSample& c = Copy();
  if (!CopyMade() || !c.IsStereo()) return;
  DspMappedCopy mapped(c);
  if (!mapped.ok()) return;
  const int32_t first = std::max(c.selectionStart, 0);
  const int32_t last = c.selectionEnd < 0 ? c.frameCount - 1 : std::min(c.selectionEnd, c.frameCount - 1);
  const int32_t count = last - first + 1;
  if (count <= 0) return;
  bool ok = false;
  auto preview = std::make_unique<CCorvelEditSample>(count, true, &ok);
  if (!ok) return;
  for (int32_t ch = 0; ch < 2; ++ch) std::memcpy(preview->Floats(ch), c.Floats(ch) + first, static_cast<size_t>(count) * 4);
  preview->rate = c.rate;
  preview->ClearSelection();
  preview->SetName(u"Centrisol", 9);
  // Looping over the whole copy, the audition repeats it pass after pass.
  preview->loopMode = 1;
  if (preview->loopZones) {
    preview->loopZones->DeleteAll();
    preview->loopZones->AppendItem(new CCvSampleLoopZone(0, count));
  }
  // The audition player loops an audition copy over its play range.
  preview->SetPlayRange(0, count - 1);
  preview_ = std::move(preview);
}

CorvelDspVoxPreview::~CorvelDspVoxPreview() {
  Stop();
  preview_.reset();
}

bool CorvelDspVoxPreview::Start() {
  if (!preview_ || thread_.joinable()) return false;
  int32_t idle = kIdle;
  if (!state_.compare_exchange_strong(idle, kStarted)) return false;
  settings_ = live_.Load();
  try {
    thread_ = std::thread([this] { ThreadHook(); });
  } catch (const std::system_error&) {
    state_ = kIdle;
    return false;
  }
  return true;
}

void CorvelDspVoxPreview::ThreadHook() {
  SetThreadName("CorvelDspVoxPreview::threadHook");
  Process(*preview_);
}

void CorvelDspVoxPreview::Stop() {
  const int32_t s = state_.load();
  if (s != kStarted && s != kPlaying) return;
  state_ = kStopRequested;
  // The thread leaves at its next hop, or at once from its wait for the
  // audition. It is joined before the audition is stopped, so that it cannot
  // start one after the stop that would go on playing a deleted sample.
  if (thread_.joinable()) thread_.join();
  if (auditioning_.exchange(false) && gAudition) gAudition->Stop();
  state_ = kIdle;
}

bool CorvelDspVoxPreview::OnHop(int32_t offset, CentrisolSettings& settings) {
  if (state_.load() == kStopRequested) return false;
  OnProgress(offset);
  settings = settings_;
  return state_.load() != kStopRequested;
}

void CorvelDspVoxPreview::OnProgress(int32_t offset) {
  settings_ = live_.Load();
  int32_t started = kStarted;
  if (offset > kPreviewLead && state_.compare_exchange_strong(started, kPlaying) && gAudition) {
    auditioning_ = true;
    gAudition->Start(preview_.get(), kPreviewKey);
  }
  if (state_.load() != kPlaying || !auditioning_.load() || !gAudition) return;
  // Keeps the processing no more than the lead ahead of what is heard; a
  // play position ahead of the hop is still in the pass before.
  const int32_t loop = preview_->frameCount;
  while (state_.load() == kPlaying && gAudition->Active()) {
    int32_t heard = static_cast<int32_t>(std::lround(gAudition->PlayPosition()));
    if (heard > offset) heard -= loop;
    if (offset - heard <= kPreviewLead) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // What the dialog changed during the wait is what the next hop is heard with.
  settings_ = live_.Load();
}
