// The in-place frame with its resize bar and drop target, and the embedded item of 3000 × 3000 HIMETRIC.
#include "Interface/Utils/CInPlaceFrame.h"

#include "Platform/MfcWin/AfxGdi.h"

IMPLEMENT_DYNCREATE(CInPlaceFrame, COleIPFrameWnd)

BEGIN_MESSAGE_MAP(CInPlaceFrame, COleIPFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

namespace {
constexpr UINT kResizeBarId = 59395;  // the class library's resize-bar id
}  // namespace

CInPlaceFrame::CInPlaceFrame() = default;
CInPlaceFrame::~CInPlaceFrame() = default;

int CInPlaceFrame::OnCreate(LPCREATESTRUCT cs) {
  if (COleIPFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndResizeBar.Create(this, WS_CHILD | WS_VISIBLE, kResizeBarId)) return -1;
  // Drops on the frame stay here instead of falling through to the container's window.
  m_dropTarget.Register(this);
  return 0;
}

BOOL CInPlaceFrame::PreCreateWindow(CREATESTRUCT& cs) { return COleIPFrameWnd::PreCreateWindow(cs); }

IMPLEMENT_DYNAMIC(COleServerBaseItem, COleServerItem)

COleServerBaseItem::COleServerBaseItem(COleServerDoc* document, BOOL autoDelete) : COleServerItem(document, autoDelete) {}

// Items here are always embedded (nothing links to the library document): the document writes itself.
void COleServerBaseItem::Serialize(CArchive& archive) {
  if (m_pDocument) m_pDocument->Serialize(archive);
}

BOOL COleServerBaseItem::OnGetExtent(DVASPECT aspect, CSize& size) {
  if (aspect != DVASPECT_CONTENT) return COleServerItem::OnGetExtent(aspect, size);
  size = CSize(kExtent, kExtent);
  return TRUE;
}

BOOL COleServerBaseItem::OnDraw(CDC* dc, CSize&) {
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowOrg(0, 0);
  dc->SetWindowExt(kExtent, kExtent);
  return TRUE;
}
