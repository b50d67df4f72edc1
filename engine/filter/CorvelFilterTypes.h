#pragma once
#include <cstdint>

#include "engine/filter/CorvelFilterPlugin.h"

// ---- Table types: each copies its rate's row of a code table. ----

// A type that copies one block of the shared code table.
class CCorvelTableFilterType : public CCorvelFilterPlugin {
 public:
  CCorvelTableFilterType(int sampleRate, uint32_t t48, uint32_t t96, uint32_t t192, int blockStart,
                         int rowSections, int sections, float multiplier = 4.0f)
      : CCorvelFilterPlugin(sampleRate, t48, t96, t192),
        mBlockStart(blockStart),
        mRowSections(rowSections),
        mSections(sections),
        mMultiplier(multiplier) {}
  void Design(const CorvelVoiceFilterBlock& block, CCorvelRTFilter& filter) const override;

 private:
  int mBlockStart;
  int mRowSections;
  int mSections;
  float mMultiplier;
};

class CCorvelLPFilter : public CCorvelTableFilterType {
 public:
  CCorvelLPFilter(int rate, int sections, uint32_t t48)
      : CCorvelTableFilterType(rate, t48, 2 * t48, 4 * t48, 0, 1, sections) {}
};
class CCorvelLP2Pole : public CCorvelLPFilter {
 public:
  explicit CCorvelLP2Pole(int rate) : CCorvelLPFilter(rate, 1, 32) {}
};
class CCorvelLP4Pole : public CCorvelLPFilter {
 public:
  explicit CCorvelLP4Pole(int rate) : CCorvelLPFilter(rate, 2, 64) {}
};
class CCorvelLP6Pole : public CCorvelLPFilter {
 public:
  explicit CCorvelLP6Pole(int rate) : CCorvelLPFilter(rate, 3, 128) {}
};

class CCorvelHPFilter : public CCorvelTableFilterType {
 public:
  CCorvelHPFilter(int rate, int sections, uint32_t t48)
      : CCorvelTableFilterType(rate, t48, 2 * t48, 4 * t48, 80, 1, sections) {}
};
class CCorvelHP2Pole : public CCorvelHPFilter {
 public:
  explicit CCorvelHP2Pole(int rate) : CCorvelHPFilter(rate, 1, 32) {}
};
class CCorvelHP4Pole : public CCorvelHPFilter {
 public:
  explicit CCorvelHP4Pole(int rate) : CCorvelHPFilter(rate, 2, 128) {}
};

class CCorvelBPFilter : public CCorvelTableFilterType {
 public:
  CCorvelBPFilter(int rate, int sections, uint32_t t48)
      : CCorvelTableFilterType(rate, t48, 2 * t48, 4 * t48, 400, 1, sections) {}
};
class CCorvelBP2Pole : public CCorvelBPFilter {
 public:
  explicit CCorvelBP2Pole(int rate) : CCorvelBPFilter(rate, 1, 48) {}
};
class CCorvelBP4Pole : public CCorvelBPFilter {
 public:
  explicit CCorvelBP4Pole(int rate) : CCorvelBPFilter(rate, 2, 256) {}
};

#define CORVEL_TABLE_TYPE(Name, t48, start, sections, multiplier)                              \
  class Name : public CCorvelTableFilterType {                                                \
   public:                                                                                    \
    explicit Name(int rate)                                                                   \
        : CCorvelTableFilterType(rate, t48, 2 * (t48), 4 * (t48), start, sections, sections,  \
                                 multiplier) {}                                               \
  };

CORVEL_TABLE_TYPE(CCorvelContraryBandpass, 64, 480, 1, 4.0f)
CORVEL_TABLE_TYPE(CCorvelSweptEq1, 0, 160, 1, 5.0f)
CORVEL_TABLE_TYPE(CCorvelSweptEq2, 0, 240, 1, 5.0f)
CORVEL_TABLE_TYPE(CCorvelSweptEq3, 0, 320, 1, 5.0f)
CORVEL_TABLE_TYPE(CCorvelPhaser1, 16, 560, 2, 4.0f)
CORVEL_TABLE_TYPE(CCorvelPhaser2, 16, 720, 2, 4.0f)
CORVEL_TABLE_TYPE(CCorvelBatman, 64, 880, 2, 4.0f)
CORVEL_TABLE_TYPE(CCorvelFlanger1, 0, 1040, 3, 4.0f)
CORVEL_TABLE_TYPE(CCorvelVocal1, 0, 1280, 3, 4.0f)
CORVEL_TABLE_TYPE(CCorvelVocal2, 0, 1520, 3, 4.0f)
#undef CORVEL_TABLE_TYPE

// One of 33 six-section types of its own table, chosen by subtype 0..32.
class CCorvelFilterZentra : public CCorvelFilterPlugin {
 public:
  CCorvelFilterZentra(int rate, uint16_t subtype);
  void Design(const CorvelVoiceFilterBlock& block, CCorvelRTFilter& filter) const override;
  uint16_t Subtype() const { return mSubtype; }

 private:
  uint16_t mSubtype;
};

// ---- Morph types: codes computed from the type parameters. ----

// Two EQs (a zero pair over a pole pair at one frequency code each) morphing
// with frequency; the subclasses choose what fills the first section's poles.
class CCorvelMorph1Basic : public CCorvelFilterPlugin {
 public:
  explicit CCorvelMorph1Basic(int rate) : CCorvelFilterPlugin(rate, 0, 0, 0) {}

 protected:
  void BuildDualEq(const CorvelVoiceFilterBlock& block, CCorvelRTFilter& filter, int16_t position,
                   const uint16_t templ[6]) const;
};

class CCorvelMorph1 : public CCorvelMorph1Basic {
 public:
  using CCorvelMorph1Basic::CCorvelMorph1Basic;
  void Design(const CorvelVoiceFilterBlock& block, CCorvelRTFilter& filter) const override;
};

class CCorvelMorphLP : public CCorvelMorph1Basic {
 public:
  using CCorvelMorph1Basic::CCorvelMorph1Basic;
  void Design(const CorvelVoiceFilterBlock& block, CCorvelRTFilter& filter) const override;
};

class CCorvelMorphLPX : public CCorvelMorph1Basic {
 public:
  using CCorvelMorph1Basic::CCorvelMorph1Basic;
  void Design(const CorvelVoiceFilterBlock& block, CCorvelRTFilter& filter) const override;
};

class CCorvelMorph2 : public CCorvelFilterPlugin {
 public:
  explicit CCorvelMorph2(int rate) : CCorvelFilterPlugin(rate, 0, 0, 0) {}
  void Design(const CorvelVoiceFilterBlock& block, CCorvelRTFilter& filter) const override;
};

class CCorvelMorphDesigner : public CCorvelMorph2 {
 public:
  using CCorvelMorph2::CCorvelMorph2;
  void Design(const CorvelVoiceFilterBlock& block, CCorvelRTFilter& filter) const override;
};

// The morph position of a resonance sum: -32 at 0, 31 at 1.
int16_t CorvelMorphPosition(float resonanceSum);
// Row of the 16-step low-pass tables for a resonance sum: 0..15.
int CorvelMorphLowPassRow(float resonanceSum);
