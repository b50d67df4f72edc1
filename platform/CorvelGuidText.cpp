/*
 * Converts GUIDs between registry text and 16 bytes. Both directions use the same byte-order
 * table, so they undo each other; parsing takes hex digits of either case, writing gives upper
 * case.
 */
#include "platform/CorvelGuidText.h"

namespace {
// Byte index of each pair of hex digits in the text's order.
constexpr int kByteOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
// Positions of the dashes after the brace: 8-4-4-4-12 digits.
constexpr size_t kDashes[4] = {9, 14, 19, 24};

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
}  // namespace

bool CorvelGuidFromString(std::u16string_view text, CorvelGuid* guid) {
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  for (size_t d : kDashes)
    if (text[d] != u'-') return false;
  CorvelGuid out;
  size_t pos = 1;
  for (int i = 0; i < 16; ++i) {
    // No two dashes are adjacent, so one step suffices: after four pairs `pos` is 9, a dash, and
    // moves to 10.
    for (size_t d : kDashes)
      if (pos == d) ++pos;
    const int hi = HexValue(text[pos]);
    const int lo = HexValue(text[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    // For text starting "{01234567", 01 goes to byte 3 and 67 to byte 0.
    out.bytes[kByteOrder[i]] = static_cast<uint8_t>(hi << 4 | lo);
    pos += 2;
  }
  // A null `guid` only validates the text.
  if (guid) *guid = out;
  return true;
}

std::u16string CorvelGuidToString(const CorvelGuid& guid) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text = u"{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
    const uint8_t b = guid.bytes[kByteOrder[i]];
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  text += u'}';
  return text;
}
