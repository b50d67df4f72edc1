#include "model/CorvelDataManager.h"

#include <functional>

#include <algorithm>
#include <vector>

#include "model/CvSafeBankWrite.h"
#include "os/OsFile.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelStreamSample.h"
#include "samples/CvSampleStreamManager.h"
#include "samples/RexImport.h"

namespace {
const CorvelGuid kOwnPool{};

// A stream that is not the file's owner; an open file is rewound, a closed
// one opened in `mode`.
struct BorrowedStream {
  BorrowedStream(CCorvelFile* file, int32_t mode) : stream(file, false, mode) {}
  CCorvelFileStream stream;
};
}  // namespace

CCorvelDataManager::CCorvelDataManager(bool streaming, int32_t limit, int32_t preloadFrames,
                                       CCorvelPCSampleStreamer* streamer)
    : streaming_(streaming ? 1 : 0), streamer_(streamer), streamedSampleLimit_(limit) {
  streamManager_ = new CCvSampleStreamManager(preloadFrames);
  if (streamer_) streamer_->SetStreamManager(streamManager_);
  NewBank();
}

CCorvelDataManager::~CCorvelDataManager() {
  StopStreaming();
  DiscardPreviewObjects();
  delete bank_;
  bank_ = nullptr;
  DeleteBankFile();
  if (streamer_) streamer_->SetStreamManager(nullptr);
  delete streamManager_;
}

void CCorvelDataManager::SetStreamer(CCorvelPCSampleStreamer* streamer) {
  if (streamer_ && streamer_ != streamer) streamer_->SetStreamManager(nullptr);
  streamer_ = streamer;
  if (!streamer_) return;
  streamer_->SetStreamManager(streamManager_);
  // A streamer's end stops the manager's serve passes; the new one serves again.
  streamManager_->SetRunning(true);
}

void CCorvelDataManager::StopStreaming() { streamManager_->StopStreaming(); }

void CCorvelDataManager::DeleteBankFile() {
  delete bankFile_;
  bankFile_ = nullptr;
  for (CCorvelFile* f : retiredFiles_) delete f;
  retiredFiles_.clear();
}

void CCorvelDataManager::NewBank() {
  if (bank_) bank_->detachedSamples->DeleteAll();
  StopStreaming();
  DiscardPreviewObjects();
  delete bank_;
  bank_ = nullptr;
  DeleteBankFile();
  bank_ = new CCorvelData;
}

int32_t CCorvelDataManager::ReadBankToc(CCorvelFile* file, CCorvelTocEntryList* list) {
  if (!file || !file->Exists()) return kCorvelNoFile;
  BorrowedStream s(file, kCorvelOpenRead);
  if (s.stream.GetStatus() != kCorvelOk) return kCorvelCannotOpen;
  CCorvelData::ReadToc(&s.stream, list);
  const int32_t status = s.stream.GetStatus();
  file->Close();
  return status;
}

int32_t CCorvelDataManager::CheckBankFile(CCorvelFile* file) {
  if (!file || !file->Exists()) return kCorvelNoFile;
  BorrowedStream s(file, kCorvelOpenRead);
  if (s.stream.GetStatus() != kCorvelOk) return kCorvelCannotOpen;
  const int32_t status = CCorvelData::CheckFile(&s.stream);
  file->Close();
  return status;
}

int32_t CCorvelDataManager::ReadBankInfo(CCorvelFile* file, bool* romFlag) {
  if (!file || !file->Exists()) return kCorvelNoFile;
  BorrowedStream s(file, kCorvelOpenRead);
  if (s.stream.GetStatus() != kCorvelOk) return kCorvelCannotOpen;
  CCorvelData::ReadRomFlag(&s.stream, romFlag);
  const int32_t status = s.stream.GetStatus();
  file->Close();
  return status;
}

int32_t CCorvelDataManager::CheckFileFits(CCorvelFile* file) const {
  const int64_t size = file->GetSize();
  if (size < 0) return kCorvelCannotOpen;
  const uint64_t pool = streaming_ ? 0 : file->GetPoolSize();
  if (static_cast<uint64_t>(size) + pool > gCorvelPlatform->GetAvailablePhysicalMemory()) return kCorvelNoMemory;
  return kCorvelOk;
}

