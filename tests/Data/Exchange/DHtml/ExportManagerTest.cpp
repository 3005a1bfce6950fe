// The Web-book exporter: refused requests, the reports of an export, the targets and the work folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/Data/Exchange/DHtml/WebBookSession.h"

namespace {

using tlshare::test::Report;
using tlshare::test::tempEntries;

class WebExport : public tlshare::test::WebBookSession {};

// Each call makes an exporter that the caller owns. Used as a temporary, it is destroyed at the
// end of the statement, so checks on the next line see what remains after it has gone.
std::unique_ptr<TExportManager> webExporter() {
  return std::unique_ptr<TExportManager>(TExportManager::createExportManager("dhtml"));
}

// The first two cases have a book but a format that is refused, the third an export type that is
// refused. The last has a type and format that other tests export with, and fails on its model
// alone: a library where a book is needed, refused without a message.
TEST_F(WebExport, RefusedRequests) {
  TModelPtr<TBookModel> book = made<TBookModel>(T_BOOK_MODEL_NAME);
  TModelPtr<TMediaLibraryModel> library = made<TMediaLibraryModel>(T_MEDIA_LIBRARY_MODEL_NAME, false);
  struct Case {
    int type, format;
    TObjectModel* model;
    const char* message;  // null: refused without a box
  } cases[] = {
      {1, 3, book, "DHtml Export Output Format not supported : (3)"},
      {1, 4, book, "DHtml Export Output Format not supported : (4)"},
      {2, 2, library, "DHtml Export Type not supported : (2)"},
      {1, 2, library, nullptr},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the count of one box below belongs to this case alone.
    tomelo::headless::ClearRecorded();
    TPtrArray models;
    models.add(c.model);
    TExportData request = webRequest(&models, c.format);
    // Replaces the type that webRequest set, so the third case can ask for type 2.
    request.exportType = c.type;
    // A new folder for each case: the target cannot exist beforehand, so finding it would mean
    // that the refused export had written it.
    const std::string target = tomelo::test::makeTempDir("refused") + "/out.zip";
    EXPECT_FALSE(webExporter()->exportBooks(&request, target.c_str())) << c.type << "/" << c.format;
    EXPECT_FALSE(std::filesystem::exists(target));
    const auto boxes = tomelo::headless::Recorded();
    if (!c.message) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << c.message;
    EXPECT_NE(boxes[0].text.find(c.message), std::string::npos) << boxes[0].text;
    EXPECT_NE(traced().find(c.message), std::string::npos) << "logged too";
  }
  EXPECT_FALSE(webExporter()->exportBooks(nullptr, "/tmp/x.zip"));
}

// Checks the order of the reports, the percentages, the clean-up and the members of the archive in
// a single export of two books.
TEST_F(WebExport, AZipExportReportsItsStepsAndEachNewPercentageOnce) {
  TModelPtr<TBookModel> first = made<TBookModel>(T_BOOK_MODEL_NAME);
  TModelPtr<TBookModel> second = made<TBookModel>(T_BOOK_MODEL_NAME);
  TPtrArray models;
  models.add(first);
  models.add(second);
  std::vector<Report> reports;
  TExportData request = webRequest(&models, 2, &tlshare::test::recordReport, &reports);
  const std::string target = tomelo::test::makeTempDir("zip") + "/Book.zip";
  // Taken after the target's folder has been made; otherwise that folder would itself show up as a
  // difference.
  const auto before = tempEntries();
  ASSERT_TRUE(webExporter()->exportBooks(&request, target.c_str()));
  EXPECT_EQ(tempEntries(), before) << "the work folder is gone";

  std::vector<std::string> steps;
  std::vector<int> percents;
  // Sorts the reports into two lists. Percentages, kind 9, go to percents; texts, kind 1, go to
  // steps as they are or shortened; other kinds become "kind 3" and the like, so their place among
  // the texts is checked too.
  for (const Report& r : reports) {
    if (r.kind == 9) {
      percents.push_back(r.value);
      continue;
    }
    const std::string step = r.kind == 1 ? r.text : "kind " + std::to_string(r.kind);
    if (r.kind == 1 && r.text.rfind("Compressing the archive: ", 0) == 0) {
      // A run of compressing texts is folded into one "percent", since their number is not fixed.
      // back needs an earlier step in the list, which the "Exporting" report provides.
      if (steps.back() != "percent") steps.push_back("percent");
      continue;
    }
    // Only the varying end of the text is dropped, and repeats are not folded: a second page
    // report would add a second "page" and fail the comparison.
    steps.push_back(step.rfind("Writing the page ", 0) == 0 ? "page" : step);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"Exporting", "kind 3", "Writing the books", "page",
                                             "Compressing the archive", "percent", "kind 4", "Export finished"}))
      << "one book only: the second is not reported";
  ASSERT_FALSE(percents.empty());
  // Strictly rising, so both a repeated value and a step back fail.
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]) << "never repeated";
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(tlshare::test::fixedMembers(target),
            (std::vector<std::string>{"enu/", "enu/language.txt", "hitech/", "hitech/look.txt", "index.htm", "sticker.js", "webbook.txt",
                                      "webbook/", "webbook/author.htm", "webbook/book.ico", "webbook/book.js", "webbook/index.htm", "webbook/indexleft.htm",
                                      "webbook/indexright.htm", "webbook/photo.gif", "webbook/reader.js", "webbook/summary.htm",
                                      "webbook/summarymenu.htm", "webbook/summarystart.htm"}));
}

