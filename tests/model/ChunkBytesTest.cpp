// The bank chunks byte for byte: each expected layout is built by hand from
// its field table, the objects' writers must produce exactly those bytes, and
// their readers must take the fields back out of them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "FakeEffects.h"
#include "ModelTestSupport.h"
#include "model/CorvelAmp.h"
#include "model/CorvelFilter.h"
#include "model/CorvelModulator.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelRouting.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelTocEntry.h"
#include "model/CorvelTrapWin.h"
#include "model/CorvelVoice.h"
#include "support/ByteBuilder.h"

using bytes_test::ByteBuilder;
using bytes_test::SameBytes;
using model_test::Bytes;
using model_test::FakeCatalogue;
using model_test::FakeFx;
using model_test::Reader;
using model_test::Written;

namespace {

// Multi-byte numbers from this builder go out with the most significant byte first, so U16(0x0111)
// becomes 01 11. Name below passes true for its text, because UTF-16 strings in the chunks use the
// opposite order.
ByteBuilder Be() { return ByteBuilder(false); }

// Names and labels are raw UTF-16 in the machine's order: little-endian.
ByteBuilder& Name(ByteBuilder& b, const std::u16string& text, size_t chars = 32) { return b.Utf16(text, chars, true); }

// One chunk of a body: its tag (the list type for a LIST) and its body.
struct Piece {
  // A LIST appears here as its type after a slash, as in "LIST/TWL ". The trailing space stays,
  // since tags are four characters and the expected lists compare them whole.
  std::string tag;
  Bytes body;  // for a LIST, the members after the type
};

// Does no bounds check: the caller must know that four bytes follow at. The widening to uint32_t
// comes before the shift, so a first byte of 0x80 or more is not shifted into the sign bit of an
// int.
uint32_t Be32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Splits a run of big-endian chunks; a LIST shows as "LIST/<type>".
std::vector<Piece> Split(const Bytes& b, size_t from = 0) {
  std::vector<Piece> out;
  size_t at = from;
  // A chunk needs at least its eight header bytes (tag and size). A tail of one to seven bytes
  // ends the loop and is reported by the position check at the end.
  while (at + 8 <= b.size()) {
    Piece p;
    p.tag.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    // The size counts the body without the eight bytes of tag and size.
    const size_t size = Be32(b, at + 4);
    size_t body = at + 8;
    // Checked before the body is copied, because the iterators below would otherwise run past the
    // buffer. After the break, at still points to the bad chunk, so the pieces found so far are
    // returned.
    if (body + size > b.size()) {
      ADD_FAILURE() << "chunk " << p.tag << " runs past the end";
      break;
    }
    // The size of a LIST includes its four-byte type. The members therefore begin at body + 4 but
    // still end at body + size.
    if (p.tag == "LIST") {
      p.tag += "/" + std::string(b.begin() + static_cast<long>(body), b.begin() + static_cast<long>(body) + 4);
      p.body.assign(b.begin() + static_cast<long>(body) + 4, b.begin() + static_cast<long>(body + size));
    } else {
      p.body.assign(b.begin() + static_cast<long>(body), b.begin() + static_cast<long>(body + size));
    }
    out.push_back(std::move(p));
    // The next chunk follows directly, with no padding byte after an odd size. The multisetup's
    // KQME body is 135 bytes long, and its expected total counts exactly 135.
    at = body + size;
  }
  // A non-fatal check, since ASSERT macros return without a value and this function must return
  // its pieces. It catches leftover bytes too short to form a header.
  EXPECT_EQ(at, b.size());
  return out;
}

// Reduces the pieces to their tags so that order and count are compared in one step, and a
// mismatch prints both complete lists.
std::vector<std::string> Tags(const std::vector<Piece>& pieces) {
  std::vector<std::string> t;
  for (const Piece& p : pieces) t.push_back(p.tag);
  return t;
}

// ---------------------------------------------------------------- blocks

// A block with a chunk of its own: the hand-built chunk, a writer that must
// produce it, and a reader that must take the fields back out of it (the
// stream at the chunk's tag; the reader leaves it behind the chunk).
struct BlockCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and use
  // characters that GoogleTest accepts there.
  const char* name;
  // Called when the test runs, not when the list of cases is put together.
  std::function<ByteBuilder()> expected;
  std::function<void(CCorvelStream*)> write;
  std::function<void(CCorvelStream*)> readAndCheck;
};

// Readers of blocks whose header the voice reads itself.
template <typename Body>
void SkipHeaderThen(CCorvelStream* s, Body body) {
  // Takes the tag and size off the stream, whichever chunk it is, so that body starts at the first
  // field. The reader stays in scope until body has returned.
  CCorvelTagReader r(s, kCorvelAnyTag);
  // ASSERT leaves just this helper, which must return void for it to compile. The body is then
  // skipped, while the calling test still goes on to its status and position checks.
  ASSERT_TRUE(r.IsValid());
  body();
}

