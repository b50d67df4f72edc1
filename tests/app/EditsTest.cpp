#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <filesystem>

#include "app/CRestrictedEdit.h"
#include "tests/app/AppRig.h"

namespace {
// An edit beside a second field in a shown window, so that the focus can leave it.
template <class Edit>
struct EditWindow {
  QWidget window;
  Edit* edit = new Edit;
  QLineEdit* other = new QLineEdit;
  EditWindow() {
    auto* row = new QHBoxLayout(&window);
    row->addWidget(edit);
    row->addWidget(other);
    window.show();
    edit->setFocus();
    QApplication::processEvents();
  }
  void Leave() {
    other->setFocus();
    QApplication::processEvents();
  }
};
}  // namespace

TEST(RestrictedEdit, TypedCharactersPassOrBeepByTheSets) {
  TestQtApplication();
  struct Case {
    const char* name;
    const char16_t* allowed;  // null: SetAllowedCharacters(nullptr)
    const char16_t* refused;  // set after the allowed set when not null
    const char* typed;
    const char* shown;
    int refusedCount;
  } cases[] = {
      {"digits", u"0123456789", nullptr, "12a3.4", "1234", 2},
      {"real", u"0123456789.", nullptr, "3.5e1-", "3.51", 2},
      {"decibels", u"-0123456789inf", nullptr, "-inf dB", "-inf", 3},
      {"note names", u"-ABCDEFGabcdefg#0123456789", nullptr, "C#3 Hx", "C#3", 3},
      {"everything again", nullptr, nullptr, "a b/1", "a b/1", 0},
      {"refused set alone decides", u"0123456789", u"/\\:", "ab/c:1", "abc1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRestrictedEdit edit;
    edit.SetAllowedCharacters(c.allowed);
    if (c.refused) edit.SetDisallowedCharacters(c.refused);
    QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(edit.RefusedCount(), c.refusedCount);
  }
}

TEST(RestrictedEdit, BackspaceStillDeletesAndCtrlChordsPaste) {
  TestQtApplication();
  CRestrictedEdit edit;
  edit.SetAllowedCharacters(u"0123456789");
  EXPECT_EQ(edit.AllowedCharacters(), u"0123456789\t\r\n\b");
  QTest::keyClicks(&edit, QStringLiteral("123"));
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), "12");
  EXPECT_EQ(edit.RefusedCount(), 0);
  // Pasting is not filtered: the owner checks what it reads.
  QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  if (QGuiApplication::clipboard()->text() == "ab") EXPECT_EQ(edit.text(), "12ab");
  EXPECT_EQ(edit.RefusedCount(), 0);
}

