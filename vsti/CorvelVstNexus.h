#pragma once
// The hub of one plug-in instance: it builds the engine the host drives.
#include "host/hub/CorvelNexus.h"

class CorvelVstNexus : public CorvelNexus {
 protected:
  std::unique_ptr<CCorvelEngine> CreatePluginEngine(int rate, int block, int workers) override;
};
