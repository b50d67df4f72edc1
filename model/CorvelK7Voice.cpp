/*
 * Builds a current voice from the fixed-layout voice record of the older format. Each constructor
 * consumes exactly its own part of the stream, so the order of construction is the file layout,
 * and bytes without a use must still be read or skipped. Small integers become the floats the
 * current classes use, mostly clamped first. The voice constructor drives the others, then adds
 * the cords and zones and completes the rest.
 */
#include "model/CorvelK7Voice.h"

#include <cmath>

#include "model/CorvelModelMath.h"
#include "platform/CorvelStream.h"

namespace {

int8_t ReadS8(CCorvelStream* stream) {
  int8_t v = 0;
  stream->ReadNumber(v);
  return v;
}
uint8_t ReadU8(CCorvelStream* stream) {
  uint8_t v = 0;
  stream->ReadNumber(v);
  return v;
}
void ReadWindowBytes(CCorvelStream* stream, CCorvelTrapWin& w) {
  w.low = ReadS8(stream);
  w.lowFade = ReadS8(stream);
  w.highFade = ReadS8(stream);
  w.high = ReadS8(stream);
}

}  // namespace

CCorvelK7TrapWin::CCorvelK7TrapWin(CCorvelStream* stream) { ReadWindowBytes(stream, *this); }

CCorvelK7SampleZone::CCorvelK7SampleZone(CCorvelStream* stream) : CCorvelSampleZone(false) {
  // Two statements fix the order, key window first; as arguments of one call the reads could
  // happen in either order.
  auto* key = new CCorvelK7TrapWin(stream);
  auto* velocity = new CCorvelK7TrapWin(stream);
  SetWindows(key, velocity);
  int16_t fine = 0;
  stream->ReadNumber(sampleIndex);
  stream->ReadNumber(fine);
  // 32 gives 0.5; values beyond 64 either way are cut to 1.0 or -1.0.
  fineTune = CorvelClampInt(fine, -64, 64) / 64.0f;
  stream->ReadNumber(originalKey);
  gain = CorvelGainFromDb(CorvelClampInt(ReadS8(stream), -96, 10));
  pan = CorvelDecodePan(ReadS8(stream));
  stream->Skip(7);
}

CCorvelK7Oscillator::CCorvelK7Oscillator(CCorvelStream* stream) {
  int16_t k = 0, offset = 0;
  stream->ReadNumber(linkFlag);
  stream->ReadNumber(keyAssignGroup);
  stream->ReadNumber(k);
  // Thousandths, capped at 10000: 2500 gives 2.5.
  keyDelay = static_cast<float>((k < 10000 ? k : 10000) * 0.001);
  keyDelayMode = 0;
  stream->ReadNumber(linkTarget);
  stream->ReadNumber(offset);
  sampleOffset = CorvelClampInt(offset, 0, 127) / 127.0f;
  stream->ReadNumber(transpose);
  stream->ReadNumber(coarseTune);
  fineTune = CorvelClampInt(ReadS8(stream), -64, 64) / 64.0f;
  const int8_t glide = ReadS8(stream);
  glideRate = (glide < 0 ? 0 : glide) / 127.0f;
  stream->ReadNumber(fixedPitch);
  stream->ReadNumber(keyMode);
  stream->ReadNumber(reserved);
  const int8_t width = ReadS8(stream);
  // The byte counts upward from -128: -128 gives 0, -64 gives 0.5, and 0 or anything positive
  // gives 1.0.
  chorusWidth = ((width > 0 ? 0 : width) + 128) / 128.0f;
  const int8_t amount = ReadS8(stream);
  chorusAmount = (amount < 0 ? 0 : amount) / 127.0f;
  ReadU8(stream);
  chorusItd = CorvelClampInt(ReadS8(stream), -32, 32) / 32.0f;
  stream->Skip(5);
  stream->ReadNumber(keyLatch);
  stream->Skip(2);
  stream->ReadNumber(glideCurve);
  UpdateReleaseTrigger();
  // The older record has no values for these, so they start at zero.
  speed = speedOctaves = loopSelect = 0;
  loopStart = 0;
}

CCorvelK7Amp::CCorvelK7Amp(CCorvelStream* stream) {
  SetLevelDb(ReadS8(stream));
  pan = CorvelDecodePan(ReadS8(stream));
  stream->ReadNumber(output);
  stream->ReadNumber(envelopeDynamicRange);
}

// Reads the layout that CCorvelFilter::WriteLegacy writes. The skipped 36 bytes are its zero
// filler, so the sections keep their defaults.
CCorvelK7Filter::CCorvelK7Filter(CCorvelStream* stream) {
  stream->ReadNumber(type);
  ReadU8(stream);
  frequency = ReadU8(stream) / 255.0f;
  const int8_t g = ReadS8(stream);
  gain = (g < 0 ? 0 : g) / 127.0f;
  for (int8_t& m : morph) stream->ReadNumber(m);
  for (uint8_t& r : reserved) stream->ReadNumber(r);
  stream->Skip(36);
}

