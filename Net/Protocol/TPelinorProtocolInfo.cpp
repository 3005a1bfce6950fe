// What the internal scheme answers about its URLs: each question asked of the plain form, URL results put back
// into the internal form with the same id.
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "Net/Protocol/TPelinorProtocol.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/TranslateUrl.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/Time.h"

namespace {

using tomelo::com::toUtf16;
using tomelo::com::toUtf8;

CString narrow(LPCWSTR text) { return text ? CString(toUtf8(text).c_str()) : CString(); }

// Copies text with its terminator when it fits: S_OK with *length its characters, else S_FALSE with the
// characters needed, terminator included.
HRESULT deliver(const std::u16string& text, LPWSTR result, DWORD chars, DWORD* length) {
  DWORD needed = DWORD(text.size() + 1);
  // A null result works as a size query. For "ab", needed is 3: a buffer of 2 gives S_FALSE with
  // *length 3 and stays untouched, a buffer of 3 gives S_OK with *length 2.
  if (!result || chars < needed) {
    if (length) *length = needed;
    return S_FALSE;
  }
  std::memcpy(result, text.c_str(), needed * sizeof(char16_t));
  if (length) *length = needed - 1;
  return S_OK;
}

bool isScriptOrMail(const std::u16string& url) {
  std::string scheme = toUtf8(url.substr(0, url.find(u':') == std::u16string::npos ? 0 : url.find(u':')));
  return scheme.find("script") != std::string::npos || toUtf8(url).rfind("mailto", 0) == 0;
}

// Narrower than isScriptOrMail: a mailto address is not caught here, and text without a colon
// counts as no script.
bool hasScriptScheme(const std::u16string& url) {
  size_t colon = url.find(u':');
  return colon != std::u16string::npos && toUtf8(url.substr(0, colon)).find("script") != std::string::npos;
}

// The URL text with this internal-form information in front, in its canonical extended form.
std::u16string withInfo(const std::u16string& plain, TExtendedUrlInfo* info) {
  // The callers keep ownership of info: ParseUrl passes the one it got from its parsed URL, and
  // CombineUrl deletes its clone after the call.
  TUrl url(plain.c_str());
  url.setExtendedInfo(info);
  return toUtf16(static_cast<LPCSTR>(url.extendedUrlString(true)));
}

void filetimeToSystem(time_t seconds, SYSTEMTIME* out) {
  FILETIME ft;
  // FILETIME counts 100-nanosecond ticks from 1601, and 11644473600 is the number of seconds from
  // there to 1970. A time of 0 becomes 116444736000000000 ticks, too large for 32 bits, hence the
  // 64-bit arithmetic and the split into two halves.
  uint64_t ticks = (uint64_t(seconds) + 11644473600ull) * 10000000ull;
  ft.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = DWORD(ticks >> 32);
  FileTimeToSystemTime(&ft, out);
}

}  // namespace

STDMETHODIMP TPelinorProtocol::ParseUrl(LPCWSTR url, PARSEACTION action, DWORD flags, LPWSTR result, DWORD resultChars,
                                        DWORD* resultLength, DWORD reserved) {
  if (!url || !resultLength) return E_POINTER;
  TUrl parsed(url);
  std::u16string plain = toUtf16(static_cast<LPCSTR>(parsed.simpleUrlString()));
  HRESULT hr;
  // The system judges the plain URL, and its answer goes back without internal information, since
  // the switch below does not list these two actions. The system allocates the text, so it is
  // copied out and then freed.
  if (action == PARSE_SECURITY_URL || action == PARSE_SECURITY_DOMAIN) {
    LPWSTR security = nullptr;
    hr = CoInternetGetSecurityUrl(plain.c_str(), &security,
                                  action == PARSE_SECURITY_URL ? PSU_SECURITY_URL_ONLY : PSU_DEFAULT, 0);
    if (SUCCEEDED(hr)) {
      hr = deliver(security, result, resultChars, resultLength);
      CoTaskMemFree(security);
    }
  } else {
    if (action == PARSE_CANONICALIZE) {
      LPSTR translated = nullptr;
      // S_FALSE means the text needed no translation, and plain then stays as it was.
      if (TranslateURLA(toUtf8(plain).c_str(), TRANSLATEURL_FL_USE_DEFAULT_PROTOCOL, &translated) == S_OK && translated) {
        plain = toUtf16(translated);
        LocalFree(translated);
      }
    }
    hr = CoInternetParseUrl(plain.c_str(), action, flags, result, resultChars, resultLength, reserved);
  }
  // S_FALSE for a short buffer ends here too. The text is cleared, but *resultLength keeps the
  // size needed, so the caller can retry.
  if (hr != S_OK) {
    if (result && resultChars) result[0] = 0;
    return hr;
  }
  // A copy is needed because deliver writes into the same result buffer.
  std::u16string out(result ? result : u"");
  if (out.empty() || hasScriptScheme(out)) return hr;
  switch (action) {
    case PARSE_CANONICALIZE:
    case PARSE_ROOTDOCUMENT:
    case PARSE_DOCUMENT:
    case PARSE_ENCODE:
    case PARSE_DECODE:
      // The internal form is longer than the plain one, so this can run short after the system
      // call succeeded: with a buffer of 40, a plain answer of 30 characters fits, but an internal
      // form of 50 gives S_FALSE and 51.
      if (TExtendedUrlInfo* info = parsed.getExtendedInfo()) return deliver(withInfo(out, info), result, resultChars, resultLength);
      return hr;
    case PARSE_URL_FROM_PATH: {
      // A file path brings no page id with it, so the information comes from a new URL with id 0.
      TPelinorUrl fresh(CString(""), 0);
      return deliver(withInfo(out, fresh.getExtendedInfo()), result, resultChars, resultLength);
    }
    default:
      return hr;
  }
}

