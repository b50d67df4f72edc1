#pragma once
#include "engine/core/CorvelEngine.h"
#include "samples/CorvelPCSampleStreamer.h"

// The engine wakes the disk streamer, or lets it serve at once, after a block.
class CCorvelStreamerLink : public CCorvelEngineStreamer {
 public:
  explicit CCorvelStreamerLink(CCorvelPCSampleStreamer* s) : streamer_(s) {}
  void Wake() override { streamer_->Wake(); }
  void ServeNow() override { streamer_->ServeNow(0); }
  bool ServeQueued() override { return streamer_->ServeQueued(); }

 private:
  CCorvelPCSampleStreamer* streamer_;
};
