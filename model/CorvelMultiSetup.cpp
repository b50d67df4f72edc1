/*
 * Loads, saves and copies a mixer state in a current or an older body layout, chosen by the tag.
 * In both, the body holds the first 32 parts; the other 32, the tempo locks, enables and master
 * effects go into an extension chunk behind it. Reading starts from the defaults, so what a stream
 * does not carry keeps its default. Writers and readers mirror each other field by field, so a
 * change on one side needs the same change on the other.
 */
#include "model/CorvelMultiSetup.h"

#include <cstring>

#include "model/CorvelModelMath.h"

namespace {

constexpr CorvelTag kExtensionTag = CorvelMakeTag("KVEx");
constexpr CorvelTag kUpperPartsTag = CorvelMakeTag("KQMD");
constexpr CorvelTag kEnablesTag = CorvelMakeTag("KQME");
constexpr CorvelTag kEffectStatesTag = CorvelMakeTag("KQEd");

// The short record takes 32 bytes, the full one 34. Nothing marks the single fields, so their
// order and integer types are the format.
void WritePart(CCorvelStream* s, const CorvelMultiPart& p, bool full) {
  s->WriteNumber(p.presetNumber);
  s->WriteNumber(p.volume);
  s->WriteNumber(p.pan);
  s->WriteNumber(p.word4);
  s->WriteNumber(p.byte6);
  s->WriteNumber(p.channelSetting);
  s->Write(p.controllers, 16);
  for (int i = 0; i < 4; ++i) {
    s->WriteNumber(p.pairFirst[i]);
    s->WriteNumber(p.pairSecond[i]);
  }
  if (!full) return;
  s->WriteNumber(p.filterSetting);
  s->WriteNumber(p.outputBus);
}

void ReadPart(CCorvelStream* s, CorvelMultiPart& p, bool full) {
  s->ReadNumber(p.presetNumber);
  s->ReadNumber(p.volume);
  s->ReadNumber(p.pan);
  s->ReadNumber(p.word4);
  s->ReadNumber(p.byte6);
  s->ReadNumber(p.channelSetting);
  s->Read(p.controllers, 16);
  for (int i = 0; i < 4; ++i) {
    s->ReadNumber(p.pairFirst[i]);
    s->ReadNumber(p.pairSecond[i]);
  }
  if (full) {
    s->ReadNumber(p.filterSetting);
    s->ReadNumber(p.outputBus);
  } else {
    p.filterSetting = 255;
    p.outputBus = 0;
  }
}

}  // namespace

void CCorvelMultiSetup::SetDefaults() {
  std::memset(name, 0, sizeof name);
  headerWord = 0;
  headerByte1 = 2;
  headerByte2 = 0;
  for (int8_t& o : masterOutputs) o = -1;
  for (CorvelMultiPart& p : parts) p = CorvelMultiPart();
  headerValue1 = -1;
  tempo = 120.0f;
  headerValue2 = 0;
  headerValue3 = -1;
  std::memset(opaque1, 0, sizeof opaque1);
  std::memset(opaque2, 0, sizeof opaque2);
  std::memset(opaque3, 0, sizeof opaque3);
  for (CCorvelEffect*& e : masterEffects_) e = nullptr;
  // The member initialisers give zeros for the enables and tempo locks; their working defaults, 1
  // and -1, are set here, which is why each constructor calls this first.
  std::memset(insertEnables, 1, sizeof insertEnables);
  std::memset(masterEnables, 1, sizeof masterEnables);
  for (int16_t& t : tempoLocks) t = -1;
}

CCorvelMultiSetup::CCorvelMultiSetup(CCorvelStream* stream, CorvelTag tag, int64_t bodyEnd) {
  SetDefaults();
  ReadBody(stream, tag, bodyEnd < 0 ? stream->GetSize() : bodyEnd);
}

