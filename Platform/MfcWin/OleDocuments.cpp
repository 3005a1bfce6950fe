// The OLE document and server stand-ins: their run-time classes and the little state they keep.
#include "Platform/MfcWin/AfxOleDoc.h"

IMPLEMENT_DYNAMIC(COleDocument, CDocument)
IMPLEMENT_DYNAMIC(COleLinkingDoc, COleDocument)
IMPLEMENT_DYNAMIC(COleServerDoc, COleLinkingDoc)
IMPLEMENT_DYNAMIC(COleServerItem, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocObjectServerItem, COleServerItem)
IMPLEMENT_DYNCREATE(COleIPFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(COleResizeBar, CWnd)

namespace {
bool gUserControl = false;
}

COleDocument::~COleDocument() {
  if (m_lpRootStg) m_lpRootStg->Release();
}

void COleDocument::OnCloseDocument() {
  if (m_lpRootStg) {
    m_lpRootStg->Release();
    m_lpRootStg = nullptr;
  }
  CDocument::OnCloseDocument();
}

BOOL COleResizeBar::Create(CWnd* parent, DWORD style, UINT id) {
  return CWnd::Create(AfxRegisterWndClass(0), nullptr, style, CRect(0, 0, 0, 0), parent, id);
}

BOOL COleTemplateServer::ConnectTemplate(REFCLSID clsid, CDocTemplate* docTemplate, BOOL multiInstance) {
  m_clsid = clsid;
  m_pDocTemplate = docTemplate;
  m_bMultiInstance = multiInstance;
  return docTemplate != nullptr;
}

void AfxOleSetUserCtrl(BOOL userControl) { gUserControl = userControl != FALSE; }
BOOL AfxOleGetUserCtrl() { return gUserControl ? TRUE : FALSE; }
