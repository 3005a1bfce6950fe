// The bookmark-file reader: the document loaded, waited for and walked list by list.
#include "Interface/Wizard/TBookmarkFileReader.h"

#include <cstring>
#include <string>
#include <vector>

#include "Interface/Wizard/TCallbackData.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TErr.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/ShellLink.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/HtmlDocument.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Net/UrlMoniker.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/Threads.h"

namespace {

// Turns a bookmark file into folder and link callbacks by letting an HTML document object parse
// it. Open creates the document, makes the reader its client site and subscribes to its property
// changes; Read starts the load and runs a message loop on the calling thread. OnChanged posts a
// message when the document is complete, the loop answers it with Walk, and Walk goes down the
// nested lists. Walk and the timeout both stop the loop with a quit message, told apart by
// m_bWalked and tTimedOut. Close ends the subscription and parts document and reader.
constexpr UINT IDS_BOOKMARK_READING = 802;
constexpr UINT IDS_BOOKMARK_FOLDER = 804;
// Posted to the reader's own thread once the document is complete.
constexpr UINT WM_BOOKMARK_DOCUMENT_COMPLETE = WM_USER + 1;
// No script, applet or control runs or is fetched, and pictures are not fetched: the file is only read.
constexpr long kDownloadControl = 0xF80;
// Paths and URLs are read to this many characters.
constexpr size_t kMaxPath = 520;

DWORD gLoadTimeout = 30000;
// The timer callback gets no pointer to the reader, so this flag is how it tells Read; there is
// one per thread because Read runs its loop on the caller's thread.
thread_local bool tTimedOut = false;

void CALLBACK loadTimedOut(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  tTimedOut = true;
  PostQuitMessage(0);
}

std::u16string wide(const CString& text) {
  std::string utf8(static_cast<LPCSTR>(text));
  if (utf8.size() > kMaxPath) utf8.resize(kMaxPath);
  return tomelo::com::toUtf16(utf8);
}

std::string utf8(BSTR text) { return text ? tomelo::com::toUtf8(std::u16string_view(text, SysStringLen(text))) : std::string(); }

// Upper case whatever the document answers, since the walk compares with "DL" or "A"; a failed
// read gives an empty name, which matches no tag.
std::string tagOf(IHTMLElement* element) {
  CComBSTR tag;
  if (FAILED(element->get_tagName(&tag))) return {};
  std::string name = utf8(tag);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

// The child elements of an element, in order; an element that cannot be read is left out.
std::vector<CComPtr<IHTMLElement>> childrenOf(IHTMLElement* element) {
  std::vector<CComPtr<IHTMLElement>> out;
  CComPtr<IDispatch> children;
  CComQIPtr<IHTMLElementCollection> collection;
  if (FAILED(element->get_children(&children)) || !(collection = children.p)) return out;
  long count = 0;
  collection->get_length(&count);
  for (long i = 0; i < count; ++i) {
    CComVariant index(static_cast<int>(i)), none;
    CComPtr<IDispatch> item;
    if (FAILED(collection->item(index, none, &item)) || !item) continue;
    CComQIPtr<IHTMLElement> child(item);
    if (child) out.push_back(child);
  }
  return out;
}

long countTags(IHTMLDocument2* document, const char16_t* tag) {
  CComPtr<IHTMLElementCollection> all;
  if (FAILED(document->get_all(&all)) || !all) return 0;
  CComVariant name(tag);
  CComPtr<IDispatch> found;
  CComQIPtr<IHTMLElementCollection> tags;
  if (FAILED(all->tags(name, &found)) || !(tags = found.p)) return 0;
  long count = 0;
  tags->get_length(&count);
  return count;
}

// Addresses a page may be made of: a script or data address would run or show in the page's place.
bool isImportable(const std::string& address) {
  std::string lower = address.substr(0, 8);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (const char* scheme : {"http:", "https:", "ftp:", "file:"})
    if (lower.rfind(scheme, 0) == 0) return true;
  return false;
}

}  // namespace

TBookmarkFileReader::TBookmarkFileReader() = default;

TBookmarkFileReader::~TBookmarkFileReader() {
  if (m_pConnectionPoint) m_pConnectionPoint->Release();
  if (m_pDocument) m_pDocument->Release();
}

void TBookmarkFileReader::SetLoadTimeout(DWORD milliseconds) { gLoadTimeout = milliseconds; }

STDMETHODIMP TBookmarkFileReader::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IPropertyNotifySink) *ppv = static_cast<IPropertyNotifySink*>(this);
  else if (riid == IID_IOleClientSite) *ppv = static_cast<IOleClientSite*>(this);
  else if (riid == IID_IDispatch) *ppv = static_cast<IDispatch*>(this);
  if (!*ppv) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TBookmarkFileReader::AddRef() { return ULONG(++m_cRef); }

