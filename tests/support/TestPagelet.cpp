// The test pagelet: its class object and ProgID, its interface parts and the record of its host's calls.
#include "tests/support/TestPagelet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Win32/Registry.h"

namespace tomelo::test {
namespace {

// A registered class factory makes each pagelet, which copies the nextParts() settings as it is
// constructed and answers interface queries according to them. The host's calls land in nested
// part objects that share the control's reference count and mostly add a line to owner->calls. A
// load result travels back through report() to the sink of the client site, started by a posted
// message or by the browser's document event. Register resets nextParts(), so a test changes the
// settings after Register and before the pagelet is created.
HRESULT makePagelet(REFIID riid, void** ppv) {
  auto* pagelet = new TestPagelet;
  const HRESULT hr = HRESULT(pagelet->ExternalQueryInterface(&riid, ppv));
  // Drops the creator's own reference, so what keeps the pagelet alive is the reference the query
  // handed out.
  pagelet->ExternalRelease();
  return hr;
}

// Zero means the class object is not registered; Register and Unregister both decide by it.
DWORD& cookie() {
  static DWORD value = 0;
  return value;
}

std::string text(const char* what, long a) { return std::string(what) + " " + std::to_string(a); }
// Two values are joined by a comma: a size of 640 by 480 is recorded as "put_LogicalSize 640,480".
std::string text(const char* what, long a, long b) { return text(what, a) + "," + std::to_string(b); }

}  // namespace

namespace {
constexpr UINT WM_REPORT_LOAD = WM_APP + 46;
// Ties the browser control that Load creates to the event sink map; both must use the same id or
// the document event never arrives.
constexpr UINT kBrowserId = 0xE901;
// While this is null, Load does not use the browser. Register resets neither this pointer nor the
// print watcher, so both last until they are set again.
TestPagelet::UrlOfPage gUrlOfPage = nullptr;
TestPagelet::PrintWatcher gPrintWatcher = nullptr;
}

BEGIN_EVENTSINK_MAP(TestPagelet, TOleControl)
  ON_EVENT(TestPagelet, kBrowserId, 259, OnDocumentComplete, VTS_DISPATCH VTS_PVARIANT)
END_EVENTSINK_MAP()

void TestPagelet::setUrlOfPage(UrlOfPage urlOf) { gUrlOfPage = urlOf; }
void TestPagelet::setPrintWatcher(PrintWatcher watcher) { gPrintWatcher = watcher; }

// The event can also come from a frame inside the page. Both sides are queried for IWebBrowser2
// and the pointers compared, so only the top document's completion is reported as the load.
void TestPagelet::OnDocumentComplete(IDispatch* from, VARIANT*) {
  CComQIPtr<IWebBrowser2> shown(from);
  CComQIPtr<IWebBrowser2> top(m_browser.GetControlUnknown());
  if (shown && top && shown.p == top.p) report(S_OK);
}

BEGIN_MESSAGE_MAP(TestPagelet, TOleControl)
  ON_WM_PAINT()
  ON_MESSAGE(WM_REPORT_LOAD, OnReportLoad)
END_MESSAGE_MAP()

LRESULT TestPagelet::OnReportLoad(WPARAM, LPARAM) { return report(parts.loadResult); }

// May be called again: the parts go back to their defaults, while a class object already
// registered stays. The factory is static because the registration keeps using it after this call
// returns.
void TestPagelet::Register() {
  static tomelo::com::BuiltinClassFactory factory(&makePagelet);
  nextParts() = TestPageletParts{};
  if (!cookie()) CoRegisterClassObject(CLSID_TestPagelet, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie());
  const char clsid[] = "{" TOMELO_TEST_PAGELET_CLSID "}";
  // The size leaves out the terminator: 36 characters of CLSID and two braces give 38.
  RegSetValue(HKEY_CLASSES_ROOT, (std::string(kTestPageletProgId) + "\\CLSID").c_str(), REG_SZ, clsid, DWORD(sizeof clsid - 1));
}

void TestPagelet::Unregister() {
  // The cookie is zeroed as it is taken, so a later Register registers the class again.
  if (cookie()) CoRevokeClassObject(std::exchange(cookie(), 0));
  // The CLSID subkey goes first, since RegDeleteKey does not delete a key that still has subkeys.
  RegDeleteKey(HKEY_CLASSES_ROOT, (std::string(kTestPageletProgId) + "\\CLSID").c_str());
  RegDeleteKey(HKEY_CLASSES_ROOT, kTestPageletProgId);
}

TestPageletParts& TestPagelet::nextParts() {
  static TestPageletParts parts;
  return parts;
}

std::vector<TestPagelet*>& TestPagelet::live() {
  static std::vector<TestPagelet*> pagelets;
  return pagelets;
}

// The settings are copied, so later changes to nextParts() leave this pagelet as it is.
TestPagelet::TestPagelet() : parts(nextParts()) { live().push_back(this); }

// Leaves the list on deletion, so live() and last() hold no pointer to a deleted pagelet.
TestPagelet::~TestPagelet() { std::erase(live(), this); }

// A part that is switched off gives null without asking the base class. TOpacity has no switch,
// and ids not listed here go to the base hook.
LPUNKNOWN TestPagelet::GetInterfaceHook(const void* iid) {
  const IID& id = *static_cast<const IID*>(iid);
  if (id == IID_IPageletControl) return parts.control ? static_cast<IPageletControl*>(&m_control) : nullptr;
  if (id == IID_IPageletLoadControl) return parts.load ? static_cast<IPageletLoadControl*>(&m_load) : nullptr;
  if (id == IID_IPageletWindow) return parts.window ? static_cast<IPageletWindow*>(&m_window) : nullptr;
  if (id == IID_IOleInPlaceActiveObject) return parts.activeObject ? static_cast<IOleInPlaceActiveObject*>(&m_active) : nullptr;
  if (id == IID_TLogicalSpace) return parts.logicalSpace ? static_cast<TLogicalSpace*>(&m_space) : nullptr;
  if (id == IID_TOpacity) return &m_recordingOpacity;
  if (id == IID_IPageletToolBarControl) return parts.toolBar ? static_cast<IPageletToolBarControl*>(&m_toolBar) : nullptr;
  return TOleControl::GetInterfaceHook(iid);
}

// The class library's interface maps flattened into one, without IOleInPlaceActiveObject.
const AFX_INTERFACEMAP* TestPagelet::GetInterfaceMap() const {
  if (parts.activeObject) return TOleControl::GetInterfaceMap();
  // Built on the first call that needs it and then shared by every pagelet without the
  // active-object part. Entries are gathered from the derived map towards its bases, which keeps
  // the order of the lookup.
  static const AFX_INTERFACEMAP* const withoutActiveObject = [this] {
    static std::vector<AFX_INTERFACEMAP_ENTRY> entries;
    for (const AFX_INTERFACEMAP* map = TOleControl::GetInterfaceMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
      for (const AFX_INTERFACEMAP_ENTRY* e = map->pEntry; e->piid; ++e)
        if (*e->piid != IID_IOleInPlaceActiveObject) entries.push_back(*e);
    // The null entry ends the table. It has to be added before data() is taken, because growing
    // the vector can move the entries.
    entries.push_back({nullptr, 0});
    static const AFX_INTERFACEMAP flat = {nullptr, entries.data()};
    return &flat;
  }();
  return withoutActiveObject;
}

// The query's reference passes to the caller, who must release it. The result stays null without a
// client site or when the site refuses the interface.
IPageletSink* TestPagelet::sink() {
  IPageletSink* found = nullptr;
  if (IOleClientSite* site = GetClientSite()) site->QueryInterface(IID_IPageletSink, reinterpret_cast<void**>(&found));
  return found;
}

// loaded is set before the sink is called, so a host that asks get_IsLoaded from inside
// ReportResult already reads 1. A failure result leaves an earlier loaded value unchanged.
HRESULT TestPagelet::report(HRESULT result) {
  if (result == S_OK) loaded = 1;
  IPageletSink* host = sink();
  if (!host) return E_NOINTERFACE;
  const HRESULT answer = host->ReportResult(result);
  host->Release();
  return answer;
}

void TestPagelet::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, colour);
}

