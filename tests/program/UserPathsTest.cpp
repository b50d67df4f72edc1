// The program as a musician uses it, through its real windows: samples
// imported into a preset and the import undone, the links view and the views
// after it, edits undone and redone by their keys, the menus' keys, the
// window closed from its File menu, a preset deleted and a new bank under the
// views that show them, keys found by pitch and played, the cords' names, a
// take recorded and put into the bank (the playing and the recording on a
// JACK server of the test's own), the menus and status after Acquire's To
// Sampler, the sample editor's selection fields after clicks and its
// waveform after the JACK server came back.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/CCorvelStatusBar.h"
#include "app/CMainFrame.h"
#include "app/CProgressWnd.h"
#include "app/CRestrictedEdit.h"
#include "app/CorvelDoc.h"
#include "app/CorvelExplorerApp.h"
#include "browser/bridges/CMemoryLinksUiBridge.h"
#include "commands/K7ParameterCommands.h"
#include "controls/CDibMenuButton.h"
#include "controls/CDibTextDisplay.h"
#include "dialogs/CAcquireDialog.h"
#include "dialogs/CAcquireRecordDialog.h"
#include "dialogs/CFloatingKeyboardDialog.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelRTAudition.h"
#include "host/audio/CorvelASIO.h"
#include "os/OsJackDriver.h"
#include "samples/CorvelSample.h"
#include "support/JackServerScope.h"
#include "tests/program/MasterReverb.h"
#include "model/CorvelParamIds.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "support/ProgramSession.h"
#include "support/WaitFor.h"
#include "views/links/CCorvelLinksView.h"
#include "views/multisetup/CCorvelMultisetupView.h"
#include "views/presetglobals/CCorvelPresetGlobalsView.h"
#include "samples/CorvelEditSample.h"
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/voiceprocessing/CCorvelVoiceProcessingView.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace fs = std::filesystem;

namespace {
void Put(std::ofstream& o, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A mono 16-bit 44.1 kHz Wave file of a sine.
fs::path WriteSine(const fs::path& path, double hz, int frames = 4410) {
  std::ofstream o(path, std::ios::binary);
  o.write("RIFF", 4);
  Put(o, 36 + 2u * static_cast<uint32_t>(frames), 4);
  o.write("WAVEfmt ", 8);
  Put(o, 16, 4);
  Put(o, 1, 2);
  Put(o, 1, 2);
  Put(o, 44100, 4);
  Put(o, 88200, 4);
  Put(o, 2, 2);
  Put(o, 16, 2);
  o.write("data", 4);
  Put(o, 2u * static_cast<uint32_t>(frames), 4);
  for (int i = 0; i < frames; ++i)
    Put(o, static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / 44100.0))), 2);
  return path;
}

// Children the tree's folder node has: what the browser lists.
size_t Entries(ProgramSession& program, int folderKind) {
  QTreeWidgetItem* folder = program.Folder(folderKind);
  CorvelNode* node = folder ? CCorvelUiBridge::NodeOfItem(folder) : nullptr;
  return node ? node->Children().size() : 0;
}

// The import dialog (the modal window of an Import button) answered as the user does: Build Preset ticked or not, then Import.
void AnswerImport(ProgramSession& program, bool buildPreset, bool* answered) {
  program.WhenModal([buildPreset, answered](QWidget* modal) {
    for (QCheckBox* box : modal->findChildren<QCheckBox*>())
      if (box->text() == QStringLiteral("&Build Preset")) box->setChecked(buildPreset);
    for (QPushButton* b : modal->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Import")) {
        *answered = true;
        b->click();
      }
  });
}

// Whether the right-hand pane's view is bound to a UI object the browser still has.
bool BoundToALiveNode(ProgramSession& program, CCorvelUiBridge* bound) {
  if (!bound) return true;
  CorvelInstrumentNode* memory = nullptr;
  for (int i = 0; i < program.Tree()->topLevelItemCount(); ++i) {
    CorvelNode* folder = CCorvelUiBridge::NodeOfItem(program.Tree()->topLevelItem(i));
    for (CorvelNode* n = folder; n && !memory; n = n->Parent()) memory = dynamic_cast<CorvelInstrumentNode*>(n);
  }
  std::function<bool(CorvelNode*)> holds = [&](CorvelNode* n) {
    if (n == bound->Node()) return true;
    for (CorvelNode* c : n->Children())
      if (holds(c)) return true;
    return false;
  };
  return memory && holds(memory);
}
}  // namespace

// --- import, then undo --------------------------------------------------------------------

TEST(ProgramImport, UndoingAnImportWithBuildPresetLeavesTheViewsOnWhatIsLeft) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  TempDir waves;
  program.files.answers.push_back({WriteSine(waves / "a.wav", 220), WriteSine(waves / "b.wav", 330),
                                   WriteSine(waves / "c.wav", 440)});
  ASSERT_EQ(Entries(program, kNodeMemoryPresets), 1u);
  bool answered = false;
  AnswerImport(program, true, &answered);
  ASSERT_TRUE(program.Choose({"File", "Import Samples..."}));
  ASSERT_TRUE(answered) << "the import dialog showed";
  ASSERT_TRUE(program.PumpUntil([&] { return Entries(program, kNodeMemoryPresets) == 2; }));
  auto* globals = program.Shown<CCorvelPresetGlobalsView>();
  ASSERT_NE(globals, nullptr) << "the new preset's globals show";
  EXPECT_EQ(globals->Preset(), 1);

  program.Key(Qt::Key_Z, Qt::ControlModifier);
  program.Pump(10);
  EXPECT_EQ(Entries(program, kNodeMemoryPresets), 1u) << "the undo took the preset away";
  EXPECT_EQ(Entries(program, kNodeMemorySamples), 1u) << "and its samples";
  if (auto* view = program.Shown<CCorvelEditorView>()) EXPECT_TRUE(BoundToALiveNode(program, view->BoundUi()));
  EXPECT_TRUE(program.Screenshot("program-import-undone.png"));

  // Redone, the preset is back, and a view shows it again when it is picked.
  program.Key(Qt::Key_Y, Qt::ControlModifier);
  program.Pump(10);
  EXPECT_EQ(Entries(program, kNodeMemoryPresets), 2u);
  ASSERT_TRUE(program.Click(program.Preset(1)));
  globals = program.Shown<CCorvelPresetGlobalsView>();
  ASSERT_NE(globals, nullptr);
  EXPECT_EQ(globals->Preset(), 1);
  EXPECT_TRUE(program.Close());
}

TEST(ProgramImport, UndoingAnImportOfSamplesLeavesTheSampleEditorOffTheRemovedSample) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  TempDir waves;
  program.files.answers.push_back({WriteSine(waves / "a.wav", 220)});
  bool answered = false;
  AnswerImport(program, false, &answered);
  ASSERT_TRUE(program.Choose({"File", "Import Samples..."}));
  ASSERT_TRUE(answered);
  ASSERT_TRUE(program.PumpUntil([&] { return Entries(program, kNodeMemorySamples) == 2; }));
  auto* editor = program.Shown<CCorvelSampleView>();
  ASSERT_NE(editor, nullptr) << "the new sample shows in the sample editor";
  ASSERT_NE(editor->EditSample(), nullptr);

  program.Key(Qt::Key_Z, Qt::ControlModifier);
  program.Pump(10);
  EXPECT_EQ(Entries(program, kNodeMemorySamples), 1u);
  if (auto* view = program.Shown<CCorvelSampleView>()) {
    EXPECT_TRUE(BoundToALiveNode(program, view->BoundUi())) << "the sample editor let go of the removed sample";
  }
  auto* ui = dynamic_cast<CCorvelUiBridge*>(program.CurrentUi());
  EXPECT_TRUE(BoundToALiveNode(program, ui)) << "the frame shows what is left";
  EXPECT_TRUE(program.Close());
}

TEST(ProgramImport, AnImportThatFailsPartlyAsksWhetherToKeepItAndOneThatFailsWhollySaysSo) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  TempDir waves;
  const std::u16string partly = u"Only part of this command completed successfully.";
  const std::u16string wholly = u"The command could not be completed.";
  // Files that were whole when the dialog listed them and are broken when Import is clicked.
  const auto import = [&](std::vector<fs::path> files, std::vector<fs::path> broken) {
    for (const fs::path& f : files) WriteSine(f, 220);
    program.files.answers.push_back(files);
    bool answered = false;
    program.WhenModal([&](QWidget* modal) {
      for (const fs::path& f : broken) std::ofstream(f, std::ios::binary | std::ios::trunc) << "RIFF";
      for (QCheckBox* box : modal->findChildren<QCheckBox*>())
        if (box->text() == QStringLiteral("&Build Preset")) box->setChecked(false);
      for (QPushButton* b : modal->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Import")) {
          answered = true;
          b->click();
        }
    });
    EXPECT_TRUE(program.Choose({"File", "Import Samples..."}));
    EXPECT_TRUE(answered) << "the import dialog showed";
    program.Pump(10);
  };
  struct Case {
    const char* what;
    int answer;
    size_t samples;
  } cases[] = {{"No drops the part that was imported", kIdsNo, 1}, {"Yes keeps it", kIdsYes, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program.boxes.shown.clear();
    program.boxes.Answer(partly, c.answer);
    // The list sorts by name: the good file is imported first, then the broken one fails.
    import({waves / "a good.wav", waves / "b broken.wav"}, {waves / "b broken.wav"});
    ASSERT_EQ(program.boxes.Count(partly), 1);
    program.boxes.rules.clear();
    const CorvelMessageBoxRequest& box = program.boxes.shown.back();
    EXPECT_EQ(box.icon, CorvelSystemIcon::kQuestion);
    EXPECT_EQ(box.buttons, (std::vector<int>{kIdsYes, kIdsNo}));
    EXPECT_NE(box.text.find(u"Would you like to keep the partial results? (The Undo command will be available)."),
              std::u16string::npos);
    EXPECT_EQ(Entries(program, kNodeMemorySamples), c.samples);
  }
  // What was kept is one step that Undo takes back.
  program.Key(Qt::Key_Z, Qt::ControlModifier);
  program.Pump(10);
  EXPECT_EQ(Entries(program, kNodeMemorySamples), 1u);

  program.boxes.shown.clear();
  import({waves / "lost.wav"}, {waves / "lost.wav"});
  ASSERT_EQ(program.boxes.Count(wholly), 1);
  EXPECT_EQ(program.boxes.Count(partly), 0);
  const CorvelMessageBoxRequest& box = program.boxes.shown.back();
  EXPECT_EQ(box.icon, CorvelSystemIcon::kWarning);
  EXPECT_EQ(box.buttons, std::vector<int>{kIdsOk});
  EXPECT_NE(box.text.find(u"There may be insufficient memory or disk space."), std::u16string::npos);
  EXPECT_EQ(Entries(program, kNodeMemorySamples), 1u);
  EXPECT_TRUE(program.Close());
}

// --- the links view, then the others -----------------------------------------------------

