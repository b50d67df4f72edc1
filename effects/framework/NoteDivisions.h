#pragma once
// The note lengths the tempo-synced effects offer, in whole notes (one whole
// note lasts 240 / tempo seconds): straight, triplet and dotted values from
// four whole notes down to a sixty-fourth, each the nearest float.
#include <cstdint>

#include "effects/framework/FxMath.h"

namespace fx {

inline constexpr int kNoteDivisions = 21;

inline constexpr float kNoteLengths[kNoteDivisions] = {
    4.0f,          2.0f,         1.0f,          0.5f,          0.25f,         0.125f,     0.0625f,
    0.03125f,      0.015625f,    1.0f / 3,      1.0f / 6,      1.0f / 12,     1.0f / 24,  1.0f / 48,
    1.0f / 96,     0.75f,        0.375f,        0.1875f,       0.09375f,      0.046875f,  0.0234375f};

inline constexpr const char16_t* kNoteDivisionNames[kNoteDivisions] = {
    u"4/1",          u"2/1",          u"1/1",          u"1/2",          u"1/4",          u"1/8",
    u"1/16",         u"1/32",         u"1/64",         u"1/2 triplet",  u"1/4 triplet",  u"1/8 triplet",
    u"1/16 triplet", u"1/32 triplet", u"1/64 triplet", u"1/2 dotted",   u"1/4 dotted",   u"1/8 dotted",
    u"1/16 dotted",  u"1/32 dotted",  u"1/64 dotted"};

inline int32_t ClampDivision(int32_t entry) { return ClampInt(entry, 0, kNoteDivisions - 1); }

// A host may ask for any entry: it is named as the nearest one there is.
inline const char16_t* NoteDivisionName(int32_t entry) { return kNoteDivisionNames[ClampDivision(entry)]; }

// A modulation value in [-1, 1] as a step of one octave per quarter of its
// range: 0 at -1, 4 at 0, 8 at +1.
inline int32_t OctaveStep(float v) { return static_cast<int32_t>(Clamp(v + 1, 0, 2) * 4 + 0.5f); }

}  // namespace fx
