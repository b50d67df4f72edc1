// The sample editor's audition as its output sounds: what it repeats with
// Loop Play off and on, how a loop point moved while it plays reaches it,
// and Loop Play kept with each sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"
#include "tests/bridges/OutputProbe.h"
#include "tests/views/SampleEditorRig.h"
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/CWaveformDisplay.h"

using View = CCorvelSampleView;

namespace {
// A sample whose stretches sound apart: a 441 Hz head at 0.3 (frames
// 0..1999), a loop of 882 Hz whose level rises from 0.1 to 0.5 (2000..5999,
// looped), and a silent tail after the loop's end.
constexpr int kLoopStart = 2000, kLoopEnd = 6000, kFrames = 8000;
CCorvelSample* MakeMarkedLoop() {
  CCorvelSample* s = SineBank::MakeStereo(kFrames, [](int f) {
    const double t = 2 * std::numbers::pi * f / SineBank::kSampleRate;
    if (f < kLoopStart) return 0.3 * std::sin(441.0 * t);
    if (f >= kLoopEnd) return 0.0;
    const double rise = static_cast<double>(f - kLoopStart) / (kLoopEnd - kLoopStart);
    return (0.1 + 0.4 * rise) * std::sin(882.0 * t);
  });
  s->SetLoop(kLoopStart, kLoopEnd - 1);
  s->loopMode = 1;
  return s;
}

// The left output's peak level over windows of kHop frames.
constexpr size_t kHop = 64;
std::vector<double> Envelope(const std::vector<float>& out) {
  std::vector<double> env;
  for (size_t w = 0; 2 * (w + 1) * kHop <= out.size(); ++w) {
    double peak = 0;
    for (size_t i = w * kHop; i < (w + 1) * kHop; ++i) peak = std::max(peak, std::fabs(double(out[2 * i])));
    env.push_back(peak);
  }
  return env;
}

// What an audition sounded: the window it began in, the windows where the
// level fell from the top of the loop to its bottom (the loop's start
// following its end), and the windows that were silent after it began.
struct Heard {
  size_t onset = 0;
  std::vector<size_t> seams;
  size_t silentWindows = 0;
};
Heard Listen(const std::vector<float>& out) {
  const std::vector<double> env = Envelope(out);
  const double top = *std::max_element(env.begin(), env.end());
  Heard h;
  while (h.onset < env.size() && env[h.onset] < 0.05 * top) ++h.onset;
  for (size_t w = h.onset; w < env.size(); ++w)
    if (env[w] < 0.02 * top) ++h.silentWindows;
  // The window after the one the jump falls in may still hold the
  // interpolator's ringing: the fall is looked for two windows on.
  for (size_t w = h.onset; w + 2 < env.size(); ++w)
    if (env[w] > 0.8 * top && env[w + 2] < 0.4 * top && env[w + 2] > 0.02 * top) {
      h.seams.push_back(w + 1);
      w += 4;
    }
  return h;
}

constexpr double kOutFramesPerFrame = OutputProbe::kOutputRate / SineBank::kSampleRate;

struct AuditionRig : SampleEditorRig {
  OutputProbe probe{rig};
  AuditionRig() : SampleEditorRig({{1, MakeMarkedLoop()}}) {}
  // The loop the playing audition repeats, first and last frame.
  std::pair<int, int> AuditionLoop() const {
    int32_t s = -1, e = -1;
    view->EditSample()->GetLoopRange(&s, &e);
    return {s, e - 1};
  }
};
}  // namespace

