// The voice zones view over a real bank: the grid's lines and rows, the page
// columns each row kind shows, the values read from the voices and zones, an
// edit spread over the selected voices as one undo step, the detail area's
// frames, the range windows' limits, and the view in the whole program when
// the browser selects a preset's voices and zones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "browser/panes/CCorvelTreeView.h"
#include "browser/panes/CorvelBrowserPanes.h"
#include "commands/K7ParameterCommands.h"
#include "host/hub/CorvelSampleAgents.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "support/PointerDrag.h"
#include "support/ProgramSession.h"
#include "support/TestDirs.h"
#include "tests/bridges/PresetPartsRig.h"
#include "tests/views/EditorViewRig.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"
#include "support/Screenshots.h"

namespace fs = std::filesystem;

namespace {
using V = ControlValue;
using View = CCorvelVoiceZonesView;

// Reads a parameter from the voice itself, past the view. A third argument of 0 makes Param fill
// x, while the 1 in WriteVoiceFloat makes it store x.
float VoiceFloat(CCorvelVoice* v, int id) {
  CorvelValue x;
  v->Param(id, x, 0, nullptr, nullptr);
  return x.AsFloat();
}
// Stores straight into the voice without going through a command, so the tests count their undo
// steps from after such writes. The callers below hold an EngineQuiesce around it and call
// Reattach when done.
void WriteVoiceFloat(CCorvelVoice* v, int id, float value) {
  CorvelValue x = CorvelValue::Float(value);
  v->Param(id, x, 1, nullptr, nullptr);
}

// Preset 0: a one-zone voice, a voice of three zones, another one-zone voice.
struct ZonesRig {
  // The order of these members matters: they are destroyed from the last to the first, so the
  // window, which the view is created with as parent, goes before the bank and bridges in parts.
  PresetPartsRig parts;
  QWidget window;
  View* view = nullptr;
  // A voice is written as group, low key, high key and zones, and a zone as original key, low key
  // and high key. So {2, 36, 96, ...} is a voice of group 2 on keys 36 to 96, and its zone {60,
  // 60, 71} has original key 60 and plays 60 to 71. A zone given by its original key alone leaves
  // the rest at the spec's defaults.
  explicit ZonesRig(const std::vector<VoiceSpec>& voices = {{1, 0, 127, {{60}}},
                                                            {2, 36, 96, {{48, 0, 59}, {60, 60, 71}, {72, 72, 127}}},
                                                            {3, 0, 127, {{64}}}}) {
    parts.Build(voices);
    // Two more samples to drop, one named for its key.
    {
      // The samples are put straight into the bank inside this bracket, and Reattach is called
      // once both are in place.
      EngineQuiesce change(parts.rig.hub, true);
      // The names matter to the drop tests. "Piano C3" gives a dropped zone the original key 60,
      // while "Pad" names no key, so a drop on the keyboard takes the key it lands on. Sample 1 is
      // the one the rig's own zones play.
      const std::pair<int, std::u16string> named[] = {{3, u"Piano C3"}, {4, u"Pad"}};
      for (const auto& [number, name] : named) {
        CCorvelSample* sample = SineBank::MakeSine();
        sample->SetName(name.c_str(), static_cast<uint32_t>(name.size()));
        parts.Bank().samples->ReplaceAt(sample, number);
      }
      change.Reattach(true);
    }
    // The samples went in behind the browser's back, so the bridge is refreshed before SampleNode
    // looks for their nodes, and the preset's node is populated before parts.Zones() is asked for
    // the bridge to bind.
    parts.rig.Bridge()->OnRefresh();
    if (CorvelNode* node = parts.PresetNode()) node->EnsurePopulated();
    // The Screenshot test expects a picture of the view to have exactly this size, so the two must
    // change together.
    window.resize(690, 570);
    // A failed create leaves view null and skips the binding. gtest's fatal assertions cannot be
    // used in a constructor, so the tests check the pointer themselves before they use it.
    view = static_cast<View*>(View::Class()->create(&window, parts.rig.doc.get()));
    if (view) view->BindNodeView(parts.Zones());
  }
  // Voices count from 0 here and in the selection sets, but the grid and the labels show them from
  // 1: Voice(1) is the one displayed as "2".
  CCorvelVoice* Voice(int v) const { return parts.Preset()->GetVoices()->GetVoice(v); }
  // Takes a row on screen, not a voice or a line. What row r shows changes as the grid scrolls or
  // a voice opens, so the tests ask again for the row they mean.
  const View::Row& Row(int r) const { return view->RowControls()[static_cast<size_t>(r)]; }
  // The voice alone selected, its zone's region on the waveform page.
  void ShowRegionOf(uint16_t voice) {
    // The bridge holds the selection and the view is told of it by OnSelectionChanged. The tests
    // that expect the grid to scroll to the selection pass true there; false is used where the
    // position does not matter.
    parts.Zones()->SetSelectedVoices({voice});
    view->ShowPage(View::kPageRegion);
    view->OnSelectionChanged(false);
  }
  CorvelNexus* Hub() const { return parts.rig.hub; }
  // Finds a sample's browser node by its number in the bank, not by its place in the list. The
  // result is null when the folder or the sample is not there, which the drop tests would notice
  // as a drag without data.
  CorvelNode* SampleNode(int number) const {
    CorvelMemoryFolderNode* folder = parts.rig.Instrument()->FindMemoryFolder(CorvelMakeTag("K6S1"));
    return folder ? folder->FindChildByNumber(static_cast<uint16_t>(number)) : nullptr;
  }
};

// The middle of grid row r, in the view.
QPoint RowPoint(int r) { return QPoint(200, 51 + 16 * r + 8); }

QString Text(CDibTextDisplay* d) { return d->WindowText(); }
}  // namespace

// --- the grid's lines -------------------------------------------------------------------------

TEST(VoiceZoneGrid, LinesRowsAndTheLineOfAnItem) {
  // Zones per voice. Voice 2 has none, and still gets one line marked as both voice and zone row
  // with zone 0, just as a voice of one zone does.
  const std::vector<int> counts = {1, 3, 0, 2};
  // The rows field lists what stands from the line top downwards. Any of the 18 rows beyond that
  // list has to come out empty.
  struct Case {
    std::vector<bool> expanded;
    int lines;
    int top;
    std::vector<std::tuple<uint32_t, uint32_t, bool, bool>> rows;  // voice, zone, voice row, zone row
  };
  // The one marker has two uses: as a row's zone it means the voice as a whole, as a row's voice
  // it means that the row is empty.
  const uint32_t N = VoiceZoneRow::kNone;
  const Case cases[] = {
      {{}, 4, 0, {{0, 0, true, true}, {1, N, true, false}, {2, 0, true, true}, {3, N, true, false}}},
      {{false, true}, 7, 0,
       {{0, 0, true, true}, {1, N, true, false}, {1, 0, false, true}, {1, 1, false, true}, {1, 2, false, true},
        {2, 0, true, true}, {3, N, true, false}}},
      // A one-zone voice stays one line however it is marked.
      {{true, false, true, true}, 6, 2, {{2, 0, true, true}, {3, N, true, false}, {3, 0, false, true}, {3, 1, false, true}}},
  };
  // The expanded list may be shorter than the voices, and voices past its end count as closed. In
  // the second case only voice 1 is open, which gives 4 + 3 = 7 lines. In the third, the marks on
  // voices 0 and 2 add nothing and voice 3 adds two, so there are 6 lines, of which the last four
  // show from top 2.
  for (const Case& c : cases) {
    EXPECT_EQ(VoiceZoneLineCount(counts, c.expanded), c.lines);
    // Eighteen is the number of rows the grid has on screen. A new array for each case keeps rows
    // of the case before from passing as results.
    std::array<VoiceZoneRow, 18> rows;
    FillVoiceZoneRows(counts, c.expanded, c.top, rows.data(), 18);
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r < c.rows.size()) {
        auto [voice, zone, vf, zf] = c.rows[r];
        EXPECT_EQ(rows[r].voice, voice) << r;
        EXPECT_EQ(rows[r].zone, zone) << r;
        EXPECT_EQ(rows[r].voiceRow, vf) << r;
        EXPECT_EQ(rows[r].zoneRow, zf) << r;
      } else {
        EXPECT_TRUE(rows[r].Empty()) << "row " << r << " lies below the last line";
        EXPECT_EQ(rows[r].voice, N);
      }
    }
  }
  const std::vector<bool> second = {false, true};
  EXPECT_EQ(VoiceZoneLineOfItem(counts, second, 2, N), 5);
  EXPECT_EQ(VoiceZoneLineOfItem(counts, second, 1, 2), 3) << "the line just above the zone's own";
  EXPECT_EQ(VoiceZoneLineOfItem(counts, second, 4, N), -1);
  EXPECT_EQ(VoiceZoneLineCount({}, {}), 0);
}

