// The book browser: the spread the controller chose, checked and shown by two page editors, the binder between
// them, the book's events turned into posted messages, and the page mode that shows one page twice as wide.
#include "Interface/Book/TBookBrowser.h"

#include <cstring>

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Book/TBinderView.h"
#include "Interface/Book/TPageEditor.h"
#include "Interface/Book/TTabsViewer.h"
#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/CPrintingEngine.h"
#include "Interface/Utils/TBookUtils.h"
#include "Os/Utils/TErr.h"

// Keeps two page editors, two tab columns and the binder showing the spread that the book and its
// controller agree on. A book is attached with a listener, its spread is verified against the page
// order, the tabs are built from the editors' pages, and only then are the children shown by a
// posted message. Later changes arrive as book events, which the listener posts to the window,
// with a reference to the page where one is carried, so they are handled after the change itself.
// Layout is computed in logical units from a record and then corrected in device pixels; mode 8
// gives one page the room of both.
IMPLEMENT_DYNAMIC(TBookBrowser, TWnd)

BEGIN_MESSAGE_MAP(TBookBrowser, TWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_MESSAGE(WM_BROWSER_SHOW_BOOK, OnShowBook)
  ON_MESSAGE(WM_USER + 241, OnIgnored)
  ON_MESSAGE(WM_USER + 242, OnPageAdded)
  ON_MESSAGE(WM_USER + 243, OnPageAdded)
  ON_MESSAGE(WM_USER + 244, OnPageRemoved)
  ON_MESSAGE(WM_USER + 245, OnIgnored)
  ON_MESSAGE(WM_USER + 246, OnIgnored)
  ON_MESSAGE(WM_USER + 247, OnIgnored)
  ON_MESSAGE(WM_USER + 248, OnWantToBeDestroyed)
  ON_MESSAGE(WM_USER + 249, OnIgnored)
  ON_MESSAGE(WM_USER + 250, OnIgnored)
  ON_MESSAGE(WM_USER + 251, OnIgnored)
  ON_MESSAGE(WM_USER + 252, OnIgnored)
  ON_MESSAGE(WM_USER + 253, OnIgnored)
  ON_MESSAGE(WM_BROWSER_CHECK_SPREAD, OnCheckSpread)
  ON_MESSAGE(WM_BROWSER_SHOW_CHILDREN, OnShowChildrenMessage)
  ON_MESSAGE(WM_USER + 301, OnPrimaryPageChanged)
  ON_MESSAGE(WM_USER + 302, OnSecondaryPageChanged)
  ON_MESSAGE(WM_USER + 303, OnSelectedPageChanged)
  ON_MESSAGE(WM_BROWSER_VIEW_MODE, OnViewMode)
END_MESSAGE_MAP()

namespace {

// The value comes as an untyped pointer and is first taken as CObject, so that the step to
// TPageModel is a proper downcast that can adjust the address.
TPageModel* pageOfEvent(void* value) { return static_cast<TPageModel*>(static_cast<CObject*>(value)); }
// Takes over the reference a posted page carries.
TModelPtr<TPageModel> takePage(WPARAM value) {
  TModelPtr<TPageModel> page;
  page.Attach(reinterpret_cast<TPageModel*>(value));
  return page;
}

// Says how an event becomes a message. With carriesPage, wParam holds a page whose handler must
// release it; takesOld picks the event's old value, where a removal keeps its page.
struct EventMessage {
  const char* name;
  UINT message;
  bool carriesPage;
  bool takesOld;
};
// In this order: the first matching name wins.
const EventMessage kEventMessages[] = {
    {TBookModel::T_ADD_PAGE_PROPERTY, WM_USER + 242, true, false},
    {TBookModel::T_CHANGE_PRIMARY_PAGE, WM_USER + 301, true, false},
    {TBookModel::T_CHANGE_SECONDARY_PAGE, WM_USER + 302, true, false},
    {TBookModel::T_CHANGE_SELECTED_PAGE, WM_USER + 303, true, false},
    {TBookModel::T_INSERT_PAGE_PROPERTY, WM_USER + 243, true, false},
    {TBookModel::T_REMOVE_PAGE_PROPERTY, WM_USER + 244, true, true},
    {TBookModel::T_ADD_PAGE_BEFORE_SUMMARY_PROPERTY, WM_USER + 246, true, false},
    {TBookModel::T_REMOVE_PAGE_BEFORE_SUMMARY_PROPERTY, WM_USER + 247, true, true},
    {"Set Name (Medium)", WM_USER + 241, false, false},
    {TBookModel::T_SET_WRITABLE_PROPERTY, WM_USER + 245, false, false},
    {TObjectModel::T_WANT_TO_BE_DESTROYED, WM_USER + 248, false, false},
    {"Set Property", WM_USER + 249, false, false},
    {"Remove Property", WM_USER + 250, false, false},
    {"Set Location (Medium)", WM_USER + 251, false, false},
    {"Set IsAliased (Medium)", WM_USER + 252, false, false},
    {TBookModel::T_SET_BOOK_STYLE_PROPERTY, WM_USER + 253, false, false},
};

}  // namespace

// Returns 0 for a null or unlisted name and then leaves both flags as the caller set them.
UINT TBookBrowserListener::messageOf(const char* name, bool& carriesPage, bool& takesOld) {
  for (const EventMessage& entry : kEventMessages) {
    if (!name || strcmp(name, entry.name) != 0) continue;
    carriesPage = entry.carriesPage;
    takesOld = entry.takesOld;
    return entry.message;
  }
  return 0;
}

void TBookBrowserListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid() || !m_pBrowser || !m_pBrowser->GetSafeHwnd()) return;
  bool carriesPage = false, takesOld = false;
  const UINT message = messageOf(event->getPropertyName(), carriesPage, takesOld);
  if (!message) return;
  TPageModel* page = carriesPage ? pageOfEvent(takesOld ? event->getOldValue() : event->getNewValue()) : nullptr;
  // The page may be let go before the message is handled, so the message carries a reference of
  // its own. The handler takes it over with takePage; if posting fails, nobody will, and it is
  // released here.
  if (page) page->addRef();
  if (!m_pBrowser->PostMessage(message, reinterpret_cast<WPARAM>(page), 0) && page) page->release();
}

