// The page indexers: the matching and term tables, the page states, pages reported once, cancels, the thesaurus walk and the search of page texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "Data/Models/TAnnotationsBagModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/MsHtml.h"
#include "tests/Interface/System/Pagelet/Index/IndexFixture.h"
#include "tests/support/DocCorpus.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

// Checks the indexers from the bottom up: first the matching functions on tables of queries and
// texts, then whole runs over a book or the library. The matching tests need no fixture. The
// PageIndexer tests build pages, call an indexer directly on the test's own thread and read from
// recorder_ what the callback was told: found titles, page states and lines of text. The recorder
// only grows, so a test that searches several times replaces it before each pass. The constants
// are option bits, joined with |.
constexpr WORD kTitles = 0x10, kNotes = 0x40, kWhole = 0x04, kCase = 0x01;

std::vector<std::string> strings(const std::vector<CString>& terms) {
  std::vector<std::string> out;
  for (const CString& t : terms) out.push_back(static_cast<LPCSTR>(t));
  return out;
}

TEST(IndexMatch, TermsAreCutAtSpacesOutsideQuotes) {
  struct Case {
    const char* query;
    std::vector<std::string> terms;
  };
  // A quote ends the current term just as a space does, which is why a"b c"d gives three terms
  // without any space around the quotes. Terms that come out empty are dropped, so a query of
  // quotes and spaces alone gives an empty list.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"\"\" \"", {}},
      {"alpha \"beta gamma\" delta", {"alpha", "beta gamma", "delta"}},
      {"  red   car ", {"red", "car"}},
      {"\"red car", {"red car"}},  // an unclosed quote runs to the end
      {"a\"b c\"d", {"a", "b c", "d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(strings(tlindex::cutTerms(c.query)), c.terms) << c.query;
}

// The first occurrence of each term must start a word, and with kWhole also end one. In "scar car"
// the first "car" follows an s, so the term fails although the second word would fit. Digits and
// accented letters count as parts of a word; hyphens, apostrophes and guillemets separate.
// Separate terms may come in any order, while a quoted phrase must fit exactly, down to the number
// of spaces.
TEST(IndexMatch, QueriesMatchAtWordStartsAndOnlyTheFirstOccurrenceCounts) {
  struct Case {
    const char* query;
    const char* text;
    WORD options;
    bool match;
  };
  // Some literals are split after an escape because a hexadecimal escape takes in every hex digit
  // that follows: written together, the a of "auto" or the c of "car" would become part of the
  // byte.
  const Case cases[] = {
      {"", "car", 0, false},
      {"car", "", 0, false},
      {"   ", "anything", 0, true},  // no term to fail
      {"\"\"", "anything", 0, true},
      {"car", "cars", 0, true},
      {"car", "car-park", 0, true},
      {"car", "scar", 0, false},
      {"car", "cars", kWhole, false},
      {"car", "car-park", kWhole, true},
      {"car", "a car", kWhole, true},
      {"car", "scar car", 0, false},  // only the first occurrence is examined
      {"auto", "l'auto", 0, true},
      {"auto", "l\xE2\x80\x99" "auto", 0, true},  // right single quotation mark
      {"car", "x2car", 0, false},
      {"car", "\xC3\xA9" "car", 0, false},  // an accented letter is no separator
      {"\"red car\"", "a red car", 0, true},
      {"\"red car\"", "red  car", 0, false},
      {"red car", "car red", 0, true},
      {"red car", "red bus", 0, false},
      {"CAR", "my car", 0, true},
      {"CAR", "my car", kCase, false},
      {"\xC3\x89T\xC3\x89", "un \xC3\xA9t\xC3\xA9 chaud", 0, true},  // lower case beyond ASCII
      {"car", "\xC2\xAB" "car" "\xC2\xBB", kWhole, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tlindex::matchText(c.query, c.text, c.options), c.match) << c.query << " / " << c.text;
}

// A document's shown text, kept apart, finds what the document's text ranges find: real pages and a page of
// the stream's corners, for words, phrases, whole words, case, accents and separators.
TEST(IndexMatch, AKeptTextFindsWhatItsDocumentFinds) {
  std::vector<std::string> pages = {
      "<html><body><p>Un \xC3\xA9t\xC3\xA9 tr\xC3\xA8s chaud, l'auto&nbsp;rouge</p><pre>  read-only\n\tfile_name  a.out</pre>"
      "<table><tr><td>C++</td><td>e.g. 2.0</td></tr></table>red<br>car, the Car; CARS \xC2\xAB" "car\xC2\xBB</p>"
      "<p>Gr\xC3\x96\xC3\x9F" "E &amp; gr\xC3\xB6\xC3\x9F" "e -- help --help</p></body></html>",
      "<html><frameset><frame src=a.htm></frameset></html>",
      "<html><body></body></html>",
  };
  const auto& corpus = docPages();
  // Takes pages 0, 12, 24 and so on, a sample that keeps the product of pages, queries and options
  // small enough to run.
  for (size_t i = 0; i < corpus.size(); i += 12) pages.push_back(docPageText(i));
  // Reports the missing corpus but does not stop; the handmade pages above are still compared.
  if (corpus.empty()) ADD_FAILURE() << "no package documentation: tools/deps.sh installs it";
  const char* queries[] = {"the", "The", "image", "images", "function", "Magick", "\"the image\"", "\"of the\"",
                           "\"red car\"", "red car", "car", "CAR", "auto", "rouge", "read-only", "only", "file_name",
                           "name", "a.out", "out", "C++", "e.g.", "2.0", "--help", "help", "\xC3\xA9t\xC3\xA9",
                           "\xC3\x89T\xC3\x89", "tr\xC3\xA8s", "gr\xC3\xB6\xC3\x9F" "e", "zzqx", "   ", "\"\"",
                           "\"memory leak\"", "valgrind memcheck", "xsltproc", "-"};
  const WORD options[] = {kTitles, kTitles | kCase, kTitles | kWhole, kTitles | kCase | kWhole};
  // The document objects live inside the loop, so they are all released before the matching
  // CoUninitialize.
  CoInitialize(nullptr);
  int found = 0, missed = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    html::Ref<html::Document> document = html::Document::parse(pages[p]);
    CComPtr<IHTMLDocument2> object;
    ASSERT_EQ(html::getDocumentObject(*document, &object), S_OK);
    std::u32string text;
    // A document without a body is kept apart from one whose body is empty: the first is passed on
    // as a null pointer, the second as a pointer to an empty text.
    const bool hasBody = tlindex::documentText(object, text);
    for (const char* query : queries)
      for (WORD option : options) {
        // The expected value is not written by hand: searching the document itself is the measure,
        // and the kept text has to agree for every query and option.
        const bool expected = tlindex::matchDocument(query, object, option);
        EXPECT_EQ(tlindex::matchShownText(query, hasBody ? &text : nullptr, option), expected)
            << "page " << p << ", query [" << query << "], options " << option;
        // Counts both outcomes. The two limits after the loop keep the comparison from passing
        // merely because both sides gave the same answer everywhere.
        ++(expected ? found : missed);
      }
  }
  CoUninitialize();
  EXPECT_GT(found, 100);
  EXPECT_GT(missed, 100);
}

TEST(IndexMatch, OneMatcherJudgesEachTextOnItsOwn) {
  // The order of the texts matters: a long text that matches comes first, so anything left over
  // from it would make the shorter "red" match wrongly.
  tlindex::TextMatcher matcher("red car", 0);
  const std::pair<const char*, bool> texts[] = {
      {"a red car, then a red car", true},
      {"red", false},  // nothing of the longer text before may remain
      {"", false},
      {"CAR RED", true},
      {"scar red", false},
  };
  for (const auto& [text, match] : texts) EXPECT_EQ(matcher.matches(text), match) << text;
  // An empty query matches nothing, unlike a query of spaces, which the table above shows matching
  // any text because it has no term to fail.
  tlindex::TextMatcher empty("", 0);
  EXPECT_FALSE(empty.matches("anything"));
}

// The book on a shelf of a case of the library, for the length of a scope.
class LibraryShelf {
 public:
  explicit LibraryShelf(TBookModel* book) {
    // Constructors cannot use the ASSERT macros, so failures are only recorded here.
    EXPECT_TRUE(TMetaManager::createModelInstance(T_MEDIA_CASE_MODEL_NAME, &kase_, true));
    TModelPtr<TMediaShelfModel> shelf;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_MEDIA_SHELF_MODEL_NAME, &shelf, true));
    shelf->addMedium(book);
    kase_->addContainer(shelf, 0);
    EXPECT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library_, false));
    library_->addContainer(kase_, library_->getContainerCount());
  }
  // The library outlives this object, so the case has to be taken out again or later tests would
  // walk its book too. Its place is asked for now rather than remembered, so it holds even if
  // other cases have come or gone.
  ~LibraryShelf() { library_->removeContainerAt(kase_->getLocation()); }

 private:
  TModelPtr<TMediaCaseModel> kase_;
  TModelPtr<TGenericContainerModel> library_;
};

