// The passes over a book: table-of-contents and chapter-list numbering, chapter file names and menus, read from the written scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "Data/Models/TChapterModel.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TSummaryModel.h"
#include "tests/Data/Exchange/DHtml/WebBookSession.h"

namespace {

std::string member(const std::string& archive, const std::string& name) {
  const std::string out = tomelo::test::makeTempDir("member") + "/m";
  std::system(("unzip -p '" + archive + "' '" + name + "' > '" + out + "' 2>/dev/null").c_str());
  return tlshare::test::readAll(out);
}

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
