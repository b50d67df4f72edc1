/*
 * Lays out piano keys as rectangles, finds the key under the pointer and reports presses, slides
 * and releases to the parent, which reads the key from CurrentKey. Layout works on unshifted
 * notes, while the keys given out and taken in carry the octave shift. The state keyboard repaints
 * single keys from the up or down row of its skin, and the big keyboard adds a range picture that
 * is chosen by menu and kept in the registry. KeyboardPlayState turns the reports into MIDI
 * messages and remembers the sounding key, so that each note-off matches its note-on.
 */
#include "controls/CDibKeyboard.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include "app/CMemDC.h"
#include "app/CRestrictedEdit.h"
#include "app/CorvelMenuResource.h"
#include "controls/CorvelSpanSkins.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"

namespace {
// Semitones above C. LayoutKeys counts keys with kIsWhite but takes their notes from the two
// patterns, so the three tables must agree.
constexpr int kWhitePattern[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackPattern[5] = {1, 3, 6, 8, 10};
constexpr bool kIsWhite[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
constexpr int kTipChars = 79;

// The remainder of a negative number is negative in C++; adding 12 brings it back into range, so
// -1 gives 11.
int Mod12(int k) { return ((k % 12) + 12) % 12; }
}  // namespace

bool CDibKeyboard::IsWhiteKey(int key) { return kIsWhite[Mod12(key)]; }

CDibKeyboard::CDibKeyboard(int bitmapId, int lowestKey, int highestKey, int whiteKeyWidth, int blackKeyWidth,
                           int blackKeyHeight, const std::array<int, 5>& blackKeyOffsets, QWidget* parent)
    : CDibControl(parent),
      whiteWidth_(whiteKeyWidth),
      blackWidth_(blackKeyWidth),
      blackHeight_(blackKeyHeight),
      blackOffsets_(blackKeyOffsets),
      lowestKey_(lowestKey),
      highestKey_(highestKey) {
  CorvelEnsureSpanSkins();
  SetBitmap(bitmapId, 0);
  // Moves must arrive without a button held too, for the tip to follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  OnLayout();
}

CDibKeyboard::~CDibKeyboard() {
  if (tooltip_) tooltip_->DelTool(this);
}

bool CDibKeyboard::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  const bool ok = CDibControl::Create(parent, point, id, style & ~kControlTabStop);
  // Set again after the base class's Create, so the keyboard ends up without focus whatever policy
  // that call leaves.
  setFocusPolicy(Qt::NoFocus);
  return ok;
}

// Walks the white and the black keys separately, each by its index in the octave pattern. From key
// 21 (s = 9, o = 1, b = 5) the whites are 21, 23 and then 24, where b + m reaches 7 and the octave
// goes up.
CDibKeyboard::KeyLayout CDibKeyboard::LayoutKeys(int lowestKey, int highestKey, int whiteWidth, int blackWidth,
                                                 int blackHeight, const std::array<int, 5>& blackOffsets,
                                                 int frameHeight) {
  KeyLayout out;
  // The keyboard starts on a white key other than B (C or A on every keyboard of the program).
  const int s = Mod12(lowestKey), o = lowestKey >= 0 ? lowestKey / 12 : -((11 - lowestKey) / 12);
  int b = 0;
  while (b < 7 && kWhitePattern[b] != s) ++b;
  // A range starting on B is refused because its first black key lies in the next octave, while l
  // would start at 0 and still count from octave o.
  if (b >= 7 || s == 11 || highestKey < lowestKey) return out;
  int semitone = s;
  while (kIsWhite[Mod12(semitone)]) ++semitone;
  int l = 0;
  while (kBlackPattern[l] != Mod12(semitone)) ++l;
  int whites = 0, blacks = 0;
  for (int k = lowestKey; k <= highestKey; ++k) (IsWhiteKey(k) ? whites : blacks)++;
  for (int m = 0; m < whites; ++m) {
    out.whiteNotes.push_back(kWhitePattern[(b + m) % 7] + 12 * (o + (b + m) / 7));
    // The corners of a QRect made from two points are both inside it, hence the - 1.
    out.whiteRects.emplace_back(QPoint(m * whiteWidth, 0), QPoint((m + 1) * whiteWidth - 1, frameHeight - 1));
  }
  for (int c = 0; c < blacks; ++c, ++l) {
    out.blackNotes.push_back(kBlackPattern[l % 5] + 12 * (o + l / 5));
    // The offsets are measured from the left edge of the octave's C, which may lie left of the
    // keyboard. Starting at key 21 with white keys 9 wide and a last offset of 53, the first black
    // key is at (0 - 5) * 9 + 53 = 8.
    const int left = ((l / 5) * 7 - b) * whiteWidth + blackOffsets[static_cast<size_t>(l % 5)];
    out.blackRects.emplace_back(QPoint(left, 0), QPoint(left + blackWidth - 1, blackHeight - 1));
  }
  return out;
}

void CDibKeyboard::OnLayout() {
  KeyLayout keys = LayoutKeys(lowestKey_, highestKey_, whiteWidth_, blackWidth_, blackHeight_, blackOffsets_,
                              GetFrameSize().height());
  whiteNotes_ = std::move(keys.whiteNotes);
  blackNotes_ = std::move(keys.blackNotes);
  whiteRects_ = std::move(keys.whiteRects);
  blackRects_ = std::move(keys.blackRects);
}

QRect CDibKeyboard::GetKeyRect(int key) const {
  // The rectangles belong to unshifted notes: with a shift of 1, key 72 is drawn where note 60
  // lies.
  const int note = key - 12 * octaveShift_;
  if (note < lowestKey_ || note > highestKey_) return QRect();
  const bool white = IsWhiteKey(note);
  const std::vector<int>& notes = white ? whiteNotes_ : blackNotes_;
  for (size_t i = 0; i < notes.size(); ++i)
    if (notes[i] == note) return white ? whiteRects_[i] : blackRects_[i];
  return QRect();
}

// Black keys are tried first because they lie over the upper part of the white ones, whose
// rectangles run the full height.
int CDibKeyboard::KeyFromPoint(const QPoint& point) const {
  if (!rect().contains(point)) return -1;
  for (size_t i = 0; i < blackRects_.size(); ++i)
    if (blackRects_[i].contains(point)) return blackNotes_[i] + 12 * octaveShift_;
  for (size_t i = 0; i < whiteRects_.size(); ++i)
    if (whiteRects_[i].contains(point)) return whiteNotes_[i] + 12 * octaveShift_;
  return -1;
}

// With no current key the caller's string stays as it was.
void CDibKeyboard::GetText(QString& out) {
  if (currentKey_ >= 0) out = FormatNoteName(currentKey_);
}

QString CDibKeyboard::NeedTipText() {
  QString text;
  GetText(text);
  return text.left(kTipChars);
}

// The key is set before the notification, since the receiver asks CurrentKey for it. A press that
// hits no key is reported too, with -1.
void CDibKeyboard::Press(const QPoint& p) {
  captured_ = true;
  currentKey_ = KeyFromPoint(p);
  SendControlCommand(this, DialogId(), kNotifyGestureBegin);
}

void CDibKeyboard::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibControl::mousePressEvent(e);
  e->accept();
  Press(e->position().toPoint());
}

