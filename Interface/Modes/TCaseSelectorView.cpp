// The case selector: its two layout records, the bar of case buttons, the arrows, and the case shown for the context or
// for the book a wizard places.
#include "Interface/Modes/TCaseSelectorView.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/TCoordinates.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TValueObject.h"

// Shows one bookcase at a time under a bar of up to three case buttons, with arrow areas on either
// side of the choice. The static layout values come from look-and-feel records, so both
// initResources calls must precede the first window. createSelector builds the bar, then the case
// view, then the context listener. A button click only sets the case in the context; the listener
// answers the context's change by calling select, which switches the case view and moves the
// highlight. The arrows call select directly, without going through the context.
IMPLEMENT_DYNAMIC(TCaseButton, TWnd)
IMPLEMENT_DYNAMIC(TCaseSelector, TWnd)
IMPLEMENT_DYNAMIC(TCaseSelectorView, TWnd)

namespace {

// Reads the i-th 16-bit word, low byte first: bytes 2A 01 give 0x012A, or 298.
WORD wordAt(const BYTE* data, int i) { return WORD(data[2 * i] | data[2 * i + 1] << 8); }

TModelPtr<TMediaLibraryModel> mediaLibrary() {
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  return library;
}

// Gives an empty pointer when there is no library or no container at that index, so callers test
// it. Attach takes over the reference getContainerAt returns, and the cast relies on the library's
// containers being cases.
TModelPtr<TMediaCaseModel> caseAt(int index) {
  TModelPtr<TMediaCaseModel> bookCase;
  if (TModelPtr<TMediaLibraryModel> library = mediaLibrary())
    bookCase.Attach(static_cast<TMediaCaseModel*>(library->getContainerAt(index)));
  return bookCase;
}

// One picture shared by every selector view; initResources and exitResources own it, and OnDraw
// only borrows it.
TBackGround* gSelectorBackground = nullptr;

}  // namespace

// ---- TCaseButton ----

BEGIN_MESSAGE_MAP(TCaseButton, TWnd)
  TOMELO_LOGICAL_ERASE_ENTRY()
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

TCaseButton::TCaseButton(TMediaCaseModel* bookCase, int index, TContextModel* context)
    : m_case(bookCase), m_context(context), m_index(index),
      m_pImage(new TBackGround(index >= 0 && index < 3 ? TCaseSelector::gBitmaps[index] : 0)) {
  // The picture id was read from gBitmaps in the initialiser above, so later changes to the record
  // do not reach an existing button. An index outside 0 to 2 takes id 0.
  setOpaque(FALSE);
}

TCaseButton::~TCaseButton() {
  // The listener is still set here only if OnDestroy did not run, as that clears the pointer; this
  // keeps it from being removed twice.
  if (m_pNameListener) {
    if (m_case) m_case->removePropertyChangeListener(m_pNameListener);
    m_pNameListener->invalidate();
  }
  delete m_pImage;
}

int TCaseButton::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // Climbs from the button to the bar, to the selector view and to that view's parent, whose
  // window is the one used as background. A missing link just leaves the background unset.
  CWnd* bar = GetParent();
  CWnd* view = bar ? bar->GetParent() : nullptr;
  if (CWnd* host = view ? view->GetParent() : nullptr) put_BackgroundWnd(host->m_hWnd);
  m_dropTarget.Register(this);
  if (CToolTipCtrl* tip = MainFrameToolTip(); tip && m_case) tip->AddTool(this, m_case->getName());
  updateToolTip();
  m_pHelpHook = new CHtmlHelpHook(nullptr);
  m_pHelpHook->HookWindow(this);
  // A renamed case refreshes the tooltip through this listener. The callback's cast holds because
  // the owner passed in is this button.
  if (m_case) {
    m_pNameListener =
        new TNameChangeListener(this, [](CWnd* owner) { static_cast<TCaseButton*>(owner)->updateToolTip(); });
    m_case->addPropertyChangeListener(m_pNameListener);
  }
  return 0;
}

