// The user's language from the POSIX locale variables, and the locale texts of a language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Locale.h"

namespace {

// Checks which language the locale variables select, which texts GetLocaleInfo gives for a
// language, and how dates and times are written. A setting goes into the process environment
// through setLocaleVars or setenv, and the calls after it must answer from that setting. The tests
// change the variables again and again in one process, so an answer kept from an earlier setting
// would fail them. The info helper turns a failed call into its error number in angle brackets, so
// results and failures compare as plain strings.
std::string info(LCID lcid, LCTYPE type) {
  char buf[128];
  int n = GetLocaleInfo(lcid, type, buf, sizeof buf);
  // The count includes the terminating zero, so "ENU" answers 4 and the string takes 3 characters;
  // a count of 0 means failure.
  return n > 0 ? std::string(buf, static_cast<size_t>(n - 1)) : "<" + std::to_string(GetLastError()) + ">";
}

void setLocaleVars(const char* all, const char* messages, const char* lang) {
  // A null pointer removes the variable while "" sets it to an empty text; the cases below need
  // both states.
  auto put = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
  put("LC_ALL", all);
  put("LC_MESSAGES", messages);
  put("LANG", lang);
}

TEST(Locale, UserLanguageFromTheLocaleVariables) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    LANGID expected;
  };
  // LC_ALL goes before LC_MESSAGES and that before LANG, and an empty variable counts as unset. An
  // unknown region falls back to the language, so fr_XX gives 0x040C, and an unknown language
  // gives 0x0409. The low ten bits hold the language and the rest the sublanguage: 0x0C0C is 3
  // shifted left by ten, plus 0x0C.
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", 0x0409}, {nullptr, nullptr, "fr_FR.UTF-8", 0x040C},
      {nullptr, nullptr, "fr_CA", 0x0C0C},       {nullptr, nullptr, "fr", 0x040C},
      {nullptr, nullptr, "fr_XX.UTF-8", 0x040C}, {nullptr, nullptr, "de_DE@euro", 0x0407},
      {nullptr, nullptr, "it_IT", 0x0410},       {nullptr, nullptr, "es_ES.UTF-8", 0x0C0A},
      {nullptr, nullptr, "nl_NL", 0x0413},       {nullptr, nullptr, "pt_BR.UTF-8", 0x0416},
      {nullptr, nullptr, "pt_PT", 0x0816},       {nullptr, nullptr, "ja_JP.eucJP", 0x0411},
      {nullptr, nullptr, "zh_CN.GB18030", 0x0804}, {nullptr, nullptr, "C", 0x0409},
      {nullptr, nullptr, "POSIX", 0x0409},       {nullptr, nullptr, "C.UTF-8", 0x0409},
      {nullptr, nullptr, "xx_YY", 0x0409},       {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, "de_DE", "fr_FR", 0x0407},       {"it_IT", "de_DE", "fr_FR", 0x0410},
      {"", "", "nl_NL", 0x0413},
  };
  for (const Case& c : cases) {
    setLocaleVars(c.all, c.messages, c.lang);
    EXPECT_EQ(GetUserDefaultLangID(), c.expected) << (c.lang ? c.lang : "-");
    // With the default sort order the upper bits of a locale identifier are zero, so it equals the
    // language identifier.
    EXPECT_EQ(GetUserDefaultLCID(), static_cast<LCID>(c.expected));
    EXPECT_EQ(GetSystemDefaultLangID(), c.expected);
  }
}

TEST(Locale, TextsOfALanguage) {
  struct Case {
    LANGID id;
    const char* abbrev;
    const char* language;
    const char* english;
    const char* ilanguage;
    const char* country;
  };
  // The two Spanish rows differ in the sublanguage alone, 0x040A having 1 and 0x0C0A having 3. In
  // the last row 0x000C is answered as 040c, its default sublanguage filled in.
  const Case cases[] = {
      {0x0409, "ENU", "English (United States)", "English", "0409", "United States"},
      {0x040C, "FRA", "French (France)", "French", "040c", "France"},
      {0x0407, "DEU", "German (Germany)", "German", "0407", "Germany"},
      {0x0410, "ITA", "Italian (Italy)", "Italian", "0410", "Italy"},
      {0x0C0A, "ESP", "Spanish (Spain)", "Spanish", "0c0a", "Spain"},
      {0x040A, "ESP", "Spanish (Spain, Traditional Sort)", "Spanish", "040a", "Spain"},
      {0x0413, "NLD", "Dutch (Netherlands)", "Dutch", "0413", "Netherlands"},
      {0x0416, "PTB", "Portuguese (Brazil)", "Portuguese", "0416", "Brazil"},
      {0x0816, "PTG", "Portuguese (Portugal)", "Portuguese", "0816", "Portugal"},
      {0x0411, "JPN", "Japanese (Japan)", "Japanese", "0411", "Japan"},
      {0x0804, "CHS", "Chinese (PRC)", "Chinese", "0804", "People's Republic of China"},
      {0x000C, "FRA", "French (France)", "French", "040c", "France"},  // a language without sublanguage
  };
  for (const Case& c : cases) {
    EXPECT_EQ(info(c.id, LOCALE_SABBREVLANGNAME), c.abbrev) << c.id;
    EXPECT_EQ(info(c.id, LOCALE_SLANGUAGE), c.language) << c.id;
    EXPECT_EQ(info(c.id, LOCALE_SENGLANGUAGE), c.english) << c.id;
    EXPECT_EQ(info(c.id, LOCALE_ILANGUAGE), c.ilanguage) << c.id;
    EXPECT_EQ(info(c.id, LOCALE_SENGCOUNTRY), c.country) << c.id;
    EXPECT_EQ(info(c.id, LOCALE_SCOUNTRY), c.country) << c.id;
    // The flag shares the number with the type, so it has to be masked off before the text is
    // chosen.
    EXPECT_EQ(info(c.id, LOCALE_SABBREVLANGNAME | LOCALE_NOUSEROVERRIDE), c.abbrev) << c.id;
  }
}

