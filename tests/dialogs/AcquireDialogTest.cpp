// "Acquire / Chop Samples" over generated audio: the gate's regions as rows
// and marker pairs, regions dragged on the waveform, the list's edits, locks
// and names, the level controls and their settings, closing with unsaved
// regions, the regions written as files (read back by Python's wave) and
// imported into the bank as one undo step, and the zoom, wheel, overview
// and context menu steps.
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <fstream>

#include "app/CRestrictedEdit.h"
#include "app/CorvelExplorerApp.h"
#include "dialogs/CAcquireDialog.h"
#include "dialogs/CAcquireSaveDialogs.h"
#include "dialogs/CorvelDialogFields.h"
#include "dialogs/CorvelDialogsLink.h"
#include "dialogs/CorvelSmallDialogs.h"
#include "dialogs/Tonegrabber.h"
#include "dsp/CTonegrab.h"
#include "dsp/ImportList.h"
#include "host/audio/CorvelASIO.h"
#include "host/hub/AcquisitionManager.h"
#include "host/hub/CorvelNexus.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelSampleList.h"
#include "support/JackServerScope.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/dialogs/ImportDialogRig.h"
#include "tests/dialogs/TonegrabTake.h"
#include "views/sampleeditor/CWaveformDisplay.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "support/Screenshots.h"

namespace {
using std::filesystem::path;
constexpr double kPi = 3.14159265358979323846;

// Three tone bursts (frames [start, start + length)) in silence; in stereo
// the last one on the right channel only.
std::unique_ptr<CCorvelSample> Bursts(bool stereo, uint32_t rate = 44100, int frames = 60000) {
  bool ok = false;
  auto s = std::make_unique<CCorvelEditSample>(frames, stereo, &ok);
  EXPECT_TRUE(ok);
  s->rate = rate;
  const int starts[] = {5000, 20000, 40000};
  for (int b = 0; b < 3; ++b)
    for (int i = 0; i < 8000; ++i) {
      const float v = static_cast<float>(0.5 * std::sin(2 * kPi * 441.0 * i / rate + kPi / 2));
      const bool rightOnly = stereo && b == 2;
      if (!rightOnly) s->LeftFloats()[starts[b] + i] = v;
      if (stereo) s->RightFloats()[starts[b] + i] = v;
    }
  return s;
}

struct Rig {
  Rig() {
    BridgeTestApplication();
    OsRegistryKey key;
    EXPECT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
    EXPECT_EQ(key.SetString(u"Recording Directory", dir.path().u16string()), kOsRegOk);
  }
  TestRegistry registry;
  TempDir dir;
  ScriptedBoxes boxes;
};

std::vector<GateRegion> Regions(const CAcquireDialog& d) {
  std::vector<GateRegion> out;
  for (int i = 0; i < d.ItemCount(); ++i) out.push_back({d.Region(i)->Start(), d.Region(i)->End()});
  return out;
}
std::vector<std::u16string> Names(const CAcquireDialog& d) {
  std::vector<std::u16string> out;
  for (int i = 0; i < d.ItemCount(); ++i) out.push_back(d.Region(i)->GetName());
  return out;
}
// Every row's two markers sit on its frames, carry its states, and no other marker is there.
void ExpectMarkersFollowRows(CAcquireDialog& d) {
  ASSERT_EQ(d.Markers().size(), static_cast<size_t>(2 * d.ItemCount()));
  for (int i = 0; i < d.ItemCount(); ++i) {
    AcquisitionListItem* row = d.Region(i);
    WaveformMarker *start = nullptr, *end = nullptr;
    FindRegionMarkers(d.Markers(), row, &start, &end);
    ASSERT_TRUE(start && end) << i;
    EXPECT_EQ(start->frame, row->Start());
    EXPECT_EQ(end->frame, row->End());
    EXPECT_EQ(start->highlighted, row->IsSelected());
    EXPECT_EQ(end->locked, row->IsChecked());
    EXPECT_EQ(row->IsSelected(), d.Entry(i)->isSelected());
  }
}
std::vector<GateRegion> SortedRegions(const CAcquireDialog& d) {
  std::vector<GateRegion> out = Regions(d);
  std::sort(out.begin(), out.end(), [](const GateRegion& a, const GateRegion& b) { return a.first < b.first; });
  return out;
}
// The list index of the row that starts at the frame.
int ItemAt(const CAcquireDialog& d, int start) {
  for (int i = 0; i < d.ItemCount(); ++i)
    if (d.Region(i)->Start() == start) return i;
  return -1;
}
// A bank on disk for To Sampler to import into, its region files going to a
// recording folder of the test's own.
struct BankRig {
  BridgeRig r;
  TempDir dir;
  bool Open() {
    OsRegistryKey key;
    EXPECT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
    EXPECT_EQ(key.SetString(u"Recording Directory", (dir.path() / "rec").u16string()), kOsRegOk);
    return SineBank::Save(dir.path() / "Sine.tqb") == 0 && r.Bridge()->OpenPath(dir.path() / "Sine.tqb", false);
  }
  // The hub restarted on the test's JACK server at 48 kHz, its inputs the recorder's.
  bool StartOnJack() {
    r.hub->Stop();
    AudioStartSettings settings;
    settings.audioType = kCorvelAudioAsio;
    settings.asioDeviceIndex = 0;
    settings.sampleRate = 48000;
    settings.bufferSize = 256;
    return r.hub->Start(settings) == 0;
  }
  CCorvelData* Bank() const { return r.hub->DataManager()->GetBank(); }
  int SampleCount() const {
    int n = 0;
    for (int32_t i = 0; i < Bank()->samples->GetCount(); ++i) n += Bank()->samples->GetAt(i) != nullptr;
    return n;
  }
};
std::string Python(const std::string& code) { return RunCommand("python3 -c \"" + code + "\" 2>&1"); }
}  // namespace

