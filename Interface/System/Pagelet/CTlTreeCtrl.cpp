// The tables of contents' tree control: its own multiple selection, item records with column cells, and drop placement.
#include "Interface/System/Pagelet/CTlTreeCtrl.h"

#include <algorithm>
#include <utility>

#include "Os/Utils/TSound.h"
#include "Platform/Com/DataObject.h"

namespace {

// These delays and the other timer constants here are milliseconds, handed to SetTimer through
// armTimer.
constexpr UINT kToggleDelay = 1500;
constexpr UINT kScrollDelay = 75;
constexpr UINT kSoundRefused = 121;
constexpr UINT kIgnoredAction = 0x1000;
constexpr UINT kEditExtraDelay = 250;
constexpr UINT kTipDelay = 1000;
// The tip is drawn over the label it completes, so TTF_TRANSPARENT has to pass mouse messages on
// to the tree. TTF_TRACK leaves showing and hiding to showTip and hideTip instead of the tooltip's
// own hover logic.
constexpr UINT kTipToolFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
constexpr COLORREF kCutText = RGB(255, 0, 0);
// Single line, vertically centred, no prefixes, word break and end ellipsis.
constexpr UINT kCellText = 0x8834;
constexpr LPARAM kPrintClient = 0x4;

// Null and the TVI_ constants are places or insertion orders, not rows, so they have no record or
// state. Code that takes a handle from outside tests it here before asking the native control
// about it.
bool special(HTREEITEM item) {
  return item == nullptr || item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST || item == TVI_SORT;
}

// Call this only after special() has returned true: the last return stands for TVI_SORT and would
// give that name to an ordinary row as well.
CString specialName(HTREEITEM item) {
  if (item == nullptr) return "TVI_NULL";
  if (item == TVI_ROOT) return "TVI_ROOT";
  if (item == TVI_FIRST) return "TVI_FIRST";
  if (item == TVI_LAST) return "TVI_LAST";
  return "TVI_SORT";
}

// The high bit of GetKeyState means held down; the low bit is the toggle state and is masked off.
bool keyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// ---- CTlTreeItem ----

CTlTreeItem::CTlTreeItem(CTlTreeCtrl* tree) : m_tree(tree), m_cells(3), m_flags(3, 0) {}

// Grows the cells and the flags together, so both vectors keep one length and an index valid in
// one is valid in the other. Writing column 5 of a fresh three-cell record makes both six long.
// The column must not be negative, which the setters check first, and a later growth invalidates
// the returned reference.
CTlTreeItem::Cell& CTlTreeItem::cell(int column) {
  if (column >= static_cast<int>(m_cells.size())) {
    m_cells.resize(column + 1);
    m_flags.resize(column + 1, 0);
  }
  return m_cells[column];
}

CString CTlTreeItem::GetText(int column) {
  if (column < 0 || column >= static_cast<int>(m_cells.size())) return "";
  // A cell holds one kind of value at a time. Asking for text where a number was stored gives an
  // empty string, with no conversion; GetValue likewise gives 0 for a text cell.
  const auto* text = std::get_if<std::string>(&m_cells[column]);
  return text ? CString(text->c_str()) : CString();
}

int CTlTreeItem::GetValue(int column) {
  if (column < 0 || column >= static_cast<int>(m_cells.size())) return 0;
  const auto* value = std::get_if<int32_t>(&m_cells[column]);
  return value ? *value : 0;
}

BYTE CTlTreeItem::GetFlag(int column) {
  if (column < 0 || column >= static_cast<int>(m_flags.size())) return 0;
  return m_flags[column];
}

void CTlTreeItem::SetText(int column, const CString& text) {
  if (column < 0) return;
  cell(column) = std::string(static_cast<LPCSTR>(text));
  // A new label has to be measured again before its tip is offered.
  if (column == 0 && m_autoTooltip) m_truncation = -1;
}

void CTlTreeItem::SetValue(int column, int value) {
  if (column < 0) return;
  cell(column) = static_cast<int32_t>(value);
}

void CTlTreeItem::SetFlag(int column, BYTE flag) {
  if (column < 0) return;
  // Called just for its side effect: it makes the flags long enough for the index on the next
  // line.
  cell(column);
  m_flags[column] = flag;
}

bool CTlTreeItem::IsContainer() {
  // ItemHasChildren reads the native children flag, the one SetChildrenFlag writes, so a row can
  // count as a container before it has child rows. A record with no handle yet, or whose tree has
  // no window, is not a container.
  return m_tree && m_item && m_tree->GetSafeHwnd() && m_tree->ItemHasChildren(m_item);
}

// ---- CTlTreeCtrl ----

BEGIN_MESSAGE_MAP(CTlTreeCtrl, CTreeCtrl)
  ON_NOTIFY_REFLECT_EX(TVN_SELCHANGING, OnReflectSelChanging)
  ON_NOTIFY_REFLECT_EX(TVN_ITEMEXPANDING, OnReflectItemExpanding)
  ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
  ON_NOTIFY_REFLECT_EX(NM_CUSTOMDRAW, OnReflectCustomDraw)
  ON_NOTIFY_REFLECT_EX(NM_DBLCLK, OnDblClk)
  ON_NOTIFY_REFLECT_EX(TVN_BEGINLABELEDIT, OnBeginLabelEdit)
  ON_NOTIFY_REFLECT_EX(TVN_ENDLABELEDIT, OnEndLabelEdit)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_KEYDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CTlTreeCtrl::CTlTreeCtrl() = default;

CTlTreeCtrl::~CTlTreeCtrl() {
  // At most two edit wrappers exist: the one in use and the last one ended, which OnEndLabelEdit
  // keeps because it may still be running. Either may be null here.
  delete m_editWrapper;
  delete m_endedWrapper;
}

BOOL CTlTreeCtrl::PreTranslateMessage(MSG* msg) {
  // The tree acts as the dialog of its label edit box. IsDialogMessage dispatches what it handles,
  // so TRUE must be returned or the key would be delivered twice.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && ::IsDialogMessage(m_hWnd, msg)) return TRUE;
  return CTreeCtrl::PreTranslateMessage(msg);
}

LRESULT CTlTreeEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Without this answer IsDialogMessage would take Return and Escape as dialog keys, and the
    // WM_KEYDOWN case below would not see them.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_KEYDOWN:
      // Return accepts and Escape cancels: the comparison with VK_ESCAPE is passed as the cancel
      // argument of TVM_ENDEDITLABELNOW.
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        // Ending the edit takes this wrapper off the box: nothing of it is touched afterwards.
        if (HWND tree = ::GetParent(m_hWnd)) ::SendMessage(tree, TVM_ENDEDITLABELNOW, wParam == VK_ESCAPE, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      // The characters belonging to those two keys are swallowed too, since a single-line edit box
      // answers them with a beep.
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
      break;
    default: break;
  }
  return CEdit::WindowProc(message, wParam, lParam);
}

