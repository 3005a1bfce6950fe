// URL-moniker helpers: the per-process protocol information by scheme and the built-in combination, parsing and queries.
#include "Platform/Net/UrlMon.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/UrlText.h"

using namespace tomelo::net;
using tomelo::com::toUtf16;
using tomelo::com::toUtf8;

namespace {

// Keeps a locked map from scheme to handler and answers URL calls from it. Combining, parsing,
// querying and comparing borrow the handler through InfoOf for the length of the call and return
// its answer, unless that is the default-action code. For combining and parsing, the built-in
// rules then work on UTF-8 text, and deliver turns the result back into UTF-16 for the caller's
// buffer. The handlers' URL methods run without the registry lock, so they may look up or register
// schemes themselves.
struct InfoRegistry {
  std::mutex lock;
  std::map<std::string, IInternetProtocolInfo*> byScheme;  // lower-case scheme, one reference each
};

InfoRegistry& infos() {
  static InfoRegistry* registry = new InfoRegistry;  // outlives every static that might release into it
  return *registry;
}

// Releases the registered information when the call is done.
struct InfoOf {
  // FindProtocolInfo has already added the reference that the destructor gives back; a text
  // without a scheme skips the lookup.
  explicit InfoOf(const std::string& scheme) : info(scheme.empty() ? nullptr : FindProtocolInfo(toUtf16(scheme).c_str())) {}
  ~InfoOf() {
    if (info) info->Release();
  }
  // A copy would release the same reference twice.
  InfoOf(const InfoOf&) = delete;
  InfoOf& operator=(const InfoOf&) = delete;
  IInternetProtocolInfo* info;
};

// The size passed in counts the terminator, the length reported on success does not. "ftp" needs 4
// places: with 3 the answer is S_FALSE and length 4, with 4 it is S_OK and length 3. A buffer that
// is too small is left unwritten.
HRESULT deliver(const std::string& text, LPWSTR result, DWORD chars, DWORD* length) {
  std::u16string wide = toUtf16(text);
  DWORD needed = static_cast<DWORD>(wide.size() + 1);
  if (chars < needed) {
    *length = needed;
    return S_FALSE;
  }
  std::memcpy(result, wide.c_str(), needed * sizeof(char16_t));
  *length = needed - 1;
  return S_OK;
}

CanonOptions shellOptions(DWORD flags) {
  CanonOptions o;
  o.decode = (flags & URL_UNESCAPE) != 0;
  o.spacesOnly = (flags & URL_ESCAPE_SPACES_ONLY) != 0;
  // Decoding switches escaping off unless blanks are to be escaped as well. With both flags
  // "%41%20" decodes to "A " and is written as "A%20".
  o.encode = !o.decode || o.spacesOnly;
  o.percentToo = (flags & URL_ESCAPE_PERCENT) != 0;
  o.simplify = (flags & URL_DONT_SIMPLIFY) == 0;
  o.keepExtra = (flags & URL_DONT_ESCAPE_EXTRA_INFO) != 0;
  return o;
}

struct SchemeFacts {
  const char* scheme;
  DWORD usesNetwork;
  DWORD canNavigate;
};
const SchemeFacts kFacts[] = {
    {"http", 1, 1}, {"https", 1, 1}, {"ftp", 1, 1}, {"gopher", 1, 1},
    {"file", 0, 1}, {"res", 0, 1},   {"about", 0, 1},
};

}  // namespace

