// The class library's HTML view: a view window that holds the browser control over its whole client area and
// hands its navigation events to virtual functions.
#pragma once
#include "Platform/Html/WebBrowser.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Platform/MfcWin/AfxOcc.h"

class CHtmlView : public CView {
  DECLARE_DYNAMIC(CHtmlView)
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()

 public:
  CHtmlView() = default;
  ~CHtmlView() override;

  // The view window, then the browser control inside it (FALSE when either cannot be made).
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;

  void Navigate(LPCSTR url, DWORD flags = 0, LPCSTR targetFrameName = nullptr, LPCSTR headers = nullptr,
                LPVOID postData = nullptr, DWORD postDataLength = 0);
  void Navigate2(LPCSTR url, DWORD flags = 0, LPCSTR targetFrameName = nullptr, LPCSTR headers = nullptr,
                 LPVOID postData = nullptr, DWORD postDataLength = 0);
  void Stop();
  void Refresh();
  void GoBack();
  void GoForward();
  // The document shown, with a reference for the caller; null when none.
  LPDISPATCH GetHtmlDocument() const;
  CString GetLocationURL() const;
  CString GetLocationName() const;
  BOOL GetBusy() const;
  READYSTATE GetReadyState() const;
  void SetSilent(BOOL silent);

  // Navigation events of the top document and its frames.
  virtual void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR targetFrameName, CByteArray& postedData,
                                 LPCSTR headers, BOOL* cancel);
  virtual void OnNavigateComplete2(LPCSTR url);
  virtual void OnDocumentComplete(LPCSTR url);
  virtual void OnTitleChange(LPCSTR text);
  virtual void OnDownloadBegin();
  virtual void OnDownloadComplete();
  virtual void OnStatusTextChange(LPCSTR text);
  virtual void OnProgressChange(long progress, long progressMax);
  // A page asks for a new window: *ppDisp receives the browser that is to show it (with a reference), or the
  // request is cancelled. By default neither: the browser decides.
  virtual void OnNewWindow2(LPDISPATCH* ppDisp, BOOL* cancel);

  void OnDraw(CDC* dc) override;

  IWebBrowser2* m_pBrowserApp = nullptr;
  CWnd m_wndBrowser;

 protected:
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  void PostNcDestroy() override;

  // The control's events as they arrive, with the browser object (the view's own or a frame's) that raised
  // each; a view that needs the browser object overrides these, the defaults call the On… forms.
  virtual void BeforeNavigate2(IDispatch* from, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                               VARIANT* headers, BOOL* cancel);
  virtual void NavigateComplete2(IDispatch* from, VARIANT* url);
  virtual void DocumentComplete(IDispatch* from, VARIANT* url);
  virtual void NewWindow2(IDispatch** ppDisp, BOOL* cancel);

 private:
  void TitleChange(LPCSTR text);
  void DownloadBegin();
  void DownloadComplete();
  void StatusTextChange(LPCSTR text);
  void ProgressChange(long progress, long progressMax);
  void releaseBrowser();
};