// An empty list counts as success: the reports of kind 3 and 4 still come as a pair, but no file
// is made.
TEST_F(WebExport, NoObjectIsDoneWithoutAnArchive) {
  TPtrArray none;
  std::vector<Report> reports;
  TExportData request = webRequest(&none, 2, &tlshare::test::recordReport, &reports);
  const std::string target = tomelo::test::makeTempDir("none") + "/Book.zip";
  ASSERT_TRUE(webExporter()->exportBooks(&request, target.c_str()));
  EXPECT_FALSE(std::filesystem::exists(target));
  std::vector<int> kinds;
  // Texts and percentages are left out, so only the start and end reports remain to be compared.
  for (const Report& r : reports)
    if (r.kind != 1 && r.kind != 9) kinds.push_back(r.kind);
  EXPECT_EQ(kinds, (std::vector<int>{3, 4}));
}

// The export is refused, the old content stays as it was, and no work folder is left behind by the
// refusal.
TEST_F(WebExport, AnExistingTargetIsLeftAlone) {
  TModelPtr<TBookModel> book = made<TBookModel>(T_BOOK_MODEL_NAME);
  TPtrArray models;
  models.add(book);
  TExportData request = webRequest(&models, 2);
  const std::string target = tomelo::test::makeTempDir("existing") + "/Book.zip";
  tlshare::test::writeText(target, "mine");
  const auto before = tempEntries();
  EXPECT_FALSE(webExporter()->exportBooks(&request, target.c_str()));
  EXPECT_EQ(tlshare::test::readAll(target), "mine");
  EXPECT_EQ(tempEntries(), before);
}

// With format 1 the zip is only the step before last. It ends at 80, and the making of the program
// brings the total from there to 100.
TEST_F(WebExport, TheSelfExtractingFormGivesItsLastPhaseTwentyPercent) {
  TModelPtr<TBookModel> book = made<TBookModel>(T_BOOK_MODEL_NAME);
  TPtrArray models;
  models.add(book);
  std::vector<Report> reports;
  TExportData request = webRequest(&models, 1, &tlshare::test::recordReport, &reports);
  const std::string target = tomelo::test::makeTempDir("autorun") + "/Book.bin";
  EXPECT_TRUE(webExporter()->exportBooks(&request, target.c_str()));
  // The result is a program, so its owner must be allowed to run it.
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
  std::vector<int> afterAutorunText;
  bool seen = false;
  for (const Report& r : reports) {
    // Once the text has been seen, each later percentage is collected. The expected list {100}
    // thus means a single jump, with no values in between.
    if (r.kind == 1 && r.text == "Making the self-extracting program") seen = true;
    if (seen && r.kind == 9) afterAutorunText.push_back(r.value);
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(afterAutorunText, (std::vector<int>{100})) << "the zip of the book's files reached 80 before";
}

// Calls the last phase directly with paths under /nowhere. Its result is not looked at, only the
// work folder and the texts.
TEST_F(WebExport, TheAutorunExportKeepsItsWorkFolderUntilTheManagerGoes) {
  TModelPtr<TBookModel> book = made<TBookModel>(T_BOOK_MODEL_NAME);
  TPtrArray models;
  models.add(book);
  std::vector<Report> reports;
  TExportData request = webRequest(&models, 1, &tlshare::test::recordReport, &reports);
  const auto before = tempEntries();
  // Kept in a variable, unlike the temporaries in the other tests, so the folder can be counted
  // while the manager lives and again after reset.
  auto exporter = webExporter();
  exporter->exportAutorun(&request, "/nowhere/book.zip", "/nowhere/book.bin");
  // Exactly one entry more than before: the work folder is still there once the export is over.
  EXPECT_EQ(tempEntries().size(), before.size() + 1);
  exporter.reset();
  EXPECT_EQ(tempEntries(), before);
  std::vector<std::string> texts;
  for (const Report& r : reports)
    if (r.kind == 1) texts.push_back(r.text);
  // No compressing text appears here, unlike in the zip export: this call goes from writing the
  // books straight to making the program.
  EXPECT_EQ(texts, (std::vector<std::string>{"Exporting", "Writing the books", "Making the self-extracting program",
                                             "Export finished"}));
  EXPECT_EQ(reports.back().kind, 1);
}

// The identifier must not be the null one, must stay the same when asked for again, and must
// differ between two managers that live at the same time.
TEST_F(WebExport, OneBookIdentifierPerManager) {
  TDHTMLExportManager first, second;
  const GUID id = first.getBookId();
  EXPECT_EQ(std::memcmp(&id, &GUID_NULL, sizeof id) != 0, true);
  const GUID again = first.getBookId(), other = second.getBookId();
  EXPECT_EQ(std::memcmp(&id, &again, sizeof id), 0);
  EXPECT_NE(std::memcmp(&id, &other, sizeof id), 0);
}

}  // namespace
