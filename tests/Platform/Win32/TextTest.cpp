// UTF-8/UTF-16 conversions with their size queries, and the message formatter's inserts.
#include "Platform/Win32/Text.h"
#include "Platform/Win32/LastError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Asks for the size with no output buffer, then converts into exactly that many units. The query
// uses CP_ACP and the conversion CP_UTF8, so the counts agree only if the ANSI code page is
// treated as UTF-8. An empty text gives 0 and skips the second call.
std::u16string Widen(const std::string& s, DWORD flags = 0) {
  const int n = MultiByteToWideChar(CP_ACP, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string out(n, u'\0');
  if (n) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, flags, s.data(), static_cast<int>(s.size()), out.data(), n), n);
  }
  return out;
}

// The way back, with the same pair of calls and the same mix of code pages.
std::string Narrow(const std::u16string& s) {
  const int n = WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  if (n) {
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr),
              n);
  }
  return out;
}

// Covers characters of one to four UTF-8 bytes in both directions. The four-byte ones take two
// UTF-16 units.
TEST(Text, RoundTripsThroughUtf16) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"plain", u"plain"},
      {"é", u"\u00e9"},
      {"€", u"\u20ac"},
      {"😀", u"\U0001F600"},  // outside the BMP: a surrogate pair
      {"a𝄞b\U0010FFFF", u"a\U0001D11Eb\U0010FFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Widen(c.utf8), c.utf16);
    EXPECT_EQ(Narrow(c.utf16), c.utf8);
  }
  EXPECT_EQ(Widen("😀").size(), 2u);
}

// With a length of -1 the text is read up to its terminator, which is counted as well: "ab" and a
// surrogate pair and the zero make 1 + 1 + 2 + 1 = 5 units. For "é" it is two bytes and the zero,
// 3.
TEST(Text, TerminatorIsCountedWithMinusOne) {
  char16_t wide[8];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "ab😀", -1, nullptr, 0), 5);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "ab😀", -1, wide, 8), 5);
  EXPECT_EQ(wide[4], u'\0');
  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"é", -1, nullptr, 0, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"é", -1, narrow, 8, nullptr, nullptr), 3);
  EXPECT_STREQ(narrow, "é");
}

TEST(Text, FailuresSetTheLastError) {
  // Two units are too few on purpose: "abc" needs three, and the euro sign takes three bytes in
  // UTF-8.
  char16_t wide[2];
  char narrow[2];
  struct Case {
    const char* name;
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {"buffer too small", [&] { return MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 2); },
       ERROR_INSUFFICIENT_BUFFER},
      {"zero length", [&] { return MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 2); }, ERROR_INVALID_PARAMETER},
      {"null text", [&] { return MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 2); }, ERROR_INVALID_PARAMETER},
      {"unknown code page", [&] { return MultiByteToWideChar(1234, 0, "abc", 3, wide, 2); },
       ERROR_INVALID_PARAMETER},
      {"strict invalid UTF-8", [&] { return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff", 2, wide, 2); },
       ERROR_NO_UNICODE_TRANSLATION},
      {"narrow too small", [&] { return WideCharToMultiByte(CP_ACP, 0, u"€", 1, narrow, 2, nullptr, nullptr); },
       ERROR_INSUFFICIENT_BUFFER},
      {"strict lone surrogate",
       [&] {
         return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xd800", 1, narrow, 2, nullptr, nullptr);
       },
       ERROR_NO_UNICODE_TRANSLATION},
  };
  for (const auto& c : cases) {
    // Cleared before each call, so an error left by the row before can't satisfy the check.
    SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

// Without the strict flag bad bytes don't fail the call. A sequence that is cut short but began
// well becomes one replacement character, while bytes that can't belong together become one each.
// So E2 82 gives one, C0 AF gives two and ED A0 80 gives three.
TEST(Text, InvalidInputBecomesReplacementCharacters) {
  EXPECT_EQ(Widen("a\xff" "b"), u"a\ufffdb");
  EXPECT_EQ(Widen("\xe2\x82"), u"\ufffd");          // truncated sequence
  EXPECT_EQ(Widen("\xc0\xaf"), u"\ufffd\ufffd");    // overlong form
  EXPECT_EQ(Widen("\xed\xa0\x80"), u"\ufffd\ufffd\ufffd");  // encoded surrogate
  // A lone low surrogate becomes U+FFFD, whose UTF-8 form is the three bytes EF BF BD.
  EXPECT_EQ(Narrow(std::u16string(1, u'\xdc00')), "\xef\xbf\xbd");
}

// With the allocate flag the function stores a new buffer through the address of the pointer,
// which is why that address is cast to a text pointer. The buffer is released with LocalFree. On
// failure the pointer stays null and "<fail>" is returned.
std::string Format(const char* format, tomelo::MessageArgs args, DWORD* result = nullptr) {
  LPSTR buffer = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                                 reinterpret_cast<LPSTR>(&buffer), 0, args);
  if (result) *result = n;
  std::string s = buffer ? buffer : "<fail>";
  if (buffer) {
    // The returned count leaves out the terminator.
    EXPECT_EQ(s.size(), n);
    LocalFree(buffer);
  }
  return s;
}

