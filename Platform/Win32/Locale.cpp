// Language identifiers and locale texts of the languages the program knows, chosen from the POSIX locale.
#include "Platform/Win32/Locale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Time.h"
#include "Platform/Win32/LocaleDates.h"

namespace {

// Answers Win32 language, locale and date-time text queries from a fixed table and the POSIX
// locale variables. Language requests run from messagesLocale through langIdOfLocaleName to a row
// of kLocales, while measuring system and pictures go through territoryOf with their own category,
// so the two may follow different variables. The environment is read again on every such request
// and nothing is cached. The text calls build a std::string first and hand it to copyOut, which
// applies the shared rules on buffer size, return value and last error.
struct LocaleRow {
  LANGID id;
  const char* language;   // ISO 639 code of the POSIX locale name
  // Null marks a row that no locale name can select; it is reached by its id alone.
  const char* territory;  // ISO 3166 code
  const char* abbrev;     // the three letters that name the language packs
  const char* englishLanguage;
  const char* variant;  // shown in parentheses after the language
  const char* country;
};

// The first row of a language is the one a locale name without territory (or with an unknown
// one) gets.
const LocaleRow kLocales[] = {
    {0x0409, "en", "US", "ENU", "English", "United States", "United States"},
    {0x0809, "en", "GB", "ENG", "English", "United Kingdom", "United Kingdom"},
    {0x0C09, "en", "AU", "ENA", "English", "Australia", "Australia"},
    {0x1009, "en", "CA", "ENC", "English", "Canada", "Canada"},
    {0x1409, "en", "NZ", "ENZ", "English", "New Zealand", "New Zealand"},
    {0x1809, "en", "IE", "ENI", "English", "Ireland", "Ireland"},
    {0x040C, "fr", "FR", "FRA", "French", "France", "France"},
    {0x080C, "fr", "BE", "FRB", "French", "Belgium", "Belgium"},
    {0x0C0C, "fr", "CA", "FRC", "French", "Canada", "Canada"},
    {0x100C, "fr", "CH", "FRS", "French", "Switzerland", "Switzerland"},
    {0x140C, "fr", "LU", "FRL", "French", "Luxembourg", "Luxembourg"},
    {0x0407, "de", "DE", "DEU", "German", "Germany", "Germany"},
    {0x0807, "de", "CH", "DES", "German", "Switzerland", "Switzerland"},
    {0x0C07, "de", "AT", "DEA", "German", "Austria", "Austria"},
    {0x1007, "de", "LU", "DEL", "German", "Luxembourg", "Luxembourg"},
    {0x0410, "it", "IT", "ITA", "Italian", "Italy", "Italy"},
    {0x0810, "it", "CH", "ITS", "Italian", "Switzerland", "Switzerland"},
    // Both sort orders of Spanish (Spain) use the one Spanish pack.
    {0x0C0A, "es", "ES", "ESP", "Spanish", "Spain", "Spain"},
    {0x040A, "es", nullptr, "ESP", "Spanish", "Spain, Traditional Sort", "Spain"},
    {0x080A, "es", "MX", "ESM", "Spanish", "Mexico", "Mexico"},
    {0x0413, "nl", "NL", "NLD", "Dutch", "Netherlands", "Netherlands"},
    {0x0813, "nl", "BE", "NLB", "Dutch", "Belgium", "Belgium"},
    {0x0816, "pt", "PT", "PTG", "Portuguese", "Portugal", "Portugal"},
    {0x0416, "pt", "BR", "PTB", "Portuguese", "Brazil", "Brazil"},
    {0x0411, "ja", "JP", "JPN", "Japanese", "Japan", "Japan"},
    {0x0804, "zh", "CN", "CHS", "Chinese", "PRC", "People's Republic of China"},
    {0x0404, "zh", "TW", "CHT", "Chinese", "Taiwan", "Taiwan"},
    {0x0C04, "zh", "HK", "ZHH", "Chinese", "Hong Kong S.A.R.", "Hong Kong S.A.R."},
    {0x1004, "zh", "SG", "ZHI", "Chinese", "Singapore", "Singapore"},
    {0x0412, "ko", "KR", "KOR", "Korean", "Korea", "Korea"},
    {0x0406, "da", "DK", "DAN", "Danish", "Denmark", "Denmark"},
    {0x041D, "sv", "SE", "SVE", "Swedish", "Sweden", "Sweden"},
    {0x0414, "nb", "NO", "NOR", "Norwegian", "Bokmal", "Norway"},
    {0x0414, "no", "NO", "NOR", "Norwegian", "Bokmal", "Norway"},
    {0x0814, "nn", "NO", "NON", "Norwegian", "Nynorsk", "Norway"},
    {0x040B, "fi", "FI", "FIN", "Finnish", "Finland", "Finland"},
    {0x0415, "pl", "PL", "PLK", "Polish", "Poland", "Poland"},
    {0x0405, "cs", "CZ", "CSY", "Czech", "Czech Republic", "Czech Republic"},
    {0x041B, "sk", "SK", "SKY", "Slovak", "Slovakia", "Slovakia"},
    {0x040E, "hu", "HU", "HUN", "Hungarian", "Hungary", "Hungary"},
    {0x0419, "ru", "RU", "RUS", "Russian", "Russia", "Russia"},
    {0x0422, "uk", "UA", "UKR", "Ukrainian", "Ukraine", "Ukraine"},
    {0x0408, "el", "GR", "ELL", "Greek", "Greece", "Greece"},
    {0x041F, "tr", "TR", "TRK", "Turkish", "Turkey", "Turkey"},
    {0x0401, "ar", "SA", "ARA", "Arabic", "Saudi Arabia", "Saudi Arabia"},
    {0x040D, "he", "IL", "HEB", "Hebrew", "Israel", "Israel"},
    {0x0418, "ro", "RO", "ROM", "Romanian", "Romania", "Romania"},
    {0x041A, "hr", "HR", "HRV", "Croatian", "Croatia", "Croatia"},
    {0x0424, "sl", "SI", "SLV", "Slovenian", "Slovenia", "Slovenia"},
    {0x0402, "bg", "BG", "BGR", "Bulgarian", "Bulgaria", "Bulgaria"},
    {0x0425, "et", "EE", "ETI", "Estonian", "Estonia", "Estonia"},
    {0x0426, "lv", "LV", "LVI", "Latvian", "Latvia", "Latvia"},
    {0x0427, "lt", "LT", "LTH", "Lithuanian", "Lithuania", "Lithuania"},
    {0x040F, "is", "IS", "ISL", "Icelandic", "Iceland", "Iceland"},
    {0x041E, "th", "TH", "THA", "Thai", "Thailand", "Thailand"},
    {0x042A, "vi", "VN", "VIT", "Vietnamese", "Vietnam", "Vietnam"},
    {0x0421, "id", "ID", "IND", "Indonesian", "Indonesia", "Indonesia"},
    {0x0403, "ca", "ES", "CAT", "Catalan", "Catalan", "Spain"},
};

constexpr LANGID kEnglish = 0x0409;

// An exact id wins. Otherwise an id with a neutral sublanguage takes the first row of its primary
// language: 0x000C has no row of its own and gives 0x040C, French (France).
const LocaleRow* rowOf(LANGID id) {
  for (const LocaleRow& r : kLocales)
    if (r.id == id) return &r;
  // A language without sublanguage stands for its default row.
  if (SUBLANGID(id) == SUBLANG_NEUTRAL)
    for (const LocaleRow& r : kLocales)
      if (PRIMARYLANGID(r.id) == id) return &r;
  // An unknown id with a specific sublanguage does not fall back to its language; GetLocaleInfo
  // turns the null into ERROR_INVALID_PARAMETER.
  return nullptr;
}

// The POSIX locale name in force for messages: LC_ALL, else LC_MESSAGES, else LANG.
std::string messagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset, so the next one is tried.
    if (v && *v) return v;
  }
  return std::string();
}

