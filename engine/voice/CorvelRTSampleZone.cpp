#include "engine/voice/CorvelRTSampleZone.h"

#include <cstdint>

#include "engine/osc/CorvelOscillatorFactory.h"
#include "engine/base/CorvelTables.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelSampleZone.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"

namespace {
constexpr uint32_t kFilterBlockBytes = 16 + 16;  // two floats of state, used from a 16-byte boundary

float* Aligned(void* raw) {
  return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t(15));
}
}  // namespace

CCorvelRTSampleZone::CCorvelRTSampleZone(CCorvelOscillatorFactory& factory, UCvRTOscillatorCreator* creator)
    : tables(factory.Tables().get()),
      framesPerBlock(factory.BlockSize()),
      framesReciprocal(factory.BlockSize() > 0 ? 1.0 / factory.BlockSize() : 0.0) {
  const int flag = gCorvelPlatform->HasSSE() ? 1 : 0;
  oscillator1 = factory.CreateOscillator(flag, creator, factory.SampleRate(), framesPerBlock);
  oscillator2 = factory.CreateOscillator(flag, creator, factory.SampleRate(), framesPerBlock);
  oscillator2->rightLane = true;
  for (int k = 0; k < kFilterBlocks; ++k) {
    filterRaw[k] = gCorvelPlatform->Alloc(kFilterBlockBytes);
    float* b = filterRaw[k] ? Aligned(filterRaw[k]) : nullptr;
    (k < 6 ? filterState.left[k] : filterState.right[k - 6]) = b;
  }
}

CCorvelRTSampleZone::~CCorvelRTSampleZone() {
  delete oscillator1;
  delete oscillator2;
  for (void*& b : filterRaw) {
    gCorvelPlatform->Free(b);
    b = nullptr;
  }
}

void CCorvelRTSampleZone::Setup(const CCorvelSampleZone* z, const CCorvelOscillator* b, CCorvelSample* s, float key,
                                float gain, bool dbLaw, bool tempoSync) {
  zone = z;
  block = b;
  noteGain = gain;
  decibelLaw = dbLaw;
  sample = s;
  ended = false;
  fadeLevel = 1;
  fadeState = kSteady;
  oscillator1->Setup(z, b, s, key, tempoSync);
  chorus = oscillator1->chorus;
  if (chorus) {
    oscillator2->Setup(z, b, s, key, tempoSync);
    width = b ? b->chorusWidth : 1.0f;
  } else {
    width = 1.0f;
  }
  lastGain = leftToLeft = rightToRight = 1.0f;
  panKey.table = nullptr;
  for (int k = 0; k < 6; ++k) {
    for (float* f : {filterState.left[k], filterState.right[k]}) {
      if (f) f[0] = f[1] = 0;
    }
  }
}

void CCorvelRTSampleZone::Repitch(float key) {
  oscillator1->Repitch(key);
  if (chorus) oscillator2->Repitch(key);
}

float CCorvelRTSampleZone::FadeStep() const { return static_cast<float>(tables->EnvelopeRate(0.01171875)); }

float CCorvelRTSampleZone::StepFade() {
  switch (fadeState) {
    case kFadingIn:
      fadeLevel += FadeStep();
      fadeGain = fadeLevel;
      if (fadeLevel > 1) {
        fadeState = kSteady;
        fadeLevel = fadeGain = 1;
      }
      break;
    case kFadingOut:
      fadeLevel -= FadeStep();
      fadeGain = fadeLevel;
      if (fadeLevel < 0) {
        fadeState = kStopped;
        fadeLevel = fadeGain = 0;
      }
      break;
    case kStopped:
      fadeGain = 0;
      break;
    default:
      fadeLevel = fadeGain = 1;
      break;
  }
  return fadeGain;
}

float CCorvelRTSampleZone::PanAt(const float* data, int last, float x) const {
  const float p = x * last;
  if (!(p > 0)) return data[0];
  const int i = static_cast<int>(p);
  if (i >= last) return data[last];
  return data[i] + (data[i + 1] - data[i]) * (p - static_cast<float>(i));
}

