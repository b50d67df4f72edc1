#include "model/CorvelDataManager.h"

#include <algorithm>
#include <vector>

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

void CCorvelDataManager::StopStreaming() { streamManager_->StopStreaming(); }

void CCorvelDataManager::DeleteBankFile() {
  delete bankFile_;
  bankFile_ = nullptr;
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
                                         CorvelProgressClient* progress) {
  *out = nullptr;
  if (!file) return kCorvelCannotWrite;
  auto* stream = new CCorvelFileStream(file, false, kCorvelOpenReadAhead);
  stream->AddRef();
  int32_t status = stream->GetStatus();
  if (status == kCorvelOk) {
    *out = new CCorvelData(stream, streaming_ ? kCvLoadStreamed : kCvLoadInMemory, streamManager_, selection, progress);
    status = stream->GetStatus();
    // A failed pool file outweighs the warning of a missing one.
    if ((status == kCorvelOk || status == kCorvelWarnings) && (*out)->result != kCorvelOk) status = (*out)->result;
  }
  CCorvelStream::Release(stream);  // streamed samples keep it
  return status;
}

int32_t CCorvelDataManager::OpenBank(CCorvelFile* file, CorvelProgressClient* progress) {
  StopStreaming();
  DiscardPreviewObjects();
  delete bank_;
  bank_ = nullptr;
  DeleteBankFile();
  if (!file || !file->Exists()) return kCorvelNoFile;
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
                                          CorvelProgressClient*) {
  CCorvelFile* file = holder ? *holder : nullptr;
  if (!file || !file->Exists()) return kCorvelNoFile;
  int32_t status = selection ? kCorvelOk : CheckFileFits(file);
  if (status == kCorvelOk) status = kCorvelReadNotAvailable;  // merging is not in the program yet
  delete file;
  *holder = nullptr;
  return status;
}

int32_t CCorvelDataManager::PreviewObjectFromFile(CCorvelFile** holder, CCorvelTocEntry* entry,
                                                  CorvelProgressClient*) {
  CCorvelFile* file = holder ? *holder : nullptr;
  if (!file || !file->Exists()) {
    delete entry;
    return kCorvelNoFile;
  }
  delete file;
  *holder = nullptr;
  delete entry;
  return kCorvelReadNotAvailable;  // previews merge the object in: not in the program yet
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
    bank_->WritePoolFile(&s.stream, sample);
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

int32_t CCorvelDataManager::SaveBank(CCorvelFile* file, int32_t mode, CorvelProgressClient* progress) {
  if (!file) return kCorvelNoStream;
  if (!bank_) {
    delete file;
    return kCorvelNoObject;
  }
  bool ok;
  int32_t status;
  {
    BorrowedStream s(file, kCorvelOpenWrite);
    if (s.stream.GetStatus() != kCorvelOk) {
      delete file;
      return kCorvelCannotOpen;
    }
    ok = bank_->Write(&s.stream, mode, streaming_, streamManager_, true, progress);
    status = s.stream.GetStatus();
  }
  file->Close();
  if (!ok) {
    delete file;
    return status != kCorvelOk ? status : kCorvelCannotWrite;
  }
  if (bankFile_ != file) DeleteBankFile();
  bankFile_ = file;
  UpdateStreamBuffers();
  return kCorvelOk;
}

int32_t CCorvelDataManager::SaveRomBank(CCorvelFile* file, const CorvelGuid& setId, CorvelProgressClient* progress) {
  if (!file) return kCorvelNoStream;
  if (!bank_) {
    delete file;
    return kCorvelNoObject;
  }
  std::filesystem::path setPath;
  if (!CorvelFindRomSet(setId, &setPath) || setPath.empty()) {
    delete file;
    return kCorvelCannotWrite;  // no ROM sample set of that identity on this machine
  }
  for (int32_t i = 0; i < bank_->samples->GetCount(); ++i)
    if (CCorvelSample* s = bank_->samples->GetSample(i)) s->romSetId = setId;
  bool ok;
  {
    BorrowedStream s(file, kCorvelOpenWrite);
    if (s.stream.GetStatus() != kCorvelOk) {
      delete file;
      return kCorvelCannotOpen;
    }
    ok = bank_->Write(&s.stream, kCorvelWriteRomBank, streaming_, streamManager_, true, progress);
  }
  file->Close();
  // The set's file is written under a temporary name and takes its place only
  // when complete: the samples the old set holds are still read from it.
  std::filesystem::path temporary = setPath;
  temporary += ".part";
  int32_t setStatus;
  {
    CCorvelFileStream set(new CCorvelPCFile(temporary), true, kCorvelOpenWrite);
    setStatus = set.GetStatus();
    if (setStatus == kCorvelOk) {
      bank_->WriteRomSetFile(&set);
      setStatus = set.GetStatus();
    }
  }
  if (setStatus == kCorvelOk && !OsReplaceFile(temporary, setPath)) setStatus = kCorvelCannotWrite;
  if (setStatus != kCorvelOk) OsDeleteFile(temporary);
  if (!ok) {
    delete file;
    return setStatus != kCorvelOk ? setStatus : kCorvelCannotWrite;
  }
  if (bankFile_ == file) bankFile_ = nullptr;  // OpenBank lets go of the old file
  const int32_t status = OpenBank(file, progress);
  return setStatus != kCorvelOk ? setStatus : status;
}

int32_t CCorvelDataManager::SaveLegacyBank(CCorvelFile* file, int32_t mode, CorvelProgressClient*) {
  if (mode != kCorvelWriteLegacy && mode != 7) return kCorvelNotABank;
  delete file;
  return kCorvelWriteNotAvailable;  // the older format's writer is not in the program yet
}

int32_t CCorvelDataManager::ExportObjects(CCorvelFile* file, int32_t, CCorvelTocEntryList* selection,
                                          CorvelProgressClient*) {
  delete file;
  if (!selection) return kCorvelCannotWrite;
  return kCorvelWriteNotAvailable;  // selective export is not in the program yet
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
