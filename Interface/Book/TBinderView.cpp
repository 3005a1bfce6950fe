// The binder: its picture follows the book's protection; a click selects the side of the page it is beside and
// switches that side's pagelet tool bar when it lands on the side's button.
#include "Interface/Book/TBinderView.h"

#include "Control/TLControl.h"
#include "Interface/Book/TBookBrowser.h"
#include "Os/UserInterface/CDib.h"

IMPLEMENT_DYNAMIC(TBinderView, TWnd)

BEGIN_MESSAGE_MAP(TBinderView, TWnd)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {
TBackGround* imageOf(UINT id) { return id ? new TBackGround(id) : nullptr; }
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

void TBinderView::showButton(int side, bool shown, bool on) {
  m_buttonShown[side & 1] = shown;
  m_buttonOn[side & 1] = on;
  if (GetSafeHwnd()) Invalidate();
}

CRect TBinderView::getButtonRect(int side) {
  if (side == 0) return m_leftButton;
  const int width = getLogicalSpace().cx;
  return CRect(width - m_leftButton.right, m_leftButton.top, width - m_leftButton.left, m_leftButton.bottom);
}

TBackGround* TBinderView::currentImage() const {
  return m_pBrowser && !m_pBrowser->isWritable() ? m_pProtected : m_pWritable;
}

void TBinderView::OnDraw(CDC* dc) {
  const CSize space = getLogicalSpace();
  if (TBackGround* image = currentImage(); image && image->getWidth() > 0)
    image->stretchImage(dc, CRect(0, 0, space.cx, space.cy), 0);
  for (int side = 0; side < 2; ++side) {
    if (!m_buttonShown[side]) continue;
    TBackGround* button = m_buttonOn[side] ? m_pOn : m_pOff;
    if (button && button->getWidth() > 0) button->stretchImage(dc, getButtonRect(side), 0);
  }
}

void TBinderView::OnLButtonDown(UINT, CPoint point) {
  if (!m_pBrowser) return;
  const CPoint logical = DPtoLP(point);
  if (m_pBrowser->getViewMode() != 8) {
    if (IBookControler* controler = m_pBrowser->bookControler()) {
      const VARIANT one = tlcontrol::intVariant(1);
      controler->Execute(IBookControler::SELECT_SIDE, logical.x < getLogicalSpace().cx / 2 ? 0 : 1, one);
    }
  }
  for (int side = 0; side < 2; ++side) {
    if (!m_buttonShown[side] || !getButtonRect(side).PtInRect(logical)) continue;
    if (m_buttonOn[side]) m_pBrowser->showPageletToolBar(side);
    else m_pBrowser->hidePageletToolBar(side);
    return;
  }
}
