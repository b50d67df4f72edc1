#pragma once
// The program's edits: one that takes only a given set of characters (or
// refuses one), the in-place edit over a list cell, and the note edit that
// shows a MIDI key as a note name while the program reads and writes the key
// number. Beside them, the clamps every dialog runs when a numeric field
// loses the focus.
#include "platform/CorvelNoteNames.h"
#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QAbstractItemView;
class QSpinBox;

class CRestrictedEdit : public QLineEdit {
 public:
  explicit CRestrictedEdit(QWidget* parent = nullptr);

  // The allowed set becomes chars plus tab, CR, LF and backspace, so that
  // navigation and deletion keep working; null accepts everything. Either
  // way the refused set is emptied.
  void SetAllowedCharacters(const char16_t* chars);
  // The refused set alone decides from now on; the allowed set is emptied.
  void SetDisallowedCharacters(const char16_t* chars);
  const std::u16string& AllowedCharacters() const { return allowed_; }
  const std::u16string& DisallowedCharacters() const { return refused_; }
  // Whether a typed character passes (Ctrl not held).
  bool Accepts(char16_t c) const;
  // Characters dropped since the edit was made; each one beeped.
  int RefusedCount() const { return refusedCount_; }

  // The text as the program sees it; the note edit shows something else.
  virtual QString WindowText() const { return text(); }
  virtual void SetWindowText(const QString& t) { setText(t); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // Filters a typed key; true when it was refused (and beeped).
  bool Refuse(QKeyEvent* e);

 private:
  std::u16string allowed_;
  std::u16string refused_;
  int refusedCount_ = 0;
};

// What the in-place edit reports when it ends: the cell and the typed text,
// or no text when the user pressed Esc.
struct CorvelEndLabelEdit {
  int item = -1;
  int subItem = -1;
  std::optional<QString> text;
};

class CInPlaceEdit : public CRestrictedEdit {
 public:
  using EndHandler = std::function<void(const CorvelEndLabelEdit&)>;

  // Made by the list over one cell; reports to onEnd when it loses the focus,
  // then deletes itself.
  CInPlaceEdit(int item, int subItem, const QString& initialText, QWidget* list, EndHandler onEnd);
  // What a list does to start editing a cell: selects that row alone, brings
  // the cell into view and places the edit over it (no wider than the list),
  // aligned like the column. Null when the cell does not exist.
  static CInPlaceEdit* EditCell(QAbstractItemView* list, int item, int subItem, EndHandler onEnd);

  bool Cancelled() const { return cancelled_; }

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void End();

  int item_;
  int subItem_;
  QString initialText_;
  bool cancelled_ = false;
  bool ended_ = false;
  QWidget* list_;
  EndHandler onEnd_;
};

// Key k is shown as its name and octave floor(k / 12) - 2: 0 is C-2, 60 is
// C3, 127 is G8; sharps only. Keys outside 0..127 give an empty text.
QString FormatNoteName(int key);
void FormatNoteName(int key, std::u16string* text);
// The note edit's reading of its text (platform/CorvelNoteNames.h).
int ParseNoteName(const QString& text);

class CMidiNoteEdit : public CRestrictedEdit {
 public:
  explicit CMidiNoteEdit(QWidget* parent = nullptr);
  // A number text is shown as its note name (60 shows C3; outside 0..127
  // shows nothing); an empty text stays empty.
  void SetWindowText(const QString& t) override;
  // The key number of the note shown, as "%d".
  QString WindowText() const override;
  int WindowTextLength() const { return 4; }

 protected:
  void focusOutEvent(QFocusEvent* e) override;
};

// The text of an edit as the program reads it (the note edit's key number).
QString GetEditText(const QLineEdit* edit);
void SetEditText(QLineEdit* edit, const QString& text);

// Reads the edit as an integer; a value outside the range is clamped and
// written back with "%d" (a text in range is left as typed).
int ClampEditInt(QLineEdit* edit, int minimum, int maximum);
// The same with the spin box's range.
int ClampEditIntToSpin(QLineEdit* edit, const QSpinBox* spin);
// Reads a real number, clamps it (a minimum above the maximum gives the
// maximum), always writes it back with the given decimals and returns the
// number read back from that text, so that the caller's value is what the
// field shows.
double ClampEditReal(QLineEdit* edit, double minimum, double maximum, int decimals);

// Whether the widget is an edit that would take a typed blank; the
// application's key filter leaves the space bar to those.
bool EditAcceptsSpace(const QWidget* window);

// The character sets of the program's edits.
inline constexpr char16_t kCorvelDigits[] = u"0123456789";
inline constexpr char16_t kCorvelRealDigits[] = u"0123456789.";
inline constexpr char16_t kCorvelDecibelChars[] = u"-0123456789inf";
inline constexpr char16_t kCorvelNoteChars[] = u"-ABCDEFGabcdefg#0123456789";
