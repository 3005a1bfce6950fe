// The Windows run-time behaviours: the random sequence, 32-bit strtol, conversions, and C-locale formatting.
#include "Platform/Win32/CRuntime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(CRuntime, RandFollowsTheWindowsSequence) {
  WinSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int want : expected) EXPECT_EQ(WinRand(), want);
  // Seeding again must restart the sequence at its first number.
  WinSrand(1);
  EXPECT_EQ(WinRand(), 41);
  // Each thread starts from seed 1, whatever the others did.
  int other = 0;
  // The new thread has not seeded, yet gets 41 although this thread is already further on. The
  // join comes before other is read.
  std::thread([&] { other = WinRand(); }).join();
  EXPECT_EQ(other, 41);
  WinSrand(12345);
  for (int i = 0; i < 1000; ++i) {
    const int r = WinRand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

// Each case checks the value, how far the parser got and whether it reported overflow. " +1Y!" in
// base 35 is 1 * 35 + 34 = 69 with 4 characters consumed: space, sign and two digits. Text without
// a digit gives 0 and consumes nothing.
TEST(CRuntime, StrtolHasThe32BitRangeOfWindows) {
  struct Case {
    const char* text;
    int base;
    LONG value;
    size_t consumed;
    bool range;
  } cases[] = {
      {"  -z", 35, 0, 0, false},      // z is not a base-35 digit
      {"y", 35, 34, 1, false},
      {"10", 35, 35, 2, false},
      {" +1Y!", 35, 69, 4, false},
      {"15v22um", 35, 2147483647, 7, false},  // 2^31 - 1 exactly
      {"15v22un", 35, 2147483647, 7, true},
      {"-15v22un", 35, INT32_MIN, 8, false},
      {"-15v22uo", 35, INT32_MIN, 8, true},
      {"2147483647", 10, 2147483647, 10, false},
      {"2147483648", 10, 2147483647, 10, true},
      {"-2147483648", 10, INT32_MIN, 11, false},
      {"-2147483649", 10, INT32_MIN, 11, true},
      {"0x1F", 0, 31, 4, false},
      {"017", 0, 15, 3, false},
      {"99999999999999999999999", 10, 2147483647, 23, true},
      {"", 10, 0, 0, false},
  };
  for (const auto& c : cases) {
    char* end = nullptr;
    // Cleared each time because a successful conversion leaves errno alone, and an earlier ERANGE
    // would still be there.
    errno = 0;
    EXPECT_EQ(WinStrtol(c.text, &end, c.base), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    EXPECT_EQ(errno == ERANGE, c.range) << c.text;
  }
  // The largest 32-bit value is reached in three ways: exactly, by clamping a number one too
  // large, and by wrapping -1 around.
  EXPECT_EQ(WinStrtoul("4294967295", nullptr, 10), 4294967295u);
  EXPECT_EQ(WinStrtoul("4294967296", nullptr, 10), 4294967295u);
  EXPECT_EQ(WinStrtoul("-1", nullptr, 10), 4294967295u);
}

TEST(CRuntime, ConversionsAndCaseFolding) {
  // Room for the longest 32-bit result, 32 binary digits and the terminator.
  char buffer[40];
  EXPECT_STREQ(_itoa(-42, buffer, 10), "-42");
  EXPECT_STREQ(_itoa(-1, buffer, 16), "ffffffff");  // other bases show the 32-bit pattern
  EXPECT_STREQ(_ltoa(255, buffer, 2), "11111111");
  EXPECT_STREQ(_ultoa(4294967295u, buffer, 36), "1z141z3");
  // The smallest int has no positive counterpart, so simply negating it before the conversion
  // would overflow.
  EXPECT_STREQ(_itoa(INT32_MIN, buffer, 10), "-2147483648");
  EXPECT_EQ(_stricmp("Hello", "hELLO"), 0);
  EXPECT_LT(_stricmp("abc", "ABD"), 0);
  EXPECT_GT(_stricmp("b", "A"), 0);
  EXPECT_EQ(_strnicmp("PREFIXrest", "prefixOTHER", 6), 0);
  // The first six letters match without regard to case; the seventh compares r with O.
  EXPECT_NE(_strnicmp("PREFIXrest", "prefixOTHER", 7), 0);
  // A writable array, since both functions change the text in place. The accented letter must keep
  // its bytes, as only ASCII letters are folded.
  char text[] = "MiXeD é";
  EXPECT_STREQ(_strupr(text), "MIXED é");
  EXPECT_STREQ(_strlwr(text), "mixed é");
}

// A locale with a decimal comma, built into the test's own folder: numbers the program
// writes or reads must not change with it.
class CRuntimeLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = std::string(getenv("TMPDIR")) + "/locales";
    const std::string command =
        "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.utf8' >/dev/null 2>&1";
    if (system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
    // Has to be set before setlocale, which looks for the new locale in this folder.
    setenv("LOCPATH", dir.c_str(), 1);
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the built locale does not load";
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_F(CRuntimeLocaleTest, FormattingAndScanningStayInTheCLocale) {
  char native[32];
  snprintf(native, sizeof native, "%f", 1.5);
  // Without this check the tests below would pass even if the functions did nothing about the
  // locale.
  ASSERT_STREQ(native, "1,500000");  // the locale is really in force

  // -0.125 is exact in binary and lies halfway between two results, so it rounds to the even
  // digit, -0.12.
  EXPECT_EQ(tomelo::CFormatString("%f|%X|%.2f", 1.5, 0xBEEFu, -0.125), "1.500000|BEEF|-0.12");
  char buffer[8];
  // "2.250000" has 8 characters and would need 9 bytes with its terminator, so 7 characters are
  // kept while the full length is returned.
  EXPECT_EQ(tomelo::CFormat(buffer, sizeof buffer, "%f", 2.25), 8);  // the length it needs
  EXPECT_STREQ(buffer, "2.25000");  // cut to the buffer, never past it
  int a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(tomelo::CScan("10,20,-30,40", "%d,%d,%d,%d", &a, &b, &c, &d), 4);
  EXPECT_EQ(a + b + c + d, 40);
  double x = 0;
  // If the comma were still the decimal sign, scanning would stop at the point and give 3.
  EXPECT_EQ(tomelo::CScan("3.75", "%lf", &x), 1);
  EXPECT_EQ(x, 3.75);
  struct tm t {};
  // Years count from 1900 and months from 0, so this is 5 March 2001. The weekday is set by hand
  // because formatting does not work it out from the date.
  t.tm_year = 101, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 3, t.tm_sec = 22, t.tm_wday = 1;
  char text[64];
  ASSERT_GT(tomelo::CStrftime(text, sizeof text, "%d %b %y %X", &t), 0u);
  EXPECT_STREQ(text, "05 Mar 01 14:03:22");
  ASSERT_GT(tomelo::CStrftime(text, sizeof text, "%A, %B %d, %Y - %H:%M:%S", &t), 0u);
  EXPECT_STREQ(text, "Monday, March 05, 2001 - 14:03:22");
  // And the locale of the caller is back afterwards.
  snprintf(native, sizeof native, "%.1f", 0.5);
  // The comma shows that the calls above put the caller's locale back.
  EXPECT_STREQ(native, "0,5");
}

}  // namespace
