#pragma once
// The bank's multisetup and the engine's record of it. The engine restores
// its channels from the record when a bank is attached and fills it from its
// live state before the bank is detached; the hub carries the values between
// the two forms.
#include "engine/base/CorvelBankView.h"

class CCorvelMultiSetup;

// The engine's record of a bank multisetup; master effects travel as their
// type and saved state.
void CorvelEngineMultisetup(const CCorvelMultiSetup& bank, CorvelMultisetupState* engine);

// Stores the engine's live state into the bank's multisetup. A master effect
// whose type and state did not change keeps its record; a changed one gets a
// new definition of that type loaded with the state, and one the effect
// catalogue cannot make keeps the record it had.
void CorvelStoreEngineMultisetup(const CorvelMultisetupState& engine, CCorvelMultiSetup* bank);
