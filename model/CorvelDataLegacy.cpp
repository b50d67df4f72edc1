// The older bank format: its writer, its table of contents and the indexing
// of older banks that have none, and the chunks it keeps without reading them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "model/CorvelData.h"
#include "model/CorvelModelMath.h"
#include "samples/CorvelSample.h"

namespace {

// WriteLegacyChunks stops writing multisetups once this many are out. Empty numbers do not use up
// the allowance.
constexpr int32_t kMaxLegacyMultiSetups = 128;
constexpr uint32_t kLegacyNameBytes = 18;
// Shorter than the 18-byte name in a table entry, so a name taken from a chunk body leaves the
// last two bytes of the entry's name field unread.
constexpr uint32_t kBodyNameBytes = 16;
// Write option of the floppy variant: sample frames big-endian.
constexpr int32_t kFloppyWriteOption = 3;

// The kept lists, in the container's order, and their tags.
constexpr CorvelTag kOpaqueTags[5] = {CorvelMakeTag("K7s1"), CorvelMakeTag("RFp0"), CorvelMakeTag("RPIW"),
                                      CorvelMakeTag("RFs0"), CorvelMakeTag("K7Ma")};
// These values index both kOpaqueTags and the bank's opaque lists, so the three orders must stay
// the same.
enum OpaqueSlot { kK7s1 = 0, kRFp0 = 1, kRPIW = 2, kRFs0 = 3, kK7Ma = 4 };

int32_t OpaqueSlotOf(CorvelTag tag) {
  for (int32_t i = 0; i < 5; ++i)
    if (kOpaqueTags[i] == tag) return i;
  return -1;
}


}  // namespace

bool CCorvelData::IsOpaqueTag(CorvelTag tag) { return OpaqueSlotOf(tag) >= 0; }

// Reserves a zeroed table of contents, then writes the object chunks behind it. FinishChunk goes
// back after each chunk to fill in the next entry at tocPosition.
bool CCorvelData::WriteLegacyBank(CCorvelStream* s, int32_t writeOption, CorvelProgressClient* progressClient) {
  s->SetStatus(kCorvelOk);
  progress = progressClient;
  romBank = 0;
  // An upper bound for the table: ROM samples and multisetups past the limit are counted here but
  // not written. Entries are filled from the front, so the surplus stays as zeros at the table's
  // end.
  int32_t n = presets->CountPresent() + samples->CountPresent() + multisetups->CountPresent();
  for (CCorvelChunkList* list : opaque)
    for (int32_t i = 0; i < list->GetCount(); ++i)
      if (list->GetChunk(i) && list->GetChunk(i)->HasBody()) ++n;
  int64_t formSizeAt = 0;
  WriteFormHeader(s, kCorvelFormLegacy, -1, &formSizeAt);
  s->WriteTag(kCorvelTagToc1);
  s->WriteNumber(static_cast<uint32_t>(n) * CorvelToc1Record::kBytes);
  // Must be taken before the zeros are written: it is where the first entry goes, and FinishChunk
  // advances it from there.
  tocPosition = static_cast<int32_t>(s->Tell());
  if (progress) progress->Begin(n, false);
  s->WriteZeros(static_cast<int64_t>(n) * CorvelToc1Record::kBytes);
  WriteLegacyChunks(s, writeOption);
  FinishForm(s, formSizeAt);
  if (progress) progress->End();
  progress = nullptr;
  return s->GetStatus() == kCorvelOk;
}

void CCorvelData::FinishLegacyChunk(CCorvelStream* s, CorvelTag tag, const uint8_t* entryName, int32_t index,
                                    bool withEntry) {
  // With an entry, entryName must be null or point to at least 18 readable bytes. Without one, the
  // chunk gets its header but no line in the table and no progress step.
  CorvelToc1Record r;
  if (withEntry && entryName) std::memcpy(r.name, entryName, kLegacyNameBytes);
  FinishChunk(s, tag, index, withEntry ? &r : nullptr);
}

void CCorvelData::WriteOpaqueChunks(CCorvelStream* s, CCorvelChunkList* list, CorvelTag tag) {
  for (int32_t i = 0; list && i < list->GetCount(); ++i) {
    const CCorvelChunk* chunk = list->GetChunk(i);
    if (chunk && chunk->HasBody()) {
      BeginObjectChunk(s);
      s->Write(chunk->GetBody(), chunk->GetBodyLength());
      // The list position is stored as the chunk's number, so gaps in the list survive a round
      // trip.
      FinishLegacyChunk(s, tag, chunk->GetName(), i, true);
    } else if (progress) {
      progress->Step();
    }
  }
}