void TCaseButton::OnDestroy() {
  deleteHook(m_pHelpHook);
  // The tooltip control knows the tool by its window, so the tool is removed while the handle
  // still exists.
  if (CToolTipCtrl* tip = MainFrameToolTip()) tip->DelTool(this);
  if (m_pNameListener) {
    if (m_case) m_case->removePropertyChangeListener(m_pNameListener);
    m_pNameListener->invalidate();
    m_pNameListener = nullptr;
  }
  TWnd::OnDestroy();
}

void TCaseButton::updateToolTip() {
  // The text is kept even without a window, so getToolTipText stays current; only the tooltip
  // control's copy needs the handle.
  m_toolTipText = m_case ? m_case->getName() : CString();
  if (CToolTipCtrl* tip = GetSafeHwnd() ? MainFrameToolTip() : nullptr) tip->UpdateTipText(m_toolTipText, this);
}

void TCaseButton::setState(int selected) {
  // Replaces bits 0-1 and keeps the pressed bits: a pressed button with state 4 becomes 5 when
  // selected. Without a window the state is just stored for the first paint.
  m_state = (m_state & ~3) | (selected & 3);
  if (!GetSafeHwnd()) return;
  UpdateBackground();
  Invalidate();
  UpdateWindow();
}

void TCaseButton::OnDraw(CDC* dc) {
  // Only a selected button paints its picture; an unselected one draws nothing of its own.
  if (!getState() || m_pImage->getWidth() <= 0) return;
  const CSize space = getLogicalSpace();
  m_pImage->stretchImage(dc, CRect(0, 0, space.cx, space.cy), 0);
}

void TCaseButton::OnLButtonDown(UINT, CPoint) { m_state |= 1 << 2; }

void TCaseButton::OnLButtonUp(UINT, CPoint) {
  // A release counts only after a press on this same button, which set bit 2; a drag that merely
  // ends here is ignored.
  if (!(m_state & (3 << 2))) return;
  TBookIcon* current = nullptr;
  if (TContextModel::gContext) {
    TModelPtr<TBookModel> book;
    TContextModel::gContext->getBook(&book);
    // The current book's icon is looked up before the selection is emptied and then put back
    // alone, so changing case reduces a multiple selection to the current book.
    current = TLibraryManager::getSelectedBookIcon(book);
  }
  TLibraryManager::emptyBookSelection();
  if (current) TLibraryManager::addBookInSelection(current);
  // The button does not highlight itself; that follows from the context's change through the
  // view's listener. The pressed bits outlive setState, so they are cleared at the end.
  if (m_context) m_context->setBookCase(m_index, false);
  if (CWnd* bar = GetParent()) bar->SetFocus();
  m_state &= ~(3 << 2);
}

// ---- TCaseSelector ----

BEGIN_MESSAGE_MAP(TCaseSelector, TWnd)
  TOMELO_LOGICAL_ERASE_ENTRY()
  TOMELO_LOGICAL_SIZE_ENTRY()
  ON_WM_CREATE()
END_MESSAGE_MAP()

int TCaseSelector::gCount = 0, TCaseSelector::gButtonWidth = 0, TCaseSelector::gHeight = 0,
    TCaseSelector::gSpacing = 0, TCaseSelector::gLeft = 0, TCaseSelector::gTop = 0;
// Until a record is read, each entry holds its own index; exitResources puts these same values
// back.
UINT TCaseSelector::gBitmaps[3] = {0, 1, 2};
int TCaseSelector::gButtonLefts[3] = {0, 0, 0};

bool TCaseSelector::initResources(HINSTANCE lookModule) {
  // The 24 bytes are twelve words: six measures, then three picture ids at words 6 to 8 and three
  // left edges at words 9 to 11. If the record cannot be read, the earlier values stay.
  const BYTE* data = TLookAndFeelRes::readRecord(lookModule, "CASE_SELECTOR", kRecordSize, nullptr);
  if (!data) return false;
  gCount = wordAt(data, 0), gButtonWidth = wordAt(data, 1), gHeight = wordAt(data, 2);
  gSpacing = wordAt(data, 3), gLeft = wordAt(data, 4), gTop = wordAt(data, 5);
  for (int i = 0; i < 3; ++i) {
    gBitmaps[i] = wordAt(data, 6 + i);
    gButtonLefts[i] = wordAt(data, 9 + i);
  }
  return true;
}

