/*
 * Builds, copies, reads and writes a voice: its windows, modulators, cords and sample zones. One
 * list holds the modulators, slot arrays such as envelopes_ point at the same objects, and active_
 * lists those in use. CreateModulators starts a fresh set, whose slots are then filled from
 * defaults, another voice or a stream; RebuildActiveModulators follows once the cords are known.
 * Writing produces either nested tagged chunks, which ReadChunk takes back, or an untagged legacy
 * record. CompleteBlocks runs before both, because the writers use the block pointers without
 * testing them.
 */
#include "model/CorvelVoice.h"

#include "model/CorvelChunkUtil.h"
#include "model/CorvelModelMath.h"

namespace {

// This table and kClockRates run in step, and ModulatorOfSource reaches the same slots through
// codes 144 to 151. Code 146 means slot 2, with number 11 and rate 13, so reordering the tables
// changes what stored cords refer to.
constexpr uint32_t kClockNumbers[CCorvelVoice::kClockLfos] = {9, 10, 11, 12, 13, 14, 8, 7};
constexpr uint8_t kClockRates[CCorvelVoice::kClockLfos] = {19, 16, 13, 10, 7, 4, 22, 25};
constexpr uint8_t kClockShape = 3;  // square

constexpr CorvelTag kHeaderTag = CorvelMakeTag("Vhdr");
constexpr CorvelTag kSendsTag = CorvelMakeTag("K8Vs");
constexpr CorvelTag kLagsTag = CorvelMakeTag("K8MP");
constexpr CorvelTag kWindowList = CorvelMakeTag("TWL ");
constexpr CorvelTag kControllerList = CorvelMakeTag("CCWL");
constexpr CorvelTag kEnvelopeList = CorvelMakeTag("EvL ");
constexpr CorvelTag kLfoList = CorvelMakeTag("LFOL");
constexpr CorvelTag kFuncGenList = CorvelMakeTag("FuGL");
constexpr CorvelTag kCordList = CorvelMakeTag("CrdL");
constexpr CorvelTag kZoneList = CorvelMakeTag("K8ZL");

// The smallest zone: a "Zhdr" header and a window list header.
constexpr int64_t kMinZoneBytes = 2 * kCorvelChunkHeaderSize;

struct DefaultCord {
  uint8_t source, destination;
  float amount;
};
constexpr DefaultCord kDefaultCords[8] = {{12, 64, 0.24f}, {16, 48, 0.01f}, {96, 48, 0.0f}, {17, 170, 0.01f},
                                          {12, 56, 0.0f},  {80, 56, 0.0f},  {8, 56, 0.0f},  {22, 8, 1.0f}};

}  // namespace

CCorvelVoice::CCorvelVoice() { InitDefaults(); }

CCorvelVoice::~CCorvelVoice() {
  // active_ borrows pointers to objects that modulators_ holds, so it lets go of them before the
  // lists are destroyed.
  if (active_) active_->Forget();
}

void CCorvelVoice::SetScalarDefaults() {
  zoneCount = 1;
  group = 0;
  classicResponse = 0;
  bendUpRange = bendDownRange = 2.0f;
  for (int32_t i = 0; i < kOutputs; ++i) outputs[i] = CorvelVoiceOutput{0, i == 0 ? 1.0f : 0.0f};
  wetDry = 1.0f;
  mute = 0;
  silenceFlags = 0;
  solo = 0;
}

void CCorvelVoice::CreateModulators() {
  if (active_) active_->Forget();
  // Replacing the list ends the old modulators, so the slots below are set to null before they are
  // filled again. Envelope, LFO and function generator slots stay null until the caller or
  // CompleteBlocks fills them.
  modulators_ = std::make_unique<CCorvelModulatorList>(true);
  active_ = std::make_unique<CCorvelModulatorList>(false);
  for (auto*& e : envelopes_) e = nullptr;
  for (auto*& l : lfos_) l = nullptr;
  for (auto*& f : funcGens_) f = nullptr;
  for (auto*& c : clockLfos_) c = nullptr;
  for (auto*& r : randoms_) r = nullptr;
  for (auto*& l : lags_) l = nullptr;
  for (auto*& p : processors_) p = nullptr;
  for (int32_t i = 0; i < kClockLfos; ++i) {
    auto* lfo = new CCorvelLFO(kClockNumbers[i]);
    lfo->tempoSync = 1;
    lfo->shape = kClockShape;
    lfo->tempoRate = kClockRates[i];
    lfo->frequency = kClockRates[i];
    Install(clockLfos_[i], lfo);
  }
  Install(randoms_[0], new CCorvelRandom(kModRandom1, 1.0f));
  Install(randoms_[1], new CCorvelRandom(kModRandom2, 0.125f));
  Install(lags_[0], new CCorvelLag(kModLag1));
  Install(lags_[1], new CCorvelLag(kModLag2));
  for (int32_t i = 0; i < kProcessors; ++i)
    Install(processors_[i], new CCorvelModulator(kModProcessorFirst + static_cast<uint32_t>(i)));
}