// One switch shared by all trees in the process, returned by reference so that a caller can set
// it. While it is true armTimer fails, and the callers that check the result take an untimed path:
// containers open at once, tips show at once and a delayed label edit is dropped.
bool& CTlTreeCtrl::RefuseTimers() {
  static bool refuse = false;
  return refuse;
}

BOOL CTlTreeCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  // Selected rows stay highlighted without focus; the tips of labels are the control's own.
  cs.style = (cs.style & ~static_cast<LONG>(TVS_NOTOOLTIPS)) | 0x10;
  cs.lpszName = "CTlTreeCtrl";
  return CTreeCtrl::PreCreateWindow(cs);
}

// The cast gives null when the parent does not implement the interface, or when MFC has only a
// temporary wrapper for its window. Callers therefore test the result and do without columns,
// palette or model deletion.
ITlTreeHolder* CTlTreeCtrl::holder() const { return dynamic_cast<ITlTreeHolder*>(GetParent()); }

bool CTlTreeCtrl::armTimer(UINT_PTR id, UINT elapse) {
  if (RefuseTimers()) return false;
  return SetTimer(id, elapse, nullptr) != 0;
}

bool CTlTreeCtrl::IsSelected(HTREEITEM item) const {
  return std::find(m_selection.begin(), m_selection.end(), item) != m_selection.end();
}

// Selection changes should come through here, because this keeps m_selection and the native
// TVIS_SELECTED bits in step. Setting the bit as item state, instead of moving the native caret,
// is what lets several rows be highlighted together. A row already listed is not added again, and
// a mask without TVIS_SELECTED leaves the list alone.
BOOL CTlTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  if (special(item)) return FALSE;
  if (mask & TVIS_SELECTED) {
    auto at = std::find(m_selection.begin(), m_selection.end(), item);
    if (state & TVIS_SELECTED) {
      if (at == m_selection.end()) m_selection.push_back(item);
    } else if (at != m_selection.end()) {
      m_selection.erase(at);
    }
  }
  return CTreeCtrl::SetItemState(item, state, mask);
}

bool CTlTreeCtrl::SelectItem(HTREEITEM item) { return SetItemState(item, TVIS_SELECTED, TVIS_SELECTED) != FALSE; }

void CTlTreeCtrl::ClearSelection() {
  while (!m_selection.empty()) {
    HTREEITEM item = m_selection.back();
    // SetItemState normally removes the entry itself. If it refuses the handle the entry is erased
    // here, as otherwise the loop would not end.
    if (!SetItemState(item, 0, TVIS_SELECTED)) std::erase(m_selection, item);
  }
}

// Walks down from the first row showing in the window, deselecting until it meets one end, then
// selects up to the other end and deselects the rest. Either end may come first: with rows A B C
// D, from D to B, A is cleared, B to D are selected and anything below D is cleared. The result is
// false when neither end is met.
bool CTlTreeCtrl::SelectItems(HTREEITEM from, HTREEITEM to) {
  HTREEITEM item = GetFirstVisibleItem();
  while (item && item != from && item != to) {
    SetItemState(item, 0, TVIS_SELECTED);
    item = GetNextVisibleItem(item);
  }
  if (!item) return false;
  SelectItem(to);
  HTREEITEM other = item == from ? to : from;
  bool select = true;
  for (; item; item = GetNextVisibleItem(item)) {
    SetItemState(item, select ? TVIS_SELECTED : 0, TVIS_SELECTED);
    if (item == other) select = false;
  }
  return true;
}

// Changes the descendants, including those under collapsed rows, but not the item itself. For a
// last branch no following item exists, end becomes null and the walk runs to the end of the tree.
bool CTlTreeCtrl::SelectSubtree(HTREEITEM item, bool select) {
  HTREEITEM end = item;
  // The first item after the subtree in document order ends the walk.
  while (end && !GetNextSiblingItem(end)) end = GetParentItem(end);
  if (end) end = GetNextSiblingItem(end);
  for (HTREEITEM at = GetChildItem(item); at && at != end; at = GetNextPreorderItem(at)) {
    if (!SetItemState(at, select ? TVIS_SELECTED : 0, TVIS_SELECTED)) return false;
  }
  return true;
}

// The result is 1 on each path, so the native control never carries out its own single selection;
// the change is made on m_selection instead. m_focus is the row last acted on, and m_anchor the
// fixed end of a Shift range.
LRESULT CTlTreeCtrl::OnSelChanging(UINT action, HTREEITEM target) {
  if (action & kIgnoredAction) return 1;
  // Since native changes are refused, the native caret does not follow our selection and its
  // proposed arrow-key target is of no use. The neighbour of m_focus is taken instead, and at the
  // first or last row nothing changes.
  if (action == TVC_BYKEYBOARD && (m_lastKey == VK_UP || m_lastKey == VK_DOWN)) {
    if (!m_focus) return 1;
    target = m_lastKey == VK_UP ? GetPrevVisibleItem(m_focus) : GetNextVisibleItem(m_focus);
    if (!target) return 1;
  }
  bool shift = keyDown(VK_SHIFT);
  bool ctrl = keyDown(VK_CONTROL);
  if (!target) {
    ClearSelection();
  } else if (shift) {
    SelectItems(m_anchor, target);
    // A range ending on a childless row that has a following sibling does not reach the end of its
    // parent's children. The parent is deselected, because a selected open container stands for
    // all its contents.
    if (GetNextSiblingItem(target) && !GetChildItem(target)) {
      if (HTREEITEM parent = GetParentItem(target)) SetItemState(parent, 0, TVIS_SELECTED);
    }
  } else if (ctrl) {
    bool was = IsSelected(target);
    SetItemState(target, was ? 0 : TVIS_SELECTED, TVIS_SELECTED);
    // Taking one row out leaves its ancestors only partly covered, so they are deselected up to
    // the top level. Adding a row does not select its parent.
    if (was) {
      for (HTREEITEM up = GetParentItem(target); up; up = GetParentItem(up)) SetItemState(up, 0, TVIS_SELECTED);
    }
  } else {
    ClearSelection();
    SelectItem(target);
  }
  // Selecting an expanded container takes its descendants along. A collapsed one is selected
  // alone, so no hidden row enters the list by this path.
  if (target && GetChildItem(target) && IsSelected(target) && (CTreeCtrl::GetItemState(target, TVIS_EXPANDED) & TVIS_EXPANDED)) {
    SelectSubtree(target, true);
  }
  m_focus = target;
  // The anchor stays put during Shift, so a second Shift-click measures its range from the same
  // row as the first.
  if (!shift) m_anchor = target;
  return 1;
}