TEST(AcquireDialog, TheGateCutsTheBurstsAndAnOverlappingSecondPassAsksFirst) {
  Rig r;
  CAcquireDialog d(nullptr, u"", false, nullptr);
  // No stored settings: the gate's defaults.
  EXPECT_EQ(d.LevelEdit()->text(), QStringLiteral("-30.0"));
  EXPECT_EQ(d.PrePostSpin()->Pos(), 0);
  EXPECT_EQ(d.HoldSpin()->Pos(), 20);
  EXPECT_FALSE(d.Button(CAcquireDialog::kIdApply)->isEnabled());

  d.AdoptSource(Bursts(true), true);
  EXPECT_TRUE(d.Button(CAcquireDialog::kIdApply)->isEnabled());
  d.Button(CAcquireDialog::kIdApply)->click();
  // The right channel alone opens the third region; each region ends a
  // frame before its burst's last frame, where the hold began.
  ASSERT_EQ(d.ItemCount(), 3);
  const std::vector<GateRegion> first = Regions(d);
  const int starts[] = {5000, 20000, 40000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(first[i].first, starts[i]);
    EXPECT_NEAR(first[i].last, starts[i] + 7998, 50);
  }
  EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"Region 1", u"Region 2", u"Region 3"}));
  EXPECT_TRUE(d.RegionsUnsaved());
  ExpectMarkersFollowRows(d);
  EXPECT_TRUE(d.Button(CAcquireDialog::kIdPlay)->isEnabled() == false);  // three rows selected

  d.resize(820, 600);
  d.show();
  QApplication::processEvents();
  Screenshot(d, "dialogs_acquire.png");
  // The zoom and transport buttons show pictures, their captions as tips.
  const struct {
    int id;
    const char* tip;
  } pictured[] = {{CAcquireDialog::kIdVZoomIn, "Zoom In"}, {CAcquireDialog::kIdVZoomOut, "Zoom Out"},
                  {CAcquireDialog::kIdZoomIn, "Zoom In"},  {CAcquireDialog::kIdZoomOut, "Zoom Out"},
                  {CAcquireDialog::kIdZoomAll, "Zoom All"}, {CAcquireDialog::kIdPlay, "Play"},
                  {CAcquireDialog::kIdPlayFromStart, "Play from Start"}, {CAcquireDialog::kIdStop, "Stop"}};
  for (const auto& b : pictured) {
    SCOPED_TRACE(b.tip);
    QPushButton* button = d.Button(b.id);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tip));
  }
  // The two zoom pairs' pictures differ, and Play from Start is not Play.
  const auto image = [&](int id) { return d.Button(id)->icon().pixmap(16, 16).toImage(); };
  EXPECT_NE(image(CAcquireDialog::kIdZoomIn), image(CAcquireDialog::kIdZoomOut));
  EXPECT_NE(image(CAcquireDialog::kIdPlay), image(CAcquireDialog::kIdPlayFromStart));

  // A second pass overlaps every region: Cancel keeps the list as it was.
  const bool ascending = !d.SortDescending();
  d.OnApplyGate();
  EXPECT_EQ(r.boxes.Count(u"The generated regions overlap"), 1);
  EXPECT_EQ(Regions(d), first);
  EXPECT_EQ(d.SortDescending(), !ascending);  // untouched by the refused pass... sorted once before
  // Delete Existing Regions: new rows with new names, the sort flipped.
  r.boxes.Answer(u"The generated regions overlap", 1210);
  const bool before = d.SortDescending();
  d.OnApplyGate();
  ASSERT_EQ(d.ItemCount(), 3);
  EXPECT_EQ(d.SortDescending(), !before);
  std::vector<std::u16string> names = Names(d);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Region 4", u"Region 5", u"Region 6"}));
  ExpectMarkersFollowRows(d);

  // A new source empties the list and starts the names again.
  d.AdoptSource(Bursts(false), false);
  EXPECT_EQ(d.ItemCount(), 0);
  EXPECT_TRUE(d.Markers().empty());
  EXPECT_FALSE(d.RegionsUnsaved());
  d.OnApplyGate();
  ASSERT_EQ(d.ItemCount(), 3);
  EXPECT_EQ(SortedRegions(d), first);
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnCancel();
}

TEST(AcquireDialog, DraggedSelectionsBecomeRegionsAndRowsKeepTheirMarkersInStep) {
  Rig r;
  CAcquireDialog d(nullptr, u"", false, nullptr);
  d.AdoptSource(Bursts(false), false);
  CWaveformDisplay* wave = d.Display();
  auto drag = [&](int s, int e) {
    wave->SetSelection(s, e, true, true);
    d.OnSelectionEnded();
    EXPECT_EQ(wave->SelectionStart(), -1);  // the display never keeps a selection
  };
  drag(1000, 2000);
  drag(2000, 3000);  // touches the first at its edge only
  drag(2500, 2600);  // reaches into the second
  drag(1999, 2400);  // reaches into both
  EXPECT_EQ(SortedRegions(d), (std::vector<GateRegion>{{1000, 2000}, {2000, 3000}}));
  // Each new region sorted the list by Start again, the second flipping it.
  EXPECT_EQ(d.SortColumn(), 2);
  EXPECT_TRUE(d.SortDescending());
  EXPECT_EQ(ItemAt(d, 2000), 0);
  EXPECT_TRUE(d.RegionsUnsaved());
  ExpectMarkersFollowRows(d);
  // Only the newest region is selected.
  EXPECT_FALSE(d.Entry(ItemAt(d, 1000))->isSelected());
  EXPECT_TRUE(d.Entry(ItemAt(d, 2000))->isSelected());
  EXPECT_TRUE(d.Button(CAcquireDialog::kIdPlay)->isEnabled());

  // Typed edges are held where a drag could put them.
  const int item = ItemAt(d, 2000);
  AcquisitionListItem* second = d.Region(item);
  std::u16string typed = u"2995";
  second->AcceptEdit(2, &typed);
  d.OnItemEdited(item, 2);
  EXPECT_EQ(second->Start(), 2992);
  typed = u"999999";
  second->AcceptEdit(3, &typed);
  d.OnItemEdited(item, 3);
  EXPECT_EQ(second->End(), 59999);
  ExpectMarkersFollowRows(d);

  // A locked row locks its markers and no longer edits its frames.
  d.Entry(item)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(second->IsChecked());
  EXPECT_FALSE(second->IsColumnEditable(2));
  EXPECT_EQ(d.EditSubItem(item, 2), nullptr);
  EXPECT_NE(d.EditSubItem(item, 1), nullptr);
  ExpectMarkersFollowRows(d);
  d.OnLockAll(false);
  EXPECT_FALSE(second->IsChecked());
  ExpectMarkersFollowRows(d);

  // A double click between regions selects nothing; on one, selects it alone.
  d.OnSelectAll(false);
  d.resize(820, 600);
  d.show();
  QApplication::processEvents();
  wave->ShowRange(0, 59999);
  d.OnWaveformDoubleClick(wave->FrameToX(2500));
  EXPECT_TRUE(d.List()->selectedItems().isEmpty());
  d.OnWaveformDoubleClick(wave->FrameToX(1500));
  ASSERT_EQ(d.List()->selectedItems().size(), 1);
  EXPECT_EQ(d.Region(d.List()->indexOfTopLevelItem(d.List()->selectedItems().front()))->Start(), 1000);

  // Deleting the first region leaves the second one's markers, though it
  // starts where the first ended.
  d.SelectRow(ItemAt(d, 1000));
  d.DeleteSelectedItems();
  ASSERT_EQ(d.ItemCount(), 1);
  EXPECT_EQ(d.Region(0)->Start(), 2992);
  ExpectMarkersFollowRows(d);
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnCancel();
}

