// The keyboards: the key layout and the key under the pointer, note names,
// presses, slides and releases reported to the parent, the octave shift, the
// lit keys of the state keyboard, the big keyboard's remembered range, and
// the notes that reach the hub's interface MIDI ring.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/CDibKeyboard.h"
#include "controls/CorvelSpanSkins.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelMidi.h"
#include "engine/core/CorvelMidiEvents.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "support/TestRegistry.h"
#include "tests/controls/ControlRig.h"
#include "tests/controls/InputRig.h"
#include "support/Screenshots.h"

namespace {

constexpr std::array<int, 5> kOffsets{7, 17, 33, 43, 53};

OsRegistryKey SettingsKey() {
  OsRegistryKey key;
  EXPECT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  return key;
}

// The centre of a key's rectangle, low on a white key so no black key covers it.
QPoint On(const CDibKeyboard& k, int key) {
  const QRect r = k.GetKeyRect(key);
  return CDibKeyboard::IsWhiteKey(key - 12 * k.OctaveShift()) ? QPoint(r.center().x(), r.bottom() - 3) : r.center();
}

TEST(Keyboard, TheLayoutPlacesEveryKey) {
  TestRegistry registry;
  CBigKeyboard big;
  EXPECT_EQ(big.WhiteKeyCount(), 75);
  EXPECT_EQ(big.BlackKeyCount(), 53);
  EXPECT_EQ(big.GetFrameSize(), QSize(675, 55));
  EXPECT_EQ(big.GetKeyRect(0), QRect(QPoint(0, 0), QPoint(8, 54)));   // C-2: 0 to 9
  EXPECT_EQ(big.GetKeyRect(1), QRect(QPoint(7, 0), QPoint(11, 34)));  // C#-2: 7 to 12, 35 high
  EXPECT_EQ(big.GetKeyRect(127), QRect(QPoint(74 * 9, 0), QPoint(74 * 9 + 8, 54)));
  // A keyboard that starts on A.
  CDibKeyboard piano(kSkinKeyboardPiano, 21, 108, 9, 5, 35, kOffsets);
  EXPECT_EQ(piano.WhiteKeyCount(), 52);
  EXPECT_EQ(piano.BlackKeyCount(), 36);
  EXPECT_EQ(piano.GetKeyRect(21).left(), 0);   // A-1 first
  EXPECT_EQ(piano.GetKeyRect(22).left(), 53 - 5 * 9);  // A#: its octave's offset from the octave's C
  EXPECT_TRUE(piano.GetKeyRect(20).isEmpty());  // below the lowest key
  EXPECT_TRUE(piano.GetKeyRect(109).isEmpty());
}

TEST(Keyboard, KeyFromPointPrefersBlackKeysAndNamesTheKey) {
  QWidget parent;
  CDibKeyboard k(kSkinKeyboardFull, 36, 96, 9, 5, 35, kOffsets);
  k.Create(&parent, QPoint(0, 0), 7);
  // C#: its rectangle lies over C and D; any point in it is the black key.
  const QRect sharp = k.GetKeyRect(37);
  for (QPoint p : {sharp.topLeft(), sharp.center(), sharp.bottomRight()}) EXPECT_EQ(k.KeyFromPoint(p), 37);
  EXPECT_EQ(k.KeyFromPoint(QPoint(sharp.left() - 1, 10)), 36);
  EXPECT_EQ(k.KeyFromPoint(QPoint(sharp.left(), 40)), 36);  // below the black key
  EXPECT_EQ(k.KeyFromPoint(QPoint(-1, 10)), -1);
  EXPECT_EQ(k.KeyFromPoint(QPoint(10, 200)), -1);
  Move(&k, On(k, 60));
  QString name;
  k.GetText(name);
  EXPECT_EQ(name, QStringLiteral("C3"));
  Move(&k, On(k, 61));
  name.clear();
  k.GetText(name);
  EXPECT_EQ(name, QStringLiteral("C#3"));
  // The tracking tip names the key under the pointer until the pointer leaves.
  CDibToolTip tip(&parent);
  k.SetToolTip(&tip);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&k, &leave);
  EXPECT_EQ(k.CurrentKey(), -1);
  Move(&k, On(k, 72));
  EXPECT_EQ(tip.Tool(), static_cast<DibTipTool*>(&k));
  EXPECT_EQ(tip.text(), QStringLiteral("C4"));
  Move(&k, On(k, 74));
  EXPECT_EQ(tip.text(), QStringLiteral("D4"));
  QApplication::sendEvent(&k, &leave);
  EXPECT_EQ(tip.Tool(), nullptr);
  EXPECT_FALSE(tip.isVisible());
  // The octave shift moves every key the keyboard reports.
  k.SetOctaveShift(1);
  EXPECT_EQ(k.KeyFromPoint(QPoint(1, 50)), 48);
  EXPECT_EQ(k.GetKeyRect(48).left(), 0);
  EXPECT_TRUE(k.GetKeyRect(36).isEmpty());
}

