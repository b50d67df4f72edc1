/*
 * Makes buffers, oscillators, filters, effect loaders and fill threads through a base factory and
 * a PC factory that overrides some of its methods, and keeps one process-wide PC factory. Parts
 * come back as raw pointers that the caller deletes. The rate tables are shared, and a factory may
 * be built without them. The process-wide factory is made once, replaced when its rate or block
 * size changes and finally destroyed, so a pointer to it must not be kept across a replacement.
 */
#include "engine/core/CorvelCreator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "engine/filter/CorvelRTSSEFilter.h"
#include "engine/core/CorvelMidi.h"
#include "engine/fx/CorvelEffectsManager.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelFillThread.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "platform/CorvelPlatform.h"

namespace {
UCorvelCreator* gCreator = nullptr;
}  // namespace

// --- factory -------------------------------------------------------------------

UCorvelCreator::UCorvelCreator(int sampleRate, int blockSize, std::shared_ptr<const CCorvelRateTables> tables)
    : CCorvelOscillatorFactory(sampleRate, blockSize, std::move(tables)) {}

UCorvelCreator::~UCorvelCreator() {
  // Other factories may come and go, such as the local one in the constructor of CCorvelEngine;
  // only the registered one clears the global when it dies.
  if (gCreator == this) gCreator = nullptr;
}

// The base makes the plain parts whatever the flag; the PC factory picks the
// vectorised ones for flag 1.
UCvRTOscillatorCreator* UCorvelCreator::CreateOscillatorCreator(int) {
  return CorvelCreateRTOscillatorCreator(0, tables_.get());
}

CCorvelBuffer* UCorvelCreator::CreateBuffer(int, int frames, bool stereo) {
  auto* b = new CCorvelBuffer(frames, stereo);
  // A buffer that fails its own check is deleted here, so callers test for null only.
  if (!b->Valid()) {
    delete b;
    return nullptr;
  }
  return b;
}

CCorvelRTOscillator* UCorvelCreator::CreateOscillator(int, UCvRTOscillatorCreator* creator, int engineRate,
                                                     int framesPerRender) {
  return CorvelCreateRTOscillator(0, creator, engineRate, framesPerRender);
}
CCorvelRTFilter* UCorvelCreator::CreateFilter(int flag, const CCorvelMidi* midi, const CCorvelFilterPluginList* types,
                                              int sampleRate, int blockSize) {
  const uint8_t* overrides = midi ? midi->FilterTypeOverrides() : nullptr;
  // Without tables the filter gets a null lag pointer and a last index of 0.
  const CCorvelLagTable* lag = tables_ ? tables_->lag : nullptr;
  const float* lagData = lag ? lag->data : nullptr;
  const int lagLast = lag ? lag->last : 0;
  // Unlike buffers and oscillators, filters follow the flag in the base factory too, so the PC
  // factory needs no override.
  if (flag == 1) return new CCorvelRTSSEFilter(overrides, sampleRate, blockSize, types, lagData, lagLast);
  return new CCorvelRTFilter(overrides, sampleRate, blockSize, types, lagData, lagLast);
}
CCorvelEffectLoader* UCorvelCreator::CreateEffectLoader() { return nullptr; }
CCorvelFillThread* UCorvelCreator::CreateFillThreads(CCorvelExecution* engine, int count) {
  if (!engine || count <= 0) return nullptr;
  return new CCorvelPCFillThread(engine->WorkerShare(), count);
}

CCorvelBuffer* UCorvelPCCreator::CreateBuffer(int flag, int frames, bool stereo) {
  if (flag != 1) return UCorvelCreator::CreateBuffer(flag, frames, stereo);
  auto* b = new CCorvelSSEBuffer(frames, stereo);
  // The vectorised buffer also needs its scratch; lacking either, it counts as a failure.
  if (!b->Valid() || !b->scratch) {
    delete b;
    return nullptr;
  }
  return b;
}

UCvRTOscillatorCreator* UCorvelPCCreator::CreateOscillatorCreator(int flag) {
  return CorvelCreateRTOscillatorCreator(flag, tables_.get());
}

CCorvelRTOscillator* UCorvelPCCreator::CreateOscillator(int flag, UCvRTOscillatorCreator* creator, int engineRate,
                                                       int framesPerRender) {
  return CorvelCreateRTOscillator(flag, creator, engineRate, framesPerRender);
}

CCorvelEffectLoader* UCorvelPCCreator::CreateEffectLoader() { return new CCorvelPCEffectLoader; }

UCorvelCreator* CorvelCurrentCreator() { return gCreator; }

bool CreateEngineCreator(int sampleRate, int blockSize) {
  // An existing factory counts as success even at another rate: with one at 44100, asking for
  // 48000 returns true and changes nothing.
  if (gCreator) return true;
  auto tables = CCorvelRateTables::Acquire(sampleRate, blockSize);
  if (!tables) return false;
  gCreator = new UCorvelPCCreator(sampleRate, blockSize, std::move(tables));
  return true;
}

bool RecreateEngineCreator(int sampleRate, int blockSize) {
  if (!gCreator) return false;
  if (gCreator->SampleRate() == sampleRate && gCreator->BlockSize() == blockSize) return true;
  auto tables = CCorvelRateTables::Acquire(sampleRate, blockSize);
  if (!tables) return false;  // a refused rate or block size keeps the factory in place
  // The destructor sets the global to null, and the next line fills it again.
  delete gCreator;
  gCreator = new UCorvelPCCreator(sampleRate, blockSize, std::move(tables));
  return true;
}

// The destructor also resets the global, so a second call deletes null and does nothing.
void DestroyEngineCreator() { delete gCreator; }
