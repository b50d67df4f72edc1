#pragma once
// The floating keyboard: a small modeless tool window with a piano keyboard,
// pitch and modulation wheels, octave buttons and a latch, which plays the
// sampler's current channel through the hub, so that the presets can be
// played without a MIDI instrument. Its caption names the channel and the
// preset on it.
#include <QDialog>
#include <array>
#include <memory>

#include "app/CorvelMessageEndpoints.h"
#include "controls/CDibButton.h"
#include "controls/CDibKeyboard.h"
#include "controls/CDibSlider.h"
#include "controls/CDibTextDisplay.h"
#include "app/CMainFrame.h"
#include "controls/CDibToolTip.h"
#include "dialogs/PersistentDialog.h"

class CorvelNexus;

// A vertical wheel of 42 frames with a thumb 7 pixels long.
class CKeyboardWheel : public CDibSlider {
 public:
  explicit CKeyboardWheel(QWidget* parent = nullptr);
};

class CFloatingKeyboardDialog : public CorvelMessageWindow<QDialog>, public PersistentDialog, public CorvelFloatingKeyboardLink {
 public:
  enum ControlId : int { kLatchId = 100, kPitchId = 101, kModId = 102, kUpId = 103, kDownId = 104, kOctaveId = 105,
                         kKeyboardId = 106 };
  static constexpr int kCaptionTimer = 9101988;
  static constexpr int kCaptionMs = 250;
  static constexpr int kSizes = 6;
  static constexpr int kKeyboardX = 78;

  // owner: the main frame (its client area places the window); hub may be null.
  CFloatingKeyboardDialog(QWidget* owner, CorvelNexus* hub);
  ~CFloatingKeyboardDialog() override;

  // PersistentDialog
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Floating Keyboard"; }
  void Save() override;

  // The keyboard size 0..5 (Full MIDI, Piano, Three Octave, QK 61, QK 49, QK 25).
  void SetKeyboardSize(int size);
  int KeyboardSize() const { return size_; }
  static int LowestKey(int size);
  static int HighestKey(int size);
  CDibStateKeyboard* Keyboard() const { return keyboard_.get(); }
  bool Latch() const { return latch_; }
  int LastChannel() const { return lastChannel_; }
  CDibButton& LatchButton() { return latchButton_; }
  CDibButton& UpButton() { return upButton_; }
  CDibButton& DownButton() { return downButton_; }
  CDibTextDisplay& OctaveDisplay() { return octaveDisplay_; }
  CKeyboardWheel& PitchWheel() { return pitchWheel_; }
  CKeyboardWheel& ModWheel() { return modWheel_; }
  // One tick of the caption timer (the timer calls it).
  void OnCaptionTimer();
  // The caption for the channel 0..63 as the timer would set it.
  QString CaptionFor(int channel) const;
  // The context menu's choice of a range command; false for another command.
  bool ChooseSizeCommand(int command);
  // All Sound Off: the key held down under the pointer is let go.
  void ReleaseHeldKey() override;
  int HeldKey() const { return heldKey_; }
  // The tip of the keyboard or the octave display under the point (client
  // coordinates); empty where there is none.
  QString ToolTipTextAt(const QPoint& point);

  // The way MIDI leaves the window: the hub's interface ring, then the
  // application's receiver. Tests put their own recorder here.
  static std::function<void(CorvelNexus* hub, uint32_t message, int port)>& MidiSink();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void paintEvent(QPaintEvent*) override {}

 private:
  int Channel() const;
  void Send(uint32_t message);
  void SendKey(int key, bool down);
  void ToggleKey(int key);
  void ReleaseAll();
  void OnKeyboard(int code);
  void RefreshOctave();
  void PlaceWindow();
  static QPoint PlaceOrigin(const QWidget& owner);
  // F9 and closing ask the main frame to destroy the window.
  void AskFrameToClose();

  CorvelNexus* hub_;
  CDibPage panel_;
  CDibButton latchButton_;
  CKeyboardWheel pitchWheel_, modWheel_;
  CDibButton upButton_, downButton_;
  CDibTextDisplay octaveDisplay_;
  std::unique_ptr<CDibStateKeyboard> keyboard_;
  std::unique_ptr<CDibToolTip> tooltip_;
  QTimer captionTimer_;
  int size_ = 1;
  bool latch_ = false;
  int heldKey_ = -1;
  int lastChannel_ = -1;
};

// The skins of the floating keyboard, drawn in code; put in place by the window.
enum CorvelFloatingKeyboardSkin : int {
  kSkinFloatingFull = 4380,
  kSkinFloatingPiano = 4381,
  kSkinFloatingQk61 = 4382,
  kSkinFloatingThreeOctave = 4383,
  kSkinFloatingQk49 = 4384,
  kSkinFloatingQk25 = 4385,
  kSkinFloatingPanel = 4386,
  kSkinFloatingLatch = 4387,
  kSkinFloatingWheel = 4388,
  kSkinFloatingOctave = 4389,
  kSkinFloatingUp = 4390,
  kSkinFloatingDown = 4391,
};
