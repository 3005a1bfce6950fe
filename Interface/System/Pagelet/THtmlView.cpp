// THtmlView: the browser control in its window, its events to the listener, its ambient answers and operations; storeAnnotationProperties.
#include "Interface/System/Pagelet/THtmlView.h"

#include <cstring>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/View/BrowserControl.h"

// Hosts a WebBrowser control as the single child of a window. Create makes the window, then the
// control, and keeps the control's IWebBrowser2 in m_browser, through which the operations work;
// while that pointer is null they do nothing or report failure. The sink map catches the control's
// events by its child id, and the Ev methods pass them unchanged to the listener, if one is set.
// The silent flag is kept here as well, because the control can ask for it as an ambient property.
// A separate function at the end copies an annotation's properties into its model.
IMPLEMENT_DYNAMIC(THtmlView, TWnd)

BEGIN_MESSAGE_MAP(THtmlView, TWnd)
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(THtmlView, TWnd)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_STATUSTEXTCHANGE, EvStatusTextChange, VTS_BSTR)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_DOWNLOADCOMPLETE, EvDownloadComplete, VTS_NONE)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_COMMANDSTATECHANGE, EvCommandStateChange, VTS_I4 VTS_BOOL)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_DOWNLOADBEGIN, EvDownloadBegin, VTS_NONE)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_PROGRESSCHANGE, EvProgressChange, VTS_I4 VTS_I4)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_PROPERTYCHANGE, EvPropertyChange, VTS_BSTR)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_TITLECHANGE, EvTitleChange, VTS_BSTR)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_BEFORENAVIGATE2, EvBeforeNavigate2,
           VTS_DISPATCH VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PBOOL)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_NEWWINDOW2, EvNewWindow2, VTS_PDISPATCH VTS_PBOOL)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_NAVIGATECOMPLETE2, EvNavigateComplete2, VTS_DISPATCH VTS_PVARIANT)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_ONQUIT, EvQuit, VTS_NONE)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_ONVISIBLE, EvVisible, VTS_BOOL)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_ONTOOLBAR, EvToolBar, VTS_BOOL)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_ONMENUBAR, EvMenuBar, VTS_BOOL)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_ONSTATUSBAR, EvStatusBar, VTS_BOOL)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_ONFULLSCREEN, EvFullScreen, VTS_BOOL)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_DOCUMENTCOMPLETE, EvDocumentComplete, VTS_DISPATCH VTS_PVARIANT)
  ON_EVENT(THtmlView, AFX_IDW_PANE_FIRST, DISPID_ONTHEATERMODE, EvTheaterMode, VTS_BOOL)
END_EVENTSINK_MAP()

THtmlView::THtmlView() : m_silent(0) {}

// OnDestroy has usually released the browser already and left null, so the one counted reference
// is given up only once. This covers an object that goes away without having received WM_DESTROY.
THtmlView::~THtmlView() {
  if (m_browser) m_browser->Release();
  m_browser = nullptr;
}

// Works in stages and undoes the earlier ones when a later one fails, so FALSE leaves neither a
// window nor a browser pointer behind.
BOOL THtmlView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       CCreateContext* context) {
  if (!TWnd::Create(className, windowName, style, rect, parent, id, context)) return FALSE;
  {
    // The library's own module state must be current while its control manager is looked up and
    // installed; the closing brace restores the caller's state.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // A manager is installed only if the module has none yet, so the first view decides for those
    // after it. With m_pOccManager null, MFC supplies its default manager.
    if (!AfxGetModuleState()->m_pOccManager) AfxEnableControlContainer(m_pOccManager);
  }
  tomelo::html::RegisterBrowserControlClass();
  CRect client;
  GetClientRect(&client);
  // The child id has to be AFX_IDW_PANE_FIRST: the entries of the event sink map are bound to it,
  // and with another id no event would arrive.
  if (!m_controlWnd.CreateControl(CLSID_WebBrowser, "", WS_CHILD | WS_VISIBLE, client, this, AFX_IDW_PANE_FIRST)) {
    DestroyWindow();
    return FALSE;
  }
  IUnknown* control = m_controlWnd.GetControlUnknown();
  // QueryInterface hands over a counted reference, which m_browser keeps until OnDestroy or the
  // destructor.
  if (!control || FAILED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_browser)))) {
    m_browser = nullptr;
    m_controlWnd.DestroyWindow();
    DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

// A null url is sent as an empty one. Target, headers and post data that are null stay empty
// variants, which the browser takes as not given.
void THtmlView::navigate(LPCSTR url, long flags, LPCSTR targetFrame, LPCSTR headers, LPCSTR postData,
                         long postLength) {
  if (!m_browser) return;
  CComBSTR address(url ? url : "");
  // The hook runs before the address is copied into its variant and before the browser hears of
  // the navigation; without a browser it is not called at all.
  OnNavigating(address);
  CComVariant vUrl(address), vFlags(int(flags), VT_I4), vTarget, vHeaders, vPost;
  if (targetFrame) vTarget = CComBSTR(targetFrame);
  if (headers) vHeaders = CComBSTR(headers);
  if (postData) {
    // A length of zero or less means that postData is text ended by a zero: "a=1" with length 0
    // sends 3 bytes, without the zero. Binary data that contains zeros needs its real length.
    const ULONG length = postLength > 0 ? ULONG(postLength) : ULONG(std::strlen(postData));
    if (SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, length)) {
      void* data = nullptr;
      if (SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
        std::memcpy(data, postData, length);
        SafeArrayUnaccessData(bytes);
      }
      // From here the variant owns the array and destroys it when it goes out of scope, after
      // Navigate2 has returned.
      vPost.vt = VT_ARRAY | VT_UI1;
      vPost.parray = bytes;
    }
  }
  m_browser->Navigate2(&vUrl, &vFlags, &vTarget, &vPost, &vHeaders);
}

