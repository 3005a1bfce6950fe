// The passes over a book: table-of-contents and chapter-list numbering, chapter file names and menus, read from the written scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "Data/Exchange/DHtml/tool/ShowcaseBook.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Win32/Registry.h"
#include "tests/Data/Exchange/DHtml/WebBookSession.h"

namespace {

std::string member(const std::string& archive, const std::string& name) {
  const std::string out = tomelo::test::makeTempDir("member") + "/m";
  std::system(("unzip -p '" + archive + "' '" + name + "' > '" + out + "' 2>/dev/null").c_str());
  return tlshare::test::readAll(out);
}

// The Web-book name of the table-of-contents entry for the source address, without its folder.
std::string entryFor(const std::string& script, const std::string& source) {
  std::smatch found;
  const std::regex entry("\\[\"\\./([^\"]*)\", \"" + std::regex_replace(source, std::regex("[.?*+()]"), "\\$&") + "\"");
  return std::regex_search(script, found, entry) ? found[1].str() : std::string();
}

// An extension the system knows no type for, taken as an embedded object while the fixture lives.
struct EmbeddedExtension {
  static constexpr char kKey[] = "Software\\Microsoft\\Internet Explorer\\EmbedExtnToClsidMappings\\.zzq";
  EmbeddedExtension() {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    ForgetMimeHelperCaches();
  }
  ~EmbeddedExtension() {
    RegDeleteTree(HKEY_LOCAL_MACHINE, kKey);
    ForgetMimeHelperCaches();
  }
};

class Passes : public tlshare::test::WebBookSession {
 protected:
  std::string exportZip(TBookModel* book) {
    TPtrArray models;
    models.add(book);
    reports.clear();
    TExportData request = webRequest(&models, 2, &tlshare::test::recordReport, &reports);
    const std::string target = tomelo::test::makeTempDir("passes") + "/book.zip";
    std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("dhtml"));
    EXPECT_TRUE(exporter->exportBooks(&request, target.c_str()));
    return target;
  }
  std::vector<tlshare::test::Report> reports;
};

// A page's item is marked for a sticker only while stickers are exported and for a highlight only while
// highlights are.
TEST_F(Passes, MenuItemsAreMarkedByTheAnnotationsTheRequestExports) {
  auto book = made<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName("Marks");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  const char* titles[] = {"None", "Sticker", "Highlight", "Both"};
  for (int i = 0; i < 4; ++i) {
    auto page = made<TPageModel>(T_PAGE_MODEL_NAME);
    page->setTitle(titles[i]);
    summary->addPage(page, true);
    if (i & 1) page->addAnnotation(made<TStickerModel>(T_STICKER_MODEL_NAME));
    if (i & 2) page->addAnnotation(made<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME));
  }
  struct Case {
    bool stickers, highlights;
    int marks[4];
  } cases[] = {{true, true, {0, 1, 1, 1}}, {false, true, {0, 0, 1, 1}}, {true, false, {0, 1, 0, 1}}, {false, false, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stickers ") + (c.stickers ? "on" : "off") + ", highlights " + (c.highlights ? "on" : "off"));
    TPtrArray models;
    models.add(book);
    TExportData request = webRequest(&models, 2);
    request.includeStickers = c.stickers;
    request.includeHighlighters = c.highlights;
    const std::string zip = tomelo::test::makeTempDir("marks") + "/book.zip";
    std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("dhtml"));
    ASSERT_TRUE(exporter->exportBooks(&request, zip.c_str()));
    const std::string menu = member(zip, "webbook/summarymenu.htm");
    for (int i = 0; i < 4; ++i) {
      const std::string item = "menu.push([\"" + std::string(titles[i]) + "\", " + std::to_string(i + 2) + ", " + std::to_string(c.marks[i]) + "]);";
      EXPECT_NE(menu.find(item), std::string::npos) << item << "\n" << menu;
    }
  }
}

