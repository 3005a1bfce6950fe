// The menu bar of a window: laid out in rows under the caption, painted with the frame, and tracked with the mouse and the keys.
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/MenuTracking.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Win32/HeadlessUi.h"

using namespace tomelo::gui;

namespace {

constexpr int kItemPadding = 7;  // on each side of an item's text

struct BarItem {
  std::string text;
  UINT id = 0;
  UINT type = 0;
  UINT state = 0;
  HMENU sub = nullptr;
  RECT rect{};  // in the bar's coordinates
};

bool grayed(const BarItem& it) { return (it.state & MFS_GRAYED) != 0; }

// Items left to right, a new row where the next one would not fit or a break asks for it.
std::vector<BarItem> layoutBar(HMENU menu, int width) {
  std::vector<BarItem> items;
  const int count = GetMenuItemCount(menu);
  if (count <= 0) return items;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const int rowHeight = GetSystemMetrics(SM_CYMENU);
  int x = 0, y = 0;
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
    BarItem it;
    it.text = text;
    it.id = info.wID;
    it.type = info.fType;
    it.state = info.fState;
    it.sub = info.hSubMenu;
    int w = kItemPadding;
    if (!(it.type & MFT_SEPARATOR)) {
      RECT extent{0, 0, 0, 0};
      DrawText(dc, it.text.c_str(), -1, &extent, DT_SINGLELINE | DT_CALCRECT);
      w += extent.right - extent.left + kItemPadding;
    }
    if (x > 0 && ((it.type & (MFT_MENUBREAK | MFT_MENUBARBREAK)) || x + w > width)) {
      x = 0;
      y += rowHeight;
    }
    it.rect = RECT{x, y, x + w, y + rowHeight};
    x += w;
    items.push_back(std::move(it));
  }
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  return items;
}

// Where a window's bar is: its menu, its rectangle in window coordinates (between the caption
// and the client area, as the last frame calculation left it) and the window's screen origin.
struct BarPlace {
  HMENU menu = nullptr;
  RECT inWindow{};
  POINT windowOrigin{};
};

bool barPlace(HWND hwnd, BarPlace& out) {
  {
    auto lock = lockCore();
    Wnd* w = findLiveWnd(hwnd);
    if (!w || (w->style & WS_CHILD) || !w->id) return false;
    const RECT in = nonClientInsets(w->style, w->exStyle);
    out.menu = reinterpret_cast<HMENU>(w->id);
    out.inWindow = RECT{in.left, in.top, (w->rect.right - w->rect.left) - in.right, w->client.top - w->rect.top};
    out.windowOrigin = windowOriginOnScreen(w);
  }
  return IsMenu(out.menu) && out.inWindow.bottom > out.inWindow.top && out.inWindow.right > out.inWindow.left;
}

// The item each window's bar shows highlighted while its menu loop runs.
std::mutex gHotMutex;
std::map<HWND, int> gHot;

int hotItem(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gHotMutex);
  auto it = gHot.find(hwnd);
  return it == gHot.end() ? -1 : it->second;
}

void setHotItem(HWND hwnd, int item) {
  std::lock_guard<std::mutex> lock(gHotMutex);
  if (item < 0) gHot.erase(hwnd);
  else gHot[hwnd] = item;
}

void redrawBar(HWND hwnd) {
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  PaintMenuBar(hwnd, dc);
  ReleaseDC(hwnd, dc);
}

