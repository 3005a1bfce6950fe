// CWnd: handle maps, the window procedure of the class library, creation, subclassing, message maps and commands.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/MfcWin/AfxOcc.h"
#include "Platform/MfcWin/AfxWin.h"

// Ties CWnd and CMenu objects to window and menu handles and routes window messages to the
// objects. During CreateEx a hook attaches the object and installs WndProc before WM_NCCREATE;
// SubclassWindow does this for an existing window. WndProc finds the object in the permanent map,
// OnWndMsg tries reflection and the message map, and DefWindowProc takes what is left. Handles
// without an object get per-thread temporaries that last until DeleteTempMap. A per-thread message
// stack lets Default and ReflectLastMsg repeat the message in hand. PostNcDestroy comes last,
// because it may delete the object.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

struct HandleMaps {
  // Recursive because FromHandle calls FromHandlePermanent while it already holds the lock.
  std::recursive_mutex mutex;
  std::map<HWND, CWnd*> permanent;
  std::map<HMENU, CMenu*> permanentMenus;
};
HandleMaps& maps() {
  static HandleMaps* m = new HandleMaps;  // outlives static CWnd objects
  return *m;
}
using Lock = std::lock_guard<std::recursive_mutex>;

// Temporary objects belong to the thread that asked for them, so that one thread's idle clean-up
// never deletes an object another thread is still using. The thread's state here is never destroyed: a
// thread's windows are destroyed as the thread ends, after its other locals are gone, and still reach the
// window procedure (what a thread leaves is small, and its temporary objects own no handles).
struct ThreadWindowState {
  std::map<HWND, std::unique_ptr<CWnd>> windows;
  std::map<HMENU, std::unique_ptr<CMenu>> menus;
  std::vector<MSG> messages;  // the messages being handled, innermost last
};
ThreadWindowState& threadState() {
  thread_local ThreadWindowState* state = new ThreadWindowState;
  return *state;
}
std::map<HWND, std::unique_ptr<CWnd>>& temporaryWindows() { return threadState().windows; }
std::map<HMENU, std::unique_ptr<CMenu>>& temporaryMenus() { return threadState().menus; }
std::vector<MSG>& currentMessages() { return threadState().messages; }

// The object waiting for the next window created on this thread. The hook procedure takes it and
// sets it back to null.
thread_local CWnd* creatingWnd = nullptr;
thread_local HHOOK createHook = nullptr;

// The objects whose CreateEx is running on this thread, innermost first: a window refused during its
// creation is destroyed inside CreateWindowEx, and PostNcDestroy may delete its object there.
struct CreationRecord {
  CWnd* wnd;
  bool destroyed = false;
  CreationRecord* outer;
};
thread_local CreationRecord* creations = nullptr;

// Links a record on CreateEx's own stack into the list, so the destroyed flag can still be read
// after the CWnd itself has been deleted. Scopes must end in the reverse order of their start,
// which nested calls guarantee.
struct CreationScope {
  CreationRecord record;
  explicit CreationScope(CWnd* wnd) : record{wnd, false, creations} { creations = &record; }
  ~CreationScope() { creations = record.outer; }
};

void markDestroyedInCreation(CWnd* wnd) {
  for (CreationRecord* r = creations; r; r = r->outer)
    if (r->wnd == wnd) r->destroyed = true;
}

// Keeps the message being handled on the thread's stack. A handler that sends another message
// pushes a second entry, and the first is current again when that one returns.
struct MessageScope {
  MessageScope(HWND h, UINT m, WPARAM w, LPARAM l) { currentMessages().push_back(MSG{h, m, w, l, 0, {}}); }
  ~MessageScope() { currentMessages().pop_back(); }
};

// Remembers the window's former procedure so DefWindowProc can pass messages on to it. A window
// that already uses WndProc is left alone: storing WndProc as its own predecessor would make
// unhandled messages call it again without end.
void subclassTo(CWnd* wnd, HWND hwnd) {
  auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_WNDPROC));
  if (old != &CWnd::WndProc) {
    wnd->m_pfnSuper = old;
    SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WndProc));
  }
}

LRESULT CALLBACK createHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && creatingWnd) {
    CWnd* wnd = creatingWnd;
    // Cleared before anything else runs, so that a window created from within PreSubclassWindow or
    // a later creation message is not attached to the same object.
    creatingWnd = nullptr;
    HWND hwnd = reinterpret_cast<HWND>(wParam);
    // Attach must come before the first creation message, because WndProc looks the object up by
    // handle and would otherwise hand WM_NCCREATE and WM_CREATE to the system default.
    wnd->Attach(hwnd);
    subclassTo(wnd, hwnd);
    wnd->PreSubclassWindow();
  }
  return CallNextHookEx(createHook, code, wParam, lParam);
}

