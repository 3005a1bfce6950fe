// The import and export managers: requests, factories, scratch folders, opening archives, the import's progress and the zip bindings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Exchange/TUnZipManager.h"
#include "Data/Exchange/Xml/TXMLUtils.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportManager.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Os/Utils/TSystemInfo.h"
#include "tests/Data/Exchange/ExchangeSession.h"
#include "tests/Platform/Zip/RawZip.h"

namespace {

namespace fs = std::filesystem;
using tomelo::test::RawEntry;

// Runs the import and export managers against small archives built in memory and checks what they
// return, report, trace and leave on disk. Most tests open an archive through the factory, which
// unpacks it into a numbered scratch folder that lives as long as the manager; listings of the
// temporary folder before and after show whether it was removed. The zip engines are bound once
// for the whole process, so the tests that bind them from other folders use a fixture that forgets
// the bindings. The last tests export a document, import it again and choose books from an offered
// list.
const char kEmptyDocument[] =
    "<!DOCTYPE PlTomelo SYSTEM \"PlTomelo.dtd\">\r\n\r\n<PL_FILE VERSION=\"1.0\">\r\n\r\n<PL_OBJECTS>\r\n\r\n"
    "</PL_OBJECTS>\r\n\r\n</PL_FILE>\r\n\r\n";
// What an export of no model writes: the file description alone, offering nothing.
const char kExportedEmptyDocument[] =
    "<!DOCTYPE PlTomelo SYSTEM \"PlTomelo.dtd\">\r\n\r\n<PL_FILE VERSION=\"1.0\">\r\n\r\n<PL_OBJECTS>\r\n\r\n"
    "<PL_OBJECT_BAG TYPE=\"XMLFileDescriptionObject\">\r\n\r\n<PL_OBJECT ID=\"1\">\r\n\r\n</PL_OBJECT>\r\n\r\n"
    "</PL_OBJECT_BAG>\r\n\r\n</PL_OBJECTS>\r\n\r\n</PL_FILE>\r\n\r\n";

// The temporary folder is asked from the same system class each time, and the tests expect the
// managers' scratch folders directly in it.
fs::path tempRoot() { return fs::path(std::string(TSystemInfo::GetTempPathA())); }

std::vector<std::string> tempEntries() {
  std::vector<std::string> names;
  for (auto& item : fs::directory_iterator(tempRoot())) names.push_back(item.path().filename());
  // A directory walk has no fixed order; sorting makes two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string archiveWith(const std::vector<RawEntry>& entries, const char* name = "book.zip") {
  // Archives are written to a folder made by makeTempDir. The tests that compare listings rely on
  // such folders not being direct entries of tempRoot.
  const std::string path = tomelo::test::makeTempDir("archives") + "/" + name;
  tomelo::test::writeFile(path, tomelo::test::rawZip(entries));
  return path;
}

std::string bookArchive(int pages = 1) {
  std::vector<RawEntry> entries{{"Trip.plx", kEmptyDocument}};
  // Pages of 50000 bytes give the extraction something to report: 40 of them make two million
  // bytes, enough for a series of percentages.
  for (int i = 0; i < pages; ++i) entries.push_back({"nc/abc123/p" + std::to_string(i) + ".htm", std::string(50000, 'p')});
  return archiveWith(entries);
}

class Managers : public tlshare::test::ExchangeSession {};

TEST_F(Managers, ExportRequestDefaultsAreRefusedByEveryExporter) {
  TExportData request;
  EXPECT_EQ(request.models, nullptr);
  EXPECT_FALSE(request.includeContents);
  EXPECT_TRUE(request.includeStickers && request.includeHighlighters && request.includeBranding && request.includePhotos);
  EXPECT_FALSE(request.reservedOption || request.dhtmlFlag);
  EXPECT_EQ(request.callback, nullptr);
  // These two defaults are what makes an untouched request fail: type 3 is refused by the request
  // check, so a caller has to choose both type and format.
  EXPECT_EQ(request.exportType, 3);
  EXPECT_EQ(request.outputFormat, 4);
  EXPECT_EQ(request.dhtmlVariant, 1);
  // An empty collection is supplied because a missing one would be refused for that reason alone,
  // which would hide the effect of the defaults.
  TPtrArray models;
  request.models = &models;
  TXMLExportManager exporter;
  EXPECT_FALSE(exporter.checkRequest(&request, "Trip.zip"));
  TImportData import;
  EXPECT_EQ(import.selection, nullptr);
  EXPECT_EQ(import.importedObjects, nullptr);
  TImportWizardData description;
  EXPECT_TRUE(description.reference.IsEmpty() && description.title.IsEmpty() && description.pageCount.IsEmpty());
  EXPECT_EQ(description.bookStyle, 0);
  EXPECT_FALSE(description.selected);
  EXPECT_EQ(description.targetModel, nullptr);
}

TEST_F(Managers, TheFormatWordChoosesTheExporter) {
  enum Made { none, xml, web };
  const std::pair<const char*, Made> words[] = {
      {"xml", xml}, {"XML", xml}, {"xMl", xml}, {"HTML", none}, {"", none}, {"XML ", none},
      {"DHTML", web}, {"dhtml", web}, {"DHTML ", none},
  };
  for (auto [word, made] : words) {
    // The caller owns the exporter. The whole word must match apart from its case: xMl gives an
    // exporter, while XML with a trailing blank gives null.
    std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager(word));
    EXPECT_EQ(exporter != nullptr, made != none) << word;
    if (made == xml) {
      EXPECT_NE(dynamic_cast<TXMLExportManager*>(exporter.get()), nullptr) << word;
    }
    if (made == web) {
      EXPECT_NE(dynamic_cast<TDHTMLExportManager*>(exporter.get()), nullptr) << word;
    }
  }
}

