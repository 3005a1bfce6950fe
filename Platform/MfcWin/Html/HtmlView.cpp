// The class library's HTML view over the browser control.
#include "Platform/MfcWin/Html/AfxHtml.h"

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/View/BrowserControl.h"

// Hosts the browser control in a child window that fills the view, drives it through one held
// IWebBrowser2 pointer, and turns its events into plain text callbacks. Create must succeed first:
// it makes the view, then the control, then fetches the pointer that the navigation calls and
// getters use. Events come back through the sink map, keyed by the control's child id, to handlers
// that unpack variants where needed and call the overridable On… forms. OnDestroy gives the
// pointer up; from then on navigation calls do nothing and getters return empty or default values.
IMPLEMENT_DYNAMIC(CHtmlView, CView)

BEGIN_MESSAGE_MAP(CHtmlView, CView)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CHtmlView, CView)
ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_BEFORENAVIGATE2, BeforeNavigate2,
         VTS_DISPATCH VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PBOOL)
ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_NAVIGATECOMPLETE2, NavigateComplete2, VTS_DISPATCH VTS_PVARIANT)
ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_DOCUMENTCOMPLETE, DocumentComplete, VTS_DISPATCH VTS_PVARIANT)
ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_TITLECHANGE, TitleChange, VTS_BSTR)
ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_DOWNLOADBEGIN, DownloadBegin, VTS_NONE)
ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_DOWNLOADCOMPLETE, DownloadComplete, VTS_NONE)
ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_STATUSTEXTCHANGE, StatusTextChange, VTS_BSTR)
ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_PROGRESSCHANGE, ProgressChange, VTS_I4 VTS_I4)
ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_NEWWINDOW2, NewWindow2, VTS_PDISPATCH VTS_PBOOL)
END_EVENTSINK_MAP()

namespace {

// Gives the UTF-8 text of an event argument. The string may come directly or behind one VT_BYREF |
// VT_VARIANT step, so that step is undone first; a null pointer, a null string or another type
// gives an empty string.
CString narrow(const VARIANT* v) {
  if (!v) return CString();
  const VARIANT* value = v->vt == (VT_BYREF | VT_VARIANT) ? v->pvarVal : v;
  if (!value || value->vt != VT_BSTR || !value->bstrVal) return CString();
  return CString(tomelo::com::toUtf8(value->bstrVal).c_str());
}

// Null leaves the variant VT_EMPTY, which stands for an argument not given; an empty but non-null
// text still becomes a VT_BSTR.
CComVariant textOrEmpty(LPCSTR text) {
  CComVariant v;
  if (text) v = CComBSTR(text);
  return v;
}

}  // namespace

CHtmlView::~CHtmlView() { releaseBrowser(); }

// Runs from both OnDestroy and the destructor; clearing the pointer makes the second run harmless
// and switches off the calls that test it.
void CHtmlView::releaseBrowser() {
  if (m_pBrowserApp) m_pBrowserApp->Release();
  m_pBrowserApp = nullptr;
}

BOOL CHtmlView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       CCreateContext* context) {
  if (!CView::Create(className, windowName, style, rect, parent, id, context)) return FALSE;
  AfxEnableControlContainer(AfxGetModuleState()->m_pOccManager);
  tomelo::html::RegisterBrowserControlClass();  // the view library's control, made here by its CLSID
  // The control is placed in the view's own coordinates, so only the size of rect counts:
  // 10,20,210,120 gives 0,0,200,100.
  RECT client{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  // The id has to be the one in the event sink map, or the control's events would not find their
  // handlers.
  if (!m_wndBrowser.CreateControl(CLSID_WebBrowser, windowName, WS_VISIBLE | WS_CHILD, client, this,
                                  AFX_IDW_PANE_FIRST)) {
    DestroyWindow();
    return FALSE;
  }
  IUnknown* control = m_wndBrowser.GetControlUnknown();
  // QueryInterface adds the reference that releaseBrowser later gives back.
  if (!control || FAILED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_pBrowserApp)))) {
    m_pBrowserApp = nullptr;
    DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

void CHtmlView::OnDraw(CDC*) {}

void CHtmlView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  // A size message can arrive while the view window is still being made, before the control has a
  // window to move.
  if (m_wndBrowser.m_hWnd) m_wndBrowser.MoveWindow(0, 0, cx, cy);
}

void CHtmlView::OnDestroy() {
  releaseBrowser();
  CView::OnDestroy();
}

void CHtmlView::PostNcDestroy() { CView::PostNcDestroy(); }

void CHtmlView::Navigate(LPCSTR url, DWORD flags, LPCSTR targetFrameName, LPCSTR headers, LPVOID postData,
                         DWORD postDataLength) {
  if (!m_pBrowserApp || !url) return;
  // The flags travel as a signed long, VT_I4, one of the two types BeforeNavigate2 reads back.
  CComVariant flagsValue(static_cast<long>(flags)), target = textOrEmpty(targetFrameName), head = textOrEmpty(headers);
  CComVariant post;
  if (postData && postDataLength) {
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, postDataLength);
    void* data = nullptr;
    if (bytes && SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
      std::memcpy(data, postData, postDataLength);
      SafeArrayUnaccessData(bytes);
      // From here the variant owns the array and destroys it when it goes out of scope, after the
      // call below. Without post data it stays VT_EMPTY.
      post.vt = VT_ARRAY | VT_UI1;
      post.parray = bytes;
    }
  }
  CComBSTR address(url);
  m_pBrowserApp->Navigate(address, &flagsValue, &target, &post, &head);
}