CCorvelEnvelope* CCorvelVoice::NewAmpEnvelope() const {
  auto* env = new CCorvelEnvelope(kModAmpEnvelope);
  env->SetSegmentFromTime(0.218, 4);
  return env;
}

void CCorvelVoice::InitDefaults() {
  SetScalarDefaults();
  CreateModulators();
  keyWindow_ = std::make_unique<CCorvelTrapWin>();
  velocityWindow_ = std::make_unique<CCorvelTrapWin>();
  thirdWindow_ = std::make_unique<CCorvelTrapWin>();
  for (auto& w : ccWindows_) w = std::make_unique<CCorvelCCTrapWin>();
  oscillator_ = std::make_unique<CCorvelOscillator>();
  amp_ = std::make_unique<CCorvelAmp>();
  filter_ = std::make_unique<CCorvelFilter>();
  Install(envelopes_[0], NewAmpEnvelope());
  Install(envelopes_[1], new CCorvelEnvelope(kModFilterEnvelope));
  Install(envelopes_[2], new CCorvelEnvelope(kModAuxEnvelope));
  Install(lfos_[0], new CCorvelLFO(kModLfo1));
  Install(lfos_[1], new CCorvelLFO(kModLfo2));
  EnsureFuncGens();
  // SetScalarDefaults leaves this 0, so a new voice gets 1 while a voice built from a chunk
  // without a header stays at 0.
  classicResponse = 1;
  cords_ = std::make_unique<CCorvelRoutingList>(kCords);
  SetDefaultCords();
  RebuildActiveModulators();
  zones_ = std::make_unique<CCorvelSampleZoneList>();
  zones_->AppendZone(new CCorvelSampleZone(true));
}

void CCorvelVoice::EnsureFuncGens() {
  // Treats the generators as one set: if one exists, none is added. Code that installs them must
  // therefore fill every slot, as ReadList does.
  if (funcGens_[0] || funcGens_[1] || funcGens_[2]) return;
  for (int32_t i = 0; i < kFuncGens; ++i)
    Install(funcGens_[i], new CCorvelFuncGen(kModFuncGen1 + static_cast<uint32_t>(i)));
}

void CCorvelVoice::SetDefaultCords() {
  // Checks that all kCords cords exist before touching the first, so the list gets the whole
  // default set or stays as it was.
  if (!cords_ || cords_->GetCount() < kCords) return;
  for (int32_t i = 0; i < kCords; ++i)
    if (!cords_->GetCord(i)) return;
  for (int32_t i = 0; i < 8; ++i) {
    CCorvelRouting* cord = cords_->GetCord(i);
    cord->source = kDefaultCords[i].source;
    cord->destination = kDefaultCords[i].destination;
    cord->amount = kDefaultCords[i].amount;
  }
}

// Gives the modulator behind a cord source, or null for codes without an object here, such as 12
// and 16 in the default cords. envelopes_[0] has no code in this lookup or the next.
CCorvelModulator* CCorvelVoice::ModulatorOfSource(uint8_t c) const {
  if (c >= 80 && c <= 82) return envelopes_[1];
  if (c >= 88 && c <= 90) return envelopes_[2];
  if (c == 96 || c == 97) return lfos_[0];
  if (c == 98) return randoms_[0];
  if (c == 99) return randoms_[1];
  if (c == 104 || c == 105) return lfos_[1];
  if (c == 107) return lags_[0];
  if (c == 109) return lags_[1];
  if (c >= 144 && c <= 151) return clockLfos_[c - 144];
  if (c >= 162 && c <= 167) return processors_[c - 162];
  // Five codes belong to each generator: 214 gives (214 - 208) / 5 = 1, the second one, and 222
  // gives 2.
  if (c >= 208 && c <= 222) return funcGens_[(c - 208) / 5];
  return nullptr;
}

