// The window classes of the class library: CWnd and its message maps, CCmdUI, menus and the GDI wrappers' users.
#pragma once
#include "Platform/Com/Unknown.h"
#include "Platform/Com/Variant.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Menu.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Mfc/CmdTarget.h"
#include "Platform/Mfc/MessageBox.h"
#include "Platform/MfcWin/AfxGdi.h"

// Wraps Win32 windows and menus in objects and turns raw window messages into typed member calls.
// CWnd and CMenu hold a handle, and most of their inline methods just pass it to the system
// function of the same name. Incoming messages are matched against message maps, whose entries the
// ON_ macros at the end build: each unpacks wParam_ and lParam_, calls a member and reports
// whether the message was handled. Handles met on the way become objects through FromHandle, and
// those may be temporary, so keep the handle rather than the pointer. The frame and thread headers
// come last, once CWnd is a complete type.
class CWnd;
class CMenu;
class CFrameWnd;
class CView;
class CDocument;
class CDocTemplate;
class CScrollBar;
class COleControlSite;
class COleControlContainer;
class CFile;

// Reflected notifications come back to the control as the message plus this base.
#define WM_REFLECT_BASE 0xBC00
// These message numbers lie below WM_USER (0x0400), so they cannot collide with messages a window
// class numbers from WM_USER upwards.
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
#define WM_HELPHITTEST 0x0366
#define WM_SETMESSAGESTRING 0x0362
#define WM_SIZEPARENT 0x0361
#define WM_RECALCPARENT 0x0368
#define WM_QUERYCENTERWND 0x036B
#define WM_KICKIDLE 0x036A

// Control ids of the frame: the first pane (the view) and the control bars.
#define AFX_IDW_PANE_FIRST 0xE900
// The pane range is inclusive: 0xE900 to 0xE9FF leaves 256 ids, and AFX_IDW_PANE_FIRST is itself
// one of them.
#define AFX_IDW_PANE_LAST 0xE9FF
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
// The control bar range starts at the toolbar's own id and also contains the status bar's
// (0xE801), so a test for the range matches those two bars as well.
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#define ID_CONTEXT_HELP 0xE145
// Both bases are above 16 bits, so adding a command or resource id keeps the id whole in the low
// word: 0x10000 + 0xE141 gives 0x1E141, and 0x20000 + 0xE141 gives 0x2E141.
#define HID_BASE_COMMAND 0x00010000
#define HID_BASE_RESOURCE 0x00020000
#define HELP_CONTEXT 0x0001
#define HELP_FINDER 0x000B
#define ID_HELP 0xE146
#define ID_DEFAULT_HELP 0xE147
#define ID_APP_EXIT 0xE141
#define ID_APP_ABOUT 0xE140
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_PRINT 0xE107
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_UNDO 0xE12B
#define ID_EDIT_SELECT_ALL 0xE12A
#define AFX_IDS_IDLEMESSAGE 0xE001
// The FWS_ bits sit in the low word of the window style, which Windows leaves to each window
// class; the high word holds the system's WS_ bits.
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L

// Button and edit notifications used by the message-map entries.
#define BN_CLICKED 0
// Notification codes are unique only within one kind of control. The value 1 is BN_PAINT,
// CBN_SELCHANGE, LBN_SELCHANGE and STN_DBLCLK alike, so a map entry needs the control's id beside
// the code to mean anything.
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5
#define STN_CLICKED 0
#define STN_DBLCLK 1

// CCmdUI: the state of one command's user interface (a menu item, a control), set by update handlers.
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  // The four setters are virtual so that a derived class can show the same state on something
  // other than a menu item, while update handlers go on calling them through CCmdUI.
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(LPCSTR text);
  // Only raises the flag; the code that routes the update has to look at it after the handler
  // returns. A new object starts with FALSE, and one reused for several items keeps TRUE until it
  // is reset.
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks the target for the state; with disableIfNoHandler an item nobody handles is disabled.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

  // The command whose state is wanted. Update handlers are matched by this id, so it must be set
  // before DoUpdate.
  UINT m_nID = 0;
  // The item's position in m_pMenu, counted from 0; it has no meaning while m_pMenu is null.
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  // The control to update when the command is shown by a window rather than by a menu item.
  CWnd* m_pOther = nullptr;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  UINT m_nIndexMax = 0;
  CMenu* m_pParentMenu = nullptr;
};

