// The conversion kit on the real converters: documents through the office suite's headless converter, pictures
// through GraphicsMagick, a converter that hangs, and bytes that are no document.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <regex>

#include "Net/MimeFilter/THTMLExportEngine.h"
#include "Net/MimeFilter/TImageExportEngine.h"
#include "Os/Utils/TRegKey.h"
#include "tests/Net/MimeFilter/FilterFixture.h"

namespace fs = std::filesystem;

namespace filtertest {
namespace {

const char kConvertKey[] = "Software\\Tomelo\\Extra\\Convert";

// Alive and not a zombie waiting for a parent that does not reap it.
bool running(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class ConvertTest : public FilterTest {
 protected:
  ConvertTest() : FilterTest(true) {}
  void SetUp() override {
    FilterTest::SetUp();
    if (!fs::exists("/usr/bin/soffice") && !fs::exists("/usr/lib/libreoffice/program/soffice"))
      GTEST_SKIP() << "LibreOffice is not installed: the office documents cannot be converted";
  }
  // Exports a fixture with the document engine under a URL of its own; the page, or "<failed>".
  std::string convert(THTMLExportEngine& engine, const std::string& name, const std::string& url) {
    std::string page = work_ + "/" + name + ".html";
    if (engine.exportFile(fixture(name).c_str(), page.c_str(), url.c_str()) != 0) return "<failed>";
    return readFile(page);
  }
};

TEST_F(ConvertTest, DocumentsWithTwoPicturesGiveAPageWithTheirTextAndBothPicturesInTheFilterCache) {
  THTMLExportEngine engine;  // one kit start, one converter profile for both documents
  for (const char* name : {"two.rtf", "two.doc"}) {
    SCOPED_TRACE(name);
    std::string page = convert(engine, name, std::string("http://example.com/docs/") + name);
    EXPECT_NE(page.find("Hello RTF world."), std::string::npos) << page;
    EXPECT_NE(page.find("Between."), std::string::npos);
    EXPECT_NE(page.find("<title>Two Pictures</title>"), std::string::npos);
    EXPECT_NE(page.find("<!-- (Author : Ann Reader) -->"), std::string::npos);
    std::regex link("src=\"(pelinor:\\(id=[0-9a-y]+\\)http://example\\.com/docs/[A-Za-z0-9_]{6}\\.(gif|jpg))\"");
    std::vector<std::pair<std::string, std::string>> pictures;
    for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it)
      pictures.emplace_back((*it)[1], (*it)[2]);
    ASSERT_EQ(pictures.size(), 2u) << page;
    EXPECT_EQ(pictures[0].second, "gif") << "the PNG becomes a GIF";
    EXPECT_EQ(pictures[1].second, "jpg") << "the JPEG stays one";
    EXPECT_EQ(cachedBody(pictures[0].first).substr(0, 4), "GIF8");
    EXPECT_EQ(cachedHeader(pictures[0].first, "Content-Type"), "image/gif");
    EXPECT_EQ(cachedBody(pictures[1].first).substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(cachedHeader(pictures[1].first, "Content-Type"), "image/jpeg");
  }
}

// The open formats and the zipped XML of the word processor: a page with the document's title, its text and its
// picture kept in the filter cache beside it.
TEST_F(ConvertTest, OpenAndZippedDocumentsGiveAPageWithTheirTextAndPicture) {
  THTMLExportEngine engine;
  for (const char* name : {"open.odt", "open.docx"}) {
    SCOPED_TRACE(name);
    std::string page = convert(engine, name, std::string("http://example.com/docs/") + name);
    for (const char* text : {"<title>An Open Document</title>", "Open Document Heading", "Hello from an open",
                             "After the picture."})
      EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
    std::smatch picture;
    ASSERT_TRUE(std::regex_search(page, picture, std::regex("src=\"(pelinor:\\(id=[0-9a-y]+\\)http://example\\.com/docs/"
                                                            "[A-Za-z0-9_]{6}\\.gif)\"")))
        << page;
    EXPECT_EQ(cachedBody(picture[1]).substr(0, 4), "GIF8");
  }
}

TEST_F(ConvertTest, ASpreadsheetGivesATable) {
  THTMLExportEngine engine;
  std::string page = convert(engine, "table.xls", "");
  EXPECT_NE(page.find("<table"), std::string::npos) << page;
  for (const char* cell : {"Fruit", "Apple", "Pear"}) EXPECT_NE(page.find(cell), std::string::npos) << cell;
  EXPECT_EQ(page.find("{{"), std::string::npos) << "the template is all filled in";
}

TEST_F(ConvertTest, PicturesBecomeGifs) {
  TImageExportEngine engine;
  for (const char* name : {"pic.bmp", "pic.tif", "pic.psd", "pic.tga", "pic.wmf", "pic.pict", "pic.mac"}) {
    SCOPED_TRACE(name);
    std::string gif = work_ + "/" + name + ".gif";
    ASSERT_EQ(engine.exportFile(fixture(name).c_str(), gif.c_str(), ""), 0);
    EXPECT_EQ(readFile(gif).substr(0, 6), "GIF89a");
  }
}

TEST_F(ConvertTest, WhatIsNoDocumentOrNoPictureFails) {
  THTMLExportEngine html;
  EXPECT_EQ(convert(html, "notadoc.doc", "http://example.com/notadoc.doc"), "<failed>");
  EXPECT_FALSE(hasEntry("http://example.com/notadoc.doc"));
  TImageExportEngine image;
  // A picture of more than 64 million pixels is refused before it is decoded.
  std::string huge = work_ + "/huge.bmp";
  std::string header(54, '\0');
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) header[at + i] = char(v >> (8 * i)); };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, 54 + 3);
  put32(10, 54);
  put32(14, 40);
  put32(18, 20000);
  put32(22, 20000);
  header[26] = 1;
  header[28] = 24;
  writeFile(huge, header + "abc");
  EXPECT_EQ(image.exportFile(huge.c_str(), (work_ + "/huge.gif").c_str(), ""), 1);
}