CCorvelMultiSetup::CCorvelMultiSetup(const CCorvelMultiSetup& other) : CCorvelObject() {
  SetDefaults();
  std::memcpy(name, other.name, sizeof name);
  headerWord = other.headerWord;
  headerByte1 = other.headerByte1;
  headerByte2 = other.headerByte2;
  std::memcpy(masterOutputs, other.masterOutputs, sizeof masterOutputs);
  for (int32_t i = 0; i < kParts; ++i) parts[i] = other.parts[i];
  headerValue1 = other.headerValue1;
  tempo = other.tempo;
  headerValue2 = other.headerValue2;
  headerValue3 = other.headerValue3;
  std::memcpy(opaque1, other.opaque1, sizeof opaque1);
  std::memcpy(opaque2, other.opaque2, sizeof opaque2);
  std::memcpy(opaque3, other.opaque3, sizeof opaque3);
  std::memcpy(insertEnables, other.insertEnables, sizeof insertEnables);
  std::memcpy(masterEnables, other.masterEnables, sizeof masterEnables);
  std::memcpy(tempoLocks, other.tempoLocks, sizeof tempoLocks);
  for (int32_t i = 0; i < kMasterEffects; ++i) {
    if (!other.masterEffects_[i]) continue;
    // Each setup deletes its own records when destroyed, so the copy needs separate ones; a shared
    // pointer would be deleted twice.
    masterEffects_[i] = new CCorvelEffect(*other.masterEffects_[i]);
    masterEffects_[i]->refCount = 1;
  }
}

CCorvelMultiSetup::~CCorvelMultiSetup() {
  for (CCorvelEffect*& e : masterEffects_) {
    delete e;
    e = nullptr;
  }
}

// An index outside 0..2 returns before ownership passes, so the record stays with the caller. A
// null effect just empties the slot. The old record is deleted first, so effect must not be the
// one the slot already holds.
void CCorvelMultiSetup::SetMasterEffect(int32_t i, CCorvelEffect* effect) {
  if (i < 0 || i >= kMasterEffects) return;
  delete masterEffects_[i];
  masterEffects_[i] = effect;
  if (effect) effect->refCount = 1;
}

void CCorvelMultiSetup::SetName(const char16_t* text, int32_t length) {
  std::memset(name, 0, sizeof name);
  // With length 40 this copies 32 units, and the last is then overwritten by the terminator,
  // leaving 31. A null text gives an empty name.
  const int32_t n = length < 0 ? 0 : (length > kNameChars ? kNameChars : length);
  for (int32_t i = 0; i < n && text; ++i) name[i] = text[i];
  name[kNameChars - 1] = 0;
  // The name ends at its first null; nothing stale after it.
  bool ended = false;
  for (char16_t& c : name) {
    if (c == 0) ended = true;
    if (ended) c = 0;
  }
}

// The older body has no version field, a 16-byte narrow name, no master outputs and a whole-number
// tempo, so saving in that form drops the tempo's fraction and the filter and bus of the first 32
// parts.
void CCorvelMultiSetup::Write(CCorvelStream* s, CorvelTag tag) {
  const bool current = IsCurrentForm(tag);
  if (current) {
    s->WriteNumber(kVersion);
    s->Write(name, sizeof name);
  } else {
    uint8_t narrow[16];
    CorvelWideToNarrowField(narrow, 16, name, kNameChars, false);
    s->Write(narrow, 16);
  }
  s->WriteNumber(headerWord);
  s->WriteNumber(headerByte1);
  s->WriteNumber(headerByte2);
  if (current) s->Write(masterOutputs, 4);
  for (int32_t i = 0; i < kParts / 2; ++i) WritePart(s, parts[i], current);
  s->WriteNumber(headerValue1);
  if (current)
    s->WriteNumber(tempo);
  else
    s->WriteNumber(CorvelTrunc(tempo));
  s->WriteNumber(headerValue2);
  s->WriteNumber(headerValue3);
  s->Write(opaque1, sizeof opaque1);
  s->Write(opaque2, sizeof opaque2);
  s->Write(opaque3, sizeof opaque3);
  WriteExtension(s);
}

void CCorvelMultiSetup::WriteExtension(CCorvelStream* s) {
  // The inner braces end each member's writer before the next starts, so the members lie side by
  // side in the extension, not inside one another.
  CCorvelTagWriter extension(s, kExtensionTag);
  {
    CCorvelTagWriter w(s, kUpperPartsTag);
    s->WriteNumber<uint32_t>(1);
    for (int32_t i = kParts / 2; i < kParts; ++i) WritePart(s, parts[i], true);
    for (int16_t t : tempoLocks) s->WriteNumber(t);
  }
  {
    CCorvelTagWriter w(s, kEnablesTag);
    s->WriteNumber<uint32_t>(2);
    // The upper 32 pairs come last, so the 67 bytes before them (64 insert, 3 master) lie alike in
    // versions 1 and 2 and only the tail depends on the version.
    for (int32_t i = 0; i < kParts / 2; ++i) s->Write(insertEnables[i], 2);
    s->Write(masterEnables, kMasterEffects);
    for (int32_t i = kParts / 2; i < kParts; ++i) s->Write(insertEnables[i], 2);
  }
  CorvelWriteEffectStates(s, masterEffects_, kMasterEffects);
}

