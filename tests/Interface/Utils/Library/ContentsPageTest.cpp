// A chapter's contents page: its tree lines in walk order, escaping, its numbered folder and companions, and the book's logo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TModelNames.h"
#include "Interface/Utils/TChapterModelToHtmlTocExporter.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Module.h"
#include "tests/Interface/Utils/Library/UtilsSession.h"
#include "tests/Os/Utils/TestPelinorProtocol.h"
#include "tests/support/TestHome.h"

namespace {

using tlgui::test::UtilsSession;

// The tests export chapters to a folder of HTML and script files and compare what was written with
// the expected text. A fixture installs a fake branding whose answers are static values, so a test
// sets those before it exports. An exporter's folder disappears with the exporter, so the helpers
// read the files while it is still alive. Reading a file that cannot be opened gives an empty
// string, so checks for presence use a separate helper.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// True for folders as well as files, as the checks for removed export folders need.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The logo a fake branding names: none, a module's resource or an address.
struct FakeBranding final : TTocBranding {
  // The values are static because the factory makes the branding object itself and the test never
  // holds it. They outlive a test, so each test sets the ones it relies on.
  static inline bool logo = false, resource = false;
  static inline std::string module, name, url, mime;
  // Only slot 1 ever offers a logo; any other slot is answered with no.
  bool IsExportingLogo(int slot) override { return slot == 1 && logo; }
  // Chooses the source: true for a named resource in a module, false for the address in url.
  bool IsResImageSource(int) override { return resource; }
  bool GetResImageSourceSpecs(int, CString& n, CString& m, long& type, CString& t) override {
    n = name.c_str();
    m = module.c_str();
    type = 23;
    t = mime.c_str();
    return true;
  }
  bool GetFileImageSourceSpecs(int, CString& path) override {
    path = url.c_str();
    return true;
  }
};

// The logo file the chapter's page names in its logo page ("" for none), and that file's bytes.
struct Logo {
  std::string name, content;
};
// Exports the chapter and picks the logo's file name out of the script line in logo.htm. The two
// bracketed names tell a failed export or a missing line apart from a page that rightly names no
// logo, so a broken export cannot pass as "no logo".
Logo logoOf(TPageModel* chapter) {
  TChapterModelToHtmlTocExporter exporter;
  CString path;
  Logo logo;
  if (!exporter.exportChapter(chapter, path)) return {"<not exported>", ""};
  const std::string logoPage = readAll(std::string(exporter.getFolder()) + "logo.htm");
  std::smatch m;
  if (!std::regex_search(logoPage, m, std::regex("var logo = \"([^\"]*)\""))) return {"<no logo line>", ""};
  logo.name = m[1];
  // The bytes are copied here, before the exporter goes out of scope and takes its folder along.
  // The folder's name ends in a slash, so the file name is simply appended.
  if (!logo.name.empty()) logo.content = readAll(std::string(exporter.getFolder()) + logo.name);
  return logo;
}

// The result includes the dot, and only the last dot counts: "a.b.gif" gives ".gif", a name
// without a dot gives "".
std::string extensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

class ContentsPage : public UtilsSession {
 protected:
  ContentsPage() {
    // The factory is shared by the whole process, so the destructor takes it out again for tests
    // that expect no branding.
    TTocBranding::setFactory([](TBookModel*) -> TTocBranding* { return new FakeBranding; });
    FakeBranding::logo = FakeBranding::resource = false;
  }
  ~ContentsPage() override { TTocBranding::setFactory(nullptr); }