class PageIndexer : public IndexTest {
 protected:
  void run(TPageIndexer& indexer, const char* query, WORD options, TObjectModel* scope = nullptr) {
    // Has to be set before the run: without a callback the indexer puts pages into the index
    // itself and recorder_ stays empty.
    indexer.setCallback(&IndexTest::record, &recorder_);
    indexer.setModels(scope ? scope : static_cast<TObjectModel*>(book_), index_);
    indexer.run(query, options);
    pump();
  }
  std::vector<std::string> search(const char* query, WORD options) {
    TPageIndexer indexer;
    run(indexer, query, options);
    // Returns everything found since recorder_ was last replaced, not just the finds of this call.
    return recorder_.found;
  }
  // The recorded lines of kinds 0, 2 and 3 only.
  std::vector<std::string> frame() {
    std::vector<std::string> out;
    for (const std::string& line : recorder_.lines)
      if (line[0] == '0' || line[0] == '2' || line[0] == '3') out.push_back(line);
    return out;
  }
};

TEST_F(PageIndexer, AnEmptyQueryMakesNoCallbackAndChangesNothing) {
  page("car");
  TPageIndexer indexer;
  run(indexer, "", kTitles | kNotes);
  EXPECT_TRUE(recorder_.lines.empty());
  EXPECT_TRUE(indexTitles().empty());
}

