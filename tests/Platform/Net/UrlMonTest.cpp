// URL-moniker helpers: combination, parsing and queries, and the protocol information registered by scheme.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Platform/Com/ComText.h"
#include "Platform/Net/UrlMon.h"

namespace {

using tomelo::com::toUtf16;
using tomelo::com::toUtf8;

// Checks URL combination, parsing and queries, first under the built-in rules and then with a
// handler registered for a scheme. combine() runs one combination through a fixed buffer and turns
// a result other than S_OK into its number in angle brackets, so a failed table row shows the
// code. TestInfo is the handler: it counts calls and references, and can be switched to decline.
// Registration is shared state found by scheme name, so a test that registers a TestInfo also
// unregisters it before that stack object goes away.
std::string combine(const std::string& base, const std::string& relative, DWORD flags, HRESULT* hr = nullptr) {
  char16_t buffer[256];
  DWORD length = 0;
  HRESULT r = CoInternetCombineUrl(toUtf16(base).c_str(), toUtf16(relative).c_str(), flags, buffer, 256, &length, 0);
  if (hr) *hr = r;
  // S_FALSE is a success code that means the buffer was too small, so SUCCEEDED would let the
  // unfilled buffer be read below.
  if (r != S_OK) return "<" + std::to_string(r) + ">";
  EXPECT_EQ(length, std::char_traits<char16_t>::length(buffer));
  return toUtf8(buffer);
}

// The flags decide what happens to the same relative text: "<x>" stays as it is when only spaces
// are escaped and becomes "%3Cx%3E" with no flags, and "../x" keeps its dots only under
// URL_DONT_SIMPLIFY. A relative part with its own scheme, such as "javascript:go()", replaces the
// base completely.
TEST(CoInternetCombineUrl, ResolvesWithTheShellFlags) {
  struct Case {
    const char* base;
    const char* relative;
    DWORD flags;
    const char* want;
  } cases[] = {
      {"http://a/b/c.htm", "d e.htm", URL_ESCAPE_SPACES_ONLY, "http://a/b/d%20e.htm"},
      {"http://a/b/c.htm", "<x>", URL_ESCAPE_SPACES_ONLY, "http://a/b/<x>"},
      {"http://a/b/c.htm", "<x>", 0, "http://a/b/%3Cx%3E"},
      {"http://a/b/c.htm", "../x", URL_DONT_SIMPLIFY, "http://a/b/../x"},
      {"http://a/b/c.htm", "../x", URL_ESCAPE_SPACES_ONLY, "http://a/x"},
      {"http://a/b/c.htm", "x?a b", URL_DONT_ESCAPE_EXTRA_INFO, "http://a/b/x?a b"},
      {"http://a/b/c.htm", "x%20y", URL_UNESCAPE, "http://a/b/x y"},
      {"ftp://h/d/f.txt", "g.txt", 0, "ftp://h/d/g.txt"},
      {"file:///home/a/b.htm", "img/c.gif", URL_ESCAPE_SPACES_ONLY, "file:///home/a/img/c.gif"},
      {"res:///opt/t/S.plr/23/10015", "10016", URL_ESCAPE_SPACES_ONLY, "res:///opt/t/S.plr/23/10016"},
      {"http://a/b/c.htm", "javascript:go()", URL_ESCAPE_SPACES_ONLY, "javascript:go()"},
  };
  for (const Case& c : cases) EXPECT_EQ(combine(c.base, c.relative, c.flags), c.want) << c.base << " + " << c.relative;

  // A base must have a scheme and a path to resolve against; script text and a bare relative path
  // have not, and both give the same error.
  HRESULT hr = S_OK;
  combine("javascript:go()", "a.htm", 0, &hr);
  EXPECT_EQ(hr, INET_E_INVALID_URL);
  combine("a/b.htm", "c.htm", 0, &hr);
  EXPECT_EQ(hr, INET_E_INVALID_URL);
}

TEST(CoInternetCombineUrl, AsksForALargerBufferWithSFalse) {
  char16_t small[8];
  DWORD length = 0;
  EXPECT_EQ(CoInternetCombineUrl(u"http://a/b/", u"cdef", 0, small, 8, &length, 0), S_FALSE);
  EXPECT_EQ(length, 16u);  // "http://a/b/cdef" and the terminator
  // Exactly the size asked for above, 15 characters and the terminator, so a bounds check that is
  // off by one would fail here. On success the length no longer counts the terminator.
  char16_t enough[16];
  EXPECT_EQ(CoInternetCombineUrl(u"http://a/b/", u"cdef", 0, enough, 16, &length, 0), S_OK);
  EXPECT_EQ(length, 15u);
  EXPECT_EQ(CoInternetCombineUrl(nullptr, u"x", 0, enough, 16, &length, 0), E_POINTER);
}

// Handles "pelinor" URLs by unwrapping the prefix, as the internal protocol does; counts its references.
struct TestInfo : IInternetProtocolInfo {
  // Starts at 1 for the test's own reference, so a count of 2 means that the registry holds one.
  std::atomic<ULONG> refs{1};
  int combines = 0, queries = 0;
  // When set, ParseUrl and CombineUrl decline and the caller falls back on the built-in rules.
  bool defaultAction = false;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The comma operator clears the out pointer first and then returns the error.
    if (riid != IID_IUnknown && riid != IID_IInternetProtocolInfo) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Never deletes at zero, because the tests keep these objects on the stack.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP ParseUrl(LPCWSTR, PARSEACTION action, DWORD, LPWSTR result, DWORD chars, DWORD* length, DWORD) override {
    if (action != PARSE_SCHEMA || defaultAction) return INET_E_DEFAULT_ACTION;
    // Differs from the real scheme, so a test can tell the handler's answer from the built-in one.
    std::u16string text = u"inner";
    // Equality is too small as well, since the terminator needs a place: 5 characters of room for
    // "inner" gives S_FALSE and a length of 6.
    if (chars <= text.size()) return *length = DWORD(text.size() + 1), S_FALSE;
    std::char_traits<char16_t>::copy(result, text.c_str(), text.size() + 1);
    *length = DWORD(text.size());
    return S_OK;
  }
  STDMETHODIMP CombineUrl(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD chars, DWORD* length,
                          DWORD) override {
    // Counted before the decision to decline, so a declined call counts too.
    ++combines;
    if (defaultAction) return INET_E_DEFAULT_ACTION;
    std::string b = toUtf8(base);
    size_t close = b.find(')');
    std::u16string inner = toUtf16(b.substr(close + 1)), prefix = toUtf16(b.substr(0, close + 1));
    DWORD innerLength = 0;
    // The inner URL has a scheme of its own, so this call goes to the rules for http and does not
    // come back here. The result buffer serves as scratch space.
    HRESULT hr = CoInternetCombineUrl(inner.c_str(), relative, flags, result, chars, &innerLength, 0);
    if (hr != S_OK) return hr;
    // Builds the text in a string of its own before writing, because the result buffer is both the
    // source of the inner URL and the destination.
    std::u16string out = prefix + std::u16string(result, innerLength);
    // Checked again because the inner URL may have fitted where prefix and URL together do not.
    if (chars <= out.size()) return *length = DWORD(out.size() + 1), S_FALSE;
    std::char_traits<char16_t>::copy(result, out.c_str(), out.size() + 1);
    *length = DWORD(out.size());
    return S_OK;
  }
  STDMETHODIMP CompareUrl(LPCWSTR, LPCWSTR, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInfo(LPCWSTR, QUERYOPTION option, DWORD, LPVOID buffer, DWORD bytes, DWORD* used, DWORD) override {
    ++queries;
    // The answer is a DWORD, so fewer than four bytes cannot hold it.
    if (option != QUERY_USES_NETWORK || bytes < 4) return INET_E_DEFAULT_ACTION;
    *static_cast<DWORD*>(buffer) = 0;
    if (used) *used = 4;
    return S_OK;
  }
};

TEST(ProtocolInfo, CombinationAndQueriesGoThroughTheSchemesHandler) {
  TestInfo info;
  ASSERT_EQ(tomelo::net::RegisterProtocolInfo(u"pelinor", &info), S_OK);
  EXPECT_EQ(info.refs, 2u);

  EXPECT_EQ(combine("pelinor:(id=20)http://a/b/c.htm", "../d e.htm", URL_ESCAPE_SPACES_ONLY),
            "pelinor:(id=20)http://a/d%20e.htm");
  // The scheme is matched without regard to case, and the prefix comes back as it was written.
  EXPECT_EQ(combine("PELINOR:(id=20)http://a/b/c.htm", "x.htm", 0), "PELINOR:(id=20)http://a/b/x.htm");
  EXPECT_EQ(info.combines, 2);
  EXPECT_EQ(combine("http://a/b.htm", "c.htm", 0), "http://a/c.htm");
  EXPECT_EQ(info.combines, 2);

  // Starts at 7 so that the 0 expected below can only come from the handler.
  DWORD answer = 7, used = 0;
  EXPECT_EQ(CoInternetQueryInfo(u"pelinor:(id=1)http://a/", QUERY_USES_NETWORK, 0, &answer, 4, &used, 0), S_OK);
  EXPECT_EQ(answer, 0u);
  EXPECT_EQ(CoInternetQueryInfo(u"pelinor:(id=1)http://a/", QUERY_CAN_NAVIGATE, 0, &answer, 4, &used, 0),
            INET_E_UNKNOWN_PROTOCOL);  // the handler defers, and no rule knows the scheme

  char16_t out[32];
  DWORD length = 0;
  EXPECT_EQ(CoInternetParseUrl(u"pelinor:x", PARSE_SCHEMA, 0, out, 32, &length, 0), S_OK);
  EXPECT_EQ(toUtf8(out), "inner");

  // From here the handler declines. Parsing still succeeds, but with the real scheme in place of
  // "inner".
  info.defaultAction = true;
  HRESULT hr = S_OK;
  combine("pelinor:(id=20)http://a/b/c.htm", "d.htm", 0, &hr);
  EXPECT_EQ(hr, INET_E_INVALID_URL);  // the built-in rules cannot resolve inside the prefix
  EXPECT_EQ(CoInternetParseUrl(u"pelinor:x", PARSE_SCHEMA, 0, out, 32, &length, 0), S_OK);
  EXPECT_EQ(toUtf8(out), "pelinor");

  ASSERT_EQ(tomelo::net::UnregisterProtocolInfo(u"Pelinor"), S_OK);
  EXPECT_EQ(info.refs, 1u);
  EXPECT_EQ(tomelo::net::FindProtocolInfo(u"pelinor"), nullptr);
  // The handler would answer again if it were asked, so the failure shows that it is no longer
  // reached. The count stays at 3: two combinations that worked and one declined.
  info.defaultAction = false;
  combine("pelinor:(id=20)http://a/b/c.htm", "d.htm", 0, &hr);
  EXPECT_EQ(hr, INET_E_INVALID_URL);
  EXPECT_EQ(info.combines, 3);
}

TEST(ProtocolInfo, RegisteringAgainReplacesAndReleasesTheOldOne) {
  TestInfo first, second;
  ASSERT_EQ(tomelo::net::RegisterProtocolInfo(u"x-test", &first), S_OK);
  ASSERT_EQ(tomelo::net::RegisterProtocolInfo(u"X-TEST", &second), S_OK);
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(second.refs, 2u);
  IInternetProtocolInfo* found = tomelo::net::FindProtocolInfo(u"x-Test");
  EXPECT_EQ(found, &second);
  // FindProtocolInfo hands out a reference that the caller must release; without this the count at
  // the end would be 2.
  found->Release();
  EXPECT_EQ(tomelo::net::RegisterProtocolInfo(u"", &first), E_INVALIDARG);
  tomelo::net::UnregisterProtocolInfo(u"x-test");
  EXPECT_EQ(second.refs, 1u);
}

TEST(CoInternetQueryInfo, BuiltInSchemeFacts) {
  struct Case {
    const char16_t* url;
    QUERYOPTION option;
    HRESULT hr;
    DWORD answer;
  } cases[] = {
      {u"http://a/", QUERY_USES_NETWORK, S_OK, 1},      {u"HTTPS://a/", QUERY_USES_NETWORK, S_OK, 1},
      {u"ftp://a/b", QUERY_CAN_NAVIGATE, S_OK, 1},      {u"file:///home/a", QUERY_USES_NETWORK, S_OK, 0},
      {u"file:///home/a", QUERY_CAN_NAVIGATE, S_OK, 1}, {u"res:///opt/m/23/1", QUERY_USES_NETWORK, S_OK, 0},
      {u"about:blank", QUERY_USES_NETWORK, S_OK, 0},
      {u"x-own://a/", QUERY_USES_NETWORK, INET_E_UNKNOWN_PROTOCOL, 99},
      {u"no scheme", QUERY_USES_NETWORK, INET_E_UNKNOWN_PROTOCOL, 99},
      {u"http://a/", QUERY_IS_CACHED, INET_E_QUERYOPTION_UNKNOWN, 99},
  };
  for (const Case& c : cases) {
    // Preset to 99 so that a failing query can be seen to leave the answer untouched.
    DWORD answer = 99, used = 0;
    EXPECT_EQ(CoInternetQueryInfo(c.url, c.option, 0, &answer, sizeof answer, &used, 0), c.hr) << toUtf8(c.url);
    EXPECT_EQ(answer, c.answer) << toUtf8(c.url);
  }
  DWORD answer = 0;
  // Two bytes cannot hold the DWORD answer, so even a known scheme and option fail.
  EXPECT_EQ(CoInternetQueryInfo(u"http://a/", QUERY_USES_NETWORK, 0, &answer, 2, nullptr, 0), E_FAIL);
}

TEST(CoInternetParseUrl, BuiltInActions) {
  struct Case {
    const char16_t* url;
    PARSEACTION action;
    DWORD flags;
    HRESULT hr;
    const char* want;
  } cases[] = {
      {u"HTTP://Host.org:81/a/../b c", PARSE_CANONICALIZE, 0, S_OK, "http://host.org:81/b%20c"},
      {u"http://h/a%20b", PARSE_CANONICALIZE, URL_UNESCAPE, S_OK, "http://h/a b"},
      {u"ftp://h/x", PARSE_SCHEMA, 0, S_OK, "ftp"},
      {u"http://ann@Host.org:81/a", PARSE_DOMAIN, 0, S_OK, "Host.org"},
      {u"file:///home/a", PARSE_DOMAIN, 0, INET_E_INVALID_URL, nullptr},
      {u"no scheme", PARSE_SCHEMA, 0, INET_E_INVALID_URL, nullptr},
      {u"http://h/", PARSE_FRIENDLY, 0, E_NOTIMPL, nullptr},
  };
  for (const Case& c : cases) {
    char16_t out[128];
    DWORD length = 0;
    EXPECT_EQ(CoInternetParseUrl(c.url, c.action, c.flags, out, 128, &length, 0), c.hr) << toUtf8(c.url);
    // After a failure the buffer may never have been written, so it is read only when a text is
    // expected.
    if (c.want) {
      EXPECT_EQ(toUtf8(out), c.want);
    }
  }
}

}  // namespace