// ---- construction and the record ----

TBookBrowser::TBookBrowser() : m_record("BOOK_BROWSER") {
  m_record.LoadInfo();
  if (!m_record.GetData(kRecordSize))
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID,
             "The look pack's record %1 is missing or shorter than %2!d! bytes: the book is laid out on zeros.",
             "BOOK_BROWSER", int(kRecordSize));
  // Words 0 and 1 are the width and height of the logical area in which every child is placed. A
  // missing record is only traced, and the area is then empty.
  m_client = CRect(0, 0, recordWord(0), recordWord(1));
  setLogicalSpace(m_client.Width(), m_client.Height());
}

TBookBrowser::~TBookBrowser() {
  // Takes the listener off the book first, so no event can reach a destroyed browser.
  detachBook();
  if (m_pControler) m_pControler->Release();
}

// Tests the length of the whole record, not of the word asked for: a short record reads as zeros
// throughout instead of mixing real values with zeros.
WORD TBookBrowser::recordWord(int i) const { return m_record.GetData(kRecordSize) ? m_record.GetWord(i) : 0; }

void TBookBrowser::setBookControler(IBookControler* controler) {
  // Adding the new reference before releasing the old one lets the same controller be set again.
  // Columns created later get the controller in createTabsViewer.
  if (controler) controler->AddRef();
  if (m_pControler) m_pControler->Release();
  m_pControler = controler;
  for (TTabsViewer* column : {m_pLeftTabs, m_pRightTabs})
    if (column) column->setBookControler(controler);
}

void TBookBrowser::getBookControler(IBookControler** out) {
  *out = m_pControler;
  // The caller receives a reference to release, or null when there is no controller.
  if (m_pControler) m_pControler->AddRef();
}

// The right editor is the answer unless the left one is selected, so it also stands in when
// neither is. The result is null before the editors are created.
TPageEditor* TBookBrowser::getPageEditor() { return m_pLeft && m_pLeft->isSelected() ? m_pLeft : m_pRight; }

// ---- geometry ----

CRect TBookBrowser::getTabsRect(int side) const {
  const int width = m_client.Width(), tabs = recordWord(12);
  return side == kLeft ? CRect(0, 0, tabs, m_client.Height()) : CRect(width - tabs, 0, width, m_client.Height());
}

// Shares out what the tabs and the binder leave. With width 1000, tabs 50 and binder 40, 860
// remain: the pages run from 50 to 480 and from 520 to 950. In mode 8 a page takes all 860, the
// left one from 50 to 910, the right one from 90 to 950.
CRect TBookBrowser::getPageRect(int side) const {
  const int width = m_client.Width(), tabs = recordWord(12), binder = recordWord(13);
  int page = width - 2 * tabs - binder;
  if (m_viewMode != 8) page /= 2;
  return side == kLeft ? CRect(tabs, 0, tabs + page, m_client.Height())
                       : CRect(width - tabs - page, 0, width - tabs, m_client.Height());
}

