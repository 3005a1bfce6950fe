// The background filtering engine: which URLs it loads, the converted copy it leaves, and a quit request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Data/Utils/TBackgroundFilteringEngine.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/CacheAccess.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/WinUser.h"
#include "tests/support/TestHome.h"

namespace fs = std::filesystem;

namespace {

// Checks what the filtering engine does with a URL by looking into two caches afterwards: "Filter"
// for converted copies and "Network" for pages. The fixture registers the server modules, starts
// the network object and makes a folder for documents. A test then seeds a cache with store or
// copies a document, calls filter, and reads the result back through entry and body. The answer of
// filter alone can't tell a load from a skipped one, since both give 0.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A failed lookup gives a null pointer, so a test can compare the result with nullptr.
CComPtr<IPelinorCacheEntry> entry(const std::string& url, const char16_t* cache) {
  CComPtr<IPelinorCacheEntry> e;
  if (FAILED(CacheGetEntry(tomelo::com::toUtf16(url).c_str(), cache, &e, 2))) e.Release();
  return e;
}

std::string body(const std::string& url, const char16_t* cache) {
  CComPtr<IPelinorCacheEntry> e = entry(url, cache);
  CComBSTR path;
  if (!e || FAILED(e->GetLocalFile(&path)) || !path) return "<none>";
  return readFile(tomelo::com::toUtf8(path.m_str));
}

void store(const std::string& url, const char16_t* cacheName, const std::string& bytes, const char* type) {
  CComPtr<IPelinorCache> cache;
  ASSERT_EQ(GetCache(cacheName, &cache), S_OK);
  CComPtr<IPelinorCacheEntry> e;
  ASSERT_EQ(cache->CreateEntry(CComBSTR(url.c_str()), &e), S_OK);
  e->SetHeader(CComBSTR("Content-Type"), CComBSTR(type));
  CComBSTR path;
  e->GetLocalFile(&path);
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // Commit.
  std::ofstream(tomelo::com::toUtf8(path.m_str), std::ios::binary) << bytes;
  ASSERT_EQ(e->Commit(), S_OK);
}

class BackgroundFiltering : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    std::string bin = tomelo::test::binDir();
    setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
    for (const char* server : {"TLCache.so", "TLNet.so", "TLPFilter.so"})
      ASSERT_EQ(tomelo::com::registerServerModule(bin + "/" + server, true), S_OK) << server;
    ASSERT_EQ(network_.CoCreateInstance(CLSID_TNetworkInit), S_OK);
    ASSERT_EQ(network_->Init(), S_OK);
    folder_ = tomelo::test::makeTempDir("documents");
  }
  void TearDown() override {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);  // the view ends itself
    network_->Uninit();
    // Released by hand because the member would otherwise outlive CoUninitialize and let go of its
    // object after COM has ended.
    network_.Release();
    CoUninitialize();
  }
  // copy_file throws when the target exists, so a test can copy each name once.
  std::string copyFixture(const char* name) {
    std::string path = folder_ + "/" + name;
    fs::copy_file(tomelo::test::sourceDir() + "/tests/Net/MimeFilter/fixtures/" + name, path);
    return "file://" + path;
  }
  static bool haveConverter() { return fs::exists("/usr/bin/soffice"); }

  CComPtr<INetworkInit> network_;
  std::string folder_;
};

TEST_F(BackgroundFiltering, WhatNeedsNoConversionIsNotLoaded) {
  EXPECT_EQ(TBackgroundFilteringEngine::filter(CString()), 1);
  std::string converted = copyFixture("two.rtf");
  // This text differs from what the document says, so a second conversion would show as a changed
  // body.
  store(converted, u"Filter", "<html>converted before</html>", "text/html");
  std::string page = "http://example.com/page.rtf";
  store(page, u"Network", "<html>a page</html>", "text/html");
  std::string plain = "file://" + folder_ + "/notes.txt";
  std::ofstream(folder_ + "/notes.txt") << "text";
  for (const std::string& url : {converted, page, plain, "file://" + folder_ + "/missing.rtf"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(TBackgroundFilteringEngine::filter(url.c_str()), 0);
  }
  EXPECT_EQ(body(converted, u"Filter"), "<html>converted before</html>");
  EXPECT_EQ(entry(page, u"Filter"), nullptr);
  EXPECT_EQ(entry(plain, u"Filter"), nullptr);
}

TEST_F(BackgroundFiltering, ALocalDocumentIsLoadedAndItsConvertedCopyIsCachedWhenTheCallReturns) {
  if (!haveConverter()) GTEST_SKIP() << "LibreOffice is not installed: the document cannot be converted";
  std::string url = copyFixture("two.rtf");
  EXPECT_EQ(TBackgroundFilteringEngine::filter(url.c_str()), 0);
  // Read without any waiting: the copy has to be in the cache by the time filter returns.
  std::string page = body(url, u"Filter");
  EXPECT_NE(page.find("Hello RTF world."), std::string::npos) << page;
  CComPtr<IPelinorCacheEntry> e = entry(url, u"Filter");
  ASSERT_TRUE(e);
  CComBSTR type;
  e->GetHeader(CComBSTR("Content-Type"), 0, &type);
  EXPECT_EQ(tomelo::com::toUtf8(type.m_str), "text/html");
}

TEST_F(BackgroundFiltering, AQuitRequestDuringTheLoadEndsTheCallAndStaysForTheThreadsLoop) {
  std::string url = copyFixture("pic.bmp");
  // Posted before the call, so the quit request is already pending when the engine starts to load.
  PostQuitMessage(0);
  EXPECT_EQ(TBackgroundFilteringEngine::filter(url.c_str()), 0);
  MSG msg;
  bool quit = false;
  // Other messages may come before WM_QUIT; the loop ends at an empty queue or after 100 of them.
  for (int i = 0; i < 100 && !quit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) quit = msg.message == WM_QUIT;
  EXPECT_TRUE(quit);
}

}  // namespace
