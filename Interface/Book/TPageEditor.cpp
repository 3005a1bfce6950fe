// The page editor: a page's header drawn over the look's page images, its pagelet taken from the browser's pool,
// the side it selects on a click, the title edited in place, the zoom of a double click, the page dragged out and
// the files dropped on it.
#include "Interface/Book/TPageEditor.h"

#include <cstring>
#include <memory>

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Models/TContentModel.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TTabsViewer.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/CPrintingEngine.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/Utils/TBrowseDir.h"
#include "Interface/Utils/TInPlaceEdit.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TSound.h"
#include "Os/Utils/TSystemInfo.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Win32/GlobalMemory.h"

// Shows one page of a book as a window and drives what the reader does with it. setPage detaches
// the old page, reads the new one's numbers and kind, listens to the page and its book, works out
// the chapter strip and then has the pagelet container fetched and placed. Model events come back
// as a posted message that refreshes the title band. A click travels from OnMouseActivate through
// press, drag loop and release to a timer that opens the title edit, with a few flags carrying the
// state between these steps. Files dropped on the page are imported and the book then turned to
// the page before it.
IMPLEMENT_DYNAMIC(TPageEditor, TWnd)

int TPageEditor::gGdiShortfalls = 0;

namespace {
constexpr UINT WM_PAGE_TITLE_EDITED = WM_USER + 354;
constexpr int kGdiWarningPeriod = 4;
constexpr UINT kStaticControl = 6;  // the kind WM_CTLCOLORSTATIC gives OnCtlColor
TContextModel* context() { return TContextModel::gContext; }

// A shareable block holding the bytes.
HGLOBAL blockOf(const void* bytes, size_t size) {
  // The caller owns the block: dragPage passes it on to the data source, which frees it. Null when
  // the allocation fails, and the caller then leaves that format out.
  HGLOBAL block = ::GlobalAlloc(GMEM_DDESHARE, size);
  if (!block) return nullptr;
  std::memcpy(::GlobalLock(block), bytes, size);
  ::GlobalUnlock(block);
  return block;
}

// The page's address as a reader would type it, empty without a content.
CString simpleAddressOf(TPageModel* page) {
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  if (!content) return CString();
  return TUrl(content->getUrl()).simpleUrlString(true);
}
}  // namespace

// OLE asks for feedback again and again during a drag, so the flag limits the sound to the first
// call. dragPage makes a new source for each drag, which lets the next drag sound again.
SCODE TPageDropSource::GiveFeedback(DROPEFFECT effect) {
  if (!m_played) {
    m_played = true;
    TSoundManager::PlayFromResource(kDragSound);
  }
  return COleDropSource::GiveFeedback(effect);
}