void CCorvelData::WriteLegacyChunks(CCorvelStream* s, int32_t writeOption) {
  // The table of contents names an object in 18 bytes: cut to 18 characters,
  // then to whole UTF-8 characters that fit with the terminator.
  auto entryName = [](const char16_t* name, uint8_t* field) {
    CorvelWideToNarrowField(field, kLegacyNameBytes, name, kLegacyNameBytes, true);
  };
  uint8_t field[kLegacyNameBytes];
  WriteOpaqueChunks(s, opaque[kK7Ma], kOpaqueTags[kK7Ma]);
  for (int32_t i = 0; i < presets->GetCount(); ++i) {
    CCorvelPreset* p = presets->GetPreset(i);
    if (!p) continue;
    BeginObjectChunk(s);
    p->Write(s, CCorvelPreset::kLegacyTag);
    entryName(p->name, field);
    FinishLegacyChunk(s, CCorvelPreset::kLegacyTag, field, i, true);
  }
  for (int32_t i = 0; i < samples->GetCount(); ++i) {
    CCorvelSample* sample = samples->GetSample(i);
    if (!sample || !sample->romSetId.IsZero()) continue;  // ROM samples stay in their set
    // Writing a body clears the changed flags, but this is not the bank's own
    // file: its pool file must still be rewritten at the next own save.
    const uint8_t flags = sample->storageFlags;
    BeginObjectChunk(s);
    // Options other than the floppy variant reach the sample writer as 0.
    sample->Write(s, kCvTagOldSample, writeOption == kFloppyWriteOption ? kFloppyWriteOption : 0);
    sample->storageFlags = flags;
    entryName(sample->name, field);
    FinishLegacyChunk(s, kCvTagOldSample, field, i, true);
  }
  for (int32_t slot : {kRFs0, kRFp0, kRPIW}) WriteOpaqueChunks(s, opaque[slot], kOpaqueTags[slot]);
  // Multisetups are renumbered without gaps, unlike presets and samples, which keep their numbers:
  // setups at 0, 5 and 9 are stored as 0, 1 and 2.
  int32_t written = 0;
  for (int32_t i = 0; i < multisetups->GetCount() && written < kMaxLegacyMultiSetups; ++i) {
    CCorvelMultiSetup* m = multisetups->GetMultiSetup(i);
    if (!m) continue;
    BeginObjectChunk(s);
    m->Write(s, CCorvelMultiSetup::kLegacyTag);
    entryName(m->name, field);
    FinishLegacyChunk(s, CCorvelMultiSetup::kLegacyTag, field, written, true);
    ++written;
  }
  WriteOpaqueChunks(s, opaque[kK7s1], kOpaqueTags[kK7s1]);
  if (currentMultiSetup) {
    // The current multisetup has no table entry, which is why WriteLegacyBank leaves it out of its
    // count.
    BeginObjectChunk(s);
    currentMultiSetup->Write(s, CCorvelMultiSetup::kVstTag);
    FinishLegacyChunk(s, CCorvelMultiSetup::kVstTag, nullptr, 0, false);
  }
}

void CCorvelData::ReadToc1(CCorvelStream* s, uint32_t size, int64_t limit) {
  const int64_t available = std::max<int64_t>(limit - s->Tell(), 0);
  // Bounded by both the stated size and the bytes left before the limit. The division drops a
  // partial record at the end.
  const int64_t n = std::min<int64_t>(size, available) / CorvelToc1Record::kBytes;
  for (int64_t i = 0; i < n; ++i) {
    CorvelToc1Record r;
    if (!r.Read(s)) break;
    if (r.tag == CCorvelPreset::kLegacyTag) {
      presetToc->AddFromToc1(r);
    } else if (r.tag == kCvTagOldSample) {
      sampleToc->AddFromToc1(r);
    } else if (r.tag == CCorvelMultiSetup::kLegacyTag) {
      if (multisetups) multiSetupToc->AddFromToc1(r);
    } else if (const int32_t slot = OpaqueSlotOf(r.tag); slot >= 0 && r.index >= 0) {
      // Only the name is known at this point. The chunk stays without a body until LoadOpaqueChunk
      // finds its data.
      opaque[slot]->SetChunk(r.name, r.index);
    }
  }
}

