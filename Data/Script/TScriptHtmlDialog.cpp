// The HTML dialog: features, creation of the browser control, sizing, the page's title and its way out.
#include "Data/Script/TScriptHtmlDialog.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/View/BrowserControl.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/MfcWin/AfxGdi.h"
#include "Platform/Win32/Resources.h"

namespace {

// Shows a web page in a dialog of its own. A feature string becomes sizes and flags, the browser
// control is made while the window is being created, and OnInitDialog then places both and starts
// the navigation. The control's site gives the browser a host handler, through which a page that
// asks for window.external ends the dialog; the browser's quit event does the same. Both ways meet
// in Finish, which closes a modal dialog at once and a modeless one by a posted message.
constexpr UINT kDestroyLater = WM_USER + 101;
constexpr char kEngineKey[] = "Software\\Tomelo\\Script\\Engine";

// The cast to unsigned char is needed because isspace is undefined for negative values, which
// bytes of UTF-8 text can be.
std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Cuts the next token off the front of rest, ending at the first blank, colon or semicolon, and
// drops that separator. "modal:yes;" gives "modal", then "yes", and leaves rest empty. Once no
// semicolon is left nothing more is read, so in "modal:yes;help:no" the help part is ignored for
// want of a closing semicolon.
bool NextFeatureToken(std::string& rest, std::string& token) {
  const size_t blank = rest.find(' '), colon = rest.find(':'), semicolon = rest.find(';');
  if (semicolon == std::string::npos) return false;
  // A separator that is not found is npos, the largest value, so the minimum passes over it.
  size_t end = std::min(blank, colon);
  if (end > semicolon) end = semicolon;
  token = trimmed(rest.substr(0, end));
  rest.erase(0, end + 1);
  return true;
}

// Words are compared exactly, and any other word leaves the field at the value it had.
void ParseFeatureFlag(const std::string& value, int& field) {
  if (value == "yes" || value == "1") field = 1;
  else if (value == "no" || value == "0") field = 0;
}

// Starts from the default features and overwrites only what the text names, through tables that
// pair each name with a pointer to its field. A later entry for the same name replaces the earlier
// one.
TScriptDialogFeatures ParseDialogFeatures(const char* text) {
  TScriptDialogFeatures f;
  std::string rest = text ? text : "", name, value;
  struct Number {
    const char* name;
    int TScriptDialogFeatures::*field;
  };
  static const Number numbers[] = {{"dialogHeight", &TScriptDialogFeatures::height},
                                   {"dialogTop", &TScriptDialogFeatures::top},
                                   {"dialogLeft", &TScriptDialogFeatures::left},
                                   {"dialogWidth", &TScriptDialogFeatures::width}};
  static const Number flags[] = {{"center", &TScriptDialogFeatures::center},
                                 {"help", &TScriptDialogFeatures::help},
                                 {"resizable", &TScriptDialogFeatures::resizable},
                                 {"modal", &TScriptDialogFeatures::modal}};
  while (NextFeatureToken(rest, name)) {
    const Number* number = nullptr;
    const Number* flag = nullptr;
    for (const Number& n : numbers) number = number ? number : (name == n.name ? &n : nullptr);
    for (const Number& n : flags) flag = flag ? flag : (name == n.name ? &n : nullptr);
    if (!number && !flag) continue;  // its value, if any, is read next as a name
    if (!NextFeatureToken(rest, value)) break;
    // atoi reads leading digits only: "400px" gives 400, and a word without digits gives 0.
    if (number) f.*(number->field) = std::atoi(value.c_str());
    else ParseFeatureFlag(value, f.*(flag->field));
  }
  return f;
}

// The resource is looked up as a group icon, the type LoadIcon loads by name, in whichever module
// AfxFindResourceHandle finds it.
HICON LoadScriptIcon() {
  LPCSTR name = MAKEINTRESOURCE(kScriptIcon);
  return ::LoadIcon(AfxFindResourceHandle(name, RT_GROUP_ICON), name);
}

// ---- The host handler of the dialog's browser ---------------------------------------------------------------

namespace {

// Tells the browser how its host wants it to behave. It holds a reference on the control's site
// but only a plain pointer to the dialog, which may be null. E_NOTIMPL from a method means that
// the host has nothing of its own to add there.
class TScriptHtmlDialogUIHandler final : public IDocHostUIHandler {
 public:
  TScriptHtmlDialogUIHandler(IUnknown* site, TScriptHtmlDialog* dialog) : m_site(site), m_dialog(dialog) {
    if (m_site) m_site->AddRef();
  }
  ~TScriptHtmlDialogUIHandler() {
    if (m_site) m_site->Release();
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) {
      *ppv = static_cast<IDocHostUIHandler*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the member is gone after the delete.
    ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }

  // S_OK tells the browser that the host has dealt with the menu, so its own context menu does not
  // appear.
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!info) return E_POINTER;
    // The size check covers the three 4-byte fields up to dwDoubleClick, 3 * 4 = 12; fields beyond
    // them are left alone, as the caller's structure may end there.
    if (info->cbSize >= 12) {
      info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
      info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    }
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP HideUI() override { return E_NOTIMPL; }
  STDMETHODIMP UpdateUI() override { return E_NOTIMPL; }
  STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*, const GUID*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget**) override { return E_NOTIMPL; }
  // A page closes its dialog by reaching for window.external; it gets nothing.
  STDMETHODIMP GetExternal(IDispatch** external) override {
    if (external) *external = nullptr;
    if (!m_dialog) return E_NOTIMPL;
    m_dialog->Finish(IDOK);
    return S_OK;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::atomic<ULONG> m_refs{1};
  IUnknown* m_site;
  TScriptHtmlDialog* m_dialog;
};

TScriptOccManager& scriptOccManager() {
  static TScriptOccManager* manager = new TScriptOccManager;  // the module state keeps it for good
  return *manager;
}

COleControlSite* makeScriptSite(COleControlContainer* container) { return new TScriptControlSite(container); }

}  // namespace

COleControlSite* TScriptOccManager::CreateSite(COleControlContainer* container) {
  // A factory that is missing or answers null falls back to the standard site, so other controls
  // still get one.
  if (m_factory)
    if (COleControlSite* site = m_factory(container)) return site;
  return COccManager::CreateSite(container);
}

STDMETHODIMP TScriptControlSite::QueryInterface(REFIID riid, void** ppv) {
  // Each request makes a new handler whose count starts at 1, and that reference is the caller's,
  // so no AddRef follows. If the container's window is not a script dialog the cast gives null,
  // and the handler then answers E_NOTIMPL for window.external.
  if (ppv && riid == IID_IDocHostUIHandler) {
    auto* dialog = m_pCtrlCont ? dynamic_cast<TScriptHtmlDialog*>(m_pCtrlCont->m_pWnd) : nullptr;
    *ppv = static_cast<IDocHostUIHandler*>(new TScriptHtmlDialogUIHandler(GetControllingUnknown(), dialog));
    return S_OK;
  }
  return COleControlSite::QueryInterface(riid, ppv);
}

// ---- The dialog -------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TScriptHtmlDialog, CDialog)
ON_WM_CREATE()
ON_WM_PAINT()
ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
ON_MESSAGE(kDestroyLater, OnDestroyLater)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(TScriptHtmlDialog, CDialog)
ON_EVENT(TScriptHtmlDialog, kScriptDialogBrowserId, DISPID_TITLECHANGE, OnTitleChange, VTS_BSTR)
ON_EVENT(TScriptHtmlDialog, kScriptDialogBrowserId, DISPID_ONQUIT, OnQuit, VTS_NONE)
END_EVENTSINK_MAP()

TScriptHtmlDialog::TScriptHtmlDialog() : CDialog(kScriptHtmlDialogTemplate) {
  // The variant must be initialised before SetArguments or the destructor may clear it.
  VariantInit(&m_arguments);
  m_icon = LoadScriptIcon();
  DWORD disposition = 0;
  // The dialog works without the key; null tells the destructor that there is nothing to close.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kEngineKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, &disposition) !=
      ERROR_SUCCESS)
    m_key = nullptr;
}

TScriptHtmlDialog::~TScriptHtmlDialog() {
  VariantClear(&m_arguments);
  if (m_key) RegCloseKey(m_key);
}

void TScriptHtmlDialog::SetUrl(BSTR url) { m_url = url ? std::u16string(url, SysStringLen(url)) : std::u16string(); }

void TScriptHtmlDialog::SetArguments(const VARIANT& arguments) {
  VariantClear(&m_arguments);
  // A copy of its own lets a modeless dialog keep the arguments after the caller's variant is
  // gone.
  VariantCopy(&m_arguments, &arguments);
}

