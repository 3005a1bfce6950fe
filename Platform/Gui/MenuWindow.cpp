// Popup menus drawn on a display: a window listing the items, tracked with the mouse and the keys until a choice or a cancel.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/Menu.h"
#include "Platform/Gui/MenuTracking.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Win32/HeadlessUi.h"

namespace {

// Runs a popup menu as a modal loop: the items are copied into rows and measured, a window is made
// to fit them, and messages are pulled by hand until something sets the popup's done flag. Mouse
// and key handlers change only the highlight or the recorded end, which the loop tests before it
// takes another message. A submenu is the same loop run recursively inside the parent's handler,
// and its end either returns to the parent or is copied upward. The window reaches its state
// through a pointer in its extra bytes, so that pointer must be set before painting and cleared
// before the state goes away.
struct Row {
  std::string label, accelerator;  // the text before and after a tab
  UINT id = 0;
  UINT type = 0;
  UINT state = 0;
  HMENU submenu = nullptr;
  ULONG_PTR data = 0;
  RECT rect{};
};

using tomelo::gui::BarLink;
using tomelo::gui::PopupEnd;

// State of one open level. It lives on the stack of its trackPopup call, and a submenu gets one of
// its own while the parent's waits.
struct Popup {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  const BarLink* bar = nullptr;  // the menu bar this popup (or its parent) hangs from
  bool nested = false;
  std::vector<Row> rows;
  int hot = -1;
  // Starts as Closed with command 0, so a loop that breaks off early reports no choice.
  PopupEnd end;
  bool done = false;
};

// Leaves the command alone, so a caller reporting Chosen must store it in p.end as well.
void finish(Popup& p, PopupEnd::Reason reason, int barItem = -1) {
  p.end.reason = reason;
  p.end.barItem = barItem;
  p.done = true;
}

PopupEnd trackPopup(HMENU menu, HWND owner, POINT screen, const BarLink* bar, bool selectFirst, bool nested);

constexpr char kPopupClass[] = "#32768";

// MFS_GRAYED covers two bits (3), so a row marked only MF_GRAYED or only MF_DISABLED is refused
// too.
bool selectable(const Row& r) { return !(r.type & MFT_SEPARATOR) && !(r.state & MFS_GRAYED); }

// Stacks the rows from y = 2. Two text rows and a separator occupy 2 to 20, 20 to 38 and 38 to 45,
// which makes the popup 47 high.
void readRows(Popup& p, HDC dc) {
  const int count = GetMenuItemCount(p.menu);
  int top = 2, width = 80;
  for (int i = 0; i < count; ++i) {
    Row r;
    char text[256] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfo(p.menu, static_cast<UINT>(i), TRUE, &info);
    r.id = info.wID;
    r.type = info.fType;
    r.state = info.fState;
    r.submenu = info.hSubMenu;
    r.data = info.dwItemData;
    const std::string all = text;
    const size_t tab = all.find('\t');
    // Without a tab, find gives npos and substr takes the whole text as the label.
    r.label = all.substr(0, tab);
    if (tab != std::string::npos) r.accelerator = all.substr(tab + 1);
    int height = 18;
    if (r.type & MFT_SEPARATOR) {
      height = 7;
    } else if (r.type & MFT_OWNERDRAW) {
      // The height is preset to 18, so an owner that leaves the structure untouched still gets a
      // row of normal height.
      MEASUREITEMSTRUCT m{ODT_MENU, 0, r.id, 0, 18, r.data};
      SendMessage(p.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
      height = std::max(1, static_cast<int>(m.itemHeight));
      width = std::max(width, static_cast<int>(m.itemWidth) + 24);
    } else {
      SIZE a{}, b{};
      GetTextExtentPoint32(dc, r.label.c_str(), static_cast<int>(r.label.size()), &a);
      GetTextExtentPoint32(dc, r.accelerator.c_str(), static_cast<int>(r.accelerator.size()), &b);
      // Painting keeps 40 of these 60 pixels for borders, check mark and arrow, which leaves at
      // least 20 between label and accelerator.
      width = std::max(width, static_cast<int>(a.cx + b.cx) + 60);
    }
    r.rect = RECT{2, top, 0, top + height};
    top += height;
    p.rows.push_back(r);
  }
  // The right edges have to wait until the widest row is known.
  for (Row& r : p.rows) r.rect.right = width - 2;
}

SIZE popupSize(const Popup& p) {
  // back() must not be called on an empty vector, so a menu without items gets a fixed small
  // frame.
  if (p.rows.empty()) return SIZE{80, 8};
  return SIZE{p.rows.back().rect.right + 2, p.rows.back().rect.bottom + 2};
}

void paintPopup(HWND hwnd, Popup& p) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT c;
  GetClientRect(hwnd, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_MENU));
  DrawEdge(dc, &c, EDGE_RAISED, BF_RECT);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < static_cast<int>(p.rows.size()); ++i) {
    const Row& r = p.rows[static_cast<size_t>(i)];
    RECT rect = r.rect;
    if (r.type & MFT_SEPARATOR) {
      RECT line{rect.left + 2, (rect.top + rect.bottom) / 2 - 1, rect.right - 2, (rect.top + rect.bottom) / 2 + 1};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    const bool hot = i == p.hot;
    if (r.type & MFT_OWNERDRAW) {
      UINT state = (hot ? ODS_SELECTED : 0) | ((r.state & MFS_CHECKED) ? ODS_CHECKED : 0) |
                   ((r.state & MFS_GRAYED) ? ODS_GRAYED | ODS_DISABLED : 0);
      // For a menu the window field of the structure carries the menu handle, as WM_DRAWITEM
      // defines it.
      DRAWITEMSTRUCT d{ODT_MENU, 0, r.id, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(p.menu), dc, rect, r.data};
      SendMessage(p.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
      continue;
    }
    if (hot) FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Gray is tested first, so a grayed row keeps its gray text even while highlighted.
    SetTextColor(dc, GetSysColor((r.state & MFS_GRAYED) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    if (r.state & MFS_CHECKED) {
      RECT mark{rect.left + 3, rect.top + 3, rect.left + 15, rect.bottom - 3};
      DrawFrameControl(dc, &mark, DFC_MENU, DFCS_MENUCHECK);
    }
    RECT text{rect.left + 20, rect.top, rect.right - 16, rect.bottom};
    DrawText(dc, r.label.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (!r.accelerator.empty()) DrawText(dc, r.accelerator.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    if (r.submenu) {
      RECT arrow{rect.right - 14, rect.top, rect.right - 2, rect.bottom};
      DrawText(dc, ">", 1, &arrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK popupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null while the window is being created and again once tracking has ended; a paint arriving
  // then is only validated.
  auto* p = reinterpret_cast<Popup*>(GetWindowLongPtr(hwnd, 0));
  switch (message) {
    case WM_PAINT:
      if (p) paintPopup(hwnd, *p);
      else ValidateRect(hwnd, nullptr);
      return 0;
    // paintPopup fills the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    // A click must not take the activation away from the owner.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void registerPopupClass() {
  WNDCLASSA existing;
  if (GetClassInfo(nullptr, kPopupClass, &existing)) return;
  WNDCLASSA wc{};
  wc.style = CS_SAVEBITS | CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = popupProc;
  // Room for the Popup pointer at offset 0.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kPopupClass;
  RegisterClass(&wc);
}

// Can return a separator or a grayed row, which choose refuses later; -1 means the border around
// the rows.
int rowAt(const Popup& p, POINT client) {
  for (int i = 0; i < static_cast<int>(p.rows.size()); ++i)
    if (PtInRect(&p.rows[static_cast<size_t>(i)].rect, client)) return i;
  return -1;
}

// The early return keeps repeated mouse moves over one row from notifying the owner again.
// Clearing the highlight with -1 sends no notification.
void setHot(HWND hwnd, Popup& p, int hot) {
  if (hot == p.hot) return;
  p.hot = hot;
  if (hot >= 0) tomelo::gui::MenuSelect(p.menu, hot);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Wraps around and skips separators but stops on grayed rows. With 3 rows, from -1 going down
// gives (-1 + 1 + 6) % 3 = 0, and going up gives (0 - 1 + 6) % 3 = 2. Adding n * 2 keeps the
// remainder from going negative; no usable row gives -1.
int step(const Popup& p, int from, int direction) {
  const int n = static_cast<int>(p.rows.size());
  for (int k = 1; k <= n; ++k) {
    const int i = ((from < 0 ? (direction > 0 ? -1 : 0) : from) + direction * k + n * 2) % n;
    if (!(p.rows[static_cast<size_t>(i)].type & MFT_SEPARATOR)) return i;
  }
  return -1;
}

// Chooses a row: a command ends the menu; a submenu opens beside it, and whatever ends the
// submenu other than going back to this popup ends this popup the same way.
void choose(HWND hwnd, Popup& p, int i, bool byKey) {
  if (i < 0 || i >= static_cast<int>(p.rows.size())) return;
  const Row& r = p.rows[static_cast<size_t>(i)];
  if (!selectable(r)) return;
  if (r.submenu) {
    POINT at{r.rect.right, r.rect.top};
    ClientToScreen(hwnd, &at);
    const PopupEnd sub = trackPopup(r.submenu, p.owner, at, p.bar, byKey, true);
    // Escape or Left in the submenu closes only that level, and this popup's loop carries on.
    if (sub.reason == PopupEnd::Cancelled || sub.reason == PopupEnd::Left) return;
    p.end = sub;
    p.done = true;
    return;
  }
  p.end.command = r.id;
  finish(p, PopupEnd::Chosen);
}

// A press or a move outside the popup: over another item of the bar it goes there; a press
// on the open item or anywhere else closes the menu without a choice.
void outside(Popup& p, POINT screen, bool press) {
  const int item = p.bar && p.bar->itemAt ? p.bar->itemAt(screen) : -1;
  if (item >= 0 && item != p.bar->open) finish(p, PopupEnd::OtherBarItem, item);
  else if (press) finish(p, PopupEnd::Closed);
}

void onKey(HWND hwnd, Popup& p, const MSG& msg) {
  // Bit 30 is set when the key was already down, so an Alt still held from opening the menu does
  // not close it by repeating.
  const bool repeat = (msg.lParam & (1 << 30)) != 0;
  switch (msg.wParam) {
    case VK_UP: setHot(hwnd, p, step(p, p.hot, -1)); return;
    case VK_DOWN: setHot(hwnd, p, step(p, p.hot, +1)); return;
    case VK_RETURN: choose(hwnd, p, p.hot, true); return;
    case VK_RIGHT:
      if (p.hot >= 0 && p.rows[static_cast<size_t>(p.hot)].submenu) choose(hwnd, p, p.hot, true);
      else if (p.bar) finish(p, PopupEnd::Right);
      return;
    // In a submenu Left returns to the parent, directly under a bar it moves to the neighbouring
    // bar item, and in a popup of its own it cancels.
    case VK_LEFT: finish(p, p.nested || p.bar ? PopupEnd::Left : PopupEnd::Cancelled); return;
    case VK_ESCAPE: finish(p, PopupEnd::Cancelled); return;
    case VK_MENU:
    case VK_F10:
      if (!repeat) finish(p, PopupEnd::Closed);
      return;
  }
  MSG translated;
  TranslateMessage(&msg);
  // The character is fetched at once because the tracking loop drops character messages.
  if (PeekMessage(&translated, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE) ||
      PeekMessage(&translated, nullptr, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE)) {
    if (const UINT id = tomelo::gui::MenuChar(p.menu, static_cast<UINT>(translated.wParam))) {
      p.end.command = id;
      finish(p, PopupEnd::Chosen);
    }
  }
}

PopupEnd trackPopup(HMENU menu, HWND owner, POINT screen, const BarLink* bar, bool selectFirst, bool nested) {
  registerPopupClass();
  Popup p;
  p.menu = menu;
  p.owner = owner;
  p.bar = bar;
  p.nested = nested;
  HDC screenDc = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(screenDc, GetStockObject(DEFAULT_GUI_FONT));
  readRows(p, screenDc);
  SelectObject(screenDc, oldFont);
  ReleaseDC(nullptr, screenDc);
  const SIZE size = popupSize(p);
  // Shifts the popup back onto the screen: 200 wide at x = 700 on an 800 wide screen lands at 600.
  // The outer max favours the left edge when the popup is wider than the screen.
  const int x = std::max(0, std::min(static_cast<int>(screen.x), GetSystemMetrics(SM_CXSCREEN) - static_cast<int>(size.cx)));
  const int y = std::max(0, std::min(static_cast<int>(screen.y), GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(size.cy)));
  HWND hwnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP, x, y, size.cx, size.cy, owner,
                             nullptr, nullptr, nullptr);
  if (!hwnd) return p.end;
  // Must come before ShowWindow, or the first paint would find no rows.
  SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(&p));
  ShowWindow(hwnd, SW_SHOWNA);
  if (selectFirst) setHot(hwnd, p, step(p, -1, +1));
  // Brings in mouse messages from outside the popup too. The previous holder, such as a parent
  // popup, gets the capture back at the end.
  HWND previousCapture = SetCapture(hwnd);
  while (!p.done && IsWindow(hwnd) && IsWindow(owner)) {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A run without a user has no more input coming: the menu closes without a choice.
      if (tomelo::headless::IsHeadless()) break;
      WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Posted again so that the loops further out also see the quit.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // msg.pt is in screen coordinates whichever window the message was for, so the inside test
    // works for all of them.
    POINT client = msg.pt;
    ScreenToClient(hwnd, &client);
    RECT area;
    GetClientRect(hwnd, &area);
    const bool inside = PtInRect(&area, client) != FALSE;
    switch (msg.message) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
        if (inside) setHot(hwnd, p, rowAt(p, client));
        else outside(p, msg.pt, false);
        break;
      // Rows are chosen on release, so a press on the bar can be dragged onto a row; a release
      // outside is ignored and the popup stays open.
      case WM_LBUTTONUP:
        if (inside) choose(hwnd, p, rowAt(p, client), false);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONDBLCLK:
      case WM_NCRBUTTONDOWN:
        if (!inside) outside(p, msg.pt, true);
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: onKey(hwnd, p, msg); break;
      case WM_CHAR:
      case WM_SYSCHAR:
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_RBUTTONUP:
      case WM_NCLBUTTONUP:
      case WM_MOUSEWHEEL:
        break;
      default:
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
  }
  if (GetCapture() == hwnd) {
    if (previousCapture && IsWindow(previousCapture)) SetCapture(previousCapture);
    else ReleaseCapture();
  }
  // p is a local of this call, so messages sent during destruction must not reach it.
  SetWindowLongPtr(hwnd, 0, 0);
  DestroyWindow(hwnd);
  if (!nested) tomelo::gui::takeMenuKey(0);  // an Alt that closed the menu does not open the bar as it goes up
  // A grayed item is never the answer, whichever way it was reached.
  if (p.end.reason == PopupEnd::Chosen && (GetMenuState(menu, p.end.command, MF_BYCOMMAND) & MF_GRAYED) == MF_GRAYED)
    p.end = PopupEnd{};
  return p.end;
}

}  // namespace

UINT tomelo::gui::RunPopupMenu(HMENU menu, HWND owner, POINT screen) {
  const PopupEnd end = trackPopup(menu, owner, screen, nullptr, false, false);
  // Cancelled and Closed both come out as 0, the same as no choice.
  return end.reason == PopupEnd::Chosen ? end.command : 0;
}

tomelo::gui::PopupEnd tomelo::gui::TrackPopup(HMENU menu, HWND owner, POINT screen, const BarLink* bar, bool selectFirst) {
  return trackPopup(menu, owner, screen, bar, selectFirst, false);
}
