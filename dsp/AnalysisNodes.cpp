/*
 * Turns sample data in memory into blocks, optionally splits them into two half-rate bands, and
 * transforms them into windowed spectra that derived nodes can copy or reduce to power. Samples
 * travel between nodes in the frames of the output ports; a ring inside the split and the
 * transform keeps what a block leaves over, so block length and window length need not match. The
 * format callbacks must run before ProcessBlock, because they size the rings and fetch the tables
 * it uses. The status ProcessBlock returns decides whether the same input block is offered again.
 */
#include "dsp/AnalysisNodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/RealFft.h"

// ---- the sample ring ----

void SampleRing::Resize(int channels, int length) {
  // Negative sizes become 0. A length of 0 makes Write, AdvanceWrite and MoveRead do nothing.
  channels_ = std::max(channels, 0);
  length_ = std::max(length, 0);
  data_.assign(static_cast<size_t>(channels_) * length_, 0.0f);
  Clear();
}

void SampleRing::Clear() {
  std::fill(data_.begin(), data_.end(), 0.0f);
  write_ = RingCursor{};
  for (RingCursor& r : readers_) r = RingCursor{};
}

// The slowest active reader sets the room. Running counts are compared, not positions, since a
// full and an empty ring have equal positions. With length 1024 and a reader moved back 512 from
// the start, 1024 - (0 + 512) leaves 512 free.
int64_t SampleRing::Free() const {
  int64_t least = write_.count;
  for (const RingCursor& r : readers_)
    if (r.active) least = std::min(least, r.count);
  return length_ - (write_.count - least);
}

// Leaves the cursor where it is, so that several channels can be written at the same place; call
// AdvanceWrite once after the last. The caller checks Free first, as a longer write overwrites
// unread samples.
void SampleRing::Write(int c, const float* src, int count, int stride, bool add) {
  if (length_ == 0 || c < 0 || c >= channels_) return;
  float* ch = data_.data() + static_cast<size_t>(c) * length_;
  int at = write_.position;
  for (int k = 0; k < count; ++k) {
    const float v = src[static_cast<size_t>(k) * stride];
    ch[at] = add ? ch[at] + v : v;
    if (++at == length_) at = 0;
  }
}

void SampleRing::AdvanceWrite(int count) {
  if (length_ == 0) return;
  write_.count += count;
  write_.position = Wrap(write_.position + static_cast<int64_t>(count));
}

// Does not move the cursor, so overlapping windows can read the same samples again. The ring needs
// a length above 0, because Wrap divides by it.
void SampleRing::Read(int c, int offset, float* dst, int count, int stride) const {
  const float* ch = data_.data() + static_cast<size_t>(c) * length_;
  int at = Wrap(readers_[reader_].position + static_cast<int64_t>(offset));
  for (int k = 0; k < count; ++k) {
    dst[static_cast<size_t>(k) * stride] = ch[at];
    if (++at == length_) at = 0;
  }
}

float SampleRing::At(int c, int offset) const {
  return data_[static_cast<size_t>(c) * length_ + Wrap(readers_[reader_].position + static_cast<int64_t>(offset))];
}

// Count and position move together. In a cleared ring of 1024, a move of -512 gives position 512
// and count -512, so Unread reports 512 zeros.
void SampleRing::MoveRead(int delta) {
  if (length_ == 0) return;
  RingCursor& r = readers_[reader_];
  r.count += delta;
  r.position = Wrap(r.position + static_cast<int64_t>(delta));
}