BEGIN_MESSAGE_MAP(TPageEditor, TWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_TIMER()
  ON_WM_MOUSEACTIVATE()
  ON_CONTROL(EN_KILLFOCUS, TPageEditor::kEditId, OnEnKillFocus)
  ON_MESSAGE(WM_PAGE_HEADER_CHANGED, OnHeaderChanged)
  ON_MESSAGE(WM_PAGELET_DESTROYED, OnContainerDestroyed)
  TOMELO_WM(WM_PAGE_TITLE_EDITED, {
    self->m_pTitleEdit = nullptr;
    self->m_editJustEnded = true;
    if (!self->m_titleText.IsEmpty() && self->m_page) {
      // An edit left empty keeps the old title. A title that is set raises the page's title event,
      // which reaches OnHeaderChanged through the listener.
      self->m_page->setTitle(self->m_titleText);
      addPageBehaviour(self->m_page, kUserTitle);
    }
    const CRect title = self->LPtoDP(self->getTitleTextRect());
    self->InvalidateRect(&title);
    return true;
  })
END_MESSAGE_MAP()

void TPageEditorListener::propertyChange(TPropertyChangeEvent* event) {
  // A listener outlives its usefulness once detachPage has invalidated it, and an editor without a
  // window has nothing to refresh.
  if (!isValid() || !m_pEditor || !m_pEditor->GetSafeHwnd()) return;
  const char* name = event->getPropertyName();
  if (!name) return;
  static const char* const kHeaderEvents[] = {"Page: Set Title", TBookModel::T_ADD_PAGE_PROPERTY,
                                              TBookModel::T_INSERT_PAGE_PROPERTY, TBookModel::T_REMOVE_PAGE_PROPERTY};
  for (const char* header : kHeaderEvents)
    if (!strcmp(name, header)) {
      // Posted, not sent, so the editor reads the page position and count after the model has
      // finished the change it is announcing.
      m_pEditor->PostMessage(WM_PAGE_HEADER_CHANGED, 0, 0);
      return;
    }
}

TPageEditor::TPageEditor() {
  setOpaque(TRUE);
  m_constraint.setWindow(this);
}

// Hands out the constraint member itself, which lives as long as the editor. Any other interface
// is left to the base class.
LPUNKNOWN TPageEditor::GetInterfaceHook(const void* iid) {
  if (*static_cast<const IID*>(iid) == IID_TLogicalSpaceConstraint) return &m_constraint;
  return TWnd::GetInterfaceHook(iid);
}

// The page is detached first, while the members that releaseContainer and the listeners need are
// still whole. The images and the font may be gone already: OnDestroy sets their pointers to null,
// so deleting them again here does nothing.
TPageEditor::~TPageEditor() {
  detachPage();
  delete m_pTop;
  delete m_pBackground;
  delete m_pSelectedTitle;
  delete m_pTitleFont;
}

void TPageEditor::loadResources(const TBookBrowser& browser) {
  // A zero word in the record means no image, and painting checks for the null pointer that
  // results.
  auto image = [&browser](int word) { return browser.recordWord(word) ? new TBackGround(browser.recordWord(word)) : nullptr; };
  m_pTop = image(3);
  m_pBackground = image(7);
  // The colour is split over two words, the low half in word 4. With 0x3344 in word 4 and 0x0022
  // in word 5 the result is 0x00223344: red 0x44, green 0x33, blue 0x22.
  m_fill = COLORREF(browser.recordWord(4) | DWORD(browser.recordWord(5)) << 16);
  m_pSelectedTitle = image(8);
  m_titleHighlight = CRect(3, 9, getLogicalSpace().cx - 3, kTitleBand);
}

// ---- rectangles ----

CRect TPageEditor::getTitleTextRect() {
  // The title gives up 100 units at the page's outer edge for the number. At a width of 500 the
  // title of side 0 runs from 121 to 479 and that of side 1 from 21 to 379; getNumberRect takes 21
  // to 121 and 379 to 479.
  const int width = getLogicalSpace().cx;
  CRect rect(21, 8, width - 21, kTitleBand);
  (m_side == 0 ? rect.left : rect.right) += m_side == 0 ? 100 : -100;
  return rect;
}

CRect TPageEditor::getNumberRect() {
  const int width = getLogicalSpace().cx;
  // A chapter's number sits 30 units further in: at a width of 500 it starts at 51 instead of 21
  // on side 0, and ends at 449 instead of 479 on side 1.
  const int inset = 21 + (m_isChapter ? 30 : 0);
  return m_side == 0 ? CRect(inset, 0, inset + 100, kTitleBand) : CRect(width - inset - 100, 0, width - inset, kTitleBand);
}

// The strip is cut from the outer edge, so m_stripShown must be settled before this is asked. In a
// space of 500 by 700 with a strip 20 wide, side 0 gets 20 to 500 and side 1 gets 0 to 480, both
// from 37 down to 700.
CRect TPageEditor::getPageletRect() {
  const CSize space = getLogicalSpace();
  CRect rect(0, kTitleBand, space.cx, space.cy);
  if (m_stripShown) (m_side == 0 ? rect.left : rect.right) += m_side == 0 ? getStripWidth() : -getStripWidth();
  return rect;
}

int TPageEditor::getStripWidth() const {
  TBackGround* strip = TTabsViewer::getSummaryStrip();
  // Without a strip image the width is 0 and the pagelet keeps the full width.
  return strip ? strip->getWidth() : 0;
}

int TPageEditor::getChapterStripStyle() const {
  return m_isSummary || m_isIndex ? -1 : TTabsViewer::chapterStyle(m_stripIndex);
}

TPageletContainerManager* TPageEditor::getContainerManager() {
  return m_pBrowser ? m_pBrowser->getContainerManager() : nullptr;
}

// ---- the page ----

bool TPageEditor::acceptsPage(TPageModel* page, bool force) {
  // The same page is taken again only when forced. A browser that has no book accepts null alone,
  // which empties the editor.
  if (page == m_page && !force) return false;
  if (m_pBrowser && !m_pBrowser->getBook() && page) return false;
  return true;
}

// The listeners are removed while m_page and m_book still point to the models they were added to;
// clearing those first would leave the listeners registered. Invalidating them also silences an
// event that still reaches one.
void TPageEditor::detachPage() {
  if (m_pPageListener) {
    if (m_page) m_page->removePropertyChangeListener(m_pPageListener);
    m_pPageListener->invalidate();
    m_pPageListener = nullptr;
  }
  if (m_pBookListener) {
    if (m_book) m_book->removePropertyChangeListener(m_pBookListener);
    m_pBookListener->invalidate();
    m_pBookListener = nullptr;
  }
  releaseContainer();  // the pool knows its containers by their pages: the page goes after its container
  m_page = nullptr;
  m_book = nullptr;
}

void TPageEditor::setPage(TPageModel* page, bool force) {
  if (!acceptsPage(page, force)) return;
  TModelPtr<TPageModel> kept(page);  // the caller's reference may be the old page's last
  detachPage();
  m_page = page;
  if (!page) {
    if (GetSafeHwnd()) Invalidate();
    return;
  }
  // Reset before the new page is read: an index page, or a page without a book, keeps -1 as its
  // number.
  m_pageNumber = -1;
  m_pageCount = 0;
  m_behaviour = getPageBehaviour(page);
  m_book.Attach(page->getBook());
  m_isIndex = page->getModelName() == T_INDEX_MODEL_NAME;
  m_isSummary = page->getModelName() == T_SUMMARY_MODEL_NAME;
  m_beforeSummary = m_book && m_book->isPageBeforeSummary(page);
  m_isChapter = page->isKindOf(T_CHAPTER_MODEL_NAME);
  if (m_book) {
    if (!m_isIndex) m_pageNumber = m_book->getPagePosition(page);
    m_pageCount = m_book->getPageCount();
  }
  m_pPageListener = new TPageEditorListener(this);
  page->addPropertyChangeListener(m_pPageListener);
  if (m_book) {
    m_pBookListener = new TPageEditorListener(this);
    m_book->addPropertyChangeListener(m_pBookListener);
  }
  // The strip comes before the pagelet, because getPageletRect narrows the pagelet by it.
  findChapterStrip();
  reloadPagelet();
}

// The summary, the index and the chapters right below the summary show a strip; a chapter's is the style of its
// place among the summary's chapters, which is the index's place after them all.
void TPageEditor::findChapterStrip() {
  m_stripShown = false;
  m_stripIndex = -1;
  TModelPtr<TSummaryModel> summary;
  if (m_book) summary.Attach(m_book->getSummary());
  if (!summary) return;
  TModelPtr<TChapterModel> parent;
  if (m_isChapter && !m_isSummary) m_page->getChapterPtr(&parent);
  // Only a chapter whose direct parent is the summary gets a strip; one nested deeper does not.
  // The summary itself needs no place and keeps the index -1.
  m_stripShown = m_isSummary || m_isIndex || (parent && static_cast<TPageModel*>(parent) == summary);
  if (!m_stripShown || m_isSummary) return;
  // Pages count from 1, and only chapters advance the index. With chapter A, a plain page and
  // chapter B in the summary, A gets 0 and B gets 1. A page not found in the loop ends with the
  // number of chapters, here 2.
  m_stripIndex = 0;
  for (int i = 1, count = summary->getPageCount(); i <= count; ++i) {
    TModelPtr<TPageModel> entry;
    summary->getPageAtPtr(i, &entry);
    if (entry == m_page) break;
    if (entry && entry->isKindOf(T_CHAPTER_MODEL_NAME)) ++m_stripIndex;
  }
}

void TPageEditor::reloadPagelet() {
  // Without a browser there is no container pool to load from.
  if (!m_pBrowser) return;
  if (GetSafeHwnd() && IsWindowVisible()) Invalidate();
  loadPagelet();
  m_editJustEnded = false;
}

void TPageEditor::loadPagelet() {
  TPageletContainerManager* manager = getContainerManager();
  if (!manager || !m_page || !GetSafeHwnd()) return;
  const CRect rect = getPageletRect();
  // Asked for before the old container is released, since a reload of the same page may get the
  // very container it is showing. That one is hidden by the release and shown again further down.
  TPageletContainerView* container = manager->getContainer(m_page);
  m_pBrowser->keepPooledPage(m_page);
  releaseContainer();
  if (!container) return;
  m_pContainer = container;
  // The mode of the active view goes first; the browser's own mode serves when there is none.
  container->setMode(GetActiveViewMode() ? GetActiveViewMode() : m_pBrowser->getViewMode());
  container->setLogicalPoint(rect.TopLeft());
  container->setLogicalSize(rect.Size());
  container->setLogicalSpace(rect.Width(), rect.Height());
  // A container that already has a window comes from the pool with its pagelet loaded: it is moved
  // under this editor, resized and shown. A new one gets its window here, and its pagelet at the
  // end.
  const bool pooled = container->GetSafeHwnd() != nullptr;
  CClientDC dc(this);
  setDCMappingMode(&dc);
  if (pooled) {
    container->SetParent(this);
    container->logicalResizeAndPos(&dc);
    container->ShowWindow(SW_SHOW);
  } else {
    checkGdiResources();
    CRect device = rect;
    dc.LPtoDP(&device);
    if (!container->Create(nullptr, "Page Container", WS_CHILD | WS_VISIBLE, device, this, 0)) {
      m_pContainer = nullptr;
      return;
    }
  }
  // A pooled pagelet may have sat in another editor, so it is told the window now behind it. A
  // control without this interface is passed over.
  if (CComQIPtr<IPageletWindow> window(container->GetControlUnknown()); window) window->NewBackWnd(m_hWnd);
  // Selection and primary page are read from the context's current book, which need not be the
  // book of this page.
  TModelPtr<TBookModel> current;
  if (context()) context()->getBook(&current);
  TModelPtr<TPageModel> selected, primary;
  if (current) {
    current->getSelectedPage(&selected);
    current->getPrimaryPage(&primary);
  }
  container->setSelected(selected == m_page);
  container->setCurrent(primary == m_page);
  addChild(container);
  // Stored before the toolbar is updated, so that hasExtraControl and getExtraControlState already
  // answer for the new container.
  m_extraControl = container->hasExtraControl();
  m_extraControlState = m_extraControl ? container->getExtraControlState() : 0;
  m_pBrowser->updateToolbarButton(m_side);
  // Loading waits until the container has its mode, size, window and place among the children.
  if (!pooled) container->loadPagelet(1);
}

void TPageEditor::checkGdiResources() {
  int minimum = 0;
  TPreferences("Interface").GetInt("GDI Minimum", minimum);
  const int free = TSystemInfo::GetFreeSystemResources(1);
  if (free >= minimum) return;
  // The counter is shared by all editors and runs 0, 1, 2, 3 and back to 0, so the first and the
  // fifth shortfall warn. Calls that find enough resources leave it where it is.
  const int shortfall = gGdiShortfalls;
  gGdiShortfalls = (shortfall + 1) % kGdiWarningPeriod;
  if (shortfall == 0)
    TErr::trace(TErr::D_BOX | TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, kLowGdiError, __FILE__, __LINE__, free);
}

void TPageEditor::releaseContainer() {
  TPageletContainerView* container = m_pContainer;
  if (!container) return;
  // Cleared first, so that a WM_PAGELET_DESTROYED arriving during the release finds no container
  // here and is ignored.
  m_pContainer = nullptr;
  if (container->GetSafeHwnd()) {
    // Another editor may have taken the container under its own window by now. Hiding it would
    // then blank that page, so only this editor's use is given back.
    if (container->GetParent() == this) container->hideAndRelease();
    else container->decrementUseCount();
  }
  removeChild(container);
}

LRESULT TPageEditor::OnContainerDestroyed(WPARAM value, LPARAM) {
  // Returns 1 for a container this editor no longer holds, and 0 when its own has gone. The
  // pointer is dropped without a release, as the container is already being destroyed.
  if (!m_pContainer || reinterpret_cast<TPageletContainerView*>(value) != m_pContainer) return 1;
  removeChild(m_pContainer);
  m_pContainer = nullptr;
  return 0;
}

IUnknown* TPageEditor::GetControlUnknown() { return m_pContainer ? m_pContainer->GetControlUnknown() : nullptr; }

void TPageEditor::printPage(int mode) {
  if (!m_pContainer) return;
  CPrintingEngine* engine = m_pBrowser ? m_pBrowser->getPrintingEngine() : nullptr;
  // An editor with a browser prints through the browser's engine or not at all. Only an editor
  // standing alone creates an engine, on its first print, and keeps it.
  if (!engine && !m_pBrowser) {
    if (!m_pPrintingEngine) {
      m_pPrintingEngine = new CPrintingEngine;
      if (!m_pPrintingEngine->Create(this, 0)) m_pPrintingEngine = nullptr;
    }
    engine = m_pPrintingEngine;
  }
  if (engine) engine->printPage(m_pContainer, mode);
}

void TPageEditor::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  if (GetSafeHwnd() && IsWindowVisible()) {
    // The band alone is repainted: the highlight lies inside it and the pagelet below does not
    // change.
    const CRect band = LPtoDP(CRect(0, 0, getLogicalSpace().cx, kTitleBand));
    InvalidateRect(&band);
  }
}

