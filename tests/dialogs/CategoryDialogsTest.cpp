// The category filter and the category of objects: what each lists for a set
// of categories and a current text, and what OK and Cancel leave.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "dialogs/CorvelCategoryDialogs.h"
#include "tests/dialogs/DialogRig.h"

namespace {
// Checks what the two category dialogs offer and what they hand back. The filter dialog gets the
// current text and a pointer to the set as members, builds its list in Fill(), and accept() leaves
// the choice in the same text member. The other dialog is run by a free function, so the test
// installs a script that acts as the user inside that call and returns the dialog's result. The
// script stays installed until TearDown() replaces it with an empty one.
class CategoryDialogs : public DialogTest {
 protected:
  void TearDown() override {
    // The script captures locals of the test by reference, so it must not stay installed for a
    // later test.
    CorvelSetCategoryDialogScript({});
    DialogTest::TearDown();
  }
};

QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

TEST_F(CategoryDialogs, FilterListsAllFirstAndSelectsByPrefix) {
  const std::set<std::u16string> known{u"Bass", u"Drums", u"Pad"};
  // Row 0 is "<All>" and stands for the empty category, so "dr" selects row 2, "Drums", the second
  // name in the set; case is ignored. "Strings" matches nothing: no row is selected and OK keeps
  // the text as it was.
  struct Case {
    std::set<std::u16string> set;
    std::u16string current;
    int selected;  // -1 none
    int pick;      // row chosen before OK, -1 leaves the selection
    std::u16string result;
  } cases[] = {
      {{}, u"", 0, -1, u""},             {known, u"", 0, -1, u""},          {known, u"dr", 2, -1, u"Drums"},
      {known, u"Strings", -1, -1, u"Strings"}, {known, u"Pad", 3, 0, u""}, {known, u"", 0, 1, u"Bass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.current).toStdString());
    CCategoryFilterDialog d(nullptr);
    d.category = c.current;
    d.categories = &c.set;
    d.Fill();
    QStringList expected{"<All>"};
    // std::set iterates in sorted order, which is therefore the order expected below "<All>".
    for (const auto& s : c.set) expected << QString::fromStdU16String(s);
    EXPECT_EQ(Items(d.list_), expected);
    const auto sel = d.list_->selectedItems();
    EXPECT_EQ(sel.isEmpty() ? -1 : d.list_->row(sel.front()), c.selected);
    // Without a pick, accept() has to work from the selection Fill() made.
    if (c.pick >= 0) d.list_->setCurrentRow(c.pick, QItemSelectionModel::ClearAndSelect);
    d.accept();
    EXPECT_EQ(d.category, c.result);
    if (c.set.size() == 3 && c.current == u"dr") EXPECT_TRUE(Shot(d, "category_filter"));
  }
}

TEST_F(CategoryDialogs, FilterDoubleClickIsOk) {
  const std::set<std::u16string> known{u"Bass", u"Keys"};
  CCategoryFilterDialog d(nullptr);
  d.categories = &known;
  d.Fill();
  // The signal is emitted directly, so the accepted result below can come only from the dialog's
  // own connection.
  emit d.list_->itemDoubleClicked(d.list_->item(2));
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(CategoryDialogs, CategoryTakesTypedOrChosenTextAndCancelLeavesIt) {
  const std::set<std::u16string> known{u"Bass", u"Drums"};
  // The limit is 32 characters: the third row has exactly 32 and survives whole, the fourth is cut
  // after "thirt". "dru" is completed to "Drums" before anything is typed.
  struct Case {
    std::u16string start;
    const char* typed;  // null keeps what the dialog shows
    bool ok;
    std::u16string result;
  } cases[] = {
      {u"dru", nullptr, true, u"Drums"},
      {u"", nullptr, true, u""},
      {u"Bass", "Brand New Category Of 32 Chars!!", true, u"Brand New Category Of 32 Chars!!"},
      {u"Bass", "A category far longer than thirty-two characters", true, u"A category far longer than thirt"},
      {u"Bass", "Other", false, u"unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "shown");
    CorvelSetCategoryDialogScript([&](CEditCategoriesDialog& d) {
      QStringList items;
      for (int i = 0; i < d.combo_->count(); ++i) items << d.combo_->itemText(i);
      EXPECT_EQ(items, (QStringList{"Bass", "Drums"}));
      if (c.typed) {
        // Cleared first, so that the inserted text replaces the shown category instead of joining
        // it.
        d.combo_->lineEdit()->clear();
        d.combo_->lineEdit()->insert(QString::fromUtf8(c.typed));
      }
      if (!c.ok) return static_cast<int>(QDialog::Rejected);
      if (c.start == u"dru") EXPECT_TRUE(Shot(d, "category"));
      d.accept();
      return static_cast<int>(QDialog::Accepted);
    });
    // This marker differs from every start text, so a cancelled run that wrote back even its start
    // value "Bass" would be noticed.
    std::u16string text = u"unchanged";
    EXPECT_EQ(CorvelRunCategoryDialog(nullptr, known, c.start, &text), c.ok);
    EXPECT_EQ(text, c.result);
  }
}
}  // namespace
