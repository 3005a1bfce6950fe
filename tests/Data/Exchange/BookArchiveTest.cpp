// Books carried through whole archives: the offered list, the selection, imports of one archive twice, and failed exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Data/Exchange/TImportManager.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelNames.h"
#include "tests/Data/Exchange/ExchangeSession.h"

namespace {

namespace fs = std::filesystem;

// Sends books through real zip files: a test builds models, exports them with the "XML" export
// manager to a path in a new temporary folder, and reads the file back through an import manager
// made for that path or through the command-line tool in another process. Pointer arrays carry the
// models both ways. Models that an import delivers hold a reference the test must give back, which
// is what releaseAll is for. The last test watches the export through its progress callback
// instead of reading the archive.
class BookArchive : public tlshare::test::ExchangeSession {
 protected:
  // The name is what the tests later recognise the book by, in listings and after an import.
  TModelPtr<TBookModel> book(const char* name) {
    auto made = this->made<TBookModel>(T_BOOK_MODEL_NAME);
    made->setName(name);
    return made;
  }

  // Keeps the order of the array, so callers can compare order as well as content. A model that is
  // not a book shows as "?" rather than being cast to the wrong type. No reference is taken or
  // released.
  static std::vector<std::string> namesOf(TPtrArray& models) {
    std::vector<std::string> names;
    for (int i = 0; i < models.GetSize(); ++i) {
      auto* model = static_cast<TObjectModel*>(models.getAt(i));
      names.push_back(model->isKindOf(T_BOOK_MODEL_NAME) ? std::string(static_cast<TBookModel*>(model)->getName())
                                                         : std::string("?"));
    }
    return names;
  }

  // Gives back one reference for each element, then empties the array so that no released pointer
  // stays in it. Call it after the last use of the models.
  static void releaseAll(TPtrArray& models) {
    for (int i = 0; i < models.GetSize(); ++i) static_cast<TObjectModel*>(models.getAt(i))->release();
    models.RemoveAll();
  }
};

TEST_F(BookArchive, TwoBooksAreOfferedInOrderAndImportedAsChosen) {
  auto trip = book("Trip"), home = book("Home");
  TPtrArray models;
  models.add(static_cast<TBookModel*>(trip));
  models.add(static_cast<TBookModel*>(home));
  TExportData request = xmlRequest(&models);
  const std::string target = tomelo::test::makeTempDir("out") + "/Two.zip";
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
  ASSERT_TRUE(exporter->exportBooks(&request, target.c_str()));

  std::unique_ptr<TImportManager> lister(TImportManager::createImportManager(target.c_str()));
  ASSERT_TRUE(lister);
  // Receives TImportWizardData objects that the test must delete. They are kept until the end
  // because the selection further down borrows one of them.
  TPtrArray offered;
  ASSERT_TRUE(lister->getBooksInfoForWizard(&offered));
  // Stops the test here on a wrong count, since later steps take elements by index.
  ASSERT_EQ(offered.GetSize(), 2);
  std::vector<std::string> titles;
  for (int i = 0; i < offered.GetSize(); ++i) 
    titles.push_back(std::string(static_cast<TImportWizardData*>(offered.getAt(i))->title));
  EXPECT_EQ(titles, (std::vector<std::string>{"Trip", "Home"}));

  // Objects of the first round, kept for comparing addresses and never read through.
  std::vector<TDBObject*> firstObjects;
  for (int round = 0; round < 2; ++round) {
    // Each round opens the archive with a new manager. The job names no selection, so the whole
    // list is imported.
    std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(target.c_str()));
    TPtrArray imported;
    TImportData job;
    job.importedObjects = &imported;
    ASSERT_TRUE(importer->import(&job));
    EXPECT_EQ(namesOf(imported), (std::vector<std::string>{"Trip", "Home"})) << "every book, in list order";
    for (int i = 0; i < imported.GetSize(); ++i) {
      TDBObject* object = static_cast<TObjectModel*>(imported.getAt(i))->getDBObject();
      // The import must make new database objects, not find the exported books that are still in
      // the same database.
      EXPECT_NE(object, trip->getDBObject());
      EXPECT_NE(object, home->getDBObject());
      if (round == 0) firstObjects.push_back(object);
      else EXPECT_NE(object, firstObjects[size_t(i)]) << "a second import makes a second set";
    }
    releaseAll(imported);
  }