// Takes the whole block or nothing. A return of 0 leaves the input unconsumed, so the block can be
// offered again; otherwise the result is the number of values over all channels.
int CAudioInputPort::ReadInto(SampleRing& ring) {
  if (!source || !source->ready || consumed || !source->frame) return 0;
  const int channels = std::max<int>(format.channels, 1);
  const int block = format.blockLength;
  // A ring with one channel stores the values as they come, so there the count covers all
  // channels.
  const int count = ring.Channels() < 2 ? block * channels : block;
  if (ring.Free() < count || count > source->frame->length) return 0;
  const float* data = source->frame->Buffer(0);
  if (ring.Channels() < 2) {
    ring.Write(0, data, count, 1);
  } else {
    for (int c = 0; c < std::min(channels, ring.Channels()); ++c) ring.Write(c, data + c, count, channels);
  }
  ring.AdvanceWrite(count);
  consumed = 1;
  // The last consumer to finish gives the frame back; until then it stays for the others.
  if (source->AllConsumed()) {
    source->ReleaseFrame();
    source->ClearConsumed();
  }
  sampleCount += format.fftSize + format.blockLength;
  return channels * block;
}

// ---- the source ----

CTDFloatInputPlugin::CTDFloatInputPlugin() : CAudioPlugin("Input", 0, kTimeDomain, 1, kTimeDomain) {}

// Rewinds to the first frame and announces the new layout through the format's setters. A pending
// seek is kept and applies to the new data.
void CTDFloatInputPlugin::StoreData(int channels, int frames, float rate) {
  position_ = 0;
  rate_ = rate;
  length_ = std::max(frames, 0);
  channels_ = static_cast<uint16_t>(std::clamp(channels, 1, 0xFFFF));
  AudioFormat& f = GetOutputPort(0)->format;
  f.requestedBlockLength = blockLength_;
  f.SetChannels(mixToMono_ ? 1 : channels_);
  f.SetSampleRate(rate);
}

// Keeps the pointer without copying, so the samples must stay in memory while the node reads them.
// Null leaves the earlier data in place.
void CTDFloatInputPlugin::SetFloatData(const float* data, int channels, int frames, float rate) {
  AnalysisLock lock;
  if (!data) return;
  pcmData_ = nullptr;
  floatData_ = data;
  StoreData(channels, frames, rate);
}

void CTDFloatInputPlugin::SetPcm16Data(const int16_t* data, int channels, int frames, float rate) {
  AnalysisLock lock;
  if (!data) return;
  // Convert prefers float data whenever its pointer is set, so it has to be cleared here.
  floatData_ = nullptr;
  pcmData_ = data;
  StoreData(channels, frames, rate);
}

void CTDFloatInputPlugin::SetMixToMono(bool on) {
  AnalysisLock lock;
  mixToMono_ = on;
  GetOutputPort(0)->format.SetChannels(on ? 1 : channels_);
}

void CTDFloatInputPlugin::SetLoop(bool on, int start, int end) {
  AnalysisLock lock;
  loop_ = on;
  loopStart_ = start;
  loopEnd_ = end;
}

// Only notes the place; ProcessBlock applies it while making its next block. A negative frame
// means no seek.
void CTDFloatInputPlugin::Seek(int frame) {
  AnalysisLock lock;
  pendingSeek_ = frame;
}

void CTDFloatInputPlugin::OnOutputFormatChanged() {
  const float rate = GetOutputPort(0)->format.sampleRate;
  rateInverse_ = rate != 0 ? 1.0f / rate : 0.0f;
}

// Writes `frames` frames from `from` on into out (interleaved, or summed to
// one channel); returns the values written.
int CTDFloatInputPlugin::Convert(int from, int frames, float* out) const {
  // Mixing needs a second channel to read, so mono data is simply copied. The mix is a plain sum:
  // 0.6 and 0.7 give 1.3.
  const bool mix = mixToMono_ && channels_ > 1;
  const int width = mix ? 1 : channels_;
  for (int i = 0; i < frames; ++i) {
    const size_t at = static_cast<size_t>(from + i) * channels_;
    auto value = [&](int c) {
      // Scales 16-bit values to the range from -1 to just under 1; -16384 becomes -0.5.
      return floatData_ ? floatData_[at + c] : pcmData_[at + c] * (1.0f / 32768.0f);
    };
    if (mix)
      out[i] = value(0) + value(1);
    else
      for (int c = 0; c < channels_; ++c) out[static_cast<size_t>(i) * channels_ + c] = value(c);
  }
  return frames * width;
}

