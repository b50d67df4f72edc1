/*
 * Carries MIDI bytes from their writers to the engine through ring buffers and keeps the
 * per-channel state they change. Writers append whole messages under a guard and publish them by
 * moving the write index; the reader alone moves the read index, and marks left by other threads
 * tell it what to discard or treat as stale. Dispatch parses the unread bytes one by one and
 * updates the owner's channel state, the engine and the listener. Controller values can also be
 * posted past the rings, one slot each, and are merged into the same state when they are taken.
 * The velocity curves applied to notes are built at compile time.
 */
#include "engine/core/CorvelMidi.h"

#include <cmath>
#include <cstring>

#include "engine/base/CorvelTables.h"
#include "engine/core/CorvelEngineListener.h"
#include "platform/CorvelPlatform.h"

// --- velocity curves -----------------------------------------------------------
// Hand-drawn curves, kept through their points at inputs 1, 16, 32, ..., 112, 127
// and drawn straight in between, so each keeps the shape its points outline.

namespace {

constexpr int kCurveInputs[9] = {1, 16, 32, 48, 64, 80, 96, 112, 127};
constexpr uint8_t kCurvePoints[kCorvelVelocityCurves][9] = {
    {1, 16, 32, 48, 64, 80, 96, 112, 127},  {1, 5, 13, 24, 38, 56, 76, 101, 127},
    {2, 27, 47, 59, 64, 68, 80, 100, 127},  {2, 29, 55, 77, 95, 109, 119, 125, 127},
    {3, 43, 74, 97, 112, 121, 126, 127, 127}, {2, 14, 23, 34, 48, 66, 90, 118, 127},
    {2, 14, 23, 34, 51, 79, 105, 126, 127}, {2, 14, 23, 34, 48, 71, 105, 126, 127},
    {4, 24, 33, 44, 58, 79, 105, 126, 127}, {1, 8, 9, 14, 23, 37, 58, 88, 125},
    {1, 8, 8, 10, 15, 26, 45, 78, 124},     {2, 27, 29, 34, 43, 57, 78, 108, 127},
    {4, 25, 29, 34, 40, 47, 58, 77, 127},   {6, 72, 90, 100, 108, 114, 118, 122, 127},
    {1, 7, 16, 28, 43, 61, 81, 103, 127},   {1, 4, 10, 20, 33, 50, 71, 98, 127},
    {1, 3, 8, 16, 28, 44, 66, 94, 127},     {1, 2, 6, 12, 22, 37, 59, 89, 127},
    {2, 4, 7, 14, 24, 39, 60, 90, 127},     {2, 3, 6, 11, 19, 33, 54, 85, 127},
    {1, 13, 20, 26, 33, 43, 61, 89, 127},   {2, 24, 33, 34, 33, 36, 49, 79, 127},
    {1, 6, 8, 11, 16, 28, 49, 82, 127},     {2, 21, 30, 35, 44, 60, 82, 107, 127},
};

// A struct around the array, because a constexpr function cannot return a bare array.
struct CurveSet {
  uint8_t v[kCorvelVelocityCurves][128];
};

constexpr CurveSet BuildCurves() {
  CurveSet set{};
  for (int c = 0; c < kCorvelVelocityCurves; ++c) {
    const bool zeroFloor = c == 0 || (c >= 9 && c <= 13);
    // Input 0 lies below the first point, so it is set apart: 0 for curves 0 and 9 to 13,
    // otherwise the first point capped at 2. Curve 4, which begins at 4, gets 2 here.
    set.v[c][0] = zeroFloor ? 0 : (kCurvePoints[c][0] < 2 ? kCurvePoints[c][0] : 2);
    for (int s = 0; s < 8; ++s) {
      const int x0 = kCurveInputs[s], x1 = kCurveInputs[s + 1];
      const int y0 = kCurvePoints[c][s], y1 = kCurvePoints[c][s + 1];
      // Both ends are included, so neighbouring segments write their shared point twice, with the
      // same value.
      for (int x = x0; x <= x1; ++x) {
        const int num = (y1 - y0) * (x - x0);
        // Curve 1 at input 8 lies between (1, 1) and (16, 5): num is 4 * 7 = 28, den is 15, the
        // step is (56 + 15) / 30 = 2 and the result 3. Curve 21 falls from 34 to 33 between inputs
        // 48 and 64, which is why negative steps need a branch: integer division would round them
        // towards zero.
        const int den = x1 - x0;
        // Rounded to the nearest, halves away from zero.
        const int step = num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
        set.v[c][x] = static_cast<uint8_t>(y0 + step);
      }
    }
  }
  return set;
}

constexpr CurveSet kCurves = BuildCurves();
constexpr int kLogarithmicVelocityCurve = 13;

// The position is the role, the value is the controller number that drives it. Pitch bend and
// channel pressure are not control changes, so they carry numbers of their own and can be matched
// like the rest.
constexpr uint16_t kDefaultControllerNumbers[kCorvelControllerEntries] = {
    kCorvelPitchBendNumber, 1, kCorvelChannelPressureNumber, 4, 64, 65, 66, 21, 22, 23, 24, 25,
    26, 27, 28, 70, 71, 72, 73, 91, 93, 82, 83};

// Bytes 0x80..0xEF; 0xF0..0xFF are system.
bool IsChannelStatus(uint8_t b) { return b >= 0x80 && b < 0xF0; }

}  // namespace

