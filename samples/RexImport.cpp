/*
 * Imports sliced loop files through a shared library that is loaded at run time. ImportFile binds
 * the library, reads the whole stream into memory, has the library make a handle from it, lets
 * Render fill the sample, then deletes the handle and unbinds. Render lays the slices end to end
 * and puts a note onset at the start of each. The binding lives in one process-wide record, and
 * the entry points in it are valid only between a successful Bind and the Unbind that brings the
 * count to 0.
 */
#include "samples/RexImport.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "os/OsLibrary.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleEdits.h"

namespace {

// Records exchanged with the library.
struct RexInfo {
  int32_t channels;
  int32_t sampleRate;
  int32_t sliceCount;
  int32_t unread[5];
  int32_t bitDepth;
};
// The library is told this size and fills the record itself, so order and width must stay as they
// are: the five unread fields keep bitDepth at byte 32.
static_assert(sizeof(RexInfo) == 36);
struct RexSliceInfo {
  int32_t unread;
  int32_t length;
};
static_assert(sizeof(RexSliceInfo) == 8);

using RexProgress = int32_t (*)(int32_t percent, void* user);
using FnOpen = int32_t (*)();
using FnClose = void (*)();
using FnCreate = int32_t (*)(void** handle, const char* buffer, int32_t size, RexProgress progress, void* user);
using FnDelete = void (*)(void** handle);
using FnGetInfo = int32_t (*)(void* handle, int32_t infoSize, RexInfo* info);
using FnGetSliceInfo = int32_t (*)(void* handle, int32_t index, int32_t infoSize, RexSliceInfo* info);
using FnRenderSlice = int32_t (*)(void* handle, int32_t index, int32_t length, float* outputs[2]);

// Looked up by Entry value, so both lists must keep the same order: kRenderSlice is 9 and names
// the tenth string. Bind insists on every name, also those nothing here calls.
constexpr const char* kEntryNames[14] = {
    "Open",           "Close",         "REXCreate",        "REXDelete",          "REXGetInfo",
    "REXGetInfoFromBuffer", "REXGetCreatorInfo", "REXGetSliceInfo", "REXSetOutputSampleRate", "REXRenderSlice",
    "REXStartPreview", "REXStopPreview", "REXRenderPreviewBatch", "REXSetPreviewTempo"};
enum Entry { kOpen, kClose, kCreate, kDelete, kGetInfo, kGetInfoFromBuffer, kGetCreatorInfo, kGetSliceInfo,
             kSetOutputSampleRate, kRenderSlice, kStartPreview, kStopPreview, kRenderPreviewBatch, kSetPreviewTempo };

constexpr const char* kLibraryNames[3] = {"REX Shared Library Debug.so", "REX Shared Library Beta.so",
                                          "REX Shared Library.so"};

// Process-wide binding state; imports run on the GUI thread only.
struct Binding {
  void* module = nullptr;
  int32_t count = 0;
  void* entries[14] = {};
  std::filesystem::path folder;
  RexImport::MessageCallback callback = nullptr;
  void* context = nullptr;
  // Starts at 10 so that a first report of 0 percent is printed. Reports of 0, 4 and 12 print for
  // 0 and 12; an import that ends at 100 leaves 10 here for the next one.
  int32_t lastTenth = 10;  // of the progress printed last
};
Binding& State() {
  static Binding b;
  return b;
}

template <typename F>
F EntryPoint(Entry e) {
  return reinterpret_cast<F>(State().entries[e]);
}

void ClearEntries() {
  for (void*& e : State().entries) e = nullptr;
}

int32_t ProgressCallback(int32_t percent, void* /*user*/) {
  Binding& b = State();
  if (percent / 10 != b.lastTenth) {
    std::printf("\t%d%% finished...\n", percent);
    b.lastTenth = percent / 10;
  }
  return 2;
}

int32_t CheckVersion(void* module) {
  const std::filesystem::path file = OsLibraryFile(module);
  if (file.empty()) return RexImport::kLoadCorrupt;
  OsFileVersion v;
  OsLibraryFileVersion(file, &v);  // no version in the name reads as 0.0.0
  if (v.major == 0) return RexImport::kLoadTooOld;
  if (v.major >= 2) return RexImport::kLoadTooNew;
  // For major version 1 the sum must exceed 1000: 1.1.0 gives 1000 and is too old, 1.1.1 gives
  // 1001 and passes.
  return v.minor * 1000 + v.patch > 1000 ? RexImport::kOk : RexImport::kLoadTooOld;
}

static_assert(RexImport::kMaxLoopFrames <= kCvMaxFrames, "an imported loop is a sample");

// Goes over the slices twice: first to check and add up their lengths, so the blocks can be
// allocated once, then to render them. The handle must be live and the library bound. An error in
// the second pass leaves the slices and onsets done so far in the sample, so a result other than
// kOk means its content is incomplete.
int32_t Render(void* handle, CCorvelSample* sample, int32_t mode) {
  RexInfo info{};
  int32_t r = EntryPoint<FnGetInfo>(kGetInfo)(handle, sizeof info, &info);
  if (r != RexImport::kOk) return r;
  // The library's answers are outside input like a file's: a channel count
  // the two outputs cannot take, or lengths beyond a sample's, are a bad file.
  // A rate no sample may have is refused as the audio file readers refuse it.
  if (info.channels < 1 || info.channels > 2 || info.sliceCount < 0 || info.sampleRate <= 0 ||
      !CvIsSupportedRate(static_cast<uint32_t>(info.sampleRate)))
    return RexImport::kBadFile;
  const bool stereo = info.channels == 2;
  int64_t total = 0, longest = 0;
  for (int32_t i = 0; i < info.sliceCount; ++i) {
    RexSliceInfo slice{};
    r = EntryPoint<FnGetSliceInfo>(kGetSliceInfo)(handle, i, sizeof slice, &slice);
    if (r != RexImport::kOk) return r;
    if (slice.length < 0) return RexImport::kBadFile;
    // Summed in 64 bits and checked per slice, so the total cannot overflow and fits frameCount
    // afterwards.
    total += slice.length;
    longest = std::max<int64_t>(longest, slice.length);
    // Beyond the import's bound the loop is not rendered at all.
    if (total > RexImport::kMaxLoopFrames) return RexImport::kLoopTooLong;
  }
  // The blocks and the largest slice's buffer must fit the memory there is.
  const uint64_t bytes = static_cast<uint64_t>(total + longest) * 4 * static_cast<uint64_t>(info.channels);
  if (mode != RexImport::kModeInfo && gCorvelPlatform && bytes > gCorvelPlatform->GetAvailablePhysicalMemory())
    return RexImport::kNoMemory;
  sample->frameCount = static_cast<int32_t>(total);
  sample->width = info.bitDepth == 16 ? 2 : 4;
  sample->rate = static_cast<uint32_t>(info.sampleRate);
  sample->bytesPerChannel = sample->width * sample->frameCount;
  sample->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  // In info mode these fields are the whole answer: no frames are allocated, and a loop without
  // frames still gives kOk.
  if (mode == RexImport::kModeInfo) return RexImport::kOk;
  if (!sample->AllocateFrameBlocks(nullptr)) return RexImport::kNoMemory;
  if (total == 0) return RexImport::kNoActiveSlices;

  // The frame at which the current slice starts. Slices of 100, 50 and 70 frames start at 0, 100
  // and 150.
  int32_t p = 0;
  for (int32_t i = 0; i < info.sliceCount; ++i) {
    RexSliceInfo slice{};
    r = EntryPoint<FnGetSliceInfo>(kGetSliceInfo)(handle, i, sizeof slice, &slice);
    if (r != RexImport::kOk) return r;
    // A slice that grew since it was counted would not fit the blocks.
    if (slice.length < 0 || slice.length > sample->frameCount - p) return RexImport::kBadFile;
    const int32_t length = slice.length;
    // One buffer holds both channels, the right behind the left: 100 stereo frames take 201
    // floats. The extra one keeps the size above zero for an empty slice, and nothrow turns a
    // failed allocation into a result code, so ImportFile can still delete the handle and unbind.
    std::unique_ptr<float[]> buffer(new (std::nothrow) float[static_cast<size_t>(length) * info.channels + 1]);
    if (!buffer) return RexImport::kNoMemory;
    float* outputs[2] = {buffer.get(), stereo ? buffer.get() + length : nullptr};
    r = EntryPoint<FnRenderSlice>(kRenderSlice)(handle, i, length, outputs);
    if (r != RexImport::kOk) return r;
    float peak = 0.0f;
    for (int32_t c = 0; c < info.channels; ++c) {
      const float* in = outputs[c];
      for (int32_t k = 0; k < length; ++k) {
        if (sample->width == 2)
          sample->SetShortFrame(c, p + k, CvFloatToShort(in[k]));
        else
          sample->SetFloatFrame(c, p + k, in[k]);
      }
    }
    for (int32_t k = 0; k < length; ++k) {
      const float v = stereo ? (outputs[0][k] + outputs[1][k]) * 0.5f : outputs[0][k];
      peak = std::max(peak, v);
    }
    auto* onset = new CCvNoteOnset(p, peak);
    onset->metricLevel = -1;
    onset->showAlways = false;
    onset->gridStep = 0;
    onset->key = 60;
    sample->noteOnsets->InsertByPosition(onset);
    p += length;
  }
  return RexImport::kOk;
}

}  // namespace