  std::unique_ptr<TImportManager> chooser(TImportManager::createImportManager(target.c_str()));
  TPtrArray selection, imported;
  // The entry came from the lister but is used by another manager, so it must identify its book by
  // itself. Entry 1 is "Home", and that one book is expected.
  selection.add(offered.getAt(1));
  TImportData job;
  job.selection = &selection;
  job.importedObjects = &imported;
  ASSERT_TRUE(chooser->import(&job));
  EXPECT_EQ(namesOf(imported), (std::vector<std::string>{"Home"}));
  releaseAll(imported);
  for (int i = 0; i < offered.GetSize(); ++i) delete static_cast<TImportWizardData*>(offered.getAt(i));
}

// A step that fails leaves nothing on the target: an archive of an incomplete document would
// import as an empty one.
TEST_F(BookArchive, AFailedExportDeliversNothing) {
  // A model that reports the context model's name but is built on a null object, which makes the
  // export fail. It lives on the stack and the array holds a plain pointer to it, so it must not
  // go through releaseAll.
  class Unwritable : public TObjectModel {
   public:
    Unwritable() : TObjectModel(nullptr) {}
    CString getModelName() override { return CString(T_CONTEXT_MODEL_NAME); }
  } model;
  TPtrArray models;
  models.add(&model);
  TExportData request = xmlRequest(&models);
  const std::string target = tomelo::test::makeTempDir("out") + "/Failed.zip";
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
  EXPECT_FALSE(exporter->exportBooks(&request, target.c_str()));
  EXPECT_FALSE(fs::exists(target));
}

// The command-line tool: a book exported here is listed, imported into another home and exported
// from there again.
TEST_F(BookArchive, TheToolListsImportsAndExports) {
  auto trip = book("Trip");
  // Style 4 is a value to look for: it comes back as the last column of the listing.
  trip->setBookStyle(4, true);
  TPtrArray models;
  models.add(static_cast<TBookModel*>(trip));
  TExportData request = xmlRequest(&models);
  const std::string folder = tomelo::test::makeTempDir("tool");
  const std::string archive = folder + "/Trip.zip", out = folder + "/out.txt";
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
  ASSERT_TRUE(exporter->exportBooks(&request, archive.c_str()));
  const std::string tool = tomelo::test::binDir() + "/../tests/book_archive";
  // Runs the tool through the shell and gives its exit status. The variables in the prefix apply
  // to that one command, so with a home given the tool works on data apart from this test's. Each
  // run overwrites the output file, so read it before the next run; error output is dropped.
  const auto run = [&](const std::string& arguments, const std::string& home = std::string()) {
    const std::string prefix = home.empty() ? std::string()
                                            : "TOMELO_HOME='" + home + "' HOME='" + home + "' XDG_DATA_HOME='" + home +
                                                  "/data' XDG_CONFIG_HOME='" + home + "/config' XDG_CACHE_HOME='" + home +
                                                  "/cache' ";
    return WEXITSTATUS(std::system((prefix + tool + " " + arguments + " > '" + out + "' 2>/dev/null").c_str()));
  };
  const std::string pages = std::to_string(trip->getPageCount());
  EXPECT_EQ(run("list '" + archive + "'"), 0);
  // The columns are the object reference, the title, an empty one, the page count and the style.
  // With 3 pages the line is [TBookModel;1], Trip, nothing, 3, 4, separated by tabs.
  EXPECT_EQ(tlshare::test::readAll(out), "[TBookModel;1]\tTrip\t\t" + pages + "\t4\n");
  // A missing archive must give status 1, not an empty list with status 0.
  EXPECT_EQ(run("list '" + folder + "/none.zip'"), 1);

  const std::string home = folder + "/other";
  EXPECT_EQ(run("import '" + archive + "'", home), 0);
  EXPECT_EQ(tlshare::test::readAll(out), "imported Trip\t" + pages + "\n");
  // The test never creates this folder itself, so its presence shows that the tool used the home
  // it was given.
  EXPECT_TRUE(fs::exists(home));
  EXPECT_EQ(run("export Trip '" + folder + "/Again.zip' --contents", home), 0);
  EXPECT_EQ(run("list '" + folder + "/Again.zip'"), 0);
  // rfind from position 0 tests for a prefix; the style column after the last tab is left open.
  EXPECT_EQ(tlshare::test::readAll(out).rfind("[TBookModel;1]\tTrip\t\t" + pages + "\t", 0), 0u);
  // An unknown title fails and must leave no file behind.
  EXPECT_EQ(run("export Nowhere '" + folder + "/No.zip'", home), 1);
  EXPECT_FALSE(fs::exists(folder + "/No.zip"));
}