// Builds the parameter list for the block tests. Neighbouring fields mostly get different values,
// so two fields swapped in a writer or reader show up as a mismatch. Where memory and file use
// different units, the layout holds the file's value and the lambdas hold the object's.
std::vector<BlockCase> BlockCases() {
  std::vector<BlockCase> cases;
  // The four bytes after the leading U32 run from the outside inwards and out again: low, lowFade,
  // highFade, high. The constructor takes its arguments in the same order.
  cases.push_back({"TriggerWindow",
                   [] { return Be().Chunk("KTW ", Be().U32(1).U8(10).U8(3).U8(4).U8(60)); },
                   [](CCorvelStream* s) { CCorvelTrapWin(10, 3, 4, 60).Write(s); },
                   [](CCorvelStream* s) {
                     // This constructor reads the chunk's header itself, so it gets the stream at
                     // the tag. The amplifier and the filter instead need SkipHeaderThen.
                     CCorvelTrapWin w(s);
                     EXPECT_EQ(w.low, 10);
                     EXPECT_EQ(w.lowFade, 3);
                     EXPECT_EQ(w.highFade, 4);
                     EXPECT_EQ(w.high, 60);
                   }});
  // The window bytes are followed by the controller as a 16-bit number. 0x0111 has two different
  // bytes, so a swapped byte order would read back as 0x1101.
  cases.push_back({"ControllerWindow",
                   [] { return Be().Chunk("KCCw", Be().U32(1).U8(5).U8(0).U8(2).U8(100).U16(0x0111)); },
                   [](CCorvelStream* s) {
                     // lowFade is left alone, and the layout has 0 in its place, so this also pins
                     // the default that a new window starts with.
                     CCorvelCCTrapWin w;
                     w.low = 5;
                     w.highFade = 2;
                     w.high = 100;
                     w.controller = 0x0111;
                     w.Write(s);
                   },
                   [](CCorvelStream* s) {
                     CCorvelCCTrapWin w(s);
                     EXPECT_EQ(w.low, 5);
                     EXPECT_EQ(w.highFade, 2);
                     EXPECT_EQ(w.high, 100);
                     EXPECT_EQ(w.controller, 0x0111);
                   }});
  cases.push_back({"Amplifier",
                   // Pan 0.25 encodes as -32.
                   [] { return Be().Chunk("K8Am", Be().U32(1).F32(-6.0f).U8(0xE0).U8(2).U8(16).U8(0)); },
                   [](CCorvelStream* s) {
                     CCorvelAmp a;
                     // The chunk stores the level in decibels, unscaled, so -6 goes out as the
                     // float -6.0.
                     a.SetLevelDb(-6.0f);
                     a.pan = 0.25f;
                     a.output = 2;
                     a.envelopeDynamicRange = 16;
                     a.Write(s);
                   },
                   [](CCorvelStream* s) {
                     SkipHeaderThen(s, [&] {
                       CCorvelAmp a(s);
                       EXPECT_FLOAT_EQ(a.level, -6.0f);
                       // gain is not in the chunk. The reader derives it as a linear factor from
                       // the level: 10^(-6/20) = 10^-0.3, about 0.501.
                       EXPECT_NEAR(a.gain, std::pow(10.0, -0.3), 1e-6);
                       EXPECT_FLOAT_EQ(a.pan, 0.25f);
                       EXPECT_EQ(a.output, 2);
                       EXPECT_EQ(a.envelopeDynamicRange, 16);
                     });
                   }});
  cases.push_back({"Oscillator",
                   [] {
                     // The body is 50 bytes, a size that the voice test checks again. Fractions in
                     // memory are percentages here (0.5 gives 50.0), the key delay goes from
                     // seconds to milliseconds (0.25 gives 250), and negative tunings are two's
                     // complement bytes.
                     return Be().Chunk("K8Oc", Be().U32(3)
                                                   .U8(1)       // link flag
                                                   .U8(7)       // key assign group
                                                   .U16(250)    // key delay, ms
                                                   .U16(300)    // link target
                                                   .F32(50.0f)  // sample offset %
                                                   .U8(0xF4)    // transpose -12
                                                   .U8(0xFD)    // coarse -3
                                                   .F32(25.0f)  // fine tune cents
                                                   .F32(32.738f)  // glide seconds (top of the table)
                                                   .U8(1)
                                                   .U8(10)  // key mode
                                                   .U8(0x33)
                                                   .F32(75.0f)
                                                   .F32(50.0f)
                                                   .U8(8)  // ITD 0.25 × 32
                                                   .U8(1)
                                                   .U8(4)
                                                   .U8(0)  // key delay mode
                                                   .U8(0)
                                                   .F32(150.0f)
                                                   .F32(50.0f)
                                                   .U16(1));
                   },
                   [](CCorvelStream* s) {
                     CCorvelOscillator o;
                     o.linkFlag = 1;
                     o.keyAssignGroup = 7;
                     o.keyDelay = 0.25f;
                     o.linkTarget = 300;
                     o.sampleOffset = 0.5f;
                     o.transpose = -12;
                     o.coarseTune = -3;
                     o.fineTune = 0.25f;
                     // In memory this is a position from 0 to 1, while the file holds seconds. The
                     // top position must give the table's last entry, 32.738, and the reader must
                     // turn that back into 1.0.
                     o.glideRate = 1.0f;
                     o.fixedPitch = 1;
                     o.keyMode = 10;
                     // Set to a recognisable value because the byte has to survive a load and save
                     // unchanged.
                     o.reserved = 0x33;
                     o.chorusWidth = 0.75f;
                     o.chorusAmount = 0.5f;
                     o.chorusItd = 0.25f;
                     o.keyLatch = 1;
                     o.glideCurve = 4;
                     // Speed is already a percentage in memory, so 150 is written as it is.
                     // loopSelect on the next line is a fraction and goes out multiplied by 100.
                     o.speed = 150.0f;
                     o.loopSelect = 0.5f;
                     o.loopStart = 1;
                     o.Write(s);
                   },
                   [](CCorvelStream* s) {
                     // The oscillator's constructor needs the end of the chunk as well as the
                     // stream. SkipHeaderThen keeps its tag reader to itself, so this case opens
                     // the header on its own.
                     CCorvelTagReader r(s, kCorvelAnyTag);
                     CCorvelOscillator o(s, r.GetChunkEnd());
                     EXPECT_EQ(o.linkFlag, 1);
                     EXPECT_EQ(o.keyAssignGroup, 7);
                     EXPECT_FLOAT_EQ(o.keyDelay, 0.25f);
                     EXPECT_EQ(o.linkTarget, 300);
                     EXPECT_FLOAT_EQ(o.sampleOffset, 0.5f);
                     EXPECT_EQ(o.transpose, -12);
                     EXPECT_EQ(o.coarseTune, -3);
                     EXPECT_FLOAT_EQ(o.fineTune, 0.25f);
                     EXPECT_FLOAT_EQ(o.glideRate, 1.0f);
                     EXPECT_EQ(o.fixedPitch, 1);
                     EXPECT_EQ(o.keyMode, 10);
                     // The write half does not set this field. It must come out as 1 when the
                     // chunk holds key mode 10.
                     EXPECT_EQ(o.releaseTrigger, 1);
                     EXPECT_EQ(o.reserved, 0x33);
                     EXPECT_FLOAT_EQ(o.chorusWidth, 0.75f);
                     EXPECT_FLOAT_EQ(o.chorusAmount, 0.5f);
                     EXPECT_FLOAT_EQ(o.chorusItd, 0.25f);
                     EXPECT_EQ(o.keyLatch, 1);
                     EXPECT_EQ(o.glideCurve, 4);
                     EXPECT_FLOAT_EQ(o.speed, 150.0f);
                     // Derived while reading: the 150 % speed is a ratio of 1.5, and log2(1.5) is
                     // about 0.585 octaves.
                     EXPECT_NEAR(o.speedOctaves, std::log2(1.5), 1e-6);
                     EXPECT_FLOAT_EQ(o.loopSelect, 0.5f);
                     EXPECT_EQ(o.loopStart, 1);
                   }});
  cases.push_back({"Filter",
                   [] {
                     ByteBuilder b = Be();
                     // Frequency and gain are stored as plain fractions here, without the factor
                     // of 100 that the oscillator's percentages have.
                     b.U32(1).U8(2).F32(0.75f).F32(0.5f);
                     // The morph bytes are signed and run from -60 (i = 0) to 59 (i = 7), so both
                     // signs are covered. -60 is written as the byte 0xC4.
                     for (int i = 0; i < 8; ++i) b.U8(static_cast<uint32_t>(i * 17 - 60));
                     b.U8(0xA1).U8(0xA2).U8(0xA3).U8(0xA4);
                     // The tens give the section and the units give the field within it. A stray
                     // 53 in a failure dump is thus field 3 of section 5, its highFrequency.
                     for (int sec = 0; sec < 6; ++sec)
                       for (int f = 0; f < 6; ++f) b.U8(static_cast<uint32_t>(sec * 10 + f));
                     // A closing byte that no field of the object supplies. It brings the body to
                     // 62 bytes: 4 + 1 + 4 + 4 + 8 + 4 + 36 + 1.
                     b.U8(0);
                     return Be().Chunk("K8Fl", b);
                   },
                   [](CCorvelStream* s) {
                     CCorvelFilter f;
                     f.type = 2;
                     f.frequency = 0.75f;
                     f.gain = 0.5f;
                     for (int i = 0; i < 8; ++i) f.morph[i] = static_cast<int8_t>(i * 17 - 60);
                     for (int i = 0; i < 4; ++i) f.reserved[i] = static_cast<uint8_t>(0xA1 + i);
                     for (int sec = 0; sec < 6; ++sec) {
                       // The assignments follow the order of the six bytes in the file, so v + n
                       // is the byte at position n of the section.
                       CorvelFilterSection& x = f.sections[sec];
                       const int v = sec * 10;
                       x.type = static_cast<uint8_t>(v);
                       x.lowFrequency = static_cast<uint8_t>(v + 1);
                       x.lowGain = static_cast<uint8_t>(v + 2);
                       x.highFrequency = static_cast<uint8_t>(v + 3);
                       x.highGain = static_cast<uint8_t>(v + 4);
                       x.reserved = static_cast<uint8_t>(v + 5);
                     }
                     f.Write(s);
                   },
                   [](CCorvelStream* s) {
                     SkipHeaderThen(s, [&] {
                       CCorvelFilter f(s);
                       EXPECT_EQ(f.type, 2);
                       EXPECT_FLOAT_EQ(f.frequency, 0.75f);
                       EXPECT_FLOAT_EQ(f.gain, 0.5f);
                       EXPECT_EQ(f.morph[0], -60);
                       // The first and last morph values together show that the loop covers all
                       // eight entries and that the bytes are read as signed.
                       EXPECT_EQ(f.morph[7], 59);
                       EXPECT_EQ(f.reserved[3], 0xA4);
                       EXPECT_EQ(f.sections[5].type, 50);
                       EXPECT_EQ(f.sections[5].lowFrequency, 51);
                       EXPECT_EQ(f.sections[5].lowGain, 52);
                       EXPECT_EQ(f.sections[5].highFrequency, 53);
                       EXPECT_EQ(f.sections[5].highGain, 54);
                       EXPECT_EQ(f.sections[5].reserved, 55);
                     });
                   }});
  cases.push_back({"Envelope",
                   [] {
                     ByteBuilder b = Be();
                     b.U32(2).F32(21.694f).U8(2).U8(1);
                     // A segment takes nine bytes: rate, level, flag. The rate is stored unscaled
                     // but the level as a percentage, so k = 3 gives 0.375, 25.0 and 4.
                     for (int k = 0; k < 6; ++k) b.F32(0.125f * k).F32(25.0f * k - 50.0f).U8(static_cast<uint32_t>(k + 1));
                     return Be().Chunk("K8Ev", b);
                   },
                   [](CCorvelStream* s) {
                     CCorvelEnvelope e(0);
                     // The delay is a position from 0 to 1, like the glide rate, and its top value
                     // 1.0 must be written as 21.694.
                     e.delay = 1.0f;
                     e.mode = 2;
                     e.repeat = 1;
                     for (int k = 0; k < 6; ++k) e.segments[k] = {0.125f * k, 0.25f * k - 0.5f, static_cast<uint8_t>(k + 1)};
                     e.Write(s);
                   },
                   [](CCorvelStream* s) {
                     // The number is not part of the chunk. The caller passes it in, which is why
                     // an envelope written as number 0 can be read as number 2.
                     CCorvelEnvelope e(s, 2);
                     EXPECT_EQ(e.number, 2u);
                     EXPECT_FLOAT_EQ(e.delay, 1.0f);
                     EXPECT_EQ(e.mode, 2);
                     EXPECT_EQ(e.repeat, 1);
                     for (int k = 0; k < 6; ++k) {
                       EXPECT_FLOAT_EQ(e.segments[k].rate, 0.125f * k) << k;
                       EXPECT_FLOAT_EQ(e.segments[k].level, 0.25f * k - 0.5f) << k;
                       EXPECT_EQ(e.segments[k].flag, k + 1) << k;
                     }
                   }});
  cases.push_back({"LFO",
                   [] {
                     // The body is 22 bytes. Besides the frequency, only the variation changes its
                     // unit: 0.25 in memory is 25.0 here.
                     return Be().Chunk("K8LF", Be().U32(2)
                                                   .F32(0.0f)     // delay seconds
                                                   .F32(18.147f)  // frequency hertz (top of the table)
                                                   .U8(7)
                                                   .U8(255)
                                                   .F32(25.0f)
                                                   .U8(1)
                                                   .U8(1)
                                                   .U8(9)
                                                   .U8(0));
                   },
                   [](CCorvelStream* s) {
                     CCorvelLFO l(3);
                     l.frequency = 1.0f;
                     l.tempoRate = 7;
                     // The largest value of a byte: reading it back as 255 shows that the shape is
                     // unsigned.
                     l.shape = 255;
                     l.variation = 0.25f;
                     l.keySync = 1;
                     l.tempoSync = 1;
                     l.tempoDelay = 9;
                     l.Write(s);
                   },
                   [](CCorvelStream* s) {
                     // Written as number 3 and read as number 4, so a number taken from anywhere
                     // but the argument would be noticed.
                     CCorvelLFO l(s, 4);
                     EXPECT_EQ(l.number, 4u);
                     EXPECT_FLOAT_EQ(l.delay, 0.0f);
                     EXPECT_FLOAT_EQ(l.frequency, 1.0f);
                     EXPECT_EQ(l.tempoRate, 7);
                     EXPECT_EQ(l.shape, 255);
                     EXPECT_FLOAT_EQ(l.variation, 0.25f);
                     EXPECT_EQ(l.keySync, 1);
                     EXPECT_EQ(l.tempoSync, 1);
                     EXPECT_EQ(l.tempoDelay, 9);
                   }});
  cases.push_back({"FunctionGenerator",
                   [] {
                     ByteBuilder b = Be();
                     // The widths differ from field to field: direction, tempoRate, sync and
                     // length take four bytes, smooth and tempoSync two, and tempoDelay one. A
                     // rate of 1.0 gives 18.147, the same top value as the LFO's frequency.
                     b.U32(1).F32(0.0f).F32(18.147f).U32(3).U32(12).U16(1).U32(2).U16(1).U8(5).U32(40);
                     // The values run from -1.0 to 0.96875 in steps of 1/32. Binary floats hold
                     // these exactly, so a comparison byte by byte is possible. All 64 steps are
                     // stored although length is 40.
                     for (int i = 0; i < 64; ++i) b.F32(i / 32.0f - 1.0f);
                     // A trigger takes two bytes even though it is just 0 or 1, and the triggers
                     // follow after the whole block of values.
                     for (int i = 0; i < 64; ++i) b.U16(i % 3 == 0 ? 1 : 0);
                     return Be().Chunk("KFGn", b);
                   },
                   [](CCorvelStream* s) {
                     CCorvelFuncGen g(23);
                     g.rate = 1.0f;
                     g.direction = 3;
                     g.tempoRate = 12;
                     g.smooth = 1;
                     g.sync = 2;
                     g.tempoSync = 1;
                     g.tempoDelay = 5;
                     g.length = 40;
                     for (int i = 0; i < 64; ++i) {
                       g.stepValues[i] = i / 32.0f - 1.0f;
                       g.stepTriggers[i] = i % 3 == 0 ? 1 : 0;
                     }
                     g.Write(s);
                   },
                   [](CCorvelStream* s) {
                     CCorvelFuncGen g(s, 24);
                     EXPECT_EQ(g.number, 24u);
                     EXPECT_FLOAT_EQ(g.rate, 1.0f);
                     EXPECT_EQ(g.direction, 3);
                     EXPECT_EQ(g.tempoRate, 12);
                     EXPECT_EQ(g.smooth, 1);
                     EXPECT_EQ(g.sync, 2);
                     EXPECT_EQ(g.tempoSync, 1);
                     EXPECT_EQ(g.tempoDelay, 5);
                     EXPECT_EQ(g.length, 40);
                     // The last step lies beyond the length of 40, so a reader that stopped at the
                     // length would fail here.
                     EXPECT_FLOAT_EQ(g.stepValues[63], 63 / 32.0f - 1.0f);
                     EXPECT_EQ(g.stepTriggers[3], 1);
                     EXPECT_EQ(g.stepTriggers[4], 0);
                   }});
  cases.push_back({"Ramp",
                   [] { return Be().Chunk("KRmp", Be().U32(1).F32(0.0f).F32(0.375f).U8(0x5A).U8(0)); },
                   [](CCorvelStream* s) {
                     CCorvelRamp r(129);
                     // The rate is stored unscaled. The float before it in the layout is zero, and
                     // no field set here feeds it.
                     r.rate = 0.375f;
                     r.flag = 0x5A;
                     r.Write(s);
                   },
                   [](CCorvelStream* s) {
                     CCorvelRamp r(s, 130);
                     EXPECT_EQ(r.number, 130u);
                     EXPECT_FLOAT_EQ(r.rate, 0.375f);
                     EXPECT_EQ(r.flag, 0x5A);
                   }});
  cases.push_back({"Cord",
                   [] { return Be().Chunk("K8Cd", Be().U32(1).U8(96).U8(48).F32(-50.0f)); },
                   [](CCorvelStream* s) {
                     CCorvelRouting c;
                     c.source = 96;
                     c.destination = 48;
                     // Amounts are fractions with a sign in memory and percentages in the file, so
                     // -0.5 gives -50.0.
                     c.amount = -0.5f;
                     c.Write(s);
                   },
                   [](CCorvelStream* s) {
                     CCorvelRouting c(s);
                     EXPECT_EQ(c.source, 96);
                     EXPECT_EQ(c.destination, 48);
                     EXPECT_FLOAT_EQ(c.amount, -0.5f);
                   }});
  cases.push_back({"ZoneHeaderAndWindows",
                   [] {
                     // A zone has no chunk around it: its Zhdr and its window list stand side by
                     // side in the stream.
                     ByteBuilder b = Be();
                     b.Chunk("Zhdr", Be().U32(2)
                                         .U16(513)
                                         .F32(25.0f)  // cents
                                         .U8(48)
                                         .F32(20.0f)  // dB of gain 10
                                         .U8(63)      // pan 1.0
                                         .U32(100)
                                         .U32(2000)
                                         .U8(1)
                                         .U8(0)
                                         .U8(2)
                                         .U8(0));
                     // The windows carry nothing that tells them apart, so their order decides:
                     // the key window first, then the velocity window.
                     ByteBuilder windows = Be();
                     windows.Chunk("KTW ", Be().U32(1).U8(36).U8(2).U8(3).U8(72));
                     windows.Chunk("KTW ", Be().U32(1).U8(0).U8(0).U8(10).U8(99));
                     b.List("TWL ", windows);
                     return b;
                   },
                   [](CCorvelStream* s) {
                     CCorvelSampleZone z;
                     z.sampleIndex = 513;
                     z.fineTune = 0.25f;
                     z.originalKey = 48;
                     // A linear factor in memory and decibels in the file: 20 × log10(10) = 20.
                     z.gain = 10.0f;
                     // Pan 1.0 gives 63 and the amplifier's 0.25 gives -32. Both fit (pan - 0.5) ×
                     // 128 with 63 as the upper limit, since 1.0 would otherwise give 64.
                     z.pan = 1.0f;
                     z.startFrame = 100;
                     z.endFrame = 2000;
                     z.mute = 1;
                     z.mode = 2;
                     *z.GetKeyWindow() = CCorvelTrapWin(36, 2, 3, 72);
                     *z.GetVelocityWindow() = CCorvelTrapWin(0, 0, 10, 99);
                     z.Write(s);
                   },
                   [](CCorvelStream* s) {
                     CCorvelSampleZone z(false);
                     // The two calls must follow the order of the stream, with the header before
                     // the window list.
                     z.ReadHeader(s);
                     z.ReadWindows(s);
                     EXPECT_EQ(z.sampleIndex, 513);
                     EXPECT_FLOAT_EQ(z.fineTune, 0.25f);
                     EXPECT_EQ(z.originalKey, 48);
                     // The gain goes through decibels and back, 10^(20/20), so a small rounding
                     // error is allowed.
                     EXPECT_NEAR(z.gain, 10.0f, 1e-5);
                     EXPECT_FLOAT_EQ(z.pan, 1.0f);
                     EXPECT_EQ(z.startFrame, 100);
                     EXPECT_EQ(z.endFrame, 2000);
                     EXPECT_EQ(z.mute, 1);
                     // Not a field of the layout: the reader has to set it to 1 for a zone that is
                     // muted and not soloed.
                     EXPECT_EQ(z.silenceFlags, 1);
                     EXPECT_EQ(z.solo, 0);
                     EXPECT_EQ(z.mode, 2);
                     // Fatal, because the lines below dereference the windows.
                     ASSERT_NE(z.GetKeyWindow(), nullptr);
                     EXPECT_EQ(z.GetKeyWindow()->low, 36);
                     EXPECT_EQ(z.GetKeyWindow()->high, 72);
                     EXPECT_EQ(z.GetVelocityWindow()->highFade, 10);
                     EXPECT_EQ(z.GetVelocityWindow()->high, 99);
                   }});
  return cases;
}

class BlockBytesTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockBytesTest, WriterMatchesTheLayoutAndReaderTakesItBack) {
  const BlockCase& c = GetParam();
  const Bytes expected = c.expected().out;
  // Writer and reader are both held against the hand-built bytes, not against each other. A
  // mistake made in the same way on both sides would pass a plain round trip but fails here.
  EXPECT_TRUE(SameBytes(Written(c.write), expected));
  Reader r(expected);
  c.readAndCheck(r.get());
  EXPECT_EQ(r->GetStatus(), 0);
  // The reader must end exactly behind the chunk. If it stopped short or went too far, whatever
  // follows in a real list would be read from the wrong place.
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Chunks, BlockBytesTest, ::testing::ValuesIn(BlockCases()),
                         [](const ::testing::TestParamInfo<BlockCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- voice

// The voice's own sub-chunks of a voice with known fields.
ByteBuilder VoiceHeader(uint32_t zones) {
  // The header body is 16 bytes: the zone count at offset 4, the group at 5, one more byte, the
  // two bend ranges as floats and a closing byte.
  return Be().U32(1).U8(zones).U8(5).U8(1).F32(12.0f).F32(3.0f).U8(0);
}

TEST(VoiceBytes, SubChunksInOrderWithTheVoiceFields) {
  CCorvelVoice v;
  v.zoneCount = 9;  // the zone list's count is what is written
  v.group = 5;
  v.bendUpRange = 12.0f;
  v.bendDownRange = 3.0f;
  // An output is a pair of number and level. Entries 0 and 2 stay at their defaults, which the
  // layout below expects as {0, 100 %} and {0, 0 %}.
  v.outputs[1] = {2, 0.25f};
  v.outputs[3] = {1, 0.5f};
  v.wetDry = 0.75f;
  v.GetLag(0)->rate = 0.5f;
  v.GetLag(1)->rate = 1.0f;
  // The voice already has one zone, so this makes two, which the header's count and the zone list
  // must both show.
  v.GetZones()->AppendZone(new CCorvelSampleZone(true));
  const Bytes body = Written([&](CCorvelStream* s) { v.Write(s, CCorvelVoice::kTag); });

  const std::vector<Piece> outer = Split(body);
  ASSERT_EQ(outer.size(), 1u);
  ASSERT_EQ(outer[0].tag, "K8V1");
  const std::vector<Piece> subs = Split(outer[0].body);
  // This is the order in which the voice writes its parts. The index checks below rely on it, so a
  // new sub-chunk here shifts the numbers in them.
  const std::vector<std::string> order = {"Vhdr",      "K8Vs",      "K8MP",      "LIST/TWL ", "LIST/CCWL",
                                          "K8Oc",      "K8Am",      "K8Fl",      "LIST/EvL ", "LIST/LFOL",
                                          "LIST/FuGL", "LIST/CrdL", "LIST/K8ZL"};
  EXPECT_EQ(Tags(subs), order);
  // The mismatch has been reported above. Going on would index past the end of subs.
  if (subs.size() != order.size()) return;
  EXPECT_TRUE(SameBytes(subs[0].body, VoiceHeader(2).out));
  // Four pairs of number and level in percent, then the wet/dry value as a 16-bit percentage: 0.25
  // gives 25 and 0.75 gives 75.
  EXPECT_TRUE(SameBytes(subs[1].body, Be().U32(2).U8(0).U8(100).U8(2).U8(25).U8(0).U8(0).U8(1).U8(50).U16(75).out));
  // Lag rates are multiplied by 10 in the file: 0.5 gives 5.0 and 1.0 gives 10.0.
  EXPECT_TRUE(SameBytes(subs[2].body, Be().U32(1).F32(5.0f).F32(10.0f).out));
  // Maps a position in subs to the members expected in that list. The lists are written at full
  // length even where the test set nothing, as with the 36 cords. The zone list is flat, so two
  // zones show as four members.
  const std::pair<size_t, std::vector<std::string>> lists[] = {
      {3, {"KTW ", "KTW ", "KTW "}},
      {4, {"KCCw", "KCCw", "KCCw", "KCCw", "KCCw"}},
      {8, {"K8Ev", "K8Ev", "K8Ev"}},
      {9, {"K8LF", "K8LF"}},
      {10, {"KFGn", "KFGn", "KFGn"}},
      {11, std::vector<std::string>(36, "K8Cd")},
      {12, {"Zhdr", "LIST/TWL ", "Zhdr", "LIST/TWL "}},
  };
  for (const auto& [at, members] : lists) EXPECT_EQ(Tags(Split(subs[at].body)), members) << subs[at].tag;
  // Block bodies have their fixed sizes.
  EXPECT_EQ(subs[5].body.size(), 50u);
  // Counts the body without its eight header bytes: 4 + 4 + 4 × 1.
  EXPECT_EQ(subs[6].body.size(), 12u);
  EXPECT_EQ(subs[7].body.size(), 62u);
}

// Reads a chunk that differs from what the writer makes: it has an unknown member, lacks the
// oscillator, filter, envelope, LFO and function generator parts, and holds values outside their
// limits.
TEST(VoiceBytes, HandMadeChunkReads) {
  ByteBuilder windows = Be();
  windows.Chunk("KTW ", Be().U32(1).U8(20).U8(1).U8(2).U8(90));
  windows.Chunk("KTW ", Be().U32(1).U8(30).U8(0).U8(0).U8(110));
  windows.Chunk("KTW ", Be().U32(1).U8(1).U8(0).U8(0).U8(2));
  ByteBuilder cc = Be();
  // The controllers are numbered 17 to 21, so the window at index 4 must report 21.
  for (int i = 0; i < 5; ++i) cc.Chunk("KCCw", Be().U32(1).U8(0).U8(0).U8(0).U8(127).U16(17 + i));
  ByteBuilder cords = Be();
  cords.Chunk("K8Cd", Be().U32(1).U8(98).U8(64).F32(250.0f));  // limited to 100 %
  ByteBuilder zones = Be();
  for (int16_t sample : {4, 6}) {
    // The headers differ just in the sample index, so the check on zone 1 shows that the zones
    // keep their order. The second of the four closing bytes is the solo flag.
    zones.Chunk("Zhdr", Be().U32(2).U16(static_cast<uint32_t>(sample)).F32(0).U8(60).F32(0).U8(0).U32(0xFFFFFFFF)
                            .U32(0xFFFFFFFF).U8(0).U8(1).U8(0).U8(0));
    ByteBuilder w = Be();
    w.Chunk("KTW ", Be().U32(1).U8(0).U8(0).U8(0).U8(127));
    w.Chunk("KTW ", Be().U32(1).U8(0).U8(0).U8(0).U8(127));
    zones.List("TWL ", w);
  }
  ByteBuilder body = Be();
  body.Chunk("Vhdr", Be().U32(1).U8(2).U8(7).U8(3).F32(12.0f).F32(24.0f).U8(0));
  // Pairs of number and signed percentage: 0xF6 is -10 and must be read as -0.1. The 16-bit 25 at
  // the end is the wet/dry value 0.25.
  body.Chunk("K8Vs", Be().U32(2).U8(3).U8(50).U8(0).U8(10).U8(1).U8(0xF6).U8(0).U8(0).U16(25));
  // The first rate is beyond the range: 25 / 10 = 2.5 must be limited to 1.0. The second, 5 / 10,
  // is read as 0.5.
  body.Chunk("K8MP", Be().U32(1).F32(25.0f).F32(5.0f));
  body.Chunk("XTRA", Be().U32(0xDEADBEEF));  // unknown: skipped
  body.List("TWL ", windows);
  body.List("CCWL", cc);
  // The level lies below the lowest one kept in memory, and the reader must raise it to -96 dB.
  body.Chunk("K8Am", Be().U32(1).F32(-120.0f).U8(0).U8(3).U8(8).U8(0));
  body.List("CrdL", cords);
  body.List("K8ZL", zones);
  const Bytes chunk = Be().Chunk("K8V1", body).out;

  Reader r(chunk);
  CCorvelVoice v(r.get());
  EXPECT_EQ(r->GetStatus(), 0);
  // Holds although the chunk has an unknown member and lacks several known ones, so neither may
  // throw off the reader's position.
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(chunk.size()));
  EXPECT_EQ(v.group, 7);
  // No field after the leading U32 of this Vhdr is 1, so the value is worked out from the header
  // rather than copied.
  EXPECT_EQ(v.classicResponse, 1);
  EXPECT_FLOAT_EQ(v.bendUpRange, 12.0f);
  EXPECT_FLOAT_EQ(v.bendDownRange, 24.0f);
  EXPECT_EQ(v.outputs[0].output, 3);
  EXPECT_FLOAT_EQ(v.outputs[0].level, 0.5f);
  EXPECT_FLOAT_EQ(v.outputs[1].level, 0.1f);
  EXPECT_EQ(v.outputs[2].output, 1);
  EXPECT_FLOAT_EQ(v.outputs[2].level, -0.1f);
  EXPECT_FLOAT_EQ(v.wetDry, 0.25f);
  EXPECT_FLOAT_EQ(v.GetLag(0)->rate, 1.0f);
  EXPECT_FLOAT_EQ(v.GetLag(1)->rate, 0.5f);
  EXPECT_EQ(v.GetKeyWindow()->low, 20);
  EXPECT_EQ(v.GetVelocityWindow()->high, 110);
  EXPECT_EQ(v.GetThirdWindow()->high, 2);
  EXPECT_EQ(v.GetControllerWindow(4)->controller, 21);
  EXPECT_FLOAT_EQ(v.GetAmp()->level, -96.0f);
  EXPECT_EQ(v.GetAmp()->output, 3);
  // The chunk brought a single cord, yet the list must come out with its full number of entries.
  ASSERT_EQ(v.GetCords()->GetCount(), CCorvelVoice::kCords);
  EXPECT_EQ(v.GetCords()->GetCord(0)->source, 98);
  EXPECT_FLOAT_EQ(v.GetCords()->GetCord(0)->amount, 1.0f);
  ASSERT_EQ(v.GetZones()->GetCount(), 2);
  EXPECT_EQ(v.GetZones()->GetZone(1)->sampleIndex, 6);
  EXPECT_EQ(v.GetZones()->GetZone(1)->solo, 1);
  // A chunk without function generators still gets the three.
  for (int i = 0; i < 3; ++i) EXPECT_NE(v.GetFuncGen(i), nullptr);
}

// ---------------------------------------------------------------- preset

TEST(PresetBytes, OwnBodyLayout) {
  // Stands in for the list of installed effects. Index 0 is the effect with GuidOf(1), which is
  // the identifier the record below must carry.
  FakeCatalogue cat({model_test::GuidOf(1), model_test::GuidOf(2)});
  CCorvelPreset p;
  p.SetName(u"Strings", 7);
  p.SetCategory(u"Orch", 4);
  p.tuningTable = 2;
  p.transpose = -7;
  p.volume = 10.0f;  // +20 dB
  p.windowEnable = 1;
  p.windowLow = 12;
  p.windowHigh = 96;
  p.lockTempo = 1;
  p.initialTempo = 96.5f;
  // A value of -1 goes out as the byte 0xFF. The single 64 at index 3 shows that the order is
  // kept.
  for (int i = 0; i < 16; ++i) p.initialControllers[i] = static_cast<int8_t>(i == 3 ? 64 : -1);
  p.controllerLabels[1][0] = u'C';
  p.controllerLabels[1][1] = u'2';
  p.sends[0] = 0.5f;
  p.sends[3] = -0.25f;
  p.GetLag(0)->rate = 0.25f;
  p.GetLag(1)->rate = 1.0f;
  // The second ramp is left untouched, so the layout further down also pins its default rate of
  // 0.25.
  p.GetRamp(0)->rate = 0.125f;
  p.GetLegacyEffect(0)->bytes[0] = 0x11;
  p.GetLegacyEffect(1)->block[3] = 0xEE;
  p.GetCords()->GetCord(15)->source = 17;
  // The arguments are the slot and then the catalogue index. Slot 0 stays empty, so the writer
  // must name the slot in the record and may not rely on position.
  p.SetEffectByIndex(1, 0);
  ASSERT_NE(p.GetEffect(1), nullptr);
  auto* link = new CCorvelVoice;
  // Links and ordinary voices share the K8VL list in the file, so the voice itself has to say that
  // it is a link.
  link->GetOscillator()->linkFlag = 1;
  link->group = 42;
  p.GetLinks()->Append(link);
  // What is written is the body without a chunk header around it, which is why Split finds Phdr at
  // the first byte.
  const Bytes body = Written([&](CCorvelStream* s) { p.Write(s, CCorvelPreset::kTag); });

  const std::vector<Piece> subs = Split(body);
  const std::vector<std::string> order = {"Phdr", "K8IC",      "K8CL",      "K8MP",      "KQPs",
                                          "KQEd", "LIST/AEL ", "LIST/RmpL", "LIST/CrdL", "LIST/K8VL"};
  EXPECT_EQ(Tags(subs), order);
  if (subs.size() != order.size()) return;

  ByteBuilder phdr = Be();
  phdr.U32(3);
  Name(phdr, u"Strings");
  Name(phdr, u"Orch");
  // The leading 2 matches the number of voices in the K8VL list, the link and the preset's own.
  // Then come the tuning table, the transposition (-7 as 0xF9), the volume in decibels, four
  // 16-bit window and tempo lock fields, and the tempo.
  phdr.U32(2).U8(2).U8(0xF9).F32(20.0f).U16(1).U16(12).U16(96).U16(1).F32(96.5f);
  EXPECT_EQ(phdr.Size(), 154u);
  EXPECT_TRUE(SameBytes(subs[0].body, phdr.out));

  ByteBuilder ic = Be();
  ic.U32(1);
  for (int i = 0; i < 16; ++i) ic.U8(i == 3 ? 64 : 0xFF);
  EXPECT_TRUE(SameBytes(subs[1].body, ic.out));
  ByteBuilder cl = Be();
  // Sixteen labels of 16 characters, 32 bytes each: an empty one, "C2", and fourteen more empty
  // ones.
  cl.U32(1).Zeros(32);
  Name(cl, u"C2", 16);
  cl.Zeros(14 * 32);
  EXPECT_TRUE(SameBytes(subs[2].body, cl.out));
  EXPECT_TRUE(SameBytes(subs[3].body, Be().U32(1).F32(2.5f).F32(10.0f).out));
  // Sends are signed 16-bit percentages: 0.5 gives 50 and -0.25 gives -25, which is 0xFFE7.
  EXPECT_TRUE(SameBytes(subs[4].body, Be().U32(1).U16(50).U16(0).U16(0).U16(0xFFE7).out));

  // Effect B only: a header saying one record, then slot 1 with its state.
  ByteBuilder state = Be();
  state.Raw(Bytes(16, 0));
  {
    // The effect's state keeps the machine's own byte order, so it is copied from memory. Writing
    // it with Be().F32 would put the bytes in big-endian order.
    const float values[4] = {0.5f, 0, 0, 0};
    std::memcpy(state.out.data(), values, 16);  // the definition's own block, as it gave it
  }
  ByteBuilder record = Be();
  // The second number is the slot. The 16 bytes of the identifier follow, then the state's length
  // and the state itself.
  record.U32(1).U32(1);
  for (uint8_t b : model_test::GuidOf(1).bytes) record.U8(b);
  record.U32(16).Raw(state.out);
  ByteBuilder qe = Be();
  qe.Chunk("KQEh", Be().U32(1).U32(1)).Chunk("KQE1", record);
  EXPECT_TRUE(SameBytes(subs[5].body, qe.out));

  ByteBuilder ael = Be();
  ael.Chunk("K8E1", Be().U32(1).U8(0x11).U8(0).U8(0).U8(0).U32(0));
  // The U32(0) stands for the four untouched entries of bytes, and the 0xEE is the last of the
  // four entries of block.
  ael.Chunk("K8E1", Be().U32(1).U32(0).U8(0).U8(0).U8(0).U8(0xEE));
  EXPECT_TRUE(SameBytes(subs[6].body, ael.out));

  ByteBuilder ramps = Be();
  ramps.Chunk("KRmp", Be().U32(1).F32(0).F32(0.125f).U8(0).U8(0));
  ramps.Chunk("KRmp", Be().U32(1).F32(0).F32(0.25f).U8(0).U8(0));
  EXPECT_TRUE(SameBytes(subs[7].body, ramps.out));

  const std::vector<Piece> cords = Split(subs[8].body);
  ASSERT_EQ(cords.size(), 16u);
  EXPECT_TRUE(SameBytes(cords[15].body, Be().U32(1).U8(17).U8(0).F32(0).out));

  // The link first, then the preset's own voice.
  const std::vector<Piece> voices = Split(subs[9].body);
  ASSERT_EQ(voices.size(), 2u);
  const std::vector<Piece> linkSubs = Split(voices[0].body);
  ASSERT_FALSE(linkSubs.empty());
  // Offset 5 in Vhdr: four bytes of the leading U32, then the zone count, then the group. The 42
  // identifies the link, because the preset's own voice was not given that group.
  EXPECT_EQ(linkSubs[0].body[5], 42);  // its group
}

TEST(PresetBytes, HandMadeBodyReads) {
  FakeCatalogue cat({model_test::GuidOf(1), model_test::GuidOf(2)});
  ByteBuilder phdr = Be();
  phdr.U32(3);
  Name(phdr, u"Brass");
  Name(phdr, u"Wind");
  // Flags of 7 and 2 check that any non-zero value is read as 1. The -20 dB must become the factor
  // 0.1.
  phdr.U32(1).U8(4).U8(3).F32(-20.0f).U16(7).U16(10).U16(30).U16(2).F32(140.0f);
  ByteBuilder ic = Be();
  ic.U32(1);
  for (int i = 0; i < 16; ++i) ic.U8(static_cast<uint32_t>(i));
  ByteBuilder cl = Be();
  cl.U32(1);
  Name(cl, u"Wah", 16);
  cl.Zeros(15 * 32);
  ByteBuilder record = Be();
  record.U32(1).U32(0);
  for (uint8_t b : model_test::GuidOf(2).bytes) record.U8(b);
  {
    const float values[4] = {0.5f, 1, 3, 9};
    Bytes raw(16);
    std::memcpy(raw.data(), values, 16);
    record.U32(16).Raw(raw);
  }
  ByteBuilder effects = Be();
  effects.Chunk("KQEh", Be().U32(1).U32(1)).Chunk("KQE1", record);
  ByteBuilder ael = Be();
  // The bytes count up from 1, so the value tells the position: bytes[3] is 4, and block[0], right
  // behind it, is 5.
  ael.Chunk("K8E1", Be().U32(1).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6).U8(7).U8(8));
  ael.Chunk("K8E1", Be().U32(1).U32(0x090A0B0C).U32(0x0D0E0F10));
  ByteBuilder ramps = Be();
  ramps.Chunk("KRmp", Be().U32(1).F32(0).F32(0.375f).U8(9).U8(0));
  ramps.Chunk("KRmp", Be().U32(1).F32(0).F32(0.5f).U8(0).U8(0));
  ByteBuilder cords = Be();
  for (int i = 0; i < 16; ++i) cords.Chunk("K8Cd", Be().U32(1).U8(static_cast<uint32_t>(i)).U8(0).F32(10.0f));
  ByteBuilder voice = Be();
  // A voice with nothing but its header. Having no oscillator chunk, it carries no link flag and
  // must end up among the voices, not the links.
  voice.Chunk("K8V1", Be().Chunk("Vhdr", Be().U32(1).U8(0).U8(11).U8(0).F32(2).F32(2).U8(0)));

