// The tables of contents' tree control: its own multiple selection, item records with column cells, and drop placement.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Platform/MfcWin/AfxCmn.h"

class CTlTreeCtrl;

// The edit box of a label edit: it takes every key, Enter keeps the new label and Escape cancels it.
class CTlTreeEdit : public CEdit {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// One column of the holding window's column model, with its width as computed for the control's size.
struct TlTreeColumn {
  enum Option { FIXED = 1, LEADER = 4, NUMERIC = 8 };
  enum { ALIGN_MASK = 3, IMAGE = 0x2000 };
  bool visible = true;
  int format = 0;  // 0 left, 1 right, 2 centre; IMAGE: an icon from `images`
  int options = 0;
  int width = 0;
  CImageList* images = nullptr;
};

// What the control asks of the window holding it (its parent).
class ITlTreeHolder {
 public:
  virtual ~ITlTreeHolder() = default;
  virtual bool IsReadOnly() = 0;
  virtual bool DeleteItemModel(HTREEITEM item) = 0;
  virtual HPALETTE GetTreePalette() { return nullptr; }
  virtual COLORREF GetTreeBkColor() { return ::GetSysColor(COLOR_WINDOW); }
  virtual std::vector<TlTreeColumn> GetTreeColumns() { return {}; }
};

// One cell of a drawn row: where it goes, what it shows and in which colours.
struct TlTreeCell {
  int column = 0;
  CRect rect;
  CString text;
  int leaderCount = 0;  // leader characters drawn under the text
  COLORREF textColour = 0, backColour = 0;
  int image = -1, overlay = 0;  // image columns
  UINT drawFlags = 0;
};

// The record every item carries in its item data; the control owns and deletes it.
class CTlTreeItem {
 public:
  explicit CTlTreeItem(CTlTreeCtrl* tree);
  virtual ~CTlTreeItem() = default;

  virtual CString GetLabel() { return GetText(0); }
  virtual int GetMainValue() { return GetValue(0); }
  virtual BYTE GetMainFlag() { return GetFlag(0); }
  virtual CString GetText(int column);
  virtual int GetValue(int column);
  virtual BYTE GetFlag(int column);
  virtual void SetText(int column, const CString& text);
  virtual void SetValue(int column, int value);
  virtual void SetFlag(int column, BYTE flag);
  virtual void SetHandle(HTREEITEM item) { m_item = item; }
  virtual bool IsContainer();
  virtual bool IsGroup() { return false; }
  virtual bool IsSpecial() { return false; }

  HTREEITEM GetHandle() const { return m_item; }
  int m_truncation = -1;  // -1 unmeasured, 0 fits column 0, 1 wider than column 0
  bool m_autoTooltip = true;
  char m_leader = '.';

 protected:
  CTlTreeCtrl* m_tree;

 private:
  using Cell = std::variant<std::monostate, std::string, int32_t>;
  Cell& cell(int column);
  HTREEITEM m_item = nullptr;
  std::vector<Cell> m_cells;
  std::vector<BYTE> m_flags;
};

class CTlTreeCtrl : public CTreeCtrl {
 public:
  enum { TIMER_TOGGLE = 1, TIMER_EXPAND, TIMER_EDIT, TIMER_TOOLTIP, TIMER_DBLCLK, TIMER_SCROLL };

  CTlTreeCtrl();
  ~CTlTreeCtrl() override;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // Dialog keys first, then the standard pre-translation.
  BOOL PreTranslateMessage(MSG* msg) override;

  // Selection.
  bool SelectItem(HTREEITEM item);
  void ClearSelection();
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  bool SelectItems(HTREEITEM from, HTREEITEM to);
  bool SelectSubtree(HTREEITEM item, bool select);
  bool IsSelected(HTREEITEM item) const;
  const std::vector<HTREEITEM>& GetSelection() const { return m_selection; }
  int SetDraggedSelection(const std::vector<HTREEITEM>* items = nullptr);
  const std::vector<HTREEITEM>& GetDraggedSelection() const { return m_dragged; }
  void DeleteDraggedItems();
  // The rules of every selection change; the native change is always refused.
  LRESULT OnSelChanging(UINT action, HTREEITEM target);

  // Items.
  HTREEITEM InsertItem(LPTVINSERTSTRUCT insert);
  using CTreeCtrl::InsertItem;
  BOOL DeleteItem(HTREEITEM item);
  void DeleteBranch(HTREEITEM item);
  BOOL Expand(HTREEITEM item, UINT action);
  CTlTreeItem* GetRecord(HTREEITEM item) const;
  CString GetItemLabel(HTREEITEM item) const;
  CString GetItemText(HTREEITEM item, int column) const;
  int GetItemValue(HTREEITEM item, int column) const;
  BYTE GetItemFlag(HTREEITEM item, int column) const;
  void SetItemText(HTREEITEM item, int column, const CString& text);
  void SetItemValue(HTREEITEM item, int column, int value);
  void SetChildrenFlag(HTREEITEM item, bool hasChildren);
  HTREEITEM GetNextPreorderItem(HTREEITEM item) const;
  HTREEITEM GetLastVisibleItem() const;