  // The text between the head and the tail of a chapter's page, and the page's folder.
  std::string lines(TPageModel* chapter, std::string* folder = nullptr) {
    // Rebuilds the expected head and tail from the same string resources and arguments, checks
    // that the page starts and ends with them, and returns what lies between. With a page of 100
    // characters, a head of 30 and a tail of 10, that is the 60 characters from offset 30.
    TChapterModelToHtmlTocExporter exporter;
    CString path;
    // EXPECT is used throughout because an ASSERT can only return from a void function.
    EXPECT_TRUE(exporter.exportChapter(chapter, path));
    if (folder) *folder = std::string(exporter.getFolder());
    const std::string page = readAll(std::string(path));
    THTMLString head, tail;
    head.Format(11000, "contents.js", "logo.htm", TChapterModelToHtmlTocExporter::escapeForHtml(chapter->getTitle()));
    tail.Format(11001);
    EXPECT_EQ(page.substr(0, size_t(head.GetLength())), std::string(head));
    EXPECT_GE(page.size(), size_t(head.GetLength() + tail.GetLength()));
    EXPECT_EQ(page.substr(page.size() - size_t(tail.GetLength())), std::string(tail));
    return page.substr(size_t(head.GetLength()), page.size() - size_t(head.GetLength() + tail.GetLength()));
  }
};

TEST(ContentsPageText, ScriptTextsAreEscapedAndHtmlTextsToo) {
  struct Case {
    const char* text;
    const char* script;
    const char* html;
  };
  // In script text "<" becomes \x3C, so a title holding "</script>" cannot end the script element
  // it is written into, while ">" and "&" stay as they are. In HTML text the backslash has no
  // meaning and is left alone, but both kinds of quote are replaced.
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"a\\b", "a\\\\b", "a\\b"},
      {"say \"hi\" 'now'", "say \\\"hi\\\" \\'now\\'", "say &quot;hi&quot; &#39;now&#39;"},
      {"</script><b>", "\\x3C/script>\\x3Cb>", "&lt;/script&gt;&lt;b&gt;"},
      {"A & B", "A & B", "A &amp; B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(TChapterModelToHtmlTocExporter::escapeForScript(c.text)), c.script) << c.text;
    EXPECT_EQ(std::string(TChapterModelToHtmlTocExporter::escapeForHtml(c.text)), c.html) << c.text;
  }
}

TEST_F(ContentsPage, AChapterWithoutPagesGivesOnlyItsMenu) {
  TModelPtr<TChapterModel> empty = newChapter("empty");
  summary_->addPage(empty, true);
  // The trailing space is part of the output: each statement ends with one, and the expected
  // strings in the tests below depend on it.
  EXPECT_EQ(lines(empty), "var menu = new ContentsMenu(); ");
}

TEST_F(ContentsPage, PagesAndSubChaptersAreNumberedTogetherInWalkOrder) {
  TModelPtr<TChapterModel> top = newChapter("top"), b = newChapter("B");
  TModelPtr<TPageModel> a = newPage("A"), c = newPage("C"), d = newPage("D");
  // The tree is A, B with C inside, then D. The walk numbers them 1 to 4, and B takes 2 although
  // its line does not print it, so C shows 3 and D shows 4.
  summary_->addPage(top, true);
  top->addPage(a, true);
  top->addPage(b, true);
  b->addPage(c, true);
  top->addPage(d, true);
  const std::string text = lines(top);
  std::smatch m;
  // The six characters after "m_" are not predictable, so the name is read from the output before
  // the expected text is built around it.
  ASSERT_TRUE(std::regex_search(text, m, std::regex("var (m_[A-Za-z0-9_]{6}) = ")));
  const std::string name = m[1];
  // The index in menu.items counts from 0 within the parent's menu, unlike the page numbers: B is
  // the second item, hence items[1]. The submenu is filled before it is attached, and the parent's
  // own lines then go on.
  EXPECT_EQ(text, "var menu = new ContentsMenu(); menu.page(\"A\", 1, 0); menu.chapter(\"B\"); var " + name +
                      " = new ContentsMenu(); " + name + ".page(\"C\", 3, 0); menu.items[1].menu = " + name +
                      "; menu.page(\"D\", 4, 0); ");
}

TEST_F(ContentsPage, APageWithAnnotationsIsFlaggedInItsLine) {
  TModelPtr<TChapterModel> top = newChapter("top");
  TModelPtr<TPageModel> noted = newPage("noted"), bare = newPage("bare");
  summary_->addPage(top, true);
  top->addPage(noted, true);
  top->addPage(bare, true);
  TModelPtr<TAnnotationModel> mark;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_BOOKMARK_MODEL_NAME, &mark, false));
  // A single bookmark is enough to turn the last argument of the page's line from 0 to 1.
  noted->addAnnotation(mark);
  EXPECT_EQ(lines(top), "var menu = new ContentsMenu(); menu.page(\"noted\", 1, 1); menu.page(\"bare\", 2, 0); ");
}

TEST_F(ContentsPage, EqualTitlesGetTheirOwnMenusAndQuotesAreEscapedInEveryLine) {
  // Two chapters share a title, so a menu name derived from the title alone would collide and the
  // second declaration would take over the first menu.
  TModelPtr<TChapterModel> top = newChapter("<b>\"top\"</b>"), first = newChapter("same"), second = newChapter("same");
  TModelPtr<TPageModel> quoted = newPage("it's a \\ \"page\"");
  summary_->addPage(top, true);
  top->addPage(first, true);
  top->addPage(second, true);
  second->addPage(quoted, true);
  const std::string text = lines(top);  // the head's title is checked HTML-escaped there
  std::vector<std::string> names;
  const std::regex declared("var (m_[A-Za-z0-9_]{6}) = ");
  // Collects the names in the order of their declarations, so names[0] belongs to the first
  // chapter and names[1] to the second.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), declared); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  // Stops here if a name is missing, because both are indexed below.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  // The page is number 3, after the two chapters, and must be written to the second menu. Its
  // apostrophe, backslash and quotes each gain one backslash in the script.
  EXPECT_NE(text.find(names[1] + ".page(\"it\\'s a \\\\ \\\"page\\\"\", 3, 0); "), std::string::npos) << text;
  EXPECT_NE(text.find("menu.items[1].menu = " + names[1] + "; "), std::string::npos) << text;
}