float CCorvelRTSampleZone::ComputeGains(float g, float p, float w, float* ll, float* rr, float* lr, float* rl) {
  if (ended) g = lastGain;
  // An edit may be changing the zone's level, pan or mute now.
  g = noteGain * (zone ? CorvelLoadShared(zone->gain) : 1.0f) * g;
  g *= StepFade();
  if (zone && CorvelLoadShared(zone->mute)) g = 0;
  const float x = p + (zone ? CorvelLoadShared(zone->pan) : 0.5f) - 1 + 0.5f;
  const bool twoInputs = (sample && sample->channelFlags == kCvChannelStereo) || chorus;
  const CCorvelFloatTable* t =
      decibelLaw ? tables->gmPan : (twoInputs ? static_cast<const CCorvelFloatTable*>(tables->pan) : tables->classicMonoPan);
  // A held note keeps its pan from block to block: the same inputs give the
  // same four shares, so they are looked up again only when one changes.
  if (x == panKey.x && w == panKey.w && t == panKey.table && twoInputs == panKey.twoInputs) {
    *ll = panKey.ll * g;
    *rr = panKey.rr * g;
    *lr = panKey.lr * g;
    *rl = panKey.rl * g;
    return g;
  }
  auto T = [&](float v) { return PanAt(t->data, t->last, v); };
  if (twoInputs) {
    if (w >= 1) {
      const float R = T(x), L = T(1 - x), y = x - 0.5f;
      if (y > 0) {
        *ll = L;
        *rr = (1 - y) * R;
        *lr = y * R;
        *rl = 0;
      } else {
        *ll = (y + 1) * L;
        *rl = -y * L;
        *lr = 0;
        *rr = R;
      }
    } else {
      const float xs = (2 * x - 1) * w * 0.5f + 0.5f;
      const float R = T(xs), L = T(1 - xs), k = (1 - w) * 0.5f;
      *ll = (1 - k) * L;
      *lr = k * R;
      *rr = (1 - k) * R;
      *rl = k * L;
    }
  } else {
    *ll = T(1 - x);
    *rr = T(x);
    *lr = *rl = 0;
  }
  panKey = {x, w, t, twoInputs, *ll, *rr, *lr, *rl};
  *ll *= g;
  *rr *= g;
  *lr *= g;
  *rl *= g;
  return g;
}

void CCorvelRTSampleZone::Mix(float voiceGain, float pan, CCorvelBuffer* in, CCorvelBuffer* bus, bool overwrite) {
  float ll, rr, lr, rl;
  const float g = ComputeGains(voiceGain, pan, width, &ll, &rr, &lr, &rl);
  const float k = static_cast<float>(framesReciprocal);
  const CorvelZoneGains gains{leftToLeft,           rightToRight,           leftToRight,           rightToLeft,
                              (ll - leftToLeft) * k, (rr - rightToRight) * k, (lr - leftToRight) * k, (rl - rightToLeft) * k};
  in->RewindCursors();
  bus->RewindCursors();
  // Into the bus's frames directly, as AccumulateFrame would, without a call a frame.
  bus->writeCursor = CorvelMixZoneFrames(in->data, bus->writeCursor, in->frames, in->stereo, gains, !overwrite);
  lastGain = g;
  leftToLeft = ll;
  rightToRight = rr;
  leftToRight = lr;
  rightToLeft = rl;
}

CCorvelRTSampleZoneList::~CCorvelRTSampleZoneList() {
  if (holdsUse)
    for (auto* z = First(); z; z = z->Next())
      if (z->sample) z->sample->ReleaseUse();
}

void CCorvelRTSampleZoneList::Append(Node* node) {
  CCorvelDoubleLinkList::Append(node);
  auto* z = static_cast<CCorvelRTSampleZone*>(node);
  if (holdsUse && z->sample) z->sample->useCount.fetch_add(1, std::memory_order_relaxed);
}

bool CCorvelRTSampleZoneList::Remove(Node* node) {
  if (!CCorvelDoubleLinkList::Remove(node)) return false;
  auto* z = static_cast<CCorvelRTSampleZone*>(node);
  if (holdsUse && z->sample) z->sample->ReleaseUse();
  return true;
}
