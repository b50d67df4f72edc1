// The editor view base over a real bank: the full build and the rebind, reads
// through Get commands per object run, every gesture and typed value one
// undo step through the change funnel, controls of one parameter following
// each other, mixed marks, update hints, sections and focus, MIDI into the
// focused control, tips, drops and the screenshot of a view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "commands/K7ParameterCommands.h"
#include "model/CorvelParamIds.h"
#include "tests/views/EditorViewRig.h"
#include "support/Screenshots.h"

using namespace CorvelParamId;

namespace {

using V = ControlValue;

uint64_t Id(int parameter, uint16_t preset = 0) { return MakeEditorParamId(parameter, preset, 0); }

int Transpose(EditorRig& r) { return BankPresetValue(r.rig, 0, kPresetTranspose).AsInt(); }
float Volume(EditorRig& r, uint16_t preset = 0) { return BankPresetValue(r.rig, preset, kPresetVolume).AsFloat(); }

// A rotary drag on the transpose knob: press at the top (0), then on to f of the range.
void DragTranspose(EditorRig& r, std::initializer_list<double> fractions) {
  SendMouse(r.view->transpose, QEvent::MouseButtonPress, QPoint(13, 2));
  QPoint last(13, 2);
  for (double f : fractions) {
    last = KnobSweepPoint(f);
    SendMouse(r.view->transpose, QEvent::MouseMove, last);
  }
  SendMouse(r.view->transpose, QEvent::MouseButtonRelease, last);
}

TEST(EditorView, TheFirstBindingBuildsAndReadsEveryObjectRunInAscendingOrder) {
  EditorRig r;
  TestEditorView& v = *r.view;
  EXPECT_EQ(v.creates, 1);
  EXPECT_EQ(v.Processor(), r.rig.hub);
  ASSERT_EQ(v.reads.size(), 2u);
  // Preset 0's four identifiers in one run, ascending; preset 1's volume after them.
  EXPECT_EQ(v.reads[0], (std::vector<uint64_t>{Id(kPresetTranspose), Id(kPresetVolume), Id(kWindowLow), Id(kWindowHigh)}));
  EXPECT_EQ(v.reads[1], (std::vector<uint64_t>{Id(kPresetVolume, 1)}));
  EXPECT_EQ(v.volume->Value(0), V::Float(Volume(r)));
  EXPECT_NEAR(v.otherVolume->Value(0).AsFloat(), -12.0f, 1e-3);
  EXPECT_EQ(v.transpose->Value(0), V::Int(0));
  EXPECT_EQ(v.windowLow->Value(0), BankPresetValue(r.rig, 0, kWindowLow));
  EXPECT_EQ(v.volumeEdit->text(), QStringLiteral("0.00"));
  // Nothing is recorded by reading.
  EXPECT_EQ(r.rig.hub->HistorySize(), 0u);
}

TEST(EditorView, AKnobDragIsOneUndoStepAndItsFollowersMoveAlong) {
  EditorRig r;
  TestEditorView& v = *r.view;
  DragTranspose(r, {0.6, 0.7, 0.75, 0.8});
  const int dragged = v.transpose->Value(0).AsInt();
  EXPECT_GT(dragged, 5);
  EXPECT_EQ(Transpose(r), dragged);
  // The slider bound to the same parameter shows what the knob set.
  EXPECT_EQ(v.transposeSlider->Value(0), V::Int(dragged));
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, kLabelEditPreset);
  EXPECT_FALSE(v.GestureOpen());
  EXPECT_EQ(v.stateUpdates, 1);  // the build's only

  // Undo gives back the value before the drag, in the bank and in both controls.
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(Transpose(r), 0);
  EXPECT_EQ(v.transpose->Value(0), V::Int(0));
  EXPECT_EQ(v.transposeSlider->Value(0), V::Int(0));
  ASSERT_TRUE(r.rig.hub->Redo());
  EXPECT_EQ(Transpose(r), dragged);
  EXPECT_EQ(v.transpose->Value(0), V::Int(dragged));
}

TEST(EditorView, GesturesThatChangeNothingLeaveNoStep) {
  EditorRig r;
  SendMouse(r.view->transpose, QEvent::MouseButtonPress, QPoint(13, 2));  // at its own value
  SendMouse(r.view->transpose, QEvent::MouseButtonRelease, QPoint(13, 2));
  EXPECT_EQ(r.rig.hub->HistorySize(), 0u);
  EXPECT_FALSE(r.view->GestureOpen());
}

