// Text forms and point arithmetic of the value boxes.
#include <gtest/gtest.h>

#include "Os/Utils/TValueObject.h"

// Checks the value boxes through their conversions: TBoolean keeps the number it was given and yet
// prints as a word, TDoubleWord prints in hexadecimal, and TPoint works by coordinate.
TEST(ValueObject, TextForms) {
  EXPECT_EQ(int(TBoolean(2)), 2);
  struct Case {
    CString got;
    const char* expected;
  } cases[] = {
      {TBoolean(2).stringValue(), "TRUE"},   {TBoolean(0).stringValue(), "FALSE"},
      {TDoubleWord(255).stringValue(), "FF"}, {TDoubleWord(0).stringValue(), "0"},
      {TInteger(-7).stringValue(), "-7"},     {TFloat(1.5f).stringValue(), "1.500000"},
  };
  for (const Case& c : cases) EXPECT_STREQ((LPCSTR)c.got, c.expected);
}

TEST(ValueObject, PointArithmetic) {
  TPoint p(3, 4);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[1], 4);
  // An index of -1 reads y, just as 1 does.
  EXPECT_EQ(p[-1], 4);
  TPoint q(-7, 7);
  // Division truncates toward zero: -7 / 2 gives -3, not -4, and 7 / 2 gives 3.
  q /= 2;
  EXPECT_TRUE(q == TPoint(-3, 3));
  EXPECT_TRUE(TPoint(1, 2) + TPoint(3, 4) == TPoint(4, 6));
  EXPECT_TRUE(-TPoint(1, -2) == TPoint(-1, 2));
  EXPECT_TRUE(TPoint(1, 2) != TPoint(1, 3));
  POINT raw = TPoint(5, 6);
  EXPECT_EQ(raw.x, 5);
  EXPECT_EQ(raw.y, 6);
}