CCorvelK7Envelope::CCorvelK7Envelope(CCorvelStream* stream, uint32_t modulatorNumber) : CCorvelEnvelope(modulatorNumber) {
  for (CorvelEnvelopeSegment& s : segments) {
    const uint8_t rate = ReadU8(stream);
    const int8_t level = ReadS8(stream);
    // The byte range maps to 0..0.5, so 127 gives 0.5.
    s.rate = (rate > 127 ? 127 : rate) / 127.0f * 0.5f;
    // -128 is treated as -127, which keeps the level within -1..1.
    s.level = (level == -128 ? -127 : level) / 127.0f;
  }
  stream->Skip(2);
  // A segment that does not move the level took no time in the older format.
  for (int32_t k = 0; k < 4; ++k) {
    // The first segment is compared with a level of 0. Exact comparison works because equal bytes
    // give equal floats.
    const float before = k == 0 ? 0.0f : segments[k - 1].level;
    if (segments[k].level == before) segments[k].rate = 0;
  }
  // The last segment is compared with the one before it; segment 4 is not checked and keeps its
  // rate.
  if (segments[5].level == segments[4].level) segments[5].rate = 0;
}

CCorvelK7LFO::CCorvelK7LFO(CCorvelStream* stream, uint32_t modulatorNumber) : CCorvelLFO(modulatorNumber) {
  const uint8_t rate = ReadU8(stream);
  frequency = (rate > 127 ? 127 : rate) / 127.0f;
  stream->ReadNumber(shape);
  const uint8_t d = ReadU8(stream);
  delay = (d > 127 ? 127 : d) / 127.0f;
  const uint8_t var = ReadU8(stream);
  // Capped at 100, so the largest variation is 0.0625.
  variation = (var > 100 ? 100 : var) / 1600.0f;
  stream->ReadNumber(keySync);
  ReadU8(stream);
}

CCorvelK7Routing::CCorvelK7Routing(CCorvelStream* stream) {
  stream->ReadNumber(source);
  stream->ReadNumber(destination);
  const int32_t a = CorvelClampInt(ReadS8(stream), -127, 127);
  // Snapped to whole hundredths: 64 is 50.39 percent and becomes 0.50.
  amount = static_cast<float>(CorvelRoundHalfAway(a / 127.0 * 100.0) / 100.0);
  ReadU8(stream);
}

// end is the stream position where the zone records must stop; a negative value means no limit is
// known.
CCorvelK7Voice::CCorvelK7Voice(CCorvelStream* stream, int64_t end) : CCorvelVoice(Empty{}) {
  // The modulators must exist first: the lags are written through their pointers below, and the
  // envelopes and LFOs are then replaced by the ones read.
  CreateModulators();
  EnsureFuncGens();
  for (auto& w : ccWindows_) w = std::make_unique<CCorvelCCTrapWin>();
  uint16_t length = 0;
  stream->ReadNumber(length);
  stream->ReadNumber(zoneCount);
  stream->ReadNumber(group);
  for (CorvelVoiceOutput& o : outputs) {
    stream->ReadNumber(o.output);
    o.level = ReadS8(stream) * 0.01f;
  }
  keyWindow_ = std::make_unique<CCorvelK7TrapWin>(stream);
  velocityWindow_ = std::make_unique<CCorvelK7TrapWin>(stream);
  thirdWindow_ = std::make_unique<CCorvelK7TrapWin>(stream);
  oscillator_ = std::make_unique<CCorvelK7Oscillator>(stream);
  amp_ = std::make_unique<CCorvelK7Amp>(stream);
  filter_ = std::make_unique<CCorvelK7Filter>(stream);
  for (uint32_t i = 0; i < 3; ++i)
    Install(envelopes_[i], static_cast<CCorvelEnvelope*>(new CCorvelK7Envelope(stream, kModAmpEnvelope + i)));
  Install(lfos_[0], static_cast<CCorvelLFO*>(new CCorvelK7LFO(stream, kModLfo1)));
  stream->Skip(2);
  Install(lfos_[1], static_cast<CCorvelLFO*>(new CCorvelK7LFO(stream, kModLfo2)));
  uint8_t pairs[6] = {};
  stream->Read(pairs, 6);
  // Only the second byte of the first two pairs is used; 10 gives a rate of 1.0.
  lags_[0]->rate = CorvelClampInt(static_cast<int8_t>(pairs[1]), 0, 10) * 0.1f;
  lags_[1]->rate = CorvelClampInt(static_cast<int8_t>(pairs[3]), 0, 10) * 0.1f;
  stream->Skip(18);
  cords_ = std::make_unique<CCorvelRoutingList>();
  for (int32_t i = 0; i < CCorvelRoutingList::kLegacyCords; ++i) cords_->Append(new CCorvelK7Routing(stream));
  // Fills the list up to the current number of cords with default ones. The break is needed
  // because a refused append would leave the count unchanged and the loop endless.
  while (cords_->GetCount() < kCords)
    if (!cords_->Append(new CCorvelRouting)) break;
  RebuildActiveModulators();
  zones_ = std::make_unique<CCorvelSampleZoneList>();
  for (int32_t i = 0; i < zoneCount; ++i) {
    // zoneCount comes from the file, so a zone is read only if a whole record still fits before
    // end.
    if (end >= 0 && end - stream->Tell() < CCorvelK7SampleZone::kRecordBytes) break;
    auto* zone = new CCorvelK7SampleZone(stream);
    if (!zones_->AppendZone(zone)) {
      delete zone;
      break;
    }
  }
  // A lone zone plays over the full key and velocity range, whatever its own record says.
  if (zones_->GetCount() == 1) {
    zones_->GetZone(0)->GetKeyWindow()->SetFull();
    zones_->GetZone(0)->GetVelocityWindow()->SetFull();
  }
  CompleteBlocks();
}
