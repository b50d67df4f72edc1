// A held note of a streamed sample whose reads come late. A device paces the
// render: the zone fades out and stops where its data is missing, and does
// not come back when the reads land, which would put it ever further behind
// its time. An offline render waits for the reads instead, and loses nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "OscillatorRig.h"
#include "RenderRig.h"
#include "engine/core/CorvelEngine.h"
#include "samples/StreamedTwin.h"

namespace {

constexpr int kBlock = RenderRig::kBlock;
constexpr int kFrames = 4 * 44100;  // 4 s, unlooped: the head holds about half a second

// The disk streamer as the engine sees it, with a disk that never gets to
// the reads by itself: they land when the test lets them, or when an offline
// render waits for them.
class LateStreamer : public CCorvelEngineStreamer {
 public:
  explicit LateStreamer(CCorvelPCSampleStreamer& s) : streamer_(s) {}
  void Wake() override {}
  void ServeNow() override {}
  bool ServeQueued() override {
    ++waits;
    return streamer_.ServeQueued();
  }
  void Land() { streamer_.ServeQueued(); }
  int waits = 0;

 private:
  CCorvelPCSampleStreamer& streamer_;
};

// The render rig's engine and voice, playing the test's sample on key 60.
struct Player {
  Player(CCorvelSample* sample, bool realTime, int workers)
      : rig(16384, realTime, workers) {
    rig.bank.samples.ReplaceAt(sample, 1);
  }
  // The sample is the test's; the bank lets go of it.
  ~Player() {
    rig.engine.reset();
    rig.bank.samples.DetachAt(1);
  }
  CCorvelEngine& Engine() { return *rig.engine; }
  void NoteOn(uint8_t key) { rig.Send({0x90, key, 127}); }
  // Renders blocks and appends bus 0's left channel.
  void Render(int blocks, std::vector<float>& out) {
    std::vector<float> stereo;
    rig.Render(blocks, &stereo);
    for (size_t i = 0; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  }
  RenderRig rig;
};

double BlockRmsDb(const std::vector<float>& y, int block) {
  double s = 0;
  for (int i = block * kBlock; i < (block + 1) * kBlock; ++i) s += double(y[i]) * y[i];
  return 10 * std::log10(s / kBlock + 1e-30);
}

std::unique_ptr<CCorvelSample> Sine() {
  return osctest::MakeSample(kFrames, 2, false,
                             [](int, int i) { return 0.5 * std::sin(2 * osctest::kPi * 441 * i / 44100.0); });
}

// Notes held on two engines alike, one playing the sine from memory, the
// other streaming it through the late disk.
struct Note {
  explicit Note(bool realTime, int workers = 0, std::initializer_list<uint8_t> keys = {60})
      : memory(sine.get(), realTime, workers), streamed(twin->streamed.get(), realTime, workers) {
    EXPECT_TRUE(twin->streamed->IsStreamed());
    streamed.Engine().SetStreamer(&streamer);
    for (const uint8_t key : keys) {
      memory.NoteOn(key);
      streamed.NoteOn(key);
    }
  }
  std::unique_ptr<CCorvelSample> sine = Sine();
  TempDir dir;
  std::unique_ptr<StreamedTwin> twin = PlayingTwin(dir, Sine(), -1, 0);
  LateStreamer streamer{twin->streamer};
  Player memory, streamed;
};

// Held for 2.5 s on a device-paced render: the head plays as from memory,
// then the block the disk has not delivered fades out and the note stops
// for good, its voice given back; when the reads land a second in, nothing
// sounds again, though the key is still down.
TEST(StreamedVoice, ADevicePacedNoteStopsWhereItsDataIsMissingAndDoesNotResumeLate) {
  Note n(true);
  Player &memory = n.memory, &streamed = n.streamed;
  const int second = 44100 / kBlock;
  std::vector<float> a, b;
  memory.Render(5 * second / 2, a);
  streamed.Render(second, b);
  EXPECT_EQ(streamed.Engine().SoundingVoices(), 0) << "the voice is given back once its zone stopped";
  EXPECT_TRUE(streamed.Engine().Execution()->TakeStreamMiss());
  n.streamer.Land();
  ASSERT_EQ(n.twin->manager.GetQueuedCount(), 0);
  streamed.Render(3 * second / 2, b);
  EXPECT_EQ(n.streamer.waits, 0) << "a device-paced block never waits for the disk";

  // The first block that is not the memory's note.
  int stop = 0;
  const int rendered = static_cast<int>(b.size()) / kBlock;
  while (stop < rendered && std::fabs(BlockRmsDb(a, stop) - BlockRmsDb(b, stop)) < 0.1) ++stop;
  EXPECT_GT(stop, second / 3) << "the head plays";
  EXPECT_LT(stop, second) << "the data after the head never came in time";
  // That block fades out: loud at its start, near silence at its end.
  const float* fade = b.data() + stop * kBlock;
  double head = 0, tail = 0;
  for (int i = 0; i < 16; ++i) {
    head = std::max(head, std::fabs(double(fade[i])));
    tail = std::max(tail, std::fabs(double(fade[kBlock - 16 + i])));
  }
  EXPECT_GT(head, 0.05);
  EXPECT_LT(tail, head / 5);
  // Then nothing, before and after the reads landed.
  int sounding = 0;
  for (int k = stop + 1; k < rendered; ++k) sounding += BlockRmsDb(b, k) > -120 ? 1 : 0;
  EXPECT_EQ(sounding, 0) << "blocks that sounded after the stop";
}

// Offline, the same note with the same disk: each block whose reads are
// missing waits for them, and the whole note is the memory's, sample for
// sample. So is a chord whose voices the render workers take, which then
// wait on their own threads.
TEST(StreamedVoice, AnOfflineNoteWaitsForItsReadsAndPlaysAllItsData) {
  struct Case {
    const char* name;
    int workers;
    std::initializer_list<uint8_t> keys;
  } const cases[] = {
      {"one note", 0, {60}},
      {"a chord on the render workers", 3, {60, 64, 67, 72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note n(false, c.workers, c.keys);
    Player &memory = n.memory, &streamed = n.streamed;
    const int blocks = 3 * 44100 / kBlock;
    std::vector<float> a, b;
    memory.Render(blocks, a);
    streamed.Render(blocks, b);
    EXPECT_GT(n.streamer.waits, 0) << "the reads were waited for";
    EXPECT_FALSE(streamed.Engine().Execution()->TakeStreamMiss());
    EXPECT_GT(memory.Engine().SoundingVoices(), 0);
    EXPECT_EQ(streamed.Engine().SoundingVoices(), memory.Engine().SoundingVoices()) << "voices lost to the disk";
    double worst = 0;
    int worstAt = -1;
    for (size_t i = 0; i < a.size(); ++i) {
      const double d = std::fabs(double(a[i]) - b[i]);
      if (d > worst) worst = d, worstAt = static_cast<int>(i);
    }
    EXPECT_LT(worst, 1e-3 * static_cast<double>(c.keys.size())) << "at frame " << worstAt;
    EXPECT_GT(BlockRmsDb(b, blocks - 1), -20) << "the notes still sound at their end";
  }
}

}  // namespace
