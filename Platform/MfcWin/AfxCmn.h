// The class library's control classes over the window core's controls: buttons, edits, statics, list and combo boxes, scroll bars, image lists, tree and list views, header, tab, toolbar, tooltip and progress controls.
#pragma once
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/MfcWin/AfxWin.h"

// Wraps the window core's controls in CWnd subclasses, so a program calls typed methods instead of
// packing window messages. A wrapper's Create passes its window class name to createControl, and
// later calls turn their arguments into WPARAM and LPARAM, send them to the control and cast the
// LRESULT back. Items, selection and colours therefore live in the control, not in the C++ object,
// and a window must exist before the other methods mean anything. The image list is the exception:
// it is no window but holds a handle, which the header, tree, list, tab and toolbar wrappers
// exchange through FromHandle. Owner-drawn controls get parent notifications back through
// OnChildNotify overrides, with empty virtual hooks for subclasses to fill.
class CToolTipCtrl;

namespace tomelo::mfc {
// Creates a control of a window-core class (registering the classes first).
BOOL createControl(CWnd* wnd, DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id);
}  // namespace tomelo::mfc

// Push buttons, check boxes, radio buttons and group boxes share this one wrapper; the BS_ style
// passed to Create decides which one appears. The class has no fields of its own, so check and
// highlight state is read back from the control each time.
class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, "Button", caption, style, rect, parent, id);
  }
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
  // The low 16 bits of a window style belong to the window class, the high 16 to the general WS_
  // bits. A style of 0x50010003 gives 0x0003, which is BS_AUTOCHECKBOX without the child, visible
  // and tab stop bits.
  UINT GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  // Returns the bitmap the button showed before, or null. Nothing here frees either handle, so the
  // caller stays responsible for both and must keep the new one alive while the button shows it.
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
  // Same message as SetBitmap, with the image type in WPARAM telling the button how to read the
  // handle. GetIcon must pass the same type to get it back.
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON)); }
  // An owner-drawn button draws itself when its parent reflects WM_DRAWITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // Receives the notifications that the parent hands back to the control. Because DrawItem has an
  // empty body, an owner-drawn button that relies on this route needs a subclass that overrides
  // it.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Single-line and multi-line edits alike; ES_ styles given to Create choose between them.
// Character positions count from zero and a selection runs from start up to, but not including,
// end.
class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, "Edit", "", style, rect, parent, id);
  }
  // Packs the start into the low word and the end into the high word, so positions above 65535 do
  // not fit. Use the overload with two references for long texts.
  DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
  void GetSel(int& start, int& end) const {
    // EM_GETSEL writes through two DWORD pointers, hence the temporaries instead of passing the
    // int references directly. Starting them at zero makes the result an empty selection at 0 if
    // the message goes unanswered.
    DWORD s = 0, e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
  }
  // By the EM_SETSEL convention, start 0 with end -1 selects the whole text, and a start of -1
  // removes the selection.
  void SetSel(int start, int end, BOOL = FALSE) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void SetSel(DWORD selection, BOOL noScroll = FALSE) {
    // The halves go through SHORT so that 0xFFFF turns back into -1. For 0xFFFF0000 the low word
    // gives 0 and the high word -1, which selects everything; without the sign the end would be
    // 65535. Positions above 32767 would turn negative, so those need the overload with two ints.
    SetSel(static_cast<SHORT>(LOWORD(selection)), static_cast<SHORT>(HIWORD(selection)), noScroll);
  }
  // With an empty selection the text is inserted at the caret. The default leaves the replacement
  // out of the undo buffer, so pass TRUE where the user should be able to take it back.
  void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text)); }
  // Zero does not forbid typing: EM_LIMITTEXT reads it as a request for the control's largest
  // limit. The limit restrains user input and does not shorten text that is already there.
  void LimitText(int chars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }
  void SetLimitText(UINT chars) { SendMessage(EM_LIMITTEXT, chars); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  // The control raises this flag itself when the user edits the text. Clear it with FALSE after
  // loading or saving, so that GetModify then reports only later changes.
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  void Cut() { SendMessage(WM_CUT); }
  void Copy() { SendMessage(WM_COPY); }
  void Paste() { SendMessage(WM_PASTE); }
  // Deletes the selected text without putting it on the clipboard, unlike Cut. It does not empty
  // the control: unselected text stays.
  void Clear() { SendMessage(WM_CLEAR); }
};

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  // The default id is -1 cut to 16 bits, the customary id for labels that are not looked up later.
  // Give a real id to a static that GetDlgItem must find or whose notifications matter.
  BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
    return tomelo::mfc::createControl(this, 0, "Static", text, style, rect, parent, id);
  }
  // STM_SETICON takes the icon in WPARAM, whereas STM_SETIMAGE below takes the image type there
  // and the handle in LPARAM. Mixing the two layouts would hand the control a type constant as a
  // handle. The previous icon comes back to the caller.
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
};

