// The list view: items with sub-item texts, report columns over a header, selection with its change notifications, image lists, check boxes, hot tracking, hit tests, sorting, label editing.
#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/ControlParts.h"
#include "Platform/Gui/Dialog.h"

namespace {

// Implements the list view window class: a heap-allocated view per window holds items, columns,
// colours and image lists, and the window procedure turns messages into changes on it. Geometry
// flows from itemBounds through subItemRect, and painting, hit testing and label editing share it,
// so what is drawn and what is clicked agree. Runtime state changes go through setState, which
// asks the parent first and reports afterwards, while text the parent supplies on demand is
// fetched by itemText. Since the parent can delete items from inside a notification, indexes are
// checked again after several of those calls. Code that changes the item count or the top index
// calls updateScroll to bring the index and scroll bar back into range.
struct LvItem {
  std::vector<std::string> texts;  // by sub-item
  // Parallel to texts: true marks a text that the parent supplies through LVN_GETDISPINFO. The two
  // vectors must be resized and erased together.
  std::vector<bool> callbacks;
  int image = 0;
  // Packs three things: LVIS flags in the low bits, the overlay image index in bits 8 to 11 and
  // the state image number in bits 12 to 15.
  UINT state = 0;
  // The parent's own value. It goes out with item notifications and is what LVM_SORTITEMS hands to
  // the compare callback.
  LPARAM lParam = 0;
  int indent = 0;
};

// One report column. Its position in the vector matches the header item index, and
// syncHeaderColumn copies changes over to the header.
struct LvColumn {
  int fmt = LVCFMT_LEFT;
  int width = 50;
  std::string text;
  int subItem = 0;
  int image = -1;
};

// The state behind one window, created on WM_NCCREATE and deleted on WM_NCDESTROY. Item indexes
// kept here use -1 for none and have to be corrected when items are inserted, deleted or sorted.
struct ListView {
  HWND hwnd = nullptr;
  HWND header = nullptr;
  std::vector<LvItem> items;
  std::vector<LvColumn> columns;
  // The view destroys only the state images it made itself, as told by ownStateImages. Lists set
  // through LVM_SETIMAGELIST stay the caller's to destroy.
  HIMAGELIST normal = nullptr, small = nullptr, stateImages = nullptr;
  // CLR_NONE in bk or text stands for the system window colour or window text colour, looked up at
  // each use so that a change of system colours is followed. In textBk it means that no background
  // is filled behind the text.
  COLORREF bk = CLR_NONE, text = CLR_NONE, textBk = CLR_NONE;
  DWORD exStyle = 0;
  // Index of the first item shown. updateScroll keeps it in range and, in icon view, on the first
  // item of a row.
  int top = 0;
  int mark = -1;  // the selection mark, where Shift ranges start
  // Selected into device contexts but not deleted here; null leaves the context's default font in
  // place.
  HFONT font = nullptr;
  tomelo::gui::LabelEdit label;
  // The item whose label is being edited. It is set before LVN_BEGINLABELEDIT goes out, so a
  // handler that ends the edit or deletes the item finds the right index.
  int editing = -1;
  // The item the left button went down on, or -1. It gates the start of a drag and decides whether
  // the release counts as a click on that item.
  int pressed = -1;
  POINT pressPoint{};
  bool dragStarted = false;
  UINT callbackMask = 0;
  bool ownStateImages = false;  // the check boxes' pictures, made by the view
  int hot = -1;                 // the item under the mouse while tracking selects
  // True while a TME_LEAVE request is outstanding. Windows cancels the request when it sends
  // WM_MOUSELEAVE, so the flag is cleared there and the next move asks again.
  bool trackingLeave = false;
  DWORD hoverTime = HOVER_DEFAULT;
};

// WM_TIMER acts only on this id and passes others to DefWindowProc.
constexpr UINT_PTR kHoverTimer = 0x4C56;
constexpr DWORD kDefaultHoverTime = 400;

// Reads the view from the window's extra bytes. The result is null before WM_NCCREATE and again
// once WM_NCDESTROY has cleared the slot.
ListView* viewOf(HWND hwnd) { return reinterpret_cast<ListView*>(GetWindowLongPtr(hwnd, 0)); }

UINT viewType(ListView& v) { return static_cast<UINT>(GetWindowLong(v.hwnd, GWL_STYLE)) & LVS_TYPEMASK; }
bool validIndex(ListView& v, int i) { return i >= 0 && i < static_cast<int>(v.items.size()); }

LRESULT notify(ListView& v, UINT code, NMHDR* h) { return tomelo::gui::sendNotify(v.hwnd, code, h); }

// Fills an NMLISTVIEW and returns the parent's answer. The item's lParam is read here, so a
// deletion notice has to be sent while the item still exists; index -1 sends an lParam of 0.
LRESULT notifyItem(ListView& v, UINT code, int item, int sub = 0, UINT changed = 0, UINT newState = 0, UINT oldState = 0,
                   POINT pt = {}) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uChanged = changed;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.ptAction = pt;
  nm.lParam = validIndex(v, item) ? v.items[static_cast<size_t>(item)].lParam : 0;
  return notify(v, code, &nm.hdr);
}

