// The printing engine: chapters through their contents page in the engine's browser, pages through their pagelets, waits on the message loop.
#include "Interface/Utils/CPrintingEngine.h"

#include <memory>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Main/TPageletContainerPrint.h"
#include "Interface/Utils/TBrowserPageSetup.h"
#include "Interface/Utils/TChapterModelToHtmlTocExporter.h"
#include "Os/UserInterface/CProgressPane.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TSystemInfo.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Html/WebBrowser.h"

namespace {

// Prints a page or a whole chapter, entered through print(), which returns only when the item is
// finished or given up. A chapter is exported as a contents page, loaded into a browser window and
// printed from its document-complete event; then its entries go back through print() one by one. A
// single page goes through a print container. Both paths wait in pumpMessages, a nested message
// loop that ends when m_bDone is set. m_bCancelled stops the job and m_bQuit marks that the
// program is closing. An installed answerer takes the place of the printing.
enum : UINT {
  kCancelText = 65,
  kStepFormat = 572,
  kTitle = 579,
  kCommentFormat = 581,
  kResourcesComment = 582,
};
constexpr UINT WM_DESTROY_BROWSER = WM_USER + 101;
constexpr UINT_PTR kWaitTimer = 7;
constexpr int kAnimation = 6;
constexpr int kPrintMode = 24;
// Any one of these flags means that the page can be read without the network.
constexpr DWORD kOffline = kDocLocalScheme | kDocInNetworkCache | kDocInFilterCache;

std::vector<CPrintingEngine::Call>& recorded() {
  static std::vector<CPrintingEngine::Call> calls;
  return calls;
}
CPrintingEngine::Answerer& answerer() {
  static CPrintingEngine::Answerer installed;
  return installed;
}
// Calls are recorded only while an answerer is installed.
void record(const char* what, TPageModel* item, int value) {
  if (answerer()) recorded().push_back({what, item, value});
}

CString loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Event addresses may arrive as a variant that points to another variant, so one level is
// unwrapped. Anything but a string gives an empty text.
CString urlText(const VARIANT* url) {
  if (!url) return CString();
  const VARIANT* value = url->vt == (VT_BYREF | VT_VARIANT) ? url->pvarVal : url;
  if (!value || value->vt != VT_BSTR || !value->bstrVal) return CString();
  return CString(tomelo::com::toUtf8(value->bstrVal).c_str());
}

}  // namespace

IMPLEMENT_DYNAMIC(CPrintingEngine, TWnd)

BEGIN_MESSAGE_MAP(CPrintingEngine, TWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_DESTROY_BROWSER, OnDestroyBrowser)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CPrintingEngine, TWnd)
  ON_EVENT(CPrintingEngine, CPrintingEngine::kBrowserId, 250, OnBeforeNavigate2,
           VTS_DISPATCH VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PBOOL)
  ON_EVENT(CPrintingEngine, CPrintingEngine::kBrowserId, 259, OnDocumentComplete, VTS_DISPATCH VTS_PVARIANT)
END_EVENTSINK_MAP()

CPrintingEngine::CPrintingEngine() {
  m_strCommentFormat = loaded(kCommentFormat);
  m_strResourcesComment = loaded(kResourcesComment);
  TPreferences("Interface").GetInt("GDI Minimum", m_nGdiMinimum);
}

CPrintingEngine::~CPrintingEngine() {
  delete m_pPageSetup;
  // OnDestroy empties this list, so only exporters it did not reach are deleted here.
  for (TChapterModelToHtmlTocExporter* exporter : m_exporters) delete exporter;
}

void CPrintingEngine::setAnswerer(Answerer answer) { answerer() = std::move(answer); }
const std::vector<CPrintingEngine::Call>& CPrintingEngine::calls() { return recorded(); }
void CPrintingEngine::clearCalls() { recorded().clear(); }

BOOL CPrintingEngine::Create(CWnd* parent, UINT id) {
  record("create", nullptr, int(id));
  // The rectangle lies outside the parent's client area, so the window counts as visible but is
  // not seen.
  return CWnd::Create(nullptr, "CPrintingEngine", WS_CHILD | WS_VISIBLE, CRect(-10, -10, 0, 0), parent, id);
}

int CPrintingEngine::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  m_pManager = new TPrintContainerManager;
  m_pManager->AddRef();
  return 0;
}