// The codes differ from the source side: lags_[0] is 107 as a source but 106 as a destination, and
// the random generators, clock LFOs and function generators have no destination code.
CCorvelModulator* CCorvelVoice::ModulatorOfDestination(uint8_t c) const {
  if ((c >= 80 && c <= 83) || c == 86) return envelopes_[1];
  if ((c >= 88 && c <= 91) || c == 94) return envelopes_[2];
  if (c == 96 || c == 97) return lfos_[0];
  if (c == 104 || c == 105) return lfos_[1];
  if (c == 106) return lags_[0];
  if (c == 108) return lags_[1];
  if (c >= 162 && c <= 167) return processors_[c - 162];
  return nullptr;
}

void CCorvelVoice::RebuildActiveModulators() {
  if (!active_ || !modulators_) return;
  // Flags are cleared through the old active list, so this must precede Forget, which empties it.
  for (int32_t i = 0; i < active_->GetCount(); ++i)
    if (CCorvelModulator* m = active_->GetModulator(i)) m->active = 0;
  active_->Forget();
  if (cords_) {
    // Neither lookup returns envelopes_[0], so it has to be switched on separately.
    if (envelopes_[0]) envelopes_[0]->active = 1;
    for (int32_t i = 0; i < cords_->GetCount(); ++i) {
      const CCorvelRouting* cord = cords_->GetCord(i);
      if (!cord) continue;
      // The amount plays no part: the default cord from 96 to 48 has amount 0 and still activates
      // lfos_[0].
      if (CCorvelModulator* m = ModulatorOfSource(cord->source)) m->active = 1;
      if (CCorvelModulator* m = ModulatorOfDestination(cord->destination)) m->active = 1;
    }
  }
  // Walking the full list, rather than appending while the cords are read, lists a modulator once
  // however many cords name it and keeps the order of modulators_.
  for (int32_t i = 0; i < modulators_->GetCount(); ++i) {
    CCorvelModulator* m = modulators_->GetModulator(i);
    if (m && m->active) active_->Append(m);
  }
}

void CCorvelVoice::UpdateZoneSolo() {
  if (!zones_) return;
  bool anySolo = false;
  for (int32_t i = 0; i < zones_->GetCount(); ++i) {
    if (CCorvelSampleZone* z = zones_->GetZone(i)) {
      // The bit with value 2 tracks solo and the other bits stay. A zone with flags 1 becomes 3
      // while another zone is solo, and returns to 1 when no solo is left.
      z->silenceFlags &= ~2;
      anySolo = anySolo || z->solo;
    }
  }
  if (!anySolo) return;
  for (int32_t i = 0; i < zones_->GetCount(); ++i) {
    CCorvelSampleZone* z = zones_->GetZone(i);
    if (z && !z->solo) z->silenceFlags |= 2;
  }
}

void CCorvelVoice::AdoptSingleZoneWindows() {
  // With exactly one zone, that zone's restricted windows are carried over to the voice, and the
  // zone keeps its own. A full zone window is skipped so that it does not widen a narrower voice
  // window.
  if (!zones_ || zones_->GetCount() != 1) return;
  CCorvelSampleZone* zone = zones_->GetZone(0);
  if (!zone) return;
  const std::pair<CCorvelTrapWin*, CCorvelTrapWin*> pairs[2] = {{keyWindow_.get(), zone->GetKeyWindow()},
                                                                 {velocityWindow_.get(), zone->GetVelocityWindow()}};
  for (auto [mine, theirs] : pairs) {
    if (!mine || !theirs || theirs->IsFull()) continue;
    // The accessors take a reference, hence the variable. A full voice window and a zone window of
    // 36, 5, 5, 60 end up equal after the four calls.
    int32_t v = theirs->low;
    mine->LowParam(v, 1);
    v = theirs->lowFade;
    mine->LowFadeParam(v, 1);
    v = theirs->highFade;
    mine->HighFadeParam(v, 1);
    v = theirs->high;
    mine->HighParam(v, 1);
  }
}

// ---------------------------------------------------------------- copying

CCorvelVoice::CCorvelVoice(const CCorvelVoice& other) : CCorvelObject() {
  SetScalarDefaults();
  AssignFrom(&other);
  // AssignFrom does not copy zones, so they are cloned here, replacing the empty list that
  // CompleteBlocks made.
  zones_ = other.zones_ ? std::make_unique<CCorvelSampleZoneList>(*other.zones_)
                        : std::make_unique<CCorvelSampleZoneList>();
}

