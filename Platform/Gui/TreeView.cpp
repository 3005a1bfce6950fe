// The tree view: items with their states, selection and expansion with their notifications, label editing, hit tests, custom draw, drag images.
//
// Invariants:
// 1. Every HTREEITEM the control hands out is a node in `all` until its TVN_DELETEITEM is sent;
//    handles from callers are checked against `all` before use, so a stale one is refused.
// 2. After a notification, whose handler may delete items, the nodes in hand are looked up again.
// 3. `caret`, `dropHilite`, `insertMark`, `editing` and `pressed` are cleared when their item goes.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/ControlParts.h"
#include "Platform/Gui/Dialog.h"

// Implements the tree view window class: a window procedure that keeps a Tree per window and
// answers TVM_ messages, mouse, keyboard and paint messages from it. Items are heap nodes under a
// hidden root, and a node's address doubles as its HTREEITEM. Scrolling, hit tests, painting and
// keyboard moves share one flat list, rebuilt on demand from the expanded branches, and `top` is
// an index into that list. Selecting, expanding, editing and deleting call the parent through
// notifications in the middle of their work, so they test whether the item is still alive before
// going on. Tree is created at WM_NCCREATE, its items are deleted with notifications at
// WM_DESTROY, and what remains is freed at WM_NCDESTROY.
struct TreeItem {
  TreeItem* parent = nullptr;
  std::vector<TreeItem*> children;
  std::string text;
  bool textCallback = false;
  int image = 0;
  // Either index may hold I_IMAGECALLBACK; drawRow then asks the parent for the image at each
  // paint instead of using a stored number.
  int selectedImage = 0;
  int childrenFlag = -2;  // -2: decided by the children present, -1: asked by callback, 0 none, 1 some
  // The TVIS_ bits as the messages pass them, including the state image index in bits 12 to 15 and
  // the overlay index in bits 8 to 11.
  UINT state = 0;
  LPARAM lParam = 0;
};

