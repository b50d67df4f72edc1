#pragma once
// Every question and warning of the program: a modal box with a rich-text
// or plain message, an optional system icon and a row of buttons whose
// captions come from the string table. The box returns the chosen button's
// id, which is also its caption's string id.
#include <QDialog>
#include <QTextEdit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

// Bits of a button entry besides the id in bits 0-15.
constexpr uint32_t kMsgBoxDefault = 0x10000;
constexpr uint32_t kMsgBoxCancel = 0x20000;

enum class CorvelSystemIcon { kNone, kError, kQuestion, kWarning, kInformation };

// The text of a message id: its RTF resource, else its string-table entry.
// False, leaving text as it was, when there is neither.
bool LoadMessageText(std::u16string* text, int messageId);

int ShowMessageBox(const std::u16string& text, int appIconId, CorvelSystemIcon icon,
                   const std::vector<uint32_t>& buttons);

// What a box would show; a script set for tests answers in its place.
struct CorvelMessageBoxRequest {
  std::u16string text;
  bool rtf = false;
  CorvelSystemIcon icon = CorvelSystemIcon::kNone;
  std::vector<int> buttons;
  std::vector<std::u16string> captions;
  int defaultId = -1;
  int cancelId = -1;
};
using CorvelMessageBoxScript = std::function<int(const CorvelMessageBoxRequest&)>;
// An empty script puts the real box back.
void CorvelSetMessageBoxScript(CorvelMessageBoxScript script);
// Where no one can see a box (a plug-in in a host without a screen), every
// box answers at once as if cancelled instead of waiting for a click that
// cannot come; a script still answers first.
void CorvelSetMessageBoxUnattended(bool unattended);
// The request a set of arguments makes.
CorvelMessageBoxRequest CorvelMakeMessageBoxRequest(const std::u16string& text, CorvelSystemIcon icon,
                                                    const std::vector<uint32_t>& buttons);

// A read-only text that can be neither clicked into nor selected.
class CRtfDisplay : public QTextEdit {
 public:
  explicit CRtfDisplay(QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
};

class CTcxMsgBox : public QDialog {
 public:
  // Layout constants in dialog units.
  static constexpr int kLeftMargin = 10, kRightMargin = 10, kTopMargin = 10, kBottomMargin = 7;
  static constexpr int kIconGap = 10, kTextButtonGap = 7, kButtonPadX = 7, kButtonPadY = 3, kButtonGap = 7;
  static constexpr int kMinButtonWidth = 40;

  CTcxMsgBox(QWidget* parent, const CorvelMessageBoxRequest& request);

  // Shows the box modally; the chosen button's id.
  int DoModal();

  const QSize& TextSize() const { return textSize_; }
  const QSize& ButtonSize() const { return buttonSize_; }
  CRtfDisplay* TextControl() const { return text_; }
  QPushButton* Button(int id) const;
  int DefaultId() const { return defaultId_; }
  int CancelId() const { return cancelId_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  int DluX(int units) const { return units * perThousandX_ / 1000; }
  int DluY(int units) const { return units * perThousandY_ / 1000; }
  void CreateTextControl(const CorvelMessageBoxRequest& request);
  void CreateButtons(const CorvelMessageBoxRequest& request);
  void LayOut();

  int defaultId_ = -1;
  int cancelId_ = -1;
  int perThousandX_ = 1500, perThousandY_ = 1625;
  QSize textSize_;
  QSize buttonSize_;
  QSize iconSize_;
  QLabel* icon_ = nullptr;
  CRtfDisplay* text_ = nullptr;
  std::vector<std::pair<int, QPushButton*>> buttons_;
  int beep_ = -1;
};

// The window message boxes are shown over; the application sets it.
void CorvelSetMessageBoxOwner(QWidget* owner);