// An object for an HMENU. The inline methods use m_hMenu as it stands, so a menu must be created,
// loaded or attached before they do anything useful.
class CMenu : public CObject {
  DECLARE_DYNCREATE(CMenu)
 public:
  CMenu() = default;
  ~CMenu() override;
  HMENU m_hMenu = nullptr;
  // Reads the member directly and so needs a real object, while GetSafeHmenu and the HMENU
  // conversion both go through safeHandle.
  HMENU handle() const { return m_hMenu; }
  operator HMENU() const { return GetSafeHmenu(); }
  HMENU GetSafeHmenu() const { return tomelo::mfc::safeHandle(this); }
  static CMenu* FromHandle(HMENU menu);
  static CMenu* FromHandlePermanent(HMENU menu);
  BOOL Attach(HMENU menu);
  HMENU Detach();
  // The leading :: is essential: without it the name would find this member and the call would
  // recurse. When the system cannot make the menu, Attach is handed null and its answer becomes
  // the result.
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL LoadMenu(LPCSTR name);
  // MAKEINTRESOURCE carries the id in the low 16 bits of a pointer, so ids must fit in 0 to 65535.
  BOOL LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }
  BOOL LoadMenuIndirect(const void* menuTemplate) { return Attach(::LoadMenuIndirect(menuTemplate)); }
  BOOL DestroyMenu();
  // The id is pointer-sized because with MF_POPUP it carries the handle of the submenu. The
  // defaults let AppendMenu(MF_SEPARATOR) stand alone.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR item = nullptr) { return ::AppendMenu(m_hMenu, flags, id, item); }
  // The flags decide what position means: with MF_BYPOSITION, 2 is the third item; without it
  // (MF_BYCOMMAND is 0), 2 is the item whose command id is 2. ModifyMenu, DeleteMenu and
  // RemoveMenu read it the same way.
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCSTR item = nullptr) {
    return ::InsertMenu(m_hMenu, position, flags, id, item);
  }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCSTR item = nullptr) {
    return ::ModifyMenu(m_hMenu, position, flags, id, item);
  }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  // Unlike DeleteMenu, which destroys the item's submenu along with it, this leaves the submenu
  // alive; whoever removes it must reuse or destroy it.
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  // The system reports a failure as -1, which the cast turns into 0xFFFFFFFF; an empty menu gives
  // 0.
  UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
  // An item that opens a submenu has no command id and answers 0xFFFFFFFF; a separator answers 0.
  // Code walking a menu has to tell both from real commands.
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  // Answers 0xFFFFFFFF when there is no such item. For an item that opens a submenu the low byte
  // holds the flags and the high byte the number of items in the submenu.
  UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
  // The size counts the terminating null, so a buffer of 10 receives at most 9 characters; the
  // answer is the length without the null.
  int GetMenuString(UINT id, LPSTR buffer, int size, UINT flags) const {
    return ::GetMenuString(m_hMenu, id, buffer, size, flags);
  }
  int GetMenuString(UINT id, CString& text, UINT flags) const;
  CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
  // Answers the item's previous state, or -1 as a UINT (0xFFFFFFFF) when the item does not exist,
  // so the result is not a success flag.
  UINT EnableMenuItem(UINT id, UINT enable) { return ::EnableMenuItem(m_hMenu, id, enable); }
  UINT CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }
  // Checks the one item and clears the others from first to last, so the ids of a radio group
  // should be consecutive and belong to that group alone.
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
  }
  // The byPosition argument comes last here so that it can default to FALSE, while the system
  // function takes it before the info pointer. The structure goes through untouched: the caller
  // sets cbSize and fMask first. The two methods below follow the same order.
  BOOL InsertMenuItem(UINT item, LPMENUITEMINFO info, BOOL byPosition = FALSE) {
    return ::InsertMenuItem(m_hMenu, item, byPosition, info);
  }
  BOOL SetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL byPosition = FALSE) {
    return ::SetMenuItemInfo(m_hMenu, item, byPosition, info);
  }
  BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL byPosition = FALSE) {
    return ::GetMenuItemInfo(m_hMenu, item, byPosition, info);
  }
  BOOL SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked, const CBitmap* checked);
  // Passing 0xFFFFFFFF (-1) as the item leaves the menu without a default item.
  BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, byPosition); }
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
  // Empty hooks for owner-drawn items: a class that adds items with MF_OWNERDRAW overrides both,
  // one to give the size and the other to paint.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
};

// Window creation for PreCreateWindow and the frames' context.
struct CCreateContext {
  // A context built by default names nothing, so code that receives one must test each pointer
  // before using it. They are plain pointers, and destroying the structure frees none of the
  // objects.
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

// Until a window is created or attached m_hWnd is null, and the inline methods pass it on without
// checking. The object and its window are separate lives: a C++ object can exist before its window
// and after it.
class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CWnd();
  // Explicit, so that a bare HWND is not silently turned into a CWnd: comparing a CWnd with an
  // HWND then uses the conversion to HWND and compares handles.
  explicit CWnd(HWND hwnd);
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  HWND handle() const { return m_hWnd; }
  operator HWND() const { return GetSafeHwnd(); }
  HWND GetSafeHwnd() const { return tomelo::mfc::safeHandle(this); }
  // Compares windows, not objects: two CWnd objects on one handle are equal, and so are two that
  // have no window, since both handles are null.
  BOOL operator==(const CWnd& other) const { return other.m_hWnd == m_hWnd; }
  BOOL operator!=(const CWnd& other) const { return other.m_hWnd != m_hWnd; }

