// The control classes of the class library: creation, the members that need more than one message, image lists and their handle map.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/Win32/Resources.h"

// Gives the Windows common controls a C++ face: arguments are packed into the structure a control
// expects, sent as a message, and the answer is unpacked. Owner-draw messages that a parent hands
// back arrive in OnChildNotify and end in the control's own virtual members. Image lists are not
// windows, so they keep two handle maps of their own: a permanent one that records which object
// owns a list, and a per-thread one of wrappers that only borrow it. Tooltip methods share one
// helper that builds a tool's identity, so a tool must be addressed with the same window and id it
// was added with.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)

BOOL tomelo::mfc::createControl(CWnd* wnd, DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, const RECT& rect,
                                CWnd* parent, UINT id) {
  // Has to come before CreateEx, which fails for a window class that is not yet registered.
  tomelo::gui::RegisterCommonControls();
  // WS_CHILD is added here, so callers pass just their own style bits; a popup control cannot be
  // made through this function.
  return wnd->CreateEx(exStyle, className, text, style | WS_CHILD, rect, parent, id);
}

namespace {

// Owner-draw messages reflected to the control come back through its own virtual members.
template <class Control>
BOOL drawReflected(Control* control, UINT message, LPARAM lParam, LRESULT* result) {
  // Control is the concrete class, so the template reaches DrawItem and MeasureItem without a
  // shared base that declares them. FALSE means the message was neither of the two and the caller
  // must pass it on to CWnd.
  if (message == WM_DRAWITEM) {
    control->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  } else if (message == WM_MEASUREITEM) {
    control->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
  } else {
    return FALSE;
  }
  // The result pointer is optional; TRUE is the reply that tells the sender the message was
  // processed.
  if (result) *result = TRUE;
  return TRUE;
}


}  // namespace

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // WM_DELETEITEM is taken here because drawReflected knows just the draw and measure messages; it
  // lets DeleteItem release whatever belongs to a row that is going away.
  if (message == WM_DELETEITEM) {
    DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
  }
  if (drawReflected(this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (drawReflected(this, message, lParam, result)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

void CListBox::GetText(int index, CString& text) const {
  // The length excludes the terminator and is negative for a bad index. For "abc" n is 3,
  // GetBuffer reserves 4 characters, and ReleaseBuffer(3) sets the final length without a scan. An
  // invalid index leaves the caller with an empty string, not the old text.
  const int n = GetTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  GetText(index, text.GetBuffer(n + 1));
  text.ReleaseBuffer(n);
}

void CComboBox::GetLBText(int index, CString& text) const {
  // Same scheme as CListBox::GetText: a negative length signals an invalid index and empties the
  // string, otherwise one extra character is reserved for the terminator.
  const int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  GetLBText(index, text.GetBuffer(n + 1));
  text.ReleaseBuffer(n);
}

int CScrollBar::GetScrollLimit() {
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(m_hWnd, SB_CTL, &info)) return 0;
  // The highest position the thumb can reach is lower than nMax when a page size is set. With
  // range 0..100 and page 10 it is 100 - 9 = 91; with page 0 the inner max keeps it at 100. With
  // range 0..5 and page 10 the sum gives -4, and the outer max lifts it to nMin.
  return std::max(info.nMin, info.nMax - std::max(static_cast<int>(info.nPage) - 1, 0));
}

// ---- image lists ----

namespace {

// Maps a list to the object that owns it. An entry here is what DeleteImageList takes as proof of
// ownership.
std::map<HIMAGELIST, CImageList*>& permanentLists() {
  static std::map<HIMAGELIST, CImageList*> m;
  return m;
}

// Wrappers made by FromHandle for lists that no CImageList owns. The map is thread_local, so each
// thread gets its own wrapper for the same handle.
std::map<HIMAGELIST, std::unique_ptr<CImageList>>& temporaryLists() {
  static thread_local std::map<HIMAGELIST, std::unique_ptr<CImageList>> m;
  return m;
}

}  // namespace

// Also runs for temporary wrappers; DeleteImageList then merely lets go of the handle, since a
// wrapper is not in the permanent map.
CImageList::~CImageList() { DeleteImageList(); }

CImageList* CImageList::FromHandlePermanent(HIMAGELIST list) {
  auto it = permanentLists().find(list);
  return it == permanentLists().end() ? nullptr : it->second;
}

// Looks for the owning object first, then for a wrapper already made on this thread, and creates
// one as a last resort. The caller must not delete a returned wrapper or keep it past
// DeleteTempMap, because the temporary map owns it.
CImageList* CImageList::FromHandle(HIMAGELIST list) {
  if (!list) return nullptr;
  if (CImageList* own = FromHandlePermanent(list)) return own;
  auto& temps = temporaryLists();
  auto it = temps.find(list);
  if (it != temps.end()) return it->second.get();
  auto wrapper = std::make_unique<CImageList>();
  wrapper->m_hImageList = list;  // not in the permanent map: the wrapper does not own the list
  CImageList* raw = wrapper.get();
  temps[list] = std::move(wrapper);
  return raw;
}

void CImageList::DeleteTempMap() {
  // Handles are cleared first so that each wrapper's destructor finds nothing to release and
  // returns at once while the map is being emptied.
  for (auto& [handle, wrapper] : temporaryLists()) wrapper->m_hImageList = nullptr;
  temporaryLists().clear();
}

// On success this object takes over ownership and will destroy the list later. A null handle, or
// an object that already holds a list, gives FALSE and changes nothing, so a failed creation call
// can be passed straight in.
BOOL CImageList::Attach(HIMAGELIST list) {
  if (!list || m_hImageList) return FALSE;
  m_hImageList = list;
  permanentLists()[list] = this;
  return TRUE;
}

// Gives the handle back without destroying it; if this object owned the list, that duty passes to
// the caller. Returns null when nothing was attached.
HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  if (list) {
    auto it = permanentLists().find(list);
    // The entry is erased only if it names this object; a borrowing wrapper that detaches must not
    // remove the real owner's record.
    if (it != permanentLists().end() && it->second == this) permanentLists().erase(it);
  }
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  // Must be read before Detach, which erases the map entry that the test relies on.
  const bool owned = FromHandlePermanent(m_hImageList) == this;
  HIMAGELIST list = Detach();
  if (owned) {
    // A temporary wrapper of the same handle must not outlive the list.
    auto& temps = temporaryLists();
    auto it = temps.find(list);
    if (it != temps.end()) it->second->m_hImageList = nullptr;
    return ImageList_Destroy(list);
  }
  // A borrowed list is released but stays alive, which counts as success; FALSE is returned for an
  // object with no list or when the destroy call fails.
  return TRUE;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  // Packs the numeric id into a pointer so that the overload taking a resource name can load both
  // kinds.
  return Create(MAKEINTRESOURCE(bitmapId), cx, grow, mask);
}

BOOL CImageList::Create(LPCSTR bitmapName, int cx, int grow, COLORREF mask) {
  // The number of images follows from the bitmap's width divided by cx: a strip 64 pixels wide
  // with cx 16 gives four images. Pixels in the mask colour become transparent.
  return Attach(ImageList_LoadImage(AfxGetResourceHandle(), bitmapName, cx, grow, mask, IMAGE_BITMAP, 0));
}

// The images are copied into a new list, so both objects own separate handles and can be destroyed
// in either order.
BOOL CImageList::Create(CImageList* copy) { return copy && Attach(ImageList_Duplicate(copy->m_hImageList)); }

// Returns the index of the first image added, or -1 on failure. A bitmap wider than one image adds
// several at once. The mask may be null.
int CImageList::Add(CBitmap* image, CBitmap* mask) {
  return ImageList_Add(m_hImageList, image ? static_cast<HBITMAP>(image->GetSafeHandle()) : nullptr,
                       mask ? static_cast<HBITMAP>(mask->GetSafeHandle()) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF mask) {
  return ImageList_AddMasked(m_hImageList, image ? static_cast<HBITMAP>(image->GetSafeHandle()) : nullptr, mask);
}

BOOL CImageList::Replace(int index, CBitmap* image, CBitmap* mask) {
  return ImageList_Replace(m_hImageList, index, image ? static_cast<HBITMAP>(image->GetSafeHandle()) : nullptr,
                           mask ? static_cast<HBITMAP>(mask->GetSafeHandle()) : nullptr);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT point, UINT style) {
  return dc && ImageList_Draw(m_hImageList, index, dc->GetSafeHdc(), point.x, point.y, style);
}

BOOL CImageList::DrawIndirect(CDC* dc, int index, POINT point, SIZE size, POINT, UINT style, DWORD, COLORREF background,
                              COLORREF foreground) {
  // A size of 0 by 0 draws the whole image; other values draw just that portion, measured from its
  // upper left corner.
  return dc && ImageList_DrawEx(m_hImageList, index, dc->GetSafeHdc(), point.x, point.y, size.cx, size.cy, background,
                                foreground, style);
}

// ---- tree ----

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEM info{};
  info.mask = TVIF_CHILDREN | TVIF_HANDLE;
  info.hItem = item;
  return GetItem(&info) && info.cChildren != 0;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  char buffer[1024] = {};
  TVITEM info{};
  info.mask = TVIF_TEXT | TVIF_HANDLE;
  info.hItem = item;
  info.pszText = buffer;
  info.cchTextMax = sizeof buffer;
  // The return value is not needed: the buffer starts zeroed, so a failed query yields an empty
  // string. Text beyond 1023 characters is cut off.
  GetItem(&info);
  return CString(buffer);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEM info{};
  info.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  info.hItem = item;
  // Both outputs keep their previous values when the query fails.
  if (!GetItem(&info)) return FALSE;
  image = info.iImage;
  selectedImage = info.iSelectedImage;
  return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM info{};
  info.mask = TVIF_PARAM | TVIF_HANDLE;
  info.hItem = item;
  // Zero is ambiguous: it is returned for a failed query as well as for an item whose stored value
  // is 0.
  return GetItem(&info) ? static_cast<DWORD_PTR>(info.lParam) : 0;
}

BOOL CTreeCtrl::SetItem(HTREEITEM item, UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                        LPARAM lParam) {
  TVITEM info{};
  // The mask decides which of the arguments take effect; the others are ignored even though they
  // are copied. TVIF_HANDLE is added because hItem identifies the item to change.
  info.mask = mask | TVIF_HANDLE;
  info.hItem = item;
  info.pszText = const_cast<LPSTR>(text);
  info.iImage = image;
  info.iSelectedImage = selectedImage;
  info.state = state;
  info.stateMask = stateMask;
  info.lParam = lParam;
  return SetItem(&info);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  if (!rect) return FALSE;
  // memcpy is used because a RECT is only aligned for LONG, while a 64-bit handle is larger and
  // spans both left and top. When the message returns FALSE, as for an item that is not visible,
  // the rectangle holds no usable coordinates.
  memcpy(rect, &item, sizeof item);  // the item goes in, the rectangle comes out
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
}

CToolTipCtrl* CTreeCtrl::GetToolTips() const {
  return static_cast<CToolTipCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_GETTOOLTIPS))));
}

