#pragma once
// Holds the engine away from the bank for the duration of one bank change.
// The render is paused first, so no block is in flight and none starts a
// voice while the bank is taken away; then the live channel state goes into
// the bank's current multisetup, the bank and the disk streamer are detached
// and every channel is reset. The end attaches the bank again (at once with
// Reattach, or when the guard goes) and lets the render back on.
class CorvelNexus;

class EngineQuiesce {
 public:
  // stopStreaming also ends every stream and empties the read queues, for
  // changes that replace or delete samples.
  EngineQuiesce(CorvelNexus* hub, bool stopStreaming);
  ~EngineQuiesce();
  EngineQuiesce(const EngineQuiesce&) = delete;
  EngineQuiesce& operator=(const EngineQuiesce&) = delete;

  // Attaches the bank the data manager holds now, still paused, and with
  // loadMultisetup restores the channels from its current multisetup.
  void Reattach(bool loadMultisetup);
  // False when the engine could not be paused (a block did not end in time):
  // the caller must leave the bank as it is.
  bool Held() const { return hub_ != nullptr; }

 private:
  CorvelNexus* hub_;
  bool reattached_ = false;
};
