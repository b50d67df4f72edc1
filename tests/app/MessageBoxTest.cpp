/*
 * Checks message texts and the box that shows them: loading by id, rendering RTF into a
 * QTextDocument, the button that a key or click ends with, and the layout. Message and Plain chain
 * the first two steps, so a test can compare a stored message with its visible text. RunBox opens
 * a box without blocking, applies one action and returns an Outcome filled in by the finished
 * signal. The layout tests measure boxes directly, with a document of their own as the reference
 * for the text's height.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <filesystem>

#include "app/CorvelMessageBox.h"
#include "app/CorvelRtfText.h"
#include "resources/CorvelResources.h"
#include "tests/app/AppRig.h"

namespace {
// A failed load marks the test as failed but does not stop it; the caller then gets an empty
// string.
std::u16string Message(int id) {
  std::u16string t;
  EXPECT_TRUE(LoadMessageText(&t, id)) << id;
  return t;
}
QString Plain(const std::u16string& rtf) {
  QTextDocument doc;
  // Narrows each UTF-16 unit to one char, which keeps the text only if it is plain ASCII. RTF
  // fits, since it can write other characters as escapes such as \'e9.
  CorvelRenderRtf(std::string(rtf.begin(), rtf.end()), &doc);
  return doc.toPlainText();
}
}  // namespace

TEST(MessageText, MessagesComeFromTheirRtfElseTheStringTable) {
  const std::u16string rtf = Message(291);
  EXPECT_TRUE(CorvelIsRtf(rtf));
  std::u16string caption;
  ASSERT_TRUE(LoadMessageText(&caption, 1198));
  EXPECT_EQ(caption, u"OK");
  EXPECT_FALSE(CorvelIsRtf(caption));
  // Starts with a value so that the check after the failed load can show that the output string is
  // left alone.
  std::u16string none = u"kept";
  EXPECT_FALSE(LoadMessageText(&none, 9));
  EXPECT_EQ(none, u"kept");
  // The marker is case-sensitive: capitals make a plain text.
  EXPECT_FALSE(CorvelIsRtf(u"{\\RTF1 plain"));
}

// Each message: the bold headline, an empty line, then the body as the program gives it.
TEST(MessageText, RtfMessagesDrawTheirHeadlineBoldAndTheirLines) {
  struct Case {
    int id;
    QString plain;
  } cases[] = {
      {146, QStringLiteral("The requested sample rate is not available.\n\nThis device does not support the selected "
                           "sample rate. The sample rate will be set to %ld Hz instead.")},
      {291, QStringLiteral("The audio system could not be initialized.\n\nThere was a problem initializing the audio "
                           "system. This could happen \nfor any number of reasons.\n\nYou should check your audio "
                           "settings in the Preferences dialog.\nWith JACK chosen, check that the JACK server is "
                           "running (jack_lsp lists its ports).\nWith ALSA chosen, check that the ALSA device exists "
                           "(aplay -L lists the devices)\nand that no other program holds it.")},
      {198, QStringLiteral("The Library's database could not be opened.\n\nPlease ensure that the library database, "
                           "VostraneSQL.so over SQLite 3, is installed beside the program.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Plain(Message(c.id)), c.plain);
  }
  QTextDocument doc;
  // Rendered here rather than through Plain, because the checks below need the character formats
  // as well as the text.
  const std::u16string m147 = Message(147);
  CorvelRenderRtf(std::string(m147.begin(), m147.end()), &doc);
  const QString text = doc.toPlainText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("%s requires high-color graphics capabilities.\n\nYour system is "
                                             "currently set to display a maximum of 256 colors. This program requires "
                                             "\na color depth of 15 bits (32768 colors) or better.")));
  EXPECT_TRUE(text.contains(QStringLiteral("Set the color depth to 16 bits or more.")));
  EXPECT_TRUE(Plain(Message(134)).contains(QStringLiteral("Set the Resolution to 1024 x 768 or larger.")));
  // Blocks run headline, empty line, body, so the body is two steps after the first block.
  const QTextBlock head = doc.firstBlock();
  EXPECT_EQ(head.begin().fragment().charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(head.next().next().begin().fragment().charFormat().fontWeight(), QFont::Normal);
  EXPECT_DOUBLE_EQ(head.begin().fragment().charFormat().fontPointSize(), 9.0);
}

TEST(MessageText, TheRendererReadsEscapesAndSkipsTables) {
  // The font table, the colour table and the group marked with \* give no text; \'e9 is read as
  // one character, and escaped braces and backslashes come out as themselves.
  EXPECT_EQ(Plain(u"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\*\\generator x;}caf\\'e9 \\{1\\}\\\\}"),
            QStringLiteral("caf\u00e9 {1}\\"));
  // The space that ends a control word belongs to it, so none shows after the tab, and the unknown
  // word vanishes with its number and its space, leaving cd.
  EXPECT_EQ(Plain(u"{\\rtf1 a\\tab b\\par c\\unknownword12 d}"), QStringLiteral("a\tb\ncd"));
  // Broken input still gives a document.
  EXPECT_EQ(Plain(u"{\\rtf1 {{unclosed \\'"), QStringLiteral("unclosed "));
}

namespace {
// Shows the box without blocking, runs one action on it and reports how it ended.
struct Outcome {
  // While this is false, result is only its initial 0 and says nothing about a button.
  bool ended = false;
  int result = 0;
};
Outcome RunBox(const std::vector<uint32_t>& buttons, const std::function<void(CTcxMsgBox&)>& act) {
  TestQtApplication();
  std::u16string text;
  LoadMessageText(&text, 146);
  CTcxMsgBox box(nullptr, CorvelMakeMessageBoxRequest(text, CorvelSystemIcon::kWarning, buttons));
  Outcome o;
  QObject::connect(&box, &QDialog::finished, [&o](int r) {
    o.ended = true;
    o.result = r;
  });
  // open returns at once where exec would wait for the box to end, so the action can be run from
  // here.
  box.open();
  box.activateWindow();
  QApplication::processEvents();
  act(box);
  QApplication::processEvents();
  return o;
}
// The key goes to the box and not to a button, so the box has to work out which button Enter or
// Escape means.
void Key(CTcxMsgBox& b, Qt::Key k) { QTest::keyClick(&b, k); }
}  // namespace

TEST(MessageBox, KeysAndTheCloseBoxEndWithTheRightButton) {
  // An entry holds the button's id in its low 16 bits and flags above them. A lone OK also carries
  // the cancel flag, so Escape and the close box return kIdsOk.
  const std::vector<uint32_t> ok = {kIdsOk | kMsgBoxCancel};
  // Default and cancel both sit on No: Enter gives No until Yes has the focus.
  const std::vector<uint32_t> yesNo = {kIdsYes, kIdsNo | kMsgBoxDefault | kMsgBoxCancel};
  // Without a cancel flag there is no answer to return for Escape or the close box, so the box
  // stays open.
  const std::vector<uint32_t> noCancel = {kIdsYes, kIdsNo};
  struct Case {
    const char* what;
    std::vector<uint32_t> buttons;
    std::function<void(CTcxMsgBox&)> act;
    bool ends;
    int result;
  } cases[] = {
      {"OK: Esc", ok, [](CTcxMsgBox& b) { Key(b, Qt::Key_Escape); }, true, kIdsOk},
      {"OK: Enter", ok, [](CTcxMsgBox& b) { Key(b, Qt::Key_Return); }, true, kIdsOk},
      {"OK: close box", ok, [](CTcxMsgBox& b) { b.close(); }, true, kIdsOk},
      {"Yes/No: Enter takes the default", yesNo, [](CTcxMsgBox& b) { Key(b, Qt::Key_Return); }, true, kIdsNo},
      {"Yes/No: Enter on a focused Yes", yesNo,
       [](CTcxMsgBox& b) {
         b.Button(kIdsYes)->setFocus();
         Key(b, Qt::Key_Return);
       },
       true, kIdsYes},
      {"Yes/No: a click", yesNo, [](CTcxMsgBox& b) { QTest::mouseClick(b.Button(kIdsYes), Qt::LeftButton); }, true,
       kIdsYes},
      {"no cancel button: Esc does nothing", noCancel, [](CTcxMsgBox& b) { Key(b, Qt::Key_Escape); }, false, 0},
      {"no cancel button: the close box does nothing", noCancel, [](CTcxMsgBox& b) { b.close(); }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunBox(c.buttons, c.act);
    EXPECT_EQ(o.ended, c.ends);
    if (c.ends) EXPECT_EQ(o.result, c.result);
  }
}

TEST(MessageBox, ButtonsShareTheWidestCaptionAndTheBoxFitsTheRow) {
  TestQtApplication();
  const std::vector<uint32_t> four = {1256 | kMsgBoxDefault, 1205, 1212, kIdsCancel | kMsgBoxCancel};
  CTcxMsgBox wide(nullptr, CorvelMakeMessageBoxRequest(u"Short.", CorvelSystemIcon::kNone, four));
  const int w = wide.ButtonSize().width();
  for (uint32_t entry : four) EXPECT_EQ(wide.Button(static_cast<int>(entry & 0xFFFF))->width(), w);
  EXPECT_GT(w, wide.Button(kIdsCancel)->fontMetrics().horizontalAdvance(QStringLiteral("Overwrite All")));
  // The row is wider than the text: the box takes the row's width and centres the text.
  const QRect text = wide.TextControl()->geometry();
  EXPECT_GT(wide.width(), 4 * w);
  EXPECT_NEAR(text.center().x(), wide.width() / 2, 2);
  // A missing caption shows empty but keeps its id.
  CTcxMsgBox missing(nullptr, CorvelMakeMessageBoxRequest(u"x", CorvelSystemIcon::kNone, {4242}));
  ASSERT_NE(missing.Button(4242), nullptr);
  EXPECT_TRUE(missing.Button(4242)->text().isEmpty());
}

TEST(MessageBox, TheTextTakesTheNarrowestWidthOfItsHalfScreenHeight) {
  TestQtApplication();
  std::u16string text;
  LoadMessageText(&text, 291);
  CTcxMsgBox box(nullptr, CorvelMakeMessageBoxRequest(text, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel}));
  QTextDocument doc;
  CorvelRenderRtf(std::string(text.begin(), text.end()), &doc);
  // The default margin would be added to the height and spoil the comparison with the text size.
  doc.setDocumentMargin(0);
  doc.setTextWidth(800);  // half the 1600-pixel screen
  const int reference = static_cast<int>(std::ceil(doc.size().height()));
  EXPECT_EQ(box.TextSize().height(), reference);
  // Three pixels less already costs another line, so the chosen width is within 3 pixels of the
  // narrowest that keeps the reference height.
  doc.setTextWidth(box.TextSize().width() - 3);
  EXPECT_GT(doc.size().height(), reference);  // any narrower and it wraps more
  EXPECT_LT(box.TextSize().width(), 800);

  // Looked at: the rich-text box as the user sees it.
  box.show();
  QApplication::processEvents();
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(box.grab().save(QString::fromStdString((out / "message-291.png").string())));
  std::u16string steps;
  LoadMessageText(&steps, 147);
  CTcxMsgBox colours(nullptr, CorvelMakeMessageBoxRequest(steps, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel}));
  colours.show();
  QApplication::processEvents();
  EXPECT_TRUE(colours.grab().save(QString::fromStdString((out / "message-147.png").string())));
}