// Cached files whose entries name no type: a branding picture without extension is a GIF; an object whose
// type cannot be told stands as unavailable, while one that names its type gets its embed page.
TEST_F(Passes, TypelessCachedFilesGiveAGifBrandingPictureAndAnUnavailableObject) {
  using tlshare::tool::storeCached;
  EmbeddedExtension objects;
  ASSERT_TRUE(storeCached("pelinor:(id=7)http://brand.test/banner", "Network", nullptr, "GIF89a-banner"));
  {
    // Stored while the cache names body files without the address's extension.
    CComPtr<IPelinorCache> cache;
    ASSERT_EQ(GetCache(u"Network", &cache), S_OK);
    CComQIPtr<IPelinorCacheMode> mode(cache.p);
    ASSERT_TRUE(mode);
    LONG was = 0;
    mode->get_Mode(&was);
    mode->put_Mode(0);
    const bool stored = storeCached("pelinor:(id=7)http://obj.test/clip.zzq", "Network", nullptr, "clip bytes");
    mode->put_Mode(was & 3);
    ASSERT_TRUE(stored);
  }
  ASSERT_TRUE(storeCached("pelinor:(id=7)http://obj.test/typed.zzq", "Network", "application/x-tomelo-clip", "typed bytes"));
  auto book = made<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName("Branded");
  auto author = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  author->putString("BrandingBanner", "pelinor:(id=7)http://brand.test/banner");
  book->putProperty("Author Properties", author);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  for (const char* leaf : {"clip.zzq", "typed.zzq"}) {
    auto page = made<TPageModel>(T_PAGE_MODEL_NAME);
    auto content = made<TContentModel>(T_CONTENT_MODEL_NAME);
    page->setTitle(leaf);
    content->setUrl((std::string("pelinor:(id=7,root)http://obj.test/") + leaf).c_str());
    page->setContent(content, false);
    summary->addPage(page, true);
  }
  const std::string zip = exportZip(book);
  const std::string script = member(zip, "webbook/book.js");

  std::smatch banner;
  ASSERT_TRUE(std::regex_search(script, banner, std::regex("var bannerImage = \"\\./([^\"]*)\";"))) << script;
  EXPECT_EQ(banner[1].str().substr(banner[1].length() - 4), ".gif") << script;
  EXPECT_EQ(member(zip, "webbook/" + banner[1].str()), "GIF89a-banner");

  const std::string clip = entryFor(script, "http://obj.test/clip.zzq"), typed = entryFor(script, "http://obj.test/typed.zzq");
  ASSERT_FALSE(clip.empty()) << script;
  ASSERT_FALSE(typed.empty()) << script;
  EXPECT_NE(member(zip, "webbook/" + clip).find("This page is not in the Web book."), std::string::npos);
  const std::string embed = member(zip, "webbook/" + typed);
  std::smatch object;
  ASSERT_TRUE(std::regex_search(embed, object, std::regex("o\\.src = \"\\./([^\"]*)\";"))) << embed;
  EXPECT_EQ(member(zip, "webbook/" + object[1].str()), "typed bytes");
}