// Serves single-selection and multiple-selection boxes, but the messages differ: GetCurSel and
// SetCurSel fit the first kind, while SetSel, GetSelCount, GetSelItems and SelItemRange need the
// second. Failures come back as negative values, LB_ERR (-1) or LB_ERRSPACE (-2), so test an index
// for being negative, not for zero.
class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, "ListBox", "", style, rect, parent, id);
  }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // An index of -1 clears the selection, and LB_SETCURSEL answers LB_ERR in that case too, so that
  // result is no sign of failure there.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
  // LB_SETSEL has its arguments the other way round from its neighbours: the flag is in WPARAM and
  // the index in LPARAM. Index -1 applies the flag to the whole list.
  int SetSel(int index, BOOL select = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, select, index)); }
  int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
  // The buffer must hold at least max ints, and the return value says how many were filled. Ask
  // GetSelCount first to size it.
  int GetSelItems(int max, LPINT out) const {
    return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(out)));
  }
  int SelItemRange(BOOL select, int first, int last) {
    // Both ends share one LPARAM, 16 bits each, so an index above 65535 would lose its upper bits.
    return static_cast<int>(SendMessage(LB_SELITEMRANGE, select, MAKELPARAM(first, last)));
  }
  // No size is passed along, so the buffer must already have room for GetTextLen(index) + 1
  // characters, the extra one for the terminating null. The CString overload spares the caller
  // this step.
  int GetText(int index, LPSTR buffer) const {
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
  int AddString(LPCSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // Index -1 appends. Unlike AddString, this puts the text exactly where asked even in a box with
  // LBS_SORT, which can leave the list out of order.
  int InsertString(int index, LPCSTR text) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  // Matches the beginning of an item without regard to case. The search starts with the item
  // following `after` and wraps round to the top, so -1 covers the list from its first item.
  int FindString(int after, LPCSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int after, LPCSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int after, LPCSTR text) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  // An error shows up as LB_ERR cast to DWORD_PTR, which looks the same as a stored value of -1.
  // Check the index beforehand if such values can occur.
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  // Stores just the pointer value. The object behind it stays the caller's: it must outlive the
  // item, and DeleteString or ResetContent will not delete it.
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  int GetItemRect(int index, LPRECT rect) const {
    return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
  int SetItemHeight(int index, UINT height) {
    // The height travels in the low word, so it is limited to 16 bits. The index matters for
    // variable-height owner-drawn boxes; otherwise pass 0 and the height applies to the items as a
    // whole.
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), MAKELPARAM(height, 0)));
  }
  int GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
  int SetCaretIndex(int index, BOOL scroll = TRUE) { return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index), scroll)); }
  int GetAnchorIndex() const { return static_cast<int>(SendMessage(LB_GETANCHORINDEX)); }
  void SetAnchorIndex(int index) { SendMessage(LB_SETANCHORINDEX, static_cast<WPARAM>(index)); }
  // Takes client coordinates and returns the item nearest to the point, even when the point lies
  // outside the client area; check `outside` before treating the result as a hit.
  UINT ItemFromPoint(CPoint point, BOOL& outside) const {
    const LRESULT r = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    // One result carries two answers: the high word is the outside flag and the low word the
    // index. A result of 0x00010004 means item 4 is nearest and the point is outside.
    outside = HIWORD(r);
    return LOWORD(r);
  }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // For owner-drawn boxes the item height is asked for through this hook. A variable-height box
  // can ask while it is being filled, so the override must be ready before items are added.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  // The place for a subclass to release whatever it attached with SetItemDataPtr when an item goes
  // away; the default does nothing.
  virtual void DeleteItem(LPDELETEITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Combines a list with a selection field, so two groups of methods coexist: item calls use CB_
// messages with list indexes, while the edit selection and clipboard calls act on the text field.
// Index errors come back as CB_ERR (-1) or CB_ERRSPACE (-2).
class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, "ComboBox", "", style, rect, parent, id);
  }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  DWORD GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL)); }
  // Start goes into the low word and end into the high word, the same layout GetEditSel returns.
  // An end of -1 selects to the end of the text, and a start of -1 removes the selection.
  BOOL SetEditSel(int start, int end) { return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end))); }
  BOOL LimitText(int chars) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(chars))); }
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  // As with the list box, the buffer must hold GetLBTextLen(index) + 1 characters, since no size
  // reaches the control.
  int GetLBText(int index, LPSTR buffer) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  // The rectangle describes the dropped-down list in screen coordinates, so convert it before
  // comparing it with client positions.
  void GetDroppedControlRect(LPRECT rect) const { SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  int GetDroppedWidth() const { return static_cast<int>(SendMessage(CB_GETDROPPEDWIDTH)); }
  int SetDroppedWidth(UINT width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width)); }
  // Answers CB_OKAY, which is 0, on success and CB_ERR on failure. Testing the result as a truth
  // value would therefore read it backwards.
  int SetExtendedUI(BOOL extended = TRUE) { return static_cast<int>(SendMessage(CB_SETEXTENDEDUI, extended)); }
  BOOL GetExtendedUI() const { return static_cast<BOOL>(SendMessage(CB_GETEXTENDEDUI)); }
  int AddString(LPCSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  int InsertString(int index, LPCSTR text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int FindString(int after, LPCSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int after, LPCSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int after, LPCSTR text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
  // Index -1 sets the height of the selection field instead of a list item. The height is passed
  // as a whole LPARAM here, not packed into a low word as the list box does.
  int SetItemHeight(int index, UINT height) {
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(CB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return static_cast<int>(SendMessage(CB_SETTOPINDEX, static_cast<WPARAM>(index))); }
  // Deletes the selected text of the edit field and leaves the items alone; ResetContent is the
  // call that empties the list.
  void Clear() { SendMessage(WM_CLEAR); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Uses the global scroll functions instead of messages. SB_CTL tells them that the window itself
// is the scroll bar, as opposed to the SB_HORZ and SB_VERT bars on a window's border. The leading
// :: is needed because the members have the same names and would hide the global functions.
class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, "ScrollBar", "", style, rect, parent, id);
  }
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void GetScrollRange(LPINT minPos, LPINT maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw); }
  void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
  // The global function returns the thumb position, which can rightly be 0, so it cannot serve as
  // a success flag alone. Adding `|| info` gives TRUE for a non-null structure: position 0 makes
  // the left side false and the pointer makes the whole true.
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw) != 0 || info; }
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) {
    // Overwrites the caller's fMask with the argument, so choose the fields through `mask`. The
    // structure must not be null, and cbSize is left for the caller to set because this method
    // does not fill it.
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, info);
  }
  int GetScrollLimit();
};

