/*
 * Decodes an MPEG audio file through libmpg123. Open pins the output format, checks it and scans
 * the stream before it sets rate, channels and length, so a failed Open leaves them at zero. Read
 * then pulls samples in sequence from the same handle, and the next Open or the destructor
 * releases that handle through Close.
 */
#include "os/OsMp3.h"

#include <mpg123.h>

#include <mutex>

namespace {
mpg123_handle* H(void* h) { return static_cast<mpg123_handle*>(h); }

// The outcome of the one mpg123_init call is kept: if it failed, each later Open fails too.
bool InitLibrary() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = mpg123_init() == MPG123_OK; });
  return ok;
}
}  // namespace

OsMp3Decoder::OsMp3Decoder() = default;

OsMp3Decoder::~OsMp3Decoder() { Close(); }

void OsMp3Decoder::Close() {
  if (handle_) {
    mpg123_close(H(handle_));
    mpg123_delete(H(handle_));
  }
  handle_ = nullptr;
  rate_ = channels_ = 0;
  length_ = 0;
}

bool OsMp3Decoder::Open(const std::filesystem::path& path) {
  Close();
  if (!InitLibrary()) return false;
  int error = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  if (!mh) return false;
  // Stored before the checks that follow, so that Close frees the handle on each failure path.
  handle_ = mh;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // One encoding and the stream's own channel count, fixed after the first
  // frame, so that the output format cannot change under the caller.
  if (mpg123_open_fixed(mh, path.c_str(), MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) {
    Close();
    return false;
  }
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16 ||
      (channels != 1 && channels != 2) || rate <= 0) {
    Close();
    return false;
  }
  // Must come before mpg123_length, which without a scan may only estimate.
  if (mpg123_scan(mh) != MPG123_OK) {
    Close();
    return false;
  }
  const off_t length = mpg123_length(mh);
  if (length < 0) {
    Close();
    return false;
  }
  rate_ = static_cast<int32_t>(rate);
  channels_ = channels;
  length_ = static_cast<int64_t>(length);
  return true;
}

int64_t OsMp3Decoder::Read(int16_t* destination, int64_t frames) {
  if (!handle_ || !destination || frames <= 0) return 0;
  // Two bytes a sample: 100 stereo frames take 400 bytes.
  const size_t frameBytes = static_cast<size_t>(channels_) * 2;
  auto* out = reinterpret_cast<unsigned char*>(destination);
  const size_t capacity = static_cast<size_t>(frames) * frameBytes;
  size_t total = 0;
  while (total < capacity) {
    size_t done = 0;
    const int r = mpg123_read(H(handle_), out + total, capacity - total, &done);
    total += done;
    if (r == MPG123_DONE) break;
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      // The format is fixed at open; anything else would break the layout
      // the caller's buffer was sized for.
      if (mpg123_getformat(H(handle_), &rate, &channels, &encoding) != MPG123_OK || channels != channels_ ||
          encoding != MPG123_ENC_SIGNED_16)
        return -1;
      continue;
    }
    // An error after some output still delivers the frames decoded so far; -1 means this call
    // produced nothing.
    if (r != MPG123_OK) return total > 0 ? static_cast<int64_t>(total / frameBytes) : -1;
    // Success without output would otherwise loop forever.
    if (done == 0) break;
  }
  return static_cast<int64_t>(total / frameBytes);
}