void TCaseSelector::exitResources() {
  gCount = gButtonWidth = gHeight = gSpacing = gLeft = gTop = 0;
  for (int i = 0; i < 3; ++i) gBitmaps[i] = i, gButtonLefts[i] = 0;
}

BOOL TCaseSelector::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "TCaseSelector";
  return TWnd::PreCreateWindow(cs);
}

int TCaseSelector::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // The button height comes from the bar's logical space, so createSelector must set that before
  // it creates this window.
  const int height = getLogicalSpace().cy;
  CClientDC dc(this);
  setDCMappingMode(&dc);
  for (int i = 0; i < 3; ++i) {
    TModelPtr<TMediaCaseModel> bookCase = caseAt(i);
    // A case the library lacks gets no button, and the others keep their index and their place.
    if (!bookCase) continue;
    auto* button = new TCaseButton(bookCase, i, m_pContext);
    if (!button->Create(nullptr, "TCaseButton", WS_CHILD, CRect(0, 0, 1, 1), this, TCaseButton::kControlId)) {
      delete button;
      continue;
    }
    // The button is created hidden at one pixel, then placed from its logical rectangle with the
    // mapping of the DC prepared above, and shown only once it has its real place.
    addChild(button);
    button->setLogicalSpace(gButtonWidth, height);
    button->setLogicalPoint(CPoint(gButtonLefts[i], 0));
    button->setLogicalSize(CSize(gButtonWidth, height));
    button->logicalResizeAndPos(&dc);
    button->ShowWindow(SW_SHOW);
    button->setIndex(i);
  }
  return 0;
}

// Matches on the button's own index rather than its position among the children, since a skipped
// case shifts the positions. Gives null for a case without a button.
TCaseButton* TCaseSelector::getButton(int index) {
  for (long i = 0; i < childCount(); ++i)
    if (auto* button = dynamic_cast<TCaseButton*>(getChildAt(i)); button && button->getIndex() == index) return button;
  return nullptr;
}

void TCaseSelector::select(int index) {
  // Moves both the case view and the highlight; setSelected alone would leave the old case on
  // show.
  if (m_pCaseView) m_pCaseView->switchToCase(index);
  setSelected(index);
}

void TCaseSelector::selectPrevious() {
  // Stops at case 0 without wrapping round.
  if (m_pCaseView && m_pCaseView->getIndex() > 0) select(m_pCaseView->getIndex() - 1);
}

// Only to a case the library has: a case without a model would show no plate and no shelves.
void TCaseSelector::selectNext() {
  if (!m_pCaseView) return;
  // The last index allowed is 6, or less in a smaller library: with three containers and case 2
  // shown, next is 3 and nothing happens.
  const int next = m_pCaseView->getIndex() + 1;
  TModelPtr<TMediaLibraryModel> library = mediaLibrary();
  if (next <= 6 && library && next < library->getContainerCount()) select(next);
}

void TCaseSelector::setSelected(int index) {
  // The old button is turned off before the index changes. Cases beyond the buttons are still
  // recorded: going from 2 to 3 darkens button 2 and lights none, and coming back lights it again.
  if (m_selected >= 0)
    if (TCaseButton* button = getButton(m_selected)) button->setState(0);
  m_selected = index;
  if (TCaseButton* button = getButton(index)) button->setState(1);
}

// ---- TCaseSelectorView ----

BEGIN_MESSAGE_MAP(TCaseSelectorView, TWnd)
  TOMELO_LOGICAL_ERASE_ENTRY()
  TOMELO_LOGICAL_SIZE_ENTRY()
  ON_WM_LBUTTONDOWN()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

