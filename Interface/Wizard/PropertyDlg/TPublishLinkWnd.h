// TPublishLinkWnd: the picture on the site page that opens, in the desktop's browser, the maker's page listing the
// services that host Web books.
#pragma once
#include "Interface/Utils/TPictureWnd.h"

class TLGUI_API TPublishLinkWnd : public TPictureWnd {
  DECLARE_DYNAMIC(TPublishLinkWnd)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDB_LINK = 1010 };
  TPublishLinkWnd();
  ~TPublishLinkWnd() override;

  // The page the picture leads to: the maker's "/redirect/WhereToPublish.asp" with the user's parameters.
  static CString LinkAddress();
  // The address with "https://" when it has no scheme; empty for any scheme but http and https, which the
  // desktop's opener is never handed.
  static CString BrowsableAddress(const CString& address);
  // The cursor of a system cursor size: 32 or 16 pixels give the hand, any other size none.
  static HCURSOR HandCursorOfSize(int size);

  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  void OnLButtonUp(UINT flags, CPoint point);

  HCURSOR m_hCursor = nullptr;
};
