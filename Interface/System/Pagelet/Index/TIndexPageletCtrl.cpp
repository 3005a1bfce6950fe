// The index and thesaurus pagelets: their five stacked views, the start, cancel and end of a search, and the found pages and page states the search posts.
#include "Interface/System/Pagelet/Index/TIndexPageletCtrl.h"

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TPageModel.h"
#include "Interface/System/Pagelet/CTlIndexToc.h"
#include "Interface/System/Pagelet/CTlThesaurusToc.h"
#include "Interface/System/Pagelet/Index/TIndexSearchThread.h"
#include "Interface/System/Pagelet/Index/TIndexSearchView.h"
#include "Os/Utils/TTomeloKeyController.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Mfc/WinApp.h"

namespace {
// Builds the pagelet's views on the first load and runs at most one search at a time on a worker
// thread. A request message fills a thread object and starts it; the thread posts its progress,
// found pages and end back to the control's window, whose handlers own the strings and records
// they receive. A non-null m_searchThread marks the running search and blocks a second request
// until the end message or the window's destruction clears it. The thesaurus class swaps the
// objects made and the tree's id.
constexpr DWORD kVersion = 0x10000;
constexpr UINT kStatusTextMessage = WM_USER + 1, kStatusProgressMessage = WM_USER + 2;
}  // namespace

IMPLEMENT_DYNCREATE(TIndexPageletCtrl, TPageletCtrl)
IMPLEMENT_DYNCREATE(TThesaurusPageletCtrl, TIndexPageletCtrl)

BEGIN_MESSAGE_MAP(TIndexPageletCtrl, TPageletCtrl)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(kSearchStartedMessage, OnSearchStarted)
ON_MESSAGE(kSearchReservedMessage, OnNothing)
ON_MESSAGE(kSearchStatusMessage, OnSearchStatus)
ON_MESSAGE(kSearchProgressMessage, OnSearchProgress)
ON_MESSAGE(WM_USER + 7, OnNothing)
ON_MESSAGE(kSearchRequestMessage, OnSearchRequest)
ON_MESSAGE(kSearchCancelMessage, OnSearchCancel)
ON_MESSAGE(kSearchClearMessage, OnSearchClear)
ON_MESSAGE(kSearchFoundMessage, OnPageFound)
ON_MESSAGE(kSearchEndedMessage, OnSearchEnded)
ON_MESSAGE(kSearchStateMessage, OnPageState)
ON_MESSAGE(WM_USER + 14, OnNothing)
END_MESSAGE_MAP()

TIndexPageletCtrl::~TIndexPageletCtrl() {
  clearList(m_searchablePages);
  clearList(m_unsearchablePages);
}

int TIndexPageletCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (TPageletCtrl::OnCreate(cs) == -1) return -1;
  clearList(m_searchablePages);
  clearList(m_unsearchablePages);
  return 0;
}

void TIndexPageletCtrl::OnDestroy() {
  TPageletCtrl::OnDestroy();
  // The member is nulled first, so OnSearchEnded finds no thread if an end message is still
  // handled. cancel must come before detach: once detached, the object belongs to its own thread
  // and may vanish.
  if (TIndexSearchThread* thread = std::exchange(m_searchThread, nullptr)) {
    BeginWaitCursor();
    thread->cancel();
    EndWaitCursor();
    // Not awaited: the thread frees its own object at its end.
    thread->detach();
  }
  clearList(m_searchablePages);
  clearList(m_unsearchablePages);
}

void TIndexPageletCtrl::DoPropExchange(CPropExchange* px) {
  // ExchangeVersion takes the major version in the high word and the minor in the low one, so
  // 0x10000 is 1.0.
  ExchangeVersion(px, kVersion);
  TPageletCtrl::DoPropExchange(px);
}

HRESULT TIndexPageletCtrl::Load() {
  if (!m_viewsCreated) buildViews();
  SetLoaded(1);
  ReportResult(0);
  return S_OK;
}