// language[_TERRITORY][.codeset][@modifier]; C, POSIX and unknown languages give English.
LANGID langIdOfLocaleName(const std::string& name) {
  // Without a codeset or modifier find_first_of gives npos, and substr then keeps the whole name.
  // "de_AT.UTF-8" becomes "de_AT", then "de" and "AT", which selects 0x0C07.
  std::string base = name.substr(0, name.find_first_of(".@"));
  std::string language = base.substr(0, base.find('_'));
  std::string territory = base.find('_') == std::string::npos ? std::string() : base.substr(base.find('_') + 1);
  // Case is folded by ASCII ranges, independent of the process's C locale, to match the lower-case
  // languages and upper-case territories of the table.
  for (char& c : language) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (char& c : territory) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const LocaleRow* first = nullptr;
  for (const LocaleRow& r : kLocales) {
    if (language != r.language) continue;
    // Table order matters here: "pt_AO" matches no territory and gets the first Portuguese row,
    // 0x0816.
    if (!first) first = &r;
    // The null test must come first, since a std::string cannot be compared with a null pointer.
    if (r.territory && territory == r.territory) return r.id;
  }
  return first ? first->id : kEnglish;
}

LANGID userLangId() { return langIdOfLocaleName(messagesLocale()); }

// Expects the type without its flag bits. An empty result means the kind is not known here, which
// GetLocaleInfo reports as a failure, so a table text must not be empty.
std::string textOf(const LocaleRow& r, LCTYPE type) {
  switch (type) {
    case LOCALE_ILANGUAGE: {
      char hex[8];
      // Four lower-case digits with leading zeros: 0x0C0C gives "0c0c".
      std::snprintf(hex, sizeof hex, "%04x", r.id);
      return hex;
    }
    case LOCALE_SLANGUAGE:
      return std::string(r.englishLanguage) + " (" + r.variant + ")";
    case LOCALE_SABBREVLANGNAME:
      return r.abbrev;
    case LOCALE_SENGLANGUAGE:
      return r.englishLanguage;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY:
      return r.country;
    default:
      return std::string();
  }
}