TEST(ProgramLinks, TheLinksViewShowsInTheEditorAreaAndTheViewsAfterItToo) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  const QRect browser = program.Browser()->geometry();
  QTreeWidgetItem* preset = program.Preset(0);
  ASSERT_NE(preset, nullptr);
  ASSERT_TRUE(program.Click(program.Child(preset, kNodePresetLinks)));
  auto* links = program.Shown<CCorvelLinksView>();
  ASSERT_NE(links, nullptr) << "the links view fills the editor area";
  EXPECT_TRUE(links->isVisible());
  EXPECT_GT(links->width(), 0);
  EXPECT_EQ(program.Browser()->geometry().topLeft(), browser.topLeft()) << "the browser stays on the left";
  EXPECT_TRUE(program.Screenshot("program-links.png"));
  // The Links menu shows each item's key whole.
  QAction* linksMenu = program.MenuItem({"Links"});
  ASSERT_NE(linksMenu, nullptr);
  ASSERT_NE(linksMenu->menu(), nullptr);
  QMenu* menu = linksMenu->menu();
  menu->popup(program.Frame()->mapToGlobal(QPoint(300, 30)));
  program.Pump();
  for (QAction* a : menu->actions()) {
    const QString key = a->text().section('\t', 1);
    if (a->isSeparator() || key.isEmpty()) continue;
    const QRect item = menu->actionGeometry(a);
    QStyleOptionMenuItem option;
    option.initFrom(menu);
    const int needed = menu->fontMetrics().horizontalAdvance(a->text().section('\t', 0, 0).remove('&') + "    " + key);
    EXPECT_GE(item.width(), needed) << a->text().toStdString();
  }
  menu->grab().save(QString::fromStdString((fs::path(TARROW_BINARY_DIR) / "screenshots" / "program-links-menu.png").string()));
  menu->close();

  struct Next {
    int kind;
    const char* name;
  };
  for (const Next& next : {Next{kNodePresetVoiceProcessing, "voice processing"}, Next{kNodePresetVoiceZones, "voices and zones"}}) {
    ASSERT_TRUE(program.Click(program.Child(preset, next.kind))) << next.name;
    QWidget* view = program.RightView();
    ASSERT_NE(view, nullptr) << next.name;
    EXPECT_TRUE(view->isVisible()) << next.name;
    EXPECT_GT(view->width(), 0) << next.name;
  }
  EXPECT_NE(program.Shown<CCorvelVoiceZonesView>(), nullptr);
  ASSERT_TRUE(program.ClickMemory());
  EXPECT_NE(program.RightView(), nullptr) << "the multisetup view shows";
  EXPECT_TRUE(program.Close());
}

// --- edits undone and redone by their keys ------------------------------------------------

namespace {
ControlValue PresetValue(ProgramSession& program, int parameter) {
  ParamRecord r{parameter, {}};
  EXPECT_TRUE(program.Hub()->Submit(new K7GetPresetParametersCommand(program.Hub(), 0, 1, &r), false));
  return r.value;
}
ControlValue VoiceValue(ProgramSession& program, int parameter) {
  ParamRecord r{parameter, {}};
  EXPECT_TRUE(program.Hub()->Submit(new K7GetVoiceParametersCommand(program.Hub(), 0, 0, 1, &r), false));
  return r.value;
}
// Text typed into an edit that has the focus, then Enter, as the user types it.
void Type(ProgramSession& program, QLineEdit* edit, const QString& text) {
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  QTest::keyClicks(edit, text);
  program.Key(Qt::Key_Return);
}
// The point of a 26-pixel knob's sweep at fraction f of its range.
QPoint KnobSweepPoint(double f) {
  const double a = (-130.0 + 260.0 * f) * M_PI / 180.0;
  return QPoint(13 + static_cast<int>(std::lround(std::sin(a) * 11)), 13 - static_cast<int>(std::lround(std::cos(a) * 11)));
}
// A drag along a knob's sweep, from the middle to fraction to, in steps.
void DragKnob(QWidget* knob, double to) {
  QTest::mousePress(knob, Qt::LeftButton, {}, KnobSweepPoint(0.5));
  for (double f = 0.55; f < to; f += 0.05) QTest::mouseMove(knob, KnobSweepPoint(f));
  QTest::mouseMove(knob, KnobSweepPoint(to));
  QTest::mouseRelease(knob, Qt::LeftButton, {}, KnobSweepPoint(to));
}
}  // namespace

// A voice's key window dragged in the voices and zones view to the end of the
// keyboard ruler ends on the ruler's last key, C7: the name the details page
// shows is the key stored, the key the engine then plays up to.
TEST(ProgramKeyRange, AHighKeyDraggedToTheRulersEndIsTheLastKeyShown) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.Click(program.Child(program.Preset(0), kNodePresetVoiceZones)));
  auto* zones = program.Shown<CCorvelVoiceZonesView>();
  ASSERT_NE(zones, nullptr);
  zones->ShowPage(1);
  program.Pump();
  CVoiceZoneKeyRangeControl* range = zones->RowControls()[0].keyRange;
  ASSERT_NE(range, nullptr);
  ASSERT_TRUE(range->isVisible());
  const int y = range->height() / 2;
  for (const int target : {range->width() - 1, range->SlotEnd(96), range->PositionOf(97)}) {
    const QPoint from(range->EdgePosition(CDibRangeControl::kHigh), y);
    QTest::mousePress(range, Qt::LeftButton, {}, from);
    QTest::mouseMove(range, QPoint(target, y));
    QTest::mouseRelease(range, Qt::LeftButton, {}, QPoint(target, y));
    program.Pump();
    const int stored = VoiceValue(program, 47).AsInt();
    EXPECT_EQ(stored, range->ValueAt(target)) << "pixel " << target;
    EXPECT_LE(stored, 108) << "no key past the ruler's last";
    QString tip;
    range->GetText(tip);
    EXPECT_EQ(tip.section(QStringLiteral(" - "), 1), FormatNoteName(stored)) << "pixel " << target;
  }
  EXPECT_EQ(VoiceValue(program, 47), ControlValue::Int(97)) << "the last drag ended in C#6's slot";
  zones->ShowPage(CCorvelVoiceZonesView::kPageDetails);
  program.Pump();
  QLineEdit* high = zones->RowControls()[0].numberEdit[CCorvelVoiceZonesView::kKeyHigh];
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->text(), QStringLiteral("C#6"));
  EXPECT_TRUE(program.Close());
}

TEST(ProgramKeys, UndoAndRedoKeysReachTheProgramWhateverControlHasTheFocus) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.Click(program.Preset(0)));
  auto* globals = program.Shown<CCorvelPresetGlobalsView>();
  ASSERT_NE(globals, nullptr);
  const ControlValue before = PresetValue(program, CorvelParamId::kPresetVolume);

  // A value typed into the volume edit: the focus stays there.
  QLineEdit* edit = globals->Ctl().volumeEdit;
  Type(program, edit, "-7");
  ASSERT_EQ(PresetValue(program, CorvelParamId::kPresetVolume), ControlValue::Float(-7.0f));
  ASSERT_EQ(QApplication::focusWidget(), edit);
  QAction* undo = program.MenuItem({"Edit", "Undo"});
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(ProgramSession::PlainText(undo->text()), "Undo Edit Preset") << "the undo item names the step";
  program.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(PresetValue(program, CorvelParamId::kPresetVolume), before) << "Ctrl+Z from the edit undoes the edit";
  EXPECT_EQ(edit->text(), "+0.0");
  program.Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(PresetValue(program, CorvelParamId::kPresetVolume), ControlValue::Float(-7.0f)) << "Ctrl+Y redoes it";
  program.Key(Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(PresetValue(program, CorvelParamId::kPresetVolume), before) << "Alt+Backspace is undo too";

  // A knob dragged on the details page of the voices and zones, then undone and redone.
  QTreeWidgetItem* preset = program.Preset(0);
  ASSERT_TRUE(program.Click(program.Child(preset, kNodePresetVoiceZones)));
  auto* zones = program.Shown<CCorvelVoiceZonesView>();
  ASSERT_NE(zones, nullptr);
  zones->ShowPage(CCorvelVoiceZonesView::kPageDetails);
  program.Pump();
  const ControlValue pan = VoiceValue(program, 40);
  QWidget* knob = zones->DetailControls().pan;
  ASSERT_NE(knob, nullptr);
  DragKnob(knob, 0.8);
  program.Pump();
  const ControlValue dragged = VoiceValue(program, 40);
  ASSERT_NE(dragged, pan) << "the drag changed the voice's pan";
  program.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(VoiceValue(program, 40), pan) << "the drag is one undo step";
  program.Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(VoiceValue(program, 40), dragged) << "Ctrl+Y brings the drag back";

  // A voice volume typed below zero shows its sign where it is typed.
  QLineEdit* volume = zones->DetailControls().volumeEdit;
  Type(program, volume, "-10");
  EXPECT_EQ(VoiceValue(program, 39), ControlValue::Float(-10.0f));
  EXPECT_EQ(volume->text(), "-10.00");
  EXPECT_EQ(volume->cursorPositionAt(QPoint(volume->contentsRect().left() + 3, volume->height() / 2)), 0)
      << "the edit shows the value from its sign";
  EXPECT_TRUE(program.Screenshot("program-voice-volume.png"));

  // File > Exit asks about the changes: Cancel keeps the program, No ends it.
  program.boxes.Answer(ProgramSession::kUnsavedQuestion, kIdsCancel);
  program.boxes.once = true;
  ASSERT_TRUE(program.Choose({"File", "Exit"}));
  program.Pump(5);
  EXPECT_EQ(program.boxes.Count(ProgramSession::kUnsavedQuestion), 1);
  EXPECT_TRUE(program.Frame()->isVisible()) << "Cancel keeps the program";
  program.boxes.Answer(ProgramSession::kUnsavedQuestion, kIdsNo);
  ASSERT_TRUE(program.Choose({"File", "Exit"}));
  EXPECT_TRUE(program.PumpUntil([&] { return !program.Frame()->isVisible(); })) << "No ends it";
  EXPECT_EQ(program.boxes.Count(ProgramSession::kUnsavedQuestion), 2);
}

// --- the menus' keys ----------------------------------------------------------------------

namespace {
// What Qt reports while the keys are pressed.
struct QtWarnings {
  static std::vector<QString>& Seen() {
    static std::vector<QString> seen;
    return seen;
  }
  QtMessageHandler previous;
  QtWarnings() {
    Seen().clear();
    previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { Seen().push_back(text); });
  }
  ~QtWarnings() { qInstallMessageHandler(previous); }
  bool Saw(const QString& part) const {
    for (const QString& s : Seen())
      if (s.contains(part)) return true;
    return false;
  }
};
}  // namespace

TEST(ProgramKeys, AcceleratorsWinOverMnemonicsOfTheirKeyAndEveryKeyReachesOneCommand) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.Click(program.Preset(0)));
  ASSERT_NE(program.Shown<CCorvelPresetGlobalsView>(), nullptr);
  // The Go to keys go to the views of the preset the current channel plays.
  program.Hub()->SetChannelPreset(0, program.Hub()->CurrentMidiChannel(), true);
  QtWarnings warnings;
  struct Step {
    Qt::Key key;
    const char* view;
  };
  for (const Step& s : {Step{Qt::Key_V, "CCorvelVoiceZonesView"}, Step{Qt::Key_P, "CCorvelVoiceProcessingView"},
                        Step{Qt::Key_L, "CCorvelLinksView"}, Step{Qt::Key_G, "CCorvelPresetGlobalsView"}}) {
    program.Key(s.key, Qt::AltModifier);
    ASSERT_NE(program.RightView(), nullptr);
    EXPECT_STREQ(program.Shown<CorvelNodeView>()->ViewClass()->name, s.view) << "Alt+" << char(s.key);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu opened for Alt+" << char(s.key);
  }
  EXPECT_FALSE(warnings.Saw("Ambiguous shortcut")) << "every key reaches one command";

  // A mnemonic no accelerator has opens its menu.
  program.Key(Qt::Key_E, Qt::AltModifier);
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr) << "Alt+E opens the Edit menu";
  EXPECT_EQ(static_cast<QMenu*>(popup)->title(), "&Edit");
  popup->close();
  program.Pump();

  // Each key of the window's shortcuts and menu mnemonics belongs to one action.
  std::map<int, int> owners;
  for (QAction* a : program.Frame()->findChildren<QAction*>())
    for (const QKeySequence& k : a->shortcuts()) ++owners[k[0].toCombined()];
  for (QAction* a : program.Frame()->menuBar()->actions()) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
    if (!mnemonic.isEmpty()) ++owners[mnemonic[0].toCombined()];
  }
  for (const auto& [key, count] : owners) EXPECT_EQ(count, 1) << QKeySequence(key).toString().toStdString();
  EXPECT_TRUE(program.Close());
}

// --- texts ---------------------------------------------------------------------------------