STDMETHODIMP_(ULONG) TBookmarkFileReader::Release() {
  const long count = --m_cRef;
  if (count == 0) delete this;
  return ULONG(count);
}

STDMETHODIMP TBookmarkFileReader::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TBookmarkFileReader::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TBookmarkFileReader::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TBookmarkFileReader::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                         UINT*) {
  if (!result) return E_POINTER;
  // The document asks its site for this ambient property to learn what it may fetch and run;
  // another id is answered as not found.
  if (id != DISPID_AMBIENT_DLCONTROL) return DISP_E_MEMBERNOTFOUND;
  VariantInit(result);
  result->vt = VT_I4;
  result->lVal = kDownloadControl;
  return S_OK;
}

STDMETHODIMP TBookmarkFileReader::OnChanged(DISPID id) {
  if (id != DISPID_READYSTATE || !m_pDocument) return S_OK;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  CComVariant state;
  if (FAILED(m_pDocument->Invoke(DISPID_READYSTATE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &state, nullptr,
                                 nullptr)) ||
      FAILED(state.ChangeType(VT_I4)))
    return S_OK;
  m_nReadyState = state.lVal;
  // Posting puts the walk off until Read's loop takes the message, so the document is not changed
  // and walked from inside its own notification.
  if (m_nReadyState == READYSTATE_COMPLETE)
    PostThreadMessage(GetCurrentThreadId(), WM_BOOKMARK_DOCUMENT_COMPLETE, 0, 0);
  return S_OK;
}

// The order matters: the site is set before the document is told to ask for its download flags,
// and the sink is connected before Read starts a load, so that no ready-state change is missed.
HRESULT TBookmarkFileReader::Open(const char* path) {
  if (!path) return E_INVALIDARG;
  m_strPath = path;
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  m_nScheme = InternetCrackUrlA(path, 0, 0, &parts) ? int(parts.nScheme) : -1;

  HRESULT hr = CoCreateInstance(CLSID_HTMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IHTMLDocument2,
                                reinterpret_cast<void**>(&m_pDocument));
  if (FAILED(hr) || !m_pDocument) return FAILED(hr) ? hr : E_FAIL;
  CComQIPtr<IOleObject> object(m_pDocument);
  if (!object) return E_NOINTERFACE;
  hr = object->SetClientSite(static_cast<IOleClientSite*>(this));
  if (FAILED(hr)) return hr;
  if (CComQIPtr<IOleControl> control = m_pDocument) control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
  CComQIPtr<IConnectionPointContainer> container(m_pDocument);
  if (!container) return E_NOINTERFACE;
  hr = container->FindConnectionPoint(IID_IPropertyNotifySink, &m_pConnectionPoint);
  if (FAILED(hr)) return hr;
  m_hrAdvise = m_pConnectionPoint->Advise(static_cast<IPropertyNotifySink*>(this), &m_dwCookie);
  return m_hrAdvise;
}

