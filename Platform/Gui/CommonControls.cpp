// The smaller common controls drawn by us: tab control, tooltip, progress bar, header and toolbar; and the registration of all of them.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/ControlParts.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/UpDownDateTime.h"
#include "Platform/Win32/Resources.h"

namespace tomelo::gui {
// Implements several common controls as window procedures, each working on a per-window state
// struct that controlState fetches at the start of every message. Messages change that struct and
// invalidate the window, and the matching paint function then draws from it; hit tests and
// painting share the same rectangle helpers, so clicks land where items are drawn. User actions go
// to the parent as WM_NOTIFY or WM_COMMAND, and the result of some notifications can veto the
// change. The toolbar also drives a tooltip window by relaying mouse messages and passing its text
// requests on. The window classes must be registered before a control is created, which
// RegisterCommonControls does once per process.
void registerScrollBarClass();
void registerListClasses();
void registerTreeViewClass();
void registerListViewClass();
void registerAnimateClass();
}  // namespace tomelo::gui

namespace {

// Goes in the high word of the WM_COMMAND that clickButton sends, so a toolbar click reaches the
// owner looking like a push button's click.
constexpr WORD BN_CLICKED_CODE = 0;

template <class T>
T* stateOf(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtr(hwnd, 0));
}

using tomelo::gui::controlState;
using tomelo::gui::SubclassTable;

// Measures with a borrowed window DC. A null font leaves the DC's own font in place, and a
// selected font is taken out again before the DC is released. The result is at least 13, so row
// and tip heights stay usable even if the metrics come back as zero.
int fontHeight(HWND hwnd, HFONT font) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return std::max(static_cast<int>(tm.tmHeight), 13);
}

// Width in pixels of the text on one line, measured as in fontHeight. The length is passed
// explicitly, and size starts at zero, so a failed measurement gives 0.
int textWidth(HWND hwnd, HFONT font, const std::string& text) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size.cx;
}

// Turns a caller's text pointer into an owned string. LPSTR_TEXTCALLBACK is a marker and not an
// address, so it must be caught before the pointer is read; it gives an empty string, just as null
// does.
std::string copyString(LPCSTR text) { return text && text != LPSTR_TEXTCALLBACK ? std::string(text) : std::string(); }

// Copies into a caller's buffer of size bytes, terminator included, and cuts what does not fit:
// "hello" into 4 bytes gives "hel" and a NUL. A null buffer or a size of zero or less writes
// nothing.
void copyOut(const std::string& text, LPSTR out, int size) {
  if (!out || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(out, text.data(), n);
  out[n] = 0;
}

// ---- tab control ----

std::atomic<tomelo::gui::TabDropRegistrar> gTabDropRegistrar{nullptr};

// One tab as set by TCM_INSERTITEM or TCM_SETITEM. An image of -1 means no icon: neither the
// measuring nor the painting then reserves room for one.
struct Tab {
  std::string text;
  int image = -1;
  LPARAM lParam = 0;
  DWORD state = 0;
};

// State of one tab control. The image list, font and tooltip are handles lent by the caller; the
// tab code stores them and does not destroy them.
struct Tabs {
  std::vector<Tab> items;
  DWORD exStyle = 0;
  // Index of the selected tab, or -1 for none. Inserting and deleting tabs shifts it so that it
  // keeps naming the same tab.
  int current = -1;
  // Can be moved apart from current by TCM_SETCURFOCUS; selecting a tab sets both to the same
  // index.
  int focus = -1;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  HWND tooltips = nullptr;
  // A zero width means each tab is as wide as its text and icon need, and a zero height means the
  // row height follows from font and icons. The two are tested separately, so one may be fixed and
  // the other not.
  SIZE fixedSize{0, 0};
  SIZE padding{6, 3};
};

// Height of the tab row: the fixed height if set, otherwise the font height plus padding above and
// below plus 2, raised if an icon needs more. With a 13-pixel font and padding 3 that is 13 + 6 +
// 2 = 21; a 16-pixel icon needs 16 + 6 = 22, so the row becomes 22.
int tabRowHeight(HWND hwnd, Tabs& s) {
  if (s.fixedSize.cy > 0) return s.fixedSize.cy;
  int h = fontHeight(hwnd, s.font) + 2 * s.padding.cy + 2;
  int cx = 0, cy = 0;
  if (s.images && ImageList_GetIconSize(s.images, &cx, &cy)) h = std::max(h, cy + 2 * s.padding.cy);
  return h;
}

// Finds a tab by walking from the left and adding up widths, so each call measures the tabs before
// it again and nothing is cached that could go stale. With a fixed width of 80, tab 2 starts at 2
// + 80 + 80 = 162 and ends at 242. An index outside the list gives an empty rectangle.
RECT tabRect(HWND hwnd, Tabs& s, int index) {
  int x = 2;
  const int h = tabRowHeight(hwnd, s);
  for (int i = 0; i <= index && i < static_cast<int>(s.items.size()); ++i) {
    int w = s.fixedSize.cx;
    if (w <= 0) {
      w = textWidth(hwnd, s.font, s.items[static_cast<size_t>(i)].text) + 2 * s.padding.cx;
      int cx = 0, cy = 0;
      // The icon's width plus a gap of 3 must match the advance in paintTabs, or the label would
      // no longer fit its tab.
      if (s.images && s.items[static_cast<size_t>(i)].image >= 0 && ImageList_GetIconSize(s.images, &cx, &cy)) w += cx + 3;
    }
    if (i == index) return RECT{x, 2, x + w, 2 + h};
    x += w;
  }
  return RECT{0, 0, 0, 0};
}

// Returns the tab under a client point, or -1. The whole tab counts as label, icon included. It
// uses the plain tabRect, without the 2 pixels by which paintTabs enlarges the current tab. The
// flags pointer may be null.
int tabHit(HWND hwnd, Tabs& s, POINT pt, UINT* flags) {
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    RECT r = tabRect(hwnd, s, i);
    if (PtInRect(&r, pt)) {
      if (flags) *flags = TCHT_ONITEMLABEL;
      return i;
    }
  }
  if (flags) *flags = TCHT_NOWHERE;
  return -1;
}

// The display area of a window rectangle (or the window rectangle of a display area when larger).
void adjustTabRect(HWND hwnd, Tabs& s, bool larger, RECT& r) {
  // Both directions must use the same offsets, so that one undoes the other. With a row height of
  // 21, row is 23: the window rectangle {0, 0, 200, 100} gives the display area {4, 25, 196, 96},
  // and larger turns that back into the first.
  const int row = tabRowHeight(hwnd, s) + 2;
  if (larger) {
    r.left -= 4;
    r.right += 4;
    r.top -= row + 2;
    r.bottom += 4;
  } else {
    r.left += 4;
    r.right -= 4;
    r.top += row + 2;
    r.bottom -= 4;
  }
}

// Draws the body frame first and the tabs over it. The background is not filled here, since
// WM_ERASEBKGND has already done that.
void paintTabs(HWND hwnd, Tabs& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT c;
  GetClientRect(hwnd, &c);
  RECT body = c;
  body.top += tabRowHeight(hwnd, s) + 2;
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    RECT r = tabRect(hwnd, s, i);
    // The current tab grows by 2 pixels on each side, which takes its lower end across the top
    // edge of the body drawn before.
    if (i == s.current) InflateRect(&r, 2, 2);
    // The bottom edge is left out, so that a tab stays open towards the body.
    DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    int x = r.left + s.padding.cx;
    int cx = 0, cy = 0;
    const Tab& tab = s.items[static_cast<size_t>(i)];
    if (s.images && tab.image >= 0 && ImageList_GetIconSize(s.images, &cx, &cy)) {
      ImageList_Draw(s.images, tab.image, dc, x, (r.top + r.bottom - cy) / 2, ILD_TRANSPARENT);
      x += cx + 3;
    }
    RECT label{x, r.top, r.right, r.bottom};
    DrawText(dc, tab.text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (old) SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

// Selection by mouse or keyboard. The parent is asked first with TCN_SELCHANGING, and a nonzero
// answer keeps the old tab; TCN_SELCHANGE follows once current already holds the new index, so a
// handler that asks for the selection gets the new one. An index outside the list or equal to the
// current tab does nothing and sends nothing.
bool userSelectTab(HWND hwnd, Tabs& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.items.size()) || index == s.current) return false;
  NMHDR h{};
  if (tomelo::gui::sendNotify(hwnd, TCN_SELCHANGING, &h)) return false;
  s.current = s.focus = index;
  InvalidateRect(hwnd, nullptr, TRUE);
  NMHDR h2{};
  tomelo::gui::sendNotify(hwnd, TCN_SELCHANGE, &h2);
  return true;
}