  // The object of a window: its own if one is attached, else a temporary one that lives until
  // the application is idle (or DeleteTempMap).
  static CWnd* FromHandle(HWND hwnd);
  // Finds an object already attached to the window, where FromHandle would make a temporary one.
  // Use it to learn whether the window has an object of its own.
  static CWnd* FromHandlePermanent(HWND hwnd);
  // Pointers earlier obtained from FromHandle for windows without an attached object dangle after
  // this call. Code that needs such a window later should keep its HWND and ask again.
  static void DeleteTempMap();
  BOOL Attach(HWND hwnd);
  // Gives the handle back, so that the window can go on living without this object.
  HWND Detach();
  // Routes the window's messages through this object's message map; the old procedure stays the default.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      CCreateContext* context = nullptr);
  // For a child window idOrMenu carries the control id cast to HMENU; for other windows it is a
  // real menu. This is the overload a class can override. Overriding it hides the RECT form in
  // that class unless a using declaration brings it back.
  virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                        int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  // Creates a control of that class as a child of `parent` with this object as its window (the module
  // must have called AfxEnableControlContainer); FALSE when the control or its site cannot be made.
  // Saved state and licence keys are not read: a control given either is refused.
  BOOL CreateControl(REFCLSID clsid, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                     CFile* persist = nullptr, BOOL storage = FALSE, BSTR licenseKey = nullptr);
  // The same with the class named by its ProgID.
  BOOL CreateControl(LPCSTR progId, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                     CFile* persist = nullptr, BOOL storage = FALSE, BSTR licenseKey = nullptr);
  // The control of this window (not counted), or null when it holds none.
  IUnknown* GetControlUnknown();
  // What a control in this window is told about an ambient property: TRUE with `value` set, FALSE when
  // the window does not know it. By default the container's standard answers.
  virtual BOOL OnAmbientProperty(COleControlSite* site, DISPID dispid, VARIANT* value);
  COleControlSite* m_pCtrlSite = nullptr;       // the site of the control this window is, or null
  COleControlContainer* m_pCtrlCont = nullptr;  // the controls this window holds (owned), or null
  // A class adjusts style, size or class name in cs before the window exists; answering FALSE
  // abandons the creation.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  // A window object lives as long as its window (or its owner's scope): no released reference deletes it.
  void OnFinalRelease() override {}
  virtual void PreSubclassWindow() {}
  // Does nothing here, so a window object on the stack or inside another object outlives its
  // window. A class made with new and owned by nobody overrides it to delete itself.
  virtual void PostNcDestroy() {}
  // TRUE means the message has been consumed and must not be translated or dispatched to its
  // window.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // The PreTranslateMessage walk from the message's window up to (and including) `top`.
  static BOOL WalkPreTranslateTree(HWND top, MSG* msg);