// Blocks until the walk, a failed load, the timeout or a quit from elsewhere ends it, yet goes on
// dispatching the thread's messages, so the thread's windows may run code meanwhile. The callbacks
// run on this thread before it returns.
HRESULT TBookmarkFileReader::Read(void* context, TBookmarkFolderBegins folderBegins, TBookmarkFolderEnds folderEnds,
                                  TBookmarkLink link, TProgressOutputCallbackData* progress, TProgressHelper* helper,
                                  int phase) {
  if (!m_pDocument) return E_UNEXPECTED;
  m_pContext = context;
  m_pFolderBegins = folderBegins;
  m_pFolderEnds = folderEnds;
  m_pLink = link;
  m_pProgress = progress;
  m_pHelper = helper;
  m_nPhase = phase;
  m_nLastPercent = -1;
  m_bWalked = false;

  HRESULT hr;
  const std::u16string target = wide(m_strPath);
  // The scheme numbers are compared as ranges: FTP to FILE, with HTTP and HTTPS between them, load
  // through a URL moniker; NEWS to SOCKS are refused; the rest, including the -1 of a path that is
  // no URL, goes to IPersistFile.
  if (m_nScheme >= INTERNET_SCHEME_FTP && m_nScheme <= INTERNET_SCHEME_FILE) {
    CComPtr<IMoniker> moniker;
    CComPtr<IBindCtx> bindContext;
    CComQIPtr<IPersistMoniker> persist(m_pDocument);
    hr = persist ? CreateURLMoniker(nullptr, target.c_str(), &moniker) : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = CreateBindCtx(0, &bindContext);
    if (SUCCEEDED(hr)) hr = persist->Load(FALSE, moniker, bindContext, STGM_READ);
  } else if (m_nScheme >= INTERNET_SCHEME_NEWS && m_nScheme <= INTERNET_SCHEME_SOCKS) {
    hr = E_FAIL;
  } else {
    CComQIPtr<IPersistFile> persist(m_pDocument);
    hr = persist ? persist->Load(target.c_str(), STGM_READ) : E_NOINTERFACE;
  }
  // E_PENDING only says that the load goes on in the background; its end arrives through
  // OnChanged.
  if (FAILED(hr) && hr != E_PENDING) return hr;

  tTimedOut = false;
  // The timer has no window: its message reaches loadTimedOut only through DispatchMessage below.
  const UINT_PTR timer = SetTimer(nullptr, 0, gLoadTimeout, &loadTimedOut);
  HRESULT walked = S_OK;
  bool quitFromElsewhere = false;
  MSG msg;
  for (;;) {
    // Zero means a quit message: from Walk, from the timeout or, when neither flag is set, from
    // elsewhere in the program.
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      quitFromElsewhere = !m_bWalked && !tTimedOut;
      break;
    }
    // A message posted to the thread has no window, so DispatchMessage could not deliver it and it
    // must be handled here. The loop then goes on to the quit message that Walk has posted.
    if (msg.message == WM_BOOKMARK_DOCUMENT_COMPLETE && !msg.hwnd) {
      walked = Walk();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (timer) KillTimer(nullptr, timer);
  // The program's own end goes on to its loop.
  if (quitFromElsewhere) PostQuitMessage(int(msg.wParam));
  if (m_bWalked) return walked;
  // The load is stopped; the book keeps what the caller made so far.
  if (CComQIPtr<IOleObject> object = m_pDocument) object->Close(0);
  if (tTimedOut)
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "The bookmark file (%1) did not load in time",
             static_cast<LPCSTR>(m_strPath));
  return tTimedOut ? HRESULT_FROM_WIN32(ERROR_TIMEOUT) : E_ABORT;
}

void TBookmarkFileReader::Close() {
  // Only a subscription that succeeded has a cookie to give back; the result is then reset so that
  // a second Close does not try again.
  if (m_pConnectionPoint && SUCCEEDED(m_hrAdvise)) m_pConnectionPoint->Unadvise(m_dwCookie);
  m_hrAdvise = E_FAIL;
  if (m_pConnectionPoint) {
    m_pConnectionPoint->Release();
    m_pConnectionPoint = nullptr;
  }
  // The document holds its site: let go of it so that the reader's last release ends both.
  if (CComQIPtr<IOleObject> object = m_pDocument) object->SetClientSite(nullptr);
}

HRESULT TBookmarkFileReader::Walk() {
  // Completion may be announced more than once, and the callbacks must not run twice for one Read.
  if (m_bWalked) return S_OK;
  m_bWalked = true;
  // Posted before the early returns, so that Read's loop ends however the walk goes; that loop
  // takes it up only after Walk has returned.
  PostQuitMessage(0);
  if (!m_pDocument || m_nReadyState != READYSTATE_COMPLETE) return E_UNEXPECTED;
  m_strPendingTitle.Empty();
  m_bTitlePending = false;
  m_nDepth = 0;

  // Relative addresses of the file resolve to nothing of this machine.
  CComPtr<IHTMLElementCollection> all;
  if (SUCCEEDED(m_pDocument->get_all(&all)) && all) {
    CComVariant name(u"HEAD");
    CComPtr<IDispatch> found;
    CComQIPtr<IHTMLElementCollection> heads;
    if (SUCCEEDED(all->tags(name, &found)) && (heads = found.p)) {
      CComVariant first(0), none;
      CComPtr<IDispatch> item;
      CComQIPtr<IHTMLElement> head;
      if (SUCCEEDED(heads->item(first, none, &item)) && (head = item.p))
        head->put_innerHTML(CComBSTR(u"<BASE HREF='http://'>"));
    }
  }
  // Unless all of these are given, m_nToVisit is 0, which makes CountVisit return before it
  // touches m_pHelper.
  const bool reporting = m_pProgress && m_pProgress->m_pCallback && m_pHelper && m_nPhase;
  m_nToVisit = reporting ? countTags(m_pDocument, u"DL") + countTags(m_pDocument, u"A") : 0;
  m_nVisited = 0;

  CComPtr<IHTMLElement> body;
  if (FAILED(m_pDocument->get_body(&body)) || !body) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  for (const auto& child : childrenOf(body)) {
    const std::string tag = tagOf(child);
    if (tag == "DL") hr = WalkList(child);
    else if (tag == "DD") hr = WalkEntry(child);
  }
  return hr;
}