BOOL CTlTreeCtrl::OnReflectSelChanging(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMTREEVIEW*>(header);
  *result = OnSelChanging(info->action, info->itemNew.hItem);
  return TRUE;
}

// Reduces a selection to the rows that must be moved themselves: a row goes out when its direct
// parent is also listed, since it travels with that parent. A list of a book, its two pages and an
// unrelated page gives the book and the unrelated page, and the result is 2. The argument must not
// be m_dragged itself, which is cleared before the list is read.
int CTlTreeCtrl::SetDraggedSelection(const std::vector<HTREEITEM>* items) {
  const std::vector<HTREEITEM>& list = items ? *items : m_selection;
  m_dragged.clear();
  for (HTREEITEM item : list) {
    HTREEITEM parent = GetParentItem(item);
    bool parentListed = parent && std::find(list.begin(), list.end(), parent) != list.end() && ItemHasChildren(parent);
    if (!parentListed) m_dragged.push_back(item);
  }
  return static_cast<int>(m_dragged.size());
}

void CTlTreeCtrl::DeleteDraggedItems() {
  ITlTreeHolder* host = holder();
  // Works on a copy because deleting a row runs forget, which erases from m_dragged. Going
  // backwards handles later entries first. The first refusal, or having no holder, plays the sound
  // and ends the loop with the earlier deletions standing.
  std::vector<HTREEITEM> items = m_dragged;
  for (auto at = items.rbegin(); at != items.rend(); ++at) {
    if (!host || !host->DeleteItemModel(*at)) {
      TSoundManager::PlayFromResource(kSoundRefused);
      return;
    }
    // The holder may have deleted the item already.
    if (GetRecord(*at)) CTreeCtrl::SetItemState(*at, INDEXTOOVERLAYMASK(1), TVIS_OVERLAYMASK);
  }
}

// ---- Items ----

CTlTreeItem* CTlTreeCtrl::GetRecord(HTREEITEM item) const {
  // The record pointer is kept in the native item data, so it can be reached only while the window
  // exists. A row inserted without lParam has no record, and callers must expect null.
  if (special(item) || !GetSafeHwnd()) return nullptr;
  return reinterpret_cast<CTlTreeItem*>(CTreeCtrl::GetItemData(item));
}

HTREEITEM CTlTreeCtrl::InsertItem(LPTVINSERTSTRUCT insert) {
  HTREEITEM item = CTreeCtrl::InsertItem(insert);
  // The record needs its handle to answer IsContainer. From here the tree owns it and deletes it
  // along with the row; if the insertion fails nothing has been taken over and the record remains
  // the caller's.
  if (item && (insert->item.mask & TVIF_PARAM) && insert->item.lParam) {
    reinterpret_cast<CTlTreeItem*>(insert->item.lParam)->SetHandle(item);
  }
  return item;
}

// Blanks each cached handle that names a row about to go, since a stale handle could be used by a
// timer or match a later row. A timer that finds null does nothing. Any new HTREEITEM field
// belongs in this list; m_selection is handled by the callers.
void CTlTreeCtrl::forget(HTREEITEM item) {
  std::erase(m_dragged, item);
  for (HTREEITEM* field : {&m_focus, &m_anchor, &m_buttonDown, &m_rightButton, &m_hovered, &m_dragOver, &m_dropParent,
                           &m_dropAfter, &m_pendingToggle, &m_tooltipItem, &m_editCandidate, &m_insertMark,
                           &m_dropHighlight}) {
    if (*field == item) *field = nullptr;
  }
}

// Deletes a single row and its record. The native control would remove child rows too but not
// their records, so a row with children has to go through DeleteBranch.
BOOL CTlTreeCtrl::DeleteItem(HTREEITEM item) {
  if (item == TVI_ROOT || special(item)) return FALSE;
  CTlTreeItem* record = GetRecord(item);
  SetItemState(item, 0, TVIS_SELECTED);
  std::erase(m_selection, item);
  forget(item);
  // The record outlives the native deletion, because notifications sent during that call may still
  // look it up through the item data.
  BOOL done = CTreeCtrl::DeleteItem(item);
  delete record;
  return done;
}

void CTlTreeCtrl::DeleteBranch(HTREEITEM item) {
  if (!GetSafeHwnd()) return;
  if (item == TVI_ROOT) {
    // Emptying the whole tree: one native deletion instead of one per item, with every reference dropped.
    std::vector<CTlTreeItem*> records;
    // The records are gathered first: once the native items are gone, their item data can no
    // longer be read.
    for (HTREEITEM at = GetRootItem(); at; at = GetNextPreorderItem(at)) {
      if (CTlTreeItem* record = GetRecord(at)) records.push_back(record);
      forget(at);
    }
    m_selection.clear();
    m_dragged.clear();
    CTreeCtrl::DeleteAllItems();
    for (CTlTreeItem* record : records) delete record;
    return;
  }
  while (HTREEITEM child = GetChildItem(item)) DeleteBranch(child);
  DeleteItem(item);
}