TEST_F(ContentsPage, APageIsNoChapterAndFoldersAreNumberedAndRemoved) {
  // Folder 0 is made beforehand so that the exporter has to pass over a number in use; the first
  // one then gets 1.
  const std::string temp = std::string(TSystemInfo::GetTempPathA());
  ::mkdir((temp + "/0").c_str(), 0700);
  std::string folder;
  {
    TChapterModelToHtmlTocExporter page;
    // The text put in beforehand shows that a failed export empties the path rather than leaving
    // it alone.
    CString path = "kept?";
    EXPECT_FALSE(page.exportChapter(p1_, path));
    EXPECT_TRUE(path.IsEmpty());
    // The refused export still holds its folder while its exporter lives, which is why the second
    // exporter gets 2.
    EXPECT_EQ(std::string(page.getFolder()), temp + "/1/");
    TChapterModelToHtmlTocExporter second;
    EXPECT_TRUE(second.exportChapter(c1_, path));
    folder = std::string(second.getFolder());
    EXPECT_EQ(folder, temp + "/2/");
    // The names of the thirteen companion files are themselves string resources with consecutive
    // ids, and each must exist next to the page.
    for (UINT id = 11010; id <= 11022; ++id) {
      CString name;
      name.LoadString(id);
      EXPECT_TRUE(exists(folder + std::string(name))) << id;
    }
    EXPECT_NE(readAll(folder + "contents.js").find("function drawContents"), std::string::npos);
    EXPECT_NE(readAll(folder + "logo.htm").find("var logo = \"\""), std::string::npos) << "no logo";
  }
  // The block above ended the life of both exporters, and with them their folders, including the
  // one whose export failed.
  EXPECT_FALSE(exists(temp + "/1"));
  EXPECT_FALSE(exists(folder));
  ::rmdir((temp + "/0").c_str());
}

TEST_F(ContentsPage, TheLogoComesFromAPackResourceOrAFileAndNeverFromElsewhere) {
  const std::string program = std::string(TAppInfo().GetPath());
  const std::string elsewhere = std::string(getenv("TOMELO_BIN")) + "/Languages/English.plr";
  // If this pack were missing, the row that expects it to be refused would pass for the wrong
  // reason.
  ASSERT_TRUE(exists(elsewhere));
  const std::string looseFile = std::string(TSystemInfo::GetTempPathA()) + "/logo picture.png";
  // Just the eight signature bytes of a PNG file: the logo is expected to be copied byte for byte,
  // so no complete picture is needed.
  std::ofstream(looseFile, std::ios::binary) << "\x89PNG\r\n\x1a\n";
  struct Case {
    bool resource;
    std::string module, name, url;
    std::string extension, content;  // extension "" for no logo
  };
  // A bare module name and its full path under the program's Languages folder must find the same
  // resource. An absent resource, a pack from another place and a missing file must all give an
  // empty logo name while the export itself succeeds.
  const Case cases[] = {
      {true, "ResTest.plr", "STICKER_CLOSE.GIF", "", ".gif", "GIF89a"},
      {true, program + "/Languages/ResTest.plr", "STICKER_CLOSE.GIF", "", ".gif", "GIF89a"},
      {true, "ResTest.plr", "MISSING.GIF", "", "", ""},
      {true, elsewhere, "#23019", "", "", ""},  // a pack, but not one of the program's folders
      {false, "", "", looseFile, ".png", "\x89PNG\r\n\x1a\n"},
      {false, "", "", "file://" + looseFile, ".png", "\x89PNG\r\n\x1a\n"},
      {false, "", "", "/nowhere/logo.gif", "", ""},
  };
  FakeBranding::logo = true;
  for (const Case& c : cases) {
    FakeBranding::resource = c.resource;
    FakeBranding::module = c.module;
    FakeBranding::name = c.name;
    FakeBranding::url = c.url;
    FakeBranding::mime = "";
    const Logo logo = logoOf(c1_);
    if (c.extension.empty()) {
      EXPECT_EQ(logo.name, "") << c.module << c.url;
      continue;
    }
    // Only the extension is checked, as the rest of the file name is the exporter's choice.
    EXPECT_EQ(extensionOf(logo.name), c.extension) << logo.name;
    EXPECT_EQ(logo.content, c.content) << c.module << c.url;
  }
  std::remove(looseFile.c_str());
}

