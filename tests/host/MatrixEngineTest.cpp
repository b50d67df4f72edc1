/*
 * Checks how a device buffer size becomes an engine block size, how samples are converted to and
 * from device formats, and how the matrix engine fills device buffers whose length differs from
 * its block. The engine tests play the driver: they hand a FakeDevice to SetDeviceBuffers, then
 * call RenderForDevice and ConvertBuffers in that order for one callback. The sounding test
 * engines write values that depend on the running frame number, so a lost, repeated or shifted
 * frame shows up as a wrong value. The frame count therefore has to run on from callback to
 * callback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/CorvelCreator.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "host/hub/CorvelNexus.h"
#include "tests/host/TestEngines.h"

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

// Large buffers are split into whole blocks: 2000 frames give five blocks of 400, and 8192 give 32
// of 256. Sizes that do not divide are rounded down to a multiple of 4, as 441 to 440 and 1023 to
// 1020.
TEST(ChooseBlockSize, Table) {
  struct Case {
    int frames, rate, block;
  } cases[] = {
      {128, 44100, 128}, {1024, 44100, 256}, {2048, 48000, 256}, {130, 44100, 128}, {441, 44100, 440},
      {2000, 44100, 400}, {256, 48000, 256}, {64, 48000, 64},    {1023, 44100, 1020},  // no divisor: rounded only
      {8192, 44100, 256},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseBlockSize(c.frames, c.rate), c.block) << c.frames << " @ " << c.rate;
}

// In the 16- and 24-bit rows exactly -1.0 reaches the lowest code, while anything below it is
// limited one step higher: -1.0 gives -32768 but -1.5 gives -32767. The 24-bit numbers are the
// 16-bit ones times 256, and full scale for kAsioInt32LSB is 32767 * 65536 = 2147418112. NaN
// becomes the negative limit in the integer formats and 0 in float.
TEST(DeviceConversion, OutputsAtFullScaleAndNaN) {
  const float in[] = {1.0f, -1.0f, -1.5f, kNaN, 0.5f, 2.0f};
  struct Case {
    int32_t type;
    std::vector<double> expect;  // the stored value read back as a number
  } cases[] = {
      {kAsioInt16LSB, {32767, -32768, -32767, -32767, 16384, 32767}},
      {kAsioInt16MSB, {32767, -32768, -32767, -32767, 16384, 32767}},
      {kAsioInt24LSB, {8388352, -8388608, -8388352, -8388352, 4194304, 8388352}},
      {kAsioInt32LSB24, {8388352, -8388608, -8388352, -8388352, 4194304, 8388352}},
      {kAsioInt32MSB24, {8388352, -8388608, -8388352, -8388352, 4194304, 8388352}},
      {kAsioInt32LSB, {2147418112, -2147418112, -2147418112, -2147418112, 1073709056, 2147418112}},
      {kAsioFloat32LSB, {1.0, -1.0, -1.0, 0.0, 0.5, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    uint8_t out[6 * 4] = {};
    CorvelConvertToDevice(in, out, 6, c.type);
    const int bytes = CorvelDeviceSampleBytes(c.type);
    for (int i = 0; i < 6; ++i) {
      const uint8_t* p = out + i * bytes;
      double v = 0;
      if (c.type == kAsioFloat32LSB) {
        float f;
        std::memcpy(&f, p, 4);
        v = f;
      } else {
        const bool big = c.type == kAsioInt16MSB || c.type == kAsioInt32MSB24;
        uint32_t u = 0;
        // Builds the value from its lowest byte up, so big-endian formats are read from the far
        // end. For the bytes 0x7F 0xFF, k = 0 takes 0xFF and k = 1 puts 0x7F above it, giving
        // 0x7FFF = 32767.
        for (int k = 0; k < bytes; ++k) u |= static_cast<uint32_t>(p[big ? bytes - 1 - k : k]) << (8 * k);
        const int shift = 32 - 8 * bytes;
        // Extends the sign: a two-byte 0x8000 moves up 16 bits to 0x80000000, and the signed shift
        // back gives -32768.
        v = static_cast<int32_t>(u << shift) >> shift;
      }
      EXPECT_EQ(v, c.expect[static_cast<size_t>(i)]) << "sample " << i;
    }
  }
}

// Worked inputs: 0x8001 is -32767 and gives -1, and the 24-bit 0x400000 is half of 2^23. The
// tolerance is needed for codes such as 0x7FFFFF, which over 2^23 falls about 1.2e-7 short of 1.
TEST(DeviceConversion, InputsToFloat) {
  struct Case {
    int32_t type;
    std::vector<uint8_t> bytes;
    float expect;
  } cases[] = {
      {kAsioInt16LSB, {0xFF, 0x7F}, 1.0f},
      {kAsioInt16MSB, {0x80, 0x01}, -32767.0f / 32767},
      {kAsioInt24LSB, {0x00, 0x00, 0x40}, 0.5f},
      {kAsioInt32LSB, {0x00, 0x00, 0x00, 0xC0}, -0.5f},
      {kAsioInt32LSB24, {0xFF, 0xFF, 0x7F, 0x00}, 1.0f},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a conversion that writes nothing fails.
    float out = 99;
    CorvelConvertFromDevice(c.bytes.data(), &out, 1, c.type);
    EXPECT_NEAR(out, c.expect, 1e-6) << c.type;
  }
  const float nan = kNaN;
  float out = 99;
  CorvelConvertFromDevice(&nan, &out, 1, kAsioFloat32LSB);
  EXPECT_EQ(out, 0.0f);
}

namespace {
// A device as the driver thread sees it: buffers for output pair 0 and a
// record input, switched by hand.
struct FakeDevice {
  // Both halves of the double buffer point at the same storage, so the index passed to the engine
  // does not change what a test reads. The entries are raw pointers into out and in: resizing
  // those vectors would leave them dangling, and a copied FakeDevice would still point at the
  // original's samples.
  explicit FakeDevice(int frames) : out(2, std::vector<float>(frames)), in(2, std::vector<float>(frames)) {
    for (int c = 0; c < 2; ++c) {
      list[c].isInput = 0;
      list[c].channelNum = c;
      list[c].buffers[0] = list[c].buffers[1] = out[c].data();
      list[2 + c].isInput = 1;
      list[2 + c].channelNum = c;
      list[2 + c].buffers[0] = list[2 + c].buffers[1] = in[c].data();
    }
    for (auto& i : infos) i.type = kAsioFloat32LSB;
  }
  std::vector<std::vector<float>> out, in;
  OsAsioBufferInfo list[4];
  OsAsioChannelInfo infos[4];
};

// Records the record input the engine receives, block by block.
class RecordingCountingEngine : public CountingEngine<CCorvelMatrixEngine> {
 public:
  using CountingEngine<CCorvelMatrixEngine>::CountingEngine;
  // The buffer is interleaved stereo, so half the cursor distance is the frame count: 256 floats
  // are 128 frames, of which the left samples are kept. The copy is taken before the base call, so
  // nothing done there can alter it.
  void ProcessBlock() override {
    CCorvelBuffer* r = RecordInput();
    const int written = static_cast<int>(r->writeCursor - r->data) / 2;
    for (int i = 0; i < written; ++i) recorded.push_back(r->data[2 * i]);
    CountingEngine<CCorvelMatrixEngine>::ProcessBlock();
  }
  std::vector<float> recorded;
};
}  // namespace

TEST(MatrixEngine, DeviceBuffersOfAnySizeLoseNoFrame) {
  CreateEngineCreator(48000, 128);
  // One size is shorter than the block, one neither divides it nor is a multiple of it, and one
  // spans two blocks.
  for (int D : {64, 100, 256}) {
    SCOPED_TRACE(D);
    RecordingCountingEngine engine(48000, 128, 64, 0, CCorvelMatrixEngine::kDeviceChannels);
    ASSERT_TRUE(engine.Valid());
    engine.recordInputOn = true;
    FakeDevice dev(D);
    engine.SetDeviceBuffers(D, 4, dev.list, dev.infos);
    const int callbacks = 40;
    long inputFrame = 0;
    for (int k = 0; k < callbacks; ++k) {
      // The small step keeps the ramp well inside full scale: 40 callbacks of 256 frames reach
      // about 0.1.
      for (int i = 0; i < D; ++i) dev.in[0][static_cast<size_t>(i)] = static_cast<float>(inputFrame++) * 1e-5f;
      engine.RenderForDevice(0);
      engine.ConvertBuffers(0);
      for (int i = 0; i < D; ++i) {
        // With D = 100, callback 2 and i = 5 is frame 205, which is offset 77 of the second block.
        // The unread rest of a block must therefore carry over between callbacks.
        const long n = static_cast<long>(k) * D + i;
        ASSERT_EQ(dev.out[0][static_cast<size_t>(i)], CountingEngine<CCorvelEngine>::Value(n, 0)) << "frame " << n;
        ASSERT_EQ(dev.out[1][static_cast<size_t>(i)], CountingEngine<CCorvelEngine>::Value(n, 1)) << "frame " << n;
      }
    }
    // Rounds up: 40 callbacks of 100 frames are 31.25 blocks, so exactly 32 may have been
    // rendered, with none ahead of need.
    EXPECT_EQ(engine.blocks.load(), (callbacks * D + 127) / 128);
    // The record input arrives one device buffer late, in order, whole.
    ASSERT_GT(engine.recorded.size(), static_cast<size_t>(D));
    for (size_t i = 0; i < static_cast<size_t>(D); ++i) ASSERT_EQ(engine.recorded[i], 0.0f);
    for (size_t i = static_cast<size_t>(D); i < engine.recorded.size(); ++i)
      ASSERT_FLOAT_EQ(engine.recorded[i], static_cast<float>(i - static_cast<size_t>(D)) * 1e-5f) << i;
  }
}

TEST(MatrixEngine, ChannelsNothingWroteAreSilenced) {
  CreateEngineCreator(48000, 128);
  CCorvelMatrixEngine engine(48000, 128, 64, 0);
  FakeDevice dev(128);
  // Pair 1 has buffers but no bus routed to it.
  dev.list[0].channelNum = 2;
  dev.list[1].channelNum = 3;
  // Stale samples in the buffers make a channel that is skipped, instead of zeroed, visible.
  for (auto& ch : dev.out) std::fill(ch.begin(), ch.end(), 0.75f);
  engine.SetDeviceBuffers(128, 2, dev.list, dev.infos);
  engine.RenderForDevice(0);
  engine.ConvertBuffers(0);
  for (auto& ch : dev.out)
    for (float v : ch) ASSERT_EQ(v, 0.0f);
}

// A reset the engine refuses (a block that does not end within the pause's
// wait) leaves the device reading on from the same block: no frame is skipped
// or repeated.
TEST(MatrixEngine, ARefusedResetKeepsTheBlockPosition) {
  CreateEngineCreator(48000, 128);
  constexpr int D = 100;
  CountingEngine<CCorvelMatrixEngine> engine(48000, 128, 64, 0, CCorvelMatrixEngine::kDeviceChannels);
  ASSERT_TRUE(engine.Valid());
  FakeDevice dev(D);
  engine.SetDeviceBuffers(D, 4, dev.list, dev.infos);
  long frame = 0;
  // The frame count is captured by reference so that it runs on across the refused reset. A failed
  // ASSERT_EQ leaves the lambda, not the test.
  auto callback = [&] {
    engine.RenderForDevice(0);
    engine.ConvertBuffers(0);
    for (int i = 0; i < D; ++i, ++frame)
      ASSERT_EQ(dev.out[0][static_cast<size_t>(i)], CountingEngine<CCorvelEngine>::Value(frame, 0)) << frame;
  };
  // These callbacks read 300 frames, which leaves the third block (256 to 383) partly used: 44
  // frames are out and 84 remain. That position has to survive the reset.
  for (int k = 0; k < 3; ++k) callback();
  CCorvelExecution* x = engine.Execution();
  x->SetPauseWaitSteps(3);
  // Holds a block open on this thread, so the pause inside Reset cannot succeed and runs out after
  // the 3 steps set above. The flag starts true, so the false has to come from Reset.
  ASSERT_TRUE(x->BeginBlock());
  bool changed = true;
  engine.Reset(&changed);
  EXPECT_FALSE(changed);
  // The block is closed before the next callback, which needs 100 frames, finds 84 left and so has
  // to render a new block.
  x->EndBlock();
  x->SetPauseWaitSteps(CCorvelExecution::kPauseWaitSteps);
  for (int k = 0; k < 3; ++k) callback();
}

namespace {
// Bus 0 sounds in the blocks the pattern marks and is left as the engine
// cleared it in the others, as an engine whose voices end and start again.
class GatedEngine : public CCorvelMatrixEngine {
 public:
  using CCorvelMatrixEngine::CCorvelMatrixEngine;
  // Read from bit 0: blocks 0 to 2 sound, 3 to 7 are silent, 8 and 9 sound, 10 to 12 are silent,
  // and block 13 starts over.
  static constexpr long kPattern = 0b0001100000111;  // blocks that sound, lowest first, repeating
  static constexpr int kPatternBlocks = 13;
  static bool Sounds(long block) { return (kPattern >> (block % kPatternBlocks)) & 1; }
  // The base call comes first, and the samples are then written over the bus it leaves behind.
  // Values use the absolute frame, block_ * frames + i, so they match what the test computes from
  // its own count. block_ advances in silent blocks too, which keeps the pattern tied to time.
  void ProcessBlock() override {
    CCorvelMatrixEngine::ProcessBlock();
    const int frames = Execution()->BlockSize();
    if (Sounds(block_)) {
      CCorvelBuffer* bus = Execution()->OutputBus(0);
      for (int i = 0; i < frames; ++i) {
        bus->data[2 * i] = CountingEngine<CCorvelEngine>::Value(block_ * frames + i, 0);
        bus->data[2 * i + 1] = CountingEngine<CCorvelEngine>::Value(block_ * frames + i, 1);
      }
      Execution()->MarkOutputsSounding();
    }
    ++block_;
  }
  long block_ = 0;
};
}  // namespace

// Sound that ends and starts again reaches the device frame for frame, and
// every frame after it is silence, also where the driver's buffer held
// something else (JACK hands over its port buffers as they are).
TEST(MatrixEngine, SilenceBetweenSoundsReachesTheDeviceAsZeros) {
  CreateEngineCreator(48000, 128);
  for (int D : {64, 100, 128, 300, 1024}) {
    SCOPED_TRACE(D);
    GatedEngine engine(48000, 128, 64, 0, CCorvelMatrixEngine::kDeviceChannels);
    ASSERT_TRUE(engine.Valid());
    FakeDevice dev(D);
    engine.SetDeviceBuffers(D, 2, dev.list, dev.infos);
    long frame = 0;
    // Covers at least three full patterns, 3 * 13 * 128 = 4992 frames. The extra 4 callbacks make
    // up for the integer division: with D = 1024 it yields 4, which alone would stop at 4096
    // frames.
    for (int k = 0; k < 3 * GatedEngine::kPatternBlocks * 128 / D + 4; ++k) {
      for (auto& ch : dev.out) std::fill(ch.begin(), ch.end(), 0.75f);
      engine.RenderForDevice(0);
      engine.ConvertBuffers(0);
      for (int i = 0; i < D; ++i, ++frame) {
        // Sound is decided by engine block, not by device buffer: frame 383 is in block 2 and
        // sounds, frame 384 is in block 3 and must be zero, even in the middle of a buffer.
        const bool sounds = GatedEngine::Sounds(frame / 128);
        for (int side = 0; side < 2; ++side)
          ASSERT_EQ(dev.out[static_cast<size_t>(side)][static_cast<size_t>(i)],
                    sounds ? CountingEngine<CCorvelEngine>::Value(frame, side) : 0.0f)
              << "frame " << frame << " side " << side;
      }
    }
  }
}
