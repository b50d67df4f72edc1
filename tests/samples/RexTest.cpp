#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioMeasure.h"
#include "SampleTestUtil.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/RexImport.h"
#include "support/TestDirs.h"

namespace {

// The subfolders stand for different situations, such as a library that binds in "ok" and one
// reported as too old in "old"; a test picks one with SetLibraryFolder.
const std::filesystem::path kStubs = std::filesystem::path(TARROW_BINARY_DIR) / "rexstub";

struct Slice {
  // In frames; a loop whose slices all have length 0 counts as having no active slices.
  int32_t length;
  int32_t kind;  // 0 a decaying sine of `value` Hz, 1 the constant `value`
  float value;
};

// A loop file in the stand-in library's own format.
std::vector<uint8_t> LoopFile(int32_t channels, int32_t rate, int32_t bits, const std::vector<Slice>& slices) {
  Bytes b;
  b.tag("RXST").u32(channels).u32(rate).u32(bits).u32(static_cast<uint32_t>(slices.size()));
  for (const Slice& s : slices) {
    uint32_t v;
    // Copies the float's bit pattern; a plain assignment would turn 220.5f into the integer 220.
    std::memcpy(&v, &s.value, 4);
    b.u32(s.length).u32(s.kind).u32(v);
  }
  return b.b;
}

// Whether the library file in the folder is loaded in this process now.
bool IsLoaded(const std::filesystem::path& file) {
  // RTLD_NOLOAD loads nothing and yields a handle only if the library is already there. That
  // handle adds a reference, so without the dlclose the check itself would keep the library
  // loaded.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

class RexImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RexImport::SetLibraryFolder(kStubs / "ok");
    // The lambda captures nothing and finds the fixture through its last argument, the pointer
    // registered here.
    RexImport::SetMessageCallback(
        [](const std::u16string& caption, const std::u16string& text, void* self) {
          auto* t = static_cast<RexImportTest*>(self);
          t->captions.push_back(caption);
          t->messages.push_back(text);
        },
        this);
  }
  // A test that stops at an ASSERT may leave binds behind, so they are released until the count is
  // 0. The callback has to go as well, since it holds a pointer to a fixture that is about to be
  // destroyed.
  void TearDown() override {
    while (RexImport::GetBindCount() > 0) RexImport::Unbind();
    RexImport::SetMessageCallback(nullptr, nullptr);
    RexImport::SetLibraryFolder({});
  }
  int32_t Import(CCorvelSample& s, const std::vector<uint8_t>& file, int32_t mode = RexImport::kModeRender) {
    ByteStream in(file);
    ::testing::internal::CaptureStdout();
    // Nothing may return between the start and the end of the capture, as googletest allows one
    // capture of stdout at a time. The printed text is that of the latest import only, whereas
    // messages pile up until a test clears them.
    const int32_t r = RexImport::ImportFile(&s, &in.stream, mode);
    printed = ::testing::internal::GetCapturedStdout();
    return r;
  }
  std::vector<std::u16string> captions, messages;
  std::string printed;
};

std::vector<int32_t> OnsetPositions(const CCorvelSample& s) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < s.noteOnsets->GetCount(); ++i) out.push_back(s.noteOnsets->Item(i)->position);
  return out;
}

TEST_F(RexImportTest, SlicesLaidEndToEndWithOneOnsetEach) {
  // The lengths add up to 6500 frames and put the onsets at 0, 1000 and 1000 + 4000 = 5000.
  const std::vector<Slice> slices = {{1000, 0, 220.0f}, {4000, 0, 440.0f}, {1500, 0, 880.0f}};
  CCorvelSample s;
  ASSERT_EQ(Import(s, LoopFile(2, 48000, 24, slices)), RexImport::kOk);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(s.frameCount, 6500);
  // A 24-bit loop comes in as floats, four bytes a sample.
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.rate, 48000u);
  EXPECT_EQ(s.channelFlags, kCvChannelStereo);
  EXPECT_NE(s.leftBlock, s.rightBlock);
  EXPECT_EQ(OnsetPositions(s), (std::vector<int32_t>{0, 1000, 5000}));
  const float* left = s.LeftFloats();
  const float* right = s.RightFloats();
  int32_t p = 0;
  for (size_t i = 0; i < slices.size(); ++i) {
    const CCvNoteOnset* n = s.noteOnsets->Item(static_cast<int32_t>(i));
    EXPECT_EQ(n->key, 60);
    EXPECT_EQ(n->metricLevel, -1);
    // Each slice starts at its onset with its own tone, and the strength is
    // the peak of the two channels' mean.
    EXPECT_NEAR(MeasureFrequency(left + p, slices[i].length, 48000), slices[i].value, slices[i].value * 0.01);
    // Starting at 0 and taking no absolute value, the peak counts positive means only. The right
    // channel has half the left one's level, so a left sample of 0.8 with 0.4 on the right gives
    // 0.6.
    float peak = 0;
    for (int32_t k = 0; k < slices[i].length; ++k) peak = std::max(peak, (left[p + k] + right[p + k]) * 0.5f);
    EXPECT_FLOAT_EQ(n->strength, peak);
    EXPECT_NEAR(Rms(right + p, 0, slices[i].length), 0.5 * Rms(left + p, 0, slices[i].length), 1e-4);
    p += slices[i].length;
  }
  EXPECT_FALSE(IsLoaded(kStubs / "ok" / "REX Shared Library.so"));
}

