// The preset's bodies: the own format ("K8P1") and the older one ("K7P1").
#include <cstring>

#include "model/CorvelK7Voice.h"
#include "model/CorvelModelMath.h"
#include "model/CorvelPreset.h"

namespace {

constexpr CorvelTag kHeaderTag = CorvelMakeTag("Phdr");
constexpr CorvelTag kControllersTag = CorvelMakeTag("K8IC");
constexpr CorvelTag kLabelsTag = CorvelMakeTag("K8CL");
constexpr CorvelTag kLagsTag = CorvelMakeTag("K8MP");
constexpr CorvelTag kSendsTag = CorvelMakeTag("KQPs");
constexpr CorvelTag kEffectStatesTag = CorvelMakeTag("KQEd");
// The tags from here on are list types: the reader finds them in the first four bytes inside a
// list chunk, not as the chunk's own tag.
constexpr CorvelTag kLegacyEffectList = CorvelMakeTag("AEL ");
constexpr CorvelTag kRampList = CorvelMakeTag("RmpL");
constexpr CorvelTag kCordList = CorvelMakeTag("CrdL");
constexpr CorvelTag kVoiceList = CorvelMakeTag("K8VL");
constexpr int32_t kOldCords = 12;  // headers of version 2 and older
// The smallest older voice record (no zones).
constexpr int64_t kLegacyVoiceBytes = 284;

// Counts only the entries that are not null, so that the voice count in a header does not announce
// a gap as a voice.
int32_t CountEntries(const CCorvelList* list) {
  int32_t n = 0;
  for (int32_t i = 0; list && i < list->GetCount(); ++i)
    if (list->GetAt(i)) ++n;
  return n;
}

// Clears the field before reading, so that input that ends early leaves zeros there and not the
// previous text. The length is in characters, two bytes each: 32 characters take 64 bytes.
void ReadWideField(CCorvelStream* stream, char16_t* field, uint32_t chars, bool clean) {
  std::memset(field, 0, chars * sizeof(char16_t));
  stream->Read(field, chars * sizeof(char16_t));
  if (clean) gCorvelPlatform->CleanWideField(field, chars);
}

// Clamps before narrowing, because a large send would otherwise wrap in 16 bits. The reader
// multiplies by 0.01, so a stored 100 comes back as 1.0.
int16_t Percent16(float v) { return static_cast<int16_t>(CorvelClampInt(CorvelPercent(v), INT16_MIN, INT16_MAX)); }

}  // namespace

// ---------------------------------------------------------------- writing

void CCorvelPreset::Write(CCorvelStream* stream, CorvelTag tag) {
  if (tag == kTag)
    WriteOwnBody(stream);
  else
    WriteLegacyBody(stream);
}