namespace {

// The state of one control. The TreeItem pointers here do not own their items; `all` lists the
// nodes to free. Image lists, font and tooltip window belong to the callers that set them and are
// not destroyed here.
struct Tree {
  HWND hwnd = nullptr;
  // A parent for the top-level items, so that they have siblings and a parent like any other. It
  // is not in `all`, so it is never counted, never accepted as a handle and never handed out.
  TreeItem root;
  std::set<TreeItem*> all;
  TreeItem* caret = nullptr;
  TreeItem* dropHilite = nullptr;
  TreeItem* insertMark = nullptr;
  bool insertAfter = false;
  TreeItem* editing = nullptr;
  tomelo::gui::LabelEdit label;
  TreeItem* pressed = nullptr;  // the item of the last left press, until its release
  POINT pressPoint{};
  // Stays true after the drag begins until the next left press, which keeps the button release
  // from also being reported as a click.
  bool dragStarted = false;
  TreeItem* rightPressed = nullptr;
  int top = 0;  // index of the first row shown among the visible items
  int indent = 19;
  int itemHeight = 0;  // 0: from the font and images
  HIMAGELIST normal = nullptr;
  HIMAGELIST stateImages = nullptr;
  // CLR_NONE here and in textColor means that the system window colours are read at each paint.
  COLORREF bk = CLR_NONE;
  COLORREF textColor = CLR_NONE;
  COLORREF insertColor = 0;
  HWND tooltips = nullptr;
  HFONT font = nullptr;
  std::string search;
  DWORD searchTime = 0;
};

// Null before WM_NCCREATE has stored the pointer and again once WM_NCDESTROY has cleared it;
// treeProc relies on this.
Tree* treeOf(HWND hwnd) { return reinterpret_cast<Tree*>(GetWindowLongPtr(hwnd, 0)); }

// Looks the address up without dereferencing it, so it can be asked about a pointer whose item has
// already been freed.
bool alive(Tree& t, TreeItem* item) { return item && t.all.count(item); }
TreeItem* checked(Tree& t, HTREEITEM h) { return alive(t, h) ? h : nullptr; }

LONG styleOf(Tree& t) { return GetWindowLong(t.hwnd, GWL_STYLE); }

// Children that are present win over a flag of 0. A flag of -1 counts as having children without
// asking the parent, so such an item gets a button before anything is inserted under it.
bool hasChildren(const TreeItem* item) {
  if (item->childrenFlag == -2) return !item->children.empty();
  return item->childrenFlag != 0 || !item->children.empty();
}

bool expanded(const TreeItem* item) { return (item->state & TVIS_EXPANDED) != 0; }

// Counts the ancestors below the hidden root: a top-level item has depth 0, its child 1.
int depthOf(const Tree& t, const TreeItem* item) {
  int d = 0;
  for (const TreeItem* p = item->parent; p && p != &t.root; p = p->parent) ++d;
  return d;
}

// The items a user can reach by scrolling: roots, and the children of expanded items.
void collectVisible(const TreeItem* parent, std::vector<TreeItem*>& out) {
  for (TreeItem* c : parent->children) {
    out.push_back(c);
    if (expanded(c)) collectVisible(c, out);
  }
}
// Built afresh at each call, which costs time in proportion to the items shown but leaves no cache
// to keep in step with inserts, deletes and expansion. The result is a snapshot: a notification
// sent while it is in use can make its pointers stale.
std::vector<TreeItem*> visibleItems(Tree& t) {
  std::vector<TreeItem*> v;
  collectVisible(&t.root, v);
  return v;
}
// Gives -1 for an item inside a collapsed branch, which callers treat as not reachable on screen.
int visibleIndex(Tree& t, const TreeItem* item) {
  const auto v = visibleItems(t);
  auto it = std::find(v.begin(), v.end(), item);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// An explicit height wins. Otherwise it is the largest of 16, the font height plus 2 and the icon
// height plus 1: a 16 pixel font with 16 pixel icons gives max(16, 18, 17) = 18.
int rowHeight(Tree& t) {
  if (t.itemHeight > 0) return t.itemHeight;
  int h = 16;
  HDC dc = GetDC(t.hwnd);
  HGDIOBJ old = t.font ? SelectObject(dc, t.font) : nullptr;
  TEXTMETRIC tm{};
  if (GetTextMetrics(dc, &tm)) h = std::max(h, static_cast<int>(tm.tmHeight) + 2);
  // The old font goes back before the release, because a device context must not be given up with
  // a caller's font still selected.
  if (old) SelectObject(dc, old);
  ReleaseDC(t.hwnd, dc);
  int cx = 0, cy = 0;
  if (t.normal && ImageList_GetIconSize(t.normal, &cx, &cy)) h = std::max(h, cy + 1);
  return h;
}

// Counts whole rows only, so a client height of 100 with rows of 18 gives 5. The minimum of 1
// keeps paging and scroll limits meaningful in a window lower than one row.
int pageRows(Tree& t) {
  RECT r;
  GetClientRect(t.hwnd, &r);
  return std::max(1, static_cast<int>(r.bottom - r.top) / rowHeight(t));
}

std::string textOf(Tree& t, TreeItem* item);
void displayInfo(Tree& t, TreeItem* item, UINT mask, TVITEMA& out);

int textWidth(Tree& t, const std::string& text) {
  HDC dc = GetDC(t.hwnd);
  HGDIOBJ old = t.font ? SelectObject(dc, t.font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(t.hwnd, dc);
  return size.cx;
}

// The horizontal layout of one row: where its button, image and label lie.
struct RowLayout {
  int buttonLeft, imageLeft, textLeft, textRight;
};
// Painting, hit tests, label editing and TVM_GETITEMRECT all take their horizontal positions from
// here, so they agree on where a label lies. With an indent of 19, TVS_LINESATROOT and depth 2, x
// is 19 + 38 = 57 and the button column runs from 38 to 57; 16 pixel icons then put the text at 57
// + 16 + 3 = 76. Without TVS_LINESATROOT the button column of a top-level item starts left of the
// window.
RowLayout layoutOf(Tree& t, TreeItem* item) {
  const LONG style = styleOf(t);
  const int rootIndent = (style & TVS_LINESATROOT) ? t.indent : 0;
  const int x = rootIndent + depthOf(t, item) * t.indent;
  int cx = 0, cy = 0;
  int imageWidth = 0;
  // Room for a state image is taken only when the item has a nonzero state index. drawRow advances
  // by the same widths, so a change here has to be made there too.
  if (t.stateImages && ImageList_GetIconSize(t.stateImages, &cx, &cy) && (item->state & TVIS_STATEIMAGEMASK))
    imageWidth += cx;
  if (t.normal && ImageList_GetIconSize(t.normal, &cx, &cy)) imageWidth += cx + 3;
  const int textLeft = x + imageWidth;
  return RowLayout{x - t.indent, x, textLeft, textLeft + textWidth(t, textOf(t, item)) + 4};
}

// Takes an index into the visible list, not a screen row. Rows scrolled off the top get a negative
// y, and those below the window get one past its bottom.
RECT rowRect(Tree& t, int visible) {
  RECT c;
  GetClientRect(t.hwnd, &c);
  const int h = rowHeight(t);
  const int y = (visible - t.top) * h;
  return RECT{0, y, c.right, y + h};
}

LRESULT notify(Tree& t, UINT code, NMHDR* header) { return tomelo::gui::sendNotify(t.hwnd, code, header); }

// A null item leaves the structure zeroed, so the parent sees a null hItem, as for the old item
// when nothing was selected. The text pointer stays null; callers that pass text set it
// afterwards.
void fillItem(Tree& t, TreeItem* item, TVITEMA& out, UINT mask) {
  out = TVITEMA{};
  if (!item) return;
  out.mask = mask;
  out.hItem = item;
  out.state = item->state;
  out.stateMask = 0xFFFF;
  out.lParam = item->lParam;
  out.iImage = item->image;
  out.iSelectedImage = item->selectedImage;
  out.cChildren = hasChildren(item) ? 1 : 0;
  (void)t;
}

// Returns the parent's answer. For the "-ING" notifications the callers read a nonzero answer as a
// veto.
LRESULT notifyTree(Tree& t, UINT code, UINT action, TreeItem* oldItem, TreeItem* newItem, POINT pt = {}) {
  NMTREEVIEWA nm{};
  nm.action = action;
  fillItem(t, oldItem, nm.itemOld, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE);
  fillItem(t, newItem, nm.itemNew, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE);
  nm.ptDrag = pt;
  return notify(t, code, &nm.hdr);
}

// Asks the parent for what an item keeps as a callback.
void displayInfo(Tree& t, TreeItem* item, UINT mask, TVITEMA& out) {
  NMTVDISPINFOA nm{};
  fillItem(t, item, nm.item, mask);
  char buffer[260] = {};
  nm.item.pszText = buffer;
  nm.item.cchTextMax = sizeof buffer;
  notify(t, TVN_GETDISPINFO, &nm.hdr);
  out = nm.item;
  if ((mask & TVIF_TEXT) && out.pszText == buffer) buffer[sizeof buffer - 1] = 0;
}

std::string textOf(Tree& t, TreeItem* item) {
  if (!item->textCallback) return item->text;
  TVITEMA info{};
  displayInfo(t, item, TVIF_TEXT, info);
  return info.pszText && info.pszText != LPSTR_TEXTCALLBACK ? std::string(info.pszText) : std::string();
}

void invalidate(Tree& t) { InvalidateRect(t.hwnd, nullptr, TRUE); }

// Has to run after anything that changes the number of visible rows or their height. With 30 rows
// and a page of 10, `top` is held to 0..20, which matches the furthest thumb position for a range
// of 0..29 with that page size.
void updateScroll(Tree& t) {
  const int count = static_cast<int>(visibleItems(t).size());
  const int page = pageRows(t);
  t.top = std::clamp(t.top, 0, std::max(0, count - page));
  // The clamping above still happens without a scroll bar, because the wheel and the keyboard can
  // move `top` too.
  if (styleOf(t) & TVS_NOSCROLL) return;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1), static_cast<UINT>(page), t.top, 0};
  SetScrollInfo(t.hwnd, SB_VERT, &si, TRUE);
}

// Callers may pass a value out of range, since updateScroll clamps it. The comparison comes
// afterwards, so scrolling beyond an end does not repaint.
void scrollTo(Tree& t, int top) {
  const int before = t.top;
  t.top = top;
  updateScroll(t);
  if (t.top != before) invalidate(t);
}

// ---- structure ----

void deleteItem(Tree& t, TreeItem* item);

// Rereads the list at each turn, because a handler may delete siblings during a notification and
// an iterator would not survive that. Taking the last child also spares the shifting of the
// others.
void deleteChildren(Tree& t, TreeItem* item) {
  while (!item->children.empty()) deleteItem(t, item->children.back());
}

// Drops the plain references to an item about to be freed. An edit in progress needs more than
// clearing a pointer, so deleteItem ends it beforehand.
void forget(Tree& t, TreeItem* item) {
  if (t.caret == item) t.caret = nullptr;
  if (t.dropHilite == item) t.dropHilite = nullptr;
  if (t.insertMark == item) t.insertMark = nullptr;
  if (t.pressed == item) t.pressed = nullptr;
  if (t.rightPressed == item) t.rightPressed = nullptr;
}

void endEdit(Tree& t, bool cancel);

// Works from the leaves up: the children are deleted and reported before their parent, and the
// item is still in `all` while its own TVN_DELETEITEM is handled, so the handler can query it.
// Each step that can call the parent is followed by a new alive test, because a handler may have
// deleted this item itself. Callers update the scroll range and repaint.
void deleteItem(Tree& t, TreeItem* item) {
  if (!alive(t, item)) return;
  if (t.editing == item) endEdit(t, true);
  deleteChildren(t, item);
  if (!alive(t, item)) return;
  notifyTree(t, TVN_DELETEITEM, 0, item, nullptr);
  if (!alive(t, item)) return;
  forget(t, item);
  auto& siblings = item->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  t.all.erase(item);
  delete item;
}

// Takes over only the fields named in the mask and sends no notifications. insertItem and
// TVM_SETITEM, which call it, refresh the scroll range and repaint.
void applyItem(Tree& t, TreeItem* item, const TVITEMA& in) {
  if (in.mask & TVIF_TEXT) {
    // LPSTR_TEXTCALLBACK is a marker and not a readable string, so it has to be recognised before
    // a std::string is built from the pointer. A null pointer sets an empty label.
    item->textCallback = in.pszText == LPSTR_TEXTCALLBACK;
    item->text = (item->textCallback || !in.pszText) ? std::string() : std::string(in.pszText);
  }
  if (in.mask & TVIF_IMAGE) item->image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) item->selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_PARAM) item->lParam = in.lParam;
  if (in.mask & TVIF_CHILDREN) item->childrenFlag = in.cChildren == I_CHILDRENCALLBACK ? -1 : (in.cChildren ? 1 : 0);
  // Only bits in stateMask change. With state 0x22, mask 0x20 and a new state of 0 the result is
  // 0x02: collapsed, still selected.
  if (in.mask & TVIF_STATE) item->state = (item->state & ~in.stateMask) | (in.state & in.stateMask);
  (void)t;
}

