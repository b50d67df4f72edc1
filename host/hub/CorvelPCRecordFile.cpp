/*
 * Blocks become interleaved stereo floats in the current one of two buffers; a full buffer goes to
 * the writer and filling moves to the other. A busy flag per buffer, raised here and cleared by
 * the writer, tells whose memory it is. WriteBlock returns true once the take is over, whether by
 * request or by failure, and the first failure sticks in the status.
 */
#include "host/hub/CorvelPCRecordFile.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/CorvelBuffer.h"
#include "host/hub/CorvelPCAudioFile.h"

// At 8 bytes a frame each size is a multiple of kDirectUnit (8192 frames make 65536 bytes), so
// only a short tail needs padding.
int CCorvelPCRecordFile::FramesPerBuffer(int rate) {
  if (rate == 192000) return 65536;
  if (rate == 96000) return 32768;
  return 8192;
}

CCorvelPCRecordFile::CCorvelPCRecordFile(std::atomic<bool>* ended, CCorvelAudioFile* writer, int rate)
    : ended_(ended), writer_(writer), rate_(rate), framesPerBuffer_(FramesPerBuffer(rate)) {
  const size_t bytes = static_cast<size_t>(framesPerBuffer_) * kChannels * kBytesPerSample;
  for (float*& b : buffers_) {
    b = static_cast<float*>(std::aligned_alloc(CCorvelPCAudioFile::kDirectUnit, bytes));
    if (b) std::memset(b, 0, bytes);
  }
}

// The writer gets pointers, not copies, so it must be done with both buffers and their busy flags
// by now.
CCorvelPCRecordFile::~CCorvelPCRecordFile() {
  for (float* b : buffers_) std::free(b);
}

bool CCorvelPCRecordFile::Hand(int buffer, int frames) {
  // Raised before Submit: the writer may clear it at once, and a later store would leave it stuck.
  busy_[buffer].store(true, std::memory_order_release);
  const uint32_t bytes = static_cast<uint32_t>(frames) * kChannels * kBytesPerSample;
  if (!writer_->Submit(buffers_[buffer], bytes, &busy_[buffer])) {
    status_.store(5, std::memory_order_release);
    return false;
  }
  return true;
}

bool CCorvelPCRecordFile::WriteBlock(CCorvelBuffer& input) {
  if (!Valid() || status_.load(std::memory_order_relaxed) != 0 || writer_->GetStatus() != 0) {
    if (status_.load(std::memory_order_relaxed) == 0) status_.store(5, std::memory_order_release);
    finished = true;
    return true;
  }
  const int frames = input.frames;
  const float* in = input.data;
  for (int done = 0; done < frames;) {
    // With 8000 of 8192 frames filled, a 512-frame block splits into 192 here and 320 in the other
    // buffer.
    const int n = std::min(frames - done, framesPerBuffer_ - framesInBuffer_);
    float* out = buffers_[current_] + static_cast<size_t>(framesInBuffer_) * kChannels;
    if (input.stereo) {
      std::memcpy(out, in + static_cast<size_t>(done) * 2, static_cast<size_t>(n) * 2 * sizeof(float));
    } else {
      for (int i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = in[done + i];
    }
    framesInBuffer_ += n;
    done += n;
    framesRecorded_.fetch_add(n, std::memory_order_release);
    if (framesInBuffer_ < framesPerBuffer_) continue;
    if (!Hand(current_, framesInBuffer_)) {
      finished = true;
      return true;
    }
    current_ ^= 1;
    framesInBuffer_ = 0;
    // The writer still holds the buffer the audio side comes back to: the
    // disk fell behind. Ending here keeps the file in order, without a gap.
    if (busy_[current_].load(std::memory_order_acquire)) {
      overrun_.store(true, std::memory_order_release);
      status_.store(5, std::memory_order_release);
      finished = true;
      return true;
    }
  }
  if (!finished) return false;
  SubmitTail();
  return true;
}

void CCorvelPCRecordFile::SubmitTail() {
  // WriteBlock may have handed the tail over already; a second call must not write it twice.
  if (tailHanded_) return;
  tailHanded_ = true;
  if (framesInBuffer_ > 0 && status_.load(std::memory_order_relaxed) == 0) Hand(current_, framesInBuffer_);
  framesInBuffer_ = 0;
}

void CCorvelPCRecordFile::Finish() {
  if (ended_) ended_->store(true, std::memory_order_release);
}