void TPageEditor::setMode(int mode) {
  if (m_pContainer && m_pContainer->getPagelet()) m_pContainer->getPagelet()->put_Mode(mode);
  closeTitleEdit();
  m_editJustEnded = false;
}

void TPageEditor::closeTitleEdit() {
  // Sends the edit the message it would get on losing the focus, so a forced close takes the same
  // way through OnEnKillFocus as a click elsewhere.
  if (m_pTitleEdit && m_pTitleEdit->GetSafeHwnd()) m_pTitleEdit->SendMessage(WM_KILLFOCUS, 0, 0);
}

// ---- window ----

int TPageEditor::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  m_pTitleFont = new CTTFont(kTitleFont);
  m_pTitleFont->CreateFontFromString();
  // Files are dropped on the page itself: nothing above the editor takes them.
  m_dropTarget.Register(this);
  return 0;
}

void TPageEditor::OnDestroy() {
  delete m_pTop;
  delete m_pBackground;
  delete m_pSelectedTitle;
  // Set to null because the destructor deletes the same pointers.
  m_pTop = m_pBackground = m_pSelectedTitle = nullptr;
  delete m_pTitleFont;
  m_pTitleFont = nullptr;
  // The container is released and the drop target revoked while the window still exists: the
  // release compares the container's parent with this window.
  releaseContainer();
  m_dropTarget.Revoke();
  TWnd::OnDestroy();
}

