// Writing the own bank format, the ROM sample-set file and the pool files.
#include <algorithm>
#include <cstring>
#include <vector>

#include "model/CorvelData.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"


// Streams the bank, its pool files and the ROM sample-set file as big-endian forms, and reads pool
// files back. Form sizes and the table of contents go out as zeros first, because their values are
// known only once the chunks are written. chunkStart, bodyStart and tocPosition carry the current
// chunk's place between the helpers, so BeginObjectChunk pairs with FinishObjectChunk and
// FinishForm comes last. Saving a sample can write a whole pool file in the middle of its bank
// chunk; both files use these fields, so they are set aside meanwhile. Errors travel in the stream
// status.
void CCorvelData::WriteFormHeader(CCorvelStream* s, CorvelTag type, int32_t entries, int64_t* formSizeAt) {
  chunkStart = bodyStart = chunkEnd = -1;
  tocPosition = 0;
  s->SetByteOrder(kCorvelBigEndian);
  s->WriteTag(kCorvelTagForm);
  *formSizeAt = s->Tell();
  s->WriteZeros(4);
  s->WriteTag(type);
  formType = type;
  // A negative count asks for a form without a table of contents; tocPosition then stays 0.
  if (entries < 0) return;
  s->WriteTag(kCorvelTagToc2);
  s->WriteNumber(static_cast<uint32_t>(entries) * CorvelToc2Record::kBytes);
  tocPosition = static_cast<int32_t>(s->Tell());
  s->WriteZeros(static_cast<int64_t>(entries) * CorvelToc2Record::kBytes);
}

// Fills in the size that was left as zeros and puts the stream back at the end. The size leaves
// out the form tag and the size field itself, so a file that ends at 1000 stores 992. This counts
// from offset 0: the form must be the first thing in the stream.
void CCorvelData::FinishForm(CCorvelStream* s, int64_t formSizeAt) {
  const int64_t end = s->Tell();
  chunkEnd = static_cast<int32_t>(end);
  s->Seek(formSizeAt);
  s->WriteNumber(static_cast<uint32_t>(end - 8));
  s->Seek(end);
}

// Saves the whole bank. The header is written here instead of through WriteFormHeader because a
// ROM bank has its info chunk between the form type and the table of contents. The result is the
// stream status at the end, so a failed pool file also fails the save.
bool CCorvelData::Write(CCorvelStream* s, int32_t mode, int32_t writeOption, CCvSampleStreamManager* manager,
                        bool refresh, CorvelProgressClient* progressClient) {
  s->SetStatus(kCorvelOk);
  progress = progressClient;
  romBank = 0;
  if (mode == kCorvelWriteLegacy) return WriteLegacyBank(s, writeOption, progressClient);
  if (mode < kCorvelWriteOwn || mode > kCorvelWriteRomBank) {
    result = kCorvelCannotWrite;
    progress = nullptr;
    return false;
  }
  // The list describes one save only; PoolNumberTaken and ForgetWrittenPools must not see entries
  // of an earlier one.
  writtenPools_.clear();
  // Must equal the number of chunks that WriteOwnChunks finishes with an entry, since the table is
  // reserved at this size before they are written. The current multisetup has no entry and is not
  // counted.
  const int32_t n = presets->CountPresent() + samples->CountPresent() + multisetups->CountPresent();
  int64_t formSizeAt = 0;
  s->SetByteOrder(kCorvelBigEndian);
  s->WriteTag(kCorvelTagForm);
  formSizeAt = s->Tell();
  s->WriteZeros(4);
  s->WriteTag(kCorvelFormOwn);
  formType = kCorvelFormOwn;
  if (mode == kCorvelWriteRomBank) WriteInfo(s, mode);
  s->WriteTag(kCorvelTagToc2);
  s->WriteNumber(static_cast<uint32_t>(n) * CorvelToc2Record::kBytes);
  tocPosition = static_cast<int32_t>(s->Tell());
  chunkStart = bodyStart = chunkEnd = -1;
  if (progress) progress->Begin(n, false);
  s->WriteZeros(static_cast<int64_t>(n) * CorvelToc2Record::kBytes);
  WriteOwnChunks(s, mode, writeOption, manager, refresh);
  if (refresh) {
    MakeZoneSamplesResident();
    RebuildSampleZoneLinks(-1);
    RefreshZoneTempos();
  }
  FinishForm(s, formSizeAt);
  if (progress) progress->End();
  progress = nullptr;
  return s->GetStatus() == kCorvelOk;
}

void CCorvelData::WriteInfo(CCorvelStream* s, int32_t mode) {
  CCorvelTagWriter info(s, kCorvelTagInfo);
  if (mode == kCorvelWriteRomBank) {
    s->WriteTag(kCorvelTagRom1);
    s->WriteNumber(uint32_t{0});
    romBank = 1;
  }
}