// Qt delivers the second press of a quick pair as a double click instead of a press, so without
// this a fast repeat would be lost.
void CDibKeyboard::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibControl::mouseDoubleClickEvent(e);
  e->accept();
  Press(e->position().toPoint());  // a second press
}

void CDibKeyboard::mouseMoveEvent(QMouseEvent* e) {
  const int old = currentKey_;
  currentKey_ = KeyFromPoint(e->position().toPoint());
  // Sliding off the keys is not reported, so the last note sounds on until another key is reached
  // or the button is released.
  if (captured_ && currentKey_ != -1 && currentKey_ != old) SendControlCommand(this, DialogId(), kNotifyValueChanged);
  // Coming from no key, the tip is registered and switched on; leaveEvent undoes both.
  if (old == -1 && tooltip_) {
    tooltip_->AddTool(this, &toolInfo_);
    tooltip_->TrackActivate(this, true);
  }
  if (tooltip_) tooltip_->Update();
}

void CDibKeyboard::leaveEvent(QEvent* e) {
  CDibControl::leaveEvent(e);
  // captured_ is left alone, so a release that follows still ends the gesture.
  currentKey_ = -1;
  if (tooltip_) {
    tooltip_->TrackActivate(this, false);
    tooltip_->DelTool(this);
  }
}

void CDibKeyboard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !captured_) return;
  e->accept();
  captured_ = false;
  // Cleared before the notification, so a receiver can no longer ask which key is let go.
  // KeyboardPlayState uses its own soundingKey for that.
  currentKey_ = -1;
  SendControlCommand(this, DialogId(), kNotifyGestureEnd);
}