TEST(AcquireDialog, HeaderClicksAndNewRegionsSortTheListBothWays) {
  Rig r;
  CAcquireDialog d(nullptr, u"", false, nullptr);
  d.AdoptSource(Bursts(false), false);
  // Made in descending order of every column: Start, End and Original Key.
  const struct {
    int start, end, key;
  } made[] = {{30000, 39000, 64}, {20000, 29000, 62}, {10000, 19000, 60}};
  for (const auto& m : made) d.AddRegion({m.start, m.end}, false)->SetOriginalKey(m.key);
  d.resize(820, 600);
  d.show();
  QApplication::processEvents();
  QHeaderView* header = d.List()->header();
  const auto click = [&](int column) {
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  const auto column = [&](int c) {
    std::vector<int> v;
    for (int i = 0; i < d.ItemCount(); ++i)
      v.push_back(c == 1 ? d.Region(i)->GetOriginalKey() : c == 2 ? d.Region(i)->Start() : d.Region(i)->End());
    return v;
  };
  const std::vector<int> up[] = {{}, {60, 62, 64}, {10000, 20000, 30000}, {19000, 29000, 39000}};
  for (int c : {2, 3, 1}) {
    click(c);
    EXPECT_EQ(column(c), up[c]) << "ascending by column " << c;
    EXPECT_FALSE(d.SortDescending());
    click(c);
    EXPECT_EQ(column(c), std::vector<int>(up[c].rbegin(), up[c].rend())) << "descending by column " << c;
    click(c);
    EXPECT_EQ(column(c), up[c]) << "ascending again by column " << c;
  }
  // A region dragged by hand sorts by Start, ascending when Start was not the column.
  d.Display()->SetSelection(1000, 2000, true, true);
  d.OnSelectionEnded();
  EXPECT_EQ(d.SortColumn(), 2);
  EXPECT_EQ(column(2), (std::vector<int>{1000, 10000, 20000, 30000}));
  EXPECT_TRUE(d.grab().save(ScreenshotPath("dialogs_acquire_sorted_by_start.png")));
  // Every heading is shown whole beside its sort mark.
  for (int c = 0; c < header->count(); ++c)
    EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << d.List()->headerItem()->text(c).toStdString();
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnCancel();
}

TEST(AcquireDialog, SetNamesNumbersTheSelectedRowsOrUsesTheirKeys) {
  Rig r;
  CAcquireDialog d(nullptr, u"", false, nullptr);
  d.AdoptSource(Bursts(false), false);
  for (int s : {0, 10000, 30000, 50000}) d.AddRegion({s, s + 5000}, true);
  d.Entry(3)->setSelected(false);
  d.Region(1)->SetOriginalKey(60);
  struct Case {
    std::u16string base;
    bool key;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"Pad", false, {u"Pad 1", u"Pad 2", u"Pad 3"}},
      {u"Pad ", false, {u"Pad 1", u"Pad 2", u"Pad 3"}},
      {u"", false, {u"Region 1", u"Region 2", u"Region 3"}},
      {u"Pad", true, {u"Pad <not set>", u"Pad C3", u"Pad <not set>"}},
  };
  for (const Case& c : cases) {
    d.SetSortColumn(2);
    d.NameRegions(c.base, c.key);
    std::vector<std::u16string> named;
    for (int i = 0; i < d.ItemCount(); ++i)
      if (d.Entry(i)->isSelected()) named.push_back(d.Region(i)->GetName());
    EXPECT_EQ(named, c.names) << std::string(c.base.begin(), c.base.end());
  }
  // Through the dialog of names.
  CGenerateNamesDialog::SetScript([](CGenerateNamesDialog& g) {
    g.baseName = u"Hit";
    g.includeOriginalKey = 0;
    return static_cast<int>(QDialog::Accepted);
  });
  d.OnSetNames();
  CGenerateNamesDialog::SetScript(nullptr);
  EXPECT_EQ(d.Region(0)->GetName(), u"Hit 1");
  EXPECT_EQ(d.Region(3)->GetName(), u"Region 4");
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnCancel();
}

TEST(AcquireDialog, LevelControlsStayInStepAndTheSettingsComeBack) {
  Rig r;
  {
    CAcquireDialog d(nullptr, u"", false, nullptr);
    d.LevelEdit()->setText(QStringLiteral("-120"));
    d.OnLevelEdited();
    EXPECT_EQ(d.LevelEdit()->text(), QStringLiteral("-96.0"));
    EXPECT_EQ(d.LevelSpin()->Pos(), -960);
    EXPECT_NEAR(d.Display()->ZeroThreshold(), std::pow(10.0, -96.0 / 20), 1e-7);
    EXPECT_FALSE(d.OnLevelSpin(-1));  // below -96.0 is refused
    EXPECT_EQ(d.LevelSpin()->Pos(), -960);
    EXPECT_TRUE(d.OnLevelSpin(5));
    EXPECT_EQ(d.LevelEdit()->text(), QStringLiteral("-95.5"));
    // The level ruler's handle dragged to half scale.
    d.Display()->SetZeroThreshold(0.5f);
    d.OnLevelDragged();
    EXPECT_EQ(d.LevelEdit()->text(), QStringLiteral("-6.0"));
    EXPECT_EQ(d.LevelSpin()->Pos(), -60);
    EXPECT_TRUE(d.OnLevelSpin(60));
    EXPECT_FALSE(d.OnLevelSpin(1));  // above 0 is refused
    d.PrePostSpin()->SetPos(10);
    d.HoldSpin()->SetPos(35);
    d.OnCancel();  // nothing unsaved: closes and keeps the settings
  }
  CAcquireDialog again(nullptr, u"", false, nullptr);
  EXPECT_EQ(again.LevelEdit()->text(), QStringLiteral("0.0"));
  EXPECT_FLOAT_EQ(again.Display()->ZeroThreshold(), 1.0f);
  EXPECT_EQ(again.PrePostSpin()->Pos(), 10);
  EXPECT_EQ(again.HoldSpin()->Pos(), 35);
  EXPECT_EQ(r.boxes.shown.size(), 0u);
}

