// The window holding a table of contents' tree: its column model, background colour and palette.
#include "Interface/System/Pagelet/CTlTreeWnd.h"

namespace {

// Hosts a tree over a hidden header that serves purely as its column model. Requested column
// widths go in through InsertColumn, RecalcLayout turns them into computed ones, and the tree's
// holder interface hands those out from the header. A resize of the window reaches the header
// first and the tree second, so the widths are current before the tree gets its new size. The rest
// ties the background colour, the edit commands and the context menu to the tree's selection.
constexpr UINT kEditCut = 15852;
constexpr UINT kEditCopy = 15853;
constexpr UINT kEditPaste = 15854;
constexpr UINT kEditDelete = 15807;
constexpr UINT kOneSelected = 15862;

}  // namespace

// ---- CTlHeaderCtrl ----

BEGIN_MESSAGE_MAP(CTlHeaderCtrl, CHeaderCtrl)
  ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CTlHeaderCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "CTlHeaderCtrl";
  return CHeaderCtrl::PreCreateWindow(cs);
}

int CTlHeaderCtrl::InsertColumn(int index, LPCSTR text, int format, int width, int options, CImageList* images) {
  HDITEM header{};
  header.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
  header.cxy = width;
  header.pszText = const_cast<LPSTR>(text ? text : "");
  header.fmt = format;
  int at = InsertItem(index, &header);
  if (at < 0) return at;
  // The position may not pass the end of the vectors; m_columns and m_requested grow together and
  // stay parallel by index.
  at = std::min(at, GetColumnCount());
  TlTreeColumn column;
  column.format = format;
  column.options = options;
  column.width = width;
  column.images = images;
  m_columns.insert(m_columns.begin() + at, column);
  m_requested.insert(m_requested.begin() + at, width);
  RecalcLayout();
  return at;
}

// A hidden column still counts in RecalcLayout, so the others keep their widths.
void CTlHeaderCtrl::SetColumnVisible(int index, bool visible) {
  if (index >= 0 && index < GetColumnCount()) m_columns[index].visible = visible;
}

// With a width of 300, a fixed column of 60 and proportional ones of 100 and 200, 240 is left and
// they get 80 and 160. The division drops remainders.
void CTlHeaderCtrl::RecalcLayout() {
  int count = std::min(GetItemCount(), GetColumnCount());
  int fixed = 0, proportional = 0;
  for (int i = 0; i < count; ++i) (m_columns[i].options & TlTreeColumn::FIXED ? fixed : proportional) += m_requested[i];
  CRect client;
  if (GetSafeHwnd()) GetClientRect(&client);
  int available = std::max(0, client.Width() - fixed);
  for (int i = 0; i < count; ++i) {
    // Without any proportional width there is nothing to divide by, and the requested widths
    // stand.
    bool share = proportional > 0 && !(m_columns[i].options & TlTreeColumn::FIXED);
    m_columns[i].width = share ? available * m_requested[i] / proportional : m_requested[i];
  }
}

void CTlHeaderCtrl::OnSize(UINT type, int cx, int cy) {
  (void)type, (void)cx, (void)cy;
  Default();
  RecalcLayout();
}

// ---- CTlTreeWnd ----

BEGIN_MESSAGE_MAP(CTlTreeWnd, TWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_INITMENUPOPUP()
  ON_WM_CONTEXTMENU()
  ON_COMMAND(kEditCut, OnEditCut)
  ON_COMMAND(kEditCopy, OnEditCopy)
  ON_COMMAND(kEditPaste, OnEditPaste)
  ON_COMMAND(kEditDelete, OnEditDel)
END_MESSAGE_MAP()

CTlTreeWnd::CTlTreeWnd() : m_bkColor(::GetSysColor(COLOR_WINDOW)) { setOpaque(TRUE); }

BOOL CTlTreeWnd::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "CTlTreeWnd";
  return TWnd::PreCreateWindow(cs);
}

int CTlTreeWnd::OnCreate(LPCREATESTRUCT create) {
  (void)create;
  // Answering -1 to WM_CREATE makes the creation of the window fail.
  if (Default() == -1) return -1;
  CRect client;
  GetClientRect(&client);
  // The column model is never shown: it only lays out the columns the tree draws.
  if (!m_header.Create(WS_CHILD | 0x3, client, this, ID_HEADER)) return -1;
  if (!m_tree.Create(m_treeStyle | WS_CHILD | WS_VISIBLE, client, this, ID_TREE)) return -1;
  return 0;
}

void CTlTreeWnd::OnSize(UINT type, int cx, int cy) {
  m_logicalSpace.OnSize(type, cx, cy);
  // WM_SIZE can come before the children exist, hence the handle tests. The header recomputes its
  // columns within this call.
  if (m_header.GetSafeHwnd()) m_header.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_tree.GetSafeHwnd()) m_tree.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTlTreeWnd::SetBkColor(COLORREF colour) {
  m_bkColor = colour;
  if (!m_tree.GetSafeHwnd()) return;
  m_tree.SetBkColor(colour);
  // Taking the lines off and on again has the native control draw them over the new colour.
  m_tree.ModifyStyle(TVS_HASLINES, 0);
  m_tree.ModifyStyle(0, TVS_HASLINES);
  m_tree.Invalidate();
}

void CTlTreeWnd::OnInitMenuPopup(CMenu* menu, UINT index, BOOL system) {
  TWnd::OnInitMenuPopup(menu, index, system);
  if (!menu) return;
  // Done after the base handler, so that the states set here stand.
  size_t selected = m_tree.GetSelection().size();
  menu->EnableMenuItem(kOneSelected, MF_BYCOMMAND | (selected == 1 ? MF_ENABLED : MF_GRAYED));
  menu->EnableMenuItem(kEditDelete, MF_BYCOMMAND | (selected >= 1 ? MF_ENABLED : MF_GRAYED));
}

void CTlTreeWnd::OnContextMenu(CWnd* wnd, CPoint point) {
  (void)wnd;
  CPoint inTree = point;
  m_tree.ScreenToClient(&inTree);
  HTREEITEM item = m_tree.HitTest(inTree);
  CMenu menu;
  if (!menu.LoadMenu(IDR_CONTEXT_MENU)) return;
  // This returns once the menu is closed; its popup message comes to OnInitMenuPopup, as this
  // window owns the menu.
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_LEFTBUTTON, point.x, point.y, this);
  CRect row;
  // FALSE asks for the whole row, not just its text; a row out of view gives no rectangle and
  // needs no repaint.
  if (item && m_tree.GetItemRect(item, &row, FALSE)) {
    m_tree.InvalidateRect(&row, TRUE);
    m_tree.UpdateWindow();
  }
}
