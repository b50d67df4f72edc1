#pragma once
// The engine-part factory: it makes buffers, oscillators, filters and the
// effect loader for its rate and block size, over the rate tables of that pair.
#include <cstdint>
#include <memory>

#include "engine/base/CorvelRateTables.h"
#include "engine/osc/CorvelOscillatorFactory.h"

class CCorvelBuffer;
class CCorvelEffectLoader;
class CCorvelExecution;
class CCorvelFillThread;
class CCorvelFilterPluginList;
class CCorvelMidi;
class CCorvelRTFilter;
class CCorvelRTOscillator;
class UCvRTOscillatorCreator;

// The engine-part factory. Parts are made for its rate and block size; flag 1
// gives the vectorised variant.
class UCorvelCreator : public CCorvelOscillatorFactory {
 public:
  UCorvelCreator(int sampleRate, int blockSize, std::shared_ptr<const CCorvelRateTables> tables);
  ~UCorvelCreator() override;

  // The oscillator settings of one engine, reading this factory's tables.
  virtual UCvRTOscillatorCreator* CreateOscillatorCreator(int flag);
  virtual CCorvelBuffer* CreateBuffer(int flag, int frames, bool stereo);
  CCorvelRTOscillator* CreateOscillator(int flag, UCvRTOscillatorCreator* creator, int engineRate,
                                        int framesPerRender) override;
  // A voice filter for the MIDI state's channel filter overrides and the
  // engine's type list; flag 1 gives the vectorised filter.
  virtual CCorvelRTFilter* CreateFilter(int flag, const CCorvelMidi* midi, const CCorvelFilterPluginList* types,
                                        int sampleRate, int blockSize);
  virtual CCorvelEffectLoader* CreateEffectLoader();
  // The engine's render workers (count 1..3), not yet started.
  virtual CCorvelFillThread* CreateFillThreads(CCorvelExecution* engine, int count);
};

class UCorvelPCCreator : public UCorvelCreator {
 public:
  using UCorvelCreator::UCorvelCreator;
  UCvRTOscillatorCreator* CreateOscillatorCreator(int flag) override;
  CCorvelBuffer* CreateBuffer(int flag, int frames, bool stereo) override;
  CCorvelRTOscillator* CreateOscillator(int flag, UCvRTOscillatorCreator* creator, int engineRate,
                                        int framesPerRender) override;
  CCorvelEffectLoader* CreateEffectLoader() override;
};

// The process-wide factory that start-up makes and audio start replaces. Engines
// take their table set from it when they are built and keep that set.
UCorvelCreator* CorvelCurrentCreator();
// Makes the first factory when none exists; false for a refused rate or block size.
bool CreateEngineCreator(int sampleRate, int blockSize);
// Replaces an existing factory whose rate or block size differs; nothing without one.
bool RecreateEngineCreator(int sampleRate, int blockSize);
void DestroyEngineCreator();
