// TOleDropTarget: the drop target every toolkit window owns, handing the drop protocol to the window's own operations.
#pragma once
#include "Platform/MfcWin/AfxOle.h"

// For a TWnd each operation is the window's operation of the same name; any other window gets the class
// library's behaviour. Automatic scrolling runs only when the window's OnDragScroll answers DROPEFFECT_SCROLL alone.
class TOleDropTarget : public COleDropTarget {
 public:
  TOleDropTarget() = default;
  ~TOleDropTarget() override = default;

  DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave(CWnd* wnd) override;
  BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT defaultEffect, DROPEFFECT list,
                      CPoint point) override;
  DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point) override;
};