void RexImport::SetLibraryFolder(const std::filesystem::path& folder) { State().folder = folder; }

void RexImport::SetMessageCallback(MessageCallback callback, void* context) {
  State().callback = callback;
  State().context = context;
}

bool RexImport::IsBound() { return State().module != nullptr; }
int32_t RexImport::GetBindCount() { return State().count; }

int32_t RexImport::Bind() {
  Binding& b = State();
  // The count is raised although the result is not kOk, so this caller owes an Unbind too. The
  // failures below leave the count at 0 and owe none.
  if (b.module) {
    ++b.count;
    return kAlreadyBound;
  }
  if (!OsSystemVersionSupported()) return kSystemTooOld;
  OsLibraryError error = kOsLibraryOk;
  void* module = nullptr;
  for (const char* name : kLibraryNames) {
    module = OsLoadLibrary(b.folder.empty() ? std::filesystem::path(name) : b.folder / name, &error);
    if (module) break;
  }
  if (!module) {
    switch (error) {
      case kOsLibraryNoMemory:
        return kLoadNoMemory;
      case kOsLibraryNotFound:
        return kLoadNotFound;
      default:
        return kLoadCorrupt;
    }
  }
  const int32_t version = CheckVersion(module);
  if (version != kOk) {
    OsFreeLibrary(module);
    return version;
  }
  b.module = module;
  b.count = 1;
  bool all = true;
  for (int i = 0; i < 14; ++i) {
    b.entries[i] = OsLibrarySymbol(module, kEntryNames[i]);
    all = all && b.entries[i];
  }
  // Open runs only when every entry was found, and a zero from it counts as failure. Both cases
  // undo the binding completely, so a later Bind starts afresh.
  if (!all || !EntryPoint<FnOpen>(kOpen)()) {
    ClearEntries();
    OsFreeLibrary(module);
    b.module = nullptr;
    b.count = 0;
    return kLoadCorrupt;
  }
  return kOk;
}