void CDibKeyboard::paintEvent(QPaintEvent*) {
  QPainter target(this);
  if (Image() && Image()->Region()) target.setClipRegion(*Image()->Region());
  CMemDC mem(&target, rect());
  DrawFrame(mem.Painter(), rect(), 0, 0, rect().size() != GetFrameSize());
}

// --- keyboard with key states --------------------------------------------------------------

CDibStateKeyboard::CDibStateKeyboard(int bitmapId, int lowestKey, int highestKey, int whiteKeyWidth, int blackKeyWidth,
                                     int blackKeyHeight, const std::array<int, 5>& blackKeyOffsets, QWidget* parent)
    : CDibKeyboard(bitmapId, lowestKey, highestKey, whiteKeyWidth, blackKeyWidth, blackKeyHeight, blackKeyOffsets, parent) {
  SetGrid(2, 1);
  // The base constructor laid out the keys before the grid was set, so they are laid out again
  // with the frame height of the two-row grid.
  OnLayout();
}

void CDibStateKeyboard::paintEvent(QPaintEvent* e) {
  QPainter target(this);
  if (Image() && Image()->Region()) target.setClipRegion(*Image()->Region());
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  // Beyond the last key the up row shows as it is.
  DrawFrame(p, rect(), 0, 0, false);
  if (!Image()) return;
  const int frameHeight = GetFrameSize().height();
  const int shift = 12 * OctaveShift();
  // All white keys come before the black ones; a white key drawn later would cover the parts of
  // the black keys that lie on it.
  for (bool white : {true, false})
    for (int note = LowestKey(); note <= HighestKey(); ++note) {
      if (IsWhiteKey(note) != white) continue;
      const int key = note + shift;
      const QRect r = GetKeyRect(key);
      if (r.isEmpty() || !r.intersects(e->rect())) continue;
      // A shift can move keys outside 0 to 127. They have no state byte and are drawn as up.
      const bool down = key >= 0 && key < 128 && keyStates[static_cast<size_t>(key)] != 0;
      // A key has the same place in the skin as in the widget, and its down picture lies one frame
      // height lower.
      Image()->Draw(p, r, r.translated(0, down ? frameHeight : 0), false);
      // The number follows the key that is played, so the label changes with the octave shift.
      if (white && octaveNumbers_ && (key % 12 + 12) % 12 == 0) CorvelPaintOctaveNumber(p, r, key);
    }
}

// --- the big keyboard ----------------------------------------------------------------------

namespace {
// Both tables are indexed by the range mask, which is also the number kept in the registry and the
// item's position in the menu. A new order must be made in all of them and changes what stored
// settings select.
constexpr int kRangeBitmaps[6] = {kSkinKeyboardFull, kSkinKeyboardPiano, kSkinKeyboardThreeOctave,
                                  kSkinKeyboardQk61, kSkinKeyboardQk49, kSkinKeyboardQk25};
constexpr int kRangeCommands[6] = {32982, 32981, 32984, 32983, 32985, 32986};
constexpr char16_t kRangeSetting[] = u"Keyboard Range Mask";
}  // namespace

int CBigKeyboard::RangeBitmap(int mask) { return kRangeBitmaps[std::clamp(mask, 0, 5)]; }
int CBigKeyboard::RangeCommand(int mask) { return kRangeCommands[std::clamp(mask, 0, 5)]; }

CBigKeyboard::CBigKeyboard(QWidget* parent)
    : CDibStateKeyboard(kSkinKeyboardPiano, 0, 127, 9, 5, 35, {7, 17, 33, 43, 53}, parent) {
  // If the key or the value cannot be read, the range stays at its initial 1, which matches the
  // skin passed to the base constructor.
  OsRegistryKey key;
  uint32_t stored = 0;
  if (key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false, kOsRegRead) == kOsRegOk &&
      key.GetDword(kRangeSetting, &stored) == kOsRegOk) {
    const auto v = static_cast<int32_t>(stored);
    // Brings any stored number into 0 to 5; read as signed, 0xFFFFFFFF is -1 and becomes 0.
    rangeMask_ = v <= 0 ? 0 : v > 4 ? 5 : v;
  }
  SetBitmap(RangeBitmap(rangeMask_), 0);
}

