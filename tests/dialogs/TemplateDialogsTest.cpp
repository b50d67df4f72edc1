// The template dialogs over a documents folder of the test's own: what the
// save dialog refuses and asks, and what organising does to the kind's files
// and its table of contents.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

#include "app/CorvelMessageBox.h"
#include "dialogs/CorvelTemplateDialogs.h"
#include "resources/CorvelResources.h"
#include "tests/dialogs/DialogRig.h"
#include "views/base/CCorvelEditorView.h"
#include "views/templates/TemplateFile.h"
#include "views/templates/TemplateStore.h"

namespace {

// The one kind these tests save, scan and organise under. The save dialog builds its title from
// it, so the literal "Save Envelope Template" expected below has to change along with it.
constexpr char16_t kKind[] = u"Envelope";

// googletest builds a new fixture for each test, so dir_ is an empty folder each time and no test
// sees another's templates. Make fills the folder through the store, Listed reads it back from
// disk, and Select sets up what the buttons act on.
class TemplateDialogsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    DialogTestApplication();
    // setenv copies the string, so the temporary byte array may end with the statement. The final
    // 1 replaces a value the environment already holds.
    setenv("XDG_DOCUMENTS_DIR", QFile::encodeName(dir_.path()).constData(), 1);
    // The script reads answer when a question comes up, not when it is installed, so a test can
    // change its reply between two questions just by assigning the field.
    CorvelSetMessageBoxScript([this](const CorvelMessageBoxRequest& r) {
      messages.push_back(r.text);
      return answer;
    });
  }
  void TearDown() override {
    // The variable belongs to the whole process, and dir_ deletes its folder with the fixture;
    // left set, it would point later tests at a folder that is gone.
    unsetenv("XDG_DOCUMENTS_DIR");
    DialogTest::TearDown();
  }
  void Make(std::initializer_list<const char16_t*> names) {
    for (const char16_t* n : names) {
      TemplateEntry e;
      e.name = n;
      e.module = kKind;
      e.SetValue(3, ControlValue::Int(7));
      ASSERT_EQ(SaveTemplateFile(e), kTemplateOk);
    }
  }
  // Reads the folder anew on each call, so a check of the order sees what was written to disk and
  // not what a dialog still holds in memory.
  static std::vector<std::u16string> Listed() {
    std::vector<std::u16string> list;
    ScanTemplateFolder(kKind, list);
    return list;
  }
  // Clears first, so that exactly the given rows end up selected; an empty list leaves nothing
  // selected. The rows must exist, since item() returns null past the end.
  static void Select(QListWidget* list, std::initializer_list<int> rows) {
    list->clearSelection();
    for (int r : rows) list->item(r)->setSelected(true);
  }

  QTemporaryDir dir_;
  int answer = 0;
};

TEST_F(TemplateDialogsTest, SaveDialogOkFollowsTheNameAndAsksBeforeOverwriting) {
  Make({u"Pad"});
  struct Case {
    const char* typed;
    int answer;
    bool accepted;
    bool asked;
  } cases[] = {
      {"", 1205, false, false},
      {"Lead", 0, true, false},
      {"pad", 1206, false, true},   // differs in case only: asked, a new name chosen
      {"PAD", 1205, true, true},    // overwritten
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CSaveTemplateDialog d(nullptr, kKind);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Save Envelope Template"));
    // Still 1 after the "Lead" case was accepted: the dialog only hands back a name, and writing
    // the file is left to its caller.
    ASSERT_EQ(d.NameList()->count(), 1);
    messages.clear();
    answer = c.answer;
    d.NameEdit()->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(d.OkButton()->isEnabled(), *c.typed != 0);
    // Called directly and not through the button, so the empty name meets the refusal in accept()
    // itself although OK is disabled.
    d.accept();
    EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(!messages.empty(), c.asked);
    // The name comes back in the case it was typed: "PAD", not the "Pad" already on disk.
    if (c.accepted) EXPECT_EQ(d.Name(), QString::fromLatin1(c.typed).toStdU16String());
  }
}

TEST_F(TemplateDialogsTest, NamesRefuseTheCharactersNoFileNameHolds) {
  CSaveTemplateDialog d(nullptr, kKind);
  // Runs over the constant itself, so a character added to it is covered here without a change.
  for (char16_t c : std::u16string(kTemplateNameRefused)) EXPECT_FALSE(d.NameEdit()->Accepts(c));
  EXPECT_TRUE(d.NameEdit()->Accepts(u'a'));
}

TEST_F(TemplateDialogsTest, PickingANameInTheListFillsTheEdit) {
  Make({u"Pad", u"Bass"});
  CSaveTemplateDialog d(nullptr, kKind);
  ASSERT_EQ(d.NameList()->count(), 2);
  EXPECT_EQ(d.NameList()->item(0)->text(), QStringLiteral("Bass"));  // shown sorted
  // Row 1 is "Pad", although it was saved first, because the list is sorted.
  d.NameList()->setCurrentRow(1);
  EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Pad"));
  EXPECT_TRUE(Shot(d, "save_template"));
}

