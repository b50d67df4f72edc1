// The floating keyboard: what its keys, latch, wheels and octave buttons send
// to the current channel, what it does when the channel changes, and what it
// remembers between runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>

#include "dialogs/CFloatingKeyboardDialog.h"
#include "host/hub/CorvelNexus.h"
#include "engine/core/CorvelMidi.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "tests/controls/ControlInput.h"
#include "tests/dialogs/DialogRig.h"
#include "support/Screenshots.h"

namespace {

// One message as it reached the sink: the MIDI bytes packed into a number, and the port it was
// meant for.
struct Sent {
  uint32_t message;
  int port;
  friend bool operator==(const Sent& a, const Sent& b) { return a.message == b.message && a.port == b.port; }
};
// Found by GoogleTest through the namespace of Sent, so a failed comparison shows messages in hex
// instead of raw bytes.
void PrintTo(const Sent& s, std::ostream* os) { *os << std::hex << s.message << "@" << s.port; }

// Packs a note message with the status byte lowest, then key, then velocity. Note(true, 2, 60, 64)
// gives 0x90 | 2 = 0x92, 60 = 0x3C and 64 = 0x40, together 0x403C92.
uint32_t Note(bool on, int channel, int key, int velocity) {
  return (on ? 0x90u : 0x80u) | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8 |
         static_cast<uint32_t>(velocity) << 16;
}

// Puts a recorder in place of the dialog's MIDI sink, so the tests compare messages in the order
// they were sent and need no MIDI device.
class FloatingKeyboardTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // MidiSink() returns a reference to a sink shared by all dialogs, so the old one is kept here
    // and put back in TearDown. The recorder captures this fixture and must not stay installed
    // after it.
    saved_ = CFloatingKeyboardDialog::MidiSink();
    CFloatingKeyboardDialog::MidiSink() = [this](CorvelNexus*, uint32_t message, int port) {
      sent.push_back({message, port});
    };
  }
  void TearDown() override {
    CFloatingKeyboardDialog::MidiSink() = saved_;
    DialogTest::TearDown();
  }
  // The centre of the key on the dialog's keyboard.
  static QPoint KeyPoint(CFloatingKeyboardDialog& d, int key) {
    const QRect r = d.Keyboard()->GetKeyRect(key);
    // Close to the bottom edge, because the black keys cover the upper part of the white ones and
    // would take a press there.
    return QPoint(r.center().x(), r.bottom() - 4);
  }
  std::vector<Sent> sent;

 private:
  std::function<void(CorvelNexus*, uint32_t, int)> saved_;
};

// With a null hub the keyboard still follows the pointer, but the sink is never reached. The title
// falls back to channel 1.
TEST_F(FloatingKeyboardTest, WithoutAHubTheKeysLightButNothingIsSent) {
  CFloatingKeyboardDialog d(nullptr, nullptr);
  input::Press(d.Keyboard(), KeyPoint(d, 60));
  EXPECT_EQ(d.Keyboard()->keyStates[60], 1);
  input::Release(d.Keyboard(), KeyPoint(d, 60));
  EXPECT_EQ(d.Keyboard()->keyStates[60], 0);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Channel 1 <None>"));
}

