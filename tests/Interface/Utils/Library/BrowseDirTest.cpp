// The folder importer against a real library: chapters of folders to a depth, pages of files and shortcuts, what is skipped and where new pages go.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "Interface/Wizard/TCallbackData.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Utils/TBrowseDir.h"
#include "Platform/Com/Storage.h"
#include "tests/Control/ControlSession.h"
#include "tests/Interface/Utils/BookTree.h"
#include "tests/support/TestHome.h"

namespace {

using tlcontrol::test::ControlSession;
using tlgui::test::bookTree;

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class BrowseDir : public ControlSession {
 protected:
  BrowseDir() : root_(tomelo::test::makeTempDir("browse")) {
    EXPECT_TRUE(TLGuiStart());
    book_ = newBook("Drops");
    summary_.Attach(book_->getSummary());
    drop_ = newChapter("Drop");
    summary_->addPage(drop_, true);
  }
  ~BrowseDir() override {
    drop_.Release();
    TLGuiStop();
  }

  std::string dir(const std::string& relative) {
    const std::string path = root_ + "/" + relative;
    mkdir(path.c_str(), 0700);
    return path;
  }
  std::string file(const std::string& relative, const std::string& text = "x") {
    const std::string path = root_ + "/" + relative;
    writeText(path, text);
    return path;
  }
  std::string url(const std::string& relative) { return "file://" + root_ + "/" + relative; }

  long import(const std::string& path, int maxDepth = 0, TPageModel* target = nullptr, long position = -2) {
    TBrowseDir browse;
    browse.SetMaxDepth(maxDepth);
    browse.Reset();
    return browse.Run(path.c_str(), target ? target : static_cast<TPageModel*>(drop_), 1, position);
  }

  std::string root_;
  TModelPtr<TChapterModel> drop_;
};

TEST_F(BrowseDir, AFolderBecomesAChapterOfItsFilesAShortcutShowsItsTargetAndASubFolderASubChapter) {
  dir("Trips");
  file("Trips/a.htm", "<p>a</p>");
  file("notes.doc", "a document");
  ASSERT_EQ(symlink((root_ + "/notes.doc").c_str(), (root_ + "/Trips/b.lnk").c_str()), 0);
  dir("Trips/2001");
  EXPECT_EQ(import(root_ + "/Trips"), S_OK);
  // Files take the places from the chapter's start on, folders are appended after them.
  EXPECT_EQ(bookTree(drop_), "chapter \"Trips\"\n"
                             "  page \"a\" " + url("Trips/a.htm") + "\n"
                             "  page \"b\" " + url("notes.doc") + "\n"
                             "  chapter \"2001\"\n");
}

// Depth 1: every sub-folder an empty chapter; depth 2: a folder two levels down whole, three levels
// down empty, its sibling at level two whole.
TEST_F(BrowseDir, TheDepthLimitLeavesTheChaptersBelowItEmpty) {
  dir("Trips");
  file("Trips/a.htm");
  dir("Trips/2001");
  file("Trips/2001/b.htm");
  dir("Trips/2002");
  file("Trips/2002/c.htm");
  dir("Trips/2002/June");
  file("Trips/2002/June/d.htm");
  struct Case {
    int depth;
    long result;
    std::string tree;
  } cases[] = {
      {1, S_OK,
       "chapter \"Trips\"\n  page \"a\" " + url("Trips/a.htm") + "\n  chapter \"2001\"\n  chapter \"2002\"\n"},
      {2, S_OK,
       "chapter \"Trips\"\n"
       "  page \"a\" " + url("Trips/a.htm") + "\n"
       "  chapter \"2001\"\n    page \"b\" " + url("Trips/2001/b.htm") + "\n"
       "  chapter \"2002\"\n    page \"c\" " + url("Trips/2002/c.htm") + "\n    chapter \"June\"\n"},
      {0, S_OK,
       "chapter \"Trips\"\n"
       "  page \"a\" " + url("Trips/a.htm") + "\n"
       "  chapter \"2001\"\n    page \"b\" " + url("Trips/2001/b.htm") + "\n"
       "  chapter \"2002\"\n    page \"c\" " + url("Trips/2002/c.htm") + "\n"
       "    chapter \"June\"\n      page \"d\" " + url("Trips/2002/June/d.htm") + "\n"},
  };
  for (const Case& c : cases) {
    TModelPtr<TChapterModel> chapter = newChapter("Drop");
    summary_->addPage(chapter, true);
    drop_ = chapter;
    EXPECT_EQ(import(root_ + "/Trips", c.depth), c.result) << c.depth;
    EXPECT_EQ(bookTree(drop_), c.tree) << c.depth;
  }
}

// Hidden and system entries never; shortcuts to folders and book files, foreign and dangling links and
// script addresses skipped; a book file itself, Internet shortcuts and desktop links kept.
TEST_F(BrowseDir, WhatAFolderHoldsIsImportedOrSkippedByItsKind) {
  dir("Mixed");
  file("Mixed/.hidden.htm");
  ASSERT_EQ(mkfifo((root_ + "/Mixed/pipe").c_str(), 0600), 0);
  dir("Elsewhere");
  file("Elsewhere/library.plx");
  ASSERT_EQ(symlink("..", (root_ + "/Mixed/up").c_str()), 0);  // a loop when walked
  ASSERT_EQ(symlink((root_ + "/Elsewhere").c_str(), (root_ + "/Mixed/folder.lnk").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/Elsewhere/library.plx").c_str(), (root_ + "/Mixed/book.lnk").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), (root_ + "/Mixed/gone.lnk").c_str()), 0);
  file("Mixed/foreign.lnk", "L\x01\x14\x02 made on another system");
  file("Mixed/own.plx");
  file("Mixed/site.url", "[InternetShortcut]\r\nURL=http://example.com/trips/\r\n");
  file("Mixed/script.url", "[InternetShortcut]\nURL=javascript:alert(1)\n");
  file("Mixed/web.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org/\n");
  file("Mixed/app.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
  EXPECT_EQ(import(root_ + "/Mixed"), S_OK);
  EXPECT_EQ(bookTree(drop_), "chapter \"Mixed\"\n"
                             "  page \"own\" " + url("Mixed/own.plx") + "\n"
                             "  page \"site\" http://example.com/trips/\n"
                             "  page \"web\" https://example.org/\n");
}

TEST_F(BrowseDir, AFileDroppedOnAPageGoesJustBeforeItAndAMissingPathInsertsNothing) {
  TModelPtr<TPageModel> first = newPage("first"), second = newPage("second");
  drop_->addPage(first, true);
  drop_->addPage(second, true);
  const std::string one = file("one.htm"), two = file("two.htm");
  EXPECT_EQ(import(one, 0, second), S_OK);
  EXPECT_EQ(import(two, 0, second), S_OK);
  EXPECT_EQ(titles(drop_), (std::vector<std::string>{"first", "one", "two", "second"}));
  EXPECT_EQ(import(root_ + "/missing.htm"), STG_E_FILENOTFOUND);
  EXPECT_EQ(titles(drop_), (std::vector<std::string>{"first", "one", "two", "second"}));
}

// An HTML file is titled by its TITLE element; one without a title, or another file, by its name.
TEST_F(BrowseDir, AnInsertedHtmlFileTakesItsOwnTitle) {
  const std::string titled = file("titled.html", "<html><HEAD><Title lang=en>\n  Trips &amp; notes\n  2001 </title>"),
                    untitled = file("untitled.htm", "<p>no title</p>"), empty = file("empty.htm", "<title> </title>");
  for (const std::string& path : {titled, untitled, empty}) EXPECT_EQ(import(path), S_OK);
  EXPECT_EQ(titles(drop_), (std::vector<std::string>{"Trips & notes 2001", "untitled", "empty"}));
}

int recordProgress(unsigned kind, int, int, const char* text, const char*, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(kind) + " " + text);
  return 1;
}

// A protected book refuses every file: each is skipped, the walk still goes through every folder, and
// the refusal is the result.
TEST_F(BrowseDir, ARefusedFileIsSkippedAndTheWalkGoesOnReportingEachFolder) {
  dir("Trips");
  file("Trips/a.htm");
  dir("Trips/2001");
  file("Trips/2001/b.htm");
  TModelPtr<TChapterModel> inside = newChapter("Inside");
  drop_->addPage(inside, true);
  protect(book_);
  std::vector<std::string> reports;
  TProgressOutputCallbackData callback;
  callback.m_pCallback = &recordProgress;
  callback.m_pUserData = &reports;
  TBrowseDir browse;
  browse.SetCallback(&callback);
  browse.Reset();
  EXPECT_EQ(browse.Run((root_ + "/Trips").c_str(), inside, 0, -2), E_FAIL);
  EXPECT_EQ(titles(inside), std::vector<std::string>{});
  EXPECT_EQ(reports, (std::vector<std::string>{"1 Importing Trips..."}));  // 2001's chapter was refused first
}

}  // namespace