namespace tomelo::net {

HRESULT RegisterProtocolInfo(LPCWSTR scheme, IInternetProtocolInfo* info) {
  if (!scheme || !*scheme) return E_INVALIDARG;
  std::string key = lower(toUtf8(scheme));
  IInternetProtocolInfo* old = nullptr;
  // The new reference is taken before the old one is dropped, so registering the same object again
  // cannot bring its count to zero in between.
  if (info) info->AddRef();
  {
    std::lock_guard<std::mutex> guard(infos().lock);
    auto it = infos().byScheme.find(key);
    if (it != infos().byScheme.end()) {
      old = it->second;
      infos().byScheme.erase(it);
    }
    // With a null info the erased entry is not replaced, which is all that unregistering takes.
    if (info) infos().byScheme[key] = info;
  }
  if (old) old->Release();  // outside the lock: a release may call back into the registry
  return S_OK;
}

// Answers S_OK also for a scheme that has no entry.
HRESULT UnregisterProtocolInfo(LPCWSTR scheme) { return RegisterProtocolInfo(scheme, nullptr); }

IInternetProtocolInfo* FindProtocolInfo(LPCWSTR scheme) {
  if (!scheme) return nullptr;
  std::string key = lower(toUtf8(scheme));
  std::lock_guard<std::mutex> guard(infos().lock);
  auto it = infos().byScheme.find(key);
  if (it == infos().byScheme.end()) return nullptr;
  // The reference is added under the lock; otherwise another thread could replace the entry and
  // release the last reference before the caller has its own.
  it->second->AddRef();
  return it->second;
}

}  // namespace tomelo::net

STDAPI CoInternetCombineUrl(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD resultChars,
                            DWORD* resultLength, DWORD reserved) {
  if (!base || !relative || !result || !resultLength) return E_POINTER;
  std::string baseText = toUtf8(base);
  InfoOf handler(schemeOf(baseText));
  if (handler.info) {
    HRESULT hr = handler.info->CombineUrl(base, relative, flags, result, resultChars, resultLength, reserved);
    // Any other answer is final, failures and S_FALSE included.
    if (hr != INET_E_DEFAULT_ACTION) return hr;
  }
  CanonOptions o = shellOptions(flags);
  std::string combined, out;
  if (!resolveUrl(baseText, toUtf8(relative), o.simplify, combined) || !canonicalizeUrl(combined, o, out))
    return INET_E_INVALID_URL;
  return deliver(out, result, resultChars, resultLength);
}

STDAPI CoInternetParseUrl(LPCWSTR url, PARSEACTION action, DWORD flags, LPWSTR result, DWORD resultChars,
                          DWORD* resultLength, DWORD reserved) {
  if (!url || !result || !resultLength) return E_POINTER;
  std::string text = toUtf8(url);
  InfoOf handler(schemeOf(text));
  if (handler.info) {
    HRESULT hr = handler.info->ParseUrl(url, action, flags, result, resultChars, resultLength, reserved);
    if (hr != INET_E_DEFAULT_ACTION) return hr;
  }
  UrlSplit u;
  // The split comes before the action is looked at, so a text without a scheme gives
  // INET_E_INVALID_URL even for an action that would give E_NOTIMPL.
  if (!splitUrl(text, u)) return INET_E_INVALID_URL;
  std::string out;
  switch (action) {
    case PARSE_CANONICALIZE:
      if (!canonicalizeUrl(text, shellOptions(flags), out)) return INET_E_INVALID_URL;
      break;
    case PARSE_SCHEMA:
      // The scheme as written in the URL; its case is not changed here.
      out = u.scheme;
      break;
    case PARSE_DOMAIN: {
      Authority a;
      if (!u.hasAuthority || !splitAuthority(u.authority, a) || a.host.empty()) return INET_E_INVALID_URL;
      out = a.host;
      break;
    }
    default:
      return E_NOTIMPL;
  }
  return deliver(out, result, resultChars, resultLength);
}

STDAPI CoInternetQueryInfo(LPCWSTR url, QUERYOPTION option, DWORD flags, LPVOID buffer, DWORD bufferBytes,
                           DWORD* resultBytes, DWORD reserved) {
  if (!url || !buffer) return E_POINTER;
  std::string scheme = schemeOf(toUtf8(url));
  InfoOf handler(scheme);
  if (handler.info) {
    HRESULT hr = handler.info->QueryInfo(url, option, flags, buffer, bufferBytes, resultBytes, reserved);
    if (hr != INET_E_DEFAULT_ACTION) return hr;
  }
  const SchemeFacts* facts = nullptr;
  for (const SchemeFacts& f : kFacts)
    if (iequals(scheme, f.scheme)) facts = &f;
  // The scheme is checked before the option and the option before the buffer size, so an unknown
  // scheme hides the other two errors.
  if (!facts) return INET_E_UNKNOWN_PROTOCOL;
  if (option != QUERY_USES_NETWORK && option != QUERY_CAN_NAVIGATE) return INET_E_QUERYOPTION_UNKNOWN;
  if (bufferBytes < sizeof(DWORD)) return E_FAIL;
  DWORD answer = option == QUERY_USES_NETWORK ? facts->usesNetwork : facts->canNavigate;
  // Copied as bytes, because the caller's buffer need not be aligned for a DWORD.
  std::memcpy(buffer, &answer, sizeof answer);
  if (resultBytes) *resultBytes = sizeof answer;
  return S_OK;
}

