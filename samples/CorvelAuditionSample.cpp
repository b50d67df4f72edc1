/*
 * Builds audition copies from nothing, from a whole source or from a range of it, converts them to
 * float and saves them with their selection in front.
 */
#include "samples/CorvelAuditionSample.h"

CCorvelAuditionSample::CCorvelAuditionSample() {
  selectionStart = selectionEnd = 0;
  playFirst = 0;
  playEnd = frameCount;
}

CCorvelAuditionSample::CCorvelAuditionSample(int32_t frames, bool stereo) : CCorvelAuditionSample() {
  frameCount = frames < 0 ? 0 : frames;
  width = 4;
  rate = 44100;
  bytesPerChannel = 4 * frameCount;
  channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  AllocateBlocks(nullptr, stereo);
  SetSelectionStart(0);
  SetSelectionEnd(frameCount - 1);
}

CCorvelAuditionSample::CCorvelAuditionSample(const CCorvelSample& source) : CCorvelSample(source) {}

CCorvelAuditionSample::CCorvelAuditionSample(const CCorvelSample& source, int32_t first, int32_t last)
    : CCorvelSample(&source, first, last, true, true) {}

void CCorvelAuditionSample::ConvertFrames(int16_t newWidth) {
  // Returns without a word when another width is asked for or a needed block is missing, so
  // callers must look at width afterwards.
  if (newWidth != 4 || !leftBlock || (IsStereo() && !rightBlock)) return;
  ConvertToFloat();
}

void CCorvelAuditionSample::WriteWithSelection(CCorvelStream* stream, CorvelTag tag) {
  const uint32_t saved = stream->GetByteOrder();
  stream->SetByteOrder(kCorvelLittleEndian);
  stream->WriteNumber(static_cast<uint32_t>(selectionStart));
  stream->WriteNumber(static_cast<uint32_t>(selectionEnd));
  Write(stream, tag, 0);
  // The sample body is also written in little-endian; the caller's byte order returns only after
  // it.
  stream->SetByteOrder(saved);
}