CToolTipCtrl* CTreeCtrl::SetToolTips(CToolTipCtrl* tooltips) {
  // The message returns the tooltip window used before, and that is what the caller gets, not the
  // one just set.
  return static_cast<CToolTipCtrl*>(CWnd::FromHandle(
      reinterpret_cast<HWND>(SendMessage(TVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(tooltips ? tooltips->GetSafeHwnd() : nullptr)))));
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM lParam, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = mask;
  insert.item.pszText = const_cast<LPSTR>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  insert.item.state = state;
  insert.item.stateMask = stateMask;
  insert.item.lParam = lParam;
  return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  TVHITTESTINFO info{};
  info.pt = point;
  HTREEITEM item = HitTest(&info);
  // Written even when no item was hit, since the flags then tell where outside the items the point
  // lies.
  if (flags) *flags = info.flags;
  return item;
}

// The control creates a new image list for each call and leaves it to the caller. Attach makes the
// wrapper its owner, so the caller must delete the returned object, which destroys the list too.
CImageList* CTreeCtrl::CreateDragImage(HTREEITEM item) {
  HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item)));
  if (!list) return nullptr;
  auto* wrapper = new CImageList;
  wrapper->Attach(list);
  return wrapper;
}

// ---- list ----

BOOL CListCtrl::SetItem(int item, int sub, UINT mask, LPCSTR text, int image, UINT state, UINT stateMask, LPARAM lParam) {
  LVITEM info{};
  info.mask = mask;
  info.iItem = item;
  info.iSubItem = sub;
  info.pszText = const_cast<LPSTR>(text);
  info.iImage = image;
  info.state = state;
  info.stateMask = stateMask;
  info.lParam = lParam;
  return SetItem(&info);
}

