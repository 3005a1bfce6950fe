// The browser pagelet's panes: its tool bar and search pane in the stack above the browser, their interfaces, find in page and the tool bar's commands.
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/TSearchPane.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Interface/System/Pagelet/TWebBrowserPageletCtrl.h"
#include "Interface/System/Pagelet/TWebToolBar.h"
#include "Os/Utils/TErr.h"

using tomelo::pagelet::bstrOf;
using tomelo::pagelet::textOf;

namespace {
// Keeps a tool bar and a search pane stacked above the browser, both made on first demand, and
// runs find in page over a text range of the document. The pane pointers are plain ones, so they
// are cleared when a child reports itself gone and when the pagelet window is destroyed. Find
// picks a search by mode; the searches share the range, the last text and the number of the
// current match. Reloading or hiding the search pane drops the range.
constexpr int kPaneHeight = 60;
constexpr UINT kSearchPaneId = 17354;
constexpr int kNotFound = 1123;
constexpr const char kVisibility[] = "Annotation_Visibility";
}  // namespace

BEGIN_MESSAGE_MAP(TWebBrowserPageletCtrl, TBaseWebBrowserPageletCtrl)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_PAGELET_CHILDGONE, OnChildGone)
  ON_MESSAGE(WM_WBTOOLBAR_OPENFILE, OnOpenFile)
  ON_MESSAGE(WM_WBTOOLBAR_BOOKPROPERTIES, OnBookProperties)
  ON_MESSAGE(WM_WBTOOLBAR_REFRESH, OnRefresh)
  ON_MESSAGE(WM_WBTOOLBAR_STOP, OnStopCommand)
  ON_MESSAGE(WM_WBTOOLBAR_HIDEANNOTATIONS, OnHideAnnotations)
  ON_MESSAGE(WM_WBTOOLBAR_SHOWANNOTATIONS, OnShowAnnotations)
END_MESSAGE_MAP()

BEGIN_INTERFACE_MAP(TWebBrowserPageletCtrl, TBaseWebBrowserPageletCtrl)
  INTERFACE_PART(TWebBrowserPageletCtrl, IID_IPageletSearch, PageletSearch)
  INTERFACE_PART(TWebBrowserPageletCtrl, IID_IPageletToolBarControl, PageletToolBarControl)
END_INTERFACE_MAP()

// The child windows go with the pagelet window; WM_DESTROY normally forgot the tool bar first.
TWebBrowserPageletCtrl::~TWebBrowserPageletCtrl() {
  // Only a tool bar without a window is deleted here; one with a window goes with that window, and
  // deleting it here would free it twice. The member is cleared before the delete.
  if (TWebToolBar* bar = std::exchange(m_toolBar, nullptr); bar && !bar->m_hWnd) delete bar;
}

// MFC asks this hook before it looks in the interface map. The part is returned without a new
// reference, which the calling query adds.
LPUNKNOWN TWebBrowserPageletCtrl::GetInterfaceHook(const void* iid) {
  if (*static_cast<const IID*>(iid) == IID_IPageletSearch) return &m_xPageletSearch;
  return TBaseWebBrowserPageletCtrl::GetInterfaceHook(iid);
}

int TWebBrowserPageletCtrl::OnCreate(LPCREATESTRUCT cs) { return TPageletCtrl::OnCreate(cs); }

void TWebBrowserPageletCtrl::OnDestroy() {
  // WM_DESTROY reaches the parent before its children are destroyed, so the pointers are dropped
  // while the panes still exist, and the base teardown cannot lead back to them.
  m_searchPane = nullptr;
  m_toolBar = nullptr;
  m_backgroundWnd = nullptr;
  TBaseWebBrowserPageletCtrl::OnDestroy();
}

HRESULT TWebBrowserPageletCtrl::OnNewBackWnd(HWND background) {
  TBaseWebBrowserPageletCtrl::OnNewBackWnd(background);
  // Kept even when no pane exists yet: createToolBar and createSearchPane hand it to panes made
  // later.
  m_backgroundWnd = background;
  if (m_toolBar && m_toolBar->m_hWnd) m_toolBar->put_BackgroundWnd(background);
  if (m_searchPane && m_searchPane->m_hWnd) m_searchPane->put_BackgroundWnd(background);
  return S_OK;
}

void TWebBrowserPageletCtrl::ReportResult(long result) {
  // Counterpart of OnBrowserNavigate: the stop button appears when the top browser starts to
  // navigate and goes when a result is reported.
  if (m_toolBar) m_toolBar->hideStopButton();
  TBaseWebBrowserPageletCtrl::ReportResult(result);
}

void TWebBrowserPageletCtrl::OnBrowserNavigate(IDispatch* browser, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                               VARIANT_BOOL*) {
  // Navigation in a frame has another browser and leaves the button alone.
  if (m_toolBar && browser && browser == m_topBrowser) m_toolBar->showStopButton();
}