// The rule behind the limits is low + lowFade <= high - highFade, and each limit solves it for one
// value with the other three held. For 10, 5, 60, 5: low may reach 60 - 5 - 5 = 50, its fade 60 -
// 5 - 10 = 45, high may fall to 10 + 5 + 5 = 20, and its fade may reach 60 - 10 - 5 = 45.
TEST(VoiceZoneGrid, TheFourEndsOfAWindowKeepApart) {
  struct Case {
    int low, lowFade, high, highFade;
    WindowLimits limits;
  };
  const Case cases[] = {
      {10, 5, 60, 5, {50, 45, 20, 45}},
      {0, 0, 127, 0, {127, 127, 0, 127}},
      {60, 0, 60, 0, {60, 0, 60, 0}},
      {100, 20, 60, 10, {30, 0, 127, 0}},  // already crossed: no negative maximum, no minimum past 127
  };
  // The last case starts from a crossed window: the fades' maxima would be 60 - 10 - 100 = -50 and
  // 60 - 100 - 20 = -60, both held at 0, and the lowest high would be 100 + 20 + 10 = 130, held at
  // 127.
  for (const Case& c : cases) {
    const WindowLimits m = LimitWindow(c.low, c.lowFade, c.high, c.highFade);
    EXPECT_EQ(m.lowMax, c.limits.lowMax);
    EXPECT_EQ(m.lowFadeMax, c.limits.lowFadeMax);
    EXPECT_EQ(m.highMin, c.limits.highMin);
    EXPECT_EQ(m.highFadeMax, c.limits.highFadeMax);
  }
}

// --- the view over a bank ---------------------------------------------------------------------

TEST(VoiceZonesView, RowsShowTheVoicesAndExpandingListsTheZones) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  // Kept as a reference, so after SetExpanded below the same name reads the new rows.
  const auto& rows = r.view->Rows();
  EXPECT_TRUE(rows[0].voiceRow && rows[0].zoneRow);
  EXPECT_TRUE(rows[1].voiceRow && !rows[1].zoneRow);
  EXPECT_TRUE(rows[3].Empty());
  EXPECT_EQ(Text(r.Row(0).voiceNumber), "1");
  EXPECT_EQ(Text(r.Row(0).zoneNumber), "1");
  EXPECT_EQ(Text(r.Row(1).zoneNumber), "All");
  // A one-zone voice's expand button shows but does nothing.
  EXPECT_FALSE(r.Row(0).expand->isHidden());
  EXPECT_FALSE(r.Row(0).expand->isEnabled());
  EXPECT_TRUE(r.Row(1).expand->isEnabled());
  EXPECT_TRUE(r.Row(3).mute->isHidden()) << "an empty row shows only its strips";
  EXPECT_FALSE(r.Row(3).sampleStrip->isHidden());
  EXPECT_EQ(r.Row(0).sampleStrip->State(), 1);
  EXPECT_EQ(r.Row(1).sampleStrip->State(), 0);
  EXPECT_EQ(r.Row(3).sampleStrip->State(), 3);

  // Three voices and the three zones of the open one make six lines: row 0 is voice 0, row 1 voice
  // 1, rows 2 to 4 its zones, and voice 2 moves down to row 5.
  r.view->SetExpanded(1, true);
  EXPECT_EQ(r.view->LineCount(), 6);
  EXPECT_EQ(r.Row(1).expand->Value(0), V::Int(1));
  // Zone numbers start again from 1 within their voice, while the voice numbers run on across the
  // open zones, so row 5 still reads "3".
  for (int z = 0; z < 3; ++z) {
    EXPECT_FALSE(rows[static_cast<size_t>(2 + z)].voiceRow);
    EXPECT_EQ(Text(r.Row(2 + z).zoneNumber), QString::number(z + 1));
    EXPECT_TRUE(r.Row(2 + z).group->isHidden()) << "a zone row has no group";
    EXPECT_FALSE(r.Row(2 + z).sample->isHidden());
  }
  EXPECT_EQ(Text(r.Row(5).voiceNumber), "3");
  // The rows read their own objects: the zones' original keys on the details page.
  r.view->ShowPage(View::kPageDetails);
  // These values come from the rig's second voice: rows 3 and 4 are its zones with original keys
  // 60 and 72. The low key 36 is the voice's own and the high key 59 is that of zone {48, 0, 59},
  // so a row bound to the wrong level would show a different number.
  EXPECT_EQ(r.Row(3).number[View::kOrigKey]->Value(0), V::Int(60));
  EXPECT_EQ(r.Row(4).number[View::kOrigKey]->Value(0), V::Int(72));
  EXPECT_EQ(r.Row(1).number[View::kKeyLow]->Value(0), V::Int(36)) << "the voice row edits the voice's window";
  EXPECT_EQ(r.Row(2).number[View::kKeyHigh]->Value(0), V::Int(59)) << "a zone row edits the zone's";
  EXPECT_TRUE(r.Row(1).number[View::kOrigKey]->isHidden());
}

TEST(VoiceZonesView, EachPageShowsItsColumnsOnlyOnTheRowsTheyEdit) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->SetExpanded(1, true);  // rows: one-zone voice, voice, three zones, one-zone voice
  struct Case {
    int page;
    // Picks the same column from any row. The columns are of different control types, so the
    // lambdas return the common QWidget pointer.
    std::function<QWidget*(const View::Row&)> control;
    std::array<bool, 6> shown;  // rows 0..5
  };
  const Case cases[] = {
      {0, [](const View::Row& w) { return (QWidget*)w.volume; }, {true, true, true, true, true, true}},
      {0, [](const View::Row& w) { return (QWidget*)w.transpose; }, {true, true, false, false, false, true}},
      {1, [](const View::Row& w) { return (QWidget*)w.originalKey; }, {true, false, true, true, true, true}},
      {3, [](const View::Row& w) { return (QWidget*)w.velocity; }, {true, true, false, false, false, true}},
      {2, [](const View::Row& w) { return (QWidget*)w.velocity; }, {true, true, true, true, true, true}},
      {6, [](const View::Row& w) { return (QWidget*)w.ccRange; }, {true, true, false, false, false, true}},
      {9, [](const View::Row& w) { return (QWidget*)w.region; }, {true, false, true, true, true, true}},
      {1, [](const View::Row& w) { return (QWidget*)w.volume; }, {false, false, false, false, false, false}},
  };
  // The checks use isHidden and not isVisible because the rig's window is not shown here: Qt
  // reports a child of an unshown window as not visible even when it is not itself hidden. Note
  // that velocity appears on two pages with different rows: page 2 has it on the zone rows as
  // well, page 3 on voice rows alone.
  for (const Case& c : cases) {
    r.view->ShowPage(c.page);
    for (int row = 0; row < 6; ++row)
      EXPECT_EQ(!c.control(r.Row(row))->isHidden(), c.shown[static_cast<size_t>(row)])
          << "page " << c.page << " row " << row;
    // The open voice makes six lines, rows 0 to 5, so row 6 is the first without an item and has
    // to hide the column on whichever page is up.
    EXPECT_TRUE(c.control(r.Row(6))->isHidden()) << "row 6 is empty";
  }
  // Pages 4 to 8 edit their own controller window with the same controls.
  r.view->ShowPage(4);
  // ShowPage binds the same widgets to other parameters, so a row's control has no fixed id:
  // ccRange edits parameter 526 on page 4 and 546 on page 8.
  EXPECT_EQ(EditorParamNumber(r.Row(0).ccRange->Id(0)), 526);
  r.view->ShowPage(8);
  EXPECT_EQ(EditorParamNumber(r.Row(0).ccRange->Id(0)), 546);
  EXPECT_EQ(EditorParamNumber(r.Row(0).ccSource->Id(0)), 550);
  EXPECT_EQ(r.Row(2).ccRange->Id(0), kUnboundId) << "a zone row binds nothing on a controller page";
  // The one-zone voice: its key range edits the voice, its overlay zone 0's original key.
  r.view->ShowPage(1);
  // An id holds the parameter number in its low 16 bits, the voice from bit 16 and the zone from
  // bit 32, where 0xFFFF stands for no zone. Parameter 45 of voice 0 itself is thus 0xFFFF shifted
  // by 32 with 45, while parameter 44 of zone 0 of voice 0 is plain 44.
  EXPECT_EQ(r.Row(0).keyRange->Id(0), (uint64_t{0xFFFF} << 32) | 45u);
  EXPECT_EQ(r.Row(0).originalKey->Id(0), uint64_t{44});
  EXPECT_EQ(r.Row(0).originalKey->Value(0), V::Int(60));
}

