// Region Explode from the voice zones view's region page: which note markers
// it counts, what the dialog is offered, the voices made as one undo step,
// the MIDI file written, and the folder remembered for the next time.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "host/hub/CorvelSampleAgents.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"
#include "support/TestDirs.h"
#include "tests/bridges/PresetPartsRig.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace fs = std::filesystem;

namespace {
using View = CCorvelVoiceZonesView;
constexpr int kFrames = SineBank::kFrames;

// Preset 0: two one-zone voices on sample 1, which has three strong note
// markers and one weak one that the panel's sensitivity hides.
struct ExplodeRig {
  PresetPartsRig parts;
  QWidget window;
  View* view = nullptr;
  // Grows by one with each dialog run, so comparing it with a one-element list checks both the
  // count shown and that the dialog ran just once.
  std::vector<int> offered;  // the note count each dialog run was shown
  VoiceZoneExplodeChoice shown;
  VoiceZoneExplodeChoice answer;
  // The hook's return value. False plays a cancel and leaves the caller's choice untouched.
  bool ok = true;

  ExplodeRig() {
    parts.Build({{1, 0, 127, {{60}}}, {2, 0, 127, {{64}}}});
    {
      // The sample's markers, name and tempo are all changed inside this scope, with Reattach as
      // its last step, before the bridge is refreshed and the view is created.
      EngineQuiesce change(parts.rig.hub, true);
      CCorvelSample* s = parts.Bank().samples->GetSample(1);
      s->noteOnsets->DeleteAll();
      // The weak one is below both the level and the metric filter.
      for (auto [frame, strength] : {std::pair{kFrames / 4, 1.0f}, {kFrames / 2, 1.0f}, {kFrames / 2 + 10, 0.05f},
                                     {3 * kFrames / 4, 1.0f}}) {
        auto* onset = new CCvNoteOnset(frame, strength);
        onset->metricLevel = strength > 0.5f ? 3 : 0;
        s->noteOnsets->AppendItem(onset);
      }
      const std::u16string name = u"Drum Loop";
      s->SetName(name.c_str(), static_cast<uint32_t>(name.size()));
      s->tempo = 97.0f;
      change.Reattach(true);
    }
    parts.rig.Bridge()->OnRefresh();
    if (CorvelNode* node = parts.PresetNode()) node->EnsurePopulated();
    window.resize(690, 570);
    // The hook takes the dialog's place. It copies the proposal into shown before answer
    // overwrites it, so a test can check the defaults even for a run it cancels.
    View::SetExplodeDialog([this](QWidget*, int n, VoiceZoneExplodeChoice* c) {
      offered.push_back(n);
      shown = *c;
      if (ok) *c = answer;
      return ok;
    });
    view = static_cast<View*>(View::Class()->create(&window, parts.rig.doc.get()));
    // A failed create leaves view null. Each test that uses the rig asserts on that before it
    // touches the view.
    if (!view) return;
    view->BindNodeView(parts.Zones());
    // Just one voice is selected, because Region Explode is off when the selection holds more than
    // one.
    parts.Zones()->SetSelectedVoices({1});
    view->OnSelectionChanged(false);
    view->ShowPage(View::kPageRegion);
  }
  // The hook captures this rig, so it must be gone before the rig is.
  ~ExplodeRig() { View::SetExplodeDialog(nullptr); }
  CCorvelVoiceList* Voices() const { return parts.Preset()->GetVoices(); }
  // Asks through the view's command update, so the tests see the same enabled state that a menu
  // item for the command would get.
  bool Enabled() {
    CorvelCommandUpdate u;
    u.id = View::kCmdRegionExplode;
    view->OnUpdateCommand(&u);
    return u.enabled;
  }
  // Start and end are frames, set in the region page's own controls. The marker count and the
  // command's state follow from them.
  void SetRegion(int start, int end) {
    view->DetailControls().regionStart->SetValue(0, ControlValue::Int(start), false, false);
    view->DetailControls().regionEnd->SetValue(0, ControlValue::Int(end), false, false);
  }
};

// Null deletes the value, which leaves no remembered folder. The ASSERT ends this helper only, so
// the calling test runs on after a failure here.
void SetExportDirectory(const std::u16string* folder) {
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  if (folder)
    key.SetString(u"Export Directory", *folder);
  else
    key.DeleteValue(u"Export Directory");
}
// A key that does not open gives an empty string, so the caller's comparison fails with a readable
// message.
std::u16string ExportDirectory() {
  OsRegistryKey key;
  std::u16string out;
  if (key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false) == kOsRegOk)
    key.GetString(u"Export Directory", &out);
  return out;
}
}  // namespace