TEST(ProgramTexts, TheToolbarsItemSaysWhatItDoesInTheStatusBar) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  QAction* toolbars = program.MenuItem({"View", "Toolbars..."});
  ASSERT_NE(toolbars, nullptr);
  QMenu* view = nullptr;
  for (QAction* a : program.Frame()->menuBar()->actions())
    if (ProgramSession::PlainText(a->text()) == "View") view = a->menu();
  ASSERT_NE(view, nullptr);
  view->popup(program.Frame()->mapToGlobal(QPoint(10, 30)));
  program.Pump();
  view->setActiveAction(toolbars);  // the pointer on the item
  program.Pump();
  EXPECT_EQ(program.Frame()->statusBar()->currentMessage(), QStringLiteral("Sets toolbar options"));
  view->close();
  program.Pump();
  EXPECT_TRUE(program.Close());
}

namespace {
// Every item text of a menu and its submenus, each opened as the user opens it.
void CollectTexts(QMenu* menu, std::vector<QString>* out) {
  emit menu->aboutToShow();
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    out->push_back(a->text());
    if (a->menu()) CollectTexts(a->menu(), out);
  }
}
}  // namespace

TEST(ProgramTexts, AboutMenusAndTheFloatingKeyboardSayWhatTheyShould) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());

  // The About box: the version, and its build lines whole.
  QString large, build, lastShown, afterShown = "?";
  bool fits = false;
  QRect largeBox, buildBox;
  CCorvelExplorerApp::AboutBoxScript() = [&](QWidget& box) {
    box.show();
    QApplication::processEvents();
    for (QTextEdit* t : box.findChildren<QTextEdit*>()) {
      if (t->toPlainText().startsWith("Build")) {
        build = t->toPlainText();
        fits = t->document()->size().height() <= t->viewport()->height();
        buildBox = t->geometry();
      } else {
        large = t->toPlainText();
        largeBox = t->geometry();
        // The last line the box shows whole, and the paragraph after it.
        bool past = false;
        for (QTextBlock b = t->document()->begin(); !past && b.isValid(); b = b.next()) {
          const QRectF at = t->document()->documentLayout()->blockBoundingRect(b);
          for (int i = 0; !past && i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            const QString text = b.text().mid(line.textStart(), line.textLength());
            if (at.top() + line.rect().bottom() <= t->viewport()->height()) {
              lastShown = text;
              afterShown.clear();
            } else {
              afterShown = text;
              past = true;
            }
          }
        }
      }
    }
    box.grab().save(QString::fromStdString((std::filesystem::path(TARROW_BINARY_DIR) / "screenshots" / "program-about.png").string()));
  };
  ASSERT_TRUE(program.Choose({"Help", "About Tarrow..."}));
  CCorvelExplorerApp::AboutBoxScript() = nullptr;
  EXPECT_TRUE(large.contains("Version 1.0")) << large.toStdString();
  EXPECT_TRUE(build.startsWith("Build 1.0.0.0 - 64 bit")) << build.toStdString();
  EXPECT_TRUE(fits) << "the last build line is shown whole";
  // The credits end at a paragraph, not in a sentence, and the build line's
  // panel keeps off theirs (each drawn a little larger than its text).
  EXPECT_FALSE(lastShown.trimmed().isEmpty()) << "the box ends under a line of text";
  EXPECT_TRUE(afterShown.trimmed().isEmpty()) << "the credits stop before " << afterShown.toStdString();
  EXPECT_FALSE(largeBox.adjusted(-10, -10, 10, 10).intersects(buildBox.adjusted(-6, -4, 6, 4)));

  // No item of any menu has a word missing between two spaces, in every view.
  QTreeWidgetItem* preset = program.Preset(0);
  for (int kind : {0, int(kNodePresetVoiceZones), int(kNodePresetLinks), int(kNodePresetVoiceProcessing)}) {
    ASSERT_TRUE(program.Click(kind == 0 ? preset : program.Child(preset, kind)));
    if (auto* view = program.Shown<CCorvelEditorView>(); view && !view->Sections().empty()) view->SelectSection(0);
    std::vector<QString> texts;
    for (QAction* a : program.Frame()->menuBar()->actions())
      if (a->menu()) CollectTexts(a->menu(), &texts);
    for (const QString& t : texts) EXPECT_FALSE(t.section('\t', 0, 0).contains("  ")) << t.toStdString();
  }

  // The floating keyboard names the preset its channel plays.
  program.Hub()->SetChannelPreset(0, program.Hub()->CurrentMidiChannel(), true);
  program.Key(Qt::Key_F9);
  QWidget* keyboard = program.Frame()->FloatingKeyboard();
  ASSERT_NE(keyboard, nullptr) << "F9 shows the keyboard";
  EXPECT_TRUE(program.PumpUntil([&] { return keyboard->windowTitle().startsWith("Channel 1") && !keyboard->windowTitle().contains("<None>"); }))
      << keyboard->windowTitle().toStdString();
  EXPECT_TRUE(program.Close());
}

// The floating keyboard opens where its user last left it, over the frame's
// client area rather than at its top-left corner over the menus. Its place is
// that of the keyboard itself, without a window manager's frame, whose size is
// known only a moment after a window shows.
TEST(ProgramTexts, TheFloatingKeyboardOpensWhereItWasLeft) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  program.Frame()->move(40, 30);
  program.Pump();
  ASSERT_TRUE(program.Choose({"View", "Keyboard"}));
  QWidget* keyboard = program.Frame()->FloatingKeyboard();
  ASSERT_NE(keyboard, nullptr);
  const auto place = [&] { return keyboard->geometry().topLeft(); };
  keyboard->move(program.Frame()->mapToGlobal(QPoint(310, 220)));
  program.Pump();
  const QPoint left = place(), relative = program.Frame()->mapFromGlobal(left);
  program.Key(Qt::Key_F9);
  ASSERT_EQ(program.Frame()->FloatingKeyboard(), nullptr) << "F9 closes the keyboard";
  ASSERT_TRUE(program.Activate());
  ASSERT_TRUE(program.Choose({"View", "Keyboard"}));
  keyboard = program.Frame()->FloatingKeyboard();
  ASSERT_NE(keyboard, nullptr);
  program.Pump();
  EXPECT_EQ(place(), left) << "the keyboard opens where it was closed";
  // The frame moved meanwhile: the place is kept relative to the frame.
  ASSERT_TRUE(program.Choose({"View", "Keyboard"}));
  program.Frame()->move(90, 60);
  program.Pump();
  ASSERT_TRUE(program.Choose({"View", "Keyboard"}));
  keyboard = program.Frame()->FloatingKeyboard();
  ASSERT_NE(keyboard, nullptr);
  program.Pump();
  const QPoint inFrame = program.Frame()->mapFromGlobal(place());
  EXPECT_EQ(inFrame, relative);

  // Left open at the end, the keyboard is back at its place the next time.
  ASSERT_TRUE(program.Restart());
  ASSERT_TRUE(program.PumpUntil([&] { return program.Frame()->FloatingKeyboard() != nullptr; }));
  keyboard = program.Frame()->FloatingKeyboard();
  program.Pump();
  EXPECT_EQ(program.Frame()->mapFromGlobal(place()), inFrame);
  // And closed before the end too.
  ASSERT_TRUE(program.Choose({"View", "Keyboard"}));
  ASSERT_TRUE(program.Restart());
  program.Pump();
  ASSERT_EQ(program.Frame()->FloatingKeyboard(), nullptr);
  ASSERT_TRUE(program.Choose({"View", "Keyboard"}));
  keyboard = program.Frame()->FloatingKeyboard();
  ASSERT_NE(keyboard, nullptr);
  program.Pump();
  EXPECT_EQ(program.Frame()->mapFromGlobal(place()), inFrame);
  EXPECT_TRUE(program.Close());
}

// The Library's search caption shows all its lines at the browser's width,
// and the search edit sits below it.
TEST(ProgramTexts, TheLibrarysSearchCaptionIsShownWhole) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  for (int width : {200, 250, 420}) {
    CCorvelLibraryFilterView* form = nullptr;
    for (QWidget* w : program.Frame()->findChildren<QWidget*>())
      if (auto* f = dynamic_cast<CCorvelLibraryFilterView*>(w)) form = f;
    ASSERT_NE(form, nullptr);
    form->resize(width, form->height());
    program.Pump();
    QLabel* caption = nullptr;
    for (QLabel* l : form->findChildren<QLabel*>())
      if (l->text().startsWith("Search for items")) caption = l;
    ASSERT_NE(caption, nullptr);
    EXPECT_GE(caption->height(), caption->heightForWidth(caption->width())) << width;
    EXPECT_GT(form->SearchEdit()->y(), caption->geometry().bottom()) << width;
    EXPECT_LE(form->SearchEdit()->geometry().bottom(), form->height()) << width;
    if (width == 200) form->grab().save(QString::fromStdString((std::filesystem::path(TARROW_BINARY_DIR) / "screenshots" / "program-library-search.png").string()));
  }
  EXPECT_TRUE(program.Close());
}

// --- layout ---------------------------------------------------------------------------------

TEST(ProgramLayout, ChoosersStayInsideTheirViewsAndPanelsKeepApart) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.ClickMemory());
  auto* mixer = program.Shown<CCorvelMultisetupView>();
  ASSERT_NE(mixer, nullptr);
  for (const auto& effect : mixer->Ctl().effects) {
    ASSERT_NE(effect.type, nullptr);
    EXPECT_LE(effect.type->geometry().right(), mixer->width() - 1) << "the aux effect chooser ends inside the view";
    EXPECT_LE(effect.type->DropButton().geometry().right(), effect.type->width() - 1) << "and its arrow inside it";
  }
  EXPECT_TRUE(program.Screenshot("program-multisetup.png"));

  QTreeWidgetItem* preset = program.Preset(0);
  ASSERT_TRUE(program.Click(program.Child(preset, kNodePresetVoiceProcessing)));
  auto* processing = program.Shown<CCorvelVoiceProcessingView>();
  ASSERT_NE(processing, nullptr);
  // The cords' controls lie right of every filter control.
  int filterRight = 0;
  for (QWidget* w : {static_cast<QWidget*>(processing->Ctl().frequency), static_cast<QWidget*>(processing->Ctl().gain)})
    filterRight = std::max(filterRight, w->geometry().right());
  for (const auto& cord : processing->Ctl().cord)
    if (cord.sourceDisplay) EXPECT_GT(cord.sourceDisplay->x(), filterRight);
  // And the filter's page, with its frame, ends before the cords' panel begins.
  int cordsLeft = -1;
  for (const auto& section : processing->Sections())
    if (section->titleId == 387) cordsLeft = section->rect.left();
  ASSERT_GT(cordsLeft, 0) << "the view has its cords section";
  ASSERT_NE(processing->Ctl().filterPage, nullptr);
  const DibImage* page = processing->Ctl().filterPage->Image();
  ASSERT_TRUE(page && page->Region());
  const int frameWidth = processing->Ctl().filterPage->width();
  EXPECT_LT(processing->Ctl().filterPage->x() + page->Region()->intersected(QRect(0, 0, frameWidth, 1000)).boundingRect().right(),
            cordsLeft);
  EXPECT_TRUE(program.Screenshot("program-voice-processing.png"));
  EXPECT_TRUE(program.Close());
}