// In the spread the binder is centred; in mode 8 it moves to the inner edge of the page shown.
// With the same numbers it lies at 480 to 520 in the spread, at 910 to 950 beside the left page
// and at 50 to 90 beside the right one. Outside mode 8 the layout argument has no effect.
CRect TBookBrowser::getBinderRect(int layout) const {
  const int width = m_client.Width(), tabs = recordWord(12), binder = recordWord(13);
  int left = width / 2 - binder / 2;
  if (m_viewMode == 8 && layout == kLeft) left = width - tabs - binder;
  if (m_viewMode == 8 && layout == kRight) left = tabs;
  return CRect(left, 0, left + binder, m_client.Height());
}

// Sets only logical values; the window itself moves at the next logicalResizeAndPos. With
// halfSpace a child 860 wide gets a space of 430 units, so its content appears twice as wide.
void TBookBrowser::layoutChild(TWnd* child, const CRect& rect, bool halfSpace) {
  child->setLogicalPoint(rect.TopLeft());
  child->setLogicalSize(rect.Size());
  if (halfSpace) child->setLogicalSpace(rect.Width() / 2, rect.Height());
  else child->setLogicalSpace(rect.Width(), rect.Height());
}

// ---- creation ----

int TBookBrowser::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  SetWindowText("TBookBrowser");
  // A controller set before creation is kept. Otherwise one is made here, and the reference from
  // CoCreateInstance becomes the browser's.
  if (!m_pControler) {
    void* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TBookControler, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IBookControler),
                                &made)))
      return -1;  // the window is destroyed by its failed creation
    m_pControler = static_cast<IBookControler*>(made);
  }
  // Page editors and tab columns are required: returning -1 makes the creation of the window fail.
  // The printing engine below is not, and its failure only leaves the pointer null.
  if (!createSide(kLeft) || !createSide(kRight)) return -1;
  m_pPrintingEngine = new CPrintingEngine;
  if (!m_pPrintingEngine->Create(this, 0)) m_pPrintingEngine = nullptr;
  return 0;
}

// The binder comes once, before the first side; then the side's page editor and its tab column.
bool TBookBrowser::createSide(int side) {
  // A binder that could not be created does not fail the side. It is tried again with the second
  // side, and its users test m_pBinder for null.
  if (!m_pBinder) createBinder();
  return createPageEditor(side) && createTabsViewer(side);
}

// Lays the child out at the rectangle and creates it hidden there; a child that cannot be created is deleted.
bool TBookBrowser::createHiddenChild(TWnd* child, const CRect& rect, LPCSTR name) {
  layoutChild(child, rect, false);
  // The rectangle is logical, while Create expects device units, so it is converted in the
  // browser's own mapping mode. WS_CHILD without WS_VISIBLE keeps the child hidden until
  // showChildren.
  CClientDC dc(this);
  setDCMappingMode(&dc);
  CRect device = rect;
  dc.LPtoDP(&device);
  if (!child->Create(nullptr, name, WS_CHILD, device, this, 0)) {
    delete child;
    return false;
  }
  addChild(child);
  return true;
}

bool TBookBrowser::createPageEditor(int side) {
  auto* editor = new TPageEditor;
  // On false the editor has already been deleted and must not be touched; m_pLeft or m_pRight then
  // stays null.
  if (!createHiddenChild(editor, getPageRect(side), "TPageEditor")) return false;
  editor->put_BackgroundWnd(m_hWnd);
  editor->setOwner(this);
  editor->setSide(side);
  CClientDC dc(this);
  setDCMappingMode(&dc);
  editor->logicalResizeAndPos(&dc);
  editor->loadResources(*this);
  (side == kLeft ? m_pLeft : m_pRight) = editor;
  return true;
}

bool TBookBrowser::createTabsViewer(int side) {
  auto* column = new TTabsViewer;
  if (!createHiddenChild(column, getTabsRect(side), "TTabsViewer")) return false;
  column->setBookControler(m_pControler);
  CClientDC dc(this);
  setDCMappingMode(&dc);
  column->logicalResizeAndPos(&dc);
  column->setSide(side);
  column->setBackground(recordWord(2));
  (side == kLeft ? m_pLeftTabs : m_pRightTabs) = column;
  return true;
}

void TBookBrowser::createBinder() {
  const CRect rect = getBinderRect(kNone);
  auto* binder = new TBinderView(this);
  layoutChild(binder, rect, false);
  // The one-pixel window is only a start: logicalResizeAndPos gives it the place set by
  // layoutChild.
  if (!binder->Create(nullptr, "TBinderView", WS_CHILD, CRect(0, 0, 1, 1), this, 0)) {
    delete binder;
    return;
  }
  addChild(binder);
  CClientDC dc(this);
  setDCMappingMode(&dc);
  binder->logicalResizeAndPos(&dc);
  binder->setImages(recordWord(9), recordWord(10), recordWord(11));
  // Words 14 to 17 are the left button's position and size, from which the binder mirrors the
  // right one; words 18 and 19 are its pictures for on and off.
  const int x = recordWord(14), y = recordWord(15);
  binder->setButtons(CRect(x, y, x + recordWord(16), y + recordWord(17)), recordWord(18), recordWord(19));
  m_pBinder = binder;
}