void CCorvelMultiSetup::ReadBody(CCorvelStream* s, CorvelTag tag, int64_t bodyEnd) {
  // Stays 0 for the older form, which makes the extension test at the end fail.
  uint32_t version = 0;
  const bool current = IsCurrentForm(tag);
  if (current) s->ReadNumber(version);
  std::memset(name, 0, sizeof name);
  if (current) {
    s->Read(name, sizeof name);
  } else {
    uint8_t narrow[16] = {};
    s->Read(narrow, 16);
    CorvelNarrowFieldToWide(name, kNameChars, narrow, 16);
  }
  gCorvelPlatform->CleanWideField(name, kNameChars);
  s->ReadNumber(headerWord);
  s->ReadNumber(headerByte1);
  s->ReadNumber(headerByte2);
  if (current) s->Read(masterOutputs, 4);
  for (int32_t i = 0; i < kParts / 2; ++i) ReadPart(s, parts[i], current);
  s->ReadNumber(headerValue1);
  if (current) {
    s->ReadNumber(tempo);
  } else {
    int32_t t = 0;
    s->ReadNumber(t);
    tempo = static_cast<float>(t);
  }
  s->ReadNumber(headerValue2);
  s->ReadNumber(headerValue3);
  s->Read(opaque1, sizeof opaque1);
  s->Read(opaque2, sizeof opaque2);
  s->Read(opaque3, sizeof opaque3);
  // Only later current bodies carry the upper channels, enables and effects;
  // an older body never reads the extension that follows it.
  if (version > 0x10000) ReadExtension(s, bodyEnd);
}

void CCorvelMultiSetup::ReadExtension(CCorvelStream* s, int64_t bodyEnd) {
  const int64_t at = s->Tell();
  CorvelTag tag = 0;
  if (!s->ReadTag(tag) || tag != kExtensionTag) {
    s->Seek(at);
    return;
  }
  // The tag was only peeked at; the chunk reader has to start at the chunk's beginning.
  s->Seek(at);
  CCorvelTagReader extension(s, kExtensionTag);
  if (!extension.IsValid()) return;
  // The chunk may claim more than the body has: with a chunk end of 5000 and a body end of 4200
  // the walk stops at 4200.
  const int64_t end = extension.GetChunkEnd() < bodyEnd ? extension.GetChunkEnd() : bodyEnd;
  // Members are recognised by tag, not by position, and a missing one leaves its defaults in
  // place.
  CorvelWalkChunks(s, end, [&](const CCorvelTagReader& member) {
    uint32_t version = 0;
    if (member.GetTag() == kUpperPartsTag) {
      s->ReadNumber(version);
      for (int32_t i = kParts / 2; i < kParts; ++i) ReadPart(s, parts[i], true);
      for (int16_t& t : tempoLocks) s->ReadNumber(t);
    } else if (member.GetTag() == kEnablesTag) {
      s->ReadNumber(version);
      for (int32_t i = 0; i < kParts / 2; ++i) s->Read(insertEnables[i], 2);
      s->Read(masterEnables, kMasterEffects);
      if (version >= 2)
        for (int32_t i = kParts / 2; i < kParts; ++i) s->Read(insertEnables[i], 2);
    } else if (member.GetTag() == kEffectStatesTag) {
      CorvelReadEffectStates(s, member, masterEffects_, kMasterEffects);
    }
    return true;
  });
}

CCorvelObject* CCorvelMultiSetupList::CloneItem(CCorvelObject* item) {
  auto* m = dynamic_cast<CCorvelMultiSetup*>(item);
  return m ? new CCorvelMultiSetup(*m) : nullptr;
}

CCorvelMultiSetup* CCorvelMultiSetupList::ReadMultiSetup(CCorvelStream* stream, const CorvelObjectChunkHeader& header) {
  // Derived from the current position, so it must be taken before the constructor moves the
  // stream.
  const int64_t bodyEnd = header.BodyEnd(stream->Tell());
  auto* m = new CCorvelMultiSetup(stream, header.tag, bodyEnd);
  // Needed however much was read: an older body leaves its extension unread, and the next chunk
  // has to be found behind it.
  stream->Seek(bodyEnd);
  if (!ReplaceAt(m, header.index)) {
    // The list did not take the setup, so it is deleted here; on success the list holds it and the
    // caller only borrows the pointer.
    delete m;
    return nullptr;
  }
  return m;
}