  ByteBuilder body = Be();
  body.Chunk("Phdr", phdr);
  body.Chunk("K8IC", ic);
  body.Chunk("K8CL", cl);
  // One rate below and one above the range: they must be limited to 0.0 and 1.0.
  body.Chunk("K8MP", Be().U32(1).F32(-3.0f).F32(25.0f));
  body.Chunk("KQPs", Be().U32(1).U16(100).U16(0xFFCE).U16(25).U16(0));
  body.Chunk("KQEd", effects);
  body.List("AEL ", ael);
  body.List("RmpL", ramps);
  body.List("CrdL", cords);
  body.List("K8VL", voice);
  const Bytes bytes = body.out;

  Reader r(bytes);
  CCorvelPresetList list;
  CorvelObjectChunkHeader h;
  h.tag = CCorvelPreset::kTag;
  // The size in the object header is two more than the number of body bytes that the reader finds
  // in the stream, and the reader has to allow for that.
  h.size = static_cast<uint32_t>(bytes.size() + 2);
  h.index = 4;
  CCorvelPreset* p = list.ReadPreset(r.get(), h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(r->GetStatus(), 0);
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(bytes.size()));
  std::u16string name, category;
  p->GetName(name);
  p->GetCategory(category);
  EXPECT_EQ(name, u"Brass");
  EXPECT_EQ(category, u"Wind");
  EXPECT_EQ(p->tuningTable, 4);
  EXPECT_EQ(p->transpose, 3);
  EXPECT_NEAR(p->volume, 0.1f, 1e-6);
  EXPECT_EQ(p->windowEnable, 1);
  EXPECT_EQ(p->windowLow, 10);
  EXPECT_EQ(p->windowHigh, 30);
  // Derived from the two window bounds: 1 / (30 - 10).
  EXPECT_FLOAT_EQ(p->windowScale, 1.0f / 20);
  EXPECT_EQ(p->lockTempo, 1);
  EXPECT_FLOAT_EQ(p->initialTempo, 140.0f);
  EXPECT_EQ(p->initialControllers[15], 15);
  EXPECT_EQ(p->controllerLabels[0][2], u'h');
  EXPECT_FLOAT_EQ(p->GetLag(0)->rate, 0.0f);
  EXPECT_FLOAT_EQ(p->GetLag(1)->rate, 1.0f);
  EXPECT_FLOAT_EQ(p->sends[0], 1.0f);
  EXPECT_FLOAT_EQ(p->sends[1], -0.5f);
  EXPECT_FLOAT_EQ(p->sends[2], 0.25f);
  ASSERT_NE(p->GetEffect(0), nullptr);
  EXPECT_EQ(p->GetEffect(1), nullptr);
  // The cast is unchecked and relies on the fake catalogue handing out FakeFx objects.
  EXPECT_EQ(static_cast<FakeFx*>(p->GetEffect(0)->GetDefinition())->values[3], 9);
  EXPECT_EQ(p->GetLegacyEffect(0)->bytes[3], 4);
  EXPECT_EQ(p->GetLegacyEffect(0)->block[0], 5);
  EXPECT_EQ(p->GetLegacyEffect(1)->block[3], 0x10);
  EXPECT_FLOAT_EQ(p->GetRamp(0)->rate, 0.375f);
  EXPECT_EQ(p->GetRamp(0)->flag, 9);
  // Ramp numbers are not in the chunk. They follow from the position in the list and start at 129.
  EXPECT_EQ(p->GetRamp(0)->number, 129u);
  EXPECT_EQ(p->GetRamp(1)->number, 130u);
  ASSERT_EQ(p->GetCords()->GetCount(), 16);
  EXPECT_EQ(p->GetCords()->GetCord(15)->source, 15);
  EXPECT_FLOAT_EQ(p->GetCords()->GetCord(15)->amount, 0.1f);
  ASSERT_EQ(p->GetVoices()->GetCount(), 1);
  EXPECT_EQ(p->GetVoices()->GetVoice(0)->group, 11);
  EXPECT_EQ(p->GetLinks()->GetCount(), 0);
}

