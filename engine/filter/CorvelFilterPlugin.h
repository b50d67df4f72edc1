#pragma once
#include <cstdint>

#include "engine/filter/CorvelRTFilter.h"
#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"

// A filter type: it filters nothing itself but writes the corner codes and the
// section count of a voice's filter. Types are built once per engine rate and
// read-only afterwards, so any number of voices share one.
class CCorvelFilterPlugin : public CCorvelObject {
 public:
  // tails: tail counts at 44.1/48 kHz, 96 kHz and 192 kHz.
  CCorvelFilterPlugin(int sampleRate, uint32_t tail48, uint32_t tail96, uint32_t tail192);
  virtual void Design(const CorvelVoiceFilterBlock& block, CCorvelRTFilter& filter) const = 0;
  virtual uint32_t TailCount() const { return mTailCount; }

  int SampleRate() const { return mSampleRate; }
  uint16_t RateIndex() const { return mRateIndex; }
  // 0 for 44100 Hz, 1 for 48000, 2 for 96000, 3 for 192000, 0 for any other.
  static uint16_t RateIndexFor(int sampleRate);
  static bool KnownRate(int sampleRate);

 protected:
  // Copies `sections` sets of 20 codes (corners A..D, five codes each) from a
  // table row into the filter; `repeat` copies the row's first set into every
  // section instead.
  static void CopyRow(CCorvelRTFilter& filter, const uint16_t* row, int sections, bool repeat);

  int mSampleRate;
  uint16_t mRateIndex;
  uint32_t mTailCount;
};

// The filter types by id; empty entries are ids without a type. The list is
// never copied or filled through the list's item hooks.
class CCorvelFilterPluginList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }

  int Count() const { return GetCount(); }
  // The type at an id, or null for an empty entry or an id outside the list.
  const CCorvelFilterPlugin* At(int id) const { return GetAtAs<CCorvelFilterPlugin>(id); }
};

// Builds every filter type for one sample rate: 164 entries, 55 of them types.
CCorvelFilterPluginList* BuildFilterTypes(int sampleRate);
