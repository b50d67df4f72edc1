#pragma once
// What an auto-sampling run leaves for the acquire dialog: the take is cut
// by the plan's timing alone into one region per note and velocity layer
// (and one per release when the plan lets keys ring on), named and keyed
// from the plan; and the run itself, from the Tonegrab dialog to the
// question whether its take may be cut.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/ImportList.h"

class AcquisitionManager;
class CCorvelSample;
class CTonegrabProgram;
class QWidget;

// The level below which the start of a note counts as silence (-50 dB).
inline constexpr float kTonegrabSilence = 0.0031622776f;

// The regions of the take in the order the run played them: every sounding
// part first, then every release. A note starts after the input's latency
// (one buffer plus 1 ms) and skips up to 1/16 s of silence; a region reaching
// past the take ends with it, one beginning past it is left out. Each row is
// selected and cut from the take.
std::vector<std::unique_ptr<AcquisitionListItem>> BuildTonegrabRegions(const CTonegrabProgram& plan, int sampleRate,
                                                                       int bufferFrames, CCorvelSample* take);

// Runs the Tonegrab dialog on the manager. True when it recorded a take and
// the run played the whole plan, so that the take may be cut; the dialog's
// name for the samples and preset comes back in name, and is offered to
// "Save Samples" when that dialog has been confirmed before; recorded tells
// whether there is a take at all.
bool CorvelRunTonegrab(AcquisitionManager* manager, QWidget* parent, std::u16string* name, bool* recorded = nullptr);