// This can run while pumpMessages is still waiting, since it dispatches any message. That is why
// m_pManager is set to null and tested again by the page printing.
void CPrintingEngine::OnDestroy() {
  record("destroy", nullptr, 0);
  hideProgress();
  if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) main->EnableWindow(TRUE);
  for (TChapterModelToHtmlTocExporter* exporter : m_exporters) delete exporter;
  m_exporters.clear();
  destroyBrowser();
  if (m_pManager) {
    m_pManager->destroyAllContainers();
    m_pManager->Release();
    m_pManager = nullptr;
  }
  TWnd::OnDestroy();
}

void CPrintingEngine::setUpper(int upper) {
  record("upper", nullptr, upper);
  m_nUpper = upper;
  if (m_pProgress) m_pProgress->SetUpper(short(upper));
}

void CPrintingEngine::step(int position) {
  record("step", nullptr, position);
  if (!m_pProgress) return;
  // The position can run past the planned total: step 4 of 3 is shown as 3 of 3.
  if (position > m_nUpper) position = m_nUpper;
  CString text;
  text.FormatMessage(static_cast<LPCSTR>(m_strStepFormat), position, m_nUpper);
  m_pProgress->SetStep(text);
  m_pProgress->SetPosition(short(position));
}

// Creates the pane on first use and reuses it afterwards. If creation fails, the job goes on
// without one, as the other progress methods accept a null pane. Showing the pane also counts as
// one step.
void CPrintingEngine::showProgress() {
  if (!m_pProgress) {
    m_pProgress = new CProgressPane;
    CWnd* main = AfxGetMainWnd();
    if (!m_pProgress->Create("CProgressPane", WS_CHILD, CRect(0, 0, 10, 10), main, 1)) {
      delete m_pProgress;
      m_pProgress = nullptr;
      return;
    }
  }
  m_strStepFormat = loaded(kStepFormat);
  m_pProgress->SetTitle(loaded(kTitle));
  m_pProgress->SetCancel(loaded(kCancelText));
  m_pProgress->SetStep(m_strStepFormat);
  m_pProgress->ChangeAnimation(kAnimation);
  m_pProgress->SetUpper(short(m_nUpper));
  ++m_nPosition;
  step(m_nPosition);
}

// Besides removing the pane, this resets the position, the total and m_bCancelled, so printPage
// calls it before and after its job.
void CPrintingEngine::hideProgress() {
  if (m_pProgress) {
    m_pProgress->DestroyWindow();
    delete m_pProgress;
    m_pProgress = nullptr;
  }
  m_nPosition = 0;
  m_nUpper = 1;
  m_bCancelled = false;
}

void CPrintingEngine::setComment(const CString& text) {
  if (m_pProgress) m_pProgress->SetComment(text);
}

void CPrintingEngine::setPrintingComment(const CString& title) {
  CString text;
  text.FormatMessage(static_cast<LPCSTR>(m_strCommentFormat), static_cast<LPCSTR>(title));
  setComment(text);
}

// Asks the pane for the user's cancel, so without a pane the answer is false. m_bCancelled is the
// engine's own flag, which also covers failures.
bool CPrintingEngine::isCancelled() { return m_pProgress && m_pProgress->IsProcessCanceled(); }

bool CPrintingEngine::print(TPageModel* item, int mode) {
  if (answerer()) {
    m_nMode = mode;
    record("print", item, mode);
    Answerer answer = answerer();  // a copy: the answerer may install another one
    return answer(item, mode);
  }
  if (!item || !m_hWnd) return false;
  if (!waitForResources() || isCancelled()) return false;
  // Holds the item while nested message loops run other code.
  TModelPtr<TPageModel> held(item);
  const bool printed = item->isKindOf(T_CHAPTER_MODEL_NAME) ? printChapter(item, mode) : printOnePage(item, mode);
  if (!printed) return false;
  // Reached only on success, so a failed item does not move the bar.
  setPrintingComment(item->getTitle());
  step(++m_nPosition);
  return true;
}

bool CPrintingEngine::printPage(TPageletContainerView* container, int mode) {
  hideProgress();
  setUpper(1);
  const bool printed = container && container->getPageModel() && print(container->getPageModel(), mode);
  hideProgress();
  return printed;
}