int CListCtrl::InsertItem(UINT mask, int item, LPCSTR text, UINT state, UINT stateMask, int image, LPARAM lParam) {
  LVITEM info{};
  info.mask = mask;
  info.iItem = item;
  info.pszText = const_cast<LPSTR>(text);
  info.state = state;
  info.stateMask = stateMask;
  info.iImage = image;
  info.lParam = lParam;
  return InsertItem(&info);
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  const int first = GetNextItem(-1, LVNI_SELECTED);
  // The index is stored plus one, so that item 0 becomes position 1 and stays distinct from null,
  // which means no selection. The search starts at -1 because GetNextItem excludes its starting
  // item.
  return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(first) + 1);
}

// Returns the item the position names and moves the position on to the next selected one. With
// items 0 and 4 selected, position 1 returns 0 and becomes 5; the next call returns 4 and sets
// null. Call it only with a non-null position. Since the position is a plain index, inserting or
// deleting rows during the walk changes which item it names.
int CListCtrl::GetNextSelectedItem(POSITION& position) const {
  const int current = static_cast<int>(reinterpret_cast<intptr_t>(position)) - 1;
  const int next = GetNextItem(current, LVNI_SELECTED);
  position = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(next) + 1);
  return current;
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  // The message reads from left which part of the item is wanted, then overwrites the whole
  // rectangle with the answer.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int item, int sub, int code, CRect& rect) const {
  // Two inputs travel in the output rectangle here: left carries the part wanted and top the
  // subitem index. Both must be set before the message is sent.
  rect.left = code;
  rect.top = sub;
  return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(static_cast<RECT*>(&rect))));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = point;
  const int item = HitTest(&info);
  if (flags) *flags = info.flags;
  return item;
}

