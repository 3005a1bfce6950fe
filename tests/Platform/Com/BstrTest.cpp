// BSTR lengths, null against empty, and reallocation.
#include <gtest/gtest.h>

#include "Platform/Com/Ole.h"

// Allocates, measures, reallocates and frees BSTRs through the Sys* functions. A null text gives
// no string while an empty one gives a real allocation, yet both measure as length zero.
TEST(Bstr, NullAndEmptyDiffer) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(empty);
  SysFreeString(nullptr);
}

TEST(Bstr, LengthsComeFromThePrefixNotTheTerminator) {
  struct Case {
    const char16_t* text;
    UINT len;
  } cases[] = {{u"abc", 3}, {u"a\0b", 3}, {u"\u00e9\U0001F600", 3}, {nullptr, 4}};
  for (auto& c : cases) {
    BSTR b = SysAllocStringLen(c.text, c.len);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), c.len);
    EXPECT_EQ(SysStringByteLen(b), c.len * 2);
    // The byte count sits in the four bytes before the text, so u"a\0b" still measures 3 units and
    // 6 bytes.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(b)[-1], c.len * 2);
    EXPECT_EQ(b[c.len], 0);
    if (!c.text) {
      for (UINT i = 0; i < c.len; ++i) EXPECT_EQ(b[i], 0);
    }
    SysFreeString(b);
  }
}

TEST(Bstr, ByteLengthsMayBeOdd) {
  BSTR b = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), 3u);
  // 3 bytes hold one whole 16-bit unit, as 3 / 2 rounds down.
  EXPECT_EQ(SysStringLen(b), 1u);
  EXPECT_EQ(memcmp(b, "abc\0\0", 5), 0);
  SysFreeString(b);
  // Doubling 0x80000000 units overflows 32 bits.
  EXPECT_EQ(SysAllocStringLen(u"x", 0x80000000u), nullptr);
}

TEST(Bstr, ReallocationMayReadItsOwnText) {
  BSTR b = SysAllocString(u"hello world");
  // b + 6 points into the string being replaced, so its text must be copied before the old block
  // is freed.
  ASSERT_TRUE(SysReAllocString(&b, b + 6));
  EXPECT_EQ(std::u16string(b), u"world");
  EXPECT_EQ(SysStringLen(b), 5u);
  ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 2));
  EXPECT_EQ(SysStringLen(b), 2u);
  SysFreeString(b);
}