// An image list owned by the object unless detached; FromHandle wraps lists the object does not own.
class CImageList : public CObject {
  // Creation by runtime class needs a default constructor, so keep the one below public and
  // without arguments.
  DECLARE_DYNCREATE(CImageList)
 public:
  CImageList() = default;
  ~CImageList() override;
  // Null until Create or Attach supplies a list. The inline methods below pass it on as it stands,
  // without a check of their own.
  HIMAGELIST m_hImageList = nullptr;
  HIMAGELIST handle() const { return m_hImageList; }
  // Lets the object be passed where a plain handle is expected. The conversion only lends the
  // handle; use Detach to hand over ownership.
  operator HIMAGELIST() const { return GetSafeHandle(); }
  HIMAGELIST GetSafeHandle() const { return tomelo::mfc::safeHandle(this); }
  // As usual in MFC, a handle with no attached object gets a temporary wrapper, which
  // DeleteTempMap discards. Use the pointer at once and store the HIMAGELIST, not the wrapper, for
  // later.
  static CImageList* FromHandle(HIMAGELIST list);
  static CImageList* FromHandlePermanent(HIMAGELIST list);
  static void DeleteTempMap();
  BOOL Attach(HIMAGELIST list);
  // After this the destructor no longer destroys the list, so the receiver of the handle has to.
  HIMAGELIST Detach();
  // `cx` and `cy` fix the size of an image for the life of the list. `initial` is room reserved,
  // not images present, and `grow` is how many more fit each time the list must be enlarged.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // A strip bitmap of the module's resources cut into images `cx` wide; `mask` marks the transparent colour.
  BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
  BOOL Create(LPCSTR bitmapName, int cx, int grow, COLORREF mask);
  BOOL Create(CImageList* copy);
  BOOL DeleteImageList();
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL SetImageCount(UINT count) { return ImageList_SetImageCount(m_hImageList, count); }
  int Add(CBitmap* image, CBitmap* mask);
  int Add(CBitmap* image, COLORREF mask);
  // Returns the new image's index, or -1 on failure. The list keeps its own copy of the picture,
  // so the caller still owns the icon and may destroy it afterwards.
  int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
  BOOL Replace(int index, CBitmap* image, CBitmap* mask);
  // Index -1 appends the icon instead of replacing an image, which is how ImageList_AddIcon itself
  // is defined.
  int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
  // Later images move down by one, so indexes already stored in tree or list items then point at a
  // different picture. Index -1 removes the whole contents.
  BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
  BOOL Draw(CDC* dc, int index, POINT point, UINT style);
  BOOL DrawIndirect(CDC* dc, int index, POINT point, SIZE size, POINT origin, UINT style = ILD_NORMAL,
                    DWORD rop = SRCCOPY, COLORREF background = CLR_DEFAULT, COLORREF foreground = CLR_DEFAULT);
  COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
  COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
  // `overlay` is a one-based slot number, not an image index. Items refer to the slot through
  // INDEXTOOVERLAYMASK, and `image` says which picture of this list fills it.
  BOOL SetOverlayImage(int image, int overlay) { return ImageList_SetOverlayImage(m_hImageList, image, overlay); }
  BOOL GetImageInfo(int index, IMAGEINFO* info) const { return ImageList_GetImageInfo(m_hImageList, index, info); }
  // Builds a new icon that the caller must release with DestroyIcon; it does not depend on the
  // list afterwards.
  HICON ExtractIcon(int index) { return ImageList_GetIcon(m_hImageList, index, ILD_NORMAL); }
  // Starts a drag: next come DragEnter, DragMove for the mouse movements, DragLeave and finally
  // EndDrag. The hot spot is relative to the image's upper left corner. The later steps are static
  // because the drag belongs to the image list library and not to this object, so one drag can run
  // at a time.
  BOOL BeginDrag(int index, CPoint hotSpot) { return ImageList_BeginDrag(m_hImageList, index, hotSpot.x, hotSpot.y); }
  static void PASCAL EndDrag() { ImageList_EndDrag(); }
  // The point is relative to the window's upper left corner, borders and title included, not to
  // its client area. With a null window it is in screen coordinates. DragMove continues in the
  // same system, and DragLeave should get the same window.
  static BOOL PASCAL DragEnter(CWnd* lock, CPoint point) {
    return ImageList_DragEnter(lock ? lock->GetSafeHwnd() : nullptr, point.x, point.y);
  }
  static BOOL PASCAL DragLeave(CWnd* lock) { return ImageList_DragLeave(lock ? lock->GetSafeHwnd() : nullptr); }
  static BOOL PASCAL DragMove(CPoint point) { return ImageList_DragMove(point.x, point.y); }
  // Hide the drag image with FALSE before repainting what lies beneath it, for instance a drop
  // highlight, and show it again with TRUE; otherwise the drawing and the image spoil each other.
  static BOOL PASCAL DragShowNolock(BOOL show) { return ImageList_DragShowNolock(show); }
  // The list belongs to the drag in progress and is wrapped without ownership, so the caller must
  // not destroy it. Either pointer may be null if that position is not wanted.
  static CImageList* PASCAL GetDragImage(LPPOINT position, LPPOINT hotSpot) {
    return FromHandle(ImageList_GetDragImage(position, hotSpot));
  }
};