void THtmlView::stop() {
  if (m_browser) m_browser->Stop();
}

// On success the caller owns the reference it receives and must release it. Without a browser,
// E_FAIL comes back and *document is not written.
HRESULT THtmlView::getDocument(IDispatch** document) {
  if (!m_browser) return E_FAIL;
  return m_browser->get_Document(document);
}

// The flag is stored even when there is no browser yet, so a value set before Create is still what
// OnAmbientProperty answers.
void THtmlView::setSilent(bool silent) {
  m_silent = silent ? 1 : 0;
  if (m_browser) m_browser->put_Silent(silent ? VARIANT_TRUE : VARIANT_FALSE);
}

void THtmlView::setRegisterAsBrowser(bool on) {
  if (m_browser) m_browser->put_RegisterAsBrowser(on ? VARIANT_TRUE : VARIANT_FALSE);
}

void THtmlView::setRegisterAsDropTarget(bool on) {
  if (m_browser) m_browser->put_RegisterAsDropTarget(on ? VARIANT_TRUE : VARIANT_FALSE);
}

// Asks first whether printing is enabled at this moment, and returns false without trying when it
// is not. Only S_OK from the command counts as printed, so another success code gives false too.
bool THtmlView::print(long mode) {
  if (!m_browser) return false;
  OLECMDF status = OLECMDF(0);
  if (FAILED(m_browser->QueryStatusWB(OLECMDID_PRINT, &status)) || !(status & OLECMDF_ENABLED)) return false;
  const OLECMDEXECOPT option = mode == 1   ? OLECMDEXECOPT_DONTPROMPTUSER
                               : mode == 2 ? OLECMDEXECOPT_PROMPTUSER
                                           : OLECMDEXECOPT_DODEFAULT;
  return m_browser->ExecWB(OLECMDID_PRINT, option, nullptr, nullptr) == S_OK;
}

// Answers just the silent property and leaves the others to the base class. VariantInit fits here
// because value is pure output, with no earlier content to free.
BOOL THtmlView::OnAmbientProperty(COleControlSite* site, DISPID dispid, VARIANT* value) {
  if (dispid != DISPID_AMBIENT_SILENT) return TWnd::OnAmbientProperty(site, dispid, value);
  VariantInit(value);
  value->vt = VT_BOOL;
  value->boolVal = m_silent ? VARIANT_TRUE : VARIANT_FALSE;
  return TRUE;
}

// The control reaches beyond the client area by 2 pixels and its own edge, so that no border shows.
void THtmlView::OnSize(UINT type, int cx, int cy) {
  m_logicalSpace.OnSize(type, cx, cy);
  // WM_SIZE already arrives while the window itself is being created, before the control exists.
  if (!m_controlWnd.m_hWnd) return;
  CRect rect;
  GetClientRect(&rect);
  rect.InflateRect(2, 2);
  // With a client area of 400 by 300 and an edge of 2 pixels, the rectangle grows to -2,-2,402,302
  // and then to -4,-4,404,304, so the control is placed at -4,-4 with a size of 408 by 308.
  AdjustWindowRectEx(&rect, DWORD(m_controlWnd.GetStyle()), FALSE, WS_EX_CLIENTEDGE);
  m_controlWnd.SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
}

