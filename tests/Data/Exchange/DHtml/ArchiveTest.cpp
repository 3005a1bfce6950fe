// The Web-book archive: the payloads' layout, the table's files under their names, the failures and the zip reports.
#include <gtest/gtest.h>

#include "Data/Exchange/TImportManager.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Resources/ResourceIds.h"
#include "tests/Data/Exchange/DHtml/WebBookSession.h"

namespace {

using tlshare::test::members;
using tlshare::test::Report;
using tlshare::test::writeText;

// Checks the zip that the export manager builds for a Web book. makeArchive packs the payloads and
// hands back the zip's path; addTableFilesToArchive then needs that path to add the files
// registered in the manager's table. The results are read back as lists of entry names. GoogleTest
// makes a new fixture for each test, so the manager and its table start fresh every time.
class WebArchive : public tlshare::test::WebBookSession {
 protected:
  TDHTMLExportManager manager;
};

TEST_F(WebArchive, PayloadsLandInTheirFoldersInLowerCase) {
  CString archive;
  ASSERT_TRUE(manager.makeArchive(archive));
  // rfind with start 0 can match only at the front, so this asks whether the path begins with the
  // work folder.
  EXPECT_EQ(std::string(archive).rfind(std::string(manager.getWorkFolder()), 0), 0u);
  // The look pack is "HiTech", the language's abbreviation "ENU".
  EXPECT_EQ(members(std::string(archive)),
            (std::vector<std::string>{"enu/", "enu/language.txt", "hitech/", "hitech/look.txt", "sticker.js", "webbook.txt",
                                      "webbook/", "webbook/author.htm"}));
}

TEST_F(WebArchive, TableFilesGoUnderTheirNamesAndLeaveTheTableEmpty) {
  const std::string dir = tomelo::test::makeTempDir("table");
  writeText(dir + "/page", "<html></html>");
  writeText(dir + "/picture", "GIF");
  writeText(dir + "/start", "start");
  TDHTMLResourceTable* table = manager.getFileTable();
  table->addFile((dir + "/page").c_str(), "webbook/abcdef.htm", "http://x.test/");
  table->addFile((dir + "/picture").c_str(), "webbook/ghijkl.gif", "http://x.test/p.gif");
  table->addFile((dir + "/start").c_str(), "index.htm", "");
  std::vector<Report> reports;
  TPtrArray none;
  TExportData request = webRequest(&none, 2, &tlshare::test::recordReport, &reports);
  // This is the one place where the manager sees the request, so the reports can reach the vector
  // only through this call.
  ASSERT_TRUE(manager.checkRequest(&request, "/tmp/unused.zip"));
  manager.getProgressHelper()->setPhaseCount(2);
  CString archive;
  ASSERT_TRUE(manager.makeArchive(archive));
  ASSERT_TRUE(manager.addTableFilesToArchive(archive));
  EXPECT_EQ(table->getCount(), 0);
  // Eight payload entries and three table files; the source names "page", "picture" and "start" do
  // not show up.
  EXPECT_EQ(members(std::string(archive)),
            (std::vector<std::string>{"enu/", "enu/language.txt", "hitech/", "hitech/look.txt", "index.htm",
                                      "sticker.js", "webbook.txt", "webbook/", "webbook/abcdef.htm", "webbook/author.htm",
                                      "webbook/ghijkl.gif"}));
  int percentTexts = 0;
  for (const Report& r : reports) percentTexts += r.kind == 1 && r.text.rfind("Compressing the archive: ", 0) == 0;
  EXPECT_GT(percentTexts, 0) << "text 705 per percentage";
  EXPECT_TRUE(manager.addTableFilesToArchive(archive)) << "an empty table is done at once";
}

TEST_F(WebArchive, ALocalFileIsFoundWithEitherSeparator) {
  TDHTMLResourceTable* table = manager.getFileTable();
  table->addFile("/one/two.gif", "webbook/a.gif", "");
  table->addFile("\\three\\four.gif", "webbook/b.gif", "");
  // The lookup ignores case as well as the kind of slash, and a hit removes its entry, so the same
  // question asked again gives an empty name.
  EXPECT_EQ(std::string(manager.archiveNameForFile("\\one\\TWO.gif")), "webbook/a.gif");
  EXPECT_EQ(std::string(manager.archiveNameForFile("/three/four.gif")), "webbook/b.gif");
  EXPECT_EQ(std::string(manager.archiveNameForFile("/three/four.gif")), "") << "taken out of the table";
  EXPECT_EQ(table->getCount(), 0);
}

TEST_F(WebArchive, FailuresOfThePayloads) {
  // Starts non-empty so that the check below proves a failure clears the path.
  CString path = "kept";
  EXPECT_FALSE(manager.extractZipResource(4242, manager.getWorkFolder(), path)) << "missing payload";
  EXPECT_TRUE(path.IsEmpty());
  // Here the payload exists and the target folder does not, the reverse of the case above.
  EXPECT_FALSE(manager.extractZipResource(IDR_DHTML_COMMON, "/no/such/folder", path));
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_NE(traced().find("Problem encountered when copying zip archive to (/no/such/folder/"), std::string::npos)
      << traced();
  ASSERT_TRUE(manager.extractZipResource(IDR_DHTML_LOOK, manager.getWorkFolder(), path));
  EXPECT_EQ(std::string(path).substr(path.GetLength() - 4), ".zip");
  EXPECT_EQ(members(std::string(path)), (std::vector<std::string>{"look.txt"}));
}

TEST_F(WebArchive, AnUnreadableTableFileFailsTheArchive) {
  // The table takes the path although nothing is there; the failure comes when the file is to be
  // packed.
  manager.getFileTable()->addFile("/no/such/file", "webbook/gone.gif", "");
  CString archive;
  ASSERT_TRUE(manager.makeArchive(archive));
  EXPECT_FALSE(manager.addTableFilesToArchive(archive));
  EXPECT_EQ(members(std::string(archive)).size(), 8u) << "the archive made before is kept whole";
}

TEST(WebArchiveMessages, TheEngineMessagesAnsweredYes) {
  for (int kind = 0; kind < 16; ++kind) {
    // Five of the sixteen kinds are answered 1, the other eleven 0.
    const bool yes = kind == 2 || kind == 3 || kind == 4 || kind == 11 || kind == 12;
    EXPECT_EQ(tlshare::unzipMessageCallback(kind, 0, 0, 0, 0, nullptr, nullptr), yes ? 1 : 0) << kind;
  }
}

}  // namespace