void TWebBrowserPageletCtrl::Reload(long kind) {
  // The range belongs to the document about to be replaced; the next search has to build one on
  // the new body.
  m_xPageletSearch.m_range.Release();
  TBaseWebBrowserPageletCtrl::Reload(kind);
}

// ---- the panes ----

namespace {
// The pane's logical rectangle: the pagelet's, 60 units high.
template <class Pane>
CRect placePane(TPageletCtrl* pagelet, Pane* pane) {
  CRect rect = pagelet->GetPageletLogicalRect();
  // Sets the bottom edge, so the height is 60 as long as the top is 0: a rectangle of 800 by 600
  // becomes 800 by 60. The logical space equals the logical size, so the pane draws unscaled in
  // the pagelet's units.
  rect.bottom = kPaneHeight;
  pane->setLogicalPoint(rect.TopLeft());
  pane->setLogicalSize(rect.Size());
  pane->setLogicalSpace(rect.Width(), rect.Height());
  return pagelet->LPtoDP(rect);
}
}  // namespace

void TWebBrowserPageletCtrl::createToolBar() {
  auto* bar = new TWebToolBar;
  const CRect device = placePane(this, bar);
  bar->setPagelet(this);
  // A tool bar whose window failed deletes itself.
  if (!bar->Create(nullptr, "browser_tool_bar", WS_CHILD, device, this, 0)) return;
  // Set only after the window exists, so a failed creation leaves null here and callers test the
  // member again. The window has no WS_VISIBLE style and stays hidden until showView.
  m_toolBar = bar;
  if (m_backgroundWnd) m_toolBar->put_BackgroundWnd(m_backgroundWnd);
  // Position 0 puts the tool bar at the head of the stack; the search pane is inserted at 1.
  insertChildAt(m_toolBar, 0);
}

void TWebBrowserPageletCtrl::createSearchPane() {
  // Without a browser there is nothing to search; ShowSearchPane then finds no pane and returns
  // S_FALSE.
  if (!m_browserCreated) return;
  auto* pane = new TSearchPane;
  const CRect device = placePane(this, pane);
  if (!pane->Create(nullptr, "browser_search_pane", WS_CHILD, device, this, kSearchPaneId)) return;
  m_searchPane = pane;
  if (m_backgroundWnd) m_searchPane->put_BackgroundWnd(m_backgroundWnd);
  // Copies the pane's members into its controls, which needs the window to exist.
  m_searchPane->UpdateData(FALSE);
  m_searchPane->setSearch(&m_xPageletSearch);
  insertChildAt(m_searchPane, 1);
}

// The message brings only a window handle, so the child is looked up by it. The member pointer is
// cleared before the child is removed, which lets the next show request make a new pane. An
// unknown handle gives E_FAIL.
LRESULT TWebBrowserPageletCtrl::OnChildGone(WPARAM child, LPARAM) {
  HWND wnd = reinterpret_cast<HWND>(child);
  CWnd* gone = nullptr;
  for (long i = 0; i < childCount() && !gone; ++i)
    if (getChildAt(i) && getChildAt(i)->m_hWnd == wnd) gone = getChildAt(i);
  if (!gone) return E_FAIL;
  if (gone == m_searchPane) m_searchPane = nullptr;
  if (gone == m_toolBar) m_toolBar = nullptr;
  removeChild(gone);
  return 0;
}

// ---- the tool bar's commands ----

LRESULT TWebBrowserPageletCtrl::OnStopCommand(WPARAM, LPARAM) {
  if (m_browserWnd) m_browserWnd->stop();
  return 0;
}

// S_OK means that the stored value changed. With true stored, asking for true gives E_FAIL, while
// asking for false stores it and gives S_OK.
HRESULT TWebBrowserPageletCtrl::putAnnotationVisibility(bool visible) {
  if (!m_pageModel) return E_FAIL;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(m_pageModel->getDefaultProperty(true));
  bool current = false;
  if (defaults) defaults->getBool(kVisibility, current);
  if (!defaults || current == visible) return E_FAIL;
  defaults->putBool(kVisibility, visible);
  return S_OK;
}

// ---- the tool-bar control part ----

#define WEB_PART_UNKNOWN(localClass)                                                              \
  STDMETHODIMP TWebBrowserPageletCtrl::X##localClass::QueryInterface(REFIID iid, void** ppv) {  \
    METHOD_PROLOGUE_EX(TWebBrowserPageletCtrl, localClass)                                     \
    return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));                                  \
  }                                                                                            \
  STDMETHODIMP_(ULONG) TWebBrowserPageletCtrl::X##localClass::AddRef() {                       \
    METHOD_PROLOGUE_EX(TWebBrowserPageletCtrl, localClass)                                     \
    return pThis->ExternalAddRef();                                                            \
  }                                                                                            \
  STDMETHODIMP_(ULONG) TWebBrowserPageletCtrl::X##localClass::Release() {                      \
    METHOD_PROLOGUE_EX(TWebBrowserPageletCtrl, localClass)                                     \
    return pThis->ExternalRelease();                                                           \
  }