TIndexSearchView* TIndexPageletCtrl::makeSearchView() { return new TIndexSearchView(this, m_pageModel); }
TIndexStatusView* TIndexPageletCtrl::makeStatusView() { return new TIndexStatusView(this); }
TIndexSearchThread* TIndexPageletCtrl::makeThread() { return new TIndexSearchThread; }
CTlTreeTocWnd* TIndexPageletCtrl::makeTree() { return new CTlIndexToc(m_pageModel); }

TIndexSearchView* TThesaurusPageletCtrl::makeSearchView() { return new TThesaurusSearchView(this, m_pageModel); }
TIndexStatusView* TThesaurusPageletCtrl::makeStatusView() { return new TThesaurusStatusView(this); }
TIndexSearchThread* TThesaurusPageletCtrl::makeThread() { return new TThesaurusSearchThread; }
CTlTreeTocWnd* TThesaurusPageletCtrl::makeTree() { return new CTlThesaurusToc(m_pageModel); }

CRect TIndexPageletCtrl::placeChild(TWnd* child, const CRect& logical) {
  // The child's logical space gets the same extent as its size: CRect(3, 3, 397, 155) gives origin
  // (3, 3) and 394 by 152 for both. The returned rectangle is in device units, for Create.
  child->setLogicalPoint(logical.TopLeft());
  child->setLogicalSize(logical.Size());
  child->setLogicalSpace(logical.Width(), logical.Height());
  return LPtoDP(logical);
}

// Callers store the pointer only on true; after false it must not be touched. The background comes
// from the window two levels up, if there is one.
bool TIndexPageletCtrl::addView(TWnd* view, const CRect& logical, LPCSTR title, UINT id) {
  const CRect device = placeChild(view, logical);
  if (!view->Create(nullptr, title, WS_CHILD, device, this, id)) return false;  // the view went with its window
  addChild(view);
  if (CWnd* parent = GetParent()) if (CWnd* back = parent->GetParent()) view->put_BackgroundWnd(back->m_hWnd);
  CClientDC dc(this);
  OnPrepareDC(&dc);
  view->logicalResizeAndPos(&dc);
  return true;
}

// The views are created with WS_CHILD but not WS_VISIBLE, and those wanted at load are shown at
// the end. One that cannot be created leaves its member null while the others go on, hence the
// null tests in the handlers.
void TIndexPageletCtrl::buildViews() {
  const CRect r = GetPageletLogicalRect();
  const int w = r.Width(), h = r.Height();
  TIndexSearchView* search = makeSearchView();
  if (addView(search, CRect(3, 3, w - 3, 155), "Search View", 17354)) m_searchView = search;
  TIndexStatusView* status = makeStatusView();
  if (addView(status, CRect(0, 0, w, 50), "Status View", 0)) {
    m_statusView = status;
    m_statusView->ShowWindow(SW_HIDE);
  }
  auto* result = new TIndexResultReportView(this);
  result->setPageModel(dynamic_cast<TChapterModel*>(static_cast<TPageModel*>(m_pageModel)));
  if (addView(result, CRect(0, 0, w, 30), "Result Report View", 0)) m_resultReportView = result;
  CTlTreeTocWnd* tree = makeTree();
  const CRect device = placeChild(tree, CRect(3, 3, w - 3, h - 3));
  if (tree->Create(AfxRegisterWndClass(0), nullptr, WS_CHILD, device, this, treeId())) {
    m_tree = tree;
    addChild(m_tree);
    SetResizable(m_tree->m_hWnd);
  }
  auto* info = new TIndexInfoReportView(this);
  if (addView(info, CRect(0, 0, w, 90), "Info Report View", 0)) m_infoReportView = info;
  // Set even if a view failed, so that another Load does not build a second set beside the first.
  m_viewsCreated = true;
  if (m_searchView) showView(m_searchView->m_hWnd);
  auto* chapter = dynamic_cast<TChapterModel*>(static_cast<TPageModel*>(m_pageModel));
  if (m_resultReportView && chapter && chapter->getPageCount() > 0) showView(m_resultReportView->m_hWnd);
  if (m_tree) showView(m_tree->m_hWnd);
}

