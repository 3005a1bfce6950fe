// The Web book's file table and references over a cache fixture, the disk rule, relative paths and script texts.
#include <gtest/gtest.h>

#include <regex>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLPageContext.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "tests/Data/Exchange/DHtml/WebBookSession.h"

namespace {

using tlshare::test::readAll;
using tlshare::test::writeText;

// "Network" and "Filter" entries; the type is the entry's Content-Type (none when null).
void store(const char* url, const char* cacheName, const std::string& body, const char* type) {
  CComPtr<IPelinorCache> cache;
  ASSERT_EQ(GetCache(CComBSTR(cacheName), &cache), S_OK);
  CComPtr<IPelinorCacheEntry> entry;
  ASSERT_EQ(cache->CreateEntry(CComBSTR(url), &entry), S_OK);
  if (type) entry->SetHeader(CComBSTR("Content-Type"), CComBSTR(type));
  CComBSTR path;
  entry->GetLocalFile(&path);
  writeText(path.ToUtf8(), body);
  ASSERT_EQ(entry->Commit(), S_OK);
}

class FileTable : public tlshare::test::WebBookSession {
 protected:
  FileTable() {
    static const bool types = [] {
      TSystemMimeHelper().RegisterExtension("image/gif", ".gif");
      TSystemMimeHelper().RegisterExtension("image/png", ".png");
      return true;
    }();
    (void)types;
    store("http://fixture.test/a.gif", "Network", "GIF-a", "image/gif");
    store("http://fixture.test/both.png", "Network", "network copy", "image/png");
    store("http://fixture.test/both.png", "Filter", "filter copy", "image/png");
    store("http://fixture.test/page", "Network", "<html>page</html>", nullptr);
    store("http://fixture.test/frame.htm", "Network", "<html>frame</html>", "text/html");
  }

  TDHTMLExportManager manager;
};

TEST_F(FileTable, CachedFilesAndTheirTypes) {
  const std::string disk = tomelo::test::makeTempDir("disk") + "/local.gif";
  writeText(disk, "disk");
  struct Case {
    std::string url, body, type;
  } cases[] = {
      {"http://fixture.test/both.png", "filter copy", "image/png"},  // the Filter cache first
      {"http://fixture.test/a.gif", "GIF-a", "image/gif"},
      {"http://fixture.test/page", "<html>page</html>", "text/html"},  // no type, no extension: ".htm"
      {"http://fixture.test/missing.gif", "", ""},
      {"file://" + disk, "", ""},  // no folder allowed: the disk is not read
  };
  for (const Case& c : cases) {
    CString file, type;
    EXPECT_EQ(manager.findCachedFile(c.url.c_str(), file, type), !c.body.empty()) << c.url;
    EXPECT_EQ(c.body.empty() ? std::string() : readAll(std::string(file)), c.body) << c.url;
    EXPECT_EQ(std::string(type), c.type) << c.url;
  }
  CString file, type;
  EXPECT_TRUE(manager.findCachedFile(("file://" + disk).c_str(), file, type,
                                     std::filesystem::path(disk).parent_path().string().c_str()));
  EXPECT_EQ(std::string(file), disk);
  EXPECT_EQ(std::string(type), "image/gif");
}

TEST_F(FileTable, ReferencesShareOneNamePerPictureAndGiveEachPageItsOwn) {
  TDHTMLResourceTable* table = manager.getFileTable();
  TDHTMLPageContext first, second;
  CString a1, a2, p1, p2, missing;
  EXPECT_EQ(manager.localReferenceForUrl("http://fixture.test/a.gif", "", &first, a1), 0);
  EXPECT_EQ(manager.localReferenceForUrl("http://fixture.test/a.gif", "", &second, a2), 0);
  EXPECT_EQ(std::string(a1), std::string(a2));
  EXPECT_EQ(table->getCount(), 1) << "one image URL from two pages: one entry";
  EXPECT_TRUE(std::regex_match(std::string(a1), std::regex(R"(\./[a-z0-9_]{6}\.gif)"))) << a1;

  EXPECT_EQ(manager.localReferenceForUrl("http://fixture.test/page", "", &first, p1), 0);
  EXPECT_EQ(manager.localReferenceForUrl("http://fixture.test/page", "", &second, p2), 0);
  EXPECT_NE(std::string(p1), std::string(p2)) << "one HTML URL twice: two files";
  ASSERT_EQ(table->getCount(), 3);
  CString pageFile, copyFile, name;
  table->getEntry(1, pageFile, name);
  table->getEntry(2, copyFile, name);
  EXPECT_NE(std::string(pageFile), std::string(copyFile)) << "the body wanted under two names is copied";
  EXPECT_EQ(std::string(copyFile).rfind(std::string(manager.getWorkFolder()), 0), 0u) << copyFile;
  EXPECT_EQ(readAll(std::string(copyFile)), "<html>page</html>");

  first.frameMap.put(TUrl::canonicalizedUrlString("http://fixture.test/frame.htm", true), "webbook/frame01.htm");
  CString frame;
  EXPECT_EQ(manager.localReferenceForUrl("http://fixture.test/frame.htm", "", &first, frame), 0);
  EXPECT_EQ(std::string(frame), "./frame01.htm");
  EXPECT_EQ(table->getCount(), 3) << "a frame already saved adds nothing";

  EXPECT_EQ(manager.localReferenceForUrl("http://fixture.test/missing.gif", "", &first, missing), 1);
  EXPECT_TRUE(missing.IsEmpty());
}

TEST_F(FileTable, NamesAreFreshUniqueAndLowerCase) {
  TDHTMLResourceTable* table = manager.getFileTable();
  const std::string file = tomelo::test::makeTempDir("names") + "/x";
  writeText(file, "x");
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    CString name;
    table->newName("SAME KEY", "image/gif", "", name);
    ASSERT_TRUE(std::regex_match(std::string(name), std::regex(R"(webbook/[a-z0-9_]{6}\.gif)"))) << name;
    EXPECT_TRUE(names.insert(std::string(name)).second) << "never one the table holds: " << name;
    table->addFile((file + std::to_string(i)).c_str(), name, "");
  }
  CString bare;
  table->newName("key", "application/x-no-such-type", "", bare);
  EXPECT_TRUE(std::regex_match(std::string(bare), std::regex(R"(webbook/[a-z0-9_]{6})"))) << bare;
}