TEST_F(PageIndexer, ABookSearchReportsItsFrameAndEachMatchingPageOnce) {
  page("Red car");
  page("Scar car");
  page("Plain", "", "", {"a red car here", "another car"});
  page("Split", "", "", {"red"});
  page("Cars");
  TModelPtr<TChapterModel> chapter;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter, true));
  chapter->setTitle("car chapter");
  chapter_->addPage(chapter, true);

  // "Scar car" fails on its first occurrence, and "Split" has no "car" at all. "Plain" matches in
  // two annotations but is listed once. The chapter is found by its own title like a page, and the
  // order is that of the book.
  EXPECT_EQ(search("car", kTitles | kNotes), (std::vector<std::string>{"Red car", "Plain", "Cars", "car chapter"}));
  EXPECT_EQ(indexTitles(), (std::vector<std::string>{"Red car", "Plain", "Cars", "car chapter"}));
  // A line reads kind, value, text: "3 100" is a percentage and "2 0" a status without text. The
  // run clears the status before setting its own and clears it again at the end.
  const std::vector<std::string> f = frame();
  ASSERT_GE(f.size(), 5u);
  EXPECT_EQ(f[0], "0 0");
  EXPECT_EQ(f[1], "3 0");
  EXPECT_EQ(f[2], "2 0");
  EXPECT_EQ(f[3], "2 0 'Searching the pages of the book'") << "the status text 19258";
  EXPECT_EQ(f[f.size() - 2], "3 100");
  EXPECT_EQ(f.back(), "2 0");
  // Percentages only when they change; the finals come whatever was sent before.
  for (size_t i = 1; i + 2 < f.size(); ++i) EXPECT_NE(f[i], f[i - 1]) << i;
}

TEST_F(PageIndexer, TermsMustMeetInOnePlace) {
  page("red", "", "", {"car"});
  // The title holds one term and the annotation the other. Each text is judged alone, so the page
  // does not match although it contains both words.
  EXPECT_TRUE(search("red car", kTitles | kNotes).empty());
}

TEST_F(PageIndexer, APageIsReportedOnceEvenBeforeTheReceiverAddsIt) {
  page("car", "", "", {"car one", "car two"});
  // The page never reaches the index, so the indexer cannot tell from there that it was already
  // reported. Title and both annotations match, three chances to repeat it.
  recorder_.addToIndex = false;
  EXPECT_EQ(search("car", kTitles | kNotes), (std::vector<std::string>{"car"}));
}

TEST_F(PageIndexer, WithoutACallbackFoundPagesGoStraightIntoTheIndex) {
  page("Red car");
  page("Bus");
  TPageIndexer indexer;
  indexer.setModels(book_, index_);
  indexer.run("car", kTitles | kNotes);
  EXPECT_EQ(indexTitles(), (std::vector<std::string>{"Red car"}));
}

