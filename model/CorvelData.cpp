// The bank container and the reading of bank files chunk by chunk.
#include "model/CorvelData.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"

namespace {
// A sample number inside a ROM sample set is a 16-bit chunk index: links
// naming anything larger can never be filled and must not grow the lists.
constexpr uint32_t kMaxRomSampleNumber = 0xFFFF;
// The full scale of the progress client; ReportChunk maps the chunks read so far onto it.
constexpr int32_t kProgressRange = 10000;
}  // namespace

// Starts at position 0 whatever the stream's position was, and on success leaves the stream behind
// the form type, where the first chunk begins. Both outputs are zeroed first, so a failed read
// leaves defined values. With ownOnly the legacy form is refused, which ReadRomSetFile relies on.
bool CorvelReadBankForm(CCorvelStream* s, uint32_t* formSize, CorvelTag* type, bool ownOnly) {
  s->SetByteOrder(kCorvelBigEndian);
  s->Seek(0);
  CorvelTag form = 0;
  *formSize = 0;
  *type = 0;
  const bool read = s->ReadTag(form) && s->ReadNumber(*formSize) && s->ReadTag(*type);
  if (!read || form != kCorvelTagForm) return false;
  return *type == kCorvelFormOwn || (!ownOnly && *type == kCorvelFormLegacy);
}

CCorvelData::CCorvelData() {
  CreateLists();
  currentMultiSetup = new CCorvelMultiSetup;
}

CCorvelData::CCorvelData(CCorvelStream* stream, int32_t loadMode, CCvSampleStreamManager* manager,
                         const CCorvelTocEntryList* selection, CorvelProgressClient* progressClient) {
  progress = progressClient;
  CreateLists();
  // Load removes entries from the selection as it meets their chunks and adds the samples and
  // linked presets that loaded presets need. It works on a copy so that the caller's list stays as
  // it was.
  CCorvelTocEntryList* copy = selection ? new CCorvelTocEntryList(*selection) : nullptr;
  if (copy) IndexLegacyChunks(stream);
  Load(stream, loadMode, copy, manager);
  // Load leaves this null when it works with a selection, when the file is no bank or when no such
  // chunk was read; callers still get a multisetup.
  if (!currentMultiSetup) currentMultiSetup = new CCorvelMultiSetup;
  delete copy;
}

CCorvelData::~CCorvelData() { DeleteLists(); }

void CCorvelData::CreateLists() {
  presets = new CCorvelPresetList;
  samples = new CCorvelSampleList;
  multisetups = new CCorvelMultiSetupList;
  detachedSamples = new CCorvelSampleList;
  presetToc = new CCorvelTocEntryList;
  sampleToc = new CCorvelTocEntryList;
  multiSetupToc = new CCorvelTocEntryList;
  for (CCorvelChunkList*& list : opaque) list = new CCorvelChunkList;
  chunkStart = bodyStart = chunkEnd = -1;
  tocPosition = 0;
  chunksRead = 0;
  formType = kCorvelFormOwn;
  romBank = 0;
  result = 0;
}

void CCorvelData::DeleteLists() {
  delete presets;
  // Streamed samples leave the stream manager as they are deleted.
  delete samples;
  delete detachedSamples;
  delete presetToc;
  delete sampleToc;
  delete multiSetupToc;
  for (CCorvelChunkList*& list : opaque) delete list;
  delete multisetups;
  delete currentMultiSetup;
  presets = nullptr;
  samples = detachedSamples = nullptr;
  presetToc = sampleToc = multiSetupToc = nullptr;
  multisetups = nullptr;
  currentMultiSetup = nullptr;
}

// The first count is widened before adding, so the sum is formed in 64 bits.
int64_t CCorvelData::TocTotal() const {
  return static_cast<int64_t>(presetToc->GetCount()) + sampleToc->GetCount() + multiSetupToc->GetCount();
}

// True when the user cancelled.
bool CCorvelData::ReportChunk(int64_t total) {
  if (!progress) return false;
  // With 200 entries listed and 50 chunks read this gives 10000 / 200 * 50 = 2500. Before a table
  // of contents has been read the total is 0 and the position stays 0.
  const int32_t value =
      total > 0 ? static_cast<int32_t>(static_cast<float>(kProgressRange) / static_cast<float>(total) * chunksRead) : 0;
  return progress->SetPosition(value);
}

