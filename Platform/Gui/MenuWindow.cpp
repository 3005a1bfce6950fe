// Popup menus drawn on a display: a window listing the items, tracked with the mouse and the keys until a choice or a cancel.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Menu.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Win32/HeadlessUi.h"

namespace {

struct Row {
  std::string label, accelerator;  // the text before and after a tab
  UINT id = 0;
  UINT type = 0;
  UINT state = 0;
  HMENU submenu = nullptr;
  ULONG_PTR data = 0;
  RECT rect{};
};

struct Popup {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  std::vector<Row> rows;
  int hot = -1;
  UINT chosen = 0;
  bool done = false;
};

constexpr char kPopupClass[] = "#32768";

bool selectable(const Row& r) { return !(r.type & MFT_SEPARATOR) && !(r.state & MFS_GRAYED); }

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
    r.label = all.substr(0, tab);
    if (tab != std::string::npos) r.accelerator = all.substr(tab + 1);
    int height = 18;
    if (r.type & MFT_SEPARATOR) {
      height = 7;
    } else if (r.type & MFT_OWNERDRAW) {
      MEASUREITEMSTRUCT m{ODT_MENU, 0, r.id, 0, 18, r.data};
      SendMessage(p.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
      height = std::max(1, static_cast<int>(m.itemHeight));
      width = std::max(width, static_cast<int>(m.itemWidth) + 24);
    } else {
      SIZE a{}, b{};
      GetTextExtentPoint32(dc, r.label.c_str(), static_cast<int>(r.label.size()), &a);
      GetTextExtentPoint32(dc, r.accelerator.c_str(), static_cast<int>(r.accelerator.size()), &b);
      width = std::max(width, static_cast<int>(a.cx + b.cx) + 60);
    }
    r.rect = RECT{2, top, 0, top + height};
    top += height;
    p.rows.push_back(r);
  }
  for (Row& r : p.rows) r.rect.right = width - 2;
}

SIZE popupSize(const Popup& p) {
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
      DRAWITEMSTRUCT d{ODT_MENU, 0, r.id, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(p.menu), dc, rect, r.data};
      SendMessage(p.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
      continue;
    }
    if (hot) FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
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
  auto* p = reinterpret_cast<Popup*>(GetWindowLongPtr(hwnd, 0));
  switch (message) {
    case WM_PAINT:
      if (p) paintPopup(hwnd, *p);
      else ValidateRect(hwnd, nullptr);
      return 0;
    case WM_ERASEBKGND: return 1;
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
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kPopupClass;
  RegisterClass(&wc);
}

int rowAt(const Popup& p, POINT client) {
  for (int i = 0; i < static_cast<int>(p.rows.size()); ++i)
    if (PtInRect(&p.rows[static_cast<size_t>(i)].rect, client)) return i;
  return -1;
}

void setHot(HWND hwnd, Popup& p, int hot) {
  if (hot == p.hot) return;
  p.hot = hot;
  if (hot >= 0) tomelo::gui::MenuSelect(p.menu, hot);
  InvalidateRect(hwnd, nullptr, TRUE);
}

int step(const Popup& p, int from, int direction) {
  const int n = static_cast<int>(p.rows.size());
  for (int k = 1; k <= n; ++k) {
    const int i = ((from < 0 ? (direction > 0 ? -1 : 0) : from) + direction * k + n * 2) % n;
    if (!(p.rows[static_cast<size_t>(i)].type & MFT_SEPARATOR)) return i;
  }
  return -1;
}

// Chooses a row: a command ends the menu; a submenu opens beside it and its choice ends the menu.
void choose(HWND hwnd, Popup& p, int i) {
  if (i < 0 || i >= static_cast<int>(p.rows.size())) return;
  const Row& r = p.rows[static_cast<size_t>(i)];
  if (!selectable(r)) return;
  if (r.submenu) {
    POINT at{r.rect.right, r.rect.top};
    ClientToScreen(hwnd, &at);
    const UINT sub = tomelo::gui::RunPopupMenu(r.submenu, p.owner, at);
    if (sub) {
      p.chosen = sub;
      p.done = true;
    }
    return;
  }
  p.chosen = r.id;
  p.done = true;
}

}  // namespace

UINT tomelo::gui::RunPopupMenu(HMENU menu, HWND owner, POINT screen) {
  registerPopupClass();
  Popup p;
  p.menu = menu;
  p.owner = owner;
  HDC screenDc = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(screenDc, GetStockObject(DEFAULT_GUI_FONT));
  readRows(p, screenDc);
  SelectObject(screenDc, oldFont);
  ReleaseDC(nullptr, screenDc);
  const SIZE size = popupSize(p);
  const int x = std::max(0, std::min(static_cast<int>(screen.x), GetSystemMetrics(SM_CXSCREEN) - static_cast<int>(size.cx)));
  const int y = std::max(0, std::min(static_cast<int>(screen.y), GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(size.cy)));
  HWND hwnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP, x, y, size.cx, size.cy, owner,
                             nullptr, nullptr, nullptr);
  if (!hwnd) return 0;
  SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(&p));
  ShowWindow(hwnd, SW_SHOWNA);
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
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    POINT client = msg.pt;
    ScreenToClient(hwnd, &client);
    RECT area;
    GetClientRect(hwnd, &area);
    const bool inside = PtInRect(&area, client) != FALSE;
    switch (msg.message) {
      case WM_MOUSEMOVE:
        if (inside) setHot(hwnd, p, rowAt(p, client));
        break;
      case WM_LBUTTONUP:
        if (inside) choose(hwnd, p, rowAt(p, client));
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
        if (!inside) p.done = true;  // a click elsewhere closes the menu without a choice
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        switch (msg.wParam) {
          case VK_UP: setHot(hwnd, p, step(p, p.hot, -1)); break;
          case VK_DOWN: setHot(hwnd, p, step(p, p.hot, +1)); break;
          case VK_RETURN:
          case VK_RIGHT:
            if (p.hot >= 0 && (msg.wParam == VK_RETURN || p.rows[static_cast<size_t>(p.hot)].submenu)) choose(hwnd, p, p.hot);
            break;
          case VK_ESCAPE:
          case VK_LEFT: p.done = true; break;
          case VK_MENU: p.done = true; break;
          default: {
            MSG translated;
            TranslateMessage(&msg);
            if (PeekMessage(&translated, hwnd, WM_CHAR, WM_CHAR, PM_REMOVE) ||
                PeekMessage(&translated, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE)) {
              if (const UINT id = MenuChar(menu, static_cast<UINT>(translated.wParam))) {
                p.chosen = id;
                p.done = true;
              }
            }
          }
        }
        break;
      case WM_CHAR:
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_RBUTTONUP:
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
  SetWindowLongPtr(hwnd, 0, 0);
  DestroyWindow(hwnd);
  // A grayed item is never the answer, whichever way it was reached.
  if (p.chosen && (GetMenuState(menu, p.chosen, MF_BYCOMMAND) & MF_GRAYED) == MF_GRAYED) return 0;
  return p.chosen;
}