  // WindowProc offers the message to OnWndMsg, which looks it up in the message map and stores the
  // answer through result; if that reports FALSE, DefWindowProc takes it. Override WindowProc to
  // see a message before the map does.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The low word of wParam is the id, the high word the notification code, and lParam the
  // control's window, or 0 for a menu or accelerator. EN_CHANGE (0x0300) from control 1001 (0x3E9)
  // arrives as wParam 0x030003E9.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // The lParam points to an NMHDR that belongs to the sender and is valid only during the call.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A control's chance to handle its parent's notification about itself (reflection).
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Reflected messages are found in the control's map under WM_REFLECT_BASE plus the message:
  // WM_COMMAND becomes 0xBC00 + 0x0111 = 0xBD11, and WM_NOTIFY becomes 0xBC00 + 0x004E = 0xBC4E.
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
  // The current message passed to the previous window procedure.
  LRESULT Default();
  // Describes the message the calling thread is handling now. Copy what is needed: handling
  // another message, even a nested one, changes what it refers to.
  static const MSG* GetCurrentMessage();
  virtual void OnUpdateCmdUI(CFrameWnd*, BOOL) {}
  void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);
  virtual void DoDataExchange(class CDataExchange*) {}
  // Runs DoDataExchange in one direction: TRUE copies the controls into the members and validates,
  // FALSE copies the members into the controls. Calling it with the wrong value overwrites the
  // newer side.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  // Changes the rectangle in place: it goes in as the wanted client area and comes out as the
  // window that encloses it.
  virtual void CalcWindowRect(LPRECT clientRect, UINT adjust = 0);
  virtual void WinHelp(DWORD_PTR, UINT = 0) {}
  // RunModalLoop keeps pumping messages while this answers TRUE. EndModalLoop, called from a
  // handler inside that loop, sets the result RunModalLoop then returns.
  virtual BOOL ContinueModal();
  virtual void EndModalLoop(int result);
  int RunModalLoop(DWORD flags = 0);

  // Window state.
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) { return ModifyStyle(m_hWnd, remove, add, flags); }
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) { return ModifyStyleEx(m_hWnd, remove, add, flags); }
  // The static forms work on a bare HWND, with no object needed. They have no default for flags,
  // so the number of arguments keeps them apart from the member forms above.
  static BOOL ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags);
  static BOOL ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags);
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  // Returns the former id. The id lives in a pointer-sized slot, hence SetWindowLongPtr and the
  // cast back to int.
  int SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, id)); }
  void SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
  // The size includes the terminating null, and longer text is cut; the CString form below spares
  // the caller from choosing a size.
  int GetWindowText(LPSTR buffer, int size) const { return ::GetWindowText(m_hWnd, buffer, size); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
  // Null takes the menu bar away. The menu that was there before is not destroyed by the change,
  // so its owner still has to do that.
  BOOL SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }
  // Needed after changing items of a window's menu bar: the bar is not redrawn by the change
  // itself.
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  // The BOOL doubles as the message's icon kind: 1 is ICON_BIG and 0 is ICON_SMALL. The answer is
  // the previous icon, and the new one must stay alive as long as the window shows it.
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big, reinterpret_cast<LPARAM>(icon)));
  }
  HICON GetIcon(BOOL big) const { return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_GETICON, big, 0)); }

  // Geometry.
  void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
  // Screen coordinates, unlike GetClientRect, whose left and top are 0 and whose right and bottom
  // are therefore the width and height.
  void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
  void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
  void ClientToScreen(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
  void ScreenToClient(LPRECT rect) const;
  void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const { ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, points, count); }
  // A RECT is laid out as two POINTs (left, top and right, bottom), so it can be mapped as an
  // array of 2. A null target means the screen.
  void MapWindowPoints(CWnd* to, LPRECT rect) const { ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(rect), 2); }
  // A control's window is placed by its site, so that the control hears of it.
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    // SetWindowPos here is the member, not the system function; that is the way to the site.
    // SWP_NOZORDER makes the null insertAfter irrelevant, and repaint FALSE turns into
    // SWP_NOREDRAW to match the other branch.
    if (m_pCtrlSite) SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
    else ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  // Turns edges into a size and goes through the overload above, so the site is respected here
  // too: {10, 20, 110, 70} becomes position 10, 20 with width 100 and height 50.
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
  }
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  // Answers whether the window was visible before, not whether the call worked.
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  // A window with the visible style still answers FALSE while one of its ancestors is hidden.
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  // Answers TRUE when the window was disabled before the call, which lets a caller restore the
  // earlier state.
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  // A null wnd answers FALSE. Descendants at any depth count, but a window is not its own child.
  BOOL IsChild(const CWnd* wnd) const { return wnd && ::IsChild(m_hWnd, wnd->m_hWnd); }
  void CenterWindow(CWnd* alternateOwner = nullptr);
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  // The caller sets p->length to the structure's size first; the system refuses the call
  // otherwise. The same holds for SetWindowPlacement.
  BOOL GetWindowPlacement(WINDOWPLACEMENT* p) const { return ::GetWindowPlacement(m_hWnd, p); }
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* p) { return ::SetWindowPlacement(m_hWnd, p); }
  // After a successful call the system owns the region: the caller must neither use nor delete the
  // handle again.
  int SetWindowRgn(HRGN region, BOOL redraw) { return ::SetWindowRgn(m_hWnd, region, redraw); }

  // Painting.
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  // Only marks the area (the whole client area for null); painting waits for WM_PAINT. Call
  // UpdateWindow afterwards to have it painted at once.
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void InvalidateRgn(CRgn* region, BOOL erase = TRUE);
  void ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(LPCRECT rect = nullptr, CRgn* region = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  // While drawing is off, changes to the window are not shown. Turning it on again does not
  // repaint what was missed, so follow it with Invalidate.
  void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, redraw, 0); }
  CDC* GetDC();
  CDC* GetWindowDC();
  // Each DC from GetDC or GetWindowDC is handed back here, on the same window, once drawing is
  // done.
  int ReleaseDC(CDC* dc);

  // The tree.
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  // Returns the former parent; null makes the desktop the parent. The window's WS_CHILD and
  // WS_POPUP styles stay as they are and have to be changed separately.
  CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr)); }
  CWnd* GetOwner() const;
  void SetOwner(CWnd* owner);
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  // Gives the bare handle without making a CWnd for it, and sets *out to null when there is no
  // such control.
  void GetDlgItem(int id, HWND* out) const { *out = ::GetDlgItem(m_hWnd, id); }
  CWnd* GetWindow(UINT relation) const { return FromHandle(::GetWindow(m_hWnd, relation)); }
  CWnd* GetNextWindow(UINT relation = GW_HWNDNEXT) const { return FromHandle(::GetWindow(m_hWnd, relation)); }
  CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
  CWnd* GetTopLevelParent() const;
  CWnd* GetTopLevelOwner() const;
  CFrameWnd* GetParentFrame() const;
  CFrameWnd* GetTopLevelFrame() const;
  CWnd* GetDescendantWindow(int id, BOOL onlyPermanent = FALSE) const;
  CWnd* ChildWindowFromPoint(POINT point) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, point)); }
  // Takes screen coordinates and searches all windows, while ChildWindowFromPoint takes this
  // window's client coordinates and looks at its immediate children.
  static CWnd* WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
  // Focus belongs to a thread's message queue: the system answers null when the focus is in a
  // window of another thread.
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  static CWnd* GetSafeOwner(CWnd* parent = nullptr, HWND* topLevel = nullptr);
  // Returns the window that had the focus before, not this one.
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE,
                                BOOL onlyPermanent = FALSE);

  // Messages, timers and text of children.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
  }
  // Returns before the message is handled, so lParam must not point to the caller's local
  // variables; SendMessage waits for the answer and may carry such pointers.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
  }
  // With no proc the ticks arrive as WM_TIMER, and so at OnTimer. Setting a timer under an id
  // already in use on this window replaces the old one.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  void SetDlgItemText(int id, LPCSTR text) { ::SetWindowText(::GetDlgItem(m_hWnd, id), text); }
  int GetDlgItemText(int id, LPSTR buffer, int size) const { return ::GetWindowText(::GetDlgItem(m_hWnd, id), buffer, size); }
  int GetDlgItemText(int id, CString& text) const;
  // A negative number travels in the UINT: -1 is passed as 0xFFFFFFFF, and isSigned makes it
  // appear as -1 instead of 4294967295.
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  // A failed conversion also gives 0, so pass translated to tell it from a field that really
  // contains 0.
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  // Clears every button from first to last and checks one, so the ids of a group must be
  // consecutive.
  void CheckRadioButton(int first, int last, int check);
  int GetCheckedRadioButton(int first, int last);
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  void DragAcceptFiles(BOOL accept = TRUE) { ::DragAcceptFiles(m_hWnd, accept); }

  // Handlers of the message maps; each passes the message on unless a class overrides it.
  int OnCreate(LPCREATESTRUCT cs);
  // The handlers are not virtual. A map entry calls through its own class, so a derived class
  // needs both a method of the same name and an entry in its map.
  void OnDestroy();
  // WM_NCDESTROY is the last message a window receives, after its children are gone. An override
  // passes it on to the base last, since the object may be deleted there.
  void OnNcDestroy();
  // Passing WM_CLOSE on destroys the window; an override that does not call the base keeps it
  // open.
  void OnClose();
  // An override has to validate the area, normally through BeginPaint, or the system keeps sending
  // WM_PAINT.
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  // The sizes are those of the client area and are 0, 0 when minimized. The message can arrive
  // before the child windows exist, so check them before laying them out.
  void OnSize(UINT type, int cx, int cy);
  void OnSizing(UINT side, LPRECT rect);
  void OnMove(int x, int y);
  void OnMoving(UINT side, LPRECT rect);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  // Changes made to *pos take effect, so this is the place to limit a move or a resize before it
  // happens.
  void OnWindowPosChanging(WINDOWPOS* pos);
  // The system's default handling of this message is what sends WM_SIZE and WM_MOVE; an override
  // that does not pass it on also silences OnSize and OnMove.
  void OnWindowPosChanged(WINDOWPOS* pos);
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);
  void OnActivate(UINT state, CWnd* other, BOOL minimized);
  void OnActivateApp(BOOL active, DWORD threadId);
  int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  // The point is in client coordinates and can be negative while the mouse is captured and outside
  // the window.
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnRButtonDblClk(UINT flags, CPoint point);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  // Unlike the other mouse handlers, the point is in screen coordinates. The delta is counted in
  // units of 120 per notch, positive when turned away from the user.
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnCaptureChanged(CWnd* wnd);
  void OnCancelMode();
  void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
  // The point is in screen coordinates. A menu asked for from the keyboard comes with -1, -1, and
  // the handler then has to choose a place itself.
  void OnContextMenu(CWnd* wnd, CPoint point);
  BOOL OnHelpInfo(HELPINFO* info);
  // The system uses the low four bits of id for itself, so compare (id & 0xFFF0) with the SC_
  // values.
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnInitMenu(CMenu* menu);
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  void OnMenuSelect(UINT item, UINT flags, HMENU menu);
  LRESULT OnMenuChar(UINT ch, UINT flags, CMenu* menu);
  void OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure);
  void OnDrawItem(int id, LPDRAWITEMSTRUCT draw);
  // The brush returned is used after the handler has finished and the system does not delete it,
  // so it must be kept in a member or be a stock brush.
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  // The position is meaningful for the thumb codes (SB_THUMBTRACK, SB_THUMBPOSITION); for line and
  // page steps the handler works from the current position.
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnSysColorChange();
  void OnSettingChange(UINT flags, LPCSTR section);
  BOOL OnQueryNewPalette();
  void OnPaletteChanged(CWnd* focus);
  void OnNcLButtonDown(UINT hitTest, CPoint point);
  void OnNcLButtonUp(UINT hitTest, CPoint point);
  void OnDropFiles(HDROP drop);
  void OnEnable(BOOL enable);
  UINT OnGetDlgCode();


  WNDPROC m_pfnSuper = nullptr;  // the procedure the window had before it was ours
  int m_nModalResult = -1;
  BOOL m_bModalLoop = FALSE;

  // Internal: the next window this thread creates is attached to `wnd` (dialogs made by the window core).
  static void HookCreate(CWnd* wnd);
  // Undoes HookCreate. Creation can fail before any window appears, and a hook left behind would
  // attach the next unrelated window of the thread to that object.
  static void UnhookCreate(CWnd* wnd);
  // Internal: the window procedure of every window a CWnd owns.
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // Returns the address of the slot, not its value, so that the caller can fill it in as well as
  // read it. An override can supply a slot shared by a whole class.
  virtual WNDPROC* GetSuperWndProcAddr() { return &m_pfnSuper; }
  friend struct CWndCreateHook;
};

