// The object clipboard: copies by object number and in copy order, replaced
// by the next copy; samples with their frames.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/CorvelClipboard.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"

namespace {

// Both sizes are set before AllocateFrameBlocks, which gets no size as an argument: 50 frames of 2
// bytes make 100 bytes per channel. The value 1234 at channel 0, frame 7 is the mark by which the
// tests recognise copied frames; the right channel gets no mark.
CCorvelSample* Sample(bool stereo) {
  auto* s = new CCorvelSample;
  s->width = 2;
  s->frameCount = 50;
  s->bytesPerChannel = 100;
  s->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  s->AllocateFrameBlocks(nullptr);
  s->SetShortFrame(0, 7, 1234);
  return s;
}

// Gives every test the same bank: presets 3, 5 and 7, with the voices, zones and link inside
// preset 5, a mono sample at 2 and a multisetup at 1. Objects made with new pass to the bank's
// lists, so nothing is deleted here.
class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    CCorvelData* bank = manager.GetBank();
    for (int32_t p : {3, 5, 7}) {
      auto* preset = new CCorvelPreset;
      preset->transpose = static_cast<int8_t>(p);
      bank->presets->ReplaceAt(preset, p);
    }
    CCorvelPreset* edited = bank->presets->GetPreset(5);
    // Starts at 1 because a new preset already brings a voice with group 0. After the loop, voices
    // 0, 1 and 2 carry groups 0, 1 and 2, so a group tells which voice was copied.
    for (int32_t v = 1; v < 3; ++v) {
      auto* voice = new CCorvelVoice;
      voice->group = static_cast<uint8_t>(v);
      edited->GetVoices()->Append(voice);
    }
    auto* link = new CCorvelVoice;
    link->GetOscillator()->linkFlag = 1;
    edited->GetLinks()->Append(link);
    // Empties voice 1 first, so that zone z below lands at index z and holds sample index 10 + z.
    // RemoveAt gives the zone back to the caller, hence the delete.
    CCorvelSampleZoneList* zones = edited->GetVoices()->GetVoice(1)->GetZones();
    while (zones->GetCount() > 0) delete zones->RemoveAt(0);
    for (int16_t z = 0; z < 3; ++z) {
      auto* zone = new CCorvelSampleZone;
      zone->sampleIndex = static_cast<int16_t>(10 + z);
      edited->GetVoices()->GetVoice(1)->GetZones()->AppendZone(zone);
    }
    bank->samples->ReplaceAt(Sample(false), 2);
    bank->multisetups->ReplaceAt(new CCorvelMultiSetup, 1);
  }

  // Declared before the clipboard, so the manager is built first and destroyed last.
  CCorvelDataManager manager{false, 64, 22050, nullptr};
  CCorvelClipboard clipboard;
};

TEST_F(Clipboard, ObjectsKeepTheirNumbersOrTheirOrder) {
  EXPECT_EQ(gCorvelClipboard, &clipboard);
  // The highest number found decides the list's size: 7 gives eight slots, 0 to 7, and 40, which
  // the bank lacks, adds none.
  clipboard.CopyObjects(&manager, CCorvelClipboard::kPresets, {7, 3, 40}, -1, -1);
  ASSERT_NE(clipboard.presets, nullptr);
  EXPECT_EQ(clipboard.presets->GetCount(), 8);
  for (int32_t i = 0; i < 8; ++i) {
    const CCorvelPreset* p = clipboard.presets->GetPreset(i);
    if (i == 3 || i == 7) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->transpose, i);
      // A different pointer with an equal transpose shows a real copy, not a second reference to
      // the bank's preset.
      EXPECT_NE(p, manager.GetBank()->presets->GetPreset(i));
    } else {
      EXPECT_EQ(p, nullptr);
    }
  }
  EXPECT_EQ(clipboard.voices, nullptr);

  clipboard.Clear();
  // Voices are packed without gaps. Asking for 2, 0 and 9 of preset 5 gives voices 0 and 2 in the
  // preset's order, not the order asked for, and 9 is dropped.
  clipboard.CopyObjects(&manager, CCorvelClipboard::kVoices, {2, 0, 9}, 5, -1);
  ASSERT_NE(clipboard.voices, nullptr);
  ASSERT_EQ(clipboard.voices->GetCount(), 2);
  EXPECT_EQ(clipboard.voices->GetVoice(0)->group, 0);
  EXPECT_EQ(clipboard.voices->GetVoice(1)->group, 2);
  EXPECT_EQ(clipboard.presets, nullptr);

  clipboard.Clear();
  // The last two arguments name preset 5 and its voice 1. Zones 2 and 1 come out ascending, as
  // sample indices 11 and 12.
  clipboard.CopyObjects(&manager, CCorvelClipboard::kZones, {2, 1}, 5, 1);
  ASSERT_NE(clipboard.zones, nullptr);
  ASSERT_EQ(clipboard.zones->GetCount(), 2);
  EXPECT_EQ(clipboard.zones->GetZone(0)->sampleIndex, 11);
  EXPECT_EQ(clipboard.zones->GetZone(1)->sampleIndex, 12);

  clipboard.Clear();
  // No Clear between these calls: links and multisetups must stay side by side, while the missing
  // preset and the null manager must leave their lists null.
  clipboard.CopyObjects(&manager, CCorvelClipboard::kLinks, {0}, 5, -1);
  clipboard.CopyObjects(&manager, CCorvelClipboard::kMultiSetups, {1}, -1, -1);
  clipboard.CopyObjects(&manager, CCorvelClipboard::kVoices, {0}, 6, -1);  // no preset 6
  clipboard.CopyObjects(nullptr, CCorvelClipboard::kPresets, {3}, -1, -1);
  ASSERT_NE(clipboard.links, nullptr);
  EXPECT_EQ(clipboard.links->GetCount(), 1);
  ASSERT_NE(clipboard.multiSetups, nullptr);
  EXPECT_NE(clipboard.multiSetups->GetAt(1), nullptr);
  EXPECT_EQ(clipboard.voices, nullptr);
  EXPECT_EQ(clipboard.presets, nullptr);
}

