// CToolsPanelView: the panel's page tools: the trash button that takes dropped pages and books, the index, the
// highlighter and sticker buttons with their colour menus and sticker drags, and online.
#pragma once
#include "Interface/System/Panel/CPanelView.h"
#include "Interface/Utils/CResInfo.h"

class CIconView;
class CToolsPanelView;
class TChapterModel;

// Refreshes the trash button when the trash chapter gains or loses a page.
class TLGUI_API CTrashListener : public TPropertyChangeListener {
 public:
  explicit CTrashListener(CToolsPanelView* page) : m_pPage(page) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  CToolsPanelView* m_pPage;
};

class TLGUI_API CToolsPanelView : public CPanelView {
  DECLARE_MESSAGE_MAP()
 public:
  CToolsPanelView(int width = 0, int height = 0, int backgroundId = 0);
  ~CToolsPanelView() override;

  DROPEFFECT OnPanelDragEnter(int controlId, TOleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnPanelDragOver(int controlId, TOleDataObject* data, DWORD keyState, CPoint point) override;
  bool OnPanelDrop(int controlId, TOleDataObject* data, DROPEFFECT effect, CPoint point) override;
  void OnBeginButtonDrag(int controlId, HWND button) override;
  void OnBookChanged(TBookModel* oldBook, TBookModel* newBook) override;
  void OnSelectedPageChanged(TPageModel* page) override;
  void OnViewModeChanged(int mode) override;
  void UpdateTrashButton() override;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnContextMenu(CWnd* wnd, CPoint point);

 protected:
  DROPEFFECT dragEffect(int controlId, TOleDataObject* data);
  // The sticker and highlighter buttons by what the page may take.
  void enableAnnotations(TPageModel* page);
  void setContextColour(int colour);

  CIconView* m_pContextButton = nullptr;
  CTrashListener* m_pTrashListener = nullptr;
  TChapterModel* m_pTrash = nullptr;
  CResButtonInfo m_buttons{"PANEL_PAGE_1"};
};