TEST_F(Managers, TheRequestCheckTable) {
  TModelPtr<TBookModel> book = made<TBookModel>(T_BOOK_MODEL_NAME);
  // The library is requested with createNew false, the book as a new model.
  TModelPtr<TMediaLibraryModel> library = made<TMediaLibraryModel>(T_MEDIA_LIBRARY_MODEL_NAME, false);
  TPtrArray books, libraries, mixed, none;
  books.add(book);
  libraries.add(library);
  mixed.add(book);
  mixed.add(library);
  struct Case {
    const char* what;
    TPtrArray* models;
    int exportType, outputFormat, variant;
    bool passes;
  };
  // Each refused row differs from the first row in a single column, so the cause of a refusal is
  // plain: variant 3 instead of 1, for instance, or a null collection. The empty collection passes
  // because the type check finds no model to object to.
  const Case cases[] = {
      {"books", &books, 1, 3, 1, true},
      {"a library", &libraries, 2, 3, 1, true},
      {"an empty collection", &none, 1, 3, 1, true},
      {"no collection", nullptr, 1, 3, 1, false},
      {"export type not chosen", &books, 3, 3, 1, false},
      {"an unknown export type", &books, 7, 3, 1, false},
      {"Web-book variant 3", &books, 1, 3, 3, false},
      {"a library in a book request", &mixed, 1, 3, 1, false},
      {"a book in a library request", &books, 2, 3, 1, false},
  };
  for (const Case& c : cases) {
    TExportData request;
    request.models = c.models;
    request.exportType = c.exportType;
    request.outputFormat = c.outputFormat;
    request.dhtmlVariant = c.variant;
    TXMLExportManager exporter;
    EXPECT_EQ(exporter.checkRequest(&request, "Trip.zip"), c.passes) << c.what;
    // The exporter keeps the request even when it refuses it.
    EXPECT_EQ(exporter.getRequest(), &request) << c.what;
  }
  TXMLExportManager exporter;
  EXPECT_FALSE(exporter.checkRequest(nullptr, "Trip.zip"));
  EXPECT_TRUE(tomelo::headless::Recorded().empty()) << "refusals of the base are silent";
}

TEST_F(Managers, TheXmlExporterRefusesAnotherFormatWithAMessageBox) {
  TPtrArray none;
  TExportData request;
  // An empty collection of type 1 passes the general check, as the table above shows, so the
  // refusal here comes from the output format alone.
  request.models = &none;
  request.exportType = 1;
  request.outputFormat = 1;
  TXMLExportManager exporter;
  EXPECT_FALSE(exporter.checkRequest(&request, "Trip.zip"));
  const auto boxes = tomelo::headless::Recorded();
  // The exact count is asserted first because the next line reads the first box; it also shows
  // that the message appears once.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Xml Export Output Format not supported : (1)"), std::string::npos) << boxes[0].text;
}

