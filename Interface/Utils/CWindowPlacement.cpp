// The placement hook: the 44 bytes of a window's placement read at construction, applied at its first position change, tracked and written back at its destruction.
#include "Interface/Utils/CWindowPlacement.h"

#include <cstring>

#include "Os/Utils/TErr.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/MfcWin/AfxWin.h"

IMPLEMENT_DYNAMIC(CWindowPlacement, CSubclassWnd)

LPCSTR CWindowPlacement::SectionName() { return "Interface\\Placement"; }

// GetBinary answers 0 on success. A stored value of any other length than the structure's is
// treated like a missing one: the placement stays zeroed apart from SW_SHOW, and Restore then only
// shows the window.
CWindowPlacement::CWindowPlacement(LPCSTR name) : m_pPlacement(new WINDOWPLACEMENT{}), m_strName(name) {
  BYTE* data = nullptr;
  UINT length = 0;
  if (TPreferences(SectionName()).GetBinary(m_strName, &data, &length) == 0 && data && length == sizeof(WINDOWPLACEMENT)) {
    std::memcpy(m_pPlacement, data, sizeof(WINDOWPLACEMENT));
    m_bRestored = true;
  } else {
    m_pPlacement->showCmd = SW_SHOW;
  }
  delete[] data;
}

CWindowPlacement::~CWindowPlacement() { delete m_pPlacement; }

LRESULT CWindowPlacement::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // The placement is read here because the window handle is still valid during WM_DESTROY.
      Save();
      break;
    case WM_SIZE:
      // Sizes reported before the first position change are ignored, so they can't take the place
      // of the saved show state in Restore.
      if (!m_bFirstShowPending) {
        switch (wParam) {
          case SIZE_MAXIMIZED: m_nShowCmd = SW_SHOWMAXIMIZED; break;
          case SIZE_MINIMIZED: m_nShowCmd = SW_SHOWMINIMIZED; break;
          case SIZE_RESTORED:
          case SIZE_MAXSHOW: m_nShowCmd = SW_SHOW; break;
          case SIZE_MAXHIDE: m_nShowCmd = SW_HIDE; break;
          default: break;
        }
      }
      break;
    case WM_SHOWWINDOW: {
      CWnd* main = AfxGetMainWnd();
      if (!main || main->GetSafeHwnd() != m_hWnd) m_nShowCmd = wParam ? SW_SHOWNORMAL : SW_HIDE;
      break;
    }
    case WM_WINDOWPOSCHANGING:
      if (m_bFirstShowPending) Restore(reinterpret_cast<WINDOWPOS*>(lParam));
      break;
    default:
      break;
  }
  return CSubclassWnd::WindowProc(message, wParam, lParam);
}

void CWindowPlacement::Restore(WINDOWPOS* position) {
  // Cleared first, because SetWindowPlacement and ShowWindow below can send WM_WINDOWPOSCHANGING
  // again and would re-enter this method.
  m_bFirstShowPending = false;
  if (m_bRestored) {
    // Saved on another or a larger screen: brought back where the user can see it.
    RECT& r = m_pPlacement->rcNormalPosition;
    // A child's rectangle is relative to its parent, so the screen check applies to other windows
    // only.
    if (!(::GetWindowLong(m_hWnd, GWL_STYLE) & WS_CHILD)) tomelo::gui::MoveRectOntoScreen(r);
    if (position) {
      // The change under way is rewritten too, or it could go on with its old rectangle. A saved
      // 100, 50, 900, 650 becomes position 100, 50 and size 800 x 600.
      position->x = r.left;
      position->y = r.top;
      position->cx = r.right - r.left;
      position->cy = r.bottom - r.top;
    }
    ::SetWindowPlacement(m_hWnd, m_pPlacement);
    // -1 means that no show state has been tracked yet; one that has been tracked wins over the
    // saved one.
    if (m_nShowCmd == -1) m_nShowCmd = static_cast<int>(m_pPlacement->showCmd);
  }
  ::ShowWindow(m_hWnd, m_nShowCmd == -1 ? SW_SHOW : m_nShowCmd);
}

void CWindowPlacement::Save() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ::GetWindowPlacement(m_hWnd, &placement);
  // GetWindowPlacement does not report a hidden window as such, so the state tracked by WindowProc
  // is stored instead.
  placement.showCmd = static_cast<UINT>(m_nShowCmd);
  if (placement.ptMinPosition.x == -1) placement.ptMinPosition.x = 0;
  if (placement.ptMinPosition.y == -1) placement.ptMinPosition.y = 0;
  // Each coordinate is tested alone: a maximized position of -1, 30 is stored as -2, 30.
  if (placement.ptMaxPosition.x == -1) placement.ptMaxPosition.x = -2;
  if (placement.ptMaxPosition.y == -1) placement.ptMaxPosition.y = -2;
  if (TPreferences(SectionName()).SetBinary(m_strName, reinterpret_cast<const BYTE*>(&placement), sizeof placement) != 0)
    TErr::trace(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, "WindowPlacement", 153,
                "Unable to store Window placement in the registry");
}