void TPageEditor::OnSize(UINT type, int cx, int cy) {
  // The title keeps its height in the page's units whatever the zoom.
  delete m_pTitleFont;
  m_pTitleFont = new CTTFont(kTitleFont);
  // The height has to be set before the font is created from its description. At two pixels to the
  // unit, 29 units give a font 58 pixels high.
  m_pTitleFont->SetHeight(LPtoDP(CRect(0, 0, 0, kTitleFontHeight)).Height());
  m_pTitleFont->CreateFontFromString();
  // The hosted pagelet fills the page below its title band in the logical space the page has now (a mode
  // change gives the page another one); then the children are laid out again from their logical places.
  if (m_pContainer && m_pContainer->GetSafeHwnd()) {
    const CRect rect = getPageletRect();
    m_pContainer->setLogicalPoint(rect.TopLeft());
    m_pContainer->setLogicalSize(rect.Size());
    m_pContainer->setLogicalSpace(rect.Width(), rect.Height());
  }
  m_logicalSpace.OnSize(type, cx, cy);
}

HBRUSH TPageEditor::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // Static controls on the page get a transparent background and a hollow brush, so the page image
  // shows through them. Other kinds keep the brush of the base class.
  HBRUSH brush = TWnd::OnCtlColor(dc, wnd, ctlColor);
  if (ctlColor != kStaticControl) return brush;
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
}