TEST(VoiceZonesView, TheDetailAreaFollowsTheKindOfSelection) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  const View::Detail& d = r.view->DetailControls();
  // The flags say which parts of the detail area must show. window[0] stands for the whole key
  // window and window[8] for the realtime window.
  struct Case {
    int page;
    // Run inside the loop and not while the table is built, because the selections replace one
    // another in the bridge.
    std::function<void()> select;
    int frame;
    bool group, sample, keyWindow, rtWindow, wave;
  };
  // Frame 2 is a voice of one zone, frame 1 a zone, frame 0 a voice of several zones. On the
  // region page frame 3 is what a voice of several zones gets, and frame 4 appears when the
  // selection leads to zones, here those of two one-zone voices.
  const Case cases[] = {
      {0, [&] { ui->SetSelectedVoices({0}); }, 2, true, true, true, true, false},
      {0, [&] { ui->SetSelectedZones(1, {1}); }, 1, false, true, true, false, false},
      {0, [&] { ui->SetSelectedVoices({1}); }, 0, true, false, true, true, false},
      {9, [&] { ui->SetSelectedVoices({1}); }, 3, false, false, false, false, false},
      {9, [&] { ui->SetSelectedVoices({0, 2}); }, 4, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    // The selection and the page are both set before OnSelectionChanged, after which the frame has
    // to match the two together.
    c.select();
    r.view->ShowPage(c.page);
    r.view->OnSelectionChanged(false);
    EXPECT_EQ(r.view->DetailFrame(), c.frame) << "page " << c.page << " frame " << c.frame;
    EXPECT_EQ(!d.group->isHidden(), c.group) << c.frame;
    EXPECT_EQ(!d.sample->isHidden(), c.sample) << c.frame;
    EXPECT_EQ(!d.window[0]->isHidden(), c.keyWindow) << c.frame;
    EXPECT_EQ(!d.window[8]->isHidden(), c.rtWindow) << c.frame;
    EXPECT_EQ(!d.wave->isHidden(), c.wave) << c.frame;
    EXPECT_FALSE(d.mute->isHidden());
  }
  // This still looks at the last case, page 9 with voices 0 and 2: the waveform panel stays in
  // place but is disabled.
  EXPECT_FALSE(d.wave->isEnabled()) << "two voices selected: no one sample to show";
  // The lowest selected zone is the detail item.
  r.view->ShowPage(0);
  // Zone 1 is {60, 60, 71}, so 60 and 71 must show. Zone 2, listed first, would give 72 and 127.
  ui->SetSelectedZones(1, {2, 1});
  r.view->OnSelectionChanged(false);
  EXPECT_EQ(d.originalKey->Value(0), V::Int(60));
  EXPECT_EQ(d.window[2]->Value(0), V::Int(71));
  EXPECT_EQ(d.window[8]->Id(0), kUnboundId) << "a zone has no realtime window";
  // A one-zone voice chosen as a voice: every shown control edits something,
  // the voice's values as its row edits them, the zone's only where the voice has none.
  ui->SetSelectedVoices({2});
  r.view->OnSelectionChanged(false);
  // The id of voice 2 with no zone, to be joined with a parameter number. The original key further
  // down has zone 0 in the upper part instead, which leaves just the voice and the parameter 44.
  const uint64_t voiceLevel = uint64_t{0xFFFF} << 32 | uint64_t{2} << 16;
  EXPECT_EQ(d.transpose->Id(0), voiceLevel | 43u);
  EXPECT_FALSE(d.transpose->isHidden());
  EXPECT_EQ(d.volume->Id(0), voiceLevel | 39u);
  EXPECT_EQ(d.mute->Id(0), r.Row(2).mute->Id(0)) << "the detail mute is the row's";
  EXPECT_EQ(d.window[8]->Id(0), voiceLevel | 53u);
  EXPECT_EQ(d.ccSourceDisplay[0]->WindowText(), "Off");
  EXPECT_EQ(d.originalKey->Id(0), uint64_t{2} << 16 | 44u);
  EXPECT_EQ(d.originalKey->Value(0), V::Int(64));
}

// A detail control gives all the selected voices the same value. A control in a row behaves
// differently and moves them by equal steps, as the next test shows.
TEST(VoiceZonesView, ADetailChangeWritesEverySelectedVoiceAsOneStep) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  ui->SetSelectedVoices({0, 1, 2});
  r.view->OnSelectionChanged(false);
  const View::Detail& d = r.view->DetailControls();
  const size_t before = r.Hub()->HistorySize();
  // One call with both flags true is a complete edit by itself. The row gesture in the next test
  // passes false last and puts its calls between a begin and an end notice.
  d.volume->SetValue(0, V::Float(-6.0f), true, true);
  for (int v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(VoiceFloat(r.Voice(v), 39), -6.0f) << v;
  // Fatal, because the label is read through PeekUndo next and needs a step to be there. Three
  // separate steps would also fail here, and after a single Undo two of the voices would still be
  // at -6.
  ASSERT_EQ(r.Hub()->HistorySize(), before + 1);
  EXPECT_EQ(r.Hub()->PeekUndo()->label, kLabelEditVoice);
  ASSERT_TRUE(r.Hub()->Undo());
  for (int v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(VoiceFloat(r.Voice(v), 39), 0.0f) << v;
}

TEST(VoiceZonesView, ARowGestureMovesTheOtherSelectedRowsByTheSameStepsWithinRange) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  {
    // The three volumes start apart, so moving by equal steps can be told from copying one value
    // to all rows. The third starts near the top of the range so that it meets the limit.
    EngineQuiesce change(r.Hub(), true);
    WriteVoiceFloat(r.Voice(0), 39, -10.0f);
    WriteVoiceFloat(r.Voice(1), 39, -5.0f);
    WriteVoiceFloat(r.Voice(2), 39, 8.0f);
    change.Reattach(true);
  }
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  ui->SetSelectedVoices({0, 1, 2});
  r.view->OnSelectionChanged(false);
  r.view->ShowPage(0);
  auto* slider = r.Row(0).volume;
  // Makes sure that the slider already shows the stored -10 before the gesture. The steps are
  // counted from the shown value, so a stale one would move the other voices by the wrong amount.
  ASSERT_FLOAT_EQ(slider->Value(0).AsFloat(), -10.0f);
  const size_t before = r.Hub()->HistorySize();
  // One gesture of two steps: -10 -> -8 -> -4.
  slider->Notify(kNotifyGestureBegin, 0);
  // The first step adds 2 and the second 4. Voice 1 goes from -5 to -3 to 1. Voice 2 goes from 8
  // to 10, and the second step would take it to 14 but it stays at 10.
  slider->SetValue(0, V::Float(-8.0f), true, false);
  slider->SetValue(0, V::Float(-4.0f), true, false);
  slider->Notify(kNotifyGestureEnd, 0);
  EXPECT_FLOAT_EQ(VoiceFloat(r.Voice(0), 39), -4.0f);
  EXPECT_FLOAT_EQ(VoiceFloat(r.Voice(1), 39), 1.0f);
  EXPECT_FLOAT_EQ(VoiceFloat(r.Voice(2), 39), 10.0f) << "held at the top of the slider's range";
  EXPECT_FLOAT_EQ(r.Row(1).volume->Value(0).AsFloat(), 1.0f) << "the other rows show their new values";
  ASSERT_EQ(r.Hub()->HistorySize(), before + 1);
  // Undo has to put back the values from before the gesture and not subtract the steps: taking 6
  // from the held 10 would leave voice 2 at 4 instead of 8.
  ASSERT_TRUE(r.Hub()->Undo());
  EXPECT_FLOAT_EQ(VoiceFloat(r.Voice(0), 39), -10.0f);
  EXPECT_FLOAT_EQ(VoiceFloat(r.Voice(1), 39), -5.0f);
  EXPECT_FLOAT_EQ(VoiceFloat(r.Voice(2), 39), 8.0f);
}

TEST(VoiceZonesView, RowClicksSelectAndMixedDetailValuesAreMarked) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  // With voice 1 open, rows 2 to 4 are its zones 0 to 2, so a click on row 3 means zone 1 and a
  // click on row 4 zone 2.
  r.view->SetExpanded(1, true);
  r.view->ClickRow(3, false, false, false);  // zone 2 of voice 2
  EXPECT_TRUE(ui->IsZoneSelected(1, 1));
  EXPECT_TRUE(r.view->Rows()[3].selected);
  EXPECT_FALSE(r.view->Rows()[2].selected);
  // The second argument of ClickRow is Shift and the third Ctrl. With Ctrl the zone joins the one
  // chosen before, and without either the click replaces the choice.
  r.view->ClickRow(4, false, true, false);
  EXPECT_TRUE(ui->IsZoneSelected(1, 2));
  // The two zones' original keys differ (60, 72): the detail spinner is mixed.
  EXPECT_TRUE(r.view->DetailControls().originalKey->IsMixed());
  EXPECT_FALSE(r.view->DetailControls().volume->IsMixed()) << "both zones are at 0 dB";
  // The label counts from 1, so zones 1 and 2 of voice 1 read as voice 2, zones 2-3.
  EXPECT_EQ(r.view->DetailControls().selection->WindowText(), "Voice 2: Zones 2-3");
  // A plain click on a voice row also empties the zone selection. Voice 0 has one zone, so the
  // detail area is back to a single original key and the mixed mark goes.
  r.view->ClickRow(0, false, false, false);
  EXPECT_TRUE(ui->SelectedZones().empty());
  EXPECT_TRUE(ui->IsVoiceSelected(0));
  EXPECT_FALSE(r.view->DetailControls().originalKey->IsMixed());
}