// ---- the parts: IUnknown is the control's ----

#define TOMELO_PART_UNKNOWN(Part)                                                                              \
  STDMETHODIMP TestPagelet::Part::QueryInterface(REFIID iid, void** ppv) {                                     \
    return HRESULT(owner->ExternalQueryInterface(&iid, ppv));                                                  \
  }                                                                                                            \
  STDMETHODIMP_(ULONG) TestPagelet::Part::AddRef() { return owner->ExternalAddRef(); }                         \
  STDMETHODIMP_(ULONG) TestPagelet::Part::Release() { return owner->ExternalRelease(); }

// Every part forwards IUnknown to its owner, so a query on one part reaches the others, and a
// reference held on any part keeps the whole pagelet alive.
TOMELO_PART_UNKNOWN(XControl)
TOMELO_PART_UNKNOWN(XLoad)
TOMELO_PART_UNKNOWN(XWindow)
TOMELO_PART_UNKNOWN(XActive)
TOMELO_PART_UNKNOWN(XToolBar)

STDMETHODIMP TestPagelet::XControl::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}
STDMETHODIMP TestPagelet::XControl::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
// The value is kept as given; Load later passes it to gUrlOfPage to get the address.
STDMETHODIMP TestPagelet::XControl::put_PageModel(LONG_PTR page) {
  owner->page = page;
  owner->calls.emplace_back("put_PageModel");
  return S_OK;
}
STDMETHODIMP TestPagelet::XControl::get_PageModel(LONG_PTR* page) {
  if (!page) return E_POINTER;
  *page = owner->page;
  return S_OK;
}
STDMETHODIMP TestPagelet::XControl::put_Selected(LONG selected) {
  owner->calls.push_back(text("put_Selected", selected));
  return S_OK;
}
STDMETHODIMP TestPagelet::XControl::put_Current(LONG current) {
  owner->calls.push_back(text("put_Current", current));
  return S_OK;
}
STDMETHODIMP TestPagelet::XControl::put_Mode(LONG mode) {
  owner->calls.push_back(text("put_Mode", mode));
  return S_OK;
}
STDMETHODIMP TestPagelet::XControl::Hide() {
  owner->calls.emplace_back("Hide");
  return S_OK;
}
STDMETHODIMP TestPagelet::XControl::Show() {
  owner->calls.emplace_back("Show");
  return S_OK;
}
// The call is recorded and the watcher run before any printing, and both happen without a browser
// too. Command 1 prints without a prompt, 2 asks the user, and other values take the browser's
// default; with no browser the answer is S_OK.
STDMETHODIMP TestPagelet::XControl::PrintPage(LONG command) {
  owner->calls.push_back(text("PrintPage", command));
  if (gPrintWatcher) gPrintWatcher();
  if (CComQIPtr<IWebBrowser2> browser{owner->m_browser.GetControlUnknown()})
    return browser->ExecWB(OLECMDID_PRINT,
                           command == 1   ? OLECMDEXECOPT_DONTPROMPTUSER
                           : command == 2 ? OLECMDEXECOPT_PROMPTUSER
                                          : OLECMDEXECOPT_DODEFAULT,
                           nullptr, nullptr);
  return S_OK;
}
// Takes one of two routes. With the browser part, a window and an address function it navigates,
// and the report comes from OnDocumentComplete; reportsLoad is then not looked at. Otherwise the
// pagelet reports only if reportsLoad is set and it has a window.
STDMETHODIMP TestPagelet::XControl::Load() {
  ++owner->loads;
  owner->calls.emplace_back("Load");
  if (owner->parts.browser && owner->m_hWnd && gUrlOfPage) {
    CRect client;
    owner->GetClientRect(&client);
    // The control is created on the first load only; later loads navigate the same one.
    if (!owner->m_browser.m_hWnd &&
        !owner->m_browser.CreateControl(CLSID_WebBrowser, "", WS_CHILD | WS_VISIBLE, client, owner, kBrowserId))
      return E_FAIL;
    CComQIPtr<IWebBrowser2> browser(owner->m_browser.GetControlUnknown());
    const std::string url = gUrlOfPage(owner->page);
    return browser ? browser->Navigate(CComBSTR(url.c_str()), nullptr, nullptr, nullptr, nullptr) : E_FAIL;
  }
  // Posted rather than called, so the host gets the report from its message loop after Load has
  // returned. The result is read from parts when the message is handled, so a change made in
  // between counts.
  if (owner->parts.reportsLoad && owner->m_hWnd) owner->PostMessage(WM_REPORT_LOAD, 0, 0);
  return S_OK;
}
STDMETHODIMP TestPagelet::XControl::Unload() {
  owner->calls.emplace_back("Unload");
  return S_OK;
}

