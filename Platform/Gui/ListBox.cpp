// The list box and the combo box (simple, drop-down, drop-down list), drawn by us, sharing one model of items.
#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Dialog.h"

namespace {

// Registers the list box and combo box window classes and answers their messages, with a list
// model in memory behind each window. A window's first extra slot points to its state and the
// second to a heap cell with its font; WM_NCCREATE makes both and WM_NCDESTROY frees them. Both
// window procedures first offer a message to a shared handler for item messages, then go through
// their own switch. A drop-down combo opens a real list box as a pop-up, copies its items into it,
// and takes the pick back through WM_COMMAND. Changes by the user are reported to the parent as
// notification codes, while selections set by LB_SETCURSEL or CB_SETCURSEL are silent.
constexpr WORD kLbnSelChange = 1, kLbnDblClk = 2, kLbnSetFocus = 4, kLbnKillFocus = 5;
constexpr WORD kCbnSelChange = 1, kCbnDblClk = 2, kCbnSetFocus = 3, kCbnKillFocus = 4, kCbnEditChange = 5,
               kCbnEditUpdate = 6, kCbnDropDown = 7, kCbnCloseUp = 8, kCbnSelEndOk = 9;
constexpr int kEditId = 1001;
constexpr WORD EN_SETFOCUS_CODE = 0x0100, EN_KILLFOCUS_CODE = 0x0200, EN_CHANGE_CODE = 0x0300, EN_UPDATE_CODE = 0x0400;

struct ListItem {
  std::string text;
  // The caller's value for the item. In an owner-drawn list without strings it is the item itself,
  // and `text` stays empty.
  LPARAM data = 0;
  // What paintList highlights. Combo boxes leave it alone in their own model and go by `current`.
  bool selected = false;
};

// Searches compare without regard to case (ASCII folding on UTF-8 keeps other letters exact).
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  // An empty prefix matches any text, so such a search ends at the first item it looks at.
  return strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// The items and the view state of one control. Indexes shift as items come and go, so insert and
// remove correct `current`, and remove also keeps `top` in range.
struct ListModel {
  std::vector<ListItem> items;
  // The selected item, -1 for none. A combo sets it to -2 for a moment to make comboSelect run in
  // full.
  int current = -1;
  // The first row shown. Painting, hit testing and LB_GETITEMRECT all count rows from it.
  int top = 0;
  // The fixed end of a Shift range in an extended-selection list, -1 until a plain or Ctrl pick or
  // LB_SETANCHORINDEX sets it.
  int anchor = -1;
  // Where the keys start from in a multiple-selection list, since `current` does not follow each
  // move there.
  int caret = 0;
  int itemHeight = 16;
  bool sorted = false;
  bool hasStrings = true;
  bool scrollBar = false;      // made with WS_VSCROLL: the bar follows the items
  bool keepScrollBar = false;  // LBS_DISABLENOSCROLL: shown disabled when every item fits