TEST(Keyboard, PressSlideAndReleaseReachTheParentAsCommands) {
  RecordingParent parent;
  CDibKeyboard k(kSkinKeyboardFull, 36, 96, 9, 5, 35, kOffsets);
  k.Create(&parent, QPoint(0, 0), 42);
  Press(&k, On(k, 60));
  EXPECT_EQ(k.CurrentKey(), 60);
  Move(&k, On(k, 60) + QPoint(1, 0));  // the same key: no slide
  Move(&k, QPoint(On(k, 60).x(), 300));  // off the keys: no slide either
  EXPECT_EQ(k.CurrentKey(), -1);
  Move(&k, On(k, 62));
  EXPECT_EQ(k.CurrentKey(), 62);
  Release(&k, On(k, 62));
  EXPECT_EQ(k.CurrentKey(), -1);
  EXPECT_EQ(parent.Codes(), (std::vector<int>{100, 101, 102}));
  for (const Notice& n : parent.notices) EXPECT_FALSE(n.registered);
  for (int id : parent.commandIds) EXPECT_EQ(id, 42);
  // Without the button held the pointer is followed but nothing is reported.
  parent.Clear();
  Move(&k, On(k, 64));
  EXPECT_EQ(k.CurrentKey(), 64);
  EXPECT_TRUE(parent.notices.empty());
}

// Records what the interface ring's messages do to the engine.
struct NoteRecorder : CCorvelMidiEvents {
  struct Note {
    bool on;
    int channel, key, velocity;
    friend bool operator==(const Note& a, const Note& b) {
      return a.on == b.on && a.channel == b.channel && a.key == b.key && a.velocity == b.velocity;
    }
  };
  std::vector<Note> notes;
  int ChannelCount() const override { return 64; }
  void NoteOn(int channel, int key, int velocity, bool, int) override { notes.push_back({true, channel, key, velocity}); }
  void NoteOff(int channel, int key, int velocity, bool) override { notes.push_back({false, channel, key, velocity}); }
  void SetChannelProgramValue(int, int) override {}
  void ProgramChanged(int) override {}
  void SetChannelVolume(int, float) override {}
  void SetChannelPan(int, float) override {}
  void SetChannelExpression(int, float) override {}
  void SetChannelController(int, int, float) override {}
  void SetChannelWheel(int, int, float) override {}
  void SetChannelFootswitch(int, int, float, float) override {}
  void ApplyPresetControllers(int, bool) override {}
  void ResetChannel(int) override {}
  void ChannelNotesOff(int) override {}
  void AllNotesOff() override {}
  void SetMasterGain(float) override {}
  void SetTempoAll(float) override {}
};

struct HubRig {
  HubRig() {
    {
      OsRegistryKey key = SettingsKey();
      key.SetString(u"ALSA Device", u"tarrow_no_such_pcm");
    }
    AudioStartSettings s;
    s.audioType = kCorvelAudioDirectSound;
    s.sampleRate = 48000;
    s.bufferSize = 128;
    hub.Start(s);
    if (hub.Engine()) hub.Engine()->realTime = false;
  }
  // The ring's messages so far, read by the MIDI parser.
  std::vector<NoteRecorder::Note> Drain() {
    CCorvelMidiBuffer& ring = hub.Midi()->userRing;
    CCorvelMidiEvents* engine = ring.engine;
    NoteRecorder recorder;
    ring.engine = &recorder;
    ring.Dispatch(false);
    ring.engine = engine;
    return recorder.notes;
  }
  TestRegistry registry;
  CorvelNexus hub;
};

// The editor view's side: the keyboard's commands drive the play state.
struct PlayingParent : CorvelMessageWindow<QWidget> {
  PlayingParent() {
    OnMessage(WM_COMMAND, [this](quintptr w, qintptr) {
      if (CommandControlId(w) != CBigKeyboard::kControlId) return qintptr{0};
      switch (CommandCode(w)) {
        case kNotifyGestureBegin: play.Press(mods); break;
        case kNotifyValueChanged: play.Slide(mods); break;
        case kNotifyGestureEnd: play.Release(); break;
        default: break;
      }
      return qintptr{0};
    });
  }
  KeyboardPlayState play;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
};