// ---------------------------------------------------------------- multisetup

// One part record in its 34-byte form (32 without the last two bytes).
void PartBytes(ByteBuilder& b, const CorvelMultiPart& p, bool full) {
  b.U16(static_cast<uint16_t>(p.presetNumber)).U8(p.volume).U8(static_cast<uint8_t>(p.pan)).U16(p.word4).U8(p.byte6);
  b.U8(static_cast<uint8_t>(p.channelSetting));
  for (int8_t c : p.controllers) b.U8(static_cast<uint8_t>(c));
  // The two arrays are interleaved in the file. With the values from PartOf the bytes are 1, 5, 2,
  // 6, 3, 7, 4, 8.
  for (int i = 0; i < 4; ++i) b.U8(p.pairFirst[i]).U8(p.pairSecond[i]);
  if (full) b.U8(p.filterSetting).U8(static_cast<uint8_t>(p.outputBus));
}

// A multisetup whose every region holds something recognisable, and the
// part record that each channel was given.
CorvelMultiPart PartOf(int ch) {
  // Depends on the channel alone, so the object and the expected bytes can both be made from it
  // without sharing a buffer. Channel 0 has preset -1 and pan -32, so signed fields are covered
  // too.
  CorvelMultiPart p;
  p.presetNumber = static_cast<int16_t>(ch * 3 - 1);
  p.volume = static_cast<uint8_t>(100 + ch % 20);
  p.pan = static_cast<int8_t>(ch - 32);
  p.word4 = static_cast<uint16_t>(0x1000 + ch);
  p.byte6 = static_cast<uint8_t>(ch);
  p.channelSetting = static_cast<int8_t>(ch % 5 - 1);
  for (int i = 0; i < 16; ++i) p.controllers[i] = static_cast<int8_t>((ch + i) % 128);
  for (int i = 0; i < 4; ++i) {
    p.pairFirst[i] = static_cast<uint8_t>(i + 1);
    p.pairSecond[i] = static_cast<uint8_t>(i + 5);
  }
  p.filterSetting = static_cast<uint8_t>(200 + ch % 50);
  p.outputBus = static_cast<int8_t>(ch % 4 - 1);
  return p;
}

