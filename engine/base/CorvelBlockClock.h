#pragma once
// What a modulator reads of the engine: the block size, the count of blocks
// rendered, and per channel how many keys are held and when the first of them
// went down. Free-running phases and channel-started sequences place
// themselves with it.
#include <cstdint>

struct CorvelChannelKeys {
  int heldKeys = 0;
  int firstKeyBlock = 0;  // the block counter when the channel's first held key went down
};

class CCorvelBlockClock {
 public:
  explicit CCorvelBlockClock(int blockSize) : blockSize_(blockSize) {}
  virtual ~CCorvelBlockClock() {}

  int BlockSize() const { return blockSize_; }
  // The held keys of a channel 0..63.
  virtual const CorvelChannelKeys& ChannelKeys(int channel) const = 0;

  int blockCounter = 0;

 protected:
  int blockSize_;
};
