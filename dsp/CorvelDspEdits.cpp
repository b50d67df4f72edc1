/*
 * Implements the sample editor's edits: cut, copy and paste, and the changes of channels, level
 * and shape. Edits that change the length come as a pair, WorkFrames giving the result length and
 * Process filling exactly that many frames, so both must treat the selection in the same way.
 * Those edits read the mapped disk copy and write the destination, while the others change the
 * destination in place. A Process that returns false keeps its result out of the bank. Paste also
 * depends on the shared paste settings and the clipboard, both read when the command is built.
 */
#include "dsp/CorvelDspEdits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/CorvelResampler.h"
#include "model/CorvelClipboard.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelSampleEdits.h"

namespace {

constexpr double kHalfPi = 1.57079632679489661923;

std::u16string Text(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(*p);
  return out;
}
void Warn(const char* text) { CorvelDspShowMessage(0, Text(text)); }

constexpr const char* kCantCutAll = "Can't cut all samples!  Try a smaller selection.";
constexpr const char* kNothingSelected = "There is nothing selected!  Try selecting something.";

// Selection length as the editor counts it: a start equal to the end is a
// position, not a frame.
int32_t SelectionLength(int32_t s, int32_t e) { return s == e ? 0 : e - s + 1; }

bool HasBeats(const CCorvelSample& s) { return s.beatMarkers && s.beatMarkers->GetCount() > 0; }
void RefreshBeats(CCorvelSample& s) {
  if (!HasBeats(s)) return;
  s.RefreshBeatMarkers();
  s.ComputeMarkerTempos();
}

using MappedCopy = DspMappedCopy;

// Takes the sample over: the caller must not use or delete it afterwards, since without a
// clipboard it is deleted here. Null leaves the clipboard as it was.
void PutOnClipboard(CCorvelSample* sample) {
  if (!sample) return;
  if (gCorvelClipboard)
    gCorvelClipboard->SetSample(sample);
  else
    delete sample;
}

}  // namespace

// ---- Cut and Delete ----

CorvelDspCutCommand::CorvelDspCutCommand(CorvelNexus* hub, CCorvelEditSample& source, bool copyToClipboard,
                                         uint32_t labelId)
    : CorvelDspCommand(hub, labelId, source, kDspBoth, true), copyToClipboard_(copyToClipboard) {}

// Cutting 200..299 from 1000 frames leaves 900. An edit of one channel of a stereo sample keeps
// the full length, because both channels must stay equally long. No selection or a bare position
// gives a length that Process then turns down.
int32_t CorvelDspCutCommand::WorkFrames() {
  const CDiskEditSample& c = Copy();
  const int32_t f = c.frameCount, s = c.selectionStart, e = c.selectionEnd;
  if (c.IsStereo() && ChannelMode() != kDspBoth) return f;
  if (s < 0) return 0;
  if (s == e) return f;
  return f - (e - s + 1);
}

bool CorvelDspCutCommand::Process(CCorvelEditSample& destination) {
  CDiskEditSample& c = Copy();
  MappedCopy mapped(c);
  if (!mapped.ok()) {
    ReportMemoryError();
    return false;
  }
  const int32_t f = c.frameCount, s = c.selectionStart, e = c.selectionEnd;
  const int32_t n = s < 0 ? f : SelectionLength(s, e);
  // Both refusals come before the clipboard is touched, so a cut that is turned down doesn't
  // replace what the user copied earlier.
  if (n >= f) {
    Warn(kCantCutAll);
    return false;
  }
  if (n == 0) {
    Warn(kNothingSelected);
    return false;
  }
  if (copyToClipboard_) PutOnClipboard(c.CopyToNewSample());
  if (!c.IsStereo() || ChannelMode() == kDspBoth) {
    for (int32_t ch = 0; ch < Channels(c); ++ch) {
      float* d = destination.Floats(ch);
      const float* src = c.Floats(ch);
      std::memcpy(d, src, static_cast<size_t>(s) * 4);
      // Closes the gap. With 1000 frames and 200..299 selected, 200 frames come from before the
      // selection and 1000 - 299 - 1 = 700 from behind it.
      std::memcpy(d + s, src + e + 1, static_cast<size_t>(f - e - 1) * 4);
    }
    destination.selectionStart = s;
    destination.selectionEnd = s;
    destination.ShiftMarkersForDelete(s, n);
    RefreshBeats(destination);
  } else {
    // One channel can't get shorter than the other, so its selected frames, including the one at
    // e, become silence and the markers stay where they are.
    float* d = destination.Floats(ChannelMode());
    std::fill(d + s, d + e + 1, 0.0f);
  }
  return true;
}

