// Cache access through a stand-in cache server registered under the cache factory's class.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "Os/Utils/CacheAccess.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Net/WinInet.h"
#include "tests/Os/Utils/TestPelinorProtocol.h"
#include "Platform/Win32/Module.h"
#include "tests/support/TestHome.h"

namespace {

// Callers pass wide(...).c_str() straight into a call: the temporary string lives until the end of
// that full expression, so the pointer must not be stored.
std::u16string wide(const std::string& text) { return tomelo::com::toUtf16(text); }

std::string internetDate(time_t when) {
  struct tm utc;
  gmtime_r(&when, &utc);
  SYSTEMTIME st{};
  // struct tm counts years from 1900 and months from 0, while SYSTEMTIME holds calendar values: 94
  // and 10 become 1994 and 11.
  st.wYear = WORD(utc.tm_year + 1900), st.wMonth = WORD(utc.tm_mon + 1), st.wDay = WORD(utc.tm_mday);
  st.wHour = WORD(utc.tm_hour), st.wMinute = WORD(utc.tm_min), st.wSecond = WORD(utc.tm_sec);
  char text[INTERNET_RFC1123_BUFSIZE];
  InternetTimeFromSystemTimeA(&st, INTERNET_RFC1123_FORMAT, text, sizeof text);
  return text;
}

class CacheAccess : public testing::Test {
 protected:
  void SetUp() override {
    // The stand-in lives beside the tests: their folder is the program folder while it is used.
    const char* before = std::getenv("TOMELO_PROGRAM_DIR");
    // The value is copied because setenv may invalidate the pointer getenv returned.
    programDirBefore_ = before ? before : "";
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::testsDir().c_str(), 1);
    // S_OK rather than S_FALSE is demanded, so COM must not be initialised on this thread yet: the
    // previous test's TearDown has to have balanced its call.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // The last argument true registers the module and false unregisters it. It is registered again
    // for each test because one of them takes the registration away.
    ASSERT_EQ(tomelo::com::registerServerModule(tomelo::test::testsDir() + "/FakeCacheServer.so", true), S_OK);
  }
  void TearDown() override {
    // The stand-in's caches belong to the process: the next test starts from empty ones.
    if (HMODULE fake = GetModuleHandle("FakeCacheServer.so"))
      if (auto forget = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(fake, "FakeCacheServerForget"))))
        forget();
    CoUninitialize();
    // An empty saved value stands for a variable that was unset or empty; both end up unset.
    if (programDirBefore_.empty())
      unsetenv("TOMELO_PROGRAM_DIR");
    else
      setenv("TOMELO_PROGRAM_DIR", programDirBefore_.c_str(), 1);
  }
  std::string programDirBefore_;

  // Stores a version of the URL in the named cache with the given headers (name, value pairs).
  void store(const char* cacheName, const std::string& url, std::initializer_list<std::pair<const char*, std::string>> headers) {
    // The cache comes from the same GetCache the tests exercise, so what is stored here is in the
    // object the tested functions will find.
    CComPtr<IPelinorCache> cache;
    ASSERT_EQ(GetCache(wide(cacheName).c_str(), &cache), S_OK);
    CComPtr<IPelinorCacheEntry> entry;
    CComBSTR text(url.c_str());
    ASSERT_EQ(cache->CreateEntry(text, &entry), S_OK);
    // Headers must be set before Commit: afterwards the entry is no longer writable, SetHeader
    // answers S_FALSE and the assertion fails.
    for (const auto& [name, value] : headers) {
      CComBSTR n(name), v(value.c_str());
      ASSERT_EQ(entry->SetHeader(n, v), S_OK);
    }
    // Commit adds the X-Url-ID header from the id in the URL when the headers have none, and
    // versionOf reads it back to tell versions apart.
    ASSERT_EQ(entry->Commit(), S_OK);
  }

  // The X-Url-ID of the entry the call gives, or the call's failure.
  std::string versionOf(const char* url, LONG flags, const char16_t* cacheName = u"Network") {
    CComPtr<IPelinorCacheEntry> entry;
    HRESULT hr = CacheGetEntry(wide(url).c_str(), cacheName, &entry, flags);
    // The failure is written as signed decimal text, so one table column can hold ids and
    // failures: E_FAIL, 0x80004005, becomes <-2147467259>.
    if (FAILED(hr)) return "<" + std::to_string(hr) + ">";
    CComBSTR id;
    // The id is stored as hex text; the single digits used in these tests read the same in
    // decimal.
    entry->GetHeader(CComBSTR("X-Url-ID"), 0, &id);
    return tomelo::com::toUtf8(static_cast<BSTR>(id));
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it lasts for the
  // whole test.
  tomelo::test::TestPelinorProtocol protocol;
};

