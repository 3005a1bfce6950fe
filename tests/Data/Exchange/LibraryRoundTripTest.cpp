// A library exported as a library and as books, read back into a fresh library by a second process and compared field by field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TDispatchNodeModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TKeywordModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSubscriptionModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"
#include "tests/Data/Exchange/DocumentSession.h"
#include "tests/Data/Exchange/LibraryDump.h"
#include "tests/Engine/EngineSession.h"

namespace {

using tlshare::test::Dump;

// Builds a sample library, exports it to document text and lets a second process read that text
// into a library of its own. Both sides describe their models with Dump, and the two texts must
// agree once the listed differences are applied to the original. The two processes share nothing
// but files, whose paths travel in these two environment variables. The reader tests carry the
// DISABLED_ prefix so that an ordinary run passes them over; readBack starts them by name. Each
// reader must dump the same things in the same order as the test that started it.
constexpr char kDocumentVariable[] = "TLSHARE_ROUNDTRIP_DOCUMENT";
constexpr char kDumpVariable[] = "TLSHARE_ROUNDTRIP_DUMP";

class LibraryRoundTrip : public tlshare::test::DocumentSession {
 public:
  template <class Model>
  TModelPtr<Model> make(const char* name) {
    return made<Model>(name);
  }

 protected:
  // The document read by a second process with a fresh library, and what it saw.
  std::string readBack(const std::string& document, const char* mode) {
    const std::string folder = tomelo::test::makeTempDir("roundtrip");
    const std::string documentPath = folder + "/document.plx", dumpPath = folder + "/read.dump";
    tomelo::test::writeFile(documentPath, document);
    // The mode completes the name of the reader test, for example
    // LibraryRoundTripReader.DISABLED_ReadsBooks. A failing child is reported here, and the
    // comparison still follows; if the child wrote no dump, readAll gives an empty text and that
    // comparison fails too.
    EXPECT_EQ(vl_vlt::test::run_child_test(std::string("LibraryRoundTripReader.DISABLED_") + mode,
                                           {std::string(kDocumentVariable) + "=" + documentPath,
                                            std::string(kDumpVariable) + "=" + dumpPath}),
              0);
    return tlshare::test::readAll(dumpPath);
  }