TEST_F(Clipboard, SamplesAreCopiedWithTheirFrames) {
  clipboard.CopyObjects(&manager, CCorvelClipboard::kSamples, {2, 4}, -1, -1);  // nothing at 4
  ASSERT_NE(clipboard.samples, nullptr);
  CCorvelSample* copy = clipboard.samples->GetSample(2);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, manager.GetBank()->samples->GetSample(2));
  EXPECT_EQ(copy->GetShortFrame(0, 7), 1234);
  EXPECT_EQ(clipboard.samples->GetSample(4), nullptr);

  CCorvelSample* own = Sample(false);
  // The list takes this very pointer, not a copy, so the test does not delete it. The earlier list
  // with sample 2 gives way to one of two slots, with slot 0 empty.
  clipboard.SetSample(own);
  EXPECT_EQ(clipboard.samples->GetCount(), 2);
  EXPECT_EQ(clipboard.samples->GetAt(0), nullptr);
  EXPECT_EQ(clipboard.samples->GetSample(1), own);
}

// The process's platform whose large blocks (sample frame memory) run out
// at chosen calls, counted from 1 while it is in place.
class FramesRunOut : public CCorvelPCPlatform {
 public:
  void* AllocLargeBlock(uint32_t bytes) override {
    // The counter goes up before the lookup, so the first call is number 1, and a refused call
    // uses up its number too.
    return failing.count(++calls) ? nullptr : CCorvelPCPlatform::AllocLargeBlock(bytes);
  }
  std::set<int> failing;
  int calls = 0;
};

// Puts a platform in place for a scope (declared before it, so that the
// platform's own destructor has run when the old one comes back).
class PlatformInPlace {
 public:
  // Remembers the pointer at construction, so Use may come later, or more than once, and the
  // destructor still restores the first one.
  PlatformInPlace() : saved_(gCorvelPlatform) {}
  void Use(CCorvelPlatform* platform) { gCorvelPlatform = platform; }
  ~PlatformInPlace() { gCorvelPlatform = saved_; }

 private:
  CCorvelPlatform* saved_;
};

TEST_F(Clipboard, SampleCopyWithoutFrameMemoryIsReportedAndLeavesNoEntry) {
  CCorvelData* bank = manager.GetBank();
  bank->samples->ReplaceAt(Sample(true), 4);
  bank->samples->ReplaceAt(Sample(false), 6);
  // The numbers of the large blocks each copy asks for: mono 2 one, stereo 4 two, mono 6 one.
  struct Case {
    const char* name;
    // Counted over the whole copy: 1 is sample 2, 2 and 3 are the left and right of sample 4, and
    // 4 is sample 6. So {1, 4} leaves only sample 4.
    std::set<int> failing;
    bool reported;
    std::set<int32_t> held;
  } cases[] = {
      {"allThere", {}, true, {2, 4, 6}},
      {"monoFirst", {1}, false, {4, 6}},
      {"stereoLeft", {2}, false, {2, 6}},
      {"stereoRight", {3}, false, {2, 6}},
      {"twoFail", {1, 4}, false, {4}},
  };
  for (const Case& c : cases) {
    clipboard.Clear();
    // Made under the normal platform, so its allocations do not shift the call numbers. It is also
    // the entry that a failed sample copy must not disturb.
    clipboard.CopyObjects(&manager, CCorvelClipboard::kPresets, {3}, -1, -1);
    bool reported;
    {
      PlatformInPlace swap;
      // A new object for each case starts the count at 0 again.
      FramesRunOut platform;
      platform.failing = c.failing;
      swap.Use(&platform);
      reported = clipboard.CopyObjects(&manager, CCorvelClipboard::kSamples, {2, 4, 6}, -1, -1);
    }
    EXPECT_EQ(reported, c.reported) << c.name;
    ASSERT_NE(clipboard.samples, nullptr) << c.name;
    std::set<int32_t> held;
    // Goes through all slots, so an entry left behind by a failed copy would show up in held as an
    // extra number.
    for (int32_t i = 0; i < clipboard.samples->GetCount(); ++i) {
      CCorvelSample* s = clipboard.samples->GetSample(i);
      if (!s) continue;
      held.insert(i);
      // Whatever is held is a whole copy.
      EXPECT_TRUE(s->HasFrames()) << c.name << " " << i;
      EXPECT_EQ(s->GetShortFrame(0, 7), 1234) << c.name << " " << i;
      // Equal pointers would mean that the right channel merely shares the left one's memory.
      if (s->IsStereo()) {
        EXPECT_NE(s->rightBlock, s->leftBlock) << c.name;
      }
    }
    EXPECT_EQ(held, c.held) << c.name;
    // The copy of the other kind made before is still there.
    ASSERT_NE(clipboard.presets, nullptr) << c.name;
    EXPECT_NE(clipboard.presets->GetPreset(3), nullptr) << c.name;
  }
  // With a null first argument there is nothing to copy, and that does not count as a failure.
  EXPECT_TRUE(clipboard.CopySample(nullptr, 1));
}

// Uses no fixture, since the fixture's own clipboard would also set the process pointer.
TEST(ClipboardLifetime, TheProcessPointerGoesWithIt) {
  {
    CCorvelClipboard c;
    EXPECT_EQ(gCorvelClipboard, &c);
  }
  EXPECT_EQ(gCorvelClipboard, nullptr);
}

}  // namespace
