/*
 * Filters typed characters in line edits, edits a list cell in place, and reads or clamps number
 * fields. A key passes Refuse before QLineEdit sees it; the in-place edit first takes out its
 * ending keys and hands the others to the same filter. Losing the focus, by a key or a click
 * elsewhere, ends that edit and reports once to the handler. The clamping helpers use GetEditText
 * and SetEditText, so that a restricted edit is read and written in its own form.
 */
#include "app/CRestrictedEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

CRestrictedEdit::CRestrictedEdit(QWidget* parent) : QLineEdit(parent) {}

// The two lists exclude each other, so setting one empties the other. Tab, return, line feed and
// backspace are added because their keys carry text that Refuse would otherwise turn away. A null
// pointer lifts the restriction, while an empty string leaves just those four.
void CRestrictedEdit::SetAllowedCharacters(const char16_t* chars) {
  refused_.clear();
  allowed_ = chars ? std::u16string(chars) + u"\t\r\n\b" : std::u16string();
}

void CRestrictedEdit::SetDisallowedCharacters(const char16_t* chars) {
  allowed_.clear();
  refused_ = chars ? chars : u"";
}

bool CRestrictedEdit::Accepts(char16_t c) const {
  if (!refused_.empty()) return refused_.find(c) == std::u16string::npos;
  if (!allowed_.empty()) return allowed_.find(c) != std::u16string::npos;
  return true;
}

bool CRestrictedEdit::Refuse(QKeyEvent* e) {
  // Ctrl lets every key through: copy, paste and the other editing chords.
  if (e->modifiers() & Qt::ControlModifier) return false;
  const QString typed = e->text();
  for (QChar c : typed)
    if (!Accepts(c.unicode())) {
      ++refusedCount_;
      QApplication::beep();
      e->accept();
      return true;
    }
  return false;
}

void CRestrictedEdit::keyPressEvent(QKeyEvent* e) {
  if (!Refuse(e)) QLineEdit::keyPressEvent(e);
}

CInPlaceEdit::CInPlaceEdit(int item, int subItem, const QString& initialText, QWidget* list, EndHandler onEnd)
    : CRestrictedEdit(list),
      item_(item),
      subItem_(subItem),
      initialText_(initialText),
      list_(list),
      onEnd_(std::move(onEnd)) {
  setAttribute(Qt::WA_DeleteOnClose);
  if (list) setFont(list->font());
  setText(initialText);
  home(false);  // its start in view
  selectAll();
}

CInPlaceEdit* CInPlaceEdit::EditCell(QAbstractItemView* list, int item, int subItem, EndHandler onEnd) {
  if (!list || !list->model()) return nullptr;
  const QModelIndex index = list->model()->index(item, subItem, list->rootIndex());
  if (!index.isValid()) return nullptr;
  list->clearSelection();
  list->setCurrentIndex(index);
  // Scrolling comes before visualRect, which gives the cell at the current scroll position.
  list->scrollTo(index);
  QRect cell = list->visualRect(index);
  QWidget* viewport = list->viewport();
  cell.setRight(std::min(cell.right(), viewport->rect().right()));
  auto* edit = new CInPlaceEdit(item, subItem, index.data(Qt::DisplayRole).toString(), viewport, std::move(onEnd));
  // The parent is the viewport, so that the geometry is in its coordinates, but the focus has to
  // go back to the view itself.
  edit->list_ = list;
  const int align = index.data(Qt::TextAlignmentRole).toInt();
  if (align & Qt::AlignRight)
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  else if (align & Qt::AlignHCenter)
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  edit->setGeometry(cell);
  edit->show();
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();  // taking the focus moves the caret; the cell's text stays selected to be typed over
  return edit;
}

// Accepting the ShortcutOverride makes Qt send the key as a KeyPress instead of firing a shortcut.
// That KeyPress goes straight to keyPressEvent, since QWidget::event would use Tab to move the
// focus.
bool CInPlaceEdit::event(QEvent* e) {
  // Tab, Enter, Esc, Delete and Ctrl chords belong to the edit, not to the
  // window's shortcuts or focus chain.
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    const bool ours = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
                      key == Qt::Key_Escape || key == Qt::Key_Delete || (k->modifiers() & Qt::ControlModifier);
    if (ours) {
      if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
      }
      keyPressEvent(k);
      return true;
    }
  }
  return CRestrictedEdit::event(e);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  // Set before the focus moves, since setFocus leads to focusOutEvent and End while it runs.
  if (key == Qt::Key_Escape) cancelled_ = true;
  if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
      key == Qt::Key_Enter) {
    e->accept();
    if (list_)
      list_->setFocus(Qt::OtherFocusReason);
    else
      End();
    return;
  }
  CRestrictedEdit::keyPressEvent(e);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* e) {
  CRestrictedEdit::focusOutEvent(e);
  End();
}

