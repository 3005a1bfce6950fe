// The window holding a table of contents' tree: its column model, background colour and palette.
#pragma once

#include <vector>

#include "Interface/System/Pagelet/CTlTreeCtrl.h"
#include "Os/UserInterface/TLogicalWindow.h"

// The column model of a tree: requested widths, and computed ones where fixed columns keep theirs and
// proportional columns share what is left of the header's width.
class CTlHeaderCtrl : public CHeaderCtrl {
 public:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int InsertColumn(int index, LPCSTR text, int format, int width, int options, CImageList* images = nullptr);
  void RecalcLayout();
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  const std::vector<TlTreeColumn>& GetColumns() const { return m_columns; }
  void SetColumnVisible(int index, bool visible);

 protected:
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<TlTreeColumn> m_columns;  // `width` is the computed width
  std::vector<int> m_requested;
};

class CTlTreeWnd : public TWnd, public ITlTreeHolder {
 public:
  enum { ID_TREE = 100, ID_HEADER = 101, IDR_CONTEXT_MENU = 168 };
  CTlTreeWnd();

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  bool IsReadOnly() override { return false; }
  bool DeleteItemModel(HTREEITEM) override { return true; }
  HPALETTE GetTreePalette() override { return m_palette; }
  COLORREF GetTreeBkColor() override { return m_bkColor; }
  std::vector<TlTreeColumn> GetTreeColumns() override { return m_header.GetColumns(); }

  void SetBkColor(COLORREF colour);
  void SetPalette(HPALETTE palette) { m_palette = palette; }
  void SetTreeStyle(DWORD style) { m_treeStyle = style; }
  CTlTreeCtrl& GetTree() { return m_tree; }
  CTlHeaderCtrl& GetHeader() { return m_header; }

 protected:
  int OnCreate(LPCREATESTRUCT create);
  void OnSize(UINT type, int cx, int cy);
  void OnInitMenuPopup(CMenu* menu, UINT index, BOOL system);
  void OnContextMenu(CWnd* wnd, CPoint point);
  void OnEditCut() {}
  void OnEditCopy() {}
  void OnEditPaste() {}
  void OnEditDel() {}
  DECLARE_MESSAGE_MAP()

 protected:
  CTlTreeCtrl m_tree;
  CTlHeaderCtrl m_header;
  DWORD m_treeStyle = TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS;
  HPALETTE m_palette = nullptr;
  COLORREF m_bkColor;
};