void CCorvelVoice::AssignFrom(const CCorvelVoice* other) {
  if (!other) return;
  // silenceFlags returns to 0 here and is not copied from other.
  SetScalarDefaults();
  CreateModulators();
  zoneCount = other->zoneCount;
  group = other->group;
  classicResponse = other->classicResponse;
  bendUpRange = other->bendUpRange;
  bendDownRange = other->bendDownRange;
  mute = other->mute;
  solo = other->solo;
  for (int32_t i = 0; i < kOutputs; ++i) outputs[i] = other->outputs[i];
  wetDry = other->wetDry;
  // The lags are fresh from CreateModulators, and of the old ones just the rate is carried over,
  // held to 0..1: 1.4 becomes 1.
  for (int32_t i = 0; i < 2; ++i)
    if (other->lags_[i]) lags_[i]->rate = CorvelClampFloat(other->lags_[i]->rate, 0, 1);

  auto copyWindow = [](const std::unique_ptr<CCorvelTrapWin>& w) {
    return std::make_unique<CCorvelTrapWin>(w ? *w : CCorvelTrapWin());
  };
  keyWindow_ = copyWindow(other->keyWindow_);
  velocityWindow_ = copyWindow(other->velocityWindow_);
  thirdWindow_ = copyWindow(other->thirdWindow_);
  for (int32_t i = 0; i < kControllerWindows; ++i)
    ccWindows_[i] = std::make_unique<CCorvelCCTrapWin>(other->ccWindows_[i] ? *other->ccWindows_[i] : CCorvelCCTrapWin());
  oscillator_ = std::make_unique<CCorvelOscillator>(other->oscillator_ ? *other->oscillator_ : CCorvelOscillator());
  amp_ = std::make_unique<CCorvelAmp>(other->amp_ ? *other->amp_ : CCorvelAmp());
  filter_ = std::make_unique<CCorvelFilter>(other->filter_.get());
  for (int32_t i = 0; i < 3; ++i)
    if (other->envelopes_[i]) Install(envelopes_[i], new CCorvelEnvelope(*other->envelopes_[i]));
  for (int32_t i = 0; i < 2; ++i)
    if (other->lfos_[i]) Install(lfos_[i], new CCorvelLFO(*other->lfos_[i]));
  for (int32_t i = 0; i < kFuncGens; ++i)
    if (other->funcGens_[i]) Install(funcGens_[i], new CCorvelFuncGen(*other->funcGens_[i]));
  cords_ = other->cords_ ? std::make_unique<CCorvelRoutingList>(*other->cords_) : std::make_unique<CCorvelRoutingList>(kCords);
  CompleteBlocks();
  RebuildActiveModulators();
}

// Adds what is missing and leaves existing blocks as they are. Default cords are set only on a
// list made here, and a missing zone list becomes an empty one.
void CCorvelVoice::CompleteBlocks() {
  if (!keyWindow_) keyWindow_ = std::make_unique<CCorvelTrapWin>();
  if (!velocityWindow_) velocityWindow_ = std::make_unique<CCorvelTrapWin>();
  if (!thirdWindow_) thirdWindow_ = std::make_unique<CCorvelTrapWin>();
  for (auto& w : ccWindows_)
    if (!w) w = std::make_unique<CCorvelCCTrapWin>();
  if (!oscillator_) oscillator_ = std::make_unique<CCorvelOscillator>();
  if (!amp_) amp_ = std::make_unique<CCorvelAmp>();
  if (!filter_) filter_ = std::make_unique<CCorvelFilter>();
  if (!envelopes_[0]) Install(envelopes_[0], NewAmpEnvelope());
  if (!envelopes_[1]) Install(envelopes_[1], new CCorvelEnvelope(kModFilterEnvelope));
  if (!envelopes_[2]) Install(envelopes_[2], new CCorvelEnvelope(kModAuxEnvelope));
  if (!lfos_[0]) Install(lfos_[0], new CCorvelLFO(kModLfo1));
  if (!lfos_[1]) Install(lfos_[1], new CCorvelLFO(kModLfo2));
  EnsureFuncGens();
  if (!cords_) {
    cords_ = std::make_unique<CCorvelRoutingList>(kCords);
    SetDefaultCords();
  }
  if (!zones_) zones_ = std::make_unique<CCorvelSampleZoneList>();
}

