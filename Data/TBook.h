// TBook, a medium with a summary, an index and the flat list of its pages; TBookAlias, a medium standing for a book.
#pragma once
#include "Data/TMedium.h"

class TDBPtrArray;
class TIndex;
class TPage;
class TSummary;

// A new book has its summary (the one entry of the page list), its index (outside the list),
// an author page before the summary, a new braced "BookID" and its "Author Properties". The
// book owns its two lists, not the pages, summary or index they name. Positions are
// 1-based. Callers hold a transaction of the library database.
class TBook : public TMedium {
  TLDATA_DECLARE_DBCLASS(TBook)

 public:
  static constexpr const char kAuthorProperties[] = "Author Properties";

  TBook();
  explicit TBook(TDBProbeTag tag) : TMedium(tag) {}
  ~TBook() noexcept(false) override;

  TSummary* getSummary();
  void setSummary(TSummary* summary);
  TIndex* getIndex();
  void setIndex(TIndex* index);
  int getBookStyle();
  void setBookStyle(int style);
  TPage* getPrimaryPage();
  void setPrimaryPage(TPage* page);
  TPage* getSecondaryPage();
  void setSecondaryPage(TPage* page);
  TPage* getSelectedPage();
  void setSelectedPage(TPage* page);

  // The flat list: a chapter is followed by the entries below it, depth first.
  // -1 when the list cannot be read.
  int getPageCount();
  // Appends the page and every entry below it.
  void addPage(TPage* page);
  // Inserts the page and every entry below it, in order, from position (1 to the count plus
  // one); any other position changes nothing.
  void insertPage(TPage* page, int position);
  // Takes out the first occurrence of that one entry; the entries below a chapter stay.
  bool removePage(TPage* page);
  TPage* getPageAt(int position);
  int getPagePosition(TPage* page);
  // Whether the flat list is the summary's tree walked depth first; a book without a summary
  // or a list has nothing to compare and answers true.
  bool pagesFollowSummary();
  // Makes the flat list the summary's tree walked depth first again.
  void refillPagesFromSummary();
  // pagesFollowSummary where it can have changed: the whole list the first time in this
  // process (older processes may have left it stale), afterwards only the parts of the
  // chapters whose entries changed unheard since, each with the entry that follows it.
  bool pagesFollowSummaryWhereChanged();
  // A chapter's entries changed (TChapter's edits tell it): the next check of its book's
  // list looks at it.
  static void noteEntriesChanged(const TPage* chapter);
  // A model of the chapter's book heard one such change and kept its list: one fewer to check.
  static void noteEntriesHeard(const TPage* chapter);
  // Forgets every check: the books' addresses may belong to other objects once their
  // database closed.
  static void forgetFlatListChecks();
  // Whether every entry of the index is a page of the book: one of the summary's tree or
  // before the summary. Entries are compared, never read.
  bool indexListsOwnPages();
  // Takes every other entry out of the index; the rest keep their order.
  void dropForeignIndexEntries();

  int getPagesBeforeSummaryCount();
  // A page already there is appended again.
  void addPageBeforeSummary(TPage* page);
  void removePageBeforeSummary(TPage* page);
  TPage* getPageBeforeSummaryAt(int position);
  bool isPageBeforeSummary(TPage* page);

 private:
  void build();
  void writeIdentity();

  friend struct TLDataLayouts;
  DWORD m_reserved = 0;
  TDBPtrArray* m_pagesBeforeSummary = nullptr;
  TSummary* m_summary = nullptr;
  TIndex* m_index = nullptr;
  int m_bookStyle = 0;
  TDBPtrArray* m_pages = nullptr;
  TPage* m_primaryPage = nullptr;
  TPage* m_secondaryPage = nullptr;
  TPage* m_selectedPage = nullptr;
};

class TBookAlias : public TMedium {
  TLDATA_DECLARE_DBCLASS(TBookAlias)

 public:
  TBookAlias();
  explicit TBookAlias(TDBProbeTag tag) : TMedium(tag) {}
  ~TBookAlias() noexcept(false) override;

  TBook* getAliasedBook();
  void setAliasedBook(TBook* book);

 private:
  friend struct TLDataLayouts;
  TBook* m_aliasedBook = nullptr;
};