// Each block gives its chunk writer a scope of its own, so one chunk ends before the next begins.
// The header has to come first: the reader takes the voice count and the number of stored cords
// from it. Missing lists are created here, so writing can change the preset.
void CCorvelPreset::WriteOwnBody(CCorvelStream* stream) {
  if (!cords_) cords_ = std::make_unique<CCorvelRoutingList>(kCords);
  if (!voices_) voices_ = std::make_unique<CCorvelVoiceList>();
  if (!links_) links_ = std::make_unique<CCorvelVoiceList>();
  {
    CCorvelTagWriter w(stream, kHeaderTag);
    // The order and widths below must match ReadOwnBody. Up to the volume the header takes 4 + 64
    // + 64 + 4 + 1 + 1 + 4 = 142 bytes; the window adds 6 and the tempo another 6, 154 in all.
    stream->WriteNumber(kHeaderVersion);
    stream->Write(name, sizeof name);
    stream->Write(category, sizeof category);
    // Links and voices share one list in the file, so the count covers both.
    stream->WriteNumber(static_cast<uint32_t>(CountEntries(links_.get()) + CountEntries(voices_.get())));
    stream->WriteNumber(tuningTable);
    stream->WriteNumber(transpose);
    stream->WriteNumber(static_cast<float>(CorvelDbFromGain(volume)));
    stream->WriteNumber<uint16_t>(windowEnable ? 1 : 0);
    stream->WriteNumber(windowLow);
    stream->WriteNumber(windowHigh);
    stream->WriteNumber<uint16_t>(lockTempo ? 1 : 0);
    stream->WriteNumber(initialTempo);
  }
  {
    CCorvelTagWriter w(stream, kControllersTag);
    // The reader consumes this version number without testing it, as it does for the labels, lags
    // and sends.
    stream->WriteNumber<uint32_t>(1);
    stream->Write(initialControllers, sizeof initialControllers);
  }
  {
    CCorvelTagWriter w(stream, kLabelsTag);
    stream->WriteNumber<uint32_t>(1);
    stream->Write(controllerLabels, sizeof controllerLabels);
  }
  {
    CCorvelTagWriter w(stream, kLagsTag);
    stream->WriteNumber<uint32_t>(1);
    stream->WriteNumber(lag1_ ? lag1_->rate * 10.0f : 0.0f);
    stream->WriteNumber(lag2_ ? lag2_->rate * 10.0f : 0.0f);
  }
  {
    CCorvelTagWriter w(stream, kSendsTag);
    stream->WriteNumber<uint32_t>(1);
    for (float s : sends) stream->WriteNumber(Percent16(s));
  }
  CorvelWriteEffectStates(stream, effects_, kEffectSlots);
  // The reader takes two records from this list without a count, so it is written with both or not
  // at all.
  if (legacyEffects_[0] && legacyEffects_[1]) {
    CCorvelListWriter w(stream, kLegacyEffectList);
    legacyEffects_[0]->Write(stream);
    legacyEffects_[1]->Write(stream);
  }
  {
    // A missing ramp is written as a default one, since the reader expects two ramps and tells
    // them apart only by their order.
    CCorvelListWriter w(stream, kRampList);
    (ramp1_ ? *ramp1_ : CCorvelRamp(kModPresetRamp1)).Write(stream);
    (ramp2_ ? *ramp2_ : CCorvelRamp(kModPresetRamp2)).Write(stream);
  }
  {
    CCorvelListWriter w(stream, kCordList);
    cords_->WriteItems(stream);
  }
  {
    // Links first; the reader separates them again by their link flag.
    CCorvelListWriter w(stream, kVoiceList);
    links_->WriteItems(stream);
    voices_->WriteItems(stream);
  }
}

void CCorvelPreset::WriteLegacyBody(CCorvelStream* stream) {
  if (!voices_) voices_ = std::make_unique<CCorvelVoiceList>();
  if (!links_) links_ = std::make_unique<CCorvelVoiceList>();
  // The block length is counted from here, the first byte of the name.
  const int64_t p0 = stream->Tell();
  uint8_t narrow[16];
  // The older field has 16 narrow characters for a name of up to 32, so a longer name is cut.
  CorvelWideToNarrowField(narrow, 16, name, kNameChars, false);
  stream->Write(narrow, 16);
  stream->WriteNumber<uint16_t>(0);  // block length, filled in below
  stream->WriteNumber(static_cast<uint16_t>(CountEntries(links_.get()) + CountEntries(voices_.get())));
  stream->WriteNumber<uint16_t>(0);
  stream->WriteNumber<uint16_t>(0);
  stream->WriteNumber(transpose);
  // The older format holds whole decibels in one signed byte. Zero gain has no logarithm and
  // becomes -96; a gain of 10, which is 20 dB, is limited to 10.
  const int32_t db = volume <= 0 ? -96 : CorvelClampInt(CorvelTrunc(CorvelDbFromGain(volume)), -96, 10);
  stream->WriteNumber(static_cast<int8_t>(db));
  const uint8_t zeros[24] = {};
  stream->Write(zeros, 20);
  // ReadLegacyBody tests this number: zero makes it turn each voice's amp output into a full send.
  stream->WriteNumber<uint32_t>(0);
  stream->WriteNumber<uint8_t>(82);
  stream->WriteNumber<uint8_t>(35);
  stream->WriteNumber<uint16_t>(126);
  // The older header has room for the first four of the sixteen controllers only.
  stream->Write(initialControllers, 4);
  stream->Write(zeros, 24);
  const int64_t end = stream->Tell();
  // The length sits right behind the 16 name bytes. The fixed fields add up to 82 bytes, so 82 is
  // stored, and the stream then returns to the end so that the voices follow the header.
  stream->Seek(p0 + 16);
  stream->WriteNumber(static_cast<uint16_t>(end - p0));
  stream->Seek(end);
  // Same order and same skipping of null entries as in the count above, so the announced number
  // matches the records written.
  for (CCorvelVoiceList* list : {links_.get(), voices_.get()})
    for (int32_t i = 0; i < list->GetCount(); ++i)
      if (CCorvelVoice* v = list->GetVoice(i)) v->WriteLegacy(stream);
}

