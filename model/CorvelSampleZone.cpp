/*
 * Holds a voice's sample zones: how each is copied, stored, read and edited by parameter id. A
 * zone owns its key and velocity windows and describes the played part of its sample by a frame
 * pair, where -1 in both means the whole sample. Param is the entry for edits; it converts units,
 * updates the zone first and then asks the bank to rebuild links or load the sample, since those
 * calls depend on the new state. Header and window list are written one after the other, and the
 * read methods expect the same field order.
 */
#include "model/CorvelSampleZone.h"

#include <cmath>

#include "model/CorvelModelMath.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelChunk.h"
#include "samples/CorvelSample.h"

CCorvelSampleZone::CCorvelSampleZone(bool withWindows) {
  if (withWindows) SetWindows(new CCorvelTrapWin, new CCorvelTrapWin);
}

// The copy gets windows of its own, so editing one zone leaves the other alone. Members are listed
// by hand; a new field that is not added here would silently take its default in copies.
CCorvelSampleZone::CCorvelSampleZone(const CCorvelSampleZone& other)
    : CCorvelObject(),
      sampleIndex(other.sampleIndex),
      fineTune(other.fineTune),
      originalKey(other.originalKey),
      gain(other.gain),
      pan(other.pan),
      startFrame(other.startFrame),
      endFrame(other.endFrame),
      mute(other.mute),
      silenceFlags(other.silenceFlags),
      solo(other.solo),
      mode(other.mode),
      beatIndex(other.beatIndex),
      tempo(other.tempo) {
  if (other.keyWindow_) keyWindow_ = std::make_unique<CCorvelTrapWin>(*other.keyWindow_);
  if (other.velocityWindow_) velocityWindow_ = std::make_unique<CCorvelTrapWin>(*other.velocityWindow_);
}

void CCorvelSampleZone::Write(CCorvelStream* stream, CorvelTag) const {
  WriteHeader(stream);
  WriteWindows(stream);
}

void CCorvelSampleZone::WriteHeader(CCorvelStream* stream) const {
  CCorvelTagWriter writer(stream, kHeaderTag);
  // Version 2 marks the presence of the fields from startFrame on, which ReadHeader takes only
  // when the version is above 1.
  stream->WriteNumber<uint32_t>(2);
  stream->WriteNumber(sampleIndex);
  stream->WriteNumber(fineTune * 100.0f);
  stream->WriteNumber(originalKey);
  stream->WriteNumber(static_cast<float>(CorvelDbFromGain(gain)));
  stream->WriteNumber(static_cast<int8_t>(CorvelEncodePan(pan)));
  stream->WriteNumber(startFrame);
  stream->WriteNumber(endFrame);
  stream->WriteNumber<uint8_t>(mute ? 1 : 0);
  stream->WriteNumber<uint8_t>(solo ? 1 : 0);
  stream->WriteNumber(static_cast<uint8_t>(mode & 0xFF));
  // Fills the tail after pan to 12 bytes (4 + 4 + 1 + 1 + 1 + 1), the size ReadHeader checks for.
  stream->WriteNumber<uint8_t>(0);
}

void CCorvelSampleZone::WriteWindows(CCorvelStream* stream) const {
  CCorvelTagWriter writer(stream, CorvelMakeTag("LIST"));
  stream->WriteTag(kWindowListType);
  // A default window is written for a missing one, so the list holds two windows in either case,
  // key before velocity.
  const CCorvelTrapWin full;
  (keyWindow_ ? *keyWindow_ : full).Write(stream);
  (velocityWindow_ ? *velocityWindow_ : full).Write(stream);
}