// In poly and omni mode only the current channel's strip plays: the other
// rows' preset and output texts are drawn in the disabled colour, and come
// back in their ink in multi mode.
TEST(ProgramLayout, TheMultisetupGreysTheRowsPolyModeDoesNotPlay) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.ClickMemory());
  auto* mixer = program.Shown<CCorvelMultisetupView>();
  ASSERT_NE(mixer, nullptr);
  mixer->ChooseChannelTab(1);  // the strips of channels 1 to 16
  mixer->ChooseEffectTab(0);
  program.Pump();
  for (const char* mode : {"Poly Mode", "Omni Mode", "Multi Mode"}) {
    ASSERT_TRUE(program.Choose({"Options", mode})) << mode;
    program.Pump();
    const bool multi = std::string(mode) == "Multi Mode";
    int enabled = 0;
    for (const auto& row : mixer->Ctl().rows) {
      const bool on = row.presetButton->isEnabled();
      enabled += on;
      for (const CDibTextDisplay* d : {static_cast<const CDibTextDisplay*>(row.presetDisplay), static_cast<const CDibTextDisplay*>(row.outputDisplay)})
        EXPECT_EQ(d->TextColour() == kDibDisabledTextColour, !on) << mode;
    }
    EXPECT_EQ(enabled, multi ? 16 : 1) << mode;
    if (!multi) EXPECT_TRUE(program.Screenshot(std::string("program-multisetup-") + (mode[0] == 'P' ? "poly" : "omni") + ".png"));
  }
  EXPECT_TRUE(program.Close());
}

// The channel arrow held down steps on at the repeat schedule (a first
// repeat after 250 ms, each gap 0.887 of the one before, never below 10 ms)
// to the last of the 64 channels, one channel a notice, and stays there.
// Each notice is stamped as the button sends it, so what is checked is what
// a loaded machine cannot break: the gaps the button asks of its timer are
// the schedule's, no notice comes before its gap has passed, and the arrow
// gets to the end. What a step costs the view is measured in
// bench/multisetup_step.cpp.
TEST(ProgramMultisetup, TheHeldChannelArrowStepsAtTheRepeatSchedule) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.ClickMemory());
  auto* mixer = program.Shown<CCorvelMultisetupView>();
  ASSERT_NE(mixer, nullptr);
  CDibRepeatButton* arrow = mixer->Ctl().nextChannel;
  ASSERT_NE(arrow, nullptr);
  ASSERT_EQ(mixer->SingleChannel(), 0);
  struct Notice {
    qint64 ns;        // since the press
    double interval;  // the gap just waited, as the button keeps it
    int period;       // and as its timer was asked to wait
    int channel;      // the view's channel before the notice
  };
  std::vector<Notice> notices;
  QElapsedTimer held;
  held.start();
  arrow->SetNoticeWatcher([&] {
    notices.push_back({held.nsecsElapsed(), arrow->Interval(), arrow->Period(), mixer->SingleChannel()});
  });
  const int last = CCorvelMultisetupView::kChannels - 1;
  // A few repeats past the last channel: the arrow goes on, the channel does not.
  const size_t wanted = static_cast<size_t>(last) + 1 + 5;
  const QPoint at = arrow->rect().center();
  QTest::mousePress(arrow, Qt::LeftButton, {}, at);
  // Some 3 s of schedule; the bound only ends a wait for what never comes.
  const bool reached = program.PumpUntil([&] { return notices.size() >= wanted; }, 120000);
  QTest::mouseRelease(arrow, Qt::LeftButton, {}, at);
  arrow->SetNoticeWatcher({});
  ASSERT_TRUE(reached) << notices.size() << " notices";
  EXPECT_FALSE(arrow->Repeating()) << "the release ends the repeat";
  EXPECT_EQ(mixer->SingleChannel(), last) << "the last channel";

  EXPECT_EQ(notices[0].channel, 0) << "the press";
  double interval = CDibRepeatButton::kFirstInterval;
  for (size_t k = 1; k < notices.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "repeat " << k);
    const Notice& n = notices[k];
    EXPECT_DOUBLE_EQ(n.interval, interval) << "the gap shrinks by the factor each time";
    const int period = std::max(static_cast<int>(interval), CDibRepeatButton::kShortestPeriod);
    EXPECT_EQ(n.period, period) << "the timer waits the gap, never less than the shortest period";
    // A timer never fires early: the notice comes no sooner than its gap
    // (the millisecond allowed is the timer's own rounding).
    EXPECT_GE(n.ns - notices[k - 1].ns, (period - 1) * qint64{1000000}) << "ahead of the schedule";
    EXPECT_EQ(n.channel, std::min(static_cast<int>(k), last)) << "one channel a notice, up to the last";
    interval *= CDibRepeatButton::kShrink;
  }
  EXPECT_LT(notices.back().interval, CDibRepeatButton::kShortestPeriod) << "the repeat went past the floor";
  EXPECT_TRUE(program.Screenshot("program-multisetup-channel-held.png"));
  EXPECT_TRUE(program.Close());
}

// --- a delete and a new bank, with a view on what they remove ---------------------------

namespace {
// Whether the frame and the view it shows are on nodes the browser still has.
::testing::AssertionResult ShowsWhatIsLeft(ProgramSession& program) {
  if (!program.Frame() || !program.Frame()->isVisible()) return ::testing::AssertionFailure() << "the window is gone";
  if (auto* view = program.Shown<CCorvelEditorView>(); view && !BoundToALiveNode(program, view->BoundUi()))
    return ::testing::AssertionFailure() << "the view is still bound to a removed node";
  if (!BoundToALiveNode(program, dynamic_cast<CCorvelUiBridge*>(program.CurrentUi())))
    return ::testing::AssertionFailure() << "the frame's current node was removed";
  if (auto* globals = program.Shown<CCorvelPresetGlobalsView>(); globals && globals->BoundUi() && globals->Preset() >= static_cast<int>(Entries(program, kNodeMemoryPresets)))
    return ::testing::AssertionFailure() << "the preset globals show a preset the bank no longer has";
  return ::testing::AssertionSuccess();
}
}  // namespace

// The preset the Preset Globals view shows, deleted from the Edit menu or by
// its key: the view lets it go, the right pane shows what is left, and the
// other preset still opens in the view.
TEST(ProgramRemovals, DeletingThePresetTheGlobalsShowLeavesTheViewsOnWhatIsLeft) {
  struct Case {
    const char* how;
    bool byKey;
  };
  for (const Case& c : {Case{"Edit > Delete", false}, Case{"the Del key", true}}) {
    SCOPED_TRACE(c.how);
    ProgramSession program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.Click(program.Preset(0)));
    ASSERT_TRUE(program.Choose({"Edit", "Duplicate"})) << "a second preset to delete";
    ASSERT_TRUE(program.PumpUntil([&] { return Entries(program, kNodeMemoryPresets) == 2; }));
    ASSERT_TRUE(program.Click(program.Preset(1)));
    auto* globals = program.Shown<CCorvelPresetGlobalsView>();
    ASSERT_NE(globals, nullptr);
    ASSERT_EQ(globals->Preset(), 1);
    const CCorvelUiBridge* shown = globals->BoundUi();

    if (c.byKey) {
      program.Tree()->setFocus(Qt::OtherFocusReason);
      program.Key(Qt::Key_Delete);
    } else {
      ASSERT_TRUE(program.Choose({"Edit", "Delete"}));
    }
    program.Pump(10);
    EXPECT_EQ(Entries(program, kNodeMemoryPresets), 1u) << "the preset went";
    EXPECT_TRUE(ShowsWhatIsLeft(program));
    if (auto* view = program.Shown<CCorvelEditorView>()) EXPECT_NE(view->BoundUi(), shown);
    EXPECT_TRUE(program.Screenshot(std::string("program-preset-deleted-") + (c.byKey ? "key" : "menu") + ".png"));

    // The program goes on: the preset left shows in the view, and the undo brings the other back.
    ASSERT_TRUE(program.Click(program.Preset(0)));
    globals = program.Shown<CCorvelPresetGlobalsView>();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->Preset(), 0);
    program.Key(Qt::Key_Z, Qt::ControlModifier);
    program.Pump(10);
    EXPECT_EQ(Entries(program, kNodeMemoryPresets), 2u);
    EXPECT_TRUE(ShowsWhatIsLeft(program));
    EXPECT_TRUE(program.Close());
  }
}

// File > New with each view showing an object of the old bank, the unsaved
// question answered No: the program lives and shows the new bank.
TEST(ProgramRemovals, ANewBankLeavesEveryViewOffTheOldBanksObjects) {
  struct Case {
    const char* view;
    int kind;  // 0: the preset itself; -1: the first sample
  };
  for (const Case& c : {Case{"preset globals", 0}, Case{"voice processing", kNodePresetVoiceProcessing},
                        Case{"voices and zones", kNodePresetVoiceZones}, Case{"links", kNodePresetLinks},
                        Case{"sample editor", -1}}) {
    SCOPED_TRACE(c.view);
    ProgramSession program;
    ASSERT_TRUE(program.Start());
    QTreeWidgetItem* item = c.kind == 0    ? program.Preset(0)
                            : c.kind < 0   ? program.Entry(kNodeMemorySamples, 0)
                                           : program.Child(program.Preset(0), c.kind);
    ASSERT_TRUE(program.Click(item));
    auto* view = program.Shown<CCorvelEditorView>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->BoundUi(), nullptr);
    // An edit, so that the bank has changes to ask about.
    const ParamRecord quieter{CorvelParamId::kPresetVolume, ControlValue::Float(-3.0f)};
    ASSERT_TRUE(program.Hub()->Submit(new K7SetPresetParametersCommand(program.Hub(), 0, 1, &quieter), true));
    program.boxes.Answer(ProgramSession::kUnsavedQuestion, kIdsNo);
    ASSERT_TRUE(program.Choose({"File", "New"}));
    program.Pump(10);
    EXPECT_EQ(program.boxes.Count(ProgramSession::kUnsavedQuestion), 1) << "the changes were asked about";
    EXPECT_EQ(Entries(program, kNodeMemorySamples), 0u) << "the old bank's samples are gone";
    EXPECT_TRUE(ShowsWhatIsLeft(program));
    EXPECT_TRUE(program.Screenshot(std::string("program-new-bank-") + std::to_string(c.kind) + ".png"));
    // The program goes on with the new bank: its memory shows, a new preset opens.
    ASSERT_TRUE(program.ClickMemory());
    EXPECT_NE(program.RightView(), nullptr);
    ASSERT_NE(program.Folder(kNodeMemoryPresets), nullptr);
    ASSERT_TRUE(program.Click(program.Folder(kNodeMemoryPresets)));
    ASSERT_TRUE(program.Choose({"Presets", "New Preset"}));
    ASSERT_TRUE(program.PumpUntil([&] { return Entries(program, kNodeMemoryPresets) >= 1; }));
    EXPECT_TRUE(ShowsWhatIsLeft(program));
    EXPECT_TRUE(program.Close());
  }
}

// --- the undo item names its step -----------------------------------------------------------

// An edit typed in the Preset Globals or the multisetup view: the Edit
// menu's undo item, as it shows when the menu opens, names the step, and
// after the undo the redo item names it.
TEST(ProgramTexts, TheUndoAndRedoItemsNameTheStepOfEachViewsEdit) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  struct Case {
    const char* where;
    std::function<QLineEdit*()> open;
    const char* typed;
    QString step;
  };
  // An edit of the multisetup view, the view opened by a click on the memory.
  auto multisetup = [&](auto field) {
    return [&program, field]() -> QLineEdit* {
      if (!program.ClickMemory()) return nullptr;
      auto* v = program.Shown<CCorvelMultisetupView>();
      return v ? v->Ctl().*field : nullptr;
    };
  };
  using M = CCorvelMultisetupView::Controls;
  const Case cases[] = {
      {"preset globals volume",
       [&]() -> QLineEdit* {
         if (!program.Click(program.Preset(0))) return nullptr;
         auto* v = program.Shown<CCorvelPresetGlobalsView>();
         return v ? v->Ctl().volumeEdit : nullptr;
       },
       "-4", "Edit Preset"},
      {"multisetup channel volume", multisetup(&M::volumeEdit), "100", "Edit Multisetup"},
      {"multisetup tempo", multisetup(&M::tempoEdit), "90", "Edit Multisetup"},
      {"multisetup master volume", multisetup(&M::masterVolumeEdit), "-6", "Edit Master Setting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    QLineEdit* edit = c.open();
    ASSERT_NE(edit, nullptr);
    const size_t history = program.Hub()->HistorySize();
    Type(program, edit, c.typed);
    ASSERT_EQ(program.Hub()->HistorySize(), history + 1) << "the typed value is one step";
    QAction* undo = program.MenuItem({"Edit", "Undo"});
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(ProgramSession::PlainText(undo->text()), "Undo " + c.step);
    EXPECT_EQ(undo->text().section('\t', 1), "Ctrl+Z") << "the key stays in its column";
    if (c.where == cases[1].where) {
      QMenu* menu = program.MenuItem({"Edit"})->menu();
      menu->popup(program.Frame()->mapToGlobal(QPoint(60, 30)));
      program.Pump();
      EXPECT_GE(menu->actionGeometry(undo).width(),
                menu->fontMetrics().horizontalAdvance(ProgramSession::PlainText(undo->text()) + "    Ctrl+Z"))
          << "the item shows its whole text";
      menu->grab().save(QString::fromStdString((fs::path(TARROW_BINARY_DIR) / "screenshots" / "program-edit-menu-undo.png").string()));
      menu->close();
      program.Pump();
    }
    ASSERT_TRUE(program.Choose({"Edit", "Undo"}));
    QAction* redo = program.MenuItem({"Edit", "Redo"});
    ASSERT_NE(redo, nullptr);
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(ProgramSession::PlainText(redo->text()), "Redo " + c.step);
    ASSERT_TRUE(program.Choose({"Edit", "Redo"}));
  }
  EXPECT_TRUE(program.Close());
}