int32_t CCorvelDataManager::LoadBankFile(CCorvelData** out, CCorvelFile* file, const CCorvelTocEntryList* selection,
                                         CorvelProgressClient* progress, bool streamOwnsFile) {
  *out = nullptr;
  unreadObjects_ = 0;
  if (!file) return kCorvelCannotWrite;
  auto* stream = new CCorvelFileStream(file, streamOwnsFile, kCorvelOpenReadAhead);
  stream->AddRef();
  int32_t status = stream->GetStatus();
  if (status == kCorvelOk) {
    const int32_t mode = streaming_ == kCvLoadBigEndian ? kCvLoadBigEndian
                         : streaming_                    ? kCvLoadStreamed
                                                         : kCvLoadInMemory;
    *out = new CCorvelData(stream, mode, streamManager_, selection, progress);
    status = stream->GetStatus();
    // A failed pool file outweighs the warning of a missing one.
    if ((status == kCorvelOk || status == kCorvelWarnings) && (*out)->result != kCorvelOk) status = (*out)->result;
    unreadObjects_ = (*out)->unreadObjects;
  }
  CCorvelStream::Release(stream);  // streamed samples keep it
  return status;
}

int32_t CCorvelDataManager::OpenBank(CCorvelFile* file, CorvelProgressClient* progress) {
  // A file that is no bank, or one cut short before its objects, is refused
  // before the bank in memory is let go.
  if (const int32_t checked = CheckBankFile(file); checked != kCorvelOk) {
    delete file;
    return checked;
  }
  StopStreaming();
  DiscardPreviewObjects();
  delete bank_;
  bank_ = nullptr;
  DeleteBankFile();
  if (!file || !file->Exists()) {
    delete file;  // taken over like every file argument
    return kCorvelNoFile;
  }
  int32_t status = CheckFileFits(file);
  if (status != kCorvelOk) {
    delete file;
    return status;
  }
  CCorvelData* loaded = nullptr;
  status = LoadBankFile(&loaded, file, nullptr, progress);
  if (!CorvelSucceeded(status)) {
    delete loaded;
    delete file;
    return status;
  }
  bank_ = loaded;
  bankFile_ = file;
  UpdateStreamBuffers();
  return status;
}

int32_t CCorvelDataManager::MergeBankFile(CCorvelFile** holder, CCorvelTocEntryList* selection,
                                          CorvelProgressClient* progress) {
  CCorvelFile* file = holder ? *holder : nullptr;
  if (holder) *holder = nullptr;
  if (!file || !file->Exists()) {
    delete file;
    return kCorvelNoFile;
  }
  int32_t status = selection ? kCorvelOk : CheckFileFits(file);
  if (status == kCorvelOk) {
    // Samples stored in the file itself stream from it: the file lives as
    // long as the last of them.
    CCorvelData* other = nullptr;
    status = LoadBankFile(&other, file, selection, progress, true);
    if (CorvelSucceeded(status) && other && bank_) {
      bank_->Merge(other, selection);
      UpdateStreamBuffers();
    }
    delete other;
  } else {
    delete file;
  }
  return status;
}