// Progress is measured by position_, and any change of it restarts the patience count. Switch a
// loop off first, since its jumps back count as progress too and can keep the pump running.
void CTDFloatInputPlugin::PumpToEnd() {
  // A block is taken within a few pumps (one per buffered analysis frame
  // below); this many without progress means a node below refuses its input.
  constexpr int kPatience = 100000;
  int idle = 0;
  while (position_ < length_ && idle < kPatience) {
    const int before = position_;
    Process();
    idle = position_ == before ? idle + 1 : 0;
  }
}

int CTDFloatInputPlugin::ProcessBlock() {
  if ((!floatData_ && !pcmData_) || position_ >= length_) return kBlockConsumed;
  CAudioOutputPort* out = GetOutputPort(0);
  if (!out->frame) return kBlockMissing;
  AudioFormat& f = out->format;
  const int width = std::max<int>(f.channels, 1);
  // The frame length counts floats over all channels, so dividing by the width gives the frames
  // that fit: 1024 floats hold 512 stereo frames.
  const int block = std::min(f.blockLength, out->frame->length / width);
  float* buffer = out->frame->Buffer(0);
  const int n = std::min(length_ - position_, block);
  const int written = Convert(position_, n, buffer);
  // Fills a short last block with zeros to keep its length. With 1200 frames and blocks of 512,
  // the third block has 176 frames of data and 336 of silence.
  std::fill(buffer + written, buffer + static_cast<size_t>(block) * width, 0.0f);
  position_ += n;
  f.endState = position_ >= length_ ? kLastBlock : 0;

  // A loop back to its start, or a pending seek, decides where the next
  // block begins.
  int target = -1;
  // Tested after the block is made, so playback runs past loopEnd_ by up to a block before it
  // jumps.
  if (loop_ && loopStart_ < loopEnd_ && loopEnd_ < position_) target = loopStart_;
  // Comes after the loop test, so a seek wins over a loop. Adding n makes up for the fade below,
  // which starts n frames before the target: a seek to 1000 with n = 512 sets the target to 1512
  // and fades in frames 1000 to 1511.
  if (pendingSeek_ >= 0) {
    target = pendingSeek_ + n;
    pendingSeek_ = -1;
  }
  if (target >= 0) {
    target = std::clamp(target, 0, length_);
    if (floatData_ && !mixToMono_) {
      // Fades the block just made out while the n frames before the new
      // place come in, so the jump does not click.
      const int from = std::max(target - n, 0);
      const int m = std::min(n, length_ - from);
      fade_.assign(static_cast<size_t>(n) * width, 0.0f);
      Convert(from, m, fade_.data());
      const int values = n * width;
      // The weight rises per value, not per frame, from 0 to just under 1. In a stereo block of
      // 512 frames, value 512 of 1024 is an even mix.
      for (int e = 0; e < values; ++e) {
        const float g = static_cast<float>(e) / static_cast<float>(values);
        buffer[e] = (1 - g) * buffer[e] + g * fade_[e];
      }
      // Continues right after the last frame faded in, which also holds when the start was limited
      // to 0.
      target = std::min(from + n, length_);
    }
    position_ = target;
    // The jump may have left the end of the data or landed on it, so the earlier answer no longer
    // counts.
    f.endState = position_ >= length_ ? kLastBlock : 0;
  }
  return kBlockDone;
}

// ---- the half-band split ----

namespace {

// Coefficients of the three all-pass sections of each path. They must stay below 1 in magnitude,
// or the recursion in AllPassChain grows without bound.
constexpr float kPathA[3] = {0.3195316f, 0.7420533f, 0.9599745f};
constexpr float kPathB[3] = {0.0957331f, 0.5567199f, 0.8694884f};

// Each section computes d = x - c * (last d) and y = c * d + (last d), which changes phase but not
// level. u keeps c * d and v keeps d for the next sample. With c = 0.5, the input 1, 0 gives 0.5,
// 0.75.
float AllPassChain(const float* coefficients, float* state, float x) {
  for (int s = 0; s < 3; ++s) {
    float& u = state[2 * s];
    float& v = state[2 * s + 1];
    const float d = x - u;
    const float y = coefficients[s] * d + v;
    u = coefficients[s] * d;
    v = d;
    x = y;
  }
  return x;
}

}  // namespace

