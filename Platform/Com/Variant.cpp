// VARIANT copying, clearing and conversion among the automation types.
#include "Platform/Com/Variant.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Dispatch.h"
#include "Platform/Com/SafeArray.h"

namespace {

// Manages what a VARIANT owns (clearing, copying) and converts its value between types. Copies and
// conversions are built in a local variant and reach the destination last, so source and
// destination may be the same and a failed conversion leaves the destination as it was. A
// conversion follows references first, then splits: arrays are copied, objects are queried or
// asked for their value property, which is converted in turn, and scalars go through Number or
// text. Dates share one set of calendar routines between the text forms and the SYSTEMTIME
// functions.
bool isScalarType(VARTYPE t) {
  switch (t) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_DECIMAL: case VT_I1:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// A type a VARIANT may carry: a scalar, an array of one, or a reference to either (VT_VARIANT only by reference).
bool isValidType(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK;
  // Any flag bit besides array and by-reference, such as VT_VECTOR, makes the type invalid.
  if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
  if (base == VT_VARIANT) return (vt & (VT_BYREF | VT_ARRAY)) != 0;
  // There is no value to refer to or to store as an element, so neither flag goes with these two.
  if ((vt & (VT_ARRAY | VT_BYREF)) && (base == VT_EMPTY || base == VT_NULL)) return false;
  return isScalarType(base);
}

}  // namespace

extern "C" {

// Overwrites without releasing: a variant that owns a string, array or object must go through
// VariantClear instead.
void VariantInit(VARIANTARG* v) {
  memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

// Reads the type tag to decide what to release, so the variant must have been initialized. A
// by-reference variant owns nothing, and clearing it leaves the referenced value alone.
HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  if (!isValidType(v->vt)) return DISP_E_BADVARTYPE;
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(v->parray);
      // Leaves before the reset, so the variant still holds the array that could not be destroyed.
      if (FAILED(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
      v->punkVal->Release();
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!isValidType(src->vt)) return DISP_E_BADVARTYPE;
  if (dest == src) return S_OK;
  // The bitwise copy suffices for plain values and references; what follows replaces the owned
  // pointers with a duplicate, or takes a reference for objects.
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      if (src->parray) {
        HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (src->vt == VT_BSTR && src->bstrVal) {
      // Copied by byte length, so embedded nulls and an odd number of bytes survive.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal), SysStringByteLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  // Comes after the duplicate is made: releasing what dest held might otherwise free something src
  // depends on.
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    // Gives back the duplicate, since dest did not take it over.
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

}  // extern "C"

namespace {

// The value a by-reference variant refers to, as a variant that owns nothing (VT_VARIANT references are followed).
HRESULT dereference(const VARIANT* src, VARIANT* view) {
  if (!(src->vt & VT_BYREF)) {
    *view = *src;
    return S_OK;
  }
  if (!src->byref) return E_INVALIDARG;
  VARTYPE t = src->vt & ~VT_BYREF;
  // Recursive because the variant referred to may itself be a reference.
  if (t == VT_VARIANT) return dereference(src->pvarVal, view);
  VariantInit(view);
  view->vt = t;
  if (t & VT_ARRAY) {
    // The pointer is borrowed from the referenced variable, as are the string and object pointers
    // below; clearing the view would free the owner's data.
    view->parray = *src->pparray;
    return S_OK;
  }
  // Grouped by width, not by meaning: the union lets a float travel as the 32 bits of lVal, and a
  // double, date or currency as the 64 bits of llVal.
  switch (t) {
    case VT_I1: case VT_UI1: view->bVal = *src->pbVal; break;
    case VT_I2: case VT_UI2: case VT_BOOL: view->iVal = *src->piVal; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4: view->lVal = *src->plVal; break;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: view->llVal = *src->pllVal; break;
    case VT_BSTR: view->bstrVal = *src->pbstrVal; break;
    case VT_UNKNOWN: case VT_DISPATCH: view->punkVal = *src->ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

}  // namespace

extern "C" HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!isValidType(src->vt)) return DISP_E_BADVARTYPE;
  // Borrows its content, so it is not cleared on any path; VariantCopy below gives the result a
  // string, array or object reference of its own.
  VARIANT view;
  HRESULT hr = dereference(src, &view);
  if (FAILED(hr)) return hr;
  VARIANT copy;
  VariantInit(&copy);
  hr = VariantCopy(&copy, &view);  // copied first: dest may be src
  if (FAILED(hr)) return hr;
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

// ---- Conversion -------------------------------------------------------------------------------------------

namespace {

// A numeric value on its way between types, kept exact for every 64-bit integer.
struct Number {
  // Tells which of i, u and r holds the value. Two integer fields are needed because
  // 18446744073709551615 does not fit int64_t, and a double is exact for every integer only up to
  // 2^53.
  enum Kind { Signed, Unsigned, Real } kind = Signed;
  int64_t i = 0;
  uint64_t u = 0;
  double r = 0;
};

Number fromSigned(int64_t v) { return {Number::Signed, v, 0, 0}; }
Number fromUnsigned(uint64_t v) { return {Number::Unsigned, 0, v, 0}; }
Number fromReal(double v) { return {Number::Real, 0, 0, v}; }

// Integers beyond 2^53 may be rounded here, so integer targets use toInteger directly.
double asDouble(const Number& n) {
  return n.kind == Number::Signed ? double(n.i) : n.kind == Number::Unsigned ? double(n.u) : n.r;
}

bool isZero(const Number& n) { return n.kind == Number::Signed ? n.i == 0 : n.kind == Number::Unsigned ? n.u == 0 : n.r == 0; }

// Integers are reached by rounding half to even, as automation does; out of range is an overflow.
template <class T>
HRESULT toInteger(const Number& n, T& out) {
  using L = std::numeric_limits<T>;
  switch (n.kind) {
    case Number::Signed:
      if constexpr (L::is_signed) {
        if (n.i < int64_t(L::min()) || n.i > int64_t(L::max())) return DISP_E_OVERFLOW;
      } else {
        // The sign is tested first: cast to uint64_t, -1 would become 18446744073709551615 and
        // pass as a valid VT_UI8.
        if (n.i < 0 || uint64_t(n.i) > uint64_t(L::max())) return DISP_E_OVERFLOW;
      }
      out = T(n.i);
      return S_OK;
    case Number::Unsigned:
      if (n.u > uint64_t(L::max())) return DISP_E_OVERFLOW;
      out = T(n.u);
      return S_OK;
    case Number::Real: {
      if (std::isnan(n.r)) return DISP_E_OVERFLOW;
      // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range is checked after
      // rounding, so for VT_UI2 65535.4 is accepted as 65535 while 65535.5 becomes 65536 and
      // overflows.
      double v = std::nearbyint(n.r);
      double lo = double(L::min());
      double hi = double(L::max());  // rounds up to a power of two for 64-bit types, which is then excluded
      // Up to 53 bits the maximum is exact as a double and is itself allowed. For int64_t, hi is
      // 2^63, one more than the type holds, so equality must fail as well.
      bool aboveMax = L::digits > 53 ? v >= hi : v > hi;
      if (v < lo || aboveMax) return DISP_E_OVERFLOW;
      out = T(v);
      return S_OK;
    }
  }
  return E_UNEXPECTED;
}

constexpr double kMinDate = -657434.0;           // 0100-01-01
constexpr double kMaxDate = 2958465.99999999;    // 9999-12-31 23:59:59

std::string trimmed(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Lowers just the first text, so b has to be given in lower case.
bool equalsNoCase(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// A number written in the C locale: optional sign, digits, fraction, exponent; blanks around it are allowed.
HRESULT parseNumber(BSTR text, Number& out) {
  std::string s = trimmed(tomelo::com::toUtf8(std::u16string_view(text ? text : u"", SysStringLen(text))));
  if (s.empty()) return DISP_E_TYPEMISMATCH;
  const char* b = s.data();
  const char* e = b + s.size();
  bool negative = *b == '-';
  const char* digits = (*b == '+' || *b == '-') ? b + 1 : b;
  // from_chars would accept a minus of its own when reading a real: without this test "--5.5"
  // would be negated twice and come out as 5.5.
  if (digits == e || *digits == '+' || *digits == '-') return DISP_E_TYPEMISMATCH;
  bool integral = s.find_first_of(".eE") == std::string::npos;
  if (integral) {
    // Exact for every 64-bit integer; a value past both ranges goes on as a real, to overflow in its target.
    uint64_t u = 0;
    int64_t i = 0;
    // A negative text is read from its minus, so that -9223372036854775808 is reached without
    // passing through an unrepresentable positive. A plus is skipped, because from_chars does not
    // accept one.
    auto [p, ec] = negative ? std::from_chars(b, e, i) : std::from_chars(digits, e, u);
    if (ec == std::errc() && p == e) {
      out = negative ? fromSigned(i) : fromUnsigned(u);
      return S_OK;
    }
    // Trailing characters, as in "12x", are a mismatch even when the digits before them are out of
    // range.
    if (ec != std::errc::result_out_of_range || p != e) return DISP_E_TYPEMISMATCH;
  }
  double r;
  auto [p, ec] = std::from_chars(digits, e, r, std::chars_format::general);
  if (p != e) return DISP_E_TYPEMISMATCH;
  if (ec == std::errc::result_out_of_range) {
    // A negative exponent went below the smallest double: the value is 0, not an overflow.
    if (s.find("e-") == std::string::npos && s.find("E-") == std::string::npos) return DISP_E_OVERFLOW;
    // "1e-400" arrives here and yields 0, whereas "1e400" has already left as an overflow.
    r = 0;
    ec = std::errc();
  }
  if (ec != std::errc() || !std::isfinite(r)) return DISP_E_TYPEMISMATCH;
  out = fromReal(negative ? -r : r);
  return S_OK;
}

// ---- Dates ----

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, which keeps yoe within
  // 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, by the same March-based eras. For z = 0: era = 4, doe = 135080,
// yoe = 369, doy = 306, mp = 10, giving day 1 of month 1, and the year is 369 + 1600 + 1 = 1970.
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes the leap days out of doe before dividing, so that the last day of a leap year is not
  // counted into the next one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// Day 0 of a DATE, which is -25569 when counted from 1970-01-01.
const int64_t kDateEpoch = daysFromCivil(1899, 12, 30);

// A date from its day number and the seconds of its day, as DATE counts them.
double dateFrom(int64_t days, int64_t seconds) {
  double day = double(days - kDateEpoch);
  double frac = double(seconds) / 86400.0;
  // The fraction of a DATE is the time of day whatever the sign, so it grows away from zero: 6:00
  // on day -1 is -1.25, not -0.75.
  return day < 0 ? day - frac : day + frac;
}

void splitDate(double date, int64_t& days, int64_t& seconds) {
  double whole = std::trunc(date);
  // Rounded to the nearest second, because most times of day have no exact binary fraction and
  // truncation could lose a second. Taking the absolute value matches dateFrom: -1.25 is day -1
  // with 21600 seconds.
  int64_t secs = std::llround(std::fabs(date - whole) * 86400.0);
  days = int64_t(whole);
  if (secs >= 86400) {  // rounding reached the next day
    secs -= 86400;
    days += date < 0 ? -1 : 1;
  }
  days += kDateEpoch;
  seconds = secs;
}

bool validCivil(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked here before it indexes kDays below.
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap);
}

// The C locale's forms: "M/D/YYYY", "YYYY-MM-DD", each optionally followed by "H:MM[:SS] [AM|PM]", or a time alone.
HRESULT parseDate(BSTR text, double& out) {
  std::string s = trimmed(tomelo::com::toUtf8(std::u16string_view(text ? text : u"", SysStringLen(text))));
  // The date defaults to 1899-12-30, day 0, so a time alone gives just its fraction: "6:00" is
  // 0.25.
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, se = 0, n = 0;
  const char* p = s.c_str();
  bool haveDate = false;
  int a = 0, b = 0, c = 0;
  // %n records how many characters were read and does not count in the result. "2024-05-01" stops
  // at the first dash with one field, so the next form is tried.
  if (sscanf(p, "%d/%d/%d%n", &a, &b, &c, &n) == 3) {
    haveDate = true;
    mo = a, d = b, y = c;
  } else if (sscanf(p, "%d-%d-%d%n", &a, &b, &c, &n) == 3) {
    haveDate = true;
    y = a, mo = b, d = c;
  }
  if (haveDate) {
    p += n;
    while (*p == ' ') ++p;
    if (!validCivil(y, mo, d)) return DISP_E_TYPEMISMATCH;
  }
  if (*p) {
    n = 0;
    // The first %n covers a time without seconds, the second overwrites it when seconds were read:
    // n is 4 for "6:30" and 7 for "6:30:15". An incomplete "6:30:" leaves the colon behind, which
    // the AM/PM test refuses.
    int got = sscanf(p, "%d:%d%n:%d%n", &h, &mi, &n, &se, &n);
    if (got < 2) return DISP_E_TYPEMISMATCH;
    p += n;
    while (*p == ' ') ++p;
    if (*p) {
      bool pm = *p == 'P' || *p == 'p';
      if ((!pm && *p != 'A' && *p != 'a') || (p[1] != 'M' && p[1] != 'm') || p[2]) return DISP_E_TYPEMISMATCH;
      if (h < 1 || h > 12) return DISP_E_TYPEMISMATCH;
      // The remainder turns hour 12 into 0 before the afternoon's 12 is added: 12 AM is 0, 12 PM
      // is 12 and 3 PM is 15.
      h = h % 12 + (pm ? 12 : 0);
    }
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return DISP_E_TYPEMISMATCH;
  } else if (!haveDate) {
    return DISP_E_TYPEMISMATCH;
  }
  out = dateFrom(daysFromCivil(y, unsigned(mo), unsigned(d)), h * 3600 + mi * 60 + se);
  return S_OK;
}

// "M/D/YYYY h:mm:ss AM"; the date alone at midnight, the time alone on day 0.
std::string formatDate(double date) {
  int64_t days, secs;
  splitDate(date, days, secs);
  int y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[64];
  std::string out;
  // Day 0 at midnight still prints its date, since the text would otherwise be empty. So 0.25
  // gives "6:00:00 AM", 2.0 gives "1/1/1900" and 2.75 gives "1/1/1900 6:00:00 PM".
  if (days != kDateEpoch || secs == 0) {
    snprintf(buf, sizeof buf, "%u/%u/%d", m, d, y);
    out = buf;
  }
  if (secs != 0) {
    int h = int(secs / 3600);
    snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, int(secs / 60 % 60), int(secs % 60),
             h < 12 ? "AM" : "PM");
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// ---- Texts ----

std::string formatReal(double v, int precision) {
  char buf[64];
  // The precision counts significant digits, and trailing zeros are dropped. Callers pass 7 for a
  // float and 15 for a double, which hides binary noise: 0.1f prints as "0.1".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  std::string s(buf, ec == std::errc() ? p : buf);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

HRESULT makeBstr(const std::string& utf8, VARIANT& out) {
  std::u16string w = tomelo::com::toUtf16(utf8);
  // Tagged before the allocation; if that fails, the caller clears a VT_BSTR with a null pointer,
  // which is harmless.
  out.vt = VT_BSTR;
  out.bstrVal = SysAllocStringLen(w.data(), UINT(w.size()));
  return out.bstrVal ? S_OK : E_OUTOFMEMORY;
}

// The number a scalar source holds; BOOL is -1 or 0, a date its day count, a text is parsed.
HRESULT numberOf(const VARIANT& s, Number& n) {
  switch (s.vt) {
    case VT_EMPTY: n = fromSigned(0); return S_OK;
    case VT_I1: n = fromSigned(s.cVal); return S_OK;
    case VT_UI1: n = fromUnsigned(s.bVal); return S_OK;
    case VT_I2: n = fromSigned(s.iVal); return S_OK;
    case VT_UI2: n = fromUnsigned(s.uiVal); return S_OK;
    case VT_I4: n = fromSigned(s.lVal); return S_OK;
    case VT_INT: n = fromSigned(s.intVal); return S_OK;
    case VT_UI4: n = fromUnsigned(s.ulVal); return S_OK;
    case VT_UINT: n = fromUnsigned(s.uintVal); return S_OK;
    case VT_I8: n = fromSigned(s.llVal); return S_OK;
    case VT_UI8: n = fromUnsigned(s.ullVal); return S_OK;
    case VT_R4: n = fromReal(s.fltVal); return S_OK;
    case VT_R8: n = fromReal(s.dblVal); return S_OK;
    case VT_DATE: n = fromReal(s.date); return S_OK;
    // Any nonzero boolVal counts as true and is normalized to -1.
    case VT_BOOL: n = fromSigned(s.boolVal ? -1 : 0); return S_OK;
    case VT_BSTR: {
      std::string t = trimmed(tomelo::com::toUtf8(std::u16string_view(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal))));
      // The words give the same numbers as VT_BOOL, so "True" converted to VT_I4 is -1. They are
      // tried before the digits, which would refuse them.
      if (equalsNoCase(t, "true")) {
        n = fromSigned(-1);
        return S_OK;
      }
      if (equalsNoCase(t, "false")) {
        n = fromSigned(0);
        return S_OK;
      }
      return parseNumber(s.bstrVal, n);
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT textOf(const VARIANT& s, USHORT flags, std::string& t) {
  char buf[32];
  switch (s.vt) {
    case VT_EMPTY: t.clear(); return S_OK;
    case VT_BOOL:
      t = (flags & VARIANT_ALPHABOOL) ? (s.boolVal ? "True" : "False") : (s.boolVal ? "-1" : "0");
      return S_OK;
    case VT_R4: t = formatReal(s.fltVal, 7); return S_OK;
    case VT_R8: t = formatReal(s.dblVal, 15); return S_OK;
    case VT_DATE: t = formatDate(s.date); return S_OK;
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: case VT_UI8: {
      Number n;
      // The result needs no check: numberOf succeeds for each of these types and fills u; the
      // signed group below fills i in the same way.
      numberOf(s, n);
      snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(n.u));
      t = buf;
      return S_OK;
    }
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_I8: {
      Number n;
      numberOf(s, n);
      snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n.i));
      t = buf;
      return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Converts a scalar, non-object source into a fresh variant of type vt.
HRESULT convertScalar(const VARIANT& s, USHORT flags, VARTYPE vt, VARIANT& out) {
  // Null converts to null and nothing else; in particular it does not become 0 or an empty text.
  if (s.vt == VT_NULL) return vt == VT_NULL ? (out.vt = VT_NULL, S_OK) : DISP_E_TYPEMISMATCH;
  if (s.vt == VT_ERROR || vt == VT_ERROR) {
    // An error code is not treated as a number: it can be copied, but not converted in either
    // direction.
    if (s.vt != vt) return DISP_E_TYPEMISMATCH;
    out = s;
    return S_OK;
  }
  if (s.vt == VT_CY || s.vt == VT_DECIMAL) return DISP_E_TYPEMISMATCH;
  if (vt == VT_BSTR) {
    if (s.vt == VT_BSTR) {
      out.vt = VT_BSTR;
      // A null BSTR counts as an empty string and comes out as an allocated one.
      out.bstrVal = SysAllocStringLen(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal));
      return out.bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    std::string t;
    HRESULT hr = textOf(s, flags, t);
    return FAILED(hr) ? hr : makeBstr(t, out);
  }
  Number n;
  // Only this pair reads a text as a date. For the other numeric targets a text must be a number
  // or one of the words for true and false.
  if (vt == VT_DATE && s.vt == VT_BSTR) {
    double d;
    HRESULT hr = parseDate(s.bstrVal, d);
    if (FAILED(hr)) return hr;
    n = fromReal(d);
  } else {
    HRESULT hr = numberOf(s, n);
    if (FAILED(hr)) return hr;
  }
  // Set before the range checks, so after a failure out may carry a numeric type without a value;
  // VariantChangeType then discards it.
  out.vt = vt;
  switch (vt) {
    case VT_I1: return toInteger(n, out.cVal);
    case VT_UI1: return toInteger(n, out.bVal);
    case VT_I2: return toInteger(n, out.iVal);
    case VT_UI2: return toInteger(n, out.uiVal);
    case VT_I4: return toInteger(n, out.lVal);
    case VT_INT: return toInteger(n, out.intVal);
    case VT_UI4: return toInteger(n, out.ulVal);
    case VT_UINT: return toInteger(n, out.uintVal);
    case VT_I8: return toInteger(n, out.llVal);
    case VT_UI8: return toInteger(n, out.ullVal);
    case VT_R4: {
      double v = asDouble(n);
      // Compared as a double, before narrowing: 1e39 overflows, while an infinity or a NaN is
      // passed on as it is.
      if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out.fltVal = float(v);
      return S_OK;
    }
    case VT_R8: out.dblVal = asDouble(n); return S_OK;
    case VT_DATE: {
      double v = asDouble(n);
      // Written as a negated range so that a NaN, for which both comparisons are false, is refused
      // too.
      if (!(v >= kMinDate && v <= kMaxDate)) return DISP_E_OVERFLOW;
      out.date = v;
      return S_OK;
    }
    // No rounding takes place, so 0.4 is true.
    case VT_BOOL: out.boolVal = isZero(n) ? VARIANT_FALSE : VARIANT_TRUE; return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Declared ahead because convertObject and convert call each other.
HRESULT convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& out, int depth);

// An object converts to the other object type through QueryInterface, to a value through its value property.
HRESULT convertObject(const VARIANT& s, USHORT flags, VARTYPE vt, VARIANT& out, int depth) {
  IUnknown* unk = s.punkVal;
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    out.vt = vt;
    // A null object converts to a null of the other object type, but to no value type.
    if (!unk) return S_OK;
    if (vt == s.vt) {
      unk->AddRef();
      out.punkVal = unk;
      return S_OK;
    }
    void* p = nullptr;
    HRESULT hr = unk->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
    // out still has its null pointer from VariantInit, so clearing it after this failure releases
    // nothing.
    if (FAILED(hr)) return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
    out.punkVal = static_cast<IUnknown*>(p);
    return S_OK;
  }
  // The depth starts at 0 and grows with each value property read, so at most five are followed in
  // a row. Without the limit an object whose value is itself would recurse without end.
  if (!unk || (flags & VARIANT_NOVALUEPROP) || depth > 4) return DISP_E_TYPEMISMATCH;
  IDispatch* disp = nullptr;
  if (FAILED(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)))) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                            nullptr);
  disp->Release();
  if (FAILED(hr)) return hr == DISP_E_MEMBERNOTFOUND ? DISP_E_TYPEMISMATCH : hr;
  // The result gets its own storage, so value can be cleared afterwards whether or not this
  // succeeded.
  hr = convert(value, flags, vt, out, depth + 1);
  VariantClear(&value);
  return hr;
}

HRESULT convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& out, int depth) {
  VARIANT s;
  // s borrows from src and is not cleared here; the branches below duplicate whatever they keep.
  HRESULT hr = dereference(&src, &s);
  if (FAILED(hr)) return hr;
  if (vt == VT_EMPTY) return S_OK;  // out is already empty
  // Elements are not converted: an array goes only to exactly its own type, as a full copy.
  // Testing this first means the code below sees neither array sources nor array targets.
  if ((s.vt & VT_ARRAY) || (vt & VT_ARRAY)) {
    if (s.vt != vt) return DISP_E_TYPEMISMATCH;
    return VariantCopy(&out, &s);
  }
  if (s.vt == VT_UNKNOWN || s.vt == VT_DISPATCH) return convertObject(s, flags, vt, out, depth);
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  return convertScalar(s, flags, vt, out);
}

}  // namespace

extern "C" {

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (!isValidType(src->vt) || (!isValidType(vt) && vt != VT_EMPTY)) return DISP_E_BADVARTYPE;
  // The result owns its value, so there is no variable a by-reference result could point to.
  if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
  VARIANT out;
  VariantInit(&out);
  HRESULT hr = convert(*src, flags, vt, out, 0);
  if (FAILED(hr)) {
    // Limited to the types that own something; a numeric type left by a failed range check has
    // nothing to release.
    if (out.vt == VT_BSTR || out.vt == VT_UNKNOWN || out.vt == VT_DISPATCH || (out.vt & VT_ARRAY)) VariantClear(&out);
    return hr;
  }
  hr = VariantClear(dest);  // after the conversion: dest may be src
  if (FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  *dest = out;
  return S_OK;
}

// The locale is ignored: texts are read and written in the same fixed forms for every caller.
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID, USHORT flags, VARTYPE vt) {
  return VariantChangeType(dest, src, flags, vt);
}

INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME st) {
  // The negated range also refuses a NaN, which must not reach the integer conversions in
  // splitDate.
  if (!st || !(vtime >= kMinDate && vtime <= kMaxDate)) return FALSE;
  int64_t days, secs;
  splitDate(vtime, days, secs);
  int y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  st->wYear = WORD(y);
  st->wMonth = WORD(m);
  st->wDay = WORD(d);
  // The remainder of a negative day is negative, so 7 is added before the offset. Sunday is 0: day
  // 0 gives 11 % 7 = 4, and day -1 gives 10 % 7 = 3, a Wednesday.
  st->wDayOfWeek = WORD(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  st->wHour = WORD(secs / 3600);
  st->wMinute = WORD(secs / 60 % 60);
  st->wSecond = WORD(secs % 60);
  st->wMilliseconds = 0;
  return TRUE;
}

// Neither the day of the week nor the milliseconds of st are read. 1900-01-01 at 6:00 becomes
// 2.25; on failure vtime is left untouched.
INT SystemTimeToVariantTime(LPSYSTEMTIME st, DOUBLE* vtime) {
  if (!st || !vtime || !validCivil(st->wYear, st->wMonth, st->wDay) || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59)
    return FALSE;
  *vtime = dateFrom(daysFromCivil(st->wYear, st->wMonth, st->wDay), st->wHour * 3600 + st->wMinute * 60 + st->wSecond);
  return TRUE;
}

}  // extern "C"