TEST_F(Managers, ScratchFoldersTakeTheFirstFreeNumberAndGoWithTheirManager) {
  // A folder and a plain file take the first two numbers, so a name counts as used whatever stands
  // behind it, and the exporter has to end up with 2. The listing at the end also needs the
  // temporary folder to hold nothing else at the start.
  fs::create_directory(tempRoot() / "0");
  tomelo::test::writeFile((tempRoot() / "1").string(), "a file");
  auto exporter = std::make_unique<TXMLExportManager>();
  const std::string work(exporter->getWorkFolder());
  EXPECT_EQ(work, (tempRoot() / "2").string() + "/");
  // The folder is open to its owner alone; group and others get no rights.
  EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(std::string(exporter->getWorkFolder()), work) << "made once";
  // The exporter holds 2 and this file takes 3, so the importer must get 4. That shows both kinds
  // of manager searching the same row of numbers.
  tomelo::test::writeFile((tempRoot() / "3").string(), "a file");
  std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(CString(bookArchive().c_str())));
  ASSERT_TRUE(importer);
  EXPECT_EQ(std::string(importer->getTempFolder()), (tempRoot() / "4").string() + "/") << "one numbering for both";
  // Destroying the managers removes 2 and 4. The entries they did not create, 0, 1 and 3, must
  // survive.
  exporter.reset();
  importer.reset();
  EXPECT_EQ(tempEntries(), (std::vector<std::string>{"0", "1", "3"}));
}

TEST_F(Managers, OpeningArchivesThatCannotBeImported) {
  const auto before = tempEntries();
  EXPECT_EQ(TImportManager::createImportManager(""), nullptr);
  EXPECT_EQ(TImportManager::createImportManager("/no/such/archive.zip"), nullptr);
  // The document is looked for at the top level only, so a .plx file in a subfolder does not make
  // this a book archive.
  const std::string noDocument = archiveWith({{"readme.txt", "no book here"}, {"sub/Trip.plx", "not at the top"}});
  EXPECT_EQ(TImportManager::createImportManager(noDocument.c_str()), nullptr);
  const std::string notZip = tomelo::test::makeTempDir("plain") + "/plain.zip";
  tomelo::test::writeFile(notZip, "PK but not a zip");
  EXPECT_EQ(TImportManager::createImportManager(notZip.c_str()), nullptr);
  EXPECT_EQ(tempEntries(), before) << "every scratch folder was removed";
  // Failures of this sort are told by the null result alone, without a message box.
  EXPECT_TRUE(tomelo::headless::Recorded().empty());
}

TEST_F(Managers, HostileArchivesOpenNothingAndWriteNothingOutsideTheScratchFolder) {
  // If the temporary path ends in a slash, parent_path only drops the slash: /x/tmp/ gives /x/tmp.
  // That is why both this folder and its parent are searched below.
  const fs::path parent = tempRoot().parent_path();
  const auto before = tempEntries();
  // From a scratch folder such as 0, the first name would land beside it in the temporary folder,
  // where the listing would show it, and the second one folder higher. The valid document in the
  // same archive does not help: one such entry refuses the whole archive.
  for (const char* name : {"../evil.txt", "../../evil.txt", "/tmp/evil-absolute.txt"}) {
    const std::string archive = archiveWith({{"Trip.plx", kEmptyDocument}, {name, "evil"}});
    EXPECT_EQ(TImportManager::createImportManager(archive.c_str()), nullptr) << name;
  }
  RawEntry link{"nc", "/"};
  // The mode marks the entry as a symbolic link with full permissions, and its data, a single
  // slash, is the target. The link alone is enough for a refusal, as no other entry leads through
  // it.
  link.unixMode = 0120777;
  EXPECT_EQ(TImportManager::createImportManager(archiveWith({link, {"Trip.plx", kEmptyDocument}}).c_str()), nullptr);
  EXPECT_FALSE(fs::exists(parent / "evil.txt"));
  EXPECT_FALSE(fs::exists(parent.parent_path() / "evil.txt"));
  EXPECT_FALSE(fs::exists("/tmp/evil-absolute.txt"));
  EXPECT_EQ(tempEntries(), before);
}