// Makes a message the thread's current one (CWnd::GetCurrentMessage, Default) while the scope lives: for
// hooks of a window's procedure that run outside the class library's own procedure.
class CCurrentMessageScope {
 public:
  CCurrentMessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  ~CCurrentMessageScope();
  // Copying is forbidden because the destructor ends the current message: two copies would end it
  // twice.
  CCurrentMessageScope(const CCurrentMessageScope&) = delete;
  CCurrentMessageScope& operator=(const CCurrentMessageScope&) = delete;
};

// Window classes for CreateEx: the class library's own, registered on first use.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr, HICON icon = nullptr);
#define AFX_WND_CLASS "AfxWnd"
#define AFX_FRAME_CLASS "AfxFrameOrView"
CWnd* AfxGetMainWnd();

// Message-map entries of window messages. Each unpacks the parameters as the handler expects.
#define TOMELO_WM(message, body) TOMELO_MSG_ENTRY(message, 0, 0, 0, body)
// Returning true from a body ends the search for a handler. The body is a single macro argument,
// so commas in it must stand inside parentheses, as they do in a call's argument list.
#define ON_MESSAGE(message, memberFxn) \
  TOMELO_WM(message, *result_ = self->memberFxn(wParam_, lParam_); return true;)
// A registered message gets its number at run time, so the entry holds 0 for it and the address of
// the variable instead. That variable must outlive the map and be filled by RegisterWindowMessage
// before the message can match.
#define ON_REGISTERED_MESSAGE(messageVariable, memberFxn)                                             \
  {0, 0, 0, 0,                                                                                        \
   [](CCmdTarget* target_, UINT, WPARAM wParam_, LPARAM lParam_, void*, LRESULT* result_) -> bool {   \
     *result_ = static_cast<ThisClass*>(target_)->memberFxn(wParam_, lParam_);                        \
     return true;                                                                                     \
   }, &messageVariable},
