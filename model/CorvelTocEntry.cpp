/*
 * Reads and writes table-of-contents entries in two stored layouts and keeps them in a list that
 * can be searched by tag, kind and index. A record moves the bytes to and from the stream; the
 * list turns it into a CCorvelTocEntry, widening the older layout's name on the way. New entries
 * go through AppendEntry, which settles who frees them. Lookups return pointers into the list, so
 * callers must not delete them.
 */
#include "model/CorvelTocEntry.h"

#include <cstring>

#include "model/CorvelModelMath.h"
#include "platform/CorvelStream.h"

namespace {
constexpr CorvelTag kK7P1 = CorvelMakeTag("K7P1"), kK8P1 = CorvelMakeTag("K8P1");
constexpr CorvelTag kK6S1 = CorvelMakeTag("K6S1"), kK8S1 = CorvelMakeTag("K8S1");
constexpr CorvelTag kK8SL = CorvelMakeTag("K8SL"), kKQSL = CorvelMakeTag("KQSL");
constexpr CorvelTag kKVS1 = CorvelMakeTag("KVS1"), kKVS0 = CorvelMakeTag("KVS0"), kK7Ma = CorvelMakeTag("K7Ma");

// Each read stands left of && ok, so a failure does not skip the later fields. The four fields
// take 14 bytes, which gives 78 with a 64-byte name and 32 with an 18-byte one.
bool ReadHead(CCorvelStream* s, CorvelTag& tag, uint32_t& size, uint32_t& offset, int16_t& index) {
  bool ok = s->ReadTag(tag);
  ok = s->ReadNumber(size) && ok;
  ok = s->ReadNumber(offset) && ok;
  return s->ReadNumber(index) && ok;
}
void WriteHead(CCorvelStream* s, CorvelTag tag, uint32_t size, uint32_t offset, int16_t index) {
  s->WriteTag(tag);
  s->WriteNumber(size);
  s->WriteNumber(offset);
  s->WriteNumber(index);
}
}  // namespace

bool IsPresetTag(CorvelTag tag) { return tag == kK7P1 || tag == kK8P1; }
bool IsSampleTag(CorvelTag tag) { return tag == kK6S1 || tag == kK8S1 || tag == kK8SL || tag == kKQSL; }

bool CorvelTagIsOfKind(CorvelTag tag, CorvelTag tagOrKind) {
  // An exact match comes first, and a plain tag stands for itself alone: K8P1 matches PRST but not
  // K7P1.
  if (tag == tagOrKind) return true;
  if (tagOrKind == kCorvelKindPreset) return IsPresetTag(tag);
  if (tagOrKind == kCorvelKindSample) return IsSampleTag(tag);
  if (tagOrKind == kCorvelKindMultiSetup) return tag == kKVS1 || tag == kKVS0 || tag == kK7Ma;
  return false;
}

