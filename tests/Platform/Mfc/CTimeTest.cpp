// CTime: the constructors from calendar fields, DOS dates, SYSTEMTIME and FILETIME; breakdown and formatting.
#include "Platform/Mfc/CTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// A fixed zone with summer time, given as a rule so that no zone database is needed.
class CTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
};

TEST_F(CTimeTest, ConstructorsAgree) {
  // 2001-03-05 14:03:22 local (CET, UTC+1) is 13:03:22 UTC: 983797402.
  const int32_t expected = 983797402;
  SYSTEMTIME st{2001, 3, 1, 5, 14, 3, 22, 0};
  const WORD dosDate = ((2001 - 1980) << 9) | (3 << 5) | 5;
  const WORD dosTime = (14 << 11) | (3 << 5) | (22 / 2);
  const long long ticks = 116444736000000000LL + static_cast<long long>(expected) * 10000000LL;
  const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  struct Case {
    const char* name;
    CTime t;
  } cases[] = {
      {"fields", CTime(2001, 3, 5, 14, 3, 22)},
      {"dos date", CTime(dosDate, dosTime)},
      {"system time", CTime(st)},
      {"file time", CTime(ft)},
      {"seconds", CTime(expected)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.t.GetTime(), expected) << c.name;
}

TEST_F(CTimeTest, BreakdownIsLocal) {
  const CTime summer(2001, 7, 1, 12, 0, 0);  // a Sunday, in summer time (UTC+2)
  EXPECT_EQ(summer.GetTime(), 993981600);
  EXPECT_EQ(summer.GetYear(), 2001);
  EXPECT_EQ(summer.GetMonth(), 7);
  EXPECT_EQ(summer.GetDay(), 1);
  EXPECT_EQ(summer.GetHour(), 12);
  EXPECT_EQ(summer.GetDayOfWeek(), 1);
  SYSTEMTIME st;
  ASSERT_TRUE(summer.GetAsSystemTime(st));
  EXPECT_EQ(st.wDayOfWeek, 0);
  EXPECT_EQ(st.wMilliseconds, 0);
  EXPECT_STREQ(summer.Format("%Y/%m/%d-%H:%M:%S"), "2001/07/01-12:00:00");
  EXPECT_STREQ(summer.FormatGmt("%H:%M"), "10:00");
  EXPECT_STREQ(CTime(0).FormatGmt("%d %b %y %X"), "01 Jan 70 00:00:00");
}

TEST_F(CTimeTest, InvalidFieldsAndArithmetic) {
  EXPECT_EQ(CTime(1899, 1, 1, 0, 0, 0).GetTime(), -1);
  EXPECT_EQ(CTime(2001, 13, 1, 0, 0, 0).GetTime(), -1);
  EXPECT_EQ(CTime(2040, 1, 1, 0, 0, 0).GetTime(), -1);  // beyond the 32-bit range
  const CTime a(1000), b(1000 + 90061);
  const CTimeSpan d = b - a;
  EXPECT_EQ(d.GetDays(), 1);
  EXPECT_EQ(d.GetHours(), 1);
  EXPECT_EQ(d.GetMinutes(), 1);
  EXPECT_EQ(d.GetSeconds(), 1);
  EXPECT_STREQ(d.Format("%D:%H:%M:%S %%"), "1:01:01:01 %");
  EXPECT_TRUE(a + d == b);
  EXPECT_TRUE(a < b);
  EXPECT_EQ(CTime(-86400).GetTime(), -86400);  // before 1970 stays negative
}

}  // namespace