int32_t CCorvelDataManager::PreviewObjectFromFile(CCorvelFile** holder, CCorvelTocEntry* entry,
                                                  CorvelProgressClient*) {
  CCorvelFile* file = holder ? *holder : nullptr;
  if (holder) *holder = nullptr;
  if (!file || !file->Exists() || !entry) {
    delete file;
    delete entry;
    return kCorvelNoFile;
  }
  CCorvelTocEntryList selection;
  const int32_t objectIndex = entry->index;
  auto* wanted = new CCorvelTocEntry(*entry);
  if (!selection.Append(wanted)) delete wanted;
  CCorvelData* loaded = nullptr;
  // As for a merge, the file lives as long as the samples streaming from it.
  const int32_t status = LoadBankFile(&loaded, file, &selection, nullptr, true);
  if (CorvelSucceeded(status) && loaded && bank_) {
    DiscardPreviewObjects();
    previewBank_ = new CCorvelData;
    bool anyPreset = false;
    for (int32_t i = 0; i < loaded->presets->GetCount() && !anyPreset; ++i) anyPreset = loaded->presets->GetAt(i);
    if (!anyPreset) {
      previewSampleIndex_ = objectIndex;
      loaded->samples->MoveAllTo(*previewBank_->samples);
      if (CCorvelSample* sample = previewBank_->samples->GetSample(objectIndex)) {
        const int32_t slot = bank_->samples->FindFreeIndex();
        if (bank_->samples->ReplaceAt(sample, slot)) {
          UpdateStreamBuffers();
          bank_->samples->DetachAt(slot);
        }
      }
    } else {
      previewBank_->presets->AppendEntriesOf(*loaded->presets);
      previewBank_->samples->AppendEntriesOf(*loaded->samples);
      CCorvelPreset* previewed = loaded->presets->GetPreset(objectIndex);
      bank_->Merge(loaded);
      // Samples folded into equal ones of the bank were deleted by the merge.
      previewBank_->samples->RetainItemsIn(*bank_->samples);
      previewPresetIndex_ = bank_->presets->IndexOf(previewed);
      UpdateStreamBuffers();
    }
  }
  delete loaded;
  delete entry;
  return status;
}

void CCorvelDataManager::DiscardPreviewObjects() {
  if (!previewBank_ || !bank_) return;
  for (int32_t i = 0; i < previewBank_->presets->GetCount(); ++i)
    if (CCorvelObject* p = previewBank_->presets->GetAt(i)) bank_->presets->Detach(p);
  for (int32_t i = 0; i < previewBank_->samples->GetCount(); ++i)
    if (CCorvelObject* s = previewBank_->samples->GetAt(i)) bank_->samples->Detach(s);
  delete previewBank_;
  previewBank_ = nullptr;
  previewPresetIndex_ = previewSampleIndex_ = -1;
  UpdateStreamBuffers();
}

bool CCorvelDataManager::CanStreamNewSamples() const {
  if (bank_ && bank_->romBank) return false;
  if (!streaming_) return true;
  return bankFile_ && bank_ && bank_->formType != kCorvelFormLegacy;
}

int32_t CCorvelDataManager::WritePoolFile(CCorvelFile* pool, CCorvelSample* sample) {
  if (!pool) return kCorvelNoStream;
  int32_t status;
  {
    BorrowedStream s(pool, kCorvelOpenWrite);
    if (s.stream.GetStatus() != kCorvelOk) return kCorvelCannotOpen;
    if (bank_->WritePoolFile(&s.stream, sample)) s.stream.Flush();
    status = s.stream.GetStatus();
  }
  pool->Close();
  return status;
}

int32_t CCorvelDataManager::StoreSample(CCorvelSample** holder, int32_t index) {
  if (!holder || !*holder) return kCorvelNoObject;
  if (!bank_) return kCorvelNoObject;
  CCorvelSample* sample = *holder;
  if (!bankFile_ || !streaming_ || bank_->romBank || bank_->formType == kCorvelFormLegacy) {
    sample->MakeResident(true);
    if (!bank_->samples->ReplaceAt(sample, index)) return kCorvelNoMemory;
    sample->storageFlags = kCvStorageWriteAnew;
    bank_->RefreshZoneTempos();
    return kCorvelOk;
  }
  int32_t status = kCorvelOk;
  const int32_t pool = bankFile_->PoolFileExists(kOwnPool, index) ? bankFile_->GetNextFreePoolNumber() : index;
  CCorvelFile* poolFile = bankFile_->CreatePoolFile(kOwnPool, pool, true, false);
  status = WritePoolFile(poolFile, sample);
  delete sample;
  *holder = nullptr;
  if (status != kCorvelOk) {
    if (poolFile) poolFile->Delete();
    delete poolFile;
    bank_->RefreshZoneTempos();
    return status;
  }
  auto* stream = new CCorvelFileStream(poolFile, true, kCorvelOpenReadWrite);
  status = bank_->LoadFromPoolStream(stream, index, streaming_, streamManager_, pool);
  if (status == kCorvelOk) {
    *holder = bank_->samples->GetSample(index);
    if (*holder) (*holder)->storageFlags = kCvStorageWriteAnew;
    bank_->MakeZoneSamplesResident();
    bank_->RebuildSampleZoneLinks(-1);
    bank_->RefreshZoneTempos();
    UpdateStreamBuffers();
  }
  bank_->RefreshZoneTempos();
  return status;
}