STDAPI CoInternetCompareUrl(LPCWSTR url1, LPCWSTR url2, DWORD flags) {
  if (!url1 || !url2) return E_POINTER;
  InfoOf handler(schemeOf(toUtf8(url1)));
  if (handler.info) {
    HRESULT hr = handler.info->CompareUrl(url1, url2, flags);
    if (hr != INET_E_DEFAULT_ACTION) return hr;
  }
  return std::u16string_view(url1) == std::u16string_view(url2) ? S_OK : S_FALSE;
}

STDAPI CoInternetGetSecurityUrl(LPCWSTR url, LPWSTR* securityUrl, PSUACTION action, DWORD) {
  if (!url || !securityUrl) return E_POINTER;
  *securityUrl = nullptr;
  std::string text = toUtf8(url);
  // Each unwrapping must change the scheme; a handful of layers is more than any URL has.
  for (int layer = 0; layer < 4; ++layer) {
    std::string scheme = schemeOf(text);
    if (scheme.empty()) return INET_E_INVALID_URL;
    InfoOf handler(scheme);
    if (!handler.info) break;
    char16_t buffer[4096];
    DWORD length = 0;
    std::u16string wide = toUtf16(text);
    HRESULT hr = handler.info->ParseUrl(wide.c_str(), PARSE_SECURITY_URL, 0, buffer, 4096, &length, 0);
    // Here INET_E_DEFAULT_ACTION is no special case: any answer but S_OK ends the unwrapping and
    // keeps the text reached so far.
    if (hr != S_OK) break;
    std::string inner = toUtf8(std::u16string(buffer));
    if (inner.empty() || iequals(schemeOf(inner), scheme)) break;
    text = inner;
  }
  // The loop checks a text only at the start of a layer; this catches one without a scheme that
  // the last layer brought in.
  if (schemeOf(text).empty()) return INET_E_INVALID_URL;
  UrlSplit u;
  if (action == PSU_SECURITY_URL_ONLY && splitUrl(text, u) && u.hasAuthority && !u.authority.empty()) {
    Authority a;
    if (splitAuthority(u.authority, a) && !a.host.empty()) {
      text = u.scheme + "://" + a.host + (a.port >= 0 ? ":" + std::to_string(a.port) : std::string()) + "/";
    }
  }
  std::u16string out = toUtf16(text);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((out.size() + 1) * sizeof(char16_t)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, out.c_str(), (out.size() + 1) * sizeof(char16_t));
  *securityUrl = copy;
  return S_OK;
}

namespace tomelo::net {

bool CombineUrl(const std::u16string& base, const std::u16string& relative, std::u16string& out) {
  // The spare 64 places cover a few escapes. Each escaped byte takes three characters, so a longer
  // result is possible and leads to the second call below.
  std::u16string buffer(base.size() + relative.size() + 64, u'\0');
  DWORD length = 0;
  HRESULT hr = CoInternetCombineUrl(base.c_str(), relative.c_str(), 0, buffer.data(), DWORD(buffer.size()), &length, 0);
  if (hr == S_FALSE) {
    buffer.assign(length + 1, u'\0');
    hr = CoInternetCombineUrl(base.c_str(), relative.c_str(), 0, buffer.data(), DWORD(buffer.size()), &length, 0);
  }
  if (hr != S_OK) return false;
  // On success the length leaves out the terminator, so this cuts the string to the URL itself.
  // `out` is written only after that, so it may be the same string as base or relative.
  buffer.resize(length);
  out = std::move(buffer);
  return true;
}

}  // namespace tomelo::net