// ---- painting ----

void TPageEditor::eraseBackground(CDC* dc) {
  CRect clip;
  dc->GetClipBox(&clip);
  if (clip.IsRectEmpty()) return;
  CRect client;
  GetClientRect(&client);
  dc->DPtoLP(&client);
  CRect area = clip;
  area.InflateRect(4, 4);
  // The whole client area is joined in, so the image is stretched over the page and not squeezed
  // into a small clip.
  area.UnionRect(&area, &client);
  TProgramPaletteScope palette(dc);
  if (m_pBackground && m_pBackground->getWidth() > 0) {
    m_pBackground->stretchImage(dc, area, 0);
  } else {
    CBrush fill(PALETTERGB(GetRValue(m_fill), GetGValue(m_fill), GetBValue(m_fill)));
    dc->FillRect(&area, &fill);
  }
  const int width = getLogicalSpace().cx;
  // Drawn over the background, and the highlight over both: the order of these calls is the order
  // of the layers.
  if (m_pTop && m_pTop->getHeight() > 0) m_pTop->stretchImage(dc, CRect(0, 0, width, m_pTop->getHeight()), 0);
  if (m_selected && m_pSelectedTitle && m_pSelectedTitle->getWidth() > 0)
    m_pSelectedTitle->stretchImage(dc, m_titleHighlight, 0);
}