int32_t CCorvelDataManager::ReplaceSample(CCorvelSample** holder, int32_t index) {
  if (!bank_ || !bank_->samples) return kCorvelOk;
  auto* old = dynamic_cast<CCorvelSample*>(bank_->samples->DetachAt(index));
  const int32_t status = StoreSample(holder, index);
  if (!CorvelSucceeded(status)) {
    if (old) bank_->samples->ReplaceAt(old, index);
    return status;
  }
  if (old) {
    if (old->storageFlags & kCvStorageWriteAnew) {
      old->ReleasePoolStream();
      delete old;
    } else {
      old->Unregister();
      bank_->detachedSamples->Append(old);
    }
  }
  return status;
}

int32_t CCorvelDataManager::StoreImported(CCorvelSample* sample, const std::u16string& name, int32_t index) {
  std::memset(sample->name, 0, sizeof sample->name);
  gCorvelPlatform->CopyWideN(sample->name, name.data(), static_cast<uint32_t>(std::min<size_t>(name.size(), 32)));
  gCorvelPlatform->CleanWideField(sample->name, 32);
  sample->storageFlags |= kCvStorageChanged;
  CCorvelSample* holder = sample;
  const int32_t status = StoreSample(&holder, index);
  return CorvelSucceeded(status) ? kCorvelOk : kCorvelNoMemory;
}

int32_t CCorvelDataManager::ImportAudioFileSample(CCorvelFile* file, const std::u16string& name, int32_t index) {
  if (!file) return kCorvelNoFile;
  if (!gCorvelPlatform) {
    delete file;
    return kCorvelNoStream;
  }
  // A file that is not there is no success: nothing was imported.
  if (!file->Exists()) {
    delete file;
    return kCorvelNoFile;
  }
  if (file->GetSize() < 0) {
    delete file;
    return kCorvelCannotOpen;
  }
  CCorvelSample* sample = streaming_ && CanStreamNewSamples() ? new CCorvelStreamSample : new CCorvelSample;
  sample->SetName(name.data(), static_cast<uint32_t>(std::min<size_t>(name.size(), 32)));
  auto* stream = new CCorvelFileStream(file, true, kCorvelOpenReadAhead);  // the sample may keep it
  stream->AddRef();
  int32_t status = stream->GetStatus();
  if (status == kCorvelOk) {
    const CorvelTag form = sample->ProbeAudioFile(stream);
    if (form == CorvelMakeTag("WAVE"))
      sample->ReadWav(stream, 0);
    else if (form == CorvelMakeTag("AIFF"))
      sample->ReadAiff(stream, 0);
    else
      status = kCorvelNotABank;
    if (status == kCorvelOk) status = stream->GetStatus();
    // A file that reads but holds no frames is no sample.
    if (status == kCorvelOk && sample->GetFrameCount() <= 0) status = kCorvelNoObject;
  }
  if (status != kCorvelOk) {
    delete sample;
  } else {
    CCorvelSample* holder = sample;
    status = StoreSample(&holder, index);
  }
  CCorvelStream::Release(stream);
  return status;
}

int32_t CCorvelDataManager::ImportCompressedSample(const std::filesystem::path& path, const std::u16string& name,
                                                   int32_t index, CCorvelMP3Reader* reader) {
  auto* sample = new CCorvelSample;
  if (sample->ReadCompressedFile(path, reader, 0) <= 0 || !sample->HasFrames()) {
    delete sample;
    return kCorvelNoObject;
  }
  return StoreImported(sample, name, index);
}

int32_t CCorvelDataManager::ImportRexSample(CCorvelFile* file, const std::u16string& name, int32_t index) {
  auto* sample = new CCorvelSample;
  const bool ok = file && RexImport::ImportStream(sample, file);
  delete file;
  if (!ok) {
    delete sample;
    return kCorvelNotABank;
  }
  return StoreImported(sample, name, index);
}