// The note left behind ends before the next one starts, so a drag never sounds two keys at once.
// The release then ends only the last key, 62.
TEST_F(FloatingKeyboardTest, DraggingAcrossTheKeysPlaysOneAfterTheOther) {
  CorvelNexus hub;  // no MIDI state: channel 0
  CFloatingKeyboardDialog d(nullptr, &hub);
  CDibStateKeyboard* k = d.Keyboard();
  input::Press(k, KeyPoint(d, 60));
  input::Move(k, KeyPoint(d, 62));
  input::Release(k, KeyPoint(d, 62));
  const std::vector<Sent> expected = {
      {Note(true, 0, 60, 64), 0}, {Note(false, 0, 60, 64), 0}, {Note(true, 0, 62, 64), 0}, {Note(false, 0, 62, 64), 0}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(k->keyStates[62], 0);
}

// With the latch on, a drag adds 60, 62 and 64 and the release sends nothing. Touching 62 again
// sends its note off, so switching the latch off has only 60 and 64 left to end.
TEST_F(FloatingKeyboardTest, LatchedKeysToggleAndAllEndWhenTheLatchIsOff) {
  CorvelNexus hub;
  CFloatingKeyboardDialog d(nullptr, &hub);
  CDibStateKeyboard* k = d.Keyboard();
  input::Click(&d.LatchButton(), QPoint(5, 5));
  ASSERT_TRUE(d.Latch());
  input::Press(k, KeyPoint(d, 60));
  input::Move(k, KeyPoint(d, 62));
  input::Move(k, KeyPoint(d, 64));
  input::Release(k, KeyPoint(d, 64));
  input::Click(k, KeyPoint(d, 62));  // a second touch lets 62 go
  EXPECT_EQ(k->keyStates[60], 1);
  EXPECT_EQ(k->keyStates[62], 0);
  EXPECT_EQ(k->keyStates[64], 1);
  const std::vector<Sent> played = {{Note(true, 0, 60, 64), 0}, {Note(true, 0, 62, 64), 0},
                                    {Note(true, 0, 64, 64), 0}, {Note(false, 0, 62, 64), 0}};
  EXPECT_EQ(sent, played);
  // Cleared so that the second list holds only what switching the latch off sends.
  sent.clear();
  input::Click(&d.LatchButton(), QPoint(5, 5));
  EXPECT_FALSE(d.Latch());
  const std::vector<Sent> ended = {{Note(false, 0, 60, 64), 0}, {Note(false, 0, 64, 64), 0}};
  EXPECT_EQ(sent, ended);
  EXPECT_EQ(k->keyStates[60], 0);
}

// The basic channel counts through the ports in sixteens: 18 is port 1, channel 2 (16 + 2), and 40
// is port 2, channel 8 (32 + 8). The title counts from one, so it shows 19 and 41.
TEST_F(FloatingKeyboardTest, AChangedChannelEndsTheNotesOnTheOldOne) {
  CorvelNexus hub;
  {
    OsRegistryKey key;
    key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true, kOsRegReadWrite);
    key.SetString(u"ALSA Device", u"tarrow_no_such_pcm");
  }
  AudioStartSettings s;
  s.audioType = kCorvelAudioDirectSound;
  s.sampleRate = 48000;
  s.bufferSize = 128;
  hub.Start(s);
  // Midi() must exist although the device named above is not a real one; the channel is set
  // through it.
  ASSERT_NE(hub.Midi(), nullptr);
  hub.Midi()->inputRing.basicChannel = 18;
  CFloatingKeyboardDialog d(nullptr, &hub);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Channel 19 <None>"));
  // The latch keeps 60 sounding after the click, so there is a held note when the channel changes.
  input::Click(&d.LatchButton(), QPoint(5, 5));
  input::Click(d.Keyboard(), KeyPoint(d, 60));
  ASSERT_EQ(sent, (std::vector<Sent>{{Note(true, 2, 60, 64), 1}}));
  hub.Midi()->inputRing.basicChannel = 40;
  // Called directly instead of waiting for the timer. This is where the dialog notices the new
  // channel; the note off must still go to the old port and channel, or the note would hang there.
  d.OnCaptionTimer();
  EXPECT_EQ(sent.back(), (Sent{Note(false, 2, 60, 64), 1}));
  EXPECT_EQ(d.Keyboard()->keyStates[60], 0);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Channel 41 <None>"));
  // The latch is still on, so the click leaves a note on as the last message, now on port 2.
  input::Click(d.Keyboard(), KeyPoint(d, 61));
  EXPECT_EQ(sent.back(), (Sent{Note(true, 8, 61, 64), 2}));
  hub.Stop();
}

