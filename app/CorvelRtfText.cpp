/*
 * Turns RTF bytes into a formatted QTextDocument in a single pass. Run walks the input, saving the
 * State at an opening brace and restoring it at the closing one. Word applies a control word to
 * that State or inserts a special character, Text inserts characters in the State's font, and
 * ApplyBlock writes its indents to the current paragraph. Everything goes in through one cursor,
 * so the document keeps the order of the input.
 */
#include "app/CorvelRtfText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cctype>
#include <string>
#include <vector>

bool CorvelIsRtf(std::u16string_view text) { return text.substr(0, 5) == u"{\\rtf"; }

namespace {
// Code page 1252 at 0x80..0x9F; the rest of the 8-bit range is Latin-1.
const char16_t k1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F index the table from zero, so 0x85 reads entry 5, U+2026; other bytes equal
// their Unicode value.
QChar FromCodePage(unsigned char c) { return c >= 0x80 && c < 0xA0 ? QChar(k1252[c - 0x80]) : QChar(c); }

// The formatting in force inside one brace group. It is copied whole at an opening brace, so
// whatever a group changes, skip included, ends with that group.
struct State {
  bool bold = false;
  bool italic = false;
  int halfPoints = 24;  // RTF's default of 12 points
  int leftIndent = 0;   // twips
  int firstIndent = 0;
  bool skip = false;  // inside a destination that is not text
};

class Renderer {
 public:
  explicit Renderer(QTextDocument* doc) : doc_(doc), cursor_(doc) {}

