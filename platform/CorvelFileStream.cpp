/*
 * Adapts a file object to the stream interface and records failed reads and writes in the stream's
 * status. The position lives in the file object, so whoever else uses that object moves it for
 * this stream too. Pool and sibling streams avoid this by owning new file objects made by the
 * current one. Rewinding sets the status back to good; reopening does not.
 */
#include "platform/CorvelFileStream.h"

CCorvelFileStream::CCorvelFileStream(CCorvelFile* file, bool ownsFile, int32_t mode)
    : file_(file), ownsFile_(ownsFile ? 1 : 0) {
  if (!file_) {
    status_ = kCorvelNoStream;
  } else if (file_->IsOpen()) {
    // The file keeps the mode it was opened with; `mode` is not even checked here.
    file_->Rewind();
  } else if (!IsValidMode(mode) || !file_->Open(mode)) {
    status_ = kCorvelCannotOpen;
  }
}

CCorvelFileStream::~CCorvelFileStream() {
  if (!file_) return;
  if (ownsFile_) {
    delete file_;
  } else if (file_->IsOpen()) {
    // This closes the file even if it was already open when the stream was built.
    file_->Close();
  }
}

int32_t CCorvelFileStream::Read(void* destination, uint32_t bytes) {
  const int32_t n = file_ ? file_->Read(destination, bytes) : -1;
  // A short count, or 0 at the end, leaves the status alone; only a negative result changes it.
  if (n < 0) status_ = kCorvelNoStream;
  return n < 0 ? -1 : n;
}

int32_t CCorvelFileStream::Write(const void* source, uint32_t bytes) {
  const int32_t n = file_ ? file_->Write(source, bytes) : -1;
  if (n < 0) status_ = kCorvelNoStream;
  return n < 0 ? -1 : n;
}

int32_t CCorvelFileStream::ReadFramesAt(void* destination, uint32_t bytes, uint32_t byteOrder, uint32_t elementSize,
                                        int64_t position) {
  if (!file_) return -1;
  const int32_t n = file_->ReadFramesAt(destination, bytes, byteOrder != kCorvelLittleEndian, elementSize, position);
  return n < 0 ? -1 : n;
}

bool CCorvelFileStream::NeedFile() {
  if (!file_) status_ = kCorvelNoStream;
  return file_ != nullptr;
}

int64_t CCorvelFileStream::Tell() { return NeedFile() ? file_->Tell() : -1; }

void CCorvelFileStream::Seek(int64_t position) {
  if (file_) file_->Seek(position);
}

void CCorvelFileStream::Skip(int64_t bytes) {
  if (file_) file_->Skip(bytes);
}

int64_t CCorvelFileStream::GetSize() { return NeedFile() ? file_->GetSize() : -1; }

void CCorvelFileStream::Back(int64_t bytes) {
  if (file_) file_->Back(bytes);
}

void CCorvelFileStream::Rewind() {
  if (!file_) return;
  status_ = kCorvelOk;
  file_->Rewind();
}

int32_t CCorvelFileStream::GetSectorSize() { return file_ ? file_->GetSectorSize() : 0; }

// Takes over `file`, either deleting it or giving it to the new stream. A null file still yields a
// stream, with status 4, and a failed open yields one with status 6, so callers must check the
// status as well as the pointer.
CCorvelStream* CCorvelFileStream::StreamOver(CCorvelFile* file, int32_t mode) {
  // A file to be read that is not there is no stream at all; a file to be
  // written is created by opening it.
  if (file && mode != kCorvelOpenWrite && !file->Exists()) {
    delete file;
    return nullptr;
  }
  return new CCorvelFileStream(file, true, mode);
}

CCorvelStream* CCorvelFileStream::OpenPoolStream(const CorvelGuid& setId, int32_t poolNumber, int32_t mode,
                                                 bool temporary) {
  if (!file_) return nullptr;
  // Only write mode asks for the pool folder to be created, so trying to read a missing pool file
  // requests no new folder.
  return StreamOver(file_->CreatePoolFile(setId, poolNumber, mode == kCorvelOpenWrite, temporary), mode);
}

CCorvelStream* CCorvelFileStream::OpenSiblingStream(int32_t mode) {
  if (!file_) return nullptr;
  return StreamOver(file_->CreateSiblingFile(), mode);
}

bool CCorvelFileStream::PoolFileExists(const CorvelGuid& setId, int32_t poolNumber) {
  return file_ && file_->PoolFileExists(setId, poolNumber);
}

bool CCorvelFileStream::IsRomSetInstalled(const CorvelGuid& setId) { return file_ && file_->IsRomSetInstalled(setId); }

int32_t CCorvelFileStream::GetNextFreePoolNumber() { return file_ ? file_->GetNextFreePoolNumber() : -1; }

bool CCorvelFileStream::Reopen(int32_t mode) {
  // A bad mode would close the file and leave it closed.
  if (!file_ || !IsValidMode(mode)) return false;
  file_->Close();
  // If this open fails, the file stays closed and the status is unchanged; the return value is the
  // only sign.
  return file_->Open(mode);
}

void CCorvelFileStream::DeleteFile() {
  if (file_) file_->Delete();
}

bool CCorvelFileStream::CommitPoolFile() { return file_ && file_->CommitPoolFile(); }

std::filesystem::path CCorvelFileStream::GetPath() { return file_ ? file_->GetPath() : std::filesystem::path(); }

bool CCorvelFileStream::Flush() {
  if (file_ && file_->Flush()) return true;
  // Unlike Seek or Skip, flushing without a file counts as a failure, since nothing can have
  // reached the disk.
  status_ = kCorvelNoStream;
  return false;
}

std::filesystem::path CCorvelFileStream::GetPoolFilePath(const CorvelGuid& setId, int32_t poolNumber) {
  return file_ ? file_->GetPoolFilePath(setId, poolNumber, false) : std::filesystem::path();
}