// Reserves ten bytes: four for the tag, four for the size and two for the object index. A chunk at
// 200 thus has its body at 210.
void CCorvelData::BeginObjectChunk(CCorvelStream* s) {
  chunkStart = static_cast<int32_t>(s->Tell());
  s->WriteZeros(10);
  bodyStart = static_cast<int32_t>(s->Tell());
}

// With withEntry false the chunk gets no line in the table of contents. The name is copied at the
// full width of the record field, so it must point to a buffer at least that large, not just to a
// terminated string.
void CCorvelData::FinishObjectChunk(CCorvelStream* s, CorvelTag tag, const char16_t* name, int32_t index,
                                    bool withEntry) {
  CorvelToc2Record r;
  if (withEntry && name) std::memcpy(r.name, name, sizeof r.name);
  FinishChunk(s, tag, index, withEntry ? &r : nullptr);
}

// Writes presets, samples and multisetups in that order, each under its list index; empty slots
// are passed over and leave gaps in the indices. Samples appear only as links, never with their
// data.
void CCorvelData::WriteOwnChunks(CCorvelStream* s, int32_t mode, int32_t writeOption, CCvSampleStreamManager* manager,
                                 bool refresh) {
  for (int32_t i = 0; i < presets->GetCount(); ++i) {
    CCorvelPreset* p = presets->GetPreset(i);
    if (!p) continue;
    BeginObjectChunk(s);
    p->Write(s, CCorvelPreset::kTag);
    FinishObjectChunk(s, CCorvelPreset::kTag, p->name, i, true);
  }
  for (int32_t i = 0; i < samples->GetCount(); ++i) {
    CCorvelSample* sample = samples->GetSample(i);
    if (!sample) continue;
    char16_t name[32];
    std::memcpy(name, sample->name, sizeof name);
    BeginObjectChunk(s);
    CorvelTag tag = kCorvelTagPoolLink;
    // A zero set id marks a sample of the bank's own, which may first need its pool file written.
    // Any other id names the ROM set that holds the sample.
    if (sample->romSetId.IsZero()) {
      const int32_t pool = WritePoolSample(s, sample, i, writeOption, manager, refresh);
      s->WriteNumber(static_cast<uint32_t>(pool));
    } else {
      tag = kCorvelTagRomLink;
      // A ROM bank links by list index because WriteRomSetFile stores each sample under that same
      // index.
      s->WriteNumber(static_cast<uint32_t>(mode == kCorvelWriteRomBank ? i : sample->poolNumber));
      s->Write(sample->romSetId.bytes, 16);
    }
    FinishObjectChunk(s, tag, name, i, true);
  }
  for (int32_t i = 0; i < multisetups->GetCount(); ++i) {
    CCorvelMultiSetup* m = multisetups->GetMultiSetup(i);
    if (!m) continue;
    BeginObjectChunk(s);
    m->Write(s, CCorvelMultiSetup::kTag);
    FinishObjectChunk(s, CCorvelMultiSetup::kTag, m->name, i, true);
  }
  if (currentMultiSetup) {
    BeginObjectChunk(s);
    currentMultiSetup->Write(s, CCorvelMultiSetup::kCurrentTag);
    FinishObjectChunk(s, CCorvelMultiSetup::kCurrentTag, nullptr, 0, false);
  }
}

bool CCorvelData::WritePoolFile(CCorvelStream* pool, CCorvelSample* sample) {
  // A pool stream that could not be opened keeps its status: writing into
  // nothing must never pass for a written file.
  if (pool->GetStatus() != kCorvelOk) return false;
  int64_t formSizeAt = 0;
  WriteFormHeader(pool, kCorvelFormOwn, 1, &formSizeAt);
  BeginObjectChunk(pool);
  sample->Write(pool, kCvTagOwnSample, 0);
  FinishObjectChunk(pool, kCvTagOwnSample, sample->name, 0, true);
  FinishForm(pool, formSizeAt);
  return pool->GetStatus() == kCorvelOk;
}

// True only when the sample's open data file is the very pool file this bank has under the
// sample's number. Paths are compared by spelling, so another spelling of the same file counts as
// different and leads to a new pool file.
bool CCorvelData::ReadsItsPoolFile(CCorvelStream* bank, CCorvelSample* sample) {
  const CorvelGuid own{};
  if (sample->poolNumber < 0 || !sample->dataStream || !bank->PoolFileExists(own, sample->poolNumber)) return false;
  const std::filesystem::path file = bank->GetPoolFilePath(own, sample->poolNumber);
  return !file.empty() && sample->dataStream->GetPath() == file;
}

