// Drag and drop between the windows of the process: the table of the windows' drop targets and the drag loop over the thread's input.
#include "Platform/Ole/DragDrop.h"

#include <atomic>
#include <map>
#include <mutex>

#include "Platform/Gui/Gdi.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/HeadlessUi.h"

namespace {

// Guards targets(), and is held only around work on the table. A std::mutex is not recursive, so
// code that runs while it is held must not come back into this table on the same thread.
std::mutex gTargetsMutex;
std::map<HWND, IDropTarget*>& targets() {
  static std::map<HWND, IDropTarget*> t;
  return t;
}

// Null until a bridge is set. setFileDropBridge stores here before it takes the mutex, and
// RegisterDragDrop loads it while holding the mutex.
std::atomic<tomelo::gui::FileDropHandler> gFileDropBridge{nullptr};

}  // namespace

// Leaves owner untouched when no window up the chain has a target, so a caller sets it to null
// first. The pointer comes without a reference; DoDragDrop adds its own before it keeps it.
IDropTarget* tomelo::ole::dropTargetOf(HWND hwnd, HWND* owner) {
  std::lock_guard<std::mutex> lock(gTargetsMutex);
  for (HWND w = hwnd; w; w = ::GetParent(w)) {
    auto it = targets().find(w);
    if (it != targets().end()) {
      if (owner) *owner = w;
      return it->second;
    }
  }
  return nullptr;
}

DWORD tomelo::ole::keyStateNow() {
  DWORD keys = 0;
  // The high bit of GetKeyState means held down; the low bit is only the toggle state.
  if (::GetKeyState(VK_LBUTTON) & 0x8000) keys |= MK_LBUTTON;
  if (::GetKeyState(VK_RBUTTON) & 0x8000) keys |= MK_RBUTTON;
  if (::GetKeyState(VK_MBUTTON) & 0x8000) keys |= MK_MBUTTON;
  if (::GetKeyState(VK_SHIFT) & 0x8000) keys |= MK_SHIFT;
  if (::GetKeyState(VK_CONTROL) & 0x8000) keys |= MK_CONTROL;
  if (::GetKeyState(VK_MENU) & 0x8000) keys |= MK_ALT;
  return keys;
}

