// The site page's link picture: a hand over it, and a click that opens the hosting services' page.
#include "Interface/Wizard/PropertyDlg/TPublishLinkWnd.h"

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Win32/ShellExecute.h"

IMPLEMENT_DYNAMIC(TPublishLinkWnd, TPictureWnd)

BEGIN_MESSAGE_MAP(TPublishLinkWnd, TPictureWnd)
ON_WM_SETCURSOR()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

TPublishLinkWnd::TPublishLinkWnd() : TPictureWnd(static_cast<UINT>(IDB_LINK)) {
  // The help program's hand cursor of the other system has no counterpart here: the system's own hand stands for
  // the hand drawn at the system cursor size.
  m_hCursor = HandCursorOfSize(::GetSystemMetrics(SM_CXCURSOR));
}

TPublishLinkWnd::~TPublishLinkWnd() = default;

HCURSOR TPublishLinkWnd::HandCursorOfSize(int size) {
  if (size != 32 && size != 16) return nullptr;
  return ::LoadCursor(nullptr, IDC_HAND);
}

CString TPublishLinkWnd::LinkAddress() {
  TAppInfo info;
  return info.BuildTomeloWebUrl("/redirect/WhereToPublish.asp" + info.BuildFullUrlParameters());
}

CString TPublishLinkWnd::BrowsableAddress(const CString& address) {
  if (address.IsEmpty()) return "";
  CString full = address;
  if (full.Find("://") < 0) full = "https://" + full;
  TUrl url(full);
  const CString scheme = url.getProtocol();
  if (scheme.CompareNoCase("http") != 0 && scheme.CompareNoCase("https") != 0) return "";
  if (url.getHost().IsEmpty()) return "";
  return full;
}

BOOL TPublishLinkWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (!m_hCursor) return TPictureWnd::OnSetCursor(wnd, hitTest, message);
  ::SetCursor(m_hCursor);
  return TRUE;
}

void TPublishLinkWnd::OnLButtonUp(UINT flags, CPoint point) {
  TPictureWnd::OnLButtonUp(flags, point);
  const CString address = BrowsableAddress(LinkAddress());
  if (address.IsEmpty()) {
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "TPublishLinkWnd::OnLButtonUp: not a Web address: %s",
             (LPCSTR)LinkAddress());
    return;
  }
  ShellExecute(m_hWnd, "open", "IEXPLORE.EXE", address, nullptr, SW_SHOWNORMAL);
}
