// The section clipboard and the template commands of an editor view over a
// real bank: copy by position, paste and apply as one undo step each, the
// template list of the menus, and saving a section as a template file.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/CorvelAppSettings.h"
#include "app/CorvelCommandTarget.h"
#include "model/CorvelParamIds.h"
#include "os/OsRegistry.h"
#include "support/TestDirs.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "tests/views/EditorViewRig.h"
#include "views/templates/TemplateFile.h"
#include "views/templates/TemplateStore.h"
#include "support/Screenshots.h"

using namespace CorvelParamId;

namespace {

using V = ControlValue;

// The last argument is fixed at 0, so each id made here differs only by parameter number and
// preset.
uint64_t Id(int parameter, uint16_t preset = 0) { return MakeEditorParamId(parameter, preset, 0); }
const QString kTuningFormat = QStringLiteral("Tuning::CCorvelEditorView::Value");

// Builds the clipboard block by hand so the paste test does not depend on OnCopy. Each value takes
// 16 bytes: its kind as a little-endian int32 at offset 0, four zero bytes, then the 8 payload
// bytes at offset 8. Two values give 32 bytes, and an empty list gives an empty block.
QByteArray Records(const std::vector<V>& values) {
  QByteArray block;
  for (const V& v : values) {
    char r[16] = {};
    qToLittleEndian<int32_t>(v.kind, r);
    std::memcpy(r + 8, v.payload, 8);
    block.append(r, 16);
  }
  return block;
}

// A view over preset 0 with titled sections, the other preset's knob out of
// the tuning section, and templates in a documents folder of the test's own.
struct ClipboardRig {
  // Declared ahead of v because members are initialised in declaration order and v refers to the
  // view that r creates.
  EditorRig r;
  TestEditorView& v;
  TempDir docs;
  ClipboardRig() : v(*r.view) {
    // Set before a template is touched, so each rig starts with an empty template folder, even
    // inside a loop of cases.
    setenv("XDG_DOCUMENTS_DIR", docs.path().c_str(), 1);
    // A section's title is both its clipboard format and its template kind. The key -1 stands for
    // no single section, so templates saved with -1 are of kind Preset.
    v.titles = {{1, u"Tuning"}, {2, u"Key Window"}, {-1, u"Preset"}};
    r.window.show();
    v.otherVolume->hide();
    // The clipboard is shared by the whole process. A tuning block left by an earlier test would
    // otherwise make CanPaste true here.
    QGuiApplication::clipboard()->clear();
  }
  ~ClipboardRig() {
    unsetenv("XDG_DOCUMENTS_DIR");
    // The dialog hooks are static and their lambdas capture a test's locals by reference, so they
    // must not outlive the test that set them.
    CCorvelEditorView::SetTemplateDialogs({}, {});
  }
  // Writes both parameters through the view in a single call. The two arrays run in parallel, and
  // the 2 is their common length.
  void Set(uint16_t preset, int transpose, float volume) {
    const uint64_t ids[] = {Id(kPresetTranspose, preset), Id(kPresetVolume, preset)};
    const V values[] = {V::Int(transpose), V::Float(volume)};
    v.ChangeParameters(ids, values, 2, kNotifyClicked, nullptr);
  }
  // Reads the bank rather than a control, so a check fails if only the display was changed.
  int Transpose(uint16_t preset) { return BankPresetValue(r.rig, preset, kPresetTranspose).AsInt(); }
  float Volume(uint16_t preset) { return BankPresetValue(r.rig, preset, kPresetVolume).AsFloat(); }
  // Moves the same view to another preset; the clipboard and the template folder stay as they are.
  // Paste goes by position, so the knob is hidden again to leave the tuning section with the same
  // two controls as when it was copied.
  void BindTo(uint16_t preset) {
    v.BindNodeView(PresetUi(r.rig, preset));
    v.otherVolume->hide();
  }
};

}  // namespace