// Measures with the view's font, so the width matches what paintView draws. The previous font goes
// back into the context before it is released.
int measureText(ListView& v, const std::string& text) {
  HDC dc = GetDC(v.hwnd);
  HGDIOBJ old = v.font ? SelectObject(dc, v.font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(v.hwnd, dc);
  return size.cx;
}

// Text height plus 3, at least 16, and at least one pixel more than the small icons. A text height
// of 11 gives 14, raised to 16; with 16-pixel small icons the row becomes 17. Row positions and
// the page size both derive from this, so a new font or small image list changes the layout.
int rowHeight(ListView& v) {
  HDC dc = GetDC(v.hwnd);
  HGDIOBJ old = v.font ? SelectObject(dc, v.font) : nullptr;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(v.hwnd, dc);
  int h = std::max(static_cast<int>(tm.tmHeight) + 3, 16);
  int cx = 0, cy = 0;
  if (v.small && ImageList_GetIconSize(v.small, &cx, &cy)) h = std::max(h, cy + 1);
  return h;
}

// Space taken at the top of the client area, 0 while the header is hidden. Rows start below it and
// hitTest reports points inside it as LVHT_ABOVE.
int headerHeight(ListView& v) {
  if (!v.header || !IsWindowVisible(v.header)) return 0;
  RECT r;
  GetWindowRect(v.header, &r);
  return r.bottom - r.top;
}

// Asks the header, through HDM_LAYOUT, where it belongs in the client area, then places it and
// shows it only in report view without LVS_NOCOLUMNHEADER. Run it before anything that counts
// rows, because pageCount subtracts the header's height.
void layoutHeader(ListView& v) {
  if (!v.header) return;
  RECT c;
  GetClientRect(v.hwnd, &c);
  WINDOWPOS pos{};
  HDLAYOUT layout{&c, &pos};
  SendMessage(v.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  const bool show = viewType(v) == LVS_REPORT && !(GetWindowLong(v.hwnd, GWL_STYLE) & LVS_NOCOLUMNHEADER);
  SetWindowPos(v.header, nullptr, pos.x, pos.y, pos.cx, pos.cy, SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// Icon view lays items out in a grid of cells; the other views in rows.
constexpr int kIconCell = 76;

// Never less than 1, since callers divide by it and step by it. A client width of 400 gives 400 /
// 76 = 5 cells.
int perRow(ListView& v) {
  RECT c;
  GetClientRect(v.hwnd, &c);
  return std::max(1, static_cast<int>(c.right) / kIconCell);
}

// How many items fit completely, with a minimum of 1 so that paging always moves. In rows, a
// client height of 210 with a 20-pixel header and 19-pixel rows gives 190 / 19 = 10.
int pageCount(ListView& v) {
  RECT c;
  GetClientRect(v.hwnd, &c);
  if (viewType(v) == LVS_ICON) return std::max(1, static_cast<int>(c.bottom) / kIconCell) * perRow(v);
  return std::max(1, (static_cast<int>(c.bottom) - headerHeight(v)) / rowHeight(v));
}

int columnsWidth(ListView& v) {
  int w = 0;
  for (const LvColumn& c : v.columns) w += c.width;
  return w;
}

// The item's whole cell or row in client coordinates, relative to the top item. With top 10, a
// 20-pixel header and 19-pixel rows, item 12 starts at 20 + 2 * 19 = 58. Nothing is clipped, so
// rows beyond the page get positions below the client area.
RECT itemBounds(ListView& v, int i) {
  if (viewType(v) == LVS_ICON) {
    const int row = (i - v.top) / perRow(v), col = (i - v.top) % perRow(v);
    return RECT{col * kIconCell, row * kIconCell, (col + 1) * kIconCell, (row + 1) * kIconCell};
  }
  const int h = rowHeight(v);
  const int y = headerHeight(v) + (i - v.top) * h;
  RECT c;
  GetClientRect(v.hwnd, &c);
  // Report rows are as wide as their columns together, so a point to the right of the last column
  // hits no item. The other row views use the full client width.
  const int width = viewType(v) == LVS_REPORT ? std::max(columnsWidth(v), 1) : c.right;
  return RECT{0, y, width, y + h};
}

bool hasCheckBoxes(ListView& v) { return (v.exStyle & LVS_EX_CHECKBOXES) != 0; }

// The state image number, counted from 1; 0 means that the item has none. The picture's index in
// the image list is one less.
int stateImageOf(const LvItem& item) { return static_cast<int>((item.state & LVIS_STATEIMAGEMASK) >> 12); }

// Zero size without state images, so the layout then reserves no space for a box.
SIZE stateIconSize(ListView& v) {
  int cx = 0, cy = 0;
  if (!v.stateImages || !ImageList_GetIconSize(v.stateImages, &cx, &cy)) return SIZE{0, 0};
  return SIZE{cx, cy};
}

// Two pictures of the list's own: an empty box (state image 1) and a checked one (state image 2).
HIMAGELIST makeCheckImages() {
  constexpr int kSide = 16;
  HIMAGELIST list = ImageList_Create(kSide, kSide, ILC_COLOR32, 2, 0);
  if (!list) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  // The order fixes the numbering: the empty box is added first and becomes state image 1, the
  // checked one follows as 2. toggleCheck relies on this.
  for (const UINT checked : {0u, static_cast<UINT>(DFCS_CHECKED)}) {
    void* bits = nullptr;
    HBITMAP picture = tomelo::gui::createDib32(kSide, kSide, &bits);
    HGDIOBJ old = SelectObject(dc, picture);
    RECT all{0, 0, kSide, kSide};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    RECT box{1, 1, kSide - 2, kSide - 2};
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | checked);
    // A bitmap must not be selected into a device context when it is given to ImageList_Add, so
    // the old one goes back first. The list takes a copy of the pixels, which is why the picture
    // can then be deleted.
    SelectObject(dc, old);
    ImageList_Add(list, picture, nullptr);
    DeleteObject(picture);
  }
  DeleteDC(dc);
  return list;
}

// Destroys the check box pictures only if the view made them. Lists from a caller are left alone,
// and a second call does nothing.
void dropOwnStateImages(ListView& v) {
  if (!v.ownStateImages) return;
  ImageList_Destroy(v.stateImages);
  v.stateImages = nullptr;
  v.ownStateImages = false;
}

// Check boxes on: the pictures are made when the view has no state images, and every item without a
// state image shows an empty box.
void applyCheckBoxes(ListView& v, bool on) {
  if (!on) {
    // With the caller's state images in place, both the pictures and the items' state image
    // numbers belong to the caller and stay as they are.
    if (!v.ownStateImages) return;
    dropOwnStateImages(v);
    for (LvItem& item : v.items) item.state &= ~LVIS_STATEIMAGEMASK;
    return;
  }
  if (!v.stateImages) {
    v.stateImages = makeCheckImages();
    v.ownStateImages = v.stateImages != nullptr;
  }
  // Writes the bits directly, so switching the style on sends no item change notifications. Items
  // that already have a state image keep it.
  for (LvItem& item : v.items)
    if (!stateImageOf(item)) item.state |= INDEXTOSTATEIMAGEMASK(1);
}

// Width of the icon list the current view uses, the normal one in icon view and the small one
// elsewhere, or 0 without a list.
int smallIconWidth(ListView& v) {
  int cx = 0, cy = 0;
  HIMAGELIST list = viewType(v) == LVS_ICON ? v.normal : v.small;
  return list && ImageList_GetIconSize(list, &cx, &cy) ? cx : 0;
}

// Returns the stored text, or asks the parent with LVN_GETDISPINFO when the text is a callback.
// The index must be valid; a sub-item beyond the stored texts gives an empty string. Since this
// can run the parent's code, even measuring or painting an item may send notifications.
std::string itemText(ListView& v, int i, int sub) {
  LvItem& item = v.items[static_cast<size_t>(i)];
  const bool callback = sub < static_cast<int>(item.callbacks.size()) && item.callbacks[static_cast<size_t>(sub)];
  if (!callback) return sub < static_cast<int>(item.texts.size()) ? item.texts[static_cast<size_t>(sub)] : std::string();
  NMLVDISPINFOA nm{};
  char buffer[260] = {};
  nm.item.mask = LVIF_TEXT;
  nm.item.iItem = i;
  nm.item.iSubItem = sub;
  nm.item.pszText = buffer;
  nm.item.cchTextMax = sizeof buffer;
  nm.item.lParam = item.lParam;
  notify(v, LVN_GETDISPINFO, &nm.hdr);
  // The parent may either fill the buffer or point pszText at a string of its own. The terminator
  // is forced only in the first case, because the other string is not ours to write to.
  if (nm.item.pszText == buffer) buffer[sizeof buffer - 1] = 0;
  return nm.item.pszText && nm.item.pszText != LPSTR_TEXTCALLBACK ? std::string(nm.item.pszText) : std::string();
}

// Where an item's state image stands: before its small icon in a row, at the foot of its icon's left side in a cell.
RECT stateIconRect(ListView& v, int i);

// Splits an item's bounds into the parts named by the LVIR codes. For sub-items above 0 in the row
// views the code is ignored and the whole cell comes back. Drawing, hit testing, label editing and
// the rectangle messages depend on it, so a change here moves them all together.
RECT subItemRect(ListView& v, int i, int sub, int code) {
  RECT b = itemBounds(v, i);
  if (viewType(v) == LVS_ICON) {
    int cx = 0, cy = 0;
    if (v.normal) ImageList_GetIconSize(v.normal, &cx, &cy);
    // Centres the icon across the cell. A 32-pixel icon in the 76-pixel cell runs from 22 to 54,
    // and the label takes the space from 2 pixels below it to the foot of the cell.
    const RECT icon{b.left + (kIconCell - cx) / 2, b.top + 2, b.left + (kIconCell + cx) / 2, b.top + 2 + cy};
    if (code == LVIR_ICON) return icon;
    if (code == LVIR_LABEL) return RECT{b.left, icon.bottom + 2, b.right, b.bottom};
    return b;
  }
  int x = 0;
  for (int c = 0; c < sub && c < static_cast<int>(v.columns.size()); ++c) x += v.columns[static_cast<size_t>(c)].width;
  const int width = viewType(v) == LVS_REPORT && sub < static_cast<int>(v.columns.size())
                        ? v.columns[static_cast<size_t>(sub)].width : b.right - b.left;
  RECT cell{x, b.top, x + width, b.bottom};
  if (sub > 0) return cell;
  // The first column is laid out as state image, icon, label. With 16-pixel state images and
  // 16-pixel icons plus a gap of 2, the icon starts at 0 + 16 and the label at 16 + 18 = 34.
  cell.left += stateIconSize(v).cx;
  const int icon = smallIconWidth(v) + (smallIconWidth(v) ? 2 : 0);
  if (code == LVIR_ICON) return RECT{cell.left, cell.top, cell.left + icon, cell.bottom};
  if (code == LVIR_LABEL) return RECT{cell.left + icon, cell.top, cell.right, cell.bottom};
  if (code == LVIR_SELECTBOUNDS) {
    if (v.exStyle & LVS_EX_FULLROWSELECT) return b;
    // The 6 extra pixels match the 3-pixel inset that drawItem applies on both sides of the text.
    // The result is cut off at the column's edge.
    return RECT{cell.left, cell.top, std::min(cell.right, cell.left + icon + measureText(v, itemText(v, i, 0)) + 6), cell.bottom};
  }
  return b;
}

// Builds on subItemRect in icon view, which itself uses only the state image's size; calling back
// into this function from there would never end.
RECT stateIconRect(ListView& v, int i) {
  const SIZE size = stateIconSize(v);
  if (viewType(v) == LVS_ICON) {
    const RECT icon = subItemRect(v, i, 0, LVIR_ICON);
    return RECT{icon.left - size.cx, icon.bottom - size.cy, icon.left, icon.bottom};
  }
  const RECT b = itemBounds(v, i);
  const int top = b.top + (b.bottom - b.top - size.cy) / 2;
  return RECT{b.left, top, b.left + size.cx, top + size.cy};
}

void updateScroll(ListView& v) {
  const int n = static_cast<int>(v.items.size());
  const int page = pageCount(v);
  // The last allowed top is the one that fills the page: 25 items with 10 to a page allow at most
  // 15, and a list shorter than a page stays at 0. Callers can therefore set top to any value and
  // leave the correction to this function.
  v.top = std::clamp(v.top, 0, std::max(0, n - page));
  if (viewType(v) == LVS_ICON) v.top -= v.top % perRow(v);
  if (GetWindowLong(v.hwnd, GWL_STYLE) & LVS_NOSCROLL) return;
  // The range ends at the last index, not at the count, because a scroll bar with a page size
  // stops at max - page + 1: 24 - 10 + 1 = 15, the same limit as the clamp above.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, n - 1), static_cast<UINT>(page), v.top, 0};
  SetScrollInfo(v.hwnd, SB_VERT, &si, TRUE);
}

void invalidate(ListView& v) { InvalidateRect(v.hwnd, nullptr, TRUE); }

// Changes the state bits under mask of one item, with LVN_ITEMCHANGING (which may refuse) and LVN_ITEMCHANGED.
bool setState(ListView& v, int i, UINT state, UINT mask) {
  if (!validIndex(v, i)) return false;
  const UINT old = v.items[static_cast<size_t>(i)].state;
  const UINT next = (old & ~mask) | (state & mask);
  // A request that changes nothing succeeds without notifications, which also lets the loops below
  // and in selectByUser call this for items freely.
  if (next == old) return true;
  if (notifyItem(v, LVN_ITEMCHANGING, i, 0, LVIF_STATE, next, old)) return false;
  // The LVN_ITEMCHANGING handler may have removed items, so the index is checked again before use.
  if (!validIndex(v, i)) return false;
  // Only one item has the focus, and under LVS_SINGLESEL only one is selected. The others are
  // cleared first, with their own notifications, so the parent hears of the loss before the gain.
  // The nested calls only clear bits, so they never come back into these loops.
  if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
    for (int k = 0; k < static_cast<int>(v.items.size()); ++k)
      if (k != i && (v.items[static_cast<size_t>(k)].state & LVIS_FOCUSED)) setState(v, k, 0, LVIS_FOCUSED);
  if ((next & LVIS_SELECTED) && (GetWindowLong(v.hwnd, GWL_STYLE) & LVS_SINGLESEL))
    for (int k = 0; k < static_cast<int>(v.items.size()); ++k)
      if (k != i && (v.items[static_cast<size_t>(k)].state & LVIS_SELECTED)) setState(v, k, 0, LVIS_SELECTED);
  if (!validIndex(v, i)) return false;
  v.items[static_cast<size_t>(i)].state = next;
  invalidate(v);
  notifyItem(v, LVN_ITEMCHANGED, i, 0, LVIF_STATE, next, old);
  return true;
}

void ensureVisible(ListView& v, int i) {
  if (!validIndex(v, i)) return;
  const int page = pageCount(v);
  // Scrolls by the smallest amount: an item above the page becomes the top, one below it becomes
  // the last. In rows with 10 to a page and top 0, item 12 gives 12 - 10 + 1 = 3.
  if (i < v.top) v.top = i;
  else if (i >= v.top + page) v.top = i - page + 1;
  updateScroll(v);
  invalidate(v);
}

// Returns the item at a client point, or -1, and sets flags to say which part was hit. A non-null
// sub makes it a sub-item test, which also finds the column in report view and accepts the whole
// row.
int hitTest(ListView& v, POINT pt, UINT& flags, int* sub) {
  RECT c;
  GetClientRect(v.hwnd, &c);
  flags = 0;
  if (sub) *sub = 0;
  if (pt.y < headerHeight(v)) flags |= LVHT_ABOVE;
  if (pt.y >= c.bottom) flags |= LVHT_BELOW;
  if (pt.x < 0) flags |= LVHT_TOLEFT;
  if (pt.x >= c.right) flags |= LVHT_TORIGHT;
  if (flags) return -1;
  for (int i = v.top; i < static_cast<int>(v.items.size()); ++i) {
    RECT b = itemBounds(v, i);
    if (b.top >= c.bottom) break;
    if (!PtInRect(&b, pt)) continue;
    if (sub && viewType(v) == LVS_REPORT) {
      int x = 0;
      // Adds up column widths until the point lies left of the running edge. With widths 50 and
      // 80, x = 60 passes the edge at 50 and stops at 130, which is column 1.
      for (int k = 0; k < static_cast<int>(v.columns.size()); ++k) {
        x += v.columns[static_cast<size_t>(k)].width;
        if (pt.x < x) {
          *sub = k;
          break;
        }
      }
    }
    RECT state = stateIconRect(v, i);
    RECT icon = subItemRect(v, i, 0, LVIR_ICON);
    RECT label = subItemRect(v, i, 0, viewType(v) == LVS_REPORT ? LVIR_SELECTBOUNDS : LVIR_LABEL);
    // The box is tested before the icon and label. It counts only when the item has a state image,
    // so reserved but empty space falls through to the tests below.
    if (stateImageOf(v.items[static_cast<size_t>(i)]) && PtInRect(&state, pt)) flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&icon, pt)) flags = LVHT_ONITEMICON;
    // A sub-item hit test answers for every column; a plain one only on the item's own label.
    else if (PtInRect(&label, pt) || sub || (v.exStyle & LVS_EX_FULLROWSELECT) || viewType(v) != LVS_REPORT)
      flags = LVHT_ONITEMLABEL;
    else {
      flags = LVHT_NOWHERE;
      return -1;
    }
    return i;
  }
  flags = LVHT_NOWHERE;
  return -1;
}

// Like notifyItem, but with the NMITEMACTIVATE layout and the Shift and Ctrl keys as they stand at
// the moment of the call. A click on empty space is sent with item -1 and lParam 0.
LRESULT notifyActivate(ListView& v, UINT code, int item, int sub, POINT pt) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = pt;
  nm.lParam = validIndex(v, item) ? v.items[static_cast<size_t>(item)].lParam : 0;
  if (GetKeyState(VK_SHIFT) & 0x8000) nm.uKeyFlags |= 0x0004;  // LVKF_SHIFT
  if (GetKeyState(VK_CONTROL) & 0x8000) nm.uKeyFlags |= 0x0002;  // LVKF_CONTROL
  return notify(v, code, &nm.hdr);
}

