/*
 * Rows are cut by a running clock in seconds: every note adds its step to the clock whether or not
 * it yields a row, so a note left out does not shift those after it. When the plan has a release
 * part, the clock runs a second time from the same start and each region is moved back by its
 * note's key-down time. The dialog runner stands apart from this: it shows the dialog modally,
 * reads the results once it has closed and tells the caller whether cutting makes sense.
 */
#include "dialogs/TonegrabRegions.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "app/CRestrictedEdit.h"
#include "dialogs/CAcquireSaveDialogs.h"
#include "dialogs/CTonegrabDialog.h"
#include "dsp/CTonegrab.h"
#include "dsp/CTonegrabProgram.h"
#include "os/OsRegistry.h"
#include "samples/CorvelSample.h"

namespace {
// A null channel never sounds, so mono and missing takes need no case of their own. The caller
// keeps frame inside the take.
bool Sounds(const float* channel, int32_t frame) {
  return channel && std::fabs(channel[frame]) > kTonegrabSilence;
}
}  // namespace

std::vector<std::unique_ptr<AcquisitionListItem>> BuildTonegrabRegions(const CTonegrabProgram& plan, int sampleRate,
                                                                       int bufferFrames, CCorvelSample* take) {
  std::vector<std::unique_ptr<AcquisitionListItem>> rows;
  if (sampleRate <= 0) return rows;
  const float rate = static_cast<float>(sampleRate);
  // Without a take there are 0 frames, so the clamp of last to frames - 1 drops every region
  // below.
  const int32_t frames = take ? take->frameCount : 0;
  const float* left = take && frames > 0 ? take->LeftFloats() : nullptr;
  const float* right = take && frames > 0 && take->IsStereo() ? take->RightFloats() : nullptr;
  // With 44100 Hz and a buffer of 512 this is (512 + 44) / 44100, about 0.0126 s.
  const float start = static_cast<float>(bufferFrames + sampleRate / 1000) / rate;
  const int notes = plan.NoteCount(), layers = plan.VelocityCount();
  // The first note alone decides whether there is a release pass for the whole plan.
  const int passes = notes > 0 && plan.KeyUpDuration(plan.NoteAt(0)) > 0.0f ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    float t = start;
    for (int layer = 0; layer < layers; ++layer) {
      const int velocity = plan.VelocityAt(layer);
      // Layers meet halfway between neighbouring velocities without overlap. Velocities 40, 80 and
      // 127 give 0-59, 60-102 and 103-127.
      const int low = layer == 0 ? 0 : (plan.VelocityAt(layer - 1) + velocity) / 2;
      const int high = layer == layers - 1 ? 127 : (plan.VelocityAt(layer + 1) + velocity) / 2 - 1;
      for (int n = 0; n < notes; ++n) {
        const int key = plan.NoteAt(n);
        int32_t first, last;
        if (pass == 0) {
          first = static_cast<int32_t>(rate * t);
          last = first + static_cast<int32_t>(plan.KeyDownDuration(key) * rate);
          // Only the start moves, so skipped silence shortens the region. At 44100 Hz at most 2756
          // frames are skipped, even if the note is still silent there.
          for (int skip = sampleRate / 16; skip > 0 && first >= 0 && first < frames; --skip) {
            if (Sounds(left, first) || Sounds(right, first)) break;
            ++first;
          }
        } else {
          first = static_cast<int32_t>((plan.KeyDownDuration(key) + t) * rate);
          last = first + static_cast<int32_t>(plan.KeyUpDuration(key) * rate);
        }
        // This has to come before the continue below, or a dropped region would pull all later
        // ones forward.
        t += plan.StepDuration(key);
        // A take shorter than the plan has nothing to give past its end.
        last = std::min(last, frames - 1);
        // The end is inclusive, so a region of a single frame is kept.
        if (first < 0 || first > last) continue;
        auto row = std::make_unique<AcquisitionListItem>();
        row->SetStart(first);
        row->SetEnd(last);
        row->SetRecording(take);
        row->SetOriginalKey(key);
        row->SetVelocityRange(low, high);
        row->SetKeyUp(pass == 1);
        row->SetSelected(true);
        // The arg call with several texts fills all places in one pass, so a plan name that itself
        // contains %1 stays as written.
        QString name = layers > 1 ? QStringLiteral("%1 %2 %3").arg(QString::fromStdU16String(plan.Name()),
                                                                   FormatNoteName(key), QString::number(velocity))
                                  : QStringLiteral("%1 %2").arg(QString::fromStdU16String(plan.Name()), FormatNoteName(key));
        if (pass == 1) name += QStringLiteral(" up");
        row->SetName(name.toStdU16String());
        rows.push_back(std::move(row));
      }
    }
  }
  return rows;
}

bool CorvelRunTonegrab(AcquisitionManager* manager, QWidget* parent, std::u16string* name, bool* recorded) {
  CTonegrabDialog dialog(manager, parent);
  dialog.exec();
  // Both results are filled before the early return, so the caller has them even when the answer
  // is false.
  if (name) *name = dialog.Text(u"Sample/Preset Name");
  if (recorded) *recorded = dialog.HasRecorded();
  if (!dialog.HasRecorded() || !CTonegrab::Finished()) return false;
  // Only a "Save Samples" the user has confirmed before is given the name.
  OsRegistryKey key;
  if (key.Open(OsRegistryHive::kCurrentUser, PersistentDialog::SectionPath(CAcquireSaveDialog::kSection), false) ==
      kOsRegOk)
    key.SetString(u"Preset Name", dialog.Text(u"Sample/Preset Name"));
  return true;
}