// Copies from preset 0, checks the raw bytes, then pastes into preset 1 through the same view.
// Going by position rather than by identifier is what lets the values land on a preset whose ids
// differ.
TEST(SectionClipboard, ACopiedSectionPastesIntoAnotherObjectAsOneStep) {
  ClipboardRig c;
  c.Set(0, 5, -6.0f);
  // Put there before the copy, to show that OnCopy adds its format to the clipboard's content
  // instead of replacing it.
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  c.v.SelectSection(0);
  c.v.OnCopy();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(kTuningFormat));
  EXPECT_EQ(data->text(), QStringLiteral("kept")) << "other formats stay on the clipboard";
  // Two records in identifier order: transpose (int 5), volume (float -6), by the bytes.
  const QByteArray block = data->data(kTuningFormat);
  ASSERT_EQ(block.size(), 32);
  EXPECT_EQ(qFromLittleEndian<int32_t>(block.constData()), kCorvelValueInt);
  // The first record's payload begins at byte 8. The second record begins at 16 with its kind, and
  // its payload follows at 24.
  EXPECT_EQ(qFromLittleEndian<int32_t>(block.constData() + 8), 5);
  EXPECT_EQ(qFromLittleEndian<int32_t>(block.constData() + 16), kCorvelValueFloat);
  float f;
  // A float fills only the first 4 of the 8 payload bytes.
  std::memcpy(&f, block.constData() + 24, 4);
  EXPECT_FLOAT_EQ(f, -6.0f);

  c.BindTo(1);
  // Counted after Set has made its own change, so the difference below belongs to the paste alone.
  const size_t steps = c.r.rig.hub->HistorySize();
  c.v.SelectSection(1);
  EXPECT_FALSE(c.v.CanPaste()) << "a section of another title has another format";
  c.v.SelectSection(0);
  ASSERT_TRUE(c.v.CanPaste());
  c.v.OnPaste();
  EXPECT_EQ(c.r.rig.hub->HistorySize(), steps + 1);
  EXPECT_EQ(c.Transpose(1), 5);
  EXPECT_NEAR(c.Volume(1), -6.0f, 1e-3);
  // The control must follow the bank as well, since the user sees the control.
  EXPECT_EQ(c.v.transpose->Value(0), V::Int(5));
  EXPECT_EQ(c.v.appliedSections, std::vector<int>{0});
  // A single Undo brings back both of preset 1's earlier values, 0 and -12, which shows that the
  // two changes were recorded together.
  ASSERT_TRUE(c.r.rig.hub->Undo());
  EXPECT_EQ(c.Transpose(1), 0);
  EXPECT_NEAR(c.Volume(1), -12.0f, 1e-3);
  EXPECT_EQ(c.Transpose(0), 5) << "the source is untouched";
}