TEST_F(Managers, AnOpenedArchiveKnowsItsFullPathsAndItsFolderGoesWithIt) {
  const std::string archive = bookArchive();
  const fs::path folder = fs::path(archive).parent_path();
  const fs::path previous = fs::current_path();
  // The archive is opened by its bare name from its own folder, to show that the manager turns a
  // relative path into a full one. The old folder is restored before the first ASSERT, since a
  // failure there would leave the process in the wrong place.
  fs::current_path(folder);
  std::unique_ptr<TImportManager> importer(TImportManager::createImportManager("book.zip"));
  fs::current_path(previous);
  ASSERT_TRUE(importer);
  EXPECT_NE(dynamic_cast<TXMLImportManager*>(importer.get()), nullptr);
  EXPECT_EQ(std::string(importer->getArchivePath()), fs::canonical(archive).string());
  // The scratch path ends with a slash, so names can be appended to it directly.
  EXPECT_EQ(std::string(importer->getXmlDocumentPath()), std::string(importer->getTempFolder()) + "Trip.plx");
  EXPECT_TRUE(fs::exists(std::string(importer->getTempFolder()) + "nc/abc123/p0.htm"));
  // The path is copied because the manager can no longer be asked once it is gone.
  const std::string scratch(importer->getTempFolder());
  importer.reset();
  EXPECT_FALSE(fs::exists(scratch));
}

struct Report {
  int kind, value;
  std::string text;
};

// Matches the progress callback, with the caller's data being the vector to fill. The text may be
// null and is copied into the report, so reports can be examined after the import. Two of the
// arguments are not recorded.
int recordReport(int kind, int value, int, const char* text, int, void* data) {
  static_cast<std::vector<Report>*>(data)->push_back({kind, value, text ? text : ""});
  return 1;
}

TEST_F(Managers, AnImportReportsItsTextsAndEachNewPercentageOnce) {
  // Opening already unpacks the archive once, without a callback. The extraction reported below is
  // the second one, made by the import itself.
  std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(bookArchive(40).c_str()));
  ASSERT_TRUE(importer);
  std::vector<Report> reports;
  TPtrArray imported;
  TImportData request;
  request.callback = &recordReport;
  request.userData = &reports;
  request.importedObjects = &imported;
  ASSERT_TRUE(importer->import(&request));
  std::vector<std::string> texts;
  int lastPercent = 0, extractionTexts = 0;
  for (const Report& r : reports) {
    // Progress texts that carry a percentage vary in number, so they are only counted; the fixed
    // texts go into a list whose order is checked.
    if (r.kind == 1 && r.text.rfind("Extracting the archive: ", 0) == 0) ++extractionTexts;
    else if (r.kind == 1) texts.push_back(r.text);
    if (r.kind != 9) continue;
    // The last value starts at 0, so a first report of 0 would fail as well as a repeated one.
    EXPECT_NE(r.value, lastPercent) << "kind 9 only when the integer changes";
    lastPercent = r.value;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Importing", "Extracting the archive", "Reading the book document",
                                             "Reading the selected books", "Import finished"}));
  EXPECT_GT(extractionTexts, 5) << "the second extraction reports its percentages";
  EXPECT_EQ(lastPercent, 100);
  EXPECT_EQ(reports.front().kind, 1);
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const Report& r) { return r.kind == 3; }), 1);
  // The single report of kind 4 comes just before the last report, not at the very end.
  EXPECT_EQ(reports[reports.size() - 2].kind, 4);
  // The document in this archive has no objects, so the import succeeds with an empty collection.
  EXPECT_EQ(imported.GetSize(), 0);
}

// The zip bindings, each run from a program folder of its own; the process-wide bindings are
// forgotten before and after, so that the next test binds the build's engines again.
class ZipBinding : public tlshare::test::ExchangeSession {
 protected:
  ZipBinding() { forget(); }
  ~ZipBinding() override {
    // The libraries are unloaded before the folder is deleted, because one of them may have been
    // loaded from it. The base class then sets the program folder back to the build's bin.
    forget();
    if (!ownFolder_.empty()) fs::remove_all(ownFolder_);
  }
  static void forget() {
    TUnZipManager::unloadLibrary();
    // The pointers are cleared along with the libraries they point into. A leftover one could be
    // called after the unloading, and would spoil the tests that expect null after a failed
    // binding.
    TUnZipManager::DUnZip_proc = nullptr;
    TZipManager::unloadLibrary();
    TZipManager::DZip_proc = nullptr;
  }
  void programFolder(const std::string& folder) { setenv("TOMELO_PROGRAM_DIR", folder.c_str(), 1); }
  // Set only by a test that builds a folder inside the build tree; the destructor deletes it, and
  // while it is empty there is nothing to delete.
  std::string ownFolder_;
};