// A null parent means the root, but a parent handle that is no longer known makes the insert fail
// with null before anything is allocated.
TreeItem* insertItem(Tree& t, const TVINSERTSTRUCTA& in) {
  TreeItem* parent = (in.hParent == TVI_ROOT || !in.hParent) ? &t.root : checked(t, in.hParent);
  if (!parent) return nullptr;
  auto* item = new TreeItem;
  item->parent = parent;
  applyItem(t, item, in.item);
  item->state &= ~static_cast<UINT>(TVIS_SELECTED);  // selection comes from selecting
  if (in.item.mask & TVIF_STATE) item->state |= in.item.state & in.item.stateMask & TVIS_SELECTED;
  auto& siblings = parent->children;
  auto at = siblings.end();
  if (in.hInsertAfter == TVI_FIRST) at = siblings.begin();
  else if (in.hInsertAfter == TVI_SORT) {
    const std::string key = textOf(t, item);
    // Finds the first sibling that sorts after the new label, ignoring case, so an equal label
    // goes behind those already there. The place is right only if the siblings are already in that
    // order.
    at = std::find_if(siblings.begin(), siblings.end(),
                      [&](TreeItem* s) { return strcasecmp(textOf(t, s).c_str(), key.c_str()) > 0; });
  } else if (in.hInsertAfter != TVI_LAST && in.hInsertAfter) {
    auto after = std::find(siblings.begin(), siblings.end(), in.hInsertAfter);
    if (after != siblings.end()) at = after + 1;  // an item of another parent counts as TVI_LAST
  }
  siblings.insert(at, item);
  t.all.insert(item);
  updateScroll(t);
  invalidate(t);
  return item;
}

// ---- selection and expansion ----

bool selectCaret(Tree& t, TreeItem* item, UINT action) {
  if (item == t.caret) return true;
  TreeItem* old = t.caret;
  // The parent can refuse here, before anything has changed. If it allows the change it may still
  // have deleted either item, hence the two tests that follow: a lost target fails the call, a
  // lost old item is reported as null.
  if (notifyTree(t, TVN_SELCHANGING, action, old, item)) return false;
  if (item && !alive(t, item)) return false;
  if (!alive(t, old)) old = nullptr;
  if (old) old->state &= ~static_cast<UINT>(TVIS_SELECTED);
  if (item) item->state |= TVIS_SELECTED;
  t.caret = item;
  // Sent once the state bits and `caret` are settled, so a handler that queries the control sees
  // the new selection.
  notifyTree(t, TVN_SELCHANGED, action, old, item);
  invalidate(t);
  return true;
}

bool expandItem(Tree& t, TreeItem* item, UINT code, bool notifyAlways);

// Expands the collapsed ancestors, then scrolls by the least amount that shows the row. Expanding
// sends notifications, so callers test the item again before using it afterwards.
void ensureVisible(Tree& t, TreeItem* item) {
  std::vector<TreeItem*> chain;
  for (TreeItem* p = item->parent; p && p != &t.root; p = p->parent) chain.push_back(p);
  // The chain was gathered from the item upwards and is walked in reverse, outermost ancestor
  // first. Each one is tested again, because an earlier expansion may have deleted it.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (alive(t, *it) && !expanded(*it)) expandItem(t, *it, TVE_EXPAND, false);
  if (!alive(t, item)) return;
  const int i = visibleIndex(t, item);
  // The parent may have refused an expansion, in which case the item is still hidden and there is
  // no row to scroll to.
  if (i < 0) return;
  const int page = pageRows(t);
  if (i < t.top) scrollTo(t, i);
  else if (i >= t.top + page) scrollTo(t, i - page + 1);
}

// Returns true when the item already is in the wanted state, false when the request is refused,
// unknown or the item was lost to a handler. `notifyAlways` is set for mouse and keyboard actions;
// calls from messages and from ensureVisible notify only until the item has been expanded once.
bool expandItem(Tree& t, TreeItem* item, UINT code, bool notifyAlways) {
  UINT action = code & TVE_ACTIONMASK;
  if (action == TVE_TOGGLE) action = expanded(item) ? TVE_COLLAPSE : TVE_EXPAND;
  if (action == TVE_EXPAND && expanded(item)) return true;
  // A collapse with TVE_COLLAPSERESET goes on even for a collapsed item, because it still has
  // children to delete.
  if (action == TVE_COLLAPSE && !expanded(item) && !(code & TVE_COLLAPSERESET)) return true;
  // Only an explicit flag of 0 with no children refuses at once. An item with the default flag and
  // no children goes on to TVN_ITEMEXPANDING, where a handler can insert them.
  if (action == TVE_EXPAND && item->childrenFlag == 0 && item->children.empty()) return false;
  if (action != TVE_EXPAND && action != TVE_COLLAPSE) return false;
  // Read before the state changes, so that both notifications of the pair are sent or neither is;
  // the expansion itself sets TVIS_EXPANDEDONCE.
  const bool sendNotes = notifyAlways || !(item->state & TVIS_EXPANDEDONCE);
  if (sendNotes && notifyTree(t, TVN_ITEMEXPANDING, action, nullptr, item)) return false;
  if (!alive(t, item)) return false;
  if (action == TVE_EXPAND) {
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~static_cast<UINT>(TVIS_EXPANDED);
    if (code & TVE_COLLAPSERESET) {
      // Clearing this makes the next expansion by message notify again, which lets the parent fill
      // in the deleted children anew.
      item->state &= ~static_cast<UINT>(TVIS_EXPANDEDONCE);
      deleteChildren(t, item);
    }
    // The caret may not hide in a collapsed branch: it moves up to the collapsed item.
    for (TreeItem* p = t.caret ? t.caret->parent : nullptr; p && p != &t.root; p = p->parent)
      if (p == item) {
        selectCaret(t, item, TVC_UNKNOWN);
        break;
      }
  }
  // Deleting children and moving the caret both call the parent, so the item may be gone by now.
  if (!alive(t, item)) return false;
  updateScroll(t);
  invalidate(t);
  if (sendNotes) notifyTree(t, TVN_ITEMEXPANDED, action, nullptr, item);
  return true;
}

// ---- hit tests ----