STDMETHODIMP TestPagelet::XLoad::get_IsLoaded(LONG* loaded) {
  if (!loaded) return E_POINTER;
  *loaded = owner->loaded;
  return S_OK;
}
STDMETHODIMP TestPagelet::XLoad::Stop() {
  owner->calls.emplace_back("Stop");
  return S_OK;
}

STDMETHODIMP TestPagelet::XToolBar::get_ToolBarVisible(LONG* visible) {
  if (!visible) return E_POINTER;
  *visible = owner->toolBarVisible;
  return S_OK;
}
// Changes the state that get_ToolBarVisible answers, besides recording the call.
STDMETHODIMP TestPagelet::XToolBar::HideToolBar() {
  owner->calls.emplace_back("HideToolBar");
  owner->toolBarVisible = 0;
  return S_OK;
}
STDMETHODIMP TestPagelet::XToolBar::ShowToolBar() {
  owner->calls.emplace_back("ShowToolBar");
  owner->toolBarVisible = 1;
  return S_OK;
}

STDMETHODIMP TestPagelet::XWindow::Destroy() {
  owner->calls.emplace_back("Destroy");
  return S_OK;
}
// Records the message number, 0 for a null message: a WM_KEYDOWN gives "PreTranslate 256". Whether
// the key counts as used is the test's choice through usesKeys.
STDMETHODIMP TestPagelet::XWindow::PreTranslate(MSG* msg, BOOL* handled) {
  owner->calls.push_back(text("PreTranslate", msg ? long(msg->message) : 0));
  if (handled) *handled = owner->usesKeys;
  return S_OK;
}
// Only the presence of a window is recorded, not which one it is.
STDMETHODIMP TestPagelet::XWindow::NewBackWnd(HWND background) {
  owner->calls.push_back(background ? "NewBackWnd" : "NewBackWnd none");
  return S_OK;
}