// Installs one creation hook per thread and leaves it in place. With no object waiting, the hook
// just passes the call along.
void ensureCreateHook() {
  if (!createHook) createHook = SetWindowsHookEx(WH_CBT, createHookProc, nullptr, GetCurrentThreadId());
}

// A class of this name that already exists counts as success, and its style, cursor and brushes
// are not compared with the ones asked for. The registered procedure is the plain system default;
// windows get WndProc from the creation hook instead.
bool registerClassOnce(LPCSTR name, UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
  WNDCLASSA existing;
  if (GetClassInfo(nullptr, name, &existing)) return true;
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  return RegisterClass(&wc) != 0;
}

}  // namespace

// ---- CCmdUI ----

void CCmdUI::Enable(BOOL on) {
  if (m_pMenu) {
    // An item that opens a submenu is left as it is; the state applies to command items only.
    if (!m_pSubMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    // A control losing the enabled state must not keep the focus.
    if (!on && ::GetFocus() == m_pOther->m_hWnd) ::SetFocus(::GetParent(m_pOther->m_hWnd));
    m_pOther->EnableWindow(on);
  }
  // Set even when nothing was changed on screen, since DoUpdate reads it to learn that a handler
  // has already decided the state.
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu) {
    if (!m_pSubMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    m_pOther->SendMessage(0x00F1 /* BM_SETCHECK */, static_cast<WPARAM>(check), 0);
  }
}

namespace {
// The one bitmap every radio-checked menu item shows, made on first use and kept for the process, so
// that whoever draws menus can restyle it once for all items.
HBITMAP radioDotBitmap() {
  // The initializer runs once, on the first call. For a check mark 15 pixels wide, cx / 2 is 7, so
  // the dot spans 4 to 10 and is centred in the white square.
  static HBITMAP dot = [] {
    const int cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
    HBITMAP made = ::CreateBitmap(cx, cy, 1, 32, nullptr);
    HDC mem = ::CreateCompatibleDC(nullptr);
    // The old bitmap is selected back before the memory DC is deleted, which leaves the new one
    // free for use in menus.
    HGDIOBJ old = ::SelectObject(mem, made);
    RECT all{0, 0, cx, cy};
    ::FillRect(mem, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    HGDIOBJ oldBrush = ::SelectObject(mem, ::GetStockObject(BLACK_BRUSH));
    ::Ellipse(mem, cx / 2 - 3, cy / 2 - 3, cx / 2 + 3, cy / 2 + 3);
    ::SelectObject(mem, oldBrush);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return made;
  }();
  return dot;
}
}  // namespace

void CCmdUI::SetRadio(BOOL on) {
  SetCheck(on ? 1 : 0);
  if (m_pMenu && !m_pSubMenu) {
    // The dot is given as the checked picture only, so an unchecked item shows none.
    if (on) ::SetMenuItemBitmaps(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION, nullptr, radioDotBitmap());
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    // The current type is read first and one bit is added, so that other type flags such as a
    // separator or owner-draw flag survive the write.
    m_pMenu->GetMenuItemInfo(m_nIndex, &info, TRUE);
    info.fType |= MFT_RADIOCHECK;
    m_pMenu->SetMenuItemInfo(m_nIndex, &info, TRUE);
  }
}

void CCmdUI::SetText(LPCSTR text) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    // The cast is needed because the same structure serves for reading and writing; setting an
    // item only reads the string. Null text becomes an empty caption.
    info.dwTypeData = const_cast<LPSTR>(text ? text : "");
    m_pMenu->SetMenuItemInfo(m_nIndex, &info, TRUE);
  } else if (m_pOther) {
    m_pOther->SetWindowText(text);
  }
}

// Lets the target's update handler set the state of one menu item or control. The result tells
// whether such a handler was found, not whether the item ended up enabled.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;  // separators and invalid ids
  m_bEnableChanged = FALSE;
  const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  if (!handled && disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{};
    // Passing an info structure asks whether a command handler exists without running it. An item
    // with a command handler but no update handler is therefore enabled, and one with neither is
    // greyed.
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

namespace {
// Asks the update handlers whether a command from a menu or an accelerator is enabled.
class CTestCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCSTR) override {}
  BOOL m_bEnabled = TRUE;
};
}  // namespace

// ---- CMenu ----