TEST(AcquireDialog, ClosingWithUnsavedRegionsOrAnUnprocessedRecordingAsks) {
  Rig r;
  CAcquireDialog d(nullptr, u"", false, nullptr);
  d.show();
  d.AdoptSource(Bursts(false), true);
  d.OnCancel();  // "&No" (the cancel answer) keeps the dialog
  EXPECT_EQ(r.boxes.Count(u"The existing recording has not been processed."), 1);
  EXPECT_TRUE(d.isVisible());
  d.OnApplyGate();
  d.OnCancel();
  EXPECT_EQ(r.boxes.Count(u"There are unsaved sample regions."), 1);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.ItemCount(), 3);
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnCancel();
  EXPECT_FALSE(d.isVisible());
}

TEST(AcquireDialog, ToFilesWritesEveryRegionAndAsksAboutFilesThatExist) {
  Rig r;
  ScriptedFiles files;
  const path out = r.dir.path() / "out";
  std::filesystem::create_directories(out);
  CAcquireDialog d(nullptr, u"", false, nullptr);
  d.AdoptSource(Bursts(true), true);
  d.OnApplyGate();
  ASSERT_EQ(d.ItemCount(), 3);
  d.Region(0)->SetName(u"Kick: 1?");
  const std::vector<GateRegion> regions = Regions(d);

  // A third file that exists; Cancel on its question writes none at all.
  { std::ofstream(out / "Region 3.wav") << "old"; }
  files.Choose(out);
  d.OnToFiles();
  EXPECT_EQ(r.boxes.Count(u"A file named Region 3.wav already exists."), 1);
  EXPECT_FALSE(std::filesystem::exists(out / "Kick- 1-.wav"));
  EXPECT_TRUE(d.RegionsUnsaved());
  EXPECT_EQ(CAcquireDialog::LastExportFolder(), out);

  // Rename to a name without extension: the extension is added. An empty
  // name asks again; the typed name is taken as typed but for its separator.
  r.boxes.Answer(u"A file named Region 3.wav", 1211);
  int renames = 0;
  CRenameFileDialog::SetScript([&](CRenameFileDialog& f) {
    f.name = renames++ == 0 ? u"" : u"Snare: A/B";
    return static_cast<int>(QDialog::Accepted);
  });
  files.Choose(out);
  d.OnToFiles();
  CRenameFileDialog::SetScript(nullptr);
  EXPECT_EQ(renames, 2);
  EXPECT_EQ(r.boxes.Count(u"A file named Region 3.wav already exists."), 3) << "asked again after the empty name";
  EXPECT_FALSE(d.RegionsUnsaved());
  EXPECT_FALSE(d.RecordingUnprocessed());
  const std::pair<path, GateRegion> written[] = {
      {out / "Kick- 1-.wav", regions[0]}, {out / "Region 2.wav", regions[1]}, {out / "Snare: A-B.wav", regions[2]}};
  for (const auto& [file, region] : written) {
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const std::string info = Python("import wave; w = wave.open('" + file.string() +
                                    "'); print(w.getnchannels(), w.getsampwidth(), w.getnframes())");
    EXPECT_EQ(info, "2 3 " + std::to_string(region.last - region.first + 1) + "\n") << file;
  }
  // The region's frames themselves: the burst's first frame is its peak.
  const std::string peak = Python("import wave, struct; w = wave.open('" + (out / "Region 2.wav").string() +
                                  "'); b = w.readframes(1); print(round(int.from_bytes(b[0:3], 'little', signed=True) / 8388608.0, 3))");
  EXPECT_EQ(peak, "0.5\n");
  // Overwrite All answers the first conflict and every later one of the
  // same command: the old third file is replaced without a second question.
  {
    std::ifstream old(out / "Region 3.wav");  // the renamed row left it alone
    std::string kept;
    old >> kept;
    EXPECT_EQ(kept, "old");
  }
  r.boxes.rules.clear();
  r.boxes.Answer(u"already exists.", 1212);
  const size_t asked = r.boxes.shown.size();
  files.Choose(out);
  d.OnToFiles();
  EXPECT_EQ(r.boxes.shown.size(), asked + 1);
  const std::string third = Python("import wave; w = wave.open('" + (out / "Region 3.wav").string() +
                                   "'); print(w.getnframes())");
  EXPECT_EQ(third, std::to_string(regions[2].last - regions[2].first + 1) + "\n");
}