// The names a key draws from a fixed seed, in order, each added before the next draw.
TEST_F(FileTable, NamesDrawnForAKeyStayTheSame) {
  TDHTMLResourceTable* table = manager.getFileTable();
  table->setDrawSeed(7);
  const std::string dir = tomelo::test::makeTempDir("drawn");
  struct Case {
    const char *key, *type, *suffix, *name;
  } cases[] = {
      {"http://pictures.test/a.gif", "image/gif", "", "webbook/bkxrya.gif"},
      {"http://pictures.test/a.gif", "image/gif", "", "webbook/uafc7a.gif"},
      {"http://pictures.test/a.gif", "image/gif", "", "webbook/xtmrfq.gif"},
      {"HTTP://Pictures.test/A.GIF", "image/gif", "", "webbook/_kj4fw.gif"},
      {"http://pictures.test/b.png", "image/png", "_t", "webbook/e6c6xq_t.png"},
      {"http://pictures.test/c", "", "", "webbook/5dn_ea"},
  };
  int i = 0;
  for (const Case& c : cases) {
    CString name;
    table->newName(c.key, c.type, c.suffix, name);
    EXPECT_EQ(std::string(name), c.name) << c.key;
    const std::string file = dir + "/" + std::to_string(i++);
    writeText(file, "x");
    table->addFile(file.c_str(), name, c.key);
  }
  // Indexes are ranks among the entries still held, as the zip's renaming removes them one by one.
  const std::string third = dir + "/2";
  EXPECT_EQ(table->findLocalFile(third.c_str()), 2);
  ASSERT_TRUE(table->removeEntry(0));
  EXPECT_EQ(table->findLocalFile(third.c_str()), 1);
  EXPECT_EQ(table->findLocalFile((dir + "/0").c_str()), -1);
  EXPECT_FALSE(table->hasName("webbook/bkxrya.gif"));
  CString file, name;
  ASSERT_TRUE(table->getEntry(0, file, name));
  EXPECT_EQ(std::string(name), "webbook/uafc7a.gif");
  ASSERT_TRUE(table->removeEntry(4));
  EXPECT_EQ(table->getCount(), 4);
  EXPECT_FALSE(table->getEntry(4, file, name));
  ASSERT_TRUE(table->getEntry(3, file, name));
  EXPECT_EQ(std::string(name), "webbook/e6c6xq_t.png");
}

TEST_F(FileTable, ASourceUnderTwoNamesHasNoName) {
  TDHTMLResourceTable* table = manager.getFileTable();
  const std::string dir = tomelo::test::makeTempDir("two");
  writeText(dir + "/one", "1");
  writeText(dir + "/two", "2");
  table->addFile((dir + "/one").c_str(), "webbook/one.gif", "http://x.test/p.gif");
  CString name = "unchanged";
  EXPECT_TRUE(table->lookupName("HTTP://X.TEST/P.GIF", "image/gif", "", name));
  EXPECT_EQ(std::string(name), "webbook/one.gif") << "sources compare without regard to case";
  table->addFile((dir + "/two").c_str(), "webbook/two.gif", "http://x.test/p.gif");
  name = "unchanged";
  EXPECT_FALSE(table->lookupName("http://x.test/p.gif", "image/gif", "", name));
  EXPECT_EQ(std::string(name), "unchanged");
  table->addFile((dir + "/one").c_str(), "WEBBOOK/ONE.GIF", "");
  EXPECT_EQ(table->getCount(), 2) << "a file already under that name is not added again";
  table->addFile("", "webbook/x", "");
  table->addFile((dir + "/one").c_str(), "", "");
  EXPECT_EQ(table->getCount(), 2);
  CString file;
  EXPECT_FALSE(table->getEntry(2, file, name));
  EXPECT_FALSE(table->removeEntry(2));
  EXPECT_TRUE(table->removeEntry(0));
  EXPECT_EQ(table->getCount(), 1);
}

