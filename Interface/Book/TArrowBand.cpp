// The arrow band: follows the current book's page-present events and turns its pages through the controller.
#include "Interface/Book/TArrowBand.h"

#include <cstring>

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/MfcWin/AfxCmn.h"

// Shows the page-turning arrows for the controller's book and turns its pages on a click. Setting
// the controller creates the listener and fetches the current book; from then on the context's
// book-change event and the book's page-present events reach the band through that listener. The
// picture of an arrow appears only while there is no page in its direction, so each such event
// merely invalidates one arrow and OnDraw asks the book again. Clicks go the other way, from a
// pressed arrow to a controller command, and tooltips and help share the same two-sided layout.
IMPLEMENT_DYNAMIC(TArrowBand, TWnd)

BEGIN_MESSAGE_MAP(TArrowBand, TWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_MESSAGE(0x0366, OnHelpHitTest)
END_MESSAGE_MAP()

namespace {
TContextModel* context() { return TContextModel::gContext; }
}  // namespace

// An invalidated listener ignores events, so one that outlives its band never follows m_pBand. A
// book change hands both books to setBook; the two page-present events carry nothing the band
// needs beyond their names.
void TArrowBandListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid() || !m_pBand) return;
  const char* name = event->getPropertyName();
  if (!name) return;
  if (!strcmp(name, TContextModel::T_CHANGE_BOOK))
    m_pBand->setBook(static_cast<TBookModel*>(event->getOldValue()), static_cast<TBookModel*>(event->getNewValue()));
  else if (!strcmp(name, TBookModel::T_SWITCH_NEXT_PAGE_PRESENT))
    m_pBand->redrawArrow(1);
  else if (!strcmp(name, TBookModel::T_SWITCH_PREV_PAGE_PRESENT))
    m_pBand->redrawArrow(0);
}

// The band draws only the arrows that are marked: the view's background must show everywhere else, so the
// view paints under the band and a changed arrow repaints the view beneath it (an opaque band would keep
// whatever was on the screen there before, a mode's pixels or an arrow no longer marked).
TArrowBand::TArrowBand() { setOpaque(FALSE); }

// Unsubscribes from the context and the book before invalidating the listener, so neither can call
// into a band that is being destroyed.
TArrowBand::~TArrowBand() {
  if (m_pListener) {
    if (context()) context()->removePropertyChangeListener(m_pListener, TContextModel::T_CHANGE_BOOK);
    if (m_book) m_book->removePropertyChangeListener(m_pListener);
    m_pListener->invalidate();
  }
  if (m_pControler) m_pControler->Release();
}

void TArrowBand::setBookControler(IBookControler* controler) {
  // The new controller gains its reference before the old one loses its own: passing the same
  // controller again cannot drop the last reference in between.
  if (controler) controler->AddRef();
  if (m_pControler) m_pControler->Release();
  m_pControler = controler;
  // One listener serves the band for its whole life; a second controller reuses it, so the context
  // is subscribed to only once.
  if (!m_pListener) {
    m_pListener = new TArrowBandListener(this);
    if (context()) context()->addPropertyChangeListener(m_pListener, TContextModel::T_CHANGE_BOOK);
  }
  LONG_PTR handle = 0;
  // GetBook hands over a reference with the handle. Attach takes it without adding another, and
  // the local pointer gives it up at the end of the block.
  if (m_pControler && SUCCEEDED(m_pControler->GetBook(&handle)) && handle) {
    TModelPtr<TBookModel> book;
    book.Attach(reinterpret_cast<TBookModel*>(handle));
    setBook(nullptr, book);
  }
}

void TArrowBand::setBook(TBookModel* oldBook, TBookModel* newBook) {
  if (m_pListener) {
    // The book the band really holds comes first; oldBook from the event is used only when the
    // band holds none.
    if (m_book) m_book->removePropertyChangeListener(m_pListener);
    else if (oldBook) oldBook->removePropertyChangeListener(m_pListener);
    if (newBook) newBook->addPropertyChangeListener(m_pListener);
  }
  m_book = newBook;
  redrawArrow(0);
  redrawArrow(1);
}

