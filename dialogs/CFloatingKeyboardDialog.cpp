/*
 * Shows a small piano with pitch and modulation wheels, a latch button and octave buttons, and
 * turns mouse actions on them into MIDI messages for the hub. The child controls report through
 * WM_COMMAND; the handler in the constructor builds wheel messages itself and passes key gestures
 * to OnKeyboard, which works through SendKey and ToggleKey. The keyboard's keyStates array is the
 * record of what is sounding, and ReleaseAll depends on it to stop notes. A timer follows the
 * hub's current channel, releasing keys when it changes and keeping the title up to date. Size,
 * latch, octave and position are stored between sessions.
 */
#include "dialogs/CFloatingKeyboardDialog.h"

#include <QHelpEvent>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <mutex>

#include "app/CMainFrame.h"
#include "app/CorvelExplorerApp.h"
#include "engine/core/CorvelEngine.h"
#include "controls/CorvelSkins.h"
#include "controls/CorvelSpanSkins.h"
#include "model/CorvelDataManager.h"
#include "host/hub/CorvelNexus.h"
#include "host/midi/VostraneMidiSystem.h"
#include "model/CorvelData.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "resources/CorvelResources.h"

namespace {

// Lowest and highest are MIDI key numbers and both belong to the range, so 36 to 96 makes 61 keys.
// Bitmap is the id under which the matching skin is registered.
struct SizeInfo {
  int lowest, highest, bitmap;
};
// The position in this table is the size number kept in the settings, so reordering entries would
// change what a stored size means. RefreshOctave also relies on the two widest ranges being
// entries 0 and 1.
constexpr SizeInfo kSizeInfo[CFloatingKeyboardDialog::kSizes] = {
    {0, 127, kSkinFloatingFull},        {21, 127, kSkinFloatingPiano}, {48, 84, kSkinFloatingThreeOctave},
    {36, 96, kSkinFloatingQk61},        {36, 84, kSkinFloatingQk49},   {48, 72, kSkinFloatingQk25}};
// The skin and the keyboard control are both built from these measures, so the drawn keys and the
// keys that react to the mouse stay in line.
constexpr int kWhiteWidth = 10, kBlackWidth = 7, kBlackHeight = 39, kKeyHeight = 56;
// Left edges of the five black keys, counted from the start of an octave of seven white keys, 70
// pixels wide. The first covers pixels 6 to 12 and so straddles the border between white keys at
// 10.
constexpr std::array<int, 5> kBlackOffsets = {6, 17, 36, 46, 57};
constexpr int kWheelFrames = 42, kWheelThumb = 7;
// The middle of the 14-bit range 0 to 16383, which means no bend.
constexpr int kPitchCentre = 8192;

const QColor kRim(0x25, 0x2b, 0x33);
const QColor kBody(0x37, 0x40, 0x4b);
const QColor kFace(0x5a, 0x66, 0x75);
const QColor kAccent(0x5f, 0xb0, 0xe0);

// The panel behind the wheels and buttons, the keyboard's height.
QImage Panel() {
  QImage image(CFloatingKeyboardDialog::kKeyboardX, kKeyHeight, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient shade(0, 0, 0, kKeyHeight);
  shade.setColorAt(0, kFace);
  shade.setColorAt(1, kBody);
  p.fillRect(image.rect(), shade);
  p.setPen(kRim);
  // An outline drawn with a one-pixel pen reaches one pixel beyond the given width and height,
  // hence the - 1 to keep it inside the image.
  p.drawRect(0, 0, image.width() - 1, image.height() - 1);
  return image;
}

// Released, pressed, disabled across; off and on down.
QImage Button(int w, int h, const QString& mark, int rows) {
  QImage image(w * 3, h * rows, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  QFont font;
  font.setPixelSize(h - 4);
  font.setBold(true);
  p.setFont(font);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 3; ++column) {
      const QRectF cell(column * w, row * h, w, h);
      p.fillRect(cell, kBody);
      // The whole second row is lit, so a button that is on still looks on while disabled; only
      // its text colour changes.
      const bool lit = row == 1 || column == 1;
      p.setPen(kRim);
      p.setBrush(lit ? kAccent : kFace);
      p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
      p.setPen(column == 2 ? kFace.lighter(130) : QColor(0xee, 0xf2, 0xf6));
      p.drawText(cell, Qt::AlignCenter, mark);
    }
  return image;
}

// 42 frames of a ribbed wheel whose ribs roll with the value; the last is the mixed look.
QImage Wheel() {
  const int w = 11, h = 46;
  QImage image(w * kWheelFrames, h, QImage::Format_RGB32);
  QPainter p(&image);
  for (int f = 0; f < kWheelFrames; ++f) {
    const QRect cell(f * w, 0, w, h);
    p.fillRect(cell, kRim);
    QLinearGradient shade(cell.topLeft(), cell.topRight());
    shade.setColorAt(0, kBody);
    shade.setColorAt(0.5, kFace.lighter(120));
    shade.setColorAt(1, kBody);
    p.fillRect(cell.adjusted(1, 1, -1, -1), shade);
    p.setPen(kRim);
    // The first rib starts at y 4, 3, 6, 5 and then 4 again for frames 0 to 4. With ribs 4 pixels
    // apart, this looks like a steady roll of one pixel upwards per frame.
    for (int y = 3 + (kWheelFrames - 1 - f) % 4; y < h - 2; y += 4) p.drawLine(cell.left() + 2, y, cell.right() - 2, y);
    // With h at 46 the marker's y runs from 42 in frame 0 through 23 in frame 20 to 4 in frame 40.
    // Frame 41 gets no marker, since a mixed state has no single position.
    if (f < kWheelFrames - 1) {
      // The marker rides from the bottom (frame 0) to the top.
      const int y = h - 4 - (h - 8) * f / (kWheelFrames - 2);
      p.fillRect(QRect(cell.left() + 1, y, w - 2, 2), kAccent);
    }
  }
  return image;
}

QImage OctaveWell() {
  QImage image(19, 12, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), kRim);
  p.fillRect(image.rect().adjusted(1, 1, -1, -1), QColor(0x1e, 0x23, 0x2a));
  return image;
}

void EnsureSkins() {
  // Each dialog calls this, but the skins are to be registered once per process.
  static std::once_flag once;
  std::call_once(once, [] {
    for (const SizeInfo& s : kSizeInfo)
      CorvelRegisterSkin(s.bitmap, [s] {
        return CorvelPianoSkin(s.lowest, s.highest, kWhiteWidth, kBlackWidth, kBlackHeight, kKeyHeight, kBlackOffsets);
      });
    CorvelRegisterSkin(kSkinFloatingPanel, Panel);
    CorvelRegisterSkin(kSkinFloatingLatch, [] { return Button(40, 14, QStringLiteral("LATCH"), 2); });
    CorvelRegisterSkin(kSkinFloatingWheel, Wheel);
    CorvelRegisterSkin(kSkinFloatingOctave, OctaveWell);
    CorvelRegisterSkin(kSkinFloatingUp, [] { return Button(10, 12, QStringLiteral("+"), 1); });
    CorvelRegisterSkin(kSkinFloatingDown, [] { return Button(10, 12, QStringLiteral("-"), 1); });
  });
}

}  // namespace

