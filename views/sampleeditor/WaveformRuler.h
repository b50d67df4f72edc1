#pragma once
// What a waveform display asks of the rulers that follow it (a time ruler
// above it, a level ruler beside it, the overview strip): they are told when
// the display's data, zoom or scroll position change.
#include <map>
#include <string>

class CWaveformDisplay;

struct RulerTick {
  bool longTick = false;
  std::string label;
  bool bold = false;
};

class WaveformRuler {
 public:
  virtual ~WaveformRuler() = default;
  // The display this ruler serves; null detaches it.
  virtual void AttachDisplay(CWaveformDisplay* display) = 0;
  // Data, markers, zoom or the ruler's unit changed: recompute and repaint.
  virtual void Update() = 0;
  // The display's first visible frame changed: new positions, repaint now.
  virtual void OnDisplayScrolled() = 0;

  // Position in the ruler's own client coordinates (x of a time ruler, y of
  // a level ruler) to its tick; filled by the drawing rulers.
  std::map<int, RulerTick> ticks;
};

// The ruler ids under which an owner keeps its rulers.
enum WaveformRulerId : int { kLevelRulerId = 0, kTimeRulerId = 1, kOverviewStripId = 2 };
using WaveformRulerMap = std::map<int, WaveformRuler*>;

// The time ruler decides which marker types are shown, on itself and on the display.
class WaveformMarkerVisibility {
 public:
  virtual ~WaveformMarkerVisibility() = default;
  virtual bool IsMarkerTypeShown(int type) const = 0;
};

// The level ruler decides whether the zero-threshold lines are drawn.
class WaveformThresholdVisibility {
 public:
  virtual ~WaveformThresholdVisibility() = default;
  virtual bool ShowsThreshold() const = 0;
};