CMenu::~CMenu() {
  if (m_hMenu) DestroyMenu();
}

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
  Lock lock(maps().mutex);
  auto it = maps().permanentMenus.find(menu);
  return it == maps().permanentMenus.end() ? nullptr : it->second;
}

// Gives the permanent object if there is one, otherwise a temporary one for this thread. The
// temporary lasts until DeleteTempMap, so callers should not keep the pointer beyond the current
// message.
CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  Lock lock(maps().mutex);
  if (CMenu* p = FromHandlePermanent(menu)) return p;
  auto& slot = temporaryMenus()[menu];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    slot->m_hMenu = menu;
  }
  return slot.get();
}

BOOL CMenu::Attach(HMENU menu) {
  if (!menu) return FALSE;
  Lock lock(maps().mutex);
  m_hMenu = menu;
  maps().permanentMenus[menu] = this;
  return TRUE;
}

HMENU CMenu::Detach() {
  Lock lock(maps().mutex);
  HMENU menu = m_hMenu;
  if (menu) maps().permanentMenus.erase(menu);
  m_hMenu = nullptr;
  return menu;
}

// If the resource is not found, the null handle makes Attach return FALSE and the object stays as
// it was.
BOOL CMenu::LoadMenu(LPCSTR name) { return Attach(::LoadMenu(AfxFindResourceHandle(name, RT_MENU), name)); }

BOOL CMenu::DestroyMenu() {
  // Detached first, so that the map does not keep an entry for a handle the system may give out
  // again.
  HMENU menu = Detach();
  return menu ? ::DestroyMenu(menu) : FALSE;
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
  char buffer[1024];
  const int n = ::GetMenuString(m_hMenu, id, buffer, sizeof buffer, flags);
  text = buffer;
  return n;
}

BOOL CMenu::SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked, const CBitmap* checked) {
  return ::SetMenuItemBitmaps(m_hMenu, position, flags, unchecked ? static_cast<HBITMAP>(unchecked->m_hObject) : nullptr,
                              checked ? static_cast<HBITMAP>(checked->m_hObject) : nullptr);
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}

// ---- CWnd: handle maps ----

CWnd::CWnd() = default;
// The wrapper made here is a permanent one, so its destructor destroys the window unless Detach is
// called first. Attach does not replace the window procedure, so messages do not reach the object
// by this alone.
CWnd::CWnd(HWND hwnd) { Attach(hwnd); }

CWnd::~CWnd() {
  // A control's site outlives a wrapper that goes first (one on the stack, say): it forgets the wrapper.
  if (m_pCtrlSite && m_pCtrlSite->m_pWndCtrl == this) m_pCtrlSite->m_pWndCtrl = nullptr;
  // A window destroyed earlier has already passed through WndProc, which detached the object, so
  // nothing is left to do.
  if (!m_hWnd) return;
  HWND hwnd = m_hWnd;
  // An object that dies with its window still alive lets the window go first.
  if (FromHandlePermanent(hwnd) == this && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
  // Destroying the window normally detaches the object from within WndProc. This covers the other
  // cases, such as a handle whose window no longer exists, or a window that does not use WndProc.
  if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  Lock lock(maps().mutex);
  auto it = maps().permanent.find(hwnd);
  return it == maps().permanent.end() ? nullptr : it->second;
}

// Returns the permanent object, or else a temporary one made for this thread. A handle that names
// no live window gives null, so no temporary is made for it. Don't store the result: DeleteTempMap
// deletes the temporary ones.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  Lock lock(maps().mutex);
  if (CWnd* p = FromHandlePermanent(hwnd)) return p;
  if (!::IsWindow(hwnd)) return nullptr;
  auto& slot = temporaryWindows()[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

// The maps are swapped into locals under the lock and emptied after it is released, so the
// destructors do not run while other threads wait.
void CWnd::DeleteTempMap() {
  std::map<HWND, std::unique_ptr<CWnd>> windows;
  std::map<HMENU, std::unique_ptr<CMenu>> menus;
  {
    Lock lock(maps().mutex);
    windows.swap(temporaryWindows());
    menus.swap(temporaryMenus());
  }
  for (auto& [h, w] : windows) w->m_hWnd = nullptr;
  // The handle must be cleared first, since the CMenu destructor would otherwise destroy a menu
  // that this object merely refers to.
  for (auto& [h, m] : menus) m->m_hMenu = nullptr;
}

// Makes this the permanent object for the handle, replacing any earlier entry. The thread's
// temporary object for the same handle is deleted, so pointers that FromHandle returned for it
// before this call are no longer valid.
BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd) return FALSE;
  Lock lock(maps().mutex);
  auto temp = temporaryWindows().find(hwnd);
  if (temp != temporaryWindows().end()) {
    temp->second->m_hWnd = nullptr;
    temporaryWindows().erase(temp);
  }
  m_hWnd = hwnd;
  maps().permanent[hwnd] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  Lock lock(maps().mutex);
  HWND hwnd = m_hWnd;
  if (hwnd) {
    auto it = maps().permanent.find(hwnd);
    // The entry is removed only if it still belongs to this object; another object may have
    // attached itself to the same handle since.
    if (it != maps().permanent.end() && it->second == this) maps().permanent.erase(it);
  }
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // A window that already has a permanent object is refused, because a second one would replace
  // the first in the map.
  if (!::IsWindow(hwnd) || FromHandlePermanent(hwnd)) return FALSE;
  Attach(hwnd);
  // Called after Attach, so an override can use m_hWnd, but before the procedure is swapped, so
  // messages it sends still go to the window's original procedure.
  PreSubclassWindow();
  subclassTo(this, hwnd);
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND child = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return child ? SubclassWindow(child) : FALSE;
}

