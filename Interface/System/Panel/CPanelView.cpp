// CPanelView: the page operations a skinned button calls, with their defaults.
#include "Interface/System/Panel/CPanelView.h"

IMPLEMENT_DYNAMIC(CPanelView, TWnd)

DROPEFFECT CPanelView::OnPanelDragEnter(int, TOleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT CPanelView::OnPanelDragOver(int, TOleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
bool CPanelView::OnPanelDrop(int, TOleDataObject*, DROPEFFECT, CPoint) { return false; }
void CPanelView::OnBeginButtonDrag(int, HWND) {}
