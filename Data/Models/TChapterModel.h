// TChapterModel: the model of a chapter, a divider holding numbered pages, dividers and sub-chapters.
#pragma once
#include "Data/Models/TPageModel.h"

class TChapter;

// Each change is announced as a chapter event fired inside the operation's own update
// transaction, so that listeners reading the library see the change; the event climbs the
// chapter tree like every page event. A chapter never becomes its own ancestor, and the
// operations do not take an entry out of a chapter that holds it already (a caller moving
// an entry removes it first). Places are numbers with their numbering type: decimal for
// pages and dividers, roman for sub-chapters; positions are 1-based.
class TChapterModel : public TDividerModel {
  TLDATA_DECLARE_MODEL_CLASS(TChapterModel)

 public:
  static constexpr char T_ADD_PAGE_PROPERTY[] = "Chapter: Add Page";
  static constexpr char T_INSERT_PAGE_PROPERTY[] = "Chapter: Insert Page";
  static constexpr char T_REMOVE_PAGE_PROPERTY[] = "Chapter: Remove Page";
  static constexpr char T_REMOVE_PAGE_AT_PROPERTY[] = "Chapter: Remove Page At";

  explicit TChapterModel(TChapter* chapter);

  // The chapter's entries.
  TModelIterator* getPages() override;
  // Clones of the entries follow the divider's fields; a failing clone is skipped.
  int copyInto(TObjectModel* target) override;
  // Destroys the whole subtree first.
  int destroy() override;

  // With setBook, the entry and its subtree get this chapter's book.
  virtual bool addPage(TPageModel* page, bool setBook = true);
  // At the count plus one this appends (and announces an add).
  virtual bool insertPage(TPageModel* page, int position);
  // Before the entry carrying place; into an empty chapter only place 1, as an append.
  virtual bool insertPageAt(TPageModel* page, TPageNumbering place);
  virtual bool removePageAt(TPageNumbering place);
  // The entry keeps its book, content and subtree; its chapter is cleared.
  virtual bool removePage(TPageModel* page);
  // -1 when the list cannot be read.
  virtual int getPageCount();
  virtual TPageModel* getPageAt(TPageNumbering place);
  // E_INVALIDARG for a null out; otherwise the entry at index in out (null outside 1 to the
  // count) and 0, or 1 when null.
  virtual long getPageAtPtr(int index, TPageModel** out);
  // E_INVALIDARG for a null page or out; otherwise the position (0 when absent) and 0.
  virtual long getPagePositionPtr(TPageModel* page, int* position);

  TChapter* getDBChapter();

 protected:
  // True when page is this chapter or holds it below: adding it would make a loop.
  bool wouldHoldItself(TPageModel* page);
};