STDMETHODIMP TestPagelet::XActive::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = owner->m_hWnd;
  return S_OK;
}
// Returns what the test put in acceleratorAnswer, S_FALSE unless changed.
STDMETHODIMP TestPagelet::XActive::TranslateAccelerator(LPMSG msg) {
  owner->calls.push_back(text("TranslateAccelerator", msg ? long(msg->message) : 0));
  return owner->acceleratorAnswer;
}

// Like the other overrides of this struct, records first and then lets the base do the work, so
// the logical space still behaves normally.
STDMETHODIMP TestPagelet::RecordingSpace::put_LogicalPoint(POINT point) {
  owner->calls.push_back(text("put_LogicalPoint", point.x, point.y));
  return TLogicalSpace::put_LogicalPoint(point);
}
STDMETHODIMP TestPagelet::RecordingSpace::put_LogicalSize(SIZE size) {
  owner->calls.push_back(text("put_LogicalSize", size.cx, size.cy));
  return TLogicalSpace::put_LogicalSize(size);
}
STDMETHODIMP TestPagelet::RecordingSpace::put_LogicalSpace(SIZE size) {
  owner->calls.push_back(text("put_LogicalSpace", size.cx, size.cy));
  return TLogicalSpace::put_LogicalSpace(size);
}
STDMETHODIMP TestPagelet::RecordingSpace::LogicalResizeAndPos(HDC dc) {
  owner->calls.emplace_back("LogicalResizeAndPos");
  return TLogicalSpace::LogicalResizeAndPos(dc);
}

// Records only: the base is not called and the device context is left untouched.
STDMETHODIMP TestPagelet::RecordingOpacity::ExcludeOpaqueChildren(HDC, HWND) {
  owner->calls.emplace_back("ExcludeOpaqueChildren");
  return S_OK;
}

}  // namespace tomelo::test
