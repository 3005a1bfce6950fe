// TChapterPageletCtrl: the pagelet of a chapter page: its tool bar on top, the chapter's table of contents in the
// middle and the book's banner at the bottom.
#include "Interface/System/Pagelet/TChapterPageletCtrl.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TPageModel.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/CTlChapterToc.h"
#include "Interface/System/Pagelet/TChapterToolbar.h"
#include "Interface/Modes/TBrandingView.h"
#include "Interface/Utils/CResInfo.h"

namespace {

constexpr DWORD kVersion = 0x10000;
constexpr char kSurfBook[] = "surfBook";
// The banner takes the bottom tenth of the pagelet, the table of contents a tenth less of what the tool bar leaves.
constexpr double kBannerShare = 0.1;
// The book browser's look record: the banner's transparent colour, a 32-bit value.
constexpr DWORD kBrowserRecordAlphaAt = 8;

bool newChapterAllowed(TPageModel* page) {
  TModelPtr<TBookModel> book;
  if (page) book.Attach(page->getBook());
  if (isModifyProtected(book)) return false;
  return !isSystemBook(book) || book->getIdentifier() == kSurfBook;
}

}  // namespace

IMPLEMENT_DYNCREATE(TChapterPageletCtrl, TPageletCtrl)

BEGIN_MESSAGE_MAP(TChapterPageletCtrl, TPageletCtrl)
  ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()

BEGIN_INTERFACE_MAP(TChapterPageletCtrl, TPageletCtrl)
  INTERFACE_PART(TChapterPageletCtrl, IID_IPageletToolBarControl, PageletToolBarControl)
  INTERFACE_PART(TChapterPageletCtrl, IID_IChapterPageletExtension, ChapterPageletExtension)
END_INTERFACE_MAP()

TChapterPageletCtrl::TChapterPageletCtrl() : m_created(0) {}

TChapterPageletCtrl::~TChapterPageletCtrl() = default;

BOOL TChapterPageletCtrl::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_toc && m_toc->GetSafeHwnd())
    return m_toc->PreTranslateMessage(msg);
  if (msg && m_hWnd && ::IsDialogMessage(m_hWnd, msg)) return TRUE;
  return TPageletCtrl::PreTranslateMessage(msg);
}

void TChapterPageletCtrl::DoPropExchange(CPropExchange* px) {
  ExchangeVersion(px, kVersion);
  TPageletCtrl::DoPropExchange(px);
}

HRESULT TChapterPageletCtrl::OnNewBackWnd(HWND background) {
  m_backgroundWnd = background;
  if (!m_created)
    Load();
  else if (m_toolBar)
    m_toolBar->put_BackgroundWnd(background);
  if (m_banner) static_cast<TWnd*>(m_banner)->put_BackgroundWnd(background);  // only a branding view is kept here
  return S_OK;
}

HRESULT TChapterPageletCtrl::Load() {
  if (!m_created) {
    CreateToc();
    CreateToolBar();
    CreateBanner();
    m_created = 1;
    if (m_toc) showView(m_toc->m_hWnd);
    if (m_banner) showView(m_banner->m_hWnd);
  }
  if (m_toolBar && m_backgroundWnd) m_toolBar->put_BackgroundWnd(m_backgroundWnd);
  SetLoaded(1);
  ReportResult(0);
  return S_OK;
}

CRect TChapterPageletCtrl::placeChild(TWnd* child, const CRect& logical) {
  child->setLogicalPoint(logical.TopLeft());
  child->setLogicalSize(logical.Size());
  child->setLogicalSpace(logical.Width(), logical.Height());
  return LPtoDP(logical);
}

void TChapterPageletCtrl::CreateToc() {
  const CRect r = GetPageletLogicalRect();
  const int bottom = r.bottom - int((r.bottom - r.top - TOOLBAR_HEIGHT) * kBannerShare);
  auto* toc = new CTlChapterToc(m_pageModel);  // deletes itself with its window
  const CRect device = placeChild(toc, CRect(r.left, r.top + TOOLBAR_HEIGHT, r.right, bottom));
  if (!toc->Create(AfxRegisterWndClass(0), "CTlChapterToc", WS_CHILD, device, this, 0)) return;
  m_toc = toc;
  insertChildAt(m_toc, childCount());
  SetResizable(m_toc->m_hWnd);
}