namespace {
// The table of contents an object chunk belongs to: 0 presets, 1 samples
// and sample links, 2 multisetups; -1 for other chunks.
int ObjectKindOf(CorvelTag tag) {
  if (tag == CCorvelPreset::kTag || tag == CCorvelPreset::kLegacyTag) return 0;
  if (tag == kCvTagOwnSample || tag == kCvTagOldSample || tag == kCorvelTagPoolLink || tag == kCorvelTagRomLink)
    return 1;
  if (tag == CCorvelMultiSetup::kTag || tag == CCorvelMultiSetup::kLegacyTag) return 2;
  return -1;
}

// Chunks whose data starts with an object index.
bool IsIndexedChunk(CorvelTag tag) {
  return ObjectKindOf(tag) >= 0 || tag == CCorvelMultiSetup::kCurrentTag || tag == CCorvelMultiSetup::kVstTag;
}
}  // namespace

// Walks the chunk headers without building any objects and returns the status instead of keeping
// it in the bank.
int32_t CCorvelData::CheckFile(CCorvelStream* s) {
  s->SetStatus(kCorvelOk);
  s->SetByteOrder(kCorvelBigEndian);
  s->Rewind();
  uint32_t formSize = 0;
  CorvelTag type = 0;
  if (!CorvelReadBankForm(s, &formSize, &type, false)) return kCorvelNotABank;
  // The chunk headers only: a file that ends inside its table of contents or
  // inside an object chunk is one the load would fail on.
  const int64_t fileEnd = s->GetSize();
  int32_t status = kCorvelOk;
  CorvelWalkBank(s, formSize, [&](CorvelTag tag, uint32_t size, int64_t offset, int64_t* next) {
    if (!next) return false;
    // The 8 bytes are the chunk's tag and size field. The sum is made in 64 bits, as a size near
    // the 32-bit limit would otherwise wrap and seem to lie within the file.
    const int64_t end = offset + 8 + static_cast<int64_t>(size);
    const bool toc = tag == kCorvelTagToc1 || tag == kCorvelTagToc2;
    if ((toc || IsIndexedChunk(tag)) && end > fileEnd) status = kCorvelNoStream;
    // Comes second on purpose of the result: a chunk that is both cut off and too short for its
    // index reports this status.
    if (IsIndexedChunk(tag) && size < 2) status = kCorvelCannotOpen;
    return status == kCorvelOk;
  });
  // What the walk found itself takes precedence; the stream's status counts only when the headers
  // raised no complaint.
  if (status == kCorvelOk && !CorvelSucceeded(s->GetStatus())) status = s->GetStatus();
  return status;
}