// The column strip, used alone or as the child that a report list view returns from GetHeaderCtrl.
// Items are addressed by index, and HDITEM's mask says which of its fields are read or filled.
class CHeaderCtrl : public CWnd {
  DECLARE_DYNAMIC(CHeaderCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, WC_HEADER, "", style, rect, parent, id);
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
  int InsertItem(int index, HDITEM* item) {
    return static_cast<int>(SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL DeleteItem(int index) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(index))); }
  BOOL GetItem(int index, HDITEM* item) const {
    return static_cast<BOOL>(SendMessage(HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int index, HDITEM* item) {
    return static_cast<BOOL>(SendMessage(HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  // Only computes: given the rectangle in HDLAYOUT, the control fills the WINDOWPOS with the place
  // it wants and shortens the rectangle by its height. The caller then has to move the window.
  BOOL Layout(HDLAYOUT* layout) { return static_cast<BOOL>(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(layout))); }
  BOOL GetItemRect(int index, LPRECT rect) const {
    return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  // A null list removes the current one. The result wraps the previously set list, and nothing is
  // destroyed here, so the new CImageList must outlive its use by the header.
  CImageList* SetImageList(CImageList* list) {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
        SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr))));
  }
  CImageList* GetImageList() const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST))); }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Items are named by HTREEITEM handles, not indexes, so a handle stays good while other items come
// and go, until its own item is deleted. Navigation funnels into GetNextItem, selection into
// Select, and the single-field setters into the long SetItem overload.
class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, WC_TREEVIEW, "", style, rect, parent, id);
  }
  // Declaring a CreateEx here hides the base class overloads, which the using declaration below
  // brings back into view.
  BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, exStyle, WC_TREEVIEW, "", style, rect, parent, id);
  }
  using CWnd::CreateEx;
  UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
  UINT GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT)); }
  void SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }
  CImageList* GetImageList(int kind) const {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(kind))));
  }
  // `kind` is TVSIL_NORMAL for item pictures or TVSIL_STATE for state pictures, two independent
  // lists. The tree does not take ownership, so the CImageList must stay alive as long as the tree
  // uses it.
  CImageList* SetImageList(CImageList* list, int kind) {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(
        TVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr))));
  }
  // The code goes into WPARAM and the item into LPARAM. Null means there is no such item, which
  // ends a walk: GetChildItem once, then GetNextSiblingItem until null, visits one level.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  BOOL ItemHasChildren(HTREEITEM item) const;
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
  HTREEITEM GetLastVisibleItem() const { return GetNextItem(nullptr, TVGN_LASTVISIBLE); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
  // Gives the first top-level item, not a common parent. Other top-level items are its siblings,
  // and TVI_ROOT stands for the invisible parent of them.
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  // The caller sets hItem and the mask first. To get text, pszText must point to a buffer and
  // cchTextMax give its size.
  BOOL GetItem(TVITEM* item) const { return static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(item))); }
  CString GetItemText(HTREEITEM item) const;
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  UINT GetItemState(HTREEITEM item, UINT mask) const {
    return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
  }
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItem(TVITEM* item) { return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(item))); }
  // The mask says which of the other arguments count. That is why the setters below can pass zeros
  // and nulls for the rest without wiping the item's other fields.
  BOOL SetItem(HTREEITEM item, UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask, LPARAM lParam);
  BOOL SetItemText(HTREEITEM item, LPCSTR text) { return SetItem(item, TVIF_TEXT, text, 0, 0, 0, 0, 0); }
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage) {
    return SetItem(item, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, selectedImage, 0, 0, 0);
  }
  // `stateMask` picks the bits to change and `state` their new values. TVIS_BOLD in both makes the
  // item bold; state 0 with mask TVIS_BOLD makes it normal and leaves expansion and selection
  // alone.
  BOOL SetItemState(HTREEITEM item, UINT state, UINT stateMask) {
    return SetItem(item, TVIF_STATE, nullptr, 0, 0, state, stateMask, 0);
  }
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data) {
    return SetItem(item, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(data));
  }
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
  // FromHandle yields a CWnd pointer that is cast without a type check. This relies on CEdit
  // having no fields of its own and working purely through messages to the handle; adding data
  // members to CEdit would break it.
  CEdit* GetEditControl() const { return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL)))); }
  UINT GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }
  CToolTipCtrl* GetToolTips() const;
  CToolTipCtrl* SetToolTips(CToolTipCtrl* tooltips);
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR)); }
  // Returns the previous colour. A colour of -1 goes back to the system's window colour.
  COLORREF SetBkColor(COLORREF color) { return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(color))); }
  COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETTEXTCOLOR)); }
  COLORREF SetTextColor(COLORREF color) { return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(color))); }
  SHORT GetItemHeight() const { return static_cast<SHORT>(SendMessage(TVM_GETITEMHEIGHT)); }
  SHORT SetItemHeight(SHORT height) { return static_cast<SHORT>(SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(height))); }
  // Draws the line that shows where a dragged item would land, after or before the given item. A
  // null item removes the mark.
  BOOL SetInsertMark(HTREEITEM item, BOOL after = TRUE) {
    return static_cast<BOOL>(SendMessage(TVM_SETINSERTMARK, after, reinterpret_cast<LPARAM>(item)));
  }
  COLORREF GetInsertMarkColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETINSERTMARKCOLOR)); }
  COLORREF SetInsertMarkColor(COLORREF color) {
    return static_cast<COLORREF>(SendMessage(TVM_SETINSERTMARKCOLOR, 0, static_cast<LPARAM>(color)));
  }
  HTREEITEM InsertItem(LPTVINSERTSTRUCT insert) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(insert)));
  }
  HTREEITEM InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask, LPARAM lParam,
                       HTREEITEM parent, HTREEITEM after);
  // The defaults append a top-level item. Pass TVI_SORT as `after` to insert by name, or TVI_FIRST
  // to put the item ahead of its siblings.
  HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
  }
  HTREEITEM InsertItem(LPCSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
    // The two image bits must be in the mask, or the image arguments would be ignored as they are
    // in the text-only overload above.
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
  }
  BOOL DeleteItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
  // TVM_DELETEITEM takes TVI_ROOT to mean the whole tree, and deleting an item takes its
  // descendants along. Handles kept from before must not be used afterwards.
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  BOOL Expand(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
  }
  // One message serves three purposes by its code: TVGN_CARET selects, TVGN_DROPHILITE only
  // highlights a drop target, and TVGN_FIRSTVISIBLE scrolls. Clear the drop highlight with a null
  // item when the drag ends.
  BOOL Select(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
  BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
  BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
  // Needs the TVS_EDITLABELS style, and the tree must have the focus first. The edit window exists
  // only while the label is being edited, so do not keep the pointer.
  CEdit* EditLabel(HTREEITEM item) {
    return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item)))));
  }
  BOOL EndEditLabelNow(BOOL cancel) { return static_cast<BOOL>(SendMessage(TVM_ENDEDITLABELNOW, cancel)); }
  HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
  // Fill in `pt` in client coordinates before the call; the control writes `flags` and `hItem`.
  // Look at the flags too, as an item can be reported for a point beside its label.
  HTREEITEM HitTest(TVHITTESTINFO* info) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  // A new image list the caller deletes.
  CImageList* CreateDragImage(HTREEITEM item);
  // WPARAM stays 0, so the direct children are sorted by name and deeper levels keep their order.
  BOOL SortChildren(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(item))); }
  // The callback compares the items' lParam values, not their handles or texts, so SetItemData
  // must have given the children something to compare. The structure names the parent.
  BOOL SortChildrenCB(LPTVSORTCB sort) { return static_cast<BOOL>(SendMessage(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(sort))); }
  BOOL EnsureVisible(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item))); }
};