void FillMultiSetup(CCorvelMultiSetup& m) {
  m.SetName(u"Live Set", 8);
  m.headerWord = 0x0102;
  m.headerByte1 = 3;
  m.headerByte2 = 4;
  // The other two outputs keep their default of -1, which the current layout shows as 0xFF.
  m.masterOutputs[0] = 1;
  m.masterOutputs[3] = 9;
  for (int ch = 0; ch < 64; ++ch) {
    m.parts[ch] = PartOf(ch);
    m.insertEnables[ch][0] = static_cast<uint8_t>(ch % 2);
    m.insertEnables[ch][1] = static_cast<uint8_t>(ch % 3 == 0);
    m.tempoLocks[ch] = static_cast<int16_t>(ch % 3 - 1);
  }
  m.headerValue1 = 0x01020304;
  // The fraction tells the two formats apart. The current body keeps 98.75, while the older one
  // must cut it to 98; rounding would give 99.
  m.tempo = 98.75f;
  m.headerValue2 = -2;
  m.headerValue3 = 77;
  // Single marks at the first byte of one block, the last byte of the next and inside the third,
  // so a block that is shifted or has the wrong length shows up.
  m.opaque1[0] = 1;
  m.opaque2[31] = 2;
  m.opaque3[100] = 3;
  m.masterEnables[1] = 0;
}