// --- keys found by pitch ----------------------------------------------------------------------

namespace {
// File > Import Samples... of the files, answered as the user does: the
// Pitch Detect method, Set Original Keys, Build Preset with the preset's
// stretch, Import. listed: the keys the dialog's list then shows by file
// name. False when no import ran.
bool ImportByPitch(ProgramSession& program, const std::vector<fs::path>& files, std::map<QString, QString>* listed,
                   const QString& stretch = QStringLiteral("Off")) {
  program.files.answers.push_back(files);
  bool imported = false;
  program.WhenModal([&, listed](QWidget* modal) {
    auto* method = modal->findChild<QComboBox*>(QStringLiteral("method432"));
    auto* list = modal->findChild<QTreeWidget*>();
    if (!method || !list) return;
    method->setCurrentIndex(method->findText(QStringLiteral("Pitch Detect")));
    for (QPushButton* b : modal->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Set Original &Keys")) b->click();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      (*listed)[list->topLevelItem(i)->text(0)] = list->topLevelItem(i)->text(1);
    modal->grab().save(QString::fromStdString((fs::path(TARROW_BINARY_DIR) / "screenshots" / "program-import-pitch-detect.png").string()));
    for (QCheckBox* box : modal->findChildren<QCheckBox*>())
      if (box->text() == QStringLiteral("&Build Preset")) box->setChecked(true);
    if (auto* stretches = modal->findChild<QComboBox*>(QStringLiteral("stretch444")))
      stretches->setCurrentIndex(stretches->findText(stretch));
    for (QPushButton* b : modal->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Import")) {
        imported = true;
        b->click();
      }
  });
  return program.Choose({"File", "Import Samples..."}) && imported;
}
}  // namespace

// Sines imported with the Import dialog's Pitch Detect method and Build
// Preset: each file's row shows the key its pitch is (A = 440 Hz on key 69,
// named as the program names keys, key 60 being C3), and the zones of the
// new preset keep it, as the voices and zones view shows.
TEST(ProgramImport, PitchDetectGivesEachSineTheKeyOfItsPitch) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  struct Case {
    const char* file;
    double hz;
    int key;
  };
  const Case cases[] = {{"a.wav", 196.0, 55}, {"b.wav", 82.41, 40}, {"c.wav", 440.0, 69}, {"d.wav", 1318.5, 88}};
  TempDir waves;
  std::vector<fs::path> files;
  for (const Case& c : cases) files.push_back(WriteSine(waves / c.file, c.hz, 22050));
  std::map<QString, QString> listed;
  ASSERT_TRUE(ImportByPitch(program, files, &listed));
  for (const Case& c : cases) EXPECT_EQ(listed[c.file], FormatNoteName(c.key)) << c.file << " at " << c.hz << " Hz";
  EXPECT_EQ(FormatNoteName(55), QStringLiteral("G2")) << "196 Hz by the program's names";
  ASSERT_TRUE(program.PumpUntil([&] { return Entries(program, kNodeMemoryPresets) == 2; }));

  // The zones keep the keys: the details page of the new preset's voices and zones.
  ASSERT_TRUE(program.Click(program.Child(program.Preset(1), kNodePresetVoiceZones)));
  auto* zones = program.Shown<CCorvelVoiceZonesView>();
  ASSERT_NE(zones, nullptr);
  zones->ShowPage(CCorvelVoiceZonesView::kPageDetails);
  program.Pump();
  std::multiset<QString> shown, expected;
  for (const Case& c : cases) expected.insert(FormatNoteName(c.key));
  for (const auto& row : zones->RowControls())
    if (QLineEdit* key = row.numberEdit[CCorvelVoiceZonesView::kOrigKey]; key && key->isVisible()) shown.insert(key->text());
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(program.Screenshot("program-pitch-detect-zones.png"));
  EXPECT_TRUE(program.Close());
}

// --- cord destinations shown whole ---------------------------------------------------------

namespace {
// Picks the menu button's choice at index from its popup, as a click on the button and on the item makes it.
bool PickFromMenu(CCorvelDropdownMenuButton* button, int index) {
  bool picked = false;
  QTimer::singleShot(0, button, [button, index, &picked] {
    QMenu* menu = button->OpenMenu();
    if (!menu) return;
    QAction* item = index < menu->actions().size() ? menu->actions()[index] : nullptr;
    if (item) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
      picked = true;
    }
    if (menu->isVisible()) menu->close();
  });
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  ProgramSession::Pump();
  return picked;
}
// Whether the display draws its whole text, in the font it is drawn in, inside its width.
::testing::AssertionResult Fits(CDibTextDisplay* display) {
  if (display->DrawnText() != display->WindowText())
    return ::testing::AssertionFailure() << '"' << display->WindowText().toStdString() << "\" is drawn as \""
                                         << display->DrawnText().toStdString() << '"';
  const int wide = QFontMetrics(display->DrawnFont()).horizontalAdvance(display->DrawnText());
  if (wide <= display->width()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << '"' << display->WindowText().toStdString() << "\" takes " << wide
                                       << " pixels of " << display->width();
}
}  // namespace

namespace {
// The program started on the sine bank, its preset's voice processing shown; null when it is not.
CCorvelVoiceProcessingView* ShowVoiceProcessing(ProgramSession& program) {
  if (!program.Start() || !program.Click(program.Child(program.Preset(0), kNodePresetVoiceProcessing))) return nullptr;
  return program.Shown<CCorvelVoiceProcessingView>();
}
}  // namespace

// Each destination the cord's menu offers, picked from the menu in the
// voice processing view: the display names it whole, drawn narrower where
// it is long, never cut; and so does every cord's display after each takes
// the longest name.
TEST(ProgramLayout, EachCordDestinationIsShownWholeInItsDisplay) {
  ProgramSession program;
  CCorvelVoiceProcessingView* processing = ShowVoiceProcessing(program);
  ASSERT_NE(processing, nullptr);
  const auto& cords = processing->Ctl().cord;
  CCorvelDropdownMenuButton* destination = cords[0].destination;
  CDibTextDisplay* display = cords[0].destinationDisplay;
  ASSERT_NE(destination, nullptr);
  ASSERT_NE(display, nullptr);
  const ChoiceList choices = destination->Choices();
  ASSERT_GT(choices.size(), 10u);
  int longest = 0, narrowed = 0;
  const QFontMetrics plain(display->TextFont());
  for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
    const ChoiceEntry& choice = choices[static_cast<size_t>(i)];
    if (choice.grayed || choice.label.isEmpty()) continue;
    SCOPED_TRACE(choice.label.toStdString());
    ASSERT_TRUE(PickFromMenu(destination, i));
    EXPECT_EQ(destination->Value(0), choice.value) << "the pick reached the cord";
    EXPECT_EQ(display->WindowText(), choice.label) << "the display names the choice";
    EXPECT_TRUE(Fits(display));
    narrowed += plain.horizontalAdvance(choice.label) > display->width();
    if (plain.horizontalAdvance(choice.label) > plain.horizontalAdvance(choices[static_cast<size_t>(longest)].label)) longest = i;
  }
  EXPECT_GT(narrowed, 0) << "some names are wider than the display in its own font";

  for (size_t c = 0; c < cords.size(); ++c) {
    if (!cords[c].destination || !cords[c].destination->isVisible()) continue;
    SCOPED_TRACE(c);
    ASSERT_TRUE(PickFromMenu(cords[c].destination, longest));
    EXPECT_EQ(cords[c].destinationDisplay->WindowText(), choices[static_cast<size_t>(longest)].label);
    EXPECT_TRUE(Fits(cords[c].destinationDisplay));
  }
  EXPECT_TRUE(program.Screenshot("program-cord-destinations.png"));
  EXPECT_TRUE(program.Close());
}

namespace {
// The first and the last column inside w's border (its outer column and two
// rows at top and bottom) that hold ink (well darker than its
// face, the commonest grey), or -1, -1.
std::pair<int, int> InkedColumns(QWidget* w) {
  const QImage image = w->grab().toImage();
  std::array<int, 256> greys{};
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y) ++greys[static_cast<size_t>(qGray(image.pixel(x, y)))];
  const int face = static_cast<int>(std::max_element(greys.begin(), greys.end()) - greys.begin());
  int first = -1, last = -1;
  for (int x = 1; x < image.width() - 1; ++x)
    for (int y = 2; y < image.height() - 2; ++y)
      if (qGray(image.pixel(x, y)) < face - 40) {
        if (first < 0) first = x;
        last = x;
      }
  return {first, last};
}
}  // namespace

// Each cord's amount shows all the characters it holds at the font the
// program draws it in: the longest amounts fit inside the edit's margins.
TEST(ProgramLayout, EachCordAmountIsShownWhole) {
  ProgramSession program;
  CCorvelVoiceProcessingView* processing = ShowVoiceProcessing(program);
  ASSERT_NE(processing, nullptr);
  const auto& cords = processing->Ctl().cord;
  for (size_t c = 0; c < cords.size(); ++c) {
    QLineEdit* edit = cords[c].amountEdit;
    if (!edit) continue;
    SCOPED_TRACE(c);
    for (const QString& amount : {QStringLiteral("+24.00"), QStringLiteral("-100.0")}) {
      edit->setText(amount);
      edit->setCursorPosition(0);
      program.Pump();
      EXPECT_EQ(edit->text(), amount) << "the edit holds it all";
      // A line edit keeps two pixels free at each side of its text.
      EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(amount) + 4, edit->width()) << amount.toStdString();
      const auto [first, last] = InkedColumns(edit);
      EXPECT_GE(first, 2) << amount.toStdString() << ": its first character is inside the box";
      EXPECT_LE(last, edit->width() - 3) << amount.toStdString() << ": its last character is not cut";
    }
  }
  EXPECT_TRUE(program.Screenshot("program-cord-amounts.png"));
  EXPECT_TRUE(program.Close());
}

// --- a take recorded from the Acquire dialog ------------------------------------------------