int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int subItem) {
  LVCOLUMN info{};
  info.mask = LVCF_FMT | LVCF_TEXT;
  info.fmt = format;
  info.pszText = const_cast<LPSTR>(heading);
  // A negative width or subItem means not given: its mask bit stays clear and the control uses its
  // default. Zero is a real value and is passed on.
  if (width >= 0) {
    info.mask |= LVCF_WIDTH;
    info.cx = width;
  }
  if (subItem >= 0) {
    info.mask |= LVCF_SUBITEM;
    info.iSubItem = subItem;
  }
  return InsertColumn(column, &info);
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEM info{};
  info.state = state;
  // Only bits in the mask change. State 0 with mask LVIS_SELECTED clears the selection and leaves
  // focus as it was.
  info.stateMask = mask;
  return SetItemState(item, &info);
}

CString CListCtrl::GetItemText(int item, int sub) const {
  char buffer[1024] = {};
  GetItemText(item, sub, buffer, sizeof buffer);
  return CString(buffer);
}

// The row goes in the message's WPARAM and just the subitem in the structure; this message needs
// no mask. The size includes the terminator, and the return value is the number of characters
// copied.
int CListCtrl::GetItemText(int item, int sub, LPSTR buffer, int size) const {
  LVITEM info{};
  info.iSubItem = sub;
  info.pszText = buffer;
  info.cchTextMax = size;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
}

BOOL CListCtrl::SetItemText(int item, int sub, LPCSTR text) {
  LVITEM info{};
  info.iSubItem = sub;
  info.pszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEM info{};
  info.mask = LVIF_PARAM;
  info.iItem = item;
  return GetItem(&info) ? static_cast<DWORD_PTR>(info.lParam) : 0;
}

// ---- tab ----

LONG CTabCtrl::InsertItem(UINT mask, int item, LPCSTR text, int image, LPARAM lParam) {
  TCITEM info{};
  info.mask = mask;
  info.pszText = const_cast<LPSTR>(text);
  info.iImage = image;
  info.lParam = lParam;
  return InsertItem(item, &info);
}

CToolTipCtrl* CTabCtrl::GetToolTips() const {
  return static_cast<CToolTipCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TCM_GETTOOLTIPS))));
}

void CTabCtrl::SetToolTips(CToolTipCtrl* tooltips) {
  SendMessage(TCM_SETTOOLTIPS, reinterpret_cast<WPARAM>(tooltips ? tooltips->GetSafeHwnd() : nullptr));
}

// ---- tooltip ----

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  tomelo::gui::RegisterCommonControls();
  // A tooltip is a popup, not a child, so it bypasses createControl, which would force WS_CHILD,
  // and registers the window classes itself.
  return CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