CHalfSplitPlugin::CHalfSplitPlugin() : CAudioPlugin("SPLIT", 1, kTimeDomain, 2, kTimeDomain) {}

// Filter states are only added, so existing channels keep their memory. Channels past kMaxChannels
// are dropped.
void CHalfSplitPlugin::OnInputFormatChanged() {
  const AudioFormat& in = GetInputPort(0)->format;
  const int channels = std::min<int>(in.channels, kMaxChannels);
  while (static_cast<int>(states_.size()) < channels) states_.push_back(State{});
  blockLength_ = in.blockLength;
  // Two blocks of room let a new block enter while one still waits. Resizing discards waiting
  // samples, so a ring that is long enough is kept.
  if (channels != channels_ || ring_.Length() < 2 * blockLength_) ring_.Resize(channels, 2 * blockLength_);
  channels_ = channels;
  const size_t need = static_cast<size_t>(std::max(channels_, 1)) * std::max(blockLength_, 0);
  if (scratch_.size() < need) scratch_.resize(need);
  for (int o = 0; o < 2; ++o) {
    AudioFormat& out = GetOutputPort(o)->format;
    // The copy must come first, because it would overwrite the halved rate. A 512-sample block at
    // 44100 Hz leads to two outputs of 256 samples at 22050 Hz.
    out.CopyFrom(&in);
    if (!bypass_) {
      out.requestedBlockLength = blockLength_ / 2;
      out.SetSampleRate(in.sampleRate * 0.5f);
    } else {
      out.requestedBlockLength = blockLength_;
    }
  }
}

// Filter memory and waiting samples go together, so nothing of the old stream leaks into the next.
void CHalfSplitPlugin::Reset() {
  for (State& s : states_) s.fill(0.0f);
  ring_.Clear();
}

// Even samples run through path A and odd ones through path B; their half sum is the low band,
// their half difference the high band. Once settled, a constant 1 gives low 1 and high 0, while 1,
// -1, 1, -1 gives low 0 and high 1. State carries over between blocks, so they must come in order.
void CHalfSplitPlugin::Split(const float* in, int n, int channel, int stride, float* low, float* high) {
  float* a = states_[channel].data();
  float* b = a + 20;
  for (int k = 0; k < n / 2; ++k) {
    const float ya = AllPassChain(kPathA, a, in[static_cast<size_t>(2 * k) * stride]);
    const float yb = AllPassChain(kPathB, b, in[static_cast<size_t>(2 * k + 1) * stride]);
    low[static_cast<size_t>(k) * stride] = 0.5f * (ya + yb);
    high[static_cast<size_t>(k) * stride] = 0.5f * (ya - yb);
  }
}

int CHalfSplitPlugin::ProcessBlock() {
  CAudioInputPort* in = GetInputPort(0);
  CAudioOutputPort* low = GetOutputPort(0);
  CAudioOutputPort* high = GetOutputPort(1);
  low->format.endState = high->format.endState = in->format.endState;
  if (bypass_) {
    CDataFrame* src = in->SourceFrame();
    if (!src || !low->frame) return kBlockMissing;
    const size_t count = std::min<size_t>(static_cast<size_t>(in->format.blockLength) * in->format.channels,
                                          std::min(src->length, low->frame->length));
    std::memcpy(low->frame->Buffer(0), src->Buffer(0), count * sizeof(float));
    return kBlockDone;
  }
  // The result can be ignored: a refused block stays unconsumed, and the Unread test below decides
  // whether there is enough to work on.
  in->ReadInto(ring_);
  // Two input samples make one sample of each band, so output blocks of 256 need 512 per channel.
  const int n = 2 * low->format.blockLength;
  if (n <= 0 || ring_.Unread() < n || !low->frame || !high->frame || channels_ == 0) return kBlockSelfMarked;
  const int stride = channels_;
  if (scratch_.size() < static_cast<size_t>(n) * stride) return kBlockSelfMarked;
  if (low->frame->length < n / 2 * stride || high->frame->length < n / 2 * stride) return kBlockSelfMarked;
  for (int c = 0; c < channels_; ++c) {
    ring_.Read(c, 0, scratch_.data() + c, n, stride);
    Split(scratch_.data() + c, n, c, stride, low->frame->Buffer(0) + c, high->frame->Buffer(0) + c);
  }
  // All channels share the read cursor, so it moves only after the last one has been read.
  ring_.MoveRead(n);
  // The returned status says that this node marks its ports itself, so both outputs must be marked
  // here.
  low->MarkReady();
  high->MarkReady();
  return kBlockSelfMarked;
}

