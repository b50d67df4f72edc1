#pragma once
// What a zone player asks of the engine-part factory: oscillators for one rate
// and block size, over the rate tables of that pair. The factory at the top of
// the engine implements it, so the players below never see the factory.
#include <memory>
#include <utility>

#include "engine/base/CorvelRateTables.h"

class CCorvelRTOscillator;
class UCvRTOscillatorCreator;

class CCorvelOscillatorFactory {
 public:
  CCorvelOscillatorFactory(int sampleRate, int blockSize, std::shared_ptr<const CCorvelRateTables> tables)
      : sampleRate_(sampleRate), blockSize_(blockSize), tables_(std::move(tables)) {}
  virtual ~CCorvelOscillatorFactory() {}
  CCorvelOscillatorFactory(const CCorvelOscillatorFactory&) = delete;
  CCorvelOscillatorFactory& operator=(const CCorvelOscillatorFactory&) = delete;

  // Flag 1 gives the vectorised variant.
  virtual CCorvelRTOscillator* CreateOscillator(int flag, UCvRTOscillatorCreator* creator, int engineRate,
                                                int framesPerRender) = 0;

  int SampleRate() const { return sampleRate_; }
  int BlockSize() const { return blockSize_; }
  const std::shared_ptr<const CCorvelRateTables>& Tables() const { return tables_; }

 protected:
  int sampleRate_;
  int blockSize_;
  std::shared_ptr<const CCorvelRateTables> tables_;
};
