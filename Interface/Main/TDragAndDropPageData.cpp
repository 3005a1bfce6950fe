// The pages of a drag: one reference each, the source chapter, and the flags narrowed page by page.
#include "Interface/Main/TDragAndDropPageData.h"

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TTrash.h"
#include "Interface/System/Pagelet/BookProtection.h"

// Holds the pages of a drag in a list that copies share by pointer. The flags start at 1 and
// addPage only lowers them, so they describe what is allowed for the pages taken together.
// m_ownsList is 1 in the object that allocated the list and 0 in a copy, which must not outlive
// that object's list.
TDragAndDropPageData::TDragAndDropPageData()
    : m_pages(new TPtrArray), m_copiable(1), m_movable(1), m_trashable(1), m_ownsList(1) {}

TDragAndDropPageData::TDragAndDropPageData(const TDragAndDropPageData& other)
    : m_pages(other.m_pages),
      m_chapter(other.m_chapter),
      m_copiable(other.m_copiable),
      m_movable(other.m_movable),
      m_trashable(other.m_trashable),
      m_ownsList(0) {}

TDragAndDropPageData& TDragAndDropPageData::operator=(const TDragAndDropPageData& other) {
  if (this == &other) return *this;
  if (m_pages != other.m_pages) releaseOwnList();
  m_pages = other.m_pages;
  m_ownsList = 0;
  m_chapter = other.m_chapter;
  m_copiable = other.m_copiable;
  m_movable = other.m_movable;
  m_trashable = other.m_trashable;
  return *this;
}

TDragAndDropPageData::~TDragAndDropPageData() { releaseOwnList(); }

// A copy shares the list of the object it was made from, which alone releases the pages and deletes it.
void TDragAndDropPageData::releaseOwnList() {
  if (!m_ownsList || !m_pages) return;
  for (int i = 0, n = m_pages->getSize(); i < n; ++i)
    if (auto* page = static_cast<TPageModel*>(m_pages->getAt(i))) page->release();
  m_pages->removeAll();
  delete m_pages;
  m_pages = nullptr;
  m_ownsList = 0;
}

void TDragAndDropPageData::addPage(TPageModel* page) {
  if (!page || !m_pages) return;
  // One reference for each entry: a page added twice is listed twice and released twice by
  // releaseOwnList.
  page->addRef();
  m_pages->add(page);
  const LONG behaviour = getPageBehaviour(page);
  // One page decides for the whole drag: if the second of three is not copyable, m_copiable stays
  // 0 after the third.
  if (m_copiable && (behaviour & PAGE_NOT_COPYABLE)) m_copiable = 0;
  if (m_movable) {
    TModelPtr<TBookModel> book;
    book.Attach(page->getBook());
    if (isModifyProtected(book) || (behaviour & PAGE_NOT_MOVABLE)) m_movable = 0;
  }
  // Not looked at once m_movable is 0, so m_trashable may still be 1 then, even with a page in the
  // trash.
  if (m_movable && m_trashable && TTrash::isPageInTrash(page)) m_trashable = 0;
}

void TDragAndDropPageData::getPageAt(long index, TPageModel** page) {
  if (!page) return;
  *page = nullptr;
  if (!m_pages || index < 0 || index >= m_pages->getSize()) return;
  *page = static_cast<TPageModel*>(m_pages->getAt(static_cast<int>(index)));
  // The caller must release this reference; an index out of range leaves null.
  if (*page) (*page)->addRef();
}

long TDragAndDropPageData::getPageCount() { return m_pages ? m_pages->getSize() : 0; }

BOOL TDragAndDropPageData::contains(TPageModel* page) { return page && m_pages && m_pages->contains(page) ? TRUE : FALSE; }

void TDragAndDropPageData::setChapter(TChapterModel* chapter) { m_chapter = chapter; }