namespace {
// A JACK client of the test's own: it plays a sine on its two outputs, the
// right at half the left's amplitude, and keeps what reaches its two
// inputs from Record() on, in arrays made beforehand.
class JackPeer {
 public:
  static constexpr double kHz = 441.0;
  static constexpr float kLeft = 0.5f, kRight = 0.25f;
  static constexpr size_t kKept = 4 * 48000;
  JackPeer() {
    for (auto& k : kept_) k.assign(kKept, 0.0f);
    // A server many others share the machine with may refuse a client for a while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(client_ = jack_client_open("tarrow_test_peer", JackNoStartServer, &status_)) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!client_) return;
    for (int c = 0; c < 2; ++c) {
      out_[c] = jack_port_register(client_, c ? "out_r" : "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
      in_[c] = jack_port_register(client_, c ? "in_r" : "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    rate_ = jack_get_sample_rate(client_);
    jack_set_process_callback(client_, &JackPeer::Process, this);
    if (jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~JackPeer() {
    if (client_) jack_client_close(client_);
  }
  bool Ok() const { return client_ && out_[0] && out_[1] && in_[0] && in_[1]; }
  // The server's answer to the client's opening (JackStatus bits).
  int Status() const { return static_cast<int>(status_); }
  double Rate() const { return rate_; }
  // Connects the outputs to the two ports; true when both are connected.
  bool PlayInto(const std::string& left, const std::string& right) { return Connect(out_, {left, right}, true); }
  // Connects the two ports to the inputs; true when both are connected.
  bool ListenTo(const std::string& left, const std::string& right) { return Connect(in_, {left, right}, false); }
  // Keeps the inputs from the next period on, from the start of the arrays.
  void Record() { wanted_.fetch_add(1); }
  // Frames kept since the last Record(); none until its first period has run.
  size_t Kept() const {
    const uint64_t state = keptCount_.load();
    return state >> 32 == wanted_.load() ? static_cast<size_t>(state & 0xFFFFFFFFu) : 0;
  }
  // What the input kept from Record() on.
  std::vector<float> KeptInput(int c) const {
    return std::vector<float>(kept_[c].begin(), kept_[c].begin() + static_cast<long>(Kept()));
  }

 private:
  bool Connect(jack_port_t* const* own, const std::array<std::string, 2>& other, bool outward) {
    for (int c = 0; c < 2; ++c) {
      if (other[c].empty()) return false;
      const std::string mine = jack_port_name(own[c]);
      if (!jack_port_connected_to(own[c], other[c].c_str()) &&
          jack_connect(client_, outward ? mine.c_str() : other[c].c_str(), outward ? other[c].c_str() : mine.c_str()) != 0)
        return false;
      // The server made the connection; the graph this client reads shows it
      // from the server's next cycle on.
      if (!WaitForOutcome([&] { return jack_port_connected_to(own[c], other[c].c_str()) != 0; }, 10)) return false;
    }
    return true;
  }
  static int Process(jack_nframes_t n, void* p) {
    auto& self = *static_cast<JackPeer*>(p);
    auto* l = static_cast<float*>(jack_port_get_buffer(self.out_[0], n));
    auto* r = static_cast<float*>(jack_port_get_buffer(self.out_[1], n));
    for (jack_nframes_t i = 0; i < n; ++i, ++self.frame_) {
      const float x = static_cast<float>(std::sin(2 * M_PI * kHz * static_cast<double>(self.frame_) / self.rate_));
      l[i] = kLeft * x;
      r[i] = kRight * x;
    }
    // The count carries the Record() it belongs to: a new one starts at the arrays' start.
    if (const uint64_t wanted = self.wanted_.load(); wanted != 0) {
      const uint64_t state = self.keptCount_.load();
      const size_t at = state >> 32 == wanted ? static_cast<size_t>(state & 0xFFFFFFFFu) : 0;
      const size_t take = std::min<size_t>(n, kKept - at);
      for (int c = 0; c < 2; ++c) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self.in_[c], n));
        std::copy(in, in + take, self.kept_[c].begin() + static_cast<long>(at));
      }
      self.keptCount_.store(wanted << 32 | (at + take));
    }
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_status_t status_{};
  jack_port_t* out_[2] = {};
  jack_port_t* in_[2] = {};
  double rate_ = 48000;
  uint64_t frame_ = 0;
  std::vector<float> kept_[2];
  std::atomic<uint64_t> wanted_{0};     // the Record() calls so far
  std::atomic<uint64_t> keptCount_{0};  // that count, then the frames kept since the last

};

// The frequency of a sounding stretch, from the median time between its
// rising zero crossings (each placed between its two frames).
double MedianCrossingHz(const std::vector<float>& x, double rate) {
  std::vector<double> up, periods;
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i - 1] < 0 && x[i] >= 0) up.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  for (size_t i = 1; i < up.size(); ++i) periods.push_back(up[i] - up[i - 1]);
  if (periods.empty()) return 0;
  std::nth_element(periods.begin(), periods.begin() + static_cast<long>(periods.size() / 2), periods.end());
  return rate / periods[periods.size() / 2];
}

// The start's driver check has run, and the program plays on the server: its JACK driver.
OsJackDriver* PlayingDriver(ProgramSession& program) {
  CorvelNexus* hub = program.Hub();
  if (!program.PumpUntil(
          [&] { return !program.App()->Document()->DriverMessagesPending() && hub->Asio() && hub->Asio()->Running(); },
          15000))
    return nullptr;
  return dynamic_cast<OsJackDriver*>(hub->Asio()->Driver());
}

// The program started on the bank and playing on its server, and the peer
// listening to its first output pair.
::testing::AssertionResult StartListened(ProgramSession& program, const ProgramSession::BankMaker& bank, JackPeer& peer) {
  if (::testing::AssertionResult started = program.Start(bank); !started) return started;
  OsJackDriver* jack = PlayingDriver(program);
  if (!jack) return ::testing::AssertionFailure() << "the program does not play on the server";
  if (!peer.Ok()) return ::testing::AssertionFailure() << "the peer did not open: status " << peer.Status();
  if (!peer.ListenTo(jack->PortName(false, 0), jack->PortName(false, 1)))
    return ::testing::AssertionFailure() << "the peer could not listen to the program";
  return ::testing::AssertionSuccess();
}

// A Wave file as Python's wave module reads it: its frames, channels and
// rate, and for each channel its peak and its frequency, from the median
// time between rising zero crossings (a period the server dropped under
// load moves one crossing, not the pitch).
struct WaveRead {
  long frames = 0;
  int channels = 0, rate = 0;
  double peak[2] = {}, hz[2] = {};
};
bool ReadWave(const fs::path& file, WaveRead* out) {
  static const char* kScript =
      "import sys, wave\n"
      "w = wave.open(sys.argv[1]); n, c, b = w.getnframes(), w.getnchannels(), w.getsampwidth()\n"
      "d = w.readframes(n); full = float(1 << (8 * b - 1))\n"
      "print(n, c, w.getframerate(), end='')\n"
      "for ch in range(c):\n"
      "    x = [int.from_bytes(d[(i * c + ch) * b:(i * c + ch + 1) * b], 'little', signed=True) / full for i in range(n)]\n"
      "    up = [i - 1 + x[i - 1] / (x[i - 1] - x[i]) for i in range(1, n) if x[i - 1] < 0 <= x[i]]\n"
      "    t = sorted(b - a for a, b in zip(up, up[1:]))\n"
      "    hz = w.getframerate() / t[len(t) // 2] if t else 0\n"
      "    print('', max(abs(v) for v in x), hz, end='')\n";
  const std::string command = std::string(TARROW_PYTHON) + " -c \"" + kScript + "\" '" + file.string() + "'";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  if (!got) return false;
  std::istringstream in(line);
  in >> out->frames >> out->channels >> out->rate;
  for (int c = 0; c < out->channels && c < 2; ++c) in >> out->peak[c] >> out->hz[c];
  return static_cast<bool>(in);
}
QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}
// A click on the dialog's button of the text; false (and the test failed) when it has none.
bool ClickButton(QWidget* dialog, const QString& text) {
  QPushButton* b = ButtonOf(dialog, text);
  if (!b) {
    ADD_FAILURE() << dialog->windowTitle().toStdString() << " has no button " << text.toStdString();
    return false;
  }
  b->click();
  return true;
}
}  // namespace

// File > Acquire Samples..., Record...: the record dialog records the
// program's first input pair, which a client of the test's own feeds with a
// sine, until the take holds more than two seconds; Stop and Done; the
// Acquire dialog's gate makes the take one region, and To Sampler puts it
// into the bank, where it has the length recorded and the input's pitch and
// levels.
TEST(ProgramRecord, ATakeRecordedFromTheAcquireDialogGoesIntoTheBankAsItWasPlayed) {
  JackServerScope server("tarrow-program-take-");
  TARROW_REQUIRE_JACK_SERVER(server);
  ProgramSession program(server.Name().c_str());
  ASSERT_TRUE(program.Start());
  TempDir takes;
  {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
    ASSERT_EQ(key.SetString(u"Recording Directory", takes.path().u16string()), kOsRegOk);
  }
  CorvelNexus* hub = program.Hub();
  OsJackDriver* jack = PlayingDriver(program);
  ASSERT_NE(jack, nullptr);
  JackPeer sine;
  ASSERT_TRUE(sine.Ok()) << "status " << sine.Status();
  const double rate = sine.Rate();
  const int64_t wanted = static_cast<int64_t>(2.2 * rate);
  const size_t samplesBefore = Entries(program, kNodeMemorySamples);

  struct Seen {
    bool acquire = false, record = false, heard = false, saved = false;
    QString input;
    int64_t recorded = 0;
    bool stillRecording = false;
  } seen;
  auto answerSave = [&](QWidget* modal) {
    if (QPushButton* ok = modal->windowTitle() == QStringLiteral("Save Samples") ? ButtonOf(modal, "OK") : nullptr) {
      seen.saved = true;
      ok->click();
    }
  };
  auto answerRecord = [&](QWidget* modal) {
    auto* record = dynamic_cast<CAcquireRecordDialog*>(modal);
    if (!record) return;
    seen.record = true;
    seen.input = record->InputList()->currentText();
    // The sine reaches the input the dialog records, as its meter shows.
    seen.heard = program.PumpUntil([&]() -> bool {
      const int first = 2 * record->SelectedInputPair();
      return sine.PlayInto(jack->PortName(true, first), jack->PortName(true, first + 1)) &&
             hub->Engine()->inputPeaks[0] > 0.8f * JackPeer::kLeft;
    }, 10000);
    record->RecordButton()->click();
    program.PumpUntil([&] { return !record->Recording() || record->RecordedLength() >= wanted; }, 30000);
    seen.stillRecording = record->Recording();
    record->grab().save(QString::fromStdString((fs::path(TARROW_BINARY_DIR) / "screenshots" / "program-record-take.png").string()));
    record->StopButton()->click();
    seen.recorded = record->RecordedLength();
    record->DoneButton()->click();
    // A dialog left open would hold the test: closed as it stands.
    if (record->isVisible()) record->QDialog::done(QDialog::Rejected);
  };
  program.WhenModal([&](QWidget* modal) {
    auto* acquire = dynamic_cast<CAcquireDialog*>(modal);
    if (!acquire) return;
    seen.acquire = true;
    program.WhenModal(answerRecord);
    if (ClickButton(acquire, "&Record...") && acquire->Source() && ClickButton(acquire, "&Apply")) {
      program.Pump();
      acquire->grab().save(QString::fromStdString((fs::path(TARROW_BINARY_DIR) / "screenshots" / "program-acquire-take.png").string()));
      program.WhenModal(answerSave);
      if (acquire->ItemCount() == 1 && ClickButton(acquire, "To &Sampler...")) ClickButton(acquire, "&Done");
    }
    if (acquire->isVisible()) acquire->QDialog::done(QDialog::Rejected);
  }, 20000);
  ASSERT_TRUE(program.Choose({"File", "Acquire Samples..."}));
  ASSERT_TRUE(seen.acquire) << "the Acquire dialog opened";
  ASSERT_TRUE(seen.record) << "its Record button opened the record dialog";
  EXPECT_TRUE(seen.input.contains(QStringLiteral("in_1+in_2"))) << seen.input.toStdString();
  EXPECT_TRUE(seen.heard) << "the input carried the sine before Record";
  EXPECT_TRUE(seen.stillRecording) << "the take ran until Stop";
  EXPECT_GE(seen.recorded, wanted);
  EXPECT_TRUE(seen.saved) << "the gate made one region and To Sampler asked for its options";
  EXPECT_EQ(program.boxes.shown.size(), 0u) << (program.boxes.shown.empty() ? "" : QString::fromStdU16String(program.boxes.shown[0].text).toStdString());
  ASSERT_TRUE(program.PumpUntil([&] { return Entries(program, kNodeMemorySamples) == samplesBefore + 1; }));

  // The new sample of the bank holds the region's frames, and its file,
  // read by another reader, the sine at its pitch and levels.
  CCorvelData* bank = hub->DataManager()->GetBank();
  CCorvelSample* take = nullptr;
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
    if (auto* s = static_cast<CCorvelSample*>(bank->samples->GetAt(i)); s && s->GetFrameCount() > rate) take = s;
  ASSERT_NE(take, nullptr);
  EXPECT_GE(take->GetFrameCount(), wanted - static_cast<int64_t>(0.05 * rate)) << "the region holds the take less its gate's edges";
  EXPECT_LE(take->GetFrameCount(), seen.recorded);
  EXPECT_TRUE(take->IsStereo());
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(takes.path()))
    if (e.path().extension() == ".tmp") files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u) << "one region, one file";
  WaveRead wave;
  ASSERT_TRUE(ReadWave(files[0], &wave));
  EXPECT_EQ(wave.frames, take->GetFrameCount());
  EXPECT_EQ(wave.channels, 2);
  EXPECT_EQ(wave.rate, static_cast<int>(rate));
  const double level[2] = {JackPeer::kLeft, JackPeer::kRight};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c ? "right" : "left");
    EXPECT_NEAR(wave.hz[c], JackPeer::kHz, 0.1);
    EXPECT_NEAR(20 * std::log10(wave.peak[c] / level[c]), 0.0, 0.2) << "at the level played";
  }
  EXPECT_TRUE(program.Close());
}

