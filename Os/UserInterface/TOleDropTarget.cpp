// The toolkit's drop target: the drop protocol passed to TWnd windows, and scrolling near their edges.
#include "Os/UserInterface/TOleDropTarget.h"

#include "Os/UserInterface/TLogicalWindow.h"
#include "Platform/Gui/Clock.h"

namespace {

// Hands every drag-and-drop operation to the window under the drag when it is a TWnd, and to the
// class library's handling otherwise. OnDragScroll adds scrolling near the edges: it asks the
// window, tests the point against a border band, has the window confirm that it can scroll, then
// scrolls at timed intervals. The last direction, last tick and current wait live in members
// between calls. Entering the band sends the window OnDragLeave and leaving it sends OnDragEnter,
// so its own feedback pauses while it scrolls.
TWnd* toolkitWindow(CWnd* wnd) {
  return wnd && wnd->IsKindOf(RUNTIME_CLASS(TWnd)) ? static_cast<TWnd*>(wnd) : nullptr;
}

// The line direction of a point in the band between the client area and its inner rectangle, per axis.
UINT scrollCodeAt(const CRect& client, const CRect& inner, CPoint point) {
  if (!client.PtInRect(point) || inner.PtInRect(point)) return 0xFFFF;
  UINT horizontal = 0xFF;
  UINT vertical = 0xFF;
  if (point.x < inner.left) horizontal = SB_LINEUP;
  else if (point.x >= inner.right) horizontal = SB_LINEDOWN;
  if (point.y < inner.top) vertical = SB_LINEUP;
  else if (point.y >= inner.bottom) vertical = SB_LINEDOWN;
  // 0xFF on an axis means no movement there. With a client of 0 to 100 and an inset of 10, point
  // (5, 50) gives horizontal 0 and vertical 0xFF, so 0xFF00.
  return MAKEWORD(horizontal, vertical);
}

}  // namespace

DROPEFFECT TOleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  if (TWnd* target = toolkitWindow(wnd)) return target->OnDragEnter(data, keyState, point);
  return COleDropTarget::OnDragEnter(wnd, data, keyState, point);
}

DROPEFFECT TOleDropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  if (TWnd* target = toolkitWindow(wnd)) return target->OnDragOver(data, keyState, point);
  return COleDropTarget::OnDragOver(wnd, data, keyState, point);
}

void TOleDropTarget::OnDragLeave(CWnd* wnd) {
  if (TWnd* target = toolkitWindow(wnd)) return target->OnDragLeave();
  COleDropTarget::OnDragLeave(wnd);
}

BOOL TOleDropTarget::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) {
  if (TWnd* target = toolkitWindow(wnd)) return target->OnDrop(data, effect, point);
  return COleDropTarget::OnDrop(wnd, data, effect, point);
}

DROPEFFECT TOleDropTarget::OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT defaultEffect, DROPEFFECT list,
                                    CPoint point) {
  if (TWnd* target = toolkitWindow(wnd)) return target->OnDropEx(data, defaultEffect, list, point);
  return COleDropTarget::OnDropEx(wnd, data, defaultEffect, list, point);
}

DROPEFFECT TOleDropTarget::OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point) {
  TWnd* target = toolkitWindow(wnd);
  if (!target) return COleDropTarget::OnDragScroll(wnd, keyState, point);
  const DROPEFFECT asked = target->OnDragScroll(keyState, point);
  if (asked != DROPEFFECT_SCROLL) return asked;

  CRect client;
  target->GetClientRect(&client);
  CRect inner = client;
  inner.InflateRect(-m_nScrollInset, -m_nScrollInset);
  UINT code = scrollCodeAt(client, inner, point);
  // FALSE only asks whether the window can scroll that way; a refusal is treated like a point
  // outside the band.
  if (code != 0xFFFF && !target->OnScroll(code, 0, FALSE)) code = 0xFFFF;

  if (code == 0xFFFF) {
    // Leaving the band gives the window its normal drag feedback back.
    if (m_nScrollCode != 0xFFFF) OnDragEnter(wnd, &m_dataObject, keyState, point);
    m_nScrollCode = 0xFFFF;
    return DROPEFFECT_NONE;
  }

  const DWORD now = tomelo::gui::tickCount();
  if (code != m_nScrollCode) {
    m_dwLastScrollTick = now;
    m_dwScrollWait = m_nScrollDelay;
  }
  // Unsigned subtraction survives the wrap of the tick counter: 5 minus 0xFFFFFFFB is 10.
  if (now - m_dwLastScrollTick > m_dwScrollWait) {
    target->OnScroll(code, 0, TRUE);
    m_dwLastScrollTick = now;
    m_dwScrollWait = m_nScrollInterval;
  }
  // The old code must still be stored here, since it tells a first entry into the band from a
  // later call.
  if (m_nScrollCode == 0xFFFF) OnDragLeave(wnd);
  m_nScrollCode = code;

  const bool control = keyState & MK_CONTROL;
  const bool shift = keyState & MK_SHIFT;
  if (control && shift) return DROPEFFECT_SCROLL | DROPEFFECT_LINK;
  if (control) return DROPEFFECT_SCROLL | DROPEFFECT_COPY;
  return DROPEFFECT_SCROLL | DROPEFFECT_MOVE;
}
