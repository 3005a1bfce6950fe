// A chapter's contents page: its tree lines in walk order, escaping, its numbered folder and companions, and the book's logo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Interface/Utils/TChapterModelToHtmlTocExporter.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TSystemInfo.h"
#include "tests/Interface/Utils/Library/UtilsSession.h"

namespace {

using tlgui::test::UtilsSession;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The logo a fake branding names: none, a module's resource or an address.
struct FakeBranding final : TTocBranding {
  static inline bool logo = false, resource = false;
  static inline std::string module, name, url, mime;
  bool IsExportingLogo(int slot) override { return slot == 1 && logo; }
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

class ContentsPage : public UtilsSession {
 protected:
  ContentsPage() {
    TTocBranding::setFactory([](TBookModel*) -> TTocBranding* { return new FakeBranding; });
    FakeBranding::logo = FakeBranding::resource = false;
  }
  ~ContentsPage() override { TTocBranding::setFactory(nullptr); }

  // The text between the head and the tail of a chapter's page, and the page's folder.
  std::string lines(TPageModel* chapter, std::string* folder = nullptr) {
    TChapterModelToHtmlTocExporter exporter;
    CString path;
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
  EXPECT_EQ(lines(empty), "var menu = new ContentsMenu(); ");
}

TEST_F(ContentsPage, PagesAndSubChaptersAreNumberedTogetherInWalkOrder) {
  TModelPtr<TChapterModel> top = newChapter("top"), b = newChapter("B");
  TModelPtr<TPageModel> a = newPage("A"), c = newPage("C"), d = newPage("D");
  summary_->addPage(top, true);
  top->addPage(a, true);
  top->addPage(b, true);
  b->addPage(c, true);
  top->addPage(d, true);
  const std::string text = lines(top);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("var (m_[A-Za-z0-9_]{6}) = ")));
  const std::string name = m[1];
  EXPECT_EQ(text, "var menu = new ContentsMenu(); menu.page(\"A\", 1, 0); menu.chapter(\"B\"); var " + name +
                      " = new ContentsMenu(); " + name + ".page(\"C\", 3, 0); menu.items[1].menu = " + name +
                      "; menu.page(\"D\", 4, 0); ");
}

TEST_F(ContentsPage, EqualTitlesGetTheirOwnMenusAndQuotesAreEscapedInEveryLine) {
  TModelPtr<TChapterModel> top = newChapter("<b>\"top\"</b>"), first = newChapter("same"), second = newChapter("same");
  TModelPtr<TPageModel> quoted = newPage("it's a \\ \"page\"");
  summary_->addPage(top, true);
  top->addPage(first, true);
  top->addPage(second, true);
  second->addPage(quoted, true);
  const std::string text = lines(top);  // the head's title is checked HTML-escaped there
  std::vector<std::string> names;
  const std::regex declared("var (m_[A-Za-z0-9_]{6}) = ");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), declared); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(text.find(names[1] + ".page(\"it\\'s a \\\\ \\\"page\\\"\", 3, 0); "), std::string::npos) << text;
  EXPECT_NE(text.find("menu.items[1].menu = " + names[1] + "; "), std::string::npos) << text;
}

TEST_F(ContentsPage, APageIsNoChapterAndFoldersAreNumberedAndRemoved) {
  const std::string temp = std::string(TSystemInfo::GetTempPathA());
  ::mkdir((temp + "/0").c_str(), 0700);
  std::string folder;
  {
    TChapterModelToHtmlTocExporter page;
    CString path = "kept?";
    EXPECT_FALSE(page.exportChapter(p1_, path));
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(std::string(page.getFolder()), temp + "/1/");
    TChapterModelToHtmlTocExporter second;
    EXPECT_TRUE(second.exportChapter(c1_, path));
    folder = std::string(second.getFolder());
    EXPECT_EQ(folder, temp + "/2/");
    for (UINT id = 11010; id <= 11022; ++id) {
      CString name;
      name.LoadString(id);
      EXPECT_TRUE(exists(folder + std::string(name))) << id;
    }
    EXPECT_NE(readAll(folder + "contents.js").find("function drawContents"), std::string::npos);
    EXPECT_NE(readAll(folder + "logo.htm").find("var logo = \"\""), std::string::npos) << "no logo";
  }
  EXPECT_FALSE(exists(temp + "/1"));
  EXPECT_FALSE(exists(folder));
  ::rmdir((temp + "/0").c_str());
}

TEST_F(ContentsPage, TheLogoComesFromAPackResourceOrAFileAndNeverFromElsewhere) {
  const std::string program = std::string(TAppInfo().GetPath());
  const std::string elsewhere = std::string(getenv("TOMELO_BIN")) + "/Languages/English.plr";
  ASSERT_TRUE(exists(elsewhere));
  const std::string looseFile = std::string(TSystemInfo::GetTempPathA()) + "/logo picture.png";
  std::ofstream(looseFile, std::ios::binary) << "\x89PNG\r\n\x1a\n";
  struct Case {
    bool resource;
    std::string module, name, url;
    std::string extension, content;  // extension "" for no logo
  };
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
    std::string folder;
    TChapterModelToHtmlTocExporter exporter;
    CString path;
    ASSERT_TRUE(exporter.exportChapter(c1_, path));
    const std::string logoPage = readAll(std::string(exporter.getFolder()) + "logo.htm");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(logoPage, m, std::regex("var logo = \"([^\"]*)\"")));
    const std::string name = m[1];
    if (c.extension.empty()) {
      EXPECT_EQ(name, "") << c.module << c.url;
      continue;
    }
    EXPECT_EQ(name.size() > c.extension.size() ? name.substr(name.size() - c.extension.size()) : "", c.extension)
        << name;
    EXPECT_EQ(readAll(std::string(exporter.getFolder()) + name), c.content) << c.module << c.url;
  }
  std::remove(looseFile.c_str());
}

}  // namespace