namespace {
// The menu bar's titles, as the user reads them.
std::string MenuTitles(ProgramSession& program) {
  QStringList out;
  for (QAction* a : program.Frame()->menuBar()->actions()) out << ProgramSession::PlainText(a->text());
  return out.join(QStringLiteral(", ")).toStdString();
}
// The status bar's description of the node the frame shows, after its idle update.
std::string StatusDescription(ProgramSession& program) {
  CCorvelStatusBar* status = program.Frame()->StatusBar();
  status->UpdateIndicators([&](int id) { return program.Frame()->RouteUpdate(id); });
  return status->PaneText(CCorvelStatusBar::kPaneDescription).toStdString();
}
}  // namespace

// File > Acquire Samples... while the sample editor shows the bank's sample:
// a file loaded, cut by the gate and put To Sampler with a preset built from
// it. The frame then shows the new preset's globals, and its menus and the
// status bar's description are the preset's, as when the preset is chosen in
// the tree, not the sample editor's and the old sample's.
TEST(ProgramAcquire, AfterToSamplerTheMenusAndTheStatusFollowTheViewThatShows) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.Click(program.Entry(kNodeMemorySamples, 0)));
  ASSERT_NE(program.Shown<CCorvelSampleView>(), nullptr);
  const std::string editorMenus = MenuTitles(program);
  const std::string sampleStatus = StatusDescription(program);
  const size_t presetsBefore = Entries(program, kNodeMemoryPresets);

  TempDir waves;
  program.files.answers.push_back({WriteSine(waves / "tone.wav", 440, 22050)});
  bool loaded = false, saved = false;
  program.WhenModal([&](QWidget* modal) {
    auto* acquire = dynamic_cast<CAcquireDialog*>(modal);
    if (!acquire) return;
    loaded = ClickButton(acquire, "&Load...") && acquire->Source() && ClickButton(acquire, "&Apply") &&
             acquire->ItemCount() == 1;
    program.WhenModal([&](QWidget* save) {
      if (save->windowTitle() != QStringLiteral("Save Samples")) return;
      for (QCheckBox* box : save->findChildren<QCheckBox*>())
        if (box->text() == QStringLiteral("&Build Preset")) box->setChecked(true);
      if (QPushButton* ok = ButtonOf(save, "OK")) {
        saved = true;
        ok->click();
      }
    });
    if (loaded) ClickButton(acquire, "To &Sampler...");
    ClickButton(acquire, "&Done");
    if (acquire->isVisible()) acquire->QDialog::done(QDialog::Rejected);
  });
  ASSERT_TRUE(program.Choose({"File", "Acquire Samples..."}));
  ASSERT_TRUE(loaded) << "the file loaded and the gate made one region";
  ASSERT_TRUE(saved) << "To Sampler asked for its options";
  ASSERT_TRUE(program.PumpUntil([&] { return Entries(program, kNodeMemoryPresets) == presetsBefore + 1; }));
  program.Pump(10);

  auto* globals = program.Shown<CCorvelPresetGlobalsView>();
  ASSERT_NE(globals, nullptr) << "the new preset's globals show";
  const std::string menus = MenuTitles(program);
  const std::string status = StatusDescription(program);
  EXPECT_TRUE(program.Screenshot("program-acquire-to-sampler.png"));
  // As the tree shows the same preset when it is chosen there.
  CCorvelUiBridge* shown = globals->BoundUi();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(program.ClickMemory());
  QTreeWidgetItem* item = program.Tree()->FindItem(shown->Node());
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(program.Click(item));
  ASSERT_NE(program.Shown<CCorvelPresetGlobalsView>(), nullptr);
  EXPECT_EQ(program.Shown<CCorvelPresetGlobalsView>()->BoundUi(), shown);
  EXPECT_EQ(menus, MenuTitles(program));
  EXPECT_NE(menus, editorMenus) << "the sample editor's menus went with it";
  EXPECT_EQ(status, StatusDescription(program));
  EXPECT_NE(status, sampleStatus) << "the old sample's description went with its view";
  EXPECT_TRUE(program.Close());
}

// The sample editor over the bank's sine while the program's JACK server
// goes away and comes back: once the program plays again the waveform is
// drawn as it was before, not the flat line of a sample it let go, without
// the sample being chosen again.
namespace {
// What the screen shows of a widget of the program's frame, as it was last
// painted there (a grab of the widget would paint it afresh).
QImage OnScreen(ProgramSession& program, const QWidget* w) {
  program.Pump(10);
  const QPoint at = w->mapTo(program.Frame(), QPoint(0, 0));
  return QGuiApplication::primaryScreen()->grabWindow(program.Frame()->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}
}  // namespace

// Drags and clicks in the sample editor's waveform, as the user makes them
// with the mouse: after each, SEL START and SEL END hold the display's
// selection, or "--" when a plain click left none, and the screen shows it.
TEST(ProgramSampleEditor, TheSelectionFieldsShowTheSelectionAfterEachClick) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.Click(program.Entry(kNodeMemorySamples, 0)));
  auto* view = program.Shown<CCorvelSampleView>();
  ASSERT_NE(view, nullptr);
  const CCorvelSampleView::Controls& c = view->Ctl();
  CWaveformDisplay* d = c.display;
  ASSERT_TRUE(program.Frame()->rect().contains(QRect(c.selEndField->mapTo(program.Frame(), QPoint(0, 0)), c.selEndField->size())))
      << "the fields are inside the frame";
  const int y = d->height() / 4;  // the upper channel's row: both channels stay selected above its lower quarter
  const auto x = [&](double fraction) { return static_cast<int>(d->width() * fraction); };
  const auto fields = [&] { return (c.selStartField->text() + " .. " + c.selEndField->text()).toStdString(); };
  const auto selection = [&] {
    if (d->SelectionStart() < 0) return std::string("-- .. --");
    return std::to_string(d->SelectionStart()) + " .. " + std::to_string(d->SelectionEnd());
  };
  QString shownText[2] = {c.selStartField->text(), c.selEndField->text()};
  QImage shownImage[2] = {OnScreen(program, c.selStartField), OnScreen(program, c.selEndField)};
  struct Step {
    const char* what;
    double from, to;  // where the button goes down and comes up
    Qt::KeyboardModifiers keys;
    bool selects;
  };
  for (const Step& step : {Step{"a drag", 0.2, 0.5, {}, true}, Step{"a click", 0.7, 0.7, {}, false},
                           Step{"a shift-click from the cursor", 0.3, 0.3, Qt::ShiftModifier, true},
                           Step{"a drag the other way", 0.6, 0.1, {}, true},
                           Step{"a click inside it", 0.4, 0.4, {}, false}}) {
    SCOPED_TRACE(step.what);
    QTest::mousePress(d, Qt::LeftButton, step.keys, QPoint(x(step.from), y));
    if (step.to != step.from) QTest::mouseMove(d, QPoint(x(step.to), y));
    QTest::mouseRelease(d, Qt::LeftButton, step.keys, QPoint(x(step.to), y));
    program.Pump();
    EXPECT_EQ(d->SelectionStart() >= 0, step.selects);
    EXPECT_EQ(fields(), selection()) << "the fields hold the selection as the display has it";
    // What the screen shows of each field changes with its text.
    for (int i = 0; i < 2; ++i) {
      CSampleEditorLargeEdit* field = i ? c.selEndField : c.selStartField;
      const QImage now = OnScreen(program, field);
      if (field->text() != shownText[i]) EXPECT_FALSE(now == shownImage[i]) << "the screen still shows " << shownText[i].toStdString();
      shownText[i] = field->text();
      shownImage[i] = now;
    }
  }
  EXPECT_TRUE(program.Screenshot("sample-editor-fields-after-clicks.png"));
  EXPECT_TRUE(program.Close());
}

namespace {
// The sine bank with a sample longer than the streaming's preroll in slot 1:
// three seconds of a sine whose level rises, so that every stretch of it
// draws differently.
constexpr int kLongFrames = 44100 * 3;
int SaveLongSineBank(const fs::path& path) {
  return SineBank::SaveWith(path, SineBank::MakeStereo(kLongFrames, [](int f) {
    return (0.1 + 0.8 * std::clamp(f, 0, kLongFrames) / kLongFrames) * std::sin(2 * M_PI * 441.0 * f / 44100);
  }));
}
}  // namespace

TEST(ProgramJackRestart, TheSampleEditorDrawsItsSampleAgainWhenTheServerComesBack) {
  JackServerScope server("tarrow-program-back-");
  TARROW_REQUIRE_JACK_SERVER(server);
  ProgramSession program(server.Name().c_str());
  ASSERT_TRUE(program.Start(&SaveLongSineBank));
  ASSERT_TRUE(program.Hub()->DataManager()->IsStreaming()) << "the long sample streams from its pool file";
  ASSERT_NE(PlayingDriver(program), nullptr);
  ASSERT_TRUE(program.Click(program.Entry(kNodeMemorySamples, 0)));
  auto* view = program.Shown<CCorvelSampleView>();
  ASSERT_NE(view, nullptr);
  CWaveformDisplay* display = view->Ctl().display;
  program.Pump(10);
  const auto onScreen = [&] { return OnScreen(program, display); };
  const QImage before = onScreen();

  server.Stop();
  ASSERT_TRUE(program.PumpUntil([&] { return program.App()->Document()->WaitingForServer(); }, 10000));
  // Without an engine the view holds no frames: what a flat line looks like here.
  const QImage waiting = onScreen();
  ASSERT_FALSE(waiting == before);
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(program.PumpUntil([&] { return !program.App()->Document()->WaitingForServer(); }, 20000))
      << "the program found the server again";
  ASSERT_NE(PlayingDriver(program), nullptr);
  ASSERT_EQ(program.Shown<CCorvelSampleView>(), view) << "the same view goes on showing the sample";
  ASSERT_NE(view->EditSample(), nullptr) << "the view holds the sample's frames again";
  EXPECT_EQ(display->FrameCount(), kLongFrames);
  const QImage after = onScreen();
  EXPECT_TRUE(after == before) << "the waveform is drawn as before, not a flat line";
  EXPECT_TRUE(program.Screenshot("sample-editor-after-the-server-came-back.png"));
  EXPECT_TRUE(program.Close());
}

