#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "model/CorvelChunkUtil.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelTocEntry.h"
#include "platform/CorvelChunk.h"
#include "platform/CorvelFile.h"
#include "platform/CorvelObject.h"
#include "platform/CorvelProgressClient.h"
#include "samples/CorvelSampleList.h"

class CCorvelSample;
class CCorvelStream;
class CCvSampleStreamManager;

constexpr CorvelTag kCorvelTagForm = CorvelMakeTag("FORM");
constexpr CorvelTag kCorvelFormOwn = CorvelMakeTag("K8B0");
constexpr CorvelTag kCorvelFormLegacy = CorvelMakeTag("K7B0");
constexpr CorvelTag kCorvelTagToc2 = CorvelMakeTag("TOC2");
constexpr CorvelTag kCorvelTagToc1 = CorvelMakeTag("TOC1");
constexpr CorvelTag kCorvelTagInfo = CorvelMakeTag("INFO");
constexpr CorvelTag kCorvelTagRom1 = CorvelMakeTag("ROM1");
constexpr CorvelTag kCorvelTagPoolLink = CorvelMakeTag("K8SL");
constexpr CorvelTag kCorvelTagRomLink = CorvelMakeTag("KQSL");

// Write modes of a bank.
enum CorvelBankWriteMode : int32_t {
  kCorvelWriteOwn = 1,
  kCorvelWriteOwnSave = 2,
  kCorvelWriteRomBank = 3,
  kCorvelWriteLegacy = 4,
};

// The bank in memory: presets, samples and multisetups by number, the
// current multisetup, the table of contents of its file and the bookkeeping
// of reading and writing. Built, read and written on the GUI thread.
class CCorvelData : public CCorvelObject, public CCorvelZoneBank {
 public:
  CCorvelData();
  // Reads a bank. The selection (or null) is copied, never changed. The
  // outcome is the stream's status, then the result field.
  CCorvelData(CCorvelStream* stream, int32_t loadMode, CCvSampleStreamManager* manager,
              const CCorvelTocEntryList* selection, CorvelProgressClient* progress);
  ~CCorvelData() override;
  CCorvelData(const CCorvelData&) = delete;
  CCorvelData& operator=(const CCorvelData&) = delete;

  virtual bool Write(CCorvelStream* stream, int32_t mode, int32_t writeOption, CCvSampleStreamManager* manager,
                     bool refresh, CorvelProgressClient* progress);
  virtual bool WriteSimple(CCorvelStream* stream, int32_t mode, CorvelProgressClient* progress) {
    return Write(stream, mode, 0, nullptr, false, progress);
  }

  void CreateLists();
  void Load(CCorvelStream* stream, int32_t loadMode, CCorvelTocEntryList* selection, CCvSampleStreamManager* manager);

  // Table of contents and bank information without loading.
  static void ReadToc(CCorvelStream* stream, CCorvelTocEntryList* list);
  static void ReadRomFlag(CCorvelStream* stream, bool* flag);
  void RebuildToc();

  // Writes every sample into a sample-set file. With releaseSamples they
  // leave the bank once the file is complete; a caller that still has to put
  // the file in place passes false and calls ReleaseSetSamples when it is.
  bool WriteRomSetFile(CCorvelStream* stream, bool releaseSamples = true);
  void ReleaseSetSamples();

  // The older format (form K7B0): write option 3 writes sample frames
  // big-endian (the floppy variant).
  bool WriteLegacyBank(CCorvelStream* stream, int32_t writeOption, CorvelProgressClient* progress);
  void WriteLegacyChunks(CCorvelStream* stream, int32_t writeOption);
  void WriteOpaqueChunks(CCorvelStream* stream, CCorvelChunkList* list, CorvelTag tag);
  void ReadToc1(CCorvelStream* stream, uint32_t size, int64_t limit);
  // Fills the TOC lists from the object chunks of a bank without a table of contents.
  void IndexLegacyChunks(CCorvelStream* stream);
  // The table-of-contents entry of an older-format object chunk (K7P1, K6S1,
  // KVS0) whose header was just read: false when the chunk is of another kind
  // or too short, or its name cannot be read.
  static bool ReadLegacyObjectEntry(CCorvelStream* stream, CorvelTag tag, uint32_t size, int64_t offset,
                                    CorvelToc1Record* entry);
  static bool IsOpaqueTag(CorvelTag tag);