void TPageEditor::OnDraw(CDC* dc) {
  eraseBackground(dc);
  if (!m_page) return;
  // The text is drawn in device pixels, the unit OnSize gives the title font its height in.
  // Restoring the state brings back the logical mapping, which drawChapterStrip counts on.
  const int saved = dc->SaveDC();
  const CRect title = LPtoDP(getTitleTextRect());
  const CRect number = LPtoDP(getNumberRect());
  dc->SetMapMode(MM_TEXT);
  dc->SetWindowOrg(0, 0);
  dc->SetViewportOrg(0, 0);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  if (m_pTitleFont) dc->SelectObject(m_pTitleFont);
  CRect titleArea = title;
  dc->DrawText(m_page->getTitle(), &titleArea, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS);
  if (showsNumber()) {
    CTTFont font(kNumberFont);
    font.CreateFontFromString();
    dc->SelectObject(&font);
    CString text;
    text.Format("%d/%d ", m_pageNumber, m_pageCount);
    CRect numberArea = number;
    dc->DrawText(text, &numberArea, (m_side == 1 ? DT_RIGHT : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  dc->RestoreDC(saved);
  drawChapterStrip(dc);
}

void TPageEditor::drawChapterStrip(CDC* dc) {
  if (!m_stripShown) return;
  // The summary and the index use the shared strip image, which is not owned here. A chapter's
  // image is loaded for this one paint and freed by the unique_ptr; a bitmap id of 0 draws
  // nothing.
  TBackGround* image = TTabsViewer::getSummaryStrip();
  std::unique_ptr<TBackGround> chapterStrip;
  if (!m_isSummary && !m_isIndex) {
    const UINT id = TTabsViewer::getStripBitmapId(getChapterStripStyle());
    chapterStrip.reset(id ? new TBackGround(id) : nullptr);
    image = chapterStrip.get();
  }
  if (!image || image->getWidth() <= 0) return;
  // The right page's strip is mirrored from the page's right edge, half the window in page mode.
  const int width = image->getWidth(), end = getLogicalSpace().cx, bottom = getLogicalSpace().cy;
  const CRect strip = m_side == 0 ? CRect(0, 8, width, bottom) : CRect(end - width, 8, end, bottom);
  if (m_side == 0) image->stretchImage(dc, strip, 1);
  else image->stretchImage(dc, CRect(end, strip.top, end + width, strip.bottom), 4);
  dc->FrameRect(&strip, CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))));
}

// ---- the mouse and the title ----

bool TPageEditor::isTitleEditable() const {
  // The title is locked only when every bit of kTitleLocked is set. A page marked kUserTitle alone
  // gives 0x1000 & 0x101C = 0x1000, not 0x101C, and stays editable.
  return m_page && !m_isSummary && !m_isIndex && !m_beforeSummary && (m_behaviour & kTitleLocked) != kTitleLocked;
}

bool TPageEditor::inTitleBand(CPoint device) {
  return LPtoDP(CRect(0, 0, getLogicalSpace().cx, kTitleBand)).PtInRect(device) != FALSE;
}