TEST_F(ZipBinding, AMissingLibraryIsReportedAtEveryAttemptAndNothingOutsideTheProgramFolderIsLoaded) {
  // The build's own engines lie in the tree two levels above TLShare's folder, but outside this program folder.
  programFolder(tomelo::test::makeTempDir("program"));
  const std::string archive = bookArchive();
  for (size_t attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(TImportManager::createImportManager(archive.c_str()), nullptr);
    const auto boxes = tomelo::headless::Recorded();
    // The recorded boxes add up, so attempt 1 must leave one and attempt 2 two. A failed search is
    // thus not remembered: the next attempt looks again and complains again.
    ASSERT_EQ(boxes.size(), attempt);
    EXPECT_NE(boxes.back().text.find("Unable to load the following library :\r\nDUNZIP32.DLL\r\nPlease try again"),
              std::string::npos)
        << ::testing::PrintToString(boxes.back().text);
  }
  EXPECT_FALSE(TZipManager::initDynaZip32_ZIP());
  // The two earlier boxes concern the unzip library; the zip library adds the third.
  EXPECT_EQ(tomelo::headless::Recorded().size(), 3u);
  EXPECT_NE(tomelo::headless::Recorded().back().text.find("DZIP32.DLL"), std::string::npos);
}

TEST_F(ZipBinding, TheTreeSearchFindsTheLibraryInASubFolderOfTheProgram) {
  // The process id keeps parallel runs apart. The member is set before anything is created, so the
  // destructor cleans up even when a later step fails.
  ownFolder_ = tomelo::test::binDir() + "/../tests/zip-binding-" + std::to_string(getpid());
  // The library is put two folders below the program folder, so a look at the top level or one
  // level down would miss it.
  fs::create_directories(ownFolder_ + "/engines/unzip");
  fs::copy_file(tomelo::test::binDir() + "/DUNZIP32.DLL", ownFolder_ + "/engines/unzip/DUNZIP32.DLL");
  // The canonical form removes the step up through the parent folder from the path.
  programFolder(fs::canonical(ownFolder_).string());
  EXPECT_TRUE(TUnZipManager::initDynaZip32_UNZIP());
  EXPECT_NE(TUnZipManager::DUnZip_proc, nullptr);
  EXPECT_TRUE(tomelo::headless::Recorded().empty());
}

TEST_F(ZipBinding, ALibraryWithoutTheEntryPointFailsSilently) {
  const std::string folder = tomelo::test::makeTempDir("program");
  // The zip engine under the unzip engine's name is a library that loads but lacks the expected
  // function. So the message box belongs to a library that cannot be loaded, while a missing
  // function shows only in the result and the null pointer.
  fs::copy_file(tomelo::test::binDir() + "/DZIP32.DLL", folder + "/DUNZIP32.DLL");
  programFolder(folder);
  EXPECT_FALSE(TUnZipManager::initDynaZip32_UNZIP());
  EXPECT_EQ(TUnZipManager::DUnZip_proc, nullptr);
  EXPECT_TRUE(tomelo::headless::Recorded().empty());
}