BOOL TScriptHtmlDialog::CreateModeless() {
  // Set before Create because messages already reach the window while it is being made, and Finish
  // and PostNcDestroy act on this flag.
  m_modeless = true;
  if (!Create(kScriptHtmlDialogTemplate, nullptr)) return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

void TScriptHtmlDialog::Finish(int result) {
  if (!m_modeless) {
    EndDialog(result);
    return;
  }
  // The browser may be inside one of its own calls: the window goes once that call is over.
  if (m_hWnd) PostMessage(kDestroyLater);
}

LRESULT TScriptHtmlDialog::OnDestroyLater(WPARAM, LPARAM) {
  // Destroying the window leads to PostNcDestroy, which deletes this object, so no member may be
  // used after this line.
  DestroyWindow();
  return 0;
}

void TScriptHtmlDialog::PostNcDestroy() {
  // A modeless dialog owns itself and ends with its window; a modal one belongs to the code that
  // called DoModal.
  if (m_modeless) delete this;
}

int TScriptHtmlDialog::OnCreate(LPCREATESTRUCT cs) {
  if (CDialog::OnCreate(cs) == -1) return -1;
  AFX_MODULE_STATE* state = AfxGetModuleState();
  // Control containment and the site factory must be in place before CreateControl, since the
  // control's site is made during that call. An occ manager that the module already has is kept.
  if (!state->m_pOccManager) AfxEnableControlContainer(&scriptOccManager());
  scriptOccManager().RegisterSiteFactory(&makeScriptSite);
  tomelo::html::RegisterBrowserControlClass();  // the browser control is made in this process
  // The 50 by 50 size is provisional: OnInitDialog, which runs after this, fits the control to the
  // dialog. Returning -1 stops the creation of the window.
  if (!m_browser.CreateControl(CLSID_WebBrowser, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), this,
                               kScriptDialogBrowserId))
    return -1;
  return 0;
}

BOOL TScriptHtmlDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_icon, TRUE);
  SetIcon(m_icon, FALSE);
  const TScriptDialogFeatures& f = m_features;
  SetWindowPos(nullptr, 0, 0, f.width, f.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The features give the outer size, so frame and caption are taken off for the browser. With a
  // frame of 3 and a caption of 19, a 400 by 300 dialog gets a browser of 394 by 272.
  m_browser.SetWindowPos(nullptr, 0, 0, f.width - 2 * GetSystemMetrics(SM_CXDLGFRAME),
                         f.height - 3 * GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYCAPTION),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Centring uses the window's size, so it has to follow the resize above. For an uncentred
  // dialog, -1 still means not given and falls back to 100.
  if (f.center)
    CenterWindow();
  else
    SetWindowPos(nullptr, f.left == -1 ? 100 : f.left, f.top == -1 ? 100 : f.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (f.help)
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
  else
    ModifyStyleEx(WS_EX_CONTEXTHELP, 0);
  // Navigation comes last, when the control has its final size; an empty URL leaves the browser
  // without a page.
  if (!m_url.empty()) {
    CComPtr<IWebBrowser2> browser;
    IUnknown* control = m_browser.GetControlUnknown();
    if (control && SUCCEEDED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) && browser) {
      CComBSTR url(m_url.c_str());
      browser->Navigate(url, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return TRUE;
}

void PaintScriptWindow(CWnd* window, HICON icon) {
  // Default must run before any CPaintDC is made, because that would mark the window as painted
  // and leave the normal handling nothing to draw.
  if (!window->IsIconic()) {
    window->Default();
    return;
  }
  CPaintDC dc(window);
  CRect client;
  window->GetClientRect(&client);
  // Centres the icon, rounding an odd gap up: a client width of 37 and an icon of 32 give (37 - 32
  // + 1) / 2 = 3.
  const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc.m_hDC, x, y, icon);
}

void TScriptHtmlDialog::OnPaint() { PaintScriptWindow(this, m_icon); }

// Windows asks for this icon when a minimised window is dragged; the dialog keeps ownership of the
// handle.
LRESULT TScriptHtmlDialog::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_icon); }

void TScriptHtmlDialog::OnTitleChange(LPCSTR title) { SetWindowText(title); }

// Raised from within the browser, so a modeless dialog must not be destroyed here directly; Finish
// puts that off.
void TScriptHtmlDialog::OnQuit() { Finish(IDOK); }