// Reads the bank in one walk, handing each chunk to a reader chosen by its tag. Without a
// selection everything is taken; with one, only matching objects and what they pull in. ROM links
// are merely gathered during the walk and filled afterwards. A file that is no bank leaves its
// error in the result member, with the stream's status set back to OK, and returns before the
// progress client is started.
void CCorvelData::Load(CCorvelStream* s, int32_t loadMode, CCorvelTocEntryList* selection,
                       CCvSampleStreamManager* manager) {
  s->SetStatus(kCorvelOk);
  uint32_t formSize = 0;
  CorvelTag type = 0;
  if (!CorvelReadBankForm(s, &formSize, &type, false)) {
    result = kCorvelNotABank;
    s->SetStatus(kCorvelOk);
    return;
  }
  formType = type;
  if (progress) progress->Begin(kProgressRange, true);
  CCvSampleLinkStreamList romLinks;
  // Offset of the first preset chunk met, the place the walk returns to when a preset brings
  // linked presets into the selection.
  int64_t firstPreset = -1;
  const int64_t fileEnd = s->GetSize();
  std::set<std::pair<int, uint16_t>> reached;  // object kind and index of every object chunk walked
  unreadObjects = 0;
  CorvelWalkBank(s, formSize, [&](CorvelTag tag, uint32_t size, int64_t offset, int64_t* next) {
    if (!next) return false;  // an invalid tag: the walk ends quietly
    const int64_t dataStart = offset + 8;
    const int64_t end = dataStart + size;
    CorvelObjectChunkHeader header;
    header.tag = tag;
    header.size = size;
    auto readIndex = [&] {
      uint16_t index = 0;
      s->ReadNumber(index);
      header.index = index;
    };
    // Must come before any index is read: the readers below subtract the 2 index bytes from the
    // size, which would wrap for a size of 0 or 1.
    if (IsIndexedChunk(tag) && (end > fileEnd || size < 2)) {
      // The file ends inside this chunk (or the chunk has no index).
      CorvelReportStatus(s, kCorvelNoStream);
      return false;
    }
    if (const int kind = ObjectKindOf(tag); kind >= 0) {
      uint16_t index = 0;
      s->ReadNumber(index);
      // Goes back to the start of the data because the branches below read the index again through
      // readIndex. Objects the selection leaves out are recorded as well, and a second pass over a
      // chunk changes nothing in the set.
      s->Seek(dataStart);
      reached.insert({kind, index});
    }
    if (tag == CCorvelMultiSetup::kTag || tag == CCorvelMultiSetup::kLegacyTag) {
      readIndex();
      LoadMultiSetupChunk(s, selection, header);
    } else if (tag == kCorvelTagToc2) {
      ReadToc2(s, size, std::min(end, fileEnd));
    } else if (tag == kCorvelTagToc1) {
      ReadToc1(s, size, std::min(end, fileEnd));
    } else if (IsOpaqueTag(tag)) {
      // Opaque chunks are carried along only when the whole bank is loaded. One that is cut off is
      // skipped without failing the load, unlike an object chunk.
      if (end <= fileEnd && size >= 2 && !selection) {
        readIndex();
        LoadOpaqueChunk(s, header);
      }
    } else if (tag == CCorvelPreset::kTag || tag == CCorvelPreset::kLegacyTag) {
      if (firstPreset < 0) firstPreset = offset;
      readIndex();
      // A linked preset may lie ahead of the one that names it, so the walk starts over at the
      // first preset. If preset 5 is loaded and links to preset 2, the second pass picks up 2 and
      // passes over 5, whose entry is already used up.
      if (LoadPresetChunk(s, selection, header)) *next = firstPreset;
    } else if (tag == kCvTagOwnSample || tag == kCvTagOldSample) {
      readIndex();
      LoadSampleChunk(s, selection, header, loadMode, manager);
    } else if (tag == kCorvelTagPoolLink || tag == kCorvelTagRomLink) {
      readIndex();
      uint32_t pool = 0;
      CorvelGuid set;
      s->ReadNumber(pool);
      if (tag == kCorvelTagRomLink) s->Read(set.bytes, 16);
      // Links without a set id are loaded from the bank's own pool at once. The others are grouped
      // by set, so that each set's file is opened and walked once for all its links.
      if (set.IsZero()) {
        LoadPoolSample(s, selection, header, loadMode, manager, static_cast<int32_t>(pool));
      } else {
        bool take = true;
        if (selection) {
          // The same taking as in TakeSelected: the entry is used up even when the pool number
          // then turns out too large to be linked.
          CCorvelTocEntry* e = selection->FindMatching(tag, header.index);
          if (!e) take = false;
          else delete selection->RemoveAt(selection->IndexOf(e));
        }
        if (take && pool <= kMaxRomSampleNumber)
          romLinks.AddLink(set, static_cast<int32_t>(pool), header.index);
      }
    } else if (tag == kCorvelTagInfo) {
      ReadInfo(s, std::min(end, fileEnd));
    } else if (tag == CCorvelMultiSetup::kCurrentTag || tag == CCorvelMultiSetup::kVstTag) {
      readIndex();
      // Only the first current multisetup is read, and none when objects are picked by a
      // selection.
      if (!selection && !currentMultiSetup)
        currentMultiSetup = new CCorvelMultiSetup(s, tag, header.BodyEnd(s->Tell()));
    }
    if (!CorvelSucceeded(s->GetStatus())) return false;
    // ROM links are left out here because ReadRomSetFile advances the count for the chunks it
    // walks in the set's file.
    if (tag != kCorvelTagRomLink) ++chunksRead;
    if (ReportChunk(TocTotal())) {
      s->SetStatus(kCorvelCancelled);
      return false;
    }
    return true;
  });
  // Only a cancel skips the ROM sets; links gathered before another failure are still filled.
  if (s->GetStatus() != kCorvelCancelled && romLinks.GetCount() > 0) LoadRomSets(s, romLinks, loadMode, manager);
  // The walk ends quietly at a damaged tag or at the file's end; what the
  // table of contents lists beyond that is missing, and the load says so.
  if (!selection && CorvelSucceeded(s->GetStatus())) {
    const CCorvelTocEntryList* tocs[] = {presetToc, sampleToc, multiSetupToc};
    // The cast matches the unsigned index read from the chunks: an entry holding -25536 as a
    // signed 16-bit number stands for object 40000.
    for (int kind = 0; kind < 3; ++kind)
      for (int32_t i = 0; tocs[kind] && i < tocs[kind]->GetCount(); ++i)
        if (const CCorvelTocEntry* e = tocs[kind]->GetEntry(i);
            e && !reached.count({kind, static_cast<uint16_t>(e->index)}))
          ++unreadObjects;
    if (unreadObjects > 0) s->SetStatus(kCorvelWarnings);
  }
  // These passes wait until the walk and the ROM sets are done, because a preset may come before
  // the samples its zones name. They run after a failed or cancelled load too, on whatever was
  // read.
  MakeZoneSamplesResident();
  RebuildSampleZoneLinks(-1);
  RefreshZoneTempos();
  if (progress) progress->End();
  // The client is borrowed for the duration of the load; from here on ReportChunk finds none and
  // reports no cancel.
  progress = nullptr;
}