void tomelo::ole::setFileDropBridge(tomelo::gui::FileDropHandler bridge) {
  gFileDropBridge = bridge;
  std::lock_guard<std::mutex> lock(gTargetsMutex);
  // With an empty table nothing is installed yet; the next RegisterDragDrop does it. Setting the
  // bridge and registering a target therefore work in either order.
  if (!targets().empty()) tomelo::gui::SetFileDropHandler(bridge);
}

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  if (!::IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  if (!target) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(gTargetsMutex);
  // A second registration leaves the first target in place and takes no reference on the new one.
  if (targets().count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  targets()[hwnd] = target;
  if (tomelo::gui::FileDropHandler bridge = gFileDropBridge.load()) tomelo::gui::SetFileDropHandler(bridge);
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  IDropTarget* target = nullptr;
  {
    // The lock ends with this block, so the Release below, which may run the target's destructor,
    // happens outside it.
    std::lock_guard<std::mutex> lock(gTargetsMutex);
    auto it = targets().find(hwnd);
    if (it == targets().end()) return DRAGDROP_E_NOTREGISTERED;
    target = it->second;
    targets().erase(it);
  }
  target->Release();
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  // Gives the first pass a position even when no mouse message is queued. The signed GET_X_LPARAM
  // and GET_Y_LPARAM keep negative screen coordinates intact.
  const DWORD messagePos = ::GetMessagePos();
  POINT pt{GET_X_LPARAM(messagePos), GET_Y_LPARAM(messagePos)};
  IDropTarget* target = nullptr;
  HWND targetWindow = nullptr;
  DWORD current = DROPEFFECT_NONE;
  HRESULT result = DRAGDROP_S_CANCEL;
  // A thread timer wakes the loop while the pointer rests, so that targets can scroll.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, nullptr);
  for (;;) {
    bool escape = false;
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Mouse and key messages are taken here and not dispatched, so the windows do not react to
      // them during the drag. Successive moves collapse into the last position.
      if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
        pt = msg.pt;
        if (msg.message != WM_MOUSEMOVE) break;  // a press or release is looked at before what follows it
        continue;
      }
      if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
        break;
      }
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        // The source hears a quit as Escape, while the quit posted again remains for the caller's
        // own message loop.
        escape = true;
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
      if (msg.message == WM_TIMER) break;
    }
    const DWORD keys = tomelo::ole::keyStateNow();
    const POINTL at{pt.x, pt.y};
    // The target under the pointer, the nearest window up the tree that registered one.
    HWND under = ::WindowFromPoint(pt);
    HWND owner = nullptr;
    IDropTarget* now = under ? tomelo::ole::dropTargetOf(under, &owner) : nullptr;
    // Both are compared because one target object may serve two windows; crossing from one to the
    // other is still a leave and an enter.
    if (now != target || owner != targetWindow) {
      if (target) {
        target->DragLeave();
        target->Release();
      }
      target = now;
      targetWindow = owner;
      current = DROPEFFECT_NONE;
      if (target) {
        // The drag's own reference keeps the target alive if its window is revoked before the drag
        // ends.
        target->AddRef();
        DWORD e = okEffects;
        if (target->DragEnter(data, keys, at, &e) != S_OK) e = DROPEFFECT_NONE;
        // An effect the source did not offer is masked out: with only copy (1) offered, an answer
        // of move (2) becomes 0, and a release here will not drop.
        current = e & (okEffects | DROPEFFECT_SCROLL);
      }
    } else if (target) {
      DWORD e = okEffects;
      if (target->DragOver(keys, at, &e) != S_OK) e = DROPEFFECT_NONE;
      current = e & (okEffects | DROPEFFECT_SCROLL);
    }
    if (source->GiveFeedback(current) == DRAGDROP_S_USEDEFAULTCURSORS)
      ::SetCursor(::LoadCursor(nullptr, (current & ~DROPEFFECT_SCROLL) ? IDC_ARROW : IDC_NO));
    // Asked after the target has answered for this position and these keys, so a drop is judged by
    // a fresh effect.
    const HRESULT go = source->QueryContinueDrag(escape, keys);
    if (go == DRAGDROP_S_DROP || go == DRAGDROP_S_CANCEL) {
      if (target) {
        // A release where the target accepts nothing ends in DragLeave; the call still returns
        // DRAGDROP_S_DROP, with the effect left at none.
        if (go == DRAGDROP_S_DROP && current != DROPEFFECT_NONE) {
          DWORD e = okEffects;
          target->Drop(data, keys, at, &e);
          *effect = e & okEffects;
        } else {
          target->DragLeave();
        }
        target->Release();
      }
      result = go;
      break;
    }
    // With nothing queued, a run without a user has no more input: the buttons are as they are now.
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (tomelo::headless::IsHeadless() && (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) {
        // Still pressed and nothing will come: the drag cannot end by itself; it is cancelled.
        if (target) {
          target->DragLeave();
          target->Release();
        }
        result = DRAGDROP_S_CANCEL;
        break;
      }
      if (!tomelo::headless::IsHeadless()) ::WaitMessage();
    }
  }
  if (timer) ::KillTimer(nullptr, timer);
  return result;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  // When an owner object is given, it answers for the storage, so the handle itself is not freed
  // here.
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else {
    switch (medium->tymed) {
      case TYMED_HGLOBAL: GlobalFree(medium->hGlobal); break;
      case TYMED_GDI: DeleteObject(medium->hBitmap); break;
      case TYMED_ISTREAM: if (medium->pstm) medium->pstm->Release(); break;
      case TYMED_ISTORAGE: if (medium->pstg) medium->pstg->Release(); break;
      default: break;
    }
  }
  // Clearing both fields makes a second call on the same medium do nothing.
  medium->tymed = TYMED_NULL;
  medium->pUnkForRelease = nullptr;
}
