// CFilePanelView: the panel's first page: new, imported and exported books, new documents and pages, printing, and
// the drops on those buttons that start the matching wizard or print job.
#pragma once
#include "Interface/System/Panel/CPanelView.h"
#include "Interface/Utils/CResInfo.h"

class COlePageDoc;
class CPrintingEngine;
class TBookSelection;
class TDragAndDropPageData;

class TLGUI_API CFilePanelView : public CPanelView {
  DECLARE_MESSAGE_MAP()
 public:
  CFilePanelView(int width = 0, int height = 0, int backgroundId = 0) : CPanelView(width, height, backgroundId) {}

  DROPEFFECT OnPanelDragEnter(int controlId, TOleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnPanelDragOver(int controlId, TOleDataObject* data, DWORD keyState, CPoint point) override;
  bool OnPanelDrop(int controlId, TOleDataObject* data, DROPEFFECT effect, CPoint point) override;
  void OnNextPagePresent(bool present) override;
  void OnBookChanged(TBookModel* oldBook, TBookModel* newBook) override;
  void OnViewModeChanged(int mode) override;
  void OnBookSelectionChanged(int count) override;

  COlePageDoc* GetPageDocument() const { return m_pPageDoc; }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnClose();

 protected:
  DROPEFFECT dragEffect(int controlId, TOleDataObject* data, DWORD keyState);
  bool dropBooks(int controlId, TBookSelection* books);
  bool dropFiles(int controlId, HDROP files);
  bool dropPages(int controlId, TDragAndDropPageData* pages, DROPEFFECT effect);
  // A new book of clones of the dragged pages; true when the wizard made it.
  bool bookFromClones(TDragAndDropPageData* pages);
  void printPages(TDragAndDropPageData* pages);
  void printBooks(TBookSelection* books);
  // The new-document button by the current book and the view mode.
  void enableNewDocument(TBookModel* book, int mode);

  COlePageDoc* m_pPageDoc = nullptr;
  CResButtonInfo m_buttons{"PANEL_PAGE_0"};
  CPrintingEngine* m_pPrintingEngine = nullptr;
};

// The books of a drag: the TBookSelection whose address the block of its format holds; null when not offered.
TBookSelection* DraggedBooks(COleDataObject* data);