TEST(AcquireDialog, ZoomWheelOverviewAndContextMenuMoveTheView) {
  Rig r;
  CAcquireDialog d(nullptr, u"", false, nullptr);
  d.resize(820, 600);
  d.show();
  QApplication::processEvents();
  d.AdoptSource(Bursts(false, 44100, 600000), false);
  CWaveformDisplay* wave = d.Display();

  // Zoom steps: 1 -> -1 -> -2; -16 stops Zoom In; Zoom Out from -1 gives 1.
  wave->SetZoom(1, false);
  d.OnZoomIn();
  EXPECT_EQ(wave->Zoom(), -1);
  d.OnZoomIn();
  EXPECT_EQ(wave->Zoom(), -2);
  wave->SetZoom(-16, false);
  d.UpdateControls();
  EXPECT_FALSE(d.Button(CAcquireDialog::kIdZoomIn)->isEnabled());
  wave->SetZoom(-1, false);
  d.OnZoomOut();
  EXPECT_EQ(wave->Zoom(), 1);

  // Ctrl + wheel: 3 frames per notch at -4, 3000 at 100; a precision wheel
  // moves once every third message of 40.
  const QPoint outside(5, d.height() - 5);
  for (const auto& [zoom, perNotch] : {std::pair{-4, 3}, std::pair{100, 3000}}) {
    wave->SetZoom(zoom, false);
    wave->SetScrollPosition(10000);
    d.UpdateControls();
    const int before = wave->FirstVisibleFrame();
    d.OnWheel(120, true, outside);
    EXPECT_EQ(wave->FirstVisibleFrame(), before + perNotch) << zoom;
    d.OnWheel(40, true, outside);
    d.OnWheel(40, true, outside);
    EXPECT_EQ(wave->FirstVisibleFrame(), before + perNotch) << zoom;
    d.OnWheel(40, true, outside);
    EXPECT_EQ(wave->FirstVisibleFrame(), before + 2 * perNotch) << zoom;
  }

  // Zoom All with the vertical level at 0 changes only the horizontal zoom;
  // with a vertical zoom it resets that too.
  d.OnZoomAll();
  EXPECT_EQ(wave->VerticalLevel(), 0);
  const int fitted = wave->Zoom();
  d.OnVerticalZoomIn();
  d.OnVerticalZoomIn();
  EXPECT_EQ(wave->VerticalLevel(), 2);
  EXPECT_TRUE(d.VScroll()->isEnabled());
  // The vertical bar moves the view up and down by whole rows of pixels.
  d.OnVScroll(kScrollLineBack, 0);
  const float up = wave->VerticalOffset();
  EXPECT_LT(up, 0.0f);
  d.OnVScroll(kScrollLineForward, 0);
  d.OnVScroll(kScrollLineForward, 0);
  EXPECT_GT(wave->VerticalOffset(), 0.0f);
  EXPECT_NEAR(wave->VerticalOffset(), -up, 1e-3f);
  d.OnZoomAll();
  EXPECT_EQ(wave->VerticalLevel(), 0);
  EXPECT_FLOAT_EQ(wave->VerticalOffset(), 0.0f);
  EXPECT_EQ(wave->Zoom(), fitted);

  // A rubber band on the overview shows the same range either way round.
  CWaveformOverview* overview = d.Overview();
  const int f = overview->XToFrame(100), g = overview->XToFrame(300);
  wave->SetZoom(fitted, false);
  const_cast<WaveRect&>(overview->RubberBand()) = WaveRect{100, 0, 300, overview->height()};
  d.OnOverviewRubberBand();
  const int first = wave->FirstVisibleFrame(), count = wave->VisibleCount();
  EXPECT_LE(first, f);
  EXPECT_GE(first + count, g);
  wave->SetZoom(fitted, false);
  const_cast<WaveRect&>(overview->RubberBand()) = WaveRect{300, 0, 100, overview->height()};
  d.OnOverviewRubberBand();
  EXPECT_EQ(wave->FirstVisibleFrame(), first);
  EXPECT_EQ(wave->VisibleCount(), count);

  // The context menus: none over the overview; over the time ruler, Zoom In
  // after a right click on a marker centres on that marker.
  EXPECT_EQ(d.PrepareContextMenu(overview->mapTo(&d, QPoint(50, 10))), 0);
  EXPECT_EQ(d.BuildContextMenu(0), nullptr);
  wave->SetZoom(fitted, false);
  d.AddRegion({450000, 460000}, true);
  d.TimeRuler()->Update();
  QApplication::processEvents();
  const int markerX = wave->FrameToX(450000);
  bool hit = false;
  for (int y = 0; y < d.TimeRuler()->height() && !hit; ++y) {
    WaveformMarker* m = nullptr;
    int grab = 0;
    if (d.TimeRuler()->HitTestMarker(QPoint(markerX, y), &m, &grab, false) && m && m->frame == 450000) {
      EXPECT_EQ(d.PrepareContextMenu(d.TimeRuler()->mapTo(&d, QPoint(markerX + 1, y))), 924);
      hit = true;
    }
  }
  ASSERT_TRUE(hit) << "no marker icon on the time ruler";
  std::unique_ptr<QMenu> menu = d.BuildContextMenu(924);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().size(), 5);
  // The two units are one choice: radio items, the ruler's own one marked.
  for (QAction* unit : {menu->actions().at(0), menu->actions().at(1)}) {
    ASSERT_NE(unit->actionGroup(), nullptr) << unit->text().toStdString();
    EXPECT_TRUE(unit->actionGroup()->isExclusive());
  }
  EXPECT_EQ(menu->actions().at(0)->isChecked(), d.TimeRuler()->Unit() == kTimeUnitFrames);
  EXPECT_EQ(menu->actions().at(1)->isChecked(), d.TimeRuler()->Unit() == kTimeUnitSeconds);
  d.OnContextZoom(true);
  EXPECT_NEAR(wave->FirstVisibleFrame() + wave->VisibleCount() / 2, 450000, wave->VisibleCount() / 50 + 2);
  // Over the waveform: the frame under the pointer.
  EXPECT_EQ(d.PrepareContextMenu(wave->mapTo(&d, QPoint(wave->width() / 2, 20))), 925);
  EXPECT_NEAR(d.ContextFrame(), wave->FirstVisibleFrame() + wave->VisibleCount() / 2, std::abs(wave->Zoom()) + 2);
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnCancel();
}

// The program's memory over a saved sine bank: To Sampler imports every
// region as a sample in one undo step.
TEST(AcquireDialog, ToSamplerImportsTheRegionsAsOneUndoStep) {
  BankRig b;
  BridgeRig& r = b.r;
  const TempDir& dir = b.dir;
  ASSERT_TRUE(b.Open());
  CCorvelData* bank = b.Bank();
  auto count = [&] { return b.SampleCount(); };
  ASSERT_EQ(count(), 1);
  CCorvelSample* existing = nullptr;
  for (int32_t i = 0; i < bank->samples->GetCount() && !existing; ++i)
    existing = static_cast<CCorvelSample*>(bank->samples->GetAt(i));

  CAcquireDialog d(r.Bridge(), u"", false, nullptr);
  d.AdoptSource(Bursts(false, 48000), true);
  d.OnApplyGate();
  ASSERT_EQ(d.ItemCount(), 3);
  // Two rows of one name get two files.
  d.Region(0)->SetName(u"Tom");
  d.Region(1)->SetName(u"Tom");
  const size_t history = r.hub->HistorySize();

  // Cancelled options import nothing.
  WhenShown<CAcquireSaveDialog>([](CAcquireSaveDialog& s) { s.reject(); });
  d.OnToSampler();
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(d.RegionsUnsaved());

  WhenShown<CAcquireSaveDialog>([](CAcquireSaveDialog& s) { s.OkButton()->click(); });
  d.OnToSampler();
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
  EXPECT_FALSE(d.RegionsUnsaved());
  EXPECT_FALSE(d.RecordingUnprocessed());
  EXPECT_EQ(d.ItemCount(), 3);  // the rows stay
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "rec" / "Tom.tmp"));
  int temporary = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "rec"))
    temporary += e.path().extension() == ".tmp";
  EXPECT_EQ(temporary, 3);
  // The new samples hold the regions' frames.
  std::vector<int> lengths;
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
    if (auto* s = static_cast<CCorvelSample*>(bank->samples->GetAt(i)); s && s != existing)
      lengths.push_back(s->GetFrameCount());
  std::vector<int> expected;
  for (const GateRegion& g : Regions(d)) expected.push_back(g.last - g.first + 1);
  std::sort(lengths.begin(), lengths.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lengths, expected);

  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdUndo));
  EXPECT_EQ(count(), 1);
  d.OnCancel();  // committed: closing asks nothing
  EXPECT_EQ(r.boxes.Count(u"There are unsaved sample regions."), 0);
}