// The safeguard against a document's macros is the converter's profile: one of the kit's own, whose settings
// turn macro execution off. A wrapper in front of the real converter records the profile it is given and the
// settings file the converter leaves there, which it rewrites from what it read at start.
TEST_F(ConvertTest, TheConverterRunsOnAPrivateProfileThatTurnsMacrosOff) {
  std::string office;
  for (const char* p : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"})
    if (office.empty() && access(p, X_OK) == 0) office = p;
  std::string seen = work_ + "/seen";
  fs::create_directory(seen);
  std::string script = work_ + "/office.sh";
  writeFile(script,
            "#!/bin/sh\n"
            "for a in \"$@\"; do case \"$a\" in -env:UserInstallation=file://*) p=\"${a#-env:UserInstallation=file://}\";; "
            "esac; done\n"
            "echo \"$p\" > '" + seen + "/profile'\n"
            "stat -c %a \"$p\" > '" + seen + "/mode'\n"
            "'" + office + "' \"$@\"\n"
            "rc=$?\n"
            "cp \"$p/user/registrymodifications.xcu\" '" + seen + "/settings.xcu'\n"
            "exit $rc\n");
  chmod(script.c_str(), 0700);
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kConvertKey), ERROR_SUCCESS);
  key.SetValue(script.c_str(), "Converter");
  key.Close();
  std::string page;
  {
    THTMLExportEngine engine;
    page = convert(engine, "two.rtf", "http://example.com/profile.rtf");
  }
  RegDeleteKey(HKEY_LOCAL_MACHINE, kConvertKey);
  EXPECT_NE(page, "<failed>");
  std::string profile = readFile(seen + "/profile");
  ASSERT_FALSE(profile.empty()) << "the converter never ran";
  profile.pop_back();
  EXPECT_EQ(profile.front(), '/');
  EXPECT_EQ(readFile(seen + "/mode"), "700\n");
  std::string settings = readFile(seen + "/settings.xcu");
  EXPECT_NE(settings.find("ooSetupInstCompleted"), std::string::npos) << "not the converter's own rewrite:\n" << settings;
  auto holds = [&](const char* path, const char* name, const char* value) {
    std::regex item("<item oor:path=\"" + std::string(path) + "\"><prop oor:name=\"" + name +
                    "\"[^>]*><value>" + value + "</value>");
    return std::regex_search(settings, item);
  };
  const char* scripting = "/org.openoffice.Office.Common/Security/Scripting";
  EXPECT_TRUE(holds(scripting, "DisableMacrosExecution", "true")) << settings;
  EXPECT_TRUE(holds(scripting, "MacroSecurityLevel", "3")) << settings;
  EXPECT_TRUE(holds("/org.openoffice.Office.Writer/Content/Update", "Link", "0")) << settings;
  EXPECT_TRUE(holds("/org.openoffice.Office.Calc/Content/Update", "Link", "1")) << settings;
  EXPECT_FALSE(fs::exists(profile)) << "the profile outlived the last engine";
}

TEST_F(ConvertTest, AConverterThatHangsIsKilledAtTheBound) {
  std::string script = work_ + "/hang.sh";
  std::string pidFile = work_ + "/hang.pid";
  writeFile(script, "#!/bin/sh\necho $$ > '" + pidFile + "'\nsleep 30 &\necho $! >> '" + pidFile + "'\nwait\n");
  chmod(script.c_str(), 0700);
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kConvertKey), ERROR_SUCCESS);
  key.SetValue(script.c_str(), "Converter");
  key.SetValue(DWORD(1500), "Timeout");
  key.Close();
  THTMLExportEngine engine;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(convert(engine, "two.rtf", "http://example.com/hang.rtf"), "<failed>");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 1.4);
  EXPECT_LT(seconds, 10.0);
  std::string pids = readFile(pidFile);
  ASSERT_FALSE(pids.empty());
  for (size_t at = 0; at < pids.size();) {
    size_t end = pids.find('\n', at);
    pid_t pid = pid_t(std::stol(pids.substr(at, end - at)));
    // A killed process may still be on its way out on a busy machine: it has a moment to go.
    for (int tries = 0; tries < 60 && running(pid); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(running(pid)) << pid << " outlived the bound";
    at = end == std::string::npos ? pids.size() : end + 1;
  }
  RegDeleteKey(HKEY_LOCAL_MACHINE, kConvertKey);
}

}  // namespace
}  // namespace filtertest