// The character after the first single '&' of a text, in lower case; 0 without one.
UINT mnemonicOf(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<UINT>(tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

// The menu loop of one bar: which item is selected, whether its popup is open, and what ends it.
class BarLoop {
 public:
  BarLoop(HWND hwnd, const BarPlace& place)
      : hwnd_(hwnd), bar_(place.menu), place_(place),
        items_(layoutBar(place.menu, place.inWindow.right - place.inWindow.left)) {}

  bool empty() const { return items_.empty(); }

  int itemAt(POINT screen) const {
    for (int i = 0; i < count(); ++i) {
      const RECT r = onScreen(i);
      if (!(items_[static_cast<size_t>(i)].type & MFT_SEPARATOR) && PtInRect(&r, screen)) return i;
    }
    return -1;
  }

  void run(bool byMouse, LPARAM lParam) {
    if (byMouse) {
      const int at = itemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (at < 0) return;
      current_ = at;
    }
    MenuTracking tracking(hwnd_);
    SendMessage(hwnd_, WM_ENTERMENULOOP, FALSE, 0);
    SendMessage(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(bar_), 0);
    if (byMouse) {
      select(current_, true);
      open_ = true;
    } else if (const UINT ch = static_cast<UINT>(lParam)) {
      typed(ch);
      if (current_ < 0) done_ = true;
    } else {
      select(next(-1, +1), false);
    }
    while (!done_ && IsWindow(hwnd_)) {
      if (open_ && items_[static_cast<size_t>(current_)].sub && !grayed(items_[static_cast<size_t>(current_)])) {
        openPopup();
        continue;
      }
      open_ = false;
      if (!step()) break;
    }
    takeMenuKey(0);  // the Alt or F10 that ended the loop does not enter it again as it goes up
    setHotItem(hwnd_, -1);
    if (IsWindow(hwnd_)) redrawBar(hwnd_);
    SendMessage(hwnd_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessage(hwnd_, WM_EXITMENULOOP, FALSE, 0);
    if (command_ && !(GetMenuState(bar_, command_, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)))
      PostMessage(hwnd_, WM_COMMAND, MAKEWPARAM(command_, 0), 0);
  }

 private:
  int count() const { return static_cast<int>(items_.size()); }

  RECT onScreen(int i) const {
    RECT r = items_[static_cast<size_t>(i)].rect;
    OffsetRect(&r, place_.windowOrigin.x + place_.inWindow.left, place_.windowOrigin.y + place_.inWindow.top);
    return r;
  }

  int next(int from, int direction) const {
    const int n = count();
    for (int k = 1; k <= n; ++k) {
      const int i = ((from < 0 ? (direction > 0 ? -1 : 0) : from) + direction * k + n * 2) % n;
      if (!(items_[static_cast<size_t>(i)].type & MFT_SEPARATOR)) return i;
    }
    return 0;
  }

  void select(int i, bool byMouse) {
    current_ = i;
    setHotItem(hwnd_, i);
    redrawBar(hwnd_);
    const BarItem& it = items_[static_cast<size_t>(i)];
    const UINT flags = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE | (it.sub ? MF_POPUP : 0) |
                       (byMouse ? MF_MOUSESELECT : 0);
    SendMessage(hwnd_, WM_MENUSELECT, MAKEWPARAM(it.sub ? static_cast<UINT>(i) : it.id, flags),
                reinterpret_cast<LPARAM>(bar_));
  }

  // Enter, a mnemonic or a click on an item: a popup opens, a command ends the loop.
  void activate(bool byKey) {
    const BarItem& it = items_[static_cast<size_t>(current_)];
    if (it.sub) {
      open_ = true;
      selectFirst_ = byKey;
    } else {
      command_ = it.id;
      done_ = true;
    }
  }

  // A character typed on the bar: the item whose mnemonic it is, else what the owner answers.
  void typed(UINT ch) {
    const UINT lower = static_cast<UINT>(tolower(static_cast<int>(ch)));
    for (int i = 0; i < count(); ++i) {
      if (mnemonicOf(items_[static_cast<size_t>(i)].text) != lower) continue;
      select(i, false);
      activate(true);
      return;
    }
    const LRESULT answer = SendMessage(hwnd_, WM_MENUCHAR, MAKEWPARAM(ch, 0), reinterpret_cast<LPARAM>(bar_));
    const UINT action = HIWORD(static_cast<DWORD>(answer));
    const int position = LOWORD(static_cast<DWORD>(answer));
    if ((action != MNC_EXECUTE && action != MNC_SELECT) || position >= count()) return;
    select(position, false);
    if (action == MNC_EXECUTE) activate(true);
  }

  void openPopup() {
    const BarItem& it = items_[static_cast<size_t>(current_)];
    InitMenuPopup(hwnd_, it.sub, current_);
    BarLink link{[this](POINT pt) { return itemAt(pt); }, current_};
    const RECT r = onScreen(current_);
    const PopupEnd end = TrackPopup(it.sub, hwnd_, POINT{r.left, r.bottom}, &link, selectFirst_);
    switch (end.reason) {
      case PopupEnd::Chosen:
        command_ = end.command;
        done_ = true;
        break;
      case PopupEnd::Cancelled: open_ = false; break;  // back on the bar, the item still selected
      case PopupEnd::Left:
      case PopupEnd::Right:
        select(next(current_, end.reason == PopupEnd::Left ? -1 : +1), false);
        selectFirst_ = true;
        break;
      case PopupEnd::OtherBarItem:
        select(end.barItem, true);
        selectFirst_ = false;
        break;
      case PopupEnd::Closed: done_ = true; break;
    }
  }

  void onKey(const MSG& msg) {
    switch (msg.wParam) {
      case VK_LEFT: select(next(current_, -1), false); return;
      case VK_RIGHT: select(next(current_, +1), false); return;
      case VK_UP:
      case VK_DOWN:
        if (items_[static_cast<size_t>(current_)].sub) activate(true);
        return;
      case VK_RETURN: activate(true); return;
      case VK_ESCAPE: done_ = true; return;
      case VK_MENU:
      case VK_F10:
        if (!(msg.lParam & (1 << 30))) done_ = true;
        return;
    }
    TranslateMessage(&msg);
    MSG ch;
    if (PeekMessage(&ch, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE) ||
        PeekMessage(&ch, nullptr, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE))
      typed(static_cast<UINT>(ch.wParam));
  }

  // One message while no popup is open; false when the loop must end for want of input.
  bool step() {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A run without a user has no more input coming: the bar gives up its selection.
      if (tomelo::headless::IsHeadless()) return false;
      WaitMessage();
      return true;
    }
    switch (msg.message) {
      case WM_QUIT:
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: onKey(msg); break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_NCRBUTTONDOWN: {
        const int at = itemAt(msg.pt);
        if (at < 0) {
          done_ = true;
          break;
        }
        select(at, true);
        if (items_[static_cast<size_t>(at)].sub) activate(false);
        else pressed_ = true;  // a command on the bar runs when the button goes up over it
        break;
      }
      case WM_LBUTTONUP:
      case WM_NCLBUTTONUP:
        if (pressed_ && itemAt(msg.pt) == current_) activate(false);
        pressed_ = false;
        break;
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE: {
        const int at = itemAt(msg.pt);
        if (at >= 0 && at != current_) select(at, true);
        break;
      }
      case WM_CHAR:
      case WM_SYSCHAR:
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_RBUTTONUP:
      case WM_NCRBUTTONUP:
      case WM_MOUSEWHEEL:
        break;
      default:
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return true;
  }

  HWND hwnd_;
  HMENU bar_;
  BarPlace place_;
  std::vector<BarItem> items_;
  int current_ = -1;
  bool open_ = false;
  bool selectFirst_ = false;
  bool pressed_ = false;
  bool done_ = false;
  UINT command_ = 0;
};

}  // namespace

int tomelo::gui::MenuBarHeight(HMENU menu, int width) {
  const int rowHeight = GetSystemMetrics(SM_CYMENU);
  const std::vector<BarItem> items = layoutBar(menu, width);
  return items.empty() ? rowHeight : static_cast<int>(items.back().rect.bottom);
}

void tomelo::gui::PaintMenuBar(HWND hwnd, HDC dc) {
  BarPlace place;
  if (!barPlace(hwnd, place)) return;
  const RECT& bar = place.inWindow;
  const std::vector<BarItem> items = layoutBar(place.menu, bar.right - bar.left);
  const int hot = hotItem(hwnd);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const BarItem& it = items[static_cast<size_t>(i)];
    if (it.type & MFT_SEPARATOR) continue;
    RECT r = it.rect;
    OffsetRect(&r, bar.left, bar.top);
    const bool lit = i == hot;
    if (lit) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (grayed(it) && !lit) {
      RECT shadow = r;
      OffsetRect(&shadow, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
      DrawText(dc, it.text.c_str(), -1, &shadow, format);
    }
    SetTextColor(dc, GetSysColor(grayed(it) ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    DrawText(dc, it.text.c_str(), -1, &r, format);
  }
  RestoreDC(dc, saved);
}

void tomelo::gui::TrackMenuBar(HWND hwnd, bool byMouse, LPARAM lParam) {
  BarPlace place;
  if (!barPlace(hwnd, place)) return;
  BarLoop loop(hwnd, place);
  if (loop.empty()) return;
  loop.run(byMouse, lParam);
}
