#pragma once
// A sample written as a chunk body into a pool-like file and streamed back
// from it, beside the in-memory sample it came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelStreamSample.h"
#include "samples/CvSampleStreamManager.h"
#include "support/TestDirs.h"

inline constexpr int64_t kBodyAt = 108;  // where a pool file puts its sample body

// A sample written as a chunk body into a file, and streamed back from it.
struct StreamedTwin {
  StreamedTwin(const TempDir& dir, std::unique_ptr<CCorvelSample> sample, int32_t preload = 22050)
      : twin(std::move(sample)), manager(preload) {
    path = dir / "pool.kbl";
    {
      CCorvelFileStream out(new CCorvelPCFile(path), true, kCorvelOpenWrite);
      const std::vector<uint8_t> pad(kBodyAt, 0);
      out.Write(pad.data(), kBodyAt);
      twin->Write(&out, kCvTagOwnSample, 0);
      EXPECT_EQ(out.GetStatus(), 0);
    }
    stream = new CCorvelFileStream(new CCorvelPCFile(path), true, kCorvelOpenReadAhead);
    stream->AddRef();
    stream->Seek(kBodyAt);
    streamed = std::make_unique<CCorvelStreamSample>(stream, kCvTagOwnSample, &manager, CorvelGuid{}, -1,
                                                     stream->GetSize() - kBodyAt);
    manager.AllocBuffers(static_cast<uint64_t>(twin->bytesPerChannel) * 2 + 8ull * gCorvelPlatform->GetIoBlockSize());
    streamed->useCount = 1;
  }
  ~StreamedTwin() {
    manager.StopStreaming();
    streamed.reset();
    CCorvelStream::Release(stream);
  }
  double Frame(int32_t channel, int64_t index) const {
    if (index < 0 || index >= twin->frameCount) return 0;
    return twin->width == 2 ? twin->GetShortFrame(channel, static_cast<int32_t>(index))
                            : twin->GetFloatFrame(channel, static_cast<int32_t>(index));
  }
  static double At(const CCorvelSample& s, const void* data, int64_t index) {
    if (s.width == 2) return static_cast<const int16_t*>(data)[index];
    return static_cast<const float*>(data)[index];
  }
  void ServeAll() {
    for (int i = 0; i < 256 && manager.GetQueuedCount() > 0; ++i) streamer.ServeNow(1);
  }

  std::filesystem::path path;
  std::unique_ptr<CCorvelSample> twin;
  CCvSampleStreamManager manager;
  CCorvelStream* stream = nullptr;
  std::unique_ptr<CCorvelStreamSample> streamed;
  CCorvelPCSampleStreamer streamer;
};

// A streamed twin of `sample` looped over [ls, le) (no loop when ls < 0), its
// loop start pinned as a bank pins it, with the streamer serving its manager
// and a voice about to play it.
inline std::unique_ptr<StreamedTwin> PlayingTwin(const TempDir& dir, std::unique_ptr<CCorvelSample> sample, int32_t ls,
                                                 int32_t le) {
  if (ls >= 0) {
    sample->SetLoop(ls, le - 1);
    sample->loopMode = 1;
  }
  auto t = std::make_unique<StreamedTwin>(dir, std::move(sample));
  t->streamer.SetStreamManager(&t->manager);
  t->streamed->PreloadLoops(nullptr);
  t->streamed->Touch();
  return t;
}