// Keeps the selection in line with what is about to be shown, and must run before the state
// changes because a toggle is resolved from the current state. Toggling an open, selected book
// counts as a collapse: its pages are deselected and the book stays selected. Opening a selected
// book selects its pages.
void CTlTreeCtrl::expandFollowers(HTREEITEM item, UINT action) {
  bool expanded = (CTreeCtrl::GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
  // The low four bits hold the kind of action; modifiers such as TVE_COLLAPSERESET lie above them.
  UINT kind = action & 0xF;
  bool collapse = kind == TVE_COLLAPSE || (kind == TVE_TOGGLE && expanded);
  SelectSubtree(item, !collapse && IsSelected(item));
}

BOOL CTlTreeCtrl::OnReflectItemExpanding(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMTREEVIEW*>(header);
  HTREEITEM item = info->itemNew.hItem;
  // The row showed a button but has nothing beneath it. The flag is cleared so the button
  // disappears, and the result 1 refuses the expansion.
  if (!GetChildItem(item)) {
    SetChildrenFlag(item, false);
    *result = 1;
    return TRUE;
  }
  expandFollowers(item, info->action);
  if (ITlTreeHolder* host = holder(); host && host->GetTreePalette()) Invalidate();
  *result = 0;
  return TRUE;
}

BOOL CTlTreeCtrl::Expand(HTREEITEM item, UINT action) {
  // Windows sends TVN_ITEMEXPANDING just for an item's first expansion by message. After that the
  // notification is built by hand and sent to the parent, so that the reflected handler still
  // adjusts the selection and the holder can still veto. A nonzero answer leaves the row as it is.
  if (!(CTreeCtrl::GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE)) return CTreeCtrl::Expand(item, action);
  NMTREEVIEW info{};
  info.hdr.hwndFrom = m_hWnd;
  info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  info.hdr.code = static_cast<UINT>(TVN_ITEMEXPANDING);
  info.action = action;
  info.itemNew.mask = TVIF_STATE | TVIF_HANDLE | TVIF_PARAM;
  info.itemNew.hItem = item;
  GetItem(&info.itemNew);
  CWnd* parent = GetParent();
  LRESULT veto = parent ? parent->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info)) : 0;
  if (veto) return FALSE;
  return CTreeCtrl::Expand(item, action);
}

CString CTlTreeCtrl::GetItemLabel(HTREEITEM item) const {
  // Labels come from the record because the native item text stays empty; asking the native
  // control would give nothing useful.
  if (special(item)) return specialName(item);
  CTlTreeItem* record = GetRecord(item);
  return record ? record->GetLabel() : CString();
}

CString CTlTreeCtrl::GetItemText(HTREEITEM item, int column) const {
  if (special(item)) return specialName(item);
  CTlTreeItem* record = GetRecord(item);
  return record ? record->GetText(column) : CString();
}

int CTlTreeCtrl::GetItemValue(HTREEITEM item, int column) const {
  CTlTreeItem* record = GetRecord(item);
  return record ? record->GetValue(column) : 0;
}

BYTE CTlTreeCtrl::GetItemFlag(HTREEITEM item, int column) const {
  CTlTreeItem* record = GetRecord(item);
  return record ? record->GetFlag(column) : 0;
}

void CTlTreeCtrl::SetItemText(HTREEITEM item, int column, const CString& text) {
  if (CTlTreeItem* record = GetRecord(item)) record->SetText(column, text);
}

void CTlTreeCtrl::SetItemValue(HTREEITEM item, int column, int value) {
  if (CTlTreeItem* record = GetRecord(item)) record->SetValue(column, value);
}

void CTlTreeCtrl::SetChildrenFlag(HTREEITEM item, bool hasChildren) {
  TVITEM tv{};
  tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
  tv.hItem = item;
  tv.cChildren = hasChildren ? 1 : 0;
  SetItem(&tv);
}

// Gives the next row in document order whether or not it is shown: first child, else next sibling,
// else the next sibling of the nearest ancestor that has one. Null marks the end of the tree.
HTREEITEM CTlTreeCtrl::GetNextPreorderItem(HTREEITEM item) const {
  if (HTREEITEM child = GetChildItem(item)) return child;
  for (HTREEITEM at = item; at; at = GetParentItem(at)) {
    if (HTREEITEM next = GetNextSiblingItem(at)) return next;
  }
  return nullptr;
}

HTREEITEM CTlTreeCtrl::GetLastVisibleItem() const {
  HTREEITEM last = GetFirstVisibleItem();
  // Follows the rows not hidden under a collapsed parent, even beyond the window's lower edge. An
  // empty tree gives null.
  for (HTREEITEM at = last; at; at = GetNextVisibleItem(at)) last = at;
  return last;
}

// ---- Drag feedback ----

void CTlTreeCtrl::SetDropHighlight(HTREEITEM item) {
  if (item == m_dropHighlight) return;
  m_dropHighlight = item;
  SelectDropTarget(item);
}

void CTlTreeCtrl::SetInsertMarkAt(HTREEITEM item, bool after) {
  // The side matters only while there is a mark, so clearing twice is skipped whatever the second
  // argument is.
  if (item == m_insertMark && (!item || after == m_insertAfter)) return;
  m_insertMark = item;
  m_insertAfter = after;
  SetInsertMark(item, after);
}

// Splits a row into quarters: 1 is the top quarter (before), -1 the bottom quarter (after), 0 the
// middle half. For a row from 0 to 16 the quarter is 4, so y up to 4 gives 1, y from 13 gives -1,
// and upper is true up to 8.
int CTlTreeCtrl::zoneOf(HTREEITEM item, CPoint point, bool* upper) const {
  CRect row;
  GetItemRect(item, &row, FALSE);
  int q = row.Height() / 4;
  *upper = point.y <= row.bottom - 2 * q;
  if (point.y <= row.top + q) return 1;
  if (point.y > row.bottom - q) return -1;
  return 0;
}

void CTlTreeCtrl::OnDragEnter() {
  ClearSelection();
  m_dragging = true;
  m_pendingToggle = nullptr;
  m_scrollTicks = 0;
  SetInsertMarkAt(nullptr, false);
  SetDropHighlight(nullptr);
  // Scrolling runs on a timer so that it goes on while the pointer rests near an edge and no
  // further drag-over calls arrive.
  armTimer(TIMER_SCROLL, kScrollDelay);
}

