/*
 * Checks the in-memory sample without any stream: default fields, frame memory with its guard
 * frames, selection and loop limits, copies, comparison and names. Tests change public fields
 * directly and then call the method that must bring them back into range. Loop zones are stored
 * with an exclusive end, while SetLoop(), the selection and the range constructor take an
 * inclusive last frame.
 */
#include <gtest/gtest.h>

#include "SampleTestUtil.h"
#include "samples/CorvelEditSample.h"

namespace {

TEST(SampleObject, DefaultsAndFrameMemoryLayout) {
  CCorvelSample s;
  EXPECT_EQ(s.rate, 44100u);
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(s.rootKey, 60);
  EXPECT_EQ(s.poolNumber, -1);
  EXPECT_FALSE(s.HasFrames());
  EXPECT_TRUE(s.storageFlags & kCvStorageChanged);
  EXPECT_EQ(s.GetSelectionStart(), -1);
  EXPECT_EQ(s.GetSelectionEnd(), -1);
  EXPECT_EQ(s.GetFirstChannelFlag(), 1);
  EXPECT_EQ(s.GetSecondChannelFlag(), 1);

  // Frame 0 sits after four guard frames; a mono sample shares its block.
  auto mono = MakeSample(1000, false, 2);
  ASSERT_TRUE(mono);
  // Four guard frames of 2 bytes put frame 0 at byte 8 of the block.
  EXPECT_EQ(mono->GetChannelData(0), mono->leftBlock + 4 * 2);
  EXPECT_EQ(mono->GetChannelData(1), mono->GetChannelData(0));
  EXPECT_EQ(mono->GetDataBytes(), 2000);
  auto stereo = MakeSample(1000, true, 2);
  EXPECT_EQ(stereo->GetDataBytes(), 4000);
  EXPECT_NE(stereo->GetChannelData(1), stereo->GetChannelData(0));

  // The guard frames are zeroed when the loops are validated, also after the
  // frames were scribbled over.
  auto* d = static_cast<int16_t*>(stereo->GetChannelData(1));
  // These indexes stay inside the block because it has four guard frames at each end.
  for (int i = -4; i < 0; ++i) d[i] = 99;
  for (int i = 1000; i < 1004; ++i) d[i] = 99;
  stereo->ValidateLoops();
  for (int i = -4; i < 0; ++i) EXPECT_EQ(d[i], 0);
  for (int i = 1000; i < 1004; ++i) EXPECT_EQ(d[i], 0);
}

TEST(SampleObject, SelectionClampsAndLength) {
  auto s = MakeSample(100, false, 2);
  s->selectionEnd = 10;
  s->SetSelectionStart(500);
  // The start is limited to the last frame, 99, and the end of 10 is then pushed to start + 1.
  // Below, an end of -5 becomes 0 and pulls the start down to -1 in the same way.
  EXPECT_EQ(s->selectionStart, 99);
  EXPECT_EQ(s->selectionEnd, 100);
  s->selectionStart = 40;
  s->SetSelectionEnd(-5);
  EXPECT_EQ(s->selectionEnd, 0);
  EXPECT_EQ(s->selectionStart, -1);
  // An edit or audition copy of no frames: the same rules leave -2 .. -1.
  bool ok = false;
  CCorvelEditSample empty(0, false, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(empty.selectionStart, -2);
  EXPECT_EQ(empty.selectionEnd, -1);
  EXPECT_EQ(empty.GetSelectionStart(), -2);

  struct Case {
    // Both ends count, so 7 to 14 is 8 frames, but equal ends mean an empty selection, not one
    // frame. The pair -1, -1 stands for the whole sample.
    int32_t start, end, length;
  } cases[] = {{7, 7, 0}, {7, 14, 8}, {-1, -1, 100}};
  for (const Case& c : cases) {
    s->selectionStart = c.start;
    s->selectionEnd = c.end;
    EXPECT_EQ(s->GetSelectionLength(), c.length) << c.start << ".." << c.end;
  }
}

// A loop needs at least two frames: (99, 100) is widened to (98, 100). For (-3, 1) the start
// becomes 0, which leaves one frame, so the end goes to the frame count. A zone already in range
// must not set the changed flag.
TEST(SampleObject, LoopValidationClampsZones) {
  struct Case {
    int32_t start, end, wantStart, wantEnd;
    bool changed;
  } cases[] = {
      {90, 200, 90, 100, true}, {99, 100, 98, 100, true}, {-3, 1, 0, 100, true}, {10, 20, 10, 20, false}};
  for (const Case& c : cases) {
    auto s = MakeSample(100, false, 2);
    s->storageFlags = 0;
    s->loopZones->AppendItem(new CCvSampleLoopZone(c.start, c.end));
    s->ValidateLoops();
    const CCvSampleLoopZone* z = s->loopZones->Item(0);
    EXPECT_EQ(z->start, c.wantStart) << c.start << "," << c.end;
    EXPECT_EQ(z->end, c.wantEnd) << c.start << "," << c.end;
    EXPECT_EQ((s->storageFlags & kCvStorageChanged) != 0, c.changed);
  }
}

TEST(SampleObject, SetLoopReplacesFirstZoneAndAppends) {
  CCorvelSample s;
  s.loopZones->AppendItem(new CCvSampleLoopZone(1, 2));
  s.loopZones->AppendItem(new CCvSampleLoopZone(3, 4));
  // The first zone is removed and the new one goes to the end of the list, so (3, 4) becomes the
  // first. GetLoopRange() then reports that zone, with its end as stored.
  s.SetLoop(10, 19);
  ASSERT_EQ(s.loopZones->GetCount(), 2);
  EXPECT_EQ(s.loopZones->Item(0)->start, 3);
  EXPECT_EQ(s.loopZones->Item(1)->start, 10);
  EXPECT_EQ(s.loopZones->Item(1)->end, 20);
  int32_t a, b;
  s.GetLoopRange(&a, &b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
}

TEST(SampleObject, CopiesAndRangesKeepFramesAndGetNewIdentity) {
  auto src = MakeSample(1000, true, 2);
  src->SetName(u"Piano", 5);
  src->loopZones->AppendItem(new CCvSampleLoopZone(100, 900));
  CCorvelSample copy(*src);
  EXPECT_NE(copy.id, src->id);
  EXPECT_EQ(copy.GetName(), u"Piano");
  EXPECT_TRUE(copy.IsStereo());
  EXPECT_EQ(std::memcmp(copy.GetChannelData(1), src->GetChannelData(1), 2000), 0);
  EXPECT_NE(copy.GetChannelData(1), src->GetChannelData(1));
  EXPECT_TRUE(copy.loopZones->IsEqual(src->loopZones));

  // An end one below the start gives an empty range, not an error; 100 to 199 gives 100 frames.
  CCorvelSample empty(src.get(), 100, 99, true, true);
  EXPECT_EQ(empty.frameCount, 0);
  CCorvelSample both(src.get(), 100, 199, true, true);
  EXPECT_TRUE(both.IsStereo());
  EXPECT_EQ(both.frameCount, 100);
  EXPECT_EQ(both.GetShortFrame(1, 0), src->GetShortFrame(1, 100));
  CCorvelSample right(src.get(), 100, 199, false, true);
  EXPECT_EQ(right.channelFlags, kCvChannelMono);
  EXPECT_EQ(right.GetShortFrame(0, 5), src->GetShortFrame(1, 105));
  EXPECT_EQ(right.GetChannelData(1), right.GetChannelData(0));
}

TEST(SampleObject, SameSampleComparesCategoryAndMarkers) {
  auto a = MakeSample(10, false, 2);
  CCorvelSample b(*a);
  // The copy has an id of its own, so it is set back to leave category and markers as the
  // differences under test.
  b.id = a->id;
  EXPECT_TRUE(a->IsSameSample(b));
  b.SetCategory(u"Drums", 5);
  EXPECT_FALSE(a->IsSameSample(b));
  b.SetCategory(nullptr, 0);
  EXPECT_TRUE(a->IsSameSample(b));
  b.noteOnsets->AppendItem(new CCvNoteOnset(3, 0.5f));
  EXPECT_FALSE(a->IsSameSample(b));
}

TEST(SampleObject, NameIsCutAndCleaned) {
  CCorvelSample s;
  const std::u16string longName(40, u'x');
  s.SetName(longName.c_str(), 40);
  EXPECT_EQ(s.GetName().size(), 31u);  // the field keeps a terminator
}

}  // namespace
