// The cache factory: activation by ProgID, registration, the per-user keys of the first start, named caches.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Platform/Com/Guid.h"
#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Version.h"
#include "tests/Net/Cache/CacheFixture.h"
#include "tests/support/TestHome.h"
#include "tests/support/VersionBlock.h"

using namespace cachetest;

namespace {

// Tests the cache factory against the per-user registry keys that name each cache's folder.
// readText and setText look at and prepare those keys, while named and pathOf fetch a cache by
// name and ask for its folder. What the module does on its first start happens once per process,
// so tests that depend on it pass their body to inOwnProcess, and keys meant to be found at that
// start must be written before the fixture's SetUp. Failures in readText come back as marker texts
// such as "<no key>", so a single comparison covers them.
std::string readText(HKEY root, const std::string& path, const char* name) {
  HKEY key;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[2048];
  DWORD size = sizeof buf, type = 0;
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<no value>";
  // The "d" keeps a number apart from a text of the same digits: the DWORD 1 reads as "d1", the
  // string "1" as "1".
  if (type == REG_DWORD) return "d" + std::to_string(*reinterpret_cast<DWORD*>(buf));
  // The stored size counts the closing zero, which is dropped here; a value of size 0 has none and
  // reads as empty.
  return std::string(buf, size ? size - 1 : 0);
}

// Creates the key if it is missing and opens it otherwise. If that fails, the assertion leaves
// only this function and the calling test runs on.
void setText(const std::string& path, const char* name, const std::string& text) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
}

const std::string kCache = "Software\\Tomelo\\NetLib\\Cache";

// The module's first start and its table of named caches belong to the process: tests of them run
// in a process of their own (the test program started again for this test, with a new home).
template <class Body>
void inOwnProcess(Body body) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In this style googletest starts the test program again and runs the test from its beginning up
  // to the exit check. SetUp therefore runs in the child too, and the body sees the child's own
  // fixture.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failures recorded in the child are unknown to the parent, so the exit code carries them: 1 if
  // any check failed, else 0. _Exit skips the normal shutdown, flushing included, which is why the
  // output is flushed just before it.
  EXPECT_EXIT(
      {
        body();
        std::fflush(stdout);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

class Factory : public CacheTest {
 protected:
  CComPtr<IUnknown> named(const char* name, HRESULT expected = S_OK) {
    CComPtr<IUnknown> cache;
    EXPECT_EQ(factory_->GetCache(CComBSTR(name), &cache), expected) << name;
    return cache;
  }
  // An empty pointer, or an object that is no cache, leaves the path null and gives the text utf8
  // makes of null, so a failed lookup does not crash the comparison.
  std::string pathOf(IUnknown* unknown) {
    CComQIPtr<IPelinorCache> cache(unknown);
    CComBSTR path;
    if (cache) cache->get_Path(&path);
    return utf8(path);
  }
};

// Keys a user edited before the module first ran.
class FactoryWithKeys : public Factory {
 protected:
  void SetUp() override {
    edited_ = tomelo::test::makeTempDir("edited") + "/";
    // This has to come before Factory::SetUp, so that the key is already there when the module
    // first starts.
    setText(kCache + "\\Network", "AbsolutePath", edited_);
    Factory::SetUp();
  }
  std::string edited_;
};

}  // namespace

TEST_F(Factory, RegistersTheClassUnderBothProgIds) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Tomelo.Net.CacheFactory", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TCacheFactory);
  ASSERT_EQ(CLSIDFromProgID(u"Tomelo.Net.CacheFactory.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TCacheFactory);
  std::string key = "CLSID\\" + tomelo::com::guidToString(CLSID_TCacheFactory) + "\\InprocServer32";
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, key, "ThreadingModel"), "both");
  // A null name reads the key's default value, which holds the path of the module.
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, key, nullptr), tomelo::test::binDir() + "/TLCache.so");
  // The program registers a server at start when its version block asks for it.
  std::string module = tomelo::test::binDir() + "/TLCache.so";
  EXPECT_TRUE(tomelo::test::versionBlockHas(module, "OLESelfRegister"));
}