STDMETHODIMP TPelinorProtocol::CombineUrl(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD resultChars,
                                          DWORD* resultLength, DWORD reserved) {
  if (!base || !relative || !resultLength) return E_POINTER;
  std::u16string rel(relative);
  // A relative URL already in internal form is complete and keeps its own id; the base is not even
  // parsed.
  if (rel.rfind(u"pelinor:", 0) == 0) return deliver(rel, result, resultChars, resultLength);
  TUrl parsed(base);
  std::u16string plainBase = toUtf16(static_cast<LPCSTR>(parsed.simpleUrlString()));
  // Cloned because the next step changes an option, which must not reach the information held by
  // parsed. Each way out below has to Delete the clone.
  TExtendedUrlInfo* info = parsed.getExtendedInfo() ? parsed.getExtendedInfo()->clone() : nullptr;
  if (info) static_cast<TPelinorUrlInfo*>(info)->clearOption("root");  // combined URLs are never root documents
  bool keepPlain = false;
  // In browser mode the prefix asks for a plain result: "embed:a.gif" is combined as "a.gif" and
  // returned without internal information.
  if ((flags & ICU_BROWSER_MODE) && rel.rfind(u"embed:", 0) == 0) {
    rel.erase(0, 6);
    keepPlain = true;
  }
  std::vector<char16_t> buffer(4096);
  DWORD length = 0;
  HRESULT hr = CoInternetCombineUrl(plainBase.c_str(), rel.c_str(), flags, buffer.data(), DWORD(buffer.size()), &length,
                                    reserved);
  // 4096 characters are tried first. If the system reports a greater length, one more call is made
  // with exactly that size.
  if (hr == S_FALSE && length > buffer.size()) {
    buffer.resize(length);
    hr = CoInternetCombineUrl(plainBase.c_str(), rel.c_str(), flags, buffer.data(), DWORD(buffer.size()), &length,
                              reserved);
  }
  if (hr != S_OK) {
    if (info) info->Delete();
    if (result && resultChars) result[0] = 0;
    if (hr == S_FALSE) *resultLength = length;
    return hr;
  }
  std::u16string combined(buffer.data());
  // An empty result is still a success, with length 0; no internal information is put in front of
  // nothing.
  if (combined.empty()) {
    if (info) info->Delete();
    if (result && resultChars) result[0] = 0;
    *resultLength = 0;
    return hr;
  }
  std::u16string out = combined;
  if (info && !keepPlain && !isScriptOrMail(combined)) out = withInfo(combined, info);
  if (info) info->Delete();
  return deliver(out, result, resultChars, resultLength);
}

STDMETHODIMP TPelinorProtocol::CompareUrl(LPCWSTR url1, LPCWSTR url2, DWORD flags) {
  if (!url1 || !url2) return E_POINTER;
  TUrl a(url1), b(url2);
  // Ids are dropped before comparing, so two versions of the same page count as equal. The
  // temporary strings live until the call returns, which keeps their c_str pointers valid.
  return CoInternetCompareUrl(toUtf16(static_cast<LPCSTR>(a.simpleUrlString())).c_str(),
                              toUtf16(static_cast<LPCSTR>(b.simpleUrlString())).c_str(), flags);
}

