// CSubclassWnd: the program-wide map of hooked windows, the shared hook procedure and the chain of each window.
#include "Os/UserInterface/CSubclassWnd.h"

#include <map>
#include <mutex>

// Sends the messages of a hooked window through a chain of hook objects. The map leads to the
// newest hook, and m_pNext leads from each hook to the one installed before it. The first hook on
// a window swaps its procedure for HookWndProc; later ones only join the chain. HookWndProc finds
// the newest hook and calls its WindowProc, whose base version passes the message down the chain
// to the saved procedure.
IMPLEMENT_DYNAMIC(CSubclassWnd, CObject)

namespace {

struct HookMap {
  std::recursive_mutex lock;
  std::map<HWND, CSubclassWnd*> first;  // each window's newest hook
};

HookMap& hooks() {
  static HookMap* map = new HookMap;  // outlives every static hook
  return *map;
}

CSubclassWnd* firstHook(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(hooks().lock);
  auto it = hooks().first.find(hwnd);
  return it == hooks().first.end() ? nullptr : it->second;
}

}  // namespace

// Leaves the chain first; otherwise the map or a newer hook's m_pNext would still point at the
// destroyed object.
CSubclassWnd::~CSubclassWnd() {
  if (m_hWnd) HookWindow(static_cast<HWND>(nullptr));
}

BOOL CSubclassWnd::HookWindow(CWnd* wnd) {
  if (!wnd || !wnd->m_hWnd) return HookWindow(static_cast<HWND>(nullptr));
  HookWindow(wnd->m_hWnd);
  // Set after the call, which fills m_pWndHooked from the permanent handle map and would overwrite
  // it.
  m_pWndHooked = wnd;
  return TRUE;
}

BOOL CSubclassWnd::HookWindow(HWND hwnd) {
  // A hook sits on one window at a time. Hooking the same window again moves it to the front: with
  // B before A, hooking A gives A before B.
  if (m_hWnd) unhook();
  if (!hwnd) return TRUE;
  std::lock_guard<std::recursive_mutex> guard(hooks().lock);
  // For a window not yet hooked, operator[] adds a null entry, so m_pNext becomes null and the
  // procedure is swapped below.
  CSubclassWnd*& slot = hooks().first[hwnd];
  m_pNext = slot;
  slot = this;
  if (m_pNext) {
    // Each hook carries the window's own procedure, so whichever leaves last can put it back.
    m_pOldWndProc = m_pNext->m_pOldWndProc;
  } else {
    m_pOldWndProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubclassWnd::HookWndProc)));
  }
  m_hWnd = hwnd;
  m_pWndHooked = CWnd::FromHandlePermanent(hwnd);
  return TRUE;
}

void CSubclassWnd::unhook() {
  std::lock_guard<std::recursive_mutex> guard(hooks().lock);
  auto it = hooks().first.find(m_hWnd);
  if (it != hooks().first.end()) {
    if (it->second == this) {
      if (m_pNext) {
        it->second = m_pNext;
      } else {
        hooks().first.erase(it);
        if (::IsWindow(m_hWnd)) ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pOldWndProc));
      }
    } else {
      for (CSubclassWnd* h = it->second; h; h = h->m_pNext)
        if (h->m_pNext == this) {
          h->m_pNext = m_pNext;
          break;
        }
    }
  }
  m_pNext = nullptr;
  m_pOldWndProc = nullptr;
  m_hWnd = nullptr;
  m_pWndHooked = nullptr;
}

LRESULT CSubclassWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pNext) return m_pNext->WindowProc(message, wParam, lParam);
  if (!m_pOldWndProc) return ::DefWindowProc(m_hWnd, message, wParam, lParam);
  return ::CallWindowProc(m_pOldWndProc, m_hWnd, message, wParam, lParam);
}

LRESULT CSubclassWnd::Default() {
  const MSG* current = CWnd::GetCurrentMessage();
  return current ? WindowProc(current->message, current->wParam, current->lParam) : 0;
}

LRESULT CALLBACK CSubclassWnd::HookWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CCurrentMessageScope scope(hwnd, message, wParam, lParam);
  CSubclassWnd* first = firstHook(hwnd);
  if (!first) return ::DefWindowProc(hwnd, message, wParam, lParam);
  if (message != WM_NCDESTROY) return first->WindowProc(message, wParam, lParam);
  // The window goes: every hook lets go of it before its own procedure hears of it.
  const WNDPROC original = first->m_pOldWndProc;
  while (CSubclassWnd* hook = firstHook(hwnd)) hook->unhook();
  // Uses the copy taken before the loop, since unhook() clears m_pOldWndProc. No hook's WindowProc
  // is given WM_NCDESTROY.
  return original ? ::CallWindowProc(original, hwnd, message, wParam, lParam) : ::DefWindowProc(hwnd, message, wParam, lParam);
}
