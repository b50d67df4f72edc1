#pragma once
// A display with its time ruler above and its level ruler beside it, as the
// sample editor lays them out, under a parent that records notifications.
#include <QImage>
#include <memory>
#include <vector>

#include "samples/CorvelMarkers.h"
#include "tests/views/WaveformRig.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"

struct RulerRig {
  explicit RulerRig(int frames = 100000, int channels = 1, int displayHeight = 240);
  ~RulerRig();
  // The rendered ruler (ARGB) for pixel measurements.
  static QImage Render(QWidget* w);
  // Columns of the row in which some pixel has exactly the colour.
  static std::vector<int> ColumnsOf(const QImage& image, int row, QRgb colour);

  NotificationRecorder parent;
  std::vector<float> left, right;
  CWaveformDisplay* display;
  CWaveformHorizontalRuler* time;
  CWaveformVerticalRuler* level;
  WaveformRulerMap rulers;
  WaveformMarkerList markers;
  std::vector<std::unique_ptr<CCvBeatMarker>> beats;
  std::vector<std::unique_ptr<CCvNoteOnset>> onsets;
  std::vector<std::unique_ptr<CCvSampleLoopZone>> loops;

  // Beat markers every spacing frames from start, beatsPerBar to a bar, labelled "bar:beat".
  void AddBeats(int start, int spacing, int count, int beatsPerBar = 4);
  void AddLoop(int start, int end);
  void AddOnset(int frame, float strength, bool showAlways = false);
  void AddMarker(int type, int frame);
  // Hands the list over after it was filled.
  void UseMarkers();
};

inline constexpr QRgb kRulerTestColour = 0xFFFF0000u;