// A page's file: picture is copied only from the page's own folder (and below) when the page came from the disk.
TEST_F(FileTable, TheDiskIsReadOnlyForAFilePageAndBelowItsFolder) {
  const std::string home = tomelo::test::makeTempDir("private");
  writeText(home + "/secret.gif", "secret");
  const std::string site = tomelo::test::makeTempDir("site");
  std::filesystem::create_directories(site + "/pictures");
  writeText(site + "/page.htm", "<img src=pictures/dot.gif>");
  writeText(site + "/pictures/dot.gif", "dot");
  TDHTMLPageContext webPage, diskPage;
  webPage.contentUrl = "http://fixture.test/page";
  diskPage.contentUrl = ("file://" + site + "/page.htm").c_str();
  struct Case {
    TDHTMLPageContext* page;
    std::string url;
    int result;
  } cases[] = {
      {&webPage, "file://" + home + "/secret.gif", 1},
      {&webPage, home + "/secret.gif", 1},
      {nullptr, "file://" + home + "/secret.gif", 1},
      {&diskPage, "file://" + home + "/secret.gif", 1},
      {&diskPage, "file://" + site + "/pictures/../../" + std::filesystem::path(home).filename().string() +
                      "/secret.gif", 1},
      {&diskPage, "file://" + site + "/pictures/dot.gif", 0},
  };
  for (const Case& c : cases) {
    CString reference;
    EXPECT_EQ(manager.localReferenceForUrl(c.url.c_str(), "", c.page, reference), c.result) << c.url;
  }
  ASSERT_EQ(manager.getFileTable()->getCount(), 1);
  CString file, name;
  manager.getFileTable()->getEntry(0, file, name);
  EXPECT_EQ(std::string(file), site + "/pictures/dot.gif");
}

TEST(WebBookReferences, RelativePaths) {
  struct Case {
    const char *from, *to, *reference;
  } cases[] = {
      {"webbook/", "webbook/abc.gif", "./abc.gif"},
      {"webbook", "webbook/abc.gif", "./abc.gif"},
      {"webbook/", "index.htm", "../index.htm"},
      {"", "webbook/abc.gif", "./webbook/abc.gif"},
      {"webbook/deep/", "webbook/abc.gif", "../abc.gif"},
      {"WebBook/", "webbook/abc.gif", "./abc.gif"},
  };
  for (const Case& c : cases) {
    CString reference;
    EXPECT_TRUE(TDHTMLExportManager::relativeReference(c.from, c.to, reference)) << c.from << " " << c.to;
    EXPECT_EQ(std::string(reference), c.reference) << c.from << " " << c.to;
  }
  CString untouched = "kept";
  EXPECT_FALSE(TDHTMLExportManager::relativeReference("webbook/", "", untouched));
  EXPECT_EQ(std::string(untouched), "kept");
}

// What a script literal reads back: the escapes of the export undone the way a script engine does.
std::string unescapeLiteral(const std::string& literal) {
  std::string out;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\') {
      out += literal[i];
      continue;
    }
    const char next = literal[++i];
    if (next == 'r') out += '\r';
    else if (next == 'n') out += '\n';
    else if (next == 'x') out += char(std::stoi(literal.substr(i + 1, 2), nullptr, 16)), i += 2;
    else if (next == 'u') {
      const int code = std::stoi(literal.substr(i + 1, 4), nullptr, 16);
      out += "\xE2\x80";
      out += char(0x80 | (code & 0x3F));
      i += 4;
    } else {
      out += next;
    }
  }
  return out;
}

TEST(WebBookReferences, ScriptTextsReadBackUnchanged) {
  const std::string texts[] = {"plain", "back\\slash", "\\\"quoted\\\"", "it's", "a\r\nb", "line\xE2\x80\xA8sep\xE2\x80\xA9par",
                               "</script><script>alert(1)</script>", "caf\xC3\xA9 \xE2\x80\x99"};
  for (const std::string& text : texts) {
    CString escaped(text.c_str());
    TDHTMLExportManager::escapeForScript(escaped);
    const std::string literal(escaped);
    EXPECT_EQ(literal.find_first_of("\r\n<"), std::string::npos) << literal;
    EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos) << literal;
    for (size_t i = 0; i < literal.size(); ++i) {
      if (literal[i] == '\\') {
        ++i;
        continue;
      }
      EXPECT_TRUE(literal[i] != '"' && literal[i] != '\'') << "an unescaped quote ends the literal: " << literal;
    }
    EXPECT_EQ(unescapeLiteral(literal), text);
  }
  CString sample("a\\\"b");
  TDHTMLExportManager::escapeForScript(sample);
  EXPECT_EQ(std::string(sample), "a\\\\\\\"b") << "the backslash first, then the quote";
}

}  // namespace