// ---------------------------------------------------------------- reading

CCorvelVoice::CCorvelVoice(CCorvelStream* stream) {
  // ReadChunk does not reset these when the tag is valid, so a voice without a header or sends
  // chunk depends on them.
  SetScalarDefaults();
  ReadChunk(stream);
}

void CCorvelVoice::ReadChunk(CCorvelStream* stream) {
  CCorvelTagReader voice(stream, kTag);
  if (!voice.IsValid()) {
    InitDefaults();
    return;
  }
  CreateModulators();
  for (;;) {
    CCorvelTagReader sub(stream, kCorvelAnyTag, &voice);
    if (!sub.IsValid()) break;
    if (!CorvelIsValidTag(sub.GetTag())) {
      // What was read before the bad tag is kept, and the steps after the loop still make the
      // voice complete.
      CorvelReportStatus(stream, kCorvelCannotOpen);
      break;
    }
    const CorvelTag tag = sub.GetTag();
    uint32_t version = 0;
    if (tag == kHeaderTag) {
      stream->ReadNumber(version);
      // ReadList takes this as the limit for its zone loop, so the header has to precede the zone
      // list, as Write arranges.
      stream->ReadNumber(zoneCount);
      stream->ReadNumber(group);
      stream->ReadNumber(classicResponse);
      classicResponse = classicResponse != 0;
      stream->ReadNumber(bendUpRange);
      stream->ReadNumber(bendDownRange);
    } else if (tag == kSendsTag) {
      stream->ReadNumber(version);
      for (CorvelVoiceOutput& o : outputs) {
        int8_t level = 0;
        stream->ReadNumber(o.output);
        stream->ReadNumber(level);
        o.level = level * 0.01f;
      }
      wetDry = 1.0f;
      // Version 2 and later carry the value; the length test keeps a shorter chunk at 1.0 instead
      // of reading past its end. A stored 75 gives 0.75.
      if (version >= 2 && sub.GetRemaining() >= 2) {
        int16_t w = 0;
        stream->ReadNumber(w);
        wetDry = w * 0.01f;
      }
    } else if (tag == kLagsTag) {
      float f = 0;
      stream->ReadNumber(version);
      for (CCorvelLag* lag : lags_) {
        stream->ReadNumber(f);
        if (lag) lag->SetRateFromFile(f);
      }
    } else if (tag == CCorvelOscillator::kTag) {
      oscillator_ = std::make_unique<CCorvelOscillator>(stream, sub.GetChunkEnd());
    } else if (tag == CCorvelAmp::kTag) {
      amp_ = std::make_unique<CCorvelAmp>(stream);
    } else if (tag == CCorvelFilter::kTag) {
      filter_ = std::make_unique<CCorvelFilter>(stream);
    } else if (tag == kCorvelListTag && sub.GetLength() >= 4) {
      CorvelTag type = 0;
      stream->ReadTag(type);
      ReadList(stream, sub, type);
    }
    if (!CorvelSucceeded(stream->GetStatus())) break;
  }
  // These run after a failed read as well. The later steps work on the cords, zones and windows
  // that CompleteBlocks puts in place.
  CompleteBlocks();
  RebuildActiveModulators();
  UpdateZoneSolo();
  AdoptSingleZoneWindows();
}

void CCorvelVoice::ReadList(CCorvelStream* stream, const CCorvelTagReader& list, CorvelTag type) {
  if (type == kWindowList) {
    keyWindow_ = std::make_unique<CCorvelTrapWin>(stream);
    velocityWindow_ = std::make_unique<CCorvelTrapWin>(stream);
    thirdWindow_ = std::make_unique<CCorvelTrapWin>(stream);
  } else if (type == kControllerList) {
    for (auto& w : ccWindows_) w = std::make_unique<CCorvelCCTrapWin>(stream);
  } else if (type == kEnvelopeList) {
    for (uint32_t i = 0; i < 3; ++i) Install(envelopes_[i], new CCorvelEnvelope(stream, kModAmpEnvelope + i));
  } else if (type == kLfoList) {
    for (uint32_t i = 0; i < 2; ++i) Install(lfos_[i], new CCorvelLFO(stream, kModLfo1 + i));
  } else if (type == kFuncGenList) {
    for (uint32_t i = 0; i < kFuncGens; ++i) Install(funcGens_[i], new CCorvelFuncGen(stream, kModFuncGen1 + i));
  } else if (type == kCordList) {
    cords_ = std::make_unique<CCorvelRoutingList>();
    while (cords_->GetCount() < kCords) {
      // A short list still leaves the voice its 36 cords.
      if (list.GetRemaining() >= kCorvelChunkHeaderSize) {
        if (!cords_->ReadItem(stream)) break;
      } else if (!cords_->Append(new CCorvelRouting)) {
        break;
      }
    }
  } else if (type == kZoneList) {
    zones_ = std::make_unique<CCorvelSampleZoneList>();
    // The count is only believed as far as the list has room for zones.
    for (int32_t i = 0; i < zoneCount && list.GetRemaining() >= kMinZoneBytes; ++i) {
      auto* zone = new CCorvelSampleZone(false);
      zone->ReadHeader(stream);
      zone->ReadWindows(stream);
      // The zone belongs to this loop until the list accepts it. The status is tested afterwards,
      // so a zone during which reading failed stays in the list.
      if (!zones_->AppendZone(zone)) {
        delete zone;
        break;
      }
      if (!CorvelSucceeded(stream->GetStatus())) break;
    }
  }
}