// Runs before the child windows are destroyed and clears the pointers to them, so the detachBook
// in the destructor cannot reach children that are gone. The book stays attached until then;
// without a window handle its listener posts nothing.
void TBookBrowser::OnDestroy() {
  if (m_pControler) m_pControler->Release();
  m_pControler = nullptr;
  releasePool();
  m_pLeft = m_pRight = nullptr;
  m_pLeftTabs = m_pRightTabs = nullptr;
  m_tabCount = 0;
  m_pBinder = nullptr;
  m_pPrintingEngine = nullptr;
  TWnd::OnDestroy();
}

// The children follow the browser's new scale, hidden ones too.
void TBookBrowser::OnSize(UINT type, int cx, int cy) {
  TWnd::OnSize(type, cx, cy);
  // The mapping mode must be set after the base class has taken in the new size, as the children
  // are converted with it. The gaps come last, because they are measured on the children's final
  // windows.
  CClientDC dc(this);
  setDCMappingMode(&dc);
  for (TWnd* child : {static_cast<TWnd*>(m_pBinder), static_cast<TWnd*>(m_pLeft), static_cast<TWnd*>(m_pRight),
                      static_cast<TWnd*>(m_pLeftTabs), static_cast<TWnd*>(m_pRightTabs)})
    if (child && child->GetSafeHwnd()) child->logicalResizeAndPos(&dc);
  closeGaps();
}

// Each book gets a pool of its own: the old one's containers go with its book.
void TBookBrowser::releasePool() {
  // The member is cleared first, so anything that asks for the pool during the clean-up finds
  // none. The pooled pages are let go only after the containers have been destroyed.
  TPageletContainerManager* pool = m_pPool;
  m_pPool = nullptr;
  if (!pool) return;
  pool->destroyAllContainers();
  pool->releaseCachedObjects();
  pool->Release();
  m_pooledPages.clear();
}

void TBookBrowser::keepPooledPage(TPageModel* page) {
  // Each page is held once, however often it is passed.
  for (const TModelPtr<TPageModel>& kept : m_pooledPages)
    if (kept == page) return;
  m_pooledPages.emplace_back(page);
}

// ---- the book ----

void TBookBrowser::setBook(TBookModel* book) {
  // Becomes true only when a book follows no book; refreshSpread then takes over the selected side
  // even if its number has not changed. Setting the same book again leaves it false and does
  // nothing more.
  m_noBookBefore = false;
  if (book == m_book) return;
  if (!m_book) m_noBookBefore = true;
  showChildren(false);
  detachBook();
  // The controller gets the book before the browser listens to it: page changes made during
  // SetBook post no messages, and refreshSpread reads their outcome from the book.
  if (m_pControler) m_pControler->SetBook(tlcontrol::modelHandle(book));
  if (!book) {
    if (GetSafeHwnd()) ShowWindow(SW_HIDE);
    m_shown = false;
    return;
  }
  if (GetSafeHwnd()) ShowWindow(SW_SHOW);
  m_shown = true;
  attachBook(book);
  // The order matters, as buildTabs reads the pages that refreshSpread gave to the editors.
  refreshSpread(false);
  buildTabs();
  // Posted rather than called: a spread check that refreshSpread has posted is ahead in the queue,
  // so the children appear after it.
  if (GetSafeHwnd()) PostMessage(WM_BROWSER_SHOW_CHILDREN, 0, 0);
}

void TBookBrowser::attachBook(TBookModel* book) {
  if (!m_pPool) {
    m_pPool = new TPageletContainerManager;
    m_pPool->AddRef();
  }
  m_book = book;
  // getSummary and getIndex return references that Attach takes over without adding more.
  m_summary.Attach(book->getSummary());
  m_index.Attach(book->getIndex());
  // Protection is read once here for m_writable, whereas the binder asks the book at each paint
  // and therefore only needs invalidating.
  m_writable = !isModifyProtected(book);
  m_pListener = new TBookBrowserListener(this);
  book->addPropertyChangeListener(m_pListener);
  m_tabCount = 0;
  for (TTabsViewer* column : {m_pLeftTabs, m_pRightTabs})
    if (column) column->setTabTotal(0);
  if (m_pBinder) m_pBinder->Invalidate();
}

