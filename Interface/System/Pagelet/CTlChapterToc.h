// The chapter pagelet's tree: a chapter's pages and sub-chapters with their numbers and annotation marks, opened on
// demand and remembered, renamed in place, and taking new chapters, files, addresses and pages as drops.
#pragma once

#include <vector>

#include "Interface/System/Pagelet/CTlTreeTocWnd.h"

class CTlStickerWnd;
class TChapterModel;

enum : UINT { WM_TOC_NEW_CHAPTER = 0x0400 + 77 };

class CTlChapterToc : public CTlTreeTocWnd {
 public:
  enum {
    ID_NEW_CHAPTER = 15858,
    ID_NEW_URL = 15860,
    ID_NEW_OS_FILES = 15859,
    ID_RENAME = 15862,
    ID_DELETE_BOOK = 40012,
    ID_DELETE_BOOK_TOO = 32851,
    ID_HINT = 2,
  };
  // What a drop brings; each kind reads the drop point its own way.
  enum DropKind { DROP_CHAPTER, DROP_FILES, DROP_URL, DROP_PAGES };

  explicit CTlChapterToc(TPageModel* chapter);
  ~CTlChapterToc() override;

  // Keeps the window name its creator gives.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  bool IsReadOnly() override;
  int GetAnnotationCount() override;
  void DoCommand(const CString& command) override;
  void SetAnnotationVisibility(bool show) override;
  void DeleteSelection() { OnEditDel(); }
  void AddNewChapter();

  TPageModel* GetChapter() const { return m_chapter; }
  TBookModel* GetBook() const { return m_book; }
  CTlStickerWnd* GetHint() const { return m_hint; }

  // The chapter and the controller position a drop of `kind` at (after, parent) goes to; the chapter is borrowed.
  TPageModel* DropTarget(HTREEITEM after, HTREEITEM parent, DropKind kind, LONG& position);

  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  bool OnTocDropChapter(HTREEITEM after, HTREEITEM parent);
  bool OnTocDropFiles(HTREEITEM after, HTREEITEM parent, COleDataObject* data);
  bool OnTocDropUrl(HTREEITEM after, HTREEITEM parent, COleDataObject* data);
  bool OnTocDropPages(HTREEITEM after, HTREEITEM parent, COleDataObject* data, DROPEFFECT effect);

 protected:
  int OnCreate(LPCREATESTRUCT create);
  void OnDestroy();
  void OnInitMenuPopup(CMenu* menu, UINT index, BOOL system);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnTocRename();
  void OnTocNewChapter();
  void OnTocNewOsFiles();
  void OnTocNewUrl();
  void OnDeleteCommand() { OnEditDel(); }
  LRESULT OnNewChapterButton(WPARAM, LPARAM);
  LRESULT OnChapterAddPage(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnChapterRemovePage(WPARAM wParam, LPARAM lParam) override;
  void FillChapter(TPageModel* chapter, HTREEITEM parent);
  void ShowEmptyHint();
  void MoveSelectionInto(HTREEITEM chapterItem);
  // Column 1 of every row after `item` in document order made current.
  void RenumberAfter(HTREEITEM item);
  DROPEFFECT DropEffect(COleDataObject* data, DWORD keyState, bool overDragged);
  // The right-button item, else the first selected one.
  HTREEITEM CommandItem() const;
  DECLARE_MESSAGE_MAP()

 private:
  TModelPtr<TBookModel> m_book;
  TModelPtr<TPageModel> m_chapter;
  CTlTocImageLists::Reference m_images;
  TTocChapterListener* m_chapterListener = nullptr;
  TTocBookListener* m_bookListener = nullptr;
  DROPEFFECT m_dropEffect = DROPEFFECT_NONE;
  DROPEFFECT m_lastDropEffect = DROPEFFECT_NONE;
  CTlStickerWnd* m_hint = nullptr;
  TModelPtr<TPageModel> m_pendingNewChapter;
  std::vector<HTREEITEM> m_newChapterSelection;
};