TEST(AcquireDialog, RecordWithoutInputsSaysSoAndWithoutARecorderDoesNothing) {
  Rig r;
  CAcquireDialog d(nullptr, u"", false, nullptr);
  d.AdoptSource(Bursts(false), false);
  d.OnApplyGate();
  ASSERT_EQ(d.ItemCount(), 3);
  int runs = 0;
  CAcquireDialog::SetRecordRunner([&](QWidget*, AcquisitionManager*) { return ++runs > 0; });
  CAcquireDialog::SetTonegrabRunner([&](QWidget*, AcquisitionManager*) {
    ++runs;
    return CAcquireDialog::TonegrabOutcome{true, true};
  });
  d.OnRecord();
  d.OnTonegrab();
  EXPECT_EQ(r.boxes.Count(u"No inputs are available for recording."), 2);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(d.ItemCount(), 3);
  // As in the plug-in build: no recorder, no action and no message.
  CAcquireDialog::SetRecordRunner(nullptr);
  CAcquireDialog::SetTonegrabRunner(nullptr);
  d.OnRecord();
  d.OnTonegrab();
  EXPECT_EQ(r.boxes.shown.size(), 2u);
  EXPECT_EQ(d.ItemCount(), 3);
  EXPECT_TRUE(d.TimerRunning());
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnCancel();
  CorvelInstallImportDialogs();  // the program's recorders back
}

// The take of a whole auto-sampling run is cut by the plan, each region on
// its note, and goes on to To Sampler; a run stopped early leaves its take
// uncut, and without a take the list is emptied all the same.
TEST(AcquireDialog, AWholeTonegrabRunIsCutOnItsNotesAndImported) {
  BankRig b;
  BridgeRig& r = b.r;
  ASSERT_TRUE(b.Open());
  auto count = [&] { return b.SampleCount(); };
  ASSERT_EQ(count(), 1);

  TonegrabParameters p;
  p.lowNote = 48;
  p.highNote = 60;
  p.noteInterval = 6;
  p.lowVelocity = 40;
  p.highVelocity = 120;
  p.velocityCount = 2;
  p.keyDownTime = 0.25f;
  p.pauseTime = 0.1f;
  p.name = u"Keys";
  // A run makes its plan the current one, which outlives it.
  { CTonegrab run(r.hub, new Tonegrabber(p), u"", 0); }
  const CTonegrabProgram* plan = CTonegrab::CurrentProgram();
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(plan->NoteCount(), 3);
  ASSERT_EQ(plan->VelocityAt(1), 120);

  constexpr int kRate = 48000, kQuiet = 700;
  CAcquireDialog d(r.Bridge(), u"", false, nullptr);
  ASSERT_EQ(d.EngineRate(), static_cast<uint32_t>(kRate));
  // No driver here: the take lags the notes by 1 ms alone.
  auto owned = TonegrabTake(*plan, kRate, 0, kQuiet);
  CCorvelSample* take = owned.get();
  d.Manager()->SetSourceSample(std::move(owned));
  const size_t history = r.hub->HistorySize();
  int saves = 0;
  WhenShown<CAcquireSaveDialog>([&](CAcquireSaveDialog& s) {
    ++saves;
    s.OkButton()->click();
  });
  d.TakeTonegrabRun({true, true});
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(d.Source(), take);
  ASSERT_EQ(d.ItemCount(), 6);
  EXPECT_EQ(Names(d)[0], u"Keys C2 40");
  EXPECT_EQ(Names(d)[2], u"Keys C3 40");
  EXPECT_EQ(Names(d)[3], u"Keys C2 120");
  double noteOn = 0.001;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const AcquisitionListItem* row = d.Region(i);
    const int key = 48 + 6 * (i % 3);
    EXPECT_EQ(row->GetOriginalKey(), key);
    EXPECT_EQ(row->GetLowVelocity(), i < 3 ? 0 : 80);
    EXPECT_EQ(row->GetHighVelocity(), i < 3 ? 79 : 127);
    EXPECT_FALSE(row->IsKeyUp());
    EXPECT_EQ(row->Recording(), take);
    // The quiet attack is skipped: the region starts on the note's first
    // loud frame and ends where the key went up.
    const float* sound = i % 2 ? take->GetRightFloats() : take->GetLeftFloats();
    EXPECT_NEAR(row->Start(), noteOn * kRate + kQuiet, 1.0);
    EXPECT_GT(std::fabs(sound[row->Start()]), 0.1f);
    EXPECT_LT(std::fabs(sound[row->Start() - 1]), 0.01f);
    EXPECT_NEAR(row->End(), (noteOn + 0.25) * kRate, 1.0);
    noteOn += 0.35;
  }
  ExpectMarkersFollowRows(d);
  // To Sampler took them all as one undo step.
  EXPECT_EQ(count(), 7);
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
  EXPECT_FALSE(d.RegionsUnsaved());
  EXPECT_FALSE(d.RecordingUnprocessed());

  // A run stopped early: its take becomes the source, uncut and unprocessed.
  struct Case {
    bool recorded, unprocessed;
  } cases[] = {{true, true}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    if (c.recorded) d.Manager()->SetSourceSample(TonegrabTake(*plan, kRate, 0));
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<CAcquireSaveDialog*>(w); s && s->isVisible()) {
          ++saves;
          s->reject();
        }
    });
    d.TakeTonegrabRun({c.recorded, false});
    QApplication::processEvents();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(d.ItemCount(), 0);
    EXPECT_TRUE(d.Markers().empty());
    EXPECT_NE(d.Source(), nullptr);
    EXPECT_EQ(d.RecordingUnprocessed(), c.unprocessed);
    EXPECT_FALSE(d.RegionsUnsaved());
  }
  r.boxes.Answer(u"The existing recording has not been processed.", kIdsYes);
  d.OnCancel();
}