void CCorvelDataManager::MarkFileSamples(int32_t flag, CCorvelFile* file) {
  if (!bank_) return;
  if (flag == 1 || !file) {
    bank_->PurgeDetachedSamples(flag == 1);
    return;
  }
  for (int32_t i = 0; i < bank_->detachedSamples->GetCount(); ++i) {
    CCorvelSample* s = bank_->detachedSamples->GetSample(i);
    auto* stream = s ? dynamic_cast<CCorvelFileStream*>(s->dataStream) : nullptr;
    if (stream && stream->GetFile() && stream->GetFile()->IsPoolFileOf(file)) s->storageFlags = kCvStorageWriteAnew;
  }
}

void CCorvelDataManager::AdoptBankFile(CCorvelFile* file) {
  // The old bank file object may still be read by samples streaming from it
  // (its descriptor still on the old data, which a rename over its name does
  // not touch). A closed one has no stream over it any more; an open one is
  // kept until the bank is replaced.
  if (file == bankFile_) {
    if (!file->IsOpen()) return;
    file = new CCorvelPCFile(file->GetPath());
  } else {
    file->Close();
  }
  if (bankFile_ && bankFile_->IsOpen())
    retiredFiles_.push_back(bankFile_);
  else
    delete bankFile_;
  bankFile_ = file;
}

int32_t CCorvelDataManager::SaveBank(CCorvelFile* file, int32_t mode, CorvelProgressClient* progress) {
  if (!file) return kCorvelNoStream;
  auto drop = [&](int32_t status) {
    if (file != bankFile_) delete file;
    return status;
  };
  if (!bank_) return drop(kCorvelNoObject);
  if (file->GetPath().empty()) return drop(kCorvelCannotOpen);
  // Refused before anything is written: the bank's pool files could not be named.
  if (!CCvSafeBankWrite::PoolNamesFit(file->GetPath())) return drop(kCorvelCannotWrite);
  // Written beside the target and renamed over it only when the bank and its
  // pool files are complete: a failed save leaves the old bank file and the
  // pool files it names as they were, and samples streaming from them read
  // on while the new ones are written. Saved over another bank's file, the
  // save writes under numbers that bank has not used and leaves its pool
  // files alone: they hold its recordings, and only this save's own
  // replacements go.
  CCvSafeBankWrite save(file->GetPath(), true);
  int32_t status = save.Write([&](CCorvelStream* s) {
    return bank_->Write(s, mode, streaming_, streamManager_, true, progress);
  });
  if (status == kCorvelOk && !save.Commit()) status = kCorvelCannotWrite;
  if (status != kCorvelOk) {
    bank_->ForgetWrittenPools(false);
    return drop(status);
  }
  AdoptBankFile(file);
  std::vector<std::filesystem::path> replaced;
  // What the bank file now names, whether or not each sample is read back.
  std::vector<int32_t> written;
  for (const CCorvelData::WrittenPool& w : bank_->GetWrittenPools()) written.push_back(w.pool);
  ReloadWrittenSamples(&replaced);
  RemoveUnusedPoolFiles(replaced, written);
  if (!written.empty()) {
    // The zones are linked anew to the samples read back.
    bank_->MakeZoneSamplesResident();
    bank_->RebuildSampleZoneLinks(-1);
    bank_->RefreshZoneTempos();
  }
  UpdateStreamBuffers();
  return kCorvelOk;
}