TEST_F(Factory, FirstStartWritesTheKeysOfTheStandardCaches) {
  inOwnProcess([&] {
    char user[1024];
    DWORD size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    std::string install = std::string(getenv("XDG_DATA_HOME")) + "/Tomelo/Users/" + user + "/Application Data";
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kCache, nullptr), "Persistent multi-version cache");
    // An empty text means that the key exists and its default value is set but empty; a missing
    // value would read as "<no value>".
    EXPECT_EQ(readText(HKEY_CURRENT_USER, "Software\\Tomelo", nullptr), "");
    for (const char* name : {"Network", "Filter"}) {
      EXPECT_EQ(readText(HKEY_CURRENT_USER, kCache + "\\" + name, "AbsolutePath"), install + "/Cache/" + name + "/");
      EXPECT_EQ(readText(HKEY_CURRENT_USER, kCache + "\\" + name, "AddExtension"), "d1");
    }
    auto network = named("Network");
    EXPECT_EQ(pathOf(network), install + "/Cache/Network/");
    EXPECT_TRUE(fileExists(install + "/Cache/Network/cache.db"));
    CComQIPtr<IPelinorCacheMode> mode(network);
    ASSERT_TRUE(mode);
    LONG m = 0;
    mode->get_Mode(&m);
    // The mode follows from AddExtension, written as 1 at the first start. Beginning with 0 shows
    // that get_Mode really stored it.
    EXPECT_EQ(m, 1);
  });
}

TEST_F(FactoryWithKeys, EditedKeysAreNeverRewritten) {
  inOwnProcess([&] {
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kCache + "\\Network", "AbsolutePath"), edited_);
    // One key found under the cache's root is enough to stop the defaults: neither the missing
    // value of Network nor the whole key of Filter is filled in.
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kCache + "\\Network", "AddExtension"), "<no value>");
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kCache + "\\Filter", "AbsolutePath"), "<no key>");
    auto network = named("Network");
    EXPECT_EQ(pathOf(network), edited_);
    CComQIPtr<IPelinorCacheMode> mode(network);
    ASSERT_TRUE(mode);
    LONG m = 9;
    mode->get_Mode(&m);
    // Without AddExtension the mode is 0; the 9 before the call keeps that apart from a mode never
    // stored.
    EXPECT_EQ(m, 0);
    named("Filter", E_FAIL);
  });
}

TEST_F(Factory, NamedCaches) {
  inOwnProcess([&] {
    auto first = named("Network");
    auto second = named("Network");
    // Both pointers are held, so equal addresses mean one shared cache and not memory used again.
    EXPECT_EQ(first.p, second.p);
    // Names compare with their letter case; the registry key is the same one.
    auto lower = named("network");
    EXPECT_NE(lower.p, first.p);
    EXPECT_EQ(pathOf(lower), pathOf(first));

    std::string a = tomelo::test::makeTempDir("a") + "/", b = tomelo::test::makeTempDir("b") + "/";
    EXPECT_EQ(factory_->CreateCache(CComBSTR("Mine"), CComBSTR(a.c_str())), S_OK);
    // A name already in use keeps its cache: the second folder is ignored, as the path read next
    // shows.
    EXPECT_EQ(factory_->CreateCache(CComBSTR("Mine"), CComBSTR(b.c_str())), S_FALSE);
    EXPECT_EQ(pathOf(named("Mine")), a);
    // With no folder given, the name needs a registry key to supply one. An empty folder text,
    // tried below, fails just the same.
    EXPECT_EQ(factory_->CreateCache(CComBSTR("Unknown"), nullptr), E_FAIL);
    named("Unknown", E_FAIL);
    setText(kCache + "\\Empty", "AbsolutePath", "");
    named("Empty", E_FAIL);
    IUnknown* untouched = nullptr;
    EXPECT_EQ(factory_->GetCache(CComBSTR("Network"), nullptr), E_INVALIDARG);
    (void)untouched;
  });
}

TEST_F(Factory, FolderTextsAreUsedAsTheyAre) {
  // Also keeps the change of the current folder in that process.
  inOwnProcess([&] {
    std::string base = tomelo::test::makeTempDir("texts");
    // Without a final "/" the database lies beside the folder.
    setText(kCache + "\\Sibling", "AbsolutePath", base + "/sib");
    // The folder text and "cache.db" are joined as they stand, so ".../sib" gives
    // ".../sibcache.db".
    EXPECT_EQ(pathOf(named("Sibling")), base + "/sib");
    EXPECT_TRUE(fileExists(base + "/sibcache.db"));
    // "Path" alone is relative to the current folder.
    ASSERT_EQ(chdir(base.c_str()), 0);
    setText(kCache + "\\Relative", "Path", "rel/");
    // The path is reported as it was written and not made absolute, though the file check below
    // uses the full one.
    EXPECT_EQ(pathOf(named("Relative")), "rel/");
    EXPECT_TRUE(fileExists(base + "/rel/cache.db"));
  });
}