DWORD CTlTreeCtrl::OnDragOver(CPoint point) {
  m_dragOver = HitTest(point);
  if (!m_dragOver) {
    SetDropHighlight(nullptr);
    // Below the last row the drop goes to the end of the tree, so the mark is put after the last
    // displayed row.
    SetInsertMarkAt(GetLastVisibleItem(), true);
    m_dropPosition = -1;
    m_pendingToggle = nullptr;
    return DROPEFFECT_SCROLL;
  }
  bool upper = false;
  int zone = zoneOf(m_dragOver, point, &upper);
  CTlTreeItem* record = GetRecord(m_dragOver);
  bool container = zone == 0 && record && record->IsContainer();
  if (container) {
    SetInsertMarkAt(nullptr, false);
    SetDropHighlight(m_dragOver);
    m_dropPosition = 0;
  } else {
    // The middle of a row that cannot hold children still needs a side, so its halves decide. With
    // a 16-pixel row, y = 7 puts the mark above and y = 11 below.
    m_dropPosition = zone != 0 ? zone : (upper ? 1 : -1);
    SetDropHighlight(nullptr);
    SetInsertMarkAt(m_dragOver, m_dropPosition < 0);
  }
  // The delay starts once on entering a container, not on each move within it. The handle is kept
  // after the timer fires, so resting on the row does not toggle it again; moving to a
  // non-container clears it and a timer still running then does nothing.
  if (m_dragOver != m_pendingToggle) {
    if (container) {
      m_pendingToggle = m_dragOver;
      if (!armTimer(TIMER_TOGGLE, kToggleDelay)) {
        // Without a timer the container opens at once.
        HTREEITEM item = m_pendingToggle;
        Expand(item, TVE_TOGGLE);
      }
    } else {
      m_pendingToggle = nullptr;
    }
  }
  return DROPEFFECT_NONE;
}

void CTlTreeCtrl::OnDragLeave() {
  SetInsertMarkAt(nullptr, false);
  SetDropHighlight(nullptr);
  m_dragging = false;
}

// Works out the target afresh from the drop point and leaves it in m_dropParent and m_dropAfter,
// in the form an insertion expects. Empty space means last at the root; the middle of a container
// means its first child.
bool CTlTreeCtrl::OnDrop(CPoint point) {
  KillTimer(TIMER_SCROLL);
  m_dragging = false;
  SetInsertMarkAt(nullptr, false);
  SetDropHighlight(nullptr);
  HTREEITEM item = HitTest(point);
  if (!item) {
    m_dropParent = TVI_ROOT;
    m_dropAfter = TVI_LAST;
  } else {
    KillTimer(TIMER_TOGGLE);
    HTREEITEM parent = GetParentItem(item);
    m_dropParent = parent ? parent : TVI_ROOT;
    bool upper = false;
    int zone = zoneOf(item, point, &upper);
    CTlTreeItem* record = GetRecord(item);
    if (zone == 0 && record && record->IsContainer()) {
      m_dropParent = item;
      m_dropAfter = TVI_FIRST;
    } else if (zone == 1 || (zone == 0 && upper)) {
      // An insertion can only be placed after something, so "before this row" becomes "after the
      // previous sibling". Among P, Q and R, the top of Q gives P, and the top of P gives
      // TVI_FIRST.
      HTREEITEM before = GetPrevSiblingItem(item);
      m_dropAfter = before ? before : TVI_FIRST;
    } else {
      m_dropAfter = item;
    }
  }
  // A label edit still waiting on its timer must not open after a drop.
  m_editCandidate = nullptr;
  return true;
}

// Returns false when the pointer is left or right of the window, which makes OnTimer stop the
// scrolling. Above or below it the timer keeps running.
bool CTlTreeCtrl::ScrollTick(CPoint screen) {
  ++m_scrollTicks;
  CRect client;
  GetClientRect(&client);
  ClientToScreen(&client);
  if (screen.x < client.left || screen.x >= client.right) return false;
  int d = 0;
  UINT code = 0;
  if (screen.y < client.top + 10) {
    d = client.top + 10 - screen.y;
    code = SB_LINEUP;
  } else if (screen.y > client.bottom - 10) {
    d = screen.y - (client.bottom - 10);
    code = SB_LINEDOWN;
  } else {
    return true;
  }
  // The further past the 10-pixel margin, the more often a line is scrolled. A distance of 5 gives
  // step 6, or every 450 ms at 75 ms a tick; 60 gives 3, or 225 ms; from 100 on each tick scrolls.
  int step = std::max(1, 6 - d / 20);
  if (m_scrollTicks % step == 0) SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), 0);
  return true;
}

// ---- Drawing ----

