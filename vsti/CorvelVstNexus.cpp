/*
 * Builds the instance's engine as a CCorvelVSTEngine and hands its ownership to the caller.
 */
#include "vsti/CorvelVstNexus.h"

#include "vsti/CorvelPluginEngine.h"

std::unique_ptr<CCorvelEngine> CorvelVstNexus::CreatePluginEngine(int rate, int block, int workers) {
  return std::make_unique<CCorvelVSTEngine>(rate, block, workers);
}