  // Merging and exporting.
  // targets: a load's entries, whose samples with a target number go there.
  void Merge(CCorvelData* other, const CCorvelTocEntryList* targets = nullptr);
  bool ExportSelection(CCorvelStream* stream, int32_t mode, int32_t writeOption, CCorvelTocEntryList* selection,
                       CorvelProgressClient* progress);

  // Pool files.
  int32_t WritePoolSample(CCorvelStream* bank, CCorvelSample* sample, int32_t number, int32_t loadMode,
                          CCvSampleStreamManager* manager, bool reload);
  bool WritePoolFile(CCorvelStream* pool, CCorvelSample* sample);
  int32_t LoadFromPoolStream(CCorvelStream* pool, int32_t number, int32_t loadMode, CCvSampleStreamManager* manager,
                             int32_t poolNumber);
  void ReadPoolFile(CCorvelStream* pool, int32_t number, int32_t loadMode, CCvSampleStreamManager* manager,
                    int32_t poolNumber);
  bool ReclaimDetachedSample(CCorvelSample* sample);
  void PurgeDetachedSamples(bool deleteNow);

  // A sample a save wrote into a new pool file. With reload, the save reads
  // it back from there once the bank file that names the file is in place.
  struct WrittenPool {
    int32_t number = -1;
    CCorvelSample* sample = nullptr;
    int32_t pool = -1;
    uint8_t flags = 0;  // its storage flags before the save
    bool reload = false;
    std::filesystem::path replaced;  // the file it was read from before, if any
  };
  const std::vector<WrittenPool>& GetWrittenPools() const { return writtenPools_; }
  // The pool numbers an own-format bank file's sample links name (what of
  // them could be read).
  static std::vector<int32_t> ReadPoolLinks(CCorvelStream* stream);
  // After a save that did not reach the disk: the written samples are marked
  // to be written again. Either way the list is emptied.
  void ForgetWrittenPools(bool saved);

  // Refresh of zones and samples after a load, a save or an edit.
  void RefreshZoneTempos();
  void MakeZoneSamplesResident();
  void RebuildSampleZoneLinks(int32_t sampleIndex) override;
  void RelinkVoiceSamples(CCorvelVoice* voice);
  int64_t GetZoneSampleFrames(int32_t sampleIndex) override { return FramesOf(samples->GetSample(sampleIndex)); }
  bool MakeZoneSampleResident(int32_t sampleIndex) override;

  CCorvelPresetList* presets = nullptr;
  CCorvelSampleList* samples = nullptr;
  CCorvelMultiSetupList* multisetups = nullptr;
  CCorvelMultiSetup* currentMultiSetup = nullptr;
  CCorvelSampleList* detachedSamples = nullptr;
  CCorvelTocEntryList* presetToc = nullptr;
  CCorvelTocEntryList* sampleToc = nullptr;
  CCorvelTocEntryList* multiSetupToc = nullptr;
  CCorvelChunkList* opaque[5] = {};
  int32_t chunkStart = -1;
  int32_t bodyStart = -1;
  int32_t chunkEnd = -1;
  int32_t tocPosition = 0;
  int32_t chunksRead = 0;
  CorvelTag formType = kCorvelFormOwn;
  uint8_t romBank = 0;
  int32_t result = 0;
  // Objects the table of contents lists whose chunks the last load never
  // reached (a file cut short or with a damaged chunk tag): the load then
  // succeeds with warnings.
  int32_t unreadObjects = 0;
  // Whether the stream holds a bank the load can open: 0, 2 when it is no
  // bank, 4 when it ends inside its table of contents or an object chunk.
  static int32_t CheckFile(CCorvelStream* stream);
  CorvelProgressClient* progress = nullptr;

 private:
  void DeleteLists();
  // Reads one chunk header at `offset`; false (and nothing read) past `limit`.
  void ReadToc2(CCorvelStream* stream, uint32_t size, int64_t limit);
  bool LoadPresetChunk(CCorvelStream* stream, CCorvelTocEntryList* selection, const CorvelObjectChunkHeader& header);
  void LoadSampleChunk(CCorvelStream* stream, CCorvelTocEntryList* selection, const CorvelObjectChunkHeader& header,
                       int32_t loadMode, CCvSampleStreamManager* manager);
  void LoadPoolSample(CCorvelStream* stream, CCorvelTocEntryList* selection, const CorvelObjectChunkHeader& header,
                      int32_t loadMode, CCvSampleStreamManager* manager, int32_t poolNumber);
  void LoadMultiSetupChunk(CCorvelStream* stream, CCorvelTocEntryList* selection,
                           const CorvelObjectChunkHeader& header);
  bool TakeSelected(CCorvelTocEntryList* selection, const CorvelObjectChunkHeader& header);
  void SelectSamplesOfPreset(CCorvelTocEntryList* selection, int32_t preset);
  bool SelectLinkedPresets(CCorvelTocEntryList* selection, int32_t preset);
  void ReadInfo(CCorvelStream* stream, int64_t end);
  void LoadRomSets(CCorvelStream* stream, CCvSampleLinkStreamList& links, int32_t loadMode,
                   CCvSampleStreamManager* manager);
  void ReadRomSetFile(CCorvelStream* rom, CCorvelSampleLinkList* group, int32_t loadMode,
                      CCvSampleStreamManager* manager);
  bool ReportChunk(int64_t total);
  int64_t TocTotal() const;