// Gives back the reference listPage took for each entry. The caller's pointer is null before the
// first release, and a second call does nothing, so OnDestroy and the destructor can both clear.
void TIndexPageletCtrl::clearList(TPtrArray*& list) {
  TPtrArray* gone = std::exchange(list, nullptr);
  if (!gone) return;
  for (int i = 0; i < int(gone->GetSize()); ++i) static_cast<TPageModel*>(gone->GetAt(i))->release();
  delete gone;
}

// The list is made with its first page, so null means that none was reported. A page reported
// twice gets one entry and one reference, matching the single release in clearList.
void TIndexPageletCtrl::listPage(TPtrArray*& list, TPageModel* page) {
  if (!list) list = new TPtrArray;
  if (list->contains(page)) return;
  page->addRef();
  list->add(page);
}

BOOL TIndexPageletCtrl::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYDOWN && msg->message <= WM_KEYLAST) {
    if (m_searchView && m_searchView->m_hWnd && m_searchView->PreTranslateMessage(msg)) return TRUE;
    if (m_tree && m_tree->m_hWnd && m_tree->PreTranslateMessage(msg)) return TRUE;
    if (TTomeloKeyController::IsProhibitedAccel(msg)) {
      // AfxGetApp answers for the current module state, so the application's is put in place
      // first; the macro restores the former one when the block ends.
      AFX_MANAGE_STATE(AfxGetAppModuleState());
      CWinApp* app = AfxGetApp();
      CWnd* main = app ? app->GetMainWnd() : nullptr;
      if (main && main->PreTranslateMessage(msg)) return TRUE;
    }
  }
  // IsDialogMessage handles Tab and arrow keys and dispatches what it takes, so TRUE must prevent
  // a second dispatch.
  if (m_hWnd && ::IsDialogMessage(m_hWnd, msg)) return TRUE;
  return TPageletCtrl::PreTranslateMessage(msg);
}

LRESULT TIndexPageletCtrl::OnSearchStarted(WPARAM, LPARAM) {
  if (m_statusView && !m_statusView->IsWindowVisible()) showView(m_statusView->m_hWnd);
  return 0;
}

LRESULT TIndexPageletCtrl::OnSearchStatus(WPARAM wParam, LPARAM) {
  // The handler owns this BSTR and frees it on every path. The status view gets its own copy,
  // freed here only if the post fails.
  BSTR text = reinterpret_cast<BSTR>(wParam);
  if (m_statusView && m_statusView->ready()) {
    BSTR copy = ::SysAllocString(text ? text : u"");
    if (!m_statusView->PostMessage(kStatusTextMessage, WPARAM(copy), 0)) ::SysFreeString(copy);
  }
  ::SysFreeString(text);
  return 0;
}

LRESULT TIndexPageletCtrl::OnSearchProgress(WPARAM wParam, LPARAM) {
  if (m_statusView && m_statusView->ready()) m_statusView->PostMessage(kStatusProgressMessage, wParam, 0);
  return 0;
}

LRESULT TIndexPageletCtrl::OnSearchRequest(WPARAM wParam, LPARAM) {
  // Owned from here, so an early return frees it too. A request that comes during a search is
  // dropped.
  std::unique_ptr<TIndexSearchRequest> request(reinterpret_cast<TIndexSearchRequest*>(wParam));
  TModelPtr<TBookModel> book;
  if (m_pageModel) book.Attach(m_pageModel->getBook());
  if (!request || !book || m_searchThread) return 0;
  TIndexSearchThread* thread = makeThread();
  thread->m_index = static_cast<TPageModel*>(m_pageModel);
  thread->m_book = book;
  thread->m_window = m_hWnd;
  thread->m_query = request->query;
  thread->m_matchCase = request->matchCase;
  thread->m_wholeWord = request->wholeWord;
  thread->m_titlesAndTexts = request->titlesAndTexts;
  thread->m_annotations = request->annotations;
  if (m_searchView) m_searchView->enableSearch(false);
  if (m_resultReportView) hideView(m_resultReportView->m_hWnd);
  if (m_infoReportView) hideView(m_infoReportView->m_hWnd);
  clearList(m_searchablePages);
  clearList(m_unsearchablePages);
  if (!thread->start()) {
    // A thread never made is ours to delete; one that never took the search frees itself.
    if (!thread->m_hThread) delete thread;
    if (m_searchView) m_searchView->enableSearch(true);
    return 0;
  }
  // Setting it after start is early enough: the thread only posts to this window, so OnSearchEnded
  // cannot run before this handler returns, however short the search.
  m_searchThread = thread;
  return 0;
}