TreeItem* hitTest(Tree& t, POINT pt, UINT& flags) {
  RECT c;
  GetClientRect(t.hwnd, &c);
  flags = 0;
  // Outside the client area the flags can combine, such as above and to the left, and no item is
  // reported.
  if (pt.y < 0) flags |= TVHT_ABOVE;
  if (pt.y >= c.bottom) flags |= TVHT_BELOW;
  if (pt.x < 0) flags |= TVHT_TOLEFT;
  if (pt.x >= c.right) flags |= TVHT_TORIGHT;
  if (flags) return nullptr;
  const auto v = visibleItems(t);
  const int row = t.top + pt.y / rowHeight(t);
  if (row < 0 || row >= static_cast<int>(v.size())) {
    flags = TVHT_NOWHERE;
    return nullptr;
  }
  TreeItem* item = v[static_cast<size_t>(row)];
  const RowLayout l = layoutOf(t, item);
  const LONG style = styleOf(t);
  // The same condition as in drawRow, so a button can be hit exactly where one is drawn. Top-level
  // items have one only with TVS_LINESATROOT.
  const bool button = (style & TVS_HASBUTTONS) && hasChildren(item) &&
                      (item->parent != &t.root || (style & TVS_LINESATROOT));
  if (pt.x < l.imageLeft) flags = (button && pt.x >= l.buttonLeft) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  else if (pt.x < l.textLeft) flags = TVHT_ONITEMICON;
  else if (pt.x < l.textRight) flags = TVHT_ONITEMLABEL;
  else flags = TVHT_ONITEMRIGHT;
  return item;
}

// ---- label editing ----

HWND editLabel(Tree& t, TreeItem* item) {
  if (!(styleOf(t) & TVS_EDITLABELS) || !alive(t, item)) return nullptr;
  if (t.editing) endEdit(t, false);
  if (!alive(t, item)) return nullptr;
  ensureVisible(t, item);
  const int i = visibleIndex(t, item);
  if (i < 0) return nullptr;
  const RowLayout l = layoutOf(t, item);
  const RECT row = rowRect(t, i);
  const std::string text = textOf(t, item);
  // The edit exists (hidden) while the parent decides, so that it can reach it with TVM_GETEDITCONTROL.
  const RECT at{l.textLeft - 2, row.top, l.textLeft - 2 + std::max(l.textRight - l.textLeft + 40, 60), row.bottom};
  // The callback keeps this pointer beyond the call. Tree stays at one address until WM_NCDESTROY,
  // and an active edit is ended before that, at WM_DESTROY.
  Tree* self = &t;
  HWND edit = t.label.create(t.hwnd, at, text, t.font, [self](bool cancel) { endEdit(*self, cancel); });
  if (!edit) return nullptr;
  // Set before the parent is asked, so that deleting the item in the handler finds the edit and
  // ends it.
  t.editing = item;
  NMTVDISPINFOA nm{};
  fillItem(t, item, nm.item, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT);
  std::string copy = text;
  nm.item.pszText = copy.data();
  nm.item.cchTextMax = static_cast<int>(copy.size()) + 1;
  const LRESULT refused = notify(t, TVN_BEGINLABELEDIT, &nm.hdr);
  // Besides refusing, the handler may have deleted the item or ended this edit. The window is
  // destroyed here only if it is still the one created above; otherwise it has already been dealt
  // with. No TVN_ENDLABELEDIT follows a refusal.
  if (refused || !alive(t, item) || t.label.window() != edit) {
    if (t.label.window() == edit) {
      t.editing = nullptr;
      t.label.destroy(t.hwnd);
    }
    return nullptr;
  }
  t.label.show();
  return edit;
}

// Finishes the edit whether it was cancelled or committed. The parent gets a null text for a
// cancel, and a nonzero answer to a commit stores the new label.
void endEdit(Tree& t, bool cancel) {
  // `ending` stops a nested call, for example from a handler that deletes the item or sends
  // TVM_ENDEDITLABELNOW during the notification below. Without it the parent would be notified
  // twice for one edit.
  if (!t.label.active() || t.label.ending) return;
  t.label.ending = true;
  TreeItem* item = t.editing;
  std::string text = t.label.text();
  if (alive(t, item)) {
    NMTVDISPINFOA nm{};
    fillItem(t, item, nm.item, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT);
    nm.item.pszText = cancel ? nullptr : text.data();
    nm.item.cchTextMax = cancel ? 0 : static_cast<int>(text.size()) + 1;
    const LRESULT accept = notify(t, TVN_ENDLABELEDIT, &nm.hdr);
    // An item with a callback text keeps none here: the parent owns its label and is expected to
    // take the new one from the notification. The item is tested again because the handler may
    // have deleted it.
    if (!cancel && accept && alive(t, item) && !item->textCallback) item->text = text;
  }
  t.editing = nullptr;
  t.label.destroy(t.hwnd);
  t.label.ending = false;
  invalidate(t);
}

// ---- drag images ----

HIMAGELIST createDragImage(Tree& t, TreeItem* item) {
  const std::string text = textOf(t, item);
  int cx = 0, cy = 0;
  if (t.normal) ImageList_GetIconSize(t.normal, &cx, &cy);
  const int width = cx + (cx ? 2 : 0) + textWidth(t, text) + 4;
  const int height = std::max(rowHeight(t), cy);
  HBITMAP bitmap = tomelo::gui::createDib32(width, height, nullptr);
  if (!bitmap) return nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  RECT r{0, 0, width, height};
  // The background is the colour that ImageList_AddMasked is given as transparent below, so only
  // icon and text remain in the dragged picture. The two have to stay the same colour.
  FillRect(mem, &r, GetSysColorBrush(COLOR_WINDOW));
  if (t.normal) ImageList_Draw(t.normal, item->image, mem, 0, (height - cy) / 2, ILD_NORMAL);
  HGDIOBJ oldFont = t.font ? SelectObject(mem, t.font) : nullptr;
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, GetSysColor(COLOR_WINDOWTEXT));
  RECT label{cx + (cx ? 2 : 0), 0, width, height};
  DrawText(mem, text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (oldFont) SelectObject(mem, oldFont);
  // The bitmap has to leave the memory context before it is handed to the image list and deleted.
  SelectObject(mem, oldBitmap);
  DeleteDC(mem);
  HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 1, 1);
  if (list) ImageList_AddMasked(list, bitmap, GetSysColor(COLOR_WINDOW));
  DeleteObject(bitmap);
  return list;
}

// ---- painting ----

LRESULT customDraw(Tree& t, DWORD stage, HDC dc, const RECT& rc, TreeItem* item, COLORREF& text, COLORREF& back) {
  NMTVCUSTOMDRAW nm{};
  nm.nmcd.dwDrawStage = stage;
  nm.nmcd.hdc = dc;
  nm.nmcd.rc = rc;
  if (item) {
    nm.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item);
    nm.nmcd.uItemState = ((item->state & TVIS_SELECTED) ? CDIS_SELECTED : 0) |
                         ((item == t.caret && GetFocus() == t.hwnd) ? CDIS_FOCUS : 0);
    nm.nmcd.lItemlParam = item->lParam;
    nm.iLevel = depthOf(t, item);
  }
  nm.clrText = text;
  nm.clrTextBk = back;
  const LRESULT r = notify(t, NM_CUSTOMDRAW, &nm.nmcd.hdr);
  text = nm.clrText;
  back = nm.clrTextBk;
  return r;
}