TEST_F(PageIndexer, PageStatesFollowTheCacheAndTheDisk) {
  const std::string file = std::string(::testing::TempDir()) + "/index-state.htm";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the search looks for it.
  std::ofstream(file) << "<html><body>on disk</body></html>";
  page("no content");
  page("cached", "/cached.htm", "<html><body>x</body></html>");
  page("uncached", "/uncached.htm");
  TModelPtr<TPageModel> onDisk = addPage("file://" + file);
  onDisk->setTitle("on disk");
  // This path is never created, so the page has a content address with nothing behind it.
  TModelPtr<TPageModel> missing = addPage("file://" + file + ".gone");
  missing->setTitle("missing file");
  TModelPtr<TPageModel> considered = page("considered", "/uncached.htm");
  considered->setConsideredAsIndexed(true);
  TModelPtr<TPageModel> indexed = page("indexed", "/indexed.htm");
  {
    TModelPtr<TContentModel> content;
    content.Attach(indexed->getContent());
    // Here the mark sits on the content, while the page before carries its mark itself. Both are
    // missing from the expected states: a page marked either way gets no state report.
    content->setIndexed(true);
  }
  // The query matches nothing and titles are not searched, yet states are still reported: they do
  // not depend on a find.
  search("nothing", kNotes);
  EXPECT_EQ(recorder_.states, (std::vector<std::string>{"no content=0", "cached=1", "uncached=0", "on disk=1", "missing file=0"}));
  std::remove(file.c_str());
}

TEST_F(PageIndexer, CancelsStopAtTheNextStep) {
  for (const char* title : {"car 1", "car 2", "car 3"}) page(title);
  struct Case {
    const char* name;
    bool thesaurus;
    WORD options;
    const char* cancelOn;
    bool finals;
    bool annotationPhase;
  };
  // The callback cancels from inside the report that matches cancelOn. "5 0 car 2" is the state of
  // the second page, sent when at most "car 1" has been found. A cancelled book search still sends
  // its closing "3 100" and "2 0"; a cancelled library walk does not, but a cancel in the
  // annotation phase does.
  const Case cases[] = {
      {"book search", false, kTitles | kNotes, "5 0 car 2", true, false},
      {"library walk", true, kTitles | kNotes, "5 0 car 2", false, false},
      {"annotation phase", true, kNotes, "2 0 'Searching the annotations", true, true},
  };
  // The thesaurus indexer walks the library, so the book has to stand on a shelf there to be
  // reached.
  LibraryShelf shelved(book_);
  for (const Case& c : cases) {
    // Also drops cancelAt, which would otherwise still point to the indexer of the case before,
    // already destroyed.
    recorder_ = Recorder{};
    std::unique_ptr<TPageIndexer> indexer(c.thesaurus ? new TThesaurusIndexer : new TPageIndexer);
    recorder_.cancelAt = indexer.get();
    recorder_.cancelOn = c.cancelOn;
    run(*indexer, "car", c.options);
    const std::vector<std::string> f = frame();
    const bool finals = f.size() >= 2 && f[f.size() - 2] == "3 100" && f.back() == "2 0";
    EXPECT_EQ(finals, c.finals) << c.name;
    bool annotations = false;
    for (const std::string& line : f) annotations |= line.find("annotations") != std::string::npos;
    EXPECT_EQ(annotations, c.annotationPhase) << c.name;
    EXPECT_LE(recorder_.found.size(), 1u) << c.name;
  }
}

TEST_F(PageIndexer, TheThesaurusEstimatesFiftyPagesABookAndNeverRepeatsAPercentage) {
  // More than the 50 pages estimated for a book. Scaled without a limit, 120 pages would give 120
  // / 50 x 80 = 192 percent, so this shows that the page part stops at its share of 80.
  for (int i = 0; i < 120; ++i) page(("page " + std::to_string(i)).c_str());
  LibraryShelf shelved(book_);
  TThesaurusIndexer indexer;
  run(indexer, "nothing", kTitles | kNotes);
  std::vector<int> percentages;
  for (const std::string& line : frame())
    if (line[0] == '3') percentages.push_back(std::stoi(line.substr(2)));
  ASSERT_GE(percentages.size(), 3u);
  for (size_t i = 1; i < percentages.size(); ++i) EXPECT_NE(percentages[i], percentages[i - 1]);
  EXPECT_EQ(percentages.back(), 100);
  // The last entry is left out because it is the closing 100.
  EXPECT_LE(*std::max_element(percentages.begin(), percentages.end() - 1), 80) << "the pages weigh 80";
}