std::vector<TlTreeCell> CTlTreeCtrl::LayoutRow(CDC& dc, HTREEITEM item) {
  std::vector<TlTreeCell> cells;
  ITlTreeHolder* host = holder();
  CTlTreeItem* record = GetRecord(item);
  if (!host || !record) return cells;
  CRect row, text;
  GetItemRect(item, &row, FALSE);
  GetItemRect(item, &text, TRUE);
  UINT state = CTreeCtrl::GetItemState(item, TVIS_SELECTED | TVIS_CUT);
  COLORREF back = host->GetTreeBkColor();
  std::vector<TlTreeColumn> columns = host->GetTreeColumns();
  // x follows the row's indent while end adds up column widths from a fixed start, so the columns
  // line up across levels and the first absorbs the indent. With text.left 36 and widths 200 and
  // 50, the cells are 40 to 204 and 204 to 254. An indent beyond a column's end gives that cell
  // zero width.
  int x = text.left + 4;
  int end = 4;
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    const TlTreeColumn& column = columns[i];
    if (!column.visible) continue;
    end += column.width;
    TlTreeCell cell;
    cell.column = i;
    cell.rect = CRect(x, row.top, std::max(x, end), row.bottom);
    x = std::max(x, end);
    cell.textColour = ::GetSysColor(COLOR_WINDOWTEXT);
    cell.backColour = back;
    // Selection and cut colours apply to the first column alone, and selection wins when a row is
    // both.
    if (i == 0 && (state & TVIS_SELECTED)) {
      cell.textColour = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
      cell.backColour = ::GetSysColor(COLOR_HIGHLIGHT);
    } else if (i == 0 && (state & TVIS_CUT)) {
      cell.textColour = kCutText;
    }
    if (column.format & TlTreeColumn::IMAGE) {
      // In an image column the cell's number is the image index and its flag the overlay index.
      // DrawRow draws nothing for a negative index.
      cell.image = record->GetValue(i);
      cell.overlay = record->GetFlag(i);
      cells.push_back(cell);
      continue;
    }
    if (column.options & TlTreeColumn::NUMERIC) {
      int value = record->GetValue(i);
      // A negative number leaves the cell blank, while 0 is printed. The trailing space keeps
      // right-aligned digits off the column edge.
      if (value >= 0) cell.text.Format("%d ", value);
    } else {
      cell.text = i == 0 ? record->GetLabel() : record->GetText(i);
    }
    if (column.options & TlTreeColumn::LEADER) {
      // Measuring three characters at once and rounding down keeps the leader within the cell in
      // whole groups. A width of 100 with 9 pixels a group gives 11 groups, 33 characters.
      int three = dc.GetTextExtent(CString(record->m_leader, 3)).cx;
      if (three > 0) cell.leaderCount = (cell.rect.Width() / three) * 3;
    }
    cell.drawFlags = kCellText | ((column.format & TlTreeColumn::ALIGN_MASK) == 1   ? DT_RIGHT
                                  : (column.format & TlTreeColumn::ALIGN_MASK) == 2 ? DT_CENTER
                                                                                    : 0);
    cells.push_back(cell);
  }
  return cells;
}

void CTlTreeCtrl::DrawRow(CDC& dc, HTREEITEM item) {
  ITlTreeHolder* host = holder();
  std::vector<TlTreeColumn> columns = host ? host->GetTreeColumns() : std::vector<TlTreeColumn>{};
  CTlTreeItem* record = GetRecord(item);
  for (const TlTreeCell& cell : LayoutRow(dc, item)) {
    // The cell's index refers to the holder's column list, which is fetched separately here and in
    // LayoutRow. The holder must return the same columns to both calls.
    const TlTreeColumn& column = columns[cell.column];
    if (column.format & TlTreeColumn::IMAGE) {
      if (cell.image >= 0 && column.images) {
        column.images->Draw(&dc, cell.image, cell.rect.TopLeft(), ILD_TRANSPARENT | INDEXTOOVERLAYMASK(cell.overlay));
      }
      continue;
    }
    CRect rect = cell.rect;
    if (cell.leaderCount > 0) {
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
      dc.DrawText(CString(record->m_leader, cell.leaderCount), &rect, kCellText);
    }
    // The text is drawn opaque after the leader, so its background wipes out the leader characters
    // behind it and the rest remain beside it.
    dc.SetBkMode(OPAQUE);
    dc.SetTextColor(cell.textColour);
    dc.SetBkColor(cell.backColour);
    dc.DrawText(cell.text, &rect, cell.drawFlags);
  }
}

// Asks for a call per item, then for one after each item is painted. The native control draws its
// lines and buttons, and DrawRow then puts the record's columns on top.
LRESULT CTlTreeCtrl::OnCustomDraw(NMTVCUSTOMDRAW& draw) {
  ITlTreeHolder* host = holder();
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      if (host) draw.clrTextBk = host->GetTreeBkColor();
      return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT: {
      CDC* dc = CDC::FromHandle(draw.nmcd.hdc);
      HPALETTE palette = host ? host->GetTreePalette() : nullptr;
      HPALETTE old = palette ? ::SelectPalette(draw.nmcd.hdc, palette, TRUE) : nullptr;
      if (palette) ::RealizePalette(draw.nmcd.hdc);
      DrawRow(*dc, reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec));
      if (palette) ::SelectPalette(draw.nmcd.hdc, old, TRUE);
      return CDRF_SKIPDEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

void CTlTreeCtrl::PaintOffScreen(CDC& target, const CRect& clip, HPALETTE palette) {
  CRect client;
  GetClientRect(&client);
  CDC memory;
  CBitmap bits;
  // If the memory surface cannot be made, nothing is drawn for this paint.
  if (client.IsRectEmpty() || !memory.CreateCompatibleDC(&target) ||
      !bits.CreateCompatibleBitmap(&target, client.Width(), client.Height()))
    return;
  CBitmap* oldBits = memory.SelectObject(&bits);
  HPALETTE oldPalette = ::SelectPalette(memory.GetSafeHdc(), palette, TRUE);
  ::RealizePalette(memory.GetSafeHdc());
  // The native procedure paints into the memory DC, sending its custom-draw notifications as
  // usual, so the columns land in the bitmap too.
  DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.GetSafeHdc()), kPrintClient);
  ITlTreeHolder* host = holder();
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  const COLORREF back = host ? host->GetTreeBkColor() : window;
  // Swaps the system window colour for the holder's background in the finished picture. Anything
  // drawn in exactly that colour is changed as well.
  for (int y = 0; y < client.Height(); ++y) {
    for (int x = 0; x < client.Width(); ++x) {
      if (memory.GetPixel(x, y) == window) memory.SetPixel(x, y, back);
    }
  }
  target.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, clip.left, clip.top, SRCCOPY);
  ::SelectPalette(memory.GetSafeHdc(), oldPalette, TRUE);
  // The bitmap must be out of the DC before the two are destroyed at the end of the function.
  memory.SelectObject(oldBits);
}

void CTlTreeCtrl::OnPaint() {
  ITlTreeHolder* host = holder();
  HPALETTE palette = host ? host->GetTreePalette() : nullptr;
  // The native paint has to be chosen before a CPaintDC is made: constructing one validates the
  // update region, and Default would then find nothing to paint.
  if (!palette) {
    Default();
    return;
  }
  CPaintDC dc(this);
  CRect clip;
  dc.GetClipBox(&clip);
  PaintOffScreen(dc, clip, palette);
}

BOOL CTlTreeCtrl::OnEraseBkgnd(CDC* dc) {
  // With a palette the off-screen paint covers everything.
  ITlTreeHolder* host = holder();
  if (host && host->GetTreePalette()) return TRUE;
  (void)dc;
  return static_cast<BOOL>(Default());
}