// A 196 Hz sine imported by pitch, its zone stretched up and down, its
// preset on the channel the floating keyboard plays: its original key
// sounds 196 Hz at the program's outputs, and the keys an octave either
// side an octave higher and lower.
TEST(ProgramImport, AZoneKeyedByPitchSoundsAtThePitchOfItsKeys) {
  JackServerScope server("tarrow-program-pitch-");
  TARROW_REQUIRE_JACK_SERVER(server);
  ProgramSession program(server.Name().c_str());
  ASSERT_TRUE(program.Start());
  OsJackDriver* jack = PlayingDriver(program);
  ASSERT_NE(jack, nullptr);
  JackPeer peer;
  ASSERT_TRUE(peer.Ok()) << "status " << peer.Status();
  ASSERT_TRUE(peer.ListenTo(jack->PortName(false, 0), jack->PortName(false, 1)));
  TempDir waves;
  std::map<QString, QString> listed;
  ASSERT_TRUE(ImportByPitch(program, {WriteSine(waves / "g.wav", 196.0, 2 * 44100)}, &listed, "Up and Down"));
  EXPECT_EQ(listed["g.wav"], FormatNoteName(55));
  ASSERT_TRUE(program.PumpUntil([&] { return Entries(program, kNodeMemoryPresets) == 2; }));
  CorvelNexus* hub = program.Hub();
  hub->SetChannelPreset(1, hub->CurrentMidiChannel(), true);
  program.Key(Qt::Key_F9);
  auto* keyboard = dynamic_cast<CFloatingKeyboardDialog*>(program.Frame()->FloatingKeyboard());
  ASSERT_NE(keyboard, nullptr) << "F9 shows the keyboard";
  CDibStateKeyboard* keys = keyboard->Keyboard();
  const double rate = peer.Rate();
  struct Case {
    int key;
    double hz;
  };
  for (const Case& c : {Case{55, 196.0}, Case{67, 392.0}, Case{43, 98.0}}) {
    SCOPED_TRACE(c.key);
    const QRect rect = keys->GetKeyRect(c.key);
    ASSERT_FALSE(rect.isEmpty()) << "the keyboard shows the key";
    const QPoint at(rect.center().x(), rect.bottom() - 4);
    peer.Record();
    QTest::mousePress(keys, Qt::LeftButton, {}, at);
    // Held until a second of the note has reached the peer.
    ASSERT_TRUE(program.PumpUntil([&] { return peer.Kept() >= static_cast<size_t>(rate); }, 20000));
    QTest::mouseRelease(keys, Qt::LeftButton, {}, at);
    program.Pump();
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side);
      std::vector<float> x = peer.KeptInput(side);
      // The sounding stretch: from the first frame above a hundredth on.
      const auto onset = std::find_if(x.begin(), x.end(), [](float v) { return std::fabs(v) > 0.01f; });
      ASSERT_NE(onset, x.end()) << "the key sounded";
      const std::vector<float> sounding(onset + static_cast<long>(0.05 * rate), x.end());
      ASSERT_GT(sounding.size(), static_cast<size_t>(0.5 * rate));
      EXPECT_NEAR(MedianCrossingHz(sounding, rate), c.hz, c.hz * 0.001) << "within two cents";
    }
    // The note has ended before the next one is measured.
    program.PumpUntil([&] {
      peer.Record();
      program.PumpUntil([&] { return peer.Kept() >= 2048; }, 2000);
      const std::vector<float> tail = peer.KeptInput(0);
      return std::all_of(tail.begin(), tail.end(), [](float v) { return std::fabs(v) < 1e-4f; });
    }, 10000);
  }
  EXPECT_TRUE(program.Close());
}

// --- the sample editor and the auditions of its sample ----------------------------------------


// The sample editor shows a sample that the browser auditions (the tree's
// Audition plays the bank sample itself, not the editor's copy of it): the
// editor's Stop ends that audition as it ends its own, and leaves the edit
// cursor where the playing stood.
TEST(ProgramSampleEditor, StopEndsTheBrowsersAuditionOfTheSampleShownAndLeavesTheCursorWhereItPlayed) {
  JackServerScope server("tarrow-program-stop-");
  TARROW_REQUIRE_JACK_SERVER(server);
  ProgramSession program(server.Name().c_str());
  JackPeer peer;
  ASSERT_TRUE(StartListened(program, [](const fs::path& path) { return SineBank::SaveLong(path, 20); }, peer));
  const size_t rate = static_cast<size_t>(peer.Rate());
  // The level of the left output over a quarter of a second, from a tenth of a second on.
  const auto level = [&] {
    peer.Record();
    EXPECT_TRUE(program.PumpUntil([&] { return peer.Kept() >= rate / 10 + rate / 4; }, 20000));
    return RmsDb(peer.KeptInput(0), rate / 10, rate / 10 + rate / 4);
  };

  QTreeWidgetItem* item = program.Entry(kNodeMemorySamples, 0);
  ASSERT_TRUE(program.Click(item));
  auto* view = program.Shown<CCorvelSampleView>();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->EditSample(), nullptr);
  CCorvelRTAudition* player = program.Hub()->AuditionPlayer();
  ASSERT_NE(player, nullptr);

  ASSERT_TRUE(program.ChooseFromTreeMenu(item, "Audition"));
  ASSERT_TRUE(program.PumpUntil([&] { return player->PlayPosition() > SineBank::kSampleRate / 2; }, 20000))
      << "the browser's audition plays";
  ASSERT_NE(CorvelCurrentAuditionSample(), nullptr);
  EXPECT_NE(CorvelCurrentAuditionSample(), static_cast<CCorvelSample*>(view->EditSample())) << "the bank sample plays";
  EXPECT_GT(level(), -40.0) << "it sounds";

  const double before = player->PlayPosition();
  ASSERT_TRUE(program.Choose({"Transport", "Stop"}));
  EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr) << "the editor's Stop ended the audition";
  EXPECT_LT(level(), -90.0) << "and nothing sounds";
  const int cursor = view->Ctl().display->EditCursor();
  EXPECT_GE(cursor, static_cast<int>(before));
  EXPECT_LT(cursor, static_cast<int>(before) + 2 * SineBank::kSampleRate) << "the cursor stands where the audition stopped";
  EXPECT_EQ(view->Ctl().overview->EditCursor(), cursor);
  EXPECT_TRUE(program.Screenshot("program-sample-editor-stopped.png"));
  EXPECT_TRUE(program.Close());
}

// Every edit of the sample's frames tells the progress window what is being done.
TEST(ProgramSampleEditor, AnEditOfTheSampleSaysSoInTheProgressWindow) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.Click(program.Entry(kNodeMemorySamples, 0)));
  ASSERT_NE(program.Shown<CCorvelSampleView>(), nullptr);
  VCorvelFrameProgressWindow* frameProgress = program.Frame()->ProgressWindow();
  auto* progress = frameProgress ? dynamic_cast<CProgressWnd*>(frameProgress->Window()) : nullptr;
  ASSERT_NE(progress, nullptr);
  const std::string said = "Processing sample...";
  ASSERT_NE(progress->Text().toStdString(), said);
  ASSERT_TRUE(program.Choose({"Sample Edit", "Swap Channels"}));
  EXPECT_EQ(progress->Text().toStdString(), said);
  EXPECT_TRUE(program.MenuItem({"Edit", "Undo"}) && program.MenuItem({"Edit", "Undo"})->isEnabled()) << "the edit was made";
  EXPECT_TRUE(program.Close());
}

// --- a master reverb set up in the multisetup ---------------------------------------------

namespace {
double Rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from; i < to && i < x.size(); ++i, ++n) sum += double(x[i]) * x[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}
}  // namespace

// As a musician sets a master reverb up in the multisetup: AUX FX 1 is the
// Reverb at a full wet mix and aux bus 1 goes to the first output pair; its
// bypass switch is dark, so the reverb runs, and a note sent to it rings on
// after its release. Pressed, the switch lights and says it bypasses the
// effect: the same note then ends in silence.
TEST(ProgramMultisetup, AMasterReverbRingsOnAfterTheNoteUntilItsBypassSwitchIsLit) {
  JackServerScope server("tarrow-program-reverb-");
  TARROW_REQUIRE_JACK_SERVER(server);
  ProgramSession program(server.Name().c_str());
  JackPeer peer;
  ASSERT_TRUE(StartListened(program, SineBank::SaveSendingToAux1, peer));
  CorvelNexus* hub = program.Hub();
  hub->SetChannelPreset(0, hub->CurrentMidiChannel(), true);

  ASSERT_TRUE(program.ClickMemory());
  auto* view = program.Shown<CCorvelMultisetupView>();
  ASSERT_NE(view, nullptr) << "the sampler's memory shows the multisetup";
  const CCorvelMultisetupView::EffectRow& row = view->Ctl().effects[0];
  // Aux bus 1 has no outputs at first.
  ASSERT_NE(view->Ctl().auxOutputButton[0], nullptr);
  EXPECT_EQ(view->Ctl().auxOutputButton[0]->Value(0).AsInt(), -1);
  ASSERT_TRUE(SetUpMasterReverb(program, *view));
  EXPECT_EQ(row.bypass->Value(0).AsInt(), 0) << "dark: the effect runs";
  EXPECT_TRUE(row.bypass->toolTip().contains(QStringLiteral("bypassed")));
  EXPECT_TRUE(program.Screenshot("program-multisetup-reverb.png"));

  program.Key(Qt::Key_F9);
  auto* keyboard = dynamic_cast<CFloatingKeyboardDialog*>(program.Frame()->FloatingKeyboard());
  ASSERT_NE(keyboard, nullptr) << "F9 shows the keyboard";
  CDibStateKeyboard* keys = keyboard->Keyboard();
  const QRect rect = keys->GetKeyRect(60);
  ASSERT_FALSE(rect.isEmpty());
  const QPoint at(rect.center().x(), rect.bottom() - 4);
  const size_t rate = static_cast<size_t>(peer.Rate());
  // The level, at both outputs, of the quarter second that starts a tenth of
  // a second after the note's release (20 ms) has ended.
  auto tailAfterANote = [&](double* held) {
    peer.Record();
    QTest::mousePress(keys, Qt::LeftButton, {}, at);
    EXPECT_TRUE(program.PumpUntil([&] { return peer.Kept() >= rate / 2; }, 20000));
    QTest::mouseRelease(keys, Qt::LeftButton, {}, at);
    const size_t released = peer.Kept();
    EXPECT_TRUE(program.PumpUntil([&] { return peer.Kept() >= released + rate; }, 20000));
    double tail = 0;
    *held = 0;
    for (int side = 0; side < 2; ++side) {
      const std::vector<float> x = peer.KeptInput(side);
      *held = std::max(*held, Rms(x, rate / 4, released));
      tail = std::max(tail, Rms(x, released + rate / 10 + rate / 50, released + rate / 10 + rate / 50 + rate / 4));
    }
    return tail;
  };
  double held = 0;
  const double ringing = tailAfterANote(&held);
  EXPECT_GT(held, 0.01) << "the note sounded";
  EXPECT_GT(20 * std::log10(ringing + 1e-30), -50.0) << "the reverb rings on after the note";
  // Its tail has died away before the next note.
  program.PumpUntil([] { return false; }, 3000);

  QTest::mouseClick(row.bypass, Qt::LeftButton);
  program.Pump();
  EXPECT_EQ(row.bypass->Value(0).AsInt(), 1) << "lit: bypassed";
  const double bypassed = tailAfterANote(&held);
  EXPECT_GT(held, 0.01) << "the dry note still sounds";
  EXPECT_LT(bypassed, 1e-5) << "a bypassed reverb adds no tail";
  view->ChooseEffectTab(1);
  program.Pump();
  EXPECT_TRUE(view->grab().save(
      QString::fromStdString((fs::path(TARROW_BINARY_DIR) / "screenshots" / "program-multisetup-reverb-bypassed.png").string())));
  EXPECT_TRUE(program.Close());
}