// Draws button, state image, icon, label and focus frame of one row. The colours given apply only
// to a row that is not highlighted; a selected or drop target row uses the system highlight
// colours.
void drawRow(Tree& t, HDC dc, TreeItem* item, const RECT& row, COLORREF textColor, COLORREF backColor) {
  const LONG style = styleOf(t);
  const RowLayout l = layoutOf(t, item);
  const int mid = (row.top + row.bottom) / 2;
  if ((style & TVS_HASBUTTONS) && hasChildren(item) && (item->parent != &t.root || (style & TVS_LINESATROOT))) {
    // A box of 9 by 9 pixels centred in the indent column: with an indent of 19 and buttonLeft at
    // 38 it runs from 43 to 52. The upright stroke that turns the minus into a plus is drawn only
    // for a collapsed item.
    RECT box{l.buttonLeft + t.indent / 2 - 4, mid - 4, l.buttonLeft + t.indent / 2 + 5, mid + 5};
    FrameRect(dc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
    MoveToEx(dc, box.left + 2, mid, nullptr);
    LineTo(dc, box.right - 2, mid);
    if (!expanded(item)) {
      MoveToEx(dc, (box.left + box.right) / 2, box.top + 2, nullptr);
      LineTo(dc, (box.left + box.right) / 2, box.bottom - 2);
    }
  }
  int x = l.imageLeft;
  int cx = 0, cy = 0;
  // The index sits in bits 12 to 15, so a state of 0x2000 selects image 2. Index 0 means no state
  // image and takes no room.
  const UINT stateImage = (item->state & TVIS_STATEIMAGEMASK) >> 12;
  if (t.stateImages && stateImage && ImageList_GetIconSize(t.stateImages, &cx, &cy)) {
    ImageList_Draw(t.stateImages, static_cast<int>(stateImage), dc, x, mid - cy / 2, ILD_TRANSPARENT);
    x += cx;
  }
  if (t.normal && ImageList_GetIconSize(t.normal, &cx, &cy)) {
    int image = (item->state & TVIS_SELECTED) ? item->selectedImage : item->image;
    if (image == I_IMAGECALLBACK) {
      TVITEMA info{};
      displayInfo(t, item, TVIF_IMAGE | TVIF_SELECTEDIMAGE, info);
      image = (item->state & TVIS_SELECTED) ? info.iSelectedImage : info.iImage;
    }
    // The overlay bits of the item state lie where the ILD_ flags expect an overlay index, bits 8
    // to 11, so they pass over without a shift.
    UINT flags = ILD_TRANSPARENT | (item->state & TVIS_OVERLAYMASK);
    if (item->state & (TVIS_CUT | TVIS_DROPHILITED)) flags |= ILD_SELECTED;
    ImageList_Draw(t.normal, image, dc, x, mid - cy / 2, flags);
  }
  // Without the focus the selection is hidden unless TVS_SHOWSELALWAYS is set. This is why gaining
  // or losing the focus repaints the control.
  const bool showSelected = (item->state & TVIS_SELECTED) && (GetFocus() == t.hwnd || (style & TVS_SHOWSELALWAYS));
  const bool highlight = showSelected || item == t.dropHilite || (item->state & TVIS_DROPHILITED);
  RECT label{l.textLeft, row.top, l.textRight, row.bottom};
  if (highlight) {
    FillRect(dc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    if (backColor != CLR_NONE && backColor != CLR_DEFAULT) {
      HBRUSH b = CreateSolidBrush(backColor);
      FillRect(dc, &label, b);
      DeleteObject(b);
    }
    SetTextColor(dc, textColor);
  }
  label.left += 2;
  const std::string text = textOf(t, item);
  DrawText(dc, text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (item == t.caret && GetFocus() == t.hwnd) {
    RECT focus{l.textLeft, row.top, l.textRight, row.bottom};
    DrawFocusRect(dc, &focus);
  }
}

// Paints into `given` when a caller passes a context (WM_PAINT with wParam, WM_PRINTCLIENT), else as a paint.
void paintTree(Tree& t, HDC given) {
  PAINTSTRUCT ps{};
  // BeginPaint and EndPaint go together and belong only to a real WM_PAINT; a context given by the
  // caller is drawn into and left open.
  HDC dc = given ? given : BeginPaint(t.hwnd, &ps);
  RECT c;
  GetClientRect(t.hwnd, &c);
  const COLORREF bk = t.bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : t.bk;
  HBRUSH background = CreateSolidBrush(bk);
  // Fills the whole client area, which is what allows WM_ERASEBKGND to do nothing.
  FillRect(dc, &c, background);
  DeleteObject(background);
  HGDIOBJ oldFont = t.font ? SelectObject(dc, t.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  COLORREF text = t.textColor == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : t.textColor, back = bk;
  const LRESULT pre = customDraw(t, CDDS_PREPAINT, dc, c, nullptr, text, back);
  // The answer to the first stage governs the rest: CDRF_SKIPDEFAULT leaves out all rows, and item
  // stages are sent only if CDRF_NOTIFYITEMDRAW was asked for.
  if (!(pre & CDRF_SKIPDEFAULT)) {
    const auto v = visibleItems(t);
    const int h = rowHeight(t);
    // Goes on while a row starts inside the window, so the last row may be drawn in part although
    // pageRows does not count it.
    for (int i = t.top; i < static_cast<int>(v.size()) && (i - t.top) * h < c.bottom; ++i) {
      TreeItem* item = v[static_cast<size_t>(i)];
      const RECT row = rowRect(t, i);
      // Set anew for each row, so colours a handler picks for one item do not run on into the
      // next.
      COLORREF itemText = t.textColor == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : t.textColor, itemBack = bk;
      LRESULT itemAnswer = CDRF_DODEFAULT;
      if (pre & CDRF_NOTIFYITEMDRAW) itemAnswer = customDraw(t, CDDS_ITEMPREPAINT, dc, row, item, itemText, itemBack);
      if (!alive(t, item)) break;  // a handler deleted it: the rows change, the next paint shows them
      if (!(itemAnswer & CDRF_SKIPDEFAULT)) drawRow(t, dc, item, row, itemText, itemBack);
      if (itemAnswer & CDRF_NOTIFYPOSTPAINT) customDraw(t, CDDS_ITEMPOSTPAINT, dc, row, item, itemText, itemBack);
      if (!alive(t, item)) break;
      if (item == t.insertMark) {
        // The mark lies along the lower edge of the row when it means "after this item" and along
        // the upper edge when it means "before", and starts at the item's own indent.
        const int y = t.insertAfter ? row.bottom - 1 : row.top;
        HPEN pen = CreatePen(0 /* PS_SOLID */, 2, t.insertColor);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        MoveToEx(dc, layoutOf(t, item).imageLeft, y, nullptr);
        LineTo(dc, c.right, y);
        // A pen cannot be deleted while it is selected, so the old one goes back first.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
    }
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) customDraw(t, CDDS_POSTPAINT, dc, c, nullptr, text, back);
  if (oldFont) SelectObject(dc, oldFont);
  if (!given) EndPaint(t.hwnd, &ps);
}

// ---- messages ----

TreeItem* nextItem(Tree& t, TreeItem* item, UINT code) {
  switch (code) {
    case TVGN_ROOT: return t.root.children.empty() ? nullptr : t.root.children.front();
    case TVGN_CARET: return t.caret;
    case TVGN_DROPHILITE: return t.dropHilite;
    case TVGN_FIRSTVISIBLE: {
      const auto v = visibleItems(t);
      return t.top < static_cast<int>(v.size()) ? v[static_cast<size_t>(t.top)] : nullptr;
    }
    // The last item of the expanded branches, which may lie far below the window, and not the last
    // row on screen.
    case TVGN_LASTVISIBLE: {
      const auto v = visibleItems(t);
      return v.empty() ? nullptr : v.back();
    }
    // Gives the first child whether or not the item is expanded; null and TVI_ROOT ask for the
    // first top-level item.
    case TVGN_CHILD: {
      TreeItem* p = (!item || item == TVI_ROOT) ? &t.root : checked(t, item);
      return p && !p->children.empty() ? p->children.front() : nullptr;
    }
  }
  item = checked(t, item);
  if (!item) return nullptr;
  switch (code) {
    // A top-level item reports no parent, so the hidden root is not handed out.
    case TVGN_PARENT: return item->parent == &t.root ? nullptr : item->parent;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      auto& s = item->parent->children;
      auto it = std::find(s.begin(), s.end(), item);
      if (code == TVGN_NEXT) return it + 1 == s.end() ? nullptr : *(it + 1);
      return it == s.begin() ? nullptr : *(it - 1);
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const auto v = visibleItems(t);
      auto it = std::find(v.begin(), v.end(), item);
      // An item in a collapsed branch has no place in the visible order and so no visible
      // neighbours.
      if (it == v.end()) return nullptr;
      if (code == TVGN_NEXTVISIBLE) return it + 1 == v.end() ? nullptr : *(it + 1);
      return it == v.begin() ? nullptr : *(it - 1);
    }
  }
  return nullptr;
}

// Tells the parent first and takes the list of items only afterwards, because the handler may
// change the tree. The answer to TVN_KEYDOWN is not used.
void keyDown(Tree& t, UINT vk) {
  NMTVKEYDOWN nm{};
  nm.wVKey = static_cast<WORD>(vk);
  notify(t, TVN_KEYDOWN, &nm.hdr);
  const auto v = visibleItems(t);
  if (v.empty()) return;
  const int at = t.caret ? visibleIndex(t, t.caret) : -1;
  const int n = static_cast<int>(v.size());
  // Limits the index to the list, so the page keys can overshoot. It scrolls only if the selection
  // was accepted and the item outlived the notifications.
  auto go = [&](int i) {
    TreeItem* target = v[static_cast<size_t>(std::clamp(i, 0, n - 1))];
    if (selectCaret(t, target, TVC_BYKEYBOARD) && alive(t, target)) ensureVisible(t, target);
  };
  switch (vk) {
    case VK_UP: if (at < 0) go(0); else if (at > 0) go(at - 1); return;
    case VK_DOWN: if (at < 0) go(0); else if (at < n - 1) go(at + 1); return;
    case VK_HOME: go(0); return;
    case VK_END: go(n - 1); return;
    // Moves by one row less than a page, so that one row stays in common: from index 20 with a
    // page of 10 to 11, and with VK_NEXT to 29.
    case VK_PRIOR: go(std::max(0, at) - pageRows(t) + 1); return;
    case VK_NEXT: go(std::max(0, at) + pageRows(t) - 1); return;
    case VK_LEFT:
      if (!t.caret) return;
      // The left key first closes an open branch and only then, on the next press, goes to the
      // parent; the right key likewise opens first and then goes to the first child.
      if (expanded(t.caret)) expandItem(t, t.caret, TVE_COLLAPSE, true);
      else if (t.caret->parent != &t.root) go(visibleIndex(t, t.caret->parent));
      return;
    case VK_RIGHT:
      if (!t.caret || !hasChildren(t.caret)) return;
      if (!expanded(t.caret)) expandItem(t, t.caret, TVE_EXPAND, true);
      else if (!t.caret->children.empty()) go(at + 1);
      return;
    case VK_ADD: if (t.caret) expandItem(t, t.caret, TVE_EXPAND, true); return;
    case VK_SUBTRACT: if (t.caret) expandItem(t, t.caret, TVE_COLLAPSE, true); return;
    case VK_F2: if (t.caret) editLabel(t, t.caret); return;
    case VK_RETURN: {
      NMHDR h{};
      notify(t, NM_RETURN, &h);
      return;
    }
  }
}

// Typing selects the next visible item whose label starts with what was typed within the last second.
void typeAhead(Tree& t, UINT ch) {
  // Control characters such as Backspace, Enter and Escape arrive as WM_CHAR too and are not part
  // of a label.
  if (ch < 0x20) return;
  const DWORD now = GetMessageTime();
  // Both times are unsigned, so the difference stays right when the tick count wraps round to 0.
  if (now - t.searchTime > 1000) t.search.clear();
  t.searchTime = now;
  t.search.push_back(static_cast<char>(ch));
  const auto v = visibleItems(t);
  const int n = static_cast<int>(v.size());
  // A first letter starts the search behind the caret, so typing it again after a pause moves on
  // to the next match; later letters start at the caret, which may stay if it still fits. With the
  // caret at 2 of 5 rows, one letter tries 3, 4, 0, 1, 2.
  const int from = t.caret ? visibleIndex(t, t.caret) + (t.search.size() == 1 ? 1 : 0) : 0;
  for (int k = 0; k < n; ++k) {
    TreeItem* item = v[static_cast<size_t>((std::max(0, from) + k) % n)];
    if (strncasecmp(textOf(t, item).c_str(), t.search.c_str(), t.search.size()) == 0) {
      if (selectCaret(t, item, TVC_BYKEYBOARD) && alive(t, item)) ensureVisible(t, item);
      return;
    }
  }
}

// A stable sort, so items that compare equal keep their order. The handles stay valid, since only
// the pointers in the child lists move.
void sortChildren(Tree& t, TreeItem* parent, bool recurse, const std::function<bool(TreeItem*, TreeItem*)>& less) {
  std::stable_sort(parent->children.begin(), parent->children.end(), less);
  if (recurse)
    for (TreeItem* c : parent->children) sortChildren(t, c, true, less);
}

LRESULT treeMessage(Tree& t, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = t.hwnd;
  switch (message) {
    case TVM_INSERTITEM: return lParam ? reinterpret_cast<LRESULT>(insertItem(t, *reinterpret_cast<TVINSERTSTRUCTA*>(lParam))) : 0;
    // Null and TVI_ROOT delete the whole contents; any other handle has to be alive.
    case TVM_DELETEITEM: {
      auto h = reinterpret_cast<HTREEITEM>(lParam);
      if (!h || h == TVI_ROOT) {
        deleteChildren(t, &t.root);
        t.top = 0;
      } else {
        if (!alive(t, h)) return FALSE;
        deleteItem(t, h);
      }
      updateScroll(t);
      invalidate(t);
      return TRUE;
    }
    case TVM_EXPAND: {
      TreeItem* item = checked(t, reinterpret_cast<HTREEITEM>(lParam));
      return item ? expandItem(t, item, static_cast<UINT>(wParam), false) : FALSE;
    }
    // The caller passes the handle in the first bytes of the same RECT that receives the answer,
    // so it is read out before the structure is written. On failure the RECT is left as it was. A
    // nonzero wParam asks for the label alone instead of the full row.
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      HTREEITEM asked = nullptr;
      memcpy(&asked, r, sizeof asked);
      TreeItem* item = checked(t, asked);
      const int i = item ? visibleIndex(t, item) : -1;
      if (i < 0) return FALSE;
      RECT row = rowRect(t, i);
      if (wParam) {
        const RowLayout l = layoutOf(t, item);
        row.left = l.textLeft;
        row.right = l.textRight;
      }
      *r = row;
      return TRUE;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(t.all.size());
    case TVM_GETINDENT: return t.indent;
    // At least 1 pixel, so that each level still moves to the right.
    case TVM_SETINDENT: t.indent = std::max(static_cast<int>(wParam), 1); invalidate(t); return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? t.stateImages : t.normal);
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wParam == TVSIL_STATE ? t.stateImages : t.normal;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      updateScroll(t);
      invalidate(t);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(nextItem(t, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
    case TVM_SELECTITEM: {
      auto h = reinterpret_cast<HTREEITEM>(lParam);
      TreeItem* item = h ? checked(t, h) : nullptr;
      // A null handle clears the selection or the drop target, whereas a handle that is not alive
      // is refused instead of being taken for null.
      if (h && !item) return FALSE;
      const UINT code = static_cast<UINT>(wParam) & 0xFF;
      if (code == TVGN_CARET) {
        if (!selectCaret(t, item, TVC_UNKNOWN)) return FALSE;
        if (item && alive(t, item)) ensureVisible(t, item);
        return TRUE;
      }
      if (code == TVGN_DROPHILITE) {
        if (t.dropHilite != item) {
          t.dropHilite = item;
          invalidate(t);
        }
        return TRUE;
      }
      if (code == TVGN_FIRSTVISIBLE && item) {
        ensureVisible(t, item);
        // The scroll limit still applies, so an item near the end of the list may not reach the
        // top row.
        if (alive(t, item)) scrollTo(t, visibleIndex(t, item));
        return TRUE;
      }
      return FALSE;
    }
    case TVM_GETITEM: {
      auto* info = reinterpret_cast<TVITEMA*>(lParam);
      if (!info) return FALSE;
      TreeItem* item = checked(t, info->hItem);
      if (!item) return FALSE;
      if (info->mask & TVIF_TEXT) {
        if (info->pszText && info->cchTextMax > 0) {
          const std::string text = textOf(t, item);
          // Cuts the label to leave room for the terminating zero: cchTextMax of 5 takes 4
          // characters.
          const size_t n = std::min(text.size(), static_cast<size_t>(info->cchTextMax - 1));
          memcpy(info->pszText, text.data(), n);
          info->pszText[n] = 0;
        }
      }
      if (info->mask & TVIF_IMAGE) info->iImage = item->image;
      if (info->mask & TVIF_SELECTEDIMAGE) info->iSelectedImage = item->selectedImage;
      if (info->mask & TVIF_PARAM) info->lParam = item->lParam;
      // A state mask of 0 is read as a request for all 16 state bits.
      if (info->mask & TVIF_STATE) info->state = item->state & (info->stateMask ? info->stateMask : 0xFFFFu);
      // Hands the callback marker back as it was set, while other items get a plain 0 or 1.
      if (info->mask & TVIF_CHILDREN) info->cChildren = item->childrenFlag == -1 ? I_CHILDRENCALLBACK : (hasChildren(item) ? 1 : 0);
      return TRUE;
    }
    case TVM_SETITEM: {
      auto* info = reinterpret_cast<const TVITEMA*>(lParam);
      if (!info) return FALSE;
      TreeItem* item = checked(t, info->hItem);
      if (!item) return FALSE;
      applyItem(t, item, *info);
      updateScroll(t);
      invalidate(t);
      return TRUE;
    }
    case TVM_GETITEMSTATE: {
      TreeItem* item = checked(t, reinterpret_cast<HTREEITEM>(wParam));
      return item ? (item->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_EDITLABEL: return reinterpret_cast<LRESULT>(editLabel(t, checked(t, reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(t.label.window());
    case TVM_ENDEDITLABELNOW: {
      if (!t.label.active()) return FALSE;
      endEdit(t, wParam != 0);
      return TRUE;
    }
    case TVM_GETVISIBLECOUNT: return pageRows(t);
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      info->hItem = hitTest(t, info->pt, info->flags);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_CREATEDRAGIMAGE: {
      TreeItem* item = checked(t, reinterpret_cast<HTREEITEM>(lParam));
      return item ? reinterpret_cast<LRESULT>(createDragImage(t, item)) : 0;
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
      TreeItem* parent = nullptr;
      std::function<bool(TreeItem*, TreeItem*)> less;
      if (message == TVM_SORTCHILDREN) {
        auto h = reinterpret_cast<HTREEITEM>(lParam);
        parent = (!h || h == TVI_ROOT) ? &t.root : checked(t, h);
        less = [&](TreeItem* a, TreeItem* b) { return strcasecmp(textOf(t, a).c_str(), textOf(t, b).c_str()) < 0; };
      } else {
        auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
        if (!sort || !sort->lpfnCompare) return FALSE;
        parent = (!sort->hParent || sort->hParent == TVI_ROOT) ? &t.root : checked(t, sort->hParent);
        // The parent's function compares the lParam values of the items, not their handles or
        // labels, and a negative result means that the first goes before the second.
        less = [sort](TreeItem* a, TreeItem* b) { return sort->lpfnCompare(a->lParam, b->lParam, sort->lParam) < 0; };
      }
      if (!parent) return FALSE;
      // Only the sort by label can go down into the branches, on a nonzero wParam; the callback
      // sort stays with the direct children.
      sortChildren(t, parent, message == TVM_SORTCHILDREN && wParam, less);
      invalidate(t);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      TreeItem* item = checked(t, reinterpret_cast<HTREEITEM>(lParam));
      if (!item) return FALSE;
      ensureVisible(t, item);
      return TRUE;
    }
    case TVM_SETTOOLTIPS: {
      HWND old = t.tooltips;
      t.tooltips = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(t.tooltips);
    case TVM_SETINSERTMARK: {
      auto h = reinterpret_cast<HTREEITEM>(lParam);
      TreeItem* item = h ? checked(t, h) : nullptr;
      if (h && !item) return FALSE;
      if (t.insertMark != item || t.insertAfter != (wParam != 0)) {
        t.insertMark = item;
        t.insertAfter = wParam != 0;
        invalidate(t);
      }
      return TRUE;
    }
    case TVM_SETINSERTMARKCOLOR: {
      const COLORREF old = t.insertColor;
      t.insertColor = static_cast<COLORREF>(lParam);
      return old;
    }
    case TVM_GETINSERTMARKCOLOR: return t.insertColor;
    case TVM_SETITEMHEIGHT: {
      const int old = rowHeight(t);
      // wParam carries a signed 16 bit height: 0xFFFF reads as -1 and, like 0, returns to the
      // height worked out from font and icons.
      t.itemHeight = static_cast<int>(static_cast<SHORT>(wParam)) > 0 ? static_cast<int>(static_cast<SHORT>(wParam)) : 0;
      updateScroll(t);
      invalidate(t);
      return old;
    }
    case TVM_GETITEMHEIGHT: return rowHeight(t);
    case TVM_SETBKCOLOR: {
      const COLORREF old = t.bk;
      t.bk = static_cast<COLORREF>(lParam) == 0xFFFFFFFFu ? CLR_NONE : static_cast<COLORREF>(lParam);
      invalidate(t);
      // The step through LONG extends the sign, so CLR_NONE comes back as -1 in a 64 bit result
      // too. The same holds for the other colour answers that use it.
      return static_cast<LRESULT>(static_cast<LONG>(old));
    }
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(static_cast<LONG>(t.bk));
    case TVM_SETTEXTCOLOR: {
      const COLORREF old = t.textColor;
      t.textColor = static_cast<COLORREF>(lParam);
      invalidate(t);
      return static_cast<LRESULT>(static_cast<LONG>(old));
    }
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(static_cast<LONG>(t.textColor));

    case WM_LBUTTONDOWN: {
      // A click elsewhere commits the edit. This comes before the hit test, because the handler
      // may change labels or delete items.
      if (t.label.active()) endEdit(t, false);
      SetFocus(hwnd);
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags = 0;
      TreeItem* item = hitTest(t, pt, flags);
      t.pressed = nullptr;
      t.dragStarted = false;
      if (!item) return 0;
      if (flags & TVHT_ONITEMBUTTON) {
        expandItem(t, item, TVE_TOGGLE, true);
        return 0;
      }
      if ((flags & TVHT_ONITEM) || ((flags & TVHT_ONITEMRIGHT) && (styleOf(t) & TVS_FULLROWSELECT))) {
        // Noted before selecting, because the selection notifications may delete the item, and
        // forget() then clears `pressed` again.
        t.pressed = item;
        t.pressPoint = pt;
        SetCapture(hwnd);
        if (alive(t, item)) selectCaret(t, item, TVC_BYMOUSE);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!t.pressed || t.dragStarted || !(wParam & MK_LBUTTON)) return 0;
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // A move within the system's drag distance in both directions is still a click; going beyond
      // it in either direction starts the drag.
      if (std::abs(pt.x - t.pressPoint.x) <= GetSystemMetrics(SM_CXDRAG) &&
          std::abs(pt.y - t.pressPoint.y) <= GetSystemMetrics(SM_CYDRAG))
        return 0;
      t.dragStarted = true;
      // Released before the parent is told, so that its TVN_BEGINDRAG handler can take the capture
      // for the drag itself.
      if (GetCapture() == hwnd) ReleaseCapture();
      if (!(styleOf(t) & TVS_DISABLEDRAGDROP) && alive(t, t.pressed))
        notifyTree(t, TVN_BEGINDRAG, TVC_BYMOUSE, nullptr, t.pressed, t.pressPoint);
      t.pressed = nullptr;
      return 0;
    }
    case WM_LBUTTONUP: {
      TreeItem* item = t.pressed;
      t.pressed = nullptr;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (!t.dragStarted) {
        NMHDR h{};
        notify(t, NM_CLICK, &h);
      }
      (void)item;
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags = 0;
      TreeItem* item = hitTest(t, pt, flags);
      NMHDR h{};
      // The hit test was made before this call, so the item has to be tested again after it. A
      // nonzero answer keeps the default toggle from happening.
      if (notify(t, NM_DBLCLK, &h)) return 0;
      // The button is included because the class has CS_DBLCLKS: the second of two quick clicks
      // arrives here and not as WM_LBUTTONDOWN, and has to toggle the branch back.
      if (alive(t, item) && (flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON))) expandItem(t, item, TVE_TOGGLE, true);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      if (t.label.active()) endEdit(t, false);
      SetFocus(hwnd);
      UINT flags = 0;
      t.rightPressed = hitTest(t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, flags);
      return 0;
    }
    case WM_RBUTTONUP: {
      t.rightPressed = nullptr;
      NMHDR h{};
      // A nonzero answer means that the parent has handled the click, and no WM_CONTEXTMENU
      // follows. That message wants screen coordinates, hence the conversion.
      if (notify(t, NM_RCLICK, &h)) return 0;
      POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &screen);
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
      return 0;
    }
    case WM_KEYDOWN: keyDown(t, static_cast<UINT>(wParam)); return 0;
    case WM_CHAR: typeAhead(t, static_cast<UINT>(wParam)); return 0;
    // Claims arrows and characters from a dialog, which would otherwise use them to move between
    // controls. Tab and Enter are not claimed here.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: {
      NMHDR h{};
      notify(t, NM_SETFOCUS, &h);
      invalidate(t);
      return 0;
    }
    case WM_KILLFOCUS: {
      NMHDR h{};
      notify(t, NM_KILLFOCUS, &h);
      invalidate(t);
      return 0;
    }
    // Only a wanted top row is worked out here; scrollTo brings it into range, so stepping above 0
    // or jumping to `count` needs no checks.
    case WM_VSCROLL: {
      const int count = static_cast<int>(visibleItems(t).size());
      int top = t.top;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= pageRows(t); break;
        case SB_PAGEDOWN: top += pageRows(t); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = count; break;
        default: return 0;
      }
      scrollTo(t, top);
      return 0;
    }
    // Three rows a notch: a delta of 120 lowers `top` by 3, and turning the wheel towards the user
    // raises it.
    case WM_MOUSEWHEEL: scrollTo(t, t.top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3); return 0;
    case WM_SIZE: updateScroll(t); return 0;
    case WM_SETFONT:
      t.font = reinterpret_cast<HFONT>(wParam);
      // The row height may follow the font, and with it the number of rows in a page.
      updateScroll(t);
      if (lParam) invalidate(t);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t.font);
    case WM_PAINT:
    case WM_PRINTCLIENT: paintTree(t, reinterpret_cast<HDC>(wParam)); return 0;
    // Claims that the background is erased, because paintTree fills it; erasing here as well would
    // flicker.
    case WM_ERASEBKGND: return 1;
    // The items go here and not in WM_NCDESTROY, so that the parent gets its TVN_DELETEITEM for
    // each and can free what it keeps in lParam while the control still answers.
    case WM_DESTROY:
      if (t.label.active()) endEdit(t, true);
      deleteChildren(t, &t.root);
      return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Binds a Tree to its window. Messages that come before WM_NCCREATE or after WM_NCDESTROY find no
// Tree and get the default treatment.
LRESULT CALLBACK treeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Tree* t = treeOf(hwnd);
  if (!t) {
    if (message != WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
    t = new Tree;
    t->hwnd = hwnd;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(t));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    // Cleared before the memory is freed, so that a message arriving later does not reach a
    // deleted Tree.
    SetWindowLongPtr(hwnd, 0, 0);
    // Normally empty by now, since WM_DESTROY has deleted the items; whatever is left is freed
    // without notifications.
    for (TreeItem* item : t->all) delete item;
    delete t;
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  return treeMessage(*t, message, wParam, lParam);
}

}  // namespace

namespace tomelo::gui {
// Has to run before a window of this class is created.
void registerTreeViewClass() {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = treeProc;
  // Room for the pointer to Tree that treeOf reads at offset 0.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_TREEVIEW;
  RegisterClass(&wc);
}
}  // namespace tomelo::gui
