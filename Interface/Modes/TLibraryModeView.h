// TLibraryModeView: the main view in library mode: the library picture with its three bookcases side by side and the
// lights that pick the current case.
#pragma once
#include "Interface/Main/TTavuView.h"
#include "Platform/MfcWin/AfxGdi.h"
#include "Platform/MfcWin/AfxOle.h"

class TBackGround;
class TBookBrowser;
class TCaseView;
class TLibraryBrandingList;

class TLGUI_API TLibraryModeView : public TTavuView {
  DECLARE_DYNCREATE(TLibraryModeView)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kBackgroundId = 20502;
  static constexpr UINT kCasePictureId = 20401;
  static constexpr UINT kCaseId = 22028;

  TLibraryModeView();
  ~TLibraryModeView() override;
  void takeOverFrom(TTavuView* previous) override;
  // The book browser of the browser mode view this one replaced, kept hidden; the next such view takes it.
  TBookBrowser* takeBookBrowser();
  TBookBrowser* getBookBrowser() const { return m_pTakenOver; }

  // Bookcase i's rectangle in the library picture (logical units of the view).
  static CRect caseRect(int index);
  // The light under a point of the view (device units), or -1.
  int hitTestLight(CPoint point);
  // Whether the look's "LIBRARY_LIGHTS_POS" gave the lights.
  bool hasLights() const { return m_hasLights; }
  CRect getLight(int index) const { return m_lights[index]; }
  TCaseView* getCase(int index) const { return index >= 0 && index < 3 ? m_cases[index] : nullptr; }
  TBackGround* getBackground() const { return m_pBackground; }
  // The banner's list; null when there is none.
  TLibraryBrandingList* getBranding() const { return m_pBranding; }

  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point);
  void OnDragLeave();
  void OnDraw(CDC* dc) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnOpenCatalogIndex();
  void OnShowTrashOnTheStand();
  void OnOpenSystemBookOnTheStand(UINT id);

 protected:
  // The view's own handlers behind the class library's drop target, which knows no views.
  class DropTarget : public COleDropTarget {
   public:
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;
  };

  bool readLights();
  void paintBackground();
  void createBranding(CDC* dc);

  int m_nPressedLight = -1;
  TBackGround* m_pBackground = nullptr;
  CBitmap m_canvas;  // the library picture with its empty cases
  TBookBrowser* m_pTakenOver = nullptr;
  bool m_hasLights = false;
  CRect m_lights[3];
  TCaseView* m_cases[3] = {};
  TLibraryBrandingList* m_pBranding = nullptr;
  DropTarget m_dropTarget;
};
