/*
 * Checks the bounded UTF-16 copy at lengths on both sides of its 127-unit limit, then the answers
 * the base descriptor and processor give when no effect overrides them. Marked buffers and odd
 * starting values show what a call wrote and what it left.
 */
#include "effects/FxPlugin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
  size_t length;
  size_t expectCopied;
};

class FxCopyTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FxCopyTextTest, CutsAt127AndAlwaysTerminates) {
  const TextCase c = GetParam();
  std::u16string text(c.length, u'x');
  // Four marked units follow the field, so a copy running past its end changes a mark the test can
  // read.
  char16_t field[kFxTextUnits + 4];
  for (char16_t& u : field) u = u'#';
  FxCopyText(field, text.c_str());
  EXPECT_EQ(std::u16string(field).size(), c.expectCopied);
  EXPECT_EQ(field[c.expectCopied], 0);
  EXPECT_EQ(field[kFxTextUnits], u'#');  // never writes past the field
}

INSTANTIATE_TEST_SUITE_P(Lengths, FxCopyTextTest,
                         ::testing::Values(TextCase{0, 0}, TextCase{5, 5}, TextCase{127, 127},
                                           TextCase{128, 127}, TextCase{400, 127}));

TEST(FxPlugin, BaseDefaultsLeaveOutputsAlone) {
  CFxData data;
  // Never dereferenced: it only has to come back unchanged beside a size of 0.
  void* block = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(data.GetState(&block), 0);
  EXPECT_EQ(block, reinterpret_cast<void*>(0x1234));
  int quick = 9;
  data.GetQuickParamCount(&quick);
  EXPECT_EQ(quick, 0);
  char16_t name[kFxTextUnits] = {u'a', u'b', 0};
  data.GetQuickParamName(3, name);
  EXPECT_EQ(name[0], 0);

  CFxRT rt(nullptr, &data, 44100, 128);
  EXPECT_EQ(rt.QueryReserved1(), 2000);
  EXPECT_EQ(rt.QueryReserved2(), 0);
  EXPECT_EQ(rt.sampleRate, 44100);
  EXPECT_EQ(rt.blockFrames, 128);
}

}  // namespace