  // Index -1 appends, and an index equal to the count does too. Returns the index the item got, or
  // LB_ERR when out of range. `sorted` is not looked at here; add does the sorting.
  int insert(int at, const std::string& text, LPARAM data) {
    if (at < -1 || at > static_cast<int>(items.size())) return LB_ERR;
    if (at == -1) at = static_cast<int>(items.size());
    items.insert(items.begin() + at, ListItem{text, data, false});
    // The selection stays on the same item: with item 2 current, an insert at 0, 1 or 2 makes it
    // 3.
    if (current >= at) ++current;
    return at;
  }
  int add(const std::string& text, LPARAM data) {
    int at = static_cast<int>(items.size());
    if (sorted) {
      // upper_bound puts a new text after those equal to it: "Apple" added to "apple", "pear"
      // lands at 1. The search relies on the items being in this case-blind order already.
      at = static_cast<int>(std::upper_bound(items.begin(), items.end(), text, [](const std::string& t, const ListItem& i) {
                              return strcasecmp(t.c_str(), i.text.c_str()) < 0;
                            }) - items.begin());
    }
    return insert(at, text, data);
  }
  // Returns how many items are left, or LB_ERR for a bad index. Removing the current item leaves
  // none current.
  int remove(int at) {
    if (at < 0 || at >= static_cast<int>(items.size())) return LB_ERR;
    items.erase(items.begin() + at);
    if (current == at) current = -1;
    else if (current > at) --current;
    // Keeps `top` on an existing row, or at 0 when the list is empty: with 5 items and top 4,
    // removing one gives top 3.
    top = std::min(top, std::max(0, static_cast<int>(items.size()) - 1));
    return static_cast<int>(items.size());
  }
  // The first item after `after` (-1: from the start) that matches, wrapping round once.
  int find(int after, const std::string& text, bool exact) const {
    const int n = static_cast<int>(items.size());
    if (n == 0) return LB_ERR;
    // An index out of range starts at the first item. With 4 items and `after` 2 the order is 3,
    // 0, 1, 2, so the item searched from comes last and can still match. For the last item `start`
    // equals n, and the modulo below brings it to 0.
    const int start = (after < -1 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
      const int i = (start + k) % n;
      const std::string& t = items[static_cast<size_t>(i)].text;
      if (exact ? strcasecmp(t.c_str(), text.c_str()) == 0 : startsWithNoCase(t, text)) return i;
    }
    return LB_ERR;
  }
  bool valid(int i) const { return i >= 0 && i < static_cast<int>(items.size()); }
};

// For list boxes only, as a combo keeps a Combo in the same slot. Null before WM_NCCREATE has made
// the model and after WM_NCDESTROY has freed it.
ListModel* modelOf(HWND hwnd) { return reinterpret_cast<ListModel*>(GetWindowLongPtr(hwnd, 0)); }

// Returns the length without the terminating zero, and with a null `out` only that. The caller's
// buffer must have room for the length plus one, since no size is passed. Items without strings
// give the bytes of their data value instead.
LRESULT copyText(const ListModel& m, int i, LPSTR out) {
  if (!m.valid(i)) return LB_ERR;
  const ListItem& item = m.items[static_cast<size_t>(i)];
  if (!m.hasStrings) {
    if (out) memcpy(out, &item.data, sizeof item.data);
    return sizeof item.data;
  }
  if (out) memcpy(out, item.text.c_str(), item.text.size() + 1);
  return static_cast<LRESULT>(item.text.size());
}

// Messages of the item model that list and combo boxes answer alike (their codes differ).
struct ModelCodes {
  // Both tables below fill these by position, so a code added here needs its place in each of
  // them.
  UINT add, insert, remove, reset, count, getText, getTextLen, find, findExact, getData, setData, getCur;
};
constexpr ModelCodes kListCodes{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
                                LB_GETTEXT, LB_GETTEXTLEN, LB_FINDSTRING, LB_FINDSTRINGEXACT, LB_GETITEMDATA,
                                LB_SETITEMDATA, LB_GETCURSEL};
constexpr ModelCodes kComboCodes{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
                                 CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_FINDSTRING, CB_FINDSTRINGEXACT, CB_GETITEMDATA,
                                 CB_SETITEMDATA, CB_GETCURSEL};

// Returns true when the message was one of the codes in `c`, with the answer in `result`; false
// leaves it to the caller's own switch. Combos get the LB_ERR results too, which works because
// CB_ERR has the same value, -1.
bool modelMessage(HWND owner, ListModel& m, const ModelCodes& c, UINT message, WPARAM wParam, LPARAM lParam,
                  LRESULT& result) {
  // Without strings lParam is a plain value and must not be read as a pointer.
  auto textArg = [&] { return m.hasStrings && lParam ? std::string(reinterpret_cast<LPCSTR>(lParam)) : std::string(); };
  // Going through the signed INT_PTR keeps a -1 passed as WPARAM a -1, which insert and find give
  // a meaning of its own.
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  if (message == c.add) result = m.add(textArg(), m.hasStrings ? 0 : lParam);
  else if (message == c.insert) result = m.insert(index, textArg(), m.hasStrings ? 0 : lParam);
  else if (message == c.remove) {
    if (m.valid(index)) {
      // The parent of an owner-drawn control hears of the item before it is erased, while its data
      // is still in the model, so that it can release what the data refers to. A bad index sends
      // nothing, and remove answers LB_ERR.
      UINT id = static_cast<UINT>(GetDlgCtrlID(owner));
      DELETEITEMSTRUCT d{c.add == LB_ADDSTRING ? static_cast<UINT>(ODT_LISTBOX) : static_cast<UINT>(ODT_COMBOBOX), id,
                         static_cast<UINT>(index), owner, static_cast<ULONG_PTR>(m.items[static_cast<size_t>(index)].data)};
      // The owner-draw bits of list and combo styles have the same values, so one test serves
      // both.
      if (GetWindowLong(owner, GWL_STYLE) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))
        SendMessage(GetParent(owner), WM_DELETEITEM, id, reinterpret_cast<LPARAM>(&d));
    }
    result = m.remove(index);
  } else if (message == c.reset) {
    m.items.clear();
    m.current = -1;
    m.top = 0;
    result = 0;
  } else if (message == c.count) result = static_cast<LRESULT>(m.items.size());
  else if (message == c.getText) result = copyText(m, index, reinterpret_cast<LPSTR>(lParam));
  else if (message == c.getTextLen) result = m.valid(index) ? (m.hasStrings ? static_cast<LRESULT>(m.items[static_cast<size_t>(index)].text.size()) : static_cast<LRESULT>(sizeof(LPARAM))) : LB_ERR;
  else if (message == c.find || message == c.findExact) {
    // Items without strings are matched by their data value; the lowest matching index is the
    // answer.
    if (!m.hasStrings) {
      result = LB_ERR;
      for (size_t i = 0; i < m.items.size(); ++i)
        if (m.items[i].data == lParam) { result = static_cast<LRESULT>(i); break; }
    } else {
      result = m.find(index, textArg(), message == c.findExact);
    }
  } else if (message == c.getData) result = m.valid(index) ? m.items[static_cast<size_t>(index)].data : LB_ERR;
  else if (message == c.setData) {
    if (!m.valid(index)) result = LB_ERR;
    else {
      m.items[static_cast<size_t>(index)].data = lParam;
      result = 0;
    }
  } else if (message == c.getCur) result = m.current;
  else return false;
  if (message == c.add || message == c.insert || message == c.remove || message == c.reset) InvalidateRect(owner, nullptr, TRUE);
  return true;
}

// The drop-down list of a combo box is a popup, owned by the combo's top-level window: it reports to the combo.
constexpr char kComboProp[] = "tomelo.combo";