TEST(VoiceZonesView, ScrollingRebindsTheRowsToLaterVoices) {
  std::vector<VoiceSpec> many;
  // Each voice can be told by its values: voice v has group v + 1 and original key v + 30, so
  // voice 10 shows 11 and 40. The remainder by 99 keeps groups within 1 to 99 if the count is
  // raised.
  for (int v = 0; v < 30; ++v) many.push_back({v % 99 + 1, 0, 127, {{v + 30}}});
  ZonesRig r(many);
  ASSERT_NE(r.view, nullptr);
  EXPECT_EQ(r.view->GridScrollbar()->Maximum(0), V::Int(30 - 17));
  r.view->ShowPage(View::kPageDetails);
  // Row r now shows voice 10 + r, so the last row, 17, is voice 27 with original key 57.
  r.view->ScrollToLine(10);
  EXPECT_EQ(r.view->TopLine(), 10);
  EXPECT_EQ(Text(r.Row(0).voiceNumber), "11");
  EXPECT_EQ(r.Row(0).number[View::kOrigKey]->Value(0), V::Int(40));
  EXPECT_EQ(r.Row(17).number[View::kOrigKey]->Value(0), V::Int(57));
  EXPECT_EQ(r.Row(0).group->Value(0), V::Int(11));
}

TEST(VoiceZonesView, ANoteOffSentAsANoteOnOfVelocityZeroSelectsNothing) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  // Starting from voice 2 alone makes a wrong reaction visible, since a note of key 20 would
  // change the set to voices 0 and 2.
  ui->SetSelectedVoices({2});
  auto send = [&](uint8_t key, uint8_t velocity) {
    // Packs a MIDI message with the status in the low byte, then the key, then the velocity. 0x90
    // is Note On, and by the MIDI standard a Note On with velocity 0 means Note Off.
    r.view->OnMidiToEditor(0x90u | (uint32_t{key} << 8) | (uint32_t{velocity} << 16), 0);
  };
  // The view is only given MIDI in its MIDI edit mode.
  r.view->OnModifierState(true);
  send(20, 0);
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({2}));
  // Voice 1 stays out because its window starts at key 36, while the other two span 0 to 127. The
  // notes replace the selection with the voices that answer the key.
  send(20, 100);  // voices 1 and 3 play key 20
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({0, 2}));
  r.view->OnModifierState(false);
}

TEST(VoiceZonesView, Screenshot) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  {
    EngineQuiesce change(r.Hub(), true);
    const std::u16string name = u"Sine 441 Hz";
    r.parts.Bank().samples->GetSample(1)->SetName(name.c_str(), static_cast<uint32_t>(name.size()));
    change.Reattach(true);
  }
  // The name was changed directly in the bank, so the browser's side is refreshed first and the
  // view is then bound again to read the new name.
  r.parts.rig.Bridge()->OnRefresh();
  r.view->Rebind();
  r.view->SetExpanded(1, true);
  r.parts.Zones()->SetSelectedVoices({1});
  r.view->OnSelectionChanged(false);
  for (int page : {0, 1, View::kPageDetails}) {
    r.view->ShowPage(page);
    const QImage shot = r.view->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(690, 570));
    // The picture is written out and not compared with a stored one. save returns false when the
    // file cannot be written, and that fails the test.
    EXPECT_TRUE(shot.save(QString::fromStdString((ScreenshotDir() / ("voice-zones-view-" + std::to_string(page) + ".png")).string())));
  }
  // The region page with one zone chosen: its sample in the waveform panel.
  r.parts.Zones()->SetSelectedZones(1, {1});
  r.view->OnSelectionChanged(false);
  r.view->ShowPage(View::kPageRegion);
  EXPECT_TRUE(r.view->grab().toImage().save(QString::fromStdString((ScreenshotDir() / "voice-zones-view-9.png").string())));
}

TEST(VoiceZonesInTheProgram, ClickingAPresetsVoicesAndZonesShowsTheView) {
  ProgramSession program("tarrow-views-test-no-server");
  ASSERT_TRUE(program.Start());
  QTreeWidgetItem* preset = program.Preset(0);
  ASSERT_NE(preset, nullptr) << "the presets folder lists the bank's preset";
  ASSERT_TRUE(program.Click(program.Child(preset, kNodePresetVoiceZones))) << "the preset has its voices and zones";

  // CurrentUi may be the bridge of any kind of node, so the cast also checks which kind the click
  // brought up.
  auto* ui = dynamic_cast<CMemoryVoiceZonesUiBridge*>(program.CurrentUi());
  ASSERT_NE(ui, nullptr) << "the frame shows the voices and zones";
  auto* view = program.Shown<View>();
  ASSERT_NE(view, nullptr) << "the right-hand pane is the voice zones view";
  EXPECT_EQ(view->BoundUi(), ui);
  EXPECT_TRUE(view->isVisible());
  // Nothing in the view has been clicked yet: binding alone has to leave the first voice selected
  // and its zone in the detail area.
  EXPECT_TRUE(view->Rows()[0].voiceRow && view->Rows()[0].zoneRow) << "the sine voice of one zone";
  EXPECT_TRUE(view->Rows()[0].selected);
  EXPECT_EQ(view->DetailControls().originalKey->Value(0), V::Int(60)) << "the detail area edits its zone";
  EXPECT_TRUE(program.Screenshot("main-frame-voice-zones.png"));

  // A double click on a zone's sample display, in its row or in the detail area, opens that sample.
  CMainFrame* frame = program.Frame();
  // The double click leaves the sample on screen, so each pass goes back to the voices and zones
  // first and asks the program again for the view and its display.
  for (const bool detail : {false, true}) {
    SCOPED_TRACE(detail ? "detail area" : "row");
    frame->SelectNode(ui, true, false);
    ProgramSession::Pump();
    auto* shown = program.Shown<View>();
    ASSERT_NE(shown, nullptr);
    QWidget* display = detail ? static_cast<QWidget*>(shown->DetailControls().sampleDisplay)
                              : static_cast<QWidget*>(shown->RowControls()[0].sampleDisplay);
    QTest::mouseDClick(display, Qt::LeftButton, {}, display->rect().center());
    ProgramSession::Pump();
    auto* opened = dynamic_cast<CCorvelUiBridge*>(program.CurrentUi());
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->Node()->GetKind(), kNodeMemorySample);
    EXPECT_EQ(static_cast<CorvelMemorySampleNode*>(opened->Node())->Number(), 1);
  }
  EXPECT_TRUE(program.Close());
}