CKeyboardWheel::CKeyboardWheel(QWidget* parent) : CDibSlider(kSkinFloatingWheel, 0, kWheelThumb, parent) {
  SetGrid(1, kWheelFrames);
}

// Returns a reference to one shared function, so assigning to it redirects the output of all
// floating keyboards. A message holds the status in its low byte, the first data byte from bit 8
// and the second from bit 16. By default it goes to the hub and then to the application as
// received MIDI, with time 0 when there is no MIDI system.
std::function<void(CorvelNexus*, uint32_t, int)>& CFloatingKeyboardDialog::MidiSink() {
  static std::function<void(CorvelNexus*, uint32_t, int)> sink = [](CorvelNexus* hub, uint32_t message, int port) {
    hub->SendMidi(message, port);
    if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance())
      app->ReceiveMidiMessage(message, gVostraneMidiSystem ? gVostraneMidiSystem->GetTime() : 0);
  };
  return sink;
}

int CFloatingKeyboardDialog::LowestKey(int size) { return kSizeInfo[std::clamp(size, 0, kSizes - 1)].lowest; }
int CFloatingKeyboardDialog::HighestKey(int size) { return kSizeInfo[std::clamp(size, 0, kSizes - 1)].highest; }

// The comma expression in the initialiser of panel_ registers the skins before that control is
// constructed with one of their ids.
CFloatingKeyboardDialog::CFloatingKeyboardDialog(QWidget* owner, CorvelNexus* hub)
    : CorvelMessageWindow<QDialog>(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                              Qt::WindowCloseButtonHint),
      hub_(hub),
      panel_((EnsureSkins(), kSkinFloatingPanel), 0, 1),
      latchButton_(kSkinFloatingLatch, 0, 1, -1, 1, 2),
      upButton_(kSkinFloatingUp, 0, 1, -1, 0, 1),
      downButton_(kSkinFloatingDown, 0, 1, -1, 0, 1),
      octaveDisplay_(kSkinFloatingOctave, kDibNormalTextColour, false) {
  setModal(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  panel_.Create(this, QPoint(0, 0), -1, kControlVisible);
  latchButton_.Create(this, QPoint(7, 35), kLatchId);
  pitchWheel_.Create(this, QPoint(51, 7), kPitchId);
  modWheel_.Create(this, QPoint(64, 7), kModId);
  upButton_.Create(this, QPoint(36, 9), kUpId);
  downButton_.Create(this, QPoint(7, 9), kDownId);
  octaveDisplay_.Create(this, QPoint(17, 9), kOctaveId);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(11);
  octaveDisplay_.SetControlFont(tahoma, false);
  octaveDisplay_.SetStaticStyle(kStaticCenter);
  pitchWheel_.SetRange(ControlValue::Int(0), ControlValue::Int(16383));
  pitchWheel_.SetModelDefault(ControlValue::Int(kPitchCentre));
  pitchWheel_.SetModelValue(ControlValue::Int(kPitchCentre));
  modWheel_.SetRange(ControlValue::Int(0), ControlValue::Int(127));
  modWheel_.SetModelDefault(ControlValue::Int(0));
  modWheel_.SetModelValue(ControlValue::Int(0));
  latchButton_.SetValue(0, ControlValue::Int(0), false, false);
  tooltip_ = std::make_unique<CDibToolTip>(this);

  OnMessage(WM_COMMAND, [this](quintptr w, qintptr) -> qintptr {
    const int id = CommandControlId(w), code = CommandCode(w);
    if (id == kKeyboardId) {
      OnKeyboard(code);
    } else if (id == kModId && code == kNotifyValueChanged) {
      // Control change 1. A wheel value of 100 gives 0x6401B0; the channel is still missing and is
      // added by Send.
      Send(0xB0u | 1u << 8 | static_cast<uint32_t>(modWheel_.Value(0).AsInt() & 0x7F) << 16);
    } else if (id == kPitchId && code == kNotifyValueChanged) {
      // The 14-bit value is split into two 7-bit halves, the low one first. The centre, 8192,
      // gives 0 and 64, so the message is 0x4000E0.
      const uint32_t v = static_cast<uint32_t>(pitchWheel_.Value(0).AsInt()) & 0x3FFF;
      Send(0xE0u | (v & 0x7F) << 8 | (v >> 7) << 16);
    } else if (id == kPitchId && code == kNotifyGestureEnd) {
      // The wheel springs back to no bend, which is a change like any other.
      pitchWheel_.SetValue(0, ControlValue::Int(kPitchCentre), true, false);
    } else if (id == kLatchId && code == kNotifyClicked) {
      latch_ = latchButton_.Value(0).AsInt() != 0;
      // Latched keys have no mouse button left to release them, so switching the latch off has to
      // stop them.
      if (!latch_) ReleaseAll();
    } else if ((id == kUpId || id == kDownId) && code == kNotifyClicked && keyboard_) {
      const int old = keyboard_->OctaveShift();
      // The shift stays within two octaves either way; at the limit it equals the old value and
      // the keyboard is left alone.
      const int shift = id == kUpId ? std::min(old + 1, 2) : std::max(old - 1, -2);
      if (shift != old) keyboard_->SetOctaveShift(shift);
      RefreshOctave();
    }
    return 0;
  });

  Load();
  MapToControls();
  // MapToControls has only set the size and latch fields. This call builds the keyboard, which the
  // stored octave needs, and fixes the window size, which PlaceWindow uses, so both must follow
  // it.
  SetKeyboardSize(size_);
  if (keyboard_) keyboard_->SetOctaveShift(std::clamp(static_cast<int>(Number(u"Octave")), -2, 2));
  RefreshOctave();
  PlaceWindow();
  latchButton_.SetValue(0, ControlValue::Int(latch_ ? 1 : 0), false, false);
  captionTimer_.setInterval(kCaptionMs);
  QObject::connect(&captionTimer_, &QTimer::timeout, this, [this] { OnCaptionTimer(); });
  captionTimer_.start();
  // Sets the title and the channel at once instead of after the first timer interval.
  OnCaptionTimer();
}

// The settings are written while the keyboard still exists, as its octave shift is among them, and
// then the keys still down get their note-offs. In a destructor virtual calls resolve to this
// class, so Save is the version below that drops "Show".
CFloatingKeyboardDialog::~CFloatingKeyboardDialog() {
  captionTimer_.stop();
  ControlsToMap();
  Save();
  ReleaseAll();
}

void CFloatingKeyboardDialog::MapToControls() {
  // The number comes from the settings and later indexes kSizeInfo, so one out of range is brought
  // to the nearest valid size.
  size_ = std::clamp(static_cast<int>(Number(u"Size")), 0, kSizes - 1);
  latch_ = Number(u"Latch") != 0;
}

void CFloatingKeyboardDialog::ControlsToMap() {
  Number(u"Size") = size_;
  Number(u"Latch") = latch_ ? 1 : 0;
  Number(u"Octave") = keyboard_ ? keyboard_->OctaveShift() : 0;
  // The place of the keyboard itself, without the window manager's frame:
  // a window placed before it is shown has no frame yet, so a place that
  // counted the frame would move the keyboard up by its title at each open.
  QPoint at = geometry().topLeft();
  // Stores the offset from the owner, which PlaceWindow adds back. With the owner at (100, 80) and
  // the keyboard at (250, 400) the stored place is (150, 320), so the keyboard follows an owner
  // that has moved.
  if (QWidget* owner = parentWidget()) at -= PlaceOrigin(*owner);
  Number(u"X") = at.x();
  Number(u"Y") = at.y();
}

void CFloatingKeyboardDialog::Save() {
  // Whether the keyboard was open is the main frame's to write.
  EraseNumber(u"Show");
  PersistentDialog::Save();
}

// The keyboard's place is kept from its owner's window as the window
// manager placed it, frame included: that place is the one the owner was
// given, known at once, while where its client area lies is known only once
// the window manager has framed it, which at a start comes after the
// keyboard reopens.
QPoint CFloatingKeyboardDialog::PlaceOrigin(const QWidget& owner) {
  return owner.isWindow() ? owner.pos() : owner.mapToGlobal(QPoint(0, 0));
}

void CFloatingKeyboardDialog::PlaceWindow() {
  QWidget* owner = parentWidget();
  const QPoint stored(Number(u"X"), Number(u"Y"));
  QPoint at = owner ? PlaceOrigin(*owner) + stored : stored;
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect work = screen->availableGeometry();
    // A corner above or left of the work area, or within the last 10 pixels at its right or
    // bottom, would leave the window hard to reach, for instance after a change of screens. It
    // then opens at the owner's client area instead, or at the work area's corner without an
    // owner.
    if (at.x() > work.right() - 10 || at.y() > work.bottom() - 10 || at.x() < work.left() || at.y() < work.top()) {
      const QPoint origin = owner ? owner->mapToGlobal(QPoint(0, 0)) : work.topLeft();
      at = QPoint(std::max(0, origin.x()), std::max(0, origin.y()));
    }
  }
  // Sets the place without the frame, matching the geometry() that ControlsToMap stores.
  setGeometry(QRect(at, size()));
}