TEST_F(ZipBinding, TheDefaultsOfTheCommandRecords) {
  UNZIPCMDSTRUCT unzip;
  // The record is filled with a pattern first, so a field the initialiser leaves out shows up as
  // garbage instead of passing as zero.
  std::memset(&unzip, 0x5A, sizeof unzip);
  TUnZipManager::initUNZIPCmdStruct(&unzip);
  // The record states its own size, which must follow the structure when fields are added.
  EXPECT_EQ(unzip.structSize, int32_t(sizeof unzip));
  EXPECT_EQ(unzip.option14, -1);
  EXPECT_EQ(unzip.option30 + unzip.option34 + unzip.option38, 3);
  EXPECT_EQ(unzip.archivePath, nullptr);
  EXPECT_EQ(unzip.percentCallback, nullptr);
  EXPECT_EQ(unzip.reserved8A, 0);
  ZIPCMDSTRUCT zip;
  std::memset(&zip, 0x5A, sizeof zip);
  TZipManager::initZIPCmdStruct(&zip);
  EXPECT_EQ(zip.structSize, int32_t(sizeof zip));
  // Unlike the pointers and the reserved field, the compression level has a default other than
  // zero.
  EXPECT_EQ(zip.compression, 5);
  EXPECT_EQ(zip.entryFileCallback, nullptr);
  EXPECT_EQ(zip.reservedB8, 0);
}

TEST_F(ZipBinding, AFailingCheckCallExtractsNothing) {
  const std::string archive = tomelo::test::makeTempDir("bad") + "/bad.zip";
  tomelo::test::writeFile(archive, "this is no archive");
  const std::string destination = tomelo::test::makeTempDir("dest");
  // The file is no archive, so the call must fail before it unpacks; the empty destination proves
  // that nothing was written. The program folder is still the build's bin here, so the real engine
  // is used.
  EXPECT_FALSE(TImportManager::unzipArchive(nullptr, archive.c_str(), destination.c_str(), true));
  EXPECT_TRUE(fs::is_empty(destination));
}

TEST_F(Managers, TheBookArchiveToolSaysWhetherAnArchiveOpens) {
  const std::string tool = tomelo::test::binDir() + "/../tests/book_archive";
  const std::string out = tomelo::test::makeTempDir("tool") + "/out.txt";
  const std::string good = bookArchive();
  // The document itself is fine; the second entry, which leads out of the folder, is what makes
  // the tool refuse.
  const std::string bad = archiveWith({{"Trip.plx", kEmptyDocument}, {"../evil.txt", "evil"}}, "bad.zip");
  EXPECT_EQ(std::system((tool + " check '" + good + "' > '" + out + "'").c_str()), 0);
  EXPECT_EQ(tlshare::test::readAll(out), "opened Trip.plx\n");
  // system returns a wait status, not the exit code, so a 1 has to be taken out with WEXITSTATUS.
  // Success can be compared directly, since it is 0 in both forms.
  EXPECT_EQ(WEXITSTATUS(std::system((tool + " check '" + bad + "' > '" + out + "'").c_str())), 1);
  EXPECT_EQ(tlshare::test::readAll(out), "refused\n");
}

}  // namespace

namespace {

class Export : public tlshare::test::ExchangeSession {};

TEST_F(Export, AnEmptyRequestGivesAnArchiveOfTheDocumentAloneAndAnExistingTargetIsLeftAlone) {
  const std::string folder = tomelo::test::makeTempDir("export");
  const std::string target = folder + "/Trip.zip";
  // The listing is taken before the exporter exists, so its work folder counts as a leftover if it
  // is still there after the export.
  const auto before = tempEntries();
  std::vector<Report> reports;
  TPtrArray none;
  TExportData request = xmlRequest(&none, &recordReport, &reports);
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
  ASSERT_TRUE(exporter->exportBooks(&request, target.c_str()));
  EXPECT_EQ(tempEntries(), before) << "the work folder is gone";
  // The archive is tested and listed with the system's unzip program, which has to be installed,
  // so its validity does not rest on the program's own engine.
  EXPECT_EQ(std::system(("unzip -tq '" + target + "' >/dev/null").c_str()), 0);
  const std::string listing = folder + "/listing";
  std::system(("unzip -Z1 '" + target + "' > '" + listing + "'").c_str());
  EXPECT_EQ(tlshare::test::readAll(listing), "Trip.plx\n");
  std::vector<std::string> texts;
  int begins = 0, ends = 0;
  for (const Report& r : reports) {
    // The percentage texts of the compression are left out, as their number is not fixed; the
    // remaining texts show the order of the steps.
    if (r.kind == 1 && r.text.rfind("Compressing the archive: ", 0) != 0) texts.push_back(r.text);
    begins += r.kind == 3;
    ends += r.kind == 4;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Exporting", "Writing the book document", "Compressing the archive",
                                             "Export finished"}))
      << "no text before the objects when there are none";
  // Two reports of kind 3 face a single one of kind 4, so a receiver must not expect them in
  // pairs.
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 1);

  std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(target.c_str()));
  ASSERT_TRUE(importer);
  // Even without models the exporter writes one object, the file description, so the document
  // differs from the bare one used for the test archives.
  EXPECT_EQ(tlshare::test::readAll(std::string(importer->getXmlDocumentPath())), kExportedEmptyDocument);
  TPtrArray offered;
  // An empty offer is a success: the call returns true and adds nothing.
  EXPECT_TRUE(importer->getBooksInfoForWizard(&offered));
  EXPECT_EQ(offered.GetSize(), 0) << "a library export offers no book";

  // The bytes of the finished archive are kept to prove that the second export, which must fail
  // because the target exists, has not touched it.
  const std::string kept = tlshare::test::readAll(target);
  std::unique_ptr<TExportManager> again(TExportManager::createExportManager("xml"));
  EXPECT_FALSE(again->exportBooks(&request, target.c_str()));
  EXPECT_EQ(tlshare::test::readAll(target), kept);
  again.reset();
  // The importer holds a scratch folder of its own, so it has to go before the listing can match
  // the first one.
  importer.reset();
  EXPECT_EQ(tempEntries(), before);
}