  // A library of two cases, a shelf in each, two books and an alias, the four annotation kinds
  // the library makes (a plain annotation has no manager of its own).
  void build() {
    // The library is asked for with createNew false, as the reader does too; the other models come
    // from make, which asks for new ones.
    library_.Attach(static_cast<TMediaLibraryModel*>(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, false)));
    auto first = make<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME);
    // The name has to begin with Case, or Dump::library passes the container over with everything
    // in it.
    first->setName("Case A");
    auto second = make<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME);
    second->setName("Case B");
    TModelPtr<TGenericContainerModel> previous;
    previous.Attach(library_->addContainer(first, 11));
    previous.Attach(library_->addContainer(second, 12));
    auto travel = make<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
    travel->setName("Travel");
    // All bits set shows whether the colour survives as 32 bits; the library test looks for
    // FFFFFFFF in the dump before it compares.
    travel->setColor(0xFFFFFFFF);
    auto notes = make<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
    notes->setName("Notes");
    notes->setColor(5);
    previous.Attach(first->addContainer(travel, 1));
    previous.Attach(second->addContainer(notes, 2));

    journeys_ = make<TBookModel>(T_BOOK_MODEL_NAME);
    journeys_->setName("Journeys");
    journeys_->setLocation(3.0f);
    travel->addMedium(journeys_);
    auto node = make<TDispatchNodeModel>(T_DISPATCH_NODE_MODEL_NAME);
    node->setNodeId("node-7");
    node->setPropertyValue("shelf view");
    journeys_->setDispatchNode(node);
    auto preface = make<TPageModel>(T_PAGE_MODEL_NAME);
    preface->setTitle("Preface");
    // The tests expect the original to count 2 pages before the summary although one is added
    // here, so a new book already brings one.
    journeys_->addPageBeforeSummary(preface);

    TModelPtr<TSummaryModel> summary;
    summary.Attach(journeys_->getSummary());
    auto italy = make<TChapterModel>(T_CHAPTER_MODEL_NAME);
    italy->setTitle("Italy");
    auto rome = make<TChapterModel>(T_CHAPTER_MODEL_NAME);
    rome->setTitle("Rome");
    auto colosseum = make<TPageModel>(T_PAGE_MODEL_NAME);
    colosseum->setTitle("Colosseum");
    auto divider = make<TDividerModel>(T_DIVIDER_MODEL_NAME);
    divider->setTitle("North");
    divider->setColor(0x123456);
    venice_ = make<TPageModel>(T_PAGE_MODEL_NAME);
    venice_->setTitle("Venice");
    auto again = make<TPageModel>(T_PAGE_MODEL_NAME);
    again->setTitle("Venice again");
    // Rome is a chapter inside the chapter Italy, so nesting is covered as well as order:
    // Colosseum must come back in Rome, and the divider and both Venice pages in Italy.
    summary->addPage(italy, true);
    italy->addPage(rome, true);
    rome->addPage(colosseum, true);
    italy->addPage(divider, true);
    italy->addPage(venice_, true);
    italy->addPage(again, true);

    auto canal = make<TContentModel>(T_CONTENT_MODEL_NAME);
    canal->setUrl(TPelinorUrl("http://example.com/venice", 7).extendedUrlString(true));
    canal->setMime("text/html");
    auto frame = make<TContentModel>(T_CONTENT_MODEL_NAME);
    frame->setUrl(TPelinorUrl("http://example.com/venice/frame", 7).extendedUrlString(true));
    frame->setMime("text/html");
    auto picture = make<TContentModel>(T_CONTENT_MODEL_NAME);
    picture->setUrl(TPelinorUrl("http://example.com/venice/bridge.png", 7).extendedUrlString(true));
    picture->setMime("image/png");
    // Three levels of contents: the picture in the frame, the frame in the canal page. The library
    // test keeps them by setting includeContents, the book test expects them to be gone.
    frame->addSubContent(picture);
    canal->addSubContent(frame);
    venice_->setContent(canal, false);
    // Both pages share one content. The dump shows it in full as number 1 for Venice and as a bare
    // #1 for Venice again, so a reader that made two copies would be found out by a new number.
    again->setContent(canal, false);

    auto bookmark = make<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
    bookmark->setHorizontalPos(40);
    bookmark->setColor(1);
    bookmark->setTextContent("read on");
    auto highlighter = make<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
    highlighter->setIndexBegin(3);
    highlighter->setIndexEnd(9);
    highlighter->setColor(0xFFFF00);
    auto sticker = make<TStickerModel>(T_STICKER_MODEL_NAME);
    sticker->setPosition(10, 20);
    sticker->setSize(300, 400);
    sticker->setTextContent("gondolas at dawn");
    auto keyworded = make<TKeywordsStickerModel>(T_KEYWORDS_STICKER_MODEL_NAME);
    keyworded->setTextContent("tags");
    for (const char* word : {"water", "stone"}) {
      auto keyword = make<TKeywordModel>(T_KEYWORD_MODEL_NAME);
      keyword->setKeyword(word);
      keyworded->addKeyword(keyword);
    }
    // The casts bring four pointer types to their common base, which the list of the loop needs.
    for (TAnnotationModel* mark : {static_cast<TAnnotationModel*>(bookmark), static_cast<TAnnotationModel*>(highlighter),
                                   static_cast<TAnnotationModel*>(sticker), static_cast<TAnnotationModel*>(keyworded)}) {
      venice_->addAnnotation(mark);
      mark->setContentUrl(canal->getUrl());
    }

    notesBook_ = make<TBookModel>(T_BOOK_MODEL_NAME);
    notesBook_->setName("Notes");
    notesBook_->setLocation(1.0f);
    notes->addMedium(notesBook_);
    auto alias = make<TBookAliasModel>(T_BOOK_ALIAS_MODEL_NAME);
    alias->setName("Journeys, again");
    alias->setLocation(2.0f);
    // The alias stands in the second case and its book in the first, so the reference has to be
    // resolved across shelves.
    alias->setAliasedBook(journeys_);
    notes->addMedium(alias);
    subscription_ = make<TSubscriptionModel>(T_SUBSCRIPTION_MODEL_NAME);
    // The subscription hangs on no shelf, so the library test exports it as a model of its own and
    // dumps it separately.
    subscription_->setPage(venice_);
  }

  TModelPtr<TMediaLibraryModel> library_;
  TModelPtr<TBookModel> journeys_, notesBook_;
  TModelPtr<TPageModel> venice_;
  TModelPtr<TSubscriptionModel> subscription_;
};

// What the document does not carry, as a change of the original's dump: the text replaced
// and what replaces it.
struct Difference {
  // The reason serves only the failure message; it has no part in the replacement.
  std::string original, read, why;
};

std::string expectedAfter(std::string dump, const std::vector<Difference>& differences) {
  for (const Difference& d : differences) {
    // Only the first match is replaced, and later entries search the text already changed. With
    // two books in the dump, before summary 2 therefore changes just the first place where it
    // stands. An entry that matches nothing fails the test, so a difference that has vanished
    // cannot stay in the list unnoticed.
    const size_t at = dump.find(d.original);
    EXPECT_NE(at, std::string::npos) << d.original << " (" << d.why << ")";
    if (at != std::string::npos) dump.replace(at, d.original.size(), d.read);
  }
  return dump;
}