void TBookBrowser::detachBook() {
  // Reached from a change of book, from the book's own wish to be destroyed and from the
  // destructor; without a book it does nothing.
  if (!m_book) return;
  if (m_pListener) {
    m_book->removePropertyChangeListener(m_pListener);
    // The listener is made deaf as well as removed, so an event already on its way to it is
    // dropped.
    m_pListener->invalidate();
    m_pListener = nullptr;
  }
  TMetaManager::flushCachedData(m_book);
  m_book = nullptr;
  m_summary = nullptr;
  m_index = nullptr;
  if (GetSafeHwnd()) {
    // With m_book already null, showChildren hides both editors even in mode 8, where it would
    // otherwise leave the unselected one alone.
    showChildren(false);
    Invalidate();
  }
  // The editors give up their pages before the pool destroys its containers below.
  if (m_pLeft) m_pLeft->setPage(nullptr, false);
  if (m_pRight) m_pRight->setPage(nullptr, false);
  for (TTabsViewer* column : {m_pLeftTabs, m_pRightTabs})
    if (column) column->clearTabs();
  m_tabCount = 0;
  releasePool();
}

// Finds the page that belongs to the right of the given one. A page at position p is followed by
// the page at p + 1 and the last by the index: with four pages, page 2 pairs with page 3 and page
// 4 with the index. The first page before the summary pairs with the summary. The index, or a page
// that fits none of these, has no partner and gives null. A partner comes with a reference for the
// caller.
void TBookBrowser::getRightPartner(TBookModel* book, TPageModel* left, TPageModel** partner) {
  *partner = nullptr;
  if (!book || !left) return;
  if (const int position = book->getPagePosition(left)) {
    *partner = book->getPageAt(position + 1);
    if (!*partner) *partner = book->getIndex();
    return;
  }
  TModelPtr<TIndexModel> index;
  index.Attach(book->getIndex());
  if (index && static_cast<TPageModel*>(index) == left) return;
  TModelPtr<TPageModel> first;
  first.Attach(book->getPageBeforeSummaryAt(1));
  if (first && first == left) *partner = book->getSummary();
}

// Checks the book's primary and secondary pages before the editors get them. The retry flag is set
// by the posted check and stops it from posting another, so a book whose spread stays inconsistent
// costs one more attempt and no endless loop.
void TBookBrowser::refreshSpread(bool retry) {
  if (!m_book || !m_pControler) return;
  TModelPtr<TPageModel> primary, secondary, selected;
  m_book->getPrimaryPage(&primary);
  m_book->getSecondaryPage(&secondary);
  m_book->getSelectedPage(&selected);
  TModelPtr<TPageModel> partner;
  bool ownPrimary = false;
  if (primary) {
    TModelPtr<TBookModel> owner;
    owner.Attach(primary->getBook());
    ownPrimary = owner == m_book;
  }
  if (ownPrimary) getRightPartner(m_book, primary, &partner);
  // A primary page of another book, or one without a right partner, cannot open a spread, so the
  // controller is sent to the summary. The editors are left as they are until the check or the
  // page messages.
  if (!ownPrimary || !partner) {
    const VARIANT one = tlcontrol::intVariant(1);
    m_pControler->Execute(IBookControler::SUMMARY, 1, one);
    if (!retry && GetSafeHwnd()) PostMessage(WM_BROWSER_CHECK_SPREAD, 0, 0);
    return;
  }
  // The left page is good but the right one is not its neighbour: asking for the same primary page
  // makes the controller choose the spread anew.
  if (partner != secondary) {
    m_pControler->Execute(IBookControler::GIVEN_PAGE, 0, tlcontrol::modelVariant(primary));
    if (!retry && GetSafeHwnd()) PostMessage(WM_BROWSER_CHECK_SPREAD, 0, 0);
    return;
  }
  if (m_pLeft) m_pLeft->setPage(primary, false);
  if (m_pRight) m_pRight->setPage(secondary, false);
  // The right side counts as selected whenever the selection is not the primary page, so also when
  // nothing is selected.
  const bool rightSelected = selected != primary;
  if (m_pLeft) m_pLeft->setSelected(!rightSelected);
  if (m_pRight) m_pRight->setSelected(rightSelected);
  const int side = rightSelected ? kRight : kLeft;
  if (m_noBookBefore || side != m_selectedSide) {
    m_selectedSide = side;
    // Only places the children, without showing or hiding them; visibility is left to
    // showChildren.
    if (m_viewMode == 8) layoutPageMode(side, false);
  }
}

const std::vector<TModelPtr<TPageModel>>& TBookBrowser::getTabs(int side) const {
  // The result is a reference, so a missing column needs an empty list that outlives the call.
  static const std::vector<TModelPtr<TPageModel>> none;
  const TTabsViewer* column = getTabsViewer(side);
  return column ? column->getChapters() : none;
}