void CFloatingKeyboardDialog::SetKeyboardSize(int size) {
  size = std::clamp(size, 0, kSizes - 1);
  std::array<uint8_t, 128> kept{};
  if (keyboard_) {
    // The key states move to the new keyboard, so notes still sounding can be released later even
    // if the new range does not show their keys.
    kept = keyboard_->keyStates;
    // The tooltip must forget the old keyboard before the reset below destroys it.
    if (tooltip_) tooltip_->DelTool(keyboard_.get());
  }
  keyboard_.reset();
  const SizeInfo& info = kSizeInfo[size];
  keyboard_ = std::make_unique<CDibStateKeyboard>(info.bitmap, info.lowest, info.highest, kWhiteWidth, kBlackWidth,
                                                  kBlackHeight, kBlackOffsets);
  keyboard_->Create(this, QPoint(kKeyboardX, 0), kKeyboardId);
  keyboard_->SetOctaveNumbers(true);
  keyboard_->SetToolTip(tooltip_.get());
  keyboard_->keyStates = kept;
  keyboard_->update();
  const QSize panel = panel_.GetFrameSize();
  setFixedSize(panel.width() + keyboard_->width(), panel.height());
  // Has to be set before RefreshOctave, which decides from size_ whether the octave can be
  // shifted.
  size_ = size;
  RefreshOctave();
}