TEST(Locale, DefaultsSizesAndFailures) {
  setLocaleVars(nullptr, nullptr, "de_AT.UTF-8");
  // LOCALE_USER_DEFAULT is a placeholder that must first become the language of the variables,
  // here 0x0C07 for de_AT.
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME), "DEA");
  EXPECT_EQ(info(LOCALE_SYSTEM_DEFAULT, LOCALE_ILANGUAGE), "0c07");
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY), "Austria");

  EXPECT_EQ(GetLocaleInfo(0x0409, LOCALE_SABBREVLANGNAME, nullptr, 0), 4);  // the zero counts
  // Three bytes would hold "ENU" but not its zero; the filling shows whether the failed call wrote
  // at the start.
  char small[3] = {'x', 'x', 'x'};
  // Cleared first, so the code found afterwards must come from the call in between.
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfo(0x0409, LOCALE_SABBREVLANGNAME, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[0], 'x');
  char exact[4];
  EXPECT_EQ(GetLocaleInfo(0x0409, LOCALE_SABBREVLANGNAME, exact, 4), 4);
  EXPECT_STREQ(exact, "ENU");

  // 87 is ERROR_INVALID_PARAMETER.
  EXPECT_EQ(info(0x7777, LOCALE_SABBREVLANGNAME), "<87>");  // unknown language: none, as the callers expect
  EXPECT_EQ(info(0x0409, 0x7777), "<87>");
}

TEST(Locale, MeasuresDatesAndTimesFollowTheirCategories) {
  setLocaleVars(nullptr, nullptr, "en_US.UTF-8");
  // These categories outrank LANG and setLocaleVars leaves them alone, so values inherited from
  // the machine would change the answers.
  unsetenv("LC_MEASUREMENT");
  unsetenv("LC_TIME");
  // "1" stands for the U.S. system and "0" for the metric one.
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_IMEASURE), "1");
  setenv("LC_MEASUREMENT", "de_DE.UTF-8", 1);
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_IMEASURE), "0");
  // As a measurement "C" means metric, although as a language it gives U.S. English.
  setenv("LC_MEASUREMENT", "C", 1);
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_IMEASURE), "0");
  unsetenv("LC_MEASUREMENT");

  // The third field is the day of the week, left at 0 in both; the expected "Saturday" and "Fri"
  // therefore have to be worked out from the date.
  const SYSTEMTIME evening{2026, 3, 0, 7, 21, 5, 9, 0}, midnight{2026, 12, 0, 25, 0, 30, 0, 0};
  auto date = [](const SYSTEMTIME& t, DWORD flags, const char* picture) {
    char text[64] = "";
    return GetDateFormat(LOCALE_USER_DEFAULT, flags, &t, picture, text, sizeof text) > 0 ? std::string(text) : "<fail>";
  };
  auto time = [](const SYSTEMTIME& t, DWORD flags, const char* picture) {
    char text[64] = "";
    return GetTimeFormat(LOCALE_USER_DEFAULT, flags, &t, picture, text, sizeof text) > 0 ? std::string(text) : "<fail>";
  };
  // Quoted parts of a picture are copied as they stand, and tt is the place of the AM or PM
  // marker.
  const char* page = "hh':'mm':'ss tt";
  EXPECT_EQ(date(evening, DATE_SHORTDATE, nullptr), "3/7/2026");
  EXPECT_EQ(date(evening, DATE_LONGDATE, nullptr), "Saturday, March 7, 2026");
  EXPECT_EQ(date(midnight, 0, "ddd dd MMM yy"), "Fri 25 Dec 26");
  EXPECT_EQ(time(evening, 0, page), "09:05:09 PM");
  // On the twelve-hour clock hour 0 is written 12, just as hour 21 above is written 09.
  EXPECT_EQ(time(midnight, 0, page), "12:30:00 AM");
  // The flags turn hh into the 24-hour form and drop the marker together with the blank before it.
  EXPECT_EQ(time(evening, TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT, page), "21:05:09");
  EXPECT_EQ(time(midnight, TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT, page), "00:30:00");
  // LC_TIME now outranks the en_US of LANG: the day comes first and the default time has no
  // marker.
  setenv("LC_TIME", "en_GB.UTF-8", 1);
  EXPECT_EQ(date(evening, DATE_SHORTDATE, nullptr), "07/03/2026");
  EXPECT_EQ(time(evening, 0, nullptr), "21:05:09");
  unsetenv("LC_TIME");
  // The short and the long form exclude each other, so asking for both fails.
  EXPECT_EQ(date(evening, DATE_SHORTDATE | DATE_LONGDATE, nullptr), "<fail>");
  setLocaleVars(nullptr, nullptr, nullptr);
}

}  // namespace