void CCorvelDataManager::ReloadWrittenSamples(std::vector<std::filesystem::path>* replaced) {
  const std::vector<CCorvelData::WrittenPool> written = bank_->GetWrittenPools();
  bank_->ForgetWrittenPools(true);
  for (const CCorvelData::WrittenPool& w : written) {
    CCorvelSample* old = w.sample;
    if (!w.reload || bank_->samples->GetSample(w.number) != old) continue;
    const int32_t mode = old->modeFour ? kCvLoadModeFour : streaming_;
    bank_->samples->DetachAt(w.number);
    CCorvelFile* poolFile = bankFile_->CreatePoolFile(kOwnPool, w.pool, false, false);
    CCorvelStream* stream = nullptr;
    if (poolFile && poolFile->Exists())
      stream = new CCorvelFileStream(poolFile, true, kCorvelOpenReadWrite);
    else
      delete poolFile;
    const int32_t read = bank_->LoadFromPoolStream(stream, w.number, mode, streamManager_, w.pool);
    if (read == kCorvelOk && bank_->samples->GetSample(w.number)) {
      if (!w.replaced.empty()) replaced->push_back(w.replaced);
      delete old;
      continue;
    }
    // The bank on disk is whole and saved; the one in memory keeps the
    // sample as it was (and the file it reads), and its next save writes it again.
    bank_->samples->ReplaceAt(old, w.number);
    old->storageFlags |= kCvStorageChanged;
  }
}

void CCorvelDataManager::RemoveUnusedPoolFiles(const std::vector<std::filesystem::path>& candidates,
                                               const std::vector<int32_t>& written) {
  auto* file = dynamic_cast<CCorvelPCFile*>(bankFile_);
  if (!file || !bank_) return;
  // A file stays while a sample links to it, or still reads from it (a
  // detached sample that an undo may bring back).
  std::vector<std::filesystem::path> used;
  const CorvelGuid own{};
  for (int32_t pool : written) used.push_back(file->GetPoolFilePath(own, pool, false));
  for (int32_t i = 0; i < bank_->samples->GetCount(); ++i)
    if (CCorvelSample* s = bank_->samples->GetSample(i)) {
      if (s->romSetId.IsZero() && s->poolNumber >= 0) used.push_back(file->GetPoolFilePath(own, s->poolNumber, false));
      if (s->dataStream) used.push_back(s->dataStream->GetPath());
    }
  for (int32_t i = 0; i < bank_->detachedSamples->GetCount(); ++i)
    if (CCorvelSample* s = bank_->detachedSamples->GetSample(i); s && s->dataStream)
      used.push_back(s->dataStream->GetPath());
  for (const std::filesystem::path& pool : file->ListPoolFiles()) {
    if (std::find(candidates.begin(), candidates.end(), pool) == candidates.end()) continue;
    if (std::find(used.begin(), used.end(), pool) == used.end()) OsDeleteFile(pool);
  }
}

int32_t CCorvelDataManager::SaveRomBank(CCorvelFile* file, const CorvelGuid& setId, CorvelProgressClient* progress) {
  if (!file) return kCorvelNoStream;
  auto drop = [&](int32_t status) {
    if (file != bankFile_) delete file;
    return status;
  };
  if (!bank_) return drop(kCorvelNoObject);
  std::filesystem::path setPath;
  if (!CorvelFindRomSet(setId, &setPath) || setPath.empty())
    return drop(kCorvelCannotWrite);  // no ROM sample set of that identity on this machine
  if (file->GetPath().empty()) return drop(kCorvelCannotOpen);
  std::vector<CorvelGuid> previous(static_cast<size_t>(bank_->samples->GetCount()));
  for (int32_t i = 0; i < bank_->samples->GetCount(); ++i)
    if (CCorvelSample* s = bank_->samples->GetSample(i)) {
      previous[static_cast<size_t>(i)] = s->romSetId;
      s->romSetId = setId;
    }
  CCvSafeBankWrite bankSave(file->GetPath());
  int32_t status = bankSave.Write([&](CCorvelStream* s) {
    return bank_->Write(s, kCorvelWriteRomBank, streaming_, streamManager_, true, progress);
  });
  // On any failure the samples get back the sets they belonged to: a later
  // save would otherwise link them to a set file that does not hold them.
  auto restore = [&](int32_t failure) {
    for (int32_t i = 0; i < bank_->samples->GetCount() && i < static_cast<int32_t>(previous.size()); ++i)
      if (CCorvelSample* s = bank_->samples->GetSample(i)) s->romSetId = previous[static_cast<size_t>(i)];
    return drop(failure);
  };
  // Nothing is written: writing the set would take the samples out of the
  // bank, and they would belong to a set no bank file names.
  if (status != kCorvelOk) return restore(status);
  // The set's file is written under a temporary name too: the samples the old
  // set holds are still read from it. Its folder is made when missing (one level).
  if (!OsFileExists(setPath.parent_path())) OsCreateFolder(setPath.parent_path());
  CCvSafeBankWrite setSave(setPath);
  status = setSave.Write([&](CCorvelStream* s) { return bank_->WriteRomSetFile(s, false); });
  if (status != kCorvelOk) return restore(status);
  // The samples leave the bank only when both files are in place: with either
  // rename failing, the bank in memory is still the only whole copy.
  if (!setSave.Commit() || !bankSave.Commit()) return restore(kCorvelCannotWrite);
  bank_->ReleaseSetSamples();
  if (file == bankFile_) bankFile_ = nullptr;  // OpenBank lets go of the old file
  return OpenBank(file, progress);
}

