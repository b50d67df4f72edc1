/*
 * Builds small samples whose frame values, loop zones and markers are known by number, applies one
 * edit, copy or conversion, and compares the result with literal values. Numbered makes the float
 * inputs, while ZonesOf, PositionsOf and FramesOf turn a result into plain vectors that gtest can
 * compare and print. Selections and play ranges name their last frame, while loop zones and the
 * values from GetLoopRange and GetPlayEnd name the frame after it, so many expected values differ
 * by one. Several checks also concern ownership: which copies hold frames of their own and which
 * share those of a bank sample.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SampleTestUtil.h"
#include "samples/CorvelAuditionSample2.h"
#include "samples/CorvelAuditionSample.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelSampleEdits.h"

namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;
using Positions = std::vector<int32_t>;

// A float sample whose frame f of channel c holds f + 1000 c, with the given
// loop zones, beat markers and note onsets.
std::unique_ptr<CCorvelEditSample> Numbered(int32_t frames, bool stereo, const Pairs& zones = {},
                                            const Positions& beats = {}, const Positions& onsets = {}) {
  bool ok = false;
  auto s = std::make_unique<CCorvelEditSample>(frames, stereo, &ok);
  EXPECT_TRUE(ok);
  // The value tells both the channel and the source frame, so a misplaced copy shows at once: in a
  // stereo sample frame 10 reads 10 on the left and 1010 on the right. Channel 1 is written only
  // for stereo.
  for (int32_t c = 0; c < (stereo ? 2 : 1); ++c)
    for (int32_t f = 0; f < frames; ++f) s->SetFloatFrame(c, f, static_cast<float>(f + 1000 * c));
  for (auto [a, b] : zones) s->loopZones->AppendItem(new CCvSampleLoopZone(a, b));
  for (int32_t p : beats) s->beatMarkers->AppendItem(new CCvBeatMarker(p));
  for (int32_t p : onsets) s->noteOnsets->AppendItem(new CCvNoteOnset(p, 1.0f));
  return s;
}

// Zones come out in list order, not sorted, so the expected vectors also pin the order an edit
// leaves behind. Empty slots are skipped.
Pairs ZonesOf(const CCorvelSample& s) {
  Pairs out;
  for (int32_t i = 0; i < s.loopZones->GetCount(); ++i)
    if (auto* z = s.loopZones->Item(i)) out.emplace_back(z->start, z->end);
  return out;
}

// Works for beat markers and note onsets alike, since both have a position. A null list reads the
// same as an empty one, so a check that needs the list to exist must look at the pointer itself.
template <typename L>
Positions PositionsOf(const L* list) {
  Positions out;
  for (int32_t i = 0; list && i < list->GetCount(); ++i)
    if (auto* m = list->Item(i)) out.push_back(m->position);
  return out;
}

// Gives an empty vector when the channel has no float data, so an edit that returns 16-bit frames
// fails the comparison instead of having its bytes read as floats.
std::vector<float> FramesOf(CCorvelSample& s, int32_t channel) {
  std::vector<float> out;
  const float* d = s.Floats(channel);
  for (int32_t f = 0; d && f < s.frameCount; ++f) out.push_back(d[f]);
  return out;
}

// The end is exclusive: Ramp(8, 12) is 8, 9, 10, 11, which is what frames 8 to 11 of a Numbered
// sample hold.
std::vector<float> Ramp(int32_t from, int32_t to) {
  std::vector<float> out;
  for (int32_t v = from; v < to; ++v) out.push_back(static_cast<float>(v));
  return out;
}

// The edits the editor builds from these operations: each row takes a
// sample with a selection through one edit and states the frames, loops and
// markers that must result.
TEST(SampleEdits, EditsKeepLoopsAndMarkersOnTheirAudio) {
  struct Case {
    std::string name;
    int32_t frames;
    Pairs zones;
    Positions beats, onsets;
    int32_t selStart, selEnd;
    std::function<std::unique_ptr<CCorvelSample>(CCorvelEditSample&)> edit;
    std::vector<float> left;
    Pairs expectZones;
    Positions expectBeats, expectOnsets;
  };
  // Cutting the selection out: the markers inside it go, those after it move.
  auto cut = [](CCorvelEditSample& s) {
    // The constructor takes the first and last frame, both inclusive, and the new sample holds
    // just that range. In the first row, frames 8 to 11 remain, beat 8 becomes 0 and onset 9
    // becomes 1, while the beats at 0 and 14 and both zones lie outside the range and are dropped.
    return std::make_unique<CCorvelEditSample>(s, s.selectionStart, s.selectionEnd);
  };
  // Inserting a copy of the selection in front of it.
  auto insertCopy = [](CCorvelEditSample& s) -> std::unique_ptr<CCorvelSample> {
    // The selection end is inclusive, hence the + 1: selection 4 to 5 gives p = 4 and n = 2, and
    // 12 frames grow to 14.
    const int32_t p = s.selectionStart, n = s.selectionEnd - s.selectionStart + 1;
    CCorvelEditSample piece(s, p, s.selectionEnd);
    bool ok = false;
    auto out = std::make_unique<CCorvelEditSample>(s.frameCount + n, false, &ok);
    if (!ok) return nullptr;
    out->CopyAllMarkers(s);
    MoveFrames(out->LeftFloats(), s.LeftFloats(), p);
    MoveFrames(out->LeftFloats() + p, piece.LeftFloats(), n);
    MoveFrames(out->LeftFloats() + p + n, s.LeftFloats() + p, s.frameCount - p);
    // Order matters here. The markers copied from the source must move before those of the piece
    // are merged in, or the merged ones would move as well. The piece's own markers start at 0 and
    // are shifted by p to their place in the result: its beat goes from 0 to 4, while the source's
    // beat at 4 has already gone to 6.
    out->ShiftMarkersForInsert(p, n);
    piece.ShiftMarkersForInsert(0, p);
    out->InsertMarkersFrom(piece);
    return out;
  };
  // Stretching the selection to twice its length (frames by repetition).
  auto stretch = [](CCorvelEditSample& s) -> std::unique_ptr<CCorvelSample> {
    // Here e is the first frame after the selection. For selection 4 to 5 that gives a = 4, e = 6
    // and n = 2, so the result has 12 frames.
    const int32_t a = s.selectionStart, e = s.selectionEnd + 1, n = e - a;
    bool ok = false;
    auto out = std::make_unique<CCorvelEditSample>(s.frameCount + n, false, &ok);
    out->CopyAllMarkers(s);
    float* d = out->LeftFloats();
    const float* src = s.LeftFloats();
    for (int32_t f = 0; f < a; ++f) d[f] = src[f];
    // Dividing k by 2 as an integer repeats each source frame: k = 0, 1, 2, 3 reads frames 4, 4,
    // 5, 5. The tail then lands n frames later, so frame 6 goes to 8.
    for (int32_t k = 0; k < 2 * n; ++k) d[a + k] = src[a + k / 2];
    for (int32_t f = e; f < s.frameCount; ++f) d[f + n] = src[f];
    // The range is given in source frames, with e exclusive. A beat at 5 goes to 4 + 1 * 2 = 6,
    // and one at 8, behind the range, moves by the 2 added frames to 10. A zone is scaled by its
    // last frame: (4, 6) ends on frame 5, which goes to 6, so its new end is 7.
    out->ScaleMarkersInRange(a, e, 2.0);
    return out;
  };

  const Case cases[] = {
      {"cut the middle", 20, {{2, 6}, {12, 18}}, {0, 8, 14}, {9, 15}, 8, 11, cut, Ramp(8, 12), {}, {0}, {1}},
      {"cut the tail", 20, {{2, 6}}, {0, 8, 14}, {3}, 10, 19, cut, Ramp(10, 20), {}, {4}, {}},
      {"insert a copy",
       12,
       {{2, 5}, {4, 10}},
       {0, 4, 8},
       {4},
       4,
       5,
       insertCopy,
       {0, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 10, 11},
       // (2, 5) has its last frame at the insert position and grows; (4, 10)
       // moves; the piece's zones were cut and its markers land at 4.
       {{2, 7}, {6, 12}},
       {0, 4, 6, 10},
       {4, 6}},
      {"stretch twice",
       10,
       {{1, 3}, {4, 6}, {6, 10}},
       {0, 4, 5, 8},
       {5},
       4,
       5,
       stretch,
       {0, 1, 2, 3, 4, 4, 5, 5, 6, 7, 8, 9},
       {{1, 3}, {4, 7}, {8, 12}},
       {0, 4, 6, 10},
       {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Numbered(c.frames, false, c.zones, c.beats, c.onsets);
    s->selectionStart = c.selStart;
    s->selectionEnd = c.selEnd;
    auto out = c.edit(*s);
    ASSERT_TRUE(out);
    EXPECT_EQ(FramesOf(*out, 0), c.left);
    EXPECT_EQ(ZonesOf(*out), c.expectZones);
    EXPECT_EQ(PositionsOf(out->beatMarkers), c.expectBeats);
    EXPECT_EQ(PositionsOf(out->noteOnsets), c.expectOnsets);
  }
}

// A position equal to the insert point moves, one just before it stays. A zone's end follows its
// last frame: (10, 50) ends on frame 49 and is untouched, (10, 51) ends on frame 50 and becomes
// (10, 151). When stretching 100..200 by 1.5, a beat at 199 goes to 248.5 and is cut to 248, and
// everything from 200 on moves by 50. The last frame of (120, 181) goes from 180 to 220, giving
// the end 221.
TEST(SampleEdits, InsertAndStretchMoveMarkersAtTheirBoundaries) {
  struct Case {
    std::string name;
    std::function<void(CCorvelSample&)> op;
    Pairs zones, expectZones;
    Positions beats, expectBeats;
  } cases[] = {
      {"insert 100 at 50", [](CCorvelSample& s) { s.ShiftMarkersForInsert(50, 100); },
       {{10, 50}, {10, 51}, {50, 60}}, {{10, 50}, {10, 151}, {150, 160}}, {49, 50, 51}, {49, 150, 151}},
      {"stretch 100..200 by 1.5", [](CCorvelSample& s) { s.ScaleMarkersInRange(100, 200, 1.5); },
       {{120, 181}, {50, 100}, {50, 101}, {150, 300}}, {{130, 221}, {50, 100}, {50, 101}, {175, 350}},
       {99, 100, 150, 199, 200}, {99, 100, 175, 248, 250}},
      {"shrink 100..200 by 0.5", [](CCorvelSample& s) { s.ScaleMarkersInRange(100, 200, 0.5); },
       {{120, 181}, {150, 300}}, {{110, 141}, {125, 250}}, {150, 200, 333}, {125, 150, 283}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same positions serve as beats and onsets, and the last one also as a half beat, so one
    // table shows that the marker lists follow the same rule.
    auto s = Numbered(400, false, c.zones, c.beats, c.beats);
    s->halfBeatMarkers->AppendItem(new CCvBeatMarker(c.beats.back()));
    c.op(*s);
    EXPECT_EQ(ZonesOf(*s), c.expectZones);
    EXPECT_EQ(PositionsOf(s->beatMarkers), c.expectBeats);
    EXPECT_EQ(PositionsOf(s->noteOnsets), c.expectBeats);
    EXPECT_EQ(PositionsOf(s->halfBeatMarkers), Positions{c.expectBeats.back()});
  }
}

// A zone of 5 frames is too short and has its end moved to the end of the sample; if it already
// ends there, as (995, 1000) does, its start goes to 0 instead. A zone of 8 frames is kept, and an
// end beyond the sample is cut to the frame count. With no zones, loop mode 1 gets one zone over
// the whole sample and loop mode 0 gets none.
TEST(SampleEdits, TrimLoopZonesFitsTheNewLength) {
  struct Case {
    Pairs zones;
    uint8_t loopMode;
    Pairs expect;
  } cases[] = {
      {{{995, 1000}}, 0, {{0, 1000}}},
      {{{100, 105}}, 0, {{100, 1000}}},
      {{{100, 1200}}, 0, {{100, 1000}}},
      {{{100, 108}}, 0, {{100, 108}}},
      {{}, 1, {{0, 1000}}},
      {{}, 0, {}},
      // The walk stops at a zone that starts before the sample.
      {{{-1, 5}, {100, 105}}, 0, {{-1, 5}, {100, 105}}},
  };
  for (const Case& c : cases) {
    auto s = Numbered(1000, false, c.zones);
    s->loopMode = c.loopMode;
    s->TrimLoopZones();
    EXPECT_EQ(ZonesOf(*s), c.expect);
  }
}

TEST(SampleEdits, CopiesOfMarkerListsAreIndependent) {
  auto a = Numbered(100, false, {{1, 50}}, {10, 20}, {30});
  a->loopMode = 1;
  a->loopInRelease = 1;
  a->halfBeatMarkers->AppendItem(new CCvBeatMarker(15));
  // The target starts with lists of its own, so the checks also prove that copying replaces the
  // old entries and does not add to them.
  auto b = Numbered(100, false, {{5, 9}}, {1}, {2, 3});
  b->CopyAllMarkers(*a);
  // Changing the source after the copy would show through if the two samples shared list items.
  a->loopZones->Item(0)->start = 7;
  a->beatMarkers->Item(0)->position = 11;
  EXPECT_EQ(ZonesOf(*b), (Pairs{{1, 50}}));
  EXPECT_EQ(b->loopMode, 1);
  EXPECT_EQ(b->loopInRelease, 1);
  EXPECT_EQ(PositionsOf(b->beatMarkers), (Positions{10, 20}));
  EXPECT_EQ(PositionsOf(b->halfBeatMarkers), Positions{15});
  EXPECT_EQ(PositionsOf(b->noteOnsets), Positions{30});
  // An empty source list empties this one.
  CCorvelSample empty;
  b->CopyNoteOnsets(empty);
  // The list object must still exist here, since it is read without a null check; only its items
  // are gone.
  EXPECT_EQ(b->noteOnsets->GetCount(), 0);
}

// Values are scaled by 32768, rounded with halves going away from zero, then clamped. So 1/65536
// gives 0.5 and becomes 1, 8192.5 becomes 8193, and 1.0 gives 32768, which does not fit and
// becomes 32767, while -1.0 fits exactly as -32768.
TEST(SampleEdits, CommitRoundsAndClampsTo16Bit) {
  struct Case {
    float in;
    int16_t out;
  } cases[] = {{1.0f, 32767},   {-1.0f, -32768}, {0.5f, 16384},       {-0.00001f, 0},
               {2.0f, 32767},   {-3.0f, -32768}, {8192.5f / 32768, 8193}, {-8192.5f / 32768, -8193},
               {1.0f / 65536, 1}, {-1.0f / 65536, -1}};
  auto s = Numbered(std::size(cases), true);
  // The view flag decides what CloneAsPlainSample makes: set, the floats are committed to 16 bits;
  // clear, they stay floats. A float copy of a 16-bit bank sample has it set, which brings such a
  // copy back to its old width.
  s->viewFlag = 1;
  for (size_t i = 0; i < std::size(cases); ++i) {
    s->SetFloatFrame(0, static_cast<int32_t>(i), cases[i].in);
    s->SetFloatFrame(1, static_cast<int32_t>(i), -cases[i].in);
  }
  s->loopZones->AppendItem(new CCvSampleLoopZone(1, 5));
  std::unique_ptr<CCorvelSample> plain(s->CloneAsPlainSample());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 2);
  EXPECT_EQ(plain->bytesPerChannel, 2 * plain->frameCount);
  EXPECT_EQ(ZonesOf(*plain), (Pairs{{1, 5}}));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(plain->GetShortFrame(0, static_cast<int32_t>(i)), cases[i].out) << cases[i].in;
    // The right channel holds the negated inputs. Its expected values cannot be had by negating
    // the table, because the range is not symmetric: 1.0 gives 32767 but -1.0 gives -32768.
    EXPECT_EQ(plain->GetShortFrame(1, static_cast<int32_t>(i)), CvFloatToShort(-cases[i].in));
  }
  // Without the view flag the floats are kept as they are; the copy owns them.
  s->viewFlag = 0;
  std::unique_ptr<CCorvelSample> floats(s->CloneAsPlainSample());
  // The source goes before the copy is read, so a copy that only pointed at its frames would fail
  // here.
  s.reset();
  EXPECT_EQ(floats->width, 4);
  EXPECT_EQ(floats->GetFloatFrame(0, 0), 1.0f);
  EXPECT_EQ(floats->GetFloatFrame(1, 4), -2.0f);
  // A 16-bit sample has no floats to commit.
  auto shorts = MakeSample(10, false, 2);
  EXPECT_EQ(shorts->CloneAsPlainSample(), nullptr);
}

// Arguments are destination, source and a count in frames. Moving 0..3 up by one must not read a
// frame already overwritten: a plain forward loop would spread the 0 over frames 1 to 4 instead of
// giving 0, 0, 1, 2, 3.
TEST(SampleEdits, MoveFramesHandlesOverlapInBothDirections) {
  struct Case {
    int32_t dst, src, count;
    std::vector<float> expect;
  } cases[] = {
      {1, 0, 4, {0, 0, 1, 2, 3, 5, 6, 7}},
      {0, 1, 4, {1, 2, 3, 4, 4, 5, 6, 7}},
      {4, 0, 4, {0, 1, 2, 3, 0, 1, 2, 3}},
      {2, 2, 4, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    std::vector<float> v = Ramp(0, 8);
    MoveFrames(v.data() + c.dst, v.data() + c.src, c.count);
    EXPECT_EQ(v, c.expect) << c.dst << " <- " << c.src;
  }
}

TEST(SampleEdits, ChannelDataAtSelection) {
  auto mono = Numbered(100, false);
  // A selection start of -1 must not give a pointer in front of the data; it is read as frame 0.
  // Asking a mono sample for channel 1 gives null, although its right block is the left one
  // elsewhere.
  mono->selectionStart = -1;
  EXPECT_EQ(mono->ChannelDataAtSelection(1), nullptr);
  EXPECT_EQ(mono->ChannelDataAtSelection(0), mono->LeftFloats());
  auto stereo = Numbered(100, true);
  stereo->selectionStart = 10;
  EXPECT_EQ(*stereo->ChannelDataAtSelection(1), 1010.0f);
  EXPECT_EQ(*stereo->ChannelDataAtSelection(0), 10.0f);
  auto shorts = MakeSample(10, false, 2);
  EXPECT_EQ(shorts->ChannelDataAtSelection(0), nullptr);
}

TEST(SampleEdits, MakeStereoAndConvertToFloat) {
  auto mono = Numbered(50, false, {{0, 80}});
  ASSERT_TRUE(mono->MakeStereo());
  EXPECT_EQ(mono->channelFlags, kCvChannelStereo);
  EXPECT_NE(mono->rightBlock, mono->leftBlock);
  EXPECT_EQ(FramesOf(*mono, 1), FramesOf(*mono, 0));
  EXPECT_EQ(ZonesOf(*mono), (Pairs{{0, 50}}));  // validated against the frame count
  // Writing to the right channel must leave the left alone, which proves that the new channel has
  // a block of its own and is not a second pointer to the first.
  mono->SetFloatFrame(1, 3, -1);
  EXPECT_EQ(mono->GetFloatFrame(0, 3), 3.0f);

  // A 16-bit mono sample stays mono with its one block.
  auto shorts = MakeSample(40, false, 2);
  EXPECT_FALSE(shorts->MakeStereo());
  EXPECT_EQ(shorts->channelFlags, kCvChannelMono);
  EXPECT_EQ(shorts->rightBlock, shorts->leftBlock);

  for (bool stereo : {false, true}) {
    auto s = MakeSample(300, stereo, 2);
    // The 16-bit values are saved first, as the conversion replaces them in the sample.
    std::vector<int16_t> before[2];
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
      for (int f = 0; f < 300; ++f) before[c].push_back(s->GetShortFrame(c, f));
    ASSERT_TRUE(s->ConvertToFloat());
    EXPECT_EQ(s->width, 4);
    EXPECT_EQ(s->bytesPerChannel, 1200);
    EXPECT_EQ(stereo, s->rightBlock != s->leftBlock);
    for (int c = 0; c < (stereo ? 2 : 1); ++c) {
      for (int f = 0; f < 300; ++f) ASSERT_EQ(s->GetFloatFrame(c, f), before[c][f] / 32768.0f);
      // One frame either side of the data must read as silence. These frames are not counted in
      // bytesPerChannel, which is 300 * 4 = 1200.
      EXPECT_EQ(s->GetFloatFrame(c, -1), 0.0f);
      EXPECT_EQ(s->GetFloatFrame(c, 300), 0.0f);
    }
  }
}

TEST(EditSample, FramesConstructorAndSelectionInterface) {
  bool ok = false;
  CCorvelEditSample s(1000, false, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(s.channelFlags, kCvChannelMono);
  EXPECT_EQ(s.rightBlock, s.leftBlock);
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.rate, 44100u);
  EXPECT_EQ(s.bytesPerChannel, 4000);
  EXPECT_EQ(s.GetSelectionStart(), 0);
  EXPECT_EQ(s.GetSelectionEnd(), 999);
  // Reading from -4 to 1003 covers four frames before and after the 1000, which must exist and be
  // zero too.
  for (int f = -4; f < 1004; ++f) ASSERT_EQ(s.GetFloatFrame(0, f), 0.0f);

  // The loop range is the play range, not the loop zones; the play end is
  // the selection's.
  s.loopZones->AppendItem(new CCvSampleLoopZone(5, 9));
  s.SetPlayRange(100, 199);
  s.selectionStart = 10;
  s.selectionEnd = 19;
  // The calls go through the selection interface, so they reach the edit sample's own answers.
  // Both ends come back exclusive: play range 100 to 199 loops to 200, and selection end 19 plays
  // to 20.
  CCorvelSampleSelection& sel = s;
  int32_t a = 0, b = 0;
  sel.GetLoopRange(&a, &b);
  EXPECT_EQ(a, 100);
  EXPECT_EQ(b, 200);
  EXPECT_EQ(sel.GetPlayStart(), 10);
  EXPECT_EQ(sel.GetPlayEnd(), 20);
  // A plain sample answers with its first zone and its length.
  CCorvelSample& plain = *MakeSample(300, false, 2).release();
  plain.loopZones->AppendItem(new CCvSampleLoopZone(5, 9));
  plain.selectionStart = 10;
  plain.selectionEnd = 19;
  plain.GetLoopRange(&a, &b);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 9);
  EXPECT_EQ(plain.GetPlayEnd(), 300);
  delete &plain;
}

// An empty edit or audition sample has nothing selected: the selection
// clamps below its first frame, start -2 and end -1, and no part of it reads
// as a selected frame.
TEST(EditSample, AnEmptySampleSelectsNothing) {
  bool ok = false;
  CCorvelEditSample edit(0, false, &ok);
  CCorvelAuditionSample audition(0, true);
  for (CCorvelSample* s : {static_cast<CCorvelSample*>(&edit), static_cast<CCorvelSample*>(&audition)}) {
    EXPECT_EQ(s->GetSelectionStart(), -2);
    EXPECT_EQ(s->GetSelectionEnd(), -1);
    // The length has to be 0 even though end - start + 1 would give 2 for this pair.
    EXPECT_EQ(s->GetSelectionLength(), 0);
    EXPECT_LT(s->GetSelectionEndFrame(), 0);
    // Set again, the selection stays below the first frame.
    s->SetSelectionStart(5);
    EXPECT_EQ(s->GetSelectionStart(), -1);
    s->SetSelectionEnd(7);
    // Setting the end also pushes the start from -1 down to -2, which keeps it below the end.
    EXPECT_EQ(s->GetSelectionEnd(), -1);
    EXPECT_EQ(s->GetSelectionStart(), -2);
  }
}

TEST(EditSample, FloatCopyOfBankSamples) {
  for (int16_t w : {int16_t{2}, int16_t{4}}) {
    auto bank = MakeSample(500, true, w);
    bank->loopZones->AppendItem(new CCvSampleLoopZone(10, 700));
    CCorvelEditSample copy(*bank, 7);
    ASSERT_TRUE(copy.HasFrames());
    EXPECT_EQ(copy.width, 4);
    EXPECT_EQ(copy.viewValue, 7);
    EXPECT_EQ(copy.viewFlag, w == 2 ? 1 : 0);
    // The zone end of 700 lies beyond the 500 frames and is cut to them while copying.
    EXPECT_EQ(ZonesOf(copy), (Pairs{{10, 500}}));
    for (int c = 0; c < 2; ++c)
      for (int f = 0; f < 500; ++f) {
        const float expect = w == 2 ? bank->GetShortFrame(c, f) / 32768.0f : bank->GetFloatFrame(c, f);
        ASSERT_EQ(copy.GetFloatFrame(c, f), expect);
      }
    // The copy owns its frames.
    copy.SetFloatFrame(0, 0, 0.25f);
    EXPECT_NE(bank->GetChannelData(0), copy.GetChannelData(0));
  }
  // The plain copy keeps the source's width.
  auto bank = MakeSample(64, false, 2);
  CCorvelEditSample same(*bank);
  EXPECT_EQ(same.width, 2);
  EXPECT_EQ(same.GetShortFrame(0, 63), bank->GetShortFrame(0, 63));
}

TEST(EditSample, WriteWithSelectionIsLittleEndianAndRestoresTheOrder) {
  auto s = Numbered(16, false);
  s->selectionStart = 3;
  // The end lies far outside the 16 frames on purpose: its four bytes all differ, so the order
  // they are written in can be seen, and it must be stored without clamping.
  s->selectionEnd = 0x01020304;
  auto m = NewMemoryStream();
  m->SetByteOrder(kCorvelBigEndian);
  s->WriteWithSelection(m.get(), kCvTagOwnSample);
  EXPECT_EQ(m->GetByteOrder(), kCorvelBigEndian);
  auto bytes = StreamBytes(*m);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{3, 0, 0, 0, 4, 3, 2, 1}));
  // The body after the selection reads back as the sample.
  m->Seek(8);
  // The selection takes two 32-bit values, so the sample body starts at byte 8 and its length is
  // the stream's size less 8.
  CCorvelSample back(m.get(), kCvTagOwnSample, CorvelGuid{}, -1, kCvReadAll, static_cast<int64_t>(bytes.size() - 8));
  EXPECT_EQ(back.frameCount, 16);
  EXPECT_EQ(back.GetFloatFrame(0, 15), 15.0f);
}

}  // namespace

namespace {

TEST(AuditionCopy, SharesTheBankSamplesFramesAndAnswersWithItsSelection) {
  for (bool stereo : {false, true}) {
    auto bank = MakeSample(800, stereo, 2);
    bank->loopZones->AppendItem(new CCvSampleLoopZone(5, 600));
    const int16_t last = bank->GetShortFrame(stereo ? 1 : 0, 799);
    {
      // The copy lives in an inner scope so that its destructor runs before the bank sample is
      // read again. It points at the same blocks, so freeing them there would leave the bank
      // sample with dead frames.
      CCorvelAuditionSample2 copy(*bank);
      EXPECT_EQ(copy.GetChannelData(0), bank->GetChannelData(0));
      EXPECT_EQ(copy.GetChannelData(1), bank->GetChannelData(1));
      EXPECT_EQ(stereo, copy.GetChannelData(0) != copy.GetChannelData(1));
      EXPECT_EQ(copy.frameCount, 800);
      EXPECT_EQ(copy.GetName(), bank->GetName());
      copy.selectionStart = 100;
      copy.selectionEnd = 299;
      copy.SetPlayRange(10, 19);
      CCorvelSampleSelection& sel = copy;
      int32_t a = 0, b = 0;
      sel.GetLoopRange(&a, &b);
      EXPECT_EQ(a, 10);
      EXPECT_EQ(b, 20);
      EXPECT_EQ(sel.GetPlayStart(), 100);
      EXPECT_EQ(sel.GetPlayEnd(), 300);
      EXPECT_EQ(bank->GetSelectionStart(), -1);  // the selection is the copy's own
    }
    EXPECT_EQ(bank->GetShortFrame(stereo ? 1 : 0, 799), last);
    EXPECT_TRUE(bank->HasFrames());
  }
  // A bank sample without frames gives a copy without frames.
  CCorvelSample empty;
  CCorvelAuditionSample2 none(empty);
  EXPECT_FALSE(none.HasFrames());
}

}  // namespace