STDMETHODIMP TPelinorProtocol::QueryInfo(LPCWSTR url, QUERYOPTION option, DWORD flags, LPVOID buffer, DWORD bufferBytes,
                                         DWORD* resultBytes, DWORD reserved) {
  // This test also keeps the index into rows within bounds.
  if (option < QUERY_EXPIRATION_DATE || option > QUERY_IS_SAFE) return INET_E_QUERYOPTION_UNKNOWN;
  if (!url) return E_POINTER;
  TUrl parsed(url);
  std::u16string plain = toUtf16(static_cast<LPCSTR>(parsed.simpleUrlString()));
  DWORD usesNetwork = 0, size = 0;
  // If the system cannot tell, the URL is treated as local and the caches are not consulted.
  if (FAILED(CoInternetQueryInfo(plain.c_str(), QUERY_USES_NETWORK, 0, &usesNetwork, sizeof usesNetwork, &size, 0)))
    usesNetwork = 0;
  auto answer = [&](DWORD value) {
    if (!buffer || bufferBytes < sizeof value) return S_FALSE;
    std::memcpy(buffer, &value, sizeof value);
    if (resultBytes) *resultBytes = sizeof value;
    return S_OK;
  };
  if (option == QUERY_USES_NETWORK) return answer(usesNetwork);
  if (!usesNetwork) {
    HRESULT hr = CoInternetQueryInfo(plain.c_str(), option, flags, buffer, bufferBytes, resultBytes, reserved);
    // Only a failed last-change question about a file URL goes further, to the file's own
    // modification time. If that cannot be had either, the system's error is returned.
    if (SUCCEEDED(hr) || option != QUERY_TIME_OF_LAST_CHANGE || plain.rfind(u"file:", 0) != 0) return hr;
    TUrl file(plain.c_str());
    struct stat st;
    if (bufferBytes < sizeof(SYSTEMTIME) || !buffer || stat(file.getFile(), &st) != 0) return hr;
    filetimeToSystem(st.st_mtime, static_cast<SYSTEMTIME*>(buffer));
    if (resultBytes) *resultBytes = sizeof(SYSTEMTIME);
    return S_OK;
  }
  struct Row {
    DWORD required;
    bool lookup;
  };
  // Indexed by option, with entry 0 as filler because the options start at 1. A required size of
  // 16 is a SYSTEMTIME and 4 is a DWORD; 0 leaves the size check to the system call.
  static const Row rows[] = {{0, false},  {16, true}, {16, true}, {0, true}, {0, true},  {0, false}, {0, false},
                             {4, true},   {4, false}, {4, true},  {4, false}, {4, true}, {4, true}, {0, false}, {0, false}};
  const Row& row = rows[option];
  if (bufferBytes < row.required) return S_FALSE;
  IPelinorCacheEntry* entry = nullptr;
  // The caches are asked with url as given, id included, while the system gets the plain form. A
  // failed lookup counts as not cached.
  if (row.lookup && (FAILED(CacheGetEntry(url, u"Network", &entry, 1)) || !entry)) entry = nullptr;
  HRESULT hr;
  switch (option) {
    case QUERY_EXPIRATION_DATE: {
      BSTR expires = nullptr;
      SYSTEMTIME when{};
      BSTR name = SysAllocString(u"Expires");
      // The stored header wins only if it is present and parses as a date; otherwise the system is
      // asked.
      bool have = entry && SUCCEEDED(entry->GetHeader(name, 0, &expires)) && expires &&
                  InternetTimeToSystemTime(narrow(expires), &when, 0);
      SysFreeString(name);
      SysFreeString(expires);
      if (have) {
        std::memcpy(buffer, &when, sizeof when);
        if (resultBytes) *resultBytes = sizeof when;
        hr = S_OK;
      } else {
        hr = CoInternetQueryInfo(plain.c_str(), option, flags, buffer, bufferBytes, resultBytes, reserved);
      }
      break;
    }
    case QUERY_IS_CACHED:
    case QUERY_IS_CACHED_OR_MAPPED:
      hr = answer(entry ? 1 : 0);
      break;
    case QUERY_USES_CACHE:
      hr = answer(1);
      break;
    default:
      hr = CoInternetQueryInfo(plain.c_str(), option, flags, buffer, bufferBytes, resultBytes, reserved);
  }
  // The cases break instead of returning so that they all pass this release.
  if (entry) entry->Release();
  return hr;
}