bool CPrintingEngine::printChapter(TPageModel* chapter, int mode) {
  if (!printThroughBrowser(chapter, mode) || m_bCancelled) return false;
  // The entries are added to the total once the contents page is printed: a total of 1 and a
  // chapter of 5 pages give 6. A chapter inside this one adds its own count when its turn comes.
  m_nUpper += static_cast<TChapterModel*>(chapter)->getPageCount();
  if (m_pProgress) m_pProgress->SetUpper(short(m_nUpper));
  step(m_nPosition);
  tldata::ReadTransaction reading;
  std::unique_ptr<TModelIterator> items(chapter->getPages());
  while (items && items->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(items->nextElement());
    if (isCancelled() || m_bCancelled || m_bQuit) return false;
    // The result is ignored, so one failed page does not end the chapter. Mode 1 prints without a
    // prompt, and an entry that is itself a chapter is expanded by print().
    if (auto* page = dynamic_cast<TPageModel*>(static_cast<TObjectModel*>(entry))) print(page, 1);
  }
  return !m_bQuit;
}

// A page that cannot be read without the network is skipped, as is one whose container never reports:
// the job goes on with the next page.
bool CPrintingEngine::printOnePage(TPageModel* page, int mode) {
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  const CString url = content ? TUrl(content->getUrl()).extendedUrlString(true) : CString();
  auto* container = dynamic_cast<TPageletContainerPrint*>(m_pManager ? m_pManager->getContainer(page) : nullptr);
  if (!container) return false;
  container->setArmed(true);
  container->setMode(kPrintMode);
  container->setLogicalPoint(CPoint(0, 0));
  container->setLogicalSize(CSize(10, 10));
  container->setLogicalSpace(10, 10);
  if (!container->Create(nullptr, "Page Container", WS_CHILD, CRect(0, 0, 10, 10), this, 0)) return false;
  // A container that already has its content prints at once, with no wait.
  if (container->isLoaded()) {
    container->printPage(this, mode);
    return true;
  }
  DWORD flags = 0;
  const CComBSTR wide(static_cast<LPCSTR>(url));
  if (!url.IsEmpty() && SUCCEEDED(CheckDocumentLocalAccessibility(wide, &flags)) && (flags & kOffline)) {
    // Cleared before the call, because the container is given the flag's address and may report at
    // any time from then on.
    m_bDone = false;
    container->loadAndPrint(&m_bDone, &m_bCancelled, this, mode);
    // On a timeout the container is stopped and released, yet the result below stays true unless
    // the job was cancelled, so the next page follows.
    if (!pumpMessages(kContainerWait) && !m_bQuit) {
      container->stopLoading();
      if (m_pManager) m_pManager->releaseContainer(container, nullptr);
    }
    return !m_bCancelled && !m_bQuit;
  }
  container->hideAndRelease();
  return true;
}

bool CPrintingEngine::printThroughBrowser(TPageModel* chapter, int mode) {
  m_nMode = mode;
  auto* exporter = new TChapterModelToHtmlTocExporter;
  // Listed before the export runs, so a failed exporter is also deleted later. Exporters stay
  // alive until the engine's window is destroyed.
  m_exporters.push_back(exporter);
  CString path;
  if (!exporter->exportChapter(chapter, path)) return false;
  // Emptied so that the new browser's first navigation sets the address to wait for.
  m_strExpectedUrl.Empty();
  // The previous chapter's browser may still be here if its destroy message has not been handled
  // yet.
  destroyBrowser();
  m_pBrowser = new CWnd;
  ++m_nBrowserNumber;
  if (!m_pBrowser->CreateControl(CLSID_WebBrowser, nullptr, WS_VISIBLE, CRect(-10, -10, 0, 0), this, kBrowserId)) {
    delete m_pBrowser;
    m_pBrowser = nullptr;
    return false;
  }
  delete m_pPageSetup;
  m_pPageSetup = new TBrowserPageSetup;
  m_pPageSetup->setPage(chapter);
  CComQIPtr<IWebBrowser2> browser(m_pBrowser->GetControlUnknown());
  // Reset before Navigate, since the events that set it can arrive from then on.
  m_bDone = false;
  // The browser opens addresses: the page's path as a file URL.
  const CString address = "file://" + path;
  if (!browser || FAILED(browser->Navigate(CComBSTR(static_cast<LPCSTR>(address)), nullptr, nullptr, nullptr, nullptr))) {
    m_bCancelled = true;
  } else if (!pumpMessages(kContentsWait) && !m_bQuit) {
    m_bCancelled = true;  // the contents page never came: the job stops
  }
  delete m_pPageSetup;
  m_pPageSetup = nullptr;
  return !m_bCancelled;
}

void CPrintingEngine::OnBeforeNavigate2(IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*, BOOL*) {
  // Only the first navigation counts. Frames in the page raise this event too and must not replace
  // the address.
  if (m_strExpectedUrl.IsEmpty()) m_strExpectedUrl = urlText(url);
}