// Divides the tabs like the index tabs of a paper book: what lies up to the open place goes left,
// the rest right. For chapters A, B and C with the left page inside B, the left column gets the
// summary, A and B, the right one C and the index, 5 tabs in all. With the summary on the right
// page every tab is on the right.
void TBookBrowser::buildTabs() {
  std::vector<TModelPtr<TPageModel>> leftTabs, rightTabs;
  for (TTabsViewer* column : {m_pLeftTabs, m_pRightTabs})
    if (column) column->clearTabs();
  m_tabCount = 0;
  if (!m_book || !m_summary) return;
  TPageModel* left = m_pLeft ? m_pLeft->getPage() : nullptr;
  TPageModel* right = m_pRight ? m_pRight->getPage() : nullptr;
  TPageModel* summary = m_summary;
  {
    // Covers the whole reading of the book's pages and ends before the columns are filled.
    tldata::ReadTransaction level;
    bool onLeft = true;
    TModelPtr<TPageModel> leftTop;
    if (right == summary) {
      rightTabs.push_back(summary);
      onLeft = false;
    } else {
      leftTabs.push_back(summary);
      if (left == summary) onLeft = false;
      else if (left) {
        // Climbs to the entry right below the summary that holds the left page.
        leftTop = left;
        // The limit ends the climb even if the chain of parents never reaches the summary.
        for (int guard = 0; guard < 256; ++guard) {
          TModelPtr<TChapterModel> parent;
          leftTop->getChapterPtr(&parent);
          if (!parent || static_cast<TPageModel*>(parent) == summary) break;
          leftTop = static_cast<TPageModel*>(parent);
        }
      }
    }
    // Entries count from 1. Pages that are not chapters get no tab.
    const int count = m_summary->getPageCount();
    for (int i = 1; i <= count; ++i) {
      TModelPtr<TPageModel> page;
      m_summary->getPageAtPtr(i, &page);
      if (!page) continue;
      if (page->isKindOf(T_CHAPTER_MODEL_NAME)) (onLeft ? leftTabs : rightTabs).push_back(page);
      // Tested after the entry is placed, so the chapter holding the left page stays left and the
      // next one goes right. A plain page directly below the summary also turns the side. If
      // nothing matches, all chapters stay left.
      if (leftTop && page == leftTop) onLeft = false;
    }
    if (m_index) rightTabs.push_back(static_cast<TPageModel*>(m_index));
  }
  m_tabCount = int(leftTabs.size() + rightTabs.size());
  for (int side : {kLeft, kRight}) {
    TTabsViewer* column = getTabsViewer(side);
    if (!column) continue;
    const std::vector<TModelPtr<TPageModel>>& chapters = side == kLeft ? leftTabs : rightTabs;
    for (size_t i = 0; i < chapters.size(); ++i) column->addTab(int(i), chapters[i]);
    // Each column is told the total of both, not only its own count, before it lays out its tabs.
    column->setTabTotal(m_tabCount);
    column->layoutTabs();
    if (IsWindowVisible()) column->Invalidate();
  }
}

// ---- showing and laying out ----

void TBookBrowser::showChildren(bool show) {
  // Shows or hides the children together or not at all: before both sides exist there is nothing
  // to switch.
  if (!m_pLeft || !m_pRight || !m_pLeftTabs || !m_pRightTabs) return;
  const int command = show ? SW_SHOW : SW_HIDE;
  m_pLeftTabs->ShowWindow(command);
  auto follows = [&](TPageEditor* editor) {
    // In mode 8 the unselected editor must stay hidden when the others are shown. On hiding it is
    // skipped too, unless the book is already gone, when both editors are hidden.
    if (m_viewMode == 8 && !editor->isSelected() && (show || m_book)) return false;
    return true;
  };
  if (follows(m_pLeft)) m_pLeft->ShowWindow(command);
  if (follows(m_pRight)) m_pRight->ShowWindow(command);
  if (m_pBinder) m_pBinder->ShowWindow(command);
  m_pRightTabs->ShowWindow(command);
  // Once the children have been shown, hiding them repaints the parent's area at once, so their
  // pixels do not linger while the next book is prepared. Before the first showing there is
  // nothing to wipe out.
  if (!show && m_everShown && GetParent()) {
    CRect area;
    GetWindowRect(&area);
    GetParent()->ScreenToClient(&area);
    GetParent()->InvalidateRect(&area, TRUE);
    GetParent()->UpdateWindow();
  }
  if (show) m_everShown = true;
}