TEST(VoiceZonesExplode, CountsTheShownNoteMarkersInsideTheRegionOnly) {
  ExplodeRig r;
  ASSERT_NE(r.view, nullptr);
  ASSERT_EQ(r.view->EditedSample(), 1);
  struct Case {
    const char* what;
    int start, end, markers;
  } cases[] = {
      {"the whole sample: the weak marker is hidden", 0, kFrames - 1, 3},
      {"the start frame counts", kFrames / 4, kFrames - 1, 3},
      {"the end frame does not", 0, kFrames / 2, 1},
      {"no marker inside", kFrames / 4 + 1, kFrames / 2 - 1, 0},
  };
  // The strong markers lie at one, two and three quarters of the sample. A region from 0 to the
  // half counts the first alone, since its end is exclusive. The last case starts one frame after
  // the first marker and ends one before the second, so it misses both by a single frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.SetRegion(c.start, c.end);
    EXPECT_EQ(r.view->RegionNoteMarkers(), c.markers);
    EXPECT_EQ(r.Enabled(), c.markers > 0);
  }
  r.SetRegion(0, kFrames - 1);
  // Both voices play the same sample, and the command still goes off: the number of selected
  // voices decides, not the number of different samples.
  r.parts.Zones()->SetSelectedVoices({0, 1});
  r.view->OnSelectionChanged(false);
  EXPECT_FALSE(r.Enabled()) << "two voices: no single panel sample";
}

// TempoAtRegion needs only a sample and a start frame, so this test works without the rig, its
// view or a bank.
TEST(VoiceZonesExplode, TheTempoOfferedIsTheSamplesWhereTheRegionStarts) {
  CCorvelSample s;
  s.tempo = 100.0f;
  if (!s.beatMarkers) s.beatMarkers = new CCvBeatMarkerList;  // a new sample has its list already
  struct Point {
    int frame;
    double tempo;
    bool valid;
  };
  struct Case {
    const char* what;
    std::vector<Point> points;
    int start;
    double tempo;
  } cases[] = {
      {"no tempo points: the sample's own", {}, 500, 100.0},
      {"points up to the first at or after the start", {{0, 90, true}, {400, 110, true}, {800, 130, true}}, 500, 130.0},
      {"a point on the start is the last taken", {{0, 90, true}, {500, 110, true}, {800, 130, true}}, 500, 110.0},
      {"points that are no tempo points are passed over", {{0, 90, false}, {600, 0, false}, {900, 140, true}}, 500, 100.0},
  };
  // With the start at 500, the points at 0, 400 and 800 give 130: the point at 800 is the first at
  // or after the start and is still taken. In the last case the point at 600 holds that place but
  // carries no tempo. The valid 140 at 900 is not used, and the sample's own 100 stands.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one sample, so the points of the case before must go first.
    s.beatMarkers->DeleteAll();
    for (const Point& p : c.points) {
      auto* m = new CCvBeatMarker(p.frame);
      m->tempo = p.tempo;
      m->isTempoPoint = p.valid;
      s.beatMarkers->AppendItem(m);
    }
    EXPECT_DOUBLE_EQ(View::TempoAtRegion(s, c.start), c.tempo);
  }
}

