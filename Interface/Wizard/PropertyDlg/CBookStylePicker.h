// CBookStylePicker: the row of book pictures, one a style, that takes the place of a dialog control on the book page;
// a click selects a style and tells the page.
#pragma once
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/MfcWin/AfxWin.h"

class CBookIconView;

class TLGUI_API CBookStylePicker : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  CBookStylePicker();
  ~CBookStylePicker() override;

  // The pictures' rectangles in a client area of width x height for styles of these sizes, standing on the bottom edge
  // with equal gaps of at least minGap; the largest height that fits is taken. False (no rectangle) when none does.
  static bool FitPictures(int width, int height, const std::vector<CSize>& styles, int minGap, std::vector<CRect>& out);

  void Layout();
  void Select(int index);
  int GetSelection() const { return m_nSelected; }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnDestroy();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnPaint() { ValidateRect(nullptr); }

  CPtrArray m_arrViews;
  int m_nCount;
  int m_nMinGap = 2;
  int m_nSelected = 0;
  CBookIconView* m_pSelectedView = nullptr;
};
