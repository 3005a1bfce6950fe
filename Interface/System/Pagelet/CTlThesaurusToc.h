// The thesaurus pagelet's tree: the pages of one chapter grouped under their books, read-only, opening and dragging
// pages.
#pragma once

#include "Interface/System/Pagelet/CTlTreeTocWnd.h"

enum : UINT { WM_TOC_BOOK_CHANGE = 0x0400 + 12 };

class CTlThesaurusToc : public CTlTreeTocWnd {
 public:
  enum { ID_DELETE_BOOK = 40012, ID_DELETE_BOOK_TOO = 32851 };
  explicit CTlThesaurusToc(TPageModel* model);
  ~CTlThesaurusToc() override;

  HTREEITEM InsertBookItem(TBookModel* book, HTREEITEM parent, HTREEITEM after);
  void FillThesaurus(TPageModel* model, HTREEITEM parent);

  DROPEFFECT OnDragEnter(COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_NONE; }
  DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_NONE; }
  BOOL OnDrop(COleDataObject*, DROPEFFECT, CPoint) override { return FALSE; }
  DROPEFFECT OnDragScroll(DWORD, CPoint) override { return DROPEFFECT_NONE; }

 protected:
  int OnCreate(LPCREATESTRUCT create);
  void OnDestroy();
  void OnContextMenu(CWnd*, CPoint) {}
  void OnDeleteBook() { TrashCurrentBook(); }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnBeginDrag(NMTREEVIEW& info) override;
  LRESULT OnChapterAddPage(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnChapterRemovePage(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnBookChange(WPARAM wParam, LPARAM lParam);
  // The page under its book's row, the row made (and opened) when the book has none yet.
  void InsertGrouped(TPageModel* page, HTREEITEM parent);
  DECLARE_MESSAGE_MAP()

 private:
  TModelPtr<TPageModel> m_model;
  CTlTocImageLists::Reference m_images;
  TTocChapterListener* m_listener = nullptr;
};