// The fraction is taken before the count goes up, so with four lists and links to visit the steps
// are 0, 0.25, 0.5 and 0.75. Only a change in the whole percentage is passed on.
void TBookmarkFileReader::CountVisit() {
  if (!m_nToVisit) return;
  m_pHelper->setCurrentPercentageForPhase(m_nPhase, float(m_nVisited) / float(m_nToVisit));
  const int percent = int(m_pHelper->getCurrentGlobalPercentage());
  if (percent != m_nLastPercent) {
    m_nLastPercent = percent;
    ReportProgress(m_pProgress, 9, percent);
  }
  ++m_nVisited;
}

// The outermost list, at depth 0, stands for the file itself and makes no folder; a list below it
// begins one with the title waiting from an H3, or an empty title when none waits.
HRESULT TBookmarkFileReader::WalkList(IHTMLElement* list) {
  CountVisit();
  // Taken and cleared before the children are walked, or a nested list without its own H3 would
  // get this title too.
  const CString title = m_strPendingTitle;
  m_strPendingTitle.Empty();
  m_bTitlePending = false;
  if (m_nDepth > 0) {
    CString status;
    status.FormatMessage(IDS_BOOKMARK_FOLDER, static_cast<LPCSTR>(title));
    ReportProgress(m_pProgress, 1, 0, 0, status);
    if (m_pFolderBegins) m_pFolderBegins(m_pContext, title);
  }
  ++m_nDepth;
  HRESULT hr = S_OK;
  for (const auto& child : childrenOf(list)) {
    const std::string tag = tagOf(child);
    if (tag == "DT" || tag == "DD") hr = WalkEntry(child);
    else if (tag == "DL") hr = WalkList(child);
  }
  // Lowered before the test, so that it sees the same depth as the test at the start: a list that
  // began a folder also ends it, and the outermost list does neither.
  --m_nDepth;
  if (m_nDepth > 0 && m_pFolderEnds) m_pFolderEnds(m_pContext);
  if (m_nDepth == 1 && m_nToVisit) {
    CString status;
    status.LoadString(IDS_BOOKMARK_READING);
    ReportProgress(m_pProgress, 1, 0, 0, status);
  }
  return hr;
}

// The title waits in a member, not a local, so a folder's list may stand in the same entry as its
// H3 or in a later one, as when a DT holds the H3 and the next DD the DL.
HRESULT TBookmarkFileReader::WalkEntry(IHTMLElement* entry) {
  HRESULT hr = S_OK;
  for (const auto& child : childrenOf(entry)) {
    const std::string tag = tagOf(child);
    if (tag == "H3") {
      CComBSTR text;
      if (FAILED(child->get_innerText(&text))) continue;
      m_strPendingTitle = utf8(text).c_str();
      m_bTitlePending = true;
    } else if (tag == "DL") {
      hr = WalkList(child);
    } else if (tag == "A") {
      hr = WalkLink(child);
    }
  }
  return hr;
}

HRESULT TBookmarkFileReader::WalkLink(IHTMLElement* anchor) {
  CountVisit();
  CComQIPtr<IHTMLAnchorElement> link(anchor);
  CComBSTR href, text;
  if (!link || FAILED(link->get_href(&href)) || FAILED(anchor->get_innerText(&text))) return S_OK;
  std::string address = utf8(href);
  // Beyond 2080 bytes (520 * 4) an address is left out rather than cut, since a shortened one
  // would lead elsewhere.
  if (address.size() > kMaxPath * 4) return S_OK;
  if (!isImportable(address)) {
    TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "Bookmark (%1) left out: not a document address",
             address.substr(0, 80).c_str());
    return S_OK;
  }
  // Both strings live only for this call; a callback that keeps them must copy them.
  if (m_pLink) m_pLink(m_pContext, address.c_str(), utf8(text).c_str());
  return S_OK;
}