// Sends WM_COMMAND with the control's id in the low word and the code in the high word.
// SendMessage returns after the receiver has handled it, so the receiver may have changed or
// destroyed this window by then.
void notifyParent(HWND hwnd, WORD code) {
  HWND target = static_cast<HWND>(GetProp(hwnd, kComboProp));
  SendMessage(target ? target : GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// The font of either control, as a reference that WM_SETFONT can assign to. Before the cell exists
// and after it is freed the reference is to a per-thread stand-by, so callers need no null check.
HFONT& fontSlot(HWND hwnd) {
  static thread_local HFONT dummy = nullptr;
  auto* slot = reinterpret_cast<HFONT*>(GetWindowLongPtr(hwnd, sizeof(LONG_PTR)));
  return slot ? *slot : dummy;
}

// ---- list box ----

bool multiple(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// Whole rows only, and at least 1, so that paging moves even in a very low window: 100 pixels at
// 16 a row give 6.
int visibleRows(HWND hwnd, const ListModel& m) {
  RECT r;
  GetClientRect(hwnd, &r);
  return std::max(1, static_cast<int>(r.bottom - r.top) / std::max(1, m.itemHeight));
}

// Scrolls no further than needed. With 6 rows and top 0, item 9 gives top 4, so that rows 4 to 9
// show and item 9 is the last.
void ensureVisible(HWND hwnd, ListModel& m, int i) {
  if (!m.valid(i)) return;
  const int rows = visibleRows(hwnd, m);
  if (i < m.top) m.top = i;
  else if (i >= m.top + rows) m.top = i - rows + 1;
}

// Makes `i` the one selected item, or clears the selection for an invalid index. It sends no
// notification; userSelect adds that for the user's picks.
void selectOne(HWND hwnd, ListModel& m, int i) {
  for (auto& item : m.items) item.selected = false;
  m.current = m.valid(i) ? i : -1;
  if (m.valid(i)) {
    m.items[static_cast<size_t>(i)].selected = true;
    m.caret = i;
    ensureVisible(hwnd, m, i);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

int itemAt(HWND hwnd, const ListModel& m, int y) {
  // Needed because division rounds toward zero: at 16 a row, y = -5 would give row 0 and hit the
  // top item.
  if (y < 0) return -1;
  // With top 4 and 16 a row, y = 40 is item 4 + 2 = 6. Past the last item the result is -1.
  const int i = m.top + y / std::max(1, m.itemHeight);
  (void)hwnd;
  return m.valid(i) ? i : -1;
}

// A pick by mouse or key, handled by the selection style: LBS_MULTIPLESEL toggles the item,
// LBS_EXTENDEDSEL follows Ctrl and Shift, and otherwise the item becomes the one selected. An
// invalid index, as from a click below the last item, does nothing.
void userSelect(HWND hwnd, ListModel& m, int i, bool ctrl, bool shift) {
  if (!m.valid(i)) return;
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  if (style & LBS_NOSEL) return;
  if (style & LBS_MULTIPLESEL) {
    m.items[static_cast<size_t>(i)].selected = !m.items[static_cast<size_t>(i)].selected;
    m.caret = i;
  } else if (style & LBS_EXTENDEDSEL) {
    // Shift selects from the anchor to the item, and Ctrl with it keeps what was selected outside.
    // The anchor does not move: from anchor 2, a pick of 5 selects 2 to 5, and a following pick of
    // 1 selects 1 to 2.
    if (shift && m.valid(m.anchor)) {
      if (!ctrl) for (auto& item : m.items) item.selected = false;
      for (int k = std::min(m.anchor, i); k <= std::max(m.anchor, i); ++k) m.items[static_cast<size_t>(k)].selected = true;
    } else if (ctrl) {
      m.items[static_cast<size_t>(i)].selected = !m.items[static_cast<size_t>(i)].selected;
      m.anchor = i;
    } else {
      for (auto& item : m.items) item.selected = false;
      m.items[static_cast<size_t>(i)].selected = true;
      m.anchor = i;
    }
    m.caret = i;
    m.current = i;
  } else {
    if (m.current == i) return;
    selectOne(hwnd, m, i);
  }
  ensureVisible(hwnd, m, i);
  InvalidateRect(hwnd, nullptr, TRUE);
  // This must stay the last step. When the list is a combo's pop-up, the combo answers by
  // destroying it, and `m` is freed before notifyParent returns.
  if (style & LBS_NOTIFY) notifyParent(hwnd, kLbnSelChange);
}

void paintList(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  ListModel& m = *modelOf(hwnd);
  RECT r;
  GetClientRect(hwnd, &r);
  // The parent may supply the background brush; without one the system window colour is used. The
  // brush is not deleted here.
  auto brush = reinterpret_cast<HBRUSH>(SendMessage(GetParent(hwnd), WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                    reinterpret_cast<LPARAM>(hwnd)));
  FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ oldFont = fontSlot(hwnd) ? SelectObject(dc, fontSlot(hwnd)) : nullptr;
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  // Lets the highlight bar or the parent's brush show behind the letters.
  SetBkMode(dc, TRANSPARENT);
  // A row cut off at the bottom is drawn as well: in 100 pixels at 16 a row the seventh starts at
  // 96, though visibleRows counts 6.
  for (int i = m.top, y = 0; m.valid(i) && y < r.bottom; ++i, y += m.itemHeight) {
    const ListItem& item = m.items[static_cast<size_t>(i)];
    RECT row{0, y, r.right, y + m.itemHeight};
    if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
      // The parent draws the whole row itself, selected look included, in this device context.
      DRAWITEMSTRUCT d{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                       static_cast<UINT>(item.selected ? ODS_SELECTED : 0), hwnd, dc, row, static_cast<ULONG_PTR>(item.data)};
      SendMessage(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&d));
      continue;
    }
    if (item.selected) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(item.selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = row;
    text.left += 2;
    DrawText(dc, item.text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  // The control's font must not stay selected when the device context is given back.
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

// The vertical bar of a list made with one: the items against the rows that show, the top item as the position.
void syncScrollBar(HWND hwnd, const ListModel& m) {
  if (!m.scrollBar) return;
  const int n = static_cast<int>(m.items.size());
  // With the last index as the maximum and the visible rows as the page, the thumb stops at n -
  // rows: 20 items and 6 rows give range 0 to 19, page 6 and last position 14, the same limit as
  // in scrollList.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | (m.keepScrollBar ? SIF_DISABLENOSCROLL : 0u), 0,
                std::max(0, n - 1), static_cast<UINT>(visibleRows(hwnd, m)), m.top, 0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Works out the new top row from the scroll code, then limits it so that the last page stays full.
// The bar itself is moved by listBoxProc, which sees that `top` changed.
void scrollList(HWND hwnd, ListModel& m, WPARAM wParam) {
  const int n = static_cast<int>(m.items.size());
  const int rows = visibleRows(hwnd, m);
  int top = m.top;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= rows; break;
    case SB_PAGEDOWN: top += rows; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = HIWORD(wParam); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = n; break;
    default: return;
  }
  // SB_BOTTOM and steps past either end rely on this. A list shorter than the window stays at 0.
  top = std::clamp(top, 0, std::max(0, n - rows));
  if (top == m.top) return;
  m.top = top;
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT listBoxMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Wraps listBoxMessage to compare the item count and top row before and after. The model must be
// fetched again afterwards, because the message may have freed it: WM_NCDESTROY does, and so does
// a pick that makes a combo close its pop-up.
LRESULT CALLBACK listBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const ListModel* before = modelOf(hwnd);
  const size_t count = before ? before->items.size() : 0;
  const int top = before ? before->top : 0;
  const LRESULT result = listBoxMessage(hwnd, message, wParam, lParam);
  // Whatever changed the items, the top or the size, the bar follows.
  if (const ListModel* m = modelOf(hwnd); m && (message == WM_CREATE || message == WM_SIZE || m->items.size() != count || m->top != top))
    syncScrollBar(hwnd, *m);
  return result;
}

// Makes the model at WM_NCCREATE, then tries the shared item messages before the list's own. Until
// the model exists each other message goes to DefWindowProc.
LRESULT listBoxMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListModel* pm = modelOf(hwnd);
  if (!pm) {
    if (message != WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
    const LONG style = reinterpret_cast<CREATESTRUCT*>(lParam)->style;
    pm = new ListModel;
    pm->scrollBar = (style & WS_VSCROLL) != 0;
    pm->keepScrollBar = (style & LBS_DISABLENOSCROLL) != 0;
    pm->sorted = (style & LBS_SORT) != 0;
    // An owner-drawn list holds bare values unless LBS_HASSTRINGS is given; other lists hold
    // strings.
    pm->hasStrings = !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS);
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(pm));
    SetWindowLongPtr(hwnd, sizeof(LONG_PTR), reinterpret_cast<LONG_PTR>(new HFONT(nullptr)));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  ListModel& m = *pm;
  LRESULT result = 0;
  if (modelMessage(hwnd, m, kListCodes, message, wParam, lParam, result)) return result;
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case WM_CREATE:
      if (GetWindowLong(hwnd, GWL_STYLE) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        // The parent is asked once, at creation, and is offered the default height. An answer of 0
        // keeps it.
        MEASUREITEMSTRUCT mi{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, 0, static_cast<UINT>(m.itemHeight), 0};
        SendMessage(GetParent(hwnd), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
        if (mi.itemHeight) m.itemHeight = static_cast<int>(mi.itemHeight);
      }
      return 0;
    // Only for single selection. An index such as -1 clears the selection and returns LB_ERR.
    case LB_SETCURSEL:
      if (multiple(hwnd)) return LB_ERR;
      selectOne(hwnd, m, index);
      return m.valid(index) ? index : LB_ERR;
    case LB_SELECTSTRING: {
      const int i = m.find(index, lParam ? reinterpret_cast<LPCSTR>(lParam) : "", false);
      if (i == LB_ERR) return LB_ERR;
      if (multiple(hwnd)) m.items[static_cast<size_t>(i)].selected = true;
      else selectOne(hwnd, m, i);
      return i;
    }
    case LB_SETSEL: {
      if (!multiple(hwnd)) return LB_ERR;
      const int i = static_cast<int>(lParam);
      // Item -1 stands for the whole list.
      if (i == -1) for (auto& item : m.items) item.selected = wParam != 0;
      else if (m.valid(i)) m.items[static_cast<size_t>(i)].selected = wParam != 0;
      else return LB_ERR;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETSEL: return m.valid(index) ? (m.items[static_cast<size_t>(index)].selected ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT: {
      if (!multiple(hwnd)) return LB_ERR;
      return std::count_if(m.items.begin(), m.items.end(), [](const ListItem& i) { return i.selected; });
    }
    case LB_GETSELITEMS: {
      if (!multiple(hwnd)) return LB_ERR;
      auto* out = reinterpret_cast<LPINT>(lParam);
      int n = 0;
      // wParam, here `index`, is how many entries the caller's array holds, so the copy stops
      // there even if more items are selected.
      for (size_t i = 0; i < m.items.size() && n < index; ++i)
        if (m.items[i].selected) out[n++] = static_cast<int>(i);
      return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!multiple(hwnd)) return LB_ERR;
      int from = message == LB_SELITEMRANGE ? LOWORD(lParam) : index;
      int to = message == LB_SELITEMRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
      // The EX form has no on/off argument: the order of the two ends says it. First 2 and last 5
      // selects 2 to 5, first 5 and last 2 clears them. It must therefore be worked out before the
      // swap below.
      bool on = message == LB_SELITEMRANGE ? wParam != 0 : from <= to;
      if (from > to) std::swap(from, to);
      // The range is cut to the items that exist.
      for (int i = std::max(0, from); i <= to && m.valid(i); ++i) m.items[static_cast<size_t>(i)].selected = on;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETTOPINDEX: return m.top;
    case LB_SETTOPINDEX:
      if (!m.valid(index)) return LB_ERR;
      m.top = index;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETCARETINDEX: return m.caret;
    case LB_SETCARETINDEX: if (!m.valid(index)) return LB_ERR; m.caret = index; return 0;
    case LB_GETANCHORINDEX: return m.anchor;
    case LB_SETANCHORINDEX: if (!m.valid(index)) return LB_ERR; m.anchor = index; return 0;
    case LB_GETITEMHEIGHT: return m.itemHeight;
    case LB_SETITEMHEIGHT:
      // Accepts heights from 1 to 255; others leave the old height.
      if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
      m.itemHeight = LOWORD(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT: {
      if (!m.valid(index) || !lParam) return LB_ERR;
      RECT c;
      GetClientRect(hwnd, &c);
      // Rows scrolled off above get a negative position: item 1 with top 3 and 16 a row is at -32.
      const int y = (index - m.top) * m.itemHeight;
      *reinterpret_cast<LPRECT>(lParam) = RECT{0, y, c.right, y + m.itemHeight};
      return 0;
    }
    case LB_ITEMFROMPOINT: {
      RECT c;
      GetClientRect(hwnd, &c);
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int i = itemAt(hwnd, m, p.y);
      const bool outside = !PtInRect(&c, p) || i < 0;
      // The low word is the item and the high word is 1 when the point is outside the client area
      // or on no item. On no item the index is that of the last one, or 0 in an empty list.
      return MAKELRESULT(i < 0 ? std::max(0, static_cast<int>(m.items.size()) - 1) : i, outside ? 1 : 0);
    }
    case WM_LBUTTONDOWN: {
      // Focus moves before the pick. A combo that loses it to its own pop-up sees that in
      // WM_KILLFOCUS and keeps the list open for this click.
      SetFocus(hwnd);
      const int i = itemAt(hwnd, m, GET_Y_LPARAM(lParam));
      userSelect(hwnd, m, i, (wParam & MK_CONTROL) != 0, (wParam & MK_SHIFT) != 0);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (GetWindowLong(hwnd, GWL_STYLE) & LBS_NOTIFY) notifyParent(hwnd, kLbnDblClk);
      return 0;
    case WM_KEYDOWN: {
      // With nothing selected this is -1, from which Down as well as Up leads to item 0.
      int i = multiple(hwnd) ? m.caret : m.current;
      const int n = static_cast<int>(m.items.size());
      switch (wParam) {
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN: i = std::min(n - 1, i + 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        case VK_PRIOR: i = std::max(0, i - visibleRows(hwnd, m)); break;
        case VK_NEXT: i = std::min(n - 1, i + visibleRows(hwnd, m)); break;
        case VK_SPACE:
          if (GetWindowLong(hwnd, GWL_STYLE) & LBS_MULTIPLESEL) userSelect(hwnd, m, m.caret, false, false);
          return 0;
        default: return 0;
      }
      // In an empty list the cases above can leave `i` at -1 or 0, neither of which is an item.
      if (n == 0) return 0;
      // Here the keys move only the caret, and Space toggles the item it is on. In other lists
      // moving also selects.
      if (GetWindowLong(hwnd, GWL_STYLE) & LBS_MULTIPLESEL) {
        m.caret = i;
        ensureVisible(hwnd, m, i);
        InvalidateRect(hwnd, nullptr, TRUE);
      } else {
        userSelect(hwnd, m, i, false, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      }
      return 0;
    }
    case WM_VSCROLL: scrollList(hwnd, m, wParam); return 0;
    // Without this a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      if (GetWindowLong(hwnd, GWL_STYLE) & LBS_NOTIFY) notifyParent(hwnd, kLbnSetFocus);
      return 0;
    case WM_KILLFOCUS:
      if (GetWindowLong(hwnd, GWL_STYLE) & LBS_NOTIFY) notifyParent(hwnd, kLbnKillFocus);
      return 0;
    case WM_SETFONT:
      fontSlot(hwnd) = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(fontSlot(hwnd));
    case WM_PAINT: paintList(hwnd); return 0;
    // paintList fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY:
      // Frees the cell that holds the handle, not the font, which belongs to whoever set it.
      delete reinterpret_cast<HFONT*>(GetWindowLongPtr(hwnd, sizeof(LONG_PTR)));
      delete pm;
      // Clearing the slot matters: listBoxProc reads it again right after this message and must
      // find null, not the freed model.
      SetWindowLongPtr(hwnd, 0, 0);
      SetWindowLongPtr(hwnd, sizeof(LONG_PTR), 0);
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---- combo box ----

struct Combo {
  // The combo's own items. The pop-up works on a copy made each time it opens.
  ListModel model;
  HWND edit = nullptr;
  HWND dropped = nullptr;  // the popup list while the list is down
  // A least width for the list, which opens at least as wide as the combo.
  int droppedWidth = 0;
  int listHeight = 0;  // a drop-down's height beyond its field, as its template or SetWindowPos gave it
  bool extendedUi = false;
  bool showing = false;  // the edit takes a picked text: not an edit by the user
};

Combo* comboOf(HWND hwnd) { return reinterpret_cast<Combo*>(GetWindowLongPtr(hwnd, 0)); }
// The low two style bits hold the kind as a number (CBS_SIMPLE 1, CBS_DROPDOWN 2, CBS_DROPDOWNLIST
// 3), so compare the result; do not test it as flags.
UINT comboType(HWND hwnd) { return static_cast<UINT>(GetWindowLong(hwnd, GWL_STYLE)) & 3; }

// The window of a drop-down combo is its selection field only: the height a template or a caller gives is the
// field and its list together, and the list opens below the field as a pop-up. A window of the whole height
// would cover (and take the clicks of) the controls laid out under the closed combo.
int comboFieldHeight(const Combo& c) { return std::max(c.model.itemHeight + 6, 20); }
// Up to eight rows, within the height the combo was given for its list.
int comboListHeight(const Combo& c) {
  // At 16 a row, 3 items give 3 * 16 + 2 = 50, and 20 items stop at eight rows, 130. A given list
  // height of 100 cuts the latter to 100, while one of no more than a row is ignored.
  const int rows = std::clamp(static_cast<int>(c.model.items.size()), 1, 8);
  const int height = rows * c.model.itemHeight + 2;
  return c.listHeight > c.model.itemHeight ? std::min(height, c.listHeight) : height;
}

// Puts the current item's text, or none, in the edit, or in the combo's own window text when it
// has no edit. SetWindowText makes the edit report a change at once, so `showing` must be set
// around it for WM_COMMAND to drop that report.
void comboShowText(HWND hwnd, Combo& c) {
  const std::string text = c.model.valid(c.model.current) ? c.model.items[static_cast<size_t>(c.model.current)].text : "";
  c.showing = true;
  if (c.edit) SetWindowText(c.edit, text.c_str());
  else DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  c.showing = false;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// `ok` only chooses which notice the parent gets, picked or cancelled; the selection is not
// touched here. Does nothing when no list is down.
void closeUp(HWND hwnd, Combo& c, bool ok) {
  if (!c.dropped) return;
  HWND list = c.dropped;
  // Cleared before the window goes, so that focus or other messages arriving during DestroyWindow
  // find no open list and do not close it twice.
  c.dropped = nullptr;
  DestroyWindow(list);
  notifyParent(hwnd, ok ? kCbnSelEndOk : 10 /* CBN_SELENDCANCEL */);
  notifyParent(hwnd, kCbnCloseUp);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void dropDown(HWND hwnd, Combo& c) {
  if (c.dropped || comboType(hwnd) == CBS_SIMPLE) return;
  // Sent before anything is measured or copied, so a parent that fills the combo in answer to it
  // gets its new items into this list.
  notifyParent(hwnd, kCbnDropDown);
  RECT r;
  GetWindowRect(hwnd, &r);
  const int width = std::max(c.droppedWidth, static_cast<int>(r.right - r.left));
  const int height = comboListHeight(c);
  c.dropped = CreateWindowEx(WS_EX_TOOLWINDOW, "ListBox", "", WS_POPUP | WS_BORDER | LBS_NOTIFY, r.left, r.bottom, width,
                             height, hwnd, nullptr, nullptr, nullptr);
  if (!c.dropped) return;
  // Makes notifyParent in the pop-up report to this combo rather than to the window that owns the
  // pop-up.
  SetProp(c.dropped, kComboProp, hwnd);
  // The pop-up is made without LBS_SORT, so the items keep their order and a row in it has the
  // same index as in the combo.
  for (const ListItem& item : c.model.items) {
    const int i = static_cast<int>(SendMessage(c.dropped, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str())));
    SendMessage(c.dropped, LB_SETITEMDATA, static_cast<WPARAM>(i), item.data);
  }
  SendMessage(c.dropped, LB_SETCURSEL, static_cast<WPARAM>(c.model.current), 0);
  // Shown without being activated, so that opening the list does not take the focus from the
  // combo.
  ShowWindow(c.dropped, SW_SHOWNA);
}

// Index, field text and open list are all brought up to date before the parent is told, so a
// handler that asks for the selection gets the new one. An invalid index or the current one does
// nothing.
void comboSelect(HWND hwnd, Combo& c, int i, bool notify) {
  if (!c.model.valid(i) || i == c.model.current) return;
  c.model.current = i;
  comboShowText(hwnd, c);
  if (c.dropped) SendMessage(c.dropped, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  if (notify) notifyParent(hwnd, kCbnSelChange);
}

void paintCombo(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  Combo& c = *comboOf(hwnd);
  RECT r;
  GetClientRect(hwnd, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  const int button = GetSystemMetrics(SM_CXVSCROLL);
  if (comboType(hwnd) != CBS_SIMPLE) {
    RECT b{r.right - button - 2, r.top + 2, r.right - 2, r.bottom - 2};
    DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH | (c.dropped ? DFCS_PUSHED : 0));
  }
  // An edit child draws its own text; without one the combo draws the current item here.
  if (!c.edit) {
    HGDIOBJ oldFont = fontSlot(hwnd) ? SelectObject(dc, fontSlot(hwnd)) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    RECT text{r.left + 4, r.top, r.right - button - 4, r.bottom};
    if (c.model.valid(c.model.current))
      DrawText(dc, c.model.items[static_cast<size_t>(c.model.current)].text.c_str(), -1, &text,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (oldFont) SelectObject(dc, oldFont);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK comboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Combo* pc = comboOf(hwnd);
  if (!pc) {
    if (message != WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
    const LONG style = reinterpret_cast<CREATESTRUCT*>(lParam)->style;
    pc = new Combo;
    pc->model.sorted = (style & CBS_SORT) != 0;
    pc->model.hasStrings = !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(pc));
    SetWindowLongPtr(hwnd, sizeof(LONG_PTR), reinterpret_cast<LONG_PTR>(new HFONT(nullptr)));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  Combo& c = *pc;
  LRESULT result = 0;
  // These two can take the selected item away. The field is then emptied, since a removed current
  // item leaves `current` at -1.
  if (message == CB_RESETCONTENT || message == CB_DELETESTRING) {
    const int before = c.model.current;
    modelMessage(hwnd, c.model, kComboCodes, message, wParam, lParam, result);
    if (before != c.model.current) comboShowText(hwnd, c);
    return result;
  }
  if (modelMessage(hwnd, c.model, kComboCodes, message, wParam, lParam, result)) return result;
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case WM_CREATE: {
      if (comboType(hwnd) != CBS_SIMPLE) {
        const CREATESTRUCT* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        // Sets the size again so that WM_WINDOWPOSCHANGING below splits it into field and list
        // height. It must come before the edit is made, which is sized from the client area.
        if (cs->cy > comboFieldHeight(c))
          SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, cs->cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      // A drop-down list has no edit; the drawn text takes its place. The edit leaves room for the
      // button, which a simple combo does not have.
      if (comboType(hwnd) != CBS_DROPDOWNLIST) {
        RECT r;
        GetClientRect(hwnd, &r);
        const int button = comboType(hwnd) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL) + 2;
        const LONG style = GetWindowLong(hwnd, GWL_STYLE);
        c.edit = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0),
                                2, 2, std::max(0, static_cast<int>(r.right) - button - 4), std::max(0, static_cast<int>(r.bottom) - 4),
                                hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
      }
      return 0;
    }
    case CB_SETCURSEL:
      if (!c.model.valid(index)) {
        c.model.current = -1;
        comboShowText(hwnd, c);
        return CB_ERR;
      }
      c.model.current = -2;  // forces the text even when the index is unchanged
      comboSelect(hwnd, c, index, false);
      return index;
    case CB_SELECTSTRING: {
      const int i = c.model.find(index, lParam ? reinterpret_cast<LPCSTR>(lParam) : "", false);
      if (i == CB_ERR) return CB_ERR;
      // As in CB_SETCURSEL: otherwise comboSelect would return early when the match is already
      // current.
      c.model.current = -2;
      comboSelect(hwnd, c, i, false);
      return i;
    }
    case CB_SHOWDROPDOWN:
      if (wParam) dropDown(hwnd, c);
      else closeUp(hwnd, c, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return c.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT r;
      GetWindowRect(hwnd, &r);
      // Field and list together, computed from the items, so the answer is the same whether the
      // list is open or not.
      r.bottom += comboListHeight(c);
      *reinterpret_cast<LPRECT>(lParam) = r;
      return TRUE;
    }
    case CB_SETDROPPEDWIDTH: c.droppedWidth = index; return index;
    case CB_GETDROPPEDWIDTH: return c.droppedWidth;
    case CB_SETEXTENDEDUI: c.extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return c.extendedUi;
    case CB_GETITEMHEIGHT: return c.model.itemHeight;
    case CB_SETITEMHEIGHT:
      // A negative index is accepted without effect, as the field height is derived from the item
      // height.
      if (index >= 0) c.model.itemHeight = std::max(1, static_cast<int>(lParam));
      return 0;
    case CB_LIMITTEXT: if (c.edit) SendMessage(c.edit, EM_LIMITTEXT, wParam, 0); return TRUE;
    case CB_GETEDITSEL: return c.edit ? SendMessage(c.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!c.edit) return CB_ERR;
      // The signed casts keep an end given as -1 a -1, where the plain 16-bit word would reach the
      // edit as 65535.
      SendMessage(c.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))), static_cast<SHORT>(HIWORD(lParam)));
      return TRUE;
    case CB_GETTOPINDEX: return c.model.top;
    case CB_SETTOPINDEX: if (!c.model.valid(index)) return CB_ERR; c.model.top = index; return 0;
    // A combo with an edit has its text there, so the text messages go on to it; the others use
    // the window's own text.
    case WM_SETTEXT:
      if (c.edit) return SendMessage(c.edit, WM_SETTEXT, wParam, lParam);
      break;
    case WM_GETTEXT:
      if (c.edit) return SendMessage(c.edit, WM_GETTEXT, wParam, lParam);
      break;
    case WM_GETTEXTLENGTH:
      if (c.edit) return SendMessage(c.edit, WM_GETTEXTLENGTH, wParam, lParam);
      break;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
      return c.edit ? SendMessage(c.edit, message, wParam, lParam) : 0;
    case WM_COMMAND: {
      const HWND from = reinterpret_cast<HWND>(lParam);
      const WORD code = HIWORD(wParam);
      if (from && from == c.edit) {
        // The edit's report of a text that comboShowText has just put in.
        if (c.showing && (code == EN_CHANGE_CODE || code == EN_UPDATE_CODE)) return 0;
        if (code == EN_CHANGE_CODE) notifyParent(hwnd, kCbnEditChange);
        else if (code == EN_UPDATE_CODE) notifyParent(hwnd, kCbnEditUpdate);
        else if (code == EN_SETFOCUS_CODE) notifyParent(hwnd, kCbnSetFocus);
        else if (code == EN_KILLFOCUS_CODE) notifyParent(hwnd, kCbnKillFocus);
      } else if (from && from == c.dropped && code == kLbnSelChange) {
        // The pop-up has set its own selection before it notifies, so it can be asked for it.
        // comboSelect must come first: the parent then hears of the change before the end of the
        // selection and the closing.
        const int i = static_cast<int>(SendMessage(from, LB_GETCURSEL, 0, 0));
        comboSelect(hwnd, c, i, true);
        closeUp(hwnd, c, true);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(c.edit ? c.edit : hwnd);
      // A second click on the field closes the list as cancelled. For a simple combo neither
      // branch does anything.
      if (c.dropped) closeUp(hwnd, c, false);
      else dropDown(hwnd, c);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (comboType(hwnd) == CBS_SIMPLE) notifyParent(hwnd, kCbnDblClk);
      return 0;
    case WM_KEYDOWN: {
      const int n = static_cast<int>(c.model.items.size());
      int i = c.model.current;
      switch (wParam) {
        case VK_F4: c.dropped ? closeUp(hwnd, c, true) : dropDown(hwnd, c); return 0;
        case VK_ESCAPE: closeUp(hwnd, c, false); return 0;
        // The keys below change the selection at once, even with the list open, so Enter only has
        // to close it.
        case VK_RETURN: closeUp(hwnd, c, true); return 0;
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN:
          if (GetKeyState(VK_MENU) & 0x8000) { dropDown(hwnd, c); return 0; }
          i = std::min(n - 1, i + 1);
          break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        default: return 0;
      }
      if (n > 0) comboSelect(hwnd, c, i, true);
      return 0;
    }
    case WM_CHAR: {
      // A typed letter in a list-only combo selects the next item starting with it.
      if (c.edit || wParam < 0x20) return 0;
      const std::string prefix(1, static_cast<char>(wParam));
      // Searching from after the current item makes a repeated letter step through the matches: in
      // "Apple", "Avocado", "Banana" the key A goes from 0 to 1 and then back to 0.
      const int i = c.model.find(c.model.current, prefix, false);
      if (i != CB_ERR) comboSelect(hwnd, c, i, true);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      // A height no greater than the field's is let through and leaves the list height as it was.
      if (comboType(hwnd) == CBS_SIMPLE || (pos->flags & SWP_NOSIZE) || pos->cy <= comboFieldHeight(c)) return 0;
      // With the default item height the field is max(16 + 6, 20) = 22, so a height of 120 becomes
      // a window of 22 with 98 kept for the list.
      c.listHeight = pos->cy - comboFieldHeight(c);
      pos->cy = comboFieldHeight(c);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      // The edit then reports its own focus through WM_COMMAND, which passes it on to the parent.
      // Notifying here too would tell the parent twice.
      if (c.edit) SetFocus(c.edit);
      else notifyParent(hwnd, kCbnSetFocus);
      return 0;
    case WM_KILLFOCUS:
      if (!c.edit) notifyParent(hwnd, kCbnKillFocus);
      // wParam is the window that gets the focus. A click in the list moves it there, and closing
      // then would destroy the list before it could take the pick.
      if (c.dropped && reinterpret_cast<HWND>(wParam) != c.dropped) closeUp(hwnd, c, false);
      return 0;
    case WM_SETFONT:
      fontSlot(hwnd) = reinterpret_cast<HFONT>(wParam);
      if (c.edit) SendMessage(c.edit, WM_SETFONT, wParam, lParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(fontSlot(hwnd));
    case WM_ENABLE:
      if (c.edit) EnableWindow(c.edit, static_cast<BOOL>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT: paintCombo(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_DESTROY:
      // Destroyed directly and not through closeUp, so the parent gets no closing notices from a
      // combo that is going away.
      if (c.dropped) {
        DestroyWindow(c.dropped);
        c.dropped = nullptr;
      }
      break;
    case WM_NCDESTROY:
      delete reinterpret_cast<HFONT*>(GetWindowLongPtr(hwnd, sizeof(LONG_PTR)));
      delete pc;
      // Messages that still arrive after this find no state and go to DefWindowProc.
      SetWindowLongPtr(hwnd, 0, 0);
      SetWindowLongPtr(hwnd, sizeof(LONG_PTR), 0);
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void registerClass(LPCSTR name, WNDPROC proc, HCURSOR cursor) {
  WNDCLASSA wc{};
  // Without CS_DBLCLKS the windows would get no WM_LBUTTONDBLCLK. The redraw styles repaint the
  // whole control when its size changes, as its edges and rows reach across the full width.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  // Two pointers for each window, the state and the font cell. They start as zero, which is how
  // the procedures tell that nothing has been made yet.
  wc.cbWndExtra = 2 * sizeof(LONG_PTR);
  wc.hCursor = cursor;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

}  // namespace

namespace tomelo::gui {
// Must run before a window of either class is created. The combo depends on both, as it opens its
// list by the class name "ListBox".
void registerListClasses() {
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  registerClass("ListBox", listBoxProc, arrow);
  registerClass("ComboBox", comboProc, arrow);
}
}  // namespace tomelo::gui
