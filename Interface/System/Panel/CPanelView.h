// CPanelView: the base of the tool panel's pages (here only what the skinned buttons call on their page).
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TOleDataObject;

class TLGUI_API CPanelView : public TWnd {
  DECLARE_DYNAMIC(CPanelView)
 public:
  CPanelView() = default;
  ~CPanelView() override = default;

  // OLE drags over one of the page's buttons, by the button's control id.
  virtual DROPEFFECT OnPanelDragEnter(int controlId, TOleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnPanelDragOver(int controlId, TOleDataObject* data, DWORD keyState, CPoint point);
  virtual bool OnPanelDrop(int controlId, TOleDataObject* data, DROPEFFECT effect, CPoint point);
  // The user drags one of the page's buttons.
  virtual void OnBeginButtonDrag(int controlId, HWND button);
};