void CCorvelData::ReadInfo(CCorvelStream* s, int64_t end) {
  // Starts from the present flag, so a further info chunk without the ROM tag does not clear what
  // an earlier one set.
  bool rom = romBank != 0;
  int64_t at = s->Tell();
  while (at + 8 <= end) {
    s->Seek(at);
    CorvelTag tag = 0;
    uint32_t size = 0;
    s->ReadTag(tag);
    s->ReadNumber(size);
    if (!CorvelIsValidTag(tag)) {
      s->SetStatus(kCorvelCannotOpen);
      break;
    }
    if (tag == kCorvelTagRom1) rom = true;
    // Each round advances by at least the 8 header bytes, so a chunk of size 0 cannot hold the
    // loop in place.
    at += 8 + static_cast<int64_t>(size);
  }
  romBank = rom ? 1 : 0;
}

void CCorvelData::ReadToc2(CCorvelStream* s, uint32_t size, int64_t limit) {
  // Never more entries than the bytes the file really holds.
  const int64_t available = std::max<int64_t>(limit - s->Tell(), 0);
  // The division drops an incomplete record at the end, so only whole records are read. Records
  // with a tag not tested below are read past but not listed.
  const int64_t n = std::min<int64_t>(size, available) / CorvelToc2Record::kBytes;
  for (int64_t i = 0; i < n; ++i) {
    CorvelToc2Record r;
    if (!r.Read(s)) break;
    if (r.tag == CCorvelPreset::kTag)
      presetToc->AddCopy(r);
    else if (r.tag == kCvTagOwnSample || r.tag == kCorvelTagPoolLink || r.tag == kCorvelTagRomLink)
      sampleToc->AddCopy(r);
    else if (r.tag == CCorvelMultiSetup::kTag && multisetups)
      multiSetupToc->AddCopy(r);
  }
}

// Tells whether an object is wanted and uses up its entry in the same step, so an entry admits one
// chunk. Without a selection every object is wanted.
bool CCorvelData::TakeSelected(CCorvelTocEntryList* selection, const CorvelObjectChunkHeader& header) {
  if (!selection) return true;
  CCorvelTocEntry* e = selection->FindMatching(header.tag, header.index);
  if (!e) return false;
  delete selection->RemoveAt(selection->IndexOf(e));
  return true;
}

