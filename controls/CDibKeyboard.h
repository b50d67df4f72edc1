#pragma once
// The on-screen piano keyboards: a keyboard laid out from key widths and the
// black keys' places in an octave, reporting presses, slides and releases to
// its parent; the keyboard that lights the keys that are down; the big
// keyboard strip of the editor views with its remembered range picture; and
// the play state that turns a keyboard's reports into notes for the hub.
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/CDibControl.h"
#include "controls/CDibPotentiometer.h"
#include "controls/CDibToolTip.h"

class CorvelNexus;

class CDibKeyboard : public CDibControl, public ToolTipInterface, public DibTipTool {
 public:
  CDibKeyboard(int bitmapId, int lowestKey, int highestKey, int whiteKeyWidth, int blackKeyWidth, int blackKeyHeight,
               const std::array<int, 5>& blackKeyOffsets, QWidget* parent = nullptr);
  ~CDibKeyboard() override;
  // A keyboard is reached by the pointer only, never by Tab.
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible);

  // The key's rectangle; empty for a key not shown.
  QRect GetKeyRect(int key) const;
  // The key under point (black keys first), -1 when none.
  int KeyFromPoint(const QPoint& point) const;
  int CurrentKey() const { return currentKey_; }
  int OctaveShift() const { return octaveShift_; }
  void SetOctaveShift(int shift) {
    octaveShift_ = shift;
    update();
  }
  int LowestKey() const { return lowestKey_; }
  int HighestKey() const { return highestKey_; }
  int WhiteKeyCount() const { return static_cast<int>(whiteNotes_.size()); }
  int BlackKeyCount() const { return static_cast<int>(blackNotes_.size()); }
  void SetToolTip(CDibToolTip* tip) { tooltip_ = tip; }
  DibToolInfo& ToolInfo() { return toolInfo_; }

  void OnLayout() override;
  // The current key's note name; nothing when there is none.
  void GetText(QString& out) override;

  static bool IsWhiteKey(int key);

  // The keys' notes and rectangles for a keyboard of that range and geometry,
  // frameHeight high; empty for a range that does not start on a white key other than B.
  struct KeyLayout {
    std::vector<int> whiteNotes, blackNotes;
    std::vector<QRect> whiteRects, blackRects;
  };
  static KeyLayout LayoutKeys(int lowestKey, int highestKey, int whiteKeyWidth, int blackKeyWidth, int blackKeyHeight,
                              const std::array<int, 5>& blackKeyOffsets, int frameHeight);

 protected:
  QString NeedTipText() override;
  QWidget* TipAnchor() override { return this; }
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  // The keys' notes (layout order) and rectangles.
  const std::vector<int>& WhiteNotes() const { return whiteNotes_; }
  const std::vector<int>& BlackNotes() const { return blackNotes_; }

 private:
  void Press(const QPoint& p);
  int whiteWidth_, blackWidth_, blackHeight_;
  std::array<int, 5> blackOffsets_;
  int lowestKey_, highestKey_;
  std::vector<int> whiteNotes_, blackNotes_;
  std::vector<QRect> whiteRects_, blackRects_;
  int octaveShift_ = 0;
  int currentKey_ = -1;
  bool captured_ = false;
  QPointer<CDibToolTip> tooltip_;
  DibToolInfo toolInfo_;
};

// A keyboard whose skin has a row of keys up and a row of keys down.
class CDibStateKeyboard : public CDibKeyboard {
 public:
  CDibStateKeyboard(int bitmapId, int lowestKey, int highestKey, int whiteKeyWidth, int blackKeyWidth,
                    int blackKeyHeight, const std::array<int, 5>& blackKeyOffsets, QWidget* parent = nullptr);
  // One byte per MIDI key, 0 up; the owner writes them and repaints.
  std::array<uint8_t, 128> keyStates{};
  // Writes the octave number of the key each C plays under it (for skins
  // that bear none).
  void SetOctaveNumbers(bool shown) { octaveNumbers_ = shown; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  bool octaveNumbers_ = false;
};

// The keyboard strip of the voice zones and voice processing views: all 128
// keys, the picture of the chosen hardware keyboard's range kept in the settings.
class CBigKeyboard : public CDibStateKeyboard {
 public:
  static constexpr int kControlId = 99;
  static constexpr int kRangeMenu = 1262;
  explicit CBigKeyboard(QWidget* parent = nullptr);
  int RangeMask() const { return rangeMask_; }
  // The range menu with the radio mark on the current range.
  std::unique_ptr<QMenu> RangeMenu() const;
  // What choosing a command of the range menu does; false for another command.
  bool ChooseRange(int command);
  // The skin of each range mask, and the menu command of each.
  static int RangeBitmap(int mask);
  static int RangeCommand(int mask);

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  int rangeMask_ = 1;
};

// The "Keyboard Range" menu (the caller owns it) with the item of range `checked` marked.
std::unique_ptr<QMenu> CorvelKeyboardRangeMenu(int checked);
// The range 0..5 of a command of that menu; -1 for another command.
int CorvelKeyboardRangeOfCommand(int command);

// Turns a big keyboard's reports into notes on the hub's interface MIDI.
struct KeyboardPlayState {
  int soundingKey = -1;
  CorvelNexus* hub = nullptr;  // null: nothing plays
  CDibKeyboard* keyboard = nullptr;
  uint8_t channel = 0;
  int port = 0;

  // The channel number 0..63 of the view's instrument.
  void SetChannelNumber(int n) {
    channel = static_cast<uint8_t>(n % 16);
    port = n / 16;
  }
  // Notifications 100, 101 and 102 of the keyboard; the modifiers decide the
  // velocity (Shift 127, Ctrl 10, else 64).
  void Press(Qt::KeyboardModifiers mods);
  void Slide(Qt::KeyboardModifiers mods);
  void Release();
  // The same with the modifiers held at this moment.
  void Press();
  void Slide();

 private:
  void NoteOn(int key, Qt::KeyboardModifiers mods);
  void NoteOff(int key);
};