// Builds the identity by which the control finds a tool: the pair of hwnd and uId. The structure
// is reset first, so callers must fill in text, rectangle or instance after this call.
void CToolTipCtrl::FillInToolInfo(TOOLINFO& info, CWnd* wnd, UINT_PTR toolId) const {
  info = TOOLINFO{};
  info.cbSize = sizeof info;
  HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
  // Id 0 makes the whole window the tool: uId holds its handle and hwnd its parent, which gets the
  // notifications. Any other id names an area inside the window itself. TTF_SUBCLASS lets the
  // tooltip watch the mouse messages on its own, without the program relaying them.
  if (toolId == 0) {
    info.hwnd = ::GetParent(hwnd);
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.uId = reinterpret_cast<UINT_PTR>(hwnd);
  } else {
    info.hwnd = hwnd;
    info.uFlags = TTF_SUBCLASS;
    info.uId = toolId;
  }
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, UINT_PTR toolId) {
  if (!wnd) return FALSE;
  TOOLINFO info;
  FillInToolInfo(info, wnd, toolId);
  // The rectangle matters only for a nonzero toolId; a tool that is a whole window uses that
  // window's area.
  if (rect) info.rect = *rect;
  info.lpszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, UINT textId, LPCRECT rect, UINT_PTR toolId) {
  if (!wnd) return FALSE;
  TOOLINFO info;
  FillInToolInfo(info, wnd, toolId);
  if (rect) info.rect = *rect;
  info.hinst = AfxGetResourceHandle();
  // With hinst set, a resource id in place of the pointer makes the control load the string from
  // that module.
  info.lpszText = MAKEINTRESOURCE(textId);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR toolId) {
  TOOLINFO info;
  FillInToolInfo(info, wnd, toolId);
  SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
}

BOOL CToolTipCtrl::GetToolInfo(TOOLINFO& info, CWnd* wnd, UINT_PTR toolId) const {
  // Clears whatever the caller had in info, lpszText included, before the query.
  FillInToolInfo(info, wnd, toolId);
  return static_cast<BOOL>(SendMessage(TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR toolId) const {
  TOOLINFO info;
  FillInToolInfo(info, wnd, toolId);
  // An unknown tool leaves the zeroed buffer untouched, so the result is an empty string; at most
  // 255 characters fit.
  char buffer[256] = {};
  info.lpszText = buffer;
  SendMessage(TTM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(&info));
  text = buffer;
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR toolId) {
  TOOLINFO info;
  FillInToolInfo(info, wnd, toolId);
  info.lpszText = const_cast<LPSTR>(text);
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(UINT textId, CWnd* wnd, UINT_PTR toolId) {
  TOOLINFO info;
  FillInToolInfo(info, wnd, toolId);
  info.hinst = AfxGetResourceHandle();
  info.lpszText = MAKEINTRESOURCE(textId);
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR toolId, LPCRECT rect) {
  TOOLINFO info;
  FillInToolInfo(info, wnd, toolId);
  // With a null rectangle the zeroed one from FillInToolInfo is sent.
  if (rect) info.rect = *rect;
  SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&info));
}

BOOL CToolTipCtrl::HitTest(CWnd* wnd, CPoint point, LPTOOLINFO info) const {
  TTHITTESTINFO hit{};
  hit.hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
  hit.pt = point;
  // The nested structure carries its own size, which the control checks; the caller's info is
  // written only on a hit.
  hit.ti.cbSize = sizeof hit.ti;
  if (!SendMessage(TTM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))) return FALSE;
  if (info) *info = hit.ti;
  return TRUE;
}

// ---- toolbar ----

int CToolBarCtrl::AddBitmap(int, UINT bitmapId) {
  // With a module handle given, the second field is read as a bitmap resource id.
  TBADDBITMAP add{AfxGetResourceHandle(), bitmapId};
  return static_cast<int>(SendMessage(TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&add)));
}

int CToolBarCtrl::AddBitmap(int, CBitmap* bitmap) {
  // A null instance switches the meaning of the second field from resource id to bitmap handle.
  // The toolbar uses this bitmap without copying it here, so it must remain valid while the
  // buttons use it.
  TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(bitmap ? bitmap->GetSafeHandle() : nullptr)};
  return static_cast<int>(SendMessage(TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&add)));
}

int CToolBarCtrl::AddString(UINT stringId) {
  // The module goes in WPARAM and the string id in LPARAM. The result is the index of the first
  // string added, which buttons refer to, or -1 on failure.
  return static_cast<int>(SendMessage(TB_ADDSTRING, reinterpret_cast<WPARAM>(AfxGetResourceHandle()), stringId));
}

CToolTipCtrl* CToolBarCtrl::GetToolTips() const {
  return static_cast<CToolTipCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS))));
}

void CToolBarCtrl::SetToolTips(CToolTipCtrl* tooltips) {
  // Passing null sends a null window handle, which leaves the toolbar with no associated tooltip.
  SendMessage(TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(tooltips ? tooltips->GetSafeHwnd() : nullptr));
}