// ---- the windowed FFT ----

CFDAnalysisPlugin::CFDAnalysisPlugin() : CAudioPlugin("Analysis", 1, kTimeDomain, 1, kFrequencyDomain) {}

void CFDAnalysisPlugin::SetWindowTime(float ms, int fftMode) {
  AnalysisLock lock;
  windowTime_ = ms;
  fftMode_ = fftMode;
}

void CFDAnalysisPlugin::SetHopTime(float ms, int hopMode) {
  AnalysisLock lock;
  hopTime_ = ms;
  hopMode_ = hopMode;
}

// Before the rate and FFT size are known the bins stay as they are; the format callbacks work them
// out later.
void CFDAnalysisPlugin::SetCuts(float lowHz, float highHz) {
  AnalysisLock lock;
  lowCut_ = lowHz;
  highCut_ = highHz;
  ComputeCutBins();
}

// Needs the input rate and changes nothing without it. The format setters at the end record what
// changed, which OnOutputFormatChanged uses to decide what to rebuild.
void CFDAnalysisPlugin::UpdateSizes() {
  AnalysisLock lock;
  const float r = rate_;
  if (r == 0) return;
  // A window time overrides the FFT mode and clears it. With no oversampling, 20 ms at 44100 Hz
  // gives a window of 882 samples and the next power of two, 1024, as FFT size.
  if (windowTime_ != 0) {
    fftMode_ = 0;
    windowLength_ = static_cast<int32_t>(std::floor(static_cast<double>(windowTime_ * r) * 0.001 + 0.5));
    int32_t size = 1;
    while (size < windowLength_ * oversampling_) size *= 2;
    fftSize_ = size;
  } else if (fftMode_ != 0) {
    const int base = r >= 44100 ? 4096 : r >= 22050 ? 2048 : r >= 11025 ? 1024 : 512;
    fftSize_ = static_cast<int32_t>(base * oversampling_);
    // Modes 1, 2 and 3 divide the base size by 8, 4 and 2; other nonzero modes keep it. Mode 2 at
    // 44100 Hz gives 4096 / 4 = 1024.
    if (fftMode_ >= 1 && fftMode_ <= 3) fftSize_ /= 1 << (4 - fftMode_);
    windowLength_ = static_cast<int32_t>(fftSize_ / oversampling_);
  } else {
    windowLength_ = static_cast<int32_t>(std::floor(fftSize_ / oversampling_ + 0.5));
  }
  // A hop time likewise overrides the hop mode. With neither a time nor mode 1 or 2, the hop keeps
  // its value.
  if (hopTime_ != 0) {
    hopMode_ = 0;
    hop_ = static_cast<int32_t>(std::floor(hopTime_ * r * 0.001 + 0.5));
  } else if (hopMode_ == 1) {
    hop_ = windowLength_ / 2;
  } else if (hopMode_ == 2) {
    hop_ = windowLength_ / 4;
  }
  fftOrder_ = 0;
  while ((1 << fftOrder_) < fftSize_) ++fftOrder_;
  AudioFormat& out = GetOutputPort(0)->format;
  out.SetFftSize(fftSize_);
  out.SetWindowLength(windowLength_);
  out.SetHop(hop_);
}