void TBookBrowser::layoutPageMode(int layout, bool showHide) {
  // With kNone both pages are placed for the spread; with kLeft or kRight only that page is
  // placed, at full width and half logical space. The rectangles depend on m_viewMode, which must
  // already hold the new mode.
  if (!m_pLeft || !m_pRight) return;
  if (m_pBinder) layoutChild(m_pBinder, getBinderRect(layout), false);
  if (layout != kRight) {
    layoutChild(m_pLeft, getPageRect(kLeft), layout != kNone);
    // The other page is hidden before this one is shown, as their wide rectangles overlap.
    if (layout != kNone && showHide) m_pRight->ShowWindow(SW_HIDE);
    if (showHide) m_pLeft->ShowWindow(SW_SHOW);
  }
  if (layout != kLeft) {
    layoutChild(m_pRight, getPageRect(kRight), layout != kNone);
    if (layout != kNone && showHide) m_pLeft->ShowWindow(SW_HIDE);
    if (showHide) m_pRight->ShowWindow(SW_SHOW);
  }
  // Until here only logical values have changed. The windows move now, and closeGaps then works on
  // their device positions.
  CClientDC dc(this);
  setDCMappingMode(&dc);
  if (m_pBinder) m_pBinder->logicalResizeAndPos(&dc);
  m_pLeft->logicalResizeAndPos(&dc);
  m_pRight->logicalResizeAndPos(&dc);
  closeGaps();
}