void TChapterPageletCtrl::CreateToolBar() {
  if (m_toolBar) {
    // Made for the host before the first load: it serves the table of contents made since.
    if (!m_toolBar->getToc() && m_toc) m_toolBar->setToc(m_toc);
    return;
  }
  const CRect r = GetPageletLogicalRect();
  auto* bar = new TChapterToolbar;  // deletes itself with its window
  bar->setToc(m_toc);
  const CRect device = placeChild(bar, CRect(r.left, r.top, r.right, r.top + TOOLBAR_HEIGHT));
  if (!bar->Create(AfxRegisterWndClass(0), nullptr, WS_CHILD, device, this, 0)) return;
  m_toolBar = bar;
  insertChildAt(m_toolBar, 0);
  if (m_backgroundWnd) m_toolBar->put_BackgroundWnd(m_backgroundWnd);
  m_toolBar->enableNewChapter(newChapterAllowed(m_pageModel));
}

// The book's banner in the bottom tenth; its transparent colour is the book browser record's at byte 8. A banner
// whose control cannot be made is left out.
void TChapterPageletCtrl::CreateBanner() {
  const CRect r = GetPageletLogicalRect();
  TModelPtr<TBookModel> book;
  if (m_pageModel) book.Attach(m_pageModel->getBook());
  auto* banner = new TTocBrandingView("", book);  // deletes itself with its window
  const CRect device = placeChild(banner, CRect(r.left, r.bottom - int((r.bottom - r.top) * kBannerShare), r.right, r.bottom));
  // Its control is hosted by the program's control container, as every control the program shows.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  if (!banner->Create(nullptr, "TocBrandingView", WS_CHILD, device, this, 0)) return;
  {
    CResDataInfo record("BOOK_BROWSER");
    record.LoadInfo();
    if (const BYTE* data = record.GetData(kBrowserRecordAlphaAt + 4)) {
      const BYTE* at = data + kBrowserRecordAlphaAt;
      banner->setAlphaColor(COLORREF(at[0] | at[1] << 8 | at[2] << 16 | DWORD(at[3]) << 24));
    }
    record.FreeInfo();
  }
  m_banner = banner;
  insertChildAt(banner, childCount());
  if (m_backgroundWnd) banner->put_BackgroundWnd(m_backgroundWnd);
}

// ---- interface parts ----

#define CHAPTER_PART_UNKNOWN(localClass)                                                        \
  STDMETHODIMP TChapterPageletCtrl::X##localClass::QueryInterface(REFIID iid, void** ppv) {    \
    METHOD_PROLOGUE_EX(TChapterPageletCtrl, localClass)                                        \
    return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));                                  \
  }                                                                                            \
  STDMETHODIMP_(ULONG) TChapterPageletCtrl::X##localClass::AddRef() {                          \
    METHOD_PROLOGUE_EX(TChapterPageletCtrl, localClass)                                        \
    return pThis->ExternalAddRef();                                                            \
  }                                                                                            \
  STDMETHODIMP_(ULONG) TChapterPageletCtrl::X##localClass::Release() {                         \
    METHOD_PROLOGUE_EX(TChapterPageletCtrl, localClass)                                        \
    return pThis->ExternalRelease();                                                           \
  }

CHAPTER_PART_UNKNOWN(PageletToolBarControl)
CHAPTER_PART_UNKNOWN(ChapterPageletExtension)

STDMETHODIMP TChapterPageletCtrl::XPageletToolBarControl::get_ToolBarVisible(LONG* visible) {
  METHOD_PROLOGUE_EX(TChapterPageletCtrl, PageletToolBarControl)
  if (!visible) return E_INVALIDARG;
  *visible = pThis->m_toolBar ? pThis->m_toolBar->isVisible() : 0;
  return S_OK;
}

STDMETHODIMP TChapterPageletCtrl::XPageletToolBarControl::HideToolBar() {
  METHOD_PROLOGUE_EX(TChapterPageletCtrl, PageletToolBarControl)
  if (pThis->m_banner) pThis->m_banner->RedrawWindow();
  if (!pThis->m_toolBar) return S_FALSE;
  return pThis->hideView(pThis->m_toolBar->m_hWnd) ? S_OK : S_FALSE;
}

STDMETHODIMP TChapterPageletCtrl::XPageletToolBarControl::ShowToolBar() {
  METHOD_PROLOGUE_EX(TChapterPageletCtrl, PageletToolBarControl)
  pThis->CreateToolBar();
  if (pThis->m_banner) pThis->m_banner->RedrawWindow();
  if (!pThis->m_toolBar) return S_FALSE;
  return pThis->showView(pThis->m_toolBar->m_hWnd) ? S_OK : S_FALSE;
}

STDMETHODIMP TChapterPageletCtrl::XChapterPageletExtension::Extend() {
  METHOD_PROLOGUE_EX(TChapterPageletCtrl, ChapterPageletExtension)
  if (pThis->m_toc) pThis->m_toc->DeleteSelection();
  return S_OK;
}