// Puts the former procedure back and gives up the handle without destroying the window. The caller
// gets the handle and is responsible for the window from then on.
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- creation ----

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<std::string>> names;
  char buffer[128];
  // The name is built from the attributes, so equal requests share one class: style 8 with no
  // cursor, brush or icon gives "Afx:8:0:0:0".
  snprintf(buffer, sizeof buffer, "Afx:%x:%lx:%lx:%lx", classStyle, reinterpret_cast<unsigned long>(cursor),
           reinterpret_cast<unsigned long>(background), reinterpret_cast<unsigned long>(icon));
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = names[buffer];
  if (!slot) {
    // The string is held by pointer and stays in the static map, so the returned name remains
    // valid for later CreateWindowEx calls.
    slot = std::make_unique<std::string>(buffer);
    registerClassOnce(slot->c_str(), classStyle, cursor, background, icon);
  }
  return slot->c_str();
}

// Gives a window without a class name the library's default class. Overrides may change any field
// of cs, since CreateEx builds the window from it afterwards.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) {
    registerClassOnce(AFX_WND_CLASS, CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    cs.lpszClass = AFX_WND_CLASS;
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  CREATESTRUCT cs{};
  cs.dwExStyle = exStyle;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = static_cast<LONG>(style);
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = idOrMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  if (!PreCreateWindow(cs)) {
    // PostNcDestroy is the usual place for an object to delete itself, so a refused creation ends
    // the same way as a destroyed window. After a FALSE result the caller must not assume the
    // object still exists.
    PostNcDestroy();
    return FALSE;
  }
  ensureCreateHook();
  CWnd* previous = creatingWnd;
  creatingWnd = this;
  CreationScope creation(this);
  HWND hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                               cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // The object is still waiting if creation failed before the hook was called, for example on an
  // unknown class name. Leaving it there would attach it to the next unrelated window.
  if (creatingWnd == this) creatingWnd = previous;
  if (!hwnd) {
    // A window refused in WM_NCCREATE or WM_CREATE is gone; the object lets go of it, unless its
    // WM_NCDESTROY already did (and PostNcDestroy may have deleted it: no member is touched then).
    if (!creation.record.destroyed && m_hWnd) Detach();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // For a child window the system reads the menu argument as the control id, which is why the id
  // is cast to a menu handle. The rectangle's right and bottom edges become a width and height: 10
  // to 110 gives 100.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  // The context travels as the creation parameter, so a WM_CREATE handler can read it from the
  // CREATESTRUCT.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // A control goes through its site, which closes it (the control takes its window away).
  if (m_pCtrlSite) return m_pCtrlSite->DestroyControl();
  return ::DestroyWindow(m_hWnd);
}

// For windows created by some other call than CreateEx: the next window made on this thread is
// attached to the given object. UnhookCreate must follow, to withdraw an object that no window has
// claimed.
void CWnd::HookCreate(CWnd* wnd) {
  ensureCreateHook();
  creatingWnd = wnd;
}

void CWnd::UnhookCreate(CWnd* wnd) {
  if (creatingWnd == wnd) creatingWnd = nullptr;
}

// ---- the window procedure ----

CCurrentMessageScope::CCurrentMessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  currentMessages().push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
}
CCurrentMessageScope::~CCurrentMessageScope() { currentMessages().pop_back(); }

// The pointer leads into a vector that grows with nested messages, so it holds only until another
// message is handled. Copy the values if they are needed after a send.
const MSG* CWnd::GetCurrentMessage() { return currentMessages().empty() ? nullptr : &currentMessages().back(); }