void CCorvelSampleZone::ReadHeader(CCorvelStream* stream) {
  CCorvelTagReader reader(stream, kHeaderTag);
  if (!reader.IsValid()) return;
  uint32_t version = 0;
  float cents = 0, db = 0;
  int8_t panCode = 0;
  stream->ReadNumber(version);
  stream->ReadNumber(sampleIndex);
  stream->ReadNumber(cents);
  fineTune = CorvelClampFloat(cents, -100, 100) * 0.01f;
  stream->ReadNumber(originalKey);
  stream->ReadNumber(db);
  gain = CorvelGainFromDb(db);
  stream->ReadNumber(panCode);
  pan = CorvelDecodePan(panCode);
  // An older or shorter chunk leaves range, mute, solo and mode as they were.
  if (version > 1 && reader.GetRemaining() >= 12) {
    int8_t modeByte = 0;
    uint8_t b = 0, ignored = 0;
    stream->ReadNumber(startFrame);
    stream->ReadNumber(endFrame);
    // One negative frame clears both, because a range is either set at both ends or not at all.
    if (startFrame < 0 || endFrame < 0) ClearRange();
    stream->ReadNumber(b);
    mute = b != 0;
    silenceFlags = static_cast<int8_t>(b);
    stream->ReadNumber(b);
    solo = b != 0;
    stream->ReadNumber(modeByte);
    // The mode is stored unclamped; PlayMode limits it for lookups.
    mode = modeByte;
    stream->ReadNumber(ignored);
  }
}

// Leaves the zone with both windows whatever the stream holds: the stored ones if the list has the
// right type, default ones otherwise.
void CCorvelSampleZone::ReadWindows(CCorvelStream* stream) {
  bool listFound = false, ok = false;
  int64_t start = 0;
  {
    // The inner block destroys the reader before the Seek below, so that Seek decides the final
    // stream position.
    CCorvelTagReader reader(stream, CorvelMakeTag("LIST"));
    start = reader.GetStart();
    listFound = reader.IsValid();
    CorvelTag type = 0;
    if (listFound) stream->ReadTag(type);
    ok = listFound && type == kWindowListType;
    if (ok) {
      // Two separate statements fix the reading order. As arguments of one call the windows could
      // be read in either order and end up swapped.
      CCorvelTrapWin* key = new CCorvelTrapWin(stream);
      CCorvelTrapWin* velocity = new CCorvelTrapWin(stream);
      SetWindows(key, velocity);
    }
  }
  if (ok) return;
  // A list of another type is not ours: leave the stream at it.
  if (listFound) {
    stream->SetStatus(kCorvelCannotOpen);
    stream->Seek(start);
  }
  SetWindows(new CCorvelTrapWin, new CCorvelTrapWin);
}

void CCorvelSampleZone::WriteK7(CCorvelStream* stream) const {
  const CCorvelTrapWin full;
  // Here the high fade comes before the high bound, unlike the order of the parameter ids.
  for (const CCorvelTrapWin* w : {keyWindow_ ? keyWindow_.get() : &full, velocityWindow_ ? velocityWindow_.get() : &full}) {
    stream->WriteNumber(w->low);
    stream->WriteNumber(w->lowFade);
    stream->WriteNumber(w->highFade);
    stream->WriteNumber(w->high);
  }
  stream->WriteNumber(sampleIndex);
  // Fine tune is stored in 1/64 steps, so 0.5 becomes 32.
  stream->WriteNumber(static_cast<int16_t>(CorvelClampInt(CorvelRoundHalfAway(fineTune * 64.0), INT16_MIN, INT16_MAX)));
  stream->WriteNumber(originalKey);
  // Whole decibels, cut toward zero: a gain of 0.5 is about -6.02 dB and is written as -6. Zero or
  // negative gain has no logarithm and goes straight to the floor of -96.
  const int32_t db = gain <= 0 ? -96 : CorvelClampInt(CorvelTrunc(CorvelDbFromGain(gain)), -96, 10);
  stream->WriteNumber(static_cast<int8_t>(db));
  stream->WriteNumber(static_cast<int8_t>(CorvelEncodePan(pan)));
  const uint8_t zeros[3] = {};
  stream->Write(zeros, 3);
  stream->WriteNumber<uint16_t>(0);
  stream->WriteNumber<uint16_t>(0);
}

bool CCorvelSampleZone::EnsureSampleInMemory(CCorvelZoneBank* bank) const {
  // Only modes 1 and 3 need the whole sample in memory. The other modes, and a zone without a
  // bank, count as success.
  if (mode != 1 && mode != 3) return true;
  if (!bank) return true;
  return bank->MakeZoneSampleResident(sampleIndex);
}