// Play from Start with Loop Play off plays into the sample's loop and
// repeats it, never reaching the silent tail; with Loop Play on (the view
// active) the selection played is the loop. Either way the sample's own loop
// list stays as the bank has it.
TEST(SampleEditorAudition, PlaysIntoTheLoopAndRepeatsItOrLoopsTheSelectionWithLoopPlay) {
  struct Case {
    const char* what;
    bool loopPlay;
    int selStart, selEnd;  // -1: none
    int command;
    int firstSeamFrame;  // sample frames from the start to the first repeat
    int loopFrames;
  } cases[] = {
      {"Loop Play off", false, -1, -1, View::kCmdPlayFromStart, kLoopEnd, kLoopEnd - kLoopStart},
      {"Loop Play on, a selection of the loop's first half", true, 2000, 3999, View::kCmdPlayFromCursor, 2000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AuditionRig r;
    ASSERT_NE(r.view, nullptr);
    ASSERT_NE(r.view->EditSample(), nullptr);
    if (c.loopPlay) {
      r.view->OnActivateView(true, r.view, nullptr);
      r.view->OnCommand(View::kCmdLoopPlay);
      ASSERT_TRUE(r.view->LoopPlay());
    }
    if (c.selStart >= 0) r.Select(c.selStart, c.selEnd);
    r.view->OnCommand(c.command);
    ASSERT_TRUE(r.view->IsAuditioningThisSample());
    // Four loops' worth and more after the first repeat.
    const double outFrames = (c.firstSeamFrame + 4.5 * c.loopFrames) * kOutFramesPerFrame;
    const Heard h = Listen(r.probe.Render(static_cast<int>(outFrames / 128) + 8));
    EXPECT_EQ(h.silentWindows, 0u) << "the silent tail after the loop never sounds";
    ASSERT_GE(h.seams.size(), 4u) << "the loop's start follows its end";
    const double loopWindows = c.loopFrames * kOutFramesPerFrame / kHop;
    EXPECT_NEAR(static_cast<double>(h.seams[0] - h.onset), c.firstSeamFrame * kOutFramesPerFrame / kHop, 2.0);
    for (size_t i = 1; i < h.seams.size(); ++i)
      EXPECT_NEAR(static_cast<double>(h.seams[i] - h.seams[i - 1]), loopWindows, 2.0) << "repeat " << i;
    const CCvSampleLoopZoneList* loops = r.view->EditSample()->loopZones;
    ASSERT_NE(loops, nullptr);
    ASSERT_EQ(loops->GetCount(), 1);
    EXPECT_EQ(loops->Item(0)->start, kLoopStart);
    EXPECT_EQ(loops->Item(0)->end, kLoopEnd);
  }
}

// A loop point dragged onto the other one while the audition plays keeps
// the audition's loop eight frames long: the end that moved pushes the
// other back, against the sample's edge the loop stops there; with Loop
// Play on (the view active) the audition goes on repeating the selection.
TEST(SampleEditorAudition, ALoopPointMovedWhilePlayingKeepsTheAuditionLoopEightFramesLong) {
  struct Case {
    const char* what;
    bool loopPlay;
    int which;  // 0 the start marker, 1 the end marker
    int to;
    int first, last;  // the audition's loop after the move
  } cases[] = {
      {"the end onto the start", false, 1, kLoopStart, kLoopStart, kLoopStart + 8},
      {"the end before the start", false, 1, kLoopStart - 100, kLoopStart, kLoopStart + 8},
      {"the start onto the end", false, 0, kLoopEnd - 1, kLoopEnd - 9, kLoopEnd - 1},
      {"the start past the end", false, 0, kLoopEnd + 500, kLoopEnd - 9, kLoopEnd - 1},
      {"the start moved with Loop Play on", true, 0, 3000, 0, kFrames - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AuditionRig r;
    ASSERT_NE(r.view, nullptr);
    if (c.loopPlay) {
      r.view->OnActivateView(true, r.view, nullptr);
      r.view->OnCommand(View::kCmdLoopPlay);
    }
    r.view->OnCommand(View::kCmdPlayFromStart);
    r.probe.Render(4);
    ASSERT_TRUE(r.view->IsAuditioningThisSample());
    r.view->SetLoopPoint(c.which, c.to);
    EXPECT_EQ(r.AuditionLoop(), std::make_pair(c.first, c.last));
  }
}

// Loop Play turned on for one sample is on again when the editor comes
// back to it, and off for a sample it was never turned on for.
TEST(SampleEditorAudition, LoopPlayIsKeptWithEachSample) {
  SampleEditorRig r({{2, SineBank::MakeSine()}});
  ASSERT_NE(r.view, nullptr);
  const auto show = [&](int number) {
    r.view->ReleaseNodeView();
    r.view->BindNodeView(memtest::ObjectBridge(r.rig, kTagSample, number));
    return r.view->LoopPlay();
  };
  ASSERT_FALSE(r.view->LoopPlay());
  r.view->OnCommand(View::kCmdLoopPlay);
  ASSERT_TRUE(r.view->LoopPlay());
  EXPECT_FALSE(show(2)) << "never turned on for sample 2";
  EXPECT_TRUE(show(1)) << "on again for sample 1";
  r.view->OnCommand(View::kCmdLoopPlay);
  EXPECT_FALSE(show(2));
  EXPECT_FALSE(show(1)) << "and off again once turned off";
}