// ---------------------------------------------------------------- writing

void CCorvelVoice::Write(CCorvelStream* stream, CorvelTag) {
  CompleteBlocks();
  // The header is written before the zones, so the count is worked out first; ReadList relies on
  // it to know how many to read.
  zoneCount = static_cast<uint8_t>(zones_->CountToWrite());
  CCorvelTagWriter voice(stream, kTag);
  {
    CCorvelTagWriter w(stream, kHeaderTag);
    stream->WriteNumber<uint32_t>(1);
    stream->WriteNumber(zoneCount);
    stream->WriteNumber(group);
    stream->WriteNumber(classicResponse);
    stream->WriteNumber(bendUpRange);
    stream->WriteNumber(bendDownRange);
    stream->WriteNumber<uint8_t>(0);
  }
  {
    CCorvelTagWriter w(stream, kSendsTag);
    stream->WriteNumber<uint32_t>(2);
    for (const CorvelVoiceOutput& o : outputs) {
      stream->WriteNumber(o.output);
      // The stored percentage has to fit a signed byte: a level of 1.5 is 150, is written as 127
      // and reads back as 1.27. wetDry below has 16 bits and keeps 150.
      stream->WriteNumber(static_cast<int8_t>(CorvelClampInt(CorvelPercent(o.level), -128, 127)));
    }
    stream->WriteNumber(static_cast<int16_t>(CorvelClampInt(CorvelPercent(wetDry), INT16_MIN, INT16_MAX)));
  }
  {
    CCorvelTagWriter w(stream, kLagsTag);
    stream->WriteNumber<uint32_t>(1);
    for (const CCorvelLag* lag : lags_) stream->WriteNumber(lag ? lag->rate * 10.0f : 0.0f);
  }
  {
    CCorvelListWriter w(stream, kWindowList);
    keyWindow_->Write(stream);
    velocityWindow_->Write(stream);
    thirdWindow_->Write(stream);
  }
  {
    CCorvelListWriter w(stream, kControllerList);
    for (const auto& cc : ccWindows_) cc->Write(stream);
  }
  oscillator_->Write(stream);
  amp_->Write(stream);
  filter_->Write(stream);
  {
    CCorvelListWriter w(stream, kEnvelopeList);
    for (const CCorvelEnvelope* e : envelopes_) e->Write(stream);
  }
  {
    CCorvelListWriter w(stream, kLfoList);
    for (const CCorvelLFO* l : lfos_) l->Write(stream);
  }
  {
    CCorvelListWriter w(stream, kFuncGenList);
    for (const CCorvelFuncGen* f : funcGens_) f->Write(stream);
  }
  {
    CCorvelListWriter w(stream, kCordList);
    cords_->WriteItems(stream);
  }
  {
    CCorvelListWriter w(stream, kZoneList);
    zones_->WriteItems(stream);
  }
}

