/*
 * Tests CDiskEditSample, an edit sample whose float frames live in a temporary file that can be
 * mapped into memory. The fixture points the recording folder setting at a test folder, so each
 * sample made here puts its file there, and the tests compare that file's raw floats with the
 * frames of the source. They cover samples copied from others and samples read from a recorded
 * stream, mapped and unmapped, then the copies made from them. Destroying a sample must remove its
 * file, which is why samples are kept in short scopes and the folder is checked afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "SampleTestUtil.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "samples/DiskEditSample.h"
#include "support/TestRegistry.h"

namespace {

// A sample that answers as streamed: its frames are taken with CopyRawChannel.
class StreamedStandIn : public CCorvelSample {
 public:
  bool IsStreamed() override { return true; }
};

class DiskEditSampleTest : public ::testing::Test {
 protected:
  // The setting has to be in place before a sample is constructed. The folder itself is not made
  // here; that is left to the sample.
  void SetUp() override {
    folder = reg.dir() / "rec";
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
    ASSERT_EQ(key.SetString(u"Recording Directory", folder.u16string()), kOsRegOk);
  }
  // The folder may not exist yet, for instance when no sample has needed a file, and that counts
  // as no files.
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::exists(folder))
      for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path());
    return out;
  }
  // The file has no header, so its bytes are taken directly as floats; a remainder of fewer than 4
  // bytes is dropped.
  static std::vector<float> FileFloats(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return f;
  }
  // Checks a file's channel blocks: 4 zeros, the frames, 64 zeros each.
  static void ExpectBlocks(const std::vector<float>& file, int32_t frames,
                           const std::vector<std::vector<float>>& channels) {
    // 68 is the 4 zeros before and the 64 after the frames. Channels lie one after the other, so
    // channel c starts at c × (frames + 68) floats.
    ASSERT_EQ(file.size(), channels.size() * (frames + 68u));
    for (size_t c = 0; c < channels.size(); ++c) {
      const float* b = file.data() + c * (frames + 68);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(b[k], 0.0f);
      for (int32_t f = 0; f < frames; ++f) ASSERT_EQ(b[4 + f], channels[c][f]) << "channel " << c << " frame " << f;
      for (int k = 0; k < 64; ++k) EXPECT_EQ(b[4 + frames + k], 0.0f);
    }
  }
  // 16-bit frames are divided by 32768, so the source of a copy and its widened float frames can
  // be compared for exact equality.
  static std::vector<float> Channel(CCorvelSample& s, int c) {
    std::vector<float> out;
    for (int32_t f = 0; f < s.frameCount; ++f)
      out.push_back(s.width == 4 ? s.GetFloatFrame(c, f) : s.GetShortFrame(c, f) / 32768.0f);
    return out;
  }

  TestRegistry reg;
  std::filesystem::path folder;
};

TEST_F(DiskEditSampleTest, CopyOfAFloatSampleRoundTripsAndLeavesNoFile) {
  auto source = MakeSample(1000, true, 4);
  source->loopZones->AppendItem(new CCvSampleLoopZone(10, 900));
  source->viewFlag = 1;
  std::filesystem::path path;
  {
    bool ok = false;
    CDiskEditSample s(*source, &ok);
    ASSERT_TRUE(ok);
    path = s.GetTempPath();
    EXPECT_EQ(path.parent_path(), folder);
    EXPECT_EQ(path.filename().string().substr(0, 3), "KDS");
    EXPECT_EQ(path.extension(), ".tmp");
    // Made this way, the sample has written its file but holds no mapping, so its frame pointers
    // must be null until MapFile is called.
    EXPECT_FALSE(s.IsMapped());
    EXPECT_EQ(s.leftBlock, nullptr);
    EXPECT_EQ(s.LeftFloats(), nullptr);
    // Two channels of 1000 + 68 floats at 4 bytes each.
    EXPECT_EQ(std::filesystem::file_size(path), 8544u);
    ExpectBlocks(FileFloats(path), 1000, {Channel(*source, 0), Channel(*source, 1)});

    ASSERT_TRUE(s.MapFile());
    // The mapping alone is not enough: the frame pointers are set from it by this separate call.
    s.UpdateFramePointers();
    // The left block takes 1068 × 4 = 4272 bytes, and the 4 zeros ahead of the right channel's
    // frames add 16.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s.RightFloats()) - s.leftBlock, 4288);
    EXPECT_EQ(Channel(s, 0), Channel(*source, 0));
    EXPECT_EQ(Channel(s, 1), Channel(*source, 1));
    EXPECT_EQ(s.viewFlag, 1);
    // Frames written through the mapping reach the file.
    s.SetFloatFrame(1, 0, 0.125f);
    s.UnmapFile();
    // Index 1068 + 4 is frame 0 of the right channel. The file is read after UnmapFile, when the
    // change must have reached it.
    EXPECT_EQ(FileFloats(path)[1068 + 4], 0.125f);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(Files().empty());
}

TEST_F(DiskEditSampleTest, RecordingsOfOneAndTwoChannels) {
  struct Case {
    std::string name;
    int32_t frames, channels, streamFrames;
    bool ok;
  } cases[] = {
      {"stereo", 5000, 2, 5000, true},
      {"mono", 5000, 1, 5000, true},
      {"longer stream", 100, 2, 150, true},
      {"stereo short by a frame", 5000, 2, 4999, false},
      {"mono short by a frame", 5000, 1, 4999, false},
      {"empty stream", 10, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> interleaved;
    std::vector<std::vector<float>> channels(c.channels);
    for (int32_t f = 0; f < c.streamFrames; ++f)
      for (int32_t ch = 0; ch < c.channels; ++ch) {
        // Each channel gets its own frequency, so a mistake in taking the interleaved frames apart
        // cannot go unnoticed.
        const float v = static_cast<float>(std::sin(f * 0.01 * (ch + 1))) * 0.7f;
        interleaved.push_back(v);
        if (f < c.frames) channels[ch].push_back(v);
      }
    ByteStream in(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(interleaved.data()),
                                       reinterpret_cast<uint8_t*>(interleaved.data() + interleaved.size())));
    // Starts as the opposite of the expected result, so the constructor has to set it in both
    // directions.
    bool ok = !c.ok;
    auto s = std::make_unique<CDiskEditSample>(c.frames, c.channels, &in.stream, &ok);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_TRUE(s->IsMapped());
      EXPECT_EQ(s->viewFlag, 1);
      EXPECT_EQ(s->width, 4);
      EXPECT_EQ(s->IsStereo(), c.channels == 2);
      EXPECT_EQ(std::filesystem::file_size(s->GetTempPath()), c.channels * (c.frames + 68u) * 4);
      ExpectBlocks(FileFloats(s->GetTempPath()), c.frames, channels);
      for (int32_t ch = 0; ch < c.channels; ++ch) EXPECT_EQ(Channel(*s, ch), channels[ch]);
      if (c.channels == 1) {
        // A mono sample has one block in the file, and both channel pointers refer to it.
        EXPECT_EQ(s->rightBlock, s->leftBlock);
      }
    }
    // A construction that failed must leave no file behind either, so the folder is checked in
    // both cases.
    s.reset();
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(DiskEditSampleTest, MappedCopiesWidenAndFillFromAnySource) {
  struct Case {
    std::string name;
    int16_t width;
    bool stereo, streamed, unmapAfter;
  } cases[] = {
      {"16-bit mono", 2, false, false, false},  {"16-bit stereo", 2, true, false, true},
      {"float stereo", 4, true, false, false},  {"streamed 16-bit stereo", 2, true, true, false},
      {"streamed float mono", 4, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = MakeSample(700, c.stereo, c.width);
    std::unique_ptr<CCorvelSample> source = std::move(made);
    if (c.streamed) {
      auto s = std::make_unique<StreamedStandIn>();
      s->width = c.width;
      s->frameCount = 700;
      // AllocateFrameBlocks is given no size, so width, frame count, bytes per channel and channel
      // flags must be set before it is called.
      s->bytesPerChannel = c.width * 700;
      s->channelFlags = c.stereo ? kCvChannelStereo : kCvChannelMono;
      ASSERT_TRUE(s->AllocateFrameBlocks(nullptr));
      for (int ch = 0; ch < (c.stereo ? 2 : 1); ++ch)
        std::memcpy(s->GetChannelData(ch), source->GetChannelData(ch), c.width * 700);
      // The made sample is freed by this move, so its frames must have been copied by now.
      source = std::move(s);
    }
    std::vector<std::vector<float>> expect;
    for (int ch = 0; ch < (c.stereo ? 2 : 1); ++ch) expect.push_back(Channel(*source, ch));
    bool ok = false;
    CDiskEditSample s(*source, &ok, c.unmapAfter, false);
    ASSERT_TRUE(ok);
    EXPECT_EQ(s.width, 4);
    // 700 frames of 4 bytes, whatever the width of the source: 16-bit frames are widened.
    EXPECT_EQ(s.bytesPerChannel, 2800);
    EXPECT_EQ(s.IsMapped(), !c.unmapAfter);
    ExpectBlocks(FileFloats(s.GetTempPath()), 700, expect);
    if (!c.unmapAfter) {
      EXPECT_EQ(Channel(s, 0), expect[0]);
    }
  }
  EXPECT_TRUE(Files().empty());

  // Without a file only the attributes come along.
  auto source = MakeSample(10, false, 2);
  bool ok = false;
  // The last argument leaves out the file. That still counts as success, but there is neither a
  // path nor any frames.
  CDiskEditSample none(*source, &ok, false, true);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(none.GetTempPath().empty());
  EXPECT_FALSE(none.HasFrames());
  EXPECT_TRUE(Files().empty());
}

TEST_F(DiskEditSampleTest, CopyResizedFromTheMappingOrTheFile) {
  auto source = MakeSample(400, true, 4);
  // The onset at 350 lies past the end when the copy is cut to 300 frames, while the one at 100
  // fits into each of the sizes below.
  source->noteOnsets->AppendItem(new CCvNoteOnset(100, 1.0f));
  source->noteOnsets->AppendItem(new CCvNoteOnset(350, 1.0f));
  struct Case {
    int32_t frames;
    bool mapped, adjust;
    int32_t selStart, selEnd, expectStart, expectEnd;
    std::vector<int32_t> onsets;
  } cases[] = {
      {300, true, true, -1, -1, 0, 299, {100}},    {300, false, true, 50, 350, 50, 299, {100}},
      {600, false, true, 350, 380, 350, 380, {100, 350}}, {600, true, false, 390, 395, 390, 395, {100, 350}},
      {200, true, false, 250, 300, 199, 199, {100, 350}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + (c.mapped ? " mapped" : " unmapped"));
    bool ok = false;
    CDiskEditSample s(*source, &ok, !c.mapped, false);
    ASSERT_TRUE(ok);
    s.selectionStart = c.selStart;
    s.selectionEnd = c.selEnd;
    std::unique_ptr<CCorvelEditSample> copy(s.CopyResized(c.frames, 0, c.adjust));
    ASSERT_TRUE(copy);
    // An unmapped sample has to get at its file for the copy, and must be unmapped again
    // afterwards.
    EXPECT_EQ(s.IsMapped(), c.mapped);
    EXPECT_EQ(copy->frameCount, c.frames);
    EXPECT_EQ(copy->width, 4);
    EXPECT_TRUE(copy->IsStereo());
    for (int ch = 0; ch < 2; ++ch)
      for (int32_t f = 0; f < c.frames; ++f)
        ASSERT_EQ(copy->GetFloatFrame(ch, f), f < 400 ? source->GetFloatFrame(ch, f) : 0.0f) << ch << " " << f;
    EXPECT_EQ(copy->selectionStart, c.expectStart);
    EXPECT_EQ(copy->selectionEnd, c.expectEnd);
    std::vector<int32_t> onsets;
    for (int32_t i = 0; i < copy->noteOnsets->GetCount(); ++i) onsets.push_back(copy->noteOnsets->Item(i)->position);
    EXPECT_EQ(onsets, c.onsets);
  }
}

TEST_F(DiskEditSampleTest, CopyToNewSampleAndCommit) {
  auto source = MakeSample(500, true, 2);
  for (bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "unmapped");
    bool ok = false;
    CDiskEditSample s(*source, &ok, !mapped, false);
    ASSERT_TRUE(ok);
    std::unique_ptr<CCorvelSample> whole(s.CopyToNewSample());
    ASSERT_TRUE(whole);
    // Copying must leave the mapping as it found it, including the null block pointer of an
    // unmapped sample.
    EXPECT_EQ(s.IsMapped(), mapped);
    EXPECT_EQ(s.leftBlock != nullptr, mapped);
    EXPECT_EQ(whole->GetName(), u"New Sample");
    EXPECT_EQ(whole->frameCount, 500);
    EXPECT_TRUE(whole->IsStereo());
    EXPECT_EQ(whole->selectionStart, 0);
    EXPECT_EQ(whole->selectionEnd, 499);
    EXPECT_EQ(Channel(*whole, 1), Channel(*source, 1));

    // The right channel of frames 100 ... 199 as a mono sample.
    s.selectionStart = 100;
    // The selection's end is included, so 100 to 199 gives 100 frames.
    s.selectionEnd = 199;
    // Left off and right on: only the right channel is copied, and it becomes channel 0 of the
    // mono sample.
    s.SetChannelFlags(0, 1);
    std::unique_ptr<CCorvelSample> part(s.CopyToNewSample());
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->IsStereo());
    EXPECT_EQ(part->frameCount, 100);
    EXPECT_EQ(part->GetFloatFrame(0, 0), source->GetShortFrame(1, 100) / 32768.0f);
  }
  // The commit of a mapped copy of a 16-bit sample gives the 16-bit frames back.
  bool ok = false;
  CDiskEditSample s(*source, &ok, false, false);
  ASSERT_TRUE(ok);
  s.viewFlag = 1;
  std::unique_ptr<CCorvelSample> plain(s.CloneAsPlainSample());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 2);
  for (int ch = 0; ch < 2; ++ch)
    for (int32_t f = 0; f < 500; ++f) ASSERT_EQ(plain->GetShortFrame(ch, f), source->GetShortFrame(ch, f));
  // A plain copy of the mapped sample never reads past the file's blocks.
  CCorvelSample copy(s);
  EXPECT_EQ(Channel(copy, 1), Channel(*source, 1));
  // Frame 570 lies beyond the 64 zeros that close the right channel, the last block of the file.
  // The copy must hold its own memory there, filled with zeros.
  EXPECT_EQ(copy.GetFloatFrame(1, 500 + 70), 0.0f);
}

TEST_F(DiskEditSampleTest, NoFolderMeansNoSample) {
  // A recording folder that cannot be made (its parent is a file).
  WriteFile(reg.dir() / "plain", {1, 2, 3});
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  // With a plain file in the parent's place no folder can be created below it, so both forms of
  // the constructor have to report failure.
  ASSERT_EQ(key.SetString(u"Recording Directory", (reg.dir() / "plain" / "rec").u16string()), kOsRegOk);
  auto source = MakeSample(100, false, 4);
  bool ok = true;
  CDiskEditSample a(*source, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(a.GetTempPath().empty());
  // Set back to true so that the second constructor has to clear it itself.
  ok = true;
  CDiskEditSample b(*source, &ok, false, false);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(b.IsMapped());
  // A 16-bit source has no floats for the unmapped copy.
  bool ok2 = true;
  auto shorts = MakeSample(10, false, 2);
  CDiskEditSample c(*shorts, &ok2);
  EXPECT_FALSE(ok2);
}

}  // namespace
