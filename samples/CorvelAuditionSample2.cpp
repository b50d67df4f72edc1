/*
 * Borrows the bank sample's frame blocks for playing.
 */
#include "samples/CorvelAuditionSample2.h"

CCorvelAuditionSample2::CCorvelAuditionSample2(CCorvelSample& bank) {
  // Must come first: blockOf steps back over the guard frames using the width copied here.
  CopyAttributes(bank);
  auto blockOf = [&](int32_t channel) -> uint8_t* {
    auto* data = static_cast<uint8_t*>(bank.GetChannelData(channel));
    return data ? data - kCvGuardFrames * width : nullptr;
  };
  leftBlock = blockOf(0);
  rightBlock = blockOf(1);
}

CCorvelAuditionSample2::~CCorvelAuditionSample2() { leftBlock = rightBlock = nullptr; }