void CInPlaceEdit::End() {
  if (ended_) return;
  // Set before hide, which can take the focus away and so call End again.
  ended_ = true;
  CorvelEndLabelEdit result;
  result.item = item_;
  result.subItem = subItem_;
  if (!cancelled_) result.text = text();
  EndHandler handler = std::move(onEnd_);
  hide();
  deleteLater();
  if (handler) handler(result);
}

namespace {
const char16_t* const kNoteNames[12] = {u"C", u"C#", u"D", u"D#", u"E", u"F", u"F#", u"G", u"G#", u"A", u"A#", u"B"};

// Leading blanks, a sign and decimal digits, as the C library reads a long; 0 when none.
long ReadLong(const QString& text) {
  const QByteArray latin = text.toLatin1();
  return std::strtol(latin.constData(), nullptr, 10);
}

// The leading real number of the text, as the C library reads one in its own locale; 0 when none.
double ReadDouble(const QString& text) {
  const QByteArray latin = text.toLatin1();
  const char* p = latin.constData();
  const char* end = p + latin.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // std::from_chars takes neither leading blanks nor a plus sign, so both are skipped: " +1.5"
  // gives 1.5.
  if (p < end && *p == '+') ++p;
  double value = 0;
  std::from_chars(p, end, value);
  return value;
}
}  // namespace

// Key 60 has remainder 0 and octave 60 / 12 - 2 = 3, so it is "C3"; 0 gives "C-2" and 127 "G8".
QString FormatNoteName(int key) {
  if (key < 0 || key > 127) return QString();
  return QString::fromUtf16(kNoteNames[key % 12]) + QString::number(key / 12 - 2);
}

void FormatNoteName(int key, std::u16string* text) {
  const QString s = FormatNoteName(key);
  text->assign(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

int ParseNoteName(const QString& text) {
  return ParseNoteName(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

CMidiNoteEdit::CMidiNoteEdit(QWidget* parent) : CRestrictedEdit(parent) { SetAllowedCharacters(kCorvelNoteChars); }

// The window text is the key number while the field shows its name: "60" appears as "C3". A number
// outside 0 to 127 empties the field.
void CMidiNoteEdit::SetWindowText(const QString& t) { setText(t.isEmpty() ? t : FormatNoteName(static_cast<int>(ReadLong(t)))); }

QString CMidiNoteEdit::WindowText() const { return QString::number(ParseNoteName(text())); }

void CMidiNoteEdit::focusOutEvent(QFocusEvent* e) {
  CRestrictedEdit::focusOutEvent(e);
  // Clamped first, as FormatNoteName gives an empty text for a key out of range; 130 would end as
  // "G8".
  SetWindowText(QString::number(std::clamp(ParseNoteName(text()), 0, 127)));
}

QString GetEditText(const QLineEdit* edit) {
  if (auto* r = dynamic_cast<const CRestrictedEdit*>(edit)) return r->WindowText();
  return edit ? edit->text() : QString();
}

void SetEditText(QLineEdit* edit, const QString& text) {
  if (auto* r = dynamic_cast<CRestrictedEdit*>(edit))
    r->SetWindowText(text);
  else if (edit)
    edit->setText(text);
}

// With limits 1 and 16, "40" is rewritten as "16", while "12ab" returns 12 and stays as typed. A
// null edit reads as 0, which is then clamped.
int ClampEditInt(QLineEdit* edit, int minimum, int maximum) {
  const long read = ReadLong(GetEditText(edit));
  if (read >= minimum && read <= maximum) return static_cast<int>(read);
  const int value = read < minimum ? minimum : maximum;
  SetEditText(edit, QString::number(value));
  return value;
}

int ClampEditIntToSpin(QLineEdit* edit, const QSpinBox* spin) {
  return ClampEditInt(edit, spin ? spin->minimum() : 0, spin ? spin->maximum() : 0);
}

double ClampEditReal(QLineEdit* edit, double minimum, double maximum, int decimals) {
  // Read and written in the C locale's form whatever the user's locale is: the fields take "." only.
  double value = ReadDouble(GetEditText(edit));
  if (std::isnan(value) || value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  const QString shown = QString::number(value, 'f', std::clamp(decimals, 0, 30));
  SetEditText(edit, shown);
  // Read back from the shown text, so that the caller gets what the field shows: 0.126 with 2
  // decimals returns 0.13.
  return ReadDouble(shown);
}

bool EditAcceptsSpace(const QWidget* window) {
  if (!window) return false;
  // A restricted edit is a QLineEdit too, so its own list has to decide before the general test.
  if (auto* r = dynamic_cast<const CRestrictedEdit*>(window)) return r->Accepts(u' ');
  return qobject_cast<const QLineEdit*>(window) || qobject_cast<const QTextEdit*>(window) ||
         qobject_cast<const QPlainTextEdit*>(window);
}