TEST_F(PageIndexer, AnAnnotationOnlyThesaurusSearchLoadsNoPageAndReportsNoState) {
  page("Plain", "/plain.htm", "<html><body>car</body></html>", {"a car here"});
  page("Other", "/other.htm", "<html><body>car</body></html>");
  TThesaurusIndexer indexer;
  run(indexer, "car", kNotes);
  // Both bodies contain "car", but only "Plain" has it in an annotation, so page texts played no
  // part.
  EXPECT_EQ(recorder_.found, (std::vector<std::string>{"Plain"}));
  EXPECT_TRUE(recorder_.states.empty());
  // Counts of requests cannot be negative, so a sum of 0 means that neither page was asked for.
  EXPECT_EQ(hits("/plain.htm") + hits("/other.htm"), 0);
}

TEST_F(PageIndexer, PageTextsAreSearchedFromTheCacheOnly) {
  page("Text page", "/text.htm", "<html><body>my red car is fast</body></html>");
  page("Other", "/other.htm", "<html><body>the redcar goes far</body></html>");
  page("Phrase", "/phrase.htm", "<html><body>red and a car</body></html>");
  page("Uncached", "/uncached.htm");
  page("Picture", "/pic.htm", "<html><body><img src='pic.bmp'>car</body></html>");
  // The server could deliver a matching text, so "Uncached" would turn up among the finds if the
  // search went to the network.
  serve("/uncached.htm", "<html><body>car</body></html>");
  serve("/text.htm", "<html><body>car</body></html>");
  serve("/pic.bmp", "BM", "image/bmp");
  struct Case {
    const char* query;
    WORD options;
    std::vector<std::string> found;
  };
  // "Other" is never found because its "car" stands inside "redcar", and "ar" finds nothing as no
  // word starts with it. "Phrase" has both words but not side by side, so it answers red car and
  // not the quoted form. "fast car" fits "my red car is fast" since order does not matter.
  const Case cases[] = {
      {"car", kTitles, {"Text page", "Phrase", "Picture"}},
      {"\"red car\"", kTitles, {"Text page"}},
      {"red car", kTitles, {"Text page", "Phrase"}},
      {"ar", kTitles, {}},
      {"CAR", kTitles | kCase, {}},
      {"fast car", kTitles | kWhole, {"Text page"}},
  };
  for (const Case& c : cases) {
    recorder_ = Recorder{};
    // Keeps the index empty, so every pass starts from the same state.
    recorder_.addToIndex = false;
    EXPECT_EQ(search(c.query, c.options), c.found) << c.query;
  }
  EXPECT_EQ(hits("/uncached.htm") + hits("/text.htm") + hits("/pic.bmp"), 0) << "nothing fetched from the network";
}

// The text a search read is kept for its version: a later search reads it, and a new version is read anew.
TEST_F(PageIndexer, AKeptTextServesItsVersionOnly) {
  TModelPtr<TPageModel> kept = page("Kept", "/kept.htm", "<html><body>a blue boat</body></html>");
  recorder_.addToIndex = false;
  // This first search is what writes the kept text that the database is asked for below.
  EXPECT_EQ(search("blue", kTitles), std::vector<std::string>{"Kept"});
  CComPtr<IPelinorCache> cache;
  ASSERT_EQ(GetCache(u"Network", &cache), S_OK);
  CComBSTR folder;
  ASSERT_EQ(cache->get_Path(&folder), S_OK);
  sqlite3* db = nullptr;
  // Opened for reading only, so the test can neither create the file nor change it: it must
  // already be there from the search.
  ASSERT_EQ(sqlite3_open_v2((folder.ToUtf8() + "/PageTexts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* rows = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT text FROM shown", -1, &rows, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
  // The stored text is the shown one, without tags. It is copied into a string here because the
  // column's memory ends with the statement.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))), "a blue boat");
  // The statement goes first; the database would refuse to close while one is still open.
  sqlite3_finalize(rows);
  sqlite3_close(db);

  TModelPtr<TContentModel> content;
  content.Attach(kept->getContent());
  // Same URL, new body: this makes the new version that the kept text must not serve.
  store(content->getUrl(), "<html><body>a green boat</body></html>");
  // "blue" is only in the old body, "green" only in the new one and "boat" in both, so a stale
  // text would show up as a wrong find for the first and a missing one for the second.
  for (const char* query : {"blue", "green", "boat"}) {
    recorder_ = Recorder{};
    recorder_.addToIndex = false;
    EXPECT_EQ(search(query, kTitles), std::string(query) == "blue" ? std::vector<std::string>{}
                                                                     : std::vector<std::string>{"Kept"})
        << query;
  }
}

}  // namespace
}  // namespace tomelo::test
