// TPageIndexer and TThesaurusIndexer: fill an index chapter with the pages of a book, or of the library, that match a query.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Data/Models/TModelPtr.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

struct IPelinorCacheEntry;
class TBookModel;
class TChapterModel;
class TObjectModel;
class TPageLoader;
class TPageModel;
class TProgressHelper;
struct IHTMLDocument2;

// kind, value, reserved, text, reserved, object 1, object 2 (models as pointer-sized integers), data.
using TIndexerCallback = int (*)(unsigned kind, int value, int reserved1, const char* text, int reserved2,
                                 intptr_t object1, intptr_t object2, void* data);

// What the indexer reports through its callback.
enum : unsigned {
  kIndexerStarted = 0,
  kIndexerStatus = 2,      // text: a phase's status, or null at the start and the end
  kIndexerProgress = 3,    // value: 0 to 100, sent only when it changes
  kIndexerPageFound = 4,   // object 1 the index, object 2 the page, each with a reference for the receiver
  kIndexerPageState = 5,   // value 1 when the page's text is readable offline; object 1 the page, with a reference
};

// The options word.
enum : WORD {
  kIndexMatchCase = 0x0003,
  kIndexWholeWord = 0x000C,
  kIndexTitlesAndTexts = 0x0030,
  kIndexAnnotations = 0x00C0,
};

// The record a page's load hands to the document callback. With shown texts to collect, every document
// comes and gives its text (none for a document without a body range); found is then left to the caller.
struct TPageSearchData {
  class TPageIndexer* indexer;
  CString query;
  WORD options;
  TPageModel* page;
  TObjectModel* index;
  bool found;
  std::vector<std::optional<std::u32string>>* shown = nullptr;
};

// Matching of queries against texts, shared by the indexers and by whoever shows what they match.
namespace tlindex {

// Characters of the separator set; letters and digits, accented ones included, are never separators.
bool isSeparator(char32_t c);
// Locale-free simple lower case.
char32_t lowerChar(char32_t c);
std::u32string toU32(const CString& text);
// UTF-8 to code points, for any code point up to U+10FFFF; a broken sequence reads as U+FFFD (back to UTF-8:
// the text stream's appendUtf8).
void appendCodePoints(std::u32string& out, std::string_view utf8);
// Terms of a query: spaces separate them, double quotes hold a phrase together; each term trimmed.
std::vector<CString> cutTerms(const CString& text);
// Every term found, at a word start (whole word: also ending at a word end), at its first occurrence.
bool matchText(const CString& query, const CString& text, WORD options);

// matchText of one query over many texts: the query is cut and folded once, each text folded into a buffer
// the matcher keeps.
class TextMatcher {
 public:
  TextMatcher(const CString& query, WORD options);
  // UTF-8 text.
  bool matches(std::string_view text);

 private:
  bool m_noQuery;
  bool m_matchCase;
  bool m_wholeWord;
  std::vector<std::u32string> m_terms;
  std::u32string m_text;
};
// Every term found in the document's text, a phrase as consecutive words.
bool matchDocument(const CString& query, IHTMLDocument2* document, WORD options);
// The text of the document's body as its text ranges see it, one character an entry and a line break '\r';
// false (and no text) when the document has no body range.
bool documentText(IHTMLDocument2* document, std::u32string& text);
// matchDocument over a text documentText read (null: a document without a body range).
bool matchShownText(const CString& query, const std::u32string* text, WORD options);

}  // namespace tlindex

// A page's entry as the page state found it (none: not cached), for the text search of the same page.
struct TCacheLookup {
  std::u16string url;
  CComPtr<IPelinorCacheEntry> entry;
  const char16_t* cache = nullptr;
};

// One search; the search thread makes it, runs it once and deletes it. cancel may come from any
// thread while run executes; every other call stays on the running thread.
class TPageIndexer {
 public:
  TPageIndexer();
  virtual ~TPageIndexer();
  TPageIndexer(const TPageIndexer&) = delete;
  TPageIndexer& operator=(const TPageIndexer&) = delete;

  virtual void run(CString query, WORD options);
  virtual void setModels(TObjectModel* scope, TObjectModel* index);
  virtual void cancel();

  void setCallback(TIndexerCallback callback, void* data);
  bool isCancelled() const { return m_cancelled.load() != 0; }

 protected:
  void notify(unsigned kind, int value = 0, const char* text = nullptr, intptr_t object1 = 0, intptr_t object2 = 0);
  void status(unsigned textId);
  // The reports that open and close a run.
  void begin(int phases);
  void end();
  void reportProgress();
  void searchBook(const CString& query, WORD options, TBookModel* book);
  // Each step of one page; false once cancelled.
  bool searchPage(TPageModel* page, const CString& query, WORD options, bool annotations);
  void checkPageState(TPageModel* page);
  void searchAnnotations(TPageModel* page, const CString& query, WORD options);
  void searchTitle(TPageModel* page, const CString& query, WORD options);
  void searchText(TPageModel* page, const CString& query, WORD options);
  void addWhenAbsent(TPageModel* page);
  bool inIndex(TPageModel* page);

  TModelPtr<TObjectModel> m_scope;
  TModelPtr<TObjectModel> m_index;
  TIndexerCallback m_callback = nullptr;
  void* m_callbackData = nullptr;
  std::atomic<unsigned char> m_cancelled{0};
  TProgressHelper* m_progress;
  int m_lastPercentage = 0;
  TPageLoader* m_pageLoader = nullptr;
  // Pages reported found during this search: the receiver adds them later, on its own thread. Each is held,
  // so that no later page's model can take its address while the search runs.
  std::map<TPageModel*, TModelPtr<TPageModel>> m_reported;
  // Taken by the text search that follows the page state, so that a later page never sees it.
  TCacheLookup m_lookup;
};

// Every book of the library, then the library-wide annotations.
class TThesaurusIndexer : public TPageIndexer {
 public:
  ~TThesaurusIndexer() override;
  void run(CString query, WORD options) override;

 private:
  void searchLibrary(const CString& query, WORD options);
  void searchAnnotationsBag(const CString& query, WORD options);
};
