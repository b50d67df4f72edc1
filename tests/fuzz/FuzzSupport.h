#pragma once
// What every fuzz target shares: the platform object, a heap stream over the
// input (readers keep references to the streams they read samples from), a
// folder of its own for inputs that must be files, and the selector byte
// that picks a reader's mode.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelPCPlatform.h"

namespace fuzz {

inline void Init() { CCorvelPCPlatform::EnsureCreated(); }

// The input split into its first byte (the reader's options) and the rest.
struct Input {
  Input(const uint8_t* d, size_t n) : selector(n > 0 ? d[0] : 0), data(n > 0 ? d + 1 : d), size(n > 0 ? n - 1 : 0) {}
  uint8_t selector;
  const uint8_t* data;
  size_t size;
};

// A reference-counted stream over the bytes; release it with Release().
inline CCorvelMemoryStream* NewStream(const uint8_t* data, size_t size) {
  static const uint8_t kEmpty = 0;
  auto* s = new CCorvelMemoryStream(size ? data : &kEmpty, static_cast<uint32_t>(size));
  s->AddRef();
  return s;
}

inline void Release(CCorvelStream* s) { CCorvelStream::Release(s); }

// A folder for this process's files, removed at exit.
inline const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarrow-fuzz-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    std::filesystem::path p = made ? made : std::filesystem::temp_directory_path();
    static const std::filesystem::path keep = p;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(keep, ec);
    });
    return p;
  }();
  return folder;
}

inline void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz

#include <memory>

#include "model/CorvelData.h"
#include "platform/CorvelHandle.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"
#include "samples/CorvelStreamSample.h"

namespace fuzz {

// The sample load mode a selector byte picks.
inline int32_t LoadMode(uint8_t selector) {
  static const int32_t kModes[] = {kCvLoadInMemory, kCvLoadStreamed, kCvLoadHeaderOnly, kCvLoadBigEndian,
                                   kCvLoadModeFour};
  return kModes[selector % 5];
}

// A growable stream for what the writers make of what was read.
inline std::unique_ptr<CCorvelMemoryStream> NewWriter() {
  return std::make_unique<CCorvelMemoryStream>(new CCorvelPtrHandle(uint32_t{0}, uint32_t{4096}), true);
}

// What the program does next with a sample it has read: copies it (reading
// its frames, through its file when it streams), rebuilds its grid, and
// writes it in both chunk forms.
inline void ExerciseSample(CCorvelSample* s) {
  if (!s) return;
  {
    CCorvelSample copy(*s);
    copy.RefreshMarkerGrid();
    copy.ComputeMarkerTempos();
  }
  for (CorvelTag tag : {kCvTagOwnSample, kCvTagOldSample}) {
    auto out = NewWriter();
    s->Write(out.get(), tag, 0);
  }
}

// ... and with a bank: every sample as above, then a save in the older format.
inline void ExerciseBank(CCorvelData* bank) {
  if (!bank) return;
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i) ExerciseSample(bank->samples->GetSample(i));
  auto out = NewWriter();
  bank->WriteLegacyBank(out.get(), 0, nullptr);
}

// An audio file (WAV or AIFF) read into a sample in memory or a streamed one,
// whole or its format only; a file read without a failure is written back.
inline void ReadAudioFile(const uint8_t* data, size_t size, bool aiff) {
  const Input in(data, size);
  CCorvelStream* s = NewStream(in.data, in.size);
  {
    std::unique_ptr<CCorvelSample> sample((in.selector & 1) ? new CCorvelStreamSample : new CCorvelSample);
    sample->ProbeAudioFile(s);
    s->Rewind();
    const int32_t mode = (in.selector & 2) ? 2 : 0;
    aiff ? sample->ReadAiff(s, mode) : sample->ReadWav(s, mode);
    if (s->GetStatus() == kCorvelOk) {
      ExerciseSample(sample.get());
      auto out = NewWriter();
      aiff ? sample->WriteAiff(out.get(), sample->width) : sample->WriteWav(out.get(), sample->width);
    }
  }
  Release(s);
}

}  // namespace fuzz