// ---------------------------------------------------------------- reading

void CCorvelPreset::ReadBody(CCorvelStream* stream, CorvelTag tag, int64_t bodyEnd) {
  if (tag == kTag)
    ReadOwnBody(stream, bodyEnd);
  else
    ReadLegacyBody(stream, bodyEnd);
}

void CCorvelPreset::ReadOwnBody(CCorvelStream* stream, int64_t bodyEnd) {
  // A chunk whose tag matches no branch is passed over unread. The version and voice count set by
  // the header chunk steer the lists that follow it.
  const bool clean = CorvelWalkChunks(stream, bodyEnd, [&](const CCorvelTagReader& chunk) {
    const CorvelTag tag = chunk.GetTag();
    uint32_t version = 0;
    if (tag == kHeaderTag) {
      float db = 0;
      uint16_t w = 0;
      stream->ReadNumber(headerVersion);
      ReadWideField(stream, name, kNameChars, true);
      ReadWideField(stream, category, kNameChars, true);
      stream->ReadNumber(announcedVoiceCount);
      stream->ReadNumber(tuningTable);
      stream->ReadNumber(transpose);
      stream->ReadNumber(db);
      volume = CorvelGainFromDb(db);
      // Both the version and the remaining bytes are checked, so a header that ends early keeps
      // the defaults. The window needs 2 + 2 + 2 bytes, the tempo group below 2 + 4.
      if (headerVersion >= 2 && chunk.GetRemaining() >= 6) {
        stream->ReadNumber(w);
        windowEnable = w != 0;
        stream->ReadNumber(windowLow);
        stream->ReadNumber(windowHigh);
        // The scale is not stored in the file and has to follow from the bounds just read.
        UpdateWindowScale();
      }
      if (headerVersion >= 3 && chunk.GetRemaining() >= 6) {
        stream->ReadNumber(w);
        lockTempo = w != 0;
        stream->ReadNumber(initialTempo);
      }
    } else if (tag == kControllersTag) {
      stream->ReadNumber(version);
      stream->Read(initialControllers, sizeof initialControllers);
    } else if (tag == kLabelsTag) {
      stream->ReadNumber(version);
      for (auto& label : controllerLabels) ReadWideField(stream, label, kLabelChars, false);
    } else if (tag == kLagsTag) {
      float f = 0;
      stream->ReadNumber(version);
      stream->ReadNumber(f);
      // The lags are used without a check, which relies on CreateModulators having run, as it does
      // in MakeForReading.
      lag1_->SetRateFromFile(f);
      stream->ReadNumber(f);
      lag2_->SetRateFromFile(f);
    } else if (tag == kSendsTag) {
      stream->ReadNumber(version);
      for (float& s : sends) {
        int16_t v = 0;
        stream->ReadNumber(v);
        s = v * 0.01f;
      }
    } else if (tag == kEffectStatesTag) {
      CorvelReadEffectStates(stream, chunk, effects_, kEffectSlots);
    } else if (tag == kCorvelListTag && chunk.GetLength() >= 4) {
      CorvelTag type = 0;
      stream->ReadTag(type);
      if (type == kLegacyEffectList) {
        legacyEffects_[0]->Read(stream);
        legacyEffects_[1]->Read(stream);
      } else if (type == kVoiceList) {
        ReadVoiceList(stream, chunk);
      } else if (type == kCordList) {
        ReadCordList(stream, chunk);
      } else if (type == kRampList) {
        ReadRamps(stream);
      }
    }
    return true;
  });
  // These lists are created even when the walk failed or the body had no such chunk, so later code
  // finds them.
  if (!cords_) cords_ = std::make_unique<CCorvelRoutingList>(kCords);
  if (!voices_) voices_ = std::make_unique<CCorvelVoiceList>();
  if (!clean) return;
  // This has to wait for the end of the walk, because cords, ramps and voices arrive in separate
  // chunks and all of them decide which modulators are in use.
  RebuildActiveModulators();
  UpdateVoiceSolo();
}