// With a driver's inputs: the questions come first, the old source is let go
// before the auto-sampler records over it, and the new take is cut with the
// driver's input buffer counted into the latency.
TEST(AcquireDialog, TonegrabOverADriverAsksLetsTheOldSourceGoAndCutsTheTake) {
  JackServerScope server("tarrow-acquire-");
  TARROW_REQUIRE_JACK_SERVER(server);
  BankRig b;
  ASSERT_TRUE(b.Open());
  CorvelNexus* hub = b.r.hub;
  ASSERT_TRUE(b.StartOnJack());
  ASSERT_NE(hub->Asio(), nullptr);
  const int buffer = hub->Asio()->PreferredBufferSize();

  TonegrabParameters p;
  p.lowNote = p.highNote = 64;
  p.lowVelocity = p.highVelocity = 100;
  p.velocityCount = 1;
  p.keyDownTime = 0.5f;
  p.pauseTime = 0.2f;
  p.name = u"Bell";
  { CTonegrab run(hub, new Tonegrabber(p), u"", 0); }
  const CTonegrabProgram* plan = CTonegrab::CurrentProgram();
  ASSERT_NE(plan, nullptr);

  CAcquireDialog d(b.r.Bridge(), u"", false, nullptr);
  d.AdoptSource(Bursts(false, 48000), false);
  d.OnApplyGate();
  ASSERT_EQ(d.ItemCount(), 3);
  int runs = 0;
  bool heldOld = true;
  CCorvelSample* take = nullptr;
  CAcquireDialog::SetTonegrabRunner([&](QWidget*, AcquisitionManager* manager) {
    ++runs;
    heldOld = d.ItemCount() > 0 || !d.Markers().empty() || d.Display()->HasData() || d.Overview()->HasData();
    auto owned = TonegrabTake(*plan, 48000, buffer);
    take = owned.get();
    manager->SetSourceSample(std::move(owned));
    d.Display()->grab();  // a repaint while the run is still open
    return CAcquireDialog::TonegrabOutcome{true, true};
  });
  // "&No" keeps the regions and runs nothing.
  d.OnTonegrab();
  EXPECT_EQ(b.r.boxes.Count(u"There are unsaved sample regions."), 1);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(d.ItemCount(), 3);

  b.r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  WhenShown<CAcquireSaveDialog>([](CAcquireSaveDialog& s) { s.OkButton()->click(); });
  d.OnTonegrab();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(heldOld);
  EXPECT_TRUE(d.TimerRunning());
  ASSERT_EQ(d.Source(), take);
  ASSERT_EQ(d.ItemCount(), 1);
  EXPECT_EQ(d.Region(0)->GetName(), u"Bell E3");
  EXPECT_EQ(d.Region(0)->Start(), buffer + 48);
  EXPECT_EQ(d.Region(0)->End(), buffer + 48 + 24000);
  EXPECT_EQ(b.SampleCount(), 2);
  EXPECT_FALSE(d.RegionsUnsaved());
  CorvelInstallImportDialogs();
  d.OnCancel();
}

TEST(AcquireDialog, LoadDropAndAFailedLoadReplaceTheSourceAndEmptyTheList) {
  Rig r;
  ScriptedFiles files;
  const path tone = r.dir.path() / "tone.wav", junk = r.dir.path() / "junk.wav";
  const long frames = WriteTone(tone, 440, 0.5, 2);
  ASSERT_GT(frames, 0);
  { std::ofstream(junk) << "not audio"; }
  CorvelInstallImportDialogs();

  // The opener's file is the first source.
  CAcquireDialog d(nullptr, tone.u16string(), false, nullptr);
  ASSERT_NE(d.Source(), nullptr);
  EXPECT_EQ(d.Display()->FrameCount(), frames);
  EXPECT_EQ(d.Display()->ChannelCount(), 2);
  EXPECT_FALSE(d.RecordingUnprocessed());

  // Load: regions go, and the folder is remembered.
  d.AddRegion({100, 5000}, true);
  files.Choose(tone);
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnLoad();
  EXPECT_EQ(d.ItemCount(), 0);
  EXPECT_TRUE(d.Markers().empty());
  ASSERT_FALSE(files.requests.empty());
  EXPECT_EQ(files.requests.front().title, QStringLiteral("Import Samples"));
  EXPECT_EQ(CCorvelInstrumentUiBridge::SettingsFolderValue(u"Import Directory", u""), r.dir.path());

  // A drop: the file that is no audio is told and skipped.
  d.OnDropFiles({junk.u16string(), tone.u16string()});
  EXPECT_EQ(r.boxes.Count(u"This file cannot be imported."), 1);
  ASSERT_NE(d.Source(), nullptr);

  // A file that does not read leaves no source, and the displays let it go.
  EXPECT_FALSE(d.LoadSource(junk));
  EXPECT_EQ(d.Source(), nullptr);
  EXPECT_FALSE(d.Display()->HasData());
  EXPECT_FALSE(d.Overview()->HasData());
  EXPECT_FALSE(d.Button(CAcquireDialog::kIdApply)->isEnabled());
  d.OnApplyGate();
  EXPECT_EQ(d.ItemCount(), 0);
  d.OnCancel();
}

TEST(AcquireDialog, DraggingARegionMarkerOnTheTimeRulerMovesItsRow) {
  Rig r;
  CAcquireDialog d(nullptr, u"", false, nullptr);
  d.resize(820, 600);
  d.show();
  QApplication::processEvents();
  d.AdoptSource(Bursts(false), false);
  d.AddRegion({10000, 20000}, true);
  d.AddRegion({30000, 40000}, true);
  d.OnSelectAll(false);
  d.Entry(ItemAt(d, 30000))->setCheckState(0, Qt::Checked);  // locked: not dragged
  CWaveformHorizontalRuler* ruler = d.TimeRuler();
  ruler->Update();
  QApplication::processEvents();
  auto iconOf = [&](int frame) {
    const int x = d.Display()->FrameToX(frame);
    for (int y = 0; y < ruler->height(); ++y)
      for (int dx = 0; dx < 8; ++dx) {
        WaveformMarker* m = nullptr;
        int grab = 0;
        if (ruler->HitTestMarker(QPoint(x + dx, y), &m, &grab, false) && m && m->frame == frame) return QPoint(x + dx, y);
      }
    return QPoint(-1, -1);
  };
  const QPoint start = iconOf(10000);
  ASSERT_GE(start.x(), 0) << "no icon for the start marker";
  QTest::mousePress(ruler, Qt::LeftButton, {}, start);
  const QPoint to = start + QPoint(d.Display()->FrameToX(12000) - d.Display()->FrameToX(10000), 0);
  QTest::mouseMove(ruler, to);
  QTest::mouseRelease(ruler, Qt::LeftButton, {}, to);
  AcquisitionListItem* dragged = d.Region(ItemAt(d, d.Markers()[0].frame));
  ASSERT_NE(dragged, nullptr);
  EXPECT_NEAR(dragged->Start(), 12000, std::abs(d.Display()->Zoom()) * 2 + 2);
  EXPECT_TRUE(dragged->IsSelected());
  EXPECT_EQ(d.Entry(ItemAt(d, dragged->Start()))->text(2).toInt(), dragged->Start());
  ExpectMarkersFollowRows(d);

  // The locked region's start stays where it was.
  const QPoint locked = iconOf(30000);
  ASSERT_GE(locked.x(), 0);
  QTest::mousePress(ruler, Qt::LeftButton, {}, locked);
  QTest::mouseMove(ruler, locked + QPoint(40, 0));
  QTest::mouseRelease(ruler, Qt::LeftButton, {}, locked + QPoint(40, 0));
  EXPECT_NE(ItemAt(d, 30000), -1);
  ExpectMarkersFollowRows(d);
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnCancel();
}