TEST_F(TemplateDialogsTest, SavingThroughTheViewsSeamWritesTheFileTheStoreLists) {
  std::u16string name;
  // Queued before the modal call below, which blocks: the timer fires inside the dialog's own
  // event loop, where activeModalWidget() finds it. The accept() is what lets the call return.
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<CSaveTemplateDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->NameEdit()->setText(QStringLiteral("Warm"));
    d->accept();
  });
  ASSERT_TRUE(CorvelAskTemplateName(nullptr, kKind, &name));
  EXPECT_EQ(name, u"Warm");
  TemplateEntry e;
  e.name = name;
  e.module = kKind;
  ASSERT_EQ(SaveTemplateFile(e), kTemplateOk);
  EXPECT_EQ(Listed(), std::vector<std::u16string>{u"Warm"});
}

TEST_F(TemplateDialogsTest, MoveButtonsFollowTheSelection) {
  Make({u"A", u"B", u"C"});
  CTemplateManagementDialog d(nullptr, kKind, CTemplateManagementDialog::kOrganize);
  // A selection moves only if there is a row beyond it in that direction, so with all three rows
  // selected neither move is possible. Rename wants exactly one item, Delete at least one.
  struct Case {
    std::initializer_list<int> rows;
    bool up, down, rename, del;
  } cases[] = {
      {{}, false, false, false, false},
      {{0}, false, true, true, true},
      {{2}, true, false, true, true},
      {{1}, true, true, true, true},
      {{0, 1, 2}, false, false, false, true},
  };
  for (const Case& c : cases) {
    Select(d.List(), c.rows);
    EXPECT_EQ(d.UpButton()->isEnabled(), c.up);
    EXPECT_EQ(d.DownButton()->isEnabled(), c.down);
    EXPECT_EQ(d.RenameButton()->isEnabled(), c.rename);
    EXPECT_EQ(d.DeleteButton()->isEnabled(), c.del);
  }
  EXPECT_TRUE(Shot(d, "organize_templates"));
}

TEST_F(TemplateDialogsTest, MovingABlockAndOkWriteTheNewOrder) {
  Make({u"1", u"2", u"3", u"4", u"5"});
  CTemplateManagementDialog d(nullptr, kKind, CTemplateManagementDialog::kOrganize);
  // Selects "2" and "4". The move takes the whole span from the first to the last selected row:
  // "1", just above it, goes below it, and the unselected "3" travels along. The selection stays
  // with its items, now in rows 0 and 2.
  Select(d.List(), {1, 3});
  d.MoveUp();
  EXPECT_EQ(d.Names(), (std::vector<std::u16string>{u"2", u"3", u"4", u"1", u"5"}));
  EXPECT_TRUE(d.List()->item(0)->isSelected());
  EXPECT_FALSE(d.List()->item(1)->isSelected());
  EXPECT_TRUE(d.List()->item(2)->isSelected());
  d.MoveDown();
  EXPECT_EQ(d.Names(), (std::vector<std::u16string>{u"1", u"2", u"3", u"4", u"5"}));
  // The order is back to where it began, yet Cancel stays disabled: having made a change counts,
  // not whether the names differ in the end.
  EXPECT_FALSE(d.CancelButton()->isEnabled());
  // Shown first, since isVisible() after the refused reject() would say nothing about a dialog
  // that never was visible.
  d.show();
  d.reject();  // refused once something changed
  EXPECT_TRUE(d.isVisible());
  // The span "2" to "4" goes down once more and "5" lands above it, giving 1, 5, 2, 3, 4.
  d.MoveDown();
  d.accept();
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"1", u"5", u"2", u"3", u"4"}));
}

TEST_F(TemplateDialogsTest, OrganizingStaysOpenThroughEveryChangeAndOkWritesTheOrder) {
  // As the user has it: the dialog runs modally, each button is clicked on the
  // shown window, and only OK ends it.
  Make({u"A", u"B", u"C", u"D"});
  answer = kIdsYes;
  std::vector<std::string> closedAfter;
  QTimer::singleShot(0, [&] {
    auto* d = dynamic_cast<CTemplateManagementDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    // Runs one change, then lets queued events through, so that a close that was only posted has
    // happened before the visibility is checked. The step's name is kept for the failure text.
    const auto step = [&](const char* what, const std::function<void()>& act) {
      act();
      QApplication::processEvents();
      if (!d->isVisible()) closedAfter.push_back(what);
    };
    step("move up", [&] { Select(d->List(), {2}); d->UpButton()->click(); });
    step("move down", [&] { Select(d->List(), {0}); d->DownButton()->click(); });
    step("rename", [&] { d->Rename(3, QStringLiteral("E")); });
    step("delete", [&] { Select(d->List(), {1}); d->DeleteButton()->click(); });
    EXPECT_FALSE(d->CancelButton()->isEnabled());
    EXPECT_TRUE(Shot(*d, "organize_templates_changed"));
    d->OkButton()->click();
  });
  // With 0 as the last argument the dialog organises, and the call returns -1 even after OK, as no
  // position is chosen. The last test passes 1 and gets the row.
  EXPECT_EQ(CorvelChooseTemplate(nullptr, kKind, 0), -1);
  // front() on an empty vector is undefined, but the streamed text is evaluated only when the
  // expectation fails, and then there is an entry.
  EXPECT_TRUE(closedAfter.empty()) << "closed itself after " << closedAfter.front();
  // C moved above B, then A below C; E renamed from D; A deleted.
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"C", u"B", u"E"}));
  EXPECT_TRUE(std::filesystem::exists(TemplateFilePath(kKind, u"C").parent_path() / "template.toc"));
}