TEST_F(RexImportTest, SixteenBitSlicesRoundAndClamp) {
  // Samples are scaled by 32768: 1.0 would give 32768 and is held at 32767, 0.5 gives 16384, and
  // -0.00001 gives about -0.33, which becomes 0 and not -1.
  struct Case {
    float in;
    int16_t out;
  } cases[] = {{1.0f, 32767}, {0.5f, 16384}, {-1.0f, -32768}, {-2.0f, -32768}, {3.0f, 32767}, {-0.00001f, 0}};
  std::vector<Slice> slices;
  for (const Case& c : cases) slices.push_back({3, 1, c.in});
  CCorvelSample s;
  ASSERT_EQ(Import(s, LoopFile(1, 44100, 16, slices)), RexImport::kOk);
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(s.channelFlags, kCvChannelMono);
  EXPECT_EQ(s.rightBlock, s.leftBlock);
  // Slice i covers the frames i * 3 to i * 3 + 2, all of one value.
  for (size_t i = 0; i < std::size(cases); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.GetShortFrame(0, static_cast<int32_t>(i * 3 + k)), cases[i].out);
}

TEST_F(RexImportTest, InformationModeAllocatesNothing) {
  CCorvelSample s;
  ASSERT_EQ(Import(s, LoopFile(2, 44100, 16, {{100, 1, 0.5f}, {50, 1, 0.5f}}), RexImport::kModeInfo), RexImport::kOk);
  EXPECT_EQ(s.channelFlags, kCvChannelStereo);
  EXPECT_EQ(s.frameCount, 150);
  // 150 frames of two bytes, filled in although no frames are stored.
  EXPECT_EQ(s.bytesPerChannel, 300);
  EXPECT_FALSE(s.HasFrames());
  EXPECT_EQ(s.noteOnsets->GetCount(), 0);
}

