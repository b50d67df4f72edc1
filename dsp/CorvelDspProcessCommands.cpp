/*
 * Changes a sample's rate, pitch or length, or convolves it with the clipboard, by running shared
 * kernels from the command's copy into the destination. DspRangeOf settles which frames are worked
 * on, and the helpers carry the audio outside that range and the selection over to the new length.
 * WorkFrames and Process must compute the new length in the same way, since the destination is
 * sized before it is filled. Each kernel call reads the copy under a DspMappedCopy held until the
 * method returns, and a failed mapping or kernel is reported as a memory error.
 */
#include "dsp/CorvelDspProcessCommands.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "dsp/BlockConvolution.h"
#include "dsp/CorvelResampler.h"
#include "dsp/TimeStretch.h"
#include "samples/CorvelEditSample.h"

namespace {

// Widens one char at a time, so the text must be plain ASCII.
std::u16string Text(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(*p);
  return out;
}

void CopyFrames(const float* from, float* to, int32_t count) {
  // The count is in float frames of four bytes. Zero and negative counts copy nothing, which
  // callers rely on when no audio lies outside the range.
  if (count > 0) std::memmove(to, from, static_cast<size_t>(count) * 4);
}

// Copies the frames before the range unchanged and those after it behind the
// range's new end, `length` frames after its start, in every channel.
void CopyOutsideRange(CCorvelSample& source, CCorvelSample& destination, const DspSelectedRange& r,
                      int32_t length) {
  // The range's end is inclusive. With 1000 frames, a range of 200 to 399 and a new length of 100,
  // the 600 frames from 400 on move to 300.
  const int32_t after = source.frameCount - r.end - 1;
  for (int32_t ch = 0; ch < (destination.IsStereo() ? 2 : 1); ++ch) {
    // A mono source feeds both channels of a stereo destination.
    const float* in = source.Floats(source.IsStereo() ? ch : 0);
    float* out = destination.Floats(ch);
    CopyFrames(in, out, r.start);
    // Limited to the room left in the destination, so a shorter destination can't be overrun.
    CopyFrames(in + r.end + 1, out + r.start + length, std::min(after, destination.frameCount - r.start - length));
  }
}

// The destination's selection after the range became `length` frames long.
void SetRangeSelection(CCorvelSample& destination, const CCorvelSample& source, const DspSelectedRange& r,
                       int32_t length) {
  if (source.selectionStart < 0 && source.selectionEnd < 0) {
    destination.ClearSelection();
    return;
  }
  destination.selectionStart = r.start;
  // Keeps the end at or after the start even when nothing is left: a range at 200 shrunk to 100
  // frames selects 200 to 299, and one shrunk to 0 selects only 200.
  destination.selectionEnd = r.start + std::max(length, 1) - 1;
}

// Drops the fraction, so 101 frames at 0.5 give 50, and never returns a negative count.
int32_t Scaled(int32_t count, double factor) { return std::max(0, static_cast<int32_t>(count * factor)); }

}  // namespace

// Starts from the whole sample and narrows it only for a real selection. A single negative edge
// stands for that end of the sample, and an end past the last frame is pulled back: 900 to 2000 in
// 1000 frames becomes 900 to 999, a count of 100. An empty sample gives a count of 0 and an end of
// -1.
DspSelectedRange DspRangeOf(const CCorvelSample& sample) {
  DspSelectedRange r;
  const int32_t f = sample.frameCount;
  r.end = f - 1;
  r.count = f;
  const int32_t s = sample.selectionStart < 0 ? 0 : sample.selectionStart;
  const int32_t e = sample.selectionEnd < 0 ? f - 1 : std::min(sample.selectionEnd, f - 1);
  if ((sample.selectionStart < 0 && sample.selectionEnd < 0) || s >= e) return r;
  r.start = s;
  r.end = e;
  r.count = e - s + 1;
  r.whole = false;
  return r;
}