TEST_F(CacheAccess, GetCacheHandsOutNamedCachesAndPassesFailuresOn) {
  CComPtr<IPelinorCache> network, again, filter;
  EXPECT_EQ(GetCache(u"Network", &network), S_OK);
  EXPECT_EQ(GetCache(u"Network", &again), S_OK);
  // The same name must give the same object; otherwise a version stored through one pointer could
  // be missed through another.
  EXPECT_EQ(network.p, again.p);
  EXPECT_EQ(GetCache(u"Filter", &filter), S_OK);
  EXPECT_NE(network.p, filter.p);
  // The non-null start value proves that a failing call clears the pointer. It has to be a raw
  // pointer, since a CComPtr would call Release on address 1.
  IPelinorCache* none = reinterpret_cast<IPelinorCache*>(1);
  EXPECT_EQ(GetCache(u"Other", &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GetCache(u"Network", nullptr), E_INVALIDARG);
  IPelinorCacheEntry* entry = nullptr;
  EXPECT_EQ(CacheGetEntry(u"pelinor:(id=1)http://h/", u"Other", &entry, 1), E_FAIL);
  EXPECT_EQ(CacheGetEntry(u"pelinor:(id=1)http://h/", u"Network", nullptr, 1), E_INVALIDARG);
}

TEST_F(CacheAccess, WithoutTheServerTheActivationFailureComesBack) {
  // SetUp has already registered the module, so this takes the class away before anything is
  // activated. The next test's SetUp registers it again.
  ASSERT_EQ(tomelo::com::registerServerModule(tomelo::test::testsDir() + "/FakeCacheServer.so", false), S_OK);
  CComPtr<IPelinorCache> cache;
  EXPECT_EQ(GetCache(u"Network", &cache), REGDB_E_CLASSNOTREG);
  CComBSTR mime;
  EXPECT_EQ(CacheGetMime(u"pelinor:(id=1)http://h/", &mime), REGDB_E_CLASSNOTREG);
}

TEST_F(CacheAccess, EntriesByVersionId) {
  store("Network", "pelinor:(id=5)http://h/a.htm", {});
  // The spelling differs in the root option and the scheme's case, yet this is a second version of
  // the same URL, and the newest one.
  store("Network", "pelinor:(id=6,root)HTTP://h/a.htm", {});
  // Bit 1 demands the exact version, so flags 1 and 3 both fail for id 7. Flags 2 alone try the
  // version and then fall back to the newest, giving 6. Flags 0 ignore the id: asking for 5 gives
  // 6 as well. A URL that was never stored fails even then.
  struct Case {
    const char* url;
    LONG flags;
    const char* want;
  } cases[] = {
      {"pelinor:(id=5)http://h/a.htm", 1, "5"},
      {"pelinor:(id=5,root)http://H/a.htm", 1, "5"},
      {"pelinor:(id=6)http://h/a.htm", 3, "6"},
      {"pelinor:(id=7)http://h/a.htm", 1, "<-2147467259>"},  // E_FAIL
      {"pelinor:(id=7)http://h/a.htm", 3, "<-2147467259>"},
      {"pelinor:(id=7)http://h/a.htm", 2, "6"},
      {"pelinor:(id=5)http://h/a.htm", 0, "6"},
      {"http://h/a.htm", 1, "<-2147024809>"},  // E_INVALIDARG: no version id to ask for
      {"http://h/a.htm", 3, "<-2147024809>"},
      {"http://h/a.htm", 2, "<-2147024809>"},
      {"http://h/a.htm", 0, "6"},
      {"pelinor:(id=5)http://h/b.htm", 0, "<-2147467259>"},
  };
  for (const Case& c : cases) EXPECT_EQ(versionOf(c.url, c.flags), c.want) << c.url << " flags " << c.flags;
}

TEST_F(CacheAccess, MimeTypeOfAVersion) {
  // The parameters after the semicolon are not part of the expected answer, text/html.
  store("Network", "pelinor:(id=5)http://h/a.htm", {{"Content-Type", "text/html; charset=utf-8"}});
  // This version has a header but no type, which is answered with S_FALSE and a null string rather
  // than a failure.
  store("Network", "pelinor:(id=6)http://h/a.htm", {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}});
  CComBSTR mime;
  EXPECT_EQ(CacheGetMime(u"pelinor:(id=5)http://h/a.htm", &mime), S_OK);
  EXPECT_EQ(tomelo::com::toUtf8(static_cast<BSTR>(mime)), "text/html");
  BSTR none = SysAllocString(u"stale");
  SysFreeString(none);
  none = nullptr;
  EXPECT_EQ(CacheGetMime(u"pelinor:(id=6)http://h/a.htm", &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(CacheGetMime(u"http://h/a.htm", &none), E_INVALIDARG);
  EXPECT_EQ(CacheGetMime(u"pelinor:(id=5)http://h/other.htm", &none), E_FAIL);
  EXPECT_EQ(CacheGetMime(u"pelinor:(id=5)http://h/a.htm", nullptr), E_INVALIDARG);
}

TEST_F(CacheAccess, FreshnessOfCachedLocalFiles) {
  std::string file = tomelo::test::makeTempDir("pages") + "/page.htm";
  // The stream closes at the end of the statement, so the modification time is settled before stat
  // reads it.
  std::ofstream(file) << "<p>";
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  const std::string url = "file://" + file;
  store("Network", "pelinor:(id=1)" + url, {{"Date", internetDate(info.st_mtime)}});
  // The date text drops the fraction of a second, so the gap to the real modification time is at
  // least 4 and less than 5 seconds. X-Local-Date is used because this entry has no Date.
  store("Network", "pelinor:(id=2)" + url, {{"X-Local-Date", internetDate(info.st_mtime - 4)}});
  // Ten seconds lie outside the allowance, so the same file counts as changed since it was cached.
  store("Network", "pelinor:(id=3)" + url, {{"Date", internetDate(info.st_mtime - 10)}});
  store("Network", "pelinor:(id=4)http://h/a.htm", {{"Date", internetDate(0)}});
  store("Network", "pelinor:(id=5)file:///no/such/file.htm", {{"Date", internetDate(0)}});
  struct Case {
    std::string url;
    HRESULT hr;
    LONG state;
  } cases[] = {
      {"pelinor:(id=1)" + url, S_OK, kCacheFresh},
      {"pelinor:(id=2)" + url, S_OK, kCacheFresh},  // within the five seconds allowed
      {"pelinor:(id=3)" + url, S_OK, kCacheStale},
      {"pelinor:(id=4)http://h/a.htm", S_OK, kCacheUndecided},
      {"pelinor:(id=5)file:///no/such/file.htm", E_FAIL, kCacheUndecided},
      {"pelinor:(id=9)" + url, E_FAIL, -1},
      {url, E_INVALIDARG, -1},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows whether the state was written. An unknown version or a plain URL
    // fails before that and leaves -1, while the missing file fails after the entry has set the
    // state to undecided.
    LONG state = -1;
    EXPECT_EQ(CacheCheckUrlFreshness(wide(c.url).c_str(), &state), c.hr) << c.url;
    EXPECT_EQ(state, c.state) << c.url;
  }
  EXPECT_EQ(CacheCheckUrlFreshness(wide(url).c_str(), nullptr), E_INVALIDARG);
}

TEST_F(CacheAccess, LocalAccessibilityFromTheSchemeAndTheCaches) {
  const std::string file = "file://" + tomelo::test::makeTempDir("local") + "/doc.htm";
  // This URL goes into both caches, yet the expected flags name just the network cache: a hit
  // there is enough and the filter cache is not reported as well.
  store("Network", "pelinor:(id=1)http://h/both.htm", {});
  store("Filter", "pelinor:(id=1)http://h/both.htm", {});
  store("Filter", "pelinor:(id=1)http://h/converted.doc", {});
  store("Network", "pelinor:(id=1)http://h/plain.htm", {});
  store("Network", "pelinor:(id=1)" + file, {});
  struct Case {
    std::string url;
    DWORD flags;
  } cases[] = {
      {"http://h/nowhere.htm", kDocNotAccessible},
      {"pelinor:(id=1)http://h/nowhere.htm", kDocNotAccessible},
      {"pelinor:(id=1)http://h/both.htm", kDocAccessible | kDocInNetworkCache},
      {"pelinor:(id=1)http://h/converted.doc", kDocAccessible | kDocInFilterCache},
      // Flags 3 ask for the exact version, so another version or a plain URL finds nothing: the scheme decides.
      {"pelinor:(id=2)http://h/converted.doc", kDocNotAccessible},
      {"http://h/plain.htm", kDocNotAccessible},
      {"file:///home/ann/doc.htm", kDocAccessible | kDocLocalScheme},
      {"pelinor:(id=1)" + file, kDocAccessible | kDocLocalScheme | kDocInNetworkCache},
      {"x-own://h/a", kDocNotAccessible | kDocLocalScheme},  // neither question answered
      {"about:blank", kDocAccessible | kDocLocalScheme},
  };
  for (const Case& c : cases) {
    DWORD flags = 0;
    // The call succeeds for a document that is not accessible too: the answer is in the flags, not
    // in the result code.
    EXPECT_EQ(CheckDocumentLocalAccessibility(wide(c.url).c_str(), &flags), S_OK) << c.url;
    EXPECT_EQ(flags, c.flags) << c.url;
  }
  EXPECT_EQ(CheckDocumentLocalAccessibility(u"http://h/", nullptr), E_INVALIDARG);
}

}  // namespace