// True means only that the selection gained linked presets and the walk should go back; false
// covers refused, failed and successfully loaded presets alike.
bool CCorvelData::LoadPresetChunk(CCorvelStream* s, CCorvelTocEntryList* selection,
                                  const CorvelObjectChunkHeader& header) {
  if (!TakeSelected(selection, header)) return false;
  // This also ends circular links. If presets 1 and 2 link to each other, loading 2 selects 1
  // again; on the next pass 1 is found present, nothing is added and the walk moves on.
  if (presets->GetAt(header.index)) return false;  // the first chunk for a number wins
  if (!presets->ReadPreset(s, header)) return false;
  if (!selection) return false;
  SelectSamplesOfPreset(selection, header.index);
  return SelectLinkedPresets(selection, header.index);
}

void CCorvelData::LoadSampleChunk(CCorvelStream* s, CCorvelTocEntryList* selection,
                                  const CorvelObjectChunkHeader& header, int32_t loadMode,
                                  CCvSampleStreamManager* manager) {
  // The entry is used up first, even when the number is already occupied and the chunk is then
  // passed over.
  if (!TakeSelected(selection, header) || samples->GetAt(header.index)) return;
  CCorvelSample* sample =
      CCorvelSample::CreateFromBank(s, loadMode, header.tag, manager, CorvelGuid{}, -1, header.size - 2);
  if (sample && !samples->ReplaceAt(sample, header.index)) delete sample;
}

void CCorvelData::LoadPoolSample(CCorvelStream* s, CCorvelTocEntryList* selection,
                                 const CorvelObjectChunkHeader& header, int32_t loadMode,
                                 CCvSampleStreamManager* manager, int32_t poolNumber) {
  if (!TakeSelected(selection, header) || samples->GetAt(header.index)) return;
  CCorvelStream* pool = s->OpenPoolStream(CorvelGuid{}, poolNumber, kCorvelOpenRead, false);
  const int32_t status = LoadFromPoolStream(pool, header.index, loadMode, manager, poolNumber);
  // Written only on trouble, so that a success does not wipe out a status the bank's stream
  // already carries. Load checks that status after each chunk.
  if (status != kCorvelOk) s->SetStatus(status);
}

void CCorvelData::LoadMultiSetupChunk(CCorvelStream* s, CCorvelTocEntryList* selection,
                                      const CorvelObjectChunkHeader& header) {
  if (!TakeSelected(selection, header) || multisetups->GetAt(header.index)) return;
  multisetups->ReadMultiSetup(s, header);
}

// Adds the samples a loaded preset's zones name to the selection, so that their chunks are taken
// when the walk meets them. Only samples in the table of contents are added. Three zones naming
// sample 12, listed there under one tag, add a single entry.
void CCorvelData::SelectSamplesOfPreset(CCorvelTocEntryList* selection, int32_t number) {
  CCorvelPreset* preset = presets->GetPreset(number);
  if (!preset || !preset->GetVoices()) return;
  static constexpr CorvelTag kTags[] = {kCvTagOldSample, kCvTagOwnSample, kCorvelTagPoolLink, kCorvelTagRomLink};
  CCorvelVoiceList* voices = preset->GetVoices();
  for (int32_t v = 0; v < voices->GetCount(); ++v) {
    CCorvelVoice* voice = voices->GetVoice(v);
    if (!voice || !voice->GetZones()) continue;
    for (int32_t z = 0; z < voice->GetZones()->GetCount(); ++z) {
      CCorvelSampleZone* zone = voice->GetZones()->GetZone(z);
      if (!zone) continue;
      for (CorvelTag tag : kTags) {
        if (sampleToc->FindOfKind(tag, zone->sampleIndex) && !selection->FindOfKind(tag, zone->sampleIndex)) {
          selection->Append(new CCorvelTocEntry(tag, zone->sampleIndex));
          break;
        }
      }
    }
  }
}