// Either the whole text with its terminating zero is written or nothing is; a short buffer never
// receives a cut text. The caller's buffer is left untouched on failure.
int copyOut(const std::string& text, LPSTR out, int count) {
  // A null buffer is accepted only together with count 0, the request for the length.
  if (count < 0 || (count > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The terminating zero is counted: "English" needs 8.
  const int needed = static_cast<int>(text.size()) + 1;
  if (count == 0) return needed;
  if (count < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text.c_str(), static_cast<size_t>(needed));
  return needed;
}

// The territory of the locale variable in force for one category: LC_ALL, else the category's, else LANG.
std::string territoryOf(const char* category) {
  std::string name;
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(variable);
    if (v && *v) {
      name = v;
      break;
    }
  }
  // The name is still empty here if no variable was set; it then passes through as an empty
  // territory, as do "C" and "POSIX".
  name = name.substr(0, name.find_first_of(".@"));
  const size_t cut = name.find('_');
  std::string territory = cut == std::string::npos ? std::string() : name.substr(cut + 1);
  for (char& c : territory) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return territory;
}

// The countries that measure in inches; the C locale is metric.
bool measuresInInches() {
  const std::string t = territoryOf("LC_MEASUREMENT");
  return t == "US" || t == "LR" || t == "MM";
}

// Only the US gets month-first dates and a 12-hour clock; en_CA, like a name without territory,
// gets the day-first and 24-hour pictures.
bool timeTerritoryIsUs() { return territoryOf("LC_TIME") == "US"; }

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
// Starts with Sunday to match the numbering of weekDay.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Day of the week of a Gregorian date (Sakamoto's method), 0 for Sunday.
int weekDay(int y, int m, int d) {
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as months of the year before, so that a leap day is added only to
  // dates after it.
  if (m < 3) y -= 1;
  // For months 1 to 12 the index is m - 1. For 15 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 +
  // 15 = 2532, and 2532 % 7 = 5, a Friday.
  return (y + y / 4 - y / 100 + y / 400 + offsets[(m + 11) % 12] + d) % 7;
}

// The width is a minimum, filled with zeros: 5 in width 2 gives "05", 12 in width 1 stays "12".
std::string number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// One picture of date and time letters; a run of one letter is one field. With TIME_NOTIMEMARKER the
// markers and the spaces before them go; TIME_FORCE24HOURFORMAT writes h as H.
std::string formatPicture(const std::string& picture, const SYSTEMTIME& t, DWORD flags) {
  std::string out;
  // A month outside 1 to 12 is written as January, which keeps the index into kMonths within the
  // array.
  const int month = t.wMonth >= 1 && t.wMonth <= 12 ? t.wMonth : 1;
  // The header has no step: the quote branch and the end of the body each move i past what they
  // used up.
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      const size_t end = picture.find('\'', i + 1);
      // A quote that is never closed takes the rest of the picture as text.
      out += picture.substr(i + 1, (end == std::string::npos ? picture.size() : end) - i - 1);
      i = end == std::string::npos ? picture.size() : end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    const int n = static_cast<int>(run);
    switch (c) {
      case 'd':
        if (n <= 2) out += number(t.wDay, n);
        else {
          // The weekday is computed from year, month and day; the one stored in the SYSTEMTIME is
          // not consulted.
          const std::string day = kDays[weekDay(t.wYear, month, t.wDay)];
          out += n == 3 ? day.substr(0, 3) : day;
        }
        break;
      case 'M':
        if (n <= 2) out += number(month, n);
        else out += n == 3 ? std::string(kMonths[month - 1]).substr(0, 3) : kMonths[month - 1];
        break;
      case 'y':
        // The year 2005 gives "5" for y, "05" for yy and "2005" for three or more letters.
        out += n <= 2 ? number(t.wYear % 100, n) : number(t.wYear, 4);
        break;
      case 'h':
      case 'H': {
        const bool twelve = c == 'h' && !(flags & TIME_FORCE24HOURFORMAT);
        // On the 12-hour clock 0 and 12 both become 12, and 13 becomes 1.
        const int hour = twelve ? (t.wHour % 12 == 0 ? 12 : t.wHour % 12) : t.wHour;
        out += number(hour, n > 1 ? 2 : 1);
        break;
      }
      case 'm':
        out += number(t.wMinute, n > 1 ? 2 : 1);
        break;
      case 's':
        out += number(t.wSecond, n > 1 ? 2 : 1);
        break;
      case 't':
        // The spaces are already in the output when the marker is met, so they are taken off its
        // end: "h:mm:ss tt" at 14:05:09 gives "2:05:09".
        if (flags & TIME_NOTIMEMARKER) {
          while (!out.empty() && out.back() == ' ') out.pop_back();
        } else {
          out += n == 1 ? (t.wHour < 12 ? "A" : "P") : (t.wHour < 12 ? "AM" : "PM");
        }
        break;
      default:
        // Separators and letters without a meaning are copied as often as they occur.
        out.append(run, c);
    }
    i += run;
  }
  return out;
}

