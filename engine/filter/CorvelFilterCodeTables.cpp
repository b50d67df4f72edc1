#include "engine/filter/CorvelFilterCodeTables.h"

namespace {

// The rows of every rate, designed when the program is built (by
// engine/filter/codes from CorvelFilterCodeDesign.cpp): designing them took
// half of an engine's construction, and they are the same every time.
#include "engine/filter/CorvelFilterCodeData.inc"

static_assert(sizeof(kDesignedShared) / sizeof(kDesignedShared[0]) == CCorvelFilterCodeTables::kSharedCodes);
static_assert(sizeof(kDesignedZentra) / sizeof(kDesignedZentra[0]) == CCorvelFilterCodeTables::kZentraCodes);

}  // namespace

const uint16_t* CCorvelFilterCodeTables::Shared() { return kDesignedShared; }

const uint16_t* CCorvelFilterCodeTables::Zentra() { return kDesignedZentra; }

const uint16_t* CCorvelFilterCodeTables::SharedRow(int blockStart, int sections, int rateIndex) {
  return kDesignedShared + blockStart + rateIndex * sections * 20;
}

const uint16_t* CCorvelFilterCodeTables::ZentraRow(int subtype, int rateIndex) {
  return kDesignedZentra + (4 * subtype + rateIndex) * 120;
}