// Pitch bend is a 14-bit value sent as two 7-bit halves, low half first. 16383 becomes 0x7F and
// 0x7F; the centre, 8192, becomes 0x00 and 0x40. The modulation wheel sends controller 1 with its
// value as it is.
TEST_F(FloatingKeyboardTest, TheWheelsBendAndModulateAndThePitchWheelSpringsBack) {
  CorvelNexus hub;
  CFloatingKeyboardDialog d(nullptr, &hub);
  d.show();
  CKeyboardWheel& pitch = d.PitchWheel();
  pitch.SetValue(0, ControlValue::Int(16383), true, false);
  EXPECT_EQ(sent.back(), (Sent{0xE0u | 0x7Fu << 8 | 0x7Fu << 16, 0}));
  d.ModWheel().SetValue(0, ControlValue::Int(100), true, false);
  EXPECT_EQ(sent.back(), (Sent{0xB0u | 1u << 8 | 100u << 16, 0}));
  // A drag of the pitch wheel ends at no bend.
  input::Press(&pitch, QPoint(5, 5));
  input::Release(&pitch, QPoint(5, 5));
  EXPECT_EQ(pitch.Value(0), ControlValue::Int(8192));
  EXPECT_EQ(sent.back(), (Sent{0xE0u | 0x00u << 8 | 0x40u << 16, 0}));
}

// Sizes 0 and 1 are too wide to shift, so their buttons are disabled and the 0 is greyed. Size 5
// covers 48 to 72 and may shift two octaves either way.
TEST_F(FloatingKeyboardTest, OnlyTheSmallKeyboardsShiftByOctaves) {
  CorvelNexus hub;
  CFloatingKeyboardDialog d(nullptr, &hub);
  for (int size : {0, 1}) {
    d.SetKeyboardSize(size);
    EXPECT_EQ(d.OctaveDisplay().WindowText(), QStringLiteral("0")) << size;
    EXPECT_EQ(d.OctaveDisplay().TextColour(), kDibDisabledTextColour) << size;
    EXPECT_FALSE(d.UpButton().isEnabled()) << size;
    EXPECT_FALSE(d.DownButton().isEnabled()) << size;
  }
  d.SetKeyboardSize(5);  // 48..72
  EXPECT_EQ(d.Keyboard()->LowestKey(), 48);
  EXPECT_EQ(d.width(), CFloatingKeyboardDialog::kKeyboardX + d.Keyboard()->width());
  d.show();
  // Two clicks reach the limit of -2 and the third does nothing. The lowest key is then 48 - 24 =
  // 24, which is clicked below.
  for (int i = 0; i < 3; ++i) input::Click(&d.DownButton(), QPoint(3, 3));
  EXPECT_EQ(d.Keyboard()->OctaveShift(), -2);
  EXPECT_EQ(d.OctaveDisplay().WindowText(), QStringLiteral("-2"));
  EXPECT_FALSE(d.DownButton().isEnabled());
  input::Click(d.Keyboard(), KeyPoint(d, 24));
  EXPECT_EQ(sent.front(), (Sent{Note(true, 0, 24, 64), 0}));
  // From -2, four clicks reach +2 and the fifth is ignored. The highest key is then 72 + 24 = 96.
  for (int i = 0; i < 5; ++i) input::Click(&d.UpButton(), QPoint(3, 3));
  EXPECT_EQ(d.Keyboard()->OctaveShift(), 2);
  EXPECT_EQ(d.OctaveDisplay().WindowText(), QStringLiteral("+2"));
  EXPECT_EQ(d.OctaveDisplay().TextColour(), kDibNormalTextColour);
  EXPECT_FALSE(d.UpButton().isEnabled());
  EXPECT_NE(d.Keyboard()->GetKeyRect(96), QRect());

  // A new size keeps the keys that are down.
  d.Keyboard()->keyStates[70] = 1;
  EXPECT_TRUE(d.ChooseSizeCommand(32982));
  EXPECT_EQ(d.KeyboardSize(), 0);
  EXPECT_EQ(d.Keyboard()->keyStates[70], 1);
  // An unknown command is refused, which tells the caller that it was not a size command.
  EXPECT_FALSE(d.ChooseSizeCommand(1));
}