// Adds the presets that this preset's links name, if the table of contents lists them and they are
// not waiting in the selection already. Presets linked from those follow when they are loaded
// themselves, so chains of links are resolved step by step.
bool CCorvelData::SelectLinkedPresets(CCorvelTocEntryList* selection, int32_t number) {
  CCorvelPreset* preset = presets->GetPreset(number);
  if (!preset || !preset->GetLinks()) return false;
  bool added = false;
  CCorvelVoiceList* links = preset->GetLinks();
  for (int32_t v = 0; v < links->GetCount(); ++v) {
    CCorvelVoice* link = links->GetVoice(v);
    if (!link || !link->IsLink()) continue;
    const int32_t target = link->GetOscillator()->linkTarget;
    for (CorvelTag tag : {CCorvelPreset::kLegacyTag, CCorvelPreset::kTag}) {
      if (presetToc->FindOfKind(tag, target) && !selection->FindOfKind(tag, target)) {
        selection->Append(new CCorvelTocEntry(tag, static_cast<int16_t>(target)));
        added = true;
        break;
      }
    }
  }
  return added;
}

void CCorvelData::LoadRomSets(CCorvelStream* s, CCvSampleLinkStreamList& links, int32_t loadMode,
                              CCvSampleStreamManager* manager) {
  for (int32_t g = 0; g < links.GetCount(); ++g) {
    CCorvelSampleLinkList* group = links.GetGroup(g);
    if (!group) continue;
    if (!s->IsRomSetInstalled(group->GetSetId())) {
      // A set that is not installed costs only its own samples: the load ends with a warning and
      // goes on to the next set.
      s->SetStatus(kCorvelWarnings);
      continue;
    }
    CCorvelStream* rom = s->OpenPoolStream(group->GetSetId(), -1, kCorvelOpenRead, false);
    if (!rom) continue;
    // Holds a reference of its own while the file is read, so the stream lasts until the status
    // has been taken even if no sample was made from it.
    rom->AddRef();
    ReadRomSetFile(rom, group, loadMode, manager);
    rom->Reopen(kCorvelOpenReadAhead);
    // Taken after Reopen, so that a failure there counts, and before Release, after which the
    // stream may be gone. A cancel during the set's walk reaches the bank's stream this way.
    const int32_t status = rom->GetStatus();
    CCorvelStream::Release(rom);  // the samples made from it keep it alive
    if (status != kCorvelOk) {
      s->SetStatus(status);
      break;
    }
  }
}

void CCorvelData::ReadRomSetFile(CCorvelStream* rom, CCorvelSampleLinkList* group, int32_t loadMode,
                                 CCvSampleStreamManager* manager) {
  uint32_t formSize = 0;
  CorvelTag type = 0;
  if (!CorvelReadBankForm(rom, &formSize, &type, true)) {
    rom->SetStatus(kCorvelNotABank);
    return;
  }
  const int64_t fileEnd = rom->GetSize();
  CorvelWalkBank(rom, formSize, [&](CorvelTag tag, uint32_t size, int64_t offset, int64_t* next) {
    if (!next) return false;
    // Damaged or cut-off sample chunks are passed over here and do not fail the set.
    if (tag == kCvTagOwnSample && size >= 2 && offset + 8 + size <= fileEnd) {
      uint16_t index = 0;
      rom->ReadNumber(index);
      // The chunk's index is the number inside the set, the link's sample index the one in the
      // bank. A link in bank chunk 12 that names set sample 300 puts chunk 300 of this file at
      // sample 12.
      if (CCorvelSampleLink* link = group->GetLink(index)) {
        CCorvelSample* sample = CCorvelSample::CreateFromBank(rom, loadMode, kCvTagOwnSample, manager,
                                                              group->GetSetId(), index, size - 2);
        if (sample && !samples->ReplaceAt(sample, link->GetSampleIndex())) delete sample;
      }
    }
    if (!CorvelSucceeded(rom->GetStatus())) return false;
    ++chunksRead;
    if (ReportChunk(TocTotal())) {
      rom->SetStatus(kCorvelCancelled);
      return false;
    }
    return true;
  });
}