// Pastes hand-made blocks into preset 0. The expected values show the limits: transpose runs from
// -24 to 24 and volume from -96 to 10. A block with too few records is refused as a whole, so the
// 3 in the one-record case never reaches transpose.
TEST(SectionClipboard, PastedValuesAreHeldInsideTheControlsLimits) {
  struct Case {
    const char* what;
    std::vector<V> records;
    int transpose;
    float volume;
    bool pasted;
  };
  // A NaN fails every ordered comparison, so a plain range check could let it through. Here it
  // must end at the upper limit, 10.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The cases that paste nothing expect 0 and 0.0, which are preset 0's own values in a new rig.
  const Case cases[] = {
      {"above the maximum", {V::Int(99), V::Float(50.0f)}, 24, 10.0f, true},
      {"below the minimum", {V::Int(-99), V::Float(-1000.0f)}, -24, -96.0f, true},
      {"not a number counts as above", {V::Int(3), V::Float(nan)}, 3, 10.0f, true},
      {"fewer records than values", {V::Int(3)}, 0, 0.0f, false},
      {"no records", {}, 0, 0.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new rig for each case gives an empty history and unchanged values, so the history count
    // can be compared with plain 1 or 0.
    ClipboardRig c;
    // The clipboard takes ownership of this object in setMimeData, so the test must not delete it.
    auto* data = new QMimeData;
    data->setData(kTuningFormat, Records(k.records));
    QGuiApplication::clipboard()->setMimeData(data);
    c.v.SelectSection(0);
    // Called without asking CanPaste first, so OnPaste itself has to turn down the short blocks.
    c.v.OnPaste();
    EXPECT_EQ(c.r.rig.hub->HistorySize(), k.pasted ? 1u : 0u);
    EXPECT_EQ(c.Transpose(0), k.transpose);
    EXPECT_NEAR(c.Volume(0), k.volume, 1e-3);
  }
  // No current section: copy and paste do nothing.
  ClipboardRig c;
  // The new rig has just cleared the clipboard, so a tuning block found below could only come from
  // this OnCopy.
  c.v.SelectSection(-1);
  c.v.OnCopy();
  const QMimeData* after = QGuiApplication::clipboard()->mimeData();
  // mimeData may be null when the clipboard is empty, hence the guard before hasFormat.
  EXPECT_FALSE(after && after->hasFormat(kTuningFormat));
  CorvelCommandUpdate u;
  u.id = CCorvelEditorView::kCmdCopy;
  // The true result means the view handles the command; whether the command can be used is
  // reported separately in enabled.
  ASSERT_TRUE(c.v.OnUpdateCommand(&u));
  EXPECT_FALSE(u.enabled);
}

// Saves preset 0's tuning section by command, then applies it to preset 1 from the menu. The
// values in the file are keyed by parameter number without a preset, so they fit whichever preset
// the view is bound to.
TEST(SectionTemplates, ASavedSectionTemplateAppliesToAnotherObjectAsOneStep) {
  ClipboardRig c;
  c.Set(0, 7, -3.0f);
  std::u16string askedKind;
  CCorvelEditorView::SetTemplateDialogs(
      [&](QWidget*, const std::u16string& kind, std::u16string* name) {
        // The dialog is told the section's title, which becomes the folder the template is saved
        // in.
        askedKind = kind;
        *name = u"Warm";
        // True means the user accepted the name; the false in the later stub is a cancel.
        return true;
      },
      {});
  c.v.SelectSection(0);
  ASSERT_TRUE(c.v.OnCommand(CCorvelEditorView::kCmdSaveSectionTemplate));
  EXPECT_EQ(askedKind, u"Tuning");
  // Read straight from disk, so the file is checked apart from the view's menu and apply code.
  TemplateEntry saved;
  saved.module = u"Tuning";
  saved.name = u"Warm";
  ASSERT_EQ(LoadTemplateFile(saved), kTemplateOk);
  ASSERT_EQ(saved.values.size(), 2u);
  EXPECT_EQ(saved.values[kPresetTranspose], V::Int(7));
  EXPECT_NEAR(saved.values[kPresetVolume].AsFloat(), -3.0f, 1e-4);

  // A template may hold a number the section does not bind: it goes to the object all the same.
  TemplateEntry extra;
  extra.module = u"Tuning";
  extra.name = u"Wide";
  extra.SetValue(kPresetTranspose, V::Int(-2));
  extra.SetValue(kWindowLow, V::Int(20));
  ASSERT_EQ(SaveTemplateFile(extra), kTemplateOk);

  c.BindTo(1);
  c.v.SelectSection(0);
  QMenu menu;
  // Stands in for the resource menu: 40100 is the placeholder that the template list replaces, and
  // the others are fixed commands.
  for (int id : {40100, 32909, 32833, 32778}) menu.addAction(QString::number(id))->setData(id);
  c.v.UpdateTemplateMenu(&menu, CCorvelEditorView::kCmdSectionTemplateFirst, 0, true);
  EXPECT_EQ(CCorvelEditorView::SharedTemplateList(), (std::vector<std::u16string>{u"Warm", u"Wide"}));
  // Warm and Wide replace the placeholder, 32833 and 32778 stay, and 32909 goes because there are
  // fewer than twenty templates: 2 + 2 = 4.
  ASSERT_EQ(menu.actions().size(), 4);
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Warm"));
  // List entries are numbered upwards from 40100 by position, so the second one carries 40101.
  EXPECT_EQ(menu.actions()[1]->data().toInt(), 40101);

  const size_t steps = c.r.rig.hub->HistorySize();
  // The command id is turned back into a position in the shared list: 40100 - 40100 = 0 is Warm,
  // and 40101 below is Wide.
  ASSERT_TRUE(c.v.OnCommand(40100));
  EXPECT_EQ(c.r.rig.hub->HistorySize(), steps + 1);
  EXPECT_EQ(c.Transpose(1), 7);
  EXPECT_NEAR(c.Volume(1), -3.0f, 1e-3);
  ASSERT_TRUE(c.v.OnCommand(40101));
  EXPECT_EQ(c.r.rig.hub->HistorySize(), steps + 2);
  EXPECT_EQ(c.Transpose(1), -2);
  // The tuning section has no control for this number, so only the bank can show that it arrived.
  EXPECT_EQ(BankPresetValue(c.r.rig, 1, kWindowLow).AsInt(), 20);
  EXPECT_EQ(c.v.appliedSections, (std::vector<int>{0, 0}));
  // Takes back Wide alone, so preset 1 returns to Warm's 7. Preset 0 also reads 7, but from the
  // Set at the start.
  ASSERT_TRUE(c.r.rig.hub->Undo());
  EXPECT_EQ(c.Transpose(1), 7);
  EXPECT_EQ(c.Transpose(0), 7);

  // A cancelled save writes nothing.
  CCorvelEditorView::SetTemplateDialogs([](QWidget*, const std::u16string&, std::u16string*) { return false; }, {});
  // With -1 the kind is Preset, so that is the folder which must stay empty after the cancel.
  c.v.SaveTemplate(-1);
  std::vector<std::u16string> list;
  EXPECT_EQ(ScanTemplateFolder(u"Preset", list), 0);
  // "More Templates..." applies the chosen position; organizing applies nothing.
  int mode = -2;
  // The result is the position of the chosen template, or -1 for none. Position 0 is Warm in the
  // shared list. The mode tells the two commands apart: 0 for organizing, 1 for choosing.
  CCorvelEditorView::SetTemplateDialogs({}, [&](QWidget*, const std::u16string&, int m) {
    mode = m;
    return m == 1 ? 0 : -1;
  });
  c.v.OnCommand(CCorvelEditorView::kCmdOrganizeTemplates);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(c.Transpose(1), 7);
  c.v.OnCommand(CCorvelEditorView::kCmdMoreTemplates);
  EXPECT_EQ(mode, 1);
  // Two templates were applied, one was undone and More Templates applied one again, which leaves
  // two steps. Organizing added none.
  EXPECT_EQ(c.r.rig.hub->HistorySize(), steps + 2);
}

// Walks the edge of the menu's limit. More Templates already appears at exactly twenty: 19
// templates give 19 entries without it, 20 give 20 entries with it, and 23 still give 20 entries.
TEST(SectionTemplates, TheMenuListsTwentyTemplatesAndMoreOnlyBeyond) {
  struct Case {
    int templates;
    int listed;
    bool more;
  };
  for (const Case& k : {Case{0, 0, false}, Case{19, 19, false}, Case{20, 20, true}, Case{23, 20, true}}) {
    SCOPED_TRACE(k.templates);
    ClipboardRig c;
    for (int i = 0; i < k.templates; ++i) {
      TemplateEntry e;
      e.module = u"Tuning";
      // Counting from 100 keeps every number at three digits, so the names sort in the order they
      // are made: t100 to t122 for 23 templates.
      e.name = u"t" + QString::number(100 + i).toStdU16String();
      // The entry holds no values, and saving it still succeeds; only its name matters to the
      // menu.
      ASSERT_EQ(SaveTemplateFile(e), kTemplateOk);
    }
    QMenu menu;
    for (int id : {40100, 32909, 32833}) menu.addAction(QString::number(id))->setData(id);
    c.v.SelectSection(0);
    c.v.UpdateTemplateMenu(&menu, CCorvelEditorView::kCmdSectionTemplateFirst, 0, true);
    int listed = 0;
    bool more = false, none = false;
    for (QAction* a : menu.actions()) {
      const int id = a->data().toInt();
      // The entry that stands for an empty list is told apart by its text, since its id alone
      // could make it count as a template.
      if (id >= 40100 && id < 40120 && a->text() != QStringLiteral("No Templates")) ++listed;
      if (a->text() == QStringLiteral("No Templates")) none = !a->isEnabled();
      more |= id == 32909;
    }
    EXPECT_EQ(listed, k.listed);
    EXPECT_EQ(more, k.more);
    EXPECT_EQ(none, k.templates == 0) << "a grayed No Templates";
    // The shared list keeps every template even when the menu shows only twenty, so with 23 the
    // last three can still be reached through More Templates.
    EXPECT_EQ(static_cast<int>(CCorvelEditorView::SharedTemplateList().size()), k.templates);
  }
}

TEST(SectionTemplates, TheMenuTextsNameTheCurrentSection) {
  ClipboardRig c;
  c.v.SelectSection(0);
  CorvelCommandUpdate save;
  save.id = CCorvelEditorView::kCmdSaveSectionTemplate;
  ASSERT_TRUE(c.v.OnUpdateCommand(&save));
  EXPECT_TRUE(save.enabled);
  // The text is optional. Falling back to an empty string makes a missing text fail the comparison
  // instead of throwing.
  EXPECT_EQ(save.text.value_or(QString()), QStringLiteral("&Save Tuning Template..."));
  QAction entry(QStringLiteral("x"));
  c.v.UpdateTemplatePopupEntry(&entry, 0, true);
  EXPECT_EQ(entry.text(), QStringLiteral("&Tuning Templates"));
  // With false as the last argument the entry loses the section's title and turns gray, even
  // though a section number is still passed.
  c.v.UpdateTemplatePopupEntry(&entry, 0, false);
  EXPECT_EQ(entry.text(), QStringLiteral("&Templates"));
  EXPECT_FALSE(entry.isEnabled());

  c.v.SelectSection(-1);
  // Starts from a blank update, so the enabled state and text of the first query cannot pass for
  // answers to the second.
  save = CorvelCommandUpdate{};
  save.id = CCorvelEditorView::kCmdSaveSectionTemplate;
  ASSERT_TRUE(c.v.OnUpdateCommand(&save));
  EXPECT_FALSE(save.enabled);
  EXPECT_EQ(save.text.value_or(QString()), QStringLiteral("&Save Template..."));
  CorvelCommandUpdate list;
  // Without a current section there is no kind to list, so the template range is disabled as well.
  list.id = CCorvelEditorView::kCmdSectionTemplateFirst;
  ASSERT_TRUE(c.v.OnUpdateCommand(&list));
  EXPECT_FALSE(list.enabled);
}

// The preset's menu in the frame's bar: its Templates popup names the
// current section and, as it opens, lists that section's templates.
TEST(SectionTemplates, TheBarsTemplatesPopupListsTheCurrentSectionsTemplates) {
  ClipboardRig c;
  for (const char16_t* name : {u"Bright", u"Dark"}) {
    TemplateEntry e;
    e.module = u"Tuning";
    e.name = name;
    ASSERT_EQ(SaveTemplateFile(e), kTemplateOk);
  }
  std::unique_ptr<QMenu> bar(CorvelLoadMenu(260));
  ASSERT_NE(bar, nullptr);
  // value(0) gives null on an empty menu bar, where indexing would run past the end; the assertion
  // below then stops the test.
  QMenu* preset = bar->actions().value(0) ? bar->actions().value(0)->menu() : nullptr;
  ASSERT_NE(preset, nullptr);
  QAction* entry = nullptr;
  for (QAction* a : preset->actions())
    if (a->menu()) entry = a;
  ASSERT_NE(entry, nullptr) << "a Templates sub-menu";
  QStringList resource;
  // Read before a popup is opened, so this is the order in the resource, with "-" for a separator.
  // The template list is later put in place of 40100.
  for (QAction* a : entry->menu()->actions()) resource << (a->isSeparator() ? QStringLiteral("-") : a->data().toString());
  EXPECT_EQ(resource, (QStringList{"40100", "32909", "-", "32833", "32778"}));
  c.v.SelectSection(0);
  // Works in the order a user opens the menus: the preset popup first, which names its Templates
  // entry, then the submenu, which fills itself with that section's templates.
  c.v.OnInitMenuPopup(preset);
  EXPECT_EQ(entry->text(), QStringLiteral("&Tuning Templates"));
  EXPECT_TRUE(entry->isEnabled());
  c.v.OnInitMenuPopup(entry->menu());
  QStringList listed;
  for (QAction* a : entry->menu()->actions())
    if (!a->isSeparator()) listed << a->text();
  EXPECT_EQ(listed, (QStringList{"Bright", "Dark", "&Save as Template...", "&Organize Templates..."}))
      << "fewer than twenty: no More Templates";
  EXPECT_EQ(CCorvelEditorView::SharedTemplateList(), (std::vector<std::u16string>{u"Bright", u"Dark"}));
  // Without a current section the popup stands grey.
  c.v.SelectSection(-1);
  // The entry's state is worked out as the preset popup opens, so it has to be opened again after
  // the section changes.
  c.v.OnInitMenuPopup(preset);
  EXPECT_FALSE(entry->isEnabled());
}

// Puts an old template straight into the settings store and never calls the conversion itself.
// Filling the menu must convert first and scan the folder afterwards, or Old Tune would be missing
// from the list.
TEST(SectionTemplates, OpeningTheMenuConvertsFirstFormatTemplatesBeforeListing) {
  ClipboardRig c;
  {
    OsRegistryKey k;
    ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, GetFamilyRegistryPath() + u"\\Templates\\Tuning", true), kOsRegOk);
    // An old template is a bare run of floats without names or kinds; the position alone tells
    // which parameter each one belongs to.
    const float values[] = {2.0f, 0.5f, -1.0f, 1.0f};
    ASSERT_EQ(k.SetValue(u"Old Tune", kOsRegBinary, values, sizeof values), kOsRegOk);
  }
  QMenu menu;
  menu.addAction(QStringLiteral("40100"))->setData(40100);
  c.v.UpdateTemplateMenu(&menu, CCorvelEditorView::kCmdSectionTemplateFirst, 0, true);
  EXPECT_EQ(CCorvelEditorView::SharedTemplateList(), std::vector<std::u16string>{u"Old Tune"});
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Old Tune"));
}

