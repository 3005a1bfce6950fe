// The index pagelet's tree: the pages of a book's index as a flat list, taking dropped files and addresses into the
// book's summary.
#pragma once

#include "Interface/System/Pagelet/CTlTreeTocWnd.h"

class CTlIndexToc : public CTlTreeTocWnd {
 public:
  enum { ID_DELETE_BOOK = 40012, ID_DELETE_BOOK_TOO = 32851 };
  explicit CTlIndexToc(TPageModel* index);
  ~CTlIndexToc() override;

  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;

 protected:
  int OnCreate(LPCREATESTRUCT create);
  void OnDestroy();
  void OnContextMenu(CWnd*, CPoint) {}
  void OnDeleteBook() { TrashCurrentBook(); }
  LRESULT OnChapterAddPage(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnChapterRemovePage(WPARAM wParam, LPARAM lParam) override;
  void DropFiles(COleDataObject* data);
  void DropUrl(COleDataObject* data);
  // The chapter drops go into: the summary of the index's book (one reference), or none.
  TPageModel* TargetChapter();
  DECLARE_MESSAGE_MAP()

 private:
  TModelPtr<TPageModel> m_index;
  CTlTocImageLists::Reference m_images;
  TTocChapterListener* m_listener = nullptr;
  DROPEFFECT m_dropAnswer = DROPEFFECT_NONE;
};

// What a drop of this data would do to a table of contents taking files and addresses: copy files; copy an
// address unless it runs a script or writes a mail.
DROPEFFECT TocFileOrUrlEffect(COleDataObject* data);
bool TocOffersUrl(COleDataObject* data);
// The dropped files and folders imported into `target` at one position for all, under a progress pane; book files
// are skipped, `owner` shows the wait cursor. False without file data.
bool TocImportFiles(CCmdTarget& owner, COleDataObject* data, TPageModel* target, LONG position);
// The dropped address added to `target` at `position`, titled by its shortcut's name; false when it was refused.
bool TocAddUrl(CCmdTarget& owner, COleDataObject* data, TPageModel* target, LONG position);
