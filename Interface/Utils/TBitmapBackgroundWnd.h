// TBitmapBackgroundWnd: the plain window that covers a bookcase while it changes, bitmap 20401 stretched with a white
// strip on one side.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxWin.h"

class TBackGround;

class TLGUI_API TBitmapBackgroundWnd : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kBackgroundId = 20401;
  static constexpr int kStripWidth = 2;

  TBitmapBackgroundWnd();
  ~TBitmapBackgroundWnd() override;
  // Set before the window is created: the strip on the right, else on the left.
  void SetStripOnRight(BYTE right) { m_bStripOnRight = right; }

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnPaint();
  // The whole drawing, also for a device context other than the paint one.
  void Draw(CDC* dc);

 protected:
  TBackGround* m_pBackground;
  BYTE m_bStripOnRight = 0;
};