// ---- Copy ----

CorvelDspCopyCommand::CorvelDspCopyCommand(CorvelNexus* hub, CCorvelEditSample& source)
    : CorvelDspCommand(hub, 16514, source, kDspBoth, true) {}

// Replaces the base Do completely: nothing is processed or committed, and the bank sample only has
// its selection set. Without a selection that becomes the whole sample, 0 to frameCount - 1.
bool CorvelDspCopyCommand::Do() {
  if (!CopyMade()) {
    ReportDiskBufferError();
    return false;
  }
  CDiskEditSample& c = Copy();
  CCorvelSample* made = c.CopyToNewSample();
  const bool result = made != nullptr;
  PutOnClipboard(made);
  if (CCorvelSample* bank = BankSample()) {
    bank->SetSelectionStart(std::max(c.selectionStart, 0));
    bank->SetSelectionEnd(c.selectionStart < 0 ? c.frameCount - 1 : c.selectionEnd);
  }
  return result;
}

// ---- Paste ----

CorvelDspPasteSettings& DspPasteSettings() {
  static CorvelDspPasteSettings settings;
  return settings;
}

// Settings are read once here, so changing them later doesn't affect a command that already
// exists.
CorvelDspPasteCommand::CorvelDspPasteCommand(CorvelNexus* hub, CCorvelEditSample& source, int32_t crossfadeLength)
    : CorvelDspCommand(hub, 16515, source, kDspBoth, true),
      mode_(DspPasteSettings().mode),
      mix_(std::clamp(DspPasteSettings().mixAmount, 0, 100)),
      crossfade_(std::max(crossfadeLength, 0)),
      crossfadeType_(DspPasteSettings().crossfadeType) {
  if (CCorvelSample* clip = GetClipboardSample()) {
    pasted_ = clip->frameCount;
    if (clip->rate != 0) ratio_ = static_cast<double>(Copy().rate) / clip->rate;
    // Length at the target's rate, rounded down: 1000 clipboard frames at 22050 Hz pasted into a
    // 44100 Hz sample have ratio 2 and become 2000.
    if (ratio_ != 1.0) pasted_ = static_cast<int32_t>(clip->frameCount * ratio_);
  }
  if (mode_ == 0 || mode_ > 2) {
    // The insert crossfade must fit before the selection, after it and into
    // half the pasted frames; the result length is computed from this value.
    const CDiskEditSample& c = Copy();
    const int32_t s = std::max(c.selectionStart, 0);
    const int32_t tail = c.selectionStart < 0 ? c.frameCount
                         : c.selectionStart == c.selectionEnd ? s
                                                              : c.selectionEnd + 1;
    // With a wish of 500, s = 300, 600 frames after the selection and 400 pasted frames, the
    // crossfade becomes 200, half the pasted length. Insert relies on these limits for all its
    // copy lengths.
    crossfade_ = std::max(0, std::min({crossfade_, s, c.frameCount - tail, pasted_ / 2}));
  }
}

CorvelDspPasteCommand::~CorvelDspPasteCommand() = default;

int32_t CorvelDspPasteCommand::WorkFrames() {
  // On Redo the clipboard may hold something else, so the length comes from the kept result that
  // Process will reuse.
  if (cached_) return cached_->frameCount;
  const CDiskEditSample& c = Copy();
  const int32_t f = c.frameCount, s = c.selectionStart, e = c.selectionEnd;
  const int32_t l = s < 0 ? f : SelectionLength(s, e);
  // A mix stays inside the sample when frames are selected. At a bare position it may run past the
  // end: pasting 400 frames at 800 into 1000 gives 1200.
  if (mode_ == 1 || mode_ == 2) return l != 0 ? f : std::max(f, std::max(s, 0) + pasted_);
  // Each of the two crossfades lays source frames over pasted ones, which shortens the result by
  // its length. Pasting 400 frames over 100 selected ones in 1000, with a crossfade of 50, gives
  // 1000 + 400 - 100 - 100 = 1200.
  return f + pasted_ - 2 * crossfade_ - l;
}