// ---- Sample rate conversion ----

int32_t CorvelDspSRCCommand::WorkFrames() { return Scaled(Copy().frameCount, ratio_); }

bool CorvelDspSRCCommand::Process(CCorvelEditSample& destination) {
  CDiskEditSample& c = Copy();
  DspMappedCopy mapped(c);
  if (!mapped.ok() || !ConvertSampleRate(c, destination, ratio_)) {
    ReportMemoryError();
    return false;
  }
  return true;
}

// ---- Spectramesh convolution ----

CorvelDspConvolveCommand::CorvelDspConvolveCommand(CorvelNexus* hub, CCorvelEditSample& source, float intensity)
    : CorvelDspCommand(hub, 16523, source, kDspBoth, true), intensity_(intensity) {}

// Defined here because the unique_ptr member needs the complete CDiskEditSample type when it is
// destroyed.
CorvelDspConvolveCommand::~CorvelDspConvolveCommand() = default;

bool CorvelDspConvolveCommand::Process(CCorvelEditSample& destination) {
  // Comes before the mapping and the clipboard check, so a redo works even when the clipboard is
  // empty.
  if (cached_) return ReuseResult(*cached_, destination);
  CDiskEditSample& c = Copy();
  DspMappedCopy mapped(c);
  if (!mapped.ok()) {
    ReportMemoryError();
    return false;
  }
  CCorvelSample* impulse = GetClipboardSample();
  if (!impulse) {
    CorvelDspShowMessage(0, Text("Copy something to the clipboard first!"));
    return false;
  }
  if (!ConvolveSelection(c, destination, *impulse, ChannelMode(), intensity_)) {
    ReportMemoryError();
    return false;
  }
  // Kept only after success, so a failed attempt is computed afresh next time.
  KeepResult(cached_, destination);
  return true;
}

// ---- Pitch shift ----

CorvelDspNerithRetuneCommand::CorvelDspNerithRetuneCommand(CorvelNexus* hub, CCorvelEditSample& source,
                                                           int32_t cents, int32_t mode, int32_t preset)
    : CorvelDspCommand(hub, 16512, source, kDspBoth, true), mode_(mode), ratio_(CentsToRatio(cents)),
      preset_(preset) {}

int32_t CorvelDspNerithRetuneCommand::WorkFrames() {
  const CDiskEditSample& c = Copy();
  if (mode_ != kResample) return c.frameCount;
  const DspSelectedRange r = DspRangeOf(c);
  // Only resampling changes the length. At a ratio of 2, a range of 200 in 1000 frames shrinks to
  // 100, giving 100 + 800 = 900.
  return Scaled(r.count, 1.0 / ratio_) + c.frameCount - r.count;
}

// Every mode value other than the two tested here ends in the rate change, which applies to the
// whole sample whatever the selection.
bool CorvelDspNerithRetuneCommand::Process(CCorvelEditSample& destination) {
  if (mode_ == kResample) return ProcessResample(destination);
  if (mode_ == kConstantTime) return ProcessConstantTime(destination);
  // Only the rate changes: the sample plays higher at the same frames.
  destination.rate = static_cast<uint32_t>(destination.rate * static_cast<double>(ratio_));
  return true;
}

bool CorvelDspNerithRetuneCommand::ProcessResample(CCorvelEditSample& destination) {
  CDiskEditSample& c = Copy();
  DspMappedCopy mapped(c);
  if (!mapped.ok()) {
    ReportMemoryError();
    return false;
  }
  const DspSelectedRange r = DspRangeOf(c);
  const double factor = 1.0 / ratio_;
  // The same expression as in WorkFrames, so the moved tail ends exactly at the destination's last
  // frame.
  const int32_t m = Scaled(r.count, factor);
  CopyOutsideRange(c, destination, r, m);
  // When the range shrinks to nothing the kernel is skipped, as its result of 0 would count as a
  // failure.
  for (int32_t ch = 0; ch < Channels(destination) && m > 0; ++ch) {
    if (ResampleBlock(c.Floats(ch) + r.start, destination.Floats(ch) + r.start, r.count, factor) <= 0) {
      ReportMemoryError();
      return false;
    }
  }
  SetRangeSelection(destination, c, r, m);
  // The markers take the source range and the same factor as the audio, so they stay on the sounds
  // they marked.
  destination.ScaleMarkersInRange(r.start, r.end, factor);
  return true;
}

