// TNewHtmlWindow: the hidden browser window the pagelet gives a page that opens a new window, and its listener that decides what the first navigation becomes.
#pragma once
#include "Interface/System/Pagelet/TBookNavigationListener.h"
#include "Interface/System/Pagelet/THtmlView.h"

class TNewHtmlWindow;

class TNewWindowListener : public TBookNavigationListener {
 public:
  TNewWindowListener(TPageModel* page, long bookNavigation) : TBookNavigationListener(page, bookNavigation) {}
  void OnBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* targetFrame, VARIANT* postData,
                         VARIANT* headers, VARIANT_BOOL* cancel) override;
  // Puts the owning window, sized as the page asked, into a captioned frame window; FALSE offline or the second time.
  BOOL openFrameWindow(IWebBrowser2* browser);

  TNewHtmlWindow* m_owner = nullptr;
  unsigned m_frameWindowOpened : 2 = 0;
};

class TNewHtmlWindow : public THtmlView {
  DECLARE_MESSAGE_MAP()
 public:
  TNewHtmlWindow(TPageModel* page, long bookNavigation);
  ~TNewHtmlWindow() override;
  BOOL Create(CWnd* parent, DWORD style);
  TNewWindowListener* getNewWindowListener() const { return m_newListener; }
  LRESULT OnNavigateBrowser(WPARAM browser, LPARAM url);

 private:
  TNewWindowListener* m_newListener;
};