TEST_F(RexImportTest, FailuresOfTheLoopAndTheirMessages) {
  // One code may come with or without a message: kBadFile is silent for data that are no loop at
  // all, but reported for a loop with five channels.
  struct Case {
    std::string name;
    std::vector<uint8_t> file;
    int32_t code;
    bool message;
  } cases[] = {
      {"no active slices", LoopFile(1, 44100, 16, {{0, 1, 0}, {0, 1, 0}}), RexImport::kNoActiveSlices, true},
      {"not a loop", std::vector<uint8_t>(64, 7), RexImport::kBadFile, false},
      {"empty", {}, RexImport::kBadFile, false},
      {"five channels", LoopFile(5, 44100, 16, {{10, 1, 0}}), RexImport::kBadFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    CCorvelSample s;
    EXPECT_EQ(Import(s, c.file), c.code);
    // ASSERT, since the next line indexes the vector.
    ASSERT_EQ(messages.size(), c.message ? 1u : 0u);
    if (c.message) EXPECT_EQ(messages[0], RexImport::MessageFor(c.code));
    EXPECT_FALSE(RexImport::IsBound());
  }
  EXPECT_EQ(RexImport::MessageFor(876), u"This file does not contain any active slices.");
  // The library's own failures name it as this system installs it.
  for (int32_t code : {100, 101, 102, 103, 104, 107, 109, 666}) {
    SCOPED_TRACE(code);
    const std::u16string text = RexImport::MessageFor(code);
    EXPECT_NE(text.find(u"REX Shared Library"), std::u16string::npos);
    EXPECT_EQ(text.find(u"DLL"), std::u16string::npos);
    EXPECT_EQ(text.find(u"Windows"), std::u16string::npos);
  }
}

// A loop file of a fuzzing run: its first byte chose the run's options, the
// rest is the loop.
std::vector<uint8_t> FuzzedLoop(const char* name) {
  std::ifstream in(std::string(TARROW_TEST_DATA_DIR) + "/hostile/" + name, std::ios::binary);
  std::vector<uint8_t> fuzzed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(fuzzed.size(), 57u) << name;
  // A file that could not be read leaves the vector empty, and erasing from an empty vector is
  // undefined.
  if (!fuzzed.empty()) fuzzed.erase(fuzzed.begin());
  return fuzzed;
}

// A loop whose slices add up to more than the import takes, or at a rate no
// sample has, is refused with a message before anything is rendered, on
// any machine: the bound is a number of frames, not the memory free.
TEST_F(RexImportTest, LoopsBeyondWhatTheImportTakesAreRefusedUnrendered) {
  // Two slices of this length exceed kCvMaxFrames whether that is even or odd.
  const int32_t half = kCvMaxFrames / 2 + 1;
  const int32_t most = RexImport::kMaxLoopFrames;
  // A bad rate takes precedence over a bad length: the first fuzzed loop has far too many frames
  // as well, yet gives kBadFile. The slices of most - 10 and 11 frames add up to one more than the
  // bound; with 10 in place of 11 the loop further down just fits.
  struct Case {
    std::string name;
    std::vector<uint8_t> file;
    int32_t code;
  } cases[] = {
      // 134 million stereo frames at 3,128,192 Hz.
      {"fuzzed", FuzzedLoop("rex-slices-huge.bin"), RexImport::kBadFile},
      // The same at 48 kHz (2.15 GB to render), 251 million frames (4 GB)
      // and 16.8 million (seconds of rendering).
      {"fuzzed at 48 kHz", FuzzedLoop("rex-slices-huge-rate48000.bin"), RexImport::kLoopTooLong},
      {"fuzzed, 251 M frames", FuzzedLoop("rex-loop-251M-frames-oom.bin"), RexImport::kLoopTooLong},
      {"fuzzed, 16.8 M frames", FuzzedLoop("rex-loop-16.8M-frames-slow.bin"), RexImport::kLoopTooLong},
      {"rate 500", LoopFile(1, 500, 16, {{100, 1, 0.5f}}), RexImport::kBadFile},
      {"rate 800000", LoopFile(2, 800000, 24, {{100, 1, 0.5f}}), RexImport::kBadFile},
      {"one frame too many", LoopFile(1, 44100, 16, {{most - 10, 1, 0.5f}, {11, 1, 0.5f}}), RexImport::kLoopTooLong},
      {"beyond a sample", LoopFile(2, 44100, 24, {{half, 1, 0.5f}, {half, 1, 0.5f}}), RexImport::kLoopTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    CCorvelSample s;
    EXPECT_EQ(Import(s, c.file), c.code);
    EXPECT_FALSE(s.HasFrames());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], RexImport::MessageFor(c.code));
    EXPECT_FALSE(RexImport::IsBound());
  }
  EXPECT_NE(RexImport::MessageFor(RexImport::kLoopTooLong).find(u"16,777,216 frames"), std::u16string::npos);
  // A loop of exactly the bound is taken (its length read, not rendered).
  {
    CCorvelSample s;
    EXPECT_EQ(Import(s, LoopFile(2, 48000, 24, {{most - 10, 1, 0.5f}, {10, 1, 0.5f}}), RexImport::kModeInfo),
              RexImport::kOk);
    EXPECT_EQ(s.frameCount, most);
    EXPECT_FALSE(s.HasFrames());
  }
  // A loop at the highest rate a sample has still comes in.
  CCorvelSample s;
  EXPECT_EQ(Import(s, LoopFile(1, 768000, 16, {{2000, 1, 0.5f}})), RexImport::kOk);
  EXPECT_EQ(s.frameCount, 2000);
}