void CCorvelVoice::WriteLegacy(CCorvelStream* stream) {
  // The controller windows, function generators and wetDry are not written to this record.
  CompleteBlocks();
  const int64_t start = stream->Tell();
  // Holds the place of the record's length, which is known only once everything else is written.
  stream->WriteNumber<uint16_t>(0);
  const int32_t zonesWritten = zones_->CountToWrite();
  stream->WriteNumber(static_cast<uint8_t>(zonesWritten));
  stream->WriteNumber<uint8_t>(group > 31 ? 31 : group);
  for (const CorvelVoiceOutput& o : outputs) {
    stream->WriteNumber(o.output);
    stream->WriteNumber(static_cast<int8_t>(CorvelClampInt(CorvelPercent(o.level), -128, 127)));
  }
  for (const CCorvelTrapWin* w : {keyWindow_.get(), velocityWindow_.get(), thirdWindow_.get()}) {
    stream->WriteNumber(w->low);
    stream->WriteNumber(w->lowFade);
    stream->WriteNumber(w->highFade);
    stream->WriteNumber(w->high);
  }
  oscillator_->WriteK7(stream);
  stream->WriteNumber(static_cast<int8_t>(CorvelClampInt(CorvelTrunc(amp_->level), -96, 10)));
  stream->WriteNumber(static_cast<int8_t>(CorvelEncodePan(amp_->pan)));
  stream->WriteNumber(amp_->output);
  stream->WriteNumber(amp_->envelopeDynamicRange);
  filter_->WriteLegacy(stream);
  for (const CCorvelEnvelope* e : envelopes_) e->WriteK7(stream);
  auto writeLfo = [stream](const CCorvelLFO* l) {
    // Half range gives 0.5 * 127 + 0.5 = 64. The variation uses another scale and reaches its
    // limit of 100 at 0.0625.
    stream->WriteNumber(static_cast<uint8_t>(CorvelClampInt(CorvelTrunc(l->frequency * 127.0 + 0.5), 0, 127)));
    stream->WriteNumber(l->shape);
    stream->WriteNumber(static_cast<uint8_t>(CorvelClampInt(CorvelTrunc(l->delay * 127.0 + 0.5), 0, 255)));
    stream->WriteNumber(static_cast<uint8_t>(CorvelClampInt(CorvelTrunc(l->variation * 1600.0), 0, 100)));
    stream->WriteNumber(l->keySync);
  };
  const uint8_t zeros[20] = {};
  writeLfo(lfos_[0]);
  // The fill bytes keep later fields in position: three follow the first LFO and two the second,
  // ahead of the lag rates.
  stream->Write(zeros, 3);
  writeLfo(lfos_[1]);
  stream->Write(zeros, 2);
  stream->WriteNumber(static_cast<uint8_t>(CorvelClampInt(CorvelTrunc(lags_[0]->rate * 10.0 + 0.5), 0, 255)));
  stream->WriteNumber<uint8_t>(0);
  stream->WriteNumber(static_cast<uint8_t>(CorvelClampInt(CorvelTrunc(lags_[1]->rate * 10.0 + 0.5), 0, 255)));
  stream->Write(zeros, 20);
  cords_->WriteK7(stream);
  // The zones written here must agree with the count byte near the start, which comes from
  // CountToWrite.
  for (int32_t i = 0; i < zones_->GetCount() && i < CCorvelSampleZoneList::kMaxZones; ++i)
    if (const CCorvelSampleZone* z = zones_->GetZone(i)) z->WriteK7(stream);
  const int64_t end = stream->Tell();
  stream->Seek(start);
  // The length counts its own two bytes: a record from 100 to 400 stores 300, and one too long for
  // 16 bits stores 0xFFFF. Seeking to end afterwards lets the next data follow the record.
  stream->WriteNumber(static_cast<uint16_t>(end - start > 0xFFFF ? 0xFFFF : end - start));
  stream->Seek(end);
}

// ---------------------------------------------------------------- list

CCorvelVoiceList::CCorvelVoiceList(const CCorvelVoiceList& other) : CCorvelList() {
  for (int32_t i = 0; i < other.GetCount(); ++i) {
    CCorvelObject* item = other.GetAt(i);
    CCorvelObject* copy = item ? CloneItem(item) : nullptr;
    if (!Append(copy)) delete copy;
  }
}

CCorvelObject* CCorvelVoiceList::CloneItem(CCorvelObject* item) {
  auto* voice = dynamic_cast<CCorvelVoice*>(item);
  // Uses the copy constructor, so the zones are included; an item of another type gives null.
  return voice ? new CCorvelVoice(*voice) : nullptr;
}

void CCorvelVoiceList::WriteItems(CCorvelStream* stream) {
  // Null items are skipped. Write completes a voice and refreshes its zoneCount, so writing a list
  // can change its voices.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (CCorvelVoice* v = GetVoice(i)) v->Write(stream);
}
