// The internal URL form: parsing and building the prefix, the program-wide version-id counter, internal URLs.
#include "Os/Utils/TPelinorUrl.h"

#include <cstring>
#include <ctime>

#include "Os/Utils/TLocker.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Mfc/CTime.h"
#include "Platform/Win32/CRuntime.h"

namespace {

// Converts between the internal URL text and its parts: an id, three options and the inner URL.
// parse strips the prefix and gives each option of the parenthesised block to readOption, which
// sets the id or passes the name to setOption; build writes the same form again. The TPelinorUrl
// constructor attaches such information to a URL that has none. New ids come from newId, which
// advances a counter kept in the preferences under one process-wide lock.
struct OptionBit {
  const char* name;
  int shift;
};
// Each shift leaves room for two bits, and the table order is the order in which build writes the
// names.
const OptionBit kOptions[] = {{"no-cache", 0}, {"no-reload", 2}, {"root", 4}};

const OptionBit* optionNamed(LPCSTR name) {
  if (!name) return nullptr;
  for (const OptionBit& o : kOptions)
    if (std::strcmp(name, o.name) == 0) return &o;
  return nullptr;
}

// The counter is one read, one increment and one write: callers in one process take turns.
TLocker& idLock() {
  // Created at first use and not deleted, so it stays usable while other static objects are
  // destroyed at exit.
  static TLocker* lock = new TLocker;
  return *lock;
}

// Digits come out lowest first and are then reversed: 45 gives 'a', then '1', so "1a". The do loop
// makes 0 come out as "0" instead of an empty text.
CString base35(ULONG value) {
  char digits[16];
  int n = 0;
  do {
    ULONG d = value % 35;
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    value /= 35;
  } while (value);
  CString out;
  while (n) out += digits[--n];
  return out;
}

}  // namespace

TPelinorUrlInfo::TPelinorUrlInfo() : TExtendedUrlInfo(kScheme) {}

TPelinorUrlInfo::TPelinorUrlInfo(LONG id) : TExtendedUrlInfo(kScheme), m_id(id) {}

bool TPelinorUrlInfo::isInternal(LPCSTR text) {
  return text && std::strncmp(text, kScheme, std::strlen(kScheme)) == 0 && text[std::strlen(kScheme)] == ':';
}

CString TPelinorUrlInfo::parse(const CString& text) {
  if (!isInternal(text)) return text;
  const int schemeLength = m_scheme.GetLength() + 1;
  m_prefixLength = schemeLength;
  CString rest = text.Mid(schemeLength);
  if (rest.IsEmpty() || rest[0] != '(') return rest;
  int close = rest.Find(')');
  if (close < 0) return rest;  // an unclosed block stays in the inner URL
  // In "pelinor:(id=1a)<url>" the scheme and colon take 8 characters and ')' is at 6 of the rest,
  // so the prefix length is 8 + 6 + 1 = 15.
  m_prefixLength += close + 1;
  CString options = rest.Mid(1, close - 1);
  rest = rest.Mid(close + 1);
  while (!options.IsEmpty()) {
    // Each cut is chosen again from what is left: ';' when there is one anywhere, else ','.
    int cut = options.Find(';');
    // While a ';' remains, a comma belongs to the option, as in an Internet date with its comma
    // after the weekday. Afterwards commas separate.
    if (cut < 0) cut = options.Find(',');
    if (cut < 0) {
      readOption(options);
      break;
    }
    readOption(options.Left(cut));
    options = options.Mid(cut + 1);
  }
  return rest;
}

