// TRectFrame: the selection state of a book, case or shelf window and the frame drawn round it.
#include "Interface/Modes/TRectFrame.h"

#include "Interface/Utils/CResInfo.h"

// Keeps a two-bit state and paints a hollow frame, either round a fixed rectangle or round the
// client area the owner has at the moment of drawing.
TRectFrame::TRectFrame(CWnd* owner, const CRect* rect)
    : m_pOwner(owner), m_rect(rect ? *rect : CRect()), m_hasRect(rect != nullptr) {}

void TRectFrame::setState(int state, bool redraw) {
  // The mask keeps the low two bits, so 5 is stored as 1.
  m_state = state & 3;
  if (!redraw || !m_pOwner || !m_pOwner->GetSafeHwnd() || !m_pOwner->IsWindowVisible()) return;
  if (m_hasRect)
    m_pOwner->InvalidateRect(&m_rect);
  else
    m_pOwner->Invalidate();
}

void TRectFrame::draw(CDC* dc, COLORREF color, int penWidth) {
  if (!dc) return;
  CRect area = m_rect;
  if (!m_hasRect) {
    if (!m_pOwner || !m_pOwner->GetSafeHwnd()) return;
    m_pOwner->GetClientRect(&area);
  }
  const int saved = dc->SaveDC();
  dc->SetMapMode(MM_TEXT);
  // The saved DC state is restored before this pen goes out of scope, so it is no longer selected
  // when destroyed.
  CPen pen(PS_INSIDEFRAME, penWidth, color);
  dc->SelectObject(&pen);
  dc->SelectStockObject(HOLLOW_BRUSH);
  dc->Rectangle(&area);
  dc->RestoreDC(saved);
}

bool TRectFrame::drawRecord(CDC* dc, LPCSTR recordName) {
  COLORREF color = 0;
  int width = 0;
  if (!ReadFrameRecord(recordName, &color, &width)) return false;
  draw(dc, color, width);
  return true;
}
