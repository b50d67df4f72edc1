/*
 * Presents a file on a sampler volume through the general file interface. The position is kept
 * here and handed over with each read, so seeking only changes a number and is first checked when
 * reading. Opening creates the volume's file object and closing deletes it.
 */
#include "platform/CorvelCvFSFile.h"

#include <limits>

CCorvelCvFSFile::CCorvelCvFSFile(VCvFSVolume* volume, std::vector<std::u16string> folders, std::u16string name)
    : volume_(volume), folders_(std::move(folders)), name_(std::move(name)) {}

// `volume_` is taken from `keep_` because the parameter is already moved from; `keep_` must stay
// declared first.
CCorvelCvFSFile::CCorvelCvFSFile(std::shared_ptr<VCvFSVolume> volume, std::vector<std::u16string> folders,
                                 std::u16string name)
    : keep_(std::move(volume)), volume_(keep_.get()), folders_(std::move(folders)), name_(std::move(name)) {}

CCorvelCvFSFile::~CCorvelCvFSFile() { Close(); }

bool CCorvelCvFSFile::Exists() {
  if (!volume_) return false;
  // A separate file object leaves an open file and its position alone.
  VCvFSFile* probe = nullptr;
  const bool found = volume_->OpenFile(folders_, name_, &probe) == 0;
  delete probe;
  return found;
}

bool CCorvelCvFSFile::Open(int32_t) {
  if (file_ || !volume_) return false;
  VCvFSFile* file = nullptr;
  if (volume_->OpenFile(folders_, name_, &file) != 0 || !file) {
    delete file;
    return false;
  }
  if (file->Prepare() != 0) {
    delete file;
    return false;
  }
  // Stored only after Prepare succeeds, so IsOpen never reports a half-opened file.
  file_ = file;
  position_ = 0;
  return true;
}

void CCorvelCvFSFile::Close() {
  if (!file_) return;
  file_->Close();
  delete file_;
  file_ = nullptr;
}

int32_t CCorvelCvFSFile::Read(void* destination, uint32_t bytes) {
  if (!file_) return -1;
  // The medium's positions are 32-bit; a position moved outside them reads nothing.
  if (position_ < 0 || position_ > std::numeric_limits<uint32_t>::max()) return -1;
  // The count is returned as a signed number, with -1 kept for failure.
  if (bytes > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return -1;
  uint32_t done = 0;
  if (file_->Read(static_cast<uint32_t>(position_), bytes, destination, &done) != 0) return -1;
  if (done > bytes) return -1;  // a volume answering more than asked is not believed
  position_ += done;
  return static_cast<int32_t>(done);
}