TEST(RestrictedEdit, OnlyEditsThatWouldTakeABlankKeepTheSpaceBar) {
  TestQtApplication();
  CRestrictedEdit digits, names, refusesBlank, open;
  digits.SetAllowedCharacters(u"0123456789");
  names.SetDisallowedCharacters(u"/\\");
  refusesBlank.SetDisallowedCharacters(u" /");
  QLineEdit plain;
  QTextEdit text;
  QWidget notAnEdit;
  struct Case {
    const char* name;
    const QWidget* w;
    bool accepts;
  } cases[] = {{"digits", &digits, false},        {"names", &names, true},       {"refuses blank", &refusesBlank, false},
               {"no sets", &open, true},          {"plain edit", &plain, true},  {"text edit", &text, true},
               {"not an edit", &notAnEdit, false}, {"no window", nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(EditAcceptsSpace(c.w), c.accepts) << c.name;
}

TEST(NoteNames, KeysAndNamesBothWays) {
  struct Case {
    int key;
    const char16_t* name;
  } names[] = {{0, u"C-2"}, {1, u"C#-2"}, {11, u"B-2"}, {12, u"C-1"}, {21, u"A-1"}, {23, u"B-1"},
               {24, u"C0"}, {54, u"F#2"}, {60, u"C3"},  {61, u"C#3"}, {127, u"G8"}};
  for (const Case& c : names) {
    std::u16string text;
    FormatNoteName(c.key, &text);
    EXPECT_EQ(text, c.name) << c.key;
    EXPECT_EQ(ParseNoteName(std::u16string_view(c.name)), c.key) << c.key;
  }
  for (int key : {-1, 128, 1000}) EXPECT_TRUE(FormatNoteName(key).isEmpty()) << key;

  struct Parse {
    const char16_t* text;
    int key;
  } parses[] = {{u"c#3", 61}, {u"Db3", 61}, {u"db3", 61}, {u"C 3", 60}, {u"Cb3", 59}, {u"G9", 139},
                {u"", -1},    {u"H3", -1},  {u"3", -1},   {u"#3", -1}, {u"CB3", -1 + 12 * (('B' - '0') + 2) + 1}};
  for (const Parse& p : parses) EXPECT_EQ(ParseNoteName(std::u16string_view(p.text)), p.key) << QString::fromUtf16(p.text).toStdString();
  // A missing octave reads past the name: a negative key the clamp makes 0.
  EXPECT_LT(ParseNoteName(std::u16string_view(u"C")), 0);
  EXPECT_LT(ParseNoteName(std::u16string_view(u"F#")), 0);
}

TEST(MidiNoteEdit, ShowsTheNoteAndReadsBackTheKey) {
  TestQtApplication();
  struct Case {
    const char* set;  // the text the program sets, or null to type
    const char* typed;
    const char* shown;
    const char* read;
  } cases[] = {
      {"60", nullptr, "C3", "60"},
      {"0", nullptr, "C-2", "0"},
      {"127", nullptr, "G8", "127"},
      {"128", nullptr, "", "0"},  // outside 0..127: an empty field, read as key 0 once it is left
      {"-1", nullptr, "", "0"},
      {nullptr, "f#2", "F#2", "54"},
      {nullptr, "C", "C-2", "0"},
      {nullptr, "G9", "G8", "127"},
      {nullptr, "db3", "C#3", "61"},
      {nullptr, "hello", "C-2", "0"},  // only "e" arrives, with no octave: clamped to key 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set ? c.set : c.typed);
    EditWindow<CMidiNoteEdit> w;
    if (c.set) {
      w.edit->SetWindowText(QString::fromLatin1(c.set));
      EXPECT_EQ(w.edit->text(), QString::fromLatin1(c.shown));
      if (*c.shown) EXPECT_EQ(GetEditText(w.edit), QString::fromLatin1(c.read));
    } else {
      QTest::keyClicks(w.edit, QString::fromLatin1(c.typed));
      w.Leave();
      EXPECT_EQ(w.edit->text(), QString::fromLatin1(c.shown));
      EXPECT_EQ(GetEditText(w.edit), QString::fromLatin1(c.read));
    }
    EXPECT_EQ(w.edit->WindowTextLength(), 4);
  }
  EditWindow<CMidiNoteEdit> empty;
  empty.edit->SetWindowText(QString());
  EXPECT_EQ(empty.edit->text(), "");
}

TEST(ClampEdit, IntegersAndRealsAreClampedAndWrittenBack) {
  TestQtApplication();
  struct IntCase {
    const char* text;
    int minimum, maximum;
    int value;
    const char* shown;
  } ints[] = {{"250", 0, 100, 100, "100"}, {"42", 0, 100, 42, "42"},  {" 042", 0, 100, 42, " 042"},
              {"-7", 0, 100, 0, "0"},      {"abc", 1, 100, 1, "1"},   {"99999999999", 0, 127, 127, "127"}};
  for (const IntCase& c : ints) {
    QLineEdit edit(QString::fromLatin1(c.text));
    EXPECT_EQ(ClampEditInt(&edit, c.minimum, c.maximum), c.value) << c.text;
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.text;
  }
  QSpinBox spin;
  spin.setRange(-10, 10);
  QLineEdit spinned(QStringLiteral("-20"));
  EXPECT_EQ(ClampEditIntToSpin(&spinned, &spin), -10);
  EXPECT_EQ(spinned.text(), "-10");

  struct RealCase {
    const char* text;
    double minimum, maximum;
    int decimals;
    double value;
    const char* shown;
  } reals[] = {{"3.14159", 0, 10, 2, 3.14, "3.14"}, {"3.14159", 0, 10, 0, 3, "3"},    {"12.5", 0, 10, 1, 10, "10.0"},
               {"-1", 0.5, 10, 2, 0.5, "0.50"},     {"", 0, 10, 3, 0, "0.000"},       {"5", 10, 2, 1, 2, "2.0"},
               {"2.675", 0, 10, 2, 2.67, "2.67"}};  // 2.675 is 2.67499.. in binary
  for (const RealCase& c : reals) {
    QLineEdit edit(QString::fromLatin1(c.text));
    EXPECT_DOUBLE_EQ(ClampEditReal(&edit, c.minimum, c.maximum, c.decimals), c.value) << c.text;
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.text;
  }
  // The note edit is clamped through its key number.
  CMidiNoteEdit note;
  note.setText(QStringLiteral("G9"));
  EXPECT_EQ(ClampEditInt(&note, 0, 127), 127);
  EXPECT_EQ(note.text(), "G8");
}

TEST(InPlaceEdit, EnterTabAndLeavingReportTheTextEscReportsNone) {
  TestQtApplication();
  enum End { kEnter, kTab, kEsc, kClickAway };
  struct Case {
    End end;
    const char* typed;
    bool hasText;
    const char* text;
  } cases[] = {{kEnter, "Bass", true, "Bass"}, {kTab, "Pad 2", true, "Pad 2"}, {kEsc, "Lost", false, ""},
               {kClickAway, "Kept", true, "Kept"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QWidget window;
    auto* list = new QTableWidget(3, 2, &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 200);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 2; ++col) list->setItem(r, col, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(col)));
    list->item(1, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list->resize(300, 150);
    window.resize(300, 260);
    window.show();
    QApplication::processEvents();
    std::vector<CorvelEndLabelEdit> ends;
    QPointer<CInPlaceEdit> edit = CInPlaceEdit::EditCell(list, 1, 1, [&](const CorvelEndLabelEdit& e) { ends.push_back(e); });
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "r1c1");
    EXPECT_EQ(edit->selectedText(), "r1c1") << "the cell's text starts fully selected";
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    EXPECT_EQ(list->currentRow(), 1);
    edit->SetDisallowedCharacters(u"/");
    QTest::keyClicks(edit, QString::fromLatin1(c.typed) + "/");
    switch (c.end) {
      case kEnter: QTest::keyClick(edit, Qt::Key_Return); break;
      case kTab: QTest::keyClick(edit, Qt::Key_Tab); break;
      case kEsc: QTest::keyClick(edit, Qt::Key_Escape); break;
      case kClickAway: other->setFocus(); break;
    }
    QApplication::processEvents();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].item, 1);
    EXPECT_EQ(ends[0].subItem, 1);
    EXPECT_EQ(ends[0].text.has_value(), c.hasText);
    if (c.hasText) EXPECT_EQ(*ends[0].text, QString::fromLatin1(c.text));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(edit) << "the edit deletes itself";
  }
  QTableWidget list(1, 1);
  EXPECT_EQ(CInPlaceEdit::EditCell(&list, 5, 0, nullptr), nullptr);
}

TEST(MidiNoteEdit, Screenshot) {
  TestQtApplication();
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  row->addWidget(new QLabel(QStringLiteral("Original Key:")));
  auto* key = new CMidiNoteEdit;
  key->SetWindowText(QStringLiteral("61"));
  row->addWidget(key);
  row->addWidget(new QLabel(QStringLiteral("Range:")));
  auto* low = new CMidiNoteEdit;
  low->SetWindowText(QStringLiteral("0"));
  row->addWidget(low);
  auto* high = new CMidiNoteEdit;
  high->SetWindowText(QStringLiteral("127"));
  row->addWidget(high);
  window.resize(420, 40);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(GetEditText(key), "61");
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((out / "note-edit.png").string())));
}