TEST(EditorView, AGestureBegunOverAnOpenOneLeavesTheFirstUndoable) {
  EditorRig r;
  TestEditorView& v = *r.view;
  v.transpose->SetValue(0, V::Int(5), false, false);
  v.ControlValueChanged(v.transpose, kNotifyGestureBegin, 0);
  v.ControlValueChanged(v.transpose, kNotifyValueChanged, 0);
  // A second begin without an end (a MIDI edit over a drag).
  v.transpose->SetValue(0, V::Int(9), false, false);
  v.ControlValueChanged(v.transpose, kNotifyGestureBegin, 0);
  EXPECT_EQ(v.GestureDeltas(), (std::vector<V>{V::Int(0)}));
  v.transpose->SetValue(0, V::Int(12), false, false);
  v.ControlValueChanged(v.transpose, kNotifyValueChanged, 0);
  EXPECT_EQ(v.GestureDeltas(), (std::vector<V>{V::Int(3)}));
  v.ControlValueChanged(v.transpose, kNotifyGestureEnd, 0);
  EXPECT_EQ(r.rig.hub->HistorySize(), 2u);
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(Transpose(r), 5);
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(Transpose(r), 0);
}

TEST(EditorView, AViewWithoutAnInstrumentRefusesChanges) {
  EditorRig r(false);
  TestEditorView& v = *r.view;
  v.BindNodeView(r.rig.map.Find(r.rig.root.get()));
  EXPECT_EQ(v.Processor(), nullptr);
  EXPECT_EQ(v.creates, 1);
  v.transpose->SetValue(0, V::Int(6), true, true);
  EXPECT_EQ(Transpose(r), 0);
  EXPECT_TRUE(v.sets.empty());
  EXPECT_FALSE(v.GestureOpen());
}

TEST(EditorView, TheViewHandsItsFocusToTheControlThatHadItLast) {
  EditorRig r;
  QWidget outside(&r.window);
  outside.setFocusPolicy(Qt::StrongFocus);
  outside.setGeometry(0, 0, 1, 1);
  ASSERT_TRUE(r.Activate());
  TestEditorView& v = *r.view;
  v.setFocus();
  EXPECT_EQ(QApplication::focusWidget(), v.volume) << "without a focused control the first tab stop";
  v.windowHigh->setFocus();
  outside.setFocus();
  v.setFocus();
  EXPECT_EQ(QApplication::focusWidget(), v.windowHigh);
}

TEST(EditorView, ATypedValueIsOneStep) {
  EditorRig r;
  TestEditorView& v = *r.view;
  v.volumeEdit->setText(QStringLiteral("-6.5"));
  v.volumeEdit->Commit();
  EXPECT_NEAR(Volume(r), -6.5f, 1e-3);
  EXPECT_NEAR(v.volume->Value(0).AsFloat(), -6.5f, 1e-3);
  ASSERT_EQ(r.rig.hub->HistorySize(), 1u);
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_NEAR(Volume(r), 0.0f, 1e-3);
  EXPECT_NEAR(v.volume->Value(0).AsFloat(), 0.0f, 1e-3);
  EXPECT_EQ(v.volumeEdit->text(), QStringLiteral("0.00"));
}

TEST(EditorView, ChangesOutsideAGestureAreOneStepEachByTheirCode) {
  struct Case {
    int code;
    int stateUpdates;  // UpdateControlStates after the change
  };
  for (const Case& c : {Case{kNotifyValueChanged, 0}, Case{kNotifyChoiceChanged, 1}, Case{kNotifyClicked, 1}}) {
    EditorRig r;
    TestEditorView& v = *r.view;
    const int before = v.stateUpdates;
    const uint64_t ids[] = {Id(kPresetTranspose)};
    const V values[] = {V::Int(7)};
    v.ChangeParameters(ids, values, 1, c.code, nullptr);
    EXPECT_EQ(Transpose(r), 7) << c.code;
    EXPECT_EQ(r.rig.hub->HistorySize(), 1u) << c.code;
    EXPECT_EQ(v.stateUpdates - before, c.stateUpdates) << c.code;
    EXPECT_EQ(v.transpose->Value(0), V::Int(7)) << c.code;
    EXPECT_TRUE(v.prepared.empty()) << "a single value is not prepared";
  }
}

