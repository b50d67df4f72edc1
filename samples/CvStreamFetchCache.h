#pragma once
#include <atomic>
#include <cstdint>

#include "samples/CorvelSample.h"
#include "samples/CvSampleStreamManager.h"

// What a streamed sample's fetch last found for one voice, kept by the voice.
// A voice spends almost every block inside one disk block, where a fetch only
// repeats that block in all four segments, asks nothing of the streamer and
// changes nothing: Serve answers such a block from here in a few compares,
// without the sample's lock, its tables or a virtual call. Every other block
// (a join or a loop end near, read-ahead due, the reader slot changed, the
// buffer given back to the pool, the sample's buffers rebuilt) goes to the
// sample's FetchKept, which fetches as Fetch and FetchAll do and fills this
// again.
//
// Nothing here is trusted without checks against live state: the buffer's
// generation (advanced whenever the pool takes or gets it back, so a recycled
// buffer never matches), the sample's layout epoch (advanced whenever its
// tables or pinned buffers are rebuilt or its buffers given back), and the
// frontier of the anchor that governs the block (read-ahead is due as soon as
// the frontier falls behind what the stop of the block needs).
struct CvStreamFetchCache {
  struct Channel {
    // The reader slot's buffer when the sample last saw it, and its generation
    // then. A slot still naming it while its generation moved on names a
    // recycled buffer, which the sample then looks up afresh.
    const CCvRTSampleBuffer* buffer = nullptr;
    uint32_t generation = 0;
    // The rest describes the buffer; only with serves set (it was ready and in
    // the sample's table).
    bool serves = false;
    bool holdsEnd = false;
    void* data = nullptr;
    double start = 0;
    double end = 0;
    double loopEnd = 0;    // the loop end that limit and lookAhead were worked out for
    double limit = 0;      // the loop end when the buffer holds it, else the buffer's end
    double lookAhead = 0;  // spans past the stop that must stay within limit: 2, or 0 at the loop end
    double blockFrames = 0;
    // Stop + preload + block frames below this needs no read-ahead while the
    // frontier stays at or above frontierSeen. No frontier: no anchor governs.
    double readAheadBelow = 0;
    const std::atomic<int32_t>* frontier = nullptr;
    int32_t frontierSeen = 0;
    const CCvSampleStreamManager* manager = nullptr;
    // The kept table Fill last wrote this into; cleared with the rest whenever
    // the sample fills this again, so while it names a table that only Fill
    // and the sample's fetches write, that table still holds it.
    mutable const CCvSampleSegments* filled = nullptr;

    bool Serves(const CCvRTSampleBuffer* b, double x, double span, double loopEndNow) const {
      if (!serves || b != buffer || b->generation.load(std::memory_order_acquire) != generation) return false;
      if (!(x >= start && (x < end || (holdsEnd && x <= end)))) return false;
      if (loopEndNow != loopEnd) return false;
      const double stop = x + span;
      if (!(stop + lookAhead * span <= limit)) return false;
      if (!frontier) return true;
      const double preload = manager ? manager->GetPreloadFrames() : 0;
      return frontier->load(std::memory_order_relaxed) >= frontierSeen && stop + preload + blockFrames < readAheadBelow;
    }
    void Fill(CCvSampleSegments* r, int32_t c, bool kept) const {
      if (kept && filled == r) return;
      filled = kept ? r : filled;
      for (int32_t seg = 0; seg < 4; ++seg) {
        r->start[c][seg] = start;
        r->data[c][seg] = data;
        r->end[c][seg] = end;
      }
      r->wrap[c] = -1;
    }
  };

  // Serves a fetch of one channel (which >= 0, `frames` frames) or of all the
  // sample's channels (which < 0, `frames` + 4 frames) at x with this step and
  // loop end; false when the sample has to be asked. A kept record is written
  // by nothing but Serve and the sample's fetches into this cache: a block
  // served from the same disk block as the last one leaves it as it is.
  bool Serve(int32_t frames, double x, double step, double loopEndNow, int32_t which,
             CCvRTSampleBuffer* const* current, CCvSampleSegments* record, bool kept = false) const {
    if (!epoch || epoch->load(std::memory_order_acquire) != epochSeen || !current || !record) return false;
    if (which >= 0) {
      if (which > 1) return false;
      if (!channel[which].Serves(current[which], x, frames * step, loopEndNow)) return false;
      channel[which].Fill(record, which, kept);
      return true;
    }
    const double span = (frames + 4) * step;
    if (!channel[0].Serves(current[0], x, span, loopEndNow)) return false;
    if (stereo && !channel[1].Serves(current[1], x, span, loopEndNow)) return false;
    channel[0].Fill(record, 0, kept);
    if (stereo) channel[1].Fill(record, 1, kept);
    return true;
  }

  Channel channel[2];
  bool stereo = false;  // a fetch of all channels fetches both
  const std::atomic<uint32_t>* epoch = nullptr;
  uint32_t epochSeen = 0;
};