bool CorvelDspPasteCommand::Process(CCorvelEditSample& destination) {
  if (cached_) return ReuseResult(*cached_, destination);
  CDiskEditSample& c = Copy();
  MappedCopy mapped(c);
  if (!mapped.ok()) {
    ReportMemoryError();
    return false;
  }
  CCorvelSample* clip = GetClipboardSample();
  if (!clip || pasted_ <= 0) return false;
  // Declared at this level because clip may point to it until the end of the function.
  std::unique_ptr<CCorvelEditSample> floatCopy;
  if (clip->width != 4) {
    floatCopy = std::make_unique<CCorvelEditSample>(*clip, 0);
    if (!floatCopy->LeftFloats()) {
      ReportMemoryError();
      return false;
    }
    clip = floatCopy.get();
  }
  bool ok = false;
  CCorvelEditSample paste(pasted_, destination.IsStereo(), &ok);
  if (!ok) {
    ReportMemoryError();
    return false;
  }
  paste.rate = destination.rate;
  const int32_t clipFrames = clip->frameCount;
  auto fill = [&](const float* in, float* out) {
    if (ratio_ != 1.0) return ResampleBlock(in, out, clipFrames, ratio_) > 0;
    std::memcpy(out, in, static_cast<size_t>(std::min(clipFrames, pasted_)) * 4);
    return true;
  };
  // The clipboard is brought to the destination's layout. Mono is resampled once and duplicated;
  // stereo going into mono is averaged first, so that it too is resampled only once.
  if (!clip->IsStereo() && paste.IsStereo()) {
    if (!fill(clip->LeftFloats(), paste.LeftFloats())) return false;
    std::memcpy(paste.RightFloats(), paste.LeftFloats(), static_cast<size_t>(pasted_) * 4);
  } else if (clip->IsStereo() == paste.IsStereo()) {
    for (int32_t ch = 0; ch < Channels(paste); ++ch)
      if (!fill(clip->Floats(ch), paste.Floats(ch))) return false;
  } else {
    std::vector<float> mono(static_cast<size_t>(clipFrames));
    const float* l = clip->LeftFloats();
    const float* r = clip->RightFloats();
    for (int32_t i = 0; i < clipFrames; ++i) mono[i] = 0.5f * l[i] + 0.5f * r[i];
    if (!fill(mono.data(), paste.LeftFloats())) return false;
  }
  // In a one-channel paste the other channel gets silence, not nothing, as an insert must lengthen
  // both channels equally.
  if (paste.IsStereo() && ChannelMode() != kDspBoth) {
    float* silent = paste.Floats(ChannelMode() == kDspLeft ? 1 : 0);
    std::fill(silent, silent + pasted_, 0.0f);
  }
  bool result;
  if (mode_ == 1 || mode_ == 2) {
    result = Mix(destination, paste);
  } else {
    paste.CopyAllMarkers(*clip);
    if (ratio_ != 1.0) paste.ScaleMarkersInRange(0, pasted_ - 1, ratio_);
    result = Insert(destination, paste);
  }
  if (result) KeepResult(cached_, destination);
  return result;
}