// Lists a bank's objects without loading them, all kinds in one list. The bank flag is 1 once the
// form has been accepted, which tells an empty bank from a file that is no bank.
void CCorvelData::ReadToc(CCorvelStream* s, CCorvelTocEntryList* list) {
  list->bankFlag = 0;
  s->SetStatus(kCorvelOk);
  uint32_t formSize = 0;
  CorvelTag type = 0;
  if (!CorvelReadBankForm(s, &formSize, &type, false)) {
    s->SetStatus(kCorvelNotABank);
    return;
  }
  list->bankFlag = 1;
  const int64_t fileEnd = s->GetSize();
  CorvelWalkBank(s, formSize, [&](CorvelTag tag, uint32_t size, int64_t offset, int64_t* next) {
    if (!next) return false;
    // The chunk's bytes that the file really holds: with size 1000 at offset 200 in a file of 700
    // bytes, 700 - 200 - 8 = 492. A chunk starting at the file's end gives 0.
    const int64_t room = std::min<int64_t>(size, std::max<int64_t>(fileEnd - offset - 8, 0));
    if (tag == kCorvelTagToc2) {
      for (int64_t i = 0; i < room / CorvelToc2Record::kBytes; ++i) {
        CorvelToc2Record r;
        if (!r.Read(s)) break;
        list->AddCopy(r);
      }
      return false;  // the walk ends after the table of contents
    }
    if (tag == kCorvelTagToc1) {
      for (int64_t i = 0; i < room / CorvelToc1Record::kBytes; ++i) {
        CorvelToc1Record r;
        if (!r.Read(s)) break;
        list->AddFromToc1(r);
      }
      return false;
    }
    // Older banks may have no table of contents: their object chunks stand for it.
    CorvelToc1Record r;
    if (ReadLegacyObjectEntry(s, tag, size, offset, &r)) list->AddFromToc1(r);
    return CorvelSucceeded(s->GetStatus());
  });
}

void CCorvelData::ReadRomFlag(CCorvelStream* s, bool* flag) {
  *flag = false;
  s->Rewind();
  uint32_t formSize = 0;
  CorvelTag type = 0;
  if (!CorvelReadBankForm(s, &formSize, &type, false)) {
    s->SetStatus(kCorvelNotABank);
    s->Rewind();
    // Set once more behind the rewind, so the caller gets this status whatever the rewind does to
    // it. The end of the method carries the walk's status across in the same way.
    s->SetStatus(kCorvelNotABank);
    return;
  }
  // ReadInfo leaves its finding in a bank's romBank, so an empty temporary bank receives it. The
  // walk stops at the first info chunk.
  CCorvelData probe;
  CorvelWalkBank(s, formSize, [&](CorvelTag tag, uint32_t size, int64_t offset, int64_t* next) {
    if (!next) return false;
    if (tag != kCorvelTagInfo) return true;
    probe.ReadInfo(s, std::min<int64_t>(offset + 8 + size, s->GetSize()));
    return false;
  });
  *flag = probe.romBank != 0;
  const int32_t status = s->GetStatus();
  s->Rewind();
  s->SetStatus(status);
}

// Makes the three tables of contents anew from the objects held, each entry's index being the
// object's list position. Empty positions get no entry, and the old entries are deleted first, so
// pointers to them do not survive the call.
void CCorvelData::RebuildToc() {
  presetToc->DeleteAll();
  sampleToc->DeleteAll();
  multiSetupToc->DeleteAll();
  for (int32_t i = 0; i < presets->GetCount(); ++i)
    if (CCorvelPreset* p = presets->GetPreset(i)) {
      auto* e = new CCorvelTocEntry(CCorvelPreset::kTag, static_cast<int16_t>(i));
      e->SetName(p->name, CCorvelPreset::kNameChars);
      presetToc->Append(e);
    }
  for (int32_t i = 0; i < samples->GetCount(); ++i)
    if (CCorvelSample* smp = samples->GetSample(i)) {
      // Every sample is listed under the own-sample tag, including those that came in through pool
      // or ROM links.
      auto* e = new CCorvelTocEntry(kCvTagOwnSample, static_cast<int16_t>(i));
      e->SetName(smp->name, 32);
      sampleToc->Append(e);
    }
  for (int32_t i = 0; i < multisetups->GetCount(); ++i)
    if (CCorvelMultiSetup* m = multisetups->GetMultiSetup(i)) {
      auto* e = new CCorvelTocEntry(CCorvelMultiSetup::kTag, static_cast<int16_t>(i));
      e->SetName(m->name, CCorvelMultiSetup::kNameChars);
      multiSetupToc->Append(e);
    }
}