LRESULT TIndexPageletCtrl::OnSearchCancel(WPARAM, LPARAM) {
  if (!m_searchThread) return 0;
  BeginWaitCursor();
  // Only asks for the stop. The member stays set until OnSearchEnded, so new requests are refused
  // while the search winds down.
  m_searchThread->cancel();
  EndWaitCursor();
  return 0;
}

LRESULT TIndexPageletCtrl::OnSearchClear(WPARAM, LPARAM) {
  for (TWnd* view : {static_cast<TWnd*>(m_statusView), static_cast<TWnd*>(m_resultReportView),
                     static_cast<TWnd*>(m_infoReportView)})
    if (view) hideView(view->m_hWnd);
  return 0;
}

// Found pages join the chapter here, on the window's thread. The record carries a reference to the
// index and one to the page, both given back even if the index is no chapter.
LRESULT TIndexPageletCtrl::OnPageFound(WPARAM wParam, LPARAM) {
  std::unique_ptr<TIndexFoundPage> found(reinterpret_cast<TIndexFoundPage*>(wParam));
  if (!found) return 0;
  if (auto* chapter = dynamic_cast<TChapterModel*>(found->index)) chapter->addPage(found->page, found->add);
  if (found->index) found->index->release();
  if (found->page) found->page->release();
  return 0;
}

LRESULT TIndexPageletCtrl::OnPageState(WPARAM wParam, LPARAM) {
  std::unique_ptr<TIndexPageState> state(reinterpret_cast<TIndexPageState*>(wParam));
  if (!state || !state->page) return 0;
  listPage(state->state ? m_searchablePages : m_unsearchablePages, state->page);
  state->page->release();
  return 0;
}

LRESULT TIndexPageletCtrl::OnSearchEnded(WPARAM, LPARAM) {
  // The thread posts this message before it leaves its loop and may still be running, so its
  // handle is awaited before the object is deleted. m_bAutoDelete is FALSE here, which leaves the
  // deletion to this handler.
  if (TIndexSearchThread* thread = std::exchange(m_searchThread, nullptr)) {
    ::WaitForSingleObject(thread->m_hThread, INFINITE);
    delete thread;
  }
  if (m_statusView) hideView(m_statusView->m_hWnd);
  if (m_searchView) m_searchView->enableSearch(true);
  if (m_resultReportView) {
    showView(m_resultReportView->m_hWnd);
    m_resultReportView->Invalidate();
  }
  // Either list is enough: after a search with 5 searchable and 0 unsearchable pages the info view
  // appears with the text for none.
  const bool listed = (m_searchablePages && m_searchablePages->GetSize() > 0) ||
                      (m_unsearchablePages && m_unsearchablePages->GetSize() > 0);
  if (listed && m_infoReportView) {
    showView(m_infoReportView->m_hWnd);
    m_infoReportView->Invalidate();
  }
  return 0;
}

BOOL TIndexPageletCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  // A double click in a tree with id 1 stops here with result 0. Where treeId() is 0 the test
  // fails and the base class decides.
  if (header && header->idFrom == 1 && header->code == UINT(NM_DBLCLK) && treeId() == 1) {
    if (result) *result = 0;
    return TRUE;
  }
  return TPageletCtrl::OnNotify(wParam, lParam, result);
}