// Takes the first popup out of the menu bar that the resource yields, and returns null when there
// is none.
std::unique_ptr<QMenu> CorvelKeyboardRangeMenu(int checked) {
  std::unique_ptr<QMenu> bar(CorvelMenuFromResource(CBigKeyboard::kRangeMenu));
  if (!bar || bar->actions().isEmpty() || !bar->actions().first()->menu()) return nullptr;
  QMenu* popup = bar->actions().first()->menu();
  const QList<QAction*> items = popup->actions();
  for (int i = 0; i < items.size(); ++i) {
    items[i]->setCheckable(true);
    items[i]->setChecked(i == checked);
  }
  // The popup must leave its parent before the bar is deleted, or it would be deleted along with
  // it. Passing its flags keeps it a popup window, as setParent without them resets the window
  // type.
  popup->setParent(nullptr, popup->windowFlags());
  bar.reset();
  return std::unique_ptr<QMenu>(popup);
}

int CorvelKeyboardRangeOfCommand(int command) {
  for (int i = 0; i < 6; ++i)
    if (kRangeCommands[i] == command) return i;
  return -1;
}

std::unique_ptr<QMenu> CBigKeyboard::RangeMenu() const { return CorvelKeyboardRangeMenu(rangeMask_); }

// An unknown command changes nothing. If the registry cannot be opened, the new range still shows
// and true is returned, but it is not remembered.
bool CBigKeyboard::ChooseRange(int command) {
  const int mask = CorvelKeyboardRangeOfCommand(command);
  if (mask < 0) return false;
  rangeMask_ = mask;
  SetBitmap(RangeBitmap(mask), 0);
  OsRegistryKey key;
  if (key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false, kOsRegReadWrite) ==
      kOsRegOk)
    key.SetDword(kRangeSetting, static_cast<uint32_t>(mask));
  return true;
}

void CBigKeyboard::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  std::unique_ptr<QMenu> menu = RangeMenu();
  if (menu) {
    // exec waits until the menu closes and returns null when it is dismissed, which leaves the
    // range as it is.
    QAction* chosen = menu->exec(e->globalPos());
    if (chosen) ChooseRange(chosen->data().toInt());
  }
  repaint();
}

// --- notes to the hub ----------------------------------------------------------------------

void KeyboardPlayState::NoteOn(int key, Qt::KeyboardModifiers mods) {
  // Shift is tested first, so Shift and Ctrl together give 127.
  const int velocity = (mods & Qt::ShiftModifier) ? 127 : (mods & Qt::ControlModifier) ? 10 : 64;
  // Status goes in the lowest byte, then key and velocity. Channel 2, key 60 and velocity 64 give
  // 0x00403C92. The channel must be below 16 or it would alter the status bits, which
  // SetChannelNumber sees to: 35 becomes channel 3 on port 2.
  hub->SendMidi(static_cast<uint32_t>(0x90 | channel) | static_cast<uint32_t>(key & 0x7F) << 8 |
                    static_cast<uint32_t>(velocity) << 16,
                port);
}

// Sent to the channel and port set at this moment, so they must not change while a note sounds.
void KeyboardPlayState::NoteOff(int key) {
  hub->SendMidi(static_cast<uint32_t>(0x80 | channel) | static_cast<uint32_t>(key & 0x7F) << 8 | 0x40u << 16, port);
}

void KeyboardPlayState::Press(Qt::KeyboardModifiers mods) {
  if (!hub || !keyboard) return;
  soundingKey = keyboard->CurrentKey();
  if (soundingKey != -1) NoteOn(soundingKey, mods);
}

// Ends the old note before starting the new one, so one note sounds at a time. Returning to the
// key that still sounds does not strike it again.
void KeyboardPlayState::Slide(Qt::KeyboardModifiers mods) {
  if (!hub || !keyboard || keyboard->CurrentKey() == soundingKey) return;
  if (soundingKey != -1) NoteOff(soundingKey);
  soundingKey = keyboard->CurrentKey();
  if (soundingKey != -1) NoteOn(soundingKey, mods);
}

// Needs no keyboard, as the key to end is remembered here. Clearing it makes a second call do
// nothing.
void KeyboardPlayState::Release() {
  if (!hub || soundingKey == -1) return;
  NoteOff(soundingKey);
  soundingKey = -1;
}

void KeyboardPlayState::Press() { Press(QGuiApplication::queryKeyboardModifiers()); }
void KeyboardPlayState::Slide() { Slide(QGuiApplication::queryKeyboardModifiers()); }
