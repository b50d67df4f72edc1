#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

class CCorvelFile;
class CCorvelSample;
class CCorvelStream;

// Import of REX2 loops through the REX Shared Library, which the program
// does not contain: it is bound by file name for the duration of each import.
// Every slice is rendered and the slices are laid end to end, each start
// marked by a note onset. Runs on the GUI thread, one import at a time.
class RexImport {
 public:
  // Result codes of the import and of the library (1 is success).
  enum Code : int32_t {
    kOk = 1,
    kLoadNoMemory = 100,
    kLoadCorrupt = 101,
    kLoadTooOld = 102,
    kLoadNotFound = 103,
    kLoadTooNew = 104,
    kNoMemory = 105,
    kBadFile = 106,
    kLaterVersion = 107,
    kNoBarsBeats = 108,
    kSystemTooOld = 109,
    kUndefined = 666,
    kNoActiveSlices = 876,
    kLoopTooLong = 877,  // more frames than kMaxLoopFrames (the import's own)
    kNotBound = 200,
    kAlreadyBound = 201,
  };
  // The longest loop the import takes: over five minutes at 48 kHz, far
  // beyond any loop ReCycle makes, and a sample a bank saves and streams
  // with room to spare. A fixed bound, so that a file imports or is refused
  // alike on every machine, however much memory it has free at the time.
  static constexpr int32_t kMaxLoopFrames = 1 << 24;
  // Import modes: render the loop, or only its format and length.
  static constexpr int32_t kModeRender = 0;
  static constexpr int32_t kModeInfo = 2;

  // Reads the file (opened in mode 0, or rewound when open) into the sample;
  // true on success.
  static bool ImportStream(CCorvelSample* sample, CCorvelFile* file);
  static int32_t ImportFile(CCorvelSample* sample, CCorvelStream* stream, int32_t mode);

  // The reference-counted binding: 1 when bound now, 201 when it was bound
  // already (the count is raised either way), else the failure's code.
  static int32_t Bind();
  static void Unbind();
  static bool IsBound();
  static int32_t GetBindCount();

  // The message of a code, empty for codes that have none.
  static std::u16string MessageFor(int32_t code);
  // Shows the message of a code through the message callback (the standard
  // error stream until the application sets one).
  static void ShowError(int32_t code);
  using MessageCallback = void (*)(const std::u16string& caption, const std::u16string& text, void* context);
  static void SetMessageCallback(MessageCallback callback, void* context);

  // A folder to load the library from instead of the system's library search
  // path (empty: the search path).
  static void SetLibraryFolder(const std::filesystem::path& folder);

  static constexpr char16_t kCaption[] = u"Vostrane REX Import";
};