// A sample dragged from the tree onto the view: the press that starts the
// drag leaves the tree's selection and the view alone, so the view takes the
// drop; a click still shows what it clicks, and so do the arrow keys.
TEST(VoiceZonesInTheProgram, ASampleDraggedFromTheTreeOntoAnEmptyRowMakesAVoice) {
  ProgramSession program("tarrow-views-test-no-server");
  ASSERT_TRUE(program.Start());
  QTreeWidgetItem* zonesItem = program.Child(program.Preset(0), kNodePresetVoiceZones);
  ASSERT_TRUE(program.Click(zonesItem));
  auto* view = program.Shown<View>();
  ASSERT_NE(view, nullptr);
  CorvelFrameNodeUi* zonesUi = program.CurrentUi();
  // Looks the voices up anew on each call, so the counts after the drop and after Undo do not
  // depend on a pointer taken earlier.
  auto voices = [&program] { return program.Hub()->DataManager()->GetBank()->presets->GetPreset(0)->GetVoices(); };
  const int before = voices()->GetCount();
  // Closed voices take one line each, so n voices fill rows 0 to n - 1 and row n + 2 is beyond
  // them. The check below confirms that it is on the grid's empty part.
  const int emptyRow = before + 2;
  ASSERT_TRUE(view->Rows()[emptyRow].Empty());
  // RowPoint answers in the view's coordinates, while the drag is steered in those of the
  // top-level window.
  const QPoint onto = view->mapTo(view->window(), RowPoint(emptyRow));

  CCorvelInstrumentTreeView* tree = program.Tree();
  QTreeWidgetItem* sampleItem = program.Entry(kNodeMemorySamples, 0);
  ASSERT_NE(sampleItem, nullptr);
  const int sampleNumber = static_cast<CorvelMemorySampleNode*>(CCorvelUiBridge::NodeOfItem(sampleItem))->Number();
  // Scrolled into view first, because the press goes to the tree's viewport and the item's
  // rectangle has to lie within it.
  tree->scrollToItem(sampleItem);
  const QPoint from = tree->visualItemRect(sampleItem).center();

  QWidget* shownWhileDragging = nullptr;
  CorvelFrameNodeUi* currentWhileDragging = nullptr;
  // Set up before the press, since the whole drag runs inside the mouse move further down. The
  // callback is the one chance to see what the frame shows while the drag is under way, so it
  // stores both values for the checks after it.
  PointerDrag pointer(view->window(), onto, [&] {
    shownWhileDragging = program.RightView();
    currentWhileDragging = program.CurrentUi();
  });
  QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, from);
  EXPECT_EQ(program.RightView(), view) << "a press alone shows nothing else";
  // Qt's usual threshold for a drag is startDragDistance, and three times that is clearly beyond
  // it. A shorter move would count as a click.
  QTest::mouseMove(tree->viewport(), from + QPoint(0, 3 * QApplication::startDragDistance()));
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, from + QPoint(0, 3 * QApplication::startDragDistance()));
  ProgramSession::Pump();
  ASSERT_EQ(pointer.drags, 1) << "the press and move started a drag";
  EXPECT_EQ(shownWhileDragging, view) << "the view stays for the drop";
  EXPECT_EQ(currentWhileDragging, zonesUi);
  EXPECT_EQ(program.CurrentUi(), zonesUi);
  ASSERT_EQ(voices()->GetCount(), before + 1) << "one new voice";
  // Fatal so that GetZone(0) below has a zone to return. The new voice comes after the old ones,
  // so its index is the count from before the drop.
  ASSERT_GE(voices()->GetVoice(before)->GetZoneCount(), 1);
  EXPECT_EQ(voices()->GetVoice(before)->GetZoneCount(), 1);
  EXPECT_EQ(voices()->GetVoice(before)->GetZone(0)->sampleIndex, sampleNumber) << "playing the dragged sample";
  ASSERT_TRUE(program.Choose({"Edit", "Undo"}));
  EXPECT_EQ(voices()->GetCount(), before) << "one undo removes it";

  // A click (press and release in place) still selects and shows.
  ASSERT_TRUE(program.Click(sampleItem));
  auto* shown = dynamic_cast<CCorvelUiBridge*>(program.CurrentUi());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Node()->GetKind(), kNodeMemorySample);
  EXPECT_NE(program.RightView(), view);
  // And the arrow keys walk the tree, showing each item.
  tree->setFocus();
  // Taken as the state to move away from: the arrow key must change both the tree's current item
  // and what the frame shows.
  const CorvelFrameNodeUi* atSample = program.CurrentUi();
  program.Key(Qt::Key_Up);
  EXPECT_NE(program.CurrentUi(), atSample) << "the item above is shown";
  EXPECT_EQ(tree->currentItem(), tree->itemAbove(sampleItem));
  // A double click on a folder opens or closes it, as the tree's own does.
  QTreeWidgetItem* folder = program.FolderAsItIs(kNodeMemorySamples);
  ASSERT_NE(folder, nullptr);
  // The folder's state is read and not assumed, and the test asks for the opposite at the end. Two
  // toggles from one double click would bring the old state back and fail.
  const bool open = folder->isExpanded();
  const QPoint atFolder = tree->visualItemRect(folder).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, atFolder);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, atFolder);
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, atFolder);
  ProgramSession::Pump();
  EXPECT_NE(folder->isExpanded(), open);
  EXPECT_TRUE(program.Close());
}

// --- the view's commands ----------------------------------------------------------------------

TEST(VoiceZonesViewCommands, StepsThroughVoicesAndZonesAndStopsAtTheEnds) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  ui->SetSelectedVoices({2});
  // The command returns true even though the selection cannot move further: stopping at the last
  // voice still counts as handling it.
  EXPECT_TRUE(r.view->OnCommand(View::kCmdNextItem));
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({2})) << "the last voice stays";
  r.view->OnCommand(View::kCmdPreviousItem);
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({1}));
  // With several zones chosen the step starts from the highest, so {0, 1} leads to zone 2 alone.
  // The next step stays on zone 2 and does not run on into voice 2.
  ui->SetSelectedZones(1, {0, 1});
  r.view->OnCommand(View::kCmdNextItem);
  EXPECT_EQ(ui->SelectedZones(), CorvelNumberSet({2})) << "past the highest selected zone, alone";
  r.view->OnCommand(View::kCmdNextItem);
  EXPECT_EQ(ui->SelectedZones(), CorvelNumberSet({2}));
  r.view->OnCommand(View::kCmdSelectAll);
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({0, 1, 2}));
  EXPECT_TRUE(ui->SelectedZones().empty());
}

TEST(VoiceZonesViewCommands, GroupsSortingAndTheirMenuStates) {
  // Two voices share group 3 and one is in group 5. The middle voice lists its zones with original
  // keys 62 and 61, out of order, so that sorting has something to do.
  ZonesRig r({{3, 0, 127, {{60}}}, {3, 0, 127, {{62}, {61}}}, {5, 0, 127, {{64}}}});
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  // Asks the view for a command's state as a menu would and returns a fresh record each time, so
  // no state is carried from one question to the next.
  auto update = [&](int id) {
    CorvelCommandUpdate u;
    u.id = id;
    EXPECT_TRUE(r.view->OnUpdateCommand(&u));
    return u;
  };
  ui->SetSelectedVoices({0, 1});
  CorvelCommandUpdate u = update(View::kCmdSelectGroup);
  EXPECT_TRUE(u.enabled);
  EXPECT_EQ(u.text.value_or(QString()), "Select G&roup 3");
  // Groups 3 and 5 differ, so there is no one group to select: the entry is disabled and its text
  // ends without a number.
  ui->SetSelectedVoices({1, 2});
  u = update(View::kCmdSelectGroup);
  EXPECT_FALSE(u.enabled);
  EXPECT_EQ(u.text.value_or(QString()), "Select G&roup ");
  EXPECT_FALSE(update(View::kCmdSortZonesFirst).enabled) << "two voices selected";
  ui->SetSelectedVoices({1});
  EXPECT_TRUE(update(View::kCmdSortZonesFirst).enabled);
  // The sort commands have consecutive ids from kCmdSortZonesFirst on, and they need exactly one
  // voice chosen.
  r.view->OnCommand(View::kCmdSortZonesFirst + 4);  // by original key
  EXPECT_EQ(r.Voice(1)->GetZone(0)->originalKey, 61);
  EXPECT_EQ(r.Hub()->PeekUndo() != nullptr, true);

  // Voice 1 stays in group 3. Group 1 is free, so both chosen voices go there, and selecting the
  // group afterwards has to find just these two.
  ui->SetSelectedVoices({0, 2});
  r.view->OnCommand(View::kCmdNewGroup);
  // The voice stores its group from 0 while the menus and specs count from 1, so group 1 is stored
  // as 0.
  EXPECT_EQ(r.Voice(0)->group + 1, 1) << "the lowest free group";
  EXPECT_EQ(r.Voice(2)->group + 1, 1);
  EXPECT_EQ(r.Hub()->PeekUndo()->label, 16412u);
  r.view->OnCommand(View::kCmdSelectGroup);
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({0, 2}));

  // Every group in use: no new one.
  std::vector<VoiceSpec> all;
  // There are 99 groups, and one voice in each leaves none free for a new one.
  for (int g = 1; g <= 99; ++g) all.push_back({g, 0, 127, {{60}}});
  ZonesRig full(all);
  full.parts.Zones()->SetSelectedVoices({0});
  CorvelCommandUpdate none;
  none.id = View::kCmdNewGroup;
  full.view->OnUpdateCommand(&none);
  EXPECT_FALSE(none.enabled);
}