// One progress call, with its text copied so that it outlives the call.
struct Report {
  int kind;
  int value;
  std::string text;
};

// The progress callback: data is the vector handed to xmlRequest, and a null text is stored as an
// empty one. It answers 0 each time, and with that the export runs to its end.
int record(int kind, int value, int, const char* text, int, void* data) {
  static_cast<std::vector<Report>*>(data)->push_back({kind, value, text ? text : ""});
  return 0;
}

// What a two-book export reports, in order: its texts, a begin before the objects and before the
// zip, one kind 0 per object written, percentages only when they change, one end.
TEST_F(BookArchive, ATwoBookExportReportsItsSteps) {
  auto trip = book("Trip"), home = book("Home");
  TPtrArray models;
  models.add(static_cast<TBookModel*>(trip));
  models.add(static_cast<TBookModel*>(home));
  std::vector<Report> reports;
  TExportData request = xmlRequest(&models, &record, &reports);
  const std::string target = tomelo::test::makeTempDir("out") + "/Two.zip";
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
  ASSERT_TRUE(exporter->exportBooks(&request, target.c_str()));
  std::vector<std::string> steps;
  // Starting at -1 lets a first report of 0 percent pass the rising check.
  int objects = 0, lastPercent = -1, pageTexts = 0;
  for (const Report& r : reports) {
    const bool pageText = r.kind == 1 && r.text.rfind("Writing the page ", 0) == 0;
    pageTexts += pageText;
    // Texts that vary with the content are left out: page texts are counted apart, and
    // "Compressing the archive: " with its colon is dropped, while the plain "Compressing the
    // archive" stays as a step.
    if (r.kind == 1 && !pageText && r.text.rfind("Compressing the archive: ", 0) != 0) steps.push_back(r.text);
    if (r.kind == 3 || r.kind == 4) steps.push_back(r.kind == 3 ? "(begin)" : "(end)");
    objects += r.kind == 0;
    if (r.kind == 9) {
      // Values such as 0, 40, 100 pass; 40 twice fails both checks, and 40 followed by 20 fails
      // the second.
      EXPECT_NE(r.value, lastPercent) << "a percentage is reported only when it changes";
      EXPECT_GT(r.value, lastPercent) << "the second book goes on from where the first ended";
      lastPercent = r.value;
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"Exporting", "(begin)", "Writing the books", "Writing the book document",
                                             "Compressing the archive", "(begin)", "(end)", "Export finished"}));
  // Two books, two descriptions and one file description make the five.
  EXPECT_GE(objects, 5) << "two books, their descriptions and the file description at least";
  EXPECT_EQ(lastPercent, 100);
  EXPECT_EQ(pageTexts, 6) << "each book's three pages";
}

}  // namespace