// A number counts as taken if its file exists or if this save has already used it.
bool CCorvelData::PoolNumberTaken(CCorvelStream* bank, int32_t pool) const {
  if (bank->PoolFileExists(CorvelGuid{}, pool)) return true;
  return std::any_of(writtenPools_.begin(), writtenPools_.end(), [&](const WrittenPool& w) { return w.pool == pool; });
}

// Returns the pool number for the bank's link, writing the sample to a new pool file unless its
// present one can stay. On failure a number still comes back, but the bank's status is set, and
// that is what callers must look at.
int32_t CCorvelData::WritePoolSample(CCorvelStream* bank, CCorvelSample* sample, int32_t number, int32_t loadMode,
                                     CCvSampleStreamManager* manager, bool reload) {
  (void)loadMode, (void)manager;  // the data manager reads written samples back once the bank is in place
  const CorvelGuid own{};
  const int32_t stored = sample->poolNumber;
  // A save whose bank file already failed is lost: it writes no more pool files.
  if (bank->GetStatus() != kCorvelOk) return stored;
  const uint8_t flags = sample->storageFlags;
  // Kept only where the file is this bank's own and holds what the sample
  // reads: a save over another bank never links that bank's files.
  if (stored != -1 && !(flags & kCvStorageChanged) && ReadsItsPoolFile(bank, sample)) {
    if (flags & kCvStorageWriteAnew) sample->storageFlags = 0;
    return stored;
  }
  // New data always goes under a number no file has yet: the old bank file
  // still names the sample's old file until the new bank file takes its place.
  const int32_t pool = stored == -1 && !PoolNumberTaken(bank, number) ? number : bank->GetNextFreePoolNumber();
  // WritePoolFile runs the same chunk helpers and overwrites these fields. Without the restore
  // below, the bank's half-written link chunk would be finished at offsets of the pool file.
  const int32_t savedChunkStart = chunkStart, savedBodyStart = bodyStart, savedToc = tocPosition;
  CorvelProgressClient* savedProgress = progress;
  progress = nullptr;  // the pool file is part of this sample's step
  CCorvelStream* stream = bank->OpenPoolStream(own, pool, kCorvelOpenWrite, true);
  if (!stream) {
    progress = savedProgress;
    CorvelReportStatus(bank, kCorvelCannotOpen);
    return pool;
  }
  bool ok = WritePoolFile(stream, sample);
  int32_t status = stream->GetStatus();
  progress = savedProgress;
  chunkStart = savedChunkStart;
  bodyStart = savedBodyStart;
  tocPosition = savedToc;
  if (ok && !stream->CommitPoolFile()) {
    ok = false;
    status = kCorvelCannotWrite;
  }
  if (!ok) {
    // The bank must end up with an error status, or the save would pass as complete with a link to
    // a deleted file.
    if (status == kCorvelOk) status = kCorvelCannotWrite;
    stream->DeleteFile();  // the new file only
    delete stream;
    sample->storageFlags = flags;
    bank->SetStatus(status);
    return pool;
  }
  delete stream;
  const std::filesystem::path replaced = sample->dataStream ? sample->dataStream->GetPath() : std::filesystem::path();
  // Kept until the save is settled, so that ForgetWrittenPools can put the old flags back if it
  // fails.
  writtenPools_.push_back({number, sample, pool, flags, reload, replaced});
  if (!reload) sample->storageFlags = flags;  // the bank's own pool file is still to be written
  return pool;
}

// Lists the pool numbers a bank file links to, in file order and with duplicates kept. An
// unreadable bank gives an empty list.
std::vector<int32_t> CCorvelData::ReadPoolLinks(CCorvelStream* s) {
  std::vector<int32_t> links;
  uint32_t formSize = 0;
  CorvelTag type = 0;
  if (s->GetStatus() != kCorvelOk || !CorvelReadBankForm(s, &formSize, &type, true)) return links;
  const int64_t fileEnd = s->GetSize();
  CorvelWalkBank(s, formSize, [&](CorvelTag tag, uint32_t size, int64_t offset, int64_t* next) {
    if (!next) return false;
    // A link needs six body bytes, two of index and four of pool number. Shorter chunks and those
    // running past the end of the file are passed over.
    if (tag != kCorvelTagPoolLink || size < 6 || offset + 8 + size > fileEnd) return true;
    // Ten bytes are the chunk header of eight and the index of two.
    s->Seek(offset + 10);
    uint32_t pool = 0;
    if (s->ReadNumber(pool) && pool <= static_cast<uint32_t>(INT32_MAX)) links.push_back(static_cast<int32_t>(pool));
    return true;
  });
  return links;
}

// Ends a save. After a failed one, flags are restored only where the slot still holds the same
// sample, since the recorded pointer may otherwise be out of date. Entries without reload had
// their flags restored at once.
void CCorvelData::ForgetWrittenPools(bool saved) {
  if (!saved)
    for (const WrittenPool& w : writtenPools_)
      if (w.reload && samples->GetSample(w.number) == w.sample) w.sample->storageFlags = w.flags;
  writtenPools_.clear();
}

