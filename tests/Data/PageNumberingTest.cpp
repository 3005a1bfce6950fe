// Page numbers: the decimal and roman texts, the invalid types, comparison and assignment.
#include <gtest/gtest.h>

#include "Data/TPageNumbering.h"

namespace {

// Type 1 is decimal and type 2 roman; another type gives "Error" whatever the number. 1994 splits
// into M, CM, XC and IV. Roman has no text for zero or negative numbers, and 4000 simply repeats M
// four times.
TEST(PageNumbering, TextForms) {
  struct Case {
    int number, type;
    const char* text;
  } cases[] = {
      {0, 1, "0"},    {3, 1, "3"},         {-12, 1, "-12"},         {4, 2, "IV"},    {1994, 2, "MCMXCIV"},
      {3999, 2, "MMMCMXCIX"}, {0, 2, ""},  {-3, 2, ""},             {4000, 2, "MMMM"}, {9, 2, "IX"},
      {7, 0, "Error"}, {7, 3, "Error"},    {0, -1, "Error"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(TPageNumbering(c.number, c.type).toString(), c.text) << c.number << " of type " << c.type;
}

TEST(PageNumbering, DefaultsAndConversions) {
  TPageNumbering value;
  EXPECT_EQ(value.getNumber(), 0);
  EXPECT_EQ(value.getType(), TPageNumbering::DECIMAL);
  EXPECT_STREQ(value.toString(), "0");
  EXPECT_EQ(TPageNumbering(5).getType(), TPageNumbering::DECIMAL);
  EXPECT_EQ(int(TPageNumbering(5, 2)), 5);
}

TEST(PageNumbering, ComparesNumberAndType) {
  // Both operators look at the type as well as the number, so a decimal 3 and a roman 3 differ.
  const TPageNumbering decimal(3, 1), roman(3, 2);
  EXPECT_EQ(decimal == roman, 0);
  EXPECT_EQ(decimal != roman, 1);
  EXPECT_EQ(decimal == TPageNumbering(3), 1);
  EXPECT_EQ(decimal != TPageNumbering(4, 1), 1);

  TPageNumbering a(1, 1);
  // Assignment takes over the type too: a goes from decimal 1 to roman 3.
  a = roman;
  EXPECT_EQ(a == roman, 1);
  EXPECT_EQ(int(a), roman.getNumber());
  EXPECT_EQ(TPageNumbering(roman).getType(), 2);
}

}  // namespace
