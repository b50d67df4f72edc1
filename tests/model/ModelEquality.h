/*
 * Checks two model objects of the same type against each other through one ExpectSame overload per
 * type. A sample zone passes its key and velocity windows on to the window overload, so a single
 * call covers the nested objects. Mismatches are reported without stopping the comparison, so one
 * run lists all fields that differ.
 */
#pragma once
// Field-wise comparison of bank objects: a failure names the field. Floats
// that pass through a unit conversion on their way to the file (percent,
// cents, table seconds) are compared to within a small tolerance.
#include <gtest/gtest.h>

#include "model/CorvelAmp.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelTrapWin.h"

// Both macros need the two objects to be called a and b in the enclosing function.
#define MT_EQ(field) EXPECT_EQ(a.field, b.field) << #field
#define MT_NEAR(field) EXPECT_NEAR(a.field, b.field, 2e-5) << #field

inline void ExpectSame(const CCorvelTrapWin& a, const CCorvelTrapWin& b) {
  MT_EQ(low);
  MT_EQ(lowFade);
  MT_EQ(highFade);
  MT_EQ(high);
}

inline void ExpectSame(const CCorvelCCTrapWin& a, const CCorvelCCTrapWin& b) {
  // The casts select the base overload. Without them this function would call itself without end.
  ExpectSame(static_cast<const CCorvelTrapWin&>(a), static_cast<const CCorvelTrapWin&>(b));
  MT_EQ(controller);
}

inline void ExpectSame(const CCorvelAmp& a, const CCorvelAmp& b) {
  MT_NEAR(level);
  MT_NEAR(pan);
  MT_EQ(output);
  MT_EQ(envelopeDynamicRange);
  MT_NEAR(gain);
}

inline void ExpectSame(const CCorvelOscillator& a, const CCorvelOscillator& b) {
  MT_EQ(linkFlag);
  MT_EQ(keyAssignGroup);
  MT_NEAR(keyDelay);
  MT_EQ(linkTarget);
  MT_NEAR(sampleOffset);
  MT_EQ(transpose);
  MT_EQ(coarseTune);
  MT_NEAR(fineTune);
  MT_NEAR(glideRate);
  MT_EQ(fixedPitch);
  MT_EQ(keyMode);
  MT_EQ(reserved);
  MT_NEAR(chorusWidth);
  MT_NEAR(chorusAmount);
  MT_NEAR(chorusItd);
  MT_EQ(keyLatch);
  MT_EQ(glideCurve);
  MT_EQ(releaseTrigger);
  MT_EQ(keyDelayMode);
  MT_NEAR(speed);
  MT_NEAR(speedOctaves);
  MT_NEAR(loopSelect);
  MT_EQ(loopStart);
}

#include "model/CorvelSampleZone.h"

inline void ExpectSame(const CCorvelSampleZone& a, const CCorvelSampleZone& b) {
  MT_EQ(sampleIndex);
  MT_NEAR(fineTune);
  MT_EQ(originalKey);
  // The tolerance grows with the value: 2e-5 at a gain of 1, 1.1e-4 at a gain of 10.
  EXPECT_NEAR(a.gain, b.gain, 1e-5 * (1 + b.gain)) << "gain";
  MT_NEAR(pan);
  MT_EQ(startFrame);
  MT_EQ(endFrame);
  MT_EQ(mute);
  MT_EQ(solo);
  MT_EQ(mode);
  // A failed ASSERT returns at once, so a null key window is not dereferenced below.
  ASSERT_TRUE(a.GetKeyWindow() && b.GetKeyWindow());
  ExpectSame(*a.GetKeyWindow(), *b.GetKeyWindow());
  ExpectSame(*a.GetVelocityWindow(), *b.GetVelocityWindow());
}