// Each part passes identity and reference counting to the pagelet, so a client holding only one
// part keeps the whole object alive and can reach its other interfaces.
WEB_PART_UNKNOWN(PageletSearch)
WEB_PART_UNKNOWN(PageletToolBarControl)

STDMETHODIMP TWebBrowserPageletCtrl::XPageletToolBarControl::get_ToolBarVisible(LONG* visible) {
  METHOD_PROLOGUE_EX(TWebBrowserPageletCtrl, PageletToolBarControl)
  if (!visible) return E_INVALIDARG;
  *visible = pThis->m_toolBar && pThis->m_toolBar->isVisible() ? 1 : 0;
  return S_OK;
}

// Hiding makes the tool bar too if there is none, so a call before the first show leaves a hidden
// bar and not an error.
STDMETHODIMP TWebBrowserPageletCtrl::XPageletToolBarControl::HideToolBar() {
  METHOD_PROLOGUE_EX(TWebBrowserPageletCtrl, PageletToolBarControl)
  if (!pThis->m_toolBar) pThis->createToolBar();
  return pThis->m_toolBar && pThis->hideView(pThis->m_toolBar->m_hWnd) ? S_OK : E_FAIL;
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletToolBarControl::ShowToolBar() {
  METHOD_PROLOGUE_EX(TWebBrowserPageletCtrl, PageletToolBarControl)
  if (!pThis->m_toolBar) pThis->createToolBar();
  return pThis->m_toolBar && pThis->showView(pThis->m_toolBar->m_hWnd) ? S_OK : E_FAIL;
}

// ---- the search part ----

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::put_SearchMode(LONG mode) {
  // Stored unchecked: Find knows 1 for first, 2 for previous, 3 for next and 4 for last, and with
  // other values does nothing and returns S_OK.
  m_mode = mode;
  return S_OK;
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::get_SearchMode(LONG* mode) {
  if (!mode) return E_POINTER;
  *mode = m_mode;
  return S_OK;
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::put_UserValue(LONG value) {
  m_userValue = value;
  return S_OK;
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::get_UserValue(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_userValue;
  return S_OK;
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::HideSearchPane() {
  METHOD_PROLOGUE_EX(TWebBrowserPageletCtrl, PageletSearch)
  TSearchPane* pane = pThis->m_searchPane;
  if (!pane || !pane->m_hWnd) return S_FALSE;
  // IsWindowVisible also looks at the parents, so a hidden pagelet makes its pane look hidden as
  // well. The pane counts as already hidden only if the pagelet itself is visible.
  if (!pane->IsWindowVisible() && pThis->IsWindowVisible()) return S_FALSE;
  if (!pThis->hideView(pane->m_hWnd)) return S_FALSE;
  // Dropped only after the pane was really hidden; the next search then starts with a new range.
  m_range.Release();
  return S_OK;
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::ShowSearchPane() {
  METHOD_PROLOGUE_EX(TWebBrowserPageletCtrl, PageletSearch)
  if (!pThis->m_searchPane) pThis->createSearchPane();
  TSearchPane* pane = pThis->m_searchPane;
  if (!pane) return S_FALSE;
  CComBSTR selected;
  // Done before the visibility test, so a pane that is already open also takes over the current
  // selection.
  if (SUCCEEDED(pThis->m_xPageletEditSupport.GetSelectedText(&selected))) pane->setText(textOf(selected));
  if (!pThis->IsWindowVisible() || pane->IsWindowVisible()) return S_FALSE;
  return pThis->showView(pane->m_hWnd) ? S_OK : S_FALSE;
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::Find(BSTR text, LONG* found) {
  METHOD_PROLOGUE_EX(TWebBrowserPageletCtrl, PageletSearch)
  if (found) *found = 0;
  if (!text || SysStringLen(text) == 0) return S_OK;
  if (!pThis->m_browserWnd) return E_FAIL;
  CComPtr<IDispatch> dispatch;
  const HRESULT got = pThis->m_browserWnd->getDocument(&dispatch);
  if (FAILED(got)) return got;
  CComQIPtr<IHTMLDocument2> document(dispatch);
  // A document without the HTML interface is not an error: nothing is found and no message
  // appears.
  if (!document) return S_OK;
  HRESULT result = S_OK;
  switch (m_mode) {
    case 1: result = FindFirst(document, text, found); break;
    case 2: result = FindPrevious(document, text, found); break;
    case 3: result = FindNext(document, text, found); break;
    case 4: result = FindLast(document, text, found); break;
    default: return S_OK;
  }
  // S_FALSE is no failure, so a FindPrevious that loses its match while recounting brings up no
  // message box.
  if (FAILED(result)) {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    TErr::trace(TErr::D_BOX, TErr::G_INF, kNotFound, "Interface/System/Pagelet/WebBrowser/TWBPageletCtl_Search", 184,
                textOf(text));
  }
  return result;
}

bool TWebBrowserPageletCtrl::XPageletSearch::makeRange(IHTMLDocument2* document) {
  // An existing range is kept, so a caller that wants to start at the top must release it first.
  if (m_range) return true;
  CComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(&body)) || !body) return false;
  CComQIPtr<IHTMLBodyElement> bodyElement(body);
  // The body of a frameset page is not a body element, so the query gives null and no range is
  // made.
  return bodyElement && SUCCEEDED(bodyElement->createTextRange(&m_range)) && m_range;
}

VARIANT_BOOL TWebBrowserPageletCtrl::XPageletSearch::search(BSTR text) {
  VARIANT_BOOL found = VARIANT_FALSE;
  // A hit shrinks the range to the matched text, which is why select can follow directly and
  // stepPast must widen it again. Without a range the answer is not found.
  if (m_range) m_range->findText(text, 0, 0, &found);
  return found;
}

// Moves the range from the match to the rest of the text. In "one two one", a hit on the first
// word covers 0 to 3; the start moves to 4 and the end to 11, so the next search finds the last
// word.
void TWebBrowserPageletCtrl::XPageletSearch::stepPast() {
  if (!m_range) return;
  long moved = 0;
  m_range->moveStart(CComBSTR(u"word"), 1, &moved);
  m_range->moveEnd(CComBSTR(u"Textedit"), 1, &moved);
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::FindFirst(IHTMLDocument2* document, BSTR text, LONG* found) {
  m_range.Release();
  makeRange(document);
  const VARIANT_BOOL hit = search(text);
  if (found) *found = hit ? 1 : 0;
  m_lastText = textOf(text);
  // The number of the current match, counted from the top; FindPrevious works from it.
  m_matchCount = 1;
  if (!hit) return E_FAIL;
  // A hit proves that m_range is set, as search finds nothing without one.
  m_range->select();
  return S_OK;
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::FindNext(IHTMLDocument2* document, BSTR text, LONG* found) {
  const CString wanted = textOf(text);
  if (m_range) {
    // The same text goes on behind the current match; other text drops the range, so the search
    // begins at the top again.
    if (wanted == m_lastText) stepPast();
    else m_range.Release();
  }
  if (!m_range) makeRange(document);
  const VARIANT_BOOL hit = search(text);
  if (found) *found = hit ? 1 : 0;
  m_lastText = wanted;
  if (!hit) return E_FAIL;
  m_range->select();
  ++m_matchCount;
  return S_OK;
}

// The match before is found again by counting from the top of the document.
STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::FindPrevious(IHTMLDocument2* document, BSTR text, LONG* found) {
  // Being on the first match gives 0 here, so there is nothing before it and the call fails.
  if (m_matchCount > 0) --m_matchCount;
  if (textOf(text) != m_lastText || m_matchCount == 0) return E_FAIL;
  m_range.Release();
  makeRange(document);
  VARIANT_BOOL hit = VARIANT_TRUE;
  // With the count at 3, the line above made it 2: the first search hits match 1 and steps past
  // it, the second hits match 2 and the loop ends.
  for (LONG i = 0; hit && i < m_matchCount;) {
    hit = search(text);
    ++i;
    // No step after the final hit, because the range must still cover that match when it is
    // selected.
    if (hit && i < m_matchCount) stepPast();
  }
  if (found) *found = hit ? 1 : 0;
  if (!hit || !m_range) return S_FALSE;
  m_range->select();
  return S_OK;
}

STDMETHODIMP TWebBrowserPageletCtrl::XPageletSearch::FindLast(IHTMLDocument2* document, BSTR text, LONG* found) {
  // Counts every hit on the way down, so a FindPrevious that follows can work back from the end:
  // after 3 hits it looks for match 2.
  m_matchCount = 0;
  m_range.Release();
  makeRange(document);
  CComPtr<IHTMLTxtRange> last;
  while (m_range && search(text)) {
    last.Release();
    // stepPast moves m_range away from the hit, so a copy is kept; the copy from the final hit is
    // the last match.
    m_range->duplicate(&last);
    stepPast();
    if (found) *found = 1;
    ++m_matchCount;
  }
  // Puts the range back on the last match. Without a hit it becomes null, and the E_FAIL below
  // makes Find show its message.
  m_range = last;
  m_lastText = textOf(text);
  if (!m_range) return E_FAIL;
  m_range->select();
  return S_OK;
}
