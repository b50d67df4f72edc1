#include "commands/K7SubsumeLinksCommand.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"

namespace {
constexpr int32_t kTransposeLimit = 36;
constexpr int32_t kCoarseLow = -72;
constexpr int32_t kCoarseHigh = 24;

bool Meets(const CCorvelTrapWin* a, const CCorvelTrapWin* b) {
  if (!a || !b) return true;
  return a->high >= b->low && b->high >= a->low;
}

// Folds the link's tuning into the copy: whole hundreds of cents go to the
// coarse tune, the rest (with the sum's sign) stays fine.
void FoldTuning(CCorvelOscillator& copy, const CCorvelOscillator& link) {
  float cents = link.fineTune * 100.0f + copy.fineTune * 100.0f;
  if (std::fabs(cents) >= 100.0f) {
    const int32_t hundreds = static_cast<int32_t>(cents / 100.0f);
    copy.coarseTune = static_cast<int8_t>(std::clamp(copy.coarseTune + hundreds, kCoarseLow, kCoarseHigh));
    cents -= static_cast<float>(hundreds) * 100.0f;
  }
  copy.fineTune = cents * 0.01f;
}
}  // namespace

K7SubsumeLinksCommand::K7SubsumeLinksCommand(CorvelNexus* hub, uint16_t preset)
    : K7PresetSnapshotCommand(hub, kTagVoice, preset) {
  label = kLabelSubsumeLinks;
  doChange = undoChange = ChangeRecord{true, kChangeReloaded, ObjectAddress{kTagPreset, preset, -1, -1}, nullptr, 0};
}

bool K7SubsumeLinksCommand::Do() {
  CCorvelPreset* target = Target();
  if (!target || !target->GetVoices()) return false;
  SilenceEngine();
  TakeSnapshot(*target);
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  if (CCorvelVoiceList* links = target->GetLinks()) {
    const int32_t count = links->GetCount();
    for (int32_t i = 0; i < count; ++i)
      if (const CCorvelVoice* link = links->GetVoice(i)) Subsume(*target, *link);
    links->DeleteAll();
  }
  target->UpdateVoiceSolo();
  return true;
}

void K7SubsumeLinksCommand::Subsume(CCorvelPreset& target, const CCorvelVoice& link) {
  const CCorvelOscillator* lo = link.GetOscillator();
  if (!lo || lo->linkTarget == PresetIndex() || lo->linkTarget < 0) return;
  const CCorvelPreset* linked = PresetAt(static_cast<uint16_t>(lo->linkTarget));
  const CCorvelVoiceList* voices = linked ? linked->GetVoices() : nullptr;
  if (!voices) return;
  const float linkLevel = link.GetAmp() ? link.GetAmp()->level : 0.0f;
  const float linkPan = link.GetAmp() ? link.GetAmp()->pan : 0.5f;
  const auto presetDb = static_cast<float>(20.0 * std::log10(static_cast<double>(linked->volume)));
  const int32_t count = voices->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const CCorvelVoice* voice = voices->GetVoice(i);
    if (!voice || !Meets(voice->GetKeyWindow(), link.GetKeyWindow()) ||
        !Meets(voice->GetVelocityWindow(), link.GetVelocityWindow()))
      continue;
    auto copy = std::make_unique<CCorvelVoice>(*voice);
    if (CCorvelAmp* amp = copy->GetAmp()) {
      amp->SetLevelDb(presetDb + amp->level + linkLevel);
      amp->pan = std::clamp((linkPan - 0.5f) + (amp->pan - 0.5f) + 0.5f, 0.0f, 1.0f);
    }
    if (CCorvelOscillator* osc = copy->GetOscillator()) {
      osc->transpose = static_cast<int8_t>(
          std::clamp(linked->transpose + lo->transpose + osc->transpose, -kTransposeLimit, kTransposeLimit));
      FoldTuning(*osc, *lo);
    }
    CCorvelVoice::MergeWindows(copy->GetKeyWindow(), link.GetKeyWindow());
    CCorvelVoice::MergeWindows(copy->GetVelocityWindow(), link.GetVelocityWindow());
    for (int32_t w = 0; w < CCorvelVoice::kControllerWindows; ++w)
      CCorvelVoice::MergeWindows(copy->GetControllerWindow(w), link.GetControllerWindow(w));
    if (target.GetVoices()->Append(copy.get())) copy.release();
  }
}

bool K7SubsumeLinksCommand::Undo() { return RestoreSnapshot(); }