LRESULT CALLBACK tabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Tabs* ps = controlState<Tabs>(hwnd, message);
  if (!ps) return DefWindowProc(hwnd, message, wParam, lParam);
  Tabs& s = *ps;
  // Read from wParam for each message, though it is an index only for some of them; the cases that
  // index the list with it test valid first, or clamp it as the insertion does.
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  const bool valid = index >= 0 && index < static_cast<int>(s.items.size());
  switch (message) {
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(s.items.size());
    case TCM_INSERTITEM: {
      auto* in = reinterpret_cast<const TCITEMA*>(lParam);
      // A negative index is refused, while one past the end is clamped below and appends.
      if (!in || index < 0) return -1;
      Tab tab;
      if (in->mask & TCIF_TEXT) tab.text = copyString(in->pszText);
      if (in->mask & TCIF_IMAGE) tab.image = in->iImage;
      if (in->mask & TCIF_PARAM) tab.lParam = in->lParam;
      // A new tab has no earlier state to keep, so the bits outside dwStateMask are simply zero.
      if (in->mask & TCIF_STATE) tab.state = in->dwState & in->dwStateMask;
      const int at = std::min(index, static_cast<int>(s.items.size()));
      s.items.insert(s.items.begin() + at, tab);
      // With no tab selected, tab 0 becomes current, without any notification. Otherwise a
      // selection at or behind the insertion point moves up with its tab: current 1 and an
      // insertion at 0 give current 2.
      if (s.current < 0) s.current = s.focus = 0;
      else if (s.current >= at && s.items.size() > 1) ++s.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case TCM_SETITEM:
    case TCM_GETITEM: {
      auto* io = reinterpret_cast<TCITEMA*>(lParam);
      if (!io || !valid) return FALSE;
      Tab& tab = s.items[static_cast<size_t>(index)];
      if (message == TCM_SETITEM) {
        if (io->mask & TCIF_TEXT) tab.text = copyString(io->pszText);
        if (io->mask & TCIF_IMAGE) tab.image = io->iImage;
        if (io->mask & TCIF_PARAM) tab.lParam = io->lParam;
        // Only the bits named in dwStateMask change: state 5 with mask 1 and dwState 0 becomes 4.
        if (io->mask & TCIF_STATE) tab.state = (tab.state & ~io->dwStateMask) | (io->dwState & io->dwStateMask);
        InvalidateRect(hwnd, nullptr, TRUE);
      } else {
        // The text goes into the caller's own buffer, cut to cchTextMax; pszText itself is not
        // replaced.
        if (io->mask & TCIF_TEXT) copyOut(tab.text, io->pszText, io->cchTextMax);
        if (io->mask & TCIF_IMAGE) io->iImage = tab.image;
        if (io->mask & TCIF_PARAM) io->lParam = tab.lParam;
        if (io->mask & TCIF_STATE) io->dwState = tab.state & io->dwStateMask;
      }
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (!valid) return FALSE;
      s.items.erase(s.items.begin() + index);
      // Deleting the selected tab leaves no tab selected and sends no notification. A selection
      // behind the deleted tab moves down by one, so that it still names the same tab.
      if (s.current == index) s.current = -1;
      else if (s.current > index) --s.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      s.items.clear();
      s.current = s.focus = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMRECT:
      if (!valid || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = tabRect(hwnd, s, index);
      return TRUE;
    case TCM_GETCURSEL: return s.current;
    // Selection by the program sends neither TCN_SELCHANGING nor TCN_SELCHANGE, unlike
    // userSelectTab. It returns the former index, which is -1 if no tab was selected; an invalid
    // index also returns -1 and changes nothing.
    case TCM_SETCURSEL: {
      if (!valid) return -1;
      const int old = s.current;
      s.current = s.focus = index;
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_GETCURFOCUS: return s.focus;
    case TCM_SETCURFOCUS: if (valid) s.focus = index; return 0;
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      return info ? tabHit(hwnd, s, info->pt, &info->flags) : -1;
    }
    case TCM_ADJUSTRECT:
      if (lParam) adjustTabRect(hwnd, s, wParam != 0, *reinterpret_cast<RECT*>(lParam));
      return 0;
    // Width is in the low word and height in the high word, and the old pair is returned packed
    // the same way. A zero in either word goes back to measuring that dimension.
    case TCM_SETITEMSIZE: {
      const LRESULT old = MAKELRESULT(s.fixedSize.cx, s.fixedSize.cy);
      s.fixedSize = SIZE{LOWORD(lParam), HIWORD(lParam)};
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_GETEXTENDEDSTYLE: return s.exStyle;
    case TCM_SETEXTENDEDSTYLE: {
      const DWORD old = s.exStyle;
      // A zero mask means that every bit is replaced. With style 1, mask 2 and value 2 the result
      // is 3, as bit 1 lies outside the mask and is kept.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      s.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      const bool was = old & TCS_EX_REGISTERDROP, now = s.exStyle & TCS_EX_REGISTERDROP;
      // The registrar is called when the drop bit flips and not on each style change, so
      // registering and unregistering stay paired.
      if (was != now)
        if (auto registrar = gTabDropRegistrar.load()) registrar(hwnd, now);
      return old;
    }
    // Undoes the drop registration while the window handle still exists, then breaks out so that
    // DefWindowProc sees the message too.
    case WM_DESTROY:
      if (s.exStyle & TCS_EX_REGISTERDROP)
        if (auto registrar = gTabDropRegistrar.load()) registrar(hwnd, false);
      break;
    case TCM_SETPADDING: s.padding = SIZE{LOWORD(lParam), HIWORD(lParam)}; return 0;
    case TCM_GETROWCOUNT: return 1;
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s.images);
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s.tooltips);
    case TCM_SETTOOLTIPS: s.tooltips = reinterpret_cast<HWND>(wParam); return 0;
    case WM_LBUTTONDOWN: {
      // With TCS_FOCUSNEVER a click still selects a tab but leaves the keyboard focus where it is.
      if (!(GetWindowLong(hwnd, GWL_STYLE) & TCS_FOCUSNEVER)) SetFocus(hwnd);
      const int hit = tabHit(hwnd, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, nullptr);
      if (hit >= 0) userSelectTab(hwnd, s, hit);
      return 0;
    }
    case WM_KEYDOWN: {
      NMHDR h{};
      tomelo::gui::sendNotify(hwnd, TCN_KEYDOWN, &h);
      // The neighbours are not range-checked here because userSelectTab rejects an index outside
      // the list, so the arrows stop at both ends. With no tab selected, the right arrow goes to
      // -1 + 1 = 0.
      if (wParam == VK_LEFT) userSelectTab(hwnd, s, s.current - 1);
      else if (wParam == VK_RIGHT) userSelectTab(hwnd, s, s.current + 1);
      return 0;
    }
    // Without this answer a dialog would take the arrow keys for moving between its controls, and
    // WM_KEYDOWN would not see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_PAINT: paintTabs(hwnd, s); return 0;
    // The face behind the tabs is the erase's, so that an owner may paint over the row after it.
    case WM_ERASEBKGND: {
      RECT c;
      GetClientRect(hwnd, &c);
      FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---- tooltip ----

struct Tool {
  // Holds the TTF_ flags. TTF_IDISHWND changes the meaning of id: it is then the handle of the
  // window that is the tool, and rect is not used for hit testing.
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::string text;
  // Set when the text was given as LPSTR_TEXTCALLBACK. The text member is then empty, and toolText
  // asks the tool's window each time until an answer is kept.
  bool callback = false;
  LPARAM lParam = 0;
};

// Timer ids on the tooltip window: the first runs while the pointer rests on a tool before the tip
// appears, the second while the tip is visible.
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;

// State of one tooltip window, which serves many tools but shows one tip at a time. current and
// tracking are indexes into tools, so a change that moves tools about must adjust both, as
// TTM_DELTOOL does.
struct Tooltip {
  std::vector<Tool> tools;
  bool active = true;
  int current = -1;   // the tool under the pointer
  bool shown = false;
  int tracking = -1;  // the tracked tool, shown at trackAt
  POINT trackAt{};
  // Milliseconds. WM_CREATE replaces these from the system's double-click time, with autopop at
  // ten times and reshow at a fifth of it.
  int initial = 500, autopop = 5000, reshow = 100;
  bool customDelays[4] = {};
  // CLR_NONE stands for the system's tooltip colour, which is looked up at each painting or query
  // and so follows a change of the system colours.
  COLORREF bk = CLR_NONE, text = CLR_NONE;
  // Widths of zero or less mean no limit set by the caller.
  int maxWidth = -1;
  HFONT font = nullptr;
  // The text of the tip as it was fetched when shown. Painting uses this copy, so a repaint does
  // not ask the owner for the text again.
  std::string shownText;
};

// A tool is identified by its window and id together. The same id may therefore occur under two
// windows, while adding an equal pair again replaces the earlier tool.
bool sameTool(const Tool& t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

// Tools added with TTF_SUBCLASS: their window's mouse messages reach the tooltip without the
// owner relaying them.
LRESULT CALLBACK toolSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

SubclassTable& toolWindows() {
  static auto* table = new SubclassTable(toolSubclassProc);  // never destroyed, as the window core
  return *table;
}

LRESULT CALLBACK toolSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Looked up once and used for both the relay and the passing on. The window's message is passed
  // on whether or not a tooltip was told of it.
  const SubclassTable::Entry sub = toolWindows().lookup(hwnd, message);
  if (sub.control && IsWindow(sub.control) && message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
    // Rebuilds the queued message that an owner would have relayed. lParam keeps the client
    // coordinates, on which relay relies, while pt gets the screen position from GetMessagePos.
    MSG m{hwnd, message, wParam, lParam, GetMessageTime(), {}};
    const DWORD pos = GetMessagePos();
    m.pt = POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    SendMessage(sub.control, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
  return SubclassTable::pass(sub, hwnd, message, wParam, lParam);
}

// Attaches the window whose mouse messages matter for the tool: the tool window itself when the id
// is a handle, otherwise the window that contains the tool's rectangle. Tools without TTF_SUBCLASS
// are skipped, and their owner must send TTM_RELAYEVENT.
void subclassTool(HWND tooltip, const Tool& t) {
  if (!(t.flags & TTF_SUBCLASS)) return;
  HWND window = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
  if (IsWindow(window)) toolWindows().attach(window, tooltip);
}

void forgetTooltip(HWND tooltip) { toolWindows().release(tooltip); }

// Linear search by window and id; the other members of the caller's struct are not looked at. A
// null info gives -1, so callers that test for a negative index need no null check of their own.
int findTool(Tooltip& s, const TOOLINFOA* info) {
  if (!info) return -1;
  for (size_t i = 0; i < s.tools.size(); ++i)
    if (sameTool(s.tools[i], info->hwnd, info->uId)) return static_cast<int>(i);
  return -1;
}

// Writes a tool back into the caller's struct. The text is delivered only if the caller supplied a
// buffer in lpszText, which must have room for 80 bytes, because the struct carries no size for
// it. For a callback tool the pointer is replaced by the marker and the buffer is left alone.
void fillInfo(const Tool& t, TOOLINFOA* out) {
  if (!out) return;
  out->uFlags = t.flags;
  out->hwnd = t.hwnd;
  out->uId = t.id;
  out->rect = t.rect;
  out->hinst = t.hinst;
  out->lParam = t.lParam;
  if (out->lpszText && out->lpszText != LPSTR_TEXTCALLBACK) {
    if (t.callback) out->lpszText = LPSTR_TEXTCALLBACK;
    else copyOut(t.text, out->lpszText, 80);
  }
}

// Makes an owned copy of a caller's tool, so that the caller's text may go away afterwards. The
// callback marker is recognised first, since it is not a readable address. A pointer in the
// resource range is a string id and is loaded at once from hinst, cut to 511 characters. A null
// text gives an empty one, for which showTip shows nothing.
Tool toolFrom(const TOOLINFOA& in) {
  Tool t;
  t.flags = in.uFlags;
  t.hwnd = in.hwnd;
  t.id = in.uId;
  t.rect = in.rect;
  t.hinst = in.hinst;
  t.lParam = in.lParam;
  t.callback = in.lpszText == LPSTR_TEXTCALLBACK;
  if (!t.callback && in.lpszText) {
    if (IS_INTRESOURCE(in.lpszText)) {
      char buffer[512] = {};
      LoadString(in.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(in.lpszText)), buffer, sizeof buffer);
      t.text = buffer;
    } else {
      t.text = in.lpszText;
    }
  }
  return t;
}

// Returns a tool's text, asking its window with TTN_GETDISPINFO if the tool is a callback one. The
// window may answer in three ways: by filling szText, by pointing lpszText at its own string, or
// by giving a resource id together with hinst.
std::string toolText(HWND tip, Tool& t) {
  if (!t.callback) return t.text;
  NMTTDISPINFOA nm{};
  nm.hdr.hwndFrom = tip;
  nm.hdr.idFrom = t.id;
  nm.hdr.code = TTN_GETDISPINFO;
  nm.uFlags = t.flags;
  nm.lParam = t.lParam;
  // Points at the built-in buffer beforehand, so an owner that only fills szText has answered, and
  // one that does nothing yields an empty text.
  nm.lpszText = nm.szText;
  SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&nm));
  std::string text;
  if (nm.lpszText && IS_INTRESOURCE(nm.lpszText)) {
    char buffer[512] = {};
    LoadString(nm.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(nm.lpszText)), buffer, sizeof buffer);
    text = buffer;
  } else if (nm.lpszText) {
    // The built-in buffer is read with a bound, as an owner that fills it to the last byte leaves
    // no terminator. A pointer of the owner's own must be NUL-ended.
    text = nm.lpszText == nm.szText ? std::string(nm.szText, strnlen(nm.szText, sizeof nm.szText)) : std::string(nm.lpszText);
  }
  // With TTF_DI_SETITEM the owner lets the answer be kept: the tool becomes an ordinary one with
  // fixed text, and later tips do not ask again.
  if (nm.uFlags & TTF_DI_SETITEM) {
    t.text = text;
    t.callback = false;
  }
  return text;
}

// Shows the tip of one tool with its corner at a screen point. An index outside the list or an
// empty text ends it before the window is touched, so callers look at shown to learn whether a tip
// is up.
void showTip(HWND hwnd, Tooltip& s, int index, POINT screen) {
  if (index < 0 || index >= static_cast<int>(s.tools.size())) return;
  Tool& t = s.tools[static_cast<size_t>(index)];
  s.shownText = toolText(hwnd, t);
  if (s.shownText.empty()) return;
  // Adds 8 pixels to the text width for the margins and then applies the limit: a text of 120
  // pixels asks for 128, and a maximum of 100 makes it 100. The text is drawn on a single line, so
  // a lower limit cuts it rather than wrapping it.
  const int w = std::min(textWidth(hwnd, s.font, s.shownText) + 8, s.maxWidth > 0 ? s.maxWidth : 10000);
  const int h = fontHeight(hwnd, s.font) + 4;
  SetWindowText(hwnd, s.shownText.c_str());
  SetWindowPos(hwnd, HWND_TOPMOST, screen.x, screen.y, w, h, SWP_NOACTIVATE);
  // Sent after the window has its place but before it is visible, so that an owner that moves the
  // tip while handling TTN_SHOW is not overruled afterwards.
  NMHDR nm{hwnd, t.id, TTN_SHOW};
  SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&nm));
  // SW_SHOWNA, like SWP_NOACTIVATE above, leaves the activation with the window the user is
  // working in.
  ShowWindow(hwnd, SW_SHOWNA);
  s.shown = true;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Hides the tip and cancels both timers. The timers go first and without looking at shown, because
// a tip that is still waiting to appear must be stopped as well. shown is cleared before TTN_POP
// is sent, so a nested call from the handler finds nothing left to hide.
void popTip(HWND hwnd, Tooltip& s) {
  KillTimer(hwnd, kShowTimer);
  KillTimer(hwnd, kPopTimer);
  if (!s.shown) return;
  s.shown = false;
  ShowWindow(hwnd, SW_HIDE);
  // The owner is told which tool's tip went away, so callers must change current, tracking or the
  // tool list only after this call.
  const int index = s.tracking >= 0 ? s.tracking : s.current;
  if (index >= 0 && index < static_cast<int>(s.tools.size())) {
    const Tool& t = s.tools[static_cast<size_t>(index)];
    NMHDR nm{hwnd, t.id, TTN_POP};
    SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&nm));
  }
}