bool CFloatingKeyboardDialog::ChooseSizeCommand(int command) {
  const int size = CorvelKeyboardRangeOfCommand(command);
  // A negative result means the command is not a keyboard range, and false tells the caller so.
  // Choosing the current size counts as handled but rebuilds and saves nothing.
  if (size < 0) return false;
  if (size != size_) {
    SetKeyboardSize(size);
    ControlsToMap();
    Save();
  }
  return true;
}

void CFloatingKeyboardDialog::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  std::unique_ptr<QMenu> menu = CorvelKeyboardRangeMenu(size_);
  if (!menu) return;
  // A menu dismissed without a choice returns null and changes nothing.
  if (QAction* chosen = menu->exec(e->globalPos())) ChooseSizeCommand(chosen->data().toInt());
}

void CFloatingKeyboardDialog::RefreshOctave() {
  // The two widest ranges can't be shifted, so both buttons are disabled and the display shows a
  // greyed 0. For the others it shows the sign as well, as in +1 or -2.
  const bool canShift = size_ >= 2;
  const int shift = keyboard_ ? keyboard_->OctaveShift() : 0;
  upButton_.setEnabled(canShift && shift < 2);
  downButton_.setEnabled(canShift && shift >= -1);
  octaveDisplay_.SetWindowText(canShift && shift != 0 ? QString::asprintf("%+d", shift) : QStringLiteral("0"));
  octaveDisplay_.SetTextColour(canShift ? kDibNormalTextColour : kDibDisabledTextColour);
}