// Drops the handler's answer and leaves *result_ alone: a message posted to a thread has no sender
// waiting for one.
#define ON_THREAD_MESSAGE(message, memberFxn) \
  TOMELO_WM(message, self->memberFxn(wParam_, lParam_); return true;)
#define ON_CONTROL(code, id, memberFxn) TOMELO_MSG_ENTRY(0x0111, code, id, id, self->memberFxn(); return true;)
// One handler serves the ids from id to idLast, so the controls need consecutive ids.
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
  TOMELO_MSG_ENTRY(0x0111, code, id, idLast, self->memberFxn(static_cast<UINT>(wParam_)); return true;)
// Shorthands that only fill in the code: ON_EN_CHANGE(1001, f) becomes an entry for 0x0111
// (WM_COMMAND) with code 0x0300 and the range 1001 to 1001.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
// For WM_NOTIFY (0x004E). The handler writes its answer through result_ itself, and the
// notification counts as handled whatever it writes.
#define ON_NOTIFY(code, id, memberFxn)                                                   \
  TOMELO_MSG_ENTRY(0x004E, code, id, id,                                                 \
                   self->memberFxn(reinterpret_cast<NMHDR*>(lParam_), result_); return true;)
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                                                      \
  TOMELO_MSG_ENTRY(0x004E, code, id, idLast,                                                              \
                   self->memberFxn(static_cast<UINT>(wParam_), reinterpret_cast<NMHDR*>(lParam_), result_); \
                   return true;)
// Here the handler's BOOL decides: FALSE leaves the notification unhandled, so that other handlers
// can still have it.
#define ON_NOTIFY_EX(code, id, memberFxn)                                                      \
  TOMELO_MSG_ENTRY(0x004E, code, id, id,                                                        \
                   return self->memberFxn(static_cast<UINT>(wParam_), reinterpret_cast<NMHDR*>(lParam_), \
                                          result_) != FALSE;)
// A control's own handler of its parent's notification: in its map under WM_REFLECT_BASE.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                \
  TOMELO_MSG_ENTRY(WM_REFLECT_BASE + 0x004E, code, 0, 0,                                   \
                   self->memberFxn(reinterpret_cast<NMHDR*>(lParam_), result_); return true;)
// As ON_NOTIFY_REFLECT, but a handler answering FALSE leaves the notification unhandled, so the
// parent can still act on it.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                             \
  TOMELO_MSG_ENTRY(WM_REFLECT_BASE + 0x004E, code, 0, 0,                                   \
                   return self->memberFxn(reinterpret_cast<NMHDR*>(lParam_), result_) != FALSE;)
// The ids are 0 because a control receives reflections about itself alone and has nothing to tell
// apart.
#define ON_CONTROL_REFLECT(code, memberFxn) \
  TOMELO_MSG_ENTRY(WM_REFLECT_BASE + 0x0111, code, 0, 0, self->memberFxn(); return true;)
#define ON_CONTROL_REFLECT_EX(code, memberFxn) \
  TOMELO_MSG_ENTRY(WM_REFLECT_BASE + 0x0111, code, 0, 0, return self->memberFxn() != FALSE;)
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
// Reads lParam_ as the kind of control, not as the window handle the system sends there, so the
// reflecting side must have replaced it. A null brush counts as not handled.
#define ON_WM_CTLCOLOR_REFLECT()                                                                        \
  TOMELO_WM(WM_REFLECT_BASE + WM_CTLCOLORSTATIC,                                                        \
            *result_ = reinterpret_cast<LRESULT>(self->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam_)), \
                                                                static_cast<UINT>(lParam_)));           \
            return *result_ != 0;)

// The macros used here extend the sign: lParam 0x0014FFFB gives x = -5 and y = 20, where LOWORD
// would give 65531. It names lParam_, so it works only inside an entry's body.
#define TOMELO_PT CPoint(GET_X_LPARAM(lParam_), GET_Y_LPARAM(lParam_))
// An OnCreate that answers -1 makes the system destroy the window and the creation fail; 0 lets it
// continue.
#define ON_WM_CREATE() \
  TOMELO_WM(WM_CREATE, *result_ = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam_)); return true;)
#define ON_WM_DESTROY() TOMELO_WM(WM_DESTROY, self->OnDestroy(); return true;)
#define ON_WM_NCDESTROY() TOMELO_WM(WM_NCDESTROY, self->OnNcDestroy(); return true;)
#define ON_WM_CLOSE() TOMELO_WM(WM_CLOSE, self->OnClose(); return true;)
#define ON_WM_PAINT() TOMELO_WM(WM_PAINT, self->OnPaint(); return true;)
#define ON_WM_ERASEBKGND() \
  TOMELO_WM(WM_ERASEBKGND, *result_ = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam_))); return true;)
#define ON_WM_SIZE() \
  TOMELO_WM(WM_SIZE, self->OnSize(static_cast<UINT>(wParam_), LOWORD(lParam_), HIWORD(lParam_)); return true;)
// The TRUE is stored after the handler returns and tells the system that the rectangle has been
// dealt with, including any change the handler made in place.
#define ON_WM_SIZING() \
  TOMELO_WM(WM_SIZING, self->OnSizing(static_cast<UINT>(wParam_), reinterpret_cast<LPRECT>(lParam_)); *result_ = TRUE; return true;)