TEST_F(Export, TheDocumentEntryIsNamedAfterTheTarget) {
  // The name is the last part of the path, with only its last extension replaced: my.book.zip
  // becomes my.book.plx. A target without an extension just gains one, and a path ending in a
  // slash has no name and falls back to default.
  const std::pair<const char*, const char*> names[] = {
      {"/out/Trip.zip", "Trip.plx"}, {"Trip", "Trip.plx"}, {"/out/my.book.zip", "my.book.plx"}, {"/out/", "default.plx"}};
  for (auto [target, entry] : names) EXPECT_EQ(std::string(TXMLExportManager::documentEntryName(target)), entry) << target;
}

}  // namespace

namespace {

std::string b64(const char* text) {
  CString out;
  TXMLUtils::encodeBase64(text, &out);
  return std::string(out);
}

// A document whose file properties offer two property objects as books.
std::string offeringDocument(const char* version) {
  // Title and author are encoded on their own inside the bracketed list, and the whole list is
  // then encoded once more. The values are chosen to be tidied: the title has blanks around it and
  // the page count a leading zero, and the test expects Trip and 12. An unknown key is added to
  // show that it does no harm.
  const std::string props = b64(("[BOOK_TITLE;" + b64(" Trip ") + "][BOOK_AUTHOR_NAME;" + b64("Ann") +
                                 "][BOOK_PAGE_COUNT;012][BOOK_STYLE;3][OTHER;x]")
                                    .c_str());
  // The first description carries properties, the second only a reference. The two objects hold
  // the values 1 and 2 in the attribute n, by which the tests tell them apart after the import.
  return std::string("<PL_FILE VERSION=\"") + version + "\">\r\n<PL_FILE_PROPERTIES><PL_OBJECTS_AVAILABLE>" +
         "<PL_DESCR REF=\"" + b64("[TPropertyObjectModel;1]") + "\" STR_PROPS=\"" + props + "\"/>" +
         "<PL_DESCR REF=\"" + b64("[TPropertyObjectModel;2]") + "\"/>" +
         "</PL_OBJECTS_AVAILABLE></PL_FILE_PROPERTIES>\r\n<PL_OBJECTS>\r\n<PL_OBJECT_BAG TYPE=\"TPropertyObjectModel\">\r\n" +
         "<PL_OBJECT ID=\"1\"><PL_ATTRIBUTE NAME=\"" + b64("n") + "\" HOLDER=\"TPropertyObjectModel\">[INT;[1]]" +
         "</PL_ATTRIBUTE></PL_OBJECT>\r\n<PL_OBJECT ID=\"2\"><PL_ATTRIBUTE NAME=\"" + b64("n") +
         "\" HOLDER=\"TPropertyObjectModel\">[INT;[2]]</PL_ATTRIBUTE></PL_OBJECT>\r\n" +
         "</PL_OBJECT_BAG>\r\n</PL_OBJECTS>\r\n</PL_FILE>\r\n";
}

class Offered : public tlshare::test::ExchangeSession {
 protected:
  std::unique_ptr<TImportManager> open(const char* version) {
    return std::unique_ptr<TImportManager>(
        TImportManager::createImportManager(archiveWith({{"Offer.plx", offeringDocument(version)}}).c_str()));
  }
  static int valueOf(void* model) {
    // Stays 0 if the attribute is missing, a value neither object has, so a lost attribute cannot
    // be taken for one of them.
    int n = 0;
    static_cast<TPropertyObjectModel*>(model)->getInt("n", n);
    return n;
  }
};

TEST_F(Offered, TheFilePropertiesOfAVersion10DocumentListAndSelectTheBooks) {
  std::unique_ptr<TImportManager> importer = open("1.0");
  ASSERT_TRUE(importer);
  TPtrArray offered;
  ASSERT_TRUE(importer->getBooksInfoForWizard(&offered));
  ASSERT_EQ(offered.GetSize(), 2);
  auto* first = static_cast<TImportWizardData*>(offered.getAt(0));
  EXPECT_EQ(std::string(first->reference), "[TPropertyObjectModel;1]");
  EXPECT_EQ(std::string(first->title), "Trip");
  EXPECT_EQ(std::string(first->authorName), "Ann");
  EXPECT_EQ(std::string(first->pageCount), "12");
  EXPECT_EQ(first->bookStyle, 3);
  EXPECT_TRUE(first->selected);

  TPtrArray everything, chosen, selection;
  TImportData request;
  request.importedObjects = &everything;
  // No selection is given, which means that all offered objects are imported.
  ASSERT_TRUE(importer->import(&request));
  ASSERT_EQ(everything.GetSize(), 2);
  // The first value counts as tens: 1 and 2 give 12, while the reverse order would give 21.
  EXPECT_EQ(valueOf(everything.getAt(0)) * 10 + valueOf(everything.getAt(1)), 12) << "in the order of the list";

  // The selection takes the very records the listing returned. The second one refers to object 2,
  // the value expected below.
  selection.add(offered.getAt(1));
  // The request is used again with its other fields unchanged, and a separate collection keeps the
  // results of the two imports apart.
  request.selection = &selection;
  request.importedObjects = &chosen;
  ASSERT_TRUE(importer->import(&request));
  ASSERT_EQ(chosen.GetSize(), 1);
  EXPECT_EQ(valueOf(chosen.getAt(0)), 2);
  EXPECT_NE(chosen.getAt(0), everything.getAt(1)) << "a second import makes objects of its own";
  // Imported objects belong to the caller: each is released once, and the records of the listing
  // below are deleted. The objects of the first import are still held until here, so the
  // comparison of addresses above is meaningful.
  for (TPtrArray* models : {&everything, &chosen})
    for (int i = 0; i < models->GetSize(); ++i) static_cast<TObjectModel*>(models->getAt(i))->release();
  for (int i = 0; i < offered.GetSize(); ++i) delete static_cast<TImportWizardData*>(offered.getAt(i));
}

TEST_F(Offered, OtherVersions) {
  std::unique_ptr<TImportManager> later = open("1.1");
  ASSERT_TRUE(later);
  TPtrArray offered, imported;
  // The document is the same as for version 1.0 and still has its file properties. Version 1.1
  // does not use them and finds no description object, so the listing fails.
  EXPECT_FALSE(later->getBooksInfoForWizard(&offered)) << "1.1 lists only through the file description object";
  TImportData request;
  EXPECT_FALSE(later->import(&request)) << "an import without importedObjects fails";
  request.importedObjects = &imported;
  // With a collection to fill, the same import succeeds but brings nothing, since there is no list
  // of books to follow.
  EXPECT_TRUE(later->import(&request));
  EXPECT_EQ(imported.GetSize(), 0);

  std::unique_ptr<TImportManager> unknown = open("1.2");
  // An unsupported version does not stop the archive from being opened; it is refused when the
  // content is asked for.
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->getBooksInfoForWizard(&offered));
  EXPECT_NE(traced().find("The imported file's Format Version (1.2) is not supported"), std::string::npos);
  // The request has its collection by now, so this failure is due to the version and not to the
  // missing collection tested above.
  EXPECT_FALSE(unknown->import(&request));
  EXPECT_EQ(offered.GetSize(), 0);
}

}  // namespace
