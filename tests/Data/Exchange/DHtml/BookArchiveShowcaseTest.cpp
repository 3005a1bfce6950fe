// A book of cached pages, annotations and an author's photo carried in an archive to another home, and read there offline.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Exchange/DHtml/THTMLProcessingEngine.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Engine/vltxn.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Module.h"
#include "tests/Data/Exchange/LibraryDump.h"
#include "tests/Data/LibraryReset.h"
#include "tests/Engine/EngineSession.h"
#include "tests/Net/Protocol/NetFixture.h"
#include "tests/support/TestHome.h"

namespace {

namespace fs = std::filesystem;
using tlshare::test::each;
using tlshare::test::text;

// Takes a book from one home to another and compares what a reader sees in both. The first test
// fills the cache from a loopback server, builds a book with chapters, pages and annotations,
// exports it to a zip and makes a second zip that differs in the document's version. It writes all
// it saw to a text file, stops the server and starts the second test as a child process, which
// gets the paths through environment variables. The child imports both zips offline and must
// arrive at the same text. seenOf makes that text on both sides.
constexpr char kArchiveVariable[] = "SHOWCASE_ARCHIVE";
constexpr char kNewerArchiveVariable[] = "SHOWCASE_ARCHIVE_1_1";
constexpr char kSeenVariable[] = "SHOWCASE_SEEN";

// Binary mode keeps each CR LF as it is, which the line-end check needs. A file that cannot be
// opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// function returns.
void writeAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The output is thrown away, so a caller learns nothing but the exit code; 0 stands for success.
int shell(const std::string& command) { return WEXITSTATUS(std::system((command + " >/dev/null 2>&1").c_str())); }

// The archive's document replaced by another text under the same name.
bool replaceMember(const std::string& archive, const std::string& name, const std::string& bytes) {
  int error = 0;
  // Flags 0 open an existing zip and do not create one, so a wrong path ends in false.
  zip_t* zip = zip_open(archive.c_str(), 0, &error);
  if (!zip) return false;
  const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
  zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
  // A name that is not in the zip gives a negative index and stops here, before the index is cast
  // to unsigned.
  const bool replaced = index >= 0 && source && zip_file_replace(zip, zip_uint64_t(index), source, 0) == 0;
  // A successful replace hands the source over to the zip; in the other cases it still belongs to
  // this function.
  if (!replaced && source) zip_source_free(source);
  // The close stands first so that it also runs after a failed replace. It is what writes the new
  // member, so the bytes must live until here.
  return zip_close(zip) == 0 && replaced;
}

// Puts a raw model pointer into a holder through Attach. The cast is not checked, so the caller
// has to know the model's class or ask isKindOf afterwards.
template <class Model>
TModelPtr<Model> adopted(TObjectModel* model) {
  TModelPtr<Model> held;
  held.Attach(static_cast<Model*>(model));
  return held;
}

// The visible text of a document's body in UTF-8. A missing document, body or text gives an empty
// string, so a page without text still gets its line.
std::string documentText(IHTMLDocument2* document) {
  CComPtr<IHTMLElement> body;
  CComBSTR inner;
  if (document && SUCCEEDED(document->get_body(&body)) && body) body->get_innerText(&inner);
  return inner ? tomelo::com::toUtf8(std::u16string_view(inner.m_str, inner.Length())) : std::string();
}

// Called for a document of the page being processed; data is the string that collects the lines.
// An address ending in "/trip.htm" with the text "one" adds "  trip.htm: one". Callers must pass a
// std::string, because the cast cannot tell.
void onDocument(IHTMLDocument2* document, void* data) {
  CComBSTR url;
  document->get_URL(&url);
  const std::string address = url ? tomelo::com::toUtf8(url.m_str) : std::string();
  *static_cast<std::string*>(data) += "  " + address.substr(address.rfind('/') + 1) + ": " + documentText(document) + "\n";
}

// process() is given a callback for annotations too. Here they are compared through the models, so
// nothing is done with them.
void onAnnotations(IWebBrowserTreeRoot*, void*) {}

struct Report {
  int kind;
  int value;
  std::string text;
};

// data must be a vector of Report. A null text is stored as an empty one, since a std::string
// cannot be made from null.
int record(int kind, int value, int, const char* text, int, void* data) {
  static_cast<std::vector<Report>*>(data)->push_back({kind, value, text ? text : ""});
  return 0;
}

// The steps of an import's reports: its texts (the extraction's percentages as one), begin and end;
// the objects read and the last global percentage counted apart.
std::vector<std::string> stepsOf(const std::vector<Report>& reports, int& objects, int& lastPercent) {
  std::vector<std::string> steps;
  objects = 0;
  // Starts below 0 so that a first report of 0 percent also counts as progress.
  lastPercent = -1;
  for (const Report& r : reports) {
    // Kinds other than 1, 3 and 4 give an empty step, which is left out of the list.
    std::string step = r.kind == 1 ? r.text : r.kind == 3 ? "(begin)" : r.kind == 4 ? "(end)" : "";
    // The texts with a percentage all turn into the same word, and the next line then drops
    // repeats that follow each other. "Extracting the archive" without the colon stays a step of
    // its own.
    if (step.rfind("Extracting the archive: ", 0) == 0) step = "(extracting)";
    if (!step.empty() && (steps.empty() || steps.back() != step)) steps.push_back(step);
    objects += r.kind == 0;
    if (r.kind == 9) {
      EXPECT_GT(r.value, lastPercent) << "a percentage only onwards, and only when it changes";
      lastPercent = r.value;
    }
  }
  return steps;
}

// Both homes: the network servers and a loopback server, a library made fresh, the packs of the exchange.
class BookArchiveShowcase : public nettest::NetTest {
 protected:
  void routes() override {
    server_.routes().Get("/trip.htm", [this](const httplib::Request&, httplib::Response& res) {
      hit("/trip.htm");
      // The first request is answered with "one" and later ones with "two", so the two cached
      // versions can be told apart by their text.
      const char* word = visits_++ == 0 ? "one" : "two";
      res.set_content(std::string("<html><body><p>") + word + "</p><img src=pic.gif></body></html>", "text/html");
    });
    server_.routes().Get("/pic.gif", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("GIF89a-picture", "image/gif");
    });
    server_.routes().Get("/frames.htm", [](const httplib::Request&, httplib::Response& res) {
      // The frameset has no text of its own; its words come from frame.htm, which lets the test
      // see whether frames are carried along.
      res.set_content("<html><frameset rows='*'><frame name=inner src=frame.htm></frameset></html>", "text/html");
    });
    server_.routes().Get("/frame.htm", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>inside the frame</body></html>", "text/html");
    });
  }

  void SetUp() override {
    NetTest::SetUp();
    const std::string bin = tomelo::test::binDir();
    // The document classes have to be registered before a test processes its first page.
    ASSERT_EQ(tomelo::com::registerServerModule(bin + "/TLDom.so", true), S_OK);
    TGlobalResource().AddLibrary(LoadLibraryEx((bin + "/Languages/Neutral.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    vltcorepr_start();
    VLMFC_start();
    TLDataStart();
    vl_vlt::vaultine::initialize();
    vl_vlt::vl_transaction::initialize();
    // A library left over from an earlier test is dropped first; the code expected from initDB
    // says that a new one was created, not an old one opened.
    tomelo::test::forgetLibrary();
    ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  }

  void TearDown() override {
    // The models go before the database is closed, and the services stop in the opposite order of
    // their start.
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
    TLDataStop();
    VLMFC_stop();
    vltcorepr_stop();
    NetTest::TearDown();
  }

  // Makes a new model of the named kind. The name and the template's class must fit each other,
  // since nothing here compares them.
  template <class Model>
  static TModelPtr<Model> made(const char* modelName) {
    Model* raw = nullptr;
    EXPECT_TRUE(TMetaManager::createModelInstance(modelName, &raw, true)) << modelName;
    return adopted<Model>(raw);
  }

  // The path, id and root flag go into the internal address, so a content finds its cached bytes
  // only when they match those used for fetching.
  TModelPtr<TContentModel> content(const std::string& path, int id, bool root, const char* mime) {
    auto made = this->made<TContentModel>(T_CONTENT_MODEL_NAME);
    made->setUrl(CString(internal(path, id, root).c_str()));
    made->setMime(mime);
    return made;
  }

  TModelPtr<TPageModel> page(const char* title, TContentModel* shown) {
    auto made = this->made<TPageModel>(T_PAGE_MODEL_NAME);
    made->setTitle(title);
    // Without a content the page stays blank, as "Notes" does.
    if (shown) made->setContent(shown, false);
    return made;
  }

  // Each page's documents as the hidden browser shows them, the frames before their frameset.
  static std::string shownPages(TBookModel* book) {
    std::string shown;
    // Positions count from 1 up to and including the page count.
    for (int position = 1; position <= book->getPageCount(); ++position) {
      auto page = adopted<TPageModel>(book->getPageAt(position));
      auto shownContent = page ? adopted<TContentModel>(page->getContent()) : TModelPtr<TContentModel>();
      // A page without a content shows nothing, so not even its title is listed.
      if (!shownContent) continue;
      shown += std::string(page->getTitle()) + "\n";
      // Each page gets an engine of its own. The callback appends to the same string, so the order
      // of the pages is part of the comparison.
      THTMLProcessingEngine engine;
      engine.setUrl(shownContent->getUrl());
      EXPECT_EQ(engine.process(&onDocument, &onAnnotations, &shown), 0) << page->getTitle();
    }
    return shown;
  }

  // What the dump of the models leaves out: the author, the photo's bytes, the highlights' own fields.
  // (The book's style travels in the archive's description only: the list shows it, the book does not get it.)
  static std::string extras(TBookModel* book, const std::function<std::string(const CString&)>& photoBytes) {
    std::string out;
    auto author = adopted<TPropertyObjectModel>(book->getProperty("Author Properties"));
    CString name, photo;
    if (author && author->getString("Name", name)) out += "author " + text(name) + "\n";
    // Where the photo lies differs between the homes, a file in the first and the cache in the
    // second. The caller therefore supplies the reading, and just the bytes are compared.
    if (author && author->getString("Photo", photo)) out += "photo " + photoBytes(photo) + "\n";
    for (int position = 1; position <= book->getPageCount(); ++position) {
      auto page = adopted<TPageModel>(book->getPageAt(position));
      if (!page) continue;
      each<TAnnotationModel>(page->getAnnotations(), [&](TAnnotationModel* mark) {
        auto fields = adopted<TPropertyObjectModel>(mark->getDefaultProperty(false));
        // Other annotations are passed over, and so is a highlight without a property object,
        // since false asks for none to be made.
        if (!mark->isKindOf(T_HIGHLIGHTER_MODEL_NAME) || !fields) return;
        CString value;
        out += std::string(page->getTitle()) + " highlight";
        // A field that is not there is written as "-", which keeps it apart from a field with an
        // empty text.
        for (const char* field : {"sentence", "word", "character"})
          out += std::string(" ") + field + "=" + (fields->getString(field, value) ? text(value) : "-");
        int count = 0;
        out += " count=" + (fields->getInt("count", count) ? std::to_string(count) : "-") + "\n";
      });
    }
    return out;
  }

  // Joins the dump of the models, the extras and the shown pages into one text. Both homes must
  // use this function, as the child compares the text as a whole.
  static std::string seenOf(TBookModel* book, const std::function<std::string(const CString&)>& photoBytes) {
    tlshare::test::Dump dump;
    dump.medium(book);
    return dump.str() + extras(book, photoBytes) + "shown\n" + shownPages(book);
  }

  // Atomic because the server answers requests on threads of its own.
  std::atomic<int> visits_{0};
};

// The first home: the pages fetched through the internal scheme into the cache, the book made,
// exported with its contents; the second reads what the first saw.
TEST_F(BookArchiveShowcase, ABookTravelsToAnotherHomeAndReadsTheSameOffline) {
  const std::string folder = tomelo::test::makeTempDir("showcase");
  writeAll(folder + "/ann.gif", "GIF89a-ann");
  // Two versions of one page (the server's text changes between them), its picture, a frameset and its frame.
  for (const auto& [path, id] : std::vector<std::pair<std::string, int>>{{"/trip.htm", 7}, {"/trip.htm", 8}, {"/frames.htm", 9}}) {
    THTMLProcessingEngine engine;
    // The id is part of the address, so 7 and 8 are two cache entries for the same page.
    engine.setUrl(internal(path, id, true).c_str());
    std::string ignored;
    ASSERT_EQ(engine.process(&onDocument, &onAnnotations, &ignored), 0) << path;
  }
  tomelo::net::test::RecordingSink picture;
  fetch(internal("/pic.gif", 7), picture);
  // One request for each id; more would mean that a version was not kept, and the texts "one" and
  // "two" could not be relied on.
  ASSERT_EQ(hits("/trip.htm"), 2);
  ASSERT_EQ(cached(internal("/pic.gif", 7)), "GIF89a-picture");

  auto trip = made<TBookModel>(T_BOOK_MODEL_NAME);
  trip->setName("Trip");
  trip->setBookStyle(4, true);
  auto author = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  author->putString("Name", "Ann");
  // At this point the photo is a path in the temporary folder. The child must find it in its cache
  // instead.
  author->putString("Photo", CString((folder + "/ann.gif").c_str()));
  trip->putProperty("Author Properties", author);
  auto summary = adopted<TSummaryModel>(trip->getSummary());
  auto europe = made<TChapterModel>(T_CHAPTER_MODEL_NAME);
  europe->setTitle("Europe");
  auto alps = made<TChapterModel>(T_CHAPTER_MODEL_NAME);
  alps->setTitle("Alps");
  auto first = content("/trip.htm", 7, true, "text/html");
  auto pictureContent = content("/pic.gif", 7, false, "image/gif");
  // The picture is tied to the first version alone; the second page has no sub-content although
  // its HTML names the same picture.
  first->addSubContent(pictureContent);
  auto second = content("/trip.htm", 8, true, "text/html");
  auto frames = content("/frames.htm", 9, true, "text/html");
  auto frame = content("/frame.htm", 9, false, "text/html");
  frames->addSubContent(frame);
  auto firstVisit = page("First visit", first);
  auto secondVisit = page("Second visit", second);
  auto framed = page("Framed", frames);
  auto blank = page("Notes", nullptr);
  // The tree has a chapter within a chapter and a page added after it, so the import has to
  // restore the depth as well as the order. With the summary it comes to seven pages.
  summary->addPage(europe, true);
  europe->addPage(firstVisit, true);
  europe->addPage(alps, true);
  alps->addPage(framed, true);
  alps->addPage(blank, true);
  europe->addPage(secondVisit, true);

  auto sticker = made<TStickerModel>(T_STICKER_MODEL_NAME);
  sticker->setPosition(12, 34);
  sticker->setSize(200, 120);
  sticker->setColor(0x80FFFF);
  // The tags and the ampersand have to survive being written into the XML document and read back.
  sticker->setTextContent("<b>note</b> & co");
  auto highlight = made<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
  highlight->setIndexBegin(0);
  highlight->setIndexEnd(3);
  highlight->setColor(0xFFFF00);
  // True asks for the property object to be made if there is none; the four fields below are those
  // that extras() prints.
  auto fields = adopted<TPropertyObjectModel>(highlight->getDefaultProperty(true));
  fields->putString("sentence", "one");
  fields->putString("word", "one");
  fields->putString("character", "o");
  fields->putInt("count", 1);
  auto bookmark = made<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  bookmark->setHorizontalPos(25);
  bookmark->setTextContent("come back");
  // The casts give the three marks one common type, which the list in braces needs.
  for (TAnnotationModel* mark : {static_cast<TAnnotationModel*>(sticker), static_cast<TAnnotationModel*>(highlight),
                                 static_cast<TAnnotationModel*>(bookmark)}) {
    firstVisit->addAnnotation(mark);
    // The mark is bound to the address of the page's content as well as added to the page.
    mark->setContentUrl(first->getUrl());
  }

  TPtrArray models;
  // The array holds a plain pointer; trip keeps the book alive during the export.
  models.add(static_cast<TBookModel*>(trip));
  TExportData request;
  request.models = &models;
  request.exportType = 1;
  request.outputFormat = 3;
  // The child has no server to ask, so the contents have to be in the archive.
  request.includeContents = true;
  const std::string archive = folder + "/Trip.zip";
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
  ASSERT_TRUE(exporter->exportBooks(&request, archive.c_str()));

  // The archive and its document as other tools read them.
  EXPECT_EQ(shell("unzip -t '" + archive + "'"), 0);
  const std::string extracted = folder + "/extracted";
  ASSERT_EQ(shell("unzip -o '" + archive + "' Trip.plx -d '" + extracted + "'"), 0);
  const std::string document = readAll(extracted + "/Trip.plx");
  // xmllint reports by its exit code whether the document is well-formed, and --nonet keeps it
  // from fetching anything.
  EXPECT_EQ(shell("xmllint --noout --nonet '" + extracted + "/Trip.plx'"), 0);
  // The DOCTYPE must be the very first text, with no XML declaration or byte order mark before it.
  EXPECT_EQ(document.rfind("<!DOCTYPE", 0), 0u) << document.substr(0, 80);
  // Counts line feeds without a CR before them. The test for position 0 comes first, since there
  // is no character before it to look at.
  size_t bareLineFeeds = 0;
  for (size_t at = document.find('\n'); at != std::string::npos; at = document.find('\n', at + 1))
    bareLineFeeds += at == 0 || document[at - 1] != '\r';
  EXPECT_EQ(bareLineFeeds, 0u) << "every line ends with CR LF";
  const size_t version = document.find("VERSION=\"1.0\"");
  // The position is used by replace() below, which throws when it is npos.
  ASSERT_NE(version, std::string::npos);

  // The same document as a newer archive says it.
  const std::string newer = folder + "/Trip-1.1.zip";
  fs::copy_file(archive, newer);
  std::string newerDocument = document;
  // VERSION="1.0" has 13 characters, and the new text is just as long, so the rest of the document
  // stays as it was.
  newerDocument.replace(version, 13, "VERSION=\"1.1\"");
  ASSERT_TRUE(replaceMember(newer, "Trip.plx", newerDocument));

  // Taken while the server is still running; in this home the photo is an ordinary file.
  const std::string seen = seenOf(trip, [&](const CString& photo) { return readAll(std::string(photo)); });
  // These checks make sure that the text really holds the pages, for two empty results would also
  // be equal.
  EXPECT_NE(seen.find("First visit\n  trip.htm: one"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Second visit\n  trip.htm: two"), std::string::npos) << seen;
  EXPECT_NE(seen.find("frame.htm: inside the frame"), std::string::npos) << seen;
  EXPECT_NE(seen.find("photo GIF89a-ann"), std::string::npos) << seen;
  writeAll(folder + "/seen.txt", seen);

  // Offline in another home: nothing of this process's server or caches is there.
  server_.stop();
  // The prefix DISABLED_ keeps the second test out of an ordinary run, where its variables would
  // be missing. A result of 0 means that it passed in the child.
  EXPECT_EQ(vl_vlt::test::run_child_test("BookArchiveShowcase.DISABLED_TheOtherHomeImportsAndReadsOffline",
                                         {std::string(kArchiveVariable) + "=" + archive,
                                          std::string(kNewerArchiveVariable) + "=" + newer,
                                          std::string(kSeenVariable) + "=" + folder + "/seen.txt"}),
            0);
}

TEST_F(BookArchiveShowcase, DISABLED_TheOtherHomeImportsAndReadsOffline) {
  const char* expectedPath = std::getenv(kSeenVariable);
  // Without the variable there is nothing to compare with, so the test ends before reading the
  // file.
  ASSERT_TRUE(expectedPath);
  const std::string expected = readAll(expectedPath);
  // Set before the imports, so that the shown pages cannot come from the network.
  setOffline(true);
  auto library = adopted<TMediaLibraryModel>(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, false));
  ASSERT_TRUE(library);
  auto shelf = adopted<TMediaShelfModel>(library->getUserShelf());
  ASSERT_TRUE(shelf);
  // Both zips are imported into the same library, one after the other. They differ in the version
  // alone and must give the same text.
  for (const char* variable : {kArchiveVariable, kNewerArchiveVariable}) {
    const char* archive = std::getenv(variable);
    ASSERT_TRUE(archive) << variable;
    SCOPED_TRACE(archive);
    // One manager lists the books and another imports them, so the import does not lean on
    // anything the listing left behind.
    std::unique_ptr<TImportManager> lister(TImportManager::createImportManager(archive));
    ASSERT_TRUE(lister);
    TPtrArray offered;
    ASSERT_TRUE(lister->getBooksInfoForWizard(&offered));
    ASSERT_EQ(offered.GetSize(), 1);
    auto* listed = static_cast<TImportWizardData*>(offered.getAt(0));
    EXPECT_EQ(std::string(listed->title), "Trip");
    EXPECT_EQ(std::string(listed->authorName), "Ann");
    EXPECT_EQ(std::string(listed->pageCount), "7") << "the summary, two chapters and four pages";
    EXPECT_EQ(listed->bookStyle, 4);
    // The array holds plain pointers, so the entry is deleted here once its fields are checked.
    delete listed;

    std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(archive));
    ASSERT_TRUE(importer);
    // Declared outside the block because the book is still read after the transaction has ended.
    TModelPtr<TBookModel> book;
    {
      // The import and the adding to the shelf belong to one transaction. A failed ASSERT leaves
      // the test before the commit.
      tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
      TPtrArray imported;
      std::vector<Report> reports;
      TImportData job;
      job.importedObjects = &imported;
      // record gets userData back as its data, so this has to be the vector of reports.
      job.callback = &record;
      job.userData = &reports;
      ASSERT_TRUE(importer->import(&job));
      int objects = 0, lastPercent = 0;
      // Fills objects and lastPercent on the way, so the two checks below have to come after it.
      EXPECT_EQ(stepsOf(reports, objects, lastPercent),
                (std::vector<std::string>{"Importing", "(begin)", "Extracting the archive", "(extracting)",
                                          "Reading the book document", "Reading the selected books", "(end)",
                                          "Import finished"}));
      EXPECT_GE(objects, 7) << "the book's pages at least";
      EXPECT_EQ(lastPercent, 100);
      ASSERT_EQ(imported.GetSize(), 1);
      // The array holds untyped pointers, so the entry is cast to the base class first; the next
      // line checks that it really is a book.
      book = adopted<TBookModel>(static_cast<TObjectModel*>(imported.getAt(0)));
      ASSERT_TRUE(book->isKindOf(T_BOOK_MODEL_NAME));
      shelf->addMedium(book);
      level.commit();
    }
    for (int position = 1; position <= book->getPageCount(); ++position) {
      auto page = adopted<TPageModel>(book->getPageAt(position));
      // Chapters are left out; the flag below is asked of ordinary pages.
      if (!page || page->isKindOf(T_CHAPTER_MODEL_NAME)) continue;
      auto defaults = adopted<TPropertyObjectModel>(page->getDefaultProperty(false));
      LONG behaviour = 0;
      // A page without default properties fails here too. Only the bit 0x1000 is looked at, so
      // other bits may be set or not.
      EXPECT_TRUE(defaults && defaults->getLong("Behaviour", behaviour) && (behaviour & 0x1000)) << page->getTitle();
    }
    const std::string seen = seenOf(book, [](const CString& photo) {
      // A photo that still points to a file puts its path into the text, so the comparison fails
      // and shows where it points.
      return TPelinorUrlInfo::isInternal(photo) ? cached(std::string(photo)) : "not in the cache: " + std::string(photo);
    });
    // One comparison covers the models, the author, the highlights and the shown pages; a
    // difference in any of them fails the test.
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