// Signed, unlike the sizes in ON_WM_SIZE: a window on a monitor left of or above the primary one
// has negative coordinates.
#define ON_WM_MOVE() TOMELO_WM(WM_MOVE, self->OnMove(GET_X_LPARAM(lParam_), GET_Y_LPARAM(lParam_)); return true;)
#define ON_WM_MOVING() \
  TOMELO_WM(WM_MOVING, self->OnMoving(static_cast<UINT>(wParam_), reinterpret_cast<LPRECT>(lParam_)); *result_ = TRUE; return true;)
#define ON_WM_GETMINMAXINFO() \
  TOMELO_WM(WM_GETMINMAXINFO, self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam_)); return true;)
#define ON_WM_WINDOWPOSCHANGING() \
  TOMELO_WM(WM_WINDOWPOSCHANGING, self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam_)); return true;)
#define ON_WM_WINDOWPOSCHANGED() \
  TOMELO_WM(WM_WINDOWPOSCHANGED, self->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam_)); return true;)
#define ON_WM_SHOWWINDOW() \
  TOMELO_WM(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(wParam_), static_cast<UINT>(lParam_)); return true;)
#define ON_WM_TIMER() TOMELO_WM(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wParam_)); return true;)
#define ON_WM_SETFOCUS() \
  TOMELO_WM(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))); return true;)
#define ON_WM_KILLFOCUS() \
  TOMELO_WM(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))); return true;)
// The low word of wParam is the activation state, and the high word is nonzero when the window is
// minimized; the comparison reduces that to a BOOL.
#define ON_WM_ACTIVATE()                                                                                  \
  TOMELO_WM(WM_ACTIVATE, self->OnActivate(LOWORD(wParam_), CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)), \
                                          HIWORD(wParam_) != 0); return true;)
#define ON_WM_ACTIVATEAPP() \
  TOMELO_WM(WM_ACTIVATEAPP, self->OnActivateApp(static_cast<BOOL>(wParam_), static_cast<DWORD>(lParam_)); return true;)
#define ON_WM_MOUSEACTIVATE()                                                                             \
  TOMELO_WM(WM_MOUSEACTIVATE, *result_ = self->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_)), \
                                                               LOWORD(lParam_), HIWORD(lParam_)); return true;)
// The hit test is taken unsigned, so the negative code HTERROR (-2) reaches the handler as 65534.
#define ON_WM_SETCURSOR()                                                                              \
  TOMELO_WM(WM_SETCURSOR, *result_ = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_)), \
                                                       LOWORD(lParam_), HIWORD(lParam_)); return true;)
#define ON_WM_MOUSEMOVE() TOMELO_WM(WM_MOUSEMOVE, self->OnMouseMove(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_LBUTTONDOWN() TOMELO_WM(WM_LBUTTONDOWN, self->OnLButtonDown(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_LBUTTONUP() TOMELO_WM(WM_LBUTTONUP, self->OnLButtonUp(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_LBUTTONDBLCLK() \
  TOMELO_WM(WM_LBUTTONDBLCLK, self->OnLButtonDblClk(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_RBUTTONDOWN() TOMELO_WM(WM_RBUTTONDOWN, self->OnRButtonDown(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_RBUTTONUP() TOMELO_WM(WM_RBUTTONUP, self->OnRButtonUp(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_RBUTTONDBLCLK() \
  TOMELO_WM(WM_RBUTTONDBLCLK, self->OnRButtonDblClk(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_MBUTTONDOWN() TOMELO_WM(WM_MBUTTONDOWN, self->OnMButtonDown(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_MBUTTONUP() TOMELO_WM(WM_MBUTTONUP, self->OnMButtonUp(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
// The keys come from the low word and the signed delta from the high word: wParam 0xFF880008 gives
// flags 8 (MK_CONTROL) and delta -120, one notch towards the user.
#define ON_WM_MOUSEWHEEL()                                                                                 \
  TOMELO_WM(WM_MOUSEWHEEL, *result_ = self->OnMouseWheel(LOWORD(wParam_), GET_WHEEL_DELTA_WPARAM(wParam_), TOMELO_PT); \
            return true;)
#define ON_WM_CAPTURECHANGED() \
  TOMELO_WM(WM_CAPTURECHANGED, self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam_))); return true;)
#define ON_WM_CANCELMODE() TOMELO_WM(WM_CANCELMODE, self->OnCancelMode(); return true;)
// Expands to three arguments: key, repeat count and flags. For lParam 0xC01E0001 the repeat is 1
// and the flags are 0xC01E: scan code 0x1E in the low byte, with the previous-state and release
// bits at the top.
#define TOMELO_KEY_ARGS static_cast<UINT>(wParam_), LOWORD(lParam_), HIWORD(lParam_)
#define ON_WM_KEYDOWN() TOMELO_WM(WM_KEYDOWN, self->OnKeyDown(TOMELO_KEY_ARGS); return true;)
#define ON_WM_KEYUP() TOMELO_WM(WM_KEYUP, self->OnKeyUp(TOMELO_KEY_ARGS); return true;)
#define ON_WM_CHAR() TOMELO_WM(WM_CHAR, self->OnChar(TOMELO_KEY_ARGS); return true;)
#define ON_WM_SYSKEYDOWN() TOMELO_WM(WM_SYSKEYDOWN, self->OnSysKeyDown(TOMELO_KEY_ARGS); return true;)
#define ON_WM_CONTEXTMENU() \
  TOMELO_WM(WM_CONTEXTMENU, self->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_)), TOMELO_PT); return true;)
#define ON_WM_HELPINFO() TOMELO_WM(WM_HELP, *result_ = self->OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam_)); return true;)
#define ON_WM_SYSCOMMAND() TOMELO_WM(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(wParam_), lParam_); return true;)
#define ON_WM_INITMENU() \
  TOMELO_WM(WM_INITMENU, self->OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam_))); return true;)
// The low word of lParam is the position of the item that opens the popup, and a nonzero high word
// marks the window's system menu.
#define ON_WM_INITMENUPOPUP()                                                                                 \
  TOMELO_WM(WM_INITMENUPOPUP, self->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam_)), LOWORD(lParam_), \
                                                    HIWORD(lParam_) != 0); return true;)