// Writes five stretches in order: source before the crossfade, fade into the paste, paste alone,
// fade back to the source, rest of the source. With 1000 frames, 300..399 selected, 400 pasted and
// a crossfade of 50, they are 250 + 50 + 300 + 50 + 550 = 1200 frames, the length WorkFrames gave.
bool CorvelDspPasteCommand::Insert(CCorvelEditSample& destination, CCorvelEditSample& paste) {
  CDiskEditSample& c = Copy();
  const int32_t f = c.frameCount;
  const int32_t s = std::max(c.selectionStart, 0);
  const int32_t e = c.selectionStart < 0 ? f - 1 : c.selectionEnd;
  const int32_t l = c.selectionStart < 0 ? f : SelectionLength(s, e);
  // An insertion point keeps the frame at it: the source resumes there.
  const int32_t tail = l == 0 ? s : e + 1;
  const int32_t a = crossfade_, d = pasted_, b = s - a;
  const bool equalPower = crossfadeType_ == 1;
  for (int32_t ch = 0; ch < Channels(destination); ++ch) {
    float* out = destination.Floats(ch);
    const float* src = c.Floats(ch);
    const float* p = paste.Floats(ch);
    std::memcpy(out, src, static_cast<size_t>(b) * 4);
    for (int32_t k = 0; k < a; ++k) {
      // Runs from 0 to one step short of the end, so the first frame is pure source. A crossfade
      // of 0 never gets here, which keeps the division valid.
      const double t = equalPower ? k * (kHalfPi / a) : static_cast<double>(k) / a;
      out[b + k] = equalPower ? static_cast<float>(std::cos(t) * src[b + k] + std::sin(t) * p[k])
                              : static_cast<float>(src[b + k] * (1.0 - t) + p[k] * t);
    }
    std::memcpy(out + b + a, p + a, static_cast<size_t>(d - 2 * a) * 4);
    for (int32_t k = 0; k < a; ++k) {
      const double t = equalPower ? k * (kHalfPi / a) : static_cast<double>(k) / a;
      out[b + d - a + k] = equalPower ? static_cast<float>(std::cos(t) * p[d - a + k] + std::sin(t) * src[tail + k])
                                      : static_cast<float>(p[d - a + k] * (1.0 - t) + src[tail + k] * t);
    }
    std::memcpy(out + b + d, src + tail + a, static_cast<size_t>(f - tail - a) * 4);
  }
  destination.ShiftMarkersForDelete(b, l);
  destination.ShiftMarkersForInsert(b, d);
  // Pasted markers count from the start of the paste, which begins at frame b of the result. They
  // join after the destination's own markers have been moved, so they aren't shifted a second
  // time.
  paste.ShiftMarkersForInsert(0, b);
  destination.InsertMarkersFrom(paste);
  RefreshBeats(destination);
  if (c.selectionStart >= 0) {
    destination.selectionStart = s;
    // The result can end before the old selection did: 50 frames pasted over 100..999 of 1000,
    // without a crossfade, leave 150, so the end becomes 149.
    destination.selectionEnd = std::min(e, destination.frameCount - 1);
  }
  return true;
}