LRESULT CALLBACK CWnd::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProc(hwnd, message, wParam, lParam);
  MessageScope scope(hwnd, message, wParam, lParam);
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  // The lookup is repeated because a handler may have detached or even deleted the object. The
  // test compares pointers without touching wnd, and the clean-up runs only if the object still
  // owns the handle.
  if (message == WM_NCDESTROY && FromHandlePermanent(hwnd) == wnd) {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == wnd) {
      // Losing the main window ends the program: the quit message stops the message loop.
      app->m_pMainWnd = nullptr;
      PostQuitMessage(0);
    }
    // The former procedure belonged to the window now gone. Clearing it lets the object be used
    // for a new window, where subclassTo sets it afresh if needed.
    wnd->m_pfnSuper = nullptr;
    // The controls this window held are closed; a control whose window went keeps its site until then.
    if (wnd->m_pCtrlSite) {
      wnd->m_pCtrlSite->m_pWndCtrl = nullptr;
      wnd->m_pCtrlSite->m_hWnd = nullptr;
      wnd->m_pCtrlSite = nullptr;
    }
    // The member is set to null before the container is deleted, so code that runs during the
    // deletion does not find a half-destroyed container.
    delete std::exchange(wnd->m_pCtrlCont, nullptr);
    wnd->Detach();
    // Must come before PostNcDestroy: CreateEx, if it is still running for this object, learns
    // from the mark that it may no longer touch the object.
    markDestroyedInCreation(wnd);
    wnd->PostNcDestroy();
  }
  return result;
}

// Message map first, default procedure second. A FALSE from OnWndMsg means nobody handled the
// message, and whatever was written to the result is then replaced.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// A subclassed control goes on to its original procedure, which does the control's real work; a
// window without one gets the system default.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats the message as it arrived, with its original parameters. A handler that changes its own
// arguments and then calls the base version does not change what the default procedure sees.
LRESULT CWnd::Default() {
  const MSG* m = GetCurrentMessage();
  if (!m) return 0;
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT r = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    if (!OnNotify(wParam, lParam, &r)) return FALSE;
    *result = r;
    return TRUE;
  }
  // Owner-drawn controls and menus answer for themselves before the parent's own handler.
  if ((message == WM_DRAWITEM || message == WM_MEASUREITEM || message == WM_COMPAREITEM || message == WM_DELETEITEM)) {
    if (message == WM_DRAWITEM) {
      auto* d = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
      if (d->CtlType != ODT_MENU && ReflectLastMsg(d->hwndItem, result)) return TRUE;
    }
  }
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    // A control may answer without supplying a brush. The zero result then counts as no answer,
    // and the parent's own handler gets its turn.
    if (ReflectLastMsg(reinterpret_cast<HWND>(lParam), &r) && r) {
      *result = r;
      return TRUE;
    }
  }
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    // A zero lParam means the window's own scroll bar, which has no control to reflect to.
    if (lParam && ReflectLastMsg(reinterpret_cast<HWND>(lParam), result)) return TRUE;
  }
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0);
  if (!e) return FALSE;
  // A map entry can still decline by returning false; the message then goes to the default
  // procedure as if no entry existed.
  if (!e->thunk(this, message, wParam, lParam, nullptr, &r)) return FALSE;
  *result = r;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (!control) {
    if (id == 0) return FALSE;
    // Menus and accelerators: a command its update handler disabled does nothing.
    CTestCmdUI state;
    state.m_nID = id;
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
    // Reported as handled although nothing ran, so that the disabled command is not passed on to
    // the default procedure.
    if (!state.m_bEnabled) return TRUE;
    // An accelerator arrives with 1 in the high word and a menu with 0; both are routed under the
    // same code from here.
    code = CN_COMMAND;
  } else {
    // The control's own object gets the notification first. If it handles it, the parent's
    // handlers do not see it.
    if (ReflectLastMsg(control)) return TRUE;
    if (id == 0) return FALSE;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (!nm) return FALSE;
  if (nm->hwndFrom && ReflectLastMsg(nm->hwndFrom, result)) return TRUE;
  AFX_NOTIFY notify{result, nm};
  // The high word marks the code as a WM_NOTIFY one, which keeps it apart from WM_COMMAND codes of
  // the same number. Code -2 has the low word 0xFFFE, so with WM_NOTIFY (0x004E) it becomes
  // 0x004EFFFE.
  return OnCmdMsg(static_cast<UINT>(nm->idFrom), static_cast<int>(MAKELONG(nm->code, WM_NOTIFY)), &notify, nullptr);
}