int CFloatingKeyboardDialog::Channel() const { return hub_ ? std::clamp(hub_->CurrentMidiChannel(), 0, 63) : 0; }

void CFloatingKeyboardDialog::Send(uint32_t message) {
  if (!hub_) return;
  const int channel = Channel();
  // The 64 channels are spread over ports of 16: channel 18 goes to port 1 as channel 2, turning
  // status 0x90 into 0x92. Callers must therefore leave the low four bits of the message at zero.
  MidiSink()(hub_, message | static_cast<uint32_t>(channel % 16), channel / 16);
}

void CFloatingKeyboardDialog::SendKey(int key, bool down) {
  if (!keyboard_ || key < 0 || key > 127) return;
  // The state changes before the hub is checked, so keys are drawn as pressed even without a hub.
  keyboard_->keyStates[static_cast<size_t>(key)] = down ? 1 : 0;
  keyboard_->update();
  if (!hub_) return;
  lastChannel_ = Channel();
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  // Shift plays at full velocity and Ctrl softly, Shift winning when both are held; a release
  // carries 64. Key 60 pressed without either gives 0x403C90.
  const uint32_t velocity = !down ? 64 : (mods & Qt::ShiftModifier) ? 127 : (mods & Qt::ControlModifier) ? 10 : 64;
  Send((down ? 0x90u : 0x80u) | static_cast<uint32_t>(key) << 8 | velocity << 16);
}

