// What the URL helpers answer for internal URLs: combined in the page's version, judged by the plain form.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE  // flock's; the storage lock types follow

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/WinInet.h"
#include "tests/Net/Protocol/NetFixture.h"

namespace nettest {
namespace {

using UrlInfoTest = NetTest;

// Anything but S_OK, so S_FALSE for a short buffer too, turns into the text "failed", which
// matches no expected URL in the tests below.
std::string combine(const char16_t* base, const char16_t* relative, DWORD flags = 0) {
  char16_t out[512];
  DWORD length = 0;
  HRESULT hr = CoInternetCombineUrl(base, relative, flags, out, 512, &length, 0);
  return hr == S_OK ? tomelo::com::toUtf8(out) : "failed";
}

// The base's "(id=5,root)" has to come out as "(id=5)": a resolved link stays with the page's id
// but is no longer marked as its root. A relative URL that brings its own scheme is not given the
// base's prefix, as "(id=9)" shows, and in ICU_BROWSER_MODE an "embed:" wrapper comes off.
TEST_F(UrlInfoTest, CombinedUrlsKeepThePagesIdButNotItsRoot) {
  const char16_t* base = u"pelinor:(id=5,root)http://h.example/a/b.htm";
  struct Case {
    const char16_t* relative;
    DWORD flags;
    const char* combined;
  } cases[] = {
      {u"img/c.gif", 0, "pelinor:(id=5)http://h.example/a/img/c.gif"},
      {u"/top.htm", 0, "pelinor:(id=5)http://h.example/top.htm"},
      {u"javascript:go()", 0, "javascript:go()"},
      {u"mailto:ann@h.example", 0, "mailto:ann@h.example"},
      {u"pelinor:(id=9)http://x.example/", 0, "pelinor:(id=9)http://x.example/"},
      {u"embed:file:///tmp/x.pdf", ICU_BROWSER_MODE, "file:///tmp/x.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(combine(base, c.relative, c.flags), c.combined) << tomelo::com::toUtf8(c.relative);

  // A buffer one character too short for the internal form.
  std::u16string full = tomelo::com::toUtf16(cases[0].combined);
  // The size passed counts the characters without the terminating null, so the text alone would
  // fit but not its end. The call then answers S_FALSE and reports the size to allocate,
  // terminator included.
  char16_t out[512];
  DWORD length = 0;
  EXPECT_EQ(CoInternetCombineUrl(base, u"img/c.gif", 0, out, DWORD(full.size()), &length, 0), S_FALSE);
  EXPECT_EQ(length, full.size() + 1);
}

TEST_F(UrlInfoTest, SecurityAndQueriesAnswerForThePlainUrl) {
  char16_t out[512];
  DWORD length = 0;
  ASSERT_EQ(CoInternetParseUrl(u"pelinor:(id=5,root)http://h.example:8080/a/b.htm", PARSE_SECURITY_URL, 0, out, 512,
                               &length, 0),
            S_OK);
  EXPECT_EQ(tomelo::com::toUtf8(out), "http://h.example:8080/");
  ASSERT_EQ(CoInternetParseUrl(u"pelinor:(id=5)http://h.example/a/b.htm", PARSE_DOMAIN, 0, out, 512, &length, 0), S_OK);
  EXPECT_EQ(tomelo::com::toUtf8(out), "h.example");

  // Stored under id 5 only. The same path under id 6 must therefore count as not cached, although
  // it still uses the cache and the network.
  store(internal("/a.htm", 5), "Network", "stored", "text/html");
  struct Case {
    std::string url;
    QUERYOPTION option;
    DWORD answer;
  } cases[] = {
      {internal("/a.htm", 5), QUERY_IS_CACHED, 1},       {internal("/a.htm", 6), QUERY_IS_CACHED, 0},
      {internal("/a.htm", 6), QUERY_USES_CACHE, 1},      {internal("/a.htm", 6), QUERY_USES_NETWORK, 1},
      {internal("/a.htm", 5), QUERY_IS_CACHED_OR_MAPPED, 1},
      {"pelinor:(id=5)internal://language/10021", QUERY_USES_NETWORK, 0},
  };
  for (const Case& c : cases) {
    // 7 is no valid answer in the table, so a call that returns S_OK without writing its result
    // still fails the comparison.
    DWORD answer = 7, size = 0;
    EXPECT_EQ(CoInternetQueryInfo(tomelo::com::toUtf16(c.url).c_str(), c.option, 0, &answer, sizeof answer, &size, 0), S_OK)
        << c.url;
    EXPECT_EQ(answer, c.answer) << c.url << " option " << c.option;
  }
  DWORD answer = 0, size = 0;
  EXPECT_EQ(CoInternetQueryInfo(u"pelinor:(id=5)http://h.example/", QUERYOPTION(99), 0, &answer, 4, &size, 0),
            INET_E_QUERYOPTION_UNKNOWN);
}

}  // namespace
}  // namespace nettest