TEST_F(LibraryRoundTrip, ALibraryReadBackIntoAFreshLibrary) {
  build();
  TPtrArray models;
  models.add(static_cast<TMediaLibraryModel*>(library_));
  TExportData request = xmlRequest(&models);
  // xmlRequest prepares a book request of type 1; a request whose models are a library needs type
  // 2.
  request.exportType = 2;
  request.includeContents = true;
  const std::string document = exportDocument({library_, subscription_}, nullptr, &request);
  Dump original;
  original.library(library_);
  original.subscription(subscription_);
  const std::string dump = original.str();
  // These two checks make sure the original dump really holds the colour and the nested contents,
  // so that two equally poor dumps cannot pass as a match.
  EXPECT_NE(dump.find("colour FFFFFFFF"), std::string::npos) << dump;
  EXPECT_NE(dump.find("#1 'http://example.com/venice' 'text/html' (#2"), std::string::npos) << dump;

  const std::string expected = expectedAfter(
      dump, {{"before summary 2", "before summary 1", "pages before the summary are parsed but not attached"}});
  EXPECT_EQ(readBack(document, "ReadsALibrary"), expected);
}

TEST_F(LibraryRoundTrip, BooksReadBackWithoutTheirPlaces) {
  build();
  TPtrArray models;
  models.add(static_cast<TBookModel*>(journeys_));
  models.add(static_cast<TBookModel*>(notesBook_));
  TExportData request = xmlRequest(&models);
  const std::string document = exportDocument({journeys_, notesBook_}, nullptr, &request);
  EXPECT_EQ(document.find("HOLDER=\"TMediaShelfModel\""), std::string::npos) << "books carry no shelf";
  Dump original;
  // The books are dumped directly, since without shelves there is no library to walk. Their order
  // must match the ids 1 and 2 the reader asks for.
  original.medium(journeys_);
  original.medium(notesBook_);
  // The long text is the nested form Dump::content writes: a blank follows each sub content, hence
  // the spaced brackets at its end. As includeContents keeps its default of false, the content
  // returns with empty brackets.
  const std::string expected =
      expectedAfter(original.str(), {{"'Journeys' at 3.0", "'Journeys' at 0.0", "a book's place stays on its shelf"},
                                     {"before summary 2", "before summary 1", "pages before the summary"},
                                     {"'text/html' (#2 'http://example.com/venice/frame' 'text/html' (#3 "
                                      "'http://example.com/venice/bridge.png' 'image/png' () ) )",
                                      "'text/html' ()", "a Web content's sub contents need includeContents"},
                                     {"'Notes' at 1.0", "'Notes' at 0.0", "a book's place"}});
  EXPECT_EQ(readBack(document, "ReadsBooks"), expected);
}

// The second process: its own fresh library; the document's objects read into it.
class LibraryRoundTripReader : public tlshare::test::DocumentSession {
 protected:
  TVersion10XMLImport& document() {
    const char* path = std::getenv(kDocumentVariable);
    EXPECT_TRUE(path);
    return read(tlshare::test::readAll(path ? path : ""));
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // process ends and the parent reads it.
  void write(const std::string& dump) { std::ofstream(std::getenv(kDumpVariable)) << dump; }
};

TEST_F(LibraryRoundTripReader, DISABLED_ReadsALibrary) {
  TModelPtr<TMediaLibraryModel> own;
  own.Attach(static_cast<TMediaLibraryModel*>(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, false)));
  TModelPtr<TMediaShelfModel> ownSystem;
  // Fetched before the document is read and held until the end, so that the comparison below can
  // tell whether the import kept this shelf or put another in its place.
  ownSystem.Attach(own->getSystemShelf());
  tldata::UpdateTransaction level;
  TVersion10XMLImport& reader = document();
  TObjectModel* library = reader.getModelObject(T_MEDIA_LIBRARY_MODEL_NAME, "1");
  EXPECT_EQ(library, static_cast<TObjectModel*>(static_cast<TMediaLibraryModel*>(own))) << "read into the program's library";
  TModelPtr<TMediaShelfModel> system;
  system.Attach(own->getSystemShelf());
  EXPECT_EQ(static_cast<TMediaShelfModel*>(system), static_cast<TMediaShelfModel*>(ownSystem)) << "it keeps its shelves";
  auto* subscription = static_cast<TSubscriptionModel*>(reader.getModelObject(T_SUBSCRIPTION_MODEL_NAME, "1"));
  ASSERT_TRUE(subscription);
  // The transaction opened before the reading is committed before the dump is taken, in both
  // readers. A failed ASSERT leaves the test earlier, without a commit and without a dump.
  level.commit();
  Dump dump;
  dump.library(own);
  dump.subscription(subscription);
  write(dump.str());
}

TEST_F(LibraryRoundTripReader, DISABLED_ReadsBooks) {
  tldata::UpdateTransaction level;
  TVersion10XMLImport& reader = document();
  Dump dump;
  // The ids follow the order in which the books were exported: Journeys, then Notes.
  for (const char* id : {"1", "2"}) {
    TObjectModel* book = reader.getModelObject(T_BOOK_MODEL_NAME, id);
    ASSERT_TRUE(book);
    dump.medium(static_cast<TMediumModel*>(book));
  }
  level.commit();
  write(dump.str());
}

}  // namespace
