// The browser mode views' shared part: the layout record, the browser taken over or made, the arrow band, the
// navigation commands through the book controller, the search and printing of the page shown.
#include "Interface/Book/TBrowserModeView.h"

#include <cstring>

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Book/TArrowBand.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TPageEditor.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Interface/Modes/ModeViewTakeOvers.h"
#include "Interface/Modes/TLibraryModeView.h"
#include "Interface/Utils/CResInfo.h"
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TErr.h"

// Gives the browser mode views their common working parts: layout, browser, arrow band,
// navigation, search and drop handling. A derived constructor loads the layout, takeOverFrom may
// bring a browser from the previous view, and OnCreate then makes the book controller before the
// browser and the band, which both receive it. Book changes in the context reach the browser as
// posted messages, while navigation commands go through the controller. m_constructedBrowser tells
// whether the browser was made here, which decides how its window is attached and whether it must
// be given the current book.
IMPLEMENT_DYNAMIC(TBrowserModeView, TTavuView)

BEGIN_MESSAGE_MAP(TBrowserModeView, TTavuView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SETFOCUS()
  ON_COMMAND_RANGE(40026, 40031, OnNavigate)
  ON_COMMAND_RANGE(40043, 40044, OnNavigate)
  ON_COMMAND_RANGE(40032, 40037, OnScroll)
  ON_COMMAND(15810, OnSearch)
  ON_COMMAND(40015, OnSearch)
  ON_COMMAND(15806, OnPrintPage)
  ON_COMMAND(40002, OnPrintPage)
END_MESSAGE_MAP()

namespace {

TContextModel* context() { return TContextModel::gContext; }

struct Navigation {
  UINT id;
  LONG command;
  LONG side;
};
// Each id routed to OnNavigate by the message map has a row here. A new command needs both a map
// entry and a row, since an id without a row does nothing.
const Navigation kNavigation[] = {
    {40026, IBookControler::NEXT_PAGE, 1},
    {40027, IBookControler::PREVIOUS_PAGE, 0},
    {40028, IBookControler::SUMMARY, 0},
    {40029, IBookControler::INDEX, 1},
    {40030, IBookControler::NEXT_CHAPTER_IN_BOOK, 1},
    {40031, IBookControler::PREVIOUS_CHAPTER_IN_BOOK, 0},
    {40043, IBookControler::PARENT_CHAPTER, 0},
    {40044, IBookControler::FIRST_SUB_CHAPTER, 1},
};

VARIANT one() { return tlcontrol::intVariant(1); }

// The result carries one reference that the caller must release; null means the creation failed.
template <class Interface>
Interface* create(const CLSID& clsid) {
  void* made = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface), &made))) return nullptr;
  return static_cast<Interface*>(made);
}

}  // namespace

// Only a book change on a still valid listener gets through. A null new value is passed on too, as
// no book.
void TBrowserModeContextListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid() || !m_pView || !event->getPropertyName()) return;
  if (strcmp(event->getPropertyName(), TContextModel::T_CHANGE_BOOK) != 0) return;
  m_pView->showBook(static_cast<TBookModel*>(event->getNewValue()));
}

TBrowserModeView::TBrowserModeView() { m_pContextControler = create<IContextControler>(CLSID_TContextControler); }

TBrowserModeView::~TBrowserModeView() {
  if (m_pListener) {
    // The listener leaves the context before it is invalidated, and propertyChange tests isValid
    // before it uses the view pointer.
    if (context()) context()->removePropertyChangeListener(m_pListener);
    m_pListener->invalidate();
  }
  if (m_pBookControler) m_pBookControler->Release();
  if (m_pContextControler) m_pContextControler->Release();
  delete m_pBackground;
  // The arrow band was given these same image pointers, so they are kept until the view itself
  // goes.
  delete m_pArrowImages[0];
  delete m_pArrowImages[1];
}

// A missing or short record is reported and read as zeros: the view is still made.
void TBrowserModeView::loadResources(const char* name) {
  CResDataInfo record(name);
  record.LoadInfo();
  m_hasLayout = record.GetData(kRecordSize) != nullptr;
  if (!m_hasLayout)
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID,
             "The look pack's record %1 is missing or shorter than %2!d! bytes: the view is laid out on zeros.", name,
             int(kRecordSize));
  auto word = [&](int i) { return m_hasLayout ? int(record.GetWord(i)) : 0; };
  // An image id of 0 means no image and gives a null pointer.
  auto image = [](int id) { return id ? new TBackGround(UINT(id)) : nullptr; };
  m_pBackground = image(word(8));
  m_pArrowImages[0] = image(word(17));
  m_pArrowImages[1] = image(word(18));
  // Words 4 and 5 are the corner, 6 and 7 the size: 10, 20, 300, 200 gives a rectangle from (10,
  // 20) to (310, 220).
  m_browserArea = CRect(CPoint(word(4), word(5)), CSize(word(6), word(7)));
  m_bandSize = CSize(word(9), word(10));
  // Both arrows share one size; only their positions differ, and these are measured inside the
  // band.
  const CSize arrow(word(15), word(16));
  m_arrows[0] = CRect(CPoint(word(11), word(12)), arrow);
  m_arrows[1] = CRect(CPoint(word(13), word(14)), arrow);
  // Space and size come from the same two words and are at least 1, so a record read as zeros
  // still gives a 1 by 1 view.
  setLogicalSpace(std::max(1, word(2)), std::max(1, word(3)));
  setLogicalPoint(CPoint(word(0), word(1)));
  setLogicalSize(CSize(std::max(1, word(2)), std::max(1, word(3))));
}