// Offers the parent's current message to the child's own object. It works only while the parent is
// handling that message, as it is read from the message stack, and only for children with a
// permanent object.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  CWnd* wnd = FromHandlePermanent(child);
  const MSG* m = GetCurrentMessage();
  if (!wnd || !m) return FALSE;
  return wnd->OnChildNotify(m->message, m->wParam, m->lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Runs on the control's object and looks in the control's message map under WM_REFLECT_BASE plus
// the message, so a reflected message cannot be confused with one sent to the control itself.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT local = 0;
  // Callers such as OnCommand pass no result, but the thunks are always given a place to write
  // one.
  if (!result) result = &local;
  const AFX_MSGMAP_ENTRY* e = nullptr;
  switch (message) {
    case WM_COMMAND:
      e = FindMessageEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
      break;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      e = FindMessageEntry(WM_REFLECT_BASE + WM_NOTIFY, nm->code, 0);
      break;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      e = FindMessageEntry(WM_REFLECT_BASE + WM_CTLCOLORSTATIC, 0, 0);
      // All the colour messages share one entry, and the control type is passed in place of
      // lParam. It is the distance from WM_CTLCOLORMSGBOX (0x0132): an edit control (0x0133) gives
      // 1 and a static one (0x0138) gives 6.
      if (e) return e->thunk(this, message, wParam, message - WM_CTLCOLORMSGBOX, nullptr, result);
      return FALSE;
    default:
      e = FindMessageEntry(WM_REFLECT_BASE + message, 0, 0);
      break;
  }
  if (!e) return FALSE;
  return e->thunk(this, message, wParam, lParam, nullptr, result) ? TRUE : FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers the message to the target window and then to each parent up to and including top,
// stopping at the first that takes it. Windows without a permanent object are skipped. With a null
// top the walk goes on until there is no parent.
BOOL CWnd::WalkPreTranslateTree(HWND top, MSG* msg) {
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
    if (hwnd == top) break;
  }
  return FALSE;
}

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler) {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // A new state for each child, so a change made for one control does not count for the next. A
    // label with id -1 is passed over by DoUpdate, because its low word is 0xFFFF.
    CCmdUI state;
    state.m_pOther = FromHandle(child);
    state.m_nID = static_cast<UINT>(::GetDlgCtrlID(child));
    state.DoUpdate(target, disableIfNoHandler);
  }
}

// Grows a client rectangle in place to the window rectangle that would hold it, using the current
// styles and assuming no menu.
void CWnd::CalcWindowRect(LPRECT clientRect, UINT) { ::AdjustWindowRectEx(clientRect, GetStyle(), FALSE, GetExStyle()); }

BOOL CWnd::ContinueModal() { return m_bModalLoop; }

// Stores the result before the loop flag is cleared. RunModalLoop may be blocked in GetMessage, so
// the empty message posted here wakes it to test the flag again.
void CWnd::EndModalLoop(int result) {
  m_nModalResult = result;
  m_bModalLoop = FALSE;
  ::PostMessage(m_hWnd, WM_NULL, 0, 0);
}

