/*
 * Builds a waveform display with two rulers over synthetic sine channels and collects markers for
 * it. The Add methods only append to the vectors; UseMarkers sorts the list and passes its address
 * to the display. Markers hold raw pointers into beats, loops and onsets, so those entries must
 * outlive the markers' use.
 */
#include "tests/views/RulerRig.h"

#include <QPainter>
#include <algorithm>

RulerRig::RulerRig(int frames, int channels, int displayHeight)
    : left(SineFrames(frames, 2000.0, 0.8)), right(SineFrames(frames, 700.0, 0.5)) {
  parent.resize(900, displayHeight + 80);
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, Qt::white);
  parent.setPalette(pal);
  parent.setAutoFillBackground(true);
  time = new CWaveformHorizontalRuler(&parent);
  time->SetDlgCtrlID(21);
  time->setGeometry(60, 0, 800, 40);
  time->SetColour(kRulerTestColour);
  level = new CWaveformVerticalRuler(&parent);
  level->SetDlgCtrlID(20);
  level->setGeometry(0, 35, 60, displayHeight + 10);
  level->SetColour(kRulerTestColour);
  display = new CWaveformDisplay(channels == 2, false, &parent);
  display->SetDlgCtrlID(22);
  display->setGeometry(60, 40, 800, displayHeight);
  rulers[kLevelRulerId] = level;
  rulers[kTimeRulerId] = time;
  parent.show();
  display->AttachRulers(&rulers);
  display->SetData(left.data(), frames, channels, channels == 2 ? right.data() : nullptr, false);
}

// Members die in reverse order, so the rulers map is gone before parent deletes the display;
// detaching first leaves the display no pointer to it.
RulerRig::~RulerRig() { display->AttachRulers(nullptr); }

QImage RulerRig::Render(QWidget* w) {
  QImage image(w->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  // With DrawChildren alone the widget's window background is not drawn, so unpainted pixels keep
  // the white fill.
  w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

std::vector<int> RulerRig::ColumnsOf(const QImage& image, int row, QRgb colour) {
  std::vector<int> out;
  for (int x = 0; x < image.width(); ++x)
    if (image.pixel(x, row) == colour) out.push_back(x);
  return out;
}

void RulerRig::AddBeats(int start, int spacing, int count, int beatsPerBar) {
  for (int i = 0; i < count; ++i) {
    auto beat = std::make_unique<CCvBeatMarker>(start + i * spacing);
    WaveformMarker m;
    m.type = i % beatsPerBar == 0 ? kMarkerBarBeat : kMarkerBeat;
    m.frame = beat->position;
    m.owner = beat.get();
    // With four beats to a bar, i = 5 gives "2:2": 5 / 4 + 1 and 5 % 4 + 1.
    m.label = std::to_string(i / beatsPerBar + 1) + ":" + std::to_string(i % beatsPerBar + 1);
    markers.push_back(m);
    // Moving the unique_ptr leaves the beat at its address, so m.owner stays valid.
    beats.push_back(std::move(beat));
  }
}

void RulerRig::AddLoop(int start, int end) {
  // end is the last looped frame, the zone stores one past it: 100 and 199 make the zone 100..200.
  auto zone = std::make_unique<CCvSampleLoopZone>(start, end + 1);
  WaveformMarker s, e;
  s.type = kMarkerLoopStart;
  s.frame = start;
  s.owner = zone.get();
  e.type = kMarkerLoopEnd;
  e.frame = end;
  e.owner = zone.get();
  markers.push_back(s);
  markers.push_back(e);
  loops.push_back(std::move(zone));
}

void RulerRig::AddOnset(int frame, float strength, bool showAlways) {
  auto onset = std::make_unique<CCvNoteOnset>(frame, strength);
  onset->showAlways = showAlways;
  WaveformMarker m;
  m.type = kMarkerNoteOnset;
  m.frame = frame;
  m.owner = onset.get();
  markers.push_back(m);
  onsets.push_back(std::move(onset));
}

void RulerRig::AddMarker(int type, int frame) {
  WaveformMarker m;
  m.type = type;
  m.frame = frame;
  markers.push_back(m);
}

void RulerRig::UseMarkers() {
  std::stable_sort(markers.begin(), markers.end(), WaveformMarkerLess);
  display->SetMarkerList(&markers);
}