TEST_F(RexImportTest, LibraryVersionsAndMissingLibraries) {
  TempDir broken;
  // 200 equal bytes are no shared library, so the loader refuses a file that does exist. That
  // gives kLoadCorrupt, while the empty folder gives kLoadNotFound.
  WriteFile(broken / "REX Shared Library.so", std::vector<uint8_t>(200, 0x42));
  TempDir empty;
  struct Case {
    std::filesystem::path folder;
    int32_t bind;
  } cases[] = {
      {kStubs / "old", RexImport::kLoadTooOld},        {kStubs / "new", RexImport::kLoadTooNew},
      {kStubs / "open-fails", RexImport::kLoadCorrupt}, {kStubs / "missing-entry", RexImport::kLoadCorrupt},
      {broken.path(), RexImport::kLoadCorrupt},         {empty.path(), RexImport::kLoadNotFound},
      // No REX library is installed on the machine.
      {{}, RexImport::kLoadNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    RexImport::SetLibraryFolder(c.folder);
    // Bind tells the causes apart. The import below returns kLoadCorrupt for each of them, and the
    // precise cause appears in its message only.
    EXPECT_EQ(RexImport::Bind(), c.bind);
    EXPECT_FALSE(RexImport::IsBound());
    // A failed bind is not counted and needs no Unbind.
    EXPECT_EQ(RexImport::GetBindCount(), 0);
    messages.clear();
    captions.clear();
    CCorvelSample s;
    EXPECT_EQ(Import(s, LoopFile(1, 44100, 16, {{10, 1, 0.5f}})), RexImport::kLoadCorrupt);
    EXPECT_EQ(printed, "Exiting\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], RexImport::MessageFor(c.bind));
    EXPECT_EQ(captions[0], u"Vostrane REX Import");
    EXPECT_FALSE(s.HasFrames());
  }
}

TEST_F(RexImportTest, NamesAreTriedDebugBetaThenPlain) {
  struct Case {
    std::string folder, loaded;
  } cases[] = {{"order", "REX Shared Library Debug.so"}, {"beta-plain", "REX Shared Library Beta.so"},
               {"ok", "REX Shared Library.so"}};
  for (const Case& c : cases) {
    RexImport::SetLibraryFolder(kStubs / c.folder);
    ASSERT_EQ(RexImport::Bind(), RexImport::kOk) << c.folder;
    // All three names are checked, so a library loaded besides the expected one is noticed too.
    for (const char* name : {"REX Shared Library Debug.so", "REX Shared Library Beta.so", "REX Shared Library.so"})
      EXPECT_EQ(IsLoaded(kStubs / c.folder / name), c.loaded == name) << c.folder << ": " << name;
    // Without this the next Bind would return kAlreadyBound and stop the test.
    RexImport::Unbind();
    EXPECT_FALSE(IsLoaded(kStubs / c.folder / c.loaded));
  }
}

TEST_F(RexImportTest, BindsAreCountedAndANestedImportIsRefused) {
  const auto file = kStubs / "ok" / "REX Shared Library.so";
  EXPECT_EQ(RexImport::Bind(), RexImport::kOk);
  // Even with kAlreadyBound the count goes up, so this call needs an Unbind of its own.
  EXPECT_EQ(RexImport::Bind(), RexImport::kAlreadyBound);
  EXPECT_EQ(RexImport::GetBindCount(), 2);
  // An import while bound stops without a message and leaves the count.
  CCorvelSample s;
  EXPECT_EQ(Import(s, LoopFile(1, 44100, 16, {{10, 1, 0.5f}})), RexImport::kLoadCorrupt);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(RexImport::GetBindCount(), 2);
  // Going from 2 to 1 keeps the library loaded; the next call, from 1 to 0, frees it.
  RexImport::Unbind();
  EXPECT_TRUE(IsLoaded(file));
  RexImport::Unbind();
  EXPECT_FALSE(IsLoaded(file));
  RexImport::Unbind();  // one too many does nothing
  EXPECT_EQ(RexImport::GetBindCount(), 0);

  // Two imports in a row load and free the library twice, and each prints
  // its progress from 0 percent.
  for (int i = 0; i < 2; ++i) {
    CCorvelSample loop;
    ASSERT_EQ(Import(loop, LoopFile(1, 44100, 16, {{10, 1, 0.5f}})), RexImport::kOk);
    // The five steps appear even for a single slice of ten frames.
    EXPECT_EQ(printed,
              "\t0% finished...\n\t25% finished...\n\t50% finished...\n\t75% finished...\n\t100% finished...\n");
    EXPECT_FALSE(IsLoaded(file));
  }
}

TEST_F(RexImportTest, ImportStreamOverAFile) {
  TempDir dir;
  WriteFile(dir / "loop.rx2", LoopFile(2, 44100, 16, {{300, 1, 0.25f}, {200, 1, -0.25f}}));
  CCorvelSample s;
  CCorvelPCFile file(dir / "loop.rx2");
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(RexImport::ImportStream(&s, &file));
  // The import leaves the file closed, so a caller who wants to read on has to open it again.
  EXPECT_FALSE(file.IsOpen());
  CCorvelPCFile missing(dir / "missing.rx2");
  CCorvelSample t;
  EXPECT_FALSE(RexImport::ImportStream(&t, &missing));
  // A null stream gives false, just like a file that does not exist.
  EXPECT_FALSE(RexImport::ImportStream(&t, nullptr));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.frameCount, 500);
  EXPECT_EQ(OnsetPositions(s), (std::vector<int32_t>{0, 300}));
  // Frame 299 is the last of the first slice: 0.25 * 32768 = 8192. Frame 300 opens the second,
  // where the right channel at half level gives -0.25 * 32768 / 2 = -4096.
  EXPECT_EQ(s.GetShortFrame(0, 299), 8192);
  EXPECT_EQ(s.GetShortFrame(1, 300), -4096);
}

}  // namespace