TEST_F(TemplateDialogsTest, RenameRefusesAnotherItemsNameInAnyCase) {
  Make({u"Pad", u"Bass"});
  CTemplateManagementDialog d(nullptr, kKind, CTemplateManagementDialog::kOrganize);
  ASSERT_EQ(d.Names(), (std::vector<std::u16string>{u"Bass", u"Pad"}));
  struct Case {
    const char* to;
    bool ok;
  } cases[] = {{"PAD", false}, {"", false}, {"Sub", true}};
  // "PAD" is refused because row 1 holds "Pad". "Sub" is taken and keeps row 0, though it would
  // sort after "Pad".
  for (const Case& c : cases) EXPECT_EQ(d.Rename(0, QString::fromLatin1(c.to)), c.ok) << c.to;
  EXPECT_EQ(d.Names(), (std::vector<std::u16string>{u"Sub", u"Pad"}));
  // Checked without an accept(): a rename reaches the file at once, while a new order waits for
  // OK.
  EXPECT_TRUE(std::filesystem::exists(TemplateFilePath(kKind, u"Sub")));
  EXPECT_FALSE(std::filesystem::exists(TemplateFilePath(kKind, u"Bass")));
  EXPECT_TRUE(d.Changed());
}

TEST_F(TemplateDialogsTest, DeleteAsksAndKeepsAFileThatCannotBeDeleted) {
  Make({u"A", u"B", u"C"});
  CTemplateManagementDialog d(nullptr, kKind, CTemplateManagementDialog::kOrganize);
  Select(d.List(), {0, 2});
  answer = kIdsNo;
  d.Delete();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"the selected items"), std::u16string::npos);
  EXPECT_EQ(d.List()->count(), 3);
  EXPECT_FALSE(d.Changed());
  // A file that goes away cannot be deleted; its item stays.
  std::filesystem::remove(TemplateFilePath(kKind, u"A"));
  // A folder holding a file now stands under the template's name, and a plain remove fails on a
  // folder that is not empty.
  std::filesystem::create_directory(TemplateFilePath(kKind, u"A"));
  std::ofstream(TemplateFilePath(kKind, u"A") / "keep") << "x";
  answer = kIdsYes;
  // Rows 0 and 2 are still selected from before. "A" fails and "C" goes all the same, so one
  // failure does not stop the rest.
  d.Delete();
  EXPECT_EQ(d.Names(), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_FALSE(std::filesystem::exists(TemplateFilePath(kKind, u"C")));
  EXPECT_TRUE(d.Changed());
  Select(d.List(), {1});
  messages.clear();
  answer = kIdsNo;
  d.Delete();
  ASSERT_EQ(messages.size(), 1u);
  // A single item is named in the question, in bold markup; several are only called "the selected
  // items".
  EXPECT_NE(messages[0].find(u"{\\b B}"), std::u16string::npos);
}

TEST_F(TemplateDialogsTest, SelectModeReturnsTheChosenPositionAndKeepsItsSize) {
  Make({u"A", u"B"});
  QSize grown;
  {
    CTemplateManagementDialog d(nullptr, kKind, CTemplateManagementDialog::kSelect);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Template"));
    EXPECT_FALSE(d.OkButton()->isEnabled());
    // isHidden() and not isVisible(), because nothing in a dialog that has not been shown is
    // visible.
    EXPECT_TRUE(d.DeleteButton()->isHidden());
    Select(d.List(), {1});
    EXPECT_TRUE(d.OkButton()->isEnabled());
    EXPECT_EQ(d.SelectedIndex(), 1);
    EXPECT_TRUE(Shot(d, "select_template"));
    // Larger than the minimum, so that resize() takes it unclamped and it differs from the
    // smallest size. The block then ends this dialog, and the next one has to get the size from
    // what was kept.
    grown = d.minimumSize() + QSize(40, 30);
    d.resize(grown);
  }
  CTemplateManagementDialog again(nullptr, kKind, CTemplateManagementDialog::kSelect);
  EXPECT_EQ(again.size(), grown);
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<CTemplateManagementDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->List()->item(0)->setSelected(true);
    d->accept();

  });
  EXPECT_EQ(CorvelChooseTemplate(nullptr, kKind, 1), 0);
}

}  // namespace