void RexImport::Unbind() {
  Binding& b = State();
  if (b.count <= 0) return;
  if (--b.count > 0 || !b.module) return;
  // Close is code inside the library, so it runs before the entries are cleared and the module is
  // freed.
  if (auto close = EntryPoint<FnClose>(kClose)) close();
  ClearEntries();
  OsFreeLibrary(b.module);
  b.module = nullptr;
}

int32_t RexImport::ImportFile(CCorvelSample* sample, CCorvelStream* stream, int32_t mode) {
  if (!sample || !stream) return kBadFile;
  const int32_t bound = Bind();
  if (bound != kOk) {
    ShowError(bound);
    std::printf("Exiting\n");
    // A nested import is refused, but its raised count is given back so that
    // the outer import still frees the library at its end.
    if (bound == kAlreadyBound) Unbind();
    return kLoadCorrupt;
  }
  const int64_t size = stream->GetSize();
  // The library takes the size as a 32-bit integer, so a larger stream cannot be passed on. From
  // here on each early return must unbind first.
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) {
    Unbind();
    return size < 0 ? kBadFile : kNoMemory;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  if (!buffer) {
    Unbind();
    return kNoMemory;
  }
  const int32_t got = size > 0 ? stream->Read(buffer.get(), static_cast<uint32_t>(size)) : 0;
  if (stream->GetStatus() != kCorvelOk || got != size) {
    Unbind();
    return kBadFile;
  }
  void* handle = nullptr;
  int32_t result =
      EntryPoint<FnCreate>(kCreate)(&handle, buffer.get(), static_cast<int32_t>(size), ProgressCallback, nullptr);
  buffer.reset();
  if (result != kOk) {
    Unbind();
    return result;
  }
  result = Render(handle, sample, mode);
  if (result != kOk) ShowError(result);
  // The handle belongs to the library and has to go while that is still loaded, also after a
  // failed Render.
  EntryPoint<FnDelete>(kDelete)(&handle);
  Unbind();
  return result;
}