// The pictures of LC_TIME's territory.
std::string datePicture(bool longForm) {
  const bool us = timeTerritoryIsUs();
  if (longForm) return us ? "dddd, MMMM d, yyyy" : "dddd d MMMM yyyy";
  return us ? "M/d/yyyy" : "dd/MM/yyyy";
}
std::string timePicture() { return timeTerritoryIsUs() ? "h:mm:ss tt" : "HH:mm:ss"; }

}  // namespace

LANGID GetUserDefaultLangID() { return userLangId(); }
LANGID GetSystemDefaultLangID() { return userLangId(); }
// With the default sort order the high word is zero, so the LCID has the same value as the
// language id.
LCID GetUserDefaultLCID() { return MAKELCID(userLangId(), SORT_DEFAULT); }
LCID GetSystemDefaultLCID() { return MAKELCID(userLangId(), SORT_DEFAULT); }

int GetLocaleInfo(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  // The override and code-page flags change nothing here: texts are UTF-8 and never user-edited.
  const LCTYPE type = LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP);
  // This and the next three kinds depend on the environment alone; Locale is neither used nor
  // checked for them.
  if (type == LOCALE_IMEASURE) return copyOut(measuresInInches() ? "1" : "0", lpLCData, cchData);
  if (type == LOCALE_SSHORTDATE) return copyOut(datePicture(false), lpLCData, cchData);
  if (type == LOCALE_SLONGDATE) return copyOut(datePicture(true), lpLCData, cchData);
  if (type == LOCALE_STIMEFORMAT) return copyOut(timePicture(), lpLCData, cchData);
  LANGID id = LANGIDFROMLCID(Locale);
  // These values name no table row, so they must be replaced by the user's language before the
  // lookup.
  if (Locale == LOCALE_USER_DEFAULT || Locale == LOCALE_SYSTEM_DEFAULT || Locale == 0) id = userLangId();
  const LocaleRow* row = rowOf(id);
  const std::string text = row ? textOf(*row, type) : std::string();
  // Empty text stands for an unknown locale or an unknown kind. Testing it here keeps copyOut from
  // reporting success with an empty string.
  if (text.empty() || cchData < 0 || (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return copyOut(text, lpLCData, cchData);
}

int GetDateFormat(LCID, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat, LPSTR lpDateStr, int cchDate) {
  SYSTEMTIME now;
  if (!lpDate) GetLocalTime(&now);
  const SYSTEMTIME& t = lpDate ? *lpDate : now;
  // The two flags exclude each other, even when a picture is given and neither would be used.
  if ((dwFlags & DATE_SHORTDATE) && (dwFlags & DATE_LONGDATE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Without a picture or a flag the short form is used.
  const std::string picture = lpFormat ? lpFormat : datePicture(dwFlags & DATE_LONGDATE);
  // The date flags use the same low bits as the time flags, so they are not passed on;
  // formatPicture would read them as time flags.
  return copyOut(formatPicture(picture, t, 0), lpDateStr, cchDate);
}

int GetTimeFormat(LCID, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCSTR lpFormat, LPSTR lpTimeStr, int cchTime) {
  SYSTEMTIME now;
  if (!lpTime) GetLocalTime(&now);
  const SYSTEMTIME& t = lpTime ? *lpTime : now;
  // The fields are unsigned, so upper bounds are enough. The date part is not checked, even if the
  // picture contains date letters.
  if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string picture = lpFormat ? lpFormat : timePicture();
  // TIME_FORCE24HOURFORMAT changes the hour but keeps the marker: with the US picture, 14:05:09
  // becomes "14:05:09 PM" unless TIME_NOTIMEMARKER is set too.
  return copyOut(formatPicture(picture, t, dwFlags), lpTimeStr, cchTime);
}
