// TBookIconWnd: the window that shows the picture of one book style, scaled to fit and centred, with the context
// help of the import loop's picture.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"

class CBookIconView;
class CHtmlHelpHook;

class TLGUI_API TBookIconWnd : public TWnd {
  DECLARE_MESSAGE_MAP()
 public:
  enum : DWORD { HELP_ID_ICON = 0x80950445 };

  TBookIconWnd() = default;
  ~TBookIconWnd() override;

  // The place of a picture of sw x sh in a client area of w x h: as large as fits, centred.
  static CRect FitPicture(int w, int h, int sw, int sh);
  // Shows the picture of this style in place of the one shown.
  void ShowStyle(int style);
  CBookIconView* GetIconView() const { return m_pIconView; }

  void OnDestroy();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnPaint();

 private:
  void dropIcon();

  CBookIconView* m_pIconView = nullptr;
  DWORD* m_pHelpIds = nullptr;
  CHtmlHelpHook* m_pHelpHook = nullptr;
};