bool RexImport::ImportStream(CCorvelSample* sample, CCorvelFile* file) {
  if (!file) return false;
  CCorvelFileStream stream(file, false, kCorvelOpenReadAhead);
  const int32_t r = ImportFile(sample, &stream, kModeRender);
  return r >= 1 && r <= 3;
}

std::u16string RexImport::MessageFor(int32_t code) {
  // The codes appear as plain numbers, so the constants returned by Bind, Render and ImportFile
  // must match them to find their text. A code not listed gives an empty string, on which
  // ShowError stays silent.
  switch (code) {
    case 100:
      return u"Couldn't load the REX Shared Library because there is too little free memory. Quit some other application, then try again.";
    case 101:
      return u"Couldn't load the REX Shared Library. The library file may be corrupt. Please re-install REX, then try again. If it still doesn't work after that, call tech support.";
    case 102:
      return u"Couldn't load the REX Shared Library because it is too old. Please update the library, then try again.";
    case 103:
      return u"The REX Shared Library could not be found. Maybe REX is not installed on this system?";
    case 104:
      return u"The REX Shared Library could not be used because it is newer than this application is expecting. Please update the application, or install an older version of the REX Shared Library.";
    case 105:
      return u"The operation could not be completed because there is too little free memory. Quit some other application, then try again.";
    case 106:
      return u"The format of this file is unknown or the file is corrupt.";
    case 107:
      return u"This REX2 file was created by a later version of ReCycle and cannot be loaded with this version of the REX Shared Library. Please update the library, then try again.";
    case 108:
      return u"This ReCycle file cannot be used because its \"Bars\" and \"Beats\" settings have not been set.";
    case 109:
      return u"Couldn't load the REX Shared Library because it requires a newer version of the operating system than is installed on this machine.";
    case 666:
      return u"Undefined error. If this happens, you've found a bug in the REX Shared Library.";
    case 876:
      return u"This file does not contain any active slices.";
    case 877:
      return u"This loop is longer than an imported loop may be (" + CvGroupedDecimal(kMaxLoopFrames) +
             u" frames), and cannot be imported.";
    default:
      return {};
  }
}

void RexImport::ShowError(int32_t code) {
  std::u16string text = MessageFor(code);
  if (text.empty()) return;
  if (text.size() > 255) text.resize(255);
  Binding& b = State();
  if (b.callback) {
    b.callback(kCaption, text, b.context);
    return;
  }
  // The text is at most 255 UTF-16 units here, and a unit takes at most 3 bytes of UTF-8: 765
  // bytes and the terminator fit.
  char utf8[1024] = {};
  gCorvelPlatform->WideToUtf8(utf8, text.c_str(), sizeof utf8);
  std::fprintf(stderr, "Vostrane REX Import: %s\n", utf8);
}
