// The binder: its picture follows the book's protection; a click selects the side of the page it is beside and
// switches that side's pagelet tool bar when it lands on the side's button.
#include "Interface/Book/TBinderView.h"

#include "Control/TLControl.h"
#include "Interface/Book/TBookBrowser.h"
#include "Data/Models/TBookModel.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/MfcWin/AfxCmn.h"

// Draws the strip between the pages as two mirrored halves and passes clicks on it to the browser.
// The picture is chosen from the book's protection at paint time, while the state of each side's
// button is stored here and set by the browser. A click on a button only asks the browser to show
// or hide a tool bar; the browser switches the button back through setButtonOn or setButtonOff
// once that has worked. Changes of a button repaint it and keep its tooltip in step.
IMPLEMENT_DYNAMIC(TBinderView, TWnd)

BEGIN_MESSAGE_MAP(TBinderView, TWnd)
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

// Resource id 0 stands for no picture: the null it gives fails drawable and is skipped in
// painting.
TBackGround* imageOf(UINT id) { return id ? new TBackGround(id) : nullptr; }

bool drawable(TBackGround* image) { return image && image->getWidth() > 0; }

// Mode 4 draws mirrored, leftwards from the rectangle's left edge.
constexpr WORD kMirrored = 4;

}  // namespace

TBinderView::~TBinderView() {
  delete m_pWritable;
  delete m_pProtected;
  delete m_pOther;
  delete m_pOn;
  delete m_pOff;
}

void TBinderView::setImages(UINT writable, UINT protectedId, UINT other) {
  m_pWritable = imageOf(writable);
  m_pProtected = imageOf(protectedId);
  m_pOther = imageOf(other);
}

void TBinderView::setButtons(const CRect& leftButton, UINT on, UINT off) {
  m_leftButton = leftButton;
  m_pOn = imageOf(on);
  m_pOff = imageOf(off);
}

void TBinderView::setButton(int side, bool shown, bool on) {
  side &= 1;
  // An unchanged state returns early, so repeated updates from the browser cause no flicker and no
  // tooltip work.
  if (m_buttonShown[side] == shown && m_buttonOn[side] == on) return;
  m_buttonShown[side] = shown;
  m_buttonOn[side] = on;
  redrawButton(side);
  updateTooltip(side);
}

void TBinderView::switchButton(int side, bool on) {
  side &= 1;
  // A hidden button keeps its stored state; only setButton can bring it into view or change it
  // while hidden.
  if (!m_buttonShown[side]) return;
  m_buttonOn[side] = on;
  updateTooltip(side);
  redrawButton(side);
}

void TBinderView::redrawButton(int side) {
  if (!GetSafeHwnd() || !IsWindowVisible()) return;
  const CRect rect = LPtoDP(getButtonRect(side));
  InvalidateRect(&rect);
}

// Brings the tool in line with the button: removed when hidden, given a new text when it exists,
// added when it does not. UpdateTipText leaves the tool's rectangle as it was added.
void TBinderView::updateTooltip(int side) {
  CToolTipCtrl* tip = GetSafeHwnd() ? MainFrameToolTip() : nullptr;
  if (!tip) return;
  const UINT tool = kFirstTool + UINT(side);
  TOOLINFO info;
  const bool exists = tip->GetToolInfo(info, this, tool);
  if (!m_buttonShown[side]) {
    if (exists) tip->DelTool(this, tool);
    return;
  }
  CString text;
  TLLoadString(m_buttonOn[side] ? kOnTip : kOffTip, text);
  if (exists) {
    tip->UpdateTipText(text, this, tool);
    return;
  }
  const CRect rect = LPtoDP(getButtonRect(side));
  tip->AddTool(this, text, &rect, tool);
}

CRect TBinderView::getButtonRect(int side) {
  if (side == 0) return m_leftButton;
  const int width = getLogicalSpace().cx;
  // Reflects the left button about the middle of the binder. With a width of 100 and a left button
  // from 10 to 30, the right one runs from 70 to 90.
  return CRect(width - m_leftButton.right, m_leftButton.top, width - m_leftButton.left, m_leftButton.bottom);
}

// Read at every paint: a book made writable or protected shows it at the next redraw.
TBackGround* TBinderView::currentImage() const {
  TBookModel* book = m_pBrowser ? m_pBrowser->getBook() : nullptr;
  // Without a browser or a book the writable picture is drawn.
  return book && isModifyProtected(book) ? m_pProtected : m_pWritable;
}

// The binder is symmetric: each half is the same picture, the right one mirrored, and so are the buttons.
void TBinderView::OnDraw(CDC* dc) {
  const int saved = dc->SaveDC();
  dc->SetBkMode(TRANSPARENT);
  const CSize space = getLogicalSpace();
  const int half = space.cx / 2;
  TBackGround* image = currentImage();
  for (int side = 0; side < 2; ++side) {
    if (drawable(image)) {
      // The mirrored picture grows leftwards, so its rectangle starts at the far edge. At a width
      // of 60, half is 30 and the rectangle from 60 to 90 fills 30 to 60.
      if (side == 0) image->stretchImage(dc, CRect(0, 0, half, space.cy), 1);
      else image->stretchImage(dc, CRect(space.cx, 0, space.cx + half, space.cy), kMirrored);
    }
    if (!m_buttonShown[side] || !drawable(m_pOn) || !drawable(m_pOff)) continue;
    TBackGround* button = m_buttonOn[side] ? m_pOn : m_pOff;
    const CRect rect = getButtonRect(side);
    // The right button is moved by its own width for the same reason: one at 70 to 90 is passed as
    // 90 to 110 and lands on 70 to 90.
    if (side == 0) button->stretchImage(dc, rect, 1);
    else button->stretchImage(dc, rect + CPoint(rect.Width(), 0), kMirrored);
  }
  dc->RestoreDC(saved);
}

void TBinderView::OnLButtonDown(UINT, CPoint point) {
  if (!m_pBrowser) return;
  const CPoint logical = DPtoLP(point);
  // In mode 8 only one page is shown, so a click beside it selects no other side. Elsewhere the
  // side is selected first, and a click on a button does both.
  if (m_pBrowser->getViewMode() != 8) {
    if (IBookControler* controler = m_pBrowser->bookControler()) {
      const VARIANT one = tlcontrol::intVariant(1);
      controler->Execute(IBookControler::SELECT_SIDE, logical.x < getLogicalSpace().cx / 2 ? 0 : 1, one);
    }
  }
  for (int side = 0; side < 2; ++side) {
    if (!m_buttonShown[side] || !getButtonRect(side).PtInRect(logical)) continue;
    // The button is not flipped here. If the browser cannot show or hide the bar, the button keeps
    // its state and the next click tries the same again.
    if (m_buttonOn[side]) m_pBrowser->showPageletToolBar(side);
    else m_pBrowser->hidePageletToolBar(side);
    return;
  }
}

void TBinderView::OnDestroy() {
  if (CToolTipCtrl* tip = MainFrameToolTip())
    for (int side = 0; side < 2; ++side)
      if (m_buttonShown[side]) tip->DelTool(this, kFirstTool + UINT(side));
  // The button pictures go with the window and the pointers are cleared, so the destructor's
  // deletes of them do nothing. The binder pictures stay until the destructor.
  delete m_pOn;
  delete m_pOff;
  m_pOn = m_pOff = nullptr;
  TWnd::OnDestroy();
}