// Rounds down to a bin: 1000 Hz at 44100 Hz with 1024 points is 23.2, so bin 23. The limit is
// applied before the cast, so the huge default cut still fits an int.
void CFDAnalysisPlugin::ComputeCutBins() {
  if (rate_ <= 0 || fftSize_ <= 0) return;
  const double perHz = fftSize_ / static_cast<double>(rate_);
  lowCutBin_ = static_cast<int>(std::min(std::floor(lowCut_ * perHz), fftSize_ / 2.0));
  // Bins past the Nyquist bin do not exist, so a higher cut changes nothing.
  highCutBin_ = static_cast<int>(std::min(std::floor(highCut_ * perHz), fftSize_ / 2.0 + 1));
}

void CFDAnalysisPlugin::OnInputFormatChanged() {
  const AudioFormat& in = GetInputPort(0)->format;
  rate_ = in.sampleRate;
  rateInverse_ = in.sampleRateInverse;
  inputChannels_ = in.channels;
  AudioFormat& out = GetOutputPort(0)->format;
  out.SetSampleRate(rate_);
  out.SetChannels(combine_ ? 1 : in.channels);
  out.SetTag(in.tag);
  ComputeCutBins();
  UpdateSizes();
}

void CFDAnalysisPlugin::OnOutputFormatChanged() {
  AudioFormat& out = GetOutputPort(0)->format;
  CDataFrameAllocator* pool = AnalysisFrameAllocator();
  // Also runs when the table or window was never fetched, whatever the change bits say. Both
  // belong to the shared allocator and are only borrowed.
  if ((out.flags & (kChangedFftSize | kChangedWindowLength)) || !tables_ || windowIndex_ < 0) {
    if (fftSize_ > 0) tables_ = pool->GetCosineSineTable(fftSize_);
    if (windowLength_ > 0) windowIndex_ = pool->GetWindow(windowLength_, windowSetting_ + 2);
  }
  if ((out.flags & (kChangedFftSize | kChangedChannels)) || ring_.Length() != fftSize_ ||
      ring_.Channels() != out.channels)
    ring_.Resize(out.channels, fftSize_);
  out.windowIndex = static_cast<int16_t>(windowIndex_);
  // UpdateSizes may have changed the FFT size after the bins were last computed, so they are
  // computed again.
  ComputeCutBins();
  currentHop_ = hop_;
}

// Setting firstFrame_ makes the next ProcessBlock move the read cursor back half a window again,
// which the cleared ring needs.
void CFDAnalysisPlugin::Reset() {
  AnalysisLock lock;
  ring_.Clear();
  firstFrame_ = true;
  blockOffset_ = 0;
  hopAccumulator_ = 0;
  currentHop_ = hop_;
  analysedTotal_ = nominalTotal_ = 0;
}

void CFDAnalysisPlugin::OnMessage(const CAudioMessage&, CAudioPlugin*) {
  // Synchronisation to another node's positions is not used by any graph.
}

// Writes what fits of the input block, from the block offset on.
int CFDAnalysisPlugin::WriteInput(const float* block, int blockLength) {
  const int channels = std::max(inputChannels_, 1);
  // What does not fit stays in the block; blockOffset_ remembers where the next call goes on.
  const int count = static_cast<int>(std::min<int64_t>(blockLength - blockOffset_, ring_.Free()));
  if (count <= 0 || ring_.Channels() == 0) return 0;
  const float* from = block + static_cast<size_t>(blockOffset_) * channels;
  if (combine_) {
    // The first channel replaces the old samples in the ring and the others add to it, so the
    // result is a sum, not a mean.
    ring_.Write(0, from, count, channels);
    for (int c = 1; c < channels; ++c) ring_.Write(0, from + c, count, channels, true);
  } else {
    for (int c = 0; c < std::min(channels, ring_.Channels()); ++c) ring_.Write(c, from + c, count, channels);
  }
  ring_.AdvanceWrite(count);
  blockOffset_ += count;
  return count;
}