bool CorvelDspPasteCommand::Mix(CCorvelEditSample& destination, CCorvelEditSample& paste) {
  CDiskEditSample& c = Copy();
  const int32_t f = c.frameCount;
  const int32_t l = c.selectionStart < 0 ? f : SelectionLength(c.selectionStart, c.selectionEnd);
  int32_t pLen = pasted_;
  // Pasted frames beyond the selection are dropped; a bare position sets no such limit.
  if (l != 0 && l < pLen) pLen = l;
  int32_t h = crossfade_, m = pLen - 2 * h;
  if (m < 0) {
    // Crossfades too long for the paste shrink to half of it, an odd frame staying in the middle:
    // 101 frames with crossfades of 80 become 50 + 1 + 50.
    m = pLen % 2;
    h = pLen / 2;
  }
  const bool equalPower = mode_ == 2;
  // Gains of the source (gs) and the paste (gc). At a mix of 50 both are 0.5 linearly, or about
  // 0.707 with equal power.
  float gs = (100 - mix_) * 0.01f, gc = mix_ * 0.01f;
  if (equalPower) {
    gs = std::sin(gs * static_cast<float>(kHalfPi));
    gc = std::sin(gc * static_cast<float>(kHalfPi));
  }
  const int32_t s0 = std::max(c.selectionStart, 0);
  const int32_t n = destination.frameCount;
  for (int32_t ch = 0; ch < Channels(destination); ++ch) {
    if (!TakesPart(destination, ch)) continue;
    float* out = destination.Floats(ch);
    // A second copy at the reduced gain, needed because out still holds the source at full level.
    // The three loops below move from out to this copy, stay on it and move back, so the source
    // dips only under the paste.
    std::vector<float> a(out, out + n);
    for (float& v : a) v *= gs;
    int32_t pos = s0;
    for (int32_t k = 0; k < h && pos < n; ++k, ++pos) {
      const double t = equalPower ? k * (kHalfPi / h) : static_cast<double>(k) / h;
      out[pos] = equalPower ? static_cast<float>(std::sin(t) * a[pos] + std::cos(t) * out[pos])
                            : static_cast<float>(a[pos] * t + out[pos] * (1.0 - t));
    }
    for (int32_t k = 0; k < m && pos < n; ++k, ++pos) out[pos] = a[pos];
    for (int32_t k = 0; k < h && pos < n; ++k, ++pos) {
      const double t = equalPower ? k * (kHalfPi / h) : static_cast<double>(k) / h;
      out[pos] = equalPower ? static_cast<float>(std::sin(t) * out[pos] + std::cos(t) * a[pos])
                            : static_cast<float>((1.0 - t) * a[pos] + t * out[pos]);
    }
    float* p = paste.Floats(ch);
    for (int32_t j = 0; j < pLen; ++j) {
      // The paste follows the opposite curve: up from 0 to gc over h frames, level for m, then
      // down again.
      double g = gc;
      if (j < h) {
        const double t = equalPower ? j * (kHalfPi / h) : static_cast<double>(j) / h;
        g *= equalPower ? std::sin(t) : t;
      } else if (j >= h + m) {
        const int32_t k = j - h - m;
        const double t = equalPower ? k * (kHalfPi / h) : static_cast<double>(k) / h;
        g *= equalPower ? std::cos(t) : 1.0 - t;
      }
      if (s0 + j < n) out[s0 + j] += static_cast<float>(p[j] * g);
    }
  }
  // Starting just below full scale means that a mix which doesn't reach 1.0 is left unscaled.
  float peak = 0.9999695f;
  for (int32_t ch = 0; ch < Channels(destination); ++ch) {
    if (!TakesPart(destination, ch)) continue;
    const float* out = destination.Floats(ch);
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(out[i]));
  }
  // The channels taking part are divided by one shared peak over their whole length, which keeps
  // their balance and avoids a level step at the edges of the mix. The loudest frame can come out
  // as exactly 1.0, just above the allowed maximum, hence DspClip.
  if (peak >= 1.0f)
    for (int32_t ch = 0; ch < Channels(destination); ++ch) {
      if (!TakesPart(destination, ch)) continue;
      float* out = destination.Floats(ch);
      for (int32_t i = 0; i < n; ++i) out[i] = DspClip(out[i] / peak);
    }
  return true;
}

// ---- Channel, level and shape edits ----

bool CorvelDspSwapChannelsCommand::Process(CCorvelEditSample& destination) {
  // Mono has nothing to swap; returning false keeps an unchanged sample from being committed.
  if (!destination.IsStereo()) return false;
  float* l = destination.LeftFloats();
  float* r = destination.RightFloats();
  for (int32_t i = std::max(destination.selectionStart, 0); i < destination.selectionEnd; ++i) std::swap(l[i], r[i]);
  return true;
}