int TCaseSelectorView::gLayout[16] = {};

void TCaseSelectorContextListener::propertyChange(TPropertyChangeEvent* event) {
  // Other property changes are ignored, because the new value is read as a TInteger, which holds
  // only for this one.
  if (strcmp(event->getPropertyName(), TContextModel::T_CHANGE_BOOK_CASE) != 0) return;
  if (TCaseSelector* selector = m_pView->getSelector()) selector->select(*static_cast<TInteger*>(event->getNewValue()));
}

bool TCaseSelectorView::initResources(HINSTANCE lookModule) {
  const BYTE* data = TLookAndFeelRes::readRecord(lookModule, "CASE_SELECTOR_VIEW", kRecordSize, nullptr);
  if (!data) return false;
  // Sixteen words: 2 and 3 are the picture's width and height, 4 and 5 the case's top and left, 6
  // to 9 and 10 to 13 the previous and next arrows as x, y, width, height, and 14 and 15 the
  // picture's place.
  for (int i = 0; i < 16; ++i) gLayout[i] = wordAt(data, i);
  // Deleting first lets a new look be loaded over an old one; a failed read returns earlier and
  // keeps the old picture.
  delete gSelectorBackground;
  gSelectorBackground = new TBackGround(kBackgroundId);
  return true;
}

void TCaseSelectorView::exitResources() {
  delete gSelectorBackground;
  gSelectorBackground = nullptr;
  for (int& value : gLayout) value = 0;
}

TCaseSelectorView::~TCaseSelectorView() = default;

BOOL TCaseSelectorView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "TCaseSelectorView";
  return TWnd::PreCreateWindow(cs);
}

bool TCaseSelectorView::createSelector(TContextModel* context, TBookModel* book) {
  // A context set earlier is kept; otherwise the argument is used, and the global context when
  // that is null.
  if (!m_context) m_context = context ? context : static_cast<TContextModel*>(TContextModel::gContext);
  m_pSelector = new TCaseSelector;
  // The context must reach the bar before Create, because the bar's OnCreate passes it to the
  // buttons it makes.
  m_pSelector->setContext(m_context);
  const int n = TCaseSelector::gCount;
  // There is one gap fewer than buttons: three of 100 with a spacing of 10 take 320. The test for
  // zero keeps an empty bar from getting a negative width.
  const int width = n * TCaseSelector::gButtonWidth + (n > 0 ? (n - 1) * TCaseSelector::gSpacing : 0);
  const int height = TCaseSelector::gHeight;
  addChild(m_pSelector);
  m_pSelector->setLogicalSpace(width, height);
  m_pSelector->setLogicalPoint(CPoint(TCaseSelector::gLeft, TCaseSelector::gTop));
  m_pSelector->setLogicalSize(CSize(width, height));
  if (!m_pSelector->Create(nullptr, "TCaseSelector", WS_CHILD, CRect(0, 0, 1, 1), this, 0)) {
    // The bar joined the children before its creation, so it has to leave them before it is
    // deleted.
    removeChild(m_pSelector);
    delete m_pSelector;
    m_pSelector = nullptr;
    return false;
  }
  {
    CClientDC dc(this);
    setDCMappingMode(&dc);
    m_pSelector->logicalResizeAndPos(&dc);
  }
  m_pSelector->ShowWindow(SW_SHOW);

  if (m_context && m_context->isWizardMode()) {
    m_showingBook = 1;
    m_book = book;
    // In a wizard the book chooses the case. With -1 the function ends here, leaving the bar but
    // no case view and no listener.
    const int index = TLibraryManager::placeBook(m_context, book, true);
    if (index == -1) return false;
    // The placement mode is set before showCase, which copies it to the case view, and before
    // markBook, which does nothing without it. The mark comes last because it looks for the icon
    // in the case view.
    m_placementMode = 1;
    m_pSelector->setPlacementMode(1);
    showCase(index);
    markBook(true);
  } else {
    showCase(m_context ? m_context->getBookCase() : 0);
  }
  if (m_context) {
    m_pListener = new TCaseSelectorContextListener(this);
    m_context->addPropertyChangeListener(m_pListener, TContextModel::T_CHANGE_BOOK_CASE);
  }
  return true;
}