void CPrintingEngine::OnDocumentComplete(IDispatch* from, VARIANT* url) {
  // Frames also report completion; only the contents page itself starts the printing.
  if (m_strExpectedUrl.IsEmpty() || urlText(url).CompareNoCase(m_strExpectedUrl) != 0) return;
  // Mode 1 prints silently, mode 2 shows the print dialog and any other mode leaves the choice to
  // the browser.
  const OLECMDEXECOPT option =
      m_nMode == 1 ? OLECMDEXECOPT_DONTPROMPTUSER : (m_nMode == 2 ? OLECMDEXECOPT_PROMPTUSER : OLECMDEXECOPT_DODEFAULT);
  if (m_pPageSetup) m_pPageSetup->begin();
  CComQIPtr<IWebBrowser2> browser(m_pBrowser ? m_pBrowser->GetControlUnknown() : nullptr);
  const HRESULT result = browser ? browser->ExecWB(OLECMDID_PRINT, option, nullptr, nullptr) : E_FAIL;
  if (m_pPageSetup) m_pPageSetup->end();
  // Cancelling the print dialog stops the whole job, just like a failure. In mode 2 the progress
  // pane appears only after the dialog was accepted.
  if (FAILED(result) || result == OLECMDERR_E_CANCELED) m_bCancelled = true;
  else if (m_nMode == 2) showProgress();
  // Set after a failure as well, so that the wait ends; the caller then sees m_bCancelled. The
  // browser is destroyed by a posted message because it is still inside its own event here.
  m_bDone = true;
  (void)from;
  // Tagged with this browser's number: a later chapter's browser may be printing when the message arrives.
  PostMessage(WM_DESTROY_BROWSER, WPARAM(m_nBrowserNumber), 0);
}

LRESULT CPrintingEngine::OnDestroyBrowser(WPARAM number, LPARAM) {
  // If chapter 1's message arrives when browser 2 is in use, the numbers differ and browser 2
  // stays.
  if (int(number) == m_nBrowserNumber) destroyBrowser();
  return 0;
}

void CPrintingEngine::destroyBrowser() {
  if (!m_pBrowser) return;
  CWnd* browser = m_pBrowser;
  // Cleared before the window is destroyed, so a nested call finds nothing to destroy twice.
  m_pBrowser = nullptr;
  if (browser->m_hWnd) browser->DestroyWindow();
  delete browser;
}

// Blocks until enough resources are free, testing every two seconds, and returns false only if the
// user cancels. A pane that was already up is left in place.
bool CPrintingEngine::waitForResources() {
  if (TSystemInfo::GetFreeSystemResources(1) >= m_nGdiMinimum) return true;
  const bool shown = !m_pProgress;
  if (shown) showProgress();
  setComment(m_strResourcesComment);
  while (TSystemInfo::GetFreeSystemResources(1) < m_nGdiMinimum) {
    if (isCancelled()) return false;
    Sleep(2000);
  }
  if (shown) hideProgress();
  return true;
}

bool CPrintingEngine::pumpMessages(DWORD timeout) {
  const DWORD start = tomelo::gui::tickCount();
  // The timer makes sure that a message arrives by the timeout; without it WaitMessage could sleep
  // on when nothing else happens.
  SetTimer(kWaitTimer, timeout, nullptr);
  bool timedOut = false;
  while (!m_bDone && !timedOut) {
    MSG msg;
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (tomelo::gui::tickCount() - start >= timeout) timedOut = true;
      else ::WaitMessage();
      continue;
    }
    // WM_QUIT is posted again so that the outer message loop also receives it and the program can
    // close.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(int(msg.wParam));
      m_bCancelled = true;
      m_bQuit = true;
      break;
    }
    // A cancel only sets the flag; the loop runs on until the work reports or the time is up.
    if (isCancelled()) m_bCancelled = true;
    CWnd* main = AfxGetMainWnd();
    // The main window sees each message first, so its keyboard shortcuts still work during the
    // wait.
    if (!main || !main->PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    // Tested after each message too, because a steady stream of messages would never reach the
    // test on an empty queue.
    if (!m_bDone && tomelo::gui::tickCount() - start >= timeout) timedOut = true;
  }
  // A dispatched message may have destroyed the window, and its timer with it.
  if (m_hWnd) KillTimer(kWaitTimer);
  return m_bDone && !m_bQuit;
}
