// TIndexModel: the model of a book's index, references to pages of the book kept apart from its chapter tree, and its listener on the summary.
#pragma once
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TModelPtr.h"

class TBookModel;
class TIndex;
class TIndexModel;
class TSummaryModel;

// Hears every event that reaches the book's summary: entries leaving the book's chapters
// leave the index too, and removals and annotation changes are told again on the index.
// The index pointer holds no reference: the index invalidates the listener before it goes.
class TIndexSummaryListener : public TPropertyChangeListener {
 public:
  explicit TIndexSummaryListener(TIndexModel* index) : m_index(index) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TIndexModel* m_index;
};

// Adding a page to the index changes neither its chapter nor its number, and a page may be
// listed twice. Destroying the index leaves its pages to their own chapters.
class TIndexModel : public TChapterModel {
  TLDATA_DECLARE_MODEL_CLASS(TIndexModel)

 public:
  // Spelled with a semicolon, as listeners register it.
  static constexpr char T_INDEX_ADD_PAGE_PROPERTY[] = "Index; Add Page";
  static constexpr char T_INDEX_REMOVE_PAGE_PROPERTY[] = "Index: Remove Page";
  // Constant kept for the listeners that name it; no operation fires it.
  static constexpr char T_INDEX_SET_BOOK_PROPERTY[] = "Index: Set Book";

  explicit TIndexModel(TIndex* index);
  ~TIndexModel() override;

  // Drops the pages that left the book while no model of the index listened, then registers
  // the summary listener when the index's book has a summary.
  int initialize() override;
  // The copy stands in no book.
  int copyInto(TObjectModel* target) override;
  int destroy() override;
  // "Thesaurus" for the catalog book's index, "Index" for the others (from the language pack
  // when it has them), worked out once.
  CString getTitle() override;
  // The title is worked out: nothing is stored.
  void setTitle(CString title) override;
  // The first occurrence; the page's chapter is not touched.
  bool removePage(TPageModel* page) override;

  // Appended without a number; the page and its subtree get the index's book.
  virtual bool addIndexPage(TPageModel* page);

  TIndex* getDBIndex();

 private:
  void catchUpWithBook(TBookModel* book);
  void dropSummaryListener();

  TIndexSummaryListener* m_summaryListener = nullptr;
  CString m_title;
  TModelPtr<TSummaryModel> m_summary;
};