void CCorvelSampleZone::SetStartFrame(int32_t value, CCorvelZoneBank* bank) {
  int32_t v = value < 0 ? 0 : value;
  const int64_t n = SampleFrames(bank);
  if (n >= 0) {
    // With 1000 frames, start 0 and end 999 cover everything, so the pair returns to -1. Start 100
    // on a whole-sample zone fills in end 999, because a start alone would leave the pair half
    // set.
    if (v == 0 && endFrame >= n - 1)
      v = -1;
    else if (endFrame == -1)
      endFrame = static_cast<int32_t>(n - 1 > INT32_MAX ? INT32_MAX : n - 1);
  }
  if (v < 0)
    ClearRange();
  else
    startFrame = v;
}

// An unset end, or one beyond the sample, reads as the last frame. No sample gives 0, and a sample
// of zero frames gives -1.
int32_t CCorvelSampleZone::GetEndFrame(CCorvelZoneBank* bank) const {
  const int64_t n = SampleFrames(bank);
  if (n < 0) return 0;
  const int64_t last = n - 1;
  const int64_t e = (endFrame == -1 || endFrame > last) ? last : endFrame;
  return static_cast<int32_t>(e > INT32_MAX ? INT32_MAX : e);
}

void CCorvelSampleZone::SetEndFrame(int32_t value, CCorvelZoneBank* bank) {
  // An unknown frame count keeps v at -1, which clears the range.
  const int64_t n = SampleFrames(bank);
  int64_t v = -1;
  if (n >= 0) {
    v = value;
    // With 1000 frames an end of 1500 is cut to 999; if the start is 0 that is the whole sample,
    // and both ends become -1.
    if (v >= n - 1) {
      v = n - 1;
      if (startFrame == 0) {
        v = -1;
        startFrame = -1;
      }
    }
  }
  if (v < 0)
    ClearRange();
  else
    endFrame = static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v);
}

// The argument mode_ selects get (0) or set (1), while the member mode is the play mode. On a get,
// an unknown id or a missing window yields 0.
void CCorvelSampleZone::Param(int32_t id, CorvelValue& value, int32_t mode_, CCorvelVoice* voice,
                              CCorvelZoneBank* bank) {
  if (mode_ != 0 && mode_ != 1) return;
  const bool set = mode_ == 1;
  const bool isFloat = id == kIdVolume || id == kIdFineTune;
  const int32_t in = set && !isFloat ? value.AsInt() : 0;
  const float fin = set && isFloat ? value.AsFloat() : 0.0f;
  int32_t out = 0;
  float fout = 0;

  switch (id) {
    case kIdSampleIndex:
      if (!set) {
        out = sampleIndex;
      } else {
        const auto index = static_cast<int16_t>(in & 0xFFFF);
        // The frames were chosen for the previous sample, so a different index drops them; setting
        // the same index again keeps the range.
        if (index != sampleIndex) ClearRange();
        sampleIndex = index;
        if (bank) {
          // The new index is stored before this call and the load, as both work from it.
          bank->RebuildSampleZoneLinks(sampleIndex);
          EnsureSampleInMemory(bank);
        }
      }
      break;
    case kIdOriginalKey:
      if (!set) {
        out = originalKey;
      } else {
        const int32_t k = CorvelLowByte(in);
        originalKey = static_cast<uint8_t>(k < 0 ? 0 : k);
      }
      break;
    case kIdVolume:
      if (!set)
        fout = static_cast<float>(CorvelDbFromGain(gain));
      else
        CorvelStoreShared(gain, CorvelGainFromDb(fin));  // the render reads it every block
      break;
    case kIdPan:
      if (!set)
        out = CorvelEncodePan(pan);
      else
        CorvelStoreShared(pan, CorvelDecodePan(in));
      break;
    case kIdFineTune:
      if (!set)
        fout = fineTune * 100.0f;
      else
        fineTune = CorvelClampFloat(fin, -100, 100) * 0.01f;
      break;
    case kIdMute:
      // SetMute also updates bit 0 of silenceFlags, so the two stay in step; assigning mute
      // directly would not.
      if (!set)
        out = mute;
      else
        SetMute(in != 0);
      break;
    case kIdSolo:
      if (!set) {
        out = solo;
      } else {
        solo = in != 0;
        if (voice) voice->UpdateZoneSolo();
      }
      break;
    case kIdMode:
      if (!set) {
        out = mode;
      } else {
        const int32_t old = mode;
        // The new mode must be in place before EnsureSampleInMemory, which reads it. If the load
        // fails, the old mode returns: going from 0 to 3 ends at 0 again. The old value is clamped
        // too, since a read header may have left it out of range.
        mode = CorvelClampInt(in, 0, kPlayModeCount - 1);
        if (bank) {
          bank->RebuildSampleZoneLinks(sampleIndex);
          if (!EnsureSampleInMemory(bank)) mode = CorvelClampInt(old, 0, kPlayModeCount - 1);
        }
      }
      break;
    case kIdStartFrame:
      if (!set) {
        out = startFrame == -1 ? 0 : startFrame;
      } else {
        SetStartFrame(in, bank);
        // A whole-sample zone skips the rebuild; only a range set at both ends triggers it.
        if (bank && startFrame != -1 && endFrame != -1) bank->RebuildSampleZoneLinks(sampleIndex);
      }
      break;
    case kIdEndFrame:
      if (!set) {
        out = GetEndFrame(bank);
      } else {
        SetEndFrame(in, bank);
        if (bank && startFrame != -1 && endFrame != -1) bank->RebuildSampleZoneLinks(sampleIndex);
      }
      break;
    default:
      if (id >= kIdKeyLow && id <= kIdVelocityHighFade) {
        // Ids 309..312 address the key window and 313..316 the velocity window, each as low, low
        // fade, high, high fade. For 315, (315 - 309) % 4 is 2, the high bound of the velocity
        // window.
        CCorvelTrapWin* w = id < kIdKeyLow + 4 ? keyWindow_.get() : velocityWindow_.get();
        if (!w) break;
        int32_t v = in;
        switch ((id - kIdKeyLow) % 4) {
          case 0: w->LowParam(v, mode_); break;
          case 1: w->LowFadeParam(v, mode_); break;
          case 2: w->HighParam(v, mode_); break;
          default: w->HighFadeParam(v, mode_); break;
        }
        out = v;
      }
      break;
  }
  if (!set) value = isFloat ? CorvelValue::Float(fout) : CorvelValue::Int(out);
}