void TBrowserModeView::takeOverFrom(TTavuView* previous) {
  RecordTakeOver(this, previous);
  if (auto* browserView = dynamic_cast<TBrowserModeView*>(previous)) {
    // A browser from another browser mode view is taken as it stands, with no book set here.
    m_pBrowser = browserView->releaseBookBrowser();
    return;
  }
  auto* library = dynamic_cast<TLibraryModeView*>(previous);
  if (!library || !(m_pBrowser = library->takeBookBrowser())) return;
  TModelPtr<TBookModel> book;
  if (context()) context()->getBook(&book);
  // A browser from the library view is given the context's book now, because showCurrentBook skips
  // a browser that this view did not construct.
  m_pBrowser->setBook(book);
}

TBookBrowser* TBrowserModeView::releaseBookBrowser() {
  TBookBrowser* browser = m_pBrowser;
  // The browser leaves this view's child list and pointer, so from here on the caller alone is
  // responsible for it.
  if (browser) removeChild(browser);
  m_pBrowser = nullptr;
  return browser;
}

// The book and page modes make their browser here when none was handed over; every mode listens to the context.
void TBrowserModeView::createModeChildren() {
  // In book stand mode the browser is left to createBookBrowser, which makes one if none was
  // handed over.
  if (!m_pBrowser && m_nViewMode != TContextModel::kBookStandMode) {
    m_pBrowser = new TBookBrowser;
    m_constructedBrowser = true;
  }
  m_pListener = new TBrowserModeContextListener(this);
}

TPageEditor* TBrowserModeView::getPageEditor() { return m_pBrowser ? m_pBrowser->getPageEditor() : nullptr; }

void TBrowserModeView::stickerCommand(WORD colour) {
  if (TPageEditor* editor = getPageEditor()) forwardStickerToPagelet(editor->GetControlUnknown(), colour);
}

void TBrowserModeView::highlighterCommand(WORD colour) {
  if (TPageEditor* editor = getPageEditor()) forwardHighlighterToPagelet(editor->GetControlUnknown(), colour);
}

int TBrowserModeView::OnCreate(LPCREATESTRUCT cs) {
  if (const int result = TTavuView::OnCreate(cs)) return result;
  createModeChildren();
  if (m_pListener && context()) context()->addPropertyChangeListener(m_pListener);
  // The controller must exist before the browser and the arrow band are made, as both are handed
  // this pointer.
  m_pBookControler = create<IBookControler>(CLSID_TBookControler);
  if (!m_pBookControler) return -1;  // the window is destroyed by its failed creation
  m_pBookControler->StartListening();
  {
    CClientDC dc(this);
    setDCMappingMode(&dc);
    createBookBrowser(&dc);
    createArrowBand(&dc);
  }
  showCurrentBook();
  m_dropTarget.Register(this);
  return 0;
}

void TBrowserModeView::createBookBrowser(CDC* dc) {
  if (!m_pBrowser) {
    m_pBrowser = new TBookBrowser;
    m_constructedBrowser = true;
  }
  m_pBrowser->setBookControler(m_pBookControler);
  m_pBrowser->setLogicalPoint(m_browserArea.TopLeft());
  m_pBrowser->setLogicalSize(m_browserArea.Size());
  // A browser made here still needs its window, whereas one handed over already has a window and
  // only changes parent.
  if (m_constructedBrowser) {
    if (!m_pBrowser->Create(nullptr, "TBookBrowser", WS_CHILD | WS_VISIBLE, CRect(CPoint(0, 0), m_browserArea.Size()),
                            this, 0)) {
      m_pBrowser = nullptr;
      return;
    }
  } else {
    m_pBrowser->SetParent(this);
  }
  // The mode is posted, not sent, so the browser handles it from the message loop after it has
  // been placed below.
  m_pBrowser->PostMessage(WM_BROWSER_VIEW_MODE, WPARAM(m_nViewMode), 0);
  addChild(m_pBrowser);
  m_pBrowser->logicalResizeAndPos(dc);
}

void TBrowserModeView::createArrowBand(CDC* dc) {
  auto* band = new TArrowBand;
  band->setArrowImage(0, m_pArrowImages[0]);
  band->setArrowImage(1, m_pArrowImages[1]);
  band->setArrowRect(0, m_arrows[0]);
  band->setArrowRect(1, m_arrows[1]);
  band->setBookControler(m_pBookControler);
  band->setLogicalSpace(std::max(1, int(m_bandSize.cx)), std::max(1, int(m_bandSize.cy)));
  band->setLogicalSize(m_bandSize);
  // The band hangs directly under the browser area, starting at its lower left corner.
  band->setLogicalPoint(CPoint(m_browserArea.left, m_browserArea.bottom));
  // The 1 by 1 rectangle is provisional; logicalResizeAndPos sets the real one. The band joins the
  // child list only after success, so a failed one can simply be deleted.
  if (!band->Create(nullptr, "TArrowBand", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), this, 0)) {
    delete band;
    return;
  }
  addChild(band);
  band->logicalResizeAndPos(dc);
  band->put_BackgroundWnd(m_hWnd);
  m_pArrowBand = band;
}