// A version the network cache holds gives its body file, named for the type the cache recorded ("Filter"
// before "Network"), else for the address's extension.
TEST_F(ContentsPage, ALogoTheCacheHoldsIsItsBodyFileOfTheTypeTheCacheRecorded) {
  const char* before = std::getenv("TOMELO_PROGRAM_DIR");
  // The value is copied at once, because the setenv below may invalidate the pointer getenv
  // returned.
  const std::string programDirBefore = before ? before : "";
  // The stand-in cache lives beside the tests: their folder is the program folder while it is used.
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::testsDir().c_str(), 1);
  const std::string fake = tomelo::test::testsDir() + "/FakeCacheServer.so";
  ASSERT_EQ(tomelo::com::registerServerModule(fake, true), S_OK);
  tomelo::test::TestPelinorProtocol protocol;
  const std::string body = std::string(TSystemInfo::GetTempPathA()) + "/cached body.bin";
  std::ofstream(body, std::ios::binary) << "cached bytes";
  // Creates one entry in the named cache, with all entries sharing the same body file. An empty
  // type leaves the type header out altogether, and the entry is committed only after its headers
  // are set. A failing ASSERT leaves just this lambda, not the test.
  auto store = [&body](const char* cacheName, const std::string& url, const char* type) {
    CComPtr<IPelinorCache> cache;
    ASSERT_EQ(GetCache(tomelo::com::toUtf16(cacheName).c_str(), &cache), S_OK);
    CComPtr<IPelinorCacheEntry> entry;
    ASSERT_EQ(cache->CreateEntry(CComBSTR(url.c_str()), &entry), S_OK);
    if (*type) entry->SetHeader(CComBSTR("X-Mime-Type"), CComBSTR(type));
    entry->SetHeader(CComBSTR("X-LocalFile"), CComBSTR(body.c_str()));
    ASSERT_EQ(entry->Commit(), S_OK);
  };
  // The first entry's type carries a parameter, which must not keep it from giving ".png". The
  // "mark" address is stored in both caches with different types, so ".gif" shows that "Filter"
  // was asked first. The last entry has no type, which leaves the address's own extension.
  store("Network", "pelinor:(id=5)http://example.test/brand/logo", "image/png; charset=binary");
  store("Network", "pelinor:(id=5)http://example.test/brand/mark", "image/png");
  store("Filter", "pelinor:(id=5)http://example.test/brand/mark", "image/gif");
  store("Network", "pelinor:(id=5)http://example.test/brand/plain.gif", "");
  struct Case {
    const char* url;
    const char* extension;
  };
  // The id is part of what is looked up: "logo" is stored with id 5, so the same address with id 6
  // finds nothing. An extension in the address does not help either when no entry exists, as
  // "absent.png" shows.
  const Case cases[] = {
      {"pelinor:(id=5)http://example.test/brand/logo", ".png"},
      {"pelinor:(id=5)http://example.test/brand/mark", ".gif"},
      {"pelinor:(id=5)http://example.test/brand/plain.gif", ".gif"},
      {"pelinor:(id=6)http://example.test/brand/logo", ""},  // another version
      {"pelinor:(id=5)http://example.test/brand/absent.png", ""},
  };
  FakeBranding::logo = true;
  // Sends the exporter to the address in url instead of a module's resource.
  FakeBranding::resource = false;
  for (const Case& c : cases) {
    FakeBranding::url = c.url;
    const Logo logo = logoOf(c1_);
    EXPECT_EQ(extensionOf(logo.name), c.extension) << c.url << ": " << logo.name;
    EXPECT_EQ(logo.content, *c.extension ? "cached bytes" : "") << c.url;
  }
  std::remove(body.c_str());
  // GetModuleHandle does not load anything, so this is skipped if the cache module is not in
  // memory. The call has to come before the module is unregistered.
  if (HMODULE module = GetModuleHandle("FakeCacheServer.so"))
    if (auto forget = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "FakeCacheServerForget"))))
      forget();
  tomelo::com::registerServerModule(fake, false);
  // Puts the variable back as it was for later tests; one that was empty before is treated like
  // one that was not set.
  if (programDirBefore.empty()) unsetenv("TOMELO_PROGRAM_DIR");
  else setenv("TOMELO_PROGRAM_DIR", programDirBefore.c_str(), 1);
}

}  // namespace