// ReleaseHeldKey ends the note while the pointer is still down and sets HeldKey to -1. That value
// makes a second call do nothing, so no note off is sent twice.
TEST_F(FloatingKeyboardTest, AllSoundOffLetsGoOfTheKeyThePointerHolds) {
  CorvelNexus hub;
  CFloatingKeyboardDialog d(nullptr, &hub);
  d.show();
  input::Press(d.Keyboard(), KeyPoint(d, 60));
  ASSERT_EQ(d.HeldKey(), 60);
  sent.clear();
  d.ReleaseHeldKey();
  EXPECT_EQ(sent, (std::vector<Sent>{{Note(false, 0, 60, 64), 0}}));
  EXPECT_EQ(d.Keyboard()->keyStates[60], 0);
  EXPECT_EQ(d.HeldKey(), -1);
  sent.clear();
  d.ReleaseHeldKey();
  EXPECT_TRUE(sent.empty()) << "nothing held, nothing sent";
  input::Release(d.Keyboard(), KeyPoint(d, 60));
}

// The octave display gives a tip only when its text does not fit, and the keyboard only while a
// key is played. Points are in the dialog's coordinates, which is why the key's point goes through
// mapTo.
TEST_F(FloatingKeyboardTest, TheOctaveDisplayAndTheKeysShowTheirTips) {
  CFloatingKeyboardDialog d(nullptr, nullptr);
  d.SetKeyboardSize(5);
  d.show();
  const QPoint octave = d.OctaveDisplay().geometry().center();
  EXPECT_EQ(d.ToolTipTextAt(octave), QString()) << "a shift that fits needs no tip";
  d.OctaveDisplay().SetWindowText(QStringLiteral("+2 octaves"));
  EXPECT_EQ(d.ToolTipTextAt(octave), QStringLiteral("+2 octaves")) << "a text cut off is shown whole";
  // A key under the pointer tells its name while it is played.
  const QPoint key = KeyPoint(d, 60);
  input::Press(d.Keyboard(), key);
  // Middle C, key 60, is called C3 here, so key 0 would be C-2.
  EXPECT_EQ(d.ToolTipTextAt(d.Keyboard()->mapTo(&d, key)), QStringLiteral("C3"));
  input::Release(d.Keyboard(), key);
  EXPECT_EQ(d.ToolTipTextAt(QPoint(2, 2)), QString()) << "the panel has none";
  // The tip event shows it where the pointer is.
  QHelpEvent help(QEvent::ToolTip, octave, d.mapToGlobal(octave));
  EXPECT_TRUE(QApplication::sendEvent(&d, &help));
  QLabel* tip = nullptr;
  // Qt shows a tip in a private top-level widget, which can be found only by its class name.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) tip = qobject_cast<QLabel*>(w);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text(), QStringLiteral("+2 octaves"));
  tip->grab().save(ScreenshotPath("floating_keyboard_tip.png"));
}