// The layout of the multisetup that FillMultiSetup makes.
ByteBuilder MultiSetupBody(bool current) {
  ByteBuilder b = Be();
  if (current) {
    b.U32(0x30000);
    Name(b, u"Live Set");
  } else {
    // The older name is a field of 16 single-byte characters padded with zeros, against 64 bytes
    // of UTF-16 in the current form.
    b.Raw(Bytes{'L', 'i', 'v', 'e', ' ', 'S', 'e', 't'}).Zeros(8);
  }
  b.U16(0x0102).U8(3).U8(4);
  if (current) b.U8(1).U8(0xFF).U8(0xFF).U8(9);
  // The main body has room for the first 32 channels. Their records take 34 bytes in the current
  // form and 32 in the older one.
  for (int ch = 0; ch < 32; ++ch) PartBytes(b, PartOf(ch), current);
  b.U32(0x01020304);
  if (current)
    b.F32(98.75f);
  else
    b.U32(98);
  b.U32(0xFFFFFFFE).U32(77);
  // Three blocks of 48, 32 and 224 bytes, with the marks set in FillMultiSetup.
  b.U8(1).Zeros(47).Zeros(31).U8(2).Zeros(100).U8(3).Zeros(123);
  // Channels 32 to 63 go into the extension, in the full 34-byte form whichever body is written.
  // The tempo locks of all 64 channels come after them.
  ByteBuilder upper = Be();
  upper.U32(1);
  for (int ch = 32; ch < 64; ++ch) PartBytes(upper, PartOf(ch), true);
  for (int ch = 0; ch < 64; ++ch) upper.U16(static_cast<uint16_t>(ch % 3 - 1));
  ByteBuilder enables = Be();
  enables.U32(2);
  for (int ch = 0; ch < 32; ++ch) enables.U8(ch % 2).U8(ch % 3 == 0);
  // The three master enables sit between the lower and the upper half of the channels, so the
  // insert enables are not one continuous run.
  enables.U8(1).U8(0).U8(1);
  for (int ch = 32; ch < 64; ++ch) enables.U8(ch % 2).U8(ch % 3 == 0);
  ByteBuilder ext = Be();
  ext.Chunk("KQMD", upper).Chunk("KQME", enables);
  // The extension is an ordinary chunk whose body holds two more chunks. It is not a LIST and has
  // no type bytes.
  b.Chunk("KVEx", ext);
  return b;
}