uint8_t CorvelVelocity(int curve, int velocity) {
  // An unknown curve falls back to curve 0, whose points lie on the diagonal: velocities 1 to 127
  // come back unchanged.
  if (curve < 0 || curve >= kCorvelVelocityCurves) curve = 0;
  // Curve 13 is the logarithmic law of the channel volume, whose steep start
  // (0, 6, 18, 28, ...) straight lines between its points would flatten.
  if (curve == kLogarithmicVelocityCurve) return CorvelTableData::kCC7LogCurve[velocity & 0x7F];
  return kCurves.v[curve][velocity & 0x7F];
}

uint64_t CorvelPlatformClock(void*) { return gCorvelPlatform->GetMicroseconds(nullptr); }

// --- ring ----------------------------------------------------------------------

CCorvelMidiBuffer::CCorvelMidiBuffer(uint32_t cap, bool oneWriter) : capacity(cap), oneWriter_(oneWriter) {
  std::memcpy(controllerNumbers, kDefaultControllerNumbers, sizeof controllerNumbers);
  // The allocation may fail. The write methods and Dispatch test data_ first, so such a ring
  // refuses writes and dispatches nothing.
  data_ = static_cast<uint8_t*>(gCorvelPlatform->Alloc(capacity));
  if (data_) std::memset(data_, 0, capacity);
}

CCorvelMidiBuffer::~CCorvelMidiBuffer() { gCorvelPlatform->Free(data_); }

// For the reader's side: the acquire makes the bytes behind the write index visible. Adding the
// capacity first keeps the difference positive after a wrap: with capacity 1024, write 3 and read
// 1020, 7 bytes are unread.
uint32_t CCorvelMidiBuffer::Unread() const {
  const uint32_t w = write_.load(std::memory_order_acquire);
  return (w + capacity - read_.load(std::memory_order_relaxed)) % capacity;
}

// A mark counts as unread even when the ring is empty, so that Dispatch is still called to take
// it.
bool CCorvelMidiBuffer::HasUnread() const {
  return write_.load(std::memory_order_acquire) != read_.load(std::memory_order_relaxed) || discard_.load(std::memory_order_relaxed) ||
         resumePending_.load(std::memory_order_relaxed);
}

uint32_t CCorvelMidiBuffer::FreeBytes() const {
  // One byte stays free so that a full ring is not read as an empty one. The
  // reader's index is read without the reader's help: a stale value only makes
  // the room look smaller.
  const uint32_t w = write_.load(std::memory_order_relaxed);
  // Pairs with the release in Consumed: room is reused only after the reader has finished with the
  // bytes in it.
  const uint32_t r = read_.load(std::memory_order_acquire);
  return (r + capacity - w - 1) % capacity;
}

// Copies without publishing. The caller holds the writer guard, has checked the room and moves the
// write index afterwards.
void CCorvelMidiBuffer::Store(uint32_t at, const uint8_t* bytes, int length) {
  for (int i = 0; i < length; ++i) data_[(at + i) % capacity] = bytes[i];
}