// Space plays wherever a blank would not be typed: on a button it does not
// press the button, in the Level edit it types nothing, in a name being
// edited it is a blank.
TEST(AcquireDialog, SpacePlaysUnlessTheFocusTakesBlanks) {
  Rig r;
  CAcquireDialog d(nullptr, u"", false, nullptr);
  d.AdoptSource(Bursts(false), false);
  d.AddRegion({1000, 5000}, true);
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  QPushButton* lockAll = d.Button(CAcquireDialog::kIdLockAll);
  lockAll->setFocus();
  QTest::keyClick(lockAll, Qt::Key_Space);
  EXPECT_FALSE(d.Region(0)->IsChecked());

  d.LevelEdit()->setFocus();
  d.LevelEdit()->setCursorPosition(0);
  QTest::keyClick(d.LevelEdit(), Qt::Key_Space);
  EXPECT_EQ(d.LevelEdit()->text(), QStringLiteral("-30.0"));

  CInPlaceEdit* name = CInPlaceEdit::EditCell(d.List(), 0, 0, [](const CorvelEndLabelEdit&) {});
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->setText(QStringLiteral("ab"));
  QTest::keyClick(name, Qt::Key_Space);
  EXPECT_EQ(name->text(), QStringLiteral("ab "));
  delete name;
  r.boxes.Answer(u"There are unsaved sample regions.", kIdsYes);
  d.OnCancel();
}

TEST(AcquireDialog, MidiAuditionOfTheSampleEditorIsOffWhileTheDialogIsOpen) {
  Rig r;
  CorvelLivetraceSwitch& audition = CCorvelExplorerApp::auditionFromMidi;
  for (const bool before : {true, false}) {
    audition = before;
    {
      CAcquireDialog d(nullptr, u"", false, nullptr);
      EXPECT_FALSE(audition) << before;
    }
    EXPECT_EQ(audition, before) << "closing gives the switch back";
  }
  audition = false;
}

// The time ruler's labels never run into each other: sources of several
// lengths and rates, the dialog at its own size and wider, zoomed in step by
// step, in samples and in seconds, with English and German digit groups.
TEST(AcquireDialog, TheTimeRulerLabelsNeverOverlap) {
  Rig r;
  struct Case {
    int frames;
    uint32_t rate;
    int width;  // 0: the dialog's own size
    QLocale::Language language;
  };
  const Case cases[] = {{0, 44100, 0, QLocale::English},         {60000, 44100, 0, QLocale::English},
                        {120000, 48000, 0, QLocale::German},     {2000000, 48000, 1400, QLocale::English},
                        {12000000, 96000, 0, QLocale::German},   {300, 96000, 0, QLocale::English},
                        {5000000, 44100, 900, QLocale::German}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.rate << ", width " << c.width);
    QLocale::setDefault(QLocale(c.language));
    CAcquireDialog d(nullptr, u"", false, nullptr);
    if (c.width) d.resize(c.width, d.height());
    d.show();
    QApplication::processEvents();
    if (c.frames) {
      std::unique_ptr<CCorvelSample> source;
      if (c.frames >= 60000) {
        source = Bursts(true, c.rate, c.frames);
      } else {
        bool ok = false;
        auto shortTake = std::make_unique<CCorvelEditSample>(c.frames, false, &ok);
        ASSERT_TRUE(ok);
        shortTake->rate = c.rate;
        for (int i = 0; i < c.frames; ++i) shortTake->LeftFloats()[i] = static_cast<float>(0.5 * std::sin(0.1 * i));
        source = std::move(shortTake);
      }
      d.AdoptSource(std::move(source), true);
    }
    QApplication::processEvents();
    CWaveformHorizontalRuler* ruler = d.TimeRuler();
    for (int unit : {kTimeUnitFrames, kTimeUnitSeconds}) {
      d.OnRulerUnit(unit);
      d.OnZoomAll();
      for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(testing::Message() << "unit " << unit << " zoom " << d.Display()->Zoom());
        const std::vector<CWaveformHorizontalRuler::PaintedLabel> labels = ruler->LabelLayout();
        // Seconds are labelled to the millisecond: a view of a few frames may hold none.
        if (c.frames && unit == kTimeUnitFrames) EXPECT_GE(labels.size(), 2u);
        for (size_t i = 1; i < labels.size(); ++i)
          EXPECT_GT(labels[i].rect.left(), labels[i - 1].rect.right() + 1)
              << labels[i - 1].text.toStdString() << " runs into " << labels[i].text.toStdString();
        if (step == 0 && unit == kTimeUnitFrames && &c == &cases[2])
          Screenshot(d, "dialogs_acquire_ruler_german.png");
        d.OnZoomIn();
        QApplication::processEvents();
      }
    }
  }
  QLocale::setDefault(QLocale::c());
}

// While a take is recorded the dialog behind the recorder has let its source
// go but keeps the zoom of the one before; after a take that fails it has no
// source at all. Either way the ruler numbers its view with room for each
// number and shows every one of them.
TEST(AcquireDialog, TheRulerStaysReadableWhileATakeRunsAndAfterOneFails) {
  JackServerScope server("tarrow-acquire-");
  TARROW_REQUIRE_JACK_SERVER(server);
  BankRig b;
  ASSERT_TRUE(b.Open());
  ASSERT_TRUE(b.StartOnJack());
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  CAcquireDialog d(b.r.Bridge(), u"", false, nullptr);
  d.show();
  d.AdoptSource(Bursts(true, 48000, 120000), false);
  QApplication::processEvents();
  auto expectReadable = [&](const char* when) {
    SCOPED_TRACE(when);
    CWaveformHorizontalRuler* ruler = d.TimeRuler();
    const std::vector<CWaveformHorizontalRuler::PaintedLabel> labels = ruler->LabelLayout();
    size_t labelled = 0;
    for (const auto& [x, tick] : ruler->ticks) labelled += !tick.label.empty() && x >= -40 && x <= d.Display()->width();
    EXPECT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.size(), labelled) << "no label had to be left out";
    for (size_t i = 1; i < labels.size(); ++i)
      EXPECT_GT(labels[i].rect.left(), labels[i - 1].rect.right() + 1) << labels[i].text.toStdString();
  };
  int runs = 0;
  CAcquireDialog::SetRecordRunner([&](QWidget*, AcquisitionManager*) {
    ++runs;
    QApplication::processEvents();
    expectReadable("behind the recorder");
    Screenshot(d, "dialogs_acquire_during_take.png");
    return false;  // the take failed
  });
  d.OnRecord();
  CAcquireDialog::SetRecordRunner(nullptr);
  EXPECT_EQ(runs, 1);
  QApplication::processEvents();
  expectReadable("after the failed take");
  Screenshot(d, "dialogs_acquire_after_failed_take.png");
  QLocale::setDefault(QLocale::c());
}
