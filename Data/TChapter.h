// TChapter, a divider holding numbered entries, and a book's two special chapters, TIndex and TSummary.
#pragma once
#include <unordered_set>

#include "Data/TPage.h"

// Pages and dividers are numbered 1, 2, 3 ... among themselves, sub-chapters I, II, III ...
// among themselves. The list owns nothing; walks that compare numbers skip entries that are
// not live objects. Positions are 1-based.
class TChapter : public TDivider {
  TLDATA_DECLARE_DBCLASS(TChapter)

 public:
  // Makes the empty list.
  TChapter();
  explicit TChapter(TDBProbeTag tag) : TDivider(tag) {}
  ~TChapter() noexcept(false) override;

  int reservedQuery(CString query) override;
  // A new live iterator over the list; the caller deletes it.
  TDBPtrArrayIterator* getPages() override;
  // Roman.
  TPageNumbering getNumber() override;

  // Appends the page as the next number of its type; false for null.
  virtual bool addPage(TPage* page);
  // Takes the page out and renumbers the entries of its type after it; false when the
  // page is not listed.
  virtual bool removePage(TPage* page);

  // Inserts before the entry carrying place; false (nothing changed) when none does.
  bool insertPageAt(TPage* page, TPageNumbering place);
  // Inserts before the entry at position, from 1 to the count.
  bool insertPage(TPage* page, int position);
  // Removes the entry carrying place and renumbers the entries of place's type after it.
  bool removePageAt(TPageNumbering place);
  TPage* getPageAt(TPageNumbering place);
  TPage* getPageAtIndex(int index);
  int getPagePosition(TPage* page);
  // -1 when the list cannot be read.
  int getPageCount();

 protected:
  TDBPtrArray* list();

 private:
  bool removeEntryAt(int index, int type);

  friend struct TLDataLayouts;
  TDBPtrArray* m_pages = nullptr;
};

// Holds references to pages of other chapters: adding neither numbers a page nor changes
// its chapter, and a page may be listed more than once.
class TIndex : public TChapter {
  TLDATA_DECLARE_DBCLASS(TIndex)

 public:
  // Default properties "Behaviour" 4124 and "Identifier" "index".
  TIndex();
  explicit TIndex(TDBProbeTag tag) : TChapter(tag) {}
  ~TIndex() noexcept(false) override;

  using TPageSet = std::unordered_set<const TPage*>;

  bool addPage(TPage* page) override;
  // Takes out the first occurrence.
  bool removePage(TPage* page) override;
  // The entries, handed over unread, so that one naming freed storage is safe here.
  TPageSet entrySet();
  // Takes out every occurrence of the pages; the other entries keep their order.
  void dropEntries(const TPageSet& pages);

 private:
  friend struct TLDataLayouts;
  DWORD m_reserved[3] = {0, 0, 0};
};

class TSummary : public TChapter {
  TLDATA_DECLARE_DBCLASS(TSummary)

 public:
  // Number 1, default properties "Behaviour" 4124 and "Identifier" "summary".
  TSummary();
  explicit TSummary(TDBProbeTag tag) : TChapter(tag) {}
  ~TSummary() noexcept(false) override;

  // Always I, whatever number is stored.
  TPageNumbering getNumber() override;
};

namespace tldata {
// The "Behaviour" bits that mark a book's special pages.
inline constexpr LONG kSpecialPageBehaviour = 4124;
}  // namespace tldata