// Replaces the voices with those in the list. Without a header chunk before it the announced count
// is still 0 and no voice is read. Links come in here as voices too, until SeparateLinks moves
// them out.
void CCorvelPreset::ReadVoiceList(CCorvelStream* stream, const CCorvelTagReader& list) {
  voices_ = std::make_unique<CCorvelVoiceList>();
  // The announced count is only believed as far as the list has room for voices.
  for (uint32_t i = 0; i < announcedVoiceCount && list.GetRemaining() >= kCorvelChunkHeaderSize; ++i) {
    auto* voice = new CCorvelVoice(stream);
    if (!voices_->Append(voice)) {
      delete voice;
      break;
    }
    // Tested after the append, so a voice during which the stream failed stays in the list as the
    // last one.
    if (!CorvelSucceeded(stream->GetStatus())) break;
  }
}

void CCorvelPreset::ReadCordList(CCorvelStream* stream, const CCorvelTagReader& list) {
  cords_ = std::make_unique<CCorvelRoutingList>();
  // Version 3 stores 16 cords, older ones 12. A version 2 preset therefore gets four default cords
  // appended below, which brings it to the usual 16.
  const int32_t stored = headerVersion > 2 ? kCords : kOldCords;
  for (int32_t i = 0; i < stored && list.GetRemaining() >= kCorvelChunkHeaderSize; ++i)
    if (!cords_->ReadItem(stream)) break;
  while (cords_->GetCount() < kCords)
    if (!cords_->Append(new CCorvelRouting)) break;
}

void CCorvelPreset::ReadRamps(CCorvelStream* stream) {
  for (CCorvelRamp** field : {&ramp1_, &ramp2_}) {
    // The id depends on which member is being filled, so the first record becomes ramp 1 and the
    // second ramp 2.
    auto* ramp = new CCorvelRamp(stream, field == &ramp1_ ? kModPresetRamp1 : kModPresetRamp2);
    const int32_t at = modulators_->IndexOf(*field);
    if (at >= 0) {
      // The old ramp is detached and deleted, and the new one takes the same index, so the order
      // of the modulator list does not change.
      delete modulators_->DetachAt(at);
      modulators_->ReplaceAt(ramp, at);
    } else if (!modulators_->Append(ramp)) {
      delete ramp;
      ramp = nullptr;
    }
    // The active list may still point at the ramp just deleted, and RebuildActiveModulators writes
    // to the entries it finds there, so the list is emptied at once.
    if (active_) active_->Forget();
    *field = ramp;
  }
}