// Opens the real context menu with a scripted tracker, and keeps both a picture and the entry
// texts for checking.
TEST(SectionTemplates, ScreenshotOfTheSectionMenu) {
  ClipboardRig c;
  for (const char16_t* n : {u"Bright", u"Warm & Wide", u"Detuned"}) {
    TemplateEntry e;
    e.module = u"Tuning";
    e.name = n;
    ASSERT_EQ(SaveTemplateFile(e), kTemplateOk);
  }
  QImage shot;
  QStringList texts;
  // Takes the place of the popup's own event loop, so the test does not wait for a click.
  // Returning null means that nothing was chosen.
  CorvelSetMenuTracker([&](QMenu* popup, const QPoint&) -> QAction* {
    // The popup is never shown on screen, so it has to be styled and sized here before it is
    // grabbed.
    popup->ensurePolished();
    popup->adjustSize();
    shot = popup->grab().toImage();
    texts.clear();
    for (QAction* a : popup->actions()) texts << a->text();
    return nullptr;
  });
  c.v.SelectSection(0);
  // Leaves a tuning block on the clipboard, so pasting is possible while the menu is built.
  c.v.OnCopy();
  c.v.OnContextMenu(c.v.mapToGlobal(QPoint(30, 40)));
  // The tracker captures shot and texts by reference, so it is removed before they go out of
  // scope.
  CorvelSetMenuTracker(nullptr);
  ASSERT_FALSE(shot.isNull());
  // Sorted, the names are Bright, Detuned and Warm & Wide, so the one with the ampersand stands at
  // position 2 of the menu.
  ASSERT_EQ(CCorvelEditorView::SharedTemplateList().size(), 3u);
  // An ampersand in a name is shown, not taken for a mnemonic.
  EXPECT_EQ(texts.value(2), QStringLiteral("Warm && Wide"));
  ASSERT_TRUE(shot.save(ScreenshotPath("tarrow_views_section_menu.png")));
}