  // Drag feedback and drop placement.
  void SetDropHighlight(HTREEITEM item);
  void SetInsertMarkAt(HTREEITEM item, bool after);
  void OnDragEnter();
  DWORD OnDragOver(CPoint point);
  void OnDragLeave();
  bool OnDrop(CPoint point);
  // One auto-scroll tick with the pointer at `screen`: scrolls a line when due; false when the pointer left sideways.
  bool ScrollTick(CPoint screen);
  HTREEITEM GetDropParent() const { return m_dropParent; }
  HTREEITEM GetDropAfter() const { return m_dropAfter; }
  int GetDropPosition() const { return m_dropPosition; }
  HTREEITEM GetPendingToggle() const { return m_pendingToggle; }
  HTREEITEM GetInsertMarkItem() const { return m_insertMark; }
  HTREEITEM GetDropHighlightItem() const { return m_dropHighlight; }
  bool IsDragging() const { return m_dragging; }

  HTREEITEM GetFocusItem() const { return m_focus; }
  HTREEITEM GetShiftAnchor() const { return m_anchor; }
  HTREEITEM GetButtonDownItem() const { return m_buttonDown; }
  HTREEITEM GetRightButtonItem() const { return m_rightButton; }
  HTREEITEM GetDragOverItem() const { return m_dragOver; }
  UINT GetHitFlags() const { return m_hitFlags; }
  HTREEITEM GetEditCandidate() const { return m_editCandidate; }
  bool IsEditing() const { return m_editing; }
  HWND GetTipWindow() const { return m_tooltip.m_hWnd; }
  HTREEITEM GetTooltipItem() const { return m_tooltipItem; }

  // The cells of an item's row as the control draws them on `dc`.
  std::vector<TlTreeCell> LayoutRow(CDC& dc, HTREEITEM item);
  void DrawRow(CDC& dc, HTREEITEM item);
  LRESULT OnCustomDraw(NMTVCUSTOMDRAW& draw);
  // With a palette: the native rendering made off screen, its window-colour pixels turned into the holder's
  // background, copied to `target` within `clip` at once.
  void PaintOffScreen(CDC& target, const CRect& clip, HPALETTE palette);

  // A window-timer request; a test may make every request fail, as a system short of timers does.
  static bool& RefuseTimers();

 protected:
  ITlTreeHolder* holder() const;
  // The zone of `point` in the row of `item`: 1 top quarter, -1 bottom quarter, 0 middle half;
  // `upper` tells the upper from the lower half of the middle.
  int zoneOf(HTREEITEM item, CPoint point, bool* upper) const;
  bool armTimer(UINT_PTR id, UINT elapse);
  void expandFollowers(HTREEITEM item, UINT action);
  void forget(HTREEITEM item);

  BOOL OnReflectSelChanging(NMHDR* header, LRESULT* result);
  BOOL OnClick(NMHDR* header, LRESULT* result);
  BOOL OnReflectCustomDraw(NMHDR* header, LRESULT* result);
  BOOL OnDblClk(NMHDR* header, LRESULT* result);
  BOOL OnBeginLabelEdit(NMHDR* header, LRESULT* result);
  BOOL OnEndLabelEdit(NMHDR* header, LRESULT* result);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  void OnSize(UINT type, int cx, int cy);
  int OnCreate(LPCREATESTRUCT create);
  void relayToTip(UINT message, CPoint point);
  void showTip(HTREEITEM item, const CString& text);
  void hideTip();
  bool measureTruncation(HTREEITEM item);
  void OnLButtonUp(UINT flags, CPoint point);
  void notifyHolder(NMHDR& header, UINT code);
  BOOL OnReflectItemExpanding(NMHDR* header, LRESULT* result);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<HTREEITEM> m_selection;
  std::vector<HTREEITEM> m_dragged;
  HTREEITEM m_focus = nullptr;
  HTREEITEM m_anchor = nullptr;
  HTREEITEM m_buttonDown = nullptr;
  UINT m_hitFlags = 0;
  HTREEITEM m_rightButton = nullptr;
  HTREEITEM m_hovered = nullptr;
  HTREEITEM m_tooltipItem = nullptr;
  HTREEITEM m_editCandidate = nullptr;
  bool m_dragging = false;
  HTREEITEM m_dragOver = nullptr;
  int m_dropPosition = 0;
  HTREEITEM m_dropParent = nullptr;
  HTREEITEM m_dropAfter = nullptr;
  HTREEITEM m_insertMark = nullptr;
  bool m_insertAfter = false;
  HTREEITEM m_dropHighlight = nullptr;
  HTREEITEM m_pendingToggle = nullptr;
  int m_scrollTicks = 0;
  UINT m_lastKey = 0;
  bool m_doubleClick = false;
  int m_clicks = 0;
  bool m_editing = false;
  CTlTreeEdit* m_editWrapper = nullptr;
  // A wrapper whose edit ended from inside its own handler lives until the next edit.
  CTlTreeEdit* m_endedWrapper = nullptr;
  CString m_savedLabel;
  CToolTipCtrl m_tooltip;
};
