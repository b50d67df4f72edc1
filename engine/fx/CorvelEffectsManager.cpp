#include "engine/fx/CorvelEffectsManager.h"

#include <cstring>
#include <mutex>

#include "effects/FxPlugin.h"
#include "engine/base/CvUtil.h"
#include "engine/fx/CorvelEffectHost.h"
#include "model/CorvelEffect.h"
#include "os/OsThreadPriority.h"

namespace {
// Gives back one reference unless it is the last one; false when it is.
bool DropUnlessLast(CCorvelEffect* settings) {
  int32_t n = settings->refCount.load(std::memory_order_relaxed);
  while (n > 1)
    if (settings->refCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return true;
  return false;
}
}  // namespace

// --- slot loader -------------------------------------------------------------------

CCorvelEffectSlotLoader::CCorvelEffectSlotLoader() { gCorvelPlatform->InitLock(&lock_); }

CCorvelEffectSlotLoader::~CCorvelEffectSlotLoader() {
  delete built_.load();
  CorvelReleaseEffect(requested_);
  if (const uintptr_t d = deferred_.exchange(0)) {
    CCorvelEffect* settings = Decode(d);
    CorvelReleaseEffect(settings);
  }
  for (int i = 0; i < supersededCount_; ++i) CorvelReleaseEffect(superseded_[i]);
  gCorvelPlatform->DeleteLock(&lock_);
}

void CCorvelEffectSlotLoader::Supersede(CCorvelEffect* settings) {
  if (!settings) return;
  if (supersededCount_ < kSuperseded) {
    superseded_[supersededCount_++] = settings;
    return;
  }
  // More changes of one slot than the loader thread has seen since its last
  // pass: give the reference back here when others still hold the settings.
  // The last one is kept (never freed) rather than freed on a thread that may
  // be the audio thread.
  DropUnlessLast(settings);
}

bool CCorvelEffectSlotLoader::TakeDeferred() {
  const uintptr_t d = deferred_.exchange(0, std::memory_order_acq_rel);
  if (!d) return false;
  Supersede(requested_);
  requested_ = Decode(d);
  pending_.store(true, std::memory_order_release);
  return true;
}

// --- manager -----------------------------------------------------------------------

CCorvelEffectsManager::CCorvelEffectsManager(CCorvelEffectSlots* engine, const CCorvelMidiState* tempoSource,
                                             int sampleRate, int blockFrames)
    : engine_(engine), tempoSource_(tempoSource), sampleRate_(sampleRate), blockFrames_(blockFrames) {}

CCorvelEffectsManager::~CCorvelEffectsManager() {
  retired_.DeleteAll();
  ReleaseOrphans();
}

void CCorvelEffectsManager::RequestEffect(CCorvelEffectSlotLoader* loader, CCorvelEffect* settings) {
  if (!loader) return;
  if (settings) ++settings->refCount;
  if (loader->TryEnter()) {
    // A request deferred before this one is older: this one replaces it.
    loader->TakeDeferred();
    loader->Supersede(loader->requested_);
    loader->requested_ = settings;
    loader->pending_.store(true, std::memory_order_release);
    loader->Leave();
  } else {
    // The loader's pass (or another requester) holds the slot for a few
    // stores; the audio thread never waits for it, so the request waits
    // instead, for the pass that the work flag brings.
    const uintptr_t older = loader->deferred_.exchange(CCorvelEffectSlotLoader::Encode(settings), std::memory_order_acq_rel);
    if (older) Orphan(CCorvelEffectSlotLoader::Decode(older));
  }
  work_.store(true, std::memory_order_release);
}

void CCorvelEffectsManager::Orphan(CCorvelEffect* settings) {
  if (!settings) return;
  for (std::atomic<CCorvelEffect*>& o : orphans_) {
    CCorvelEffect* none = nullptr;
    if (o.compare_exchange_strong(none, settings, std::memory_order_acq_rel)) return;
  }
  // More replaced requests than places before a pass: as with superseded
  // settings, the last reference is kept rather than freed on this thread.
  DropUnlessLast(settings);
}

void CCorvelEffectsManager::ReleaseOrphans() {
  for (std::atomic<CCorvelEffect*>& o : orphans_)
    if (CCorvelEffect* settings = o.exchange(nullptr, std::memory_order_acq_rel)) CorvelReleaseEffect(settings);
}

void CCorvelEffectsManager::LoadSlot(int index, CCorvelEffectSlotLoader& L, int insertIndex,
                                     CCorvelRTPreset* sources, bool* stillPending) {
  if (!L.Pending() && !L.Deferred()) return;
  // Take the request and the settings it replaced; the request's own
  // reference stays with the loader until the swap hands it back.
  CCorvelEffect* gone[CCorvelEffectSlotLoader::kSuperseded];
  L.Enter();
  L.TakeDeferred();
  CCorvelEffect* s = L.requested_;
  const int goneCount = L.supersededCount_;
  for (int i = 0; i < goneCount; ++i) gone[i] = L.superseded_[i];
  L.supersededCount_ = 0;
  L.Leave();
  for (int i = 0; i < goneCount; ++i) CorvelReleaseEffect(gone[i]);

  delete L.built_.exchange(nullptr);  // an earlier build the audio thread never took
  if (s) {
    // A superseding request moves s to the superseded list, which only this
    // thread empties: s outlives the build.
    auto* host = new (std::nothrow) CCvFxRTMaster(insertIndex, tempoSource_, sources);
    // An edit of the settings waits for the build, never with the render held.
    std::lock_guard<std::mutex> reading(s->SettingsLock());
    L.built_.store(CreateEffect(s, host), std::memory_order_release);
  }
  L.Enter();
  if (L.requested_ == s) L.pending_.store(false, std::memory_order_release);
  const bool pending = L.Pending();
  L.Leave();
  if (!pending) {
    engine_->LiveSlot(index)->swapRequested.store(true, std::memory_order_release);
    engine_->SlotRequested(index);
  }
  // A request deferred while this pass held the lock is built by the next one.
  if (pending || L.Deferred()) *stillPending = true;
}

void CCorvelEffectsManager::RunPendingLoads() {
  if (busy_.test_and_set(std::memory_order_acquire)) return;
  // Cleared before the scan: a request made while it runs sets it again.
  work_.store(false, std::memory_order_seq_cst);
  retired_.DeleteAll();
  ReleaseOrphans();
  bool stillPending = false;
  const int channels = engine_->EffectChannelCount();
  for (int c = 0; c < channels && c < kInsertSlots / 2; ++c)
    for (int j = 0; j < 2; ++j) LoadSlot(2 * c + j, loaders_[2 * c + j], j, engine_->EffectSources(c), &stillPending);
  for (int k = 0; k < kMasterSlots; ++k)
    LoadSlot(kInsertSlots + k, loaders_[kInsertSlots + k], 0, nullptr, &stillPending);
  if (stillPending) work_.store(true, std::memory_order_release);
  busy_.clear(std::memory_order_release);
}

void CCorvelEffectsManager::SwapEffect(CCorvelRTEffectSlot* live, CCorvelEffectSlotLoader* L) {
  if (!live || !L) return;
  if (busy_.test_and_set(std::memory_order_acquire)) return;  // the flag stays: tried again next block
  // A requester holding the slot's lock is never waited for either.
  if (!L->TryEnter()) {
    busy_.clear(std::memory_order_release);
    return;
  }
  if (live->effect) {
    retired_.Append(live->effect);
    work_.store(true, std::memory_order_release);
  }
  live->effect = L->built_.exchange(nullptr, std::memory_order_acq_rel);
  live->Wake();
  if (!L->Pending()) {
    // The live effect holds the settings now; the request's reference goes
    // back on the loader thread.
    L->Supersede(L->requested_);
    L->requested_ = nullptr;
    work_.store(true, std::memory_order_release);
  }
  L->Leave();
  live->swapRequested.store(false, std::memory_order_release);
  busy_.clear(std::memory_order_release);
}

CCorvelRTEffect* CCorvelEffectsManager::CreateEffect(CCorvelEffect* settings, CCvFxRTMaster* host) {
  UCvRTEffectCreator* creator = gCvRTEffectCreator;
  if (!creator) {
    delete host;
    return nullptr;
  }
  CFxData* data = settings ? settings->GetDefinition() : nullptr;
  CorvelGuid guid{};
  if (data) {
    FxInfo info;
    std::memset(&info, 0, sizeof info);
    data->GetInfo(&info);
    std::memcpy(guid.bytes, info.id, sizeof guid.bytes);
  }
  bool ok = false;
  CFxRT* processor = data ? creator->CreateRT(guid, data, host, sampleRate_, blockFrames_, &ok) : nullptr;
  if (processor && !ok) {
    // A processor that could not set itself up is never used: the effect
    // stays in the slot as a silent bypass.
    delete processor;
    processor = nullptr;
  }
  auto* effect = new (std::nothrow) CCvRTPluginEffect(processor, host);
  if (!effect) {
    delete processor;
    delete host;
    return nullptr;
  }
  effect->SetSettings(settings);
  // Without a processor nothing runs at all.
  effect->SetStillWhenQuiet(!processor || creator->StillWhenQuiet(guid));
  return effect;
}

// --- loader thread -----------------------------------------------------------------

CCorvelPCEffectLoader::CCorvelPCEffectLoader() {
  thread_.Start([this] { DoLoad(); });
}

CCorvelPCEffectLoader::~CCorvelPCEffectLoader() {
  quit_.Set();
  wake_.Set();
  Attach(nullptr);
  thread_.Join(60000);
}

void CCorvelPCEffectLoader::Attach(CCorvelEffectsManager* manager) {
  std::lock_guard<std::mutex> hold(pass_);
  manager_.store(manager, std::memory_order_release);
  if (manager) wake_.Set();
}

void CCorvelPCEffectLoader::RunNow() {
  std::lock_guard<std::mutex> hold(pass_);
  offline_.store(true, std::memory_order_relaxed);
  RunPass();
}

void CCorvelPCEffectLoader::EndOfflineBlock() {
  offline_.store(true, std::memory_order_relaxed);
  RunPass();
  pass_.unlock();
}

void CCorvelPCEffectLoader::RunPass() {
  // A block that left nothing to build or free skips the scan of every slot,
  // which an offline render would pay each block.
  CCorvelEffectsManager* m = manager_.load(std::memory_order_acquire);
  if (m && m->WorkPending()) m->RunPendingLoads();
}

void CCorvelPCEffectLoader::DoLoad() {
  SetThreadName("CCorvelPCEffectLoader::DoLoad");
  OsSetAboveNormalPriority();
  while (!quit_.Wait(0)) {
    {
      std::lock_guard<std::mutex> hold(pass_);
      for (CCorvelEffectsManager* m = manager_.load(std::memory_order_acquire);
           m && m->WorkPending() && !offline_.load(std::memory_order_relaxed); m = manager_.load(std::memory_order_acquire))
        m->RunPendingLoads();
    }
    wake_.Wait();
  }
}