void CFloatingKeyboardDialog::ToggleKey(int key) {
  if (!keyboard_ || key < 0 || key > 127) return;
  // A silent key starts and a sounding one stops, which is how a latched note is ended by a second
  // click.
  SendKey(key, keyboard_->keyStates[static_cast<size_t>(key)] == 0);
}

void CFloatingKeyboardDialog::ReleaseHeldKey() {
  // A key already released by other means has state 0 and gets no second note-off.
  if (heldKey_ >= 0 && keyboard_ && keyboard_->keyStates[static_cast<size_t>(heldKey_)]) SendKey(heldKey_, false);
  heldKey_ = -1;
}

QString CFloatingKeyboardDialog::ToolTipTextAt(const QPoint& point) {
  // By geometry: the octave display lets the mouse through to the window.
  QString text;
  if (octaveDisplay_.isVisible() && octaveDisplay_.geometry().contains(point))
    octaveDisplay_.GetText(text);
  else if (keyboard_ && keyboard_->isVisible() && keyboard_->geometry().contains(point))
    keyboard_->GetText(text);
  return text;
}

bool CFloatingKeyboardDialog::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    CorvelShowHoverTip(this, help, ToolTipTextAt(help->pos()));
    // Reports the event as handled even when there is no text, so the base class does not process
    // it again.
    return true;
  }
  return CorvelMessageWindow<QDialog>::event(e);
}

void CFloatingKeyboardDialog::ReleaseAll() {
  if (!keyboard_) return;
  // The note-offs go to the channel recorded in lastChannel_, not to the current one, which may
  // have moved on. Send would add the current channel, so the sink is called directly. At -1 no
  // channel has been recorded, and only the states are cleared.
  if (lastChannel_ != -1 && hub_) {
    for (int key = 0; key < 128; ++key)
      if (keyboard_->keyStates[static_cast<size_t>(key)])
        MidiSink()(hub_, 0x80u | static_cast<uint32_t>(lastChannel_ % 16) | static_cast<uint32_t>(key) << 8 | 64u << 16,
                   lastChannel_ / 16);
  }
  keyboard_->keyStates.fill(0);
  keyboard_->update();
}