CCorvelSampleZoneList::CCorvelSampleZoneList(const CCorvelSampleZoneList& other) : CCorvelList() {
  for (int32_t i = 0; i < other.GetCount(); ++i) {
    CCorvelObject* item = other.GetAt(i);
    // Empty entries stay in place, which preserves the index of the zones after them.
    CCorvelObject* copy = item ? CloneItem(item) : nullptr;
    if (!Append(copy)) delete copy;
  }
}

CCorvelObject* CCorvelSampleZoneList::CloneItem(CCorvelObject* item) {
  auto* zone = dynamic_cast<CCorvelSampleZone*>(item);
  return zone ? new CCorvelSampleZone(*zone) : nullptr;
}

bool CCorvelSampleZoneList::AppendZone(CCorvelSampleZone* zone) {
  // On false the zone still belongs to the caller, who must delete it or place it elsewhere.
  if (GetCount() >= kMaxZones) return false;
  return Append(zone);
}

int32_t CCorvelSampleZoneList::CountToWrite() const {
  int32_t n = 0;
  // The limit counts positions, so empty entries use up part of the 255. WriteItems must keep the
  // same limit, or the count would not match the zones written.
  for (int32_t i = 0; i < GetCount() && i < kMaxZones; ++i)
    if (GetAt(i)) ++n;
  return n;
}

void CCorvelSampleZoneList::WriteItems(CCorvelStream* stream) {
  for (int32_t i = 0; i < GetCount() && i < kMaxZones; ++i)
    if (CCorvelSampleZone* zone = GetZone(i)) zone->Write(stream);
}

// The -1 for a missing sample differs from 0, an empty one; the range setters test for it.
int64_t CCorvelZoneBank::FramesOf(CCorvelSample* sample) { return sample ? sample->GetFrameCount() : -1; }

bool CCorvelZoneBank::MakeResident(CCorvelSample* sample) {
  // The checks stop at the first that holds, so only an existing streamed sample is asked to load,
  // and its result is the answer.
  return !sample || !sample->IsStreamed() || sample->MakeResident(true);
}