// Makes at most one spectrum per call. A long block can hold several hops, so it may be offered
// repeatedly while blockOffset_ tracks how much of it has entered the ring.
int CFDAnalysisPlugin::ProcessBlock() {
  CAudioInputPort* in = GetInputPort(0);
  CAudioOutputPort* outPort = GetOutputPort(0);
  CDataFrame* src = in->SourceFrame();
  CDataFrame* out = outPort->frame;
  if (!src || !out || !tables_) return kBlockDone;
  const CAnalysisWindow* window = AnalysisFrameAllocator()->Window(windowIndex_);
  const int w = windowLength_;
  const int h = w / 2;
  const int n = fftSize_;
  if (!window || n < 2 || 2 * h > n || static_cast<int>(window->values.size()) < 2 * h) return kBlockDone;
  const int blockLength = std::min<int>(in->format.blockLength, src->length / std::max(inputChannels_, 1));
  if (firstFrame_) {
    firstFrame_ = false;
    // The cursor starts on h zeros, so the first spectrum needs only w - h real samples: 512 for a
    // window of 1024.
    ring_.MoveRead(-h);  // centres the first window on the first sample
  }
  WriteInput(src->Buffer(0), blockLength);
  bool produced = false;
  if (ring_.Unread() >= w && w > 0) {
    produced = true;
    outPort->format.endState = in->format.endState;
    const float* win = window->values.data();
    const int channels = std::min<int>(outPort->format.channels, out->channels);
    for (int c = 0; c < channels; ++c) {
      float* x = out->Buffer(c);
      // Puts the window's first half at the end of the buffer and its second half at the start, so
      // that phases refer to the window's centre. With w = 882 and n = 1024, samples 0 to 440 go
      // to 583 to 1023, samples 441 to 881 to 0 to 440, and zeros fill the gap.
      ring_.Read(c, 0, x + (n - h), h, 1);
      for (int k = 0; k < h; ++k) x[n - h + k] *= win[k];
      ring_.Read(c, h, x, h, 1);
      for (int k = 0; k < h; ++k) x[k] *= win[h + k];
      std::fill(x + h, x + (n - h), 0.0f);
      RealFft(x, n, fftOrder_, tables_->Cosine(), tables_->Sine());
      // The low cut bin itself is kept and the high cut bin is removed: cuts at 3 and 10 leave
      // bins 3 to 9. Bin j has its two parts at x[j] and x[n - j], so both are cleared.
      if (lowCutBin_ != 0) {
        x[0] = 0;
        for (int j = 1; j < lowCutBin_; ++j) x[j] = x[n - j] = 0;
      }
      // Starts at 1 at the lowest, because for bin 0 the partner x[n] would lie past the spectrum;
      // bin 0 is handled separately below.
      for (int j = std::max(highCutBin_, 1); j <= n / 2; ++j) x[j] = x[n - j] = 0;
      if (highCutBin_ <= 0) x[0] = 0;
    }
    // Reports the hop that led to this spectrum, so it must be stored before currentHop_ is
    // replaced.
    outPort->format.frameHop = currentHop_;
    hopAccumulator_ += hop_ * hopRatio_;
    // Rounds up and carries the difference, so fractional hops do not drift. A product of 1.5
    // gives a hop of 2 with -0.5 carried, then a hop of 1 with 0 carried.
    currentHop_ = static_cast<int32_t>(std::ceil(hopAccumulator_));
    hopAccumulator_ -= currentHop_;
    ring_.MoveRead(currentHop_);
    analysedTotal_ += currentHop_;
    nominalTotal_ += hop_;
    // The hop has just freed room in the ring, so more of the same block can enter now.
    WriteInput(src->Buffer(0), blockLength);
  }
  // Keeps the input unconsumed so that the next call goes on with the rest of this block.
  if (blockOffset_ < blockLength) return kBlockProduced;
  blockOffset_ = 0;
  return produced ? kBlockDone : kBlockConsumed;
}