// The item is a command id, or a position when it opens a submenu. Flags of 0xFFFF with a null
// menu mean that the menu has closed. The menu is passed as a bare handle, with no object made for
// it.
#define ON_WM_MENUSELECT() \
  TOMELO_WM(WM_MENUSELECT, self->OnMenuSelect(LOWORD(wParam_), HIWORD(wParam_), reinterpret_cast<HMENU>(lParam_)); return true;)
#define ON_WM_MENUCHAR()                                                                                          \
  TOMELO_WM(WM_MENUCHAR, *result_ = self->OnMenuChar(LOWORD(wParam_), HIWORD(wParam_),                             \
                                                     CMenu::FromHandle(reinterpret_cast<HMENU>(lParam_))); return true;)
#define ON_WM_MEASUREITEM()                                                                                          \
  TOMELO_WM(WM_MEASUREITEM, self->OnMeasureItem(static_cast<int>(wParam_), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam_)); \
            *result_ = TRUE; return true;)
#define ON_WM_DRAWITEM()                                                                                       \
  TOMELO_WM(WM_DRAWITEM, self->OnDrawItem(static_cast<int>(wParam_), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam_)); \
            *result_ = TRUE; return true;)
// Counts the message as handled even when OnCtlColor returns a null brush, unlike the reflected
// form, which then answers false.
#define TOMELO_CTLCOLOR(message, kind)                                                                          \
  TOMELO_WM(message, *result_ = reinterpret_cast<LRESULT>(self->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam_)), \
                                                                           CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)), kind)); \
            return true;)
// One macro makes six entries that share OnCtlColor, and kind says which message came. Each kind
// is the message's distance from 0x0132: WM_CTLCOLORSTATIC, 0x0138, gives 6 and WM_CTLCOLOREDIT,
// 0x0133, gives 1.
#define ON_WM_CTLCOLOR()                                 \
  TOMELO_CTLCOLOR(WM_CTLCOLORSTATIC, 6)                  \
  TOMELO_CTLCOLOR(WM_CTLCOLOREDIT, 1)                    \
  TOMELO_CTLCOLOR(WM_CTLCOLORBTN, 3)                     \
  TOMELO_CTLCOLOR(WM_CTLCOLORLISTBOX, 2)                 \
  TOMELO_CTLCOLOR(WM_CTLCOLORDLG, 4)                     \
  TOMELO_CTLCOLOR(WM_CTLCOLORSCROLLBAR, 5)
// CScrollBar is only declared at this point, so static_cast from CWnd* would not compile. The
// position has 16 bits, 0 to 65535; a longer range has to be read with GetScrollInfo.
#define ON_WM_HSCROLL()                                                                                   \
  TOMELO_WM(WM_HSCROLL, self->OnHScroll(LOWORD(wParam_), HIWORD(wParam_),                                  \
                                        reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)))); \
            return true;)
#define ON_WM_VSCROLL()                                                                                   \
  TOMELO_WM(WM_VSCROLL, self->OnVScroll(LOWORD(wParam_), HIWORD(wParam_),                                  \
                                        reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)))); \
            return true;)
#define ON_WM_SYSCOLORCHANGE() TOMELO_WM(WM_SYSCOLORCHANGE, self->OnSysColorChange(); return true;)
#define ON_WM_SETTINGCHANGE() \
  TOMELO_WM(WM_SETTINGCHANGE, self->OnSettingChange(static_cast<UINT>(wParam_), reinterpret_cast<LPCSTR>(lParam_)); return true;)
// WM_WININICHANGE and WM_SETTINGCHANGE are the same message number, so a map needs just one of the
// two macros.
#define ON_WM_WININICHANGE() ON_WM_SETTINGCHANGE()
#define ON_WM_QUERYNEWPALETTE() TOMELO_WM(WM_QUERYNEWPALETTE, *result_ = self->OnQueryNewPalette(); return true;)
#define ON_WM_PALETTECHANGED() \
  TOMELO_WM(WM_PALETTECHANGED, self->OnPaletteChanged(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))); return true;)
// For the non-client area the point is in screen coordinates and wParam holds the hit test rather
// than key flags.
#define ON_WM_NCLBUTTONDOWN() \
  TOMELO_WM(WM_NCLBUTTONDOWN, self->OnNcLButtonDown(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_NCLBUTTONUP() TOMELO_WM(WM_NCLBUTTONUP, self->OnNcLButtonUp(static_cast<UINT>(wParam_), TOMELO_PT); return true;)
#define ON_WM_DROPFILES() TOMELO_WM(WM_DROPFILES, self->OnDropFiles(reinterpret_cast<HDROP>(wParam_)); return true;)
#define ON_WM_ENABLE() TOMELO_WM(WM_ENABLE, self->OnEnable(static_cast<BOOL>(wParam_)); return true;)
#define ON_WM_GETDLGCODE() TOMELO_WM(WM_GETDLGCODE, *result_ = self->OnGetDlgCode(); return true;)

#include "Platform/MfcWin/AfxFrame.h"
#include "Platform/MfcWin/AfxThread.h"