// Loads one pool file into slot number. A null stream puts a named placeholder there, while a
// stream that already failed leaves the slot as it was; both return warnings.
int32_t CCorvelData::LoadFromPoolStream(CCorvelStream* pool, int32_t number, int32_t loadMode,
                                        CCvSampleStreamManager* manager, int32_t poolNumber) {
  if (!pool) {
    auto* placeholder = new CCorvelSample;
    static const char16_t kMissing[] = u"<missing>";
    placeholder->SetName(kMissing, 9);
    // Marked as changed so that WritePoolSample does not take the stored number as still good.
    placeholder->storageFlags |= kCvStorageChanged;
    if (!samples->ReplaceAt(placeholder, number)) delete placeholder;
    return kCorvelWarnings;
  }
  pool->AddRef();
  if (pool->GetStatus() != kCorvelOk) {
    CCorvelStream::Release(pool);
    return kCorvelWarnings;
  }
  ReadPoolFile(pool, number, loadMode, manager, poolNumber);
  // A sample whose file does not open again for its frame reads would play
  // from a closed file.
  if (!pool->Reopen(kCorvelOpenReadAhead) && pool->GetStatus() == kCorvelOk) pool->SetStatus(kCorvelCannotOpen);
  const int32_t status = pool->GetStatus();
  CCorvelStream::Release(pool);  // the sample holds its own reference
  return status;
}

void CCorvelData::ReadPoolFile(CCorvelStream* pool, int32_t number, int32_t loadMode, CCvSampleStreamManager* manager,
                               int32_t poolNumber) {
  uint32_t formSize = 0;
  CorvelTag type = 0;
  if (!CorvelReadBankForm(pool, &formSize, &type, true)) {
    result = kCorvelNotABank;
    return;
  }
  const int64_t fileEnd = pool->GetSize();
  CorvelWalkBank(pool, formSize, [&](CorvelTag tag, uint32_t size, int64_t offset, int64_t* next) {
    if (!next) return false;
    if (tag != kCvTagOwnSample) return true;
    if (size < 2 || offset + 8 + size > fileEnd) {
      pool->SetStatus(kCorvelNoStream);
      return false;
    }
    uint16_t index = 0;
    pool->ReadNumber(index);
    // The index has already been read, so two bytes fewer remain of the chunk.
    CCorvelSample* sample =
        CCorvelSample::CreateFromBank(pool, loadMode, kCvTagOwnSample, manager, CorvelGuid{}, poolNumber, size - 2);
    // The list owns the sample only if it accepts it.
    if (sample && !samples->ReplaceAt(sample, number)) delete sample;
    return false;  // one sample per pool file
  });
}

bool CCorvelData::ReclaimDetachedSample(CCorvelSample* sample) { return detachedSamples->Detach(sample); }

void CCorvelData::PurgeDetachedSamples(bool deleteNow) {
  if (deleteNow) {
    detachedSamples->DeleteAll();
    return;
  }
  // The flags are replaced, not combined, so earlier ones do not survive.
  for (int32_t i = 0; i < detachedSamples->GetCount(); ++i)
    if (CCorvelSample* s = detachedSamples->GetSample(i)) s->storageFlags = kCvStorageWriteAnew;
}

// Writes all present samples with their data into one file. If a sample cannot be brought into
// memory the loop stops, the form is still closed, and the bank keeps its samples.
bool CCorvelData::WriteRomSetFile(CCorvelStream* s, bool releaseSamples) {
  s->SetStatus(kCorvelOk);
  int64_t formSizeAt = 0;
  WriteFormHeader(s, kCorvelFormOwn, samples->CountPresent(), &formSizeAt);
  for (int32_t i = 0; i < samples->GetCount(); ++i) {
    CCorvelSample* sample = samples->GetSample(i);
    if (!sample) continue;
    if (!sample->MakeResident(true)) {
      s->SetStatus(kCorvelNoMemory);
      break;
    }
    BeginObjectChunk(s);
    sample->Write(s, kCvTagOwnSample, 0);
    FinishObjectChunk(s, kCvTagOwnSample, sample->name, i, true);
  }
  FinishForm(s, formSizeAt);
  if (s->GetStatus() != kCorvelOk) return false;
  // The samples now live in the set's file. They leave the bank only once the
  // whole file is written: a write that fails part way leaves the bank whole.
  if (releaseSamples) ReleaseSetSamples();
  return true;
}

void CCorvelData::ReleaseSetSamples() {
  for (int32_t i = 0; i < samples->GetCount(); ++i)
    if (samples->GetSample(i)) samples->ReplaceAt(nullptr, i);
}