BOOL CTlTreeCtrl::OnReflectCustomDraw(NMHDR* header, LRESULT* result) {
  *result = OnCustomDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(header));
  return TRUE;
}

// ---- Messages ----

void CTlTreeCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // Stored before Default because the native handling raises TVN_SELCHANGING from within that
  // call, and OnSelChanging reads the key.
  m_lastKey = key;
  Default();
  (void)repeat;
  (void)flags;
}

// The header may be the first member of a larger structure such as NMTREEVIEW, which the receiver
// casts back to. The message is sent synchronously, so a structure on the caller's stack is good
// enough.
void CTlTreeCtrl::notifyHolder(NMHDR& header, UINT code) {
  header.hwndFrom = m_hWnd;
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  header.code = code;
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

int CTlTreeCtrl::OnCreate(LPCREATESTRUCT create) {
  (void)create;
  if (Default() == -1) return -1;
  // A tree without its tip still works: the tip helpers return early when there is no tip window.
  if (m_tooltip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX)) {
    TOOLINFO tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = kTipToolFlags;
    tool.hwnd = m_hWnd;
    // showTip and hideTip find this tool by the same window and id pair, so the three must agree.
    tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID());
    tool.lpszText = const_cast<LPSTR>("");
    m_tooltip.SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    m_tooltip.SendMessage(TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  }
  SetInsertMarkColor(RGB(255, 0, 0));
  return 0;
}

void CTlTreeCtrl::relayToTip(UINT message, CPoint point) {
  if (!m_tooltip.m_hWnd) return;
  MSG msg{m_hWnd, message, 0, MAKELPARAM(point.x, point.y), 0, {}};
  m_tooltip.RelayEvent(&msg);
}