bool CorvelDspAdjustGainCommand::Process(CCorvelEditSample& destination) {
  const int32_t s = destination.selectionStart, e = destination.selectionEnd;
  auto scale = [&](int32_t ch, float g) {
    float* p = destination.Floats(ch);
    for (int32_t i = s; i <= e; ++i) p[i] = DspClip(p[i] * g);
  };
  auto peakOf = [&](int32_t ch) {
    const float* p = destination.Floats(ch);
    float peak = 0.0f;
    for (int32_t i = s; i <= e; ++i) peak = std::max(peak, std::fabs(p[i]));
    return peak;
  };
  if (normalize_ && destination.IsStereo() && ChannelMode() == kDspBoth && !separately_) {
    // One factor taken from the louder channel keeps the balance: peaks of 0.49 and 0.245 are both
    // doubled, to 0.98 and 0.49. Silence is left alone, as it would mean dividing by zero.
    const float p = std::max(peakOf(0), peakOf(1));
    if (p > 0.0f) {
      scale(0, 0.98f / p);
      scale(1, 0.98f / p);
    }
    return true;
  }
  // Decibels to a linear factor: 20 dB gives 10, -20 dB gives 0.1. Not used when normalizing.
  const float g = std::pow(10.0f, gainDb_ * 0.05f);
  for (int32_t ch = 0; ch < Channels(destination); ++ch) {
    if (!TakesPart(destination, ch)) continue;
    if (!normalize_) {
      scale(ch, g);
      continue;
    }
    // Here each channel is brought to 0.98 by its own peak, so the balance between the channels
    // can change.
    const float p = peakOf(ch);
    if (p > 0.0f) scale(ch, 0.98f / p);
  }
  return true;
}

bool CorvelDspReverseCommand::Process(CCorvelEditSample& destination) {
  for (int32_t ch = 0; ch < Channels(destination); ++ch) {
    if (!TakesPart(destination, ch)) continue;
    float* p = destination.Floats(ch);
    const int32_t s = std::max(destination.selectionStart, 0);
    if (destination.selectionEnd > s) std::reverse(p + s, p + destination.selectionEnd);
  }
  return true;
}

bool CorvelDspDcFilterCommand::Process(CCorvelEditSample& destination) {
  const int32_t s = destination.selectionStart, e = destination.selectionEnd;
  const int32_t n = e - s + 1;
  if (n <= 0) return true;
  // Two passes: the factor is shared by the channels and must be final before the first of them is
  // written.
  double means[2] = {0, 0};
  float factor = 1.0f;
  for (int32_t ch = 0; ch < Channels(destination); ++ch) {
    if (!TakesPart(destination, ch)) continue;
    const float* p = destination.Floats(ch);
    float hi = -1.0f, lo = 1.0f;
    double sum = 0;
    for (int32_t i = s; i <= e; ++i) {
      hi = std::max(hi, p[i]);
      lo = std::min(lo, p[i]);
      sum += p[i];
    }
    const float mean = static_cast<float>(sum / n);
    means[ch] = mean;
    if (lo - mean < -1.0f) factor = std::min(factor, -1.0f / (lo - mean));
    // Removing the offset can push the other side past full scale. A high of 0.9 with a mean of
    // -0.2 would reach 1.1, so the factor drops to about 0.909.
    if (hi - mean > 0.9999695f) factor = std::min(factor, 0.9999695f / (hi - mean));
  }
  for (int32_t ch = 0; ch < Channels(destination); ++ch) {
    if (!TakesPart(destination, ch) || means[ch] == 0) continue;
    float* p = destination.Floats(ch);
    const float mean = static_cast<float>(means[ch]);
    for (int32_t i = s; i <= e; ++i) p[i] = factor == 1.0f ? p[i] - mean : (p[i] - mean) * factor;
  }
  return true;
}

bool CorvelDspBitReductionCommand::Process(CCorvelEditSample& destination) {
  // The right shift keeps the sign, so the top bits_ bits of a 16-bit value survive. With 8 bits
  // the low 8 are cleared: 1000 becomes 768 and -1000 becomes -1024, so values go down, not
  // towards zero.
  const int32_t mask = static_cast<int32_t>(0xFFFF0000u) >> bits_;
  for (int32_t ch = 0; ch < Channels(destination); ++ch) {
    if (!TakesPart(destination, ch)) continue;
    float* p = destination.Floats(ch);
    for (int32_t i = destination.selectionStart; i <= destination.selectionEnd; ++i) {
      const int32_t v = static_cast<int32_t>(p[i] * 32768.0f);
      p[i] = static_cast<float>(v & mask) * (1.0f / 32768.0f);
    }
  }
  if (!destination.IsStereo() || ChannelMode() == kDspBoth) destination.viewFlag = 1;
  return true;
}