// Follows one mouse gesture, with heldKey_ as the key under the mouse and -1 for none. Sliding
// from 60 to 62 without latch stops 60 and then starts 62; with latch it toggles 62 and leaves 60
// as it is.
void CFloatingKeyboardDialog::OnKeyboard(int code) {
  if (!keyboard_) return;
  const int n = keyboard_->CurrentKey();
  if (code == kNotifyGestureBegin) {
    heldKey_ = n;
    if (n == -1) return;
    if (latch_)
      ToggleKey(n);
    else
      SendKey(n, true);
  } else if (code == kNotifyValueChanged) {
    // Movement within the same key must not strike it again, or with latch on toggle it back.
    if (n == heldKey_) return;
    if (!latch_ && heldKey_ != -1) SendKey(heldKey_, false);
    if (n != -1) {
      if (latch_)
        ToggleKey(n);
      else
        SendKey(n, true);
    }
    heldKey_ = n;
  } else if (code == kNotifyGestureEnd) {
    // Without latch no note may outlast the mouse button, so everything is cleared, not just the
    // key under the mouse.
    if (!latch_) ReleaseAll();
    heldKey_ = -1;
  }
}

QString CFloatingKeyboardDialog::CaptionFor(int channel) const {
  QString preset = QString::fromStdU16String(CorvelString(413));
  const CCorvelData* bank = hub_ && hub_->DataManager() ? hub_->DataManager()->GetBank() : nullptr;
  if (bank && bank->currentMultiSetup && bank->presets && channel >= 0 && channel < 64) {
    // The preset the channel plays: the engine's (an import or a program
    // change puts a preset on a channel before the stored setup follows).
    const int playing = hub_->Engine() ? hub_->Engine()->GetChannelProgram(channel) : -1;
    // A negative program from the engine, or no engine at all, falls back to the number in the
    // stored setup.
    const int number = playing >= 0 ? playing : bank->currentMultiSetup->parts[channel].presetNumber;
    const CCorvelPreset* p = number >= 0 && number <= 32767 ? bank->presets->GetPreset(number) : nullptr;
    if (p) {
      std::u16string name;
      p->GetName(name);
      const QString text = QString::fromStdU16String(name);
      const CCorvelExplorerApp* app = CCorvelExplorerApp::Instance();
      const int mode = app ? app->objectNumberMode : 0;
      // Mode 1 shows preset 5 as P005. Mode 2 splits the number into bank and program, so 300
      // becomes 002:044. Other modes show the name alone.
      if (mode == 1)
        preset = QString::asprintf("P%03d ", number) + text;
      else if (mode == 2)
        preset = QString::asprintf("%03d:%03d ", number / 128, number % 128) + text;
      else
        preset = text;
    }
  }
  QString caption = QString::fromStdU16String(CorvelString(636));
  // Channels count from 0 inside and from 1 in the title. The number goes in before the name, so a
  // preset name that contains %d is left intact.
  caption.replace(QStringLiteral("%d"), QString::number(channel + 1));
  caption.replace(QStringLiteral("%s"), preset);
  return caption;
}

void CFloatingKeyboardDialog::OnCaptionTimer() {
  const int channel = Channel();
  if (channel != lastChannel_) {
    // Must come before lastChannel_ is updated, since ReleaseAll sends its note-offs to the
    // channel stored there.
    ReleaseAll();
    lastChannel_ = channel;
  }
  const QString caption = CaptionFor(channel);
  if (caption != windowTitle()) setWindowTitle(caption);
}

void CFloatingKeyboardDialog::AskFrameToClose() {
  if (auto* frame = dynamic_cast<CMainFrame*>(parentWidget())) {
    // Queued, so the frame handles the command only after the current key or close event has
    // returned, and not at all if the frame is destroyed first.
    QMetaObject::invokeMethod(frame, [frame] { frame->OnCommand(kCmdKeyboard); }, Qt::QueuedConnection);
    return;
  }
  hide();
}

void CFloatingKeyboardDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F9) {
    AskFrameToClose();
    return;
  }
  // Escape and Enter do not close a tool window.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(e);
}

void CFloatingKeyboardDialog::closeEvent(QCloseEvent* e) {
  // The window does not close itself: the frame gets the same command as for F9 and decides.
  // Without a main frame as parent it is only hidden.
  e->ignore();
  AskFrameToClose();
}