TEST(VoiceZonesExplode, MakesOneVoicePerSliceAsOneStepAndRemembersTheFolder) {
  ExplodeRig r;
  ASSERT_NE(r.view, nullptr);
  TempDir dir;
  const std::u16string folder = dir.path().u16string();
  // The folder has to be stored before the command runs, because the path offered in the dialog is
  // built from it. It has no slash at its end here; the next test stores one that has.
  SetExportDirectory(&folder);
  r.SetRegion(0, kFrames - 1);
  // Key 72 is where the first slice goes, 1 puts the slices on every key, and true asks for the
  // MIDI file.
  r.answer = {72, 1, true, QString::fromStdU16String((dir.path() / "out" / "loop.mid").u16string()), 97.0};
  fs::create_directories(dir.path() / "out");
  ASSERT_EQ(r.Voices()->GetCount(), 2);
  r.view->OnCommand(View::kCmdRegionExplode);
  ASSERT_EQ(r.offered, std::vector<int>{3});
  EXPECT_EQ(r.shown.path.toStdU16String(), folder + u"/Drum Loop.mid") << "the folder of the last export, the sample's name";
  EXPECT_DOUBLE_EQ(r.shown.tempo, 97.0);
  // Three markers cut the region into four slices, on keys 72..75 (every key).
  ASSERT_EQ(r.Voices()->GetCount(), 6);
  // The new voices follow the two of the rig, so slice i is voice 2 + i.
  for (int i = 0; i < 4; ++i) {
    const CCorvelVoice* v = r.Voices()->GetVoice(2 + i);
    EXPECT_EQ(v->GetKeyWindow()->low, 72 + i) << i;
    EXPECT_EQ(v->GetZone(0)->sampleIndex, 1);
  }
  // The first slice starts where the region does, and each later one at a marker: 0, then a
  // quarter of the sample.
  EXPECT_EQ(r.Voices()->GetVoice(2)->GetZone(0)->startFrame, 0);
  EXPECT_EQ(r.Voices()->GetVoice(3)->GetZone(0)->startFrame, kFrames / 4);
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "out" / "loop.mid")) << "the MIDI file is written";
  EXPECT_EQ(ExportDirectory(), (dir.path() / "out").u16string()) << "the chosen file's folder is kept";
  ASSERT_TRUE(r.parts.rig.hub->Undo());
  EXPECT_EQ(r.Voices()->GetCount(), 2) << "one undo takes every new voice away";
}

TEST(VoiceZonesExplode, CancelChangesNothingAndAnUncheckedExportWritesNoFile) {
  ExplodeRig r;
  ASSERT_NE(r.view, nullptr);
  TempDir dir;
  const std::u16string folder = dir.path().u16string() + u"/";
  SetExportDirectory(&folder);
  r.SetRegion(0, kFrames - 1);
  r.ok = false;
  r.view->OnCommand(View::kCmdRegionExplode);
  EXPECT_EQ(r.shown.path.toStdU16String(), folder + u"Drum Loop.mid") << "no second slash";
  EXPECT_EQ(r.Voices()->GetCount(), 2);
  EXPECT_EQ(ExportDirectory(), folder) << "a cancel keeps the folder";
  r.ok = true;
  // The cancel left two voices, so this run starts from the same state. A 0 in second place asks
  // for white keys and false leaves the MIDI file out.
  r.answer = {60, 0, false, QString::fromStdU16String((dir.path() / "sub" / "x.mid").u16string()), 120.0};
  r.view->OnCommand(View::kCmdRegionExplode);
  ASSERT_EQ(r.Voices()->GetCount(), 6);
  // Voice 3 is the second slice. From key 60 the next white key is 62, as 61 is a black one.
  EXPECT_EQ(r.Voices()->GetVoice(3)->GetKeyWindow()->low, 62) << "white keys only";
  EXPECT_FALSE(fs::exists(dir.path() / "sub" / "x.mid"));
  // The folder "sub" was never made on disk, so what is kept comes from the text of the chosen
  // path alone.
  EXPECT_EQ(ExportDirectory(), (dir.path() / "sub").u16string()) << "kept also without the export";
  // Deletes the value again, so that no later test finds a folder in a temporary directory that is
  // gone.
  SetExportDirectory(nullptr);
}