  void Run(std::string_view in) {
    doc_->clear();
    cursor_ = QTextCursor(doc_);
    std::vector<State> stack;
    State s;
    // The cleared document already has its first paragraph, which no \par announces, so it gets
    // its format here.
    ApplyBlock(s);
    size_t i = 0;
    // True only directly after an opening brace: Word treats fonttbl and the like as a destination
    // only when they come first in their group.
    bool groupStart = false;
    while (i < in.size()) {
      const char c = in[i];
      if (c == '{') {
        stack.push_back(s);
        groupStart = true;
        ++i;
        continue;
      }
      if (c == '}') {
        // A surplus closing brace finds the stack empty and leaves the state as it is.
        if (!stack.empty()) {
          s = stack.back();
          stack.pop_back();
        }
        groupStart = false;
        ++i;
        continue;
      }
      if (c == '\\') {
        ++i;
        if (i >= in.size()) break;
        const char n = in[i];
        if (std::isalpha(static_cast<unsigned char>(n))) {
          std::string word;
          while (i < in.size() && std::isalpha(static_cast<unsigned char>(in[i]))) word.push_back(in[i++]);
          bool hasParam = false;
          int param = 0;
          bool negative = false;
          // "\fi-360" reads as the word fi with the parameter -360.
          if (i < in.size() && in[i] == '-') {
            negative = true;
            ++i;
          }
          while (i < in.size() && std::isdigit(static_cast<unsigned char>(in[i]))) {
            hasParam = true;
            param = param * 10 + (in[i++] - '0');
            // Clamping after each digit keeps a long number from overflowing: the largest value
            // reached before the clamp is 10000009.
            if (param > 1000000) param = 1000000;
          }
          if (negative) param = -param;
          if (i < in.size() && in[i] == ' ') ++i;  // the delimiter belongs to the word
          Word(word, hasParam, param, groupStart, s);
          // "\uN" is followed by one fallback character for older readers.
          if (word == "u" && hasParam && i < in.size() && in[i] != '\\' && in[i] != '{' && in[i] != '}') ++i;
        } else if (n == '\'') {
          unsigned value = 0;
          int digits = 0;
          ++i;
          while (digits < 2 && i < in.size() && std::isxdigit(static_cast<unsigned char>(in[i]))) {
            const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(in[i++])));
            // "\'e9" gives 14 * 16 + 9 = 233. A single digit is taken as it is, and none at all
            // inserts nothing.
            value = value * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : h - 'a' + 10);
            ++digits;
          }
          if (!s.skip && digits > 0) Text(QString(FromCodePage(static_cast<unsigned char>(value))), s);
        } else if (n == '*') {
          // "\*" marks a destination that a reader may ignore; the rest of the group is passed
          // over until its closing brace restores the state.
          s.skip = true;
          ++i;
        } else {
          ++i;
          if (s.skip) continue;
          if (n == '~') Text(QString(QChar(0xA0)), s);
          else if (n == '\\' || n == '{' || n == '}') Text(QString(QChar(n)), s);
          // "\-" (optional hyphen), "\_" and line ends of the source carry no text here.
        }
        groupStart = false;
        continue;
      }
      groupStart = false;
      if (c == '\r' || c == '\n') {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < in.size() && in[j] != '{' && in[j] != '}' && in[j] != '\\' && in[j] != '\r' && in[j] != '\n') ++j;
      if (!s.skip) {
        QString run;
        for (size_t k = i; k < j; ++k) run.append(FromCodePage(static_cast<unsigned char>(in[k])));
        Text(run, s);
      }
      i = j;
    }
    // A closing "\par" leaves an empty last paragraph that is not part of the text.
    QTextBlock last = doc_->lastBlock();
    // Only one paragraph goes, so a text ending in two "\par" keeps one blank line.
    if (doc_->blockCount() > 1 && last.text().isEmpty()) {
      QTextCursor c(doc_);
      c.movePosition(QTextCursor::End);
      c.deletePreviousChar();
    }
  }

 private:
  void Word(const std::string& w, bool hasParam, int param, bool groupStart, State& s) {
    if (groupStart && (w == "fonttbl" || w == "colortbl" || w == "stylesheet" || w == "info" || w == "pict" ||
                       w == "header" || w == "footer")) {
      s.skip = true;
      return;
    }
    // Inside a skipped destination no word may insert text or change the format.
    if (s.skip) return;
    if (w == "par") {
      // insertBlock carries over the previous paragraph's format, which may come from a group that
      // has since closed, so the current indents are applied again.
      cursor_.insertBlock();
      ApplyBlock(s);
    } else if (w == "line") {
      Text(QString(QChar::LineSeparator), s);
    } else if (w == "tab") {
      Text(QStringLiteral("\t"), s);
    } else if (w == "b") {
      // "\b" alone or with a non-zero number turns bold on, "\b0" turns it off; italic works the
      // same way.
      s.bold = !hasParam || param != 0;
    } else if (w == "i") {
      s.italic = !hasParam || param != 0;
    } else if (w == "plain") {
      s.bold = s.italic = false;
      s.halfPoints = 24;
    } else if (w == "fs") {
      // Counted in half points, so "\fs20" is 10 points; zero or a negative size keeps the current
      // one.
      if (hasParam && param > 0) s.halfPoints = param;
    } else if (w == "pard") {
      s.leftIndent = s.firstIndent = 0;
      ApplyBlock(s);
    } else if (w == "li") {
      s.leftIndent = param;
      ApplyBlock(s);
    } else if (w == "fi") {
      s.firstIndent = param;
      ApplyBlock(s);
    } else if (w == "u") {
      // A UTF-16 code unit, signed; the one fallback character after it is skipped.
      if (hasParam) Text(QString(QChar(static_cast<char16_t>(param < 0 ? param + 0x10000 : param))), s);
    } else if (w == "emdash") {
      Text(QString(QChar(0x2014)), s);
    } else if (w == "endash") {
      Text(QString(QChar(0x2013)), s);
    } else if (w == "bullet") {
      Text(QString(QChar(0x2022)), s);
    }
  }

  void ApplyBlock(const State& s) {
    // Starting from an empty format also clears indents and tab stops that the state no longer
    // has.
    QTextBlockFormat f;
    // Twips to pixels at 96 dots per inch.
    f.setLeftMargin(s.leftIndent / 15.0);
    // An inch is 1440 twips or 96 pixels, so 720 twips give 48 pixels. A negative value makes a
    // hanging first line.
    f.setTextIndent(s.firstIndent / 15.0);
    if (s.leftIndent > 0) {
      QList<QTextOption::Tab> tabs;
      // A tab stop at the left indent lines up the text after a bullet and a tab with the wrapped
      // lines below it.
      tabs.append(QTextOption::Tab(s.leftIndent / 15.0, QTextOption::LeftTab));
      f.setTabPositions(tabs);
    }
    cursor_.setBlockFormat(f);
  }

  void Text(const QString& text, const State& s) {
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
    f.setFontPointSize(s.halfPoints / 2.0);
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    cursor_.insertText(text, f);
  }

  QTextDocument* doc_;
  QTextCursor cursor_;
};
}  // namespace

void CorvelRenderRtf(std::string_view rtf, QTextDocument* document) {
  if (!document) return;
  Renderer(document).Run(rtf);
}