bool CorvelDspStereoToMonoCommand::Process(CCorvelEditSample& destination) {
  if (!destination.IsStereo()) return true;
  float* l = destination.LeftFloats();
  const float* r = destination.RightFloats();
  // x_ is the left channel's share: 1 keeps left alone, 0 right alone, 0.5 gives the average.
  for (int32_t i = 0; i < destination.frameCount; ++i) l[i] = (1.0f - x_) * r[i] + x_ * l[i];
  // Has to wait until the loop above has read the right channel. A block that both channels share
  // is not freed, because the left one still needs it.
  if (destination.rightBlock && destination.rightBlock != destination.leftBlock && gCorvelPlatform)
    gCorvelPlatform->FreePages(destination.rightBlock);
  destination.rightBlock = nullptr;
  destination.channelFlags = 1;
  return true;
}

bool CorvelDspMonoToStereoCommand::Process(CCorvelEditSample& destination) {
  if (destination.IsStereo()) return true;
  // A sample left mono is no success: the user asked for two channels.
  if (!destination.MakeStereo()) {
    ReportMemoryError();
    return false;
  }
  return true;
}

bool CorvelDspFadeCommand::Process(CCorvelEditSample& destination) {
  const int32_t s = destination.selectionStart;
  const int32_t n = SelectionLength(s, destination.selectionEnd);
  // No selection and a bare position both count as 0 frames and end here too, before anything is
  // written.
  if (n < 2) return false;
  const double c = std::pow(10.0, startDb_ * 0.05), d = std::pow(10.0, endDb_ * 0.05);
  const double step = (d - c) / n;
  for (int32_t ch = 0; ch < Channels(destination); ++ch) {
    if (!TakesPart(destination, ch)) continue;
    float* p = destination.Floats(ch);
    for (int32_t j = 0; j < n; ++j) {
      // The level moves in a straight line and is then raised to a power: shape 0 leaves it
      // linear, while shape 1 turns a level of 0.5 into a gain of 0.25. The power also applies to
      // the start and end levels.
      const double level = c + j * step;
      p[s + j] = DspClip(static_cast<float>(std::pow(level, shape_ + 1)) * p[s + j]);
    }
  }
  return true;
}

// The counterpart of the cut length: selecting 200..299 leaves 100 frames. Without a selection, or
// for one channel of a stereo sample, the length stays as it is.
int32_t CorvelDspTruncateCommand::WorkFrames() {
  const CDiskEditSample& c = Copy();
  const int32_t f = c.frameCount, s = c.selectionStart, e = c.selectionEnd;
  if (c.IsStereo() && ChannelMode() != kDspBoth) return f;
  if (s < 0) return f;
  if (s == e) return 0;
  return e - s + 1;
}

bool CorvelDspTruncateCommand::Process(CCorvelEditSample& destination) {
  CDiskEditSample& c = Copy();
  MappedCopy mapped(c);
  if (!mapped.ok()) {
    ReportMemoryError();
    return false;
  }
  const int32_t f = c.frameCount;
  const int32_t s = std::max(c.selectionStart, 0);
  const int32_t e = c.selectionStart < 0 ? f - 1 : c.selectionEnd;
  const int32_t n = c.selectionStart < 0 ? f : SelectionLength(s, e);
  if (n == 0) {
    Warn(kNothingSelected);
    return false;
  }
  if (!c.IsStereo() || ChannelMode() == kDspBoth) {
    for (int32_t ch = 0; ch < Channels(c); ++ch)
      std::memcpy(destination.Floats(ch), c.Floats(ch) + s, static_cast<size_t>(n) * 4);
    destination.selectionStart = 0;
    destination.selectionEnd = n - 1;
    // The part behind the selection goes first, while e + 1 is still its position. With 200..299
    // kept, removing the first 200 frames beforehand would have moved it from 300 to 100.
    destination.ShiftMarkersForDelete(e + 1, f - e - 1);
    destination.ShiftMarkersForDelete(0, s);
  } else {
    float* p = destination.Floats(ChannelMode());
    // For one channel, the frames outside the selection are silenced instead of removed, so the
    // two channels stay aligned.
    std::fill(p, p + s, 0.0f);
    std::fill(p + e + 1, p + f, 0.0f);
  }
  return true;
}
