// TWebBookPreview: a Web book's start page shown in a browser view of its own frame window, beside the send wizard;
// THtmlViewerNavigatorView, the view that loads it and makes the frame once the page is complete, and that frame.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/MfcWin/Html/AfxHtml.h"

class THtmlViewerNavigatorView;

class TLGUI_API TWebBookPreview {
 public:
  TWebBookPreview();
  ~TWebBookPreview();
  TWebBookPreview(const TWebBookPreview&) = delete;
  TWebBookPreview& operator=(const TWebBookPreview&) = delete;

  // Loads url in a hidden view and waits, dispatching the thread's messages, until its top-level document is
  // complete (the frame window then shows it) or the time-out ends the wait without a window.
  void Open(LPCSTR title, const RECT& rect, LPCSTR url);
  // Asks the view to close its frame and forgets it.
  void Close();

  BOOL m_bDone = FALSE;
  CString m_strUrl;
  CRect m_rcWindow{-1, -1, -1, -1};
  CString m_strTitle;
  // Null when there is none; the view clears it when its window goes.
  THtmlViewerNavigatorView* m_pView = nullptr;

 private:
  // Without a main window the hidden view hangs on a hidden window of the preview (the desktop takes no children
  // here), which takes a view that never got its frame along when the preview goes.
  CWnd m_wndHost;
};

class TLGUI_API THtmlViewerNavigatorView : public CHtmlView {
  DECLARE_MESSAGE_MAP()
 public:
  // The time-out that ends the wait of Open when the top-level document does not complete; the close request.
  enum : UINT { ID_TIMEOUT = 1724, TIMEOUT_DELAY = 10000, WM_CLOSE_VIEW = WM_USER + 2 };
  // Navigation flags: no history, no write to the cache, auto-search allowed, browser bar.
  enum : DWORD { NAVIGATE_FLAGS = 58 };

  explicit THtmlViewerNavigatorView(TWebBookPreview* owner) : m_pOwner(owner) {}

  void startTimeout();
  void stopTimeout();
  // The owner is gone: the view goes on alone until its close request.
  void detach() { m_pOwner = nullptr; }

  TWebBookPreview* m_pOwner;
  UINT_PTR m_nTimer = 0;
  CFrameWnd* m_pFrame = nullptr;
  CComPtr<IWebBrowser2> m_spTopBrowser;

 protected:
  void BeforeNavigate2(IDispatch* from, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                       VARIANT* headers, BOOL* cancel) override;
  void DocumentComplete(IDispatch* from, VARIANT* url) override;
  void NewWindow2(IDispatch** ppDisp, BOOL* cancel) override;
  void PostNcDestroy() override;
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  LRESULT OnCloseView(WPARAM, LPARAM);

 private:
  void showInFrame();
};

class TLGUI_API THtmlViewerNavigatorFrame : public CFrameWnd {
  DECLARE_MESSAGE_MAP()
 public:
  explicit THtmlViewerNavigatorFrame(THtmlViewerNavigatorView* view) : m_pView(view) {}
  THtmlViewerNavigatorView* m_pView;

 protected:
  void OnSize(UINT type, int cx, int cy);
};