int32_t CCorvelDataManager::WriteBankCopy(CCorvelFile* file, const std::function<bool(CCorvelStream*)>& write) {
  const std::filesystem::path target = file->GetPath();
  if (file != bankFile_) delete file;
  if (target.empty()) return kCorvelCannotOpen;
  // As for a save: the file at the target is replaced only by a complete one.
  CCvSafeBankWrite save(target);
  const int32_t status = save.Write(write);
  if (status != kCorvelOk) return status;
  return save.Commit() ? kCorvelOk : kCorvelCannotWrite;
}

int32_t CCorvelDataManager::SaveLegacyBank(CCorvelFile* file, int32_t mode, CorvelProgressClient* progress) {
  auto drop = [&](int32_t status) {
    if (file != bankFile_) delete file;
    return status;
  };
  if (mode != kCorvelWriteLegacy && mode != 7) return drop(kCorvelNotABank);
  if (!file) return kCorvelNoStream;
  if (!bank_) return drop(kCorvelNoObject);
  const int32_t option = mode == 7 ? 3 : 0;
  return WriteBankCopy(file, [&](CCorvelStream* s) {
    return bank_->Write(s, kCorvelWriteLegacy, option, streamManager_, false, progress);
  });
}

int32_t CCorvelDataManager::ExportObjects(CCorvelFile* file, int32_t mode, CCorvelTocEntryList* selection,
                                          CorvelProgressClient* progress) {
  if (!selection || !bank_ || !file) {
    delete file;
    return kCorvelCannotWrite;
  }
  return WriteBankCopy(file, [&](CCorvelStream* s) {
    return bank_->ExportSelection(s, mode, streaming_, selection, progress);
  });
}

int64_t CCorvelDataManager::GetSampleMemorySize() const {
  if (!bank_) return 0;
  int64_t bytes = 0;
  for (int32_t i = 0; i < bank_->samples->GetCount(); ++i)
    if (CCorvelSample* s = bank_->samples->GetSample(i)) bytes += s->GetDataBytes();
  return bytes;
}

void CCorvelDataManager::UpdateStreamBuffers() {
  if (!streaming_ || !bank_) {
    streamManager_->AllocBuffers(0);
    return;
  }
  const int64_t preload = streamManager_->GetPreloadFrames();
  const size_t limit = static_cast<size_t>(std::max(streamedSampleLimit_, 0));
  std::vector<int64_t> ranked;  // streamed bytes, largest first; equal values keep bank order
  for (int32_t i = 0; i < bank_->samples->GetCount(); ++i) {
    CCorvelSample* s = bank_->samples->GetSample(i);
    if (!s) continue;
    int64_t bytes = (static_cast<int64_t>(s->frameCount) - preload) * s->width;
    if (s->IsStereo()) bytes *= 2;
    if (bytes <= 0 || !s->IsStreamed()) continue;
    auto at = std::find_if(ranked.begin(), ranked.end(), [&](int64_t r) { return r < bytes; });
    if (static_cast<size_t>(at - ranked.begin()) >= limit) continue;
    ranked.insert(at, bytes);
    if (ranked.size() > limit) ranked.pop_back();
  }
  uint64_t total = 0;
  for (int64_t bytes : ranked) total += static_cast<uint64_t>(bytes) + gCorvelPlatform->GetIoBlockSize();
  streamManager_->AllocBuffers(total);
}