// Items are numbered from zero, and columns beyond the first are their sub-items. Indexes shift
// when items are inserted, deleted or sorted, so keep a lasting link to program data in the item's
// lParam instead.
class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, WC_LISTVIEW, "", style, rect, parent, id);
  }
  BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, exStyle, WC_LISTVIEW, "", style, rect, parent, id);
  }
  using CWnd::CreateEx;
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
  // Reports success, whereas the tree's method of the same name returns the old colour. Read
  // GetBkColor first if the old value has to be restored.
  BOOL SetBkColor(COLORREF color) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(color))); }
  COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
  BOOL SetTextColor(COLORREF color) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(color))); }
  COLORREF GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)); }
  BOOL SetTextBkColor(COLORREF color) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(color))); }
  CImageList* GetImageList(int kind) const {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(kind))));
  }
  // By the Win32 rule, a list view without LVS_SHAREIMAGELISTS destroys its image lists when it
  // goes away. Set that style if the CImageList keeps ownership, or both will destroy the same
  // list.
  CImageList* SetImageList(CImageList* list, int kind) {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(
        LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr))));
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // For a list with LVS_OWNERDATA this sets how many items it claims to have. For an ordinary list
  // it only reserves room ahead of many inserts and adds no items.
  BOOL SetItemCount(int count) { return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count))); }
  BOOL GetItem(LVITEM* item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(const LVITEM* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(int item, int sub, UINT mask, LPCSTR text, int image, UINT state, UINT stateMask, LPARAM lParam);
  int InsertItem(const LVITEM* item) { return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item))); }
  int InsertItem(int item, LPCSTR text) { return InsertItem(LVIF_TEXT, item, text, 0, 0, 0, 0); }
  int InsertItem(int item, LPCSTR text, int image) { return InsertItem(LVIF_TEXT | LVIF_IMAGE, item, text, 0, 0, image, 0); }
  // Here `image` follows `state` and `stateMask`, while CTreeCtrl's long overload puts the images
  // first. The ints and UINTs convert silently, so a swapped order would still compile.
  int InsertItem(UINT mask, int item, LPCSTR text, UINT state, UINT stateMask, int image, LPARAM lParam);
  // Later items move up one place. When deleting several by index, go from the highest to the
  // lowest so that the remaining indexes stay right.
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  // The search begins after `item`, so -1 includes item 0 and passing back the last result
  // continues. With LVNI_SELECTED and items 2 and 5 selected, the calls give 2, 5 and then -1.
  int GetNextItem(int item, int flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), MAKELPARAM(flags, 0)));
  }
  // Positions of the selected items: the index plus one, so that null ends the walk.
  POSITION GetFirstSelectedItemPosition() const;
  // Takes the position by reference because it returns the current item and moves on to the next
  // one. With items 0 and 4 selected the positions are 1 and 5, then null; a bare index could not
  // do this, since item 0 would look like the end. Deleting items during the walk would shift the
  // indexes behind the positions.
  int GetNextSelectedItem(POSITION& position) const;
  int FindItem(LVFINDINFO* find, int start = -1) const {
    return static_cast<int>(SendMessage(LVM_FINDITEM, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(find)));
  }
  BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
  BOOL GetSubItemRect(int item, int sub, int code, CRect& rect) const;
  int HitTest(LVHITTESTINFO* info) const { return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  int HitTest(CPoint point, UINT* flags = nullptr) const;
  // Unlike HitTest it also fills iSubItem, which tells the column under the point. Set `pt` in
  // client coordinates first.
  int SubItemHitTest(LVHITTESTINFO* info) {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  BOOL EnsureVisible(int item, BOOL partialOk) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOk));
  }
  BOOL Scroll(CSize size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }
  // Only marks the items for repainting; call UpdateWindow afterwards if they must be drawn at
  // once.
  BOOL RedrawItems(int first, int last) { return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last)); }
  BOOL Update(int item) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(item))); }
  CEdit* EditLabel(int item) {
    return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_EDITLABEL, static_cast<WPARAM>(item)))));
  }
  CEdit* GetEditControl() const { return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL)))); }
  BOOL GetColumn(int column, LVCOLUMN* info) const {
    return static_cast<BOOL>(SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
  }
  BOOL SetColumn(int column, const LVCOLUMN* info) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
  }
  int InsertColumn(int column, const LVCOLUMN* info) {
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
  }
  int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int column) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column))); }
  int GetColumnWidth(int column) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column))); }
  BOOL SetColumnWidth(int column, int width) {
    // The width is packed into the low word, so the special widths arrive as 16-bit values:
    // LVSCW_AUTOSIZE (-1) as 0x0000FFFF and LVSCW_AUTOSIZE_USEHEADER (-2) as 0x0000FFFE. The
    // control has to read that word as signed.
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)));
  }
  CHeaderCtrl* GetHeaderCtrl() const {
    // The header belongs to the list view, so do not destroy it through this pointer. As with the
    // edit controls, the cast counts on CHeaderCtrl having no fields of its own.
    return static_cast<CHeaderCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
  // Uses only `state` and `stateMask` of the structure. Item -1 applies the change to the whole
  // list, for instance to clear the selection.
  BOOL SetItemState(int item, LVITEM* info) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(info)));
  }
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
  }
  CString GetItemText(int item, int sub) const;
  int GetItemText(int item, int sub, LPSTR buffer, int size) const;
  BOOL SetItemText(int item, int sub, LPCSTR text);
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemData(int item, DWORD_PTR data) { return SetItem(item, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(data)); }
  // The callback receives the lParam values of two items and `data` as its third argument. Items
  // without distinct lParam values cannot be told apart, so call SetItemData before sorting.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // WPARAM 0 means no mask, so the given styles replace the whole extended set. To add one,
  // combine it with GetExtendedStyle(); passing LVS_EX_CHECKBOXES alone would switch off full-row
  // selection.
  DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style))); }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
  int SetSelectionMark(int item) { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, item)); }
  int GetStringWidth(LPCSTR text) const { return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text))); }
  // The item's check box (LVS_EX_CHECKBOXES): 1 checked, 0 empty, -1 when the item shows no box.
  BOOL GetCheck(int item) const { return static_cast<BOOL>(GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) - 1; }
  // The box is a state image kept in bits 12 to 15: image 2 is checked and image 1 empty. Checking
  // stores 0x2000, which GetCheck shifts to 2 and lowers to 1; clearing stores 0x1000, which gives
  // 0.
  BOOL SetCheck(int item, BOOL check = TRUE) { return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK); }
  DWORD GetHoverTime() const { return static_cast<DWORD>(SendMessage(LVM_GETHOVERTIME)); }
  DWORD SetHoverTime(DWORD time = HOVER_DEFAULT) { return static_cast<DWORD>(SendMessage(LVM_SETHOVERTIME, 0, static_cast<LPARAM>(time))); }
};