// Applies the usual selection rules for mouse, keyboard and hover, then scrolls the item into
// view. Changes go through setState, so the parent may refuse any of them for a single item. An
// invalid index, as from a click on empty space, clears the selection unless Ctrl or Shift is
// held.
void selectByUser(ListView& v, int i, bool ctrl, bool shift) {
  const bool single = (GetWindowLong(v.hwnd, GWL_STYLE) & LVS_SINGLESEL) != 0;
  if (!validIndex(v, i)) {
    if (!ctrl && !shift)
      for (int k = 0; k < static_cast<int>(v.items.size()); ++k) setState(v, k, 0, LVIS_SELECTED);
    return;
  }
  // Shift selects from the mark to the item and leaves the mark where it is, so the next Shift
  // click starts from the same place. With the mark at 3, item 6 selects 3 to 6, and item 1 after
  // that selects 1 to 3. Ctrl held as well keeps what is selected outside the range.
  if (!single && shift && validIndex(v, v.mark)) {
    const int from = std::min(v.mark, i), to = std::max(v.mark, i);
    for (int k = 0; k < static_cast<int>(v.items.size()); ++k)
      if (k < from || k > to) {
        if (!ctrl) setState(v, k, 0, LVIS_SELECTED);
      } else {
        setState(v, k, LVIS_SELECTED, LVIS_SELECTED);
      }
    setState(v, i, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (!single && ctrl) {
    // Ctrl flips this item alone and moves the focus and the mark to it, even when the item ends
    // up unselected.
    const bool on = validIndex(v, i) && !(v.items[static_cast<size_t>(i)].state & LVIS_SELECTED);
    setState(v, i, (on ? LVIS_SELECTED : 0) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    v.mark = i;
  } else {
    // The plain case, also reached in single selection whatever the keys, and by Shift when there
    // is no valid mark yet. The others are cleared before this item is selected.
    for (int k = 0; k < static_cast<int>(v.items.size()); ++k)
      if (k != i) setState(v, k, 0, LVIS_SELECTED);
    setState(v, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    v.mark = i;
  }
  ensureVisible(v, i);
}

// A click on the box or Space: an empty box is checked, a checked one emptied, with the state change notifications.
void toggleCheck(ListView& v, int i) {
  if (!hasCheckBoxes(v) || !validIndex(v, i)) return;
  // State image 2 goes to 1; any other value, including none, goes to 2. The parent can refuse the
  // change through LVN_ITEMCHANGING.
  const int next = stateImageOf(v.items[static_cast<size_t>(i)]) == 2 ? 1 : 2;
  setState(v, i, INDEXTOSTATEIMAGEMASK(next), LVIS_STATEIMAGEMASK);
}

DWORD hoverDelay(ListView& v) { return v.hoverTime == HOVER_DEFAULT ? kDefaultHoverTime : v.hoverTime; }

void setHot(ListView& v, int i) {
  // Returning early for the same item keeps its timer running, so small movements over an item do
  // not put off the selection. A different item starts the time anew, and -1 only stops it.
  if (i == v.hot) return;
  v.hot = i;
  KillTimer(v.hwnd, kHoverTimer);
  if (validIndex(v, i)) SetTimer(v.hwnd, kHoverTimer, hoverDelay(v), nullptr);
  invalidate(v);
}

// Tracking selects: the item under the mouse is hot, and selected once the mouse has rested on it for the hover time.
void trackHot(ListView& v, POINT pt) {
  if (!v.trackingLeave) {
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, v.hwnd, 0};
    v.trackingLeave = TrackMouseEvent(&track) != FALSE;
  }
  UINT flags = 0;
  const int hit = hitTest(v, pt, flags, nullptr);
  setHot(v, (flags & LVHT_ONITEM) ? hit : -1);
}

// ---- label editing ----

void endEdit(ListView& v, bool cancel);

// Opens the edit box over an item's label and returns it, or null when the style forbids editing,
// the index is invalid or the parent refuses. The box exists but is not shown while
// LVN_BEGINLABELEDIT is handled, so a handler can reach it through LVM_GETEDITCONTROL.
HWND editLabel(ListView& v, int i) {
  if (!(GetWindowLong(v.hwnd, GWL_STYLE) & LVS_EDITLABELS) || !validIndex(v, i)) return nullptr;
  if (v.label.active()) endEdit(v, false);
  // Ending the previous edit notifies the parent, which may delete items, so the index has to be
  // checked a second time.
  if (!validIndex(v, i)) return nullptr;
  ensureVisible(v, i);
  // Taken after ensureVisible, because scrolling moves the label. The width is raised to at least
  // 60 pixels to leave room to type in a narrow column.
  RECT r = subItemRect(v, i, 0, LVIR_LABEL);
  r.right = std::max(r.right, r.left + 60);
  const std::string text = itemText(v, i, 0);
  ListView* self = &v;
  // The callback keeps a raw pointer to the view. WM_DESTROY ends an open edit, well before
  // WM_NCDESTROY deletes the view.
  HWND edit = v.label.create(v.hwnd, r, text, v.font, [self](bool cancel) { endEdit(*self, cancel); });
  if (!edit) return nullptr;
  v.editing = i;
  NMLVDISPINFOA nm{};
  std::string copy = text;
  nm.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  nm.item.iItem = i;
  nm.item.pszText = copy.data();
  nm.item.lParam = v.items[static_cast<size_t>(i)].lParam;
  nm.item.state = v.items[static_cast<size_t>(i)].state;
  // A nonzero answer refuses the edit. The handler may also have ended it already or opened
  // another, and then this box is no longer the current one and must not be destroyed here.
  if (notify(v, LVN_BEGINLABELEDIT, &nm.hdr) || v.label.window() != edit) {
    if (v.label.window() == edit) {
      v.editing = -1;
      v.label.destroy(v.hwnd);
    }
    return nullptr;
  }
  v.label.show();
  return edit;
}

// Closes the edit box, storing the text only if it was not cancelled and the parent answers
// LVN_ENDLABELEDIT with nonzero. The parent sees a null pszText on cancel.
void endEdit(ListView& v, bool cancel) {
  // The ending flag blocks a second entry while the notification runs or the box is being
  // destroyed, either of which may try to end the edit again.
  if (!v.label.active() || v.label.ending) return;
  v.label.ending = true;
  const int i = v.editing;
  // Read before the notification and before the box is destroyed. The buffer handed to the parent
  // is this string, so what gets stored is its content after the handler returns.
  std::string text = v.label.text();
  if (validIndex(v, i)) {
    NMLVDISPINFOA nm{};
    nm.item.mask = LVIF_TEXT | LVIF_PARAM;
    nm.item.iItem = i;
    nm.item.pszText = cancel ? nullptr : text.data();
    nm.item.lParam = v.items[static_cast<size_t>(i)].lParam;
    if (notify(v, LVN_ENDLABELEDIT, &nm.hdr) && !cancel && validIndex(v, i)) {
      LvItem& item = v.items[static_cast<size_t>(i)];
      if (item.texts.empty()) item.texts.resize(1), item.callbacks.resize(1, false);
      item.texts[0] = text;
    }
  }
  v.editing = -1;
  v.label.destroy(v.hwnd);
  v.label.ending = false;
  invalidate(v);
}

// ---- painting ----

LRESULT customDraw(ListView& v, DWORD stage, HDC dc, const RECT& rc, int item, int sub, COLORREF& text, COLORREF& back) {
  NMLVCUSTOMDRAW nm{};
  nm.nmcd.dwDrawStage = stage;
  nm.nmcd.hdc = dc;
  nm.nmcd.rc = rc;
  if (validIndex(v, item)) {
    nm.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
    const UINT state = v.items[static_cast<size_t>(item)].state;
    nm.nmcd.uItemState = ((state & LVIS_SELECTED) ? CDIS_SELECTED : 0) | ((state & LVIS_FOCUSED) ? CDIS_FOCUS : 0) |
                         (item == v.hot ? CDIS_HOT : 0);
    nm.nmcd.lItemlParam = v.items[static_cast<size_t>(item)].lParam;
  }
  nm.iSubItem = sub;
  nm.clrText = text;
  nm.clrTextBk = back;
  const LRESULT r = notify(v, NM_CUSTOMDRAW, &nm.nmcd.hdr);
  text = nm.clrText;
  back = nm.clrTextBk;
  return r;
}

// Draws one item in order: state image, icon, texts with their backgrounds, focus rectangle and
// grid line. It expects the view's font and a transparent background mode to be set in the
// context, as paintView does.
void drawItem(ListView& v, HDC dc, int i, COLORREF textColor, COLORREF backColor) {
  LvItem& item = v.items[static_cast<size_t>(i)];
  const bool focused = GetFocus() == v.hwnd;
  // Without the input focus, selected items look unselected unless the view has LVS_SHOWSELALWAYS.
  // The selection itself is not changed.
  const bool selected = (item.state & LVIS_SELECTED) && (focused || (GetWindowLong(v.hwnd, GWL_STYLE) & LVS_SHOWSELALWAYS));
  HIMAGELIST list = viewType(v) == LVS_ICON ? v.normal : v.small;
  const RECT icon = subItemRect(v, i, 0, LVIR_ICON);
  if (v.stateImages && stateImageOf(item)) {
    const RECT state = stateIconRect(v, i);
    ImageList_Draw(v.stateImages, stateImageOf(item) - 1, dc, state.left, state.top, ILD_TRANSPARENT);
  }
  // Replaces even a colour chosen by custom draw. A highlighted cell still gets the system
  // highlight text colour, set further down.
  if (i == v.hot && (v.exStyle & LVS_EX_TRACKSELECT)) textColor = GetSysColor(COLOR_HOTLIGHT);
  if (list) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    // The overlay index can be passed on as it is, since LVIS_OVERLAYMASK and ILD_OVERLAYMASK
    // cover the same bits.
    ImageList_Draw(list, item.image, dc, icon.left, (icon.top + icon.bottom - cy) / 2,
                   ILD_TRANSPARENT | (item.state & LVIS_OVERLAYMASK) | (selected ? ILD_SELECTED : 0));
  }
  const int columns = viewType(v) == LVS_REPORT ? std::max(1, static_cast<int>(v.columns.size())) : 1;
  for (int sub = 0; sub < columns; ++sub) {
    RECT r = sub == 0 ? subItemRect(v, i, 0, LVIR_LABEL) : subItemRect(v, i, sub, LVIR_BOUNDS);
    // Without LVS_EX_FULLROWSELECT only the first column is highlighted, and only as far as its
    // text reaches.
    const bool highlight = selected && (sub == 0 || (v.exStyle & LVS_EX_FULLROWSELECT));
    if (highlight) {
      RECT fill = sub == 0 && !(v.exStyle & LVS_EX_FULLROWSELECT) ? subItemRect(v, i, 0, LVIR_SELECTBOUNDS) : r;
      // The selection bounds begin at the icon, but the icon is already drawn. Starting the fill
      // at the label keeps it from being painted over.
      if (sub == 0) fill.left = r.left;
      FillRect(dc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      if (backColor != CLR_NONE && backColor != CLR_DEFAULT) {
        HBRUSH b = CreateSolidBrush(backColor);
        FillRect(dc, &r, b);
        DeleteObject(b);
      }
      SetTextColor(dc, textColor);
    }
    InflateRect(&r, -3, 0);
    const int fmt = sub < static_cast<int>(v.columns.size()) ? v.columns[static_cast<size_t>(sub)].fmt : LVCFMT_LEFT;
    const UINT align = (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT ? DT_RIGHT : (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    const std::string text = itemText(v, i, sub);
    DrawText(dc, text.c_str(), -1, &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS |
                                         (viewType(v) == LVS_ICON ? DT_CENTER : 0));
  }
  if ((item.state & LVIS_FOCUSED) && focused) {
    RECT f = subItemRect(v, i, 0, LVIR_SELECTBOUNDS);
    DrawFocusRect(dc, &f);
  }
  if (v.exStyle & LVS_EX_GRIDLINES) {
    RECT b = itemBounds(v, i);
    MoveToEx(dc, b.left, b.bottom - 1, nullptr);
    LineTo(dc, b.right, b.bottom - 1);
  }
}

void paintView(ListView& v) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(v.hwnd, &ps);
  RECT c;
  GetClientRect(v.hwnd, &c);
  // The whole client area is filled on every paint, which is why WM_ERASEBKGND can return 1
  // without drawing.
  const COLORREF bk = v.bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : v.bk;
  HBRUSH b = CreateSolidBrush(bk);
  FillRect(dc, &c, b);
  DeleteObject(b);
  HGDIOBJ old = v.font ? SelectObject(dc, v.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  COLORREF text = v.text == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : v.text, back = v.textBk;
  // The answer steers the rest: CDRF_SKIPDEFAULT leaves out the items, CDRF_NOTIFYITEMDRAW asks
  // for a call per item and CDRF_NOTIFYPOSTPAINT for one at the end. Colours set here become the
  // defaults for the items.
  const LRESULT pre = customDraw(v, CDDS_PREPAINT, dc, c, -1, 0, text, back);
  if (!(pre & CDRF_SKIPDEFAULT)) {
    for (int i = v.top; i < static_cast<int>(v.items.size()); ++i) {
      const RECT bounds = itemBounds(v, i);
      if (bounds.top >= c.bottom) break;
      // Fresh copies for each item, so colours a handler gives one item do not carry over to the
      // next.
      COLORREF itemText = text, itemBack = back;
      LRESULT answer = CDRF_DODEFAULT;
      if (pre & CDRF_NOTIFYITEMDRAW) answer = customDraw(v, CDDS_ITEMPREPAINT, dc, bounds, i, 0, itemText, itemBack);
      // The handler may have deleted items. Checking here and after the post-paint call keeps
      // drawItem and the next round from indexing past the end.
      if (!validIndex(v, i)) break;
      if (!(answer & CDRF_SKIPDEFAULT)) drawItem(v, dc, i, itemText, itemBack);
      if (answer & CDRF_NOTIFYPOSTPAINT) customDraw(v, CDDS_ITEMPOSTPAINT, dc, bounds, i, 0, itemText, itemBack);
      if (!validIndex(v, i)) break;
    }
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) customDraw(v, CDDS_POSTPAINT, dc, c, -1, 0, text, back);
  if (old) SelectObject(dc, old);
  EndPaint(v.hwnd, &ps);
}

// ---- messages ----

void setTexts(LvItem& item, int sub, LPCSTR text) {
  if (static_cast<int>(item.texts.size()) <= sub) {
    item.texts.resize(static_cast<size_t>(sub) + 1);
    item.callbacks.resize(static_cast<size_t>(sub) + 1, false);
  }
  item.callbacks[static_cast<size_t>(sub)] = text == LPSTR_TEXTCALLBACK;
  item.texts[static_cast<size_t>(sub)] = text && text != LPSTR_TEXTCALLBACK ? std::string(text) : std::string();
}

// Copies the fields named in the mask. Image, lParam, indent and state belong to the whole item,
// so they are taken only with sub-item 0.
bool setItem(ListView& v, const LVITEMA& in) {
  if (!validIndex(v, in.iItem) || in.iSubItem < 0) return false;
  LvItem& item = v.items[static_cast<size_t>(in.iItem)];
  if (in.mask & LVIF_TEXT) setTexts(item, in.iSubItem, in.pszText);
  if (in.iSubItem == 0) {
    if (in.mask & LVIF_IMAGE) item.image = in.iImage;
    if (in.mask & LVIF_PARAM) item.lParam = in.lParam;
    if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
  }
  invalidate(v);
  // State comes last and through setState, so the parent is asked. If it refuses, the result is
  // false although the other fields are already stored.
  if ((in.mask & LVIF_STATE) && in.iSubItem == 0) return setState(v, in.iItem, in.state, in.stateMask);
  return true;
}

// Adds an item and returns the index it really got, or -1 for a negative index or a sub-item. Its
// first state is written directly, so the parent hears LVN_INSERTITEM but no state change.
int insertItem(ListView& v, const LVITEMA& in) {
  if (in.iItem < 0 || in.iSubItem != 0) return -1;
  LvItem item;
  if (in.mask & LVIF_TEXT) setTexts(item, 0, in.pszText);
  if (in.mask & LVIF_IMAGE) item.image = in.iImage;
  if (in.mask & LVIF_PARAM) item.lParam = in.lParam;
  if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
  if (in.mask & LVIF_STATE) item.state = in.state & in.stateMask;
  if (hasCheckBoxes(v) && !stateImageOf(item)) item.state |= INDEXTOSTATEIMAGEMASK(1);
  // An index past the end appends, so callers can pass a very large number to add at the end.
  int at = std::min(in.iItem, static_cast<int>(v.items.size()));
  const LONG style = GetWindowLong(v.hwnd, GWL_STYLE);
  // With a sort style the requested index is replaced by the sorted place, ignoring case. Callback
  // texts and items inserted without a text are not sorted. The search stops at the first item
  // that belongs strictly after the key, so equal texts keep their insertion order: "banana" into
  // "Apple", "cherry" goes to 1.
  if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !item.callbacks.empty() && !item.callbacks[0]) {
    const std::string key = item.texts.empty() ? "" : item.texts[0];
    const bool up = (style & LVS_SORTASCENDING) != 0;
    at = static_cast<int>(std::find_if(v.items.begin(), v.items.end(), [&](const LvItem& o) {
                            const int c = strcasecmp(o.texts.empty() ? "" : o.texts[0].c_str(), key.c_str());
                            return up ? c > 0 : c < 0;
                          }) - v.items.begin());
  }
  v.items.insert(v.items.begin() + at, item);
  // These indexes have to keep naming the same items after the shift. A value of -1 is below any
  // position and stays as it is.
  if (v.mark >= at) ++v.mark;
  if (v.editing >= at) ++v.editing;
  updateScroll(v);
  invalidate(v);
  notifyItem(v, LVN_INSERTITEM, at);
  return at;
}

// Removes one item. An open edit of its label is cancelled first, and LVN_DELETEITEM goes out
// while the item still exists so that the parent can release what lParam refers to.
bool deleteItem(ListView& v, int i) {
  if (!validIndex(v, i)) return false;
  if (v.editing == i) endEdit(v, true);
  notifyItem(v, LVN_DELETEITEM, i);
  // The parent may have deleted items in its handler, so the index is checked again before the
  // erase.
  if (!validIndex(v, i)) return false;
  v.items.erase(v.items.begin() + i);
  if (v.mark == i) v.mark = -1;
  else if (v.mark > i) --v.mark;
  if (v.pressed == i) v.pressed = -1;
  else if (v.pressed > i) --v.pressed;
  // A deleted hot item also stops the hover timer through setHot. An item that merely moves down
  // one index keeps its running timer.
  if (v.hot == i) setHot(v, -1);
  else if (v.hot > i) --v.hot;
  updateScroll(v);
  invalidate(v);
  return true;
}

// Searches from the item after start, or before it for LVNI_ABOVE and LVNI_TOLEFT, and returns the
// first with all the wanted state bits, or -1. Start -1 searches forward from item 0, and no state
// flags match any item.
int nextItem(ListView& v, int start, UINT flags) {
  const int n = static_cast<int>(v.items.size());
  const UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED | LVNI_CUT | LVNI_DROPHILITED);
  auto matches = [&](int i) { return (v.items[static_cast<size_t>(i)].state & want) == want; };
  const int step = (flags & (LVNI_ABOVE | LVNI_TOLEFT)) ? -1 : 1;
  if ((flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT)) && viewType(v) == LVS_ICON &&
      (flags & (LVNI_ABOVE | LVNI_BELOW))) {
    // Above and below in icon view move by whole rows: from item 5 with 4 cells to a row,
    // LVNI_BELOW looks at 9, then 13.
    for (int i = start + step * perRow(v); i >= 0 && i < n; i += step * perRow(v))
      if (matches(i)) return i;
    return -1;
  }
  for (int i = start + step; i >= 0 && i < n; i += step)
    if (matches(i)) return i;
  return -1;
}

// Looks for a matching lParam or text after start, where -1 begins at item 0. Text comparison
// ignores case, and LVFI_PARTIAL compares only the length of the search string. Callback texts are
// fetched from the parent as it goes.
int findItem(ListView& v, int start, const LVFINDINFOA& f) {
  const int n = static_cast<int>(v.items.size());
  if (n == 0) return -1;
  const int from = start + 1;
  // With LVFI_WRAP every item is visited once, the start item last: 5 items from start 3 give 4,
  // 0, 1, 2, 3. Without it only item 4 is left.
  const int count = (f.flags & LVFI_WRAP) ? n : n - std::max(0, from);
  for (int k = 0; k < count; ++k) {
    const int i = (std::max(0, from) + k) % n;
    if (f.flags & LVFI_PARAM) {
      if (v.items[static_cast<size_t>(i)].lParam == f.lParam) return i;
      continue;
    }
    if (!(f.flags & (LVFI_STRING | LVFI_PARTIAL)) || !f.psz) continue;
    const std::string text = itemText(v, i, 0);
    const size_t len = strlen(f.psz);
    if ((f.flags & LVFI_PARTIAL) ? strncasecmp(text.c_str(), f.psz, len) == 0 : strcasecmp(text.c_str(), f.psz) == 0)
      return i;
  }
  return -1;
}

// Copies a column to the header, inserting or updating the item at the same index. It runs after
// the view's own column has changed, because it reads from there. The text is copied since the
// header structure takes a writable pointer.
void syncHeaderColumn(ListView& v, int index, bool insert) {
  if (!v.header) return;
  const LvColumn& c = v.columns[static_cast<size_t>(index)];
  std::string text = c.text;
  HDITEMA h{HDI_WIDTH | HDI_TEXT | HDI_FORMAT, c.width, text.data(), nullptr, 0,
            HDF_STRING | (c.fmt & LVCFMT_JUSTIFYMASK), 0, c.image, 0};
  SendMessage(v.header, insert ? HDM_INSERTITEM : HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&h));
}

LRESULT viewMessage(ListView& v, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = v.hwnd;
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case WM_CREATE:
      v.header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | HDS_BUTTONS, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
      layoutHeader(v);
      return 0;
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(v.items.size());
    case LVM_SETITEMCOUNT: v.items.reserve(wParam); return TRUE;
    case LVM_INSERTITEM: return lParam ? insertItem(v, *reinterpret_cast<const LVITEMA*>(lParam)) : -1;
    case LVM_DELETEITEM: return deleteItem(v, index) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: {
      // The edit is cancelled while its item still exists, so its closing notification carries a
      // valid index.
      if (v.label.active()) endEdit(v, true);
      // A parent that answers TRUE wants no LVN_DELETEITEM for each item.
      const bool quiet = notifyItem(v, LVN_DELETEALLITEMS, -1) != 0;
      while (!v.items.empty()) {
        if (!quiet) notifyItem(v, LVN_DELETEITEM, static_cast<int>(v.items.size()) - 1);
        // Items go from the back, each still present during its own notice. The test covers a
        // handler that empties the list itself.
        if (!v.items.empty()) v.items.pop_back();
      }
      v.mark = v.pressed = -1;
      setHot(v, -1);
      v.top = 0;
      updateScroll(v);
      invalidate(v);
      return TRUE;
    }
    case LVM_SETITEM: return lParam && setItem(v, *reinterpret_cast<const LVITEMA*>(lParam)) ? TRUE : FALSE;
    case LVM_GETITEM: {
      auto* io = reinterpret_cast<LVITEMA*>(lParam);
      if (!io || !validIndex(v, io->iItem)) return FALSE;
      LvItem& item = v.items[static_cast<size_t>(io->iItem)];
      if ((io->mask & LVIF_TEXT) && io->pszText && io->cchTextMax > 0) {
        const std::string text = itemText(v, io->iItem, io->iSubItem);
        // Copies at most cchTextMax - 1 bytes and always adds the terminator, so a buffer of 10
        // receives up to 9 characters and longer texts are cut.
        const size_t n = std::min(text.size(), static_cast<size_t>(io->cchTextMax - 1));
        memcpy(io->pszText, text.data(), n);
        io->pszText[n] = 0;
      }
      if (io->mask & LVIF_IMAGE) io->iImage = item.image;
      if (io->mask & LVIF_PARAM) io->lParam = item.lParam;
      if (io->mask & LVIF_STATE) io->state = item.state & io->stateMask;
      if (io->mask & LVIF_INDENT) io->iIndent = item.indent;
      return TRUE;
    }
    case LVM_GETITEMTEXT: {
      auto* io = reinterpret_cast<LVITEMA*>(lParam);
      if (!io || !validIndex(v, index) || !io->pszText || io->cchTextMax <= 0) return 0;
      const std::string text = itemText(v, index, io->iSubItem);
      const size_t n = std::min(text.size(), static_cast<size_t>(io->cchTextMax - 1));
      memcpy(io->pszText, text.data(), n);
      io->pszText[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case LVM_SETITEMTEXT: {
      auto* in = reinterpret_cast<const LVITEMA*>(lParam);
      if (!in || !validIndex(v, index) || in->iSubItem < 0) return FALSE;
      setTexts(v.items[static_cast<size_t>(index)], in->iSubItem, in->pszText);
      invalidate(v);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* in = reinterpret_cast<const LVITEMA*>(lParam);
      if (!in) return FALSE;
      if (index == -1) {
        bool ok = true;
        // Index -1 applies the change to all items. setState stands before the && so that one
        // refusal does not stop the rest; the result is true only if all succeeded.
        for (int i = 0; i < static_cast<int>(v.items.size()); ++i) ok = setState(v, i, in->state, in->stateMask) && ok;
        return ok;
      }
      return setState(v, index, in->state, in->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE: return validIndex(v, index) ? (v.items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam)) : 0;
    case LVM_GETNEXTITEM: return nextItem(v, index, static_cast<UINT>(LOWORD(lParam)));
    case LVM_FINDITEM: return lParam ? findItem(v, index, *reinterpret_cast<const LVFINDINFOA*>(lParam)) : -1;
    case LVM_GETITEMRECT: {
      // The rectangle also carries the request: on entry its left field holds the LVIR code, which
      // is read before the result overwrites it.
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !validIndex(v, index)) return FALSE;
      *r = subItemRect(v, index, 0, r->left);
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      // On entry top holds the sub-item and left the LVIR code; both are read before the rectangle
      // is written.
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !validIndex(v, index) || r->top < 0) return FALSE;
      *r = subItemRect(v, index, r->top, r->left);
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!info) return -1;
      int sub = 0;
      info->iItem = hitTest(v, info->pt, info->flags, message == LVM_SUBITEMHITTEST ? &sub : nullptr);
      if (message == LVM_SUBITEMHITTEST) info->iSubItem = sub;
      return info->iItem;
    }
    case LVM_ENSUREVISIBLE: if (!validIndex(v, index)) return FALSE; ensureVisible(v, index); return TRUE;
    case LVM_SCROLL: {
      const int dy = static_cast<int>(lParam);
      const int h = viewType(v) == LVS_ICON ? kIconCell : rowHeight(v);
      // The distance in pixels becomes whole rows, dropping the remainder. With 19-pixel rows, 40
      // moves 2 items; in icon view 152 moves 2 rows of cells.
      v.top += dy / std::max(1, h) * (viewType(v) == LVS_ICON ? perRow(v) : 1);
      updateScroll(v);
      invalidate(v);
      return TRUE;
    }
    case LVM_REDRAWITEMS:
    case LVM_UPDATE: invalidate(v); return TRUE;
    case LVM_GETTOPINDEX: return v.top;
    case LVM_GETCOUNTPERPAGE: return pageCount(v);
    case LVM_INSERTCOLUMN: {
      auto* in = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (!in || index < 0) return -1;
      LvColumn c;
      if (in->mask & LVCF_FMT) c.fmt = in->fmt;
      if (in->mask & LVCF_WIDTH) c.width = in->cx;
      if (in->mask & LVCF_TEXT) c.text = in->pszText ? in->pszText : "";
      if (in->mask & LVCF_IMAGE) c.image = in->iImage;
      const int at = std::min(index, static_cast<int>(v.columns.size()));
      c.subItem = (in->mask & LVCF_SUBITEM) ? in->iSubItem : at;
      v.columns.insert(v.columns.begin() + at, c);
      syncHeaderColumn(v, at, true);
      invalidate(v);
      return at;
    }
    case LVM_DELETECOLUMN:
      if (index < 0 || index >= static_cast<int>(v.columns.size())) return FALSE;
      v.columns.erase(v.columns.begin() + index);
      // The texts move along with the column, so the columns to the right keep their contents.
      // Items with fewer texts than the index have nothing to remove.
      for (LvItem& item : v.items)
        if (index < static_cast<int>(item.texts.size())) {
          item.texts.erase(item.texts.begin() + index);
          item.callbacks.erase(item.callbacks.begin() + index);
        }
      if (v.header) SendMessage(v.header, HDM_DELETEITEM, wParam, 0);
      invalidate(v);
      return TRUE;
    case LVM_GETCOLUMN:
    case LVM_SETCOLUMN: {
      auto* io = reinterpret_cast<LVCOLUMNA*>(lParam);
      if (!io || index < 0 || index >= static_cast<int>(v.columns.size())) return FALSE;
      LvColumn& c = v.columns[static_cast<size_t>(index)];
      if (message == LVM_SETCOLUMN) {
        if (io->mask & LVCF_FMT) c.fmt = io->fmt;
        if (io->mask & LVCF_WIDTH) c.width = io->cx;
        if (io->mask & LVCF_TEXT) c.text = io->pszText ? io->pszText : "";
        if (io->mask & LVCF_IMAGE) c.image = io->iImage;
        if (io->mask & LVCF_SUBITEM) c.subItem = io->iSubItem;
        syncHeaderColumn(v, index, false);
        invalidate(v);
      } else {
        if (io->mask & LVCF_FMT) io->fmt = c.fmt;
        if (io->mask & LVCF_WIDTH) io->cx = c.width;
        if ((io->mask & LVCF_TEXT) && io->pszText && io->cchTextMax > 0) {
          const size_t n = std::min(c.text.size(), static_cast<size_t>(io->cchTextMax - 1));
          memcpy(io->pszText, c.text.data(), n);
          io->pszText[n] = 0;
        }
        if (io->mask & LVCF_SUBITEM) io->iSubItem = c.subItem;
        if (io->mask & LVCF_IMAGE) io->iImage = c.image;
        if (io->mask & LVCF_ORDER) io->iOrder = index;
      }
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      if (viewType(v) != LVS_REPORT) return viewType(v) == LVS_ICON ? kIconCell : 150;
      return index >= 0 && index < static_cast<int>(v.columns.size()) ? v.columns[static_cast<size_t>(index)].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (index < 0 || index >= static_cast<int>(v.columns.size())) return FALSE;
      // The width comes in the low word and has to be read as signed, because the autosize codes
      // are the negative numbers -1 and -2.
      int width = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        // Autosizing takes the widest text plus 12 pixels, and column 0 adds the icon: a 40-pixel
        // text with a 16-pixel icon gives 68. With the header option the column's title sets the
        // minimum. Callback texts are requested from the parent for every item.
        width = width == LVSCW_AUTOSIZE_USEHEADER ? measureText(v, v.columns[static_cast<size_t>(index)].text) + 12 : 0;
        for (int i = 0; i < static_cast<int>(v.items.size()); ++i)
          width = std::max(width, measureText(v, itemText(v, i, index)) + 12 + (index == 0 ? smallIconWidth(v) : 0));
      }
      v.columns[static_cast<size_t>(index)].width = std::max(0, width);
      syncHeaderColumn(v, index, false);
      invalidate(v);
      return TRUE;
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(v.header);
    case LVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == LVSIL_SMALL ? v.small : wParam == LVSIL_STATE ? v.stateImages : v.normal);
    case LVM_SETIMAGELIST: {
      HIMAGELIST& slot = wParam == LVSIL_SMALL ? v.small : wParam == LVSIL_STATE ? v.stateImages : v.normal;
      // Clearing the flag hands over ownership: the old list is returned to the caller, and
      // dropOwnStateImages must no longer destroy either the old or the new one.
      if (wParam == LVSIL_STATE) v.ownStateImages = false;  // the caller takes the old pictures back
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      invalidate(v);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETBKCOLOR: return v.bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : v.bk;
    case LVM_SETBKCOLOR: v.bk = static_cast<COLORREF>(lParam); invalidate(v); return TRUE;
    case LVM_GETTEXTCOLOR: return v.text == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : v.text;
    case LVM_SETTEXTCOLOR: v.text = static_cast<COLORREF>(lParam); invalidate(v); return TRUE;
    case LVM_GETTEXTBKCOLOR: return v.textBk;
    case LVM_SETTEXTBKCOLOR: v.textBk = static_cast<COLORREF>(lParam); invalidate(v); return TRUE;
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(v.items.begin(), v.items.end(), [](const LvItem& i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (!compare) return FALSE;
      // The callback compares lParam values and gets wParam as its third argument. The sort is
      // stable, so items it calls equal keep their order. Selection and focus are part of the
      // items and move with them.
      std::stable_sort(v.items.begin(), v.items.end(),
                       [&](const LvItem& a, const LvItem& b) { return compare(a.lParam, b.lParam, static_cast<LPARAM>(wParam)) < 0; });
      // The mark and the hot item are indexes and would name other items after sorting, so both
      // are reset.
      v.mark = -1;
      setHot(v, -1);
      invalidate(v);
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = v.exStyle;
      // wParam chooses which bits may change, and 0 means all of them. With only the check box bit
      // in the mask, the other styles keep their values whatever lParam contains.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      v.exStyle = (v.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Runs only when the check box bit really changed, so repeating the same style does not
      // touch the items.
      if ((old ^ v.exStyle) & LVS_EX_CHECKBOXES) applyCheckBoxes(v, hasCheckBoxes(v));
      if (!(v.exStyle & LVS_EX_TRACKSELECT)) setHot(v, -1);
      invalidate(v);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return v.exStyle;
    case LVM_SETHOVERTIME: {
      const DWORD old = v.hoverTime;
      v.hoverTime = static_cast<DWORD>(lParam);
      return old;
    }
    case LVM_GETHOVERTIME: return v.hoverTime;
    case LVM_GETSELECTIONMARK: return v.mark;
    case LVM_SETSELECTIONMARK: {
      const int old = v.mark;
      v.mark = static_cast<int>(lParam);
      return old;
    }
    case LVM_GETSTRINGWIDTH: return lParam ? measureText(v, reinterpret_cast<LPCSTR>(lParam)) : 0;
    case LVM_EDITLABEL: return reinterpret_cast<LRESULT>(editLabel(v, index));
    case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(v.label.window());

    case WM_NOTIFY: {
      auto* h = reinterpret_cast<NMHDR*>(lParam);
      // Header messages arrive here because the view is the header's parent. Clicks become
      // LVN_COLUMNCLICK and new widths are copied into the columns, and then the original
      // notification is passed on to the view's parent, whose answer goes back to the header.
      if (h && h->hwndFrom == v.header) {
        if (h->code == HDN_ITEMCLICK) {
          notifyItem(v, LVN_COLUMNCLICK, -1, reinterpret_cast<NMHEADERA*>(h)->iItem);
        } else if (h->code == HDN_ITEMCHANGED) {
          auto* nh = reinterpret_cast<NMHEADERA*>(h);
          if (nh->pitem && (nh->pitem->mask & HDI_WIDTH) && nh->iItem >= 0 && nh->iItem < static_cast<int>(v.columns.size())) {
            v.columns[static_cast<size_t>(nh->iItem)].width = nh->pitem->cxy;
            invalidate(v);
          }
        }
        return SendMessage(GetParent(hwnd), WM_NOTIFY, wParam, lParam);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // An open edit is accepted before the hit test, since its notifications can change the items
      // under the point.
      if (v.label.active()) endEdit(v, false);
      SetFocus(hwnd);
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags = 0;
      int sub = 0;
      const int hit = hitTest(v, pt, flags, &sub);
      const bool right = message == WM_RBUTTONDOWN;
      // A click on the box only flips the check. It returns before the selection code, so
      // selection, focus and mark stay as they were.
      if (!right && flags == LVHT_ONITEMSTATEICON && hasCheckBoxes(v)) {
        toggleCheck(v, hit);
        return 0;
      }
      const bool alreadySelected = validIndex(v, hit) && (v.items[static_cast<size_t>(hit)].state & LVIS_SELECTED);
      // A right click on a selected item keeps the whole selection, so a menu can act on all of
      // it. On another item it selects that one alone, since Ctrl and Shift count only for the
      // left button.
      if (!(right && alreadySelected)) selectByUser(v, hit, !right && (wParam & MK_CONTROL), !right && (wParam & MK_SHIFT));
      v.pressed = right ? -1 : hit;
      v.pressPoint = pt;
      v.dragStarted = false;
      if (!right && hit >= 0) SetCapture(hwnd);
      if (right) notifyActivate(v, NM_RCLICK, hit, sub, pt);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if ((v.exStyle & LVS_EX_TRACKSELECT) && !(wParam & (MK_LBUTTON | MK_RBUTTON)))
        trackHot(v, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (v.pressed < 0 || v.dragStarted || !(wParam & MK_LBUTTON)) return 0;
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The pointer must move further than the system's drag distance in one direction: with a
      // limit of 4, a move of 4 is still a click and 5 starts a drag.
      if (std::abs(pt.x - v.pressPoint.x) <= GetSystemMetrics(SM_CXDRAG) && std::abs(pt.y - v.pressPoint.y) <= GetSystemMetrics(SM_CYDRAG))
        return 0;
      v.dragStarted = true;
      // The capture is given up before LVN_BEGINDRAG, so a parent that captures the mouse in its
      // handler keeps it. The notice carries the point of the press, not the current one.
      if (GetCapture() == hwnd) ReleaseCapture();
      notifyItem(v, LVN_BEGINDRAG, v.pressed, 0, 0, 0, 0, v.pressPoint);
      v.pressed = -1;
      return 0;
    }
    case WM_LBUTTONUP: {
      const int pressed = v.pressed;
      v.pressed = -1;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (!v.dragStarted) {
        UINT flags = 0;
        int sub = 0;
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int hit = hitTest(v, pt, flags, &sub);
        // The item is reported only if press and release were on the same one; otherwise the click
        // goes out with item -1. After a drag no click is sent at all.
        notifyActivate(v, NM_CLICK, hit == pressed ? hit : -1, sub, pt);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      UINT flags = 0;
      int sub = 0;
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int hit = hitTest(v, pt, flags, &sub);
      // The second click of a quick pair on a box counts as a click of its own.
      if (flags == LVHT_ONITEMSTATEICON && hasCheckBoxes(v)) {
        toggleCheck(v, hit);
        return 0;
      }
      notifyActivate(v, NM_DBLCLK, hit, sub, pt);
      if (validIndex(v, hit)) notifyActivate(v, LVN_ITEMACTIVATE, hit, sub, pt);
      return 0;
    }
    case WM_KEYDOWN: {
      NMLVKEYDOWN nm{};
      nm.wVKey = static_cast<WORD>(wParam);
      notify(v, LVN_KEYDOWN, &nm.hdr);
      // Counted after LVN_KEYDOWN, because the handler may add or delete items.
      const int n = static_cast<int>(v.items.size());
      if (n == 0) return 0;
      int focus = nextItem(v, -1, LVNI_FOCUSED);
      int target = focus;
      const int step = viewType(v) == LVS_ICON ? perRow(v) : 1;
      switch (wParam) {
        // With no focused item, Up and Down go to the first one. Targets may run past either end
        // here and are clamped below: item 3 with a page of 10 goes to 13, or to the last item of
        // a shorter list.
        case VK_UP: target = focus < 0 ? 0 : focus - step; break;
        case VK_DOWN: target = focus < 0 ? 0 : focus + step; break;
        case VK_LEFT: if (viewType(v) == LVS_ICON) target = focus - 1; break;
        case VK_RIGHT: if (viewType(v) == LVS_ICON) target = focus + 1; break;
        case VK_HOME: target = 0; break;
        case VK_END: target = n - 1; break;
        case VK_PRIOR: target = std::max(0, focus) - pageCount(v); break;
        case VK_NEXT: target = std::max(0, focus) + pageCount(v); break;
        case VK_F2: if (focus >= 0) editLabel(v, focus); return 0;
        case VK_SPACE: toggleCheck(v, focus); return 0;
        case VK_RETURN:
          if (focus >= 0) notifyActivate(v, LVN_ITEMACTIVATE, focus, 0, POINT{});
          {
            NMHDR h{};
            notify(v, NM_RETURN, &h);
          }
          return 0;
        default: return 0;
      }
      target = std::clamp(target, 0, n - 1);
      // Ctrl is not passed on, so a movement key selects its target alone, or with Shift the range
      // from the mark.
      selectByUser(v, target, false, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      return 0;
    }
    // Makes a dialog send the arrow keys to the view instead of using them to move between
    // controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      NMHDR h{};
      notify(v, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &h);
      invalidate(v);
      return 0;
    }
    case WM_VSCROLL: {
      const int n = static_cast<int>(v.items.size());
      int top = v.top;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= pageCount(v); break;
        case SB_PAGEDOWN: top += pageCount(v); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        // Deliberately past the end; updateScroll brings it back to the last full page.
        case SB_BOTTOM: top = n; break;
        default: return 0;
      }
      v.top = top;
      updateScroll(v);
      invalidate(v);
      return 0;
    }
    case WM_MOUSEWHEEL:
      v.top -= GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
      updateScroll(v);
      invalidate(v);
      return 0;
    case WM_STYLECHANGED:
    case WM_SIZE:
      // The header goes first, because updateScroll counts the rows that fit below it.
      layoutHeader(v);
      updateScroll(v);
      return 0;
    case WM_SETFONT:
      v.font = reinterpret_cast<HFONT>(wParam);
      // The header gets the font before the layout is computed, as the HDM_LAYOUT answer sets the
      // header's height.
      if (v.header) SendMessage(v.header, WM_SETFONT, wParam, lParam);
      layoutHeader(v);
      if (lParam) invalidate(v);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(v.font);
    case WM_PAINT: paintView(v); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSELEAVE:
      v.trackingLeave = false;
      setHot(v, -1);
      return 0;
    case WM_TIMER:
      if (wParam != kHoverTimer) break;
      // Windows timers repeat, so it is stopped here and the item is selected once per stay.
      KillTimer(hwnd, kHoverTimer);
      if (validIndex(v, v.hot) && (v.exStyle & LVS_EX_TRACKSELECT)) selectByUser(v, v.hot, false, false);
      return 0;
    case WM_DESTROY:
      if (v.label.active()) endEdit(v, true);
      // Sends the usual deletion notices, so the parent can release its per-item data while the
      // window and the view still exist.
      viewMessage(v, LVM_DELETEALLITEMS, 0, 0);
      KillTimer(hwnd, kHoverTimer);
      dropOwnStateImages(v);
      return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Ties a view to its window. WM_NCCREATE allocates it, and messages that arrive before that get
// default handling.
LRESULT CALLBACK listViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListView* v = viewOf(hwnd);
  if (!v) {
    if (message != WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
    v = new ListView;
    v->hwnd = hwnd;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(v));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    // The slot is cleared before the delete, so a later message finds null and not a dangling
    // pointer.
    SetWindowLongPtr(hwnd, 0, 0);
    delete v;
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  return viewMessage(*v, message, wParam, lParam);
}

}  // namespace

namespace tomelo::gui {
// Registers the class that creates these windows; call it before the first list view is created.
// CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive, and the redraw styles repaint the whole
// view on a size change, since WM_SIZE itself does not invalidate it.
void registerListViewClass() {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = listViewProc;
  // Room for the view pointer that viewOf reads at offset 0.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_LISTVIEW;
  RegisterClass(&wc);
}
}  // namespace tomelo::gui