// Finds the tool for a mouse position in a window; the first match in the order of adding wins
// where rectangles overlap. Tracked tools are left out, as they appear through TTM_TRACKACTIVATE
// and not by hovering.
int toolAt(Tooltip& s, HWND window, POINT client) {
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& t = s.tools[i];
    if (t.flags & TTF_TRACK) continue;
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) == window) return static_cast<int>(i);
    } else if (t.hwnd == window && PtInRect(&t.rect, client)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Drives hovering from relayed mouse messages. Entering a tool starts the show timer, leaving it
// hides the tip, and a button or wheel message hides it too. An inactive tooltip ignores them.
void relay(HWND hwnd, Tooltip& s, const MSG& m) {
  if (!s.active) return;
  if (m.message == WM_MOUSEMOVE) {
    const POINT client{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    const int hit = toolAt(s, m.hwnd, client);
    // Moving about within one tool neither restarts the delay nor brings back a tip that has timed
    // out; the pointer has to leave the tool first.
    if (hit == s.current) return;
    // Must be read before popTip clears it. Going straight from a visible tip to another tool uses
    // the shorter reshow delay, by default 100 instead of 500 milliseconds for a double-click time
    // of 500.
    const bool wasShown = s.shown;
    popTip(hwnd, s);
    s.current = hit;
    if (hit >= 0) SetTimer(hwnd, kShowTimer, static_cast<UINT>(wasShown ? s.reshow : s.initial), nullptr);
    return;
  }
  if (m.message >= WM_LBUTTONDOWN && m.message <= WM_MOUSELAST) {
    popTip(hwnd, s);
    // Forgets the tool, so the next movement over it counts as entering and starts the full
    // initial delay.
    s.current = -1;
  }
}

void paintTip(HWND hwnd, Tooltip& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  HBRUSH b = CreateSolidBrush(s.bk == CLR_NONE ? GetSysColor(COLOR_INFOBK) : s.bk);
  FillRect(dc, &r, b);
  // The brush is made for each painting and has been used by now, so it is freed here. The system
  // brush used for the frame belongs to the system and must not be deleted.
  DeleteObject(b);
  FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, s.text == CLR_NONE ? GetSysColor(COLOR_INFOTEXT) : s.text);
  InflateRect(&r, -3, -1);
  UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  if (GetWindowLong(hwnd, GWL_STYLE) & TTS_NOPREFIX) format |= DT_NOPREFIX;
  DrawText(dc, s.shownText.c_str(), -1, &r, format);
  if (old) SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK tooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Tooltip* ps = controlState<Tooltip>(hwnd, message);
  if (!ps) return DefWindowProc(hwnd, message, wParam, lParam);
  Tooltip& s = *ps;
  // Only a cast, made for the many messages that carry a TOOLINFOA. For the others lParam holds
  // something else, and info must not be read there.
  auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
  switch (message) {
    case WM_CREATE:
      // A tip is never activated, by a click or by the window system.
      SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
      s.initial = static_cast<int>(GetDoubleClickTime());
      s.autopop = s.initial * 10;
      s.reshow = s.initial / 5;
      return 0;
    case TTM_ACTIVATE:
      s.active = wParam != 0;
      if (!s.active) popTip(hwnd, s);
      return 0;
    case TTM_SETDELAYTIME: {
      // Taken as a signed 16-bit number, so that -1 arrives as a negative value and restores the
      // default for the chosen delay.
      const int value = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
      const int base = static_cast<int>(GetDoubleClickTime());
      switch (wParam) {
        // Sets all three delays from one value in the usual proportions: 300 gives 300 to appear,
        // 3000 to stay and 60 to reappear.
        case TTDT_AUTOMATIC:
          s.initial = value < 0 ? base : value;
          s.autopop = s.initial * 10;
          s.reshow = s.initial / 5;
          break;
        case TTDT_INITIAL: s.initial = value < 0 ? base : value; break;
        case TTDT_AUTOPOP: s.autopop = value < 0 ? base * 10 : value; break;
        case TTDT_RESHOW: s.reshow = value < 0 ? base / 5 : value; break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      return wParam == TTDT_INITIAL ? s.initial : wParam == TTDT_AUTOPOP ? s.autopop : wParam == TTDT_RESHOW ? s.reshow : s.initial;
    case TTM_ADDTOOL:
      if (!info) return FALSE;
      // Adding a tool whose window and id are already present replaces it in place, so its index,
      // and with it current and tracking, stays right.
      if (const int at = findTool(s, info); at >= 0) s.tools[static_cast<size_t>(at)] = toolFrom(*info);
      else s.tools.push_back(toolFrom(*info));
      subclassTool(hwnd, toolFrom(*info));
      return TRUE;
    case WM_DESTROY:
      forgetTooltip(hwnd);
      break;
    case TTM_DELTOOL: {
      const int at = findTool(s, info);
      if (at < 0) return 0;
      // The tip must go while the tool is still in the list, because popTip reads the tool to send
      // TTN_POP.
      if (at == s.current || at == s.tracking) popTip(hwnd, s);
      s.tools.erase(s.tools.begin() + at);
      // Repairs a stored index after the removal: when tool 1 goes, 3 becomes 2, 0 stays 0, and 1
      // itself becomes -1.
      auto shift = [&](int& i) { i = i == at ? -1 : (i > at ? i - 1 : i); };
      shift(s.current);
      shift(s.tracking);
      return 0;
    }
    case TTM_NEWTOOLRECT: {
      const int at = findTool(s, info);
      if (at >= 0) s.tools[static_cast<size_t>(at)].rect = info->rect;
      return 0;
    }
    case TTM_GETTOOLINFO: {
      const int at = findTool(s, info);
      if (at < 0) return FALSE;
      fillInfo(s.tools[static_cast<size_t>(at)], info);
      return TRUE;
    }
    case TTM_SETTOOLINFO: {
      const int at = findTool(s, info);
      if (at >= 0) s.tools[static_cast<size_t>(at)] = toolFrom(*info);
      return 0;
    }
    case TTM_UPDATETIPTEXT: {
      const int at = findTool(s, info);
      if (at < 0) return 0;
      Tool& t = s.tools[static_cast<size_t>(at)];
      // Goes through toolFrom to get the same handling of resource ids and the callback marker as
      // when adding. Only the text and the callback flag are taken over; rectangle, flags and
      // lParam stay as they were.
      const Tool fresh = toolFrom(*info);
      t.text = fresh.text;
      t.callback = fresh.callback;
      if (s.shown && (at == s.current || at == s.tracking)) {
        s.shownText = toolText(hwnd, t);
        SetWindowText(hwnd, s.shownText.c_str());
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case TTM_GETTEXT: {
      const int at = findTool(s, info);
      if (at < 0 || !info->lpszText) return 0;
      // wParam gives the buffer size, and zero means 80 bytes. A callback tool has an empty text
      // here, because the owner is not asked.
      copyOut(s.tools[static_cast<size_t>(at)].text, info->lpszText, wParam ? static_cast<int>(wParam) : 80);
      return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s.tools.size());
    case TTM_ENUMTOOLS:
      if (wParam >= s.tools.size() || !info) return FALSE;
      fillInfo(s.tools[wParam], info);
      return TRUE;
    case TTM_GETCURRENTTOOL: {
      // A tracked tool takes precedence over the one under the pointer, the same choice as in
      // popTip. Nothing is reported while no tip is visible, and info may be null if the caller
      // only wants to know whether one is.
      const int at = s.tracking >= 0 ? s.tracking : s.current;
      if (!s.shown || at < 0) return FALSE;
      if (info) fillInfo(s.tools[static_cast<size_t>(at)], info);
      return TRUE;
    }
    case TTM_HITTEST: {
      auto* hit = reinterpret_cast<TTHITTESTINFOA*>(lParam);
      if (!hit) return FALSE;
      const int at = toolAt(s, hit->hwnd, hit->pt);
      if (at < 0) return FALSE;
      fillInfo(s.tools[static_cast<size_t>(at)], &hit->ti);
      return TRUE;
    }
    case TTM_WINDOWFROMPOINT: return reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<POINT*>(lParam)));
    case TTM_RELAYEVENT:
      if (lParam) relay(hwnd, s, *reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_TRACKACTIVATE: {
      const int at = findTool(s, info);
      if (!wParam) {
        // Switching off works only for the tool that is tracked now; a request for another tool
        // leaves the tip alone. popTip runs first, since it needs tracking to name the tool.
        if (at >= 0 && at == s.tracking) {
          popTip(hwnd, s);
          s.tracking = -1;
        }
        return 0;
      }
      if (at < 0) return 0;
      s.tracking = at;
      showTip(hwnd, s, at, s.trackAt);
      if (!s.shown) {  // an empty text shows nothing, yet the tool stays the tracked one
        s.shownText.clear();
      }
      return 0;
    }
    case TTM_TRACKPOSITION:
      // Remembered even while no tracked tip is visible, so an owner may set the position first
      // and activate the tip afterwards.
      s.trackAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (s.shown && s.tracking >= 0)
        SetWindowPos(hwnd, nullptr, s.trackAt.x, s.trackAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    case TTM_POP: popTip(hwnd, s); return 0;
    case TTM_UPDATE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case TTM_SETTIPBKCOLOR: s.bk = static_cast<COLORREF>(wParam); return 0;
    case TTM_SETTIPTEXTCOLOR: s.text = static_cast<COLORREF>(wParam); return 0;
    case TTM_GETTIPBKCOLOR: return s.bk == CLR_NONE ? GetSysColor(COLOR_INFOBK) : s.bk;
    case TTM_GETTIPTEXTCOLOR: return s.text == CLR_NONE ? GetSysColor(COLOR_INFOTEXT) : s.text;
    case TTM_SETMAXTIPWIDTH: {
      const int old = s.maxWidth;
      s.maxWidth = static_cast<int>(lParam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return s.maxWidth;
    case WM_TIMER:
      if (wParam == kShowTimer) {
        // Window timers repeat, so the show timer is stopped at its first tick to show the tip
        // once per hover.
        KillTimer(hwnd, kShowTimer);
        POINT p;
        GetCursorPos(&p);
        // The place is taken when the tip appears and not when the pointer entered the tool; 20
        // pixels down keeps the tip clear of the pointer.
        showTip(hwnd, s, s.current, POINT{p.x, p.y + 20});
        // Started only if a tip is visible, as an empty text shows none. The delay is raised to at
        // least 1 for an autopop of zero.
        if (s.shown) SetTimer(hwnd, kPopTimer, static_cast<UINT>(std::max(1, s.autopop)), nullptr);
      } else if (wParam == kPopTimer) {
        popTip(hwnd, s);
      }
      return 0;
    // Makes the tip invisible to the mouse, so movements go to the window below it. Otherwise a
    // tip under the pointer would take the messages that keep it up.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_SETFONT: s.font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_PAINT: paintTip(hwnd, s); return 0;
    // Claims the background as erased, because paintTip fills the whole client area itself;
    // erasing as well would flicker.
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---- progress bar ----

struct Progress {
  // pos is kept within low and high by setPos, which must therefore run after each change of the
  // range.
  int low = 0, high = 100, pos = 0, step = 10;
  COLORREF bar = CLR_DEFAULT, bk = CLR_DEFAULT;
};

void paintProgress(HWND hwnd, Progress& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  HBRUSH bk = s.bk == CLR_DEFAULT ? GetSysColorBrush(COLOR_3DFACE) : CreateSolidBrush(s.bk);
  FillRect(dc, &r, bk);
  if (s.bk != CLR_DEFAULT) DeleteObject(bk);
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  InflateRect(&r, -1, -1);
  // At least 1, so an empty or reversed range does not divide by zero; setPos has put pos at low
  // in that case, and the bar is drawn empty.
  const int span = std::max(1, s.high - s.low);
  RECT done = r;
  // The product is computed in 64 bits, as a large range times the width could overflow an int. A
  // vertical bar grows from the bottom up, a horizontal one from the left: 198 pixels at position
  // 25 of 0 to 100 fill 198 * 25 / 100 = 49.
  if (GetWindowLong(hwnd, GWL_STYLE) & PBS_VERTICAL)
    done.top = r.bottom - static_cast<int>(static_cast<long long>(r.bottom - r.top) * (s.pos - s.low) / span);
  else
    done.right = r.left + static_cast<int>(static_cast<long long>(r.right - r.left) * (s.pos - s.low) / span);
  HBRUSH bar = s.bar == CLR_DEFAULT ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(s.bar);
  FillRect(dc, &done, bar);
  // Only a brush made above is deleted; for CLR_DEFAULT it is a system brush, which must be left
  // alone.
  if (s.bar != CLR_DEFAULT) DeleteObject(bar);
  EndPaint(hwnd, &ps);
}

// The one place that sets the position: it clamps it to the range, repaints if it changed and
// returns the old value, which the messages hand on to their caller. The upper bound is raised to
// low when the range is reversed, since std::clamp requires ordered bounds.
int setPos(HWND hwnd, Progress& s, int pos) {
  const int old = s.pos;
  s.pos = std::clamp(pos, s.low, std::max(s.low, s.high));
  if (s.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

LRESULT CALLBACK progressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Progress* ps = controlState<Progress>(hwnd, message);
  if (!ps) return DefWindowProc(hwnd, message, wParam, lParam);
  Progress& s = *ps;
  switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // The old range is returned as two 16-bit halves even for the 32-bit message; PBM_GETRANGE
      // delivers the full values.
      const LRESULT old = MAKELRESULT(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
      if (message == PBM_SETRANGE) {
        s.low = LOWORD(lParam);
        s.high = HIWORD(lParam);
      } else {
        s.low = static_cast<int>(wParam);
        s.high = static_cast<int>(lParam);
      }
      // Pulls the position into the new range: 80 becomes 50 when the range shrinks to 0 to 50.
      // The repaint that follows is needed even if the position stays, as the same position is now
      // another fraction of the bar.
      setPos(hwnd, s, s.pos);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETRANGE: {
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{s.low, s.high};
      return wParam ? s.low : s.high;
    }
    case PBM_SETPOS: return setPos(hwnd, s, static_cast<int>(wParam));
    case PBM_DELTAPOS: return setPos(hwnd, s, s.pos + static_cast<int>(wParam));
    case PBM_GETPOS: return s.pos;
    case PBM_SETSTEP: {
      const int old = s.step;
      s.step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      const int old = s.pos;
      int next = s.pos + s.step;
      // Past the end the bar starts over from the beginning.
      if (next > s.high) next = s.low + (next - s.high);
      // The same the other way round for a negative step: position 5 with step -10 in 0 to 100
      // gives -5 and so 95. A step longer than the whole range is still outside after this, and
      // setPos clamps it.
      if (next < s.low) next = s.high - (s.low - next);
      setPos(hwnd, s, next);
      return old;
    }
    case PBM_SETBARCOLOR: {
      const COLORREF old = s.bar;
      s.bar = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_SETBKCOLOR: {
      const COLORREF old = s.bk;
      s.bk = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case WM_PAINT: paintProgress(hwnd, s); return 0;
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---- header ----

struct Column {
  int width = 50;
  std::string text;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
  int image = -1;
  HBITMAP bitmap = nullptr;
};

// State of one header. tracking and pressed describe a mouse gesture in progress and are -1
// otherwise; a button press starts at most one of the two.
struct Header {
  std::vector<Column> items;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  int tracking = -1;  // the column whose divider is being dragged
  // Pointer position and column width at the start of a divider drag; each later width is computed
  // from this pair.
  int trackStart = 0;
  int widthStart = 0;
  int pressed = -1;
};

// The left edge is the sum of the widths before the column, so a width change moves all columns to
// its right without further work. The index is used unchecked and must be valid.
RECT headerItemRect(HWND hwnd, Header& s, int index) {
  RECT c;
  GetClientRect(hwnd, &c);
  int x = 0;
  for (int i = 0; i < index; ++i) x += s.items[static_cast<size_t>(i)].width;
  return RECT{x, 0, x + s.items[static_cast<size_t>(index)].width, c.bottom};
}

// Finds the column or divider at a point. A divider belongs to the column on its left and reaches
// 3 pixels to either side: with widths 50 and 60, x = 52 is the divider of column 0, while x = 46
// is its body. Testing the divider before the body, from left to right, gives it precedence on
// both sides. Only pt.x is looked at.
int headerHit(HWND hwnd, Header& s, POINT pt, UINT& flags) {
  int x = 0;
  flags = HHT_NOWHERE;
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    const int right = x + s.items[static_cast<size_t>(i)].width;
    if (std::abs(pt.x - right) <= 3) {
      flags = HHT_ONDIVIDER;
      return i;
    }
    if (pt.x >= x && pt.x < right) {
      flags = HHT_ONHEADER;
      return i;
    }
    x = right;
  }
  (void)hwnd;
  return -1;
}

HDITEMA widthItem(int width) {
  HDITEMA h{};
  h.mask = HDI_WIDTH;
  h.cxy = width;
  return h;
}

// Wraps an item in the NMHEADERA that header notifications carry. The result is the parent's
// answer, which HDN_BEGINTRACK and HDN_ITEMCHANGING use as a veto.
LRESULT notifyHeader(HWND hwnd, UINT code, int item, HDITEMA* data) {
  NMHEADERA nm{};
  nm.iItem = item;
  nm.pitem = data;
  return tomelo::gui::sendNotify(hwnd, code, &nm.hdr);
}

// Changes the members named in the mask, for both the program's messages and divider dragging.
// With notifyChange the parent may refuse through HDN_ITEMCHANGING before anything is altered, and
// hears HDN_ITEMCHANGED once the column holds the new values. Returns false for a bad index or a
// refusal.
bool setColumn(HWND hwnd, Header& s, int index, const HDITEMA& in, bool notifyChange) {
  if (index < 0 || index >= static_cast<int>(s.items.size())) return false;
  // The parent gets a copy, since the notification takes a writable item while the input is const.
  // The column is set from the input, so edits made to the copy do not reach it.
  HDITEMA copy = in;
  if (notifyChange && notifyHeader(hwnd, HDN_ITEMCHANGING, index, &copy)) return false;
  Column& c = s.items[static_cast<size_t>(index)];
  if (in.mask & HDI_WIDTH) c.width = std::max(0, in.cxy);
  if (in.mask & HDI_TEXT) c.text = copyString(in.pszText);
  if (in.mask & HDI_FORMAT) c.fmt = in.fmt;
  if (in.mask & HDI_LPARAM) c.lParam = in.lParam;
  if (in.mask & HDI_IMAGE) c.image = in.iImage;
  if (in.mask & HDI_BITMAP) c.bitmap = in.hbm;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (notifyChange) notifyHeader(hwnd, HDN_ITEMCHANGED, index, &copy);
  return true;
}

void paintHeader(HWND hwnd, Header& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT c;
  GetClientRect(hwnd, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_3DFACE));
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    RECT r = headerItemRect(hwnd, s, i);
    const Column& col = s.items[static_cast<size_t>(i)];
    // The parent draws such a column itself, within the rectangle and on the DC passed to it;
    // neither edge, image nor text is drawn here for it.
    if (col.fmt & HDF_OWNERDRAW) {
      DRAWITEMSTRUCT d{0x64 /* ODT_HEADER */, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                       static_cast<UINT>(i == s.pressed ? ODS_SELECTED : 0), hwnd, dc, r, static_cast<ULONG_PTR>(col.lParam)};
      SendMessage(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&d));
      continue;
    }
    DrawEdge(dc, &r, i == s.pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    RECT text = r;
    InflateRect(&text, -4, 0);
    int cx = 0, cy = 0;
    if ((col.fmt & HDF_IMAGE) && s.images && col.image >= 0 && ImageList_GetIconSize(s.images, &cx, &cy)) {
      ImageList_Draw(s.images, col.image, dc, text.left, (r.top + r.bottom - cy) / 2, ILD_TRANSPARENT);
      text.left += cx + 2;
    }
    const UINT align = (col.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT : (col.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER : DT_LEFT;
    DrawText(dc, col.text.c_str(), -1, &text, align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  if (old) SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK headerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Header* ps = controlState<Header>(hwnd, message);
  if (!ps) return DefWindowProc(hwnd, message, wParam, lParam);
  Header& s = *ps;
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  const bool valid = index >= 0 && index < static_cast<int>(s.items.size());
  switch (message) {
    case HDM_GETITEMCOUNT: return static_cast<LRESULT>(s.items.size());
    case HDM_INSERTITEM: {
      auto* in = reinterpret_cast<const HDITEMA*>(lParam);
      if (!in || index < 0) return -1;
      const int at = std::min(index, static_cast<int>(s.items.size()));
      // Inserted with defaults first and then filled through setColumn, without notifications, so
      // a new column does not ask the parent for permission.
      s.items.insert(s.items.begin() + at, Column{});
      setColumn(hwnd, s, at, *in, false);
      return at;
    }
    case HDM_DELETEITEM:
      if (!valid) return FALSE;
      s.items.erase(s.items.begin() + index);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case HDM_SETITEM: return lParam && setColumn(hwnd, s, index, *reinterpret_cast<const HDITEMA*>(lParam), true);
    case HDM_GETITEM: {
      auto* io = reinterpret_cast<HDITEMA*>(lParam);
      if (!io || !valid) return FALSE;
      const Column& c = s.items[static_cast<size_t>(index)];
      if (io->mask & HDI_WIDTH) io->cxy = c.width;
      if (io->mask & HDI_TEXT) copyOut(c.text, io->pszText, io->cchTextMax);
      if (io->mask & HDI_FORMAT) io->fmt = c.fmt;
      if (io->mask & HDI_LPARAM) io->lParam = c.lParam;
      if (io->mask & HDI_IMAGE) io->iImage = c.image;
      if (io->mask & HDI_BITMAP) io->hbm = c.bitmap;
      // Columns cannot be rearranged here, so a column's order is its index.
      if (io->mask & HDI_ORDER) io->iOrder = index;
      return TRUE;
    }
    // Tells the owner where the header belongs: the full width at the top of the given rectangle.
    // That rectangle's top is moved down to what remains, so the position must be filled in from r
    // before r.top changes. A hidden header gets height 0 and leaves the rectangle as it was.
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      const int h = (GetWindowLong(hwnd, GWL_STYLE) & HDS_HIDDEN) ? 0 : fontHeight(hwnd, s.font) + 6;
      RECT& r = *layout->prc;
      *layout->pwpos = WINDOWPOS{hwnd, nullptr, r.left, r.top, r.right - r.left, h, SWP_NOZORDER | SWP_NOACTIVATE};
      r.top += h;
      return TRUE;
    }
    case HDM_GETITEMRECT:
      if (!valid || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = headerItemRect(hwnd, s, index);
      return TRUE;
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
      if (!info) return -1;
      info->iItem = headerHit(hwnd, s, info->pt, info->flags);
      return info->iItem;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s.images);
    case WM_LBUTTONDOWN: {
      UINT flags = 0;
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int hit = headerHit(hwnd, s, pt, flags);
      if (hit < 0) return 0;
      if (flags == HHT_ONDIVIDER) {
        HDITEMA info = widthItem(s.items[static_cast<size_t>(hit)].width);
        // A nonzero answer from the parent forbids the resize; tracking is not set yet, so later
        // movements do nothing.
        if (notifyHeader(hwnd, HDN_BEGINTRACK, hit, &info)) return 0;
        s.tracking = hit;
        s.trackStart = pt.x;
        s.widthStart = s.items[static_cast<size_t>(hit)].width;
        // Capture keeps the movements and the release coming when the pointer leaves the header
        // during the drag.
        SetCapture(hwnd);
      } else if (GetWindowLong(hwnd, GWL_STYLE) & HDS_BUTTONS) {
        s.pressed = hit;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.tracking >= 0) {
        // Computed from the start of the drag and not from the last step, so the divider stays
        // with the pointer even after being held at 0. Starting at width 50 and x = 52, a pointer
        // at 70 gives 50 + 70 - 52 = 68.
        HDITEMA info = widthItem(std::max(0, s.widthStart + GET_X_LPARAM(lParam) - s.trackStart));
        notifyHeader(hwnd, HDN_TRACK, s.tracking, &info);
        // Applied at each movement, so columns resize live, and the parent can refuse any single
        // step through HDN_ITEMCHANGING.
        setColumn(hwnd, s, s.tracking, info, true);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() == hwnd) ReleaseCapture();
      if (s.tracking >= 0) {
        HDITEMA info = widthItem(s.items[static_cast<size_t>(s.tracking)].width);
        const int item = s.tracking;
        // The drag is ended before the parent is told, so messages that its handler causes no
        // longer find a resize in progress. The click branch below clears pressed first for the
        // same reason.
        s.tracking = -1;
        notifyHeader(hwnd, HDN_ENDTRACK, item, &info);
      } else if (s.pressed >= 0) {
        const int item = s.pressed;
        s.pressed = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        UINT flags = 0;
        // A press counts as a click only if the button is released over the same column; dragging
        // off it cancels the click.
        if (headerHit(hwnd, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, flags) == item)
          notifyHeader(hwnd, HDN_ITEMCLICK, item, nullptr);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      UINT flags = 0;
      const int hit = headerHit(hwnd, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, flags);
      if (hit >= 0 && flags == HHT_ONDIVIDER) notifyHeader(hwnd, HDN_DIVIDERDBLCLICK, hit, nullptr);
      return 0;
    }
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_PAINT: paintHeader(hwnd, s); return 0;
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---- toolbar ----

struct ToolButton {
  TBBUTTON button{};
  std::string text;
};

// State of one toolbar. images and the hot and disabled lists belong to the caller, while
// ownImages is made here and destroyed with the window.
struct Toolbar {
  std::vector<ToolButton> buttons;
  // Pool filled by TB_ADDSTRING. Buttons refer to it by index, and insertButtons copies the text,
  // so a string must be in the pool before the button that names it.
  std::vector<std::string> strings;
  HIMAGELIST images = nullptr;
  HIMAGELIST ownImages = nullptr;  // made by TB_ADDBITMAP
  HIMAGELIST hotImages = nullptr, disabledImages = nullptr;
  SIZE buttonSize{24, 22};
  SIZE bitmapSize{16, 15};
  // Null means the parent receives commands and notifications; see notifyTarget.
  HWND notifyWindow = nullptr;
  HWND tooltips = nullptr;
  DWORD extendedStyle = 0;
  // The button held down by the mouse, or -1. It is kept apart from TBSTATE_PRESSED, which the
  // program sets, though paintToolbar draws both as pressed.
  int pressed = -1;
  HFONT font = nullptr;
};

// For a separator iBitmap is its width and not an image index, with 8 pixels when none is given.
// Other buttons share one width.
int buttonWidth(const Toolbar& s, const ToolButton& b) {
  return (b.button.fsStyle & TBSTYLE_SEP) ? (b.button.iBitmap > 0 ? b.button.iBitmap : 8) : s.buttonSize.cx;
}

// Lays buttons out in a single row, skipping hidden ones. With the default sizes a button, a
// separator and another button put the last one at 24 + 8 = 32 to 56. A hidden button gets an
// empty rectangle, which no point hits. The index must be valid.
RECT buttonRect(const Toolbar& s, int index) {
  int x = 0;
  for (int i = 0; i < index; ++i)
    if (!(s.buttons[static_cast<size_t>(i)].button.fsState & TBSTATE_HIDDEN)) x += buttonWidth(s, s.buttons[static_cast<size_t>(i)]);
  const ToolButton& b = s.buttons[static_cast<size_t>(index)];
  if (b.button.fsState & TBSTATE_HIDDEN) return RECT{x, 0, x, 0};
  return RECT{x, 0, x + buttonWidth(s, b), s.buttonSize.cy};
}

int commandIndex(const Toolbar& s, int command) {
  for (size_t i = 0; i < s.buttons.size(); ++i)
    if (s.buttons[i].button.idCommand == command) return static_cast<int>(i);
  return -1;
}

HWND notifyTarget(HWND hwnd, const Toolbar& s) { return s.notifyWindow ? s.notifyWindow : GetParent(hwnd); }

// Inserts a run of buttons and keeps the tooltip's tools in step. The position is clamped, so one
// past the end appends; later buttons of the run follow at i places further on, which keeps their
// order.
void insertButtons(HWND hwnd, Toolbar& s, int at, const TBBUTTON* buttons, int count) {
  at = std::clamp(at, 0, static_cast<int>(s.buttons.size()));
  for (int i = 0; i < count; ++i) {
    ToolButton b;
    b.button = buttons[i];
    // iString has two meanings: a value beyond the resource range is a pointer to text, and a
    // small one is an index into strings. An index without an entry in the pool leaves the text
    // empty.
    if (b.button.iString && !IS_INTRESOURCE(reinterpret_cast<LPCSTR>(b.button.iString)))
      b.text = reinterpret_cast<LPCSTR>(b.button.iString);
    else if (b.button.iString >= 0 && b.button.iString < static_cast<INT_PTR>(s.strings.size()))
      b.text = s.strings[static_cast<size_t>(b.button.iString)];
    s.buttons.insert(s.buttons.begin() + at + i, b);
    if (s.tooltips && !(b.button.fsStyle & TBSTYLE_SEP)) {
      // The tool belongs to the toolbar window under the button's command id, with its text left
      // to the callback. Its rectangle is still empty, as positions are settled only after the
      // whole run is in.
      TOOLINFOA ti{sizeof ti, 0, hwnd, static_cast<UINT_PTR>(b.button.idCommand), {}, nullptr, LPSTR_TEXTCALLBACK, 0, nullptr};
      SendMessage(s.tooltips, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }
  // An insertion moves the buttons to its right, so the rectangles are sent again for the whole
  // bar and not just for the new buttons.
  if (s.tooltips)
    for (int i = 0; i < static_cast<int>(s.buttons.size()); ++i) {
      TOOLINFOA ti{sizeof ti, 0, hwnd, static_cast<UINT_PTR>(s.buttons[static_cast<size_t>(i)].button.idCommand),
                   buttonRect(s, i), nullptr, nullptr, 0, nullptr};
      SendMessage(s.tooltips, TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&ti));
    }
  InvalidateRect(hwnd, nullptr, TRUE);
}

void paintToolbar(HWND hwnd, Toolbar& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT c;
  GetClientRect(hwnd, &c);
  // A transparent toolbar leaves the background untouched, and with the erase suppressed as well,
  // what was there before shows through.
  if (!(GetWindowLong(hwnd, GWL_STYLE) & TBSTYLE_TRANSPARENT)) FillRect(dc, &c, GetSysColorBrush(COLOR_3DFACE));
  // A list set by TB_SETIMAGELIST takes precedence over the one built from TB_ADDBITMAP.
  HIMAGELIST images = s.images ? s.images : s.ownImages;
  for (int i = 0; i < static_cast<int>(s.buttons.size()); ++i) {
    const ToolButton& b = s.buttons[static_cast<size_t>(i)];
    if (b.button.fsState & TBSTATE_HIDDEN) continue;
    RECT r = buttonRect(s, i);
    if (b.button.fsStyle & TBSTYLE_SEP) {
      RECT line{r.left + (r.right - r.left) / 2 - 1, r.top + 2, r.left + (r.right - r.left) / 2 + 1, r.bottom - 2};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
      continue;
    }
    const bool down = (b.button.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) || i == s.pressed;
    if (down) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    else if (!(GetWindowLong(hwnd, GWL_STYLE) & TBSTYLE_FLAT)) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    const bool enabled = (b.button.fsState & TBSTATE_ENABLED) != 0;
    // Disabled buttons use their own list if there is one, and otherwise the normal image blended
    // by half.
    HIMAGELIST list = !enabled && s.disabledImages ? s.disabledImages : images;
    int cx = s.bitmapSize.cx, cy = s.bitmapSize.cy;
    if (list) ImageList_GetIconSize(list, &cx, &cy);
    if (list && b.button.iBitmap >= 0)
      ImageList_Draw(list, b.button.iBitmap, dc, r.left + (r.right - r.left - cx) / 2 + (down ? 1 : 0),
                     r.top + (r.bottom - r.top - cy) / 2 + (down ? 1 : 0), enabled || s.disabledImages ? ILD_TRANSPARENT : ILD_BLEND50);
  }
  EndPaint(hwnd, &ps);
}

// Completes a click on an enabled button: it updates the check state first and then sends the
// command, so the handler already sees the new state.
void clickButton(HWND hwnd, Toolbar& s, int index) {
  ToolButton& b = s.buttons[static_cast<size_t>(index)];
  if (!(b.button.fsState & TBSTATE_ENABLED)) return;
  if (b.button.fsStyle & TBSTYLE_CHECK) {
    // The run consists of the adjacent check-group buttons on both sides, so a separator or a
    // plain button ends it. If buttons 2 to 4 form a run and 3 is clicked, first is 2 and last is
    // 4: 2 and 4 end unchecked and 3 checked. Clicking the checked one again leaves it checked.
    if ((b.button.fsStyle & TBSTYLE_GROUP) == TBSTYLE_GROUP) {
      // A check group: the clicked button is checked and the others of its run are not.
      int first = index, last = index;
      while (first > 0 && (s.buttons[static_cast<size_t>(first - 1)].button.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) --first;
      while (last + 1 < static_cast<int>(s.buttons.size()) &&
             (s.buttons[static_cast<size_t>(last + 1)].button.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
        ++last;
      for (int i = first; i <= last; ++i) s.buttons[static_cast<size_t>(i)].button.fsState &= ~TBSTATE_CHECKED;
      b.button.fsState |= TBSTATE_CHECKED;
    } else {
      b.button.fsState ^= TBSTATE_CHECKED;
    }
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  // Comes last because the handler may change or delete buttons; b refers into the vector and must
  // not be used after this.
  SendMessage(notifyTarget(hwnd, s), WM_COMMAND, MAKEWPARAM(b.button.idCommand, BN_CLICKED_CODE), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT CALLBACK toolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Toolbar* ps = controlState<Toolbar>(hwnd, message);
  if (!ps) return DefWindowProc(hwnd, message, wParam, lParam);
  Toolbar& s = *ps;
  const int command = static_cast<int>(wParam);
  // Looked up for each message, though wParam is a command id only for some; the cases that take a
  // position use wParam directly.
  const int index = commandIndex(s, command);
  // Sets or clears one state bit of the button with the given command. An unknown command returns
  // FALSE and changes nothing.
  auto stateBit = [&](BYTE bit, BOOL on) -> LRESULT {
    if (index < 0) return FALSE;
    BYTE& state = s.buttons[static_cast<size_t>(index)].button.fsState;
    state = on ? (state | bit) : (state & ~bit);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  };
  // Tells an unknown command, -1, apart from a cleared bit, 0; a caller that tests for nonzero
  // would take the former as set.
  auto hasBit = [&](BYTE bit) -> LRESULT {
    if (index < 0) return -1;
    return (s.buttons[static_cast<size_t>(index)].button.fsState & bit) ? TRUE : FALSE;
  };
  switch (message) {
    case WM_CREATE:
      if (GetWindowLong(hwnd, GWL_STYLE) & TBSTYLE_TOOLTIPS)
        s.tooltips = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, hwnd, nullptr,
                                    nullptr, nullptr);
      return 0;
    case WM_DESTROY:
      // Destroys the tooltip held at this moment, whether made in WM_CREATE or handed over by
      // TB_SETTOOLTIPS. The members are cleared afterwards, so a late message does not use dead
      // handles.
      if (s.tooltips) DestroyWindow(s.tooltips);
      if (s.ownImages) ImageList_Destroy(s.ownImages);
      s.tooltips = nullptr;
      s.ownImages = nullptr;
      return 0;
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_ENABLEBUTTON: return stateBit(TBSTATE_ENABLED, LOWORD(lParam));
    case TB_CHECKBUTTON: return stateBit(TBSTATE_CHECKED, LOWORD(lParam));
    case TB_PRESSBUTTON: return stateBit(TBSTATE_PRESSED, LOWORD(lParam));
    case TB_HIDEBUTTON: return stateBit(TBSTATE_HIDDEN, LOWORD(lParam));
    case TB_INDETERMINATE: return stateBit(TBSTATE_INDETERMINATE, LOWORD(lParam));
    case TB_ISBUTTONENABLED: return hasBit(TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED: return hasBit(TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED: return hasBit(TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN: return hasBit(TBSTATE_HIDDEN);
    case TB_GETSTATE: return index < 0 ? -1 : s.buttons[static_cast<size_t>(index)].button.fsState;
    case TB_SETSTATE:
      if (index < 0) return FALSE;
      s.buttons[static_cast<size_t>(index)].button.fsState = static_cast<BYTE>(LOWORD(lParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TB_ADDBITMAP: {
      auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
      if (!add) return -1;
      // With an instance, nID is a resource id and the bitmap is loaded here; without one, nID is
      // itself a bitmap handle that stays the caller's. That is why only the loaded bitmap is
      // deleted below, once the image list has its own copy.
      HBITMAP bitmap = add->hInst ? static_cast<HBITMAP>(LoadImage(add->hInst, MAKEINTRESOURCE(add->nID), IMAGE_BITMAP, 0, 0, 0))
                                  : reinterpret_cast<HBITMAP>(add->nID);
      if (!bitmap) return -1;
      // Made on first use with the bitmap size of that moment, so TB_SETBITMAPSIZE has to come
      // before the first TB_ADDBITMAP to have an effect on it.
      if (!s.ownImages) s.ownImages = ImageList_Create(s.bitmapSize.cx, s.bitmapSize.cy, ILC_COLOR24 | ILC_MASK, 8, 8);
      // Pixels of this light grey become transparent. The returned index of the first new image is
      // what a button's iBitmap refers to.
      const int first = ImageList_AddMasked(s.ownImages, bitmap, RGB(192, 192, 192));
      if (add->hInst) DeleteObject(bitmap);
      return first;
    }
    case TB_ADDSTRING: {
      // The size before adding is the index of the first new string, which the caller puts into
      // iString.
      const int first = static_cast<int>(s.strings.size());
      if (wParam) {
        char buffer[512] = {};
        LoadString(reinterpret_cast<HINSTANCE>(wParam), static_cast<UINT>(lParam), buffer, sizeof buffer);
        s.strings.emplace_back(buffer);
      } else if (lParam) {
        // A run of NUL-ended strings, ended by an empty one.
        for (auto* p = reinterpret_cast<LPCSTR>(lParam); *p; p += strlen(p) + 1) s.strings.emplace_back(p);
      }
      return first;
    }
    case TB_ADDBUTTONS:
      insertButtons(hwnd, s, static_cast<int>(s.buttons.size()), reinterpret_cast<const TBBUTTON*>(lParam), static_cast<int>(wParam));
      return TRUE;
    case TB_INSERTBUTTON:
      if (!lParam) return FALSE;
      insertButtons(hwnd, s, static_cast<int>(wParam), reinterpret_cast<const TBBUTTON*>(lParam), 1);
      return TRUE;
    case TB_DELETEBUTTON:
      if (wParam >= s.buttons.size()) return FALSE;
      if (s.tooltips) {
        // Must be built before the button is erased, as the command id that names the tool is read
        // from it.
        TOOLINFOA ti{sizeof ti, 0, hwnd, static_cast<UINT_PTR>(s.buttons[wParam].button.idCommand), {}, nullptr, nullptr, 0, nullptr};
        SendMessage(s.tooltips, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
      }
      s.buttons.erase(s.buttons.begin() + static_cast<long>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TB_GETBUTTON:
      if (wParam >= s.buttons.size() || !lParam) return FALSE;
      *reinterpret_cast<TBBUTTON*>(lParam) = s.buttons[wParam].button;
      return TRUE;
    case TB_BUTTONCOUNT: return static_cast<LRESULT>(s.buttons.size());
    case TB_COMMANDTOINDEX: return index;
    case TB_GETITEMRECT:
      if (wParam >= s.buttons.size() || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = buttonRect(s, static_cast<int>(wParam));
      return TRUE;
    case TB_GETRECT:
      if (index < 0 || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = buttonRect(s, index);
      return TRUE;
    case TB_SETBUTTONSIZE: s.buttonSize = SIZE{LOWORD(lParam), HIWORD(lParam)}; return TRUE;
    case TB_GETBUTTONSIZE: return MAKELRESULT(s.buttonSize.cx, s.buttonSize.cy);
    case TB_SETBITMAPSIZE: s.bitmapSize = SIZE{LOWORD(lParam), HIWORD(lParam)}; return TRUE;
    case TB_AUTOSIZE: {
      // With CCS_NORESIZE the owner places the bar itself. Otherwise it goes to the top of the
      // parent at full width, with a height of the button plus 4, so 26 by default.
      if (GetWindowLong(hwnd, GWL_STYLE) & CCS_NORESIZE) return 0;
      RECT parent;
      GetClientRect(GetParent(hwnd), &parent);
      SetWindowPos(hwnd, nullptr, 0, 0, parent.right, s.buttonSize.cy + 4, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s.tooltips);
    case TB_SETTOOLTIPS: s.tooltips = reinterpret_cast<HWND>(wParam); return 0;
    case 0x0400 + 37 /* TB_SETPARENT */: {
      // Returns the window that was really in use, which is the parent if none had been set. A
      // null wParam goes back to the parent.
      HWND old = notifyTarget(hwnd, s);
      s.notifyWindow = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lParam);
      // The bitmap size follows the images of the new list, replacing what TB_SETBITMAPSIZE had
      // set.
      if (s.images) ImageList_GetIconSize(s.images, reinterpret_cast<int*>(&s.bitmapSize.cx), reinterpret_cast<int*>(&s.bitmapSize.cy));
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(s.images ? s.images : s.ownImages);
    case TB_SETHOTIMAGELIST: {
      HIMAGELIST old = s.hotImages;
      s.hotImages = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_SETDISABLEDIMAGELIST: {
      HIMAGELIST old = s.disabledImages;
      s.disabledImages = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_SETSTYLE: SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(lParam)); return 0;
    case TB_GETSTYLE: return GetWindowLong(hwnd, GWL_STYLE);
    case TB_SETEXTENDEDSTYLE: {
      const DWORD old = s.extendedStyle;
      s.extendedStyle = static_cast<DWORD>(lParam);
      return old;
    }
    case TB_GETEXTENDEDSTYLE: return s.extendedStyle;
    case TB_HITTEST: {
      const POINT pt = *reinterpret_cast<const POINT*>(lParam);
      for (int i = 0; i < static_cast<int>(s.buttons.size()); ++i) {
        RECT r = buttonRect(s, i);
        // A separator is reported as a negative number made from its index: separator 2 gives -3.
        // A point outside the buttons gives minus the count minus one, so -6 for five buttons,
        // which no separator can produce.
        if (PtInRect(&r, pt)) return (s.buttons[static_cast<size_t>(i)].button.fsStyle & TBSTYLE_SEP) ? -i - 1 : i;
      }
      return -static_cast<LRESULT>(s.buttons.size()) - 1;
    }
    case WM_LBUTTONDOWN: {
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (int i = 0; i < static_cast<int>(s.buttons.size()); ++i) {
        RECT r = buttonRect(s, i);
        const TBBUTTON& b = s.buttons[static_cast<size_t>(i)].button;
        if (!PtInRect(&r, pt) || (b.fsStyle & TBSTYLE_SEP) || !(b.fsState & TBSTATE_ENABLED)) continue;
        // A drop-down button only notifies, with its rectangle so that the owner can place a menu;
        // it is not pressed or captured and sends no WM_COMMAND.
        if (b.fsStyle & TBSTYLE_DROPDOWN) {
          NMTOOLBARA nm{};
          nm.iItem = b.idCommand;
          nm.tbButton = b;
          nm.rcButton = r;
          nm.hdr.hwndFrom = hwnd;
          nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
          nm.hdr.code = TBN_DROPDOWN;
          SendMessage(notifyTarget(hwnd, s), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
          return 0;
        }
        s.pressed = i;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      // Taken and cleared before anything is sent, so the press is over by the time the command
      // handler runs.
      const int pressed = s.pressed;
      s.pressed = -1;
      if (GetCapture() == hwnd) ReleaseCapture();
      // The index is tested again because buttons may have been deleted since the press.
      if (pressed < 0 || pressed >= static_cast<int>(s.buttons.size())) return 0;
      RECT r = buttonRect(s, pressed);
      InvalidateRect(hwnd, nullptr, TRUE);
      // Releasing outside the button cancels the click; the repaint above has already let it
      // spring back.
      if (PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) clickButton(hwnd, s, pressed);
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN:
      if (s.tooltips) {
        // The toolbar relays by itself, since its tools are added without TTF_SUBCLASS. pt stays
        // zero, as relay works from the client coordinates in lParam.
        MSG m{hwnd, message, wParam, lParam, GetMessageTime(), {}};
        SendMessage(s.tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
      }
      return 0;
    case WM_NOTIFY: {
      // The tooltip asks for a button's text: the owner of the commands answers.
      auto* h = reinterpret_cast<NMHDR*>(lParam);
      // Tools name the toolbar as their window, so the tooltip's messages arrive here, TTN_SHOW
      // and TTN_POP included. They are passed on unchanged, and the owner writes its answer into
      // the same struct.
      if (h && h->hwndFrom == s.tooltips) return SendMessage(notifyTarget(hwnd, s), WM_NOTIFY, wParam, lParam);
      return 0;
    }
    case WM_SETFONT: s.font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_PAINT: paintToolbar(hwnd, s); return 0;
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers one class with an arrow cursor. CS_GLOBALCLASS makes it available to every module of
// the process and not just the one that registers it.
void registerOne(LPCSTR name, WNDPROC proc, UINT style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW) {
  WNDCLASSA wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  // Reserves one pointer-sized slot in each window, the one at offset 0 that stateOf reads.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

}  // namespace

namespace tomelo::gui {

// May be called repeatedly and from several threads: call_once runs the registration a single
// time, and other callers wait until it is finished.
void RegisterCommonControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterBasicControls();
    registerScrollBarClass();
    registerListClasses();
    registerTreeViewClass();
    registerListViewClass();
    registerOne(WC_TABCONTROL, tabProc);
    // The explicit style replaces the default one. CS_SAVEBITS lets the system restore what a
    // short-lived tip covered without repainting the windows below.
    registerOne(TOOLTIPS_CLASS, tooltipProc, CS_SAVEBITS);
    registerOne(PROGRESS_CLASS, progressProc);
    registerOne(WC_HEADER, headerProc);
    registerOne(TOOLBARCLASSNAME, toolbarProc);
    registerAnimateClass();
    registerOne(UPDOWN_CLASS, tomelo::gui::UpDownProc);
    registerOne(DATETIMEPICK_CLASS, tomelo::gui::DateTimePickProc);
  });
}

// Fills in the common header and sends it to the control's parent, returning the parent's answer.
// For a larger notification struct the caller passes its first member, so that the parent can cast
// the pointer back to the whole struct. The struct needs to live only for the call, as SendMessage
// waits for the answer.
LRESULT sendNotify(HWND control, UINT code, NMHDR* header) {
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = code;
  return SendMessage(GetParent(control), WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

}  // namespace tomelo::gui

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // A wrong size is refused before anything else in the struct is used. The requested set of
  // classes is not consulted: a valid call registers them all.
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  tomelo::gui::RegisterCommonControls();
  return TRUE;
}

void InitCommonControls() { tomelo::gui::RegisterCommonControls(); }

// Affects later changes of the drop style only; tab controls that already have the bit are not
// reported to a new registrar. The pointer is atomic, so it may be set while tab controls run on
// another thread, and null switches the calls off.
void tomelo::gui::SetTabDropRegistrar(TabDropRegistrar registrar) { gTabDropRegistrar = registrar; }