void TPageEditor::OnLButtonDown(UINT flags, CPoint point) {
  m_buttonDown = true;
  m_doubleClick = false;
  TWnd::OnLButtonDown(flags, point);
  // Only a page that was selected before the press may open its title. On an unselected page
  // OnMouseActivate notes false and then selects the side, so this click merely selects and the
  // next one edits.
  m_selectedAtDown = m_activationPending ? m_selectedAtActivation : m_selected;
  m_activationPending = false;
  // The drag loop takes the release of a plain click: it is given back so that the click completes.
  if (!dragPage()) PostMessage(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
}

void TPageEditor::OnLButtonUp(UINT flags, CPoint point) {
  // Each press is completed once. When dragPage refuses at once, both the posted release and the
  // real one arrive, and the second is dropped here.
  if (!m_buttonDown) return;
  m_buttonDown = false;
  TWnd::OnLButtonUp(flags, point);
  if (m_selectedAtDown && inTitleBand(point)) {
    if (!isTitleEditable()) {
      TSoundManager::PlayFromResource(kRefusedSound);
    } else if (!m_editJustEnded) {
      // The edit waits 500 ms so that a double click can still claim the press. If no timer can be
      // had, it opens at once.
      if (!SetTimer(kEditTimer, kEditDelay, nullptr)) EditTitle();
    }
  }
  m_editJustEnded = false;
}

void TPageEditor::OnTimer(UINT_PTR id) {
  if (id != kEditTimer) {
    TWnd::OnTimer(id);
    return;
  }
  // The timer would repeat, so it is stopped at its first tick. A double click in the meantime has
  // set m_doubleClick, and no edit opens.
  KillTimer(kEditTimer);
  if (!m_doubleClick) EditTitle();
}

void TPageEditor::EditTitle() {
  // One edit at a time: m_pTitleEdit stays set until the posted WM_PAGE_TITLE_EDITED has been
  // handled.
  if (!m_page || m_pTitleEdit) return;
  m_titleText = m_page->getTitle();
  LOGFONT font{};
  if (m_pTitleFont) m_pTitleFont->GetLogFont(&font);
  auto* edit = new TInPlaceEdit(&m_titleText, m_pTitleFont ? &font : nullptr);
  if (!edit->Create(WS_CHILD | WS_VISIBLE, LPtoDP(getTitleTextRect()), this, kEditId)) {
    delete edit;
    return;
  }
  m_pTitleEdit = edit;
}

// The edit leaves its text in m_titleText as it closes: the change is made once that has happened.
void TPageEditor::OnEnKillFocus() { PostMessage(WM_PAGE_TITLE_EDITED, 0, 0); }

// m_buttonDown is left alone, so the release that follows the double click is ignored and starts
// no new timer.
void TPageEditor::OnLButtonDblClk(UINT, CPoint point) {
  m_doubleClick = true;
  m_activationPending = false;
  if (!LPtoDP(m_titleHighlight).PtInRect(point) || !context()) return;
  // Each double click on the title goes one step closer: book stand to book, book to page. In page
  // mode it changes nothing.
  const int mode = context()->getViewMode();
  if (mode == TContextModel::kBookStandMode) context()->setViewMode(TContextModel::kBookMode, false);
  else if (mode == TContextModel::kBookMode) context()->setViewMode(TContextModel::kPageMode, false);
}

int TPageEditor::OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) {
  // The selection that the press makes may reach this editor before the press itself does.
  m_selectedAtActivation = m_selected;
  m_activationPending = true;
  if (IBookControler* controler = m_pBrowser ? m_pBrowser->bookControler() : nullptr) {
    const VARIANT one = tlcontrol::intVariant(1);
    controler->Execute(IBookControler::SELECT_SIDE, m_side, one);
  }
  return TWnd::OnMouseActivate(desktop, hitTest, message);
}

LRESULT TPageEditor::OnHeaderChanged(WPARAM, LPARAM) {
  // The edit is closed before the band is redrawn. The position is read again as well as the
  // count: when a page is put in before page 5 of 9, the header turns to 6/10.
  closeTitleEdit();
  m_editJustEnded = false;
  if (m_book) {
    m_pageCount = m_book->getPageCount();
    if (m_page && !m_isIndex) m_pageNumber = m_book->getPagePosition(m_page);
  }
  if (GetSafeHwnd()) {
    const CRect band = LPtoDP(CRect(0, 0, getLogicalSpace().cx, kTitleBand));
    InvalidateRect(&band);
  }
  return 0;
}

// ---- the page dragged out ----