TEST(MultiSetupBytes, BothBodiesMatchTheirLayouts) {
  CCorvelMultiSetup m;
  FillMultiSetup(m);
  // The same object is written twice, so writing the current form may not change what the older
  // form then contains.
  for (bool current : {true, false}) {
    SCOPED_TRACE(current ? "current" : "older");
    const Bytes written =
        Written([&](CCorvelStream* s) { m.Write(s, current ? CCorvelMultiSetup::kTag : CCorvelMultiSetup::kLegacyTag); });
    const Bytes expected = MultiSetupBody(current).out;
    // The fixed body, then three eight-byte headers. KQMD is 4 + 32 × 34 + 64 × 2 = 1220 bytes and
    // KQME is 4 + 64 + 3 + 64 = 135. The older fixed body is 120 bytes shorter: 4 + 48 for the
    // start and name, 4 for the outputs and 64 for the parts.
    EXPECT_EQ(expected.size(), (current ? 1484u : 1364u) + 8 + 8 + 1220 + 8 + 135);
    EXPECT_TRUE(SameBytes(written, expected));
  }
}

TEST(MultiSetupBytes, HandMadeBodiesRead) {
  {
    const Bytes bytes = MultiSetupBody(true).out;
    Reader r(bytes);
    CCorvelMultiSetup m(r.get(), CCorvelMultiSetup::kTag, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(r->GetStatus(), 0);
    EXPECT_EQ(std::u16string(m.name), u"Live Set");
    EXPECT_EQ(m.headerWord, 0x0102);
    EXPECT_EQ(m.headerByte2, 4);
    EXPECT_EQ(m.masterOutputs[3], 9);
    EXPECT_FLOAT_EQ(m.tempo, 98.75f);
    EXPECT_EQ(m.headerValue2, -2);
    EXPECT_EQ(m.opaque3[100], 3);
    // The first and last channel of the main body and of the extension, where an error of one
    // record would show.
    for (int ch : {0, 31, 32, 63}) {
      const CorvelMultiPart want = PartOf(ch);
      EXPECT_EQ(m.parts[ch].presetNumber, want.presetNumber) << ch;
      EXPECT_EQ(m.parts[ch].pan, want.pan) << ch;
      EXPECT_EQ(m.parts[ch].word4, want.word4) << ch;
      EXPECT_EQ(m.parts[ch].controllers[15], want.controllers[15]) << ch;
      EXPECT_EQ(m.parts[ch].pairFirst[2], 3) << ch;
      EXPECT_EQ(m.parts[ch].pairSecond[2], 7) << ch;
      EXPECT_EQ(m.parts[ch].filterSetting, want.filterSetting) << ch;
      EXPECT_EQ(m.parts[ch].outputBus, want.outputBus) << ch;
      EXPECT_EQ(m.insertEnables[ch][0], ch % 2) << ch;
      EXPECT_EQ(m.tempoLocks[ch], ch % 3 - 1) << ch;
    }
    EXPECT_EQ(m.masterEnables[1], 0);
  }
  {
    // The older body: no master outputs, the tempo as an integer, and its
    // extension is never read.
    const Bytes bytes = MultiSetupBody(false).out;
    Reader r(bytes);
    CCorvelMultiSetup m(r.get(), CCorvelMultiSetup::kLegacyTag, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(r->GetStatus(), 0);
    EXPECT_EQ(std::u16string(m.name), u"Live Set");
    // The saved object had 1 here, but the older body has no place for it, so the default of -1
    // remains.
    EXPECT_EQ(m.masterOutputs[0], -1);
    EXPECT_FLOAT_EQ(m.tempo, 98.0f);
    EXPECT_EQ(m.parts[31].presetNumber, PartOf(31).presetNumber);
    // The 32-byte record ends before the last two fields. PartOf(31) has 231 and 2 there, so 255
    // and 0 can only be the defaults.
    EXPECT_EQ(m.parts[31].filterSetting, 255);
    EXPECT_EQ(m.parts[31].outputBus, 0);
    // PartOf(32) has preset 95. Finding -1 shows that the upper channels were not taken from the
    // extension.
    EXPECT_EQ(m.parts[32].presetNumber, -1);
    EXPECT_EQ(m.tempoLocks[5], -1);
    // The extension holds 0 for this channel, so the 1 is the default as well.
    EXPECT_EQ(m.insertEnables[0][0], 1);
  }
}

// ---------------------------------------------------------------- TOC2

TEST(TocBytes, RecordIsBigEndianWithALittleEndianName) {
  CorvelToc2Record rec;
  rec.tag = CorvelMakeTag("K8S1");
  rec.size = 0x01020304;
  rec.offset = 0xA0B0C0D0;
  rec.index = -2;
  // Two of the characters lie outside ASCII, and the last one needs both bytes of its unit, so a
  // cut or swapped byte would be seen.
  const std::u16string name = u"Kick \u00e9\u4e2d";
  for (size_t i = 0; i < name.size(); ++i) rec.name[i] = name[i];
  ByteBuilder expected = Be();
  // The fixed part takes 14 bytes: tag, size, offset and the index -2 as 0xFFFE. With 32
  // characters of two bytes, the record comes to 78.
  expected.Tag("K8S1").U32(0x01020304).U32(0xA0B0C0D0).U16(0xFFFE);
  expected.Utf16(name, 32, true);
  ASSERT_EQ(expected.Size(), CorvelToc2Record::kBytes);
  EXPECT_TRUE(SameBytes(Written([&](CCorvelStream* s) { rec.Write(s); }), expected.out));

  Reader r(expected.out);
  // The record is written by one type and read by another, so both have to agree with the same
  // hand-built bytes.
  CCorvelTocEntry e(r.get());
  EXPECT_EQ(e.tag, CorvelMakeTag("K8S1"));
  EXPECT_EQ(e.size, 0x01020304u);
  EXPECT_EQ(e.offset, 0xA0B0C0D0u);
  EXPECT_EQ(e.index, -2);
  // Built with an explicit length, so the text is compared without relying on a terminator. The
  // next line checks the zero behind it separately.
  EXPECT_EQ(std::u16string(e.name, name.size()), name);
  EXPECT_EQ(e.name[name.size()], 0);
  EXPECT_EQ(r->Tell(), 78);
}

}  // namespace