void CCorvelPreset::ReadLegacyBody(CCorvelStream* stream, int64_t bodyEnd) {
  cords_ = std::make_unique<CCorvelRoutingList>(kCords);
  const int64_t p0 = stream->Tell();
  uint8_t narrow[16] = {};
  int16_t blockLength = 0;
  uint16_t voiceCount = 0, ignored16 = 0;
  int8_t db = 0;
  uint32_t flags = 0;
  uint8_t ignored8[2];
  stream->Read(narrow, 16);
  CorvelNarrowFieldToWide(name, kNameChars, narrow, 16);
  gCorvelPlatform->CleanWideField(name, kNameChars);
  stream->ReadNumber(blockLength);
  stream->ReadNumber(voiceCount);
  stream->ReadNumber(ignored16);
  stream->ReadNumber(ignored16);
  stream->ReadNumber(transpose);
  stream->ReadNumber(db);
  // The byte is limited to the same -96..10 dB that WriteLegacyBody stores.
  volume = CorvelGainFromDb(CorvelClampInt(db, -96, 10));
  stream->Skip(20);
  stream->ReadNumber(flags);
  stream->Read(ignored8, 2);
  stream->ReadNumber(ignored16);
  // Only four controllers are stored; the other twelve keep their default of -1.
  stream->Read(initialControllers, 4);
  legacyEffects_[0]->ReadRecord(stream);
  legacyEffects_[1]->ReadRecord(stream);
  // The voices start where the block length says, but neither before the bytes already read nor
  // behind the body. From a start of 1000 a length of 82 gives 1082, while a length of 0 or less
  // falls back to the current position.
  int64_t voicesAt = p0 + blockLength;
  if (voicesAt < stream->Tell()) voicesAt = stream->Tell();
  if (voicesAt > bodyEnd) voicesAt = bodyEnd;
  stream->Seek(voicesAt);
  voices_ = std::make_unique<CCorvelVoiceList>();
  // The stored count is followed only while the smallest voice record still fits. With 600 bytes
  // left and records of 284, two voices are read and the last 32 bytes are not tried.
  for (uint32_t i = 0; i < voiceCount && bodyEnd - stream->Tell() >= kLegacyVoiceBytes; ++i) {
    auto* voice = new CCorvelK7Voice(stream, bodyEnd);
    if (!voices_->Append(voice)) {
      delete voice;
      break;
    }
    if (!CorvelSucceeded(stream->GetStatus())) break;
  }
  RebuildActiveModulators();
  // Any other value leaves the send levels as the voices were read.
  if (flags != 0) return;
  // Older banks chose one output per voice; here it becomes a full-level send.
  for (int32_t i = 0; i < voices_->GetCount(); ++i) {
    CCorvelVoice* v = voices_->GetVoice(i);
    // Outputs 0 to 3 each have a send of the same number; a higher one sets no level.
    if (v && v->GetAmp() && v->GetAmp()->output <= 3) v->outputs[v->GetAmp()->output].level = 1.0f;
  }
}

// ---------------------------------------------------------------- list

CCorvelObject* CCorvelPresetList::CloneItem(CCorvelObject* item) {
  // The cast gives null for an item that is not a preset, and the clone is then null as well.
  auto* preset = dynamic_cast<CCorvelPreset*>(item);
  return preset ? new CCorvelPreset(*preset) : nullptr;
}

CCorvelPreset* CCorvelPresetList::ReadPreset(CCorvelStream* stream, const CorvelObjectChunkHeader& header) {
  // Taken before anything is read, because the end is worked out from the current stream position.
  const int64_t bodyEnd = header.BodyEnd(stream->Tell());
  CCorvelPreset* preset = CCorvelPreset::MakeForReading();
  preset->ReadBody(stream, header.tag, bodyEnd);
  // Reading a body creates no link list, and the voices still contain the links. SeparateLinks
  // moves them into this empty list in their stored order.
  preset->links_ = std::make_unique<CCorvelVoiceList>();
  preset->SeparateLinks();
  // However much of the body was read, the stream continues behind it, so the next chunk is found
  // in its place.
  stream->Seek(bodyEnd);
  // The list takes over the preset only when this succeeds; otherwise it still belongs to this
  // method, which deletes it.
  if (!ReplaceAt(preset, header.index)) {
    delete preset;
    return nullptr;
  }
  return preset;
}