// The reference goes before the base class handles the destruction, and the null pointer turns
// later calls such as stop or navigate into no-ops.
void THtmlView::OnDestroy() {
  if (m_browser) m_browser->Release();
  m_browser = nullptr;
  TWnd::OnDestroy();
}

// ---- events ----

void THtmlView::EvStatusTextChange(LPCSTR text) {
  // The listener is not owned: nothing here deletes it, so it must outlive the view or be taken
  // out with setListener(nullptr). Without one, events are dropped.
  if (m_listener) m_listener->OnStatusTextChange(text);
}
void THtmlView::EvDownloadComplete() {
  if (m_listener) m_listener->OnDownloadComplete();
}
void THtmlView::EvCommandStateChange(long command, BOOL enabled) {
  if (m_listener) m_listener->OnCommandStateChange(command, enabled);
}
void THtmlView::EvDownloadBegin() {
  if (m_listener) m_listener->OnDownloadBegin();
}
void THtmlView::EvProgressChange(long progress, long maximum) {
  if (m_listener) m_listener->OnProgressChange(progress, maximum);
}
void THtmlView::EvPropertyChange(LPCSTR name) {
  if (m_listener) m_listener->OnPropertyChange(name);
}
void THtmlView::EvTitleChange(LPCSTR title) {
  if (m_listener) m_listener->OnTitleChange(title);
}
void THtmlView::EvBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* target,
                                  VARIANT* postData, VARIANT* headers, VARIANT_BOOL* cancel) {
  // The arguments are the browser's own variants, not copies. A listener stops the navigation by
  // setting *cancel to VARIANT_TRUE; without a listener it goes ahead.
  if (m_listener) m_listener->OnBeforeNavigate2(browser, url, flags, target, postData, headers, cancel);
}
void THtmlView::EvNewWindow2(IDispatch** browser, VARIANT_BOOL* cancel) {
  // Both pointers are answers to the browser: the listener may supply the browser for the new
  // window or cancel it. Left untouched, the browser opens the window its own way.
  if (m_listener) m_listener->OnNewWindow2(browser, cancel);
}
void THtmlView::EvNavigateComplete2(IDispatch* browser, VARIANT* url) {
  if (m_listener) m_listener->OnNavigateComplete2(browser, url);
}
void THtmlView::EvQuit() {
  if (m_listener) m_listener->OnQuit();
}
void THtmlView::EvVisible(BOOL on) {
  if (m_listener) m_listener->OnVisible(on);
}
void THtmlView::EvToolBar(BOOL on) {
  if (m_listener) m_listener->OnToolBar(on);
}
void THtmlView::EvMenuBar(BOOL on) {
  if (m_listener) m_listener->OnMenuBar(on);
}
void THtmlView::EvStatusBar(BOOL on) {
  if (m_listener) m_listener->OnStatusBar(on);
}
void THtmlView::EvFullScreen(BOOL on) {
  if (m_listener) m_listener->OnFullScreen(on);
}
void THtmlView::EvDocumentComplete(IDispatch* browser, VARIANT* url) {
  if (m_listener) m_listener->OnDocumentComplete(browser, url);
}
void THtmlView::EvTheaterMode(BOOL on) {
  if (m_listener) m_listener->OnTheaterMode(on);
}

// ---- annotation properties ----

namespace {
LONG longOf(IAnnotationProperties* source, const char16_t* name) {
  // The result of GetLong is not looked at; a property that the source does not write reads as 0.
  long value = 0;
  CComBSTR key(name);
  source->GetLong(key, &value);
  return LONG(value);
}
CString stringOf(IAnnotationProperties* source, const char16_t* name) {
  CComBSTR key(name), value;
  source->GetString(key, &value);
  // A null BSTR becomes an empty string. The conversion goes through c_str(), so text after an
  // embedded zero is lost.
  return value ? CString(tomelo::com::toUtf8(std::u16string_view(value, value.Length())).c_str()) : CString();
}
}  // namespace

HRESULT storeAnnotationProperties(IAnnotationProperties* source, TAnnotationModel* target) {
  if (!source || !target) return E_INVALIDARG;
  target->setColor(DWORD(longOf(source, u"color")));
  target->setContentUrl(stringOf(source, u"url"));
  target->setTextContent(stringOf(source, u"text"));
  TModelPtr<TPropertyObjectModel> props;
  props.Attach(target->getDefaultProperty(true));
  if (!props) return E_FAIL;
  // The same four names serve as keys in the source and in the model's property object. One that
  // the source lacks is stored as 0 and does not make the call fail.
  for (const char16_t* name : {u"sentence", u"word", u"character", u"count"})
    props->putLong(CString(tomelo::com::toUtf8(name).c_str()), longOf(source, name));
  return S_OK;
}