TEST(EditorView, RunsOfOneObjectMakeOneSetCommandEachAndOneStep) {
  EditorRig r;
  TestEditorView& v = *r.view;
  // Preset 0, preset 1, preset 0 again: three runs.
  const uint64_t ids[] = {Id(kPresetTranspose), Id(kPresetVolume), Id(kPresetVolume, 1), Id(kWindowLow)};
  const V values[] = {V::Int(3), V::Float(-3.0f), V::Float(-9.0f), V::Int(10)};
  v.ChangeParameters(ids, values, 4, 104, nullptr);
  ASSERT_EQ(v.sets.size(), 3u);
  EXPECT_EQ(v.sets[0].changes.size(), 2u);
  EXPECT_EQ(v.sets[0].changes[1].parameter, kPresetVolume);
  EXPECT_EQ(v.sets[1].index1, 1);
  EXPECT_EQ(v.sets[2].changes.size(), 1u);
  EXPECT_EQ(v.prepared, (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_NEAR(Volume(r, 1), -9.0f, 1e-3);
  EXPECT_NEAR(v.otherVolume->Value(0).AsFloat(), -9.0f, 1e-3);
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(Transpose(r), 0);
  EXPECT_NEAR(Volume(r, 1), -12.0f, 1e-3);
  EXPECT_NEAR(v.otherVolume->Value(0).AsFloat(), -12.0f, 1e-3);
}

TEST(EditorView, RefusedAndUnboundChangesSubmitNothing) {
  EditorRig r;
  TestEditorView& v = *r.view;
  v.validate = [](const uint64_t*, const V*, int, int) { return false; };
  const uint64_t ids[] = {Id(kPresetTranspose)};
  const V values[] = {V::Int(5)};
  v.ChangeParameters(ids, values, 1, 104, nullptr);
  EXPECT_EQ(r.rig.hub->HistorySize(), 0u);
  EXPECT_EQ(v.transpose->Value(0), V::Int(0)) << "a refused change updates no control";
  v.validate = nullptr;

  // An unbound control's change falls back to the command message.
  v.unbound->SetValue(0, V::Int(40), true, true);
  EXPECT_EQ(r.rig.hub->HistorySize(), 0u);
  EXPECT_TRUE(v.sets.empty());
  EXPECT_EQ(v.ControlValueChanged(v.unbound, kNotifyValueChanged, 0), 0);
  EXPECT_EQ(v.ControlValueChanged(nullptr, kNotifyValueChanged, 0), 0);
  // An identifier of no object among bound ones gets no command of its own.
  const uint64_t mixed[] = {kUnboundId, Id(kPresetTranspose)};
  const V two[] = {V::Int(1), V::Int(2)};
  v.ChangeParameters(mixed, two, 2, 104, nullptr);
  ASSERT_EQ(v.sets.size(), 1u);
  EXPECT_EQ(v.sets[0].index1, 0);
  EXPECT_EQ(Transpose(r), 2);
}

TEST(EditorView, ASelectionOfDifferingPresetsShowsMixed) {
  EditorRig r;
  TestEditorView& v = *r.view;
  v.alsoSelected = {1};
  v.RereadValues();
  EXPECT_TRUE(v.volume->IsMixed()) << "0 dB against -12 dB";
  EXPECT_FALSE(v.transpose->IsMixed());
  EXPECT_TRUE(v.windowLow->IsMixed()) << "36 against preset 1's unset window";
  // A change sets every object alike: the marks go with the broadcast.
  const uint64_t ids[] = {Id(kPresetVolume)};
  const V values[] = {V::Float(-12.0f)};
  v.ChangeParameters(ids, values, 1, 104, nullptr);
  EXPECT_FALSE(v.volume->IsMixed());
}

TEST(EditorView, UnreadableRunsKeepTheirControlsWhileOthersAreShown) {
  EditorRig r;
  TestEditorView& v = *r.view;
  v.otherVolume->SetModelValue(V::Float(3.0f));
  v.transpose->SetModelValue(V::Int(9));
  v.unreadable = {1};
  v.RereadValues();
  EXPECT_NEAR(v.otherVolume->Value(0).AsFloat(), 3.0f, 1e-6);
  EXPECT_EQ(v.transpose->Value(0), V::Int(0));
}

TEST(EditorView, HintFiveFromAnotherEditRereadsTheValues) {
  EditorRig r;
  TestEditorView& v = *r.view;
  const size_t readsBefore = v.reads.size();
  ParamRecord set{kPresetTranspose, CorvelValue::Int(-5)};
  auto* command = new K7SetPresetParametersCommand(r.rig.hub, 0, 1, &set);
  command->SetNotifyFlags(false);  // not the view's own edit
  ASSERT_TRUE(r.rig.hub->Submit(command, true));
  EXPECT_EQ(v.transpose->Value(0), V::Int(-5));
  EXPECT_EQ(v.transposeSlider->Value(0), V::Int(-5));
  EXPECT_GT(v.reads.size(), readsBefore);
}

TEST(EditorView, BindingAndReleaseKeepTheControlsAndTheViewState) {
  EditorRig r;
  TestEditorView& v = *r.view;
  CCorvelBipolarKnob* knob = v.volume;
  const QFont font = *knob->ControlFont();
  v.SelectSection(1);
  const size_t reads = v.reads.size();

  // The same node again: nothing.
  v.BindNodeView(PresetUi(r.rig, 0));
  v.BindNodeView(nullptr);
  EXPECT_EQ(v.reads.size(), reads);

  // Another preset: rebound and re-read, the controls and the current section stay.
  v.BindNodeView(PresetUi(r.rig, 1));
  EXPECT_EQ(v.creates, 1);
  EXPECT_EQ(v.rebuilds, 1);
  EXPECT_EQ(v.volume, knob);
  EXPECT_EQ(*knob->ControlFont(), font);
  EXPECT_EQ(v.CurrentSection(), 1);
  EXPECT_NEAR(v.volume->Value(0).AsFloat(), -12.0f, 1e-3);

  // The frame's release ends an open gesture as its step.
  SendMouse(v.transpose, QEvent::MouseButtonPress, QPoint(13, 2));
  SendMouse(v.transpose, QEvent::MouseMove, KnobSweepPoint(0.8));
  EXPECT_TRUE(v.GestureOpen());
  v.ReleaseNodeView();
  EXPECT_FALSE(v.GestureOpen());
  EXPECT_EQ(r.rig.hub->HistorySize(), 1u);
  SendMouse(v.transpose, QEvent::MouseButtonRelease, KnobSweepPoint(0.8));
  EXPECT_EQ(r.rig.hub->HistorySize(), 1u);

  // The document closing releases everything; the next binding builds anew.
  r.rig.doc->UpdateAllViews(6);
  EXPECT_EQ(v.BoundUi(), nullptr);
  EXPECT_EQ(v.Processor(), nullptr);
  EXPECT_EQ(v.Bindings().Count(), 0);
  EXPECT_TRUE(v.Sections().empty());
  EXPECT_TRUE(v.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
  v.BindNodeView(PresetUi(r.rig, 0));
  EXPECT_EQ(v.creates, 2);
  EXPECT_EQ(v.Sections().size(), 2u);
}

TEST(EditorView, NodeHintsRebindOrWaitForTheIdlePass) {
  EditorRig r;
  TestEditorView& v = *r.view;
  // Hint 1 for an ancestor (the memory) rebinds; for an unrelated node nothing.
  CCorvelHint memory{r.rig.Instrument(), 0};
  r.rig.doc->UpdateAllViews(1, &memory);
  EXPECT_EQ(v.rebuilds, 1);
  CCorvelHint other{PresetUi(r.rig, 1)->Node(), 0};
  r.rig.doc->UpdateAllViews(1, &other);
  EXPECT_EQ(v.rebuilds, 1);

  // Two hints 15 cost one refresh of the object lists, at idle time.
  const int refreshes = v.objectRefreshes;
  r.rig.doc->UpdateAllViews(15, &memory);
  r.rig.doc->UpdateAllViews(15, &memory);
  EXPECT_EQ(v.PendingUpdates(), CCorvelEditorView::kPendingObjects);
  EXPECT_EQ(v.objectRefreshes, refreshes);
  QApplication::processEvents();
  EXPECT_EQ(v.objectRefreshes, refreshes + 1);
  EXPECT_EQ(v.PendingUpdates(), 0);

  // A preset part's node (both node flags) asks for the same; the memory's does not.
  PresetUi(r.rig, 0)->Node()->EnsurePopulated();
  CorvelNode* zones = PresetUi(r.rig, 0)->Node()->FindChildByKind(kNodePresetVoiceZones);
  ASSERT_NE(zones, nullptr);
  CCorvelHint part{zones, 0};
  r.rig.doc->UpdateAllViews(4, &part);
  EXPECT_EQ(v.PendingUpdates(), CCorvelEditorView::kPendingObjects);
  QApplication::processEvents();
  EXPECT_EQ(v.PendingUpdates(), 0);
  r.rig.doc->UpdateAllViews(4, &memory);
  EXPECT_EQ(v.PendingUpdates(), 0);

  // The deferred reread and rebind.
  const size_t reads = v.reads.size();
  v.RequestRefresh(CCorvelEditorView::kPendingReread | CCorvelEditorView::kPendingRebind);
  QApplication::processEvents();
  EXPECT_EQ(v.rebuilds, 2);
  EXPECT_EQ(v.reads.size(), reads + 4);  // two runs each
}

TEST(EditorView, ClicksAndFocusChooseTheCurrentSection) {
  EditorRig r;
  ASSERT_TRUE(r.Activate());
  TestEditorView& v = *r.view;
  // Empty background in the window section: its first tab stop takes the focus.
  SendMouse(&v, QEvent::MouseButtonPress, QPoint(300, 215));
  EXPECT_EQ(v.CurrentSection(), 1);
  EXPECT_EQ(QApplication::focusWidget(), v.windowLow);
  EXPECT_EQ(v.FocusedControl(), v.windowLow);
  EXPECT_EQ(v.windowHeading->ShownState(), 1);
  EXPECT_EQ(v.tuningHeading->ShownState(), 0);
  // The volume's edit counts as the volume knob.
  v.volumeEdit->setFocus();
  EXPECT_EQ(v.CurrentSection(), 0);
  EXPECT_EQ(v.FocusedControl(), v.volume);
  EXPECT_EQ(v.tuningHeading->ShownState(), 1);
  // Outside every section: none current.
  SendMouse(&v, QEvent::MouseButtonPress, QPoint(415, 5));
  EXPECT_EQ(v.CurrentSection(), -1);
  EXPECT_EQ(v.tuningHeading->ShownState(), 0);
  // A section whose heading is hidden takes no clicks.
  v.windowHeading->hide();
  EXPECT_EQ(v.SectionFromPoint(QPoint(300, 215)), -1);
  EXPECT_EQ(v.SectionFromPoint(QPoint(240, 100)), 0);
}

TEST(EditorView, MidiUnderCtrlAltEditsTheFocusedControlAsOneStep) {
  EditorRig r;
  ASSERT_TRUE(r.Activate());
  TestEditorView& v = *r.view;
  const int low = BankPresetValue(r.rig, 0, kWindowLow).AsInt();
  v.windowLow->setFocus();
  ASSERT_EQ(v.FocusedControl(), v.windowLow);
  v.ModifierStateChanged(true);
  EXPECT_TRUE(v.GestureOpen());
  for (int i = 0; i < 3; ++i) CorvelSendMessage(&v, UWM_MIDI_TO_EDITOR, 0xB0 | (96 << 8) | (127 << 16), 0);
  EXPECT_EQ(BankPresetValue(r.rig, 0, kWindowLow).AsInt(), low + 3);
  // Moving on while Ctrl+Alt is held closes the first step and opens one for the next control.
  v.windowHigh->setFocus();
  EXPECT_EQ(r.rig.hub->HistorySize(), 1u);
  EXPECT_TRUE(v.GestureOpen());
  CorvelSendMessage(&v, UWM_MIDI_TO_EDITOR, 0xB0 | (97 << 8) | (127 << 16), 0);
  v.ModifierStateChanged(false);
  EXPECT_FALSE(v.GestureOpen());
  EXPECT_EQ(r.rig.hub->HistorySize(), 2u);
  ASSERT_TRUE(r.rig.hub->Undo());
  ASSERT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(BankPresetValue(r.rig, 0, kWindowLow).AsInt(), low);
  EXPECT_EQ(v.windowLow->Value(0), V::Int(low));

  // A note the focused slider does not take, and one with no control focused, go to the view.
  const uint32_t note = 0x90 | (64 << 8) | (100 << 16);
  CorvelSendMessage(&v, UWM_MIDI_TO_EDITOR, note, 0);
  v.ReleaseControls();
  CorvelSendMessage(&v, UWM_MIDI_TO_EDITOR, note, 0);
  EXPECT_EQ(v.midi, (std::vector<uint32_t>{note, note}));
}

TEST(EditorView, ARightClickInASectionShowsItsMenu) {
  EditorRig r;
  ASSERT_TRUE(r.Activate());
  TestEditorView& v = *r.view;
  std::vector<QStringList> shown;
  CorvelSetMenuTracker([&](QMenu* popup, const QPoint&) -> QAction* {
    QStringList texts;
    for (QAction* a : popup->actions())
      if (!a->isSeparator()) texts << a->text();
    shown.push_back(texts);
    return nullptr;
  });
  SendMouse(&v, QEvent::MouseButtonPress, QPoint(300, 215), Qt::RightButton);
  v.OnContextMenu(v.mapToGlobal(QPoint(300, 215)));
  EXPECT_EQ(v.CurrentSection(), 1);
  ASSERT_EQ(shown.size(), 1u);
  // The kind has no templates: a grayed "No Templates" and no "More Templates...".
  EXPECT_EQ(shown[0].size(), 5);
  EXPECT_EQ(shown[0].first(), QStringLiteral("No Templates"));
  EXPECT_FALSE(shown[0].contains(QStringLiteral("&More Templates...")));
  EXPECT_EQ(shown[0].last(), QStringLiteral("&Paste\tCtrl+V"));
  // Outside every section: no menu.
  v.OnContextMenu(v.mapToGlobal(QPoint(415, 5)));
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(v.CurrentSection(), -1);
  CorvelSetMenuTracker(nullptr);
}

TEST(EditorView, FontsFollowTheChildsHeight) {
  struct Case {
    int height;
    CCorvelEditorView::Font font;
  };
  const Case cases[] = {{10, CCorvelEditorView::Font::kTiny},   {25, CCorvelEditorView::Font::kSmall},
                        {26, CCorvelEditorView::Font::kMedium}, {34, CCorvelEditorView::Font::kMedium},
                        {35, CCorvelEditorView::Font::kLarge}};
  EditorRig r(false);
  for (const Case& c : cases) r.view->extraHeights.push_back(c.height);
  r.view->BindNodeView(PresetUi(r.rig, 0));
  ASSERT_EQ(r.view->extras.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(r.view->extras[i]->font(), r.view->ViewFont(cases[i].font)) << cases[i].height;
  EXPECT_EQ(r.view->ViewFont(CCorvelEditorView::Font::kLarge).pixelSize(), 35);
  EXPECT_TRUE(r.view->ViewFont(CCorvelEditorView::Font::kLabel).bold());
}

TEST(EditorView, MessagesOfTheFrameAndTheViewsProtocol) {
  EditorRig r;
  TestEditorView& v = *r.view;
  EXPECT_EQ(CorvelSendMessage(&v, UWM_QUERY_VIEW_SIZE), kTestBackgroundWidth + kTestBackgroundHeight * 65536);
  EXPECT_EQ(v.QueryViewSize(), QSize(kTestBackgroundWidth, kTestBackgroundHeight));
  std::vector<void*> selection{nullptr, nullptr};
  CorvelSendMessage(&v, UWM_SELECT_OBJECTS, reinterpret_cast<quintptr>(&selection));
  EXPECT_EQ(selection, (std::vector<void*>{PresetUi(r.rig, 0)}));
  EXPECT_EQ(CorvelSendMessage(&v, UWM_SELECT_OBJECTS, 0), 0);
  const int refreshes = v.objectRefreshes;
  CorvelSendMessage(&v, UWM_OBJECT_NUMBERS_CHANGED);
  EXPECT_EQ(v.objectRefreshes, refreshes + 1);
  // A bound control's value message through the message itself.
  v.transpose->SetValue(0, V::Int(4), false, false);
  EXPECT_EQ(CorvelSendMessage(&v, UWM_CONTROL_VALUE_CHANGED, (0xFFFFu << 16) | kNotifyValueChanged,
                              reinterpret_cast<qintptr>(static_cast<ValuedControl*>(v.transpose))),
            1);
  EXPECT_EQ(Transpose(r), 4);
  EXPECT_EQ(CorvelSendMessage(&v, UWM_CONTROL_VALUE_CHANGED, kNotifyValueChanged, 0), 0);
  // F5 rebinds.
  EXPECT_TRUE(v.OnCommand(CCorvelEditorView::kCmdRefresh));
  EXPECT_EQ(v.rebuilds, 1);
}

TEST(EditorView, ABackgroundThatDoesNotLoadFailsTheCreation) {
  BridgeRig rig;
  QWidget parent;
  struct NoSkinView : TestEditorView {
    NoSkinView(CCorvelDoc* doc, QWidget* parent) : TestEditorView(doc, parent, 7699) {}
  };
  EXPECT_EQ(CCorvelEditorView::Make<NoSkinView>(&parent, rig.doc.get()), nullptr);
  EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
}

TEST(EditorView, TipsAreTheControlsTextCutTo79Characters) {
  EditorRig r;
  r.window.show();
  TestEditorView& v = *r.view;
  const QPoint at = v.transpose->geometry().center();
  v.transpose->tip = QString(100, QLatin1Char('x'));
  EXPECT_EQ(v.ToolTipTextAt(at).size(), 79);
  v.transpose->tip.clear();
  EXPECT_TRUE(v.ToolTipTextAt(at).isEmpty());
  EXPECT_TRUE(v.ToolTipTextAt(QPoint(400, 5)).isEmpty());
  v.transpose->tip = QStringLiteral("Transpose");
  v.transpose->setEnabled(false);
  EXPECT_TRUE(v.ToolTipTextAt(at).isEmpty());
}

TEST(EditorView, SectionControlsAreTheVisibleOnesOncePerIdentifier) {
  EditorRig r;
  r.window.show();
  TestEditorView& v = *r.view;
  const auto ids = [](const std::vector<CCorvelEditorView::SectionBinding>& b) {
    std::vector<uint64_t> out;
    for (const auto& e : b) out.push_back(e.id);
    return out;
  };
  EXPECT_EQ(v.CollectSectionControls(-1).size(), 6u);
  // The tuning section: transpose once (knob and slider), volume; the other
  // preset's volume lies inside it too.
  EXPECT_EQ(ids(v.CollectSectionControls(0)), (std::vector<uint64_t>{Id(kPresetTranspose), Id(kPresetVolume), Id(kPresetVolume, 1)}));
  v.otherVolume->hide();
  EXPECT_EQ(ids(v.CollectSectionControls(0)), (std::vector<uint64_t>{Id(kPresetTranspose), Id(kPresetVolume)}));
  EXPECT_EQ(v.CollectSectionControls(-1).size(), 6u) << "the whole view lists hidden controls too";
  EXPECT_EQ(ids(v.CollectSectionControls(1)), (std::vector<uint64_t>{Id(kWindowLow), Id(kWindowHigh)}));
}

TEST(EditorView, DropsGoToTheFormatsHandlerElseToTheBridge) {
  EditorRig r;
  TestEditorView& v = *r.view;
  std::vector<QByteArray> seen;
  v.AddDropHandler(QStringLiteral("application/x-tarrow-test"),
                    {[&](const QByteArray& data, const QPoint&) {
                       seen.push_back(data);
                       return data == "yes" ? kDropCopy : kDropNone;
                     },
                     [&](const QByteArray& data, const QPoint&, int effect) { return data == "yes" ? effect : 0; }});
  QMimeData ours;
  ours.setData(QStringLiteral("application/x-tarrow-test"), "yes");
  EXPECT_EQ(v.OnDragOver(&ours, Qt::LeftButton, QPoint(5, 5)), kDropCopy);
  EXPECT_EQ(v.OnDropEx(&ours, kDropCopy, kDropCopy | kDropMove, QPoint(5, 5)), kDropCopy);
  // Refused by the handler, and nothing the preset's bridge takes: no effect.
  QMimeData refused;
  refused.setData(QStringLiteral("application/x-tarrow-test"), "no");
  EXPECT_EQ(v.OnDragOver(&refused, Qt::LeftButton, QPoint(5, 5)), kDropNone);
  EXPECT_EQ(v.OnDropEx(&refused, kDropCopy, kDropCopy, QPoint(5, 5)), 0);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(EditorView, Screenshot) {
  EditorRig r;
  ASSERT_TRUE(r.Activate());
  TestEditorView& v = *r.view;
  DragTranspose(r, {0.7});
  v.windowLow->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(r.window.grab().toImage().save(ScreenshotPath("tarrow_views_editor.png")));
  EXPECT_EQ(v.CurrentSection(), 1);
  // With preset 1 selected too: what differs shows mixed.
  v.alsoSelected = {1};
  v.RereadValues();
  QApplication::processEvents();
  ASSERT_TRUE(r.window.grab().toImage().save(ScreenshotPath("tarrow_views_editor_mixed.png")));
}

}  // namespace
