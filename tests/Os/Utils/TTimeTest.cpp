// Time values as file times and system times, and Internet dates both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "Os/Utils/TTime.h"

// A file time counts steps of 100 nanoseconds from the year 1601, so the epoch is already a large
// number. One day earlier is 86400 * 10,000,000 = 864000000000 steps less, which shows that
// negative times work too.
TEST(TTime, FileTimeOfTheEpochAndBefore) {
  FILETIME ft;
  TTime(0L).GetFileTime(ft);
  EXPECT_EQ(ft.dwHighDateTime, 27111902u);
  EXPECT_EQ(ft.dwLowDateTime, 3577643008u);
  FILETIME before;
  TTime(-86400L).GetFileTime(before);
  // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
  const uint64_t epoch = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  const uint64_t earlier = (uint64_t(before.dwHighDateTime) << 32) | before.dwLowDateTime;
  EXPECT_EQ(epoch - earlier, 864000000000ull);
}

TEST(TTime, SundayIsDayZero) {
  SYSTEMTIME st;
  TTime(1994, 11, 6, 12, 0, 0).GetSystemTime(st);
  EXPECT_EQ(st.wDayOfWeek, 0);
  EXPECT_EQ(st.wDay, 6);
  EXPECT_EQ(st.wMilliseconds, 0);
}

TEST(TTime, InternetDatesBothWays) {
  FILETIME ft;
  ASSERT_TRUE(InternetTimeToFileTime("Sun, 06 Nov 1994 08:49:37 GMT", &ft));
  // The date form always has 29 characters, and the terminating zero makes 30.
  char text[30];
  ASSERT_TRUE(InternetTimeFromFileTime(&ft, text));
  EXPECT_STREQ(text, "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(std::strlen(text), 29u);
  EXPECT_FALSE(InternetTimeToFileTime("no date at all", &ft));
}