TEST(MessageFormatter, Inserts) {
  const char16_t wide[] = u"wïde";
  // Inserts are counted from 1, so "one" is %1 and 2.5 is %9. The types differ on purpose, since
  // the rows ask for each in several forms.
  const auto args = tomelo::MakeMessageArgs("one", 2, -3, 0xABCu, 'c', wide, 4000000000u, -1LL, 2.5);
  struct Case {
    const char* format;
    const char* want;
  } cases[] = {
      {"%1", "one"},
      {"%1!s!|%2!d!", "one|2"},
      {"%3!d! %3!u!", "-3 4294967293"},
      {"%4!x! %4!X! %4!04x! %4!o!", "abc ABC 0abc 5274"},
      {"%2!ld! %2!5d!|%2!-4d!|", "2     2|2   |"},
      {"%5!c!", "c"},
      {"%6", "wïde"},
      {"%6!S!", "wïde"},
      {"%7!u! %7!d!", "4000000000 -294967296"},
      {"%8!I64d! %8!lld! %8!d!", "-1 -1 -1"},
      {"%9!f!", "2.500000"},
      {"%1!10s!|", "       one|"},
      {"100%% %1%0 never", "100% one"},
      {"a%nb", "a\r\nb"},
      {"a%tb%rc", "a\tb\rc"},
      {"%. %! % end", ". !  end"},
      {"%2%1", "2one"},
  };
  // Plain integer forms read 32 bits: -3 as unsigned is 4294967296 - 3 = 4294967293, and
  // 4000000000 as signed is 4000000000 - 4294967296 = -294967296. %0 ends the message, so " never"
  // is dropped, and a percent sign before a blank leaves just the blank.
  for (const auto& c : cases) EXPECT_EQ(Format(c.format, args), c.want) << c.format;
}

// "%10" is the tenth insert "j", not "a" followed by a zero. "%110" takes 11 as its number and
// keeps the last 0 as text.
TEST(MessageFormatter, TwoDigitInsertsReachNinetyNine) {
  const auto args = tomelo::MakeMessageArgs("a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k");
  EXPECT_EQ(Format("%10%11%1", args), "jka");
  EXPECT_EQ(Format("%110", args), "k0");  // an insert number has at most two digits
}

TEST(MessageFormatter, FailuresReturnZero) {
  const auto args = tomelo::MakeMessageArgs("one", 2);
  const char* bad[] = {
      "%3",          // missing insert
      "%1!d!",       // a text where a number is asked
      "%2!d",        // unclosed type
      "%2!*d!",      // widths from arguments are not taken
      "%2!q!",       // unknown type
  };
  for (const char* f : bad) {
    // Starts at a value no failure returns, so the zero below must come from the call.
    DWORD n = 99;
    SetLastError(0);
    EXPECT_EQ(Format(f, args, &n), "<fail>") << f;
    EXPECT_EQ(n, 0u) << f;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << f;
  }
  // With no arguments at all, even the first insert is missing.
  EXPECT_EQ(Format("%1", tomelo::MessageArgs{}), "<fail>");
}

// A line feed of the format becomes CR LF, one already after a CR stays as it is, and an insert keeps its own.
TEST(MessageFormatter, LineFeedsOfTheFormatBecomeLineBreaks) {
  // The insert carries both a bare line feed and a CR LF. Both must come out unchanged, while the
  // one that closes the first format gains a CR.
  const auto args = tomelo::MakeMessageArgs("a\nb\r\n", 1);
  struct Case {
    const char* format;
    const char* want;
  } cases[] = {
      {"<X %1>\n", "<X a\nb\r\n>\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"x\r\ny", "x\r\ny"},
      {"x\ry", "x\ry"},
      {"%2!d!\n%n", "1\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.format, args), c.want) << c.format;
  // Ignored inserts are copied, the line feeds still translated.
  char buffer[16];
  // Three characters go in and four come out, since only the line feed grows.
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "%1\n", 0, 0, buffer,
                          sizeof buffer, NULL),
            4u);
  EXPECT_STREQ(buffer, "%1\r\n");
}

TEST(MessageFormatter, CallerBufferAndVariadicForm) {
  char buffer[16];
  // The variadic form takes the values straight from the call, without a MessageArgs object.
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING, "%1-%2!d!", 0, 0, buffer, sizeof buffer, "x", 5), 3u);
  EXPECT_STREQ(buffer, "x-5");
  // The text "long" needs five bytes with its terminator and the buffer is declared as three, so
  // the call fails and isn't cut short.
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING, "%1", 0, 0, buffer, 3, "long"), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Ignoring inserts still turns the doubled percent sign into one. The rest is copied, which
  // makes 7 characters.
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "%1!d! %%", 0, 0, buffer,
                          sizeof buffer, NULL),
            7u);
  EXPECT_STREQ(buffer, "%1!d! %");
}

TEST(MessageFormatter, SystemMessages) {
  char buffer[256];
  const DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                ERROR_SHARING_VIOLATION, 0, buffer, sizeof buffer, NULL);
  // The string is built from the returned count, so the check also proves that the count covers
  // the closing CR LF and nothing after it.
  EXPECT_EQ(std::string(buffer, n),
            "The process cannot access the file because it is being used by another process.\r\n");
  // A code without a message gives 0 and its own error, so callers can tell it from a buffer that
  // is too small.
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, NULL, 0x12345678, 0, buffer, sizeof buffer, NULL), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

}  // namespace
