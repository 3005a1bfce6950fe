// CInPlaceFrame and COleServerBaseItem: the OLE server side of the main document, its in-place frame and its embedded item.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxOle.h"
#include "Platform/MfcWin/AfxOleDoc.h"

class TLGUI_API CInPlaceFrame : public COleIPFrameWnd {
  DECLARE_DYNCREATE(CInPlaceFrame)
  DECLARE_MESSAGE_MAP()
 public:
  CInPlaceFrame();
  ~CInPlaceFrame() override;

  int OnCreate(LPCREATESTRUCT cs);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

 protected:
  COleDropTarget m_dropTarget;
  COleResizeBar m_wndResizeBar;
};

class TLGUI_API COleServerBaseItem : public COleServerItem {
  DECLARE_DYNAMIC(COleServerBaseItem)
 public:
  // The item of the size the document reports for its content, drawn empty.
  enum { kExtent = 3000 };  // HIMETRIC, both ways
  explicit COleServerBaseItem(COleServerDoc* document, BOOL autoDelete = TRUE);

  void Serialize(CArchive& archive) override;
  BOOL OnGetExtent(DVASPECT aspect, CSize& size) override;
  BOOL OnDraw(CDC* dc, CSize& size) override;
};