TEST(VoiceZonesViewCommands, ClearAllSolosAndMutesIsOneStepAndOnlyWhenOneIsOn) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  auto enabled = [&] {
    CorvelCommandUpdate u;
    u.id = View::kCmdClearSolosMutes;
    r.view->OnUpdateCommand(&u);
    return u.enabled;
  };
  EXPECT_FALSE(enabled());
  {
    EngineQuiesce change(r.Hub(), true);
    CorvelValue on = CorvelValue::Bool(true);
    // One flag is set on a voice and one on a zone of another voice, so the command has to reach
    // both levels. They are written directly and leave no undo step of their own.
    r.Voice(0)->Param(869, on, 1, nullptr, nullptr);
    r.Voice(1)->GetZone(2)->Param(872, on, 1, nullptr, nullptr);
    change.Reattach(true);
  }
  EXPECT_TRUE(enabled());
  const std::vector<uint64_t> ids = r.view->CollectSoloMuteIds();
  // Two ids for each of six items makes 12. The zones of the one-zone voices are not listed on
  // their own, since those voices are edited through their one row.
  EXPECT_EQ(ids.size(), size_t{2 * (3 + 3)}) << "the three voices and the zones of the voice of three";
  const size_t before = r.Hub()->HistorySize();
  r.view->OnCommand(View::kCmdClearSolosMutes);
  EXPECT_FALSE(enabled());
  EXPECT_EQ(r.Hub()->HistorySize(), before + 1);
  // A single Undo has to bring back the flag on the voice and the one on the zone.
  ASSERT_TRUE(r.Hub()->Undo());
  EXPECT_EQ(ReadParam(r.Voice(0), 869), 1);
  EXPECT_EQ(ReadParam(r.Voice(1)->GetZone(2), 872), 1);
}

TEST(VoiceZonesViewCommands, OpenSampleNeedsOneShownZone) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  auto enabled = [&] {
    CorvelCommandUpdate u;
    u.id = View::kCmdOpenSample;
    r.view->OnUpdateCommand(&u);
    return u.enabled;
  };
  ui->SetSelectedVoices({0});
  EXPECT_TRUE(enabled()) << "a one-zone voice's row shows its zone";
  EXPECT_EQ(r.view->SelectedZoneSampleNode(), r.SampleNode(1));
  ui->SetSelectedVoices({1});
  EXPECT_FALSE(enabled()) << "a voice of three zones";
  ui->SetSelectedZones(1, {2});
  // The zone is selected in the bridge but has no row in the grid, and the command goes by the
  // rows. Opening the voice below is enough to enable it without touching the selection.
  EXPECT_FALSE(enabled()) << "the zone's row is not shown while its voice is closed";
  r.view->SetExpanded(1, true);
  EXPECT_TRUE(enabled());
  // Both voices have one shown zone each, but two zones do not name one sample to open.
  ui->SetSelectedVoices({0, 2});
  EXPECT_FALSE(enabled());
}

TEST(VoiceZonesViewCommands, ZoomStepsAndTheirLimits) {
  // The scale runs over positive and negative values without stopping at 0: zooming in goes 8, 4,
  // 2, 1, -1, -2 and on to -16, where it stays. Values between the steps are cut, as 3 gives 1,
  // and 0 comes back unchanged.
  const std::pair<int, int> in[] = {{1, -1}, {-1, -2}, {8, 4}, {3, 1}, {-16, -16}, {0, 0}};
  for (auto [from, to] : in) EXPECT_EQ(View::ZoomStepIn(from), to) << from;
  // Zooming out walks the same scale the other way, from -8 to -4 and from -1 straight to 1, and
  // stops at 0x40000. A step in and one out need not cancel: 3 goes to 1, and 1 goes out to 2.
  const std::pair<int, int> out[] = {{-1, 1}, {1, 2}, {-8, -4}, {-3, -1}, {0x40000, 0x40000}};
  for (auto [from, to] : out) EXPECT_EQ(View::ZoomStepOut(from), to) << from;
}

TEST(VoiceZonesViewCommands, RulerFormatsAreKeptInTheSettings) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  {
    // Values left by an earlier run would hide the defaults, so both are deleted, and the formats
    // are loaded again because the view already existed at that point.
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
    key.DeleteValue(u"Horizontal Ruler Format");
    key.DeleteValue(u"Vertical Ruler Format");
  }
  r.view->LoadRulerFormats();
  CorvelCommandUpdate u;
  u.id = View::kCmdLevelDb;
  r.view->OnUpdateCommand(&u);
  EXPECT_TRUE(u.checked.value_or(false)) << "a missing level format is dB";
  // Cleared between the questions, so the answer for the level format cannot pass for that of the
  // time format.
  u = {};
  u.id = View::kCmdTimeSamples;
  r.view->OnUpdateCommand(&u);
  EXPECT_TRUE(u.checked.value_or(false)) << "a missing time format is samples";
  r.view->OnCommand(View::kCmdTimeSeconds);
  r.view->OnCommand(View::kCmdLevelPercent);
  // The stored values are read after the view has let go of its node, so the settings must be
  // written by then.
  r.view->ReleaseNodeView();
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false), kOsRegOk);
  // Neither format has the value 9, so a read that fills nothing in cannot look like a result.
  // Seconds are stored as 1 and percent as 0, which means that a missing level value, taken as dB,
  // is not the same as a stored 0.
  uint32_t time = 9, level = 9;
  EXPECT_EQ(key.GetDword(u"Horizontal Ruler Format", &time), kOsRegOk);
  EXPECT_EQ(key.GetDword(u"Vertical Ruler Format", &level), kOsRegOk);
  EXPECT_EQ(time, 1u);
  EXPECT_EQ(level, 0u);
}

// --- drops --------------------------------------------------------------------------------------

TEST(VoiceZonesViewDrops, WhereSamplesAreDroppedDecidesWhatTheyBecome) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->SetExpanded(1, true);  // rows: one-zone voice, voice of three, its zones, one-zone voice, empty
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  // One sample and two samples are dragged over the same rows, because the number of samples
  // decides along with the row what a drop does.
  Drag one(r.parts.rig, {r.SampleNode(3)});
  Drag two(r.parts.rig, {r.SampleNode(3), r.SampleNode(4)});
  ASSERT_NE(one.data, nullptr);
  // Two samples have no one zone to go to.
  EXPECT_EQ(r.view->OnDragOver(two.data.get(), Qt::LeftButton, RowPoint(3)), kDropNone);
  EXPECT_EQ(r.view->OnDragOver(one.data.get(), Qt::LeftButton, RowPoint(3)), kDropCopy);
  EXPECT_EQ(r.view->DropRow(), 3) << "the row is outlined under the drag";

  // One sample on a zone: that zone's new sample, one step.
  const size_t before = r.Hub()->HistorySize();
  // Row 3 is zone 1 of voice 1. A drop that makes something returns non-zero, and it also takes
  // away the outline, which DropRow then reports as -1.
  EXPECT_NE(r.view->OnDropEx(one.data.get(), kDropCopy, kDropCopy, RowPoint(3)), 0);
  EXPECT_EQ(r.Voice(1)->GetZone(1)->sampleIndex, 3);
  EXPECT_EQ(r.view->DropRow(), -1);
  EXPECT_EQ(r.Hub()->HistorySize(), before + 1);

  // One sample on a one-zone voice replaces its zone's sample; two add zones.
  r.view->OnDropEx(one.data.get(), kDropCopy, kDropCopy, RowPoint(0));
  EXPECT_EQ(r.Voice(0)->GetZoneCount(), 1);
  EXPECT_EQ(r.Voice(0)->GetZone(0)->sampleIndex, 3);
  // The voice had one zone and gets two more, in the order of the drag: samples 3 and 4 become
  // zones 1 and 2, and zone 0 keeps what it had.
  r.view->OnDropEx(two.data.get(), kDropCopy, kDropCopy, RowPoint(0));
  ASSERT_EQ(r.Voice(0)->GetZoneCount(), 3);
  EXPECT_EQ(r.Voice(0)->GetZone(1)->sampleIndex, 3);
  EXPECT_EQ(r.Voice(0)->GetZone(2)->sampleIndex, 4);
  EXPECT_EQ(r.Voice(0)->GetZone(1)->originalKey, 60) << "the key named in the sample's name";
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({0}));
  EXPECT_EQ(ui->SelectedZones(), CorvelNumberSet({1, 2})) << "the new zones are selected";
}

