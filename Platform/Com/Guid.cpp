// GUID texts and new random GUIDs.
#include "Platform/Com/Guid.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"

namespace tomelo::com {

std::string guidToString(const GUID& g) {
  // The text takes 38 characters and its terminator, 39 in all.
  char buf[40];
  // Data1 to Data3 are printed as numbers and Data4 byte by byte. Zero padding keeps the length at
  // 38 for every value, which StringFromGUID2 relies on for its fixed terminator position.
  snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1), unsigned(g.Data2),
           unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
           g.Data4[7]);
  return buf;
}

std::optional<GUID> guidFromString(std::string_view s) {
  // 38 is 32 digits, 4 dashes and 2 braces.
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return std::nullopt;
  s = s.substr(1, 36);
  for (size_t i = 0; i < s.size(); ++i) {
    // Without the braces the groups are 8, 4, 4, 4 and 12 digits long, which puts the dashes at 8,
    // 13, 18 and 23.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : hexDigit(s[i]) < 0) return std::nullopt;
  }
  // The view is followed by the closing brace, not a null, so the 36 characters are copied and
  // terminated for makeGuid.
  char text[37];
  memcpy(text, s.data(), 36);
  text[36] = 0;
  return makeGuid(text);
}

}  // namespace tomelo::com

using namespace tomelo::com;

namespace {

// A braced GUID text in UTF-16 holds ASCII only; anything else is not one.
std::optional<GUID> parseOle(LPCOLESTR text) {
  std::string narrow;
  for (const OLECHAR* p = text; *p; ++p) {
    // Stops an overlong text early. Up to 39 characters are gathered, one more than a GUID has, so
    // that guidFromString still sees a wrong length and refuses it.
    if (*p > 0x7F || narrow.size() > 38) return std::nullopt;
    narrow += char(*p);
  }
  return guidFromString(narrow);
}

HRESULT allocText(REFGUID guid, LPOLESTR* text) {
  if (!text) return E_INVALIDARG;
  *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  if (!*text) return E_OUTOFMEMORY;
  StringFromGUID2(guid, *text, 39);
  return S_OK;
}

}  // namespace

STDAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!clsid) return E_INVALIDARG;
  if (!text) {
    *clsid = CLSID_NULL;
    return S_OK;
  }
  if (auto g = parseOle(text)) {
    *clsid = *g;
    return S_OK;
  }
  // A text that opens with a brace is not looked up as a ProgID; a malformed GUID goes straight to
  // the error. The id is cleared below because the lookup was given the caller's variable.
  if (text[0] != u'{' && SUCCEEDED(CLSIDFromProgID(text, clsid))) return S_OK;
  *clsid = CLSID_NULL;
  return CO_E_CLASSSTRING;
}

STDAPI IIDFromString(LPCOLESTR text, LPGUID iid) {
  if (!iid) return E_INVALIDARG;
  if (!text) {
    *iid = IID_NULL;
    return S_OK;
  }
  auto g = parseOle(text);
  // Unlike CLSIDFromString, a failed parse leaves *iid as it was.
  if (!g) return E_INVALIDARG;
  *iid = *g;
  return S_OK;
}

STDAPI StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return allocText(clsid, text); }
STDAPI StringFromIID(REFIID iid, LPOLESTR* text) { return allocText(iid, text); }

STDAPI_(int) StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax) {
  if (!buffer || cchMax < 39) return 0;
  std::string s = guidToString(guid);
  // The text is ASCII, so widening each character gives valid UTF-16.
  for (size_t i = 0; i < s.size(); ++i) buffer[i] = OLECHAR(s[i]);
  buffer[38] = 0;
  return 39;
}

STDAPI CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  uint8_t bytes[16];
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop fills
  // the rest. The bytes gather in a local array, which leaves *guid untouched on failure.
  for (size_t got = 0; got < sizeof bytes;) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    }
    got += size_t(n);
  }
  memcpy(guid, bytes, sizeof bytes);
  // Replaces the top four bits: 0xABCD becomes 0x4BCD.
  guid->Data3 = uint16_t((guid->Data3 & 0x0FFF) | 0x4000);  // version 4: random
  // Replaces the top two bits: 0xFF becomes 0xBF, so the fourth group of the text begins with 8,
  // 9, A or B.
  guid->Data4[0] = uint8_t((guid->Data4[0] & 0x3F) | 0x80);  // the standard variant
  return S_OK;
}