void TCaseSelectorView::showCase(int index) {
  // A missing case leaves the view and the bar as they were.
  TModelPtr<TMediaCaseModel> bookCase = caseAt(index);
  if (!bookCase) return;
  auto* view = new TCaseView(index);
  view->setModel(bookCase);
  // Here the top comes before the left, while the arrows' words give x first.
  const int top = gLayout[4], left = gLayout[5];
  view->setLogicalSpace(TCoordinates::gCASE_WIDTH, TCoordinates::gCASE_HEIGHT);
  view->setLogicalPoint(CPoint(left, top));
  view->setLogicalSize(CSize(TCoordinates::gCASE_WIDTH, TCoordinates::gCASE_HEIGHT));
  if (!view->Create(nullptr, "TCaseView", WS_CHILD, CRect(0, 0, 1, 1), this, 0)) {
    delete view;
    return;
  }
  view->setPlacementMode(m_placementMode);
  view->setInSelector(1);
  addChild(view);
  {
    CClientDC dc(this);
    setDCMappingMode(&dc);
    view->logicalResizeAndPos(&dc);
  }
  view->ShowWindow(SW_SHOW);
  m_pCaseView = view;
  // The shelves are made after the view has its model, modes and place. The bar then learns of the
  // view, which its arrows and select work on.
  view->createShelves();
  m_pSelector->setCaseView(view);
  m_pSelector->setSelected(index);
}

void TCaseSelectorView::setCase(int index) {
  // Changes the case view only; the bar's highlight stays where it was.
  if (m_pCaseView) m_pCaseView->switchToCase(index);
}

void TCaseSelectorView::markBook(bool flag) {
  if (!m_placementMode || !m_pCaseView) return;
  // The book may have no icon in the case now shown, for instance after an arrow click, and then
  // nothing is marked.
  if (TBookIcon* icon = m_pCaseView->findBookIcon(m_book)) icon->setWizardMark(flag ? 1 : 0);
}

void TCaseSelectorView::OnLButtonDown(UINT, CPoint point) {
  if (!m_pSelector) return;
  // The arrow rectangles are in logical units, so the click is converted first. PtInRect leaves
  // out the right and bottom edges: x 10 with width 20 takes 10 to 29.
  const CPoint at = DPtoLP(point);
  const CRect previous(CPoint(gLayout[6], gLayout[7]), CSize(gLayout[8], gLayout[9]));
  const CRect next(CPoint(gLayout[10], gLayout[11]), CSize(gLayout[12], gLayout[13]));
  if (previous.PtInRect(at))
    m_pSelector->selectPrevious();
  else if (next.PtInRect(at))
    m_pSelector->selectNext();
}

void TCaseSelectorView::OnDraw(CDC* dc) {
  // The picture belongs to the wizard display alone; an ordinary selector paints nothing here.
  if (!m_showingBook || !gSelectorBackground) return;
  const CRect source(0, 0, gLayout[2], gLayout[3]);
  gSelectorBackground->bit(dc, CRect(CPoint(gLayout[14], gLayout[15]), source.Size()), source, 1);
}

void TCaseSelectorView::OnDestroy() {
  // The mark is taken off first, while the case view can still find the icon. The listener is then
  // removed from the context before it is invalidated, so no case change reaches a view being
  // destroyed.
  markBook(false);
  if (m_pCaseView) m_pCaseView->stopListening();
  if (m_pListener) {
    if (m_context) m_context->removePropertyChangeListener(m_pListener, TContextModel::T_CHANGE_BOOK_CASE);
    m_pListener->invalidate();
    m_pListener = nullptr;
  }
  deleteHook(m_pHelpHook);
  TWnd::OnDestroy();
}