TEST(VoiceZonesViewDrops, AnEmptyRowOrAKeyMakesANewVoice) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  Drag one(r.parts.rig, {r.SampleNode(3)});
  // Row 10 is centred on y = 51 + 160 + 8 = 219, well below the three voices, so the drop has no
  // voice to go to.
  EXPECT_NE(r.view->OnDropEx(one.data.get(), kDropCopy, kDropCopy, RowPoint(10)), 0);
  ASSERT_EQ(r.parts.Preset()->GetVoices()->GetCount(), 4);
  CCorvelVoice* voice = r.Voice(3);
  EXPECT_EQ(voice->GetZone(0)->sampleIndex, 3);
  EXPECT_EQ(voice->GetZone(0)->originalKey, 60);
  // Parameters 45 and 47 are the low and high key of the voice. On a row drop they stay at the
  // full 0 to 127, while the zone's original key still comes from the sample's name.
  EXPECT_EQ(ReadParam(voice, 45), 0) << "a row drop leaves the key range";
  EXPECT_EQ(ReadParam(voice, 47), 127);
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({3}));
  EXPECT_EQ(r.view->Rows()[3].voice, 3u) << "the grid lists the new voice";
  ASSERT_TRUE(r.Hub()->Undo());
  EXPECT_EQ(r.parts.Preset()->GetVoices()->GetCount(), 3) << "one step";

  // On a key of the keyboard: the voice plays that key alone.
  const QWidget* keyboard = r.view->DetailControls().keyboard;
  QPoint onKey(-1, -1);
  // Looks for key 48 by asking the keyboard itself, so the test does not depend on key widths. The
  // scan runs five pixels above the lower edge, where a piano keyboard has white keys alone. The
  // point found is moved by the keyboard's place into the view's coordinates, which OnDropEx
  // takes.
  for (int x = 0; x < keyboard->width() && onKey.x() < 0; ++x)
    if (r.view->DetailControls().keyboard->KeyFromPoint(QPoint(x, keyboard->height() - 5)) == 48)
      onKey = keyboard->geometry().topLeft() + QPoint(x, keyboard->height() - 5);
  ASSERT_GE(onKey.x(), 0);
  // "Pad" names no key, so the original key has to come from the key under the drop: the low key,
  // the high key and the original key all become 48.
  Drag pad(r.parts.rig, {r.SampleNode(4)});
  Drag two(r.parts.rig, {r.SampleNode(3), r.SampleNode(4)});
  EXPECT_EQ(r.view->OnDragOver(two.data.get(), Qt::LeftButton, onKey), kDropNone) << "one sample to a key";
  EXPECT_NE(r.view->OnDropEx(pad.data.get(), kDropCopy, kDropCopy, onKey), 0);
  ASSERT_EQ(r.parts.Preset()->GetVoices()->GetCount(), 4);
  EXPECT_EQ(ReadParam(r.Voice(3), 45), 48);
  EXPECT_EQ(ReadParam(r.Voice(3), 47), 48);
  EXPECT_EQ(r.Voice(3)->GetZone(0)->originalKey, 48);
}

// A right-button drop asks first, with the menu of what the drop would make.
TEST(VoiceZonesViewDrops, ARightButtonDropAsksWhatToMake) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->SetExpanded(1, true);  // rows: one-zone voice, voice of three, its zones, one-zone voice, empty
  Drag one(r.parts.rig, {r.SampleNode(3)});
  Drag two(r.parts.rig, {r.SampleNode(3), r.SampleNode(4)});
  QStringList shown;
  int answer = 0;
  // Stands in for the popup, which would otherwise wait for a user. It notes the entries offered
  // and returns the one whose id equals answer, or null if there is none. It refers to local
  // variables, so it is taken out again at the end of the test.
  CorvelSetMenuTracker([&](QMenu* popup, const QPoint&) -> QAction* {
    shown.clear();
    QAction* picked = nullptr;
    for (QAction* a : popup->actions()) {
      shown << a->text();
      if (a->data().toInt() == answer) picked = a;
    }
    return picked;
  });
  // OnDropEx is not told which button was used, so the view has to remember the right button from
  // this event. That is why the event is sent again before the second drop of each case.
  auto rightDrag = [&](Drag& d, QPoint at) {
    QDragEnterEvent move(at, Qt::CopyAction, d.data.get(), Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(r.view, &move);
    return move.isAccepted();
  };
  struct Case {
    Drag* drag;
    int row;
    int menu;
    QStringList items;
  } cases[] = {{&one, 3, 196, {"&Select", "Cancel"}},
               {&one, 0, 196, {"&Select", "Cancel"}},
               {&two, 1, 201, {"&New Zones", "Cancel"}},
               {&one, 10, 200, {"&New Voice", "Cancel"}}};
  // Each row is tried twice, first with Cancel and then with the entry that makes something. The
  // Undo at the end gives the next case the same bank and the same newest undo step to compare
  // with.
  for (const Case& c : cases) {
    ASSERT_TRUE(rightDrag(*c.drag, RowPoint(c.row))) << c.row;
    EXPECT_EQ(r.view->DropMenu(), c.menu) << c.row;
    EXPECT_EQ(r.parts.Zones()->dropMenuId, c.menu) << "the bound node keeps the menu too";
    const Command* before = r.Hub()->PeekUndo();
    answer = 32799;  // Cancel
    EXPECT_EQ(r.view->OnDropEx(c.drag->data.get(), kDropCopy, kDropCopy, RowPoint(c.row)), 0);
    EXPECT_EQ(shown, c.items) << c.row;
    EXPECT_EQ(r.Hub()->PeekUndo(), before) << "Cancel drops nothing";
    ASSERT_TRUE(rightDrag(*c.drag, RowPoint(c.row)));
    // The same id picks the first entry in all three menus, though its text changes with what the
    // drop would make.
    answer = 32806;
    EXPECT_NE(r.view->OnDropEx(c.drag->data.get(), kDropCopy, kDropCopy, RowPoint(c.row)), 0);
    EXPECT_NE(r.Hub()->PeekUndo(), before) << "one step, row " << c.row;
    ASSERT_TRUE(r.Hub()->Undo());
  }
  EXPECT_EQ(r.parts.Preset()->GetVoices()->GetCount(), 3) << "every drop was undone";
  EXPECT_EQ(r.Voice(1)->GetZoneCount(), 3);
  CorvelSetMenuTracker(nullptr);
}

// --- input ----------------------------------------------------------------------------------------

TEST(VoiceZonesViewInput, CtrlAndShiftClicksAndPressesOnControls) {
  std::vector<VoiceSpec> eight;
  for (int v = 0; v < 8; ++v) eight.push_back({1, 0, 127, {{60}}});
  // Voice 5 gets six zones so that Shift and Ctrl can be tried within one voice. The other voices
  // keep one zone and cannot be opened.
  eight[5].zones = {{60}, {61}, {62}, {63}, {64}, {65}};
  ZonesRig r(eight);
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  ui->SetSelectedVoices({3});
  r.view->OnSelectionChanged(false);
  // Shift takes the range between the clicked row and the voice chosen first: row 7 gives 3 to 7,
  // and row 1 then gives 1 to 3 and drops 4 to 7.
  r.view->ClickRow(7, true, false, false);
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({3, 4, 5, 6, 7})) << "from the nearest selected voice";
  r.view->ClickRow(1, true, false, false);
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({1, 2, 3})) << "the anchor stayed";
  // A press on a control of a chosen row keeps the choice; on another row it chooses that row.
  QTest::mousePress(r.Row(2).mute, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseRelease(r.Row(2).mute, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({1, 2, 3}));
  QTest::mousePress(r.Row(6).mute, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseRelease(r.Row(6).mute, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({6}));
  // Ctrl never takes away the only chosen voice.
  r.view->ClickRow(6, false, true, false);
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({6}));
  r.view->ClickRow(0, false, true, false);
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({0, 6}));

  // Zones: Shift spans from the nearest chosen zone; collapsing the voice chooses the voice.
  r.view->SetVoiceExpanded(5, true);
  ASSERT_FALSE(r.view->Rows()[6].voiceRow);  // row 6 is zone 1 of voice 6
  r.view->ClickRow(6, false, false, false);
  // Voice 5 is on row 5 and its zones on rows 6 to 11, so rows 6 to 9 are zones 0 to 3, and the
  // Ctrl click on row 8 takes out zone 2.
  r.view->ClickRow(9, true, false, false);
  EXPECT_EQ(ui->SelectedZones(), CorvelNumberSet({0, 1, 2, 3}));
  r.view->ClickRow(8, false, true, false);
  EXPECT_EQ(ui->SelectedZones(), CorvelNumberSet({0, 1, 3}));
  // Closing the voice removes the rows of the chosen zones. The choice passes to the voice itself,
  // and the six zone lines go, leaving 8.
  r.view->SetVoiceExpanded(5, false);
  EXPECT_TRUE(ui->SelectedZones().empty());
  EXPECT_EQ(ui->SelectedVoices(), CorvelNumberSet({5}));
  EXPECT_EQ(r.view->LineCount(), 8);
}