bool CorvelDspNerithRetuneCommand::ProcessConstantTime(CCorvelEditSample& destination) {
  CDiskEditSample& c = Copy();
  DspMappedCopy mapped(c);
  if (!mapped.ok()) {
    ReportMemoryError();
    return false;
  }
  const DspSelectedRange r = DspRangeOf(c);
  // A range of 1000 at a ratio of 2 is stretched to 2000 frames and then resampled by 0.5 back to
  // 1000.
  const int32_t m = Scaled(r.count, ratio_);
  const int32_t channels = Channels(destination);
  // One block holds both channels one after the other, m frames each. The non-throwing new lets a
  // failed allocation be reported like the other memory errors, and at least one frame per channel
  // is requested.
  std::unique_ptr<float[]> stretched(new (std::nothrow) float[static_cast<size_t>(std::max(m, 1)) * channels]);
  if (!stretched) {
    ReportMemoryError();
    return false;
  }
  float* half[2] = {stretched.get(), channels > 1 ? stretched.get() + m : nullptr};
  // Passes the old length, so the audio outside the range keeps its place and neither selection
  // nor markers need adjusting.
  CopyOutsideRange(c, destination, r, r.count);
  if (!TimeStretch(preset_, ratio_, r.count, static_cast<int>(c.rate), c.Floats(0) + r.start, half[0],
                   channels > 1 ? c.Floats(1) + r.start : nullptr, half[1])) {
    ReportMemoryError();
    return false;
  }
  // Back to the selection's length, which raises the pitch by the ratio. The
  // product may come out one frame short; that frame keeps the unprocessed
  // one.
  for (int32_t ch = 0; ch < channels && m > 0; ++ch) {
    if (ResampleBlock(half[ch], destination.Floats(ch) + r.start, m, 1.0 / ratio_) <= 0) {
      ReportMemoryError();
      return false;
    }
  }
  return true;
}

// ---- Time compression and expansion ----

int32_t CorvelDspTimexCommand::WorkFrames() {
  const CDiskEditSample& c = Copy();
  const DspSelectedRange r = DspRangeOf(c);
  // With a range of 200 in 1000 frames and a ratio of 1.5, this gives 300 + 800 = 1100.
  return Scaled(r.count, ratio_) + c.frameCount - r.count;
}

bool CorvelDspTimexCommand::Process(CCorvelEditSample& destination) {
  CDiskEditSample& c = Copy();
  DspMappedCopy mapped(c);
  if (!mapped.ok()) {
    ReportMemoryError();
    return false;
  }
  const DspSelectedRange r = DspRangeOf(c);
  const int32_t length = Scaled(r.count, ratio_);
  // Places the tail behind the new length; the kernel then fills the gap in between, starting at
  // the range's old start.
  CopyOutsideRange(c, destination, r, length);
  const bool stereo = destination.IsStereo();
  if (!TimeStretch(preset_, ratio_, r.count, static_cast<int>(c.rate), c.Floats(0) + r.start,
                   destination.Floats(0) + r.start, stereo ? c.Floats(1) + r.start : nullptr,
                   stereo ? destination.Floats(1) + r.start : nullptr)) {
    ReportMemoryError();
    return false;
  }
  // Selection and markers are adjusted only after the stretch has succeeded.
  SetRangeSelection(destination, c, r, length);
  destination.ScaleMarkersInRange(r.start, r.end, ratio_);
  return true;
}
