// TDragAndDropPageData: the pages of a drag, their source chapter and what the receiver may do with them.
#pragma once
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Platform/Win32/WinTypes.h"

class TChapterModel;
class TPageModel;
class TPtrArray;

// A drag copies this object bitwise into its global block: the receiver reads the addresses while the drop
// lasts and never destroys the copy. Only the object that made the list frees it; copies share it.
class TLGUI_API TDragAndDropPageData {
 public:
  TDragAndDropPageData();
  TDragAndDropPageData(const TDragAndDropPageData& other);
  TDragAndDropPageData& operator=(const TDragAndDropPageData& other);
  ~TDragAndDropPageData();

  // Takes a reference on the page and narrows the flags by what it allows.
  void addPage(TPageModel* page);
  // The page with a new reference for the caller; nothing when `page` is null.
  void getPageAt(long index, TPageModel** page);
  long getPageCount();
  BOOL contains(TPageModel* page);
  void setChapter(TChapterModel* chapter);
  TChapterModel* getChapter() { return m_chapter; }
  TPtrArray* getPagesList() { return m_pages; }

  int isCopiable() const { return m_copiable; }
  int isMovable() const { return m_movable; }
  int isTrashable() const { return m_trashable; }

 private:
  void releaseOwnList();

  TPtrArray* m_pages;
  TModelPtr<TChapterModel> m_chapter;
  int m_copiable : 2;
  int m_movable : 2;
  int m_trashable : 2;
  unsigned m_ownsList : 1;
};