int CWnd::RunModalLoop(DWORD) {
  m_bModalLoop = TRUE;
  MSG msg;
  while (ContinueModal()) {
    // WM_QUIT is meant for the outer loop as well, so it is posted again with its exit code before
    // this loop ends.
    if (!::GetMessage(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!::CallMsgFilter(&msg, MSGF_DIALOGBOX) && !WalkPreTranslateTree(m_hWnd, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    // The window may have been destroyed without EndModalLoop being called; without this test the
    // loop would go on waiting for it.
    if (!::IsWindow(m_hWnd)) break;
  }
  m_bModalLoop = FALSE;
  return m_nModalResult;
}

// ---- state and tree ----

namespace {
BOOL modifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
  const DWORD style = static_cast<DWORD>(::GetWindowLong(hwnd, index));
  // Bits are removed first and added second, so a bit named in both ends up set: style 5, remove
  // 1, add 8 gives 12.
  const DWORD next = (style & ~remove) | add;
  if (style == next) return FALSE;
  ::SetWindowLong(hwnd, index, static_cast<LONG>(next));
  // Flags such as SWP_FRAMECHANGED make the window take up the new style; position, size and order
  // stay as they are. Nothing is sent when the style was already right.
  if (flags) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags) { return modifyLong(hwnd, GWL_STYLE, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
  return modifyLong(hwnd, GWL_EXSTYLE, remove, add, flags);
}

void CWnd::GetWindowText(CString& text) const {
  const int n = ::GetWindowTextLength(m_hWnd);
  // One extra character for the terminator. The reported length may be larger than the real text,
  // so the copy below goes by the terminator and not by n.
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  ::GetWindowText(m_hWnd, buffer.data(), n + 1);
  text = buffer.c_str();
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  CWnd* item = GetDlgItem(id);
  if (!item) {
    text.Empty();
    return 0;
  }
  item->GetWindowText(text);
  return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  char buffer[32];
  if (isSigned) snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
  else snprintf(buffer, sizeof buffer, "%u", value);
  SetDlgItemText(id, buffer);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  CString text;
  GetDlgItemText(id, text);
  const char* s = text;
  while (*s == ' ') ++s;
  char* end = nullptr;
  errno = 0;
  const long long v = isSigned ? strtoll(s, &end, 10) : static_cast<long long>(strtoull(s, &end, 10));
  while (end && *end == ' ') ++end;
  // The whole text must be one number in range, with spaces allowed around it. " 12 " gives 12,
  // while "12x" and an empty text fail. An unsigned read refuses "-5" explicitly, because strtoull
  // would accept the sign and wrap the value.
  const bool ok = *s && end && !*end && errno == 0 &&
                  (isSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (*s != '-' && v >= 0 && v <= UINT32_MAX));
  // Failure returns 0, so a caller that must tell it from a real 0 needs this flag.
  if (translated) *translated = ok ? TRUE : FALSE;
  return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) { ::SendMessage(::GetDlgItem(m_hWnd, id), 0x00F1, check, 0); }
UINT CWnd::IsDlgButtonChecked(int id) const {
  return static_cast<UINT>(::SendMessage(::GetDlgItem(m_hWnd, id), 0x00F0 /* BM_GETCHECK */, 0, 0));
}

void CWnd::CheckRadioButton(int first, int last, int check) {
  // Sets every button in the range, so the ids of a group must be consecutive. A check id outside
  // the range clears them all.
  for (int id = first; id <= last; ++id) CheckDlgButton(id, id == check ? 1 : 0);
}

int CWnd::GetCheckedRadioButton(int first, int last) {
  for (int id = first; id <= last; ++id)
    if (IsDlgButtonChecked(id)) return id;
  // No button is checked; ids in the range should therefore not include 0.
  return 0;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

// The window keeps using the font handle without owning it, so the font must live as long as the
// window uses it. A null font selects the system font.
void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0))); }

// The rectangle is converted as two points, its top left and bottom right corners, which is what
// the count of 2 stands for.
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (m_pCtrlSite) return m_pCtrlSite->SetWindowPos(insertAfter, x, y, cx, cy, flags);
  HWND after = insertAfter ? insertAfter->m_hWnd : nullptr;
  // The special positions are passed as pseudo-objects holding their handle values.
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT area{};
  HWND parent = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
  // A popup is centred on its owner; with neither parent nor owner, the primary screen is used.
  if (!parent && (GetStyle() & WS_CHILD) == 0) parent = ::GetWindow(m_hWnd, GW_OWNER);
  if (parent) ::GetWindowRect(parent, &area);
  else area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT self;
  ::GetWindowRect(m_hWnd, &self);
  // Works in screen coordinates: an area from 0 to 1000 and a window 400 wide give a left edge of
  // 300.
  POINT p{(area.left + area.right - (self.right - self.left)) / 2, (area.top + area.bottom - (self.bottom - self.top)) / 2};
  // A child's position is relative to its parent's client area, so the screen point has to be
  // converted before the move.
  if (GetStyle() & WS_CHILD) ::ScreenToClient(::GetParent(m_hWnd), &p);
  ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::InvalidateRgn(CRgn* region, BOOL erase) {
  ::InvalidateRgn(m_hWnd, region ? static_cast<HRGN>(region->m_hObject) : nullptr, erase);
}

BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* region, UINT flags) {
  return ::RedrawWindow(m_hWnd, rect, region ? static_cast<HRGN>(region->m_hObject) : nullptr, flags);
}

// Each DC obtained here must be given back through ReleaseDC on the same window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

CWnd* CWnd::GetOwner() const {
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  return FromHandle(owner ? owner : ::GetParent(m_hWnd));
}

void CWnd::SetOwner(CWnd* owner) { ::SetWindowLongPtr(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner ? owner->m_hWnd : nullptr)); }