void CCorvelData::LoadOpaqueChunk(CCorvelStream* s, const CorvelObjectChunkHeader& header) {
  const int32_t slot = OpaqueSlotOf(header.tag);
  if (slot < 0) return;
  CCorvelChunk* chunk = opaque[slot]->GetChunk(header.index);
  if (chunk && chunk->HasBody()) return;  // the first chunk for a number wins
  // The stored size includes the two-byte number that precedes the body: a size of 12 means 10
  // bytes of body.
  const uint32_t length = header.size >= 2 ? header.size - 2 : 0;
  std::vector<uint8_t> body(length);
  // After a short read the chunk is left without a body, so WriteOpaqueChunks will not write it.
  if (length && s->Read(body.data(), length) != static_cast<int32_t>(length)) return;
  if (!chunk) {
    // The table of contents did not list this chunk, so it is kept under a blank name.
    const uint8_t noName[CCorvelChunk::kNameBytes] = {};
    chunk = opaque[slot]->SetChunk(noName, header.index);
  }
  if (chunk) chunk->SetBody(body.data(), length);
}

bool CCorvelData::ReadLegacyObjectEntry(CCorvelStream* s, CorvelTag tag, uint32_t size, int64_t offset,
                                        CorvelToc1Record* r) {
  if (tag != CCorvelPreset::kLegacyTag && tag != kCvTagOldSample && tag != CCorvelMultiSetup::kLegacyTag) return false;
  const int64_t fileEnd = s->GetSize();
  // Ten bytes are the tag, the size and the number: a chunk at offset 12 needs a file of at least
  // 22 bytes.
  if (size < 2 || offset + 10 > fileEnd) return false;
  *r = CorvelToc1Record();
  r->tag = tag;
  // Matches the entries FinishChunk writes, whose size leaves out the two-byte number.
  r->size = size - 2;
  // Where the chunk's tag stands, as in the tables of contents.
  r->offset = static_cast<uint32_t>(offset);
  uint16_t index = 0;
  // Relies on the stream standing just behind the eight-byte chunk header, where CorvelWalkBank
  // leaves it.
  s->ReadNumber(index);
  r->index = static_cast<int16_t>(index);
  // The name is the body's first 16 bytes, when the body has them.
  const uint32_t nameBytes = static_cast<uint32_t>(std::min<int64_t>({kBodyNameBytes, size - 2, fileEnd - s->Tell()}));
  // A chunk with no body bytes still gets an entry, with no name read. A size of 12 asks for 10
  // name bytes, fewer if the file ends sooner.
  return !nameBytes || s->Read(r->name, nameBytes) == static_cast<int32_t>(nameBytes);
}

void CCorvelData::IndexLegacyChunks(CCorvelStream* s) {
  s->Seek(0);
  uint32_t formSize = 0;
  CorvelTag type = 0;
  if (!CorvelReadBankForm(s, &formSize, &type, false)) {
    s->SetStatus(kCorvelNotABank);
    return;
  }
  CorvelWalkBank(s, formSize, [&](CorvelTag tag, uint32_t size, int64_t offset, int64_t* next) {
    // CorvelWalkBank passes a null next for an invalid tag, which ends the indexing.
    if (!next) return false;
    // A table of contents ends the walk. Entries already added from chunks before it stay in the
    // lists.
    if (tag == kCorvelTagToc1 || tag == kCorvelTagToc2) return false;
    CCorvelTocEntryList* list = tag == CCorvelPreset::kLegacyTag         ? presetToc
                                : tag == kCvTagOldSample                 ? sampleToc
                                : tag == CCorvelMultiSetup::kLegacyTag   ? multiSetupToc
                                                                         : nullptr;
    if (!list) return true;
    CorvelToc1Record r;
    // A chunk that yields no entry is passed over, and the walk goes on while the stream's status
    // allows. Reading into the body does not disturb it, since the walk seeks to each chunk's
    // offset.
    if (ReadLegacyObjectEntry(s, tag, size, offset, &r)) list->AddFromToc1(r);
    return CorvelSucceeded(s->GetStatus());
  });
  s->Seek(0);
}
