// TTrash: where deleted pages, books and annotations go until the user empties it.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

class CProgressPane;
class TBookModel;
class TChapterModel;
class TObjectModel;
class TPageModel;
struct IChapterControler;

// The trash is the catalog book's chapter whose identifier is "trashChapter". A page goes in by
// being moved to its end through a chapter controller, so that the controller's rules hold; a
// book becomes a chapter there holding its pages; an annotation only leaves its page. Each
// trash finds its chapter again and is made for one call.
class TTrash {
 public:
  static constexpr char kTrashIdentifier[] = "trashChapter";
  static constexpr char kBookMarkProperty[] = "Trash chapter is book";
  static constexpr char kBookStyleField[] = "Trash book style";
  static constexpr UINT kPageSound = 102;
  static constexpr UINT kBookSound = 105;

  TTrash();
  virtual ~TTrash();
  TTrash(const TTrash&) = delete;
  TTrash& operator=(const TTrash&) = delete;

  // E_INVALIDARG for null, E_FAIL for a page already in the trash, a book without shelf or a
  // model of another kind; nothing is moved then.
  virtual HRESULT putInTrash(TObjectModel* model);
  // Destroys everything below the trash chapter in one transaction, under a progress pane
  // that may cancel it after any entry; 1 when there was nothing, 0 otherwise.
  virtual int empty();

  // One of the chapters above the page is the trash chapter; the page itself is not compared.
  static bool isPageInTrash(TPageModel* page);
  static bool isChapterTrash(TChapterModel* chapter);

  // Null when the library has no catalog book or the catalog no trash chapter.
  TChapterModel* getTrashChapter() const { return m_trashChapter; }

 private:
  HRESULT movePageToTrash(TPageModel* page);
  HRESULT moveBookToTrash(TBookModel* book);
  int emptyChapter(TChapterModel* chapter);
  int emptyPage(TPageModel* page);
  bool canceled();

  TChapterModel* m_trashChapter = nullptr;
  IChapterControler* m_controler = nullptr;
  CProgressPane* m_pane = nullptr;
  int m_done = 0;
  int m_total = 0;
  CString m_stepFormat;
};
