/*
 * Checks how analysis nodes are wired and how blocks, formats and messages travel between them. A
 * node's Process runs its ProcessBlock and offers the result at its output port, from where a
 * connected input takes it. The frames behind the ports come from one pool, which, like the
 * message centre, is shared by all nodes and exists only while at least one node lives. Tests that
 * use these shared objects therefore create a node first, and a node left alive by one test would
 * upset the lifetime test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/AnalysisGraph.h"
#include "dsp/AnalysisNodes.h"
#include "dsp/ToneMeasure.h"

namespace {

// A node whose one output has a time-domain format of its own choosing.
class Producer : public CAudioPlugin {
 public:
  // The base takes the number and kind of the inputs, then of the outputs: no input and one output
  // here.
  explicit Producer(int32_t kind = kTimeDomain) : CAudioPlugin("Producer", 0, kTimeDomain, 1, kind) {}
  // The length counts samples per channel, so 2 channels of 64 need a frame of 128 values.
  void SetBlock(int channels, int length) {
    AudioFormat& f = GetOutputPort(0)->format;
    f.SetChannels(static_cast<uint16_t>(channels));
    f.SetSampleRate(1000);
    f.requestedBlockLength = length;
  }
  // Writes no samples; the counter shows whether Process really ran the node or held it back.
  int ProcessBlock() override {
    ++runs;
    return kBlockDone;
  }
  int runs = 0;
};

// Leaves ProcessBlock to the base class, whose default must still give the source's block back, or
// the source's port would stay ready in the drain test.
class Consumer : public CAudioPlugin {
 public:
  explicit Consumer(int32_t kind = kTimeDomain) : CAudioPlugin("Consumer", 1, kind, 0, kTimeDomain) {}
};

class Sink : public CAudioMessageSink {
 public:
  // Copies the first value out, because the payload is only a pointer to the sender's array.
  void OnMessage(const CAudioMessage& m, CAudioPlugin*) override { received.push_back(m.payload[0]); }
  std::vector<float> received;
};

}  // namespace

TEST(AnalysisGraph, ConnectionsFollowTheirRules) {
  Producer a, b;
  Consumer timeInput, other, spectrumInput(kFrequencyDomain);
  CAudioOutputPort* out = a.GetOutputPort(0);
  // A refused connection must leave the input as it was, without a source.
  EXPECT_EQ(out->Connect(spectrumInput.GetInputPort(0)), kPortKindMismatch);
  EXPECT_EQ(spectrumInput.GetInputPort(0)->source, nullptr);
  EXPECT_EQ(out->Connect(timeInput.GetInputPort(0)), 0);
  EXPECT_EQ(timeInput.GetInputPort(0)->source, out);
  // An output feeds one input: connecting it elsewhere leaves the first without a source.
  EXPECT_EQ(out->Connect(other.GetInputPort(0)), 0);
  EXPECT_EQ(timeInput.GetInputPort(0)->source, nullptr);
  EXPECT_EQ(out->consumers.size(), 1u);
  // An input joining a new output leaves the old one.
  EXPECT_EQ(b.GetOutputPort(0)->Connect(other.GetInputPort(0)), 0);
  EXPECT_TRUE(out->consumers.empty());
  // timeInput lost its source when the output moved on to other, so there is nothing left to
  // disconnect.
  EXPECT_EQ(out->Disconnect(timeInput.GetInputPort(0)), kPortNotConnected);
  // other now hangs on b, so naming a's output fails and keeps the link; the call without an
  // argument drops whatever source there is.
  EXPECT_EQ(other.GetInputPort(0)->Disconnect(out), kPortNotConnected);
  EXPECT_EQ(other.GetInputPort(0)->Disconnect(), 0);
  EXPECT_EQ(other.GetInputPort(0)->source, nullptr);
  EXPECT_EQ(a.GetOutputPort(1), nullptr);
  EXPECT_EQ(timeInput.GetInputPort(-1), nullptr);
}

TEST(AnalysisGraph, SharedObjectsLiveFromTheFirstNodeToTheLast) {
  ASSERT_EQ(AnalysisFrameAllocator(), nullptr) << "a node of an earlier test survived";
  // The second round shows that the shared objects are built afresh after the last node has taken
  // them down.
  for (int round = 0; round < 2; ++round) {
    auto first = std::make_unique<Producer>();
    ASSERT_NE(AnalysisFrameAllocator(), nullptr);
    EXPECT_NE(AnalysisLockObject(), nullptr);
    EXPECT_EQ(AnalysisFrameAllocator()->FrameCount(), 0);
    EXPECT_STREQ(AnalysisUserParams()->PresetName(19), "Preset 19");
    Sink sink;
    AnalysisMessageCenter()->Register(&sink);
    // Registering the same sink again adds no entry: sink and first together make 2.
    AnalysisMessageCenter()->Register(&sink);
    AnalysisMessageCenter()->Register(first.get());
    EXPECT_EQ(AnalysisMessageCenter()->Count(), 2);
    // Gives the pool a frame, a window and a table, so that the teardown has something to free.
    first->SetBlock(2, 64);
    first->Process();
    AnalysisFrameAllocator()->GetWindow(100, 2);
    AnalysisFrameAllocator()->GetCosineSineTable(256);
    // Must exist before first goes, or the shared objects would vanish in between and the count
    // below could not be read.
    auto second = std::make_unique<Consumer>();
    first.reset();  // its message entry goes with it
    EXPECT_EQ(AnalysisMessageCenter()->Count(), 1);
    // Has to come before the last node is destroyed, since the message centre is null after that.
    AnalysisMessageCenter()->Unregister(&sink);
    second.reset();
    EXPECT_EQ(AnalysisFrameAllocator(), nullptr);
    EXPECT_EQ(AnalysisMessageCenter(), nullptr);
    EXPECT_EQ(AnalysisUserParams(), nullptr);
    EXPECT_EQ(AnalysisLockObject(), nullptr);
  }
}

TEST(AnalysisGraph, MessagesReachSinksInOrder) {
  Producer node;
  Sink one, two;
  AnalysisMessageCenter()->Register(&one);
  AnalysisMessageCenter()->Register(&two);
  const float payload[2] = {1.5f, 120.0f};
  CAudioMessage beat;
  beat.type = kBeatMessage;
  beat.payload = payload;
  CAudioMessage position;
  position.type = kPositionMessage;
  position.payload = payload;
  AnalysisMessageCenter()->Broadcast(beat, &node);
  AnalysisMessageCenter()->Broadcast(position, &node);  // nobody listens for positions
  EXPECT_EQ(one.received, (std::vector<float>{1.5f}));
  EXPECT_EQ(two.received, (std::vector<float>{1.5f}));
  // Locals die in reverse order, the sinks before node, so they must leave while the centre still
  // exists or it would be left with pointers to dead objects.
  AnalysisMessageCenter()->Unregister(&one);
  AnalysisMessageCenter()->Unregister(&two);
}

TEST(AnalysisGraph, FramesArePooledBySize) {
  Producer a, b;
  a.SetBlock(2, 64);
  b.SetBlock(1, 100);
  a.Process();  // unconnected: its frame is released at its next run
  CAudioOutputPort* pa = a.GetOutputPort(0);
  ASSERT_NE(pa->frame, nullptr);
  EXPECT_EQ(pa->frame->length, 128);
  const int16_t index = pa->frameIndex;
  EXPECT_TRUE(pa->ready);
  // A frame released by one port goes to the next request that fits, of any node.
  EXPECT_EQ(a.IsBlocked(), 0);
  EXPECT_EQ(pa->frame, nullptr);
  b.Process();
  EXPECT_EQ(b.GetOutputPort(0)->frameIndex, index);
  // The request for 100 values got the pooled frame of 128, which keeps its full length.
  EXPECT_EQ(b.GetOutputPort(0)->frame->length, 128);
  // A bigger request gets a new frame.
  a.SetBlock(2, 200);
  a.Process();
  EXPECT_NE(pa->frameIndex, index);
  EXPECT_EQ(pa->frame->length, 400);
  // An output without consumers never blocks its node.
  for (int i = 0; i < 5; ++i) a.Process();
  // One run at first, one after the resize and five in the loop.
  EXPECT_EQ(a.runs, 7);
}

TEST(AnalysisGraph, BlockedSourceStillLetsTheGraphBelowDrain) {
  Producer source;
  Consumer consumer;
  source.SetBlock(1, 8);
  source.GetOutputPort(0)->Connect(consumer.GetInputPort(0));
  EXPECT_EQ(source.Process(), 0);  // the consumer takes the block at once
  EXPECT_EQ(consumer.GetInputPort(0)->format.blockLength, 8);
  // The port is free again as soon as the consumer is done, so the next Process can run the source
  // a second time.
  EXPECT_FALSE(source.GetOutputPort(0)->ready);
  EXPECT_EQ(source.Process(), 0);
  EXPECT_EQ(source.runs, 2);
}

TEST(AnalysisGraph, FormatsCopyAndMarkWhatChanged) {
  AudioFormat source(kFrequencyDomain), copy(kFrequencyDomain), time(kTimeDomain);
  EXPECT_EQ(copy.CopyFrom(nullptr), kFormatMissing);
  EXPECT_FALSE(copy.IsSet());
  EXPECT_EQ(copy.CopyFrom(&source), kFormatMissing);  // never set
  source.SetSampleRate(44100);
  source.SetFftSize(4096);
  EXPECT_EQ(source.fftOrder, 12);
  EXPECT_FLOAT_EQ(source.fftSizeInverse, 1.0f / 4096);
  source.SetHop(2205);
  EXPECT_EQ(source.flags, kChangedRate | kChangedFftSize | kChangedHop);
  EXPECT_EQ(copy.CopyFrom(&source), 0);
  EXPECT_EQ(copy.flags, kChangedRate | kChangedFftSize | kChangedHop);
  EXPECT_EQ(copy.fftSize, 4096);
  // The flags describe the latest copy only and do not add up over several.
  EXPECT_EQ(copy.CopyFrom(&source), 0);
  EXPECT_EQ(copy.flags, 0);  // nothing changed the second time
  // The same source still reports its rate as changed here, because the change is judged for each
  // receiver.
  EXPECT_EQ(time.CopyFrom(&source), 0);
  EXPECT_EQ(time.fftSize, 0);  // spectrum sizes do not pass into the time domain
  EXPECT_EQ(time.flags, kChangedRate);
}

TEST(AnalysisGraph, WindowsAndSineTables) {
  // The pool is there only while some node lives, so this one has to last for the whole test.
  Producer owner;
  CDataFrameAllocator* pool = AnalysisFrameAllocator();
  const int hann = pool->GetWindow(101, 2);
  EXPECT_EQ(pool->GetWindow(101, 2), hann);
  EXPECT_NE(pool->GetWindow(101, 5), hann);
  const std::vector<float>& w = pool->Window(hann)->values;
  ASSERT_EQ(w.size(), 101u);
  EXPECT_NEAR(w[49], 1.0, 1e-3);  // the raised cosine peaks half a sample before N/2
  EXPECT_GT(w[0], 0.0f);
  EXPECT_NEAR(w[10], w[89], 1e-6);  // symmetric about k = 49.5
  EXPECT_NEAR(w[49], w[50], 1e-6);
  for (float v : pool->Window(pool->GetWindow(16, 4))->values) EXPECT_EQ(v, 1.0f);
  const std::vector<float>& periodic = pool->Window(pool->GetWindow(64, 5))->values;
  EXPECT_NEAR(periodic[0], 0.0, 1e-7);
  EXPECT_NEAR(periodic[63], 0.0, 1e-6);
  double energy = 0;
  // This window is scaled so that its squares add up to 1, not to a peak of 1.
  for (float v : pool->Window(pool->GetWindow(256, 6))->values) energy += v * v;
  EXPECT_NEAR(energy, 1.0, 1e-5);
  const std::vector<float>& gauss = pool->Window(pool->GetWindow(100, 3))->values;
  EXPECT_NEAR(gauss[50], 1.0, 1e-6);
  // The expected edge is about 9.3e-7, so the tolerance has to be smaller than that to tell it
  // from zero.
  EXPECT_NEAR(gauss[0], std::exp(-13.89), 1e-7);

  const CCosineSineTable* t = pool->GetCosineSineTable(1024);
  // The same pointer means that the table was kept and not computed again.
  EXPECT_EQ(pool->GetCosineSineTable(1024), t);
  EXPECT_EQ(t->values.size(), 770u);
  for (int j = 0; j < 384; j += 17) {
    EXPECT_NEAR(t->Sine()[j], std::sin(2 * kTestPi * j / 1024), 1e-6);
    EXPECT_NEAR(t->Cosine()[j], std::cos(2 * kTestPi * j / 1024), 1e-6);
  }
}