// Without a book both arrows are marked. On a first page with a following one, PREV_PAGE is absent
// and NEXT_PAGE present, so arrow 0 is marked and arrow 1 is not.
bool TArrowBand::isArrowMarked(int arrow) {
  if (!m_book) return true;
  return !m_book->isPagePresent(arrow == 0 ? TBookModel::PREV_PAGE : TBookModel::NEXT_PAGE);
}

void TArrowBand::redrawArrow(int arrow) {
  if (!GetSafeHwnd() || !IsWindowVisible()) return;
  const CRect rect = LPtoDP(m_arrows[arrow & 1]);
  InvalidateUnder(this, &rect);
}

void TArrowBand::OnDraw(CDC* dc) {
  for (int arrow = 0; arrow < 2; ++arrow)
    if (m_pImages[arrow] && m_pImages[arrow]->getWidth() > 0 && isArrowMarked(arrow))
      m_pImages[arrow]->stretchImage(dc, m_arrows[arrow], 0);
}

int TArrowBand::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  m_pHelpHook = new CHtmlHelpHook(nullptr);
  m_pHelpHook->HookWindow(this);
  return 0;
}

// The tips cover the band's two ends in device pixels, whatever the arrows' logical places.
void TArrowBand::OnSize(UINT type, int cx, int cy) {
  m_logicalSpace.OnSize(type, cx, cy);
  CToolTipCtrl* tip = MainFrameToolTip();
  if (!tip) return;
  // A tool keeps the rectangle it was added with, so both are removed and added again at each
  // size. In a client 800 pixels wide they cover 0 to 75 and 725 to 800.
  tip->DelTool(this, kPreviousTool);
  tip->DelTool(this, kNextTool);
  CRect client;
  GetClientRect(&client);
  const CRect left(client.left, client.top, client.left + kToolWidth, client.bottom);
  const CRect right(client.right - kToolWidth, client.top, client.right, client.bottom);
  CString previous, next;
  TLLoadString(kPreviousTip, previous);
  TLLoadString(kNextTip, next);
  tip->AddTool(this, previous, &left, kPreviousTool);
  tip->AddTool(this, next, &right, kNextTool);
}

void TArrowBand::OnDestroy() {
  deleteHook(m_pHelpHook);
  // The tools are identified by this window and their number, so they go while the window still
  // exists.
  if (CToolTipCtrl* tip = MainFrameToolTip()) {
    tip->DelTool(this, kPreviousTool);
    tip->DelTool(this, kNextTool);
  }
  TWnd::OnDestroy();
}

void TArrowBand::OnLButtonDown(UINT flags, CPoint point) {
  const CPoint logical = DPtoLP(point);
  // Remembers the arrow under the press as 0 or 1, or -1 for none; only a press outside both goes
  // to the base class.
  m_pressed = m_arrows[0].PtInRect(logical) ? 0 : m_arrows[1].PtInRect(logical) ? 1 : -1;
  if (m_pressed == -1) TWnd::OnLButtonDown(flags, point);
}

void TArrowBand::OnLButtonUp(UINT flags, CPoint point) {
  // The press is forgotten before the command runs. A page turns only if the button comes up over
  // the arrow it went down on; sliding from one arrow to the other does nothing.
  const int pressed = m_pressed;
  m_pressed = -1;
  if (pressed != -1 && m_arrows[pressed].PtInRect(DPtoLP(point)) && m_pControler) {
    const VARIANT one = tlcontrol::intVariant(1);
    if (pressed == 0) m_pControler->Execute(IBookControler::PREVIOUS_PAGE, 0, one);
    else m_pControler->Execute(IBookControler::NEXT_PAGE, 1, one);
    return;
  }
  TWnd::OnLButtonUp(flags, point);
}

UINT TArrowBand::helpIdAt(CPoint point) {
  const CPoint logical = DPtoLP(point);
  if (m_arrows[0].PtInRect(logical)) return kPreviousHelpId;
  if (m_arrows[1].PtInRect(logical)) return kNextHelpId;
  return 0;
}

LRESULT TArrowBand::OnHelpHitTest(WPARAM, LPARAM point) {
  CHtmlHelpHook::announceAsking(m_hWnd);
  const UINT id = helpIdAt(CPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point)));
  // The window's control id becomes the help id of the point just asked about, or 0 away from the
  // arrows.
  SetDlgCtrlID(int(id));
  return LRESULT(id);
}