void CTlTreeCtrl::showTip(HTREEITEM item, const CString& text) {
  CRect rect;
  // GetItemRect fails for a row that is not displayed, and then no tip appears. Otherwise the tip
  // is placed at the label's own top left corner.
  if (!m_tooltip.m_hWnd || !GetItemRect(item, &rect, TRUE)) return;
  ClientToScreen(&rect);
  TOOLINFO tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = m_hWnd;
  tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID());
  m_tooltip.UpdateTipText(text, this, tool.uId);
  m_tooltip.SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(rect.left, rect.top));
  m_tooltip.SendMessage(TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void CTlTreeCtrl::hideTip() {
  if (!m_tooltip.m_hWnd) return;
  TOOLINFO tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = m_hWnd;
  tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID());
  m_tooltip.SendMessage(TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

bool CTlTreeCtrl::measureTruncation(HTREEITEM item) {
  CTlTreeItem* record = GetRecord(item);
  if (!record) return false;
  // The answer is cached in the record: -1 not measured, 0 fits, 1 too wide. A label exactly as
  // wide as the first column counts as too wide, so 120 in 120 gives 1.
  if (record->m_truncation < 0) {
    ITlTreeHolder* host = holder();
    std::vector<TlTreeColumn> columns = host ? host->GetTreeColumns() : std::vector<TlTreeColumn>{};
    int width = columns.empty() ? 0 : columns.front().width;
    CClientDC dc(this);
    record->m_truncation = dc.GetTextExtent(record->GetLabel()).cx >= width ? 1 : 0;
  }
  return record->m_truncation == 1;
}

void CTlTreeCtrl::OnMouseMove(UINT flags, CPoint point) {
  HTREEITEM item = HitTest(point);
  if (!item) {
    hideTip();
  } else if (item != m_hovered) {
    hideTip();
    m_tooltipItem = nullptr;
    if (measureTruncation(item)) {
      m_tooltipItem = item;
      if (!armTimer(TIMER_TOOLTIP, kTipDelay)) showTip(item, GetItemText(item, 0));
    }
  }
  relayToTip(WM_MOUSEMOVE, point);
  m_hovered = item;
  (void)flags;
  Default();
}

void CTlTreeCtrl::OnSize(UINT type, int cx, int cy) {
  (void)type, (void)cx, (void)cy;
  Default();
  if (!GetSafeHwnd()) return;
  // Cached measurements are dropped on a resize, since the column width they were compared with
  // may have changed.
  for (HTREEITEM at = GetRootItem(); at; at = GetNextPreorderItem(at)) {
    if (CTlTreeItem* record = GetRecord(at)) record->m_truncation = -1;
  }
}

void CTlTreeCtrl::OnLButtonDown(UINT flags, CPoint point) {
  hideTip();
  relayToTip(WM_LBUTTONDOWN, point);
  // The state of this press is set up here and read later by the click, double-click, button-up
  // and edit-timer handlers.
  m_clicks = 0;
  m_doubleClick = false;
  m_hitFlags = 0;
  m_buttonDown = HitTest(point, &m_hitFlags);
  CPoint screen = point;
  ClientToScreen(&screen);
  // DragDetect waits until the button is released or the pointer has moved far enough, and takes
  // screen coordinates. The holder hears of the drag before the native control gets the button
  // message.
  if (::DragDetect(m_hWnd, screen)) {
    NMTREEVIEW info{};
    info.action = TVC_BYMOUSE;
    info.itemNew.hItem = m_buttonDown;
    info.itemNew.lParam = reinterpret_cast<LPARAM>(GetRecord(m_buttonDown));
    info.ptDrag = point;
    notifyHolder(info.hdr, static_cast<UINT>(TVN_BEGINDRAG));
  }
  (void)flags;
  Default();
}

void CTlTreeCtrl::OnLButtonUp(UINT flags, CPoint point) {
  ++m_clicks;
  relayToTip(WM_LBUTTONUP, point);
  if (m_dragging) OnDrop(point);
  if (m_hitFlags == TVHT_ONITEMRIGHT) {
    // The drawn label lies right of the empty native one: the holder opens the page from here.
    NMHDR header{};
    notifyHolder(header, static_cast<UINT>(NM_DBLCLK));
  }
  (void)flags;
  Default();
}

BOOL CTlTreeCtrl::OnClick(NMHDR*, LRESULT* result) {
  *result = 0;
  if (!m_buttonDown) {
    ClearSelection();
    return TRUE;
  }
  // An edit is started by a plain click on the row that already has the focus. This must be tested
  // before the selection notification below, which moves m_focus to the clicked row.
  if (m_buttonDown == m_focus && !m_editing && m_hitFlags == TVHT_ONITEMRIGHT && !keyDown(VK_SHIFT) && !keyDown(VK_CONTROL)) {
    m_editCandidate = m_buttonDown;
    // Waits a little longer than a double click can take, so a second click can still cancel the
    // edit: 500 ms becomes 750.
    if (!armTimer(TIMER_EDIT, GetDoubleClickTime() + kEditExtraDelay)) m_editCandidate = nullptr;
  }
  if (m_hitFlags == TVHT_ONITEMRIGHT) {
    // The native control does not treat a click right of its empty label as a selection, so the
    // notification is sent by hand and comes back through OnReflectSelChanging.
    NMTREEVIEW info{};
    info.action = TVC_BYMOUSE;
    info.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
    info.itemNew.hItem = m_buttonDown;
    info.itemNew.lParam = reinterpret_cast<LPARAM>(GetRecord(m_buttonDown));
    notifyHolder(info.hdr, static_cast<UINT>(TVN_SELCHANGING));
  }
  return TRUE;
}

BOOL CTlTreeCtrl::OnDblClk(NMHDR*, LRESULT* result) {
  m_doubleClick = true;
  *result = 0;
  // On the indent or button the result 1 stops the native toggle, which would otherwise undo the
  // one made by Expand here.
  if (m_hitFlags & (TVHT_ONITEMINDENT | TVHT_ONITEMBUTTON)) {
    *result = 1;
    if (HTREEITEM item = m_buttonDown) Expand(item, TVE_TOGGLE);
  }
  return TRUE;
}

BOOL CTlTreeCtrl::OnBeginLabelEdit(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMTVDISPINFO*>(header);
  HTREEITEM item = info->item.hItem;
  ITlTreeHolder* host = holder();
  CTlTreeItem* only = m_selection.size() == 1 ? GetRecord(m_selection.front()) : nullptr;
  CTlTreeItem* record = GetRecord(item);
  if ((host && host->IsReadOnly()) || (only && only->IsSpecial()) || !record) {
    *result = 1;
    return TRUE;
  }
  // The record's label is blanked and the row repainted so that the drawn text does not show
  // around the edit box. OnEndLabelEdit puts back a label on both outcomes.
  m_savedLabel = record->GetText(0);
  record->SetText(0, "");
  CRect row;
  if (GetItemRect(item, &row, FALSE)) InvalidateRect(&row);
  m_editing = true;
  if (CEdit* box = GetEditControl()) {
    delete std::exchange(m_endedWrapper, nullptr);
    delete m_editWrapper;
    m_editWrapper = new CTlTreeEdit;
    m_editWrapper->SubclassWindow(box->m_hWnd);
    // The box opens with the native text, which is empty, so the label is filled in by hand.
    m_editWrapper->SetWindowText(m_savedLabel);
  }
  *result = 0;
  return TRUE;
}

BOOL CTlTreeCtrl::OnEndLabelEdit(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMTVDISPINFO*>(header);
  if (m_editWrapper) {
    if (m_editWrapper->m_hWnd) m_editWrapper->UnsubclassWindow();
    // This may be running inside the wrapper's own WindowProc, after Return or Escape, so the
    // wrapper is only set aside. The one deleted here is from an earlier edit.
    delete std::exchange(m_endedWrapper, std::exchange(m_editWrapper, nullptr));
  }
  m_editing = false;
  if (CTlTreeItem* record = GetRecord(info->item.hItem)) {
    // A null text means the edit was cancelled, and the saved label comes back.
    record->SetText(0, info->item.pszText ? CString(info->item.pszText) : m_savedLabel);
  }
  m_savedLabel.Empty();
  // The label lives in the record; accepting would write it into the native item, whose text stays empty so
  // that a click on the drawn label keeps hitting right of the item.
  *result = 0;
  return TRUE;
}

void CTlTreeCtrl::OnRButtonDown(UINT flags, CPoint point) {
  m_doubleClick = false;
  if (m_editing) EndEditLabelNow(TRUE);
  m_rightButton = HitTest(point);
  // A right click within the selection leaves it whole, so a command can apply to all its rows; on
  // another row that row becomes the sole selection.
  if (m_rightButton && !IsSelected(m_rightButton)) {
    ClearSelection();
    SelectItem(m_rightButton);
  }
  (void)flags;
  Default();
}

void CTlTreeCtrl::OnTimer(UINT_PTR id) {
  switch (id) {
    case TIMER_TOGGLE:
    case TIMER_EXPAND:
      // Windows timers repeat, so the one-shot ones are killed as they fire. The scroll timer
      // alone is left running between ticks.
      KillTimer(id);
      if (HTREEITEM item = m_pendingToggle) Expand(item, id == TIMER_TOGGLE ? TVE_TOGGLE : TVE_EXPAND);
      return;
    case TIMER_SCROLL: {
      CPoint pointer;
      GetCursorPos(&pointer);
      if (!ScrollTick(pointer)) KillTimer(id);
      return;
    }
    case TIMER_EDIT: {
      KillTimer(id);
      HTREEITEM item = m_editCandidate;
      // The candidate is used up whether or not the edit starts, and a double click or a drag in
      // the meantime prevents it.
      m_editCandidate = nullptr;
      if (item && !m_doubleClick && m_clicks != 2 && !m_dragging) {
        hideTip();
        EditLabel(item);
      }
      return;
    }
    case TIMER_TOOLTIP:
      KillTimer(id);
      if (HTREEITEM item = m_tooltipItem) showTip(item, GetItemLabel(item));
      return;
    case TIMER_DBLCLK:
      KillTimer(id);
      return;
    default:
      Default();
  }
}

void CTlTreeCtrl::OnDestroy() {
  // Must happen while the window still exists, because the records are reached through the native
  // items and would otherwise not be freed.
  DeleteBranch(TVI_ROOT);
  if (m_tooltip.m_hWnd) m_tooltip.DestroyWindow();
  CTreeCtrl::OnDestroy();
}