void TPelinorUrlInfo::readOption(const CString& option) {
  LPCSTR text = option;
  // Whatever starts with "date" ends in this branch; a form or value that cannot be read leaves
  // the id as it was.
  if (std::strncmp(text, "date", 4) == 0) {
    LPCSTR value = text + 4;
    if (*value == '=') {
      SYSTEMTIME st;
      if (InternetTimeToSystemTimeA(value + 1, &st, 0)) {
        CTime local(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, -1);
        m_id = static_cast<LONG>(local.GetTime());
      }
    } else if (*value == ':') {
      LPCSTR number = value + 1;
      char* end = nullptr;
      bool hex = std::strncmp(number, "0x", 2) == 0;
      LPCSTR digits = hex ? number + 2 : number;
      LONG read = hex ? static_cast<LONG>(WinStrtoul(digits, &end, 16)) : WinStrtol(digits, &end, 10);
      // When no digit was read, end still equals digits and the id is kept: "date:0x1F" sets 31,
      // "date:0x" sets nothing.
      if (end != digits) m_id = read;
    }
    return;
  }
  if (std::strncmp(text, "id=", 3) == 0) {
    char* end = nullptr;
    // Reverses base35: "id=1a" gives 45.
    LONG read = WinStrtol(text + 3, &end, 35);
    if (end != text + 3) m_id = read;
    return;
  }
  setOption(text);
}

CString TPelinorUrlInfo::build(const CString& url) {
  // Without an id the options are left out as well.
  if (m_id == 0) return m_scheme + ":" + url;
  CString out = m_scheme + ":(id=" + base35(static_cast<ULONG>(m_id));
  for (const OptionBit& o : kOptions)
    if (hasOption(o.name)) out += CString(",") + o.name;
  return out + ")" + url;
}

// The caller owns the copy.
TExtendedUrlInfo* TPelinorUrlInfo::clone() {
  auto* copy = new TPelinorUrlInfo(m_id);
  copy->m_scheme = m_scheme;
  copy->m_prefixLength = m_prefixLength;
  copy->m_options = m_options;
  return copy;
}

void TPelinorUrlInfo::newId() {
  // Held from the read to the write, or two threads could take the same number.
  TLockerGuard guard(&idLock());
  TPreferences settings("Settings");
  int last = 0;
  if (settings.GetInt("Url IDs", last) != 0) last = 0;
  ULONG id = static_cast<ULONG>(last);
  // 0 means no counter yet, or one that could not be read; counting then starts from a random
  // number of at most 24 bits.
  if (id == 0) {
    WinSrand(static_cast<unsigned>(std::time(nullptr)));
    id = static_cast<ULONG>(WinRand()) & 0xFFFFFF;
  }
  // The stored number is the last one handed out, so 7 leads to 8. The increment also keeps a
  // fresh start from yielding 0, which means no id.
  m_id = static_cast<LONG>(id + 1);
  settings.SetInt("Url IDs", m_id);
}

int TPelinorUrlInfo::setOption(LPCSTR name) {
  const OptionBit* o = optionNamed(name);
  if (!o) return 0;
  // Clears both bits of the field before setting its lower one; for "root" it clears 48 and sets
  // 16.
  m_options = (m_options & ~(3u << o->shift)) | (1u << o->shift);
  return 1;
}

int TPelinorUrlInfo::clearOption(LPCSTR name) {
  const OptionBit* o = optionNamed(name);
  if (!o || !hasOption(name)) return 0;
  m_options &= ~(3u << o->shift);
  return 1;
}

int TPelinorUrlInfo::hasOption(LPCSTR name) {
  const OptionBit* o = optionNamed(name);
  return o && ((m_options >> o->shift) & 3u) != 0 ? 1 : 0;
}

TPelinorUrl::TPelinorUrl(const CString& text, DWORD id) : TUrl(static_cast<LPCSTR>(text)) {
  // Information already present wins, and the id argument is then ignored.
  if (getExtendedInfo()) return;
  CString scheme = getScheme(false);
  // Looks for the word anywhere in the scheme, which covers both "javascript" and "vbscript".
  if (scheme.Find("script") >= 0) return;
  TPelinorUrlInfo info;
  if (scheme != "res") {
    if (id != 0)
      info.setId(static_cast<LONG>(id));
    else
      info.newId();
  }
  setExtendedInfo(&info);
}