bool CorvelToc2Record::Read(CCorvelStream* s) {
  bool ok = ReadHead(s, tag, size, offset, index);
  uint8_t raw[64] = {};
  ok = s->Read(raw, 64) == 64 && ok;
  // Joins the units low byte first whatever the host's byte order: bytes 0x41 0x00 give 0x0041.
  for (int i = 0; i < 32; ++i) name[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  return ok;
}

void CorvelToc2Record::Write(CCorvelStream* s) const {
  WriteHead(s, tag, size, offset, index);
  uint8_t raw[64];
  for (int i = 0; i < 32; ++i) {
    raw[2 * i] = static_cast<uint8_t>(name[i]);
    raw[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  s->Write(raw, 64);
}

bool CorvelToc1Record::Read(CCorvelStream* s) {
  bool ok = ReadHead(s, tag, size, offset, index);
  return s->Read(name, 18) == 18 && ok;
}

void CorvelToc1Record::Write(CCorvelStream* s) const {
  WriteHead(s, tag, size, offset, index);
  s->Write(name, 18);
}

CCorvelTocEntry::CCorvelTocEntry(CCorvelStream* stream) {
  CorvelToc2Record r;
  r.Read(stream);
  tag = r.tag;
  size = r.size;
  offset = r.offset;
  index = r.index;
  std::memcpy(name, r.name, sizeof name);
}

void CCorvelTocEntry::SetName(const char16_t* text, int32_t length) {
  // Clearing first keeps the tail of a longer earlier name from showing behind a shorter one; a
  // null text or negative length leaves the name empty.
  std::memset(name, 0, sizeof name);
  const int32_t n = length < 0 ? 0 : (length > kNameChars ? kNameChars : length);
  for (int32_t i = 0; i < n && text; ++i) name[i] = text[i];
}

CCorvelTocEntryList::CCorvelTocEntryList(const CCorvelTocEntryList& other) : CCorvelList(), bankFlag(other.bankFlag) {
  for (int32_t i = 0; i < other.GetCount(); ++i) {
    CCorvelObject* item = other.GetAt(i);
    CCorvelObject* copy = item ? CloneItem(item) : nullptr;
    if (!Append(copy)) delete copy;
  }
}

CCorvelObject* CCorvelTocEntryList::CloneItem(CCorvelObject* item) {
  auto* e = dynamic_cast<CCorvelTocEntry*>(item);
  return e ? new CCorvelTocEntry(*e) : nullptr;
}

// Takes ownership of entry in both outcomes: a refused entry is freed and null returned, so
// callers must test the result and not use their own pointer.
CCorvelTocEntry* CCorvelTocEntryList::AppendEntry(CCorvelTocEntry* entry) {
  if (Append(entry)) return entry;
  delete entry;
  return nullptr;
}

CCorvelTocEntry* CCorvelTocEntryList::CreateItem(CCorvelStream* stream) { return AppendEntry(new CCorvelTocEntry(stream)); }

CCorvelTocEntry* CCorvelTocEntryList::AddFromToc1(const CorvelToc1Record& r) {
  auto* e = new CCorvelTocEntry(r.tag, r.index);
  e->size = r.size;
  e->offset = r.offset;
  CorvelNarrowFieldToWide(e->name, CCorvelTocEntry::kNameChars, r.name, 18);
  return AppendEntry(e);
}

CCorvelTocEntry* CCorvelTocEntryList::AddCopy(const CorvelToc2Record& r) {
  auto* e = new CCorvelTocEntry(r.tag, r.index);
  e->size = r.size;
  e->offset = r.offset;
  std::memcpy(e->name, r.name, sizeof e->name);
  return AppendEntry(e);
}

CCorvelTocEntry* CCorvelTocEntryList::FindOfKind(CorvelTag tagOrKind, int32_t index) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    CCorvelTocEntry* e = GetEntry(i);
    if (e && e->index == index && CorvelTagIsOfKind(e->tag, tagOrKind)) return e;
  }
  return nullptr;
}

// Differs from FindOfKind in which side may be a kind: here the entry may. An entry tagged PRST or
// K7P1 with index 5 answers a K8P1 chunk with index 5, while tags outside both groups need an
// exact match.
CCorvelTocEntry* CCorvelTocEntryList::FindMatching(CorvelTag chunkTag, int32_t index) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    CCorvelTocEntry* e = GetEntry(i);
    if (!e || e->index != index) continue;
    if (e->tag == chunkTag) return e;
    if ((e->tag == kCorvelKindPreset || IsPresetTag(e->tag)) && IsPresetTag(chunkTag)) return e;
    if ((e->tag == kCorvelKindSample || IsSampleTag(e->tag)) && IsSampleTag(chunkTag)) return e;
  }
  return nullptr;
}

int32_t CCorvelTocEntryList::CountOfKind(CorvelTag tagOrKind) const {
  int32_t n = 0;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (CCorvelTocEntry* e = GetEntry(i); e && CorvelTagIsOfKind(e->tag, tagOrKind)) ++n;
  return n;
}

CCorvelTocEntry* CCorvelTocEntryList::GetNthOfKind(int32_t n, CorvelTag tagOrKind) const {
  if (n < 0) return nullptr;
  for (int32_t i = 0; i < GetCount(); ++i) {
    CCorvelTocEntry* e = GetEntry(i);
    // n drops only on entries of the kind, since && stops before it otherwise. With n = 1 the
    // first match compares 1 and leaves 0, and the second is returned.
    if (e && CorvelTagIsOfKind(e->tag, tagOrKind) && n-- == 0) return e;
  }
  return nullptr;
}
