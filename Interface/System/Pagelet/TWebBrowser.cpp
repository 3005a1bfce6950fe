// TWebBrowser: the page URL handed to the browser site before each navigation, and the dialog keys of its window.
#include "Interface/System/Pagelet/TWebBrowser.h"

#include "Interface/System/Pagelet/TIEControlSite.h"

IMPLEMENT_DYNAMIC(TWebBrowser, THtmlView)

void TWebBrowser::OnNavigating(BSTR url) {
  if (auto* site = dynamic_cast<TIEControlSite*>(getControlSite())) site->SetPageUrl(url);
}

BOOL TWebBrowser::PreTranslateMessage(MSG* msg) {
  if (m_hWnd && ::IsDialogMessage(m_hWnd, msg)) return TRUE;
  return CWnd::PreTranslateMessage(msg);
}