// Handles only the row of tabs. Showing the page that belongs to the current tab is up to the
// parent, which places it with the help of AdjustRect.
class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, WC_TABCONTROL, "", style, rect, parent, id);
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  BOOL GetItem(int item, TCITEM* info) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEM, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(info)));
  }
  BOOL SetItem(int item, TCITEM* info) {
    return static_cast<BOOL>(SendMessage(TCM_SETITEM, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(info)));
  }
  LONG InsertItem(int item, TCITEM* info) {
    return static_cast<LONG>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(info)));
  }
  LONG InsertItem(int item, LPCSTR text) { return InsertItem(TCIF_TEXT, item, text, 0, 0); }
  LONG InsertItem(int item, LPCSTR text, int image) { return InsertItem(TCIF_TEXT | TCIF_IMAGE, item, text, image, 0); }
  // The short overloads above call this with a mask naming what they supply, so an item inserted
  // without TCIF_IMAGE has no picture.
  LONG InsertItem(UINT mask, int item, LPCSTR text, int image, LPARAM lParam);
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(item))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  BOOL GetItemRect(int item, LPRECT rect) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
  }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Returns the previously selected tab, or -1. The parent gets no TCN_SELCHANGE for a change made
  // in code, so the caller must switch the page itself.
  int SetCurSel(int item) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(item))); }
  int GetCurFocus() const { return static_cast<int>(SendMessage(TCM_GETCURFOCUS)); }
  void SetCurFocus(int item) { SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(item)); }
  int HitTest(TCHITTESTINFO* info) const { return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  // Works in place. FALSE turns the tab control's rectangle into the area left for a page; TRUE
  // turns a wanted page area into the size the control needs.
  void AdjustRect(BOOL larger, LPRECT rect) { SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rect)); }
  CSize SetItemSize(CSize size) {
    const LRESULT r = SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
    // The result is the previous size, width in the low word and height in the high word:
    // 0x00140050 gives 80 by 20.
    return CSize(LOWORD(r), HIWORD(r));
  }
  void SetPadding(CSize size) { SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy)); }
  int GetRowCount() const { return static_cast<int>(SendMessage(TCM_GETROWCOUNT)); }
  CImageList* GetImageList() const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TCM_GETIMAGELIST))); }
  CImageList* SetImageList(CImageList* list) {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
        SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr))));
  }
  CToolTipCtrl* GetToolTips() const;
  void SetToolTips(CToolTipCtrl* tooltips);
};