void TBrowserModeView::showCurrentBook() {
  TModelPtr<TBookModel> book;
  if (context()) context()->getBook(&book);
  // A browser that was handed over is left alone. Nothing is shown while an announcement is
  // pending either; the context listener shows the book when its change arrives. A non-null book
  // implies a context, so the last test needs no check of its own.
  if (book && m_constructedBrowser && !context()->getPendingAnnouncement()) showBook(book);
}

int TBrowserModeView::showBook(TBookModel* book) {
  if (!m_pBrowser || !m_pBrowser->GetSafeHwnd()) return 1;
  // The message carries its own reference, because the caller's may be gone before the browser
  // handles it. The handler gives it back, or the next line does if posting fails. The result is 1
  // only when there is no browser window.
  if (book) book->addRef();
  if (!m_pBrowser->PostMessage(WM_BROWSER_SHOW_BOOK, reinterpret_cast<WPARAM>(book), 0) && book) book->release();
  return 0;
}

void TBrowserModeView::OnDestroy() {
  // The drop target is revoked while the window still exists, ahead of the base teardown.
  m_dropTarget.Revoke();
  TTavuView::OnDestroy();
}

void TBrowserModeView::OnSetFocus(CWnd* old) {
  TTavuView::OnSetFocus(old);
  // The pages repaint with the program's palette realised again.
  if (!m_pBrowser || !TCustomPalette::m_pPalette) return;
  for (int side : {int(TBookBrowser::kLeft), int(TBookBrowser::kRight)})
    if (TPageEditor* editor = m_pBrowser->getPageEditor(side); editor && editor->GetSafeHwnd()) editor->Invalidate(TRUE);
}

void TBrowserModeView::OnDraw(CDC* dc) {
  if (dc->IsPrinting() || !m_pBackground || m_pBackground->getWidth() <= 0) return;
  const int bottom = getLogicalSpace().cy;
  // The image is stretched across the width but keeps its height and sits on the bottom edge: in a
  // space 600 high, an image of 100 covers 500 to 600.
  m_pBackground->stretchImage(dc, CRect(0, bottom - m_pBackground->getHeight(), getLogicalSize().cx, bottom), 0);
}

void TBrowserModeView::execute(LONG command, LONG side) {
  if (m_pBookControler) m_pBookControler->Execute(command, side, one());
}

void TBrowserModeView::OnNavigate(UINT id) {
  for (const Navigation& entry : kNavigation)
    if (entry.id == id) execute(entry.command, entry.side);
}

void TBrowserModeView::OnSearch() {
  TPageEditor* editor = getPageEditor();
  TPageModel* page = editor ? editor->getPage() : nullptr;
  // On a page other than an index, the page's own search bar comes first, and the book's index is
  // the fallback. With no page, or on an index page, the search goes to the catalog book instead.
  if (page && !page->isKindOf(T_INDEX_MODEL_NAME)) {
    TPageletContainerView* container = editor->getContainer();
    if (!container || !container->showSearchBar()) execute(IBookControler::INDEX, 1);
    return;
  }
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, true);
  TModelPtr<TMediumModel> medium;
  // Attach takes over the returned reference without adding another.
  if (library) medium.Attach(library->getSystemBook(TMediaLibraryModel::CATALOG_BOOK));
  auto* catalog = dynamic_cast<TBookModel*>(static_cast<TMediumModel*>(medium));
  if (!catalog) return;
  CComPtr<IBookControler> controler;
  // Assigning p directly adds no reference; create already supplied the one that CComPtr releases
  // on return.
  controler.p = create<IBookControler>(CLSID_TBookControler);
  if (!controler) return;
  controler->SetBook(tlcontrol::modelHandle(catalog));
  // This temporary controller turns the catalog to its index before the context makes it the
  // current book, leaving the view's own controller out of it.
  controler->Execute(IBookControler::INDEX, 1, one());
  if (context()) context()->setBook(catalog, false);
}

void TBrowserModeView::OnPrintPage() {
  if (TPageEditor* editor = getPageEditor()) editor->printPage(2);
}

DROPEFFECT TBrowserModeView::DropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  // Entering is answered like moving over, so feedback starts with the first event.
  return OnDragOver(wnd, data, keyState, point);
}

DROPEFFECT TBrowserModeView::DropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  auto* view = dynamic_cast<TBrowserModeView*>(wnd);
  // The call is virtual, so a derived view such as the book stand gives its own answer; a window
  // of another type refuses the drop.
  return view ? view->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

void TBrowserModeView::DropTarget::OnDragLeave(CWnd* wnd) {
  if (auto* view = dynamic_cast<TBrowserModeView*>(wnd)) view->OnDragLeave();
}