// Rounding from logical to device units can leave a pixel between neighbours: the page editors take it up.
void TBookBrowser::closeGaps() {
  if (!m_pLeft || !m_pRight || !m_pBinder || !m_pLeft->GetSafeHwnd() || !m_pRight->GetSafeHwnd()) return;
  auto rectOf = [this](CWnd* wnd) {
    CRect r;
    wnd->GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
  };
  // The tab width in pixels, with the product taken before the division to keep precision: 50
  // units of 1000 on 1365 pixels give 68. The lower bound of 1 avoids a division by zero for an
  // empty record.
  const int tabs = int(long(recordWord(12)) * getDeviceSize().cx / std::max<int>(1, m_client.Width()));
  CRect client;
  GetClientRect(&client);
  auto place = [](CWnd* wnd, const CRect& r) {
    wnd->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  CRect left = rectOf(m_pLeft), right = rectOf(m_pRight);
  const CRect binder = rectOf(m_pBinder);
  // In the spread both pages are mended even while hidden, because a new layout is made before the
  // children are shown. In mode 8 only the visible page counts.
  const bool leftShown = m_pLeft->IsWindowVisible() || m_viewMode != 8;
  const bool rightShown = m_pRight->IsWindowVisible() || m_viewMode != 8;
  if (leftShown) {
    CRect mended = left;
    if (mended.left > tabs) mended.left = tabs;
    // Edges are only moved outwards, so a page can grow but never shrink. A left page ending at
    // 479 beside a binder starting at 480 is stretched to 480.
    if (m_viewMode != 8 || binder.left > left.left) {
      if (mended.right < binder.left) mended.right = binder.left;
    }
    // In mode 8 the binder can lie on the other side of the page, which then has to reach the tab
    // column instead.
    if (m_viewMode == 8 && binder.left < left.left && mended.right < client.right - tabs) mended.right = client.right - tabs;
    if (mended != left) place(m_pLeft, mended);
  }
  if (rightShown) {
    CRect mended = right;
    // The same for the right page: starting at 521 beside a binder ending at 520, it is pulled
    // back to 520. Its outer edge is always extended to the right tab column.
    if (m_viewMode != 8 || binder.right <= right.left) {
      if (mended.left > binder.right) mended.left = binder.right;
    }
    if (m_viewMode == 8 && binder.left > right.left && mended.left > tabs) mended.left = tabs;
    if (mended.right < client.right - tabs) mended.right = client.right - tabs;
    if (mended != right) place(m_pRight, mended);
  }
}

void TBookBrowser::selectSide(int side) {
  // Both editors are told, so the side losing the selection is cleared in the same step. In mode 8
  // this also exchanges the page that is shown.
  if (m_pLeft) m_pLeft->setSelected(side == kLeft);
  if (m_pRight) m_pRight->setSelected(side == kRight);
  if (m_viewMode == 8) layoutPageMode(side, true);
}

// ---- the binder's buttons ----

void TBookBrowser::updateToolbarButton(int side) {
  TPageEditor* editor = getPageEditor(side);
  if (!editor || !m_pBinder) return;
  const bool offered = editor->hasExtraControl();
  // The button first takes the state the control reports; the call below then shows the bar in
  // modes 8 and 4 or hides it in the others, and corrects the button if that succeeds.
  m_pBinder->setButton(side, offered, offered && editor->getExtraControlState() != 0);
  if (!offered) return;
  if (m_viewMode == 8 || m_viewMode == 4) showPageletToolBar(side);
  else hidePageletToolBar(side);
}

void TBookBrowser::showPageletToolBar(int side) {
  TPageEditor* editor = getPageEditor(side);
  if (!editor || !editor->hasExtraControl() || !editor->getContainer()) return;
  // The button tells what the next click does: with the bar now open it is switched off, which
  // means hide. If the bar did not open, the button stays as it was.
  if (editor->getContainer()->showToolBar() && m_pBinder) m_pBinder->setButtonOff(side);
}

void TBookBrowser::hidePageletToolBar(int side) {
  TPageEditor* editor = getPageEditor(side);
  if (!editor || !editor->hasExtraControl() || !editor->getContainer()) return;
  if (editor->getContainer()->hideToolBar() && m_pBinder) m_pBinder->setButtonOn(side);
}

// ---- messages ----

LRESULT TBookBrowser::OnShowBook(WPARAM value, LPARAM) {
  TModelPtr<TBookModel> book;
  // The message carries a reference to the book, which is taken over here and released after
  // setBook has made its own.
  book.Attach(reinterpret_cast<TBookModel*>(value));
  setBook(book);
  return 0;
}

LRESULT TBookBrowser::OnPageAdded(WPARAM value, LPARAM) {
  TModelPtr<TPageModel> page = takePage(value);
  // Only chapters directly below the summary have tabs, so other new pages change nothing here.
  if (page && TBookUtils::isFirstLevelChapter(page)) buildTabs();
  return 0;
}

LRESULT TBookBrowser::OnPageRemoved(WPARAM value, LPARAM) {
  TModelPtr<TPageModel> page = takePage(value);
  // A removal rebuilds the tabs for a chapter of any level, without asking where it was.
  if (page && page->isKindOf(T_CHAPTER_MODEL_NAME)) buildTabs();
  return 0;
}

LRESULT TBookBrowser::OnIgnored(WPARAM value, LPARAM) {
  // Even an ignored message may carry a page: the temporary releases its reference, which would
  // otherwise never be given back.
  takePage(value);
  return 0;
}

LRESULT TBookBrowser::OnWantToBeDestroyed(WPARAM, LPARAM) {
  detachBook();
  return 0;
}

LRESULT TBookBrowser::OnCheckSpread(WPARAM, LPARAM) {
  refreshSpread(true);
  return 0;
}

LRESULT TBookBrowser::OnShowChildrenMessage(WPARAM, LPARAM) {
  // The book may have been detached while the message was waiting.
  if (m_book) showChildren(true);
  return 0;
}

LRESULT TBookBrowser::OnPrimaryPageChanged(WPARAM value, LPARAM) {
  TModelPtr<TPageModel> page = takePage(value);
  // Only the editor changes here. The tabs, which depend on the left page, are rebuilt when the
  // selected page's message is handled.
  if (m_pLeft) m_pLeft->setPage(page, false);
  return 0;
}

LRESULT TBookBrowser::OnSecondaryPageChanged(WPARAM value, LPARAM) {
  TModelPtr<TPageModel> page = takePage(value);
  if (m_pRight) m_pRight->setPage(page, false);
  return 0;
}

LRESULT TBookBrowser::OnSelectedPageChanged(WPARAM value, LPARAM) {
  TModelPtr<TPageModel> page = takePage(value);
  // No selected page clears both sides and leaves the tabs as they are.
  if (!page) {
    if (m_pLeft) m_pLeft->setSelected(false);
    if (m_pRight) m_pRight->setSelected(false);
    m_selectedSide = kNone;
    return 0;
  }
  // Compared with the pages the editors hold now. A page shown by neither leaves the selection
  // unchanged, but the tabs are still rebuilt.
  if (m_pLeft && page == m_pLeft->getPage()) {
    selectSide(kLeft);
    m_selectedSide = kLeft;
  } else if (m_pRight && page == m_pRight->getPage()) {
    selectSide(kRight);
    m_selectedSide = kRight;
  }
  buildTabs();
  return 0;
}

LRESULT TBookBrowser::OnViewMode(WPARAM value, LPARAM) {
  const int mode = int(value);
  if (!IsWindowVisible() && m_book) ShowWindow(SW_SHOW);
  // Returns 1 for a mode already in force and 0 after a change.
  if (mode == m_viewMode) return 1;
  if (m_pLeft) m_pLeft->setMode(mode);
  if (m_pRight) m_pRight->setMode(mode);
  for (int side : {kLeft, kRight}) {
    if (mode == 8 || mode == 4) showPageletToolBar(side);
    else hidePageletToolBar(side);
  }
  const int old = m_viewMode;
  // Stored before the layout, because the page and binder rectangles are computed from it.
  m_viewMode = mode;
  // Entering mode 8 enlarges the selected page, or the right one if the left is not selected.
  // Leaving it, for example from 8 to 4, restores both pages; a change between two other modes
  // needs no new layout.
  if (mode == 8) layoutPageMode(m_pLeft && m_pLeft->isSelected() ? kLeft : kRight, true);
  else if (old == 8) layoutPageMode(kNone, true);
  return 0;
}