// All or nothing: a message that does not fit leaves the ring untouched. Lengths of zero or less
// are refused before the cast to unsigned, which would turn a negative one into a huge value.
bool CCorvelMidiBuffer::WriteRaw(const uint8_t* bytes, int length) {
  if (!data_ || !bytes || length <= 0) return false;
  WriterGuard lock(*this);
  if (static_cast<uint32_t>(length) > FreeBytes()) return false;
  const uint32_t w = write_.load(std::memory_order_relaxed);
  Store(w, bytes, length);
  // Released only after the bytes are stored, so a reader that sees the new index also sees the
  // bytes.
  write_.store((w + length) % capacity, std::memory_order_release);
  return true;
}

bool CCorvelMidiBuffer::WriteMessage(int port, const uint8_t* bytes, int length, const int32_t* frameOffset) {
  if (!data_ || !bytes || length <= 0) return false;
  if (port < 0) port = 0;
  if (port >= portCount) port = portCount - 1;
  // Two bytes of port prefix plus five of frame offset is the longest head.
  uint8_t head[7];
  int n = 0;
  head[n++] = kCorvelMidiPortPrefix;
  head[n++] = static_cast<uint8_t>(port);
  if (frameOffset) {
    // Low byte first, as Dispatch puts it together again: an offset of 300 is queued as 2C 01 00
    // 00.
    const uint32_t v = static_cast<uint32_t>(*frameOffset);
    head[n++] = kCorvelMidiFrameOffset;
    for (int i = 0; i < 4; ++i) head[n++] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Head and message go in under one guard and one index update. No other writer's prefix can come
  // between them, and the reader never sees the head alone.
  WriterGuard lock(*this);
  if (static_cast<uint32_t>(n + length) > FreeBytes()) return false;
  const uint32_t w = write_.load(std::memory_order_relaxed);
  Store(w, head, n);
  Store((w + n) % capacity, bytes, length);
  write_.store((w + n + length) % capacity, std::memory_order_release);
  return true;
}

void CCorvelMidiBuffer::DiscardQueued() {
  WriterGuard lock(*this);
  // Only the reader may move the read index, so a writer leaves a position for TakeMarks. The
  // position is stored before the flag is released, and bytes queued after it survive.
  discardUpTo_.store(write_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  discard_.store(true, std::memory_order_release);
}

void CCorvelMidiBuffer::DiscardUnread() {
  // The reader owns the read index, so moving it up to what the writers have
  // published needs neither their lock nor a mark for later.
  Consumed(Unread());
  // The next data byte must not complete a message whose beginning was thrown away.
  runningStatus = 0;
  dataCount = 0;
}

void CCorvelMidiBuffer::MarkResume(bool dropNotes) {
  WriterGuard lock(*this);
  // What lies before this position was queued before the resume. Dispatch ignores its clock bytes
  // and, with dropNotes, its note-ons. A second mark set before the first is taken replaces it.
  resumeAt_.store(write_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  resumeDropNotes_.store(dropNotes, std::memory_order_relaxed);
  resumePending_.store(true, std::memory_order_release);
}

uint64_t CCorvelMidiBuffer::Now() const { return owner ? owner->Now() : CorvelPlatformClock(nullptr); }

void CCorvelMidiBuffer::TakeMarks() {
  // The discard is taken before the resume, whose distance has to be measured from the read index
  // the discard leaves behind.
  if (discard_.exchange(false, std::memory_order_acquire)) {
    const uint32_t upTo = discardUpTo_.load(std::memory_order_relaxed);
    const uint32_t distance = (upTo + capacity - read_.load(std::memory_order_relaxed)) % capacity;
    // A mark the reader has already passed shows up as a distance greater than what is unread.
    // With capacity 1000, read 50, write 80 and mark 40 the distance is 990 against 30 unread
    // bytes, and nothing is dropped.
    if (distance <= Unread()) Consumed(distance);
    runningStatus = 0;
    dataCount = 0;
  }
  if (resumePending_.exchange(false, std::memory_order_acquire)) {
    const uint32_t at = resumeAt_.load(std::memory_order_relaxed);
    const uint32_t distance = (at + capacity - read_.load(std::memory_order_relaxed)) % capacity;
    staleBytes_ = distance <= Unread() ? distance : 0;
    staleDropNotes_ = resumeDropNotes_.load(std::memory_order_relaxed);
    clockRestartDue_ = true;
    // Consumes nothing, but lets the beat timer restart at once when no stale bytes are queued.
    Consumed(0);
  }
}

// Moves the read index on and, once the bytes queued before a resume are all
// read, restarts the beat timer.
void CCorvelMidiBuffer::Consumed(uint32_t bytes) {
  read_.store((read_.load(std::memory_order_relaxed) + bytes) % capacity, std::memory_order_release);
  staleBytes_ = staleBytes_ > bytes ? staleBytes_ - bytes : 0;
  if (staleBytes_ == 0) {
    staleDropNotes_ = false;
    if (clockRestartDue_) {
      clockRestartDue_ = false;
      clockTicks = 0;
      // Counting begins again from now; otherwise the length of the pause would enter the next
      // beat interval and give a far too slow tempo.
      lastBeat = static_cast<int64_t>(Now());
    }
  }
}

void CCorvelMidiBuffer::Dispatch(bool overloaded) {
  if (!data_) return;
  TakeMarks();
  // Port and frame offset last for one call, while the running status and a half-gathered message
  // carry over to the next.
  port_ = 0;
  frameOffset_ = 0;
  int messages = 0;
  // The limit counts completed channel messages. What remains stays in the ring for the next call.
  while (messages < kCorvelMaxMessagesPerBlock) {
    if (discard_.load(std::memory_order_relaxed)) TakeMarks();
    const uint32_t unread = Unread();
    if (unread == 0) break;
    const uint8_t b = Peek(0);
    // Both flags are read before the byte is consumed: consuming the last stale byte clears them,
    // and that byte may be the one that completes an old note-on.
    const bool stale = staleBytes_ > 0;
    const bool dropNotes = stale && staleDropNotes_;

    if (b == kCorvelMidiFrameOffset) {
      if (unread < 5) break;  // its operand is not published yet
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Peek(1 + i)) << (8 * i);
      frameOffset_ = static_cast<int32_t>(v);
      Consumed(5);
      continue;
    }
    if (b == kCorvelMidiPortPrefix) {
      if (unread < 2) break;
      const int p = Peek(1);
      // A port beyond the last one is played on the last: with two ports, 3 becomes 1.
      port_ = p < portCount ? p : portCount - 1;
      Consumed(2);
      continue;
    }
    Consumed(1);

    if (b >= 0x80) {
      if (IsChannelStatus(b)) {
        // Sixteen channels to a port: status 0x93 on port 1 addresses channel 19.
        const int channel = port_ * 16 + (b & 0x0F);
        // The basic channel is a setting: whatever it holds, the parser only
        // ever addresses one of the 64 channels.
        const int basic = basicChannel < 0 ? 0 : (basicChannel >= kCorvelChannels ? kCorvelChannels - 1 : basicChannel);
        // Mode 0 takes each channel as it comes, mode 1 listens to the basic channel alone, mode 2
        // sends all channels to the basic one.
        switch (channelMode) {
          case 0:
            currentChannel = channel;
            runningStatus = b & 0xF0;
            break;
          case 1:
            if (channel == basic) {
              currentChannel = basic;
              runningStatus = b & 0xF0;
            } else {
              // With no running status the data bytes of the ignored message fall through the
              // parser without effect.
              runningStatus = 0;
            }
            break;
          case 2:
            currentChannel = basic;
            runningStatus = b & 0xF0;
            break;
          default:
            break;
        }
        dataCount = 0;
        continue;
      }
      switch (b) {
        case 0xF7:
          EndSysex();
          break;
        case 0xF8: {
          if (stale) break;  // queued while paused: not a beat of the running clock
          // MIDI clock sends 24 ticks to a quarter note, so the tempo is measured over a whole
          // beat: 500000 microseconds give 120 bpm.
          if (++clockTicks >= 24) {
            clockTicks = 0;
            const int64_t now = static_cast<int64_t>(Now());
            const int64_t interval = now - lastBeat;
            // No time elapsed is an infinite tempo, which the tempo clamp turns into its top.
            const double bpm = interval > 0 ? 60000000.0 / static_cast<double>(interval) : INFINITY;
            lastBeat = now;
            if (owner && owner->externalTempo) {
              owner->SetTempo(static_cast<float>(bpm));
              // The engine is given the tempo as the owner now holds it, not the raw measurement.
              if (engine) engine->SetTempoAll(owner->Tempo());
            }
          }
          break;
        }
        case 0xFA:
        case 0xFB:
          // Start and continue begin a new beat here, so ticks and time from before do not count
          // towards it.
          clockTicks = 0;
          lastBeat = static_cast<int64_t>(Now());
          break;
        case 0xFC:
          break;
        case 0xFF:
          // This also empties the owner's three rings, so bytes queued behind the reset are
          // dropped unparsed.
          if (owner) owner->ResetState();
          if (engine) engine->AllNotesOff();
          break;
        case 0xF9:
        case 0xFD:
        case 0xFE:
          // Real-time bytes may fall anywhere, active sensing every few
          // hundred milliseconds: they leave a message and its running status
          // as they were.
          break;
        default:  // system common: ends the running status
          // 0xF0 arrives here too: it becomes the running status under which the bytes of a system
          // exclusive message are gathered until 0xF7.
          runningStatus = b;
          dataCount = 0;
          break;
      }
      continue;
    }

    // A data byte, read by the running status. Two-byte messages act once their
    // second byte is in.
    const int ch = currentChannel;
    // Stores a byte and returns true on the second of a pair. The count then starts over while the
    // status stays, so 90 3C 64 40 64 plays keys 60 and 64.
    auto gathered = [&] {
      dataBytes[dataCount++] = b;
      if (dataCount < 2) return false;
      dataCount = 0;
      ++messages;
      return true;
    };
    switch (runningStatus) {
      case 0x80:
        // gathered stands first in the test because it must take the byte even when no engine is
        // attached.
        if (gathered() && engine) engine->NoteOff(ch, dataBytes[0], CorvelVelocity(velocityCurve, dataBytes[1]), overloaded);
        break;
      case 0x90:
        if (gathered()) {
          const int key = dataBytes[0], velocity = dataBytes[1];
          // By the MIDI convention a note-on of velocity 0 is a note-off. It is passed on even
          // while old notes are dropped, so that a note already sounding can end.
          if (velocity == 0) {
            if (engine) engine->NoteOff(ch, key, 127, overloaded);
          } else if (!dropNotes) {
            if (engine) engine->NoteOn(ch, key, CorvelVelocity(velocityCurve, velocity), overloaded, frameOffset_);
          }
          // An offset serves one note message, also when the note was dropped.
          frameOffset_ = 0;
        }
        break;
      case 0xA0:
        if (gathered() && owner) owner->channels[ch].polyPressure[dataBytes[0]] = dataBytes[1] * (1.0f / 127);
        break;
      case 0xB0:
        if (gathered()) ControlChange();
        break;
      case 0xC0:
        ProgramChange(b);
        ++messages;
        break;
      case 0xD0:
        SetController(kCorvelChannelPressureNumber, b * (1.0f / 128));
        ++messages;
        break;
      case 0xE0:
        // The 14-bit value is centred on 64 * 128: bytes 0, 64 give 0, bytes 0, 0 give -1 and
        // bytes 127, 127 give 8191 / 8192, just under 1.
        if (gathered()) SetController(kCorvelPitchBendNumber, ((dataBytes[1] - 64) * 128 + dataBytes[0]) / 8192.0f);
        break;
      case 0xF0:
        // Bytes past the 32nd are dropped; EndSysex looks at the first six only.
        if (dataCount < 32) dataBytes[dataCount++] = b;
        break;
      default:
        break;
    }
  }
}

void CCorvelMidiBuffer::ProgramChange(uint8_t program) {
  if (!owner || !owner->receiveProgramChanges) return;
  const int ch = currentChannel;
  CorvelMidiChannel& state = owner->channels[ch];
  state.bank = bankSelect[ch];
  state.program = program;
  // The state above is kept even for a channel the engine does not have. The engine takes bank and
  // program as one number: bank 2, program 5 is 261.
  if (engine && ch < engine->ChannelCount()) {
    engine->SetChannelProgramValue(ch, state.bank * 128 + program);
    engine->ProgramChanged(ch);
  }
  if (listener) listener->OnProgramChange(ch, state.bank, state.program);
}

void CCorvelMidiBuffer::ControlChange() {
  if (!owner) return;
  const int c = dataBytes[0], v = dataBytes[1];
  const int ch = currentChannel;
  const float x = v / 127.0f;
  CorvelMidiChannel& state = owner->channels[ch];
  switch (c) {
    case 0:
      // Controller 0 sets the upper seven bits of the bank and controller 32 the lower seven: 1
      // and 3 select bank 131. Nothing sounds different until the next program change reads it.
      if (owner->receiveProgramChanges) bankSelect[ch] = static_cast<uint16_t>((bankSelect[ch] & 0x7F) | (v << 7));
      break;
    case 32:
      if (owner->receiveProgramChanges) bankSelect[ch] = static_cast<uint16_t>((bankSelect[ch] & 0x3F80) | v);
      break;
    case 7:
      state.volume = x;
      if (engine) engine->SetChannelVolume(ch, x);
      if (listener) listener->OnVolumeChange(ch, x);
      break;
    case 10: {
      // The halves are scaled apart because 64 steps lie below the centre and 63 above: 0, 64 and
      // 127 give exactly 0, 0.5 and 1.
      const float pan = v < 64 ? v / 64.0f * 0.5f : (v - 64) / 63.0f * 0.5f + 0.5f;
      state.pan = pan;
      if (engine) engine->SetChannelPan(ch, pan);
      if (listener) listener->OnPanChange(ch, pan);
      break;
    }
    case 11:
      state.expression = x;
      if (engine) engine->SetChannelExpression(ch, x);
      break;
    case 120:
      if (engine) engine->ResetChannel(ch);
      break;
    case 121:
      // The state is reset first, then the engine applies its preset controllers, and the listener
      // is told the sixteen values last.
      owner->ResetChannelControllers(ch);
      if (engine) engine->ApplyPresetControllers(ch, false);
      if (listener)
        for (int i = 0; i < 16; ++i) listener->OnControllerChange(ch, i, state.controllers[i]);
      break;
    case 123:
      if (engine) engine->ChannelNotesOff(ch);
      break;
    default:
      break;
  }
  // A number with a fixed meaning above can also be assigned to a wheel, pedal or controller slot,
  // so it goes on to the assignments as well.
  SetController(c, x);
  for (int i = 0; i < 3; ++i) {
    if (controllerNumbers[kCorvelFootswitch1Entry + i] != c) continue;
    const float on = v >= 64 ? 1.0f : 0.0f;
    state.footswitches[i] = on;
    // A press (64 or more) turns the flip-flop over: 0 becomes 1, 1 becomes 0. A release compares
    // with 0 and leaves it as it was, so the state holds between presses.
    state.flipFlops[i] = state.flipFlops[i] != on ? 1.0f : 0.0f;
    if (engine) engine->SetChannelFootswitch(ch, i, on, state.flipFlops[i]);
  }
}

void CCorvelMidiBuffer::SetController(int number, float x) {
  if (!owner) return;
  const int ch = currentChannel;
  CorvelMidiChannel& state = owner->channels[ch];
  // The tests are independent, not a chain: one number may drive several entries at once. Values
  // run from 0 to 1, for pitch bend from -1 to just under 1.
  if (number == controllerNumbers[kCorvelPitchWheelEntry]) {
    state.pitchWheel = x;
    if (engine) engine->SetChannelWheel(ch, kCorvelPitchWheelEntry, x);
  }
  if (number == controllerNumbers[kCorvelModWheelEntry]) {
    state.modWheel = x;
    if (engine) engine->SetChannelWheel(ch, kCorvelModWheelEntry, x);
  }
  if (number == controllerNumbers[kCorvelPressureEntry]) {
    state.pressure = x;
    if (engine) engine->SetChannelWheel(ch, kCorvelPressureEntry, x);
  }
  if (number == controllerNumbers[kCorvelPedalEntry]) {
    state.pedal = x;
    if (engine) engine->SetChannelWheel(ch, kCorvelPedalEntry, x);
  }
  for (int i = 0; i < 16; ++i) {
    if (number != controllerNumbers[kCorvelFirstAssignableEntry + i]) continue;
    state.controllers[i] = x;
    if (engine) engine->SetChannelController(ch, i, x);
    if (listener) listener->OnControllerChange(ch, i, x);
  }
}

void CCorvelMidiBuffer::FollowSettings(const CCorvelMidiBuffer& from) {
  // Settings only: bank selections, the running status and half-gathered bytes belong to each
  // ring's own stream and are not copied.
  std::memcpy(controllerNumbers, from.controllerNumbers, sizeof controllerNumbers);
  portCount = from.portCount;
  velocityCurve = from.velocityCurve;
  channelMode = from.channelMode;
  basicChannel = from.basicChannel;
  listener = from.listener;
}

void CCorvelMidiBuffer::EndSysex() {
  // The running status and the bytes gathered stay: data bytes after an F7
  // carry on the message, and a short one is judged on what the buffer holds.
  if (runningStatus != 0xF0) return;
  // Universal real-time, device control, master volume.
  if (dataBytes[0] != 0x7F || dataBytes[2] != 0x04 || dataBytes[3] != 0x01) return;
  // Decibels at six evenly spaced positions of the 14-bit volume, joined by straight lines. Bytes
  // 0, 64 make 8192, t is about 2.5 and the level about -59 dB.
  static const double kTable[6] = {-96, -92, -70, -48, 0, 10};
  const double t = (dataBytes[5] * 128 + dataBytes[4]) / 16383.0 * 5;
  const int i = static_cast<int>(t);
  // Full scale, 16383, gives t = 5, which has no next entry to interpolate towards; it is answered
  // with 10 dB directly.
  const double db = i < 0 ? -96 : (i >= 5 ? 10 : kTable[i] + (kTable[i + 1] - kTable[i]) * (t - i));
  const float gain = static_cast<float>(std::pow(10.0, db / 20));
  // The engine takes a linear factor, the listener decibels: 10 dB is a gain of about 3.16.
  if (engine) engine->SetMasterGain(gain);
  if (listener) listener->OnMasterVolumeChange(static_cast<float>(db));
}

// --- posted controllers ----------------------------------------------------------

void CCorvelPostedControllers::Post(int channel, int slot, float value) {
  if (channel < 0 || channel >= kCorvelChannels || slot < 0 || slot >= 16) return;
  // One slot for each channel and controller: channel 6, slot 4 is index 100, bit 36 of mask word
  // 1. A second post before the take overwrites the first, so only the latest value arrives.
  const int i = channel * 16 + slot;
  uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  // The slot first, then its bit: a take that sees the bit finds the value.
  slots_[i].store(kPendingMark | word, std::memory_order_release);
  mask_[i / 64].fetch_or(uint64_t{1} << (i % 64), std::memory_order_release);
}

bool CCorvelPostedControllers::Pending(int channel, int slot, float* value) const {
  if (channel < 0 || channel >= kCorvelChannels || slot < 0 || slot >= 16) return false;
  const uint64_t s = slots_[channel * 16 + slot].load(std::memory_order_acquire);
  // The mark tells a posted 0.0, whose float bits are all zero, from an empty slot. It lies above
  // the low 32 bits, so the cast below strips it.
  if (!(s & kPendingMark)) return false;
  const uint32_t word = static_cast<uint32_t>(s);
  std::memcpy(value, &word, sizeof *value);
  return true;
}

void CCorvelPostedControllers::Drop() {
  for (auto& m : mask_) m.store(0, std::memory_order_relaxed);
  // Clears just the mark, which is what Pending tests; the float bits may stay in the word.
  for (auto& s : slots_) s.fetch_and(~kPendingMark, std::memory_order_acq_rel);
}

// --- state block ---------------------------------------------------------------

CCorvelMidi::CCorvelMidi() {
  // The three rings parse separately but write to one state block, this one.
  userRing.owner = this;
  inputRing.owner = this;
  cycleRing.owner = this;
  ResetState();
}

CCorvelMidi::~CCorvelMidi() { listener = nullptr; }

void CCorvelMidi::SetEngine(CCorvelMidiEvents* e) {
  // A null engine detaches it: the rings go on parsing and updating the channel state, as each
  // engine call is tested first.
  userRing.engine = e;
  inputRing.engine = e;
  cycleRing.engine = e;
}

bool CCorvelMidi::QueueMidi(int port, const uint8_t* bytes, int length, bool fromCycle) {
  // Returns false when the message does not fit or is empty. Cycle messages have a ring of their
  // own, so the two sources never share a running status.
  return (fromCycle ? cycleRing : inputRing).WriteMessage(port, bytes, length);
}

bool CCorvelMidi::QueuePortPrefix(int port, bool fromCycle) {
  // The port wraps instead of being capped: 5 becomes 1.
  const uint8_t prefix[2] = {kCorvelMidiPortPrefix, static_cast<uint8_t>(port & 3)};
  return (fromCycle ? cycleRing : inputRing).WriteRaw(prefix, 2);
}

void CCorvelMidi::DispatchInput(bool overloaded) {
  if (inputRing.HasUnread()) inputRing.Dispatch(overloaded);
  if (cycleRing.HasUnread()) {
    // Settings are made on the input ring alone; the cycle ring picks them up here, just before it
    // parses.
    cycleRing.FollowSettings(inputRing);
    cycleRing.Dispatch(overloaded);
  }
}

void CCorvelMidi::MarkInputResume(bool dropNotes) {
  inputRing.MarkResume(dropNotes);
  cycleRing.MarkResume(dropNotes);
}


void CCorvelMidi::SetTempo(float bpm) {
  StoreTempo(bpm);
  // Reports the tempo as stored, which may differ from the one asked for.
  if (listener) listener->OnTempoChange(Tempo());
}

void CCorvelMidi::CaptureMultisetup(CorvelMultisetupState* m) const {
  if (!m) return;
  // The base fills in the taken state first; values still pending then replace theirs, so a
  // capture does not miss a recent edit. 0.5 is stored as 64, since 63.5 rounds away from zero.
  CCorvelMidiState::CaptureMultisetup(m);
  for (int ch = 0; ch < kCorvelChannels; ++ch)
    for (int k = 0; k < 16; ++k)
      if (float v; posted_.Pending(ch, k, &v)) m->parts[ch].controllers[k] = static_cast<int8_t>(std::lround(v * 127));
}

float CCorvelMidi::ControllerValue(int channel, int slot) const {
  if (channel < 0 || channel >= kCorvelChannels || slot < 0 || slot >= 16) return 0;
  float v;
  // A posted value is returned before it has been taken, so whoever set a controller reads back
  // what was set.
  return posted_.Pending(channel, slot, &v) ? v : channels[channel].controllers[slot];
}

void CCorvelMidi::TakePostedControllers() {
  // Runs on the thread that owns the channel state. The engine pointer is the same in all three
  // rings, and the listener is not called for these values.
  posted_.Take([this](int ch, int k, float v) {
    channels[ch].controllers[k] = v;
    if (userRing.engine) userRing.engine->SetChannelController(ch, k, v);
  });
}

void CCorvelMidi::ResetState() {
  // A system reset byte runs this on the audio thread, the reader of both
  // rings; the writers' lock may be held by a MIDI input thread.
  userRing.DiscardUnread();
  // Moves the read index, so it has to run on the reader's thread or while nothing is being
  // dispatched. The same holds for loading a multisetup.
  inputRing.DiscardUnread();
  cycleRing.DiscardUnread();
  // Otherwise a program change after the reset would still use a bank selected before it.
  std::memset(userRing.bankSelect, 0, sizeof userRing.bankSelect);
  std::memset(inputRing.bankSelect, 0, sizeof inputRing.bankSelect);
  std::memset(cycleRing.bankSelect, 0, sizeof cycleRing.bankSelect);
  ResetPrograms();
  ResetControllers();
}

void CCorvelMidi::LoadMultisetup(const CorvelMultisetupState* m) {
  if (!m) return;
  // A value set before the load is replaced by the load, as it would have
  // been had it gone in at once.
  posted_.Drop();
  // The reset comes first: it drops bytes queued for the old setup, which would otherwise be
  // parsed over the new one, and would undo the load if it came after.
  ResetState();
  ApplyMultisetup(m);
}
