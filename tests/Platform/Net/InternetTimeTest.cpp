// Internet dates: RFC 1123 written from a system time, the three forms of the protocol read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Net/WinInet.h"
#include "Platform/Win32/LastError.h"

namespace {

// Checks the writing of RFC 1123 dates from a SYSTEMTIME, the reading of several date forms, and
// that the two undo each other. The helper at builds the inputs; its day of the week is 3,
// Wednesday, unless given, whatever the date, so a correct day name in the output must have been
// worked out from the date.
SYSTEMTIME at(int y, int mo, int d, int h, int mi, int s, int dayOfWeek = 3) {
  SYSTEMTIME t{};
  t.wYear = WORD(y), t.wMonth = WORD(mo), t.wDay = WORD(d), t.wHour = WORD(h), t.wMinute = WORD(mi),
  t.wSecond = WORD(s), t.wDayOfWeek = WORD(dayOfWeek);
  return t;
}

TEST(InternetTime, WritesRfc1123WithTheDayOfTheDate) {
  char buffer[INTERNET_RFC1123_BUFSIZE];
  SYSTEMTIME t = at(1994, 11, 6, 8, 49, 37);  // the day of the week given is wrong on purpose
  ASSERT_TRUE(InternetTimeFromSystemTimeA(&t, INTERNET_RFC1123_FORMAT, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(std::strlen(buffer), 29u);
  t = at(2026, 2, 28, 23, 59, 5);
  ASSERT_TRUE(InternetTimeFromSystemTimeA(&t, INTERNET_RFC1123_FORMAT, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Sat, 28 Feb 2026 23:59:05 GMT");

  // The text has 29 characters and needs a 30th byte for its terminator, so 29 is the largest size
  // that must fail.
  EXPECT_FALSE(InternetTimeFromSystemTimeA(&t, INTERNET_RFC1123_FORMAT, buffer, 29));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  t = at(1994, 13, 6, 8, 49, 37);
  EXPECT_FALSE(InternetTimeFromSystemTimeA(&t, INTERNET_RFC1123_FORMAT, buffer, sizeof buffer));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A valid date again, so that only the format number 1 can be the reason for the refusal.
  t = at(1994, 11, 6, 8, 49, 37);
  EXPECT_FALSE(InternetTimeFromSystemTimeA(&t, 1, buffer, sizeof buffer));
}

TEST(InternetTime, ReadsTheThreeFormsAndNumericZones) {
  struct Case {
    const char* text;
    int y, mo, d, h, mi, s, dayOfWeek;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 1994, 11, 6, 8, 49, 37, 0},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 1994, 11, 6, 8, 49, 37, 0},
      {"Sun Nov  6 08:49:37 1994", 1994, 11, 6, 8, 49, 37, 0},
      {"sun, 06 nov 1994 08:49:37 gmt", 1994, 11, 6, 8, 49, 37, 0},
      {"Thu, 01 Jan 2015 00:30:00 +0200", 2014, 12, 31, 22, 30, 0, 3},
      {"Wed, 31 Dec 2014 23:00:00 -0130", 2015, 1, 1, 0, 30, 0, 4},
      {"Tuesday, 01-Feb-22 10:00:00 GMT", 2022, 2, 1, 10, 0, 0, 2},
      {"1 March 2000", 2000, 3, 1, 0, 0, 0, 3},
  };
  // Two-digit years must find their century: 94 is 1994 and 22 is 2022. Zones are taken off: 00:30
  // at +0200 is 22:30 on the day before, and 23:00 at -0130 is 00:30 on the next, with the day of
  // the week following. A date without a time means midnight.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SYSTEMTIME t{};
    ASSERT_TRUE(InternetTimeToSystemTimeA(c.text, &t, 0));
    EXPECT_EQ(t.wYear, c.y);
    EXPECT_EQ(t.wMonth, c.mo);
    EXPECT_EQ(t.wDay, c.d);
    EXPECT_EQ(t.wHour, c.h);
    EXPECT_EQ(t.wMinute, c.mi);
    EXPECT_EQ(t.wSecond, c.s);
    EXPECT_EQ(t.wDayOfWeek, c.dayOfWeek);
  }
  // Besides impossible days and hours and a lacking month, these hold numbers too large for their
  // field. 4294967296 is 2 to the 32nd and would wrap to 0 in 32 bits, so such numbers must be
  // refused and not cut down.
  for (const char* bad : {"", "not a date", "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT",
                          "06 1994 08:49:37", "Sun, 06 Nov 123456 08:49:37 GMT", "Sun, 06 Nov 99999999999 08:49:37 GMT",
                          "4294967296 Nov 1994", "06 Nov 1994 08:49:37 +99999999999"}) {
    SYSTEMTIME t{};
    EXPECT_FALSE(InternetTimeToSystemTimeA(bad, &t, 0)) << bad;
  }
}

TEST(InternetTime, RoundTrip) {
  // The dates sit at limits of time types: 1601 begins the FILETIME count, 1970 the Unix one, and
  // 03:14:08 on 19 January 2038 is one second past a signed 32-bit count.
  for (SYSTEMTIME t : {at(1994, 11, 6, 8, 49, 37), at(1970, 1, 1, 0, 0, 0), at(2038, 1, 19, 3, 14, 8),
                       at(2100, 12, 31, 23, 59, 59), at(1601, 1, 1, 0, 0, 0)}) {
    char buffer[INTERNET_RFC1123_BUFSIZE];
    ASSERT_TRUE(InternetTimeFromSystemTimeA(&t, INTERNET_RFC1123_FORMAT, buffer, sizeof buffer));
    SYSTEMTIME back{};
    ASSERT_TRUE(InternetTimeToSystemTimeA(buffer, &back, 0)) << buffer;
    // The day of the week is left out of the comparison, because at puts 3 into these inputs while
    // the reader gives the real day.
    EXPECT_EQ(back.wYear, t.wYear) << buffer;
    EXPECT_EQ(back.wMonth, t.wMonth);
    EXPECT_EQ(back.wDay, t.wDay);
    EXPECT_EQ(back.wHour, t.wHour);
    EXPECT_EQ(back.wMinute, t.wMinute);
    EXPECT_EQ(back.wSecond, t.wSecond);
  }
}

}  // namespace