TEST_F(Passes, AnEmptyBookHasFourEntriesAndOneTopChapter) {
  auto book = made<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName("Empty");
  const std::string zip = exportZip(book);
  const std::string script = member(zip, "webbook/book.js");
  EXPECT_NE(script.find("var tocCount = 4; var tocLimit = 5; var topChapterCount = 1;"), std::string::npos) << script;
  EXPECT_NE(script.find("toc[0] = [\"author.htm\", \"no.url\", \"Author\", 0];"), std::string::npos) << script;
  EXPECT_NE(script.find("toc[1] = [\"summary.htm\", \"no.url\", \""), std::string::npos) << script;
  EXPECT_NE(script.find("toc[2] = [\"index.htm\", \"no.url\", \"Index\", 1];"), std::string::npos);
  EXPECT_NE(script.find("toc[3] = [\"\", \"no.url\", \"Index\", 0];"), std::string::npos);
  EXPECT_NE(script.find("topChapters[0] = 1;"), std::string::npos);
  // No page to divide the walk by: the summary's turn completes the first phase (75 of 100).
  int afterSummary = -1;
  bool summarySeen = false;
  for (const auto& r : reports) {
    if (r.kind == 9) EXPECT_TRUE(r.value >= 0 && r.value <= 100) << r.value;
    if (r.kind == 1 && r.text.rfind("Writing the page ", 0) == 0) summarySeen = true;
    if (r.kind == 9 && summarySeen && afterSummary < 0) afterSummary = r.value;
  }
  EXPECT_EQ(afterSummary, 75);
  const auto names = tlshare::test::members(zip);
  for (const char* name : {"index.htm", "webbook/reader.js", "webbook/summary.htm", "webbook/summarymenu.htm",
                           "webbook/summarystart.htm", "webbook/indexleft.htm", "webbook/indexright.htm",
                           "webbook/index.htm", "webbook/photo.gif", "webbook/book.ico"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST_F(Passes, ChaptersAreNumberedByTheirEntryAndOnlyTheSummarysChildrenAreTopChapters) {
  auto book = made<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName("Trip");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  ASSERT_TRUE(summary);
  auto a = made<TChapterModel>(T_CHAPTER_MODEL_NAME);
  a->setTitle("Chapter A");
  auto a1 = made<TChapterModel>(T_CHAPTER_MODEL_NAME);
  a1->setTitle("Sub one");
  auto a2 = made<TChapterModel>(T_CHAPTER_MODEL_NAME);
  a2->setTitle("Sub two");
  summary->addPage(a, true);
  a->addPage(a1, true);
  a->addPage(a2, true);
  const std::string zip = exportZip(book);
  const std::string script = member(zip, "webbook/book.js");
  EXPECT_NE(script.find("toc[2] = [\"chapter2.htm\", \"no.url\", \"Chapter A\", 1];"), std::string::npos) << script;
  EXPECT_NE(script.find("toc[3] = [\"chapter3.htm\", \"no.url\", \"Sub one\", 2];"), std::string::npos) << script;
  EXPECT_NE(script.find("toc[4] = [\"chapter4.htm\", \"no.url\", \"Sub two\", 2];"), std::string::npos) << script;
  EXPECT_NE(script.find("topChapters[1] = 2;"), std::string::npos) << script;
  EXPECT_EQ(script.find("topChapters[2]"), std::string::npos) << "sub-chapters are no top chapters";
  EXPECT_NE(script.find("var topChapterCount = 2;"), std::string::npos);
  int named = 0;
  for (const auto& r : reports) named += r.kind == 1 && r.text.rfind("Writing the page ", 0) == 0 && r.text.find(" of Trip") != std::string::npos;
  EXPECT_EQ(named, 4) << "one report per node, with its book's name";

  // The summary's menu: the root is "menu", each sub-menu a name of its own, nodes in pre-order.
  const std::string menu = member(zip, "webbook/summarymenu.htm");
  EXPECT_NE(menu.find("var menu = [];"), std::string::npos) << menu;
  std::set<std::string> names;
  const std::regex opened("var (m_[a-z0-9]{6}) = \\[\\];");
  for (auto it = std::sregex_iterator(menu.begin(), menu.end(), opened); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  EXPECT_EQ(names.size(), 3u) << menu;
  EXPECT_NE(menu.find("push([\"Index\", 5, 0]);"), std::string::npos) << "the index item follows the nodes: " << menu;
}

TEST_F(Passes, PagesGetEntriesMarkedMenuItemsAndPublishingWritesFourStartPagesWithoutIcon) {
  auto book = made<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName("Notes");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  auto plain = made<TPageModel>(T_PAGE_MODEL_NAME);
  plain->setTitle("Plain page");
  auto noted = made<TPageModel>(T_PAGE_MODEL_NAME);
  noted->setTitle("Noted page");
  summary->addPage(plain, true);
  summary->addPage(noted, true);
  auto sticker = made<TStickerModel>(T_STICKER_MODEL_NAME);
  noted->addAnnotation(sticker);

  TPtrArray models;
  models.add(book);
  TExportData request = webRequest(&models, 2);
  request.dhtmlVariant = 2;
  const std::string zip = tomelo::test::makeTempDir("publish") + "/book.zip";
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("dhtml"));
  ASSERT_TRUE(exporter->exportBooks(&request, zip.c_str()));
  const std::string script = member(zip, "webbook/book.js");
  EXPECT_NE(script.find("\"Plain page\", 1];"), std::string::npos) << "a page without content still has its entry: " << script;
  const std::string menu = member(zip, "webbook/summarymenu.htm");
  EXPECT_NE(menu.find("menu.push([\"Plain page\", 2, 0]);"), std::string::npos) << menu;
  EXPECT_NE(menu.find("menu.push([\"Noted page\", 3, 1]);"), std::string::npos) << "a page with a sticker is marked";
  const auto names = tlshare::test::members(zip);
  for (const char* name : {"index.htm", "default.htm", "index.html", "default.html"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  EXPECT_EQ(std::find(names.begin(), names.end(), "webbook/book.ico"), names.end()) << "no icon when publishing";
  EXPECT_EQ(member(zip, "index.htm"), member(zip, "default.html"));
}

}  // namespace