bool TPageEditor::dragPage() {
  // The index and the pages before the summary cannot be dragged; false makes the caller finish
  // the press as a plain click.
  if (!m_page || m_isIndex || m_beforeSummary) return false;
  auto* source = new COleDataSource;
  // Receivers read the pages through a bitwise copy of this object while the drag lasts.
  TDragAndDropPageData pages;
  TModelPtr<TChapterModel> chapter;
  m_page->getChapterPtr(&chapter);
  pages.setChapter(chapter);
  pages.addPage(m_page);
  // The data source takes over the block with this call, so it is not freed here.
  if (HGLOBAL block = blockOf(&pages, sizeof pages)) source->CacheGlobalData(TOleDataObject::CF_TOMELO_PAGE, block);
  const CString address = simpleAddressOf(m_page);
  if (!address.IsEmpty()) {
    // Each text ends with its zero: readers of CF_TEXT take the block as a string.
    const size_t size = size_t(address.GetLength()) + 1;
    // The address goes out under each of these formats that is registered; one with the value 0 is
    // skipped. Every format needs a block of its own, since the source takes ownership of each.
    for (CLIPFORMAT format : {TInterfaceUtils::gURLFormat, TInterfaceUtils::gNBookmarkFormat, CLIPFORMAT(CF_TEXT)})
      if (HGLOBAL block = format ? blockOf((LPCSTR)address, size) : nullptr) source->CacheGlobalData(format, block);
  }
  TPageDropSource feedback;
  const DROPEFFECT effect = source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, nullptr, &feedback);
  // The source is counted, and a receiver may still hold it after the drag: this gives up our
  // reference instead of deleting it.
  source->InternalRelease();
  return effect != DROPEFFECT_NONE;
}

// ---- files dropped on the page ----

DROPEFFECT TPageEditor::dropEffect(COleDataObject* data) {
  // Enter, over and drop all ask here, so the cursor shown during the drag and the outcome of the
  // drop follow the same rule.
  if (!m_page || m_isSummary || m_beforeSummary || !data || !data->IsDataAvailable(CF_HDROP)) return DROPEFFECT_NONE;
  return isModifyProtected(m_book) ? DROPEFFECT_NONE : DROPEFFECT_COPY;
}

DROPEFFECT TPageEditor::OnDragEnter(COleDataObject* data, DWORD, CPoint) {
  // Selects the side under the drag, as a press does in OnMouseActivate.
  if (IBookControler* controler = m_pBrowser ? m_pBrowser->bookControler() : nullptr)
    controler->Execute(IBookControler::SELECT_SIDE, m_side, tlcontrol::intVariant(1));
  return dropEffect(data);
}

DROPEFFECT TPageEditor::OnDragOver(COleDataObject* data, DWORD, CPoint) { return dropEffect(data); }

BOOL TPageEditor::OnDrop(COleDataObject* data, DROPEFFECT, CPoint) {
  if (dropEffect(data) == DROPEFFECT_NONE) return FALSE;
  HGLOBAL block = data->GetGlobalData(CF_HDROP);
  if (!block) return FALSE;
  HGLOBAL expanded = nullptr;
  TCreateBookWizard::ExpandDroppedDirLink(static_cast<HDROP>(block), &expanded);
  // When the expansion yields a list of its own, that one is read in place of the dropped one.
  // Both blocks are freed only after the import has finished.
  importDroppedFiles(TBookUtils::droppedPaths(static_cast<HDROP>(expanded ? expanded : block)));
  if (expanded) ::GlobalFree(expanded);
  ::GlobalFree(block);
  return TRUE;
}

void TPageEditor::importDroppedFiles(const std::vector<CString>& paths) {
  if (!m_page) return;
  // The page is held: the import may turn the spread away from it.
  TModelPtr<TPageModel> shown(m_page);
  TModelPtr<TBookModel> book(m_book);
  TBookUtils::importUnderProgress(paths, [&shown](const CString& path) {
    TBrowseDir browse;
    browse.SetCallback(nullptr);
    browse.Reset();
    browse.Run(path, shown, 1, IChapterControler::APPEND);
  });
  if (!book) return;
  TModelPtr<TPageModel> before;
  // The position is read after the import, which has moved the shown page back. If it stood at 5
  // and three pages came in before it, it is now at 8 and the book turns to 7.
  before.Attach(book->getPageAt(book->getPagePosition(shown) - 1));
  // A controller of its own is created because the editor may have no browser to ask for one.
  // Without a page before the shown one, the book is not turned.
  CComPtr<IBookControler> controler;
  if (!before || FAILED(controler.CoCreateInstance(CLSID_TBookControler, nullptr, CLSCTX_INPROC_SERVER)) || !controler)
    return;
  controler->Execute(IBookControler::GIVEN_PAGE, IBookControler::RIGHT, tlcontrol::modelVariant(before));
}