TEST(VoiceZonesViewInput, TheStateOfAVisitIsBackOnTheNextAndSelectionsScrollIntoView) {
  std::vector<VoiceSpec> many;
  for (int v = 0; v < 30; ++v) many.push_back({1, 0, 127, {{60}, {62}}});
  ZonesRig r(many);
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  // A zone of a voice far down: its voice opens and its line comes into view.
  ui->SetSelectedZones(25, {1});
  r.view->OnSelectionChanged(true);
  EXPECT_TRUE(r.view->IsExpanded(25));
  EXPECT_GE(r.view->RowOf(25, 1), 0);
  const int top = r.view->TopLine();
  EXPECT_GT(top, 0);
  r.view->ShowPage(4);
  // The waveform panel's settings go along.
  r.view->OnCommand(View::kCmdSnapZero);
  r.view->OnCommand(View::kCmdShowNoteMarkers);
  r.view->DetailControls().beats->SetValue(0, V::Int(1), true, true);
  EXPECT_EQ(r.view->DetailControls().sensitivity->Maximum(0), V::Int(10)) << "the beats mode counts levels";
  // The state is kept when the view lets go of its node, so everything that should return has to
  // be set before this call.
  r.view->ReleaseNodeView();

  QWidget other;
  // A second view on the same bridge, with the first one still alive, so what it shows has to come
  // from state kept outside the first view.
  auto* again = static_cast<View*>(View::Class()->create(&other, r.parts.rig.doc.get()));
  ASSERT_NE(again, nullptr);
  again->BindNodeView(ui);
  EXPECT_EQ(again->Page(), 4);
  EXPECT_EQ(again->TopLine(), top);
  EXPECT_TRUE(again->IsExpanded(25));
  // A neighbour that was not opened must still be closed: the open voices are remembered one by
  // one.
  EXPECT_FALSE(again->IsExpanded(24));
  EXPECT_EQ(again->Tabs()->Selected(), 4);
  EXPECT_EQ(again->DetailControls().wave->SnapMode(), 1);
  EXPECT_EQ(again->DetailControls().beats->Value(0), V::Int(1));
  EXPECT_EQ(again->DetailControls().sensitivity->Maximum(0), V::Int(10));
  CorvelCommandUpdate u;
  u.id = View::kCmdShowNoteMarkers;
  again->OnUpdateCommand(&u);
  EXPECT_TRUE(u.checked.value_or(false));
}

TEST(VoiceZonesViewInput, AZoneOfAClosedVoiceOnScreenScrollsToTheZonesLine) {
  std::vector<VoiceSpec> many;
  for (int v = 0; v < 30; ++v) many.push_back({1, 0, 127, {{60}, {62}}});
  ZonesRig r(many);
  ASSERT_NE(r.view, nullptr);
  // The voice's own row is already on screen, so a check for the voice alone would find no need to
  // scroll.
  ASSERT_EQ(r.view->RowOf(3, VoiceZoneRow::kNone), 3) << "voice 3 is on screen, closed";
  r.parts.Zones()->SetSelectedZones(3, {1});
  r.view->OnSelectionChanged(true);
  EXPECT_TRUE(r.view->IsExpanded(3));
  EXPECT_EQ(r.view->RowOf(3, 1), 1) << "the grid goes to the zone's line, the one above it at the top";
  EXPECT_GT(r.view->TopLine(), 0);
}

TEST(VoiceZonesViewWaveform, ChoosingASampleShowsTheZonesRegionAsItNowIs) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  const View::Detail& d = r.view->DetailControls();
  r.ShowRegionOf(0);
  ASSERT_EQ(r.view->EditedSample(), 1);
  // The spinners show something else than the zone holds, as after a
  // change of range; choosing the sample reads them again.
  d.regionStart->SetValue(0, V::Int(7), false, false);
  // With both flags false SetValue changes what the spinner shows and leaves the zone alone, so
  // spinner and zone now disagree on purpose.
  d.regionEnd->SetValue(0, V::Int(99), false, false);
  d.sample->SetValue(0, V::Int(3), true, true);
  // Lets queued events run, so a refresh that is posted and not done at once has finished before
  // the values are read.
  QApplication::processEvents();
  ASSERT_EQ(r.Voice(0)->GetZone(0)->sampleIndex, 3);
  EXPECT_EQ(r.view->EditedSample(), 3);
  // The whole of the new sample, as the zone plays it.
  EXPECT_EQ(d.regionStart->Value(0), V::Int(0));
  // The end is the last frame played and not the one after it, hence the count less one.
  EXPECT_EQ(d.regionEnd->Value(0), V::Int(SineBank::kFrames - 1));
}

TEST(VoiceZonesViewInput, TheWheelZoomsTheWaveformPanelOnlyAndCountsWholeNotches) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  auto wheel = [&](int delta) {
    // Builds the event from the angle delta alone, in Qt's unit where 120 is one notch of a common
    // wheel.
    QWheelEvent e(QPointF(20, 20), QPointF(r.view->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(r.view, &e);
  };
  const View::Detail& d = r.view->DetailControls();
  const int before = d.wave->Zoom();
  wheel(120);
  EXPECT_EQ(d.wave->Zoom(), before) << "not on page 0";
  r.parts.Zones()->SetSelectedVoices({0});
  r.view->ShowPage(View::kPageRegion);
  r.view->OnSelectionChanged(false);
  ASSERT_FALSE(d.wave->isHidden());
  ASSERT_TRUE(d.wave->HasData());
  const int zoom = d.wave->Zoom();  // the whole sample fitted
  // Leaves room for a full step in, since the checks below need the zoom to change and then come
  // back towards the fit.
  ASSERT_GT(zoom, 2);
  // Half a notch must not zoom, but it is not lost either: the second 60 completes 120 and gives
  // exactly one step.
  wheel(60);
  EXPECT_EQ(d.wave->Zoom(), zoom) << "half a notch";
  wheel(60);
  EXPECT_EQ(d.wave->Zoom(), View::ZoomStepIn(zoom));
  // The first of the two notches takes back the step in. The expected value is worked out with the
  // step functions because halving may cut an odd zoom, so the way back need not end at the
  // starting value.
  wheel(-240);
  EXPECT_EQ(d.wave->Zoom(), View::ZoomStepOut(View::ZoomStepIn(zoom))) << "two notches out, the second past the fit refused";
}

TEST(VoiceZonesView, TheSampleButtonsOfferTheSamplesByName) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  EXPECT_NE(r.Row(0).sample->MakeDialog(), nullptr) << "a picker to run";
  EXPECT_NE(r.view->DetailControls().sample->MakeDialog(), nullptr);
  // The row shows its zone's sample by the name the browser lists it under.
  ASSERT_TRUE(r.parts.Zones());
  r.parts.Zones()->SetSelectedVoices({0});
  // Dropping on a one-zone voice replaces its sample, so the row has to change from the name of
  // sample 1 to "Pad".
  Drag pad(r.parts.rig, {r.SampleNode(4)});
  r.view->OnDropEx(pad.data.get(), kDropCopy, kDropCopy, RowPoint(0));
  EXPECT_EQ(r.Row(0).sampleDisplay->WindowText(), "Pad");
  // Its tip is the sample's description; a voice of several zones has none.
  r.window.show();
  const QString tip = r.view->ToolTipTextAt(r.Row(0).sampleDisplay->geometry().center());
  EXPECT_FALSE(tip.isEmpty());
  // The expected text is asked from the browser's own bridge for the sample, so the tip and the
  // browser cannot drift apart unnoticed.
  EXPECT_EQ(tip, QString::fromStdU16String(r.parts.rig.map.Find(r.SampleNode(4))->GetDescription()));
  EXPECT_TRUE(r.view->SampleTipOfRow(1).isEmpty());
}

TEST(VoiceZonesViewWaveform, TheRegionPageShowsTheDetailZonesSampleOnly) {
  ZonesRig r;
  ASSERT_NE(r.view, nullptr);
  CMemoryVoiceZonesUiBridge* ui = r.parts.Zones();
  const View::Detail& d = r.view->DetailControls();
  ui->SetSelectedVoices({0});
  r.view->OnSelectionChanged(false);
  // The voice and its sample are already chosen here, but on page 0 the view reports -1 and takes
  // no sample for editing.
  EXPECT_EQ(r.view->EditedSample(), -1) << "only on the region page";
  r.view->ShowPage(View::kPageRegion);
  EXPECT_EQ(r.view->EditedSample(), 1);
  EXPECT_EQ(d.wave->FrameCount(), SineBank::kFrames);
  EXPECT_EQ(d.wave->ChannelCount(), 2);
  EXPECT_EQ(d.regionEnd->Maximum(0), V::Int(SineBank::kFrames - 1)) << "the region ends within the sample";
  // The region control in a row carries both ends, and index 1 is the end, limited like the detail
  // spinner to the last frame.
  EXPECT_EQ(r.Row(0).region->Maximum(1), V::Int(SineBank::kFrames - 1));
  ui->SetSelectedVoices({0, 2});
  r.view->OnSelectionChanged(false);
  EXPECT_EQ(r.view->EditedSample(), -1);
  EXPECT_FALSE(d.wave->HasData());
  EXPECT_EQ(r.Hub()->EditAgent().Sample(), nullptr) << "the copy is let go";
  // A zone of a voice of several zones works as well: one chosen zone is enough to name the
  // sample. This also takes a new copy, which the release below then has to let go.
  ui->SetSelectedZones(1, {2});
  r.view->OnSelectionChanged(false);
  EXPECT_EQ(r.view->EditedSample(), 1);
  r.view->ReleaseNodeView();
  EXPECT_EQ(r.Hub()->EditAgent().Sample(), nullptr) << "leaving the node lets go of the copy";
}