// Prepares the store, lets a dialog load it, and reads the store again after the block, when the
// dialog has been destroyed and its state is saved. Size 9 is held to 5, the highest size.
TEST_F(FloatingKeyboardTest, ItRemembersItsStateButNeverWhetherItWasOpen) {
  const std::u16string section = u"Floating Keyboard";
  Store(section, u"Size", 9);  // clamped
  Store(section, u"Octave", -1);
  Store(section, u"Latch", 1);
  Store(section, u"Show", 1);
  {
    CorvelNexus hub;
    CFloatingKeyboardDialog d(nullptr, &hub);
    EXPECT_EQ(d.KeyboardSize(), 5);
    EXPECT_EQ(d.Keyboard()->OctaveShift(), -1);
    EXPECT_TRUE(d.Latch());
    EXPECT_EQ(d.LatchButton().Value(0), ControlValue::Int(1));
    // Changing the size also resets the shift, so Octave is stored as 0 and not as the -1 that was
    // loaded.
    d.SetKeyboardSize(2);
    // Had the dialog kept the 1 it found at the start and written it back, this 0 would be lost.
    Store(section, u"Show", 0);  // the frame writes it meanwhile
  }
  int32_t v = -1;
  ASSERT_TRUE(Stored(section, u"Size", &v));
  EXPECT_EQ(v, 2);
  ASSERT_TRUE(Stored(section, u"Octave", &v));
  EXPECT_EQ(v, 0);  // a new keyboard starts unshifted
  ASSERT_TRUE(Stored(section, u"Show", &v));
  EXPECT_EQ(v, 0);
  // Only the presence of the position is checked, since its value depends on where the window was
  // placed.
  EXPECT_TRUE(Stored(section, u"X", &v));
}

// Each C key is numbered with the octave it plays, whatever the shift: the
// shifted small keyboard's picture of a C key is the picture of that same C
// on the larger keyboard that plays it unshifted.
TEST_F(FloatingKeyboardTest, TheOctaveNumbersNameTheKeysAsTheyPlay) {
  CorvelNexus hub;
  CFloatingKeyboardDialog wide(nullptr, &hub);
  wide.SetKeyboardSize(1);  // 21..127, no shift
  wide.show();
  const QImage reference = wide.Keyboard()->grab().toImage();
  // Takes the lowest 12 pixel rows of a key, the strip where a C carries its number, so the upper
  // part does not enter the comparison.
  auto keyPicture = [](const QImage& image, const QRect& key) { return image.copy(key.adjusted(0, key.height() - 12, 0, 0)); };
  CFloatingKeyboardDialog small(nullptr, &hub);
  small.SetKeyboardSize(5);  // 48..72
  small.show();
  for (int shift : {-2, -1, 0, 1, 2}) {
    small.Keyboard()->SetOctaveShift(shift);
    const QImage shot = small.Keyboard()->grab().toImage();
    for (int layout : {48, 60, 72}) {
      // The key played at this place of the unshifted layout: 48 with shift -2 plays 24, and 72
      // with shift 2 plays 96. The wide keyboard's range holds them all.
      const int key = layout + 12 * shift;
      const QRect here = small.Keyboard()->GetKeyRect(key), there = wide.Keyboard()->GetKeyRect(key);
      ASSERT_FALSE(here.isEmpty()) << key;
      ASSERT_FALSE(there.isEmpty()) << key;
      EXPECT_EQ(keyPicture(shot, here), keyPicture(reference, there)) << "shift " << shift << ", the C that plays " << key;
      // And not the picture of the C an octave away.
      const QRect other = wide.Keyboard()->GetKeyRect(key + 12);
      // Without this the test would also pass if the keys carried no numbers at all.
      if (!other.isEmpty()) EXPECT_NE(keyPicture(shot, here), keyPicture(reference, other)) << key;
    }
    if (shift == -1) shot.scaled(shot.size() * 2).save(ScreenshotPath("floating_keyboard_shifted.png"));
  }
}

// Saves a picture for the eye, with a C major chord lit by setting the key states directly. The
// only thing checked is the height.
TEST_F(FloatingKeyboardTest, Look) {
  CorvelNexus hub;
  CFloatingKeyboardDialog d(nullptr, &hub);
  d.SetKeyboardSize(3);
  d.Keyboard()->keyStates[60] = d.Keyboard()->keyStates[64] = d.Keyboard()->keyStates[67] = 1;
  d.show();
  const QImage shot = d.grab().toImage();
  shot.scaled(shot.size() * 2).save(ScreenshotPath("floating_keyboard.png"));
  EXPECT_EQ(shot.height(), 56);
}

}  // namespace
