// The print container: loaded hidden, it prints its page when the pagelet reports success and then gives itself back.
#include "Interface/Main/TPageletContainerPrint.h"

#include "Interface/Utils/CPrintingEngine.h"
#include "Interface/Utils/TBrowserPageSetup.h"

namespace {
// Loads a pagelet without showing it, prints its page and reports the outcome through two flags
// owned by the caller. loadAndPrint stores the flags and arms the container, OnReportResult turns
// a successful report into a print message, and OnPrintLoaded prints and hands the container back
// to its manager.
constexpr UINT kLoadingComment = 299;
}

IMPLEMENT_DYNAMIC(TPageletContainerPrint, TPageletContainerView)

BEGIN_MESSAGE_MAP(TPageletContainerPrint, TPageletContainerView)
  ON_WM_TIMER()
  ON_MESSAGE(WM_PAGELET_PRINT_LOADED, OnPrintLoaded)
END_MESSAGE_MAP()

TPageletContainerPrint::TPageletContainerPrint(TPageletContainerManager* manager)
    : TPageletContainerView(manager), m_pPageSetup(new TBrowserPageSetup) {}

TPageletContainerPrint::~TPageletContainerPrint() { delete m_pPageSetup; }

// done and failed must outlive the load: they are kept as bare pointers and written from the later
// callbacks.
HRESULT TPageletContainerPrint::loadAndPrint(bool* done, bool* failed, CPrintingEngine* engine, int mode) {
  m_pDone = done;
  m_pFailed = failed;
  m_pEngine = engine;
  m_nPrintMode = mode;
  m_bArmed = true;
  if (mode == 2 && engine) {
    CString comment;
    comment.LoadString(kLoadingComment);
    m_bProgressShown = true;
    engine->showProgress();
    engine->setComment(comment);
  }
  return HRESULT(OnLoadPagelet(0, 0));
}

LONG TPageletContainerPrint::OnReportResult(HRESULT result) {
  if (m_bArmed) {
    // S_OK alone prints. S_FALSE takes the other branch and leaves failed at false, while E_FAIL,
    // being negative, sets it to true.
    if (result == S_OK) {
      // Sent, not posted, so the printing is over before done is set below.
      SendMessage(WM_PAGELET_PRINT_LOADED, 0, 0);
    } else {
      if (m_pFailed) *m_pFailed = result < 0;
      if (m_pManager) m_pManager->releaseContainer(this, nullptr);
      if (m_hWnd) PostMessage(WM_PAGELET_PURGE_IDLE, 0, 0);
    }
    m_bArmed = false;
  }
  if (m_pDone) *m_pDone = true;
  return 0;
}

LRESULT TPageletContainerPrint::OnPrintLoaded(WPARAM, LPARAM) {
  if (m_bProgressShown && m_pEngine) {
    m_pEngine->hideProgress();
    m_bProgressShown = false;
  }
  const HRESULT result = printPage(m_pEngine, m_nPrintMode);
  if (m_pFailed) *m_pFailed = result < 0;
  OnTimer(kGiveBackTimer);
  return result;
}

HRESULT TPageletContainerPrint::printPage(CPrintingEngine* engine, int mode) {
  // begin and end must stay paired, so a missing pagelet or a failed print still reaches end.
  m_pPageSetup->begin(getPageModel());
  HRESULT result = E_FAIL;
  if (m_pPagelet) {
    result = m_pPagelet->PrintPage(mode);
    if (SUCCEEDED(result) && mode == 2 && engine) engine->showProgress();
  }
  m_pPageSetup->end();
  return result;
}

void TPageletContainerPrint::OnTimer(UINT_PTR id) {
  if (id == kGiveBackTimer && m_pManager) m_pManager->releaseContainer(this, nullptr);
}

TPageletContainerView* TPrintContainerManager::createContainer() { return new TPageletContainerPrint(this); }
