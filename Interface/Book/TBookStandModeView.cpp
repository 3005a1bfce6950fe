// The book stand's view: the case selector at the view's origin, the open book beside it, the book's selection
// reduced by a click, the drag feedback of books over the stand and the bookcase commands.
#include "Interface/Book/TBookStandModeView.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Interface/Book/TBrowserModeCommands.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Modes/TBrandingView.h"
#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Os/UserInterface/CDib.h"

// The stand view adds a case selector, branding views and book drag feedback to the shared browser
// mode view. Its constructor reads the layout record, and OnCreate then lets the base make the
// browser and arrow band before it adds the selector and the branding around them. Bookcase
// commands do not touch the selector here; they set the case on the shared context model.
// OnDestroy stores the selection before the base teardown and frees the branding last.
IMPLEMENT_DYNCREATE(TBookStandModeView, TBrowserModeView)

BEGIN_MESSAGE_MAP(TBookStandModeView, TBrowserModeView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_COMMAND_RANGE(40017, 40023, OnSelectBookCase)
  ON_COMMAND(40024, NextBookCase)
  ON_COMMAND(40025, PrevBookCase)
  TAVU_BROWSER_MODE_COMMANDS()
END_MESSAGE_MAP()

namespace {
DWORD gHelpIDs[] = {0xE900, 0x80000002u, 0, 0};
TContextModel* context() { return TContextModel::gContext; }
}  // namespace

TBookStandModeView::TBookStandModeView() {
  m_nViewID = 302;
  m_nTitleID = 501;
  m_nViewMode = 2;
  m_pHelpIDs = gHelpIDs;
  // The record is read this early because OnCreate and createBranding use the browser area and
  // arrow rectangles it fills.
  loadResources("BOOKSTAND_MODE");
}

TBookStandModeView::~TBookStandModeView() = default;

int TBookStandModeView::caseCount() { return TCaseSelector::gCount; }

int TBookStandModeView::OnCreate(LPCREATESTRUCT cs) {
  // A nonzero result, such as -1 without a book controller, ends creation before any
  // stand-specific child exists.
  if (const int result = TBrowserModeView::OnCreate(cs)) return result;
  {
    CClientDC dc(this);
    setDCMappingMode(&dc);
    const int* layout = TCaseSelectorView::gLayout;
    auto* selector = new TCaseSelectorView;
    addChild(selector);
    // Each side of the logical space is kept at 1 or more, so a layout of 0 by 300 becomes 1 by
    // 300.
    selector->setLogicalSpace(std::max(1, layout[2]), std::max(1, layout[3]));
    selector->setLogicalSize(CSize(layout[0], layout[1]));
    selector->setLogicalPoint(CPoint(0, 0));
    if (selector->Create(nullptr, "TCaseSelectorView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), this,
                         kCaseSelectorId)) {
      selector->logicalResizeAndPos(&dc);
      m_pCaseSelector = selector;
    } else {
      // The selector joined the child list before its window was made, so it must leave the list
      // before it is deleted. The view still opens, with m_pCaseSelector null.
      removeChild(selector);
      delete selector;
    }
    createBranding(&dc);
  }
  if (m_pCaseSelector) m_pCaseSelector->createSelector(nullptr, nullptr);
  return 0;
}

// The logo and the banner around the case selector, the browser and the arrows, in the view's logical units.
void TBookStandModeView::createBranding(CDC* dc) {
  m_pBranding = new TBookStandBrandingList;
  // A disabled list stays allocated without views; OnDestroy frees it all the same.
  if (!m_pBranding->isEnabled()) return;
  const CSize size = getLogicalSize();
  const int* layout = TCaseSelectorView::gLayout;
  // Arrow rectangles are relative to the band, which starts at the browser area's lower left
  // corner. With that corner at (40, 500), an arrow at (10, 5) lands at (50, 505) in the view.
  const CPoint band(m_browserArea.left, m_browserArea.bottom);
  m_pBranding->createViews(CRect(0, 0, size.cx, size.cy), CRect(0, 0, layout[0], layout[1]), m_browserArea,
                           m_arrows[0] + band, m_arrows[1] + band, this);
  for (int i = 0; i < m_pBranding->getCount(); ++i) {
    TBrandingView* view = m_pBranding->getView(i);
    addChild(view);
    view->logicalResizeAndPos(dc);
  }
}

void TBookStandModeView::OnDestroy() {
  TLibraryManager::storeSelection();
  TBrowserModeView::OnDestroy();
  if (m_pBranding) {
    // The views leave the child list before destroyViews, so the list keeps no pointer to a
    // destroyed view.
    for (int i = 0; i < m_pBranding->getCount(); ++i) removeChild(m_pBranding->getView(i));
    m_pBranding->destroyViews();
    delete m_pBranding;
    m_pBranding = nullptr;
  }
}

void TBookStandModeView::OnDraw(CDC* dc) {
  if (m_pBackground && m_pBackground->getWidth() > 0) {
    const CRect all(0, 0, m_pBackground->getWidth(), m_pBackground->getHeight());
    m_pBackground->bit(dc, all, all, 1);
  }
}

void TBookStandModeView::OnLButtonDown(UINT, CPoint) {
  TModelPtr<TBookModel> book;
  if (context()) context()->getBook(&book);
  // The icon must be fetched before the selection is emptied. It is then put back alone, and
  // without an icon the selection ends up empty.
  TBookIcon* icon = TLibraryManager::getSelectedBookIcon(book);
  TLibraryManager::emptyBookSelection();
  if (icon) TLibraryManager::addBookInSelection(icon);
}

DROPEFFECT TBookStandModeView::OnDragOver(COleDataObject* data, DWORD, CPoint point) {
  if (data && TBookSelection::gFormat && data->IsDataAvailable(TBookSelection::gFormat)) {
    ClientToScreen(&point);
    TLibraryManager::setDragSelection(data, point.x, point.y);
  }
  // The view itself accepts no drop; dragging books over it only updates the drag feedback, which
  // OnDragLeave erases.
  return DROPEFFECT_NONE;
}

void TBookStandModeView::OnDragLeave() { TLibraryManager::eraseDragRects(); }

void TBookStandModeView::OnSelectBookCase(UINT id) {
  // Command ids map to zero-based cases: 40017 gives 0 and 40023 gives 6.
  if (context()) context()->setBookCase(int(id) - 40017, false);
}

void TBookStandModeView::NextBookCase() {
  const int count = caseCount();
  // The remainder wraps past the end: with 5 cases, case 4 leads to 0. The count test also
  // prevents a division by zero.
  if (context() && count > 0) context()->setBookCase((context()->getBookCase() + 1) % count, false);
}

void TBookStandModeView::PrevBookCase() {
  const int count = caseCount();
  if (!context() || count <= 0) return;
  const int current = context()->getBookCase();
  // Case 0 is handled apart because -1 % 5 is -1 in C++, not 4.
  context()->setBookCase(current == 0 ? count - 1 : (current - 1) % count, false);
}
