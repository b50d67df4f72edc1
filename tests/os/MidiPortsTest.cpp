/*
 * Feeds raw MIDI bytes to the stream parser and compares what it delivers with the expected
 * messages as text. A recording handler turns each callback into a string and keeps its time
 * stamp. The cases split messages across events, join several in one, and mix in running status,
 * real-time bytes and sysex. The parser carries state from one Feed to the next, so the order of
 * events within a case matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "os/OsMidiPorts.h"

namespace {
// Writes every message it is handed as text: "903C7F" for a short one (its
// bytes as the wire carries them), "L:F0..F7" for a long one.
class Transcript : public OsMidiInHandler {
 public:
  void OnShortMessage(uint32_t packed, uint32_t ms) override {
    const uint8_t status = static_cast<uint8_t>(packed);
    // A packed message does not carry its length, so it follows from the status: one byte from F4
    // up, two for C0 to DF, F1 and F3, three for the rest.
    const int length = status >= 0xF4 ? 1 : (status >= 0xC0 && status < 0xE0) || status == 0xF1 || status == 0xF3 ? 2 : 3;
    std::string text;
    // The status is in the lowest byte, so 0x7F3C90 becomes "903C7F".
    for (int i = 0; i < length; ++i) text += Hex(static_cast<uint8_t>(packed >> (8 * i)));
    Add(text, ms);
  }
  void OnLongMessage(const uint8_t* data, size_t size, uint32_t ms) override {
    std::string text = "L:";
    for (size_t i = 0; i < size; ++i) text += Hex(data[i]);
    Add(text, ms);
  }
  std::vector<std::string> messages;
  // Runs parallel to messages: the same index gives the time of that message.
  std::vector<uint32_t> stamps;

 private:
  static std::string Hex(uint8_t b) {
    // Two hex digits and the terminating zero.
    char s[3];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
  }
  void Add(const std::string& text, uint32_t ms) {
    messages.push_back(text);
    stamps.push_back(ms);
  }
};
}  // namespace

// Each inner list is one event as a JACK port hands it over.
TEST(MidiStreamParser, EveryCompleteMessageOfAnEventIsDelivered) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> events;
    std::vector<std::string> expected;
  } cases[] = {
      {"one message", {{0x90, 0x3C, 0x7F}}, {"903C7F"}},
      {"two messages in one event", {{0x90, 0x3C, 0x7F, 0x80, 0x3C, 0x40}}, {"903C7F", "803C40"}},
      {"running status in one event", {{0x90, 0x3C, 0x7F, 0x3E, 0x00, 0x40, 0x20}}, {"903C7F", "903E00", "904020"}},
      {"running status across events", {{0x93, 0x40, 0x7F}, {0x40, 0x00}}, {"93407F", "934000"}},
      {"two-byte messages under running status", {{0xC2, 0x05, 0x06, 0xD1, 0x30, 0x31}}, {"C205", "C206", "D130", "D131"}},
      {"real-time inside a message", {{0x90, 0x3C, 0xF8, 0x7F, 0xFE}}, {"F8", "903C7F", "FE"}},
      {"a message finished by the next event", {{0xB0, 0x07}, {0x64}}, {"B00764"}},
      {"system common ends running status", {{0x90, 0x3C, 0x7F, 0xF3, 0x02, 0x3C, 0x00}}, {"903C7F", "F302"}},
      {"data with no status is dropped", {{0x3C, 0x7F, 0x80, 0x3C, 0x40}}, {"803C40"}},
      {"a status cuts an unfinished message", {{0x90, 0x3C, 0xB0, 0x40, 0x7F}}, {"B0407F"}},
      {"pitch bend keeps both data bytes", {{0xE1, 0x00, 0x40}, {0xE2, 0x7F, 0x00}}, {"E10040", "E27F00"}},
      {"song position and tune request", {{0xF2, 0x10, 0x20, 0xF6}}, {"F21020", "F6"}},
      {"sysex then a note", {{0xF0, 0x43, 0x10, 0xF7, 0x90, 0x3C, 0x7F}}, {"L:F04310F7", "903C7F"}},
      {"sysex ends running status", {{0x90, 0x3C, 0x7F}, {0xF0, 0x7E, 0xF7}, {0x3C, 0x00}}, {"903C7F", "L:F07EF7"}},
      {"sysex cut short by a status", {{0xF0, 0x43, 0x12, 0x80, 0x3C, 0x40}}, {"L:F04312", "803C40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parser for each case, so that running status or half a message cannot reach the next
    // one.
    OsMidiStreamParser parser;
    Transcript out;
    uint32_t ms = 100;
    for (const auto& e : c.events) parser.Feed(e.data(), e.size(), ms++, out);
    EXPECT_EQ(out.messages, c.expected);
  }
}

TEST(MidiStreamParser, EachMessageCarriesTheTimeOfTheEventThatFinishedIt) {
  OsMidiStreamParser parser;
  Transcript out;
  // The last byte, 3E, starts a second note under running status 90. It waits for 7F in the next
  // event, so "903E7F" is stamped 1250 and not 1000.
  const uint8_t first[] = {0x90, 0x3C, 0x7F, 0x3E};
  const uint8_t second[] = {0x7F};
  parser.Feed(first, sizeof first, 1000, out);
  parser.Feed(second, sizeof second, 1250, out);
  EXPECT_EQ(out.messages, (std::vector<std::string>{"903C7F", "903E7F"}));
  EXPECT_EQ(out.stamps, (std::vector<uint32_t>{1000, 1250}));
  // A fresh start forgets what was running.
  parser.Reset();
  const uint8_t data[] = {0x3C, 0x00};
  parser.Feed(data, sizeof data, 2000, out);
  // After the reset these data bytes have no status to belong to, so they are dropped and the
  // count stays at 2.
  EXPECT_EQ(out.messages.size(), 2u);
}