// Holds a set of tools, each identified by a window together with an id. The same pair given to
// AddTool must be used later to change, query or remove the tool.
class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  // A popup owned by `parent`, always on top, with the TTS_ styles given.
  BOOL Create(CWnd* parent, DWORD style = 0);
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
  // Sets the three delays in proportion to one value: with 500 ms before the tip appears, it stays
  // for 5000 ms and a neighbouring tip follows after 100 ms. The value is limited to the low word.
  void SetDelayTime(UINT delay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(delay, 0)); }
  void SetDelayTime(DWORD kind, int delay) { SendMessage(TTM_SETDELAYTIME, kind, MAKELPARAM(delay, 0)); }
  int GetDelayTime(DWORD kind) const { return static_cast<int>(SendMessage(TTM_GETDELAYTIME, kind)); }
  // Without a rectangle and id the tool is the whole window `wnd` (TTF_IDISHWND).
  BOOL AddTool(CWnd* wnd, LPCSTR text = LPSTR_TEXTCALLBACK, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
  BOOL AddTool(CWnd* wnd, UINT textId, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
  // The default id 0 goes with AddTool's default, the tool that covers the whole window. A tool
  // added with its own rectangle needs the id it was given.
  void DelTool(CWnd* wnd, UINT_PTR toolId = 0);
  BOOL GetToolInfo(TOOLINFO& info, CWnd* wnd, UINT_PTR toolId = 0) const;
  void SetToolInfo(TOOLINFO* info) { SendMessage(TTM_SETTOOLINFO, 0, reinterpret_cast<LPARAM>(info)); }
  void GetText(CString& text, CWnd* wnd, UINT_PTR toolId = 0) const;
  void UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR toolId = 0);
  void UpdateTipText(UINT textId, CWnd* wnd, UINT_PTR toolId = 0);
  void SetToolRect(CWnd* wnd, UINT_PTR toolId, LPCRECT rect);
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
  // Without TTF_SUBCLASS a tip sees no mouse movement of its tools, so their mouse messages must
  // be passed on here, usually from PreTranslateMessage before they are dispatched.
  void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  // The tooltip messages take the colour in WPARAM, while the tree, list and progress messages
  // take it in LPARAM.
  void SetTipBkColor(COLORREF color) { SendMessage(TTM_SETTIPBKCOLOR, color); }
  void SetTipTextColor(COLORREF color) { SendMessage(TTM_SETTIPTEXTCOLOR, color); }
  // Besides limiting the width, a value other than -1 switches on line breaking, so texts with
  // line breaks need it. Returns the previous width.
  int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  void Pop() { SendMessage(TTM_POP); }
  void Update() { SendMessage(TTM_UPDATE); }
  BOOL HitTest(CWnd* wnd, CPoint point, LPTOOLINFO info) const;
  void FillInToolInfo(TOOLINFO& info, CWnd* wnd, UINT_PTR toolId) const;
};