// ---- spectrum readers ----

CFDAudioPlugin::CFDAudioPlugin(const char* name, int outputCount)
    : CAudioPlugin(name, 1, kFrequencyDomain, outputCount, kFrequencyDomain) {}

// Returns nothing, with the output untouched, when kinds, channel counts or sizes do not fit.
// Spectra use one buffer per channel, while time-domain samples are interleaved in buffer 0.
CDataFrame* CFDAudioPlugin::PassThrough() {
  CAudioInputPort* in = GetInputPort(0);
  CAudioOutputPort* out = GetOutputPort(0);
  if (!in || !out || in->kind != out->kind || in->format.channels != out->format.channels) return nullptr;
  CDataFrame* src = in->SourceFrame();
  CDataFrame* dst = out->frame;
  if (!src || !dst) return nullptr;
  const int channels = in->format.channels;
  if (in->kind == kFrequencyDomain) {
    const int b = in->format.fftSize;
    if (b > src->length || b > dst->length || channels > src->channels || channels > dst->channels) return nullptr;
    for (int c = 0; c < channels; ++c) std::memcpy(dst->Buffer(c), src->Buffer(c), sizeof(float) * b);
    if (in->format.wantsHalfBuffer && src->hasHalfBuffer && dst->hasHalfBuffer)
      std::memcpy(dst->halfBuffer.data(), src->halfBuffer.data(), sizeof(float) * (b / 2));
    dst->startTime = src->startTime;
    dst->endTime = src->endTime;
  } else {
    const size_t b = static_cast<size_t>(in->format.blockLength) * channels;
    if (b > static_cast<size_t>(src->length) || b > static_cast<size_t>(dst->length)) return nullptr;
    std::memcpy(dst->Buffer(0), src->Buffer(0), sizeof(float) * b);
  }
  // These values belong to the single block, so they are passed on with each copy.
  out->format.endState = in->format.endState;
  out->format.position = in->format.position;
  out->format.frameHop = in->format.frameHop;
  return dst;
}

// Must run before ComputePowerSpectrum, which uses the length and pointer set here and the room
// made in power_. Except for the mean, selected_ points into the frame, so it is valid only as
// long as the frame's data is. With fewer than two channels, every mode uses the first.
void CFDAudioPlugin::SelectSpectrum(CDataFrame* spectra, int n, int channels) {
  analysedLength_ = n;
  if (static_cast<int>(power_.size()) < n / 2 + 1) power_.resize(n / 2 + 1);
  channels = std::min<int>(channels, spectra->channels);
  if (channelMode_ == 2 && channels >= 2) {
    if (static_cast<int>(mean_.size()) < n) mean_.resize(n);
    const float* a = spectra->Buffer(0);
    const float* b = spectra->Buffer(1);
    // The transform is linear, so the mean of two spectra equals the spectrum of the averaged
    // channels.
    for (int i = 0; i < n; ++i) mean_[i] = 0.5f * (a[i] + b[i]);
    selected_ = mean_.data();
  } else if (channelMode_ == 1 && channels >= 2) {
    selected_ = spectra->Buffer(1);
  } else {
    selected_ = spectra->Buffer(0);
  }
}

void CFDAudioPlugin::ComputePowerSpectrum() {
  const int n = analysedLength_;
  const float* x = selected_;
  if (!x || n < 2) return;
  // The first and middle bins have one value, the others two. With n = 8, bins 1, 2 and 3 pair
  // slots 1 and 7, 2 and 6, 3 and 5, and bin 4 stands alone.
  power_[0] = x[0] * x[0];
  for (int k = 1; k < n / 2; ++k) power_[k] = x[k] * x[k] + x[n - k] * x[n - k];
  power_[n / 2] = x[n / 2] * x[n / 2];
  // Summed in double so that small bins are not lost beside large ones.
  double total = 0;
  for (int k = 0; k <= n / 2; ++k) total += power_[k];
  totalPower_ = static_cast<float>(total);
}