  void WriteInfo(CCorvelStream* stream, int32_t mode);
  void WriteOwnChunks(CCorvelStream* stream, int32_t mode, int32_t writeOption, CCvSampleStreamManager* manager,
                      bool refresh);
  void BeginObjectChunk(CCorvelStream* stream);
  void FinishObjectChunk(CCorvelStream* stream, CorvelTag tag, const char16_t* name, int32_t index, bool withEntry);
  void FinishLegacyChunk(CCorvelStream* stream, CorvelTag tag, const uint8_t* entryName, int32_t index, bool withEntry);
  // Fills in the header of the object chunk just written and, given an entry
  // (its name already set), writes it at the table-of-contents position.
  template <class Record>
  void FinishChunk(CCorvelStream* stream, CorvelTag tag, int32_t index, Record* entry);
  void LoadOpaqueChunk(CCorvelStream* stream, const CorvelObjectChunkHeader& header);
  // Whether the sample's data is read from the pool file its number names in
  // the bank being written: only then may the save keep that file.
  static bool ReadsItsPoolFile(CCorvelStream* bank, CCorvelSample* sample);
  bool PoolNumberTaken(CCorvelStream* bank, int32_t pool) const;
  void WriteFormHeader(CCorvelStream* stream, CorvelTag type, int32_t entries, int64_t* formSizeAt);
  void FinishForm(CCorvelStream* stream, int64_t formSizeAt);

  std::vector<WrittenPool> writtenPools_;
};

template <class Record>
void CCorvelData::FinishChunk(CCorvelStream* s, CorvelTag tag, int32_t index, Record* entry) {
  chunkEnd = static_cast<int32_t>(s->Tell());
  s->Seek(chunkStart);
  s->WriteTag(tag);
  s->WriteNumber(static_cast<uint32_t>(chunkEnd - bodyStart + 2));
  s->WriteNumber(static_cast<uint16_t>(index));
  if (entry) {
    s->Seek(tocPosition);
    entry->tag = tag;
    entry->size = static_cast<uint32_t>(chunkEnd - bodyStart);
    entry->offset = static_cast<uint32_t>(chunkStart);
    entry->index = static_cast<int16_t>(index);
    entry->Write(s);
    tocPosition = static_cast<int32_t>(s->Tell());
  }
  s->Seek(chunkEnd);
  if (entry && progress) progress->Step();
}

// Walks the chunks of a bank file from offset 12: visit(tag, size, offset)
// for each valid chunk; an invalid tag ends the walk after it (without a
// status), as does a next offset at or beyond the FORM size, a visit that
// returns false, or a status other than 0 and 7. A visit may move the walk by
// setting *next.
template <typename Visit>
void CorvelWalkBank(CCorvelStream* s, uint32_t formSize, Visit visit) {
  if (formSize <= 12) return;
  int64_t offset = 12;
  const int64_t fileEnd = s->GetSize();
  for (;;) {
    if (offset + 8 > fileEnd) return;  // nothing more in the file: its end
    s->Seek(offset);
    CorvelTag tag = 0;
    uint32_t size = 0;
    s->ReadTag(tag);
    s->ReadNumber(size);
    if (!CorvelIsValidTag(tag)) {
      visit(tag, size, offset, nullptr);
      return;
    }
    int64_t next = offset + 8 + static_cast<int64_t>(size);
    if (!visit(tag, size, offset, &next)) return;
    if (!CorvelSucceeded(s->GetStatus())) return;
    if (next >= static_cast<int64_t>(formSize)) return;
    offset = next;
  }
}

// Reads "FORM", its size and the form type from the start; false unless the
// type is one of the bank forms (`ownOnly`: only K8B0).
bool CorvelReadBankForm(CCorvelStream* stream, uint32_t* formSize, CorvelTag* type, bool ownOnly);