// Two ways of naming a button coexist: the enable, check, press, hide and state calls take the
// command id, while InsertButton, DeleteButton, GetButton and GetItemRect take the position.
// CommandToIndex converts the first into the second. For a toolbar made by class name, call
// SetButtonStructSize before adding buttons.
class CToolBarCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolBarCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, TOOLBARCLASSNAME, "", style, rect, parent, id);
  }
  BOOL EnableButton(int id, BOOL enable = TRUE) { return static_cast<BOOL>(SendMessage(TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELPARAM(enable, 0))); }
  BOOL CheckButton(int id, BOOL check = TRUE) { return static_cast<BOOL>(SendMessage(TB_CHECKBUTTON, static_cast<WPARAM>(id), MAKELPARAM(check, 0))); }
  BOOL PressButton(int id, BOOL press = TRUE) { return static_cast<BOOL>(SendMessage(TB_PRESSBUTTON, static_cast<WPARAM>(id), MAKELPARAM(press, 0))); }
  BOOL HideButton(int id, BOOL hide = TRUE) { return static_cast<BOOL>(SendMessage(TB_HIDEBUTTON, static_cast<WPARAM>(id), MAKELPARAM(hide, 0))); }
  // An unknown id is answered with -1, which would count as TRUE if simply cast to BOOL. Comparing
  // with > 0 turns it into FALSE, here and in the three queries below.
  BOOL IsButtonEnabled(int id) const { return SendMessage(TB_ISBUTTONENABLED, static_cast<WPARAM>(id)) > 0; }
  BOOL IsButtonChecked(int id) const { return SendMessage(TB_ISBUTTONCHECKED, static_cast<WPARAM>(id)) > 0; }
  BOOL IsButtonPressed(int id) const { return SendMessage(TB_ISBUTTONPRESSED, static_cast<WPARAM>(id)) > 0; }
  BOOL IsButtonHidden(int id) const { return SendMessage(TB_ISBUTTONHIDDEN, static_cast<WPARAM>(id)) > 0; }
  // Replaces the whole set of TBSTATE_ bits. Passing TBSTATE_CHECKED alone would also disable the
  // button, so start from GetState to change one bit, after checking it for -1.
  BOOL SetState(int id, UINT state) { return static_cast<BOOL>(SendMessage(TB_SETSTATE, static_cast<WPARAM>(id), MAKELPARAM(state, 0))); }
  int GetState(int id) const { return static_cast<int>(SendMessage(TB_GETSTATE, static_cast<WPARAM>(id))); }
  int AddBitmap(int count, UINT bitmapId);
  int AddBitmap(int count, CBitmap* bitmap);
  BOOL AddButtons(int count, LPTBBUTTON buttons) {
    return static_cast<BOOL>(SendMessage(TB_ADDBUTTONS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons)));
  }
  BOOL InsertButton(int index, LPTBBUTTON button) {
    return static_cast<BOOL>(SendMessage(TB_INSERTBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
  }
  BOOL DeleteButton(int index) { return static_cast<BOOL>(SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index))); }
  BOOL GetButton(int index, LPTBBUTTON button) const {
    return static_cast<BOOL>(SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
  }
  int GetButtonCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
  // An unknown id gives -1, which as UINT reads 0xFFFFFFFF; check for that before using the result
  // as a position.
  UINT CommandToIndex(UINT id) const { return static_cast<UINT>(SendMessage(TB_COMMANDTOINDEX, id)); }
  int AddString(UINT stringId);
  // Expects several null-terminated strings in a row with one more null at the end; a missing last
  // null would make the control read on. Returns the index of the first new string, and the others
  // follow it in order.
  int AddStrings(LPCSTR strings) { return static_cast<int>(SendMessage(TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(strings))); }
  BOOL GetItemRect(int index, LPRECT rect) const {
    return static_cast<BOOL>(SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  // Tells the control which layout of TBBUTTON the program was built with. Pass sizeof(TBBUTTON)
  // before AddButtons or InsertButton.
  void SetButtonStructSize(int size) { SendMessage(TB_BUTTONSTRUCTSIZE, static_cast<WPARAM>(size)); }
  BOOL SetButtonSize(CSize size) { return static_cast<BOOL>(SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
  // Takes effect only before bitmaps are added, so call it ahead of AddBitmap.
  BOOL SetBitmapSize(CSize size) { return static_cast<BOOL>(SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
  void AutoSize() { SendMessage(TB_AUTOSIZE); }
  CToolTipCtrl* GetToolTips() const;
  void SetToolTips(CToolTipCtrl* tooltips);
  // Changes which window receives the toolbar's notifications; the window hierarchy stays as it
  // is.
  void SetOwner(CWnd* owner) { SendMessage(0x0400 + 37 /* TB_SETPARENT */, reinterpret_cast<WPARAM>(owner ? owner->GetSafeHwnd() : nullptr)); }
  CImageList* SetImageList(CImageList* list) {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
        SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr))));
  }
  CImageList* GetImageList() const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TB_GETIMAGELIST))); }
  // A result of zero or more is the button under the point. A negative result means a separator or
  // no button there, so test the sign before using it as a position.
  int HitTest(LPPOINT point) const { return static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(point))); }
  DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(TB_SETEXTENDEDSTYLE, 0, static_cast<LPARAM>(style))); }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(TB_GETEXTENDEDSTYLE)); }
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, PROGRESS_CLASS, "", style, rect, parent, id);
  }
  // Each limit has 16 bits of one LPARAM. For a range such as 0 to 100000 use SetRange32, which
  // passes the limits whole.
  void SetRange(short low, short high) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)); }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  void GetRange(int& low, int& high) const {
    PBRANGE r{};
    // The TRUE only selects which limit the message returns, and that result is not used: both
    // limits come from the structure. Its zero start gives 0 and 0 if nothing is written.
    SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
    low = r.iLow;
    high = r.iHigh;
  }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  // Returns the position before the change, as OffsetPos and StepIt do; ask GetPos for the new
  // one.
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  // Advances by the amount from SetStep. Going past the upper limit starts the bar again from the
  // beginning, so it suits work of unknown length too.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
  COLORREF SetBarColor(COLORREF color) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(color))); }
  COLORREF SetBkColor(COLORREF color) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(color))); }
};

// The animation control; a clip given by number comes from the first module that holds that "AVI" resource.
class CAnimateCtrl : public CWnd {
  // Works through the Animate_ macros on the window handle. Open a clip before Play or Seek, as
  // they act on the clip already loaded.
  DECLARE_DYNAMIC(CAnimateCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, ANIMATE_CLASS, "", style, rect, parent, id);
  }
  BOOL Open(LPCSTR fileOrName) { return Animate_Open(m_hWnd, fileOrName); }
  BOOL Open(UINT id) {
    // Passes the module that holds the resource explicitly, since a plain Open would look in the
    // module that created the control. The same number must be used for the search and the
    // opening.
    return Animate_OpenEx(m_hWnd, AfxFindResourceHandle(MAKEINTRESOURCE(id), "AVI"), MAKEINTRESOURCE(id));
  }
  // Frames count from zero. A `to` of -1 means the last frame and a `repeat` of -1 plays until
  // Stop. The two frame numbers share one 32-bit argument, so each is limited to 16 bits.
  BOOL Play(UINT from, UINT to, UINT repeat) { return Animate_Play(m_hWnd, from, to, repeat); }
  BOOL Stop() { return Animate_Stop(m_hWnd); }
  BOOL Close() { return Animate_Close(m_hWnd); }
  BOOL Seek(UINT to) { return Animate_Seek(m_hWnd, to); }
  BOOL IsPlaying() const { return Animate_IsPlaying(m_hWnd); }
};
