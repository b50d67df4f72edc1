#pragma once
#include <cstdint>

// Designs the rows of one rate (0..3: 44.1, 48, 96, 192 kHz) of both code
// tables into shared (CCorvelFilterCodeTables::kSharedCodes entries) and
// zentra (kZentraCodes), leaving the other rates' rows as they are. The
// build runs it for every rate to make the tables the engine reads.
void CorvelDesignFilterCodes(int rateIndex, uint16_t* shared, uint16_t* zentra);