void CHtmlView::Navigate2(LPCSTR url, DWORD flags, LPCSTR targetFrameName, LPCSTR headers, LPVOID postData,
                          DWORD postDataLength) {
  if (!m_pBrowserApp || !url) return;
  // The browser takes both forms the same way for a text address.
  Navigate(url, flags, targetFrameName, headers, postData, postDataLength);
}

void CHtmlView::Stop() {
  if (m_pBrowserApp) m_pBrowserApp->Stop();
}

void CHtmlView::Refresh() {
  if (m_pBrowserApp) m_pBrowserApp->Refresh();
}

void CHtmlView::GoBack() {
  if (m_pBrowserApp) m_pBrowserApp->GoBack();
}

void CHtmlView::GoForward() {
  if (m_pBrowserApp) m_pBrowserApp->GoForward();
}

LPDISPATCH CHtmlView::GetHtmlDocument() const {
  IDispatch* document = nullptr;
  if (m_pBrowserApp && FAILED(m_pBrowserApp->get_Document(&document))) document = nullptr;
  return document;
}

CString CHtmlView::GetLocationURL() const {
  CComBSTR url;
  if (!m_pBrowserApp || FAILED(m_pBrowserApp->get_LocationURL(&url)) || !url) return CString();
  return CString(tomelo::com::toUtf8(url.m_str).c_str());
}

CString CHtmlView::GetLocationName() const {
  CComBSTR name;
  if (!m_pBrowserApp || FAILED(m_pBrowserApp->get_LocationName(&name)) || !name) return CString();
  return CString(tomelo::com::toUtf8(name.m_str).c_str());
}

BOOL CHtmlView::GetBusy() const {
  VARIANT_BOOL busy = VARIANT_FALSE;
  if (m_pBrowserApp) m_pBrowserApp->get_Busy(&busy);
  // VARIANT_TRUE is -1, so the comparison turns it into an ordinary TRUE of 1; without a browser
  // the answer is FALSE.
  return busy != VARIANT_FALSE;
}

READYSTATE CHtmlView::GetReadyState() const {
  READYSTATE state = READYSTATE_UNINITIALIZED;
  if (m_pBrowserApp) m_pBrowserApp->get_ReadyState(&state);
  return state;
}

void CHtmlView::SetSilent(BOOL silent) {
  if (m_pBrowserApp) m_pBrowserApp->put_Silent(silent ? VARIANT_TRUE : VARIANT_FALSE);
}

// The defaults do nothing: with cancel left as it came, the navigation is not stopped from here.
void CHtmlView::OnBeforeNavigate2(LPCSTR, DWORD, LPCSTR, CByteArray&, LPCSTR, BOOL*) {}
void CHtmlView::OnNavigateComplete2(LPCSTR) {}
void CHtmlView::OnDocumentComplete(LPCSTR) {}
void CHtmlView::OnTitleChange(LPCSTR) {}
void CHtmlView::OnDownloadBegin() {}
void CHtmlView::OnDownloadComplete() {}
void CHtmlView::OnStatusTextChange(LPCSTR) {}
void CHtmlView::OnProgressChange(long, long) {}
void CHtmlView::OnNewWindow2(LPDISPATCH*, BOOL*) {}

void CHtmlView::BeforeNavigate2(IDispatch*, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                                VARIANT* headers, BOOL* cancel) {
  CByteArray posted;
  const VARIANT* post = postData && postData->vt == (VT_BYREF | VT_VARIANT) ? postData->pvarVal : postData;
  if (post && post->vt == (VT_ARRAY | VT_UI1) && post->parray) {
    void* data = nullptr;
    LONG upper = -1;
    // The bound is the last index, so 3 bytes give 2 and the size is upper + 1; an empty array
    // gives -1 and posted stays empty. The index is taken to start at 0, as in the arrays Navigate
    // builds.
    SafeArrayGetUBound(post->parray, 1, &upper);
    if (upper >= 0 && SUCCEEDED(SafeArrayAccessData(post->parray, &data))) {
      posted.SetSize(upper + 1);
      std::memcpy(posted.GetData(), data, size_t(upper) + 1);
      SafeArrayUnaccessData(post->parray);
    }
  }
  DWORD flagValue = 0;
  const VARIANT* f = flags && flags->vt == (VT_BYREF | VT_VARIANT) ? flags->pvarVal : flags;
  if (f && (f->vt == VT_I4 || f->vt == VT_UI4)) flagValue = DWORD(f->lVal);
  // The narrowed strings are temporaries that live until the handler returns; an override that
  // needs the text later has to copy it.
  OnBeforeNavigate2(narrow(url), flagValue, narrow(target), posted, narrow(headers), cancel);
}

void CHtmlView::NavigateComplete2(IDispatch*, VARIANT* url) { OnNavigateComplete2(narrow(url)); }
void CHtmlView::DocumentComplete(IDispatch*, VARIANT* url) { OnDocumentComplete(narrow(url)); }
void CHtmlView::TitleChange(LPCSTR text) { OnTitleChange(text); }
void CHtmlView::DownloadBegin() { OnDownloadBegin(); }
void CHtmlView::DownloadComplete() { OnDownloadComplete(); }
void CHtmlView::StatusTextChange(LPCSTR text) { OnStatusTextChange(text); }
void CHtmlView::ProgressChange(long progress, long progressMax) { OnProgressChange(progress, progressMax); }
void CHtmlView::NewWindow2(IDispatch** ppDisp, BOOL* cancel) { OnNewWindow2(ppDisp, cancel); }