CWnd* CWnd::GetTopLevelParent() const {
  HWND hwnd = m_hWnd;
  while (hwnd && (::GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = ::GetParent(hwnd);
  return FromHandle(hwnd);
}

CWnd* CWnd::GetTopLevelOwner() const {
  HWND hwnd = GetTopLevelParent()->GetSafeHwnd();
  for (HWND owner; hwnd && (owner = ::GetWindow(hwnd, GW_OWNER));) hwnd = owner;
  return FromHandle(hwnd);
}

// The search starts at the parent, so a frame never finds itself. GetTopLevelFrame relies on this
// to climb from frame to frame.
CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND hwnd = ::GetParent(m_hWnd); hwnd; hwnd = ::GetParent(hwnd)) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(wnd);
  }
  return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
  CFrameWnd* frame = nullptr;
  if (IsKindOf(RUNTIME_CLASS(CFrameWnd))) frame = static_cast<CFrameWnd*>(const_cast<CWnd*>(this));
  // Keeps the last frame found on the way up. The result is null if this window is not a frame and
  // has none above it.
  for (CFrameWnd* up = frame ? frame->GetParentFrame() : GetParentFrame(); up; up = up->GetParentFrame()) frame = up;
  return frame;
}

// Searches depth first: a child is compared, then its whole subtree, before its next sibling. With
// onlyPermanent set, a matching child without a permanent object does not end the search.
CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyPermanent) const {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(child) == id) {
      CWnd* wnd = onlyPermanent ? FromHandlePermanent(child) : FromHandle(child);
      if (wnd) return wnd;
    }
    // A throwaway object lends its handle to the recursive call without entering the maps. The
    // handle is cleared afterwards, so the destructor returns at once.
    CWnd temp;
    temp.m_hWnd = child;
    CWnd* found = temp.GetDescendantWindow(id, onlyPermanent);
    temp.m_hWnd = nullptr;
    if (found) return found;
  }
  return nullptr;
}

// Finds an owner for a dialog or message box: the given parent, else the main window, else the
// active window. It then climbs out of child windows, since an owner must be a top-level window.
CWnd* CWnd::GetSafeOwner(CWnd* parent, HWND* topLevel) {
  HWND owner = parent ? parent->m_hWnd : nullptr;
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    owner = main ? main->m_hWnd : ::GetActiveWindow();
  }
  while (owner && (::GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  if (topLevel) *topLevel = owner;
  return FromHandle(owner);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent) {
  // The children are listed before anything is sent, because a handler may destroy or reorder
  // windows and break a walk along live siblings. Each handle is checked again before use.
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
  for (HWND child : children) {
    if (!::IsWindow(child)) continue;
    if (onlyPermanent) {
      if (CWnd* wnd = FromHandlePermanent(child)) wnd->SendMessage(message, wParam, lParam);
    } else {
      ::SendMessage(child, message, wParam, lParam);
    }
    // Descends even into children that were skipped for having no permanent object, so an object
    // deeper inside such a window still gets the message.
    if (deep) {
      CWnd temp;
      temp.m_hWnd = child;
      temp.SendMessageToDescendants(message, wParam, lParam, deep, onlyPermanent);
      temp.m_hWnd = nullptr;
    }
  }
}

// A thread of the class library has a main window of its own; the program's first thread has the application's.
CWnd* AfxGetMainWnd() {
  if (CWinThread* thread = AfxGetThread()) return thread->GetMainWnd();
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}


// ---- default handlers ----

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These handlers hand the current message to the default procedure through Default, which ignores
// the arguments given to them. They are therefore meant to be called while that message is being
// handled.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnSizing(UINT, LPRECT) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnMoving(UINT, LPRECT) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnInitMenu(CMenu*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
LRESULT CWnd::OnMenuChar(UINT, UINT, CMenu*) { return Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT measure) {
  if (measure->CtlType == ODT_MENU) {
    // The menu object that owns the item draws it.
    for (auto& [h, menu] : maps().permanentMenus) {
      // The measure message names an item but not its menu, so the permanent menus are asked in
      // turn. A state of -1 means the menu has no such item.
      if (::GetMenuState(h, measure->itemID, MF_BYCOMMAND) != UINT(-1)) {
        menu->MeasureItem(measure);
        return;
      }
    }
  }
  Default();
}
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT draw) {
  if (draw->CtlType == ODT_MENU) {
    // For a menu item, hwndItem holds the menu handle instead of a window. A menu without a
    // permanent object goes to the default procedure.
    if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(draw->hwndItem))) {
      menu->DrawItem(draw);
      return;
    }
  }
  Default();
}
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnSettingChange(UINT, LPCSTR) { Default(); }
BOOL CWnd::OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
void CWnd::OnPaletteChanged(CWnd*) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }

// CWnd's own map: the handlers that do more than pass the message on.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
END_MESSAGE_MAP()