TEST(Keyboard, PlayedKeysReachTheHubsInterfaceRing) {
  HubRig h;
  ASSERT_NE(h.hub.Midi(), nullptr);
  h.Drain();
  PlayingParent parent;
  CBigKeyboard k;
  k.Create(&parent, QPoint(0, 0), CBigKeyboard::kControlId);
  KeyboardPlayState& play = parent.play;
  play.hub = &h.hub;
  play.keyboard = &k;
  play.SetChannelNumber(21);  // port 1, channel 5
  using N = NoteRecorder::Note;
  const uint32_t free = h.hub.Midi()->userRing.FreeBytes();

  Press(&k, On(k, 60));
  EXPECT_LT(h.hub.Midi()->userRing.FreeBytes(), free);  // the bytes are queued
  Move(&k, QPoint(On(k, 60).x(), 300));  // over the gap below: nothing
  Move(&k, On(k, 60));                    // back onto the same key: nothing
  parent.mods = Qt::ShiftModifier;
  Move(&k, On(k, 62));
  Release(&k, On(k, 62));
  EXPECT_EQ(h.Drain(), (std::vector<N>{{true, 21, 60, 64}, {false, 21, 60, 64}, {true, 21, 62, 127}, {false, 21, 62, 64}}));

  // Ctrl plays softly; the octave shift moves the played key.
  parent.mods = Qt::ControlModifier;
  k.SetOctaveShift(1);
  Press(&k, QPoint(1, 50));
  Release(&k, QPoint(1, 50));
  EXPECT_EQ(h.Drain(), (std::vector<N>{{true, 21, 12, 10}, {false, 21, 12, 64}}));
  // A press off every key, or a state without a hub, sends nothing.
  Press(&k, QPoint(1, 500));
  Release(&k, QPoint(1, 500));
  play.hub = nullptr;
  Press(&k, On(k, 50));
  Release(&k, On(k, 50));
  EXPECT_TRUE(h.Drain().empty());
}

TEST(Keyboard, TheBigKeyboardKeepsItsRangeInTheSettings) {
  struct Case {
    int32_t stored;
    bool present;
    int mask;
  };
  const Case cases[] = {{9, true, 5}, {-3, true, 0}, {0, true, 0}, {3, true, 3}, {0, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TestRegistry registry;
    if (c.present) SettingsKey().SetDword(u"Keyboard Range Mask", static_cast<uint32_t>(c.stored));
    CBigKeyboard k;
    EXPECT_EQ(k.RangeMask(), c.mask);
    EXPECT_EQ(k.BitmapId(), CBigKeyboard::RangeBitmap(c.mask));
    std::unique_ptr<QMenu> menu = k.RangeMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(menu->actions()[i]->isChecked(), i == c.mask);
  }
  TestRegistry registry;
  SettingsKey();  // the application's settings key exists
  CBigKeyboard k;
  EXPECT_EQ(k.RangeMenu()->actions()[5]->text(), QStringLiteral("QK &25"));
  EXPECT_TRUE(k.ChooseRange(32984));  // "&Three Octave"
  EXPECT_EQ(k.RangeMask(), 2);
  EXPECT_FALSE(k.ChooseRange(12345));
  EXPECT_EQ(k.RangeMask(), 2);
  CBigKeyboard next;
  EXPECT_EQ(next.RangeMask(), 2);
  EXPECT_EQ(next.BitmapId(), kSkinKeyboardThreeOctave);
  // Every key still plays whatever the picture.
  EXPECT_EQ(next.KeyFromPoint(QPoint(1, 50)), 0);
}

TEST(Keyboard, DownKeysComeFromTheSecondRowAndScreenshot) {
  TestRegistry registry;
  QWidget parent;
  parent.resize(675, 55);
  CBigKeyboard k;
  k.Create(&parent, QPoint(0, 0), CBigKeyboard::kControlId);
  k.keyStates[60] = 1;
  k.keyStates[61] = 1;
  const QImage shot = k.grab().toImage();
  const QImage skin = CorvelSkinBitmap(kSkinKeyboardPiano);
  for (int key : {60, 61, 62}) {
    const QPoint p = On(k, key);
    const bool down = k.keyStates[static_cast<size_t>(key)] != 0;
    EXPECT_EQ(shot.pixel(p), skin.pixel(p + QPoint(0, down ? 55 : 0))) << key;
  }
  EXPECT_TRUE(shot.save(ScreenshotPath("ctl3_keyboard.png")));
}

}  // namespace
